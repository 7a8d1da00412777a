// Filling plate sets on the test database: inventory retrieval and plate
// generation over the installation's order service, pooling with its parents
// depreciated and failed, and de-pooling, always beside another laboratory
// ("06") whose rows carry the same numbers and must never change.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dialogs/Panelry.h"
#include "platform/core/Automation.h"
#include "receiving/receiving/Connections.h"
#include "receiving/receiving/PlateReview.h"
#include "receiving/receiving/Pooling.h"
#include "receiving/tests/RealOrderService.h"
#include "receiving/tests/ReceivingFixture.h"
#include "testing/Testing.h"

namespace {

namespace au = platform::automation;
using arrabel::testing::BoxScript;
using receiving::FillContext;
using receiving::PlatePosition;
using receiving::PlatePositions;
using receiving_test::AddInventory;
using receiving_test::Sql;
using receiving_test::Usage;

// Fixture for laboratory "05" filling sets of design 9. SetUp provides the design and its wells;
// tests that need parents and a pool add SeedPooledSets(), and OtherLab() then shows whether a
// step touched the rows of "06".
class Filling : public receiving_test::ReceivingDb {
 protected:
  // This static method hides the base one, which googletest would then not call by itself, so it
  // is called here first. The dialogs are configured once for the suite, for the same database and
  // customer that Context() names.
  static void SetUpTestSuite() {
    ReceivingDb::SetUpTestSuite();
    ASSERT_EQ(ConfigureDialogs("Cust01", "05", "/data/cust01", arrabel::testing::Dsn().c_str(), 1, 7, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              1);
  }
  void SetUp() override {
    ReceivingDb::SetUp();
    receiving_test::UseRealOrderService();
    // Setting NumPlates to 300 lets tests tell generated plates, numbered above 300, from seeded
    // ones. State 99 is removed so that it has no display order. The refuse triggers are dropped
    // because the tests that create them do not take them away again. Design plate 91 has genes in
    // wells 1 and 2 and plate 92 in well 5, which decides the well validation rows expected later.
    Sql("DELETE FROM cust01.tblPlate; DELETE FROM cust01.tblWell; DELETE FROM cust01.tblWellValidation;"
        "DELETE FROM cust01.tblKivDesignWell; DELETE FROM kivproduction.tblPlateProcessing; DELETE FROM "
        "cust01.tblPlateStats;"
        "DELETE FROM kivproduction.tblStates WHERE StateID IN (1, 3, 4, 99);"
        "DELETE FROM kivproduction.tblStateGroup WHERE StateID IN (3, 4);"
        "DROP TRIGGER IF EXISTS refuse ON kivproduction.tblPlateSetRelation;"
        "DROP TRIGGER IF EXISTS refuse ON kivproduction.tblFailedPlates;"
        "INSERT INTO kivproduction.tblStates (StateID, Type, Name, DisplayOrder, LeadDays) VALUES"
        " (1, 1, 'Received', 1, 10), (3, 1, 'Printed plate', 5, 0), (4, 1, 'Filtered', 9, 0);"
        "UPDATE cust01.tblMaxValues SET NumPlates = 300;"
        // Design 9: two standard positions and a control position.
        "INSERT INTO cust01.tblKivDesign (NumericID, Barcode, Name, ShortName, NumTips) VALUES (9, 'D9', 'Design 9',"
        " 'DN9', 16);"
        "INSERT INTO cust01.tblKivDesignPlate (NumericID, LotNo, PlateSrcID, Class) VALUES (91, 'L1', -2, 0),"
        " (92, 'L2', -2, 0), (93, 'C1', -2, 1);"
        "INSERT INTO cust01.tblKivDesignDtls (DesignID, PlateIndex, GDPlateID) VALUES (9, 1, 91), (9, 2, 92),"
        " (9, 3, 93);"
        "INSERT INTO cust01.tblKivDesignWell (GDPlateID, GDWellID, GeneID) VALUES (91, 1, 501), (91, 2, 502),"
        " (92, 5, 503)");
  }

  // Parents 1 and 2 (one plate at each of positions 1 and 2) of the pooled
  // set 5; "06" holds sets, relations, plates and failed plates of the same
  // numbers.
  static void SeedPooledSets() {
    // Plates 101 and 112 are the ones pooled in set 5. Plate 101 has one well with gene 501 and
    // one with gene 0, while 111 and 112 have no wells. Plate 102 is in state 99, which has no row
    // in tblStates. The "06" plates differ in state and usage count, so mixing up the laboratories
    // changes the results.
    Sql("INSERT INTO cust01.tblPlate (NumericID, Barcode, NumWells) VALUES (101, 'P101', 96), (102, 'P102', 384),"
        " (111, 'P111', 96), (112, 'P112', 96);"
        "INSERT INTO cust01.tblWell (PlateID, WellID, GeneID) VALUES (101, 1, 501), (101, 2, 0), (102, 7, 502);"
        "INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Name, DesignID, PlateSetType,"
        " Quality, UsageCount) VALUES ('05', 1, 'S1', 'Parent 1', 9, 1, 4, 0), ('05', 2, 'S2', 'Parent 2', 9, 1, 4,"
        " 0), ('05', 5, 'S5', 'Pool', 9, 2, 3, 0), ('06', 1, 'T1', 'Other', 9, 1, 4, 0), ('06', 2, 'T2', 'Other',"
        " 9, 1, 4, 0), ('06', 5, 'T5', 'Other', 9, 2, 3, 0);"
        "INSERT INTO kivproduction.tblPlateSetPlates (CustomerID, PlateSetID, PlateIndex, PlateID, Barcode) VALUES"
        " ('05', 1, 1, 101, 'P101'), ('05', 2, 1, 102, 'P102'), ('05', 1, 2, 111, 'P111'), ('05', 2, 2, 112,"
        " 'P112'), ('05', 5, 1, 101, 'P101'), ('05', 5, 2, 112, 'P112'),"
        " ('06', 1, 1, 101, 'P101'), ('06', 2, 1, 102, 'P102'), ('06', 5, 1, 101, 'P101');"
        "INSERT INTO kivproduction.tblPlateProdInfo (CustomerID, NumericID, CurState, CurGroupID, Quality,"
        " UsageCount) VALUES ('05', 101, 3, 2, 2, 0), ('05', 102, 99, 1, 2, 0), ('05', 111, 1, 0, 2, 0),"
        " ('05', 112, 1, 0, 2, 0), ('06', 101, 4, 7, 2, 5), ('06', 102, 4, 7, 2, 5);"
        "INSERT INTO kivproduction.tblPlateSetRelation (CustomerID, SourceID, DestinationID) VALUES ('05', 1, 5),"
        " ('05', 2, 5), ('06', 1, 5), ('06', 2, 5);"
        "INSERT INTO kivproduction.tblFailedPlates (CustomerID, NumericID, PlateSetID) VALUES ('06', 101, 1)");
  }
  // Condenses the "06" rows into one text: sets and plates as number:quality:usage, relations as
  // source>destination, then the count of failed plates. If one of the lists had no rows, its
  // string_agg would be NULL and turn the whole text NULL, so lost rows cannot go unnoticed.
  static std::string OtherLab() {
    return Sql(
        "SELECT (SELECT string_agg(NumericID || ':' || Quality || ':' || UsageCount, ',' ORDER BY NumericID) FROM "
        "kivproduction.tblPlateSet WHERE CustomerID = '06') || ' ' || (SELECT string_agg(NumericID || ':' || Quality "
        "|| ':' || UsageCount, ',' ORDER BY NumericID) FROM kivproduction.tblPlateProdInfo WHERE CustomerID = '06') || "
        "' ' || (SELECT string_agg(SourceID || '>' || DestinationID, ',' ORDER BY SourceID) FROM "
        "kivproduction.tblPlateSetRelation WHERE CustomerID = '06') || ' ' || (SELECT count(*) FROM "
        "kivproduction.tblFailedPlates WHERE CustomerID = '06')");
  }
  // What OtherLab() gives right after SeedPooledSets(): 101:2:5 is plate 101 with quality 2, used
  // five times, and the last 1 is the one failed plate. It must follow any change to those seed
  // rows.
  static constexpr const char* kOtherLab = "1:4:0,2:4:0,5:3:0 101:2:5,102:2:5 1>5,2>5 1";

  // designPlateCount must agree with the three rows Grid() makes. cancelled is left alone, so a
  // test that wants an interruption sets it itself.
  static FillContext Context(int setId, int type) {
    FillContext c;
    c.customerId = "05";
    c.customerDatabase = "Cust01";
    c.setId = setId;
    c.setType = type;
    c.designId = 9;
    c.designPlateCount = 3;
    c.designShortName = "DN9";
    c.validateWells = true;
    return c;
  }
  // The grid of design 9 for a set holding the given plates at positions 1, 2.
  static PlatePositions Grid(int plate1 = 0, const char* barcode1 = "", int plate2 = 0, const char* barcode2 = "") {
    // Plate 0 with an empty barcode marks an empty position. Position 3 is the control position
    // and stays empty whatever is passed in.
    PlatePositions rows(3);
    const char* lots[] = {"L1", "L2", "C1"};
    for (int i = 0; i < 3; ++i) {
      rows[i].index = i + 1;
      rows[i].lotNo = lots[i];
      rows[i].wells = 96;
      rows[i].plateClass = i == 2 ? 1 : 0;
    }
    rows[0].plateId = plate1;
    rows[0].barcode = barcode1;
    rows[1].plateId = plate2;
    rows[1].barcode = barcode2;
    return rows;
  }
};

TEST_F(Filling, RetrievedInventoryPlatesBecomeProductionPlatesWithWellValidation) {
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, DesignID, PlateSetType, Quality) "
      "VALUES ('05', 3, 'S3', 9, 1, 1), ('06', 3, 'T3', 9, 1, 1)");
  // The last number is the usage count to start from: SHIP0001 goes from 4 to 5 below.
  AddInventory({{"L1", "SHIP0001", "first", 4}, {"L2", "SHIP0002", "second", 0}, {"C1", "SHIP0003", "control", 0}});
  PlatePositions rows = Grid(0, "", 250, "P250");
  rows[1].quality = "Failed";
  bool found = false;
  FillContext context = Context(3, receiving::kStandardPlateSet);
  // Standard plates: the empty and the failed position, never the control one.
  EXPECT_EQ(receiving::RetrievePlates(context, false, rows, found), receiving::RetrieveResult::kAllFound);
  EXPECT_TRUE(found);
  EXPECT_EQ(rows[0].shipBarcode, "SHIP0001");
  EXPECT_EQ(rows[1].shipBarcode, "SHIP0002");
  EXPECT_EQ(rows[1].barcode, "");  // the failed plate is to be replaced
  EXPECT_EQ(rows[2].shipBarcode, "");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblPlate"), "0");

