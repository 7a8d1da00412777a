// The server's version, configuration values, devices and database sizes.

#include "LedgerFixture.h"

using namespace ledgerin;
using arrabel::testing::BoxScript;
using ledgertest::LedgerTest;
using ledgertest::Sql;
namespace odbc = platform::odbc;

namespace {

// Checks the calls that read and change server-wide settings: version, options, devices and
// database sizes. Some take a data source with an account, others a connection that is already
// open, which for changing options must be the administrator's. Devices and sizes live in the
// compat tables, which outlast a test, so the tests clear them before and after use. The sizing
// rules at the end are plain arithmetic and need no fixture.
class ServerConfig : public LedgerTest {
 protected:
  std::string user = arrabel::testing::TheServer().adminUser;
  const std::string& dsn = arrabel::testing::Dsn();
};

TEST_F(ServerConfig, VersionHasALeadingMajorNumber) {
  std::string version;
  ASSERT_EQ(GetDBMSVersion(dsn, user, "", version), 1);
  // atoi stops at the first character that is no digit, so 16.2 gives 16, and a text with no
  // leading number gives 0 and fails.
  EXPECT_GE(std::atoi(version.c_str()), 7) << version;
}

TEST_F(ServerConfig, ConfiguredValueIsReadBackAndRunsAfterReconfigure) {
  // Server settings are the administrator's to change.
  odbc::Handle dbc = odbc::AllocConnection();
  ASSERT_TRUE(odbc::Succeeded(odbc::DriverConnect(dbc.get(), arrabel::testing::AdminConnectString())));
  std::string low, high, configured, running;
  ASSERT_EQ(GetSQLServerConfiguration("user connections", low, high, configured, running, 0, dbc.get()), 1);
  EXPECT_EQ(low, "5");
  EXPECT_EQ(high, "32767");
  ASSERT_EQ(ConfigureSQLserver("user connections", "128", dbc.get()), 1);
  ASSERT_EQ(GetSQLServerConfiguration("user connections", low, high, configured, running, 0, dbc.get()), 1);
  EXPECT_EQ(configured, "128");
  EXPECT_EQ(running, "128");

  // Unknown options leave the texts empty; a value that is not a number
  // never reaches the statement.
  ASSERT_EQ(GetSQLServerConfiguration("no such option", low, high, configured, running, 0, dbc.get()), 1);
  EXPECT_EQ(configured, "");
  EXPECT_EQ(ConfigureSQLserver("user connections", "1; drop schema kivconfig", dbc.get()), 0);
  {
    BoxScript boxes;
    boxes.Expect("Valid configuration options");
    // A proper number, but below the lower limit of 5 read above, so it is refused with a box.
    EXPECT_EQ(ConfigureSQLserver("user connections", "1", dbc.get()), 0);
  }
}

TEST_F(ServerConfig, FreeDevicesSkipTheUsedNumbers) {
  Sql("DELETE FROM compat.sysdevices");
  int free[3] = {-1, -1, -1};
  // The last argument is the highest index to fill, not a count: 2 fills three entries, so the
  // array needs one place more than the number passed.
  ASSERT_EQ(GetAvailableSQLDevices(dsn, user, "", free, 2), 1);
  EXPECT_EQ(free[0], 0);
  EXPECT_EQ(free[1], 1);
  EXPECT_EQ(free[2], 2);
  // Takes device number 1, so the free numbers below become 0 and 2.
  Sql("CALL compat.disk_init('d1', '/x', 1, 512)");
  int used[256];
  int count = 0;
  ASSERT_EQ(GetUsedSQLDevices(dsn, user, "", used, &count), 1);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(used[0], 1);
  ASSERT_EQ(GetAvailableSQLDevices(dsn, user, "", free, 1), 1);
  EXPECT_EQ(free[0], 0);
  EXPECT_EQ(free[1], 2);
  Sql("DELETE FROM compat.sysdevices");
}

TEST_F(ServerConfig, DatabaseSizeIsRoundedUpAndTempGrowsOnlyWhenSmaller) {
  Sql("DELETE FROM compat.databases WHERE name = 'sizetest'; DROP SCHEMA IF EXISTS sizetest CASCADE;"
      "CALL compat.create_database('sizetest', NULL, 3, NULL, 1)");
  // The sizes 3 and 1 given to create_database come back as one total.
  EXPECT_EQ(GetDatabaseSize(dsn, user, "", "sizetest"), 4);
  EXPECT_EQ(GetDatabaseSize(dsn, user, "", "nosuchdb"), 0);
  // The temporary database is already large enough for 1, so the call reports success without
  // adding a device.
  EXPECT_EQ(ExpandTempDatabase(dsn, user, "", "tempdev", "/tmp", 1), 1);
  EXPECT_EQ(Sql("SELECT count(*) FROM compat.sysdevices WHERE name = 'tempdev'"), "0");
  ASSERT_EQ(ExpandTempDatabase(dsn, user, "", "tempdev", "/tmp", 10), 1);
  EXPECT_EQ(GetDatabaseSize(dsn, user, "", "TempDB"), 10);
  Sql("CALL compat.drop_database('sizetest'); DELETE FROM compat.sysusages WHERE dbid = 2;"
      "DELETE FROM compat.sysdevices");
}

TEST(ServerSizing, MemoryShareAndHashBuckets) {
  constexpr unsigned long long mb = 1048576;
  EXPECT_EQ(ServerMemoryShare(47 * mb, 48), -1);
  // The 95 percent rule would leave only 60.8 - 48 = 12.8 MB here, yet 32 MB is expected. At 256
  // MB the rule holds and gives 195.2 MB.
  EXPECT_EQ(ServerMemoryShare(64 * mb, 48), 32LL * mb);
  EXPECT_EQ(ServerMemoryShare(256 * mb, 48), static_cast<long long>(0.95 * 256 * mb) - 48LL * mb);
  // On this larger machine 200 MB is held back instead of the 48 passed in, which leaves 772.8 MB.
  EXPECT_EQ(ServerMemoryShare(1024 * mb, 48), static_cast<long long>(0.95 * 1024 * mb) - 200LL * mb);
  EXPECT_EQ(HashBucketsFor(99), "7993");
  EXPECT_EQ(HashBucketsFor(199), "20000");
  // 449 and 450 pin the border between two steps of the table.
  EXPECT_EQ(HashBucketsFor(449), "50000");
  EXPECT_EQ(HashBucketsFor(450), "100000");
}

}  // namespace
