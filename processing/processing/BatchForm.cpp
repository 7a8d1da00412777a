// The batch processing form: the batch list and barcode entry, one tab per
// production state of batches, the step of each tab, the attribute grid of
// the states without a step, and the rules that decide which step may still
// be performed and which state the batch is recorded in.

#include "processing/processing/BatchForm.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTabBar>
#include <QTableView>
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "platform/core/Exports.h"
#include "platform/core/MessageBox.h"
#include "platform/core/WaitCursor.h"
#include "platform/ui/grid/GridCaption.h"
#include "processing/processing/AttributeGrid.h"
#include "processing/processing/BatchSteps.h"
#include "processing/processing/Editors.h"
#include "processing/processing/Grading.h"
#include "processing/processing/SqlValues.h"

namespace processing {

namespace {

using editors::DriverText;
using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;

// Windows virtual-key code of F1. eventFilter adds the distance from Qt::Key_F1, so F3 becomes 112
// + 2 = 114 and F5 becomes 116, which is the numbering ProcessKeyPress is given.
constexpr int kVkF1 = 112;
// BatchTyped acts when the text reaches exactly this length: shorter text is still being typed,
// and longer text is replaced by the barcode of the selected batch.
constexpr std::size_t kBarcodeLength = 8;
constexpr int kFrameIcon = 8;
constexpr long kCheckBoxStyle = 2;
// The command barcode that applies the form's changes.
constexpr const char* kApplyCommandBarcode = "LNSVEBJ!";
constexpr const char* kOnHoldWarning =
    "Object has open issues pending.\nALL open issues must be closed before proceeding.";

// These positions must match the SELECT list in QueryBatches and the order in which OnInitDialog
// adds the combo's columns; changing one means changing all three.
enum BatchColumn : int { kBatchIdCol = 0, kBatchBarcodeCol = 1, kBatchTypeCol = 2, kDesignCol = 3 };

// Dialog template 131.
const DialogTemplate kTemplate{
    "Batch Processing",
    0,
    0,
    {{IDC_BATCH_LABEL, ControlKind::Label, "Batch"},
     {IDC_BATCH, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Current State"},
     {IDC_BATCH_CURRENT_STATE, ControlKind::ReadOnlyEdit},
     {IDC_BATCH_ISSUE_PENDING, ControlKind::CheckBox, "", platform::ui::Disabled},
     {IDC_BATCH_ISSUE_LABEL, ControlKind::Label, "Issue Pending", platform::ui::Disabled},
     {IDC_BATCH_STATE_TABS, ControlKind::TabControl},
     {IDC_BATCH_GROUP_TABS, ControlKind::TabControl},
     {IDC_BATCH_STEP_TEXT, ControlKind::Label, ""},
     {IDC_BATCH_STEP, ControlKind::PushButton, ""},
     {IDC_BATCH_SUMMARY, ControlKind::MultiLineEdit, "", platform::ui::ReadOnly},
     {IDC_BATCH_GRID, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_BATCH_DROPDOWN, ControlKind::Custom, "", platform::ui::Hidden, 0, {}, "SSDataWidgets.SSDBDropDown"},
     {IDC_BATCH_F3_HINT, ControlKind::Label, ""},
     {IDC_BATCH_F5_HINT, ControlKind::Label, ""},
     {IDC_BATCH_PRINT_BARCODE, ControlKind::PushButton, "Print Batch Barcode"},
     {IDC_BATCH_CACHE_TEMPLATE, ControlKind::PushButton, "Cache Template"},
     {IDC_BATCH_ISSUE_TRACKING, ControlKind::PushButton, "Issue &Tracking..."},
     {IDC_BATCH_APPLY, ControlKind::DefaultButton, "&Apply"},
     {IDC_BATCH_CLOSE, ControlKind::PushButton, "&Close"}}};

// Bitmap 129: the 6 by 6 marker of the tab on view, white transparent.
const QIcon& Marker() {
  // Built on first use and then shared by both tab bars. A namespace-level icon would be painted
  // before the GUI application exists, which Qt does not allow.
  static const QIcon icon = editors::MaskedMarker(Qt::darkBlue, [](QPainter& p) { p.drawRect(1, 1, 4, 4); });
  return icon;
}

// One text of a one-row query; a failed query says so and gives empty.
std::string ReadOneText(const std::string& sql, const std::string& databaseName) {
  // Opens its own connection for the one query. The recordset is declared after the database, so
  // it is destroyed first.
  std::string connect;
  ledgerin::GetConnectString(connect);
  shared::CDatabase db;
  if (!db.OpenEx(connect)) {
    shared::Error("Database Error: " + DriverText(db.LastException()));
    return {};
  }
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(sql, databaseName))) {
    shared::Error("Database Error: " + DriverText(rs.LastException()));
    return {};
  }
  std::string value;
  // No row and an unreadable field also give an empty string, without a message, so a caller
  // cannot tell them from a stored empty value.
  if (rs.IsEOF() || !rs.GetFieldValue(short{0}, value)) return {};
  return TrimRight(value);
}

// Kept at file level, not in the form, so the template captured by CacheTemplate outlives the form
// and is still there when another batch or a newly opened form uses the function keys.
SKeyInfo g_batchKeyInfo;

}  // namespace

SKeyInfo& CBatchProcessingDlg::KeyInfo() {
  return g_batchKeyInfo;
}

// Stores the arguments and connects the buttons; the controls are filled in OnInitDialog. The
// selection is the batch's numeric id as text.
CBatchProcessingDlg::CBatchProcessingDlg(QWidget* frameWindow, long frameId, const std::string& selection)
    : CBaseDlg(kTemplate, frameWindow), frameId_(frameId), selection_(selection) {
  OnCommand(IDC_BATCH_APPLY, [this] { Apply(); });
  OnCommand(IDC_BATCH_CLOSE, [this] { CloseForm(); });
  OnCommand(IDC_BATCH_STEP, [this] { StepClicked(); });
  OnCommand(IDC_BATCH_CACHE_TEMPLATE, [this] { CacheTemplate(); });
  OnCommand(IDC_BATCH_ISSUE_TRACKING, [this] { IssueTracking(); });
  OnCommand(IDC_BATCH_PRINT_BARCODE, [this] {
    // Without a selected batch the row is -1, which must not be used as an index into the list.
    if (selectedRow_ < 0) return;
    platform::WaitCursor wait;
    PrintBatchBarcodeLabel(SelectedBarcode(), TrimRight(batches_.Get(static_cast<int>(selectedRow_), kBatchTypeCol)));
  });
}

