// The order-service hybridization orders driven offscreen over the
// installation's order service: an order scanned, its lines confirmed with own
// and store arrays, cleared and deleted, the PO override and the satellite
// change, and the order saved with its store arrays moved.

#include <gtest/gtest.h>

#include <QApplication>
#include <string>

#include "dialogs/tests/support/Modal.h"
#include "platform/core/Paths.h"
#include "receiving/tests/hyb/HybWorld.h"
#include "receiving/tests/hyb/ServiceOrders.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::ClickOn;
using panelry_test::RunModal;
using platform::ui::Dialog;
using receiving::HybOrderDlg;
using receiving_hyb_test::AcceptingQueue;
using receiving_hyb_test::ChooseByMouse;
using receiving_hyb_test::ClickLine;
using receiving_hyb_test::Column;
using receiving_hyb_test::LineRow;
using receiving_hyb_test::Lines;
using receiving_hyb_test::Scan;
using receiving_hyb_test::Stored;
using receiving_test::Sql;

// Order "HO000001" of customer "05" for satellite 3: line 11 asks for a
// store product (written in other letters), line 12 likewise, line 13 lost
// its samples and was deleted, line 14 is closed on own array 12, which is
// hybridized already.
class ServiceOrder : public receiving_hyb_test::HybWorld {
 protected:
  void SetUp() override {
    HybWorld::SetUp();
    receiving_test::UseRealOrderService();
    Sql("INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID, HybTypeID, Probe1ID, Probe2ID, "
        "OrderedBarcode, OrderHybID, RefHybID, SatelliteID) VALUES ('05', 12, 1, 31, 32, 'HO000001', 14, 14, 3);"
        "UPDATE kivproduction.tblKIVProdInfo SET CurState = 6 WHERE CustomerID = '05' AND NumericID = 12");
    receiving_hyb_test::AddOrder("HO000001", 2, 6, 3, 0,
                                 {{11, "05P00031", "05P00032", "human V2", 2, ""},
                                  {12, "05P00031", "05P00032", "Human v2", 2, ""},
                                  {13, "", "", "", 20, ""},
                                  {14, "05P00031", "05P00032", "Mouse v1", 4, "05K00012"}});
  }
  static void Load(Dialog& d, const std::string& barcode) {
    // Typing is all it takes: the eighth character starts the load, and small letters are
    // accepted. Typed text adds to the field, so a test that loads a second order has to empty the
    // field first, unless a barcode that was not found has emptied it.
    EXPECT_TRUE(arrabel::testing::TypeInto(d, receiving::IDC_SERVICE_BARCODE, barcode));
  }
  // Order "HO000005", whose satellite may be any of the customer's, with an
  // earlier hybridization for satellite 3.
  static void AddOrderForAnySatellite() {
    // The final 1 before the lines is what allows another satellite. The hybridization inserted
    // next carries the same order barcode and satellite 3, so tests can see whether a saved change
    // of satellite reaches orders that were placed earlier.
    receiving_hyb_test::AddOrder("HO000005", 2, 6, 3, 1, {{21, "05P00031", "05P00032", "Human v2", 2, ""}});
    Sql("INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID, HybTypeID, Probe1ID, Probe2ID, OrderedBarcode, "
        "SatelliteID) VALUES ('05', 14, 1, 31, 32, 'HO000005', 3)");
  }
  // Loads it and moves it to satellite 4, "South".
  static void LoadAndChooseSouth(Dialog& d, BoxScript& boxes) {
    Load(d, "HO000005");
    // The question comes up as soon as the other satellite is picked, so it is scripted before the
    // pick. After the Yes the change is held by the dialog only; tests that look at the stored
    // order before a save still find satellite 3.
    boxes.Expect("Are you sure you want to modify the satellite?", platform::IDYES);
    ChooseByMouse(d, receiving::IDC_SERVICE_SATELLITE, "South", 1);
  }
};

