// Shipping labels and the ship plate file, over the installation's order
// service and the real label printer object, whose printer on a
// pseudo-terminal is read back: the reserved block's barcodes printed with
// "Ship" and "Copy", and ".shp" files whose qualities are set whole or not
// at all.

#include <gtest/gtest.h>

#include <QComboBox>
#include <filesystem>
#include <fstream>
#include <string>

#include "dialogs/tests/support/Modal.h"
#include "printers/labelwright/tests/RealLabelPrinter.h"
#include "receiving/Receiving.h"
#include "receiving/receiving/ShipPlateQuality.h"
#include "receiving/receiving/ShippingLabels.h"
#include "receiving/tests/RealOrderService.h"
#include "receiving/tests/ShipmentFixture.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using arrabel::testing::ChooserScript;
using arrabel::testing::ClickOn;
using arrabel::testing::ClickToCheck;
using arrabel::testing::PickIndex;
using arrabel::testing::TypeOver;
using panelry_test::RunModal;
using platform::ui::Dialog;
using namespace receiving_test;
using labelwright::testing::FakePrinter;
using labelwright::testing::LabelTexts;

// --- Shipping labels ---

class ShippingLabels : public ShipmentBench {
 protected:
  void SetUp() override {
    ShipmentBench::SetUp();
    // The real label printer object in place of the bench's.
    ASSERT_TRUE(labelwright::testing::RegisterLabelLibrary());
    // The order service's label counters: prefix X7 has handed out 499.
    Sql("INSERT INTO kivrelvo.tblLabels (BrontelID, MaxLabel) VALUES ('X7', 499)");
  }
  // One "prefix:last number" entry for a counter row, sorted by prefix. With no rows string_agg
  // gives NULL, which the coalesce turns into an empty string.
  static std::string Counters() {
    return Sql(
        "SELECT coalesce(string_agg(BrontelID || ':' || MaxLabel, ',' ORDER BY BrontelID), '') FROM"
        " kivrelvo.tblLabels");
  }
};

