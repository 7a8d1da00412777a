// The workstation's scanner configuration in the machine registry, the
// detection of the installed scanner program, the scan type of a slide's
// hybridization type, and the Scanner Setup dialog in both of its modes,
// driven offscreen with its boxes answered.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTableView>
#include <filesystem>
#include <string>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/OpenCalls.h"
#include "dialogs/panelry/scanning/Scanner.h"
#include "dialogs/tests/scan/ScanFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "dialogs/tests/support/ServerClock.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using panelry::CScannerInfo;
using panelry::CScannerSetupDlg;
using panelry_test::OnNextModal;
using panelry_test::ServerDate;
using platform::ui::Dialog;
using scan_test::MachineValue;
using scan_test::SetMachineValue;
using scan_test::Sql;

// Ends with a separator, so a test appends the subkey directly: kBase + "Dual Channel" is the key
// holding that scan type's PMT1 and PMT2.
const std::string kBase = "SOFTWARE\\BRONTEL\\Scanner Configuration\\";
// The same keys as the set-up key spells its company.
const std::string kOtherSpelling = "Software\\Brontel\\scanner configuration\\";

using Scanner = scan_test::ScanDatabase;

// Passes no customer and no slide, since the tests that use it need just the scan types and the
// registry. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
// value; after a failure the caller still gets the object and goes on.
CScannerInfo Initialized() {
  CScannerInfo info;
  EXPECT_TRUE(info.Initialize(panelry::Config().connect, "", ""));
  return info;
}

TEST_F(Scanner, PmtsWrittenForAScanTypeReadBackUnderItsKey) {
  CScannerInfo info = Initialized();
  ASSERT_EQ(info.ScanTypes(), (std::vector<std::string>{"Dual Channel", "Single Cy5"}));
  // The index is a position in ScanTypes(), starting at 0. With two types in the list, 0 and 1 are
  // accepted and 2, one past the end, is answered with 0.
  EXPECT_EQ(info.SetScanTypePMTs(0, "650", "700"), 1);
  EXPECT_EQ(info.SetScanTypePMTs(1, "", ""), 1);
  EXPECT_EQ(info.SetScanTypePMTs(2, "650", "700"), 0);
  // The key has no trailing blanks, and the company's two spellings meet.
  EXPECT_EQ(MachineValue(kOtherSpelling + "Dual Channel", "PMT2"), "700");
  // Clearing stores an empty value rather than removing it: MachineValue would answer "<missing>"
  // for an absent one.
  EXPECT_EQ(MachineValue(kBase + "Single Cy5", "PMT1"), "");

  // A second object, so that what is read comes from the registry and not from texts the first one
  // might still hold.
  CScannerInfo again = Initialized();
  std::string name, pmt1, pmt2;
  EXPECT_EQ(again.GetScanTypePMTs(0, name, pmt1, pmt2), 1);
  EXPECT_EQ(name + "|" + pmt1 + "|" + pmt2, "Dual Channel|650|700");
  // The answer 0 means that the pair is incomplete, yet the name is filled in and each PMT reads
  // "Not Set". The empty texts stored above thus count the same as values that were never written.
  EXPECT_EQ(again.GetScanTypePMTs(1, name, pmt1, pmt2), 0);
  EXPECT_EQ(name + "|" + pmt1 + "|" + pmt2, "Single Cy5|Not Set|Not Set");
  EXPECT_EQ(again.LoadScanTypePMTs("Dual Channel"), 1);
  EXPECT_EQ(again.PMT1() + "|" + again.PMT2(), "650|700");

  const std::string custom = "720", scanner = "GenePix 4000B", calibrated = "tester (Test User)";
  // These accessors read and write through one call: given a pointer they store the text and
  // answer it, given none they answer what is stored. The second custom PMT was never stored and
  // reads as an empty text, unlike a scan type's PMT, which would read "Not Set".
  EXPECT_EQ(again.CustomPMT(1, &custom), "720");
  EXPECT_EQ(again.CustomPMT(2), "");
  EXPECT_EQ(again.ScannerName(&scanner), scanner);
  EXPECT_EQ(again.CalibrationName(&calibrated), calibrated);
  EXPECT_EQ(MachineValue(kBase + "Custom PMT", "PMT1"), "720");
  EXPECT_EQ(MachineValue(kBase + "Scanner", "Scanner Name"), scanner);
  EXPECT_EQ(MachineValue(kBase + "Calibration", "Name"), calibrated);
  // With false the call reads the date without stamping it; a stamp here would make the answer a
  // date instead of "Not Set".
  EXPECT_EQ(again.CalibrationDate(false), "Not Set");
  // Stamped with the day, which may turn between the readings around it.
  const std::string before = ServerDate();
  // The stamp is both answered and stored. It has to lie between two readings of the server's
  // date, because a test running over midnight could otherwise compare two different days.
  const std::string stamped = again.CalibrationDate(true);
  const std::string after = ServerDate();
  EXPECT_THAT(stamped, ::testing::AnyOf(before, after));
  EXPECT_EQ(MachineValue(kBase + "Calibration", "Date"), stamped);
}