TEST_F(ServiceOrder, ConfirmsClearsAndSavesTheLinesWithTheExactOrderServiceWritesAndStoreMove) {
  // The fixture's request queue refuses every move. This test saves a line with a store array,
  // which has to be moved to the customer, so it needs the queue that accepts requests and logs
  // them.
  receiving_hyb_test::UseAcceptingQueue();
  HybOrderDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(
      RunModal(dialog,
               [&](Dialog& d) {
                 EXPECT_EQ(d.Title(), "Hybridization Ordering");
                 Load(d, "ho00000");
                 EXPECT_EQ(Lines(d)->GetRows(), 0);  // seven characters load nothing
                 Load(d, "1");
                 // Return from the scanner, to whatever holds the focus once the order is loaded,
                 // presses no button.
                 EXPECT_TRUE(arrabel::testing::PressKey(d, Qt::Key_Return, "\r"));
                 // Anything the Return key left waiting in the event queue is handled here.
                 // Without this the check that the dialog is still open could pass before a
                 // pressed button had taken effect.
                 QApplication::processEvents();
                 ASSERT_TRUE(d.isVisible());
                 EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_BARCODE), "HO000001");
                 EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_DATABASE), "Cust01");
                 EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_STATUS), "Submitted");
                 EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_PO_STATUS), "Approved");
                 EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_CREATED), "12/1/2026 9:30");
                 EXPECT_EQ(d.ItemAs<hostrel::CSSDBCombo>(receiving::IDC_SERVICE_SATELLITE)->GetText(), "North");
                 EXPECT_EQ(LineRow(d, 0), "11|05P00031 - Liver|05P00032 - Brain|human V2||Submitted");
                 // The line whose samples are gone has no names either.
                 EXPECT_EQ(LineRow(d, 2), "13|Deleted - |Deleted - |Deleted||Deleted By Receiver");
                 EXPECT_EQ(LineRow(d, 3), "14|05P00031 - Liver|05P00032 - Brain|Mouse v1|05K00012|Received - Closed");
                 EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_SERVICE_SAVE));
                 // Line 11 is on show: the product names a store design in any case.
                 EXPECT_EQ(Column(d, receiving::IDC_SERVICE_ARRAY, 2), "05K00013,05K00014,02K00120,02K00121");
                 EXPECT_TRUE(d.IsItemEnabled(receiving::IDC_SERVICE_CONFIRM));
                 arrabel::testing::SaveScreenshot(d, "hyb_orders");

                 // The last argument is the column the text is looked for in; in this list the
                 // barcodes stand in column 2. The array belongs to the store, whose customer
                 // number is "02".
                 ChooseByMouse(d, receiving::IDC_SERVICE_ARRAY, "02K00120", 2);
                 EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CONFIRM));
                 EXPECT_EQ(LineRow(d, 0), "11|05P00031 - Liver|05P00032 - Brain|human V2|02K00120|Received - Open");
                 EXPECT_EQ(Orders(), "05:-120:31:32:1:3:Dr. O'Neil:11,05:12:31:32:1:3:-:14");
                 EXPECT_EQ(State("02", 120), "23");
                 EXPECT_TRUE(d.IsItemEnabled(receiving::IDC_SERVICE_SAVE));
                 // The next submitted line is on show; a scanned array confirms it, though not
                 // the one already chosen.
                 EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_REQUESTED), "Human v2");
                 Scan(d, receiving::IDC_SERVICE_ARRAY, "05K00013");
                 EXPECT_EQ(State("05", 13), "24");
                 Scan(d, receiving::IDC_SERVICE_ARRAY, "05K00014");
                 EXPECT_EQ(State("05", 14), "23");
                 // No submitted line is left: the round ends on the line reached.
                 EXPECT_EQ(hostrel::GetGridRow(Lines(d)), 1);

                 // Clearing the customer's own array takes the order back and keeps the array.
                 EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CLEAR));
                 EXPECT_EQ(State("05", 14), "24");
                 EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKIV WHERE NumericID = 14"), "1");
                 EXPECT_EQ(LineRow(d, 1), "12|05P00031 - Liver|05P00032 - Brain|Human v2||Submitted");
                 // The line is confirmed again so that the save below has two arrays to write: one
                 // from the store, which needs a move, and one of the customer's own, which does
                 // not.
                 Scan(d, receiving::IDC_SERVICE_ARRAY, "05K00014");
                 // Nothing reaches the order service before the save.
                 EXPECT_EQ(Stored("HO000001"), "2:-:3 11:2:-,12:2:-,13:20:-,14:4:05K00012");

                 ClickLine(d, 0);
                 EXPECT_TRUE(d.IsItemEnabled(receiving::IDC_SERVICE_JOB_TICKET));
                 EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_JOB_TICKET));
                 ExpectTicket(1, kHybTemplate,
                              {{"KIVBarcode", "02K00120"},
                               {"BatchBarcode", "02B00005"},
                               {"Customer", "Cust01"},
                               {"Probe1Barcode", "05P00031"},
                               {"Probe2Barcode", "05P00032"},
                               {"ArrayType", "human V2"},
                               {"OrderBarcode", "HO000001"},
                               {"HybOrderNumber", "11"},
                               {"Satellite", "North"}},
                              "02K00120");

                 EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_SAVE));
                 EXPECT_EQ(Stored("HO000001"), "4:7:3 11:4:02K00120,12:4:05K00014,13:20:-,14:4:05K00012");
                 EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_STATUS), "Received - Closed");
                 EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_SERVICE_SAVE));
                 EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CANCEL));
               }),
      platform::IDCANCEL);
  // One move makes two blocks of calls, the first with the store's names and number 02 and the
  // second with the customer's and 05, followed by one last call. Both blocks carry number 120 and
  // barcode 02K00120. Only the store array appears; the customer's own 05K00014 asks for no move.
  const std::vector<std::string> move = {"call 18",    "2=Store Room", "3=02",    "4=KIVStore", "11=1",     "12=1",
                                         "16=E",       "13=0",         "14=",     "call 17",    "6=KIV",    "7=120",
                                         "8=02K00120", "call 19",      "2=Lab A", "3=05",       "4=Cust01", "11=1",
                                         "12=1",       "16=I",         "13=0",    "14=",        "call 17",  "6=KIV",
                                         "7=120",      "8=02K00120",   "call 19", "call 22"};
  // The whole log is compared, so the order of the calls and their number are fixed as well as
  // their values. A second request, or the customer's block before the store's, fails here.
  EXPECT_EQ(AcceptingQueue::log, move);
  EXPECT_EQ(Orders(), "05:-120:31:32:1:3:Dr. O'Neil:11,05:12:31:32:1:3:-:14,05:14:31:32:1:3:Dr. O'Neil:12");
  EXPECT_EQ(Sql("SELECT Notes FROM kivproduction.tblHybridization WHERE KIVID = 14"), "rush");
}

