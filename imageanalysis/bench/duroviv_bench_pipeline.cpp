// Localisation and the parsed element file on a synthetic 8192 x 8192
// two-channel slide of 40,000 spots, each step timed against a plain pass
// over the same data in the same run.
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BestOf.h"
#include "imageanalysis/duroviv/Autogrid.h"
#include "imageanalysis/duroviv/Image16.h"
#include "imageanalysis/duroviv/Localise.h"
#include "imageanalysis/duroviv/ParFile.h"
#include "imageanalysis/duroviv/Scans.h"
#include "testing/Bench.h"

using namespace duroviv;
using duroviv::bench::Best;
using duroviv::bench::Seconds;

namespace {

// The floor of the bit packing: every pixel loaded as the packing loads
// it, in row bands on as many plain threads, and one word stored for every
// 32 pixels (their OR). It is the packing's memory traffic without the
// placing of its bits, and scales with the cores and the memory's
// bandwidth as the packing does.
void PackingLoads(const Image16& image, std::vector<std::uint32_t>& words) {
  const int perRow = (image.Width() + 31) / 32, full = image.Width() / 32;
  words.resize(static_cast<std::size_t>(perRow) * image.Height());
  duroviv::bench::PlainRowBands(image.Height(), 64, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const std::uint16_t* p = image.Row(y);
      std::uint32_t* out = words.data() + static_cast<std::size_t>(y) * perRow;
      for (int w = 0; w < full; ++w) {
        std::uint32_t any = 0;
        for (int b = 0; b < 32; ++b) any |= p[w * 32 + b];
        out[w] = any;
      }
      for (int w = full; w < perRow; ++w) out[w] = p[w * 32];
    }
  });
}

// Each step's limit, from its own figures.
double Limit(const std::string& name) {
  static const std::map<std::string, double> limits = {
      // Measured over 3 runs: 0.5 to 2; the limit is a quarter past the worst.
      {"AutoCutoffLevel", 2.5},
      // Measured over 5 runs on 8 processors: 0.78 to 0.94, on 2: 0.97 to 1.13; the limit is a quarter past the worst.
      {"ApplyCutoff", 1.4},
      // Measured over 3 runs: 0.56 to 0.8, over 5 on 2 processors: 0.97 to 1.08; the limit is a quarter past the worst.
      {"bit packing", 1.35},
      // Measured over 3 runs: 0.77 to 0.89, over 5 on 2 processors: 1.02 to 1.16; the limit is a quarter past the worst.
      {"LabelComponents", 1.45},
      // Measured over 3 runs: 1.1 to 1.1, over 5 on 2 processors: 1.11 to 1.32; the limit is a quarter past the worst.
      {"blob accumulation", 1.65},
      // Measured over 3 runs: 2 to 3.9; the limit is a quarter past the worst.
      {"FindArrayEdge", 4.9},
      // Measured over 3 runs: 1.4 to 2; the limit is a quarter past the worst.
      {".par encoding", 2.5},
  };
  return limits.at(name);
}

}  // namespace

