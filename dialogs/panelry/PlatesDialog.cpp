// The plates dialog (slot 15): the plate selector, which is also where
// plate and command barcodes are scanned, the plate's editable fields under
// its change stamp, and the plate commands. The plate list loads on a
// worker; a search for a plate whose row has not arrived yet waits for it
// with the window's events served.
#include <QApplication>
#include <QTableView>
#include <chrono>
#include <cstdlib>
#include <string>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/Designs.h"
#include "dialogs/panelry/Launching.h"
#include "dialogs/panelry/Plates.h"
#include "dialogs/panelry/RecordHelpers.h"
#include "platform/core/Automation.h"
#include "platform/core/WaitCursor.h"
#include "search/Seekwell.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

namespace automation = platform::automation;

constexpr const char* kCaption = "Plates";
constexpr int kPlatesHelp = 10;
// A scan counts as complete at exactly this many characters. The same number is used as the
// selection length, so the next scan overwrites the barcode on show.
constexpr std::size_t kBarcodeLength = 8;
constexpr int kInfoGroup = 1200;
constexpr int kTrackingGroup = 1201;

// Template 177.
const DialogTemplate kPlatesTemplate{
    "",
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "Plate"},
     {IDC_PLATES_PLATE, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_PLATES_FIND, ControlKind::PushButton, "&Find..."},
     {IDC_PLATES_DELETE, ControlKind::PushButton, "&Delete"},
     {IDC_PLATES_NEW, ControlKind::PushButton, "&New"},
     {IDC_PLATES_STATUS, ControlKind::PushButton, "&Status"},
     {IDC_PLATES_UNUSED, ControlKind::PushButton, "", platform::ui::Hidden},
     {kInfoGroup, ControlKind::GroupBox, "Plate Information"},
     {IDC_STATIC, ControlKind::Label, "Name", 0, kInfoGroup},
     {IDC_PLATES_NAME, ControlKind::Edit, "", 0, kInfoGroup},
     {IDC_STATIC, ControlKind::Label, "Wells", 0, kInfoGroup},
     {IDC_PLATES_NUMWELLS, ControlKind::ReadOnlyEdit, "", 0, kInfoGroup},
     {IDC_STATIC, ControlKind::Label, "Type", 0, kInfoGroup},
     {IDC_PLATES_TYPE, ControlKind::Custom, "", 0, kInfoGroup, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_PLATES_CONTROL, ControlKind::CheckBox, "Control", platform::ui::Disabled, kInfoGroup},
     {IDC_STATIC, ControlKind::Label, "Reference ID", 0, kInfoGroup},
     {IDC_PLATES_REFERENCE, ControlKind::Edit, "", 0, kInfoGroup},
     {IDC_STATIC, ControlKind::Label, "Notes", 0, kInfoGroup},
     {IDC_PLATES_NOTES, ControlKind::MultiLineEdit, "", 0, kInfoGroup},
     {kTrackingGroup, ControlKind::GroupBox, "Plate Tracking"},
     {IDC_STATIC, ControlKind::Label, "Date Received", 0, kTrackingGroup},
     {IDC_PLATES_RECEIVED, ControlKind::ReadOnlyEdit, "", 0, kTrackingGroup},
     {IDC_STATIC, ControlKind::Label, "Date Ready", 0, kTrackingGroup},
     {IDC_PLATES_READY, ControlKind::ReadOnlyEdit, "", 0, kTrackingGroup},
     {IDC_STATIC, ControlKind::Label, "Ship Barcode", 0, kTrackingGroup},
     {IDC_PLATES_SHIPBARCODE, ControlKind::ReadOnlyEdit, "", 0, kTrackingGroup},
     {IDC_PLATES_PROCESSING, ControlKind::PushButton, "&Processing", 0, kTrackingGroup},
     {IDC_PLATES_LABELS, ControlKind::PushButton, "&Labels", 0, kTrackingGroup},
     {IDC_PLATES_IMPORT, ControlKind::PushButton, "&Import...", 0, kTrackingGroup},
     {IDC_STATIC, ControlKind::Label, "Plate Genes"},
     {IDC_PLATES_WELLS, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_PLATES_GROUPS, ControlKind::PushButton, "&Plate Groups"},
     {IDC_PLATES_APPLY, ControlKind::PushButton, "&Apply"},
     {IDC_PLATES_CLOSE, ControlKind::PushButton, "&Close"}}};

// Strips spaces and tabs from the end only, so "AB12 \t" becomes "AB12" while leading blanks stay
// and still count towards the barcode length.
std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

bool SameNoCase(const std::string& a, const std::string& b) {
  return shared::_StringCompare(a, b, false);
}

