// The base of the order dialogs driven offscreen: finishing and cancelling
// with the orders placed, Return from a scanner, and the batch barcode.

#include <gtest/gtest.h>

#include <QApplication>
#include <string>

#include "dialogs/tests/support/Modal.h"
#include "platform/core/Automation.h"
#include "receiving/Receiving.h"
#include "receiving/receiving/HybOrderDialog.h"
#include "receiving/tests/ReceivingFixture.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::ClickOn;
using panelry_test::RunModal;
using platform::ui::ControlKind;
using platform::ui::Dialog;
using receiving_test::Sql;

// Id of the order button, used by the template, by the handler that the constructor registers and
// by the clicks of the tests.
constexpr int kOrderButton = 1200;

// The smallest set of controls these tests use. Finish carries IDOK and Cancel IDCANCEL, so
// RunModal returns the id of the button that ended the dialog.
const platform::ui::DialogTemplate kTestOrderTemplate{
    "Order Hybridization",
    0,
    0,
    {{receiving::IDC_HYBORDER_TYPE, ControlKind::DropDownList},
     {receiving::IDC_HYBORDER_ARRAY, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"},
     {receiving::IDC_HYBORDER_NOTES, ControlKind::Edit},
     {receiving::IDC_HYBORDER_PROBE1_ID, ControlKind::ReadOnlyEdit},
     {receiving::IDC_HYBORDER_PROBE1_NAME, ControlKind::ReadOnlyEdit},
     {receiving::IDC_HYBORDER_PROBE1_LABEL, ControlKind::ReadOnlyEdit},
     {receiving::IDC_HYBORDER_PROBE2_ID, ControlKind::ReadOnlyEdit},
     {receiving::IDC_HYBORDER_PROBE2_NAME, ControlKind::ReadOnlyEdit},
     {receiving::IDC_HYBORDER_PROBE2_LABEL, ControlKind::ReadOnlyEdit},
     {kOrderButton, ControlKind::PushButton, "&Order"},
     {platform::IDOK, ControlKind::PushButton, "&Finish"},
     {platform::IDCANCEL, ControlKind::PushButton, "Cancel"}}};

// An order dialog for the customer's own array 11 and samples 31 and 32.
class TestOrderDialog : public receiving::HybOrderDlgBase {
 public:
  // The test class connects its order button itself, so a click on it reaches OrderDisplayedHyb()
  // below.
  TestOrderDialog() : HybOrderDlgBase(kTestOrderTemplate) {
    OnCommand(kOrderButton, [this] { OrderDisplayedHyb(); });
  }
  // Turns what the dialog shows into one order and hands it to the transaction, which writes it to
  // the database at once; finishing or cancelling later decides whether it stays.
  void OrderDisplayedHyb() override {
    // Counted so that a test can tell a declined offer from an order that was tried and failed.
    ++ordered;
    receiving::Hybridization order;
    // The customer is passed for both databases, so this order takes nothing from the store. The
    // result goes on to AddOrder() as its second argument.
    const int fromStore = FillHybridization(order, customer_, customer_);
    transaction_.AddOrder(order, static_cast<std::uint8_t>(fromStore));
  }
  // The user picks the array with the mouse.
  void PickArray() {
    EXPECT_TRUE(arrabel::testing::PickComboRow(*ItemAs<hostrel::CSSDBCombo>(receiving::IDC_HYBORDER_ARRAY), 0, 1));
  }
  // The array picked and the samples shown.
  void ShowSamples() {
    PickArray();
    // The sample ids are set in the members as well as in the read-only boxes, so that the
    // dialog's state and its display agree.
    probe1Id_ = 31;
    probe2Id_ = 32;
    SetItemText(receiving::IDC_HYBORDER_PROBE1_ID, "31");
    SetItemText(receiving::IDC_HYBORDER_PROBE2_ID, "32");
  }
  int ordered = 0;

 protected:
  bool OnInitDialog() override {
    // The base initializes first; the type and the array row are added to its controls afterwards.
    HybOrderDlgBase::OnInitDialog();
    AddString(receiving::IDC_HYBORDER_TYPE, "Standard");
    // The item data, not the text, ends up as the order's type: the 3 set here is the middle
    // number in "11:3:first".
    SetItemData(receiving::IDC_HYBORDER_TYPE, 0, 3);
    SetCurSel(receiving::IDC_HYBORDER_TYPE, 0);
    auto* arrays = ItemAs<hostrel::CSSDBCombo>(receiving::IDC_HYBORDER_ARRAY);
    arrays->GetColumns().Add(0);
    arrays->GetColumns().Add(1);
    // A tab separates the two columns, so 11 fills column 0 and the barcode column 1.
    arrays->AddItem("11\t05K00011");
    return true;
  }
};

class OrderDialog : public receiving_test::ReceivingDb {
 protected:
  void SetUp() override {
    ReceivingDb::SetUp();
    // Array 11 of the customer names batch 2, but both batch tables are emptied and the store
    // alone gets a batch, number 5. Array 11 therefore has no batch barcode to find, while the
    // store's array 120 does. State 24 is the value an undone order has to bring back.
    Sql("INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID) VALUES (11, '05K00011', 2);"
        "INSERT INTO kivstore.tblKIV (NumericID, Barcode, BatchID) VALUES (120, '02K00120', 5);"
        "DELETE FROM kivstore.tblBatch; DELETE FROM cust01.tblBatch;"
        "INSERT INTO kivstore.tblBatch (NumericID, Barcode) VALUES (5, '02B00005');"
        "INSERT INTO kivproduction.tblKIVProdInfo (CustomerID, NumericID, CurState, ReqState) VALUES ('05', 11, 24, "
        "23);"
        "INSERT INTO kivproduction.tblProbeProdInfo (CustomerID, NumericID, Deadline) VALUES ('05', 31, '2026-12-20')");
  }
  // One entry per order: array, type, notes, with '-' for NULL notes. Without orders string_agg
  // gives NULL, which the tests see as an empty text. No sort order is needed as the tests place
  // at most one order at a time.
  static std::string Orders() {
    return Sql(
        "SELECT string_agg(KIVID || ':' || HybTypeID || ':' || coalesce(Notes, '-'), ',') FROM "
        "kivproduction.tblHybridization");
  }
};

TEST_F(OrderDialog, ReturnFromAScannerPressesNoButtonAndTheDialogNamesNoDefaultButton) {
  TestOrderDialog dialog;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       // In the reply the high word says that a default button is known and the
                       // low word carries its id. Here the low word is 0, so no button is named
                       // for Return to press.
                       EXPECT_EQ(platform::ui::SendMessage(&d, receiving::DM_GETDEFID), receiving::DC_HASDEFID << 16);
                       // A scanner types the barcode and its end key into the box holding the focus.
                       EXPECT_TRUE(arrabel::testing::TypeInto(d, receiving::IDC_HYBORDER_NOTES, "05K00011\n"));
                       // Pending events are handled before the check, so a close that was merely
                       // queued would show.
                       QApplication::processEvents();
                       EXPECT_TRUE(d.isVisible());
                       EXPECT_TRUE(ClickOn(d, platform::IDOK));  // nothing ordered: it ends at once
                     }),
            platform::IDOK);
  EXPECT_EQ(Orders(), "");
}

