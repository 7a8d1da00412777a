// Shipping labels and the ship plate file, against the scripted order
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
#include "receiving/tests/ShipmentFixture.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using arrabel::testing::ChooserScript;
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
    // The block starts at 500; barcode i of prefix p reads p-A-i.
    FakeRelvo::extend = [](FakeObject& relvo) {
      relvo.methods[5] = [](std::vector<au::Variant>&) { return au::Variant(std::int32_t{500}); };
      relvo.methods[4] = [](std::vector<au::Variant>& args) {
        return au::Variant(args.at(2).ToString() + "-" + args.at(1).ToString() + "-" + args.at(0).ToString());
      };
    };
  }
};

TEST_F(ShippingLabels, TheReservedBlockIsPrintedForTheChosenCompanyWithItsPrefix) {
  struct Case {
    const char* name;
    int row;  // 0 <Demo>, 1 <Biomaterials>, 2 Cust01 (user 7's database)
    const char* count;
    const char* demoId;
    bool duplicates;
    std::vector<LabelTexts> labels;  // as a Unimark 570 prints them: 12 characters of note, 6 of side note
  } cases[] = {
      {"demo with duplicates",
       0,
       "3",
       "7",
       true,
       {{"X7-A-500", "<Demo>", "Ship"},
        {"X7-A-500", "<Demo>", "Copy"},
        {"X7-A-501", "<Demo>", "Ship"},
        {"X7-A-501", "<Demo>", "Copy"},
        {"X7-A-502", "<Demo>", "Ship"},
        {"X7-A-502", "<Demo>", "Copy"}}},
      {"bio-materials", 1, "1", "7", false, {{"B0-A-500", "<Biomaterial", "Ship"}}},
      {"a customer database by its customer id",
       2,
       "2",
       "7",
       false,
       {{"05-A-500", "Cust01", "Ship"}, {"05-A-501", "Cust01", "Ship"}}},
  };
  Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7 AND ObjectID = 9105;"
      "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (7, 9105)");
  FakePrinter printer(labelwright::testing::UnimarkPrinter());
  ASSERT_TRUE(printer.Ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printer.Forget();
    FakeObject::log.clear();
    receiving::CShippingLabelsDlg dialog;
    RunModal(dialog, [&](Dialog& d) {
      EXPECT_EQ(d.GetString(receiving::IDC_SHIPLABELS_COMPANY, 2), "Cust01");
      EXPECT_EQ(d.ItemText(receiving::IDC_SHIPLABELS_COUNT), "100");
      EXPECT_EQ(d.IsItemChecked(receiving::IDC_SHIPLABELS_DUPLICATES), 1);
      d.ItemAs<QComboBox>(receiving::IDC_SHIPLABELS_COMPANY)->setCurrentIndex(c.row);  // as the user picks it
      d.SetItemText(receiving::IDC_SHIPLABELS_COUNT, c.count);
      if (d.IsItemEnabled(receiving::IDC_SHIPLABELS_DEMOID)) d.SetItemText(receiving::IDC_SHIPLABELS_DEMOID, c.demoId);
      EXPECT_EQ(d.IsItemEnabled(receiving::IDC_SHIPLABELS_DEMOID), c.row == 0);
      d.CheckItem(receiving::IDC_SHIPLABELS_DUPLICATES, c.duplicates ? 1 : 0);
      if (c.row == 0) arrabel::testing::SaveScreenshot(d, "print_shipment_barcodes");
      d.ClickItem(receiving::IDC_SHIPLABELS_PRINT);
      EXPECT_TRUE(d.isVisible());  // stays open for further runs
      d.ClickItem(platform::IDCANCEL);
    });
    EXPECT_EQ(labelwright::testing::PrintedUnimarkLabels(printer.Received()), c.labels);
    ASSERT_FALSE(Logged("relvo call 5").empty());
    EXPECT_EQ(Logged("relvo call 5").front(), std::string("relvo call 5|") + c.count + "|" +
                                                  (c.row == 0   ? "X7"
                                                   : c.row == 1 ? "B0"
                                                                : "05"));
  }
}

