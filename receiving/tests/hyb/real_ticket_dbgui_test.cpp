// The registered job-ticket object at work behind the order dialogs: a
// template lies on the server share (under other letter case, as files
// copied from the old share do), the dialog's order fills it, and the
// filled workbook handed to the spreadsheet program is read back cell by
// cell.

#include <gtest/gtest.h>

#include <QTableView>
#include <string>

#include "dialogs/tests/support/Modal.h"
#include "printers/Ticketry.h"
#include "receiving/tests/hyb/HybWorld.h"
#include "receiving/tests/hyb/ServiceOrders.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::ClickOn;
using arrabel::testing::PickComboItem;
using panelry_test::RunModal;
using platform::ui::Dialog;
using receiving_hyb_test::ChooseByMouse;
using receiving_test::Sql;

// The fixture's own tickets: the registered job-ticket library fills the
// share's templates.
class RealTicket : public receiving_hyb_test::HybWorld {};

// The test enters the design, both samples, the contact, the notes and the satellite, but picks no
// array. The confirmation names 05K00011 all the same, so the dialog supplies the array itself,
// and that barcode must then stand both in the order row and on the ticket.
TEST_F(RealTicket, AManualOrderFillsTheSharesTemplateWithTheOrder) {
  receiving::ManualHybOrderDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       ChooseByMouse(d, receiving::IDC_MANUAL_DESIGN, "Mouse", 1);
                       // The order of these two picks matters: the first sample becomes Probe1 and
                       // the second Probe2. Swapped, the order row would read 32:31 and both the
                       // row check and the ticket check below would fail.
                       ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00031", 1);
                       ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00032", 1);
                       EXPECT_TRUE(arrabel::testing::TypeInto(d, receiving::IDC_ORDER_CONTACT, "Dr. O'Neil"));
                       // The angle brackets and the ampersand are characters a markup format has
                       // to escape, as the apostrophe in the contact is one SQL has to escape. The
                       // ticket's cells must give them back exactly as typed.
                       EXPECT_TRUE(arrabel::testing::TypeInto(d, receiving::IDC_HYBORDER_NOTES, "keep <cold> & dark"));
                       EXPECT_TRUE(PickComboItem(d, receiving::IDC_MANUAL_SATELLITE, "South"));
                       // The answer has to be scripted before the click, since the box opens while
                       // the click is still being handled. A part of the message is enough to
                       // match it; the text here is only the line that names the array.
                       boxes.Expect("Hybridize Arrays 05K00011 with:", platform::IDYES);
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_ORDER_BUTTON));
                       EXPECT_TRUE(ClickOn(d, platform::IDOK));
                     }),
            platform::IDOK);
  // The row reads customer, array, first sample, second sample, hybridization type, satellite,
  // contact and order line. So array 11 is ordered with samples 31 and 32 for satellite 4,
  // "South", and the closing dash stands for the order line a manual order does not have.
  EXPECT_EQ(Orders(), "05:11:31:32:1:4:Dr. O'Neil:-");
  ExpectTicket(1, kHybTemplate,
               {{"KIVBarcode", "05K00011"},
                {"Probe1Barcode", "05P00031"},
                {"Probe2Barcode", "05P00032"},
                {"BatchBarcode", "05B00001"},
                {"Customer", "Cust01"},
                {"SpecialInstructions", "keep <cold> & dark"},
                {"Investigator", "Dr. O'Neil"},
                {"ArrayType", "Mouse"},
                {"OrderBarcode", ""},
                {"HybOrderNumber", "<Manual Order>"},
                {"Satellite", "South"},
                {"HybType", "Standard"}},
               "05K00011");
}

TEST_F(RealTicket, AnOrderServiceLineFillsTheSharesTemplateWithTheLine) {
  receiving_test::UseRealOrderService();
  receiving_hyb_test::AddOrder("HO000007", 3, 6, 3, 0, {{14, "05P00031", "05P00034", "Mouse v1", 4, "05K00012"}});
  receiving::HybOrderDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       EXPECT_TRUE(arrabel::testing::TypeInto(d, receiving::IDC_SERVICE_BARCODE, "HO000007"));
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_JOB_TICKET));
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_SERVICE_CANCEL));
                     }),
            platform::IDCANCEL);
  ExpectTicket(1, kHybTemplate,
               {{"KIVBarcode", "05K00012"},
                {"Probe1Barcode", "05P00031"},
                {"Probe2Barcode", "05P00034"},
                {"BatchBarcode", "05B00001"},
                {"Customer", "Cust01"},
                {"ArrayType", "Mouse v1"},
                {"OrderBarcode", "HO000007"},
                {"HybOrderNumber", "14"},
                {"Satellite", "North"}},
               "05K00012");
}

TEST_F(RealTicket, AQcOrderFillsTheSharesQcTemplateWithTheChosenArrayAndSamples) {
  // Both tables are emptied first, so that the only sample type and the only grade row are the
  // ones inserted here. The grade row belongs to array 13, the one the ticket must name, although
  // the test picks just the batch 05B00002 and never an array.
  Sql("DELETE FROM cust01.tblProbeType; DELETE FROM kivstat.tblKivFab;"
      "INSERT INTO cust01.tblProbeType (NumericID, Name) VALUES (1, 'Total RNA');"
      "INSERT INTO kivstat.tblKivFab (CustomerID, KivID, DurovivedGrade, ApprovedGrade) VALUES ('05', 13, 1, 1)");
  receiving::QCHybOrderDlg dialog;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       ChooseByMouse(d, receiving::IDC_QC_BATCH, "05B00002", 1);
                       ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00031", 1);
                       ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00032", 1);
                       EXPECT_TRUE(arrabel::testing::TypeInto(d, receiving::IDC_HYBORDER_NOTES, "rush"));
                       // No order button is pressed before this, so the ticket has to be filled
                       // from what the form holds at this moment. That is why the notes typed one
                       // line earlier are expected as its special instructions.
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_QC_JOB_TICKET));
                       EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
                     }),
            platform::IDCANCEL);
  ExpectTicket(1, kQcTemplate,
               {{"KIVBarcode", "05K00013"},
                {"Probe1Barcode", "05P00031"},
                {"Probe2Barcode", "05P00032"},
                {"BatchBarcode", "05B00002"},
                {"Customer", "Cust01"},
                {"SpecialInstructions", "rush"},
                {"Investigator", ""},
                {"ArrayType", "Human v2"},
                {"OrderBarcode", ""},
                {"HybType", "Dye Swap QC"}},
               "05K00013");
}

