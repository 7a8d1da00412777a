// One slide's elements stored through the library's own transaction, in
// bulk and in row mode, on the harness's server: the rows and their limits
// read back, the slide row, the roll back, and the refusals.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysislib/Spotline.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"

namespace {

using arrabel::testing::Psql;
using spotline::SElementValues;

constexpr int kBatch = 2801;
constexpr const char* kDatabases = "Cust01";

// Runs the SQL through Psql, a session apart from the library's own connection, so it sees only
// committed rows. A failure is recorded but doesn't stop the test.
std::string Query(const std::string& sql) {
  std::string out;
  EXPECT_EQ(Psql(sql, &out), 0) << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  // The trailing newlines are gone, so an expected text joins its rows with \n and has none after
  // the last row.
  return out;
}

// A six-column layout of n elements over the batch's three plates; the
// plate of element `foreign` (1-based, 0 none) is not in the batch.
std::string Layout(int n, int foreign = 0, bool foreignShort = false) {
  // The rows start after the line with the # marks; the reader's own tests expect no elements from
  // a file without such a line.
  std::string text = "[Parameters]\nColPrintSpacingMicrons=300\nPixel Plate ID Sample Row Col\n----#----\n";
  for (int i = 1; i <= n; ++i) {
    // Plates cycle 1, 2, 3 along the elements: element 4 is back on plate 1, and element 500 gives
    // 499 % 3 + 1 = 2, hence plate 2802 in the expected rows.
    const int plate = (i - 1) % 3 + 1;
    std::string barcode = i == foreign ? "ZZ999" : "PS280" + std::to_string(plate);
    if (i == 2) barcode = "ps2802";  // barcodes match without regard to case
    // The sample number is what the store writes as WellID: element 1 has sample 2, and element
    // 500 has 500 % 96 + 1 = 21.
    text += std::to_string(i) + " " + std::to_string(plate) + " " + barcode + " " + std::to_string(i % 96 + 1);
    // Leaving out the row and column makes the line a short one, which the reader marks with State
    // 2.
    if (!(i == foreign && foreignShort)) text += " B " + std::to_string(i % 12 + 1);
    text += "\n";
  }
  // The name depends on n alone, so a second layout of the same size overwrites the first. Read
  // each one before making the next.
  const auto path = platform::TempDirectory() / ("spotline-store-" + std::to_string(n) + ".pix");
  std::ofstream(path) << text;
  return path.string();
}

// Fills the library's global element list, which ConstructKIV and the updates then work on. The
// ASSERT leaves only this helper, so a failed read doesn't end the calling test.
void ReadLayout(const std::string& path) {
  int spacing = 0;
  ASSERT_EQ(spotline::ReadPixFile_2(path, spotline::elements, spacing), 0);
}

// The values of the element at a location: the limit cases first, then plain values.
SElementValues Values(int slide, int location) {
  SElementValues v;
  v.KivID = slide;
  // The stored location has to come from the layout element passed beside these values; a 99999 in
  // the table would show that the wrong one was used.
  v.Location = 99999;  // not stored
  v.P1Signal = 1000 + location;
  v.P1STB = 10 + location;
  v.P1Coverage = 20 + location;
  v.P2Signal = 2000 + location;
  v.P2STB = 30 + location;
  v.P2Coverage = 40 + location;
  v.P2CalibSignal = 3000 + location;
  v.DiffExpr = 5;
  v.CalibDiffExpr = 6;
  v.Type = location % 4;
  v.Valid = location % 2;
  // Each case breaks one or more limits, and the expected rows of the first test hold the outcome:
  // DiffExpr 1500 becomes 1000 and -2000 becomes -1000, P1STB 40000 becomes 32767, negative
  // coverage or STB becomes 0, and a Type of 7 or -1 becomes 2.
  switch (location) {
    case 1:
      v.DiffExpr = 1500;
      break;
    case 2:
      v.DiffExpr = -2000;
      v.P1STB = 40000;
      break;
    case 3:
      v.P2Coverage = -5;
      v.Type = 7;
      break;
    case 4:
      v.Type = -1;
      v.P1Coverage = 70000;
      v.P2STB = -3;
      break;
    // A zero in either ratio makes both columns NULL, so cases 5 and 6 set the zero on opposite
    // sides and give the other ratio a plain 12.
    case 5:
      v.DiffExpr = 0;
      v.CalibDiffExpr = 12;
      break;
    case 6:
      v.DiffExpr = 12;
      v.CalibDiffExpr = 0;
      break;
    case 7:  // a one-channel-zero ratio beyond the 16-bit column
      v.CalibDiffExpr = 40000;
      break;
    // The lower end of the 16-bit column: -50000 is stored as -32768. Location 500 is also the
    // last row of the first full block.
    case 500:
      v.CalibDiffExpr = -50000;
      break;
  }
  return v;
}

// Counts over the library's own connection, so rows sent but not yet committed are included,
// unlike with Query. It needs an open connection and returns -1 when the query or the read fails.
long CountInTransaction(int slide) {
  shared::CRecordset rs(spotline::PDCGetConnection());
  std::string value;
  if (!rs.Open(shared::CRecordset::forwardOnly,
               "SELECT count(*) FROM Cust01.dbo.tblElement WHERE KivID = " + std::to_string(slide)) ||
      !rs.GetFieldValue(static_cast<short>(0), value))
    return -1;
  return std::stol(value);
}

// The rows are set up once for the whole suite and outlive each test, so the tests keep to slide
// numbers of their own between 2801 and 2899. Reusing a number can upset the counts and slide
// values that another test expects.
class ElementStore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
    // The deletes clear what an earlier run left, so the inserts can use the same keys again.
    // Plate 2801 gets a barcode with trailing blanks, which Store expects back without them. Every
    // slide starts with the same values, such as CalibCoeff 9.5, and a Probe1Cutoff of its number
    // less 2800, so a changed or untouched column can be told apart.
    ASSERT_EQ(Psql("DELETE FROM cust01.tblElement WHERE KivID BETWEEN 2801 AND 2899;"
                   "DELETE FROM cust01.tblKIV WHERE NumericID BETWEEN 2801 AND 2899;"
                   "DELETE FROM cust01.tblBatchDtls WHERE BatchID = 2801;"
                   "DELETE FROM cust01.tblBatch WHERE NumericID = 2801;"
                   "DELETE FROM cust01.tblPlate WHERE NumericID BETWEEN 2801 AND 2803;"
                   "INSERT INTO cust01.tblBatch (NumericID, Barcode, Name) VALUES (2801, 'BA2801', 'store');"
                   "INSERT INTO cust01.tblPlate (NumericID, Barcode) VALUES (2801, 'PS2801  '), (2802, 'PS2802'),"
                   " (2803, 'PS2803');"
                   "INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID) VALUES (2801, 1, 2801),"
                   " (2801, 2, 2802), (2801, 3, 2803);"
                   "INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID, Tag, CalibCoeff, CalibGeneGroupID,"
                   " AvgElementSize, MinCoverage, MinSTB, Probe1Cutoff) SELECT n, 'K' || n, 2801, 0, 9.5, 4, 7, 8,"
                   " 1.5, n - 2800 FROM generate_series(2801, 2899) n;"),
              0);
  }
  // Also cleans up after a test that stopped halfway: the statement is closed before its
  // connection, the 0 rolls back what was not committed, and bulk mode is switched on again
  // because the setting is global and would carry over into the next test.
  void TearDown() override {
    spotline::CloseElementStmt();
    spotline::PDCCloseConnection(0);
    spotline::SetBulkState(1);
  }

  // Stores n elements of slide in the current mode; the update results all 1.
  static void Store(int slide, int n, bool commit = true) {
    // The calls depend on this order: the connection opens the slide, ConstructKIV matches the
    // layout's plates with the batch, and only then can the element statement take rows.
    // ReadLayout must have filled the element list with at least n elements before.
    ASSERT_EQ(spotline::PDCOpenConnection(arrabel::testing::Dsn(), kDatabases, slide), 1);
    // Lower case on purpose: the batch is stored as BA2801 and has to be found regardless of case.
    ASSERT_EQ(spotline::ConstructKIV("ba2801"), 1);
    ASSERT_EQ(spotline::gPlates.size(), 3u);
    EXPECT_EQ(spotline::gPlates[0].Barcode, "PS2801");
    ASSERT_EQ(spotline::PrepareElementStmt(), 1);
    for (int i = 0; i < n; ++i) {
      // A variable and not a temporary, because UpdateElement writes the limited values back into
      // it.
      SElementValues v = Values(slide, spotline::elements[i].Location);
      ASSERT_EQ(spotline::UpdateElement(v, &spotline::elements[i]), 1) << i;
    }
    // In bulk mode the close sends the rows still waiting in an unfilled block, so it has to come
    // before the commit.
    ASSERT_EQ(spotline::CloseElementStmt(), 1);
    spotline::SKivUpdate u;
    u.KivID = slide;
    u.AvgElementSize = 11;
    // Three decimals go in and 1.23 is expected back.
    u.CalibCoeff = 1.234f;
    u.MinSTB = 2.5f;
    u.MinCoverage = 30;
    ASSERT_EQ(spotline::UpdateKIV(u), 1);
    // Passing 1 commits the elements and the slide row together; 0 rolls both back.
    ASSERT_EQ(spotline::PDCCloseConnection(commit ? 1 : 0), 1);
  }
};

