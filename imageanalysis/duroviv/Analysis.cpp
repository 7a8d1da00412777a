/*
 * Measures the elements of a two-channel 16-bit recording and sends the results to the database
 * and the result files. AnalyzeKIV runs the whole chain: MatchElements gives the grid positions a
 * label, CorrectBg measures the pixels under those labels, BalanceChannels rescales the channel 2
 * means, and StoreAndWrite saves the outcome. The steps share the label image, the blob list, the
 * two recordings and the one SlideAnalysis object, and they change them in place, so their order
 * matters. In the label image 0 means background, and another value ties a pixel to a blob or
 * takes it out of the measurement.
 */
#include "imageanalysis/duroviv/Analysis.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "imageanalysis/duroviv/Balance.h"
#include "imageanalysis/duroviv/Document.h"
#include "imageanalysis/duroviv/Localise.h"
#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/Neighbours.h"
#include "imageanalysis/duroviv/Progress.h"
#include "imageanalysis/duroviv/Results.h"
#include "imageanalysis/duroviv/RunDriver.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/StatDb.h"
#include "imageanalysis/duroviv/UpdateDb.h"
#include "platform/core/Paths.h"

namespace duroviv {

namespace {

// Cuts toward zero, so 70.9 gives 70 and -0.5 gives 0. The window limits and thresholds below
// depend on this rounding.
int Trunc(double v) {
  return static_cast<int>(v);
}

// The variance passed in can be slightly negative, because AnalyzeElm divides the sum of squares
// as integers. Channel 2 pixels 3, 4, 4 give 41 / 3 = 13 less 13.44, which is -0.44, and the
// spread is then 0 rather than NaN.
double Spread(double variance) {
  return variance > 0 ? std::sqrt(variance) : 0.0;
}

// The "NewSegmentation" setting, read once per background correction.
int newSegmentation = -1;
int NewSegmentation() {
  // -1 marks the setting as not yet read. Text that does not start with a number reads as 0, which
  // is off.
  if (newSegmentation < 0) newSegmentation = std::atoi(ReadUserValue("bn", "NewSegmentation", "0").c_str()) != 0;
  return newSegmentation;
}

}  // namespace

SlideAnalysis& Analysis() {
  static SlideAnalysis a;
  return a;
}

std::vector<ElementDiagnostic>& ElementDiagnostics() {
  static std::vector<ElementDiagnostic> table(20000);
  return table;
}

// Negative numbers share entry 0, and numbers past the end grow the table. Growing may move the
// entries, so a reference obtained earlier must not be used after a call with a larger number.
ElementDiagnostic& DiagnosticOf(int element) {
  auto& table = ElementDiagnostics();
  if (element < 0) element = 0;
  if (static_cast<std::size_t>(element) >= table.size()) table.resize(element + 1);
  return table[element];
}

// Signed ratio of the two channel means: means of 200 and 100 give 2, the reverse gives -2, and
// equal means give -1. The result is 0 when a channel has no pixels or a zero mean. It works from
// the sums and counts, which balancing leaves alone, so it can be called before or after
// BalanceChannels.
double ExpressionRatio(const ElementMeasurement& e) {
  const double m1 = e.fgCount1 ? static_cast<double>(e.fgSum1) / e.fgCount1 : 0.0;
  const double m2 = e.fgCount2 ? static_cast<double>(e.fgSum2) / e.fgCount2 : 0.0;
  if (m1 == 0 || m2 == 0) return 0;
  return m1 > m2 ? m1 / m2 : -(m2 / m1);
}

double ExpressionRatio(int element) {
  const auto& elements = Analysis().elements;
  if (element < 0 || static_cast<std::size_t>(element) >= elements.size()) return 0;
  return ExpressionRatio(elements[element]);
}

// Mean and standard deviation of the pixels labelled 0; the return value is their number. The
// spread is cut to a whole number: pixels 0 and 5 give n = 2, sum 5 and squares 25, so the
// variance is (50 - 25) / 4 = 6.25 and the spread is 2, not 2.5. With no background pixel, all
// three results are 0.
int BackgroundStats(const Image16& image, const std::int32_t* labels, double& mean, double& spread) {
  const int w = image.Width(), h = image.Height();
  std::mutex m;
  std::uint64_t count = 0, sum = 0;
  unsigned __int128 squares = 0;
  ForRowBands(h, 64, [&](int y0, int y1) {
    std::uint64_t c = 0, s = 0;
    unsigned __int128 q = 0;
    for (int y = y0; y < y1; ++y) {
      const std::uint16_t* p = image.Row(y);
      const std::int32_t* l = labels + static_cast<std::size_t>(y) * w;
      // A row's sums fit 32 bits, its squares 64.
      std::uint32_t rs = 0, rc = 0;
      std::uint64_t rq = 0;
      for (int x = 0; x < w; ++x) {
        // keep is 1 on background and 0 elsewhere, so multiplying by it drops labelled pixels
        // without a branch in the inner loop.
        const std::uint32_t keep = l[x] == 0;
        const std::uint32_t v = p[x] * keep;
        rc += keep;
        rs += v;
        rq += static_cast<std::uint64_t>(v) * v;
      }
      c += rc, s += rs, q += rq;
    }
    // Bands add to their own totals and take the lock once at the end. The totals are integers, so
    // the order in which bands finish cannot change the result.
    std::lock_guard lock(m);
    count += c, sum += s, squares += q;
  });
  if (count == 0) {
    mean = 0;
    spread = 0;
    return 0;
  }
  mean = static_cast<double>(sum) / static_cast<double>(count);
  // The sum of squared deviations, exact: (n q - s^2) / n.
  const unsigned __int128 n = count;
  // The product n * squares is never smaller than sum * sum, so this unsigned subtraction cannot
  // wrap.
  const unsigned __int128 deviation = n * squares - static_cast<unsigned __int128>(sum) * sum;
  const long double variance =
      static_cast<long double>(deviation) / (static_cast<long double>(count) * static_cast<long double>(count));
  spread = std::trunc(std::sqrt(static_cast<double>(variance)));
  return static_cast<int>(count);
}

int BackgroundStats(const Image16& image, double& mean, double& spread) {
  return BackgroundStats(image, LabelImage(), mean, spread);
}

// Square mask of side 2r + 1 with 1 inside the disc, stored row by row. Each run starts at r -
// width / 2: for r = 3, a width of 5 fills columns 1 to 5 of 0 to 6. No row may be wider than the
// side, or the fill would spill into the next row.
std::vector<std::uint8_t> StandardDisc(int r) {
  const int side = 2 * r + 1;
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(side) * side, 0);
  const std::vector<int> widths = DiscRowWidths(side);
  for (int row = 0; row < side; ++row) {
    const int half = widths[row] / 2;
    std::fill_n(mask.begin() + static_cast<std::ptrdiff_t>(row) * side + (r - half), widths[row], 1);
  }
  return mask;
}

