// The samples dialog (slot 10): the sample selector, which is also where
// sample and command barcodes are scanned, the sample's fields and its 22
// annotations under its change stamp, and the sample commands. All writes
// go through the sample record; the list loads on a worker and a search
// for a row that has not arrived yet waits for it with events served.
#include <QAbstractItemModel>
#include <QApplication>
#include <QMenu>
#include <QTableView>
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/admin/Admin.h"
#include "dialogs/panelry/core/BarcodeSelector.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/GridOutput.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/samples/Samples.h"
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

constexpr const char* kCaption = "Probes";
constexpr int kProbesHelp = 16;
using barcode_selector::kBarcodeLength;
constexpr int kInfoGroup = 1200;
constexpr int kTrackingGroup = 1201;
// Annotation grid columns: number, tblProbe column, caption, value, maximum length.
constexpr int kValueColumn = 3;

// Template 160.
const DialogTemplate kProbesTemplate{
    "",
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "Probe"},
     {IDC_PROBES_PROBE, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_PROBES_FIND, ControlKind::PushButton, "&Find..."},
     {IDC_PROBES_DELETE, ControlKind::PushButton, "&Delete"},
     {IDC_PROBES_NEW, ControlKind::PushButton, "&New"},
     {IDC_PROBES_STATUS, ControlKind::PushButton, "Status"},
     {kInfoGroup, ControlKind::GroupBox, "Probe Information"},
     {IDC_STATIC, ControlKind::Label, "Name", 0, kInfoGroup},
     {IDC_PROBES_NAME, ControlKind::Edit, "", 0, kInfoGroup},
     {IDC_STATIC, ControlKind::Label, "Label", 0, kInfoGroup},
     {IDC_PROBES_LABEL, ControlKind::Custom, "", 0, kInfoGroup, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Type", 0, kInfoGroup},
     {IDC_PROBES_TYPE, ControlKind::Custom, "", 0, kInfoGroup, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Amplification", 0, kInfoGroup},
     {IDC_PROBES_AMPLIFICATION, ControlKind::Custom, "", 0, kInfoGroup, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Reference ID", 0, kInfoGroup},
     {IDC_PROBES_REFERENCE, ControlKind::Edit, "", 0, kInfoGroup},
     {IDC_STATIC, ControlKind::Label, "Notes", 0, kInfoGroup},
     {IDC_PROBES_NOTES, ControlKind::MultiLineEdit, "", 0, kInfoGroup},
     {kTrackingGroup, ControlKind::GroupBox, "Probe Tracking"},
     {IDC_STATIC, ControlKind::Label, "Date Received", 0, kTrackingGroup},
     {IDC_PROBES_DATE_RECEIVED, ControlKind::ReadOnlyEdit, "", 0, kTrackingGroup},
     {IDC_STATIC, ControlKind::Label, "Date Ready", 0, kTrackingGroup},
     {IDC_PROBES_DATE_READY, ControlKind::ReadOnlyEdit, "", 0, kTrackingGroup},
     {IDC_STATIC, ControlKind::Label, "Ship Barcode", 0, kTrackingGroup},
     {IDC_PROBES_SHIPBARCODE, ControlKind::ReadOnlyEdit, "", 0, kTrackingGroup},
     {IDC_PROBES_PROCESSING, ControlKind::PushButton, "&Processing", 0, kTrackingGroup},
     {IDC_STATIC, ControlKind::Label, "View Processing Progress", 0, kTrackingGroup},
     {IDC_PROBES_LABELS, ControlKind::PushButton, "&Labels", 0, kTrackingGroup},
     {IDC_STATIC, ControlKind::Label, "Print Barcode Labels", 0, kTrackingGroup},
     {IDC_PROBES_ANNOTATIONS, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_PROBES_IMPORT, ControlKind::PushButton, "&Import Annotations"},
     {IDC_PROBES_GROUPS, ControlKind::PushButton, "Probe &Groups"},
     {IDC_PROBES_APPLY, ControlKind::PushButton, "&Apply"},
     {IDC_PROBES_CLOSE, ControlKind::PushButton, "&Close"}}};

using shared::TrimRight;

bool SameNoCase(const std::string& a, const std::string& b) {
  return shared::_StringCompare(a, b, false);
}

// An id counts as no sample when it is empty or LeadingId makes 0 of it. The loaders send no query
// for such an id, and SetControlStates then turns the sample's controls off.
bool IsNoSample(const std::string& id) {
  return id.empty() || LeadingId(id) == 0;
}

}  // namespace

// Columns are appended one by one, so their numbers follow the captions. With showFirst false,
// column 0 is hidden but stays readable, which is how an id travels with the name on show: Apply
// and the type handler fetch it with GetComboText(..., 0). displayColumn counts from zero, so
// "Column 1" shows the second caption's text.
void SetUpRowCombo(hostrel::CSSDBCombo* combo, std::initializer_list<const char*> captions, const char* displayColumn,
                   bool showFirst) {
  if (!combo) return;
  for (const char* caption : captions) {
    hostrel::CSSColumn column = combo->GetColumns().Add(combo->GetColumns().GetCount());
    column.SetCaption(caption);
  }
  if (!showFirst) combo->GetColumns().Item(0).SetVisible(false);
  combo->SetDataFieldList(displayColumn);
  combo->SetListAutoValidate(false);
}

// Waits can nest, because each one serves events and an event may start another. Raising newest
// gives this wait its own number, by which a later wait can be told from it; running counts the
// waits now on the stack.
ArrivingRowWait::ArrivingRowWait(ArrivingRowWaits& waits) : waits_(waits), mine_(++waits.newest) {
  ++waits_.running;
}

ArrivingRowWait::~ArrivingRowWait() {
  // A window closed inside goes once the outermost wait is back in the
  // handler that began it, which stops there: its deletion is queued at
  // that handler's level, so it comes after the handler has returned.
  if (--waits_.running == 0 && waits_.deleteWindow) std::exchange(waits_.deleteWindow, nullptr)();
}

