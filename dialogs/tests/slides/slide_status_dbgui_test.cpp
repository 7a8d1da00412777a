// The slide status dialog and the export-status cascade on the test database:
// slide 3121 (batch 3101 of type 31 and design 41, plate 3151, samples 3111
// and 3112) and slide 3122, which shares sample 3111 and has no batch.

#include <gtest/gtest.h>

#include <string>

#include "common/Shared.h"
#include "dialogs/panelry/batches/Batches.h"
#include "dialogs/panelry/slides/Slides.h"
#include "dialogs/tests/slides/SlidesFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using panelry_test::OnNextModal;
using panelry_test::RunModal;
using platform::ui::Dialog;
using slides_test::Sql;

// Each test starts from the rows SetUp writes, acts through UpdateKivExportStatus or the dialog,
// and then reads the tables back as short strings from Marks and StatRow. The dialog helpers work
// by clicks, so the button states and message boxes are exercised along with the saving.
class SlideStatus : public slides_test::SlidesWindow {
 protected:
  void SetUp() override {
    SlidesWindow::SetUp();
    // The deletes come before the inserts so that the fixed keys 1, 2, 3 and 41 cannot collide
    // with rows already there. The UPDATE statements need the rows to exist, as an UPDATE without
    // a match changes nothing and reports no error. The three reviews have Type 0, NULL and 1, of
    // which the dialog is to list the first two. Slide 3123 gets no statistics row, and a later
    // test depends on that.
    Sql("DELETE FROM cust01.tblKivDesign; DELETE FROM cust01.tblBatchDtls;"
        "INSERT INTO cust01.tblKivDesign (NumericID, Barcode, Name, Tag) VALUES (41, '05D00041', 'Liver design', 0);"
        "UPDATE cust01.tblBatchType SET DesignID = 41, Tag = 0; UPDATE cust01.tblBatch SET Tag = 0;"
        "UPDATE cust01.tblPlate SET Tag = 0; UPDATE cust01.tblProbe SET Tag = 0;"
        "INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID, Tag) VALUES (3101, 1, 3151, 0);"
        "UPDATE cust01.tblKIV SET Probe1ID = 3111 WHERE NumericID = 3122;"
        "DELETE FROM kivstat.tblQCReview; DELETE FROM kivstat.tblExpressionApproval;"
        "DELETE FROM kivstat.tblKivStat;"
        "INSERT INTO kivstat.tblQCReview (NumericID, State, Type, Export) VALUES (1, 'Passed', 0, 1),"
        " (2, 'Failed', NULL, 0), (3, 'Batch only', 1, 1);"
        "INSERT INTO kivstat.tblExpressionApproval (ExpressionApprovalID, Description) VALUES (1, 'Approved'),"
        " (2, 'Not approved');"
        "INSERT INTO kivstat.tblKivStat (CustomerID, KivID, QCNote) VALUES ('05', 3121, 'first look'),"
        " ('05', 3122, NULL)");
  }
  // Every part's Tag: samples 3111 and 3112, batch, type, design, plate.
  static std::string Marks() {
    // Batch, type, design and plate are read by scalar subqueries, so each of those tables may
    // hold one row at most; a second one makes the query fail. A NULL Tag reads as 0. In
    // "1,0|0|0|0|0" sample 3111 is marked while sample 3112 and the other four parts are clear.
    return Sql(
        "SELECT (SELECT string_agg(coalesce(Tag, 0)::text, ',' ORDER BY NumericID) FROM cust01.tblProbe) || '|' ||"
        " (SELECT coalesce(Tag, 0) FROM cust01.tblBatch) || '|' || (SELECT coalesce(Tag, 0) FROM"
        " cust01.tblBatchType) || '|' || (SELECT coalesce(Tag, 0) FROM cust01.tblKivDesign) || '|' ||"
        " (SELECT coalesce(Tag, 0) FROM cust01.tblPlate)");
  }
  static std::string StatRow(int slide) {
    // concat_ws leaves out NULL arguments, so a row that was never graded gives fewer fields:
    // "null,null,f,null" lacks exported, GradedBy and GradeAgain. The review, the approval and the
    // note are coalesced and therefore keep their places as 'null'.
    return Sql(
        "SELECT concat_ws(',', exported, coalesce(QCReviewID::text, 'null'), coalesce(ExpressionApprovalID::text, "
        "'null'), GradedBy, GradedOn IS NOT NULL, GradeAgain, coalesce(QCNote, 'null')) FROM kivstat.tblKivStat "
        "WHERE KivID = " +
        std::to_string(slide));
  }
  static hostrel::CSSDBCombo* Combo(Dialog& d, int id) { return d.ItemAs<hostrel::CSSDBCombo>(id); }
  // Apply clicked; whether it saved, as the dialog shows it (no longer modified).
  static bool ClickApply(panelry::CKivStatusDlg& d) {
    // The click succeeds even when the dialog refuses to save, so the result comes from the
    // modified flag. It tells something only if there were changes before the click; an unmodified
    // dialog would give true without a save.
    EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
    return !d.IsModified();
  }
  // Close clicked, changes not applied when it asks.
  static void ClickClose(panelry::CKivStatusDlg& d) {
    // The script has to exist before the click, because the question comes up while the click is
    // being handled. It is expected only for a modified dialog, and the answer No drops the
    // changes.
    BoxScript boxes;
    if (d.IsModified()) boxes.Expect("Changes have been made.", platform::IDNO);
    EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
    EXPECT_FALSE(d.isVisible());
  }
  // The user opens the list and clicks the name of the row whose (hidden) first column is the code.
  static void Choose(Dialog& d, int id, const std::string& code) {
    hostrel::CSSDBCombo* combo = Combo(d, id);
    long row = 0;
    while (row < combo->GetRows() && combo->CellText(row, 0) != code) ++row;
    // An unknown code leaves row equal to GetRows(). The ASSERT then ends this helper only; the
    // calling test carries on with the old choice.
    ASSERT_LT(row, combo->GetRows()) << code;
    EXPECT_TRUE(arrabel::testing::PickComboRow(*combo, static_cast<int>(row), 1)) << code;
    EXPECT_EQ(combo->GetText(), combo->CellText(row, 1)) << code;
  }
};