// Needs v sorted in ascending order, since it reads ranks as percentiles. A cut whose setting is
// off keeps the default from Cuts, apart from the final check that low stays below high.
Cuts ChannelCuts(const std::vector<std::uint16_t>& v, int local) {
  const AnalysisSettings& s = Settings();
  const int n = static_cast<int>(v.size());
  Cuts c;
  if (s.HaloRemoval) {
    if (n == 0) {
      c.low = 65535;
    } else {
      // The lower of the pixel a third of the way up and a fifth of the median, but not below the
      // local background. With 900 at one third, a median of 2000 and a local background of 150,
      // the cut is min(900, 400) = 400; a local background of 500 would raise it to 500.
      c.low = std::min<int>(v[n / 3], v[n / 2] / 5);
      c.low = std::max(c.low, local);
    }
  }
  // A single pixel has both quarter marks at 0 and keeps the default high cut; from two pixels on,
  // the range holds something.
  if (s.SpeckleRemoval && n > 0 && 3 * n / 4 > n / 4) {
    std::int64_t weighted = 0, total = 0;
    for (int i = n / 4; i <= 3 * n / 4; ++i) {
      weighted += static_cast<std::int64_t>(i) * v[i];
      total += v[i];
    }
    const std::int64_t q = weighted / std::max<std::int64_t>(total, 1);
    std::int64_t high = 6 * q;
    if (high >= 65535) high = 65535;
    if (high < 4096) high = 4096;
    // The high cut is at least 4096 and at least the pixel nine tenths of the way up, so it can
    // remove no more than the brightest tenth.
    c.high = static_cast<int>(std::max<std::int64_t>(high, v[9 * n / 10]));
  }
  // Keeps at least two values between the cuts, whatever the settings and the local background
  // produced. An empty list, whose low cut was set to 65535, is handled here too.
  if (c.low >= c.high) c.low = c.high - 1;
  return c;
}

// Sorts both lists in place, so afterwards entry i of v1 and entry i of v2 no longer come from the
// same pixel. The cuts recorded in the diagnostics are those before background subtraction;
// AnalyzeElm adds the corrected ones later.
void ElementCuts(std::vector<std::uint16_t>& v1, std::vector<std::uint16_t>& v2, int local1, int local2, int element,
                 Cuts& k1, Cuts& k2) {
  std::sort(v1.begin(), v1.end());
  std::sort(v2.begin(), v2.end());
  k1 = ChannelCuts(v1, local1);
  k2 = ChannelCuts(v2, local2);
  ElementDiagnostic& diag = DiagnosticOf(element);
  diag.channel[0].nThrLo = k1.low, diag.channel[0].nThrHi = k1.high;
  diag.channel[1].nThrLo = k2.low, diag.channel[1].nThrHi = k2.high;
}

