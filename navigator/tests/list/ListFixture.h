#pragma once
// The list pane's session: the window's fixture plus the rows its lists
// read -- arrays 12, 15 and 20 beside the window fixture's three, a group,
// genes, plates, a plate set of 8 positions of which 5 are filled, and the
// production records and review codes of its plates.

#include <string>
#include <vector>

#include "../dbgui/NavigatorFixture.h"

namespace navtest {

void LayListFixture();

class ListTest : public NavigatorTest {
 protected:
  void SetUp() override;
  // Selects the tree item and waits until its list has all its rows.
  void Show(std::int32_t item);
  // The item under the folder after opening it.
  std::int32_t Row(const std::vector<std::string>& folder, const std::string& label);
  // The grid's rows, the visible cells as it shows them, joined by "|".
  std::vector<std::string> GridRows() const;
  // Clicks the grid row, with Ctrl to add it to the selection.
  void ClickRow(int row, bool control = false);
  void ClickHeader(int column);
  // Presses the tool-bar button of the command.
  void PressButton(int id);
  // Right-clicks the list's row (which selects it) and chooses the entry of
  // the menu that comes up; false when that could not be done.
  bool ChooseInListMenu(int row, const std::string& entry);
};

}  // namespace navtest
