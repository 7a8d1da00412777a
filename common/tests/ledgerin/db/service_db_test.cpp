// Service status, stop and start of a private cluster. The harness's own
// server serves the other test programs, so these run on a throwaway
// cluster made for the test.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "LedgerFixture.h"

using namespace ledgerin;
using arrabel::testing::BoxScript;
using arrabel::testing::RunProgram;

namespace fs = std::filesystem;

namespace {

class Service : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto& server = arrabel::testing::TheServer();
    root_ = fs::temp_directory_path() / ("arrabel-svc-" + std::to_string(getpid()));
    fs::create_directories(root_ / "sock");
    std::vector<std::string> as;
    if (geteuid() == 0) {
      RunProgram({"chown", "-R", "postgres", root_.string()});
      as = {"runuser", "-u", "postgres", "--"};
    }
    auto argv = as;
    argv.insert(argv.end(), {server.binDir + "/initdb", "-D", (root_ / "data").string(), "-A", "trust"});
    std::string out;
    ASSERT_EQ(RunProgram(argv, &out), 0) << out;
    std::ofstream(root_ / "data" / "postgresql.conf", std::ios::app)
        << "listen_addresses = ''\nunix_socket_directories = '" << (root_ / "sock").string() << "'\n";
    SetServiceCluster("MSSQLServer", {server.binDir, (root_ / "data").string()});
  }
  static void TearDownTestSuite() {
    StopRemoteService("", "MSSQLServer");
    SetServiceCluster("MSSQLServer", {});
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  static inline fs::path root_;
};

TEST_F(Service, StartStopAndStatusOfThePrivateCluster) {
  EXPECT_EQ(QueryServiceState("", "MSSQLServer"), kServiceStopped);
  EXPECT_EQ(StopRemoteService("", "MSSQLServer"), 1);  // not active counts as stopped
  ASSERT_EQ(StartRemoteService("", "MSSQLServer", 0, nullptr), 1);
  EXPECT_EQ(QueryServiceState("", "MSSQLServer"), kServiceRunning);
  EXPECT_EQ(StartRemoteService("", "MSSQLServer", 0, nullptr), 1);  // already running
  EXPECT_EQ(WaitForService("", "MSSQLServer", kServiceRunning), 1);
  ASSERT_EQ(StopRemoteService("", "MSSQLServer"), 1);
  EXPECT_EQ(QueryServiceState("", "MSSQLServer"), kServiceStopped);
  EXPECT_EQ(WaitForService("", "MSSQLServer", kServiceStopped), 1);
}

TEST_F(Service, UnknownMachineOrServiceIsRefused) {
  BoxScript boxes;
  boxes.Expect("Can not Open Service Manager !!!").Expect("Can not Open Service!").Expect("Cannot OpenSCManager()");
  EXPECT_EQ(StartRemoteService("\\\\elsewhere-host", "MSSQLServer", 0, nullptr), 0);
  EXPECT_EQ(StartRemoteService("", "NoSuchService", 0, nullptr), 0);
  EXPECT_EQ(WaitForService("", "NoSuchService", kServiceRunning), 0);
}

}  // namespace
