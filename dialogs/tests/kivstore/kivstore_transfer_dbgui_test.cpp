// The slide-store transfer dialog over the database: sold and duplicate
// slides, the queued route with a recording "Ostrevan.Request.1", and the
// direct route through the import/export object loaded by name, into
// another database and into a satellite's cabinet.

#include <gtest/gtest.h>

#include <QTableView>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "RealPorticle.h"
#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/panelry/kivstore/KivStore.h"
#include "dialogs/tests/support/HostWindows.h"
#include "dialogs/tests/support/Modal.h"
#include "importexport/tests/catalogue/CatalogueTesting.h"
#include "platform/core/Paths.h"
#include "testing/CustomerDatabase.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

namespace au = platform::automation;
namespace t = arrabel::testing;
namespace fs = std::filesystem;
using panelry::CKivStoreTransferDlg;

// The slide search's controls.
enum : int { kSearchButton = 4, kFoundGrid = 1106 };

// Records every put, get and call by dispatch id; a call whose id is
// failOn answers 1.
class RecordingRequest : public au::Object<au::IDispatch> {
 public:
  // Static because the dialog creates the object itself and the test never holds it. SetUp clears
  // both values.
  static inline std::vector<std::string> log;
  static inline au::DISPID failOn = 0;

  // Names are refused, so the caller has to use fixed dispatch ids; that is why the log holds
  // numbers.
  au::HRESULT GetIDsOfNames(const std::string&, au::DISPID*) override { return au::DISP_E_UNKNOWNNAME; }
  // A put is logged as "id=value", a get as "get id" and a call as "call id". The result pointer
  // may be null when the caller does not want the answer.
  au::HRESULT Invoke(au::DISPID id, std::uint16_t flags, std::vector<au::Variant>& args, au::Variant* result) override {
    if (flags == au::DISPATCH_PROPERTYPUT) {
      log.push_back(std::to_string(id) + "=" + args.at(0).ToString());
    } else if (flags == au::DISPATCH_PROPERTYGET) {
      log.push_back("get " + std::to_string(id));
      // Id 15 answers 41, the number in the "Transfer request 41" message. Other gets answer
      // "queue is full", which the dialog shows as the reason when an item is refused.
      if (result) *result = id == 15 ? au::Variant(std::int32_t{41}) : au::Variant("queue is full");
    } else {
      log.push_back("call " + std::to_string(id));
      // 0 means that the call worked. With failOn at 0, the calls 17, 18, 19 and 22 the dialog
      // makes all succeed.
      if (result) *result = au::Variant(std::int32_t{id == failOn ? 1 : 0});
    }
    return au::S_OK;
  }
};

constexpr au::CLSID kRequestClass = au::MakeGuid("{5D0A7E22-41C9-4B3E-8F6A-2C91B7D04E58}");

