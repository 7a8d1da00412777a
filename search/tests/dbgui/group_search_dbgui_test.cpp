// The group picker: every group of the kind listed, the chosen ones added
// to the caller's grid without duplicates, OK and Cancel results.

#include "SearchFixture.h"
#include "search/Seekwell.h"
#include "search/seekwell/SearchFrame.h"
#include "testing/TestingUi.h"

using namespace searchtest;
using arrabel::testing::BoxScript;
using platform::ui::Dialog;

namespace {

enum : int { kInstruction = 1030, kGroups = 1003, kOk = 1031, kCancel = 1032 };

class GroupSearch : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    // The names test the display: blanks around "Alpha genes" and a quote in "Beta's genes".
    // "Gamma" belongs to user 3 and is not shared, yet the picker is expected to list it. The
    // single KIV group tells whether the kinds are kept apart.
    Sql(R"(
INSERT INTO cust01.tblGeneGroup (NumericID, Name, OwnerID, Shared) VALUES
  (1, ' Alpha genes ', 7, 0), (2, 'Beta''s genes', 3, 1), (3, 'Gamma', 3, 0);
INSERT INTO cust01.tblKivGroup (NumericID, Name, OwnerID, Shared) VALUES (4, 'Slides of May', 7, 0);
)");
    seekwell::SetColumns(callerGrid, {{"ID", false}, {"Name", true}});
    // The caller already holds group 2, so choosing it again in the picker is the duplicate case.
    hostrel::SSAddItem(&callerGrid, "2\tBeta's genes", -1);
  }
  // Reads column 0 of the caller's grid in row order, so the checks see where a new group was
  // placed as well as which ones are there.
  std::vector<std::string> CallerIds() {
    std::vector<std::string> ids;
    for (long r = 0; r < callerGrid.GetRows(); ++r) ids.push_back(hostrel::GetColText(&callerGrid, r, 0));
    return ids;
  }
  hostrel::CSSDBGrid callerGrid;
};

TEST_F(GroupSearch, ListsEveryGroupOfTheKindAndAddsOnlyNewOnes) {
  BoxScript boxes;
  boxes.Expect("Duplicate values are not allowed.\n1 of 2 item(s) were added.");
  WhenShown([](Dialog& dlg) {
    EXPECT_EQ(dlg.Title(), "Find Gene Groups");
    EXPECT_EQ(dlg.ItemText(kInstruction), "Select one or more Gene Groups and click OK to add them to the list.");
    EXPECT_EQ(dlg.ItemText(seekwell::IDC_GRID_CAPTION), "Gene Groups");
    auto names = GridColumn(dlg, kGroups, 1);
    std::sort(names.begin(), names.end());  // as the database returns them
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha genes", "Beta's genes", "Gamma"}));
    auto ids = GridColumn(dlg, kGroups, 0);
    // The rows are looked up by id, since the order of the list is not relied on. Group 1 is new
    // to the caller and group 2 is the duplicate, which gives "1 of 2".
    const int alpha = static_cast<int>(std::find(ids.begin(), ids.end(), "1") - ids.begin());
    const int beta = static_cast<int>(std::find(ids.begin(), ids.end(), "2") - ids.begin());
    SelectGridRows(dlg, kGroups, {alpha, beta});
    arrabel::testing::ClickOn(dlg, kOk);
  });
  // The call returns 1 after OK, even though one of the chosen groups was refused; Cancel gives 2.
  EXPECT_EQ(seekwell::GroupSearchDialog(nullptr, &callerGrid, nullptr, "Gene Group"), 1);
  // The row that was there stays first and the new one is appended. Its name arrives without the
  // blanks stored around it.
  EXPECT_EQ(CallerIds(), (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(hostrel::GetColText(&callerGrid, 1, 1), "Alpha genes");
  EXPECT_EQ(boxes.Shown()[0].caption, "Arrabel");
}

TEST_F(GroupSearch, OkWithoutASelectionAddsNothingAndCancelEndsWithCancel) {
  BoxScript boxes;
  WhenShown([](Dialog& dlg) {
    EXPECT_EQ(dlg.Title(), "Find KIV Groups");
    EXPECT_EQ(GridColumn(dlg, kGroups, 1), (std::vector<std::string>{"Slides of May"}));
    arrabel::testing::ClickOn(dlg, kOk);
  });
  EXPECT_EQ(seekwell::GroupSearchDialog(nullptr, &callerGrid, nullptr, "KIV Group"), 1);
  WhenShown([](Dialog& dlg) {
    SelectGridRows(dlg, kGroups, {0});
    arrabel::testing::ClickOn(dlg, kCancel);
  });
  EXPECT_EQ(seekwell::GroupSearchDialog(nullptr, &callerGrid, nullptr, "KIV Group"), 2);
  // Neither OK without a selection nor Cancel with one changed the caller's grid, and no box was
  // shown.
  EXPECT_EQ(CallerIds(), (std::vector<std::string>{"2"}));
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(GroupSearch, AKindInAnotherLetterCaseIsNotRecognised) {
  WhenShown([](Dialog& dlg) {
    // An unknown kind still opens the dialog, only with an empty list, so it has to be closed like
    // the others.
    EXPECT_TRUE(GridColumn(dlg, kGroups, 0).empty());
    arrabel::testing::ClickOn(dlg, kCancel);
  });
  EXPECT_EQ(seekwell::GroupSearchDialog(nullptr, &callerGrid, nullptr, "gene group"), 2);
}

}  // namespace
