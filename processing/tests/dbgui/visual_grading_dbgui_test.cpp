// The grading entry of a batch's slides: grading rows made on first opening,
// grades and counts stored slide by slide, the arrow keys, the read-only
// form, and the grading summary.

#include <QApplication>

#include "dialogmanager/Hostrel.h"
#include "grading_session.h"
#include "processing/processing/Grading.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace gradingtest;
using namespace processing;
using arrabel::testing::ClickOn;
using arrabel::testing::PressKey;
using arrabel::testing::TypeOver;

namespace {

// Takes a batch laid out by LayBatch through the grading dialog and compares three views of it:
// the grid, the controls and the rows of tblKivFab. Steps queued with WhenShown run inside
// DoModal, so stored rows can be read both while the dialog is open and after it closes.
// Initialise comes first in each test, and its last argument decides whether grades can be
// changed. Summary is called on the same dialog object, before or after it is shown.
std::string GridText(platform::ui::Dialog& dlg, int row, int column) {
  return hostrel::GetColText(dlg.ItemAs<hostrel::CSSDBGrid>(IDC_KIV_GRID), row, column);
}

class VisualGradingTest : public GradingTest {};

TEST_F(VisualGradingTest, FirstOpeningMakesUngradedRowsAndGradesAreStoredAsTheGraderMovesOn) {
  LayBatch({{101}, {102}, {103}});
  CVisualGradingDlg dialog;
  dialog.Initialise(std::to_string(kBatchId), "Cust01", "01", true);
  WhenShown([&](platform::ui::Dialog& dlg) {
    EXPECT_EQ(dlg.Title(), "Visual Kiv Grading");
    // count(column) skips NULLs, so "3|0" means three rows were made and none has a grade yet.
    EXPECT_EQ(Sql("SELECT count(*), count(DurovivedGrade) FROM kivstat.tblKivFab WHERE BatchID = 5"), "3|0");
    EXPECT_EQ(GridText(dlg, 0, BarcodeCol), "K101");
    EXPECT_EQ(GridText(dlg, 2, RunningNumberCol), "3");
    EXPECT_EQ(GridText(dlg, 1, VisualGradeCol), "For Review");
    EXPECT_FALSE(dlg.IsItemShown(IDC_QC_GRADE));
    EXPECT_FALSE(dlg.IsItemShown(IDC_GRADING_APPLY));
    // 0 means that no button of the group is checked, as for a slide without a grade.
    EXPECT_EQ(dlg.GetCheckedRadioButton(IDC_GRADE_CUSTOMER, IDC_GRADE_FAIL), 0);
    EXPECT_EQ(dlg.FocusedItem(), IDC_GRADE_CUSTOMER);

    // A grade button stores the slide with its visual and QC grade and the server's time.
    ASSERT_TRUE(ClickOn(dlg, IDC_GRADE_RESEARCH));
    // Research is stored as 2 in both grade columns, at the click, before the grader moves to
    // another slide.
    EXPECT_EQ(Sql("SELECT DurovivedGrade, ApprovedGrade, DurovivedBy, DurovivedOn > now() - interval '1 minute' "
                  "FROM kivstat.tblKivFab WHERE KivID = 101"),
              "2|2|7|t");
    EXPECT_EQ(GridText(dlg, 0, VisualGradeCol), "Research");

    // Counts typed are stored when the grader moves on with the arrow key.
    ASSERT_TRUE(TypeOver(dlg, IDC_DROPOUTS, "4"));
    // Text that is not a number is stored as 0, as the query below shows.
    ASSERT_TRUE(TypeOver(dlg, IDC_MERGES, "x"));
    ASSERT_TRUE(PressKey(dlg, Qt::Key_Down));
    EXPECT_EQ(dialog.CurrentRow(), 1);
    EXPECT_EQ(Sql("SELECT DurovivedGrade, NumDropouts, NumMerges FROM kivstat.tblKivFab WHERE KivID = 101"), "2|4|0");
    EXPECT_EQ(dlg.ItemText(IDC_DROPOUTS), "0");

    ASSERT_TRUE(PressKey(dlg, Qt::Key_Down));
    // From row 1 the first press reaches row 2, the last of three; the second has nowhere to go
    // and stays there.
    ASSERT_TRUE(PressKey(dlg, Qt::Key_Down));
    EXPECT_EQ(dialog.CurrentRow(), 2);
    ASSERT_TRUE(ClickOn(dlg, IDC_GRADE_FAIL));
    arrabel::testing::SaveScreenshot(dlg, "visual-grading");
    // Moving back reloads the stored grade.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(PressKey(dlg, Qt::Key_Up));
    EXPECT_EQ(dialog.CurrentRow(), 0);
    EXPECT_EQ(dlg.GetCheckedRadioButton(IDC_GRADE_CUSTOMER, IDC_GRADE_FAIL), IDC_GRADE_RESEARCH);
    EXPECT_EQ(dlg.ItemText(IDC_DROPOUTS), "4");
    // Counts typed for the slide on view are kept on closing.
    ASSERT_TRUE(TypeOver(dlg, IDC_MERGES, "2"));
    ASSERT_TRUE(ClickOn(dlg, platform::IDCANCEL));
  });
  // The dialog was left with Cancel but returns IDOK: grades are stored along the way, so there is
  // nothing to take back.
  EXPECT_EQ(dialog.DoModal(), platform::IDOK);
  EXPECT_TRUE(dialog.Changed());
  // Slide 102 was visited but not changed, so its grade and count stay NULL. Grading 103 stored
  // its counts as well, hence the 0.
  EXPECT_EQ(Sql("SELECT KivID, DurovivedGrade, NumMerges FROM kivstat.tblKivFab ORDER BY KivID"),
            "101|2|2\n102||\n103|3|0");

  std::string summary;
  dialog.Summary(summary);
  // The ungraded slide 102 counts as For Review, 101 as Research and 103 as Failed. The time comes
  // from the server, so the expected text reads it back from the row of slide 101.
  EXPECT_EQ(summary,
            "Visual Grading Summary\r\n \r\nNumber of KIVs in batch: 3 \r\n \r\nVisual Grades: \r\n"
            "For Review: 1\r\nCustomer: 0\r\nResearch: 1\r\nFailed: 1\r\nGraded By: grader (Gail Grader)\r\n"
            "Graded On: " +
                Sql("SELECT to_char(DurovivedOn, 'MM/DD/YYYY HH12:MI:SS AM') FROM kivstat.tblKivFab "
                    "WHERE KivID = 101") +
                "\r\n");
}

TEST_F(VisualGradingTest, AGradeOutsideTheKnownOnesLoadsAsUngraded) {
  // Grade 7 matches none of the buttons, while the count of 1 beside it must still load.
  LayBatch({{201, 5, 7, 7, 1, 1}});
  CVisualGradingDlg dialog;
  dialog.Initialise("5", "Cust01", "01", true);
  WhenShown([&](platform::ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetCheckedRadioButton(IDC_GRADE_CUSTOMER, IDC_GRADE_FAIL), 0);
    EXPECT_EQ(dlg.ItemText(IDC_DROPOUTS), "1");
    // Choosing a grade is a change although a number is stored.
    ASSERT_TRUE(ClickOn(dlg, IDC_GRADE_CUSTOMER));
    EXPECT_EQ(Sql("SELECT DurovivedGrade FROM kivstat.tblKivFab WHERE KivID = 201"), "1");
    ASSERT_TRUE(ClickOn(dlg, platform::IDCANCEL));
  });
  EXPECT_EQ(dialog.DoModal(), platform::IDOK);
}