// Returns the row, a negative number when the value is not found, or kLookupAbandoned. done is
// taken by reference because it changes during the call: the events served here bring in
// OnQueryDone, which sets it. The wait ends after 300 seconds at the latest.
long FindArrivingListRow(hostrel::CDBQueryResults& list, const bool& done, hostrel::CSSDBCombo* combo, int column,
                         const std::string& value, ArrivingRowWaits& waits) {
  ArrivingRowWait wait(waits);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  long row = list.Find(value, column, 0, false, true);
  while (row < 0 && !done && !wait.Abandoned() && std::chrono::steady_clock::now() < deadline) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The search comes after the events, so rows that arrived together with the done flag are
    // still looked through before the loop ends. An abandoned wait no longer reads the list.
    if (!wait.Abandoned()) row = list.Find(value, column, 0, false, true);
  }
  // Kept apart from "not found" because the caller must then stop without touching the dialog's
  // fields. It has to be tested before row < 0, as SelectProbe and ScanProbeBarcode do.
  if (wait.Abandoned()) return kLookupAbandoned;
  // The control learns of the rows that have come in so far, so that the row just found lies
  // within its range when the caller selects it.
  if (combo) combo->SetRows(list.NumRows());
  return row;
}

// Marks the window closed in either case. False means that no wait is on the stack and the caller
// may delete now; true means that the function is stored and the last ArrivingRowWait to end runs
// it. Deleting earlier would take the window away from under a search that is still using its
// members.
bool PutOffDeletion(ArrivingRowWaits& waits, std::function<void()> deleteWindow) {
  waits.closed = true;
  if (waits.running == 0) return false;
  waits.deleteWindow = std::move(deleteWindow);
  return true;
}

// Both arguments become part of the SQL text as they are, so the caller must pass a plain table
// name and a number; PutBarcodeOf makes the number with LeadingId and to_string. If the connection
// cannot be opened, an error is shown and the result is empty.
std::string ReadBarcodeById(const std::string& table, const std::string& numericId) {
  std::string barcode;
  shared::CDatabase db;
  if (db.OpenEx(Config().connect)) {
    db.SetQueryTimeout(300);
    if (!QueryScalarString(
            db,
            shared::FormatSQL("SELECT Barcode FROM &1." + table + " WHERE NumericID = " + numericId, Config().database),
            barcode))
      shared::Error("Database Error: " + db.LastException().m_strError);
  } else {
    shared::Error("Database Error: " + db.LastException().m_strError);
  }
  return barcode;
}

void SetUpSampleGrid(hostrel::CSSDBGrid* grid, hostrel::CDBQueryResults& cache) {
  if (!grid) return;
  for (const char* caption : {"ID", "Barcode", "Name", "Label", "Tissue Source", "Date Ready"})
    hostrel::AddColumn(grid, caption, 1, -1, -1);
  // The 6 is the number of captions added above; a new column needs both changed, or it stays open
  // to editing.
  for (int column = 0; column < 6; ++column) hostrel::LockGridColumn(grid, column, 1);
  grid->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
  hostrel::ConnectUnboundControl(*grid, cache);
}

// Data source and user come from the configuration and only the password from the connection
// attributes. The two local strings just receive the values that GetConnectionAttributes hands out
// beside it.
gathrin::DBInfo LibraryDbInfo() {
  const Configuration& c = Config();
  gathrin::DBInfo info;
  info.connect = c.connect;
  info.dataSource = c.dataSource;
  info.user = c.user;
  std::string dataSource, user;
  ledgerin::GetConnectionAttributes(dataSource, user, info.password);
  info.database = c.database;
  info.customerId = c.customerId;
  info.dataFolder = c.rootDir;
  return info;
}

// The label printer is an automation object that gets its job through properties, so they are all
// set before PrintBarcodeLabels, which takes no arguments. For probe 57, Labels passes "3",
// "Probe" and 57: one label is asked for, with StartingNumber 57. If the object cannot be created,
// a message is shown and nothing is printed.
void PrintObjectLabel(const char* sampleCode, const char* sampleName, long numericId) {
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
  automation::PutProperty(printer.Get(), "SampleCode", automation::Variant(sampleCode));
  automation::PutProperty(printer.Get(), "SampleName", automation::Variant(sampleName));
  automation::PutProperty(printer.Get(), "StartingNumber", automation::Variant(static_cast<int>(numericId)));
  automation::CallMethod(printer.Get(), "PrintBarcodeLabels");
}

// sampleId is only stored here; OnInitDialog looks it up once the list has been requested. Command
// and change handlers are registered before Create, so they are in place when the controls come
// up.
CProbesDlg::CProbesDlg(const std::string& sampleId, QWidget* frameWindow, long frameId)
    : CBaseDlg(kProbesTemplate, frameWindow),
      frameId_(frameId),
      probes_(std::make_unique<hostrel::CDBQueryResults>()),
      types_(std::make_unique<hostrel::CDBQueryResults>()),
      numericId_(Trimmed(sampleId)) {
  // A sample deleted elsewhere is caught before the save is tried. ShowFields runs only after a
  // successful save, to show the values as the record kept them; after a refusal the user's input
  // has to stay in the controls.
  OnCommand(IDC_PROBES_APPLY, [this] {
    if (!StillExists()) {
      ProbeDeleted();
    } else if (Apply() == 1) {
      ShowFields();
    }
    setFocus();
  });
  OnCommand(IDC_PROBES_DELETE, [this] { Delete(); });
  OnCommand(IDC_PROBES_NEW, [this] { New(); });
  OnCommand(IDC_PROBES_FIND, [this] { Find(); });
  OnCommand(IDC_PROBES_IMPORT, [this] { ImportAnnotations(); });
  OnCommand(IDC_PROBES_LABELS, [this] { Labels(); });
  OnCommand(IDC_PROBES_PROCESSING, [this] { Processing(); });
  OnCommand(IDC_PROBES_GROUPS, [this] { ProbeGroups(); });
  OnCommand(IDC_PROBES_STATUS, [this] { Status(); });
  OnCommand(IDC_PROBES_CLOSE, [this] { Close(); });
  for (int edit : {IDC_PROBES_NAME, IDC_PROBES_NOTES, IDC_PROBES_REFERENCE})
    OnChange(edit, [this] {
      // loading_ is a counter, not a flag, since methods that fill controls call one another.
      // While it is above zero a change comes from the code and does not count as an edit.
      if (!loading_) SetModified(1);
    });
  SetHelpContext(kProbesHelp, &HelpFile);
  // Two columns, so that the window fits a 1024 x 768 screen.
  MoveRowsToSecondColumn(kTrackingGroup);
  Create(frameWindow);
  // The frame id registered here is the one Close later hands to DestroyMDIFrame.
  hostrel::SetMDIChild(frameId_, this);
  if (frameWindow) frameWindow->setWindowTitle(QString::fromUtf8(kCaption));
}

