// The batch records over the database: plates from a plate set with the
// batch type named after the design, the arrayer geometry and save, and
// create, apply, copy and delete of a batch.

#include <gtest/gtest.h>

#include <string>

#include "dialogs/tests/batches/BatchesFixture.h"
#include "testing/Testing.h"

namespace {

using arrabel::testing::BoxScript;
using batches_test::AddBatch;
using batches_test::Attributes;
using batches_test::BatchesDb;
using batches_test::BatchPlates;
using plates_test::Sql;

class BatchRecords : public BatchesDb {};

// Arrayer parameters of batch 301 of design 31 printed with the tips.
panelry::CArrayerParameters Parameters(long plateSet, const std::string& tips, int plates) {
  panelry::CArrayerParameters p;
  p.BatchID = 301;
  p.DesignID = 31;
  p.DesignTips = 16;
  p.PlateSetID = plateSet;
  p.PlateCount = plates;
  p.NumTips = tips;
  p.AssignedBy = "tester (Test User)";
  p.AssignedDate = "12/15/2026";
  p.ElementSpacing = "175";
  p.Instructions = "print slowly";
  return p;
}

TEST_F(BatchRecords, FourTipsOnASixteenTipDesignTakeTheSetsPlatesWithoutThreeAndFourAndPlateTwoLast) {
  AddBatch(301, "Liver run");
  AddBatch(302, "Liver small run");
  BoxScript boxes;
  panelry::CArrayerParameters p = Parameters(501, "4", 10);
  int rows = 0, cols = 0;
  ASSERT_TRUE(panelry::ComputeSubarrays(10, 31, 16, 4, rows, cols));
  p.RowsPerSubarray = std::to_string(rows);
  p.ColsPerSubarray = std::to_string(cols);
  ASSERT_TRUE(p.Save("Arrayer Parameters"));
  EXPECT_EQ(BatchPlates(301), "101,105,106,107,108,109,110,102");
  EXPECT_EQ(Sql("SELECT string_agg(PlateIndex::text, ',' ORDER BY PlateIndex) FROM cust01.tblBatchDtls"
                " WHERE BatchID = 301"),
            "1,2,3,4,5,6,7,8");
  EXPECT_EQ(Sql("SELECT b.BatchTypeID || ':' || t.Name || ':' || t.DesignID FROM cust01.tblBatch b JOIN"
                " cust01.tblBatchType t ON t.NumericID = b.BatchTypeID WHERE b.NumericID = 301"),
            "21:Liver.09:31");
  EXPECT_EQ(p.BatchTypeID, 21);
  EXPECT_EQ(Sql("SELECT BatchTypeID FROM kivproduction.tblPlateSet WHERE NumericID = 501"), "21");
  EXPECT_EQ(Sql("SELECT RowsOfArrays || ',' || ColsOfArrays || ',' || RowsPerArray || ',' || ColsPerArray || ',' ||"
                " TipRows || ',' || TipCols FROM cust01.tblBatch WHERE NumericID = 301"),
            "1,1,14,14,2,2");
  EXPECT_EQ(Attributes(301),
            "Arraying Notes=print slowly\nAssigned By=tester (Test User)\nAssigned Date=12/15/2026\n"
            "Col Print Spacing Microns=175\nCols of Arrays=1\nCols Per Subarray=14\nPlate Set=501\n"
            "Prints Per Well=1\nRow Print Spacing Microns=175\nRows of Arrays=1\nRows Per Subarray=14\n"
            "Tip Cols=2\nTip Rows=2");

  // The next plate set without a type raises the version again.
  panelry::CArrayerParameters small = Parameters(502, "16", 3);
  small.BatchID = 302;
  ASSERT_TRUE(panelry::ComputeSubarrays(3, 31, 16, 16, rows, cols));
  small.RowsPerSubarray = std::to_string(rows);
  small.ColsPerSubarray = std::to_string(cols);
  ASSERT_TRUE(small.Save("Arrayer Parameters"));
  EXPECT_EQ(BatchPlates(302), "111,112,113");
  EXPECT_EQ(Sql("SELECT string_agg(Name, ',' ORDER BY NumericID) FROM cust01.tblBatchType"), "Liver.09,Liver.10");
  EXPECT_EQ(Sql("SELECT MaxBatchtypeVersion FROM cust01.tblKivDesign WHERE NumericID = 31"), "10");

  // A plate set that has its type keeps it and the version stays.
  AddBatch(303, "Liver again");
  panelry::CArrayerParameters again = Parameters(501, "16", 10);
  again.BatchID = 303;
  ASSERT_TRUE(panelry::ComputeSubarrays(10, 31, 16, 16, rows, cols));
  again.RowsPerSubarray = std::to_string(rows);
  again.ColsPerSubarray = std::to_string(cols);
  ASSERT_TRUE(again.Save("Arrayer Parameters"));
  EXPECT_EQ(BatchPlates(303), "101,102,103,104,105,106,107,108,109,110");
  EXPECT_EQ(Sql("SELECT BatchTypeID FROM cust01.tblBatch WHERE NumericID = 303"), "21");
  EXPECT_EQ(Sql("SELECT MaxBatchtypeVersion FROM cust01.tblKivDesign WHERE NumericID = 31"), "10");
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(BatchRecords, ACompressedSetTakesTheTypeOfItsSourceAndTheBatchTheSourcesPlates) {
  AddBatch(301, "Liver run");
  Sql("INSERT INTO cust01.tblBatchType (NumericID, Name, DesignID, Tag) VALUES (5, 'Liver.03', 31, 0);"
      "UPDATE kivproduction.tblPlateSet SET BatchTypeID = 5 WHERE NumericID = 502;"
      "INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Name, DesignID, UsageCount,"
      " PlateSetType, Quality) VALUES ('05', 504, '05SET504', 'Compressed', 31, 0, 4, 5);"
      "INSERT INTO kivproduction.tblPlateSetRelation (CustomerID, SourceID, DestinationID) VALUES ('05', 502, 504)");
  shared::CDatabase db;
  ASSERT_TRUE(db.OpenEx(panelry::Config().connect));
  ASSERT_TRUE(db.BeginTrans());
  long source = 0;
  std::string error;
  const long type = panelry::AssignPlateSetBatchType(db, "05", "Cust01", 504, 31, 301, source, error);
  EXPECT_EQ(type, 5) << error;
  EXPECT_EQ(source, 502);
  EXPECT_TRUE(panelry::ReplaceBatchPlates(db, "05", "Cust01", 301, type, source, 16, 16, 3, error)) << error;
  ASSERT_TRUE(db.CommitTrans());
  db.Close();
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || ':' || BatchTypeID, ',' ORDER BY NumericID) FROM"
                " kivproduction.tblPlateSet WHERE BatchTypeID IS NOT NULL"),
            "502:5,504:5");
  EXPECT_EQ(BatchPlates(301), "111,112,113");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblBatchType"), "1");
}