// A scanned array barcode typed key by key with its end key: one too long,
// or one not found (told), leaves the box empty with the focus and no array
// chosen; a listed one is confirmed for the line.
TEST_F(ServiceOrder, AnUnknownOrOverlongScannedArrayEmptiesTheBoxAndConfirmsNoArray) {
  HybOrderDlg dialog;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       Load(d, "HO000001");
                       hostrel::CSSDBCombo* arrays = d.ItemAs<hostrel::CSSDBCombo>(receiving::IDC_SERVICE_ARRAY);
                       ASSERT_NE(arrays, nullptr);
                       // The array the list offers first, chosen at its load.
                       const std::string offered = arrays->GetText();
                       // The first case depends on this length: it adds a ninth character to the
                       // chosen barcode, so that 05K00013, say, is scanned as 05K000139. Cut to
                       // eight characters it would be a valid array, and that must not happen.
                       ASSERT_EQ(offered.size(), 8u);
                       const struct {
                         std::string scanned;
                         const char* told;
                         const char* confirmed;  // the array line 11 shows
                       } cases[] = {
                           // Nine characters, the first eight the array chosen: no box.
                           {offered + "9", nullptr, ""},
                           {"05K00099", "Requested KIV was not found.", ""},
                           {"05K00014", nullptr, "05K00014"},
                       };
                       for (const auto& c : cases) {
                         SCOPED_TRACE(c.scanned);
                         BoxScript boxes;
                         if (c.told) boxes.Expect(c.told);
                         EXPECT_TRUE(arrabel::testing::ClearByKeys(*arrays));
                         // The line break is the scanner's end key. Without it the typed
                         // characters would just stand in the box and the scan would not be taken
                         // as finished.
                         EXPECT_TRUE(arrabel::testing::TypeInto(*arrays, c.scanned + "\n"));
                         EXPECT_EQ(boxes.Shown().size(), c.told ? 1u : 0u);
                         for (const auto& box : boxes.Shown()) EXPECT_EQ(box.caption, "Hybridization");
                         EXPECT_EQ(Lines(d)->CellText(0, 4), c.confirmed);
                         // A confirmed line moves on to the next, whose arrays are listed afresh.
                         if (*c.confirmed) continue;
                         EXPECT_EQ(arrays->GetText(), "");
                         EXPECT_EQ(d.FocusedItem(), receiving::IDC_SERVICE_ARRAY);
                         // Confirm takes no array rather than the one chosen before the scan.
                         boxes.Expect("Invalid KIV Barcode");
                         EXPECT_TRUE(arrabel::testing::ClickOn(d, receiving::IDC_SERVICE_CONFIRM));
                         EXPECT_EQ(Lines(d)->CellText(0, 4), "");
                       }
                       BoxScript boxes;
                       boxes.Expect("Do you wish to exit order HO000001 ?", platform::IDYES);
                       EXPECT_TRUE(arrabel::testing::ClickOn(d, receiving::IDC_SERVICE_CANCEL));
                     }),
            platform::IDCANCEL);
  EXPECT_EQ(Stored("HO000001"), "3:7:3 11:4:05K00014,12:2:-,13:20:-,14:4:05K00012");
}

