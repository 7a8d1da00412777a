// The shared half of the shipment receiving dialogs.

#include "receiving/receiving/ShipmentReceiving.h"

#include <QPushButton>
#include <QTableView>

#include "common/Shared.h"

namespace receiving {

namespace au = platform::automation;

// Carries a scanned shipment from barcode to received state, leaving the scan handling and row
// text to the derived dialog. An edit's change reaches ShipmentChanged or ItemChanged;
// TakeShipment then sets trans_ and AddItemRows fills the grid. State changes are written to item_
// first, and RefreshItem then redraws from it. The counter quiet_ is above 0 while code itself
// writes to the controls, so those writes do not come back as scans. kind_ is a reference, so the
// ShipmentKind must outlive the dialog.
CShipmentReceivingDlg::CShipmentReceivingDlg(const platform::ui::DialogTemplate& dialogTemplate,
                                             const ShipmentKind& kind, QWidget* parent)
    : CBaseDlg(dialogTemplate, parent), kind_(kind) {
  au::CoInitialize();
  OnChange(kind_.shipmentEdit, [this] {
    if (quiet_ == 0) ShipmentChanged();
  });
  OnChange(kind_.itemEdit, [this] {
    if (quiet_ == 0) ItemChanged();
  });
  // Delete writes state 20, which counts as handled because it is not below 4. Undelete writes 3,
  // so the item is open again and holds the shipment back.
  OnCommand(kind_.deleteButton, [this] { SetItemState(20); });
  OnCommand(kind_.undeleteButton, [this] { SetItemState(3); });
  OnCommand(kind_.applyButton, [this] { MarkReceived(); });
  OnCommand(kind_.bogusButton, [] {});
}

CShipmentReceivingDlg::~CShipmentReceivingDlg() {
  // Both pointers are released here because members are destroyed only after this body, when COM
  // would already be closed.
  item_.Reset();
  trans_.Reset();
  au::CoUninitialize();
}

hostrel::CSSDBGrid* CShipmentReceivingDlg::Grid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_SHIPMENT_GRID);
}

bool CShipmentReceivingDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  SetTitle(kind_.caption);
  // A Qt default or auto-default button can be clicked by Return, so both flags are cleared on
  // every button.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  LimitText(kind_.shipmentEdit, 8);
  FocusItem(kind_.shipmentEdit);
  return true;
}

void CShipmentReceivingDlg::SetUpGrid(std::initializer_list<const char*> captions, std::function<void()> choose) {
  hostrel::CSSDBGrid* grid = Grid();
  if (!grid) return;
  int index = 0;
  for (const char* caption : captions) hostrel::AddColumn(grid, caption, 1, 0, index++);
  grid->SetDataMode(hostrel::CSSDataWidget::AddItemMode);
  grid->Table()->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setEnabled(true);
  // Only the row change respects quiet_, since code also moves rows. A click on the row that is
  // already current changes no row, so clicked runs choose as well; choose must bear running twice
  // for one pick.
  QObject::connect(grid, &hostrel::CSSDBGrid::RowColChange, this, [this, choose] {
    if (quiet_ == 0) choose();
  });
  QObject::connect(grid->Table(), &QTableView::clicked, this, [choose] { choose(); });
}

au::ComPtr<au::IDispatch> CShipmentReceivingDlg::FindShipment(const std::string& barcode) {
  au::ComPtr<au::IDispatch> relvo;
  if (au::FAILED(au::CreateObject(shipment::kRelvoProgId, &relvo)) || !relvo) {
    shared::Warning("Trouble creating Online Relvo Manager.", kind_.caption);
    return nullptr;
  }
  au::Variant result;
  shipment::Call(relvo.Get(), kind_.getTransaction, {au::Variant(shared::TrimRight(barcode))}, &result);
  return result.ToDispatch();
}

// trans_ is replaced only after the lookup succeeds, so an unknown barcode leaves the previous
// shipment and item current. item_ is dropped because it belongs to the old shipment.
bool CShipmentReceivingDlg::TakeShipment(const std::string& barcode) {
  au::ComPtr<au::IDispatch> trans = FindShipment(barcode);
  if (!trans) return false;
  trans_ = trans;
  item_.Reset();
  return true;
}

void CShipmentReceivingDlg::ClearItems() {
  ++quiet_;
  Grid()->SetRows(0);
  SetItemText(kind_.itemEdit, "");
  SetItemText(kind_.itemStatusEdit, "");
  --quiet_;
}

void CShipmentReceivingDlg::ShowCustomer() {
  customerDatabase_ = shipment::CustomerDatabaseName(shipment::GetText(trans_.Get(), shipment::Trans::CompanyID));
  SetItemText(kind_.customerEdit, customerDatabase_);
}

void CShipmentReceivingDlg::ShowShipmentState() {
  SetItemText(kind_.createdEdit, shipment::GetText(trans_.Get(), shipment::Trans::DateCreated));
  SetItemText(kind_.statusEdit, shipment::StateName(shipment::GetInt(trans_.Get(), shipment::Trans::State)));
}