// The slide, its statistics row and the marks of its parts are checked after each step, and each
// step builds on the state the one before it left.
TEST_F(SlideStatus, TheCascadeMarksEverythingASlideWasMadeFromAndClearsOnlyWhatNoExportedSlideNeeds) {
  EXPECT_EQ(panelry::UpdateKivExportStatus("3121", 1, 1, 0, "good"), 1);
  EXPECT_EQ(Sql("SELECT Tag FROM cust01.tblKIV WHERE NumericID = 3121"), "1");
  EXPECT_EQ(Marks(), "1,1|1|1|1|1");
  // Review 1 is stored as given, while approval 0 ends up as NULL. The remaining fields are user
  // 7, a set grading date, GradeAgain 0 and the note.
  EXPECT_EQ(StatRow(3121), "1,1,null,7,t,0,good");
  // A second exported slide without a batch that shares sample 3111.
  EXPECT_EQ(panelry::UpdateKivExportStatus("3122", 1, 1, 0, ""), 1);

  // "To Be Reviewed" clears as 0 does: the batch is cleared although the
  // other exported slide has no batch; the shared sample keeps its mark.
  EXPECT_EQ(panelry::UpdateKivExportStatus("3121", -10, 0, 0, ""), 1);
  // The slide keeps the -10 itself; only the exported field of the statistics row and the marks of
  // the parts are brought down to 0.
  EXPECT_EQ(Sql("SELECT Tag FROM cust01.tblKIV WHERE NumericID = 3121"), "-10");
  // Sample 3111 stays at 1 because slide 3122, exported just above, has it as Probe1ID. No other
  // exported slide uses sample 3112, so it drops to 0.
  EXPECT_EQ(Marks(), "1,0|0|0|0|0");
  // Clearing sets GradeAgain to 1 and turns the review and the empty note into NULL, but the
  // grader and the grading date remain.
  EXPECT_EQ(StatRow(3121), "0,null,null,7,t,1,null");

  // A failure in the middle rolls the slide and every mark back.
  Sql("ALTER TABLE cust01.tblBatchType ADD CONSTRAINT test_no_mark CHECK (Tag IS DISTINCT FROM 1)");
  {
    // The constraint could be added only because the type's Tag was 0 by now: PostgreSQL checks
    // the existing rows too, and a 1 would have made the ALTER TABLE fail.
    BoxScript boxes;
    boxes.Expect("Error updating export status\n\n ");
    EXPECT_EQ(panelry::UpdateKivExportStatus("3121", 1, 1, 0, "again"), 0);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    // The box quotes the failing statement, which proves that the cascade got as far as the batch
    // type and did not stop at some earlier point.
    EXPECT_NE(boxes.Shown()[0].text.find("UPDATE tblBatchType SET Tag = 1"), std::string::npos)
        << boxes.Shown()[0].text;
  }
  // SetUp resets rows but drops no constraint, so one left behind would make the cascade fail in
  // later tests.
  Sql("ALTER TABLE cust01.tblBatchType DROP CONSTRAINT test_no_mark");
  EXPECT_EQ(Sql("SELECT Tag FROM cust01.tblKIV WHERE NumericID = 3121"), "-10");
  EXPECT_EQ(Marks(), "1,0|0|0|0|0");

  // An Oracle server is refused before anything is written.
  const int saved = shared::gbOracle.load();
  // The flag is global to the process. Nothing between here and the line that restores it returns
  // early, so a failed expectation cannot leave the other tests running as if on Oracle.
  shared::gbOracle = 1;
  {
    BoxScript boxes;
    boxes.Expect("Your Arrabel Server is running on Oracle.");
    EXPECT_EQ(panelry::UpdateKivExportStatus("3121", 1, 1, 0, ""), 0);
  }
  shared::gbOracle = saved;
  EXPECT_EQ(Sql("SELECT Tag FROM cust01.tblKIV WHERE NumericID = 3121"), "-10");
}