int main() {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  const int N = 8192, pitch = 40, spots = 200, radius = 6, origin = 100;
  Image16& ch1 = Channel1Image();
  Image16& ch2 = Channel2Image();
  Image16 composite, cut, copy;
  std::vector<std::int32_t> labels(static_cast<std::size_t>(N) * N), labelsCopy(labels.size());
  if (!ch1.Allocate(N, N) || !ch2.Allocate(N, N) || !composite.Allocate(N, N) || !cut.Allocate(N, N) ||
      !copy.Allocate(N, N)) {
    std::puts("not enough memory");
    return 1;
  }
  std::uint32_t seed = 4242;
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int gx = (x - origin + pitch / 2) / pitch, gy = (y - origin + pitch / 2) / pitch;
      const int dx = x - origin - gx * pitch, dy = y - origin - gy * pitch;
      const bool spot = x >= origin - pitch / 2 && y >= origin - pitch / 2 && gx < spots && gy < spots &&
                        dx * dx + dy * dy <= radius * radius;
      ch1.At(x, y) = static_cast<std::uint16_t>(150 + (seed >> 26) + (spot ? 5000 : 0));
      ch2.At(x, y) = static_cast<std::uint16_t>(140 + ((seed >> 10) & 63) + (spot ? 2500 : 0));
      composite.At(x, y) = std::max(ch1.At(x, y), ch2.At(x, y));
    }
  const int level = AutoCutoffLevel(composite);
  ApplyCutoff(composite, cut, level);
  BitImage bits;
  PackBits(cut, bits);
  std::vector<std::uint32_t> packingLoads;
  const int count = LabelComponents(bits, labels.data(), 4);
  std::vector<ElementBlob> blobs;
  std::printf("cut-off %d, %d labels (spots %d)\n", level, count, spots * spots);
  if (count != spots * spots) {
    std::puts("the slide's spots were not all found");
    return 1;
  }

  // The element boxes of the parsed file: 2 channels of 39 x 39 pixels per spot.
  const int w = pitch - 1, h = pitch - 1, box = w * h;
  std::vector<std::uint16_t> gathered(static_cast<std::size_t>(spots) * spots * 2 * box);
  std::vector<std::uint8_t> encoded;
  std::vector<int> sizes;
  auto gatherBox = [&](int k, std::uint16_t* out) {
    const int x0 = origin + (k % spots) * pitch - pitch / 2 + 1, y0 = origin + (k / spots) * pitch - pitch / 2 + 1;
    for (int c = 0; c < 2; ++c)
      for (int r = 0; r < h; ++r)
        std::memcpy(out + c * box + r * w, (c ? ch2 : ch1).Row(y0 + r) + x0, 2 * static_cast<std::size_t>(w));
  };
  std::size_t encodedBytes = 0;

  const auto none = [] {};
  const double memcpy16 = Best(3, none, [&] { std::memcpy(copy.Pixels(), composite.Pixels(), 2 * copy.PixelCount()); });
  const auto labelPass = [&] {
    std::int32_t* p = labelsCopy.data();
    for (std::size_t i = 0; i < labelsCopy.size(); ++i) p[i] = p[i] + 1;
  };
  const double rmw32 = Best(3, none, labelPass);
  const auto bandedCopy = [&] {
    duroviv::bench::PlainRowBands(N, 64, [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) std::memcpy(copy.Row(y), composite.Row(y), 2 * static_cast<std::size_t>(N));
    });
  };
  // The writer's chunk of boxes, which it encodes at a time.
  const int chunk = 1024;
  // The box copy the encoding is held against: every box gathered, the
  // boxes spread over plain threads as many as the writer's.
  const auto gatherBoxes = [&] {
    duroviv::bench::PlainRowBands(spots * spots, 8, [&](int b0, int b1) {
      for (int k = b0; k < b1; ++k) gatherBox(k, gathered.data() + static_cast<std::size_t>(k) * 2 * box);
    });
  };
  const double gather = Best(3, none, gatherBoxes);
  // The plain pass the encoding is held against makes its loads on the
  // same threads: each box gathered into a buffer of the thread's, as the
  // writer fills one, and each value looked up once in a table of a code
  // per 16-bit value. Both then scale alike with the cores.
  std::vector<std::uint8_t> codeTable(65536);
  for (std::size_t v = 0; v < codeTable.size(); ++v) codeTable[v] = static_cast<std::uint8_t>((v * 2654435761u) >> 27);
  std::vector<int> lookedUp(static_cast<std::size_t>(spots) * spots);
  const auto gatherAndLookUp = [&] {
    {
      duroviv::bench::PlainRowBands(spots * spots, 8, [&](int b0, int b1) {
        std::vector<std::uint16_t> values(2 * static_cast<std::size_t>(box));
        for (int k = b0; k < b1; ++k) {
          gatherBox(k, values.data());
          int sum = 0;
          for (int i = 0; i < 2 * box; ++i) sum += codeTable[values[i]];
          lookedUp[k] = sum;
        }
      });
    }
  };
  const double gatherOneThread = Best(3, none, [&] {
    for (int k = 0; k < spots * spots; ++k) gatherBox(k, gathered.data() + static_cast<std::size_t>(k) * 2 * box);
  });
  // The pixels the top edge profile samples: five triples of both channels
  // at every fourth column of the upper third's rows.
  const int half = pitch / 2;
  long long sampled = 0;
  const double edgeRead = Best(3, none, [&] {
    long long sum = 0;
    for (int p = 0; p < N / 3; ++p)
      for (int q = 100; q < N / 2; q += 4) {
        const int at[5][2] = {{p, q}, {p + half, q - half}, {p + half, q + half}, {p, q + pitch}, {p, q - pitch}};
        for (const auto& a : at)
          for (int k = 0; k < 3; ++k) sum += ch1.At(a[1] + k, a[0]) + ch2.At(a[1] + k, a[0]);
      }
    sampled = sum;
  });
  struct Case {
    std::string name;
    double reference;
    const char* against;
    std::function<void()> work;
    // When set, timed in turns with the step instead of the reference.
    std::function<void()> plain = nullptr;
  };
  const std::vector<Case> cases = {
      {"AutoCutoffLevel", memcpy16, "memcpy", [&] { AutoCutoffLevel(composite); }},
      // The cut-off runs on the filters' threads, so it is held against a
      // copy over the same row bands and threads: both scale alike with the
      // processors, where a one-thread memcpy would not.
      {"ApplyCutoff", memcpy16, "banded copy", [&] { ApplyCutoff(composite, cut, level); }, bandedCopy},
      {"bit packing", memcpy16, "banded loads", [&] { PackBits(cut, bits); }, [&] { PackingLoads(cut, packingLoads); }},
      // Both timed in turns with the label pass: a burst of other work on
      // the machine spoils a best of three, not the median of the rounds.
      {"LabelComponents", rmw32, "label r-m-w", [&] { LabelComponents(bits, labels.data(), 4); }, labelPass},
      {"blob accumulation", rmw32, "label r-m-w", [&] { AccumulateBlobs(labels.data(), N, N, count, blobs); },
       labelPass},
      {"FindArrayEdge", edgeRead, "sample read", [&] { FindArrayEdge(4, pitch, 0, 1); }},
      {".par encoding", gather, "box gather and code look-up",
       [&] {
         // As the writer does: boxes gathered and encoded a chunk at a time.
         encodedBytes = 0;
         for (int k0 = 0; k0 < spots * spots; k0 += chunk) {
           const int n = std::min(chunk, spots * spots - k0);
           EncodeParBlocks(
               2 * box, n, [&](int k, std::uint16_t* out) { gatherBox(k0 + k, out); }, encoded, sizes);
           for (int k = 0; k < n; ++k) encodedBytes += sizes[k];
         }
       },
       gatherAndLookUp},
  };
  std::printf(
      "memcpy 16-bit %.1f ms, label read-modify-write %.1f ms, box copy %.1f ms over %d threads (one thread %.1f ms)\n",
      memcpy16 * 1e3, rmw32 * 1e3, gather * 1e3, FilterThreads(), gatherOneThread * 1e3);
  bool ok = true;
  for (const auto& c : cases) {
    double t = 0, ratio = 0;
    if (c.plain) {
      // Timed in turns with its plain pass: the median of each round's own
      // ratio, since both passes of a round meet the same load.
      double plain = 0;
      if (!arrabel::testing::AlternatingRatio(
              9, [&] { return Seconds(c.work); }, [&] { return Seconds(c.plain); }, t, plain, ratio))
        return 1;
    } else {
      t = Best(3, none, c.work);
      ratio = t / c.reference;
    }
    const bool pass = arrabel::testing::AtMost(c.name + ", times " + c.against, ratio, Limit(c.name));
    ok = ok && pass;
    std::printf("%-18s %8.1f ms  %5.2fx %s (limit %.3gx) %s", c.name.c_str(), t * 1e3, ratio, c.against, Limit(c.name),
                pass ? "ok" : "TOO SLOW");
    std::printf(c.plain ? "  [%.2fx a one-thread memcpy]\n" : "\n", t / memcpy16);
  }
  std::printf("encoded %zu bytes, top edge at %d (sampled sum %lld, codes of the first box %d)\n", encodedBytes,
              FindArrayEdge(4, pitch, 0, 1), sampled, lookedUp[0]);
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  return ok ? 0 : 1;
}
