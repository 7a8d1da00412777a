// The transfer main dialog in its three modes and the library's exports.

#include <gtest/gtest.h>

#include <QTimer>
#include <cstring>

#include "common/Ledgerin.h"
#include "dialogs/tests/support/Modal.h"
#include "platform/core/Exports.h"
#include "testing/TestingUi.h"
#include "transfer/tests/dbgui/ExportFixture.h"
#include "transfer/transfer/Cabinet.h"
#include "transfer/transfer/Export.h"
#include "transfer/transfer/Routines.h"
#include "transfer/transfer/TransferDlg.h"

namespace transfer {
namespace {

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using arrabel::testing::ChooserScript;
using arrabel::testing::Psql;
using panelry_test::RunModal;
using transfer_testing::FixtureInfo;
using transfer_testing::FixtureSql;
using transfer_testing::FreshFolder;
using transfer_testing::ReadAll;
using transfer_testing::Value;
using transfer_testing::WriteAll;
using D = CTransferDlg;

// Runs the main dialog for export, synchronize and log view, and calls the library's exported
// functions by name and ordinal. Each test gets a freshly seeded database, an empty data folder
// and a fixed volume list; tests that import or view build a real package first. Expected message
// boxes and file choosers are scripted before the click that brings them up, and a lambda then
// works the dialog while it is modal. Files, table rows and return values are checked once it has
// closed. The privileges of the logged-on user, the volume source and the interactive flag are
// shared by the whole process, so tests that change them put them back.
class TransferDialogWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    // A global flag, set for each test so that none depends on the one before.
    gbInteractiveMode = 0;
    ASSERT_EQ(Psql(FixtureSql(1)), 0);
    data = FreshFolder("dialog-data");
    info = FixtureInfo(data);
    // A single ext4 volume keeps the drives of the machine that runs the test out of the path
    // list.
    SetVolumeSource([] { return std::vector<Volume>{{"/", "ext4"}}; });
  }
  // One test installs a lambda that refers to its own local data, so the source must not outlast
  // the test.
  void TearDown() override { SetVolumeSource(nullptr); }
  // A package of the fixture's slide, numbered 7, in the data path's "Transfer".
  fs::path Package() {
    shared::CDatabase db;
    EXPECT_TRUE(db.OpenEx(ConnectString(info)));
    char error[256];
    // The object is recorded under transfer 7 before the engine runs.
    EXPECT_EQ(AddSelectiveExportObject(&db, 7, "XY", 2, 7221, "K7221", error, sizeof error), 1);
    CTransferExport engine;
    const fs::path package = data / "Transfer" / "XY0007.cab";
    // The engine gets only the transfer number and a path, not the object itself, so it depends on
    // the item recorded above.
    EXPECT_TRUE(engine.Execute(info, 7, package.string(), "", 1, "", 0)) << engine.LastError();
    return package;
  }
  fs::path data;
  DBInfo info;
};

