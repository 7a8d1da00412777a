// The plate list and the slide queries against a small customer database:
// three slides, one of them on a batch of five plates, one on a batch of
// two and one on an empty batch.

#include <gtest/gtest.h>

#include "common/Ledgerin.h"
#include "mainprogram/DataAccess.h"
#include "mainprogram/PlateList.h"
#include "mainprogram/Session.h"
#include "mainprogram/SlideData.h"
#include "testing/Testing.h"

using namespace tessaly;
using arrabel::testing::BoxScript;

namespace {

// Seeds one customer schema for the whole suite, then checks the SQL text of the element and plate
// queries, the rows they bring back, a slide's process dates and the walking and bookmarks of
// clsPlateList. SetUp points the session at Cust01 before each test, so a test may switch to a
// database that does not exist without disturbing the next. Rows and ErrorOf turn query results
// and thrown ArrabelErrors into plain values to compare. The tests only read the seeded rows, so
// their order does not matter.
class SlideData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The rows are chosen to tell the query conditions apart. Plate 102 lies at positions 1 and 2
    // of slide 1 and at position 1 of slide 2; wells go in as 5, 2, 7 so that sorting shows; batch
    // 20 has plate 202 before 201; slide 3 names batch 30, which has no plates. The tables carry
    // no schema, so search_path must be set first.
    ASSERT_EQ(arrabel::testing::Psql(R"(
      SET search_path TO cust01, compat;
      INSERT INTO tblPlate (NumericID, Name, Barcode) VALUES
        (101, 'Plate A', 'PA0001'), (102, 'Plate B', 'PB0002'), (103, 'Plate C', NULL),
        (104, 'Plate D', 'PD0004'), (105, 'Plate E', 'PE0005'), (201, 'Second 1', 'S10001'),
        (202, 'Second 2', 'S20002');
      INSERT INTO tblBatchDtls (BatchID, PlateID, PlateIndex) VALUES
        (10, 101, 0), (10, 102, 1), (10, 103, 2), (10, 104, 3), (10, 105, 4), (20, 202, 0), (20, 201, 1);
      INSERT INTO tblKiv (NumericID, Barcode, BatchID, FabDate, HybDate, ScanDate, AnalyzeDate, ShipDate) VALUES
        (1, 'K1', 10, '2001-03-07 09:30:00', '2001-03-12 00:00:00', '2001-12-25 23:59:59', NULL, NULL),
        (2, 'K2', 20, NULL, NULL, NULL, NULL, '2026-01-05 10:00:00'),
        (3, 'K3', 30, NULL, NULL, NULL, NULL, NULL);
      INSERT INTO tblElement (WellID, Location, PlateID, PlateIndex, KivID) VALUES
        (5, 1005, 102, 1, 1), (2, 1002, 102, 1, 1), (7, 1007, 102, 1, 1), (2, 2002, 102, 1, 2),
        (3, 1003, 101, 0, 1), (4, 1004, 102, 2, 1);
    )"),
              0);
  }
  void SetUp() override {
    ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
    ConfigureDatabase(arrabel::testing::Dsn());
    SetCurrentDatabase(1, "Cust01", "01", "/data/Cust01");
  }
  void TearDown() override {
    if (IsDatabaseOpen()) CloseDatabase();
  }

  // Every row of a query, its columns joined by "|".
  static std::vector<std::string> Rows(const std::string& sql, int columns) {
    std::vector<std::string> rows;
    // Fields are numbered from 1. A NULL column adds empty text but keeps its separator, so plate
    // 103 without a barcode reads "2|103|Plate C|".
    ReadQuery(sql, [&] {
      while (FetchNextRecord()) {
        std::string row;
        for (int c = 1; c <= columns; ++c) row += (c > 1 ? "|" : "") + GetStringField(c);
        rows.push_back(row);
      }
    });
    return rows;
  }

  // Returns 0 when the call does not throw, and then leaves description untouched, so a caller
  // that reuses the text must clear it. Any exception other than ArrabelError passes through and
  // fails the test.
  static int ErrorOf(const std::function<void()>& call, std::string* description = nullptr) {
    try {
      call();
    } catch (const ArrabelError& e) {
      if (description) *description = e.Description();
      return e.Number();
    }
    return 0;
  }
};

