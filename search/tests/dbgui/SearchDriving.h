#pragma once
// Choices a user makes in the searches' lists and combos.

#include <gtest/gtest.h>

#include <QComboBox>
#include <string>
#include <vector>

#include "SearchFixture.h"
#include "dialogmanager/Hostrel.h"
#include "platform/ui/Dialog.h"
#include "testing/TestingUi.h"

namespace searchtest {

// The cells of one column of a combo's rows.
inline std::vector<std::string> ComboColumn(platform::ui::Dialog& d, int combo, int column) {
  std::vector<std::string> out;
  auto* c = d.ItemAs<hostrel::CSSDBCombo>(combo);
  for (long row = 0; c && row < c->GetRows(); ++row) out.push_back(c->CellText(row, column));
  return out;
}

// Clicks the combo's row whose column shows text.
inline void Choose(platform::ui::Dialog& d, int combo, int column, const std::string& text) {
  const auto cells = ComboColumn(d, combo, column);
  for (std::size_t row = 0; row < cells.size(); ++row)
    if (cells[row] == text) {
      ClickComboRow(d, combo, static_cast<int>(row));
      return;
    }
  ADD_FAILURE() << "no row " << text << " in combo " << combo;
}

// The user's choice of a list item, picked from the list with the mouse.
inline void Pick(platform::ui::Dialog& d, int list, int index) {
  arrabel::testing::PickIndex(d, list, index);
}

// Runs the search and gives the found rows' column.
inline std::vector<std::string> SearchRows(platform::ui::Dialog& d, int searchButton, int grid, int column) {
  arrabel::testing::ClickOn(d, searchButton);
  EXPECT_TRUE(WaitForResults(d));
  return GridColumn(d, grid, column);
}

}  // namespace searchtest
