// The slide groups dialog in a host frame against the test database: the
// private and public views, New, Copy, Apply and Delete under the change
// stamps, the member list's order as KIVIndex, the time-series rule, and the
// series and combination dialogs opened from it.

#include <gtest/gtest.h>

#include <QTableView>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/OpenCalls.h"
#include "dialogs/panelry/slidegroups/KivCombination.h"
#include "dialogs/panelry/slidegroups/KivGroups.h"
#include "dialogs/panelry/slidegroups/KivSeries.h"
#include "dialogs/tests/slides/SlidesFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "dialogs/tests/support/RightClick.h"
#include "dialogs/tests/support/StampWindows.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::PumpUntil;
using ledgerin::StampDialog;
using panelry::CKivGroupsDlg;
using panelry_test::OnNextModal;
using platform::ui::Dialog;
using slides_test::AddSlide;
using slides_test::kOldStamp;
using slides_test::Sql;

// Drives the slide groups dialog with simulated clicks and typing, then compares what it shows
// with the rows left in PostgreSQL. SetUp lays down three groups, four slides and their batches,
// and the ids and counts the tests expect follow from those rows. A test usually gets the dialog
// from Open, acts through the Choose and Select helpers, and reads the result back with Members,
// ListedGroups or Details. The lists load on their own time, so the helpers that depend on them
// call WaitForLists first. Message boxes and modal prompts must have their answers queued before
// the click that raises them.
class KivGroups : public slides_test::SlidesWindow {
 protected:
  void SetUp() override {
    // The base goes first because the rows below build on its data: batch 3101 is used by the
    // details and slides here but is not inserted here.
    SlidesWindow::SetUp();
    // Batches 3101 and 3102 print two plates each; 3103 prints three.
    Sql("INSERT INTO cust01.tblBatch (NumericID, Barcode, Name, BatchTypeID) VALUES (3102, '05B03102', 'Run 2', 31),"
        " (3103, '05B03103', 'Run 3', 31);"
        "DELETE FROM cust01.tblBatchDtls; DELETE FROM cust01.tblPlate WHERE NumericID > 3151;"
        "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name, NumWells, Class, Tag) SELECT n, '0510' || n, 'P', 96,"
        " 0, 0 FROM generate_series(3152, 3158) n;"
        "INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID) VALUES (3101, 1, 3152), (3101, 2, 3153),"
        " (3102, 1, 3152), (3102, 2, 3153), (3103, 1, 3152), (3103, 2, 3153), (3103, 3, 3154);"
        "UPDATE cust01.tblMaxValues SET NumKivGroups = 60");
    // 3131 and 3134 share batch 3101, and 3132 has another batch with the same two plates, so
    // these three can form a time series. 3133 is the odd one out, with its batch of three plates.
    AddSlide(3131, "05K03131", "First", "BatchID = 3101, Probe1ID = 3111, Probe2ID = 3112");
    AddSlide(3132, "05K03132", "Second", "BatchID = 3102");
    AddSlide(3133, "05K03133", "Third", "BatchID = 3103");
    AddSlide(3134, "05K03134", "Fourth", "BatchID = 3101");
    // Group 41 is private to user 7, 42 is shared by user 9 as a time series, and 43 is private to
    // user 9. Group 42 lists 3134 before 3131, against the id order, so a list sorted by id
    // instead of KIVIndex would show up. All stamps start at kOldStamp, which lets a test see that
    // an Apply moved one forward.
    Sql("INSERT INTO cust01.tblKivGroup (NumericID, Name, OwnerID, Shared, Experiment, Notes) VALUES"
        " (41, 'Time course', 7, 0, 0, 'mine'), (42, 'Shared set', 9, 1, 1, 'theirs'), (43, 'Hidden', 9, 0, 0, NULL);"
        "INSERT INTO cust01.tblKivGroupDtls (KivGroupID, KivID, KIVIndex, Interval, Units, Time) VALUES"
        " (41, 3131, 1, NULL, NULL, NULL), (41, 3132, 2, NULL, NULL, NULL),"
        " (42, 3134, 1, 1, 'hours', 3600), (42, 3131, 2, 2, 'hours', 7200);"
        "INSERT INTO cust01.tblKivGroupStats (NumericID, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, Tag)"
        " SELECT n, 3, '2026-01-01', 3, '" +
        std::string(kOldStamp) + "', 0 FROM generate_series(41, 43) n");
  }
  void TearDown() override {
    // The combination dialog stays open after the click that brought it up, so it is destroyed
    // here before the base takes down the window and the rest.
    if (panelry::CKivCombinationDlg* c = panelry::OpenedKivCombination()) c->DestroyWindow();
    SlidesWindow::TearDown();
  }
  // Opens through the exported call, as a host would, and then fetches the dialog object from its
  // slot. A dialog that is still open is handed the new group rather than replaced, so a test that
  // wants a fresh one must close the old one and wait for the slot to empty.
  CKivGroupsDlg& Open(const char* groupId) {
    EXPECT_EQ(KivGroupsDialog(groupId, nullptr), 1);
    auto* d = dynamic_cast<CKivGroupsDlg*>(hostrel::GetDlg(hostrel::SlideGroupsSlot));
    EXPECT_NE(d, nullptr);
    WaitForLists(*d);
    return *d;
  }
  // Waits for both loads to finish, then lets Qt deliver the events still queued, so that the
  // controls have caught up with the data before a test reads them.
  static void WaitForLists(CKivGroupsDlg& d) {
    d.Groups().WaitForDoneEvent();
    d.Available().WaitForDoneEvent();
    QApplication::processEvents();
  }
  // Reads the name column from top to bottom, so the vectors compared with it check the sort order
  // as well as which groups are listed.
  static std::vector<std::string> ListedGroups(CKivGroupsDlg& d) {
    WaitForLists(d);
    std::vector<std::string> names;
    hostrel::CSSDBCombo* combo = d.Combo(panelry::IDC_KIVGROUPS_GROUP);
    for (long r = 0; r < combo->GetRows(); ++r) names.push_back(combo->CellText(r, 1));
    return names;
  }
  // Row 0 is the private view and row 1 the public one. A change of view reloads the groups, hence
  // the wait before the caller goes on.
  static void ChooseView(CKivGroupsDlg& d, int row) {
    EXPECT_TRUE(arrabel::testing::PickComboRow(*d.Combo(panelry::IDC_KIVGROUPS_VIEW), row, 0)) << row;
    WaitForLists(d);
  }
  // Looks the name up in column 1 of the list as it now stands, so the group must belong to the
  // current view. The ASSERT leaves only this helper on a miss; the calling test goes on.
  static void ChooseGroup(CKivGroupsDlg& d, const std::string& name) {
    WaitForLists(d);
    auto* combo = d.Combo(panelry::IDC_KIVGROUPS_GROUP);
    const long row = hostrel::SSFindItem(combo, name, 1);
    ASSERT_GE(row, 0) << name;
    EXPECT_TRUE(arrabel::testing::PickComboRow(*combo, static_cast<int>(row), 1)) << name;
  }
  static void SelectAvailable(CKivGroupsDlg& d, int slideId) {
    // The row is found by slide id in the list's data and then clicked in the grid, which relies
    // on both holding the rows in the same order.
    const long row = d.Available().Find(std::to_string(slideId), 0, 0, false, true);
    ASSERT_GE(row, 0);
    // The ids are hidden: the user clicks the barcode.
    EXPECT_TRUE(arrabel::testing::ClickCell(*d.Grid(panelry::IDC_KIVGROUPS_AVAILABLE), static_cast<int>(row), 1));
  }
  // Rows count from 0, so 2 is the third member.
  static void SelectMember(CKivGroupsDlg& d, long row) {
    EXPECT_TRUE(arrabel::testing::ClickCell(*d.Grid(panelry::IDC_KIVGROUPS_MEMBERS), static_cast<int>(row), 1));
  }
  // Joins the ids of column 0 in the order shown, such as "3131,3132"; a grid without rows gives
  // an empty string.
  static std::string Members(CKivGroupsDlg& d) {
    std::string ids;
    hostrel::CSSDBGrid* grid = d.Grid(panelry::IDC_KIVGROUPS_MEMBERS);
    for (long r = 0; r < grid->GetRows(); ++r) ids += (r ? "," : "") + grid->CellText(r, 0);
    return ids;
  }
  static std::string Details(const std::string& group) {
    // Gives one "slide,index,interval,units,time" entry per member, in KIVIndex order. concat_ws
    // drops NULLs, which would shift the later values, so each nullable column becomes '-': a
    // plain first member reads "3131,1,-,-,-".
    return Sql(
        "SELECT string_agg(concat_ws(',', KivID, KIVIndex, coalesce(Interval::text, '-'), coalesce(Units, '-'),"
        " coalesce(Time::text, '-')), ';' ORDER BY KIVIndex) FROM cust01.tblKivGroupDtls WHERE KivGroupID = " +
        group);
  }
  // Answers the Create New Group prompt with the name.
  static void AnswerName(const std::string& name, QWidget* outer, std::function<void()> then = nullptr) {
    // Call this before the click that opens the prompt, because that click does not return while
    // the prompt is up. The name and the follow-up are captured by value since they are used after
    // this function has returned.
    OnNextModal(
        [name, then](Dialog& prompt) {
          EXPECT_TRUE(arrabel::testing::TypeInto(prompt, panelry::IDC_NEW_GROUP_NAME, name));
          ASSERT_TRUE(arrabel::testing::ClickOn(prompt, platform::IDOK));
          // Runs once OK has been clicked, which is the moment to queue an answer for a prompt
          // that comes back after a refused name.
          if (then) then();
        },
        outer);
  }
  void UseUser(long user) {
    // The user is held in two places, the dialogs' configuration and the logon values, and both
    // have to change together. Call it before Open, so that the dialog starts under the new user.
    ASSERT_EQ(ConfigureDialogs("Cust01", "05", "/data/cust01", arrabel::testing::Dsn().c_str(), 1, user, &window_,
                               &newFrame_, &destroyFrame_, &setChild_, &setIcon_),
              1);
    ledgerin::SetLogonValues(user, 1, "user" + std::to_string(user), "User", "");
  }
};

