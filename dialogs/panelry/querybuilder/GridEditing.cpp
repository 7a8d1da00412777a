// Editing the query builder's criteria grid: where added rows go, moves,
// grouping with brackets, removal, which cells may be typed in, and the
// criteria that other windows add to an open query builder. Row 0's
// connector is held aside in the dialog; every change of the first row moves
// it between that cell and the held connector.
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/querybuilder/ElementQuery.h"
#include "dialogs/panelry/querybuilder/DialogHelpers.h"
#include "platform/core/WaitCursor.h"

namespace panelry {
namespace {

using namespace query_dialog;

// Shown by CanMove when, in a Kiv Series query, a row and the neighbour it would trade places with
// have different results from CriteriaTypeOfRow.
constexpr const char* kMoveWithinType =
    "Cannot move.  An item can be moved only within its criteria type.\n\nThere are three criteria types: \na) Kiv "
    "type -- Kiv Time Series Group and Kiv Barcode\nb) Gene type -- Gene Group, Gene Information (Name, Clone ID, "
    "Annotation...etc.)\nc) Real number type -- Differential Expression values and Element values \n";
// CheckGrouping uses this text for a range of mixed types and kKivNotGrouped for a range that is
// Kiv rows throughout.
constexpr const char* kGroupSameType =
    "Invalid grouping!\n\nOnly criteria of the same type can be grouped together: \na) Gene type -- Gene Name, Gene "
    "Accession Number and Gene Group\nb) Real number type -- Differential Expression values and Element values       "
    "\n\nKiv criteria cannot be part of any group.";
constexpr const char* kKivNotGrouped = "Kiv criteria cannot be part of any group.";
constexpr const char* kRemoveGrouped =
    "Cannot remove.  The selected items contain grouping information.\nPlease perform ungrouping before removing "
    "them.";

// Returns void, so a handler can refuse and leave in one statement, "return Refuse(...)".
void Refuse(const char* text) {
  shared::Error(text, kQueryBuilderCaption);
}

}  // namespace

// Makes the row both the current and the only selected one. A row outside the grid is ignored, so
// callers may pass the -1 that "row count minus one" gives on an empty grid. The current row is
// set before it is selected, because the selection call takes no row number.
void CAnalysisDlg::SelectOnly(int row) {
  hostrel::CSSDBGrid* grid = Grid();
  if (!grid || row < 0 || row >= grid->GetRows()) return;
  hostrel::ClearSelected(grid);
  hostrel::SetGridRow(grid, row);
  hostrel::SelectCurrentGridRow(grid, 1);
}

// Writes the cell under the filling_ guard, so the change does not count as an edit by the user; a
// handler that wants Save enabled calls MarkModified itself. The guard is a counter, so guarded
// sections can nest. The grid must exist and hold the row.
void CAnalysisDlg::SetConnectorCell(int row, const std::string& connector) {
  ++filling_;
  Grid()->SetCellText(row, kConnectorCol, connector);
  --filling_;
}

// Gives the row as tab-joined text, the form that SCriteriaRow::FromText and the grid's AddItem
// take. An empty connector cell is replaced by the held connector: with "and" held, row 0 yields
// "and" as its first cell. The test is on the cell and not on the row number.
std::string CAnalysisDlg::RowText(int row) {
  hostrel::CSSDBGrid* grid = Grid();
  std::string text;
  for (int c = 0; c < 7; ++c) {
    std::string cell = grid->CellText(row, c);
    if (c == kConnectorCol && Trimmed(cell).empty()) cell = criteria_.heldConnector;
    text += (c ? "\t" : "") + cell;
  }
  return text;
}

// Rebuilds the grid in the type order slide, plate, gene, real number, other, keeping the old
// order within a type. Returns the new position of the row that was last, so the caller can select
// a row it just appended. Rows of types 2, 1, 3, 1 become 1, 1, 2, 3, and the last one lands at
// position 1.
int CAnalysisDlg::ResortBySeriesType() {
  hostrel::CSSDBGrid* grid = Grid();
  const int count = static_cast<int>(grid->GetRows());
  // Indexed by the result of CriteriaTypeOfRow, which runs from 0 to 4; a new type number needs a
  // larger array and a place in the loop below.
  std::vector<std::string> byType[5];
  std::string last;
  for (int row = 0; row < count; ++row) {
    const std::string text = RowText(row);
    if (row == count - 1) last = text;
    byType[CriteriaTypeOfRow(SCriteriaRow::FromText(text))].push_back(text);
  }
  ++filling_;
  grid->SetRows(0);
  int result = 0, position = 0;
  for (int type : {1, 4, 2, 3, 0})
    for (const std::string& text : byType[type]) {
      // A later match overwrites an earlier one, so among identical rows the final position wins.
      // That is the appended row's, since it was the last one put into its type's list.
      if (SameNoCase(text, last)) result = position;
      grid->AddItem(text);
      ++position;
    }
  --filling_;
  if (grid->GetRows() > 0) {
    // RowText wrote the held connector into the old first row, so every row can stand anywhere.
    // Whichever row is first now gives its connector to heldConnector and shows an empty cell.
    // With no rows the held connector stays as it was.
    criteria_.heldConnector = Trimmed(grid->CellText(0, kConnectorCol));
    SetConnectorCell(0, "");
  }
  return result;
}

void CAnalysisDlg::AppendCriterion(const std::string& connector, const std::string& name, const std::string& op,
                                   const std::string& value, const std::string& key) {
  hostrel::CSSDBGrid* grid = Grid();
  if (!grid) return;
  AddCriteriaRow(connector, name, op, value, 0, 0, key, 0);
  hostrel::ClearSelected(grid);
  int current = static_cast<int>(grid->GetRows()) - 1;
  // Only a Kiv Series query is sorted by type, and a numeric criterion leaves the order alone. In
  // those other cases the last row is taken as the new one.
  if (criteria_.queryType == kKivSeriesQuery && !IsNumericKind(Trimmed(key))) current = ResortBySeriesType();
  SelectOnly(current);
  MarkModified();
}

// The cell holds a run of brackets, so its trimmed length is the count: "((" gives 2 and an empty
// cell 0.
int CAnalysisDlg::LeftBracketCount(int row) {
  return static_cast<int>(Trimmed(Grid()->CellText(row, kLeftCol)).size());
}

int CAnalysisDlg::RightBracketCount(int row) {
  return static_cast<int>(Trimmed(Grid()->CellText(row, kRightCol)).size());
}

// Rewrites both bracket cells from their present counts plus the deltas. A count never drops below
// zero: "((" with -1 becomes "(", and an empty cell with -1 stays empty.
void CAnalysisDlg::AdjustBrackets(int row, int leftDelta, int rightDelta) {
  const int left = std::max(LeftBracketCount(row) + leftDelta, 0);
  const int right = std::max(RightBracketCount(row) + rightDelta, 0);
  ++filling_;
  Grid()->SetCellText(row, kLeftCol, std::string(static_cast<std::size_t>(left), '('));
  Grid()->SetCellText(row, kRightCol, std::string(static_cast<std::size_t>(right), ')'));
  --filling_;
}

// Tells whether a row may trade places with its neighbour, and shows the reason if not. The target
// must be an existing row; the move handlers rule out the grid's ends first.
int CAnalysisDlg::CanMove(int row, int target, bool up) {
  const auto typeOf = [this](int r) { return CriteriaTypeOfRow(SCriteriaRow::FromText(RowText(r))); };
  if (criteria_.queryType == kKivSeriesQuery && typeOf(row) != typeOf(target)) {
    Refuse(kMoveWithinType);
    return 0;
  }
  const auto grouped = [this](int r) { return LeftBracketCount(r) > 0 || RightBracketCount(r) > 0; };
  // Refused only when both rows carry brackets. A row without brackets of its own, even one in the
  // middle of a group, may pass a bracketed one.
  if (grouped(target) && grouped(row)) {
    Refuse(up ? "Cannot move.  The above item contains grouping information."
              : "Cannot move.  The below item contains grouping information.");
    return 0;
  }
  return 1;
}

void CAnalysisDlg::OnMoveUp() {
  CommitPendingEdit();
  hostrel::CSSDBGrid* grid = Grid();
  int first = -1, last = -1;
  const int selected = hostrel::NumItemsSelected(grid, &first, &last);
  if (selected == 0) return Refuse("Please select an item to move.");
  if (selected > 1) return Refuse("You can move only one item at a time.");
  // The test for the top row comes first, so CanMove is not asked about row -1.
  if (first == 0 || !CanMove(first, first - 1, true)) return;
  hostrel::MoveGridItems(grid, 1);
  // The old first row now stands in row 1 with an empty connector cell, and the row above it still
  // shows its own. With "and" held and "or" in the moved row, row 1 gets "and" and "or" becomes
  // the held one. Row 1 must be written before heldConnector is overwritten.
  if (first == 1) {
    SetConnectorCell(1, criteria_.heldConnector);
    criteria_.heldConnector = Trimmed(grid->CellText(0, kConnectorCol));
    SetConnectorCell(0, "");
  }
  MarkModified();
}

void CAnalysisDlg::OnMoveDown() {
  CommitPendingEdit();
  hostrel::CSSDBGrid* grid = Grid();
  int first = -1, last = -1;
  const int selected = hostrel::NumItemsSelected(grid, &first, &last);
  if (selected == 0) return Refuse("Please select an item to move.");
  if (selected > 1) return Refuse("You can move only one item at a time.");
  // The last row has nothing below it, and testing this first keeps CanMove off a row past the
  // end.
  if (first == grid->GetRows() - 1 || !CanMove(first, first + 1, false)) return;
  hostrel::MoveGridItems(grid, 0);
  // The same exchange as in OnMoveUp, seen from the other side: the old first row is now row 1 and
  // takes the connector held until now, while the new first row's goes into heldConnector. The
  // copy keeps the old value through the overwrite.
  if (first == 0) {
    const std::string held = criteria_.heldConnector;
    criteria_.heldConnector = Trimmed(grid->CellText(0, kConnectorCol));
    SetConnectorCell(0, "");
    SetConnectorCell(1, held);
    SelectOnly(1);
  }
  MarkModified();
}

// Sets type to the first row's type in either case, but it describes the whole range only when the
// result is 1.
int CAnalysisDlg::SameTypeInRange(int first, int last, int& type) {
  type = CriteriaTypeOfRow(SCriteriaRow::FromText(RowText(first)));
  for (int row = first + 1; row <= last; ++row)
    if (CriteriaTypeOfRow(SCriteriaRow::FromText(RowText(row))) != type) return 0;
  return 1;
}

// Returns 1 when the grouping is refused and 0 when it may go ahead, the opposite sense to
// CanMove.
int CAnalysisDlg::CheckGrouping(int first, int last) {
  // A closing bracket on the first row would pair with the opening one about to be added there,
  // and the group would end on its own first row. An opening bracket on the last row does the same
  // at the other end.
  if (RightBracketCount(first) > 0 || LeftBracketCount(last) > 0) {
    Refuse("Invalid grouping!");
    return 1;
  }
  if (criteria_.queryType != kKivSeriesQuery) return 0;
  int type = 0;
  if (!SameTypeInRange(first, last, type)) {
    Refuse(kGroupSameType);
    return 1;
  }
  if (type == 1) {
    Refuse(kKivNotGrouped);
    return 1;
  }
  return 0;
}

// Only the two outer rows get a bracket. With rows 2 and 4 selected, row 3 falls inside the group
// as well, which is why CheckGrouping looks at the whole range.
void CAnalysisDlg::OnGroup() {
  CommitPendingEdit();
  hostrel::CSSDBGrid* grid = Grid();
  int first = -1, last = -1;
  if (hostrel::NumItemsSelected(grid, &first, &last) < 2) return Refuse("Please select at least 2 rows for grouping.");
  if (CheckGrouping(first, last)) return;
  AdjustBrackets(first, 1, 0);
  AdjustBrackets(last, 0, 1);
  MarkModified();
}

// Finds the row where all opening brackets of the given row are closed, or -1. With "((" on row 0
// and ")" on rows 1 and 2, the level goes 2, 1, 0 and the result is row 2. Closing brackets on the
// starting row itself are not counted.
int CAnalysisDlg::FindClosingRow(int row) {
  int level = LeftBracketCount(row);
  for (int r = row + 1; r < Grid()->GetRows(); ++r) {
    level += LeftBracketCount(r) - RightBracketCount(r);
    if (level < 1) return r;
  }
  return -1;
}

// The mirror of FindClosingRow: walks upwards from a row's closing brackets until as many opening
// ones have been met.
int CAnalysisDlg::FindOpeningRow(int row) {
  int level = RightBracketCount(row);
  for (int r = row - 1; r >= 0; --r) {
    level += RightBracketCount(r) - LeftBracketCount(r);
    if (level < 1) return r;
  }
  return -1;
}

void CAnalysisDlg::OnUngroup() {
  CommitPendingEdit();
  hostrel::CSSDBGrid* grid = Grid();
  int first = -1, last = -1;
  const int selected = hostrel::NumItemsSelected(grid, &first, &last);
  // With several rows selected, one bracket comes off each end of the selection; a partner is
  // searched for only when a single row is selected.
  if (selected > 1 && LeftBracketCount(first) > 0 && RightBracketCount(last) > 0) {
    AdjustBrackets(first, -1, 0);
    AdjustBrackets(last, 0, -1);
  } else if (selected == 1 && LeftBracketCount(first) > 0) {
    // Unbalanced brackets find no partner: only the selected row changes.
    const int closing = FindClosingRow(first);
    // The partner must be found before this, since FindClosingRow starts from the bracket count
    // that this call lowers.
    AdjustBrackets(first, -1, 0);
    if (closing >= 0) AdjustBrackets(closing, 0, -1);
    SelectOnly(first);
  } else if (selected == 1 && RightBracketCount(first) > 0) {
    // Reached only when the row has no opening bracket, so a row with both kinds is treated as the
    // start of a group.
    const int opening = FindOpeningRow(first);
    if (opening >= 0) AdjustBrackets(opening, -1, 0);
    AdjustBrackets(first, 0, -1);
    SelectOnly(first);
  } else {
    return Refuse("Please select matching grouped item(s) to ungroup.");
  }
  MarkModified();
}

// All or nothing: one bracketed row among the selected ones refuses the whole removal, because
// taking it out would leave its partner bracket unmatched.
int CAnalysisDlg::CanRemoveSelected() {
  hostrel::CSSDBGrid* grid = Grid();
  std::vector<int> rows;
  if (!grid || hostrel::GetSelGridItems(*grid, rows) == 0 || rows.empty()) {
    Refuse("Please select item(s) to remove.");
    return 0;
  }
  for (int row : rows)
    if (LeftBracketCount(row) > 0 || RightBracketCount(row) > 0) {
      Refuse(kRemoveGrouped);
      return 0;
    }
  return 1;
}

void CAnalysisDlg::OnRemoveAll() {
  if (shared::YesNo("Remove all criteria?", kQueryBuilderCaption) != platform::IDYES) return;
  // The guard keeps the clearing from counting as an edit, hence the explicit MarkModified after
  // it. The held connector is not touched.
  ++filling_;
  Grid()->SetRows(0);
  --filling_;
  MarkModified();
}

// A number or an annotation is stored as the text in the value cell. Other rows are stored by the
// key in the last cell, so typing over their value would part the text from its key.
bool CAnalysisDlg::IsFreeValueRow(int row) {
  const std::string key = Trimmed(Grid()->CellText(row, kKeyCol));
  return IsNumericKind(key) || IsAnnotationKind(key);
}

// Locks work on whole columns, so they are set anew for the row that becomes current: the value
// column is open only for free values, and the connector column is closed for Kiv rows of a Kiv
// Series query.
void CAnalysisDlg::OnGridRowColChange() {
  hostrel::CSSDBGrid* grid = Grid();
  const long row = hostrel::GetGridRow(grid);
  if (row < 0 || row >= grid->GetRows()) return;
  const bool free = IsFreeValueRow(static_cast<int>(row));
  hostrel::LockGridColumn(grid, kValueCol, free ? 0 : 1);
  const bool kivRow = CriteriaTypeOfRow(SCriteriaRow::FromText(RowText(static_cast<int>(row)))) == 1;
  const bool fixedConnector = criteria_.queryType == kKivSeriesQuery && !free && kivRow;
  hostrel::SetGridColumnStyle(grid, kConnectorCol, fixedConnector ? 0 : 3);
  hostrel::LockGridColumn(grid, kConnectorCol, fixedConnector ? 1 : 0);
}

void CAnalysisDlg::OnGridAfterColUpdate() {
  const long row = hostrel::GetGridRow(Grid());
  if (row < 0 || row >= Grid()->GetRows()) return;
  ReadGrid();
  // The check works on a copy, so what it writes into value does not reach the grid from here.
  std::string value = criteria_.rows[static_cast<std::size_t>(row)].Value;
  criteria_.CheckRowValue(static_cast<int>(row), value, Trimmed(criteria_.rows[static_cast<std::size_t>(row)].ID));
}

// In a Kiv Series query category 7 is tied to "and", which is row 1 of the Connector combo because
// SetupQueryControls adds "or" first. An empty Criteria combo reads as category 0 and leaves the
// choice open.
void CAnalysisDlg::UpdateConnectorEntry() {
  hostrel::CSSDBCombo* connector = Combo(IDC_ANALYSIS_CONNECTOR);
  const int category = std::atoi(hostrel::GetComboText(Combo(IDC_ANALYSIS_CRITERIA), 0).c_str());
  const bool fixed = criteria_.queryType == kKivSeriesQuery && category == 7;
  if (fixed) SelectRow(connector, 1, 0);
  EnableItem(IDC_ANALYSIS_CONNECTOR, !fixed);
}

void CAnalysisDlg::BuildCriteriaMenu(QMenu& menu) {
  QObject::connect(menu.addAction("Print Search Criteria..."), &QAction::triggered, this, [this] { OnPrintCriteria(); });
  QObject::connect(menu.addAction("Export Search Criteria..."), &QAction::triggered, this,
                   [this] { OnExportCriteria(); });
}

void CAnalysisDlg::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  BuildCriteriaMenu(menu);
  // exec returns only once the menu is closed, so a menu on the stack lives long enough for its
  // actions.
  menu.exec(event->globalPos());
}

