#include "imageanalysis/duroviv/RegionRuns.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <numeric>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace duroviv {

namespace {

struct Run {
  int xs, xe;  // first and last column
  int region;  // while its row is scanned -1 until it meets the row above
};

struct Region {
  long long area, seed;  // seed: its first pixel, row * width + column
  int parent;            // an earlier region it was found to join, or itself
  int edge;              // of a root that touches a band's edge: its number among those
  bool top, bottom;      // touches the band's first or last row
};

// What a band leaves for the joining of bands: its regions at its edges
// and the runs of its first and last rows, numbered as those regions.
struct Band {
  int y0 = 0, y1 = 0;
  std::vector<long long> edgeArea, edgeSeed;
  std::vector<Run> firstRow, lastRow;
  std::vector<long long> dropped;  // seeds of the regions within it to clear
  int firstEdge = 0;  // the number of its first edge region among all bands'
  int keptCount = 0;
  long long lastKept = -1;
};

bool Kept(long long area, int minArea, int maxArea, bool keepInside) {
  return (minArea < area && area < maxArea) == keepInside;
}

inline int LowestBit(std::uint64_t m) {
  return __builtin_ctzll(m);
}

// Bit k set where p[k] is 1, for the n <= 64 pixels from p; a 255 sets marked.
inline std::uint64_t OnesMask(const std::uint16_t* p, int n, bool& marked) {
  std::uint64_t m = 0;
  int k = 0;
#if defined(__SSE2__)
  if (n == 64) {
    const __m128i one = _mm_set1_epi16(1), full = _mm_set1_epi16(255);
    __m128i marks = _mm_setzero_si128();
    for (; k < 64; k += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 8));
      marks = _mm_or_si128(marks, _mm_or_si128(_mm_cmpeq_epi16(a, full), _mm_cmpeq_epi16(b, full)));
      const __m128i ones = _mm_packs_epi16(_mm_cmpeq_epi16(a, one), _mm_cmpeq_epi16(b, one));
      m |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(ones))) << k;
    }
    if (_mm_movemask_epi8(marks)) marked = true;
    return m;
  }
#endif
  for (; k < n; ++k) {
    m |= static_cast<std::uint64_t>(p[k] == 1) << k;
    if (p[k] == 255) marked = true;
  }
  return m;
}

// Appends the runs of 1 of a row; false when the row holds a 255.
bool RowRuns(const std::uint16_t* row, int width, std::vector<Run>& runs) {
  bool marked = false, open = false;
  for (int base = 0; base < width; base += 64) {
    std::uint64_t m = OnesMask(row + base, std::min(64, width - base), marked);
    if (open) {
      const std::uint64_t gaps = ~m;
      if (!gaps) continue;
      const int e = LowestBit(gaps);
      runs.back().xe = base + e - 1;
      open = false;
      m &= ~std::uint64_t{0} << e;
    }
    while (m) {
      const int s = LowestBit(m);
      const std::uint64_t gaps = ~m & (~std::uint64_t{0} << s);
      if (!gaps) {
        // Runs on into the next block, or to the row's end.
        runs.push_back({base + s, width - 1, -1});
        open = true;
        break;
      }
      const int e = LowestBit(gaps);
      runs.push_back({base + s, base + e - 1, -1});
      m &= ~std::uint64_t{0} << e;
    }
  }
  return !marked;
}

// Calls join(k, i) for every run k of one row that touches, side or corner,
// a run i of the next row.
template <class Join>
void TouchingRuns(const Run* upper, int upperCount, const Run* lower, int lowerCount, Join join) {
  int j = 0;
  for (int i = 0; i < lowerCount; ++i) {
    const Run c = lower[i];
    while (j < upperCount && upper[j].xe + 1 < c.xs) ++j;
    for (int k = j; k < upperCount && upper[k].xs <= c.xe + 1; ++k) join(k, i);
  }
}