TEST_F(OrderDialog, CancelWithOrdersAsksAndUndoesThemOrStaysOpenWithThem) {
  TestOrderDialog dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       auto& order = static_cast<TestOrderDialog&>(d);
                       order.ShowSamples();
                       EXPECT_TRUE(arrabel::testing::TypeInto(d, receiving::IDC_HYBORDER_NOTES, "first"));
                       EXPECT_TRUE(ClickOn(d, kOrderButton));
                       EXPECT_EQ(order.Transaction().GetCount(), 1);
                       // The order is in the database while the dialog is still open, which is why
                       // cancelling has to undo it and cannot just forget it.
                       EXPECT_EQ(Orders(), "11:3:first");
                       // Cancel in this box refers to the undo, not to the dialog: the dialog
                       // stays open and keeps its order.
                       boxes.Expect("Would you like to undo the transacion?\nOK will undo all previous orders.",
                                    platform::IDCANCEL);
                       EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
                       EXPECT_TRUE(d.isVisible());
                       EXPECT_EQ(order.Transaction().GetCount(), 1);
                       // Answered with OK the same question removes the order and ends the dialog
                       // with IDCANCEL.
                       boxes.Expect("Would you like to undo the transacion?", platform::IDOK);
                       EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
                     }),
            platform::IDCANCEL);
  EXPECT_EQ(Orders(), "");
  // Undoing covers the array's state as well as the order row: it reads 24 again, as seeded.
  EXPECT_EQ(Sql("SELECT CurState FROM kivproduction.tblKIVProdInfo WHERE NumericID = 11"), "24");
}

