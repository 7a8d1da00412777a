// The manual hybridization order: a design, a grade and an array ready to
// hybridize, two samples, a type and a satellite, each order placed into the
// dialog's transaction with its job ticket; or, in edit mode, one standard
// order changed.

#include <QLayout>
#include <QLineEdit>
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

// Control class given to each of the template's five custom combo items: design, grade, array and
// available probes are fetched later with Combo() and filled in code, not by the template.
constexpr const char* kCombo = "SSDataWidgets.SSDBCombo";
constexpr const char* kOrderCaption = "Order Hybridization";
// Used both as the text of the only row when there are no satellites and as a marker:
// OrderDisplayedHyb compares satellite_ with it to decide whether the order names a satellite, so
// the displayed text and the test must stay the same string.
constexpr const char* kNoSatellites = "NO SATELLITES";
// Stands in the order line field as long as there is no OrderHybID to show; it is also what a
// ticket printed for a new order carries as its order number.
constexpr const char* kManualOrder = "<Manual Order>";

// Template 215.
const DialogTemplate kManualTemplate{
    "Manual Hybridization Order",
    0,
    0,
    {{IDC_MANUAL_DESIGN_LABEL, ControlKind::Label, "Array Design"},
     {IDC_MANUAL_DESIGN, ControlKind::Custom, "", 0, 0, {}, kCombo},
     {IDC_MANUAL_GRADE_LABEL, ControlKind::Label, "Array Quality"},
     {IDC_ORDER_GRADE, ControlKind::Custom, "", 0, 0, {}, kCombo},
     {IDC_MANUAL_ARRAY_LABEL, ControlKind::Label, "Array"},
     {IDC_HYBORDER_ARRAY, ControlKind::Custom, "", 0, 0, {}, kCombo},
     {IDC_MANUAL_EDIT_LABEL, ControlKind::Label, "Array"},
     {IDC_MANUAL_EDIT_BARCODE, ControlKind::Label, "Show in Edit Mode."},
     {IDC_MANUAL_TYPE_LABEL, ControlKind::Label, "Hybridization Type"},
     {IDC_HYBORDER_TYPE, ControlKind::DropDownList},
     {IDC_STATIC, ControlKind::Label, "Available Probes"},
     {IDC_HYBORDER_PROBES, ControlKind::Custom, "", 0, 0, {}, kCombo},
     {IDC_ORDER_FIND, ControlKind::PushButton, "&Find..."},
     {IDC_STATIC, ControlKind::Label, "Probe 1"},
     {IDC_HYBORDER_PROBE1_ID, ControlKind::ReadOnlyEdit},
     {IDC_HYBORDER_PROBE1_NAME, ControlKind::ReadOnlyEdit},
     {IDC_HYBORDER_PROBE1_LABEL, ControlKind::ReadOnlyEdit},
     {IDC_STATIC, ControlKind::Label, "Probe 2"},
     {IDC_HYBORDER_PROBE2_ID, ControlKind::ReadOnlyEdit},
     {IDC_HYBORDER_PROBE2_NAME, ControlKind::ReadOnlyEdit},
     {IDC_HYBORDER_PROBE2_LABEL, ControlKind::ReadOnlyEdit},
     {IDC_STATIC, ControlKind::Label, "Satellite Customer"},
     {IDC_MANUAL_SATELLITE, ControlKind::DropDownList, "", platform::ui::Sorted},
     {IDC_STATIC, ControlKind::Label, "Investigator / Contact"},
     {IDC_ORDER_CONTACT, ControlKind::Edit},
     {IDC_STATIC, ControlKind::Label, "Notes"},
     {IDC_HYBORDER_NOTES, ControlKind::MultiLineEdit},
     {IDC_STATIC, ControlKind::Label, "Order Line #"},
     {IDC_MANUAL_ORDER_LINE, ControlKind::ReadOnlyEdit},
     {IDC_MANUAL_GENERATE_TICKET, ControlKind::CheckBox, "Generate Job Ticket"},
     {IDC_MANUAL_JOB_TICKET, ControlKind::PushButton, "&Job Ticket", platform::ui::Hidden},
     {platform::IDCANCEL, ControlKind::PushButton, "&Cancel"},
     {platform::IDOK, ControlKind::PushButton, "&Finish"},
     {IDC_ORDER_BUTTON, ControlKind::PushButton, "&Order Hyb "}}};

}  // namespace