// A user without the privilege gets a name with a "C" after the number and no cleanup controls.
// The list handed to the dialog decides what is exported.
TEST_F(TransferDialogWorld, ExportWithoutBrontelRecordsTheListAndIgnoresClose) {
  ExportData slide;
  slide.ObjectID = 7221;
  std::strcpy(slide.Barcode, "K7221");
  // The list holds bare pointers, so the slide must live as long as the dialog that uses it.
  std::list<ExportData*> objects{&slide};
  // Both files are named after the slide's barcode, K7221, and have to turn up in the cabinet next
  // to the data file.
  WriteAll(data / "Analysis" / "K7221.PAR", "analysis");
  WriteAll(data / "QC" / "QCK7221.PDF", "report");
  D dialog(kModeExport, info, &objects);
  BoxScript boxes;
  boxes.Expect("Transfer file  XY0008C.cab\ngenerated successfully.");
  bool closedEarly = false;
  const int result = RunModal(dialog, [&](platform::ui::Dialog&) {
    EXPECT_EQ(dialog.Title(), "Export Database to File");
    EXPECT_EQ(dialog.ItemText(D::IDC_FILE_NAME), "XY0008C.cab");
    EXPECT_EQ(dialog.ItemText(D::IDC_FILE_PATH), (data / "Transfer" / "XY0008C.cab").string());
    EXPECT_FALSE(dialog.IsItemShown(D::IDC_CLEANUP));
    EXPECT_FALSE(dialog.IsItemShown(D::IDC_BROWSE));
    EXPECT_TRUE(dialog.IsItemEnabled(D::IDC_START));
    arrabel::testing::SaveScreenshot(dialog, "transfer-main-dialog");
    // A close request while the export runs is ignored (the window system's
    // request, as the title bar's close button sends it).
    QTimer::singleShot(0, [&] {
      dialog.close();
      // Becomes true only if the window has vanished while the export is still busy; closing after
      // the end is normal.
      closedEarly = !dialog.isVisible() && dialog.Busy();
    });
    EXPECT_TRUE(arrabel::testing::ClickOn(dialog, D::IDC_START));
  });
  // No button was clicked to close the window: a successful export ends the dialog itself with 1.
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(closedEarly);
  EXPECT_TRUE(fs::exists(data / "Transfer" / "XY0008C.cab"));
  std::vector<std::string> names;
  std::string why;
  ASSERT_TRUE(cabinet::List((data / "Transfer" / "XY0008C.cab").string(), names, why)) << why;
  // The data file comes first and the slide's files follow, each under its folder with a
  // backslash.
  EXPECT_EQ(names, (std::vector<std::string>{"Transfer\\XY0008C.dat", "Analysis\\K7221.PAR", "QC\\QCK7221.PDF"}));
}

// Takes "Brontel" from the logged-on user, so that the other tests' user
// holds it no longer.
void TakeBrontelAway() {
  // The account is switched before the connection is opened, since removing a privilege is done as
  // the administrator. The ordinary account is set again at the end for whoever connects next.
  const auto& server = arrabel::testing::TheServer();
  ledgerin::SetDatabaseAccount(server.adminUser, "");
  ASSERT_EQ(ledgerin::OpenConnection(), 1);
  // The current user is still the one from the last logon; closing that connection did not log the
  // user off.
  ledgerin::RemovePrivilege(ledgerin::GetCurrentUserId(), ledgerin::GetObjectID("Brontel"));
  ledgerin::CloseConnection();
  ledgerin::SetDatabaseAccount(server.user, "");
}

// A user logged on with the privilege "Brontel".
void LogOnWithBrontel() {
  // Works in two rounds: the administrator's connection creates the user and grants the privilege,
  // then the ordinary account logs that user on. The logon outlasts the closed connection, and so
  // the dialog sees the privilege later.
  const auto& server = arrabel::testing::TheServer();
  ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn()), 1);
  ledgerin::SetDatabaseAccount(server.adminUser, "");
  ASSERT_EQ(ledgerin::OpenConnection(), 1);
  ledgerin::CompanyInfo company;
  company.name = "Transfer Lab";
  const long companyId = ledgerin::AddCompany(company);
  const long user = ledgerin::AddUser("exporter", "Ann", "Lee", "", "", "", "", "", "Export-Pass-1", companyId);
  long brontel = ledgerin::GetObjectID("Brontel");
  // The privilege object may already exist, so it is added only when the lookup finds no positive
  // id.
  if (brontel <= 0) brontel = ledgerin::AddObject("Brontel", 2, "", "", "test", "");
  ASSERT_GT(user, 0);
  ASSERT_EQ(ledgerin::AddPrivilege(user, brontel), 1);
  ledgerin::CloseConnection();
  ledgerin::SetDatabaseAccount(server.user, "");
  ASSERT_EQ(ledgerin::OpenConnection(), 1);
  std::string name;
  int id = 0;
  // Logon returns the user's id, which must be the one just created.
  ASSERT_EQ(ledgerin::Logon("exporter", "Export-Pass-1", name, &id), user);
  ledgerin::CloseConnection();
}

