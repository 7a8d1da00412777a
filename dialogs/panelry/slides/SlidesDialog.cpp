// The slides dialog (slot 12), the hub of the slide tools: six views of the
// slides, the slide combo where slide and command barcodes are scanned, the
// slide's name and description under its change stamp, and the buttons of
// every slide tool. The list loads on a worker; a search for a slide whose
// row has not arrived yet waits for it with the window's events served.
#include <QGridLayout>
#include <QLabel>
#include <QTableView>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/BarcodeSelector.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/OpenCalls.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/samples/Samples.h"
#include "dialogs/panelry/slides/Slides.h"
#include "platform/core/Paths.h"
#include "platform/core/WaitCursor.h"
#include "search/Seekwell.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

constexpr const char* kCaption = "KIVs";
constexpr int kKivsHelp = 22;
using barcode_selector::kBarcodeLength;
// The group ids tie three places together: the template gives them to controls as their group,
// LayOutInformation finds the information box by its id, and the constructor moves the rows of the
// processing box by its id.
constexpr int kInfoGroup = 1200;
constexpr int kProcessingGroup = 1201;
constexpr int kAnalysisGroup = 1202;
constexpr const char* kCombo = "SSDataWidgets.SSDBCombo";

// The production steps the views and the control states name.
enum : int { kFab = 5, kHyb = 6, kScan = 7, kAnalyze = 8, kReturnToHyb = 24 };

// Template 163.
const DialogTemplate kKivsTemplate{
    "",
    0,
    0,
    {{1107, ControlKind::Label, "View"},
     {IDC_KIVS_VIEW, ControlKind::Custom, "", 0, 0, {}, kCombo},
     {1109, ControlKind::Label, "KIV"},
     {IDC_KIVS_KIV, ControlKind::Custom, "", 0, 0, {}, kCombo},
     {IDC_KIVS_PLACEHOLDER, ControlKind::Edit, "", platform::ui::Hidden},
     {IDC_KIVS_STATUS, ControlKind::PushButton, "&Status"},
     {IDC_KIVS_FIND, ControlKind::PushButton, "&Find..."},
     {IDC_KIVS_DELETE, ControlKind::PushButton, "&Delete"},
     {IDC_KIVS_CREATE, ControlKind::PushButton, "&Create"},
     {kInfoGroup, ControlKind::GroupBox, "KIV Information"},
     {IDC_KIVS_PLATEGROUP, ControlKind::PushButton, "&Plate Group", 0, kInfoGroup},
     {IDC_KIVS_BATCHBARCODE, ControlKind::ReadOnlyEdit, "", 0, kInfoGroup},
     {IDC_KIVS_ELEMENTS, ControlKind::PushButton, "E&lements", 0, kInfoGroup},
     {IDC_KIVS_NUMELEMENTS, ControlKind::ReadOnlyEdit, "", 0, kInfoGroup},
     {IDC_STATIC, ControlKind::Label, "KIV Type", 0, kInfoGroup},
     {IDC_KIVS_KIVTYPE, ControlKind::ReadOnlyEdit, "", 0, kInfoGroup},
     {IDC_STATIC, ControlKind::Label, "KIV Name", 0, kInfoGroup},
     {IDC_KIVS_NAME, ControlKind::Edit, "", 0, kInfoGroup},
     {IDC_STATIC, ControlKind::Label, "Export Date", 0, kInfoGroup},
     {IDC_KIVS_EXPORTDATE, ControlKind::ReadOnlyEdit, "", 0, kInfoGroup},
     {IDC_STATIC, ControlKind::Label, "KIV Description", 0, kInfoGroup},
     {IDC_KIVS_DESCRIPTION, ControlKind::MultiLineEdit, "", 0, kInfoGroup},
     {IDC_STATIC, ControlKind::Label, "Probe Name", 0, kInfoGroup},
     {IDC_STATIC, ControlKind::Label, "Label", 0, kInfoGroup},
     {IDC_KIVS_PROBE1, ControlKind::PushButton, "Probe &1", 0, kInfoGroup},
     {IDC_KIVS_PROBE1BARCODE, ControlKind::ReadOnlyEdit, "", 0, kInfoGroup},
     {IDC_KIVS_PROBE1NAME, ControlKind::ReadOnlyEdit, "", 0, kInfoGroup},
     {IDC_KIVS_PROBE1LABEL, ControlKind::ReadOnlyEdit, "", 0, kInfoGroup},
     {IDC_KIVS_PROBE2, ControlKind::PushButton, "Probe &2", 0, kInfoGroup},
     {IDC_KIVS_PROBE2BARCODE, ControlKind::ReadOnlyEdit, "", 0, kInfoGroup},
     {IDC_KIVS_PROBE2NAME, ControlKind::ReadOnlyEdit, "", 0, kInfoGroup},
     {IDC_KIVS_PROBE2LABEL, ControlKind::ReadOnlyEdit, "", 0, kInfoGroup},
     {kProcessingGroup, ControlKind::GroupBox, "KIV Processing"},
     {IDC_KIVS_FABRICATE, ControlKind::PushButton, "Fa&bricate", 0, kProcessingGroup},
     {IDC_STATIC, ControlKind::Label, "Fabrication Date", 0, kProcessingGroup},
     {IDC_KIVS_FABDATE, ControlKind::ReadOnlyEdit, "", 0, kProcessingGroup},
     {IDC_KIVS_HYBRIDIZE, ControlKind::PushButton, "&Hybridize", 0, kProcessingGroup},
     {IDC_STATIC, ControlKind::Label, "Hybridization Date", 0, kProcessingGroup},
     {IDC_KIVS_HYBDATE, ControlKind::ReadOnlyEdit, "", 0, kProcessingGroup},
     {IDC_KIVS_IMAGE, ControlKind::PushButton, "&Image", 0, kProcessingGroup},
     {IDC_STATIC, ControlKind::Label, "Scan Date", 0, kProcessingGroup},
     {IDC_KIVS_SCANDATE, ControlKind::ReadOnlyEdit, "", 0, kProcessingGroup},
     {IDC_STATIC, ControlKind::Label, "Image Date", 0, kProcessingGroup},
     {IDC_KIVS_IMAGEDATE, ControlKind::ReadOnlyEdit, "", 0, kProcessingGroup},
     {kAnalysisGroup, ControlKind::GroupBox, "KIV Data Analysis"},
     {IDC_KIVS_VIEWELEMENTS, ControlKind::PushButton, "View &Elements", 0, kAnalysisGroup},
     {IDC_KIVS_VIEWPLATES, ControlKind::PushButton, "&View Plates", 0, kAnalysisGroup},
     {IDC_KIVS_GRAPH, ControlKind::PushButton, "G&raph", 0, kAnalysisGroup},
     {IDC_KIVS_ADJUSTMENTS, ControlKind::PushButton, "Adjus&tments", 0, kAnalysisGroup},
     {IDC_STATIC, ControlKind::Label, "Balance Coefficient", 0, kAnalysisGroup},
     {IDC_KIVS_COEFFICIENT, ControlKind::ReadOnlyEdit, "", 0, kAnalysisGroup},
     {IDC_KIVS_QCREPORT, ControlKind::PushButton, "&QC Report", 0, kAnalysisGroup},
     {IDC_KIVS_LOCATIONMAP, ControlKind::PushButton, "Location &Map", 0, kAnalysisGroup},
     {IDC_KIVS_GROUPS, ControlKind::PushButton, "KIV &Groups"},
     {IDC_KIVS_APPLY, ControlKind::PushButton, "&Apply"},
     {IDC_KIVS_CLOSE, ControlKind::PushButton, "Cl&ose"}}};

