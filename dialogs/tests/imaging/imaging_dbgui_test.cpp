// The imaging dialog over the test database with stand-in scanner programs
// registered as each kind of scanner software: the command line each kind
// gets, the scan attributes read back from the images' TIFF headers, the
// PMT checks and the rights. Slides 3401 ("Two
// colour", scan type "Dual Channel"), 3402 (exported), 3403 (no
// hybridization type), 3404 ("Single Channel") and 3405 (no tracking row)
// of batch 3400.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/Panelry.h"
#include "dialogs/panelry/scanning/Scanner.h"
#include "dialogs/panelry/slides/Slides.h"
#include "dialogs/tests/scan/ScanFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using panelry::CImaging;
using panelry_test::OnNextModal;
using platform::ui::Dialog;
using scan_test::ClientFolder;
using scan_test::DeleteMachineKey;
using scan_test::MachineValue;
using scan_test::RecordedCalls;
using scan_test::Root;
using scan_test::ScanFolder;
using scan_test::SetMachineValue;
using scan_test::Sql;
using Call = std::vector<std::string>;

// Ends in a backslash because program names are appended to it; the Axon key below is complete as
// it stands.
const std::string kAppPaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
const std::string kAxonKey = "Software\\Axon\\GenePix2\\Path";
// Subkeys are appended: the name of a scan type for its PMTs, "Custom PMT" for the user's own,
// "Scanner" and "Calibration" for the machine's settings.
const std::string kConfig = "SOFTWARE\\BRONTEL\\Scanner Configuration\\";
// In the order in which Attributes lists them, so the two can be compared as whole strings.
const std::string kFullHeader =
    "Laser Power 1=80|Laser Power 2=75|PMT1=550|PMT2=600|Scan Date=set|Scanner Name=GenePix 4000B|Scanner Serial "
    "Num=40123|Technician=tester (Test User)|Temperature=23.5|Wavelength 1=532|Wavelength 2=635";

fs::path Programs() {
  return Root() / "imaging-programs";
}
fs::path ScannerRecord() {
  return Root() / "scanner-calls.txt";
}

// The scan folder as the library names it in commands.
std::string Folder() {
  // Read anew on each call, because Configure may have changed the folder since the last one.
  return panelry::Config().scanDir;
}

// The scan-step attributes stored for the slide, "name=value" by name; the
// scan date only as "set".
std::string Attributes(int slide) {
  // The "C" collation sorts by bytes, so the expected strings do not depend on the database's
  // locale. Without any row string_agg gives NULL, which coalesce turns into an empty string;
  // tests compare with that to show that nothing was recorded. The scan date changes from run to
  // run, so only its presence is reported.
  return Sql(
      "SELECT coalesce(string_agg(a.Name || '=' || CASE WHEN a.Name = 'Scan Date' THEN CASE WHEN p.Value <> '' THEN "
      "'set' ELSE 'empty' END ELSE p.Value END, '|' ORDER BY a.Name::text COLLATE \"C\"), '') FROM "
      "kivproduction.tblKIVProcessing p JOIN kivproduction.tblAttributes a ON a.AttributeID = p.AttributeID WHERE "
      "a.StateID = 7 AND p.CustomerID = '05' AND p.NumericID = " +
      std::to_string(slide));
}

