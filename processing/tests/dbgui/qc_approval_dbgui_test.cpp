// The QC approval of visual grades: the precondition, "<Multiple>" over a
// mixed selection, grades assigned only to editable slides, Apply, the save
// question on closing and the approval summary.

#include "dialogmanager/Hostrel.h"
#include "grading_session.h"
#include "processing/processing/Grading.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace gradingtest;
using namespace processing;
using arrabel::testing::ClickOn;
using arrabel::testing::PickComboItem;

namespace {

// Adds nothing to GradingTest; it gives these tests a suite name of their own.
class QcApprovalTest : public GradingTest {};

// Chooses a QC grade in the list as the user does.
void ChooseGrade(platform::ui::Dialog& dlg, const std::string& name) {
  // A failed ASSERT ends only this helper, not the body that called it.
  ASSERT_TRUE(PickComboItem(dlg, IDC_QC_GRADE, name));
}

TEST_F(QcApprovalTest, ABatchNeverOpenedForGradingCannotBeApproved) {
  LayBatch({{401}});
  arrabel::testing::BoxScript boxes;
  boxes.Expect("This batch has not been visually graded");
  CQcApprovalDlg dialog;
  dialog.Initialise("5", "Cust01", "01", true);
  // No WhenShown is registered because the dialog does not come up: DoModal shows the message box
  // and returns IDCANCEL.
  EXPECT_EQ(dialog.DoModal(), platform::IDCANCEL);
  EXPECT_EQ(boxes.Shown().at(0).caption, "No KIVs ready for QC!");
  std::string summary;
  // The summary can be asked for even after a refused run, and then says that grading is not
  // complete.
  dialog.Summary(summary);
  EXPECT_EQ(summary, "QC Grading Summary\r\n \r\nVisual grading has not been completed.");
}

TEST_F(QcApprovalTest, AMixedSelectionShowsMultipleAndOnlyEditableSlidesTakeTheGrade) {
  // 502 failed, 503 no longer at the FAB step.
  LayBatch({{501, 5, 1, 1, 2, 0}, {502, 5, 3, 3, 2, 0}, {503, 6, 1, 1, 2, 1}, {504, 5, 2, 2, 2, 0}});
  CQcApprovalDlg dialog;
  dialog.Initialise("5", "Cust01", "01", true);
  arrabel::testing::BoxScript boxes;
  // All four slides get selected below. 501 and 504 take the grade; 502 has failed and 503 is past
  // the step, which gives two refused and two edited.
  boxes.Expect("There were 2 Array(s) that were not in an editable state.\n 2 Array(s) were successfully edited.");
  WhenShown([&](platform::ui::Dialog& dlg) {
    EXPECT_EQ(dlg.Title(), "QC Approval of Visual Grades");
    EXPECT_FALSE(dlg.IsItemShown(IDC_GRADE_CUSTOMER));
    EXPECT_EQ(dlg.GetCount(IDC_QC_GRADE), 4);
    EXPECT_FALSE(dialog.IsDirty());
    // A field shows a value only when the selected slides agree. All four have 2 dropouts, so "2"
    // appears, while the merges are 0, 0, 1, 0 and give "<Multiple>". States and visual grades
    // differ as well.
    SelectGridRows(dlg, IDC_KIV_GRID, {0, 2, 1, 3});
    EXPECT_EQ(dlg.ItemText(IDC_DROPOUTS), "2");
    EXPECT_EQ(dlg.ItemText(IDC_MERGES), "<Multiple>");
    EXPECT_EQ(dlg.ItemText(IDC_SLIDE_STATE), "<Multiple>");
    EXPECT_EQ(dlg.ItemText(IDC_VISUAL_GRADE), "<Multiple>");
    SelectGridRows(dlg, IDC_KIV_GRID, {0});
    EXPECT_EQ(dlg.ItemText(IDC_SLIDE_STATE), "FAB");
    EXPECT_EQ(dlg.ItemText(IDC_VISUAL_GRADE), "Customer");

    SelectGridRows(dlg, IDC_KIV_GRID, {0, 1, 2, 3});
    // Choosing a grade changes the grid rows and marks the dialog dirty, but the database is not
    // written until Apply or a confirmed save.
    ChooseGrade(dlg, "Research");
    EXPECT_TRUE(dialog.IsDirty());
    EXPECT_TRUE(dlg.IsItemEnabled(IDC_GRADING_APPLY));
    EXPECT_EQ(hostrel::GetColText(dlg.ItemAs<hostrel::CSSDBGrid>(IDC_KIV_GRID), 0, QcGradeCol), "Research");
    // Row 1 is slide 502, which was selected too but keeps its failed grade.
    EXPECT_EQ(hostrel::GetColText(dlg.ItemAs<hostrel::CSSDBGrid>(IDC_KIV_GRID), 1, QcGradeCol), "Failed");
    arrabel::testing::SaveScreenshot(dlg, "qc-approval");
    ASSERT_TRUE(ClickOn(dlg, IDC_GRADING_APPLY));
    EXPECT_FALSE(dialog.IsDirty());
    EXPECT_FALSE(dlg.IsItemEnabled(IDC_GRADING_APPLY));
    // Apply has cleared the dirty state, so closing raises no save question.
    ASSERT_TRUE(ClickOn(dlg, platform::IDCANCEL));
  });
  // The result is IDOK although the dialog was closed with Cancel; IDCANCEL is what a batch that
  // cannot be approved returns.
  EXPECT_EQ(dialog.DoModal(), platform::IDOK);
  EXPECT_TRUE(dialog.Changed());
  // Approver and time are set only on the slides that took the grade. 502 and 503 keep grades 3
  // and 1 with both fields empty.
  EXPECT_EQ(Sql("SELECT KivID, ApprovedGrade, ApprovedBy, ApprovedOn IS NOT NULL FROM kivstat.tblKivFab ORDER BY 1"),
            "501|2|7|t\n502|3||f\n503|1||f\n504|2|7|t");

  std::string summary;
  dialog.Summary(summary);
  // The text is cut before "Graded On: " because what follows varies from run to run. The counts
  // add up to the batch of four: 503 is Customer, 501 and 504 Research, 502 Failed.
  EXPECT_EQ(summary.substr(0, summary.find("Graded On: ")),
            "QC Grading Summary\r\n \r\nNumber of KIVs in batch: 4 \r\n \r\nApproved Grades: \r\n"
            "For Review: 0\r\nCustomer: 1\r\nResearch: 2\r\nFailed: 1\r\nGraded By: grader (Gail Grader)\r\n");
}

TEST_F(QcApprovalTest, OnlyUneditableSlidesSelectedLeavesTheDialogClean) {
  LayBatch({{601, 5, 3, 3}, {602, 6, 1, 1}});
  CQcApprovalDlg dialog;
  dialog.Initialise("5", "Cust01", "01", true);
  arrabel::testing::BoxScript boxes;
  // 601 has failed and 602 is at another step, so both are refused and none is edited.
  boxes.Expect("There were 2 Array(s) that were not in an editable state.\n 0 Array(s) were successfully edited.");
  WhenShown([&](platform::ui::Dialog& dlg) {
    SelectGridRows(dlg, IDC_KIV_GRID, {0, 1});
    ChooseGrade(dlg, "Customer");
    EXPECT_FALSE(dialog.IsDirty());
    // Clean: closing asks nothing.
    ASSERT_TRUE(ClickOn(dlg, platform::IDCANCEL));
  });
  EXPECT_EQ(dialog.DoModal(), platform::IDOK);
  EXPECT_EQ(Sql("SELECT KivID, ApprovedGrade FROM kivstat.tblKivFab ORDER BY 1"), "601|3\n602|1");
  std::string summary;
  dialog.Summary(summary);
  // With no grade assigned there is no approver or approval time to print, so both lines carry
  // this text instead.
  EXPECT_NE(summary.find("Graded By: No changes made from visual grades\r\n"
                         "Graded On: No changes made from visual grades\r\n"),
            std::string::npos)
      << summary;
}

TEST_F(QcApprovalTest, ClosingWithAssignedGradesAsksToSaveThem) {
  // The batch is laid again for each answer, so the second round starts from grade 1 whatever the
  // first one stored.
  for (int answer : {platform::IDNO, platform::IDYES}) {
    LayBatch({{701, 5, 1, 1}});
    CQcApprovalDlg dialog;
    dialog.Initialise("5", "Cust01", "01", true);
    arrabel::testing::BoxScript boxes;
    // The answer is queued before DoModal because the question comes up while the dialog is
    // closing.
    boxes.Expect("Would you like to save changes?", answer);
    WhenShown([&](platform::ui::Dialog& dlg) {
      SelectGridRows(dlg, IDC_KIV_GRID, {0});
      ChooseGrade(dlg, "Failed");
      ASSERT_TRUE(ClickOn(dlg, platform::IDCANCEL));
    });
    EXPECT_EQ(dialog.DoModal(), platform::IDOK);
    EXPECT_EQ(boxes.Shown().at(0).caption, "Array Grading");
    // Yes stores the chosen Failed grade, 3; No leaves the grade at 1. DoModal returns IDOK in
    // both cases.
    EXPECT_EQ(Sql("SELECT ApprovedGrade FROM kivstat.tblKivFab"), answer == platform::IDYES ? "3" : "1");
  }
}

TEST_F(QcApprovalTest, WithoutTheEditableFlagTheGradeListIsEmptyAndDisabled) {
  LayBatch({{801, 5, 1, 1}});
  CQcApprovalDlg dialog;
  // The last argument is the editable flag. Without it the dialog still opens for viewing, but no
  // grades are loaded into the list.
  dialog.Initialise("5", "Cust01", "01", false);
  WhenShown([&](platform::ui::Dialog& dlg) {
    EXPECT_FALSE(dlg.IsItemEnabled(IDC_QC_GRADE));
    EXPECT_EQ(dlg.GetCount(IDC_QC_GRADE), 0);
    ASSERT_TRUE(ClickOn(dlg, platform::IDCANCEL));
  });
  EXPECT_EQ(dialog.DoModal(), platform::IDOK);
}

}  // namespace
