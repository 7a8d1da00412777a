// The plate set tables on the test database: ids and barcodes, the writers
// that the stand-in renders from SQL Server texts (each leaving the other
// laboratory's rows alone), and the quality a set derives from its plates.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/Panelry.h"
#include "receiving/Receiving.h"
#include "receiving/receiving/Connections.h"
#include "receiving/tests/ReceivingFixture.h"
#include "testing/Testing.h"
#include "testing/Waiting.h"

namespace {

using arrabel::testing::BoxScript;
using receiving::QualityRow;
using receiving_test::Sql;

// Pins the derivation on hand-made rows, without a database. Row order matters: empty positions
// followed by passed plates give 2, but followed by a depreciated plate they give 7, and a pending
// row ahead of a failed one gives 2 where a failed one ahead of passed ones gives 6.
TEST(PlateSetQuality, OrderedRowsGiveTheSetsQuality) {
  struct Case {
    const char* name;
    std::vector<QualityRow> rows;  // (quality, class, count) in class, quality order
    // The current quality matters when the set is active (5): with four passed plates it stays 5
    // instead of becoming 4, but one pending plate among the four still takes it down to 2.
    // Without rows the result is -1 whatever the other two numbers are.
    int designPlates, current, expected;
  } cases[] = {
      {"no positions", {}, 0, 0, -1},
      {"standard plates all passed", {{2, 0, 4}}, 4, 1, 4},
      {"standard passed, a control position empty", {{2, 0, 4}, {-1, 1, 1}}, 5, 1, 3},
      {"standard and control plates passed", {{2, 0, 4}, {2, 1, 1}}, 5, 1, 4},
      {"empty standard positions before passed ones", {{-1, 0, 2}, {2, 0, 2}}, 4, 1, 2},
      {"no standard plate yet", {{-1, 0, 4}}, 4, 0, 1},
      {"a failed standard plate among passed", {{1, 0, 1}, {2, 0, 3}}, 4, 2, 6},
      {"pending review before the failed one", {{0, 0, 1}, {1, 0, 1}}, 2, 2, 2},
      {"a failed control plate does not fail the set", {{2, 0, 3}, {1, 1, 1}}, 4, 2, 3},
      {"empty standard positions before a depreciated plate", {{-1, 0, 2}, {3, 0, 1}}, 3, 1, 7},
      {"a depreciated plate after a pending one", {{0, 0, 1}, {3, 0, 1}}, 2, 2, 2},
      {"a depreciated plate stays so after passed ones", {{2, 0, 1}, {3, 0, 1}, {2, 1, 1}}, 3, 2, 7},
      {"an active set still validated", {{2, 0, 4}}, 4, 5, 5},
      {"an active set no longer validated", {{0, 0, 1}, {2, 0, 3}}, 4, 5, 2},
      {"an empty group changes nothing", {{2, 0, 4}, {0, 0, 0}}, 4, 1, 4},
      {"a lone empty control position", {{-1, 1, 1}}, 1, 0, 2},
  };
  for (const Case& c : cases) {
    // Adds the case name to a failure message, since the checks of all cases share one source
    // line.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(receiving::PlateSetQualityFromRows(c.rows, c.designPlates, c.current), c.expected);
  }
}

// Gives the tests a connection of their own on top of the prepared test database, because the
// writers take the connection as an argument and may run inside a transaction that the test
// controls.
class PlateSets : public receiving_test::ReceivingDb {
 protected:
  void SetUp() override {
    ReceivingDb::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
    // connection that did not open.
    ASSERT_TRUE(db_.OpenEx(receiving::ConnectString()));
  }
  shared::CDatabase db_;
  // The writers put their message here when they return false; the assertions print it.
  std::string error_;
};

TEST_F(PlateSets, TheFirstSetOfACustomerIsOneAndEachFurtherSetTheNext) {
  // Customer 06 already stands at 40. If the next number were taken over all customers, the first
  // set of 05 would get 41 instead of 1.
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID) VALUES ('06', 40)");
  int id = 0;
  std::string barcode;
  // The empty design and the blank name must both arrive as NULL, as the first row read back below
  // shows.
  ASSERT_TRUE(receiving::InsertPlateSet(db_, "05", 1, id, barcode, 1, 0, "", " ", error_)) << error_;
  EXPECT_EQ(id, 1);
  EXPECT_EQ(barcode, panelry::Common::BuildBarcode("05", 1, "7"));
  // The barcode follows the number just given out: this call passes the same arguments after the
  // customer as the first, yet the stored barcode is built from 2. The quotes in the name must be
  // stored as they are.
  ASSERT_TRUE(receiving::InsertPlateSet(db_, "05", 1, id, barcode, 7, 2, "3", "Rep 'a'", error_)) << error_;
  EXPECT_EQ(id, 2);
  // The coalesce calls are needed because joining a NULL with || makes the whole text NULL, and
  // string_agg would then drop the row silently.
  EXPECT_EQ(Sql("SELECT string_agg(CustomerID || NumericID || ':' || Barcode || ':' || coalesce(Name, 'NULL') || ':' "
                "|| Quality || ':' || PlateSetType || ':' || coalesce(DesignID::text, 'NULL'), ',' ORDER BY NumericID) "
                "FROM kivproduction.tblPlateSet WHERE CustomerID = '05'"),
            "051:" + panelry::Common::BuildBarcode("05", 1, "7") +
                ":NULL:0:1:NULL,052:" + panelry::Common::BuildBarcode("05", 2, "7") + ":Rep 'a':2:7:3");
}