// One view of the slides: item is the combo row, code and label parted by a tab, and filter is the
// SQL that RequeryKivs adds to its WHERE clause.
struct ViewEntry {
  const char* item;
  std::string filter;
};
// The position of an entry has to equal the code in its item, because ChooseView reads the code
// from the combo and RequeryKivs uses it as the index here. Code 1 adds "AND Active = 1 AND
// ShipState = 5", for example. A further view also needs the upper bound of 5 in ChooseView
// raised.
const ViewEntry kViews[] = {
    {"0\tActive KIVs", "AND Active = 1"},
    {"1\tFabricated KIVs", "AND Active = 1 AND ShipState = " + std::to_string(kFab)},
    {"2\tHybridized KIVs", "AND Active = 1 AND ShipState = " + std::to_string(kHyb)},
    {"3\tScanned KIVs", "AND Active = 1 AND ShipState = " + std::to_string(kScan)},
    {"4\tAnalyzed KIVs", "AND Active = 1 AND ShipState = " + std::to_string(kAnalyze)},
    {"5\tInactive KIVs", "AND (Active = 0 OR Active IS NULL)"},
};

using shared::TrimRight;

bool SameNoCase(const std::string& a, const std::string& b) {
  return shared::_StringCompare(a, b, false);
}

// An id counts as none when its leading number is 0; HasKiv and the probe checks all rest on this
// test.
bool IsZeroId(const std::string& id) {
  return LeadingId(Trimmed(id)) == 0;
}

// The slide's information as a table of four columns instead of one control
// a line: each button beside the edit that shows what it opens, and each
// probe on one line (button, barcode, name, label) under the headings
// "Probe Name" and "Label". Half as tall, the window fits the workspace of
// a main window at its first size on a 1024 x 768 screen.
void LayOutInformation(platform::ui::Dialog& dialog) {
  QWidget* group = dialog.Item(kInfoGroup);
  auto* rows = group ? qobject_cast<QGridLayout*>(group->layout()) : nullptr;
  if (!rows) return;
  struct Captioned {
    QWidget* caption;
    QWidget* field;
    bool grows;
  };
  // The captions share the id IDC_STATIC and can't be looked up by it, so each is found by its
  // place before its field in the old layout. That has to happen before the layout is deleted
  // below.
  std::vector<Captioned> captioned;
  for (int id : {IDC_KIVS_KIVTYPE, IDC_KIVS_NAME, IDC_KIVS_EXPORTDATE, IDC_KIVS_DESCRIPTION})
    captioned.push_back(
        {platform::ui::CaptionBefore(*rows, dialog.Item(id)), dialog.Item(id), id == IDC_KIVS_DESCRIPTION});
  QLabel* nameHeading = nullptr;
  QLabel* labelHeading = nullptr;
  // The two headings also have no id of their own and are recognised by their exact text. If the
  // template text changes without the strings here, the heading gets no cell in the new table.
  for (QLabel* label : group->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    if (label->text() == QLatin1String("Probe Name")) nameHeading = label;
    if (label->text() == QLatin1String("Label")) labelHeading = label;
  }
  // The widgets stay in the group; only their places change.
  delete rows;
  // A Qt widget holds one layout at a time and refuses a second, so the old one has to be deleted
  // before this one is made on the group.
  auto* table = new QGridLayout(group);
  int row = 0;
  // The rows fill from the top: the two buttons take rows 0 and 1, the four captioned fields rows
  // 2 to 5, the headings row 6 and the probes rows 7 and 8. Fields outside the probe lines span
  // columns 1 to 3.
  for (auto [button, field] : {std::pair{IDC_KIVS_PLATEGROUP, IDC_KIVS_BATCHBARCODE},
                               std::pair{IDC_KIVS_ELEMENTS, IDC_KIVS_NUMELEMENTS}}) {
    table->addWidget(dialog.Item(button), row, 0);
    table->addWidget(dialog.Item(field), row, 1, 1, 3);
    ++row;
  }
  for (const Captioned& c : captioned) {
    if (c.caption) table->addWidget(c.caption, row, 0, c.grows ? Qt::AlignTop : Qt::Alignment());
    table->addWidget(c.field, row, 1, 1, 3);
    // Only the description row stretches, so extra height goes to the multi-line edit; its caption
    // is aligned to the top to stay beside the first line of text.
    if (c.grows) table->setRowStretch(row, 1);
    ++row;
  }
  if (nameHeading) table->addWidget(nameHeading, row, 2);
  if (labelHeading) table->addWidget(labelHeading, row, 3);
  ++row;
  const int probes[][4] = {{IDC_KIVS_PROBE1, IDC_KIVS_PROBE1BARCODE, IDC_KIVS_PROBE1NAME, IDC_KIVS_PROBE1LABEL},
                           {IDC_KIVS_PROBE2, IDC_KIVS_PROBE2BARCODE, IDC_KIVS_PROBE2NAME, IDC_KIVS_PROBE2LABEL}};
  // A barcode has at most ten characters and a label three: they are
  // shown whole; the names, of a dozen characters or so, take the rest.
  auto room = [](QWidget* field, int characters) {
    // The width is the field's own minimum plus that of the given number of zeros in its font, so
    // it follows the font in use. A barcode field gets room for 10 zeros, a label field for 3.
    if (field)
      field->setMinimumWidth(field->minimumSizeHint().width() +
                             field->fontMetrics().horizontalAdvance(QString(characters, QLatin1Char('0'))));
  };
  for (const auto& probe : probes) {
    for (int column = 0; column < 4; ++column) table->addWidget(dialog.Item(probe[column]), row, column);
    room(dialog.Item(probe[1]), 10);
    room(dialog.Item(probe[2]), 12);
    room(dialog.Item(probe[3]), 3);
    ++row;
  }
  // Extra width goes to column 2, the probe names. The fields spanning columns 1 to 3 grow with
  // it, while barcodes and labels keep their widths.
  table->setColumnStretch(2, 1);
  group->updateGeometry();
}

}  // namespace