// Compares two readers of the same values. GetScanTypePMTs answers the stored text untouched and
// counts blanks as a value; LoadScanTypePMTs trims first, so blanks become "Not Set". For " 600 "
// and "650 " the first gives " 600 |650 " and the second "600|650", both answering 1. For three
// blanks and "650" the first still answers 1, the second 0.
TEST_F(Scanner, StoredValuesReadAsTheConfigurationSays) {
  CScannerInfo info = Initialized();
  const struct {
    const char* pmt1;  // null: not stored
    const char* pmt2;
    int got;
    const char* gotTexts;
    int loaded;
    const char* loadedTexts;
  } pmts[] = {
      {"600", nullptr, 0, "600|Not Set", 0, "600|Not Set"},
      {" 600 ", "650 ", 1, " 600 |650 ", 1, "600|650"},
      {"   ", "650", 1, "   |650", 0, "Not Set|650"},
      {nullptr, nullptr, 0, "Not Set|Not Set", 0, "Not Set|Not Set"},
  };
  for (const auto& c : pmts) {
    // The key goes before each row, or a value stored by the row before would stand in where this
    // row has null.
    scan_test::DeleteMachineKey(kBase + "Dual Channel");
    if (c.pmt1) SetMachineValue(kBase + "Dual Channel", "PMT1", c.pmt1);
    if (c.pmt2) SetMachineValue(kBase + "Dual Channel", "PMT2", c.pmt2);
    std::string name, pmt1, pmt2;
    EXPECT_EQ(info.GetScanTypePMTs(0, name, pmt1, pmt2), c.got) << c.gotTexts;
    EXPECT_EQ(pmt1 + "|" + pmt2, c.gotTexts);
    EXPECT_EQ(info.LoadScanTypePMTs("Dual Channel"), c.loaded) << c.loadedTexts;
    EXPECT_EQ(info.PMT1() + "|" + info.PMT2(), c.loadedTexts);
    // PMTsSet follows the latest LoadScanTypePMTs on this object; the GetScanTypePMTs call before
    // it does not decide it. In the row of blanks that call answered 1 while PMTsSet is false.
    EXPECT_EQ(info.PMTsSet(), c.loaded == 1);
  }
  // An empty scan type name is answered like an incomplete pair, without a failure.
  EXPECT_EQ(info.LoadScanTypePMTs(""), 0);

  // A setting of -1 reads and leaves the registry alone; 0 and above write. A missing value reads
  // as -1, so a caller can tell "never decided" from "no". Reading "yes" answers 1 and leaves
  // "yes" in place, while writing normalizes: setting 5 over "0" answers 1 and stores "1".
  const struct {
    const char* stored;  // null: not stored
    int setting;
    int answer;
    const char* after;
  } allow[] = {{nullptr, -1, -1, "<missing>"},
               {"0", -1, 0, "0"},
               {"yes", -1, 1, "yes"},
               {"1", -1, 1, "1"},
               {"1", 0, 0, "0"},
               {"0", 5, 1, "1"},
               {nullptr, 1, 1, "1"}};
  for (const auto& c : allow) {
    // Deletes just this value, so that a null row really starts without it; the row's expected
    // text "<missing>" depends on that.
    scan_test::DeleteMachineValue(kBase + "Calibration", "Allow PMT Editing");
    if (c.stored) SetMachineValue(kBase + "Calibration", "Allow PMT Editing", c.stored);
    EXPECT_EQ(info.AllowPMTEditing(c.setting), c.answer) << (c.stored ? c.stored : "missing") << " " << c.setting;
    EXPECT_EQ(MachineValue(kBase + "Calibration", "Allow PMT Editing"), c.after);
  }

  // Values are read with their environment references expanded.
  setenv("SCANNER_SITE", "Lab 4", 1);
  // The variable was set for this process just before, so the stored text and the text read back
  // differ: the registry keeps the reference and the reader answers "Scanner of Lab 4".
  SetMachineValue(kBase + "Scanner", "Scanner Name", "Scanner of %SCANNER_SITE%");
  EXPECT_EQ(info.ScannerName(), "Scanner of Lab 4");
}

