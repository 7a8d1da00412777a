// Inventory management. The moves of one Apply are one transaction: either
// every queued array takes the new location or, on a database error, none.

#include "receiving/receiving/Inventory.h"

#include <QPushButton>
#include <QTableView>
#include <algorithm>
#include <cstdlib>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "receiving/receiving/Connections.h"
#include "receiving/receiving/Hybridization.h"
#include "search/Seekwell.h"

namespace receiving {

namespace {

using platform::ui::ControlKind;
using platform::ui::IDC_STATIC;

constexpr const char* kCaption = "Inventory Manager";
// The quality review states are read from this database when arrays are added to the list.
constexpr const char* kStatDatabase = "KIVStat";

// The grid for found arrays is hidden and disabled because it is only a buffer: the search dialog
// fills it and AddFoundArrays copies its rows into the visible list.
const platform::ui::DialogTemplate kTemplate{
    "Inventory Managment",
    480,
    0,
    {{IDC_STATIC, ControlKind::Label, "Object Type"},
     {IDC_INVENTORY_TYPE, ControlKind::DropDownList},
     {IDC_INVENTORY_FIND, ControlKind::PushButton, "&Find..."},
     {IDC_STATIC, ControlKind::Label, "Set Location"},
     {IDC_INVENTORY_LOCATION, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {IDC_STATIC, ControlKind::Label, "Objects to Inventory"},
     {IDC_INVENTORY_LIST, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_INVENTORY_FOUND,
      ControlKind::Custom,
      "",
      platform::ui::Hidden | platform::ui::Disabled,
      0,
      {},
      "SSDataWidgets.SSDBGrid"},
     {IDC_INVENTORY_REMOVEALL, ControlKind::PushButton, "Remove &All"},
     {IDC_INVENTORY_REMOVE, ControlKind::PushButton, "&Remove"},
     {IDC_INVENTORY_SELECTALL, ControlKind::PushButton, "Select &All"},
     {IDC_INVENTORY_CLOSE, ControlKind::PushButton, "&Close"},
     {IDC_INVENTORY_APPLY, ControlKind::PushButton, "Apply"}}};

// The values are grid column indexes, from kId at 0 to kBatchQc at 9. They must keep the order of
// the captions in OnInitDialog and of the fields that AddFoundArrays joins into a row.
enum ListColumn { kId, kBatch, kType, kBarcode, kKivType, kState, kLocation, kDate, kGrade, kBatchQc };

// Trimming matters for comparisons: the list's cells after the first are stored with a leading
// blank, so the raw text " KIV" would not equal "KIV".
std::string Cell(hostrel::CSSDBGrid* grid, long row, int column) {
  std::string text = grid->CellText(row, column);
  return shared::Trim(text);
}

// A NumericID as it may enter an SQL text: digits only, with a sign.
bool IsNumericId(const std::string& text) {
  if (text.empty()) return false;
  // A sign alone is refused, because at least one digit must follow it: "-12" passes, while "-",
  // "+5" and "1a" do not.
  size_t start = text[0] == '-' ? 1 : 0;
  return start < text.size() && std::all_of(text.begin() + static_cast<long>(start), text.end(),
                                            [](unsigned char c) { return std::isdigit(c); });
}

// A state outside this list, including the 0 that an empty column converts to, gives an empty
// cell.
std::string StateText(int state) {
  switch (state) {
    case 5:
      return "FAB";
    case 6:
      return "HYB";
    case 7:
      return "SCAN";
    case 8:
      return "ANALYZE";
    case 23:
      return "HYBORDER";
    case 24:
      return "RTH";
    default:
      return "";
  }
}

// The parameter is unsigned char because std::tolower is undefined for negative char values, which
// bytes above 127 can be.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

// Only a move between the two sites is blocked, in either direction. With sites 3 and 7, a
// workstation at 3 cannot move an array at 7, nor the reverse, but it can move arrays at 3 or at
// 9. While either site is negative nothing is blocked.
bool InventorySites::Blocks(long workstationLocation, long arrayLocation) const {
  if (first < 0 || second < 0) return false;
  return (workstationLocation == first && arrayLocation == second) ||
         (workstationLocation == second && arrayLocation == first);
}

// Turns the two configured site names into location ids. If a name is empty, the database cannot
// be opened or the query fails, the default-constructed pair is returned.
InventorySites ReadInventorySites() {
  InventorySites sites;
  std::string first, second;
  ledgerin::GetKeyValue(kInventorySiteKey, "InventorySite1", first, true);
  ledgerin::GetKeyValue(kInventorySiteKey, "InventorySite2", second, true);
  // Trim also shortens the strings in place, so the query below compares the names without outer
  // blanks.
  if (shared::Trim(first).empty() || shared::Trim(second).empty()) return sites;
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) return sites;
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               shared::FormatSQL("SELECT Name, LocationID FROM &1.tblLocations WHERE name= '" + Doubled(first) +
                                     "'OR Name = '" + Doubled(second) + "' Order By Name",
                                 kProductionDatabase))) {
    shared::Error("Ledgerin::(): " + rs.LastException().m_strError);
    return sites;
  }
  std::vector<long> ids;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string id;
    rs.GetFieldValue(1, id);
    ids.push_back(std::atol(id.c_str()));
  }
  // Anything but exactly two rows leaves the sites unset: an unknown name, or the same name in
  // both settings, gives fewer, and a location name stored twice gives more. Which id comes first
  // follows the name order, not the settings, and does not matter because Blocks treats both
  // alike.
  if (ids.size() == 2) {
    sites.first = ids[0];
    sites.second = ids[1];
  }
  return sites;
}

