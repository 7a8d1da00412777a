// The server upgrade dialog on the harness's server: the survey's statuses,
// the run with its log, the summary, selective mode, Cancel, and the rebuild
// of the sample database, driven through the dialog as the user drives it.
// The scripts are small test scripts in the script folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>

#include "common/Ledgerin.h"
#include "install/Lintrove.h"
#include "install/serverupgrade/ServerUpgrade.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "platform/ui/Dialog.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;

namespace {

// The version handed to the upgrade as its goal. The fixture's own scripts write this same string
// into tblDBInfo, so a database counts as upgraded when its stored version reads "2.7.0"
// afterwards.
constexpr const char* kTarget = "2.7.0";

// Runs a statement and returns its output without the trailing newlines, so a query for one value
// can be compared directly: "12\n" comes back as "12". A failing statement is recorded with its
// text and output, but the test goes on with whatever was printed.
std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The log carries the time of the run, which no expected text can hold. Each stamp such as
// "03/14/25 09:26:53" becomes the fixed words, while versions such as "2.2.0" do not fit the
// pattern and stay as they are.
std::string Masked(std::string log) {
  return std::regex_replace(log, std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)"), "MM/DD/YY hh:mm:ss");
}

// A copy of what the dialog shows at one moment. The checks run after the dialog has closed, so
// its texts have to be taken out while it is open. cancelEnabled starts as true so that a test
// expecting a disabled Cancel fails if no copy was taken.
struct Seen {
  std::string title, log, button;
  std::vector<std::string> statuses;  // "name=status"
  bool cancelEnabled = true;
};

// Item 1001 is the log and item 1000 the list of databases. The rows keep the list's order, and
// the tests count on it: statuses[0] is KIVConfig, [5] is SampleData and [6] is Cust01.
Seen Look(platform::ui::Dialog& d) {
  Seen s;
  s.title = d.Title();
  s.log = d.ItemText(1001);
  s.button = d.ItemText(platform::IDOK);
  s.cancelEnabled = d.IsItemEnabled(platform::IDCANCEL);
  // The cast gives null when the item is missing or is no tree; the loop's condition then leaves
  // statuses empty.
  auto* list = qobject_cast<QTreeWidget*>(d.Item(1000));
  for (int i = 0; list && i < list->topLevelItemCount(); ++i)
    s.statuses.push_back(list->topLevelItem(i)->text(0).toStdString() + "=" +
                         list->topLevelItem(i)->text(1).toStdString());
  return s;
}

// Gives each test the same starting point on a shared server: six databases at the target version,
// no SampleData, and small scripts in a folder of its own. A test then lowers the versions it
// wants upgraded and drives the dialog through Run. SetUp resets rows, not the tables' structure,
// so a test that renames or drops something in the core schemas must see that it comes back.
class Upgrade : public ::testing::Test {
 protected:
  // With nothing changed afterwards, the survey finds six databases up to date and SampleData to
  // be created. Tests that want no work left over for SampleData call MakeSampleData first.
  void SetUp() override {
    const auto& server = arrabel::testing::TheServer();
    ledgerin::SetDatabaseAccount(server.user, "");
    ledgerin::SetServerAdministrator(server.adminUser, "");
    ledgerin::ConfigureConnection(arrabel::testing::Dsn());
    share_ = platform::TempDirectory() / ("share" + std::to_string(++serial_));
    fs::create_directories(share_ / "Data");
    platform::HKEY key;
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Arrabel Platform\\Path Roots", 0,
                                       platform::KEY_ALL_ACCESS, &key),
              0);
    // Maps the server's path root to a local folder. With it, a location stored as
    // S\Arrabel\Config is found on disk as share_/Config, which is where the test of the missing
    // core database looks for the build script.
    platform::RegSetStringValue(key, (S + "\\Arrabel").c_str(), share_.string());
    // The server's objects, one customer database and two people without barcodes.
    Sql("DROP SCHEMA IF EXISTS sampledata CASCADE; DELETE FROM compat.databases WHERE name = 'sampledata';"
        "DELETE FROM kivconfig.tblPrivileges; DELETE FROM kivconfig.tblObjects;"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID, Location) VALUES "
        "(1, 'ArrabelServer', 0, 'XX', '" +
        S + "'), (2, 'ArrabelData', 0, 'XX', '" + share_.string() +
        "'),"
        "(10, 'Cust01', 1, '01', '" +
        share_.string() +
        "/Data/Cust01');"
        "UPDATE kivconfig.tblMaxValues SET NumObjects = 100;"
        "DELETE FROM kivconfig.tblPeople WHERE NumericID IN (1, 2);"
        "INSERT INTO kivconfig.tblPeople (NumericID, CompanyID, LoginName) VALUES (1, 1, 'admin'), (2, 1, 'lab');"
        "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (1, 10)");
    scripts_ = platform::TempDirectory() / ("scripts" + std::to_string(serial_));
    fs::create_directories(scripts_);
    // A "go" on a line of its own ends a batch. The schema is not named here, so the same text
    // serves each database and depends on the upgrade running it inside the right one.
    const std::string toTarget = "UPDATE tblDBInfo SET Version = '" + std::string(kTarget) + "'\ngo\n";
    for (const char* s : {"ConfigDBUpgrade.SQL", "ProductionDBUpgrade.SQL", "AnnotationDBUpgrade.SQL",
                          "SequenceDBUpgrade.SQL", "KIVStatDBUpgrade.SQL"})
      Script(s, toTarget);
    // The last batch has no "go" after it and runs all the same.
    Script("CustomerDBUpgrade.SQL", toTarget +
                                        "CREATE TABLE tblUpgradeMark (Marked integer)\ngo\n"
                                        "INSERT INTO tblUpgradeMark VALUES (1)\n");
    Script("CustomerDataUpdate.SQL", "UPDATE tblUpgradeMark SET Marked = 2\n");
    // Setting Version to itself gives the data update a statement that succeeds without changing
    // anything, so the version seen afterwards comes from the upgrade script or from the test.
    Script("KIVProductionData.SQL", "UPDATE tblDBInfo SET Version = Version\ngo\n");
    Script("KIVStatData.SQL", "UPDATE tblDBInfo SET Version = Version\n");
    // One file for each annotation table, named after the table, so that the names the upgrade
    // looks for come from the same list as the files.
    for (const std::string& t : ledgerin::AnnotationTables()) std::ofstream(scripts_ / (t + ".txt")) << "first\n";
    Versions({{"KIVConfig", kTarget},
              {"KIVProduction", kTarget},
              {"KIVAnnotation", kTarget},
              {"KIVSequence", kTarget},
              {"KIVStat", kTarget},
              {"Cust01", kTarget}});
  }
  // Replaces a script of the same name, so a test can put its own text over the one from SetUp.
  // The stream is a temporary and closes at the end of the statement, which puts the whole text on
  // disk before the upgrade reads it.
  void Script(const std::string& name, const std::string& text) { std::ofstream(scripts_ / name) << text; }
  // Each database is a schema here. Deleting before inserting leaves one row in tblDBInfo, which
  // Version relies on to get a single value; databases that are not listed keep theirs. The table
  // must already exist, or the statement fails.
  void Versions(const std::vector<std::pair<std::string, std::string>>& versions) {
    for (const auto& [db, v] : versions)
      Sql("DELETE FROM " + db + ".tblDBInfo; INSERT INTO " + db + ".tblDBInfo (Version) VALUES ('" + v + "')");
  }
  std::string Version(const std::string& db) { return Sql("SELECT Version FROM " + db + ".tblDBInfo"); }
  // A sample database at a version, as the upgrade itself builds one.
  void MakeSampleData(const std::string& version) {
    // The database is registered first, which yields its id, and then built from the customer
    // template. The version is written last, because tblDBInfo exists only once the build has run.
    // An ASSERT that fails here leaves this method but not the test that called it.
    const auto& server = arrabel::testing::TheServer();
    const long id = ledgerin::CreateDemonstrationDatabase("SampleData", "17", 25, 25, arrabel::testing::Dsn(),
                                                          server.adminUser, "");
    ASSERT_GT(id, 0);
    ASSERT_EQ(ledgerin::CreateDatabase(arrabel::testing::Dsn(), server.adminUser, "", "SampleData",
                                       (share_ / "Data" / "SampleData" / "Build" / "SampleData_build.sql").string(),
                                       (fs::path(ledgerin::SchemaDirectory()) / "CustomerTemplate.sql").string()),
              1);
    Versions({{"SampleData", version}});
  }
  // Runs the export; whileShown drives the dialog once it shows.
  int Run(const std::function<void(platform::ui::Dialog&)>& whileShown, bool selective = false,
          const std::string& admin = arrabel::testing::TheServer().adminUser) {
    // UpgradeArrabel returns only after its dialog has closed, so the test cannot act on the
    // dialog from the outside. The timer fires within the dialog's own event loop and calls
    // whileShown from there.
    bool drove = false;
    // The dialog's initialisation may process events before it shows: it
    // is driven once it is the visible modal window.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* d = dynamic_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
      if (!d || !d->isVisible() || drove) return;
      // Both steps come before whileShown because its clicks can open message boxes with event
      // loops of their own, in which the timer would fire again and drive the dialog a second
      // time.
      drove = true;
      poll.stop();
      whileShown(*d);
      // A step that leaves the dialog open, for instance after a failed click, would keep
      // UpgradeArrabel from returning, so the dialog is ended here.
      if (d->isVisible()) d->EndDialog(platform::IDCANCEL);
    });
    poll.start();
    const int result = lintrove::UpgradeArrabel(kTarget, arrabel::testing::Dsn().c_str(), admin.c_str(), "",
                                                scripts_.string().c_str(), selective ? 1 : 0, 2, nullptr);
    // If the dialog never showed, the test's Seen would still hold its defaults, and a test that
    // expects an empty list would pass without having looked at anything.
    EXPECT_TRUE(drove);
    return result;
  }
  // Set when the fixture is constructed, which is before SetUp uses it in the registry value's
  // name and in the objects' locations.
  const std::string S = ledgerin::ServerLocation();
  fs::path share_, scripts_;
  // Counts on through the whole test program, also for the derived fixture, so the folders are
  // share1, share2 and so on, and no test meets the files of an earlier one.
  static inline int serial_ = 0;
};

