// Customer databases: the directory tree on the share, the build and drop
// scripts, and the database made from the customer template, dropped again.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "LedgerFixture.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"

using namespace ledgerin;
using arrabel::testing::BoxScript;
using ledgertest::LedgerTest;
using ledgertest::Sql;

namespace fs = std::filesystem;

namespace {

// Read in binary mode, so the \r\n line ends arrive as they were written and can be compared. A
// file that cannot be opened gives an empty string, which then fails the comparison.
std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The server's share "Arrabel" mapped to a folder of the test.
class Customers : public LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    share_ = platform::TempDirectory() / "share";
    fs::create_directories(share_);
    platform::HKEY key;
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Arrabel Platform\\Path Roots", 0,
                                       platform::KEY_ALL_ACCESS, &key),
              platform::ERROR_SUCCESS);
    // Maps the server's share name to the local folder. A path such as S\Arrabel\Data\X then
    // refers to share_/Data/X, and the tests can check on disk what was asked for by share name.
    platform::RegSetStringValue(key, (S + "\\Arrabel").c_str(), share_.string());
    platform::RegCloseKey(key);
  }
  // Starting values for a creation that should succeed. Tests change single fields to provoke a
  // failure, and fields not set here keep the struct's own defaults.
  CustomerDatabaseValues Values(const std::string& name) {
    CustomerDatabaseValues v;
    v.name = name;
    v.identifier = "0A";
    v.adminUser = arrabel::testing::TheServer().adminUser;
    v.serverLocation = S;
    v.dataPath = share_.string();
    return v;
  }
  // Initialised when the fixture is constructed, so ServerLocation() is called before SetUp runs.
  const std::string S = ServerLocation();
  fs::path share_;
};

TEST(CustomerScripts, BuildAndDropScriptsForBothServerGenerations) {
  const fs::path dir = platform::TempDirectory() / "scripts";
  fs::create_directories(dir);
  std::string build;
  // Sizes go in as 2 KB pages. With version 7 they are written in megabytes: 51200 * 2 / 1024 =
  // 100 and 12800 * 2 / 1024 = 25. The device numbers 3 and 4 do not appear in this form of the
  // script.
  ASSERT_EQ(CreateScripts("Cust7", 3, 51200, 4, 12800, "D:\\Data\\Cust7\\KIVData", dir.string(), build, 7), 1);
  EXPECT_EQ(build, dir.string() + "\\Cust7_build.sql");
  EXPECT_EQ(ReadFile(dir / "Cust7_build.sql"),
            "/* Cust7 SQL BUILD SCRIPT  */\r\n\r\nuse master\r\ngo\r\n\r\ncreate database Cust7\r\nON\r\n"
            "( NAME = Cust7_dat,\r\n  FILENAME = 'D:\\Data\\Cust7\\KIVData\\Cust7_dev1.mdf',\r\n  SIZE = 100 MB )\r\n"
            "LOG ON\r\n( NAME = Cust7_log,\r\n  FILENAME = 'D:\\Data\\Cust7\\KIVData\\Cust7_log1.ldf',\r\n"
            "  SIZE = 25 MB )\r\ngo\r\nuse master\r\n\r\ndump transaction Cust7 with NO_LOG\r\n\r\n"
            "dump transaction Cust7 with TRUNCATE_ONLY\r\n\r\ncheckpoint\r\n\r\ngo\r\n");
  // CreateScripts writes the drop script beside the build script, but returns only the build
  // script's path through its reference argument.
  EXPECT_EQ(ReadFile(dir / "Cust7_drop.sql"),
            "/*  Cust7 SQL DROP SCRIPT  */\r\n\r\nuse master\r\ngo\r\n\r\nDROP DATABASE Cust7\r\ngo\r\n\r\n");

  // With version 6 the page counts are written unchanged and 3 and 4 become the VDEVNO values. The
  // devices have to be initialised before the database that is placed on them.
  ASSERT_EQ(CreateScripts("Cust6", 3, 1024, 4, 512, "D:\\Dev", dir.string(), build, 6), 1);
  EXPECT_EQ(
      ReadFile(dir / "Cust6_build.sql"),
      "/* Cust6 SQL BUILD SCRIPT  */\r\n\r\nuse master\r\ngo\r\n\r\n"
      "DISK INIT\r\nNAME = 'Cust6_dev1',\r\nPHYSNAME = 'D:\\Dev\\Cust6_dev1.dat',\r\nVDEVNO = 3,\r\nSIZE = 1024\r\n"
      "\r\ngo\r\n\r\n"
      "DISK INIT\r\nNAME = 'Cust6_log1',\r\nPHYSNAME = 'D:\\Dev\\Cust6_log1.dat',\r\nVDEVNO = 4,\r\nSIZE = 512\r\n"
      "\r\ngo\r\n\r\n"
      "create database Cust6\r\non Cust6_dev1 = 1024\r\nlog on Cust6_log1 = 512\r\ngo\r\nuse master\r\n\r\n"
      "dump transaction Cust6 with NO_LOG\r\n\r\ndump transaction Cust6 with TRUNCATE_ONLY\r\n\r\n"
      "checkpoint\r\n\r\ngo\r\n");
  // The reverse of the build: the database goes first, then the log device and the data device it
  // was using.
  EXPECT_EQ(ReadFile(dir / "Cust6_drop.sql"),
            "/*  Cust6 SQL DROP SCRIPT  */\r\n\r\nuse master\r\ngo\r\n\r\nDROP DATABASE Cust6\r\ngo\r\n\r\n"
            "sp_dropdevice Cust6_log1, DELFILE\r\ngo\r\n\r\nsp_dropdevice Cust6_dev1, DELFILE\r\ngo\r\n\r\n");

  // A name that would change the statements or the paths is refused.
  EXPECT_EQ(CreateScripts("x;drop", 3, 1024, 4, 512, "D:\\Dev", dir.string(), build, 7), 0);
  // This name has no character that would end a statement, but names also become folder names,
  // where it would mean the parent folder.
  EXPECT_EQ(CreateScripts("..", 3, 1024, 4, 512, "D:\\Dev", dir.string(), build, 7), 0);
}

