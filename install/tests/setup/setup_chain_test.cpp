// The engine set-up chain end to end: Setrune, the two launchers and the
// callback library against a stand-in set-up program, with the outcome
// read back from the registry as the installation reads it; and the custom
// action that writes the callback library out of the installer database.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "install/Harnsel.h"
#include "install/Pemberlin.h"
#include "install/Quorvane.h"
#include "install/Spoolet.h"
#include "install/chain/Chain.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "platform/core/WinErrors.h"
#include "testing/Testing.h"

namespace fs = std::filesystem;
using platform::HKEY_LOCAL_MACHINE;

namespace {

constexpr const char* kSetupKey = "SOFTWARE\\Brontel\\Arrabel Server\\Setup";

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A value of a machine key; "<none>" when it cannot be read.
std::string Value(const char* keyPath, const char* name) {
  platform::HKEY key;
  if (platform::RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath, 0, platform::KEY_READ, &key) != 0) return "<none>";
  std::string value;
  const long rc = platform::RegQueryStringValue(key, name, &value);
  platform::RegCloseKey(key);
  return rc == 0 ? value : "<none>";
}

void SetValue(const char* keyPath, const char* name, const std::string& value) {
  platform::HKEY key;
  ASSERT_EQ(platform::RegCreateKeyEx(HKEY_LOCAL_MACHINE, keyPath, 0, platform::KEY_ALL_ACCESS, &key), 0);
  platform::RegSetStringValue(key, name, value);
  platform::RegCloseKey(key);
}

void SetWaitSeconds(std::uint32_t seconds) {
  platform::HKEY key;
  ASSERT_EQ(platform::RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSetupKey, 0, platform::KEY_ALL_ACCESS, &key), 0);
  platform::RegSetDwordValue(key, "EngineWaitSeconds", seconds);
  platform::RegCloseKey(key);
}