// The regions of a band from the runs of its rows; those that touch the
// band's first or last row, where another band lies, are left to the joining
// of bands, the others are counted here and the dropped ones listed.
bool LabelBand(const FrameRegion& r, Band& band, int minArea, int maxArea, bool keepInside,
               const std::atomic<bool>& stop) {
  std::vector<Region> regions;
  const auto find = [&](int i) {
    while (regions[i].parent != i) i = regions[i].parent = regions[regions[i].parent].parent;
    return i;
  };
  const auto unite = [&](int a, int b) {
    if (a == b) return a;
    if (b < a) std::swap(a, b);  // the earlier is the root: its seed comes first in scan order
    Region &root = regions[a], &other = regions[b];
    other.parent = a;
    root.area += other.area;
    root.top = root.top || other.top;
    root.bottom = root.bottom || other.bottom;
    return a;
  };
  const int rows = band.y1 - band.y0;
  const long long width = r.width;
  std::vector<Run> above, row;
  for (int y = 0; y < rows; ++y) {
    if (stop.load(std::memory_order_relaxed)) return false;
    row.clear();
    if (!RowRuns(r.Row(band.y0 + y), r.width, row)) return false;
    TouchingRuns(above.data(), static_cast<int>(above.size()), row.data(), static_cast<int>(row.size()),
                 [&](int k, int i) {
                   const int a = find(above[k].region);
                   row[i].region = row[i].region < 0 ? a : unite(a, find(row[i].region));
                 });
    const bool last = y == rows - 1;
    for (Run& run : row) {
      const long long length = run.xe - run.xs + 1;
      if (run.region < 0) {
        run.region = static_cast<int>(regions.size());
        regions.push_back({length, (band.y0 + y) * width + run.xs, run.region, -1, y == 0, last});
      } else {
        Region& root = regions[find(run.region)];
        root.area += length;
        root.bottom = root.bottom || last;
      }
    }
    if (y == 0) band.firstRow = row;
    std::swap(above, row);
  }
  band.lastRow = above;
  const bool bandAbove = band.y0 > 0, bandBelow = band.y1 < r.height;
  for (int i = 0; i < static_cast<int>(regions.size()); ++i) {
    Region& g = regions[i];
    if (g.parent != i) continue;
    if ((bandAbove && g.top) || (bandBelow && g.bottom)) {
      g.edge = static_cast<int>(band.edgeArea.size());
      band.edgeArea.push_back(g.area);
      band.edgeSeed.push_back(g.seed);
    } else if (Kept(g.area, minArea, maxArea, keepInside)) {
      ++band.keptCount;
      band.lastKept = g.seed;
    } else {
      band.dropped.push_back(g.seed);
    }
  }
  for (std::vector<Run>* edgeRow : {&band.firstRow, &band.lastRow})
    for (Run& run : *edgeRow) run.region = regions[find(run.region)].edge;
  return true;
}

}  // namespace

bool MarkRegionRuns(const FrameRegion& r, int minArea, int maxArea, bool keepInside, RegionRunsResult& result) {
  result = RegionRunsResult();
  if (!r.pixels || r.width <= 0 || r.height <= 0) return true;
  std::atomic<bool> marked{false};
  std::mutex mutex;
  std::vector<Band> bands;
  ForRowBands(r.height, 128, [&](int y0, int y1) {
    Band band;
    band.y0 = y0;
    band.y1 = y1;
    if (!LabelBand(r, band, minArea, maxArea, keepInside, marked)) {
      marked = true;
      return;
    }
    std::lock_guard lock(mutex);
    bands.push_back(std::move(band));
  });
  if (marked) return false;
  std::sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.y0 < b.y0; });
  // Nothing is written before every band is known to hold no 255. A region
  // within a band reaches no other band's rows.
  ForRowBands(static_cast<int>(bands.size()), 1, [&](int n0, int n1) {
    RegionFiller clear;
    for (int n = n0; n < n1; ++n) {
      FrameRegion own = r;
      own.y = r.y + bands[n].y0;
      own.height = bands[n].y1 - bands[n].y0;
      for (long long s : bands[n].dropped)
        clear.FillRegionFrom(own, static_cast<int>(s % r.width), static_cast<int>(s / r.width) - bands[n].y0, 1, 0,
                             true, 1);
    }
  });
  // The regions at the bands' edges joined where bands meet; they are
  // numbered in scan order, so the smaller number keeps its seed.
  std::vector<long long> area, seed;
  for (Band& band : bands) {
    band.firstEdge = static_cast<int>(area.size());
    area.insert(area.end(), band.edgeArea.begin(), band.edgeArea.end());
    seed.insert(seed.end(), band.edgeSeed.begin(), band.edgeSeed.end());
    result.kept += band.keptCount;
    result.lastKept = std::max(result.lastKept, band.lastKept);
  }
  std::vector<int> parent(area.size());
  std::iota(parent.begin(), parent.end(), 0);
  const auto find = [&](int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (std::size_t n = 1; n < bands.size(); ++n) {
    const Band &upper = bands[n - 1], &lower = bands[n];
    TouchingRuns(upper.lastRow.data(), static_cast<int>(upper.lastRow.size()), lower.firstRow.data(),
                 static_cast<int>(lower.firstRow.size()), [&](int k, int i) {
                   int a = find(upper.firstEdge + upper.lastRow[k].region);
                   int b = find(lower.firstEdge + lower.firstRow[i].region);
                   if (a == b) return;
                   if (b < a) std::swap(a, b);
                   parent[b] = a;
                   area[a] += area[b];
                 });
  }
  RegionFiller clear;
  for (int i = 0; i < static_cast<int>(parent.size()); ++i) {
    if (parent[i] != i) continue;
    if (Kept(area[i], minArea, maxArea, keepInside)) {
      ++result.kept;
      result.lastKept = std::max(result.lastKept, seed[i]);
    } else {
      clear.FillRegionFrom(r, static_cast<int>(seed[i] % r.width), static_cast<int>(seed[i] / r.width), 1, 0, true,
                           1);
    }
  }
  return true;
}

}  // namespace duroviv