CBatchProcessingDlg::~CBatchProcessingDlg() {
  // The list query runs asynchronously and was given this form as its listener and the combo to
  // fill, so it has to finish before either goes away.
  batches_.WaitForDoneEvent();
}

hostrel::CSSDBGrid* CBatchProcessingDlg::Grid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_BATCH_GRID);
}
hostrel::CSSDBDropDown* CBatchProcessingDlg::DropDown() const {
  return ItemAs<hostrel::CSSDBDropDown>(IDC_BATCH_DROPDOWN);
}
hostrel::CSSDBCombo* CBatchProcessingDlg::Combo() const {
  return ItemAs<hostrel::CSSDBCombo>(IDC_BATCH);
}
QTabBar* CBatchProcessingDlg::StateTabs() const {
  return ItemAs<QTabBar>(IDC_BATCH_STATE_TABS);
}
QTabBar* CBatchProcessingDlg::GroupTabs() const {
  return ItemAs<QTabBar>(IDC_BATCH_GROUP_TABS);
}

// Keeps the flag and the Apply button in step. Setting modified_ directly would leave the button
// showing the wrong state.
void CBatchProcessingDlg::SetModified(int modified) {
  modified_ = modified != 0;
  EnableItem(IDC_BATCH_APPLY, modified_);
}

// --- Initialisation ---

bool CBatchProcessingDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  platform::WaitCursor wait;
  // Stays set until the end of the set-up. The combo, grid and model handlers connected below test
  // it, so filling the controls is not taken for user input.
  loading_ = true;
  ledgerin::GetConnectString(connect_);
  ledgerin::GetDatabaseName(databaseName_);
  std::string login, fullName, userBarcode;
  ledgerin::GetLoginName(login, fullName, userBarcode);
  // Gives for example "jdoe (Jane Doe)", or the bare login when there is no full name.
  g_batchKeyInfo.UserName = fullName.empty() ? login : login + " (" + fullName + ")";
  SetTitle(title_);
  for (int id : {IDC_BATCH_GRID, IDC_BATCH_STEP, IDC_BATCH_STEP_TEXT, IDC_BATCH_SUMMARY, IDC_BATCH_PRINT_BARCODE})
    ShowItem(id, false);
  EnableItem(IDC_BATCH_ISSUE_TRACKING, false);

  object_.Type = kBatch;
  object_.DatabaseName = databaseName_;
  ledgerin::GetCustomerID(object_.CustomerID);
  dataMode_ = shared::GetDataMode();

  auto* combo = Combo();
  // Added in the order of BatchColumn. The id column is hidden but must exist, because the combo's
  // columns line up with those of the query.
  for (auto [caption, visible] : {std::pair{"NumericID", 0}, {"Barcode", 1}, {"Type", 1}, {"Design", 1}}) {
    hostrel::CSSColumn column = combo->GetColumns().Add(combo->GetColumns().GetCount());
    column.SetCaption(caption);
    column.SetVisible(visible != 0);
  }
  combo->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
  combo->SetDataFieldList("Column 1");
  combo->SetListAutoValidate(false);
  hostrel::ConnectUnboundControl(*combo, batches_);
  // Fires for selections made by code as well as by the user, hence the test of loading_.
  QObject::connect(combo, &hostrel::CSSDataWidget::RowColChange, this, [this] {
    if (!loading_) BatchClicked();
  });
  QObject::connect(combo, &hostrel::CSSDBCombo::TextChanged, this, [this] { BatchTyped(); });

  // Empty or non-numeric text gives 0, which means that the form opens without a batch.
  const int id = std::atoi(selection_.c_str());
  std::string barcode;
  if (id != 0)
    barcode = ReadOneText("SELECT Barcode FROM &1.tblBatch WHERE NumericID = " + std::to_string(id), databaseName_);
  // In data mode 2 the list holds just the batch whose barcode is asked for, so the id must first
  // be turned into a barcode. The SetText also raises TextChanged, which BatchTyped ignores while
  // loading_ is set.
  if (dataMode_ == 2) {
    combo->SetText(barcode);
    QueryBatches(barcode);
  } else {
    QueryBatches("");
  }

  for (QTabBar* tabs : {StateTabs(), GroupTabs()}) tabs->setIconSize(QSize(6, 6));
  QObject::connect(StateTabs(), &QTabBar::currentChanged, this, [this](int index) { StateTabChanged(index); });
  QObject::connect(GroupTabs(), &QTabBar::currentChanged, this, [this](int index) { GroupTabChanged(index); });
  QObject::connect(Grid(), &hostrel::CSSDataWidget::CurrentCellChange, this, [this] {
    if (loading_) return;
    // Entering a row redraws the grid: that neither modifies the form nor
    // checks the row's barcode again (a good one would move the cursor on).
    const bool was = enteringRow_;
    enteringRow_ = true;
    // The returned row is handed back as the previous row at the next cell change, so the value
    // must be stored even when the row did not change.
    lastRow_ = ProcessRowChange(*Grid(), *DropDown(), lastRow_);
    enteringRow_ = was;
    // Remembers the text of the cell just entered, for the comparison in the dataChanged handler
    // below.
    NoteEnteredValue();
  });
  QObject::connect(DropDown(), &hostrel::CSSDBDropDown::Click, this, [this] { SetModified(1); });
  Grid()->Table()->installEventFilter(this);
  SetUpGrid();
  QObject::connect(Grid()->Table()->model(), &QAbstractItemModel::dataChanged, this,
                   [this](const QModelIndex& from, const QModelIndex& to) {
                     // The model reports a range of columns. A range that does not cover the value
                     // column says nothing about an edit of an attribute's value.
                     if (from.column() > kAttributeValueColumn || to.column() < kAttributeValueColumn) return;
                     if (loading_ || enteringRow_) {
                       // A change made by code makes the remembered text out of date. Dropping it
                       // ensures that the next change reported by the user's editing is not
                       // mistaken for an unchanged cell.
                       enteredRow_ = -1;
                       return;
                     }
                     // A cell entered opens its editor at once; the second press of
                     // a double click closes it and hands back the text unchanged.
                     if (from.row() == to.row() && from.row() == enteredRow_ &&
                         Grid()->CellText(from.row(), kAttributeValueColumn) == enteredValue_)
                       return;
                     CellChanged();
                   });
  // After a reset the row numbers refer to other rows, so a remembered row could match the wrong
  // cell.
  QObject::connect(Grid()->Table()->model(), &QAbstractItemModel::modelReset, this, [this] { enteredRow_ = -1; });

  {
    const bool was = switching_;
    // Adding the first tab to an empty QTabBar makes it current and emits currentChanged. Without
    // the flag StateTabChanged would build a page before a batch is selected.
    switching_ = true;
    GetStateList(connect_.c_str(), object_, *StateTabs());
    switching_ = was;
  }
  // Comes after the state tabs and the grid are ready, because selecting a batch looks up its
  // state among the tabs and builds a page. With no id, or an id not in the list, selectedRow_
  // stays -1 and BuildPage just marks the tab.
  SelectById(std::to_string(id));
  if (selectedRow_ < 0) BuildPage();
  SetModified(0);
  loading_ = false;
  return true;
}

