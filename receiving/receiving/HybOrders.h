#pragma once
// The hybridization order dialogs built on HybOrderDlgBase: the manual
// order, the QC order, the redo of an order line's hybridizations, the
// edit-or-cancel dialog of open orders, and the lists and job tickets they
// share.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "receiving/receiving/HybOrderDialog.h"

namespace receiving {

enum HybOrdersControl : int {
  IDC_ORDER_FIND = 1051,
  IDC_ORDER_GRADE = 1243,
  IDC_ORDER_CONTACT = 1006,
  IDC_ORDER_BUTTON = 1182,
  // Manual order.
  IDC_MANUAL_DESIGN = 1015,
  IDC_MANUAL_GRADE_LABEL = 1247,
  IDC_MANUAL_DESIGN_LABEL = 1127,
  IDC_MANUAL_TYPE_LABEL = 1251,
  IDC_MANUAL_ARRAY_LABEL = 1125,
  IDC_MANUAL_EDIT_LABEL = 1123,
  IDC_MANUAL_EDIT_BARCODE = 1124,
  IDC_MANUAL_SATELLITE = 1183,
  IDC_MANUAL_ORDER_LINE = 1007,
  IDC_MANUAL_JOB_TICKET = 1028,
  IDC_MANUAL_GENERATE_TICKET = 1259,
  // QC order.
  IDC_QC_BATCH = 1059,
  IDC_QC_BATCH_LABEL = 1128,
  IDC_QC_ARRAY_LABEL = 1129,
  IDC_QC_ARRAY_CURRENT = 1119,
  IDC_QC_ARRAY_STORE = 1120,
  IDC_QC_PROBE_TYPE = 1065,
  IDC_QC_PROBE_CURRENT = 1117,
  IDC_QC_PROBE_STORE = 1118,
  IDC_QC_STATE = 1122,
  IDC_QC_JOB_TICKET = 1258,
  // Edit or cancel.
  IDC_EDIT_ORDERS = 1014,
  IDC_EDIT_PROBE1 = 1026,
  IDC_EDIT_PROBE2 = 1027,
  IDC_EDIT_CONTACT = 1028,
  IDC_EDIT_HYBTYPE = 1022,
  IDC_EDIT_SATELLITE = 1023,
  IDC_EDIT_STATE = 1024,
  IDC_EDIT_ACTION_EDIT = 1111,
  IDC_EDIT_ACTION_CANCEL = 1112,
  IDC_EDIT_ACTION_RETURN = 1113,
  IDC_EDIT_RESULT = 1132,
  // Redo.
  IDC_REDO_ORDER_LINE = 1248,
  IDC_REDO_SEARCH = 1250,
  IDC_REDO_CUSTOMER = 1008,
  IDC_REDO_SATELLITE = 1009,
  IDC_REDO_GRID = 1249,
  IDC_REDO_JOB_TICKET = 1258,
  IDC_REDO_LINE_PROBE1 = 1252,
  IDC_REDO_LINE_PROBE2 = 1253,
  IDC_REDO_LINE_NAME1 = 1254,
  IDC_REDO_LINE_NAME2 = 1255,
  IDC_REDO_LINE_REF1 = 1256,
  IDC_REDO_LINE_REF2 = 1257,
  IDC_REDO_DESIGN = 1020,
  // Order-service orders.
  IDC_SERVICE_BARCODE = 1030,
  IDC_SERVICE_DATABASE = 1085,
  IDC_SERVICE_CREATED = 1002,
  IDC_SERVICE_PO_STATUS = 1236,
  IDC_SERVICE_STATUS = 1031,
  IDC_SERVICE_SATELLITE = 1250,
  IDC_SERVICE_PO_OVERRIDE = 1238,
  IDC_SERVICE_LINES = 1032,
  IDC_SERVICE_CY3_BARCODE = 1042,
  IDC_SERVICE_CY3_NAME = 1043,
  IDC_SERVICE_CY5_BARCODE = 1044,
  IDC_SERVICE_CY5_NAME = 1045,
  IDC_SERVICE_REQUESTED = 1048,
  IDC_SERVICE_PRODUCT = 1053,
  IDC_SERVICE_PRODUCT_LABEL = 1047,
  IDC_SERVICE_BATCH = 1049,
  IDC_SERVICE_GRADE = 1245,
  IDC_SERVICE_ARRAY = 1051,
  IDC_SERVICE_CONFIRM = 1041,
  IDC_SERVICE_CLEAR = 1050,
  IDC_SERVICE_DELETE = 1006,
  IDC_SERVICE_JOB_TICKET = 1007,
  IDC_SERVICE_SAVE = 4,
  IDC_SERVICE_CANCEL = 3,
  IDC_SERVICE_REDO = 1248,
};

namespace hyborders {

// The probes of a customer database labelled Cy3 or Cy5 (any case), newest
// first, into an add-item combo; after "Database Error: " false.
bool LoadProbes(hostrel::CSSDBCombo* probes, const std::string& customerDatabase);
// The hybridization types of the condition ("(AnalysisObjectID = 2) ",
// ...) into a drop-down list with their ids, the first selected.
void LoadHybTypes(platform::ui::Dialog& dialog, int id, const std::string& whereClause, int first, int second = -1);
// The array grades with the given qualities into an add-item combo (name,
// quality); "Customer" is chosen, else the first. The chosen quality, or 1.
int LoadGrades(hostrel::CSSDBCombo* grades, const std::string& qualities);
// The array list of a design in the customer database, with the store's
// arrays of the same design after them for a store design (design id as
// the customer's batch types name it: negative for a store design).
std::string ArrayListSql(const std::string& batchColumn, std::int32_t customerDesignId, const std::string& customerId,
                         int grade, long location);
// The path of a ticket template below the server share, as this machine opens it.
std::string TemplatePath(const std::string& templateName);
// Puts the properties in their order, then prints; false with the
// ticket's message.
bool PrintTicket(platform::automation::IDispatch* ticket,
                 const std::vector<std::pair<std::string, std::string>>& properties, std::string& message);
// Takes the sample of a row of an add-item probe list into the Probe 1
// (Cy3) or Probe 2 (Cy5) fields: 1 taken, 0 another label, -1 the sample
// no longer exists in the database (the caller reloads the list).
int TakeListedProbe(platform::ui::Dialog& dialog, hostrel::CSSDBCombo* probes, int row, const std::string& database,
                    std::int32_t& probe1Id, std::int32_t& probe2Id);
// The sample search; the row of the chosen sample in the probe list, selected, or -1.
int FindListedProbe(hostrel::CSSDBCombo* probes);
// The batch barcode of an array of the customer or the store, "<Not
// available>" when none; 0 (and an empty text) when the query cannot run or
// there is no customer database.
int LookUpBatchBarcode(const std::string& customerDatabase, const std::string& arrayBarcode, std::string& batchBarcode);
// Runs the query into the combo's cache to the end and shows its rows.
void FillCombo(hostrel::CSSDBCombo* combo, hostrel::CDBQueryResults& cache, const std::string& databases,
               const std::string& sql);
// An id text from a grid or a combo as a number; false when it is none.
bool IdFromText(const std::string& text, std::int32_t& id);

}  // namespace hyborders

// Standard hybridizations ordered by hand, or one standard order changed.
class ManualHybOrderDlg : public HybOrderDlgBase {
 public:
  explicit ManualHybOrderDlg(QWidget* parent = nullptr);
  ~ManualHybOrderDlg() override;
  void OrderDisplayedHyb() override;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;