// Gives each test a machine without scanner software, an empty scan folder and freshly seeded
// slides. A test then installs one kind of scanner, opens the dialog through WithImaging and reads
// the outcome from the scanner's record, the database and the boxes.
class Imaging : public scan_test::ScanDatabase {
 protected:
  static void SetUpTestSuite() {
    ScanDatabase::SetUpTestSuite();
    // User 7 gets both rights once for the whole suite. SetUp does not restore them, so a test
    // that takes one away has to put it back.
    Sql("INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType) VALUES (7621, 'Write Access', 3),"
        " (7622, 'Brontel', 3);"
        "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (7, 7621), (7, 7622)");
  }
  // Table-driven tests call this again for each case, so every step has to work on what an earlier
  // run left behind: deletions come before the insertions and links that would otherwise collide.
  void SetUp() override {
    ScanDatabase::SetUp();
    // Images left from an earlier scan would make the dialog ask whether to scan the slide again.
    fs::remove_all(ScanFolder());
    fs::create_directories(ScanFolder());
    fs::remove_all(Programs());
    fs::create_directories(Programs());
    for (const char* name : {"KIVScan.exe", "GenePix.exe", "GenePix2.exe"})
      fs::create_symlink(STUB_SCANNER, Programs() / name);
    // Clears the places where scanner software is looked for, so that a kind installed by the
    // previous case is not detected in place of the next one.
    DeleteMachineKey(kAppPaths + "GenePix.exe");
    DeleteMachineKey(kAppPaths + "KIVScan.exe");
    DeleteMachineKey(kAxonKey);
    fs::remove(platform::MapPath("C:\\Axon\\GenePix2\\GenePix.exe"));
    fs::remove(ClientFolder() / "scanner.exe");
    fs::remove(ScannerRecord());
    // The scanner runs as a program of its own and learns from the environment where to record its
    // calls.
    setenv("STUB_SCANNER_RECORD", ScannerRecord().c_str(), 1);
    unsetenv("STUB_SCANNER_KEEP");
    scan_test::DeleteMachineValue(scan_test::kSetupKey, "ImageServerGroup");
    scan_test::WriteFile(ClientFolder() / "Arrabel.ini", "[UserPreferences]\r\nSTBThreshold=3\r\nAreaThreshold=40\r\n");
    // Only "Dual Channel" gets PMTs here. The two values differ, so a mix-up of the channels shows
    // in the command line.
    SetMachineValue(kConfig + "Dual Channel", "PMT1", "550");
    SetMachineValue(kConfig + "Dual Channel", "PMT2", "600");
    SetMachineValue(kConfig + "Scanner", "Scanner Name", "GenePix 4000B");
    SetMachineValue(kConfig + "Calibration", "Date", "12/01/2026");
    // The slides differ in what the tests need: 3402 has tag 3 for exported, 3403 has no
    // hybridization row, 3404 uses the second scan type, and 3405 is left out of the tracking
    // table. All start in ship state 6, so a booked scan shows as 7. Only five attributes exist
    // for state 7, yet the full header holds more; recording a scan therefore has to create the
    // missing ones.
    Sql("DELETE FROM cust01.tblKIV; DELETE FROM cust01.tblBatch; DELETE FROM kivproduction.tblKIVProdInfo;"
        "DELETE FROM kivproduction.tblKIVProcessing; DELETE FROM kivproduction.tblHybridization;"
        "DELETE FROM kivproduction.tblHybType; DELETE FROM kivproduction.tblAttributes WHERE StateID = 7;"
        "INSERT INTO kivproduction.tblAttributes (AttributeID, StateID, Name, DataType, DisplayOrder) VALUES"
        " (7401, 7, 'Technician', 3, 1), (7402, 7, 'Scan Date', 8, 2), (7403, 7, 'Scanner Name', 0, 3),"
        " (7404, 7, 'PMT1', 1, 4), (7405, 7, 'PMT2', 1, 5);"
        "INSERT INTO kivproduction.tblHybType (HybTypeID, Name, ScanTypeID) VALUES (21, 'Two colour', 1),"
        " (22, 'Single Channel', 2);"
        "INSERT INTO cust01.tblBatch (NumericID, Barcode, Name, RowsOfArrays, ColsOfArrays, RowsPerArray,"
        " ColsPerArray, TipRows, TipCols) VALUES (3400, '05B03400', 'Print run', 1, 1, 18, 20, 12, 2);"
        "INSERT INTO cust01.tblKIV (NumericID, Barcode, Name, BatchID, Active, Class, ShipState, Tag) VALUES"
        " (3401, '05K03401', 'Two colour', 3400, 1, 0, 6, 0), (3402, '05K03402', 'Exported', 3400, 1, 0, 6, 3),"
        " (3403, '05K03403', 'No type', 3400, 1, 0, 6, 0), (3404, '05K03404', 'Single', 3400, 1, 0, 6, 0),"
        " (3405, '05K03405', 'Untracked', 3400, 1, 0, 6, 0);"
        "INSERT INTO kivproduction.tblKIVProdInfo (CustomerID, NumericID, Barcode, Name, CurState, ReqState, Done)"
        " SELECT '05', NumericID, Barcode, Name, 6, 7, 0 FROM cust01.tblKIV WHERE NumericID <> 3405;"
        "INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID, HybTypeID) VALUES ('05', 3401, 21),"
        " ('05', 3402, 21), ('05', 3404, 22)");
  }
  void TearDown() override { ScanDatabase::TearDown(); }

