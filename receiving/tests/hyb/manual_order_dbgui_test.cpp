// The manual order dialog driven offscreen: its lists from the database,
// an own and a store array ordered with their job tickets, and the refusal
// in the store's own database.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTableView>
#include <string>

#include "dialogs/tests/support/Modal.h"
#include "platform/core/Paths.h"
#include "printers/Ticketry.h"
#include "receiving/tests/hyb/HybWorld.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::ClickOn;
using arrabel::testing::ClickToCheck;
using arrabel::testing::PickComboItem;
using panelry_test::RunModal;
using platform::ui::Dialog;
using receiving::ManualHybOrderDlg;
using receiving_hyb_test::AcceptingQueue;
using receiving_hyb_test::ChooseByMouse;
using receiving_hyb_test::Column;
using receiving_hyb_test::Combo;
using receiving_test::Sql;

// Builds the exact text of the confirmation box, with samples 31 and 32 fixed in it, so a test
// that uses it must choose those two. The satellite line has to bring its own line break: "For
// Satellite 'North'\n" then gives that line, an empty line and the closing question.
std::string Question(const std::string& arrays, const std::string& satelliteLine) {
  return "You are about to order a hybridization.\n\nHybridize Arrays " + arrays +
         " with:\n\nCy3 Probe 05P00031\nCy5 Probe 05P00032\n" + satelliteLine + "\nDo you wish to proceed?";
}

// Gives the tests of this dialog their own suite name. The lambdas below capture by reference, so
// they can call the fixture's helpers while the dialog is open.
class ManualOrder : public receiving_hyb_test::HybWorld {};

// Store array 02K00120 ordered with samples 31 and 32, without a ticket.
void OrderStoreArray(Dialog& d, BoxScript& boxes) {
  // The ticket box starts checked, so it has to be cleared before the order button is clicked.
  EXPECT_TRUE(ClickToCheck(d, receiving::IDC_MANUAL_GENERATE_TICKET, false));
  // The design comes before the array because it decides which arrays are listed. The last
  // argument is the column in which the text is looked up: 1 for the barcodes and design names
  // here, 0 for the grades.
  ChooseByMouse(d, receiving::IDC_MANUAL_DESIGN, "Human", 1);
  ChooseByMouse(d, receiving::IDC_HYBORDER_ARRAY, "02K00120", 1);
  // Both samples are chosen in the same combo, and the label decides where each goes: 05P00031 is
  // labelled CY3 and becomes the first sample, 05P00032 is labelled cy5 and becomes the second.
  ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00031", 1);
  ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00032", 1);
  // The answer is scripted before the click, because the box opens during the click. The text
  // expects '<None>', so a caller that has chosen a satellite must set it back first.
  boxes.Expect(Question("02K00120", "For Satellite '<None>'\n"), platform::IDYES);
  EXPECT_TRUE(ClickOn(d, receiving::IDC_ORDER_BUTTON));
}

TEST_F(ManualOrder, ListsDesignsGradesOwnArraysAndSamplesLabelledCy3OrCy5InAnyCase) {
  ManualHybOrderDlg dialog;
  // The lambda drives the dialog while it is open and has to end with a click that closes it. The
  // result of that click is what RunModal returns.
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       EXPECT_EQ(Column(d, receiving::IDC_MANUAL_DESIGN, 1), "Human,Mouse");
                       // Column 2 marks a store design: Human is 1 and also lists the store's
                       // arrays, Mouse is 0 and lists only the customer's.
                       EXPECT_EQ(Column(d, receiving::IDC_MANUAL_DESIGN, 2), "1,0");
                       // Display order, "Customer" chosen though it is not first.
                       EXPECT_EQ(Column(d, receiving::IDC_ORDER_GRADE, 0), "Premium,Customer,Seconds,Scrap");
                       EXPECT_EQ(Combo(d, receiving::IDC_ORDER_GRADE)->GetText(), "Customer");
                       // 05P00033 is absent because it is labelled Cy7. The labels in column 3
                       // appear as stored, so the filter has to accept "CY3", "Cy3" and "cy5"
                       // alike.
                       EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_PROBES, 1), "05P00034,05P00032,05P00031");
                       EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_PROBES, 3), "Cy3,cy5,CY3");
                       EXPECT_EQ(d.ItemText(receiving::IDC_MANUAL_ORDER_LINE), "<Manual Order>");
                       EXPECT_EQ(d.IsItemChecked(receiving::IDC_MANUAL_GENERATE_TICKET), 1);
                       EXPECT_EQ(d.GetCount(receiving::IDC_MANUAL_SATELLITE), 3);  // <None>, North, South
                       ChooseByMouse(d, receiving::IDC_MANUAL_DESIGN, "Mouse", 1);
                       // Grade 1 at "Lab A" only: not 15 (grade 2), not 16 (elsewhere).
                       EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_ARRAY, 1), "05K00011,05K00012");
                       // Choosing a design also chooses its first array. Later tests rely on this
                       // when they order 05K00011 without picking an array.
                       EXPECT_EQ(Combo(d, receiving::IDC_HYBORDER_ARRAY)->GetText(), "05K00011");
                       EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_ARRAY, 3), "05B00001,05B00001");
                       arrabel::testing::SaveScreenshot(d, "manual_hyb_order");
                       EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
                     }),
            platform::IDCANCEL);
}