TEST_F(BatchRecords, AFailedPlateSetStepRollsBackAllButTheCreatedType) {
  AddBatch(301, "Liver run");
  Sql("INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID, Tag) VALUES (301, 1, 114, 0);"
      "CREATE OR REPLACE FUNCTION cust01.test_fail_dtls() RETURNS trigger AS $$ BEGIN"
      " RAISE EXCEPTION 'injected plate failure'; END $$ LANGUAGE plpgsql;"
      "CREATE TRIGGER test_fail_dtls BEFORE INSERT ON cust01.tblBatchDtls FOR EACH ROW EXECUTE FUNCTION "
      "cust01.test_fail_dtls();");
  BoxScript boxes;
  boxes.Expect("injected plate failure");
  panelry::CArrayerParameters p = Parameters(501, "16", 10);
  p.RowsPerSubarray = "16";
  p.ColsPerSubarray = "15";
  const bool saved = p.Save("Arrayer Parameters");
  Sql("DROP TRIGGER test_fail_dtls ON cust01.tblBatchDtls; DROP FUNCTION cust01.test_fail_dtls();");
  EXPECT_FALSE(saved);
  EXPECT_EQ(BatchPlates(301), "114");
  EXPECT_EQ(Sql("SELECT coalesce(BatchTypeID, 0) FROM cust01.tblBatch WHERE NumericID = 301"), "0");
  EXPECT_EQ(Sql("SELECT coalesce(BatchTypeID, 0) FROM kivproduction.tblPlateSet WHERE NumericID = 501"), "0");
  EXPECT_EQ(Sql("SELECT MaxBatchtypeVersion FROM cust01.tblKivDesign WHERE NumericID = 31"), "8");
  // The type row was committed on its own connection and stays.
  EXPECT_EQ(Sql("SELECT string_agg(Name, ',') FROM cust01.tblBatchType"), "Liver.09");
  EXPECT_EQ(Attributes(301), "");
}

