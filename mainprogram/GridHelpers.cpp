/*
 * Reads, fills, searches and copies rows of add-item grids by column name. SetGridColumns stores
 * the names on the grid itself and ColumnIndex looks them up there, so it has to run before any
 * lookup by name. Selected rows are held as bookmarks, which are turned into row numbers just
 * before use because inserting or removing rows shifts them. New rows are built by joining cells
 * with the shared field separator.
 */
#include "mainprogram/GridHelpers.h"

#include <QString>
#include <QStringList>

#include "mainprogram/DataAccess.h"
#include "mainprogram/Messages.h"

namespace tessaly {
namespace {

std::string separator = "\t";
constexpr const char* kColumnNames = "arrabelColumnNames";

long RowOf(GridControl& grid, const QVariant& bookmark) {
  return grid.AddItemRowIndex(bookmark);
}

}  // namespace

void InitFieldSeparator() {
  separator = std::string(1, '\t');
}

const std::string& FieldSeparator() {
  return separator;
}

// Separators stand only between cells, so three cells give two separators and no cells give an
// empty row.
std::string JoinFields(const std::vector<std::string>& cells) {
  std::string row;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) row += separator;
    row += cells[i];
  }
  return row;
}

void SetGridColumns(GridControl& grid, const std::vector<std::pair<std::string, std::string>>& columns) {
  platform::ui::CSSColumns cols = grid.GetColumns();
  cols.RemoveAll();
  QStringList names;
  for (const auto& [name, caption] : columns) {
    platform::ui::CSSColumn c = cols.Add(cols.GetCount());
    c.SetCaption(caption.empty() ? name : caption);
    c.SetLocked(true);
    names << QString::fromStdString(name);
  }
  // The names are kept as a property of the widget because the captions can differ from them.
  grid.setProperty(kColumnNames, names);
}

int ColumnIndex(const GridControl& grid, const std::string& column) {
  const QStringList names = grid.property(kColumnNames).toStringList();
  const int at = names.indexOf(QString::fromStdString(column));
  // A grid that never went through SetGridColumns has an empty name list, so each lookup on it
  // ends here. The second test catches names whose column no longer exists in the grid.
  if (at < 0 || at >= grid.GetCols()) RaiseError(-30, "Invalid column name: " + column + ".");
  return at;
}

bool IsGridEmpty(const GridControl& grid) {
  return grid.GetRows() <= 0;
}

bool HasSelectedRow(GridControl& grid) {
  return grid.GetSelBookmarks().GetCount() > 0;
}

std::string GetRowCellValue(GridControl& grid, const std::string& column, long row) {
  return grid.CellText(row, ColumnIndex(grid, column));
}

std::string GetSelectedCellText(GridControl& grid, const std::string& column) {
  // Looked up before the selection is tested, so an unknown column raises an error even when
  // nothing is selected.
  const int index = ColumnIndex(grid, column);
  platform::ui::CSSSelBookmarks sel = grid.GetSelBookmarks();
  if (sel.GetCount() <= 0) {
    ShowMessage("Error: No rows are selected");
    return "";
  }
  return grid.CellText(RowOf(grid, sel.Item(0)), index);
}

// Unlike GetRowCellValue, an unknown column name gives an empty text here instead of an error.
std::string GetCellText(GridControl& grid, long row, const std::string& column) {
  try {
    return GetCellText(grid, row, ColumnIndex(grid, column));
  } catch (const ArrabelError&) {
    return "";
  }
}

std::string GetCellText(GridControl& grid, long row, int column) {
  if (row < 0 || row >= grid.GetRows() || column < 0 || column >= grid.GetCols()) return "";
  return grid.CellText(row, column);
}

void SetCellText(GridControl& grid, const std::string& text, long row, const std::string& column) {
  // The lookup can raise an error, so it comes before redrawing is switched off; otherwise the
  // grid would stay frozen.
  const int index = ColumnIndex(grid, column);
  const bool redraw = grid.GetRedraw();
  grid.SetRedraw(false);
  grid.SetCellText(row, index, text);
  // Puts back the earlier setting rather than true, so a caller that has switched redrawing off
  // for several cells keeps it off.
  grid.SetRedraw(redraw);
}

void SelectRowByIndex(long row, GridControl& grid) {
  if (row >= 0 && row < grid.GetRows()) grid.GetSelBookmarks().Add(grid.AddItemBookmark(row));
}

void RemoveAllRows(GridControl& grid) {
  grid.SetRows(0);
  // Switching the mode again forgets the current row and the selection.
  grid.SetDataMode(GridControl::AddItemMode);
}

