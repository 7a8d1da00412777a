// The edit-or-cancel dialog driven offscreen: the open orders it lists, the
// actions each order allows, cancelling with and without returning the
// array to the store, and editing in the dialog of the order's kind.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <string>

#include "dialogs/tests/support/Modal.h"
#include "receiving/tests/hyb/HybWorld.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::ClickOn;
using panelry_test::OnNextModal;
using panelry_test::RunModal;
using platform::ui::Dialog;
using receiving::EditOrderDlg;
using receiving_hyb_test::ChooseByMouse;
using receiving_hyb_test::Column;
using receiving_test::Sql;

// Open orders: own array 11 (standard, HYBORDER), own 12 (QC, already
// hybridized) and the customer's copy -120 of store array 120 (HYBORDER);
// 13 is billed and 14 belongs to another customer.
class EditOrder : public receiving_hyb_test::HybWorld {
 protected:
  // The base fixture runs first because it inserts the arrays, samples and production rows that
  // the statements here refer to. An UPDATE that ran before it would match no row and leave the
  // arrays at 24 (RTH).
  void SetUp() override {
    HybWorld::SetUp();
    // An order counts as open while its BillCode is NULL, so 13 with code 77 stays off the list.
    // Satellite 3 is "North" and 0 stands for none. The store's array 120 is known twice, as
    // ('02', 120) in the store and as ('05', -120) for the customer. Both rows start at state 23,
    // and Class 1 in the store is what a return has to set back to 0.
    Sql("INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID, HybTypeID, Probe1ID, Probe2ID, Contact, "
        "Notes, SatelliteID, BillCode) VALUES ('05', 11, 1, 31, 32, 'Ann', 'n11', 3, NULL),"
        " ('05', 12, 3, 31, 32, 'Bo', NULL, 0, NULL), ('05', -120, 1, 31, 32, NULL, NULL, 0, NULL),"
        " ('05', 13, 1, 31, 32, NULL, NULL, 0, 77), ('06', 14, 1, 31, 32, NULL, NULL, 0, NULL);"
        "UPDATE kivproduction.tblKIVProdInfo SET CurState = 23 WHERE (CustomerID, NumericID) IN (('05', 11), ('05', "
        "13), ('02', 120));"
        "UPDATE kivproduction.tblKIVProdInfo SET CurState = 6 WHERE CustomerID = '05' AND NumericID = 12;"
        "INSERT INTO kivproduction.tblKIVProdInfo (CustomerID, NumericID, Barcode, CurState) VALUES"
        " ('05', -120, '02K00120', 23), ('06', 14, '06K00014', 23);"
        "INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID, Class) VALUES (-120, '02K00120', 5, 0);"
        "UPDATE kivstore.tblKIV SET Class = 1 WHERE NumericID = 120");
  }
  // Gives the edit, cancel and return buttons in that order, each as "on " or "off " with a star
  // before the chosen one. "*on on off " means edit is chosen, cancel is possible and return is
  // not. The trailing space belongs to the text, and a disabled button can carry the star too.
  static std::string Actions(Dialog& d) {
    std::string out;
    for (int id :
         {receiving::IDC_EDIT_ACTION_EDIT, receiving::IDC_EDIT_ACTION_CANCEL, receiving::IDC_EDIT_ACTION_RETURN})
      out += std::string(d.IsItemChecked(id) ? "*" : "") + (d.IsItemEnabled(id) ? "on " : "off ");
    return out;
  }
};

