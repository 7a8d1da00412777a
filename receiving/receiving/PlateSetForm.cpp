// The plate set management form: one plate set at a time with its design
// and a grid of the design's positions, three cached query results behind
// the two combos and the grid, and every write in one transaction. Filling
// sets from inventory, files or parents, pooling, review and labels are in
// PlateSetFormFill.cpp.

#include <QPushButton>
#include <QTableView>
#include <cstdlib>
#include <string>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Launching.h"
#include "platform/core/Exports.h"
#include "platform/core/WaitCursor.h"
#include "receiving/Receiving.h"
#include "receiving/receiving/Connections.h"
#include "receiving/receiving/PlateSetWindows.h"
#include "search/Seekwell.h"

namespace receiving {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;

constexpr const char* kTitle = "Plate Set Management";
constexpr const char* kCombo = "SSDataWidgets.SSDBCombo";
constexpr const char* kGrid = "SSDataWidgets.SSDBGrid";
// Used twice: as the limit of the edit field and as the length to which SavePlateSet cuts the
// name.
constexpr int kNameLength = 25;
// Ids of the boxes and the panel that hold other controls; the template names them as the parent
// of their members.
constexpr int kInfoGroup = 1300, kPlateGroup = 1301, kStatusGroup = 1302, kScanGroup = 1303, kCreateGroup = 1304,
              kPoolGroup = 1305, kQualityGroup = 1306, kTopPanel = 1061;
constexpr unsigned kDisabled = platform::ui::Disabled;

// Template 226.
const DialogTemplate kFormTemplate{
    kTitle,
    0,
    0,
    {{kTopPanel, ControlKind::Panel3D},
     {IDC_STATIC, ControlKind::Label, "Plate Set", 0, kTopPanel},
     {IDC_PLATESET_SET, ControlKind::Custom, "", 0, kTopPanel, {}, kCombo},
     {IDC_PLATESET_LABEL, ControlKind::PushButton, "&Label", kDisabled, kTopPanel},
     {IDC_PLATESET_NEW, ControlKind::PushButton, "&New", 0, kTopPanel},
     {IDC_PLATESET_DELETE, ControlKind::PushButton, "&Delete", kDisabled, kTopPanel},
     {IDC_PLATESET_COPY, ControlKind::PushButton, "Copy", kDisabled, kTopPanel},
     {IDC_PLATESET_FIND, ControlKind::PushButton, "&Find...", kDisabled, kTopPanel},
     {kInfoGroup, ControlKind::GroupBox, "Plate Set Information"},
     {IDC_STATIC, ControlKind::Label, "KIV Design", 0, kInfoGroup},
     {IDC_PLATESET_DESIGN, ControlKind::Custom, "", 0, kInfoGroup, {}, kCombo},
     {IDC_STATIC, ControlKind::Label, "", 0, kInfoGroup},
     {IDC_PLATESET_DESIGNNAME, ControlKind::ReadOnlyEdit, "", 0, kInfoGroup},
     {IDC_STATIC, ControlKind::Label, "Type", 0, kInfoGroup},
     {IDC_PLATESET_TYPE, ControlKind::ReadOnlyEdit, "", 0, kInfoGroup},
     {IDC_STATIC, ControlKind::Label, "Name", 0, kInfoGroup},
     {IDC_PLATESET_NAME, ControlKind::Edit, "", 0, kInfoGroup},
     {IDC_STATIC, ControlKind::Label, "KIV Type", 0, kInfoGroup},
     {IDC_PLATESET_KIVTYPE, ControlKind::ReadOnlyEdit, "", 0, kInfoGroup},
     {IDC_STATIC, ControlKind::Label, "Notes", 0, kInfoGroup},
     {IDC_PLATESET_NOTES, ControlKind::MultiLineEdit, "", 0, kInfoGroup},
     {kStatusGroup, ControlKind::GroupBox, "Status"},
     {IDC_PLATESET_STATUS, ControlKind::ReadOnlyEdit, "", 0, kStatusGroup},
     {IDC_PLATESET_GRID, ControlKind::Custom, "", 0, 0, {}, kGrid},
     {kPlateGroup, ControlKind::GroupBox, "Plate Info"},
     {IDC_STATIC, ControlKind::Label, "Barcode", 0, kPlateGroup},
     {IDC_PLATESET_PLATEBARCODE, ControlKind::ReadOnlyEdit, "", 0, kPlateGroup},
     {IDC_PLATESET_PASSED, ControlKind::RadioButton, "&Passed", kDisabled | platform::ui::Group, kPlateGroup},
     {IDC_PLATESET_FAILED, ControlKind::RadioButton, "&Failed", kDisabled, kPlateGroup},
     {IDC_PLATESET_REVIEW, ControlKind::RadioButton, "&Review", kDisabled, kPlateGroup},
     {IDC_PLATESET_DEPRECIATED, ControlKind::RadioButton, "&Depreciated", kDisabled, kPlateGroup},
     {kScanGroup, ControlKind::GroupBox, "Scan Inventory"},
     {IDC_PLATESET_STANDARD, ControlKind::PushButton, "&Standard Plates", kDisabled, kScanGroup},
     {IDC_PLATESET_CONTROL, ControlKind::PushButton, "&Control Plates", kDisabled, kScanGroup},
     {kCreateGroup, ControlKind::GroupBox, "Create Arrabel Plates"},
     {IDC_PLATESET_GENERATE, ControlKind::PushButton, "&Generate Plates", kDisabled, kCreateGroup},
     {IDC_PLATESET_MANUAL, ControlKind::PushButton, "&Manual Load ...", kDisabled, kCreateGroup},
     {kPoolGroup, ControlKind::GroupBox, "De-Pooling/Parents..."},
     {IDC_PLATESET_DEPOOL, ControlKind::PushButton, "&De-Pool Plate Set...", kDisabled, kPoolGroup},
     {IDC_PLATESET_PARENTS, ControlKind::PushButton, "&Parent Plate Sets...", kDisabled, kPoolGroup},
     {kQualityGroup, ControlKind::GroupBox, "Plate Quality/Labels"},
     {IDC_PLATESET_IMPORT, ControlKind::PushButton, "&Import ...", kDisabled, kQualityGroup},
     {IDC_PLATESET_LABELS, ControlKind::PushButton, "L&abels...", kDisabled, kQualityGroup},
     {IDC_PLATESET_APPLY, ControlKind::PushButton, "&Apply", kDisabled},
     {platform::IDCANCEL, ControlKind::PushButton, "Cl&ose"}}};

// One caption for each column of the query in LoadPlates, in the same order. The code reads these
// columns by number, such as 4 for the quality and 10 for the plate id, so the captions, the query
// and those numbers change together. Column 16 has no caption, and the query selects NULL for it.
const char* const kGridColumns[] = {"Index",      "Lot No",    "Ship Barcode", "Barcode",    "Quality",  "Name",
                                    "Wells",      "Type",      "Received",     "Recv State", "Plate ID", "Class",
                                    "Usage",      "Retrieved", "PCR QC",       "RTA QC",     "",         "State",
                                    "State Code", "Reference", "State Group"};

// Set list columns.
enum { kSetId = 0, kSetBarcode, kSetName, kSetDesign, kSetQuality, kSetNotes, kSetBatchType, kSetType, kSetShortName };
// Design list columns.
enum {
  // These follow the select list of LoadDesignList, which fills the cache they index.
  kDesignId = 0,
  kDesignBarcode,
  kDesignName,
  kDesignShort,
  kDesignTips,
  kDesignPlates,
  kDesignStatus,
  kDesignPlateType
};

// A type without a name, such as the -1 set in the constructor, shows as an empty field.
std::string TypeName(int type) {
  return type >= 0 && type < 8 ? panelry::PlateSetTypeNames[type] : "";
}
std::string QualityName(int quality) {
  return quality >= 0 && quality < 9 ? panelry::PlateSetQualityNames[quality] : "";
}

// Makes an unbound combo over a query cache. The column count has to match the query: 10 for the
// sets, 8 for the designs. Column 0, the id, is hidden, and column 1, the barcode, is the field
// shown in the text.
void SetUpCombo(hostrel::CSSDBCombo* combo, hostrel::CDBQueryResults& cache, int columns) {
  if (!combo) return;
  for (int c = 0; c < columns; ++c) combo->GetColumns().Add(static_cast<short>(c));
  combo->GetColumns().Item(0).SetVisible(false);
  combo->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
  combo->SetDataFieldList("Column 1");
  combo->SetListAutoValidate(false);
  hostrel::ConnectUnboundControl(*combo, cache);
}

}  // namespace