using Rows_ = std::vector<std::string>;

}  // namespace

TEST_F(SlideData, QueriesNameTheCurrentDatabase) {
  EXPECT_EQ(BuildElementLocationSQL(102, 1, 1),
            "SELECT Element.WellID, Element.Location FROM Cust01.dbo.tblElement Element WHERE Element.PlateID = 102 "
            "AND Element.PlateIndex = 1 AND Element.KivID = 1 ORDER BY Element.WellID ASC");
  // Only the text is compared, so an id that no slide has will do; it also shows that a negative
  // number is written as it stands.
  EXPECT_EQ(BuildPlateListSQL(-4),
            "SELECT BatchDtls.PlateIndex, BatchDtls.PlateID, Plate.Name, Plate.Barcode FROM Cust01.dbo.tblKiv Kiv, "
            "Cust01.dbo.tblBatchDtls BatchDtls, Cust01.dbo.tblPlate Plate WHERE Kiv.NumericID = -4 AND Kiv.BatchID = "
            "BatchDtls.BatchID AND BatchDtls.PlateID = Plate.NumericID");
}

TEST_F(SlideData, ElementLocationsOfOnePlateOfOneSlide) {
  struct Case {
    std::int32_t plate, index, slide;
    Rows_ rows;  // WellID|Location in well order
  };
  const Case cases[] = {
      {102, 1, 1, {"2|1002", "5|1005", "7|1007"}},
      {102, 1, 2, {"2|2002"}},
      {101, 0, 1, {"3|1003"}},
      {102, 2, 1, {"4|1004"}},
      {101, 1, 1, {}},  // the plate at another position
      {105, 4, 3, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Rows(BuildElementLocationSQL(c.plate, c.index, c.slide), 2), c.rows)
        << c.plate << "/" << c.index << "/" << c.slide;
  }
}

TEST_F(SlideData, PlatesOfTheSlidesBatch) {
  struct Case {
    std::int32_t slide;
    Rows_ rows;  // PlateIndex|PlateID|Name|Barcode, sorted
  };
  const Case cases[] = {
      {1,
       {"0|101|Plate A|PA0001", "1|102|Plate B|PB0002", "2|103|Plate C|", "3|104|Plate D|PD0004",
        "4|105|Plate E|PE0005"}},
      {2, {"0|202|Second 2|S20002", "1|201|Second 1|S10001"}},
      {3, {}},   // a batch without plates
      {99, {}},  // no such slide
  };
  for (const Case& c : cases) {
    // The plate query has no ORDER BY, so its rows are sorted here before comparing. Sorting as
    // text gives position order because each PlateIndex is a single digit.
    Rows_ rows = Rows(BuildPlateListSQL(c.slide), 4);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.rows) << c.slide;
  }
}

TEST_F(SlideData, ProcessDatesOfASlide) {
  struct Case {
    std::int32_t slide;
    std::vector<std::string> dates;  // fab, hyb, scan, analyze, ship
  };
  // A marker that no date can equal: it separates a NULL date, which becomes empty text, from a
  // text that was never written. Slide 1 also shows that the time is dropped and no zeros are
  // padded: 2001-03-07 09:30:00 gives 3/7/2001.
  const std::string kept = "kept";
  const Case cases[] = {
      {1, {"3/7/2001", "3/12/2001", "12/25/2001", "", ""}},
      {2, {"", "", "", "", "1/5/2026"}},
      {3, {"", "", "", "", ""}},
      {99, {kept, kept, kept, kept, kept}},  // no row: the texts stay as they were
  };
  for (const Case& c : cases) {
    std::vector<std::string> d(5, kept);
    GetKivProcessDates(c.slide, d[0], d[1], d[2], d[3], d[4]);
    EXPECT_EQ(d, c.dates) << c.slide;
    EXPECT_FALSE(IsDatabaseOpen());
  }
}

