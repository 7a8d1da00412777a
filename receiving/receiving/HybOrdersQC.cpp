// The QC hybridization order: a QC type, a batch and one of its arrays from
// the current database (or, in the QC database, the store), a probe type and
// two probes from either, each order placed with the store transfers it
// needs; or, in edit mode, one QC order written again.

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

// Runs the dialog that orders QC hybridizations. An array source fills the batches, a batch fills
// its arrays, and the chosen array's class and state decide whether it can be ordered; a probe
// source fills the probe types, and a type fills the probes. Each combo shows rows from its own
// query cache, which the handlers read by row and column number. loading_ counts fills in
// progress, so that text set by code is not taken for a scanned barcode. OrderDisplayedHyb turns
// the choices into a new order or, in edit mode, writes the existing one again.
constexpr const char* kCombo = "SSDataWidgets.SSDBCombo";
constexpr const char* kOrderCaption = "Order Hybridization";
constexpr const char* kScanCaption = "QC Hyb Order";
constexpr const char* kQcCustomerId = "03";
// Ids of the two group boxes. The template rows name them as their group, and the constructor
// moves the probe group to the second column by its id.
constexpr int kArrayGroup = 1300, kProbeGroup = 1301;

// Template 216.
const DialogTemplate kQcTemplate{
    "QC Hybridization Order",
    0,
    0,
    {{IDC_STATIC, ControlKind::Label, "QC Type Selection"},
     {IDC_HYBORDER_TYPE, ControlKind::DropDownList},
     {kArrayGroup, ControlKind::GroupBox, "KIV"},
     {IDC_QC_ARRAY_LABEL, ControlKind::Label, "KIV Source", 0, kArrayGroup},
     {IDC_QC_ARRAY_CURRENT, ControlKind::RadioButton, "Current Database", platform::ui::Group, kArrayGroup},
     {IDC_QC_ARRAY_STORE, ControlKind::RadioButton, "KIVStore", 0, kArrayGroup},
     {IDC_QC_BATCH_LABEL, ControlKind::Label, "Batch", 0, kArrayGroup},
     {IDC_QC_BATCH, ControlKind::Custom, "", 0, kArrayGroup, {}, kCombo},
     {IDC_STATIC, ControlKind::Label, "KIV", 0, kArrayGroup},
     {IDC_HYBORDER_ARRAY, ControlKind::Custom, "", 0, kArrayGroup, {}, kCombo},
     {IDC_MANUAL_EDIT_BARCODE, ControlKind::Label, "Show in Edit Mode", 0, kArrayGroup},
     {IDC_QC_STATE, ControlKind::Label, "", 0, kArrayGroup},
     {kProbeGroup, ControlKind::GroupBox, "Probes"},
     {IDC_STATIC, ControlKind::Label, "Probe Source", 0, kProbeGroup},
     {IDC_QC_PROBE_CURRENT, ControlKind::RadioButton, "Current Database", platform::ui::Group, kProbeGroup},
     {IDC_QC_PROBE_STORE, ControlKind::RadioButton, "KIVStore", 0, kProbeGroup},
     {IDC_STATIC, ControlKind::Label, "Probe Type", 0, kProbeGroup},
     {IDC_QC_PROBE_TYPE, ControlKind::Custom, "", 0, kProbeGroup, {}, kCombo},
     {IDC_STATIC, ControlKind::Label, "Available Probes", 0, kProbeGroup},
     {IDC_HYBORDER_PROBES, ControlKind::Custom, "", 0, kProbeGroup, {}, kCombo},
     {IDC_STATIC, ControlKind::Label, "Probe 1", 0, kProbeGroup},
     {IDC_HYBORDER_PROBE1_ID, ControlKind::ReadOnlyEdit, "", 0, kProbeGroup},
     {IDC_HYBORDER_PROBE1_NAME, ControlKind::ReadOnlyEdit, "", 0, kProbeGroup},
     {IDC_HYBORDER_PROBE1_LABEL, ControlKind::ReadOnlyEdit, "", 0, kProbeGroup},
     {IDC_STATIC, ControlKind::Label, "Probe 2", 0, kProbeGroup},
     {IDC_HYBORDER_PROBE2_ID, ControlKind::ReadOnlyEdit, "", 0, kProbeGroup},
     {IDC_HYBORDER_PROBE2_NAME, ControlKind::ReadOnlyEdit, "", 0, kProbeGroup},
     {IDC_HYBORDER_PROBE2_LABEL, ControlKind::ReadOnlyEdit, "", 0, kProbeGroup},
     {IDC_STATIC, ControlKind::Label, "Notes"},
     {IDC_HYBORDER_NOTES, ControlKind::MultiLineEdit},
     {platform::IDCANCEL, ControlKind::PushButton, "&Cancel"},
     {platform::IDOK, ControlKind::PushButton, "&Finish"},
     {IDC_ORDER_BUTTON, ControlKind::PushButton, "&Order"},
     {IDC_QC_JOB_TICKET, ControlKind::PushButton, "&Job Ticket"}}};

