// The hybridization order entry driven offscreen: an order line searched,
// its hybridizations listed with what is missing shown as such, one picked
// and a new hybridization ordered under the same line, and its job ticket.

#include <gtest/gtest.h>

#include <QTableView>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/tests/support/Modal.h"
#include "platform/core/Paths.h"
#include "receiving/tests/hyb/HybWorld.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::ClickOn;
using panelry_test::RunModal;
using platform::ui::Dialog;
using receiving::HybOrderEntryDlg;
using receiving_hyb_test::ChooseByMouse;
using receiving_hyb_test::Column;
using receiving_test::Sql;

hostrel::CSSDBGrid* Grid(Dialog& d) {
  return d.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_REDO_GRID);
}

// The listed rows, each as its order, array, probes and review joined by "|", sorted.
std::vector<std::string> Listed(Dialog& d) {
  std::vector<std::string> rows;
  hostrel::CSSDBGrid* grid = Grid(d);
  for (long r = 0; r < grid->GetRows(); ++r) {
    std::string row;
    // A separator goes before each column but the first, and empty cells keep theirs, so a gap
    // shows in the text. The row without a second sample and without a review ends in two bars:
    // "HO000001|500|<Pending>|05P00031||".
    for (int c : {0, 1, 2, 3, 4, 5}) row += (c ? "|" : "") + grid->CellText(r, c);
    rows.push_back(row);
  }
  // Sorting frees the expectations from the grid's own row order. The "<" of "<Pending>" comes
  // after the digits in byte order, so that row is expected behind the rows whose arrays start
  // with "05K".
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Picks the first row whose array column holds the given text, which may also be the placeholder
// "<Pending>". An assertion that fails in here ends only this helper, so the calling test carries
// on with whatever row was picked before.
void ClickGridRow(Dialog& d, const std::string& array) {
  hostrel::CSSDBGrid* grid = Grid(d);
  for (long r = 0; r < grid->GetRows(); ++r) {
    if (grid->CellText(r, 2) != array) continue;
    ASSERT_TRUE(arrabel::testing::ClickCell(*grid, static_cast<int>(r), 2));
    return;
  }
  ADD_FAILURE() << array << " is not listed";
}

void Search(Dialog& d, const std::string& line) {
  // The field may still hold the number of an earlier search, and typed keys add to what is there.
  // Any box the search is to raise must be scripted before this helper is called, since the button
  // is clicked inside it.
  EXPECT_TRUE(arrabel::testing::ClearByKeys(d, receiving::IDC_REDO_ORDER_LINE));
  EXPECT_TRUE(arrabel::testing::TypeInto(d, receiving::IDC_REDO_ORDER_LINE, line));
  EXPECT_TRUE(ClickOn(d, receiving::IDC_REDO_SEARCH));
}

// Order line 500 of order "HO000001": own array 11 (reviewed "Passed"), own
// 13 of the store design, and array 99 not yet produced whose second sample
// has no production row. The customer holds the store design as -7.
class Redo : public receiving_hyb_test::HybWorld {
 protected:
  void SetUp() override {
    HybWorld::SetUp();
    // The review rows hold two traps. Array 13 has a statistics row only under customer "06", and
    // the review it points to is of type 1, so customer "05" must see an empty review for its own
    // 13. Array 99 gets no production row, which is what makes the grid show "<Pending>".
    Sql("INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID, HybTypeID, Probe1ID, Probe2ID, Contact, "
        "Notes, SatelliteID, OrderedBarcode, OrderHybID, RefHybID) VALUES"
        " ('05', 11, 1, 31, 32, 'Ann', 'first', 3, 'HO000001', 500, 500),"
        " ('05', 13, 1, 31, 32, 'Ann', NULL, 3, 'HO000001', 500, 500),"
        " ('05', 99, 1, 31, 33, 'Ann', NULL, 3, 'HO000001', 500, 500),"
        " ('05', 12, 1, 31, 32, 'Bo', NULL, 0, 'HO000002', 501, 501);"
        "UPDATE kivproduction.tblKIVProdInfo SET CurState = 23 WHERE CustomerID = '05' AND NumericID IN (11, 13);"
        "DELETE FROM kivstat.tblKivStat; DELETE FROM kivstat.tblQCReview;"
        "INSERT INTO kivstat.tblQCReview (NumericID, State, Type) VALUES (2, 'Passed', 0), (3, 'Other kind', 1);"
        "INSERT INTO cust01.tblKivDesign (NumericID, Barcode, Name) VALUES (-7, '02D00007', 'Human');"
        "INSERT INTO kivstat.tblKivStat (CustomerID, KivID, QCReviewID) VALUES ('05', 11, 2), ('06', 13, 3)");
  }
};

TEST_F(Redo, AnOrderLineMustBeANumberOtherThanZeroThatFindsRows) {
  HybOrderEntryDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       Search(d, "501");
                       EXPECT_EQ(Listed(d).size(), 1u);
                       // The first four inputs are refused as numbers and the last as a number
                       // without rows. Zero and negative numbers count as not numeric here. A
                       // blank inside the digits is refused too, whereas blanks around them are
                       // accepted, as the search for " 500 " in the next test shows.
                       const struct {
                         const char* typed;
                         const char* message;
                       } cases[] = {{"0", "Order Number must be numeric."},
                                    {"5a1", "Order Number must be numeric."},
                                    {"-5", "Order Number must be numeric."},
                                    {"5 1", "Order Number must be numeric."},
                                    {"777", "No order with that number."}};
                       for (const auto& c : cases) {
                         boxes.Expect(c.message);
                         Search(d, c.typed);
                         EXPECT_EQ(d.FocusedItem(), receiving::IDC_REDO_ORDER_LINE) << c.typed;
                         // The previous listing stays.
                         EXPECT_EQ(Listed(d).size(), 1u) << c.typed;
                       }
                       EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
                     }),
            platform::IDCANCEL);
  // The captions are compared after the dialog has closed, over the boxes of the whole run, so
  // both kinds of refusal have to carry the same caption.
  for (const auto& box : boxes.Shown()) EXPECT_EQ(box.caption, "Order Management");
}

