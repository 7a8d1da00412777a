#pragma once
// The plain pass a neighbourhood filter is held against: every pixel
// replaced by the wrapping sum of the same pixels around it that the filter
// loads, read straight from the image, in row bands on plain threads of its
// own, one for each processor the filters may use. It costs what the
// filter's memory traffic and loads cost, so the filter's ratio to it is its
// own arithmetic, and both scale alike with the cores and the memory's
// bandwidth; nothing of the filters' band pool is in it.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "imageanalysis/bench/BestOf.h"
#include "imageanalysis/duroviv/Image16.h"

namespace duroviv::bench {

// The pixels around one that a pass reads: `down` rows of its column and
// `across` pixels of its row, or every pixel of the down x across window;
// or, for a separable filter, `across` pixels of each row summed into a
// ring of rows once, and then `down` rows of the ring.
struct Neighbourhood {
  int down = 1, across = 1;
  bool window = false, separable = false;
  int Loads() const { return window ? down * across : separable ? down + across : down + across - 1; }
};

namespace detail {

// out[x] = sum over the rows of p[k][x], four rows a pass as the filters
// combine theirs, so that the running sum is read and written once for
// every four loads.
inline void SumRows(const std::uint16_t* const* p, int rows, std::uint16_t* __restrict out, int count) {
  int k = 0;
  {
    const std::uint16_t* __restrict a = p[0];
    if (rows >= 4) {
      const std::uint16_t *b = p[1], *c = p[2], *d = p[3];
      for (int x = 0; x < count; ++x) out[x] = static_cast<std::uint16_t>(a[x] + b[x] + c[x] + d[x]);
      k = 4;
    } else {
      for (int x = 0; x < count; ++x) out[x] = a[x];
      k = 1;
    }
  }
  for (; k + 3 < rows; k += 4) {
    const std::uint16_t *a = p[k], *b = p[k + 1], *c = p[k + 2], *d = p[k + 3];
    for (int x = 0; x < count; ++x) out[x] = static_cast<std::uint16_t>(out[x] + a[x] + b[x] + c[x] + d[x]);
  }
  for (; k < rows; ++k) {
    const std::uint16_t* a = p[k];
    for (int x = 0; x < count; ++x) out[x] = static_cast<std::uint16_t>(out[x] + a[x]);
  }
}

}  // namespace detail

inline void NeighbourhoodSum(const Image16& s, Image16& t, const Neighbourhood& n, int minRows) {
  const int W = s.Width(), H = s.Height(), cd = n.down / 2, ca = n.across / 2;
  PlainRowBands(H, minRows, [&](int y0, int y1) {
    std::vector<const std::uint16_t*> p;
    if (n.separable) {
      std::vector<std::uint16_t> ring(static_cast<std::size_t>(n.down) * W);
      std::vector<int> ringRow(n.down, -1);
      for (int y = y0; y < y1; ++y) {
        p.clear();
        for (int k = 0; k < n.down; ++k) {
          const int r = std::clamp(y - cd + k, 0, H - 1);
          std::uint16_t* across = ring.data() + static_cast<std::size_t>(r % n.down) * W;
          if (ringRow[r % n.down] != r) {
            std::vector<const std::uint16_t*> q;
            for (int j = 0; j < n.across; ++j) q.push_back(s.Row(r) + j);
            detail::SumRows(q.data(), n.across, across + ca, W - 2 * ca);
            ringRow[r % n.down] = r;
          }
          p.push_back(across);
        }
        detail::SumRows(p.data(), n.down, t.Row(y), W);
      }
      return;
    }
    for (int y = y0; y < y1; ++y) {
      p.clear();
      for (int k = 0; k < n.down; ++k) {
        const std::uint16_t* row = s.Row(std::clamp(y - cd + k, 0, H - 1));
        if (n.window) {
          for (int j = 0; j < n.across; ++j) p.push_back(row + j);
        } else {
          p.push_back(row + ca);
        }
      }
      if (!n.window)
        for (int j = 0; j < n.across; ++j)
          if (j != ca) p.push_back(s.Row(y) + j);
      detail::SumRows(p.data(), static_cast<int>(p.size()), t.Row(y) + ca, W - 2 * ca);
    }
  });
}

}  // namespace duroviv::bench