TEST_F(ServiceOrder, ClearingAStoreArrayReturnsItAndALineInProductionIsRefusedBeforeAnythingChanges) {
  // Line 15 was confirmed before with store array 121, moved to the customer as -121.
  Sql("INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID, HybTypeID, Probe1ID, Probe2ID, OrderHybID) "
      "VALUES ('05', -121, 1, 31, 32, 15);"
      "INSERT INTO kivproduction.tblKIVProdInfo (CustomerID, NumericID, Barcode, CurState) VALUES ('05', -121, "
      "'02K00121', 23);"
      "UPDATE kivproduction.tblKIVProdInfo SET CurState = 23 WHERE CustomerID = '02' AND NumericID = 121;"
      "UPDATE kivstore.tblKIV SET Class = 1 WHERE NumericID = 121;"
      "INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID, Class) VALUES (-121, '02K00121', 5, 0)");
  receiving_hyb_test::AddOrder("HO000001", 3, 6, 3, 0,
                               {{11, "05P00031", "05P00032", "Human v2", 2, ""},
                                {14, "05P00031", "05P00032", "Mouse v1", 4, "05K00012"},
                                {15, "05P00031", "05P00032", "Human v2", 3, "02K00121"}});
  HybOrderDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       Load(d, "HO000001");
                       EXPECT_TRUE(d.IsItemEnabled(receiving::IDC_SERVICE_SAVE));  // a line is confirmed
                       // A store array confirmed here goes back to the store untouched.
                       ChooseByMouse(d, receiving::IDC_SERVICE_ARRAY, "02K00120", 2);
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CONFIRM));
                       EXPECT_EQ(State("02", 120), "23");
                       ClickLine(d, 0);
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CLEAR));
                       EXPECT_EQ(State("02", 120), "24");
                       EXPECT_EQ(Sql("SELECT count(*) FROM kivstore.tblKIV WHERE NumericID = 120"), "1");
                       EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblHybridization WHERE KIVID = -120"), "0");

                       // The closed line's array is hybridized: deleting it is refused and its order stays.
                       ClickLine(d, 1);
                       // Array 12 is in state 6, and the refusal must come before anything is
                       // written. The line text right after this and the order row, the array's
                       // state and its own row checked at the end would each show a deletion done
                       // halfway.
                       boxes.Expect("This hybridization is already in production and cannot be deleted.");
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_DELETE));
                       EXPECT_EQ(LineRow(d, 1),
                                 "14|05P00031 - Liver|05P00032 - Brain|Mouse v1|05K00012|Received - Closed");

                       // The customer's copy of a moved store array is returned to the store.
                       ClickLine(d, 2);
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_DELETE));
                       EXPECT_EQ(LineRow(d, 2), "15|05P00031 - Liver|05P00032 - Brain|Human v2||Deleted By Receiver");
                       // The question is asked twice because the first answer is No, which has to
                       // leave the dialog open. The first script holds the longer text, the second
                       // just its beginning.
                       boxes.Expect(
                           "Do you wish to exit order HO000001 ?\nYou may return to this open order at a later "
                           "time.\n",
                           platform::IDNO);
                       // The title bar's close asks as Cancel does.
                       EXPECT_TRUE(arrabel::testing::CloseByTitleBar(d));
                       EXPECT_TRUE(d.isVisible());
                       boxes.Expect("Do you wish to exit order HO000001 ?", platform::IDYES);
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CANCEL));
                     }),
            platform::IDCANCEL);
  EXPECT_EQ(Orders(), "05:12:31:32:1:3:-:14");
  EXPECT_EQ(Stored("HO000001"), "3:7:3 11:2:-,14:4:05K00012,15:20:-");
  EXPECT_EQ(State("05", 12), "6");
  // An empty state means that the row is gone: the customer's copy -121 no longer exists, while
  // the store's 121 is available again in state 24. Its class, set to 1 when the test started, has
  // to be 0 again.
  EXPECT_EQ(State("05", -121), "");
  EXPECT_EQ(State("02", 121), "24");
  EXPECT_EQ(Sql("SELECT Class FROM kivstore.tblKIV WHERE NumericID = 121"), "0");
  // The query counts both numbers at once. The copy -121 must be deleted and the customer's own
  // array 12 kept, which leaves one row.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKIV WHERE NumericID IN (-121, 12)"), "1");
  // No confirmed store array was left to move: the request queue, which
  // refuses every move, was not asked.
}

TEST_F(ServiceOrder, AnUnapprovedOrderIsReadOnlyUntilThePoOverrideAndTheSatelliteChangeIsAsked) {
  // Here the purchase order status is 5, shown as "Pending Approval", instead of the 6 of an
  // approved one. The final 1 lets the satellite be changed, so a single order covers both the
  // override and the change.
  receiving_hyb_test::AddOrder("HO000009", 2, 5, 3, 1, {{21, "05P00031", "05P00032", "Mouse v1", 2, ""}});
  Sql("INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID, HybTypeID, Probe1ID, Probe2ID, OrderedBarcode, "
      "SatelliteID) VALUES ('05', 16, 1, 31, 32, 'HO000009', 3)");
  HybOrderDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       boxes.Expect("No Hybridization Order was found with this barcode.");
                       // A barcode that is not found empties the field. The next load relies on
                       // that and types its eight characters without clearing first.
                       Load(d, "HO000007");
                       EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_BARCODE), "");
                       Load(d, "HO000009");
                       EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_PO_STATUS), "Pending Approval");
                       EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_SERVICE_CONFIRM));
                       EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_SERVICE_ARRAY));
                       EXPECT_TRUE(d.IsItemEnabled(receiving::IDC_SERVICE_PO_OVERRIDE));
                       // Any satellite of the customer may be chosen for this order type.
                       EXPECT_EQ(Column(d, receiving::IDC_SERVICE_SATELLITE, 1), "<None>,North,South");
                       // The override opens the order for work in this dialog: Confirm becomes
                       // available and the override button itself goes dead, so it can be used
                       // once for an order on show.
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_PO_OVERRIDE));
                       EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_SERVICE_PO_OVERRIDE));
                       EXPECT_TRUE(d.IsItemEnabled(receiving::IDC_SERVICE_CONFIRM));
                       EXPECT_EQ(Column(d, receiving::IDC_SERVICE_ARRAY, 2), "");  // no copy of a store design

                       // After a No the list must go back to "North" and the order must not count
                       // as changed, which is why Save is checked to be disabled still. The same
                       // pick is then repeated with Yes.
                       boxes.Expect("Are you sure you want to modify the satellite?", platform::IDNO);
                       ChooseByMouse(d, receiving::IDC_SERVICE_SATELLITE, "South", 1);
                       EXPECT_EQ(d.ItemAs<hostrel::CSSDBCombo>(receiving::IDC_SERVICE_SATELLITE)->GetText(), "North");
                       EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_SERVICE_SAVE));
                       boxes.Expect("Are you sure you want to modify the satellite?", platform::IDYES);
                       ChooseByMouse(d, receiving::IDC_SERVICE_SATELLITE, "South", 1);
                       EXPECT_TRUE(d.IsItemEnabled(receiving::IDC_SERVICE_SAVE));
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_SAVE));
                       EXPECT_EQ(Stored("HO000009"), "3:7:4 21:2:-");
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CANCEL));
                     }),
            platform::IDCANCEL);
  // Nothing was moved: the request queue, which refuses every move, was not asked.
  EXPECT_EQ(Sql("SELECT SatelliteID FROM kivproduction.tblHybridization WHERE OrderedBarcode = 'HO000009'"), "4");
}

