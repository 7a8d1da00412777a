#pragma once
// Typing a grid cell's value as a user does: a double click opens the cell's
// editor, its text is replaced by keys and Return ends the edit.

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/grid/DataWidgets.h"
#include "testing/TestingUi.h"

namespace panelry_test {

// False (the test failed) when the cell cannot be edited.
inline bool TypeIntoCell(platform::ui::CSSDataWidget& grid, int row, int column, const std::string& text) {
  if (!arrabel::testing::DoubleClickCell(grid, row, column)) return false;
  QWidget* editor = arrabel::testing::CellEditor(grid);
  if (!editor) {
    ADD_FAILURE() << "a double click opens no editor in row " << row << ", column " << column;
    return false;
  }
  if (!arrabel::testing::TypeOver(*editor, text + "\n")) return false;
  return arrabel::testing::PumpUntil([&grid] { return arrabel::testing::CellEditor(grid) == nullptr; });
}

}  // namespace panelry_test
