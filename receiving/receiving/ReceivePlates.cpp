// Plate shipment receiving. Every plate of the shipment is created once in
// the customer's database: a re-scanned plate whose local plate exists takes
// that plate's barcode, and a plate counts as received only when the order
// service took its new state.

#include "receiving/receiving/ReceivePlates.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTableView>
#include <algorithm>
#include <cstdlib>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/GridOutput.h"
#include "platform/core/WaitCursor.h"
#include "receiving/receiving/Connections.h"

namespace receiving {

namespace {

namespace au = platform::automation;
using platform::ui::ControlKind;
using platform::ui::IDC_STATIC;
using shipment::GetInt;
using shipment::GetText;
using shipment::Plate;
using shipment::Trans;

// Runs the dialog in which a plate shipment is scanned and its plates are received one by one. A
// shipment barcode loads the transaction into the grid; a plate barcode then finds its row,
// ReadPlate copies the item into current_, and ReceivePlate creates the local plate, saves the new
// state and prints the label. Picking a row in the grid shows the plate and opens its type for
// editing without receiving it. The methods share item_ and current_, so ReadPlate has to run
// before any of them acts on a plate.
constexpr const char* kTitle = "Plate Shipment Receiving";
// The entries are matched to ShipmentKind's members by position, so a new or moved entry must
// follow the order of that struct. The question asked after the last plate in ReceivePlate is
// taken from here.
const ShipmentKind kKind{kTitle,
                         shipment::Relvo::GetPlateTransaction,
                         Plate::State,
                         Plate::Update,
                         "All Plates have been received.\nWould you like to mark this Plate Shipment as received?",
                         "All plates in this shipment have not been marked received.",
                         "The order service did not save this Plate Shipment as received.",
                         IDC_PLATERECV_SHIPMENT,
                         IDC_PLATERECV_STATUS,
                         IDC_PLATERECV_PLATE,
                         IDC_PLATERECV_APPLY,
                         IDC_PLATERECV_DELETE,
                         IDC_PLATERECV_UNDELETE,
                         IDC_PLATERECV_BOGUS,
                         IDC_PLATERECV_CUSTOMER,
                         IDC_PLATERECV_CREATED,
                         IDC_PLATERECV_PLATESTATUS,
                         IDC_PLATERECV_REPRINT};

// The plate field starts disabled until LoadPlateShipment has a shipment, and the type combo until
// ChoosePlate has a plate. The labels share IDC_STATIC, so a single label cannot be addressed by
// its id.
const platform::ui::DialogTemplate kTemplate{
    kTitle,
    380,
    0,
    {{IDC_STATIC, ControlKind::Label, "Barcode"},
     {IDC_PLATERECV_SHIPMENT, ControlKind::Edit},
     {IDC_STATIC, ControlKind::Label, "Customer Database"},
     {IDC_PLATERECV_CUSTOMER, ControlKind::ReadOnlyEdit},
     {IDC_STATIC, ControlKind::Label, "Date Created"},
     {IDC_PLATERECV_CREATED, ControlKind::ReadOnlyEdit},
     {IDC_STATIC, ControlKind::Label, "Status"},
     {IDC_PLATERECV_STATUS, ControlKind::ReadOnlyEdit},
     {IDC_STATIC, ControlKind::Label, "Barcode"},
     {IDC_PLATERECV_PLATE, ControlKind::Edit, "", platform::ui::Disabled},
     {IDC_STATIC, ControlKind::Label, "Status"},
     {IDC_PLATERECV_PLATESTATUS, ControlKind::ReadOnlyEdit},
     {IDC_STATIC, ControlKind::Label, "Plate Type"},
     {IDC_PLATERECV_TYPE, ControlKind::Custom, "", platform::ui::Disabled, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Plate Shipment Information"},
     {IDC_PLATERECV_GRID, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_PLATERECV_DELETE, ControlKind::PushButton, "&Delete", platform::ui::Disabled},
     {IDC_PLATERECV_UNDELETE, ControlKind::PushButton, "&UnDelete", platform::ui::Hidden},
     {IDC_PLATERECV_REPRINT, ControlKind::PushButton, "Re-&Print", platform::ui::Disabled},
     {IDC_PLATERECV_APPLY, ControlKind::PushButton, "&Apply", platform::ui::Disabled},
     {IDC_PLATERECV_ADD, ControlKind::PushButton, "&Add", platform::ui::Disabled},
     {IDC_PLATERECV_BOGUS, ControlKind::PushButton, "Bogus Default Button", platform::ui::Hidden},
     {platform::IDCANCEL, ControlKind::PushButton, "&Close"}}};

// A number without a name is shown as its digits, so state 7 appears as "7" and the grid cell is
// never blank.
std::string PlateSampleStateName(int state) {
  switch (state) {
    case 1:
      return "Bacterial Cell";
    case 2:
      return "DNA to be purified";
    case 3:
      return "DNA to be amplified";
    default:
      return std::to_string(state);
  }
}

}  // namespace

// The re-print command tests the printer first, so a printer that cannot be created and one that
// is not ready give the same message. It then prints the label of the plate in current_ and leaves
// the plate's state alone.
CPlateReceivingDlg::CPlateReceivingDlg(QWidget* parent) : CShipmentReceivingDlg(kTemplate, kKind, parent) {
  OnCommand(IDC_PLATERECV_REPRINT, [this] {
    shipment::LabelPrinter printer;
    if (!printer.Create() || !printer.IsReady()) {
      shared::Warning("Trouble communicating with Barcode Printer.", kTitle);
      return;
    }
    PrintPlateLabel();
  });
}

hostrel::CSSDBCombo* CPlateReceivingDlg::TypeCombo() const {
  return ItemAs<hostrel::CSSDBCombo>(IDC_PLATERECV_TYPE);
}

bool CPlateReceivingDlg::OnInitDialog() {
  CShipmentReceivingDlg::OnInitDialog();
  // The headings follow the field order of RowText. Other code relies on the numbers too:
  // ItemChanged searches column 0 for the barcode and BuildGridMenu reads the status from column
  // 3, so a change of order has to be made in all these places.
  SetUpGrid({"Shipping Barcode", "Name", "State", "Status", "Label"}, [this] { ChoosePlate(); });
  if (hostrel::CSSDBCombo* combo = TypeCombo()) {
    for (short c = 0; c < 2; ++c) combo->GetColumns().Add(c);
    // Column 0 holds the plate type id and stays hidden; the user sees the name in column 1.
    // LoadPlateTypes adds its rows in that order.
    combo->GetColumns().Item(0).SetVisible(false);
    combo->SetDataMode(hostrel::CSSDataWidget::AddItemMode);
    combo->SetDataFieldList("Column 1");
    combo->SetListAutoValidate(false);
    // The view's clicked signal comes from the mouse, so a selection made by SelectPlateType does
    // not run ChoosePlateType and write the type back.
    QObject::connect(combo->Table(), &QTableView::clicked, this, [this] { ChoosePlateType(); });
  }
  return true;
}

// Acts when the text has exactly 8 characters, so nothing happens while a barcode is still being
// typed. lastShipment_ moves on after a successful load alone and is therefore the text to put
// back after a failed one.
void CPlateReceivingDlg::ShipmentChanged() {
  const std::string text = ItemText(IDC_PLATERECV_SHIPMENT);
  if (text.size() != 8) return;
  // A shipment with pending changes has to be dealt with before another replaces it; if
  // MarkReceived returns false, the current one stays loaded.
  if (pending_ && !MarkReceived()) return;
  if (LoadPlateShipment(text)) {
    loaded_ = true;
    lastShipment_ = text;
    EnableItem(IDC_PLATERECV_TYPE, false);
    FocusItem(IDC_PLATERECV_PLATE);
    // Selecting the 8 characters lets the next scan overwrite the old barcode instead of adding to
    // it.
    SelectText(IDC_PLATERECV_PLATE, 0, 8);
  } else {
    shared::Warning("No Plate Shipment was found with this barcode.", kTitle);
    PutBack(IDC_PLATERECV_SHIPMENT, lastShipment_);
  }
}

// When the barcode is not taken, it returns before the rows are cleared, so the plates on show
// stay. Otherwise the old rows and current_ go first, so that no plate of the former shipment can
// be printed or received under the new one.
bool CPlateReceivingDlg::LoadPlateShipment(const std::string& barcode) {
  if (!TakeShipment(barcode)) return false;
  EnableItem(IDC_PLATERECV_PLATE, true);
  ClearItems();
  current_ = CurrentPlate{};
  ShowCustomer();
  // The result is kept and not returned at once, so the shipment's state is shown even when not
  // all rows could be added.
  const bool complete = AddItemRows();
  ShowShipmentState();
  return complete;
}

// One tab-separated row for the grid. The first field is the shipping barcode that a scan is
// matched against, the last the barcode of the local plate, which CreateLocalPlate fills in.
std::string CPlateReceivingDlg::RowText(au::IDispatch* plate) const {
  return GetText(plate, Plate::Barcode) + "\t" + GetText(plate, Plate::Name) + "\t" +
         PlateSampleStateName(GetInt(plate, Plate::SampleState)) + "\t" +
         shipment::StateName(GetInt(plate, Plate::State)) + "\t" + GetText(plate, Plate::Barcode2);
}

// Loads item_ and current_ together, so both describe the same plate. Without an item current_ is
// left at its defaults, and callers test item_ before going on.
void CPlateReceivingDlg::ReadPlate(int row) {
  // Grid rows count from 0 and transaction items from 1, so row 0 is item 1. This holds as long as
  // the grid keeps the order of the transaction.
  item_ = shipment::Item(trans_.Get(), row + 1);
  current_ = CurrentPlate{};
  if (!item_) return;
  current_.row = row;
  current_.barcode = GetText(item_.Get(), Plate::Barcode);
  current_.state = GetInt(item_.Get(), Plate::State);
  current_.systemBarcode = GetText(item_.Get(), Plate::Barcode2);
  current_.plateType = GetText(item_.Get(), Plate::PlateTypeID);
}

// Shows the chosen plate without changing its state. It also enables the type combo, which
// ItemChanged disables for scanned plates, and remembers the barcode as the one to put back after
// a bad scan.
void CPlateReceivingDlg::ChoosePlate() {
  if (!trans_) return;
  const long row = hostrel::GetGridRow(Grid());
  if (row < 0) return;
  ReadPlate(static_cast<int>(row));
  if (!item_) return;
  RefreshItem();
  lastPlate_ = current_.barcode;
  SelectPlateType();
  EnableItem(IDC_PLATERECV_TYPE, true);
}

void CPlateReceivingDlg::LoadPlateTypes() {
  // Set before the database is opened, so when that fails the list holds just "<None>" and
  // SelectPlateType does not query again for each plate while the flag stays set.
  typesLoaded_ = true;
  hostrel::CSSDBCombo* combo = TypeCombo();
  combo->SetRows(0);
  hostrel::SSAddItem(combo, "NULL\t<None>", -1);
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) return;
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               shared::FormatSQL("SELECT NumericID, Name, Description FROM &1.tblPlateType", customerDatabase_)))
    return;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string id, name;
    rs.GetFieldValue(0, id);
    rs.GetFieldValue(1, name);
    // Ids that are not positive numbers are skipped; "<None>", added above with the id "NULL",
    // stands for a plate without a type.
    if (std::atoi(id.c_str()) > 0)
      hostrel::SSAddItem(combo, (shared::Trim(id) + "\t" + shared::Trim(name)).c_str(), -1);
  }
}