  shared::CDatabase db;
  ASSERT_TRUE(db.OpenEx(receiving::ConnectString()));
  // GeneratePlates() works inside the caller's transaction: the caller begins it, commits on 1 and
  // rolls back otherwise.
  db.BeginTrans();
  int count = 0;
  std::string error;
  ASSERT_EQ(receiving::GeneratePlates(db, context, "Set three", "", 1, 3, false, rows, count, error), 1) << error;
  ASSERT_TRUE(db.CommitTrans());
  EXPECT_EQ(count, 2);
  // Each ship plate is found again by its barcode and counts one more use;
  // the other laboratory's plates of the same lots are never touched.
  EXPECT_EQ(Usage("SHIP0001"), "5");
  EXPECT_EQ(Usage("SHIP0002"), "1");
  EXPECT_EQ(Usage("XHIP0001"), "4");
  // A generated name is made of the design's short name, position, lot and well count: DN9.1.L1.96
  // is position 1, lot L1, 96 wells. Position 3 had no ship barcode and so got no plate.
  EXPECT_EQ(Sql("SELECT string_agg(Name || ':' || ShipBarcode || ':' || ReferenceID, ',' ORDER BY NumericID) FROM "
                "cust01.tblPlate"),
            "DN9.1.L1.96:SHIP0001:L1,DN9.2.L2.96:SHIP0002:L2");
  // One row for each design well that has a gene: wells 1 and 2 of position 1, well 5 of position
  // 2.
  EXPECT_EQ(Sql("SELECT string_agg(V.WellID || '/' || V.StatusID || '/' || V.MatchTypeId, ',' ORDER BY P.NumericID, "
                "V.WellID) FROM cust01.tblWellValidation V JOIN cust01.tblPlate P ON P.NumericID = V.PlateID"),
            "1/2/2,2/2/2,5/2/2");
  // The expected barcodes come from the grid, so this also checks that generation wrote the new
  // barcodes back into rows.
  EXPECT_EQ(Sql("SELECT string_agg(PlateIndex || ':' || Barcode, ',' ORDER BY PlateIndex) FROM "
                "kivproduction.tblPlateSetPlates WHERE CustomerID = '05' AND PlateSetID = 3"),
            "1:" + rows[0].barcode + ",2:" + rows[1].barcode);
  EXPECT_EQ(Sql("SELECT Name, Quality, PlateSetType FROM kivproduction.tblPlateSet WHERE CustomerID = '05'"),
            "Set three|2|1");
  EXPECT_EQ(Sql("SELECT coalesce(Name, '-'), Quality FROM kivproduction.tblPlateSet WHERE CustomerID = '06'"), "-|1");
  EXPECT_EQ(rows[0].quality, "Pending Review");
}