TEST_F(Customers, DatabaseFromTheTemplateIsListedAndDroppedWithItsDirectory) {
  std::string c;
  ASSERT_EQ(BuildCustomerDatabase(Values("CustTest1"), c), 1);
  // The path comes back in the server's form. The variable dir below is the same folder seen
  // through the mapping made in SetUp.
  EXPECT_EQ(c, S + "\\Arrabel\\Data\\CustTest1");
  const fs::path dir = share_ / "Data" / "CustTest1";
  for (const char* sub : {"Build", "Fab", "Export", "Analysis", "Scan", "KIVData", "Transfer", "Experiment", "QC"})
    EXPECT_TRUE(fs::is_directory(dir / sub)) << sub;
  EXPECT_TRUE(fs::exists(dir / "Build" / "CustTest1_build.sql"));
  // Listed by the server, with the template's tables.
  EXPECT_EQ(Sql("SELECT count(*) FROM compat.sysdatabases WHERE name = 'custtest1'"), "1");
  // Created as CustTest1 but looked up in lower case, the form in which the server's lists hold
  // the name.
  EXPECT_EQ(Sql("SELECT count(*) FROM compat.databases WHERE name = 'custtest1'"), "1");
  // Compares the number of tables with that of cust01, not their names, so the check needs no
  // change when tables are added to both.
  EXPECT_EQ(Sql("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'custtest1'"),
            Sql("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'cust01'"));
  EXPECT_EQ(GetDatabaseSize(arrabel::testing::Dsn(), arrabel::testing::TheServer().adminUser, "", "CustTest1"), 125);

  // A second creation of the same name stops at the existing directory.
  {
    BoxScript boxes;
    boxes.Expect("Data files exist in directory: " + c);
    // A separate variable, because c must keep the path for the message above and for the drop
    // that follows.
    std::string again;
    // The result is -1 when creation is refused before anything is made, as here or for a bad
    // name. It is 0 when a step fails after the work has begun, as in the owner and build script
    // tests below.
    EXPECT_EQ(BuildCustomerDatabase(Values("CustTest1"), again), -1);
    EXPECT_TRUE(fs::exists(dir / "Build" / "CustTest1_build.sql"));
  }

  ASSERT_EQ(DropCustomerDatabaseFiles(arrabel::testing::Dsn(), arrabel::testing::TheServer().adminUser, "", S,
                                      "CustTest1", c),
            1);
  // The drop removes the folder with everything in it, including the scripts that the build left
  // there.
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_EQ(Sql("SELECT count(*) FROM compat.sysdatabases WHERE name = 'custtest1'"), "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM compat.databases WHERE name = 'custtest1'"), "0");

  // Dropping again fails in the script and leaves everything as it is.
  fs::create_directories(dir / "Build");
  std::string build;
  // The first drop took the scripts away with the folder. They are written again so that the
  // second drop has a script to run and fails on the missing database, not on a missing file.
  ASSERT_EQ(CreateScripts("CustTest1", 0, 512, 1, 512, "x", c + "\\Build", build, 15), 1);
  BoxScript boxes;
  boxes.Expect("RunQuery");
  EXPECT_EQ(DropCustomerDatabaseFiles(arrabel::testing::Dsn(), arrabel::testing::TheServer().adminUser, "", S,
                                      "CustTest1", c),
            0);
  // When the script fails the folder must stay, since the data files may still belong to a
  // database. The test therefore removes it itself.
  EXPECT_TRUE(fs::exists(dir));
  fs::remove_all(dir);
}