// Calls visit for the element positions grid by grid and row by row, with k as the running element
// number. With 2 rows of 3 columns, row 1 column 2 of the first grid is k = 5 and the second grid
// starts at 6. MatchElements counts the same way, and the two must agree or measurements land on
// the wrong elements. A false from visit ends the walk and is passed on.
bool ForEachPosition(const std::function<bool(int, double, double, double, double)>& visit) {
  const GridRecord& record = Document().grid;
  const Geometry& g = record.geometry;
  int k = 0;
  for (const GridBox& box : record.grids) {
    double px, py;
    GridPitch(box, g, px, py);
    std::vector<double> xs, ys;
    GridPositions(box, g, xs, ys);
    for (int r = 0; r < g.NumElmVert; ++r)
      for (int c = 0; c < g.NumElmHorz; ++c, ++k)
        if (!visit(k, xs[c + g.Border], ys[r + g.Border], px, py)) return false;
  }
  return true;
}

void BalanceChannels() {
  SlideDocument& doc = Document();
  SlideAnalysis& a = Analysis();
  const AlgorithmSwitches& sw = Switches();
  // Clears the previous fit first, so that none remains when FitBalancing is off. The fit runs
  // before the element balancing because that overwrites fgMean1Real and fgMean2Real.
  Balancing().Clear();
  const Geometry& g = doc.grid.geometry;
  if (sw.FitBalancing) VerlanBalancing(a.elements, doc.grid.grids, g.NumElmHorz, g.NumElmVert, Balancing(), 1);
  if (sw.ElementBalancing) {
    if (sw.LogBalancing)
      BalanceLog(a.elements);
    else
      BalanceLinear(a.elements);
  }
}

// Mean background around one element, per channel, as whole numbers. The window reaches a full
// pitch to either side: x = 50 with a pitch of 20 covers columns 30 to 70. Only pixels labelled 0
// and below mean + 3 spreads count, so with mean 100 and spread 20 a pixel of 160 is left out. A
// channel without such pixels gets 0.
void LocalBackgrounds(double x, double y, double px, double py, int& local1, int& local2) {
  const Image16& c1 = Channel1Image();
  const Image16& c2 = Channel2Image();
  const int w = c1.Width(), h = c1.Height();
  const std::int32_t* labels = LabelImage();
  const SlideAnalysis& a = Analysis();
  const int bx0 = std::max(0, Trunc(x - px)), bx1 = std::min(w - 1, Trunc(x + px + 0.5));
  const int by0 = std::max(0, Trunc(y - py)), by1 = std::min(h - 1, Trunc(y + py + 0.5));
  const int t1 = Trunc(3 * a.spread1 + a.mean1), t2 = Trunc(3 * a.spread2 + a.mean2);
  std::int64_t s1 = 0, s2 = 0, n1 = 0, n2 = 0;
  for (int yy = by0; yy <= by1; ++yy) {
    const std::uint16_t* p1 = c1.Row(yy);
    const std::uint16_t* p2 = c2.Row(yy);
    const std::int32_t* l = labels + static_cast<std::size_t>(yy) * w;
    for (int xx = bx0; xx <= bx1; ++xx) {
      if (l[xx] != 0) continue;
      if (p1[xx] < t1) s1 += p1[xx], ++n1;
      if (p2[xx] < t2) s2 += p2[xx], ++n2;
    }
  }
  local1 = static_cast<int>(s1 / (n1 ? n1 : 1));
  local2 = static_cast<int>(s2 / (n2 ? n2 : 1));
}