TEST_F(ManualOrder, AStoreDesignListsTheCustomersArraysOfItsNegatedIdThenTheStoresOwn) {
  ManualHybOrderDlg dialog;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       ChooseByMouse(d, receiving::IDC_MANUAL_DESIGN, "Human", 1);
                       EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_ARRAY, 1), "05K00013,05K00014,02K00120,02K00121");
                       // Column 2 tells whose array a row is: 0 for the customer's, 1 for the
                       // store's. The difference matters when ordering, since a row marked 1 is
                       // saved under its negated number.
                       EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_ARRAY, 2), "0,0,1,1");
                       ChooseByMouse(d, receiving::IDC_ORDER_GRADE, "Seconds", 0);
                       // The design is chosen again after the grade, so the list is read only
                       // after a fresh fill with "Seconds". No Human array has that grade, and the
                       // result is an empty list rather than a message.
                       ChooseByMouse(d, receiving::IDC_MANUAL_DESIGN, "Human", 1);
                       EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_ARRAY, 1), "");
                       EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
                     }),
            platform::IDCANCEL);
}

TEST_F(ManualOrder, OrdersAnOwnAndAStoreArrayPrintsTheirTicketsAndFinishingMovesTheStoreArray) {
  // Finishing with a store array sends a move to the request queue. The system's own queue refuses
  // it, as the next test shows, so one that accepts and logs the calls is needed here.
  receiving_hyb_test::UseAcceptingQueue();
  ManualHybOrderDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       ChooseByMouse(d, receiving::IDC_MANUAL_DESIGN, "Mouse", 1);
                       // Without samples nothing is asked.
                       boxes.Expect("Please select Cy3 Probe");
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_ORDER_BUTTON));
                       ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00031", 1);
                       ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00032", 1);
                       // The label is shown as the database spells it, "CY3", while the question
                       // box has the fixed wording "Cy3 Probe".
                       EXPECT_EQ(d.ItemText(receiving::IDC_HYBORDER_PROBE1_LABEL), "CY3");
                       EXPECT_EQ(d.ItemText(receiving::IDC_HYBORDER_PROBE2_NAME), "Brain");
                       // The apostrophe is deliberate test data: the name has to come back
                       // unchanged both from the saved order and on the printed ticket.
                       EXPECT_TRUE(arrabel::testing::TypeInto(d, receiving::IDC_ORDER_CONTACT, "Dr. O'Neil"));
                       EXPECT_TRUE(PickComboItem(d, receiving::IDC_MANUAL_SATELLITE, "North"));
                       // Answering No writes nothing and keeps the choices, so the next click asks
                       // the same question again with no new input.
                       boxes.Expect(Question("05K00011", "For Satellite 'North'\n"), platform::IDNO);
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_ORDER_BUTTON));
                       EXPECT_EQ(receiving_hyb_test::HybWorld::Orders(), "");
                       boxes.Expect(Question("05K00011", "For Satellite 'North'\n"), platform::IDYES);
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_ORDER_BUTTON));
                       // The fields follow the columns of the order row: customer, array, type
                       // after the two samples, then satellite and contact. Here array 11 has
                       // samples 31 and 32, type 1 and satellite 3, which is North.
                       EXPECT_EQ(receiving_hyb_test::HybWorld::Orders(), "05:11:31:32:1:3:Dr. O'Neil:-");
                       // Ordering sets the array to state 23. The undo tests below show that 24 is
                       // the state it had before.
                       EXPECT_EQ(receiving_hyb_test::HybWorld::State("05", 11), "23");
                       // The ticket carries the satellite's name where the order row holds its
                       // number 3. With no customer order behind it, the order barcode stays empty
                       // and the order number is the text of the dialog's order line.
                       ExpectTicket(1, kHybTemplate,
                                    {{"KIVBarcode", "05K00011"},
                                     {"BatchBarcode", "05B00001"},
                                     {"Customer", "Cust01"},
                                     {"Probe1Barcode", "05P00031"},
                                     {"Probe2Barcode", "05P00032"},
                                     {"ArrayType", "Mouse"},
                                     {"OrderBarcode", ""},
                                     {"HybOrderNumber", "<Manual Order>"},
                                     {"HybType", "Standard"},
                                     {"Investigator", "Dr. O'Neil"},
                                     {"SpecialInstructions", ""},
                                     {"Satellite", "North"}},
                                    "05K00011");
                       // The ordered array has left the list, the samples are cleared.
                       EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_ARRAY, 1), "05K00012");
                       // Cleared samples mean that the next order must choose both again, which
                       // OrderStoreArray does.
                       EXPECT_EQ(d.ItemText(receiving::IDC_HYBORDER_PROBE1_ID), "");

                       // A store array, without a ticket and without a satellite.
                       EXPECT_TRUE(PickComboItem(d, receiving::IDC_MANUAL_SATELLITE, "<None>"));
                       OrderStoreArray(d, boxes);
                       // The count is still the one ticket of the first order, so clearing the box
                       // really suppressed the second.
                       EXPECT_TRUE(NoMoreTicketsThan(1));
                       // The store array changes state as soon as it is ordered, before the dialog
                       // is finished with OK.
                       EXPECT_EQ(receiving_hyb_test::HybWorld::State("02", 120), "23");
                       EXPECT_TRUE(ClickOn(d, platform::IDOK));
                     }),
            platform::IDOK);
  // The store array is saved under customer 05 with its number negated, and -120 sorts before 11
  // although it was ordered second. '<None>' is stored as satellite 0. The contact was typed once
  // and is kept for the second order.
  EXPECT_EQ(Orders(), "05:-120:31:32:1:0:Dr. O'Neil:-,05:11:31:32:1:3:Dr. O'Neil:-");
  // One move makes two passes: the first, with "16=E", names the store's place and database, the
  // second, with "16=I", the customer's. Both name array 120 by number and barcode, and "call 22"
  // comes once at the end. The customer's own array 11 leaves no entry. The whole log is compared,
  // so the order of the calls counts too.
  const std::vector<std::string> move = {"call 18",    "2=Store Room", "3=02",    "4=KIVStore", "11=1",     "12=1",
                                         "16=E",       "13=0",         "14=",     "call 17",    "6=KIV",    "7=120",
                                         "8=02K00120", "call 19",      "2=Lab A", "3=05",       "4=Cust01", "11=1",
                                         "12=1",       "13=0",         "14=",     "16=I",       "call 17",  "6=KIV",
                                         "7=120",      "8=02K00120",   "call 19", "call 22"};
  EXPECT_EQ(AcceptingQueue::log, move);
}