  // The values only select a branch of InstallScanner; kNone installs nothing and yields an empty
  // path.
  enum Kind { kNone = 0, kKivScan = 1, kGenePix2 = 2, kGenePix3 = 3, kBrontel = 4 };
  // Installs the stand-in as the scanner software of the kind; its path as
  // the detection names it.
  static std::string InstallScanner(int kind) {
    // Each kind is found in its own way: two through the unnamed value of their App Paths key,
    // GenePix2 through the "Path" value of the Axon key, and the Brontel scanner by a file in the
    // client folder.
    switch (kind) {
      case kKivScan:
        SetMachineValue(kAppPaths + "KIVScan.exe", "", (Programs() / "KIVScan.exe").string());
        return (Programs() / "KIVScan.exe").string();
      case kGenePix2:
        SetMachineValue(kAxonKey, "Path", (Programs() / "GenePix2.exe").string());
        return (Programs() / "GenePix2.exe").string();
      case kGenePix3:
        SetMachineValue(kAppPaths + "GenePix.exe", "", (Programs() / "GenePix.exe").string());
        return (Programs() / "GenePix.exe").string();
      case kBrontel:
        // create_symlink throws if the name is taken, so SetUp must have removed an earlier link
        // before this kind is installed again.
        fs::create_symlink(STUB_SCANNER, ClientFolder() / "scanner.exe");
        // Joined with a backslash, unlike the other paths, because tests compare it as text with
        // the start of the scan command.
        return ClientFolder().string() + "\\scanner.exe";
      default:
        return {};
    }
  }

  // Opens the slide's imaging dialog as the slides dialog does and acts on it.
  static void WithImaging(const std::string& slide, const std::function<void(CImaging&)>& act) {
    // Stays false if no dialog came up or if it was of another class, so a test cannot pass with
    // its checks left out.
    bool opened = false;
    // Registered before the launch, because the launch returns only after the dialog has closed.
    OnNextModal([&](Dialog& d) {
      auto* imaging = dynamic_cast<CImaging*>(&d);
      opened = imaging != nullptr;
      if (imaging) act(*imaging);
      // Also reached when a failed ASSERT has left act early, so the modal dialog is closed and
      // the test can end. The check skips a dialog that act has already closed.
      if (d.isVisible()) {
        EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
      }
    });
    // "05K0" and slide "3401" make the barcode 05K03401, so slides are named by their four digits.
    panelry::LaunchImagingDialog(slide, "05K0" + slide, "3400", "05B03400");
    EXPECT_TRUE(opened);
  }
  // The Scan button clicked; what the scan did is read back from the
  // scanner's recorded calls, the stored attributes and the boxes shown.
  static bool ClickScan(CImaging& d) { return arrabel::testing::ClickOn(d, panelry::IDC_IMAGING_SCAN); }
  static std::string GridValue(CImaging& d, const std::string& attribute) {
    auto* grid = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_IMAGING_GRID);
    // Column 1 holds the attribute's name and column 2 its value. A missing grid ends the loop at
    // once and gives the same "<no row>" as an unknown attribute.
    for (long row = 0; grid && row < grid->GetRows(); ++row)
      if (grid->CellText(row, 1) == attribute) return grid->CellText(row, 2);
    return "<no row>";
  }
};

