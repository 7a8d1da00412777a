// Installation on a server without the system's databases: the directory
// tree and its share, the five system databases from the system's own
// schema scripts, the dictionaries, and the objects of each installation
// type. A program of its own, since it removes the system databases first.

#include <filesystem>
#include <fstream>

#include "../db/LedgerFixture.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"

using namespace ledgerin;
using arrabel::testing::BoxScript;
using ledgertest::Sql;

namespace fs = std::filesystem;

namespace {

// Every logical database goes; the compatibility schema stays, as it is the
// server's own part of the stand-in.
void EmptyServer() {
  // quote_ident keeps names with capitals or odd characters valid in the DROP. With no schema left
  // there is nothing to aggregate, and the check below then skips a DROP without names.
  const std::string names =
      Sql("SELECT string_agg(quote_ident(nspname), ',') FROM pg_namespace WHERE NOT compat.is_system_schema(nspname)");
  if (!names.empty()) Sql("DROP SCHEMA " + names + " CASCADE");
  // The compat tables hold rows about the databases, and the tests read some of them back, so they
  // are cleared along with the schemas.
  Sql("DELETE FROM compat.databases; DELETE FROM compat.sysusages; DELETE FROM compat.sysdevices");
}

// Gives each test an emptied server, a directory name of its own and a set of small annotation
// files. Run hands these to InstallArrabel with fixed sizes, so the tests differ only in the
// installation type they pass.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    ledgertest::ConfigureSession();
    EmptyServer();
    // gtest builds a new fixture object for each test, so the counter is static: the names run
    // Arrabel1, Arrabel2 and so on within one run of the program.
    p_ = platform::TempDirectory() / ("Arrabel" + std::to_string(++serial_));
    annotations_ = platform::TempDirectory() / "annotations";
    fs::create_directories(annotations_);
    // Each file gets two lines, which is why tblSex holds 2 rows after an installation. The
    // temporary stream is closed at the end of the statement, so the text is on disk before Run
    // reads it.
    for (const std::string& t : AnnotationTables()) std::ofstream(annotations_ / (t + ".txt")) << "first\nsecond\n";
  }
  int Run(int type) {
    return InstallArrabel(arrabel::testing::Dsn(), arrabel::testing::TheServer().adminUser, "", p_.string(),
                          annotations_.string() + "/", 30, 20, type);
  }
  fs::path p_, annotations_;
  static inline int serial_ = 0;
};

TEST_F(Install, EmptyServerReceivesTheSystemDatabasesAndObjects) {
  ASSERT_EQ(Run(3), 1);
  for (const char* sub : {"Config", "Data", "Config/Build"}) EXPECT_TRUE(fs::is_directory(p_ / sub)) << sub;
  EXPECT_TRUE(fs::exists(p_ / "Config" / "Build" / "KIVConfig_build.sql"));
  // Sorting by name makes the result independent of the order in which the databases were built.
  EXPECT_EQ(Sql("SELECT string_agg(name, ',' ORDER BY name) FROM compat.sysdatabases WHERE dbid > 2"),
            "kivannotation,kivconfig,kivproduction,kivsequence,kivstat");
  // The 30 passed by Run comes back as the data size; the log size of 7 fits a quarter of it, 7.5,
  // rounded down.
  EXPECT_EQ(Sql("SELECT data_mb || '/' || log_mb FROM compat.databases WHERE name = 'kivproduction'"), "30/7");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivannotation.tblSex"), "2");

  const std::string S = ServerLocation();
  // All rows of type 0 are joined into one string in NumericID order, so a missing, extra or
  // misplaced row fails the test. ArrabelData carries the directory as passed to the installer,
  // while the databases carry the share path under the server's name.
  EXPECT_EQ(Sql("SELECT string_agg(NumericID || ':' || ObjectName || ':' || Location || ':' || VersionInfo, ',' "
                "ORDER BY NumericID) FROM kivconfig.tblObjects WHERE ObjectType = 0"),
            "1:ArrabelServer:" + S + ":2.6.0,2:ArrabelData:" + p_.string() + ":2.6.0,3:KIVConfig:" + S +
                "\\Arrabel\\Config:2.6.0,4:KIVProduction:" + S + "\\Arrabel\\Config:2.6.0,5:KIVAnnotation:" + S +
                "\\Arrabel\\Config:2.6.0,6:KIVSequence:" + S + "\\Arrabel\\Config:2.6.0,7:KIVStat:" + S +
                "\\Arrabel\\Config:2.6.0");

  // The share: the Lanman record, and its path maps to the directory.
  platform::HKEY key;
  ASSERT_EQ(platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE,
                                   "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Network\\Lanman\\Arrabel", 0,
                                   platform::KEY_READ, &key),
            platform::ERROR_SUCCESS);
  std::string path;
  platform::RegQueryStringValue(key, "Path", &path);
  platform::RegCloseKey(key);
  EXPECT_EQ(path, p_.string());
  // canonical throws for a path that does not exist, so this also proves that the share path leads
  // to a real directory, not just to an equal string.
  EXPECT_EQ(fs::canonical(platform::ResolvePath(S + "\\Arrabel\\Config")), fs::canonical(p_ / "Config"));
  EXPECT_EQ(CreateShare(p_.string(), "Arrabel"), 1);  // a second time is fine
}