TEST_F(Customers, FailedOwnerChangeRemovesTheDatabaseAndTheDirectory) {
  // The new database is to be handed to this account. As it does not exist, creation fails at a
  // late step, when both the database and the folder are already there to be cleaned up.
  SetDatabaseAccount("no_such_account", "");
  std::string c;
  const int result = BuildCustomerDatabase(Values("CustTest2"), c);
  // The account is a setting that outlives the call, so it is restored before any check. That is
  // why the result is kept in a variable first.
  SetDatabaseAccount(arrabel::testing::TheServer().user, "");
  ConfigureConnection(arrabel::testing::Dsn(), 0, 0);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(fs::exists(share_ / "Data" / "CustTest2"));
  EXPECT_EQ(Sql("SELECT count(*) FROM compat.sysdatabases WHERE name = 'custtest2'"), "0");
}

TEST_F(Customers, ANameAlreadyInUseLeavesThatDatabaseWhole) {
  // Cust01 exists on the server but has no folder on this share: its
  // creation fails in the build script, and the failure must not drop it.
  const std::string tables = "SELECT count(*) FROM information_schema.tables WHERE table_schema = 'cust01'";
  const std::string before = Sql(tables);
  // If cust01 had no tables, the comparison of before and after would hold even when the database
  // had been dropped.
  ASSERT_NE(before, "0");
  std::string c;
  {
    BoxScript boxes;
    boxes.Expect("RunQuery");
    // The previous test wants a failed creation to remove its database. Here the same cleanup
    // would destroy one that was there before, so the removal has to depend on whether this call
    // created it.
    EXPECT_EQ(BuildCustomerDatabase(Values("Cust01"), c), 0);
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM compat.sysdatabases WHERE name = 'cust01'"), "1");
  EXPECT_EQ(Sql(tables), before);
  // The folders made for the attempt are taken away again, although the database of that name
  // stays.
  EXPECT_FALSE(fs::exists(share_ / "Data" / "Cust01"));
}

TEST_F(Customers, UnreachableShareOrBadNameMakesNothing) {
  BoxScript boxes;
  boxes.Expect("Unable to access Arrabel server share directory.").Expect("Database creation not successful.");
  CustomerDatabaseValues v = Values("CustTest3");
  // SetUp maps only the share of S, so no folder stands behind this server name.
  v.serverLocation = "\\\\nohost";
  std::string c;
  EXPECT_EQ(BuildCustomerDatabase(v, c), -1);
  // Joined to the data folder, this name would lead out of it. It is refused with the same -1 as
  // the share that cannot be reached.
  EXPECT_EQ(BuildCustomerDatabase(Values("../etc"), c), -1);
  EXPECT_FALSE(fs::exists(share_ / "Data" / "CustTest3"));
}

TEST_F(Customers, DirectoryOutsideTheDataRootIsNotDeleted) {
  const fs::path outside = platform::TempDirectory() / "outside" / "CustTest4";
  fs::create_directories(outside);
  // The last part of the path matches the database name, and it is still refused with 0. Deletion
  // takes whole folder trees, so the path must also lie under the share's data folder.
  EXPECT_EQ(DeleteCustomerDirectory(S, "CustTest4", outside.string()), 0);
  EXPECT_TRUE(fs::exists(outside));
}

TEST_F(Customers, IdentifierChecksInTheirOrder) {
  // Puts 'ZZ' in use for the duplicate case. The DELETE comes first so that a row left by an
  // interrupted run does not collide with the new one.
  Sql("DELETE FROM KIVConfig.tblObjects WHERE NumericID = 900;"
      "INSERT INTO KIVConfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID) VALUES (900, 'Used', 1, 'ZZ')");
  // An empty message means the identifier is accepted, otherwise the message must contain the
  // given part. The minimum itself is refused: '03' fails against 3 and '04' passes. Letters come
  // after digits, so '0A' passes against 9 while '09' does not.
  struct Case {
    std::string entered;
    int minimum;
    std::string message;
  } cases[] = {
      {"A", 3, "DatabaseID must be 2 alphanumeric characters"},
      {"ABC", 3, "DatabaseID must be 2 alphanumeric characters"},
      {"zz", 3, "This Database ID has already been used."},
      {"03", 3, "greater than '03'."},
      {"-1", 3, "greater than '03'."},
      {"04", 3, ""},
      {"0a", 3, ""},
      {"09", 9, "greater than '09'."},
      {"0A", 9, ""},
  };
  for (Case& c : cases) {
    // The check takes its argument by reference and changes it to upper case, so it works on a
    // copy and c.entered stays as typed for the failure text. The change is also what lets 'zz'
    // match the stored 'ZZ'.
    std::string id = c.entered;
    const std::string message = CheckDatabaseIdentifier(id, c.minimum);
    if (c.message.empty())
      EXPECT_EQ(message, "") << c.entered;
    else
      EXPECT_NE(message.find(c.message), std::string::npos) << c.entered << ": " << message;
  }
  std::string lower = "0a";
  CheckDatabaseIdentifier(lower, 3);
  EXPECT_EQ(lower, "0A");
  Sql("DELETE FROM KIVConfig.tblObjects WHERE NumericID = 900");
}

}  // namespace