// The column count has to match the SELECT that fills the cache. Column 0 holds the id and is
// hidden; Column 1 is the combo's data field. With typing off the edit is read-only, so nothing
// can be scanned into it.
void SetUpUnbound(hostrel::CSSDBCombo* combo, hostrel::CDBQueryResults& cache, int columns, bool typing) {
  for (int c = 0; c < columns; ++c) combo->GetColumns().Add(static_cast<short>(c));
  combo->GetColumns().Item(0).SetVisible(false);
  combo->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
  combo->SetDataFieldList("Column 1");
  combo->SetListAutoValidate(false);
  combo->Edit()->setReadOnly(!typing);
  hostrel::ConnectUnboundControl(*combo, cache);
}

}  // namespace

QCHybOrderDlg::QCHybOrderDlg(QWidget* parent)
    : HybOrderDlgBase(kQcTemplate, parent),
      probeTypes_(std::make_unique<hostrel::CDBQueryResults>()),
      probes_(std::make_unique<hostrel::CDBQueryResults>()),
      batches_(std::make_unique<hostrel::CDBQueryResults>()),
      arrays_(std::make_unique<hostrel::CDBQueryResults>()) {
  // Stacked in one column the dialog would not fit a 1024 x 768 screen.
  MoveRowsToSecondColumn(kProbeGroup);
  OnCommand(IDC_ORDER_BUTTON, [this] { OrderDisplayedHyb(); });
  OnCommand(IDC_QC_JOB_TICKET, [this] { PrintJobTicket(); });
  // The source handlers read customer_ when a button is pressed, not here, so it need not be
  // filled in yet when the dialog is constructed.
  OnCommand(IDC_QC_ARRAY_CURRENT, [this] { SetArraySource(customer_.CustomerID); });
  OnCommand(IDC_QC_ARRAY_STORE, [this] { SetArraySource(kStoreCustomerId); });
  OnCommand(IDC_QC_PROBE_CURRENT, [this] { SetProbeSource(customer_.CustomerID); });
  OnCommand(IDC_QC_PROBE_STORE, [this] { SetProbeSource(kStoreCustomerId); });
}

QCHybOrderDlg::~QCHybOrderDlg() = default;