// Reads type ids and plate ids alike. Empty or non-numeric text gives 0, which the dialog treats
// as no type or no plate; "12" gives 12.
int TypeIdOf(const std::string& text) {
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

CPlatesDlg::CPlatesDlg(int plateId, QWidget* frameWindow, long frameId)
    : CBaseDlg(kPlatesTemplate, frameWindow),
      frameId_(frameId),
      plates_(std::make_unique<hostrel::CDBQueryResults>()),
      wells_(std::make_unique<hostrel::CDBQueryResults>()),
      types_(std::make_unique<hostrel::CDBQueryResults>()),
      plateId_(plateId) {
  OnCommand(IDC_PLATES_APPLY, [this] { Apply(); });
  OnCommand(IDC_PLATES_DELETE, [this] { Delete(); });
  OnCommand(IDC_PLATES_NEW, [this] { New(); });
  OnCommand(IDC_PLATES_FIND, [this] { Find(); });
  OnCommand(IDC_PLATES_IMPORT, [this] { Import(); });
  OnCommand(IDC_PLATES_LABELS, [this] { Labels(); });
  OnCommand(IDC_PLATES_PROCESSING, [this] { Processing(); });
  OnCommand(IDC_PLATES_GROUPS, [this] { PlateGroups(); });
  OnCommand(IDC_PLATES_STATUS, [this] { Status(); });
  OnCommand(IDC_PLATES_CLOSE, [this] { Close(); });
  // Filling the fields from code changes these edits too, so only changes made while loading_ is 0
  // count as the user's. loading_ is a counter rather than a flag because the methods that raise
  // it call one another.
  for (int edit : {IDC_PLATES_NAME, IDC_PLATES_NOTES, IDC_PLATES_REFERENCE})
    OnChange(edit, [this] {
      if (!loading_) SetModified(1);
    });
  OnMessage(platform::ui::WM_HELP, [](platform::ui::WPARAM, platform::ui::LPARAM) -> platform::ui::LRESULT {
    ShowHelpTopic(kPlatesHelp);
    return 1;
  });
  Create(frameWindow);
  // Close hands the same frameId_ to DestroyMDIFrame, so the registration and the closing must use
  // one id.
  hostrel::SetMDIChild(frameId_, this);
  if (frameWindow) frameWindow->setWindowTitle(QString::fromUtf8(kCaption));
}

CPlatesDlg::~CPlatesDlg() {
  plates_->Reset();
  wells_->Reset();
}

hostrel::CSSDBCombo* CPlatesDlg::Selector() const {
  return ItemAs<hostrel::CSSDBCombo>(IDC_PLATES_PLATE);
}

hostrel::CSSDBCombo* CPlatesDlg::TypeCombo() const {
  return ItemAs<hostrel::CSSDBCombo>(IDC_PLATES_TYPE);
}

// Builds the selector and the type list, starts the plate query, reads the user's privileges and
// only then selects the first plate. The order matters: SelectPlate ends in EnableControls, which
// reads the privilege members, and LoadPlate, which looks up the type in types_.
bool CPlatesDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  platform::WaitCursor wait;
  ++loading_;
  if (hostrel::CSSDBCombo* selector = Selector()) {
    // The columns follow the SELECT in RequeryPlates: 0 id, 1 barcode, 2 name, 3 wells. Code that
    // reads plates_ by number and the tab-separated rows written back to the list depend on this
    // order.
    for (const char* caption : {"ID", "Barcode", "Name", "Wells"}) {
      hostrel::CSSColumn column = selector->GetColumns().Add(selector->GetColumns().GetCount());
      column.SetCaption(caption);
    }
    selector->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    selector->SetListAutoValidate(false);
    selector->SetDataFieldList("Column 1");
    hostrel::ConnectUnboundControl(*selector, *plates_);
    QObject::connect(selector, &hostrel::CSSDBCombo::TextChanged, this, [this] { ScanPlateBarcode(); });
    QObject::connect(selector->Table(), &QTableView::clicked, this, [this] { ChangePlate(); });
  }
  if (hostrel::CSSDBGrid* grid = ItemAs<hostrel::CSSDBGrid>(IDC_PLATES_WELLS))
    grid->SetDataMode(hostrel::CSSDataWidget::UnboundMode);

  dataMode_ = static_cast<int>(shared::GetDataMode());
  // In mode 2 the list query filters on the selector's text, so the barcode of the plate to open
  // has to be there before RequeryPlates runs.
  if (dataMode_ == 2) PutBarcodeOf(plateId_);
  RequeryPlates();

  if (hostrel::CSSDBCombo* type = TypeCombo()) {
    for (const char* caption : {"NumericID", "Name"}) {
      hostrel::CSSColumn column = type->GetColumns().Add(type->GetColumns().GetCount());
      column.SetCaption(caption);
    }
    // The hidden column 0 carries the type id that ApplyChanges reads; the user sees only the name
    // in column 1.
    type->GetColumns().Item(0).SetVisible(false);
    type->SetDataFieldList("Column 1");
    QueryObjectTypes(1, *types_);
    FillTypeCombo(*types_, type, false);
    QObject::connect(type->Table(), &QTableView::clicked, this, [this] { OnTypeChosen(); });
  }

  {
    // Held to the end of this block, so it spans all the privilege checks below.
    records::GlobalConnectionUse global;
    const long user = Config().userId;
    // Anything but 1 makes the dialog read-only, so a check that fails to give a clear yes
    // withholds the right. The other privileges are likewise granted only on exactly 1.
    readOnly_ = ledgerin::VerifyPrivilege(user, "Write Access") != 1;
    mayProcess_ = ledgerin::VerifyPrivilege(user, "Plate Processing") == 1;
    mayImport_ = ledgerin::VerifyPrivilege(user, "Import Genes") == 1;
    mayAssignGenes_ = ledgerin::VerifyPrivilege(user, "Assign Genes") == 1;
    noCreation_ = readOnly_ || ledgerin::VerifyPrivilege(user, "Create Plates") != 1;
    mayPrintLabels_ = ledgerin::VerifyPrivilege(user, "Print Labels") == 1;
  }
  // New and Labels keep the state set here for the life of the dialog. EnableControls works out
  // Plate Groups, Processing and Import again for each plate.
  EnableItem(IDC_PLATES_NEW, !noCreation_);
  EnableItem(IDC_PLATES_GROUPS, !noCreation_);
  EnableItem(IDC_PLATES_PROCESSING, mayProcess_);
  EnableItem(IDC_PLATES_LABELS, mayPrintLabels_);
  EnableItem(IDC_PLATES_IMPORT, !readOnly_ && mayImport_);
  ShowItem(IDC_PLATES_STATUS, true);
  --loading_;
  SelectPlate(plateId_);
  SetModified(0);
  return true;
}

