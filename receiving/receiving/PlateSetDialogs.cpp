// The two modal dialogs of the plate set form: New Plate Sets (how many sets
// of which type for which design) and the pooled plate set designer (which
// validated sets of the same design become a set's parents).

#include <QTableView>
#include <cstdlib>
#include <string>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "platform/core/WaitCursor.h"
#include "receiving/receiving/Connections.h"
#include "receiving/receiving/Hybridization.h"
#include "receiving/receiving/PlateSetWindows.h"

namespace receiving {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;

constexpr const char* kCombo = "SSDataWidgets.SSDBCombo";
constexpr const char* kGrid = "SSDataWidgets.SSDBGrid";
constexpr const char* kZeroPlates = "Invalid Kiv Design. There cannot be 0 Plates.";

// Template 156.
const DialogTemplate kNewSetsTemplate{"New Plate Sets",
                                      0,
                                      0,
                                      {{IDC_STATIC, ControlKind::Label, "Number of Plate Sets"},
                                       {IDC_NEWSETS_COUNT, ControlKind::Edit, "", platform::ui::EditNumber},
                                       {IDC_NEWSETS_SPIN, ControlKind::UpDown},
                                       {IDC_STATIC, ControlKind::Label, "Plate Set Type"},
                                       {IDC_NEWSETS_TYPE, ControlKind::DropDownList},
                                       {IDC_STATIC, ControlKind::Label, "KIV Design"},
                                       {IDC_NEWSETS_DESIGN, ControlKind::Custom, "", 0, 0, {}, kCombo},
                                       {platform::IDOK, ControlKind::PushButton, "OK"},
                                       {platform::IDCANCEL, ControlKind::PushButton, "Cancel"}}};

// Template 150.
const DialogTemplate kDesignerTemplate{"Pooled/De-Pooled Plate Set View",
                                       0,
                                       0,
                                       {{IDC_STATIC, ControlKind::Label, "Plate Set"},
                                        {IDC_DESIGNER_SET, ControlKind::ReadOnlyEdit},
                                        {IDC_DESIGNER_CANDIDATES, ControlKind::Custom, "", 0, 0, {}, kGrid},
                                        {IDC_DESIGNER_ADD, ControlKind::PushButton, "&Add >>"},
                                        {IDC_DESIGNER_REMOVE, ControlKind::PushButton, "<< &Remove"},
                                        {IDC_DESIGNER_PARENTS, ControlKind::Custom, "", 0, 0, {}, kGrid},
                                        {platform::IDOK, ControlKind::PushButton, "&Apply", platform::ui::Disabled},
                                        {platform::IDCANCEL, ControlKind::PushButton, "&Cancel"}}};

// Looks up the current customer's id and, through the customer record, the name of that customer's
// database. The id is handed back as well unless the pointer is null.
std::string CustomerDatabaseName(std::string* customerId) {
  std::string id;
  ledgerin::GetCustomerID(id);
  if (customerId) *customerId = id;
  CustomerDatabase customer;
  customer.Fill(id);
  return customer.DatabaseName;
}

// Each column is added at the index equal to the present count, so the captions' order gives the
// column numbers. ChooseDesign relies on this when it reads columns 0, 1, 2, 4 and 5 by number.
void AddColumns(hostrel::CSSDataWidget* widget, std::initializer_list<const char*> captions) {
  for (const char* caption : captions) {
    hostrel::CSSColumn column = widget->GetColumns().Add(widget->GetColumns().GetCount());
    column.SetCaption(caption);
  }
}

}  // namespace

