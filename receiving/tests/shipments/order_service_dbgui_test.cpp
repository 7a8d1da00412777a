// Shipments received over the installation's order service: the shipments,
// their plates and sample pairs are rows of the order-service tables, read
// and written back by the real objects the windows create by ProgID; the
// shipping labels are reserved in its label counter, and a ship plate file
// sets the quality of its inventory plates.

#include <gtest/gtest.h>

#include <QTableView>
#include <QtTest/QTest>
#include <string>

#include "dialogs/tests/support/Modal.h"
#include "receiving/receiving/ReceivePlates.h"
#include "receiving/receiving/ReceiveSamples.h"
#include "receiving/tests/RealOrderService.h"
#include "receiving/tests/ShipmentFixture.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using panelry_test::RunModal;
using platform::ui::Dialog;
using namespace receiving_test;

class OrderServiceShipments : public ShipmentBench {
 protected:
  OrderServiceShipments() : ShipmentBench(true) {}
  void SetUp() override {
    ShipmentBench::SetUp();
    UseRealOrderService();
  }
  // Plate shipment "PS000001" (transaction 20) of customer "05": plates
  // 201 (of primer 5) and 202 (of no primer, -1) submitted, 203 deleted by
  // the receiver.
  static void AddPlateShipment() {
    AddTransaction({20, "PS000001", 2, 2});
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
    return Sql(
        "SELECT string_agg(NumericID || ':' || State || ':' || coalesce(PlateBarcode, '-'), ',' ORDER BY"
        " NumericID) FROM kivrelvo.tblShipPlate WHERE TransactionID = 20");
  }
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
    const std::string first = Sql("SELECT Barcode FROM cust01.tblPlate WHERE ShipBarcode = 'SHIP0001'");
    EXPECT_EQ(first.size(), 8u) << first;
    EXPECT_EQ(stored(), "201:4:" + first + ",202:2:-,203:20:-");
    EXPECT_EQ(grid->CellText(0, 4), first);
    EXPECT_EQ(RecordingPrinter::calls,
              (std::vector<std::string>{"AddBarcode|" + first + "|Cust01|Ship|1", "PrintLabels"}));

    boxes.Expect("All Plates have been received.\nWould you like to mark this Plate Shipment as received?",
                 platform::IDYES);
    Scan(d, receiving::IDC_PLATERECV_PLATE, "SHIP0002");
    EXPECT_EQ(d.ItemText(receiving::IDC_PLATERECV_STATUS), "Received");
    d.ClickItem(platform::IDCANCEL);
  });
  const std::string second = Sql("SELECT Barcode FROM cust01.tblPlate WHERE ShipBarcode = 'SHIP0002'");
  EXPECT_EQ(stored(), "201:4:" + Sql("SELECT Barcode FROM cust01.tblPlate WHERE ShipBarcode = 'SHIP0001'") +
                          ",202:4:" + second + ",203:20:-");
  EXPECT_EQ(Sql("SELECT string_agg(ShipBarcode || ':' || NumWells || ':' || ReferenceID || ':' || coalesce(Notes, '-'),"
                " ',' ORDER BY NumericID) FROM cust01.tblPlate"),
            "SHIP0001:96:LOT-1:note's,SHIP0002:384:LOT-1:-");
  EXPECT_EQ(Sql("SELECT State || ':' || ReceivedBy || ':' || (DateReceived IS NOT NULL) FROM kivrelvo.tblTransaction"
                " WHERE NumericID = 20"),
            "4:7:true");
}

