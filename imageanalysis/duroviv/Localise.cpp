#include "imageanalysis/duroviv/Localise.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/Progress.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Services.h"

namespace duroviv {

BlobLocationIndex& LocationIndex() {
  static BlobLocationIndex index;
  return index;
}

SlideBlobs& Blobs() {
  static SlideBlobs blobs;
  return blobs;
}

void BlobLocationIndex::Clear() {
  for (auto& column : cells)
    for (auto& cell : column) cell.clear();
  leftOut = 0;
}

void BlobLocationIndex::Build(const std::vector<ElementBlob>& blobs) {
  Clear();
  double x0 = 1000000.0, x1 = 0, y0 = 1000000.0, y1 = 0;
  for (std::size_t j = 1; j < blobs.size(); ++j) {
    if (blobs[j].rejected) continue;
    x0 = std::min(x0, blobs[j].x);
    x1 = std::max(x1, blobs[j].x);
    y0 = std::min(y0, blobs[j].y);
    y1 = std::max(y1, blobs[j].y);
  }
  const double w = x1 - x0 + 1, h = y1 - y0 + 1;
  const int k = static_cast<int>(std::min(w * 0.01, h * 0.01));
  // Wide slides share the 50 cells per axis rather than run past them.
  cellsPerAxis = k >= 2 ? std::min(k, kIndexCells) : 1;
  minX = x0;
  minY = y0;
  cellWidth = w / cellsPerAxis;
  cellHeight = h / cellsPerAxis;
  for (std::size_t j = 1; j < blobs.size(); ++j) {
    if (blobs[j].rejected) continue;
    if (j > static_cast<std::size_t>(kMaxIndexedBlob)) {
      ++leftOut;
      continue;
    }
    const int c = std::clamp(static_cast<int>((blobs[j].x - minX) / cellWidth), 0, cellsPerAxis - 1);
    const int r = std::clamp(static_cast<int>((blobs[j].y - minY) / cellHeight), 0, cellsPerAxis - 1);
    cells[c][r].push_back(static_cast<std::uint16_t>(j));
  }
}

namespace {

// The bits of a word in the opposite order.
inline std::uint32_t Reversed(std::uint32_t x) {
  x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
  x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
  x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
  return __builtin_bswap32(x);
}

}  // namespace

void PackBits(const Image16& image, BitImage& bits) {
  bits.width = image.Width();
  bits.height = image.Height();
  bits.wordsPerRow = (bits.width + 31) / 32;
  // Every word is written below, the partial last one of a row included.
  bits.words.resize(static_cast<std::size_t>(bits.wordsPerRow) * bits.height);
  ForRowBands(bits.height, 64, [&](int y0, int y1) {
    const int full = bits.width / 32;
    for (int y = y0; y < y1; ++y) {
      const std::uint16_t* p = image.Row(y);
      std::uint32_t* out = bits.words.data() + static_cast<std::size_t>(y) * bits.wordsPerRow;
      int w = 0;
#if defined(__SSE2__)
      // The zero pixels' lanes as a mask, pixel i in bit i, then turned
      // round so that the first pixel is the most significant bit.
      const __m128i zero = _mm_setzero_si128();
      for (; w < full; ++w) {
        const __m128i* q = reinterpret_cast<const __m128i*>(p + w * 32);
        const __m128i a =
            _mm_packs_epi16(_mm_cmpeq_epi16(_mm_loadu_si128(q), zero), _mm_cmpeq_epi16(_mm_loadu_si128(q + 1), zero));
        const __m128i b = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_loadu_si128(q + 2), zero),
                                          _mm_cmpeq_epi16(_mm_loadu_si128(q + 3), zero));
        const auto zeros =
            static_cast<std::uint32_t>(_mm_movemask_epi8(a)) | static_cast<std::uint32_t>(_mm_movemask_epi8(b)) << 16;
        out[w] = Reversed(~zeros);
      }
#endif
      for (; w < full; ++w) {
        std::uint32_t word = 0;
        const std::uint16_t* q = p + w * 32;
        for (int b = 0; b < 32; ++b) word |= static_cast<std::uint32_t>(q[b] != 0) << (31 - b);
        out[w] = word;
      }
      if (full < bits.wordsPerRow) {
        std::uint32_t word = 0;
        for (int x = full * 32; x < bits.width; ++x)
          word |= static_cast<std::uint32_t>(p[x] != 0) << (31 - (x - full * 32));
        out[full] = word;
      }
    }
  });
}

