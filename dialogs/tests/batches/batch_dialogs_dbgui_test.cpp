// The batch dialogs driven offscreen on the test database: the arrayer
// parameters of a design batch taken from a plate set.

#include <gtest/gtest.h>

#include <string>

#include "dialogs/Panelry.h"
#include "dialogs/panelry/Batches.h"
#include "dialogs/tests/batches/BatchesFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using batches_test::AddBatch;
using batches_test::Attributes;
using batches_test::BatchesWindow;
using batches_test::BatchPlates;
using panelry_test::OnNextModal;
using plates_test::Sql;
using platform::ui::Dialog;

class BatchDialogs : public BatchesWindow {
 protected:
  void SetUp() override {
    BatchesWindow::SetUp();
    AddBatch(301, "Liver run");
    ledgerin::OpenConnection();
    ledgerin::SetAttributeValue(301, "05", 4, 13, "Kiv Design", "31");
    ledgerin::SetAttributeValue(301, "05", 4, 13, "Kiv Design Tips", "16");
    ledgerin::CloseConnection();
  }
};

// The window fits a 1024 x 768 screen.
void ExpectFits(QWidget& w) {
  EXPECT_LE(w.frameGeometry().width(), 1024);
  EXPECT_LE(w.frameGeometry().height(), 768);
}

TEST_F(BatchDialogs, ArrayerParametersOfADesignBatchTakeFourTipsFromThePlateSet) {
  bool acted = false;
  OnNextModal([&](Dialog& dialog) {
    acted = true;
    auto& d = dynamic_cast<panelry::CArrayerParametersDlg&>(dialog);
    ExpectFits(d);
    // Sixteen tips: the design has no compressed plate set.
    EXPECT_EQ(d.ItemText(panelry::IDC_ARRAYER_TIPS), "16");
    EXPECT_EQ(d.ItemText(panelry::IDC_ARRAYER_FABSTATUS), "Fabrication Pending");
    EXPECT_EQ(d.ItemText(panelry::IDC_ARRAYER_SPACING), "175");
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_ARRAYER_PLATESET));
    d.SetItemText(panelry::IDC_ARRAYER_TIPS, "4");
    EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_ARRAYER_PLATESET));
    auto* sets = d.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_ARRAYER_PLATESET);
    ASSERT_EQ(sets->GetRows(), 2);
    d.ChoosePlateSet(0);
    auto* plates = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_ARRAYER_PLATES);
    EXPECT_EQ(plates->GetRows(), 10);
    EXPECT_EQ(plates->CellText(1, 0), "102");
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_ARRAYER_PRINTS2));
    arrabel::testing::ClickOn(d, panelry::IDC_ARRAYER_COMPUTE);
    EXPECT_EQ(d.ItemText(panelry::IDC_ARRAYER_ROWS), "14");
    EXPECT_EQ(d.ItemText(panelry::IDC_ARRAYER_COLS), "14");
    arrabel::testing::SaveScreenshot(d, "arrayer_parameters");
    // Assigned By is required.
    {
      BoxScript boxes;
      boxes.Expect("Assigned By Information is required");
      arrabel::testing::ClickOn(d, platform::IDOK);
      EXPECT_TRUE(d.isVisible());
      EXPECT_TRUE(d.IsModified());
    }
    arrabel::testing::TypeInto(d, panelry::IDC_ARRAYER_ASSIGNEDBY, "tester (Test User)");
    arrabel::testing::ClickOn(d, panelry::IDC_ARRAYER_ASSIGNEDDATE);
    arrabel::testing::TypeInto(d, panelry::IDC_ARRAYER_INSTRUCTIONS, "slow");
    arrabel::testing::ClickOn(d, platform::IDOK);
  });
  BoxScript boxes;
  EXPECT_EQ(ArrayerParametersDialog("301", 0, nullptr), 1);
  EXPECT_TRUE(acted);
  EXPECT_EQ(BatchPlates(301), "101,105,106,107,108,109,110,102");
  EXPECT_EQ(Sql("SELECT t.Name FROM cust01.tblBatch b JOIN cust01.tblBatchType t ON t.NumericID = b.BatchTypeID"),
            "Liver.09");
  EXPECT_EQ(Sql("SELECT TipRows || 'x' || TipCols || ',' || RowsPerArray || 'x' || ColsPerArray FROM cust01.tblBatch"),
            "2x2,14x14");
  const std::string attributes = Attributes(301);
  EXPECT_NE(attributes.find("Arraying Notes=slow"), std::string::npos) << attributes;
  EXPECT_NE(attributes.find("Assigned By=tester (Test User)"), std::string::npos) << attributes;
  EXPECT_NE(attributes.find("Plate Set=501"), std::string::npos) << attributes;
}

TEST_F(BatchDialogs, ABatchWithArraysIsReadFromItsFabricationValuesAndCannotBeSaved) {
  Sql("INSERT INTO cust01.tblKiv (NumericID, Barcode, BatchID) VALUES (900, '05200900', 301)");
  ledgerin::OpenConnection();
  ledgerin::SetAttributeValue(301, "05", 4, 14, "Tip Rows", "4");
  ledgerin::SetAttributeValue(301, "05", 4, 14, "Tip Cols", "4");
  ledgerin::SetAttributeValue(301, "05", 4, 14, "Rows Per Subarray", "16");
  ledgerin::SetAttributeValue(301, "05", 4, 13, "Tip Rows", "2");
  ledgerin::CloseConnection();
  bool acted = false;
  OnNextModal([&](Dialog& dialog) {
    acted = true;
    auto& d = dynamic_cast<panelry::CArrayerParametersDlg&>(dialog);
    EXPECT_EQ(d.ItemText(panelry::IDC_ARRAYER_FABSTATUS), "Fabrication Complete");
    EXPECT_EQ(d.ItemText(panelry::IDC_ARRAYER_TIPS), "16");
    EXPECT_EQ(d.ItemText(panelry::IDC_ARRAYER_ROWS), "16");
    EXPECT_EQ(d.ItemText(panelry::IDC_ARRAYER_SPACING), "");
    EXPECT_FALSE(d.IsItemEnabled(platform::IDOK));
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_ARRAYER_COMPUTE));
    d.EndDialog(platform::IDCANCEL);
  });
  EXPECT_EQ(ArrayerParametersDialog("301", 1, nullptr), 1);
  EXPECT_TRUE(acted);
}

}  // namespace
