/*
 * Runs real programs through LaunchProgram and ExecuteApplication and checks both the returned
 * number and what the started process saw. Started programs report by writing to a temporary file,
 * which ReadFile waits for. What gets started comes from a command line, from an application
 * registered under App Paths, or, for an unregistered name, from a document or web address handed
 * to the opener in ARRABEL_DESKTOP_OPENER. Environment, registry and child processes are shared by
 * the tests of one process, so the opener variable is cleared or put back after use.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "launch/Launch.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "testing/Waiting.h"

using namespace platform;

namespace {

// Waits for the file to exist, not for its content, so a program that is not waited for should
// write under another name and rename the file when done. If the file does not appear, the result
// is an empty text and the caller's comparison fails.
std::string ReadFile(const std::filesystem::path& file) {
  arrabel::testing::WaitUntil([&] { return std::filesystem::exists(file); });
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The program goes into the key's default value (null name) and the search path into "Path"; a
// null argument leaves that value out. Nothing removes the key afterwards, so each test registers
// a name of its own.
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
  // A program that cannot be found gives the same 0 as no command line.
  EXPECT_EQ(LaunchProgram("no-such-program-anywhere", 1, 0, ""), 0);
}

TEST(LaunchProgram, WaitingGivesTheExitCodeAndNoWaitGivesOne) {
  EXPECT_EQ(LaunchProgram("sh -c \"exit 3\"", 1, 0, ""), 3);
  // The third argument asks not to wait: the exit code 3 is not seen, and 1 says only that the
  // program was started.
  EXPECT_EQ(LaunchProgram("sh -c \"exit 3\"", 0, 1, ""), 1);
  // An exit code of 0 reads the same as nothing started, so the number alone does not tell the two
  // apart.
  EXPECT_EQ(LaunchProgram("true", 0, 0, nullptr), 0);
}

TEST(LaunchProgram, AGivenPathIsTheWholeEnvironment) {
  auto out = UniqueTempFile("env", ".txt");
  std::string cmd = "sh -c \"env > " + out.string() + "\"";
  // Set in this process only to see whether the child inherits it.
  setenv("ARRABEL_LAUNCH_MARK", "1", 1);
  ASSERT_EQ(LaunchProgram(cmd.c_str(), 0, 0, "/usr/bin:/bin"), 0);
  std::string env = ReadFile(out);
  EXPECT_NE(env.find("PATH=/usr/bin:/bin"), std::string::npos);
  EXPECT_EQ(env.find("ARRABEL_LAUNCH_MARK"), std::string::npos);
  // With an empty path the child inherits the environment. The call waits, so the file already
  // holds this second run's output when it is read again.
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
  // Calling through the pointer also checks that the exported signature matches the one assumed
  // here.
  EXPECT_EQ(launch("sh -c \"exit 5\"", 0, 0, ""), 5);
  // The name and the ordinal must lead to the same function, since callers may bind by either.
  EXPECT_EQ(GetProcAddress(module, "ExecuteApplication"), reinterpret_cast<FARPROC>(execute));
}

TEST(ExecuteApplication, RegisteredProgramGetsItsPathAndArguments) {
  auto out = UniqueTempFile("app", ".txt");
  RegisterApp("SHOWENV.EXE", "/bin/sh", "/usr/bin:/bin");
  // The started shell itself expands $PATH, so the file shows the search path that came from the
  // registration.
  std::string args = "-c \"echo $PATH > " + out.string() + "; exit 4\"";
  EXPECT_EQ(ExecuteApplication("SHOWENV.EXE", args.c_str(), 0), 4);
  EXPECT_EQ(ReadFile(out), "/usr/bin:/bin\n");
  // The lower-case name finds the same registration, and the last argument 1 means no waiting, so
  // the result is 1 and not 4.
  EXPECT_EQ(ExecuteApplication("showenv.exe", args.c_str(), 1), 1);
}

TEST(ExecuteApplication, RegistrationWithoutProgramGivesZero) {
  RegisterApp("BROKEN.EXE", nullptr, "/usr/bin");
  // The key exists but has no default value, so there is no program to start.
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
  // Reads as a command line; if the argument were run, the marker file would appear.
  std::string hostile = "touch " + marker.string();
  EXPECT_EQ(ExecuteApplication("NOTEPAD.EXE", hostile.c_str(), 0), 0);
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(ExecuteApplication("NOTEPAD.EXE", "/no/such/file.txt", 0), 0);

  auto doc = UniqueTempFile("notes", ".txt");
  // The quotes are taken off before the opener gets the path. The returned 0 is the opener's exit
  // code and equals the 0 of a refusal, so only the file's content shows that it ran.
  EXPECT_EQ(ExecuteApplication("NOTEPAD.EXE", ("\"" + doc.string() + "\"").c_str(), 0), 0);
  EXPECT_EQ(ReadFile(out), doc.string() + "\n");
  EXPECT_EQ(ExecuteApplication("IEXPLORE.EXE", "https://example.org/help", 0), 0);
  EXPECT_EQ(ReadFile(out), "https://example.org/help\n");
  // Only web addresses are links; nothing that reads as an option is handed on.
  for (const char* refused : {"file:///etc/passwd", "ftp://example.org/x", "mailto:a@example.org", "-x"}) {
    EXPECT_EQ(ExecuteApplication("IEXPLORE.EXE", refused, 0), 0) << refused;
    // The opener would have overwritten the file, so the address from the earlier call shows that
    // it was not started.
    EXPECT_EQ(ReadFile(out), "https://example.org/help\n") << refused;
  }
  unsetenv("ARRABEL_DESKTOP_OPENER");
}

namespace {

// Children of this process that have ended and were never waited for.
int ZombieChildren() {
  int zombies = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    // Entries that are no process, and processes gone since the listing, have no stat file to read
    // and are passed over.
    if (!std::getline(in, stat)) continue;
    // "pid (name) state ppid ...": the name may hold blanks, the rest not.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // For "812 (my prog) Z 700 ..." the rest is " Z 700 ...", which gives state Z and parent 700.
    // Searching from the end also copes with a name that itself holds a ")".
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    long parent = 0;
    rest >> state >> parent;
    if (state == 'Z' && parent == ::getpid()) ++zombies;
  }
  return zombies;
}

// The desktop's association folders pointed at one empty folder, so that no
// type has a program, and the real opener in use; put back on destruction.
class NoDesktopPrograms {
 public:
  NoDesktopPrograms() : dir_(UniqueTempFile("desktop", "")) {
    // The name may already exist as a file, which would keep a folder from being made there.
    std::filesystem::remove(dir_);
    std::filesystem::create_directories(dir_ / "applications");
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // An optional keeps a variable that was unset apart from one set to an empty text, so each
      // can be put back as it was.
      kept_.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
      setenv(name, dir_.c_str(), 1);
    }
    const char* opener = std::getenv("ARRABEL_DESKTOP_OPENER");
    opener_ = opener ? std::optional<std::string>(opener) : std::nullopt;
    unsetenv("ARRABEL_DESKTOP_OPENER");
  }
  ~NoDesktopPrograms() {
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      if (kept_[i]) setenv(kNames[i], kept_[i]->c_str(), 1);
      else unsetenv(kNames[i]);
    }
    // The constructor unset the variable, so there is nothing to do when it had no value before.
    if (opener_) setenv("ARRABEL_DESKTOP_OPENER", opener_->c_str(), 1);
  }
  const std::filesystem::path& Dir() const { return dir_; }

 private:
  // The XDG base directories, under which type associations and desktop entries are looked up. The
  // former values in kept_ follow this order, and the destructor pairs them by index.
  static constexpr const char* kNames[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"};
  std::filesystem::path dir_;
  std::vector<std::optional<std::string>> kept_;
  std::optional<std::string> opener_;
};

}  // namespace

// A document whose type no desktop program opens is not handed to the
// opener (which would only complain on the terminal): 0.
TEST(ExecuteApplication, ADocumentWithNoProgramForItsTypeGivesZero) {
  NoDesktopPrograms desktop;
  const auto report = UniqueTempFile("QC012R0001", ".pdf");
  std::ofstream(report) << "%PDF-1.4\n";
  // The last argument 1 would give 1 for a started opener, so 0 proves that none was started.
  EXPECT_EQ(ExecuteApplication("AcroRd32.exe", ("\"" + report.string() + "\"").c_str(), 1), 0);

  // A removed association names no program either.
  std::ofstream(desktop.Dir() / "mimeapps.list") << "[Removed Associations]\napplication/pdf=viewer.desktop;\n";
  // The type is now listed, but only under the removed ones: a lookup that ignored the group
  // headings would take viewer.desktop for its program.
  EXPECT_EQ(ExecuteApplication("AcroRd32.exe", ("\"" + report.string() + "\"").c_str(), 1), 0);
}

// An opener started without waiting is waited for once it ends: no zombie
// stays behind however long the caller runs.
TEST(ExecuteApplication, AnOpenerThatWasNotWaitedForIsReaped) {
  // A name that does not exist until the opener has run.
  const std::filesystem::path out = UniqueTempFile("opened", ".txt").string() + ".done";
  auto opener = UniqueTempFile("opener", ".sh");
  std::ofstream(opener) << "#!/bin/sh\necho \"$1\" > " << out.string() << ".part\nmv " << out.string() << ".part "
                        << out.string() << "\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  setenv("ARRABEL_DESKTOP_OPENER", opener.c_str(), 1);
  const auto doc = UniqueTempFile("report", ".pdf");
  EXPECT_EQ(ExecuteApplication("AcroRd32.exe", ("\"" + doc.string() + "\"").c_str(), 1), 1);
  EXPECT_EQ(ReadFile(out), doc.string() + "\n");
  unsetenv("ARRABEL_DESKTOP_OPENER");
  // The opener has ended; it is reaped without another start.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The file appears while the script is still ending, so the reaping may come a moment later. The
  // time limit turns a child that is never reaped into a failure instead of a hang.
  while (ZombieChildren() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ZombieChildren(), 0);
}
