/*
 * Gives row-wise access to 16-bit pixel buffers, and fills connected regions in them while
 * measuring area, box, perimeter and gray values. An ImageFrame either owns its pixels or borrows
 * those of an Image16, and its FrameRegion is what the histogram functions and RegionFiller work
 * on. FillRegionFrom() resets the sums with Start(), then fills span by span, feeding Measure()
 * and Ends(). Measures() turns those sums into a BlobMeasures, so it has to be called before the
 * next fill resets them. LabelRegions() scans for seeds, fills each region and keeps or clears it
 * by its area.
 */
#include "imageanalysis/duroviv/Frames.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "imageanalysis/duroviv/RegionRuns.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace duroviv {

// The old buffer goes first, so a failed call leaves the frame empty and not with its former
// pixels.
bool ImageFrame::Allocate(int r, int c) {
  Release();
  if (r <= 0 || c <= 0) return false;
  try {
    storage_.assign(static_cast<std::size_t>(r) * c, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  pixels = storage_.data();
  rows = r;
  columns = c;
  pixelCount = r * c;
  ownsPixels = 1;
  // SetRegion() copies pixels and columns into the region, so both have to be set by now. The row
  // table is still empty here; BuildRowTable() puts its pointer into the region afterwards.
  SetRegion(0, 0, c, r);
  BuildRowTable();
  return true;
}

// The pixels stay with the image, so the image has to outlive the binding. RotateFrame() refuses
// such a frame with 2.
void ImageFrame::Bind(Image16& image) {
  Release();
  pixels = image.Pixels();
  rows = image.Height();
  columns = image.Width();
  pixelCount = rows * columns;
  ownsPixels = 0;
  SetRegion(0, 0, columns, rows);
  BuildRowTable();
}

void ImageFrame::Release() {
  storage_.clear();
  storage_.shrink_to_fit();
  rowTable.clear();
  pixels = nullptr;
  rows = columns = pixelCount = 0;
  ownsPixels = 0;
  // A region left as it was would still point into the freed storage and the emptied row table.
  region = FrameRegion();
}

// Nothing is clipped here: the caller keeps the rectangle inside the frame, since Row() adds x and
// y without a check.
void ImageFrame::SetRegion(int x, int y, int width, int height) {
  region.x = x;
  region.y = y;
  region.width = width;
  region.height = height;
  region.pixels = pixels;
  region.stride = columns;
  region.rowPointers = rowTable.empty() ? nullptr : rowTable.data();
}

// The table lists whole frame rows, whatever region is set. Resizing can move it, so the region's
// pointer is taken again at the end.
void ImageFrame::BuildRowTable() {
  rowTable.resize(rows);
  for (int r = 0; r < rows; ++r) rowTable[r] = pixels + static_cast<std::size_t>(r) * columns;
  region.rowPointers = rowTable.empty() ? nullptr : rowTable.data();
}

void FillRegionBorder(const FrameRegion& r, std::uint16_t value) {
  if (!r.pixels || r.width <= 0 || r.height <= 0) return;
  std::fill_n(r.Row(0), r.width, value);
  std::fill_n(r.Row(r.height - 1), r.width, value);
  for (int y = 0; y < r.height; ++y) {
    r.Row(y)[0] = value;
    r.Row(y)[r.width - 1] = value;
  }
}

void FillRegion(const FrameRegion& r, std::uint16_t value) {
  if (!r.pixels) return;
  for (int y = 0; y < r.height; ++y) std::fill_n(r.Row(y), r.width, value);
}

// Adds to the counts already there, so one histogram can gather several regions. With min 0, max
// 10 and 10 bins the step is 1, and a pixel of 20 has the logarithm 2.996 and falls into bin 2.
// Values below min land in bin 0, values above max in the extra last bin.
void AddLogHistogram(const FrameRegion& r, LogHistogram& h) {
  if (!r.pixels || !(h.max > h.min) || h.bins <= 0) return;
  h.counts.resize(h.bins + 1, 0);
  const double step = (h.max - h.min) / h.bins;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      const std::uint16_t p = r.Row(y)[x];
      // ln 0 is minus infinity: bin 0, without converting an infinity.
      const double v = p ? std::trunc((std::log(static_cast<double>(p)) - h.min) / step) : -1.0;
      const int bin = static_cast<int>(std::clamp(v, 0.0, static_cast<double>(h.bins)));
      ++h.counts[bin];
    }
}

int CountLogRange(const FrameRegion& r, double lo, double hi) {
  if (!r.pixels) return 0;
  int n = 0;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      const std::uint16_t p = r.Row(y)[x];
      if (!p) continue;
      const double l = std::log(static_cast<double>(p));
      if (l >= lo && l <= hi) ++n;
    }
  return n;
}

