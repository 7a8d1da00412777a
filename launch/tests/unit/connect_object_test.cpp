/*
 * Tests the connect object and the launcher against a made-up installation, where registry values
 * stand for the installed client and a Setup.ini in a temporary folder for the distributed one. A
 * fixture test starts with only the set-up path registered, adds the versions it needs, calls the
 * object or the launcher, and checks the result together with the message boxes that a BoxScript
 * answers. The registry key and the class registration belong to the whole process, so the key is
 * wiped before each fixture test, and the one test that takes the class away does it in a forked
 * child.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "launch/Launcher.h"
#include "launch/Tarnwell.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"
#include "platform/core/Registry.h"
#include "testing/Testing.h"
#include "testing/Waiting.h"

using namespace platform;
using namespace platform::automation;
using arrabel::testing::BoxScript;

namespace {

// An installation: the client's registry values and a set-up location.
class ConnectObject : public ::testing::Test {
 protected:
  // Also called by hand in the middle of a test to start over, so it must work more than once on
  // one fixture. The old key is deleted before SetupPath is written, as the deletion would
  // otherwise take the new value with it.
  void SetUp() override {
    setup_ = TempDirectory() / ("setup-" + std::to_string(counter_++));
    std::filesystem::create_directories(setup_);
    // create_directories follows the umask, so the owner-only rights are set explicitly.
    std::filesystem::permissions(setup_, std::filesystem::perms::owner_all);
    RegDeleteTree(HKEY_LOCAL_MACHINE, kSetupKeyText);
    Installed("SetupPath", setup_.string());
    // Registered as the installation registers it, whichever test runs first.
    ASSERT_EQ(TarnwellRegisterServer(), S_OK);
  }
  static constexpr const char* kSetupKeyText = "SOFTWARE\\Brontel\\Arrabel\\Setup";

  // Creates the key when it is missing, so it works straight after the tree was deleted. A failed
  // ASSERT leaves only this helper, not the calling test.
  void Installed(const char* name, const std::string& value) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSetupKeyText, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegSetStringValue(key, name, value);
  }
  // A later call overwrites the pair. Until the first call the folder has no Setup.ini, which the
  // test of the damaged distribution relies on.
  void Distributed(const char* version, const char* build) {
    std::string ini = (setup_ / "Setup.ini").string();
    WritePrivateProfileString("Auto", "Version", version, ini);
    WritePrivateProfileString("Auto", "Build", build, ini);
  }
  // Goes from the ProgID to the class id and then to the object, so a lost registration fails
  // here. EXPECT is used because ASSERT needs a function returning void.
  ComPtr<launch::ITarnwell> Create() {
    ComPtr<launch::ITarnwell> object;
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(launch::kTarnwellProgId, &clsid), S_OK);
    EXPECT_EQ(CoCreateInstance(clsid, CLSCTX_INPROC_SERVER, &object), S_OK);
    return object;
  }
  std::int32_t UpToDate() {
    // No state of the version check is -5, so a call that writes nothing cannot pass for a result.
    std::int32_t up = -5;
    Create()->get_IsUpToDate(&up);
    return up;
  }

  // Static because a new fixture object is made for each test; a plain member would start at 0
  // again and give the same folder name twice.
  static inline int counter_ = 0;
  std::filesystem::path setup_;
};

struct VersionCase {
  // A null installed version or build leaves that registry value unwritten.
  const char* installedVersion;
  const char* installedBuild;
  const char* distVersion;
  const char* distBuild;
  const char* question;  // nullptr: up to date
};

}  // namespace

TEST(Versions, ComparedByTheirNumericParts) {
  EXPECT_GT(launch::CompareVersions("2.10", "2.9"), 0);
  EXPECT_LT(launch::CompareVersions("2.4", "2.5"), 0);
  // A missing part counts as 0, so the lengths of the texts need not match.
  EXPECT_EQ(launch::CompareVersions("2.5", "2.5.0"), 0);
  EXPECT_EQ(launch::CompareVersions("garbled", "0"), 0);
  EXPECT_LT(launch::CompareVersions("garbled", "2.5"), 0);
}

TEST_F(ConnectObject, RegistersItselfForCreationByProgId) {
  ASSERT_EQ(TarnwellRegisterServer(), S_OK);
  ComPtr<IDispatch> object;
  // The name without the ".1" has to be registered too; Create() covers only the versioned one.
  ASSERT_EQ(CreateObject("Arrabel.Connect", &object), S_OK);
  Variant up;
  Installed("Version", "2.5");
  Installed("Build", "310");
  // The versions are equal and the installed build 310 is above 300: a client ahead of the
  // distribution still counts as up to date.
  Distributed("2.5", "300");
  EXPECT_EQ(GetProperty(object.Get(), "IsUpToDate", &up), S_OK);
  EXPECT_EQ(up.ToInt32(), 1);
}

TEST_F(ConnectObject, VersionStatesAskTheRightQuestionAndLaunchNothing) {
  ASSERT_EQ(TarnwellRegisterServer(), S_OK);
  // The first case differs only in the build (312 over 310). In the second, 2.10 beats 2.9
  // although its build 1 is far below 310, so the version decides before the build. The last two
  // leave out one installed value each and get different questions.
  const VersionCase cases[] = {
      {"2.5", "310", "2.5", "312", "A new version of Arrabel is available."},
      {"2.9", "310", "2.10", "1", "A new version of Arrabel is available."},
      {nullptr, "310", "2.5", "310", "The Arrabel Client is not currently installed"},
      {"2.5", nullptr, "2.5", "310", "The Arrabel Client is not properly installed."},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.question);
    // Clears the values of the case before; without this the third case would still find a Version
    // and not count as uninstalled.
    SetUp();
    if (c.installedVersion) Installed("Version", c.installedVersion);
    if (c.installedBuild) Installed("Build", c.installedBuild);
    Distributed(c.distVersion, c.distBuild);
    BoxScript boxes;
    boxes.Expect(c.question, IDNO);
    // Starts at 7 so that the expected 0 must have been written by the call.
    std::int32_t result = 7;
    EXPECT_EQ(Create()->LaunchArrabel(&result), S_OK);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    // The style holds icon and buttons in one number, so each is masked out before it is compared.
    EXPECT_EQ(boxes.Shown()[0].style & MB_ICONMASK, unsigned{MB_ICONQUESTION});
    EXPECT_EQ(boxes.Shown()[0].style & MB_TYPEMASK, unsigned{MB_YESNO});
  }
}

TEST_F(ConnectObject, IsUpToDateOnlyForAnInstalledCurrentClient) {
  Installed("Build", "310");
  Distributed("2.5", "310");
  EXPECT_EQ(UpToDate(), 0);  // not installed
  Installed("Version", "2.5");
  Distributed("2.5", "312");
  EXPECT_EQ(UpToDate(), 0);
  // The lower version 2.4 settles it, and its build 999 against 310 no longer matters.
  Distributed("2.4", "999");
  EXPECT_EQ(UpToDate(), 1);
}

TEST_F(ConnectObject, DamagedDistributionAndMissingLocationOnlyInform) {
  Installed("Version", "2.5");
  Installed("Build", "310");
  {
    BoxScript boxes;
    boxes.Expect("The Arrabel Client distribution files are corrupted.");
    std::int32_t result = 7;
    Create()->LaunchArrabel(&result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(boxes.Shown().at(0).caption, "Arrabel");
    EXPECT_EQ(boxes.Shown().at(0).style & MB_ICONMASK, unsigned{MB_ICONINFORMATION});
  }
  {
    // A set-up path given through the interface is the only one consulted.
    BoxScript boxes;
    // The registered folder exists and would lead to the message about corrupted files, so this
    // other text shows that the given path took its place.
    boxes.Expect("The Arrabel Server is not currently available.");
    auto object = Create();
    object->put_SetupPath((TempDirectory() / "no-such-share").string());
    std::int32_t result = 7;
    object->LaunchArrabel(&result);
    EXPECT_EQ(result, 0);
  }
}

TEST_F(ConnectObject, YesStartsTheSetUpProgramWithoutWaiting) {
  Installed("Version", "2.5");
  Installed("Build", "310");
  Distributed("2.5", "312");
  auto ran = setup_ / "ran.txt";
  {
    // The inner block closes the stream, so the script is complete and no longer open for writing
    // when it is started.
    std::ofstream s(setup_ / "Setup");
    // Named only once written: the test waits for the name.
    s << "#!/bin/sh\necho \"$1\" > " << ran.string() << ".part && mv " << ran.string() << ".part " << ran.string()
      << "\n";
  }
  std::filesystem::permissions(setup_ / "Setup", std::filesystem::perms::owner_all);
  BoxScript boxes;
  boxes.Expect("A new version of Arrabel is available.", IDYES);
  std::int32_t result = 7;
  Create()->LaunchArrabel(&result);
  // Still 0 although the set-up was started: the client itself was not launched.
  EXPECT_EQ(result, 0);
  // The call returns before the script has run, so its file has to be waited for.
  EXPECT_TRUE(arrabel::testing::WaitUntil([&] { return std::filesystem::exists(ran); })) << ran;
  std::ifstream in(ran);
  std::string word;
  in >> word;
  EXPECT_EQ(word, "silent");
}

TEST_F(ConnectObject, ASetUpProgramOthersCanChangeIsNotRun) {
  {
    std::ofstream s(setup_ / "Setup");
    s << "#!/bin/sh\ntouch " << (setup_ / "ran.txt").string() << "\n";
  }
  std::filesystem::permissions(setup_ / "Setup",
                               std::filesystem::perms::owner_all | std::filesystem::perms::others_write);
  BoxScript boxes;
  boxes.Expect("Failed to launch Arrabel installer.");
  Create()->InstallArrabel();
  EXPECT_EQ(boxes.Shown().at(0).caption, "Arrabel Tarnwell");
  // A start that must not happen cannot be waited for; the pause gives a wrongly started script
  // time to leave its file.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(std::filesystem::exists(setup_ / "ran.txt"));

  // Without the key there is no set-up path at all, which gives a different message from a program
  // that was refused.
  RegDeleteTree(HKEY_LOCAL_MACHINE, kSetupKeyText);
  BoxScript none;
  none.Expect("Unable to launch Arrabel installer.");
  Create()->InstallArrabel();
}

TEST_F(ConnectObject, LauncherEndsSilentlyWhenTheConnectObjectSaysNo) {
  ASSERT_EQ(TarnwellRegisterServer(), S_OK);
  Installed("Version", "2.5");
  Installed("Build", "310");
  // No "Auto" section at all.
  WritePrivateProfileString("Other", "Version", "2.5", (setup_ / "Setup.ini").string());
  BoxScript boxes;
  boxes.Expect("The Arrabel Client distribution files are corrupted.");
  EXPECT_EQ(launch::RunLauncher(), 0);
  // The object has already told the user, so the launcher adds no box of its own.
  EXPECT_EQ(boxes.Shown().size(), 1u);
}

TEST_F(ConnectObject, LauncherReportsAMissingConnectObject) {
  // A revoked class object cannot be registered again in this process, which
  // the other tests need: the launcher runs without it in a child.
  const pid_t child = ::fork();
  if (child == 0) {
    // The child reports through the bits of its exit status: 6, for example, means that the
    // launcher did not end with 0 (2) and that the box was wrong (4). It leaves by _exit so that
    // the test program's exit handlers do not run a second time.
    int failed = TarnwellUnregisterServer() == S_OK ? 0 : 1;
    RevokeClassObject(launch::kTarnwellClass);
    BoxScript boxes;
    boxes.Expect("Unable to Launch Arrabel. (CreateInstance Failed)\nPlease reinstall Arrabel.");
    if (launch::RunLauncher() != 0) failed |= 2;
    const std::vector<arrabel::testing::ShownBox> shown = boxes.Shown();
    if (shown.size() != 1 || shown[0].caption != "Arrabel Launcher") failed |= 4;
    ::_exit(failed);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status to read, so this is checked first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not unregistered, 2: the launcher did not end with 0, 4: no such box";
}