// Measures one element: finds the local backgrounds, derives the cuts, takes outlying pixels out
// of the label, subtracts the background and sums what is left. It needs the slide-wide means and
// spreads from CorrectBg and the label from MatchElements. Calling it again for the same element
// is not neutral, because labels and, in one mode, pixels are changed. Returns 0 only after an
// exception; a number without a record returns 1 and changes nothing.
int AnalyzeElm(std::vector<ElementMeasurement>& elements, double x, double y, double px, double py, int element) {
  try {
    if (element < 0 || static_cast<std::size_t>(element) >= elements.size()) return 1;
    ElementMeasurement& e = elements[element];
    Image16& c1 = Channel1Image();
    Image16& c2 = Channel2Image();
    const int w = c1.Width(), h = c1.Height();
    std::int32_t* labels = LabelImage();
    const SlideAnalysis& a = Analysis();
    const AlgorithmSwitches& sw = Switches();
    int local1, local2;
    LocalBackgrounds(x, y, px, py, local1, local2);
    int t1 = Trunc(3 * a.spread1 + a.mean1), t2 = Trunc(3 * a.spread2 + a.mean2);
    // The element's own pixels, sorted per channel.
    const int ex0 = std::max(0, Trunc(x - px / 2)), ex1 = std::min(w - 1, Trunc(x + px / 2 + 0.5));
    const int ey0 = std::max(0, Trunc(y - py / 2)), ey1 = std::min(h - 1, Trunc(y + py / 2 + 0.5));
    const std::int32_t label = e.label;
    // Kept between calls so that the lists need not be allocated afresh for each element; hence
    // the clear.
    thread_local std::vector<std::uint16_t> v1, v2;
    v1.clear(), v2.clear();
    for (int yy = ey0; yy <= ey1; ++yy) {
      const std::int32_t* l = labels + static_cast<std::size_t>(yy) * w;
      for (int xx = ex0; xx <= ex1; ++xx)
        if (l[xx] == label) {
          v1.push_back(c1.Row(yy)[xx]);
          v2.push_back(c2.Row(yy)[xx]);
        }
    }
    Cuts k1, k2;
    ElementCuts(v1, v2, local1, local2, element, k1, k2);
    ElementDiagnostic& diag = DiagnosticOf(element);
    diag.channel[0].nThrBg = t1, diag.channel[1].nThrBg = t2;
    // Pixels outside the cuts leave the element.
    const std::int32_t excluded = static_cast<std::int32_t>(Blobs().blobs.size());
    for (int yy = ey0; yy <= ey1; ++yy) {
      std::int32_t* l = labels + static_cast<std::size_t>(yy) * w;
      const std::uint16_t* p1 = c1.Row(yy);
      const std::uint16_t* p2 = c2.Row(yy);
      // A pixel outside the cuts in either channel is dropped for both, so the two channels are
      // measured over the same pixels.
      for (int xx = ex0; xx <= ex1; ++xx)
        if (l[xx] == label && (p1[xx] < k1.low || p1[xx] > k1.high || p2[xx] < k2.low || p2[xx] > k2.high))
          l[xx] = excluded;
    }
    const bool subtract = sw.BackgroundSubtraction != 0;
    // Moves the thresholds to the scale of the subtracted pixels. With mean 100 and spread 20 the
    // background limit goes from 160 to 60. A high cut of 65535 means no upper limit and stays as
    // it is.
    if (subtract) {
      t1 = Trunc(3 * a.spread1);
      t2 = Trunc(3 * a.spread2);
      k1.low = std::max(k1.low - local1, 0);
      k2.low = std::max(k2.low - local2, 0);
      if (k1.high < 65535) k1.high -= local1;
      if (k2.high < 65535) k2.high -= local2;
    }
    const bool newSegmentation = NewSegmentation() != 0;
    // With the setting on, the last column and row are left out, so neighbouring boxes do not
    // overlap: for a pitch of 20, the box around 50 ends at column 59 and the one around 70 begins
    // at 60.
    const int mx1 = newSegmentation ? ex1 - 1 : ex1, my1 = newSegmentation ? ey1 - 1 : ey1;
    std::int64_t bgSum1 = 0, bgSum2 = 0, bgN1 = 0, bgN2 = 0;
    std::int64_t sum1 = 0, sum2 = 0, cnt1 = 0, cnt2 = 0;
    std::uint64_t sq1 = 0, sq2 = 0;
    for (int yy = ey0; yy <= my1; ++yy) {
      std::uint16_t* p1 = c1.Row(yy);
      std::uint16_t* p2 = c2.Row(yy);
      const std::int32_t* l = labels + static_cast<std::size_t>(yy) * w;
      for (int xx = ex0; xx <= mx1; ++xx) {
        int v1p = p1[xx], v2p = p2[xx];
        if (subtract) {
          // Full-scale pixels of 65535 stay recognisable by not being corrected. Others stop at 0,
          // since a negative value would wrap when stored in 16 bits.
          if (v1p != 65535) v1p = std::max(v1p - local1, 0);
          if (v2p != 65535) v2p = std::max(v2p - local2, 0);
          // Without the setting the corrected values go back into the recording, so later elements
          // whose windows reach this box read corrected pixels. With it the recording stays
          // untouched and only the sums are corrected.
          if (!newSegmentation) {
            p1[xx] = static_cast<std::uint16_t>(v1p);
            p2[xx] = static_cast<std::uint16_t>(v2p);
          }
        }
        // These background sums feed only the BgMean diagnostic; the element's own bg1 and bg2 are
        // the local backgrounds found above.
        if (l[xx] == 0) {
          if (v1p < t1) bgSum1 += v1p, ++bgN1;
          if (v2p < t2) bgSum2 += v2p, ++bgN2;
        } else if (l[xx] == label) {
          sum1 += v1p, sq1 += static_cast<std::uint64_t>(v1p) * v1p, ++cnt1;
          sum2 += v2p, sq2 += static_cast<std::uint64_t>(v2p) * v2p, ++cnt2;
        }
      }
    }
    // Writes one channel's results, or zeros when no pixel is left. The mean is cut to a whole
    // number, also in meanReal: 3 pixels with sum 11 give 3. squaredMean chooses whether the exact
    // mean is squared or multiplied by the cut one.
    auto store = [](std::int64_t n, std::int64_t s, std::uint64_t q, bool squaredMean, std::int32_t& count,
                    std::int32_t& sumOut, double& var, std::int32_t& mean, double& meanReal) {
      count = static_cast<std::int32_t>(n);
      sumOut = static_cast<std::int32_t>(s);
      if (n == 0) {
        var = 0, mean = 0, meanReal = 0;
        return;
      }
      const double m = static_cast<double>(s) / n;
      const std::int64_t mi = s / n;
      const double qn = static_cast<double>(q / static_cast<std::uint64_t>(n));
      var = squaredMean ? qn - m * m : qn - m * static_cast<double>(mi);
      mean = static_cast<std::int32_t>(mi);
      meanReal = static_cast<double>(mi);
    };
    store(cnt1, sum1, sq1, false, e.fgCount1, e.fgSum1, e.fgVar1, e.fgMean1, e.fgMean1Real);
    store(cnt2, sum2, sq2, true, e.fgCount2, e.fgSum2, e.fgVar2, e.fgMean2, e.fgMean2Real);
    e.coverCount1 = e.fgCount1, e.coverCount2 = e.fgCount2;
    e.bg1 = local1, e.bg2 = local2;
    e.upper1 = k1.high, e.upper2 = k2.high;
    for (int c = 0; c < 2; ++c) {
      ChannelDiagnostics& d = diag.channel[c];
      d.dMean = c ? a.mean2 : a.mean1;
      d.dStDev = c ? a.spread2 : a.spread1;
      d.nBg = c ? local2 : local1;
      d.nThrBgCorrected = c ? t2 : t1;
      d.nThrLoCorrected = c ? k2.low : k1.low;
      d.nThrHiCorrected = c ? k2.high : k1.high;
      const std::int64_t bs = c ? bgSum2 : bgSum1, bn = c ? bgN2 : bgN1;
      d.BgMean = bn ? static_cast<double>(bs) / bn : 0;
      d.mean = c ? e.fgMean2Real : e.fgMean1Real;
      d.sigma = Spread(c ? e.fgVar2 : e.fgVar1);
    }
    return 1;
  } catch (...) {
    ShowMessage("Execution interrupted !!! Error in AnalyzeElm()");
    return 0;
  }
}

