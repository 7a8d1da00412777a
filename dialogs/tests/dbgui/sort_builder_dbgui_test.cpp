// The Sort Builder against the test database, driven offscreen: who sees
// and edits which sort orders, fields stored in grid order in one
// transaction, the series rule, new and deleted sort orders.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/admin/Admin.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/tests/support/Modal.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using panelry::CSortBuilderDlg;
using panelry_test::OnNextModal;
using panelry_test::RunModal;
using platform::ui::Dialog;

// Checks the rights on sort orders, the moving of fields between the grids, and what saving,
// failing and closing leave in the tables. Each test starts as user 7 on freshly laid rows, opens
// CSortBuilderDlg through RunModal and drives it by clicks and keys from a lambda. The helpers
// look sort orders up by name, because the rows of the list depend on who is logged on. BoxScript
// holds the expected boxes in the order they come up, so its list doubles as the outline of a
// test. Stored rows are read with Sql, partly while the dialog is still open.
std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Only the user id varies, so differences between users come from the id alone. User 1 acts as the
// administrator in these tests.
void LogOn(int userId) {
  ledgerin::SetLogonValues(userId, 1, "tester", "Test User", "P0000000077");
}

// Built in -1; user 7 owns 5 "Mine" (one field) and 8 "Series order" (with
// Time/SeqOrder); user 8 owns 6 "Theirs shared" and 7 "Theirs private".
void LayFixture() {
  // The values of tblSortOrder are id, name, shared, owner and series. They are given without
  // column names, so they depend on the column order of the table. Sort orders 6 and 7 have no
  // fields. The counter at 30 makes 31 the id of the next new sort order.
  Sql("DELETE FROM kivconfig.tblSortOrder; DELETE FROM kivconfig.tblSortOrderDtls;"
      "INSERT INTO kivconfig.tblSortOrder VALUES (-1, 'Built-in by signal', 0, 0, '0'), (5, 'Mine', 0, 7, '0'),"
      " (6, 'Theirs shared', 1, 8, '0'), (7, 'Theirs private', 0, 8, '0'), (8, 'Series order', 0, 7, '1');"
      "INSERT INTO kivconfig.tblSortOrderDtls VALUES (-1, 1, 'Element.P1Signal', 'P1 Signal', 'DESC'),"
      " (5, 1, 'Gene.Name', 'Gene Name', 'ASC'), (8, 1, 'KivGroupDtls.Time', 'Time/SeqOrder', 'ASC'),"
      " (8, 2, 'Gene.Name', 'Gene Name', 'DESC');"
      "UPDATE kivconfig.tblMaxValues SET NumSortOrders = 30;");
}

// The connection is made once, but the logon is repeated for each test, because some tests switch
// to user 1 and the next one must start as user 7 again.
class SortBuilder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto& server = arrabel::testing::TheServer();
    ledgerin::SetDatabaseAccount(server.user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
    ledgerin::ConfigureLedgerin("Cust01", "01", "", nullptr);
  }
  void SetUp() override {
    LogOn(7);
    LayFixture();
  }
};

hostrel::CSSDBGrid* Grid(Dialog& d, int id) {
  return d.ItemAs<hostrel::CSSDBGrid>(id);
}

hostrel::CSSDBCombo* Combo(Dialog& d, int id) {
  return d.ItemAs<hostrel::CSSDBCombo>(id);
}

// A null widget gives an empty list, so a control that is not found shows up as a failed
// comparison and not as a crash.
std::vector<std::string> Column(hostrel::CSSDataWidget* w, int column) {
  std::vector<std::string> rows;
  for (long r = 0; w && r < w->GetRows(); ++r) rows.push_back(w->CellText(r, column));
  return rows;
}

// Searches the name column and gives -1 when the name is not listed, which the deletion test
// relies on.
int RowOf(Dialog& d, const std::string& name) {
  return static_cast<int>(hostrel::SSFindItem(Combo(d, panelry::IDC_SORT_LIST), name, 1));
}