// Sorts each id into moved, blocked or missing. Blocked and missing ids do not fail the call: the
// result is true once the commit succeeded, even if nothing moved, so callers must look at the
// lists. Only a database error gives false, and then no move is kept.
bool MoveArraysToLocation(const std::vector<std::string>& ids, long target, const std::string& customerId,
                          long workstationLocation, const InventorySites& sites, ArrayMove& result) {
  result = ArrayMove{};
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) {
    result.error = "Unable to open the database";
    return false;
  }
  const std::string customer = Doubled(customerId);
  // The message is copied before the rollback. The moved list is emptied because those updates are
  // undone, so a caller cannot show them as done. Returning false lets each error exit be a single
  // statement.
  auto fail = [&](const std::string& error) {
    result.error = error;
    db.Rollback();
    db.Close();
    result.moved.clear();
    return false;
  };
  if (!db.BeginTrans()) return fail(db.LastException().m_strError);
  for (const std::string& id : ids) {
    // The id enters the statements without quotes, so anything but a plain number is sorted out
    // before the text is built and is reported as missing.
    if (!IsNumericId(id)) {
      result.missing.push_back(id);
      continue;
    }
    // The query and the update share this condition, so the record whose location was checked is
    // the one that changes.
    const std::string where = " WHERE NumericID = " + id + " AND   CustomerID = '" + customer + "'";
    shared::CRecordset rs(&db);
    if (!rs.Open(shared::CRecordset::forwardOnly,
                 shared::FormatSQL("SELECT Location FROM &1.tblKivProdInfo" + where, kProductionDatabase)))
      return fail(rs.LastException().m_strError);
    if (rs.IsEOF()) {
      result.missing.push_back(id);
      continue;
    }
    std::string location;
    rs.GetFieldValue(0, location);
    // Ends the query before the update runs on the same connection.
    rs.Close();
    // The location is taken from the database, not from the grid, whose text may be older. An
    // empty location becomes -1, which matches no site, so an array without a location can be
    // moved.
    if (sites.Blocks(workstationLocation, location.empty() ? -1 : std::atol(location.c_str()))) {
      result.blocked.push_back(id);
      continue;
    }
    if (!db.ExecuteSQL(shared::FormatSQL("UPDATE &1.tblKivProdInfo SET Location = " + std::to_string(target) + where,
                                         kProductionDatabase)))
      return fail(db.LastException().m_strError);
    result.moved.push_back(id);
  }
  // A failed commit counts like a failed update and also empties the moved list.
  if (!db.CommitTrans()) return fail(db.LastException().m_strError);
  db.Close();
  return true;
}

