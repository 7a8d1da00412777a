// The session program waits past the launcher for the main program it
// started, and ends with the main program's exit status.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/core/Paths.h"
#include "testing/Testing.h"

namespace fs = std::filesystem;

namespace {

// A stand-in for the main program: a shell under the main program's name.
std::string MainProgramStandIn() {
  const fs::path link = platform::TempDirectory() / "Tessaly";
  if (!fs::exists(link)) fs::create_symlink("/bin/sh", link);
  return link.string();
}

}  // namespace

TEST(SessionProgram, EndsWithTheMainProgramsStatusOnceItEnds) {
  const std::string main = MainProgramStandIn();
  struct Case {
    const char* launcher;  // shell text; $M is the main program
    int status;
    const char* output;
  };
  const Case cases[] = {
      // The launcher ends with 1 once it reached the main program, which
      // goes on and ends by itself.
      {"\"$M\" -c 'sleep 0.3; echo main ended; exit 0' & exit 1", 0, "main ended\n"},
      {"\"$M\" -c 'sleep 0.3; echo main failed; exit 7' & exit 1", 7, "main failed\n"},
      {"\"$M\" -c 'kill -TERM $$; sleep 1' & exit 1", 128 + 15, ""},
      // No main program: a refused set-up (0) or a failed launcher.
      {"exit 0", 0, ""},
      {"echo cannot launch; exit 3", 3, "cannot launch\n"},
  };
  for (const Case& c : cases) {
    std::string output;
    const int status = arrabel::testing::RunProgram(
        {SESSION_PROGRAM, "/bin/sh", "-c", std::string("M='") + main + "'; " + c.launcher}, &output);
    EXPECT_EQ(status, c.status) << c.launcher << "\n" << output;
    EXPECT_EQ(output, c.output) << c.launcher;
  }
}

TEST(SessionProgram, DoesNotWaitForWhatTheMainProgramLeftRunning) {
  const std::string main = MainProgramStandIn();
  const auto start = std::chrono::steady_clock::now();
  std::string output;
  const int status = arrabel::testing::RunProgram(
      {SESSION_PROGRAM, "/bin/sh", "-c",
       "\"" + main + "\" -c 'sleep 20 >/dev/null 2>&1 & sleep 0.2; exit 4' >/dev/null 2>&1 & exit 1"},
      &output);
  EXPECT_EQ(status, 4) << output;
  // Back before what was left running ends.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(SessionProgram, SaysHowToCallIt) {
  std::string output;
  EXPECT_EQ(arrabel::testing::RunProgram({SESSION_PROGRAM}, &output), 2);
  EXPECT_NE(output.find("usage: arrabel-session"), std::string::npos) << output;
  EXPECT_EQ(arrabel::testing::RunProgram({SESSION_PROGRAM, "/no/such/launcher"}, &output), 127);
}