// Picks by the second column, the one with the visible text; in the type combo row 0 is General
// and row 1 is KIV Series.
void Choose(Dialog& d, int comboId, int row) {
  ASSERT_TRUE(arrabel::testing::PickComboRow(*Combo(d, comboId), row, 1));
}

void ChooseSortOrder(Dialog& d, const std::string& name) {
  // The row has to be found anew each time: "Theirs shared" is row 3 for user 7 but row 4 for user
  // 1, who also sees "Theirs private".
  const int row = RowOf(d, name);
  ASSERT_GE(row, 0) << name;
  Choose(d, panelry::IDC_SORT_LIST, row);
}

void SelectRow(Dialog& d, int grid, int row) {
  ASSERT_TRUE(arrabel::testing::ClickCell(*Grid(d, grid), row, 1));
}

// The direction cell of a Selected Fields row, opened with a double click;
// the text is chosen from its list with the arrow keys or, when the list does
// not hold it, typed over the cell's text, and Enter ends the edit.
void EnterDirection(Dialog& d, int row, const std::string& text) {
  hostrel::CSSDBGrid* grid = Grid(d, panelry::IDC_SORT_SELECTED);
  // Column 2 is the direction. The editor exists only while the cell is being edited, so it has to
  // be fetched after the double click.
  ASSERT_TRUE(arrabel::testing::DoubleClickCell(*grid, row, 2));
  auto* box = qobject_cast<QComboBox*>(arrabel::testing::CellEditor(*grid));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(arrabel::testing::EditorChoices(box), (std::vector<std::string>{"ASC", "DESC"}));
  // The match is exact: "DESC" is found at index 1 and chosen with the arrow keys, whereas
  // "DESCENDING" gives -1 and is typed.
  const int target = box->findText(QString::fromStdString(text));
  if (target >= 0) {
    while (box->currentIndex() != target) {
      const int before = box->currentIndex();
      arrabel::testing::PressKey(*box, before < target ? Qt::Key_Down : Qt::Key_Up);
      // Each key press must move the choice; without this check a key that has no effect would
      // keep the loop running for ever.
      ASSERT_NE(box->currentIndex(), before);
    }
  } else {
    // A combo box has a line edit only when it is editable, so a null here means that free text
    // cannot be entered at all.
    ASSERT_NE(box->lineEdit(), nullptr) << "the cell takes only its list's texts";
    ASSERT_TRUE(arrabel::testing::ClearByKeys(*box));
    ASSERT_TRUE(arrabel::testing::TypeInto(*box, text));
  }
  arrabel::testing::PressKey(*box, Qt::Key_Return, "\r");
  // Lets the end of the edit reach the grid before the cell is read back.
  QApplication::processEvents();
  EXPECT_EQ(grid->CellText(row, 2), text);
}

// The field at catalogue position `row` of Available Fields, added.
void AddField(Dialog& d, int row) {
  // Adding does not take a field out of Available Fields, so the positions stay the same from one
  // call to the next.
  SelectRow(d, panelry::IDC_SORT_AVAILABLE, row);
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SORT_ADD));
}

// Starting from true and false, the two flags end up equal only if the seven controls are all on
// or all off. With one off and six on, all is false and any is true, and the check fails. New is
// not in the list, since it stays enabled even when the sort order can only be viewed.
bool Editable(Dialog& d) {
  bool all = true, any = false;
  for (int id : {panelry::IDC_SORT_DELETE, panelry::IDC_SORT_SHARED, panelry::IDC_SORT_ADD, panelry::IDC_SORT_REMOVE,
                 panelry::IDC_SORT_UP, panelry::IDC_SORT_DOWN, panelry::IDC_SORT_TYPE}) {
    all = all && d.IsItemEnabled(id);
    any = any || d.IsItemEnabled(id);
  }
  EXPECT_EQ(all, any) << "the editing controls go together";
  return all;
}