TEST_F(Imaging, EachScannerKindGetsItsExactCommandLineAndTheImagesHeadersAreRecorded) {
  // The PMTs are crossed on the command line: the dialog's PMT1 of 550 goes out as /PMT2 and its
  // PMT2 of 600 as /PMT1.
  const std::string options = " /Quorvane /Autosave /PMT1=600 /PMT2=550 /Path:\"";
  // The same options as the scanner receives them: split at the blanks and without the quotes
  // around the path, which ends in the start of a file name rather than in a folder.
  const Call genePixArgs = {"/Quorvane", "/Autosave", "/PMT1=600", "/PMT2=550", "/Path:" + Folder() + "05K03401_"};
  const Call pathArgs = {"-path", Folder(), "-kivid", "05K03401"};
  const struct {
    int kind;
    const char* software;
    std::string command;  // after the program path, where it has one
    // False for version 3 alone, whose command consists of the options only; its scanner still has
    // to receive the same arguments as version 2.
    bool commandHasProgram;
    Call argv;  // the scanner's arguments
    // The PMTs recorded come from the images and not from the dialog's fields: the first kind
    // stores 650 for both although 550 and 600 are shown.
    std::string attributes;
  } cases[] = {
      {kKivScan, "GenePix Ver. 1", " -path " + Folder() + " -kivid 05K03401", true, pathArgs,
       "Laser Power 1=80|Laser Power 2=75|PMT1=650|PMT2=650|Scan Date=set|Scanner Name=GenePix 4000B|Scanner Serial "
       "Num=40123|Technician=tester (Test User)|Temperature=23.5|Wavelength 1=532|Wavelength 2=635"},
      {kGenePix2, "GenePix Ver. 2", options + Folder() + "05K03401_\"", true, genePixArgs, kFullHeader},
      {kGenePix3, "GenePix Ver. 3", options + Folder() + "05K03401_\"", false, genePixArgs, kFullHeader},
      // Its ".1" and ".2" are no TIFF images: only the first three are recorded.
      {kBrontel, "Brontel Scanner", " -path " + Folder() + " -kivid 05K03401", true, pathArgs,
       "Scan Date=set|Scanner Name=GenePix 4000B|Technician=tester (Test User)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.software);
    // Removes the images, recorded calls and registration of the previous kind; without this the
    // second case would meet the question about scanning again and count two calls.
    SetUp();
    const std::string program = InstallScanner(c.kind);
    WithImaging("3401", [&](CImaging& d) {
      EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_SOFTWARE), c.software);
      EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_SCANTYPE), "Dual Channel");
      EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_PMT1), "550");
      EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_PMT2), "600");
      EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_IMAGING_SCAN));
      std::string command;
      // Only builds the command. The single recorded call checked below shows that nothing was
      // started here.
      ASSERT_TRUE(d.ScanCommand(command));
      EXPECT_EQ(command, (c.commandHasProgram ? program : "") + c.command);
      ASSERT_TRUE(ClickScan(d));
      EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_STATUS), "");
      EXPECT_TRUE(d.isEnabled());
      // The Brontel images give no PMTs to record, so there is no value to compare.
      if (c.kind != kBrontel) {
        // With GenePix the crossing is undone on the way back: 550 was sent as /PMT2 and is listed
        // as PMT1 again.
        EXPECT_EQ(GridValue(d, "PMT1"), c.kind == kKivScan ? "650" : "550");
      }
      if (c.kind == kGenePix3) arrabel::testing::SaveScreenshot(d, "imaging");
    });
    const std::vector<Call> calls = RecordedCalls(ScannerRecord());
    // Has to be an ASSERT, because the next line reads the first call.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], c.argv);
    EXPECT_EQ(Attributes(3401), c.attributes);
    // Up from the 6 that SetUp stores, for the Brontel scanner too, although its images could not
    // be read as TIFF.
    EXPECT_EQ(Sql("SELECT ShipState FROM cust01.tblKIV WHERE NumericID = 3401"), "7");
  }
}

