// The state groups editor and the name entry, driven offscreen against the
// harness's database: groups added, ordered, shown or hidden, renamed and
// removed (with the objects and attributes that were in them), the save
// question on a change of state, and names refused when blank or taken.

#include <QApplication>
#include <QTabBar>
#include <algorithm>
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "grading_session.h"
#include "processing/Processing.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace gradingtest;
using arrabel::testing::BoxScript;
using platform::ui::Dialog;
using processing::CEditGroupsDlg;
using processing::CNewNameDlg;

namespace {

// Batch states 7301 (three groups without order) and 7302 (one shown, one
// hidden), put before any other batch state of the database.
void LoadGroupsFixture() {
  // Rows are deleted before they are inserted, so the fixture can be loaded for one test after
  // another. Group id 3 is left free to show how new ids are chosen, and ' Wash ' has blanks to
  // tell the trimmed display from the stored text. Both objects have group 1 but stand in
  // different states, so a removal that ignored the state would change the wrong one too.
  Sql("DELETE FROM kivproduction.tblStates WHERE StateID BETWEEN 7300 AND 7399;"
      "DELETE FROM kivproduction.tblStateGroup WHERE StateID BETWEEN 7300 AND 7399;"
      "DELETE FROM kivproduction.tblAttributes WHERE AttributeID BETWEEN 7300 AND 7399;"
      "DELETE FROM kivproduction.tblBatchProdInfo WHERE NumericID BETWEEN 7300 AND 7399;"
      "INSERT INTO kivproduction.tblStates (StateID, Type, Name, DisplayOrder) VALUES"
      " (7301, 4, 'Spotted', -99902), (7302, 4, 'Baked', -99901);"
      "INSERT INTO kivproduction.tblStateGroup (StateID, GroupID, Name, DisplayOrder) VALUES"
      " (7301, 1, ' Wash ', NULL), (7301, 2, 'Dry', NULL), (7301, 4, 'Scan', NULL),"
      " (7302, 1, 'Shown', 1), (7302, 2, 'Hidden', 1000);"
      "INSERT INTO kivproduction.tblAttributes (AttributeID, StateID, Name, DataType, DisplayOrder, GroupID) VALUES"
      " (7301, 7301, 'Wash Time', 0, 1, 1), (7302, 7301, 'Dry Time', 0, 2, 2);"
      "INSERT INTO kivproduction.tblBatchProdInfo (CustomerID, NumericID, CurState, CurGroupID) VALUES"
      " ('01', 7301, 7301, 1), ('01', 7302, 7302, 1);");
}

// Gives each grid row as id|name|visible, such as "1|Wash|1". An empty id marks a row not stored
// yet.
std::vector<std::string> Rows(Dialog& dlg) {
  auto* grid = dlg.ItemAs<hostrel::CSSDBGrid>(processing::IDC_GROUP_GRID);
  std::vector<std::string> rows;
  for (long row = 0; row < grid->GetRows(); ++row)
    rows.push_back(grid->CellText(row, 0) + "|" + grid->CellText(row, 1) + "|" + grid->CellText(row, 2));
  return rows;
}

hostrel::CSSDBGrid* GroupGrid(Dialog& dlg) {
  return dlg.ItemAs<hostrel::CSSDBGrid>(processing::IDC_GROUP_GRID);
}

// Selects the grid row whose name is given.
void SelectGroup(Dialog& dlg, const std::string& name) {
  auto* grid = GroupGrid(dlg);
  const long row = hostrel::SSFindItem(grid, name, processing::kGroupNameColumn);
  // A failed ASSERT leaves this helper, not the test that called it. SSFindItem gives -1 when no
  // row has the name, which must not reach the selection below.
  ASSERT_GE(row, 0) << name;
  SelectGridRows(dlg, processing::IDC_GROUP_GRID, {static_cast<int>(row)});
}

// Presses "Add Group" and answers the name entry with name.
void AddGroupNamed(Dialog& dlg, const std::string& name) {
  // The answer is queued before the click, because the click opens the name entry as a modal
  // dialog.
  WhenShown([name](Dialog& entry) {
    ASSERT_TRUE(arrabel::testing::TypeOver(entry, processing::IDC_NEW_NAME, name));
    ASSERT_TRUE(arrabel::testing::ClickOn(entry, platform::IDOK));
  });
  ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_GROUP_ADD));
}