// "Theirs private" belongs to user 8 and is not shared, so it is the one name that differs between
// the two lists. Both lists are in name order.
TEST_F(SortBuilder, AUserSeesOwnSharedAndBuiltInSortOrdersTheAdministratorAll) {
  for (int user : {7, 1}) {
    // The logon comes before the dialog is created, so that the dialog loads its list for this
    // user.
    LogOn(user);
    CSortBuilderDlg dlg;
    RunModal(dlg, [user](Dialog& d) {
      const std::vector<std::string> names = Column(Combo(d, panelry::IDC_SORT_LIST), 1);
      if (user == 7) {
        EXPECT_EQ(names, (std::vector<std::string>{"Built-in by signal", "Mine", "Series order", "Theirs shared"}));
        arrabel::testing::SaveScreenshot(d, "sort_builder");
      } else {
        EXPECT_EQ(names, (std::vector<std::string>{"Built-in by signal", "Mine", "Series order", "Theirs private",
                                                   "Theirs shared"}));
      }
      ASSERT_TRUE(arrabel::testing::PressKey(d, Qt::Key_Escape));
    });
  }
}

TEST_F(SortBuilder, BuiltInAndOthersSortOrdersCanOnlyBeViewed) {
  for (int user : {7, 1}) {
    LogOn(user);
    CSortBuilderDlg dlg;
    RunModal(dlg, [user, &dlg](Dialog& d) {
      EXPECT_EQ(dlg.CurrentId(), "-1");  // the first one
      EXPECT_EQ(Column(Grid(d, panelry::IDC_SORT_SELECTED), 1), (std::vector<std::string>{"P1 Signal"}));
      // The built-in sort order is closed even to user 1, who may edit "Theirs shared" further
      // down although user 8 owns it.
      EXPECT_FALSE(Editable(d)) << user;
      EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_SORT_NEW));
      ChooseSortOrder(d, "Theirs shared");
      EXPECT_EQ(d.IsItemChecked(panelry::IDC_SORT_SHARED), 1);
      EXPECT_EQ(Editable(d), user == 1);
      ChooseSortOrder(d, "Mine");
      EXPECT_TRUE(Editable(d));
      EXPECT_EQ(Combo(d, panelry::IDC_SORT_TYPE)->GetText(), "General");
      // A general sort order is offered 16 fields. A series sort order has Time/SeqOrder as a 17th
      // at the end, so the positions of the others are the same for both types.
      EXPECT_EQ(Grid(d, panelry::IDC_SORT_AVAILABLE)->GetRows(), 16);  // no Time/SeqOrder
      ChooseSortOrder(d, "Series order");
      EXPECT_EQ(Combo(d, panelry::IDC_SORT_TYPE)->GetText(), "KIV Series");
      EXPECT_EQ(Column(Grid(d, panelry::IDC_SORT_AVAILABLE), 1).back(), "Time/SeqOrder");
      ASSERT_TRUE(arrabel::testing::PressKey(d, Qt::Key_Escape));
    });
  }
}