// With the privilege the "C" disappears from the name and the cleanup box is offered. The null
// list shows that the export dialog opens without any objects.
TEST_F(TransferDialogWorld, ExportWithBrontelOffersTheCleanupFile) {
  LogOnWithBrontel();
  WriteAll(data / "Transfer" / "clean.txt", "AB171710\r\n");
  D dialog(kModeExport, info, nullptr);
  RunModal(dialog, [&](platform::ui::Dialog&) {
    EXPECT_EQ(dialog.ItemText(D::IDC_FILE_NAME), "XY0008.cab");
    EXPECT_EQ(dialog.ItemText(D::IDC_FILE_PATH), (data / "Transfer" / "XY0008.cab").string());
    EXPECT_TRUE(dialog.IsItemShown(D::IDC_CLEANUP));
    EXPECT_TRUE(arrabel::testing::ClickToCheck(dialog, D::IDC_CLEANUP));
    EXPECT_TRUE(dialog.IsItemShown(D::IDC_BROWSE));
    // Once cleanup is checked, Start waits for a file, so an export cannot run with the choice
    // half made.
    EXPECT_FALSE(dialog.IsItemEnabled(D::IDC_START));
    ChooserScript choosers;
    choosers.Expect("Cleanup File", (data / "Transfer" / "clean.txt").string());
    EXPECT_TRUE(arrabel::testing::ClickOn(dialog, D::IDC_BROWSE));
    EXPECT_EQ(dialog.CleanupFile(), (data / "Transfer" / "clean.txt").string());
    EXPECT_EQ(dialog.ItemText(D::IDC_CLEANUP_TEXT), dialog.CleanupFile());
    EXPECT_TRUE(dialog.IsItemEnabled(D::IDC_START));
    ASSERT_EQ(choosers.Shown().size(), 1u);
    EXPECT_EQ(choosers.Shown()[0].request.filter, "Cleanup File (*.txt)|*.txt|All Files (*.*)|*.*||");
    // Unchecking has to forget the chosen file as well as hide the button; otherwise a file no
    // longer visible would still be applied.
    EXPECT_TRUE(arrabel::testing::ClickToCheck(dialog, D::IDC_CLEANUP, false));
    EXPECT_EQ(dialog.CleanupFile(), "");
    EXPECT_FALSE(dialog.IsItemShown(D::IDC_BROWSE));
    // OK only closes the window here; nothing is exported.
    EXPECT_TRUE(arrabel::testing::ClickOn(dialog, platform::IDOK));
  });
  // The logon stays in force for the process, and a test that expects the name XY0008C.cab would
  // fail if the privilege were left.
  TakeBrontelAway();
}

TEST_F(TransferDialogWorld, FailingItemStopsTheExport) {
  // Makes the database itself refuse object 999. The constraint's name is part of the server's
  // error text, which is how the box below is recognised.
  ASSERT_EQ(Psql("ALTER TABLE kivproduction.tblDBTransferItems ADD CONSTRAINT dialog_refused CHECK (ObjectID <> 999)"), 0);
  ExportData slide;
  slide.ObjectID = 999;
  std::list<ExportData*> objects{&slide};
  D dialog(kModeExport, info, &objects);
  BoxScript boxes;
  boxes.Expect("dialog_refused");
  RunModal(dialog, [&](platform::ui::Dialog&) {
    EXPECT_TRUE(arrabel::testing::ClickOn(dialog, D::IDC_START));
    EXPECT_TRUE(dialog.isVisible());
    // After a failure the window stays and can be closed by hand, unlike after a successful
    // export.
    EXPECT_TRUE(dialog.IsItemEnabled(platform::IDOK));
    EXPECT_TRUE(arrabel::testing::ClickOn(dialog, platform::IDOK));
  });
  // The constraint belongs to the table, not to the test, so it has to be dropped again.
  ASSERT_EQ(Psql("ALTER TABLE kivproduction.tblDBTransferItems DROP CONSTRAINT dialog_refused"), 0);
  EXPECT_FALSE(fs::exists(data / "Transfer" / "XY0008C.cab"));
}