int AutoCutoffLevel(const Image16& image) {
  if (!image.IsValid() || image.PixelCount() == 0) return 0;
  // One histogram (a part per row band, added up); the sums below are then
  // taken over the 65536 grey levels.
  std::vector<std::uint64_t> histogram(65536, 0);
  std::mutex merge;
  const int w = image.Width();
  ForRowBands(image.Height(), 256, [&](int y0, int y1) {
    std::vector<std::uint32_t> part(2 * 65536, 0);
    std::uint32_t* a = part.data();
    std::uint32_t* b = a + 65536;
    for (int y = y0; y < y1; ++y) {
      const std::uint16_t* p = image.Row(y);
      int x = 0;
      // Two tables, so that equal neighbours do not wait on each other's count.
      for (; x + 1 < w; x += 2) {
        ++a[p[x]];
        ++b[p[x + 1]];
      }
      if (x < w) ++a[p[x]];
    }
    std::lock_guard<std::mutex> lock(merge);
    for (int v = 0; v < 65536; ++v) histogram[v] += a[v] + b[v];
  });
  const std::size_t n = image.PixelCount();
  long double sum = 0;
  for (int v = 0; v < 65536; ++v) sum += static_cast<long double>(histogram[v]) * v;
  const double m = static_cast<double>(sum / n);
  double below = 0;
  std::uint64_t belowCount = 0;
  for (int v = 0; v < 65536 && v < 2 * m; ++v) {
    below += static_cast<double>(histogram[v]) * v;
    belowCount += histogram[v];
  }
  const double b = belowCount ? below / static_cast<double>(belowCount) : 0;
  double squares = 0;
  std::uint64_t darkCount = 0;
  for (int v = 0; v < 65536 && v < b; ++v) {
    squares += static_cast<double>(histogram[v]) * (v - b) * (v - b);
    darkCount += histogram[v];
  }
  // A flat image has no pixel below b: its spread counts as 0.
  const double s = darkCount ? std::sqrt(squares / static_cast<double>(darkCount)) : 0;
  ProgressDialog::Instance().AdvanceStage(image.Height());
  return static_cast<int>(b + 3 * s);
}

int ApplyCutoff(const Image16& source, Image16& destination, int level) {
  if (!source.IsValid() || !destination.IsValid() || !source.SameSize(destination)) return 0;
  const int w = source.Width();
  if (level > 65535) {
    ForRowBands(source.Height(), 64, [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) std::memset(destination.Row(y), 0, static_cast<std::size_t>(w) * 2);
    });
    return 1;
  }
  const std::uint16_t cut = static_cast<std::uint16_t>(std::max(level, 0));
  ForRowBands(source.Height(), 64, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const std::uint16_t* s = source.Row(y);
      std::uint16_t* d = destination.Row(y);
      for (int x = 0; x < w; ++x) d[x] = s[x] >= cut ? s[x] : 0;
    }
  });
  return 1;
}