// The batch list; data mode 2 lists only the typed barcode's batch. The combo
// shows its rows as they arrive; a look-up in it waits for the whole list.
void CBatchProcessingDlg::QueryBatches(const std::string& typed) {
  // The outer joins keep batches that have no type or whose type has no design; an inner join
  // would drop them from the list.
  std::string sql =
      "SELECT Batch.NumericID, Batch.Barcode, BatchType.Name, GD.shortName FROM &1.tblBatch Batch LEFT OUTER JOIN "
      "&1.tblBatchType BatchType ON BatchType.NumericID=Batch.BatchTypeID LEFT OUTER JOIN &1.tblKivDesign GD  ON "
      "GD.NumericID=BatchType.DesignID WHERE Batch.Numericid >0  ";
  // The typed text goes in as a quoted literal: a quote in it stays text.
  if (dataMode_ == 2) sql += " AND Batch.Barcode = " + QuotedText(TrimRight(typed)) + " ";
  sql += "ORDER BY Batch.NumericID DESC ";
  // Row numbers belong to one result set, so the selection is dropped before the list is replaced.
  // Callers have to select a batch again.
  selectedRow_ = -1;
  batches_.ASyncOpen(databaseName_, sql, Combo(), this);
}

void CBatchProcessingDlg::OnQueryDone(hostrel::CDBQueryResults* results) {
  // The form may be told of any query it listens to, so the sender is compared before the combo's
  // rows are updated.
  if (results == &batches_) batches_.UpdateControlRows();
}

std::string CBatchProcessingDlg::BatchIdText() const {
  return std::to_string(object_.NumericID);
}

std::string CBatchProcessingDlg::SelectedBarcode() {
  return selectedRow_ >= 0 ? TrimRight(batches_.Get(static_cast<int>(selectedRow_), kBatchBarcodeCol)) : "";
}

SIssueObject CBatchProcessingDlg::IssueReference() const {
  SIssueObject o;
  o.Type = kBatch;
  o.NumericID = object_.NumericID;
  o.CurState = object_.CurState;
  o.TypeName = "Batch";
  o.CustomerID = object_.CustomerID;
  o.Barcode = object_.Barcode;
  return o;
}

void CBatchProcessingDlg::RefreshOnHold() {
  // Built from object_, so the record must have been read before this is called. The result goes
  // to onHold_, which StateTabChanged uses to bar later states.
  const SIssueObject reference = IssueReference();
  onHold_ = IsObjectOnHold(&reference);
  CheckItem(IDC_BATCH_ISSUE_PENDING, onHold_ ? 1 : 0);
  EnableItem(IDC_BATCH_ISSUE_LABEL, onHold_);
}

// Selects a batch by id and shows its page. An id that is not found leaves the current selection
// untouched; callers notice this by looking at selectedRow_. Unsaved changes are not asked about
// here, so callers run SaveCheck first where they matter.
void CBatchProcessingDlg::SelectById(const std::string& idText) {
  platform::WaitCursor wait;
  // No listed batch has the id 0, so there is nothing to wait for.
  if (std::atol(idText.c_str()) == 0) return;
  const long row = batches_.Find(idText, kBatchIdCol, 0, false, true);
  if (row < 0) return;
  const bool was = loading_;
  // Selecting the item moves the combo's row, which would otherwise call BatchClicked and come
  // back here.
  loading_ = true;
  hostrel::SelectUnboundComboItem(Combo(), static_cast<int>(row), batches_);
  selectedRow_ = row;
  object_.NumericID = batches_.GetInt(static_cast<int>(row), kBatchIdCol);
  if (object_.NumericID != 0) {
    if (GetObjectInfo(connect_.c_str(), object_)) {
      EnableItem(IDC_BATCH_ISSUE_TRACKING, true);
      if (object_.Barcode.empty()) object_.Barcode = SelectedBarcode();
      RefreshOnHold();
    } else {
      // Without a readable record there is nothing to attach issues to, and the hold of the batch
      // shown before must not linger.
      EnableItem(IDC_BATCH_ISSUE_TRACKING, false);
      onHold_ = false;
      CheckItem(IDC_BATCH_ISSUE_PENDING, 0);
      EnableItem(IDC_BATCH_ISSUE_LABEL, false);
    }
    LoadSelectedRow();
  }
  loading_ = was;
}

void CBatchProcessingDlg::LoadSelectedRow() {
  if (selectedRow_ < 0) return;
  object_.NumericID = batches_.GetInt(static_cast<int>(selectedRow_), kBatchIdCol);
  // Cleared before the read so that the previous batch's state cannot carry over. FindStateTab
  // answers 0 for a state it does not find, which places the batch at the first tab.
  object_.CurState = 0;
  GetObjectInfo(connect_.c_str(), object_);
  if (object_.Barcode.empty()) object_.Barcode = SelectedBarcode();
  const int position = FindStateTab(object_.CurState, *StateTabs());
  // nextStep_ is the tab of the step to do next, one past the recorded state. A state on tab 3
  // gives 4. Tab 0 is ambiguous, since it stands for the first state and for no state at all, so
  // there the order file decides: with it nextStep_ is 1, without it 0.
  nextStep_ = position;
  if (position != 0 || BatchFileExists(kBatchOrdered, SelectedBarcode())) ++nextStep_;
  SelectStateTab(nextStep_);
  ShowCurrentState();
}