bool QCHybOrderDlg::OnInitDialog() {
  HybOrderDlgBase::OnInitDialog();
  platform::WaitCursor wait;
  // Held above zero until everything is filled, so the scan handlers ignore the text changes made
  // meanwhile.
  ++loading_;
  // In the store database the error is shown first, the set-up still runs, and the dialog is
  // cancelled at the end.
  const bool inStore = IsStoreCustomer(customer_.CustomerID);
  if (inStore) shared::Error("QC may not be performed in KIVStore database");
  SetTitle(Title() + "   ( " + customer_.DatabaseName + " )");
  qcDatabase_ = customer_.CustomerID == kQcCustomerId;
  SetUpUnbound(Combo(IDC_QC_PROBE_TYPE), *probeTypes_, 2, false);
  SetUpUnbound(Combo(IDC_HYBORDER_PROBES), *probes_, 5, true);
  SetUpUnbound(Combo(IDC_HYBORDER_ARRAY), *arrays_, 10, !editMode_);
  SetUpUnbound(Combo(IDC_QC_BATCH), *batches_, 4, !editMode_);
  // The QC database offers the types whose analysis object is not 2; other databases offer those
  // of 3 and 4.
  if (qcDatabase_)
    hyborders::LoadHybTypes(*this, IDC_HYBORDER_TYPE, "(AnalysisObjectID != %d) ", 2);
  else
    hyborders::LoadHybTypes(*this, IDC_HYBORDER_TYPE, "(AnalysisObjectID=%d) OR (AnalysisObjectID=%d) ", 3, 4);
  CheckRadioButton(IDC_QC_PROBE_CURRENT, IDC_QC_PROBE_STORE, IDC_QC_PROBE_CURRENT);
  SetItemText(IDC_QC_PROBE_CURRENT, customer_.DatabaseName);
  SetProbeSource(customer_.CustomerID);

  hostrel::CSSDBCombo* batch = Combo(IDC_QC_BATCH);
  hostrel::CSSDBCombo* arrays = Combo(IDC_HYBORDER_ARRAY);
  hostrel::CSSDBCombo* probes = Combo(IDC_HYBORDER_PROBES);
  hostrel::CSSDBCombo* types = Combo(IDC_QC_PROBE_TYPE);
  QObject::connect(batch->Table(), &QTableView::clicked, this, [this] { ChooseBatch(); });
  QObject::connect(arrays->Table(), &QTableView::clicked, this, [this] { Availability(); });
  QObject::connect(probes->Table(), &QTableView::clicked, this, [this] { TakeProbe(); });
  QObject::connect(types->Table(), &QTableView::clicked, this, [this] { LoadProbeList(); });
  // Wires one combo to barcode scanning: a changed text that ProcessSScomboScanBarcode accepts
  // runs the same member function as a click on a row. The inner lambda copies combo, cache,
  // message and then, because these locals are gone by the time a signal arrives.
  auto scan = [this](hostrel::CSSDBCombo* combo, hostrel::CDBQueryResults* cache, const char* message,
                     void (QCHybOrderDlg::*then)()) {
    QObject::connect(combo, &hostrel::CSSDBCombo::TextChanged, this, [=, this] {
      if (loading_ == 0 && hostrel::ProcessSScomboScanBarcode(*combo, kScanCaption, true, cache, message))
        (this->*then)();
    });
  };
  scan(batch, batches_.get(), "Requested Batch not found.", &QCHybOrderDlg::ChooseBatch);
  scan(arrays, arrays_.get(), "Requested KIV not found.", &QCHybOrderDlg::Availability);
  scan(probes, probes_.get(), "Requested Probe not found.", &QCHybOrderDlg::TakeProbe);

  if (editMode_) {
    for (int id : std::initializer_list<int>{IDC_QC_BATCH, IDC_QC_BATCH_LABEL, IDC_QC_ARRAY_LABEL, IDC_HYBORDER_ARRAY,
                                             IDC_QC_ARRAY_CURRENT, IDC_QC_ARRAY_STORE, platform::IDOK})
      ShowItem(id, false);
    SetItemText(IDC_ORDER_BUTTON, "Change Order");
    SetItemText(IDC_MANUAL_EDIT_BARCODE, editedArrayBarcode_);
    SetItemText(IDC_QC_STATE, "Edit order mode.");
    notes_ = displayed_.GetNotes();
    // The item data is the type id that LoadHybTypes stored, so the match does not depend on the
    // order of the list.
    for (int i = 0; i < GetCount(IDC_HYBORDER_TYPE); ++i)
      if (GetItemData(IDC_HYBORDER_TYPE, i) == displayed_.HybTypeID) SetCurSel(IDC_HYBORDER_TYPE, i);
    std::string barcode, name, reference;
    // Position 1 is the Cy3 probe and position 2 the Cy5 probe, as in TakeProbe, so the labels are
    // set as fixed text.
    displayed_.GetProbeInfo(customer_.DatabaseName, 1, barcode, name, reference);
    SetItemText(IDC_HYBORDER_PROBE1_ID, barcode);
    SetItemText(IDC_HYBORDER_PROBE1_NAME, name);
    SetItemText(IDC_HYBORDER_PROBE1_LABEL, "Cy3");
    displayed_.GetProbeInfo(customer_.DatabaseName, 2, barcode, name, reference);
    SetItemText(IDC_HYBORDER_PROBE2_ID, barcode);
    SetItemText(IDC_HYBORDER_PROBE2_NAME, name);
    SetItemText(IDC_HYBORDER_PROBE2_LABEL, "Cy5");
    EnableItem(IDC_QC_PROBE_STORE, false);
    UpdateData(false);
  } else {
    ShowItem(IDC_MANUAL_EDIT_BARCODE, false);
    CheckRadioButton(IDC_QC_ARRAY_CURRENT, IDC_QC_ARRAY_STORE, IDC_QC_ARRAY_CURRENT);
    SetItemText(IDC_QC_ARRAY_CURRENT, customer_.DatabaseName);
    SetArraySource(customer_.CustomerID);
    // Arrays from the store can be chosen in the QC database alone.
    EnableItem(IDC_QC_ARRAY_STORE, qcDatabase_);
    CreateJobTicket();
  }
  --loading_;
  if (inStore) EndDialog(platform::IDCANCEL);
  return true;
}

