// The batch's QC review: its summary, the validation dialog's list and
// results, and the barcode check of the attribute grid with its warning.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "grading_session.h"
#include "processing/Processing.h"
#include "processing/processing/Grading.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace gradingtest;
using namespace processing;

namespace {

// Each test starts from an empty batch with no stored validation, because SetUp clears
// tblBatchStat after the base class has set up the session. A test that needs a validated batch
// inserts its own row.
class BatchValidationTest : public GradingTest {
 protected:
  void SetUp() override {
    GradingTest::SetUp();
    LayBatch({});
    // The names carry trailing blanks, while the tests expect plain "Pass" and "Fail", so trimming
    // is covered too. The row of type 1 must stay out of the dialog: its list holds three entries,
    // "For Review" and the two rows of type 2.
    Sql("DELETE FROM kivstat.tblBatchStat; DELETE FROM kivstat.tblQCReview;"
        "INSERT INTO kivstat.tblQCReview (NumericID, State, Type) VALUES (1, 'Pass   ', 2), (2, 'Fail  ', 2), "
        "(3, 'Expression only', 1);");
  }
};

TEST_F(BatchValidationTest, ABatchNeverValidatedOpensOnForReviewAndUnchangedEndsWithCancel) {
  std::string summary;
  EXPECT_TRUE(ValidationSummary("5", "01", summary));
  EXPECT_EQ(summary, "Batch Validation Summary \r\n \r\nBatch validation has not been performed on this batch.");
  // An empty batch number gives false and a single blank, unlike a batch that exists but has no
  // review, which gives true and a message.
  EXPECT_FALSE(ValidationSummary("", "01", summary));
  EXPECT_EQ(summary, " ");

  // The dialog's checks are queued before ValidateBatch is called, since that call returns only
  // after the dialog has closed.
  WhenShown([&](platform::ui::Dialog& dlg) {
    EXPECT_EQ(dlg.Title(), "Validation");
    ASSERT_EQ(dlg.GetCount(IDC_REVIEW_LIST), 3);
    EXPECT_EQ(dlg.GetString(IDC_REVIEW_LIST, 0), "For Review");
    EXPECT_EQ(dlg.GetString(IDC_REVIEW_LIST, 1), "Pass");
    EXPECT_EQ(dlg.GetString(IDC_REVIEW_LIST, 2), "Fail");
    EXPECT_EQ(dlg.GetCurSel(IDC_REVIEW_LIST), 0);
    EXPECT_EQ(dlg.ItemText(IDC_REVIEW_NOTES), "");
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, platform::IDOK));
  });
  // The start value -1 is no review code, so the 0 expected below shows that ValidateBatch fills
  // in the code even when it returns IDCANCEL.
  int code = -1;
  std::string notes;
  EXPECT_EQ(ValidateBatch("5", "01", 0, code, notes), platform::IDCANCEL);
  EXPECT_EQ(code, 0);
}

TEST_F(BatchValidationTest, AValidatedBatchShowsItsReviewAndOnlyRealChangesEndWithOk) {
  // Review 2 is "Fail", and GradedBy 7 is the person LayBatch inserts, which gives "grader (Gail
  // Grader)" in the summary. The date comes out month first, without its time.
  Sql("INSERT INTO kivstat.tblBatchStat (CustomerID, BatchID, QCReviewID, QCNotes, GradedBy, GradedOn) "
      "VALUES ('01', 5, 2, 'Looks fine', 7, '2026-03-04 10:00:00');");
  std::string summary;
  EXPECT_TRUE(ValidationSummary("5", "01", summary));
  EXPECT_EQ(summary,
            "Batch Validation Summary \r\n \r\nReview code: Fail \r\nNotes: Looks fine \r\n"
            "Validated by: grader (Gail Grader) \r\nValidated on: 03/04/2026 \r\n");

  int code = -1;
  std::string notes;
  // Only the letter case of the notes changed.
  WhenShown([&](platform::ui::Dialog& dlg) {
    // "For Review" takes index 0, so Pass is 1 and Fail is 2.
    EXPECT_EQ(dlg.GetCurSel(IDC_REVIEW_LIST), 2);
    EXPECT_EQ(dlg.ItemText(IDC_REVIEW_NOTES), "Looks fine");
    ASSERT_TRUE(arrabel::testing::TypeOver(dlg, IDC_REVIEW_NOTES, "LOOKS FINE"));
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, platform::IDOK));
  });
  EXPECT_EQ(ValidateBatch("5", "01", 0, code, notes), platform::IDCANCEL);
  EXPECT_EQ(code, 2);

  // Back to "For Review" with new notes.
  WhenShown([&](platform::ui::Dialog& dlg) {
    ASSERT_TRUE(arrabel::testing::PickIndex(dlg, IDC_REVIEW_LIST, 0));
    ASSERT_TRUE(arrabel::testing::TypeOver(dlg, IDC_REVIEW_NOTES, "Scratched slides"));
    arrabel::testing::SaveScreenshot(dlg, "batch-validation");
    ASSERT_TRUE(arrabel::testing::ClickOn(dlg, platform::IDOK));
  });
  EXPECT_EQ(ValidateBatch("5", "01", 0, code, notes), platform::IDOK);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(notes, "Scratched slides");
  // Nothing is stored here: the order-status object keeps the review.
  EXPECT_EQ(Sql("SELECT QCReviewID, QCNotes FROM kivstat.tblBatchStat"), "2|Looks fine");
}