// Gathers what does not change while the form is open: connection, customer, customer database and
// privilege. Nothing is loaded yet; OnInitDialog does that through Refresh once the controls
// exist.
CPlateSetDlg::CPlateSetDlg(const std::string& setIdText, QWidget* frameWindow, long frameId)
    : CBaseDlg(kFormTemplate, frameWindow),
      frameId_(frameId),
      sets_(std::make_unique<hostrel::CDBQueryResults>()),
      designs_(std::make_unique<hostrel::CDBQueryResults>()),
      plates_(std::make_unique<hostrel::CDBQueryResults>()) {
  connect_ = ConnectString();
  ledgerin::GetCustomerID(customerId_);
  CustomerDatabase customer;
  customer.Fill(customerId_);
  customerDatabase_ = customer.DatabaseName;
  privileged_ = HoldsBrontelPrivilege();
  SetItemHelpContext(IDC_PLATESET_SET, kPlateSetHelp, &panelry::HelpFile);
  SetItemHelpContext(IDC_PLATESET_DESIGN, kDesignHelp, &panelry::HelpFile);
  // The id is all that is known of the set at this point. LoadPlateSet searches for it and then
  // replaces the whole record.
  record_.id = panelry::LeadingId(setIdText);
  record_.quality = 0;
  record_.type = -1;
  OnCommand(IDC_PLATESET_NEW, [this] { New(); });
  OnCommand(IDC_PLATESET_COPY, [this] { Copy(); });
  OnCommand(IDC_PLATESET_DELETE, [this] { Delete(); });
  OnCommand(IDC_PLATESET_FIND, [this] { Find(); });
  // Apply saves and keeps the set on show; New, Copy, Find, a change of set and closing save
  // through the same method.
  OnCommand(IDC_PLATESET_APPLY, [this] { SavePlateSet(false); });
  OnCommand(IDC_PLATESET_STANDARD, [this] { RetrieveStandardPlates(); });
  OnChange(IDC_PLATESET_NAME, [this] { SetModifiedFlag(); });
  OnChange(IDC_PLATESET_NOTES, [this] { SetModifiedFlag(); });
}

CPlateSetDlg::~CPlateSetDlg() = default;

hostrel::CSSDBCombo* CPlateSetDlg::Combo(int id) const {
  return ItemAs<hostrel::CSSDBCombo>(id);
}
hostrel::CSSDBGrid* CPlateSetDlg::Grid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_PLATESET_GRID);
}

