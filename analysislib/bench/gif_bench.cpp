// GIF coding of a 2000 x 2000 element picture against a pass that only
// flips, unpads and frames the same pixels into 254-byte sub-blocks. Fails
// when coding takes longer than its limit.

#include <cstdio>
#include <cstring>
#include <vector>

#include "analysislib/Spotline.h"
#include "analysislib/bench/Timing.h"
#include "testing/Bench.h"

namespace {

// Measured over 3 runs: 3.4 to 5.2; the limit is a quarter past the worst.
constexpr double kLimit = 6.5;

}  // namespace

int main() {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  constexpr int w = 2000, h = 2000, stride = 2000;
  std::vector<std::uint8_t> dib(1064 + static_cast<std::size_t>(stride) * h);
  spotline::BITMAPINFOHEADER header;
  header.biWidth = w;
  header.biHeight = h;
  header.biClrUsed = header.biClrImportant = 256;
  std::memcpy(dib.data(), &header, sizeof header);
  // Spots on a dim background with noise, as element pictures look.
  unsigned seed = 7;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      seed = seed * 1103515245u + 12345u;
      const int dx = c % 40 - 20, dy = r % 40 - 20;
      const int spot = dx * dx + dy * dy < 150 ? 9 : 2;
      dib[1064 + r * stride + c] = static_cast<std::uint8_t>(spot + (seed >> 16) % 3);
    }

  std::vector<std::uint8_t> out(w * h * 2);
  long bytes = 0;
  spotline::CBmpToGif gif;
  if (!gif.Initialize(dib.data(), dib.size())) return 1;
  const double coding = spotline::bench::BestSeconds(5, [&] {
    std::uint8_t* at = out.data();
    long count = 0;
    gif.ConvertToStream(dib.data(), at, out.size(), 1, count);
    bytes = count;
  });

  std::vector<std::uint8_t> flat(static_cast<std::size_t>(w) * h), framed(out.size());
  const double plain = spotline::bench::BestSeconds(5, [&] {
    for (int r = 0; r < h; ++r) std::memcpy(flat.data() + (h - 1 - r) * w, dib.data() + 1064 + r * stride, w);
    // Byte by byte, as a coder hands its bytes to the sub-blocks.
    std::size_t o = 0, lengthAt = 0;
    int fill = 0;
    for (std::uint8_t b : flat) {
      if (fill == 0) lengthAt = o++;
      framed[o++] = b;
      if (++fill == 254) {
        framed[lengthAt] = 254;
        fill = 0;
      }
    }
    if (fill) framed[lengthAt] = static_cast<std::uint8_t>(fill);
  });
  if (bytes <= 0 || plain <= 0) return 1;
  const double ratio = coding / plain;
  std::printf("GIF coding of %dx%d: %.1f ms (%ld bytes), framing only %.2f ms: %.1fx\n", w, h, coding * 1000, bytes,
              plain * 1000, ratio);
  return arrabel::testing::AtMost("GIF coding, times framing only", ratio, kLimit) ? 0 : 1;
}