TEST_F(Imaging, TheScanFolderIsTheMachinesScanPathWithItsVariablesExpanded) {
  // The blank in the folder's name is deliberate: it shows whether the path survives the splitting
  // of the command line.
  const fs::path scans = Root() / "scan root";
  fs::create_directories(scans / "Cust01" / "SCAN");
  setenv("IMAGING_SCAN_ROOT", scans.c_str(), 1);
  SetMachineValue(scan_test::kSetupKey, "ScanPath", "%IMAGING_SCAN_ROOT%\\");
  // Loads the configuration again; without this the scan folder would still be the one from before
  // the ScanPath was set.
  Configure(7);
  // The variable's value keeps its slashes and the rest is added with backslashes, so the expected
  // text mixes both.
  const std::string folder = scans.string() + "\\Cust01\\SCAN\\";
  ASSERT_EQ(Folder(), folder);
  InstallScanner(kKivScan);
  WithImaging("3401", [](CImaging& d) { ASSERT_TRUE(ClickScan(d)); });
  const std::vector<Call> calls = RecordedCalls(ScannerRecord());
  ASSERT_EQ(calls.size(), 1u);
  // The folder with its blank is one argument.
  EXPECT_EQ(calls[0], (Call{"-path", folder, "-kivid", "05K03401"}));
  // The command named the folder with backslashes, yet the image has to arrive in the real
  // directory.
  EXPECT_TRUE(fs::exists(scans / "Cust01" / "SCAN" / "05K03401_2.tif"));
  EXPECT_NE(Attributes(3401).find("PMT2=650"), std::string::npos) << Attributes(3401);
  // The setting belongs to the machine and not to this test, so it is removed together with the
  // variable it refers to.
  scan_test::DeleteMachineValue(scan_test::kSetupKey, "ScanPath");
  unsetenv("IMAGING_SCAN_ROOT");
}

TEST_F(Imaging, WithoutScannerSoftwareNothingIsScanned) {
  WithImaging("3401", [](CImaging& d) {
    EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_SOFTWARE), "<None Detected>");
    EXPECT_FALSE(d.IsItemEnabled(panelry::IDC_IMAGING_SCAN));
    EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_TECHNICIAN), "");
    BoxScript boxes;
    boxes.Expect("The scanner component is not installed on this system.");
    std::string command;
    // Refuses with the box and false instead of handing back a command that could not run.
    EXPECT_FALSE(d.ScanCommand(command));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "Imaging");
  });
  EXPECT_EQ(Attributes(3401), "");
  // Closing stores no custom PMTs from the empty fields.
  EXPECT_EQ(MachineValue(kConfig + "Custom PMT", "PMT1"), "<missing>");
}

TEST_F(Imaging, ARescanThatLeavesTheImagesUnchangedRecordsNothing) {
  InstallScanner(kGenePix3);
  WithImaging("3401", [](CImaging& d) { ASSERT_TRUE(ClickScan(d)); });
  ASSERT_EQ(Attributes(3401), kFullHeader);
  // Only the stored attributes go; the images of the first scan stay, so the rescans below find
  // them and what is stored afterwards comes from the rescan alone.
  Sql("DELETE FROM kivproduction.tblKIVProcessing");
  const struct {
    const char* name;
    bool keep;  // the scanner leaves the images as they are
    // The second entry points into kFullHeader, which lives as long as the program, so the pointer
    // stays valid.
    const char* attributes;
  } rescans[] = {{"unchanged", true, ""}, {"written again", false, kFullHeader.c_str()}};
  // The order matters, because attributes are not cleared between the cases: the unchanged rescan
  // has to find the table empty, or the rows of the other case would pass for its own.
  for (const auto& r : rescans) {
    SCOPED_TRACE(r.name);
    if (r.keep)
      setenv("STUB_SCANNER_KEEP", "1", 1);
    else
      unsetenv("STUB_SCANNER_KEEP");
    WithImaging("3401", [](CImaging& d) {
      BoxScript boxes;
      // Answered with Yes, so the scanner does run in both cases and only the state of the images
      // decides what is recorded.
      boxes.Expect("This KIV has already been scanned.\nDo you want to scan KIV: 05K03401 again?", platform::IDYES);
      ASSERT_TRUE(ClickScan(d));
    });
    EXPECT_EQ(Attributes(3401), r.attributes);
  }
}

