#pragma once
// The buttons that the cells of a grid's button-style columns (column style
// 1) show at their right end, and the clicks on them. A click elsewhere in
// such a cell only makes the cell current.

#include <QRect>
#include <functional>

class QObject;

namespace platform::ui {

class CSSDBGrid;

// Where the button of a cell is drawn, on the grid table's viewport; empty
// for a cell of a column without the style, or out of view.
QRect CellButtonRect(CSSDBGrid& grid, long row, int column);
// Calls handler after each click on a cell's button, while context lives;
// the clicked cell is then the grid's current cell.
void OnCellButtonClick(CSSDBGrid& grid, QObject* context, std::function<void()> handler);

}  // namespace platform::ui
