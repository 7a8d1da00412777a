#pragma once
// Sample (probe) shipment receiving: each scanned item's Cy3 and Cy5 samples
// created in the customer's database, their barcodes written back, labels
// queued for every stage the material still goes through, and the shipment
// marked received; and the small dialog that prints extra labels.

#include <string>

#include "platform/ui/Dialog.h"
#include "receiving/receiving/ShipmentReceiving.h"

namespace receiving {

enum SampleReceivingControl : int {
  IDC_PROBERECV_SHIPMENT = 1000,
  IDC_PROBERECV_CUSTOMER = 1001,
  IDC_PROBERECV_CREATED = 1002,
  IDC_PROBERECV_STATUS = 1004,
  IDC_PROBERECV_POSTATUS = 1236,
  IDC_PROBERECV_ITEM = 1016,
  IDC_PROBERECV_ITEMSTATUS = 1008,
  IDC_PROBERECV_CY3 = 1017,
  IDC_PROBERECV_CY5 = 1018,
  IDC_PROBERECV_GRID = IDC_SHIPMENT_GRID,
  IDC_PROBERECV_DELETE = 1006,
  IDC_PROBERECV_UNDELETE = 1022,
  IDC_PROBERECV_REPRINT = 1021,
  IDC_PROBERECV_APPLY = 1007,
  IDC_PROBERECV_ADD = 1005,
  IDC_PROBERECV_BOGUS = 1028,
  // Print Extra Barcodes.
  IDC_EXTRA_CY3 = 1021,
  IDC_EXTRA_CY5 = 1022,
  IDC_EXTRA_CY3COPIES = 1023,
  IDC_EXTRA_CY5COPIES = 1024,
};

class CExtraBarcodesDlg : public platform::ui::Dialog {
 public:
  CExtraBarcodesDlg(const std::string& cy3, const std::string& cy5, int cy3Copies, int cy5Copies,
                    QWidget* parent = nullptr);
  int Cy3Copies() const { return cy3Copies_; }
  int Cy5Copies() const { return cy5Copies_; }

 protected:
  void DoDataExchange(platform::ui::DataExchange& dx) override;

 private:
  std::string cy3_, cy5_;
  int cy3Copies_, cy5Copies_;
};

class CProbeReceivingDlg : public CShipmentReceivingDlg {
 public:
  explicit CProbeReceivingDlg(QWidget* parent = nullptr);
  ~CProbeReceivingDlg() override;

  bool LoadProbeShipment(const std::string& barcode);
  void AutoReceiveProbes();
  bool ReceiveProbeItem(bool refresh);
  bool CreateLocalProbes();
  bool QueueProbeLabels(int cy3Copies, int cy5Copies);
  bool MarkProbeShipmentReceived() { return MarkReceived(); }
  bool AllProbesHandled() { return AllItemsHandled(); }

 protected:
  bool OnInitDialog() override;
  void ShipmentChanged() override;
  void ItemChanged() override;
  void ShowItemDetails(int state) override;
  int ItemRow() const override { return row_; }
  std::string ItemBarcode() const override;
  std::string RowText(shipment::au::IDispatch* item) const override;
  bool MarksWithoutAsking() const override { return proxy_; }

 private:
  void ChooseItem();
  void Reprint();

  shipment::LabelPrinter printer_;
  int row_ = -1;
  std::string lastItem_;
  bool proxy_ = false, printerAvailable_ = false;
};

}  // namespace receiving