void CBatchProcessingDlg::ShowCurrentState() {
  QTabBar& tabs = *StateTabs();
  // The recorded state is the tab before nextStep_: 4 shows the text of tab 3, and 0 gives -1 and
  // an empty field. The minimum keeps a value beyond the last tab within the bar.
  const int before = std::min(nextStep_, tabs.count()) - 1;
  SetItemText(IDC_BATCH_CURRENT_STATE, before >= 0 ? tabs.tabText(before).toStdString() : "");
}

// Moves a tab without running StateTabChanged or GroupTabChanged. The old flag is restored, not
// cleared, so that nested calls work.
void CBatchProcessingDlg::SelectTab(QTabBar& tabs, int index) {
  const bool was = switching_;
  switching_ = true;
  tabs.setCurrentIndex(index);
  switching_ = was;
}

// Selects the state tab (clamped to the last) and builds its page.
void CBatchProcessingDlg::SelectStateTab(int index) {
  QTabBar& tabs = *StateTabs();
  // Must come before the clamp: with no tabs its upper bound would be -1, below the lower one,
  // which std::clamp does not permit. After the last state nextStep_ equals the number of tabs;
  // the clamp then keeps the last page on view.
  if (tabs.count() == 0) return;
  SelectTab(tabs, std::clamp(index, 0, tabs.count() - 1));
  BuildPage();
}

void CBatchProcessingDlg::MarkStateTab() {
  QTabBar& tabs = *StateTabs();
  if (markedTab_ >= 0 && markedTab_ < tabs.count()) tabs.setTabIcon(markedTab_, QIcon());
  markedTab_ = tabs.currentIndex();
  if (markedTab_ >= 0) tabs.setTabIcon(markedTab_, Marker());
  // stateOnView_ decides which page is built, which step runs and where Apply saves, so it changes
  // together with the marker. It is 0 when no tab is current.
  stateOnView_ = markedTab_ >= 0 ? tabs.tabData(markedTab_).toInt() : 0;
}

// --- The rules ---

long CBatchProcessingDlg::SlideCount() {
  return BatchSlideCount(object_.NumericID, databaseName_);
}

// E: whether the step of a state may still be performed or recorded, and
// whether its grid accepts edits.
bool CBatchProcessingDlg::Editable(int code, bool back) {
  const int cur = object_.CurState;
  // True until the batch has passed the attribute step. With attributes on tab 4, the limit is 5:
  // a batch recorded there has nextStep_ 5 and is still early, while one recorded on tab 5 has 6
  // and is not.
  const bool early = nextStep_ <= FindStateTab(kBatchAttributes, *StateTabs()) + 1;
  switch (code) {
    case kBatchOrdered:
    case kBatchArrayed:
      return early;
    case kBatchGraded:
    case kBatchAttributes:
    case kBatchSlidesCreated:
    // Labels follow the attribute step; without them here a printed batch
    // could never be recorded as labelled.
    case kBatchLabelled:
      return early && SlideCount() > 0;
    case kBatchApproved:
      // The back flag lets a validated batch return to approved after its review is withdrawn;
      // without it a validated batch cannot have its approval changed.
      return (cur == kBatchAttributes || cur == kBatchApproved || cur == kBatchLabelled ||
              (back && cur == kBatchValidated)) &&
             SlideCount() > 0;
    case kBatchValidated:
      return (cur == kBatchApproved || cur == kBatchValidated) && SlideCount() > 0;
    default:
      return false;
  }
}

// N: the states a state may be recorded from.
bool CBatchProcessingDlg::MayEnter(int code, bool back) {
  // A state is never among its own sources, so recording the current state again is refused.
  // Record demands Editable as well, and the two together are narrower than either: validated is
  // reached from approved, because Editable does not accept a labelled batch.
  const int cur = object_.CurState;
  switch (code) {
    case kBatchOrdered:
      return cur == 0;
    case kBatchArrayed:
      return cur == kBatchOrdered;
    case kBatchSlidesCreated:
      return cur == kBatchArrayed;
    case kBatchGraded: {
      // Tested first because the counts below need a query. The grading dialog is not shown here;
      // it is initialised just to supply them.
      if (cur != kBatchSlidesCreated) return false;
      CVisualGradingDlg grading;
      grading.Initialise(BatchIdText(), databaseName_, object_.CustomerID, false);
      hostrel::CDBQueryResults counts;
      if (!grading.GradeCounts(counts, "Durovived")) return true;
      // One row with 0 in column 1 and a non-zero column 2 refuses the state. For example 0 and 3
      // refuses, while 2 and 3 or 0 and 0 pass.
      for (int row = 0; row < counts.NumRows(); ++row)
        if (counts.GetInt(row, 1) == 0 && counts.GetInt(row, 2) != 0) return false;
      return true;
    }
    case kBatchAttributes:
      return cur == kBatchGraded;
    case kBatchLabelled:
      return cur == kBatchAttributes;
    case kBatchApproved:
      return cur == kBatchLabelled || cur == kBatchAttributes || (back && cur == kBatchValidated);
    case kBatchValidated:
      return cur == kBatchLabelled || cur == kBatchApproved;
    default:
      return false;
  }
}

// R: records the batch in a state.
bool CBatchProcessingDlg::Record(int code, bool save, bool back) {
  if (!Editable(code, back) || !MayEnter(code, back)) return false;
  // Taken before anything changes, because UpdateObjectInfo writes from object_ and the new state
  // must therefore be set first. If the write fails, the copy undoes it.
  const SProcessingObject before = object_;
  const int nextBefore = nextStep_;
  object_.CurState = code;
  nextStep_ = FindStateTab(code, *StateTabs()) + 1;
  // Done is worked out anew at each recording, so stepping back from the last state clears it.
  object_.Done = code == object_.LastState ? 1 : 0;
  // With save false the state changes in memory alone, for a caller that knows the database
  // already holds it.
  if (save && !UpdateObjectInfo(connect_.c_str(), object_)) {
    // Its message is shown; the batch stays where the database has it.
    object_ = before;
    nextStep_ = nextBefore;
    return false;
  }
  // Moves on to the following step's page. This rebuilds the page and so clears the modified flag
  // and changes stateOnView_.
  SelectStateTab(nextStep_);
  ShowCurrentState();
  return true;
}

