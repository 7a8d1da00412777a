#pragma once
// The base of the hybridization order dialogs: the order on show, the
// current customer, the job-ticket printer and the transaction of the orders
// placed since the dialog opened, finished or undone when it ends.

#include <cstdint>
#include <string>

#include "platform/core/Automation.h"
#include "platform/ui/Dialog.h"
#include "receiving/receiving/Hybridization.h"

namespace receiving {

enum HybOrderControl : int {
  IDC_HYBORDER_TYPE = 1121,
  IDC_HYBORDER_ARRAY = 1014,
  IDC_HYBORDER_PROBES = 1062,
  IDC_HYBORDER_NOTES = 1005,
  IDC_HYBORDER_PROBE1_ID = 1024,
  IDC_HYBORDER_PROBE1_NAME = 1019,
  IDC_HYBORDER_PROBE1_LABEL = 1001,
  IDC_HYBORDER_PROBE2_ID = 1025,
  IDC_HYBORDER_PROBE2_NAME = 1003,
  IDC_HYBORDER_PROBE2_LABEL = 1004,
};

// The dialog manager's question for the default push button, and the flag
// of its answer.
inline constexpr unsigned DM_GETDEFID = platform::ui::WM_USER + 0;
inline constexpr std::intptr_t DC_HASDEFID = 0x534B;

class HybOrderDlgBase : public platform::ui::Dialog {
 public:
  HybOrderDlgBase(const platform::ui::DialogTemplate& dialogTemplate, QWidget* parent = nullptr);
  ~HybOrderDlgBase() override;

  // Edits the order of one array; 0 when it has none.
  int InitForEdit(std::int32_t kivId, const std::string& arrayBarcode);
  int PlaceOrder();
  int CreateJobTicket();
  void ClearProbeSelection();
  // Fills an order from the dialog; 1 when the array comes from the store.
  int FillHybridization(Hybridization& order, const CustomerDatabase& arrayCustomer,
                        const CustomerDatabase& sampleCustomer);
  // The batch barcode of an array of the customer or the store; 1 when the query ran.
  int GetBatchBarcode(const std::string& arrayBarcode);
  // 1 when the dialog may end, 0 when it must stay open.
  int FinishTransaction();
  // The action of the derived dialog's order button.
  virtual void OrderDisplayedHyb() = 0;

  HybOrderTransaction& Transaction() { return transaction_; }
  const std::string& ResultMessage() const { return resultMessage_; }
  const std::string& BatchBarcode() const { return batchBarcode_; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  void OnOK() override;
  void OnCancel() override;
  void ReleaseJobTicket();

  int orderStatus_ = 0;  // 0 available, 1 ordered not hybridized, 2 hybridized
  std::string resultMessage_;
  bool editMode_ = false;
  HybOrderTransaction transaction_;
  std::string editedArrayBarcode_;
  Hybridization displayed_;
  CustomerDatabase customer_;
  std::string connect_;
  std::string notes_;
  std::string contact_;
  std::int32_t probe1Id_ = 0, probe2Id_ = 0;
  std::string batchBarcode_;
  bool jobTicketFlag_ = false;
  platform::automation::ComPtr<platform::automation::IDispatch> jobTicket_;
};

}  // namespace receiving