TEST_F(BatchRecords, ALayoutFailureAfterThePlateSetIsReportedAndTheSaveFails) {
  AddBatch(301, "Liver run");
  Sql("ALTER TABLE cust01.tblBatch ADD CONSTRAINT test_rows CHECK (RowsPerArray IS NULL OR RowsPerArray < 100)");
  BoxScript boxes;
  boxes.Expect("Database Error: ");
  panelry::CArrayerParameters p = Parameters(501, "16", 10);
  p.RowsPerSubarray = "120";
  p.ColsPerSubarray = "2";
  const bool saved = p.Save("Arrayer Parameters");
  Sql("ALTER TABLE cust01.tblBatch DROP CONSTRAINT test_rows");
  EXPECT_FALSE(saved);
  // What was committed before stays, and the failure was said.
  EXPECT_EQ(BatchPlates(301), "101,102,103,104,105,106,107,108,109,110");
  EXPECT_EQ(Sql("SELECT coalesce(RowsPerArray, 0) FROM cust01.tblBatch WHERE NumericID = 301"), "0");
}

TEST_F(BatchRecords, SaveChecksAndGeometryQuestions) {
  AddBatch(301, "Run");
  struct Case {
    const char* tips;
    const char* rows;
    const char* cols;
    const char* assignedBy;
    bool checkTips;
    const char* box;  // expected message, empty for none
    int answer;
    bool saved;
    const char* layout;  // TipRows,TipCols,RowsPerArray,ColsPerArray after the save
  };
  const Case cases[] = {
      {"4", "16", "15", "me", true, "", 0, true, "2,2,16,15"},
      {"4", "20", "12", "me", true, "", 0, true, "2,2,20,12"},
      {"4", "16", "16", "me", true, "Arrabel computes 16 x 15\nUser requested 16 x 16", platform::IDNO, false, ""},
      {"4", "16", "16", "me", true, "Arrabel computes 16 x 15\nUser requested 16 x 16", platform::IDYES, true,
       "2,2,16,16"},
      {"5", "16", "15", "me", true, "Number of tips is invalid", 0, false, ""},
      {"4", "1a", "15", "me", true, "Rows Per Subarray is invalid", 0, false, ""},
      {"4", "16", "x", "me", true, "Columns Per Subarray is invalid", 0, false, ""},
      {"4", "0", "15", "me", true, "should be > 0", 0, false, ""},
      {"4", "16", "15", " ", true, "Assigned By Information is required", 0, false, ""},
      // A count without a tip layout stores no tip rows and columns.
      {"8", "11", "11", "me", false, "", 0, true, "NULL,NULL,11,11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tips) + " " + c.rows + " x " + c.cols);
    Sql("UPDATE cust01.tblBatch SET TipRows = NULL, TipCols = NULL, RowsPerArray = NULL, ColsPerArray = NULL");
    BoxScript boxes;
    if (*c.box) boxes.Expect(c.box, c.answer ? c.answer : platform::IDOK);
    panelry::CArrayerParameters p;
    p.BatchID = 301;
    p.PlateCount = 10;
    p.NumTips = c.tips;
    p.RowsPerSubarray = c.rows;
    p.ColsPerSubarray = c.cols;
    p.AssignedBy = c.assignedBy;
    p.CheckTips = c.checkTips;
    EXPECT_EQ(p.Save("Arrayer Parameters"), c.saved);
    if (c.saved) {
      EXPECT_EQ(Sql("SELECT coalesce(TipRows::text, 'NULL') || ',' || coalesce(TipCols::text, 'NULL') || ',' ||"
                    " RowsPerArray || ',' || ColsPerArray FROM cust01.tblBatch"),
                c.layout);
    }
  }
}

TEST_F(BatchRecords, ComputeSubarraysTable) {
  struct Case {
    int plates;
    long design;
    int designTips, tips;
    bool computed;
    int rows, cols;
  };
  const Case cases[] = {
      {10, 0, 4, 4, true, 16, 15},                                   // 240 spots
      {10, 31, 16, 4, true, 14, 14},                                 // two plates fewer: 192 spots
      {10, 31, 16, 16, true, 16, 15},                                // 384-well plates: 240 spots
      {10, 0, 4, 24, true, 10, 32},   {7, 31, 16, 24, true, 5, 32},  // two fewer, still plates x 32
      {0, 0, 4, 4, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.plates) + " plates, " + std::to_string(c.tips) + " tips");
    BoxScript boxes;
    if (!c.computed) boxes.Expect("Currently, Number of Available Plates is 0");
    int rows = -1, cols = -1;
    EXPECT_EQ(panelry::ComputeSubarrays(c.plates, c.design, c.designTips, c.tips, rows, cols), c.computed);
    if (c.computed) {
      EXPECT_EQ(rows, c.rows);
      EXPECT_EQ(cols, c.cols);
    }
  }
}