// Sample shipment "SS000001" (transaction 21): a tissue pair with both
// sides and a labelled probe with Cy3 only.
TEST_F(OrderServiceShipments, SamplePairsScannedGetTheirSamplesWrittenBackAndTheShipmentMarkedReceived) {
  AddTransaction({21, "SS000001", 1, 2});
  Sql("INSERT INTO kivrelvo.tblShipProbe (NumericID, TransactionID, Barcode, Probe1ReferenceID, Probe2ReferenceID,"
      " Probe1Name, Probe2Name, SampleAmount, SampleState, SampleTreatment_Text, NumProbe1, NumProbe2, HybType, Notes,"
      " State) VALUES"
      " (211, 21, 'SHIPP001', 'R1', 'R2', 'Liver', 'Kidney', '5 ug', 9, 'none', 1, 1, 0, 'it''s fresh', 2),"
      " (212, 21, 'SHIPP002', 'R3', 'R4', 'Heart', 'Lung', '5 ug', 12, 'none', 1, 0, 0, NULL, 2)");
  auto stored = [] {
    return Sql(
        "SELECT string_agg(NumericID || ':' || State || ':' || coalesce(Probe1Barcode, '-') || ':' ||"
        " coalesce(Probe2Barcode, '-'), ',' ORDER BY NumericID) FROM kivrelvo.tblShipProbe WHERE"
        " TransactionID = 21");
  };
  auto local = [](const char* name) {
    return Sql("SELECT Barcode FROM cust01.tblProbe WHERE Name = '" + std::string(name) + "'");
  };
  receiving::CProbeReceivingDlg dialog;
  BoxScript boxes;
  RunModal(dialog, [&](Dialog& d) {
    Scan(d, receiving::IDC_PROBERECV_SHIPMENT, "SS000001");
    EXPECT_EQ(d.ItemText(receiving::IDC_PROBERECV_POSTATUS), "PO Approved");
    auto* grid = d.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_PROBERECV_GRID);
    EXPECT_EQ(grid->GetRows(), 2);
    EXPECT_EQ(grid->CellText(0, 1), "Liver");
    EXPECT_EQ(grid->CellText(1, 1), "Heart:Lung");

    Scan(d, receiving::IDC_PROBERECV_ITEM, "SHIPP001");
    EXPECT_EQ(local("Liver").size(), 8u);
    EXPECT_EQ(stored(), "211:4:" + local("Liver") + ":" + local("Kidney") + ",212:2:-:-");
    EXPECT_EQ(grid->CellText(0, 4), local("Liver"));

    boxes.Expect("All Probes have been received.\nWould you like to mark this Probe Shipment as received?",
                 platform::IDYES);
    Scan(d, receiving::IDC_PROBERECV_ITEM, "SHIPP002");
    EXPECT_EQ(d.ItemText(receiving::IDC_PROBERECV_STATUS), "Received");
    d.ClickItem(platform::IDCANCEL);
  });
  EXPECT_EQ(stored(), "211:4:" + local("Liver") + ":" + local("Kidney") + ",212:4:" + local("Heart") + ":-");
  EXPECT_EQ(Sql("SELECT State || ':' || ReceivedBy FROM kivrelvo.tblTransaction WHERE NumericID = 21"), "4:7");
}

TEST_F(OrderServiceShipments, AShipmentTheOrderServiceDoesNotHoldIsRefusedAndAPlateIsDeletedAndUndeletedInIt) {
  AddPlateShipment();
  AddTransaction({22, "HO000022", 11, 2});  // an order of another kind
  receiving::CPlateReceivingDlg dialog;
  BoxScript boxes;
  RunModal(dialog, [&](Dialog& d) {
    Scan(d, receiving::IDC_PLATERECV_SHIPMENT, "PS000001");
    for (const char* barcode : {"PS000009", "HO000022"}) {
      boxes.Expect("No Plate Shipment was found with this barcode.");
      Scan(d, receiving::IDC_PLATERECV_SHIPMENT, barcode);
      EXPECT_EQ(d.ItemText(receiving::IDC_PLATERECV_SHIPMENT), "PS000001") << barcode;
    }
    auto* grid = d.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_PLATERECV_GRID);
    QTableView* table = grid->Table();
    const QRect cell = table->visualRect(table->model()->index(1, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    arrabel::testing::ClickOn(d, receiving::IDC_PLATERECV_DELETE);
    EXPECT_EQ(StoredPlates(), "201:2:-,202:20:-,203:20:-");
    arrabel::testing::ClickOn(d, receiving::IDC_PLATERECV_UNDELETE);
    EXPECT_EQ(StoredPlates(), "201:2:-,202:3:-,203:20:-");
    boxes.Expect("The shipment has not been completed.", platform::IDYES);
    d.ClickItem(platform::IDCANCEL);
  });
  EXPECT_EQ(Sql("SELECT State FROM kivrelvo.tblTransaction WHERE NumericID = 20"), "2");
}

}  // namespace