// Sets up the controls and their connections, then loads the lists and the set. The columns of the
// combos and the grid must exist before Refresh binds rows to them.
bool CPlateSetDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  // While loading_ is above 0, a text change is taken neither as a scan nor as an edit. It is a
  // counter, not a flag, because the loading methods nest: LoadPlateSet calls FillControls and
  // LoadDesign, which raise it again.
  ++loading_;
  // A scanner ends every barcode with Return, which must press no button.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  LimitText(IDC_PLATESET_NAME, kNameLength);
  ResetFlags();
  EnableItem(IDC_PLATESET_NEW, privileged_);
  EnableItem(IDC_PLATESET_FIND, false);
  // The column counts are those of the queries in LoadSetList and LoadDesignList.
  SetUpCombo(Combo(IDC_PLATESET_SET), *sets_, 10);
  SetUpCombo(Combo(IDC_PLATESET_DESIGN), *designs_, 8);
  if (hostrel::CSSDBCombo* combo = Combo(IDC_PLATESET_SET))
    QObject::connect(combo->Table(), &QTableView::clicked, this, [this] { ChooseSet(); });
  if (hostrel::CSSDBCombo* combo = Combo(IDC_PLATESET_DESIGN))
    QObject::connect(combo->Table(), &QTableView::clicked, this,
                     [this] { ChooseDesign(static_cast<int>(hostrel::GetComboRow(Combo(IDC_PLATESET_DESIGN)))); });
  // A scanned barcode chooses as a click does, once it has its 8 characters.
  if (hostrel::CSSDBCombo* combo = Combo(IDC_PLATESET_SET))
    QObject::connect(combo, &hostrel::CSSDBCombo::TextChanged, this, [this, combo] {
      // Loading a set writes its barcode into this combo; without the loading_ test that text
      // would be handled as a scan and could start another load.
      if (loading_ == 0 && hostrel::ProcessSScomboScanBarcode(*combo, kTitle, true, sets_.get(), nullptr)) ChooseSet();
    });
  if (hostrel::CSSDBCombo* combo = Combo(IDC_PLATESET_DESIGN))
    QObject::connect(combo, &hostrel::CSSDBCombo::TextChanged, this, [this, combo] {
      if (loading_ == 0 && hostrel::ProcessSScomboScanBarcode(*combo, kTitle, true, designs_.get(), nullptr))
        ChooseDesign(static_cast<int>(hostrel::GetComboRow(combo)));
    });
  if (hostrel::CSSDBGrid* grid = Grid()) {
    // The column count grows with each caption, so the captions land in the order of the query's
    // columns.
    for (const char* caption : kGridColumns) {
      hostrel::CSSColumn column = grid->GetColumns().Add(grid->GetColumns().GetCount());
      column.SetCaption(caption);
    }
    grid->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
    grid->Table()->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->Table()->setDragEnabled(true);
    hostrel::ConnectUnboundControl(*grid, *plates_);
    // An edit of a row that holds a plate is a quality to store with the set.
    QObject::connect(grid, &hostrel::CSSDataWidget::UnboundWriteData, this,
                     [this](hostrel::CSSRowBuffer*, QVariant* location) {
                       // Column 10 is the plate id, and 0 there means a position without a plate,
                       // whose quality could not be stored anywhere.
                       if (!location || plates_->GetInt(location->toInt(), 10) == 0) return;
                       qualitiesModified_ = true;
                       EnableItem(IDC_PLATESET_APPLY, true);
                     });
  }
  WireFilling();
  // Lowered before Refresh, whose own methods raise the counter again for as long as they need it.
  --loading_;
  Refresh();
  return true;
}

void CPlateSetDlg::ResetFlags() {
  platesChanged_ = false;
  recordModified_ = qualitiesModified_ = false;
  EnableItem(IDC_PLATESET_APPLY, false);
  record_.designPlateCount = 0;
  record_.firstOfDesign = false;
}

// The order counts: LoadPlateSet looks up the set in the first list and, through LoadDesign, its
// design in the second, so both have to be filled before it runs.
void CPlateSetDlg::Refresh() {
  LoadSetList();
  LoadDesignList(*designs_, customerDatabase_);
  if (Combo(IDC_PLATESET_DESIGN)) {
    Combo(IDC_PLATESET_DESIGN)->SetRows(designs_->NumRows());
    Combo(IDC_PLATESET_DESIGN)->ReBind();
  }
  LoadPlateSet();
}

// Rereads the sets of this customer, highest id first. The outer join keeps sets that have no
// design yet. Types 4, 5 and 6 and quality 8 are left out, and so is a set whose type or quality
// is NULL, because such a comparison is not true in SQL. Here &1 is the production database and &2
// the customer's, the reverse of LoadPlates.
void CPlateSetDlg::LoadSetList() {
  sets_->Open(std::string(kProductionDatabase) + "," + customerDatabase_,
              "SELECT PlateSet.NumericID, PlateSet.Barcode, PlateSet.Name, PlateSet.DesignID, PlateSet.Quality, "
              "PlateSet.Notes, PlateSet.BatchTypeID, PlateSet.PlateSetType, KivDesign.ShortName, PlateSet.UsageCount "
              "FROM &1.tblPlateSet PlateSet LEFT OUTER JOIN &2.tblKivDesign KivDesign ON KivDesign.Numericid = "
              "PlateSet.DesignID WHERE PlateSet.CustomerID = '" +
                  Doubled(customerId_) +
                  "'  AND (PlateSet.PlateSetType != 4 AND PlateSet.PlateSetType != 5 AND PlateSet.PlateSetType != 6) "
                  "AND PlateSet.Quality != 8 ORDER BY PlateSet.NumericID DESC, KivDesign.NumericID ASC ");
  // From here on Get returns the names of type and quality; LoadPlateSet turns them back into
  // codes.
  for (int code = 0; code < 8; ++code) sets_->SetLookup(kSetType, code, panelry::PlateSetTypeNames[code]);
  for (int code = 0; code < 9; ++code) sets_->SetLookup(kSetQuality, code, panelry::PlateSetQualityNames[code]);
  if (hostrel::CSSDBCombo* combo = Combo(IDC_PLATESET_SET)) {
    combo->SetRows(sets_->NumRows());
    combo->ReBind();
  }
}