namespace {

// The integer means of the unlabelled pixels of a grid's background area,
// both channels in one pass over row bands.
void GridBackground(GridBox& box, const std::int32_t* labels, double px, double py) {
  const Image16& c1 = Channel1Image();
  const Image16& c2 = Channel2Image();
  const int w = c1.Width(), h = c1.Height();
  // Both edges move by half a pitch, so a grid from 100 to 300 with a pitch of 20 is sampled from
  // column 90 to 290.
  const int x0 = std::max(0, Trunc(box.left - px / 2)), x1 = std::min(w - 1, Trunc(box.right - px / 2));
  const int y0 = std::max(0, Trunc(box.top - py / 2)), y1 = std::min(h - 1, Trunc(box.bottom - py / 2));
  std::uint64_t sum1 = 0, sum2 = 0, count = 0;
  std::mutex m;
  // A grid lying wholly outside the recording leaves an empty range; it is skipped and its
  // backgrounds become 0.
  if (x1 >= x0 && y1 >= y0)
    ForRowBands(y1 - y0 + 1, 64, [&](int b0, int b1) {
      std::uint64_t s1 = 0, s2 = 0, n = 0;
      for (int y = y0 + b0; y < y0 + b1; ++y) {
        const std::uint16_t* p1 = c1.Row(y);
        const std::uint16_t* p2 = c2.Row(y);
        const std::int32_t* l = labels + static_cast<std::size_t>(y) * w;
        std::uint64_t r1 = 0, r2 = 0, rn = 0;
        for (int x = x0; x <= x1; ++x) {
          const std::uint64_t keep = l[x] == 0;
          r1 += p1[x] * keep;
          r2 += p2[x] * keep;
          rn += keep;
        }
        s1 += r1, s2 += r2, n += rn;
      }
      std::lock_guard lock(m);
      sum1 += s1, sum2 += s2, count += n;
    });
  box.background1 = count ? static_cast<int>(sum1 / count) : 0;
  box.background2 = count ? static_cast<int>(sum2 / count) : 0;
}

}  // namespace

