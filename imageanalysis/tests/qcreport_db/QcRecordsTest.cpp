// The statistics rows of a slide's QC on the test server, read back with psql.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "../pipeline_db/PsqlQuery.h"
#include "common/Ledgerin.h"
#include "imageanalysis/duroviv/QcDb.h"
#include "imageanalysis/duroviv/Services.h"
#include "platform/core/Odbc.h"
#include "testing/Testing.h"

namespace duroviv {
namespace {

namespace t = arrabel::testing;

// Runs the QC database calls of a slide against the test server and reads the stored rows back
// through Query, apart from the connection under test. The suite seeds slides, batches, samples
// and thresholds once, and the tests share those rows. In the full sequence the connection is
// opened, the customer id looked up, the slide's old rows cleared, the report head and thresholds
// read, and then the parameter, array, summary and ratio rows inserted. Other tests cover
// stand-alone mode, refused statements, rollback and the SQL text helpers. The run modes are
// global, so they are reset around each test.
class QcRecords : public testing::Test {
 protected:
  // Deletes come before inserts so that a repeated run starts from the same rows; the tblObjects
  // row is kept if it exists. Slide 3821 has batch type 0, slide 3822 points to type 39, which has
  // no row, and 3823 is removed and not added again. The blanks around ' Standard ' and ' Cy3
  // Frag6 ' are there to be trimmed by the readers. EmptyThresholdTableIsRefused calls this again,
  // so it must stay repeatable.
  static void SetUpTestSuite() {
    ledgerin::SetDatabaseAccount(t::TheServer().user, "");
    Query(
        "INSERT INTO KIVConfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID) "
        "VALUES (93820, 'Cust01', 1, 'QR') ON CONFLICT DO NOTHING;"
        "DELETE FROM cust01.tblKIV WHERE NumericID BETWEEN 3820 AND 3823;"
        "DELETE FROM cust01.tblBatch WHERE NumericID BETWEEN 3820 AND 3822;"
        "DELETE FROM cust01.tblBatchType WHERE NumericID = 38;"
        "DELETE FROM cust01.tblKivDesign WHERE NumericID = 3820;"
        "DELETE FROM cust01.tblProbe WHERE NumericID IN (3820, 3821);"
        "INSERT INTO cust01.tblKivDesign (NumericID, Name) VALUES (3820, 'Human 2');"
        "INSERT INTO cust01.tblBatchType (NumericID, Name, DesignID) VALUES (38, ' Standard ', 3820);"
        "INSERT INTO cust01.tblBatch (NumericID, Barcode, Name, BatchTypeID) VALUES (3820, 'BA3820', 'qc', 38),"
        " (3821, 'BA3821', 'untyped', 0), (3822, 'BA3822', 'lost type', 39);"
        "INSERT INTO cust01.tblProbe (NumericID, Barcode, Name, GenerationDate) VALUES"
        " (3820, 'PR3820', 'liver', '2026-11-02'), (3821, 'PR3821', 'heart', '2026-11-03');"
        "INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID, Tag, Probe1ID, Probe2ID, HybDate, FabDate,"
        " NumElements, CalibCoeff) VALUES (3820, 'K3820', 3820, 0, 3820, 3821, '2026-12-01', '2026-10-05', 400, 1.5),"
        " (3821, 'K3821', 3821, 0, NULL, NULL, NULL, NULL, 10, 1), (3822, 'K3822', 3822, 0, 3820, NULL, NULL,"
        " NULL, 10, 1);"
        "DELETE FROM KIVStat.tblQCThresh;"
        "INSERT INTO KIVStat.tblQCThresh (Param, DisplayName, LoThresh, HiThresh, Direction, Prec) VALUES "
        "(' Cy3 Frag6 ', ' Frag6 ', 0, 100, 0, 1), ('Balance Coefficient', 'Balance', 0.5, 2.5, 2, 2)");
  }
  // Starts from default modes with unattended on. A test that expects a message box turns
  // unattended off itself before it makes the call.
  void SetUp() override {
    Modes() = RunModes();
    Modes().unattended = true;
    RunDb().dataSource = t::Dsn();
  }
  void TearDown() override { Modes() = RunModes(); }

