// The system data source through unixODBC's installer library, in a private
// ODBC configuration (ODBCSYSINI, ODBCINI) of the test: made, reconfigured,
// connected through, and the user's own data source kept on a failure.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/Ledgerin.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"

namespace fs = std::filesystem;

namespace {

// The calls run in a process of their own (see DatasourceCall.cpp).
int Install(const std::string& dsn, const std::string& server) {
  std::string out;
  const int rc = arrabel::testing::RunProgram({DATASOURCE_CALL, "install", dsn, server}, &out);
  // An exit code cannot carry a negative number, so the program adds 100 and this takes it off
  // again: -2 travels as 98. Its code 99 for wrong arguments would come out as -1.
  return rc - 100;
}

std::string ReadFile(const fs::path& p) {
  // A file that cannot be opened reads as an empty string, so a missing odbc.ini shows up in the
  // comparisons and not as an error here.
  std::ifstream f(p);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The harness's driver in a configuration of this test's own.
class Datasources : public ::testing::Test {
 protected:
  void SetUp() override {
    savedSys_ = std::getenv("ODBCSYSINI");
    savedUser_ = std::getenv("ODBCINI");
    // The serial number gives each test of this process its own folder, so no test finds the files
    // of another.
    dir_ = platform::TempDirectory() / ("odbc-install-" + std::to_string(++serial_));
    fs::create_directories(dir_ / "sys");
    fs::create_directories(dir_ / "user");
    // The private configuration starts with the harness's driver registration but without any
    // system data source.
    fs::copy_file(fs::path(savedSys_) / "odbcinst.ini", dir_ / "sys" / "odbcinst.ini");
    // The variables are set in this process for the programs started later, which is why Install
    // needs no folder argument.
    setenv("ODBCSYSINI", (dir_ / "sys").c_str(), 1);
    setenv("ODBCINI", (dir_ / "user" / "odbc.ini").c_str(), 1);
  }
  void TearDown() override {
    // Puts the harness's configuration back, so that tests running later in this process do not
    // see the private folders.
    setenv("ODBCSYSINI", savedSys_.c_str(), 1);
    setenv("ODBCINI", savedUser_.c_str(), 1);
  }
  std::string System() const { return ReadFile(dir_ / "sys" / "odbc.ini"); }
  std::string User() const { return ReadFile(dir_ / "user" / "odbc.ini"); }
  // Builds the server in the form host:port/database, the one that names a port and a database
  // along with the host.
  std::string Server() const {
    const auto& s = arrabel::testing::TheServer();
    return s.host + ":" + s.port + "/" + arrabel::testing::DatabaseName();
  }
  fs::path dir_;
  std::string savedSys_, savedUser_;
  static inline int serial_ = 0;
};

TEST_F(Datasources, EmptyNamesTouchNothing) {
  std::ofstream(dir_ / "user" / "odbc.ini") << "[ArrabelDS]\nDriver = Arrabel PostgreSQL\n";
  // Either name being empty gives -2. The user's file is then compared as a whole, so even a
  // rewrite that only changed the spacing would fail the test.
  EXPECT_EQ(Install("", "host"), -2);
  EXPECT_EQ(Install("ArrabelDS", ""), -2);
  EXPECT_FALSE(fs::exists(dir_ / "sys" / "odbc.ini"));
  EXPECT_EQ(User(), "[ArrabelDS]\nDriver = Arrabel PostgreSQL\n");
}

TEST_F(Datasources, ANewSystemSourceCarriesTheSystemsDriverOptionsAndConnects) {
  ASSERT_EQ(Install("ArrabelDS", Server()), 1);
  const std::string ini = System();
  for (const char* entry :
       {"[ArrabelDS]", "Description=Used by Arrabel - Do Not Remove.", "Driver=Arrabel PostgreSQL", "Protocol=7.4-2",
        "BoolsAsChar=0", "MaxVarcharSize=8000", "UseDeclareFetch=0", "SSLMode=disable"})
    EXPECT_NE(ini.find(entry), std::string::npos) << entry << "\n" << ini;
  // The host and the database are expected as separate entries, taken apart from the single server
  // string passed to Install.
  EXPECT_NE(ini.find("Servername=" + arrabel::testing::TheServer().host), std::string::npos) << ini;
  EXPECT_NE(ini.find("Database=" + arrabel::testing::DatabaseName()), std::string::npos) << ini;

  std::string out;
  // Result 0 needs both a connection and a query that ran; 1 means the connection failed and 2
  // that the query did.
  EXPECT_EQ(
      arrabel::testing::RunProgram({DATASOURCE_CALL, "connect", "ArrabelDS", arrabel::testing::TheServer().user}, &out),
      0)
      << out;
}

TEST_F(Datasources, AUserSourceOfTheNameGivesWayToTheSystemOneWhichIsReconfigured) {
  // The user's file holds a second source, which shows that only the section of the given name is
  // removed.
  std::ofstream(dir_ / "user" / "odbc.ini") << "[ArrabelDS]\nDriver = Arrabel PostgreSQL\nServername = old\n"
                                            << "[Other]\nDriver = Arrabel PostgreSQL\n";
  // The system already has a source of this name, with an old server to be replaced and an extra
  // entry that the call does not know.
  std::ofstream(dir_ / "sys" / "odbc.ini") << "[ArrabelDS]\nDriver = Arrabel PostgreSQL\nServername = oldhost\n"
                                           << "Extra = kept\n";
  ASSERT_EQ(Install("ArrabelDS", "dbserver.example"), 1);
  EXPECT_EQ(User().find("ArrabelDS"), std::string::npos) << User();
  EXPECT_NE(User().find("[Other]"), std::string::npos);
  const std::string ini = System();
  EXPECT_NE(ini.find("Servername=dbserver.example"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("oldhost"), std::string::npos) << ini;
  // Reconfiguring changes entries inside the section and does not write it anew, so the extra one
  // survives.
  EXPECT_NE(ini.find("Extra=kept"), std::string::npos) << ini;
  // A bare host name gets verify-full and port 5432 here, whereas the harness's server in the test
  // above got SSLMode=disable.
  EXPECT_NE(ini.find("SSLMode=verify-full"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Port=5432"), std::string::npos) << ini;
}

TEST_F(Datasources, AFailedWritePutsTheUsersSourceBack) {
  const std::string user = "[ArrabelDS]\nDriver = Arrabel PostgreSQL\nServername = mine\nPort = 5433\n";
  std::ofstream(dir_ / "user" / "odbc.ini") << user;
  // The system's odbc.ini cannot be written: a folder stands in its place.
  fs::create_directories(dir_ / "sys" / "odbc.ini");
  // The result -4 stands for the failed write to the system's file. By then the user's source may
  // already be gone, so its return is checked next.
  EXPECT_EQ(Install("ArrabelDS", "dbserver.example"), -4);
  const std::string after = User();
  // The entries are looked for without blanks around the equals sign, although they were written
  // with them: the source comes back with its values, not with its exact text.
  for (const char* entry : {"[ArrabelDS]", "Driver=Arrabel PostgreSQL", "Servername=mine", "Port=5433"})
    EXPECT_NE(after.find(entry), std::string::npos) << entry << "\n" << after;
}

TEST_F(Datasources, WithoutTheDriverNothingIsWritten) {
  // Overwrites the copied driver list with one that has no driver section, so the call stops with
  // -3 before an odbc.ini is made.
  std::ofstream(dir_ / "sys" / "odbcinst.ini") << "[ODBC]\nPooling = Yes\n";
  EXPECT_EQ(Install("ArrabelDS", "dbserver.example"), -3);
  EXPECT_FALSE(fs::exists(dir_ / "sys" / "odbc.ini"));
  // SetupODBC registers the driver, after which the source can be made.
  ASSERT_EQ(arrabel::testing::RunProgram({DATASOURCE_CALL, "setup"}) - 100, 1);
  EXPECT_NE(ReadFile(dir_ / "sys" / "odbcinst.ini").find("[Arrabel PostgreSQL]"), std::string::npos);
  // The same call that gave -3 now succeeds, so the missing registration was the only obstacle.
  EXPECT_EQ(Install("ArrabelDS", "dbserver.example"), 1);
}

// The service exports, found by name as the set-up program finds them,
// answer by their result alone: no box, whatever fails. The round trip runs
// on a cluster of the test's own, not on the harness's server.
TEST(PemberlinServices, ExportsShowNoMessage) {
  platform::HMODULE module = platform::LoadLibrary("Pemberlin");
  ASSERT_NE(module, nullptr);
  auto* start = platform::GetProcAddressAs<std::int32_t(const char*, const char*, std::int32_t, const char**)>(
      module, "StartRemoteService");
  auto* stop = platform::GetProcAddressAs<std::int32_t(const char*, const char*)>(module, "StopRemoteService");
  auto* wait =
      platform::GetProcAddressAs<std::int32_t(const char*, const char*, std::int32_t)>(module, "WaitForService");
  auto* state =
      platform::GetProcAddressAs<std::int32_t(const char*, const char*, std::int32_t*)>(module, "GetServiceState");
  // Has to be an ASSERT: the pointers are called right below, and a null one would crash the test
  // program.
  ASSERT_TRUE(start && stop && wait && state);
  arrabel::testing::BoxScript boxes;  // a box fails the test
  // The null machine name is also used for the working service further down, so here it is the
  // unknown service that yields 0.
  EXPECT_EQ(start(nullptr, "NoSuchService", 0, nullptr), 0);
  EXPECT_EQ(stop(nullptr, "NoSuchService"), 0);
  EXPECT_EQ(wait(nullptr, "NoSuchService", 4), 0);
  // Here the machine name makes the call fail: the same service starts below when no machine is
  // given.
  EXPECT_EQ(start("\\\\elsewhere-host", "MSSQLServer", 0, nullptr), 0);

  std::int32_t now = 0;
  {
    arrabel::testing::ThrowawayCluster cluster;
    // Ties the service name to the throwaway cluster, so that starting and stopping it leaves the
    // harness's server alone.
    ledgerin::SetServiceCluster("MSSQLServer", {arrabel::testing::TheServer().binDir, cluster.DataDir()});
    EXPECT_EQ(start(nullptr, "MSSQLServer", 0, nullptr), 1);
    EXPECT_EQ(state(nullptr, "MSSQLServer", &now), 1);
    // State 4 is a running service and 1 a stopped one, as in the Windows service API.
    EXPECT_EQ(now, 4);
    EXPECT_EQ(stop(nullptr, "MSSQLServer"), 1);
    EXPECT_EQ(state(nullptr, "MSSQLServer", &now), 1);
    EXPECT_EQ(now, 1);
    // Clears the entry while the cluster still exists; the cluster is destroyed at the end of this
    // block, and the name must not go on pointing to its data folder.
    ledgerin::SetServiceCluster("MSSQLServer", {});
  }
  // Checked last, so that it covers the failing calls and the round trip alike.
  EXPECT_TRUE(boxes.Shown().empty());
}

}  // namespace