TEST_F(Filling, RetrievalAndGenerationStopAtTheNextPositionOnceTheFormCloses) {
  AddInventory({{"L1", "SHIP0001", "first", 0}, {"L2", "SHIP0002", "second", 0}});
  PlatePositions rows = Grid();
  FillContext context = Context(3, receiving::kStandardPlateSet);
  int served = 0;
  // The first call answers false and the second true, so position 1 is served and position 2 is
  // not. served is captured by reference so that the test can reset it.
  context.cancelled = [&served] { return ++served > 1; };
  bool found = false;
  {
    BoxScript boxes;
    boxes.Expect("Retrieve Operation being stopped.");
    EXPECT_EQ(receiving::RetrievePlates(context, false, rows, found), receiving::RetrieveResult::kStopped);
  }
  EXPECT_EQ(rows[0].shipBarcode, "SHIP0001");
  EXPECT_EQ(rows[1].shipBarcode, "");

  rows = Grid();
  rows[0].shipBarcode = "SHIP0001";
  rows[1].shipBarcode = "SHIP0002";
  served = 0;
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, DesignID, PlateSetType, Quality) "
      "VALUES ('05', 3, 'S3', 9, 1, 1)");
  shared::CDatabase db;
  ASSERT_TRUE(db.OpenEx(receiving::ConnectString()));
  db.BeginTrans();
  int count = 0;
  std::string error;
  // This one answers true from the first call, yet one plate is still made: generation asks after
  // finishing a position, not before starting it.
  context.cancelled = [&served] { return ++served >= 1; };
  {
    BoxScript boxes;
    boxes.Expect("Operation being stopped. Plate Set data will be incomplete");
    // A stopped run still returns 1, which tells the caller to commit the part that was made.
    ASSERT_EQ(receiving::GeneratePlates(db, context, "", "", 1, 3, false, rows, count, error), 1) << error;
  }
  ASSERT_TRUE(db.CommitTrans());
  // The plate made before the close is kept and stored with the set.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblPlateSetPlates WHERE CustomerID = '05'"), "1");
}