TEST_F(ManualOrder, AStoreArrayTheRequestQueueRefusesToMoveIsUndoneWhenTheUserSaysSo) {
  ManualHybOrderDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       OrderStoreArray(d, boxes);
                       // The order and the new state are already in the database while the dialog
                       // is open, so a refused move needs a real undo and not just a discarded
                       // form.
                       EXPECT_EQ(Orders(), "05:-120:31:32:1:0:-:-");
                       EXPECT_EQ(State("02", 120), "23");
                       // The system's request queue refuses every move.
                       boxes.Expect("Could not add export request to queue.  store transfer is not installed");
                       boxes.Expect("Your transaction failed.\nWould you like to undo the transacion?", platform::IDOK);
                       EXPECT_TRUE(ClickOn(d, platform::IDOK));
                     }),
            platform::IDOK);
  // The undo deletes the order row and puts the array back from 23 to 24, yet the dialog still
  // closed with IDOK. That result alone therefore does not prove that orders were kept.
  EXPECT_EQ(Orders(), "");
  EXPECT_EQ(State("02", 120), "24");
}

TEST_F(ManualOrder, ADatabaseOfClassTwoNeedsASatelliteAndClosingByTheTitleBarUndoesTheOrdersAsCancelDoes) {
  // The class is the only change from the other tests, where '<None>' is accepted and saved as 0.
  // It is set before the dialog opens.
  Sql("UPDATE kivconfig.tblObjects SET Class = 2 WHERE BrontelID = '05'");
  ManualHybOrderDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       ChooseByMouse(d, receiving::IDC_MANUAL_DESIGN, "Mouse", 1);
                       ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00031", 1);
                       ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00032", 1);
                       EXPECT_TRUE(PickComboItem(d, receiving::IDC_MANUAL_SATELLITE, "<None>"));
                       // The refusal replaces the confirmation question, so no question is
                       // scripted for this click. The design and samples survive it, and picking a
                       // satellite is enough to order afterwards.
                       boxes.Expect("Please select a satellite.");
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_ORDER_BUTTON));
                       EXPECT_EQ(Orders(), "");
                       EXPECT_TRUE(PickComboItem(d, receiving::IDC_MANUAL_SATELLITE, "South"));
                       EXPECT_TRUE(ClickToCheck(d, receiving::IDC_MANUAL_GENERATE_TICKET, false));
                       boxes.Expect(Question("05K00011", "For Satellite 'South'\n"), platform::IDYES);
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_ORDER_BUTTON));
                       EXPECT_EQ(Orders(), "05:11:31:32:1:4:-:-");
                       // Cancelling the undo question cancels the closing as well: the dialog
                       // stays visible and the order stays saved.
                       boxes.Expect("Would you like to undo the transacion?", platform::IDCANCEL);
                       EXPECT_TRUE(arrabel::testing::CloseByTitleBar(d));
                       EXPECT_TRUE(d.isVisible());
                       // Agreeing to the undo removes the order and lets the dialog close, this
                       // time with IDCANCEL.
                       boxes.Expect("Would you like to undo the transacion?", platform::IDOK);
                       EXPECT_TRUE(arrabel::testing::CloseByTitleBar(d));
                     }),
            platform::IDCANCEL);
  EXPECT_EQ(Orders(), "");
  EXPECT_EQ(State("05", 11), "24");
}

