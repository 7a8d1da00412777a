// The array analysis's passes and the bitmap writer on a synthetic 8192 x
// 8192 two-channel slide of 40,000 elements, each timed against a plain
// pass over the same data in the same run: a memcpy of the image, a sum of
// the pixels the isolated-pixel clamp reads, the bitmap's bytes made from
// the pixels' top bits over the writer's threads and written, and copying
// and sorting every element window.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BestOf.h"
#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Localise.h"
#include "imageanalysis/duroviv/Results.h"
#include "imageanalysis/duroviv/RunDriver.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Services.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"

#include "NeighbourhoodSum.h"

namespace {

using namespace duroviv;

// The floor of the bitmap writer: the file's rows made over the writer's
// threads from the image's rows, bottom row first, two pixels to a byte
// (each pixel's top four bits standing for its code), and written in one
// fwrite. It loads and stores what the writer does and writes its bytes,
// so the writer's ratio to it is its codes and its pieces of writing, and
// both scale alike with the cores and the memory's bandwidth.
bool BitmapFloor(const Image16& image, std::vector<std::uint8_t>& bytes, const std::string& path) {
  const int w = image.Width(), h = image.Height();
  const std::size_t rowBytes = static_cast<std::size_t>((w + 7) / 8) * 4;
  bytes.resize(118 + rowBytes * h);
  duroviv::bench::PlainRowBands(h, 16, [&](int r0, int r1) {
    // A local count, which the byte stores cannot alias.
    const int pairs = w / 2;
    for (int r = r0; r < r1; ++r) {
      const std::uint16_t* src = image.Row(h - 1 - r);
      std::uint8_t* dst = bytes.data() + 118 + rowBytes * r;
      // A pair of pixels as one word, the first in its low half.
      for (int i = 0; i < pairs; ++i) {
        std::uint32_t pair;
        std::memcpy(&pair, src + 2 * i, 4);
        dst[i] = static_cast<std::uint8_t>((pair >> 8 & 0xF0) | pair >> 28);
      }
      std::fill(dst + pairs, dst + rowBytes, 0);
    }
  });
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

// The floor of the grid backgrounds: both channels and the labels of the
// grid's area loaded in row bands on as many plain threads, and only summed:
// the pass's memory traffic without its choice of the unlabelled pixels.
std::uint64_t GridLoads(const std::int32_t* labels, int x0, int x1, int y0, int y1) {
  const Image16& c1 = Channel1Image();
  const Image16& c2 = Channel2Image();
  std::atomic<std::uint64_t> total{0};
  duroviv::bench::PlainRowBands(y1 - y0 + 1, 64, [&](int b0, int b1) {
    std::uint64_t sum = 0;
    for (int y = y0 + b0; y < y0 + b1; ++y) {
      const std::uint16_t* p1 = c1.Row(y);
      const std::uint16_t* p2 = c2.Row(y);
      const std::int32_t* l = labels + static_cast<std::size_t>(y) * c1.Width();
      std::uint64_t row = 0;
      for (int x = x0; x <= x1; ++x) row += p1[x] + p2[x] + static_cast<std::uint32_t>(l[x]);
      sum += row;
    }
    total += sum;
  });
  return total;
}

// Each step's limit, from its own figures.
double Limit(const std::string& name) {
  static const std::map<std::string, double> limits = {
      // Measured over 3 runs: 1.1 to 1.3; the limit is a quarter past the worst.
      {"isolated-pixel clamp", 1.7},
      // Measured over 3 runs: 0.68 to 1.4; the limit is a quarter past the worst.
      {"composite maximum", 1.8},
      // Measured over 3 runs: 0.84 to 2.4; the limit is a quarter past the worst.
      {"BackgroundStats", 3.1},
      // Measured over 3 runs: 0.74 to 0.83; the limit is a quarter past the worst.
      {"CorrectBg grid backgrounds", 1.1},
      // Measured over 3 runs: 0.83 to 1.1; the limit is a quarter past the worst.
      {"WriteBmp", 1.5},
      // Measured over 3 runs: 0.4 to 0.45; the limit is a quarter past the worst.
      {"AnalyzeElm, all elements", 0.57},
  };
  return limits.at(name);
}

}  // namespace

using namespace duroviv;
using duroviv::bench::Best;
using duroviv::bench::Neighbourhood;
using duroviv::bench::NeighbourhoodSum;
using duroviv::bench::Seconds;
using duroviv::bench::Timing;

int main() {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  Modes().unattended = true;
  const int N = 8192, pitch = 40, spots = 200, radius = 6, origin = 100;
  Image16& ch1 = Channel1Image();
  Image16& ch2 = Channel2Image();
  Image16 copy, target;
  if (!ch1.Allocate(N, N) || !ch2.Allocate(N, N) || !copy.Allocate(N, N) || !target.Allocate(N, N) ||
      !SizeWorkImage()) {
    std::puts("not enough memory");
    return 1;
  }
  std::int32_t* labels = LabelImage();
  std::uint32_t seed = 4242;
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int gx = (x - origin + pitch / 2) / pitch, gy = (y - origin + pitch / 2) / pitch;
      const int dx = x - origin - gx * pitch, dy = y - origin - gy * pitch;
      const bool spot = x >= origin - pitch / 2 && y >= origin - pitch / 2 && gx < spots && gy < spots &&
                        dx * dx + dy * dy <= radius * radius;
      ch1.At(x, y) = static_cast<std::uint16_t>(150 + (seed >> 26) + (spot ? 5000 + (seed & 1023) : 0));
      ch2.At(x, y) = static_cast<std::uint16_t>(140 + ((seed >> 10) & 63) + (spot ? 2500 + (seed & 511) : 0));
      labels[static_cast<std::size_t>(y) * N + x] = spot ? gy * spots + gx + 1 : 0;
    }
  SlideDocument& doc = Document();
  Geometry& g = doc.grid.geometry;
  g.NumAryHorz = g.NumAryVert = 1;
  g.NumElmHorz = g.NumElmVert = spots;
  doc.grid.grids = {
      {double(origin), double(origin), double(origin + (spots - 1) * pitch), double(origin + (spots - 1) * pitch)}};
  Blobs().blobs.assign(spots * spots + 1, ElementBlob());
  auto& elements = Analysis().elements;
  elements.assign(spots * spots, ElementMeasurement());
  for (int k = 0; k < spots * spots; ++k) elements[k].label = k + 1;
  SlideAnalysis& a = Analysis();
  BackgroundStats(ch1, a.mean1, a.spread1);
  BackgroundStats(ch2, a.mean2, a.spread2);
  const std::vector<std::int32_t> savedLabels(labels, labels + static_cast<std::size_t>(N) * N);
  const std::vector<std::uint16_t> saved1(ch1.Pixels(), ch1.Pixels() + ch1.PixelCount());
  const std::vector<std::uint16_t> saved2(ch2.Pixels(), ch2.Pixels() + ch2.PixelCount());
  const std::string bmp = (platform::TempDirectory() / "bench.bm1").string();
  const std::string raw = (platform::TempDirectory() / "bench.raw").string();
  std::vector<std::uint8_t> bytes(118 + static_cast<std::size_t>((N + 7) / 8) * 4 * N, 0x5A);