TEST_F(Imaging, RefusedPmtsStopTheScanWithTheirMessage) {
  InstallScanner(kGenePix3);
  // Comes after the two PMT lines only in the last case, where the scan type itself has no PMTs,
  // and is followed by the name of that type.
  const std::string hint =
      "\nThe PMTs have not been set for this scan type.\nTo set PMTs, click on the \"Utilities\" button,\nthen click "
      "on the \"Quorvane Admin\" tab, press the \n\"Scan\" button, and set the PMTs for scan type \n";
  const struct {
    const char* name;
    const char* slide;
    // With the value not set the field can still be typed into, as the first case does; "0" locks
    // it.
    const char* allowEditing;  // or null: not set
    const char* typedPmt1;     // or null: as shown
    std::string message;
  } cases[] = {
      {"typed out of range", "3401", nullptr, "150", "ERROR:\nPMT1:  must be between 200 and 1000\nPMT2:  is okay.\n"},
      {"typed word", "3401", "1", "high", "ERROR:\nPMT1:  must be a number\nPMT2:  is okay.\n"},
      {"scan type without PMTs", "3404", "0", nullptr,
       "ERROR:\nPMT1:  must be a number\nPMT2:  must be a number\n" + hint + "Single Cy5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Repeated because SetUp has just removed the registration.
    InstallScanner(kGenePix3);
    if (c.allowEditing) SetMachineValue(kConfig + "Calibration", "Allow PMT Editing", c.allowEditing);
    WithImaging(c.slide, [&](CImaging& d) {
      if (c.typedPmt1) {
        ASSERT_TRUE(arrabel::testing::TypeOver(d, panelry::IDC_IMAGING_PMT1, c.typedPmt1));
      }
      BoxScript boxes;
      // The script is given only the start of the text; the whole message is compared once the box
      // has been shown.
      boxes.Expect("ERROR:");
      ASSERT_TRUE(ClickScan(d));
      ASSERT_EQ(boxes.Shown().size(), 1u);
      EXPECT_EQ(boxes.Shown()[0].text, c.message);
    });
    // The refusal comes before the scanner is started, so there is neither a call nor an
    // attribute.
    EXPECT_TRUE(RecordedCalls(ScannerRecord()).empty());
    EXPECT_EQ(Attributes(std::atoi(c.slide)), "");
  }
}

TEST_F(Imaging, ASlideWithoutHybridizationTypeUsesTheCustomOrTheChosenPmts) {
  InstallScanner(kGenePix3);
  // Unlike the 550 and 600 of "Dual Channel", so the fields show which source was used.
  SetMachineValue(kConfig + "Custom PMT", "PMT1", "700");
  SetMachineValue(kConfig + "Custom PMT", "PMT2", "720");
  // Editing allowed: the machine's custom PMTs are shown and used; what the
  // user typed is the custom PMT afterwards.
  WithImaging("3403", [](CImaging& d) {
    EXPECT_TRUE(d.ScanTypeUnknown());
    EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_HYBTYPE), "Unknown");
    EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_SCANTYPE), "Unknown");
    EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_PMT1), "700");
    EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_PMT2), "720");
    EXPECT_FALSE(d.ItemAs<QLineEdit>(panelry::IDC_IMAGING_PMT1)->isReadOnly());
    ASSERT_TRUE(arrabel::testing::TypeOver(d, panelry::IDC_IMAGING_PMT1, "710"));
    ASSERT_TRUE(ClickScan(d));
  });
  ASSERT_EQ(RecordedCalls(ScannerRecord()).size(), 1u);
  // Arguments 2 and 3 are the PMTs, crossed again: the shown PMT2 of 720 goes out as /PMT1 and the
  // typed 710 as /PMT2.
  EXPECT_EQ(RecordedCalls(ScannerRecord())[0][2], "/PMT1=720");
  EXPECT_EQ(RecordedCalls(ScannerRecord())[0][3], "/PMT2=710");
  EXPECT_EQ(MachineValue(kConfig + "Custom PMT", "PMT1"), "710");

  // Editing not allowed: the set-up dialog chooses the scan type, whose PMTs
  // are then used; cancelling it refuses the scan.
  SetMachineValue(kConfig + "Calibration", "Allow PMT Editing", "0");
  SetMachineValue(kConfig + "Single Cy5", "PMT1", "410");
  SetMachineValue(kConfig + "Single Cy5", "PMT2", "420");
  // Starts the count of calls afresh for the second half. The images of the first scan stay, which
  // is why the chosen case below is asked about scanning again.
  fs::remove(ScannerRecord());
  const struct {
    const char* name;
    bool choose;
    int result;
  } cases[] = {{"cancelled", false, 0}, {"second scan type chosen", true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WithImaging("3403", [&](CImaging& d) {
      EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_PMT1), "Not Set");
      EXPECT_TRUE(d.ItemAs<QLineEdit>(panelry::IDC_IMAGING_PMT1)->isReadOnly());
      bool chooser = false;
      // Set up before the click on Scan, because that click returns only after the chooser has
      // been closed.
      OnNextModal(
          [&](Dialog& setup) {
            auto* s = dynamic_cast<panelry::CScannerSetupDlg*>(&setup);
            // Checks the class and also the mode, since the set-up dialog must have come up as the
            // chooser of a scan type.
            chooser = s != nullptr && s->Mode() == 1;
            // Row 1 is the second scan type, "Single Cy5", whose PMTs were set to 410 and 420
            // above.
            if (c.choose) {
              // Checked without returning, so that the window is still closed.
              EXPECT_TRUE(
                  arrabel::testing::ClickCell(*setup.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_SCANNER_GRID), 1, 0));
              EXPECT_TRUE(arrabel::testing::ClickOn(setup, platform::IDOK));
            } else {
              EXPECT_TRUE(arrabel::testing::ClickOn(setup, platform::IDCANCEL));
            }
          },
          &d);
      BoxScript boxes;
      // After Cancel the fields still hold "Not Set", which is no number, so both PMTs are
      // refused.
      if (!c.choose) boxes.Expect("ERROR:\nPMT1:  must be a number\nPMT2:  must be a number\n");
      if (c.choose) boxes.Expect("This KIV has already been scanned.", platform::IDYES);
      ASSERT_TRUE(ClickScan(d));
      EXPECT_TRUE(chooser);
    });
  }
  const std::vector<Call> calls = RecordedCalls(ScannerRecord());
  // Two clicks on Scan but one call: the cancelled case did not reach the scanner.
  ASSERT_EQ(calls.size(), 1u);
  // The chosen type's PMT2 of 420 goes out as /PMT1, crossed as before.
  EXPECT_EQ(calls[0][2], "/PMT1=420");
  EXPECT_EQ(calls[0][3], "/PMT2=410");
  // Still the value typed in the first half: PMTs taken from a chosen scan type do not replace the
  // custom ones.
  EXPECT_EQ(MachineValue(kConfig + "Custom PMT", "PMT1"), "710");
}