TEST_F(ManualOrder, EditingAnOrderWhoseArrayIsHybridizedChangesOnlyItsContactNotesAndSatellite) {
  // The row is inserted directly, with satellite 3 (North), and the array is put in state 6, the
  // state in which the dialog locks the type and the samples.
  Sql("INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID, HybTypeID, Probe1ID, Probe2ID, Contact, Notes, "
      "SatelliteID, OrderHybID) VALUES ('05', 12, 1, 31, 32, 'Ann', 'old', 3, 0);"
      "UPDATE kivproduction.tblKIVProdInfo SET CurState = 6 WHERE CustomerID = '05' AND NumericID = 12");
  ManualHybOrderDlg dialog;
  // Edit mode has to be set up before the dialog is shown. ASSERT ends the test on failure, since
  // the steps below make sense only with the order loaded.
  ASSERT_EQ(dialog.InitForEdit(12, "05K00012"), 1);
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_HYBORDER_TYPE));
                       EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_HYBORDER_PROBES));
                       EXPECT_EQ(d.ItemText(receiving::IDC_MANUAL_ORDER_LINE), "<Manual Order>");
                       EXPECT_EQ(d.ItemText(receiving::IDC_HYBORDER_PROBE1_ID), "05P00031");
                       // The stored note 'old' is removed first, so that the saved text is exactly
                       // what is typed next.
                       EXPECT_TRUE(arrabel::testing::ClearByKeys(d, receiving::IDC_HYBORDER_NOTES));
                       EXPECT_TRUE(arrabel::testing::TypeInto(d, receiving::IDC_HYBORDER_NOTES, "new"));
                       EXPECT_TRUE(PickComboItem(d, receiving::IDC_MANUAL_SATELLITE, "South"));
                       boxes.Expect(Question("05K00012", "For Satellite 'South'\n"), platform::IDYES);
                       // In edit mode the order button saves and closes the dialog with IDOK. No
                       // click on OK follows, unlike when ordering, where the dialog stays open
                       // for further orders.
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_ORDER_BUTTON));
                     }),
            platform::IDOK);
  EXPECT_EQ(dialog.ResultMessage(), "Hybridization Order has been successfully changed.");
  // Only the satellite differs from the inserted row, 3 having become 4. The contact 'Ann' was not
  // touched and must survive the save.
  EXPECT_EQ(Orders(), "05:12:31:32:1:4:Ann:-");
  EXPECT_EQ(Sql("SELECT Notes FROM kivproduction.tblHybridization WHERE KIVID = 12"), "new");
  // An edit must not set the state to 23 as a new order does: the array stays at 6.
  EXPECT_EQ(State("05", 12), "6");
}