// A: after a step.
void CBatchProcessingDlg::AfterStep(int code) {
  // A batch still at the first tab with nothing recorded moves on to the second tab without
  // passing through Record. In the other cases Record decides, and its refusal simply leaves the
  // batch where it is.
  if (code == object_.FirstState && nextStep_ == 0) {
    nextStep_ = 1;
    SelectStateTab(1);
    ShowCurrentState();
    return;
  }
  Record(code, true, false);
}

bool CBatchProcessingDlg::Apply() {
  platform::WaitCursor wait;
  // Copied because SelectStateTab below changes stateOnView_, while AfterStep must be given the
  // state whose page was applied.
  const int onView = stateOnView_;
  // The graded and validated pages have no attribute grid to save; their results are stored by
  // their own dialogs.
  if (onView != kBatchGraded && onView != kBatchValidated) {
    {
      const bool was = loading_;
      loading_ = true;
      // Brings the text of an open cell editor into the grid before it is read. loading_ keeps
      // this from counting as a fresh edit.
      CommitGridEdit(*Grid());
      loading_ = was;
    }
    int state = onView;
    // A failure returns with modified_ still set, so the entries stay pending and Apply stays
    // enabled.
    if (!UpdateAttributes(object_, state, *Grid())) return false;
    // UpdateAttributes may hand back a different state, in which case the form follows to that
    // state's tab.
    if (state != onView) {
      nextStep_ = FindStateTab(state, *StateTabs());
      SelectStateTab(nextStep_);
    }
    AfterStep(onView);
  }
  SetModified(0);
  return true;
}

// False means the changes could not be saved and the caller must stay where it is. Answering no
// also gives true, with modified_ still set; it is cleared when the next page or group is loaded.
bool CBatchProcessingDlg::SaveCheck() {
  if (!modified_) return true;
  if (shared::YesNo("Processing data has changed. Would you like to save your changes? ", title_.c_str()) ==
      platform::IDYES)
    return Apply();
  return true;
}

// --- Pages ---

void CBatchProcessingDlg::StepText(const std::string& text) {
  SetItemText(IDC_BATCH_STEP_TEXT, text);
  ShowItem(IDC_BATCH_STEP_TEXT, true);
}

void CBatchProcessingDlg::StepButton(const std::string& caption, bool enabled) {
  SetItemText(IDC_BATCH_STEP, caption);
  EnableItem(IDC_BATCH_STEP, enabled);
  ShowItem(IDC_BATCH_STEP, true);
}

// Creates the grading or approval dialog without showing it, just to have it compose its text. On
// false the text is left as the caller passed it.
bool CBatchProcessingDlg::GradingSummary(int code, std::string& out) {
  std::unique_ptr<CKivGradingDlg> dialog;
  if (code == kBatchGraded)
    dialog = std::make_unique<CVisualGradingDlg>(this);
  else
    dialog = std::make_unique<CQcApprovalDlg>(this);
  dialog->Initialise(BatchIdText(), databaseName_, object_.CustomerID, false);
  if (!dialog->IsInitialised()) return false;
  dialog->Summary(out);
  return true;
}

void CBatchProcessingDlg::BuildPage() {
  platform::WaitCursor wait;
  const bool was = loading_;
  loading_ = true;
  // Clears the flag before the controls are refilled, so changes not saved by now are given up.
  // Callers that must keep them run SaveCheck or Apply first.
  SetModified(0);
  // Must precede the use of stateOnView_ and markedTab_ below.
  MarkStateTab();
  ShowItem(IDC_BATCH_GROUP_TABS, false);
  if (selectedRow_ < 0) {
    loading_ = was;
    return;
  }
  SetGridEditable(object_.NumericID >= 0);
  {
    const bool s = switching_;
    // Removing the current tab makes QTabBar report another one, which would load attributes for a
    // group about to be removed.
    switching_ = true;
    while (GroupTabs()->count() > 0) GroupTabs()->removeTab(0);
    switching_ = s;
  }
  const std::string b = SelectedBarcode();
  const int code = stateOnView_;
  const bool hasStep = code == kBatchArrayed || code == kBatchSlidesCreated || code == kBatchGraded ||
                       code == kBatchApproved || code == kBatchValidated || code == kBatchLabelled;
  // Cleared before the switch, because the arrayed page has a step and a grid, and
  // BuildAttributePage puts the hints back for it.
  if (hasStep) {
    SetItemText(IDC_BATCH_F3_HINT, "");
    SetItemText(IDC_BATCH_F5_HINT, "");
  }
  const auto hide = [this](std::initializer_list<int> ids) {
    for (int id : ids) ShowItem(id, false);
  };
  switch (code) {
    case kBatchOrdered:
      StepText(BatchFileExists(kBatchOrdered, b) ? b + " batch has been ordered."
                                                 : "Order for batch " + b + " not found.");
      hide({IDC_BATCH_STEP, IDC_BATCH_GRID, IDC_BATCH_PRINT_BARCODE, IDC_BATCH_SUMMARY});
      break;
    case kBatchArrayed: {
      hide({IDC_BATCH_GRID, IDC_BATCH_PRINT_BARCODE, IDC_BATCH_SUMMARY});
      // Compares the tab with the next step: on tab 1, nextStep_ 1 means still to be done and 2
      // means completed.
      const bool done = markedTab_ < nextStep_;
      StepText(done ? "Arraying job for batch " + b + " has been completed." : "Start Arraying job for batch " + b);
      StepButton("Array batch...", !done);
      // Shows the grid again after the hide above; this page has the step button and the
      // attributes together.
      BuildAttributePage();
      break;
    }
    case kBatchSlidesCreated: {
      hide({IDC_BATCH_PRINT_BARCODE, IDC_BATCH_GRID, IDC_BATCH_SUMMARY});
      const long count = SlideCount();
      // Enabled for a count of exactly 0. A negative count leaves the button disabled and the text
      // as it was, since neither message would be true.
      StepButton("Create KIVs...", count == 0);
      if (count == 0)
        StepText("Create KIVs for batch " + b);
      else if (count > 0)
        StepText("KIVs for batch " + b + " have been created.");
      else
        ShowItem(IDC_BATCH_STEP_TEXT, true);
      break;
    }
    case kBatchGraded:
    case kBatchApproved: {
      hide({IDC_BATCH_GRID, IDC_BATCH_PRINT_BARCODE});
      StepText(code == kBatchGraded ? "Grade KIVs in batch " + b : "Approve Kiv Grades in batch " + b);
      std::string summary;
      const bool ok = GradingSummary(code, summary);
      // The button is offered only when the dialog could be initialised, which is the same test
      // that produced the summary.
      StepButton(code == kBatchGraded ? "Grade KIVs..." : "Approve Grades...", ok);
      SetItemText(IDC_BATCH_SUMMARY, summary);
      ShowItem(IDC_BATCH_SUMMARY, true);
      break;
    }
    case kBatchValidated: {
      hide({IDC_BATCH_GRID, IDC_BATCH_PRINT_BARCODE});
      StepText("Validate batch " + b);
      StepButton("Validate batch...", Editable(kBatchValidated, false));
      BatchReview review;
      if (ReadBatchReview(BatchIdText(), object_.CustomerID, review)) reviewId_ = review.reviewCode;
      std::string summary;
      ValidationSummary(BatchIdText(), object_.CustomerID, summary);
      SetItemText(IDC_BATCH_SUMMARY, summary);
      ShowItem(IDC_BATCH_SUMMARY, true);
      break;
    }
    case kBatchLabelled:
      StepText("Print Labels for KIVs in batch " + b);
      StepButton("Print Labels...", true);
      ShowItem(IDC_BATCH_PRINT_BARCODE, true);
      hide({IDC_BATCH_GRID, IDC_BATCH_SUMMARY});
      break;
    default:
      hide({IDC_BATCH_STEP, IDC_BATCH_STEP_TEXT, IDC_BATCH_SUMMARY});
      BuildAttributePage();
      break;
  }
  loading_ = was;
}

