// Service status, stop and start of a private cluster. The harness's own
// server serves the other test programs, so these run on a throwaway
// cluster made for the test.

#include <memory>

#include "LedgerFixture.h"

using namespace ledgerin;
using arrabel::testing::BoxScript;

namespace {

class Service : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cluster_ = std::make_unique<arrabel::testing::ThrowawayCluster>();
    SetServiceCluster("MSSQLServer", {arrabel::testing::TheServer().binDir, cluster_->DataDir()});
  }
  static void TearDownTestSuite() {
    StopRemoteService("", "MSSQLServer");
    SetServiceCluster("MSSQLServer", {});
    cluster_.reset();
  }
  static inline std::unique_ptr<arrabel::testing::ThrowawayCluster> cluster_;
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