TEST_F(Redo, ListsTheLinesHybridizationsPicksOneAndOrdersANewOneUnderTheSameLine) {
  HybOrderEntryDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_ORDER_BUTTON));
                       Search(d, " 500 ");
                       EXPECT_EQ(Listed(d), (std::vector<std::string>{"HO000001|500|05K00011|05P00031|05P00032|Passed",
                                                                      "HO000001|500|05K00013|05P00031|05P00032|",
                                                                      "HO000001|500|<Pending>|05P00031||"}));
                       EXPECT_EQ(d.ItemText(receiving::IDC_REDO_CUSTOMER), "Cust01");
                       EXPECT_EQ(d.ItemText(receiving::IDC_ORDER_CONTACT), "Ann");
                       EXPECT_EQ(d.ItemText(receiving::IDC_REDO_SATELLITE), "North");
                       EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_HYBORDER_PROBES));
                       // Until a row is picked the line's customer, contact and satellite are
                       // filled but nothing can be ordered. The pick brings the design and the
                       // samples of that row and, from the design, the arrays on offer, and it
                       // enables the order button.
                       ClickGridRow(d, "05K00011");
                       EXPECT_TRUE(d.IsItemEnabled(receiving::IDC_ORDER_BUTTON));
                       EXPECT_EQ(d.ItemText(receiving::IDC_REDO_LINE_PROBE1), "05P00031");
                       EXPECT_EQ(d.ItemText(receiving::IDC_REDO_LINE_NAME1), "Liver");
                       EXPECT_EQ(d.ItemText(receiving::IDC_REDO_LINE_REF2), "R32");
                       EXPECT_EQ(d.ItemText(receiving::IDC_REDO_DESIGN), "Mouse");
                       // Array 11 is of the same design but already ordered, so 12 is the only one
                       // offered. The samples come with the highest number first, and 05P00033,
                       // which has no production row, is not among them.
                       EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_ARRAY, 1), "05K00012");
                       EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_PROBES, 1), "05P00034,05P00032,05P00031");
                       arrabel::testing::SaveScreenshot(d, "hyb_order_entry");

                       // The ticket is made for the hybridization picked in the grid, array
                       // 05K00011, and not for 05K00012, which the form offers for the new order
                       // at the same time. It is requested before the new order so that both are
                       // on the form when it is filled.
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_REDO_JOB_TICKET));
                       ExpectTicket(1, kHybTemplate,
                                    {{"KIVBarcode", "05K00011"},
                                     {"BatchBarcode", "05B00001"},
                                     {"Customer", "Cust01"},
                                     {"Probe1Barcode", "05P00031"},
                                     {"Probe2Barcode", "05P00032"},
                                     {"ArrayType", "Mouse"},
                                     {"OrderBarcode", "HO000001"},
                                     {"HybOrderNumber", "500"},
                                     {"Satellite", "North"},
                                     {"Investigator", "Ann"},
                                     {"SpecialInstructions", "first"}},
                                    "05K00011");

                       // As the confirmation spells out, the sample picked first is the Cy3 one
                       // and the next the Cy5 one. The new row must therefore hold 34 as its first
                       // sample and 32 as its second, unlike the picked line's 31 and 32.
                       ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00034", 1);
                       ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00032", 1);
                       boxes.Expect(
                           "You are about to order a KIV hybridization.\n\nHybridize KIV 05K00012 with:\n\nCy3 Probe "
                           "05P00034\nCy5 Probe 05P00032\nFor Satellite 'North'\n\nDo you wish to proceed?",
                           platform::IDYES);
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_ORDER_BUTTON));
                       // The grid is read again after the order: three rows plus the new one make
                       // four. The array list is read again too, and it is empty because 05K00012
                       // was the last one on offer and is now ordered.
                       EXPECT_EQ(Listed(d).size(), 4u);
                       EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_ARRAY, 1), "");
                       EXPECT_TRUE(ClickOn(d, platform::IDOK));
                     }),
            platform::IDOK);
  EXPECT_EQ(
      Sql("SELECT Probe1ID || ':' || Probe2ID || ':' || SatelliteID || ':' || Contact || ':' || OrderHybID || ':' "
          "|| RefHybID || ':' || OrderedBarcode || ':' || HybTypeID FROM kivproduction.tblHybridization WHERE "
          "KIVID = 12 AND CustomerID = '05' AND RefHybID = 500"),
      "34:32:3:Ann:500:500:HO000001:1");
  EXPECT_EQ(State("05", 12), "23");
}