CKivsDlg::CKivsDlg(const std::string& selection, QWidget* frameWindow, long frameId)
    : CBaseDlg(kKivsTemplate, frameWindow),
      frameId_(frameId),
      list_(std::make_unique<hostrel::CDBQueryResults>()),
      selectedId_(Trimmed(selection)) {
  OnCommand(IDC_KIVS_APPLY, [this] { Apply(); });
  OnCommand(IDC_KIVS_DELETE, [this] { Delete(); });
  OnCommand(IDC_KIVS_CLOSE, [this] { Close(); });
  OnCommand(IDC_KIVS_PROBE1, [this] { OnProbe(probe1Id_); });
  OnCommand(IDC_KIVS_PROBE2, [this] { OnProbe(probe2Id_); });
  OnCommand(IDC_KIVS_FABRICATE, [this] { OnFabricate(); });
  OnCommand(IDC_KIVS_HYBRIDIZE, [this] { OnHybridize(); });
  OnCommand(IDC_KIVS_IMAGE, [this] { OnImage(); });
  OnCommand(IDC_KIVS_VIEWELEMENTS, [this] { OnViewElements(); });
  OnCommand(IDC_KIVS_VIEWPLATES, [this] { OnViewPlates(); });
  OnCommand(IDC_KIVS_GRAPH, [this] { OnGraph(); });
  OnCommand(IDC_KIVS_ADJUSTMENTS, [this] { OnAdjustments(); });
  OnCommand(IDC_KIVS_ELEMENTS, [this] { OnElements(); });
  OnCommand(IDC_KIVS_STATUS, [this] { OnStatus(); });
  OnCommand(IDC_KIVS_FIND, [this] { OnFind(); });
  OnCommand(IDC_KIVS_CREATE, [this] { OnCreate(); });
  // The plate group belongs to the batch, so the tool is handed the batch id of the slide shown
  // and not the slide's own id.
  OnCommand(IDC_KIVS_PLATEGROUP, [this] {
    if (!HasKiv()) return;
    OpenTool("Panelry", "PlateListDialog", batchId_, "The plate group dialog");
    RestoreFocus();
  });
  OnCommand(IDC_KIVS_GROUPS, [this] { OpenTool("Panelry", "KivGroupsDialog", "", "The KIV groups dialog"); });
  OnCommand(IDC_KIVS_QCREPORT, [this] { DisplayQCReport(barcode_.c_str()); });
  // The location map takes the tail of a query instead of an id: a FROM clause with a condition
  // that picks the elements of this slide.
  OnCommand(IDC_KIVS_LOCATIONMAP, [this] {
    if (!HasKiv()) return;
    const std::string tail = shared::FormatSQL(
        "FROM &1.tblElement Element WHERE Element.KivID = " + Trimmed(selectedId_), Config().database);
    if (!open_calls::CallWithSelection("Image", "LocationDialog", tail, this))
      shared::Warning("The location map is not installed.", kCaption);
  });
  for (int edit : {IDC_KIVS_NAME, IDC_KIVS_DESCRIPTION})
    OnChange(edit, [this] {
      // ShowFields also changes these edits when it fills them. The test of loading_ keeps that
      // from counting as typing, so only the user's own changes enable Apply.
      if (!loading_) SetModified(1);
    });
  SetHelpContext(kKivsHelp, &HelpFile);
  // The information as a table and two columns, so that the window fits a
  // 1024 x 768 screen.
  LayOutInformation(*this);
  MoveRowsToSecondColumn(kProcessingGroup);
  Create(frameWindow);
  hostrel::SetMDIChild(frameId_, this);
  SetTitle(kCaption);
  if (frameWindow) frameWindow->setWindowTitle(QString::fromUtf8(kCaption));
}