TEST_F(VisualGradingTest, WithoutTheEditableFlagNothingCanChangeOrBeStored) {
  // One slide has grade 1 and one has grade 0, so a rewrite of either row would show in the final
  // query.
  LayBatch({{301, 5, 1}, {302, 5, 0}});
  CVisualGradingDlg dialog;
  dialog.Initialise("5", "Cust01", "01", false);
  WhenShown([&](platform::ui::Dialog& dlg) {
    EXPECT_FALSE(dlg.IsItemEnabled(IDC_GRADE_CUSTOMER));
    EXPECT_FALSE(dlg.IsItemEnabled(IDC_GRADE_FAIL));
    EXPECT_EQ(dlg.GetCheckedRadioButton(IDC_GRADE_CUSTOMER, IDC_GRADE_FAIL), IDC_GRADE_CUSTOMER);
    // The counts are read-only: the keys typed change nothing.
    ASSERT_TRUE(TypeOver(dlg, IDC_DROPOUTS, "9"));
    EXPECT_EQ(dlg.ItemText(IDC_DROPOUTS), "0");
    // Moving between slides still works without the flag, and must not store the slide being left.
    ASSERT_TRUE(PressKey(dlg, Qt::Key_Down));
    EXPECT_EQ(dialog.CurrentRow(), 1);
    ASSERT_TRUE(PressKey(dlg, Qt::Key_Up));
    EXPECT_EQ(dialog.CurrentRow(), 0);
    ASSERT_TRUE(ClickOn(dlg, platform::IDCANCEL));
  });
  EXPECT_EQ(dialog.DoModal(), platform::IDOK);
  EXPECT_FALSE(dialog.Changed());
  // DurovivedOn is still NULL in both rows, so not even an unchanged grade was written again.
  EXPECT_EQ(Sql("SELECT KivID, DurovivedGrade, NumDropouts, DurovivedOn IS NULL FROM kivstat.tblKivFab ORDER BY 1"),
            "301|1|0|t\n302|0|0|t");
}

TEST_F(VisualGradingTest, ABatchWithoutSlidesHasNothingToGrade) {
  LayBatch({});
  CVisualGradingDlg dialog;
  dialog.Initialise("5", "Cust01", "01", true);
  std::string summary;
  dialog.Summary(summary);
  // Summary works before the dialog is shown, and gives this sentence in place of a list of zeros.
  EXPECT_EQ(summary, "Visual Grading Summary\r\n \r\nThis batch has not been visually graded.");
  WhenShown([&](platform::ui::Dialog& dlg) {
    EXPECT_EQ(dlg.ItemAs<hostrel::CSSDBGrid>(IDC_KIV_GRID)->GetRows(), 0);
    // There is no current slide for this grade, so the click must change nothing and leave
    // Changed() false.
    ASSERT_TRUE(ClickOn(dlg, IDC_GRADE_FAIL));
    ASSERT_TRUE(ClickOn(dlg, platform::IDCANCEL));
  });
  EXPECT_EQ(dialog.DoModal(), platform::IDOK);
  EXPECT_FALSE(dialog.Changed());
}

}  // namespace
