// The receiving bench over the installation's order service, beside the
// plate and sample receiving tests: a plate shipped with a primer, whose
// values the plate record takes from the order service, and one without;
// a barcode of another kind of order; shipping labels reserved in its label
// counter run after run. Labels go through the real label printer object to
// a Unimark 570 at the end of a pseudo-terminal and are read back as printed.

#include <gtest/gtest.h>

#include <QComboBox>
#include <string>

#include "dialogs/tests/support/Modal.h"
#include "printers/labelwright/tests/RealLabelPrinter.h"
#include "receiving/receiving/ReceivePlates.h"
#include "receiving/receiving/ShippingLabels.h"
#include "receiving/tests/RealOrderService.h"
#include "receiving/tests/ShipmentFixture.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::ClickOn;
using panelry_test::RunModal;
using platform::ui::Dialog;
using namespace receiving_test;
using labelwright::testing::FakePrinter;
using labelwright::testing::LabelTexts;
using labelwright::testing::PrintedUnimarkLabels;

// Runs plate receiving and label printing against the order service's tables, a customer's own
// tables and an emulated printer together. Barcodes are scanned or buttons clicked in a dialog,
// and the tests then compare what the grid shows, what the tables hold and what was printed. The
// printer belongs to the fixture and exists before SetUp, which registers the label library and
// checks that the printer came up. Its output adds up until Forget is called, so a test that
// prints repeatedly has to clear it between runs.
class OrderServiceShipments : public ShipmentBench {
 protected:
  void SetUp() override {
    ShipmentBench::SetUp();
    ASSERT_TRUE(labelwright::testing::RegisterLabelLibrary());
    ASSERT_TRUE(printer_.Ok());
  }
  // Plate shipment "PS000001" (transaction 20) of customer "05": plates
  // 201 (of primer 5) and 202 (of no primer, -1) submitted, 203 deleted by
  // the receiver.
  static void AddPlateShipment() {
    AddTransaction({20, "PS000001", 2, 2});
    // State 2 is submitted and 20 is deleted by the receiver. The doubled quote stores the note as
    // "note's", so that receiving has to carry an apostrophe through its own SQL. Plate 202 has no
    // note, which covers the NULL.
    Sql("DELETE FROM kivrelvo.tblPCRPrimer; INSERT INTO kivrelvo.tblPCRPrimer (NumericID, Name, Primer1Name,"
        " Primer2Name, Sequence1, Sequence2, State, Type) VALUES (5, 'T7', 'T7 fwd', 'T7 rev', 'TAATACGACTCACTATAGGG',"
        " 'GCTAGTTATTGCTCAGCGG', 1, 2);"
        "INSERT INTO kivrelvo.tblShipPlate (NumericID, TransactionID, ReferenceID, Name, Barcode, SampleState, State,"
        " NumWells, PCRPrimerID, Notes, PlateTypeID) VALUES"
        " (201, 20, 'LOT-1', 'Plate A', 'SHIP0001', 1, 2, 96, 5, 'note''s', 0),"
        " (202, 20, 'LOT-1', 'Plate B', 'SHIP0002', 1, 2, 384, -1, NULL, 0),"
        " (203, 20, 'LOT-1', 'Plate C', 'SHIP0003', 1, 20, 96, -1, NULL, 0)");
  }
  // The plates as the order service holds them: id:state:system barcode.
  static std::string StoredPlates() {
    // A plate not yet received has no system barcode and shows "-"; without the coalesce its entry
    // would be NULL and string_agg would leave it out.
    return Sql(
        "SELECT string_agg(NumericID || ':' || State || ':' || coalesce(PlateBarcode, '-'), ',' ORDER BY"
        " NumericID) FROM kivrelvo.tblShipPlate WHERE TransactionID = 20");
  }
  FakePrinter printer_{labelwright::testing::UnimarkPrinter()};
};