// Turns every request into 0 when the user is read-only or no plate is shown, so PromptApply has
// nothing to ask in those cases. The Apply button always mirrors the resulting state.
void CPlatesDlg::SetModified(int modified) {
  if (readOnly_ || plateId_ == 0) modified = 0;
  modified_ = modified;
  EnableItem(IDC_PLATES_APPLY, modified_ != 0);
}

// Results other than the plate list are ignored. Setting listDone_ is what lets FindListRow give
// up on a row that is not in the list.
void CPlatesDlg::OnQueryDone(hostrel::CDBQueryResults* results) {
  if (results != plates_.get()) return;
  listDone_ = true;
  plates_->UpdateControlRows();
}

// Looks up the barcode and puts it in the selector as the filter for a following RequeryPlates.
// After a database error the barcode is still empty, so the selector is cleared.
void CPlatesDlg::PutBarcodeOf(int plateId) {
  std::string barcode;
  shared::CDatabase db;
  if (db.OpenEx(Config().connect)) {
    db.SetQueryTimeout(300);
    if (!QueryScalarString(
            db,
            shared::FormatSQL("SELECT Barcode FROM &1.tblPlate WHERE NumericID = " + std::to_string(plateId),
                              Config().database),
            barcode))
      shared::Error("Database Error: " + db.LastException().m_strError);
  } else {
    shared::Error("Database Error: " + db.LastException().m_strError);
  }
  // Without loading_ raised, the new text would be taken for a scan by ScanPlateBarcode.
  ++loading_;
  if (Selector()) Selector()->SetText(Trimmed(barcode));
  --loading_;
}

// Starts the list query again and returns before all rows need be there; callers that need a
// certain plate go through FindListRow. In mode 2 the list is limited to the barcode in the
// selector, for example WHERE PLATE.Barcode = '00001234'.
void CPlatesDlg::RequeryPlates() {
  std::string sql = "SELECT NumericID, Barcode, Name, NumWells FROM &1.tblPlate PLATE ";
  if (dataMode_ == 2) {
    std::string typed = TrimRight(Selector() ? Selector()->GetText() : "");
    shared::PreProcess(typed);
    sql += " WHERE PLATE.Barcode = '" + typed + "' ";
  }
  sql += " ORDER BY NumericID desc";
  // Both are reset before the query starts: listDone_ so that FindListRow waits for the new rows,
  // and listRow_ because an index into the old list means nothing in the new one.
  listDone_ = false;
  listRow_ = -1;
  plates_->ASyncOpen(Config().database, sql, Selector(), this);
  if (Selector()) Selector()->SetRows(plates_->NumRows());
}

// Column 0 searches by id and column 1 by barcode. The result is negative when the query has
// ended, or 300 seconds have passed, without a match.
long CPlatesDlg::FindListRow(int column, const std::string& value) {
  // The list may still be arriving: wait for the row, serving the window's
  // events (the query's end comes as one of them).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  long row = plates_->Find(value, column, 0, false, true);
  while (row < 0 && !listDone_ && std::chrono::steady_clock::now() < deadline) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Searching again after the events are served matters at the end of the query: the call that
    // sets listDone_ may come with the last rows, and they are still looked at before the loop
    // stops.
    row = plates_->Find(value, column, 0, false, true);
  }
  if (Selector()) Selector()->SetRows(plates_->NumRows());
  return row;
}