TEST_F(KivGroups, OpensOnTheGroupWithItsMembersInTheirOrder) {
  CKivGroupsDlg& d = Open("41");
  EXPECT_EQ(host_.Caption(host_.FrameIdOf(&d)), "KIV Groups");
  EXPECT_EQ(d.GroupId(), "41");
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVGROUPS_NAME), "Time course");
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVGROUPS_NOTES), "mine");
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVGROUPS_COUNT), "2");
  EXPECT_EQ(Members(d), "3131,3132");
  hostrel::CSSDBGrid* members = d.Grid(panelry::IDC_KIVGROUPS_MEMBERS);
  EXPECT_EQ(members->CellText(0, 2), "Human 10K");
  EXPECT_EQ(members->CellText(0, 4), "Liver");
  EXPECT_EQ(members->CellText(0, 7), "05B03101");
  // Members are not taken out of this list: it holds all slides, whether or not they are in the
  // shown group.
  EXPECT_EQ(d.Available().NumRows(), 7);
  EXPECT_EQ(d.Available().Get(3, 2), "Human 10K");  // the batch type through its look-up
  // Loading a group fills the same fields a user edits, and that must not count as a change.
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_KIVGROUPS_APPLY));
  EXPECT_TRUE(d.IsItemShown(panelry::IDC_KIVGROUPS_COMBINATION));
  arrabel::testing::SaveScreenshot(d, "kiv_groups");
  // An open dialog is handed the next group.
  EXPECT_EQ(KivGroupsDialog("42", nullptr), 0 + 1);
  EXPECT_EQ(d.GroupId(), "");  // 42 is not in the private view
}