// The cases share one database and build on each other, so their order matters. Three labels after
// 499 are numbers 500 to 502 and leave X7 at 502; a prefix with no counter row starts at 1, and
// its row then stays in the counters expected of the later cases.
TEST_F(ShippingLabels, TheReservedBlockIsPrintedForTheChosenCompanyWithItsPrefix) {
  struct Case {
    const char* name;
    int row;  // 0 <Demo>, 1 <Biomaterials>, 2 Cust01 (user 7's database)
    const char* count;
    const char* demoId;
    bool duplicates;
    // The note is cut to its first 12 characters, so "<Biomaterials>" is expected as
    // "<Biomaterial". With duplicates on, "Ship" and "Copy" of one barcode come out together
    // before the next number.
    std::vector<LabelTexts> labels;  // as a Unimark 570 prints them: 12 characters of note, 6 of side note
    const char* counters;            // afterwards
  } cases[] = {
      {"demo with duplicates",
       0,
       "3",
       "7",
       true,
       {{OrderServiceBarcode(500, "A", "X7"), "<Demo>", "Ship"},
        {OrderServiceBarcode(500, "A", "X7"), "<Demo>", "Copy"},
        {OrderServiceBarcode(501, "A", "X7"), "<Demo>", "Ship"},
        {OrderServiceBarcode(501, "A", "X7"), "<Demo>", "Copy"},
        {OrderServiceBarcode(502, "A", "X7"), "<Demo>", "Ship"},
        {OrderServiceBarcode(502, "A", "X7"), "<Demo>", "Copy"}},
       "X7:502"},
      {"bio-materials, its first block",
       1,
       "1",
       "7",
       false,
       {{OrderServiceBarcode(1, "A", "B0"), "<Biomaterial", "Ship"}},
       "B0:1,X7:502"},
      {"a customer database by its customer id",
       2,
       "2",
       "7",
       false,
       {{OrderServiceBarcode(1, "A", "05"), "Cust01", "Ship"}, {OrderServiceBarcode(2, "A", "05"), "Cust01", "Ship"}},
       "05:2,B0:1,X7:502"},
  };
  // Deleting first leaves user 7 with exactly one row for this object, whether or not it was there
  // before.
  Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7 AND ObjectID = 9105;"
      "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (7, 9105)");
  FakePrinter printer(labelwright::testing::UnimarkPrinter());
  ASSERT_TRUE(printer.Ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One printer serves the three cases, so what the previous case printed is dropped before this
    // one is compared.
    printer.Forget();
    receiving::CShippingLabelsDlg dialog;
    RunModal(dialog, [&](Dialog& d) {
      // A new dialog is built for each case, so these starting values also show that the count and
      // the duplicates tick of the last run are not carried over.
      EXPECT_EQ(d.GetString(receiving::IDC_SHIPLABELS_COMPANY, 2), "Cust01");
      EXPECT_EQ(d.ItemText(receiving::IDC_SHIPLABELS_COUNT), "100");
      EXPECT_EQ(d.IsItemChecked(receiving::IDC_SHIPLABELS_DUPLICATES), 1);
      EXPECT_TRUE(PickIndex(d, receiving::IDC_SHIPLABELS_COMPANY, c.row));
      EXPECT_TRUE(TypeOver(d, receiving::IDC_SHIPLABELS_COUNT, c.count));
      // The demo id can be typed just for the company in row 0. The check after it ties the
      // field's state to the row, so a field wrongly disabled there is still caught.
      if (d.IsItemEnabled(receiving::IDC_SHIPLABELS_DEMOID)) {
        EXPECT_TRUE(TypeOver(d, receiving::IDC_SHIPLABELS_DEMOID, c.demoId));
      }
      EXPECT_EQ(d.IsItemEnabled(receiving::IDC_SHIPLABELS_DEMOID), c.row == 0);
      EXPECT_TRUE(ClickToCheck(d, receiving::IDC_SHIPLABELS_DUPLICATES, c.duplicates));
      if (c.row == 0) arrabel::testing::SaveScreenshot(d, "print_shipment_barcodes");
      EXPECT_TRUE(ClickOn(d, receiving::IDC_SHIPLABELS_PRINT));
      EXPECT_TRUE(d.isVisible());  // stays open for further runs
      EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
    });
    // Compares the full list in order, so an extra label fails the case as much as a missing or
    // misplaced one.
    EXPECT_EQ(labelwright::testing::PrintedUnimarkLabels(printer.Received()), c.labels);
    EXPECT_EQ(Counters(), c.counters);
  }
}

TEST_F(ShippingLabels, WithoutAPrinterNothingIsReserved) {
  struct Case {
    bool installed, ready;
    const char* box;
  } cases[] = {{false, true, "Trouble creating Barcode Printer Object."},
               {true, false, "Trouble communicating with Barcode Printer."}};
  for (const Case& c : cases) {
    // The argument asks for the library to be left out, hence the negation. The first case
    // therefore fails at creating the printer object, and the second gets past that and fails at
    // talking to the printer.
    ASSERT_TRUE(labelwright::testing::RegisterLabelLibrary(!c.installed));
    FakePrinter printer(c.ready ? labelwright::testing::UnimarkPrinter() : labelwright::testing::NoPrinter());
    ASSERT_TRUE(printer.Ok());
    receiving::CShippingLabelsDlg dialog;
    BoxScript boxes;
    RunModal(dialog, [&](Dialog& d) {
      boxes.Expect(c.box);
      EXPECT_TRUE(ClickOn(d, receiving::IDC_SHIPLABELS_PRINT));
      EXPECT_TRUE(ClickOn(d, platform::IDCANCEL));
    });
    // The counter still stands at 499, so the printer has to be tried before numbers are taken;
    // otherwise a failed run would use up a block of barcodes that no label carries.
    EXPECT_EQ(Counters(), "X7:499");
  }
}

