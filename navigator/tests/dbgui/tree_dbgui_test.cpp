// The navigator's tree on a small customer and production fixture: the
// outline, folders loaded on first opening with their counts, the owner
// filter, refresh and find, the counts of finished list queries, the search
// lists filled from the slide search, and a customer id with a quote.

#include <QApplication>
#include <filesystem>
#include <functional>

#include "NavigatorFixture.h"
#include "navigator/navigator/FindTreeItemDlg.h"
#include "search/seekwell/SearchFrame.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace navtest;
using arrabel::testing::BoxScript;
using arrabel::testing::PumpUntil;
using navigator::TreeItemInfo;
using platform::ui::Dialog;

namespace {

struct OutlineRow {
  std::vector<std::string> path;
  int kind;
  std::vector<std::string> children;
  std::string keyText;
};

TEST_F(NavigatorTest, TheOutlineHasItsLabelsAndKinds) {
  Open();
  EXPECT_EQ(ChildLabels(0),
            (std::vector<std::string>{"Array Designs", "Data Groups", "Find", "Hierarchy", "Production"}));
  const OutlineRow rows[] = {
      {{"Array Designs"}, 0, {"Dummy"}, ""},
      {{"Data Groups"}, 15, {"Array Groups", "Plate Groups", "Sample Groups", "Gene Groups"}, ""},
      {{"Data Groups", "Array Groups"}, 16, {"Private", "Public", "Series"}, ""},
      {{"Data Groups", "Array Groups", "Private"}, 1, {"Dummy"}, ""},
      {{"Data Groups", "Array Groups", "Public"}, 2, {"Dummy"}, ""},
      {{"Data Groups", "Array Groups", "Series"}, 3, {}, ""},
      {{"Data Groups", "Plate Groups"}, 18, {"Custom", "Standard"}, ""},
      {{"Data Groups", "Plate Groups", "Custom"}, 6, {"Dummy"}, ""},
      {{"Data Groups", "Plate Groups", "Standard"}, 7, {"Dummy"}, ""},
      {{"Data Groups", "Sample Groups"}, 19, {"Private", "Public"}, ""},
      {{"Data Groups", "Sample Groups", "Private"}, 8, {"Dummy"}, ""},
      {{"Data Groups", "Sample Groups", "Public"}, 9, {"Dummy"}, ""},
      {{"Data Groups", "Gene Groups"}, 17, {"Private", "Public"}, ""},
      {{"Data Groups", "Gene Groups", "Private"}, 4, {"Dummy"}, ""},
      {{"Data Groups", "Gene Groups", "Public"}, 5, {"Dummy"}, ""},
      {{"Find"}, 10, {"Arrays", "Plates", "Samples", "Genes"}, ""},
      {{"Find", "Arrays"}, 11, {}, " 0 AND 1=0 "},
      {{"Find", "Plates"}, 13, {}, " 0 AND 1=0 "},
      {{"Find", "Samples"}, 14, {}, " 0 AND 1=0 "},
      {{"Find", "Genes"}, 12, {}, " 0 AND 1=0 "},
      {{"Hierarchy"}, 20, {"Projects", "Gene Function"}, ""},
      {{"Hierarchy", "Projects"}, 22, {}, ""},
      {{"Hierarchy", "Gene Function"}, 21, {}, ""},
      {{"Production"}, 23, {"PlateSets"}, ""},
      {{"Production", "PlateSets"}, 24, {"Dummy"}, ""},
  };
  for (const OutlineRow& row : rows) {
    SCOPED_TRACE(row.path.back());
    const std::int32_t item = Item(row.path);
    ASSERT_NE(item, 0);
    const TreeItemInfo& info = dlg->ItemMap().at(item);
    EXPECT_EQ(info.kind, row.kind);
    EXPECT_EQ(info.keyText, row.keyText);
    EXPECT_EQ(ChildLabels(item), row.children);
    // A folder still to load is not loaded; its placeholder carries the rows' kind.
    const bool lazy = row.children == std::vector<std::string>{"Dummy"};
    EXPECT_EQ(info.loaded, !lazy);
    if (lazy) {
      EXPECT_EQ(dlg->LazyMap().count(item), 1u);
    }
  }
  // The window opens with the designs in the list pane, the tree unselected.
  EXPECT_EQ(dlg->Pane()->CurrentItem(), Item({"Array Designs"}));
  EXPECT_EQ(dlg->Pane()->CurrentKind(), 0);
  EXPECT_EQ(dlg->Tree().GetSelectedItem(), 0);
  EXPECT_EQ(dlg->DatabaseName(), "Cust01");
}

TEST_F(NavigatorTest, OpeningAFolderReplacesTheDummyWithItsRowsOnce) {
  Open();
  const std::int32_t designs = Item({"Array Designs"});
  Expand(designs);
  // In the order the database gives them, each keyed by its NumericID.
  EXPECT_EQ(ChildLabels(designs), (std::vector<std::string>{"Mouse 5K", "Human 10K", "Human 10K B"}));
  EXPECT_EQ(dlg->ItemCount(designs), "(3)");
  std::vector<std::string> keys;
  // Each row carries the folder's query, one text for the folder and its rows.
  const navigator::ChildQuery& query = dlg->LazyMap().at(designs).childQuery;
  ASSERT_TRUE(query);
  EXPECT_EQ(*query, "SELECT Name, NumericID FROM &1.tblKivDesign");
  for (std::int32_t child : dlg->Children(designs)) {
    keys.push_back(dlg->ItemMap().at(child).keyText);
    EXPECT_EQ(dlg->ItemMap().at(child).kind, 0);
    EXPECT_EQ(dlg->ItemMap().at(child).childQuery, query);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"3", "1", "2"}));
  EXPECT_TRUE(dlg->ItemMap().at(designs).loaded);

  // Opened again: no query, the rows stay as they were.
  Sql("INSERT INTO cust01.tblKivDesign (NumericID, Name) VALUES (9, 'Rat 2K')");
  Control()->collapseItem(Control()->Item(designs));
  Expand(designs);
  EXPECT_EQ(ChildLabels(designs).size(), 3u);

  // A folder without rows ends empty with "(0)".
  const std::int32_t samplesPublic = Item({"Data Groups", "Sample Groups", "Public"});
  Expand(samplesPublic);
  EXPECT_TRUE(ChildLabels(samplesPublic).empty());
  EXPECT_EQ(dlg->ItemCount(samplesPublic), "(0)");

  // Plate groups by sign of their id; plate sets of this customer only.
  const std::int32_t custom = Item({"Data Groups", "Plate Groups", "Custom"});
  Expand(custom);
  EXPECT_EQ(ChildLabels(custom), (std::vector<std::string>{"BATCH010", "BATCH011"}));
  const std::int32_t plateSets = Item({"Production", "PlateSets"});
  Expand(plateSets);
  EXPECT_EQ(ChildLabels(plateSets), (std::vector<std::string>{"PS0001", "PS0002"}));
  EXPECT_EQ(dlg->ItemMap().at(dlg->Children(plateSets)[0]).kind, 25);
}

