// The export dialog: the slides to export are chosen from every slide (or
// found with the slide search) and handed to the bulk export as an SQL set of
// their ids, or to the transfer library as a list of objects.
#include "dialogs/panelry/export/ExportDialog.h"

#include <cstring>
#include <list>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/OpenCalls.h"
#include "platform/core/Exports.h"
#include "platform/core/WaitCursor.h"
#include "publishing/Bulkrow.h"
#include "search/Seekwell.h"
#include "transfer/Transfer.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;

// Copies rows from a grid of slides, filled by a background query, into a second grid, and exports
// what that second grid holds. Find, Add and Remove change the second grid and then refresh the
// count. Export reads ids and barcodes back from the grid's text columns, so the query, the column
// captions and the export must agree on one column order. The combo's text decides whether the ids
// go out as an SQL set or the slides as a list of objects.
enum : int {
  IDC_EXPORT_REMOVE = 4,
  IDC_EXPORT_ADD = 5,
  IDC_EXPORT_AVAILABLE = 1049,
  IDC_EXPORT_LIST = 1050,
  IDC_EXPORT_FIND = 1051,
  IDC_EXPORT_EXPORT = 1055,
  IDC_EXPORT_COUNT = 1057,
  IDC_EXPORT_CLOSE = 1058,
  IDC_EXPORT_TYPES = 1257,
};

constexpr int kExportHelp = 104;
// The order is that of the SELECT list in OnInitDialog, and Export reads column 0 as the id and
// column 1 as the barcode, so a column moved here must move there too.
constexpr const char* kSlideColumns[] = {"ID", "Barcode", "KIV Type", "Probe 1 Name", "Probe 2 Name", "Plate Group"};

const DialogTemplate kExportTemplate{
    "Export",
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "Export Types"},
     {IDC_EXPORT_TYPES, ControlKind::DropDownList, ""},
     {IDC_STATIC, ControlKind::Label, "Available KIVs"},
     {IDC_EXPORT_AVAILABLE, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_EXPORT_FIND, ControlKind::PushButton, "&Find..."},
     {IDC_EXPORT_ADD, ControlKind::PushButton, "&Add >>"},
     {IDC_EXPORT_REMOVE, ControlKind::PushButton, "<< &Remove"},
     {IDC_STATIC, ControlKind::Label, "KIVs to Export"},
     {IDC_EXPORT_LIST, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_STATIC, ControlKind::Label, "KIV Count"},
     {IDC_EXPORT_COUNT, ControlKind::ReadOnlyEdit, ""},
     {IDC_EXPORT_EXPORT, ControlKind::PushButton, "&Export"},
     {IDC_EXPORT_CLOSE, ControlKind::PushButton, "&Close"}}};

void AddSlideColumns(hostrel::CSSDBGrid* grid) {
  for (const char* caption : kSlideColumns) hostrel::AddColumn(grid, caption, 1, -1, -1);
  for (int column = 0; column < 6; ++column) hostrel::LockGridColumn(grid, column, 1);
}

}  // namespace

CExportDlg::CExportDlg(QWidget* parent)
    : CBaseDlg(kExportTemplate, parent), available_(std::make_unique<hostrel::CDBQueryResults>()) {
  OnCommand(IDC_EXPORT_FIND, [this] { Find(); });
  OnCommand(IDC_EXPORT_ADD, [this] { Add(); });
  OnCommand(IDC_EXPORT_REMOVE, [this] { Remove(); });
  OnCommand(IDC_EXPORT_EXPORT, [this] { Export(); });
  OnCommand(IDC_EXPORT_CLOSE, [this] { Close(); });
  SetHelpContext(kExportHelp, &HelpFile);
}

// The query was opened with the dialog and its grid as targets, so the results are reset while the
// base dialog still exists; members and base go after this body.
CExportDlg::~CExportDlg() { available_->Reset(); }

hostrel::CSSDBGrid* CExportDlg::Grid(int id) const { return ItemAs<hostrel::CSSDBGrid>(id); }

bool CExportDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  if (hostrel::CSSDBGrid* grid = Grid(IDC_EXPORT_AVAILABLE)) {
    AddSlideColumns(grid);
    grid->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    hostrel::ConnectUnboundControl(*grid, *available_);
  }
  if (hostrel::CSSDBGrid* list = Grid(IDC_EXPORT_LIST)) {
    AddSlideColumns(list);
    list->SetDataMode(hostrel::CSSDataWidget::AddItemMode);
  }
  // Column 2 arrives as a BatchTypeID; the lookup turns it into the type's name for display and is
  // set before the query opens.
  available_->SetLookup(2, shared::FormatSQL("SELECT NumericID, Name FROM &1.tblBatchType", Config().database));
  // The (+) marks outer joins, so a slide without a first or second probe is still listed with
  // that name empty, while a slide whose batch is not found drops out.
  available_->ASyncOpen(Config().database,
                        "SELECT Kiv.NumericID, Kiv.Barcode, Batch.BatchTypeID, p1.Name F1ProbeName, p2.Name "
                        "F2ProbeName, Batch.Barcode FROM &1.tblKiv Kiv, &1.tblBatch Batch, &1.tblProbe p1, "
                        "&1.tblProbe p2 WHERE p1.NumericID (+)= Kiv.Probe1ID  AND p2.NumericID (+)= Kiv.Probe2ID "
                        "AND Batch.NumericID = Kiv.BatchID ORDER BY Kiv.NumericID",
                        Grid(IDC_EXPORT_AVAILABLE), this);
  caption_ = Title();
  UpdateCount();
  AddString(IDC_EXPORT_TYPES, kBulkrowType);
  AddString(IDC_EXPORT_TYPES, kTransferType);
  SetCurSel(IDC_EXPORT_TYPES, 1);
  return true;
}