TEST_F(ElementStore, BothModesStoreEveryRowWithItsLimitsNullsAndTheSlideRow) {
  int slide = 2801;
  for (int bulk : {1, 0}) {
    // 500 elements fill exactly one bulk block; 1201 make two full blocks and a rest of 201 that
    // goes out at close.
    for (int n : {500, 1201}) {
      SCOPED_TRACE((bulk ? "bulk " : "rows ") + std::to_string(n));
      spotline::SetBulkState(static_cast<unsigned char>(bulk));
      ReadLayout(Layout(n));
      Store(slide, n);
      EXPECT_EQ(Query("SELECT count(*), min(Location), max(Location), count(DISTINCT Position) FROM cust01.tblElement"
                      " WHERE KivID = " +
                      std::to_string(slide)),
                std::to_string(n) + "|1|" + std::to_string(n) + "|" + std::to_string(n));
      const std::string s = std::to_string(slide);
      // Subtracting the slide number gives 0 in every row, so one expected text serves all four
      // slides. The coalesce calls turn NULL into a visible word, since an empty field would be
      // easy to misread.
      EXPECT_EQ(Query("SELECT Location, KivID - " + s +
                      ", PlateID, PlateIndex, WellID, P1Signal, P1STB, P1Coverage,"
                      " P2Signal, P2STB, P2Coverage, P2CalibSignal, coalesce(DiffExpr::text, 'NULL'),"
                      " coalesce(CalibDiffExpr::text, 'NULL'), Type, Valid, Position FROM cust01.tblElement"
                      " WHERE KivID = " +
                      s + " AND Location IN (1, 2, 3, 4, 5, 6, 7, 500) ORDER BY Location"),
                "1|0|2801|1|2|1001|11|21|2001|31|41|3001|1000|6|1|1|1\n"
                "2|0|2802|2|3|1002|32767|22|2002|32|42|3002|-1000|6|2|0|2\n"
                "3|0|2803|3|4|1003|13|23|2003|33|0|3003|5|6|2|1|3\n"
                "4|0|2801|1|5|1004|14|32767|2004|0|44|3004|5|6|2|0|4\n"
                "5|0|2802|2|6|1005|15|25|2005|35|45|3005|NULL|NULL|1|1|5\n"
                "6|0|2803|3|7|1006|16|26|2006|36|46|3006|NULL|NULL|2|0|6\n"
                "7|0|2801|1|8|1007|17|27|2007|37|47|3007|5|32767|3|1|7\n"
                "500|0|2802|2|21|1500|510|520|2500|530|540|3500|5|-32768|0|0|500");
      // The slide row was seeded with Tag 0 and CalibGeneGroupID 4, so -10 and 0 show that
      // UpdateKIV wrote both, along with the element count.
      EXPECT_EQ(Query("SELECT Tag, NumElements, CalibCoeff, CalibGeneGroupID, AvgElementSize, MinCoverage, MinSTB"
                      " FROM cust01.tblKIV WHERE NumericID = " +
                      s),
                "-10|" + std::to_string(n) + "|1.23|0|11|30|2.5");
      // Each combination of mode and size gets a fresh slide, 2801 to 2804, so no pass can count
      // the rows of the one before.
      ++slide;
    }
  }
}

