// Grids and combos whose rows live in a query-result cache filled from the
// server: the control's reads, moves and edits served from the cache, rows
// inserted and deleted with cache and control in step, and the helpers that
// find, select and take scanned barcodes.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QTableView>
#include <algorithm>
#include <filesystem>

#include "dialogmanager/Hostrel.h"
#include "platform/ui/Dialog.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace hostrel;
using arrabel::testing::BoxScript;

namespace {

// Ten rows: id, an 8-character barcode, a name (the cache trims the blanks around it).
const std::string kTenRows = "SELECT g, 'BC00000' || g, ' name ' || g || ' ' FROM generate_series(0, 9) g ORDER BY g";

// Each test gets its own fixture object and so a freshly read cache of ten rows, numbered 0 to 9
// like their ids; edits made in one test do not reach the next.
class GridBridge : public ::testing::Test {
 protected:
  // The connection is global to the library, so it is set once, before the first SetUp opens a
  // query.
  static void SetUpTestSuite() { SetGlobalConnection(arrabel::testing::Dsn(), arrabel::testing::TheServer().user, ""); }
  void SetUp() override { ASSERT_EQ(cache.Open("", kTenRows), 1) << cache.GetError(); }
  template <class Control>
  void Bind(Control& control) {
    // Adding at the current column count appends, so control column i shows cache column i.
    for (int i = 0; i < cache.NumCols(); ++i)
      control.GetColumns().Add(control.GetCols()).SetCaption("C" + std::to_string(i));
    control.SetDataMode(CSSDataWidget::UnboundMode);
    // The control goes on reading from this cache. As a fixture member it outlives the controls
    // that the tests declare locally.
    ConnectUnboundControl(control, cache);
    control.SetRows(cache.NumRows());
  }
  CDBQueryResults cache;
};

// The bridge uses the cache's row number as bookmark, so this list tells which rows were delivered
// and in what order.
std::vector<int> Bookmarks(const CSSRowBuffer& b) {
  std::vector<int> out;
  for (long i = 0; i < b.GetRowCount(); ++i) out.push_back(b.GetBookmark(i).toInt());
  return out;
}

TEST_F(GridBridge, ReadsDeliverTheRowsAskedForFromEitherEnd) {
  struct Case {
    QVariant start;
    int prior;
    short readType;
    std::vector<int> rows;
  };
  // Without a start a read begins at the first row, or at the last when reading backwards. A start
  // row is itself left out: from 8 forwards only 9 remains, from 1 backwards only 0. The buffer
  // has room for four rows, which ends the open reads.
  const Case cases[] = {
      {QVariant(), 0, 0, {0, 1, 2, 3}}, {QVariant(), 1, 0, {9, 8, 7, 6}}, {QVariant(8), 0, 0, {9}},
      {QVariant(1), 1, 0, {0}},         {QVariant(), 0, 1, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    CSSRowBuffer buffer(4, 3, c.readType);
    QVariant start = c.start;
    UpdateUnboundControl(cache, &buffer, &start, c.prior);
    EXPECT_EQ(Bookmarks(buffer), c.rows);
    EXPECT_EQ(buffer.GetBookmark(0).typeId(), QMetaType::Int);
    // Read type 1 delivers bookmarks alone and leaves the values null.
    if (c.readType == 0)
      EXPECT_EQ(buffer.GetValue(0, 1).toString().toStdString(), cache.Get(c.rows[0], 1));
    else
      EXPECT_TRUE(buffer.GetValue(0, 1).isNull());
  }
  CDBQueryResults empty;
  empty.Init(2);
  CSSRowBuffer buffer(4, 2);
  // An empty cache delivers no rows, and a null start is accepted.
  UpdateUnboundControl(empty, &buffer, nullptr, 0);
  EXPECT_EQ(buffer.GetRowCount(), 0);

  QVariant start, location;
  UpdatePositionUnboundControl(cache, &start, 5, &location);
  EXPECT_EQ(start.typeId(), QMetaType::Int);
  // A null start counts as row 0 and is rewritten as such, so moving by 5 gives 5.
  EXPECT_EQ(start.toInt(), 0);
  EXPECT_EQ(location.toInt(), 5);
  // The same variable is start and result here, so the start must be read before the result is
  // written: 5 + 100 gives 105.
  UpdatePositionUnboundControl(cache, &location, 100, &location);
  EXPECT_EQ(location.toInt(), 105);  // the control clamps, not the bridge
}

TEST_F(GridBridge, GridShowsScrollsAndWritesEditsIntoTheCache) {
  BoundGrid grid;
  Bind(grid);
  grid.resize(400, 150);
  grid.show();
  // Lets the show and paint events run, so the grid is laid out before its cells are compared.
  QApplication::processEvents();
  EXPECT_EQ(grid.Table()->model()->data(grid.Table()->model()->index(3, 1)).toString(), "BC000003");
  grid.MoveRecords(4);
  EXPECT_EQ(GetGridRow(&grid), 4);
  grid.MoveRecords(50);
  // Moves are relative to the current row: 0 + 4 gives 4, while 4 + 50 stops at the last row, 9.
  EXPECT_EQ(GetGridRow(&grid), 9);

  // An edited cell reaches the cache; the other columns stay as they were.
  SetCellText(&grid, "renamed", 2, 2);
  EXPECT_EQ(cache.Get(2, 2), "renamed");
  EXPECT_EQ(cache.Get(2, 1), "BC000002");
  EXPECT_EQ(cache.IsDirty(2), 1);
  EXPECT_EQ(GetColText(&grid, 2, 2), "renamed");
  // Rows end at 9 and columns at 2. A place outside is answered with this text, which callers must
  // not take for a cell's content.
  EXPECT_EQ(GetColText(&grid, 10, 0), "{INVALID COLUMN OR ROW}");
  EXPECT_EQ(GetColText(&grid, 0, 3), "{INVALID COLUMN OR ROW}");

  // Rows the dialog inserts, replaces and deletes keep the grid in step.
  long row = InsertUnboundRow(grid, &cache, "100\tBC000100\tnew", -1, 1);
  // The new row lands at the top, so the old rows move down by one and the count goes from 10 to
  // 11.
  EXPECT_EQ(row, 0);
  EXPECT_EQ(grid.GetRows(), 11);
  EXPECT_EQ(GetColText(&grid, 0, 1), "BC000100");
  UpdateUnboundRow(grid, &cache, "101\tBC000101\tchanged", 0);
  EXPECT_EQ(GetColText(&grid, 0, 2), "changed");
  // Redrawing must be on again after the row helpers, or the grid would stay frozen.
  EXPECT_TRUE(grid.GetRedraw());
  QVariant last(10);
  // Row 10 is the last of eleven. Its deletion makes row 9 current, and the bookmark passed in is
  // changed to match.
  EXPECT_EQ(DeleteUnboundRow(grid, &cache, last), 9);
  EXPECT_EQ(last.toInt(), 9);
  EXPECT_EQ(grid.GetRows(), 10);
  EXPECT_EQ(GetGridRow(&grid), 9);
  arrabel::testing::SaveScreenshot(grid, "unbound-grid-over-cache");
}

TEST_F(GridBridge, ScrollingUpReadsTheRowsAboveBackwards) {
  CDBQueryResults many;
  ASSERT_EQ(many.Open("", "SELECT g, 'row ' || g FROM generate_series(0, 199) g ORDER BY g"), 1) << many.GetError();
  BoundGrid grid;
  grid.GetColumns().Add(0);
  grid.GetColumns().Add(1);
  grid.SetDataMode(CSSDataWidget::UnboundMode);
  ConnectUnboundControl(grid, many);
  grid.SetRows(many.NumRows());
  struct Read {
    bool prior;
    std::vector<int> rows;
  };
  std::vector<Read> reads;
  // Records the direction and rows of each read. It is connected after ConnectUnboundControl
  // because Qt runs slots in the order of connection, so the buffer is already filled when it is
  // looked at.
  QObject::connect(&grid, &CSSDataWidget::UnboundReadData, [&reads](CSSRowBuffer* buffer, QVariant*, bool prior) {
    reads.push_back({prior, Bookmarks(*buffer)});
  });
  grid.resize(300, 150);
  grid.show();
  QApplication::processEvents();
  QTableView* table = grid.Table();
  table->scrollToBottom();
  // Paints at once instead of waiting for the event loop, so the reads that the scrolling causes
  // have happened before the checks.
  table->viewport()->repaint();
  ASSERT_FALSE(reads.empty());
  // The row at the top pixel of the page; its number depends on the row height, so the checks
  // below are relative to it.
  const int bottomTop = table->rowAt(0);
  ASSERT_GT(bottomTop, 150);

  // A few rows up: the rows above the ones read come bottom first.
  reads.clear();
  auto scrollTo = [table](int row) {
    table->scrollTo(table->model()->index(row, 0), QAbstractItemView::PositionAtTop);
    table->viewport()->repaint();
  };
  // If the page began at row 195, it now begins at 192: the read has to start at 194, the row just
  // above those known, and run down through 192.
  scrollTo(bottomTop - 3);
  const int top = table->rowAt(0);
  ASSERT_EQ(top, bottomTop - 3);
  ASSERT_FALSE(reads.empty());
  EXPECT_TRUE(reads[0].prior);
  ASSERT_FALSE(reads[0].rows.empty());
  EXPECT_EQ(reads[0].rows[0], bottomTop - 1);
  // Sorted when walked from the back means the rows came in descending order.
  EXPECT_TRUE(std::is_sorted(reads[0].rows.rbegin(), reads[0].rows.rend()));
  EXPECT_NE(std::find(reads[0].rows.begin(), reads[0].rows.end(), top), reads[0].rows.end());
  // Rows read backwards must still land in their own places in the grid.
  for (int r = top; r < bottomTop; ++r)
    EXPECT_EQ(table->model()->data(table->model()->index(r, 1)).toString().toStdString(), many.Get(r, 1));

  // Far up in one move: read backwards from the bottom of the page shown.
  reads.clear();
  scrollTo(20);
  ASSERT_FALSE(reads.empty());
  EXPECT_TRUE(reads[0].prior);
  EXPECT_EQ(table->model()->data(table->model()->index(20, 1)).toString(), "row 20");

  // Scrolling down again reads forwards.
  reads.clear();
  scrollTo(100);
  ASSERT_FALSE(reads.empty());
  EXPECT_FALSE(reads[0].prior);
  // The jump leaves out the rows between, so the forward read starts at the new top row itself.
  EXPECT_EQ(reads[0].rows.front(), 100);
}

TEST_F(GridBridge, SelectionHelpersReportRowsInSelectionOrder) {
  BoundGrid grid;
  Bind(grid);
  grid.show();
  // Picked out of row order on purpose, to tell selection order from row order in the checks
  // below.
  for (int r : {6, 2, 8}) {
    SetGridRow(&grid, r);
    SelectCurrentGridRow(&grid, 1);
  }
  int low = -1, high = -1;
  EXPECT_EQ(NumItemsSelected(&grid, &low, &high), 3);
  // The lowest and highest row numbers, not the first and last selected.
  EXPECT_EQ(low, 2);
  EXPECT_EQ(high, 8);
  // The 42 must be gone afterwards: the helper replaces the vector's content and does not append.
  std::vector<int> rows{42};
  EXPECT_EQ(GetSelGridItems(grid, rows), 3);
  EXPECT_EQ(rows, (std::vector<int>{6, 2, 8}));
  EXPECT_EQ(GetFirstSelectedRow(&grid), 6);
  EXPECT_EQ(GetSelGridRowsValue(&grid, 2, &cache), "name 6, name 2, name 8");
  // Without a cache the texts come from the grid and must be the same.
  EXPECT_EQ(GetSelGridRowsValue(&grid, 2, nullptr), "name 6, name 2, name 8");
  SetGridRow(&grid, 2);
  // A 0 takes the current row out of the selection; 6 and 8 keep their order.
  SelectCurrentGridRow(&grid, 0);
  EXPECT_EQ(GetSelGridRowsValue(&grid, 1, nullptr), "BC000006, BC000008");
  ClearSelected(&grid);
  EXPECT_EQ(GetFirstSelectedRow(&grid), -1);
  EXPECT_EQ(GetSelGridRowsValue(&grid, 1, nullptr), "");

  // A grid's find trims its cells; a combo's does not.
  EXPECT_EQ(SSFindItem(&grid, "NAME 4", 2), 4);
  // The search ignores case and works without a control. An empty text finds nothing, although
  // every text contains it.
  EXPECT_EQ(UnboundFindItem(nullptr, cache, "bc000007", 1), 7);
  EXPECT_EQ(UnboundFindItem(nullptr, cache, "", 1), -1);
  CSSDBGrid plainGrid;
  CSSDBCombo plainCombo;
  plainGrid.GetColumns().Add(0);
  plainCombo.GetColumns().Add(0);
  SSAddItem(&plainGrid, "x", -1);
  SSAddItem(&plainGrid, " abc ", -1);
  SSAddItem(&plainCombo, " abc ", -1);
  // The cell " abc " equals "ABC" once trimmed. The combo compares it with its blanks, so only "
  // ABC " finds it.
  EXPECT_EQ(SSFindItem(&plainGrid, "ABC", 0), 1);
  EXPECT_EQ(SSFindItem(&plainCombo, "ABC", 0), -1);
  EXPECT_EQ(SSFindItem(&plainCombo, " ABC ", 0), 0);

  // Columns added at the end, removed only when they exist.
  AddColumn(&grid, "Extra", 0, -1.0f, -1);
  EXPECT_EQ(grid.GetCols(), 4);
  EXPECT_FALSE(grid.GetColumns().Item(3).GetVisible());
  // The fourth column has index 3, so 4 is just past the end: nothing is removed and 0 comes back.
  EXPECT_EQ(RemoveColumn(&grid, 4), 0);
  EXPECT_EQ(grid.GetCols(), 4);
}

TEST_F(GridBridge, ComboShowsTheDisplayColumnOfTheRowChosen) {
  BoundCombo combo;
  combo.SetDataFieldList("Column 1");
  Bind(combo);
  combo.resize(200, 24);
  combo.show();
  // A negative row falls back to row 0.
  EXPECT_EQ(SelectUnboundComboItem(&combo, -3, cache), 0);
  EXPECT_EQ(combo.GetText(), "BC000000");
  EXPECT_EQ(SelectComboItem(&combo, "BC000005", 1), 5);
  EXPECT_EQ(combo.GetText(), "BC000005");
  // A text that is not found also selects row 0, so the result alone does not tell a miss from a
  // match in the first row.
  EXPECT_EQ(SelectComboItem(&combo, "nothing", 1), 0);
  EXPECT_EQ(GetComboRow(&combo), 0);
  EXPECT_EQ(combo.GetText(), "BC000000");

  long row = InsertUnboundRow(combo, &cache, "50\tBC000050\tfifty", 0, 1);
  // Here the new row goes to the end, after 0 to 9, and becomes the current one.
  EXPECT_EQ(row, 10);
  EXPECT_EQ(GetComboRow(&combo), 10);
  EXPECT_EQ(combo.GetText(), "BC000050");

  // The user picks a row from the drop-down.
  combo.SetListAutoValidate(true);
  combo.DropDown();
  QApplication::processEvents();
  EXPECT_TRUE(combo.IsDroppedDown());
  EXPECT_EQ(combo.Table()->model()->data(combo.Table()->model()->index(3, 2)).toString(), "name 3");
  // Emits the view's signal as a click on the row would. The click is in column 0, yet the text
  // comes from display column 1.
  combo.Table()->clicked(combo.Table()->model()->index(3, 0));
  EXPECT_EQ(combo.GetText(), "BC000003");

  // Deleting the last row makes the new last row current; the only row leaves no text.
  QVariant last(10);
  EXPECT_EQ(DeleteUnboundRow(combo, &cache, last), 9);
  EXPECT_EQ(combo.GetText(), "BC000009");
  CDBQueryResults one;
  ASSERT_EQ(one.Open("", "SELECT 1, 'BC000001'"), 1);
  BoundCombo single;
  single.SetDataFieldList("Column 1");
  single.GetColumns().Add(0);
  single.GetColumns().Add(1);
  single.SetDataMode(CSSDataWidget::UnboundMode);
  ConnectUnboundControl(single, one);
  single.SetRows(1);
  SelectUnboundComboItem(&single, 0, one);
  QVariant only(0);
  // With no row left there is nothing to select, hence -1. A second deletion on the emptied cache
  // gives -1 again.
  EXPECT_EQ(DeleteUnboundRow(single, &one, only), -1);
  EXPECT_EQ(single.GetText(), "");
  EXPECT_EQ(DeleteUnboundRow(single, &one, only), -1);

  CDBQueryResults none;
  none.Init(2);
  BoundCombo empty;
  // Without any rows the fallback to row 0 is not possible, so both helpers return -1.
  EXPECT_EQ(SelectComboItem(&empty, "x", 0), -1);
  EXPECT_EQ(SelectUnboundComboItem(&empty, 0, none), -1);
}

TEST_F(GridBridge, ScannedBarcodeSelectsItsRowOnlyWhenComplete) {
  BoundCombo combo;
  combo.SetDataFieldList("Column 1");
  Bind(combo);
  combo.show();
  // Row 2 is the current barcode to which the rejected scans below return.
  SelectUnboundComboItem(&combo, 2, cache);

  combo.SetText("BC00000");  // 7 characters: still typing
  EXPECT_FALSE(ProcessSScomboScanBarcode(combo, "Plates", true, &cache, nullptr));
  EXPECT_EQ(combo.GetText(), "BC00000");
  EXPECT_EQ(GetComboRow(&combo), 2);

  combo.SetText("BC0000077");  // 9 characters: back to the current barcode
  EXPECT_FALSE(ProcessSScomboScanBarcode(combo, "Plates", true, &cache, nullptr));
  EXPECT_EQ(combo.GetText(), "BC000002");
  // The restored text is selected, so the next scan overwrites it instead of adding to it.
  EXPECT_EQ(combo.Edit()->selectedText(), "BC000002");

  {
    // The braces limit the script to the one scan that brings up a message: "ZZ999999" has the
    // full 8 characters but is in no row.
    BoxScript boxes;
    boxes.Expect("Requested Barcode not found.");
    combo.SetText("ZZ999999");
    EXPECT_FALSE(ProcessSScomboScanBarcode(combo, "Plates", true, &cache, nullptr));
    EXPECT_EQ(combo.GetText(), "BC000002");
  }
  // The lookup must work with the cache and without it. The cast gives both list entries one type,
  // which the loop needs to deduce its list.
  for (CDBQueryResults* results : {&cache, static_cast<CDBQueryResults*>(nullptr)}) {
    // Back to row 2, so that the second round has to move the row again.
    SelectUnboundComboItem(&combo, 2, cache);
    combo.SetText("bc000007");
    EXPECT_TRUE(ProcessSScomboScanBarcode(combo, "Plates", true, results, nullptr));
    EXPECT_EQ(GetComboRow(&combo), 7);
    // The row is found regardless of case, but the edit keeps the text as scanned.
    EXPECT_EQ(combo.GetText(), "bc000007");
  }
}

TEST_F(GridBridge, UnboundGridPrintsTheCachedRowsWithTheDialogsHeaderAndFooter) {
  BoundGrid grid;
  Bind(grid);
  QObject::connect(&grid, &CSSDBGrid::PrintBegin,
                   [](CSSPrintInfo* info) { SetPrintHeaderAndFooter(info, "Barcodes <date>", "Page <page number>"); });
  // The process id keeps test programs running side by side from writing to the same file.
  auto pdf = std::filesystem::temp_directory_path() / ("bridge-print-" + std::to_string(::getpid()) + ".pdf");
  grid.SetPrintOutputFile(pdf.string());
  // The day may turn while it prints: either day's date is the print's.
  const QDate before = QDate::currentDate();
  ASSERT_EQ(grid.PrintData(CSSDBGrid::PrintAllRows, false, false), 1);
  const QDate after = QDate::currentDate();
  std::string text;
  // The "-" sends the extracted text to standard output, where it is collected for the checks.
  ASSERT_EQ(arrabel::testing::RunProgram({"pdftotext", pdf.string(), "-"}, &text), 0);
  std::filesystem::remove(pdf);
  EXPECT_TRUE(text.find("Barcodes " + before.toString("MM/dd/yyyy").toStdString()) != std::string::npos ||
              text.find("Barcodes " + after.toString("MM/dd/yyyy").toStdString()) != std::string::npos)
      << text;
  EXPECT_NE(text.find("Page 1"), std::string::npos);
  EXPECT_NE(text.find("BC000009"), std::string::npos);
}

TEST_F(GridBridge, DialogTablesMakeControlsThatAQueryRebinds) {
  const platform::ui::DialogTemplate t{
      "Grid", 300, 200, {{1000, platform::ui::ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"}}};
  platform::ui::Dialog dialog(t);
  // The control is made by the class name in the template; the cast proves that the name yields a
  // grid that can be bound.
  auto* grid = dynamic_cast<BoundGrid*>(dialog.Item(1000));
  ASSERT_NE(grid, nullptr);
  Bind(*grid);
  // The 0 only says that the query was started; its rows are read on another thread.
  ASSERT_EQ(cache.ASyncOpen("", kTenRows, grid, nullptr), 0);
  cache.WaitForDoneEvent();
  // Has to follow the wait: it hands the finished result's row count to the grid.
  cache.UpdateControlRows();
  EXPECT_EQ(grid->GetRows(), 10);
  EXPECT_EQ(GetColText(grid, 9, 1), "BC000009");
}

}  // namespace