// What the analysis program then does with the view-only and single-channel
// runs is in imaging_analysis_dbgui_test.cpp, with the real program.
TEST_F(Imaging, WithoutWriteAccessOrOnAnExportedSlideOnlyTheImageIsViewed) {
  InstallScanner(kGenePix3);
  const struct {
    const char* name;
    const char* slide;
    long user;  // 8 holds no right and has no full name
    bool view;
    const char* technician;
  } cases[] = {
      {"may scan", "3401", 7, false, "tester (Test User)"},
      {"single channel", "3404", 7, false, "tester (Test User)"},
      {"exported slide", "3402", 7, true, "tester (Test User)"},
      {"no write access", "3401", 8, true, "other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Switches the user before the dialog opens. SetUp need not run again here, because no case
    // scans and the slides stay as they are.
    Configure(c.user);
    WithImaging(c.slide, [&](CImaging& d) {
      // The exported slide is opened by user 7, who does have write access; there the slide's tag
      // alone turns the dialog into a viewer.
      EXPECT_EQ(d.WriteAccess(), c.user == 7);
      EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_TECHNICIAN), c.technician);
      EXPECT_EQ(d.IsItemEnabled(panelry::IDC_IMAGING_SCAN), !c.view);
      EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_ANALYZE), c.view ? "View Image" : "A&nalyze...");
      // Enabled in either role, since the same button opens the image for viewing.
      EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_IMAGING_ANALYZE));
    });
  }
}