CKivsDlg::~CKivsDlg() {
  list_->Reset();
}

hostrel::CSSDBCombo* CKivsDlg::Selector() const {
  return ItemAs<hostrel::CSSDBCombo>(IDC_KIVS_KIV);
}

hostrel::CSSDBCombo* CKivsDlg::ViewCombo() const {
  return ItemAs<hostrel::CSSDBCombo>(IDC_KIVS_VIEW);
}

bool CKivsDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  platform::WaitCursor wait;
  // loading_ is a counter and not a flag, so that blocks which raise it can nest: RequeryKivs,
  // PutBarcodeOf and the like may run inside an outer block without ending its protection early.
  ++loading_;
  modified_ = 0;
  EnableItem(IDC_KIVS_APPLY, false);
  {
    // Each privilege is granted only by a result of exactly 1. Any other result leaves the dialog
    // read only, or the matching button hidden or disabled.
    ledgerin::GlobalConnectionUse global;
    const long user = Config().userId;
    readOnly_ = ledgerin::VerifyPrivilege(user, "Write Access") != 1;
    mayCreate_ = ledgerin::VerifyPrivilege(user, "Create KIVs") == 1;
    mayImage_ = ledgerin::VerifyPrivilege(user, "Image Analysis") == 1;
    mayFabricate_ = ledgerin::VerifyPrivilege(user, "Manufacturing") == 1;
    mayHybridize_ = ledgerin::VerifyPrivilege(user, "Hybridization") == 1;
  }
  ShowItem(IDC_KIVS_CREATE, mayCreate_);
  LimitText(IDC_KIVS_NAME, 60);
  if (hostrel::CSSDBCombo* view = ViewCombo()) {
    SetUpRowCombo(view, {"Code", "View"}, "Column 1");
    view->SetDataMode(hostrel::CSSDataWidget::AddItemMode);
    for (const ViewEntry& v : kViews) hostrel::SSAddItem(view, v.item, -1);
    hostrel::SetComboRow(view, 0);
    view->SetText("Active KIVs");
    view_ = 0;
    QObject::connect(view->Table(), &QTableView::clicked, this, [this] { ChooseView(); });
  }
  if (hostrel::CSSDBCombo* selector = Selector()) {
    SetUpRowCombo(selector, {"ID", "KIV ID", "KIV Type", "Sample 1", "Sample 2"}, "Column 1", true);
    selector->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    hostrel::ConnectUnboundControl(*selector, *list_);
    // This fires on each change of the text, typed or scanned; ScanKivBarcode itself waits until
    // the text has the length of a barcode.
    QObject::connect(selector, &hostrel::CSSDBCombo::TextChanged, this, [this] { ScanKivBarcode(); });
    QObject::connect(selector->Table(), &QTableView::clicked, this, [this] { ChangeKiv(); });
  }
  dataMode_ = static_cast<int>(shared::GetDataMode());
  // The barcode has to stand in the combo before RequeryKivs runs, because in data mode 2 the
  // query takes its barcode condition from the combo's text.
  if (dataMode_ == 2) PutBarcodeOf(selectedId_);
  // Data mode 2 lists the slide of the barcode only; the list is read there
  // as well so that the slide shown is found in it.
  RequeryKivs();
  --loading_;
  SelectCurrentKiv();
  if (Selector()) Selector()->setFocus();
  return true;
}

void CKivsDlg::RestoreFocus() {
  setFocus();
  if (Selector()) Selector()->setFocus();
}

// The flag and the Apply button change together here. Code that replaces or drops the fields calls
// this with 0 afterwards, so that PromptApply doesn't ask about text that is gone.
void CKivsDlg::SetModified(int modified) {
  modified_ = modified;
  EnableItem(IDC_KIVS_APPLY, modified_ != 0);
}

// Results other than the slide list are ignored. Setting listDone_ tells a search in FindListRow
// that no further rows will arrive, so that a missing slide can be reported as not found.
void CKivsDlg::OnQueryDone(hostrel::CDBQueryResults* results) {
  if (results != list_.get()) return;
  listDone_ = true;
  list_->UpdateControlRows();
}

bool CKivsDlg::HasKiv() const {
  return !IsZeroId(selectedId_);
}

// Puts the barcode of the slide into the combo. An id that IsIdNumber refuses clears the text.
// loading_ is raised because the new text would otherwise be taken as a scan by ScanKivBarcode.
void CKivsDlg::PutBarcodeOf(const std::string& id) {
  const std::string barcode = records::IsIdNumber(id, false) ? ReadBarcodeById("tblKIV", Trimmed(id)) : "";
  ++loading_;
  if (Selector()) Selector()->SetText(Trimmed(barcode));
  --loading_;
}