// Picked probes are dropped with the old source, because an id belongs to the database it was read
// from. Both probes picked for a new order thus come from one source.
void QCHybOrderDlg::SetProbeSource(const std::string& customerId) {
  probeSource_.Fill(customerId);
  ClearProbeSelection();
  probe1Type_ = probe2Type_ = 0;
  ++loading_;
  hostrel::CSSDBCombo* types = Combo(IDC_QC_PROBE_TYPE);
  hyborders::FillCombo(types, *probeTypes_, probeSource_.DatabaseName,
                       "SELECT NumericID, Name FROM &1.tblProbeType ORDER BY Name");
  // Without probe types LoadProbeList would have no row to work from, so the probe list is emptied
  // here by hand.
  if (probeTypes_->NumRows() == 0) {
    probes_->RemoveAll();
    Combo(IDC_HYBORDER_PROBES)->SetRows(0);
    Combo(IDC_HYBORDER_PROBES)->ReBind();
    Combo(IDC_HYBORDER_PROBES)->SetText("");
  } else {
    hostrel::SelectUnboundComboItem(types, 0, *probeTypes_);
    // This call raises loading_ and lowers it again. Being a counter, it is still above zero for
    // the rest of this fill, which a plain flag would not be.
    LoadProbeList();
  }
  --loading_;
}

// Does nothing without a selected type or when the type id is 0. TakeProbe relies on the column
// order: 0 id, 1 barcode, 2 name, 3 label, 4 type.
void QCHybOrderDlg::LoadProbeList() {
  const long row = hostrel::GetComboRow(Combo(IDC_QC_PROBE_TYPE));
  if (row < 0) return;
  const int type = probeTypes_->GetInt(static_cast<int>(row), 0);
  if (type == 0) return;
  ++loading_;
  hyborders::FillCombo(
      Combo(IDC_HYBORDER_PROBES), *probes_, probeSource_.DatabaseName,
      std::string("SELECT NumericID, Barcode, Name, FluorescentLabel, ProbeTypeID FROM &1.tblProbe WHERE "
                  "(FluorescentLabel = '") +
          "Cy3" + "' OR FluorescentLabel = '" + "Cy5" + "')" + " AND ProbeTypeID = " + std::to_string(type) +
          " ORDER BY NumericID DESC");
  --loading_;
}

// The listed arrays belong to a batch of the old source, so batchId_ and the array list are
// cleared before the new batches come in. Arrays are loaded again once ChooseBatch runs.
void QCHybOrderDlg::SetArraySource(const std::string& customerId) {
  arraySource_.Fill(customerId);
  batchId_ = 0;
  ++loading_;
  arrays_->RemoveAll();
  Combo(IDC_HYBORDER_ARRAY)->SetRows(0);
  Combo(IDC_HYBORDER_ARRAY)->ReBind();
  Combo(IDC_HYBORDER_ARRAY)->SetText("");
  hyborders::FillCombo(Combo(IDC_QC_BATCH), *batches_, arraySource_.DatabaseName,
                       "SELECT NumericID, Barcode, Name, BatchTypeID FROM &1.tblBatch ORDER BY NumericID DESC");
  // Column 3 holds the batch type id, which is given its name from the same source database as the
  // batches.
  batches_->SetLookup(3, shared::FormatSQL("SELECT NumericID, Name FROM &1.tblBatchType ", arraySource_.DatabaseName));
  --loading_;
}

