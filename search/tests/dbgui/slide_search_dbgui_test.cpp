// The slide search on a small fixture: the lists it offers, each criterion
// typed or chosen and the slides found, the date bounds of a day, incomplete
// criteria, and the slides handed back in chooser and multiple selection.

#include <QComboBox>
#include <QTableView>

#include "SearchFixture.h"
#include "search/Seekwell.h"
#include "search/seekwell/SearchFrame.h"
#include "testing/TestingUi.h"

using namespace searchtest;
using arrabel::testing::BoxScript;
using platform::ui::Dialog;

namespace {

// Drives the slide search dialog by its control ids over five slides that LayFixture inserts
// before each test. A test gives its script to WhenShown and then calls KivSearchDialog, which
// returns once the script has closed the dialog. In a script, Search presses the button, waits and
// returns the ids found, or {-1} when no search ran, so a refused search differs from one that
// found nothing. With no caller the dialog is a chooser that returns one id; the last tests pass a
// caller's grid or cache and check what was appended and how often the caller was told.
enum : int {
  kSearch = 4,
  kType = 1000,
  kTree = 1004,
  kNode = 1005,
  kDate = 1091,
  kGroup = 1095,
  kBatch = 1096,
  kKivText = 1099,
  kGrid = 1106,
  kSelected = 1114,
  kDateField = 1146,
  kDateRelation = 1147,
  kProbeField = 1148,
  kProbeText = 1150,
  kKivLabel = 1154,
  kKivField = 1155,
};

void LayFixture() {
  // Much of the data is there to be left out. Slides 3 and 5 have no samples, batch 11 has no
  // type, slide 1 hangs on node 12 only under ObjectType 1, and slide 3 hangs in a tree that user
  // 7 has no privilege for. The notes "50% done" and "50 percent" tell a literal percent sign from
  // a wildcard, and the quotes in names and in node label 1.3' must survive the building of the
  // SQL.
  Sql(R"(
INSERT INTO cust01.tblBatchType (NumericID, Name) VALUES (1, 'Human 10K'), (2, 'Mouse 5K');
INSERT INTO cust01.tblBatch (NumericID, Barcode, BatchTypeID) VALUES (10, 'BATCH010', 1), (11, 'BATCH011', NULL);
INSERT INTO cust01.tblProbe (NumericID, Barcode, Name) VALUES
  (101, 'PRB00101', 'liver'), (102, 'PRB00102', 'normal colon'), (103, 'PRB00103', 'O''Brien tumour');
INSERT INTO cust01.tblKIV (NumericID, Barcode, Name, Notes, BatchID, Probe1ID, Probe2ID, AnalyzeDate) VALUES
  (1, 'KIV00001', 'first', '50% done', 10, 101, 102, '2001-05-01 00:00:00'),
  (2, 'KIV00002', 'O''Brien slide', NULL, 10, 103, 101, '2001-05-01 23:59:00'),
  (3, 'KIV00003', 'third', NULL, 11, NULL, NULL, '2001-05-01 23:59:30'),
  (4, 'KIV00004', 'fourth', '50 percent', 11, 101, 102, '2001-04-30 23:59:59'),
  (5, 'KIV00005', 'fifth', NULL, 10, NULL, NULL, '2001-05-02 00:00:00');
INSERT INTO cust01.tblKivGroup (NumericID, Name, OwnerID, Shared) VALUES
  (1, 'Mine', 7, 0), (2, 'Shared one', 3, 1), (3, 'Private other', 3, 0);
INSERT INTO cust01.tblKivGroupDtls (KivID, KivGroupID) VALUES (1, 1), (3, 1), (5, 2);
INSERT INTO cust01.tblObjectTree (NumericID, Name) VALUES (1, 'Project A'), (2, 'Empty Project'), (3, 'Hidden tree');
INSERT INTO cust01.tblProjectPrivilege (TreeID, UserID) VALUES (1, 7), (2, 7), (3, 9);
INSERT INTO cust01.tblObjectTreeNode (NumericId, NodeLabel, Description, FullNodeLabel, TreeID) VALUES
  (11, '1', 'Root', '1', 1), (12, '1', 'Branch', '1.1', 1), (13, '2', 'Other branch', '1.2', 1),
  (14, '3''', 'Quoted branch', '1.3''', 1), (15, '1', 'Hidden root', '1', 3);
INSERT INTO cust01.tblObjectTreeNodeDtls (ObjectID, ObjectType, NodeId) VALUES
  (2, 2, 12), (4, 2, 13), (5, 2, 14), (1, 1, 12), (3, 2, 15);
)");
}

std::vector<int> FoundIds(Dialog& dlg) {
  std::vector<int> ids;
  // Column 0 is the ID, which can be read even though the grid hides it.
  for (const std::string& id : GridColumn(dlg, kGrid, 0)) ids.push_back(std::atoi(id.c_str()));
  return ids;
}

// Runs the search; the ids found, or {-1} when no search ran.
std::vector<int> Search(Dialog& dlg) {
  dlg.SetItemText(seekwell::IDC_GRID_CAPTION, "");  // the caption the next search fills
  arrabel::testing::ClickOn(dlg, kSearch);
  // A refused search costs the full 1.5 seconds, since the only sign of it is that no results
  // arrive.
  if (!WaitForResults(dlg, std::chrono::milliseconds(1500))) return {-1};
  return FoundIds(dlg);
}

void Choose(Dialog& dlg, int listId, int index) {
  ChooseListItem(dlg, listId, index);
}

using Ids = std::vector<int>;

class SlideSearch : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    LayFixture();
  }
};