// The two halves of the object are independent: a failed connection leaves the scan types empty
// and Initialized() false, but the accessors that use just the registry go on working.
TEST_F(Scanner, WithoutTheDatabaseTheListStaysEmptyButTheRegistryServes) {
  CScannerInfo info;
  BoxScript boxes;
  boxes.Expect("");
  EXPECT_FALSE(info.Initialize("DSN=NoSuchSource;UID=nobody", "", ""));
  EXPECT_TRUE(info.ScanTypes().empty());
  EXPECT_FALSE(info.Initialized());
  const std::string name = "Bench scanner";
  // The name makes the full way here, written through the pointer and answered again, although
  // Initialize failed.
  EXPECT_EQ(info.ScannerName(&name), name);
}

TEST_F(Scanner, TheFirstInstalledScannerProgramInItsOrderIsFound) {
  namespace fs = std::filesystem;
  // The registry key where Windows programs register their path, one subkey per program file. Both
  // GenePix and KIVScan are looked for here.
  const std::string appPaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
  const fs::path programs = scan_test::Root() / "programs";
  const fs::path genePix = programs / "GenePix.exe", ownKey = programs / "GenePixOwn.exe",
                 kivScan = programs / "KIVScan.exe", clientScanner = scan_test::ClientFolder() / "scanner.exe";
  // The fixed path exists in two forms: the Windows path that DetectScanner answers, and the file
  // MapPath gives for it on this machine, which the test creates and removes. The expected paths
  // below therefore use the Windows form.
  const fs::path fixed = platform::MapPath("C:\\Axon\\GenePix2\\GenePix.exe");
  // One bit for each piece of an installation. Registration and file are separate bits so that a
  // case can register a program whose file is gone. A failure prints the sum: 49 is 1 + 16 + 32,
  // GenePix registered without its file, the fixed folder's program, and KIVScan.
  enum : unsigned { kAppPath = 1, kAppFile = 2, kOwnKey = 4, kOwnFile = 8, kFixed = 16, kKivScan = 32, kClient = 64 };
  // The search order that the cases pin down: the registered GenePix (3), GenePix by its own key
  // and then in the fixed folder (both 2), KIVScan (1), and the client folder's scanner.exe (4).
  // With nothing installed the kind is 0, but the path still names the client folder's
  // scanner.exe.
  const struct {
    unsigned setup;
    int kind;
    std::string path;
  } cases[] = {
      {0, 0, scan_test::ClientFolder().string() + "\\scanner.exe"},
      {kClient, 4, scan_test::ClientFolder().string() + "\\scanner.exe"},
      {kKivScan | kClient, 1, kivScan.string()},
      {kFixed | kKivScan | kClient, 2, "C:\\Axon\\GenePix2\\GenePix.exe"},
      {kOwnKey | kOwnFile | kFixed | kKivScan, 2, ownKey.string()},
      {kOwnKey | kFixed, 2, "C:\\Axon\\GenePix2\\GenePix.exe"},
      {kAppPath | kAppFile | kOwnKey | kOwnFile | kFixed | kKivScan | kClient, 3, genePix.string()},
      // A registered GenePix whose file is gone falls back on the fixed folder...
      {kAppPath | kFixed | kKivScan, 2, "C:\\Axon\\GenePix2\\GenePix.exe"},
      // ...and, being registered, never on its own key.
      {kAppPath | kOwnKey | kOwnFile | kKivScan, 1, kivScan.string()},
  };
  for (const auto& c : cases) {
    // Every key and file a case can create is removed first, since a leftover that ranks higher
    // would be found instead. Removing a file that is not there is no error for fs::remove.
    scan_test::DeleteMachineKey(appPaths + "GenePix.exe");
    scan_test::DeleteMachineKey(appPaths + "KIVScan.exe");
    scan_test::DeleteMachineKey("Software\\Axon\\GenePix2\\Path");
    for (const fs::path& p : {genePix, ownKey, kivScan, clientScanner, fixed}) fs::remove(p);
    // A program's path under App Paths is its key's default value, hence the empty value name.
    if (c.setup & kAppPath) SetMachineValue(appPaths + "GenePix.exe", "", genePix.string());
    if (c.setup & kAppFile) scan_test::WriteFile(genePix, "x");
    if (c.setup & kOwnKey) SetMachineValue("Software\\Axon\\GenePix2\\Path", "Path", ownKey.string());
    if (c.setup & kOwnFile) scan_test::WriteFile(ownKey, "x");
    if (c.setup & kFixed) scan_test::WriteFile(fixed, "x");
    if (c.setup & kKivScan) {
      SetMachineValue(appPaths + "KIVScan.exe", "", kivScan.string());
      scan_test::WriteFile(kivScan, "x");
    }
    if (c.setup & kClient) scan_test::WriteFile(clientScanner, "x");
    std::string path;
    EXPECT_EQ(CScannerInfo::DetectScanner(path), c.kind) << c.setup;
    EXPECT_EQ(path, c.path) << c.setup;
  }
  // Relies on what the last case above left behind: GenePix registered without its file and
  // KIVScan present, which gives kind 1. Another case placed last would change both expectations
  // below.
  CScannerInfo info = Initialized();
  EXPECT_EQ(info.ScannerKind(), 1);
  EXPECT_EQ(info.ScannerPath(), kivScan.string());
}