// Drops the line ends psql adds, so results compare as plain text. A failed statement is reported
// but does not stop the test.
std::string Query(const std::string& sql) {
  std::string out;
  EXPECT_EQ(t::Psql(sql, &out), 0) << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::vector<std::string> Column(hostrel::CSSDBGrid* grid, int column) {
  std::vector<std::string> out;
  // The loop tests the grid first, so a missing grid gives an empty list and a failed comparison
  // instead of a crash.
  for (long r = 0; grid && r < grid->GetRows(); ++r) out.push_back(hostrel::GetColText(grid, r, column));
  return out;
}

// The plain click on the first row replaces the selection there was; the Ctrl clicks extend it.
// For {0, 1, 2} that is one plain click and two with Ctrl. An ASSERT in here ends only this
// helper, not the test that calls it.
void SelectRows(hostrel::CSSDBGrid* grid, const std::vector<int>& rows) {
  ASSERT_NE(grid, nullptr);
  // On the first shown column (the found slides' ids are hidden); the first
  // row with a plain click, the others added with Ctrl held.
  int column = 0;
  while (grid->Table()->isColumnHidden(column)) ++column;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  for (int row : rows) {
    ASSERT_TRUE(arrabel::testing::ClickCell(*grid, row, column, modifiers));
    modifiers = Qt::ControlModifier;
  }
}

class KivStoreTransfer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Two registrations work together: the entries below lead from the name "Ostrevan.Request.1"
    // to the class id, and this factory makes the object for that id.
    au::RegisterClassObject(kRequestClass, au::FactoryOf<RecordingRequest>());
    au::ClassEntries e;
    e.clsid = kRequestClass;
    e.description = e.progId = "Ostrevan.Request.1";
    e.versionIndependentProgId = "";
    e.curVer = false;
    // The server path is this test program itself, read from the Linux link to the running
    // executable.
    e.inprocServer = fs::read_symlink("/proc/self/exe").string();
    ASSERT_EQ(au::RegisterClassEntries(e), au::S_OK);
    std::string out;
    ASSERT_EQ(t::LoadCustomerDatabase("Cust02", &out), 0) << out;
    panelry_test::RegisterPorticle();
  }
  void SetUp() override {
    catalogue_testing::ClearSites();
    RecordingRequest::log.clear();
    RecordingRequest::failOn = 0;
    here_ = platform::TempDirectory() / "cust01-data";
    there_ = platform::TempDirectory() / "cust02-data";
    panelry_test::FreshSites(here_, there_, "KIV00001");
    // A failed transfer keeps its export file; the next test starts without.
    for (const std::string& name : LeftExports()) fs::remove(platform::TempDirectory() / name);
    // User 7 may use both databases, the store and Brontel; user 8 only the two databases, so in
    // the satellite mode user 7's transfers are queued and user 8's run directly. The three slides
    // differ in Class: 1 is physically sold and 2 logically sold, as the expected lists below
    // show. Rows are deleted before they are inserted, so that the setup can be repeated, and
    // slides go before the batch they point to.
    Query(
        "DELETE FROM kivconfig.tblPrivileges WHERE UserID IN (7, 8);"
        "DELETE FROM kivconfig.tblObjects WHERE NumericID BETWEEN 9601 AND 9604;"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID, Location) VALUES "
        "(9601, 'Cust01', 1, '01', '" +
        here_.string() + "'), (9602, 'Cust02', 1, '03', '" + there_.string() +
        "'), (9603, 'KIVStore', 4, 'KS', '/store'), (9604, 'Brontel', 2, NULL, NULL);"
        "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (7, 9601), (7, 9602), (7, 9603), (7, 9604), "
        "(8, 9601), (8, 9602);"
        "DELETE FROM kivproduction.tblSatellite WHERE CustomerID = '01';"
        "INSERT INTO kivproduction.tblSatellite (CustomerID, SatelliteID, SatelliteName) VALUES "
        "('01', 1, 'North'), ('01', 2, 'South');"
        "DELETE FROM cust01.tblKIV; DELETE FROM cust01.tblBatch;"
        "INSERT INTO cust01.tblBatch (NumericID, Barcode) VALUES (10, 'BATCH010');"
        "INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID, Class) VALUES "
        "(1, 'KIV00001', 10, 0), (2, 'KIV00002', 10, 1), (3, 'KIV00003', 10, 2);");
    // Ledgerin and Hostrel are each given the connection, so both have to be pointed at the test
    // database before a dialog opens.
    ledgerin::SetDatabaseAccount(t::TheServer().user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(t::Dsn(), 0, 0), 1);
    hostrel::SetGlobalConnection(t::Dsn(), t::TheServer().user, "");
  }

  // The slides, batches and samples that arrived in Cust02.
  static std::string Arrived() {
    // An empty site gives just "|", as both aggregates are NULL and Query drops the line ends.
    return Query("SELECT string_agg(NumericID || ':' || Barcode, ',' ORDER BY NumericID) FROM cust02.tblKIV") + "|" +
           Query("SELECT string_agg(NumericID || ':' || Barcode, ',') FROM cust02.tblBatch");
  }
  // The export files the transfers left in the temporary folder.
  static std::vector<std::string> LeftExports() {
    // The names are collected first and returned, so SetUp can delete the files without changing
    // the folder while it is being read. Only names that start with "IE" and end in ".tmp" count,
    // since other files share the folder.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(platform::TempDirectory())) {
      const std::string name = e.path().filename().string();
      if (name.starts_with("IE") && e.path().extension() == ".tmp") left.push_back(name);
    }
    return left;
  }
  static std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

  // Runs the dialog of the mode for the user; act drives it, then it is closed.
  void Run(int mode, long user, const std::function<void(CKivStoreTransferDlg&)>& act) {
    // The user is handed to the host window and to Ledgerin's logon, and both must name the same
    // one. This comes before the dialog is constructed.
    ASSERT_EQ(host_.Configure("Cust01", "01", here_.c_str(), t::Dsn(), user), 1);
    ledgerin::ConfigureLedgerin("Cust01", "01", here_.string(), nullptr);
    ledgerin::SetLogonValues(static_cast<int>(user), 1, "tester", "Test User", "P0000000077");
    CKivStoreTransferDlg dlg(t::Dsn(), t::TheServer().user, "", mode);
    // act runs while the dialog is open in its modal loop, so a test can click and wait as a user
    // would.
    panelry_test::RunModal(dlg, [&](platform::ui::Dialog&) {
      act(dlg);
      // If the Close button cannot be clicked, reject ends the modal loop; otherwise the test
      // would hang here.
      if (dlg.isVisible() && !t::ClickOn(dlg, panelry::IDC_TRANSFER_CLOSE)) dlg.reject();
    });
  }
  // Chooses the kind in the combo and finds every slide of the fixture.
  static void FindAll(CKivStoreTransferDlg& dlg, int kind, int found) {
    // kind is a row of the combo, not an id; row 0 is "KIV" in both modes.
    ASSERT_TRUE(t::PickComboRow(*dlg.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_TRANSFER_TYPE), kind, 0));
    // Set up before the Find click below, because that click does not return until the search
    // window has closed.
    panelry_test::OnNextModal(
        [found](platform::ui::Dialog& search) {
          EXPECT_TRUE(t::ClickOn(search, kSearchButton));
          auto* grid = search.ItemAs<hostrel::CSSDBGrid>(kFoundGrid);
          // The rows arrive after the click, so events are pumped until the expected number is
          // there. A wrong number ends in a timeout and a failed check.
          EXPECT_TRUE(t::PumpUntil([&] { return grid->GetRows() == found; }));
          std::vector<int> all;
          for (int r = 0; r < found; ++r) all.push_back(r);
          SelectRows(grid, all);
          EXPECT_TRUE(t::ClickOn(search, platform::IDOK));
          // OK hands over the rows but leaves the search open for more, so it has to be closed as
          // well.
          if (!t::ClickOn(search, platform::IDCANCEL)) search.reject();
        },
        &dlg);
    ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_TRANSFER_FIND));
  }
  static hostrel::CSSDBGrid* Objects(CKivStoreTransferDlg& dlg) {
    return dlg.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_TRANSFER_OBJECTS);
  }
  static hostrel::CSSDBGrid* Destinations(CKivStoreTransferDlg& dlg) {
    return dlg.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_TRANSFER_DESTINATIONS);
  }
  // The satellites are filled in after the dialog opens; a row picked before that would not be
  // there.
  static void WaitForRows(CKivStoreTransferDlg& dlg, long rows) {
    EXPECT_TRUE(t::PumpUntil([&] { return Destinations(dlg)->GetRows() == rows; }));
  }

  panelry_test::HostWindows host_;
  fs::path here_, there_;
};

