// The QC order dialog driven offscreen: the availability of a batch's
// arrays, the probe type warning, samples from the store flagged for
// transfer unless the customer already holds them, and the QC job ticket.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <string>

#include "dialogs/tests/support/Modal.h"
#include "platform/core/Paths.h"
#include "receiving/tests/hyb/HybWorld.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::ClickOn;
using arrabel::testing::PickComboItem;
using panelry_test::RunModal;
using platform::ui::Dialog;
using receiving::QCHybOrderDlg;
using receiving_hyb_test::AcceptingQueue;
using receiving_hyb_test::ChooseByMouse;
using receiving_hyb_test::Column;
using receiving_test::Sql;

// Batch 2 holds 13 (ready), 14 (ordered with samples 31 and 32), 15 (sold,
// class 1) and 16 (just fabricated). The store offers samples 41 and 42 of
// type "Total RNA"; the customer already holds 42 as -42.
class QcOrder : public receiving_hyb_test::HybWorld {
 protected:
  // Builds on the base world, whose customer, arrays and samples must exist before the updates
  // below can change them. The probe types and fabrication rows are deleted first, so the exact
  // lists the tests compare hold just the rows inserted here.
  void SetUp() override {
    HybWorld::SetUp();
    // The two grades differ on purpose for arrays 14 (1 and 2) and 16 (4 and 1). The array list
    // shows them as Customer and Seconds, in step with DurovivedGrade: 1 is Customer, 2 Premium, 4
    // Seconds. Customer row -42 carries the barcode of store row 42; the negated number marks a
    // sample that came from the store. Array 14 gets both state 23 and a hybridization row, so it
    // reads as ordered, while 15 reads as hybridized through its class.
    Sql("DELETE FROM cust01.tblProbeType; DELETE FROM kivstore.tblProbeType; DELETE FROM kivstat.tblKivFab;"
        "INSERT INTO cust01.tblProbeType (NumericID, Name) VALUES (1, 'Total RNA'), (2, 'PolyA');"
        "INSERT INTO kivstore.tblProbeType (NumericID, Name) VALUES (1, 'Total RNA');"
        "INSERT INTO kivstore.tblProbe (NumericID, Barcode, Name, FluorescentLabel, ProbeTypeID) VALUES"
        " (41, '02P00041', 'Ref A', 'Cy3', 1), (42, '02P00042', 'Ref B', 'CY5', 1);"
        "INSERT INTO cust01.tblProbe (NumericID, Barcode, Name, FluorescentLabel, ProbeTypeID) VALUES"
        " (-42, '02P00042', 'Ref B', 'CY5', 1);"
        "INSERT INTO kivstat.tblKivFab (CustomerID, KivID, DurovivedGrade, ApprovedGrade) VALUES"
        " ('05', 13, 1, 1), ('05', 14, 1, 2), ('05', 15, 2, 2), ('05', 16, 4, 1);"
        "UPDATE kivproduction.tblKIVProdInfo SET CurState = 23 WHERE CustomerID = '05' AND NumericID = 14;"
        "UPDATE kivproduction.tblKIVProdInfo SET CurState = 5 WHERE CustomerID = '05' AND NumericID = 16;"
        "UPDATE cust01.tblKIV SET Class = 1 WHERE NumericID = 15;"
        "INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID, HybTypeID, Probe1ID, Probe2ID) VALUES"
        " ('05', 14, 3, 31, 32)");
  }
};