// Loads the types on first use, then shows the one in current_. An id missing from the list blanks
// the text, so the previous plate's type does not remain on show.
void CPlateReceivingDlg::SelectPlateType() {
  if (!typesLoaded_) LoadPlateTypes();
  hostrel::CSSDBCombo* combo = TypeCombo();
  // Passing the id through a number gives it the form used in the list: "07" becomes "7", and an
  // empty id becomes "NULL", which finds the "<None>" row.
  const std::string id = current_.plateType.empty() ? "NULL" : std::to_string(std::atoi(current_.plateType.c_str()));
  // quiet_ is a counter raised during the change and lowered after it; a return between the two
  // would leave it raised.
  ++quiet_;
  if (hostrel::SSFindItem(combo, id, 0) < 0)
    combo->SetText("");
  else
    hostrel::SelectComboItem(combo, id, 0);
  --quiet_;
}

// Turns the list's "NULL" back into an empty string, the form in which current_ holds a missing
// type and from which CreateLocalPlate gets type 0. The item is saved to the order service at
// once, without waiting for Apply.
void CPlateReceivingDlg::ChoosePlateType() {
  if (!item_) return;
  const std::string id = hostrel::GetComboText(TypeCombo(), 0);
  shipment::Put(item_.Get(), Plate::PlateTypeID, au::Variant(id == "NULL" ? std::string() : id));
  shipment::Saved(item_.Get(), Plate::Update);
  current_.plateType = id == "NULL" ? std::string() : id;
}

