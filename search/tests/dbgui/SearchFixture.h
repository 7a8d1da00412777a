#pragma once
// The session of the search tests: the harness's data source as the logon's
// customer database "Cust01", user 7, and helpers to lay a small fixture
// into the tables the searches read and to drive a modal search.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "testing/Testing.h"

namespace searchtest {

inline constexpr int kUserId = 7;

// Configures the session (once) for user kUserId.
void ConfigureSession();
// Logs on as another user (the groups and trees offered follow the user).
void SetUser(int userId);

// psql on the test database; fails the test on an error. Tables are named
// with their schema ("cust01.tblKIV").
std::string Sql(const std::string& sql);
// Empties every table that a search reads.
void ClearSearchTables();

// Runs body on the modal dialog once it is up (from inside the caller's
// export call); fails the test when no dialog comes up.
void WhenShown(std::function<void(platform::ui::Dialog&)> body);

// Processes events until the dialog's grid caption shows the found count.
bool WaitForResults(platform::ui::Dialog& dialog, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Ctrl-clicks rows of a grid control, in order: each click adds its row to
// the selection (or takes out a row already in it).
void SelectGridRows(platform::ui::Dialog& dialog, int gridId, const std::vector<int>& rows);
// A grid control's cells of one column, every row.
std::vector<std::string> GridColumn(platform::ui::Dialog& dialog, int gridId, int column);
// Opens a data combo's list and clicks one of its rows.
void ClickComboRow(platform::ui::Dialog& dialog, int comboId, int row);
// A data combo's cells of one column, every row.
std::vector<std::string> ComboColumn(platform::ui::Dialog& dialog, int comboId, int column);
// Chooses an item of a drop-down list with the arrow keys (its handler runs).
void ChooseListItem(platform::ui::Dialog& dialog, int listId, int index);

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfigureSession();
    SetUser(kUserId);
    ClearSearchTables();
  }
};

}  // namespace searchtest