// Fills the cache with one row per design, highest id first; the set form uses it too. NumPlates
// counts the design's detail rows. As the join is an inner one, a design without detail rows does
// not appear. The order of the selected columns is a contract: both users read them by position,
// so a new column belongs at the end.
void LoadDesignList(hostrel::CDBQueryResults& designs, const std::string& customerDatabase) {
  designs.Open(customerDatabase,
               "SELECT GD.NumericID, GD.Barcode, GD.Name, GD.ShortName, GD.NumTips, count(GDTS.PlateIndex) as "
               "NumPlates, GD.Status, GD.PlateTypeID FROM &1.tblKivDesign GD, &1.tblKivDesignDtls GDTS WHERE "
               "GD.NumericID > 0 AND GDTS.DesignID = GD.Numericid GROUP BY GD.NumericID, GD.Barcode, GD.Name, "
               "GD.ShortName, GD.NumTips, GD.Status, GD.PlateTypeID ORDER BY GD.NumericID DESC");
  // Column 6 is the status; the lookup makes its codes 0 to 3 appear as names.
  for (int code = 0; code < 4; ++code) designs.SetLookup(6, code, panelry::KivDesignStatusNames[code]);
}

// --- New Plate Sets ---

CNewPlateSetsDlg::CNewPlateSetsDlg(int designId, QWidget* parent)
    : Dialog(kNewSetsTemplate, parent), designId_(designId), designs_(std::make_unique<hostrel::CDBQueryResults>()) {
  // Only the database name is needed here, so the id is not asked for.
  customerDatabase_ = CustomerDatabaseName(nullptr);
  SetItemHelpContext(IDC_NEWSETS_DESIGN, kDesignHelp, &panelry::HelpFile);
}

CNewPlateSetsDlg::~CNewPlateSetsDlg() = default;

hostrel::CSSDBCombo* CNewPlateSetsDlg::Combo() const {
  return ItemAs<hostrel::CSSDBCombo>(IDC_NEWSETS_DESIGN);
}

// Prepares the spin button, the types and the design list, then shows the design the caller passed
// in if the list holds it. The columns are made before the cache is connected and the rows are
// counted.
bool CNewPlateSetsDlg::OnInitDialog() {
  platform::WaitCursor wait;
  // The same limits as in DoDataExchange, where a typed number is checked; change both together.
  SetRange(IDC_NEWSETS_SPIN, 1, 100);
  SetPos(IDC_NEWSETS_SPIN, 1);
  // The list index doubles as the plate set type: OnOK compares it with kPooledPlateSet, and the
  // form stores it as the new set's type. The strings must therefore stay in the order of the type
  // codes.
  for (int i = 0; i < 3; ++i) AddString(IDC_NEWSETS_TYPE, panelry::PlateSetTypeNames[i]);
  LoadDesignList(*designs_, customerDatabase_);
  if (hostrel::CSSDBCombo* combo = Combo()) {
    AddColumns(combo, {"ID", "Barcode", "Name", "Short Name", "Tips", "Plates", "Status", "Plate Type"});
    // The id is hidden from the user but still read from column 0 by ChooseDesign.
    combo->GetColumns().Item(0).SetVisible(false);
    combo->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    combo->SetDataFieldList("Column 1");
    combo->SetListAutoValidate(false);
    hostrel::ConnectUnboundControl(*combo, *designs_);
    combo->SetRows(designs_->NumRows());
    QObject::connect(combo->Table(), &QTableView::clicked, this, [this] { ChooseDesign(); });
  }
  Dialog::OnInitDialog();
  SetCurSel(IDC_NEWSETS_TYPE, typeIndex_);
  // Design id 0 means that the caller has none, so no search is made and the combo starts empty.
  const long row = designId_ != 0 ? designs_->Find(std::to_string(designId_), 0, 0, false, true) : -1;
  if (row >= 0) {
    hostrel::SelectUnboundComboItem(Combo(), static_cast<int>(row), *designs_);
    designBarcode_ = designs_->GetCString(static_cast<int>(row), 1);
    designPlates_ = designs_->GetInt(static_cast<int>(row), 5);
    // Selects the 8 characters of the barcode so that the next scan overwrites it.
    Combo()->SetSelStart(0);
    Combo()->SetSelLength(8);
    FocusItem(IDC_NEWSETS_DESIGN);
  } else {
    // An id that is not in the list is dropped; otherwise OnOK would accept a design the user
    // never saw.
    designId_ = 0;
    if (Combo()) Combo()->SetText("");
  }
  // A scanned or typed design barcode chooses as a click does, once it has
  // its 8 characters; connected after the design shown first is set.
  if (hostrel::CSSDBCombo* combo = Combo())
    QObject::connect(combo, &hostrel::CSSDBCombo::TextChanged, this, [this, combo] {
      if (hostrel::ProcessSScomboScanBarcode(*combo, "Arrabel", true, designs_.get(), nullptr)) ChooseDesign();
    });
  return true;
}