// Mode 0 sends to satellites and mode 1 to databases or a file. Of the three slides found, number
// 2 is refused in both modes and number 3 only for a satellite, which leaves {1} and {1, 3}.
TEST_F(KivStoreTransfer, SoldAndDuplicateSlidesAreNotAdded) {
  const struct {
    int mode;
    std::vector<std::string> kinds;
    const char* first;  // the warning of the first search
    std::vector<std::string> added;
  } cases[] = {
      {0,
       {"KIV", "Probe"},
       "KIVs marked as physically sold may not be transferred. \nKIVs marked as logically sold may not be "
       "transferred to a satellite. \n1 KIV(s) added.",
       {"1"}},
      {1,
       {"KIV", "Probe", "Plate", "Gene Group", "KIV Group"},
       "KIVs marked as physically sold may not be transferred. \n2 KIV(s) added.",
       {"1", "3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Each search brings two boxes, a general one and then the one with the refusals and the
    // count. Two searches therefore need four entries, in this order.
    t::BoxScript boxes;
    boxes.Expect("item(s) added.").Expect(c.first);
    boxes.Expect("item(s) added.").Expect("Duplicate KIV(s) were not added. \n");
    Run(c.mode, 7, [&](CKivStoreTransferDlg& dlg) {
      EXPECT_EQ(dlg.SatelliteMode(), c.mode == 0);
      // isHidden reads the control's own flag, so the check does not depend on whether the window
      // around it is on the screen.
      EXPECT_EQ(!dlg.ItemAs<QWidget>(panelry::IDC_TRANSFER_TO_FILE)->isHidden(), c.mode == 1);
      auto* combo = dlg.ItemAs<hostrel::CSSDBCombo>(panelry::IDC_TRANSFER_TYPE);
      std::vector<std::string> kinds;
      for (long r = 0; r < combo->GetRows(); ++r) kinds.push_back(combo->CellText(r, 0));
      EXPECT_EQ(kinds, c.kinds);
      FindAll(dlg, 0, 3);
      EXPECT_EQ(Column(Objects(dlg), 0), c.added);
      // The same three slides again: those in the list are now duplicates, so the list must stay
      // as it was.
      FindAll(dlg, 0, 3);
      EXPECT_EQ(Column(Objects(dlg), 0), c.added);
      EXPECT_EQ(Column(Objects(dlg), 1), std::vector<std::string>(c.added.size(), "KIV"));
      EXPECT_EQ(Column(Objects(dlg), 2).front(), "KIV00001");
      // The satellites of the customer, or the user's other databases.
      if (c.mode == 0) {
        WaitForRows(dlg, 2);
        EXPECT_EQ(Column(Destinations(dlg), 1), (std::vector<std::string>{"North", "South"}));
      } else {
        // User 7 also has rights to Cust01 and Brontel. The source database itself is left out,
        // and so is Brontel, which has another object type.
        EXPECT_EQ(Column(Destinations(dlg), 1), (std::vector<std::string>{"Cust02", "KIVStore"}));
      }
      t::SaveScreenshot(dlg, "panelry_kivstore_transfer_" + std::to_string(c.mode));
    });
    // The last box belongs to the second search, which must not have added a thing.
    EXPECT_NE(boxes.Shown().back().text.find("0 KIV(s) added."), std::string::npos);
  }
}

TEST_F(KivStoreTransfer, AStoreUsersTransferIsQueued) {
  t::BoxScript boxes;
  boxes.Expect("item(s) added.").Expect("1 KIV(s) added.");
  // The first Run click has no destination selected. The dialog stops before it makes a request,
  // so the log is still empty and the button can be used again.
  boxes.Expect("Transfer aborted. Please select one or more destination databases.");
  boxes.Expect("Transfer request 41 has been queued.");
  boxes.Expect("Could not add export item to request.  queue is full");
  Run(0, 7, [&](CKivStoreTransferDlg& dlg) {
    EXPECT_TRUE(dlg.QueueAllowed());
    FindAll(dlg, 0, 3);
    WaitForRows(dlg, 2);
    ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_TRANSFER_RUN));
    EXPECT_TRUE(dlg.IsItemEnabled(panelry::IDC_TRANSFER_RUN));
    EXPECT_TRUE(RecordingRequest::log.empty());
    // Row 1 is South, satellite 2, which is where "13=2" and "14=South" in the expected log come
    // from.
    SelectRows(Destinations(dlg), {1});
    ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_TRANSFER_RUN));
    const std::string here = here_.string();
    // One request with two items in a fixed order. The first half is the export ("16=E") and ends
    // with call 19, which adds the item; get 15 then fetches the number 41. The second half
    // repeats the source values for the import ("16=I") with the satellite's id and name, and call
    // 22 completes the request. Ids 6, 7 and 8 carry the kind, id and barcode of the slide.
    const std::vector<std::string> expected = {
        "call 18",   "2=" + here, "3=01",     "4=Cust01", "11=1",       "12=1",    "16=E",
        "13=1",      "call 17",   "6=KIV",    "7=1",      "8=KIV00001", "call 19", "get 15",
        "2=" + here, "3=01",      "4=Cust01", "11=1",     "12=1",       "13=2",    "14=South",
        "16=I",      "call 17",   "6=KIV",    "7=1",      "8=KIV00001", "call 19", "call 22"};
    EXPECT_EQ(RecordingRequest::log, expected);
    // A refused item leaves the request uncompleted.
    RecordingRequest::log.clear();
    // Call 19 adds an item, so the export item is refused. South is still selected from the run
    // before, so the dialog gets as far as the request this time.
    RecordingRequest::failOn = 19;
    ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_TRANSFER_RUN));
    EXPECT_EQ(std::count(RecordingRequest::log.begin(), RecordingRequest::log.end(), "call 22"), 0);
  });
  // Nothing was exported directly.
  EXPECT_EQ(Arrived(), "|");
  // The satellite folder is made by a direct transfer, so its absence shows that the queued route
  // did not touch the disk.
  EXPECT_FALSE(fs::exists(here_ / "Satellite"));
  EXPECT_EQ(LeftExports(), std::vector<std::string>{});
}