// Makes the set with record_.id the current one and rebuilds everything that depends on it:
// record, text fields, design and grid. Callers set record_.id first, and also refresh the set
// list when a set has been added or removed.
void CPlateSetDlg::LoadPlateSet() {
  ++loading_;
  long row = record_.id != 0 ? sets_->Find(std::to_string(record_.id), kSetId, 0, false, true) : -1;
  // An id that is 0 or not in the list falls back to the first row, which is the set with the
  // highest id. With an empty list the row stays -1 and the form shows an empty record.
  if (row < 0 && sets_->NumRows() > 0) row = 0;
  setRow_ = static_cast<int>(row);
  // Built apart from record_ so that the fields of the set shown before, including those of its
  // design, do not carry over. LoadDesign fills in the design fields afterwards.
  PlateSetRecord fresh;
  if (row >= 0) {
    const int r = static_cast<int>(row);
    hostrel::SelectUnboundComboItem(Combo(IDC_PLATESET_SET), r, *sets_);
    fresh.id = sets_->GetInt(r, kSetId);
    // The cache gives names in these two columns because of the lookups set in LoadSetList, hence
    // the conversion back to codes.
    fresh.type = panelry::GetPlateSetType(sets_->Get(r, kSetType).c_str());
    fresh.quality = panelry::GetPlateSetQuality(sets_->Get(r, kSetQuality).c_str());
    fresh.barcode = sets_->GetCString(r, kSetBarcode);
    fresh.name = sets_->GetCString(r, kSetName);
    fresh.designId = sets_->GetInt(r, kSetDesign);
    fresh.notes = sets_->GetCString(r, kSetNotes);
    fresh.batchTypeId = sets_->GetInt(r, kSetBatchType);
  } else if (Combo(IDC_PLATESET_SET)) {
    Combo(IDC_PLATESET_SET)->SetText("");
  }
  record_ = fresh;
  std::string batchType;
  // A batch type id other than 0 also means that the set is in use, see UpdateControls. Here only
  // its name is fetched; if that fails, a box is shown, the field stays empty and the loading goes
  // on.
  if (record_.batchTypeId != 0) {
    shared::CDatabase db;
    if (!OpenOwnConnection(db)) {
      shared::Error("Unable to a Connection to the Database - Check the ConnectString - " + ShownConnectString());
    } else {
      const std::string sql =
          shared::FormatSQL("SELECT BatchType.Name FROM &1.tblBatchType BatchType WHERE BatchType.NumericID = " +
                                std::to_string(record_.batchTypeId) + " ",
                            customerDatabase_);
      shared::CRecordset rs(&db);
      if (!rs.Open(shared::CRecordset::forwardOnly, sql))
        shared::Error("ERROR: Unable to Open Recordset using Query " + sql);
      else if (!rs.IsEOF() && !rs.GetFieldValue(0, batchType))
        shared::Error("ERROR: " + rs.LastException().m_strError + " Details: Query " + sql);
    }
  }
  SetItemText(IDC_PLATESET_KIVTYPE, batchType);
  FillControls();
  // The next scanned barcode replaces the set's own in the selector.
  FocusSelector(IDC_PLATESET_SET);
  // Last, because it needs record_.designId and may move the focus on to the design selector.
  LoadDesign();
  --loading_;
}

// Focuses a barcode combo and selects its first 8 characters, the length of a barcode, so that a
// scan replaces the old text instead of being added to it. A disabled combo is passed over and the
// focus stays where it is.
void CPlateSetDlg::FocusSelector(int id) {
  hostrel::CSSDBCombo* combo = Combo(id);
  if (!combo || !combo->isEnabled()) return;
  FocusItem(id);
  combo->SetSelStart(0);
  combo->SetSelLength(8);
}

// Copies the design's data from the cache into the record, then refreshes what depends on it: the
// enabled controls, the focus and the grid. It runs after a set is loaded and after a design is
// chosen.
void CPlateSetDlg::LoadDesign() {
  ++loading_;
  hostrel::CSSDBCombo* combo = Combo(IDC_PLATESET_DESIGN);
  long row = -1;
  if (record_.designId != 0) {
    row = designs_->Find(std::to_string(record_.designId), kDesignId, 0, false, true);
    if (row < 0 && designs_->NumRows() > 0) row = 0;
  }
  if (row >= 0) {
    const int r = static_cast<int>(row);
    hostrel::SelectUnboundComboItem(combo, r, *designs_);
    record_.designBarcode = designs_->GetCString(r, kDesignBarcode);
    record_.designName = designs_->GetCString(r, kDesignName);
    record_.designTipCount = designs_->GetInt(r, kDesignTips);
    record_.designPlateCount = designs_->GetInt(r, kDesignPlates);
    record_.designPlateTypeId = designs_->GetInt(r, kDesignPlateType);
    record_.designStatus = designs_->GetInt(r, kDesignStatus);
  } else {
    if (combo) combo->SetText("");
    record_.designBarcode.clear();
    record_.designName.clear();
    record_.designTipCount = record_.designPlateCount = record_.designPlateTypeId = 0;
  }
  record_.firstOfDesign = IsFirstPlateSetOfDesign(record_.id, record_.designId);
  SetItemText(IDC_PLATESET_DESIGNNAME, record_.designName);
  // Needs the plate count set above, and must run before the focus moves, since FocusSelector
  // skips a combo that is still disabled.
  UpdateControls();
  // A design that may still be chosen takes the next scan; a fixed one is
  // disabled and leaves the focus in the set selector.
  FocusSelector(IDC_PLATESET_DESIGN);
  LoadPlates();
  // A loaded design always starts with Generate switched off, whatever was possible for the set
  // shown before.
  EnableItem(IDC_PLATESET_GENERATE, false);
  --loading_;
}

