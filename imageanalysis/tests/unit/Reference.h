/*
 * Computes expected filter results by visiting the neighbourhood of each pixel directly. The
 * filters read the source image and write to a separate row-major vector, so a finished pixel
 * never feeds a later one. Neighbours outside the image are left out, not replaced, so pixels at
 * the edges are computed from fewer values. Random makes repeatable input, and Pixels copies an
 * image into the same row-major layout, so a result compares with a vector by ==.
 */
#pragma once
// Slow, plainly correct definitions of the filters, pixel by pixel.

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "imageanalysis/duroviv/Image16.h"

namespace duroviv::reference {

// Replaces the image's size and contents. Both 0 and maxValue can be drawn, and one seed repeats
// the same picture within one standard library; the distribution's mapping may differ between
// libraries.
inline void Random(Image16& image, int w, int h, unsigned seed, int maxValue = 65535) {
  image.Allocate(w, h);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(0, maxValue);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.At(x, y) = static_cast<std::uint16_t>(d(rng));
}

// An inner pixel has 9 values, one on an edge 6 and a corner 4. An even count takes the mean of
// the middle two, rounded down: 1, 2, 4, 9 gives (2 + 4) >> 1 = 3.
inline std::vector<std::uint16_t> Median(const Image16& s) {
  std::vector<std::uint16_t> out(s.PixelCount());
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) {
      std::vector<int> v;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (x + dx >= 0 && x + dx < s.Width() && y + dy >= 0 && y + dy < s.Height())
            v.push_back(s.At(x + dx, y + dy));
      std::sort(v.begin(), v.end());
      const std::size_t n = v.size();
      out[static_cast<std::size_t>(y) * s.Width() + x] =
          static_cast<std::uint16_t>(n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) >> 1);
    }
  return out;
}

// Every element row k, a run of its width centred on the column, only
// where row and columns lie inside the image.
inline std::vector<std::uint16_t> Morphology(const Image16& s, const std::vector<int>& widths, bool dilate) {
  // The element row that lies on the pixel itself. With an even number of rows there is one more
  // above than below: four rows cover y - 2 to y + 1.
  const int c = static_cast<int>(widths.size()) / 2;
  std::vector<std::uint16_t> out(s.PixelCount());
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) {
      // Starts at the value that any sample can replace: 0 for a maximum, 65535 for a minimum.
      int best = dilate ? 0 : 65535;
      for (int k = 0; k < static_cast<int>(widths.size()); ++k) {
        const int yy = y - c + k;
        if (yy < 0 || yy >= s.Height()) continue;
        // The run reaches h columns to both sides, so a width of 4 covers five columns, just as 5
        // does.
        const int h = widths[k] / 2;
        for (int xx = std::max(0, x - h); xx <= std::min(s.Width() - 1, x + h); ++xx)
          best = dilate ? std::max<int>(best, s.At(xx, yy)) : std::min<int>(best, s.At(xx, yy));
      }
      out[static_cast<std::size_t>(y) * s.Width() + x] = static_cast<std::uint16_t>(best);
    }
  return out;
}

inline std::vector<std::uint16_t> Spike(const Image16& s) {
  std::vector<std::uint16_t> out(s.PixelCount());
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) {
      const int p = s.At(x, y);
      // Both comparisons are strict, so a single equal neighbour clears both flags and the pixel
      // stays as it is.
      bool below = true, above = true, any = false;
      int lo = 65535, hi = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          if (!dx && !dy) continue;
          if (x + dx < 0 || x + dx >= s.Width() || y + dy < 0 || y + dy >= s.Height()) continue;
          const int q = s.At(x + dx, y + dy);
          any = true;
          below = below && p < q;
          above = above && p > q;
          lo = std::min(lo, q);
          hi = std::max(hi, q);
        }
      int v = p;
      // A pixel beyond all its neighbours is pulled to the nearest of them: 9 among values from 3
      // to 5 becomes 5. An image of one pixel has no neighbours and leaves both flags true, so any
      // must guard these lines.
      if (any && below) v = lo;
      if (any && above) v = hi;
      out[static_cast<std::size_t>(y) * s.Width() + x] = static_cast<std::uint16_t>(v);
    }
  return out;
}

// Needs an odd number of taps, since j runs evenly to both sides of the middle one, and a sum of
// used taps above zero, since it is the divisor.
inline std::vector<std::uint16_t> Gauss(const Image16& s, const std::vector<std::uint16_t>& taps) {
  const int n = static_cast<int>(taps.size()) / 2, W = s.Width(), H = s.Height();
  auto line = [&](auto get, int i, int count) {
    std::uint32_t acc = 0, used = 0;
    for (int j = -n; j <= n; ++j)
      if (i + j >= 0 && i + j < count) {
        acc += taps[j + n] * get(i + j);
        used += taps[j + n];
      }
    // Dividing by the taps used keeps the brightness at the edges: taps 1, 2, 1 at the first pixel
    // give (2a + b) / 3, rounded down.
    return static_cast<std::uint16_t>(acc / used);
  };
  std::vector<std::uint16_t> across(s.PixelCount()), out(s.PixelCount());
  // The pass along the rows is cut to 16 bits before the columns use it, so swapping the two
  // passes could change the rounding.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      across[static_cast<std::size_t>(y) * W + x] = line([&](int p) { return s.At(p, y); }, x, W);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      out[static_cast<std::size_t>(y) * W + x] =
          line([&](int p) { return across[static_cast<std::size_t>(p) * W + x]; }, y, H);
  return out;
}

inline std::vector<std::uint16_t> Pixels(const Image16& i) {
  return {i.Pixels(), i.Pixels() + i.PixelCount()};
}

}  // namespace duroviv::reference