TEST_F(QcOrder, ShowsForEachArrayOfABatchWhetherItIsAvailableOrderedOrHybridized) {
  QCHybOrderDlg dialog;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       EXPECT_EQ(d.Title(), "QC Hybridization Order   ( Cust01 )");
                       EXPECT_EQ(d.GetCount(receiving::IDC_HYBORDER_TYPE), 2);  // analysis kinds 3 and 4 only
                       EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_QC_ARRAY_STORE));
                       EXPECT_EQ(Column(d, receiving::IDC_QC_BATCH, 1), "05B00002,05B00001");
                       // PolyA heads the list and is the type in force when the dialog opens,
                       // which is why just its one sample, 05P00034, is listed below before any
                       // type is chosen.
                       EXPECT_EQ(Column(d, receiving::IDC_QC_PROBE_TYPE, 1), "PolyA,Total RNA");
                       EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_PROBES, 1), "05P00034");
                       ChooseByMouse(d, receiving::IDC_QC_BATCH, "05B00002", 1);
                       EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_ARRAY, 1), "05K00013,05K00014,05K00015,05K00016");
                       // Columns 2 and 3 are the array's place in its batch and its grade. The
                       // place runs 1 to 4 here because the batch holds arrays 13 to 16.
                       EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_ARRAY, 2), "1,2,3,4");
                       EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_ARRAY, 3), "Customer,Customer,Premium,Seconds");
                       // The order of the rows matters: 05K00015 follows 05K00014, so its empty
                       // probe1 shows that the samples of the order displayed before are cleared
                       // when another array is chosen.
                       const struct {
                         const char* array;
                         const char* state;
                         bool orderable;
                         // Barcode expected in the first sample's field. It is filled for 05K00014
                         // alone, from its seeded order with samples 31 and 32; the available
                         // arrays start with no sample.
                         const char* probe1;
                       } cases[] = {
                           {"05K00013", "Available for ordering.", true, ""},
                           {"05K00014", "Ordered, but not hybridized.  Order may be edited.", false, "05P00031"},
                           {"05K00015", "Ordered and hybridized.", false, ""},
                           {"05K00016", "Available for ordering.", true, ""},
                       };
                       for (const auto& c : cases) {
                         ChooseByMouse(d, receiving::IDC_HYBORDER_ARRAY, c.array, 1);
                         EXPECT_EQ(d.ItemText(receiving::IDC_QC_STATE), c.state) << c.array;
                         EXPECT_EQ(d.IsItemEnabled(receiving::IDC_ORDER_BUTTON), c.orderable) << c.array;
                         // The sample list is locked together with the order button, so an array
                         // that can't be ordered here can't be given samples either. That includes
                         // 05K00014: its text says the order may be edited, but this takes the
                         // edit mode entered by InitForEdit.
                         EXPECT_EQ(d.IsItemEnabled(receiving::IDC_HYBORDER_PROBES), c.orderable) << c.array;
                         EXPECT_EQ(d.ItemText(receiving::IDC_HYBORDER_PROBE1_ID), c.probe1) << c.array;
                       }
                       arrabel::testing::SaveScreenshot(d, "qc_hyb_order");
                       EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
                     }),
            platform::IDCANCEL);
}