  // A failed ASSERT leaves this helper but not the calling test, which then goes on with a
  // connection that may be closed.
  static void Open(StatConnection& c) {
    ASSERT_EQ(OpenStatisticsDatabase(c, t::Dsn(), "Cust01"), 1);
    ASSERT_TRUE(c.db.IsOpen());
  }
  // Sorting by the first selected column fixes the row order, so a query that can give several
  // rows should name its key first, as the tblAryStat check does with AryIndex. Columns come back
  // separated by a bar and rows by a line break.
  static std::string Rows(const char* table, const char* columns, int kiv = 3820) {
    return Query(std::string("SELECT ") + columns + " FROM KIVStat." + table + " WHERE KivId = " + std::to_string(kiv) +
                 " AND CustomerId = 'QR' ORDER BY 1");
  }
  // The values are picked for their stored form: 10.26 tests one decimal, 0.126 and 1.456 two,
  // 3.1234567 six, while the infinity and the NaN must end up as NULL. The two ratio entries are
  // read back as RatioCRaw31 and RatioCBal125.
  static QcResults Figures() {
    QcResults q;
    q.figures.P1AveFg = 1200, q.figures.P2AveFg = 800, q.figures.P1AveBg = 101, q.figures.P2AveBg = 99;
    q.figures.P1StdDevFg = 12.5f, q.figures.P1StoB = 11.875f, q.figures.BalCoeff = 1.456f;
    q.figures.P1RangeMin = 0, q.figures.P1RangeMax = 4000;
    q.figures.P1DynRangeLog = std::numeric_limits<double>::infinity();
    q.figures.P2DynRangeLog = 3.5;
    q.P1Frag6 = 10.26, q.P1AryFgStdDev = 0.126, q.BalCoeffYeast = std::nan("");
    q.ratioRaw[0] = 3.1234567, q.ratioBal[5] = -25.5;
    q.numPass = 1, q.numFail = 1, q.nChiSquare1 = 7, q.ChiSquare1 = 1.25;
    return q;
  }
};

// Forty minutes are 40 * 60 = 2400 seconds, checked on the connection and again on a statement
// made from it.
TEST_F(QcRecords, TheConnectionWaitsFortyMinutesForAStatement) {
  StatConnection c;
  Open(c);
  EXPECT_EQ(c.db.GetQueryTimeout(), 2400);
  // Every statement carries it to the server's driver.
  SQLULEN seconds = 0;
  shared::CRecordset rs(&c.db);
  ASSERT_TRUE(rs.Open(shared::CRecordset::forwardOnly, "SELECT 1"));
  ASSERT_TRUE(SQL_SUCCEEDED(SQLGetStmtAttr(rs.hstmt(), SQL_ATTR_QUERY_TIMEOUT, &seconds, 0, nullptr)));
  EXPECT_EQ(seconds, 2400u);
}

// The order matters: the customer id found first is the key of the later rows, and PrepareKiv
// clears the slide's rows before new ones are inserted.
TEST_F(QcRecords, CallingOrderWritesEveryRowInItsFormat) {
  StatConnection c;
  Open(c);
  std::string customer;
  ASSERT_EQ(GetDatabaseId(c, "Cust01", customer), 1);
  ASSERT_EQ(customer, "QR");
  ASSERT_EQ(PrepareKiv(c, 3820, customer), 1);
  QcResults q = Figures();
  ASSERT_EQ(GetReptInfo(c.db, "Cust01", 3820, q.info), 1);
  ASSERT_EQ(GetQCThresh(c, q.thresholds), 1);
  ASSERT_EQ(q.thresholds.entries.size(), 2u);
  EXPECT_EQ(q.thresholds.entries[0].Param, "Cy3 Frag6");
  EXPECT_EQ(q.thresholds.entries[0].DisplayName, "Frag6");
  EXPECT_EQ(q.thresholds.entries[1].Direction, 2);
  EXPECT_EQ(q.thresholds.entries[1].Prec, 2);
  // The seed gives batch 3820 no rows in tblBatchDtls, and the expected result is 0.
  EXPECT_EQ(GetPlatesInBatch(c.db, "Cust01", q.info.batchBarcode, q.plates), 0);

  ASSERT_EQ(InsertKivParam(c, 3820, customer, q), 1);
  // The same row is inserted twice with just AryIndex changed, so the read-back shows two rows
  // that differ in their index alone. 1.0 / 3 checks the six decimals: 0.333333.
  AryStatRow a;
  a.AryIndex = 1, a.P1AveFg = 1000, a.P1StoB = 1.0 / 3, a.BalCoeff = 2;
  ASSERT_EQ(InsertAryStat(c, 3820, customer, a), 1);
  a.AryIndex = 2;
  ASSERT_EQ(InsertAryStat(c, 3820, customer, a), 1);
  KivStatRecord k;
  k.kivId = 3820, k.customerId = customer, k.barcode = "K3820", k.numArys = 2;
  k.medianSegmentedElsArea = 21, k.nSegmentedEls = 390;
  // Dated the day it is stored, which may turn before the check.
  const std::string before = Query("SELECT current_date");
  ASSERT_EQ(InsertKivStat(c, k, q), 1);
  ASSERT_EQ(InsertRatioCtrls(c, 3820, customer, q), 1);

  // %.1f, %.2f, and a value that is not a number stored as NULL.
  EXPECT_EQ(Rows("tblKivParam", "P1Frag6, P1AryFgStdDev, BalCoeff, BalCoeffYeast IS NULL, P1AveBg"),
            "10.3|0.13|1.46|t|101");
  EXPECT_EQ(Rows("tblAryStat", "AryIndex, P1AveFg, P1StoB, BalCoeff"), "1|1000|0.333333|2\n2|1000|0.333333|2");
  std::string product, file;
  GetVersionStrings(product, file);
  // Null checks and the date range are evaluated by the server and come back as t. In the expected
  // line the first t is the empty QCReviewID; the later three are the empty ScanDate, an
  // AnalyzeDate within the range, and P1DynRangeLog, whose infinity was stored as NULL. Batch
  // type, sample ids and dates are not set in k; they match the seeded slide.
  const std::string stat =
      "Barcode, BatchType, BatchID, QCReviewID IS NULL, P1ProbeID, P2ProbeID, HybDate::date, fabDate::date, "
      "ScanDate IS NULL, AnalyzeDate::date BETWEEN '" +
      before +
      "' AND current_date, P1DynRangeLog IS NULL, P2DynRangeLog, numPass, numFail, nSegmentedEls, nChiSquare1, "
      "ChiSquare1, P1StdDevFg, AnalysisVersion, ArrabelVersion";
  EXPECT_EQ(Rows("tblKivStat", stat.c_str()),
            "K3820|38|3820|t|3820|3821|2026-12-01|2026-10-05|t|t|t|3.5|1|1|390|7|1.25|12.5|" + product + "|" + file);
  EXPECT_EQ(Rows("tblRatioControls", "RatioCRaw31, RatioCBal125"), "3.123457|-25.5");

  // The report head of the same slide.
  EXPECT_EQ(q.info.batchTypeName, "Standard");
  EXPECT_EQ(q.info.designName, "Human 2");
  EXPECT_EQ(q.info.probe2Name, "heart");
  // The date seeded as 2026-11-02 is reported as month/day/year.
  EXPECT_EQ(q.info.probe1Date, "11/02/2026");
  EXPECT_EQ(q.info.controlPlateName, "Control Plate");

  // Running the step again replaces the rows.
  ASSERT_EQ(PrepareKiv(c, 3820, customer), 1);
  // PrepareKiv alone empties the tables for this slide; no insert follows it here, so both counts
  // are 0.
  EXPECT_EQ(Query("SELECT count(*) FROM KIVStat.tblAryStat WHERE KivId = 3820"), "0");
  EXPECT_EQ(Query("SELECT count(*) FROM KIVStat.tblKivStat WHERE KivId = 3820"), "0");
}

TEST_F(QcRecords, ReportHeadOfUnusualSlides) {
  struct Case {
    int kiv, result;
    const char *barcode, *typeName, *sample;
  };
  // Batch type 0 counts as no type and succeeds, whereas a type id without a row fails. Even then
  // the slide's barcode and first sample are filled in, so a result of 0 does not mean that info
  // is empty.
  const Case cases[] = {
      {3821, 1, "K3821", "", ""},       // no samples, batch type 0
      {3822, 0, "K3822", "", "liver"},  // the batch type has no row
      {3823, 0, "", "", ""},            // no slide
  };
  StatConnection c;
  Open(c);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kiv);
    // A fresh record for each slide keeps the texts of the previous one from hiding a field that
    // was not filled.
    KivQcInfo info;
    EXPECT_EQ(GetReptInfo(c.db, "Cust01", k.kiv, info), k.result);
    EXPECT_EQ(info.barcode, k.barcode);
    EXPECT_EQ(info.batchTypeName, k.typeName);
    EXPECT_EQ(info.probe1Name, k.sample);
    EXPECT_EQ(info.probe2Barcode, "");
    EXPECT_EQ(info.designName, "");
  }
}

