// The hybridization order entry: the hybridizations already ordered under an
// order line are listed, one is picked, and a new hybridization of the same
// design, customer, satellite and contact is ordered with new samples and a
// new array ready to hybridize.

#include <QTableView>
#include <cstdlib>
#include <string>

#include "common/Ledgerin.h"
#include "platform/core/WaitCursor.h"
#include "receiving/receiving/Connections.h"
#include "receiving/receiving/HybOrders.h"

namespace receiving {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;

constexpr const char* kCombo = "SSDataWidgets.SSDBCombo";
constexpr const char* kOrderCaption = "Order Hybridization";
constexpr const char* kSearchCaption = "Order Management";
// The template rows name their group box by these ids, and the constructor passes kNewGroup on to
// move that group's rows.
constexpr int kLineGroup = 1300, kNewGroup = 1301;

// Template 139.
const DialogTemplate kRedoTemplate{"Hybridization Order Entry",
                                   0,
                                   0,
                                   {{IDC_STATIC, ControlKind::Label, "Order Line #"},
                                    {IDC_REDO_ORDER_LINE, ControlKind::Edit},
                                    {IDC_REDO_SEARCH, ControlKind::DefaultButton, "Search"},
                                    {IDC_STATIC, ControlKind::Label, "Customer"},
                                    {IDC_REDO_CUSTOMER, ControlKind::ReadOnlyEdit},
                                    {IDC_STATIC, ControlKind::Label, "Contact"},
                                    {IDC_ORDER_CONTACT, ControlKind::ReadOnlyEdit},
                                    {IDC_STATIC, ControlKind::Label, "Satellite"},
                                    {IDC_REDO_SATELLITE, ControlKind::ReadOnlyEdit},
                                    {IDC_REDO_GRID, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
                                    {IDC_REDO_JOB_TICKET, ControlKind::PushButton, "&Job Ticket"},
                                    {kLineGroup, ControlKind::GroupBox, "Order Line"},
                                    {IDC_STATIC, ControlKind::Label, "Probe 1", 0, kLineGroup},
                                    {IDC_REDO_LINE_PROBE1, ControlKind::ReadOnlyEdit, "", 0, kLineGroup},
                                    {IDC_REDO_LINE_NAME1, ControlKind::ReadOnlyEdit, "", 0, kLineGroup},
                                    {IDC_REDO_LINE_REF1, ControlKind::ReadOnlyEdit, "", 0, kLineGroup},
                                    {IDC_STATIC, ControlKind::Label, "Probe 2", 0, kLineGroup},
                                    {IDC_REDO_LINE_PROBE2, ControlKind::ReadOnlyEdit, "", 0, kLineGroup},
                                    {IDC_REDO_LINE_NAME2, ControlKind::ReadOnlyEdit, "", 0, kLineGroup},
                                    {IDC_REDO_LINE_REF2, ControlKind::ReadOnlyEdit, "", 0, kLineGroup},
                                    {kNewGroup, ControlKind::GroupBox, "New Hybridization"},
                                    {IDC_STATIC, ControlKind::Label, "Available Probes", 0, kNewGroup},
                                    {IDC_HYBORDER_PROBES, ControlKind::Custom, "", 0, kNewGroup, {}, kCombo},
                                    {IDC_ORDER_FIND, ControlKind::PushButton, "F&ind...", 0, kNewGroup},
                                    {IDC_STATIC, ControlKind::Label, "Probe 1", 0, kNewGroup},
                                    {IDC_HYBORDER_PROBE1_ID, ControlKind::ReadOnlyEdit, "", 0, kNewGroup},
                                    {IDC_HYBORDER_PROBE1_NAME, ControlKind::ReadOnlyEdit, "", 0, kNewGroup},
                                    {IDC_HYBORDER_PROBE1_LABEL, ControlKind::ReadOnlyEdit, "", 0, kNewGroup},
                                    {IDC_STATIC, ControlKind::Label, "Probe 2", 0, kNewGroup},
                                    {IDC_HYBORDER_PROBE2_ID, ControlKind::ReadOnlyEdit, "", 0, kNewGroup},
                                    {IDC_HYBORDER_PROBE2_NAME, ControlKind::ReadOnlyEdit, "", 0, kNewGroup},
                                    {IDC_HYBORDER_PROBE2_LABEL, ControlKind::ReadOnlyEdit, "", 0, kNewGroup},
                                    {IDC_STATIC, ControlKind::Label, "Array Design", 0, kNewGroup},
                                    {IDC_REDO_DESIGN, ControlKind::ReadOnlyEdit, "", 0, kNewGroup},
                                    {IDC_STATIC, ControlKind::Label, "Grade", 0, kNewGroup},
                                    {IDC_ORDER_GRADE, ControlKind::Custom, "", 0, kNewGroup, {}, kCombo},
                                    {IDC_STATIC, ControlKind::Label, "Array", 0, kNewGroup},
                                    {IDC_HYBORDER_ARRAY, ControlKind::Custom, "", 0, kNewGroup, {}, kCombo},
                                    {IDC_HYBORDER_TYPE, ControlKind::DropDownList, "", platform::ui::Hidden, kNewGroup},
                                    {IDC_STATIC, ControlKind::Label, "Notes"},
                                    {IDC_HYBORDER_NOTES, ControlKind::MultiLineEdit},
                                    {platform::IDCANCEL, ControlKind::PushButton, "&Cancel"},
                                    {platform::IDOK, ControlKind::PushButton, "&Finish"},
                                    {IDC_ORDER_BUTTON, ControlKind::PushButton, "&Order Hyb "}}};

// Order-line grid columns.
enum {
  // These indexes must match both the column list in OnInitDialog and the SELECT list in
  // ListOrderLine, eleven entries each. A column inserted in one place alone would shift the rest:
  // kLineSatellite is 8 and reads Hyb.SatelliteID.
  kLineOrder = 0,
  kLineNumber,
  kLineArray,
  kLineProbe1,
  kLineProbe2,
  kLineReview,
  kLineKiv,
  kLineCustomer,
  kLineSatellite,
  kLineContact,
  kLineNotes
};

}  // namespace

// The two result sets are created with the dialog and kept for its life, because OnInitDialog
// connects the grid and the array list to them by reference.
HybOrderEntryDlg::HybOrderEntryDlg(QWidget* parent)
    : HybOrderDlgBase(kRedoTemplate, parent),
      arrays_(std::make_unique<hostrel::CDBQueryResults>()),
      lines_(std::make_unique<hostrel::CDBQueryResults>()) {
  // Stacked in one column the dialog would not fit a 1024 x 768 screen.
  MoveRowsToSecondColumn(kNewGroup);
  OnCommand(IDC_REDO_SEARCH, [this] { Search(); });
  OnCommand(IDC_ORDER_FIND, [this] { FindProbe(); });
  OnCommand(IDC_REDO_JOB_TICKET, [this] { PrintJobTicket(); });
  OnCommand(IDC_ORDER_BUTTON, [this] { OrderDisplayedHyb(); });
}

HybOrderEntryDlg::~HybOrderEntryDlg() = default;

// Besides the editable fields this carries display values set by ListOrderLine and
// PickHybridization. Both call UpdateData(false) after setting them, since the controls show
// nothing new until then.
void HybOrderEntryDlg::DoDataExchange(platform::ui::DataExchange& dx) {
  HybOrderDlgBase::DoDataExchange(dx);
  dx.Text(IDC_REDO_ORDER_LINE, orderLine_);
  dx.Text(IDC_REDO_CUSTOMER, customerDatabase_);
  dx.Text(IDC_ORDER_CONTACT, contact_);
  dx.MaxChars(contact_, 255);
  dx.Text(IDC_REDO_SATELLITE, satellite_);
  // In both lineProbe arrays the slots are the probe, its name and its reference, in the order in
  // which PickHybridization has GetProbeInfo fill them.
  dx.Text(IDC_REDO_LINE_PROBE1, lineProbe1_[0]);
  dx.Text(IDC_REDO_LINE_NAME1, lineProbe1_[1]);
  dx.Text(IDC_REDO_LINE_REF1, lineProbe1_[2]);
  dx.Text(IDC_REDO_LINE_PROBE2, lineProbe2_[0]);
  dx.Text(IDC_REDO_LINE_NAME2, lineProbe2_[1]);
  dx.Text(IDC_REDO_LINE_REF2, lineProbe2_[2]);
  dx.Text(IDC_REDO_DESIGN, designName_);
}

bool HybOrderEntryDlg::OnInitDialog() {
  HybOrderDlgBase::OnInitDialog();
  platform::WaitCursor wait;
  // While loading_ is above zero, the TextChanged handlers of the probe and array lists do not
  // treat a change as a scan. It is a counter and not a flag, so that loads can nest.
  ++loading_;
  hostrel::CSSDBCombo* probes = Combo(IDC_HYBORDER_PROBES);
  // Of the four columns the first is hidden, and the second, "Column 1", supplies the text of the
  // list. The array list below is set up the same way.
  for (int c = 0; c < 4; ++c) probes->GetColumns().Add(static_cast<short>(c));
  probes->GetColumns().Item(0).SetVisible(false);
  probes->SetDataFieldList("Column 1");
  probes->SetListAutoValidate(false);
  hostrel::CSSDBGrid* grid = Grid();
  hostrel::RemoveAllColumns(grid);
  const struct {
    const char* caption;
    int visible;
    float width;
  } columns[] = {{"Order", 1, 70},        {"Line #", 1, 60},     {"Array", 1, 60}, {"Probe 1", 1, 60},
                 {"Probe 2", 1, 60},      {"QC Review", 1, 140}, {"KIVID", 1, 0},  {"CustomerID", 0, 100},
                 {"SatelliteID", 0, 100}, {"Contact", 0, 100},   {"Notes", 0, 100}};
  // KIVID is a visible column of width zero, while the four after it are hidden. They are kept in
  // the listing because picking, ordering and the job ticket read their values from the rows.
  for (const auto& c : columns) hostrel::AddColumn(grid, c.caption, c.visible, c.width, -1);
  grid->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
  grid->Table()->setSelectionBehavior(QAbstractItemView::SelectRows);
  hostrel::ConnectUnboundControl(*grid, *lines_);
  QObject::connect(grid->Table(), &QTableView::clicked, this, [this] { PickHybridization(); });
  hostrel::CSSDBCombo* arrays = Combo(IDC_HYBORDER_ARRAY);
  for (int c = 0; c < 4; ++c) arrays->GetColumns().Add(static_cast<short>(c));
  arrays->GetColumns().Item(0).SetVisible(false);
  arrays->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
  arrays->SetDataFieldList("Column 1");
  arrays->SetListAutoValidate(false);
  hostrel::ConnectUnboundControl(*arrays, *arrays_);
  hostrel::CSSDBCombo* grades = Combo(IDC_ORDER_GRADE);
  grades->GetColumns().Add(0);
  grades->GetColumns().Add(1);
  grades->SetDataFieldList("Column 0");
  // The location found here limits the arrays offered later, as LoadArrayList passes it to the
  // array query.
  ledgerin::GetDefaultLocation(locationName_, &location_);
  hyborders::LoadHybTypes(*this, IDC_HYBORDER_TYPE, "(AnalysisObjectID = %d) ", 2);
  satellite_.clear();
  // Ordering stays closed until PickHybridization has set the customer's probes, arrays and
  // design.
  EnableOrdering(false);
  // The list returns its starting grade, so arrays can be listed before the user has touched it.
  // The click handler below replaces it.
  grade_ = hyborders::LoadGrades(grades, "1,2,4,5");
  CreateJobTicket();
  UpdateData(false);

  QObject::connect(probes->Table(), &QTableView::clicked, this,
                   [this] { TakeProbe(static_cast<int>(hostrel::GetComboRow(Combo(IDC_HYBORDER_PROBES)))); });
  // Typing and scanning both arrive here. The probe is taken when the text is recognised as a
  // listed barcode, and a click on the list leads to the same TakeProbe.
  QObject::connect(probes, &hostrel::CSSDBCombo::TextChanged, this, [this, probes] {
    if (loading_ == 0 && hostrel::ProcessSScomboScanBarcode(*probes, "Hybridization", true, nullptr, nullptr))
      TakeProbe(static_cast<int>(hostrel::GetComboRow(probes)));
  });
  // A recognised array needs no further step, because OrderDisplayedHyb reads the barcode from the
  // list at the moment of ordering.
  QObject::connect(arrays, &hostrel::CSSDBCombo::TextChanged, this, [this, arrays] {
    if (loading_ == 0) hostrel::ProcessSScomboScanBarcode(*arrays, "Hybridization", true, arrays_.get(), nullptr);
  });
  // Column 0 shows the grade and column 1 holds the number used in the query. Changing it lists
  // the arrays anew, provided there is an order line to list them for.
  QObject::connect(grades->Table(), &QTableView::clicked, this, [this, grades] {
    if (hostrel::GetComboRow(grades) < 0) return;
    grade_ = std::atoi(hostrel::GetComboText(grades, 1).c_str());
    if (!orderLine_.empty()) LoadArrayList();
  });
  --loading_;
  return true;
}

void HybOrderEntryDlg::EnableOrdering(bool enable) {
  for (int id : std::initializer_list<int>{IDC_HYBORDER_PROBES, IDC_ORDER_BUTTON, IDC_HYBORDER_ARRAY, IDC_ORDER_FIND})
    EnableItem(id, enable);
}

// Checks the number, lists its hybridizations and closes ordering until one of them is picked. A
// refused search leaves the ordering controls as they were, in step with the listing that stays on
// screen.
void HybOrderEntryDlg::Search() {
  if (!UpdateData(true)) return;
  std::string number = orderLine_;
  const char* refusal = nullptr;
  // The checks run in this order because ListOrderLine builds its query from orderLine_, which
  // takes the number after it has passed the numeric test.
  if (!shared::IsNumber(number, 0))
    refusal = "Order Number must be numeric.";
  else if (orderLine_ = number; !ListOrderLine())
    refusal = "No order with that number.";
  if (refusal) {
    shared::Info(refusal, kSearchCaption);
    FocusItem(IDC_REDO_ORDER_LINE);
    SelectText(IDC_REDO_ORDER_LINE);
    return;
  }
  EnableOrdering(false);
}

// Returns false when the query fails or finds nothing. Otherwise it fills the grid and sets the
// customer, satellite and contact that the later steps rely on. OrderDisplayedHyb calls it again
// to show the new order.
bool HybOrderEntryDlg::ListOrderLine() {
  platform::WaitCursor wait;
  // The function that replaces a null is named differently on Oracle and SQL Server, so the query
  // text is put together around it.
  const char* nullValue = shared::gbOracle ? "NVL" : "IsNull";
  // The left joins keep hybridizations that have no array, probe or review yet: a missing array
  // barcode reads "<Pending>" and a missing review 0. The order line goes in as a converted
  // number, so "0042" searches for 42.
  const std::string sql =
      std::string("SELECT Hyb.OrderedBarcode, Hyb.RefHybID, ") + nullValue +
      "(ProdInfo.Barcode,'<Pending>'), Probe1.Barcode, Probe2.Barcode, " + nullValue +
      "(Stat.QCReviewID,0), Hyb.KIVID, Hyb.CustomerID, Hyb.SatelliteID, Hyb.Contact,Hyb.Notes FROM "
      "&1.tblHybridization Hyb LEFT JOIN &1.tblKIVProdInfo ProdInfo on Hyb.KIVID=ProdInfo.NumericID AND "
      "Hyb.CustomerID=ProdInfo.CustomerID LEFT JOIN &1.tblProbeProdInfo Probe1 on Hyb.Probe1ID=Probe1.NumericID AND "
      "Hyb.CustomerID=PROBE1.CustomerID LEFT JOIN &1.tblProbeProdInfo Probe2 on Hyb.Probe2ID=Probe2.NumericID AND "
      "Hyb.CustomerID=PROBE2.CustomerID LEFT JOIN KIVSTAT..tblKIVStat Stat ON Stat.KIVID =ProdInfo.NumericID AND "
      "Stat.Customerid=ProdInfo.CustomerID WHERE RefHybID=" +
      std::to_string(std::atol(orderLine_.c_str()));
  // A failed search leaves the previous listing in place.
  hostrel::CDBQueryResults probe;
  if (!probe.Open(kProductionDatabase, sql) || probe.NumRows() == 0) return false;
  lines_->ASyncOpen(kProductionDatabase, sql, Grid());
  // The query runs asynchronously, so its end must be awaited before the row count is read and the
  // grid is bound to the rows.
  lines_->WaitForDoneEvent();
  // The review column holds an id, and this lookup lets the grid show the matching state text in
  // its place.
  lines_->SetLookup(kLineReview, "SELECT NumericID,State FROM KIVStat..tblQCReview WHERE Type=0");
  Grid()->SetRows(lines_->NumRows());
  Grid()->ReBind();
  if (lines_->NumRows() == 0) return false;
  // Customer, satellite and contact are taken from the first row and stand for the whole order
  // line.
  orderCustomerId_ = Trimmed(lines_->Get(0, kLineCustomer));
  CustomerDatabase orderCustomer;
  orderCustomer.Fill(orderCustomerId_);
  customerDatabase_ = orderCustomer.DatabaseName;
  {
    // The inner block bounds the use of the global connection to the satellite lookup.
    GlobalConnectionUse global;
    ledgerin::GetSatelliteInfo(orderCustomerId_, lines_->GetInt(0, kLineSatellite), satellite_);
  }
  contact_ = lines_->Get(0, kLineContact);
  UpdateData(false);
  return true;
}

// Loads what a new order copies from the clicked row: design, probes and ordered barcode, then the
// lists to choose from. Ordering is opened at the end, once these are in place.
void HybOrderEntryDlg::PickHybridization() {
  const long row = hostrel::GetGridRow(Grid());
  if (lines_->NumRows() == 0 || row < 0 || row >= lines_->NumRows()) return;
  const int r = static_cast<int>(row);
  if (!orderLine_.empty()) {
    // The old design is cleared first. If the lookup below fails, LoadArrayList then reports that
    // there is no design instead of offering arrays of the one picked before.
    designId_.clear();
    designName_.clear();
    std::int32_t kivId = 0;
    // The id comes from the grid: it enters the text only as a number.
    if (hyborders::IdFromText(lines_->Get(r, kLineKiv), kivId)) {
      shared::CDatabase db;
      if (OpenOwnConnection(db)) {
        shared::CRecordset rs(&db);
        // An array does not name its design directly: the query goes from the array to its batch,
        // from there to the batch type and then to the design.
        if (rs.Open(shared::CRecordset::forwardOnly,
                    shared::FormatSQL("SELECT type.designid, design.Name FROM &1.tblKIV kiv, &1.tblBatch batch, "
                                      "&1.tblBatchType type, &1.tblKIVDesign design WHERE kiv.BatchID=batch.NumericID "
                                      "AND batch.BatchTypeID=type.NumericID AND type.designID=design.NumericID AND "
                                      "kiv.numericid=" +
                                          std::to_string(kivId) + " ",
                                      customerDatabase_))) {
          std::string id, name;
          int rows = 0;
          // The loop runs through all rows to count them, since a forward-only recordset is read
          // row by row.
          for (; !rs.IsEOF(); rs.MoveNext(), ++rows) {
            rs.GetFieldValue(static_cast<short>(0), id);
            rs.GetFieldValue(static_cast<short>(1), name);
          }
          // The design is accepted when exactly one row came back. With none or with two it stays
          // empty, because there would be no telling which one to order.
          if (rows == 1) {
            designId_ = Trimmed(id);
            designName_ = Trimmed(name);
          }
        }
      }
    }
    // ReadHybridization has to come first: the probe details and the ordered barcode below are
    // read from what it loaded.
    picked_.ReadHybridization(Trimmed(lines_->Get(r, kLineCustomer)), kivId);
    picked_.GetProbeInfo(customerDatabase_, 1, lineProbe1_[0], lineProbe1_[1], lineProbe1_[2]);
    picked_.GetProbeInfo(customerDatabase_, 2, lineProbe2_[0], lineProbe2_[1], lineProbe2_[2]);
    orderedBarcode_ = picked_.GetOrderedBarcode();
    LoadProbeList();
    LoadArrayList();
    UpdateData(false);
  }
  EnableOrdering(true);
}

// A newly loaded list no longer matches the probes chosen from the old one, so the choice is
// cleared with it. If loading fails, the choice stays.
void HybOrderEntryDlg::LoadProbeList() {
  if (hyborders::LoadProbes(Combo(IDC_HYBORDER_PROBES), customerDatabase_)) ClearProbeSelection();
}

// Lists the arrays of the picked design that fit the customer, grade and location. It needs
// designId_ from PickHybridization, and an empty or non-numeric id ends in a message with the list
// unchanged.
void HybOrderEntryDlg::LoadArrayList() {
  std::int32_t design = 0;
  if (designId_.empty() || !hyborders::IdFromText(designId_, design)) {
    shared::Info("No array design found");
    return;
  }
  hostrel::CSSDBCombo* arrays = Combo(IDC_HYBORDER_ARRAY);
  // Filling the list and selecting an entry change its text, and without the raised counter the
  // handler would process that as a scanned barcode.
  ++loading_;
  // The three database names form one comma-separated argument whose order the query depends on:
  // the customer's, the store's, then production.
  hyborders::FillCombo(arrays, *arrays_, customerDatabase_ + "," + kStoreDatabase + "," + kProductionDatabase,
                       hyborders::ArrayListSql("", design, orderCustomerId_, grade_, location_));
  if (arrays_->NumRows() > 0) hostrel::SelectUnboundComboItem(arrays, 0, *arrays_);
  --loading_;
  // Both probes have to be chosen again after the arrays are listed, including after a change of
  // grade.
  ClearProbeSelection();
}

void HybOrderEntryDlg::FindProbe() {
  const int row = hyborders::FindListedProbe(Combo(IDC_HYBORDER_PROBES));
  if (row >= 0) TakeProbe(row);
}

// Puts the listed probe into one of the two places by setting probe1Id_ or probe2Id_. A negative
// result loads the probe list again, which drops the current choice, and then refreshes the
// fields.
void HybOrderEntryDlg::TakeProbe(int row) {
  if (hyborders::TakeListedProbe(*this, Combo(IDC_HYBORDER_PROBES), row, customerDatabase_, probe1Id_, probe2Id_) >= 0)
    return;
  LoadProbeList();
  UpdateData(false);
}

// Checks the choices, asks for confirmation, then orders the hybridization under the current order
// line. Nothing is stored before the user answers yes.
void HybOrderEntryDlg::OrderDisplayedHyb() {
  platform::WaitCursor wait;
  if (!UpdateData(true)) return;
  const std::string arrayBarcode = Combo(IDC_HYBORDER_ARRAY)->GetText();
  // An id of 0 means that no probe has been taken for this place; ClearProbeSelection runs
  // whenever the arrays are listed.
  if (probe1Id_ == 0) {
    shared::Info("Please select Cy3 Probe", kOrderCaption);
    return;
  }
  if (probe2Id_ == 0) {
    shared::Info("Please select Cy5 Probe ", kOrderCaption);
    return;
  }
  if (arrayBarcode.empty()) {
    shared::Info("Please select Kiv ", kOrderCaption);
    return;
  }
  // The order line field can be edited after the search, so its number is tested again before it
  // goes into the order.
  std::string number = orderLine_;
  if (!shared::IsNumber(number, 0)) {
    shared::Info("Line Item # must be numeric");
    return;
  }
  std::string question = "You are about to order a KIV hybridization.\n\nHybridize KIV " + arrayBarcode +
                         " with:\n\nCy3 Probe " + ItemText(IDC_HYBORDER_PROBE1_ID) + "\nCy5 Probe " +
                         ItemText(IDC_HYBORDER_PROBE2_ID) + "\n";
  if (satellite_ != "NO SATELLITES") question += "For Satellite '" + satellite_ + "'\n";
  question += "\nDo you wish to proceed?";
  if (shared::YesNo(question, kOrderCaption) != platform::IDYES) return;
  // Column 2 of the array list tells whether the array comes from the store. It decides the
  // array's customer below: 1 gives the store's customer id, 0 the order's own. It is also passed
  // on to AddOrder.
  const bool fromStore = std::atoi(hostrel::GetComboText(Combo(IDC_HYBORDER_ARRAY), 2).c_str()) != 0;
  CustomerDatabase arrayCustomer;
  arrayCustomer.Fill(fromStore ? kStoreCustomerId : orderCustomerId_);
  customer_.Fill(orderCustomerId_);
  // The array and the hybridization can belong to different customers, so both are handed over.
  // The calls after it add what comes from the order line: its number, ordered barcode, satellite
  // and contact.
  FillHybridization(displayed_, arrayCustomer, customer_);
  displayed_.SetOrderHybID(static_cast<std::int32_t>(std::atol(number.c_str())));
  displayed_.SetOrderedBarcode(orderedBarcode_);
  // The satellite is taken from the selected row, and 0 is used when the grid has no valid row
  // selected.
  const long row = hostrel::GetGridRow(Grid());
  displayed_.SetSatelliteID(row >= 0 && row < lines_->NumRows() ? lines_->GetInt(static_cast<int>(row), kLineSatellite)
                                                                : 0);
  displayed_.SetContact(contact_);
  if (transaction_.AddOrder(displayed_, fromStore ? 1 : 0)) {
    // Listing again shows the new hybridization under the line, and loading the arrays again
    // brings that list up to date. It also clears the probes, so the next order starts with a new
    // choice.
    ListOrderLine();
    LoadArrayList();
  } else {
    shared::Error("Error: Ordering Hybridization", kOrderCaption);
  }
}

// Prints a ticket for the hybridization selected in the grid, not for the one being put together
// below it. Without a valid row it returns without a message.
void HybOrderEntryDlg::PrintJobTicket() {
  if (!jobTicketFlag_) {
    shared::Info("Unable to print job tickets", "Job Tickets");
    return;
  }
  if (!UpdateData(true)) return;
  const long row = hostrel::GetGridRow(Grid());
  if (row < 0 || row >= lines_->NumRows()) return;
  const int r = static_cast<int>(row);
  const std::string arrayBarcode = Trimmed(lines_->Get(r, kLineArray));
  // The batch belongs to the order's customer, not necessarily the session's.
  if (!hyborders::LookUpBatchBarcode(customerDatabase_, arrayBarcode, batchBarcode_)) {
    shared::Info("Unable to get batch information for these arrays.");
    return;
  }
  std::string message;
  // Array, probes and notes come from the selected row, while design and ordered barcode were set
  // when it was picked. If printing fails, the reason comes back in message and is shown to the
  // user.
  if (!hyborders::PrintTicket(jobTicket_.Get(),
                              {{"FilePath", hyborders::TemplatePath("HybTicket.xls")},
                               {"KIVBarcode", arrayBarcode},
                               {"BatchID", batchBarcode_},
                               {"CustomerName", customerDatabase_},
                               {"Cy3Probe", Trimmed(lines_->Get(r, kLineProbe1))},
                               {"Cy5Probe", Trimmed(lines_->Get(r, kLineProbe2))},
                               {"KIVDesign", designName_},
                               {"OrderBarcode", orderedBarcode_},
                               {"OrderHybNumber", orderLine_},
                               {"SatelliteName", satellite_},
                               {"Requestor", contact_},
                               {"SpecialInstructions", lines_->Get(r, kLineNotes)}},
                              message))
    shared::Info("Unable to print to Excel.\n" + message, "Hyb Orders");
}

}  // namespace receiving