// Makes a plate current by id. Id 0, or an id not in the list, leaves the dialog without a plate:
// LoadPlate(0) then empties the fields and EnableControls disables the plate commands.
void CPlatesDlg::SelectPlate(int plateId) {
  // Stays raised through the wait in FindListRow, so selector text arriving while events are
  // served is not handled as a scan.
  ++loading_;
  const long row = plateId != 0 ? FindListRow(0, std::to_string(plateId)) : -1;
  hostrel::CSSDBCombo* selector = Selector();
  if (row < 0) {
    plateId_ = 0;
    barcode_.clear();
    listName_.clear();
    listRow_ = -1;
    if (selector) selector->SetText("");
  } else {
    listRow_ = row;
    plateId_ = TypeIdOf(plates_->Get(static_cast<int>(row), 0));
    barcode_ = Trimmed(plates_->Get(static_cast<int>(row), 1));
    listName_ = Trimmed(plates_->Get(static_cast<int>(row), 2));
    if (selector) {
      hostrel::SelectUnboundComboItem(selector, static_cast<int>(row), *plates_);
      selector->SetSelStart(0);
      selector->SetSelLength(static_cast<long>(kBarcodeLength));
    }
  }
  --loading_;
  LoadPlate(plateId_);
  EnableControls();
}

// Reads the plate's row into the members and shows it. Returns 1 only when the name in the
// database differs from the one in the list, after correcting the list row; ChangePlate uses that
// to tell the user. Failures, deleted plates and unchanged names all give 0.
int CPlatesDlg::LoadPlate(int plateId) {
  platform::WaitCursor wait;
  ++loading_;
  name_.clear();
  wells_text_.clear();
  notes_.clear();
  received_.clear();
  ready_.clear();
  tag_.clear();
  referenceId_.clear();
  shipBarcode_.clear();
  typeId_.clear();
  control_ = 0;
  stamp_ = ledgerin::CTimestamp();
  bool found = false;
  if (plateId != 0) {
    shared::CDatabase db;
    if (!db.OpenEx(Config().connect)) {
      shared::Error("Database Error: " + db.LastException().m_strError);
      // Each early return has to lower loading_ itself. One that forgot would leave scans and
      // edits ignored for the rest of the dialog's life.
      --loading_;
      return 0;
    }
    db.SetQueryTimeout(300);
    shared::CRecordset rs(&db);
    const std::string sql = shared::FormatSQL(
        "SELECT NumericID, Name, NumWells, Notes, RecvDate, GenerationDate, Class, PlateTypeID, ReferenceID, Tag, "
        "ShipBarcode FROM &1.tblPlate WHERE NumericID = " +
            std::to_string(plateId),
        Config().database);
    if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
      shared::Error("Database Error: " + rs.LastException().m_strError);
      --loading_;
      return 0;
    }
    if (!rs.IsEOF()) {
      found = true;
      auto text = [&rs](short column) {
        std::string value;
        rs.GetFieldValue(column, value);
        return Trimmed(value);
      };
      name_ = text(1);
      wells_text_ = text(2);
      notes_ = text(3);
      shared::CDBVariant date;
      rs.GetFieldValue(short{4}, date);
      received_ = shared::DBVDateToString(date);
      date.Clear();
      rs.GetFieldValue(short{5}, date);
      ready_ = shared::DBVDateToString(date);
      control_ = text(6) == "1" ? 1 : 0;
      typeId_ = text(7);
      referenceId_ = text(8);
      tag_ = text(9);
      shipBarcode_ = text(10);
    }
  }
  // This stamp stands for the state the user is looking at: Delete compares its time with the
  // current one, and ApplyChanges passes it on to the update.
  if (plateId != 0) ledgerin::GetTimestamp(Config().database, "tblPlateStats", std::to_string(plateId), stamp_);
  SelectTypeInCombo(typeId_, *types_, TypeCombo());
  ShowFields();
  --loading_;
  // A listed plate without a row in tblPlate has been deleted since the list was read. loading_ is
  // already lowered here, since PlateDeleted shows a message and changes the selector itself.
  if (plateId != 0 && !found && !barcode_.empty()) {
    PlateDeleted();
    return 0;
  }
  // With listName_ "A" and name_ "B" the list row is rewritten and 1 returned. Copying the name to
  // listName_ afterwards keeps the next load from reporting the same change again.
  if (found && listRow_ >= 0 && name_ != listName_) {
    hostrel::CSSDBCombo* selector = Selector();
    const std::string row = std::to_string(plateId) + "\t" + barcode_ + "\t" + name_ + "\t" + wells_text_;
    if (selector) hostrel::UpdateUnboundRow(*selector, plates_.get(), row, static_cast<int>(listRow_));
    listName_ = name_;
    return 1;
  }
  return 0;
}