TEST_F(QcRecords, EmptyThresholdTableIsRefused) {
  Modes().unattended = false;
  Query("DELETE FROM KIVStat.tblQCThresh");
  t::BoxScript script;
  script.Expect("Unable to retrieve Quality thresholds");
  StatConnection c;
  Open(c);
  QcThresholdList list;
  // Three stale entries are put in first, so the empty list afterwards proves that the call
  // cleared it.
  list.entries.resize(3);
  EXPECT_EQ(GetQCThresh(c, list), 0);
  EXPECT_TRUE(list.entries.empty());
  // Puts the two thresholds back, which CallingOrderWritesEveryRowInItsFormat needs whatever order
  // the tests run in.
  SetUpTestSuite();
}

// In this mode the calls report success without a connection: the open returns 1 but leaves the
// database closed, and the customer id is emptied rather than left at "x".
TEST_F(QcRecords, StandAloneTouchesNothing) {
  Modes().standAlone = true;
  StatConnection c;
  EXPECT_EQ(OpenStatisticsDatabase(c, t::Dsn(), "Cust01"), 1);
  EXPECT_FALSE(c.db.IsOpen());
  std::string customer = "x";
  EXPECT_EQ(GetDatabaseId(c, "Cust01", customer), 1);
  EXPECT_EQ(customer, "");
  QcResults q = Figures();
  KivStatRecord k;
  k.kivId = 3829;
  EXPECT_EQ(PrepareKiv(c, 3829, ""), 1);
  EXPECT_EQ(GetQCThresh(c, q.thresholds), 1);
  EXPECT_EQ(InsertKivParam(c, 3829, "", q), 1);
  EXPECT_EQ(InsertAryStat(c, 3829, "", AryStatRow()), 1);
  EXPECT_EQ(InsertKivStat(c, k, q), 1);
  EXPECT_EQ(InsertRatioCtrls(c, 3829, "", q), 1);
  RunDatabase run{t::Dsn(), "Cust01", 3820};
  // Slide 3820 is in the seed, yet the answer is 0 in this mode.
  EXPECT_EQ(KivHasElements(run), 0);
  EXPECT_EQ(Query("SELECT count(*) FROM KIVStat.tblKivStat WHERE KivId = 3829"), "0");
}