// Serves both the grid's context menu and the dialog's own. The header is passed as a function, so
// name_ and barcode_ are read when it is called and not when the menu is built.
void CProbesDlg::BuildGridMenu(QMenu& menu) {
  GridOutputEntries entries;
  entries.grid = AnnotationGrid();
  entries.printText = "Print Probe Information...";
  entries.exportText = "Export Probe Information...";
  entries.header = [this] { return "Properties for Probe " + name_ + " (" + barcode_ + ")"; };
  // Both wait for the whole sample list, as the selector's rows may still be arriving.
  entries.beforeOutput = [this] {
    platform::WaitCursor wait;
    probes_->WaitForDoneEvent();
  };
  AddGridOutputEntries(menu, entries);
}

// RequeryProbes names this dialog as the receiver of the query's completion, so the results are
// reset while the dialog still exists.
CProbesDlg::~CProbesDlg() {
  probes_->Reset();
}

hostrel::CSSDBCombo* CProbesDlg::Selector() const {
  return ItemAs<hostrel::CSSDBCombo>(IDC_PROBES_PROBE);
}

hostrel::CSSDBCombo* CProbesDlg::Combo(int id) const {
  return ItemAs<hostrel::CSSDBCombo>(id);
}

hostrel::CSSDBGrid* CProbesDlg::AnnotationGrid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_PROBES_ANNOTATIONS);
}

// The order matters: controls are filled and connected with loading_ raised, then the privileges
// are read, then the list is requested, and only then is the sample searched for in it.
// SelectProbe ends in SetControlStates, which needs readOnly_ and mayProcess_ to be known.
bool CProbesDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  platform::WaitCursor wait;
  ++loading_;
  modified_ = 0;
  if (hostrel::CSSDBCombo* selector = Selector()) {
    for (const char* caption : {"ID", "Barcode", "Name", "Label", "Date Ready"}) {
      hostrel::CSSColumn column = selector->GetColumns().Add(selector->GetColumns().GetCount());
      column.SetCaption(caption);
    }
    selector->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    selector->SetListAutoValidate(false);
    // Columns count from zero, so the selector's text is the barcode. ScanProbeBarcode and, in
    // data mode 2, RequeryProbes rely on that text being a barcode.
    selector->SetDataFieldList("Column 1");
    hostrel::ConnectUnboundControl(*selector, *probes_);
    // Typed or scanned text goes through ScanProbeBarcode, a clicked row straight to ChangeProbe.
    // If one pick raises both, the second finds the id already shown and returns without loading
    // again.
    QObject::connect(selector, &hostrel::CSSDBCombo::TextChanged, this, [this] { ScanProbeBarcode(); });
    QObject::connect(selector->Table(), &QTableView::clicked, this, [this] { ChangeProbe(); });
  }
  if (hostrel::CSSDBCombo* label = Combo(IDC_PROBES_LABEL)) {
    SetUpRowCombo(label, {"Label", "Name"}, "Column 0", true);
    // Tabs part the columns. The last row has an empty label beside the name <None>; a typed
    // "<None>" is turned into an empty label by Apply.
    for (const char* row : {"Cy3\tCy3", "Cy5\tCy5", "\t<None>"}) hostrel::SSAddItem(label, row, -1);
    QObject::connect(label->Table(), &QTableView::clicked, this, [this] {
      if (!loading_) SetModified(1);
    });
  }
  if (hostrel::CSSDBCombo* amplification = Combo(IDC_PROBES_AMPLIFICATION)) {
    SetUpRowCombo(amplification, {"ID", "Name"}, "Column 1");
    // Added by hand ahead of the rows from the database. Its id "0" is the value ampTypeId_ takes
    // when the sample has no amplification type, so LoadProbe's default finds this row.
    hostrel::SSAddItem(amplification, "0\t<None>", -1);
    shared::CDatabase db;
    bool read = db.OpenEx(Config().connect);
    if (read) {
      shared::CRecordset rs(&db);
      read = rs.Open(
          shared::CRecordset::forwardOnly,
          shared::FormatSQL("SELECT NumericID, Name FROM &1.tblAmplificationType ORDER BY Name ASC", Config().database),
          shared::CRecordset::readOnly);
      // read now holds the result of Open. When that failed, no row is fetched and the error below
      // is shown; the combo then offers just <None>.
      for (; read && !rs.IsEOF(); rs.MoveNext()) {
        std::string id, name;
        rs.GetFieldValue(short{0}, id);
        rs.GetFieldValue(short{1}, name);
        hostrel::SSAddItem(amplification, (Trimmed(id) + "\t" + Trimmed(name)).c_str(), -1);
      }
      if (!read) shared::Error("Database Error: " + rs.LastException().m_strError);
    } else {
      shared::Error("Database Error: " + db.LastException().m_strError);
    }
    QObject::connect(amplification->Table(), &QTableView::clicked, this, [this] {
      if (!loading_) SetModified(1);
    });
  }
  if (hostrel::CSSDBCombo* type = Combo(IDC_PROBES_TYPE)) {
    SetUpRowCombo(type, {"ID", "Name"}, "Column 1");
    QueryObjectTypes(3, *types_);
    FillTypeCombo(*types_, type, false);
    // The chosen type is kept in typeId_ at once, because Apply sends that field and does not read
    // this combo. The amplification combo works the other way round: Apply reads its id when
    // saving.
    QObject::connect(type->Table(), &QTableView::clicked, this, [this] {
      if (loading_) return;
      typeId_ = hostrel::GetComboText(Combo(IDC_PROBES_TYPE), 0);
      SetModified(1);
    });
  }
  if (hostrel::CSSDBGrid* grid = AnnotationGrid()) {
    for (const char* caption : {"#", "Column", "Annotation", "Value", "Max"})
      hostrel::AddColumn(grid, caption, 1, -1, -1);
    // The hidden columns still hold data: Apply takes the database column from column 1 and the
    // maximum length from column 4.
    for (int column : {0, 1, 4}) hostrel::ShowGridColumn(grid, column, 0);
    for (int column : {0, 1, 2, 4}) hostrel::LockGridColumn(grid, column, 1);
    int number = 1;
    // Rows follow the order of kSampleAnnotationFields, and LoadAnnotations depends on it, putting
    // the value of field n into row n. The first row reads "1", column, caption, an empty value
    // and "255", parted by tabs.
    for (const SampleAnnotationField& field : kSampleAnnotationFields) {
      const std::string row =
          std::to_string(number++) + "\t" + field.column + "\t" + field.caption + "\t" + "" + "\t" + "255";
      hostrel::SSAddItem(grid, row.c_str(), -1);
    }
    // The model also reports cells written by the code, so without the loading_ test loading a
    // sample would mark it as edited.
    QObject::connect(grid->Table()->model(), &QAbstractItemModel::dataChanged, this, [this] {
      if (!loading_) SetModified(1);
    });
    QObject::connect(grid->Table(), &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
      if (index.column() == kValueColumn) AnnotationButton();
    });
    grid->Table()->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(grid->Table(), &QTableView::customContextMenuRequested, this, [this, grid](const QPoint& at) {
      QMenu menu;
      BuildGridMenu(menu);
      menu.exec(grid->Table()->viewport()->mapToGlobal(at));
    });
  }
  setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu;
    BuildGridMenu(menu);
    menu.exec(mapToGlobal(at));
  });

  dataMode_ = static_cast<int>(shared::GetDataMode());
  {
    // The inner block ends this use of the global connection right after the four privilege
    // checks, before the list is requested.
    ledgerin::GlobalConnectionUse global;
    const long user = Config().userId;
    // Only a result of 1 grants a privilege; with any other result the right is withheld, and here
    // the dialog becomes read-only.
    readOnly_ = ledgerin::VerifyPrivilege(user, "Write Access") != 1;
    mayProcess_ = ledgerin::VerifyPrivilege(user, "Probe Processing") == 1;
    mayCreate_ = ledgerin::VerifyPrivilege(user, "Create Probes") == 1;
    mayPrintLabels_ = ledgerin::VerifyPrivilege(user, "Print Labels") == 1;
  }
  EnableItem(IDC_PROBES_IMPORT, !readOnly_);
  EnableItem(IDC_PROBES_NEW, !readOnly_ && mayCreate_);
  EnableItem(IDC_PROBES_PROCESSING, mayProcess_);
  EnableItem(IDC_PROBES_LABELS, mayPrintLabels_);
  --loading_;
  // Opening in data mode 2 lists the requested sample as a reset does, so
  // that the sample asked for is shown.
  if (dataMode_ == 2 && !IsNoSample(numericId_)) PutBarcodeOf(numericId_);
  RequeryProbes();
  SelectProbe(numericId_);
  SetModified(0);
  return true;
}