TEST_F(KivStoreTransfer, DirectTransfersIntoADatabaseAndASatelliteCabinet) {
  // Into another database: exported once, imported with the target's values.
  {
    // The block ends the first script before the second one begins, so the boxes of the two
    // transfers cannot mix.
    t::BoxScript boxes;
    boxes.Expect("item(s) added.").Expect("2 KIV(s) added.").Expect("Transfer complete.");
    Run(1, 7, [&](CKivStoreTransferDlg& dlg) {
      FindAll(dlg, 0, 3);
      // The list holds slides 1 and 3, so row 1 is slide 3. With it removed, only slide 1 and its
      // batch 10 may arrive.
      SelectRows(Objects(dlg), {1});
      ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_TRANSFER_REMOVE));
      // Row 0 is Cust02. User 7 was queued in the satellite mode, but a transfer into a database
      // goes directly.
      SelectRows(Destinations(dlg), {0});
      ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_TRANSFER_RUN));
    });
    // The slide kept in the list, its batch and its analysis file.
    EXPECT_EQ(Arrived(), "1:KIV00001|10:BATCH010");
    EXPECT_EQ(ReadAll(there_ / "Analysis" / "KIV00001.par"), "analysis of KIV00001");
    // After a successful transfer the export file must be gone; only a failed one keeps it.
    EXPECT_EQ(LeftExports(), std::vector<std::string>{});
  }
  // Into a satellite's cabinet: one member, the export file.
  t::BoxScript boxes;
  boxes.Expect("item(s) added.").Expect("1 KIV(s) added.").Expect("Transfer complete.");
  // User 8 has no right to the store, so the same satellite mode now exports at once and builds
  // the cabinet here.
  Run(0, 8, [&](CKivStoreTransferDlg& dlg) {
    EXPECT_FALSE(dlg.QueueAllowed());
    FindAll(dlg, 0, 3);
    WaitForRows(dlg, 2);
    SelectRows(Destinations(dlg), {0});
    ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_TRANSFER_RUN));
  });
  const fs::path folder = here_ / "Satellite" / "North";
  std::vector<fs::path> cabinets;
  for (const auto& e : fs::directory_iterator(folder)) cabinets.push_back(e.path());
  // ASSERT and not EXPECT, as the next line reads the first entry.
  ASSERT_EQ(cabinets.size(), 1u);
  const std::string name = cabinets[0].filename().string();
  EXPECT_EQ(name.substr(0, 3), "01_");
  // The name carries the time of the run, so only its fixed ends and its length of 23 characters
  // can be compared.
  EXPECT_EQ(name.size(), std::string("01_20261216_101500S.cab").size());
  EXPECT_EQ(name.substr(name.size() - 5), "S.cab");
  std::string listed;
  ASSERT_EQ(t::RunProgram({"gcab", "-l", cabinets[0].string()}, &listed), 0);
  // One line: the member's name, then its size, date and attributes.
  EXPECT_EQ(listed.substr(0, listed.find(' ')), "Transfer\\KivStore.tmp");
  // One line end means one member: nothing but the export file was packed.
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 1);
  const fs::path out = platform::TempDirectory() / "cab-out";
  // Emptied first, so that a file unpacked by an earlier run cannot stand in for this one.
  fs::remove_all(out);
  fs::create_directories(out);
  ASSERT_EQ(t::RunProgram({"gcab", "-x", "-C", out.string(), cabinets[0].string()}), 0);
  // The member is the object's export file of site "01": the slide with
  // its batch and analysis file, read with the format's own reader.
  std::string listing;
  ASSERT_EQ(t::RunProgram(
                {"python3", porticle_testing::DataPath("read_export.py"), (out / "Transfer" / "KivStore.tmp").string()},
                &listing),
            0)
      << listing;
  // The leading line ends tie a text to the start of a line, and the texts stop at "offset"
  // because the numbers after it are not under test. Finding "end" on its own line shows that the
  // reader came through to the end of the file.
  for (const char* line : {"site 01 ", "\nkivs 1 KIV00001 offset", "record KIVO\n", "\nbatches 10 BATCH010 offset",
                           "\nparFiles 1 KIV00001 offset", "\nend\n"})
    EXPECT_NE(listing.find(line), std::string::npos) << line << " in\n" << listing;
  EXPECT_EQ(LeftExports(), std::vector<std::string>{});
}

