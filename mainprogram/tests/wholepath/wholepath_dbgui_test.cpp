// A laboratory's whole path, as one long test on the sample installation
// (site A, with a second customer database) and a second installation
// holding the same customer (site B). A step that fails names itself, and
// the steps after it do not run; each prints its time.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "mainprogram/tests/sample/SampleSetUp.h"
#include "mainprogram/tests/wholepath/WholePath.h"
#include "platform/core/Paths.h"
#include "testing/CustomerDatabase.h"
#include "testing/OtherDatabase.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

constexpr const char* kLogin = "admin";
constexpr const char* kPassword = "Whole-Path-1";
constexpr const char* kSecondPassword = "Whole-Path-2";
constexpr const char* kSiteBPassword = "Whole-Path-B";

// The sites of the path: site A is the sample installation's customer, with
// a second customer database; site B another installation at a root of its
// own holding the same customer.
wholepath::Site SiteA() {
  const std::filesystem::path root = platform::ArrabelRoot();
  return {"01", "Cust01", root / "data" / "Cust01", arrabel::testing::Dsn(), arrabel::testing::DatabaseName(), root};
}
wholepath::Site SecondCustomerOfSiteA() {
  wholepath::Site s = SiteA();
  s.customerId = "07";
  s.database = "Cust07";
  s.dataFolder = s.root / "data" / "Cust07";
  return s;
}
wholepath::Site SiteB() {
  const std::filesystem::path root = platform::TempDirectory() / "site-b-root";
  return {"01", "Cust01", root / "data" / "Cust01", "ArrabelSiteB", wholepath::SiteBServer(), root};
}

class WholePath : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    wholepath::BeginInstallingSiteB(SiteB(), kLogin, kSiteBPassword);
    sample_setup::LoadSampleInstallation(SETUP_PROGRAM, kLogin, kPassword, kSecondPassword);
    if (HasFatalFailure()) return;
    std::string out;
    ASSERT_EQ(arrabel::testing::LoadCustomerDatabase("Cust07", &out), 0) << out;
    wholepath::StartAt(SiteA(), kLogin, kPassword);
  }
  static void TearDownTestSuite() {
    if (tessaly::MainWindow* main = tessaly::GetMainWindow()) {
      main->close();
      delete main;
    }
    wholepath::FinishInstallingSiteB();
    arrabel::testing::DropOtherDatabase(wholepath::SiteBServer());
  }
  void TearDown() override {
    KillOpenDialogs();
    arrabel::testing::PumpUntil([] { return GetOpenDlgCount() == 0; });
  }

  // Runs one step; false when it failed, so that the path stops there.
  static bool Step(const char* name, void (*step)(wholepath::Path&), wholepath::Path& path) {
    SCOPED_TRACE(std::string("step: ") + name);
    const auto start = std::chrono::steady_clock::now();
    step(path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[wholepath] %-22s %6.1f s%s\n", name, seconds, HasFailure() ? "  FAILED" : "");
    std::fflush(stdout);
    KillOpenDialogs();
    arrabel::testing::PumpUntil([] { return GetOpenDlgCount() == 0; });
    return !HasFailure();
  }
};

}  // namespace

TEST_F(WholePath, FromADesignToAnalysedSlidesAtOneSiteAndAppliedAtASecond) {
  wholepath::Path path;
  path.a = SiteA();
  path.aOther = SecondCustomerOfSiteA();
  path.b = SiteB();
  path.firstLogin = kLogin;
  path.firstPassword = kPassword;
  path.secondLogin = "technician";
  path.secondPassword = kSecondPassword;
  path.siteBPassword = kSiteBPassword;
  Step("site B installed", wholepath::InstallSiteB, path) && Step("production", wholepath::Production, path) &&
      Step("hybridization", wholepath::Hybridization, path) &&
      Step("scanning and analysis", wholepath::ScanningAndAnalysis, path) &&
      Step("results", wholepath::Results, path) && Step("transfer", wholepath::Transfer, path) &&
      Step("refused paths", wholepath::RefusedPaths, path);
}
