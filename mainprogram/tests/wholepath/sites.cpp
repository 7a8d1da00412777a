// The installations of the path and the logons at them: site B installed
// as a laboratory installs its own (a database of the server with its own
// configuration, production and customer databases, a data source and a
// root of its own, and the set-up program run there), and a user logging
// on at either through the main program's logon form, typed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/Ledgerin.h"
#include "mainprogram/MainWindow.h"
#include "mainprogram/Startup.h"
#include "mainprogram/tests/wholepath/WholePath.h"
#include "platform/core/Paths.h"
#include "testing/LogonFormUi.h"
#include "testing/OtherDatabase.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace wholepath {

namespace fs = std::filesystem;
namespace t = arrabel::testing;

std::string Site::schema() const {
  std::string s = database;
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string ValueAt(const Site& site, const std::string& sql) {
  std::string out;
  EXPECT_EQ(t::PsqlIn(site.server, sql, &out), 0) << sql << "\n" << out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

void StartAt(const Site& site, const std::string& login, const std::string& password) {
  ledgerin::SetDatabaseAccount(t::TheServer().user, "");
  const fs::path program = platform::TempDirectory() / "wholepath-program";
  fs::create_directories(program);
  tessaly::InitializeProgram(program.string() + "/", program.string());
  t::TypeIntoLogonForm(site.dataSource, login, password, [] { ASSERT_TRUE(tessaly::LogonSequence()); });
  ASSERT_NE(tessaly::GetMainWindow(), nullptr);
  t::PumpUntil([] { return tessaly::GetMainWindow()->isVisible(); });
}

void LogOnAt(const Site& site, const std::string& login, const std::string& password) {
  // The workstation of the installation: its registry, settings and folders.
  setenv("ARRABEL_ROOT", site.root.c_str(), 1);
  t::TypeIntoLogonForm(site.dataSource, login, password, [] { tessaly::Logout(); });
  ASSERT_TRUE(tessaly::IsLoggedOn()) << login << " at " << site.dataSource;
  ASSERT_NE(tessaly::GetMainWindow(), nullptr);
  t::PumpUntil([] { return tessaly::GetMainWindow()->isVisible(); });
}

namespace {

// Site B's set-up program, run beside site A's: each spends most of its
// time on the server's checks of the first user's password.
struct SiteBSetUp {
  std::thread thread;
  std::string server, output, error;
  int status = -1;
} g_siteB;

}  // namespace

void BeginInstallingSiteB(const Site& b, const std::string& login, const std::string& password) {
  std::string out;
  if (t::CreateOtherDatabase(b.dataSource, &g_siteB.server, &out) != 0) {
    g_siteB.error = "site B's database: " + out;
    return;
  }
  fs::create_directories(b.root);
  // The installation's account file, as the set-up of site A has it.
  const fs::path account = b.root / "database-account";
  std::ofstream(account) << t::TheServer().user << "\n\n";
  fs::permissions(account, fs::perms::owner_read | fs::perms::owner_write);
  std::vector<std::string> argv = {SETUP_PROGRAM, b.dataSource, login};
  std::vector<std::string> environment =
      t::EnvironmentWith({"ARRABEL_ROOT=" + b.root.string(), "ARRABEL_FIRST_USER_PASSWORD=" + password});
  g_siteB.thread = std::thread([argv = std::move(argv), environment = std::move(environment)] {
    g_siteB.status = t::RunProgramWithEnvironment(argv, environment, &g_siteB.output);
  });
}

std::string SiteBServer() {
  return g_siteB.server;
}

void FinishInstallingSiteB() {
  if (g_siteB.thread.joinable()) g_siteB.thread.join();
}

void InstallSiteB(Path& path) {
  FinishInstallingSiteB();
  ASSERT_TRUE(g_siteB.error.empty()) << g_siteB.error;
  ASSERT_EQ(g_siteB.status, 0) << g_siteB.output;
  Site& b = path.b;
  b.server = g_siteB.server;
  // The set-up's own entry of the customer database, at site B's root.
  EXPECT_EQ(ValueAt(b, "SELECT BrontelID || ' ' || Location FROM kivconfig.tblObjects WHERE ObjectName = '" +
                           b.database + "'"),
            b.customerId + " " + b.dataFolder.string());
  EXPECT_EQ(ValueAt(b, "SELECT count(*) FROM " + b.schema() + ".tblKiv"), "0") << "site B starts empty";
  EXPECT_TRUE(fs::is_directory(b.dataFolder / "Transfer"));
}

}  // namespace wholepath