TEST_F(BatchRecords, PlateSetListOffersTheDesignsUsableSetsForFourAndSixteenTips) {
  Sql("INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Name, DesignID, UsageCount,"
      " PlateSetType, Quality) VALUES ('05', 505, '05SET505', 'Compressed', 31, 0, 5, 4),"
      " ('06', 506, '06SET506', 'Other site', 31, 0, 1, 5), ('05', 507, '05SET507', 'Brain', 32, 0, 1, 5)");
  struct Case {
    int tips;
    const char* ids;
  };
  const Case cases[] = {{4, "501,502"}, {16, "505"}, {24, ""}};
  for (const Case& c : cases) {
    std::string sql = panelry::PlateSetListSql("05", 31, c.tips);
    if (const size_t at = sql.find("&1."); at != std::string::npos) sql.replace(at, 3, "kivproduction.");
    if (!*c.ids) {
      EXPECT_TRUE(sql.empty());
      continue;
    }
    EXPECT_EQ(Sql("SELECT string_agg(NumericID::text, ',') FROM (" + sql + ") s"), c.ids);
  }
}

TEST_F(BatchRecords, CreateGivesATypeFourBarcodeWithStampAndTrackingRow) {
  panelry::CBatchRecord batch;
  std::string barcode, error;
  const long id = batch.CreateNewBatch(barcode, error);
  ASSERT_EQ(id, 301) << error;
  EXPECT_EQ(barcode, panelry::Common::BuildBarcode("05", 301, "4"));
  EXPECT_EQ(barcode.substr(2, 1), "4");
  EXPECT_EQ(Sql("SELECT Barcode || ':' || Tag || ':' || coalesce(Name, '-') FROM cust01.tblBatch"), barcode + ":0:-");
  EXPECT_EQ(Sql("SELECT CreatedBy || ':' || (CreatedTime IS NOT NULL) FROM cust01.tblBatchStats"), "7:true");
  EXPECT_EQ(Sql("SELECT NumericID || ':' || Barcode FROM kivproduction.tblBatchProdInfo"), "301:" + barcode);
  EXPECT_EQ(Sql("SELECT NumBatches FROM cust01.tblMaxValues"), "301");
}