TEST_F(Redo, AStoreDesignListsBothStocksAndALineWithoutItsArrayHasNoDesignButATicket) {
  HybOrderEntryDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       Search(d, "500");
                       ClickGridRow(d, "05K00013");
                       EXPECT_EQ(d.ItemText(receiving::IDC_REDO_DESIGN), "Human");
                       // The customer's own array 14 comes first, marked 0, and then the two store
                       // arrays, marked 1. Array 13 is of the design too but is ordered already,
                       // so it is left out.
                       EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_ARRAY, 1), "05K00014,02K00120,02K00121");
                       EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_ARRAY, 2), "0,1,1");
                       boxes.Expect("No array design found");
                       // Array 99 is not produced yet, so no design can be found through it. The
                       // user is told, and the design field must be emptied and not keep "Human"
                       // from the row picked before. A ticket can be made all the same, with
                       // placeholders for the array and its batch.
                       ClickGridRow(d, "<Pending>");
                       EXPECT_EQ(d.ItemText(receiving::IDC_REDO_DESIGN), "");
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_REDO_JOB_TICKET));
                       Ticket ticket = Shown(1);
                       EXPECT_EQ(ticket.cells["KIVBarcode"].text, "<Pending>");
                       EXPECT_EQ(ticket.cells["BatchBarcode"].text, "<Not available>");
                       EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
                     }),
            platform::IDCANCEL);
}