TEST_F(OrderServiceShipments, PlatesScannedAreCreatedWrittenBackToTheOrderServiceAndTheShipmentMarkedReceived) {
  AddPlateShipment();
  auto stored = StoredPlates;
  receiving::CPlateReceivingDlg dialog;
  BoxScript boxes;
  RunModal(dialog, [&](Dialog& d) {
    Scan(d, receiving::IDC_PLATERECV_SHIPMENT, "PS000001");
    EXPECT_EQ(d.ItemText(receiving::IDC_PLATERECV_CUSTOMER), "Cust01");
    EXPECT_EQ(d.ItemText(receiving::IDC_PLATERECV_STATUS), "Submitted");
    auto* grid = d.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_PLATERECV_GRID);
    EXPECT_EQ(grid->GetRows(), 3);
    EXPECT_EQ(grid->CellText(0, 1), "Plate A");
    EXPECT_EQ(grid->CellText(2, 3), "Deleted By Receiver");

    Scan(d, receiving::IDC_PLATERECV_PLATE, "SHIP0001");
    // The system barcode is made during the scan, so it is read back from the customer's table and
    // then looked for in the order service, the grid and on the label.
    const std::string first = Sql("SELECT Barcode FROM cust01.tblPlate WHERE ShipBarcode = 'SHIP0001'");
    EXPECT_EQ(first.size(), 8u) << first;
    // Receiving one plate changes its own row alone: 201 goes from state 2 to 4 and gets the
    // barcode, while 202 still waits.
    EXPECT_EQ(stored(), "201:4:" + first + ",202:2:-,203:20:-");
    EXPECT_EQ(grid->CellText(0, 4), first);
    EXPECT_EQ(PrintedUnimarkLabels(printer_.Received()), (std::vector<LabelTexts>{{first, "Cust01", "Ship"}}));

    // The second scan raises this question although 203 was never scanned: a plate deleted by the
    // receiver does not hold the shipment open. The answer Yes is what marks the shipment
    // received.
    boxes.Expect("All Plates have been received.\nWould you like to mark this Plate Shipment as received?",
                 platform::IDYES);
    Scan(d, receiving::IDC_PLATERECV_PLATE, "SHIP0002");
    EXPECT_EQ(d.ItemText(receiving::IDC_PLATERECV_STATUS), "Received");
    EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
  });
  const std::string second = Sql("SELECT Barcode FROM cust01.tblPlate WHERE ShipBarcode = 'SHIP0002'");
  EXPECT_EQ(stored(), "201:4:" + Sql("SELECT Barcode FROM cust01.tblPlate WHERE ShipBarcode = 'SHIP0001'") +
                          ",202:4:" + second + ",203:20:-");
  EXPECT_EQ(Sql("SELECT string_agg(ShipBarcode || ':' || NumWells || ':' || ReferenceID || ':' || coalesce(Notes, '-'),"
                " ',' ORDER BY NumericID) FROM cust01.tblPlate"),
            "SHIP0001:96:LOT-1:note's,SHIP0002:384:LOT-1:-");
  // State 4, received by user 7, with a date set.
  EXPECT_EQ(Sql("SELECT State || ':' || ReceivedBy || ':' || (DateReceived IS NOT NULL) FROM kivrelvo.tblTransaction"
                " WHERE NumericID = 20"),
            "4:7:true");
}