// Starts loading the list for the current view. The outer joins, marked (+), keep slides that have
// no batch or probe yet. The five columns must stay in the order of the combo headings set in
// OnInitDialog: FindListRow searches column 0 for ids and column 1 for barcodes, and column 2
// holds a batch type id.
void CKivsDlg::RequeryKivs() {
  std::string sql =
      "SELECT KIV.NumericID, KIV.Barcode, Batch.BatchTypeID, Probe1.Name P1, Probe2.Name P2 FROM &1.tblKIV KIV, "
      "&1.tblBatch Batch, &1.tblProbe Probe1, &1.tblProbe Probe2 WHERE Batch.NumericID (+)= KIV.BatchID AND "
      "Probe1.NumericID (+)= KIV.Probe1ID  AND Probe2.NumericID (+)= KIV.Probe2ID ";
  // The filter begins with AND and relies on the WHERE clause above. It applies in data mode 2 as
  // well, so a scanned slide outside the current view is not listed.
  sql += kViews[view_].filter;
  if (dataMode_ == 2) {
    // The typed or scanned text goes into the statement with its quotes doubled.
    std::string typed = TrimRight(Selector() ? Selector()->GetText() : "");
    shared::PreProcess(typed);
    sql += " AND KIV.Barcode = '" + typed + "' ";
  }
  sql += " ORDER BY KIV.NumericID DESC";
  // Both are reset before the load starts: the old row number means nothing in the new list, and
  // listDone_ has to be false before OnQueryDone can set it.
  listDone_ = false;
  listRow_ = -1;
  list_->RemoveAll();
  // The lookup on column 2 pairs the batch type ids of the query with names, so the statement
  // itself needs no join to tblBatchType.
  list_->SetLookup(2, shared::FormatSQL("SELECT NumericID, Name FROM &1.tblBatchType", Config().database));
  list_->ASyncOpen(Config().database, sql, Selector(), this);
  if (Selector()) Selector()->SetRows(list_->NumRows());
}

// Returns the row whose column holds the value, a negative number when there is none, or
// kLookupAbandoned. Window events are served during the wait, so the dialog can change meanwhile;
// callers test for kLookupAbandoned first and then return at once.
long CKivsDlg::FindListRow(int column, const std::string& value) {
  return FindArrivingListRow(*list_, listDone_, Selector(), column, value, waits_);
}

// Shows the slide of selectedId_ after the list was loaded again. When the list doesn't hold it,
// the selection is cleared and the dialog goes on without a slide. loading_ stays raised during
// the search, so a barcode scanned while rows are still arriving is ignored.
void CKivsDlg::SelectCurrentKiv() {
  ++loading_;
  listRow_ = -1;
  const long row = HasKiv() ? FindListRow(0, std::to_string(LeadingId(selectedId_))) : -1;
  if (row == kLookupAbandoned) {
    --loading_;
    return;
  }
  hostrel::CSSDBCombo* selector = Selector();
  if (row >= 0) {
    selectedId_ = Trimmed(list_->Get(static_cast<int>(row), 0));
    if (selector) {
      hostrel::SelectUnboundComboItem(selector, static_cast<int>(row), *list_);
      barcode_selector::MarkBarcode(*selector);
    }
  } else {
    selectedId_.clear();
    if (selector) selector->SetText("");
    shipDate_.clear();
  }
  --loading_;
  // The row is stored before GetKIVInfo runs, since loading a slide can also correct its row in
  // the list.
  listRow_ = row;
  GetKIVInfo(selectedId_);
  SetModified(0);
}

// Writes the stored values into the controls and so overwrites typed text. PromptApply uses this
// to drop edits the user declined. loading_ keeps the edits from marking the dialog as modified.
void CKivsDlg::ShowFields() {
  ++loading_;
  SetItemText(IDC_KIVS_BATCHBARCODE, batchBarcode_);
  SetItemText(IDC_KIVS_KIVTYPE, kivType_);
  SetItemText(IDC_KIVS_NUMELEMENTS, numElements_);
  SetItemText(IDC_KIVS_COEFFICIENT, calibCoeff_);
  SetItemText(IDC_KIVS_NAME, name_);
  SetItemText(IDC_KIVS_DESCRIPTION, notes_);
  SetItemText(IDC_KIVS_EXPORTDATE, shipDate_);
  SetItemText(IDC_KIVS_PROBE1BARCODE, probe1Barcode_);
  SetItemText(IDC_KIVS_PROBE1NAME, probe1Name_);
  SetItemText(IDC_KIVS_PROBE1LABEL, probe1Label_);
  SetItemText(IDC_KIVS_PROBE2BARCODE, probe2Barcode_);
  SetItemText(IDC_KIVS_PROBE2NAME, probe2Name_);
  SetItemText(IDC_KIVS_PROBE2LABEL, probe2Label_);
  SetItemText(IDC_KIVS_FABDATE, fabDate_);
  SetItemText(IDC_KIVS_HYBDATE, hybDate_);
  SetItemText(IDC_KIVS_SCANDATE, scanDate_);
  SetItemText(IDC_KIVS_IMAGEDATE, analyzeDate_);
  --loading_;
}