// What is allowed follows from the array's state and origin: own array 11 at state 23 can be
// edited or cancelled, the store copy -120 at 23 can also be returned, and 12 at state 6 (HYB) can
// just be edited.
TEST_F(EditOrder, ListsTheUnbilledOrdersAndOffersWhatEachOrderAllows) {
  EditOrderDlg dialog;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       // Column 1 holds the barcode. Comparing the joined text checks the row
                       // order as well as the absence of 05K00013 (billed) and 06K00014 (customer
                       // "06").
                       EXPECT_EQ(Column(d, receiving::IDC_EDIT_ORDERS, 1), "02K00120,05K00011,05K00012");
                       const struct {
                         const char* barcode;
                         const char* actions;
                         const char* probe1;
                         const char* contact;
                         const char* type;
                         const char* satellite;
                       } cases[] = {
                           {"05K00011", "*on on off ", "05P00031", "Ann", "Standard", "North"},
                           {"02K00120", "*on on on ", "05P00031", "", "Standard", "<None>"},
                           {"05K00012", "*on off off ", "05P00031", "Bo", "Dye Swap QC", "<None>"},
                       };
                       // Edit is the choice from the start and each of these orders allows it, so
                       // the star stays on the first button through the whole loop.
                       for (const auto& c : cases) {
                         ChooseByMouse(d, receiving::IDC_EDIT_ORDERS, c.barcode, 1);
                         EXPECT_EQ(Actions(d), c.actions) << c.barcode;
                         EXPECT_EQ(d.ItemText(receiving::IDC_EDIT_PROBE1), c.probe1) << c.barcode;
                         EXPECT_EQ(d.ItemText(receiving::IDC_EDIT_PROBE2), "05P00032") << c.barcode;
                         EXPECT_EQ(d.ItemText(receiving::IDC_EDIT_CONTACT), c.contact) << c.barcode;
                         EXPECT_EQ(d.ItemText(receiving::IDC_EDIT_HYBTYPE), c.type) << c.barcode;
                         EXPECT_EQ(d.ItemText(receiving::IDC_EDIT_SATELLITE), c.satellite) << c.barcode;
                       }
                       // Returning is never offered for an own array: the choice falls back to cancelling.
                       ChooseByMouse(d, receiving::IDC_EDIT_ORDERS, "02K00120", 1);
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_EDIT_ACTION_RETURN));
                       ChooseByMouse(d, receiving::IDC_EDIT_ORDERS, "05K00011", 1);
                       // The star has moved from return to cancel and not back to edit, although
                       // edit is enabled here as well.
                       EXPECT_EQ(Actions(d), "on *on off ");
                       arrabel::testing::SaveScreenshot(d, "edit_order");
                       EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
                     }),
            platform::IDCANCEL);
}

// Both cancellations run in one dialog session, and the tables are read after it closes. The store
// copy -120 covers the return, and own array 11 covers the plain cancellation.
TEST_F(EditOrder, CancelsWithAndWithoutReturnToTheStoreAndNeverDeletesTheCustomersOwnArray) {
  EditOrderDlg dialog;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       ChooseByMouse(d, receiving::IDC_EDIT_ORDERS, "02K00120", 1);
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_EDIT_ACTION_RETURN));
                       EXPECT_TRUE(ClickOn(d, platform::IDOK));
                       // OK applies the chosen action and leaves the dialog open, so the next
                       // order can be handled without reopening it.
                       EXPECT_TRUE(d.isVisible());
                       EXPECT_EQ(
                           d.ItemText(receiving::IDC_EDIT_RESULT),
                           "Cancellation of hyb order for KIV 02K00120 succeeded.  Return to KivStore succeeded.");
                       // The cancelled order has left the list at once, which shows that the combo
                       // is refreshed after each applied action.
                       EXPECT_EQ(Column(d, receiving::IDC_EDIT_ORDERS, 1), "05K00011,05K00012");
                       ChooseByMouse(d, receiving::IDC_EDIT_ORDERS, "05K00011", 1);
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_EDIT_ACTION_CANCEL));
                       EXPECT_TRUE(ClickOn(d, platform::IDOK));
                       EXPECT_EQ(d.ItemText(receiving::IDC_EDIT_RESULT),
                                 "Cancellation of hyb order for KIV 05K00011 succeeded.");
                       EXPECT_EQ(Column(d, receiving::IDC_EDIT_ORDERS, 1), "05K00012");
                       EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
                     }),
            platform::IDCANCEL);
  // The orders of -120 and 11 are gone. Order 12 was not touched, and the billed 13 and customer
  // "06"'s 14 remain although the dialog never listed them.
  EXPECT_EQ(Sql("SELECT string_agg(CustomerID || ':' || KIVID, ',' ORDER BY CustomerID, KIVID) FROM "
                "kivproduction.tblHybridization"),
            "05:12,05:13,06:14");
  // After a return the store's row carries the ready state: 120 goes from 23 to 24.
  EXPECT_EQ(State("02", 120), "24");
  // The customer's production row for the copy is gone, so the query yields empty text instead of
  // a state.
  EXPECT_EQ(State("05", -120), "");
  EXPECT_EQ(State("05", 11), "24");
  EXPECT_EQ(Sql("SELECT Class FROM kivstore.tblKIV WHERE NumericID = 120"), "0");
  // The copy -120 is deleted from the customer's arrays as part of the return, while own array 11
  // must survive its cancellation.
  EXPECT_EQ(Sql("SELECT string_agg(NumericID::text, ',' ORDER BY NumericID) FROM cust01.tblKIV WHERE NumericID IN "
                "(-120, 11)"),
            "11");
  EXPECT_EQ(State("06", 14), "23");
}

