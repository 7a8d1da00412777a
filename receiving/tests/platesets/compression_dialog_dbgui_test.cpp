// The compression dialog driven offscreen: a validated set chosen, a job made
// and sent, the missing result shown as In Process, the finished result made
// into compressed sets; the window is kept as a screenshot.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <string>

#include "dialogs/tests/support/Modal.h"
#include "platform/core/Paths.h"
#include "receiving/receiving/CompressionDialog.h"
#include "receiving/tests/ReceivingFixture.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using arrabel::testing::ClickOn;
using panelry_test::RunModal;
using platform::ui::Dialog;
using receiving_test::Sql;

// Drives the compression dialog as a user would, with clicks, spins and typed job numbers, and
// checks both what it shows and what reaches the job row. RunModal opens the dialog and hands it
// to the test's lambda, which ends by clicking IDCANCEL to close it; queries after RunModal see
// what closing left behind. The fixture seeds one source set that can be chosen, and the tests
// write or remove result files themselves to steer the status check. Message boxes have to be
// scripted before the click that raises them.
const char* const kShare = "\\\\labserver\\arrabel";

// Builds the path of a job's file from folder, number and extension, for example 41.ft1 in
// ReadyToCompress.
fs::path JobFile(const char* folder, int job, const char* extension) {
  return platform::MapPath(std::string(kShare) + "\\Arrabel\\Automation\\Compression\\" + folder + "\\" +
                           std::to_string(job) + extension);
}

// Of the four sets only number 4 can be chosen as a source: 3 has a design with 8 tips, 2 has
// quality 2 and 5 belongs to customer "06".
class CompressionDialog : public receiving_test::ReceivingDb {
 protected:
  void SetUp() override {
    ReceivingDb::SetUp();
    // The ArrabelServer row names the same share as kShare, so the dialog's files land where
    // JobFile looks. It is deleted by lower-cased name first, so that no differently spelt entry
    // remains beside it.
    Sql("DELETE FROM kivconfig.tblObjects WHERE lower(ObjectName) = 'arrabelserver';"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, Location) VALUES (9190, "
        "'ArrabelServer', 3, '\\\\labserver\\arrabel');"
        "DELETE FROM kivproduction.tblCompressionJob; UPDATE kivproduction.tblMaxValues SET NumCompressionJobs = 40;"
        "DELETE FROM cust01.tblPlate;"
        "INSERT INTO cust01.tblKivDesign (NumericID, Barcode, Name, ShortName, NumTips) VALUES (9, 'D9', 'Design 9',"
        " 'DN9', 16), (8, 'D8', 'Small', 'DN8', 8);"
        "INSERT INTO cust01.tblKivDesignDtls (DesignID, PlateIndex) SELECT 9, g FROM generate_series(1, 6) g;"
        "INSERT INTO kivproduction.tblPlateSet (CustomerID, NumericID, Barcode, Name, DesignID, PlateSetType, "
        "Quality) VALUES ('05', 4, '05700004', 'Validated', 9, 1, 4), ('05', 3, '05700003', 'Small tips', 8, 1, 4),"
        " ('05', 2, '05700002', 'Incomplete', 9, 1, 2), ('06', 5, '06700005', 'Other', 9, 1, 4);"
        "INSERT INTO cust01.tblPlate (NumericID, Barcode, Class) SELECT 300 + g, 'P000000' || g, CASE g WHEN 2 THEN "
        "1 END FROM generate_series(1, 6) g;"
        "INSERT INTO kivproduction.tblPlateProdInfo (CustomerID, NumericID, Quality) SELECT '05', 300 + g, 2 FROM "
        "generate_series(1, 6) g;"
        "INSERT INTO kivproduction.tblPlateSetPlates (CustomerID, PlateSetID, PlateIndex, PlateID, Barcode) SELECT "
        "'05', 4, g, 300 + g, 'P000000' || g FROM generate_series(1, 6) g");
    // Job 0 with no extension is only a placeholder name; parent_path drops it and leaves the
    // folder.
    for (const char* folder : {"ReadyToCompress", "CompressionComplete"})
      fs::create_directories(JobFile(folder, 0, "").parent_path());
    // A result left by an earlier run would complete job 41 at the first status check instead of
    // showing In Process.
    fs::remove(JobFile("CompressionComplete", 41, ".ft3"));
  }
};