// Connects the buttons to their actions. Removing rows affects the list only, and Close ends the
// dialog without applying anything, so moves happen through Apply alone.
InventoryManagerDlg::InventoryManagerDlg(QWidget* parent)
    : CBaseDlg(kTemplate, parent), results_(std::make_unique<hostrel::CDBQueryResults>()) {
  OnCommand(IDC_INVENTORY_FIND, [this] { Find(); });
  OnCommand(IDC_INVENTORY_REMOVE, [this] { hostrel::RemoveGridItems(Grid(IDC_INVENTORY_LIST), nullptr); });
  OnCommand(IDC_INVENTORY_REMOVEALL, [this] { Grid(IDC_INVENTORY_LIST)->SetRows(0); });
  OnCommand(IDC_INVENTORY_SELECTALL, [this] { SelectAll(); });
  OnCommand(IDC_INVENTORY_APPLY, [this] { Apply(); });
  OnCommand(IDC_INVENTORY_CLOSE, [this] { EndDialog(platform::IDOK); });
  OnChange(IDC_INVENTORY_TYPE, [this] { objectType_ = GetCurSel(IDC_INVENTORY_TYPE); });
}

InventoryManagerDlg::~InventoryManagerDlg() = default;

hostrel::CSSDBGrid* InventoryManagerDlg::Grid(int id) const {
  return ItemAs<hostrel::CSSDBGrid>(id);
}
hostrel::CSSDBCombo* InventoryManagerDlg::Locations() const {
  return ItemAs<hostrel::CSSDBCombo>(IDC_INVENTORY_LOCATION);
}

// Builds the grid and combo columns before any rows are loaded. The customer id and database name
// read here are what AddFoundArrays and Apply work with later.
bool InventoryManagerDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  // In Qt an auto-default button can be pressed by the Enter key; clearing both flags keeps Enter
  // from starting an action such as Apply.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  ledgerin::GetDatabaseName(databaseName_);
  ledgerin::GetCustomerID(customerId_);
  if (hostrel::CSSDBGrid* list = Grid(IDC_INVENTORY_LIST)) {
    // The position of a caption is its column index and must match ListColumn.
    int index = 0;
    for (const char* caption :
         {"NumericID", "Batch #", "Type", "Barcode", "KIV Type", "Hyb State", "Location", "Date", "Grade", "Batch QC"})
      hostrel::AddColumn(list, caption, 1, 0, index++);
    list->SetDataMode(hostrel::CSSDataWidget::AddItemMode);
    list->Table()->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected at once, and Apply moves all selected arrays together.
    list->Table()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEnabled(true);
  }
  if (hostrel::CSSDBGrid* found = Grid(IDC_INVENTORY_FOUND)) {
    // AddFoundArrays reads the hits by these positions: id in column 0, barcode in column 1.
    hostrel::AddColumn(found, "NumericID", 1, 0, 0);
    hostrel::AddColumn(found, "Barcode", 1, 0, 1);
    found->SetDataMode(hostrel::CSSDataWidget::AddItemMode);
    found->setEnabled(false);
  }
  // KIV is the only entry, so its index 0 is the one object type that Find accepts.
  AddString(IDC_INVENTORY_TYPE, "KIV");
  SetCurSel(IDC_INVENTORY_TYPE, 0);
  objectType_ = 0;
  if (hostrel::CSSDBCombo* combo = Locations()) {
    // Column 0 holds the location id and is hidden; column 1 holds the name the user sees. Apply
    // reads both from the chosen row.
    for (short c = 0; c < 2; ++c) combo->GetColumns().Add(c);
    combo->GetColumns().Item(0).SetVisible(false);
    combo->GetColumns().Item(1).SetCaption("Name");
    combo->SetDataMode(hostrel::CSSDataWidget::AddItemMode);
    combo->SetDataFieldList("Column 1");
    combo->SetListAutoValidate(false);
  }
  LoadLocations();
  // The keys are compared with the Quality value of the production record; a value not listed here
  // shows as an empty grade.
  grades_ = {{1, "Customer"}, {2, "Research"}, {3, "Failure"}, {4, "Internal"}, {5, "Service"}};
  sites_ = ReadInventorySites();
  return true;
}