// The order's hybridization type picks the dialog: 11 has type 1 (Standard) and opens the manual
// one, 12 has type 3 (Dye Swap QC) and opens the QC one.
TEST_F(EditOrder, EditsAStandardOrderInTheManualDialogAndAnyOtherKindInTheQcDialog) {
  EditOrderDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       ChooseByMouse(d, receiving::IDC_EDIT_ORDERS, "05K00011", 1);
                       // The handler has to be registered before OK is clicked below, because that
                       // click opens the edit dialog modally and the handler drives it from inside
                       // the click.
                       OnNextModal(
                           [&](Dialog& edit) {
                             EXPECT_EQ(edit.Title(), "Manual Hybridization Order");
                             EXPECT_EQ(edit.ItemText(receiving::IDC_ORDER_CONTACT), "Ann");
                             EXPECT_EQ(edit.ItemText(receiving::IDC_HYBORDER_NOTES), "n11");
                             EXPECT_EQ(edit.ItemText(receiving::IDC_MANUAL_EDIT_BARCODE), "05K00011");
                             EXPECT_EQ(edit.ItemText(receiving::IDC_MANUAL_SATELLITE), "North");
                             EXPECT_EQ(edit.ItemText(receiving::IDC_ORDER_BUTTON), "Change Order");
                             // In edit mode the order button, relabelled "Change Order", commits
                             // the change and the usual OK button is hidden.
                             EXPECT_FALSE(edit.IsItemShown(platform::IDOK));
                             EXPECT_TRUE(edit.IsItemShown(receiving::IDC_MANUAL_JOB_TICKET));
                             arrabel::testing::SaveScreenshot(edit, "manual_hyb_order_edit");
                             EXPECT_TRUE(arrabel::testing::ClearByKeys(edit, receiving::IDC_ORDER_CONTACT));
                             EXPECT_TRUE(arrabel::testing::TypeInto(edit, receiving::IDC_ORDER_CONTACT, "Cy"));
                             // The expected question is queued before the click that raises it.
                             // Its text comes from the order's row: samples 31 (label CY3) and 32
                             // (label cy5), and satellite 3, "North". Yes lets the change go
                             // through.
                             boxes.Expect(
                                 "Hybridize Arrays 05K00011 with:\n\nCy3 Probe 05P00031\nCy5 Probe 05P00032\n"
                                 "For Satellite 'North'",
                                 platform::IDYES);
                             EXPECT_TRUE(ClickOn(edit, receiving::IDC_ORDER_BUTTON));
                           },
                           &d);
                       EXPECT_TRUE(ClickOn(d, platform::IDOK));
                       EXPECT_EQ(d.ItemText(receiving::IDC_EDIT_RESULT),
                                 "Hybridization Order has been successfully changed.");
                       // The outer dialog shows the new contact without the order being chosen
                       // again, so it reads the order afresh after a change.
                       EXPECT_EQ(d.ItemText(receiving::IDC_EDIT_CONTACT), "Cy");

                       ChooseByMouse(d, receiving::IDC_EDIT_ORDERS, "05K00012", 1);
                       OnNextModal(
                           [&](Dialog& edit) {
                             EXPECT_EQ(edit.Title(), "QC Hybridization Order   ( Cust01 )");
                             EXPECT_EQ(edit.ItemText(receiving::IDC_QC_STATE), "Edit order mode.");
                             EXPECT_TRUE(ClickOn(edit, platform::IDCANCEL));
                           },
                           &d);
                       EXPECT_TRUE(ClickOn(d, platform::IDOK));
                       // Leaving the edit dialog with Cancel is reported as a result of its own
                       // and does not close the outer dialog.
                       EXPECT_EQ(d.ItemText(receiving::IDC_EDIT_RESULT), "Edit order cancelled");
                       EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
                     }),
            platform::IDCANCEL);
  // Just the contact changed from "Ann" to "Cy"; satellite 3 and sample 31 were written back as
  // they were.
  EXPECT_EQ(Sql("SELECT Contact || ':' || SatelliteID || ':' || Probe1ID FROM kivproduction.tblHybridization WHERE "
                "KIVID = 11"),
            "Cy:3:31");
  // Editing leaves the array on order at 23, unlike cancelling, which sets it to 24.
  EXPECT_EQ(State("05", 11), "23");
}