TEST_F(Redo, FindIsOfferedOnceAHybridizationIsPickedAndTakesTheSampleChosenInTheSearch) {
  HybOrderEntryDlg dialog;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_ORDER_FIND));
                       Search(d, "500");
                       EXPECT_FALSE(d.IsItemEnabled(receiving::IDC_ORDER_FIND));
                       ClickGridRow(d, "05K00011");
                       // The checks before this pin down that neither opening the dialog nor
                       // searching enables the button, only the pick. Here it is an assertion
                       // because the loop below clicks that button and would prove nothing while
                       // it is disabled.
                       ASSERT_TRUE(d.IsItemEnabled(receiving::IDC_ORDER_FIND));
                       // Sample 05P00032 is found first and 05P00031 second, yet the form is
                       // expected to end with 05P00031 as the first sample, labelled CY3, and
                       // 05P00032 as the second. Changing the order of the loop changes what the
                       // checks after it stand on.
                       for (const char* chosen : {"05P00032", "05P00031"}) {
                         // The flag starts false for each sample and is set by the scripted
                         // answer, so every click has to open the search anew. Without it, a
                         // button that did nothing could pass unnoticed until the text comparison.
                         bool searched = false;
                         receiving_hyb_test::AnswerSampleSearch(d, chosen, &searched);
                         EXPECT_TRUE(ClickOn(d, receiving::IDC_ORDER_FIND));
                         EXPECT_TRUE(searched);
                         EXPECT_EQ(receiving_hyb_test::Combo(d, receiving::IDC_HYBORDER_PROBES)->GetText(), chosen);
                       }
                       EXPECT_EQ(d.ItemText(receiving::IDC_HYBORDER_PROBE1_ID), "05P00031");
                       EXPECT_EQ(d.ItemText(receiving::IDC_HYBORDER_PROBE1_LABEL), "CY3");
                       EXPECT_EQ(d.ItemText(receiving::IDC_HYBORDER_PROBE2_ID), "05P00032");
                       EXPECT_EQ(d.ItemText(receiving::IDC_HYBORDER_PROBE2_NAME), "Brain");
                       EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
                     }),
            platform::IDCANCEL);
}

// The hybridizations ordered for the line's arrays so far.
std::string Ordered() {
  // The count covers every hybridization of the customer, whichever line it belongs to. That
  // suffices because the tests only compare the value from before an action with the one after it.
  return Sql("SELECT count(*) FROM kivproduction.tblHybridization WHERE CustomerID = '05'");
}