// --- The ship plate file ---

TEST(ShipPlateFlags, TheControlFlagCountsOnlyAsTheNumberOne) {
  // The text is judged as a number and not as a string: "01" and " 1 " equal one. "1x" has
  // something left over after the digit, and "11" and "-1" are other numbers.
  const std::pair<const char*, bool> cases[] = {{"1", true},  {"01", true},   {" 1 ", true},
                                                {"0", false}, {"yes", false}, {"1x", false},
                                                {"", false},  {"11", false},  {"-1", false}};
  for (const auto& [text, control] : cases) EXPECT_EQ(receiving::IsControlFlag(text), control) << text;
}

// Inventory plates 1001 to 1003 of customer "05" (shipment 30), of quality
// 9; customer "06" holds a plate 1001 too, which is never looked at.
class ShipPlates : public ShipmentBench {
 protected:
  // Quality 9 is none of the values the files below can set (Available gives 2, Destroyed 3, an
  // unknown name 0), so a plate still at 9 was not changed. The process id in the folder name
  // keeps test processes running side by side out of each other's files.
  void SetUp() override {
    ShipmentBench::SetUp();
    AddTransaction({30, "PS000030", 2, 4});
    AddTransaction({31, "PS000031", 2, 4, "06"});
    Sql("INSERT INTO kivrelvo.tblShipPlate (NumericID, TransactionID, Name, Barcode, State, NumWells, PCRPrimerID,"
        " Quality, UsageCount) VALUES (301, 30, 'A', '1001', 4, 96, -1, 9, 0), (302, 30, 'B', '1002', 4, 96, -1, 9, 0),"
        " (303, 30, 'C', '1003', 4, 96, -1, 9, 0), (311, 31, 'D', '1001', 4, 96, -1, 9, 0)");
    dir_ = fs::temp_directory_path() / ("shipplates-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Lifts the refusal that a test may have set, so that it cannot reach the writes of the next
    // test.
    RefuseShipPlateWrites(nullptr);
    fs::remove_all(dir_);
    ShipmentBench::TearDown();
  }
  std::string File(const std::string& text) {
    const fs::path path = dir_ / "plates.shp";
    std::ofstream(path) << "InventoryID\tQuality\tControl\n" << text;
    return path.string();
  }
  // The customer's plates' qualities.
  static std::string Qualities() {
    // The list ends with an extra space, and the expected strings must end with it too.
    return Sql("SELECT string_agg(Barcode || '=' || Quality, ' ' ORDER BY NumericID) FROM kivrelvo.tblShipPlate"
               " WHERE TransactionID = 30") +
           " ";
  }
  static std::string OtherLaboratorys() {
    return Sql("SELECT Quality FROM kivrelvo.tblShipPlate WHERE TransactionID = 31");
  }
  // Reads the log that the import leaves beside the input file under the same base name. A missing
  // file gives an empty string.
  std::string Errors() {
    std::ifstream in(dir_ / "plates.err");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
};

TEST_F(ShipPlates, AFileSetsEveryQualityOrNoneAndNamesTheLineOfEachFault) {
  struct Case {
    const char* name;
    const char* file;
    const char* qualities;
    const char* error;  // in the error file; null for a clean run
  } cases[] = {
      {"clean", "1002\tAvailable\t01\n1001\tDestroyed\tno\n", "1001=3 1002=2 1003=9 ", nullptr},
      {"an unknown quality name is Pending Review", "1003\tSplendid\t1\n", "1001=9 1002=9 1003=0 ", nullptr},
      {"the same plate twice", "1001\tAvailable\t0\n1002\tAvailable\t0\n1001\tDestroyed\t0\n", "1001=9 1002=9 1003=9 ",
       "ERROR: Duplicate Data found for Ship Plate 1001 at Line 4 "},
      {"a field too many", "1001\tAvailable\t0\n1002\tAvailable\t0\textra\n", "1001=9 1002=9 1003=9 ",
       "more data fields than header fields"},
      {"a blank field", "1001\t\t0\n", "1001=9 1002=9 1003=9 ",
       "Error: Quality Data on Line 2 in the input file is invalid/blank"},
      {"a plate the order service does not hold", "1001\tAvailable\t0\n1009\tAvailable\t0\n", "1001=9 1002=9 1003=9 ",
       "Database Inconsistency - InventoryID 1009 - This plate was removed from Shipping"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the plates of both customers back to 9, because the clean cases do change them.
    Sql("UPDATE kivrelvo.tblShipPlate SET Quality = 9");
    const std::string path = File(c.file);
    BoxScript boxes;
    ChooserScript choosers;
    choosers.Expect("Import Ship Plate File", path);
    boxes.Expect("You are about to manually load Quality Values for Inventory Plates. Are you sure?", platform::IDYES);
    if (c.error) {
      // These two faults raise a box of their own before the closing one that points to the error
      // log; the others are reported in the log alone.
      if (std::string(c.name) == "a field too many") boxes.Expect("at Line 3");
      if (std::string(c.name) == "a plate the order service does not hold")
        boxes.Expect("ERROR: Unable to UPDATE the tblShipPlate");
      boxes.Expect("ERROR : Data Errors were found in Input File. Please check the Error Log - " +
                   (dir_ / "plates.err").string());
    }
    // The result is 0 for clean and faulty files alike, so success has to be judged from the table
    // and the log.
    EXPECT_EQ(ShipPlateQualityDialog(), 0);
    EXPECT_EQ(Qualities(), c.qualities);
    // Customer 06's plate also has barcode 1001. It would change in the first case if the update
    // went by barcode without the customer.
    EXPECT_EQ(OtherLaboratorys(), "9");
    if (c.error) {
      EXPECT_NE(Errors().find(c.error), std::string::npos) << Errors();
    }
  }
}

TEST_F(ShipPlates, ARefusedUpdateTakesTheEarlierPlatesBack) {
  RefuseShipPlateWrites("1002");
  std::string error;
  receiving::CShipPlateQualityUpdater updater;
  // The refused plate is the middle one of three. If 1001 kept its new quality 2, the updates
  // would not have been undone together.
  receiving::ShipPlateMap entries{{"1001", {2, 0}}, {"1002", {3, 0}}, {"1003", {1, 0}}};
  EXPECT_FALSE(updater.UpdateShipPlateQualities(entries, error));
  EXPECT_EQ(error, "Error occured while Updating ShipPlate UsageCount: - InventoryID 1002\n");
  EXPECT_EQ(Qualities(), "1001=9 1002=9 1003=9 ");
}

TEST_F(ShipPlates, TheBrontelPrivilegeIsCheckedAtTheMenuAndAtTheWrite) {
  // User 8 lacks the privilege, so the refusal is the one box scripted: the question whether to go
  // on must not appear.
  LogOn(8);
  {
    BoxScript boxes;
    boxes.Expect("This user doesn't have the Required Privilege to modify an Inventory Plate");
    EXPECT_EQ(ShipPlateQualityDialog(), 0);
  }
  receiving::CShipPlateQualityUpdater updater;
  std::string error;
  // Calls the updater without the menu function in front of it. The same refusal here shows that
  // the write makes its own check.
  EXPECT_FALSE(updater.UpdateShipPlateQualities({{"1001", {2, 0}}}, error));
  EXPECT_EQ(error, "This user doesn't have the Required Privilege to modify an Inventory Plate");
  EXPECT_EQ(Qualities(), "1001=9 1002=9 1003=9 ");
  // The answer No imports nothing.
  LogOn(7);
  // User 7 passes the privilege check and gets the question. No file chooser is scripted, since No
  // must end the import before a file is asked for.
  BoxScript boxes;
  boxes.Expect("You are about to manually load Quality Values", platform::IDNO);
  EXPECT_EQ(ShipPlateQualityDialog(), 0);
}

}  // namespace