int RotateFrame(ImageFrame& f, int angle) {
  if (angle != 90 && angle != 270 && angle != -90 && angle != -270) return 1;
  if (!f.pixels || !f.ownsPixels || f.region.x != 0 || f.region.y != 0 || f.region.width != f.columns ||
      f.region.height != f.rows)
    return 2;
  const int h = f.rows, w = f.columns;
  // The turned picture is built apart because Allocate() frees the old pixels before making the
  // new buffer.
  std::vector<std::uint16_t> out(static_cast<std::size_t>(w) * h);
  const bool clockwise = angle == 90 || angle == -270;
  // In a frame of 2 rows and 3 columns, the pixel at row 0, column 0 goes to row 0, column 1 when
  // turned clockwise, and to row 2, column 0 the other way.
  for (int k = 0; k < h; ++k)
    for (int i = 0; i < w; ++i) {
      const std::uint16_t p = f.pixels[static_cast<std::size_t>(k) * w + i];
      // The new frame has h columns and w rows.
      if (clockwise)
        out[static_cast<std::size_t>(i) * h + (h - 1 - k)] = p;
      else
        out[static_cast<std::size_t>(w - 1 - i) * h + k] = p;
    }
  f.Allocate(w, h);
  std::copy(out.begin(), out.end(), f.pixels);
  return 0;
}

// The minima start high and the maxima at 0 so that the first span replaces them. The first span
// adds nothing to the perimeter counters, since Ends() is called only for spans with a parent.
void RegionFiller::Start(const FrameRegion& r) {
  count_ = 0;
  h_ = static_cast<std::int16_t>(-1);  // 65535 in 16 bits
  v_ = static_cast<std::int16_t>(-1);
  d_ = 1;
  xmin_ = 65535;
  xmax_ = 0;
  ymin_ = 65535;
  ymax_ = 0;
  sumX_ = sumY_ = 0;
  sumI_ = sumI2_ = 0;
  iMax_ = 0;
  iMin_ = 65535;
  originX_ = r.x;
  originY_ = r.y;
  stack_.clear();
}

void RegionFiller::Measure(const FrameRegion& r, int xl, int xr, int y) {
  const std::int64_t len = xr - xl + 1;
  count_ += len;
  xmin_ = std::min(xmin_, xl);
  xmax_ = std::max(xmax_, xr);
  ymin_ = std::min(ymin_, y);
  ymax_ = std::max(ymax_, y);
  // The sum of all x in the span, without a loop. The division is exact because an odd xl + xr
  // means an even length: 3 to 6 gives 4 * 9 / 2 = 18.
  sumX_ += len * (xl + xr) / 2;
  sumY_ += len * y;
  // Without a channel the gray sums stay 0 and the minimum stays at its starting 65535.
  if (!channel1_ && !channel2_) return;
  // A placed region takes its position from SetChannelPlace() and ignores r.x and r.y, which refer
  // to the copy and not to the recordings.
  const int fy = (placed_ ? channelY_ : r.y) + y;
  for (int x = xl; x <= xr; ++x) {
    const int fx = (placed_ ? channelX_ : r.x) + x;
    int v = 0;
    // Beyond a channel's right or bottom edge the value counts as 0, and still enters the sums and
    // the minimum.
    if (channel1_ && fx < channel1_->Width() && fy < channel1_->Height()) v = channel1_->At(fx, fy);
    if (channel2_ && fx < channel2_->Width() && fy < channel2_->Height()) v = std::max<int>(v, channel2_->At(fx, fy));
    sumI_ += v;
    sumI2_ += static_cast<double>(v) * v;
    iMax_ = std::max(iMax_, v);
    iMin_ = std::min(iMin_, v);
  }
}