struct OwnerCase {
  int user;
  std::vector<std::string> folder;
  std::vector<std::string> groups;
};

TEST_F(NavigatorTest, PrivateGroupsFollowTheOwnerAndSharedOnesAreEveryones) {
  const OwnerCase cases[] = {
      {1, {"Data Groups", "Array Groups", "Private"}, {"Also mine", "Mine", "Private other", "Shared one"}},
      {7, {"Data Groups", "Array Groups", "Private"}, {"Also mine", "Mine"}},
      {1, {"Data Groups", "Array Groups", "Public"}, {"Also mine", "Shared one"}},
      {7, {"Data Groups", "Array Groups", "Public"}, {"Also mine", "Shared one"}},
      {7, {"Data Groups", "Gene Groups", "Private"}, {"Kinases"}},
      {1, {"Data Groups", "Gene Groups", "Private"}, {"Everyone", "Kinases"}},
      {7, {"Data Groups", "Sample Groups", "Private"}, {}},
      {1, {"Data Groups", "Sample Groups", "Private"}, {"Livers"}},
  };
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE("user " + std::to_string(c.user) + " " + c.folder[1] + " " + c.folder[2]);
    ConfigureSession("01", c.user);
    Open();
    EXPECT_EQ(dlg->UserId(), c.user);
    const std::int32_t folder = Item(c.folder);
    Expand(folder);
    EXPECT_EQ(ChildLabels(folder), c.groups);
  }
}