TEST_F(Install, EachInstallationTypeGetsItsPrivilegeObjects) {
  for (int type : {1, 2, 3, 4}) {
    SCOPED_TRACE(type);
    // SetUp empties the server only once per test, so each further type needs it done here. The
    // directory is not renewed: the later runs install over the tree of the first one.
    EmptyServer();
    ASSERT_EQ(Run(type), 1);
    const std::vector<std::string> expected = PrivilegeObjectsFor(type);
    std::string joined;
    for (const std::string& n : expected) joined += (joined.empty() ? "" : ",") + n;
    // The join demands a privilege row of user 1 for each object, so an object without its
    // privilege is missing from the result. NumericID order must also match the order of the
    // expected list.
    EXPECT_EQ(Sql("SELECT string_agg(o.ObjectName, ',' ORDER BY o.NumericID) FROM kivconfig.tblObjects o "
                  "JOIN kivconfig.tblPrivileges p ON p.ObjectID = o.NumericID AND p.UserID = 1 "
                  "WHERE o.ObjectType = 2"),
              joined);
  }
  // The loop compares the database with PrivilegeObjectsFor itself and would not notice a change
  // in that list, so the sizes are pinned here.
  EXPECT_EQ(PrivilegeObjectsFor(1).size(), 26u);
  EXPECT_EQ(PrivilegeObjectsFor(3).size(), 19u);
  EXPECT_EQ(PrivilegeObjectsFor(4).size(), 25u);
  EXPECT_EQ(PrivilegeObjectsFor(2).size(), 14u);
}

TEST_F(Install, UpgradeRetiresAndAddsOnlyWhatIsMissing) {
  ASSERT_EQ(Run(1), 1);
  const auto count = [] { return Sql("SELECT count(*) FROM kivconfig.tblObjects WHERE ObjectType = 2"); };
  // Type 2: "Brontel" goes, and neither the laboratory nor the production objects come.
  ASSERT_EQ(UpgradeUserPrivileges(2), 1);
  EXPECT_EQ(Sql("SELECT count(*) FROM kivconfig.tblObjects WHERE ObjectName = 'Brontel'"), "0");
  const std::string after = count();
  // A repeated upgrade finds nothing left to retire or add, so the count must stay the same.
  ASSERT_EQ(UpgradeUserPrivileges(2), 1);
  EXPECT_EQ(count(), after);

  EmptyServer();
  ASSERT_EQ(Run(2), 1);
  // Going from type 2 to type 3 adds "Image Analysis" but not "Order KIVs".
  ASSERT_EQ(UpgradeUserPrivileges(3), 1);
  EXPECT_EQ(Sql("SELECT count(*) FROM kivconfig.tblObjects WHERE ObjectName = 'Image Analysis'"), "1");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivconfig.tblObjects WHERE ObjectName = 'Order KIVs'"), "0");
}

TEST_F(Install, StopsAtTheFirstDatabaseThatCannotBeBuilt) {
  Sql("CREATE SCHEMA kivsequence");  // in the way of the third database
  BoxScript boxes;
  // Two message boxes are expected: one for the failed query, then the one that ends the setup.
  boxes.Expect("RunQuery").Expect("Unable to create Arrabel Databases. Aborting Setup.");
  EXPECT_EQ(Run(3), 0);
  // kivconfig and kivproduction come before the blocked database and stay after the failure, as
  // nothing undoes them. kivannotation and kivstat come later and are not reached.
  EXPECT_EQ(Sql("SELECT count(*) FROM compat.sysdatabases WHERE name IN ('kivconfig', 'kivproduction')"), "2");
  EXPECT_EQ(Sql("SELECT count(*) FROM compat.sysdatabases WHERE name IN ('kivannotation', 'kivstat')"), "0");
}

}  // namespace