void MoveFirst(GridControl& grid) {
  if (grid.GetRows() > 0) grid.SetBookmark(grid.AddItemBookmark(0));
}

void SelectRowByValue(GridControl& grid, const std::string& column, const std::string& text) {
  const int index = ColumnIndex(grid, column);
  long hit = -1;
  for (long row = 0; row < grid.GetRows() && hit < 0; ++row)
    if (grid.CellText(row, index) == text) hit = row;
  if (hit >= 0) grid.GetSelBookmarks().Add(grid.AddItemBookmark(hit));
  MoveFirst(grid);
  // The move is relative, which is why the grid goes to row 0 first; a hit in row 0 needs no
  // further step.
  if (hit > 0) grid.MoveRecords(hit);
}

void FindGridRow(GridControl& grid, const std::string& column, const std::string& text, bool& found, bool exact,
                 bool selectFirst) {
  found = false;
  const int index = ColumnIndex(grid, column);
  const long rows = grid.GetRows();
  // With 5 rows and row 3 current, the search order is 4, 0, 1, 2, 3, so the current row is tested
  // last and repeated calls step through the matches.
  long start = grid.AddItemRowIndex(grid.GetBookmark()) + 1;
  if (start < 0 || start >= rows) start = 0;
  // Prefix matches count characters, not bytes.
  const QString wanted = exact ? QString::fromStdString(text) : QString::fromStdString(text).toUpper();
  auto matches = [&](long row) {
    const QString cell = QString::fromStdString(grid.CellText(row, index));
    if (exact) return cell == wanted;
    return cell.left(wanted.size()).toUpper() == wanted;
  };
  long hit = -1;
  for (long i = 0; i < rows && hit < 0; ++i) {
    const long row = (start + i) % rows;
    if (matches(row)) hit = row;
  }
  if (hit >= 0) {
    // The selection first: the row-change handlers read it.
    platform::ui::CSSSelBookmarks sel = grid.GetSelBookmarks();
    sel.RemoveAll();
    sel.Add(grid.AddItemBookmark(hit));
    found = true;
    grid.SetBookmark(grid.AddItemBookmark(hit));
    return;
  }
  if (selectFirst && rows > 0) grid.GetSelBookmarks().Add(grid.AddItemBookmark(0));
}

void RemoveSelectedRows(GridControl& grid) {
  // Removing a row drops it from the selection and renumbers the rest.
  platform::ui::CSSSelBookmarks sel = grid.GetSelBookmarks();
  while (sel.GetCount() > 0) {
    const long before = sel.GetCount();
    grid.RemoveItem(RowOf(grid, sel.Item(0)));
    // If the removal did not shrink the selection, the entry is dropped by hand, or the loop would
    // not end.
    if (sel.GetCount() == before) sel.Remove(0);
  }
}

bool CanAddRow(const QVariant& sourceBookmark, GridControl& source, GridControl& destination, bool skipDuplicates) {
  if (!skipDuplicates || destination.GetRows() <= 0) return true;
  const std::string key = source.CellText(RowOf(source, sourceBookmark), 0);
  // Rows added earlier in the same copy are found too, so equal keys within the selection are
  // copied once. The key is compared with destination column 0, so the copy's mask should include
  // bit 0.
  for (long row = 0; row < destination.GetRows(); ++row)
    if (destination.CellText(row, 0) == key) return false;
  return true;
}

void CopySelectedRows(GridControl& source, GridControl& destination, bool skipDuplicates, unsigned columnMask) {
  platform::ui::CSSSelBookmarks sel = source.GetSelBookmarks();
  for (long i = 0; i < sel.GetCount(); ++i) {
    const QVariant bookmark = sel.Item(i);
    if (!CanAddRow(bookmark, source, destination, skipDuplicates)) continue;
    const long row = RowOf(source, bookmark);
    std::vector<std::string> cells;
    // Chosen cells close up without gaps: mask 0x5 takes source columns 0 and 2 and puts them into
    // destination columns 0 and 1. The limit of 32 keeps the shift within the mask's bits.
    for (int c = 0; c < source.GetCols() && c < 32; ++c)
      if (columnMask & (1u << c)) cells.push_back(source.CellText(row, c));
    platform::ui::CSSSelBookmarks target = destination.GetSelBookmarks();
    // Worked out anew for each row, since each insert changes the row count; appended rows thus
    // keep the order of the selection.
    const long at = target.GetCount() > 0 ? RowOf(destination, target.Item(0)) : destination.GetRows();
    destination.AddItem(JoinFields(cells), QVariant(static_cast<qint32>(at)));
  }
}

}  // namespace tessaly
