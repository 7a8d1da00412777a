// Look-ups, maintenance statements, the setup key and folder removal.

#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "LedgerFixture.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"

using namespace ledgerin;
using arrabel::testing::BoxScript;
using ledgertest::Sql;

namespace fs = std::filesystem;

namespace {

// Checks the calls that look up one fact on the server or in the setup key, plus the maintenance
// statements and the removal of a folder tree. SetUp puts the setup key and the configuration
// tables back to a few known rows, and a test then adds its own rows through Sql and compares what
// the ledgerin call hands back. Failures matter as much as hits: the tests pin down whether an out
// value is cleared or kept and which message box appears. BoxScript lists the boxes a step is
// expected to raise.
const char* kSetup = "SOFTWARE\\Brontel\\Arrabel\\Setup";

// Writes one text value under the setup key and creates the key if SetUp has just removed it. A
// failed ASSERT leaves only this helper, so the calling test runs on without the value.
void SetSetupValue(const char* name, const std::string& value) {
  platform::HKEY key;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, kSetup, 0, platform::KEY_ALL_ACCESS, &key),
            platform::ERROR_SUCCESS);
  platform::RegSetStringValue(key, name, value);
  platform::RegCloseKey(key);
}

class Lookups : public ledgertest::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    ConfigureLedgerin("Cust01", "C1", "", nullptr);
    // The tests for the default location and for the client path both begin with their value
    // absent, so nothing may stay from an earlier test.
    platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE, kSetup);
    // Some texts carry outer blanks on purpose ('ann ', 'Lee ', the server path), so that the
    // expected results show them being trimmed.
    Sql("DELETE FROM KIVConfig.tblPrivileges; DELETE FROM KIVConfig.tblObjects; DELETE FROM KIVConfig.tblPeople;"
        "DELETE FROM KIVProduction.tblLocations; DELETE FROM KIVProduction.tblSatellite;"
        "INSERT INTO KIVConfig.tblPeople (NumericID, LoginName, FName, LName) VALUES (4, 'ann ', 'Ann', 'Lee ');"
        "INSERT INTO KIVConfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID, Location, Class) VALUES "
        "(1, 'ArrabelServer', 0, 'XX', ' \\\\server ', NULL), (5, 'Cust01', 1, 'C1', '/data/c1', 3)");
  }
};

TEST_F(Lookups, CountsAndExistence) {
  Sql("DELETE FROM Cust01.tblBatch; INSERT INTO Cust01.tblBatch (NumericID, Name, Barcode) VALUES (5, 'B', 'BC5  ')");
  EXPECT_EQ(ObjectExists("tblBatch", "5", "NumericID"), 1);
  EXPECT_EQ(ObjectExists("tblBatch", "6", "NumericID"), 0);
  // The value goes into the condition as an SQL expression, not as quoted text: the server turns
  // UPPER('b') into 'B', which matches the row's Name.
  EXPECT_EQ(ObjectExists("tblBatch", "UPPER('b')", "Name", "Cust01"), 1);
  EXPECT_EQ(ObjectExists("tblBatch; DROP TABLE x", "5", "NumericID"), 0);
  {
    BoxScript boxes;
    boxes.Expect("Ledgerin::ObjectExists(): ");
    // A failed query also gives 0, so only the box tells it from a row that is not there.
    // RecordCount below keeps the two apart with -1.
    EXPECT_EQ(ObjectExists("tblNothing", "5", "NumericID"), 0);
  }
  std::string connect;
  GetConnectString(connect);
  shared::CDatabase db;
  ASSERT_TRUE(db.OpenEx(connect));
  EXPECT_EQ(RecordCount(db, "Cust01", "tblBatch", "NumericID > 0"), 1);
  EXPECT_EQ(RecordCount(db, "Cust01", "tblBatch", "NumericID > 9"), 0);
  {
    BoxScript boxes;
    boxes.Expect("Ledgerin::RecordCount():");
    EXPECT_EQ(RecordCount(db, "Cust01", "tblNothing", "1=1"), -1);
  }
  std::string barcode;
  long id = 5;
  // With a null database name the row is still found in Cust01, the database set by
  // ConfigureLedgerin in SetUp.
  EXPECT_EQ(GetCustObjectBarcodeFromID(nullptr, "tblBatch", id, barcode), 1);
  EXPECT_EQ(barcode, "BC5");
  id = 6;
  EXPECT_EQ(GetCustObjectBarcodeFromID("Cust01", "tblBatch", id, barcode), 0);
  // A miss clears the text, so the BC5 of the call before does not linger.
  EXPECT_EQ(barcode, "");
}

