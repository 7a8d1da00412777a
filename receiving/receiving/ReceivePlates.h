#pragma once
// Plate shipment receiving: a scanned shipment of the order service, each
// scanned plate created in the customer's database, its new barcode written
// back and labelled, and the shipment marked received.

#include <string>

#include "receiving/receiving/ShipmentReceiving.h"

class QMenu;
class QPoint;

namespace receiving {

enum PlateReceivingControl : int {
  IDC_PLATERECV_SHIPMENT = 1074,
  IDC_PLATERECV_CUSTOMER = 1075,
  IDC_PLATERECV_CREATED = 1076,
  IDC_PLATERECV_STATUS = 1077,
  IDC_PLATERECV_PLATE = 1078,
  IDC_PLATERECV_PLATESTATUS = 1079,
  IDC_PLATERECV_TYPE = 1179,
  IDC_PLATERECV_GRID = IDC_SHIPMENT_GRID,
  IDC_PLATERECV_DELETE = 1080,
  IDC_PLATERECV_UNDELETE = 1022,
  IDC_PLATERECV_REPRINT = 1082,
  IDC_PLATERECV_APPLY = 1083,
  IDC_PLATERECV_ADD = 1081,
  IDC_PLATERECV_BOGUS = 1028,
};

class CPlateReceivingDlg : public CShipmentReceivingDlg {
 public:
  explicit CPlateReceivingDlg(QWidget* parent = nullptr);

  bool LoadPlateShipment(const std::string& barcode);
  bool ReceivePlate();
  bool CreateLocalPlate();
  bool MarkShipmentReceived() { return MarkReceived(); }
  bool AllPlatesHandled() { return AllItemsHandled(); }
  bool PrintPlateLabel();
  // The grid's menu at a point of the dialog: the row under it made current
  // first; false when the point is not over the grid.
  bool BuildGridMenu(QMenu& menu, const QPoint& at);

 protected:
  bool OnInitDialog() override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void ShipmentChanged() override;
  void ItemChanged() override;
  void ShowItemDetails(int state) override;
  int ItemRow() const override { return current_.row; }
  std::string ItemBarcode() const override { return current_.barcode; }
  std::string RowText(shipment::au::IDispatch* plate) const override;

 private:
  struct CurrentPlate {
    int row = -1;
    std::string barcode, systemBarcode, plateType;
    int state = -1;
  };
  hostrel::CSSDBCombo* TypeCombo() const;
  void ReadPlate(int row);
  void ChoosePlate();
  void ChoosePlateType();
  void LoadPlateTypes();
  void SelectPlateType();
  std::string ExistingLocalPlate(const std::string& shipBarcode);

  CurrentPlate current_;
  std::string lastShipment_, lastPlate_;
  bool typesLoaded_ = false;
};

}  // namespace receiving