TEST_F(Scanner, ASlidesHybridizationTypeLeadsToItsScanType) {
  // Replaces the hybridization rows: slide 3201 of customer 05 and slide 3203 of customer 04 have
  // type 11, which leads to scan type 2, and slide 3202 has no type. The blanks after 'Two colour'
  // are there to be trimmed, as the expected name shows.
  Sql("DELETE FROM kivproduction.tblHybridization; DELETE FROM kivproduction.tblHybType;"
      "INSERT INTO kivproduction.tblHybType (HybTypeID, Name, ScanTypeID) VALUES (11, 'Two colour  ', 2),"
      " (12, 'No scan type', NULL);"
      "INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID, HybTypeID) VALUES ('05', 3201, 11),"
      " ('05', 3202, NULL), ('04', 3203, 11)");
  // A slide is found only together with its own customer: 3203 is known for 04 and unknown for 05.
  // Slide text that is empty, or that starts with a number but goes on, finds nothing either.
  const struct {
    const char* customer;
    const char* slide;
    bool found;
    int hybType;
    const char* hybName;
  } cases[] = {
      {"05", "3201", true, 11, "Two colour"}, {"05", "3202", false, 0, ""}, {"05", "3203", false, 0, ""},
      {"04", "3203", true, 11, "Two colour"}, {"05", "", false, 0, ""},     {"05", "3201 OR 1=1", false, 0, ""}};
  for (const auto& c : cases) {
    CScannerInfo info;
    info.Initialize(panelry::Config().connect, c.customer, c.slide);
    // Both start with values no case expects, so a miss is seen to reset them to 0 and an empty
    // name instead of leaving them untouched.
    int id = -1;
    std::string name = "x";
    EXPECT_EQ(info.GetHybType(id, name), c.found) << c.customer << " " << c.slide;
    EXPECT_EQ(id, c.hybType);
    EXPECT_EQ(name, c.hybName);
  }
  CScannerInfo info = Initialized();
  int scanType = 0;
  std::string name;
  // Follows type 11 to scan type 2 and its name. Type 12 exists but has no scan type, and type 99
  // does not exist; the caller gets the same false for both.
  EXPECT_TRUE(info.GetScanTypeForHybType(11, scanType, name));
  EXPECT_EQ(std::to_string(scanType) + "|" + name, "2|Single Cy5");
  EXPECT_FALSE(info.GetScanTypeForHybType(12, scanType, name));
  EXPECT_FALSE(info.GetScanTypeForHybType(99, scanType, name));
}