TEST_F(SlideStatus, TheDialogShowsTheSlideAndAppliesTheReviewTheApprovalAndTheExport) {
  panelry::CKivStatusDlg d("3121");
  // The function runs while the dialog is open. An ASSERT inside it leaves the function only, so
  // the database checks after RunModal are still made.
  RunModal(d, [&](Dialog&) {
    EXPECT_EQ(d.ItemText(panelry::IDC_KIVSTATUS_BARCODE), "05K03121");
    EXPECT_EQ(d.ItemText(panelry::IDC_KIVSTATUS_SHIPSTATE), "Analyzed");
    EXPECT_EQ(d.ItemText(panelry::IDC_KIVSTATUS_CLASS), "General");
    EXPECT_EQ(d.ItemText(panelry::IDC_KIVSTATUS_TAG), "Not Exported");
    EXPECT_EQ(d.ItemText(panelry::IDC_KIVSTATUS_NOTE), "first look");
    EXPECT_TRUE(d.IsItemShown(panelry::IDC_KIVSTATUS_APPROVAL));
    // "For Review" plus the two review states of slides (type 0 or none).
    EXPECT_EQ(Combo(d, panelry::IDC_KIVSTATUS_QCREVIEW)->GetRows(), 3);
    EXPECT_FALSE(d.IsItemEnabled(platform::IDOK));
    arrabel::testing::SaveScreenshot(d, "kiv_status");

    // "For Review" has no export of its own: exporting needs a review state.
    Choose(d, panelry::IDC_KIVSTATUS_EXPORT, "1");
    {
      BoxScript boxes;
      boxes.Expect("Please select QC Review Status before Exporting");
      EXPECT_FALSE(ClickApply(d));
    }
    // A review state brings its export and (at customer "05") the approval.
    Choose(d, panelry::IDC_KIVSTATUS_QCREVIEW, "1");
    EXPECT_EQ(hostrel::GetComboText(Combo(d, panelry::IDC_KIVSTATUS_EXPORT), 0), "1");
    EXPECT_EQ(hostrel::GetComboText(Combo(d, panelry::IDC_KIVSTATUS_APPROVAL), 0), "1");
    Choose(d, panelry::IDC_KIVSTATUS_EXPORT, "0");
    {
      BoxScript boxes;
      // Review 1, 'Passed', has Export 1, so choosing 0 contradicts it. Answering No abandons the
      // apply and leaves the dialog modified.
      boxes.Expect("The default Export Status for 'Passed'\ndoes not match your Export selection.", platform::IDNO);
      EXPECT_FALSE(ClickApply(d));
    }
    // Read while the dialog is still open: neither of the two refused applies has touched the
    // slide.
    EXPECT_EQ(Sql("SELECT Tag FROM cust01.tblKIV WHERE NumericID = 3121"), "0");
    Choose(d, panelry::IDC_KIVSTATUS_EXPORT, "1");
    arrabel::testing::ClearByKeys(d, panelry::IDC_KIVSTATUS_NOTE);
    arrabel::testing::TypeInto(d, panelry::IDC_KIVSTATUS_NOTE, "clean slide");
    ASSERT_TRUE(arrabel::testing::ClickToCheck(d, panelry::IDC_KIVSTATUS_ACTIVE, false));
    EXPECT_TRUE(ClickApply(d));
    EXPECT_EQ(d.ItemText(panelry::IDC_KIVSTATUS_TAG), "Candidate");
    EXPECT_FALSE(d.IsModified());
    ClickClose(d);
  });
  EXPECT_EQ(Sql("SELECT Tag || ',' || Active FROM cust01.tblKIV WHERE NumericID = 3121"), "1,0");
  EXPECT_EQ(Marks(), "1,1|1|1|1|1");
  // The approval is 1 here, unlike after the direct call in the first test, because choosing the
  // review filled it in and the apply saved it.
  EXPECT_EQ(StatRow(3121), "1,1,1,7,t,0,clean slide");
}

