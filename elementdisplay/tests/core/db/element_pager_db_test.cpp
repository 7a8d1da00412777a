// The element pager on a slide of 45 elements: the key query, the pages of
// 22 read through the element view, the cache, cancel and the failures.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ElementDb.h"
#include "dialogmanager/Pausewin.h"
#include "dialogmanager/pausewin/BoxProbe.h"
#include "elementdisplay/image/Pager.h"
#include "testing/Waiting.h"

namespace {

using arrabel::testing::BoxScript;
using elementdb::Sql;
using namespace std::chrono_literals;

// Runs the element pager against a real database. Before each test the fixture writes a slide of
// 45 elements afresh and gives the pager a query that lists them from the highest location down.
// Run carries out the key query, and the GetCell calls after it make the pager fetch pages of 22
// rows, which the tests follow through the counts of page reads and cached pages. Tests that need
// another selection change the pager's query before running it.
constexpr int kSlide = 6701;

// Rows count from 1 and the order is descending, so row r holds location 46 - r unless a test
// changes the query: row 1 is location 45 and row 16 is location 30.
class ElementPager : public ::testing::Test {
 protected:
  void SetUp() override {
    elementdb::ConfigureSession();
    // Leftovers of an earlier run are deleted before the inserts. Wells 1 to 30 have the genes
    // 6761 to 6790 and wells 31 to 45 have none. Twelve wells fill a plate row, so well 30 is in
    // row C, as (30 - 1) / 12 is 2, and in column 29 % 12 + 1 = 6. The signals and differences are
    // computed from the location, so a value read from the wrong row shows at once.
    Sql("DELETE FROM Cust01.tblElement WHERE KivID = 6701; DELETE FROM Cust01.tblKIV WHERE NumericID = 6701;"
        "DELETE FROM Cust01.tblProbe WHERE NumericID IN (6711, 6712); DELETE FROM Cust01.tblPlate WHERE NumericID = "
        "6751;"
        "DELETE FROM Cust01.tblWell WHERE PlateID = 6751; DELETE FROM Cust01.tblGene WHERE NumericID BETWEEN 6760 AND "
        "6799;"
        "DELETE FROM Cust01.tblKivGroupDtls WHERE KivID = 6701;"
        "INSERT INTO Cust01.tblKIV (NumericID, Barcode, Probe1ID, Probe2ID) VALUES (6701, 'K6701', 6711, 6712);"
        "INSERT INTO Cust01.tblProbe (NumericID, Name) VALUES (6711, 'Liver'), (6712, 'Kidney');"
        "INSERT INTO Cust01.tblPlate (NumericID, Barcode) VALUES (6751, 'PL6751');"
        "INSERT INTO Cust01.tblGene (NumericID, Name) SELECT 6760 + g, 'Gene ' || g FROM generate_series(1, 30) g;"
        "INSERT INTO Cust01.tblWell (PlateID, WellID, GeneID, PlateRow, PlateCol)"
        " SELECT 6751, w, CASE WHEN w <= 30 THEN 6760 + w END, chr(64 + (w - 1) / 12 + 1), (w - 1) % 12 + 1"
        " FROM generate_series(1, 45) w;"
        "INSERT INTO Cust01.tblElement (KivID, Location, PlateID, WellID, P1Signal, P1STB, P1Coverage, P2Signal,"
        " P2CalibSignal, P2STB, P2Coverage, DiffExpr, CalibDiffExpr, Type, Valid)"
        " SELECT 6701, l, 6751, l, 1000 + l, 20 + l, 50, 2000 + l, 3000 + l, 30, 60, l - 20, l - 10, 0, 1"
        " FROM generate_series(1, 45) l");
    pager_.Query().from = " FROM Cust01.dbo.tblElement Element ";
    pager_.Query().where = " WHERE Element.KivID = 6701";
    pager_.Query().order = " ORDER BY Element.Location DESC";
  }
  // Closes the wait box also for a test that calls DoQuery itself or stops early.
  void TearDown() override { pausewin::KillPausewin(); }