TEST_F(Filling, GenerationFailuresLeaveTheSetForTheCallerToRollBack) {
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, DesignID, PlateSetType, Quality) "
      "VALUES ('05', 3, 'S3', 9, 1, 1)");
  AddInventory({{"L1", "SHIP0001", "first", 0}});
  // A result of 0 means that there was nothing to generate, -1 that an error was met on the way.
  // SHIP0404 is not in the inventory added above, so looking it up again fails. The third case
  // finds its plate but has the usage write refused.
  const struct {
    const char* name;
    const char* ship;
    bool updateFails;
    int result;
    const char* error;
  } cases[] = {
      {"no matching row", "", false, 0, "Matching Plates were not found in Inventory"},
      {"the ship plate left shipping", "SHIP0404", false, -1,
       "Database Inconsistency : This plate was removed from Shipping"},
      {"the usage count not stored", "SHIP0001", true, -1, "Error occured while Updating ShipPlate UsageCount: \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    receiving_test::RefuseShipPlateWrites(c.updateFails ? "SHIP0001" : nullptr);
    PlatePositions rows = Grid();
    rows[0].shipBarcode = c.ship;
    shared::CDatabase db;
    ASSERT_TRUE(db.OpenEx(receiving::ConnectString()));
    db.BeginTrans();
    int count = 0;
    std::string error;
    EXPECT_EQ(receiving::GeneratePlates(db, Context(3, 1), "", "", 1, 3, false, rows, count, error), c.result);
    EXPECT_EQ(error, c.error);
    // A result of 0 ends in a rollback just as -1 does; the checks after it expect no set plates
    // and the quality of 1 that the set began with.
    db.Rollback();
    EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblPlateSetPlates"), "0");
    EXPECT_EQ(Sql("SELECT Quality FROM kivproduction.tblPlateSet WHERE NumericID = 3"), "1");
  }
  receiving_test::RefuseShipPlateWrites(nullptr);
  EXPECT_EQ(Usage("SHIP0001"), "0");
}