TEST_F(SlideStatus, AFailedApplyKeepsTheDialogOpenAndWritesNeitherActiveNorTheExport) {
  Sql("ALTER TABLE cust01.tblPlate ADD CONSTRAINT test_no_mark CHECK (Tag IS DISTINCT FROM 1)");
  panelry::CKivStatusDlg d("3121");
  // Recorded inside the modal function, since the dialog has been closed by the time RunModal
  // returns.
  bool stayed = false;
  RunModal(d, [&](Dialog&) {
    Choose(d, panelry::IDC_KIVSTATUS_QCREVIEW, "1");
    ASSERT_TRUE(arrabel::testing::ClickToCheck(d, panelry::IDC_KIVSTATUS_ACTIVE, false));
    {
      BoxScript boxes;
      // The two boxes come in this order from a single click on Close: Yes starts the apply, and
      // its failure brings up the second.
      boxes.Expect("Changes have been made.\nWould you like to apply your changes?", platform::IDYES)
          .Expect("Error updating export status");
      ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
    }
    stayed = d.isVisible();
    EXPECT_TRUE(d.IsModified());
    EXPECT_TRUE(d.IsItemEnabled(platform::IDCANCEL));
    EXPECT_EQ(hostrel::GetComboText(Combo(d, panelry::IDC_KIVSTATUS_QCREVIEW), 0), "1");
    // The failed apply left the changes in place, so this close asks again and is answered No.
    ClickClose(d);
  });
  Sql("ALTER TABLE cust01.tblPlate DROP CONSTRAINT test_no_mark");
  EXPECT_TRUE(stayed);
  // Active was unticked in the dialog but is still 1 here, so it is not saved ahead of an export
  // that fails.
  EXPECT_EQ(Sql("SELECT Tag || ',' || Active FROM cust01.tblKIV WHERE NumericID = 3121"), "0,1");
  EXPECT_EQ(Marks(), "0,0|0|0|0|0");
}