namespace {

TEST_F(Customers, AttachWithOneOrTwoFilesAndTheDemonstrationIdentifierCheck) {
  const std::string dsn = arrabel::testing::Dsn(), admin = arrabel::testing::TheServer().adminUser;
  // An empty log file name attaches the data file alone, so the stored list has one entry. The
  // second call names both files and gets two entries, data file first.
  ASSERT_EQ(AttachDatabase({dsn, admin, "", "CustAttach1", "D:\\x\\a.mdf", "", 1}), 1);
  EXPECT_EQ(Sql("SELECT array_to_string(files, ',') FROM compat.databases WHERE name = 'custattach1'"), "D:\\x\\a.mdf");
  ASSERT_EQ(AttachDatabase({dsn, admin, "", "CustAttach2", "a.mdf", "b.ldf", 0}), 1);
  EXPECT_EQ(Sql("SELECT array_to_string(files, ',') FROM compat.databases WHERE name = 'custattach2'"), "a.mdf,b.ldf");
  // Both names are dropped again so that the next run can attach them.
  Sql("CALL compat.drop_database('custattach1'); CALL compat.drop_database('custattach2')");

  // Three characters are too many for an identifier, so the call ends with -1 before any folder is
  // made.
  EXPECT_EQ(CreateDemonstrationDatabase("Demo1", "ABC", 25, 25, dsn, admin, ""), -1);
  EXPECT_FALSE(fs::exists(share_ / "Data" / "Demo1"));
}

// The version reads but no device numbers can be had (the login may not
// read the device table): the device failure's own message, and nothing made.
TEST_F(Customers, DemonstrationDatabaseWithoutDevicesSaysCreationFailed) {
  const std::string account = arrabel::testing::TheServer().user;
  // Takes the right from the very account that the call below logs in with. No ASSERT may stand
  // between here and the GRANT, because leaving early would keep the right revoked for later
  // tests.
  Sql("REVOKE SELECT ON compat.sysdevices FROM " + account);
  long result = 0;
  std::vector<std::string> texts;
  {
    BoxScript boxes;
    // The refused query's diagnostics, then the message.
    boxes.Expect("GetUsedSQLDevices()::SQLExecDirect")
        .Expect("Database creation not successful.\nPlease contact your system administrator.");
    result = CreateDemonstrationDatabase("Demo1", "D1", 25, 25, arrabel::testing::Dsn(), account, "");
    // The texts are copied because the BoxScript ends with this block, while the checks wait until
    // the right has been granted again.
    for (const auto& box : boxes.Shown()) texts.push_back(box.text);
  }
  Sql("GRANT SELECT ON compat.sysdevices TO " + account);
  EXPECT_EQ(result, -1);
  // Calling back() on an empty vector is undefined, so the test stops here if no box was shown.
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "Database creation not successful.\nPlease contact your system administrator.");
  EXPECT_FALSE(fs::exists(share_ / "Data" / "Demo1"));
}

}  // namespace