TEST_F(PlateSets, TwoConnectionsInsertingAtOnceGetDifferentIds) {
  // The open transaction keeps the first insert uncommitted, which is what forces the second
  // connection to wait.
  ASSERT_TRUE(db_.BeginTrans());
  int first = 0;
  std::string barcode;
  ASSERT_TRUE(receiving::InsertPlateSet(db_, "05", 1, first, barcode, 1, 0, "", "", error_)) << error_;
  // These three are written by the thread through references and must not be read before join()
  // has returned.
  int second = 0;
  std::string secondError;
  bool secondOk = false;
  // The second waits on the first's uncommitted id, then takes the next one.
  std::thread other([&] {
    // The thread needs its own connection: a session does not block on locks that it holds itself.
    shared::CDatabase db;
    // Leaving here keeps secondOk false, so the test fails below instead of passing without a
    // second insert.
    if (!db.OpenEx(receiving::ConnectString()) || !db.BeginTrans()) return;
    std::string b;
    secondOk = receiving::InsertPlateSet(db, "05", 1, second, b, 1, 0, "", "", secondError);
    // The commit is tried after a successful insert and skipped otherwise, and its own failure
    // counts too.
    secondOk = secondOk && db.CommitTrans();
  });
  // The first commits once the second is seen waiting for it.
  EXPECT_TRUE(arrabel::testing::WaitForLockWait());
  // From the thread's start to join() the checks are EXPECT, not ASSERT: a fatal check would
  // return from the test with the thread still joinable, and destroying such a std::thread ends
  // the whole program.
  EXPECT_TRUE(db_.CommitTrans());
  other.join();
  EXPECT_TRUE(secondOk) << secondError;
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(Sql("SELECT string_agg(NumericID::text, ',' ORDER BY NumericID) FROM kivproduction.tblPlateSet"), "1,2");
}