// Gives one line per group as id:name:order, sorted by id. A missing order is written as '-',
// since joining a NULL with || would turn the whole line into NULL.
std::string StoredGroups(int state) {
  return Sql(
      "SELECT GroupID || ':' || Name || ':' || coalesce(DisplayOrder::text, '-') FROM "
      "kivproduction.tblStateGroup WHERE StateID = " +
      std::to_string(state) + " ORDER BY GroupID");
}

// Loads the group rows afresh for each test, after the base class has done its own setup, so a
// test may remove or rename groups without affecting the next.
class StateGroupsEditor : public GradingTest {
 protected:
  void SetUp() override {
    GradingTest::SetUp();
    LoadGroupsFixture();
  }
};

TEST_F(StateGroupsEditor, GroupsAreAddedOrderedShownAndStoredInGridOrder) {
  CEditGroupsDlg editor(processing::kBatch);
  WhenShown([&](Dialog& dlg) {
    EXPECT_EQ(dlg.Title(), "Edit Groups");
    auto* tabs = dlg.ItemAs<QTabBar>(processing::IDC_GROUP_STATES);
    // The lowest DisplayOrder comes first, so state 7301 with -99902 is the tab that opens.
    EXPECT_EQ(tabs->tabText(0).toStdString(), "Spotted");
    EXPECT_EQ(editor.StateOnView(), 7301);
    EXPECT_EQ(dlg.GetCurSel(processing::IDC_GROUP_KIND), 3);
    EXPECT_FALSE(dlg.IsItemEnabled(processing::IDC_GROUP_APPLY));
    // Groups without an order are all shown.
    std::vector<std::string> rows = Rows(dlg);
    // With no stored order the three rows may come in any sequence, so they are sorted before the
    // comparison. The name ' Wash ' shows without its blanks.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"1|Wash|1", "2|Dry|1", "4|Scan|1"}));

    AddGroupNamed(dlg, "  Inspect ");
    EXPECT_TRUE(editor.IsModified());
    EXPECT_TRUE(dlg.IsItemEnabled(processing::IDC_GROUP_APPLY));
    ASSERT_EQ(Rows(dlg).size(), 4u);
    // Before it is saved, a new group has neither an id nor a tick; its name is already trimmed.
    EXPECT_EQ(Rows(dlg)[3], "|Inspect|");
    // The new row is left selected, and the Up button moves the selected row, so the presses below
    // need no selection first.
    EXPECT_EQ(hostrel::GetFirstSelectedRow(GroupGrid(dlg)), 3);

    // Moved to the top; a new group stays hidden until it is ticked.
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_GROUP_UP));
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_GROUP_UP));
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_GROUP_UP));
    EXPECT_EQ(Rows(dlg)[0], "|Inspect|");
    arrabel::testing::SaveScreenshot(dlg, "edit-groups");
    // Taken before Apply, because the rows are reloaded afterwards and the hidden group then moves
    // from first to last.
    const std::vector<std::string> order = Rows(dlg);
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_GROUP_APPLY));
    EXPECT_FALSE(editor.IsModified());
    EXPECT_FALSE(dlg.IsItemEnabled(processing::IDC_GROUP_APPLY));
    // Shown groups numbered from 1 in grid order, hidden ones from 1000.
    int shown = 1;
    const std::string stored = StoredGroups(7301);
    // The new id is 5, one above the highest id 4; the free id 3 is not filled. Its place at the
    // top of the grid does not matter to the number: the first hidden group gets 1000.
    EXPECT_NE(stored.find("5:Inspect:1000"), std::string::npos) << stored;
    // Row 0 is the hidden new group, so the shown ones start at row 1 and are expected to carry 1,
    // 2 and 3.
    for (std::size_t i = 1; i < order.size(); ++i) {
      const std::string id = order[i].substr(0, order[i].find('|'));
      // The name lies between the first and the last bar. In "1|Wash|1" the last bar is at index 6
      // and the id has length 1, so 6 - 1 - 1 = 4 characters are taken from index 2.
      const std::string name = order[i].substr(id.size() + 1, order[i].rfind('|') - id.size() - 1);
      EXPECT_NE(stored.find(id + ":" + name + ":" + std::to_string(shown++)), std::string::npos) << stored;
    }
    // Reloaded in stored order: the hidden group last, with its new id.
    EXPECT_EQ(Rows(dlg).back(), "5|Inspect|0");

    // Ticked and renamed: shown, first of the shown groups after a move.
    auto* grid = GroupGrid(dlg);
    // After the reload the hidden group is the last of four, row 3.
    EnterCell(*grid, 3, processing::kGroupVisibleColumn, "1");
    EXPECT_TRUE(editor.IsModified());
    // The apostrophe shows that a name is stored correctly when it holds the quote character of
    // SQL.
    EnterCell(*grid, 3, processing::kGroupNameColumn, "Look O'Over");
    SelectGridRows(dlg, processing::IDC_GROUP_GRID, {3});
    // Three presses take row 3 to row 0. The tick now makes it a shown group, so it is stored with
    // order 1 and still leads after the reload.
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_GROUP_UP));
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_GROUP_UP));
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_GROUP_UP));
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_GROUP_APPLY));
    EXPECT_EQ(Rows(dlg)[0], "5|Look O'Over|1");
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_GROUP_CLOSE));
  });
  // The queued steps run inside this call; the editor returns 0 when left by its Close button.
  EXPECT_EQ(editor.DoModal(), 0);
  EXPECT_NE(StoredGroups(7301).find("5:Look O'Over:1"), std::string::npos) << StoredGroups(7301);
}