// A failed insert rolls the whole step back: the slide keeps its previous rows.
TEST_F(QcRecords, FailedSummaryInsertKeepsThePreviousRows) {
  // 400 elements make 2 x 2 arrays of 10 x 10. For i = 237 this gives subarray 2, row 3, column 7,
  // element index 238 and sample 237 % 96 + 1 = 46.
  std::vector<ElementMeasurement> elements(400);
  QcRun run;
  for (int i = 0; i < 400; ++i) {
    ElementMeasurement& e = elements[i];
    e.subarray = i / 100, e.row = (i % 100) / 10, e.column = i % 10;
    e.elementIndex = i + 1, e.position = i + 1, e.sample = i % 96 + 1;
    e.fgSum1 = 1000, e.fgCount1 = 1, e.fgSum2 = 500, e.fgCount2 = 1, e.savedBg1 = e.savedBg2 = 100;
    run.positions.push_back(i);
  }
  // The run keeps a pointer to the local vector, so the vector must outlive it. This is also why
  // changing the elements further down alters the second run's input without setting the pointer
  // again.
  run.figures.elements = &elements;
  run.arraysAcross = run.arraysDown = 2;
  run.elementRows = run.elementColumns = 10;
  run.kivId = 3820, run.dataSource = t::Dsn(), run.databaseName = "Cust01", run.slideName = "K3820";
  ASSERT_EQ(DoQC(run), 1);
  EXPECT_EQ(Rows("tblAryStat", "count(*)"), "4");
  EXPECT_EQ(Rows("tblKivStat", "Barcode"), "K3820");

  Modes().unattended = false;
  t::BoxScript script;
  script.Expect("InsertKivStat() : ");
  run.slideName = "K3820-TOO-LONG";  // wider than the Barcode column
  // Doubled sums make the second run's array means differ from the first. Minimum and maximum
  // still at 1000 afterwards show that the array rows of the failed run were not kept and the old
  // ones came back.
  for (ElementMeasurement& e : elements) e.fgSum1 = 2000;
  EXPECT_EQ(DoQC(run), 0);
  ASSERT_EQ(script.Shown().size(), 1u);
  const std::string text = script.Shown()[0].text;
  EXPECT_EQ(text.rfind("InsertKivStat() : ", 0), 0u);
  EXPECT_LE(text.size(), 255u);
  // 18 is the length of the prefix "InsertKivStat() : ", so the search starts in the text after
  // it.
  EXPECT_NE(text.find("barcode", 18), std::string::npos) << text;  // the driver's text comes first
  EXPECT_EQ(Rows("tblAryStat", "count(*), min(P1AveFg), max(P1AveFg)"), "4|1000|1000");
  EXPECT_EQ(Rows("tblKivStat", "Barcode"), "K3820");
}