ManualHybOrderDlg::ManualHybOrderDlg(QWidget* parent)
    : HybOrderDlgBase(kManualTemplate, parent), arrays_(std::make_unique<hostrel::CDBQueryResults>()) {
  OnCommand(IDC_ORDER_BUTTON, [this] { OrderDisplayedHyb(); });
  OnCommand(IDC_ORDER_FIND, [this] { FindProbe(); });
  OnCommand(IDC_MANUAL_JOB_TICKET, [this] { PrintJobTicket(); });
}

ManualHybOrderDlg::~ManualHybOrderDlg() = default;

// Extends the base exchange with the fields of this dialog. It runs in both directions:
// UpdateData(true) brings the controls into the members, UpdateData(false) shows the members, so
// code that sets contact_, orderLine_ or a probe barcode has to call UpdateData(false) before the
// next save, or the old control text overwrites it.
void ManualHybOrderDlg::DoDataExchange(platform::ui::DataExchange& dx) {
  HybOrderDlgBase::DoDataExchange(dx);
  dx.Text(IDC_ORDER_CONTACT, contact_);
  // The same limit as the LimitText call in OnInitDialog; change the two together.
  dx.MaxChars(contact_, 255);
  dx.Text(IDC_MANUAL_ORDER_LINE, orderLine_);
  dx.Text(IDC_HYBORDER_PROBE1_ID, probe1Barcode_);
  dx.Text(IDC_HYBORDER_PROBE2_ID, probe2Barcode_);
  dx.Check(IDC_MANUAL_GENERATE_TICKET, generateTicket_);
  // Read on saving only. The selection in the list is made directly with SetCurSel, and showing
  // the members does not move it, so satellite_ follows the list at each UpdateData(true).
  if (dx.SaveAndValidate()) satellite_ = ItemText(IDC_MANUAL_SATELLITE);
}