void CBatchProcessingDlg::BuildAttributePage() {
  ShowItem(IDC_BATCH_PRINT_BARCODE, false);
  if (!gridSetUp_) SetUpGrid();
  QTabBar& groups = *GroupTabs();
  {
    const bool s = switching_;
    switching_ = true;
    GetGroupList(connect_.c_str(), groups, stateOnView_);
    groupTab_ = 0;
    // The stored group belongs to the batch's current state, so on another state's page the first
    // group is chosen.
    if (stateOnView_ == object_.CurState) {
      for (int i = 0; i < groups.count(); ++i)
        if (groups.tabData(i).toInt() == object_.CurGroupID) groupTab_ = i;
    }
    groups.setCurrentIndex(groupTab_);
    for (int i = 0; i < groups.count(); ++i) groups.setTabIcon(i, i == groupTab_ ? Marker() : QIcon());
    switching_ = s;
  }
  // Without groups the id is 0 and the attributes are loaded with that.
  groupId_ = groups.count() ? groups.tabData(groupTab_).toInt() : 0;
  LoadAttributes();
  ShowItem(IDC_BATCH_GROUP_TABS, true);
  SetItemText(IDC_BATCH_F3_HINT, "Press F3 for Defaults");
  SetItemText(IDC_BATCH_F5_HINT, "Press F5 for Template");
  ShowItem(IDC_BATCH_GRID, true);
  // Comes last and replaces the broader setting made in BuildPage with the rule for this state.
  SetGridEditable(Editable(stateOnView_, false));
}

void CBatchProcessingDlg::LoadAttributes() {
  const bool was = loading_;
  // Filling the grid raises dataChanged and cell changes; loading_ keeps them from marking the
  // form as modified.
  loading_ = true;
  GetAttributeList(connect_.c_str(), object_, stateOnView_, *Grid(), groupId_, groupTab_);
  GetAttributes(connect_.c_str(), object_, stateOnView_, *Grid(), 0);
  // The first row is current without being entered: it is prepared now.
  lastRow_ = -1;
  if (Grid()->GetRows() > 0) {
    Grid()->SetCol(kAttributeValueColumn);
    lastRow_ = ProcessRowChange(*Grid(), *DropDown(), -1);
  }
  loading_ = was;
}

void CBatchProcessingDlg::SetUpGrid() {
  hostrel::CSSDBGrid& grid = *Grid();
  InitAttributeGrid(grid, *DropDown());
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The widths below are fractions of the screen: at 1024 pixels 0.13671875 gives 140 and
  // 0.21484375 gives 220, at 1920 they give 262.5 and 412.5. The same 1024 serves when there is no
  // screen.
  const double width = screen ? screen->availableGeometry().width() : 1024;
  platform::ui::SetGridCaption(&grid, "Production details");
  grid.setAccessibleName(QStringLiteral("Production details"));
  hostrel::CSSColumns columns = grid.GetColumns();
  columns.Item(kAttributeIdColumn).SetCaption("ID");
  columns.Item(kAttributeNameColumn).SetWidth(static_cast<float>(width * 0.13671875));
  columns.Item(kAttributeValueColumn).SetWidth(static_cast<float>(width * 0.21484375));
  columns.Item(kAttributeRequiredColumn).SetVisible(true);
  columns.Item(kAttributeRequiredColumn).SetWidth(60);
  columns.Item(kAttributeRequiredColumn).SetLocked(true);
  hostrel::SetColumnStyle(&grid, kAttributeRequiredColumn, kCheckBoxStyle);
  columns.Item(kAttributeTypeColumn).SetLocked(false);
  // Lets BuildAttributePage skip the set-up, which OnInitDialog has normally done already.
  gridSetUp_ = true;
}