// Fewer than 8 characters means the barcode is unfinished, more than 8 is refused, and exactly 8
// is looked up in the grid. A barcode that is too long or not in this shipment is replaced by the
// last good one.
void CPlateReceivingDlg::ItemChanged() {
  const std::string text = ItemText(IDC_PLATERECV_PLATE);
  if (text.size() < 8) return;
  if (text.size() > 8) {
    PutBack(IDC_PLATERECV_PLATE, lastPlate_);
    return;
  }
  const long row = hostrel::SSFindItem(Grid(), text, 0);
  if (row < 0) {
    shared::Warning("No Plates matching that barcode were found in the current transaction.", kTitle);
    PutBack(IDC_PLATERECV_PLATE, lastPlate_);
    return;
  }
  EnableItem(IDC_PLATERECV_TYPE, false);
  ++quiet_;
  hostrel::SetGridRow(Grid(), static_cast<int>(row));
  --quiet_;
  ReadPlate(static_cast<int>(row));
  if (!item_) return;
  SelectPlateType();
  lastPlate_ = text;
  // ReceivePlate sets state 4, so a plate in state 2 is received here, while one already at 4 or
  // above is just shown. This test is why scanning the same plate twice does not receive it twice.
  if (current_.state < 4) {
    SetPending(true);
    ReceivePlate();
  }
}