// A count outside 1 to 100 makes the exchange fail, which OnOK sees as a false result of
// UpdateData.
void CNewPlateSetsDlg::DoDataExchange(platform::ui::DataExchange& dx) {
  dx.Text(IDC_NEWSETS_COUNT, count_);
  dx.MinMax(count_, 1, 100);
  dx.CBIndex(IDC_NEWSETS_TYPE, typeIndex_);
}

// Takes over the design picked by click or scan. Besides saving work, the comparison with
// designId_ ends a repeated call for the same design, for instance when selecting the item below
// changes the combo's text again.
void CNewPlateSetsDlg::ChooseDesign() {
  hostrel::CSSDBCombo* combo = Combo();
  if (!combo) return;
  const int id = std::atoi(hostrel::GetComboText(combo, 0).c_str());
  if (id == designId_) return;
  // atoi gives 0 for an empty text too, so a row without a plate count is refused like one with 0
  // plates. The combo then goes back to the barcode of the design chosen before.
  if (std::atoi(hostrel::GetComboText(combo, 5).c_str()) == 0) {
    shared::Error(kZeroPlates);
    combo->SetText(designBarcode_);
    return;
  }
  // The id is set before the item is selected below, so that a call arising from that selection
  // returns at once.
  designId_ = id;
  designBarcode_ = hostrel::GetComboText(combo, 1);
  designName_ = hostrel::GetComboText(combo, 2);
  designTips_ = std::atoi(hostrel::GetComboText(combo, 4).c_str());
  designPlates_ = std::atoi(hostrel::GetComboText(combo, 5).c_str());
  const long row = designs_->Find(std::to_string(id), 0, 0, false, true);
  if (row >= 0) hostrel::SelectUnboundComboItem(combo, static_cast<int>(row), *designs_);
}

// Closes the dialog only when a design is chosen, the count is valid and the user says yes. The
// missing design is reported before a failed exchange ends the attempt.
void CNewPlateSetsDlg::OnOK() {
  const bool exchanged = UpdateData(true);
  if (designId_ == 0) {
    shared::Info("Please select a Kiv Design.");
    return;
  }
  if (!exchanged) return;
  // A pooled set needs its own parents, so a count of 1 passes and 2 or more is refused. With the
  // other types a count of 3 goes on to the question.
  if (count_ >= 2 && typeIndex_ == kPooledPlateSet) {
    shared::Info("Unable to create more than 1 Plate Set of Pooled Plate Set Type");
    return;
  }
  if (shared::YesNo("You will be creating " + std::to_string(count_) + " Plate Sets from Design: " + designBarcode_ +
                    "\nAre you sure?") == platform::IDYES)
    EndDialog(platform::IDOK);
}

// --- The designer ---

CPooledPlateSetDesignerDlg::CPooledPlateSetDesignerDlg(int setId, const std::string& setBarcode, int designId,
                                                       bool readOnly, QWidget* parent)
    : CBaseDlg(kDesignerTemplate, parent),
      setId_(setId),
      designId_(designId),
      setBarcode_(setBarcode),
      readOnly_(readOnly || !HoldsBrontelPrivilege()),
      candidates_(std::make_unique<hostrel::CDBQueryResults>()) {
  // The customer id read here narrows both the candidate query and the parent query to this
  // customer's sets.
  ledgerin::GetCustomerID(customerId_);
  OnCommand(IDC_DESIGNER_ADD, [this] { Add(); });
  OnCommand(IDC_DESIGNER_REMOVE, [this] { Remove(); });
}

