// The open orders of the current customer (order rows without a bill code)
// with three actions: edit in the order dialog of the order's kind, cancel,
// or cancel and return the array to the store.

#include <QTableView>
#include <cstdlib>
#include <string>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "platform/core/WaitCursor.h"
#include "receiving/receiving/Connections.h"
#include "receiving/receiving/HybOrders.h"

namespace receiving {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;

// Lists the current customer's unbilled hybridization orders and applies one chosen action to the
// selected one. The query fills the cache orders_, the combo shows it, and a click or a scanned
// barcode makes LoadSelectedOrder read the full record into order_ and set which actions are open.
// Apply then takes the array id and barcode from the selected cache row and the hybridization type
// from order_, so the two have to describe the same order. After a change the list or the details
// are read again before the result text is shown.
constexpr const char* kCaption = "Edit Order";
constexpr int kDetailsGroup = 1300, kActionGroup = 1301, kResultsGroup = 1302;

// Template 146.
const DialogTemplate kEditTemplate{
    kCaption,
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "KIV"},
     {IDC_EDIT_ORDERS, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {kDetailsGroup, ControlKind::GroupBox, "Current Hybridization Order "},
     {IDC_STATIC, ControlKind::Label, "Probe 1", 0, kDetailsGroup},
     {IDC_EDIT_PROBE1, ControlKind::ReadOnlyEdit, "", 0, kDetailsGroup},
     {IDC_STATIC, ControlKind::Label, "Probe 2", 0, kDetailsGroup},
     {IDC_EDIT_PROBE2, ControlKind::ReadOnlyEdit, "", 0, kDetailsGroup},
     {IDC_STATIC, ControlKind::Label, "Contact", 0, kDetailsGroup},
     {IDC_EDIT_CONTACT, ControlKind::ReadOnlyEdit, "", 0, kDetailsGroup},
     {IDC_STATIC, ControlKind::Label, "Hyb Type", 0, kDetailsGroup},
     {IDC_EDIT_HYBTYPE, ControlKind::ReadOnlyEdit, "", 0, kDetailsGroup},
     {IDC_STATIC, ControlKind::Label, "Satellite", 0, kDetailsGroup},
     {IDC_EDIT_SATELLITE, ControlKind::ReadOnlyEdit, "", 0, kDetailsGroup},
     {IDC_STATIC, ControlKind::Label, "State", 0, kDetailsGroup},
     {IDC_EDIT_STATE, ControlKind::ReadOnlyEdit, "", 0, kDetailsGroup},
     {kActionGroup, ControlKind::GroupBox, "Action"},
     {IDC_EDIT_ACTION_EDIT, ControlKind::RadioButton, "Edit Order", platform::ui::Group, kActionGroup},
     {IDC_EDIT_ACTION_CANCEL, ControlKind::RadioButton, "Cancel Order", 0, kActionGroup},
     {IDC_EDIT_ACTION_RETURN, ControlKind::RadioButton, "Cancel Order, Return KIV to KIVStore", 0, kActionGroup},
     {kResultsGroup, ControlKind::GroupBox, "Results"},
     {IDC_EDIT_RESULT, ControlKind::Label, "", 0, kResultsGroup},
     {platform::IDOK, ControlKind::PushButton, "Apply"},
     {platform::IDCANCEL, ControlKind::PushButton, "Close"}}};

// One text of a query on the production database; empty when none.
std::string ProductionText(const std::string& sql) {
  // The connection lives only for this call. A failed open, a failed query and a query without
  // rows all give the same empty text, so a caller cannot tell them apart.
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) return {};
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(sql, kProductionDatabase)) || rs.IsEOF()) return {};
  std::string value;
  rs.GetFieldValue(static_cast<short>(0), value);
  return value;
}

}  // namespace

EditOrderDlg::EditOrderDlg(QWidget* parent)
    : Dialog(kEditTemplate, parent), orders_(std::make_unique<hostrel::CDBQueryResults>()) {
  std::string customerId;
  ledgerin::GetCustomerID(customerId);
  customer_.Fill(customerId);
  connect_ = ConnectString();
}

EditOrderDlg::~EditOrderDlg() = default;

