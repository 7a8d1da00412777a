// The QC calculation on the statistics database of the test server, with
// a slide carrying the 96 control elements of a control plate.
#include <gtest/gtest.h>

#include "PsqlQuery.h"
#include "common/Ledgerin.h"
#include "imageanalysis/duroviv/QcCalc.h"
#include "imageanalysis/duroviv/Services.h"
#include "testing/Testing.h"

namespace duroviv {
namespace {

namespace t = arrabel::testing;

// Runs DoQC against rows under the number 3802. The customer, batch, plates, slide and thresholds
// are set up once for the suite, while modes and data source are set before each test.
class QcDb : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ledgerin::SetDatabaseAccount(t::TheServer().user, "");
    // The old rows are deleted first so that the suite can run again on the same server. The
    // threshold table is emptied as a whole, which makes the five rows inserted here the full set:
    // numPass and numFail add up to 5. Plate index 5 is inserted before 4, so the plate order
    // checked later cannot come from the insert order.
    Query(
        "INSERT INTO KIVConfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID) "
        "VALUES (93802, 'Cust01', 1, 'QZ') ON CONFLICT DO NOTHING;"
        "DELETE FROM cust01.tblKIV WHERE NumericID = 3802;"
        "DELETE FROM cust01.tblBatch WHERE NumericID = 3802;"
        "DELETE FROM cust01.tblProbe WHERE NumericID IN (3802, 3803);"
        "INSERT INTO cust01.tblBatch (NumericID, Barcode, Name) VALUES (3802, 'BA3802', 'qc');"
        "DELETE FROM cust01.tblBatchDtls WHERE BatchID = 3802;"
        "DELETE FROM cust01.tblPlate WHERE NumericID IN (3802, 3803);"
        "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name, Class) VALUES (3802, 'PC3802', 'controls', 1),"
        " (3803, 'PS3803', 'samples', 0);"
        "INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID) VALUES (3802, 5, 3802), (3802, 4, 3803);"
        "INSERT INTO cust01.tblProbe (NumericID, Barcode, Name) VALUES (3802, 'PR3802', 'first');"
        "INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID, Tag, Probe1ID, HybDate, NumElements, CalibCoeff)"
        " VALUES (3802, 'K3802', 3802, 0, 3802, '2026-12-01 10:00', 400, 2.35);"
        "DELETE FROM KIVStat.tblQCThresh;"
        "INSERT INTO KIVStat.tblQCThresh (Param, DisplayName, LoThresh, HiThresh, Direction, Prec) VALUES "
        "('Yeast Bal Coeff.', 'Yeast', 2.3, 2.3, 2, 1), ('Balance Coefficient', 'Balance', 0, 2.3, 0, 1), "
        "('Cy3 Frag6', 'Frag6', 0, 100, 0, 1), ('Cy3 Ave Bg', 'Bg', 0, 10, 0, 0), ('Not Computed', 'x', 0, 1, 0, 1)");
  }
  void SetUp() override {
    // The modes are shared by the process, so a flag left by another test is reset here.
    Modes() = RunModes();
    RunDb().dataSource = t::Dsn();
    Query("DELETE FROM KIVStat.tblWellStat WHERE KivId = 3802");
  }