TEST_F(NavigatorTest, RefreshReloadsTheFolderAndSelectsTheSameLabelAgain) {
  Open();
  const std::int32_t designs = Item({"Array Designs"});
  Expand(designs);
  ClickLabel(dlg->ChildByLabel(designs, "Mouse 5K"));
  // Renamed in case only, and one design more: the same label is found again.
  Sql("UPDATE cust01.tblKivDesign SET Name = 'MOUSE 5k' WHERE NumericID = 3;"
      "INSERT INTO cust01.tblKivDesign (NumericID, Name) VALUES (9, 'Rat 2K')");
  // The main window's Refresh, which this window stands without, asks it so.
  EXPECT_EQ(dlg->Update(), 1);
  EXPECT_EQ(ChildLabels(designs), (std::vector<std::string>{"Human 10K", "Human 10K B", "MOUSE 5k", "Rat 2K"}));
  EXPECT_EQ(dlg->ItemCount(designs), "(4)");
  EXPECT_EQ(Control()->ItemText(dlg->Tree().GetSelectedItem()), "MOUSE 5k");
  // The old rows' records are gone with them.
  for (const auto& [item, info] : dlg->ItemMap()) EXPECT_NE(info.label, "Mouse 5K");

  // The menu's Refresh on a row whose label is gone afterwards: no selection.
  Sql("DELETE FROM cust01.tblKivDesign WHERE NumericID = 9");
  const std::int32_t rat = dlg->ChildByLabel(designs, "Rat 2K");
  ASSERT_TRUE(ChooseInTreeMenu(rat, "Refresh Array Designs"));
  EXPECT_EQ(dlg->ContextItem(), rat);
  EXPECT_EQ(ChildLabels(designs).size(), 3u);
  EXPECT_EQ(dlg->Tree().GetSelectedItem(), 0);

  // A right click on the background leaves the context item.
  brisklist::CBrisklistCtrl* tree = Control();
  const QPoint background(tree->viewport()->width() / 2, tree->viewport()->height() - 3);
  ASSERT_FALSE(tree->indexAt(background).isValid());
  ASSERT_TRUE(arrabel::testing::RightClickAt(*tree->viewport(), background));
  EXPECT_EQ(dlg->ContextItem(), rat);
}

struct ReselectCase {
  std::string sql;                    // run before the folder is opened
  std::vector<std::string> row;       // the row selected, then refreshed
  std::vector<std::string> selected;  // the item selected again
};

TEST_F(NavigatorTest, RefreshSelectsTheFirstItemOfTheShownKindWithTheLabel) {
  const std::vector<ReselectCase> cases = {
      // An older item of the shown kind comes before the reloaded rows.
      {"INSERT INTO cust01.tblKivDesign (NumericID, Name) VALUES (9, 'array designs')",
       {"Array Designs", "array designs"},
       {"Array Designs"}},
      // Among the rows, the first of that label in any case.
      {"INSERT INTO cust01.tblKivDesign (NumericID, Name) VALUES (9, 'mouse 5k')",
       {"Array Designs", "mouse 5k"},
       {"Array Designs", "Mouse 5K"}},
      // Older items of other kinds do not count.
      {"INSERT INTO cust01.tblKivDesign (NumericID, Name) VALUES (9, 'Private')",
       {"Array Designs", "Private"},
       {"Array Designs", "Private"}},
      // Plate sets are found while their folder is shown.
      {"", {"Production", "PlateSets", "PS0002"}, {"Production", "PlateSets", "PS0002"}},
  };
  for (const ReselectCase& c : cases) {
    SCOPED_TRACE(c.row.back());
    LayFixture();
    if (!c.sql.empty()) Sql(c.sql);
    Open();
    const std::vector<std::string> folder(c.row.begin(), c.row.end() - 1);
    Expand(Item(folder));
    ASSERT_NE(Item(c.row), 0);
    ClickLabel(Item(c.row));
    EXPECT_EQ(dlg->Update(), 1);
    ASSERT_NE(Item(c.selected), 0);
    EXPECT_EQ(dlg->Tree().GetSelectedItem(), Item(c.selected));
  }
}