TEST_F(ElementStore, UpdateElementWritesTheLimitsBackIntoTheCallersRecord) {
  ReadLayout(Layout(6));
  ASSERT_EQ(spotline::PDCOpenConnection(arrabel::testing::Dsn(), kDatabases, 2810), 1);
  ASSERT_EQ(spotline::ConstructKIV("BA2801"), 1);
  ASSERT_EQ(spotline::PrepareElementStmt(), 1);
  // Location 4 already has Type -1, P1Coverage 70000 and P2STB -3; with the ratio below, four
  // limits are checked in a single call.
  SElementValues v = Values(2810, 4);
  v.CalibDiffExpr = 90000;
  ASSERT_EQ(spotline::UpdateElement(v, &spotline::elements[3]), 1);
  EXPECT_EQ(v.CalibDiffExpr, 32767);
  EXPECT_EQ(v.Type, 2);
  EXPECT_EQ(v.P1Coverage, 32767);
  EXPECT_EQ(v.P2STB, 0);
  // Another slide's element is refused.
  SElementValues other = Values(2811, 5);
  EXPECT_EQ(spotline::UpdateElement(other, &spotline::elements[4]), 0);
  // A second open keeps the first slide.
  EXPECT_EQ(spotline::PDCOpenConnection(arrabel::testing::Dsn(), kDatabases, 2811), 0);
  // The refused open must not have replaced slide 2810, so its next element is still accepted.
  // Nothing is committed here; TearDown rolls it back.
  SElementValues again = Values(2810, 5);
  EXPECT_EQ(spotline::UpdateElement(again, &spotline::elements[4]), 1);
}

