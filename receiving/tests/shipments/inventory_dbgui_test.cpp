// Inventory management driven offscreen: arrays collected into the list
// with their batch, state, location, grade and batch QC, then moved, with
// the two-site rule applied in the list and again where the location is
// written.

#include <gtest/gtest.h>

#include <QTableView>
#include <string>

#include "dialogs/tests/support/Modal.h"
#include "platform/core/Registry.h"
#include "receiving/receiving/Inventory.h"
#include "receiving/tests/ShipmentFixture.h"
#include "search/seekwell/SearchFrame.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using arrabel::testing::ClickOn;
using panelry_test::RunModal;
using platform::ui::Dialog;
using receiving::InventoryManagerDlg;
using namespace receiving_test;

// Drives the inventory dialog through its own widgets and checks the result twice, in the cells of
// the list and in kivproduction.tblKIVProdInfo. The fixture writes the same arrays, locations and
// registry values before a test body runs. A test then collects arrays through the nested search
// dialog, picks a location and applies it. Boxes are scripted before the click that raises them,
// because that click returns after they have been answered. One test also calls the writing
// function directly, to check the site rule without the dialog in front of it.
void SetSetup(const char* name, const std::string& value) {
  platform::HKEY key;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, receiving::kInventorySiteKey, 0,
                                     platform::KEY_ALL_ACCESS, &key),
            platform::ERROR_SUCCESS);
  ASSERT_EQ(platform::RegSetStringValue(key, name, value), platform::ERROR_SUCCESS);
  platform::RegCloseKey(key);
}

// Gives the whole table as one comparable string, customer and array id run together: "05501@4" is
// array 501 of customer 05 at location 4. Without the coalesce a NULL location would make its
// whole entry NULL, and string_agg would drop the row unnoticed.
std::string Locations() {
  return Sql(
      "SELECT string_agg(CustomerID || NumericID || '@' || coalesce(Location::text, '-'), ',' ORDER BY CustomerID, "
      "NumericID) FROM kivproduction.tblKIVProdInfo");
}

// Joins the first ten columns with bars. The cells after the first start with a space in this
// list, so an empty cell appears as "| " in the expected rows.
std::string Row(hostrel::CSSDBGrid* grid, long row) {
  std::string out;
  for (int c = 0; c < 10; ++c) out += (c ? "|" : "") + grid->CellText(row, c);
  return out;
}

