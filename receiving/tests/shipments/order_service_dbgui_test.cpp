// The receiving bench over the installation's order service, beside the
// plate and sample receiving tests: a plate shipped with a primer, whose
// values the plate record takes from the order service, and one without;
// a barcode of another kind of order; shipping labels reserved in its label
// counter; a ship plate file setting the quality of its inventory plates.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTableView>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <string>

#include "dialogs/tests/support/Modal.h"
#include "receiving/Receiving.h"
#include "receiving/receiving/ReceivePlates.h"
#include "receiving/receiving/ShipPlateQuality.h"
#include "receiving/receiving/ShippingLabels.h"
#include "receiving/tests/RealOrderService.h"
#include "receiving/tests/ShipmentFixture.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::ChooserScript;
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

// --- Shipping labels ---

// The order service's barcode of an index, type and company, worked out as
// its documentation does: the index in base 36 on four places, a check
// character of the weighted sum of company, type and number.
std::string OrderServiceBarcode(int index, const std::string& type, const std::string& company) {
  std::string number;
  for (int i = 0, n = index; i < 4; ++i, n /= 36)
    number.insert(number.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[n % 36]);
  const std::string weighted = company + type + number;
  int sum = 0;
  for (size_t i = 0; i < weighted.size(); ++i) sum += static_cast<unsigned char>(weighted[i]) * static_cast<int>(i + 1);
  const int r = sum % 36;
  return company + type + static_cast<char>(r < 10 ? '0' + r : 'A' + r - 10) + number;
}

TEST(OrderServiceBarcodes, TheDocumentedExampleComesOut) {
  EXPECT_EQ(OrderServiceBarcode(35, "B", "AB"), "ABBH000Z");
}

TEST_F(OrderServiceShipments, ShippingLabelsAreReservedInTheOrderServicesCounterRunAfterRun) {
  Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7 AND ObjectID = 9105;"
      "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (7, 9105)");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    RecordingPrinter::calls.clear();
    receiving::CShippingLabelsDlg dialog;
    RunModal(dialog, [&](Dialog& d) {
      auto* company = d.ItemAs<QComboBox>(receiving::IDC_SHIPLABELS_COMPANY);
      company->setFocus(Qt::MouseFocusReason);
      arrabel::testing::PressKey(*company, Qt::Key_End);  // the customer database, last in the list
      EXPECT_EQ(company->currentText().toStdString(), "Cust01");
      Scan(d, receiving::IDC_SHIPLABELS_COUNT, "2");
      arrabel::testing::ClickOn(d, receiving::IDC_SHIPLABELS_DUPLICATES);
      EXPECT_EQ(d.IsItemChecked(receiving::IDC_SHIPLABELS_DUPLICATES), 0);
      arrabel::testing::ClickOn(d, receiving::IDC_SHIPLABELS_PRINT);
      d.ClickItem(platform::IDCANCEL);
    });
    const int first = 1 + 2 * run;
    EXPECT_EQ(RecordingPrinter::calls,
              (std::vector<std::string>{"AddBarcode|" + OrderServiceBarcode(first, "A", "05") + "|Cust01|Ship|1",
                                        "AddBarcode|" + OrderServiceBarcode(first + 1, "A", "05") + "|Cust01|Ship|1",
                                        "PrintLabels"}));
    EXPECT_EQ(Sql("SELECT MaxLabel FROM kivrelvo.tblLabels WHERE BrontelID = '05'"), std::to_string(2 + 2 * run));
  }
}

// --- The ship plate file ---

// Inventory plates 1001 to 1003 of customer "05" in shipment 30, of
// quality 9; plate 1001 of customer "06" too, which is not looked at.
class OrderServiceShipPlates : public OrderServiceShipments {
 protected:
  void SetUp() override {
    OrderServiceShipments::SetUp();
    AddTransaction({30, "PS000030", 2, 4});
    AddTransaction({31, "PS000031", 2, 4, "06"});
    Sql("INSERT INTO kivrelvo.tblShipPlate (NumericID, TransactionID, Name, Barcode, State, NumWells, PCRPrimerID,"
        " Quality, UsageCount) VALUES (301, 30, 'A', '1001', 4, 96, -1, 9, 0), (302, 30, 'B', '1002', 4, 96, -1, 9, 0),"
        " (303, 30, 'C', '1003', 4, 96, -1, 9, 0), (311, 31, 'D', '1001', 4, 96, -1, 9, 0)");
    dir_ = std::filesystem::temp_directory_path() / ("shipplates-real-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    RefuseShipPlateWrites(nullptr);
    std::filesystem::remove_all(dir_);
    OrderServiceShipments::TearDown();
  }
  std::string File(const std::string& text) {
    const std::filesystem::path path = dir_ / "plates.shp";
    std::ofstream(path) << "InventoryID\tQuality\tControl\n" << text;
    return path.string();
  }
  static std::string Qualities() {
    return Sql("SELECT string_agg(NumericID || '=' || Quality, ' ' ORDER BY NumericID) FROM kivrelvo.tblShipPlate");
  }
  std::filesystem::path dir_;
};

TEST_F(OrderServiceShipPlates, AFileSetsTheQualitiesOfTheCustomersInventoryPlatesWholeOrNotAtAll) {
  struct Case {
    const char* name;
    const char* file;
    const char* qualities;
    const char* box;  // the box naming the fault; null for a clean run
  } cases[] = {
      {"clean", "1002\tAvailable\t01\n1001\tDestroyed\tno\n", "301=3 302=2 303=9 311=9", nullptr},
      {"a plate the order service does not hold", "1001\tAvailable\t0\n1009\tAvailable\t0\n", "301=9 302=9 303=9 311=9",
       "ERROR: Unable to UPDATE the tblShipPlate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sql("UPDATE kivrelvo.tblShipPlate SET Quality = 9");
    const std::string path = File(c.file);
    BoxScript boxes;
    ChooserScript choosers;
    choosers.Expect("Import Ship Plate File", path);
    boxes.Expect("You are about to manually load Quality Values for Inventory Plates. Are you sure?", platform::IDYES);
    if (c.box) {
      boxes.Expect(c.box);
      boxes.Expect("ERROR : Data Errors were found in Input File.");
    }
    EXPECT_EQ(ShipPlateQualityDialog(), 0);
    EXPECT_EQ(Qualities(), c.qualities);
  }
}

TEST_F(OrderServiceShipPlates, APlateTheOrderServiceRefusesToWriteTakesTheEarlierPlatesBack) {
  RefuseShipPlateWrites("1002");
  std::string error;
  receiving::CShipPlateQualityUpdater updater;
  receiving::ShipPlateMap entries{{"1001", {2, 0}}, {"1002", {3, 0}}, {"1003", {1, 0}}};
  EXPECT_FALSE(updater.UpdateShipPlateQualities(entries, error));
  EXPECT_EQ(error, "Error occured while Updating ShipPlate UsageCount: - InventoryID 1002\n");
  EXPECT_EQ(Qualities(), "301=9 302=9 303=9 311=9");
}

}  // namespace