TEST_F(ServiceOrder, OnlyAUserWithThePrivilegeMayOverrideAnUnapprovedPurchaseOrder) {
  receiving_hyb_test::AddOrder("HO000009", 2, 5, 3, 0, {{21, "05P00031", "05P00032", "Mouse v1", 2, ""}});
  // The user is changed before the dialog is made. The order is pending like the one in the test
  // above, so the only difference for the override button is who is logged on.
  LogOn(8);
  HybOrderDlg dialog;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       Load(d, "HO000009");
                       EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_SERVICE_PO_OVERRIDE));
                       // Its key, Alt+O, overrides nothing either.
                       EXPECT_TRUE(arrabel::testing::PressKey(d, Qt::Key_O, "", Qt::AltModifier));
                       EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_SERVICE_CONFIRM));
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CANCEL));
                     }),
            platform::IDCANCEL);
}

TEST_F(ServiceOrder, WithoutTheUserManagerALineIsNotConfirmed) {
  receiving_hyb_test::DropUserManager();
  HybOrderDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       Load(d, "HO000001");
                       // One click brings two boxes, first the cause and then its effect on the
                       // order. The line must remain submitted, and afterwards the production
                       // rows, the stored order and the state of array 13 are checked to show that
                       // no part of the confirmation was written.
                       boxes.Expect("Trouble creating Online Relvo UserManager object.");
                       boxes.Expect("There was an error writing Hyb Order information to the Production Database.");
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CONFIRM));
                       EXPECT_EQ(LineRow(d, 0), "11|05P00031 - Liver|05P00032 - Brain|human V2||Submitted");
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CANCEL));
                     }),
            platform::IDCANCEL);
  EXPECT_EQ(Orders(), "05:12:31:32:1:3:-:14");
  EXPECT_EQ(Stored("HO000001"), "2:-:3 11:2:-,12:2:-,13:20:-,14:4:05K00012");
  EXPECT_EQ(State("05", 13), "24");
}

TEST_F(ServiceOrder, ALineOfACompanyChoosesAProductOfTheCustomerAndProductNamesMatchOnlyThemselves) {
  // Which products are offered depends on customer and batch state. Batches 1 and 2 of customer
  // "05" are in state 21 and count, batch 3 is in state 22, and batch 5 belongs to customer "06".
  // Batch 3 still gets an array, 05K00017, with a product name that holds an apostrophe.
  Sql("DELETE FROM kivproduction.tblBatchProdInfo; INSERT INTO kivproduction.tblBatchProdInfo (CustomerID, NumericID, "
      "CurState, Quality) VALUES ('05', 1, 21, 1), ('05', 2, 21, 1), ('05', 3, 22, 1), ('06', 5, 21, 1);"
      "INSERT INTO cust01.tblBatchType (NumericID, Name, DesignID) VALUES (-3, 'O''Brien chip', -7);"
      "INSERT INTO cust01.tblBatch (NumericID, Barcode, Name, BatchTypeID) VALUES (3, '05B00003', 'Irish', -3);"
      "INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID, Class) VALUES (17, '05K00017', 3, 0);"
      "INSERT INTO kivproduction.tblKIVProdInfo (CustomerID, NumericID, Barcode, CurState, Quality, Location) VALUES"
      " ('05', 17, '05K00017', 24, 1, 10)");
  receiving_hyb_test::AddOrder("HO000003", 2, 6, 3, 0,
                               {{31, "05P00031", "05P00032", "mouse V1", 2, "", "X1"},
                                {32, "05P00031", "05P00032", "Human_v2", 2, ""},
                                {33, "05P00031", "05P00032", "O'Brien", 2, ""},
                                {34, "05P00031", "05P00032", "O'Brien%", 2, ""}});
  HybOrderDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       Load(d, "HO000003");
                       // The products of the customer's batches in production state 21, in id order.
                       EXPECT_TRUE(d.IsItemShown(receiving::IDC_SERVICE_PRODUCT));
                       EXPECT_EQ(Column(d, receiving::IDC_SERVICE_PRODUCT, 1), "Human v2,Mouse v1");
                       // The order writes "mouse V1", and the list still comes up with "Mouse v1"
                       // chosen, so letter case does not count when the line's product is matched.
                       EXPECT_EQ(d.ItemAs<hostrel::CSSDBCombo>(receiving::IDC_SERVICE_PRODUCT)->GetText(), "Mouse v1");
                       // Own arrays of the product only (12 is hybridized already).
                       EXPECT_EQ(Column(d, receiving::IDC_SERVICE_ARRAY, 2), "05K00011");
                       EXPECT_EQ(Column(d, receiving::IDC_SERVICE_ARRAY, 3), "Mouse v1");
                       const struct {
                         int line;
                         const char* arrays;
                       } cases[] = {{1, ""}, {2, "05K00017"}, {3, ""}};  // "_" and "%" are no wildcards
                       for (const auto& c : cases) {
                         ClickLine(d, c.line);
                         EXPECT_FALSE(d.IsItemShown(receiving::IDC_SERVICE_PRODUCT)) << c.line;
                         EXPECT_EQ(Column(d, receiving::IDC_SERVICE_ARRAY, 2), c.arrays) << c.line;
                       }
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CANCEL));
                     }),
            platform::IDCANCEL);
}