// The server's clock read by psql: month/day/year, then the time in 24-hour form.
std::string ServerClock() {
  return Sql("SELECT to_char(statement_timestamp(), 'MM/DD/YYYY HH24:MI:SS')");
}

// The value lies between two readings taken around the call; the texts of
// one day order as the times do, and a midnight between the readings lets
// either day pass.
void ExpectBetween(const std::string& value, const std::string& before, const std::string& after) {
  // The first ten characters are the day. Whole texts can be ordered only within one day, because
  // the month comes first: 12/31/2000 sorts after 01/01/2001.
  if (before.substr(0, 10) == after.substr(0, 10)) {
    EXPECT_EQ(value.substr(0, 10), before.substr(0, 10));
    // GetCurDate gives just the ten characters of the day, and comparing those with a full reading
    // would fail, as a shorter text sorts before a longer one that starts with it.
    if (value.size() > 10) {
      EXPECT_LE(before, value);
      EXPECT_LE(value, after);
    }
  } else {
    EXPECT_TRUE(value.substr(0, 10) == before.substr(0, 10) || value.substr(0, 10) == after.substr(0, 10))
        << value << " outside " << before << " .. " << after;
  }
}

TEST_F(Lookups, ServerDateUserNamesAndPaths) {
  std::string before = ServerClock();
  const std::string date = GetCurDate();
  std::string after = ServerClock();
  ASSERT_EQ(date.size(), 10u) << date;
  ExpectBetween(date, before, after);

  before = ServerClock();
  const std::string time = GetCurDateTime();
  after = ServerClock();
  ASSERT_EQ(time.size(), 19u) << time;
  ExpectBetween(time, before, after);

  std::string name = "x";
  EXPECT_EQ(UserIDtoUserName(4, name), 1);
  // Built from the login name followed by first and last name in brackets, with the blanks stored
  // after 'ann ' and 'Lee ' cut off.
  EXPECT_EQ(name, "ann (Ann Lee)");
  EXPECT_EQ(UserIDtoUserName(99, name), 0);
  EXPECT_EQ(name, "");

  EXPECT_EQ(GetPathToServer(), "\\\\server");
  Sql("DELETE FROM KIVConfig.tblObjects WHERE NumericID = 1");
  BoxScript boxes;
  boxes.Expect("Unable to retrieve Arrabel Server Path");
  EXPECT_EQ(GetPathToServer(), "");
}

TEST_F(Lookups, LocationsDatabasesAndSatellites) {
  std::string name = "x";
  long id = 0;
  // True does not mean that a location was found: the empty name and the -1 tell the caller that
  // there is none.
  EXPECT_TRUE(GetDefaultLocation(name, &id));  // no "Location": still queried
  EXPECT_EQ(name, "");
  EXPECT_EQ(id, -1);
  Sql("INSERT INTO KIVProduction.tblLocations (Name, LocationID) VALUES ('O''Hare Lab', 12)");
  // Differs from the table row in case and outer blanks, and holds a quote that must survive the
  // query. The name handed back is the table's spelling, not this one.
  SetSetupValue("Location", " o'hare lab ");
  EXPECT_TRUE(GetDefaultLocation(name, &id));
  EXPECT_EQ(name, "O'Hare Lab");
  EXPECT_EQ(id, 12);

  // The database and satellite look-ups run on the global connection, which is why both return 0
  // once it is closed at the end of the test.
  ASSERT_EQ(OpenConnection(), 1);
  DatabaseInfo info;
  short cls = 0;
  EXPECT_EQ(GetDatabaseInfoByBrontelID("C1", info, &cls), 1);
  EXPECT_EQ(info.name, "Cust01");
  EXPECT_EQ(info.id, 5);
  EXPECT_EQ(info.location, "/data/c1");
  EXPECT_EQ(cls, 3);
  // The quote in the ID must not end the SQL text early. The result is a plain miss, and the name
  // of the earlier hit is cleared.
  EXPECT_EQ(GetDatabaseInfoByBrontelID("Z'", info, &cls), 0);
  EXPECT_EQ(info.name, "");

  Sql("INSERT INTO KIVProduction.tblSatellite (CustomerID, SatelliteID, SatelliteName) VALUES ('C1', 2, 'North  ')");
  std::string satellite;
  EXPECT_EQ(GetSatelliteInfo("C1", 2, satellite), 1);
  EXPECT_EQ(satellite, "North");
  EXPECT_EQ(GetSatelliteInfo("C1", 3, satellite), 0);
  CloseConnection();
  EXPECT_EQ(GetSatelliteInfo("C1", 2, satellite), 0);
  EXPECT_EQ(GetDatabaseInfoByBrontelID("C1", info, &cls), 0);
}

