// Plate quantitation jobs: a plate set chosen in the dialog, its plates cut
// into jobs of twelve with consecutive ids and sampled columns 1 to 12, and
// job ids that stay distinct when several users take them at once.

#include <QApplication>
#include <set>
#include <thread>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "grading_session.h"
#include "processing/Processing.h"
#include "processing/processing/Quantitation.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace gradingtest;
using namespace processing;
using arrabel::testing::BoxScript;

namespace {

// Drives CPicogreenDlg and CPicogreenJob against the test database and checks what they stored
// with SQL. Before a test runs, SetUp puts the job counter at 40, so the first id handed out is
// 41, and gives plate set 3 the plates 101 to 125. The dialog tests queue their steps with
// WhenShown before the modal call that runs them. The other tests fill a CPicogreenJob by hand and
// pass it a connect string, which keeps job cutting, id taking and error messages apart from the
// window.
class QuantitationJobsTest : public GradingTest {
 protected:
  void SetUp() override {
    GradingTest::SetUp();
    // Design numbers in the plate sets are negative: -9 has to lead to row 9 of
    // cust01.tblKivDesign, whose barcode 0160009 the dialog test expects. Set 5 belongs to
    // customer 02 and must stay out of the list. The series 1 to 25 gives plates 101 to 125, all
    // in set 3; set 4 has none.
    std::string sql =
        "DELETE FROM kivproduction.tblPlateQuant; DELETE FROM kivproduction.tblPlateQuantDtls;"
        "DELETE FROM kivproduction.tblPlateSet; DELETE FROM kivproduction.tblPlateSetPlates;"
        "DELETE FROM cust01.tblKivDesign; UPDATE kivproduction.tblMaxValues SET NumPlateQuantitationJobs = 40;"
        "DELETE FROM kivconfig.tblObjects WHERE BrontelID = '01';"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID, Class) "
        "VALUES (901, 'Cust01', 1, '01', 0);"
        "INSERT INTO cust01.tblKivDesign (NumericID, Barcode) VALUES (9, '0160009'), (8, '0160008');"
        "INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Name, DesignID) VALUES "
        "('01', 3, '0170003', 'Human set', -9), ('01', 4, '0170004', 'Mouse set', -8),"
        "('02', 5, '0270005', 'Other customer', -9);"
        "INSERT INTO kivproduction.tblPlateSetPlates (CustomerID, PlateSetID, PlateID, Barcode, PlateIndex) "
        "SELECT '01', 3, 100 + g, 'P' || (100 + g), g FROM generate_series(1, 25) g;";
    Sql(sql);
  }
};