TEST_F(BatchRecords, ApplyWritesUnderTheStampAndAChangedStampIsAConflict) {
  AddBatch(301, "Old name");
  Sql("INSERT INTO cust01.tblBatchType (NumericID, Name, Tag) VALUES (7, 'Custom', 0);"
      "INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID, Tag) VALUES (301, 1, 114, 0)");
  panelry::CBatchRecord batch;
  ASSERT_TRUE(batch.Load(301));
  EXPECT_EQ(batch.Name, "Old name");
  batch.Name = "New name";
  batch.BatchTypeID = "7";
  batch.ProdNotes = "rush";
  batch.PlateIDs = {"115", "114"};
  BoxScript boxes;
  ASSERT_EQ(batch.ControlsToDatabase("Plate Groups"), panelry::kBatchWritten);
  EXPECT_EQ(Sql("SELECT Name || ':' || BatchTypeID FROM cust01.tblBatch"), "New name:7");
  EXPECT_EQ(BatchPlates(301), "115,114");
  EXPECT_EQ(Sql("SELECT Name || ':' || Notes FROM kivproduction.tblBatchProdInfo"), "New name:rush");
  EXPECT_EQ(Attributes(301), "Kiv Design=0\nKiv Design Tips=0");

  // A second connection changes the stamp: the default answer refreshes.
  Sql("UPDATE cust01.tblBatchStats SET UpdatedTime = '2026-12-01 09:00:00', UpdatedBy = 3");
  batch.Name = "Third name";
  EXPECT_EQ(batch.ControlsToDatabase("Plate Groups"), panelry::kBatchReload);
  EXPECT_EQ(Sql("SELECT Name FROM cust01.tblBatch"), "New name");
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(BatchRecords, ApplyOfAPlateSetBatchKeepsItsPlatesAndADesignWithATypeIsRefused) {
  AddBatch(301, "Set batch");
  Sql("INSERT INTO cust01.tblBatchType (NumericID, Name, Tag) VALUES (7, 'Custom', 0);"
      "INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID, Tag) VALUES (301, 1, 101, 0), (301, 2, 102, 0)");
  ledgerin::OpenConnection();
  ledgerin::SetAttributeValue(301, "05", 4, 13, "Plate Set", "501");
  ledgerin::CloseConnection();
  panelry::CBatchRecord batch;
  ASSERT_TRUE(batch.Load(301));
  batch.Name = "Renamed";
  batch.PlateIDs = {"114"};
  BoxScript boxes;
  ASSERT_EQ(batch.ControlsToDatabase("Plate Groups"), panelry::kBatchWritten);
  EXPECT_EQ(BatchPlates(301), "101,102");
  // Without a type it stays without one.
  EXPECT_EQ(Sql("SELECT Name || ':' || coalesce(BatchTypeID::text, 'none') FROM cust01.tblBatch"), "Renamed:none");

  ledgerin::OpenConnection();
  ledgerin::SetAttributeValue(301, "05", 4, 13, "Plate Set", "0");
  ledgerin::CloseConnection();
  batch.DesignID = 31;
  batch.BatchTypeID = "7";
  boxes.Expect("You have selected a Kiv Design and a conflicting Batch Type.");
  EXPECT_EQ(batch.ControlsToDatabase("Plate Groups"), panelry::kBatchFailed);
  EXPECT_EQ(Sql("SELECT coalesce(BatchTypeID, 0) FROM cust01.tblBatch"), "0");
}

TEST_F(BatchRecords, CopyCarriesNameTypePlatesAndTheElevenArrayingAttributes) {
  AddBatch(250, "Source", "7");
  Sql("INSERT INTO cust01.tblBatchType (NumericID, Name, Tag) VALUES (7, 'Custom', 0);"
      "INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID, Tag) VALUES (250, 1, 115, 0), (250, 2, 114, 0);"
      "UPDATE kivproduction.tblBatchProdInfo SET Notes = 'source notes'");
  const char* names[] = {"Tip Rows",          "Tip Cols",
                         "Rows of Arrays",    "Cols of Arrays",
                         "Rows Per Subarray", "Cols Per Subarray",
                         "Prints Per Well",   "Assigned Date",
                         "Assigned By",       "Arraying Notes",
                         "Num KIVs Ordered",  "Plate Set",
                         "Kiv Design",        "Row Print Spacing Microns",
                         "Ordered By"};
  ledgerin::OpenConnection();
  int n = 0;
  for (const char* name : names) ledgerin::SetAttributeValue(250, "05", 4, 13, name, "v" + std::to_string(++n));
  ledgerin::CloseConnection();
  panelry::CBatchRecord batch;
  ASSERT_TRUE(batch.Load(250));
  EXPECT_EQ(batch.ProdNotes, "source notes");
  std::string barcode, error;
  ASSERT_EQ(batch.CreateNewBatch(barcode, error), 301) << error;
  BoxScript boxes;
  ASSERT_EQ(batch.CopyControlsToDatabase("Plate Groups"), panelry::kBatchWritten);
  panelry::CBatchRecord::CopyArrayingAttributes(250, 301);
  EXPECT_EQ(Sql("SELECT Barcode || ':' || Name || ':' || BatchTypeID FROM cust01.tblBatch WHERE NumericID = 301"),
            panelry::Common::BuildBarcode("05", 301, "4") + ":Source:7");
  EXPECT_EQ(BatchPlates(301), "115,114");
  EXPECT_EQ(Sql("SELECT Name || ':' || coalesce(Notes, '') FROM kivproduction.tblBatchProdInfo WHERE NumericID = 301"),
            "Source:");
  EXPECT_EQ(Attributes(301),
            "Arraying Notes=v10\nAssigned By=v9\nAssigned Date=v8\nCols of Arrays=v4\nCols Per Subarray=v6\n"
            "Num KIVs Ordered=v11\nPrints Per Well=v7\nRows of Arrays=v3\nRows Per Subarray=v5\nTip Cols=v2\n"
            "Tip Rows=v1");
}

TEST_F(BatchRecords, DeleteRemovesEverythingOfTheBatchAndIsRefusedOnceSlidesExist) {
  AddBatch(301, "Doomed");
  AddBatch(302, "Arrayed");
  Sql("INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID, Tag) VALUES (301, 1, 114, 0), (302, 1, 115, 0);"
      "INSERT INTO cust01.tblKiv (NumericID, Barcode, BatchID) VALUES (900, '05200900', 302)");
  ledgerin::OpenConnection();
  ledgerin::SetAttributeValue(301, "05", 4, 13, "Tip Rows", "2");
  ledgerin::SetAttributeValue(302, "05", 4, 13, "Tip Rows", "2");
  ledgerin::CloseConnection();
  auto everything = [](int id) {
    const std::string k = std::to_string(id);
    return Sql("SELECT (SELECT count(*) FROM cust01.tblBatch WHERE NumericID = " + k +
               ") || ',' || (SELECT count(*) FROM cust01.tblBatchDtls WHERE BatchID = " + k +
               ") || ',' || (SELECT count(*) FROM cust01.tblBatchStats WHERE NumericID = " + k +
               ") || ',' || (SELECT count(*) FROM kivproduction.tblBatchProdInfo WHERE NumericID = " + k +
               ") || ',' || (SELECT count(*) FROM kivproduction.tblBatchProcessing WHERE NumericID = " + k + ")");
  };
  BoxScript boxes;
  boxes.Expect("This Plate Group can not be deleted.  KIVs have been created from this Plate Group.");
  EXPECT_FALSE(panelry::CBatchRecord::DeleteIfNoArrays(302, "Plate Groups"));
  EXPECT_EQ(everything(302), "1,1,1,1,1");
  EXPECT_TRUE(panelry::CBatchRecord::DeleteIfNoArrays(301, "Plate Groups"));
  EXPECT_EQ(everything(301), "0,0,0,0,0");
}

TEST_F(BatchRecords, ADeleteThatFailsOnItsConnectionCommitsNothing) {
  AddBatch(301, "Kept");
  Sql("INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID, Tag) VALUES (301, 1, 114, 0);"
      "CREATE OR REPLACE FUNCTION cust01.test_fail_batch() RETURNS trigger AS $$ BEGIN"
      " RAISE EXCEPTION 'injected batch failure'; END $$ LANGUAGE plpgsql;"
      "CREATE TRIGGER test_fail_batch BEFORE DELETE ON cust01.tblBatch FOR EACH ROW EXECUTE FUNCTION "
      "cust01.test_fail_batch();");
  BoxScript boxes;
  boxes.Expect("injected batch failure");
  const bool deleted = panelry::CBatchRecord::DeleteBatch(301, "Plate Groups");
  Sql("DROP TRIGGER test_fail_batch ON cust01.tblBatch; DROP FUNCTION cust01.test_fail_batch();");
  EXPECT_FALSE(deleted);
  EXPECT_EQ(BatchPlates(301), "114");
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM cust01.tblBatchStats) + (SELECT count(*) FROM"
                " kivproduction.tblBatchProdInfo) + (SELECT count(*) FROM cust01.tblBatch)"),
            "3");
}

}  // namespace