// A connection that cannot be opened stops the export before anything is
// recorded; only this box has the product's caption.
TEST_F(TransferDialogWorld, AConnectionThatCannotOpenStopsTheExport) {
  ExportData slide;
  slide.ObjectID = 7221;
  std::strcpy(slide.Barcode, "K7221");
  std::list<ExportData*> objects{&slide};
  // Compared with the count after the attempt, to show that no item was recorded.
  const std::string before = Value("SELECT count(*) FROM kivproduction.tblDBTransferItems");
  // The other test programs share the server, and so the account: only
  // this program's database refuses it.
  const std::string database = arrabel::testing::DatabaseName();
  // The destructor lifts the limit on every way out of the test, a failed assertion included. In
  // PostgreSQL, -1 means no limit; without this the database would go on refusing the tests that
  // follow.
  struct OpenAgain {
    std::string database;
    ~OpenAgain() { EXPECT_EQ(Psql("ALTER DATABASE " + database + " CONNECTION LIMIT -1"), 0); }
  } again{database};
  D dialog(kModeExport, info, &objects);
  BoxScript boxes;
  // The opening's own box, then the dialog's.
  boxes.Expect("Error Opening Database Connection.").Expect("Cannot Open the Database");
  RunModal(dialog, [&](platform::ui::Dialog&) {
    // From now on the database refuses the account's connections, pooled
    // ones included (the administrator is a superuser, whom no limit stops).
    ASSERT_EQ(Psql("ALTER DATABASE " + database + " CONNECTION LIMIT 0;" +
                   "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = '" + database +
                   "' AND usename = '" + arrabel::testing::TheServer().user + "'"),
              0);
    EXPECT_TRUE(arrabel::testing::ClickOn(dialog, D::IDC_START));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.IsItemEnabled(platform::IDOK));
    EXPECT_TRUE(arrabel::testing::ClickOn(dialog, platform::IDOK));
  });
  ASSERT_EQ(boxes.Shown().size(), 2u);
  // Index 1 is the dialog's own box, since the failed opening reports first.
  EXPECT_EQ(boxes.Shown()[1].text, "Cannot Open the Database");
  EXPECT_EQ(boxes.Shown()[1].caption, "Arrabel");
  EXPECT_EQ(Value("SELECT count(*) FROM kivproduction.tblDBTransferItems"), before);
  EXPECT_FALSE(fs::exists(data / "Transfer" / "XY0008C.cab"));
}