// A cabinet tool that is neither in the program folder nor on the path
// starts nothing: the transfer fails, and the export file stays.
TEST_F(KivStoreTransfer, ACabinetToolThatCannotStartKeepsTheExport) {
  t::BoxScript boxes;
  boxes.Expect("item(s) added.").Expect("1 KIV(s) added.");
  // The text stops after "01_" because the time of the run follows. The folder part is joined with
  // backslashes, as the dialog shows it.
  boxes.Expect("Cannot create the cabinet " + here_.string() + "\\Satellite\\North\\01_");
  Run(0, 8, [&](CKivStoreTransferDlg& dlg) {
    // Replaces only the program that packs the cabinet; the export before it still runs and
    // succeeds.
    dlg.SetCabinetTool("NO-SUCH-CABARC.EXE");
    FindAll(dlg, 0, 3);
    WaitForRows(dlg, 2);
    SelectRows(Destinations(dlg), {0});
    t::ClickOn(dlg, panelry::IDC_TRANSFER_RUN);
  });
  // Exactly the three expected boxes, so no "Transfer complete." followed the error. The ASSERT
  // also guards back() below.
  ASSERT_EQ(boxes.Shown().size(), 3u);
  EXPECT_EQ(boxes.Shown().back().caption, "KIVStore Transfer");
  const fs::path folder = here_ / "Satellite" / "North";
  // The folder may have been made before the tool was tried, so it may exist or not; only a
  // cabinet in it would be wrong.
  if (fs::exists(folder)) {
    for (const auto& e : fs::directory_iterator(folder)) EXPECT_NE(e.path().extension(), ".cab") << e.path();
  }
  // The one file left is the export, ready for another try. The next SetUp deletes it.
  EXPECT_EQ(LeftExports().size(), 1u);
}