hostrel::CSSDBGrid* Grid(Dialog& d) {
  return d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_SCANNER_GRID);
}

// Puts the whole grid into one text, "name|PMT1|PMT2;" for each row, so one comparison covers the
// number of rows, their order and their cells.
std::string Rows(Dialog& d) {
  std::string rows;
  hostrel::CSSDBGrid* grid = Grid(d);
  for (long r = 0; r < grid->GetRows(); ++r)
    rows += grid->CellText(r, 0) + "|" + grid->CellText(r, 1) + "|" + grid->CellText(r, 2) + ";";
  return rows;
}

// Single Cy5 gets PMT1 but no PMT2 on purpose: the tests need a half-set scan type. Neither the
// calibration date nor the editing permission is stored, so a test can see the defaults, and can
// tell from "<missing>" that no date was written.
void StoreConfiguration() {
  SetMachineValue(kBase + "Dual Channel", "PMT1", "600");
  SetMachineValue(kBase + "Dual Channel", "PMT2", "650");
  SetMachineValue(kBase + "Single Cy5", "PMT1", "500");
  SetMachineValue(kBase + "Scanner", "Scanner Name", "Lab scanner");
  SetMachineValue(kBase + "Calibration", "Name", "old (Old Name)");
}

TEST_F(Scanner, SetUpRefusesHalfSetAndOutOfRangePmtsThenSavesWhatWasTyped) {
  StoreConfiguration();
  // The checks inside the callback count only if it runs. Without this flag a dialog that never
  // opened would leave them silently undone.
  bool acted = false;
  // The callback has to be registered before ScannerSetup is called, because that call returns
  // only when the dialog has ended.
  OnNextModal([&](Dialog& d) {
    acted = true;
    EXPECT_EQ(d.Title(), "Scanner Setup");
    // A scan type with only one PMT stored shows neither.
    EXPECT_EQ(Rows(d), "Dual Channel|600|650;Single Cy5||;");
    // The box is ticked although no permission is stored: the dialog takes the missing value,
    // which AllowPMTEditing(-1) answers with -1, as allowed.
    EXPECT_EQ(d.IsItemChecked(panelry::IDC_SCANNER_ALLOWEDIT), 1);
    EXPECT_EQ(d.ItemText(panelry::IDC_SCANNER_NAME), "Lab scanner");
    EXPECT_EQ(d.ItemText(panelry::IDC_SCANNER_CALNAME), "old (Old Name)");
    EXPECT_EQ(d.ItemText(panelry::IDC_SCANNER_DATE), "Not Set");
    EXPECT_FALSE(d.IsItemShown(panelry::IDC_SCANNER_NOTE));
    arrabel::testing::SaveScreenshot(d, "scanner_setup");
    const struct {
      const char* pmt1;
      const char* pmt2;
      const char* message;
    } refusals[] = {
        {"700", "", "Single Cy5 must either have both \nPMT values set or no values set."},
        {"", "750", "Single Cy5 must either have both \nPMT values set or no values set."},
        {"700", "1200", "Single Cy5 must be between 200 and 1000"},
        {"volts", "750", "Single Cy5 must be a number"},
    };
    // Both cells are typed anew each time, so no refusal depends on the one before. In the third
    // row 700 is within 200 to 1000 and 1200 is not, so one value out of range is enough to refuse
    // the pair.
    for (const auto& r : refusals) {
      ASSERT_TRUE(arrabel::testing::TypeIntoCell(*Grid(d), 1, 1, r.pmt1));
      ASSERT_TRUE(arrabel::testing::TypeIntoCell(*Grid(d), 1, 2, r.pmt2));
      BoxScript boxes;
      boxes.Expect(r.message);
      ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
      EXPECT_TRUE(d.isVisible()) << r.message;
      // Still the value from StoreConfiguration: a refused OK must not have written this scan
      // type, or a later Cancel could not take it back.
      EXPECT_EQ(MachineValue(kBase + "Single Cy5", "PMT1"), "500");
    }
    // The leading blank passes the check for a number and is stored as typed; the reader that
    // trims is LoadScanTypePMTs.
    ASSERT_TRUE(arrabel::testing::TypeIntoCell(*Grid(d), 1, 1, " 700"));
    ASSERT_TRUE(arrabel::testing::TypeIntoCell(*Grid(d), 1, 2, "750"));
    // Emptied first so that the question below names exactly "New scanner" as the new name.
    arrabel::testing::ClearByKeys(d, panelry::IDC_SCANNER_NAME);
    arrabel::testing::TypeInto(d, panelry::IDC_SCANNER_NAME, "New scanner");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_SCANNER_ALLOWEDIT));
    BoxScript boxes;
    // The question concerns the scanner's name alone. Answering No does not stop the saving, so
    // this OK still closes the dialog.
    boxes.Expect("You have changed the scanner name \nfrom Lab scanner to New scanner\n\nWould you like to save",
                 platform::IDNO);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
    // One box, although PMTs and the editing permission changed too: those are saved without a
    // question.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "WARNING");
  });
  const std::string before = ServerDate();
  EXPECT_EQ(ScannerSetup(), platform::IDOK);
  const std::string after = ServerDate();
  EXPECT_TRUE(acted);
  // No keeps the stored name; everything else is saved.
  EXPECT_EQ(MachineValue(kBase + "Scanner", "Scanner Name"), "Lab scanner");
  EXPECT_EQ(MachineValue(kBase + "Single Cy5", "PMT1"), " 700");
  EXPECT_EQ(MachineValue(kBase + "Single Cy5", "PMT2"), "750");
  EXPECT_EQ(MachineValue(kBase + "Dual Channel", "PMT1"), "600");
  EXPECT_THAT(MachineValue(kBase + "Calibration", "Date"), ::testing::AnyOf(before, after));
  // The calibration name is replaced by the current user, login and full name, without anyone
  // typing it.
  EXPECT_EQ(MachineValue(kBase + "Calibration", "Name"), "tester (Test User)");
  EXPECT_EQ(MachineValue(kBase + "Calibration", "Allow PMT Editing"), "0");
}