TEST_F(ShippingLabels, WithoutAPrinterNothingIsReserved) {
  struct Case {
    bool installed, ready;
    const char* box;
  } cases[] = {{false, true, "Trouble creating Barcode Printer Object."},
               {true, false, "Trouble communicating with Barcode Printer."}};
  for (const Case& c : cases) {
    ASSERT_TRUE(labelwright::testing::RegisterLabelLibrary(!c.installed));
    FakePrinter printer(c.ready ? labelwright::testing::UnimarkPrinter() : labelwright::testing::NoPrinter());
    ASSERT_TRUE(printer.Ok());
    FakeObject::log.clear();
    receiving::CShippingLabelsDlg dialog;
    BoxScript boxes;
    RunModal(dialog, [&](Dialog& d) {
      boxes.Expect(c.box);
      d.ClickItem(receiving::IDC_SHIPLABELS_PRINT);
      d.ClickItem(platform::IDCANCEL);
    });
    EXPECT_TRUE(Logged("relvo call 5").empty());
  }
}

// --- The ship plate file ---

TEST(ShipPlateFlags, TheControlFlagCountsOnlyAsTheNumberOne) {
  const std::pair<const char*, bool> cases[] = {{"1", true},  {"01", true},   {" 1 ", true},
                                                {"0", false}, {"yes", false}, {"1x", false},
                                                {"", false},  {"11", false},  {"-1", false}};
  for (const auto& [text, control] : cases) EXPECT_EQ(receiving::IsControlFlag(text), control) << text;
}