TEST_F(KivGroups, EachUserSeesOwnPrivateGroupsAndUserOneSeesAll) {
  // User 7 does not see user 9's private group 43 in either view. User 1's private view lists the
  // groups of all owners, shared ones included, while the public view is the same for both users.
  const struct {
    long user;
    int view;
    std::vector<std::string> groups;
  } cases[] = {
      {7, 0, {"Time course"}},
      {7, 1, {"Shared set"}},
      {1, 0, {"Hidden", "Shared set", "Time course"}},
      {1, 1, {"Shared set"}},
  };
  Sql("INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (1, 7601)");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.user) + "/" + std::to_string(c.view));
    UseUser(c.user);
    CKivGroupsDlg& d = Open("");
    // A new dialog starts in the private view, so only view 1 has to be chosen.
    if (c.view) ChooseView(d, c.view);
    EXPECT_EQ(ListedGroups(d), c.groups);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_CLOSE));
    // The slot must be empty before the next case, or Open would return the dialog that was
    // started under the previous user.
    PumpUntil([] { return !hostrel::IsDlgActive(hostrel::SlideGroupsSlot); });
  }
  // Takes back the row added above, so that later tests do not find user 1 with this privilege.
  Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 1");
}

TEST_F(KivGroups, ThePublicViewOnlyCopies) {
  CKivGroupsDlg& d = Open("41");
  ChooseView(d, 1);
  ChooseGroup(d, "Shared set");
  EXPECT_EQ(d.GroupId(), "42");
  // The order comes from KIVIndex, not from the slide ids.
  EXPECT_EQ(Members(d), "3134,3131");
  // Both boxes reflect the stored row, where Experiment and Shared are 1. They are shown checked
  // here although they cannot be changed.
  EXPECT_EQ(d.IsItemChecked(panelry::IDC_KIVGROUPS_SERIES), 1);
  EXPECT_EQ(d.IsItemChecked(panelry::IDC_KIVGROUPS_SHARE), 1);
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_KIVGROUPS_COPY));
  // Everything that would alter the group or its member list is disabled, even the two boxes that
  // are checked.
  for (int id : {panelry::IDC_KIVGROUPS_NEW, panelry::IDC_KIVGROUPS_DELETE, panelry::IDC_KIVGROUPS_ADD,
                 panelry::IDC_KIVGROUPS_REMOVE, panelry::IDC_KIVGROUPS_FIND, panelry::IDC_KIVGROUPS_SERIES,
                 panelry::IDC_KIVGROUPS_SHARE})
    EXPECT_FALSE(d.IsItemEnabled(id)) << id;
}

TEST_F(KivGroups, NewRefusesANameOfAnyCaseAndCreatesAPrivateGroup) {
  CKivGroupsDlg& d = Open("41");
  BoxScript boxes;
  boxes.Expect("The group was not created. Group names must be unique.");
  // "TIME course" clashes with "Time course" because case is ignored. The refusal brings the
  // prompt up again, and the nested call has "Fresh" ready for it.
  AnswerName("TIME course", &d, [&d] { AnswerName("Fresh", &d); });
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_NEW));
  // The counter stood at 60, so 61 also shows that the refused attempt used up no id.
  EXPECT_EQ(d.GroupId(), "61");
  // A new group has NULL in Experiment, not 0. The coalesce makes that visible, since concat_ws
  // would leave the column out.
  EXPECT_EQ(Sql("SELECT concat_ws('|', Name, OwnerID, Shared, coalesce(Experiment::text, 'NULL'))"
                " FROM cust01.tblKivGroup WHERE NumericID = 61"),
            "Fresh|7|0|NULL");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKivGroupStats WHERE NumericID = 61 AND CreatedBy = 7"), "1");
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVGROUPS_COUNT), "0");
  EXPECT_EQ(ListedGroups(d), (std::vector<std::string>{"Fresh", "Time course"}));
}

