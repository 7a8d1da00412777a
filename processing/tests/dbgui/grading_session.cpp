/*
 * Sets up the session and database rows the grading tests share, and works their dialogs and grids
 * as a user would. ConfigureSession comes first, as it makes the connections and the user known;
 * GrantImageAnalysis and LayBatch then write their rows through Sql. A test queues its steps with
 * WhenShown before it opens a dialog, and those steps can use SelectGridRows and EnterCell on the
 * grids. The database is shared by the tests, so rows stay until a later call replaces them.
 */
#include "grading_session.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "platform/ui/Dialog.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace gradingtest {

// Only the first call does the work. A test that takes "Image Analysis" away must therefore grant
// it again, because the next SetUp does not.
void ConfigureSession() {
  static bool done = false;
  if (done) return;
  done = true;
  const auto& server = arrabel::testing::TheServer();
  ledgerin::SetDatabaseAccount(server.user, "");
  ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
  ledgerin::ConfigureLedgerin("Cust01", "01", "", nullptr);
  // The dialog manager lists through a connection of its own, so it is set in addition to the one
  // above.
  hostrel::SetGlobalConnection(arrabel::testing::Dsn(), server.user, "");
  ledgerin::SetLogonValues(kUserId, 1, "grader", "Gail Grader", "P0000000077");
  GrantImageAnalysis(true);
}

void GrantImageAnalysis(bool granted) {
  // The user's row is deleted first and inserted again only on a grant, so repeated grants leave
  // one row.
  Sql("INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType) VALUES (7990, 'Image Analysis', 0)"
      " ON CONFLICT DO NOTHING;"
      "DELETE FROM kivconfig.tblPrivileges WHERE UserID = " +
      std::to_string(kUserId) + " AND ObjectID = 7990;" +
      (granted
           ? "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (" + std::to_string(kUserId) + ", 7990);"
           : std::string()));
}

// Trailing newlines are dropped, so a one-row result compares as plain text such as "2|Looks
// fine". An error fails the test but does not stop it.
std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The deletes clear whole tables, not just this batch, so an empty list of slides leaves no slides
// at all. Everything is collected into one string and sent at the end.
void LayBatch(const std::vector<Slide>& slides) {
  std::string sql =
      "DELETE FROM cust01.tblKIV; DELETE FROM kivproduction.tblKIVProdInfo; DELETE FROM kivstat.tblKivFab;"
      "DELETE FROM kivproduction.tblQuality; DELETE FROM kivproduction.tblStates WHERE Type = 2;"
      "DELETE FROM kivconfig.tblPeople WHERE NumericID = 7;"
      "INSERT INTO kivconfig.tblPeople (NumericID, CompanyID, LoginName, FName, LName) "
      "VALUES (7, 1, 'grader', 'Gail', 'Grader');"
      "INSERT INTO kivproduction.tblQuality (Quality, Name, ObjectTypeID, DisplayOrder) VALUES "
      "(0, 'For Review', 2, 1), (1, 'Customer', 2, 2), (2, 'Research', 2, 3), (3, 'Failed', 2, 4),"
      "(1, 'Good plate', 1, 1);"
      "INSERT INTO kivproduction.tblStates (StateID, Type, Name, DisplayOrder) VALUES "
      "(5, 2, 'FAB', 1), (6, 2, 'Hybridized', 2);";
  for (const Slide& s : slides) {
    const std::string id = std::to_string(s.id);
    sql += "INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID) VALUES (" + id + ", 'K" + id + "', " +
           std::to_string(kBatchId) + ");";
    sql += "INSERT INTO kivproduction.tblKIVProdInfo (CustomerID, NumericID, Barcode, CurState) VALUES ('01', " + id +
           ", 'K" + id + "', " + std::to_string(s.state) + ");";
    // Grade 0 is a real one, "For Review", so only a negative value means that the slide has no
    // grading row.
    if (s.visualGrade >= 0)
      sql +=
          "INSERT INTO kivstat.tblKivFab (CustomerID, KivID, BatchID, DurovivedGrade, ApprovedGrade, NumDropouts, "
          "NumMerges) VALUES ('01', " +
          id + ", " + std::to_string(kBatchId) + ", " + std::to_string(s.visualGrade) + ", " +
          std::to_string(s.approvedGrade) + ", " + std::to_string(s.dropouts) + ", " + std::to_string(s.merges) + ");";
  }
  Sql(sql);
}

void WhenShown(std::function<void(platform::ui::Dialog&)> body) {
  // The zero timer runs once an event loop does, which is the modal dialog's own. Locals that body
  // captures by reference must live until then.
  QTimer::singleShot(0, [body = std::move(body)] {
    auto* dialog = dynamic_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      ADD_FAILURE() << "no modal dialog came up";
      return;
    }
    body(*dialog);
    // A body stopped by a failed assertion leaves the dialog open: close it, so the test ends.
    if (::testing::Test::HasFatalFailure() && dialog->isVisible()) dialog->EndDialog(platform::IDCANCEL);
  });
}

void SelectGridRows(platform::ui::Dialog& dialog, int gridId, const std::vector<int>& rows) {
  auto* grid = dialog.ItemAs<hostrel::CSSDBGrid>(gridId);
  ASSERT_NE(grid, nullptr);
  // Clicks need a visible cell: with columns 0 and 1 hidden, for example, column 2 is clicked.
  int shown = 0;
  while (shown < grid->GetCols() && !grid->GetColumns().Item(shown).GetVisible()) ++shown;
  // The first click chooses its row alone; each Ctrl-click adds one.
  bool first = true;
  for (int row : rows) {
    ASSERT_TRUE(arrabel::testing::ClickCell(*grid, row, shown, first ? Qt::NoModifier : Qt::ControlModifier));
    first = false;
  }
}

void EnterCell(platform::ui::CSSDataWidget& grid, long row, int column, const std::string& text) {
  SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
  ASSERT_TRUE(arrabel::testing::DoubleClickCell(grid, row, column));
  QWidget* editor = arrabel::testing::CellEditor(grid);
  ASSERT_NE(editor, nullptr);
  if (auto* box = qobject_cast<QComboBox*>(editor); box && !box->isEditable()) {
    ASSERT_TRUE(arrabel::testing::PickComboItem(*box, text));
    // Picking an item may already have closed the editor, so Return is pressed only while one is
    // still open.
    if (QWidget* still = arrabel::testing::CellEditor(grid)) arrabel::testing::PressKey(*still, Qt::Key_Return, "\r");
  } else {
    ASSERT_TRUE(arrabel::testing::TypeOver(*editor, text + "\n"));
  }
  // The value may reach the cell only after further events, hence the wait. The text must be given
  // just as the grid displays it.
  EXPECT_TRUE(arrabel::testing::PumpUntil([&] { return grid.CellText(row, column) == text; }))
      << grid.CellText(row, column);
}

}  // namespace gradingtest