// Fills the grid with one row per position of the design, in index order. The outer joins keep
// positions that hold no plate; their plate columns are empty. Without a set or a design the cache
// is emptied, so that no plates of another set stay in view.
void CPlateSetDlg::LoadPlates() {
  hostrel::CSSDBGrid* grid = Grid();
  if (record_.id == 0 || record_.designId == 0) {
    plates_->RemoveAll();
  } else {
    ledgerin::CPleaseWait wait;
    wait.SetText("Retrieving Data for requested Plate Set ...");
    // The ids of the two review attributes are looked up by code; they pick the processing values
    // that appear in the PCR QC and RTA QC columns.
    const short pcrState = 16, rtaState = 27;
    const long pcr = ledgerin::GetAttributeID(connect_, "ReviewCode", &pcrState);
    const long rta = ledgerin::GetAttributeID(connect_, "ReviewCode", &rtaState);
    // The positions come from the design stored with the set in the database, not from
    // record_.designId. A design that was just chosen shows its positions here only after a save.
    // &1 is the customer's database and &2 the production database.
    plates_->Open(
        customerDatabase_ + "," + kProductionDatabase,
        "SELECT "
        "DesignDtls.PlateIndex,DesignPlate.LotNo,Plate.ShipBarcode,PlateSetPlates.Barcode,PlateProdInfo.Quality, "
        "Plate.Name, Plate.NumWells, Plate.PlateTypeID,Plate.RecvDate, Plate.RecvState, Plate.Numericid, "
        "IsNull(DesignPlate.Class,0),PlateProdInfo.UsageCount, 0,Left(PlateProcess1.Value,20), "
        "Left(PlateProcess2.Value,20), NULL,State.Name, PlateProdInfo.CurState, "
        "Plate.ReferenceID,PlateProdInfo.CurGroupID FROM &2.tblPlateSet PlateSet INNER JOIN &1.tblKivDesignDtls "
        "DesignDtls ON DesignDtls.DesignID = PlateSet.DesignID LEFT OUTER JOIN &1.tblKivDesignPlate DesignPlate ON "
        "(DesignDtls.GDPlateID = DesignPlate.NumericID) LEFT OUTER JOIN &2.tblPlateSetPlates PlateSetPlates ON "
        "(PlateSetPlates.PlateSetID = PlateSet.NumericID AND PlateSetPlates.CustomerID = PlateSet.CustomerID AND "
        "PlateSetPlates.PlateIndex = DesignDtls.PlateIndex) LEFT OUTER JOIN &1.tblPlate Plate ON "
        "PlateSetPlates.PlateID  = Plate.NumericID LEFT OUTER JOIN &2.tblPlateProdInfo PlateProdInfo ON "
        "(PlateProdInfo.CustomerID = PlateSetPlates.CustomerID AND PlateProdInfo.NumericID = Plate.NumericID) LEFT "
        "OUTER JOIN KivProduction..tblStates State ON PlateProdInfo.CurState = State.StateID AND State.Type = 1 LEFT "
        "OUTER JOIN &2.tblPlateProcessing PlateProcess1 ON PlateProcess1.NumericID=Plate.NumericID AND "
        "PlateProcess1.CustomerID = PlateProdInfo.CustomerID AND PlateProcess1.AttributeID = " +
            std::to_string(pcr) +
            " LEFT OUTER JOIN &2.tblPlateProcessing PlateProcess2 ON PlateProcess2.NumericID=Plate.NumericID AND "
            "PlateProcess2.CustomerID = PlateProcess1.CustomerID AND PlateProcess2.AttributeID = " +
            std::to_string(rta) + " WHERE PlateSet.NumericID = " + std::to_string(record_.id) +
            " AND PlateSet.CustomerID = '" + Doubled(customerId_) + "' ORDER BY DesignDtls.PlateIndex ASC ");
    // After an error the grid is still bound to whatever rows the cache holds.
    if (!plates_->GetError().empty()) shared::Error(plates_->GetError());
    // Shows the plate quality by name; UpdatePlatesQuality converts the name back to its code
    // before writing.
    for (int code = 0; code < 4; ++code) plates_->SetLookup(4, code, panelry::ProductionPlateQualityNames[code]);
  }
  if (grid) {
    grid->SetRows(plates_->NumRows());
    grid->ReBind();
  }
  ShowCurrentPlate();
}

// Setting the texts raises the fields' change events; the counter keeps SetModifiedFlag from
// taking them for edits.
void CPlateSetDlg::FillControls() {
  ++loading_;
  SetItemText(IDC_PLATESET_TYPE, TypeName(record_.type));
  SetItemText(IDC_PLATESET_NAME, record_.name);
  SetItemText(IDC_PLATESET_NOTES, record_.notes);
  SetItemText(IDC_PLATESET_STATUS, QualityName(record_.quality));
  --loading_;
}

// Derives every button's state from the record, the privilege and the two modified flags, so it
// can be called at any time after one of these has changed. The ">=" comparisons depend on the
// numeric order of the quality codes.
void CPlateSetDlg::UpdateControls() {
  const bool inUse = record_.batchTypeId != 0;
  const bool design = record_.designId != 0;
  const bool shown = record_.id != 0;
  const int q = record_.quality, t = record_.type;
  // In these three states plates may still be put into the set; a validated set takes no more
  // standard plates.
  const bool fillable = q == kSetOpen || q == kSetIncomplete || q == kSetFailed;
  EnableItem(IDC_PLATESET_STANDARD, privileged_ && design && !inUse && fillable && t != kDePooledPlateSet);
  EnableItem(IDC_PLATESET_CONTROL, !inUse && q == kSetValidatedNoControls);
  // Manual loading serves two cases: filling a set, which needs the privilege and a design, and
  // adding to a validated set that is not in use, which here needs neither. For a validated set
  // without a batch type, Manual and Control are on while Standard is off.
  EnableItem(IDC_PLATESET_MANUAL,
             (privileged_ && design && !inUse && fillable) || (!inUse && q == kSetValidatedNoControls));
  EnableItem(IDC_PLATESET_PARENTS, t == kPooledPlateSet || t == kDePooledPlateSet);
  EnableItem(IDC_PLATESET_IMPORT, privileged_ && !inUse && record_.designPlateCount > 0 && q >= kSetIncomplete);
  // A copy is for sets that are in use or de-pooled. A standard, validated set with batch type 7
  // can be copied by a privileged user; the same set with batch type 0 cannot, and a pooled one
  // never can.
  EnableItem(IDC_PLATESET_COPY, privileged_ && (inUse || t == kDePooledPlateSet) &&
                                    (q == kSetIncomplete || q == kSetValidatedNoControls || q == kSetFailed) &&
                                    t != kPooledPlateSet);
  EnableItem(IDC_PLATESET_LABELS, q >= kSetIncomplete);
  EnableItem(IDC_PLATESET_LABEL, q >= kSetOpen);
  EnableItem(IDC_PLATESET_DEPOOL, privileged_ && q == kSetValidatedNoControls && t == kPooledPlateSet);
  // The design can be picked while the set has none or is still new or open; after that it is
  // fixed.
  EnableItem(IDC_PLATESET_DESIGN, privileged_ && shown && (!design || q == kSetNew || q == kSetOpen));
  if (Grid()) Grid()->setEnabled(design);
  EnableItem(IDC_PLATESET_DELETE, privileged_ && shown && (q == kSetNew || q == kSetOpen));
  EnableItem(IDC_PLATESET_NAME, privileged_ && shown);
  EnableItem(IDC_PLATESET_NOTES, privileged_ && shown);
  // Keeps Apply in step with unsaved changes, so a refresh of the controls does not switch it off
  // while there is something to save.
  EnableItem(IDC_PLATESET_APPLY, recordModified_ || qualitiesModified_);
}