// Arrays 501, 502 and 504 have production rows under customer 05, at Shelf A, Site South and
// Freezer. Array 503 has its row under customer 06, so for customer 05 it counts as having none,
// although it is in that customer's tblKIV.
class Inventory : public ShipmentBench {
 protected:
  void SetUp() override {
    ShipmentBench::SetUp();
    // A trigger left by a run that stopped before TearDown would go on refusing updates of array
    // 504, so it is dropped before the rows are set up.
    Sql("DROP TRIGGER IF EXISTS refuse ON kivproduction.tblKIVProdInfo;"
        "DELETE FROM kivproduction.tblLocations;"
        "INSERT INTO kivproduction.tblLocations (LocationID, Name) VALUES (1, 'Shelf A'), (2, 'Site North'),"
        " (3, 'Site South'), (4, 'Freezer'), (0, 'Nowhere Yet');"
        "DELETE FROM cust01.tblBatch; DELETE FROM kivstat.tblQCReview;"
        "INSERT INTO cust01.tblBatchType (NumericID, Name) VALUES (1, 'Standard');"
        "INSERT INTO cust01.tblBatch (NumericID, Barcode, BatchTypeID) VALUES (1, '05B00001', 1);"
        "INSERT INTO kivstat.tblQCReview (NumericID, State) VALUES (11, 'Passed');"
        "INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID, QCReviewID) VALUES (501, '05K00501', 1, 11),"
        " (502, '05K00502', 1, NULL), (503, '05K00503', 1, NULL), (504, '05K00504', 1, NULL);"
        "INSERT INTO kivproduction.tblKIVProdInfo (CustomerID, NumericID, Location, Quality, CurState) VALUES"
        " ('05', 501, 1, 2, 24), ('05', 502, 3, 9, 5), ('05', 504, 4, 1, 6), ('06', 503, 1, 1, 6)");
    SetSetup("Location", "Site North");
    // The sites are entered with South first on purpose of the later check: ReadInventorySites
    // still returns North, id 2, as the first.
    SetSetup("InventorySite1", "Site South");
    SetSetup("InventorySite2", "Site North");
  }
  void TearDown() override {
    Sql("DROP TRIGGER IF EXISTS refuse ON kivproduction.tblKIVProdInfo");
    // Clears the workstation's location so that a value such as "Attic" does not stay in the
    // registry after the test that set it.
    SetSetup("Location", "");
    ShipmentBench::TearDown();
  }
  // Arrays found with Find...: in the array search that opens, everything
  // is searched, the rows of those ids are chosen with Ctrl held down, OK
  // hands them over (the search says how many) and Cancel closes it; then
  // the box the inventory shows, when one is named.
  static void Found(Dialog& d, BoxScript& boxes, std::initializer_list<const char*> ids, const char* then = nullptr) {
    constexpr int kSearchButton = 4, kFoundGrid = 1106;  // of the array search
    boxes.Expect(std::to_string(ids.size()) + " item(s) added.");
    if (then) boxes.Expect(then);
    bool searched = false;
    // The handler has to be in place before Find is clicked, since the search runs as a nested
    // modal dialog inside that click.
    panelry_test::OnNextModal(
        [&](Dialog& search) {
          searched = true;
          EXPECT_TRUE(ClickOn(search, kSearchButton));
          // The grid is read once its caption contains a "(", which is taken as the sign that the
          // search has delivered its rows. Reading earlier could miss ids that are still on their
          // way.
          EXPECT_TRUE(arrabel::testing::PumpUntil(
              [&] { return search.ItemText(seekwell::IDC_GRID_CAPTION).find('(') != std::string::npos; }));
          auto* grid = search.ItemAs<hostrel::CSSDBGrid>(kFoundGrid);
          for (const char* id : ids) {
            long row = -1;
            // Looks the id up in column 0 and stops at the first match. The row stays -1 when the
            // id is missing or there is no grid, and the click below is then skipped while the
            // failure names the id.
            for (long r = 0; grid && r < grid->GetRows() && row < 0; ++r)
              if (grid->CellText(r, 0) == id) row = r;
            EXPECT_GE(row, 0) << id << " is not found";
            if (row >= 0) {
              EXPECT_TRUE(arrabel::testing::ClickCell(*grid, static_cast<int>(row), 1, Qt::ControlModifier));
            }
          }
          EXPECT_TRUE(ClickOn(search, platform::IDOK));
          EXPECT_TRUE(ClickOn(search, platform::IDCANCEL));
        },
        &d);
    EXPECT_TRUE(ClickOn(d, receiving::IDC_INVENTORY_FIND));
    // Proves the handler ran. If Find opened nothing, none of the checks inside the handler would
    // have been made.
    EXPECT_TRUE(searched);
  }
  // A location picked from the list's rows with the mouse.
  static void ChooseLocation(Dialog& d, const char* name) {
    auto* combo = d.ItemAs<hostrel::CSSDBCombo>(receiving::IDC_INVENTORY_LOCATION);
    const long row = hostrel::SSFindItem(combo, name, 1);
    // A fatal assertion leaves this helper and not the test that called it, so it mainly keeps a
    // row of -1 from being picked.
    ASSERT_GE(row, 0) << name;
    EXPECT_TRUE(arrabel::testing::PickComboRow(*combo, static_cast<int>(row), 1)) << name;
  }
};