void QCHybOrderDlg::ChooseBatch() {
  const long row = hostrel::GetComboRow(Combo(IDC_QC_BATCH));
  if (row < 0) return;
  batchId_ = batches_->GetInt(static_cast<int>(row), 0);
  if (batchId_ != 0) LoadArrays();
}

// Reloads the arrays of batchId_, also after an order has been added. CurState and Class are each
// selected twice: columns 5 and 7 get lookups that turn them into names, while 6 and 8 keep the
// plain numbers that Availability tests.
void QCHybOrderDlg::LoadArrays() {
  hostrel::CSSDBCombo* arrays = Combo(IDC_HYBORDER_ARRAY);
  ++loading_;
  arrays->SetText("");
  arrays_->Open(arraySource_.DatabaseName + "," + kProductionDatabase + ",KIVStat",
                "SELECT KIVProd.NumericID, KIVProd.Barcode, ' ', Fab.DurovivedGrade, Fab.ApprovedGrade, "
                "KIVProd.CurState, KIVProd.CurState, CustKiv.Class, CustKiv.Class, KIVProd.Location FROM &1.tblBatch "
                "CustBatch, &1.tblKiv CustKiv, &2.tblKIVProdInfo KIVProd, &3.tblKIVFab Fab WHERE CustBatch.NumericID = "
                "CustKiv.BatchID AND CustKiv.NumericID = KIVProd.NumericID AND CustKiv.NumericID = Fab.KIVID AND   "
                "(CustBatch.NumericID = " +
                    std::to_string(batchId_) + ") AND   (KIVProd.CustomerID = '" + Doubled(arraySource_.CustomerID) +
                    "') AND   (Fab.CustomerID= KIVProd.CustomerID) ORDER BY KIVProd.NumericID");
  arrays_->SetLookup(3, "SELECT Quality, Name FROM KIVPRODUCTION..tblQuality WHERE ObjectTypeID=2");
  arrays_->SetLookup(4, "SELECT Quality, Name FROM KIVPRODUCTION..tblQuality WHERE ObjectTypeID=2");
  arrays_->SetLookup(7, 0, "Available");
  arrays_->SetLookup(7, 1, "Sold");
  arrays_->SetLookup(7, 2, "Info Sold");
  arrays_->SetLookup(9, "SELECT LocationID, Name FROM KIVPRODUCTION..tblLocations");
  arrays_->SetLookup(5,
                     shared::FormatSQL(std::string("SELECT StateID, Name FROM &1.tblStates WHERE (Type = ") + "2" + ")",
                                       kProductionDatabase));
  // Column 2 was selected as a blank and gets a running number, 1 for row 0. It is set before
  // ReBind puts the rows on show.
  for (int r = 0; r < arrays_->NumRows(); ++r) arrays_->Set(r, 2, std::to_string(r + 1));
  arrays->SetRows(arrays_->NumRows());
  arrays->ReBind();
  arrays->Refresh();
  if (arrays_->NumRows() > 0) hostrel::SelectUnboundComboItem(arrays, 0, *arrays_);
  --loading_;
  // Selecting the first row by code does not send a click, so the state of that array has to be
  // worked out by this call.
  Availability();
}