namespace {

struct RowRun {
  std::int32_t x0, x1;  // [x0, x1)
  std::int32_t label;
};

// Root of a label in the flat equivalence table, halving the path on the way.
std::int32_t Root(std::vector<std::int32_t>& parent, std::int32_t a) {
  while (parent[a] != a) {
    parent[a] = parent[parent[a]];
    a = parent[a];
  }
  return a;
}

void Merge(std::vector<std::int32_t>& parent, std::int32_t a, std::int32_t b) {
  a = Root(parent, a);
  b = Root(parent, b);
  if (a == b) return;
  // The smaller label stays the root, so roots keep the order of first appearance.
  if (a < b)
    parent[b] = a;
  else
    parent[a] = b;
}

// The runs of set bits of one bit row, found a word at a time.
void RowRuns(const std::uint32_t* row, int wordsPerRow, int width, std::vector<RowRun>& runs) {
  int x = 0;
  bool inRun = false;
  int start = 0;
  for (int w = 0; w < wordsPerRow; ++w) {
    std::uint32_t word = row[w];
    int bit = 0;  // bits of this word consumed
    while (bit < 32) {
      const std::uint32_t rest = bit ? word << bit : word;
      if (!inRun) {
        if (rest == 0) break;
        const int skip = std::countl_zero(rest);
        bit += skip;
        start = w * 32 + bit;
        inRun = true;
      } else {
        const int len = std::countl_one(rest);
        if (bit + len >= 32 && len == 32 - bit) {
          bit = 32;
          break;
        }
        bit += len;
        runs.push_back({start, w * 32 + bit, 0});
        inRun = false;
      }
    }
    x = (w + 1) * 32;
  }
  if (inRun) runs.push_back({start, std::min(x, width), 0});
}

}  // namespace

int LabelComponents(const BitImage& bits, std::int32_t* labels, int connectivity) {
  if (!labels || bits.width <= 0 || bits.height <= 0 || (connectivity != 4 && connectivity != 8)) return 0;
  const int reach = connectivity == 8 ? 1 : 0;
  // The runs and their labels' tables are kept from one slide to the next
  // on each thread: memory fresh from the system costs a page fault for
  // every 4 KB on its first use, which on a loaded machine took longer than
  // the labelling.
  // (References, so that the row bands' threads use this thread's tables.)
  thread_local std::vector<RowRun> keptRuns;
  thread_local std::vector<std::size_t> keptStarts;
  thread_local std::vector<std::int32_t> keptParents, keptNumbers;
  std::vector<RowRun>& runs = keptRuns;
  std::vector<std::size_t>& rowStart = keptStarts;
  std::vector<std::int32_t>& parent = keptParents;
  std::vector<std::int32_t>& number = keptNumbers;
  runs.clear();
  rowStart.assign(static_cast<std::size_t>(bits.height) + 1, 0);
  parent.assign(1, 0);
  // First pass: every run takes a new label, merged with the runs above that touch it.
  for (int y = 0; y < bits.height; ++y) {
    rowStart[y] = runs.size();
    RowRuns(bits.Row(y), bits.wordsPerRow, bits.width, runs);
    const std::size_t here = rowStart[y], end = runs.size();
    std::size_t above = y ? rowStart[y - 1] : here;
    const std::size_t aboveEnd = here;
    for (std::size_t i = here; i < end; ++i) {
      RowRun& r = runs[i];
      r.label = static_cast<std::int32_t>(parent.size());
      parent.push_back(r.label);
      while (above < aboveEnd && runs[above].x1 + reach <= r.x0) ++above;
      for (std::size_t a = above; a < aboveEnd && runs[a].x0 < r.x1 + reach; ++a) Merge(parent, r.label, runs[a].label);
    }
  }
  rowStart[bits.height] = runs.size();
  // Final numbering: the roots 1, 2, ... in order of their first pixel.
  number.assign(parent.size(), 0);
  std::int32_t count = 0;
  for (std::size_t l = 1; l < parent.size(); ++l) {
    const std::int32_t root = Root(parent, static_cast<std::int32_t>(l));
    if (root == static_cast<std::int32_t>(l)) number[l] = ++count;
    number[l] = number[root];
  }
  // Second pass writes every row: zeros between the runs, labels over them.
  ForRowBands(bits.height, 64, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      std::int32_t* out = labels + static_cast<std::size_t>(y) * bits.width;
      int x = 0;
      for (std::size_t i = rowStart[y]; i < rowStart[y + 1]; ++i) {
        const RowRun& r = runs[i];
        std::fill(out + x, out + r.x0, 0);
        std::fill(out + r.x0, out + r.x1, number[r.label]);
        x = r.x1;
      }
      std::fill(out + x, out + bits.width, 0);
    }
  });
  ProgressDialog::Instance().AdvanceStage(bits.height / 3);
  return count;
}