TEST_F(ElementStore, BulkBlocksGoToTheServerWhenFullAndTheRestAtClose) {
  ReadLayout(Layout(1201));
  ASSERT_EQ(spotline::PDCOpenConnection(arrabel::testing::Dsn(), kDatabases, 2812), 1);
  ASSERT_EQ(spotline::ConstructKIV("BA2801"), 1);
  ASSERT_EQ(spotline::PrepareElementStmt(), 1);
  std::vector<long> seen;
  for (int i = 0; i < 1201; ++i) {
    SElementValues v = Values(2812, i + 1);
    ASSERT_EQ(spotline::UpdateElement(v, &spotline::elements[i]), 1);
    // i counts from 0. After 499 updates nothing has been sent, the 500th sends the first block
    // and the 1000th the second. After update 1201 the count is still 1000, because 201 rows are
    // waiting in the buffer.
    if (i == 498 || i == 499 || i == 999 || i == 1200) seen.push_back(CountInTransaction(2812));
  }
  EXPECT_EQ(seen, (std::vector<long>{0, 500, 1000, 1000}));
  ASSERT_EQ(spotline::CloseElementStmt(), 1);
  EXPECT_EQ(CountInTransaction(2812), 1201);
  // Not visible outside the transaction before the commit.
  EXPECT_EQ(Query("SELECT count(*) FROM cust01.tblElement WHERE KivID = 2812"), "0");
  ASSERT_EQ(spotline::PDCCloseConnection(1), 1);
  EXPECT_EQ(Query("SELECT count(*) FROM cust01.tblElement WHERE KivID = 2812"), "1201");
}