// A scanned barcode is typed key by key into the order box, ended with its
// end key; one not found, or one too long, brings back the barcode of the
// order shown, which stays chosen.
TEST_F(EditOrder, AnUnknownOrOverlongScannedBarcodeKeepsTheOrderShown) {
  EditOrderDlg dialog;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       ChooseByMouse(d, receiving::IDC_EDIT_ORDERS, "05K00011", 1);
                       ASSERT_EQ(d.ItemText(receiving::IDC_EDIT_CONTACT), "Ann");
                       hostrel::CSSDBCombo* orders = receiving_hyb_test::Combo(d, receiving::IDC_EDIT_ORDERS);
                       // 05K00099 has the usual eight characters but no order, so a message box
                       // tells the user. 05K00011X has nine and is turned down without a box, even
                       // though its first eight characters match a listed order.
                       const struct {
                         const char* scanned;
                         bool told;
                       } cases[] = {{"05K00099", true}, {"05K00011X", false}};
                       for (const auto& c : cases) {
                         SCOPED_TRACE(c.scanned);
                         // A fresh script for each case keeps the count of boxes shown below from
                         // including those of the case before.
                         BoxScript boxes;
                         if (c.told) boxes.Expect("Requested KIV not found.");
                         EXPECT_TRUE(arrabel::testing::ClearByKeys(*orders));
                         EXPECT_TRUE(arrabel::testing::TypeInto(*orders, std::string(c.scanned) + "\n"));
                         EXPECT_EQ(boxes.Shown().size(), c.told ? 1u : 0u);
                         for (const auto& box : boxes.Shown()) EXPECT_EQ(box.caption, "Edit Order");
                         EXPECT_EQ(orders->GetText(), "05K00011");
                         // Focus stays in the order box, so the next scan lands there again.
                         EXPECT_EQ(d.FocusedItem(), receiving::IDC_EDIT_ORDERS);
                         EXPECT_EQ(d.ItemText(receiving::IDC_EDIT_CONTACT), "Ann");
                       }
                       // The restored barcode is selected as a whole, so the keys of the next scan
                       // replace it instead of being added to it.
                       EXPECT_EQ(orders->Edit()->selectedText().toStdString(), "05K00011");
                       // Apply acts on the order still shown.
                       EXPECT_TRUE(arrabel::testing::ClickOn(d, receiving::IDC_EDIT_ACTION_CANCEL));
                       EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
                       EXPECT_EQ(d.ItemText(receiving::IDC_EDIT_RESULT),
                                 "Cancellation of hyb order for KIV 05K00011 succeeded.");
                       EXPECT_EQ(Column(d, receiving::IDC_EDIT_ORDERS, 1), "02K00120,05K00012");
                       EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
                     }),
            platform::IDCANCEL);
  EXPECT_EQ(State("05", 11), "24");
}

TEST_F(EditOrder, ACustomerWithoutOpenOrdersCanOnlyClose) {
  // Any bill code closes an order, so this leaves -120 as the customer's one open order.
  // Cancelling it in the dialog then empties the list while the dialog is up.
  Sql("UPDATE kivproduction.tblHybridization SET BillCode = 78 WHERE CustomerID = '05' AND KIVID IN (11, 12)");
  EditOrderDlg dialog;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       EXPECT_EQ(Column(d, receiving::IDC_EDIT_ORDERS, 1), "02K00120");
                       EXPECT_TRUE(d.IsItemEnabled(platform::IDOK));
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_EDIT_ACTION_CANCEL));
                       EXPECT_TRUE(ClickOn(d, platform::IDOK));
                       EXPECT_EQ(Column(d, receiving::IDC_EDIT_ORDERS, 1), "");
                       // With no order left all three actions are disabled, yet the star stays on
                       // cancel, the last choice made.
                       EXPECT_EQ(Actions(d), "off *off off ");
                       EXPECT_FALSE(d.IsItemEnabled(platform::IDOK));
                       EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
                     }),
            platform::IDCANCEL);
  // Cancelled without return: the customer's copy is back to ready, the store's array untouched.
  EXPECT_EQ(State("05", -120), "24");
  EXPECT_EQ(State("02", 120), "23");
}

// No handler drives the dialog here: DoModal has to return IDCANCEL by itself once the message box
// has been answered.
TEST_F(EditOrder, TheStoresOwnDatabaseIsRefused) {
  // Makes the store, customer "02", the current database, which must happen before the dialog is
  // run.
  ledgerin::ConfigureLedgerin("KIVStore", "02", "/data/kivstore", nullptr);
  EditOrderDlg dialog;
  BoxScript boxes;
  boxes.Expect("Orders not allowed in KIVStore database");
  EXPECT_EQ(dialog.DoModal(), platform::IDCANCEL);
}

}  // namespace
