// The filters of the preprocessing on a synthetic 8192 x 8192 slide, each
// timed against a copy of the same image in the same run, made over the same
// row bands and threads as the filters, so that a limit holds alike on 2
// cores and on 8.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BestOf.h"
#include "imageanalysis/duroviv/Frames.h"
#include "imageanalysis/duroviv/Image16.h"
#include "testing/Bench.h"

using namespace duroviv;
using duroviv::bench::Best;
using duroviv::bench::Timing;
using duroviv::bench::WithinLimit;

int main() {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  const int N = 8192;
  Image16 slide, other, out, binary, work;
  if (!slide.Allocate(N, N) || !other.Allocate(N, N) || !out.Allocate(N, N) || !binary.Allocate(N, N) ||
      !work.Allocate(N, N)) {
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
  const auto memcpyImage = [&] {
    ForRowBands(N, 16, [&](int y0, int y1) {
      std::memcpy(out.Row(y0), slide.Row(y0), 2 * static_cast<std::size_t>(N) * (y1 - y0));
    });
  };
  const double copy = Best(
      3, [] {}, memcpyImage);
  const double oneThread = Best(
      3, [] {}, [&] { std::memcpy(out.Pixels(), slide.Pixels(), 2 * slide.PixelCount()); });
  struct Case {
    std::string name;
    double limit;
    std::function<void()> prepare, work;
  };
  const auto none = [] {};
  RegionFiller filler;
  FrameRegion region{0, 0, N, N, work.Pixels(), N, nullptr};
  const std::vector<Case> cases = {
      {"Median3x3", 3, none, [&] { Median3x3(slide, out); }},
      {"isolated-pixel clamp", 3, none, [&] { SpikeFilter(slide, out); }},
      {"subtract", 3, [&] { out.CopyFrom(slide); }, [&] { out.SubtractClip(other); }},
      {"GaussianSmooth 1.5", 3, none, [&] { GaussianSmooth(slide, out, 1.5); }},
      {"Erode5x5", 3, none, [&] { Erode5x5(slide, out); }},
      {"Dilate5x5", 3, none, [&] { Dilate5x5(slide, out); }},
      {"erosion 3x3 square", 3, none, [&] { GreyMorphology(slide, out, 3, 0, 1); }},
      {"dilation 3x3 square", 3, none, [&] { GreyMorphology(slide, out, 3, 1, 1); }},
      {"LabelRegions", 3, [&] { work.CopyFrom(binary); },
       [&] { filler.LabelRegions(region, 5, 400, true, false, true); }},
      {"erosion disc 69", 10, none, [&] { GreyMorphology(slide, out, 69, 0, 0); }},
      {"dilation disc 69", 10, none, [&] { GreyMorphology(slide, out, 69, 1, 0); }},
  };
  std::printf("banded memcpy of %dx%d 16-bit: %.1f ms over %d threads (one thread %.1f ms)\n", N, N, copy * 1e3,
              FilterThreads(), oneThread * 1e3);
  bool ok = true;
  for (const auto& c : cases) {
    // A try after the first has its memcpy measured again beside it.
    int tries = 0;
    const Timing t = WithinLimit(3, c.limit, [&] {
      const double reference = tries++ == 0 ? copy : Best(3, none, memcpyImage);
      return Timing{Best(2, c.prepare, c.work), reference};
    });
    const bool pass = t.Ratio() <= c.limit;
    ok = ok && pass;
    std::printf("%-22s %8.1f ms  %5.2fx memcpy (limit %.0fx) %s%s\n", c.name.c_str(), t.time * 1e3, t.Ratio(), c.limit,
                pass ? "ok" : "TOO SLOW", tries > 1 ? (" (" + std::to_string(tries) + " tries)").c_str() : "");
  }
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  return ok ? 0 : 1;
}