// A failed ASSERT leaves only this helper, not the test, so the caller carries on with nothing
// chosen.
void Choose(Dialog& d, int id, int row) {
  auto* combo = d.ItemAs<hostrel::CSSDBCombo>(id);
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(arrabel::testing::PickComboRow(*combo, row, 1)) << "row " << row << " of combo " << id;
}

// The up arrow of a spin, clicked with the mouse.
void ClickUp(Dialog& d, int spin) {
  QWidget* control = d.Item(spin);
  ASSERT_NE(control, nullptr);
  // Relies on the up arrow being the first tool button found in the spin; a changed child order
  // would make the clicks count down.
  const auto arrows = control->findChildren<QToolButton*>();
  ASSERT_FALSE(arrows.isEmpty());
  EXPECT_TRUE(arrabel::testing::ClickOn(*arrows.front()));
}

TEST_F(CompressionDialog, AJobIsMadeSentAndCompletedFromTheDialog) {
  receiving::CCompressPlateSetDlg dialog;
  RunModal(dialog, [](Dialog& d) {
    auto* sources = d.ItemAs<hostrel::CSSDBCombo>(receiving::IDC_COMPRESS_SOURCE);
    ASSERT_NE(sources, nullptr);
    // Only this laboratory's validated or active sets of designs with 16 tips.
    EXPECT_EQ(sources->GetRows(), 1);
    // A source alone is not enough: there is nothing to generate until a job exists.
    EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_COMPRESS_GENERATE));
    Choose(d, receiving::IDC_COMPRESS_SOURCE, 0);
    auto* self = static_cast<receiving::CCompressPlateSetDlg*>(&d);
    EXPECT_EQ(self->Source().plateCount, 6);
    // New inserts the job at once, taking 41 from the counter at 40, and shows the starting values
    // of 1 replicate and volume 5.
    EXPECT_TRUE(ClickOn(d, receiving::IDC_COMPRESS_NEW));
    EXPECT_EQ(self->Job().number, 41);
    EXPECT_EQ(d.ItemText(receiving::IDC_COMPRESS_STATUS), "New");
    EXPECT_EQ(d.ItemText(receiving::IDC_COMPRESS_REPLICATES), "1");
    EXPECT_EQ(d.ItemText(receiving::IDC_COMPRESS_VOLUME), "5");
    EXPECT_EQ(d.ItemText(receiving::IDC_COMPRESS_REQUEST),
              "\\Arrabel\\Automation\\Compression\\ReadyToCompress\\41.ft1");
    EXPECT_TRUE(d.IsItemEnabled(receiving::IDC_COMPRESS_GENERATE));
    ClickUp(d, receiving::IDC_COMPRESS_REPLICATES_SPIN);
    EXPECT_EQ(d.ItemText(receiving::IDC_COMPRESS_REPLICATES), "2");

    // This script lives to the end of the lambda, so it also serves the notice about the created
    // sets, added further down.
    BoxScript boxes;
    boxes.Expect("Do you want to generate a new order for this CompressJob 41 ?", platform::IDYES);
    EXPECT_TRUE(ClickOn(d, receiving::IDC_COMPRESS_GENERATE));
    EXPECT_EQ(d.ItemText(receiving::IDC_COMPRESS_STATUS), "Start");
    // A job that has been sent cannot be sent again from here.
    EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_COMPRESS_GENERATE));
    EXPECT_TRUE(fs::exists(JobFile("ReadyToCompress", 41, ".ft1")));

    // No result file exists yet, so the check only changes the status shown and raises no box.
    EXPECT_TRUE(ClickOn(d, receiving::IDC_COMPRESS_UPDATE));
    EXPECT_EQ(d.ItemText(receiving::IDC_COMPRESS_STATUS), "In Process");

    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the next click reads it. The section names are arbitrary: plates are grouped by
    // PlateSetAndReplicateNumber, where 2_1 is the second plate of replicate 1. Only the first
    // section names a technician, who becomes the job's.
    std::ofstream(JobFile("CompressionComplete", 41, ".ft3"), std::ios::binary)
        << "[PREFERENCES]\r\nSTATE=3\r\nREPLICATES=2\r\nBATCHES_MADE=4\r\nTRANSFER_VOLUME=5\r\n"
        << "[A]\r\nPlateSetAndReplicateNumber=1_1\r\n384=Q0000001\r\nTECH=ann\r\nMACHINE=robot\r\n"
        << "[B]\r\nPlateSetAndReplicateNumber=2_1\r\n384=Q0000002\r\n"
        << "[C]\r\nPlateSetAndReplicateNumber=1_2\r\n384=Q0000003\r\n"
        << "[D]\r\nPlateSetAndReplicateNumber=2_2\r\n384=Q0000004\r\n";
    boxes.Expect("The following compressed Plate Set(s) were created \n");
    EXPECT_TRUE(ClickOn(d, receiving::IDC_COMPRESS_UPDATE));
    EXPECT_EQ(d.ItemText(receiving::IDC_COMPRESS_STATUS), "Complete");
    EXPECT_EQ(d.ItemText(receiving::IDC_COMPRESS_TECHNICIAN), "ann");
    // With Update off, a completed job cannot make its sets a second time.
    EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_COMPRESS_UPDATE));
    auto* compressed = d.ItemAs<hostrel::CSSDBCombo>(receiving::IDC_COMPRESS_COMPRESSED);
    ASSERT_NE(compressed, nullptr);
    // One compressed set for each of the 2 replicates.
    EXPECT_EQ(compressed->GetRows(), 2);
    arrabel::testing::SaveScreenshot(d, "compress_plate_set");
    EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
  });
  EXPECT_EQ(Sql("SELECT Status, Num384WellPlateSets, Technician FROM kivproduction.tblCompressionJob WHERE CustomerID "
                "= '05'"),
            "3|2|ann");
  // Value 1_2 belongs to Q0000003, which is therefore the first plate of the second set, 6.
  EXPECT_EQ(Sql("SELECT string_agg(PlateSetID || ':' || PlateIndex || ':' || Barcode, ',' ORDER BY PlateSetID, "
                "PlateIndex) FROM kivproduction.tblPlateSetPlates WHERE CustomerID = '05' AND PlateSetID > 4"),
            "5:1:Q0000001,5:2:Q0000002,6:1:Q0000003,6:2:Q0000004");
}

