// A benchmark that the harness's own test runs under ctest: what each of its
// runs does is read from a script of outcomes, one a run, with the run's
// number kept in a state file beside it. "fail", "skip" and "pass" give a
// fixed figure (or none); "measure" times a product side against its floor,
// the same sum over a buffer, and holds the ratio to 1.5: the product side
// sums once, or twice with ARRABEL_BENCH_PROBE_SLOW=1 (a product twice as
// slow); "nofloor" measures against a floor that takes no time; "silent"
// passes with no figure.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "testing/Bench.h"

namespace {

constexpr double kLimit = 1.5;

// The sum over the buffer, kept from the optimiser through a volatile sink.
volatile std::uint64_t g_sink = 0;

double TimedSums(const std::vector<std::uint32_t>& buffer, int times) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < times; ++i) g_sink = g_sink + std::accumulate(buffer.begin(), buffer.end(), std::uint64_t{0});
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Measure(bool floorTakesTime) {
  const char* slow = std::getenv("ARRABEL_BENCH_PROBE_SLOW");
  const int productSums = slow && std::string(slow) == "1" ? 2 : 1;
  std::vector<std::uint32_t> buffer(1 << 22);
  std::iota(buffer.begin(), buffer.end(), 1u);
  // A pass of a few sums, long beside a scheduler's time slice, after one
  // unmeasured pass of each that brings the buffer into the caches.
  constexpr int kSums = 4;
  TimedSums(buffer, kSums * productSums);
  TimedSums(buffer, kSums);
  double product = -1, floor = -1, ratio = -1;
  if (!arrabel::testing::AlternatingRatio(
          21, [&] { return TimedSums(buffer, kSums * productSums); },
          [&] { return floorTakesTime ? TimedSums(buffer, kSums) : 0.0; }, product, floor, ratio))
    return 1;
  return arrabel::testing::AtMost("probe ratio", ratio, kLimit) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string state = argv[1];
  int run = 0;
  std::ifstream(state) >> run;
  std::ofstream(state) << run + 1;
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  const std::string outcome = run + 2 < argc ? argv[run + 2] : argv[argc - 1];
  if (outcome == "skip") return arrabel::testing::Skipped("the probe's scripted skip");
  if (outcome == "measure" || outcome == "nofloor") return Measure(outcome == "measure");
  if (outcome == "silent") return 0;
  return arrabel::testing::AtMost("probe ratio", outcome == "pass" ? 1.2 : 2.0, kLimit) ? 0 : 1;
}