// The order matters: the local plate comes first, because its barcode goes into the item that is
// then saved with state 4. True means the plate was received, even if its label could not be
// printed; false means it was not.
bool CPlateReceivingDlg::ReceivePlate() {
  bool label = true;
  {
    // The inner block destroys this printer object before PrintPlateLabel creates its own.
    // Declining to go on without labels returns before anything has been written.
    shipment::LabelPrinter printer;
    if (!printer.Create()) shared::Warning("Trouble creating Barcode Printer object.", kTitle);
    if (!printer.IsReady()) {
      if (shared::YesNo("There is no barcode printer avaliable.\nDo you still wish to receive this plate?\n\nNo Labels "
                        "will be printed.",
                        kTitle) != platform::IDYES)
        return false;
      label = false;
    }
  }
  platform::WaitCursor wait;
  // Both old values are kept because CreateLocalPlate and the line after it overwrite them in the
  // item before the save can fail.
  const int oldState = current_.state;
  const std::string oldBarcode2 = current_.systemBarcode;
  if (!CreateLocalPlate()) {
    shared::Warning("There was a problem trying to insert the plate(s).", kTitle);
    return false;
  }
  shipment::Put(item_.Get(), Plate::State, au::Variant(std::int32_t{4}));
  // A plate counts as received only once the order service has taken it;
  // the local plate stays and a re-scan takes it again.
  if (!shipment::Saved(item_.Get(), Plate::Update)) {
    // Puts the item back as it was. Left at 4, it would fail the state test in ItemChanged and a
    // new scan would not receive the plate.
    shipment::Put(item_.Get(), Plate::State, au::Variant(std::int32_t{oldState}));
    shipment::Put(item_.Get(), Plate::Barcode2, au::Variant(oldBarcode2));
    current_.systemBarcode = oldBarcode2;
    RefreshItem();
    shared::Warning(
        "The order service did not take the received plate " + current_.barcode + ".\nScan it again to receive it.",
        kTitle);
    return false;
  }
  RefreshItem();
  // Without a printer the && skips printing and the question below still comes. When printing was
  // tried and failed, the plate counts as received but the question is left out for this scan.
  if (label && !PrintPlateLabel()) return true;
  if (AllItemsHandled() && shared::YesNo(kKind.allReceived, kTitle) == platform::IDYES) MarkReceived();
  return true;
}

// Looks for a local plate made earlier from the same shipping barcode. If several exist, the one
// with the lowest NumericID is taken; an empty result makes CreateLocalPlate create a new plate.
std::string CPlateReceivingDlg::ExistingLocalPlate(const std::string& shipBarcode) {
  shared::CDatabase db;
  // The connection is tested last, so none is opened when the shipping barcode or the customer
  // database is empty.
  if (shipBarcode.empty() || customerDatabase_.empty() || !OpenOwnConnection(db)) return "";
  shared::CRecordset rs(&db);
  std::string barcode;
  if (rs.Open(shared::CRecordset::forwardOnly,
              shared::FormatSQL("SELECT Barcode FROM &1.tblPlate WHERE ShipBarcode = '" + Doubled(shipBarcode) +
                                    "' ORDER BY NumericID",
                                customerDatabase_)) &&
      !rs.IsEOF())
    rs.GetFieldValue(0, barcode);
  return shared::Trim(barcode);
}