// Does nothing for a read-only user or while the list is empty. That holds for clearing too, so
// methods that must clear the state, such as ClosePrompt and SetControlStates, set modified_ and
// the Apply button themselves.
void CProbesDlg::SetModified(int modified) {
  if (readOnly_) return;
  if (probes_->NumRows() == 0) return;
  modified_ = modified;
  EnableItem(IDC_PROBES_APPLY, modified_ != 0);
}

// Sets the flag that FindListRow passes on by reference; this ends a search waiting for a row that
// is not in the list. Completions of other result sets are ignored.
void CProbesDlg::OnQueryDone(hostrel::CDBQueryResults* results) {
  if (results != probes_.get()) return;
  listDone_ = true;
  probes_->UpdateControlRows();
}

// In data mode 2 RequeryProbes filters by the selector's text, so this must run before it when a
// sample is known by its id alone. loading_ is raised so that the new text is not taken for a
// scan.
void CProbesDlg::PutBarcodeOf(const std::string& id) {
  const std::string barcode = ReadBarcodeById("tblProbe", std::to_string(LeadingId(id)));
  ++loading_;
  if (Selector()) Selector()->SetText(Trimmed(barcode));
  --loading_;
}

// Other methods address the list by column number: 0 id, 1 barcode, 2 name, 3 label, 4 date. A
// change to the SELECT must therefore be carried through to them, to the selector's captions and
// to the tab-separated rows written into the list.
void CProbesDlg::RequeryProbes() {
  std::string sql = "SELECT NumericID, Barcode, Name, FluorescentLabel, GenerationDate FROM &1.tblProbe PROBE";
  // Data mode 2 lists only the sample whose barcode stands in the selector. With the text ABC
  // followed by blanks, the blanks are cut off and the clause compares Barcode with 'ABC'.
  if (dataMode_ == 2) {
    std::string typed = TrimRight(Selector() ? Selector()->GetText() : "");
    shared::PreProcess(typed);
    sql += " WHERE PROBE.Barcode = '" + typed + "'";
  }
  sql += " ORDER BY NumericID desc";
  // Both are reset before the query starts. Cleared afterwards, listDone_ could wipe out a
  // completion already reported, and a search for a missing row would then run to its time limit.
  // listRow_ pointed into the old list and means nothing in the new one.
  listDone_ = false;
  listRow_ = -1;
  probes_->ASyncOpen(Config().database, sql, Selector(), this);
  if (Selector()) Selector()->SetRows(probes_->NumRows());
}

// Events are served while this waits, so a click or a close can run inside the call. Members read
// before it may have changed by the time it returns.
long CProbesDlg::FindListRow(int column, const std::string& value) {
  return FindArrivingListRow(*probes_, listDone_, Selector(), column, value, waits_);
}

// Makes the given sample the current one, or empties the dialog when there is none or it is not in
// the list. loading_ stays raised during the search, so text changed meanwhile does not start a
// scan.
void CProbesDlg::SelectProbe(const std::string& id) {
  ++loading_;
  const long row = IsNoSample(id) ? -1 : FindListRow(0, std::to_string(LeadingId(id)));
  // The counter must come down on this path too; left above zero, it would make the dialog ignore
  // later edits and scans. Nothing else is touched.
  if (row == kLookupAbandoned) {
    --loading_;
    return;
  }
  hostrel::CSSDBCombo* selector = Selector();
  if (row < 0) {
    numericId_.clear();
    barcode_.clear();
    listName_.clear();
    listRow_ = -1;
    if (selector) selector->SetText("");
  } else {
    listRow_ = row;
    // The id is taken over as the list spells it, since ChangeProbe compares ids as text to tell
    // whether a row is already shown.
    numericId_ = Trimmed(probes_->Get(static_cast<int>(row), 0));
    barcode_ = Trimmed(probes_->Get(static_cast<int>(row), 1));
    listName_ = Trimmed(probes_->Get(static_cast<int>(row), 2));
    if (selector) {
      hostrel::SelectUnboundComboItem(selector, static_cast<int>(row), *probes_);
      barcode_selector::MarkBarcode(*selector);
    }
  }
  --loading_;
  // SetControlStates comes last because it reads typeId_ and tag_, which LoadProbe sets.
  LoadProbe();
  LoadAnnotations();
  SetControlStates();
}