// A value no column can hold fails its block on the server: the block's rows
// are dropped, with the step in the error file, and the transaction goes on
// to store the other blocks and commit.
TEST_F(ElementStore, AFailedBlockIsDroppedAndTheOthersAreStored) {
  struct Case {
    int slide;
    int badLocation;    // the row whose Valid is out of the column's range
    int blockFirst;     // the first location of its block
    int failingUpdate;  // the UpdateElement that sends its block (0 none)
    int closeResult;
    // One lost block of 500 leaves 1201 - 500 = 701 rows; losing the last block of 201 leaves
    // 1000.
    int stored;
  };
  const Case cases[] = {
      {2817, 501, 501, 1000, 1, 701},  // the first row of a full block
      {2819, 751, 501, 1000, 1, 701},  // the second half of a full block
      {2820, 1000, 501, 1000, 1, 701},  // its last row
      {2818, 1001, 1001, 0, 0, 1000},  // the last block, sent at close
  };
  ReadLayout(Layout(1201));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.badLocation);
    // Removed before each case, so that an error text found afterwards comes from this case and
    // not from an earlier one.
    std::filesystem::remove(shared::ErrorFilePath());
    ASSERT_EQ(spotline::PDCOpenConnection(arrabel::testing::Dsn(), kDatabases, c.slide), 1);
    ASSERT_EQ(spotline::ConstructKIV("BA2801"), 1);
    ASSERT_EQ(spotline::PrepareElementStmt(), 1);
    for (int location = 1; location <= 1201; ++location) {
      SElementValues v = Values(c.slide, location);
      if (location == c.badLocation) v.Valid = 70000;
      // The failure shows up at the update that fills the block, not at the one with the bad
      // value: a bad location 501 is accepted, and update 1000 returns 0.
      EXPECT_EQ(spotline::UpdateElement(v, &spotline::elements[location - 1]), location == c.failingUpdate ? 0 : 1)
          << location;
    }
    EXPECT_EQ(spotline::CloseElementStmt(), c.closeResult);
    std::string error;
    // With a NUL as delimiter, getline takes the whole text file across its line ends.
    std::getline(std::ifstream(shared::ErrorFilePath()), error, '\0');
    EXPECT_NE(error.find("SQLERROR: SQLBulkOperations(g_hStmt,SQL_ADD) in CBulkInsertElement::Flush()"),
              std::string::npos)
        << error;
    // The commit must still succeed after a dropped block, or the rows of the good blocks would be
    // lost too.
    ASSERT_EQ(spotline::PDCCloseConnection(1), 1);
    // No row of the failed block, and its value not stored cut to 16 bits.
    EXPECT_EQ(Query("SELECT count(*), count(*) FILTER (WHERE Location BETWEEN " + std::to_string(c.blockFirst) +
                    " AND " + std::to_string(c.blockFirst + 499) + "), max(Valid) FROM cust01.tblElement" +
                    " WHERE KivID = " + std::to_string(c.slide)),
              std::to_string(c.stored) + "|0|1");
  }
}

TEST_F(ElementStore, ARollBackLeavesTheOldRows) {
  for (int bulk : {1, 0}) {
    spotline::SetBulkState(static_cast<unsigned char>(bulk));
    ReadLayout(Layout(10));
    // In the second pass the slide already has ten rows, and the count stays 10: storing a slide
    // again replaces its elements and doesn't add to them.
    Store(2813, 10);
    const std::string before = Query("SELECT sum(P1Signal), count(*) FROM cust01.tblElement WHERE KivID = 2813");
    ReadLayout(Layout(4));
    Store(2813, 4, false);
    EXPECT_EQ(Query("SELECT sum(P1Signal), count(*) FROM cust01.tblElement WHERE KivID = 2813"), before);
    // The sum is 10 * 1000 plus 1 + 2 + ... + 10 = 55. The four rows of the rolled back store
    // would give 4010.
    EXPECT_EQ(before, "10055|10");
  }
}