TEST_F(PlateSets, UpdatesStoreEmptyTextsAsNullAndTouchOnlyTheCustomersSet) {
  // Both customers own a set 1, and the set of 05 has a name, so a NULL name afterwards can come
  // from the update alone.
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Name, Quality) VALUES ('05', 1, 'a', 0),"
      " ('06', 1, 'b', 0)");
  ASSERT_TRUE(receiving::UpdatePlateSet(db_, "", 2, " ", 3, 1, 1, "05", error_)) << error_;
  // This second writer changes the quality alone: the row below shows 4 beside the design 3
  // written by the call before it.
  ASSERT_TRUE(receiving::UpdatePlateSetQuality(db_, "05", 1, 4, error_)) << error_;
  EXPECT_EQ(Sql("SELECT string_agg(CustomerID || ':' || coalesce(Name, 'NULL') || ':' || coalesce(Notes, 'NULL') || "
                "':' || Quality || ':' || coalesce(DesignID::text, '-'), ',' ORDER BY CustomerID) FROM "
                "kivproduction.tblPlateSet"),
            "05:NULL:NULL:4:3,06:b:NULL:0:-");
  // On a closed connection the writer must report by its return value and the error text, not by
  // an exception.
  db_.Close();
  EXPECT_FALSE(receiving::UpdatePlateSetQuality(db_, "05", 1, 4, error_));
  EXPECT_EQ(error_, "ERROR: DB is Not Open");
}

// Set 1 of both laboratories holds plates 101 (passed), 102 (failed) and
// 103 (passed) at positions 1 to 3.
class PlateSetPlates : public PlateSets {
 protected:
  void SetUp() override {
    PlateSets::SetUp();
    // The cross join of two customers and three numbers gives six plates. For i = 2 that is plate
    // 102 with barcode P2, quality 1 and a NULL usage count; for i = 3 it is plate 103, quality 2,
    // already used 4 times.
    Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Quality) VALUES ('05', 1, 3), ('06', 1, 3);"
        "INSERT INTO kivproduction.tblPlateSetPlates (CustomerID, PlateSetID, PlateIndex, PlateID, Barcode) SELECT c,"
        " 1, i, 100 + i, 'P' || i FROM unnest(ARRAY['05', '06']) c, generate_series(1, 3) i;"
        "INSERT INTO kivproduction.tblPlateProdInfo (CustomerID, NumericID, Quality, UsageCount) SELECT c, 100 + i,"
        " CASE i WHEN 2 THEN 1 ELSE 2 END, CASE i WHEN 3 THEN 4 ELSE NULL END FROM unnest(ARRAY['05', '06']) c,"
        " generate_series(1, 3) i");
  }
  // Renders the plates, then " | ", then the sets, with '-' for a count that is still NULL. A
  // plate 103 of 05 used 5 times reads "05103=5".
  static std::string Usage() {
    return Sql(
        "SELECT (SELECT string_agg(CustomerID || NumericID || '=' || coalesce(UsageCount::text, '-'), ',' "
        "ORDER BY CustomerID, NumericID) FROM kivproduction.tblPlateProdInfo) || ' | ' || (SELECT "
        "string_agg(CustomerID || '=' || coalesce(UsageCount::text, '-'), ',' ORDER BY CustomerID) FROM "
        "kivproduction.tblPlateSet)");
  }
};

// A NULL count is taken as 0, so 101 and 102 go to 1 while 103 goes from 4 to 5, and the set takes
// the largest, 5. The rows of 06 keep their values although the numbers are the same.
TEST_F(PlateSetPlates, UsageCountsGrowForTheSetsPlatesOnlyAndTheSetTakesTheLargest) {
  ASSERT_TRUE(db_.BeginTrans());
  ASSERT_TRUE(receiving::IncrementPlateSetUsage(db_, 1, "05", error_)) << error_;
  // The commit comes before Usage() reads the tables, as uncommitted counts are invisible to other
  // sessions.
  ASSERT_TRUE(db_.CommitTrans());
  EXPECT_EQ(Usage(), "05101=1,05102=1,05103=5,06101=-,06102=-,06103=4 | 05=5,06=-");
  // The second call runs without a transaction around it, so the writer has to work both ways.
  ASSERT_TRUE(receiving::IncrementPlateSetUsage(db_, 1, "05", error_)) << error_;
  EXPECT_EQ(Usage(), "05101=2,05102=2,05103=6,06101=-,06102=-,06103=4 | 05=6,06=-");
}