TEST_F(Inventory, ArraysAreListedThenMovedExceptThoseAtTheOtherSiteOrWithoutAProductionRow) {
  InventoryManagerDlg dialog;
  BoxScript boxes;
  RunModal(dialog, [&](Dialog& d) {
    auto* list = d.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_INVENTORY_LIST);
    EXPECT_EQ(d.ItemAs<hostrel::CSSDBCombo>(receiving::IDC_INVENTORY_LOCATION)->GetText(), "Site North");
    Found(d, boxes, {"501", "502", "503"});
    // The search hands over two arrays, but 501 is already listed, so the inventory adds 504 alone
    // and the list grows from three rows to four.
    Found(d, boxes, {"501", "504"}, "Duplicate KIV(s) were not added. \n1 KIV(s) added.");
    ASSERT_EQ(list->GetRows(), 4);
    // CurState 24, 5 and 6 read as RTH, FAB and HYB; Quality 2 and 1 read as Research and
    // Customer, while 9 leaves the grade blank. Array 503 shows neither state nor location,
    // because customer 06's row must not be used for it.
    const char* rows[] = {"501| 05B00001| KIV| 05K00501| Standard| RTH| Shelf A| | Research| Passed",
                          "502| 05B00001| KIV| 05K00502| Standard| FAB| Site South| | | ",
                          "503| 05B00001| KIV| 05K00503| Standard| | | | | ",
                          "504| 05B00001| KIV| 05K00504| Standard| HYB| Freezer| | Customer| "};
    for (long r = 0; r < 4; ++r) EXPECT_EQ(Row(list, r), rows[r]);

    ChooseLocation(d, "Freezer");
    EXPECT_TRUE(ClickOn(d, receiving::IDC_INVENTORY_SELECTALL));
    // The workstation is at Site North, so 502 at Site South is refused by the two-site rule, and
    // 503 has no row to update. The other two selected arrays are still moved.
    boxes.Expect("The following KIV(s) could not be moved because they are not at this location:\n05K00502.")
        .Expect("The following KIV(s) have no production record for this customer and were not moved:\n05K00503.");
    EXPECT_TRUE(ClickOn(d, receiving::IDC_INVENTORY_APPLY));
    // 501 goes from 1 to 4 and 504 was at 4 already. Customer 06's row for 503 keeps location 1,
    // which shows that the update is tied to the customer as well as the id.
    EXPECT_EQ(Locations(), "05501@4,05502@3,05504@4,06503@1");
    EXPECT_EQ(list->CellText(0, 6), " Freezer");
    EXPECT_EQ(list->CellText(1, 6), " Site South");
    EXPECT_EQ(list->CellText(2, 6), " ");  // no row written, the old location kept
    arrabel::testing::SaveScreenshot(d, "inventory_managment");
    EXPECT_TRUE(ClickOn(d, receiving::IDC_INVENTORY_CLOSE));
  });
}

TEST_F(Inventory, TheSiteRuleIsAppliedAgainWhereTheLocationIsWritten) {
  InventoryManagerDlg dialog;
  BoxScript boxes;
  RunModal(dialog, [&](Dialog& d) {
    Found(d, boxes, {"501", "504"});
    // Meanwhile array 501 went to the other site; the list still says Shelf A.
    Sql("UPDATE kivproduction.tblKIVProdInfo SET Location = 3 WHERE NumericID = 501");
    ChooseLocation(d, "Site North");
    EXPECT_TRUE(ClickOn(d, receiving::IDC_INVENTORY_SELECTALL));
    // The stale list would let 501 through, so this refusal has to come from the location read at
    // the write. 504 comes from the Freezer and does move, to 2.
    boxes.Expect("The following KIV(s) could not be moved because they are not at this location:\n05K00501.");
    EXPECT_TRUE(ClickOn(d, receiving::IDC_INVENTORY_APPLY));
    EXPECT_EQ(Locations(), "05501@3,05502@3,05504@2,06503@1");
    EXPECT_TRUE(ClickOn(d, receiving::IDC_INVENTORY_CLOSE));
  });
  // The write alone, from either site and from elsewhere.
  receiving::InventorySites sites = receiving::ReadInventorySites();
  EXPECT_EQ(sites.first, 2);  // by name: Site North, Site South
  EXPECT_EQ(sites.second, 3);
  struct Case {
    long workstation;
    const char* moved;
  } cases[] = {{2, "504"}, {3, "501"}, {1, "501,504"}};
  for (const Case& c : cases) {
    // Puts both arrays back at their sites, since the previous case moved at least one of them to
    // location 4.
    Sql("UPDATE kivproduction.tblKIVProdInfo SET Location = 3 WHERE NumericID = 501;"
        "UPDATE kivproduction.tblKIVProdInfo SET Location = 2 WHERE NumericID = 504");
    receiving::ArrayMove move;
    ASSERT_TRUE(receiving::MoveArraysToLocation({"501", "504"}, 4, "05", c.workstation, sites, move));
    std::string moved;
    for (const std::string& id : move.moved) moved += (moved.empty() ? "" : ",") + id;
    EXPECT_EQ(moved, c.moved) << c.workstation;
  }
}