// Sets the combos' columns before anything is loaded into them, then fills the lists, then
// connects the signals, and last branches into edit mode or a new order. A customer that may not
// order here gets one message, but the set-up still runs to its end and the dialog is closed only
// then.
bool ManualHybOrderDlg::OnInitDialog() {
  HybOrderDlgBase::OnInitDialog();
  platform::WaitCursor wait;
  // A counter rather than a flag, because LoadArrayList raises and lowers it as well. While it is
  // above zero the TextChanged handlers of the probe and array combos ignore changes, so text set
  // by the program is not taken for a scanned barcode.
  ++loading_;
  bool endNow = false;
  if (IsStoreCustomer(customer_.CustomerID)) {
    shared::Error("Please select Customer database");
    endNow = true;
  } else if (shared::_StringCompare(customer_.DatabaseName, "QC", false)) {
    shared::Error("Standard hybridization orders not allowed in QC database.");
    endNow = true;
  }
  hostrel::CSSDBCombo* probes = Combo(IDC_HYBORDER_PROBES);
  for (int c = 0; c < 4; ++c) probes->GetColumns().Add(static_cast<short>(c));
  // Column 0 holds the id, which the code reads but the user need not see; the visible text comes
  // from column 1.
  probes->GetColumns().Item(0).SetVisible(false);
  probes->SetDataFieldList("Column 1");
  probes->SetListAutoValidate(false);
  hostrel::CSSDBCombo* designs = Combo(IDC_MANUAL_DESIGN);
  // The columns match the fields LoadDesigns adds: id, name, type (0 customer database, 1 store)
  // and barcode.
  for (int c = 0; c < 4; ++c) designs->GetColumns().Add(static_cast<short>(c));
  designs->GetColumns().Item(0).SetVisible(false);
  designs->SetDataFieldList("Column 1");
  designs->SetListAutoValidate(false);
  // Text cannot be typed here, so a design is chosen by a click in the list, which is what starts
  // LoadArrayList.
  designs->Edit()->setReadOnly(true);
  hostrel::CSSDBCombo* grades = Combo(IDC_ORDER_GRADE);
  grades->GetColumns().Add(0);
  grades->GetColumns().Add(1);
  grades->SetDataFieldList("Column 0");
  hostrel::CSSDBCombo* arrays = Combo(IDC_HYBORDER_ARRAY);
  for (int c = 0; c < 5; ++c) arrays->GetColumns().Add(static_cast<short>(c));
  arrays->GetColumns().Item(0).SetVisible(false);
  // Unlike the design combo, which receives its rows through AddItem, the array combo works on the
  // query results in arrays_, which LoadArrayList refills.
  arrays->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
  arrays->SetDataFieldList("Column 1");
  arrays->SetListAutoValidate(false);
  hostrel::ConnectUnboundControl(*arrays, *arrays_);
  EnableItem(IDC_MANUAL_DESIGN, !editMode_);
  EnableItem(IDC_HYBORDER_ARRAY, !editMode_);
  ShowItem(IDC_HYBORDER_ARRAY, !editMode_);
  LimitText(IDC_ORDER_CONTACT, 255);
  orderLine_ = kManualOrder;
  UpdateData(false);
  // location_ goes into the array query of LoadArrayList, so it has to be known before a design
  // can be clicked.
  ledgerin::GetDefaultLocation(locationName_, &location_);
  if (LoadSatellites() > 0) {
    EnableItem(IDC_MANUAL_SATELLITE, true);
    SetCurSel(IDC_MANUAL_SATELLITE, 0);
  } else {
    // Removes the "<None>" row LoadSatellites added, so that the disabled list shows only the
    // marker text, with item data 0.
    ResetContent(IDC_MANUAL_SATELLITE);
    SetItemData(IDC_MANUAL_SATELLITE, AddString(IDC_MANUAL_SATELLITE, kNoSatellites), 0);
    SetCurSel(IDC_MANUAL_SATELLITE, 0);
    satellite_ = kNoSatellites;
    EnableItem(IDC_MANUAL_SATELLITE, false);
  }
  if (hyborders::LoadProbes(probes, customer_.DatabaseName)) ClearProbeSelection();
  hyborders::LoadHybTypes(*this, IDC_HYBORDER_TYPE, "(AnalysisObjectID = %d) ", 2);
  CreateJobTicket();

  QObject::connect(probes->Table(), &QTableView::clicked, this,
                   [this] { TakeProbe(static_cast<int>(hostrel::GetComboRow(Combo(IDC_HYBORDER_PROBES)))); });
  QObject::connect(probes, &hostrel::CSSDBCombo::TextChanged, this, [this, probes] {
    // After a change by the user, the text is tried as a barcode; the probe is taken only when the
    // scan processing reports success, and then from the row the combo stands on.
    if (loading_ == 0 && hostrel::ProcessSScomboScanBarcode(*probes, "Hybridization", true, nullptr, nullptr))
      TakeProbe(static_cast<int>(hostrel::GetComboRow(probes)));
  });
  QObject::connect(designs->Table(), &QTableView::clicked, this, [this] { LoadArrayList(); });
  QObject::connect(arrays, &hostrel::CSSDBCombo::TextChanged, this, [this, arrays] {
    if (loading_ == 0) hostrel::ProcessSScomboScanBarcode(*arrays, "Hybridization", true, arrays_.get(), nullptr);
  });
  // Column 1 of the grade list is the numeric grade. Without a current row grade_ keeps its value;
  // LoadArrayList uses it the next time a design is clicked.
  auto takeGrade = [this, grades] {
    if (hostrel::GetComboRow(grades) >= 0) grade_ = std::atoi(hostrel::GetComboText(grades, 1).c_str());
  };
  QObject::connect(grades->Table(), &QTableView::clicked, this, takeGrade);
  QObject::connect(grades, &hostrel::CSSDBCombo::TextChanged, this, takeGrade);

  // Edit mode works on the array already ordered, so neither designs nor grades are loaded and the
  // controls for choosing an array are hidden.
  if (editMode_) {
    EditSetUp();
  } else {
    ShowItem(IDC_MANUAL_EDIT_BARCODE, false);
    ShowItem(IDC_MANUAL_TYPE_LABEL, false);
    ShowItem(IDC_MANUAL_EDIT_LABEL, false);
    LoadDesigns();
    // The return value sets the starting grade, so an array list can be built before the user
    // touches the grade combo.
    grade_ = hyborders::LoadGrades(grades, "1,2,4,5");
  }
  // The dialog was sized with every row of its table: it takes the height of
  // the rows it shows, with a notes box of a few lines, so that its buttons
  // stay on a 768-line screen below a title bar and above a task bar.
  if (QWidget* notes = Item(IDC_HYBORDER_NOTES)) notes->setMaximumHeight(notes->fontMetrics().lineSpacing() * 5);
  if (layout()) resize(width(), layout()->sizeHint().height());
  --loading_;
  // Ending is left until here so that the rest of the set-up never runs on a dialog already ended.
  if (endNow) EndDialog(platform::IDCANCEL);
  return true;
}