TEST_F(KivGroups, ACopyOfAPublicGroupIsPrivateWithTheSameMembers) {
  CKivGroupsDlg& d = Open("41");
  ChooseView(d, 1);
  ChooseGroup(d, "Shared set");
  AnswerName("Copied set", &d);
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_COPY));
  EXPECT_EQ(d.GroupId(), "61");
  // The copy belongs to user 7 and is not shared, so the dialog has to return to the private view
  // to show it.
  EXPECT_EQ(d.View(), 0);
  // Experiment is carried over from group 42, but Shared goes from 1 to 0, the owner becomes user
  // 7 and the notes 'theirs' are not copied.
  EXPECT_EQ(Sql("SELECT concat_ws('|', Name, OwnerID, Shared, Experiment, coalesce(Notes, 'NULL'))"
                " FROM cust01.tblKivGroup WHERE NumericID = 61"),
            "Copied set|7|0|1|NULL");
  // Index, interval, units and time all come across unchanged, so the copied time series keeps its
  // schedule.
  EXPECT_EQ(Details("61"), "3134,1,1,hours,3600;3131,2,2,hours,7200");
  EXPECT_EQ(Members(d), "3134,3131");
}

TEST_F(KivGroups, AFailedCopyLeavesNoGroup) {
  // Makes the copy fail partway. The rows of group 41 pass because 41 < 60, but slide 3131 in the
  // new group 61 breaks the check. NOT VALID spares the existing rows from being checked when the
  // constraint is added.
  Sql("ALTER TABLE cust01.tblKivGroupDtls ADD CONSTRAINT test_no_3131 CHECK (KivID <> 3131 OR KivGroupID < 60)"
      " NOT VALID");
  CKivGroupsDlg& d = Open("41");
  {
    BoxScript boxes;
    boxes.Expect("Database error while creating KIV group.");
    AnswerName("Broken copy", &d);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_COPY));
  }
  Sql("ALTER TABLE cust01.tblKivGroupDtls DROP CONSTRAINT test_no_3131");
  // The group, its stamp, its members and the raised counter have to be undone together; a counter
  // left at 61 would mean that only part of the work was rolled back.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKivGroup WHERE NumericID > 43"), "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKivGroupStats WHERE NumericID > 43"), "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKivGroupDtls WHERE KivGroupID > 43"), "0");
  EXPECT_EQ(Sql("SELECT NumKivGroups FROM cust01.tblMaxValues"), "60");
  EXPECT_EQ(d.GroupId(), "41");
}

TEST_F(KivGroups, ApplyRewritesTheMembersInListOrderOnlyWhenTheyChanged) {
  CKivGroupsDlg& d = Open("41");
  {
    BoxScript boxes;
    boxes.Expect("1 item(s) added.");
    SelectAvailable(d, 3134);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_ADD));
  }
  // An added slide goes to the end of the list, here row 2. One step up puts it between the two
  // old members.
  SelectMember(d, 2);
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_UP));
  EXPECT_EQ(Members(d), "3131,3134,3132");
  EXPECT_TRUE(d.MembersChanged());
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_KIVGROUPS_APPLY));
  // Combination works on a saved member list, so it is unavailable while the list has unsaved
  // changes.
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_KIVGROUPS_COMBINATION));
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_APPLY));
  EXPECT_FALSE(d.IsModified());
  // KIVIndex is numbered from 1 in the order shown: 3134 takes index 2 and 3132 moves from 2 to 3.
  EXPECT_EQ(Details("41"), "3131,1,-,-,-;3134,2,-,-,-;3132,3,-,-,-");
  // SetUp stamped the group as user 3 at kOldStamp, so both halves of "7|true" can only come from
  // this Apply.
  EXPECT_EQ(Sql("SELECT UpdatedBy || '|' || (UpdatedTime > '" + std::string(kOldStamp) +
                "') FROM cust01.tblKivGroupStats WHERE NumericID = 41"),
            "7|true");

  // A rename and new notes leave the detail rows alone, twice in a row.
  Sql("UPDATE cust01.tblKivGroupDtls SET Tag = 5 WHERE KivGroupID = 41");
  // The second round shows that the dialog took over the stamp written by its own first Apply;
  // with the old one it would ask about a change from elsewhere. The apostrophe in the notes
  // checks that quotes reach the database intact.
  for (const char* name : {"Renamed", "Renamed again"}) {
    arrabel::testing::ClearByKeys(d, panelry::IDC_KIVGROUPS_NAME);
    arrabel::testing::TypeInto(d, panelry::IDC_KIVGROUPS_NAME, name);
    arrabel::testing::ClearByKeys(d, panelry::IDC_KIVGROUPS_NOTES);
    arrabel::testing::TypeInto(d, panelry::IDC_KIVGROUPS_NOTES, "it's done");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_APPLY));
    EXPECT_FALSE(d.IsModified());
    EXPECT_EQ(d.StoredName(), name);
    EXPECT_EQ(Sql("SELECT Name || '|' || Notes FROM cust01.tblKivGroup WHERE NumericID = 41"),
              std::string(name) + "|it's done");
  }
  // The Tag of 5 marks the rows as they were. Rows deleted and inserted again would have lost it,
  // so three marked rows mean none was rewritten.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKivGroupDtls WHERE KivGroupID = 41 AND Tag = 5"), "3");

  // Removing a member rewrites the rows again.
  SelectMember(d, 0);
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_REMOVE));
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_APPLY));
  // The numbering closes up after a removal: 3134 goes from 2 to 1 and 3132 from 3 to 2.
  EXPECT_EQ(Details("41"), "3134,1,-,-,-;3132,2,-,-,-");
}