struct FindCase {
  std::vector<std::string> shown;  // the item the list pane shows
  std::string text;
  bool wholeWord;
  std::string found;  // "" for none
};

struct UnaddedRowsCase {
  const char* name;
  std::vector<std::string> folder;
  // Loads the folder's rows while the control no longer has the folder, then
  // reloads it; the control then adds none of its rows.
  std::function<void(navigator::CNavigatorDlg&, std::int32_t folder)> loadAndReload;
};

TEST_F(NavigatorTest, RowsTheControlCannotAddLeaveTheTopLevelAlone) {
  const UnaddedRowsCase cases[] = {
      {"rows loaded at once under a folder gone from the control, then its children deleted",
       {"Data Groups", "Array Groups", "Series"},
       [](navigator::CNavigatorDlg& d, std::int32_t folder) {
         EXPECT_EQ(d.AttachLazyChildren("SELECT Name, NumericID FROM &1.tblKivDesign", 0, 1, folder, 0, true), 3);
         d.DeleteChildItems(folder);
       }},
      {"a placeholder attached to a folder gone from the control, then the folder refreshed",
       {"Data Groups", "Array Groups", "Series"},
       [](navigator::CNavigatorDlg& d, std::int32_t folder) {
         EXPECT_EQ(d.AttachLazyChildren("SELECT Name, NumericID FROM &1.tblKivDesign", 0, 1, folder, 0, false), 0);
         d.RefreshItem(folder, true, true, "");
       }},
      {"a folder gone from the control refreshed twice",
       {"Data Groups", "Array Groups", "Private"},
       [](navigator::CNavigatorDlg& d, std::int32_t folder) {
         d.RefreshItem(folder, true, true, "");
         d.RefreshItem(folder, true, true, "");
       }},
      {"the designs gone from the control refreshed twice",
       {"Array Designs"},
       [](navigator::CNavigatorDlg& d, std::int32_t folder) {
         d.RefreshItem(folder, true, true, "");
         d.RefreshItem(folder, true, true, "");
       }},
  };
  const std::vector<std::string> topLevel{"Array Designs", "Data Groups", "Find", "Hierarchy", "Production"};
  for (const UnaddedRowsCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    const std::int32_t folder = Item(c.folder);
    ASSERT_NE(folder, 0);
    std::vector<std::int32_t> tops;
    for (const std::string& label : topLevel) tops.push_back(Item({label}));
    ASSERT_TRUE(dlg->Tree().DeleteItem(folder));
    c.loadAndReload(*dlg, folder);
    // No row is recorded as item 0, nor listed among the folder's children.
    EXPECT_EQ(dlg->ItemMap().count(0), 0u);
    for (std::int32_t child : dlg->Children(folder)) EXPECT_NE(child, 0);
    // The top level keeps its items, in the control and in the records.
    EXPECT_EQ(dlg->Children(0), tops);
    for (std::size_t i = 0; i < tops.size(); ++i) {
      EXPECT_EQ(dlg->ItemMap().count(tops[i]), 1u);
      if (tops[i] != folder) {
        EXPECT_EQ(Control()->ItemText(tops[i]), topLevel[i]);
      }
    }
    EXPECT_NE(Item({"Data Groups", "Array Groups", "Public"}), 0);
  }
}