// Each check before an order tells what is missing, in its order, and
// orders nothing.
TEST_F(Redo, EachCheckBeforeAnOrderTellsWhatIsMissingAndOrdersNothing) {
  const std::string before = Ordered();
  HybOrderEntryDlg dialog;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       Search(d, "500");
                       ClickGridRow(d, "05K00011");
                       ASSERT_EQ(Column(d, receiving::IDC_HYBORDER_ARRAY, 1), "05K00012");
                       // The cases build on each other and must run in this order. The first finds
                       // no sample chosen, the second adds 05P00034 as Cy3, the third adds
                       // 05P00032 as Cy5 and empties the array, and the fourth puts the array back
                       // and spoils the line number. Each click thus meets exactly one failing
                       // check, with the earlier ones satisfied.
                       const struct {
                         const char* what;
                         std::function<void()> before;
                         const char* box;
                         const char* caption;
                       } cases[] = {
                           {"no Cy3 probe", [] {}, "Please select Cy3 Probe", "Order Hybridization"},
                           {"no Cy5 probe", [&] { ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00034", 1); },
                            "Please select Cy5 Probe ", "Order Hybridization"},
                           {"no array",
                            [&] {
                              ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00032", 1);
                              EXPECT_TRUE(arrabel::testing::ClearByKeys(
                                  *receiving_hyb_test::Combo(d, receiving::IDC_HYBORDER_ARRAY)));
                            },
                            "Please select Kiv ", "Order Hybridization"},
                           {"a line that is no number",
                            [&] {
                              ChooseByMouse(d, receiving::IDC_HYBORDER_ARRAY, "05K00012", 1);
                              EXPECT_TRUE(arrabel::testing::ClearByKeys(d, receiving::IDC_REDO_ORDER_LINE));
                              EXPECT_TRUE(arrabel::testing::TypeInto(d, receiving::IDC_REDO_ORDER_LINE, "12a"));
                            },
                            "Line Item # must be numeric", "Arrabel"},
                       };
                       for (const auto& c : cases) {
                         SCOPED_TRACE(c.what);
                         c.before();
                         // A fresh script for each case makes the count of shown boxes refer to
                         // this click alone. The full text is compared afterwards as well, because
                         // a script accepts a box by part of its message and two of these messages
                         // end in a blank.
                         BoxScript boxes;
                         boxes.Expect(c.box);
                         EXPECT_TRUE(arrabel::testing::ClickOn(d, receiving::IDC_ORDER_BUTTON));
                         ASSERT_EQ(boxes.Shown().size(), 1u);
                         EXPECT_EQ(boxes.Shown()[0].text, c.box);
                         EXPECT_EQ(boxes.Shown()[0].caption, c.caption);
                         EXPECT_EQ(Ordered(), before);
                       }
                       EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
                     }),
            platform::IDCANCEL);
}

// The confirmation names the satellite unless it is "NO SATELLITES"; an
// empty name is still named, with nothing between the quotes.
TEST_F(Redo, TheConfirmationNamesTheSatelliteUnlessThereIsNone) {
  const struct {
    const char* name;
    const char* line;  // the confirmation's satellite line
  } cases[] = {{"NO SATELLITES", ""}, {"", "For Satellite ''\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sql(std::string("UPDATE kivproduction.tblSatellite SET SatelliteName = '") + c.name +
        "' WHERE CustomerID = '05' AND SatelliteID = 3");
    const std::string before = Ordered();
    HybOrderEntryDlg dialog;
    BoxScript boxes;
    EXPECT_EQ(RunModal(dialog,
                       [&](Dialog& d) {
                         Search(d, "500");
                         EXPECT_EQ(d.ItemText(receiving::IDC_REDO_SATELLITE), c.name);
                         ClickGridRow(d, "05K00011");
                         ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00034", 1);
                         ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00032", 1);
                         // Answering No keeps the stock as it was, so the second round finds
                         // 05K00012 still on offer and can expect the same text.
                         boxes.Expect("You are about to order a KIV hybridization.", platform::IDNO);
                         EXPECT_TRUE(arrabel::testing::ClickOn(d, receiving::IDC_ORDER_BUTTON));
                         ASSERT_EQ(boxes.Shown().size(), 1u);
                         // With "NO SATELLITES" the satellite line is empty and the text runs from
                         // the Cy5 line over one blank line to the question. With an empty name
                         // the line "For Satellite ''" stands between them, followed by its own
                         // blank line.
                         EXPECT_EQ(boxes.Shown()[0].text,
                                   std::string("You are about to order a KIV hybridization.\n\nHybridize KIV 05K00012 "
                                               "with:\n\nCy3 Probe 05P00034\nCy5 Probe 05P00032\n") +
                                       c.line + "\nDo you wish to proceed?");
                         EXPECT_EQ(Ordered(), before);
                         EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
                       }),
              platform::IDCANCEL);
  }
}