TEST_F(ManualOrder, TheRegisteredJobTicketObjectGetsTheOrderAndItsAnswerIsShown) {
  // Without the template the ticket cannot be printed. The ticket box is left checked, so the
  // order runs into that failure.
  std::filesystem::remove_all(TemplateFolder());
  ManualHybOrderDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       ChooseByMouse(d, receiving::IDC_MANUAL_DESIGN, "Mouse", 1);
                       ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00031", 1);
                       ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00032", 1);
                       boxes.Expect(Question("05K00011", "For Satellite '<None>'\n"), platform::IDYES);
                       // No template lies on the server share here.
                       boxes.Expect(std::string("Unable to print to Excel.\n") + ticketry::kHybTemplateUnavailable);
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_ORDER_BUTTON));
                       EXPECT_TRUE(ClickOn(d, platform::IDOK));
                     }),
            platform::IDOK);
  // A failed ticket does not take the order back: the row is saved, and the user is only told
  // about the printing.
  EXPECT_EQ(Orders(), "05:11:31:32:1:0:-:-");
  EXPECT_EQ(TicketsShown(), 0u);
}

TEST_F(ManualOrder, FindTakesTheSampleChosenInTheSampleSearchWhenItIsListedAndStillExists) {
  ManualHybOrderDlg dialog;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       // In turn: the sample chosen in the search (none: cancelled), whether it is
                       // deleted meanwhile, and what the order dialog shows then.
                       const struct {
                         const char* chosen;
                         bool deleted;
                         // A null refusal means that no message box is expected in that case.
                         const char* refusal;
                         const char* probe1;
                         const char* probe2;
                         const char* listed;
                       } cases[] = {
                           {"05P00031", false, nullptr, "05P00031", "", "05P00034,05P00032,05P00031"},
                           {"05P00032", false, nullptr, "05P00031", "05P00032", "05P00034,05P00032,05P00031"},
                           // Labelled Cy7: not a sample of the list.
                           {"05P00033", false, nullptr, "05P00031", "05P00032", "05P00034,05P00032,05P00031"},
                           {nullptr, false, nullptr, "05P00031", "05P00032", "05P00034,05P00032,05P00031"},
                           {"05P00034", true,
                            "This probe has been deleted from the database.\nThe list of probes will be refreshed.", "",
                            "", "05P00032,05P00031"},
                       };
                       // The cases share one dialog, so their expected values build on each other:
                       // 05P00031 fills the first sample, 05P00032 adds the second, and the
                       // unlisted and cancelled searches leave both. The deleted 05P00034 then
                       // clears both samples and drops out of the list. Reordering the rows would
                       // break them.
                       for (const auto& c : cases) {
                         SCOPED_TRACE(c.chosen ? c.chosen : "cancelled");
                         // Proves that the search was opened. In the cancelled case the dialog
                         // looks the same as if Find had done nothing.
                         bool searched = false;
                         // The answer has to be in place before Find is clicked, because the click
                         // opens the search. The deletion happens behind the dialog's back, so its
                         // list still holds a sample that no longer exists.
                         receiving_hyb_test::AnswerSampleSearch(d, c.chosen, &searched, [&] {
                           if (c.deleted)
                             Sql(std::string("DELETE FROM cust01.tblProbe WHERE Barcode = '") + c.chosen + "'");
                         });
                         BoxScript boxes;
                         if (c.refusal) boxes.Expect(c.refusal);
                         EXPECT_TRUE(ClickOn(d, receiving::IDC_ORDER_FIND));
                         EXPECT_TRUE(searched);
                         EXPECT_EQ(d.ItemText(receiving::IDC_HYBORDER_PROBE1_ID), c.probe1);
                         EXPECT_EQ(d.ItemText(receiving::IDC_HYBORDER_PROBE2_ID), c.probe2);
                         EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_PROBES, 1), c.listed);
                         // Only a sample that was taken over is shown in the combo. 05P00033 needs
                         // its own exclusion, since it is passed over without a message and so has
                         // no refusal to test for.
                         if (c.chosen && !c.refusal && std::string(c.chosen) != "05P00033") {
                           EXPECT_EQ(Combo(d, receiving::IDC_HYBORDER_PROBES)->GetText(), c.chosen);
                           // The text is selected as a whole, so typing next would replace it
                           // rather than add to it.
                           EXPECT_EQ(Combo(d, receiving::IDC_HYBORDER_PROBES)->Edit()->selectedText().toStdString(),
                                     c.chosen);
                         }
                       }
                       EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
                     }),
            platform::IDCANCEL);
}