// Reads the current sample afresh and shows it. Returns 1 only when its list row was out of date
// and has been rewritten, which ChangeProbe reports to the user; 0 covers an unchanged row, no
// sample, a deleted sample and a database error alike.
int CProbesDlg::LoadProbe() {
  platform::WaitCursor wait;
  name_.clear();
  label_.clear();
  notes_.clear();
  referenceId_.clear();
  received_.clear();
  ready_.clear();
  shipBarcode_.clear();
  typeId_.clear();
  ampTypeId_ = "0";
  tag_.clear();
  stamp_ = ledgerin::CTimestamp();
  bool found = false;
  std::string dbBarcode;
  if (!IsNoSample(numericId_)) {
    shared::CDatabase db;
    if (!db.OpenEx(Config().connect)) {
      shared::Error("Database Error: " + db.LastException().m_strError);
      return 0;
    }
    db.SetQueryTimeout(300);
    shared::CRecordset rs(&db);
    const std::string sql = shared::FormatSQL(
        "SELECT NumericID, Barcode, Name, FluorescentLabel, ProbeTypeID, Notes, RecvDate, GenerationDate, "
        "ReferenceID, Tag, ShipBarcode, AmpTypeID FROM &1.tblProbe WHERE NumericID = " +
            std::to_string(LeadingId(numericId_)),
        Config().database);
    if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
      shared::Error("Database Error: " + rs.LastException().m_strError);
      return 0;
    }
    if (!rs.IsEOF()) {
      found = true;
      // Column numbers here and below follow the order of the SELECT: 1 is the barcode, 6 and 7
      // are the two dates, 11 the amplification type.
      auto text = [&rs](short column) {
        std::string value;
        rs.GetFieldValue(column, value);
        return Trimmed(value);
      };
      dbBarcode = text(1);
      name_ = text(2);
      label_ = text(3);
      typeId_ = text(4);
      notes_ = text(5);
      shared::CDBVariant date;
      rs.GetFieldValue(short{6}, date);
      received_ = shared::DBVDateToString(date);
      date.Clear();
      rs.GetFieldValue(short{7}, date);
      ready_ = shared::DBVDateToString(date);
      referenceId_ = text(8);
      tag_ = text(9);
      shipBarcode_ = text(10);
      ampTypeId_ = text(11).empty() ? "0" : text(11);
    }
    rs.Close();
    db.Close();
    // This stamp stands for the state the user is looking at. Apply passes it to the record, and
    // Delete compares it with a fresh one to notice changes made elsewhere.
    ledgerin::GetTimestamp(Config().database, "tblProbeStats", numericId_, stamp_);
  }
  // A barcode is known but the row is gone, so the sample was deleted after the list was read.
  // ProbeDeleted already empties and redraws the dialog, hence the return before ShowFields.
  if (!IsNoSample(numericId_) && !found && !barcode_.empty()) {
    ProbeDeleted();
    return 0;
  }
  int refreshed = 0;
  if (found && listRow_ >= 0) {
    const int row = static_cast<int>(listRow_);
    const std::string listLabel = Trimmed(probes_->Get(row, 3));
    const std::string listDate = Trimmed(probes_->Get(row, 4));
    // The list may be older than the row just read. If it says Cy3 and the database says Cy5, the
    // list row is rewritten with the new values and 1 is returned.
    if (name_ != listName_ || label_ != listLabel || ready_ != listDate) {
      const std::string text = numericId_ + "\t" + barcode_ + "\t" + name_ + "\t" + label_ + "\t" + ready_;
      if (Selector()) hostrel::UpdateUnboundRow(*Selector(), probes_.get(), text, row);
      listName_ = name_;
      refreshed = 1;
    }
  }
  if (found) barcode_ = dbBarcode;
  ShowFields();
  return refreshed;
}

// Copies the members into the controls and reads nothing from the database. loading_ keeps the
// change handlers from taking this for user input.
void CProbesDlg::ShowFields() {
  ++loading_;
  SetItemText(IDC_PROBES_NAME, name_);
  SetItemText(IDC_PROBES_NOTES, notes_);
  SetItemText(IDC_PROBES_REFERENCE, referenceId_);
  SetItemText(IDC_PROBES_DATE_RECEIVED, received_);
  SetItemText(IDC_PROBES_DATE_READY, ready_);
  SetItemText(IDC_PROBES_SHIPBARCODE, shipBarcode_);
  LimitText(IDC_PROBES_NAME, 80);
  if (hostrel::CSSDBCombo* label = Combo(IDC_PROBES_LABEL)) {
    // A stored label that matches no row of the combo is shown as plain text, so that Apply, which
    // reads the text, saves it unchanged.
    if (hostrel::SelectComboItem(label, label_, 0) < 0) label->SetText(label_);
  }
  SelectTypeInCombo(typeId_, *types_, Combo(IDC_PROBES_TYPE));
  if (hostrel::CSSDBCombo* amplification = Combo(IDC_PROBES_AMPLIFICATION))
    hostrel::SelectComboItem(amplification, ampTypeId_, 0);
  --loading_;
}

// The SELECT list is built from the same array that made the grid rows, so result column n belongs
// in row n. Just the value column is written; numbers, captions and limits stay as OnInitDialog
// set them.
void CProbesDlg::LoadAnnotations() {
  hostrel::CSSDBGrid* grid = AnnotationGrid();
  if (!grid) return;
  ++loading_;
  grid->SetRedraw(false);
  if (IsNoSample(numericId_)) {
    for (int row = 0; row < kSampleAnnotationCount; ++row) grid->SetCellText(row, kValueColumn, "");
  } else {
    std::string columns;
    // The separator is empty for the first field only, which gives "A, B, C" without a leading
    // comma.
    for (const SampleAnnotationField& field : kSampleAnnotationFields)
      columns += std::string(columns.empty() ? "" : ", ") + field.column;
    shared::CDatabase db;
    if (db.OpenEx(Config().connect)) {
      shared::CRecordset rs(&db);
      if (rs.Open(shared::CRecordset::forwardOnly,
                  shared::FormatSQL("SELECT " + columns +
                                        " FROM &1.tblProbe where NumericID = " + std::to_string(LeadingId(numericId_)),
                                    Config().database),
                  shared::CRecordset::readOnly)) {
        for (int row = 0; row < kSampleAnnotationCount; ++row) {
          std::string value;
          // If the sample has no row any more, value stays empty, and each cell is blanked instead
          // of keeping the previous sample's text.
          if (!rs.IsEOF()) rs.GetFieldValue(static_cast<short>(row), value);
          grid->SetCellText(row, kValueColumn, Trimmed(value));
        }
      } else {
        shared::Error("Database Error: " + rs.LastException().m_strError);
      }
    } else {
      shared::Error("Database Error: " + db.LastException().m_strError);
    }
  }
  grid->SetRedraw(true);
  hostrel::SetGridRow(grid, 0);
  --loading_;
}