TEST_F(PlateSetPlates, ACopyTakesThePassedPlatesAndTheSourceBecomesUnavailable) {
  // The destination must exist beforehand; the two calls below add its link to the source and its
  // plates, and its quality stays 2.
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Quality) VALUES ('05', 2, 2)");
  ASSERT_TRUE(receiving::InsertPlateSetRelation(db_, "05", 1, 2, error_)) << error_;
  // Plates 101 and 103 keep their positions 1 and 3, so the failed plate 102 leaves a gap at 2
  // instead of moving 103 up.
  ASSERT_TRUE(receiving::CopyPassedPlates(db_, "05", 1, 2, error_)) << error_;
  EXPECT_EQ(Sql("SELECT string_agg(PlateIndex || ':' || PlateID, ',' ORDER BY PlateIndex) FROM "
                "kivproduction.tblPlateSetPlates WHERE PlateSetID = 2"),
            "1:101,3:103");
  // The source drops from 3 to 8 as part of the copy, while set 1 of 06 stays at 3.
  EXPECT_EQ(Sql("SELECT string_agg(CustomerID || NumericID || '=' || Quality, ',' ORDER BY CustomerID, NumericID) "
                "FROM kivproduction.tblPlateSet"),
            "051=8,052=2,061=3");
  EXPECT_EQ(Sql("SELECT CustomerID || SourceID || '>' || DestinationID FROM kivproduction.tblPlateSetRelation"),
            "051>2");
  // Parents: all passed at position 1, not at position 2; a set without parents has none.
  EXPECT_TRUE(receiving::ParentPlatesHaveQuality(2, 1, 2));
  // Position 2 of the parent, set 1, holds plate 102 with quality 1 where 2 is asked for. The
  // parent is found through the relation written above.
  EXPECT_FALSE(receiving::ParentPlatesHaveQuality(2, 2, 2));
  // A set without parents gives false, although a check over an empty list could just as well have
  // come out true.
  EXPECT_FALSE(receiving::ParentPlatesHaveQuality(1, 1, 2));
}

TEST_F(PlateSetPlates, PlatesAreReplacedByPositionAndOthersKeepTheirRows) {
  // The key is the position; the value holds the barcode, a quality text and the plate id.
  // Position 2 is taken and gets replaced, position 4 is free and gets added, and positions 1 and
  // 3 are not named and so must survive.
  receiving::PlateSetPlateMap plates = {{2, {"Q'2", "Passed", 202}}, {4, {"Q4", "Passed", 204}}};
  ASSERT_TRUE(receiving::UpdatePlateSetPlates_Db(db_, 1, "05", plates, error_)) << error_;
  EXPECT_EQ(Sql("SELECT string_agg(CustomerID || PlateIndex || ':' || PlateID || ':' || Barcode, ',' ORDER BY "
                "CustomerID, PlateIndex) FROM kivproduction.tblPlateSetPlates"),
            "051:101:P1,052:202:Q'2,053:103:P3,054:204:Q4,061:101:P1,062:102:P2,063:103:P3");
}

TEST_F(PlateSetPlates, FailedPlatesAreRecordedWithTheServerDateAndClearedForTheCustomerOnly) {
  // The same plate number is already recorded for 06 without a date. It shows as '-' below, and it
  // must outlive the clearing of the plate for 05.
  Sql("INSERT INTO kivproduction.tblFailedPlates (CustomerID, NumericID, PlateSetID) VALUES ('06', 102, 1)");
  ASSERT_TRUE(receiving::RecordFailedPlate(102, 1));
  EXPECT_EQ(
      Sql("SELECT string_agg(CustomerID || NumericID || ':' || PlateSetID || ':' || coalesce((FailedDate > now() - "
          "interval '1 hour')::text, '-'), ',' ORDER BY CustomerID) FROM kivproduction.tblFailedPlates"),
      "05102:1:true,06102:1:-");
  // Clearing goes by plate number within the customer, so one of the two rows for 102 remains.
  ASSERT_TRUE(receiving::ClearFailedPlate(102));
  EXPECT_EQ(Sql("SELECT string_agg(CustomerID, ',') FROM kivproduction.tblFailedPlates"), "06");
}