// A satellite's name from the database becomes a folder below the data
// folder only when it is a name the satellites dialog takes.
TEST_F(KivStoreTransfer, ASatelliteNameThatLeavesItsFolderIsRefused) {
  // The names climb out of the folder in three ways: to the parent alone, with forward slashes and
  // with a backslash. "../../Elsewhere" below Satellite would end up next to the data folder.
  for (const char* name : {"..", "../../Elsewhere", "..\\Up"}) {
    SCOPED_TRACE(name);
    // Satellite 3 is replaced for each name, so the list holds North, South and one bad name, the
    // three rows waited for below.
    Query(
        "DELETE FROM kivproduction.tblSatellite WHERE CustomerID = '01' AND SatelliteID = 3;"
        "INSERT INTO kivproduction.tblSatellite (CustomerID, SatelliteID, SatelliteName) VALUES ('01', 3, '" +
        std::string(name) + "')");
    t::BoxScript boxes;
    boxes.Expect("item(s) added.").Expect("1 KIV(s) added.");
    boxes.Expect(std::string("The satellite name is not a folder name:\n") + name);
    Run(0, 8, [&](CKivStoreTransferDlg& dlg) {
      FindAll(dlg, 0, 3);
      WaitForRows(dlg, 3);
      const std::vector<std::string> names = Column(Destinations(dlg), 1);
      // The row is found by its name, as the place of the bad name in the list is not fixed. It
      // has to be there: the name is refused when the transfer runs, not hidden from the list.
      const auto at = std::find(names.begin(), names.end(), name);
      ASSERT_NE(at, names.end());
      SelectRows(Destinations(dlg), {static_cast<int>(at - names.begin())});
      ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_TRANSFER_RUN));
    });
    // A cabinet written outside its folder could land beside the data folder, so the whole
    // temporary folder is searched and not just the satellite's own.
    for (const auto& e : fs::recursive_directory_iterator(platform::TempDirectory()))
      EXPECT_NE(e.path().extension(), ".cab") << e.path();
  }
}

