// The batch form's slide and label steps where the dialog library is not
// installed: the program runs on an installation of the build's libraries
// without its file.

#include "../BatchFormFixture.h"

using namespace batchtest;

namespace {

TEST_F(BatchFormTest, WithoutTheDialogLibraryNoSlideIsCreatedAndTheStateStays) {
  ASSERT_EQ(platform::LoadLibrary("Panelry.dll"), nullptr);
  Track(501, 14);
  CBatchProcessingDlg* form = Open(501);
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->StateOnView(), 26);
  EXPECT_EQ(form->ItemText(IDC_BATCH_STEP), "Create KIVs...");
  ASSERT_TRUE(arrabel::testing::ClickOn(*form, IDC_BATCH_STEP));
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKIV WHERE BatchID = 501"), "0");
  EXPECT_EQ(StoredState(501), "14|0");
  ShowTab(form, 2);
  EXPECT_EQ(form->ItemText(IDC_BATCH_STEP_TEXT), "Create KIVs for batch BAT00501");
  EXPECT_TRUE(form->IsItemEnabled(IDC_BATCH_STEP));
  ASSERT_TRUE(Close(form));
}

TEST_F(BatchFormTest, WithoutTheDialogLibraryNoLabelIsPrintedAndTheStateStays) {
  EXPECT_EQ(PrintSlideLabels({"K1"}, "Cust01", ""), 0);
  Track(501, 19);
  Sql("INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID) VALUES (5201, 'KC', 501)");
  CBatchProcessingDlg* form = Open(501);
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->StateOnView(), 22);
  ASSERT_TRUE(arrabel::testing::ClickOn(*form, IDC_BATCH_STEP));
  EXPECT_EQ(StoredState(501), "19|0");
  EXPECT_EQ(form->StateOnView(), 22);
}

}  // namespace