// An order the database refuses is told; the dialog stays open with its
// lists as they were.
TEST_F(Redo, ARefusedOrderIsToldAndNothingIsReloaded) {
  // The trigger raises an error before each insert into the table, so the order fails inside the
  // database after the user has confirmed it. All rows the test needs are inserted by the fixture
  // before the trigger exists.
  Sql("CREATE OR REPLACE FUNCTION kivproduction.refuse_order() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE "
      "EXCEPTION 'order refused'; END $$;"
      "CREATE TRIGGER refuse_order BEFORE INSERT ON kivproduction.tblHybridization FOR EACH ROW EXECUTE FUNCTION "
      "kivproduction.refuse_order()");
  // The destructor drops the trigger when the test leaves its scope, also if it leaves early;
  // otherwise later inserts into this table would be refused. Being declared before the dialog, it
  // is destroyed after it. The function stays behind, and CREATE OR REPLACE copes with that on
  // another run.
  struct Restore {
    ~Restore() { Sql("DROP TRIGGER IF EXISTS refuse_order ON kivproduction.tblHybridization"); }
  } restore;
  const std::string before = Ordered();
  HybOrderEntryDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       Search(d, "500");
                       ClickGridRow(d, "05K00011");
                       ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00034", 1);
                       ChooseByMouse(d, receiving::IDC_HYBORDER_PROBES, "05P00032", 1);
                       const std::vector<std::string> listed = Listed(d);
                       // Two boxes are scripted for one click: the confirmation, answered Yes, and
                       // then the error. The grid, the array list and the chosen array are
                       // compared afterwards with their state before the click, since a reload
                       // would empty the choice.
                       boxes.Expect("You are about to order a KIV hybridization.", platform::IDYES);
                       boxes.Expect("Error: Ordering Hybridization");
                       EXPECT_TRUE(arrabel::testing::ClickOn(d, receiving::IDC_ORDER_BUTTON));
                       ASSERT_EQ(boxes.Shown().size(), 2u);
                       EXPECT_EQ(boxes.Shown()[1].caption, "Order Hybridization");
                       EXPECT_TRUE(d.isVisible());
                       EXPECT_EQ(Listed(d), listed);
                       EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_ARRAY, 1), "05K00012");
                       EXPECT_EQ(receiving_hyb_test::Combo(d, receiving::IDC_HYBORDER_ARRAY)->GetText(), "05K00012");
                       EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
                     }),
            platform::IDCANCEL);
  EXPECT_EQ(Ordered(), before);
}

// A grade chosen after a search, before a hybridization is picked, has no
// design to list arrays of.
TEST_F(Redo, AGradeChosenBeforeAPickHasNoDesign) {
  HybOrderEntryDlg dialog;
  BoxScript boxes;
  EXPECT_EQ(
      RunModal(dialog,
               [&](Dialog& d) {
                 Search(d, "500");
                 hostrel::CSSDBCombo* grades = receiving_hyb_test::Combo(d, receiving::IDC_ORDER_GRADE);
                 ASSERT_GT(grades->GetRows(), 0);
                 int shown = 0;
                 // Only a visible column has a cell that can be clicked, so this looks for the
                 // first one that is not hidden. The limit of one less than the column count ends
                 // the search at the last column even if all were hidden.
                 while (shown < grades->Table()->model()->columnCount() - 1 && grades->Table()->isColumnHidden(shown))
                   ++shown;
                 boxes.Expect("No array design found");
                 // A search alone fills the customer and the contact but no design, so choosing a
                 // grade has nothing to look arrays up by. One box tells so, and the array list
                 // stays empty.
                 EXPECT_TRUE(arrabel::testing::PickComboRow(*grades, 0, shown));
                 ASSERT_EQ(boxes.Shown().size(), 1u);
                 EXPECT_EQ(boxes.Shown()[0].text, "No array design found");
                 EXPECT_EQ(Column(d, receiving::IDC_HYBORDER_ARRAY, 1), "");
                 EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
               }),
      platform::IDCANCEL);
}

}  // namespace