TEST_F(Scanner, SetUpOkWithoutChangesStampsAndCancelWritesNothing) {
  StoreConfiguration();
  // Known values are stored beforehand, so that a Cancel that wrote something would show: a fresh
  // stamp would replace the old date.
  SetMachineValue(kBase + "Calibration", "Date", "01/02/2020");
  SetMachineValue(kBase + "Calibration", "Allow PMT Editing", "0");
  OnNextModal([](Dialog& d) {
    EXPECT_EQ(d.ItemText(panelry::IDC_SCANNER_DATE), "01/02/2020");
    EXPECT_EQ(d.IsItemChecked(panelry::IDC_SCANNER_ALLOWEDIT), 0);
    ASSERT_TRUE(arrabel::testing::TypeIntoCell(*Grid(d), 0, 1, "800"));
    arrabel::testing::TypeInto(d, panelry::IDC_SCANNER_NAME, " 2");
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  EXPECT_EQ(ScannerSetup(), platform::IDCANCEL);
  EXPECT_EQ(MachineValue(kBase + "Dual Channel", "PMT1"), "600");
  EXPECT_EQ(MachineValue(kBase + "Scanner", "Scanner Name"), "Lab scanner");
  EXPECT_EQ(MachineValue(kBase + "Calibration", "Date"), "01/02/2020");

  // The other user's full name is empty: the login stands alone.
  Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 8;"
      "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (8, 7620)");
  // Goes on as user 8, who was given a privilege row just before; without one ScannerSetup answers
  // 0 and opens nothing, as SetUpNeedsTheImagingRight shows.
  Configure(8);
  OnNextModal([](Dialog& d) { ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK)); });
  const std::string stampedFrom = ServerDate();
  EXPECT_EQ(ScannerSetup(), platform::IDOK);
  const std::string stampedTo = ServerDate();
  EXPECT_THAT(MachineValue(kBase + "Calibration", "Date"), ::testing::AnyOf(stampedFrom, stampedTo));
  EXPECT_EQ(MachineValue(kBase + "Calibration", "Name"), "other");
  EXPECT_EQ(MachineValue(kBase + "Calibration", "Allow PMT Editing"), "0");
  EXPECT_EQ(MachineValue(kBase + "Dual Channel", "PMT2"), "650");
  // The stored 500 is gone after an OK without any typing. The grid shows a half-set scan type as
  // empty, and OK saves what the grid shows, so the lone value is overwritten with an empty text.
  EXPECT_EQ(MachineValue(kBase + "Single Cy5", "PMT1"), "");
}