TEST_F(StateGroupsEditor, RemovingAGroupMovesItsObjectsAndAttributesToNoGroup) {
  CEditGroupsDlg editor(processing::kBatch);
  WhenShown([&](Dialog& dlg) {
    {
      // Each script has a block of its own, so an expected message belongs to the one click made
      // in that block.
      BoxScript boxes;
      boxes.Expect("Select a group to delete.");
      // The editor opens with no group selected.
      EXPECT_EQ(hostrel::GetFirstSelectedRow(GroupGrid(dlg)), -1);
      ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_GROUP_REMOVE));
    }
    {
      BoxScript boxes;
      boxes.Expect("You are about to delete\nthe selected group from the database.\nContinue?", platform::IDNO);
      SelectGroup(dlg, "Wash");
      ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_GROUP_REMOVE));
    }
    // Answering No leaves the three rows as they were.
    EXPECT_EQ(Rows(dlg).size(), 3u);
    {
      BoxScript boxes;
      // Part of the message is enough here; the whole text was checked with the No answer above.
      boxes.Expect("You are about to delete", platform::IDYES);
      SelectGroup(dlg, "Wash");
      ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_GROUP_REMOVE));
    }
    EXPECT_EQ(Rows(dlg).size(), 2u);
    EXPECT_EQ(hostrel::SSFindItem(GroupGrid(dlg), "Wash", processing::kGroupNameColumn), -1);

    // A row that was never stored goes without touching the database.
    AddGroupNamed(dlg, "Scratch");
    {
      BoxScript boxes;
      boxes.Expect("You are about to delete", platform::IDYES);
      SelectGroup(dlg, "Scratch");
      ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_GROUP_REMOVE));
    }
    EXPECT_EQ(Rows(dlg).size(), 2u);
    BoxScript boxes;
    // Closing asks although the grid again shows just the two stored groups: the editor still
    // counts as modified. No discards what is unsaved.
    boxes.Expect("Processing data has changed.", platform::IDNO);
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_GROUP_CLOSE));
  });
  EXPECT_EQ(editor.DoModal(), 0);
  // Wash is gone although the save question got No, so a confirmed removal is written at once and
  // does not wait for Apply. Dry and Scan still have no order, which shows that closing stored
  // nothing.
  EXPECT_EQ(StoredGroups(7301), "2:Dry:-\n4:Scan:-");
  // Only the object whose current state is the group's lost its group.
  EXPECT_EQ(Sql("SELECT NumericID || ':' || coalesce(CurGroupID::text, '-') FROM kivproduction.tblBatchProdInfo "
                "WHERE NumericID BETWEEN 7300 AND 7399 ORDER BY 1"),
            "7301:-\n7302:1");
  // Attribute 7301 was in the removed group 1 and now has none; 7302 keeps group 2.
  EXPECT_EQ(Sql("SELECT AttributeID || ':' || coalesce(GroupID::text, '-') FROM kivproduction.tblAttributes "
                "WHERE AttributeID BETWEEN 7300 AND 7399 ORDER BY 1"),
            "7301:-\n7302:2");
}