// The rows go from Gene Name, Differential Expression, Well Location to Gene Name, Well Location,
// Differential Expression after Up, and to Well Location, Gene Name, Differential Expression after
// Down. The stored SeqOrder must follow this last order and not the order of adding.
TEST_F(SortBuilder, SavingWritesTheFieldsInGridOrder) {
  BoxScript boxes;
  boxes.Expect("1 item(s) added.")
      .Expect("1 item(s) added.")
      .Expect("Duplicate values are not allowed.\n0 of 1 item(s) were added.")
      .Expect("Changes to Sort Order may not be\nreflected until your next Arrabel session.");
  CSortBuilderDlg dlg;
  RunModal(dlg, [&dlg](Dialog& d) {
    ChooseSortOrder(d, "Mine");
    AddField(d, 0);   // Differential Expression
    AddField(d, 14);  // Well Location
    EXPECT_TRUE(dlg.IsModified());
    // The duplicate is refused with its own message, and the grid stays at three rows.
    AddField(d, 1);  // Gene Name is there already
    EXPECT_EQ(Grid(d, panelry::IDC_SORT_SELECTED)->GetRows(), 3);
    SelectRow(d, panelry::IDC_SORT_SELECTED, 2);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SORT_UP));
    SelectRow(d, panelry::IDC_SORT_SELECTED, 0);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SORT_DOWN));
    // The user picks DESC for Differential Expression, now the last row.
    EnterDirection(d, 2, "DESC");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SORT_SHARED));
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SORT_APPLY));
    EXPECT_FALSE(dlg.IsModified());
    // A field whose direction was never chosen is stored, and shown, ascending.
    EXPECT_EQ(Column(Grid(d, panelry::IDC_SORT_SELECTED), 2), (std::vector<std::string>{"ASC", "ASC", "DESC"}));
    // Closing with the button after a save brings up the notice about the next session, the last
    // box in the script.
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SORT_CLOSE));
  });
  EXPECT_EQ(Sql("SELECT SeqOrder, FieldName, FieldDesc, SortOrder FROM kivconfig.tblSortOrderDtls"
                " WHERE SortOrderID = 5 ORDER BY SeqOrder"),
            "1|Element.WellId|Well Location|ASC\n2|Gene.Name|Gene Name|ASC\n"
            "3|Element.CalibDiffExpr|Differential Expression|DESC");
  // Shared was ticked in the dialog and is now 1; the type was not touched, so Series stays 0.
  EXPECT_EQ(Sql("SELECT Shared, Series FROM kivconfig.tblSortOrder WHERE NumericID = 5"), "1|0");
}

// The first save fails in the database on the second field, after a valid first one, so a save
// made in separate steps could leave the table half changed. The second save is refused because no
// fields are left.
TEST_F(SortBuilder, AFailedSaveLeavesTheStoredFieldsAsTheyWere) {
  BoxScript boxes;
  boxes.Expect("Failed to execute the query: ").Expect("You cannot save empty sort order");
  CSortBuilderDlg dlg;
  RunModal(dlg, [&dlg](Dialog& d) {
    ChooseSortOrder(d, "Series order");
    EnterDirection(d, 1, "DESCENDING");  // too long for the table
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SORT_APPLY));
    // A failed save must leave the dialog marked as modified, or the edits could be lost without a
    // question.
    EXPECT_TRUE(dlg.IsModified());
    SelectRow(d, panelry::IDC_SORT_SELECTED, 0);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SORT_REMOVE));
    // Row 0 again: after the first removal the remaining field has moved up.
    SelectRow(d, panelry::IDC_SORT_SELECTED, 0);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SORT_REMOVE));
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SORT_APPLY));
    EXPECT_TRUE(dlg.IsModified());
    ASSERT_TRUE(arrabel::testing::PressKey(d, Qt::Key_Escape));  // Escape: no question
  });
  // Both fixture rows are still there with their old directions, so neither failed save removed or
  // changed anything.
  EXPECT_EQ(Sql("SELECT string_agg(SeqOrder || FieldDesc || SortOrder, ',' ORDER BY SeqOrder)"
                " FROM kivconfig.tblSortOrderDtls WHERE SortOrderID = 8"),
            "1Time/SeqOrderASC,2Gene NameDESC");
}

TEST_F(SortBuilder, ASeriesSortUsingTimeCannotBecomeGeneral) {
  BoxScript boxes;
  boxes.Expect("Selected Fields grid contains Time/SeqOrder that cannot be used for Non-Series Sorts");
  CSortBuilderDlg dlg;
  RunModal(dlg, [&dlg](Dialog& d) {
    ChooseSortOrder(d, "Series order");
    // The change to General is refused while the grid holds Time/SeqOrder. The combo goes back to
    // KIV Series and nothing counts as modified, so choosing "Mine" next asks no question.
    Choose(d, panelry::IDC_SORT_TYPE, 0);
    EXPECT_EQ(Combo(d, panelry::IDC_SORT_TYPE)->GetText(), "KIV Series");
    EXPECT_FALSE(dlg.IsModified());
    ChooseSortOrder(d, "Mine");
    Choose(d, panelry::IDC_SORT_TYPE, 1);
    EXPECT_TRUE(dlg.IsModified());
    // Switching "Mine" to a series sort order adds Time/SeqOrder to the 16 fields on offer.
    EXPECT_EQ(Grid(d, panelry::IDC_SORT_AVAILABLE)->GetRows(), 17);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SORT_APPLY));
    EXPECT_FALSE(dlg.IsModified());
    // Leaving with Escape after a save shows no notice about the next session, unlike the Close
    // button.
    ASSERT_TRUE(arrabel::testing::PressKey(d, Qt::Key_Escape));
  });
  EXPECT_EQ(Sql("SELECT Series FROM kivconfig.tblSortOrder WHERE NumericID = 5"), "1");
}