// Stops at the first missing item but keeps the rows already added: with a Count of 5 and item 3
// missing, two rows stand and the result is false. The loop breaks rather than returns, so that
// quiet_ is lowered again.
bool CShipmentReceivingDlg::AddItemRows() {
  hostrel::CSSDBGrid* grid = Grid();
  const int count = shipment::GetInt(trans_.Get(), shipment::Trans::Count);
  bool complete = true;
  ++quiet_;
  for (int i = 1; i <= count; ++i) {
    au::ComPtr<au::IDispatch> item = shipment::Item(trans_.Get(), i);
    if (!item) {
      complete = false;
      break;
    }
    hostrel::SSAddItem(grid, RowText(item.Get()).c_str(), -1);
  }
  --quiet_;
  return complete;
}

void CShipmentReceivingDlg::RefreshItem() {
  // The controls are first set as for no item, which is also the final look when item_ is null.
  SetQuietText(kind_.itemEdit, "");
  SetQuietText(kind_.itemStatusEdit, "");
  ShowItem(kind_.deleteButton, true);
  ShowItem(kind_.undeleteButton, false);
  EnableItem(kind_.deleteButton, false);
  EnableItem(kind_.reprintButton, false);
  if (!item_) return;
  const int state = shipment::GetInt(item_.Get(), kind_.itemState);
  ShowItemDetails(state);
  SetItemText(kind_.itemStatusEdit, shipment::StateName(state));
  // State 3 enables Delete, state 4 enables Reprint instead, and state 20 swaps Delete for
  // Undelete while Reprint stays disabled from the reset above.
  if (state == 20) {
    ShowItem(kind_.deleteButton, false);
    ShowItem(kind_.undeleteButton, true);
  } else {
    EnableItem(kind_.deleteButton, state < 4);
    EnableItem(kind_.reprintButton, state >= 4);
  }
  ++quiet_;
  hostrel::ClearSelected(Grid());
  hostrel::UpdateGridRow(Grid(), ItemRow(), RowText(item_.Get()), 1);
  SetItemText(kind_.itemEdit, ItemBarcode());
  --quiet_;
  FocusItem(kind_.itemEdit);
  SelectText(kind_.itemEdit);
}

void CShipmentReceivingDlg::SetPending(bool pending) {
  pending_ = pending;
  EnableItem(kind_.applyButton, pending);
}

void CShipmentReceivingDlg::SetQuietText(int id, const std::string& text) {
  // A counter rather than a flag lets this run inside a section that is already quiet: 1 goes to 2
  // and back to 1, and the outer section stays quiet.
  ++quiet_;
  SetItemText(id, text);
  --quiet_;
}

void CShipmentReceivingDlg::PutBack(int id, const std::string& text) {
  SetQuietText(id, text);
  FocusItem(id);
  SelectText(id, 0, 8);
}

void CShipmentReceivingDlg::SetItemState(int state) {
  if (!item_) return;
  SetPending(true);
  shipment::Put(item_.Get(), kind_.itemState, au::Variant(std::int32_t{state}));
  shipment::Saved(item_.Get(), kind_.itemUpdate);
  RefreshItem();
}

bool CShipmentReceivingDlg::AllItemsHandled() {
  return shipment::AllHandled(trans_.Get(), kind_.itemState);
}

bool CShipmentReceivingDlg::MarkReceived() {
  if (!AllItemsHandled()) {
    shared::Warning(kind_.notAllReceived, kind_.caption);
    return false;
  }
  // A save the order service refused leaves the shipment pending, not received.
  if (!shipment::MarkTransactionReceived(trans_.Get())) {
    shared::Warning(kind_.notSaved, kind_.caption);
    return false;
  }
  SetItemText(kind_.statusEdit, shipment::StateName(shipment::GetInt(trans_.Get(), shipment::Trans::State)));
  // The focus moves before SetPending disables the apply button, which may hold it. The selected
  // text is replaced by the next scan.
  FocusItem(kind_.shipmentEdit);
  SelectText(kind_.shipmentEdit);
  SetPending(false);
  return true;
}

// Without a loaded shipment the dialog closes at once. With every item handled, a shipment state
// below 4 leads to the question, or straight to marking; answering no still closes. With an item
// open, only a yes closes.
void CShipmentReceivingDlg::OnCancel() {
  if (loaded_ && trans_) {
    if (AllItemsHandled()) {
      if (shipment::GetInt(trans_.Get(), shipment::Trans::State) < 4 &&
          (MarksWithoutAsking() || shared::YesNo(kind_.allReceived, kind_.caption) == platform::IDYES))
        MarkReceived();
    } else if (shared::YesNo("The shipment has not been completed.\nAre you sure you want to close this shipment?",
                             kind_.caption) != platform::IDYES) {
      return;
    }
  }
  EndDialog(platform::IDCANCEL);
}

}  // namespace receiving