// Every refused statement shows its prefix followed by the driver's reason.
// The connection takes a role without rights first, so the server refuses
// each statement of this connection only.
TEST_F(QcRecords, ARefusedStatementShowsItsPrefixAndTheDriversReason) {
  Modes().unattended = false;
  {
    // This script lives in its own block, so it is gone before the loop below creates others.
    t::BoxScript script;
    script.Expect("StatDB Error() : ");
    StatConnection nowhere;
    EXPECT_EQ(OpenStatisticsDatabase(nowhere, "NoSuchSource", "Cust01"), 0);
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_GT(script.Shown()[0].text.size(), std::string("StatDB Error() : ").size());
  }
  StatConnection c;
  Open(c);
  // Roles outlast a test run, so an existing one is accepted. The grant is needed because an
  // ordinary account can only SET ROLE to a role it is a member of.
  Query(
      "DO $$ BEGIN CREATE ROLE qc_refused NOLOGIN; "
      "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$;"
      "GRANT qc_refused TO \"" +
      t::TheServer().user + "\"");
  ASSERT_TRUE(c.db.ExecuteSQL("SET ROLE qc_refused")) << c.db.LastException().m_strError;
  // The driver may hand the connection on: it leaves with its own role.
  struct OwnRole {
    // Declared after c, this object is destroyed before it, while the connection is still open. It
    // also runs when an ASSERT leaves the test early.
    StatConnection& c;
    ~OwnRole() { EXPECT_TRUE(c.db.ExecuteSQL("RESET ROLE")); }
  } ownRole{c};
  const std::string reason = "permission denied";
  QcResults q = Figures();
  AryStatRow a;
  a.AryIndex = 1;
  struct Step {
    const char* prefix;
    std::function<int()> run;
  };
  std::string customer;
  const Step steps[] = {
      {"GetDatabaseId(): ", [&] { return GetDatabaseId(c, "Cust01", customer); }},
      {"GetReptInfo(): ", [&] { return GetReptInfo(c.db, "Cust01", 3820, q.info); }},
      {"GetQCThresh(): ", [&] { return GetQCThresh(c, q.thresholds); }},
      {"InsertKivParam() : ", [&] { return InsertKivParam(c, 3829, "QR", q); }},
      {"InsertAryStat() : ", [&] { return InsertAryStat(c, 3829, "QR", a); }},
      {"InsertRatioCtrls() : ", [&] { return InsertRatioCtrls(c, 3829, "QR", q); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.prefix);
    t::BoxScript script;
    script.Expect(step.prefix);
    // A refused threshold query shows two boxes: first the driver's reason, then the message for
    // missing thresholds. The checks below look at the first.
    if (std::string(step.prefix) == "GetQCThresh(): ") script.Expect("Unable to retrieve Quality thresholds");
    EXPECT_EQ(step.run(), 0);
    ASSERT_FALSE(script.Shown().empty());
    const std::string text = script.Shown()[0].text;
    EXPECT_EQ(text.rfind(step.prefix, 0), 0u) << text;
    EXPECT_NE(text.find(reason), std::string::npos) << text;
  }
  EXPECT_EQ(Query("SELECT count(*) FROM KIVStat.tblKivParam WHERE KivId = 3829"), "0");
  EXPECT_EQ(Query("SELECT count(*) FROM KIVStat.tblAryStat WHERE KivId = 3829"), "0");
}

TEST_F(QcRecords, SqlTextsOfRealsAndDates) {
  struct Real {
    double v;
    int decimals;
    const char* text;
  };
  // 2.25 is exact in binary, a true tie that rounds to the even digit, 2.2, while the double
  // nearest to 2.345 lies slightly above it and gives 2.35. A negative value rounded to zero keeps
  // its sign, and infinities and NaN become NULL.
  const Real reals[] = {{2.25, 1, "2.2"},
                        {2.345, 2, "2.35"},
                        {1.0 / 3, 6, "0.333333"},
                        {-0.5, 0, "-0"},
                        {1e6, 1, "1000000.0"},
                        {std::numeric_limits<double>::infinity(), 6, "NULL"},
                        {-std::numeric_limits<double>::infinity(), 1, "NULL"},
                        {std::nan(""), 2, "NULL"}};
  for (const Real& r : reals) EXPECT_EQ(SqlReal(r.v, r.decimals), r.text) << r.v;
  // gbOracle is global and selects the date syntax, so it is saved here and restored at the end
  // for the tests that follow.
  const int saved = shared::gbOracle.load();
  shared::gbOracle = 0;
  // The trailing blank belongs to the expected text, as does the double blank in the Oracle form
  // without the flag. An empty date becomes an unquoted null.
  EXPECT_EQ(SqlDate("12/01/2026", false), "'12/01/2026' ");
  EXPECT_EQ(SqlDate("", true), "null");
  shared::gbOracle = 1;
  EXPECT_EQ(SqlDate("12/01/2026", false), "TO_DATE('12/01/2026',  'MM/DD/YYYY') ");
  EXPECT_EQ(SqlDate("12/01/2026", true), "TO_DATE('12/01/2026', 'MM/DD/YYYY') ");
  shared::gbOracle = saved;
}

TEST_F(QcRecords, StatementErrorTextIsTheDriversFirstMessage) {
  StatConnection c;
  Open(c);
  platform::odbc::Handle failed = platform::odbc::AllocStatement(c.db.hdbc());
  ASSERT_FALSE(platform::odbc::Succeeded(
      platform::odbc::ExecDirect(static_cast<SQLHSTMT>(failed.get()), "SELECT nothing FROM KIVStat.tblMissing")));
  std::string text = "unchanged";
  EXPECT_EQ(GetStatementErrorText(static_cast<SQLHSTMT>(failed.get()), text), 0);
  // PostgreSQL folds unquoted names to lower case, so tblMissing appears as tblmissing in its
  // message.
  EXPECT_NE(text.find("tblmissing"), std::string::npos) << text;
  EXPECT_LE(text.size(), 511u);

  // A second statement handle is used because ODBC keeps its diagnostics per handle, and the
  // failure above must not show up here. The result is 0 here as well, so a caller learns from the
  // text, not from the return value, whether there was an error.
  platform::odbc::Handle fine = platform::odbc::AllocStatement(c.db.hdbc());
  ASSERT_TRUE(platform::odbc::Succeeded(platform::odbc::ExecDirect(static_cast<SQLHSTMT>(fine.get()), "SELECT 1")));
  EXPECT_EQ(GetStatementErrorText(static_cast<SQLHSTMT>(fine.get()), text), 0);
  EXPECT_EQ(text, "No SQL error information could be obtained");

  text = "unchanged";
  // Without a statement handle the text stays as the caller left it; not even the fallback message
  // is written.
  EXPECT_EQ(GetStatementErrorText(nullptr, text), 0);
  EXPECT_EQ(text, "unchanged");
}

}  // namespace
}  // namespace duroviv