TEST_F(ServiceOrder, ScanningAnotherOrderOverAModifiedOneOffersToSaveItFirst) {
  const struct {
    int answer;
    const char* stored;  // by the answer, before the other order is read
    bool moved;
    const char* again;  // line 11 when the order is read again
  } cases[] = {
      {platform::IDYES, "3:7:3 11:4:02K00120,12:2:-", true, "02K00120|Received - Closed"},
      // What was not saved is not in the order service: the line is waiting again.
      {platform::IDNO, "2:-:3 11:2:-,12:2:-", false, "|Submitted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Both rounds write over the same order, so each sets up everything again. The queue is
    // installed anew because the second round expects an empty log, and the orders are added anew
    // because the first round has stored its changes.
    receiving_hyb_test::UseAcceptingQueue();
    receiving_hyb_test::AddOrder(
        "HO000001", 2, 6, 3, 0,
        {{11, "05P00031", "05P00032", "Human v2", 2, ""}, {12, "05P00031", "05P00032", "Human v2", 2, ""}});
    receiving_hyb_test::AddOrder("HO000002", 2, 6, 4, 0, {{41, "05P00031", "05P00032", "Mouse v1", 2, ""}});
    // Array 120 was ordered in the round before. Its order row is removed and its state set back
    // to 24, or the list would not offer it to be chosen again.
    Sql("DELETE FROM kivproduction.tblHybridization WHERE KIVID = -120;"
        "UPDATE kivproduction.tblKIVProdInfo SET CurState = 24 WHERE CustomerID = '02' AND NumericID = 120");
    HybOrderDlg dialog;
    BoxScript boxes;
    EXPECT_EQ(RunModal(dialog,
                       [&](Dialog& d) {
                         Load(d, "HO000001");
                         ChooseByMouse(d, receiving::IDC_SERVICE_ARRAY, "02K00120", 2);
                         EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CONFIRM));
                         // A scan replaces the field's text character by character.
                         EXPECT_TRUE(arrabel::testing::ClearByKeys(d, receiving::IDC_SERVICE_BARCODE));
                         // The question is scripted before the load because it appears while the
                         // barcode is being typed, when its last character starts the load. It
                         // names the order on show, not the one being scanned.
                         boxes.Expect("Do you want to save the Order HO000001 ?", c.answer);
                         Load(d, "ho000002");
                         EXPECT_EQ(Stored("HO000001"), c.stored);
                         EXPECT_EQ(AcceptingQueue::log.empty(), !c.moved);
                         EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_BARCODE), "HO000002");
                         EXPECT_EQ(Lines(d)->GetRows(), 1);
                         EXPECT_EQ(LineRow(d, 0), "41|05P00031 - Liver|05P00032 - Brain|Mouse v1||Submitted");
                         EXPECT_EQ(d.ItemAs<hostrel::CSSDBCombo>(receiving::IDC_SERVICE_SATELLITE)->GetText(), "South");
                         EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_SERVICE_SAVE));

                         // The first order comes back as the order service holds it.
                         EXPECT_TRUE(arrabel::testing::ClearByKeys(d, receiving::IDC_SERVICE_BARCODE));
                         Load(d, "HO000001");
                         // The expected end joins on right after the product: "02K00120|Received -
                         // Closed" in the first round, and in the second "|Submitted", whose
                         // leading bar stands for the empty array column.
                         EXPECT_EQ(LineRow(d, 0),
                                   std::string("11|05P00031 - Liver|05P00032 - Brain|Human v2|") + c.again);
                         EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_SERVICE_SAVE));
                         EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CANCEL));
                       }),
              platform::IDCANCEL);
    // The row in the production database was written when the line was confirmed, not when the
    // order was saved. It is therefore there in both rounds, also after the No.
    EXPECT_EQ(Sql("SELECT OrderedBarcode || ':' || OrderHybID FROM kivproduction.tblHybridization WHERE KIVID = -120"),
              "HO000001:11");
  }
}

