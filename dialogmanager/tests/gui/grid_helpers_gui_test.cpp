// Grid helpers that depend on what the grid shows: the column under the
// mouse pointer, and the print of the page of rows the grid shows now.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QTableView>
#include <filesystem>

#include "dialogmanager/Hostrel.h"
#include "testing/Testing.h"

using namespace hostrel;

namespace {

// Column numbers count hidden columns too: "Hidden" (visible flag 0) keeps index 1, so "Barcode"
// is expected as 2.
TEST(GridHelpers, ColumnUnderTheMousePointer) {
  CSSDBGrid grid;
  AddColumn(&grid, "Name", 1, 80.0f, -1);
  AddColumn(&grid, "Hidden", 0, 50.0f, -1);
  AddColumn(&grid, "Barcode", 1, 60.0f, -1);
  AddColumn(&grid, "Notes", 1, 100.0f, -1);
  SSAddItem(&grid, "a\tb\tc\td", -1);
  grid.resize(400, 150);
  grid.show();
  // Runs the pending show and resize events first, so that the column positions read below are
  // those of the final layout.
  QApplication::processEvents();
  QTableView* table = grid.Table();
  // Where each column starts, in the grid's own coordinates.
  auto columnX = [&](int column) {
    return table->viewport()->mapTo(&grid, QPoint(table->columnViewportPosition(column), 0)).x();
  };
  // Five pixels below the top of the viewport, which is inside the first row and clear of the
  // header.
  const int y = table->viewport()->mapTo(&grid, QPoint(0, 5)).y();
  struct Case {
    int x;
    int column;
  };
  // The last column takes the width the others leave free; past it there is none.
  const Case cases[] = {{columnX(0) + 5, 0},
                        {columnX(2) + 30, 2},
                        {columnX(3) + 99, 3},
                        {columnX(3) + 150, 3},
                        {columnX(3) + table->columnWidth(3) + 1, -1}};
  for (const Case& c : cases) {
    // GetGridColumn takes no position, so the real pointer has to be moved, in screen coordinates.
    // The shown widths ask for 80 + 60 + 100 = 240 of a grid 400 wide, so "Notes" is stretched and
    // x 150 into it still gives 3.
    QCursor::setPos(grid.mapToGlobal(QPoint(c.x, y)));
    EXPECT_EQ(GetGridColumn(&grid), c.column) << "at x " << c.x;
  }
  EXPECT_EQ(GetGridColumn(nullptr), -1);
}

// Prints to a PDF and reads it back as text through pdftotext, whose "-" sends the text to
// standard output. The process id keeps test runs side by side from sharing a file. A failed step
// is reported, but the text gathered so far is still returned.
std::string PrintedText(CSSDBGrid& grid, short range) {
  auto pdf = std::filesystem::temp_directory_path() / ("grid-page-" + std::to_string(::getpid()) + ".pdf");
  grid.SetPrintOutputFile(pdf.string());
  EXPECT_EQ(grid.PrintData(range, false, false), 1);
  std::string text;
  EXPECT_EQ(arrabel::testing::RunProgram({"pdftotext", "-layout", pdf.string(), "-"}, &text), 0);
  std::filesystem::remove(pdf);
  return text;
}

TEST(GridHelpers, CurrentPagePrintsTheRowsTheGridShows) {
  CSSDBGrid grid;
  AddColumn(&grid, "Item", 1, 120.0f, -1);
  for (int i = 0; i < 100; ++i) {
    char row[16];
    // Three digits keep one row's text from being part of another's; unpadded, "item 5" would also
    // be found in "item 50".
    std::snprintf(row, sizeof row, "item %03d", i);
    SSAddItem(&grid, row, -1);
  }
  // The header and footer are set from the PrintBegin signal, so the connection must exist before
  // the first print. The placeholder comes out as the number, hence "Page 1" below.
  QObject::connect(&grid, &CSSDBGrid::PrintBegin,
                   [](CSSPrintInfo* info) { SetPrintHeaderAndFooter(info, "Items", "Page <page number>"); });
  grid.resize(300, 150);
  grid.show();
  QApplication::processEvents();
  grid.Table()->scrollTo(grid.Table()->model()->index(50, 0), QAbstractItemView::PositionAtTop);
  QApplication::processEvents();
  const int first = grid.Table()->rowAt(0);
  // Takes the row at the lowest pixel line of the viewport, so a row that is cut off at the bottom
  // edge still counts as shown.
  const int last = grid.Table()->rowAt(grid.Table()->viewport()->height() - 1);
  ASSERT_EQ(first, 50);
  ASSERT_GT(last, first);

  std::string page = PrintedText(grid, CSSDBGrid::PrintCurrentPage);
  EXPECT_NE(page.find("Items"), std::string::npos) << page;
  EXPECT_NE(page.find("Page 1"), std::string::npos);
  for (int i = 0; i < 100; ++i) {
    char row[16];
    std::snprintf(row, sizeof row, "item %03d", i);
    // Checks both ways: each row from first to last must be printed, and every other one, such as
    // item 049, must be missing.
    EXPECT_EQ(page.find(row) != std::string::npos, i >= first && i <= last) << row;
  }
  std::string all = PrintedText(grid, CSSDBGrid::PrintAllRows);
  EXPECT_NE(all.find("item 000"), std::string::npos);
  EXPECT_NE(all.find("item 099"), std::string::npos);
}

}  // namespace
