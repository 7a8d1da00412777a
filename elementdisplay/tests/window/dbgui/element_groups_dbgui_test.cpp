// The group dialogs of the element display and its options dialog.

#include <algorithm>
#include <functional>

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include "WindowFixture.h"
#include "common/Ledgerin.h"
#include "elementdisplay/image/Groups.h"
#include "elementdisplay/image/Options.h"
#include "testing/TestingUi.h"

namespace {

using namespace windowtest;

// Runs the group dialogs as user 7 with the write privilege, which is added after the base set-up
// has opened the connection and removed before the base tear-down.
class ElementGroups : public WindowTest {
 protected:
  // Shift-clicks the gene cells of rows 0 to last.
  void SelectGenes(image::CElementDisplayDlg* w, int last) {
    // The first click fixes one end of the range and the second the other, both included: last = 4
    // selects five genes.
    EXPECT_TRUE(arrabel::testing::ClickOn(*w->ScreenRow(0).cells[1], Qt::ShiftModifier));
    EXPECT_TRUE(arrabel::testing::ClickOn(*w->ScreenRow(last).cells[1], Qt::ShiftModifier));
  }
  static std::vector<std::string> AddToGroupFromTheMenu(QWidget* cell,
                                                        const std::function<void(image::CAssignGroupDlg&)>& act) {
    return FromTheMenu<image::CAssignGroupDlg>(cell, "Add To Group", act);
  }
  // Applies once for each name typed into the new group's box.
  static void ApplyNames(image::CNewGroupDlg& dlg, const std::vector<std::string>& names) {
    // The names are applied one after the other in the same open dialog; each replaces the text
    // left in the box by the one before. Message boxes therefore come in the order of the names.
    for (const std::string& n : names) {
      EXPECT_TRUE(arrabel::testing::TypeOver(dlg, image::CNewGroupDlg::kName, n));
      EXPECT_TRUE(arrabel::testing::ClickOn(dlg, image::CNewGroupDlg::kApply));
    }
  }
  void SetUp() override {
    WindowTest::SetUp();
    GrantWriteAccess({7});
  }
  void TearDown() override {
    RemoveWriteAccess();
    WindowTest::TearDown();
  }
};
// Runs the options dialog, which the window makes when Options is clicked; the tests therefore ask
// for its pointer after the click. No write privilege is granted here.
class DisplayOptions : public WindowTest {
 protected:
  // The options dialog's display choices set as a user sets them, and Apply.
  static void ApplyDisplayOptions(image::CElementDisplayDlg* w, bool balanced, bool colour, bool descending,
                                  bool hide) {
    namespace t = arrabel::testing;
    // The four flags are the states wanted, not clicks to make, so a caller names the full set
    // even to change one of them. The last click on Apply hands them to the window.
    OpenOptions(w);
    image::CDisplayOptionsDlg* dlg = w->OptionsDialog();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(t::ClickToCheck(*dlg, image::CDisplayOptionsDlg::kBalanced, balanced));
    ASSERT_TRUE(t::ClickToCheck(*dlg, image::CDisplayOptionsDlg::kFalseColour, colour));
    ASSERT_TRUE(t::ClickToCheck(*dlg, image::CDisplayOptionsDlg::kDescending, descending));
    ASSERT_TRUE(t::ClickToCheck(*dlg, image::CDisplayOptionsDlg::kHide, hide));
    ASSERT_TRUE(t::ClickOn(*dlg, image::CDisplayOptionsDlg::kApply));
  }
};

// The window opens with the highest balanced expression on top, so rows 0 to 4 are elements 100
// down to 96, with genes 7000 down to 6996. The group already holds 7000 and 6999, which leaves 5
// - 2 = 3 to insert.
TEST_F(ElementGroups, AddingFiveGenesOfWhichTwoAreMembersInsertsThree) {
  // The list opens on the first group of the user: here the only one.
  Sql("DELETE FROM Cust01.tblGeneGroupDtls WHERE GeneGroupID IN (SELECT NumericID FROM Cust01.tblGeneGroup WHERE"
      " OwnerID = 7 OR NumericID = 6880); DELETE FROM Cust01.tblGeneGroup WHERE OwnerID = 7 OR NumericID = 6880;"
      " INSERT INTO Cust01.tblGeneGroup (NumericID, Name, OwnerID, Shared) VALUES (6880, 'Mine', 7, 0);"
      "INSERT INTO Cust01.tblGeneGroupDtls (GeneGroupID, GeneID) VALUES (6880, 7000), (6880, 6999)");
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  SelectGenes(w, 4);
  BoxScript boxes;
  boxes.Expect("3 genes have been added to group Mine.\n2 genes were already in the group.");
  AddToGroupFromTheMenu(w->ScreenRow(0).cells[1], [](image::CAssignGroupDlg& dlg) {
    EXPECT_TRUE(arrabel::testing::ClickOn(dlg, image::CAssignGroupDlg::kApply));
  });
  // The selection keeps all five genes, including the two that were members before.
  EXPECT_EQ(w->geneIds.size(), 5u);
  EXPECT_EQ(Sql("SELECT string_agg(GeneID::text, ',' ORDER BY GeneID) FROM Cust01.tblGeneGroupDtls WHERE GeneGroupID "
                "= 6880"),
            "6996,6997,6998,6999,7000");
  // An addition that changes the group leaves a statistics row for it; compare the slide test
  // below, where nothing is added and none appears.
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblGeneGroupStats WHERE NumericID = 6880"), "1");
}

// The first name is typed with spaces around it and a quote inside. The second differs in case
// alone and must meet the unique-name refusal.
TEST_F(ElementGroups, ANewGroupKeepsItsQuoteAndACaseOnlyDuplicateIsRefused) {
  Sql("DELETE FROM Cust01.tblGeneGroupDtls WHERE GeneGroupID IN (SELECT NumericID FROM Cust01.tblGeneGroup WHERE"
      " upper(Name) = upper('O''Brien set')); DELETE FROM Cust01.tblGeneGroup WHERE upper(Name) = upper('O''Brien "
      "set')");
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  SelectGenes(w, 2);
  BoxScript boxes;
  // Two boxes in this order: the first name creates the group and adds the genes of rows 0 to 2,
  // the second is turned down.
  boxes.Expect("3 genes have been added to group O'Brien set.")
      .Expect("The group was not created. Group names must be unique.");
  int listed = -1;
  FromTheMenu<image::CNewGroupDlg>(w->ScreenRow(0).cells[1], "New Group", [&](image::CNewGroupDlg& dlg) {
    ApplyNames(dlg, {"  O'Brien set ", "o'brien SET"});
    // Read while the dialog is still open. One entry means that the refused name was not put in
    // the list either.
    listed = dlg.GetCount(image::CNewGroupDlg::kName);
  });
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblGeneGroup WHERE upper(Name) = upper('O''Brien set')"), "1");
  // This lookup is exact in case and spacing, so it finds the group only if the outer spaces were
  // trimmed and the rest kept as typed.
  const std::string id = Sql("SELECT NumericID FROM Cust01.tblGeneGroup WHERE Name = 'O''Brien set'");
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblGeneGroupDtls WHERE GeneGroupID = " + id), "3");
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblGeneGroupStats WHERE NumericID = " + id), "1");
  // The new group belongs to the user logged on, number 7, and is not shared.
  EXPECT_EQ(Sql("SELECT OwnerID, Shared FROM Cust01.tblGeneGroup WHERE NumericID = " + id), "7|0");
  EXPECT_EQ(listed, 1);
}

// A refused name leaves Apply enabled, so that the user can try again.
TEST_F(ElementGroups, ARefusedDuplicateNameLeavesApplyEnabled) {
  namespace t = arrabel::testing;
  // The existing group belongs to user 8, so the name has to be unique across owners, not just
  // among the groups of user 7.
  Sql("DELETE FROM Cust01.tblGeneGroupDtls WHERE GeneGroupID = 6886; DELETE FROM Cust01.tblGeneGroup WHERE NumericID"
      " = 6886; INSERT INTO Cust01.tblGeneGroup (NumericID, Name, OwnerID, Shared) VALUES (6886, 'Taken Name', 8, 0)");
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  SelectGenes(w, 2);
  BoxScript boxes;
  boxes.Expect("The group was not created. Group names must be unique.");
  bool enabled = false;
  FromTheMenu<image::CNewGroupDlg>(w->ScreenRow(0).cells[1], "New Group", [&](image::CNewGroupDlg& dlg) {
    EXPECT_TRUE(t::ClearByKeys(dlg, image::CNewGroupDlg::kName));
    EXPECT_TRUE(t::TypeInto(dlg, image::CNewGroupDlg::kName, "taken NAME"));
    EXPECT_TRUE(t::ClickOn(dlg, image::CNewGroupDlg::kApply));
    // The button's state is taken right after the refusal, before FromTheMenu closes the dialog;
    // it is checked once the dialog has gone.
    enabled = dlg.IsItemEnabled(image::CNewGroupDlg::kApply);
  });
  EXPECT_TRUE(enabled);
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblGeneGroup WHERE upper(Name) = 'TAKEN NAME'"), "1");
}

// The add-to-group dialog's refusals: a gene group that balances a slide
// takes no genes, and a group deleted under the dialog leaves its list.
TEST_F(ElementGroups, AGroupUsedInBalancingOrDeletedTakesNoGenes) {
  namespace t = arrabel::testing;
  // The balancing reference comes from slide 6802 while the window shows 6801: use by a slide
  // outside the display is enough for a refusal.
  Sql("DELETE FROM Cust01.tblGeneGroupDtls WHERE GeneGroupID IN (6887, 6888);"
      "DELETE FROM Cust01.tblGeneGroup WHERE NumericID IN (6887, 6888);"
      "INSERT INTO Cust01.tblGeneGroup (NumericID, Name, OwnerID, Shared) VALUES (6887, 'Calibrating', 7, 0),"
      " (6888, 'Going', 7, 0);"
      "UPDATE Cust01.tblKiv SET CalibGeneGroupID = 6887 WHERE NumericID = 6802");
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  SelectGenes(w, 2);
  struct Case {
    const char* group;
    const char* box;
    bool leavesList;
  };
  // A group used in balancing stays in the list after its refusal; a deleted one is dropped from
  // it.
  const Case cases[] = {{"Calibrating", "This group is used in balancing.\nYou can not add to the group.", false},
                        {"Going", "Group \"Going\" has been deleted by another user.", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    BoxScript boxes;
    boxes.Expect(c.box);
    bool listed = true;
    AddToGroupFromTheMenu(w->ScreenRow(0).cells[1], [&](image::CAssignGroupDlg& dlg) {
      auto* list = dlg.ItemAs<QComboBox>(image::CAssignGroupDlg::kList);
      ASSERT_NE(list, nullptr);
      // The click gives the list the keyboard and may open its popup. Escape closes the popup, so
      // that the arrow keys below act on the list itself.
      t::ClickInto(dlg, image::CAssignGroupDlg::kList);
      if (QWidget* popup = QApplication::activePopupWidget()) {
        t::PressKey(*popup, Qt::Key_Escape);
        t::PumpUntil([] { return QApplication::activePopupWidget() == nullptr; });
      }
      const int target = list->findText(c.group);
      ASSERT_GE(target, 0);
      // The keys move the choice one entry at a time towards the target, as a user would. If a key
      // changes nothing the loop ends, so a list that doesn't respond can't hang the test.
      while (list->currentIndex() != target) {
        const int before = list->currentIndex();
        t::PressKey(*list, before < target ? Qt::Key_Down : Qt::Key_Up);
        if (list->currentIndex() == before) break;
      }
      // The row is deleted after the dialog has filled its list and the group has been chosen.
      // Deleted any earlier, the group would not have been offered at all.
      if (c.leavesList) Sql("DELETE FROM Cust01.tblGeneGroup WHERE NumericID = 6888");
      t::ClickOn(dlg, image::CAssignGroupDlg::kApply);
      // The list belongs to the dialog, so it is searched here, before the dialog closes.
      listed = list->findText(c.group) >= 0;
    });
    EXPECT_EQ(listed, !c.leavesList);
    // Both groups start without members, so a count of 0 shows that neither refusal let a gene
    // through.
    EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblGeneGroupDtls WHERE GeneGroupID IN (6887, 6888)"), "0");
  }
  // The slide's reference is cleared before the group it points to is deleted.
  Sql("UPDATE Cust01.tblKiv SET CalibGeneGroupID = NULL WHERE NumericID = 6802;"
      "DELETE FROM Cust01.tblGeneGroup WHERE NumericID IN (6887, 6888)");
}

// A slide that is already a member is not added again and its group keeps
// its stamp; the command is chosen from the cell's menu.
TEST_F(ElementGroups, ASlideAlreadyInTheGroupIsNotAddedAgain) {
  namespace t = arrabel::testing;
  // Slide 6801 is made a member in advance, and any statistics row is removed, so that a row found
  // at the end could only come from this test.
  Sql("DELETE FROM Cust01.tblKivGroupDtls WHERE KivGroupID = 6889; DELETE FROM Cust01.tblKivGroupStats WHERE"
      " NumericID = 6889; DELETE FROM Cust01.tblKivGroup WHERE NumericID = 6889;"
      "INSERT INTO Cust01.tblKivGroup (NumericID, Name, OwnerID, Shared) VALUES (6889, 'Slides In', 7, 0);"
      "INSERT INTO Cust01.tblKivGroupDtls (KivGroupID, KivID) VALUES (6889, 6801)");
  GrantWriteAccess({7});
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  QWidget* cell = w->ScreenRow(0).cells[image::kKindSlides];
  // A single Control-click selects this slide's cell alone; the range that SelectGenes makes is
  // not needed.
  ASSERT_TRUE(t::ClickOn(*cell, Qt::ControlModifier));
  BoxScript boxes;
  boxes.Expect("All selected KIVs are already in group Slides In.");
  const auto items =
      AddToGroupFromTheMenu(cell, [](image::CAssignGroupDlg& dlg) { t::ClickOn(dlg, image::CAssignGroupDlg::kApply); });
  // The slide cell's menu has the same two commands as the gene cells use, with their ampersands.
  EXPECT_EQ(items, (std::vector<std::string>{"&New Group", "&Add To Group"}));
  // Exactly one box: the message that all slides are members takes the place of a count of added
  // ones.
  EXPECT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(Sql("SELECT string_agg(KivID::text, ',') FROM Cust01.tblKivGroupDtls WHERE KivGroupID = 6889"), "6801");
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblKivGroupStats WHERE NumericID = 6889"), "0");
  RemoveWriteAccess();
}

// The list offers the user's own groups; user 1 is offered every group.
TEST_F(ElementGroups, TheListOffersOwnGroupsAndUserOneEveryGroup) {
  // The group of user 8 is shared, yet user 7 must not be offered it: sharing a group does not let
  // others add to it.
  Sql("DELETE FROM Cust01.tblGeneGroupDtls WHERE GeneGroupID IN (6890, 6891);"
      "DELETE FROM Cust01.tblGeneGroup WHERE NumericID IN (6890, 6891);"
      "INSERT INTO Cust01.tblGeneGroup (NumericID, Name, OwnerID, Shared) VALUES (6890, 'Of Seven', 7, 0),"
      " (6891, 'Of Eight', 8, 1)");
  GrantWriteAccess({1, 7});
  struct Case {
    int user;
    bool seven, eight;
  };
  for (const Case c : {Case{7, true, false}, Case{1, true, true}}) {
    SCOPED_TRACE(c.user);
    // The user is switched before the window and the dialog are opened, so that the list is filled
    // for this user.
    ledgerin::SetLogonValues(c.user, 1, "tester", "Test User", "P0000000077");
    image::CElementDisplayDlg* w = Show();
    ASSERT_NE(w, nullptr);
    QWidget* cell = w->ScreenRow(0).cells[image::kKindGenes];
    ASSERT_TRUE(arrabel::testing::ClickOn(*cell, Qt::ControlModifier));
    std::vector<std::string> listed;
    // Apply is not clicked: the names are copied and FromTheMenu closes the dialog, so no group
    // changes.
    AddToGroupFromTheMenu(cell, [&](image::CAssignGroupDlg& dlg) {
      auto* list = dlg.ItemAs<QComboBox>(image::CAssignGroupDlg::kList);
      // Without the list nothing is collected, and the check for "Of Seven", expected for both
      // users, fails.
      if (!list) return;
      for (int i = 0; i < list->count(); ++i) listed.push_back(list->itemText(i).toStdString());
    });
    auto has = [&](const char* name) { return std::find(listed.begin(), listed.end(), name) != listed.end(); };
    EXPECT_EQ(has("Of Seven"), c.seven);
    EXPECT_EQ(has("Of Eight"), c.eight);
  }
  // The loop ends with user 1 logged on, so user 7 is put back.
  ledgerin::SetLogonValues(7, 1, "tester", "Test User", "P0000000077");
  RemoveWriteAccess();
  Sql("DELETE FROM Cust01.tblGeneGroup WHERE NumericID IN (6890, 6891)");
}

TEST_F(DisplayOptions, PrintedColumnsAreLinkedAndWrittenAndTimeIsGreyed) {
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  OpenOptions(w);
  image::CDisplayOptionsDlg* dlg = w->OptionsDialog();
  ASSERT_NE(dlg, nullptr);
  // All fourteen columns start checked. The first two are greyed, so they can't be taken out of
  // the print.
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(dlg->IsItemChecked(image::CDisplayOptionsDlg::kPrintedIds[i]), 1) << i;
    EXPECT_EQ(dlg->IsItemEnabled(image::CDisplayOptionsDlg::kPrintedIds[i]), i >= 2) << i;
  }
  EXPECT_EQ(dlg->IsItemChecked(image::CDisplayOptionsDlg::kTime), 0);
  EXPECT_FALSE(dlg->IsItemEnabled(image::CDisplayOptionsDlg::kTime));
  EXPECT_FALSE(dlg->IsItemEnabled(image::CDisplayOptionsDlg::kApply));
  // Most boxes are clicked twice, first to see which other box follows and then to restore them.
  // Probe1 S/B is clicked once, so it and Probe1 A% are the two columns left off.
  arrabel::testing::ClickOn(*dlg, 1095);  // Probe 1 Image takes Probe 2 Image along
  EXPECT_EQ(dlg->IsItemChecked(1097), 0);
  arrabel::testing::ClickOn(*dlg, 1095);
  arrabel::testing::ClickOn(*dlg, 1094);  // Probe1 Name alone
  EXPECT_EQ(dlg->IsItemChecked(1100), 1);
  arrabel::testing::ClickOn(*dlg, 1094);
  arrabel::testing::ClickOn(*dlg, 1102);  // Probe1 S/B takes Probe1 A%
  EXPECT_EQ(dlg->IsItemChecked(1103), 0);
  EXPECT_TRUE(dlg->IsItemEnabled(image::CDisplayOptionsDlg::kApply));
  arrabel::testing::ClickOn(*dlg, image::CDisplayOptionsDlg::kStatistics);  // hides the six statistics columns
  arrabel::testing::ClickOn(*dlg, image::CDisplayOptionsDlg::kApply);
  // Fourteen flags and the closing zero.
  char flags[15] = {};
  ASSERT_EQ(image::PrintingFieldsStatus(flags), 1);
  // Ten ones, two zeros for Probe1 S/B and Probe1 A%, then two ones: the paired clicks above have
  // left no trace.
  EXPECT_STREQ(flags, "11111111110011");
  // Loading the columns afresh must give the same text, which shows that Apply stored the choice.
  image::LoadPrintedColumns();
  EXPECT_EQ(image::PrintedColumnText(), "11111111110011");
  // The statistics are columns 10 to 15 of the window.
  for (int c = 10; c < 16; ++c) EXPECT_EQ(w->ColumnFlags()[static_cast<std::size_t>(c)], 0);
  EXPECT_EQ(w->ColumnFlags()[2], 0);
  // A hidden column keeps its window and is given no width.
  EXPECT_EQ(w->ColumnWindow(10, 0)->width(), 0);
  EXPECT_EQ(w->HorizontalPositions(), 1);
  arrabel::testing::SaveScreenshot(*dlg, "element-display-options");
}

// Close is a command of the dialog: after it, Apply is enabled.
TEST_F(DisplayOptions, CloseWithoutAChangeEnablesApply) {
  namespace t = arrabel::testing;
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  auto* options = w->findChild<QPushButton*>("1053");
  ASSERT_NE(options, nullptr);
  t::ClickOn(*options);
  image::CDisplayOptionsDlg* dlg = w->OptionsDialog();
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(dlg->isVisible());
  EXPECT_FALSE(dlg->IsItemEnabled(image::CDisplayOptionsDlg::kApply));
  t::ClickOn(*dlg, platform::IDCANCEL);
  EXPECT_FALSE(dlg->isVisible());
  // The pointer from before Close is used again, as Close hides the dialog and doesn't destroy it.
  t::ClickOn(*options);
  ASSERT_TRUE(dlg->isVisible());
  EXPECT_TRUE(dlg->IsItemEnabled(image::CDisplayOptionsDlg::kApply));
}

// There are two ways out. Close keeps the dialog and its unapplied choices for the next Options;
// the close box drops both.
TEST_F(DisplayOptions, CloseHidesTheDialogAndTheCloseBoxDestroysIt) {
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  OpenOptions(w);
  image::CDisplayOptionsDlg* dlg = w->OptionsDialog();
  ASSERT_NE(dlg, nullptr);
  arrabel::testing::ClickOn(*dlg, image::CDisplayOptionsDlg::kGene);  // a change not applied
  arrabel::testing::ClickOn(*dlg, platform::IDCANCEL);
  EXPECT_TRUE(dlg->IsWindow());
  EXPECT_FALSE(dlg->isVisible());
  OpenOptions(w);
  // The same dialog comes back, not a new one with the window's settings.
  EXPECT_EQ(w->OptionsDialog(), dlg);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->IsItemChecked(image::CDisplayOptionsDlg::kGene), 0);  // as it was left
  EXPECT_TRUE(dlg->IsItemEnabled(image::CDisplayOptionsDlg::kApply));
  // The close box: the window goes; the next Options shows a new one from the window's state.
  platform::ui::SendMessage(dlg, platform::ui::WM_CLOSE);
  // The old object is still asked here, so it has to outlive the window it stood for.
  EXPECT_FALSE(dlg->IsWindow());
  OpenOptions(w);
  image::CDisplayOptionsDlg* again = w->OptionsDialog();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->IsWindow());
  EXPECT_TRUE(again->isVisible());
  // The box is checked again: the unapplied change went with the old dialog, and the new one has
  // nothing to apply yet.
  EXPECT_EQ(again->IsItemChecked(image::CDisplayOptionsDlg::kGene), 1);
  EXPECT_FALSE(again->IsItemEnabled(image::CDisplayOptionsDlg::kApply));
}

