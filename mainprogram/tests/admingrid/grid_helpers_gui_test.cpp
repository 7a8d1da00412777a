// The utilities grid helpers on real grids: search by letter (exact and
// prefix, wrapping), selection by value and index, copying selected rows
// with their TAB text, removal and the no-selection message.

#include <gtest/gtest.h>

#include "mainprogram/AdminTabs.h"
#include "mainprogram/DataAccess.h"
#include "mainprogram/GridHelpers.h"
#include "platform/ui/grid/DataWidgets.h"
#include "testing/Testing.h"

using arrabel::testing::BoxScript;
using platform::ui::CSSDBGrid;

namespace {

// Checks the grid helpers by filling real grids with TAB-separated rows and reading back their
// rows, selection and current row. Rows, Selected and Current turn grid state into plain values:
// bookmarks become row indexes, and a missing current row becomes -1. The table-driven cases build
// fresh grids, so no selection or current row carries over from one to the next. Selection and
// current row are compared separately, because a helper may change one and leave the other.
std::unique_ptr<CSSDBGrid> MakeGrid(const std::vector<std::string>& rows, int columns = 2) {
  auto grid = std::make_unique<CSSDBGrid>();
  std::vector<std::pair<std::string, std::string>> names = {{"NID", ""}, {"Name", ""}, {"Type", ""}};
  names.resize(columns);
  tessaly::SetGridColumns(*grid, names);
  for (const std::string& row : rows) grid->AddItem(row);
  return grid;
}

// Cells are read one by one and joined again, so an unset trailing cell still shows: "9\tZ" in a
// three-column grid comes back as "9\tZ\t".
std::vector<std::string> Rows(CSSDBGrid& grid) {
  std::vector<std::string> out;
  for (long r = 0; r < grid.GetRows(); ++r) {
    std::vector<std::string> cells;
    for (int c = 0; c < grid.GetCols(); ++c) cells.push_back(grid.CellText(r, c));
    out.push_back(tessaly::JoinFields(cells));
  }
  return out;
}

// Indexes follow the grid's bookmark list and are not sorted, so an expected {1, 0} also pins the
// order of selection.
std::vector<long> Selected(CSSDBGrid& grid) {
  std::vector<long> out;
  for (long i = 0; i < grid.GetSelBookmarks().GetCount(); ++i)
    out.push_back(grid.AddItemRowIndex(grid.GetSelBookmarks().Item(i)));
  return out;
}

long Current(CSSDBGrid& grid) {
  return grid.AddItemRowIndex(grid.GetBookmark());
}

const std::vector<std::string> kNames = {"1\talpha", "2\tBeta", "3\tapple", "4\tCherry", "5\tAvocado", "6\téclair"};

}  // namespace

TEST(GridHelpers, FindGridRowSearchesFromTheRowAfterTheCurrentOneAndWraps) {
  struct Case {
    long current;  // -1: none
    std::vector<long> selectedBefore;
    const char* text;
    bool exact, selectFirst;
    bool found;
    long currentAfter;
    std::vector<long> selectedAfter;
  };
  // A hit replaces the selection: from row 0 with row 3 selected, "A" passes Beta, stops at apple
  // and leaves {2}. A miss keeps the current row and the selection, except that selectFirst adds
  // row 0: {1} becomes {1, 0} while row 3 stays current.
  const Case cases[] = {
      {-1, {}, "A", false, false, true, 0, {0}},
      {0, {3}, "A", false, false, true, 2, {2}},
      {2, {}, "a", false, false, true, 4, {4}},
      {4, {}, "A", false, false, true, 0, {0}},  // past the last row: from the top
      {1, {}, "b", false, false, true, 1, {1}},  // only the current row matches
      {5, {}, "É", false, false, true, 5, {5}},  // a prefix of characters, any case
      {-1, {}, "apple", true, false, true, 2, {2}},
      {3, {1}, "Apple", true, false, false, 3, {1}},  // exact is case-sensitive
      {3, {1}, "Apple", true, true, false, 3, {1, 0}},
      {3, {}, "Z", false, false, false, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.current));
    auto grid = MakeGrid(kNames);
    if (c.current >= 0) grid->SetBookmark(grid->AddItemBookmark(c.current));
    for (long row : c.selectedBefore) tessaly::SelectRowByIndex(row, *grid);
    // Starts as the opposite of the expected answer, so a call that leaves found unwritten fails
    // the case.
    bool found = !c.found;
    tessaly::FindGridRow(*grid, "Name", c.text, found, c.exact, c.selectFirst);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(Current(*grid), c.currentAfter);
    EXPECT_EQ(Selected(*grid), c.selectedAfter);
  }
  // With no rows, selectFirst has no row 0 to add, and found must still be cleared.
  auto empty = MakeGrid({});
  bool found = true;
  tessaly::FindGridRow(*empty, "Name", "A", found, false, true);
  EXPECT_FALSE(found);
  EXPECT_TRUE(Selected(*empty).empty());
}