TEST_F(OrderServiceShipments, AShipmentTheOrderServiceDoesNotHoldIsRefusedAndAPlateIsDeletedAndUndeletedInIt) {
  AddPlateShipment();
  AddTransaction({22, "HO000022", 11, 2});  // an order of another kind
  receiving::CPlateReceivingDlg dialog;
  BoxScript boxes;
  RunModal(dialog, [&](Dialog& d) {
    Scan(d, receiving::IDC_PLATERECV_SHIPMENT, "PS000001");
    // The first barcode does not exist and the second belongs to an order of another kind; both
    // get the same message. The field must return to PS000001, so that it goes on naming the
    // shipment that is loaded.
    for (const char* barcode : {"PS000009", "HO000022"}) {
      boxes.Expect("No Plate Shipment was found with this barcode.");
      Scan(d, receiving::IDC_PLATERECV_SHIPMENT, barcode);
      EXPECT_EQ(d.ItemText(receiving::IDC_PLATERECV_SHIPMENT), "PS000001") << barcode;
    }
    auto* grid = d.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_PLATERECV_GRID);
    EXPECT_TRUE(arrabel::testing::ClickCell(*grid, 1, 0));
    EXPECT_TRUE(arrabel::testing::ClickOn(d, receiving::IDC_PLATERECV_DELETE));
    // Deleting and undeleting are written at once, not when the dialog closes. Plate 202 goes from
    // 2 to 20 and then to 3, so undeleting does not restore the state it had before.
    EXPECT_EQ(StoredPlates(), "201:2:-,202:20:-,203:20:-");
    EXPECT_TRUE(arrabel::testing::ClickOn(d, receiving::IDC_PLATERECV_UNDELETE));
    EXPECT_EQ(StoredPlates(), "201:2:-,202:3:-,203:20:-");
    // Closing with plates outstanding asks first. Yes lets the dialog close, and the shipment
    // keeps state 2.
    boxes.Expect("The shipment has not been completed.", platform::IDYES);
    EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
  });
  EXPECT_EQ(Sql("SELECT State FROM kivrelvo.tblTransaction WHERE NumericID = 20"), "2");
}

// --- Shipping labels ---

TEST(OrderServiceBarcodes, TheDocumentedExampleComesOut) {
  // The number is written in base 36 and padded with zeros to four places: 35 is the last digit,
  // Z, which gives 000Z.
  EXPECT_EQ(OrderServiceBarcode(35, "B", "AB"), "ABBH000Z");
}

TEST_F(OrderServiceShipments, ShippingLabelsAreReservedInTheOrderServicesCounterRunAfterRun) {
  Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7 AND ObjectID = 9105;"
      "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (7, 9105)");
  // A new dialog is used for each run, so the second can continue the numbers only from the stored
  // counter.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    printer_.Forget();
    receiving::CShippingLabelsDlg dialog;
    RunModal(dialog, [&](Dialog& d) {
      auto* company = d.ItemAs<QComboBox>(receiving::IDC_SHIPLABELS_COMPANY);
      EXPECT_TRUE(arrabel::testing::PickComboItem(*company, "Cust01"));  // the customer database
      EXPECT_EQ(company->currentText().toStdString(), "Cust01");
      EXPECT_TRUE(arrabel::testing::TypeOver(d, receiving::IDC_SHIPLABELS_COUNT, "2"));
      // The box starts ticked, so one click clears it and each barcode is printed once, as "Ship"
      // without a "Copy".
      EXPECT_TRUE(arrabel::testing::ClickOn(d, receiving::IDC_SHIPLABELS_DUPLICATES));
      EXPECT_EQ(d.IsItemChecked(receiving::IDC_SHIPLABELS_DUPLICATES), 0);
      EXPECT_TRUE(arrabel::testing::ClickOn(d, receiving::IDC_SHIPLABELS_PRINT));
      EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
    });
    // Run 0 takes numbers 1 and 2 and leaves the counter at 2; run 1 takes 3 and 4 and leaves it
    // at 4.
    const int first = 1 + 2 * run;
    EXPECT_EQ(PrintedUnimarkLabels(printer_.Received()),
              (std::vector<LabelTexts>{{OrderServiceBarcode(first, "A", "05"), "Cust01", "Ship"},
                                       {OrderServiceBarcode(first + 1, "A", "05"), "Cust01", "Ship"}}));
    EXPECT_EQ(Sql("SELECT MaxLabel FROM kivrelvo.tblLabels WHERE BrontelID = '05'"), std::to_string(2 + 2 * run));
  }
}

}  // namespace