TEST_F(SortBuilder, NewSortOrdersNeedAUniqueNameAndBelongToTheUser) {
  BoxScript boxes;
  boxes.Expect("The Sort Order was not created. The Name must be unique.")
      .Expect("Changes to Sort Order may not be\nreflected until your next Arrabel session.");
  CSortBuilderDlg dlg;
  RunModal(dlg, [&dlg](Dialog& d) {
    // " mine " is refused because it equals "Mine" once blanks and case are ignored; "By well" is
    // then accepted.
    for (const char* name : {" mine ", "By well"}) {
      OnNextModal(
          [name](Dialog& prompt) {
            EXPECT_EQ(prompt.Title(), "New Sort Order");
            arrabel::testing::TypeInto(prompt, panelry::IDC_NAME_PROMPT_NAME, name);
            ASSERT_TRUE(arrabel::testing::ClickOn(prompt, platform::IDOK));
          },
          &dlg);
      // The prompt handler is set anew for each pass, as every click on New opens its own prompt.
      ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SORT_NEW));
    }
    // One more than the counter's 30, so the refused name did not use up a number.
    EXPECT_EQ(dlg.CurrentId(), "31");
    EXPECT_EQ(Combo(d, panelry::IDC_SORT_LIST)->GetText(), "By well");
    EXPECT_TRUE(Editable(d));
    EXPECT_EQ(Grid(d, panelry::IDC_SORT_SELECTED)->GetRows(), 0);
    // The notice appears here too, so creating a sort order counts as a change even without any
    // fields.
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SORT_CLOSE));
  });
  // The new sort order is not shared, belongs to the logged-on user 7 and is of the general type.
  EXPECT_EQ(Sql("SELECT Name, Shared, OwnerID, Series FROM kivconfig.tblSortOrder WHERE NumericID = 31"),
            "By well|0|7|0");
}