TEST_F(Inventory, RefusedAppliesLeaveEveryLocationAsItWas) {
  // The trigger raises for 504 and lets 501 pass, so a move that was not undone as a whole would
  // show up as 501 at its new location.
  Sql("CREATE OR REPLACE FUNCTION kivproduction.refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF "
      "NEW.NumericID = 504 THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$;"
      "CREATE TRIGGER refuse BEFORE UPDATE ON kivproduction.tblKIVProdInfo FOR EACH ROW EXECUTE FUNCTION "
      "kivproduction.refuse()");
  const std::string before = Locations();
  InventoryManagerDlg dialog;
  BoxScript boxes;
  RunModal(dialog, [&](Dialog& d) {
    auto* list = d.ItemAs<hostrel::CSSDBGrid>(receiving::IDC_INVENTORY_LIST);
    Found(d, boxes, {"501", "504"});
    // The three refusals are met in turn: no row selected while a location is set, then rows
    // selected with the location cleared, then both present but the database refusing.
    boxes.Expect("You must select at least one row first.");
    EXPECT_TRUE(ClickOn(d, receiving::IDC_INVENTORY_APPLY));
    EXPECT_TRUE(arrabel::testing::ClearByKeys(d, receiving::IDC_INVENTORY_LOCATION));
    EXPECT_TRUE(ClickOn(d, receiving::IDC_INVENTORY_SELECTALL));
    boxes.Expect("You must choose a location first.");
    EXPECT_TRUE(ClickOn(d, receiving::IDC_INVENTORY_APPLY));
    ChooseLocation(d, "Freezer");
    boxes.Expect("Database Error: ");
    EXPECT_TRUE(ClickOn(d, receiving::IDC_INVENTORY_APPLY));
    // The list must not run ahead of the table: after the failed write it still shows the old
    // location.
    EXPECT_EQ(list->CellText(0, 6), " Shelf A");
    // Removing the rows empties the list alone; the comparison after the dialog closes shows that
    // no production row changed.
    EXPECT_TRUE(ClickOn(d, receiving::IDC_INVENTORY_REMOVEALL));
    EXPECT_EQ(list->GetRows(), 0);
    EXPECT_TRUE(ClickOn(d, receiving::IDC_INVENTORY_CLOSE));
  });
  EXPECT_EQ(Locations(), before);
}

TEST_F(Inventory, AnUnknownWorkstationLocationIsReportedAndTheDialogStillOpens) {
  SetSetup("Location", "Attic");
  InventoryManagerDlg dialog;
  BoxScript boxes;
  // The box is scripted before RunModal because it comes up while the dialog opens, not in answer
  // to a click. No location is named Attic, so the combo is left empty, and Close still ends the
  // dialog with IDOK.
  boxes.Expect("Default location is invalid");
  EXPECT_EQ(RunModal(dialog,
                     [&](Dialog& d) {
                       EXPECT_EQ(d.ItemAs<hostrel::CSSDBCombo>(receiving::IDC_INVENTORY_LOCATION)->GetText(), "");
                       EXPECT_TRUE(ClickOn(d, receiving::IDC_INVENTORY_CLOSE));
                     }),
            platform::IDOK);
}

}  // namespace