void GridBackgrounds() {
  SlideDocument& doc = Document();
  const std::int32_t* labels = LabelImage();
  for (GridBox& box : doc.grid.grids) {
    double px, py;
    GridPitch(box, doc.grid.geometry, px, py);
    GridBackground(box, labels, px, py);
  }
}

// The grid backgrounds and the slide-wide statistics must come before the element loop: AnalyzeElm
// takes its thresholds from the statistics and may then overwrite the pixels they are computed
// from. Returns 1 on success and 0 on failure.
int CorrectBg() {
  try {
    SlideAnalysis& a = Analysis();
    // Forgets the cached setting, so a change made since the last run takes effect now.
    newSegmentation = -1;
    GridBackgrounds();
    ShowStep(WorkImage(), "CorrectBg", "After calculate the average background in the quadrants.");
    BackgroundStats(Channel1Image(), a.mean1, a.spread1);
    BackgroundStats(Channel2Image(), a.mean2, a.spread2);
    ProgressDialog& bar = ProgressDialog::Instance();
    // The walk ends with false both on an error and when the records run out. This flag tells them
    // apart, which is why the result of ForEachPosition is not used.
    bool failed = false;
    ForEachPosition([&](int k, double x, double y, double px, double py) {
      // Positions beyond the layout's records have nothing to measure.
      if (k >= static_cast<int>(a.elements.size())) return false;
      failed = !AnalyzeElm(a.elements, x, y, px, py, k);
      bar.AdvanceStage(1);
      return !failed;
    });
    return failed ? 0 : 1;
  } catch (...) {
    ShowMessage("Execution interrupted !!! Error in CorrectBg()");
    return 0;
  }
}

// Scales each element so that its channel 1 mean becomes 4096, and applies the same factor to
// channel 2: means of 1024 and 500 give factor 4 and 2000. Afterwards fgMean1Real holds the
// factor, not a mean. Since fgMean2Real is multiplied in place, a second call would scale it
// again.
void BalanceLinear(std::vector<ElementMeasurement>& elements) {
  // Type 1 needs a channel 1 mean above five times its background: 1000 over 150 is type 1, while
  // 1000 over 200 is type 2.
  for (ElementMeasurement& e : elements) e.type = e.fgMean1 > 0 && 5 * e.bg1 < e.fgMean1 ? 1 : 2;
  for (ElementMeasurement& e : elements) {
    const double f = e.fgMean1 < 1 ? 0.0 : 4096.0 / e.fgMean1;
    e.fgMean1Real = f;
    e.fgMean2Real *= f;
    // balanced2 keeps the value from before the subarray normalisation below.
    e.balanced2 = e.fgMean2Real;
  }
  if (!Switches().QuadrantMedianNormalisation) return;
  // One list per subarray; a subarray without a median keeps its values.
  int subarrays = 0;
  for (const ElementMeasurement& e : elements) subarrays = std::max(subarrays, e.subarray + 1);
  std::vector<std::vector<int>> lists(subarrays);
  for (auto& l : lists) l.reserve(10000);
  // Only type 1 elements whose channel 2 mean exceeds its background shape the median, so weak
  // elements do not pull it down.
  for (const ElementMeasurement& e : elements)
    if (e.type == 1 && e.bg2 < e.fgMean2 && e.subarray >= 0) lists[e.subarray].push_back(Trunc(e.fgMean2Real));
  std::vector<int> medians(subarrays, 0);
  for (int s = 0; s < subarrays; ++s) {
    auto& l = lists[s];
    if (l.empty()) continue;
    std::sort(l.begin(), l.end());
    // For an even count this is the upper of the two middle values.
    medians[s] = l[l.size() / 2];
  }
  // Brings the subarray's median to 4096: a median of 2048 doubles its values. Type 2 elements are
  // scaled as well, though they had no say in the median.
  for (ElementMeasurement& e : elements)
    if (e.subarray >= 0 && medians[e.subarray] != 0) e.fgMean2Real = 4096.0 / medians[e.subarray] * e.fgMean2Real;
}

// Like BalanceLinear, but with a power instead of a factor: the exponent that turns the channel 1
// mean into 4096 is applied to channel 2. A channel 1 mean of 64 gives exponent 2, so 50 becomes
// 2500. fgMean1Real then holds the exponent, and type 2 elements get 0 for both values.
void BalanceLog(std::vector<ElementMeasurement>& elements) {
  for (ElementMeasurement& e : elements) e.type = e.fgMean1 > 0 && 5 * e.bg1 < e.fgMean1 ? 1 : 2;
  const double ln4096 = std::log(4096.0);
  for (ElementMeasurement& e : elements) {
    double ex = 0, d = 0;
    // A mean of 1 has logarithm 0: no exponent, as for means below 1.
    if (e.type == 1 && e.fgMean1 > 1) {
      ex = ln4096 / std::log(static_cast<double>(e.fgMean1));
      // A channel 2 mean of 0 or 1 gives power 0 and so a balanced value of 0.
      const double power = e.fgMean2Real > 0 ? ex * std::log(e.fgMean2Real) : 0;
      d = power > 0 ? std::exp(power) : 0;
    }
    e.fgMean1Real = ex;
    e.fgMean2Real = d;
    e.balanced2 = d;
  }
}