// Fills the combo and the id-to-name map together, then preselects a location. If a row cannot be
// read, loading stops with what was added so far and no location is preselected.
void InventoryManagerDlg::LoadLocations() {
  hostrel::CSSDBCombo* combo = Locations();
  combo->SetRows(0);
  locations_.clear();
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) return;
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               shared::FormatSQL("SELECT locationID, name FROM &1.tblLocations", kProductionDatabase)))
    return;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string id, name;
    if (!rs.GetFieldValue(0, id) || !rs.GetFieldValue(1, name)) return;
    shared::Trim(id);
    shared::Trim(name);
    // The tab separates the two combo columns, id first.
    hostrel::SSAddItem(combo, (id + "\t" + name).c_str(), -1);
    // Only positive ids enter the map, although the combo lists every row. The name of a location
    // with id 0 is therefore not found by LocationIdOf.
    if (std::atol(id.c_str()) > 0) locations_[std::atol(id.c_str())] = name;
  }
  rs.Close();
  db.Close();
  // Also sets defaultLocationId_, which Apply passes to the site check as the location of this
  // workstation.
  if (ledgerin::GetDefaultLocation(defaultLocation_, &defaultLocationId_) && !defaultLocation_.empty()) {
    if (hostrel::SSFindItem(combo, defaultLocation_, 1) < 0) {
      shared::Error("Default location is invalid", "WARNING!");
      // Leaves the text empty instead of falling back to another location, so Apply refuses to
      // move anything until the user picks one.
      combo->SetText("");
    } else {
      hostrel::SelectComboItem(combo, defaultLocation_, 1);
    }
  } else if (combo->GetRows() > 0) {
    hostrel::SetComboRow(combo, 0);
    combo->SetText(hostrel::GetComboText(combo, 1));
  }
}

// Compares without regard to case or outer blanks in the wanted name. The result -1 for an unknown
// name matches no site, so such a row passes the first check in Apply and is judged by its stored
// location in MoveArraysToLocation.
long InventoryManagerDlg::LocationIdOf(const std::string& name) const {
  std::string wanted = name;
  wanted = Lower(shared::Trim(wanted));
  for (const auto& [id, location] : locations_)
    if (Lower(location) == wanted) return id;
  return -1;
}

void InventoryManagerDlg::Find() {
  hostrel::CSSDBGrid* found = Grid(IDC_INVENTORY_FOUND);
  // Hits of an earlier search would otherwise be copied into the list again.
  found->SetRows(0);
  if (objectType_ != 0) return;
  seekwell::KivSearchDialog(this, found, results_.get());
  AddFoundArrays();
}