namespace {

// The end of the run of l that starts at x: eight labels compared at a time
// where the row has them, since background and spot runs span many pixels.
int RunEnd(const std::int32_t* row, int x, int width, std::int32_t l) {
  int end = x + 1;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(l);
  for (; end + 8 <= width; end += 8) {
    const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + end)), v);
    const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + end + 4)), v);
    const int same = _mm_movemask_ps(_mm_castsi128_ps(a)) | (_mm_movemask_ps(_mm_castsi128_ps(b)) << 4);
    if (same != 0xFF) return end + std::countr_one(static_cast<unsigned>(same));
  }
#endif
  while (end < width && row[end] == l) ++end;
  return end;
}

}  // namespace

void AccumulateBlobs(const std::int32_t* labels, int width, int height, int labelCount,
                     std::vector<ElementBlob>& blobs) {
  blobs.assign(static_cast<std::size_t>(labelCount) + 1, ElementBlob());
  for (int l = 0; l <= labelCount; ++l) blobs[l].label = l;
  // A blob crosses a row as runs of its label: each run is added at once
  // (its coordinate sums are whole numbers, exact in a double, so the sums
  // are the same as pixel by pixel).
  for (int y = 0; y < height; ++y) {
    const std::int32_t* row = labels + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width;) {
      const std::int32_t l = row[x];
      const int end = RunEnd(row, x, width, l);
      if (l > 0 && l <= labelCount) {
        ElementBlob& b = blobs[l];
        const long long n = end - x;
        b.x += static_cast<double>(n * (x + end - 1) / 2);
        b.y += static_cast<double>(n * y);
        b.area += static_cast<std::int32_t>(n);
        b.minX = std::min(b.minX, x);
        b.maxX = std::max(b.maxX, end - 1);
        b.minY = std::min(b.minY, y);
        b.maxY = std::max(b.maxY, y);
      }
      x = end;
    }
  }
  ProgressDialog::Instance().AdvanceStage(height);
}

void FinishBlobs(std::vector<ElementBlob>& blobs, int minSize, int maxSize) {
  for (std::size_t j = 1; j < blobs.size(); ++j) {
    ElementBlob& b = blobs[j];
    if (b.area < minSize || b.area > maxSize || b.area == 0) {
      b.rejected = 1;
      continue;
    }
    b.x /= b.area;
    b.y /= b.area;
  }
}

int StandardArea(const std::vector<ElementBlob>& blobs, IntRunningStats& stats, int& accepted) {
  stats.Reset();
  std::vector<std::int32_t> areas;
  for (std::size_t j = 1; j < blobs.size(); ++j)
    if (!blobs[j].rejected) {
      areas.push_back(blobs[j].area);
      stats.Add(blobs[j].area);
    }
  accepted = static_cast<int>(areas.size());
  if (areas.empty()) return 0;
  std::sort(areas.begin(), areas.end());
  stats.Finish();
  return areas[areas.size() / 2];
}

std::int32_t* LabelImage() {
  return reinterpret_cast<std::int32_t*>(WorkImage().Pixels());
}

int Preprocess() {
  const AnalysisSettings& s = Settings();
  Image16& work = WorkImage();
  Image16& aux = AuxImage();
  const auto rows = [](int n) { ProgressDialog::Instance().AdvanceStage(n); };
  if (s.MedianFilter) {
    Median3x3(aux, work);
    if (s.GaussianSmoothing) GaussianSmooth(work, work, s.GaussianSigma, rows);
  } else if (s.GaussianSmoothing) {
    GaussianSmooth(aux, work, s.GaussianSigma, rows);
  } else {
    work.CopyFrom(aux);
  }
  ShowStep(work, "Median3x3", "Work");
  if (s.BackgroundLeveling) {
    const int d = 2 * s.LevelingRadius + 1;
    GreyMorphology(work, aux, d, 0, 0);
    GreyMorphology(aux, aux, d, 1, 0);
    work.SubtractClip(aux);
  }
  ShowStep(aux, "Open 34", "Aux");
  ShowStep(aux, "A-=B", "Aux");
  ProgressDialog::Instance().EndStage(1, 0);
  return 1;
}

