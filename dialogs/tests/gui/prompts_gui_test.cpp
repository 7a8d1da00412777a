// The shared prompts driven offscreen: the name prompts refuse blank names
// and hand back trimmed ones, and the dependents list offers only what its
// caller allows (its View More Information on a plate is tested with the
// plates window, over the database).

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTableView>
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/tests/support/DependentsList.h"
#include "dialogs/tests/support/Modal.h"
#include "dialogs/tests/support/RightClick.h"
#include "platform/ui/Help.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using panelry::CCreateNewGroupDlg;
using panelry::CDeleteObjectDlg;
using panelry::CNamePromptDlg;
using panelry_test::RunModal;
using platform::ui::Dialog;

// Global because RecordTopic has no object to write to. Tests set it to 0 before pressing F1, so 0
// afterwards means that no help was asked for.
int g_topic = 0;
void RecordTopic(const std::string&, int topic) {
  g_topic = topic;
}

// Modes 1 to 7 have their own texts; 0 and 8, just outside that range, share the fallback title
// and an empty label.
TEST(NamePrompt, TitleAndLabelFollowTheMode) {
  struct Case {
    int mode;
    const char* title;
    const char* label;
  };
  const Case cases[] = {
      {1, "New Query", "Query Name"},
      {2, "Rename Query", "Query Name"},
      {3, "Source Name", "Source Name"},
      {4, "Web Link Name", "Link Name"},
      {5, "Upgrade Query", "Database Name"},
      {6, "New Type", "Type Name"},
      {7, "New Sort Order", "Sort Order Name"},
      {0, "New Analysis", ""},
      {8, "New Analysis", ""},
  };
  for (const Case& c : cases) {
    CNamePromptDlg prompt("Start", c.mode);
    // The handler acts while the prompt is open, and RunModal returns the code the prompt ended
    // with.
    const int result = RunModal(prompt, [&](Dialog& d) {
      EXPECT_EQ(d.Title(), c.title) << c.mode;
      EXPECT_EQ(d.ItemText(panelry::IDC_NAME_PROMPT_LABEL), c.label) << c.mode;
      EXPECT_EQ(d.ItemText(panelry::IDC_NAME_PROMPT_NAME), "Start");
      if (c.mode == 5) arrabel::testing::SaveScreenshot(d, "name_prompt_upgrade_query");
      // A failed ASSERT leaves only this handler, not the test.
      ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
    });
    EXPECT_EQ(result, platform::IDCANCEL);
  }
}

TEST(NamePrompt, RefusesABlankNameAndReturnsItTrimmed) {
  BoxScript boxes;
  // Only the first click on OK may bring up this box; the count of one checked at the end shows
  // that the second click was accepted quietly.
  boxes.Expect("Name was not specified.");
  CNamePromptDlg prompt("", 6);
  const int result = RunModal(prompt, [](Dialog& d) {
    // Four blanks trim to nothing, so they count as no name.
    arrabel::testing::TypeInto(d, panelry::IDC_NAME_PROMPT_NAME, "    ");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
    EXPECT_TRUE(d.isVisible());  // stays open
    // Emptied first, so that the name returned comes from the second entry alone.
    arrabel::testing::ClearByKeys(d, panelry::IDC_NAME_PROMPT_NAME);
    arrabel::testing::TypeInto(d, panelry::IDC_NAME_PROMPT_NAME, "  Human 10K  ");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
  });
  EXPECT_EQ(result, platform::IDOK);
  // Only the ends are trimmed; the blank inside the name stays.
  EXPECT_EQ(prompt.GetName(), "Human 10K");
  ASSERT_EQ(boxes.Shown().size(), 1u);
  // The box carries the title that mode 6 gives the prompt.
  EXPECT_EQ(boxes.Shown()[0].caption, "New Type");
}

TEST(NamePrompt, KeepsFiftyCharactersAndHasHelpOnlyForQueryNames) {
  // The viewer set here replaces the one in use, so it is kept and put back at the end; otherwise
  // later tests would go on recording into g_topic.
  platform::ui::HelpViewer previous = platform::ui::SetHelpViewer(&RecordTopic);
  for (int mode : {1, 2, 4, 6}) {
    // Cleared for each mode, or topic 36 from modes 1 and 2 would still be there when modes 4 and
    // 6 are checked.
    g_topic = 0;
    CNamePromptDlg prompt("", mode);
    RunModal(prompt, [](Dialog& d) {
      // Ten characters more than the field takes; the surplus is dropped as it is typed, and OK
      // accepts the rest.
      arrabel::testing::TypeInto(d, panelry::IDC_NAME_PROMPT_NAME, std::string(60, 'x'));
      arrabel::testing::PressKey(d, Qt::Key_F1);
      ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
    });
    EXPECT_EQ(prompt.GetName(), std::string(50, 'x'));
    // Modes 1 and 2, the query names, open topic 36; the others leave the 0 set above.
    EXPECT_EQ(g_topic, mode <= 2 ? 36 : 0) << mode;
  }
  platform::ui::SetHelpViewer(previous);
}