TEST_F(KivGroups, ANameTakenByAnotherGroupOrEmptyIsRefusedAndTheEditsStay) {
  CKivGroupsDlg& d = Open("41");
  // "shared SET" clashes with group 42, which belongs to user 9 and is not in the private list, so
  // names are unique across all owners and the check has to ask the database. A name of blanks
  // counts as no name.
  const struct {
    const char* name;
    const char* box;
  } cases[] = {
      {"shared SET", "A KIV Group with the same name already exists in database.\nKIV Group names must be unique."},
      {"   ", "Group name was not specified."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    arrabel::testing::ClearByKeys(d, panelry::IDC_KIVGROUPS_NAME);
    arrabel::testing::TypeInto(d, panelry::IDC_KIVGROUPS_NAME, c.name);
    BoxScript boxes;
    boxes.Expect(c.box);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_APPLY));
    EXPECT_TRUE(d.IsModified());
    // The refused text stays in the field as typed, blanks included, so the user can correct it.
    EXPECT_EQ(d.ItemText(panelry::IDC_KIVGROUPS_NAME), c.name);
  }
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblKivGroup WHERE NumericID = 41"), "Time course");
  // Closing asks once more; No leaves the stored group as it was.
  BoxScript boxes;
  // The question uses the stored name, not the edited one: the field holds only blanks at this
  // point.
  boxes.Expect("KIV Group \"Time course\" has changed.\nDo you want to save these changes?", platform::IDNO);
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_CLOSE));
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblKivGroup WHERE NumericID = 41"), "Time course");
}

TEST_F(KivGroups, AStampFromAnotherConnectionAsksToRefreshOrOverwrite) {
  const struct {
    StampDialog::Choice answer;
    const char* stored;
  } cases[] = {{StampDialog::Refresh, "Time course"}, {StampDialog::Overwrite, "Mine now"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    CKivGroupsDlg& d = Open("41");
    // Moves the stamp after the dialog has read it, as another user's save would. Only the stamp
    // changes; the group's name stays as it was.
    Sql("UPDATE cust01.tblKivGroupStats SET UpdatedTime = UpdatedTime + interval '2 seconds', UpdatedBy = 9"
        " WHERE NumericID = 41");
    arrabel::testing::ClearByKeys(d, panelry::IDC_KIVGROUPS_NAME);
    arrabel::testing::TypeInto(d, panelry::IDC_KIVGROUPS_NAME, "Mine now");
    panelry_test::StampWindows stamps;
    // The answer has to be in place before Apply, which raises the question.
    stamps.AnswerNext(c.answer);
    arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_APPLY);
    EXPECT_EQ(stamps.shown, std::vector<StampDialog::Kind>{StampDialog::RefreshOptions});
    // Refresh drops the edit and shows the stored name again, while Overwrite stores "Mine now".
    // Either way the field and the database agree afterwards and nothing is left to save.
    EXPECT_EQ(Sql("SELECT Name FROM cust01.tblKivGroup WHERE NumericID = 41"), c.stored);
    EXPECT_EQ(d.ItemText(panelry::IDC_KIVGROUPS_NAME), c.stored);
    EXPECT_FALSE(d.IsModified());
    // Overwrite leaves "Mine now" behind; the name is put back so that each case ends with the
    // group as SetUp named it.
    Sql("UPDATE cust01.tblKivGroup SET Name = 'Time course' WHERE NumericID = 41");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_CLOSE));
    PumpUntil([] { return !hostrel::IsDlgActive(hostrel::SlideGroupsSlot); });
  }
}