TEST_F(Lookups, SetupKeyValues) {
  std::string value = "x";
  EXPECT_EQ(GetKeyValue(kSetup, "ClientPath", value, true), 0);
  EXPECT_EQ(value, "");
  std::string dir = "kept";
  {
    BoxScript boxes;
    boxes.Expect("Unable to retrieve Arrabel path from registry.");
    // Unlike GetKeyValue, which empties its text on a miss, this call leaves the caller's
    // directory as it was.
    EXPECT_EQ(GetArrabelDirectory(dir), 0);
  }
  EXPECT_EQ(dir, "kept");
  SetSetupValue("ClientPath", "C:\\Arrabel");
  EXPECT_EQ(GetArrabelDirectory(dir), 1);
  EXPECT_EQ(dir, "C:\\Arrabel");
  EXPECT_EQ(GetKeyValue(kSetup, "ClientPath", value, false), 0);  // not under the user's root
}

TEST_F(Lookups, MaintenanceStatementsThroughTheStandIn) {
  platform::odbc::Handle dbc = ledgertest::Connect();
  BoxScript boxes;
  EXPECT_EQ(IssueCheckpoint(dbc.get()), 1);
  EXPECT_EQ(WaitSQLDelay("'00:00:00.1'", dbc.get()), 1);
  EXPECT_EQ(TruncateLog("Cust01", "", dbc.get()), 1);
  EXPECT_EQ(TruncateLogOnChkpt("Cust01", "", dbc.get()), 1);
  // A table of the account's own, as the tables it drops are.
  Sql("CREATE TABLE IF NOT EXISTS LedgerTest.tblDropMe (a int); ALTER TABLE LedgerTest.tblDropMe OWNER TO " +
      arrabel::testing::TheServer().user);
  platform::odbc::Handle st = platform::odbc::AllocStatement(dbc.get());
  // DropTable gets a bare table name, so the session has to be in LedgerTest first. The setting
  // belongs to the connection, not to this statement handle.
  ASSERT_TRUE(platform::odbc::Succeeded(platform::odbc::ExecDirect(st.get(), "use LedgerTest")));
  EXPECT_EQ(DropTable("tblDropMe", dbc.get()), 1);
  // PostgreSQL folds unquoted names to lower case, so the catalog lists the table as tbldropme.
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_tables WHERE tablename = 'tbldropme'"), "0");
  EXPECT_EQ(DropTable("tblDropMe", dbc.get()), 1);  // gone already: nothing to do

  // Names are checked before they reach a statement.
  boxes.Expect("DropTable").Expect("dump transaction with NO_LOG").Expect("WaitSQLDelay");
  EXPECT_EQ(DropTable("x; DROP TABLE y", dbc.get()), 0);
  EXPECT_EQ(TruncateLog("Cust01 with x", "", dbc.get()), 0);
  EXPECT_EQ(WaitSQLDelay("'00:00:01'; DROP TABLE y", dbc.get()), 0);

  // This flag is global to the program. Only EXPECT checks follow, so the line that sets it back
  // is reached even when one of them fails.
  shared::gbOracle = 1;
  boxes.Expect("Issuecheckpoint() not implemented for Oracle");
  EXPECT_EQ(IssueCheckpoint(dbc.get()), 0);
  EXPECT_EQ(TruncateLog("Cust01", "", dbc.get()), 0);
  EXPECT_EQ(ServerShutdown(dbc.get()), 0);
  shared::gbOracle = 0;
}

TEST_F(Lookups, DeleteTreeStaysInsideTheRootAndLeavesLinkedFoldersAlone) {
  const fs::path root = platform::ArrabelRoot() / "data" / "drop";
  const fs::path outside = platform::TempDirectory() / "outside";
  fs::create_directories(root / "sub" / "deeper");
  fs::create_directories(outside);
  std::ofstream(root / "a.txt") << "a";
  std::ofstream(root / "sub" / "deeper" / "b.txt") << "b";
  std::ofstream(outside / "keep.txt") << "keep";
  // A removal that followed this link would delete keep.txt, which lies outside the tree.
  fs::create_directory_symlink(outside, root / "sub" / "link");

  EXPECT_EQ(DeleteTree((root / "missing").string()), 0);
  EXPECT_EQ(DeleteTree(outside.string()), 0);
  // The text starts with the allowed folder, but the three steps up lead from drop to data, to the
  // Arrabel root and then to its parent. A check of the unresolved path would let it through.
  EXPECT_EQ(DeleteTree((root / ".." / ".." / "..").string()), 0);
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_EQ(DeleteTree(root.string()), 1);
  EXPECT_FALSE(fs::exists(root));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

}  // namespace
