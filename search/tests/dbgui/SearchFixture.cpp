/*
 * Sets up a session and a clean database for the search tests, and drives the modal search dialogs
 * as a user would. A test lays in its rows with Sql, registers its steps with WhenShown and then
 * makes the call that opens the dialog; the steps run inside that call, so they must also close
 * the dialog. ConfigureSession has to come before the rest, and SearchTest does this for each
 * test. The helpers that read cells return text for the test to compare, while those that click
 * report their own failures.
 */
#include "SearchFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QTableView>
#include <QTimer>
#include <cstdlib>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "search/seekwell/SearchFrame.h"
#include "testing/TestingUi.h"

namespace searchtest {

void ConfigureSession() {
  static bool done = false;
  if (done) return;
  // Set before the work is done, so a failed configuration is reported once and not tried again by
  // each later test.
  done = true;
  const auto& server = arrabel::testing::TheServer();
  ledgerin::SetDatabaseAccount(server.user, "");
  // A failed ASSERT returns from this function, so the steps below it are skipped as well.
  ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
  ledgerin::ConfigureLedgerin("Cust01", "01", "", nullptr);
  hostrel::SetGlobalConnection(arrabel::testing::Dsn(), server.user, "");
}

void SetUser(int userId) {
  ledgerin::SetLogonValues(userId, 1, "tester", "Test User", "P0000000077");
}

std::string Sql(const std::string& sql) {
  std::string out;
  // EXPECT lets the test run on, with psql's output in the message. The line ends at the close are
  // cut off below, so that a single value can be compared directly.
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Tests share one database, so rows left by an earlier test would turn up in the next one's
// results. A table that a search starts to read has to be added to this list.
void ClearSearchTables() {
  static const char* const kTables[] = {"tblKIV",
                                        "tblProbe",
                                        "tblBatch",
                                        "tblBatchType",
                                        "tblBatchDtls",
                                        "tblKivGroup",
                                        "tblKivGroupDtls",
                                        "tblGeneGroup",
                                        "tblGeneGroupDtls",
                                        "tblObjectTree",
                                        "tblObjectTreeNode",
                                        "tblObjectTreeNodeDtls",
                                        "tblProjectPrivilege",
                                        "tblGeneTree",
                                        "tblGeneTreeNode",
                                        "tblGeneTreeNodeDtls",
                                        "tblGene",
                                        "tblWell",
                                        "tblPlate",
                                        "tblPlateType",
                                        "tblProbeGroup",
                                        "tblProbeGroupDtls",
                                        "tblProbeType",
                                        "tblCloneSource",
                                        "tblAmplificationType",
                                        "tblSequenceHit",
                                        "tblROGeneTreeNodeDtls",
                                        "tblPlateStats"};
  std::string sql;
  // Joined into one text so that psql is started once and not for each table.
  for (const char* table : kTables) sql += std::string("DELETE FROM cust01.") + table + ";";
  Sql(sql);
}

void WhenShown(std::function<void(platform::ui::Dialog&)> body) {
  // A timer of 0 fires on the next pass of an event loop, which is the one the modal dialog runs.
  // For that reason WhenShown is called before the call that opens the dialog. The body is moved
  // into the lambda because it must outlive this function.
  QTimer::singleShot(0, [body = std::move(body)] {
    auto* dialog = dynamic_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      ADD_FAILURE() << "no modal dialog came up";
      return;
    }
    body(*dialog);
  });
}

bool WaitForResults(platform::ui::Dialog& dialog, std::chrono::milliseconds timeout) {
  // The count in the caption stands in brackets, so an opening bracket marks the end of a search.
  // This relies on the plain caption having none, and on the search putting the plain caption back
  // when it starts.
  return arrabel::testing::PumpUntil(
      [&] { return dialog.ItemText(seekwell::IDC_GRID_CAPTION).find('(') != std::string::npos; }, timeout);
}

namespace {

// The first column a grid or a combo's list shows (the ids are often hidden).
int ShownColumn(const QTableView& table) {
  // With the id hidden in column 0 this gives 1. The search stops at the last column, which is
  // returned even if it is hidden too.
  int column = 0;
  while (column < table.model()->columnCount() - 1 && table.isColumnHidden(column)) ++column;
  return column;
}

}  // namespace

void SelectGridRows(platform::ui::Dialog& dialog, int gridId, const std::vector<int>& rows) {
  auto* grid = dialog.ItemAs<hostrel::CSSDBGrid>(gridId);
  ASSERT_NE(grid, nullptr);
  QTableView* table = grid->Table();
  // Ctrl makes each click add to the selection; a plain click would replace it. The click goes to
  // a visible column, since a hidden cell has no place on the screen.
  for (int row : rows)
    EXPECT_TRUE(arrabel::testing::ClickCell(*grid, row, ShownColumn(*table), Qt::ControlModifier)) << "row " << row;
}

// Reads the cells by number whether shown or not, so a test can compare the hidden ids in column
// 0. A missing grid gives an empty list.
std::vector<std::string> GridColumn(platform::ui::Dialog& dialog, int gridId, int column) {
  std::vector<std::string> out;
  auto* grid = dialog.ItemAs<hostrel::CSSDBGrid>(gridId);
  if (!grid) return out;
  for (long row = 0; row < grid->GetRows(); ++row) out.push_back(hostrel::GetColText(grid, row, column));
  return out;
}

void ClickComboRow(platform::ui::Dialog& dialog, int comboId, int row) {
  auto* combo = dialog.ItemAs<hostrel::CSSDBCombo>(comboId);
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(arrabel::testing::PickComboRow(*combo, row, ShownColumn(*combo->Table()))) << comboId << " row " << row;
}

}  // namespace searchtest

namespace searchtest {

std::vector<std::string> ComboColumn(platform::ui::Dialog& dialog, int comboId, int column) {
  std::vector<std::string> out;
  auto* combo = dialog.ItemAs<hostrel::CSSDBCombo>(comboId);
  if (!combo) return out;
  for (long row = 0; row < combo->GetRows(); ++row) out.push_back(combo->CellText(row, column));
  return out;
}

// An item that is already current isn't picked again, so in that case the list's change handler
// doesn't run.
void ChooseListItem(platform::ui::Dialog& dialog, int listId, int index) {
  auto* list = dialog.ItemAs<QComboBox>(listId);
  ASSERT_NE(list, nullptr);
  // The item picked from the opened list with the mouse, as a user does.
  if (list->currentIndex() != index) {
    ASSERT_TRUE(arrabel::testing::PickIndex(dialog, listId, index));
  }
  EXPECT_EQ(list->currentIndex(), index) << listId;
}

}  // namespace searchtest
