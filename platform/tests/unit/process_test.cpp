/*
 * Starts a helper program in different ways and checks what comes back: exit codes, waits, output,
 * environment and start errors. It also checks the two steps that come before a start from a
 * Windows command line, splitting the text into arguments and finding the program here. An exit
 * code can be read only once the program has ended, so the tests wait first and then ask for the
 * code.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/core/EventPump.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "platform/tests/unit/TestPrograms.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Runs the helper with its output in a file, waits and returns the output.
std::string OutputOf(const std::vector<std::string>& args, const ProcessOptions& options, int* exitCode) {
  // Each call gets a file of its own, and it is read only after the wait, when the helper has
  // finished writing.
  fs::path out = UniqueTempFile("out", ".txt");
  std::vector<std::string> argv = {HelperProgram(), "--out", out};
  argv.insert(argv.end(), args.begin(), args.end());
  Process p = Process::Start(argv, options);
  EXPECT_TRUE(p);
  EXPECT_EQ(p.Wait(), WAIT_OBJECT_0);
  EXPECT_TRUE(p.GetExitCode(exitCode));
  std::ifstream in(out);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Processes, ExitCodesArriveAndMinusOneIsComparedAsTheWindowsValue) {
  struct Case {
    const char* code;
    int arrives;
  } cases[] = {{"0", 0}, {"3", 3}, {"-1", 255}, {"1", 1}};
  for (const Case& c : cases) {
    Process p = Process::Start({HelperProgram(), "exit", c.code});
    ASSERT_TRUE(p);
    EXPECT_EQ(p.Wait(10000), WAIT_OBJECT_0);
    // A value that no case expects, so a code left unwritten would show.
    int code = -7;
    ASSERT_TRUE(p.GetExitCode(&code));
    EXPECT_EQ(code, c.arrives) << c.code;
    // A POSIX exit status keeps 8 bits, so -1 arrives as 255. ExitCodeIs has to allow for that:
    // 3010 is 11 * 256 + 194 and matches 194, as checked below.
    EXPECT_TRUE(ExitCodeIs(code, std::atoi(c.code))) << c.code;
  }
  EXPECT_FALSE(ExitCodeIs(255, 0));
  EXPECT_TRUE(ExitCodeIs(194, 3010));  // a Windows installer code seen through 8 bits
}

TEST(Processes, WaitsTimeOutWhileTheProgramRunsAndSignalsGiveTheirNumber) {
  Process p = Process::Start({HelperProgram(), "sleep", "10000"});
  ASSERT_TRUE(p);
  int code = 0;
  // The helper still sleeps, so there is no code to give yet.
  EXPECT_FALSE(p.GetExitCode(&code));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(p.Wait(60), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
  ASSERT_TRUE(p.Terminate(true));
  // The kill only sends a signal; the wait makes sure that the program has ended before its code
  // is read.
  EXPECT_EQ(p.Wait(10000), WAIT_OBJECT_0);
  ASSERT_TRUE(p.GetExitCode(&code));
  // Death by a signal reads as 128 plus its number, as in shells: SIGKILL is 9, which gives 137.
  EXPECT_EQ(code, 128 + 9);
}

TEST(Processes, PumpingWaitKeepsProcessingEvents) {
  std::atomic<int> pumped{0};
  SetEventPump(
      [&](int ms) {
        ++pumped;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      },
      [] { return true; });
  Process p = Process::Start({HelperProgram(), "sleep", "100"});
  ASSERT_TRUE(p);
  EXPECT_EQ(p.WaitPumping(), WAIT_OBJECT_0);
  // The pump refers to the local counter and must not outlive this test.
  SetEventPump(nullptr, nullptr);
  int code = -1;
  EXPECT_TRUE(p.GetExitCode(&code));
  EXPECT_EQ(code, 0);
  EXPECT_GT(pumped.load(), 3);
}

TEST(Processes, EnvironmentFolderAndHiddenFlagReachTheProgram) {
  int code = -1;
  ProcessOptions pathOnly;
  // A given environment replaces the inherited one instead of adding to it, so the helper prints
  // this line alone.
  pathOnly.environment = std::vector<std::string>{"PATH=C:\\Tools;D:\\Bin"};
  std::string env = OutputOf({"env"}, pathOnly, &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(env, "PATH=C:\\Tools;D:\\Bin\n");

  ProcessOptions hidden;
  hidden.shown = false;
  hidden.workingDirectory = TempDirectory();
  // No environment is given here, so the helper inherits this one, with the hidden flag added.
  env = OutputOf({"env"}, hidden, &code);
  EXPECT_NE(env.find("ARRABEL_START_HIDDEN=1\n"), std::string::npos);
  EXPECT_NE(env.find("ARRABEL_ROOT="), std::string::npos);  // inherited
  EXPECT_EQ(OutputOf({"cwd"}, hidden, &code), TempDirectory().string() + "\n");
}

TEST(Processes, ProgramsThatCannotStartAreReported) {
  int error = 0;
  // A failed start is reported by the call itself, with the errno value in error, and not later as
  // an exit code.
  EXPECT_FALSE(Process::Start({"/no/such/program"}, {}, &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(Process::Start({"no-such-program-anywhere"}, {}, &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(Process::StartCommandLine("", {}, &error));
  Process invalid;
  EXPECT_EQ(invalid.Wait(0), WAIT_FAILED);
}

TEST(Processes, CommandLinesSplitByTheWindowsRules) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"C:\\Arrabel\\Setup.exe silent", {"C:\\Arrabel\\Setup.exe", "silent"}},
      {"\"C:\\Program Files\\Duroviv.exe\"  -Kiv 12 -RootDir \"D:\\Data\\\"",
       {"C:\\Program Files\\Duroviv.exe", "-Kiv", "12", "-RootDir", "D:\\Data\""}},
      {" /i \"X\\QuorvaneMSDE.msi\" /settings \"X\\Setup.ini\"  /qn",
       {"/i", "X\\QuorvaneMSDE.msi", "/settings", "X\\Setup.ini", "/qn"}},
      {"p a\\\\\\\"b \"c\"\"d\" \"\" e\\\\", {"p", "a\\\"b", "c\"d", "", "e\\\\"}},
      {"   ", {}},
  };
  // An odd run of backslashes before a quote makes the quote literal and halves the rest: a\\\"b
  // gives a\"b. Backslashes with no quote after them stay, as in e\\. In the -RootDir case the
  // closing \" is therefore a literal quote that ends up in the argument.
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
    if (!c.args.empty()) {
      // The joined line may be quoted differently from the original, so its arguments are compared
      // and not its text.
      EXPECT_EQ(SplitCommandLine(JoinCommandLine(c.args)), c.args) << c.line;
    }
  }
}

TEST(Processes, WindowsProgramNamesFindTheProgramsHere) {
  fs::path tools = ArrabelRoot() / "drives" / "c" / "Tools";
  fs::create_directories(tools);
  fs::copy_file(HelperProgram(), tools / "Scanner", fs::copy_options::overwrite_existing);
  // Folder and file match in any case, and the .exe ending is dropped to find Scanner.
  EXPECT_EQ(ResolveProgram("C:\\TOOLS\\scanner.exe"), (tools / "Scanner").string());
  EXPECT_EQ(ResolveProgram("sh.exe"), "sh");
  EXPECT_EQ(ResolveProgram("sh"), "sh");

  // A bare name finds a program of the system beside the running one first.
  const fs::path own = fs::read_symlink("/proc/self/exe").parent_path() / "arrabel-probe-tool";
  // Overwriting copes with a copy left behind by an interrupted run.
  fs::copy_file(HelperProgram(), own, fs::copy_options::overwrite_existing);
  EXPECT_EQ(ResolveProgram("ARRABEL-PROBE-TOOL.EXE"), own.string());
  EXPECT_EQ(ResolveProgram("arrabel-probe-tool"), own.string());
  fs::remove(own);
  // With the file gone nothing matches, and the name comes back whole, with its ending, unlike
  // sh.exe above.
  EXPECT_EQ(ResolveProgram("ARRABEL-PROBE-TOOL.EXE"), "ARRABEL-PROBE-TOOL.EXE");

  Process p = Process::StartCommandLine("c:\\tools\\SCANNER.EXE exit 4");
  ASSERT_TRUE(p);
  p.Wait();
  int code = 0;
  ASSERT_TRUE(p.GetExitCode(&code));
  EXPECT_EQ(code, 4);
}