// The people's recordset that cannot be opened fails the configuration
// database's row without a box of its own.
TEST_F(Upgrade, PeopleThatCannotBeReadFailTheConfigurationRow) {
  Versions({{"KIVConfig", "2.6.0"}});
  Sql("ALTER TABLE kivconfig.tblPeople RENAME COLUMN Barcode TO BarcodeAway");
  // The column is shared by all later tests and SetUp does not restore it. A destructor renames it
  // back even when the ASSERT below leaves the test early.
  struct Restore {
    ~Restore() { Sql("ALTER TABLE kivconfig.tblPeople RENAME COLUMN BarcodeAway TO Barcode"); }
  } restore;
  Seen done;
  BoxScript boxes;
  // Only the end of the sentence is given, as the counts before it are not what this test is
  // about.
  boxes.Expect("databases successfully upgraded.");
  Run([&](platform::ui::Dialog& d) {
    arrabel::testing::ClickOn(d, platform::IDOK);
    done = Look(d);
    arrabel::testing::ClickOn(d, platform::IDOK);  // Finish
  });
  ASSERT_FALSE(done.statuses.empty());
  EXPECT_EQ(done.statuses[0], "KIVConfig=Upgrade Failed");
  // The one box is the closing summary; a second one would mean the failed recordset had raised
  // its own.
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text.find("Database Error"), std::string::npos);
}