void CPlateSetDlg::SetModifiedFlag() {
  if (loading_ > 0) return;
  recordModified_ = true;
  EnableItem(IDC_PLATESET_APPLY, true);
}

// Moves to the set picked in the selector, saving the present one first if it was changed. If that
// save fails, the form stays on the old set.
void CPlateSetDlg::ChooseSet() {
  hostrel::CSSDBCombo* combo = Combo(IDC_PLATESET_SET);
  const int row = static_cast<int>(hostrel::GetComboRow(combo));
  if (row < 0) return;
  // The id is read before the save, because saving reloads the list and the row numbers may shift.
  const int id = sets_->GetInt(row, kSetId);
  if (id == record_.id) return;
  if (recordModified_ || qualitiesModified_) {
    // The selector goes back to the old set before the save, so that it agrees with record_, which
    // still describes that set. After a successful save LoadPlateSet selects the new one.
    if (setRow_ >= 0) hostrel::SelectUnboundComboItem(combo, setRow_, *sets_);
    if (SavePlateSet(true) != 1) return;
  }
  record_.id = id;
  LoadPlateSet();
}

// Gives the current set another design, in memory only; the database is written at the next save.
// A row of -1, from a combo without a selection or a failed search, is ignored, as is the design
// the set already has.
void CPlateSetDlg::ChooseDesign(int row) {
  if (row < 0 || row >= designs_->NumRows()) return;
  const int id = designs_->GetInt(row, kDesignId);
  if (id == record_.designId) return;
  if (designs_->GetInt(row, kDesignPlates) == 0) {
    shared::Error("Invalid Kiv Design. There cannot be 0 Plates.");
    // Puts the old barcode back, so the combo does not show a design that was refused.
    if (Combo(IDC_PLATESET_DESIGN)) Combo(IDC_PLATESET_DESIGN)->SetText(record_.designBarcode);
    return;
  }
  // The design held in the set's list row, or 0 if there is no row. A difference is what makes the
  // record worth saving.
  const int stored = setRow_ >= 0 ? sets_->GetInt(setRow_, kSetDesign) : 0;
  if (id != stored) {
    recordModified_ = true;
    EnableItem(IDC_PLATESET_APPLY, true);
  }
  record_.designId = id;
  record_.designBarcode = designs_->GetCString(row, kDesignBarcode);
  record_.designTipCount = designs_->GetInt(row, kDesignTips);
  record_.designPlateCount = designs_->GetInt(row, kDesignPlates);
  record_.designPlateTypeId = designs_->GetInt(row, kDesignPlateType);
  // Choosing a design turns a new set into an open one; a set in a later state keeps its quality.
  if (record_.quality == kSetNew) {
    record_.quality = kSetOpen;
    SetItemText(IDC_PLATESET_STATUS, QualityName(kSetOpen));
  }
  // The list row is brought up to date before LoadDesign reads the design's data and refreshes the
  // controls.
  UpdatePlatesetCombo();
  LoadDesign();
}

// Writes the record into the set's row of the cached list, so that the selector shows the change
// without a new query. The database is not touched.
void CPlateSetDlg::UpdatePlatesetCombo() {
  const long row = sets_->Find(std::to_string(record_.id), kSetId, 0, false, true);
  if (row < 0) {
    shared::Error("Update_Plateset_Combo: Plate Set Not Found in Combo");
    return;
  }
  // The text below holds codes for quality and type, not names, so the lookups are off while the
  // row is replaced and come back on afterwards.
  sets_->EnableLookups(false);
  // Ten fields separated by tabs, in the order of the query in LoadSetList. The text ends in a
  // tab, which leaves the last one, the usage count, empty.
  const std::string text =
      std::to_string(record_.id) + "\t" + record_.barcode + "\t" + record_.name + "\t" +
      std::to_string(record_.designId) + "\t" + std::to_string(record_.quality) + "\t" + record_.notes + "\t" +
      std::to_string(record_.batchTypeId) + "\t" + std::to_string(record_.type) + "\t" +
      designs_->GetCString(static_cast<int>(std::max<long>(
                               0, designs_->Find(std::to_string(record_.designId), kDesignId, 0, false, true))),
                           kDesignShort) +
      "\t";
  sets_->UpdateRow(text, static_cast<int>(row));
  sets_->EnableLookups(true);
  if (Combo(IDC_PLATESET_SET)) Combo(IDC_PLATESET_SET)->Refresh();
}