// An attribute grid as the batch form has it: name, -, value, data type, data.
struct AttributeGrid {
  AttributeGrid() {
    for (int i = 0; i < 5; ++i) hostrel::AddColumn(&grid, "", 1, 60, i);
    // Tabs separate the five columns: name "Lot", an empty column, an empty value, data type 7 and
    // the data "AB", which acts as the barcode's prefix.
    grid.AddItem("Lot\t\t\t7\tAB");
    grid.AddItem("Vendor code\t\t\t7\t");
    grid.AddItem("Operator\t\t\t0\t");
    grid.resize(400, 200);
    grid.show();
  }
  void Type(int row, const std::string& text) {
    hostrel::SetCellText(&grid, text.c_str(), row, processing::kAttributeValueColumn);
    grid.SetCol(processing::kAttributeValueColumn);
  }
  std::string Value(int row) { return hostrel::GetColText(&grid, row, processing::kAttributeValueColumn); }
  hostrel::CSSDBGrid grid;
};

// Presses the warning's Cancel as soon as it is up; counts the warnings.
void CancelWarningWhenShown(int* shown) {
  // The timer fires in the warning's own event loop, so this must be called before
  // CheckBarcodeCell. If no warning is up, nothing is counted and the caller's check of the count
  // fails.
  QTimer::singleShot(0, [shown] {
    auto* warning = dynamic_cast<CInvalidBarcodeDlg*>(QApplication::activeModalWidget());
    if (!warning) return;
    ++*shown;
    EXPECT_TRUE(arrabel::testing::ClickOn(*warning, platform::IDCANCEL));
  });
}

TEST_F(BatchValidationTest, AValidBarcodeIsCutToLengthAndMovesOnAnInvalidOneIsCleared) {
  AttributeGrid attributes;
  const std::string ten = "ab12345678";
  // Ten characters and one checksum character make a full barcode of 11. It starts with "ab" where
  // the row's data says "AB", so the prefix has to match in either letter case.
  const std::string good = ten + shared::ComputeChecksumChar(ten);
  int warnings = 0;

  attributes.Type(0, good.substr(0, 9));  // still typing
  CheckBarcodeCell(attributes.grid);
  EXPECT_EQ(attributes.Value(0), good.substr(0, 9));
  EXPECT_EQ(hostrel::GetGridRow(&attributes.grid), 0);

  // The 14 characters are cut back to the first 11, and the cursor goes from row 0 to row 1 in the
  // same column.
  attributes.Type(0, good + "XYZ");
  CheckBarcodeCell(attributes.grid);
  EXPECT_EQ(attributes.Value(0), good);
  EXPECT_EQ(hostrel::GetGridRow(&attributes.grid), 1);
  EXPECT_EQ(attributes.grid.GetCol(), processing::kAttributeValueColumn);

  std::string wrong = good;
  // Index 10 is the checksum character. Swapping it for '1' or '0', whichever differs, makes the
  // checksum wrong while length and prefix stay right.
  wrong[10] = good[10] == '0' ? '1' : '0';
  attributes.Type(0, wrong);
  CancelWarningWhenShown(&warnings);
  CheckBarcodeCell(attributes.grid);
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(attributes.Value(0), "");
  // After a rejected barcode the cursor stays on its row, ready for another scan.
  EXPECT_EQ(hostrel::GetGridRow(&attributes.grid), 0);

  // Without a prefix the value is cut to eight characters, which never fit.
  attributes.Type(1, good);
  CancelWarningWhenShown(&warnings);
  CheckBarcodeCell(attributes.grid);
  EXPECT_EQ(warnings, 2);
  EXPECT_EQ(attributes.Value(1), "");

  // Rows of other data types are not checked.
  attributes.Type(2, "anything at all");
  CheckBarcodeCell(attributes.grid);
  EXPECT_EQ(attributes.Value(2), "anything at all");
}

TEST_F(BatchValidationTest, TheInvalidBarcodeWarningBlinksAndClosesByItself) {
  CInvalidBarcodeDlg warning;
  // The picture is taken 300 ms in, while DoModal is still running its event loop.
  QTimer::singleShot(300, [&] { arrabel::testing::SaveScreenshot(warning, "invalid-barcode"); });
  QElapsedTimer clock;
  clock.start();
  // Nobody clicks here: closing by itself ends the warning with IDOK.
  EXPECT_EQ(warning.DoModal(), platform::IDOK);
  // It lasts a second and a half; the upper bound leaves room for a loaded machine.
  EXPECT_GE(clock.elapsed(), 1400);
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_GE(warning.Flashes(), 4);
  EXPECT_EQ(warning.ItemText(IDC_WARNING_TEXT), "Invalid Barcode");
}

}  // namespace