TEST_F(SlideSearch, OffersOwnAndSharedGroupsPrivilegedTreesAndEveryBatch) {
  WhenShown([](Dialog& dlg) {
    EXPECT_EQ(dlg.Title(), "Find KIV");
    arrabel::testing::SaveScreenshot(dlg, "slide-search");
    // "Private other" has owner 3 and is not shared, so it is not offered here.
    EXPECT_EQ(ComboColumn(dlg, kGroup, 1), (std::vector<std::string>{"<All Groups>", "Mine", "Shared one"}));
    EXPECT_EQ(dlg.ItemAs<hostrel::CSSDBCombo>(kGroup)->GetText(), "<All Groups>");
    EXPECT_EQ(ComboColumn(dlg, kBatch, 1), (std::vector<std::string>{"<All Batches>", "BATCH010", "BATCH011"}));
    // BATCH011 has no batch type; it is still listed, with an empty type name.
    EXPECT_EQ(ComboColumn(dlg, kBatch, 2), (std::vector<std::string>{"<All Types>", "Human 10K", ""}));
    EXPECT_EQ(ComboColumn(dlg, kType, 1), (std::vector<std::string>{"<All Types>", "Human 10K", "Mouse 5K"}));
    // "Hidden tree" is missing because only user 9 has a privilege for it. The order is by name,
    // not id: "Empty Project" is tree 2 and comes before tree 1.
    EXPECT_EQ(ComboColumn(dlg, kTree, 1), (std::vector<std::string>{"<All Trees>", "Empty Project", "Project A"}));
    // Until a tree is chosen, the node list has nothing but its "all" row.
    EXPECT_EQ(ComboColumn(dlg, kNode, 2), (std::vector<std::string>{"<All Nodes>"}));
    EXPECT_EQ(dlg.ItemAs<hostrel::CSSDBCombo>(kTree)->GetText(), "<All Trees>");
    // Row 0 is "<All Trees>" and row 1 "Empty Project", so row 2 is "Project A". Choosing it fills
    // the node list with that tree's four nodes, sorted by description.
    ClickComboRow(dlg, kTree, 2);
    EXPECT_EQ(ComboColumn(dlg, kNode, 2),
              (std::vector<std::string>{"<All Nodes>", "Branch", "Other branch", "Quoted branch", "Root"}));
    EXPECT_EQ(dlg.ItemText(kKivLabel), "");
    EXPECT_FALSE(dlg.IsItemEnabled(kKivText));
    EXPECT_FALSE(dlg.IsItemEnabled(kDate));
    EXPECT_EQ(dlg.ItemText(kDate).size(), 10u);  // the server's date, MM/DD/YYYY
    arrabel::testing::ClickOn(dlg, platform::IDCANCEL);
  });
  EXPECT_EQ(seekwell::KivSearchDialog(nullptr, nullptr, nullptr), 0);

  // User 1 is offered the groups of other owners even when they are not shared, so "Private other"
  // now appears. The script is set again because each dialog run needs its own.
  SetUser(1);
  WhenShown([](Dialog& dlg) {
    EXPECT_EQ(ComboColumn(dlg, kGroup, 1),
              (std::vector<std::string>{"<All Groups>", "Mine", "Private other", "Shared one"}));
    arrabel::testing::ClickOn(dlg, platform::IDCANCEL);
  });
  seekwell::KivSearchDialog(nullptr, nullptr, nullptr);
}