TEST_F(QcOrder, WarnsOfAnotherProbeTypeAndFlagsOnlyStoreSamplesTheCustomerLacks) {
  // Ordering with a store sample puts a transfer request in the queue. The accepting queue has to
  // be in place before that, both to let the order through and to record the calls compared at the
  // end.
  receiving_hyb_test::UseAcceptingQueue();
  QCHybOrderDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       ChooseByMouse(d, receiving::IDC_QC_BATCH, "05B00002", 1);
                       ChooseByMouse(d, receiving::IDC_HYBORDER_ARRAY, "05K00013", 1);
                       // The first sample chosen becomes Cy3 and the next one Cy5, whatever label
                       // the sample itself carries. Changing the probe type in between relists the
                       // samples but keeps the Cy3 choice, which is how a pair of two types comes
                       // about.
                       ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00034", 1);  // PolyA
                       ChooseByMouse(d, receiving::IDC_QC_PROBE_TYPE, "Total RNA", 1);
                       // The customer's copy of store sample 42 is its own sample now.
                       EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_PROBES, 1), "05P00032,05P00031,02P00042");
                       ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00032", 1);
                       // The whole text is spelled out here to pin the warning. It names the Cy3
                       // probe alone: 05P00034 is PolyA, while 05P00032 is of the chosen type,
                       // Total RNA.
                       boxes.Expect(
                           "You are about to order QC Hybridization.\n\nHybridize KIV 05K00013 with:\nCy3 Probe "
                           "05P00034\nCy5 Probe 05P00032\n\nWARNING!\n Cy3 Probe is not of type Total RNA\n\nDo you "
                           "wish to proceed?",
                           platform::IDNO);
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_ORDER_BUTTON));
                       // Answering No leaves the table as it was seeded. The fields run customer,
                       // array, first and second sample, hybridization type, satellite, then two
                       // order-service fields, with a dash for a value not set.
                       EXPECT_EQ(Orders(), "05:14:31:32:3:-:-:-");

                       // Switching to the store's samples drops the pair chosen from the
                       // customer's list, so both must be picked again. Sample 42 is listed here
                       // as well, although the customer already holds a copy of it.
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_QC_PROBE_STORE));
                       EXPECT_EQ(d.ItemText(receiving::IDC_HYBORDER_PROBE1_ID), "");
                       EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_PROBES, 1), "02P00042,02P00041");
                       ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "02P00041", 1);
                       ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "02P00042", 1);
                       EXPECT_TRUE(arrabel::testing::TypeInto(d, receiving::IDC_HYBORDER_NOTES, "rush"));
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_QC_JOB_TICKET));
                       // The ticket is made from what the dialog shows, before anything is
                       // ordered. A QC order has no order barcode or investigator, so those two
                       // fields are present but empty.
                       ExpectTicket(1, kQcTemplate,
                                    {{"KIVBarcode", "05K00013"},
                                     {"BatchBarcode", "05B00002"},
                                     {"Customer", "Cust01"},
                                     {"Probe1Barcode", "02P00041"},
                                     {"Probe2Barcode", "02P00042"},
                                     {"ArrayType", "Human v2"},
                                     {"OrderBarcode", ""},
                                     {"Investigator", ""},
                                     {"SpecialInstructions", "rush"},
                                     {"HybType", "Dye Swap QC"}},
                                    "05K00013");
                       // The expected text is a part of the box's text. It runs from the Cy5 line
                       // straight on to the closing question, which proves that no type warning
                       // stands between them: both store samples are Total RNA.
                       boxes.Expect("Hybridize KIV 05K00013 with:\nCy3 Probe 02P00041\nCy5 Probe 02P00042\n\nDo you",
                                    platform::IDYES);
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_ORDER_BUTTON));
                       // 23 is the state that SetUp gives to the ordered array 14, so array 13 now
                       // counts as ordered too.
                       EXPECT_EQ(State("05", 13), "23");
                       EXPECT_TRUE(ClickOn(d, platform::IDOK));
                     }),
            platform::IDOK);
  // Store samples are written with negated numbers, so 41 and 42 become -41 and -42. The latter is
  // the number of the copy the customer already holds.
  EXPECT_EQ(Orders(), "05:13:-41:-42:3:0:-:-,05:14:31:32:3:-:-:-");
  // The log holds two requests, one naming KIVStore and the other Cust01, and each carries sample
  // 41. Sample 42 was ordered too but is in neither, as the customer has it already. The
  // comparison is exact, so a change in the order of the calls or fields fails the test.
  const std::vector<std::string> move = {"call 18",    "2=Store Room", "3=02",    "4=KIVStore", "11=1",     "12=1",
                                         "16=E",       "13=0",         "14=",     "call 17",    "6=Probe",  "7=41",
                                         "8=02P00041", "call 19",      "2=Lab A", "3=05",       "4=Cust01", "11=1",
                                         "12=1",       "13=0",         "14=",     "16=I",       "call 17",  "6=Probe",
                                         "7=41",       "8=02P00041",   "call 19", "call 22"};
  EXPECT_EQ(AcceptingQueue::log, move);
}