// Closing with pending edits asks before saving; the Yes scripted here must bring the new volume
// into the row.
TEST_F(CompressionDialog, UnsavedValuesAreOfferedForSavingOnClose) {
  receiving::CCompressPlateSetDlg dialog;
  RunModal(dialog, [](Dialog& d) {
    Choose(d, receiving::IDC_COMPRESS_SOURCE, 0);
    EXPECT_TRUE(ClickOn(d, receiving::IDC_COMPRESS_NEW));
    EXPECT_EQ(d.ItemText(receiving::IDC_COMPRESS_VOLUME), "5");
    // Seven steps of 1 take the volume from 5 to 12.
    for (int click = 0; click < 7; ++click) ClickUp(d, receiving::IDC_COMPRESS_VOLUME_SPIN);
    EXPECT_EQ(d.ItemText(receiving::IDC_COMPRESS_VOLUME), "12");
    BoxScript boxes;
    // Must be scripted before the cancel click, since the question comes up while the dialog is
    // closing.
    boxes.Expect("Do you want to save the CompressJob 41 ?", platform::IDYES);
    EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
  });
  // No customer condition is needed, as the fixture emptied the job table. Status 0 is a saved job
  // not yet sent, the one shown as New.
  EXPECT_EQ(Sql("SELECT Status, Num384WellPlateSets, TransferVolume FROM kivproduction.tblCompressionJob"), "0|1|12");
}