// Gives each element the blob found at its position or, failing that, a standard disc painted into
// the label image. Returns false as soon as a disc would not fit in the recording; labels and
// blobs already added for earlier elements then remain.
bool MatchElements(bool progress) {
  SlideDocument& doc = Document();
  SlideAnalysis& a = Analysis();
  SlideBlobs& slide = Blobs();
  const Geometry& g = doc.grid.geometry;
  const AnalysisSettings& s = Settings();
  const int w = Channel1Image().Width(), h = Channel1Image().Height();
  std::int32_t* labels = LabelImage();
  ProgressDialog& bar = ProgressDialog::Instance();
  const int grids = std::min<int>(g.Subarrays(), static_cast<int>(doc.grid.grids.size()));
  int k = 0;
  for (int b = 0; b < grids; ++b) {
    const GridBox& box = doc.grid.grids[b];
    double px, py;
    GridPitch(box, g, px, py);
    const int boxArea = Trunc(px * py);
    int standard = Trunc(s.StandardElementPercent * px * py * 0.01);
    if (slide.standardArea) standard = slide.standardArea;
    // Radius from the area, cut down to a whole number: an area of 400 gives the root of 120, so
    // 10, and a mask of side 21.
    const int r = Trunc(std::sqrt(standard * 0.3));
    const std::vector<std::uint8_t> disc = StandardDisc(r);
    const int side = 2 * r + 1;
    if (!Switches().FixedStandardArea)
      slide.standardArea = static_cast<std::int32_t>(std::count(disc.begin(), disc.end(), 1));
    std::vector<double> xs, ys;
    GridPositions(box, g, xs, ys);
    for (int row = 0; row < g.NumElmVert; ++row)
      for (int col = 0; col < g.NumElmHorz; ++col, ++k) {
        const double x = xs[col + g.Border], y = ys[row + g.Border];
        const int cx = Trunc(x), cy = Trunc(y);
        // Checked for each position, even where a blob will be accepted, so painting the disc
        // below cannot write outside the label image.
        if (cx - r < 0 || cy - r < 0 || cx + r >= w || cy + r >= h) {
          ShowMessage(
              "One or more grids extent outside the recording\nThe grids need to be corrected before the analysis can "
              "be completed.");
          return false;
        }
        if (k >= static_cast<int>(a.elements.size())) continue;
        ElementMeasurement& e = a.elements[k];
        const int j = BlobAt(x, y);
        bool accepted = false;
        if (j > 0) {
          // This reference must not be used beyond the block, because the push_back below may move
          // the blobs.
          ElementBlob& blob = slide.blobs[j];
          // Whole percent of the element's box, so 90 pixels in a box of 400 count as 22. Both
          // limits are exclusive, and a blob spanning one and a half pitches or more is refused
          // too, as it would reach into neighbouring elements.
          const int percent = boxArea ? blob.area * 100 / boxArea : 0;
          accepted = blob.maxX - blob.minX < 1.5 * px && blob.maxY - blob.minY < 1.5 * py &&
                     s.MinBoxFraction < percent && percent < s.MaxBoxFraction;
          if (!accepted) blob.rejected = 1;
        }
        if (accepted) {
          e.label = j;
          e.standardElement = 0;
        } else {
          // The label is the index the new blob gets from push_back, so it must be read before the
          // push. The disc overwrites whatever labels lie beneath it.
          const std::int32_t label = static_cast<std::int32_t>(slide.blobs.size());
          for (int yy = 0; yy < side; ++yy)
            for (int xx = 0; xx < side; ++xx)
              if (disc[yy * side + xx]) labels[static_cast<std::size_t>(cy - r + yy) * w + (cx - r + xx)] = label;
          ElementBlob blob;
          blob.x = x, blob.y = y;
          blob.area = standard;
          blob.minX = cx - r, blob.maxX = cx + r, blob.minY = cy - r, blob.maxY = cy + r;
          blob.label = label;
          blob.standard = 1;
          slide.blobs.push_back(blob);
          e.label = label;
          e.standardElement = 1;
        }
        if (progress) bar.AdvanceStage(1);
      }
  }
  doc.grid.geometry.standardArea = slide.standardArea;
  return true;
}