void ShowLabelMasks(const std::int32_t* labels, int width, int height, int labelCount) {
  Image16 masks;
  if (!masks.Allocate(width, height)) {
    ShowMessage("Cannot allocate memory for temporary image\nUnable to show the segmentation results.");
    return;
  }
  std::mt19937 random(static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<int> grey(1, 65535);
  std::vector<std::uint16_t> level(static_cast<std::size_t>(labelCount) + 1, 0);
  for (int l = 1; l <= labelCount; ++l) level[l] = static_cast<std::uint16_t>(grey(random));
  for (int y = 0; y < height; ++y) {
    const std::int32_t* row = labels + static_cast<std::size_t>(y) * width;
    std::uint16_t* out = masks.Row(y);
    for (int x = 0; x < width; ++x) out[x] = row[x] > 0 && row[x] <= labelCount ? level[row[x]] : 0;
  }
  ShowStep(masks, "element masks after segmentation", "Temp");
}

int Localise(int cutoff) {
  const AnalysisSettings& s = Settings();
  Image16& work = WorkImage();
  int c = cutoff;
  if (!c) {
    if (s.FixedCutoff)
      c = s.FixedCutoffLevel;
    else if (s.AutoCutoff)
      c = AutoCutoffLevel(work);
  }
  ApplyCutoff(work, work, c);
  ShowStep(work, "Localize. Threashold.", "Work");
  if (s.BinaryOpening) {
    GreyMorphology(work, work, 3, 0, 1);
    GreyMorphology(work, work, 3, 1, 1);
  }
  if (s.BinaryOpening || s.MajorityFilter) ShowStep(work, "Binary. Morph.", "Work");
  BitImage bits;
  PackBits(work, bits);
  const int n = LabelComponents(bits, LabelImage(), 4);
  if (n == 0) return 0;
  if (Modes().developer && Modes().stepMode) ShowLabelMasks(LabelImage(), bits.width, bits.height, n);
  SlideBlobs& slide = Blobs();
  AccumulateBlobs(LabelImage(), bits.width, bits.height, n, slide.blobs);
  FinishBlobs(slide.blobs, s.MinElementSize, s.MaxElementSize);
  LocationIndex().Build(slide.blobs);
  int accepted = 0;
  slide.standardArea = StandardArea(slide.blobs, slide.areaStats, accepted);
  if (!accepted)
    ShowMessage(
        "No elements were found on this KIV\nThis may be caused by:\n  - absence of all elements\n  - inaccurate grid "
        "layout\n  - invalid preprocessing parameters\n\nInserting standard elements for all the elements.");
  slide.standardAreaCopy = slide.standardArea;
  slide.acceptedBlobs = accepted;
  Document().grid.geometry.standardArea = slide.standardArea;
  ProgressDialog::Instance().EndStage(2, 0);
  return 1;
}

int BlobAt(double x, double y) {
  const Image16& work = WorkImage();
  const int ix = static_cast<int>(std::lround(x)), iy = static_cast<int>(std::lround(y));
  if (ix < 0 || iy < 0 || ix >= work.Width() || iy >= work.Height()) return 0;
  const std::int32_t l = LabelImage()[static_cast<std::size_t>(iy) * work.Width() + ix];
  const auto& blobs = Blobs().blobs;
  if (l <= 0 || static_cast<std::size_t>(l) >= blobs.size()) return 0;
  const ElementBlob& b = blobs[l];
  if (b.rejected || std::fabs(b.x - x) > 3 || std::fabs(b.y - y) > 3) return 0;
  return l;
}

}  // namespace duroviv