// The perimeter counters compare a span's ends with its parent's.
void RegionFiller::Ends(int xl, int xr, int pl, int pr) {
  // Positive k means the span reaches k pixels beyond its parent on that side, negative that it
  // ends short of it. A span 3 to 8 under a parent 5 to 8 has k = 2 on the left, adding 3 to h_
  // and 1 to d_, and k = 0 on the right, adding 1 to v_.
  for (int k : {pl - xl, xr - pr}) {
    if (k > 0) {
      h_ = static_cast<std::int16_t>(h_ + 2 * k - 1);
      d_ = static_cast<std::int16_t>(d_ + 1);
    } else if (k < 0) {
      h_ = static_cast<std::int16_t>(h_ - 1);
      d_ = static_cast<std::int16_t>(d_ + 1);
    } else {
      v_ = static_cast<std::int16_t>(v_ + 1);
    }
  }
}

// Writes the seed whatever its value, then grows left and right while the neighbours qualify. The
// fill value itself marks a pixel as done, so no separate map of visited pixels is needed. xl and
// xr return the inclusive ends.
int RegionFiller::Extend(const FrameRegion& r, int x, int y, int& xl, int& xr) {
  std::uint16_t* row = r.Row(y);
  // Held in locals: the stores into the row could otherwise alias them.
  const std::uint16_t boundary = boundary_, fill = fill_;
  const bool same = mode_ == 1;
  const auto qualifies = [&](std::uint16_t p) { return same ? p == boundary : (p != boundary && p != fill); };
  xl = x;
  xr = x;
  row[x] = fill;
  while (xl > 0 && qualifies(row[xl - 1])) row[--xl] = fill;
  while (xr < r.width - 1 && qualifies(row[xr + 1])) row[++xr] = fill;
  return xr - xl + 1;
}

int RegionFiller::FillRegionFrom(const FrameRegion& r, int seedX, int seedY, std::uint16_t boundary, std::uint16_t fill,
                                 bool diagonal, int mode) {
  boundary_ = boundary;
  fill_ = fill;
  mode_ = mode;
  Start(r);
  // A seed outside the region returns before the record is written, so the record keeps its former
  // contents, while Measures() then gives the defaults.
  if (!r.pixels || seedX < 0 || seedY < 0 || seedX >= r.width || seedY >= r.height) return 0;
  int xl, xr;
  Extend(r, seedX, seedY, xl, xr);
  Measure(r, xl, xr, seedY);
  // The first span has no parent: both neighbouring rows are examined whole.
  stack_.push_back({xl, xr, seedY, r.width, -1, 1});
  // With fill equal to boundary in mode 1 nothing would ever stop the fill.
  const bool spread = !(mode == 1 && fill == boundary);
  const auto qualifies = [boundary, fill, same = mode == 1](std::uint16_t p) {
    return same ? p == boundary : (p != boundary && p != fill);
  };
  while (spread && !stack_.empty()) {
    const Span s = stack_.back();
    stack_.pop_back();
    // With diagonal set the search reaches one pixel past each end, which joins pixels that touch
    // only at a corner.
    const int a = diagonal ? std::max(0, s.xl - 1) : s.xl;
    const int b = diagonal ? std::min(r.width - 1, s.xr + 1) : s.xr;
    auto scan = [&](int y, int from, int to, int dir) {
      if (y < 0 || y >= r.height) return;
      const std::uint16_t* row = r.Row(y);
      for (int x = from; x <= to; ++x) {
        if (!qualifies(row[x])) continue;
        int nl, nr;
        Extend(r, x, y, nl, nr);
        Measure(r, nl, nr, y);
        Ends(nl, nr, s.xl, s.xr);
        stack_.push_back({nl, nr, y, s.xl, s.xr, dir});
        // The pixel at nr + 1 ended the span, so it needs no test; the loop's own step moves past
        // it.
        x = nr + 1;
      }
    };
    scan(s.y + s.dir, a, b, s.dir);
    // Back on the parent's side only the parts outside pl to pr are searched, because the parent's
    // own pixels are already filled. With diagonal set, a span 2 to 9 with the parent 4 to 6 looks
    // at 1 to 3 and 7 to 10 there.
    scan(s.y - s.dir, a, std::min(b, s.pl - 1), -s.dir);
    scan(s.y - s.dir, std::max(a, s.pr + 1), b, -s.dir);
  }
  if (record_) *record_ = Measures();
  return static_cast<int>(count_);
}