TEST_F(PlateSetPlates, DeletingNeedsThePrivilegeAndRemovesTheCustomersSetAndPlates) {
  // User 8 lacks the privilege and user 7, logged on further down, has it. The refusal shows a box
  // and returns false.
  LogOn(8);
  {
    // The block limits the script to the refused call; the permitted deletion below runs without
    // an expected box.
    BoxScript boxes;
    boxes.Expect("privilege");
    EXPECT_FALSE(receiving::DeletePlateSet(1));
  }
  LogOn(7);
  EXPECT_TRUE(receiving::DeletePlateSet(1));
  // DISTINCT folds the three remaining plate rows of 06 into one entry. A leftover plate of 05
  // would add a second.
  EXPECT_EQ(Sql("SELECT string_agg(DISTINCT CustomerID, ',') FROM kivproduction.tblPlateSetPlates"), "06");
  EXPECT_EQ(Sql("SELECT string_agg(CustomerID, ',') FROM kivproduction.tblPlateSet"), "06");
}

// A design whose positions carry the given classes and plates (quality -1:
// empty position); the other laboratory holds the opposite qualities.
class Quality : public PlateSets {
 protected:
  // One position of a design. A negative class is stored as NULL, which is a different thing from
  // class 0.
  struct Position {
    int plateClass;
    int quality;
  };
  void Design(const std::vector<Position>& positions) {
    // Design() runs once for each case of a test, so the previous case has to go first; a shorter
    // design would otherwise keep the extra positions of a longer one.
    Sql("DELETE FROM cust01.tblKivDesignDtls; DELETE FROM cust01.tblKivDesignPlate;"
        "DELETE FROM kivproduction.tblPlateSetPlates; DELETE FROM kivproduction.tblPlateProdInfo");
    for (size_t i = 0; i < positions.size(); ++i) {
      // Positions count from 1, and the plate at position n has the number "10" followed by n, so
      // index 0 gives position 1 with plate 101.
      const std::string n = std::to_string(i + 1);
      Sql("INSERT INTO cust01.tblKivDesignPlate (NumericID, LotNo, Class) VALUES (" + n + ", 'L" + n + "', " +
          (positions[i].plateClass < 0 ? "NULL" : std::to_string(positions[i].plateClass)) +
          "); INSERT INTO cust01.tblKivDesignDtls (DesignID, PlateIndex, GDPlateID) VALUES (3, " + n + ", " + n + ")");
      // The design rows are already written at this point, so the position exists but has no
      // plate, which is what an empty position means to the computation.
      if (positions[i].quality < 0) continue;
      // The plate of 06 gets 3 minus the quality: passed 2 turns into failed 1, and depreciated 3
      // into pending 0. A query that forgot the customer would mix these in and miss the expected
      // result.
      Sql("INSERT INTO kivproduction.tblPlateSetPlates (CustomerID, PlateSetID, PlateIndex, PlateID, Barcode) VALUES"
          " ('05', 1, " +
          n + ", 10" + n + ", 'B'), ('06', 1, " + n + ", 10" + n +
          ", 'B'); INSERT INTO kivproduction.tblPlateProdInfo (CustomerID, NumericID, Quality) VALUES ('05', 10" + n +
          ", " + std::to_string(positions[i].quality) + "), ('06', 10" + n + ", " +
          std::to_string(3 - positions[i].quality) + ")");
    }
  }
};