// Called after a sample has been loaded: it also declares the fields unmodified. It needs
// numericId_, typeId_ and tag_ to be those of the new sample.
void CProbesDlg::SetControlStates() {
  modified_ = 0;
  EnableItem(IDC_PROBES_APPLY, false);
  const bool sample = !IsNoSample(numericId_);
  EnableItem(IDC_PROBES_FIND, sample);
  EnableItem(IDC_PROBES_GROUPS, sample);
  hostrel::CSSDBGrid* grid = AnnotationGrid();
  const bool editable = sample && !readOnly_;
  EnableItem(IDC_PROBES_DELETE, editable);
  EnableItem(IDC_PROBES_STATUS, editable);
  EnableItem(IDC_PROBES_PROCESSING, editable && mayProcess_);
  for (int edit : {IDC_PROBES_NAME, IDC_PROBES_REFERENCE, IDC_PROBES_NOTES}) SetItemReadOnly(edit, !editable);
  if (grid) {
    hostrel::SetColumnStyle(grid, kValueColumn, editable ? 1 : 0);
    hostrel::LockGridColumn(grid, kValueColumn, editable ? 0 : 1);
  }
  EnableItem(IDC_PROBES_LABEL, editable);
  // A negative type id cannot be changed. "-5" is refused by the test for the leading minus sign,
  // whatever LeadingId makes of it.
  EnableItem(IDC_PROBES_TYPE, editable && LeadingId(typeId_) >= 0 && typeId_.rfind('-', 0) != 0);
  // A sample whose tag is a user object id is locked. These settings take back what was enabled
  // above, so they must follow it; Status and Processing are left as they were.
  locked_ = sample && IsUserObjectId(tag_);
  if (locked_) {
    for (int edit : {IDC_PROBES_NAME, IDC_PROBES_REFERENCE, IDC_PROBES_NOTES}) SetItemReadOnly(edit, true);
    EnableItem(IDC_PROBES_TYPE, false);
    EnableItem(IDC_PROBES_LABEL, false);
    EnableItem(IDC_PROBES_DELETE, false);
    if (grid) hostrel::LockGridColumn(grid, kValueColumn, 1);
  }
}

// Leaves the dialog with no current sample and a freshly requested list. Callers must not go on
// using the old id afterwards: numericId_ is empty and listRow_ is -1 once this returns.
void CProbesDlg::ProbeDeleted() {
  shared::Info("This probe has been deleted.  The list of probes will be refreshed.", kCaption);
  numericId_.clear();
  barcode_.clear();
  listName_.clear();
  ++loading_;
  if (Selector()) Selector()->SetText("");
  --loading_;
  RequeryProbes();
  name_.clear();
  label_.clear();
  notes_.clear();
  referenceId_.clear();
  received_.clear();
  ready_.clear();
  shipBarcode_.clear();
  typeId_.clear();
  ampTypeId_ = "0";
  tag_.clear();
  ShowFields();
  LoadAnnotations();
  SetControlStates();
}

void CProbesDlg::RestoreBarcode() {
  barcode_selector::Restore(Selector(), barcode_, loading_);
}

// Runs at each change of the text. Shorter text is taken as still being entered and left alone,
// longer text is replaced by the current barcode, and only text of exactly kBarcodeLength is acted
// on. A barcode arriving character by character thus does its work on the last one.
void CProbesDlg::ScanProbeBarcode() {
  hostrel::CSSDBCombo* selector = Selector();
  if (loading_ || !selector) return;
  const std::string text = TrimRight(selector->GetText());
  if (text.size() > kBarcodeLength) {
    RestoreBarcode();
    setFocus();
    return;
  }
  if (text.size() < kBarcodeLength) return;
  // Only commands 0 and 1 are carried out here; text with any other result is looked up as a
  // sample barcode.
  const int command = FindCommandBarcode(text);
  if (command == 0 || command == 1) {
    // A command barcode acts on the shown sample; the list is not asked for it.
    RestoreBarcode();
    setFocus();
    if (command == 0)
      Processing();
    else if (modified_)
      Apply();
    return;
  }
  // The list holds just the last sample asked for, so it is read again with the scanned text,
  // still in the selector, as the filter. Clearing numericId_ makes ChangeProbe load the sample
  // even if it is the one already shown.
  if (dataMode_ == 2) {
    RequeryProbes();
    numericId_.clear();
  }
  if (SameNoCase(text, barcode_) && dataMode_ != 2) return;
  const long row = FindListRow(1, text);
  if (row == kLookupAbandoned) return;
  if (row < 0) {
    shared::Warning("Requested Probe not found.", kCaption);
    RestoreBarcode();
    setFocus();
    return;
  }
  // Selecting the row and setting the text both alter the selector; loading_ keeps that from
  // entering this method again. ChangeProbe then takes the sample from the selected row.
  ++loading_;
  hostrel::SelectUnboundComboItem(selector, static_cast<int>(row), *probes_);
  selector->SetText(text);
  barcode_selector::MarkBarcode(*selector);
  --loading_;
  ChangeProbe();
}