TEST_F(ElementStore, AnUnmatchedPlateRefusesTheSlideUnlessItsLineIsBad) {
  // A complete line with a foreign plate: refused, and the slide is closed for updates.
  ReadLayout(Layout(5, 4));
  ASSERT_EQ(spotline::PDCOpenConnection(arrabel::testing::Dsn(), kDatabases, 2814), 1);
  EXPECT_EQ(spotline::ConstructKIV("BA2801"), 0);
  // Preparing still works after the refusal; it is the updates of the element and of the slide row
  // that return 0.
  ASSERT_EQ(spotline::PrepareElementStmt(), 1);
  SElementValues v = Values(2814, 1);
  EXPECT_EQ(spotline::UpdateElement(v, &spotline::elements[0]), 0);
  spotline::SKivUpdate u;
  u.KivID = 2814;
  EXPECT_EQ(spotline::UpdateKIV(u), 0);
  spotline::CloseElementStmt();
  ASSERT_EQ(spotline::PDCCloseConnection(1), 1);

  // A short line with a foreign plate is counted, with plate id 0.
  ReadLayout(Layout(5, 4, true));
  ASSERT_EQ(spotline::elements[3].State, 2);
  ASSERT_EQ(spotline::PDCOpenConnection(arrabel::testing::Dsn(), kDatabases, 2814), 1);
  EXPECT_EQ(spotline::ConstructKIV("BA2801"), 1);
  EXPECT_EQ(spotline::elements[3].PlateNumericID, 0);
  // The element after the unmatched one still gets its plate: (5 - 1) % 3 + 1 = 2, so 2802.
  EXPECT_EQ(spotline::elements[4].PlateNumericID, 2802);
  u.CalibCoeff = 0;
  ASSERT_EQ(spotline::UpdateKIV(u), 1);
  ASSERT_EQ(spotline::PDCCloseConnection(1), 1);
  // CalibCoeff 0 writes NULLs; the values not above 0 are left alone.
  EXPECT_EQ(Query("SELECT Tag, NumElements, coalesce(CalibCoeff::text, 'NULL'), coalesce(CalibGeneGroupID::text,"
                  " 'NULL'), AvgElementSize, MinCoverage, MinSTB FROM cust01.tblKIV WHERE NumericID = 2814"),
            "-10|5|NULL|NULL|7|8|1.5");

  // A batch without plates, and a layout read without a valid line, refuse as well.
  ASSERT_EQ(spotline::PDCOpenConnection(arrabel::testing::Dsn(), kDatabases, 2815), 1);
  EXPECT_EQ(spotline::ConstructKIV("NOBATCH"), 0);
  EXPECT_TRUE(spotline::gPlates.empty());
  const auto bad = platform::TempDirectory() / "spotline-store-bad.pix";
  std::ofstream(bad) << "#\n1 1\n";
  int spacing = 0;
  EXPECT_EQ(spotline::ReadPixFile_2(bad.string(), spotline::elements, spacing), 3);
  u.KivID = 2815;
  EXPECT_EQ(spotline::UpdateKIV(u), 0);
}

TEST_F(ElementStore, ConstructKivWithoutAConnectionSaysSo) {
  arrabel::testing::BoxScript boxes;
  // The expected message has to be scripted before the call that shows it.
  boxes.Expect("Call OpenConnection( ) before ConstructKIV( )");
  EXPECT_EQ(spotline::ConstructKIV("BA2801"), 0);
}

TEST_F(ElementStore, SlideValueLookUps) {
  // Without a connection both look-ups return -1, which differs from the 0 they give for a slide
  // that isn't in the table.
  EXPECT_EQ(spotline::GetThreshold(2803), -1);
  EXPECT_EQ(spotline::GetCalibrationCoef(2803), -1.0f);
  ASSERT_EQ(spotline::PDCOpenConnection(arrabel::testing::Dsn(), kDatabases, 2899), 1);
  // The look-ups take any slide, not just the open one, 2899. The cutoff seeded for 2820 is 2820 -
  // 2800 = 20, and its CalibCoeff stays 9.5 as long as no test calls UpdateKIV for that slide.
  EXPECT_EQ(spotline::GetThreshold(2820), 20);
  EXPECT_FLOAT_EQ(spotline::GetCalibrationCoef(2820), 9.5f);
  EXPECT_EQ(spotline::GetThreshold(1), 0);
  EXPECT_EQ(spotline::GetCalibrationCoef(1), 0.0f);
}

TEST_F(ElementStore, AFailedOpenLeavesNothingOpen) {
  EXPECT_EQ(spotline::PDCOpenConnection("NoSuchSource", kDatabases, 2816), 0);
  // After the failed open each later step has to refuse as well, and the connection pointer stays
  // null.
  EXPECT_EQ(spotline::PrepareElementStmt(), 0);
  EXPECT_EQ(spotline::PDCCloseConnection(1), 0);
  EXPECT_EQ(spotline::PDCGetConnection(), nullptr);
}

}  // namespace