// Stores the changed plate qualities, the set's derived quality and the set's own row in one
// transaction. Gives 1 when saved or when there was nothing to save, and -1 after a box. Callers
// go on only with 1, so a failed save also stops a change of set, a new set, a search or closing.
int CPlateSetDlg::SavePlateSet(bool reset) {
  if (!recordModified_ && !qualitiesModified_) {
    if (reset) ResetFlags();
    return 1;
  }
  record_.name = ItemText(IDC_PLATESET_NAME);
  // Also covers a name that did not come through the edit field's limit: of 30 characters the
  // first 25 are kept.
  if (record_.name.size() > kNameLength) record_.name.resize(kNameLength);
  record_.notes = ItemText(IDC_PLATESET_NOTES);
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) {
    shared::Warning("ERROR: Unable to Open Database using ConnectString '" + ShownConnectString() + "' ", kTitle);
    return -1;
  }
  db.BeginTrans();
  std::string error;
  // The plates go first, on the same connection, so that the set's quality computed next already
  // takes the new values into account. The failing returns below roll back first, which undoes
  // these rows too.
  if (qualitiesModified_ && !UpdatePlatesQuality(db, error)) {
    db.Rollback();
    shared::Warning("ERROR: Unable to UPDATE Quality of the Production Plates for Plate Set " + record_.barcode +
                        " -- " + error + " ",
                    kTitle);
    return -1;
  }
  int quality = record_.quality;
  if (!ComputePlateSetQuality(db, customerDatabase_, customerId_, record_.id, record_.designId,
                              record_.designPlateCount, record_.quality, quality, error)) {
    db.Rollback();
    shared::Warning(
        "ERROR: Unable to Get Quality of the Production Plates for Plate Set " + record_.barcode + " -- " + error + " ",
        kTitle);
    return -1;
  }
  // A set without design positions has no derived quality: it keeps its own.
  if (quality >= 0) record_.quality = quality;
  SetItemText(IDC_PLATESET_STATUS, QualityName(record_.quality));
  if (!UpdatePlateSet(db, record_.name, record_.quality, record_.notes, record_.designId, record_.type, record_.id,
                      customerId_, error)) {
    db.Rollback();
    shared::Warning(error, kTitle);
    return -1;
  }
  if (!db.CommitTrans()) {
    shared::Warning("ERROR: " + db.LastException().m_strError, kTitle);
    return -1;
  }
  // The grid's own connection sees the plates' qualities once they are committed.
  if (qualitiesModified_) {
    LoadPlates();
    // UpdatePlatesQuality writes only rows marked as dirty; with the marks gone, the next save
    // does not write the same qualities again.
    plates_->ResetDirty(-1);
  }
  LoadSetList();
  // The reloaded list may have other row numbers, so the row is looked up again by id. ChooseSet
  // needs it to put the selector back.
  setRow_ = static_cast<int>(sets_->Find(std::to_string(record_.id), kSetId, 0, false, true));
  // Reached only after the commit. The failing returns above leave the flags set, so the changes
  // still count as unsaved and can be applied again.
  recordModified_ = qualitiesModified_ = false;
  UpdateControls();
  return 1;
}

// Writes the qualities of the edited plates inside the caller's transaction. The first failure
// ends the loop with the reason in error, and the caller rolls back the rows written before it.
bool CPlateSetDlg::UpdatePlatesQuality(shared::CDatabase& db, std::string& error) {
  if (record_.designPlateCount == 0) return false;
  panelry::CProgressDlg progress(record_.designPlateCount, this);
  progress.SetCaption("Updating Production Plates Quality");
  // The smaller of the two counts keeps the loop within both the loaded rows and the design's
  // positions.
  const int rows = std::min(plates_->NumRows(), record_.designPlateCount);
  for (int row = 0; row < rows; ++row) {
    progress.SetMessage("Processing Plate: " + std::to_string(row + 1) + " of " +
                        std::to_string(record_.designPlateCount));
    progress.Advance(1);
    const int plateId = plates_->GetInt(row, 10);
    // Positions that were not edited or hold no plate are passed over, but still move the progress
    // bar: with 3 edited plates out of 24 it takes 24 steps and makes 3 updates.
    if (!plates_->IsDirty(row) || plateId == 0) continue;
    if (!UpdatePlateQuality_Db(db, customerId_, plateId,
                               panelry::GetProdnPlateQualityValue(plates_->Get(row, 4).c_str()), error))
      return false;
  }
  progress.Close();
  return true;
}

// Inserts an empty standard set, or a replicated set as a copy of the current one, and makes it
// the current record. It does not reload the lists or controls; New and Copy do that afterwards.
// On failure the record still describes the old set.
bool CPlateSetDlg::CreatePlateSet(bool copy) {
  if (copy && record_.id == 0) return false;
  // The old set is saved first, because its record is overwritten at the end.
  if (SavePlateSet(true) != 1) return false;
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) {
    shared::Warning("ERROR: Unable to Open Database using ConnectString '" + ShownConnectString() + "' ", kTitle);
    return false;
  }
  db.BeginTrans();
  const int type = copy ? kReplicatedPlateSet : kStandardPlateSet;
  int id = 0;
  std::string barcode, error;
  bool ok = InsertPlateSet(db, customerId_, 1, id, barcode, type, copy ? kSetIncomplete : kSetNew,
                           copy ? std::to_string(record_.designId) : "", copy ? record_.name : "", error);
  int quality = copy ? kSetIncomplete : kSetNew;
  if (ok && copy) {
    // Relation, plates and quality follow one another, and the first failure skips the rest. The
    // quality comes last because it depends on the plates that were copied.
    ok = InsertPlateSetRelation(db, customerId_, record_.id, id, error) &&
         CopyPassedPlates(db, customerId_, record_.id, id, error) &&
         ComputePlateSetQuality(db, customerDatabase_, customerId_, id, record_.designId, record_.designPlateCount,
                                kSetIncomplete, quality, error);
    // The set was inserted as incomplete, so an update is needed only when the computed quality is
    // another one.
    if (ok && quality != kSetIncomplete) ok = UpdatePlateSetQuality(db, customerId_, id, quality, error);
  }
  // The commit is tried only if all steps succeeded. An empty error therefore points to the
  // commit, whose message is taken from the connection.
  if (!ok || !db.CommitTrans()) {
    db.Rollback();
    shared::Warning(error.empty() ? "ERROR: " + db.LastException().m_strError : error, kTitle);
    return false;
  }
  // A copy keeps the design and the name of its source, a new set starts without them. Both start
  // without notes and without a batch type, so neither is in use.
  record_.id = id;
  record_.barcode = barcode;
  record_.batchTypeId = 0;
  if (!copy) record_.name.clear();
  record_.notes.clear();
  record_.type = type;
  record_.quality = quality;
  if (!copy) record_.designId = 0;
  return true;
}