TEST_F(NavigatorTest, FindTreeItemSearchesTheShownKindByWholeOrPartLabel) {
  Open();
  Expand(Item({"Array Designs"}));
  Expand(Item({"Production", "PlateSets"}));
  const FindCase cases[] = {
      {{"Array Designs"}, "human 10k", true, "Human 10K"},
      {{"Array Designs"}, "  human 10k b ", true, "Human 10K B"},
      {{"Array Designs"}, "10k", false, "Human 10K"},
      {{"Array Designs"}, "10k", true, ""},
      {{"Array Designs"}, "PS0001", true, ""},
      {{"Production", "PlateSets"}, "ps0002", true, "PS0002"},
      {{"Production", "PlateSets"}, "PS", false, "PS0001"},
      {{"Production", "PlateSets"}, "0002", false, "PS0002"},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.text + (c.wholeWord ? " whole" : " part"));
    ClickLabel(Item(c.shown));
    WhenShown([&c](Dialog& d) {
      EXPECT_EQ(d.Title(), "Find Tree Item");
      EXPECT_FALSE(d.IsItemEnabled(platform::IDOK));
      arrabel::testing::TypeInto(d, navigator::IDC_FIND_TEXT, c.text);
      EXPECT_TRUE(d.IsItemEnabled(platform::IDOK));
      if (c.wholeWord) arrabel::testing::ClickOn(d, navigator::IDC_FIND_WHOLE_WORD);
      arrabel::testing::ClickOn(d, platform::IDOK);
    });
    ASSERT_TRUE(
        ChooseInTreeMenu(Item(c.shown), c.shown.back() == "PlateSets" ? "Find Plate Set..." : "Find Array Design..."));
    const std::int32_t selected = dlg->Tree().GetSelectedItem();
    EXPECT_EQ(selected ? Control()->ItemText(selected) : std::string(), c.found);
  }
  // Blanks alone leave Find disabled; Cancel changes nothing.
  const std::int32_t before = dlg->Tree().GetSelectedItem();
  WhenShown([](Dialog& d) {
    arrabel::testing::TypeInto(d, navigator::IDC_FIND_TEXT, "   ");
    EXPECT_FALSE(d.IsItemEnabled(platform::IDOK));
    EXPECT_EQ(d.ItemText(navigator::IDC_FIND_TEXT), "");
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  ASSERT_TRUE(ChooseInTreeMenu(Item({"Production", "PlateSets"}), "Find Plate Set..."));
  EXPECT_EQ(dlg->Tree().GetSelectedItem(), before);
}

TEST_F(NavigatorTest, FinishedListQueriesLabelTheirItems) {
  Open();
  // A group folder shows the count its query gives; a search list its rows.
  const std::int32_t arrayGroups = Item({"Data Groups", "Array Groups"});
  ClickLabel(arrayGroups);
  EXPECT_TRUE(PumpUntil([&] { return !dlg->ItemCount(arrayGroups).empty(); }));
  EXPECT_EQ(dlg->ItemCount(arrayGroups), "(4)");
  const std::int32_t arrays = Item({"Find", "Arrays"});
  ClickLabel(arrays);
  EXPECT_TRUE(PumpUntil([&] { return !dlg->ItemCount(arrays).empty(); }));
  EXPECT_EQ(dlg->ItemCount(arrays), "(0)");
  EXPECT_TRUE(dlg->Pane()->Cache().IsPinned(arrays));
  // An item without a record says so.
  BoxScript boxes;
  boxes.Expect("No Operation Available For Current Selection");
  // No click reaches an item without a record: the control's event, as it raises it.
  dlg->OnSelChangedTree(424242);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].caption, "Arrabel");
}

