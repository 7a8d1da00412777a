// The benchmark phase of scripts/test over a small ctest folder of its own:
// only a measured run within its limit passes, and the closing table says
// what each benchmark's runs did.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/Paths.h"
#include "testing/Testing.h"

namespace {

namespace fs = std::filesystem;

struct Phase {
  int status;
  std::string output;
};

// Registers the probe as a benchmark in a ctest folder of its own, beside a
// fixture it requires as the real benchmarks require the test cluster, and
// runs the benchmark phase there; `slow` makes the probe's product side twice
// as slow.
Phase RunPhase(const std::vector<std::string>& outcomes, bool slow = false) {
  const fs::path dir = platform::TempDirectory() / ("phase-" + std::to_string(std::rand()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string command = "\"" ARRABEL_BENCH_PROBE "\" \"" + (dir / "state").string() + "\"";
  for (const auto& o : outcomes) command += " " + o;
  std::ofstream(dir / "CTestTestfile.cmake")
      << "add_test(probe_cluster_start true)\n"
      << "set_tests_properties(probe_cluster_start PROPERTIES FIXTURES_SETUP probecluster LABELS db)\n"
      << "add_test(bench_probe " << command << ")\n"
      << "set_tests_properties(bench_probe PROPERTIES LABELS bench FIXTURES_REQUIRED probecluster)\n";
  // The probe measures on any load: the test must not depend on the machine.
  setenv("ARRABEL_BENCH_ANY_LOAD", "1", 1);
  if (slow)
    setenv("ARRABEL_BENCH_PROBE_SLOW", "1", 1);
  else
    unsetenv("ARRABEL_BENCH_PROBE_SLOW");
  Phase phase;
  phase.status = arrabel::testing::RunProgram(
      {"bash", (arrabel::testing::SourceDir() / "scripts" / "bench-phase").string(), dir.string(), "1"}, &phase.output);
  return phase;
}

// The table's row of the probe (its test named as its program, as every
// benchmark's is, which the table goes by), whitespace folded.
std::string ProbeRow(const std::string& output) {
  const auto at = output.rfind("\nbench_probe ");
  if (at == std::string::npos) return "";
  std::string row, line = output.substr(at + 1, output.find('\n', at + 1) - at - 1);
  bool space = false;
  for (char c : line) {
    if (c == ' ') {
      space = true;
      continue;
    }
    if (space && !row.empty()) row += ' ';
    space = false;
    row += c;
  }
  return row;
}

// The table's closing count of benchmarks.
std::string CountLine(const std::string& output) {
  const auto at = output.rfind(" benchmarks, ");
  if (at == std::string::npos) return "";
  const auto start = output.rfind('\n', at) + 1;
  return output.substr(start, output.find('\n', at) - start);
}

// A row against its expected form, in which one "*" stands for a measured
// figure.
bool RowMatches(const std::string& row, const std::string& expected) {
  const auto star = expected.find('*');
  if (star == std::string::npos) return row == expected;
  const std::string head = expected.substr(0, star), tail = expected.substr(star + 1);
  return row.size() >= head.size() + tail.size() && row.compare(0, head.size(), head) == 0 &&
         row.compare(row.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(BenchPhase, OnlyAMeasuredRunWithinItsLimitPasses) {
  struct Case {
    std::vector<std::string> outcomes;
    bool passes;
    const char* row;  // result, runs, measured, failed, skipped, figures
  } cases[] = {
      {{"pass"}, true, "bench_probe passed 1 1 0 0 probe ratio 1.2 (at most 1.5)"},
      {{"fail", "pass"}, true, "bench_probe passed 2 2 1 0 probe ratio 1.2 (at most 1.5)"},
      // A failure that then meets a busy machine stays a failure.
      {{"fail", "skip"}, false, "bench_probe FAILED 3 1 1 2 probe ratio 2 (at most 1.5, fails)"},
      {{"skip"}, false, "bench_probe FAILED 3 0 0 3 (no figures written)"},
      {{"fail"}, false, "bench_probe FAILED 3 3 3 0 probe ratio 2 (at most 1.5, fails)"},
      // A run that passes with nothing held against a limit shows nothing.
      {{"silent"}, false, "bench_probe FAILED 1 1 0 0 passed with no figures written"},
      // A floor that took no time gives no ratio, not one of 0 that holds.
      {{"nofloor"}, false, "bench_probe FAILED 3 3 3 0 (no figures written)"},
  };
  for (const auto& c : cases) {
    const Phase phase = RunPhase(c.outcomes);
    SCOPED_TRACE(phase.output);
    EXPECT_EQ(phase.status == 0, c.passes);
    EXPECT_EQ(ProbeRow(phase.output), c.row);
    // The fixture the probe requires runs with it and is no benchmark.
    EXPECT_EQ(CountLine(phase.output),
              c.passes ? "1 benchmarks, 1 of them passed and 0 failed" : "1 benchmarks, 0 of them passed and 1 failed");
  }
}

TEST(BenchPhase, AFloorThatTookNoTimeSaysSo) {
  const Phase phase = RunPhase({"nofloor"});
  EXPECT_NE(phase.output.find("the second pass took no measurable time"), std::string::npos) << phase.output;
}

// The probe measured for real: its product side against the same work done
// plainly passes, and made twice as slow fails every run of the phase.
TEST(BenchPhase, AProductTwiceAsSlowFailsEveryRun) {
  struct Case {
    bool slow;
    bool passes;
    const char* row;
  } cases[] = {
      {false, true, "bench_probe passed 1 1 0 0 probe ratio * (at most 1.5)"},
      {true, false, "bench_probe FAILED 3 3 3 0 probe ratio * (at most 1.5, fails)"},
  };
  for (const auto& c : cases) {
    const Phase phase = RunPhase({"measure"}, c.slow);
    SCOPED_TRACE(phase.output);
    EXPECT_EQ(phase.status == 0, c.passes);
    const std::string row = ProbeRow(phase.output);
    EXPECT_TRUE(RowMatches(row, c.row)) << row;
  }
}

TEST(BenchPhase, NoBenchmarkOfTheBuildCountsASkipAsAPass) {
  std::string list;
  ASSERT_EQ(arrabel::testing::RunProgram(
                {"ctest", "--test-dir", ARRABEL_BUILD_DIR, "-L", "bench", "--show-only=json-v1"}, &list),
            0);
  EXPECT_NE(list.find("\"name\" : \"seekwell_bench\""), std::string::npos) << "the build's benchmarks are listed";
  EXPECT_EQ(list.find("SKIP_RETURN_CODE"), std::string::npos);
}

}  // namespace