TEST_F(StateGroupsEditor, BlankAndRepeatedNamesAreRefusedWithTheCursorOnTheRow) {
  CEditGroupsDlg editor(processing::kBatch);
  WhenShown([&](Dialog& dlg) {
    auto* grid = GroupGrid(dlg);
    // The groups have no stored order, so the rows are looked up by name. The numbers are kept, as
    // the name in the row changes below.
    const long dry = hostrel::SSFindItem(grid, "Dry", processing::kGroupNameColumn);
    const long scan = hostrel::SSFindItem(grid, "Scan", processing::kGroupNameColumn);
    {
      BoxScript boxes;
      boxes.Expect("Please enter a Group Name.");
      // A name of blanks alone counts as blank, since names are compared and stored trimmed.
      EnterCell(*grid, dry, processing::kGroupNameColumn, "   ");
      ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_GROUP_APPLY));
      EXPECT_TRUE(editor.IsModified());
      // The refused save leaves the edit in place and puts the cursor on the row to be corrected.
      EXPECT_EQ(hostrel::GetGridRow(grid), dry);
      EXPECT_EQ(boxes.Shown().at(0).caption, "Processing");
    }
    {
      BoxScript boxes;
      boxes.Expect("Group name must be unique.");
      // Equal to Scan once blanks and case are ignored, though the texts differ.
      EnterCell(*grid, dry, processing::kGroupNameColumn, " sCAN ");
      ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_GROUP_APPLY));
      // Of the two rows sharing a name, the cursor goes to the upper one, whichever of them was
      // edited.
      EXPECT_EQ(hostrel::GetGridRow(grid), std::min(dry, scan));
    }
    EXPECT_TRUE(editor.IsModified());
    // Changing state drops the changes on No and shows the other state.
    BoxScript boxes;
    boxes.Expect("Processing data has changed. Would you like to save your changes? ", platform::IDNO);
    ASSERT_TRUE(arrabel::testing::ClickTab(dlg, processing::IDC_GROUP_STATES, 1));
    EXPECT_EQ(editor.StateOnView(), 7302);
    // Order 1000 loads as hidden and order 1 as shown, matching the numbers written on a save.
    EXPECT_EQ(Rows(dlg), (std::vector<std::string>{"1|Shown|1", "2|Hidden|0"}));
    // Loading the other state clears the modified flag, so the Close click below raises no further
    // question.
    EXPECT_FALSE(editor.IsModified());
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_GROUP_CLOSE));
  });
  EXPECT_EQ(editor.DoModal(), 0);
  // ' Wash ' still has its blanks and the orders are still empty: loading trims the display alone,
  // and neither the refused saves nor the answer No wrote anything.
  EXPECT_EQ(StoredGroups(7301), "1: Wash :-\n2:Dry:-\n4:Scan:-");
}

// A save that fails on one group stores none of them (no new group either),
// says which failed, and keeps the rows as typed and the editor modified.
TEST_F(StateGroupsEditor, AFailedSaveStoresNothingAndKeepsTheEdits) {
  // The trigger fires on updates, not on inserts, so the insert of a new group is not what fails.
  // The new group must therefore be taken back along with the other changes.
  Sql("CREATE OR REPLACE FUNCTION kivproduction.refuse_group() RETURNS trigger LANGUAGE plpgsql AS "
      "$$BEGIN IF NEW.Name = 'Refused' THEN RAISE EXCEPTION 'group refused'; END IF; RETURN NEW; END$$;"
      "DROP TRIGGER IF EXISTS refuse_group ON kivproduction.tblStateGroup;"
      "CREATE TRIGGER refuse_group BEFORE UPDATE ON kivproduction.tblStateGroup "
      "FOR EACH ROW EXECUTE FUNCTION kivproduction.refuse_group();");
  CEditGroupsDlg editor(processing::kBatch);
  WhenShown([&](Dialog& dlg) {
    auto* grid = GroupGrid(dlg);
    AddGroupNamed(dlg, "Cool");
    EnterCell(*grid, 0, processing::kGroupNameColumn, "Washed");
    const long scan = hostrel::SSFindItem(grid, "Scan", processing::kGroupNameColumn);
    EnterCell(*grid, scan, processing::kGroupNameColumn, "Refused");
    // Kept to compare after the failure: the new row must still have an empty id, or the next save
    // would treat it as already stored.
    const std::vector<std::string> typed = Rows(dlg);
    {
      BoxScript boxes;
      boxes.Expect("The group Refused could not be stored; nothing was stored.");
      ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_GROUP_APPLY));
    }
    EXPECT_TRUE(editor.IsModified());
    EXPECT_EQ(Rows(dlg), typed);
    // The trigger is still in place; the save now passes because no group is called Refused.
    EnterCell(*grid, scan, processing::kGroupNameColumn, "Scan");
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_GROUP_APPLY));
    EXPECT_FALSE(editor.IsModified());
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, processing::IDC_GROUP_CLOSE));
  });
  EXPECT_EQ(editor.DoModal(), 0);
  // The trigger is part of the database, not of the fixture rows, so it has to be dropped by hand.
  Sql("DROP TRIGGER refuse_group ON kivproduction.tblStateGroup;");
  // Cool gets id 5, the next after 4, so the failed save left no group behind. It was not ticked
  // and is stored as hidden, from 1000.
  EXPECT_EQ(StoredGroups(7301), "1:Washed:1\n2:Dry:2\n4:Scan:3\n5:Cool:1000");
}