TEST_F(KivGroups, DeleteAsksAndRemovesTheGroupWithItsStampAndMembers) {
  // Gives user 7 a second private group that sorts after "Time course", so there is a next group
  // to show once 41 is gone.
  Sql("INSERT INTO cust01.tblKivGroup (NumericID, Name, OwnerID, Shared) VALUES (44, 'Zebra', 7, 0);"
      "INSERT INTO cust01.tblKivGroupStats (NumericID, UpdatedTime) VALUES (44, '2026-01-01')");
  CKivGroupsDlg& d = Open("41");
  {
    BoxScript boxes;
    boxes.Expect("Are you sure you want to delete\nKIV Group Time course?", platform::IDNO);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_DELETE));
  }
  // Answering No must leave both the rows and the shown group untouched.
  EXPECT_EQ(Details("41"), "3131,1,-,-,-;3132,2,-,-,-");
  EXPECT_EQ(d.GroupId(), "41");
  // Changed elsewhere since it was shown: the question says so.
  Sql("UPDATE cust01.tblKivGroupStats SET UpdatedTime = UpdatedTime + interval '1 second' WHERE NumericID = 41");
  {
    BoxScript boxes;
    boxes.Expect("KIV Group Time course has been modified in the database. Are you sure you would like to delete it?",
                 platform::IDYES);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_DELETE));
  }
  // Three counts side by side, for the group, its members and its stamp: "000" means that no row
  // is left in any of the tables.
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM cust01.tblKivGroup WHERE NumericID = 41)::text ||"
                " (SELECT count(*) FROM cust01.tblKivGroupDtls WHERE KivGroupID = 41)::text ||"
                " (SELECT count(*) FROM cust01.tblKivGroupStats WHERE NumericID = 41)::text"),
            "000");
  // Group 42 also contains slide 3131, so this shows that members are deleted by group and not by
  // slide.
  EXPECT_EQ(Details("42"), "3134,1,1,hours,3600;3131,2,2,hours,7200");
  // The dialog moves on to the group that followed the deleted one in the list.
  EXPECT_EQ(d.GroupId(), "44");
  EXPECT_EQ(ListedGroups(d), (std::vector<std::string>{"Zebra"}));
}

// Deleting the last group of the list leaves no group shown, its fields
// cleared, rather than stepping back to the one before it.
TEST_F(KivGroups, DeletingTheLastListedGroupShowsNone) {
  Sql("INSERT INTO cust01.tblKivGroup (NumericID, Name, OwnerID, Shared, Notes) VALUES (44, 'Zebra', 7, 0, 'last');"
      "INSERT INTO cust01.tblKivGroupDtls (KivGroupID, KivID, KIVIndex) VALUES (44, 3133, 1);"
      "INSERT INTO cust01.tblKivGroupStats (NumericID, UpdatedTime) VALUES (44, '" +
      std::string(kOldStamp) + "')");
  CKivGroupsDlg& d = Open("44");
  // The test depends on Zebra being last, so the order is checked before anything is deleted.
  ASSERT_EQ(ListedGroups(d), (std::vector<std::string>{"Time course", "Zebra"}));
  ASSERT_EQ(d.ItemText(panelry::IDC_KIVGROUPS_NAME), "Zebra");
  {
    BoxScript boxes;
    boxes.Expect("Are you sure you want to delete\nKIV Group Zebra?", platform::IDYES);
    arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_DELETE);
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKivGroup WHERE NumericID = 44"), "0");
  EXPECT_EQ(ListedGroups(d), (std::vector<std::string>{"Time course"}));
  EXPECT_EQ(d.GroupId(), "");
  // The stored name is cleared along with the visible field, so no trace of the deleted group
  // remains to compare later edits with.
  EXPECT_EQ(d.StoredName(), "");
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVGROUPS_NAME), "");
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVGROUPS_NOTES), "");
  EXPECT_EQ(d.Combo(panelry::IDC_KIVGROUPS_GROUP)->GetText(), "");
  EXPECT_EQ(d.Grid(panelry::IDC_KIVGROUPS_MEMBERS)->GetRows(), 0);
}

// Outside the two lists the right button brings the menu with its plain
// titles, acting on the list whose menu was used last.
TEST_F(KivGroups, TheMenuOutsideTheListsActsOnTheListUsedLast) {
  CKivGroupsDlg& d = Open("41");
  const std::filesystem::path dir = platform::TempDirectory();
  // Exports through the dialog's own menu and returns the number of lines in the file, header
  // included. The old file is removed first, so that one left by an earlier run cannot be counted.
  auto exportedLines = [&](const char* name) {
    const std::filesystem::path file = dir / name;
    std::filesystem::remove(file);
    arrabel::testing::ChooserScript choosers;
    choosers.Expect("", file.string());
    EXPECT_TRUE(arrabel::testing::ClickContextMenuItem(d, panelry_test::BarePoint(d), {"Export To File..."}));
    EXPECT_EQ(choosers.Shown().size(), 1u);
    std::ifstream in(file);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  };
  // No list used yet: the available list, nothing selected in it.
  EXPECT_EQ(panelry_test::RightClickMenu(d, panelry_test::BarePoint(d)),
            (std::vector<std::string>{"View More Information...=0", "Print...=1", "Export To File...=1"}));
  // One header line plus one line per slide: the whole available list is exported although no row
  // is selected.
  EXPECT_EQ(exportedLines("kiv_groups_available.txt"), 1 + std::stoi(Sql("SELECT count(*) FROM cust01.tblKIV")));

  // The member list's own menu, on its second row, which it selects.
  QTableView* members = d.Grid(panelry::IDC_KIVGROUPS_MEMBERS)->Table();
  const QRect cell = members->visualRect(members->model()->index(1, 1));
  // Each entry is the title followed by 1 for enabled or 0 for disabled. This right click makes
  // the member list the one used last, which the next calls rely on.
  EXPECT_EQ(panelry_test::RightClickMenu(*members->viewport(), cell.center()),
            (std::vector<std::string>{"View KIV Information...=1", "Print KIV Group...=1", "Export KIV Group...=1"}));
  EXPECT_EQ(panelry_test::RightClickMenu(d, panelry_test::BarePoint(d)),
            (std::vector<std::string>{"View More Information...=1", "Print...=1", "Export To File...=1"}));
  // A header and the two members of group 41; the available list would have given more lines.
  EXPECT_EQ(exportedLines("kiv_groups_members.txt"), 3);
  ASSERT_TRUE(arrabel::testing::ClickContextMenuItem(d, panelry_test::BarePoint(d), {"View More Information..."}));
  ASSERT_TRUE(PumpUntil([] { return hostrel::IsDlgActive(hostrel::SlidesSlot) != 0; }));
  auto* slides = dynamic_cast<panelry::CKivsDlg*>(hostrel::GetDlg(hostrel::SlidesSlot));
  ASSERT_NE(slides, nullptr);
  // Row 1 of the member list is slide 3132, the row selected by the right click above.
  EXPECT_EQ(slides->SelectedId(), "3132");
}