// Fills the satellite list and returns the number of satellites, not counting the "<None>" row.
// The result is also 0 when the connection or the query fails, and OnInitDialog then shows the
// disabled list.
int ManualHybOrderDlg::LoadSatellites() {
  ResetContent(IDC_MANUAL_SATELLITE);
  SetItemData(IDC_MANUAL_SATELLITE, AddString(IDC_MANUAL_SATELLITE, "<None>"), 0);
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) return 0;
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               shared::FormatSQL("SELECT SatelliteID, SatelliteName FROM &1.tblSatellite WHERE CustomerId = '" +
                                     Doubled(customer_.CustomerID) + "'",
                                 kProductionDatabase)))
    return 0;
  int count = 0;
  for (; !rs.IsEOF(); rs.MoveNext(), ++count) {
    std::string id, name;
    rs.GetFieldValue(static_cast<short>(0), id);
    rs.GetFieldValue(static_cast<short>(1), name);
    // The template sorts this list, so a new name can land on any row; the id is attached to the
    // row AddString returns, not to the position in the query.
    SetItemData(IDC_MANUAL_SATELLITE, AddString(IDC_MANUAL_SATELLITE, Trimmed(name)),
                static_cast<short>(std::atoi(id.c_str())));
  }
  SetCurSel(IDC_MANUAL_SATELLITE, 0);
  return count;
}

// Lists the designs of the customer's database and of the store together, sorted by name. The Type
// column is the only thing that tells the two apart afterwards, since both tables may use the same
// NumericID.
void ManualHybOrderDlg::LoadDesigns() {
  hostrel::CSSDBCombo* designs = Combo(IDC_MANUAL_DESIGN);
  designs->SetRows(0);
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) return;
  shared::CRecordset rs(&db);
  // The comma-separated names after the query replace the markers in order: the customer's
  // database is &1 and the store is &2.
  const std::string sql = shared::FormatSQL(
      std::string("SELECT  NumericID, Name, 0 As Type, Barcode FROM &1.tblKIVDesign ") + " WHERE NumericID > 0 " +
          " UNION " + "SELECT NumericID, Name, 1 AS Type, Barcode FROM &2.tblKIVDesign WHERE NumericID >0" +
          " ORDER BY NAME",
      customer_.DatabaseName + "," + kStoreDatabase);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    shared::Error("Database Error: " + rs.LastException().m_strError);
    return;
  }
  // Redrawing is off while rows are added, and must be switched on again after the loop.
  designs->SetRedraw(false);
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string v[4];
    for (short i = 0; i < 4; ++i) rs.GetFieldValue(i, v[i]);
    designs->AddItem(v[0] + "\t" + Trimmed(v[1]) + "\t" + v[2] + "\t" + v[3]);
  }
  designs->SetRedraw(true);
}

