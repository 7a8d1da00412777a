#pragma once
// Typing a grid cell's value as a user does: the cell's editor opened, its
// text replaced by keys and Return ending the edit.

#include <gtest/gtest.h>

#include <QTableView>
#include <string>

#include "platform/ui/grid/DataWidgets.h"
#include "testing/TestingUi.h"

namespace panelry_test {

// How the user opens the cell's editor: a double click, or where a double
// click does something else, a click on the cell and F2.
enum class OpenCell { DoubleClick, ClickAndF2 };

// False (the test failed) when the cell cannot be edited.
inline bool TypeIntoCell(platform::ui::CSSDataWidget& grid, int row, int column, const std::string& text,
                         OpenCell open = OpenCell::DoubleClick) {
  if (open == OpenCell::DoubleClick
          ? !arrabel::testing::DoubleClickCell(grid, row, column)
          : !arrabel::testing::ClickCell(grid, row, column) || !arrabel::testing::PressKey(*grid.Table(), Qt::Key_F2))
    return false;
  QWidget* editor = arrabel::testing::CellEditor(grid);
  if (!editor) {
    ADD_FAILURE() << "a double click opens no editor in row " << row << ", column " << column;
    return false;
  }
  if (!arrabel::testing::TypeOver(*editor, text + "\n")) return false;
  return arrabel::testing::PumpUntil([&grid] { return arrabel::testing::CellEditor(grid) == nullptr; });
}

}  // namespace panelry_test