void CKivsDlg::EnableControls() {
  const bool kiv = HasKiv();
  const bool editLock = readOnly_ || class_ == 1 || class_ == 2 || !kiv;
  // Exported slides are not changed here: above candidate at site "05",
  // above not exported elsewhere.
  const bool exportLock = kiv && (Config().customerId == "05" ? tag_ > 1 : tag_ > 0);
  // Example for a writable slide of class 0 with tag 1: at site "05" its name and description can
  // be edited and it can be deleted, elsewhere it is locked. With tag 2 it is locked at both.
  const bool locked = editLock || exportLock;
  SetItemReadOnly(IDC_KIVS_NAME, locked);
  SetItemReadOnly(IDC_KIVS_DESCRIPTION, locked);
  // Image and Hybridize don't depend on a slide being shown; OnImage and OnHybridize return at
  // once without one.
  EnableItem(IDC_KIVS_IMAGE, mayImage_ && shipState_ != kFab && shipState_ != kReturnToHyb);
  EnableItem(IDC_KIVS_HYBRIDIZE, mayHybridize_ && Config().customerId != "02");
  EnableItem(IDC_KIVS_FABRICATE, mayFabricate_ && !editLock);
  EnableItem(IDC_KIVS_DELETE, !locked);
  for (int id :
       {IDC_KIVS_VIEWPLATES, IDC_KIVS_VIEWELEMENTS, IDC_KIVS_GRAPH, IDC_KIVS_PLATEGROUP, IDC_KIVS_PROBE1,
        IDC_KIVS_PROBE2, IDC_KIVS_ELEMENTS, IDC_KIVS_STATUS, IDC_KIVS_FIND, IDC_KIVS_GROUPS, IDC_KIVS_LOCATIONMAP})
    EnableItem(id, kiv);
  // These two lines have to follow the loop, which enables both probe buttons for any slide; they
  // take that back for a probe without an id.
  if (IsZeroId(probe1Id_)) EnableItem(IDC_KIVS_PROBE1, false);
  if (IsZeroId(probe2Id_)) EnableItem(IDC_KIVS_PROBE2, false);
  const bool unanalysed = shipState_ == kFab || shipState_ == kReturnToHyb || shipState_ == kHyb || shipState_ == kScan;
  // The test of tag_ also holds when no slide is shown, where exportLock is false. With tag 1,
  // site "05" may still adjust, while exportLock stops it elsewhere.
  EnableItem(IDC_KIVS_ADJUSTMENTS, !readOnly_ && tag_ <= 1 && !unanalysed && !exportLock);
  // This too has to come after the loop above: a slide fabricated, hybridized, scanned or returned
  // to hybridization loses the element, plate, graph and map buttons again.
  if (unanalysed)
    for (int id : {IDC_KIVS_VIEWELEMENTS, IDC_KIVS_VIEWPLATES, IDC_KIVS_GRAPH, IDC_KIVS_ELEMENTS, IDC_KIVS_LOCATIONMAP})
      EnableItem(id, false);
  std::string dataPath;
  ledgerin::GetCustDataPath(dataPath);
  const std::filesystem::path report = platform::ResolvePath(dataPath + "\\Qc\\QC" + barcode_ + ".pdf");
  // Opening the report tests that it can be read and not only that it exists. The button shows the
  // state at this call; a report written later enables it the next time the controls are set.
  std::ifstream readable(report);
  EnableItem(IDC_KIVS_QCREPORT, kiv && !barcode_.empty() && readable.good());
}

void CKivsDlg::RestoreBarcode() {
  barcode_selector::Restore(Selector(), barcode_, loading_);
}

// Runs on each text change and decides by length, without trailing blanks. Shorter text is still
// being entered and is left alone, longer text is replaced by the barcode shown, and text of
// exactly kBarcodeLength is tried as a command and then as a slide.
void CKivsDlg::ScanKivBarcode() {
  hostrel::CSSDBCombo* selector = Selector();
  if (loading_ || !selector) return;
  const std::string text = TrimRight(selector->GetText());
  if (text.size() > kBarcodeLength) {
    RestoreBarcode();
    RestoreFocus();
    return;
  }
  if (text.size() < kBarcodeLength) return;
  // Commands act on the slide shown: in data mode 2 the list is not queried
  // for a command barcode, which would empty it.
  const struct Command {
    // A code must have exactly kBarcodeLength characters, as text of another length never gets as
    // far as this table. Upper and lower case count as the same.
    const char* code;
    void (CKivsDlg::*run)();
  } commands[] = {{"XWWVMZYR", &CKivsDlg::OnHybridize},
                  {"LNSVEBJ!", &CKivsDlg::Apply},
                  {"TXOTLWOH", &CKivsDlg::OnImage},
                  {"JGYORMIK", &CKivsDlg::OnAdjustments}};
  for (const Command& c : commands) {
    if (!SameNoCase(text, c.code)) continue;
    // The command code is replaced by the slide's barcode before the command runs, because the
    // combo's text is a query condition in data mode 2 and the code must not be left in it.
    RestoreBarcode();
    RestoreFocus();
    // Apply runs only with changes pending, as its button is disabled without them.
    if (c.run != &CKivsDlg::Apply || modified_) (this->*c.run)();
    return;
  }
  // The slide is already shown and has its row, so it is not loaded again. Without a row the
  // search goes on.
  if (SameNoCase(text, barcode_) && listRow_ >= 0) return;
  // In data mode 2 the list holds at most the slide queried last, so it has to be loaded for the
  // new barcode before the search.
  if (dataMode_ == 2) RequeryKivs();
  const long row = FindListRow(1, text);
  if (row == kLookupAbandoned) return;
  if (row < 0) {
    shared::Warning("Requested KIV not found.", kCaption);
    RestoreBarcode();
    RestoreFocus();
    return;
  }
  // ChangeKiv takes the chosen row from the combo, so the row found has to be selected there
  // first. From here on a scan and a click in the list follow the same path.
  barcode_selector::ShowRow(*selector, row, *list_, loading_);
  ChangeKiv();
}

void CKivsDlg::ChangeKiv() {
  hostrel::CSSDBCombo* selector = Selector();
  if (!selector || list_->NumRows() == 0) return;
  const long chosen = hostrel::GetComboRow(selector);
  if (chosen < 0 || chosen >= list_->NumRows()) return;
  // With edits pending, the combo goes back to the old row while the user is asked, so that it
  // agrees with the fields. If saving fails, the old slide stays with its edits; otherwise the
  // chosen row is selected again.
  if (modified_) {
    ++loading_;
    if (listRow_ >= 0) hostrel::SelectUnboundComboItem(selector, static_cast<int>(listRow_), *list_);
    --loading_;
    if (PromptApply() == 0) return;
    ++loading_;
    hostrel::SelectUnboundComboItem(selector, static_cast<int>(chosen), *list_);
    --loading_;
  }
  listRow_ = chosen;
  selectedId_ = Trimmed(list_->Get(static_cast<int>(chosen), 0));
  GetKIVInfo(selectedId_);
  // A row picked from the list shows its barcode, as a scanned one does.
  RestoreBarcode();
  SetModified(0);
}

