// The order-service hybridization orders over the installation's own order
// service: the order and its lines are rows of the order-service tables, read
// and written by the real objects the dialog creates by ProgID. The order is
// scanned, its lines confirmed with a store and an own array by scanning,
// cleared and confirmed again, saved, and read back in a new window; an
// order is placed again over it with the ReDo button. A save that moves a
// store array meets the system's request queue, which refuses every move,
// or an accepting one in its place.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dialogs/tests/support/Modal.h"
#include "receiving/tests/hyb/HybWorld.h"
#include "receiving/tests/hyb/ServiceOrders.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::ClickOn;
using arrabel::testing::TypeInto;
using panelry_test::RunModal;
using platform::ui::Dialog;
using receiving::HybOrderDlg;
using receiving_hyb_test::AcceptingQueue;
using receiving_hyb_test::ChooseByMouse;
using receiving_hyb_test::ClickLine;
using receiving_hyb_test::LineRow;
using receiving_hyb_test::Lines;
using receiving_test::Sql;

// A barcode scanned into a field: what it showed is replaced.
void ScanInto(Dialog& d, int id, const std::string& barcode) {
  EXPECT_TRUE(arrabel::testing::ClearByKeys(d, id));
  EXPECT_TRUE(TypeInto(d, id, barcode));
}
// The order-service rows of the lines: id:state:array, by id.
std::string OrderLines() {
  return Sql(
      "SELECT string_agg(NumericID || ':' || State || ':' || coalesce(KIVBarcode, '-'), ',' ORDER BY NumericID)"
      " FROM kivrelvo.tblOrderHyb WHERE TransactionID = 40");
}
std::string OrderRow() {
  return Sql(
      "SELECT State || ':' || coalesce(ReceivedBy::text, '-') || ':' || coalesce(SatelliteID::text, '-') || ':' "
      "|| (DateReceived IS NOT NULL) FROM kivrelvo.tblTransaction WHERE NumericID = 40");
}

// Order "HO000001" (transaction 40) of customer "05" for satellite 3: lines
// 111 and 112 ask for the store product "Human v2" (written in other letters
// on line 111) with the sample pair shipped as "SP000007"; line 113 lost its
// samples and was deleted; line 114 is closed on own array 12, already
// hybridized.
class OrderService : public receiving_hyb_test::HybWorld {
 protected:
  void SetUp() override {
    HybWorld::SetUp();
    receiving_test::UseRealOrderService();
    receiving_test::AddTransaction({40, "HO000001", 11, 2, "05", 6, 3, 0});
    Sql("INSERT INTO kivrelvo.tblShipProbe (NumericID, Barcode, TransactionID, Probe1Name, Probe2Name, Probe1Barcode,"
        " Probe2Barcode, State) VALUES (7, 'SP000007', 41, 'Liver', 'Brain', '05P00031', '05P00032', 4);"
        "INSERT INTO kivrelvo.tblProduct (NumericID, Name, InternalName, CompanyID) VALUES"
        " (3, 'Human Version 2', 'human V2', NULL), (4, 'Mouse', 'Mouse v1', NULL), (5, 'Human', 'Human v2', NULL);"
        "INSERT INTO kivrelvo.tblOrderHyb (NumericID, TransactionID, Probe1ID, Probe2ID, TargetProductID, State,"
        " KIVBarcode) VALUES (111, 40, 7, 7, 3, 2, NULL), (112, 40, 7, 7, 5, 2, NULL), (113, 40, -1, -1, 5, 20, NULL),"
        " (114, 40, 7, 7, 4, 4, '05K00012');"
        "INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID, HybTypeID, Probe1ID, Probe2ID,"
        " OrderedBarcode, OrderHybID, RefHybID, SatelliteID) VALUES ('05', 12, 1, 31, 32, 'HO000001', 114, 114, 3);"
        "UPDATE kivproduction.tblKIVProdInfo SET CurState = 6 WHERE CustomerID = '05' AND NumericID = 12");
  }
};

// Whether the request queue was asked to move the store array.
bool Moved(const std::string& barcode) {
  const auto& log = AcceptingQueue::log;
  return std::count(log.begin(), log.end(), "8=" + barcode) == 2 && !log.empty() && log.back() == "call 22";
}