void CExportDlg::OnQueryDone(hostrel::CDBQueryResults* results) {
  if (results == available_.get()) available_->UpdateControlRows();
}

void CExportDlg::UpdateCount() {
  hostrel::CSSDBGrid* list = Grid(IDC_EXPORT_LIST);
  SetItemText(IDC_EXPORT_COUNT, std::to_string(list ? list->GetRows() : 0));
}

// The search gets the export list itself, so what it finds goes straight there without passing
// through the available grid.
void CExportDlg::Find() {
  seekwell::KivSearchDialog(this, Grid(IDC_EXPORT_LIST), nullptr);
  UpdateCount();
}

void CExportDlg::Add() {
  // The list may have grown since the grid last counted its rows.
  if (hostrel::CSSDBGrid* available = Grid(IDC_EXPORT_AVAILABLE)) available->SetRows(available_->NumRows());
  hostrel::CopyGridItems(Grid(IDC_EXPORT_AVAILABLE), Grid(IDC_EXPORT_LIST), 1, nullptr, caption_.c_str());
  UpdateCount();
}

void CExportDlg::Remove() {
  hostrel::RemoveGridItems(Grid(IDC_EXPORT_LIST), nullptr);
  UpdateCount();
}

void CExportDlg::Export() {
  platform::WaitCursor wait;
  hostrel::CSSDBGrid* list = Grid(IDC_EXPORT_LIST);
  const int rows = list ? static_cast<int>(list->GetRows()) : 0;
  if (rows == 0) {
    shared::Error("Please select one or more KIVs to export.", caption_.c_str());
    return;
  }
  const int selected = GetCurSel(IDC_EXPORT_TYPES);
  const std::string type = selected >= 0 ? GetString(IDC_EXPORT_TYPES, selected) : "";
  const bool package = type == kTransferType;
  std::vector<std::string> ids;
  // The items live here; the library gets the list of pointers to them.
  std::vector<std::unique_ptr<transfer::ExportData>> items;
  std::list<transfer::ExportData*> objects;
  for (int row = 0; row < rows; ++row) {
    std::string id = hostrel::GetColText(list, row, 0);
    ids.push_back(id);
    if (!package) continue;
    auto item = std::make_unique<transfer::ExportData>();
    item->ObjectType = 2;
    item->ObjectID = LeadingId(shared::Trim(id));
    const std::string barcode = hostrel::GetColText(list, row, 1);
    // At most one byte less than the array holds is copied, which leaves the final byte as it was
    // initialised; a longer barcode is cut.
    std::strncpy(item->Barcode, barcode.c_str(), sizeof item->Barcode - 1);
    // The raw pointer is taken before the move; it stays valid because moving the unique_ptr, or
    // growing the vector, does not move the item.
    objects.push_back(item.get());
    items.push_back(std::move(item));
  }
  if (type == kBulkrowType) {
    const std::string set = shared::ArrayToSQLSet(ids);
    // The dialog is disabled for the length of the call so that the user cannot change the list or
    // start a second export meanwhile.
    setEnabled(false);
    bulkrow::ExportBULKROW(set.c_str());
    setEnabled(true);
  } else if (package) {
    const Configuration& c = Config();
    transfer::DBInfo info;
    info.dataSource = c.dataSource;
    info.database = c.database;
    info.user = c.user;
    std::string dataSource, user;
    // Just the password is used from here; the data source and user it returns are dropped in
    // favour of the configured ones above.
    ledgerin::GetConnectionAttributes(dataSource, user, info.password);
    info.customerId = c.customerId;
    info.dataPath = c.rootDir;
    setEnabled(false);
    // The call gets the address of the local list, so objects and items must outlive it; false
    // means that the module's function could not be called.
    const bool called = open_calls::CallCreateExportFile("Transfer", "CreateExportFile", info, 1, &objects);
    setEnabled(true);
    if (!called) shared::Info("The transfer package export (module Transfer) is not installed.", caption_.c_str());
  }
}

void CExportDlg::Close() {
  available_->RemoveAll();
  EndDialog(platform::IDCANCEL);
}

}  // namespace panelry

// The inner block ends the wait cursor before DoModal, which would otherwise keep it for as long
// as the dialog is open. The result is 1 however the dialog was closed.
int ExportBULKROWDialog() {
  std::unique_ptr<panelry::CExportDlg> dialog;
  {
    platform::WaitCursor wait;
    dialog = std::make_unique<panelry::CExportDlg>(nullptr);
  }
  dialog->DoModal();
  return 1;
}

namespace panelry {
namespace {

const platform::ExportRegistration kExportDialogExports[] = {
    {"Panelry", "ExportBULKROWDialog", platform::Guarded<&ExportBULKROWDialog>, 37},
    {"Panelry", "ExportBulkrowDialog", platform::Guarded<&ExportBULKROWDialog>},
};

}  // namespace
}  // namespace panelry