TEST_F(QuantitationJobsTest, TwentyFivePlatesMakeJobsOfTwelveTwelveAndOne) {
  // The handler below also reads this object, so it has to outlive the DoModal call.
  CPicogreenDlg dialog;
  WhenShown([&](platform::ui::Dialog& dlg) {
    EXPECT_EQ(dlg.Title(), "Picogreen");
    auto* combo = dlg.ItemAs<hostrel::CSSDBCombo>(IDC_PLATE_SET);
    // The list may fill after the dialog is shown, so events are pumped until it has rows. Two
    // rows mean that customer 02's set was left out.
    ASSERT_TRUE(arrabel::testing::PumpUntil([&] { return combo->GetRows() == 2; }));
    // Row order is not assumed: the barcode in column 1 tells which of the two rows is the human
    // set.
    const int human = combo->CellText(0, 1) == "0170003" ? 0 : 1;
    ASSERT_TRUE(arrabel::testing::PickComboRow(*combo, human, 1));
    EXPECT_EQ(dialog.PlateSetId(), 3);
    EXPECT_EQ(dlg.ItemText(IDC_SET_NAME), "Human set");
    EXPECT_EQ(dlg.ItemText(IDC_SET_DESIGN), "0160009");
    EXPECT_EQ(combo->GetText(), "0170003");
    auto* grid = dlg.ItemAs<hostrel::CSSDBGrid>(IDC_JOB_PLATES);
    ASSERT_TRUE(arrabel::testing::PumpUntil([&] { return grid->GetRows() == 25; }));
    EXPECT_EQ(dlg.ItemText(IDC_SET_COUNT), "25 plates");
    arrabel::testing::SaveScreenshot(dlg, "picogreen-job");
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, IDC_CREATE_JOB));
    // 25 plates give 12 + 12 + 1, so three jobs.
    EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblPlateQuant"), "3");
    // A second press makes the set's three jobs again, not jobs of its plates twice over.
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, IDC_CREATE_JOB));
    EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblPlateQuant"), "6");
    // The first press used ids 41 to 43, so ids above 43 belong to the second. Its details must
    // number 25, one for each plate, not 50.
    EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblPlateQuantDtls WHERE PlateQuantID > 43"), "25");
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, platform::IDCANCEL));
  });
  // The steps queued above run inside this call, which returns once the Cancel click closes the
  // dialog.
  EXPECT_EQ(dialog.DoModal(), platform::IDCANCEL);

  // LIMIT 3 keeps to the jobs of the first press; counting on from 40 gives 41, 42 and 43.
  EXPECT_EQ(Sql("SELECT PlateQuantID, CustomerID, Date > now() - interval '1 minute' FROM kivproduction.tblPlateQuant "
                "ORDER BY 1 LIMIT 3"),
            "41|01|t\n42|01|t\n43|01|t");
  // PlateQuantColumn starts again at 1 in each job: plates 101 to 112 take columns 1 to 12 of job
  // 41, 113 to 124 those of job 42, and 125 column 1 of job 43.
  EXPECT_EQ(Sql("SELECT PlateQuantID, count(*), min(PlateQuantColumn), max(PlateQuantColumn), min(PlateID), "
                "max(PlateID) FROM kivproduction.tblPlateQuantDtls WHERE PlateQuantID <= 43 GROUP BY 1 ORDER BY 1"),
            "41|12|1|12|101|112\n42|12|1|12|113|124\n43|1|1|1|125|125");
  // PlateColumn is the sampled column, a different field from the PlateQuantColumn checked above.
  // This count covers both presses.
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblPlateQuantDtls WHERE PlateColumn NOT BETWEEN 1 AND 12"), "0");
}