TEST_F(OrderService, AnOrderIsReadConfirmedClearedAndSavedThroughTheOrderServiceObjects) {
  receiving_hyb_test::UseAcceptingQueue();
  {
    HybOrderDlg dialog;
    BoxScript boxes;
    EXPECT_EQ(RunModal(dialog,
                       [&](Dialog& d) {
                         EXPECT_TRUE(TypeInto(d, receiving::IDC_SERVICE_BARCODE, "ho000001"));
                         EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_DATABASE), "Cust01");
                         EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_STATUS), "Submitted");
                         EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_PO_STATUS), "Approved");
                         EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_CREATED), "12/1/2026 9:30");
                         EXPECT_EQ(d.ItemAs<hostrel::CSSDBCombo>(receiving::IDC_SERVICE_SATELLITE)->GetText(), "North");
                         // The samples are those of the shipped pair; a line read with its order names
                         // its product by the internal name.
                         ASSERT_EQ(Lines(d)->GetRows(), 4);
                         EXPECT_EQ(LineRow(d, 0), "111|05P00031 - Liver|05P00032 - Brain|human V2||Submitted");
                         EXPECT_EQ(LineRow(d, 2), "113|Deleted - |Deleted - |Deleted||Deleted By Receiver");
                         EXPECT_EQ(LineRow(d, 3),
                                   "114|05P00031 - Liver|05P00032 - Brain|Mouse v1|05K00012|Received - Closed");
                         EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_CY3_BARCODE), "05P00031");
                         EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_CY5_NAME), "Brain");

                         // A store array scanned confirms line 111; the own array line 112.
                         ScanInto(d, receiving::IDC_SERVICE_ARRAY, "02K00120");
                         EXPECT_EQ(LineRow(d, 0),
                                   "111|05P00031 - Liver|05P00032 - Brain|human V2|02K00120|Received - Open");
                         EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_REQUESTED), "Human v2");
                         ScanInto(d, receiving::IDC_SERVICE_ARRAY, "05K00014");
                         EXPECT_EQ(State("05", 14), "23");
                         // Nothing reaches the order service before the save.
                         EXPECT_EQ(OrderLines(), "111:2:-,112:2:-,113:20:-,114:4:05K00012");

                         // Line 112 cleared and confirmed again.
                         ClickLine(d, 1);
                         EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CLEAR));
                         EXPECT_EQ(LineRow(d, 1), "112|05P00031 - Liver|05P00032 - Brain|Human v2||Submitted");
                         EXPECT_EQ(State("05", 14), "24");
                         ScanInto(d, receiving::IDC_SERVICE_ARRAY, "05K00014");

                         EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_SAVE));
                         EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_STATUS), "Received - Closed");
                         EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_SERVICE_SAVE));
                         EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CANCEL));
                       }),
              platform::IDCANCEL);
  }
  EXPECT_TRUE(Moved("02K00120"));
  EXPECT_EQ(OrderLines(), "111:4:02K00120,112:4:05K00014,113:20:-,114:4:05K00012");
  EXPECT_EQ(OrderRow(), "4:7:3:true");
  EXPECT_EQ(Orders(), "05:-120:31:32:1:3:Dr. O'Neil:111,05:12:31:32:1:3:-:114,05:14:31:32:1:3:Dr. O'Neil:112");

  // A new window reads the saved order back from the order service.
  HybOrderDlg again;
  EXPECT_EQ(
      RunModal(again,
               [&](Dialog& d) {
                 EXPECT_TRUE(TypeInto(d, receiving::IDC_SERVICE_BARCODE, "HO000001"));
                 EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_STATUS), "Received - Closed");
                 EXPECT_EQ(LineRow(d, 0), "111|05P00031 - Liver|05P00032 - Brain|human V2|02K00120|Received - Closed");
                 EXPECT_EQ(LineRow(d, 1), "112|05P00031 - Liver|05P00032 - Brain|Human v2|05K00014|Received - Closed");
                 EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_SERVICE_SAVE));
                 EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CANCEL));
               }),
      platform::IDCANCEL);
}

TEST_F(OrderService, AnOrderLeftOpenKeepsItsUnconfirmedLinesSubmitted) {
  receiving_hyb_test::UseAcceptingQueue();
  HybOrderDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       EXPECT_TRUE(TypeInto(d, receiving::IDC_SERVICE_BARCODE, "HO000001"));
                       ScanInto(d, receiving::IDC_SERVICE_ARRAY, "02K00121");
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_SAVE));
                       EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_STATUS), "Received - Open");
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CANCEL));
                     }),
            platform::IDCANCEL);
  EXPECT_TRUE(Moved("02K00121"));
  EXPECT_EQ(OrderLines(), "111:4:02K00121,112:2:-,113:20:-,114:4:05K00012");
  EXPECT_EQ(OrderRow(), "3:7:3:true");
}

