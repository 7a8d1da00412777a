#pragma once
// Harness helper for the buttons a grid draws in the cells of its
// button-style columns.

namespace platform::ui {
class CSSDBGrid;
}  // namespace platform::ui

namespace arrabel::testing {

// Clicks the button a grid draws in a cell (at the cell's right end) with the
// mouse, the cell scrolled into view first. False when the cell has none.
bool ClickCellButton(platform::ui::CSSDBGrid& grid, int row, int column);

}  // namespace arrabel::testing
