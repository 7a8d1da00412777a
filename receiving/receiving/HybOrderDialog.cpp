// The base of the hybridization order dialogs. A scanned barcode ends with
// Return, which presses no button here: the dialog answers the default
// button question with none, and no button is a default one.

#include "receiving/receiving/HybOrderDialog.h"

#include <QPushButton>
#include <cstdlib>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "receiving/receiving/Connections.h"
#include "receiving/receiving/HybOrders.h"

namespace receiving {

namespace au = platform::automation;

// Carries what the order dialogs share, from reading or filling an order to ending the dialog. A
// new order goes through the derived OrderDisplayedHyb, and the orders held in transaction_ stay
// open until OnOK commits them or OnCancel undoes them. A change to an existing order starts with
// InitForEdit before the dialog runs, which fills displayed_, and PlaceOrder writes that record.
// Both ways of closing keep the dialog open while the transaction is unsettled, and release the
// job ticket only once it may end.
HybOrderDlgBase::HybOrderDlgBase(const platform::ui::DialogTemplate& dialogTemplate, QWidget* parent)
    : Dialog(dialogTemplate, parent) {
  connect_ = ConnectString();
  std::string customerId;
  ledgerin::GetCustomerID(customerId);
  customer_.Fill(customerId);
  // The high word says that an answer is given and the low word is the button id: 0x534B shifted
  // by 16 is 0x534B0000, whose id 0 names no button.
  OnMessage(DM_GETDEFID,
            [](platform::ui::WPARAM, platform::ui::LPARAM) -> platform::ui::LRESULT { return DC_HASDEFID << 16; });
}

HybOrderDlgBase::~HybOrderDlgBase() = default;

bool HybOrderDlgBase::OnInitDialog() {
  Dialog::OnInitDialog();
  // Qt makes push buttons in a dialog auto-default, so Return could press one. The loop reaches
  // only buttons that exist now, after the base has run.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  return true;
}

void HybOrderDlgBase::DoDataExchange(platform::ui::DataExchange& dx) {
  dx.Text(IDC_HYBORDER_NOTES, notes_);
}

// Edit mode is set even when the read fails, so on 0 the caller should drop the dialog, as
// EditOrderDlg does.
int HybOrderDlgBase::InitForEdit(std::int32_t kivId, const std::string& arrayBarcode) {
  editMode_ = true;
  if (!displayed_.ReadHybridization(customer_.CustomerID, kivId)) return 0;
  editedArrayBarcode_ = arrayBarcode;
  return 1;
}

int HybOrderDlgBase::PlaceOrder() {
  if (displayed_.OrderHyb()) {
    resultMessage_ = "Hybridization Order has been successfully changed.";
    return 1;
  }
  resultMessage_ = "Error Ordering Hybridization.";
  return 0;
}

int HybOrderDlgBase::CreateJobTicket() {
  jobTicketFlag_ = au::SUCCEEDED(au::CreateObject("Ticketry.HybJobTicket", &jobTicket_)) && jobTicket_;
  if (!jobTicketFlag_) shared::Warning("Unable to create Job Ticket object.", "Job Ticket");
  return jobTicketFlag_ ? 1 : 0;
}

void HybOrderDlgBase::ReleaseJobTicket() {
  jobTicket_.Reset();
  jobTicketFlag_ = false;
}

void HybOrderDlgBase::ClearProbeSelection() {
  for (int id : {IDC_HYBORDER_PROBE1_ID, IDC_HYBORDER_PROBE1_NAME, IDC_HYBORDER_PROBE1_LABEL, IDC_HYBORDER_PROBE2_ID,
                 IDC_HYBORDER_PROBE2_NAME, IDC_HYBORDER_PROBE2_LABEL})
    SetItemText(id, "");
  // The ids go together with the texts: OnOK judges by the texts, while FillHybridization takes
  // the ids.
  probe1Id_ = probe2Id_ = 0;
}

int HybOrderDlgBase::FillHybridization(Hybridization& order, const CustomerDatabase& arrayCustomer,
                                       const CustomerDatabase& sampleCustomer) {
  const int selected = GetCurSel(IDC_HYBORDER_TYPE);
  // No selected type gives type id 0.
  const int type = selected >= 0 ? static_cast<int>(GetItemData(IDC_HYBORDER_TYPE, selected)) : 0;
  order.SetProbeID(1, probe1Id_);
  order.SetProbeID(2, probe2Id_);
  order.SetHybTypeID(type);
  order.SetNotes(ItemText(IDC_HYBORDER_NOTES));
  order.SetOrderedBy(ledgerin::GetCurrentUserId());
  order.SetProbeFromStore(1, 0);
  order.SetProbeFromStore(2, 0);
  order.SetContact(contact_);
  order.SetSatelliteID(0);
  // A changed order keeps the array and customers it was read with; only a new one takes them from
  // the dialog.
  if (editMode_) return 0;
  auto* arrays = ItemAs<hostrel::CSSDBCombo>(IDC_HYBORDER_ARRAY);
  order.SetKivID(arrays ? std::atoi(hostrel::GetComboText(arrays, 0).c_str()) : 0);
  order.SetKivCustomer(arrayCustomer.CustomerID);
  order.SetProbeCustomer(sampleCustomer.CustomerID);
  order.SetOrderCustomer(customer_.CustomerID);
  return IsStoreCustomer(arrayCustomer.CustomerID) ? 1 : 0;
}

int HybOrderDlgBase::GetBatchBarcode(const std::string& arrayBarcode) {
  return hyborders::LookUpBatchBarcode(customer_.DatabaseName, arrayBarcode, batchBarcode_);
}

// An empty transaction needs no commit. After a failed commit, declining the undo keeps the dialog
// open.
int HybOrderDlgBase::FinishTransaction() {
  if (transaction_.GetCount() == 0) return 1;
  if (transaction_.CommitTransaction()) return 1;
  if (shared::OkCancel("Your transaction failed.\nWould you like to undo the transacion?\nOK will undo all previous "
                       "orders.") != platform::IDOK)
    return 0;
  transaction_.UndoTransaction();
  return 1;
}

void HybOrderDlgBase::OnOK() {
  // Both probes shown and status 0 mean an order may have been set up but not placed. The question
  // comes before the commit, so a last order can still be included.
  if (!ItemText(IDC_HYBORDER_PROBE1_ID).empty() && !ItemText(IDC_HYBORDER_PROBE2_ID).empty() && orderStatus_ == 0 &&
      shared::YesNo("Would you like to include in your \norder the hyb currently displayed?", "Order Hybridization") ==
          platform::IDYES)
    OrderDisplayedHyb();
  if (!FinishTransaction()) return;
  ReleaseJobTicket();
  EndDialog(platform::IDOK);
}

// With no orders placed it closes at once; declining the undo, or a failed rollback, keeps it
// open.
void HybOrderDlgBase::OnCancel() {
  if (transaction_.GetCount() > 0) {
    if (shared::OkCancel("Would you like to undo the transacion?\nOK will undo all previous orders.") != platform::IDOK)
      return;
    if (!transaction_.UndoTransaction()) {
      shared::Error("Transaction rollback failed");
      return;
    }
  }
  ReleaseJobTicket();
  EndDialog(platform::IDCANCEL);
}

}  // namespace receiving