TEST_F(SlideData, AFailedSlideQueryLeavesTheConnectionClosed) {
  SetCurrentDatabase(1, "NoSuchCustomer", "NS", "");
  std::string d[5];
  BoxScript boxes;
  // PostgreSQL folds unquoted names to lower case, hence the spelling that differs from the name
  // set above.
  boxes.Expect("nosuchcustomer");  // the layer's diagnostics
  EXPECT_EQ(ErrorOf([&] { GetKivProcessDates(1, d[0], d[1], d[2], d[3], d[4]); }), -2);
  EXPECT_FALSE(IsDatabaseOpen());
}

TEST_F(SlideData, PlateListIsWalkedToItsEnd) {
  clsPlateList list;
  list.CreatePlateList(1);
  ASSERT_EQ(list.Count(), 5);
  list.CreatePlateList(2);  // replaces the five
  ASSERT_EQ(list.Count(), 2);
  Rows_ walked;
  while (!list.EndOfList()) {
    walked.push_back(std::to_string(list.Index()) + "|" + std::to_string(list.PlateID()) + "|" + list.PlateName() +
                     "|" + list.Barcode());
    list.MoveNext();
  }
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked, (Rows_{"0|202|Second 2|S20002", "1|201|Second 1|S10001"}));
  // The bookmark is the position counted from 0, so after two steps through two entries it equals
  // Count().
  EXPECT_EQ(list.Bookmark(), "2");

  std::string why;
  EXPECT_EQ(ErrorOf([&] { list.MoveNext(); }, &why), -39);
  EXPECT_EQ(why, "Plate List class MoveNext error: Already at end of list.");
  EXPECT_NE(ErrorOf([&] { list.PlateID(); }), 0);  // no current entry

  struct Case {
    const char* text;
    bool accepted;
  };
  // With two entries only positions 0 and 1 are accepted. "2" is refused although Bookmark()
  // itself gave it at the end of the list, so an end position cannot be set again.
  for (const Case& c : {Case{"1", true}, Case{"0", true}, Case{"2", false}, Case{"-1", false}, Case{"x", false},
                        Case{"", false}, Case{"70000", false}}) {
    // Starts each case from a known entry, so that a refused text can be seen to leave the
    // position alone.
    list.SetBookmark("0");
    why.clear();
    const int error = ErrorOf([&] { list.SetBookmark(c.text); }, &why);
    if (c.accepted) {
      EXPECT_EQ(error, 0) << c.text;
      EXPECT_EQ(list.Bookmark(), c.text);
    } else {
      EXPECT_EQ(error, -39) << c.text;
      EXPECT_EQ(why, std::string("Error setting bookmark (") + c.text + "): Illegal value.");
      EXPECT_EQ(list.Bookmark(), "0");
    }
  }
}

TEST_F(SlideData, EmptyAndFailedPlateLists) {
  clsPlateList list;
  list.CreatePlateList(3);
  EXPECT_TRUE(list.EndOfList());
  EXPECT_EQ(list.Bookmark(), "0");
  EXPECT_EQ(list.Count(), 0);
  // An empty list reports bookmark "0", yet setting it fails, because a position must be below
  // Count(), here 0.
  EXPECT_EQ(ErrorOf([&] { list.SetBookmark("0"); }), -39);  // no entry to point at

  SetCurrentDatabase(1, "NoSuchCustomer", "NS", "");
  BoxScript boxes;
  boxes.Expect("nosuchcustomer").Expect("Error creating plate list: Error encountered opening recordset with SQL");
  // Called without ErrorOf on purpose: this failure is told in message boxes and not thrown, and
  // the caller is left with a list already at its end.
  list.CreatePlateList(1);
  EXPECT_TRUE(list.EndOfList());
  EXPECT_FALSE(IsDatabaseOpen());
}