// Adds one list row per hit, collecting its details from the production, batch and review tables.
// A query that fails ends the whole run: rows added before it stay in the list, and the duplicate
// message is not shown.
void InventoryManagerDlg::AddFoundArrays() {
  hostrel::CSSDBGrid* found = Grid(IDC_INVENTORY_FOUND);
  hostrel::CSSDBGrid* list = Grid(IDC_INVENTORY_LIST);
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) return;
  const std::string customer = Doubled(customerId_);
  int added = 0, duplicates = 0;
  for (long row = 0; row < found->GetRows(); ++row) {
    const std::string id = Cell(found, row, 0), barcode = Cell(found, row, 1);
    bool duplicate = false;
    // The list is scanned afresh for each hit, so a hit that occurs twice in the same search is
    // also caught.
    for (long r = 0; r < list->GetRows() && !duplicate; ++r)
      duplicate = Cell(list, r, kId) == id && Cell(list, r, kType) == "KIV";
    if (duplicate) {
      ++duplicates;
      continue;
    }
    // The id goes into the queries without quotes. A hit without a numeric id is passed over and
    // counted neither as added nor as duplicate.
    if (!IsNumericId(id)) continue;
    shared::CRecordset prod(&db);
    if (!prod.Open(shared::CRecordset::forwardOnly,
                   shared::FormatSQL("SELECT Location, Quality, CurState FROM &1.tblKivProdInfo where NumericID = " +
                                         id + " AND CustomerID = '" + customer + "'",
                                     kProductionDatabase))) {
      db.Close();
      return;
    }
    std::string location, quality, state;
    // An array without a production record for this customer is still listed, with these columns
    // empty; Apply later reports it as missing.
    if (!prod.IsEOF()) {
      prod.GetFieldValue(0, location);
      prod.GetFieldValue(1, quality);
      prod.GetFieldValue(2, state);
    }
    prod.Close();
    shared::Trim(location);
    const long locationId = std::atol(location.c_str());
    const auto place = locations_.find(locationId);
    // A known location is shown by name, any other by its stored text: if 7 is in the map as "Lab"
    // the cell reads "Lab", otherwise "7". An empty location converts to 0 and stays empty.
    const std::string locationText = locationId > 0 && place != locations_.end() ? place->second : location;
    const auto grade = grades_.find(std::atol(quality.c_str()));
    const std::string gradeText = grade != grades_.end() && !shared::Trim(quality).empty() ? grade->second : "";
    shared::CRecordset batch(&db);
    if (!batch.Open(shared::CRecordset::forwardOnly,
                    shared::FormatSQL("SELECT B.Barcode, BT.name, G.QCReviewID From &1.tblBatch B, &1.tblBatchType BT, "
                                      "&1.tblKiv G where (BT.NumericID = B.BatchTypeID AND B.NumericID = G.BatchID AND "
                                      "G.NumericID = " +
                                          id + ")",
                                      databaseName_))) {
      db.Close();
      return;
    }
    std::string batchBarcode, batchType, review;
    if (!batch.IsEOF()) {
      batch.GetFieldValue(0, batchBarcode);
      batch.GetFieldValue(1, batchType);
      batch.GetFieldValue(2, review);
    }
    batch.Close();
    std::string qc;
    // Trim shortens review in place, so the checked text is the one put into the query. Without a
    // numeric review id the query is skipped and the QC cell stays empty.
    if (IsNumericId(shared::Trim(review))) {
      shared::CRecordset rs(&db);
      if (!rs.Open(shared::CRecordset::forwardOnly,
                   shared::FormatSQL("SELECT State From &1.tblQCReview where NumericID = " + review, kStatDatabase))) {
        db.Close();
        return;
      }
      if (!rs.IsEOF()) rs.GetFieldValue(0, qc);
    }
    // The entries follow ListColumn from kBatch on, as the id is put in front separately. The
    // empty string holds the place of the Date column; leaving it out would shift the grade and
    // the QC state one column to the left.
    const std::string fields[] = {shared::Trim(batchBarcode),
                                  "KIV",
                                  barcode,
                                  shared::Trim(batchType),
                                  StateText(std::atoi(shared::Trim(state).c_str())),
                                  locationText,
                                  "",
                                  gradeText,
                                  shared::Trim(qc)};
    std::string text = id;
    // The tab starts the next column and the blank after it becomes part of the cell, which is why
    // list cells are read through Cell.
    for (const std::string& f : fields) text += "\t " + f;
    hostrel::SSAddItem(list, text.c_str(), -1);
    ++added;
  }
  db.Close();
  // The number of added arrays is reported only if at least one duplicate was left out.
  if (duplicates > 0) shared::Warning("Duplicate KIV(s) were not added. \n" + std::to_string(added) + " KIV(s) added.");
}