// Choosing the view already shown does nothing. After a change the current slide stays selected if
// the new view lists it; if not, SelectCurrentKiv clears the selection.
void CKivsDlg::ChooseView() {
  hostrel::CSSDBCombo* view = ViewCombo();
  if (!view) return;
  const int code = std::atoi(hostrel::GetComboText(view, 0).c_str());
  if (code == view_ || code < 0 || code > 5) return;
  view_ = code;
  RequeryKivs();
  SelectCurrentKiv();
}

// Only a result of exactly 1 from ObjectExists counts as existing, and an id that is no number is
// refused without asking the database.
bool CKivsDlg::StillExists() {
  return records::IsIdNumber(selectedId_, false) &&
         ledgerin::ObjectExists("tblKIV", Trimmed(selectedId_), "NumericID", Config().database.c_str()) == 1;
}

void CKivsDlg::KivDeleted() {
  shared::Info("This KIV has been deleted from the database.  The list of KIVs will be refreshed.", kCaption);
  // The flag is cleared before the list is loaded: the search in SelectCurrentKiv may serve
  // events, and a click on a row would otherwise ask about saving a slide that is gone.
  SetModified(0);
  RequeryKivs();
  SelectCurrentKiv();
}

bool CKivsDlg::ShownKivExists() {
  if (!HasKiv()) return false;
  if (StillExists()) return true;
  KivDeleted();
  return false;
}

// Settles pending edits before the dialog moves on. It returns 1 when the caller may continue:
// nothing was pending, the edits were saved or declined, or the slide was deleted elsewhere. It
// returns 0 when SaveStep fails; the typed text and the modified flag then stay, and callers must
// not reload or close.
int CKivsDlg::PromptApply() {
  if (modified_) {
    hostrel::CtrlDlg(hostrel::CtrlRestoreFrame, hostrel::SlidesSlot, "");
    if (shared::YesNo("Would you like to apply changes to KIV: " + barcode_ + "?", kCaption) == platform::IDYES) {
      if (StillExists()) {
        if (SaveStep() == 0) return 0;
      } else {
        KivDeleted();
      }
    }
  }
  SetModified(0);
  ShowFields();
  return 1;
}

void CKivsDlg::Apply() {
  platform::WaitCursor wait;
  if (!StillExists()) {
    KivDeleted();
    return;
  }
  // The fields are filled again only after a successful save; otherwise the typed text remains for
  // another try.
  if (SaveStep() == 1) ShowFields();
  RestoreFocus();
}

void CKivsDlg::Delete() {
  if (!HasKiv()) return;
  ledgerin::CTimestamp now;
  ledgerin::GetTimestamp(Config().database, "tblKivStats", Trimmed(selectedId_), now);
  // Another stamp in the database than the one loaded with the slide means it was changed
  // elsewhere, so the question is worded differently. If the user then declines, the list and the
  // slide are loaded again to show that change; declining the ordinary question leaves everything
  // as it is.
  if (!SameNoCase(now.updatedTime, stamp_.updatedTime)) {
    if (shared::YesNo("This KIV has been modified in the database.\nAre you sure you would like to delete it?",
                      kCaption) != platform::IDYES) {
      RequeryKivs();
      SelectCurrentKiv();
      return;
    }
  } else if (shared::YesNo(
                 "Are you sure you want to delete KIV " + barcode_ + "?\nThe deletion of a KIV can not be undone.",
                 kCaption) != platform::IDYES) {
    return;
  }
  if (DeleteKIV(selectedId_) != 1) return;
  SetModified(0);
  hostrel::CSSDBCombo* selector = Selector();
  long row = -1;
  if (selector && listRow_ >= 0) {
    ++loading_;
    // The row is selected first because the bookmark is taken from the combo's current row, and
    // that bookmark names the row to delete.
    hostrel::SetComboRow(selector, static_cast<int>(listRow_));
    QVariant bookmark = selector->GetBookmark();
    row = hostrel::DeleteUnboundRow(*selector, list_.get(), bookmark);
    --loading_;
  }
  // The slide that moves up into the deleted row is shown next. If row 4 of five is deleted and 4
  // comes back, four rows remain and row 3 is taken. If the only row goes, the result is -1, the
  // id becomes empty and no slide is selected.
  if (row >= list_->NumRows()) row = list_->NumRows() - 1;
  selectedId_ = row >= 0 ? Trimmed(list_->Get(static_cast<int>(row), 0)) : "";
  SelectCurrentKiv();
}

void CKivsDlg::OpenTool(const char* module, const char* entry, const std::string& selection, const char* what) {
  if (!open_calls::CallWithSelection(module, entry, selection, this))
    shared::Warning(std::string(what) + " is not installed.", kCaption);
}

void CKivsDlg::OnProbe(const std::string& sampleId) {
  if (!IsZeroId(sampleId)) LaunchProbesDialog(Trimmed(sampleId));
}

void CKivsDlg::OnFabricate() {
  if (!HasKiv()) return;
  {
    platform::WaitCursor wait;
    LaunchArrayerParametersDialog(batchId_.c_str(), 1, this);
  }
  Update();
  RestoreFocus();
}

void CKivsDlg::OnHybridize() {
  if (!HasKiv()) return;
  {
    platform::WaitCursor wait;
    LaunchHybridizationDialog(selectedId_, barcode_, batchBarcode_, this);
  }
  // The hybridization dialog can change the samples, the date and the ship state, so the slide is
  // loaded again. Update offers to save pending edits first, since the reload replaces them.
  Update();
  RestoreFocus();
}

void CKivsDlg::OnImage() {
  if (!HasKiv()) return;
  {
    platform::WaitCursor wait;
    LaunchImagingDialog(selectedId_, barcode_, batchId_, batchBarcode_);
  }
  GetKIVInfo(selectedId_);
  RestoreFocus();
}