  // 4 subarrays of 10 x 10; the first 96 elements come from wells 1..96 of
  // the control plate (index 5) when controls is 96.
  QcRun Slide(int controls, int controlPlateIndex = 5) {
    // The run returned below points at this member, not at a copy, so a second call of Slide()
    // also changes the elements of an earlier run.
    elements_.assign(400, ElementMeasurement());
    QcRun run;
    for (int i = 0; i < 400; ++i) {
      ElementMeasurement& e = elements_[i];
      // For i = 237 this gives subarray 2, row 3 and column 7, with element index 238 and sample
      // 46 (237 % 96 + 1).
      e.subarray = i / 100, e.row = (i % 100) / 10, e.column = i % 10;
      e.elementIndex = i + 1, e.position = i + 1, e.sample = i % 96 + 1;
      // One pixel per element makes the sum its mean: 1000, 1010, 1020 and 1030 in the four
      // subarrays against 500 in channel 2.
      e.fgSum1 = 1000 + 10 * e.subarray, e.fgCount1 = 1, e.fgSum2 = 500, e.fgCount2 = 1;
      e.savedBg1 = e.savedBg2 = 100, e.bg1 = e.bg2 = 100;
      // 900 over 400 is already 2.25, the ratio that the loop over the yeast wells sets.
      e.fgMean1Real = 900, e.fgMean2Real = 400;
      e.stb1 = 40, e.stb2 = 30, e.coverage1 = e.coverage2 = 90;
      e.calibDiffExpr = i % 3 == 0 ? 30 : i % 3 == 1 ? -30 : 17;
      run.positions.push_back(i);
      // The map is keyed by the element index, which starts at 1. With 95 controls, element 96 has
      // no entry and the set is one short.
      if (i < controls) run.controlMap[i + 1] = {controlPlateIndex, 2};
    }
    // Yeast wells balance at 2.25.
    for (int w : {25, 26, 27, 28, 29, 30, 31, 32, 37, 38, 39, 40, 41, 42, 43, 44})
      elements_[w - 1].fgMean1Real = 2.25 * elements_[w - 1].fgMean2Real;
    run.figures.elements = &elements_;
    run.arraysAcross = run.arraysDown = 2;
    run.elementRows = run.elementColumns = 10;
    run.kivId = 3802;
    run.dataSource = t::Dsn();
    run.databaseName = "Cust01";
    run.slideName = "K3802";
    return run;
  }
  std::vector<ElementMeasurement> elements_;
};

// Sorts by the first listed column, so a caller that expects several rows puts the array index
// first.
std::string Rows(const char* table, const char* columns) {
  return Query(std::string("SELECT ") + columns + " FROM KIVStat." + table +
               " WHERE KivId = 3802 AND CustomerId = 'QZ' ORDER BY 1");
}

TEST_F(QcDb, FullControlSetWritesAllFourTablesAndChecksThresholds) {
  ASSERT_EQ(DoQC(Slide(96)), 1);
  // A reference to the shared results, which hold the figures of the DoQC call just made.
  const QcResults& q = Qc();
  EXPECT_EQ(q.Complete, 1);
  EXPECT_EQ(q.ControlCount, 96);
  EXPECT_EQ(q.ControlPlateFound, 1);
  EXPECT_DOUBLE_EQ(q.BalCoeffYeast, 2.25);
  struct Check {
    const char* param;
    float value;
    int passed;
  };
  // The passes show the kinds of limit: 2.3 passes a range of 2.3 to 2.3 under direction 2, but
  // fails an upper limit of 2.3 under direction 0.
  const Check checks[] = {{"Yeast Bal Coeff.", 2.3f, 1},     // 2.25 -> 2.3, within 2.3..2.3
                          {"Balance Coefficient", 2.3f, 0},  // 2.35f -> 2.3, not below 2.3
                          {"Cy3 Frag6", 10.0f, 1},           // (900 + 100) / 100 at wells 27, 28, 39 and 40
                          {"Cy3 Ave Bg", 100.0f, 0},
                          {"Not Computed", 0.0f, 0}};
  for (const Check& c : checks)
    for (const auto& e : q.thresholds.entries)
      if (e.Param == c.param) {
        // A value of 0 in the table means that only the pass flag is compared, as for the
        // parameter that is not computed.
        if (c.value) {
          EXPECT_FLOAT_EQ(e.Value, c.value) << c.param;
        }
        EXPECT_EQ(e.Passed, c.passed) << c.param;
      }
  // The array index starts at 1, and the balance is the quotient of the two foreground means, for
  // example 1010 / 500 = 2.02 for the second array.
  EXPECT_EQ(Rows("tblAryStat", "AryIndex, P1AveFg, P2AveFg, P1AveBg, round(BalCoeff::numeric, 2), P1Carryover"),
            "1|1000|500|100|2.00|1\n2|1010|500|100|2.02|1\n3|1020|500|100|2.04|1\n4|1030|500|100|2.06|1");
  // Two thresholds pass and three fail; the parameter that is not computed counts as failed. 304
  // is the 400 elements less the 96 controls.
  EXPECT_EQ(Rows("tblKivStat",
                 "Barcode, NumElements, NumArys, numPass, numFail, ElmsPass1and2, BatchType IS NULL, BatchBarcode, "
                 "BatchID, P1ProbeID, P2ProbeID IS NULL, HybDate::date, ScanDate IS NULL"),
            "K3802|400|4|2|3|304|t|BA3802|3802|3802|t|2026-12-01|t");
  EXPECT_EQ(q.info.probe1Name, "first");
  EXPECT_EQ(q.info.hybDate, "12/01/2026");
  EXPECT_EQ(q.info.controlPlateBarcode, "PC3802");
  EXPECT_EQ(q.info.controlPlateName, "controls");
  // Stops the test here if the size is wrong, because the next line reads the first plate.
  ASSERT_EQ(q.plates.size(), 2u);
  EXPECT_EQ(q.plates[0].barcode, "PS3803");  // plate index order
  // The balance 2.35 is the CalibCoeff of the slide's row. The yeast figure is stored as 2.2
  // although the threshold check above used 2.3: printing the exact tie 2.25 rounds to the even
  // digit, while the check rounds up.
  EXPECT_EQ(Rows("tblKivParam", "P1AveBg, round(BalCoeff::numeric, 2), round(BalCoeffYeast::numeric, 1)"),
            "100|2.35|2.2");  // 2.25 printed with one decimal
  EXPECT_EQ(Query("SELECT count(*) FROM KIVStat.tblRatioControls WHERE KivId = 3802 AND CustomerId = 'QZ'"), "1");
}