TEST_F(ManualOrder, ScannedSampleAndArrayBarcodesChooseTheirRowsAndTheScannedArrayIsOrdered) {
  receiving_hyb_test::UseAcceptingQueue();
  ManualHybOrderDlg dialog;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       ChooseByMouse(d, receiving::IDC_MANUAL_DESIGN, "Human", 1);
                       const struct {
                         int combo;
                         const char* scanned;
                         // What the combo shows after the scan. An accepted scan stays as it was
                         // read, such as "05p00032" in lower case, while the sample field shows
                         // the database's "05P00032". After a refusal the chosen row's own barcode
                         // returns, in upper case.
                         const char* text;
                         const char* refusal;
                         const char* probe1;
                         const char* probe2;
                       } cases[] = {
                           {receiving::IDC_HYBORDER_PROBES, "05p00032", "05p00032", nullptr, "", "05P00032"},
                           // Refused: the chosen row's barcode is shown again.
                           {receiving::IDC_HYBORDER_PROBES, "05P00033", "05P00032", "Requested Barcode not found.", "",
                            "05P00032"},
                           {receiving::IDC_HYBORDER_PROBES, "05P00031", "05P00031", nullptr, "05P00031", "05P00032"},
                           {receiving::IDC_HYBORDER_ARRAY, "02K00121", "02K00121", nullptr, "05P00031", "05P00032"},
                           // An array of another design is not listed.
                           {receiving::IDC_HYBORDER_ARRAY, "05K00011", "02K00121", "Requested Barcode not found.",
                            "05P00031", "05P00032"},
                       };
                       // These cases also run on one dialog and depend on their order. The Cy5
                       // sample is scanned first and fills the second field while the first is
                       // still empty, which shows that the label and not the sequence picks the
                       // field.
                       for (const auto& c : cases) {
                         BoxScript boxes;
                         if (c.refusal) boxes.Expect(c.refusal);
                         receiving_hyb_test::Scan(d, c.combo, c.scanned);
                         EXPECT_EQ(Combo(d, c.combo)->GetText(), c.text) << c.scanned;
                         // Checks the title of the boxes that appeared. For an accepted scan there
                         // are none and the loop does nothing.
                         for (const auto& box : boxes.Shown()) EXPECT_EQ(box.caption, "Hybridization") << c.scanned;
                         EXPECT_EQ(d.ItemText(receiving::IDC_HYBORDER_PROBE1_ID), c.probe1) << c.scanned;
                         EXPECT_EQ(d.ItemText(receiving::IDC_HYBORDER_PROBE2_ID), c.probe2) << c.scanned;
                       }
                       EXPECT_TRUE(ClickToCheck(d, receiving::IDC_MANUAL_GENERATE_TICKET, false));
                       BoxScript boxes;
                       // The question names 02K00121 and not 05K00013, the first Human array, so
                       // the scan really changed the chosen row and not just the text.
                       boxes.Expect(Question("02K00121", "For Satellite '<None>'\n"), platform::IDYES);
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_ORDER_BUTTON));
                       EXPECT_TRUE(ClickOn(d, platform::IDOK));
                     }),
            platform::IDOK);
  // The scanned row is the store's: the store's array is ordered and moved.
  EXPECT_EQ(Orders(), "05:-121:31:32:1:0:-:-");
  EXPECT_EQ(State("02", 121), "23");
  // The same number of entries as the full log for 02K00120 above: one store array, moved once.
  EXPECT_EQ(AcceptingQueue::log.size(), 28u);
}

TEST_F(ManualOrder, TheStoresOwnDatabaseIsRefused) {
  // Makes the store's database the current one before the dialog is created.
  ledgerin::ConfigureLedgerin("KIVStore", "02", "/data/kivstore", nullptr);
  ManualHybOrderDlg dialog;
  BoxScript boxes;
  boxes.Expect("Please select Customer database");
  // DoModal is called directly, without a driving lambda, because the refusal ends the dialog by
  // itself with IDCANCEL and there is nothing to click but the message.
  EXPECT_EQ(dialog.DoModal(), platform::IDCANCEL);
}

}  // namespace