 private:
  int LoadSatellites();
  void LoadDesigns();
  void LoadArrayList();
  void TakeProbe(int row);
  void FindProbe();
  int PrintJobTicket();
  bool EditSetUp();
  hostrel::CSSDBCombo* Combo(int id) const { return ItemAs<hostrel::CSSDBCombo>(id); }

  std::string satellite_;
  std::string orderLine_ = "<Manual Order>";
  std::string probe1Barcode_, probe2Barcode_;
  int generateTicket_ = 1;
  int grade_ = 1;
  int kivState_ = 0;
  std::string locationName_;
  long location_ = -1;
  std::unique_ptr<hostrel::CDBQueryResults> arrays_;
  int loading_ = 0;
};

// Quality-control hybridizations from the current database or the store.
class QCHybOrderDlg : public HybOrderDlgBase {
 public:
  explicit QCHybOrderDlg(QWidget* parent = nullptr);
  ~QCHybOrderDlg() override;
  void OrderDisplayedHyb() override;
  int OrderStatus() const { return orderStatus_; }

 protected:
  bool OnInitDialog() override;

 private:
  void SetProbeSource(const std::string& customerId);
  void LoadProbeList();
  void SetArraySource(const std::string& customerId);
  void ChooseBatch();
  void LoadArrays();
  void Availability();
  void TakeProbe();
  void PrintJobTicket();
  hostrel::CSSDBCombo* Combo(int id) const { return ItemAs<hostrel::CSSDBCombo>(id); }

  bool qcDatabase_ = false;
  CustomerDatabase probeSource_, arraySource_;
  std::int32_t batchId_ = 0;
  int probe1Type_ = 0, probe2Type_ = 0;
  std::unique_ptr<hostrel::CDBQueryResults> probeTypes_, probes_, batches_, arrays_;
  int loading_ = 0;
};

// The open orders of the current customer: edit one in the manual or QC
// order dialog, or cancel it, with or without returning its array to the store.
class EditOrderDlg : public platform::ui::Dialog {
 public:
  explicit EditOrderDlg(QWidget* parent = nullptr);
  ~EditOrderDlg() override;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  bool LoadOpenOrders();
  void LoadSelectedOrder();
  void ScanOrder();
  void ApplyAction();
  hostrel::CSSDBCombo* Orders() const { return ItemAs<hostrel::CSSDBCombo>(IDC_EDIT_ORDERS); }

