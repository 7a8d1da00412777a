// The sample installation's set-up step, run as scripts/run runs it on a
// fresh configuration database: its first user holds what the
// administrator holds, so every window is open to them, and a second run
// grants nothing twice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/Ledgerin.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"

namespace fs = std::filesystem;

namespace {

std::string Query(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << "\n" << out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

int RunSetup(std::string* output) {
  return arrabel::testing::RunProgram({SETUP_PROGRAM, arrabel::testing::Dsn(), "firstadmin"}, output);
}

}  // namespace

TEST(FirstUserSetup, TheFirstUserHoldsEveryPrivilegeOfTheConfigurationDatabase) {
  const fs::path account = platform::ArrabelRoot() / "database-account";
  fs::create_directories(account.parent_path());
  std::ofstream(account) << arrabel::testing::TheServer().user << "\n\n";
  fs::permissions(account, fs::perms::owner_read | fs::perms::owner_write);
  setenv("ARRABEL_FIRST_USER_PASSWORD", "First-Hour-7", 1);

  // A laboratory's own scanned and analysed slide without recordings: only
  // the sample just loaded (--sample-scans) gets made-up scans.
  Query("INSERT INTO cust01.tblBatch (NumericID, Barcode) VALUES (9801, 'LAB00001');"
        "INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID, ScanDate, AnalyzeDate) VALUES "
        "(9801, 'LABSLIDE1', 9801, now(), now())");

  std::string output;
  ASSERT_EQ(RunSetup(&output), 0) << output;
  EXPECT_FALSE(fs::exists(platform::ArrabelRoot() / "data" / "Cust01" / "Scan" / "LABSLIDE1_1.tif"));
  EXPECT_EQ(output.find("LABSLIDE1"), std::string::npos) << output;
  const std::string user = Query("SELECT NumericID FROM kivconfig.tblPeople WHERE LoginName = 'firstadmin'");
  ASSERT_FALSE(user.empty());

  // Every named privilege of the fullest installation exists, once.
  for (const std::string& name : ledgerin::PrivilegeObjectsFor(1)) {
    EXPECT_EQ(Query("SELECT count(*) FROM kivconfig.tblObjects WHERE ObjectType = 2 AND ObjectName = '" + name + "'"),
              "1")
        << name;
  }
  // The user holds every privilege object and customer database there is,
  // among them those that open the Processing and Batch windows.
  const std::string notHeld =
      "SELECT string_agg(o.ObjectName, ', ' ORDER BY o.ObjectName) FROM kivconfig.tblObjects o "
      "WHERE o.ObjectType IN (1, 2) AND NOT EXISTS (SELECT 1 FROM kivconfig.tblPrivileges p "
      "WHERE p.UserID = " +
      user + " AND p.ObjectID = o.NumericID)";
  EXPECT_EQ(Query(notHeld), "");
  EXPECT_EQ(Query("SELECT count(*) FROM kivconfig.tblObjects o JOIN kivconfig.tblPrivileges p ON p.ObjectID = "
                  "o.NumericID WHERE p.UserID = " +
                  user + " AND o.ObjectName IN ('Image Analysis', 'Edit Processing', 'Cust01')"),
            "3");
  EXPECT_EQ(Query("SELECT o.ObjectName FROM kivconfig.tblPeople u JOIN kivconfig.tblObjects o ON o.NumericID = "
                  "u.DatabaseID WHERE u.NumericID = " +
                  user),
            "Cust01");

  // The server path is this machine's root, with the folders of the
  // arrayer's queue and of the job-ticket templates.
  EXPECT_EQ(platform::MapPath(Query("SELECT Location FROM kivconfig.tblObjects WHERE lower(ObjectName) = "
                                    "'arrabelserver'")),
            platform::ArrabelRoot());
  for (const char* folder : {"Arrabel/Automation/Arrayer/ReadyToArray", "Arrabel/Templates"})
    EXPECT_TRUE(fs::is_directory(platform::ArrabelRoot() / folder)) << folder;
  // The server and its data folder are the first two objects, where the
  // database windows read the server's location (its share "Arrabel", with
  // the folder of new customer databases, is there) and the data path.
  EXPECT_EQ(Query("SELECT string_agg(ObjectName || '|' || Location, ',' ORDER BY NumericID) FROM "
                  "kivconfig.tblObjects WHERE NumericID IN (1, 2)"),
            "ArrabelServer|" + platform::ArrabelRoot().string() + ",ArrabelData|" +
                (platform::ArrabelRoot() / "Arrabel").string());
  EXPECT_TRUE(fs::is_directory(platform::ArrabelRoot() / "Arrabel" / "Data"));
  // Every customer database of the sample is at the database version that
  // transfer packages state, so that a package is taken at either, and
  // its entry says so.
  for (const char* schema : {"cust01", "kivstore"})
    EXPECT_EQ(Query(std::string("SELECT string_agg(Version, ',') FROM ") + schema + ".tblDBInfo"), "2.7.0") << schema;
  EXPECT_EQ(Query("SELECT string_agg(ObjectName || ' ' || VersionInfo, ',' ORDER BY ObjectName) FROM "
                  "kivconfig.tblObjects WHERE ObjectType = 1"),
            "Cust01 2.7.0,KIVStore 2.7.0");

  // Run again (scripts/run sets up at every start): nothing is added twice.
  const std::string objects = Query("SELECT count(*) FROM kivconfig.tblObjects");
  ASSERT_EQ(RunSetup(&output), 0) << output;
  EXPECT_EQ(Query("SELECT count(*) FROM kivconfig.tblObjects"), objects);
  EXPECT_EQ(Query("SELECT count(*) - count(DISTINCT ObjectID) FROM kivconfig.tblPrivileges WHERE UserID = " + user),
            "0");
  EXPECT_EQ(Query(notHeld), "");
  unsetenv("ARRABEL_FIRST_USER_PASSWORD");
}
