// The rows a user selects in a grid copied into another grid or cache
// (skipping keys already there, with the closing count message), one row
// moved up or down, and the selection removed from the grid and its cache.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTableView>

#include "dialogmanager/Hostrel.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace hostrel;
using arrabel::testing::BoxScript;

namespace {

// Five genes, keyed by name in column 0.
const std::string kGenes =
    "SELECT name, id FROM (VALUES ('Alpha', 1), ('Beta', 2), ('Gamma', 3), ('Delta', 4), ('Epsilon', 5)) v(name, id) "
    "ORDER BY id";

// A click on a row's first cell, with Ctrl to add the row to the selection.
void ClickRow(CSSDataWidget& grid, int row, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
  // A failed click is recorded with its row number but does not stop the test, so later checks may
  // fail as a consequence.
  EXPECT_TRUE(arrabel::testing::ClickCell(grid, row, 0, modifiers)) << "row " << row;
}

// Each click uses the default Ctrl modifier and so adds to the selection. The order of the list
// matters: the copy tests expect rows to arrive in the order they were clicked.
void SelectRows(CSSDataWidget& grid, std::initializer_list<int> rows) {
  for (int row : rows) ClickRow(grid, row);
}

std::vector<std::string> Column(CSSDBGrid& grid, int column) {
  std::vector<std::string> out;
  for (int r = 0; r < grid.GetRows(); ++r) out.push_back(GetColText(&grid, r, column));
  return out;
}

// Reads through Get, so a column with a look-up set yields the looked-up text and not the stored
// code.
std::vector<std::string> Column(CDBQueryResults& cache, int column) {
  std::vector<std::string> out;
  for (int r = 0; r < cache.NumRows(); ++r) out.push_back(cache.Get(r, column));
  return out;
}

// Columns must exist before SSAddItem is called, since its tab-separated text is spread over them.
void AddColumns(CSSDBGrid& grid, int count) {
  for (int i = 0; i < count; ++i) AddColumn(&grid, ("C" + std::to_string(i)).c_str(), 1, 80.0f, -1);
}

// Each test gets its own five-row cache and a visible grid bound to it. The cache is declared
// before the grid, so the grid is destroyed first and does not outlive the rows it shows.
class RowCopying : public ::testing::Test {
 protected:
  // Runs once, before any SetUp, because opening the genes query there already needs the global
  // connection.
  static void SetUpTestSuite() { SetGlobalConnection(arrabel::testing::Dsn(), arrabel::testing::TheServer().user, ""); }
  void SetUp() override {
    // A fatal failure here keeps the test body from running against an empty grid.
    ASSERT_EQ(genes.Open("", kGenes), 1) << genes.GetError();
    Bind(source, genes);
    source.resize(300, 200);
    source.show();
    // Lets the grid be laid out and shown before a test clicks on its cells.
    QApplication::processEvents();
  }
  // Gives the grid one column per cache column, connects the two, then sets the row count by hand
  // from the cache. The tests declare the cache ahead of the grid for the same reason as the
  // fixture does.
  static void Bind(CSSDBGrid& grid, CDBQueryResults& cache) {
    AddColumns(grid, cache.NumCols());
    grid.SetDataMode(CSSDataWidget::UnboundMode);
    ConnectUnboundControl(grid, cache);
    grid.SetRows(cache.NumRows());
  }
  CDBQueryResults genes;
  BoundGrid source;
};

TEST_F(RowCopying, CopyIntoAGridSkipsKeysItHoldsAndSaysHowManyWereAdded) {
  SelectRows(source, {4, 0, 2, 1, 3});

  CSSDBGrid target;
  AddColumns(target, 2);
  SSAddItem(&target, " alpha \t9", -1);  // the target's cells are compared trimmed, without case
  SSAddItem(&target, "GAMMA\t8", -1);
  {
    BoxScript boxes;
    boxes.Expect("Duplicate values are not allowed.");
    // The third argument 0 turns on the key check in column 0. The clicks select Epsilon, Alpha,
    // Gamma, Beta and Delta; Alpha and Gamma match rows already there, so three are added and the
    // result is 1. A null caption falls back to the default one.
    EXPECT_EQ(CopyGridItems(&source, &target, 0, nullptr, nullptr), 1);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Duplicate values are not allowed.\n3 of 5 item(s) were added.");
    EXPECT_EQ(boxes.Shown()[0].caption, "Arrabel");
  }
  // Appended in selection order, whole rows; the last row becomes current.
  EXPECT_EQ(Column(target, 0), (std::vector<std::string>{" alpha ", "GAMMA", "Epsilon", "Beta", "Delta"}));
  EXPECT_EQ(Column(target, 1), (std::vector<std::string>{"9", "8", "5", "2", "4"}));
  EXPECT_EQ(GetGridRow(&target), 4);
  EXPECT_TRUE(target.GetRedraw());

  {
    BoxScript boxes;
    boxes.Expect("Duplicate values are not allowed.\n0 of 5 item(s) were added.");
    // The source selection survives the first copy, so the same five rows are offered again. All
    // are now present, and a copy that adds nothing returns 0.
    EXPECT_EQ(CopyGridItems(&source, &target, 0, nullptr, "Genes"), 0);
    EXPECT_EQ(boxes.Shown()[0].caption, "Genes");
    EXPECT_EQ(target.GetRows(), 5);
  }
  {
    BoxScript boxes;
    boxes.Expect("5 item(s) added.\n");
    // With 1 as the third argument keys are not compared, so all five rows go in again: 5 + 5 =
    // 10.
    EXPECT_EQ(CopyGridItems(&source, &target, 1, nullptr, "Genes"), 1);
    EXPECT_EQ(boxes.Shown()[0].text, "5 item(s) added.\n");
    EXPECT_EQ(target.GetRows(), 10);
  }
  target.resize(300, 260);
  target.show();
  arrabel::testing::SaveScreenshot(target, "rows-copied-between-grids");

  // Nothing selected: nothing copied, no message.
  ClearSelected(&source);
  BoxScript none;
  EXPECT_EQ(CopyGridItems(&source, &target, 1, nullptr, nullptr), 0);
  EXPECT_EQ(target.GetRows(), 10);
}

TEST_F(RowCopying, CopyIntoAnUnboundGridAppendsToItsCacheAndKeepsAHiddenTargetHidden) {
  CDBQueryResults picked;
  ASSERT_EQ(picked.Open("", "SELECT 'beta', 20"), 1) << picked.GetError();
  BoundGrid target;
  Bind(target, picked);
  target.hide();
  SelectRows(source, {1, 3});

  {
    BoxScript boxes;
    boxes.Expect("Internal Error: Invalid transfer mode.");
    // An unbound grid shows its cache's rows, so a copy without that cache is refused before
    // anything is added.
    EXPECT_EQ(CopyGridItems(&source, &target, 0, nullptr, nullptr), 0);
    EXPECT_EQ(boxes.Shown()[0].caption, "Arrabel");
  }
  EXPECT_EQ(picked.NumRows(), 1);
  {
    BoxScript boxes;
    boxes.Expect("Duplicate values are not allowed.\n1 of 2 item(s) were added.");
    // Beta matches the stored 'beta' and is skipped, while Delta is appended to the cache. The
    // grid's row count follows from 1 to 2 and the new row becomes current.
    EXPECT_EQ(CopyGridItems(&source, &target, 0, &picked, nullptr), 1);
  }
  EXPECT_EQ(Column(picked, 0), (std::vector<std::string>{"beta", "Delta"}));
  EXPECT_EQ(picked.Get(1, 1), "4");
  EXPECT_EQ(target.GetRows(), 2);
  EXPECT_EQ(GetColText(&target, 1, 0), "Delta");
  EXPECT_EQ(GetGridRow(&target), 1);
  EXPECT_TRUE(target.isHidden());
}

TEST_F(RowCopying, CopyBetweenCachesComparesAndCopiesCodesNotTheirTexts) {
  // The source shows gene names in place of its codes.
  CDBQueryResults codes;
  ASSERT_EQ(codes.Open("", "SELECT id, 'note ' || id FROM generate_series(1, 5) id ORDER BY id"), 1);
  // From here Get returns the name for column 0: row 2 stores code 3 and reads as Gamma.
  ASSERT_EQ(codes.SetLookup(0, "SELECT id, name FROM (" + kGenes + ") g"), 5);
  ASSERT_EQ(codes.Get(2, 0), "Gamma");
  BoundGrid grid;
  Bind(grid, codes);
  grid.resize(300, 200);
  grid.show();
  QApplication::processEvents();

  CDBQueryResults target;
  ASSERT_EQ(target.Open("", "SELECT id, 'kept' FROM generate_series(1, 4) id ORDER BY id"), 1);
  SelectRows(grid, {0, 1, 2, 3});
  {
    BoxScript boxes;
    boxes.Expect("Duplicate values are not allowed.\n0 item(s) were added.");
    // The target holds codes 1 to 4 without a look-up. Were the shown names compared, Alpha would
    // not match 1 and all four rows would be added; a count of 0 shows that codes are compared.
    EXPECT_EQ(CopyDBQueryItems(&grid, &codes, 0, &target, nullptr), 0);
    EXPECT_EQ(boxes.Shown()[0].text, "Duplicate values are not allowed.\n0 item(s) were added.");
  }
  // Ctrl adds this row to the four still selected, so five are offered and just code 5 is new.
  ClickRow(grid, 4);
  {
    BoxScript boxes;
    boxes.Expect("Duplicate values are not allowed.\n1 item(s) were added.");
    EXPECT_EQ(CopyDBQueryItems(&grid, &codes, 0, &target, "Genes"), 1);
  }
  ASSERT_EQ(target.NumRows(), 5);
  EXPECT_EQ(target.GetInt(4, 0), 5);
  EXPECT_EQ(target.Get(4, 1), "note 5");
  EXPECT_EQ(codes.Get(4, 0), "Epsilon");  // the source's look-ups are on again
  EXPECT_EQ(grid.GetRows(), 5);           // no grid changes

  ClearSelected(&grid);
  // Clicked in reverse so that the appended codes, 2 and then 1, prove that selection order is
  // kept and not row order.
  SelectRows(grid, {1, 0});
  {
    BoxScript boxes;
    boxes.Expect("2 item(s) added.\n");
    EXPECT_EQ(CopyDBQueryItems(&grid, &codes, 1, &target, nullptr), 1);
  }
  EXPECT_EQ(target.GetInt(5, 0), 2);
  EXPECT_EQ(target.GetInt(6, 0), 1);
  ClearSelected(&grid);
  BoxScript none;
  EXPECT_EQ(CopyDBQueryItems(&grid, &codes, 1, &target, nullptr), 0);
}

TEST_F(RowCopying, MoveTakesTheOneSelectedRowUpOrDownAndKeepsItSelected) {
  CSSDBGrid grid;
  AddColumns(grid, 2);
  for (const char* row : {"A\t1", "B\t2", "C\t3"}) SSAddItem(&grid, row, -1);
  grid.resize(300, 200);
  grid.show();
  QApplication::processEvents();

  ClickRow(grid, 1, Qt::NoModifier);
  // A second argument of 1 moves the row up, 0 moves it down.
  MoveGridItems(&grid, 1);
  EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{"2", "1", "3"}));
  EXPECT_EQ(GetGridRow(&grid), 0);
  std::vector<int> selected;
  EXPECT_EQ(GetSelGridItems(grid, selected), 1);
  EXPECT_EQ(selected, std::vector<int>{0});

  MoveGridItems(&grid, 1);  // already first
  EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"B", "A", "C"}));
  MoveGridItems(&grid, 0);
  // Two moves down take B from row 0 to row 2: B A C, then A B C, then A C B.
  MoveGridItems(&grid, 0);
  EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"A", "C", "B"}));
  MoveGridItems(&grid, 0);  // already last
  EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(GetFirstSelectedRow(&grid), 2);

  // The selected row moves even when another row is current.
  ClearSelected(&grid);
  // Selecting by bookmark instead of a click lets the current row be set elsewhere. B at row 2 is
  // selected while row 0 is current; B moves up to row 1 and the current row follows it there.
  grid.GetSelBookmarks().Add(grid.AddItemBookmark(2));
  SetGridRow(&grid, 0);
  MoveGridItems(&grid, 1);
  EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(GetFirstSelectedRow(&grid), 1);
  EXPECT_EQ(GetGridRow(&grid), 1);
  ClearSelected(&grid);
  grid.GetSelBookmarks().Add(grid.AddItemBookmark(2));
  SetGridRow(&grid, 0);
  MoveGridItems(&grid, 1);
  EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"A", "C", "B"}));
  ClearSelected(&grid);
  grid.GetSelBookmarks().Add(grid.AddItemBookmark(1));
  MoveGridItems(&grid, 1);
  EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_EQ(GetFirstSelectedRow(&grid), 0);

  // C is still selected at row 0, so this Ctrl click makes two selected rows and the move is
  // refused with the order unchanged.
  ClickRow(grid, 2);
  {
    BoxScript boxes;
    boxes.Expect("You can move only one row at a time.");
    MoveGridItems(&grid, 1);
    EXPECT_EQ(boxes.Shown()[0].caption, "Move Row");
  }
  EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"C", "A", "B"}));
  ClearSelected(&grid);
  MoveGridItems(&grid, 1);
  EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"C", "A", "B"}));
}