// A store customer gets an error and the dialog ends before the combo is set up or the list is
// read. Otherwise the combo is prepared first, then filled, and the details are loaded last
// because they depend on the selected row.
bool EditOrderDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  if (IsStoreCustomer(customer_.CustomerID)) {
    shared::Error("Orders not allowed in KIVStore database");
    EndDialog(platform::IDCANCEL);
    return true;
  }
  hostrel::CSSDBCombo* orders = Orders();
  // The three columns follow the SELECT in LoadOpenOrders: 0 is the id, 1 the barcode, 2 the
  // state. LoadSelectedOrder and ApplyAction read the cache by these positions, so the query, the
  // captions and those reads have to change together.
  for (int c = 0; c < 3; ++c) orders->GetColumns().Add(static_cast<short>(c));
  orders->GetColumns().Item(0).SetCaption("ID");
  orders->GetColumns().Item(1).SetCaption("Barcode");
  orders->GetColumns().Item(2).SetCaption("State");
  orders->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
  orders->SetDataFieldList("Column 1");
  orders->SetListAutoValidate(false);
  hostrel::ConnectUnboundControl(*orders, *orders_);
  QObject::connect(orders->Table(), &QTableView::clicked, this, [this] { LoadSelectedOrder(); });
  // Filling the list and selecting a row in code may change the text too; loading_ is above zero
  // during that time, so only a change from outside LoadOpenOrders is taken as a scan.
  QObject::connect(orders, &hostrel::CSSDBCombo::TextChanged, this, [this] {
    if (loading_ == 0) ScanOrder();
  });
  // Edit is the starting action. It is set before the first order is loaded, since
  // LoadSelectedOrder looks at the checked action and may move it.
  CheckRadioButton(IDC_EDIT_ACTION_EDIT, IDC_EDIT_ACTION_RETURN, IDC_EDIT_ACTION_EDIT);
  platform::WaitCursor wait;
  connect_ = ConnectString();
  if (!LoadOpenOrders()) {
    // Without an open order the three actions and Apply are disabled, which leaves Close as the
    // way out.
    for (int id : std::initializer_list<int>{IDC_EDIT_ACTION_CANCEL, IDC_EDIT_ACTION_RETURN, IDC_EDIT_ACTION_EDIT,
                                             platform::IDOK})
      EnableItem(id, false);
  } else {
    LoadSelectedOrder();
  }
  return true;
}

// Refills the cache and combo and selects the first row, but does not load that order's details:
// both callers follow a true answer with LoadSelectedOrder. False means that no rows came back.
bool EditOrderDlg::LoadOpenOrders() {
  hostrel::CSSDBCombo* orders = Orders();
  ++loading_;
  hyborders::FillCombo(orders, *orders_, kProductionDatabase,
                       "SELECT KIVProd.NumericID, KIVProd.Barcode, KIVProd.CurState FROM &1.tblHybridization Hyb, "
                       "&1.tblKIVProdInfo AS KIVProd WHERE Hyb.KIVID = KIVProd.NumericID AND Hyb.CustomerID = "
                       "KIVProd.CustomerID AND Hyb.BillCode is NULL AND Hyb.CustomerID = '" +
                           Doubled(customer_.CustomerID) + "' ORDER BY Hyb.KIVID");
  const bool any = orders_->NumRows() > 0;
  if (any) hostrel::SelectUnboundComboItem(orders, 0, *orders_);
  --loading_;
  return any;
}

void EditOrderDlg::ScanOrder() {
  // A barcode not found, or one too long, puts the shown order's barcode
  // back: that order stays chosen and shown.
  if (hostrel::ProcessSScomboScanBarcode(*Orders(), kCaption, true, orders_.get(), "Requested KIV not found."))
    LoadSelectedOrder();
}

// Shows the order of the selected row and decides which actions it permits. It also clears the
// result text, so a caller with a message to show has to write it after this call.
void EditOrderDlg::LoadSelectedOrder() {
  const long row = hostrel::GetComboRow(Orders());
  if (row < 0 || row >= orders_->NumRows()) return;
  const std::int32_t kivId = orders_->GetInt(static_cast<int>(row), 0);
  // Read into a local first, so that a failed read leaves order_ and the shown fields as they
  // were.
  Hybridization read;
  if (!read.ReadHybridization(customer_.CustomerID, kivId)) return;
  order_ = read;
  const int state = orders_->GetInt(static_cast<int>(row), 2);
  SetItemText(IDC_EDIT_STATE, panelry::GetKivStateDisplayString(state));
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) return;
  std::string probe1, probe2;
  order_.GetProbeBarcode(probe1, db, 1);
  order_.GetProbeBarcode(probe2, db, 2);
  std::string typeName;
  {
    shared::CRecordset rs(&db);
    if (rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL("SELECT Name FROM &1.tblHybType WHERE HybTypeID = " +
                                                                       std::to_string(order_.HybTypeID),
                                                                   kProductionDatabase)) &&
        !rs.IsEOF())
      rs.GetFieldValue(static_cast<short>(0), typeName);
  }
  db.Close();
  // Three outcomes: "<None>" when the order has no satellite id above zero, the name when the
  // look-up finds it, and an empty text when the look-up fails or finds no row.
  std::string satellite = "<None>";
  if (order_.SatelliteID > 0) {
    shared::CDatabase own;
    satellite.clear();
    if (OpenOwnConnection(own)) {
      shared::CRecordset rs(&own);
      if (rs.Open(shared::CRecordset::forwardOnly,
                  shared::FormatSQL("SELECT SatelliteID, SatelliteName FROM &1.tblSatellite WHERE CustomerId = '" +
                                        Doubled(customer_.CustomerID) +
                                        "' AND SatelliteID = " + std::to_string(order_.SatelliteID),
                                    kProductionDatabase)) &&
          !rs.IsEOF())
        rs.GetFieldValue(static_cast<short>(1), satellite);
    }
  }
  SetItemText(IDC_EDIT_PROBE1, probe1);
  SetItemText(IDC_EDIT_PROBE2, probe2);
  SetItemText(IDC_EDIT_HYBTYPE, Trimmed(typeName));
  SetItemText(IDC_EDIT_CONTACT, order_.GetContact());
  SetItemText(IDC_EDIT_SATELLITE, satellite);
  SetItemText(IDC_EDIT_RESULT, "");
  // Return is open only to negative array ids, so a Return choice left from the previous order
  // moves to Cancel before the button is disabled. For example, going from id -57 to id 57 with
  // Return checked leaves Cancel checked.
  if (kivId > 0 && IsItemChecked(IDC_EDIT_ACTION_RETURN))
    CheckRadioButton(IDC_EDIT_ACTION_EDIT, IDC_EDIT_ACTION_RETURN, IDC_EDIT_ACTION_CANCEL);
  // Only an order still in kStateHybOrder can be cancelled. There, id -57 may be cancelled or
  // returned, while id 57 may only be cancelled.
  if (state == kStateHybOrder) {
    EnableItem(IDC_EDIT_ACTION_CANCEL, true);
    EnableItem(IDC_EDIT_ACTION_RETURN, kivId < 0);
  } else {
    // In another state Edit is the one action left. This also overrides the move to Cancel made
    // above, so the checked button is not a disabled one.
    CheckRadioButton(IDC_EDIT_ACTION_EDIT, IDC_EDIT_ACTION_RETURN, IDC_EDIT_ACTION_EDIT);
    EnableItem(IDC_EDIT_ACTION_CANCEL, false);
    EnableItem(IDC_EDIT_ACTION_RETURN, false);
  }
}