// Updates the element database, then writes the result files. A standard run writes the full set
// through SaveResults, any other run only the .dat file. Returns 1 only when both the update and
// the writing succeeded.
int StoreAndWrite(const std::string& base, bool standardRun) {
  SlideDocument& doc = Document();
  SlideAnalysis& a = Analysis();
  const AlgorithmSwitches& sw = Switches();
  const RunDatabase& run = RunDb();
  const RunConfiguration& config = RunConfig();
  UpdateInput in;
  in.elements = &a.elements;
  in.par = {&a.elements, &doc.grid, &Channel1Image(), &Channel2Image()};
  in.dataSource = run.dataSource;
  in.databases = run.databaseName;
  in.kivName = doc.slideName;
  in.batchName = doc.batchName;
  in.kivId = run.kivId;
  in.standardArea = doc.grid.geometry.standardArea;
  in.backgroundMean1 = a.mean1;
  in.backgroundMean2 = a.mean2;
  in.elementBalancing = sw.ElementBalancing != 0;
  // Values of 0 or less leave the default in UpdateInput in place.
  if (config.stb > 0) in.stbThreshold = static_cast<float>(config.stb);
  if (config.coverage > 0) in.coverageThreshold = config.coverage;
  UpdateCounters counters;
  int updated;
  // Result 6 asks for another attempt. The counters start afresh each time, so an abandoned
  // attempt does not add to the totals.
  do {
    counters = UpdateCounters();
    // The element file's writer opens the path as it stands.
    updated = UpdateDB(platform::ResolvePath(base + ".par").string(), in, counters);
  } while (updated == 6);
  ProgressDialog& bar = ProgressDialog::Instance();
  bool rows = false;
  // A reported success is checked by counting the rows stored for this kivId. If there are none,
  // or the database cannot be opened, control falls through to the internal error at the end.
  if (!Modes().standAlone && updated == 1) {
    StatConnection c;
    if (OpenStatisticsDatabase(c, run.dataSource, run.databaseName) && c.db.IsOpen())
      rows = CountKivElements(&c.db, run.kivId, run.databaseName) > 0;
  }
  if (Modes().standAlone || updated != 1 || rows) {
    if (updated != 1) RunLog("The element database update failed (" + std::to_string(updated) + ").");
    if (!standardRun) {
      // A failed update is a failed run, though the file is still written.
      const unsigned saved = SaveDat(base + ".dat", false);
      return updated == 1 && saved ? 1 : 0;
    }
    int result = 0;
    // After a failed update the files are still written in stand-alone or developer mode, but the
    // run returns 0 all the same.
    if (updated == 1 || Modes().standAlone || Modes().developer)
      result = SaveResults(base);
    else
      bar.SetStageState(kStagePictures[kDatabaseRow], kFailed);
    if (sw.ElementBalancing && sw.WriteBalancedDat) SaveBalancedDat(base + ".s.dat");
    if (updated == 1 && !result) RunLog("The result files or the quality control failed.");
    return updated == 1 ? result : 0;
  }
  ShowMessage("Internal Logic Error: Success Reported but no elements inserted into database.");
  ShowMessage("%s", FormatCounters(counters).c_str());
  RunLog("Internal Logic Error: Success Reported but no elements inserted into database.");
  return 0;
}

// Each step relies on the one before it, and a failure in matching or correction returns 0 before
// anything is saved.
int AnalyzeKIV() {
  try {
    SlideDocument& doc = Document();
    SlideAnalysis& a = Analysis();
    ProgressDialog& bar = ProgressDialog::Instance();
    bar.StartStage(kStagePictures[kBackgroundRow],
                   BackgroundBudget(static_cast<int>(Blobs().blobs.size()), ElementCount()), kBackgroundRow);
    FilterIsolatedBlobs();
    if (!MatchElements(true)) return 0;
    if (Modes().developer && View().refresh) View().refresh();
    if (!CorrectBg()) return 0;
    a.analysed = true;
    bar.EndStage(kStagePictures[kBackgroundRow], kStageTimes[kBackgroundRow]);
    if (View().refresh) View().refresh();
    // Drawn again from the corrected recordings, and the second view back
    // from a result picture to its channel.
    ShowChannels(&Channel1Image(), &Channel2Image());
    // Keeps the measured means and backgrounds, because balancing replaces the means with factors
    // or exponents and scaled values.
    for (ElementMeasurement& e : a.elements) {
      e.savedMean1 = e.fgMean1Real, e.savedMean2 = e.fgMean2Real;
      e.savedBg1 = e.bg1, e.savedBg2 = e.bg2;
    }
    BalanceChannels();
    const std::string base = AnalysisBasePath();
    // Saved after matching and correction, so that the grid record already holds the standard area
    // and the grid backgrounds.
    SaveGrids(base + ".grd", doc.grid);
    if (!Modes().standAlone) InsertAlgoritms(Switches());
    return StoreAndWrite(base, true);
  } catch (...) {
    ShowMessage("Execution interrupted !!! Error in AnalyzeKIV()");
    return 0;
  }
}

}  // namespace duroviv