// Rebuilds the list of arrays for the design, grade and location now in force and selects its
// first row. It does nothing in edit mode or without a chosen design, and leaves the old list
// standing if the design id cannot be read.
void ManualHybOrderDlg::LoadArrayList() {
  hostrel::CSSDBCombo* designs = Combo(IDC_MANUAL_DESIGN);
  if (editMode_ || hostrel::GetComboRow(designs) < 0) return;
  designs->SetText(hostrel::GetComboText(designs, 1));
  std::int32_t design = 0;
  if (!hyborders::IdFromText(hostrel::GetComboText(designs, 0), design)) return;
  const bool store = std::atoi(hostrel::GetComboText(designs, 2).c_str()) != 0;
  std::string sql =
      hyborders::ArrayListSql("CustBatch.Barcode, ", store ? -design : design, customer_.CustomerID, grade_, location_);
  // A SQL Server query hint, which Oracle does not accept; it has to stand at the end of the
  // statement.
  if (!shared::gbOracle) sql += "OPTION (HASH JOIN) ";
  hostrel::CSSDBCombo* arrays = Combo(IDC_HYBORDER_ARRAY);
  // Filling the combo and selecting a row change its text, which would otherwise be processed as a
  // scan.
  ++loading_;
  hyborders::FillCombo(arrays, *arrays_, customer_.DatabaseName + "," + kStoreDatabase + "," + kProductionDatabase,
                       sql);
  if (arrays_->NumRows() > 0) hostrel::SelectUnboundComboItem(arrays, 0, *arrays_);
  --loading_;
  ClearProbeSelection();
}

void ManualHybOrderDlg::FindProbe() {
  const int row = hyborders::FindListedProbe(Combo(IDC_HYBORDER_PROBES));
  if (row >= 0) TakeProbe(row);
}

// Puts the probe of this row into the order. A negative result from TakeListedProbe means it was
// not taken: the probe list is then loaded afresh, the selection cleared if that worked, and the
// fields shown again from the members.
void ManualHybOrderDlg::TakeProbe(int row) {
  hostrel::CSSDBCombo* probes = Combo(IDC_HYBORDER_PROBES);
  // The current customer's database is the session's default list.
  if (hyborders::TakeListedProbe(*this, probes, row, customer_.DatabaseName, probe1Id_, probe2Id_) >= 0) return;
  if (hyborders::LoadProbes(probes, customer_.DatabaseName)) ClearProbeSelection();
  UpdateData(false);
}

// Checks the input, asks for confirmation, fills displayed_ and then either changes the edited
// order and closes, or adds a new order to the transaction and stays open for the next one. Each
// failed check returns before displayed_ is touched.
void ManualHybOrderDlg::OrderDisplayedHyb() {
  platform::WaitCursor wait;
  if (!UpdateData(true)) return;
  const std::string arrayBarcode = editMode_ ? editedArrayBarcode_ : Combo(IDC_HYBORDER_ARRAY)->GetText();
  ledgerin::DatabaseInfo info;
  short databaseClass = 0;
  {
    GlobalConnectionUse global;
    ledgerin::GetDatabaseInfoByBrontelID(customer_.CustomerID, info, &databaseClass);
  }
  // Only the "<None>" row is refused; a list showing NO SATELLITES passes, as there is nothing to
  // choose from.
  if (databaseClass == 2 && satellite_ == "<None>") {
    shared::Info("Please select a satellite.", kOrderCaption);
    return;
  }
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
  std::string question = "You are about to order a hybridization.\n\nHybridize Arrays " + arrayBarcode +
                         " with:\n\nCy3 Probe " + probe1Barcode_ + "\nCy5 Probe " + probe2Barcode_ + "\n";
  if (satellite_ != kNoSatellites) question += "For Satellite '" + satellite_ + "'\n";
  question += "\nDo you wish to proceed?";
  if (shared::YesNo(question, kOrderCaption) != platform::IDYES) return;
  // Column 2 of the array list marks a store array. In edit mode that list is never filled, so the
  // array counts as the customer's.
  const bool fromStore = !editMode_ && std::atoi(hostrel::GetComboText(Combo(IDC_HYBORDER_ARRAY), 2).c_str()) != 0;
  CustomerDatabase arrayCustomer, probeCustomer;
  // The array may belong to the store while the probes always come from the customer's own
  // database, hence two separate descriptions.
  arrayCustomer.Fill(fromStore ? kStoreCustomerId : customer_.CustomerID);
  probeCustomer.Fill(customer_.CustomerID);
  // Saved before FillHybridization works on displayed_, so that an edited order keeps its
  // satellite when the list offers none.
  const std::int32_t keptSatellite = displayed_.SatelliteID;
  FillHybridization(displayed_, arrayCustomer, probeCustomer);
  displayed_.SetSatelliteID(editMode_ ? keptSatellite : 0);
  const int satelliteRow = GetCurSel(IDC_MANUAL_SATELLITE);
  // A real list decides the satellite, and its "<None>" row gives 0. With NO SATELLITES the value
  // set above stands: the kept one in edit mode, 0 for a new order.
  if (satellite_ != kNoSatellites && satelliteRow >= 0)
    displayed_.SetSatelliteID(static_cast<std::int32_t>(GetItemData(IDC_MANUAL_SATELLITE, satelliteRow)));
  if (editMode_) {
    // An array still in the hybridization order state goes through PlaceOrder; in any other state
    // the existing hybridization record is updated. EditSetUp read the state when the dialog
    // opened.
    if (kivState_ == kStateHybOrder)
      PlaceOrder();
    else if (displayed_.UpdateHybridization())
      resultMessage_ = "Hybridization Order has been successfully changed.";
    else
      resultMessage_ = "Error Ordering Hybridization.";
    // The dialog closes with IDOK even if the update failed; the outcome is in resultMessage_.
    EndDialog(platform::IDOK);
    return;
  }
  if (transaction_.AddOrder(displayed_, fromStore ? 1 : 0)) {
    // The ticket must come before LoadArrayList, which selects another array and clears the probes
    // that PrintJobTicket reads.
    if (generateTicket_) PrintJobTicket();
    // Queries the arrays again after the order and clears the probes, so the next order needs its
    // probes chosen anew.
    LoadArrayList();
  } else {
    shared::Error("Error: Ordering Hybridization", kOrderCaption);
  }
}