// Makes the number of sets asked for in the dialog, one after the other: insert, load, give it
// design and type, save. Standard sets are also filled from inventory. If 3 sets are ordered and
// the generation for the second fails, the third is not begun.
void CPlateSetDlg::New() {
  CNewPlateSetsDlg dialog(record_.designId, this);
  if (dialog.DoModal() != platform::IDOK) return;
  for (int n = 0; n < dialog.Count(); ++n) {
    if (!CreatePlateSet(false)) break;
    LoadSetList();
    // The new set has to be the current one before ChooseDesign runs, since that method changes
    // the current record and its row in the list.
    LoadPlateSet();
    const long designRow = designs_->Find(std::to_string(dialog.DesignId()), kDesignId, 0, false, true);
    ChooseDesign(static_cast<int>(designRow));
    // CreatePlateSet inserts every new set as a standard one; the type from the dialog replaces it
    // here and reaches the database with the next save, which the flag below makes sure of.
    record_.type = dialog.TypeIndex();
    SetItemText(IDC_PLATESET_TYPE, TypeName(record_.type));
    recordModified_ = true;
    // A standard set is filled at once: its plates are found in inventory and
    // made. A failed generation, or a form closed meanwhile, ends the run.
    bool stop = false;
    if (record_.type == kStandardPlateSet) {
      // The grid's positions are those of the stored design: it is written first.
      stop = SavePlateSet(true) != 1;
      if (!stop) {
        LoadPlates();
        RetrieveStandardPlates();
        // cancel_ is set by CloseForm, which can run while the retrieval is serving events. It is
        // tested first, so a form being closed does not start the generation.
        stop = cancel_ || !GenerateInTransaction();
      }
    }
    // Each set is written before the next is made, so that ids follow on.
    if (SavePlateSet(true) != 1 || stop || record_.type == kPooledPlateSet) break;
  }
  // Reads the lists and the last set again, also after an early end, so that the form shows what
  // was stored.
  LoadSetList();
  LoadPlateSet();
}

void CPlateSetDlg::Copy() {
  if (!CreatePlateSet(true)) return;
  LoadSetList();
  LoadPlateSet();
}

// After the question, deletes the set and shows the first one in the list.
void CPlateSetDlg::Delete() {
  if (record_.id == 0) return;
  if (shared::YesNo("Are you sure you would like to delete Plate Set: " + record_.barcode + " ?", kTitle) ==
      platform::IDNO)
    return;
  if (!DeletePlateSet(record_.id)) return;
  // With id 0 LoadPlateSet falls back to the first row. The flags are cleared before the reload,
  // so pending edits of the deleted set are not saved to it later.
  record_.id = 0;
  ResetFlags();
  Refresh();
}

// Saves before searching, because the found set replaces the current one. An id of 0, or that of
// the set already on show, loads nothing and just brings the form back to the front.
void CPlateSetDlg::Find() {
  if (SavePlateSet(true) != 1) return;
  const long id = seekwell::PlateSetSearchDialog(nullptr, nullptr, nullptr);
  if (id != 0 && id != record_.id) {
    record_.id = static_cast<int>(id);
    LoadPlateSet();
  } else {
    activateWindow();
  }
}

void CPlateSetDlg::CloseForm() {
  // Set before anything else, so that a running loop sees the wish to close at its next test.
  cancel_ = true;
  // A loop serving events is still on the stack: it stops at its next
  // position and the form closes after it.
  if (busy_ > 0) {
    // Destroying the form now would pull it from under the loop's own calls, so the wish is only
    // noted here.
    closeRequested_ = true;
    return;
  }
  if (SavePlateSet(true) != 1) {
    // The form stays open after a failed save. With the flag left on, the next run of New would
    // stop after its retrieval.
    cancel_ = false;
    return;
  }
  // Destroying the frame takes the form with it; the form destroys itself only when there was no
  // frame to destroy.
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

void CPlateSetDlg::OnCancel() {
  CloseForm();
}

// Return presses no button on this form.
void CPlateSetDlg::OnOK() {}

void CPlateSetDlg::PostNcDestroy() {
  // If the dialog slot still holds this form, the form is removed through the slot; otherwise the
  // base class cleans up. Exactly one of the two paths runs.
  if (hostrel::GetDlg(hostrel::PlateSetSlot) == this)
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::PlateSetSlot, "");
  else
    CBaseDlg::PostNcDestroy();
}

}  // namespace receiving

// The entry point other modules call by name. It opens the form through the launch table, and the
// text of the set id travels from here to the form's constructor as the selection.
extern "C" int PlateSetDialog(const char* plateSetId, QWidget*) {
  platform::WaitCursor wait;
  // The form's kind joins the dialog library's launch table on first use.
  static const bool added = [] {
    // Runs once, on the first call, because it initializes a function-local static; later calls
    // find the kind already in the table.
    panelry::ModelessKind kind;
    kind.slot = hostrel::PlateSetSlot;
    kind.order = panelry::RestoreOrder::RestoreOnly;
    kind.create = [](QWidget* frameWindow, long frameId, const std::string& selection) -> hostrel::CBaseDlg* {
      // The launcher calls this when it needs a new form. The window is created before its grid is
      // arranged, and the form is then entered as the child of its frame, whose id CloseForm later
      // uses to destroy both.
      auto* form = new receiving::CPlateSetDlg(selection, frameWindow, frameId);
      form->Create(frameWindow);
      form->MoveRowsToSecondColumn(receiving::IDC_PLATESET_GRID);
      hostrel::SetMDIChild(frameId, form);
      frameWindow->setWindowTitle(receiving::kTitle);
      return form;
    };
    panelry::AddModelessKind(kind);
    return true;
  }();
  (void)added;
  // A null id becomes an empty text, so that no std::string is built from a null pointer.
  panelry::LaunchModeless(hostrel::PlateSetSlot, plateSetId ? plateSetId : "");
  return 1;
}

namespace {
// Registers the entry point under its module and function name when the program's static objects
// are built, before any call can look it up.
const platform::ExportRegistration kPlateSetExport{"Receiving", "PlateSetDialog", platform::Guarded<&PlateSetDialog>,
                                                   8};
}  // namespace