BlobMeasures RegionFiller::Measures() const {
  BlobMeasures m;
  const std::int64_t n = count_;
  if (n <= 0) return m;
  m.area = static_cast<std::int32_t>(n);
  // The diameter of a circle of equal area, cut to an integer: 100 pixels give 11.28, stored as
  // 11.
  m.dcircle = static_cast<std::int32_t>(std::sqrt(static_cast<double>(n) * 1.2732395447351628));
  m.xmin = xmin_ + originX_;
  m.xmax = xmax_ + originX_;
  m.ymin = ymin_ + originY_;
  m.ymax = ymax_ + originY_;
  const double p = d_ * std::sqrt(2.0) + h_ + v_;
  m.perim = static_cast<std::int32_t>(p);
  // Uses the perimeter before it is cut to an integer, so it cannot be recomputed exactly from
  // perim.
  m.fcircle = p != 0 ? static_cast<double>(n) * 12.566370614359172 / p / p : 0;
  m.cgravx = static_cast<std::int32_t>(sumX_ / n);
  m.cgravy = static_cast<std::int32_t>(sumY_ / n);
  m.graym = static_cast<std::int32_t>(sumI_ / n);
  // Kept as the system has always computed it: the root divided by n - 1.
  m.graysd = n > 1 ? static_cast<std::int32_t>(std::sqrt(std::max(0.0, sumI2_ - sumI_ * sumI_ / n)) / (n - 1)) : 0;
  m.graymax = iMax_;
  m.graymin = iMin_;
  return m;
}

namespace {

// Whether sixteen pixels hold a seed: a 1, or with any value allowed,
// anything but 0 and 255.
bool AnySeed(const std::uint16_t* p, bool onlyOnes) {
#if defined(__SSE2__)
  // The caller makes sure that sixteen pixels can be read; the loads need no alignment.
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
  if (onlyOnes) {
    const __m128i one = _mm_set1_epi16(1);
    return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(a, one), _mm_cmpeq_epi16(b, one))) != 0;
  }
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
  const __m128i ka = _mm_or_si128(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(a, full));
  const __m128i kb = _mm_or_si128(_mm_cmpeq_epi16(b, zero), _mm_cmpeq_epi16(b, full));
  // A lane stays set only when both halves hold 0 or 255 in it, so a full mask means that none of
  // the sixteen pixels is a seed.
  return _mm_movemask_epi8(_mm_and_si128(ka, kb)) != 0xFFFF;
#else
  for (int k = 0; k < 16; ++k)
    if (onlyOnes ? p[k] == 1 : (p[k] != 0 && p[k] != 255)) return true;
  return false;
#endif
}

}  // namespace