class ShipPlates : public ShipmentBench {
 protected:
  void SetUp() override {
    ShipmentBench::SetUp();
    dir_ = fs::temp_directory_path() / ("shipplates-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    plates_.clear();
    for (const char* id : {"1001", "1002", "1003"}) {
      au::ComPtr<FakeObject> plate = NewFake(std::string("plate") + id, {{18, au::Variant(std::int32_t{9})}});
      plate->methods[10] = [this, id = std::string(id)](std::vector<au::Variant>&) {
        return au::Variant(std::int32_t{id == refuseUpdate_ ? 0 : 1});
      };
      plates_[id] = plate;
    }
    FakeRelvo::extend = [this](FakeObject& relvo) {
      relvo.methods[100] = [this](std::vector<au::Variant>& args) -> au::Variant {
        auto p = plates_.find(args.at(3).ToString());
        if (p == plates_.end()) return {};
        return au::Variant(au::ComPtr<au::IDispatch>(p->second.Get()));
      };
    };
  }
  void TearDown() override {
    FakeRelvo::extend = nullptr;
    fs::remove_all(dir_);
    ShipmentBench::TearDown();
  }
  std::string File(const std::string& text) {
    const fs::path path = dir_ / "plates.shp";
    std::ofstream(path) << "InventoryID\tQuality\tControl\n" << text;
    return path.string();
  }
  std::string Qualities() {
    std::string out;
    for (const auto& [id, plate] : plates_) out += id + "=" + plate->values[18].ToString() + " ";
    return out;
  }
  std::string Errors() {
    std::ifstream in(dir_ / "plates.err");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
  std::map<std::string, au::ComPtr<FakeObject>> plates_;
  std::string refuseUpdate_;
};

TEST_F(ShipPlates, AFileSetsEveryQualityOrNoneAndNamesTheLineOfEachFault) {
  struct Case {
    const char* name;
    const char* file;
    const char* qualities;
    const char* finds;  // InventoryID and control flag of each FindPlate, in order
    const char* error;  // in the error file; null for a clean run
  } cases[] = {
      {"clean, in InventoryID order", "1002\tAvailable\t01\n1001\tDestroyed\tno\n", "1001=3 1002=2 1003=9 ",
       "1001:0,1002:1,", nullptr},
      {"an unknown quality name is Pending Review", "1003\tSplendid\t1\n", "1001=9 1002=9 1003=0 ", "1003:1,", nullptr},
      {"the same plate twice", "1001\tAvailable\t0\n1002\tAvailable\t0\n1001\tDestroyed\t0\n", "1001=9 1002=9 1003=9 ",
       "", "ERROR: Duplicate Data found for Ship Plate 1001 at Line 4 "},
      {"a field too many", "1001\tAvailable\t0\n1002\tAvailable\t0\textra\n", "1001=9 1002=9 1003=9 ", "",
       "more data fields than header fields"},
      {"a blank field", "1001\t\t0\n", "1001=9 1002=9 1003=9 ", "",
       "Error: Quality Data on Line 2 in the input file is invalid/blank"},
      {"a plate removed from shipping", "1001\tAvailable\t0\n1009\tAvailable\t0\n", "1001=9 1002=9 1003=9 ",
       "1001:0,1009:0,", "Database Inconsistency - InventoryID 1009 - This plate was removed from Shipping"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto& [id, plate] : plates_) plate->values[18] = au::Variant(std::int32_t{9});
    FakeObject::log.clear();
    const std::string path = File(c.file);
    BoxScript boxes;
    ChooserScript choosers;
    choosers.Expect("Import Ship Plate File", path);
    boxes.Expect("You are about to manually load Quality Values for Inventory Plates. Are you sure?", platform::IDYES);
    if (c.error) {
      if (std::string(c.name) == "a field too many") boxes.Expect("at Line 3");
      if (std::string(c.name) == "a plate removed from shipping")
        boxes.Expect("ERROR: Unable to UPDATE the tblShipPlate");
      boxes.Expect("ERROR : Data Errors were found in Input File. Please check the Error Log - " +
                   (dir_ / "plates.err").string());
    }
    EXPECT_EQ(ShipPlateQualityDialog(), 0);
    EXPECT_EQ(Qualities(), c.qualities);
    std::string finds;
    for (const std::string& call : Logged("relvo call 100")) {
      // relvo call 100|customer|reference|quality|InventoryID|control
      std::vector<std::string> parts;
      size_t start = 0;
      for (size_t bar; (bar = call.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(call.substr(start, bar - start));
      parts.push_back(call.substr(start));
      ASSERT_EQ(parts.size(), 6u) << call;
      EXPECT_EQ(parts[1], "05");
      finds += parts[4] + ":" + parts[5] + ",";
    }
    EXPECT_EQ(finds, c.finds);
    if (c.error) {
      EXPECT_NE(Errors().find(c.error), std::string::npos) << Errors();
    }
  }
}

TEST_F(ShipPlates, ARefusedUpdateTakesTheEarlierPlatesBack) {
  refuseUpdate_ = "1002";
  std::string error;
  receiving::CShipPlateQualityUpdater updater;
  receiving::ShipPlateMap entries{{"1001", {2, 0}}, {"1002", {3, 0}}, {"1003", {1, 0}}};
  EXPECT_FALSE(updater.UpdateShipPlateQualities(entries, error));
  EXPECT_EQ(error, "Error occured while Updating ShipPlate UsageCount: - InventoryID 1002\n");
  EXPECT_EQ(Qualities(), "1001=9 1002=3 1003=9 ");
  EXPECT_EQ(Logged("plate1003").size(), 0u);
}

TEST_F(ShipPlates, TheBrontelPrivilegeIsCheckedAtTheMenuAndAtTheWrite) {
  LogOn(8);
  {
    BoxScript boxes;
    boxes.Expect("This user doesn't have the Required Privilege to modify an Inventory Plate");
    EXPECT_EQ(ShipPlateQualityDialog(), 0);
  }
  receiving::CShipPlateQualityUpdater updater;
  std::string error;
  EXPECT_FALSE(updater.UpdateShipPlateQualities({{"1001", {2, 0}}}, error));
  EXPECT_EQ(error, "This user doesn't have the Required Privilege to modify an Inventory Plate");
  EXPECT_EQ(Qualities(), "1001=9 1002=9 1003=9 ");
  EXPECT_TRUE(Logged("relvo").empty());
  // The answer No imports nothing.
  LogOn(7);
  BoxScript boxes;
  boxes.Expect("You are about to manually load Quality Values", platform::IDNO);
  EXPECT_EQ(ShipPlateQualityDialog(), 0);
}

}  // namespace