TEST(GridHelpers, SelectRowByValueAndByIndex) {
  struct Case {
    const char* text;
    long current;
    std::vector<long> selected;
  };
  const Case cases[] = {
      {"apple", 2, {4, 2}},
      {"Apple", 0, {4}},  // case-sensitive: no row, the grid on its first row
      {"nope", 0, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto grid = MakeGrid(kNames);
    // Row 3 is neither outcome, so both a hit (row 2) and a miss (row 0) must visibly move the
    // current row.
    grid->SetBookmark(grid->AddItemBookmark(3));
    tessaly::SelectRowByIndex(4, *grid);
    tessaly::SelectRowByValue(*grid, "Name", c.text);
    EXPECT_EQ(Current(*grid), c.current);
    EXPECT_EQ(Selected(*grid), c.selected);
  }
  auto grid = MakeGrid(kNames);
  // Six names have indexes 0 to 5, so this one is just past the end and must select nothing.
  tessaly::SelectRowByIndex(static_cast<long>(kNames.size()), *grid);
  EXPECT_TRUE(Selected(*grid).empty());
  EXPECT_EQ(Current(*grid), -1);
}

TEST(GridHelpers, CopySelectedRowsAddsTabJoinedRowsBeforeTheFirstSelectedDestinationRow) {
  struct Case {
    bool skipDuplicates;
    unsigned mask;
    std::vector<long> source;  // selection order
    bool destinationSelection;
    std::vector<std::string> rows;
  };
  // Duplicates are judged by the first column, against rows already there and rows just copied: in
  // the first case "2\tB2\t2" is dropped after "2\tB\t1", and "3\tC2\t2" because the destination
  // holds a 3. Mask bits choose columns from the lowest up, so 7 copies all three and 3 leaves the
  // third empty.
  const Case cases[] = {
      {true, 7, {0, 1, 2, 3}, true, {"9\tZ\t", "1\tA\t1", "2\tB\t1", "3\tC\t"}},
      {true, 7, {2, 1}, false, {"9\tZ\t", "3\tC\t", "2\tB2\t2"}},
      {false, 7, {1, 3}, false, {"9\tZ\t", "3\tC\t", "2\tB\t1", "3\tC2\t2"}},
      {false, 3, {0}, true, {"9\tZ\t", "1\tA\t", "3\tC\t"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.source));
    auto source = MakeGrid({"1\tA\t1", "2\tB\t1", "2\tB2\t2", "3\tC2\t2"}, 3);
    auto destination = MakeGrid({"9\tZ", "3\tC"}, 3);
    for (long row : c.source) tessaly::SelectRowByIndex(row, *source);
    // Without a selected destination row the copies go to the end.
    if (c.destinationSelection) tessaly::SelectRowByIndex(1, *destination);
    tessaly::CopySelectedRows(*source, *destination, c.skipDuplicates, c.mask);
    EXPECT_EQ(Rows(*destination), c.rows);
  }
}

TEST(GridHelpers, RemovalCellsAndMissingSelection) {
  auto grid = MakeGrid(kNames);
  // Selected out of row order on purpose: deleting by stale indexes 4, 0, 2 would hit Cherry
  // instead of apple on the last step.
  tessaly::SelectRowByIndex(4, *grid);
  tessaly::SelectRowByIndex(0, *grid);
  tessaly::SelectRowByIndex(2, *grid);
  tessaly::RemoveSelectedRows(*grid);
  EXPECT_EQ(Rows(*grid), (std::vector<std::string>{"2\tBeta", "4\tCherry", "6\téclair"}));
  EXPECT_FALSE(tessaly::HasSelectedRow(*grid));

  {
    BoxScript boxes;
    boxes.Expect("Error: No rows are selected");
    EXPECT_EQ(tessaly::GetSelectedCellText(*grid, "NID"), "");
  }
  tessaly::SetCellText(*grid, "Date", 1, "Name");
  EXPECT_EQ(tessaly::GetRowCellValue(*grid, "Name", 1), "Date");
  // A row or column that does not exist reads as empty text here, while GetRowCellValue throws for
  // an unknown column.
  EXPECT_EQ(tessaly::GetCellText(*grid, 7, "Name"), "");
  EXPECT_EQ(tessaly::GetCellText(*grid, 0, "Nope"), "");
  EXPECT_THROW(tessaly::GetRowCellValue(*grid, "Nope", 0), tessaly::ArrabelError);
  tessaly::RemoveAllRows(*grid);
  EXPECT_TRUE(tessaly::IsGridEmpty(*grid));
  EXPECT_EQ(Current(*grid), -1);
}

TEST(GridHelpers, FieldLimitsCountCharactersNotBytes) {
  struct Case {
    std::string text;
    int limit;
    std::string cut;
  };
  // These 300 characters take 600 bytes; a cut at 255 bytes would split the 128th character.
  const std::string e300 = [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += "é";
    return s;
  }();
  const Case cases[] = {
      {"abc", 255, "abc"},
      {e300, 255, e300.substr(0, 255 * 2)},  // two bytes a character
      {"a\U0001F600b", 2, "a\U0001F600"},    // one character outside the basic plane
      {"", 255, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(tessaly::CutCharacters(c.text, c.limit), c.cut);
}