TEST_F(ServiceOrder, TheHiddenReDoButtonOrdersAgainUnderALineOverTheOrderDialog) {
  HybOrderDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       Load(d, "HO000001");
                       EXPECT_FALSE(d.IsItemShown(receiving::IDC_SERVICE_REDO));
                       // The handler sets this flag when the second dialog opens. It is checked
                       // afterwards, since all the checks inside the handler would otherwise be
                       // skipped without a word if the dialog never came up.
                       bool ran = false;
                       panelry_test::OnNextModal(
                           [&](Dialog& redo) {
                             ran = true;
                             EXPECT_EQ(redo.parentWidget(), &d);
                             EXPECT_EQ(redo.Title(), "Hybridization Order Entry");
                             EXPECT_TRUE(arrabel::testing::TypeInto(redo, receiving::IDC_REDO_ORDER_LINE, "14"));
                             EXPECT_TRUE(ClickOn(redo, receiving::IDC_REDO_SEARCH));
                             auto* grid = redo.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_REDO_GRID);
                             ASSERT_EQ(grid->GetRows(), 1);
                             EXPECT_EQ(grid->CellText(0, 2), "05K00012");
                             EXPECT_TRUE(arrabel::testing::ClickCell(*grid, 0, 2));
                             EXPECT_EQ(redo.ItemText(receiving::IDC_REDO_DESIGN), "Mouse");
                             ChooseByMouse(redo, receiving::IDC_HYBORDER_PROBES, "05P00031", 1);
                             ChooseByMouse(redo, receiving::IDC_HYBORDER_PROBES, "05P00032", 1);
                             // The array is not picked by the test. Array 12 is in production, so
                             // the list comes up with 05K00011 chosen, and the confirmation has to
                             // name it.
                             EXPECT_EQ(receiving_hyb_test::Combo(redo, receiving::IDC_HYBORDER_ARRAY)->GetText(),
                                       "05K00011");
                             boxes.Expect("Hybridize KIV 05K00011 with:", platform::IDYES);
                             EXPECT_TRUE(ClickOn(redo, receiving::IDC_ORDER_BUTTON));
                             EXPECT_TRUE(ClickOn(redo, platform::IDOK));
                           },
                           &d);
                       // Hidden, so no user can press it; only its id reaches it.
                       d.ClickItem(receiving::IDC_SERVICE_REDO);
                       EXPECT_TRUE(ran);
                       // The order on show is untouched by the order placed over it.
                       EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_BARCODE), "HO000001");
                       EXPECT_EQ(LineRow(d, 0), "11|05P00031 - Liver|05P00032 - Brain|human V2||Submitted");
                       EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_SERVICE_SAVE));
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CANCEL));
                     }),
            platform::IDCANCEL);
  // The new row has the barcode, the line and the satellite of the order searched for: HO000001,
  // 14 both as line and as reference, and satellite 3. None of these was chosen in the second
  // dialog.
  EXPECT_EQ(Sql("SELECT OrderedBarcode || ':' || OrderHybID || ':' || RefHybID || ':' || SatelliteID FROM "
                "kivproduction.tblHybridization WHERE KIVID = 11"),
            "HO000001:14:14:3");
  EXPECT_EQ(State("05", 11), "23");
}

TEST_F(ServiceOrder, AMistypedBarcodeLeavesTheShownOrderItsOwnSoItsSatelliteChangeIsSavedOnItsOrders) {
  AddOrderForAnySatellite();
  // A manual order carries no order barcode.
  Sql("INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID, HybTypeID, Probe1ID, Probe2ID, OrderedBarcode, "
      "SatelliteID) VALUES ('05', 16, 1, 31, 32, '', 0)");
  HybOrderDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       LoadAndChooseSouth(d, boxes);
                       EXPECT_TRUE(arrabel::testing::ClearByKeys(d, receiving::IDC_SERVICE_BARCODE));
                       // The scan raises two boxes, in this order: first the changed order is
                       // offered for saving, which is declined, and only then is the new barcode
                       // looked up and not found.
                       boxes.Expect("Do you want to save the Order HO000005 ?", platform::IDNO);
                       boxes.Expect("No Hybridization Order was found with this barcode.");
                       Load(d, "HO000077");
                       EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_BARCODE), "");
                       EXPECT_EQ(LineRow(d, 0), "21|05P00031 - Liver|05P00032 - Brain|Human v2||Submitted");
                       // Declining the save did not discard the change, because no other order
                       // took the place of this one. Save is still possible and has to write under
                       // HO000005 although the field on the form is empty.
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_SAVE));
                       EXPECT_EQ(Stored("HO000005"), "3:7:4 21:2:-");
                       // The order on show is still the one the questions name and the orders are written for.
                       ChooseByMouse(d, receiving::IDC_SERVICE_ARRAY, "05K00013", 2);
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CONFIRM));
                       boxes.Expect("Do you wish to exit order HO000005 ?", platform::IDYES);
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CANCEL));
                     }),
            platform::IDCANCEL);
  // Array 12 belongs to another order and keeps satellite 3. Array 13 was confirmed after the
  // change and gets satellite 4 from the start, array 14 was ordered earlier and is moved from 3
  // to 4, and both carry HO000005.
  EXPECT_EQ(Sql("SELECT string_agg(KIVID || ':' || SatelliteID || ':' || OrderedBarcode, ',' ORDER BY KIVID) FROM "
                "kivproduction.tblHybridization"),
            "12:3:HO000001,13:4:HO000005,14:4:HO000005,16:0:");
  // Leaving with Yes stored the line confirmed after the save. It was the order's only line, so
  // the order goes from status 3 to the closed status 4.
  EXPECT_EQ(Stored("HO000005"), "4:7:4 21:4:05K00013");
}