// The system's account refused while the administrator's login works: the
// survey says so and lists nothing.
TEST_F(Upgrade, ARefusedConnectionListsNothing) {
  // The account is a setting of the process, not of one dialog, so it is put back however the test
  // ends.
  struct Restore {
    ~Restore() { ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, ""); }
  } restore;
  ledgerin::SetDatabaseAccount("no_such_account", "");
  Seen surveyed;
  BoxScript boxes;
  boxes.Expect("Error establishing connection to Arrabel databases.");
  const int result = Run([&](platform::ui::Dialog& d) {
    surveyed = Look(d);
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  EXPECT_EQ(result, 0);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "Error establishing connection to Arrabel databases.");
  EXPECT_EQ(surveyed.statuses, std::vector<std::string>{});
}

// A server whose version cannot be read with the administrator's login: an
// empty list, no box, and 0 however the dialog is closed.
TEST_F(Upgrade, AnUnreadableServerVersionListsNothing) {
  // Seen and the box script are made anew for each button, so the second pass cannot be satisfied
  // by what the first one left behind.
  for (int button : {platform::IDOK, platform::IDCANCEL}) {
    SCOPED_TRACE(button);
    Seen surveyed;
    BoxScript boxes;
    const int result = Run(
        [&](platform::ui::Dialog& d) {
          surveyed = Look(d);
          arrabel::testing::ClickOn(d, button);
          // Upgrade leaves the dialog open with Finish offered, Cancel disabled.
          if (d.isVisible()) arrabel::testing::ClickOn(d, platform::IDOK);
        },
        false, "nosuchadmin");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(boxes.Shown().size(), 0u);
    EXPECT_EQ(surveyed.statuses, std::vector<std::string>{});
  }
}