// Copies the members to the controls without a query. loading_ keeps these writes from marking the
// plate as modified.
void CPlatesDlg::ShowFields() {
  ++loading_;
  SetItemText(IDC_PLATES_NAME, name_);
  SetItemText(IDC_PLATES_NUMWELLS, wells_text_);
  SetItemText(IDC_PLATES_NOTES, notes_);
  SetItemText(IDC_PLATES_REFERENCE, referenceId_);
  SetItemText(IDC_PLATES_RECEIVED, received_);
  SetItemText(IDC_PLATES_READY, ready_);
  SetItemText(IDC_PLATES_SHIPBARCODE, shipBarcode_);
  CheckItem(IDC_PLATES_CONTROL, control_);
  // The same limit of 25 that ApplyChanges checks before saving.
  LimitText(IDC_PLATES_NAME, 25);
  --loading_;
}

// Drops typed edits by showing the values held in the members again; the database is not read.
void CPlatesDlg::ResetFields() {
  SelectTypeInCombo(typeId_, *types_, TypeCombo());
  ShowFields();
}

// Common end for every place that finds the current plate gone: it tells the user, restarts the
// list query and leaves no plate selected. Callers should not go on using plateId_ afterwards, as
// it is now 0.
void CPlatesDlg::PlateDeleted() {
  shared::Info("This plate has been deleted.  The list of plates will be refreshed.", kCaption);
  plateId_ = 0;
  barcode_.clear();
  listName_.clear();
  RequeryPlates();
  ++loading_;
  if (Selector()) Selector()->SetText("");
  --loading_;
  name_.clear();
  wells_text_.clear();
  notes_.clear();
  referenceId_.clear();
  received_.clear();
  ready_.clear();
  shipBarcode_.clear();
  control_ = 0;
  ShowFields();
  EnableControls();
}

// Sets the controls from the current plate, the privileges and the plate's tag. It also clears the
// modified state, so call it only once edits have been saved or given up.
void CPlatesDlg::EnableControls() {
  SetModified(0);
  const bool plate = plateId_ != 0;
  EnableItem(IDC_PLATES_FIND, plate);
  EnableItem(IDC_PLATES_GROUPS, plate && !noCreation_);
  EnableItem(IDC_PLATES_STATUS, plate && !noCreation_);
  // A negative id counts as a plate but not as an editable one: with -5, Delete and Processing can
  // be available, while the edits, Import and the type stay locked.
  const bool editable = plate && !readOnly_ && plateId_ > 0;
  if (plate && !readOnly_) {
    EnableItem(IDC_PLATES_PROCESSING, mayProcess_);
    EnableItem(IDC_PLATES_DELETE, true);
  } else {
    EnableItem(IDC_PLATES_PROCESSING, false);
    EnableItem(IDC_PLATES_DELETE, false);
    EnableItem(IDC_PLATES_APPLY, false);
  }
  for (int edit : {IDC_PLATES_NAME, IDC_PLATES_NOTES, IDC_PLATES_REFERENCE}) SetItemReadOnly(edit, !editable);
  EnableItem(IDC_PLATES_IMPORT, editable && mayImport_);
  // A type can be chosen only while the plate has none; ApplyChanges relies on this when it keeps
  // an existing type.
  EnableItem(IDC_PLATES_TYPE, editable && TypeIdOf(typeId_) == 0);
  // Comes last because it overrides what was allowed above: for such a tag the fields, the type
  // and Delete are locked whatever the user's privileges.
  if (plate && IsUserObjectId(tag_)) {
    for (int edit : {IDC_PLATES_NAME, IDC_PLATES_NOTES, IDC_PLATES_REFERENCE}) SetItemReadOnly(edit, true);
    EnableItem(IDC_PLATES_TYPE, false);
    EnableItem(IDC_PLATES_DELETE, false);
  }
}

// Puts the current plate's barcode back and selects it for overwriting. loading_ is not raised, so
// the text change may reach ScanPlateBarcode again; an empty barcode_ ends there as too short, and
// an eight-character one as the plate already shown.
void CPlatesDlg::RestoreBarcode() {
  hostrel::CSSDBCombo* selector = Selector();
  if (!selector) return;
  selector->SetText(barcode_);
  selector->SetSelStart(0);
  selector->SetSelLength(static_cast<long>(kBarcodeLength));
}