TEST_F(SlideStatus, WhatTheSlideAllowsDependsOnItsStatisticsRowItsExportAndTheCustomer) {
  // No statistics row: nothing can be chosen.
  {
    panelry::CKivStatusDlg d("3123");
    RunModal(d, [&](Dialog&) {
      for (int id : {panelry::IDC_KIVSTATUS_ACTIVE, panelry::IDC_KIVSTATUS_EXPORT, panelry::IDC_KIVSTATUS_QCREVIEW,
                     panelry::IDC_KIVSTATUS_APPROVAL, panelry::IDC_KIVSTATUS_NOTE})
        EXPECT_FALSE(d.IsItemEnabled(id)) << id;
      ClickClose(d);
    });
  }
  // Exported (Tag 2 or more): only Active, written on its own, no cascade.
  Sql("UPDATE cust01.tblKIV SET Tag = 3 WHERE NumericID = 3122");
  {
    panelry::CKivStatusDlg d("3122");
    RunModal(d, [&](Dialog&) {
      EXPECT_EQ(d.ItemText(panelry::IDC_KIVSTATUS_TAG), "Confirmed");
      EXPECT_EQ(Combo(d, panelry::IDC_KIVSTATUS_EXPORT)->GetText(), "Exported");
      for (int id : {panelry::IDC_KIVSTATUS_EXPORT, panelry::IDC_KIVSTATUS_QCREVIEW, panelry::IDC_KIVSTATUS_NOTE})
        EXPECT_FALSE(d.IsItemEnabled(id)) << id;
      EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_KIVSTATUS_ACTIVE));
      // The slide was active, so one click unticks it; the "3,0" below shows the new Active beside
      // an unchanged Tag.
      ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_KIVSTATUS_ACTIVE));
      EXPECT_TRUE(ClickApply(d));
      ClickClose(d);
    });
  }
  EXPECT_EQ(Sql("SELECT Tag || ',' || Active FROM cust01.tblKIV WHERE NumericID = 3122"), "3,0");
  EXPECT_EQ(StatRow(3122), "null,null,f,null");  // no cascade: the row is untouched
  // Another customer sees no expression approval.
  Configure("03");
  // The statistics rows move to the new customer together with the configuration. The review being
  // enabled below tells this case from a slide without a row, where everything is disabled.
  Sql("UPDATE kivstat.tblKivStat SET CustomerID = '03'");
  {
    panelry::CKivStatusDlg d("3121");
    RunModal(d, [&](Dialog&) {
      EXPECT_FALSE(d.IsItemShown(panelry::IDC_KIVSTATUS_APPROVAL));
      EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_KIVSTATUS_QCREVIEW));
      ClickClose(d);
    });
  }
}

TEST_F(SlideStatus, TheSlidesDialogsStatusAndFabricateButtonsOpenTheirDialogsOnTheShownSlide) {
  panelry::CKivsDlg& kivs = OpenKivs("3121");
  bool opened = false;
  // Registered before the click, because the click on Status does not return until the modal
  // dialog it opens has been closed.
  OnNextModal([&](Dialog& d) {
    opened = dynamic_cast<panelry::CKivStatusDlg*>(&d) != nullptr;
    EXPECT_EQ(d.ItemText(panelry::IDC_KIVSTATUS_BARCODE), "05K03121");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  ASSERT_TRUE(arrabel::testing::ClickOn(kivs, panelry::IDC_KIVS_STATUS));
  EXPECT_TRUE(opened);

  // Fabricate opens the arrayer parameters of the slide's batch, the batch fixed.
  opened = false;
  OnNextModal([&](Dialog& d) {
    auto* arrayer = dynamic_cast<panelry::CArrayerParametersDlg*>(&d);
    opened = arrayer != nullptr;
    // A plain if and not an ASSERT: whatever dialog came up, the function must go on to the Cancel
    // click below, or the dialog would stay open.
    if (arrayer) {
      EXPECT_EQ(arrayer->Parameters().BatchID, 3101);
    }
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_ARRAYER_BATCH));
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  ASSERT_TRUE(arrabel::testing::ClickOn(kivs, panelry::IDC_KIVS_FABRICATE));
  EXPECT_TRUE(opened);
}

}  // namespace
