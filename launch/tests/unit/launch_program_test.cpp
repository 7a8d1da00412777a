#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "launch/Launch.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"

using namespace platform;

namespace {

std::string ReadFile(const std::filesystem::path& file) {
  for (int i = 0; i < 100 && !std::filesystem::exists(file); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void RegisterApp(const std::string& name, const char* program, const char* path) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + name, 0,
                           KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  if (program) RegSetStringValue(key, nullptr, program);
  if (path) RegSetStringValue(key, "Path", path);
}

}  // namespace

TEST(LaunchProgram, NullCommandLineStartsNothing) {
  EXPECT_EQ(LaunchProgram(nullptr, 1, 0, ""), 0);
  EXPECT_EQ(LaunchProgram("no-such-program-anywhere", 1, 0, ""), 0);
}

TEST(LaunchProgram, WaitingGivesTheExitCodeAndNoWaitGivesOne) {
  EXPECT_EQ(LaunchProgram("sh -c \"exit 3\"", 1, 0, ""), 3);
  EXPECT_EQ(LaunchProgram("sh -c \"exit 3\"", 0, 1, ""), 1);
  EXPECT_EQ(LaunchProgram("true", 0, 0, nullptr), 0);
}

TEST(LaunchProgram, AGivenPathIsTheWholeEnvironment) {
  auto out = UniqueTempFile("env", ".txt");
  std::string cmd = "sh -c \"env > " + out.string() + "\"";
  setenv("ARRABEL_LAUNCH_MARK", "1", 1);
  ASSERT_EQ(LaunchProgram(cmd.c_str(), 0, 0, "/usr/bin:/bin"), 0);
  std::string env = ReadFile(out);
  EXPECT_NE(env.find("PATH=/usr/bin:/bin"), std::string::npos);
  EXPECT_EQ(env.find("ARRABEL_LAUNCH_MARK"), std::string::npos);
  ASSERT_EQ(LaunchProgram(cmd.c_str(), 0, 0, ""), 0);
  EXPECT_NE(ReadFile(out).find("ARRABEL_LAUNCH_MARK=1"), std::string::npos);
}

TEST(LaunchProgram, BoundByOrdinalLikeTheLibrariesDo) {
  HMODULE module = LoadLibrary("Launch");
  ASSERT_NE(module, nullptr);
  auto* launch = GetProcAddressAs<int(const char*, int, int, const char*)>(module, launch::kLaunchProgramOrdinal);
  auto* execute = GetProcAddressAs<int(const char*, const char*, int)>(module, launch::kExecuteApplicationOrdinal);
  ASSERT_NE(launch, nullptr);
  ASSERT_NE(execute, nullptr);
  EXPECT_EQ(launch("sh -c \"exit 5\"", 0, 0, ""), 5);
  EXPECT_EQ(GetProcAddress(module, "ExecuteApplication"), reinterpret_cast<FARPROC>(execute));
}

TEST(ExecuteApplication, RegisteredProgramGetsItsPathAndArguments) {
  auto out = UniqueTempFile("app", ".txt");
  RegisterApp("SHOWENV.EXE", "/bin/sh", "/usr/bin:/bin");
  std::string args = "-c \"echo $PATH > " + out.string() + "; exit 4\"";
  EXPECT_EQ(ExecuteApplication("SHOWENV.EXE", args.c_str(), 0), 4);
  EXPECT_EQ(ReadFile(out), "/usr/bin:/bin\n");
  EXPECT_EQ(ExecuteApplication("showenv.exe", args.c_str(), 1), 1);
}

TEST(ExecuteApplication, RegistrationWithoutProgramGivesZero) {
  RegisterApp("BROKEN.EXE", nullptr, "/usr/bin");
  EXPECT_EQ(ExecuteApplication("BROKEN.EXE", "x", 0), 0);
}

TEST(ExecuteApplication, UnregisteredNeverRunsTheFirstArgumentButOpensDocuments) {
  auto out = UniqueTempFile("opened", ".txt");
  auto opener = UniqueTempFile("opener", ".sh");
  {
    std::ofstream s(opener);
    s << "#!/bin/sh\necho \"$1\" > " << out.string() << "\n";
  }
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  setenv("ARRABEL_DESKTOP_OPENER", opener.c_str(), 1);

  auto marker = TempDirectory() / "ran";
  std::string hostile = "touch " + marker.string();
  EXPECT_EQ(ExecuteApplication("NOTEPAD.EXE", hostile.c_str(), 0), 0);
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(ExecuteApplication("NOTEPAD.EXE", "/no/such/file.txt", 0), 0);

  auto doc = UniqueTempFile("notes", ".txt");
  EXPECT_EQ(ExecuteApplication("NOTEPAD.EXE", ("\"" + doc.string() + "\"").c_str(), 0), 0);
  EXPECT_EQ(ReadFile(out), doc.string() + "\n");
  EXPECT_EQ(ExecuteApplication("IEXPLORE.EXE", "https://example.org/help", 0), 0);
  EXPECT_EQ(ReadFile(out), "https://example.org/help\n");
  // Only web addresses are links; nothing that reads as an option is handed on.
  for (const char* refused : {"file:///etc/passwd", "ftp://example.org/x", "mailto:a@example.org", "-x"}) {
    EXPECT_EQ(ExecuteApplication("IEXPLORE.EXE", refused, 0), 0) << refused;
    EXPECT_EQ(ReadFile(out), "https://example.org/help\n") << refused;
  }
  unsetenv("ARRABEL_DESKTOP_OPENER");
}
