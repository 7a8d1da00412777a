#pragma once
// The printing of array production: a batch's barcode label and its array
// job ticket from the batches dialog, and the Print Barcodes dialog for any
// list of barcodes. The label printer ("Brontel.Labelwright") and the job
// ticket ("Ticketry.ArrayJobTicket") are automation objects created by
// ProgID; while one is not registered its caller says that it cannot be
// created and calls nothing.
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "platform/core/Automation.h"

class QWidget;

namespace panelry {

// One label for the batch (the type name as its note) on the label printer.
void PrintBatchLabel(const std::string& barcode, const std::string& batchTypeName);

// The batch as the batches dialog shows it, for its job ticket.
struct JobTicketBatch {
  long batchId = 0;
  std::string barcode;
  std::string designName;  // "<User Defined>" without a design
  int designTips = 0;      // the design list's NumTips
  int plateCount = 0;      // rows of the batch grid
  std::string caption;     // of the batches dialog
};

// The job-ticket object, or null (nothing said) when it cannot be created.
platform::automation::ComPtr<platform::automation::IDispatch> CreateJobTicketObject();
// Fills and prints the ticket of the batch; says why when it cannot.
void PrintJobTicket(platform::automation::IDispatch& ticket, const JobTicketBatch& batch);

// Control ids of the Print Barcodes dialog.
enum : int {
  IDC_LABELS_LIST = 1501,
  IDC_LABELS_CUSTOMER = 1502,
  IDC_LABELS_TYPE = 1503,
  IDC_LABELS_COPIES = 1504,
  IDC_LABELS_PRINT = 1505,
};

// The modal Print Barcodes dialog (template 212): the barcodes in the
// caller's order, each printed with the same number of copies. Its result
// is 1 when its last Print printed, else 0.
class CPrintBarcodesDlg : public hostrel::CBaseDlg {
 public:
  CPrintBarcodesDlg(const std::string& customerName, const std::string& objectType,
                    const std::vector<std::string>& barcodes, QWidget* parent = nullptr);

  void Print();
  int Printed() const { return printed_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override { Print(); }
  void OnCancel() override { EndDialog(printed_); }

 private:
  std::string customerName_, objectType_;
  std::vector<std::string> barcodes_;
  int printed_ = 0;
};

}  // namespace panelry