void QCHybOrderDlg::Availability() {
  const long row = hostrel::GetComboRow(Combo(IDC_HYBORDER_ARRAY));
  if (row < 0 || row >= arrays_->NumRows()) return;
  const int r = static_cast<int>(row);
  const int arrayClass = arrays_->GetInt(r, 8), state = arrays_->GetInt(r, 6);
  // 0 is free, 1 is ordered but not hybridized, 2 is anything else. A class other than 0 wins over
  // the state: class 0 with state 5 gives 0, class 1 with state 5 gives 2.
  orderStatus_ = arrayClass != 0 ? 2 : state == 5 || state == kStateReadyToHyb ? 0 : state == kStateHybOrder ? 1 : 2;
  SetItemText(IDC_QC_STATE, "");
  ClearProbeSelection();
  probe1Type_ = probe2Type_ = 0;
  // Contact and notes were entered for the array chosen before; they are cleared ahead of
  // UpdateData so that the notes control is emptied as well.
  contact_.clear();
  notes_.clear();
  UpdateData(false);
  const bool available = orderStatus_ == 0;
  SetItemText(IDC_QC_STATE, available           ? "Available for ordering."
                            : orderStatus_ == 1 ? "Ordered, but not hybridized.  Order may be edited."
                                                : "Ordered and hybridized.");
  for (int id : std::initializer_list<int>{IDC_ORDER_BUTTON, IDC_HYBORDER_PROBES, IDC_QC_PROBE_TYPE})
    EnableItem(id, available);
  const std::int32_t kivId = arrays_->GetInt(r, 0);
  if (available || kivId == 0) return;
  Hybridization existing;
  if (!existing.ReadHybridization(customer_.CustomerID, kivId)) return;
  std::string barcode, name, reference;
  std::string database = customer_.DatabaseName;
  // The probes are sought in the current database first, then in the store, and the second is read
  // from whichever database was settled on for the first. This fills the text boxes alone;
  // probe1Id_ and probe2Id_ are not set from it.
  if (!existing.GetProbeInfo(database, 1, barcode, name, reference)) {
    database = kStoreDatabase;
    existing.GetProbeInfo(database, 1, barcode, name, reference);
  }
  SetItemText(IDC_HYBORDER_PROBE1_ID, barcode);
  SetItemText(IDC_HYBORDER_PROBE1_NAME, name);
  existing.GetProbeInfo(database, 2, barcode, name, reference);
  SetItemText(IDC_HYBORDER_PROBE2_ID, barcode);
  SetItemText(IDC_HYBORDER_PROBE2_NAME, name);
}

// The label decides the slot: Cy3 goes to probe 1, Cy5 to probe 2, and a later pick with the same
// label replaces the earlier one. The type is kept beside the id so that OrderDisplayedHyb can
// compare it with the selected type.
void QCHybOrderDlg::TakeProbe() {
  const long row = hostrel::GetComboRow(Combo(IDC_HYBORDER_PROBES));
  if (row < 0 || row >= probes_->NumRows()) return;
  const int r = static_cast<int>(row);
  const std::string label = probes_->Get(r, 3);
  const bool cy3 = shared::_StringCompare(label, "cy3", false), cy5 = shared::_StringCompare(label, "cy5", false);
  if (!cy3 && !cy5) return;
  SetItemText(cy3 ? IDC_HYBORDER_PROBE1_ID : IDC_HYBORDER_PROBE2_ID, Trimmed(probes_->Get(r, 1)));
  SetItemText(cy3 ? IDC_HYBORDER_PROBE1_NAME : IDC_HYBORDER_PROBE2_NAME, Trimmed(probes_->Get(r, 2)));
  SetItemText(cy3 ? IDC_HYBORDER_PROBE1_LABEL : IDC_HYBORDER_PROBE2_LABEL, label);
  (cy3 ? probe1Id_ : probe2Id_) = probes_->GetInt(r, 0);
  (cy3 ? probe1Type_ : probe2Type_) = probes_->GetInt(r, 4);
}

