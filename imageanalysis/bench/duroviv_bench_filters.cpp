// The filters of the preprocessing on a synthetic 8192 x 8192 slide, each
// timed in the same run against a plain pass that reads the same pixels
// around each pixel in row bands on as many plain threads and only sums them,
// so that a limit holds alike on 2 cores and on 8 and whatever the memory's
// bandwidth. The ratio to a copy is printed beside it.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BestOf.h"
#include "NeighbourhoodSum.h"
#include "imageanalysis/duroviv/Frames.h"
#include "imageanalysis/duroviv/Image16.h"
#include "testing/Bench.h"

using namespace duroviv;
using arrabel::testing::AlternatingRatio;
using duroviv::bench::Best;
using duroviv::bench::Neighbourhood;
using duroviv::bench::NeighbourhoodSum;

namespace {

// Each filter's limit, from its own figures.
double Limit(const std::string& name) {
  static const std::map<std::string, double> limits = {
      // Measured over 4 runs: 0.95 to 1.54; the limit is a quarter past the worst.
      {"Median3x3", 1.9},
      // Measured over 3 runs: 1 to 1.3; the limit is a quarter past the worst.
      {"isolated-pixel clamp", 1.7},
      // Measured over 3 runs: 1 to 1.4; the limit is a quarter past the worst.
      {"subtract", 1.8},
      // Measured over 3 runs: 1.2 to 1.7; the limit is a quarter past the worst.
      {"GaussianSmooth 1.5", 2.1},
      // Measured over 3 runs: 0.66 to 0.82; the limit is a quarter past the worst.
      {"Erode5x5", 1.1},
      // Measured over 3 runs: 0.42 to 0.84; the limit is a quarter past the worst.
      {"Dilate5x5", 1.1},
      // Measured over 3 runs: 0.74 to 1.1; the limit is a quarter past the worst.
      {"erosion 3x3 square", 1.4},
      // Measured over 3 runs: 0.64 to 0.96; the limit is a quarter past the worst.
      {"dilation 3x3 square", 1.3},
      // Measured over 3 runs: 0.71 to 1.1; the limit is a quarter past the worst.
      {"LabelRegions", 1.5},
      // Measured over 3 runs: 2.9 to 3.3; the limit is a quarter past the worst.
      {"erosion disc 69", 4.1},
      // Measured over 4 runs: 2.9 to 4.53; the limit is a quarter past the worst.
      {"dilation disc 69", 5.7},
  };
  return limits.at(name);
}

}  // namespace

int main() {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  const int N = 8192;
  Image16 slide, other, out, binary, work, sums;
  if (!slide.Allocate(N, N) || !other.Allocate(N, N) || !out.Allocate(N, N) || !binary.Allocate(N, N) ||
      !work.Allocate(N, N) || !sums.Allocate(N, N)) {
    std::puts("not enough memory");
    return 1;
  }
  // Background with noise, bright elements on a 16-pixel pitch.
  std::uint32_t seed = 12345;
  for (int y = 0; y < N; ++y) {
    std::uint16_t* s = slide.Row(y);
    std::uint16_t* o = other.Row(y);
    std::uint16_t* b = binary.Row(y);
    for (int x = 0; x < N; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int dx = x % 16 - 8, dy = y % 16 - 8;
      const bool element = dx * dx + dy * dy <= 16;
      s[x] = static_cast<std::uint16_t>(200 + (seed >> 24) + (element ? 3000 : 0));
      o[x] = static_cast<std::uint16_t>(150 + ((seed >> 16) & 255));
      b[x] = element ? 1 : 0;
    }
  }
  const auto none = [] {};
  const auto memcpyImage = [&] {
    duroviv::bench::PlainRowBands(N, 16, [&](int y0, int y1) {
      std::memcpy(out.Row(y0), slide.Row(y0), 2 * static_cast<std::size_t>(N) * (y1 - y0));
    });
  };
  const double copy = Best(3, none, memcpyImage);
  const double oneThread = Best(3, none, [&] { std::memcpy(out.Pixels(), slide.Pixels(), 2 * slide.PixelCount()); });
  // Each filter is held against a sum of the pixels it reads around each
  // pixel, over its own row bands: a ratio of its arithmetic to its loads.
  struct Case {
    std::string name;
    Neighbourhood reads;
    int minRows;
    std::function<void()> prepare, work;
  };
  RegionFiller filler;
  FrameRegion region{0, 0, N, N, work.Pixels(), N, nullptr};
  const int gaussTaps = static_cast<int>(MakeGaussKernel(1.5).taps.size());
  const std::vector<Case> cases = {
      {"Median3x3", {3, 3, true}, 16, none, [&] { Median3x3(slide, out); }},
      {"isolated-pixel clamp", {3, 3, true}, 16, none, [&] { SpikeFilter(slide, out); }},
      {"subtract", {1, 1}, 16, [&] { out.CopyFrom(slide); }, [&] { out.SubtractClip(other); }},
      {"GaussianSmooth 1.5",
       {gaussTaps, gaussTaps, false, true},
       4 * gaussTaps,
       none,
       [&] { GaussianSmooth(slide, out, 1.5); }},
      {"Erode5x5", {5, 5}, 32, none, [&] { Erode5x5(slide, out); }},
      {"Dilate5x5", {5, 5}, 32, none, [&] { Dilate5x5(slide, out); }},
      {"erosion 3x3 square", {3, 3}, 12, none, [&] { GreyMorphology(slide, out, 3, 0, 1); }},
      {"dilation 3x3 square", {3, 3}, 12, none, [&] { GreyMorphology(slide, out, 3, 1, 1); }},
      {"LabelRegions",
       {3, 3},
       64,
       [&] { work.CopyFrom(binary); },
       [&] { filler.LabelRegions(region, 5, 400, true, false, true); }},
      {"erosion disc 69", {69, 1}, 4 * 69, none, [&] { GreyMorphology(slide, out, 69, 0, 0); }},
      {"dilation disc 69", {69, 1}, 4 * 69, none, [&] { GreyMorphology(slide, out, 69, 1, 0); }},
  };
  std::printf("banded memcpy of %dx%d 16-bit: %.1f ms over %d threads (one thread %.1f ms)\n", N, N, copy * 1e3,
              FilterThreads(), oneThread * 1e3);
  const auto timed = [](const std::function<void()>& prepare, const std::function<void()>& work) {
    prepare();
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  bool ok = true;
  for (const auto& c : cases) {
    const auto reference = [&] { NeighbourhoodSum(slide, sums, c.reads, c.minRows); };
    double filter = 0, plain = 0, ratio = 0;
    // The median of each round's own ratio: both passes of a round meet the same load.
    if (!AlternatingRatio(
            9, [&] { return timed(c.prepare, c.work); }, [&] { return timed(none, reference); }, filter, plain,
            ratio)) {
      std::printf("%s: not timed\n", c.name.c_str());
      return 1;
    }
    const bool pass = arrabel::testing::AtMost(c.name + ", times its plain sum", ratio, Limit(c.name));
    ok = ok && pass;
    std::printf("%-22s %8.1f ms  %5.2fx a %2d-load sum of %.1f ms (limit %.3gx) %s  [%.1fx memcpy]\n", c.name.c_str(),
                filter * 1e3, ratio, c.reads.Loads(), plain * 1e3, Limit(c.name), pass ? "ok" : "TOO SLOW",
                filter / copy);
  }
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  return ok ? 0 : 1;
}
