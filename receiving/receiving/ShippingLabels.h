#pragma once
// Shipment barcode labels sent out before customers ship: a block of
// shipment numbers reserved for a company in the order service, one "Ship"
// label per barcode and optionally a "Copy".

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

namespace receiving {

enum ShippingLabelsControl : int {
  IDC_SHIPLABELS_COMPANY = 1026,
  IDC_SHIPLABELS_COUNT = 1025,
  IDC_SHIPLABELS_DUPLICATES = 1029,
  IDC_SHIPLABELS_DEMOID = 1052,
  IDC_SHIPLABELS_PRINT = 1027,
};

class CShippingLabelsDlg : public platform::ui::Dialog {
 public:
  explicit CShippingLabelsDlg(QWidget* parent = nullptr);

  // Reserves, builds and prints the labels; false after a message.
  bool PrintShipmentLabels();

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;

 private:
  void CompanyChanged();

  std::vector<std::string> prefixes_;
  int count_ = 100;
  int duplicates_ = 1;
  std::string demoId_ = "1";
};

}  // namespace receiving