  const auto none = [] {};
  const double memcpy16 = Best(3, none, [&] { std::memcpy(copy.Pixels(), ch1.Pixels(), 2 * copy.PixelCount()); });
  // What other programs left to be written goes out first, so that the
  // writes below meet a settled page cache.
  ::sync();
  const double fwriteAll = Best(3, none, [&] {
    std::FILE* f = std::fopen(raw.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  });
  // The same windows AnalyzeElm looks at, copied out and sorted.
  const double windows = Best(3, none, [&] {
    std::vector<std::uint16_t> v1, v2;
    ForEachPosition([&](int, double x, double y, double px, double py) {
      const int x0 = std::max(0, int(x - px / 2)), x1 = std::min(N - 1, int(x + px / 2 + 0.5));
      const int y0 = std::max(0, int(y - py / 2)), y1 = std::min(N - 1, int(y + py / 2 + 0.5));
      v1.clear(), v2.clear();
      for (int yy = y0; yy <= y1; ++yy) {
        v1.insert(v1.end(), ch1.Row(yy) + x0, ch1.Row(yy) + x1 + 1);
        v2.insert(v2.end(), ch2.Row(yy) + x0, ch2.Row(yy) + x1 + 1);
      }
      std::sort(v1.begin(), v1.end());
      std::sort(v2.begin(), v2.end());
      return true;
    });
  });
  auto restore = [&] {
    std::copy(savedLabels.begin(), savedLabels.end(), labels);
    std::copy(saved1.begin(), saved1.end(), ch1.Pixels());
    std::copy(saved2.begin(), saved2.end(), ch2.Pixels());
  };
  struct Case {
    std::string name;
    double reference;
    const char* against;
    std::function<void()> prepare, work;
    // When set, timed in turns with the step instead of the reference, as
    // the median of each round's own ratio: both passes of a round meet the
    // same load and the same state of the page cache.
    std::function<void()> plain = nullptr;
  };
  double mean = 0, spread = 0;
  bool written = true;
  std::uint64_t gridSum = 0;
  const std::vector<Case> cases = {
      {"isolated-pixel clamp", memcpy16, "3x3 sum", none, [&] { SpikeFilter(ch1, target); },
       // The 3x3 window it reads, over its row bands and threads.
       [&] {
         NeighbourhoodSum(ch1, copy, Neighbourhood{3, 3, true}, 16);
       }},
      {"composite maximum", memcpy16, "memcpy", none, [&] { CompositeMaximum(ch1, ch2, target); }},
      {"BackgroundStats", memcpy16, "memcpy", none, [&] { BackgroundStats(ch1, mean, spread); }},
      {"CorrectBg grid backgrounds", memcpy16, "summed loads", none, [&] { GridBackgrounds(); },
       // The grid's area as GridBackgrounds takes it: half a pitch before each corner.
       [&] {
         gridSum = GridLoads(labels, origin - pitch / 2, origin + (spots - 1) * pitch - pitch / 2, origin - pitch / 2,
                             origin + (spots - 1) * pitch - pitch / 2);
       }},
      {"WriteBmp", fwriteAll, "top-bit bytes written", none, [&] { written = WriteBmp(ch1, bmp) == 1 && written; },
       [&] { written = BitmapFloor(ch1, bytes, raw) && written; }},
      {"AnalyzeElm, all elements", windows, "window sort", restore,
       [&] {
         ForEachPosition([&](int k, double x, double y, double px, double py) {
           return AnalyzeElm(elements, x, y, px, py, k) == 1;
         });
       }},
  };
  std::printf("memcpy 16-bit %.1f ms, fwrite %.1f ms, window copy and sort %.1f ms, %d threads\n", memcpy16 * 1e3,
              fwriteAll * 1e3, windows * 1e3, FilterThreads());
  bool ok = true;
  for (const auto& c : cases) {
    if (c.plain) {
      double t = 0, plain = 0, ratio = 0;
      if (!arrabel::testing::AlternatingRatio(
              9, [&] { return Seconds(c.work); }, [&] { return Seconds(c.plain); }, t, plain, ratio)) {
        std::printf("%s: not timed\n", c.name.c_str());
        return 1;
      }
      const bool pass = arrabel::testing::AtMost(c.name + ", times " + c.against, ratio, Limit(c.name));
      ok = ok && pass;
      std::printf("%-28s %8.1f ms  %5.2fx %s of %.1f ms (limit %.3gx) %s  [%.2fx %s]\n", c.name.c_str(), t * 1e3, ratio,
                  c.against, plain * 1e3, Limit(c.name), pass ? "ok" : "TOO SLOW", t / c.reference,
                  c.reference == fwriteAll ? "one fwrite" : "a one-thread memcpy");
      continue;
    }
    const Timing t{Best(3, c.prepare, c.work), c.reference};
    const bool pass = arrabel::testing::AtMost(c.name + ", times " + c.against, t.Ratio(), Limit(c.name));
    ok = ok && pass;
    std::printf("%-28s %8.1f ms  %5.2fx %s (limit %.3gx) %s\n", c.name.c_str(), t.time * 1e3, t.Ratio(), c.against,
                Limit(c.name), pass ? "ok" : "TOO SLOW");
  }
  std::printf("slide background %.1f +- %.0f, element 1 signal %d over %d pixels (grid sum %llu)\n", mean, spread,
              elements[0].fgMean1, elements[0].fgCount1, static_cast<unsigned long long>(gridSum));
  if (!written) {
    std::puts("a bitmap was not written");
    return 1;
  }
  std::remove(bmp.c_str());
  std::remove(raw.c_str());
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  return ok ? 0 : 1;
}