// Turns the dialog into the form for one existing order, taking its values from displayed_. It
// relies on the satellite and type lists being filled already, because it selects rows in them by
// item data.
bool ManualHybOrderDlg::EditSetUp() {
  for (int id : std::initializer_list<int>{IDC_MANUAL_ARRAY_LABEL, IDC_MANUAL_GRADE_LABEL, IDC_MANUAL_DESIGN,
                                           IDC_MANUAL_DESIGN_LABEL, IDC_HYBORDER_ARRAY, IDC_ORDER_GRADE})
    ShowItem(id, false);
  ShowItem(IDC_MANUAL_JOB_TICKET, true);
  SetItemText(IDC_MANUAL_EDIT_BARCODE, editedArrayBarcode_);
  contact_ = displayed_.GetContact();
  notes_ = displayed_.GetNotes();
  // An order with OrderHybID 4711 shows "4711"; one with 0 shows the manual order text.
  orderLine_ = displayed_.OrderHybID != 0 ? std::to_string(displayed_.OrderHybID) : kManualOrder;
  // A single row is just a placeholder, so there is something to select only from two rows on.
  if (GetCount(IDC_MANUAL_SATELLITE) > 1 && displayed_.SatelliteID > 0)
    for (int i = 0; i < GetCount(IDC_MANUAL_SATELLITE); ++i)
      if (GetItemData(IDC_MANUAL_SATELLITE, i) == displayed_.SatelliteID) SetCurSel(IDC_MANUAL_SATELLITE, i);
  std::string barcode, name, reference;
  // The same three strings serve both calls, so the first probe's values are copied out before the
  // second call.
  displayed_.GetProbeInfo(customer_.DatabaseName, 1, barcode, name, reference);
  probe1Barcode_ = barcode;
  SetItemText(IDC_HYBORDER_PROBE1_NAME, name);
  SetItemText(IDC_HYBORDER_PROBE1_LABEL, "Cy3");
  displayed_.GetProbeInfo(customer_.DatabaseName, 2, barcode, name, reference);
  probe2Barcode_ = barcode;
  SetItemText(IDC_HYBORDER_PROBE2_NAME, name);
  SetItemText(IDC_HYBORDER_PROBE2_LABEL, "Cy5");
  probe1Id_ = displayed_.Probe1ID;
  probe2Id_ = displayed_.Probe2ID;
  // Stays 0 if the connection or query fails or the array has no production row for this customer.
  kivState_ = 0;
  shared::CDatabase db;
  if (OpenOwnConnection(db)) {
    shared::CRecordset rs(&db);
    if (rs.Open(shared::CRecordset::forwardOnly,
                shared::FormatSQL("SELECT GPI.CurState FROM &1.tblKIVProdInfo GPI WHERE GPI.NumericID=" +
                                      std::to_string(displayed_.KivID) + " AND GPI.CustomerID='" +
                                      Doubled(customer_.CustomerID) + "' ",
                                  kProductionDatabase)) &&
        !rs.IsEOF()) {
      std::string state;
      rs.GetFieldValue(static_cast<short>(0), state);
      kivState_ = std::atoi(state.c_str());
    }
  }
  // Outside the hybridization order state the type and the probes are fixed; satellite, contact
  // and notes can still be changed.
  if (kivState_ != kStateHybOrder) {
    EnableItem(IDC_HYBORDER_TYPE, false);
    EnableItem(IDC_HYBORDER_PROBES, false);
  }
  for (int i = 0; i < GetCount(IDC_HYBORDER_TYPE); ++i)
    if (GetItemData(IDC_HYBORDER_TYPE, i) == displayed_.HybTypeID) SetCurSel(IDC_HYBORDER_TYPE, i);
  // Only the order button, now "Change Order", saves the changes, and it closes the dialog itself.
  ShowItem(platform::IDOK, false);
  SetItemText(IDC_ORDER_BUTTON, "Change Order");
  // Shows the contact, notes, order line and probe barcodes set above; without it the next
  // UpdateData(true) would read the old fields back over them.
  UpdateData(false);
  return true;
}