TEST_F(StateGroupsEditor, TheNameEntryRefusesBlankAndTakenNames) {
  hostrel::CSSDBGrid grid;
  hostrel::AddColumn(&grid, "ID", 1, 40, 0);
  hostrel::AddColumn(&grid, "Name", 1, 100, 1);
  // The tab separates the columns. The blanks around Alpha show that the names already in the grid
  // are trimmed for the comparison too.
  hostrel::SSAddItem(&grid, "1\t Alpha ", -1);
  // The dialog writes here on an accepted OK; the starting text shows whether it wrote too early.
  std::string name = "unchanged";
  CNewNameDlg entry(&grid, &name, "Attribute");
  WhenShown([&](Dialog& dlg) {
    EXPECT_EQ(dlg.Title(), "New Attribute");
    EXPECT_EQ(dlg.ItemText(processing::IDC_NEW_NAME_LABEL), "New Attribute name");
    EXPECT_EQ(dlg.FocusedItem(), processing::IDC_NEW_NAME);
    EXPECT_FALSE(dlg.IsItemEnabled(platform::IDOK));
    ASSERT_TRUE(arrabel::testing::TypeInto(dlg, processing::IDC_NEW_NAME, "   "));
    // Blanks alone do not enable OK.
    EXPECT_FALSE(dlg.IsItemEnabled(platform::IDOK));
    ASSERT_TRUE(arrabel::testing::TypeOver(dlg, processing::IDC_NEW_NAME, "  aLPHA"));
    // OK is enabled for a name that is already taken: typing is checked for blanks, and the
    // look-up in the grid waits for the click.
    EXPECT_TRUE(dlg.IsItemEnabled(platform::IDOK));
    arrabel::testing::SaveScreenshot(dlg, "new-name");
    {
      BoxScript boxes;
      boxes.Expect("The specified Attribute already exist.\nPlease enter unique name.");
      ASSERT_TRUE(arrabel::testing::ClickOn(dlg, platform::IDOK));
    }
    // A refusal leaves the entry open for another try and the caller's string untouched.
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(name, "unchanged");
    ASSERT_TRUE(arrabel::testing::TypeOver(dlg, processing::IDC_NEW_NAME, " Beta "));
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, platform::IDOK));
  });
  EXPECT_EQ(entry.DoModal(), platform::IDOK);
  // The blanks around the typed name are removed before it is handed back.
  EXPECT_EQ(name, "Beta");

  std::string cancelled = "kept";
  CNewNameDlg again(&grid, &cancelled, "Group");
  WhenShown([&](Dialog& dlg) {
    EXPECT_EQ(dlg.Title(), "New Group");
    ASSERT_TRUE(arrabel::testing::TypeInto(dlg, processing::IDC_NEW_NAME, "Gamma"));
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, platform::IDCANCEL));
  });
  EXPECT_EQ(again.DoModal(), platform::IDCANCEL);
  // A name that would have been accepted is dropped on Cancel, and the caller's string stays as it
  // was.
  EXPECT_EQ(cancelled, "kept");
}

}  // namespace