// Expects the wanted row to be selected in the selector already. It returns early when the list is
// empty, the row is out of range or the sample is the current one.
void CProbesDlg::ChangeProbe() {
  hostrel::CSSDBCombo* selector = Selector();
  if (!selector || probes_->NumRows() == 0) return;
  const long chosen = hostrel::GetComboRow(selector);
  if (chosen < 0 || chosen >= probes_->NumRows()) return;
  const std::string chosenId = Trimmed(probes_->Get(static_cast<int>(chosen), 0));
  if (chosenId == numericId_) return;
  // The selector goes back to the old row while the user is asked, because a save at this point
  // concerns the old sample. If ClosePrompt returns 0, the old sample and its edits stay;
  // otherwise the chosen row is selected again. listRow_ and numericId_ must not change before
  // this is settled, as Apply uses them.
  if (modified_) {
    ++loading_;
    if (listRow_ >= 0) hostrel::SelectUnboundComboItem(selector, static_cast<int>(listRow_), *probes_);
    --loading_;
    if (ClosePrompt() == 0) return;
    ++loading_;
    hostrel::SelectUnboundComboItem(selector, static_cast<int>(chosen), *probes_);
    --loading_;
  }
  listRow_ = chosen;
  numericId_ = chosenId;
  barcode_ = Trimmed(probes_->Get(static_cast<int>(chosen), 1));
  listName_ = Trimmed(probes_->Get(static_cast<int>(chosen), 2));
  const int refreshed = LoadProbe();
  // A row picked from the list shows its barcode, as a scanned one does.
  RestoreBarcode();
  LoadAnnotations();
  SetControlStates();
  if (refreshed == 1) shared::Info("This probe was recently modified and has been refreshed.", kCaption);
  modified_ = 0;
  EnableItem(IDC_PROBES_APPLY, false);
}

// Only a result of 1 counts as existing. An existing sample may still have been changed; that is a
// matter for the change stamp.
bool CProbesDlg::StillExists() {
  return ledgerin::ObjectExists("tblProbe", std::to_string(LeadingId(numericId_)), "NumericID",
                                Config().database.c_str()) == 1;
}

// Returns 1 when the caller may go on and 0 when it must stop. Yes returns the result of Apply, so
// a failed save holds the caller back; No gives up the edits; and if the sample is gone, the
// dialog is emptied and the caller goes on.
int CProbesDlg::ClosePrompt() {
  if (modified_) {
    hostrel::CtrlDlg(hostrel::CtrlRestoreFrame, hostrel::SamplesSlot, "");
    if (shared::YesNo("Would you like to apply changes to Probe: " + barcode_ + " ?", kCaption) == platform::IDYES) {
      if (StillExists()) return Apply();
      ProbeDeleted();
    }
  }
  modified_ = 0;
  EnableItem(IDC_PROBES_APPLY, false);
  return 1;
}

// Returns 1 only when the sample was saved. A name that is too long, or a result of -201, leaves
// the input and the modified state for another try; after any other failure the sample is loaded
// again from the database and the input is lost.
int CProbesDlg::Apply() {
  hostrel::CSSDBGrid* grid = AnnotationGrid();
  const std::string name = ItemText(IDC_PROBES_NAME);
  if (records::Characters(name) > 80) {
    shared::Warning("Enter no more than 80 characters.", kCaption);
    FocusItem(IDC_PROBES_NAME);
    return 0;
  }
  // A cell still being edited is committed: its editor gives up the focus.
  if (QWidget* editor = QApplication::focusWidget();
      grid && editor && grid->Table()->isAncestorOf(editor) && editor != grid->Table())
    editor->clearFocus();
  const std::string ampType = hostrel::GetComboText(Combo(IDC_PROBES_AMPLIFICATION), 0);
  const std::string label = Combo(IDC_PROBES_LABEL) ? Trimmed(Combo(IDC_PROBES_LABEL)->GetText()) : label_;
  // An entry of <None> is stored as an empty label, and a missing amplification choice as "0", the
  // id of that combo's <None> row.
  CProbeData probe(name, label == "<None>" ? "" : label, ampType.empty() ? "0" : ampType, ItemText(IDC_PROBES_NOTES));
  probe.SetNumericID(numericId_);
  probe.SetReferenceID(ItemText(IDC_PROBES_REFERENCE));
  probe.SetTimestamp(stamp_);
  // Without a type the word NULL is passed in place of an id.
  probe.SetProbeTypeID(typeId_.empty() ? "NULL" : typeId_);
  // Each row supplies its database column, value, caption and maximum length, in that order; the
  // first and last come from hidden columns.
  if (grid)
    for (int row = 0; row < kSampleAnnotationCount; ++row)
      probe.AddAnnotation(grid->CellText(row, 1), grid->CellText(row, kValueColumn), grid->CellText(row, 2),
                          grid->CellText(row, 4));
  const int result = probe.UpdateProbe_Db();
  if (result == -201) return 0;  // the edits and the modified state stay
  if (result == 1) {
    // The values are taken back from the record and not from the controls, so members, list row
    // and fields agree with what it holds after the save.
    name_ = probe.GetName();
    label_ = probe.GetFluorescentLabel();
    notes_ = probe.GetNotes();
    referenceId_ = probe.GetReferenceID();
    ampTypeId_ = probe.GetAmpTypeID().empty() ? "0" : probe.GetAmpTypeID();
    if (listRow_ >= 0 && Selector()) {
      ++loading_;
      hostrel::UpdateUnboundRow(*Selector(), probes_.get(),
                                numericId_ + "\t" + barcode_ + "\t" + name_ + "\t" + label_ + "\t" + ready_,
                                static_cast<int>(listRow_));
      Selector()->SetText(barcode_);
      --loading_;
    }
    // The stamp is read again after the save. With the old one kept, Delete would find a
    // difference and warn of a change that was the user's own.
    ledgerin::GetTimestamp(Config().database, "tblProbeStats", numericId_, stamp_);
  } else {
    LoadProbe();
    LoadAnnotations();
  }
  listName_ = name_;
  modified_ = 0;
  EnableItem(IDC_PROBES_APPLY, false);
  return result == 1 ? 1 : 0;
}

// Pending edits are settled first, since the new sample takes their place. An id of 0 means that
// no sample was created, and the current one stays.
void CProbesDlg::New() {
  if (ClosePrompt() == 0) return;
  CProbeData record("", "", "", "");
  const long id = LaunchNewSampleDialog(&record, this);
  if (id == 0) return;
  // The list is limited to one barcode in this mode, so it is requested again for the new sample.
  // Otherwise a row is put into the existing list, which spares reading it all again.
  if (dataMode_ == 2) {
    ResetSelector(std::to_string(id));
    return;
  }
  numericId_ = std::to_string(id);
  if (hostrel::CSSDBCombo* selector = Selector()) {
    ++loading_;
    // The values are in the order of the list's columns; the closing tab leaves Date Ready empty.
    const std::string row = record.GetNumericID() + "\t" + record.GetBarcode() + "\t" + record.GetName() + "\t" +
                            record.GetFluorescentLabel() + "\t";
    hostrel::InsertUnboundRow(*selector, probes_.get(), row, -1, 0);
    --loading_;
  }
  SelectProbe(numericId_);
}