namespace {

TEST_F(BatchRecords, AnOrderSaveStoresDateOrdererNotesAndCountAndPlacesTheProductionOrder) {
  AddBatch(301, "Liver run");
  BoxScript boxes;
  panelry::CBatchOrder order;
  order.BatchID = 301;
  order.TypeName = "Liver.09";
  order.NumKivs = "007";
  order.DateOrdered = "12/15/2026";
  order.OrderedBy = " tester (Test User) ";
  order.Notes = "two weeks";
  ASSERT_TRUE(order.SaveOrder("Order KIVs"));
  EXPECT_EQ(order.NumKivs, "7");
  ASSERT_TRUE(order.PlaceProductionOrder());
  EXPECT_EQ(Sql("SELECT to_char(OrderDate, 'YYYY-MM-DD') FROM cust01.tblBatch"), "2026-12-15");
  EXPECT_EQ(Attributes(301), "Notes=two weeks\nNum KIVs Ordered=7\nOrdered By=tester (Test User)");
  EXPECT_EQ(Sql("SELECT Name || ':' || CurState || ':' || RecState || ':' || ReqState || ':' ||"
                " to_char(Received, 'YYYY-MM-DD') FROM kivproduction.tblBatchProdInfo"),
            "Liver.09:13:13:14:2026-12-15");
}

TEST_F(BatchRecords, OrderChecks) {
  AddBatch(301, "Liver run");
  struct Case {
    const char* count;
    const char* date;
    const char* by;
    const char* box;
    const char* stored;  // Num KIVs Ordered after a save, null when refused
  };
  const Case cases[] = {
      {"0", "12/15/2026", "me", "Number of Kivs must be greater than 0  Please re-enter", nullptr},
      {"x1", "12/15/2026", "me", "Number of Kivs must be greater than 0  Please re-enter", nullptr},
      {"3", "13/45/2026", "me", "Invalid date please re-enter", nullptr},
      {"3", "12/15/2026", "  ", "You must specify a name before placing an order.", nullptr},
      {"", "", "me", "", ""},
      {"12", "12/15/2026", "me", "", "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.count) + " " + c.date);
    Sql("DELETE FROM kivproduction.tblBatchProcessing");
    BoxScript boxes;
    if (*c.box) boxes.Expect(c.box);
    panelry::CBatchOrder order;
    order.BatchID = 301;
    order.NumKivs = c.count;
    order.DateOrdered = c.date;
    order.OrderedBy = c.by;
    EXPECT_EQ(order.SaveOrder("Order KIVs"), c.stored != nullptr);
    EXPECT_EQ(Attributes(301).find("Num KIVs Ordered=" + std::string(c.stored ? c.stored : "")) != std::string::npos,
              c.stored != nullptr);
  }
}

TEST_F(BatchRecords, AFailedOrderSaveWritesNoAttributes) {
  AddBatch(301, "Liver run");
  Sql("ALTER TABLE cust01.tblBatch ADD CONSTRAINT test_order CHECK (OrderDate IS NULL OR OrderDate < '2026-01-01')");
  BoxScript boxes;
  boxes.Expect("Database Error: ");
  panelry::CBatchOrder order;
  order.BatchID = 301;
  order.NumKivs = "4";
  order.DateOrdered = "12/15/2026";
  order.OrderedBy = "me";
  const bool saved = order.SaveOrder("Order KIVs");
  Sql("ALTER TABLE cust01.tblBatch DROP CONSTRAINT test_order");
  EXPECT_FALSE(saved);
  EXPECT_EQ(Attributes(301), "");
  EXPECT_EQ(Sql("SELECT CurState FROM kivproduction.tblBatchProdInfo"), "12");
}

}  // namespace