  long Run() {
    const long n = pager_.DoQuery(nullptr, image::CElementPager::kRetrieving);
    pausewin::KillPausewin();  // the window's job once its first screen is filled
    return n;
  }

  image::CElementPager pager_;
};

TEST_F(ElementPager, PagesOf22AreReadOnceAndHoldTheViewsColumnsInTheirPlaces) {
  ASSERT_EQ(Run(), 45);
  EXPECT_EQ(pager_.GetCell(1, 10), "45");  // the key query's order
  // The query brings the keys alone; a page is read when one of its cells is first asked for.
  EXPECT_EQ(pager_.PageReads(), 1);
  // Row 16 is location 30, the last with a gene, so its gene columns are filled: 6760 + 30 is
  // 6790. Row 1 is location 45, which has none, and its column 2 is empty. Columns 0 and 1 of row
  // 1 are 45 - 20 and 45 - 10. Rows 23, 44 and 45 lie at the borders of the pages.
  struct Cell {
    int row, column;
    const char* text;
  } cells[] = {
      {1, 0, "25"},    {1, 1, "35"},       {45, 0, "-19"},    {1, 2, ""},       {16, 2, "6790"},   {16, 3, "Gene 30"},
      {16, 4, "6751"}, {16, 5, "C"},       {16, 6, "6"},      {16, 7, "Liver"}, {16, 8, "Kidney"}, {16, 9, "6701"},
      {16, 10, "30"},  {16, 11, "1030"},   {16, 12, "50"},    {16, 13, "50"},   {16, 14, "2030"},  {16, 15, "3030"},
      {16, 16, "30"},  {16, 17, "60"},     {16, 18, "K6701"}, {16, 19, ""},     {16, 20, "6711"},  {16, 21, "6712"},
      {16, 22, "0"},   {16, 23, "PL6751"}, {16, 24, "30"},    {16, 25, ""},     {23, 10, "23"},    {44, 10, "2"},
      {45, 10, "1"},
  };
  for (const Cell& c : cells) EXPECT_EQ(pager_.GetCell(c.row, c.column), c.text) << c.row << "," << c.column;
  // Rows 1-22, 23-44 and 45: three statements, the last with one real key.
  EXPECT_EQ(pager_.PageReads(), 3);
  EXPECT_EQ(pager_.CachedPages(), 3u);
  for (int row = 45; row >= 1; --row) pager_.GetCell(row, 10);
  EXPECT_EQ(pager_.PageReads(), 3);  // scrolling back reads nothing
  // A row past the end gives an empty text and leaves the row count as it was.
  EXPECT_EQ(pager_.GetCell(46, 10), "");
  EXPECT_EQ(pager_.RowCount(), 45);

  pager_.SetCell(2, 0, "edited");
  EXPECT_EQ(pager_.GetCell(2, 0), "edited");
}

TEST_F(ElementPager, AKeyListedTwiceGivesItsRowTwice) {
  // Two group rows for the slide make the join list each key twice, so three locations give six
  // keys. Both places of a key must be filled from the page.
  Sql("INSERT INTO Cust01.tblKivGroupDtls (KivID, KivGroupID) VALUES (6701, 1), (6701, 2)");
  pager_.Query().from = " FROM Cust01.dbo.tblElement Element , Cust01.dbo.tblKivGroupDtls KivGroupDtls ";
  pager_.Query().where = " WHERE Element.KivID = KivGroupDtls.KivID AND Element.Location <= 3";
  ASSERT_EQ(Run(), 6);
  std::vector<std::string> rows;
  for (int row = 1; row <= 6; ++row) rows.push_back(pager_.GetCell(row, 10) + "/" + pager_.GetCell(row, 11));
  EXPECT_EQ(rows, (std::vector<std::string>{"3/1003", "3/1003", "2/1002", "2/1002", "1/1001", "1/1001"}));
}

TEST_F(ElementPager, PastALoweredCapThePageUsedLongestAgoGoesFirst) {
  pager_.SetPageCap(2);
  ASSERT_EQ(Run(), 45);
  // One cell from each of the three pages. Reading the third passes the cap of 2, and the page of
  // row 1, used longest ago, is dropped.
  pager_.GetCell(1, 10);
  pager_.GetCell(23, 10);
  pager_.GetCell(45, 10);
  EXPECT_EQ(pager_.CachedPages(), 2u);
  EXPECT_EQ(pager_.PageReads(), 3);
  // The two remaining pages answer from the cache, and the count of reads stays at 3. Asking for
  // row 45 before row 23 also makes the last page the next one to go.
  EXPECT_EQ(pager_.GetCell(45, 10), "1");
  EXPECT_EQ(pager_.GetCell(23, 10), "23");
  EXPECT_EQ(pager_.PageReads(), 3);
  EXPECT_EQ(pager_.GetCell(1, 10), "45");  // read again
  EXPECT_EQ(pager_.PageReads(), 4);
  EXPECT_EQ(pager_.CachedPages(), 2u);
}

TEST_F(ElementPager, CancelDuringTheKeyQueryKeepsThePreviousKeys) {
  ASSERT_EQ(Run(), 45);
  EXPECT_EQ(pager_.GetCell(1, 10), "45");
  // The sleep holds the key query on the server long enough for the cancel to arrive while it
  // runs.
  pager_.Query().where = " WHERE Element.KivID = 6701 AND 1 = (SELECT 1 FROM pg_sleep(20))";
  // DoQuery blocks this thread, so the button is pressed from another one. It waits for the box
  // and then for the statement to show up on the server, since a press before that would not test
  // the cancelling of a running query.
  std::thread user([] {
    for (int i = 0; i < 1000 && !pausewin::probe::QueryBox(100ms); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(arrabel::testing::WaitForStatement("pg_sleep(20)"));
    pausewin::probe::PressCancel();
  });
  const auto started = std::chrono::steady_clock::now();
  // A cancelled query answers -1, which sets it apart from the 0 of a query that fails or finds
  // nothing.
  EXPECT_EQ(pager_.DoQuery(nullptr, image::CElementPager::kSorting), -1);
  // The thread must be joined before it is destroyed, or the program would be terminated. The
  // checks before this line are EXPECTs, which do not leave the test early.
  user.join();
  // Ended before the statement would have.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  EXPECT_EQ(pager_.RowCount(), 45);
  EXPECT_EQ(pager_.GetCell(1, 10), "45");
  // The page of row 45 was not read before the cancel, so this value shows that the old keys
  // survived and not just a cached page.
  EXPECT_EQ(pager_.GetCell(45, 10), "1");
}

TEST_F(ElementPager, AQueryWithoutElementsSaysSoAndKeepsThePreviousResult) {
  ASSERT_EQ(Run(), 45);
  pager_.GetCell(1, 10);
  pager_.Query().where = " WHERE Element.KivID = -1";
  {
    BoxScript boxes;
    boxes.Expect("The query did not return any elements.");
    EXPECT_EQ(Run(), 0);
  }
  // Row 2 is location 44 of the first query: neither the empty result nor the failed statement
  // below replaces the keys.
  EXPECT_EQ(pager_.GetCell(2, 10), "44");
  pager_.Query().where = " WHERE Element.NoSuchColumn = 1";
  {
    BoxScript boxes;
    boxes.Expect("Element Query Failed.\n");
    EXPECT_EQ(Run(), 0);
  }
  EXPECT_EQ(pager_.GetCell(2, 10), "44");
}

TEST_F(ElementPager, AKeyWithoutItsViewRowLeavesItsPageEmptyUntilTheNextQuery) {
  ASSERT_EQ(Run(), 45);
  // Deleted after the key query, location 30 is still among the keys as row 16 but has no row in
  // the view.
  Sql("DELETE FROM Cust01.tblElement WHERE KivID = 6701 AND Location = 30");
  {
    BoxScript boxes;
    boxes.Expect("Unable to retrieve KIV data.\nData associated with the KIV may be missing.");
    // Row 3's own element still exists, but it shares its page with row 16, and one missing row
    // fails the whole page.
    EXPECT_EQ(pager_.GetCell(3, 10), "");  // rows 1-22 hold locations 45 to 24
  }
  EXPECT_EQ(pager_.GetCell(1, 10), "");
  EXPECT_EQ(pager_.GetCell(22, 10), "");
  EXPECT_EQ(pager_.PageReads(), 1);  // the failed page is not read again
  // The next page holds locations 23 to 2 and is not touched by the missing element.
  EXPECT_EQ(pager_.GetCell(23, 10), "23");
  ASSERT_EQ(Run(), 44);
  EXPECT_EQ(pager_.GetCell(1, 10), "45");
}

}  // namespace

namespace {

TEST_F(ElementPager, ASlideGroupDisplaySortedByASavedOrderReadsTheGroupsTimeColumns) {
  Sql("INSERT INTO Cust01.tblKivGroupDtls (KivID, KivGroupID, Interval, Units) VALUES (6701, 67, 12, 'hours');"
      "DELETE FROM KIVConfig.tblSortOrderDtls WHERE SortOrderID = 6790; DELETE FROM KIVConfig.tblSortOrder WHERE"
      " NumericID = 6790;"
      "INSERT INTO KIVConfig.tblSortOrder (NumericID, Name, Shared, OwnerID, Series) VALUES (6790, 'AAA by gene', 1,"
      " 1, '0');"
      "INSERT INTO KIVConfig.tblSortOrderDtls (SortOrderID, SeqOrder, FieldName, SortOrder) VALUES"
      " (6790, 1, 'Gene.Name', 'ASC/DESC'), (6790, 2, 'Element.Location', 'ASC')");
  // Makes the pager's query use the order just inserted and not a list read before it.
  image::ForgetSortOrders();
  ASSERT_EQ(image::InitializeElementDisplay("KivGroupDtls.KivGroupID = 67 AND Element.KivID = 6701", 1, 0, 67), 1);
  image::OptimizeElementDisplayQuery(0, 1);
  image::PendingQuery& pending = image::ThePendingQuery();
  pending.sortDescending = 0;
  pending.hideElements = 0;
  image::PrepareSortedQuery();
  // "ASC/DESC" takes its direction from sortDescending, here 0 and so ascending; the plain "ASC"
  // of the second item is fixed.
  ASSERT_EQ(pending.order, " ORDER BY Gene.Name ASC, Element.Location ASC");
  pager_.Query() = pending;
  ASSERT_EQ(Run(), 45);
  // Elements without a gene sort first, as the server that the texts were
  // written for sorts NULLs; then "Gene 1", "Gene 10", ...
  EXPECT_EQ(pager_.GetCell(1, 10), "31");
  // Locations 31 to 45 have no gene and fill rows 1 to 15, so row 16 is the first with one,
  // location 1.
  EXPECT_EQ(pager_.GetCell(16, 3), "Gene 1");
  // Columns 25 and 26 carry the slide's Interval and Units in its group; column 25 is empty in the
  // test without a group.
  EXPECT_EQ(pager_.GetCell(16, 25), "12");
  EXPECT_EQ(pager_.GetCell(16, 26), "hours");
  EXPECT_EQ(pager_.GetCell(16, 19), "");
  EXPECT_EQ(pager_.GetCell(16, 24), "1");
  // Keeps this test's saved order from reaching the tests after it.
  image::ForgetSortOrders();
}

}  // namespace