TEST_F(Filling, ParentPositionsTakeThePlateFurthestAlongTheStates) {
  SeedPooledSets();
  shared::CDatabase db;
  ASSERT_TRUE(db.OpenEx(receiving::ConnectString()));
  const struct {
    const char* name;
    const char* parents;
    // At position 1 plate 101, in state 3, wins over plate 102 and gives 96 wells and group 2.
    // With parent 2 alone, plate 102 gives 384, 99 and 1. At position 2 both plates are in state 1
    // with 96 wells, so either gives the same answer.
    int index, wells, state, group;
  } cases[] = {
      // State 99 has no display order: it sorts after the known states.
      {"a known state before an unknown one", "(1,2)", 1, 96, 3, 2},
      {"the other parent alone", "(2)", 1, 384, 99, 1},
      {"equal states", "(1,2)", 2, 96, 1, 0},
      {"no plate at the position", "(1,2)", 3, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from -1 proves that the zeros expected for an empty position are written by the
    // call, which still returns true there.
    int wells = -1, state = -1, group = -1;
    std::string error;
    ASSERT_TRUE(receiving::ParentPositionInfo(db, "Cust01", "05", c.parents, c.index, wells, state, group, error))
        << error;
    EXPECT_EQ(wells, c.wells);
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(group, c.group);
  }
}

TEST_F(Filling, PoolingDepreciatesTheChosenParentsOfThisLaboratoryOnly) {
  SeedPooledSets();
  // Set 4 is an earlier parent that the new choice {2, 1} leaves out. Its relation must go, while
  // its quality stays 4 because it is not one of the chosen parents.
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, DesignID, PlateSetType, Quality) "
      "VALUES ('05', 4, 'S4', 9, 1, 4); INSERT INTO kivproduction.tblPlateSetRelation VALUES ('05', 4, 5)");
  shared::CDatabase db;
  ASSERT_TRUE(db.OpenEx(receiving::ConnectString()));
  db.BeginTrans();
  std::string error;
  ASSERT_TRUE(receiving::SaveParentRelations(db, "05", 5, {2, 1}, error)) << error;
  ASSERT_TRUE(db.CommitTrans());
  EXPECT_EQ(Sql("SELECT string_agg(SourceID::text, ',' ORDER BY SourceID) FROM kivproduction.tblPlateSetRelation "
                "WHERE CustomerID = '05' AND DestinationID = 5"),
            "1,2");
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || ':' || Quality, ',' ORDER BY NumericID) FROM "
                "kivproduction.tblPlateSet WHERE CustomerID = '05'"),
            "1:7,2:7,4:4,5:3");
  // 102 and 111 change along with 101 and 112: a parent's plates are depreciated, from 2 to 3,
  // whether or not the pool took them.
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || ':' || Quality, ',' ORDER BY NumericID) FROM "
                "kivproduction.tblPlateProdInfo WHERE CustomerID = '05'"),
            "101:3,102:3,111:3,112:3");
  EXPECT_EQ(OtherLab(), kOtherLab);
}

TEST_F(Filling, FailingAPooledPlateFailsEveryPlateOfEveryParent) {
  SeedPooledSets();
  const FillContext context = Context(5, receiving::kPooledPlateSet);
  {
    BoxScript boxes;
    // The first script answers No: the call returns false and no failed plate is listed. The same
    // call is then repeated with Yes.
    boxes.Expect("Warning: This operation will fail the Parent Plates.", platform::IDNO);
    EXPECT_FALSE(receiving::FailParentPlates(context, 1, 1));
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblFailedPlates WHERE CustomerID = '05'"), "0");
  {
    BoxScript boxes;
    boxes.Expect("Warning: This operation will fail the Parent Plates.", platform::IDYES);
    ASSERT_TRUE(receiving::FailParentPlates(context, 1, 1));
  }
  // The parents' plates at position 1 take the quality; every plate of every
  // parent is listed as failed, and the parents are incomplete again.
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || ':' || Quality, ',' ORDER BY NumericID) FROM "
                "kivproduction.tblPlateProdInfo WHERE CustomerID = '05'"),
            "101:1,102:1,111:2,112:2");
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || '@' || PlateSetID, ',' ORDER BY NumericID) FROM "
                "kivproduction.tblFailedPlates WHERE CustomerID = '05' AND FailedDate IS NOT NULL"),
            "101@1,102@2,111@1,112@2");
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || ':' || Quality, ',' ORDER BY NumericID) FROM "
                "kivproduction.tblPlateSet WHERE CustomerID = '05'"),
            "1:2,2:2,5:3");
  EXPECT_EQ(OtherLab(), kOtherLab);
}