TEST_F(QcOrder, EditModeWritesTheOrderAgainWithNewlyChosenSamplesOfTheSameArray) {
  QCHybOrderDlg dialog;
  // Edit mode has to be set before the dialog runs, since the window is laid out for it on
  // opening. The array needs an existing order; 14 has the seeded one. Without a result of 1 the
  // checks below would be meaningless, hence the ASSERT.
  ASSERT_EQ(dialog.InitForEdit(14, "05K00014"), 1);
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       EXPECT_FALSE(d.IsItemShown(receiving::IDC_QC_BATCH));
                       // With OK hidden, the order button itself ends the dialog: the click on
                       // "Change Order" further down, once confirmed, makes RunModal return IDOK.
                       EXPECT_FALSE(d.IsItemShown(platform::IDOK));
                       EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_QC_PROBE_STORE));
                       EXPECT_EQ(d.ItemText(receiving::IDC_ORDER_BUTTON), "Change Order");
                       EXPECT_EQ(d.ItemText(receiving::IDC_MANUAL_EDIT_BARCODE), "05K00014");
                       EXPECT_EQ(d.ItemText(receiving::IDC_HYBORDER_TYPE), "Dye Swap QC");
                       EXPECT_EQ(d.ItemText(receiving::IDC_HYBORDER_PROBE1_ID), "05P00031");
                       arrabel::testing::SaveScreenshot(d, "qc_hyb_order_edit");
                       // The samples on show are the order's: a change needs both chosen again.
                       boxes.Expect("Please select Cy3 Probe");
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_ORDER_BUTTON));
                       // As in a new order, the first pick fills Cy3 and the second Cy5, so the
                       // displayed 31 and 32 become 34 and 32. 05P00034 can be picked at once
                       // because PolyA is the type on opening; 05P00032 needs Total RNA.
                       ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00034", 1);
                       ChooseByMouse(d, receiving::IDC_QC_PROBE_TYPE, "Total RNA", 1);
                       ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00032", 1);
                       EXPECT_TRUE(PickComboItem(d, receiving::IDC_HYBORDER_TYPE, "Self QC"));
                       // This text stops at the Cy5 barcode, so the test doesn't check whether a
                       // type warning follows it.
                       boxes.Expect("Hybridize KIV 05K00014 with:\nCy3 Probe 05P00034\nCy5 Probe 05P00032",
                                    platform::IDYES);
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_ORDER_BUTTON));
                     }),
            platform::IDOK);
  // Success is reported through this message, read after the dialog has closed, and not by a box;
  // an extra box would not be in the script.
  EXPECT_EQ(dialog.ResultMessage(), "Hybridization Order has been successfully changed.");
  // There is still one row for array 14: the change replaces the order and adds no second one. The
  // type goes from 3 to 4 with the choice of "Self QC", and the satellite, unset in the seeded
  // row, is written as 0.
  EXPECT_EQ(Orders(), "05:14:34:32:4:0:-:-");
  EXPECT_EQ(State("05", 14), "23");
}