TEST_F(SlideSearch, EachCriterionFindsTheFixtureSlides) {
  // Nothing is expected here, so the check at the end proves that no search in this test brought
  // up a message, not even the one on a tree without nodes.
  BoxScript boxes;
  WhenShown([](Dialog& dlg) {
    // No criterion: every slide by id, those without samples too; the type
    // column shows the batch type's name.
    EXPECT_EQ(Search(dlg), (Ids{1, 2, 3, 4, 5}));
    EXPECT_EQ(dlg.ItemText(seekwell::IDC_GRID_CAPTION), "Found KIVs (5)");
    // The two blanks are slides 3 and 4, whose batch has no type; a missing type must not drop a
    // slide from the results.
    EXPECT_EQ(GridColumn(dlg, kGrid, 2), (std::vector<std::string>{"Human 10K", "Human 10K", "", "", "Human 10K"}));
    EXPECT_EQ(GridColumn(dlg, kGrid, 4)[0], "liver");
    EXPECT_EQ(GridColumn(dlg, kGrid, 7)[2], "BATCH011");

    // Slide texts: a quote and a typed "%" are matched as written.
    Choose(dlg, kKivField, 3);
    EXPECT_EQ(dlg.ItemText(kKivLabel), "Enter KIV's Notes");
    EXPECT_TRUE(dlg.IsItemEnabled(kKivText));
    arrabel::testing::TypeInto(dlg, kKivText, "50%");
    // Slide 4's "50 percent" would be found as well if the percent sign were taken as a wildcard.
    EXPECT_EQ(Search(dlg), (Ids{1}));
    Choose(dlg, kKivField, 2);
    arrabel::testing::TypeInto(dlg, kKivText, "o'brien");
    EXPECT_EQ(Search(dlg), (Ids{2}));
    Choose(dlg, kKivField, 0);
    EXPECT_FALSE(dlg.IsItemEnabled(kKivText));

    // Sample texts: either sample matches; slides without samples drop out.
    Choose(dlg, kProbeField, 2);
    arrabel::testing::TypeInto(dlg, kProbeText, "NORMAL");
    // "normal colon" is sample 102, the second sample of slides 1 and 4, so a match on Probe2ID
    // alone is enough.
    EXPECT_EQ(Search(dlg), (Ids{1, 4}));
    arrabel::testing::ClearByKeys(dlg, kProbeText);
    arrabel::testing::TypeInto(dlg, kProbeText, "O'Brien");
    // Sample 103 is the first sample of slide 2, which covers the other side of the either-sample
    // rule.
    EXPECT_EQ(Search(dlg), (Ids{2}));
    // Field 0 turns the text criterion off, so the group searches below depend on the group alone.
    Choose(dlg, kProbeField, 0);

    // Group, batch type, batch.
    ClickComboRow(dlg, kGroup, 1);
    EXPECT_EQ(Search(dlg), (Ids{1, 3}));
    ClickComboRow(dlg, kGroup, 0);
    ClickComboRow(dlg, kType, 1);
    // Type 1 belongs to batch 10, which holds slides 1, 2 and 5: the slide's type is found through
    // its batch.
    EXPECT_EQ(Search(dlg), (Ids{1, 2, 5}));
    ClickComboRow(dlg, kType, 0);
    ClickComboRow(dlg, kBatch, 2);
    EXPECT_EQ(dlg.ItemAs<hostrel::CSSDBCombo>(kBatch)->GetText(), "BATCH011");
    EXPECT_EQ(Search(dlg), (Ids{3, 4}));
    ClickComboRow(dlg, kBatch, 0);

    // Project nodes: the whole tree, one branch, a label with a quote; a
    // tree without nodes searches nothing.
    ClickComboRow(dlg, kTree, 2);
    EXPECT_EQ(dlg.ItemAs<hostrel::CSSDBCombo>(kTree)->GetText(), "Project A");
    // Nodes 1.1, 1.2 and 1.3' hold slides 2, 4 and 5. Slide 1's entry on 1.1 has ObjectType 1 and
    // is not counted, and slide 3 hangs in another tree.
    EXPECT_EQ(Search(dlg), (Ids{2, 4, 5}));
    ClickComboRow(dlg, kNode, 1);  // Branch, 1.1
    // The node list is sorted by description, so row 1 is "Branch", where only slide 2 hangs as a
    // slide.
    EXPECT_EQ(Search(dlg), (Ids{2}));
    ClickComboRow(dlg, kNode, 3);  // Quoted branch, 1.3'
    EXPECT_EQ(Search(dlg), (Ids{5}));
    ClickComboRow(dlg, kTree, 1);
    EXPECT_EQ(Search(dlg), (Ids{-1}));
    EXPECT_EQ(FoundIds(dlg), (Ids{5}));  // the previous rows stay
    ClickComboRow(dlg, kTree, 0);
    arrabel::testing::ClickOn(dlg, platform::IDCANCEL);
  });
  seekwell::KivSearchDialog(nullptr, nullptr, nullptr);
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(SlideSearch, ADayEndsAtOneMinuteToMidnight) {
  WhenShown([](Dialog& dlg) {
    Choose(dlg, kDateField, 1);
    EXPECT_TRUE(dlg.IsItemEnabled(kDate));
    EXPECT_TRUE(dlg.IsItemEnabled(kDateRelation));
    struct Case {
      int relation;
      const char* typed;
      Ids found;
    };
    // Analysed at 00:00:00, 23:59:00 and 23:59:30 of 05/01/2001, 23:59:59
    // the day before and midnight the day after.
    const Case cases[] = {
        {seekwell::DateOn, "5/1/2001", {1, 2}},
        {seekwell::DateAfter, "05/01/2001", {3, 5}},
        {seekwell::DateBefore, "05/01/2001", {4}},
        {seekwell::DateOn, "04/30/2001", {}},  // 23:59:59 lies past the day's end
        {seekwell::DateAfter, "04/30/2001", {1, 2, 3, 4, 5}},
        {seekwell::DateOn, "05/01/2001 10:15", {1, 2}},
    };
    // The day runs from 00:00:00 to 23:59:00. For 05/01 that takes slides 1 and 2, while slide 3
    // at 23:59:30 falls under "after" together with slide 5. For 04/30, slide 4 at 23:59:59 is
    // past the end, so "on" finds nothing and "after" finds all five.
    for (const Case& c : cases) {
      // The relation constants serve directly as indexes into the list.
      arrabel::testing::PickIndex(dlg, kDateRelation, c.relation);
      arrabel::testing::TypeOver(dlg, kDate, c.typed);
      // An empty list here means that the search ran and found nothing; a refused date would give
      // {-1} instead.
      EXPECT_EQ(Search(dlg), c.found) << c.typed << " " << c.relation;
      EXPECT_EQ(dlg.ItemText(kDate).size(), 10u) << c.typed;  // written back as MM/DD/YYYY
    }
    // The last case typed "05/01/2001 10:15"; the time is dropped when the date is written back.
    EXPECT_EQ(dlg.ItemText(kDate), "05/01/2001");
    arrabel::testing::ClickOn(dlg, platform::IDCANCEL);
  });
  seekwell::KivSearchDialog(nullptr, nullptr, nullptr);
}

TEST_F(SlideSearch, IncompleteCriteriaWarnAndSearchNothing) {
  BoxScript boxes;
  // The messages stand in the order in which the script below provokes them.
  boxes.Expect("No KIV search criteria was specified.")
      .Expect("No probe search criteria was specified.")
      .Expect("No date was specified.")
      .Expect("Date is incorrect format. Please re-enter.")
      .Expect("Requested Plate Group not found.");
  WhenShown([](Dialog& dlg) {
    Choose(dlg, kKivField, 1);
    EXPECT_EQ(Search(dlg), (Ids{-1}));
    // Each criterion is switched off once it has warned, so that the next message can only come
    // from the next criterion.
    Choose(dlg, kKivField, 0);
    Choose(dlg, kProbeField, 1);
    // Text made of blanks alone counts as no text.
    arrabel::testing::TypeOver(dlg, kProbeText, "   ");
    EXPECT_EQ(Search(dlg), (Ids{-1}));
    Choose(dlg, kProbeField, 0);
    Choose(dlg, kDateField, 2);
    // The box starts out with the server's date, so it has to be emptied to get the "no date"
    // message instead of a search.
    arrabel::testing::TypeOver(dlg, kDate, "");
    EXPECT_EQ(Search(dlg), (Ids{-1}));
    arrabel::testing::TypeOver(dlg, kDate, "abc");
    EXPECT_EQ(Search(dlg), (Ids{-1}));
    Choose(dlg, kDateField, 0);

    // A batch barcode is complete at 8 characters.
    auto* batch = dlg.ItemAs<hostrel::CSSDBCombo>(kBatch);
    // The list shows the text of its current row, which has to go before a barcode is typed.
    batch->SetText("");
    arrabel::testing::TypeInto(dlg, kBatch, "BATCH01");
    // With seven characters the barcode is unfinished, and Search stays off so that no half-typed
    // batch is searched.
    EXPECT_FALSE(dlg.IsItemEnabled(kSearch));
    arrabel::testing::TypeInto(dlg, kBatch, "1");
    EXPECT_TRUE(dlg.IsItemEnabled(kSearch));
    // The eighth character completes "BATCH011", which is looked up at once and becomes the
    // current row without a click in the list.
    EXPECT_EQ(hostrel::GetComboRow(batch), 2);
    EXPECT_EQ(Search(dlg), (Ids{3, 4}));
    batch->SetText("");
    arrabel::testing::TypeInto(dlg, kBatch, "NOSUCHBC");
    // An unknown barcode brings up the fifth message, and the text falls back to the batch chosen
    // before, so Search can be used again.
    EXPECT_EQ(batch->GetText(), "BATCH011");
    EXPECT_TRUE(dlg.IsItemEnabled(kSearch));
    arrabel::testing::ClickOn(dlg, platform::IDCANCEL);
  });
  seekwell::KivSearchDialog(nullptr, nullptr, nullptr);
  const auto shown = boxes.Shown();
  // Must hold before the five boxes are read by index.
  ASSERT_EQ(shown.size(), 5u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(shown[i].caption, "Find KIV");
  EXPECT_EQ(shown[4].caption, "Find KIV");
}

TEST_F(SlideSearch, ChooserHandsBackTheChosenSlideOnlyOnOk) {
  WhenShown([](Dialog& dlg) {
    Search(dlg);
    // Slides are listed by id from 1, so row 3 is slide 4.
    SelectGridRows(dlg, kGrid, {3});
    EXPECT_EQ(dlg.ItemText(kSelected), "KIV00004");
    arrabel::testing::ClickOn(dlg, platform::IDOK);
  });
  EXPECT_EQ(seekwell::KivSearchDialog(nullptr, nullptr, nullptr), 4);

  WhenShown([](Dialog& dlg) {
    Search(dlg);
    SelectGridRows(dlg, kGrid, {1});
    arrabel::testing::ClickOn(dlg, platform::IDCANCEL);
  });
  // A row was selected, but Cancel discards it and 0 comes back.
  EXPECT_EQ(seekwell::KivSearchDialog(nullptr, nullptr, nullptr), 0);

  WhenShown([](Dialog& dlg) {
    Search(dlg);
    arrabel::testing::ClickOn(dlg, platform::IDOK);
  });
  // OK without a selected row also gives 0, so a caller sees no difference from Cancel.
  EXPECT_EQ(seekwell::KivSearchDialog(nullptr, nullptr, nullptr), 0);

  // A double click on a row picks it: its first press selects the row, as
  // for any user's double click.
  WhenShown([](Dialog& dlg) {
    Search(dlg);
    auto* grid = dlg.ItemAs<hostrel::CSSDBGrid>(kGrid);
    // No OK click follows: the double click itself closes the dialog, and row 1 is slide 2.
    ASSERT_TRUE(arrabel::testing::DoubleClickCell(*grid, 1, 1));
  });
  EXPECT_EQ(seekwell::KivSearchDialog(nullptr, nullptr, nullptr), 2);
}

}  // namespace

namespace {

// A caller dialog that records being told of new rows.
class CallerDialog : public hostrel::CBaseDlg {
 public:
  CallerDialog() : CBaseDlg(platform::ui::DialogTemplate{"Caller", 0, 0, {}}) {}
  // Only records the argument, so that the tests can count the notifications.
  void SetModified(int modified) override { modifiedCalls.push_back(modified); }
  std::vector<int> modifiedCalls;
};

TEST_F(SlideSearch, ApplyAppendsTheSelectedSlidesToTheCallersGridOnce) {
  CallerDialog caller;
  hostrel::CSSDBGrid callerGrid;
  // The columns stand in the same order as in the search's own grid, where column 4 holds the
  // first sample's name and column 7 the batch barcode.
  seekwell::SetColumns(callerGrid, {{"ID", false},
                                    {"KIV", true},
                                    {"KIV Type", true},
                                    {"Probe1", true},
                                    {"Probe1 Name", true},
                                    {"Probe2", true},
                                    {"Probe2 Name", true},
                                    {"Plate Group", true},
                                    {"Analyze Date", true}});
  // The caller already holds slide 5, so a later apply that includes it meets a duplicate from
  // outside this dialog.
  hostrel::SSAddItem(&callerGrid, "5\tKIV00005", -1);
  BoxScript boxes;
  // Three applies are scripted: slides 1 and 3 are both new, the same two again add 0 of 2, and of
  // slides 5 and 4 only 4 is new, so 1 of 2.
  boxes.Expect("2 item(s) added.")
      .Expect("Duplicate values are not allowed.\n0 of 2 item(s) were added.")
      .Expect("Duplicate values are not allowed.\n1 of 2 item(s) were added.");
  WhenShown([](Dialog& dlg) {
    EXPECT_EQ(dlg.Title(), "Multiple KIV Selection");
    Search(dlg);
    SelectGridRows(dlg, kGrid, {0, 2});
    EXPECT_TRUE(dlg.IsItemEnabled(platform::IDOK));
    arrabel::testing::ClickOn(dlg, platform::IDOK);
    // Applying clears the selection but leaves the dialog open, so each further apply needs rows
    // to be picked afresh.
    EXPECT_FALSE(dlg.IsItemEnabled(platform::IDOK));
    EXPECT_TRUE(dlg.isVisible());
    // The same rows picked again (a click, then a Ctrl-click): nothing added, the caller not told.
    auto* grid = dlg.ItemAs<hostrel::CSSDBGrid>(kGrid);
    // The plain click starts a new selection, and SelectGridRows then adds row 2 to it.
    ASSERT_TRUE(arrabel::testing::ClickCell(*grid, 0, 1));
    SelectGridRows(dlg, kGrid, {2});
    arrabel::testing::ClickOn(dlg, platform::IDOK);
    // Slide 5 is already the caller's.
    ASSERT_TRUE(arrabel::testing::ClickCell(*grid, 4, 1));
    SelectGridRows(dlg, kGrid, {3});
    arrabel::testing::ClickOn(dlg, platform::IDOK);
    arrabel::testing::ClickOn(dlg, platform::IDCANCEL);
  });
  EXPECT_EQ(seekwell::KivSearchDialog(&caller, &callerGrid, nullptr), platform::IDCANCEL);
  // Three applies but two calls: the one that added nothing does not mark the caller as modified.
  EXPECT_EQ(caller.modifiedCalls, (std::vector<int>{1, 1}));
  std::vector<std::string> ids;
  for (long r = 0; r < callerGrid.GetRows(); ++r) ids.push_back(hostrel::GetColText(&callerGrid, r, 0));
  // The caller's own row stays first, and new rows go to the end in the order they were applied.
  EXPECT_EQ(ids, (std::vector<std::string>{"5", "1", "3", "4"}));
  EXPECT_EQ(hostrel::GetColText(&callerGrid, 1, 1), "KIV00001");
  EXPECT_EQ(boxes.Shown()[0].caption, "KIV Selection");
}

TEST_F(SlideSearch, ApplyWithOnlyACallerCacheCopiesBetweenTheCaches) {
  CallerDialog caller;
  hostrel::CDBQueryResults callerCache;
  callerCache.Init(9);
  BoxScript boxes;
  boxes.Expect("1 item(s) added.");
  WhenShown([](Dialog& dlg) {
    Search(dlg);
    SelectGridRows(dlg, kGrid, {1});
    arrabel::testing::ClickOn(dlg, platform::IDOK);
    arrabel::testing::ClickOn(dlg, platform::IDCANCEL);
  });
  // With no grid given, the rows go straight into the caller's cache, and the caller is still told
  // of the change.
  seekwell::KivSearchDialog(&caller, nullptr, &callerCache);
  EXPECT_EQ(caller.modifiedCalls, (std::vector<int>{1}));
  // Must hold before row 0 is read.
  ASSERT_EQ(callerCache.NumRows(), 1);
  // The selected grid row 1 is slide 2.
  EXPECT_EQ(callerCache.Get(0, 0), "2");
  EXPECT_EQ(callerCache.Get(0, 1), "KIV00002");
  // Codes travel as codes: the batch type's id, not its name.
  EXPECT_EQ(callerCache.Get(0, 2), "1");
}

}  // namespace