// Returns 0 when the connection or the query fails and also when no gene has this clone id, since
// an empty text converts to 0. Only a failed query shows a message here.
long CAnalysisDlg::GeneIdForQuorvaneCloneID(const std::string& text) {
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return 0;
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               shared::FormatSQL("SELECT NumericID from &1.tblGene where QuorvaneCloneID = '" +
                                     shared::PreProcess(text.c_str()) + "'",
                                 Config().database),
               shared::CRecordset::readOnly)) {
    shared::Error("Query Failed: Could not retrieve GeneID for Quorvane Clone ID: " + text, kQueryBuilderCaption);
    return 0;
  }
  std::string id;
  if (!rs.IsEOF()) rs.GetFieldValue(short{0}, id);
  return std::atol(Trimmed(id).c_str());
}

// Returns 1 even if no gene was found and nothing was added; the exported function keeps 0 for the
// case that no query builder is open.
int CAnalysisDlg::AddCloneID(const std::string& text) {
  const long id = GeneIdForQuorvaneCloneID(text);
  if (id > 0) AppendCriterion("or", "Gene Quorvane Clone ID", "is", text, std::to_string(id));
  return 1;
}

int CAnalysisDlg::AddProbeBarcode(const std::string& text) {
  // The row's key is the sample's id, as the translation and the save take it;
  // a barcode that no sample carries adds nothing.
  const long id = QueryIdForName("SELECT NumericID from &1.tblProbe where Barcode = '" +
                                 shared::PreProcess(text.c_str()) + "'");
  // QueryIdForName runs any statement whose first column is an id, so it serves for samples as
  // well as for queries.
  if (id > 0) AppendCriterion("and", "Probe Barcode", "is", text, std::to_string(id));
  return 1;
}

}  // namespace panelry

namespace {

// The cast gives null when the slot holds no dialog or one of another class; the exported
// functions turn that into 0.
panelry::CAnalysisDlg* OpenQueryBuilder() {
  return dynamic_cast<panelry::CAnalysisDlg*>(hostrel::GetDlg(hostrel::ElementQuerySlot));
}

}  // namespace

// A null text becomes an empty one, because a std::string must not be built from a null pointer.
extern "C" int AnalysisAddCloneID(const char* text) {
  panelry::CAnalysisDlg* dialog = OpenQueryBuilder();
  return dialog ? dialog->AddCloneID(text ? text : "") : 0;
}

extern "C" int AnalysisAddProbeBarcode(const char* text) {
  panelry::CAnalysisDlg* dialog = OpenQueryBuilder();
  return dialog ? dialog->AddProbeBarcode(text ? text : "") : 0;
}