CPooledPlateSetDesignerDlg::~CPooledPlateSetDesignerDlg() = default;

hostrel::CSSDBGrid* CPooledPlateSetDesignerDlg::Grid(int id) const {
  return ItemAs<hostrel::CSSDBGrid>(id);
}

// Fills the left grid with the candidates and the right one with the parents already stored.
// Everything starts disabled and is released at the end, so a dialog opened without a set or a
// design stays empty and inert.
bool CPooledPlateSetDesignerDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  SetItemText(IDC_DESIGNER_SET, setBarcode_);
  for (int id : {IDC_DESIGNER_CANDIDATES, IDC_DESIGNER_PARENTS}) {
    hostrel::CSSDBGrid* grid = Grid(id);
    if (!grid) continue;
    AddColumns(grid, {"ID", "Barcode", "Quality"});
    grid->setEnabled(false);
  }
  EnableItem(IDC_DESIGNER_ADD, false);
  EnableItem(IDC_DESIGNER_REMOVE, false);
  if (setId_ == 0 || designId_ == 0) return true;
  hostrel::CSSDBGrid* candidates = Grid(IDC_DESIGNER_CANDIDATES);
  hostrel::CSSDBGrid* parents = Grid(IDC_DESIGNER_PARENTS);
  // The two grids work differently: the candidates are drawn from the query cache, while the
  // parents grid holds its own rows, which Add, Remove and LoadParents can change one by one.
  candidates->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
  hostrel::ConnectUnboundControl(*candidates, *candidates_);
  parents->SetDataMode(hostrel::CSSDataWidget::AddItemMode);
  candidates->setEnabled(!readOnly_);
  parents->setEnabled(!readOnly_);
  // A candidate belongs to the same customer and design, is not the set itself and has exactly the
  // quality kSetValidatedNoControls.
  candidates_->Open(kProductionDatabase,
                    "SELECT PlateSet.NumericID, PlateSet.Barcode, IsNull(PlateSet.Quality,0) FROM &1.tblPlateSet "
                    "PlateSet WHERE PlateSet.CustomerID = '" +
                        Doubled(customerId_) + "' AND PlateSet.NumericID != " + std::to_string(setId_) +
                        " AND PlateSet.DesignID = " + std::to_string(designId_) + " AND PlateSet.Quality = " +
                        std::to_string(kSetValidatedNoControls) + " ORDER BY PlateSet.NumericID ASC ");
  for (int code = 0; code < 9; ++code) candidates_->SetLookup(2, code, panelry::PlateSetQualityNames[code]);
  candidates->SetRows(candidates_->NumRows());
  candidates->ReBind();
  LoadParents();
  // Apply stays off until Add or Remove has changed the parents; loading the stored ones does not
  // count as a change.
  EnableItem(platform::IDOK, false);
  EnableItem(IDC_DESIGNER_ADD, !readOnly_);
  EnableItem(IDC_DESIGNER_REMOVE, !readOnly_);
  // A double click makes the current row the selection first, since Add works on what is selected
  // in the candidates grid.
  QObject::connect(candidates->Table(), &QTableView::doubleClicked, this, [this] {
    if (readOnly_) return;
    hostrel::SelectCurrentGridRow(Grid(IDC_DESIGNER_CANDIDATES), 1);
    Add();
  });
  QObject::connect(parents->Table(), &QTableView::doubleClicked, this, [this] {
    if (!readOnly_) Remove();
  });
  return true;
}