TEST_F(OrderDialog, FinishingOffersTheOrderOnShowAndAFailedMoveIsUndoneOnlyWhenTheUserSaysSo) {
  receiving_test::RegisterLibrary("Receiving");
  TestOrderDialog dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       auto& order = static_cast<TestOrderDialog&>(d);
                       order.ShowSamples();
                       // The order on show may be included; declined, nothing is ordered and the dialog ends.
                       boxes.Expect("Would you like to include in your \norder the hyb currently displayed?",
                                    platform::IDNO);
                       EXPECT_TRUE(ClickOn(d, platform::IDOK));
                       // The counter shows that declining did not even try to order; an empty
                       // table alone could also follow from a failed order.
                       EXPECT_EQ(order.ordered, 0);
                     }),
            platform::IDOK);
  EXPECT_EQ(Orders(), "");
  // With an order that takes samples from the store the move fails.
  TestOrderDialog second;
  EXPECT_EQ(RunModal(second,
                     [&](Dialog& d) {
                       auto& order = static_cast<TestOrderDialog&>(d);
                       // The array alone is picked and no samples are shown, so finishing asks
                       // nothing about a displayed hyb and goes straight to the move.
                       order.PickArray();
                       receiving::Hybridization h;
                       // The second database is the store, unlike in OrderDisplayedHyb(), where
                       // the customer fills both places.
                       order.FillHybridization(h, receiving::CustomerDatabase{"05", "Cust01", "Lab A", 9105},
                                               receiving::CustomerDatabase{"02", "KIVStore", "Store Room", 9102});
                       h.SetProbeID(1, 41);
                       h.SetProbeID(2, 42);
                       // Sample 1 is marked as coming from the store, which is what makes
                       // finishing need a store transfer.
                       h.SetProbeFromStore(1, 1);
                       ASSERT_EQ(order.Transaction().AddOrder(h, 0), 1);
                       // Two rounds on the same dialog: refusing the undo keeps it open with its
                       // order, so Finish can be pressed again; accepting it removes the order and
                       // ends the dialog.
                       for (int answer : {platform::IDCANCEL, platform::IDOK}) {
                         boxes.Expect("Could not add export request to queue.  store transfer is not installed");
                         // The boxes come in this order, the reason first and then the question.
                         // The answer of the round belongs to the question.
                         boxes.Expect("Your transaction failed.\nWould you like to undo the transacion?", answer);
                         EXPECT_TRUE(ClickOn(d, platform::IDOK));
                         if (answer == platform::IDCANCEL) {
                           EXPECT_TRUE(d.isVisible());
                           EXPECT_EQ(Orders(), "11:3:-");
                         }
                       }
                     }),
            platform::IDOK);
  // The dialog ended with IDOK although the order was undone, so a caller cannot take IDOK as
  // proof that orders exist.
  EXPECT_EQ(Orders(), "");
}

TEST_F(OrderDialog, TheBatchBarcodeComesFromTheCustomerOrTheStoreAndAQuoteStaysInsideTheText) {
  TestOrderDialog dialog;
  RunModal(dialog, [&](Dialog& d) {
    auto& order = static_cast<TestOrderDialog&>(d);
    struct Case {
      const char* barcode;
      const char* batch;
    } cases[] = {{"02K00120", "02B00005"}, {"05K00011", "<Not available>"}, {"x' OR ''='", "<Not available>"}};
    for (const Case& c : cases) {
      // The call returns 1 even when no batch is found; the outcome is in BatchBarcode(). For
      // "02K00120" the path is array 120 of the store, its batch 5, then barcode 02B00005. The
      // text with quotes, if joined into the statement unescaped, would form a condition true for
      // every row.
      EXPECT_EQ(order.GetBatchBarcode(c.barcode), 1);
      EXPECT_EQ(order.BatchBarcode(), c.batch) << c.barcode;
    }
    arrabel::testing::SaveScreenshot(d, "hyb_order_base");
    // Nothing was ordered, so cancelling asks no question and no box is scripted.
    EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
  });
}

}  // namespace