TEST_F(Upgrade, RunUpgradesWhatItCanAndLogsWhatItCannot) {
  // Without this, SampleData would be a third database to work on and the summary would not read
  // "1 out of 2".
  MakeSampleData(kTarget);
  // One database that can be upgraded and one that cannot: 2.5.0 is among the accepted versions,
  // while 2.2.0 lies below 2.3.0, the oldest one in the list that the log prints. These two make
  // the 2 in the summary; the rows that are up to date are not counted.
  Versions({{"KIVProduction", "2.5.0"}, {"Cust01", "2.2.0"}});
  Seen surveyed, done;
  BoxScript boxes;
  boxes.Expect("Warning: 1 out of 2 databases successfully upgraded.");
  const int result = Run([&](platform::ui::Dialog& d) {
    surveyed = Look(d);
    arrabel::testing::ClickOn(d, platform::IDOK);
    done = Look(d);
    arrabel::testing::SaveScreenshot(d, "server_upgrade_after_run");
    arrabel::testing::ClickOn(d, platform::IDOK);  // Finish
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(surveyed.title, "Arrabel Server Upgrade");
  EXPECT_EQ(surveyed.button, "&Upgrade");
  EXPECT_EQ(surveyed.statuses,
            (std::vector<std::string>{"KIVConfig=Up-to-Date", "KIVProduction=Upgrade Required",
                                      "KIVAnnotation=Up-to-Date", "KIVSequence=Up-to-Date", "KIVStat=Up-to-Date",
                                      "SampleData=Up-to-Date", "Cust01=Upgrade Required"}));
  EXPECT_EQ(surveyed.log,
            "Setup will now upgrade your databases.\r\n\r\nPlease click Upgrade to proceed with\r\n"
            "the Arrabel Server Upgrade.\r\n");
  EXPECT_EQ(done.statuses[1], "KIVProduction=Upgrade Complete");
  // A database refused for its version keeps the status from the survey. "Upgrade Failed" is for
  // one whose upgrade was tried, as in the test of the people's recordset.
  EXPECT_EQ(done.statuses[6], "Cust01=Upgrade Required");
  EXPECT_EQ(done.button, "&Finish");
  EXPECT_FALSE(done.cancelEnabled);
  // Compared as a whole, which also fixes the order: the upgrade script, then the data update,
  // then the next database, and the summary at the end.
  EXPECT_EQ(Masked(done.log),
            "[KIVProduction]\tBegin MM/DD/YY hh:mm:ss\r\n"
            "[KIVProduction]\t**Successful\r\n"
            "[KIVProduction]\tData Update MM/DD/YY hh:mm:ss\r\n"
            "[KIVProduction]\t**Successful\r\n"
            "Cust01\t--Unsuccessful\r\n"
            "\tWRONG DB VERSION (2.2.0)\r\n"
            "\tMust be Version 2.3.0 or 2.4.0 or 2.5.0 or \r\n"
            "\t2.6.0 or 2.6.1 or 2.6.2 or \r\n"
            "\t2.7.0 \r\n"
            "Warning: 1 out of 2 databases successfully upgraded.\r\n\r\nArrabel Upgrade Completed with Warnings."
            "\r\n\r\nPlease run Arrabel Server Upgrade Utility again to repeat upgrade.\r\n");
  EXPECT_EQ(Version("KIVProduction"), kTarget);
  EXPECT_EQ(Version("Cust01"), "2.2.0");
  // The upgraded database still belongs to the system's account's owner role.
  EXPECT_EQ(Sql("SELECT tableowner FROM pg_tables WHERE schemaname = 'kivproduction' AND tablename = 'tbldbinfo'"),
            arrabel::testing::TheServer().ownerRole);
}

TEST_F(Upgrade, CancelAfterTheSurveyChangesNoVersion) {
  Versions({{"KIVProduction", "2.5.0"}, {"KIVSequence", "2.6.0"}});
  Sql("ALTER TABLE kivstat.tblDBInfo RENAME TO tblDBInfoAway");  // unreadable: taken as missing
  Seen surveyed;
  const int result = Run([&](platform::ui::Dialog& d) {
    surveyed = Look(d);
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(surveyed.statuses, (std::vector<std::string>{"KIVConfig=Up-to-Date", "KIVProduction=Upgrade Required",
                                                         "KIVAnnotation=Up-to-Date", "KIVSequence=Upgrade Required",
                                                         "KIVStat=Creation Required", "SampleData=Creation Required",
                                                         "Cust01=Up-to-Date"}));
  // The production database has the newer column, yet stays as it was.
  EXPECT_EQ(Version("KIVProduction"), "2.5.0");
  EXPECT_EQ(Version("KIVSequence"), "2.6.0");
  // SetUp writes to this table before each test and does not create it. The checks above are all
  // EXPECTs, so this line is reached even if they fail; an ASSERT placed before it could skip the
  // renaming.
  Sql("ALTER TABLE kivstat.tblDBInfoAway RENAME TO tblDBInfo");
}

TEST_F(Upgrade, EverythingUpToDateOffersOnlyFinish) {
  // SampleData has to exist at the target version, or its row would read "Creation Required" and
  // the dialog would offer Upgrade instead of Finish.
  MakeSampleData(kTarget);
  Seen surveyed;
  const int result = Run([&](platform::ui::Dialog& d) {
    surveyed = Look(d);
    arrabel::testing::ClickOn(d, platform::IDOK);
  });
  // Having nothing to do counts as success: 1, where a cancelled run or one with warnings returns
  // 0.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(surveyed.button, "&Finish");
  EXPECT_FALSE(surveyed.cancelEnabled);
  EXPECT_EQ(surveyed.log, "All databases are up-to-date.\r\nThe Arrabel Server Upgrade is complete.\r\n");
}

TEST_F(Upgrade, SelectiveModeWithTheAnnotationsDeclined) {
  MakeSampleData(kTarget);
  // Both databases are below the target, but only the annotation row gets selected. The summary
  // therefore says "0 out of 1" and not "out of 2".
  Versions({{"KIVAnnotation", "2.5.0"}, {"Cust01", "2.6.0"}});
  BoxScript boxes;
  boxes.Expect("Do you want to insert annotations?", platform::IDNO)
      .Expect("Warning: 0 out of 1 databases successfully upgraded.");
  Seen surveyed, done;
  const int result = Run(
      [&](platform::ui::Dialog& d) {
        surveyed = Look(d);
        auto* list = qobject_cast<QTreeWidget*>(d.Item(1000));
        list->topLevelItem(2)->setSelected(true);  // KIVAnnotation only
        arrabel::testing::ClickOn(d, platform::IDOK);
        done = Look(d);
        arrabel::testing::ClickOn(d, platform::IDOK);
      },
      true);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(surveyed.title, "Arrabel Server Upgrade: <Selective Mode>");
  // Answering No to the question makes the row a failure, not a skipped one, and so the result is
  // 0.
  EXPECT_EQ(done.statuses[2], "KIVAnnotation=Upgrade Failed");
  EXPECT_EQ(done.statuses[6], "Cust01=Upgrade Required");  // not selected: untouched
  EXPECT_EQ(Version("Cust01"), "2.6.0");
  EXPECT_NE(boxes.Shown()[0].caption.find("Arrabel Upgrade"), std::string::npos);
}

TEST_F(Upgrade, SampleDataIsRebuiltOnEveryRun) {
  MakeSampleData("2.6.0");
  // A row that the shipped sample does not have. Were the old schema kept and merely updated, the
  // count checked below would be 13 and not 12.
  Sql("INSERT INTO sampledata.tblGene (NumericID, Name, Tag) VALUES (999, 'left over', 0)");
  // The shipped sample is already at the release's version, so only the
  // data update runs on the rebuilt database: it leaves its own mark.
  Script("CustomerDataUpdate.SQL",
         "CREATE TABLE tblUpgradeMark (Marked integer)\ngo\nINSERT INTO tblUpgradeMark VALUES (2)\n");
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    // The first run leaves SampleData at the target version, so the second would find nothing to
    // do. The older version makes it due again. The script's CREATE TABLE adds a proof of its own:
    // it would fail if the table from the first run were still there.
    if (run == 2) Versions({{"SampleData", "2.6.0"}});
    BoxScript boxes;
    boxes.Expect("Arrabel Upgrade successful.");
    Seen done;
    const int result = Run([&](platform::ui::Dialog& d) {
      arrabel::testing::ClickOn(d, platform::IDOK);
      done = Look(d);
      arrabel::testing::ClickOn(d, platform::IDOK);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(done.statuses[5], "SampleData=Upgrade Complete");
    EXPECT_NE(Masked(done.log).find("[SampleData]\tBegin MM/DD/YY hh:mm:ss\r\n[SampleData]\t**Successful\r\n"
                                    "[SampleData]\tData Update MM/DD/YY hh:mm:ss\r\n[SampleData]\t**Successful\r\n"),
              std::string::npos)
        << done.log;
    EXPECT_EQ(Sql("SELECT count(*) FROM sampledata.tblGene"), "12");  // the shipped samples, nothing else
    EXPECT_EQ(Sql("SELECT Marked FROM sampledata.tblUpgradeMark"), "2");
    EXPECT_EQ(Version("SampleData"), kTarget);
    // The result is pasted into the next query as a bare number, so it must be one row. With none,
    // the text would end in "g.ObjectID = )" and the statement would fail.
    const std::string id =
        Sql("SELECT NumericID FROM kivconfig.tblObjects WHERE ObjectName = 'SampleData' AND BrontelID = '17'");
    // Every person holds the new database.
    EXPECT_EQ(Sql("SELECT count(*) FROM kivconfig.tblPeople p WHERE NOT EXISTS (SELECT 1 FROM "
                  "kivconfig.tblPrivileges g WHERE g.UserID = p.NumericID AND g.ObjectID = " +
                  id + ")"),
              "0");
    // Each rebuild must replace the registration; one that merely added its own would give 2 after
    // the second run.
    EXPECT_EQ(Sql("SELECT count(*) FROM kivconfig.tblObjects WHERE ObjectName = 'SampleData'"), "1");
    EXPECT_TRUE(fs::is_directory(share_ / "Data" / "SampleData" / "Build"));
  }
}

TEST_F(Upgrade, MissingCoreDatabaseIsBuiltAndTheConfigurationGetsPrivilegesAndBarcodes) {
  MakeSampleData(kTarget);
  Versions({{"KIVConfig", "2.6.0"}});
  // The schema and its entry in the list of databases are removed together, so the server no
  // longer knows the database in either place. The upgrade has to build it again, since the SetUp
  // of later tests writes its version into this schema.
  Sql("DROP SCHEMA kivsequence CASCADE; DELETE FROM compat.databases WHERE name = 'kivsequence'");
  BoxScript boxes;
  boxes.Expect("Arrabel Upgrade successful.");
  Seen done;
  const int result = Run([&](platform::ui::Dialog& d) {
    arrabel::testing::ClickOn(d, platform::IDOK);
    done = Look(d);
    arrabel::testing::ClickOn(d, platform::IDOK);
  });
  EXPECT_EQ(result, 1) << done.log;
  EXPECT_EQ(done.statuses[0], "KIVConfig=Upgrade Complete");
  EXPECT_EQ(done.statuses[3], "KIVSequence=Upgrade Complete");
  EXPECT_EQ(Version("KIVSequence"), "2.6.0");  // as the schema script makes it
  // The stored location is the server's path, while the file checked next lies in the local share;
  // the path root registered in SetUp connects the two.
  EXPECT_EQ(Sql("SELECT Location || '|' || BrontelID FROM kivconfig.tblObjects WHERE ObjectName = 'KIVSequence'"),
            S + "\\Arrabel\\Config|XX");
  EXPECT_TRUE(fs::exists(share_ / "Config" / "Build" / "KIVSequence_build.sql"));
  std::string barcode;
  // SetUp adds person 2 without a barcode. The expected one comes from the same function with the
  // person's number, so the test does not depend on the format.
  ledgerin::CreateElevenDigitBarcode(2, "P", barcode);
  EXPECT_EQ(Sql("SELECT Barcode FROM kivconfig.tblPeople WHERE NumericID = 2"), barcode);
  // SetUp empties tblObjects, so this row can only have come from the upgrade of the configuration
  // database.
  EXPECT_EQ(Sql("SELECT count(*) FROM kivconfig.tblObjects WHERE ObjectType = 2 AND ObjectName = 'Create User'"), "1");
}

// The Arrabel Server Upgrade Utility as a laboratory starts it, on the
// scripts this build ships: each dialog it shows is handed once to its
// step, the administrator's login prompt and then the upgrade dialog.
class UpgradeUtility : public Upgrade {
 protected:
  // Works like Run, but for two dialogs in turn, so the timer keeps running and the set records
  // which ones have been handled. A dialog enters the set before its step is called, because the
  // timer goes on firing while that step's clicks process events.
  int Start(const std::function<void(platform::ui::Dialog&)>& atLogin,
            const std::function<void(platform::ui::Dialog&)>& atUpgrade) {
    std::set<QWidget*> seen;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* d = dynamic_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
      if (!d || !d->isVisible() || seen.count(d)) return;
      seen.insert(d);
      // Only the login prompt is told by its type; whatever other dialog appears goes to
      // atUpgrade.
      const bool login = dynamic_cast<serverupgrade::CAdministratorLoginDlg*>(d) != nullptr;
      (login ? atLogin : atUpgrade)(*d);
      // A login prompt that its step left open is cancelled here, which ends the utility without
      // the upgrade dialog.
      if (d->isVisible()) d->EndDialog(platform::IDCANCEL);
    });
    poll.start();
    // Default options: the small scripts that SetUp wrote to scripts_ are not passed on.
    return serverupgrade::RunServerUpgrade(serverupgrade::Options{});
  }
  // Static, so it can be given to Start by name as the login step. It types the user alone and
  // leaves the password as it is.
  static void LogOn(platform::ui::Dialog& d) {
    EXPECT_TRUE(arrabel::testing::TypeInto(d, serverupgrade::IDC_ADMIN_USER, arrabel::testing::TheServer().adminUser));
    EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
  }
  // The six databases whose versions SetUp sets. SampleData is not among them, as it does not
  // exist when the test starts.
  const std::vector<std::string> kDatabases{"KIVConfig",   "KIVProduction", "KIVAnnotation",
                                            "KIVSequence", "KIVStat",       "Cust01"};
};

// A laboratory whose databases come from earlier releases (a production
// database of 2.5.0, from before the orders' billing comment) logs on with
// the server's administrator login, upgrades, and finds every database at
// this release's version.
TEST_F(UpgradeUtility, BringsAnEarlierInstallationToTheRelease) {
  Versions({{"KIVConfig", "2.6.0"},
            {"KIVProduction", "2.5.0"},
            {"KIVAnnotation", "2.6.0"},
            {"KIVSequence", "2.6.2"},
            {"KIVStat", "2.4.0"},
            {"Cust01", "2.6.0"}});
  // Takes the table back to its older form. The column must be there again after the upgrade,
  // which is checked below and which later tests on the same server inherit.
  Sql("ALTER TABLE kivproduction.tblHybridization DROP COLUMN BillComment");
  BoxScript boxes;
  boxes.Expect("Arrabel Upgrade successful.");
  Seen surveyed, done;
  const int result = Start(LogOn, [&](platform::ui::Dialog& d) {
    surveyed = Look(d);
    arrabel::testing::ClickOn(d, platform::IDOK);  // Upgrade
    done = Look(d);
    arrabel::testing::ClickOn(d, platform::IDOK);  // Finish
  });
  EXPECT_EQ(result, 1) << done.log;
  EXPECT_EQ(surveyed.title, "Arrabel Server Upgrade");
  EXPECT_EQ(surveyed.statuses, (std::vector<std::string>{"KIVConfig=Upgrade Required", "KIVProduction=Upgrade Required",
                                                         "KIVAnnotation=Upgrade Required",
                                                         "KIVSequence=Upgrade Required", "KIVStat=Upgrade Required",
                                                         "SampleData=Creation Required", "Cust01=Upgrade Required"}));
  EXPECT_EQ(done.statuses, (std::vector<std::string>{"KIVConfig=Upgrade Complete", "KIVProduction=Upgrade Complete",
                                                     "KIVAnnotation=Upgrade Complete", "KIVSequence=Upgrade Complete",
                                                     "KIVStat=Upgrade Complete", "SampleData=Upgrade Complete",
                                                     "Cust01=Upgrade Complete"}));
  EXPECT_EQ(boxes.Shown().size(), 1u);
  for (const std::string& db : kDatabases) EXPECT_EQ(Version(db), kTarget) << db;
  EXPECT_EQ(Sql("SELECT count(*) FROM information_schema.columns WHERE table_schema = 'kivproduction' AND "
                "table_name = 'tblhybridization' AND column_name = 'billcomment'"),
            "1");
  std::string barcode;
  ledgerin::CreateElevenDigitBarcode(2, "P", barcode);
  EXPECT_EQ(Sql("SELECT Barcode FROM kivconfig.tblPeople WHERE NumericID = 2"), barcode);
}

// Without the administrator's login nothing is upgraded: an empty login is
// refused in the prompt, and Cancel ends the utility before the upgrade
// dialog opens.
TEST_F(UpgradeUtility, NothingChangesWithoutTheAdministratorsLogin) {
  // Gives the utility something to upgrade, so that the unchanged version at the end shows that
  // nothing ran.
  Versions({{"Cust01", "2.6.0"}});
  BoxScript boxes;
  boxes.Expect("Please enter the database server's administrator login.");
  bool upgradeShown = false;
  const int result = Start(
      [&](platform::ui::Dialog& d) {
        // The click counts as delivered although the login is refused: the box appears, the prompt
        // stays open, and the Cancel below is what closes it.
        EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
      },
      [&](platform::ui::Dialog&) { upgradeShown = true; });
  // Ending at the login gives -1, distinct from the 0 and 1 that come from the upgrade dialog.
  EXPECT_EQ(result, -1);
  EXPECT_FALSE(upgradeShown);
  EXPECT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(Version("Cust01"), "2.6.0");
}

}  // namespace