// An installation folder F whose Support folder holds the stand-in set-up.
class SetupChain : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::RegDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel");
    platform::RegDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\SQL Redist");
    folder_ = platform::TempDirectory() / ("Install " + std::to_string(++serial_));
    support_ = folder_ / "Support";
    fs::create_directories(support_);
    fs::copy_file(FAKE_SETUP, support_ / "Setup.exe");
  }
  void TearDown() override {
    // A lingering stand-in installer would make the next test wait for it.
    for (int i = 0; i < 100 && installchain::IsInstallerRunning(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  void Configure(const std::string& conf) { std::ofstream(support_ / "fake-setup.conf") << conf; }
  int RunSetrune(const std::vector<std::string>& args) {
    std::vector<std::string> argv{SETRUNE_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string output;
    const int rc = arrabel::testing::RunProgram(argv, &output);
    EXPECT_EQ(rc, 0) << output;
    return rc;
  }
  std::string Starts() const { return ReadFile(support_ / "starts.txt"); }
  fs::path folder_, support_;
  static inline int serial_ = 0;
};

TEST(Callback, MapsEveryExitCodeToItsOutcome) {
  platform::RegDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel");
  const struct {
    int code;
    const char* outcome;
  } cases[] = {{0, "1"},    {60001, "1"}, {-1, "1"},   {1641, "2"}, {1902, "2"}, {1903, "2"},
               {3010, "2"}, {1, "3"},     {1603, "3"}, {2, "3"},    {60000, "3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The first call creates the key.
    EXPECT_EQ(quorvane::QuorvaneCallbackFunction(0, c.code), 0);
    EXPECT_EQ(Value(kSetupKey, "MSDEInstalled"), c.outcome);
  }
  // Written with its terminating zero counted.
  platform::HKEY key;
  ASSERT_EQ(platform::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSetupKey, 0, platform::KEY_READ, &key), 0);
  std::uint32_t type = 0, size = 0;
  platform::RegQueryValueEx(key, "MSDEInstalled", &type, nullptr, &size);
  EXPECT_EQ(type, platform::REG_SZ);
  EXPECT_EQ(size, 2u);
}

TEST_F(SetupChain, SetruneRecordsTheOutcomeThatTheInstallerReportsAtItsEnd) {
  const struct {
    int code;
    const char* outcome;
  } cases[] = {{0, "1"}, {60001, "1"}, {-1, "1"}, {1641, "2"}, {1902, "2"}, {1903, "2"}, {3010, "2"}, {1603, "3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    SetValue(kSetupKey, "MSDEInstalled", "stale");
    fs::remove(support_ / "starts.txt");
    // The set-up hands over to the installer and ends; the installer calls
    // back and sets the event a little later, which Setrune waits for.
    Configure("installer=yes\ncallback=" + std::to_string(c.code) + "\n");
    RunSetrune({folder_.string()});
    EXPECT_EQ(Value(kSetupKey, "MSDEInstalled"), c.outcome);
    EXPECT_EQ(Value(kSetupKey, "DataPath"), folder_.string());
    TearDown();
  }
  const std::string s = folder_.string() + "\\Support\\";
  EXPECT_EQ(Starts(), "Setup.exe|/i|" + s + "QuorvaneMSDE.msi|/settings|" + s + "Setup.ini|/qn\n");
}

TEST_F(SetupChain, SetruneWithoutAnInstallerRunningGoesOnAtOnce) {
  // Nothing written: the stale outcome is gone and the reader sees none.
  SetValue(kSetupKey, "MSDEInstalled", "1");
  Configure("");
  const auto start = std::chrono::steady_clock::now();
  RunSetrune({folder_.string()});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(Value(kSetupKey, "MSDEInstalled"), "<none>");
  EXPECT_EQ(Value(kSetupKey, "DataPath"), folder_.string());
  EXPECT_FALSE(Starts().empty());

  // A set-up that cannot be started: nothing waits either.
  fs::remove(support_ / "Setup.exe");
  SetValue(kSetupKey, "MSDEInstalled", "2");
  RunSetrune({folder_.string()});
  EXPECT_EQ(Value(kSetupKey, "MSDEInstalled"), "<none>");
}

TEST_F(SetupChain, SetruneGivesUpOnAnInstallerThatNeverEnds) {
  SetWaitSeconds(1);
  // The installer calls back "installed" but never reports its end; without
  // the limit Setrune would wait for it for good.
  Configure("installer=yes\nevent=no\ncallback=0\n");
  RunSetrune({folder_.string()});
  EXPECT_EQ(Value(kSetupKey, "MSDEInstalled"), "3");
}

TEST_F(SetupChain, SetruneWithAnEmptyCommandLineChangesNothing) {
  SetValue(kSetupKey, "MSDEInstalled", "2");
  Configure("callback=0\n");
  RunSetrune({});
  EXPECT_EQ(Value(kSetupKey, "MSDEInstalled"), "2");
  EXPECT_EQ(Value(kSetupKey, "DataPath"), "<none>");
  EXPECT_FALSE(fs::exists(support_ / "starts.txt"));
}

TEST_F(SetupChain, SetruneWritesNoDataPathWithoutTheInstallationsKey) {
  Configure("");
  RunSetrune({folder_.string()});
  EXPECT_EQ(Value(kSetupKey, "DataPath"), "<none>");
}

TEST_F(SetupChain, HarnselReturnsTheRecordedOutcomeOrTheRegistrysError) {
  const std::string p = support_.string() + "/";
  Configure("installed=1\n");
  EXPECT_EQ(harnsel::LaunchMSDE(p.c_str()), 1);
  EXPECT_EQ(Starts(), "Setup.exe|/i|" + p + "QuorvaneMSDE.msi|CALLBACK=Quorvane!QuorvaneCallbackFunction\n");

  platform::RegDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel");
  Configure("");
  EXPECT_EQ(harnsel::LaunchMSDE(p.c_str()), platform::ERROR_FILE_NOT_FOUND);

  // The event never comes: the wait ends at its limit.
  SetWaitSeconds(1);
  Configure("event=no\ninstalled=1\n");
  EXPECT_EQ(harnsel::LaunchMSDE(p.c_str()), 3);
}

// A set-up program that another user could have changed is never started.
TEST_F(SetupChain, ASetupThatOtherUsersMayChangeIsNotStarted) {
  const fs::path setup = support_ / "Setup.exe";
  const auto writable = fs::perms::group_write | fs::perms::others_write;
  for (const fs::path& p : {support_, setup}) {
    SCOPED_TRACE(p.string());
    fs::permissions(p, writable, fs::perm_options::add);
    EXPECT_FALSE(installchain::StartSetup(setup.string(), {}).IsValid());
    fs::permissions(p, writable, fs::perm_options::remove);
  }
  EXPECT_FALSE(fs::exists(support_ / "starts.txt"));
  Configure("event=no\n");
  platform::Process started = installchain::StartSetup(setup.string(), {});
  ASSERT_TRUE(started.IsValid());
  EXPECT_EQ(started.Wait(10000), platform::WAIT_OBJECT_0);
  EXPECT_EQ(Starts(), "Setup.exe\n");
}

TEST_F(SetupChain, PemberlinsLauncherWaitsOnlyAfterASuccessfulSetup) {
  const std::string p = support_.string() + "/";
  Configure("exitcode=3010\n");
  EXPECT_EQ(pemberlin::LaunchMSDE(p.c_str()), 3010);
  EXPECT_EQ(Starts(), "Setup.exe|/i|" + p + "QuorvaneMSDE.msi|SECURITYMODE=SQL|/qb\n");

  // A failing set-up: no wait (the event is never set by it), no code: 3.
  SetWaitSeconds(30);
  platform::RegDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\SQL Redist");
  Configure("exit=1\nevent=no\n");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(pemberlin::LaunchMSDE(p.c_str()), 3);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(CallbackLibrary, IsWrittenIntoAPrivateFolderAndAMissingRowIsReported) {
  const fs::path database = platform::TempDirectory() / "installer-db";
  fs::create_directories(database / "Binary");
  const fs::path target = spoolet::CallbackLibraryPath();
  fs::remove(target);
  const spoolet::MSIHANDLE session = spoolet::OpenInstallerSession(database.string());
  ASSERT_NE(session, 0u);

  EXPECT_EQ(spoolet::LoadCallBackDll(session), platform::ERROR_INSTALL_FAILURE);
  EXPECT_FALSE(fs::exists(target));

  // A stream longer than one piece, with every byte value.
  std::string library;
  for (int i = 0; i < 5000; ++i) library += static_cast<char>(i * 7 % 256);
  std::ofstream(database / "Binary" / spoolet::kCallbackRow, std::ios::binary) << library;
  EXPECT_EQ(spoolet::LoadCallBackDll(session), 0);
  EXPECT_EQ(ReadFile(target), library);
  EXPECT_EQ(fs::path(target).parent_path(), platform::RuntimeDirectory() / "engine-setup");
  EXPECT_EQ(fs::status(fs::path(target).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_NE(fs::path(target).parent_path(), fs::current_path());

  // A link planted at the file's place is replaced, never written through.
  const fs::path elsewhere = platform::TempDirectory() / "elsewhere";
  std::ofstream(elsewhere) << "keep";
  fs::remove(target);
  fs::create_symlink(elsewhere, target);
  EXPECT_EQ(spoolet::LoadCallBackDll(session), 0);
  EXPECT_EQ(ReadFile(elsewhere), "keep");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(ReadFile(target), library);

  spoolet::CloseInstallerSession(session);
  EXPECT_EQ(spoolet::LoadCallBackDll(session), platform::ERROR_INSTALL_FAILURE);
  EXPECT_EQ(spoolet::OpenInstallerSession((platform::TempDirectory() / "no-such-db").string()), 0u);
}

}  // namespace