// Looks up the requesting user first, so a failure there ends the work before a plate exists. Then
// it reuses the barcode of an existing plate or creates one, and either way puts the barcode into
// the item.
bool CPlateReceivingDlg::CreateLocalPlate() {
  std::string requester;
  if (!shipment::RequestingUserName(GetInt(trans_.Get(), Trans::CreatedBy), kTitle, &requester)) return false;
  std::string login, fullName, userBarcode;
  ledgerin::GetLoginName(login, fullName, userBarcode);
  au::IDispatch* p = item_.Get();
  const std::string shipBarcode = GetText(p, Plate::Barcode);
  // A plate received before (its order-service update failed) is not made twice.
  std::string barcode = ExistingLocalPlate(shipBarcode);
  if (barcode.empty()) {
    int plateId = 0;
    std::string error;
    const std::string companyId = GetText(trans_.Get(), Trans::CompanyID);
    // The order service names a plate shipped without a primer by primer
    // -1, the plate record by 0; passed on, -1 would be looked up and fail
    // the plate.
    const int primer = std::max(GetInt(p, Plate::PCRPrimerID), 0);
    // Any result but 1 is a failure. A missing plate type is an empty text here, which std::atoi
    // turns into 0.
    if (CreatePlate(&plateId, &barcode, &error, GetInt(p, Plate::NumWells), 0,
                    std::atoi(GetText(p, Plate::PlateTypeID).c_str()), GetText(p, Plate::ReferenceID).c_str(),
                    GetInt(p, Plate::SampleState), "", companyId.c_str(), fullName.c_str(), login.c_str(), primer,
                    shipBarcode.c_str(), GetText(p, Plate::Name).c_str(), GetText(p, Plate::Notes).c_str(),
                    requester.c_str(), requester.c_str(), GetInt(p, Plate::Quality), GetInt(p, Plate::UsageCount), 0, 0,
                    0) != 1)
      return false;
  }
  // Changes the item in memory; ReceivePlate saves it together with the new state, or puts the old
  // barcode back if that save fails.
  shipment::Put(p, Plate::Barcode2, au::Variant(barcode));
  current_.systemBarcode = barcode;
  return true;
}

// Updates the copy in current_ alone; the item of the order service is not touched. ReceivePlate
// takes the state to restore from this copy.
void CPlateReceivingDlg::ShowItemDetails(int state) {
  current_.state = state;
}

// Prints one label from current_.systemBarcode, so a plate must have been read before. Each
// condition that prevents printing has its own message and returns false before a label is added.
bool CPlateReceivingDlg::PrintPlateLabel() {
  shipment::LabelPrinter printer;
  if (!printer.Create()) {
    shared::Warning("Trouble creating Barcode Printer object.", kTitle);
    return false;
  }
  if (!printer.IsReady()) {
    shared::Warning("Trouble communicating with Barcode Printer.", kTitle);
    return false;
  }
  if (customerDatabase_.empty()) {
    shared::Warning("Unable to print label(s).\nCustomer Name is not present.", kTitle);
    return false;
  }
  printer.AddBarcode(current_.systemBarcode, customerDatabase_, "Ship", 1);
  printer.Print();
  return true;
}

// Returns false for a point outside a visible grid, and then no menu is shown. A right click on a
// row selects that row first, so the entries act on what was clicked.
bool CPlateReceivingDlg::BuildGridMenu(QMenu& menu, const QPoint& at) {
  hostrel::CSSDBGrid* grid = Grid();
  if (!grid || !grid->isVisible() || !grid->geometry().contains(at)) return false;
  // The point is in the dialog's coordinates and rowAt expects those of the table's viewport,
  // hence the mapping. Below the last row the result is -1 and the selection stays as it was.
  const int row = grid->Table()->rowAt(grid->Table()->viewport()->mapFrom(this, at).y());
  if (row >= 0) {
    hostrel::ClearSelected(grid);
    hostrel::SetGridRow(grid, row);
    hostrel::SelectCurrentGridRow(grid, 1);
  }
  panelry::GridOutputEntries entries;
  entries.grid = grid;
  entries.printText = "Print Plate Information...";
  entries.exportText = "Export Plate Information...";
  // The header and the proposed name are functions, so the shipment and plate fields are read when
  // they are called, not when the menu is built.
  entries.header = [this] { return "Plate Shipment  (" + ItemText(IDC_PLATERECV_SHIPMENT) + ")"; };
  entries.proposedName = [this] { return ItemText(IDC_PLATERECV_PLATE); };
  panelry::AddGridOutputEntries(menu, entries);
  std::vector<int> rows;
  bool status = hostrel::GetSelGridItems(*grid, rows) > 0;
  // One selected row with a blank status is enough to disable the whole menu, as is an empty
  // selection. Two rows of which one has no status therefore leave every entry grey.
  for (int r : rows) status = status && !shared::TrimRight(grid->CellText(r, 3)).empty();
  for (QAction* action : menu.actions()) action->setEnabled(status);
  return true;
}

// The hit test needs the position inside the dialog, the menu the position on the screen. exec
// returns after the menu has closed, so the local menu lives long enough.
void CPlateReceivingDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  if (BuildGridMenu(menu, event->pos())) menu.exec(event->globalPos());
}

}  // namespace receiving