void CKivsDlg::OnViewElements() {
  if (!ShownKivExists()) return;
  if (IsZeroId(probe1Id_) || IsZeroId(probe2Id_)) {
    shared::Warning("This KIV has not been hybridized.", kCaption);
    return;
  }
  if (calibCoeff_.empty()) {
    shared::Warning("This KIV has not been balanced.", kCaption);
    return;
  }
  // The button stays disabled while the display is being set up, so that a second click can't
  // start it again; it is enabled afterwards whether or not the display was found.
  EnableItem(IDC_KIVS_VIEWELEMENTS, false);
  if (open_calls::CallWithCondition("Image", "InitializeElementDisplay", "KIV.NumericID = " + Trimmed(selectedId_), 2,
                                    -1, 0)) {
    open_calls::CallWithTwoModes("Image", "OptimizeElementDisplayQuery", 1, 2);
    open_calls::CallWithMode("Image", "ShowElementDisplay", 0);
  } else {
    shared::Warning("The element display is not installed.", kCaption);
  }
  EnableItem(IDC_KIVS_VIEWELEMENTS, true);
}

void CKivsDlg::OnViewPlates() {
  if (!ShownKivExists()) return;
  if (!IsZeroId(probe1Id_) && !IsZeroId(probe2Id_)) {
    // The values are matched by position, so their order has to follow the members of
    // PlateReportSlide. Many are strings, and two of them swapped would compile without complaint.
    const open_calls::PlateReportSlide slide{Config().database, Trimmed(selectedId_), barcode_,       shipDate_,
                                             probe1Id_,         probe1Name_,          probe1Barcode_, probe2Id_,
                                             probe2Name_,       probe2Barcode_,       notes_};
    if (!open_calls::CallPlateReport("Image", "PlateReport", slide, 1))
      shared::Warning("The plate report is not installed.", kCaption);
  }
  RestoreFocus();
}

void CKivsDlg::OnGraph() {
  if (calibCoeff_.empty()) {
    shared::Warning("You must first balance the KIV using the Adjustments dialog.", kCaption);
    return;
  }
  if (HasKiv()) {
    std::string dataSource, user, password;
    ledgerin::GetConnectionAttributes(dataSource, user, password);
    // The last value is the condition for the graph: elements of this slide only, and of those
    // only the ones with a CalibDiffExpr value.
    const open_calls::GraphLogin login{
        Config().dataSource,
        Config().database,
        user,
        password,
        Config().rootDir,
        "Kiv.NumericID = " + Trimmed(selectedId_) + " AND Element.CalibDiffExpr IS NOT NULL"};
    if (open_calls::CallGraphLogin("Plotwell", "InitializeGraphDisplay", login, 1, 0)) {
      open_calls::CallWithTwoModes("Plotwell", "OptimizeGraphQuery", 1, 1);
      open_calls::Call("Plotwell", "ShowGraphDisplay");
    } else {
      shared::Warning("The expression graph is not installed.", kCaption);
    }
  }
  RestoreFocus();
}

void CKivsDlg::OnAdjustments() {
  if (HasKiv()) LaunchKivAdjustmentsDialog(Trimmed(selectedId_));
}

void CKivsDlg::OnElements() {
  if (!ShownKivExists()) return;
  LaunchElementsDialog(Trimmed(selectedId_), barcode_);
}

void CKivsDlg::OnStatus() {
  if (!ShownKivExists()) return;
  LaunchKivStatusDialog(selectedId_);
  RestoreFocus();
}

void CKivsDlg::OnFind() {
  const long id = seekwell::KivSearchDialog(this, nullptr, nullptr);
  // An id of 0 means that no slide was chosen, and the dialog stays as it is.
  if (id != 0) ResetSelector(std::to_string(id));
}

void CKivsDlg::OnCreate() {
  OpenTool("Panelry", "ProcessKivDialog", "", "The create KIVs dialog");
  RequeryKivs();
  SelectCurrentKiv();
}

// Returns 1 on both paths, so the result doesn't tell a caller whether the slide was loaded again.
// After a failed save the reload is skipped to keep the edits.
int CKivsDlg::Update() {
  if (PromptApply() == 0) return 1;
  GetKIVInfo(selectedId_);
  SetModified(0);
  return 1;
}

// Moves the dialog to another slide; a blank selection keeps the current one and just refreshes.
// The view is not changed, so a slide that its filter leaves out is not found and the selection is
// cleared. The data mode is read again, as it may have changed since the dialog opened.
void CKivsDlg::ResetSelector(const std::string& selection) {
  if (PromptApply() == 0) return;
  if (!Trimmed(selection).empty()) selectedId_ = Trimmed(selection);
  dataMode_ = static_cast<int>(shared::GetDataMode());
  if (dataMode_ == 2) PutBarcodeOf(selectedId_);
  RequeryKivs();
  SelectCurrentKiv();
}

void CKivsDlg::Close() {
  // A failed save keeps the dialog open with its edits.
  if (PromptApply() == 0) return;
  list_->RemoveAll();
  // Without a host the dialog closes its own window.
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

void CKivsDlg::PostNcDestroy() {
  list_->RemoveAll();
  // While a search is still waiting for rows, the deletion is put off and this method is called
  // again later, because the search goes on using the dialog's members when it returns. The steps
  // above this line must therefore bear being repeated.
  if (PutOffDeletion(waits_, [this] { PostNcDestroy(); })) return;
  // The dialog is deleted by one side only: by the dialog manager when it is the one registered in
  // the slot, otherwise by the base class.
  if (hostrel::GetDlg(hostrel::SlidesSlot) == this)
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::SlidesSlot, "");
  else
    CBaseDlg::PostNcDestroy();
}

}  // namespace panelry