// SQL Server sorts NULL before other values in ascending order and PostgreSQL sorts it last by
// default. The result depends on row order, so empty positions must come first here too: two of
// them beside a depreciated plate give 7.
TEST_F(Quality, TheSetsQualityFollowsItsPlatesInTheServersNullOrder) {
  struct Case {
    const char* name;
    std::vector<Position> positions;
    int current, expected;
  } cases[] = {
      {"standard plates all passed, one without a class", {{0, 2}, {-1, 2}}, 1, 4},
      {"a control position still empty", {{0, 2}, {0, 2}, {1, -1}}, 1, 3},
      {"every position empty", {{0, -1}, {0, -1}}, 0, 1},
      {"empty standard positions beside a depreciated plate", {{0, -1}, {0, 3}, {0, -1}}, 1, 7},
      {"a failed plate and a pending one", {{0, 1}, {0, 0}}, 2, 2},
      {"one failed standard plate", {{0, 2}, {0, 1}, {0, 2}}, 2, 6},
      {"an active set stays active", {{0, 2}, {1, 2}}, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Design(c.positions);
    // A value that no case expects, so a call that succeeds without setting its result is noticed.
    int quality = -9;
    ASSERT_TRUE(receiving::ComputePlateSetQuality(db_, "Cust01", "05", 1, 3, static_cast<int>(c.positions.size()),
                                                  c.current, quality, error_))
        << error_;
    EXPECT_EQ(quality, c.expected);
  }
  int quality = -9;
  // Design 404 has no positions. That is not an error: the call succeeds and gives -1.
  ASSERT_TRUE(receiving::ComputePlateSetQuality(db_, "Cust01", "05", 1, 404, 0, 1, quality, error_)) << error_;
  EXPECT_EQ(quality, -1);
}

TEST_F(Quality, TheFirstSetOfADesignIsTheLowestId) {
  // Set 2 of customer 06 has the lowest number for design 3 but belongs to the other laboratory,
  // so set 4 still counts as the first for 05.
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, DesignID, PlateSetType) VALUES ('05', 4, 3, 1),"
      " ('05', 6, 3, 1), ('06', 2, 3, 1)");
  EXPECT_TRUE(receiving::IsFirstPlateSetOfDesign(4, 3));
  EXPECT_FALSE(receiving::IsFirstPlateSetOfDesign(6, 3));
  // Design 8 has no stored set, so whichever set is asked about is the first. Design 0 in the next
  // check stands for no design and gives false.
  EXPECT_TRUE(receiving::IsFirstPlateSetOfDesign(9, 8));
  EXPECT_FALSE(receiving::IsFirstPlateSetOfDesign(4, 0));
}

}  // namespace

namespace {

TEST_F(PlateSets, AConnectStringInAMessageNeverShowsItsPassword) {
  // The password contains a semicolon, the character that separates the fields of a connect
  // string.
  ledgerin::SetDatabaseAccount("nobody", "s3cret;x");
  ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0);
  // Declared outside the block because the boxes are examined after the script has gone and the
  // account is restored.
  std::vector<arrabel::testing::ShownBox> shown;
  {
    BoxScript boxes;
    boxes.Expect("ERROR: Unable to Open Database using ConnectString '");
    EXPECT_FALSE(receiving::IsFirstPlateSetOfDesign(1, 3));
    shown = boxes.Shown();
  }
  // The working account is restored before the checks: a fatal check returns at once and would
  // leave later tests with an account that cannot connect.
  ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
  ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0);
  // Fatal, because the lines below read the first element.
  ASSERT_EQ(shown.size(), 1u);
  // Finding the user name shows that the connect string really is in the message; without it, the
  // missing password would prove nothing.
  EXPECT_NE(shown[0].text.find("UID=nobody"), std::string::npos) << shown[0].text;
  EXPECT_NE(shown[0].text.find("*****"), std::string::npos) << shown[0].text;
  EXPECT_EQ(shown[0].text.find("s3cret"), std::string::npos) << shown[0].text;
}

}  // namespace