TEST_F(KivGroups, ATimeSeriesNeedsSlidesOfOneBatchLayout) {
  CKivGroupsDlg& d = Open("41");
  // 3131 and 3132: two batches of two plates each; the series is accepted.
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_SERIES));
  ASSERT_EQ(d.IsItemChecked(panelry::IDC_KIVGROUPS_SERIES), 1);
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_KIVGROUPS_SERIESDIALOG));
  {
    // 3133's batch has three plates: refused at apply.
    BoxScript boxes;
    // The boxes come in this order: Add accepts any slide, and the plate layout is only compared
    // when Apply is clicked.
    boxes.Expect("1 item(s) added.");
    boxes.Expect("You may not create a time series group with the selected KIVs.\nThese KIVs do not possess the same");
    SelectAvailable(d, 3133);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_ADD));
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_APPLY));
  }
  EXPECT_TRUE(d.IsModified());
  // The refused Apply wrote nothing, so the box is checked on screen while the stored value is
  // still 0.
  EXPECT_EQ(Sql("SELECT Experiment FROM cust01.tblKivGroup WHERE NumericID = 41"), "0");
  // ... and at once when the box is checked again.
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_SERIES));
  // The box was still checked, so this click only clears it, which needs no comparison of plates.
  // The next click is the one that checks it again and is refused.
  ASSERT_EQ(d.IsItemChecked(panelry::IDC_KIVGROUPS_SERIES), 0);
  {
    BoxScript boxes;
    boxes.Expect("The KIVs you have chosen do not have the same plate composition.");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_SERIES));
  }
  EXPECT_EQ(d.IsItemChecked(panelry::IDC_KIVGROUPS_SERIES), 0);
  EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_KIVGROUPS_SERIESDIALOG));
  // Row 2 is 3133, added last. Without it, the two remaining batches have the same two plates and
  // the series is accepted.
  SelectMember(d, 2);
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_REMOVE));
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_SERIES));
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_APPLY));
  EXPECT_EQ(Sql("SELECT Experiment FROM cust01.tblKivGroup WHERE NumericID = 41"), "1");
  // Turning the group into a time series sets only its flag; the members' interval, units and time
  // stay NULL.
  EXPECT_EQ(Details("41"), "3131,1,-,-,-;3132,2,-,-,-");
}

TEST_F(KivGroups, SeriesAndCombinationOpenOnTheShownGroup) {
  CKivGroupsDlg& d = Open("41");
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_SERIES));  // checked by the click
  ASSERT_TRUE(d.IsModified());
  bool seen = false;
  {
    BoxScript boxes;
    // The series dialog reads a saved group, so unsaved edits raise this question first. Yes
    // applies them and then opens the dialog.
    boxes.Expect("Changes have been made to Time course\nYou must save your changes before viewing time series",
                 platform::IDYES);
    // Queued before the click because the series dialog is modal: the click returns only after
    // this handler has closed it. The flag proves that the handler ran, since its checks would
    // otherwise be skipped silently.
    OnNextModal([&seen](Dialog& series) {
      seen = true;
      EXPECT_EQ(series.ItemText(panelry::IDC_KIVSERIES_GROUP), "Time course");
      EXPECT_EQ(series.ItemText(panelry::IDC_KIVSERIES_COUNT), "2");
      ASSERT_TRUE(arrabel::testing::ClickOn(series, panelry::IDC_KIVSERIES_CLOSE));
    });
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_SERIESDIALOG));
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(Sql("SELECT Experiment FROM cust01.tblKivGroup WHERE NumericID = 41"), "1");
  EXPECT_FALSE(d.IsModified());
  EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_KIVGROUPS_COMBINATION));
  // Unlike the series dialog, this one is not modal: the click returns with it still open, and
  // TearDown closes it.
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_COMBINATION));
  panelry::CKivCombinationDlg* combination = panelry::OpenedKivCombination();
  ASSERT_NE(combination, nullptr);
  EXPECT_EQ(combination->ItemText(panelry::IDC_KIVCOMB_GROUP), "Time course");
  // The combiner receives the slides in member order.
  EXPECT_EQ(combination->Combiner().SlideIds(), (std::vector<int32_t>{3131, 3132}));
}