TEST(CreateNewGroup, RefusesABlankNameKeepsTheFocusAndReturnsItTrimmed) {
  platform::ui::HelpViewer previous = platform::ui::SetHelpViewer(&RecordTopic);
  g_topic = 0;
  BoxScript boxes;
  boxes.Expect("Group Name was not specified");
  CCreateNewGroupDlg prompt;
  const int result = RunModal(prompt, [](Dialog& d) {
    EXPECT_EQ(d.Title(), "Create New Group");
    // The topic is recorded now and checked after the prompt has closed.
    arrabel::testing::PressKey(d, Qt::Key_F1);
    arrabel::testing::TypeInto(d, panelry::IDC_NEW_GROUP_NAME, "   ");
    // The click on OK takes the focus there; the refusal gives it back.
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.FocusedItem(), panelry::IDC_NEW_GROUP_NAME);
    arrabel::testing::ClearByKeys(d, panelry::IDC_NEW_GROUP_NAME);
    // 32 characters, of which the field keeps the first 25, up to "seco".
    arrabel::testing::TypeInto(d, panelry::IDC_NEW_GROUP_NAME, "Liver samples of the second week");
    arrabel::testing::SaveScreenshot(d, "create_new_group");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
  });
  EXPECT_EQ(result, platform::IDOK);
  // Only 25 characters could be typed.
  EXPECT_EQ(prompt.GetGroupName(), "Liver samples of the seco");
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].caption, "Create New Group");
  EXPECT_EQ(g_topic, 98);
  platform::ui::SetHelpViewer(previous);
}

using panelry_test::FillDependents;
// Short names for the shared helpers; being function pointers, they are called like the functions
// themselves.
constexpr auto* List = &panelry_test::DependentsList;
constexpr auto* ChooseOnRow = &panelry_test::ChooseOnDependent;
constexpr auto* SelectRow = &panelry_test::SelectDependent;

// Whether the list's right-button menu offers View More Information, read
// from the menu a right click below the last row brings up (a click there
// chooses no row).
bool ViewMoreEnabled(Dialog& d) {
  QTableView* table = List(d)->Table();
  // Four pixels in from the left and up from the bottom of the visible area. This works only while
  // the list is short enough to leave that spot empty, which the next check confirms: rowAt gives
  // -1 where there is no row.
  const QPoint below(4, table->viewport()->height() - 4);
  EXPECT_LT(table->rowAt(below.y()), 0) << "the list's rows reach its bottom";
  // Each entry comes back as its caption followed by "=1" when it is enabled.
  const std::vector<std::string> items = panelry_test::RightClickMenu(*table->viewport(), below);
  EXPECT_EQ(items.size(), 3u);
  // The expectation above does not stop the function, so this keeps the indexing below within
  // bounds. ASSERT cannot be used in a function that returns a value.
  if (items.size() != 3u) return false;
  EXPECT_EQ(items[1], "Print...=1");
  EXPECT_EQ(items[2], "Export To File...=1");
  return items[0] == "View More Information...=1";
}

TEST(DeleteObject, WithoutDeletionOffersOnlyCloseWhichAnswersOK) {
  // Declared before the dialog, which is given its address, so that it is destroyed after it.
  hostrel::CDBQueryResults dependents;
  FillDependents(dependents, {{"3", "011A0003"}, {"8", "011H0008"}});
  // Code 1 picks the list caption "Plates", the third text goes into the title, and the final
  // false withholds deletion.
  CDeleteObjectDlg dlg(&dependents, "This Type is used by the following objects.", "Object Type", 1, false);
  const int result = RunModal(dlg, [](Dialog& d) {
    EXPECT_EQ(d.Title(), "Delete Object Type");
    EXPECT_EQ(d.ItemText(panelry::IDC_DELETE_OBJECT_MESSAGE), "This Type is used by the following objects.");
    EXPECT_EQ(d.ItemText(panelry::IDC_DELETE_OBJECT_CAPTION), "Plates");
    EXPECT_EQ(d.ItemText(platform::IDOK), "&Close");
    EXPECT_FALSE(d.IsItemShown(platform::IDCANCEL));
    ASSERT_EQ(List(d)->GetRows(), 2);
    // Row and column count from 0: row 1 is the second dependent, column 0 its id and column 1 its
    // name.
    EXPECT_EQ(hostrel::GetColText(List(d), 1, 0), "8");
    EXPECT_EQ(hostrel::GetColText(List(d), 1, 1), "011H0008");
    arrabel::testing::SaveScreenshot(d, "delete_object_close_only");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
  });
  // Without deletion, OK means no more than that the window was closed, so a caller must not take
  // it as consent to delete.
  EXPECT_EQ(result, platform::IDOK);
}