// Unsaved edits are offered before New, before another sort order and
// before closing: Yes saves, No drops them, and a failed save keeps the
// dialog open.
TEST_F(SortBuilder, UnsavedEditsAreOfferedBeforeNewAnotherSortOrderAndClosing) {
  // The same text is used at all three places, so only the order of the script ties each answer to
  // its step.
  const std::string question = "The information was modified. Would you like to save the changes?";
  BoxScript boxes;
  boxes.Expect("1 item(s) added.")
      .Expect(question, platform::IDYES)
      .Expect("1 item(s) added.")
      .Expect(question, platform::IDNO)
      .Expect(question, platform::IDYES)
      .Expect("You cannot save empty sort order")
      .Expect(question, platform::IDNO)
      .Expect("Changes to Sort Order may not be\nreflected until your next Arrabel session.");
  // The values are captured while the dialog is open, because the later steps could hide what each
  // answer did to the table.
  std::string afterNew, afterNo, shownAfterNo;
  bool openAfterFailedSave = false;
  CSortBuilderDlg dlg;
  RunModal(dlg, [&](Dialog& d) {
    ChooseSortOrder(d, "Mine");
    AddField(d, 0);  // Differential Expression
    // New: Yes saves, then the name prompt is cancelled.
    OnNextModal([](Dialog& prompt) { arrabel::testing::PressKey(prompt, Qt::Key_Escape); }, &dlg);
    // The question is answered and the save made before the name prompt opens, so the added field
    // is stored although the prompt is then cancelled.
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SORT_NEW));
    afterNew =
        Sql("SELECT string_agg(SeqOrder || '|' || FieldName || '|' || FieldDesc || '|' || SortOrder, ','"
            " ORDER BY SeqOrder) FROM kivconfig.tblSortOrderDtls WHERE SortOrderID = 5");
    // Another sort order: No drops the edit.
    AddField(d, 14);  // Well Location
    // Moving away with No leaves the two fields saved earlier; Well Location must not reach the
    // table.
    ChooseSortOrder(d, "Series order");
    afterNo =
        Sql("SELECT string_agg(FieldName, ',' ORDER BY SeqOrder) FROM kivconfig.tblSortOrderDtls"
            " WHERE SortOrderID = 5");
    shownAfterNo = Combo(d, panelry::IDC_SORT_LIST)->GetText();
    // Closing: a save that fails keeps the dialog; No then closes it.
    ChooseSortOrder(d, "Mine");
    while (Grid(d, panelry::IDC_SORT_SELECTED)->GetRows() > 0) {
      // The row count must fall with each pass, so a Remove that does nothing ends the test and
      // not an endless loop.
      const long before = Grid(d, panelry::IDC_SORT_SELECTED)->GetRows();
      SelectRow(d, panelry::IDC_SORT_SELECTED, 0);
      ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SORT_REMOVE));
      ASSERT_LT(Grid(d, panelry::IDC_SORT_SELECTED)->GetRows(), before);
    }
    // Yes tries to save the empty grid, which is refused, and the dialog has to stay open.
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SORT_CLOSE));
    openAfterFailedSave = d.isVisible();
    // The second Close is answered with No. It is clicked only if the dialog is still open, so a
    // wrong early closing is reported by the checks below.
    if (openAfterFailedSave) arrabel::testing::ClickOn(d, panelry::IDC_SORT_CLOSE);
  });
  EXPECT_EQ(afterNew, "1|Gene.Name|Gene Name|ASC,2|Element.CalibDiffExpr|Differential Expression|ASC");
  EXPECT_EQ(afterNo, "Gene.Name,Element.CalibDiffExpr");
  EXPECT_EQ(shownAfterNo, "Series order");
  EXPECT_TRUE(openAfterFailedSave);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(Sql("SELECT string_agg(FieldName, ',' ORDER BY SeqOrder) FROM kivconfig.tblSortOrderDtls"
                " WHERE SortOrderID = 5"),
            "Gene.Name,Element.CalibDiffExpr");
  // The five sort orders of the fixture: cancelling the name prompt created none.
  EXPECT_EQ(Sql("SELECT count(*) FROM kivconfig.tblSortOrder"), "5");
}

TEST_F(SortBuilder, DeletingRemovesTheSortOrderWithItsFields) {
  BoxScript boxes;
  boxes.Expect("Are you sure you want to delete Sort Order: Series order?", platform::IDNO)
      .Expect("Are you sure you want to delete Sort Order: Series order?", platform::IDYES);
  CSortBuilderDlg dlg;
  RunModal(dlg, [&dlg](Dialog& d) {
    ChooseSortOrder(d, "Series order");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SORT_DELETE));
    // The first click was answered with No and left the sort order selected, so the same question
    // comes up again for the Yes.
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SORT_DELETE));
    // After the deletion the dialog falls back to the first entry, the built-in one.
    EXPECT_EQ(dlg.CurrentId(), "-1");
    EXPECT_EQ(RowOf(d, "Series order"), -1);
    // Only viewing: closing shows nothing.
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SORT_CLOSE));
  });
  // The fields are in a table of their own, so they are counted separately from the sort order
  // itself.
  EXPECT_EQ(Sql("SELECT count(*) FROM kivconfig.tblSortOrderDtls WHERE SortOrderID = 8"), "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivconfig.tblSortOrder WHERE NumericID = 8"), "0");
}

}  // namespace