// The old selection is cleared first so that rows already selected are not entered twice.
// Redrawing is off meanwhile, so the grid does not repaint for each row.
void InventoryManagerDlg::SelectAll() {
  hostrel::CSSDBGrid* list = Grid(IDC_INVENTORY_LIST);
  list->SetRedraw(false);
  hostrel::CSSSelBookmarks selection = list->GetSelBookmarks();
  selection.RemoveAll();
  for (long row = 0; row < list->GetRows(); ++row) selection.Add(list->AddItemBookmark(row));
  list->SetRedraw(true);
}

// Checks the chosen location and selection, queues the selected arrays, has MoveArraysToLocation
// do the database work, and then brings the grid into line with its result. Each exit after
// redrawing is switched off must switch it on again.
void InventoryManagerDlg::Apply() {
  hostrel::CSSDBGrid* list = Grid(IDC_INVENTORY_LIST);
  hostrel::CSSDBCombo* combo = Locations();
  // A move needs a location: none chosen is refused, not written as a stray id.
  const long comboRow = hostrel::GetComboRow(combo);
  // Without a chosen row the id text is empty, which the numeric check below refuses.
  const std::string targetIdText = comboRow >= 0 ? hostrel::GetComboText(combo, 0) : "";
  std::string targetName = comboRow >= 0 ? hostrel::GetComboText(combo, 1) : "";
  shared::Trim(targetName);
  if (combo->GetText().empty() || !IsNumericId(shared::TrimRight(targetIdText))) {
    shared::Warning("You must choose a location first.", kCaption);
    return;
  }
  const long target = std::atol(targetIdText.c_str());
  std::vector<int> rows;
  if (hostrel::GetSelGridItems(*list, rows) == 0) {
    shared::Warning("You must select at least one row first.", kCaption);
    return;
  }
  list->SetRedraw(false);
  std::vector<std::string> queued, notMoved;
  // The move reports ids only; this map leads back to the grid row. One row per id is enough
  // because AddFoundArrays does not list an array twice.
  std::map<std::string, int> rowOf;
  for (int row : rows) {
    const std::string id = Cell(list, row, kId), type = Cell(list, row, kType), barcode = Cell(list, row, kBarcode);
    if (Lower(type) != "kiv") continue;
    // A first check against the location shown in the grid, which keeps the row out of the queue.
    // MoveArraysToLocation repeats it with the stored location, since the grid may be out of date.
    if (sites_.Blocks(defaultLocationId_, LocationIdOf(Cell(list, row, kLocation)))) {
      notMoved.push_back(barcode);
      continue;
    }
    queued.push_back(id);
    rowOf[id] = row;
  }
  ArrayMove move;
  // On failure no array has moved, so the grid's locations stay as they are and only the error is
  // shown.
  if (!MoveArraysToLocation(queued, target, customerId_, defaultLocationId_, sites_, move)) {
    shared::Error("Database Error: " + move.error);
    list->SetRedraw(true);
    return;
  }
  // Only rows whose move was committed get the new name, with the leading blank that the other
  // cells have.
  for (const std::string& id : move.moved) list->SetCellText(rowOf[id], kLocation, " " + targetName);
  // Arrays blocked by their stored location join those blocked by the grid text, so the user gets
  // one message for both.
  for (const std::string& id : move.blocked) notMoved.push_back(Cell(list, rowOf[id], kBarcode));
  if (!notMoved.empty()) {
    std::string text = "The following KIV(s) could not be moved because they are not at this location:\n";
    // The separator goes before every entry but the first, so two barcodes A and B read "A, B".
    for (size_t i = 0; i < notMoved.size(); ++i) text += (i ? ", " : "") + notMoved[i];
    shared::Warning(text + ".");
  }
  // These arrays get their own message because their reason differs: no site rule held them back,
  // there was no record to update.
  if (!move.missing.empty()) {
    std::string text = "The following KIV(s) have no production record for this customer and were not moved:\n";
    for (size_t i = 0; i < move.missing.size(); ++i)
      text += (i ? ", " : "") + Cell(list, rowOf[move.missing[i]], kBarcode);
    shared::Warning(text + ".");
  }
  list->SetRedraw(true);
}

}  // namespace receiving