TEST_F(KivGroups, AGroupDeletedElsewhereIsReportedAtApply) {
  CKivGroupsDlg& d = Open("41");
  // The edit gives Apply something to save; the deletion below then happens behind the open
  // dialog.
  arrabel::testing::TypeInto(d, panelry::IDC_KIVGROUPS_NOTES, " more");
  Sql("DELETE FROM cust01.tblKivGroupDtls WHERE KivGroupID = 41; DELETE FROM cust01.tblKivGroup WHERE NumericID = 41");
  BoxScript boxes;
  boxes.Expect("This KIV group has been deleted from the database.  The list of KIV groups will be refreshed.");
  ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVGROUPS_APPLY));
  // With the row gone there is nothing to save to, so the dialog shows no group and drops the
  // typed notes, and closing it will not ask to save them.
  EXPECT_EQ(d.GroupId(), "");
  EXPECT_EQ(d.ItemText(panelry::IDC_KIVGROUPS_COUNT), "0");
  EXPECT_FALSE(d.IsModified());
}

TEST_F(KivGroups, TheMemberMenuViewsPrintsAndExportsTheGroup) {
  CKivGroupsDlg& d = Open("41");
  SelectMember(d, 1);
  QTableView* members = d.Grid(panelry::IDC_KIVGROUPS_MEMBERS)->Table();
  // The point is in the coordinates of the table's viewport, so the clicks below are sent to the
  // viewport and not to the grid or the dialog.
  const QPoint second = members->visualRect(members->model()->index(1, 1)).center();
  EXPECT_EQ(panelry_test::RightClickMenu(*members->viewport(), second),
            (std::vector<std::string>{"View KIV Information...=1", "Print KIV Group...=1", "Export KIV Group...=1"}));

  const std::filesystem::path dir = platform::TempDirectory();
  const std::filesystem::path pdf = dir / "kiv_group.pdf";
  // Sends the printout to a file, so the test needs no printer and can read the result back.
  d.Grid(panelry::IDC_KIVGROUPS_MEMBERS)->SetPrintOutputFile(pdf.string());
  ASSERT_TRUE(arrabel::testing::ClickContextMenuItem(*members->viewport(), second, {"Print KIV Group..."}));
  std::string text;
  // Needs the pdftotext program on the machine; "-" makes it write the text to standard output,
  // where it is captured.
  ASSERT_EQ(arrabel::testing::RunProgram({"pdftotext", "-layout", pdf.string(), "-"}, &text), 0);
  EXPECT_NE(text.find("KIV Group Time course"), std::string::npos);
  EXPECT_NE(text.find("05K03132"), std::string::npos);

  const std::filesystem::path file = dir / "kiv_group.txt";
  arrabel::testing::ChooserScript choosers;
  choosers.Expect("", file.string());
  ASSERT_TRUE(arrabel::testing::ClickContextMenuItem(*members->viewport(), second, {"Export KIV Group..."}));
  ASSERT_EQ(choosers.Shown().size(), 1u);
  // The file chooser suggests the group's name as the file name.
  EXPECT_EQ(choosers.Shown()[0].request.fileName, "Time course");
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // getline removes only the line feed, so a carriage return before it is stripped here to
    // compare the same text whichever line ending the export uses.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].substr(0, 18), "05K03132\tHuman 10K");

  // The selected member opens in the slides dialog.
  ASSERT_TRUE(arrabel::testing::ClickContextMenuItem(*members->viewport(), second, {"View KIV Information..."}));
  ASSERT_TRUE(PumpUntil([] { return hostrel::IsDlgActive(hostrel::SlidesSlot) != 0; }));
  auto* slides = dynamic_cast<panelry::CKivsDlg*>(hostrel::GetDlg(hostrel::SlidesSlot));
  ASSERT_NE(slides, nullptr);
  EXPECT_EQ(slides->SelectedId(), "3132");
}

TEST_F(KivGroups, CallersByNameReachTheDialogThroughTheOpenCallsList) {
  // The slides dialog's Groups button and the navigator call it by name.
  ASSERT_TRUE(panelry::open_calls::CallWithSelection("Panelry", "KivGroupsDialog", "41", nullptr));
  // The call goes by library and function name, so the test waits for the slot to fill before it
  // fetches the dialog.
  ASSERT_TRUE(PumpUntil([] { return hostrel::IsDlgActive(hostrel::SlideGroupsSlot) != 0; }));
  auto* d = dynamic_cast<CKivGroupsDlg*>(hostrel::GetDlg(hostrel::SlideGroupsSlot));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GroupId(), "41");
  // Exactly one window in the host's area: the call by name opened the dialog once and nothing
  // beside it.
  EXPECT_EQ(area_->subWindowList().size(), 1);
}

}  // namespace