// A typed number is found only among the jobs of the chosen source and laboratory; anything else
// raises a box and leaves the current job in place.
TEST_F(CompressionDialog, AJobNumberTypedIntoTheJobBoxIsLookedUp) {
  // Jobs 7, 12 and 40 of the validated set; 5 of another set and 13 of another laboratory.
  Sql("INSERT INTO kivproduction.tblCompressionJob (CustomerID, NumericID, SrcPlateSetID, Status, "
      "Num384WellPlateSets) VALUES ('05', 7, 4, 1, 2), ('05', 12, 4, 0, 3), ('05', 40, 4, 3, 1), ('05', 5, 2, 0, 1),"
      " ('06', 13, 4, 0, 1)");
  receiving::CCompressPlateSetDlg dialog;
  RunModal(dialog, [](Dialog& d) {
    Choose(d, receiving::IDC_COMPRESS_SOURCE, 0);
    auto* self = static_cast<receiving::CCompressPlateSetDlg*>(&d);
    auto* jobs = d.ItemAs<hostrel::CSSDBCombo>(receiving::IDC_COMPRESS_JOB);
    // No job is chosen for the source until the user chooses one.
    EXPECT_EQ(self->Job().number, 0);
    EXPECT_EQ(jobs->GetText(), "");
    EXPECT_EQ(d.ItemText(receiving::IDC_COMPRESS_STATUS), "");
    EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_COMPRESS_PRINT));
    EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_COMPRESS_UPDATE));
    EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_COMPRESS_GENERATE));
    // Jobs are listed newest first, so 40 stands above 12 and 7.
    ASSERT_EQ(jobs->CellText(0, 0), "40");
    ASSERT_TRUE(arrabel::testing::PickComboRow(*jobs, 0, 0));
    ASSERT_EQ(self->Job().number, 40);
    EXPECT_EQ(jobs->GetText(), "40");
    EXPECT_EQ(d.ItemText(receiving::IDC_COMPRESS_STATUS), "Complete");
    EXPECT_EQ(d.ItemText(receiving::IDC_COMPRESS_REPLICATES), "1");
    EXPECT_TRUE(d.IsItemEnabled(receiving::IDC_COMPRESS_PRINT));
    // A complete job is read-only: its values readable, their spins off.
    for (int id : {receiving::IDC_COMPRESS_REPLICATES, receiving::IDC_COMPRESS_VOLUME}) {
      EXPECT_TRUE(d.IsItemEnabled(id)) << id;
      EXPECT_TRUE(d.ItemAs<QLineEdit>(id)->isReadOnly()) << id;
    }
    EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_COMPRESS_REPLICATES_SPIN));
    EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_COMPRESS_VOLUME_SPIN));
    // The cases build on one another: a refused number keeps the job of the case before, so 5, 13
    // and 4x all still show job 7.
    struct Case {
      const char* typed;
      const char* box;  // nullptr: none
      int job;          // the job then shown
      const char* status;
    } cases[] = {
        {"12", nullptr, 12, "New"},
        {"7", nullptr, 7, "Start"},
        {"5", "Requested CompressJob not found.", 7, "Start"},
        {"13", "Requested CompressJob not found.", 7, "Start"},
        {"4x", "Requested CompressJob not found.", 7, "Start"},
        {"40", nullptr, 40, "Complete"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed);
      BoxScript boxes;
      if (c.box) boxes.Expect(c.box);
      EXPECT_TRUE(arrabel::testing::ClearByKeys(d, receiving::IDC_COMPRESS_JOB));
      EXPECT_TRUE(arrabel::testing::TypeInto(d, receiving::IDC_COMPRESS_JOB, c.typed));
      EXPECT_EQ(self->Job().number, c.job);
      // After a refusal the box goes back to the number of the job still shown, not the text that
      // was typed.
      EXPECT_EQ(jobs->GetText(), std::to_string(c.job));
      EXPECT_EQ(d.ItemText(receiving::IDC_COMPRESS_STATUS), c.status);
    }
    // A job in New may be edited; a complete one is read-only.
    EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_COMPRESS_GENERATE));
    EXPECT_TRUE(arrabel::testing::ClearByKeys(d, receiving::IDC_COMPRESS_JOB));
    EXPECT_TRUE(arrabel::testing::TypeInto(d, receiving::IDC_COMPRESS_JOB, "12"));
    EXPECT_TRUE(d.IsItemEnabled(receiving::IDC_COMPRESS_GENERATE));
    // Nothing was edited, so closing raises no question and needs no script.
    EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
  });
}