TEST_F(Imaging, WithoutTheBrontelRightASingleScanTypeIsTakenAndTheHybridizationTypeHidden) {
  InstallScanner(kGenePix3);
  // Takes away the right and the second scan type, so that "Dual Channel" is the only type left to
  // choose from.
  Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7 AND ObjectID = 7622;"
      "DELETE FROM kivproduction.tblScanType WHERE ScanTypeID = 2");
  // Differs from the 550 of SetUp, so the field shows that the value was read from the scan type's
  // key for this dialog.
  SetMachineValue(kConfig + "Dual Channel", "PMT1", "560");
  WithImaging("3403", [](CImaging& d) {
    EXPECT_FALSE(d.IsItemShown(panelry::IDC_IMAGING_HYBTYPE));
    EXPECT_FALSE(d.IsItemShown(panelry::IDC_IMAGING_HYBTYPE_LABEL));
    EXPECT_FALSE(d.ScanTypeUnknown());
    EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_SCANTYPE), "Dual Channel");
    EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_PMT1), "560");
  });
  // SetUp restores neither row, so without this the tests that follow would lack the right and the
  // "Single Cy5" type.
  Sql("INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (7, 7622);"
      "INSERT INTO kivproduction.tblScanType (ScanTypeID, Name) VALUES (2, 'Single Cy5')");
}

TEST_F(Imaging, IssueTrackingNeedsTheSlidesTrackingRowAndThePendingIssueIsShownAgainAfterwards) {
  InstallScanner(kGenePix3);
  // One open issue (status 0) on slide 3401 at state 7, the state whose attributes a scan fills
  // in.
  Sql("DELETE FROM kivproduction.tblProdIssues;"
      "INSERT INTO kivproduction.tblProdIssues (IssueID, IssueCodeID, StateID, CustomerID, ObjectID, ObjectTypeID,"
      " StatusID, OpenDate, OpenBy, Details) VALUES (7401, 1, 7, '05', 3401, 2, 0, '2026-12-01', 'tester', 'smear')");
  const struct {
    const char* slide;
    bool enabled;
    // A number because it is compared with what IsItemChecked returns: 1 for checked, 0 for not.
    int pending;
  } cases[] = {{"3401", true, 1}, {"3405", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slide);
    WithImaging(c.slide, [&](CImaging& d) {
      EXPECT_EQ(d.IsItemEnabled(panelry::IDC_IMAGING_ISSUES), c.enabled);
      EXPECT_EQ(d.IsItemChecked(panelry::IDC_IMAGING_PENDING), c.pending);
      EXPECT_EQ(d.IsItemEnabled(panelry::IDC_IMAGING_PENDING_LABEL), c.pending == 1);
      // Without a tracking row the button is disabled and there is nothing to click; this leaves
      // the handler only, and WithImaging still closes the dialog.
      if (!c.enabled) return;
      // The issue is closed while the issue dialog is up.
      bool issues = false;
      OnNextModal(
          [&](Dialog& issueDialog) {
            issues = true;
            // Changed behind the imaging dialog's back, so its box can only clear if the dialog
            // reads the issues again after the issue dialog has closed.
            Sql("UPDATE kivproduction.tblProdIssues SET StatusID = 2");
            EXPECT_TRUE(arrabel::testing::ClickOn(issueDialog, platform::IDCANCEL));
          },
          &d);
      ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_IMAGING_ISSUES));
      EXPECT_TRUE(issues);
      EXPECT_EQ(d.IsItemChecked(panelry::IDC_IMAGING_PENDING), 0);
    });
  }
  // SetUp does not empty this table, so the issue would otherwise stay on slide 3401 for later
  // tests.
  Sql("DELETE FROM kivproduction.tblProdIssues");
}

}  // namespace