void CBatchProcessingDlg::SetGridEditable(bool editable) {
  Grid()->Table()->setEditTriggers(editable ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

// --- Events ---

void CBatchProcessingDlg::StateTabChanged(int index) {
  if (switching_ || index < 0) return;
  // The tab bar has already moved, but stateOnView_ still names the page being left, so a save
  // goes to the right state. If the save fails, markedTab_ is where to return.
  if (!SaveCheck()) {
    SelectTab(*StateTabs(), markedTab_);
    return;
  }
  const int current = FindStateTab(object_.CurState, *StateTabs());
  // A batch on hold may look back but not ahead. With its state on tab 3, tab 5 is refused and tab
  // 3 is shown, while tab 2 opens.
  if (onHold_ && index > current) {
    SelectTab(*StateTabs(), current);
    shared::Warning(kOnHoldWarning);
  }
  // Builds whatever tab the bar now shows, not index, since the save or the hold may have moved
  // it.
  BuildPage();
}

void CBatchProcessingDlg::GroupTabChanged(int index) {
  if (switching_ || index < 0) return;
  QTabBar& groups = *GroupTabs();
  if (!SaveCheck()) {
    // groupTab_ still holds the group being left, because it is updated further down.
    SelectTab(groups, groupTab_);
    return;
  }
  if (groupTab_ >= 0 && groupTab_ < groups.count()) groups.setTabIcon(groupTab_, QIcon());
  groups.setTabIcon(index, Marker());
  groupTab_ = index;
  groupId_ = groups.tabData(index).toInt();
  LoadAttributes();
  SetModified(0);
}

void CBatchProcessingDlg::ShowSelectedBarcode() {
  const bool was = loading_;
  loading_ = true;
  Combo()->SetText(SelectedBarcode());
  Combo()->SetSelStart(0);
  // Selects the whole barcode so that the next one typed or scanned replaces it instead of being
  // appended.
  Combo()->SetSelLength(static_cast<long>(kBarcodeLength));
  loading_ = was;
}

void CBatchProcessingDlg::BatchClicked() {
  const long row = hostrel::GetComboRow(Combo());
  // Selecting the row already on view must not ask about changes or reload the page.
  if (row < 0 || row == selectedRow_) return;
  const long before = selectedRow_;
  if (!SaveCheck()) {
    const bool was = loading_;
    loading_ = true;
    // The combo already shows the new row; it is put back so that it agrees with the batch still
    // on view.
    if (before >= 0) hostrel::SelectUnboundComboItem(Combo(), static_cast<int>(before), batches_);
    loading_ = was;
    return;
  }
  SelectById(batches_.Get(static_cast<int>(row), kBatchIdCol));
}

// Runs at every change of the text and needs no Enter key, which suits a scanner: the eighth
// character triggers the look-up.
void CBatchProcessingDlg::BatchTyped() {
  if (loading_) return;
  const std::string text = TrimRight(Combo()->GetText());
  if (text.size() > kBarcodeLength) {
    ShowSelectedBarcode();
    return;
  }
  if (text.size() != kBarcodeLength) return;
  // Recognised before any look-up, in either case of letters, so the command is not searched for
  // as a batch.
  const bool command = Upper(text) == kApplyCommandBarcode;
  if (dataMode_ == 2 && !command) {
    loading_ = true;
    // In this mode the list does not contain the typed batch until it is queried again. The id is
    // then read separately, and an empty answer becomes "0", which SelectById ignores.
    QueryBatches(text);
    const std::string id =
        ReadOneText("SELECT NumericID from &1.tblBatch WHERE Barcode = " + QuotedText(text), databaseName_);
    loading_ = false;
    SelectById(id.empty() ? "0" : id);
  }
  // True when the block above has just selected the batch, and when the text already names the one
  // on view.
  if (Upper(text) == Upper(SelectedBarcode())) return;
  if (command) {
    // Puts the batch's own barcode back before applying, so the command text does not remain in
    // the combo.
    ShowSelectedBarcode();
    setFocus();
    if (modified_) Apply();
    return;
  }
  // Waits for the whole list, so a batch whose row has not arrived yet is not reported as missing.
  const long row = batches_.Find(text, kBatchBarcodeCol, 0, false, true);
  if (row < 0) {
    shared::Warning("Requested object not found.", title_.c_str());
    ShowSelectedBarcode();
    return;
  }
  // The typed batch replaces the one on view only when its changes are saved or given up.
  if (!SaveCheck()) {
    ShowSelectedBarcode();
    return;
  }
  SelectById(batches_.Get(static_cast<int>(row), kBatchIdCol));
  ShowSelectedBarcode();
}

bool CBatchProcessingDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Grid()->Table() && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // F1 is left to the base class. The others are consumed even when they change nothing, so the
    // table does not also act on them; Qt's F2, for instance, would open an editor.
    if (key->key() >= Qt::Key_F2 && key->key() <= Qt::Key_F12) {
      if (ProcessKeyPress(*Grid(), kVkF1 + (key->key() - Qt::Key_F1), g_batchKeyInfo) >= 0) SetModified(1);
      return true;
    }
  }
  return CBaseDlg::eventFilter(watched, event);
}

void CBatchProcessingDlg::CellChanged() {
  SetModified(1);
  const bool was = loading_;
  loading_ = true;
  // The check may change the grid or move the cursor, and with loading_ set neither counts as a
  // further edit.
  CheckBarcodeCell(*Grid());
  loading_ = was;
  // Repeated after the check, because a change reported while loading_ is set forgets the
  // remembered cell.
  NoteEnteredValue();
}

void CBatchProcessingDlg::NoteEnteredValue() {
  enteredRow_ = hostrel::GetGridRow(Grid());
  enteredValue_ = enteredRow_ >= 0 ? Grid()->CellText(enteredRow_, kAttributeValueColumn) : std::string();
}