// Runs on each change of the selector's text, whether typed or scanned. Seven characters are left
// alone as an unfinished entry, eight are acted on, and nine or more bring the old barcode back.
void CPlatesDlg::ScanPlateBarcode() {
  hostrel::CSSDBCombo* selector = Selector();
  if (loading_ || !selector) return;
  const std::string text = TrimRight(selector->GetText());
  if (text.size() > kBarcodeLength) {
    RestoreBarcode();
    return;
  }
  if (text.size() < kBarcodeLength) return;
  // A command barcode is never a plate's: it acts on the shown plate without
  // the list being queried for it.
  const int command = FindCommandBarcode(text);
  // Command 0 opens processing and command 1 applies pending edits. The barcode is restored first,
  // so the selector names the plate being acted on instead of the command.
  if (command == 0) {
    RestoreBarcode();
    Processing();
    return;
  }
  if (command == 1) {
    RestoreBarcode();
    if (modified_) Apply();
    return;
  }
  if (SameNoCase(text, barcode_)) return;
  // In mode 2 the list holds only the previous plate, so it has to be queried again with the
  // scanned text before the search can succeed.
  if (dataMode_ == 2) RequeryPlates();
  const long row = FindListRow(1, text);
  if (row < 0) {
    shared::Warning("Requested plate not found.", kCaption);
    RestoreBarcode();
    return;
  }
  // Selects the row quietly, then lowers loading_ and leaves the switch to ChangePlate, which
  // reads the chosen row from the combo. A scan and a click in the list thus take the same path,
  // including the question about unsaved edits.
  ++loading_;
  hostrel::SelectUnboundComboItem(selector, static_cast<int>(row), *plates_);
  selector->SetSelStart(0);
  selector->SetSelLength(static_cast<long>(kBarcodeLength));
  --loading_;
  ChangePlate();
}

// Switches to the row chosen in the selector. Rows outside the list and the plate already shown
// are ignored, so choosing the same plate again does not reload it.
void CPlatesDlg::ChangePlate() {
  hostrel::CSSDBCombo* selector = Selector();
  if (!selector || plates_->NumRows() == 0) return;
  const long chosen = hostrel::GetComboRow(selector);
  if (chosen < 0 || chosen >= plates_->NumRows()) return;
  const int chosenId = TypeIdOf(plates_->Get(static_cast<int>(chosen), 0));
  if (chosenId == plateId_) return;
  // The old plate goes back into the selector while the user is asked, because the question and
  // the apply concern that one. The new row is chosen again only if PromptApply allows the switch;
  // otherwise the dialog stays on the old plate with its edits.
  if (modified_) {
    ++loading_;
    if (listRow_ >= 0) hostrel::SelectUnboundComboItem(selector, static_cast<int>(listRow_), *plates_);
    --loading_;
    if (PromptApply() == 0) return;
    ++loading_;
    hostrel::SelectUnboundComboItem(selector, static_cast<int>(chosen), *plates_);
    --loading_;
  }
  listRow_ = chosen;
  plateId_ = chosenId;
  barcode_ = Trimmed(plates_->Get(static_cast<int>(chosen), 1));
  listName_ = Trimmed(plates_->Get(static_cast<int>(chosen), 2));
  const int outdated = LoadPlate(plateId_);
  EnableControls();
  if (outdated == 1) shared::Info("This plate was recently modified and has been refreshed.", kCaption);
  SetModified(0);
  setFocus();
}

bool CPlatesDlg::StillExists() {
  return ledgerin::ObjectExists("tblPlate", std::to_string(plateId_), "NumericID", Config().database.c_str()) == 1;
}

// Call this before anything that would lose edits, and stop when it returns 0. That happens only
// when the user said yes and the apply failed. Nothing to save, a no, and a plate found deleted
// all return 1.
int CPlatesDlg::PromptApply() {
  if (!modified_) return 1;
  hostrel::CtrlDlg(hostrel::CtrlRestoreFrame, hostrel::PlatesSlot, "");
  if (shared::YesNo("Would you like to apply changes to Plate: " + barcode_ + "?", kCaption) == platform::IDYES) {
    if (StillExists()) return ApplyChanges();
    PlateDeleted();
  }
  // Reached after a no or a deleted plate; either way the edits are given up, so the caller may go
  // on.
  ResetFields();
  SetModified(0);
  return 1;
}

void CPlatesDlg::Apply() {
  if (StillExists())
    ApplyChanges();
  else
    PlateDeleted();
  setFocus();
}