// Apply carries the IDOK id, but nothing here ends the dialog, so several orders can be handled in
// one session.
void EditOrderDlg::OnOK() {
  ApplyAction();
}

void EditOrderDlg::ApplyAction() {
  const long row = hostrel::GetComboRow(Orders());
  // No selected row, or one beyond the cache, makes Apply do nothing and leaves the earlier result
  // text.
  if (row < 0 || row >= orders_->NumRows()) return;
  const std::int32_t kivId = orders_->GetInt(static_cast<int>(row), 0);
  const std::string barcode = orders_->Get(static_cast<int>(row), 1);
  const int action = GetCheckedRadioButton(IDC_EDIT_ACTION_EDIT, IDC_EDIT_ACTION_RETURN);
  std::string result;
  if (action == IDC_EDIT_ACTION_EDIT) {
    // The type's AnalysisObjectID picks the dialog: 2 opens the manual one, any other number the
    // QC one.
    const int kind = std::atoi(ProductionText("SELECT AnalysisObjectID FROM &1.tblHybType WHERE HybTypeID = " +
                                              std::to_string(order_.HybTypeID))
                                   .c_str());
    std::unique_ptr<HybOrderDlgBase> edit;
    if (kind == 2)
      edit = std::make_unique<ManualHybOrderDlg>(this);
    else
      edit = std::make_unique<QCHybOrderDlg>(this);
    // InitForEdit has to come before DoModal, because it switches the dialog to edit mode and
    // reads the order to be changed.
    if (!edit->InitForEdit(kivId, barcode)) {
      result = "Initialization Failed! KivID = " + std::to_string(kivId) + ", Barcode = " + barcode;
    } else if (edit->DoModal() == platform::IDOK) {
      result = edit->ResultMessage();
      // The edit may have changed the probes, contact or type, so the record is read again. This
      // clears the result label, but the message is safe in the local result until the end.
      LoadSelectedOrder();
    } else {
      result = "Edit order cancelled";
    }
  } else {
    const bool giveBack = action == IDC_EDIT_ACTION_RETURN;
    Hybridization cancel;
    // The cancelling record starts empty; the customer is set first, and the array id goes in with
    // the call.
    cancel.SetKivCustomer(customer_.CustomerID);
    const int answer = cancel.CancelHybOrder(kivId, giveBack ? 1 : 0);
    const char* outcome = answer == Hybridization::kCancelDone ? "succeeded." : "failed.";
    result = "Cancellation of hyb order for KIV " + barcode + " " + outcome;
    // Cancelling and returning are one call with one answer, so both sentences get the same
    // outcome. A successful return of barcode 123 reads "Cancellation of hyb order for KIV 123
    // succeeded.  Return to KivStore succeeded."
    if (giveBack) result += std::string("  Return to KivStore ") + outcome;
    if (answer == Hybridization::kCancelDone) {
      // The last open order cancelled leaves nothing to act on, as at opening.
      const bool any = LoadOpenOrders();
      for (int id : std::initializer_list<int>{IDC_EDIT_ACTION_CANCEL, IDC_EDIT_ACTION_RETURN, IDC_EDIT_ACTION_EDIT,
                                               platform::IDOK})
        if (!any) EnableItem(id, false);
      // The refilled list stands on its first row, not beside the cancelled one, and that row's
      // details still have to be loaded.
      if (any) LoadSelectedOrder();
    }
  }
  // Written last, since LoadSelectedOrder empties this label on the paths that reload.
  SetItemText(IDC_EDIT_RESULT, result);
}

}  // namespace receiving