TEST_F(Filling, AFailedParentStatementUndoesTheWholeFailure) {
  SeedPooledSets();
  // The trigger makes any insert into tblFailedPlates raise an error, so the operation breaks off
  // partway. SetUp drops the trigger but not the function, which is why the function is created
  // with OR REPLACE.
  Sql("CREATE OR REPLACE FUNCTION kivproduction.refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE "
      "EXCEPTION 'refused'; END $$;"
      "CREATE TRIGGER refuse BEFORE INSERT ON kivproduction.tblFailedPlates FOR EACH ROW EXECUTE FUNCTION "
      "kivproduction.refuse()");
  BoxScript boxes;
  boxes.Expect("Warning: This operation will fail the Parent Plates.", platform::IDYES)
      .Expect("ERROR: Unable to Fail the Parent Plates  Query was - INSERT INTO");
  EXPECT_FALSE(receiving::FailParentPlates(Context(5, receiving::kPooledPlateSet), 1, 1));
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || ':' || Quality, ',' ORDER BY NumericID) FROM "
                "kivproduction.tblPlateProdInfo WHERE CustomerID = '05'"),
            "101:2,102:2,111:2,112:2");
  EXPECT_EQ(OtherLab(), kOtherLab);
}

TEST_F(Filling, DePoolingMakesConsecutiveSetsOrNone) {
  SeedPooledSets();
  const FillContext pooled = Context(5, receiving::kPooledPlateSet);
  const PlatePositions grid = Grid(101, "P101", 112, "P112");
  int last = 0;
  {
    BoxScript boxes;
    boxes
        .Expect("Are you sure you want to create 3 new De-Pooled Plate Set(s) from the Plate Set S5 ?", platform::IDYES)
        .Expect("Successfully Created 3 De-Pooled Plate Set(s) with barcode(s):\n");
    ASSERT_TRUE(receiving::DePoolPlateSets(pooled, "S5", 3, grid, last));
  }
  // last returns the number of the last set made: sets 6, 7 and 8 follow set 5.
  EXPECT_EQ(last, 8);
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || ':' || coalesce(Name, 'NULL') || ':' || DesignID || ':' || "
                "PlateSetType || ':' || Quality, ',' ORDER BY NumericID) FROM kivproduction.tblPlateSet WHERE "
                "CustomerID = '05' AND NumericID > 5"),
            "6:NULL:9:3:2,7:NULL:9:3:2,8:NULL:9:3:2");
  // Here the pool is the source and the new sets are the destinations, the reverse of its place in
  // the parent relations.
  EXPECT_EQ(Sql("SELECT string_agg(SourceID || '>' || DestinationID, ',' ORDER BY DestinationID) FROM "
                "kivproduction.tblPlateSetRelation WHERE CustomerID = '05' AND SourceID = 5"),
            "5>6,5>7,5>8");
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || ':' || UsageCount, ',' ORDER BY NumericID) FROM "
                "kivproduction.tblPlateProdInfo WHERE CustomerID = '05' AND NumericID IN (101, 112)"),
            "101:3,112:3");
  // Each new set has a plate at both standard positions, copied from the
  // pooled set's plate there (wells with genes validated).
  EXPECT_EQ(Sql("SELECT string_agg(PSP.PlateSetID || '.' || PSP.PlateIndex || ':' || (SELECT count(*) FROM "
                "cust01.tblWellValidation V WHERE V.PlateID = PSP.PlateID), ',' ORDER BY PSP.PlateSetID, "
                "PSP.PlateIndex) FROM kivproduction.tblPlateSetPlates PSP WHERE PSP.CustomerID = '05' AND "
                "PSP.PlateSetID > 5"),
            "6.1:1,6.2:0,7.1:1,7.2:0,8.1:1,8.2:0");
  EXPECT_EQ(OtherLab(), kOtherLab);
}