// The export fails for real: the site's analysis folder is missing.
TEST_F(KivStoreTransfer, AFailedExportKeepsTheListAndTheDialogUsable) {
  // SetUp has just prepared the site, so the folder has to be removed after it and before the
  // dialog runs.
  fs::remove_all(here_ / "Analysis");
  t::BoxScript boxes;
  // The first Run click has neither objects nor a destination; the missing objects are reported
  // first, and the dialog stops there.
  boxes.Expect("Transfer aborted. Please add one or more objects to transfer.");
  boxes.Expect("item(s) added.").Expect("1 KIV(s) added.");
  // The second line is the object's own error text, passed on with the full path of the folder.
  boxes.Expect("Error transferring objects: \nError: the folder " + (here_ / "Analysis").string() + " does not exist");
  Run(0, 8, [&](CKivStoreTransferDlg& dlg) {
    ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_TRANSFER_RUN));
    FindAll(dlg, 0, 3);
    WaitForRows(dlg, 2);
    SelectRows(Destinations(dlg), {1});
    ASSERT_TRUE(t::ClickOn(dlg, panelry::IDC_TRANSFER_RUN));
    // The slide stays in the list and the button stays enabled, so the user can try again without
    // a new search.
    EXPECT_EQ(Column(Objects(dlg), 0), (std::vector<std::string>{"1"}));
    EXPECT_TRUE(dlg.IsItemEnabled(panelry::IDC_TRANSFER_RUN));
  });
  // The export comes before the cabinet, so a failed one must not leave a satellite folder.
  EXPECT_FALSE(fs::exists(here_ / "Satellite"));
}

}  // namespace