// A fresh stamp is compared with the one from the last load or save. If they differ, the question
// says that the sample was changed, and declining also reloads the list and the sample so that the
// user sees the change; with equal stamps, declining leaves everything as it is.
void CProbesDlg::Delete() {
  if (IsNoSample(numericId_)) return;
  ledgerin::CTimestamp now;
  ledgerin::GetTimestamp(Config().database, "tblProbeStats", numericId_, now);
  if (!SameNoCase(now.updatedTime, stamp_.updatedTime)) {
    if (shared::YesNo("This probe was recently modified in the database.\nAre you sure you would like to delete "
                      "Probe: " +
                          barcode_ + " ?",
                      kCaption) != platform::IDYES) {
      const std::string id = numericId_;
      RequeryProbes();
      SelectProbe(id);
      return;
    }
  } else if (shared::YesNo("Are you sure you would like to delete Probe: " + barcode_ + " ?", kCaption) !=
             platform::IDYES) {
    return;
  }
  DeleteCurrentProbe();
}

void CProbesDlg::DeleteCurrentProbe() {
  CProbeData probe("", "", "", "");
  if (probe.DeleteProbe(numericId_) != 1) return;
  // The list is read again, so that no row of the deleted sample (nor of
  // one deleted elsewhere) stays in it; the neighbour in the list is shown.
  const long row = listRow_;
  RequeryProbes();
  std::string next;
  // The wait is for the position, not for a particular id. With rows 0 to 4 and row 2 deleted, the
  // new row 2 is the former row 3; with row 4 deleted, only four rows come back and the last one,
  // row 3, is taken. An empty list leaves next empty, and SelectProbe then clears the dialog.
  if (row >= 0) {
    ArrivingRowWait wait(waits_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!listDone_ && !wait.Abandoned() && probes_->NumRows() <= row && std::chrono::steady_clock::now() < deadline)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (wait.Abandoned()) return;
    if (row < probes_->NumRows())
      next = Trimmed(probes_->Get(static_cast<int>(row), 0));
    else if (probes_->NumRows() > 0)
      next = Trimmed(probes_->Get(probes_->NumRows() - 1, 0));
  }
  barcode_.clear();
  SelectProbe(next);
}

// ResetSelector asks ClosePrompt again, but the edits have been settled by then, so the user is
// not asked twice. An id of 0 means that nothing was chosen.
void CProbesDlg::Find() {
  if (ClosePrompt() == 0) return;
  platform::WaitCursor wait;
  const long id = seekwell::ProbeSearchDialog(this, nullptr, nullptr);
  if (id != 0) ResetSelector(std::to_string(id));
}

// The sample is read again after the processing dialog returns, since its fields may have changed
// there. Its list row is then rewritten whether or not LoadProbe found a difference.
void CProbesDlg::Processing() {
  if (ClosePrompt() == 0) return;
  LaunchProbeProcessingDialog(numericId_, barcode_, listName_, this);
  LoadProbe();
  LoadAnnotations();
  modified_ = 0;
  EnableItem(IDC_PROBES_APPLY, false);
  // If LoadProbe found the sample deleted, ProbeDeleted has left listRow_ at -1 and no row is
  // written.
  if (listRow_ >= 0 && Selector()) {
    ++loading_;
    hostrel::UpdateUnboundRow(*Selector(), probes_.get(),
                              numericId_ + "\t" + barcode_ + "\t" + name_ + "\t" + label_ + "\t" + ready_,
                              static_cast<int>(listRow_));
    Selector()->SetText(barcode_);
    --loading_;
  }
}

void CProbesDlg::Labels() {
  PrintObjectLabel("3", "Probe", LeadingId(numericId_));
}

void CProbesDlg::Status() {
  if (!StillExists()) {
    ProbeDeleted();
    return;
  }
  LaunchProbeStatusDialog(numericId_);
}

void CProbesDlg::ProbeGroups() {
  LaunchProbeGroupsDialog("");
}

void CProbesDlg::ImportAnnotations() {
  gathrin::DBInfo info = LibraryDbInfo();
  gathrin::ImportProbeInfoData(&info);
}

// Reached by a double click, which a locked column does not prevent, so the rights and the lock
// are tested here again. A result of 1 marks the sample as modified; the values in the grid are
// saved by the next Apply.
void CProbesDlg::AnnotationButton() {
  if (probes_->NumRows() == 0) {
    shared::Warning("Please create a Probe before assigning properties.", kCaption);
    return;
  }
  hostrel::CSSDBGrid* grid = AnnotationGrid();
  if (!grid || IsNoSample(numericId_) || readOnly_ || locked_) return;
  if (LaunchProbeAnnotationsDialog(grid, this) == 1) SetModified(1);
}

// A refused or failed save leaves the window open with the edits in it.
void CProbesDlg::Close() {
  if (ClosePrompt() == 0) return;
  probes_->RemoveAll();
  // Without a host the dialog closes its own window.
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

// Requests the list again and shows the given sample, or the current one when selection is blank.
// The data mode is read anew, as it may have changed since the dialog opened. For id 57 in mode 2,
// the barcode of 57 goes into the selector, the list is filtered by it, and the row is then found
// by id.
void CProbesDlg::ResetSelector(const std::string& selection) {
  if (ClosePrompt() == 0) return;
  // Set only after ClosePrompt, because Apply saves the controls under numericId_; set earlier,
  // the old sample's edits would go to the new one.
  if (!Trimmed(selection).empty()) numericId_ = Trimmed(selection);
  dataMode_ = static_cast<int>(shared::GetDataMode());
  if (dataMode_ == 2) PutBarcodeOf(numericId_);
  RequeryProbes();
  SelectProbe(numericId_);
}

// May run twice. If a search is still waiting, the call is stored and this returns; when the last
// wait ends it runs again, finds no wait and goes on to the deletion. A dialog registered in the
// samples slot is deleted through that slot, any other by the base class. Nothing may use the
// members after that.
void CProbesDlg::PostNcDestroy() {
  probes_->RemoveAll();
  if (PutOffDeletion(waits_, [this] { PostNcDestroy(); })) return;
  if (hostrel::GetDlg(hostrel::SamplesSlot) == this) {
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::SamplesSlot, "");
    hostrel::CtrlDlg(hostrel::CtrlRestoreFocus, hostrel::SlidesSlot, "");
  } else {
    CBaseDlg::PostNcDestroy();
  }
}

}  // namespace panelry