TEST_F(QcDb, IncompleteControlSetsSkipTheControlFigures) {
  struct Case {
    int controls, plateIndex;  // plate 4 of the batch is no control plate
  };
  // One control too few, a full set that points at the sample plate of class 0, and no controls at
  // all.
  const Case cases[] = {{95, 5}, {96, 4}, {0, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.controls);
    QcRun run = Slide(c.controls, c.plateIndex);
    ASSERT_EQ(DoQC(run), 1);
    EXPECT_EQ(Qc().ControlPlateFound, 0);
    EXPECT_EQ(Rows("tblKivStat", "numPass, numFail"), "0|5");
    EXPECT_EQ(Query("SELECT count(*) FROM KIVStat.tblKivParam WHERE KivId = 3802 AND CustomerId = 'QZ'"), "0");
    // The count stays at 4 over the three cases, so each run replaces the array rows of the one
    // before. The array statistics and control ratios are written even without a complete control
    // set.
    EXPECT_EQ(Query("SELECT count(*) FROM KIVStat.tblAryStat WHERE KivId = 3802 AND CustomerId = 'QZ'"), "4");
    EXPECT_EQ(Query("SELECT count(*) FROM KIVStat.tblRatioControls WHERE KivId = 3802 AND CustomerId = 'QZ'"), "1");
  }
}

TEST_F(QcDb, AFailedRemovalOfTheOldRowsSaysSoAndStops) {
  // The server refuses to delete the slide's earlier control ratios.
  Query(
      "CREATE OR REPLACE FUNCTION KIVStat.refuse_delete() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "RAISE EXCEPTION 'refused delete'; END $$; "
      "DROP TRIGGER IF EXISTS refuse_delete ON KIVStat.tblRatioControls; "
      "CREATE TRIGGER refuse_delete BEFORE DELETE ON KIVStat.tblRatioControls FOR EACH STATEMENT "
      "EXECUTE FUNCTION KIVStat.refuse_delete()");
  // Declared outside the block because the box script ends with it, while the texts are checked
  // after the trigger is gone.
  std::vector<t::ShownBox> shown;
  int result;
  {
    t::BoxScript boxes;
    boxes.Expect("PrepareKiv() : ").Expect("Could not open database QC:QC.");
    // The trigger works per statement, so it refuses the delete even if the slide has no earlier
    // control ratios.
    result = DoQC(Slide(96));
    shown = boxes.Shown();
  }
  // Dropped before the checks, so that a failed ASSERT cannot leave the trigger to later tests.
  Query("DROP TRIGGER refuse_delete ON KIVStat.tblRatioControls");
  EXPECT_EQ(result, 0);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].text, "Could not open database QC:QC.");
}

}  // namespace
}  // namespace duroviv