TEST_F(OrderService, ASaveWhoseStoreArrayTheRequestQueueRefusesWritesNothingToTheOrderService) {
  HybOrderDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       EXPECT_TRUE(TypeInto(d, receiving::IDC_SERVICE_BARCODE, "HO000001"));
                       ScanInto(d, receiving::IDC_SERVICE_ARRAY, "02K00121");
                       boxes.Expect("Could not add export request to queue.  store transfer is not installed");
                       boxes.Expect("There was an error generating the KIVStore Order.");
                       boxes.Expect("There was a problem saving your transaction.");
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_SAVE));
                       // The line stays confirmed on show, to be saved again.
                       EXPECT_EQ(LineRow(d, 0),
                                 "111|05P00031 - Liver|05P00032 - Brain|human V2|02K00121|Received - Open");
                       EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_STATUS), "Submitted");
                       EXPECT_TRUE(d.IsItemEnabled(receiving::IDC_SERVICE_SAVE));
                       boxes.Expect("Do you wish to exit order HO000001 ?", platform::IDNO);
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CANCEL));
                       EXPECT_TRUE(d.isVisible());
                       boxes.Expect("Do you wish to exit order HO000001 ?", platform::IDYES);
                       boxes.Expect("Could not add export request to queue.  store transfer is not installed");
                       boxes.Expect("There was an error generating the KIVStore Order.");
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CANCEL));
                     }),
            platform::IDCANCEL);
  EXPECT_EQ(OrderLines(), "111:2:-,112:2:-,113:20:-,114:4:05K00012");
  EXPECT_EQ(OrderRow(), "2:-:3:false");
}

TEST_F(OrderService, AnUnknownBarcodeFindsNoOrderInTheOrderService) {
  HybOrderDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       boxes.Expect("No Hybridization Order was found with this barcode.", platform::IDOK);
                       EXPECT_TRUE(TypeInto(d, receiving::IDC_SERVICE_BARCODE, "HO000002"));
                       EXPECT_EQ(Lines(d)->GetRows(), 0);
                       EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_BARCODE), "");
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CANCEL));
                     }),
            platform::IDCANCEL);
}

TEST_F(OrderService, TheReDoButtonOrdersAgainUnderALineOfTheOrderRead) {
  HybOrderDlg dialog;
  BoxScript boxes;
  bool ran = false;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       EXPECT_TRUE(TypeInto(d, receiving::IDC_SERVICE_BARCODE, "HO000001"));
                       panelry_test::OnNextModal(
                           [&](Dialog& redo) {
                             ran = true;
                             EXPECT_TRUE(TypeInto(redo, receiving::IDC_REDO_ORDER_LINE, "114"));
                             EXPECT_TRUE(ClickOn(redo, receiving::IDC_REDO_SEARCH));
                             auto* grid = redo.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_REDO_GRID);
                             ASSERT_EQ(grid->GetRows(), 1);
                             EXPECT_EQ(grid->CellText(0, 2), "05K00012");
                             EXPECT_TRUE(arrabel::testing::ClickCell(*grid, 0, 2));
                             EXPECT_EQ(redo.ItemText(receiving::IDC_REDO_DESIGN), "Mouse");
                             ChooseByMouse(redo, receiving::IDC_HYBORDER_PROBES, "05P00031", 1);
                             ChooseByMouse(redo, receiving::IDC_HYBORDER_PROBES, "05P00032", 1);
                             boxes.Expect("Hybridize KIV 05K00011 with:", platform::IDYES);
                             EXPECT_TRUE(ClickOn(redo, receiving::IDC_ORDER_BUTTON));
                             EXPECT_TRUE(ClickOn(redo, platform::IDOK));
                           },
                           &d);
                       // The button is hidden, so no user can press it; only its id reaches it.
                       d.ClickItem(receiving::IDC_SERVICE_REDO);
                       EXPECT_EQ(LineRow(d, 0), "111|05P00031 - Liver|05P00032 - Brain|human V2||Submitted");
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CANCEL));
                     }),
            platform::IDCANCEL);
  EXPECT_TRUE(ran);
  EXPECT_EQ(Sql("SELECT OrderedBarcode || ':' || OrderHybID || ':' || RefHybID || ':' || SatelliteID FROM "
                "kivproduction.tblHybridization WHERE KIVID = 11"),
            "HO000001:114:114:3");
  // The order service's order is untouched by the order placed again.
  EXPECT_EQ(OrderLines(), "111:2:-,112:2:-,113:20:-,114:4:05K00012");
  EXPECT_EQ(OrderRow(), "2:-:3:false");
}

}  // namespace