TEST_F(RowCopying, RemoveDeletesTheSelectedRowsFromTheGridOrItsCache) {
  CDBQueryResults ten;
  // The values run from 0 to 9 like the row indexes, so the values left over tell directly which
  // rows were removed.
  ASSERT_EQ(ten.Open("", "SELECT g, 'row ' || g FROM generate_series(0, 9) g ORDER BY g"), 1);
  BoundGrid unbound;
  Bind(unbound, ten);
  unbound.resize(300, 300);
  unbound.show();
  QApplication::processEvents();
  SelectRows(unbound, {2, 7, 4});
  {
    BoxScript boxes;
    boxes.Expect("Internal Error: Invalid transfer mode.");
    EXPECT_EQ(RemoveGridItems(&unbound, nullptr), 0);
  }
  EXPECT_EQ(ten.NumRows(), 10);
  // Removed from the highest row down, the rows that go are the ones selected.
  EXPECT_EQ(RemoveGridItems(&unbound, &ten), 1);
  // Deleting in click order 2, 7, 4 would shift the later rows and take out 2, 8 and 5 instead.
  EXPECT_EQ(Column(ten, 0), (std::vector<std::string>{"0", "1", "3", "5", "6", "8", "9"}));
  EXPECT_EQ(unbound.GetRows(), 7);
  EXPECT_EQ(GetColText(&unbound, 4, 1), "row 6");
  // The selection is emptied along with the rows, so a repeated call finds nothing to remove and
  // returns 0.
  EXPECT_EQ(unbound.GetSelBookmarks().GetCount(), 0);
  EXPECT_EQ(RemoveGridItems(&unbound, &ten), 0);

  CSSDBGrid plain;
  AddColumns(plain, 1);
  for (const char* row : {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"}) SSAddItem(&plain, row, -1);
  plain.resize(300, 300);
  plain.show();
  QApplication::processEvents();
  SelectRows(plain, {2, 7, 4});
  // A grid that holds its own rows needs no cache, so null is accepted here, unlike for the
  // unbound grid above.
  EXPECT_EQ(RemoveGridItems(&plain, nullptr), 1);
  EXPECT_EQ(Column(plain, 0), (std::vector<std::string>{"r0", "r1", "r3", "r5", "r6"}));
}

TEST_F(RowCopying, DuplicateCheckLooksForTheSelectedKeysInTheOtherGrid) {
  CSSDBGrid other;
  AddColumns(other, 2);
  SSAddItem(&other, " delta \t4", -1);
  EXPECT_EQ(CheckForDuplicates(&source, &other), 0);  // nothing selected
  SelectRows(source, {0, 1});
  EXPECT_EQ(CheckForDuplicates(&source, &other), 0);
  // Adds Delta to Alpha and Beta. It matches " delta " once trimmed and compared without case, and
  // one match among the selected keys is enough for a result of 1.
  ClickRow(source, 3);
  EXPECT_EQ(CheckForDuplicates(&source, &other), 1);
}

}  // namespace
