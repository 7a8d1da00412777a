#pragma once
// The helpers through which the administration tabs, the user form and the
// utilities window read, select, search, copy and edit rows of their data
// grids. Every such grid is used in add-item mode: rows go in as texts of
// cells joined by the field separator and are read back by column name.
// A column name that the grid does not have raises an error, which the
// calling tab routine turns into its own message.
#include <QVariant>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/grid/DataWidgets.h"

namespace tessaly {

using GridControl = platform::ui::CSSDataWidget;

// Sets the field separator to TAB; called once before any form is shown.
void InitFieldSeparator();
const std::string& FieldSeparator();
// The cells joined by the field separator.
std::string JoinFields(const std::vector<std::string>& cells);

// Makes the grid's columns these, in order: each column's name (what the
// helpers look it up by) and its caption (empty: the name).
void SetGridColumns(GridControl& grid, const std::vector<std::pair<std::string, std::string>>& columns);
// The index of the named column.
int ColumnIndex(const GridControl& grid, const std::string& column);

bool IsGridEmpty(const GridControl& grid);
bool HasSelectedRow(GridControl& grid);
std::string GetRowCellValue(GridControl& grid, const std::string& column, long row);
// Shows "Error: No rows are selected" and answers "" when nothing is selected.
std::string GetSelectedCellText(GridControl& grid, const std::string& column);
// "" when the cell cannot be read.
std::string GetCellText(GridControl& grid, long row, const std::string& column);
std::string GetCellText(GridControl& grid, long row, int column);
// Writes the cell; the current row stays where it was.
void SetCellText(GridControl& grid, const std::string& text, long row, const std::string& column);
// Adds the row to the selection when it exists; the current row stays.
void SelectRowByIndex(long row, GridControl& grid);
// The first row whose cell equals the text (case-sensitive) becomes the
// current row and joins the selection; the grid is on its first row otherwise.
void SelectRowByValue(GridControl& grid, const std::string& column, const std::string& text);
// Searches from the row after the current one, wrapping to the top; exact
// or a case-insensitive prefix. A hit becomes the current and only selected
// row. Without one, selectFirst adds row 0 to the selection.
void FindGridRow(GridControl& grid, const std::string& column, const std::string& text, bool& found, bool exact,
                 bool selectFirst);
void RemoveSelectedRows(GridControl& grid);
// Copies each selected source row (the columns whose bits are set in the
// mask) before the destination's first selected row, or after its last.
void CopySelectedRows(GridControl& source, GridControl& destination, bool skipDuplicates, unsigned columnMask);
// False when skipping duplicates and the destination holds the source row's
// first-column value already.
bool CanAddRow(const QVariant& sourceBookmark, GridControl& source, GridControl& destination, bool skipDuplicates);

// Removes every row; no row is current or selected afterwards.
void RemoveAllRows(GridControl& grid);
// The grid's current row moves to its first row (no move on an empty grid).
void MoveFirst(GridControl& grid);

}  // namespace tessaly