int RegionFiller::LabelRegions(const FrameRegion& r, int a, int b, bool keepInside, bool labelling, bool singleValue) {
  if (!r.pixels) return 0;
  a = std::max(a, 0);
  b = std::max(b, a);
  // The record is set aside so that FillRegionFrom() does not write dropped regions and clearing
  // passes into it. It ends up with the last kept region.
  BlobMeasures* const record = record_;
  record_ = nullptr;
  // Both limits are exclusive: with 10 and 50, areas from 11 to 49 are in range.
  auto kept = [&](int area) {
    const bool inRange = a < area && area < b;
    return inRange == keepInside;
  };
  int keptCount = 0;
  if (labelling) {
    // 0 is background and 1 a seed not yet visited, so labels start at 2. A dropped region is
    // cleared and its label used again, which leaves no gaps in the numbering.
    int label = 2;
    for (int y = 0; y < r.height; ++y) {
      std::uint16_t* row = r.Row(y);
      for (int x = 0; x < r.width; ++x) {
        if (x + 16 <= r.width && !AnySeed(row + x, true)) {
          x += 15;
          continue;
        }
        if (row[x] != 1) continue;
        const int area = FillRegionFrom(r, x, y, 1, static_cast<std::uint16_t>(label), true, 1);
        if (kept(area)) {
          if (record) *record = Measures();
          ++keptCount;
          label = label == 65535 ? 2 : label + 1;
        } else {
          FillRegionFrom(r, x, y, static_cast<std::uint16_t>(label), 0, true, 1);
        }
      }
    }
  } else if (singleValue && (keptCount = MarkInBands(r, a, b, keepInside, record)) >= 0) {
    // Marked over row bands, where kept regions are never marked 255: no pass back to 1.
  } else {
    // MarkInBands() has left -1 here when it declined the work.
    keptCount = 0;
    for (int y = 0; y < r.height; ++y) {
      std::uint16_t* row = r.Row(y);
      for (int x = 0; x < r.width; ++x) {
        // Stretches without a seed are skipped sixteen pixels at a time.
        if (x + 16 <= r.width && !AnySeed(row + x, singleValue)) {
          x += 15;
          continue;
        }
        const std::uint16_t p = row[x];
        if (p == 0 || p == 255 || (singleValue && p != 1)) continue;
        // Marking with 255 keeps the scan from taking the region's remaining pixels as new seeds;
        // a dropped region is then filled from 255 to 0.
        const int area = FillRegionFrom(r, x, y, p, 255, true, 1);
        if (kept(area)) {
          if (record) *record = Measures();
          ++keptCount;
        } else {
          FillRegionFrom(r, x, y, 255, 0, true, 1);
        }
      }
    }
    MarkedToOne(r);
  }
  record_ = record;
  return keptCount;
}

// Rows are changed independently of each other, so the bands need no order. A 255 present before
// the marking becomes 1 as well.
void RegionFiller::MarkedToOne(const FrameRegion& r) {
  ForRowBands(r.height, 64, [&](int y0, int y1) {
    const int width = r.width;
    for (int y = y0; y < y1; ++y) {
      std::uint16_t* row = r.Row(y);
      for (int x = 0; x < width; ++x) row[x] = row[x] == 255 ? std::uint16_t{1} : row[x];
    }
  });
}

// Marking of single-valued regions over row bands on every thread, from the
// runs of each row. Exact only while no pixel is 255 already (a 255 could
// join regions when a dropped one is cleared), so -1 then and for small
// regions: the caller marks in one pass.
int RegionFiller::MarkInBands(const FrameRegion& r, int a, int b, bool keepInside, BlobMeasures* record) {
  if (FilterThreads() < 2 || r.height < 256) return -1;
  RegionRunsResult marked;
  if (!MarkRegionRuns(r, a, b, keepInside, marked)) return -1;
  // lastKept counts pixels row by row over the region's width: 250 at width 100 is x 50, y 2.
  if (record && marked.lastKept >= 0) {
    // The perimeter follows the fill's spans: the record is the fill's own
    // measure of the region, which is still 1 as it was when scanned.
    const int x = static_cast<int>(marked.lastKept % r.width), y = static_cast<int>(marked.lastKept / r.width);
    FillRegionFrom(r, x, y, 1, 255, true, 1);
    *record = Measures();
    // A second filler restores the ones, so this filler still holds the kept region's sums for a
    // later Measures().
    RegionFiller unmark;
    unmark.FillRegionFrom(r, x, y, 255, 1, true, 1);
  }
  return marked.kept;
}

}  // namespace duroviv