void CBatchProcessingDlg::StepClicked() {
  if (selectedRow_ < 0) return;
  platform::WaitCursor wait;
  // Read once, before the step runs: recording a step moves the form to the next page and changes
  // stateOnView_.
  const int code = stateOnView_;
  const bool editable = Editable(code, false);
  switch (code) {
    case kBatchArrayed:
      if (RunArrayingJob(SelectedBarcode())) AfterStep(kBatchArrayed);
      break;
    case kBatchSlidesCreated:
      if (CreateBatchSlides(object_.NumericID, databaseName_, this) != 0) AfterStep(kBatchSlidesCreated);
      break;
    case kBatchGraded:
    case kBatchApproved: {
      std::unique_ptr<CKivGradingDlg> dialog;
      if (code == kBatchGraded)
        dialog = std::make_unique<CVisualGradingDlg>(this);
      else
        dialog = std::make_unique<CQcApprovalDlg>(this);
      // The rule decides whether grades can be changed; when it says no, the dialog still opens
      // for viewing.
      dialog->Initialise(BatchIdText(), databaseName_, object_.CustomerID, editable);
      dialog->DoModal();
      const bool changed = dialog->Changed();
      // Destroyed before GradingSummary creates its own dialog, so the summary is read afresh and
      // not beside the old instance.
      dialog.reset();
      if (changed) {
        std::string summary;
        GradingSummary(code, summary);
        SetItemText(IDC_BATCH_SUMMARY, summary);
      }
      // Grading is recorded when something changed. Approval is recorded even without a change,
      // since accepting the grades as they stand is also an approval.
      if (changed || code == kBatchApproved) Record(code, true, false);
      break;
    }
    case kBatchValidated: {
      // Starts from the present review. Leaving the dialog other than by OK sends and records
      // nothing.
      int chosen = reviewId_;
      std::string notes;
      if (ValidateBatch(BatchIdText(), object_.CustomerID, reviewId_, chosen, notes, this) != platform::IDOK) break;
      BatchReviewUpdate update;
      update.databaseName = databaseName_;
      update.customerId = object_.CustomerID;
      update.employee = ledgerin::GetCurrentUserId();
      update.connect = connect_;
      update.batchId = object_.NumericID;
      update.reviewId = chosen;
      update.barcode = SelectedBarcode();
      update.notes = notes;
      SendBatchReview(update);
      // The order-status object has written the batch's grade, state and
      // completion date; recording the step writes the whole record, so it
      // starts from what is stored now, not from what this form read before.
      GetObjectInfo(connect_.c_str(), object_);
      reviewId_ = chosen;
      std::string summary;
      ValidationSummary(BatchIdText(), object_.CustomerID, summary);
      SetItemText(IDC_BATCH_SUMMARY, summary);
      // A chosen review records the batch as validated. Review 0 takes it back to approved, with
      // back set so that the rules allow the return, and without a save of its own.
      if (chosen != 0)
        Record(kBatchValidated, true, false);
      else
        Record(kBatchApproved, false, true);
      break;
    }
    case kBatchLabelled: {
      std::vector<std::string> barcodes;
      // Printing needs the complete list, so a failed read ends the step without recording it.
      if (!ReadSlideBarcodes(object_.NumericID, databaseName_, barcodes)) break;
      const std::string design = TrimRight(batches_.Get(static_cast<int>(selectedRow_), kDesignCol));
      if (PrintSlideLabels(barcodes, databaseName_, design) == 1) AfterStep(kBatchLabelled);
      break;
    }
    default:
      break;
  }
}

void CBatchProcessingDlg::CacheTemplate() {
  const bool was = loading_;
  loading_ = true;
  // Without this, text still in an open editor would be missing from the template.
  CommitGridEdit(*Grid());
  loading_ = was;
  // Replaces the earlier template completely. Empty cells are stored too, so entry n always
  // belongs to grid row n.
  g_batchKeyInfo.Template.clear();
  for (long row = 0; row < Grid()->GetRows(); ++row)
    g_batchKeyInfo.Template.push_back(TrimRight(Grid()->CellText(row, kAttributeValueColumn)));
}

void CBatchProcessingDlg::IssueTracking() {
  SIssueObject reference = IssueReference();
  int flags = 0x1110;
  // Issues may be added only while the tab on view is that of the batch's recorded state; on other
  // tabs the dialog opens without that flag.
  if (StateTabs()->currentIndex() == FindStateTab(object_.CurState, *StateTabs())) flags |= kIssueAdd;
  IssueDialogEx(&reference, flags);
  // The dialog may have opened or closed issues, so the hold is read again before the next change
  // of tab relies on it.
  RefreshOnHold();
}

void CBatchProcessingDlg::CloseForm() {
  // A failed save keeps the form open with its changes. OnOK and OnCancel come through here too,
  // so neither can bypass the question.
  if (!SaveCheck()) return;
  // Without a host the window closes itself.
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

void CBatchProcessingDlg::OnOK() {
  CloseForm();
}

void CBatchProcessingDlg::OnCancel() {
  CloseForm();
}

void CBatchProcessingDlg::PostNcDestroy() {
  // A form registered in the slot is deleted through the slot, so that the slot does not keep a
  // pointer to it. One that was never registered is left to the base class.
  if (hostrel::GetDlg(hostrel::BatchProcessingSlot) == this)
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::BatchProcessingSlot, "");
  else
    CBaseDlg::PostNcDestroy();
}

// --- The export ---

int BatchProcessingDialog(const char* selection, QWidget*) {
  platform::WaitCursor wait;
  // One form at a time: an existing one is brought back as it stands, and the selection passed in
  // is not applied to it.
  if (hostrel::IsDlgActive(hostrel::BatchProcessingSlot)) {
    hostrel::CtrlDlg(hostrel::CtrlRestoreFrame, hostrel::BatchProcessingSlot, "");
    return 1;
  }
  QWidget* frameWindow = nullptr;
  const long frameId = hostrel::NewMDIFrame(&frameWindow, 0);
  // Without a frame the form would become a window of its own.
  if (!frameWindow) {
    if (frameId > 0) hostrel::DestroyMDIFrame(frameId);
    return 1;
  }
  auto* form = new CBatchProcessingDlg(frameWindow, frameId, selection ? selection : "");
  // Created before registration, so a refused registration below has to take down both the frame
  // and the form's window.
  form->Create(frameWindow);
  hostrel::SetMDIChild(frameId, form);
  frameWindow->setWindowTitle("Batch Processing");
  if (!hostrel::RegisterDlg(hostrel::BatchProcessingSlot, form, frameWindow)) {
    hostrel::DestroyMDIFrame(frameId);
    if (form->IsWindow()) form->DestroyWindow();
    return 1;
  }
  hostrel::SetMDIIcon(frameId, kFrameIcon);
  hostrel::SetDialogSize(form, frameWindow);
  return 1;
}

namespace {

const platform::ExportRegistration kBatchExports[] = {
    {"processing", "BatchProcessingDialog", platform::Guarded<&BatchProcessingDialog>, 13},
};

}  // namespace

}  // namespace processing