TEST_F(ServiceOrder, ASatelliteChangeThatCouldNotBeWrittenIsWrittenByTheNextSave) {
  AddOrderForAnySatellite();
  const std::string account = arrabel::testing::TheServer().user;
  HybOrderDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       LoadAndChooseSouth(d, boxes);
                       // Taking away the right to update this table makes the satellite change
                       // fail in the production database. Reading still works, so the dialog goes
                       // on as usual, and the right is given back right after the failed save.
                       Sql("REVOKE UPDATE ON kivproduction.tblHybridization FROM " + account);
                       boxes.Expect("There was an error saving Satellite information.");
                       boxes.Expect("There was a problem saving your transaction.");
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_SAVE));
                       Sql("GRANT UPDATE ON kivproduction.tblHybridization TO " + account);
                       // The order service still holds satellite 3 and status 2: when the change
                       // cannot be written to the production rows, the order is not stored either.
                       // Save stays enabled, so the change is still pending.
                       EXPECT_EQ(Stored("HO000005"), "2:-:3 21:2:-");
                       EXPECT_TRUE(d.IsItemEnabled(receiving::IDC_SERVICE_SAVE));
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_SAVE));
                       EXPECT_EQ(Stored("HO000005"), "3:7:4 21:2:-");
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CANCEL));
                     }),
            platform::IDCANCEL);
  Sql("GRANT UPDATE ON kivproduction.tblHybridization TO " + account);  // also when the dialog stopped early
  // The second save needed no new pick of the satellite. That the earlier order of array 14 now
  // has satellite 4 shows that the change which failed was written and not just the order's own
  // status.
  EXPECT_EQ(Sql("SELECT SatelliteID FROM kivproduction.tblHybridization WHERE KIVID = 14"), "4");
}

TEST_F(ServiceOrder, AnOrderThatCouldNotBeSavedBeforeAnotherIsScannedStaysOnShowWithItsChanges) {
  AddOrderForAnySatellite();
  receiving_hyb_test::AddOrder("HO000002", 2, 6, 4, 0, {{41, "05P00031", "05P00032", "Mouse v1", 2, ""}});
  const std::string account = arrabel::testing::TheServer().user;
  HybOrderDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       LoadAndChooseSouth(d, boxes);
                       Sql("REVOKE UPDATE ON kivproduction.tblHybridization FROM " + account);
                       EXPECT_TRUE(arrabel::testing::ClearByKeys(d, receiving::IDC_SERVICE_BARCODE));
                       // Three boxes belong to this one scan: the offer to save, answered Yes, the
                       // failed change and the failed save. The other order must not be loaded
                       // after that, or the unsaved satellite would be lost.
                       boxes.Expect("Do you want to save the Order HO000005 ?", platform::IDYES);
                       boxes.Expect("There was an error saving Satellite information.");
                       boxes.Expect("There was a problem saving your transaction.");
                       Load(d, "HO000002");
                       Sql("GRANT UPDATE ON kivproduction.tblHybridization TO " + account);
                       // The field goes back to the barcode of the order that stayed. The line,
                       // the chosen satellite and the enabled Save are checked with it, so that
                       // the form as a whole still belongs to HO000005.
                       EXPECT_EQ(d.ItemText(receiving::IDC_SERVICE_BARCODE), "HO000005");
                       EXPECT_EQ(LineRow(d, 0), "21|05P00031 - Liver|05P00032 - Brain|Human v2||Submitted");
                       EXPECT_EQ(d.ItemAs<hostrel::CSSDBCombo>(receiving::IDC_SERVICE_SATELLITE)->GetText(), "South");
                       EXPECT_TRUE(d.IsItemEnabled(receiving::IDC_SERVICE_SAVE));
                       EXPECT_EQ(Stored("HO000005"), "2:-:3 21:2:-");
                       // The right has been given back, so the same change goes through now
                       // without being entered again.
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_SAVE));
                       EXPECT_EQ(Stored("HO000005"), "3:7:4 21:2:-");
                       // Saved, the other order comes up without a question.
                       EXPECT_TRUE(arrabel::testing::ClearByKeys(d, receiving::IDC_SERVICE_BARCODE));
                       Load(d, "HO000002");
                       EXPECT_EQ(LineRow(d, 0), "41|05P00031 - Liver|05P00032 - Brain|Mouse v1||Submitted");
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CANCEL));
                     }),
            platform::IDCANCEL);
  Sql("GRANT UPDATE ON kivproduction.tblHybridization TO " + account);  // also when the dialog stopped early
  EXPECT_EQ(Sql("SELECT SatelliteID FROM kivproduction.tblHybridization WHERE KIVID = 14"), "4");
}

}  // namespace