TEST_F(Filling, AFailedDePoolStoresNoSetButNamesThePlatesMade) {
  SeedPooledSets();
  // Refuses just the relation to set 8, the third of the three, so plates for sets 6 and 7 have
  // been made before the failure.
  Sql("CREATE OR REPLACE FUNCTION kivproduction.refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF "
      "NEW.DestinationID = 8 THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$;"
      "CREATE TRIGGER refuse BEFORE INSERT ON kivproduction.tblPlateSetRelation FOR EACH ROW EXECUTE FUNCTION "
      "kivproduction.refuse()");
  int last = 0;
  BoxScript boxes;
  boxes.Expect("Are you sure you want to create 3 new De-Pooled Plate Set(s)", platform::IDYES)
      .Expect("Production plates already created and kept:");
  EXPECT_FALSE(receiving::DePoolPlateSets(Context(5, receiving::kPooledPlateSet), "S5", 3,
                                          Grid(101, "P101", 112, "P112"), last));
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblPlateSet WHERE CustomerID = '05' AND NumericID > 5"), "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblPlateSetRelation WHERE CustomerID = '05' AND SourceID = 5"),
            "0");
  EXPECT_EQ(Sql("SELECT string_agg(UsageCount::text, ',') FROM kivproduction.tblPlateProdInfo WHERE CustomerID = "
                "'05' AND NumericID IN (101, 112)"),
            "0,0");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblPlateSetPlates WHERE CustomerID = '05' AND PlateSetID > 5"),
            "0");
  // The production plates of the first two sets stay, as the message says.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblPlate WHERE NumericID > 300"), "4");
  // The barcodes joined with blanks in order of plate number, the form in which the message gives
  // them.
  const std::string made =
      Sql("SELECT string_agg(Barcode, ' ' ORDER BY NumericID) FROM cust01.tblPlate WHERE NumericID > 300");
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_NE(boxes.Shown()[1].text.find("kept: " + made), std::string::npos) << boxes.Shown()[1].text;
  EXPECT_EQ(OtherLab(), kOtherLab);
}

// Takes one plate through three attempts: passing is refused while the parents' plates have
// quality 2, failing stops when the warning is answered No, and passing works once those plates
// are depreciated to 3.
TEST_F(Filling, APooledPlatePassesOnlyOverDepreciatedParentsAndFailsThemOnlyWhenAsked) {
  SeedPooledSets();
  receiving::PlateSetRecord pooled;
  pooled.id = 5;
  pooled.type = receiving::kPooledPlateSet;
  pooled.quality = 3;
  pooled.firstOfDesign = true;
  const FillContext context = Context(5, receiving::kPooledPlateSet);
  PlatePositions rows = Grid(101, "P101", 112, "P112");
  rows[0].pcrQc = "Pass";
  // The plate on display, by barcode and quality. It names the same plate as rows[0], so the last
  // check expects its quality to follow the grid.
  receiving::PlateOnShow shown{"P101", 0};
  {
    BoxScript boxes;
    boxes.Expect("The Parent Plates For this Plate are not Depreciated. Please check Parent Plate Sets.");
    EXPECT_FALSE(receiving::SetPlateQuality(context, pooled, rows, 0, receiving::kPlatePassed, shown));
    boxes.Expect("Warning: This operation will fail the Parent Plates.", platform::IDNO);
    EXPECT_FALSE(receiving::SetPlateQuality(context, pooled, rows, 0, receiving::kPlateFailed, shown));
  }
  EXPECT_EQ(rows[0].quality, "");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblFailedPlates WHERE CustomerID = '05'"), "0");
  // Just 101 and 102, the parents' plates at position 1, are depreciated; 111 and 112 stay at 2.
  // That is enough, so passing a pooled plate depends on the parents' plates at its own position.
  Sql("UPDATE kivproduction.tblPlateProdInfo SET Quality = 3 WHERE CustomerID = '05' AND NumericID IN (101, 102)");
  EXPECT_TRUE(receiving::SetPlateQuality(context, pooled, rows, 0, receiving::kPlatePassed, shown));
  EXPECT_EQ(rows[0].quality, "Passed");
  EXPECT_EQ(shown.quality, receiving::kPlatePassed);
}

}  // namespace