TEST_F(Scanner, TheEntriesAreFoundByNameAndOrdinalAndTheUtilitiesCallReachesTheDialog) {
  platform::HMODULE panelry = platform::LoadLibrary("Panelry");
  ASSERT_NE(panelry, nullptr);
  // The expected addresses are those of the Guarded wrappers, since these are what the library
  // exports; the address of the plain function would not match.
  const struct {
    const char* name;
    unsigned ordinal;
    platform::FARPROC function;
  } rows[] = {{"AutoImageAnalysis", 31, platform::AsExport(platform::Guarded<&AutoImageAnalysis>)},
              {"ScannerSetup", 50, platform::AsExport(platform::Guarded<&ScannerSetup>)}};
  // Callers may look an entry up by name or by ordinal, so both have to lead to the same function.
  // Renumbering an entry would break the callers that use its ordinal.
  for (const auto& row : rows) {
    EXPECT_EQ(platform::GetProcAddress(panelry, row.name), row.function) << row.name;
    EXPECT_EQ(platform::GetProcAddress(panelry, row.ordinal), row.function) << row.name;
  }
  bool opened = false;
  OnNextModal([&](Dialog& d) {
    opened = d.Title() == "Scanner Setup";
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  // The call answers true even though the dialog ends with Cancel: it tells whether the entry was
  // reached, not how the dialog ended.
  EXPECT_TRUE(panelry::open_calls::Call("Panelry", "ScannerSetup"));
  EXPECT_TRUE(opened);
}

TEST_F(Scanner, PmtsThatCannotBeWrittenKeepTheDialogOpen) {
  namespace fs = std::filesystem;
  StoreConfiguration();
  const fs::path hives = platform::ArrabelRoot() / "registry", kept = platform::ArrabelRoot() / "registry.kept";
  OnNextModal([&](Dialog& d) {
    // Differs from the stored 600, so that the last checks can tell whether anything was written.
    ASSERT_TRUE(arrabel::testing::TypeIntoCell(*Grid(d), 0, 1, "610"));
    // The hives' folder becomes a plain file: nothing can be written.
    fs::rename(hives, kept);
    scan_test::WriteFile(hives, "");
    {
      // The box script ends with this block, before the registry is put back and the dialog is
      // closed.
      BoxScript boxes;
      boxes.Expect("The PMTs of Dual Channel could not be saved.");
      ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
      EXPECT_TRUE(d.isVisible());
    }
    // The plain file has to go first, as a folder cannot be renamed onto a file. Both steps come
    // before Cancel and before the checks after the dialog, which need the registry readable
    // again.
    fs::remove(hives);
    fs::rename(kept, hives);
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  EXPECT_EQ(ScannerSetup(), platform::IDCANCEL);
  EXPECT_EQ(MachineValue(kBase + "Dual Channel", "PMT1"), "600");
  EXPECT_EQ(MachineValue(kBase + "Calibration", "Date"), "<missing>");
}

TEST_F(Scanner, SetUpNeedsTheImagingRight) {
  Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 8");
  Configure(8);
  // No callback is registered for a dialog, because the refusal has to come before one opens: a
  // message box and the answer 0, which is neither IDOK nor IDCANCEL.
  BoxScript boxes;
  boxes.Expect("Required Privilege \"Image Analysis\"");
  EXPECT_EQ(ScannerSetup(), 0);
  EXPECT_EQ(MachineValue(kBase + "Calibration", "Date"), "<missing>");
}

TEST_F(Scanner, SelectionHandsBackTheChosenScanTypesPmts) {
  StoreConfiguration();
  // The second argument 1 opens the dialog for choosing a scan type instead of editing the set-up.
  CScannerSetupDlg dialog(nullptr, 1);
  const int end = panelry_test::RunModal(dialog, [](Dialog& d) {
    for (int id : {panelry::IDC_SCANNER_DATE, panelry::IDC_SCANNER_NAME, panelry::IDC_SCANNER_CALNAME,
                   panelry::IDC_SCANNER_ALLOWEDIT, panelry::IDC_SCANNER_UPDATE_GROUP, panelry::IDC_SCANNER_NAME_LABEL})
      EXPECT_FALSE(d.IsItemShown(id)) << id;
    EXPECT_TRUE(d.IsItemShown(panelry::IDC_SCANNER_NOTE));
    EXPECT_EQ(hostrel::GetGridRow(Grid(d)), 0);
    arrabel::testing::SaveScreenshot(d, "scanner_select");
    // The cells cannot be typed into here.
    EXPECT_EQ(Grid(d)->Table()->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Row 1 is Single Cy5, whose PMTs are half set. OK refuses it and leaves the dialog open, so
    // another row can be chosen below.
    ASSERT_TRUE(arrabel::testing::ClickCell(*Grid(d), 1, 0));
    {
      BoxScript boxes;
      boxes.Expect("Selected scan type does not have valid PMTs");
      ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
      EXPECT_TRUE(d.isVisible());
    }
    ASSERT_TRUE(arrabel::testing::ClickCell(*Grid(d), 0, 0));
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
  });
  EXPECT_EQ(end, platform::IDOK);
  // Read after the dialog has ended, which works because the object lives in this test and not in
  // the modal call.
  EXPECT_EQ(dialog.PMT1() + "|" + dialog.PMT2(), "600|650");
  // Choosing writes nothing.
  EXPECT_EQ(MachineValue(kBase + "Calibration", "Date"), "<missing>");
}

TEST_F(Scanner, SelectionWithoutScanTypesHasNothingToHandBack) {
  Sql("DELETE FROM kivproduction.tblScanType");
  CScannerSetupDlg dialog(nullptr, 1);
  // With no row to choose, OK gives the same message as for a row without valid PMTs and does not
  // close the dialog; Cancel is the way out.
  const int end = panelry_test::RunModal(dialog, [](Dialog& d) {
    EXPECT_EQ(Grid(d)->GetRows(), 0);
    {
      BoxScript boxes;
      boxes.Expect("Selected scan type does not have valid PMTs");
      ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
    }
    ASSERT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  EXPECT_EQ(end, platform::IDCANCEL);
  // Puts back the two scan types with their ids and the trailing blanks of the first name. Other
  // tests in this fixture count on this list, on its order and on those blanks being trimmed.
  Sql("INSERT INTO kivproduction.tblScanType (ScanTypeID, Name) VALUES (1, 'Dual Channel  '), (2, 'Single Cy5')");
}

}  // namespace