  CustomerDatabase customer_;
  Hybridization order_;
  std::unique_ptr<hostrel::CDBQueryResults> orders_;
  std::string connect_;
  int loading_ = 0;
};

// New hybridizations under an existing order line.
class HybOrderEntryDlg : public HybOrderDlgBase {
 public:
  explicit HybOrderEntryDlg(QWidget* parent = nullptr);
  ~HybOrderEntryDlg() override;
  void OrderDisplayedHyb() override;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;

 private:
  void Search();
  bool ListOrderLine();
  void PickHybridization();
  void LoadProbeList();
  void LoadArrayList();
  void TakeProbe(int row);
  void FindProbe();
  void PrintJobTicket();
  void EnableOrdering(bool enable);
  hostrel::CSSDBCombo* Combo(int id) const { return ItemAs<hostrel::CSSDBCombo>(id); }
  hostrel::CSSDBGrid* Grid() const { return ItemAs<hostrel::CSSDBGrid>(IDC_REDO_GRID); }

  std::string orderLine_, customerDatabase_, satellite_, orderCustomerId_, orderedBarcode_;
  std::string lineProbe1_[3], lineProbe2_[3];
  std::string designName_, designId_;
  int grade_ = 1;
  std::string locationName_;
  long location_ = -1;
  Hybridization picked_;
  std::unique_ptr<hostrel::CDBQueryResults> arrays_, lines_;
  int loading_ = 0;
};

// One line of an order-service hybridization order as the dialog works it.
struct OrderLine {
  std::string Probe1Barcode, Probe2Barcode, Probe1Name, Probe2Name;
  std::string SelectedProduct, RequestedProduct;
  std::int32_t TargetProductID = -1;
  std::string KivBarcode;
  std::int32_t ArrayID = -1;
  std::int32_t ArrayFromStore = 0;
  std::int32_t State = -1;
  std::int32_t Confirmed = 0;
  std::int32_t LineID = -1;
  std::int32_t HasCompany = 0;
};

// The order service's hybridization orders worked line by line: each line
// confirmed with an array of the requested product, cleared or deleted; the
// order saved back as received with its store arrays moved.
class HybOrderDlg : public platform::ui::Dialog {
 public:
  explicit HybOrderDlg(QWidget* parent = nullptr);
  ~HybOrderDlg() override;

  const std::vector<OrderLine>& Lines() const { return lines_; }
  bool Modified() const { return modified_; }
  // The text of a transaction or line state.
  static std::string StateText(int state);

 protected:
  bool OnInitDialog() override;
  // Return from a scanner presses nothing.
  void OnOK() override {}
  void OnCancel() override;

 private:
  void LoadOrder();
  bool ReadOrder(const std::string& barcode);
  void ClearOrder();
  void LoadSatellites();
  void SetLineMode(int mode);
  void ArraySelection(bool on);
  void SelectLine(int row);
  void LoadProducts();
  void LoadArrays(const std::string& product);
  void ScanArray();
  void ConfirmLine();
  bool WriteLineOrder(const OrderLine& line);
  std::string FindArray(OrderLine& line);
  void ClearLine(int newState);
  void ChangeSatellite();
  bool SaveOrder();
  bool QueueStoreArrays();
  void ExitCheck();
  void PrintJobTicket();
  void ShowLine(int line, bool select);
  void SetModified(bool modified);
  std::int32_t ChosenSatellite() const;
  platform::automation::ComPtr<platform::automation::IDispatch> LineItem(int line) const;
  hostrel::CSSDBCombo* Combo(int id) const { return ItemAs<hostrel::CSSDBCombo>(id); }
  hostrel::CSSDBGrid* Grid() const { return ItemAs<hostrel::CSSDBGrid>(IDC_SERVICE_LINES); }

  std::string orderBarcode_;
  CustomerDatabase customer_, store_;
  std::int32_t satelliteId_ = 0;
  int grade_ = 1;
  std::string locationName_;
  long location_ = -1;
  bool readOnly_ = false;
  int current_ = -1;
  bool modified_ = false;
  bool arraySelection_ = false;
  std::string selectedProduct_;
  std::string batchBarcode_;
  Hybridization record_;
  std::vector<OrderLine> lines_;
  platform::automation::ComPtr<platform::automation::IDispatch> transaction_;
  platform::automation::ComPtr<platform::automation::IDispatch> jobTicket_;
  bool jobTicketFlag_ = false;
  std::unique_ptr<hostrel::CDBQueryResults> satellites_, products_, arrays_;
  int loading_ = 0;
};

}  // namespace receiving