// A click on the row of the order-entry grid whose array column shows the
// barcode, on the cell as a user clicks it.
void ClickArrayRow(Dialog& d, const std::string& array) {
  auto* grid = d.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_REDO_GRID);
  ASSERT_NE(grid, nullptr);
  // Rows are found by the barcode in column 2 and not by a fixed index, so the tests do not depend
  // on the order in which the grid lists them. If no row matches, a failure is recorded but the
  // calling test goes on.
  for (long r = 0; r < grid->GetRows(); ++r) {
    if (grid->CellText(r, 2) != array) continue;
    EXPECT_TRUE(arrabel::testing::ClickCell(*grid, static_cast<int>(r), 2)) << array;
    return;
  }
  ADD_FAILURE() << array << " is not listed";
}

TEST_F(RealTicket, AnEditedOrderFillsTheTemplateWithTheChangedOrder) {
  Sql("INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID, HybTypeID, Probe1ID, Probe2ID, Contact, Notes, "
      "SatelliteID, BillCode) VALUES ('05', 11, 1, 31, 32, 'Ann', 'n11', 3, NULL);"
      "UPDATE kivproduction.tblKIVProdInfo SET CurState = 23 WHERE CustomerID = '05' AND NumericID = 11");
  receiving::EditOrderDlg dialog;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       ChooseByMouse(d, receiving::IDC_EDIT_ORDERS, "05K00011", 1);
                       // The handler must be registered before the OK click below, because that
                       // click opens the edit dialog and returns only after it has closed. Passing
                       // the outer dialog ties the handler to the modal opened over it.
                       panelry_test::OnNextModal(
                           [&](Dialog& edit) {
                             EXPECT_TRUE(arrabel::testing::ClearByKeys(edit, receiving::IDC_ORDER_CONTACT));
                             EXPECT_TRUE(arrabel::testing::TypeInto(edit, receiving::IDC_ORDER_CONTACT, "Cy"));
                             EXPECT_TRUE(arrabel::testing::ClickOn(edit, receiving::IDC_MANUAL_JOB_TICKET));
                             // The edit dialog is cancelled after its ticket was made, so the
                             // contact "Cy" is never stored as an order. The ticket check expects
                             // it nevertheless, while the stored note "n11" comes through
                             // unchanged.
                             EXPECT_TRUE(ClickOn(edit, platform::IDCANCEL));
                           },
                           &d);
                       EXPECT_TRUE(ClickOn(d, platform::IDOK));
                       EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
                     }),
            platform::IDCANCEL);
  // The edited array's order as the form shows it, with the contact typed.
  ExpectTicket(1, kHybTemplate,
               {{"KIVBarcode", "05K00011"},
                {"Probe1Barcode", "05P00031"},
                {"Probe2Barcode", "05P00032"},
                {"BatchBarcode", "05B00001"},
                {"Customer", "Cust01"},
                {"SpecialInstructions", "n11"},
                {"Investigator", "Cy"},
                {"OrderBarcode", ""},
                {"Satellite", "North"},
                {"HybType", "Standard"}},
               "05K00011");
}

TEST_F(RealTicket, ARedoneOrderLineFillsTheTemplateWithThePickedHybridization) {
  Sql("INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID, HybTypeID, Probe1ID, Probe2ID, Contact, Notes, "
      "SatelliteID, OrderedBarcode, OrderHybID, RefHybID) VALUES"
      " ('05', 11, 1, 31, 32, 'Ann', 'first', 3, 'HO000001', 500, 500);"
      "UPDATE kivproduction.tblKIVProdInfo SET CurState = 23 WHERE CustomerID = '05' AND NumericID = 11");
  receiving::HybOrderEntryDlg dialog;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       // 500 is the order line given to the seeded hybridization of array 11, so
                       // the search lists that row. The ticket is then filled from the picked row:
                       // its note "first", its contact "Ann" and its order HO000001, with 500 as
                       // the order number.
                       EXPECT_TRUE(arrabel::testing::TypeInto(d, receiving::IDC_REDO_ORDER_LINE, "500"));
                       EXPECT_TRUE(arrabel::testing::ClickOn(d, receiving::IDC_REDO_SEARCH));
                       ClickArrayRow(d, "05K00011");
                       EXPECT_TRUE(arrabel::testing::ClickOn(d, receiving::IDC_REDO_JOB_TICKET));
                       EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
                     }),
            platform::IDCANCEL);
  ExpectTicket(1, kHybTemplate,
               {{"KIVBarcode", "05K00011"},
                {"Probe1Barcode", "05P00031"},
                {"Probe2Barcode", "05P00032"},
                {"BatchBarcode", "05B00001"},
                {"Customer", "Cust01"},
                {"SpecialInstructions", "first"},
                {"Investigator", "Ann"},
                {"ArrayType", "Mouse"},
                {"OrderBarcode", "HO000001"},
                {"HybOrderNumber", "500"},
                {"Satellite", "North"}},
               "05K00011");
}

}  // namespace