TEST_F(DisplayOptions, TheColourAloneRunsNoQueryAndAFailedUpdateKeepsTheRows) {
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  // Opening the window has already read pages, so the count is compared with this starting value,
  // not with zero.
  const long reads = w->Pager().PageReads();
  // Only the colour differs from the state the window opened in, so the legend and the index
  // change without a page being read.
  ApplyDisplayOptions(w, true, false, true, false);
  EXPECT_EQ(w->Displayed().colorIndex, 0);
  EXPECT_EQ(w->Legend(3)->flag, 0);
  EXPECT_EQ(w->Pager().PageReads(), reads);
  // Raw values run the query again.
  ApplyDisplayOptions(w, false, false, true, false);
  // The top row is element 100. Its raw expression is 10 * 100 - 500 = 500, shown in tenths as
  // +50.0; the balanced value would have given 600.
  EXPECT_EQ(Cell(w, 0, 0), "+50.0");
  // The raw signal, 2000 + 100; the balanced one would be 3100.
  EXPECT_EQ(Cell(w, 0, 10), "2100");
  // This replaces the pending condition and leaves the rows alone; the unknown column makes the
  // query fail when Update runs it.
  image::InitializeElementDisplay("KIV.NoSuchColumn = 1", 2, 0, 0);
  {
    BoxScript boxes;
    boxes.Expect("Element Query Failed.");
    EXPECT_EQ(w->Update(), 0);
  }
  // The rows of the last good query are still shown, with element 100 on top.
  EXPECT_EQ(w->RowCountShown(), 100);
  EXPECT_EQ(Cell(w, 0, 5), "K6801 (100)");
  // The failed condition is withdrawn as well: the pending query again matches what is displayed,
  // so a later update starts from a condition that works.
  EXPECT_EQ(image::ThePendingQuery().condition, w->Displayed().condition);
}

}  // namespace