// Saves the fields and returns 1, or 0 when the name is too long or the update did not succeed.
// Callers check StillExists first.
int CPlatesDlg::ApplyChanges() {
  const std::string name = ItemText(IDC_PLATES_NAME);
  if (records::Characters(name) > 25) {
    shared::Warning("Enter no more than 25 characters.", kCaption);
    FocusItem(IDC_PLATES_NAME);
    return 0;
  }
  CPlateData plate;
  plate.SetNumericID(plateId_);
  plate.SetName(name);
  plate.SetNotes(ItemText(IDC_PLATES_NOTES));
  // The received date and ship barcode are read-only here and are passed back as they were loaded.
  plate.SetRecvDate(received_);
  plate.SetShipBarcode(shipBarcode_);
  plate.SetTimestamp(stamp_);
  // A type once set is kept (its combo is disabled); otherwise the chosen one.
  plate.PlateTypeID =
      TypeIdOf(typeId_) != 0
          ? TypeIdOf(typeId_)
          : (TypeCombo() && TypeCombo()->GetRows() > 0 ? TypeIdOf(hostrel::GetComboText(TypeCombo(), 0)) : 0);
  plate.SetReferenceID(ItemText(IDC_PLATES_REFERENCE));
  plate.SetClass(control_);
  const int result = plate.Update();
  if (result == 1) {
    // Taken from the plate object and not from the controls, so the members, the list row and the
    // fields all show what the object holds after the update.
    name_ = plate.Name;
    notes_ = plate.Notes;
    referenceId_ = plate.ReferenceID;
    if (plate.PlateTypeID != 0) typeId_ = std::to_string(plate.PlateTypeID);
    if (listRow_ >= 0 && Selector())
      hostrel::UpdateUnboundRow(*Selector(), plates_.get(),
                                std::to_string(plateId_) + "\t" + barcode_ + "\t" + name_ + "\t" + wells_text_,
                                static_cast<int>(listRow_));
    ++loading_;
    if (Selector()) Selector()->SetText(barcode_);
    --loading_;
    // The save is followed by a fresh stamp, so that the next Apply or Delete is measured against
    // the state after this save.
    ledgerin::GetTimestamp(Config().database, "tblPlateStats", std::to_string(plateId_), stamp_);
    listName_ = name_;
    ShowFields();
    EnableControls();
    return 1;
  }
  // For this result the plate is read again and the database's values replace the edits. The
  // return is still 0, so a caller such as Close does not go on.
  if (result == -202) {
    LoadPlate(plateId_);
    EnableControls();
  }
  // A failed apply keeps the edits and the modified state, so nothing typed is lost.
  return 0;
}

// The control flag follows from the name of the chosen type and is not the user's to tick. It
// reaches the database only with the next apply.
void CPlatesDlg::OnTypeChosen() {
  hostrel::CSSDBCombo* type = TypeCombo();
  if (!type || loading_) return;
  SetModified(1);
  control_ = IsControlPlateName(hostrel::GetComboText(type, 1)) ? 1 : 0;
  CheckItem(IDC_PLATES_CONTROL, control_);
}

// Reads the plate's stamp again before asking. If its update time differs from the loaded one, the
// question says so, and a no reloads the list and the plate so that the user sees the current
// state.
void CPlatesDlg::Delete() {
  if (plateId_ == 0) return;
  ledgerin::CTimestamp now;
  ledgerin::GetTimestamp(Config().database, "tblPlateStats", std::to_string(plateId_), now);
  if (!SameNoCase(now.updatedTime, stamp_.updatedTime)) {
    if (shared::YesNo("This plate was recently modified in the database.\nAre you sure you would like to delete "
                      "Plate: " +
                          barcode_ + " ?",
                      kCaption) == platform::IDYES) {
      DeleteCurrentPlate();
    } else {
      const int id = plateId_;
      RequeryPlates();
      SelectPlate(id);
    }
    return;
  }
  if (shared::YesNo("Are you sure you would like to delete Plate: " + barcode_ + " ?", kCaption) == platform::IDYES)
    DeleteCurrentPlate();
}

// Deletes the plate, removes its list row and moves on to the row that DeleteUnboundRow returns.
// If that is negative or past the end of the list, the dialog is left without a plate.
void CPlatesDlg::DeleteCurrentPlate() {
  SetModified(0);
  CPlateData plate(Config().customerId);
  if (plate.DeletePlate(plateId_) != 1) return;
  hostrel::CSSDBCombo* selector = Selector();
  long row = -1;
  if (selector && listRow_ >= 0) {
    ++loading_;
    // The combo is set to the current plate's row first, since the bookmark read next decides
    // which row is removed and the user may have moved elsewhere in the list.
    hostrel::SetComboRow(selector, static_cast<int>(listRow_));
    QVariant bookmark = selector->GetBookmark();
    row = hostrel::DeleteUnboundRow(*selector, plates_.get(), bookmark);
    --loading_;
  }
  if (row >= 0 && row < plates_->NumRows()) {
    listRow_ = row;
    plateId_ = TypeIdOf(plates_->Get(static_cast<int>(row), 0));
    barcode_ = Trimmed(plates_->Get(static_cast<int>(row), 1));
    listName_ = Trimmed(plates_->Get(static_cast<int>(row), 2));
  } else {
    listRow_ = -1;
    plateId_ = 0;
    barcode_.clear();
    listName_.clear();
    ++loading_;
    if (selector) selector->SetText("");
    --loading_;
  }
  LoadPlate(plateId_);
  EnableControls();
}