TEST_F(NavigatorTest, FindArraysAppendsTheSlidesPickedInTheSearchToThePinnedList) {
  Open();
  const std::int32_t arrays = Item({"Find", "Arrays"});
  BoxScript boxes;
  boxes.Expect("2 item(s) added.");
  PickInSlideSearch({0, 2});
  ASSERT_TRUE(ChooseInTreeMenu(arrays, "Find Arrays"));
  EXPECT_EQ(dlg->Pane()->CurrentItem(), arrays);
  hostrel::CDBQueryResults* results = dlg->Pane()->CurrentResults();
  ASSERT_NE(results, nullptr);
  ASSERT_EQ(results->NumRows(), 2);
  EXPECT_EQ(results->Get(0, 1), "KIV00001");
  EXPECT_EQ(results->Get(1, 1), "KIV00003");
  EXPECT_EQ(dlg->ItemCount(arrays), "(2)");
  // Showing other items keeps the pinned list's rows.
  for (const char* design : {"Data Groups", "Find", "Hierarchy"}) ClickLabel(Item({design}));
  ClickLabel(Item({"Data Groups", "Array Groups"}));
  ClickLabel(Item({"Data Groups", "Plate Groups"}));
  ClickLabel(Item({"Data Groups", "Sample Groups"}));
  ClickLabel(arrays);
  EXPECT_EQ(dlg->Pane()->CurrentResults(), results);
  EXPECT_EQ(results->NumRows(), 2);
  // Clear Items runs the empty query again.
  ASSERT_TRUE(ChooseInTreeMenu(arrays, "Clear Items"));
  EXPECT_TRUE(PumpUntil([&] { return dlg->ItemCount(arrays) == "(0)"; }));
  EXPECT_EQ(results->NumRows(), 0);
}

// A query whose entry leaves the cache while it runs, or after it ended but
// before its message arrived, labels nothing.
TEST_F(NavigatorTest, AnEvictedQueryGivesNoLateQueryDone) {
  Open();
  const std::int32_t folder = Item({"Hierarchy", "Projects"});
  for (bool waitForEnd : {false, true}) {
    SCOPED_TRACE(waitForEnd ? "ended" : "running");
    hostrel::CDBQueryResults* results = nullptr;
    ASSERT_TRUE(dlg->Pane()->Cache().Acquire(folder, &results, false));
    results->ASyncOpen(dlg->Pane()->DatabaseList(), "SELECT g, 'row' FROM generate_series(1, 200000) g", nullptr, dlg);
    if (waitForEnd) results->WaitForDoneEvent();
    dlg->Pane()->Cache().Remove(folder);
    QApplication::processEvents();
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(dlg->ItemCount(folder), "");
  }
}

TEST_F(NavigatorTest, ACustomerIdWithAQuoteListsItsOwnPlateSets) {
  ConfigureSession("Q'", 7);
  Open();
  EXPECT_EQ(navigator::Connection().customerId, "Q'");
  EXPECT_EQ(dlg->DatabaseName(), "Cust01");
  const std::int32_t plateSets = Item({"Production", "PlateSets"});
  Expand(plateSets);
  EXPECT_EQ(ChildLabels(plateSets), (std::vector<std::string>{"PSQUOTE"}));
  EXPECT_EQ(dlg->ItemCount(plateSets), "(1)");
}

TEST_F(NavigatorTest, AScreenshotOfTheWindow) {
  Open();
  Expand(Item({"Array Designs"}));
  Expand(Item({"Data Groups"}));
  Expand(Item({"Data Groups", "Array Groups"}));
  Expand(Item({"Find"}));
  ClickLabel(Item({"Data Groups", "Array Groups"}));
  PumpUntil([&] { return !dlg->ItemCount(Item({"Data Groups", "Array Groups"})).empty(); });
  const std::filesystem::path file = arrabel::testing::SaveScreenshot(*dlg, "navigator-window");
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace

namespace {

// A palette change of the window reaches the tree control and the list pane,
// in that order, as the window's own children.
TEST_F(NavigatorTest, APaletteChangeReachesTheTreeAndTheListPane) {
  navigator::CNavigatorDlg& window = Open();
  QWidget* tree = window.Tree().Window();
  QWidget* pane = window.Pane();
  ASSERT_NE(tree, nullptr);
  ASSERT_NE(pane, nullptr);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor(12, 34, 56));
  palette.setColor(QPalette::Text, QColor(65, 43, 21));
  window.setPalette(palette);
  QApplication::processEvents();
  for (QWidget* child : {tree, pane}) {
    EXPECT_EQ(child->palette().color(QPalette::Window), QColor(12, 34, 56));
    EXPECT_EQ(child->palette().color(QPalette::Text), QColor(65, 43, 21));
  }
}

}  // namespace
