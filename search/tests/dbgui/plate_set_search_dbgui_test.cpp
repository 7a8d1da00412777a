// The plate-set window: it has its fields but no search, so the chooser
// hands back 0 and the multiple selection appends nothing.

#include "SearchFixture.h"
#include "search/Seekwell.h"
#include "search/seekwell/SearchFrame.h"
#include "testing/TestingUi.h"

using namespace searchtest;
using platform::ui::Dialog;

namespace {

enum : int { kSelected = 1138, kSearch = 1141, kGrid = 1006 };

class PlateSetSearch : public SearchTest {};

TEST_F(PlateSetSearch, ChooserHandsBackNothingAndMultipleSelectionAppendsNothing) {
  WhenShown([](Dialog& dlg) {
    EXPECT_EQ(dlg.Title(), "Find Plate Set");
    EXPECT_EQ(dlg.ItemText(kSelected), "0");
    EXPECT_EQ(dlg.ItemText(seekwell::IDC_GRID_CAPTION), "Found PlateSets");
    arrabel::testing::ClickOn(dlg, kSearch);
    EXPECT_TRUE(GridColumn(dlg, kGrid, 0).empty());
    arrabel::testing::ClickOn(dlg, platform::IDOK);
  });
  EXPECT_EQ(seekwell::PlateSetSearchDialog(nullptr, nullptr, nullptr), 0);

  // A cache without a grid runs the chooser too.
  hostrel::CDBQueryResults cache;
  cache.Init(2);
  WhenShown([](Dialog& dlg) {
    EXPECT_EQ(dlg.ItemText(kSelected), "0");
    arrabel::testing::ClickOn(dlg, platform::IDCANCEL);
  });
  EXPECT_EQ(seekwell::PlateSetSearchDialog(nullptr, nullptr, &cache), 0);

  hostrel::CSSDBGrid grid;
  seekwell::SetColumns(grid, {{"ID", false}, {"Name", true}});
  WhenShown([](Dialog& dlg) { arrabel::testing::ClickOn(dlg, platform::IDOK); });
  EXPECT_EQ(seekwell::PlateSetSearchDialog(nullptr, &grid, &cache), platform::IDOK);
  EXPECT_EQ(grid.GetRows(), 0);
  EXPECT_EQ(cache.NumRows(), 0);
}

}  // namespace