// Only when the new-plates dialog reports a result is the list read again, with nothing asked for
// in the selection.
void CPlatesDlg::New() {
  if (PromptApply() == 0) return;
  CNewPlatesDlg dialog(this);
  dialog.DoModal();
  if (dialog.LastResult()) {
    ++loading_;
    if (Selector()) Selector()->SetText("");
    --loading_;
    ResetSelector("");
  }
  setFocus();
}

void CPlatesDlg::Find() {
  if (PromptApply() == 0) return;
  const long id = seekwell::PlateSearchDialog(this, nullptr, nullptr, false);
  // An id of 0 means nothing was picked, and the current plate stays. Otherwise the list is
  // queried again, which in mode 2 is the only way to reach another plate.
  if (id != 0) ResetSelector(std::to_string(id));
}

void CPlatesDlg::Import() {
  if (PromptApply() == 0) return;
  const Configuration& c = Config();
  gathrin::DBInfo info;
  info.connect = c.connect;
  info.dataSource = c.dataSource;
  info.user = c.user;
  std::string dataSource, user;
  // Only the password is used from this call; data source and user go into locals because info
  // already has them from the configuration.
  ledgerin::GetConnectionAttributes(dataSource, user, info.password);
  info.database = c.database;
  info.customerId = c.customerId;
  info.dataFolder = c.rootDir;
  // Selects the same plate again after an import, so that its fields and stamp are read afresh.
  if (gathrin::CreatePlateImportDlg(&info)) SelectPlate(plateId_);
}

// Asks the label printer object for a single label numbered with the plate's id: for plate 42,
// StartingNumber is 42 and LabelsCount 1. The properties must be set before PrintBarcodeLabels is
// called.
void CPlatesDlg::Labels() {
  automation::ComPtr<automation::IDispatch> printer;
  if (automation::FAILED(automation::CreateObject("Brontel.LabelwrightInterface", &printer)) || !printer) {
    platform::MessageBox("Unable to open the Barcode Printer Interface", "Arrabel Warning",
                         platform::MB_OK | platform::MB_ICONERROR);
    return;
  }
  const Configuration& c = Config();
  automation::PutProperty(printer.Get(), "CustomerID", automation::Variant(c.customerId.c_str()));
  automation::PutProperty(printer.Get(), "CustomerName", automation::Variant(c.database.c_str()));
  automation::PutProperty(printer.Get(), "DuplexLabels", automation::Variant(0));
  automation::PutProperty(printer.Get(), "Increment", automation::Variant(1));
  automation::PutProperty(printer.Get(), "LabelsCount", automation::Variant(1));
  automation::PutProperty(printer.Get(), "PrintSampleName", automation::Variant(1));
  automation::PutProperty(printer.Get(), "SampleCode", automation::Variant("1"));
  automation::PutProperty(printer.Get(), "SampleName", automation::Variant("Plate"));
  automation::PutProperty(printer.Get(), "StartingNumber", automation::Variant(plateId_));
  automation::CallMethod(printer.Get(), "PrintBarcodeLabels");
}

// Settles unsaved edits first, then reloads the plate afterwards, because processing may have
// changed its row and stamp.
void CPlatesDlg::Processing() {
  if (PromptApply() == 0) return;
  ShowFields();
  LaunchPlateProcessingDialog(std::to_string(plateId_), barcode_, listName_, this);
  LoadPlate(plateId_);
  SetModified(0);
}

void CPlatesDlg::PlateGroups() {
  LaunchModeless(hostrel::PlateGroupsSlot, "");
}

// Pending edits are neither saved nor dropped here; only a plate that no longer exists clears the
// fields.
void CPlatesDlg::Status() {
  if (!StillExists()) {
    PlateDeleted();
    return;
  }
  LaunchModal<CPlateStatusDlg>(std::to_string(plateId_), this);
  RestoreFocus();
}

void CPlatesDlg::Close() {
  if (PromptApply() == 0) return;
  plates_->RemoveAll();
  wells_->RemoveAll();
  // Without a host the dialog closes its own window.
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

// Reads the list again and selects the plate whose id leads the given text. Callers may have asked
// about edits already; the second PromptApply then returns 1 at once because nothing is modified.
void CPlatesDlg::ResetSelector(const std::string& selection) {
  if (PromptApply() == 0) return;
  // With one plate listed at a time the list is queried by the barcode of
  // the plate asked for.
  if (dataMode_ == 2) PutBarcodeOf(LeadingId(selection));
  RequeryPlates();
  SelectPlate(LeadingId(selection));
}

// Empties the lists again for windows that were not destroyed through Close. Then exactly one of
// two paths ends the dialog: the slot's delete command if the plates slot still refers to this
// object, otherwise the base class.
void CPlatesDlg::PostNcDestroy() {
  plates_->RemoveAll();
  wells_->RemoveAll();
  if (hostrel::GetDlg(hostrel::PlatesSlot) == this)
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::PlatesSlot, "");
  else
    CBaseDlg::PostNcDestroy();
}

}  // namespace panelry