TEST_F(QcOrder, ScannedBatchArrayAndSampleBarcodesChooseTheirRowsAndUnknownOnesAreRefused) {
  QCHybOrderDlg dialog;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       // In the order a user scans: each text, the combo's text after it, the
                       // refusal (none: the row is chosen), and what the dialog shows then.
                       const struct {
                         int combo;
                         const char* scanned;
                         // A scan that finds its row leaves the text as scanned, so 05b00002 stays
                         // in small letters though it matched 05B00002. A refused scan puts back
                         // the text of the row chosen before: 05K00015 after 05K00011, or nothing
                         // if no row was chosen.
                         const char* text;
                         const char* refusal;
                         const char* state;
                         const char* probe1;
                         // The array list after the case. It is empty until a batch is found, then
                         // stays the same, so a refused array or sample must not disturb it.
                         const char* arrays;
                         bool appended = false;  // typed after the text shown, not scanned over it
                       } cases[] = {
                           {receiving::IDC_QC_BATCH, "05B00009", "", "Requested Batch not found.", "", "", ""},
                           {receiving::IDC_QC_BATCH, "05b00002", "05b00002", nullptr, "Available for ordering.", "",
                            "05K00013,05K00014,05K00015,05K00016"},
                           {receiving::IDC_HYBORDER_ARRAY, "05K00015", "05K00015", nullptr, "Ordered and hybridized.",
                            "", "05K00013,05K00014,05K00015,05K00016"},
                           // An array of another batch is not in this batch's list.
                           {receiving::IDC_HYBORDER_ARRAY, "05K00011", "05K00015", "Requested KIV not found.",
                            "Ordered and hybridized.", "", "05K00013,05K00014,05K00015,05K00016"},
                           // A ninth character after the barcode makes no barcode: the chosen row's stays.
                           {receiving::IDC_HYBORDER_ARRAY, "4", "05K00015", nullptr, "Ordered and hybridized.", "",
                            "05K00013,05K00014,05K00015,05K00016", true},
                           {receiving::IDC_HYBORDER_ARRAY, "05K00014", "05K00014", nullptr,
                            "Ordered, but not hybridized.  Order may be edited.", "05P00031",
                            "05K00013,05K00014,05K00015,05K00016"},
                           {receiving::IDC_HYBORDER_ARRAY, "05K00016", "05K00016", nullptr, "Available for ordering.",
                            "", "05K00013,05K00014,05K00015,05K00016"},
                           // Only samples of the chosen type (PolyA) are listed.
                           {receiving::IDC_HYBORDER_PROBES, "05P00031", "", "Requested Probe not found.",
                            "Available for ordering.", "", "05K00013,05K00014,05K00015,05K00016"},
                           {receiving::IDC_HYBORDER_PROBES, "05P00034", "05P00034", nullptr, "Available for ordering.",
                            "05P00034", "05K00013,05K00014,05K00015,05K00016"},
                       };
                       for (const auto& c : cases) {
                         // A new script for each case makes Shown() hold the boxes of that case
                         // alone, which the count of exactly one, or none, relies on.
                         BoxScript boxes;
                         if (c.refusal) boxes.Expect(c.refusal);
                         if (c.appended) {
                           QWidget* box = receiving_hyb_test::Combo(d, c.combo)->Edit();
                           EXPECT_TRUE(arrabel::testing::ClickInto(*box));
                           // The click may set the cursor anywhere in the text. End moves it
                           // behind the last character, so the typed 4 gives the nine characters
                           // 05K000154 and not a changed barcode of eight.
                           EXPECT_TRUE(arrabel::testing::PressKey(*box, Qt::Key_End));
                           EXPECT_TRUE(arrabel::testing::TypeInto(*box, c.scanned));
                         } else {
                           receiving_hyb_test::Scan(d, c.combo, c.scanned);
                         }
                         EXPECT_EQ(receiving_hyb_test::Combo(d, c.combo)->GetText(), c.text) << c.scanned;
                         if (c.refusal) {
                           // This must stop here if no box came up, because the next line reads
                           // the first entry.
                           ASSERT_EQ(boxes.Shown().size(), 1u) << c.scanned;
                           EXPECT_EQ(boxes.Shown()[0].caption, "QC Hyb Order") << c.scanned;
                         } else {
                           EXPECT_TRUE(boxes.Shown().empty()) << c.scanned;
                         }
                         EXPECT_EQ(d.ItemText(receiving::IDC_QC_STATE), c.state) << c.scanned;
                         EXPECT_EQ(d.ItemText(receiving::IDC_HYBORDER_PROBE1_ID), c.probe1) << c.scanned;
                         EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_ARRAY, 1), c.arrays) << c.scanned;
                       }
                       // The scanned sample and array are what is ordered.
                       ChooseByMouse(d, receiving::IDC_QC_PROBE_TYPE, "Total RNA", 1);
                       receiving_hyb_test::Scan(d, receiving::IDC_HYBORDER_PROBES, "05P00032");
                       BoxScript boxes;
                       boxes.Expect("Hybridize KIV 05K00016 with:\nCy3 Probe 05P00034\nCy5 Probe 05P00032",
                                    platform::IDYES);
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_ORDER_BUTTON));
                       EXPECT_TRUE(ClickOn(d, platform::IDOK));
                     }),
            platform::IDOK);
  // The array is 16, the last one scanned successfully; the seeded order of array 14, which was
  // also scanned on the way, is unchanged.
  EXPECT_EQ(Orders(), "05:14:31:32:3:-:-:-,05:16:34:32:3:0:-:-");
  EXPECT_EQ(State("05", 16), "23");
}

TEST_F(QcOrder, TheStoresOwnDatabaseIsRefused) {
  // Makes the store's database, company 02, the current one in place of the customer's. This comes
  // before the dialog is created and run, so that it meets the store from the start.
  ledgerin::ConfigureLedgerin("KIVStore", "02", "/data/kivstore", nullptr);
  QCHybOrderDlg dialog;
  BoxScript boxes;
  boxes.Expect("QC may not be performed in KIVStore database");
  // DoModal is called directly, with no steps to drive a window: after the box the dialog has to
  // end by itself with IDCANCEL. If it opened, nothing in this test would close it.
  EXPECT_EQ(dialog.DoModal(), platform::IDCANCEL);
}

}  // namespace
