// The panes' rendering in the four display modes and the QC report's
// 1024-column thumbnail of an 8192 x 8192 recording, each timed against a
// memcpy of the recording in the same run and checked against a plain
// pixel-by-pixel version. The bitmap and the thumbnail are drawn again into
// memory of the right size, as a pane is redrawn.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../tests/shell/PlainResampling.h"
#include "BestOf.h"
#include "imageanalysis/duroviv/Document.h"
#include "imageanalysis/duroviv/Image16.h"
#include "testing/Bench.h"

using namespace duroviv;
using duroviv::bench::Best;
using duroviv::bench::Timing;

namespace {

// The bitmap written out pixel by pixel.
bool SameAsPlainRendering(const Image16& image, const QImage& bitmap, int mode) {
  int largest = 0;
  for (std::size_t i = 0; i < image.PixelCount(); ++i) largest = std::max<int>(largest, image.Pixels()[i]);
  int shift = 0;
  while ((largest >> shift) >= 256) ++shift;
  for (int y = 0; y < image.Height(); ++y) {
    const std::uint8_t* out = bitmap.constScanLine(y);
    for (int x = 0; x < image.Width(); ++x) {
      const int v = image.At(x, y);
      const int want = (mode & 0x4000) ? v >> shift : Log2Class(static_cast<std::uint16_t>(v));
      if (out[x] != want) return false;
    }
  }
  return true;
}

bool SameAsPlainResampling(const Image16& s, const Image16& t) {
  for (int j = 0; j < t.Height(); ++j)
    for (int i = 0; i < t.Width(); ++i)
      if (t.At(i, j) != PlainResampledPixel(s, t.Width(), t.Height(), i, j)) return false;
  return true;
}

// Each step's limit, from its own figures.
double Limit(const std::string& name) {
  static const std::map<std::string, double> limits = {
      // Measured over 3 runs: 0.81 to 0.96; the limit is a quarter past the worst.
      {"RenderPane log2 colour", 1.2},
      // Measured over 3 runs: 0.92 to 3; the limit is a quarter past the worst.
      {"RenderPane log2 grey", 3.8},
      // Measured over 3 runs: 1.4 to 2; the limit is a quarter past the worst.
      {"RenderPane linear colour", 2.6},
      // Measured over 3 runs: 1.7 to 1.8; the limit is a quarter past the worst.
      {"RenderPane linear grey", 2.3},
      // Measured over 3 runs: 1.1 to 2.3; the limit is a quarter past the worst.
      {"thumbnail 1024 columns", 2.9},
  };
  return limits.at(name);
}

}  // namespace

int main() {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  const int N = 8192;
  Image16 slide, copy;
  if (!slide.Allocate(N, N) || !copy.Allocate(N, N)) {
    std::puts("not enough memory");
    return 1;
  }
  std::uint32_t seed = 4711;
  for (int y = 0; y < N; ++y) {
    std::uint16_t* s = slide.Row(y);
    for (int x = 0; x < N; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int dx = x % 16 - 8, dy = y % 16 - 8;
      s[x] = static_cast<std::uint16_t>(150 + (seed >> 25) + (dx * dx + dy * dy <= 16 ? 20000 + (seed >> 20) : 0));
    }
  }
  const auto none = [] {};
  const auto memcpyImage = [&] { std::memcpy(copy.Pixels(), slide.Pixels(), 2 * slide.PixelCount()); };
  const double reference = Best(3, none, memcpyImage);
  std::printf("memcpy of %dx%d 16-bit: %.1f ms, %d threads\n", N, N, reference * 1e3, FilterThreads());
  QImage bitmap;
  Image16 thumbnail;
  struct Case {
    std::string name;
    std::function<void()> work;
    std::function<bool()> check;
  };
  std::vector<Case> cases;
  for (const auto& [mode, name] : {std::pair{kLog2Colour, "log2 colour"}, std::pair{kLog2Grey, "log2 grey"},
                                   std::pair{kLinearColour, "linear colour"}, std::pair{kLinearGrey, "linear grey"}}) {
    const int m = mode;
    cases.push_back({std::string("RenderPane ") + name, [&bitmap, &slide, m] { RenderImage(slide, m, bitmap); },
                     [&bitmap, &slide, m] { return SameAsPlainRendering(slide, bitmap, m); }});
  }
  cases.push_back({"thumbnail 1024 columns", [&] { ResampleImage(slide, thumbnail, 1024, 1024, true); },
                   [&] { return SameAsPlainResampling(slide, thumbnail); }});
  bool ok = true;
  for (const Case& c : cases) {
    const Timing t{Best(2, none, c.work), reference};
    const bool same = c.check();
    const bool pass = arrabel::testing::AtMost(c.name + ", times memcpy", t.Ratio(), Limit(c.name)) && same;
    ok = ok && pass;
    std::printf("%-24s %8.1f ms  %5.2fx memcpy (limit %.3gx) %s\n", c.name.c_str(), t.time * 1e3, t.Ratio(),
                Limit(c.name),
                !same  ? "DIFFERS FROM THE PLAIN VERSION"
                : pass ? "ok"
                       : "TOO SLOW");
  }
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  return ok ? 0 : 1;
}
