// The helpers through which every dialog reads and changes its grids and
// combos, in either data mode.

#include <QCursor>
#include <algorithm>

#include "dialogmanager/Hostrel.h"

namespace hostrel {

namespace {

// Row numbers travel to the controls as 32-bit variants, so a larger long would be narrowed.
QVariant Int4(long value) {
  return QVariant(static_cast<qint32>(value));
}

// The bookmark of row i: the row number itself in unbound mode; the
// control's own conversion in add-item mode.
QVariant BookmarkOf(CSSDataWidget& w, long row) {
  return w.GetDataMode() == CSSDataWidget::UnboundMode ? Int4(row) : w.AddItemBookmark(row);
}

// The reverse of BookmarkOf. A null bookmark means no row and gives -1, which callers must test
// before using the result as an index.
long RowOf(CSSDataWidget& w, const QVariant& bookmark) {
  if (bookmark.isNull()) return -1;
  return w.GetDataMode() == CSSDataWidget::UnboundMode ? bookmark.toInt() : w.AddItemRowIndex(bookmark);
}

std::string Text(CSSDataWidget& w, long row, int column) {
  return w.GetColumns().Item(column).CellText(BookmarkOf(w, row));
}

// The argument is taken by value, so trimming leaves the caller's string as it was.
std::string TrimmedCopy(std::string text) {
  return shared::Trim(text);
}

std::string TrimRight(std::string text) {
  // For a text of blanks only, find_last_not_of returns npos; adding 1 wraps to 0 and the whole
  // text is erased.
  text.erase(text.find_last_not_of(" \t\r\n") + 1);
  return text;
}

bool SameNoCase(const std::string& a, const std::string& b) {
  // The sizes are compared first because this form of std::equal reads b as far as a's length. The
  // unsigned char parameters keep bytes above 127 in the range that tolower accepts.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

long CurrentRow(CSSDataWidget* w) {
  if (!w) return -1;
  long row = RowOf(*w, w->GetBookmark());
  // A bookmark can outlast its row, for example after rows were removed, so anything at or past
  // GetRows() also counts as no current row.
  return row < 0 || row >= w->GetRows() ? -1 : row;
}

void AddItemAt(CSSDataWidget* w, const char* rowText, int row) {
  if (w) w->AddItem(rowText ? rowText : "", Int4(row));
}

int AddColumnTo(CSSDataWidget* w, const char* caption, int visible, float width, int index) {
  if (!w) return 0;
  // An index of -1 appends: with three columns the new one goes in at index 3.
  if (index == -1) index = w->GetCols();
  CSSColumn column = w->GetColumns().Add(static_cast<short>(index));
  // A null or empty caption leaves the column with the caption the control gave it.
  if (caption && *caption) column.SetCaption(caption);
  column.SetVisible(visible != 0);
  // A width of -1 keeps the control's own width, while 0 is still applied.
  if (width > -1.0f) column.SetWidth(width);
  return 1;
}

}  // namespace

// --- Rows and cell texts ---

void SSAddItem(CSSDBGrid* grid, const char* rowText, int row) {
  AddItemAt(grid, rowText, row);
}
void SSAddItem(CSSDBCombo* combo, const char* rowText, int row) {
  AddItemAt(combo, rowText, row);
}
void SSAddItem(CSSDBDropDown* dropDown, const char* rowText, int row) {
  AddItemAt(dropDown, rowText, row);
}

int UpdateGridRow(CSSDBGrid* grid, int row, const std::string& rowText, int select) {
  if (!grid) return 0;
  // The old row must go before the new text is inserted at the same index. The other way round,
  // the removal would take out the new row.
  grid->RemoveItem(row);
  grid->AddItem(rowText, Int4(row));
  if (select) SelectCurrentGridRow(grid, 1);
  return 1;
}

int UpdateComboRow(CSSDBCombo* combo, const std::string& rowText) {
  // GetComboRow accepts a null combo and returns -1 for it, so it can run ahead of the null test.
  // The row replaced is the combo's current one.
  long row = GetComboRow(combo);
  if (!combo || row < 0) return 0;
  combo->RemoveItem(row);
  combo->AddItem(rowText, Int4(row));
  return 1;
}

std::string GetColText(CSSDBGrid* grid, int row, int column) {
  // A bad position yields a visible marker text, not an empty string, so callers cannot detect it
  // by testing for empty.
  if (!grid || row < 0 || row >= grid->GetRows() || column < 0 || column >= grid->GetCols())
    return "{INVALID COLUMN OR ROW}";
  return Text(*grid, row, column);
}

// Reads from the combo's current row. To read another row, go through its bookmark as Text does.
std::string GetComboText(CSSDBCombo* combo, int column) {
  return combo ? combo->GetColumns().Item(column).GetText() : std::string();
}

std::string GetDropDownText(CSSDBDropDown* dropDown, int column) {
  return dropDown ? dropDown->GetColumns().Item(column).GetText() : std::string();
}

std::string GetActiveText(CSSDBGrid* grid) {
  return grid ? grid->ActiveCell().GetText() : std::string();
}

// Writes to the grid's current row; a null text clears the cell. The column is not checked against
// GetCols().
int SetCellText(CSSDBGrid* grid, const char* text, int column) {
  if (!grid) return 0;
  grid->GetColumns().Item(column).SetText(text ? text : "");
  return 1;
}

int SetCellText(CSSDBGrid* grid, const char* text, int row, int column) {
  if (!grid) return 0;
  // Moves the grid to the row first, because the three-argument overload writes to the current
  // one. The grid stays on that row afterwards.
  grid->SetBookmark(Int4(row));
  return SetCellText(grid, text, column);
}

// --- Current row and column ---

long GetGridRow(CSSDBGrid* grid) {
  return CurrentRow(grid);
}
long GetComboRow(CSSDBCombo* combo) {
  return CurrentRow(combo);
}

// A result of 1 means only that there was a grid; the row is not compared with GetRows().
int SetGridRow(CSSDBGrid* grid, int row) {
  if (!grid) return 0;
  grid->SetBookmark(Int4(row));
  return 1;
}

int SetComboRow(CSSDBCombo* combo, int row) {
  if (!combo) return 0;
  combo->SetBookmark(Int4(row));
  return 1;
}

int GetRowIndex(CSSDBGrid& grid, QVariant& bookmark) {
  return static_cast<int>(RowOf(grid, bookmark));
}

// The column is the one under the mouse pointer, not that of the active cell, so call this while
// handling a mouse action.
int GetGridColumn(CSSDBGrid* grid) {
  if (!grid) return -1;
  QPoint at = grid->mapFromGlobal(QCursor::pos());
  return grid->ColContaining(static_cast<float>(at.x()), grid->GetBookmark());
}

// --- Selection ---

int ClearSelected(CSSDBGrid* grid) {
  if (!grid) return 0;
  grid->GetSelBookmarks().RemoveAll();
  return 1;
}

int SelectCurrentGridRow(CSSDBGrid* grid, int select) {
  if (!grid) return 0;
  QVariant current = grid->GetBookmark();
  CSSSelBookmarks selection = grid->GetSelBookmarks();
  if (select) {
    selection.Add(current);
  } else {
    // The collection removes by position; the current row's position is looked up.
    for (long i = 0; i < selection.GetCount(); ++i)
      if (selection.Item(i).toInt() == current.toInt()) {
        selection.Remove(i);
        break;
      }
  }
  return 1;
}

long GetFirstSelectedRow(CSSDBGrid* grid) {
  if (!grid || grid->GetSelBookmarks().GetCount() == 0) return -1;
  // This is the first entry of the selection collection, which need not be the topmost selected
  // row. NumItemsSelected finds the lowest.
  return RowOf(*grid, grid->GetSelBookmarks().Item(0));
}

long GetSelectedRow(CSSDBDropDown* dropDown) {
  if (!dropDown || dropDown->GetSelBookmarks().GetCount() == 0) return -1;
  return RowOf(*dropDown, dropDown->GetSelBookmarks().Item(0));
}

// Selected rows 7, 3 and 5 give low 3, high 7 and a result of 3. With nothing selected both limits
// are 0, which is also a valid row, so test the count first. For a null grid the limits are not
// written at all.
int NumItemsSelected(CSSDBGrid* grid, int* lowest, int* highest) {
  if (!grid) return 0;
  CSSSelBookmarks selection = grid->GetSelBookmarks();
  long count = selection.GetCount();
  int low = 0, high = 0;
  for (long i = 0; i < count; ++i) {
    int row = static_cast<int>(RowOf(*grid, selection.Item(i)));
    if (i == 0) {
      low = high = row;
    } else {
      low = std::min(low, row);
      high = std::max(high, row);
    }
  }
  if (lowest) *lowest = low;
  if (highest) *highest = high;
  return static_cast<int>(count);
}

// The vector is emptied first, then filled in the order of the selection collection, not sorted by
// row.
long GetSelGridItems(CSSDBGrid& grid, std::vector<int>& rows) {
  rows.clear();
  CSSSelBookmarks selection = grid.GetSelBookmarks();
  for (long i = 0; i < selection.GetCount(); ++i) rows.push_back(static_cast<int>(RowOf(grid, selection.Item(i))));
  return static_cast<long>(rows.size());
}

std::string GetSelGridRowsValue(CSSDBGrid* grid, int column, CDBQueryResults* results) {
  if (!grid) return {};
  CSSSelBookmarks selection = grid->GetSelBookmarks();
  std::string out;
  for (long i = 0; i < selection.GetCount(); ++i) {
    QVariant bookmark = selection.Item(i);
    // When a result cache is given, the bookmark's integer is used directly as its row number and
    // the grid's cells are not read; otherwise the text comes from the grid.
    std::string text =
        results ? results->Get(bookmark.toInt(), column) : grid->GetColumns().Item(column).CellText(bookmark);
    // The separator goes before every item but the first, so values "A" and "B" become "A, B" with
    // none trailing.
    if (i > 0) out += ", ";
    out += TrimmedCopy(text);
  }
  return out;
}

// --- Finding and choosing ---

long SSFindItem(CSSDBGrid* grid, const std::string& text, int column) {
  if (!grid) return -1;
  for (long row = 0; row < grid->GetRows(); ++row)
    if (SameNoCase(TrimmedCopy(Text(*grid, row, column)), text)) return row;
  return -1;
}

// Cells are compared untrimmed here, unlike in the grid version, so trailing blanks in a cell
// prevent a match.
long SSFindItem(CSSDBCombo* combo, const std::string& text, int column) {
  if (!combo) return -1;
  for (long row = 0; row < combo->GetRows(); ++row)
    if (SameNoCase(Text(*combo, row, column), text)) return row;
  return -1;
}

long SelectComboItem(CSSDBCombo* combo, const std::string& text, int column) {
  if (!combo) return -1;
  // Set even when the list turns out to be empty, since it comes before the row test.
  combo->SetListAutoValidate(false);
  if (combo->GetRows() == 0) return -1;
  const int display = ComboDisplayColumn(*combo);
  // Row 0 is the fallback for an empty or unmatched text. A result of 0 therefore does not prove
  // that the text was found; -1 means no combo or no rows.
  long chosen = 0;
  if (!text.empty())
    for (long row = 0; row < combo->GetRows(); ++row)
      if (SameNoCase(Text(*combo, row, column), text)) {
        chosen = row;
        break;
      }
  combo->SetBookmark(Int4(chosen));
  // The text shown comes from the display column, which may differ from the column searched.
  // Setting the bookmark alone is not relied on to update it.
  combo->SetText(Text(*combo, chosen, display));
  return chosen;
}

// Returns true only when a row was found and made current. The other outcomes all return false,
// including an incomplete or unchanged code, so false does not by itself mean an error.
bool ProcessSScomboScanBarcode(CSSDBCombo& combo, const char* caption, bool skipUnchanged, CDBQueryResults* results,
                               const char* message) {
  constexpr int kBarcodeLength = 8;
  std::string text = TrimRight(combo.GetText());
  std::string current = TrimRight(GetComboText(&combo, 1));
  // Fewer than eight characters counts as an entry still in progress: nothing is changed and no
  // message appears.
  if (static_cast<int>(text.size()) < kBarcodeLength) return false;
  // A second scan appended to the first gives 16 characters, for example. The current row's code
  // is put back and selected, so that the next input overwrites it.
  if (static_cast<int>(text.size()) > kBarcodeLength) {
    combo.SetText(current);
    combo.SetSelStart(0);
    combo.SetSelLength(kBarcodeLength);
    combo.setFocus();
    return false;
  }
  if (skipUnchanged && SameNoCase(text, current)) return false;
  // Without a result cache, the list itself is searched in column 1, the column that the current
  // code was read from.
  long row = results ? results->Find(text, 1, 0, false, true) : SSFindItem(&combo, text, 1);
  if (row < 0) {
    shared::Warning(message ? message : "Requested Barcode not found.", caption);
    combo.SetText(current);
    combo.setFocus();
    return false;
  }
  SetComboRow(&combo, static_cast<int>(row));
  // The text is set after the row, so the edit field ends up with the scanned code whatever the
  // row change put there.
  combo.SetText(text);
  combo.SetSelStart(0);
  combo.SetSelLength(kBarcodeLength);
  combo.setFocus();
  return true;
}

// --- Columns ---

int AddColumn(CSSDBGrid* grid, const char* caption, int visible, float width, int index) {
  return AddColumnTo(grid, caption, visible, width, index);
}

int AddColumn(CSSDBDropDown* dropDown, const char* caption, int visible, float width, int index) {
  return AddColumnTo(dropDown, caption, visible, width, index);
}

int RemoveAllColumns(CSSDBGrid* grid) {
  if (!grid) return 0;
  grid->GetColumns().RemoveAll();
  return 1;
}

int RemoveAllColumns(CSSDBDropDown* dropDown) {
  if (!dropDown) return 0;
  dropDown->GetColumns().RemoveAll();
  return 1;
}

// The index is checked on both sides; a column that does not exist returns 0 and leaves the grid
// alone.
int RemoveColumn(CSSDBGrid* grid, int index) {
  if (!grid || index < 0 || index >= grid->GetCols()) return 0;
  grid->GetColumns().Remove(index);
  return 1;
}

int ShowGridColumn(CSSDBGrid* grid, int column, int show) {
  if (!grid) return 0;
  grid->GetColumns().Item(column).SetVisible(show != 0);
  return 1;
}

int LockGridColumn(CSSDBGrid* grid, int column, int lock) {
  if (!grid) return 0;
  grid->GetColumns().Item(column).SetLocked(lock != 0);
  return 1;
}

int SetColumnStyle(CSSDBGrid* grid, int column, long style) {
  if (!grid) return 0;
  grid->GetColumns().Item(column).SetStyle(style);
  return 1;
}

int SetGridColumnStyle(CSSDBGrid* grid, int column, long style) {
  return SetColumnStyle(grid, column, style);
}

int SetColumnDataType(CSSDBGrid* grid, int column, int type) {
  if (!grid) return 0;
  grid->GetColumns().Item(column).SetDataType(static_cast<short>(type));
  return 1;
}

int SetGridFieldLen(CSSDBGrid* grid, int column, short length) {
  if (!grid || column >= grid->GetCols()) return 0;
  grid->GetColumns().Item(column).SetFieldLen(length);
  return 1;
}

int IsColumnCellValid(CSSDBGrid* grid, int column) {
  // A null grid counts as not valid, the same answer as for a bad cell.
  return grid && grid->GetColumns().Item(column).CellValid() ? 1 : 0;
}

int AddColumnComboItem(CSSDBGrid* grid, int column, const char* text) {
  if (!grid) return 0;
  // The empty variant passes no position, so the place of the new entry is left to the control.
  grid->GetColumns().Item(column).AddItem(text ? text : "", QVariant());
  return 1;
}

int RemoveColumnComboItems(CSSDBGrid* grid, int column) {
  if (!grid) return 0;
  grid->GetColumns().Item(column).RemoveAll();
  return 1;
}

int SetColumnDropDown(CSSDBGrid* grid, int column, CSSDBDropDown* dropDown) {
  if (!grid) return 0;
  grid->GetColumns().Item(column).SetDropDownHwnd(dropDown);
  return 1;
}

// --- Printing ---

int SetPrintHeaderAndFooter(CSSPrintInfo* printInfo, const char* header, const char* footer) {
  if (!printInfo) return 0;
  // A null text is sent as an empty one, which replaces an earlier header or footer rather than
  // keeping it.
  printInfo->SetPageHeader(header ? header : "");
  printInfo->SetPageFooter(footer ? footer : "");
  return 1;
}

}  // namespace hostrel