// A status check that finds no result shows "In Process"; the record takes
// it only when the job is saved with edits pending, as after a spin change
// of a failed job.
TEST_F(CompressionDialog, AStatusCheckWithoutAResultStoresInProcessOnlyWithPendingEdits) {
  // Job 7 is stored as started (1) and job 8 as failed (4), both with 2 replicates. They differ in
  // whether an edit is pending when the status is checked.
  Sql("INSERT INTO kivproduction.tblCompressionJob (CustomerID, NumericID, SrcPlateSetID, Status, "
      "Num384WellPlateSets, TransferVolume, RequestFile, ResultFile) VALUES"
      " ('05', 7, 4, 1, 2, '5', '\\Arrabel\\Automation\\Compression\\ReadyToCompress\\7.ft1',"
      " '\\Arrabel\\Automation\\Compression\\CompressionComplete\\7.ft3'),"
      " ('05', 8, 4, 4, 2, '5', '\\Arrabel\\Automation\\Compression\\ReadyToCompress\\8.ft1',"
      " '\\Arrabel\\Automation\\Compression\\CompressionComplete\\8.ft3')");
  // Both checks depend on the result being absent, and files from earlier runs may still be on the
  // share.
  for (int job : {7, 8}) fs::remove(JobFile("CompressionComplete", job, ".ft3"));
  receiving::CCompressPlateSetDlg dialog;
  RunModal(dialog, [](Dialog& d) {
    Choose(d, receiving::IDC_COMPRESS_SOURCE, 0);
    auto* jobs = d.ItemAs<hostrel::CSSDBCombo>(receiving::IDC_COMPRESS_JOB);
    ASSERT_NE(jobs, nullptr);
    // Newest first: 8, then 7.
    ASSERT_EQ(jobs->CellText(1, 0), "7");
    ASSERT_TRUE(arrabel::testing::PickComboRow(*jobs, 1, 0));
    ASSERT_EQ(d.ItemText(receiving::IDC_COMPRESS_STATUS), "Start");
    BoxScript boxes;  // none
    EXPECT_TRUE(arrabel::testing::ClickOn(d, receiving::IDC_COMPRESS_UPDATE));
    EXPECT_EQ(d.ItemText(receiving::IDC_COMPRESS_STATUS), "In Process");
    // The dialog says In Process while the row keeps 1: the new state alone does not count as an
    // edit.
    EXPECT_EQ(Sql("SELECT Status FROM kivproduction.tblCompressionJob WHERE NumericID = 7"), "1");

    ASSERT_TRUE(arrabel::testing::PickComboRow(*jobs, 0, 0));
    ASSERT_EQ(d.ItemText(receiving::IDC_COMPRESS_STATUS), "Failed");
    // Unlike a complete job, a failed one can still be changed. The step from 2 to 3 is the
    // pending edit that makes the next check save.
    ClickUp(d, receiving::IDC_COMPRESS_REPLICATES_SPIN);
    EXPECT_EQ(d.ItemText(receiving::IDC_COMPRESS_REPLICATES), "3");
    EXPECT_TRUE(arrabel::testing::ClickOn(d, receiving::IDC_COMPRESS_UPDATE));
    EXPECT_EQ(d.ItemText(receiving::IDC_COMPRESS_STATUS), "In Process");
    // State 2 and the 3 replicates are stored together by the same click.
    EXPECT_EQ(Sql("SELECT Status || ':' || Num384WellPlateSets FROM kivproduction.tblCompressionJob WHERE "
                  "NumericID = 8"),
              "2:3");
    // Neither the checks nor the move from job 7 to job 8 asked anything, so the unsaved In
    // Process of job 7 was dropped without a question.
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  // Read after closing, to show that the close did not write job 7's displayed state either.
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || ':' || Status, ',' ORDER BY NumericID) FROM "
                "kivproduction.tblCompressionJob"),
            "7:1,8:2");
}

}  // namespace