TEST_F(TransferDialogWorld, SynchronizeTakesFolderAndNameAndRefusesOthers) {
  const fs::path package = Package();
  // On a case-sensitive file system this is a file of its own, so the upper-case case below really
  // tests the ending.
  fs::copy_file(package, data / "Transfer" / "XY0007.CAB");
  WriteAll(data / "Transfer" / "XY0007.txt", "text");
  const std::string folder = (data / "Transfer").string();
  // A case that runs gets past the checks of path and name; the box text matters only for those
  // that are refused.
  struct Case {
    std::string path, name, box;
    bool runs;
  } cases[] = {
      {folder, "XY0007.cab", "", true},                           // a folder without backslash
      {folder + "/other.cab", "XY0007.cab", "", true},            // a full path: its folder
      {folder + "\\", "XY0007.CAB", "", true},                   // upper-case ending
      {folder + "\\", "XY0007.txt", "Please select a valid file to import.", false},
      {folder + "\\", "missing.cab", "File: " + folder + "\\missing.cab\ndoes not exist.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.name);
    D dialog(kModeSynchronize, info, nullptr);
    BoxScript boxes;
    if (c.runs) {
      // A started run shows two boxes, the backup question and then the report of errors. That is
      // enough here: the test is about finding the file, not about importing it.
      boxes.Expect("We recommend that you make a backup", platform::IDNO)
          .Expect("Errors were detected during the synchronization.");
    } else {
      boxes.Expect(c.box);
    }
    const int result = RunModal(dialog, [&](platform::ui::Dialog&) {
      EXPECT_EQ(dialog.Title(), "Synchronize");
      EXPECT_EQ(dialog.ItemText(D::IDC_START), "&Start");
      EXPECT_TRUE(arrabel::testing::TypeOver(dialog, D::IDC_FILE_PATH, c.path));
      EXPECT_TRUE(arrabel::testing::TypeOver(dialog, D::IDC_FILE_NAME, c.name));
      EXPECT_TRUE(arrabel::testing::ClickOn(dialog, D::IDC_START));
      // A refused name leaves the window open, so it is closed by hand; a run closes it by itself.
      // Both ways end with 1.
      if (!c.runs) {
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(arrabel::testing::ClickOn(dialog, platform::IDOK));
      }
    });
    EXPECT_EQ(result, 1);
  }
}

// A package with one line longer than any row is refused as a whole; the
// window stays open with the name the user typed.
TEST_F(TransferDialogWorld, PackageWithAnOverlongLineIsRefusedAndTheWindowStays) {
  // Unpacks a good package, inserts one huge row into its data file, corrects the length in the
  // header and packs it again, so that the long line is the only thing wrong with it.
  const fs::path package = Package();
  std::vector<std::string> targets;
  std::string why;
  const fs::path work = FreshFolder("dialog-long-line");
  ASSERT_TRUE(cabinet::Extract(package.string(), work.string(), targets, why)) << why;
  std::string dat = ReadAll(targets.at(0));
  // Finds the first line that starts with "<", the heading of a table.
  const size_t table = dat.find("\r\n<");
  ASSERT_NE(table, std::string::npos);
  // Skipping 2 characters passes the line break just found, so the search meets the end of the
  // heading; 2 more give the start of the first row.
  const size_t row = dat.find("\r\n", table + 2) + 2;
  // The quoted field alone is 200000 characters long, and the tabs and the line break keep the
  // form of an ordinary row.
  dat.insert(row, "7199\t'" + std::string(200000, 'x') + "'\t-1\r\n");
  const size_t at = dat.find("// Checksum: ");
  char length[16];
  // The size is taken after the insertion and padded to 9 characters: 201234 becomes "201234" and
  // three blanks.
  std::snprintf(length, sizeof length, "%-9i", static_cast<int>(dat.size()));
  // "// Checksum: " is 13 characters long, so the number starts at offset 13. Replacing 9
  // characters by 9 leaves the size just written still true.
  dat.replace(at + 13, 9, length);
  WriteAll(work / "long.dat", dat);
  ASSERT_TRUE(cabinet::Create((data / "Transfer" / "long.cab").string(),
                              {{(work / "long.dat").string(), "Transfer\\long.dat"}}, why))
      << why;
  // The count has to be the same afterwards: the package is refused before any of its rows is
  // stored.
  const std::string rowsBefore = Value("SELECT COUNT(*) FROM cust01.tblCloneSource");

  D dialog(kModeSynchronize, info, nullptr);
  BoxScript boxes;
  boxes.Expect("We recommend that you make a backup", platform::IDYES)
      .Expect("Invalid file for importing. Please contact Quorvane.");
  bool stayed = false;
  RunModal(dialog, [&](platform::ui::Dialog&) {
    EXPECT_TRUE(arrabel::testing::TypeInto(dialog, D::IDC_FILE_NAME, "long.cab"));
    EXPECT_TRUE(arrabel::testing::ClickOn(dialog, D::IDC_START));
    // Noted while the dialog is still modal, because after the OK below the window is closed in
    // any case.
    stayed =
        dialog.isVisible() && dialog.IsItemEnabled(D::IDC_START) && dialog.ItemText(D::IDC_FILE_NAME) == "long.cab";
    EXPECT_TRUE(arrabel::testing::ClickOn(dialog, platform::IDOK));
  });
  EXPECT_TRUE(stayed);
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM cust01.tblCloneSource"), rowsBefore);
  // The log lies beside the package under the same base name, so long.cab leaves long.log.
  EXPECT_NE(ReadAll(data / "Transfer" / "long.log").find("Failure - a line longer than a row"), std::string::npos);
}

// The list has two entries either way: the first CD volume, or an empty text if there is none,
// then the Transfer folder. With both /media/cdrom and /media/dvd present, only the first is
// listed.
TEST_F(TransferDialogWorld, CdRomEntryFirstInTheSynchronizeList) {
  struct Case {
    std::vector<Volume> volumes;
    std::string first;
  } cases[] = {
      {{{"/", "ext4"}, {"/media/cdrom", "iso9660"}, {"/media/dvd", "udf"}}, "/media/cdrom"},
      {{{"/", "ext4"}}, ""},
  };
  for (const Case& c : cases) {
    // The lambda holds a reference to the case, which lives until the end of the test.
    SetVolumeSource([&] { return c.volumes; });
    D dialog(kModeSynchronize, info, nullptr);
    RunModal(dialog, [&](platform::ui::Dialog&) {
      EXPECT_EQ(dialog.GetCount(D::IDC_FILE_PATH), 2);
      EXPECT_EQ(dialog.GetString(D::IDC_FILE_PATH, 0), c.first);
      EXPECT_EQ(dialog.GetString(D::IDC_FILE_PATH, 1), (data / "Transfer").string() + "/");
      EXPECT_TRUE(arrabel::testing::ClickOn(dialog, platform::IDOK));
    });
  }
}

TEST_F(TransferDialogWorld, LogViewOpensTheViewer) {
  const fs::path package = Package();
  const std::string folder = (data / "Transfer").string() + "/";
  {
    D dialog(kModeLogView, info, nullptr);
    BoxScript boxes;
    // A missing log brings up this box and leaves the window open for another name.
    boxes.Expect("File: " + folder + "XY0007.log\ndoes not exist");
    RunModal(dialog, [&](platform::ui::Dialog&) {
      EXPECT_EQ(dialog.Title(), "Log View");
      EXPECT_TRUE(arrabel::testing::TypeOver(dialog, D::IDC_FILE_NAME, "XY0007.log"));
      EXPECT_TRUE(arrabel::testing::ClickOn(dialog, D::IDC_START));
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_TRUE(arrabel::testing::ClickOn(dialog, platform::IDOK));
    });
  }
  // A small but complete log: the header lines, a blank line, the "#" mark, one table heading and
  // one row.
  WriteAll(data / "Transfer" / "XY0007.log",
           "// Quorvane database transfer log file\r\n// Date created: 12/16/2026\r\n// Created by: arrabel\r\n//\r\n"
           "// File Name: XY0007.cab\r\n// Customer ID: XY\r\n// Transfer ID: 7\r\n// Database version: 2.7.0\r\n"
           "// Log file version: 2.2\r\n// Rows: 1\r\n// Checksum: 0\r\n\r\n#\r\n<Cust01.tblCloneSource>(NumericID)\r\n"
           "0\tInsert: Success\r\n");
  D dialog(kModeLogView, info, nullptr);
  bool viewed = false;
  const int result = RunModal(dialog, [&](platform::ui::Dialog&) {
    ChooserScript choosers;
    choosers.Expect("Log View", folder + "XY0007.log");
    EXPECT_TRUE(arrabel::testing::ClickOn(dialog, D::IDC_BROWSE));
    EXPECT_EQ(dialog.ItemText(D::IDC_FILE_NAME), "XY0007.log");
    // The viewer is a second modal window opened from within the click on Start, so its handler
    // has to be in place before that click.
    panelry_test::OnNextModal(
        [&](platform::ui::Dialog& viewer) {
          // The title carries the bare file name, without its folder.
          viewed = viewer.Title() == "Log Viewer.  File: XY0007.log";
          EXPECT_TRUE(arrabel::testing::ClickOn(viewer, platform::IDCANCEL));
        },
        &dialog);
    EXPECT_TRUE(arrabel::testing::ClickOn(dialog, D::IDC_START));
  });
  EXPECT_TRUE(viewed);
  // Closing the viewer also ends the dialog beneath it, without a click on OK.
  EXPECT_EQ(result, 1);
}

// The log chooser starts in the Transfer folder whatever was typed, and
// puts it back in the path; the package chooser starts where the user typed.
TEST_F(TransferDialogWorld, TheLogChooserStartsInTheTransferFolder) {
  const std::string transfer = (data / "Transfer").string() + "/";
  const std::string typed = (data / "Analysis").string() + "/";
  // The expected folders are references to the two strings above, so those must outlive the table.
  const struct {
    int mode;
    const char* title;
    const std::string& expected;
  } cases[] = {{kModeLogView, "Log View", transfer}, {kModeSynchronize, "Synchronize", typed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    D dialog(c.mode, info, nullptr);
    ChooserScript choosers;
    // The chooser is cancelled, so a path that changes was set by opening the chooser, not by
    // choosing a file.
    choosers.ExpectCancel(c.title);
    RunModal(dialog, [&](platform::ui::Dialog&) {
      EXPECT_TRUE(arrabel::testing::ClearByKeys(dialog, D::IDC_FILE_PATH));
      EXPECT_TRUE(arrabel::testing::TypeInto(dialog, D::IDC_FILE_PATH, typed));
      // Stops here if typing went wrong, since the start folder checked next would then prove
      // nothing.
      ASSERT_EQ(dialog.ItemText(D::IDC_FILE_PATH), typed);
      EXPECT_TRUE(arrabel::testing::ClickOn(dialog, D::IDC_BROWSE));
      ASSERT_EQ(choosers.Shown().size(), 1u);
      EXPECT_EQ(choosers.Shown()[0].request.initialFolder, c.expected);
      EXPECT_EQ(dialog.ItemText(D::IDC_FILE_PATH), c.expected);
      EXPECT_TRUE(arrabel::testing::ClickOn(dialog, platform::IDOK));
    });
  }
}

// --- The exports ---

template <class F>
F* Export(const char* name, unsigned ordinal) {
  // Looks up an entry point both by name and by ordinal and expects the same address, so an export
  // that was moved or renamed is noticed.
  platform::HMODULE module = platform::LoadLibrary("Transfer");
  auto* byName = platform::GetProcAddressAs<F>(module, name);
  EXPECT_EQ(reinterpret_cast<void*>(byName), reinterpret_cast<void*>(platform::GetProcAddressAs<F>(module, ordinal)))
      << name;
  // Two failed lookups would also compare equal, hence the check for null.
  EXPECT_NE(byName, nullptr) << name;
  return byName;
}

using Six = long(const char*, const char*, const char*, const char*, const char*, const char*);

TEST_F(TransferDialogWorld, EntryPointsByNameAndOrdinal) {
  const char* names[] = {"CreateExportFile_VB", "ImportTransferFile_VB", "ChangeTagSettings", "LogFileViewer_VB",
                         "ExecuteRequest", "SendFile_VB", "ImportCabFile", "ExtractCabFile",
                         "GetNextTransferIDAndFilePath", "AddSelectiveExportObject", "ImportCabFile_VB",
                         "CreateExportFile", "ImportTransferFile", "LogFileViewer", "SendFile"};
  // The ordinal is the place in the array plus one, from 1 to 15, so the order of the names
  // matters. The void() type serves only to compare addresses; nothing is called through it.
  for (unsigned n = 0; n < 15; ++n) Export<void()>(names[n], n + 1);

  EXPECT_EQ(Export<int()>("ChangeTagSettings", 3)(), 1);

  // ExecuteRequest: mode 2 is refused before any connection is tried.
  auto* execute = Export<decltype(ExecuteRequest)>("ExecuteRequest", 5);
  DBInfo nowhere = info;
  // With a source that does not exist, a connection attempt would end in another error than the
  // one expected below.
  nowhere.dataSource = "NoSuchSource";
  // The old text shows that the function really writes its message.
  char error[64] = "old";
  std::vector<std::string> ids;
  EXPECT_EQ(execute(&nowhere, 7, "", "", error, sizeof error, 2, "", 0, &ids), 0);
  EXPECT_STREQ(error, "Invalid Export Request");
  {
    // Records the slide for transfer 7 in a block of its own, so the connection is closed before
    // the export runs.
    shared::CDatabase db;
    ASSERT_TRUE(db.OpenEx(ConnectString(info)));
    ASSERT_EQ(AddSelectiveExportObject(&db, 7, "XY", 2, 7221, "K7221", error, sizeof error), 1);
  }
  const std::string package = (data / "Transfer" / "XY0007.cab").string();
  EXPECT_EQ(execute(&info, 7, package.c_str(), "", error, sizeof error, 1, "", 0, &ids), 1) << error;
  // The list returns the ids of the exported objects as text.
  EXPECT_EQ(ids, std::vector<std::string>{"7221"});
  char small[8];
  // The message is longer than the buffer: of 8 bytes, 7 hold text and the last one the
  // terminator.
  EXPECT_EQ(execute(&nowhere, 7, package.c_str(), "", small, sizeof small, 0, "", 0, &ids), 0);
  EXPECT_EQ(std::strlen(small), sizeof small - 1);

  // ImportCabFile and its "_VB" form, whose last two texts are the folder and the name.
  DBInfo site = FixtureInfo(FreshFolder("dialog-site"));
  // The importing side is a second database with its own data folder.
  site.database = "KIVStore";
  std::string clear = "SET search_path = kivstore, compat, public;\n";
  // Every exported table is emptied, so the single row counted after the import can only come from
  // the package.
  for (const char* t : transfer_testing::kExportTables) clear += std::string("DELETE FROM ") + t + ";\n";
  ASSERT_EQ(Psql(clear + "UPDATE tblDBInfo SET Version = '2.7.0';"), 0);
  auto* importCab = Export<decltype(ImportCabFile)>("ImportCabFile", 7);
  const std::string folder = (data / "Transfer").string() + "\\";
  EXPECT_EQ(importCab(&site, folder.c_str(), "XY0007.cab"), 1);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM kivstore.tblKiv"), "1");
  using CabVb = int(const char*, const char*, const char*, const char*, const char*, const char*, const char*,
                    const char*);
  auto* importVb = Export<CabVb>("ImportCabFile_VB", 11);
  // Takes the fields of DBInfo as separate texts. The same package was imported just before, so
  // this also shows that importing it over its own rows succeeds.
  EXPECT_EQ(importVb(site.dataSource.c_str(), "KIVStore", site.user.c_str(), "", "XY", site.dataPath.c_str(),
                     folder.c_str(), "XY0007.cab"),
            1);
  {
    BoxScript boxes;
    boxes.Expect("").Expect("").Expect("");
    // A missing package gives -1, where a successful import gives 1; three boxes come up on the
    // way.
    EXPECT_EQ(importCab(&site, folder.c_str(), "missing.cab"), -1);
  }

  // ExtractCabFile: the tool's own result.
  const fs::path out = FreshFolder("dialog-extract");
  auto* extract = Export<decltype(ExtractCabFile)>("ExtractCabFile", 8);
  // The file name comes before the folder here, the reverse of ImportCabFile, and success is 0
  // instead of 1.
  EXPECT_EQ(extract("XY0007.cab", folder.c_str(), (out.string() + "/").c_str()), 0);
  EXPECT_TRUE(fs::exists(out / "Transfer" / "XY0007.dat"));
}

// Flag 0 opens the request dialog and flag 1 the main dialog; the title tells which one came up.
TEST_F(TransferDialogWorld, CreateExportFileOpensTheRequestOrTheMainDialog) {
  auto* create = Export<decltype(CreateExportFile)>("CreateExportFile", 12);
  struct Case {
    int flag;
    std::string title;
    int button, result;
  } cases[] = {{0, "Create Export Request", platform::IDCANCEL, 0}, {1, "Export Database to File", platform::IDOK, 1}};
  for (const Case& c : cases) {
    std::string title;
    // The handler must be set beforehand, because the exported function returns only after its
    // dialog has closed.
    panelry_test::OnNextModal([&](platform::ui::Dialog& d) {
      title = d.Title();
      EXPECT_TRUE(arrabel::testing::ClickOn(d, c.button));
    });
    BoxScript boxes;
    std::list<ExportData*> none;
    // Cancelling the request returns 0, while OK in the main dialog returns 1 even though nothing
    // was exported.
    EXPECT_EQ(create(info, c.flag, &none), c.result);
    EXPECT_EQ(title, c.title);
  }
  // The flag outlives the test, so it goes back to the value that the fixture uses.
  gbInteractiveMode = 0;
}

}  // namespace
}  // namespace transfer
