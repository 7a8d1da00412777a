#pragma once
// What plate and sample shipment receiving share: a shipment (an order-
// service transaction) scanned by its barcode, its items in a grid, items
// deleted and undeleted, the shipment marked received once every item is
// handled, and the questions when the dialog closes.

#include <string>

#include "dialogmanager/Hostrel.h"
#include "receiving/receiving/ShipmentObjects.h"

namespace receiving {

// The shipment grid, the same id in both dialogs.
inline constexpr int IDC_SHIPMENT_GRID = 1049;

struct ShipmentKind {
  const char* caption;
  shipment::au::DISPID getTransaction;  // of the order service
  shipment::au::DISPID itemState, itemUpdate;
  const char* allReceived;     // the question once every item is handled
  const char* notAllReceived;  // the refusal to mark an open shipment
  const char* notSaved;        // the order service did not save it received
  int shipmentEdit, statusEdit, itemEdit, applyButton, deleteButton, undeleteButton, bogusButton;
  int customerEdit, createdEdit, itemStatusEdit, reprintButton;
};

class CShipmentReceivingDlg : public hostrel::CBaseDlg {
 public:
  ~CShipmentReceivingDlg() override;

  // True when every item has a state of 4 or more.
  bool AllItemsHandled();
  // The shipment marked received; false (after its warning) while an item is
  // open or when the order service did not save it.
  bool MarkReceived();

 protected:
  CShipmentReceivingDlg(const platform::ui::DialogTemplate& dialogTemplate, const ShipmentKind& kind, QWidget* parent);

  bool OnInitDialog() override;
  // Return reaches no button: the scanner sends it after every barcode.
  void OnOK() override {}
  void OnCancel() override;

  // A scanned or typed shipment barcode, and item barcode.
  virtual void ShipmentChanged() = 0;
  virtual void ItemChanged() = 0;
  // The current item shown again after its state changed: its state, the
  // buttons that go with it, its grid row and its barcode.
  void RefreshItem();
  // What a kind shows of the current item besides its state.
  virtual void ShowItemDetails(int /*state*/) {}
  // The current item's grid row and barcode.
  virtual int ItemRow() const = 0;
  virtual std::string ItemBarcode() const = 0;
  // An item's grid row as text.
  virtual std::string RowText(shipment::au::IDispatch* item) const = 0;
  // Whether a complete shipment is marked received without asking (proxy orders).
  virtual bool MarksWithoutAsking() const { return false; }

  hostrel::CSSDBGrid* Grid() const;
  // The grid's columns; choose runs when the user picks a row.
  void SetUpGrid(std::initializer_list<const char*> captions, std::function<void()> choose);
  // The shipment of the barcode from the order service; null when there is
  // none (after a warning when the order service cannot be created).
  shipment::au::ComPtr<shipment::au::IDispatch> FindShipment(const std::string& barcode);
  // The shipment of the barcode made current, no item chosen; false when
  // there is none.
  bool TakeShipment(const std::string& barcode);
  // The grid, the item barcode and its state emptied.
  void ClearItems();
  // The shipment's customer database, looked up and shown.
  void ShowCustomer();
  // The shipment's date and state shown.
  void ShowShipmentState();
  // A grid row for each item; false when an item could not be read.
  bool AddItemRows();
  // The current item's state written through the order service (Delete, UnDelete).
  void SetItemState(int state);
  void SetPending(bool pending);
  // Puts a text back into an edit without acting on it, and selects it.
  void PutBack(int id, const std::string& text);
  void SetQuietText(int id, const std::string& text);

  const ShipmentKind& kind_;
  shipment::au::ComPtr<shipment::au::IDispatch> trans_, item_;
  std::string customerDatabase_;
  bool loaded_ = false, pending_ = false;
  int quiet_ = 0;
};

}  // namespace receiving