TEST(DeleteObject, WithDeletionNamesTheKindAndCancelGivesUp) {
  hostrel::CDBQueryResults dependents;
  FillDependents(dependents, {{"12", "Liver"}});
  // The flag changes the title only; the button still speaks of deleting.
  for (bool modify : {false, true}) {
    CDeleteObjectDlg dlg(&dependents, "Used by", "Gene Group", 10, true, nullptr, modify);
    const int result = RunModal(dlg, [modify](Dialog& d) {
      EXPECT_EQ(d.Title(), modify ? "Modify Gene Group" : "Delete Gene Group");
      EXPECT_EQ(d.ItemText(platform::IDOK), "&Delete this Gene Group");
      EXPECT_TRUE(d.IsItemShown(platform::IDCANCEL));
      EXPECT_EQ(d.ItemText(panelry::IDC_DELETE_OBJECT_CAPTION), "Genes");
      ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
    });
    EXPECT_EQ(result, platform::IDCANCEL);
  }
}

TEST(DeleteObject, ListCaptionsByKind) {
  // The index is the code. Codes 0 and 13 lie outside the named kinds and give the general
  // "Objects".
  const std::vector<std::string> want = {"Objects",
                                         "Plates",
                                         "KIVs",
                                         "Gene Hierarchy Nodes",
                                         "Project Hierarchy Nodes",
                                         "Gene Groups",
                                         "Batches",
                                         "Probe Groups",
                                         "KIV Groups",
                                         "Probes",
                                         "Genes",
                                         "KIV Designs",
                                         "Plate Sets",
                                         "Objects"};
  for (int code = 0; code <= 13; ++code) EXPECT_EQ(CDeleteObjectDlg::ListCaption(code), want[code]) << code;
}

TEST(DeleteObject, ViewMoreInformationIsOfferedOnlyOnASelectedNamedRow) {
  hostrel::CDBQueryResults dependents;
  // The second row has an id but no name, so selecting it must not be enough for the offer.
  FillDependents(dependents, {{"3", "011A0003"}, {"4", ""}, {"", "no id"}});
  CDeleteObjectDlg dlg(&dependents, "Used by", "Object Type", 1, false);
  RunModal(dlg, [](Dialog& d) {
    EXPECT_FALSE(ViewMoreEnabled(d));  // nothing selected
    // Selecting replaces the earlier selection, so each check sees the state of one row.
    SelectRow(d, 1);
    EXPECT_FALSE(ViewMoreEnabled(d));  // no name
    SelectRow(d, 0);
    EXPECT_TRUE(ViewMoreEnabled(d));
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
  });
}

TEST(DeleteObject, HierarchyNodesNeverOfferViewMoreInformation) {
  hostrel::CDBQueryResults dependents;
  FillDependents(dependents, {{"5", "Kinases"}});
  // Codes 3 and 4 are the two hierarchy node kinds; 11, 12 and the unknown 99 do get the offer.
  for (int code : {3, 4, 11, 12, 99}) {
    CDeleteObjectDlg dlg(&dependents, "Used by", "Gene", code, true);
    RunModal(dlg, [code](Dialog& d) {
      // The row has both id and name, so only the code can be the reason for a missing offer.
      SelectRow(d, 0);
      const bool offered = code != 3 && code != 4;
      EXPECT_EQ(ViewMoreEnabled(d), offered) << code;
      // Where it is offered, it opens nothing for these kinds.
      if (offered) {
        // True means that the entry could be chosen. No further window is expected, so the click
        // on Cancel below still reaches this dialog.
        EXPECT_TRUE(ChooseOnRow(d, 0, "View More Information...")) << code;
      }
      ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
    });
  }
}

}  // namespace