// Prints the ticket for what the dialog shows, and returns 1 when it was printed, otherwise 0
// after a message or a failed UpdateData. It repeats the probe and array checks because its own
// button can call it without an order being placed.
int ManualHybOrderDlg::PrintJobTicket() {
  if (!UpdateData(true)) return 0;
  const std::string arrayBarcode =
      editMode_ ? editedArrayBarcode_ : hostrel::GetComboText(Combo(IDC_HYBORDER_ARRAY), 1);
  if (probe1Id_ == 0) return shared::Info("Please select Cy3 Probe", kOrderCaption), 0;
  if (probe2Id_ == 0) return shared::Info("Please select Cy5 Probe ", kOrderCaption), 0;
  if (arrayBarcode.empty()) return shared::Info("Please select Kiv ", kOrderCaption), 0;
  if (!jobTicketFlag_) {
    shared::Info("Unable to print job tickets", "Job Tickets");
    return 0;
  }
  // The design combo is not loaded in edit mode, so the ticket's design stays empty there.
  const std::string design = editMode_ ? "" : hostrel::GetComboText(Combo(IDC_MANUAL_DESIGN), 1);
  // Has to run before the ticket values are put together, since they include batchBarcode_.
  GetBatchBarcode(arrayBarcode);
  std::string message;
  if (!hyborders::PrintTicket(jobTicket_.Get(),
                              {{"FilePath", hyborders::TemplatePath("HybTicket.xls")},
                               {"KIVBarcode", arrayBarcode},
                               {"BatchID", ""},
                               {"CustomerName", customer_.DatabaseName},
                               {"Cy3Probe", probe1Barcode_},
                               {"Cy5Probe", probe2Barcode_},
                               {"KIVDesign", design},
                               {"OrderBarcode", ""},
                               {"OrderHybNumber", orderLine_},
                               {"HybType", ItemText(IDC_HYBORDER_TYPE)},
                               {"Requestor", contact_},
                               {"SpecialInstructions", notes_},
                               {"SatelliteName", satellite_},
                               {"BatchID", batchBarcode_}},
                              message)) {
    shared::Info("Unable to print to Excel.\n" + message, "Hyb Orders");
    return 0;
  }
  return 1;
}

}  // namespace receiving