// Reads the stored parents through a connection of its own. An error is shown and the dialog goes
// on with the rows read so far, possibly none.
void CPooledPlateSetDesignerDlg::LoadParents() {
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) {
    shared::Warning("ERROR: Unable to Open Database using ConnectString '" + ShownConnectString() + "' ");
    return;
  }
  // Quotes in the id are doubled because it is placed in the SQL text twice as a literal.
  const std::string customer = Doubled(customerId_);
  const std::string sql = shared::FormatSQL(
      "SELECT PooledPlateSet.SourceID, PlateSet.Barcode, IsNull(PlateSet.Quality,0) FROM &1.tblPlateSetRelation "
      "PooledPlateSet, &1.tblPlateSet PlateSet WHERE PooledPlateSet.CustomerID = '" +
          customer + "' AND PooledPlateSet.DestinationID = " + std::to_string(setId_) +
          "  AND PlateSet.NumericID = PooledPlateSet.SourceID AND PlateSet.CustomerID = '" + customer +
          "' ORDER BY PooledPlateSet.SourceID ASC ",
      kProductionDatabase);
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    shared::Error("ERROR: Unable to Open Recordset using Query " + sql);
    return;
  }
  hostrel::CSSDBGrid* parents = Grid(IDC_DESIGNER_PARENTS);
  // Drawing is held back while rows are added. A field that cannot be read leaves the loop by
  // break rather than return, so that drawing is switched on again below.
  parents->SetRedraw(false);
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string id, barcode, quality;
    if (!rs.GetFieldValue(0, id) || !rs.GetFieldValue(1, barcode) || !rs.GetFieldValue(2, quality)) {
      shared::Error("Error: " + rs.LastException().m_strError + " Details: Query " + sql);
      break;
    }
    const int code = std::atoi(quality.c_str());
    // A code outside 0 to 8 has no name and gives an empty cell instead of an index past the
    // table.
    const std::string name = code >= 0 && code < 9 ? panelry::PlateSetQualityNames[code] : "";
    // Tabs separate the cells, so a row with id 17 is "17", its barcode and its quality name,
    // matching the three columns made in OnInitDialog.
    hostrel::SSAddItem(parents, (shared::Trim(id) + "\t" + shared::Trim(barcode) + "\t" + name).c_str(), -1);
  }
  parents->SetRedraw(true);
}

// A result of 1 from the copy is what counts as a change; anything else leaves Apply and applied_
// as they are.
void CPooledPlateSetDesignerDlg::Add() {
  if (hostrel::CopyGridItems(Grid(IDC_DESIGNER_CANDIDATES), Grid(IDC_DESIGNER_PARENTS), 0, nullptr, nullptr) == 1) {
    applied_ = true;
    EnableItem(platform::IDOK, true);
  }
}

void CPooledPlateSetDesignerDlg::Remove() {
  // Unlike Add, removing a parent enables Apply without setting applied_.
  if (hostrel::RemoveGridItems(Grid(IDC_DESIGNER_PARENTS), nullptr) == 1) EnableItem(platform::IDOK, true);
}

// Writes nothing to the database: it collects the ids of the parents grid in parents_ for the
// caller and closes. In a read-only dialog it does nothing, and "No" keeps the dialog open with
// its rows.
void CPooledPlateSetDesignerDlg::OnOK() {
  if (readOnly_) return;
  if (shared::YesNo("This will associate these Plate Sets as participants in a Pooling Operation and Depreciate the "
                    "Parent Plate Sets?") == platform::IDNO)
    return;
  // The list is rebuilt from the grid, so ids of an earlier attempt cannot stay in it. An empty
  // grid gives an empty list.
  parents_.clear();
  hostrel::CSSDBGrid* parents = Grid(IDC_DESIGNER_PARENTS);
  for (long row = 0; parents && row < parents->GetRows(); ++row) {
    std::string id = parents->CellText(row, 0);
    parents_.push_back(std::atoi(shared::Trim(id).c_str()));
  }
  EndDialog(platform::IDOK);
}

}  // namespace receiving