TEST_F(QuantitationJobsTest, APlateSetWithoutPlatesMakesNoJob) {
  CPicogreenJob job;
  job.SetCustomerId("01");
  std::string connect;
  ledgerin::GetConnectString(connect);
  // An empty job is no error: the result is 0, not the -1 of a failure, and no row is written.
  EXPECT_EQ(job.CreateJobs(connect), 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblPlateQuant"), "0");
  // These entries stay in memory, as no CreateJobs follows; they give the range check 200 columns
  // to look at.
  for (int i = 0; i < 200; ++i) job.AddPlate(i, "");
  for (const auto& entry : job.Entries()) {
    EXPECT_GE(entry.column, 1);
    EXPECT_LE(entry.column, 12);
  }
}

TEST_F(QuantitationJobsTest, UsersTakingJobIdsAtOnceGetDifferentIds) {
  std::string connect;
  ledgerin::GetConnectString(connect);
  std::vector<long> ids[3];
  std::vector<std::thread> users;
  // Each thread has its own job object and its own vector, so the ids can only be kept distinct
  // through the database. The vectors are read after the joins.
  for (auto& mine : ids)
    users.emplace_back([&connect, &mine] {
      CPicogreenJob job;
      for (int i = 0; i < 15; ++i) mine.push_back(job.NewJobId(connect));
    });
  for (auto& user : users) user.join();
  std::set<long> all;
  for (const auto& mine : ids) all.insert(mine.begin(), mine.end());
  // Three users taking 15 ids each make 45. With 45 distinct values, a lowest of 41 and a highest
  // of 85, the ids also have no gap.
  EXPECT_EQ(all.size(), 45u);
  EXPECT_EQ(*all.begin(), 41);
  EXPECT_EQ(*all.rbegin(), 85);
}

// A job whose details cannot be written leaves nothing of itself and uses
// up no id; the jobs before it stay and the message says so.
TEST_F(QuantitationJobsTest, AJobThatFailsLeavesNothingOfItselfAndSaysSo) {
  // Plate 113 is the thirteenth plate, the first of the second job, so job one is written in full
  // before the trigger raises its error.
  Sql("CREATE OR REPLACE FUNCTION kivproduction.refuse_plate() RETURNS trigger LANGUAGE plpgsql AS "
      "$$BEGIN IF NEW.PlateID = 113 THEN RAISE EXCEPTION 'plate refused'; END IF; RETURN NEW; END$$;"
      "DROP TRIGGER IF EXISTS refuse_plate ON kivproduction.tblPlateQuantDtls;"
      "CREATE TRIGGER refuse_plate BEFORE INSERT ON kivproduction.tblPlateQuantDtls "
      "FOR EACH ROW EXECUTE FUNCTION kivproduction.refuse_plate();");
  CPicogreenJob job;
  job.SetCustomerId("01");
  for (int i = 1; i <= 25; ++i) job.AddPlate(100 + i, "");
  std::string connect;
  ledgerin::GetConnectString(connect);
  {
    BoxScript boxes;
    // The message counts plates by position, 13 to 24, not by plate id.
    boxes.Expect("plates 13 to 24 was not created; 1 job(s) were created before it.");
    EXPECT_EQ(job.CreateJobs(connect), -1);
  }
  // SetUp above deletes rows, not triggers; left in place, this one would refuse plate 113 in
  // other tests too.
  Sql("DROP TRIGGER refuse_plate ON kivproduction.tblPlateQuantDtls;");
  EXPECT_EQ(Sql("SELECT string_agg(PlateQuantID::text, ',') FROM kivproduction.tblPlateQuant"), "41");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblPlateQuantDtls"), "12");
  // Job 42 had failed, yet the counter stands at 41, so its id was given back along with its rows.
  // The third job was not made either.
  EXPECT_EQ(Sql("SELECT NumPlateQuantitationJobs FROM kivproduction.tblMaxValues"), "41");
}

// A message that names the connection shows no password, braced or not.
TEST_F(QuantitationJobsTest, TheConnectionMessageMasksThePasswordWhole) {
  // In a braced ODBC value a doubled closing brace stands for one brace and a semicolon is plain
  // text, so the mask must run to the real closing brace. The key matches in either case and keeps
  // its spelling; a string without a password comes back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"DSN=nowhere;UID=u;PWD={ab}}cd}", "DSN=nowhere;UID=u;PWD=*****"},
      {"DSN=nowhere;UID=u;PWD={a;b=c};X=1", "DSN=nowhere;UID=u;PWD=*****;X=1"},
      {"DSN=nowhere;pwd=plain;UID=u", "DSN=nowhere;pwd=*****;UID=u"},
      {"DSN={no;where};UID=u", "DSN={no;where};UID=u"},
  };
  for (const auto& [connect, shown] : cases) EXPECT_EQ(ledgerin::MaskedConnectString(connect), shown) << connect;
  CPicogreenJob job;
  // A job without plates returns 0 in the test above, so one plate is added to make the connection
  // necessary.
  job.AddPlate(1, "");
  BoxScript boxes;
  boxes.Expect("Can not open DSN=nowhere;UID=u;PWD=*****");
  EXPECT_EQ(job.CreateJobs("DSN=nowhere;UID=u;PWD={ab}}cd}"), -1);
  // The letters cd follow the doubled brace; a mask ending at the first closing brace would leave
  // them in the message.
  for (const auto& box : boxes.Shown()) EXPECT_EQ(box.text.find("cd"), std::string::npos) << box.text;
}

TEST_F(QuantitationJobsTest, TheExportRunsTheDialogAndReturnsItsEndCode) {
  WhenShown([](platform::ui::Dialog& dlg) { ASSERT_TRUE(arrabel::testing::ClickOn(dlg, platform::IDCANCEL)); });
  EXPECT_EQ(PicogreenDialog(), platform::IDCANCEL);
}

}  // namespace