// Checks the choices and asks for confirmation, then either writes the edited order and closes, or
// adds a new order and stays open for the next.
void QCHybOrderDlg::OrderDisplayedHyb() {
  platform::WaitCursor wait;
  if (!UpdateData(true)) return;
  const std::string arrayBarcode = editMode_ ? editedArrayBarcode_ : Combo(IDC_HYBORDER_ARRAY)->GetText();
  if (arrayBarcode.empty()) {
    shared::Info("Please select Kiv ", kOrderCaption);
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
  const long typeRow = hostrel::GetComboRow(Combo(IDC_QC_PROBE_TYPE));
  const int selectedType = typeRow >= 0 ? probeTypes_->GetInt(static_cast<int>(typeRow), 0) : 0;
  const std::string typeName = typeRow >= 0 ? probeTypes_->Get(static_cast<int>(typeRow), 1) : "";
  std::string question = "You are about to order QC Hybridization.\n\nHybridize KIV " + arrayBarcode +
                         " with:\nCy3 Probe " + ItemText(IDC_HYBORDER_PROBE1_ID) + "\nCy5 Probe " +
                         ItemText(IDC_HYBORDER_PROBE2_ID);
  // A probe keeps the type it was picked under, so picking under type 4 and then switching the
  // list to type 7 brings up this text. It does not stop the order; the user may still go on.
  if (probe1Type_ != selectedType) question += "\n\nWARNING!\n Cy3 Probe is not of type " + typeName;
  if (probe2Type_ != selectedType) question += "\n\nWARNING!\n Cy5 Probe is not of type " + typeName;
  question += "\n\nDo you wish to proceed?";
  if (shared::YesNo(question, kOrderCaption) != platform::IDYES) return;
  contact_.clear();
  FillHybridization(displayed_, arraySource_, probeSource_);
  if (editMode_) {
    PlaceOrder();
    EndDialog(platform::IDOK);
    return;
  }
  // displayed_ is reused for one order after another, so the id and barcode of an earlier order
  // are wiped to make this a new one.
  displayed_.SetOrderHybID(0);
  displayed_.SetOrderedBarcode("");
  if (probeSource_.DatabaseID != customer_.DatabaseID) {
    for (int index : {1, 2}) {
      const std::int32_t id = index == 1 ? probe1Id_ : probe2Id_;
      // A store probe is looked for in the current database under its negated id: probe 512 as
      // -512. If it is already there no transfer is marked, and each of the two probes is checked
      // by itself.
      if (!ledgerin::ObjectExists("tblProbe", std::to_string(-id), "NumericID", customer_.DatabaseName.c_str()))
        displayed_.SetProbeFromStore(index, 1);
    }
  }
  const std::uint8_t arrayFromStore = arraySource_.DatabaseID != customer_.DatabaseID ? 1 : 0;
  // After success the array states are read again and, through Availability, the probe choice is
  // cleared for the next order. On failure the lists are not reloaded.
  if (transaction_.AddOrder(displayed_, arrayFromStore))
    LoadArrays();
  else
    shared::Error("Error: Ordering Hybridization", kOrderCaption);
}

void QCHybOrderDlg::PrintJobTicket() {
  if (!jobTicketFlag_) {
    shared::Info("Unable to print job tickets", "Job Tickets");
    return;
  }
  if (!UpdateData(true)) return;
  std::string arrayBarcode, batch, design;
  if (editMode_) {
    arrayBarcode = editedArrayBarcode_;
    // The batch combo is hidden in edit mode, so the batch is found from the array barcode and
    // read back from batchBarcode_; the design stays empty.
    GetBatchBarcode(arrayBarcode);
    batch = batchBarcode_;
  } else {
    // Column 1 is the barcode in both combos. Column 3 of the batch combo is the batch type, which
    // is printed as the design.
    arrayBarcode = hostrel::GetComboText(Combo(IDC_HYBORDER_ARRAY), 1);
    batch = Trimmed(hostrel::GetComboText(Combo(IDC_QC_BATCH), 1));
    design = Trimmed(hostrel::GetComboText(Combo(IDC_QC_BATCH), 3));
  }
  std::string message;
  if (!hyborders::PrintTicket(jobTicket_.Get(),
                              {{"FilePath", hyborders::TemplatePath("QCHybTicket.xls")},
                               {"KIVBarcode", arrayBarcode},
                               {"BatchID", batch},
                               {"CustomerName", customer_.DatabaseName},
                               {"Cy3Probe", ItemText(IDC_HYBORDER_PROBE1_ID)},
                               {"Cy5Probe", ItemText(IDC_HYBORDER_PROBE2_ID)},
                               {"KIVDesign", design},
                               {"OrderBarcode", ""},
                               {"Requestor", contact_},
                               {"SpecialInstructions", notes_},
                               {"HybType", ItemText(IDC_HYBORDER_TYPE)}},
                              message))
    shared::Info("Unable to print to Excel.\n" + message, "Hyb Orders");
}

}  // namespace receiving
