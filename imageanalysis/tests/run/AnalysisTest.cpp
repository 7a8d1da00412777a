// The array analysis against slow per-pixel definitions on small random
// images: slide and grid backgrounds, the composite, the element
// measurement with its cuts, the standard disc and the two balancings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Localise.h"
#include "imageanalysis/duroviv/RunDriver.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Services.h"

namespace duroviv {
namespace {

// Both bounds are included. Pixels are drawn row by row from the caller's generator, so one seed
// gives the same image each time.
void Random(Image16& image, int w, int h, std::mt19937& rng, int lo, int hi) {
  image.Allocate(w, h);
  std::uniform_int_distribution<int> d(lo, hi);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.At(x, y) = static_cast<std::uint16_t>(d(rng));
}

// Recordings of w x h with labels: 0 background, 1 in a disc at (cx, cy).
void Slide(int w, int h, unsigned seed, int cx = -100, int cy = -100, int radius = 0) {
  // With the default centre and radius no pixel lies in the disc, so the slide has no element. A
  // radius of 0 with the centre on the slide labels exactly one pixel.
  std::mt19937 rng(seed);
  Random(Channel1Image(), w, h, rng, 0, 3000);
  Random(Channel2Image(), w, h, rng, 0, 3000);
  ASSERT_TRUE(SizeWorkImage());
  std::int32_t* l = LabelImage();
  std::uniform_int_distribution<int> some(0, 9);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool in = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
      // About one pixel in ten outside the disc gets label 3, which is neither background nor the
      // element under test. Code that treats every pixel outside the element as background would
      // fail on it.
      l[static_cast<std::size_t>(y) * w + x] = in ? 1 : (some(rng) == 0 ? 3 : 0);
      if (in) {
        Channel1Image().At(x, y) = static_cast<std::uint16_t>(8000 + some(rng) * 900);
        Channel2Image().At(x, y) = static_cast<std::uint16_t>(5000 + some(rng) * 700);
      }
    }
  // A speck and a dim pixel inside the element.
  if (radius > 2) {
    // With the cuts on, the speck in recording 1 lies above the upper cut and the dim pixel in
    // recording 2 below the lower one, so each cut has something to remove.
    Channel1Image().At(cx, cy) = 65000;
    Channel2Image().At(cx + 1, cy) = 10;
  }
}

// The first pass takes the mean of the pixels labelled 0, the second their squared distances from
// it. The spread is the root of the mean square cut to a whole number. Without background pixels
// all three results are 0.
void ReferenceStats(const Image16& im, const std::int32_t* l, int& count, double& mean, double& spread) {
  double s = 0;
  count = 0;
  for (int y = 0; y < im.Height(); ++y)
    for (int x = 0; x < im.Width(); ++x)
      if (l[static_cast<std::size_t>(y) * im.Width() + x] == 0) s += im.At(x, y), ++count;
  mean = count ? s / count : 0;
  double q = 0;
  for (int y = 0; y < im.Height(); ++y)
    for (int x = 0; x < im.Width(); ++x)
      if (l[static_cast<std::size_t>(y) * im.Width() + x] == 0) q += (im.At(x, y) - mean) * (im.At(x, y) - mean);
  spread = std::trunc(std::sqrt(q / (count ? count : 1)));
}

TEST(BackgroundStats, MatchesTheTwoPassDefinition) {
  struct Case {
    int w, h;
    unsigned seed;
  };
  // On the 1 x 1 slide the only pixel belongs to the disc, so this case has no background at all.
  for (const Case c : {Case{1, 1, 1}, Case{7, 3, 2}, Case{37, 29, 3}, Case{600, 40, 4}, Case{3, 300, 5}}) {
    Slide(c.w, c.h, c.seed, c.w / 2, c.h / 2, std::min(c.w, c.h) / 4);
    int count;
    double mean, spread, m2, s2;
    ReferenceStats(Channel1Image(), LabelImage(), count, mean, spread);
    EXPECT_EQ(BackgroundStats(Channel1Image(), m2, s2), count) << c.w << "x" << c.h;
    EXPECT_NEAR(m2, mean, 1e-9 * std::max(1.0, mean));
    EXPECT_EQ(s2, spread);
  }
  // Every pixel labelled: no background.
  Slide(5, 5, 9);
  // Label 7 stands for any label but 0: only 0 counts as background.
  std::fill_n(LabelImage(), 25, 7);
  double m, s;
  EXPECT_EQ(BackgroundStats(Channel1Image(), m, s), 0);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(s, 0);
}

TEST(GridBackgrounds, AverageOfTheUnlabelledPixelsOfEachGrid) {
  Slide(120, 90, 11, 40, 40, 6);
  SlideDocument& doc = Document();
  // The document is shared between tests, so the geometry starts from its defaults before the
  // counts are set.
  doc.grid.geometry = Geometry();
  Geometry& g = doc.grid.geometry;
  g.NumAryHorz = 2, g.NumAryVert = 1, g.NumElmHorz = 4, g.NumElmVert = 3, g.Border = 0;
  doc.grid.grids = {{10.5, 12.2, 50.7, 60.1}, {70, 5, 118, 80}};
  GridBackgrounds();
  for (const GridBox& b : doc.grid.grids) {
    // A box runs between the centres of its outer elements, so 4 columns make 3 pitches and 3 rows
    // make 2. The first box has a pitch of (50.7 - 10.5) / 3 = 13.4 pixels across.
    const double px = (b.right - b.left) / 3, py = (b.bottom - b.top) / 2;
    for (int channel = 1; channel <= 2; ++channel) {
      const Image16& im = channel == 1 ? Channel1Image() : Channel2Image();
      long long s = 0, n = 0;
      // The second box starts at 5 with a pitch of 37.5 down, so its window begins at 5 - 18.75,
      // above the slide. The bounds test below drops such pixels from both the sum and the count.
      for (int y = static_cast<int>(b.top - py / 2); y <= static_cast<int>(b.bottom - py / 2); ++y)
        for (int x = static_cast<int>(b.left - px / 2); x <= static_cast<int>(b.right - px / 2); ++x)
          if (x >= 0 && y >= 0 && x < 120 && y < 90 && LabelImage()[y * 120 + x] == 0) s += im.At(x, y), ++n;
      // The average is a whole-number division, cut and not rounded, and is 0 for a grid without
      // free pixels.
      EXPECT_EQ(channel == 1 ? b.background1 : b.background2, n ? s / n : 0);
    }
  }
}

TEST(CompositeMaximum, LargerOfTheTwoPerPixel) {
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{13, 7}, std::pair{640, 130}}) {
    Slide(w, h, 21);
    CompositeMaximum(Channel1Image(), Channel2Image(), AuxImage());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(AuxImage().At(x, y), std::max(Channel1Image().At(x, y), Channel2Image().At(x, y)));
  }
}

// The element measurement as plainly defined, on copies.
struct Expected {
  ElementMeasurement e;
  // Labels and recordings as they should stand after the measurement, which changes both in place.
  std::vector<std::int32_t> labels;
  std::vector<std::uint16_t> c1, c2;
};

// Works in the order that the results depend on: local background, cuts, exclusion of pixels,
// subtraction, then the sums. It reads the shared recordings, labels and slide statistics, so it
// must run before AnalyzeElm alters them.
Expected ReferenceElement(double x, double y, double px, double py, bool halo, bool speckle, bool subtract, int label,
                          int excluded) {
  const Image16& a = Channel1Image();
  const int w = a.Width(), h = a.Height();
  Expected out;
  out.labels.assign(LabelImage(), LabelImage() + static_cast<std::size_t>(w) * h);
  out.c1.assign(a.Pixels(), a.Pixels() + a.PixelCount());
  out.c2.assign(Channel2Image().Pixels(), Channel2Image().Pixels() + a.PixelCount());
  const SlideAnalysis& s = Analysis();
  auto L = [&](int xx, int yy) -> std::int32_t& { return out.labels[static_cast<std::size_t>(yy) * w + xx]; };
  auto P = [&](std::vector<std::uint16_t>& v, int xx, int yy) -> std::uint16_t& {
    return v[static_cast<std::size_t>(yy) * w + xx];
  };
  int local[2], t[2];
  const double mean[2] = {s.mean1, s.mean2}, spread[2] = {s.spread1, s.spread2};
  for (int c = 0; c < 2; ++c) {
    // Background pixels at or above the slide's mean plus three spreads are left out of the local
    // background. A mean of 1500 and a spread of 866 give a limit of 4098.
    t[c] = static_cast<int>(3 * spread[c] + mean[c]);
    long long sum = 0, n = 0;
    // The local background is taken one full pitch to each side, the element only half a pitch.
    // With x = 20 and px = 16 that is columns 4 to 36 against 12 to 28, both clipped to the slide.
    for (int yy = std::max(0, int(y - py)); yy <= std::min(h - 1, int(y + py + 0.5)); ++yy)
      for (int xx = std::max(0, int(x - px)); xx <= std::min(w - 1, int(x + px + 0.5)); ++xx) {
        const int v = P(c ? out.c2 : out.c1, xx, yy);
        if (L(xx, yy) == 0 && v < t[c]) sum += v, ++n;
      }
    local[c] = static_cast<int>(sum / (n ? n : 1));
  }
  const int x0 = std::max(0, int(x - px / 2)), x1 = std::min(w - 1, int(x + px / 2 + 0.5));
  const int y0 = std::max(0, int(y - py / 2)), y1 = std::min(h - 1, int(y + py / 2 + 0.5));
  int low[2], high[2];
  for (int c = 0; c < 2; ++c) {
    std::vector<int> v;
    for (int yy = y0; yy <= y1; ++yy)
      for (int xx = x0; xx <= x1; ++xx)
        if (L(xx, yy) == label) v.push_back(P(c ? out.c2 : out.c1, xx, yy));
    std::sort(v.begin(), v.end());
    const int n = static_cast<int>(v.size());
    // The lower cut is the smaller of the value a third up the sorted pixels and a fifth of the
    // median, but never below the local background. Without halo removal it is 0, which cuts
    // nothing.
    low[c] = !halo ? 0 : n == 0 ? 65535 : std::max(std::min(v[n / 3], v[n / 2] / 5), local[c]);
    high[c] = 65535;
    // A single pixel has n / 4 and 3 * n / 4 both 0, so it gets no upper cut. The case with radius
    // 0 takes this way.
    if (speckle && n > 0 && 3 * n / 4 > n / 4) {
      long long num = 0, den = 0;
      for (int i = n / 4; i <= 3 * n / 4; ++i) num += 1LL * i * v[i], den += v[i];
      // This is six times the mean rank of the middle half, weighted by value, and not a signal
      // level. A disc of 81 pixels uses ranks 20 to 60, so the result is at most 360 and is raised
      // to 4096. The value at rank 72 then decides if it is higher.
      long long k = 6 * (num / std::max(den, 1LL));
      k = std::clamp(k, 4096LL, 65535LL);
      high[c] = static_cast<int>(std::max<long long>(k, v[9 * n / 10]));
    }
    // Keeps the lower cut below the upper one. An element without pixels starts with both at 65535
    // and ends with 65534 and 65535.
    if (low[c] >= high[c]) low[c] = high[c] - 1;
  }
  for (int yy = y0; yy <= y1; ++yy)
    for (int xx = x0; xx <= x1; ++xx) {
      const int a1 = P(out.c1, xx, yy), a2 = P(out.c2, xx, yy);
      // Both recordings share one label per pixel, so a pixel outside the cuts of either channel
      // is lost to both.
      if (L(xx, yy) == label && (a1 < low[0] || a1 > high[0] || a2 < low[1] || a2 > high[1])) L(xx, yy) = excluded;
    }
  if (subtract)
    for (int c = 0; c < 2; ++c)
      if (high[c] < 65535) high[c] -= local[c];
  long long sum[2] = {}, n[2] = {};
  unsigned long long q[2] = {};
  for (int yy = y0; yy <= y1; ++yy)
    for (int xx = x0; xx <= x1; ++xx)
      for (int c = 0; c < 2; ++c) {
        std::uint16_t& p = P(c ? out.c2 : out.c1, xx, yy);
        int v = p;
        // The whole window is subtracted, excluded and foreign pixels included. Values stop at 0,
        // and a saturated 65535 is left alone.
        if (subtract && v != 65535) v = std::max(v - local[c], 0), p = static_cast<std::uint16_t>(v);
        if (L(xx, yy) == label) sum[c] += v, q[c] += 1ULL * v * v, ++n[c];
      }
  ElementMeasurement& e = out.e;
  e.fgCount1 = e.coverCount1 = static_cast<int>(n[0]);
  e.fgCount2 = e.coverCount2 = static_cast<int>(n[1]);
  e.fgSum1 = static_cast<int>(sum[0]), e.fgSum2 = static_cast<int>(sum[1]);
  if (n[0]) {
    e.fgMean1 = static_cast<int>(sum[0] / n[0]);
    // The channels round differently: this one multiplies the exact mean by the whole one, channel
    // 2 squares the exact mean. For a mean of 3.5 that is 3.5 x 3 against 3.5 x 3.5. Both cut the
    // mean square to a whole number first.
    e.fgVar1 = double(q[0] / n[0]) - double(sum[0]) / n[0] * e.fgMean1;
  }
  if (n[1]) {
    e.fgMean2 = static_cast<int>(sum[1] / n[1]);
    e.fgVar2 = double(q[1] / n[1]) - std::pow(double(sum[1]) / n[1], 2);
  }
  e.bg1 = local[0], e.bg2 = local[1];
  e.upper1 = high[0], e.upper2 = high[1];
  return out;
}

// One slide with its disc, the element pitch px by py, and the three options under test. The
// centre may lie near an edge so that the windows are clipped.
struct ElementCase {
  int w, h, cx, cy, radius;
  double px, py;
  bool halo, speckle, subtract;
};

TEST(AnalyzeElm, MatchesThePlainDefinition) {
  const ElementCase cases[] = {
      {40, 40, 20, 20, 5, 16, 16, true, true, false},   {40, 40, 20, 20, 5, 16, 16, false, false, false},
      {40, 40, 20, 20, 5, 16, 16, true, true, true},    {40, 40, 20, 20, 5, 16, 16, true, false, true},
      {30, 25, 2, 3, 3, 12.5, 11.25, true, true, true}, {30, 25, 27, 22, 4, 13, 9.5, false, true, false},
      {60, 30, 30, 15, 0, 20, 20, true, true, false},   {60, 30, 30, 15, 7, 21.7, 19.3, true, true, true},
  };
  unsigned seed = 100;
  for (const ElementCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.cx << "," << c.cy << " halo " << c.halo
                                    << " speckle " << c.speckle << " subtract " << c.subtract);
    // The slide is made anew for each case because AnalyzeElm changes labels, and with subtraction
    // the recordings too.
    Slide(c.w, c.h, ++seed, c.cx, c.cy, c.radius);
    Settings().HaloRemoval = c.halo;
    Settings().SpeckleRemoval = c.speckle;
    Switches().BackgroundSubtraction = c.subtract;
    SlideAnalysis& a = Analysis();
    // The slide statistics must be stored first: the reference takes its background limits from
    // them.
    BackgroundStats(Channel1Image(), a.mean1, a.spread1);
    BackgroundStats(Channel2Image(), a.mean2, a.spread2);
    // Excluded pixels are expected to get label 4, equal to the number of blobs set here. Slide
    // uses only 0, 1 and 3, so a 4 found later is an excluded pixel.
    Blobs().blobs.assign(4, ElementBlob());
    std::vector<ElementMeasurement> elements(1);
    elements[0].label = 1;
    const Expected want = ReferenceElement(c.cx, c.cy, c.px, c.py, c.halo, c.speckle, c.subtract, 1, 4);
    ASSERT_EQ(AnalyzeElm(elements, c.cx, c.cy, c.px, c.py, 0), 1);
    const ElementMeasurement& e = elements[0];
    EXPECT_EQ(e.fgCount1, want.e.fgCount1);
    EXPECT_EQ(e.fgCount2, want.e.fgCount2);
    EXPECT_EQ(e.coverCount1, want.e.coverCount1);
    EXPECT_EQ(e.fgSum1, want.e.fgSum1);
    EXPECT_EQ(e.fgSum2, want.e.fgSum2);
    EXPECT_DOUBLE_EQ(e.fgVar1, want.e.fgVar1);
    EXPECT_DOUBLE_EQ(e.fgVar2, want.e.fgVar2);
    EXPECT_EQ(e.fgMean1, want.e.fgMean1);
    EXPECT_EQ(e.fgMean2, want.e.fgMean2);
    EXPECT_DOUBLE_EQ(e.fgMean1Real, want.e.fgMean1);
    EXPECT_EQ(e.bg1, want.e.bg1);
    EXPECT_EQ(e.bg2, want.e.bg2);
    EXPECT_EQ(e.upper1, want.e.upper1);
    EXPECT_EQ(e.upper2, want.e.upper2);
    const std::size_t n = Channel1Image().PixelCount();
    // The whole slide is compared, so a change outside the element's window fails as well.
    EXPECT_TRUE(std::equal(LabelImage(), LabelImage() + n, want.labels.begin())) << "excluded pixels";
    EXPECT_TRUE(std::equal(Channel1Image().Pixels(), Channel1Image().Pixels() + n, want.c1.begin()))
        << "recording 1 after the subtraction";
    EXPECT_TRUE(std::equal(Channel2Image().Pixels(), Channel2Image().Pixels() + n, want.c2.begin()));
    if (!c.halo && !c.speckle) {
      EXPECT_EQ(std::count(LabelImage(), LabelImage() + n, 4), 0) << "no cut, no pixel excluded";
    }
  }
  // Background subtraction would otherwise stay on for the tests that follow.
  Switches() = AlgorithmSwitches();
}

TEST(AnalyzeElm, AnElementWithoutPixelsHasZeroMeansAndVariances) {
  Slide(30, 30, 5);
  Settings().HaloRemoval = Settings().SpeckleRemoval = true;
  Blobs().blobs.assign(3, ElementBlob());
  std::vector<ElementMeasurement> elements(1);
  // Label 9 is nowhere on the slide, so the element has no pixels.
  elements[0].label = 9;
  // A value left from before must be overwritten with 0, not kept.
  elements[0].fgMean1 = 77;
  ASSERT_EQ(AnalyzeElm(elements, 15, 15, 10, 10, 0), 1);
  EXPECT_EQ(elements[0].fgCount1, 0);
  EXPECT_EQ(elements[0].fgMean1, 0);
  EXPECT_EQ(elements[0].fgVar1, 0);
  EXPECT_EQ(elements[0].fgMean2Real, 0);
  EXPECT_EQ(DiagnosticOf(0).channel[0].nThrLo, 65534) << "65535 made one below the high cut";
  EXPECT_EQ(DiagnosticOf(0).channel[0].nThrHi, 65535);
}

TEST(ElementDiagnostics, GrowsPastTwentyThousandElements) {
  // Asking for an index past the end enlarges the table, and the reference returned writes into
  // it.
  DiagnosticOf(25000).channel[1].nThrHi = 4242;
  EXPECT_GE(ElementDiagnostics().size(), 25001u);
  EXPECT_EQ(ElementDiagnostics()[25000].channel[1].nThrHi, 4242);
}

TEST(StandardDisc, MidpointCircleCells) {
  struct Case {
    int r, cells;
  };
  // The disc is a square of 2r + 1 cells a side, stored row by row. For r = 2 that is 25 cells
  // less the 4 corners, 21.
  for (const Case c : {Case{0, 1}, Case{1, 5}, Case{2, 21}}) {
    const auto m = StandardDisc(c.r);
    EXPECT_EQ(std::count(m.begin(), m.end(), 1), c.cells) << c.r;
  }
  for (int r : {3, 4, 7, 12}) {
    const auto m = StandardDisc(r);
    const int side = 2 * r + 1;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const auto v = m[y * side + x];
        ASSERT_EQ(v, m[x * side + y]) << "symmetric across the diagonal";
        // Mirrored top to bottom as well. Together with the diagonal this gives all eight
        // symmetries of the circle.
        ASSERT_EQ(v, m[(side - 1 - y) * side + x]);
        const int d2 = (x - r) * (x - r) + (y - r) * (y - r);
        // Only cells at least one cell inside or more than one cell outside the radius are fixed.
        // The ring between them is left to the circle algorithm.
        if (d2 <= (r - 1) * (r - 1)) {
          ASSERT_EQ(v, 1) << "inside";
        }
        if (d2 > (r + 1) * (r + 1)) {
          ASSERT_EQ(v, 0) << "outside";
        }
      }
  }
}

ElementMeasurement Measured(int subarray, int mean1, int bg1, double mean2, int bg2 = 0) {
  ElementMeasurement e;
  e.subarray = subarray;
  e.fgMean1 = mean1, e.bg1 = bg1, e.fgMean1Real = mean1;
  // The whole-number mean is cut while the real one keeps its fraction: 0.5 is stored as 0 and
  // 0.5.
  e.fgMean2 = static_cast<int>(mean2), e.fgMean2Real = mean2, e.bg2 = bg2;
  return e;
}

TEST(Balancing, LinearAndLogarithmicValues) {
  // The default switches (no quadrant medians), whatever a test before loaded.
  Switches() = AlgorithmSwitches();
  struct Case {
    int mean1, bg1;
    double mean2;
    int type;
    double linear1, linear2, log1, log2;
  };
  const double l = std::log(4096.0);
  // Linear balancing multiplies channel 2 by 4096 / mean1: 2048 gives the factor 2 and turns 1000
  // into 2000. The logarithmic one raises it to ln 4096 / ln mean1, here 12/11, which gives about
  // 1874. Channel 1 receives the factor or the exponent itself. Type 1 needs a signal above five
  // times its background; type 2 is still scaled linearly but gets 0 from the logarithmic
  // balancing.
  const Case cases[] = {
      {2048, 100, 1000, 1, 2.0, 2000, l / std::log(2048.0), std::exp(l / std::log(2048.0) * std::log(1000.0))},
      {500, 100, 800, 2, 4096.0 / 500, 4096.0 / 500 * 800, 0, 0},  // 5 x bg is not below the signal
      {0, 0, 800, 2, 0, 0, 0, 0},
      {1, 0, 800, 1, 4096, 4096 * 800.0, 0, 0},  // ln 1 = 0: no exponent
      {4096, 10, 0.5, 1, 1, 0.5, 1, 0},          // a negative power gives 0
  };
  for (const Case& c : cases) {
    std::vector<ElementMeasurement> v{Measured(0, c.mean1, c.bg1, c.mean2)};
    BalanceLinear(v);
    EXPECT_EQ(v[0].type, c.type) << c.mean1;
    EXPECT_DOUBLE_EQ(v[0].fgMean1Real, c.linear1) << c.mean1;
    EXPECT_DOUBLE_EQ(v[0].fgMean2Real, c.linear2) << c.mean1;
    EXPECT_DOUBLE_EQ(v[0].balanced2, c.linear2);
    // Measured again, since the linear balancing has replaced the real means.
    v = {Measured(0, c.mean1, c.bg1, c.mean2)};
    BalanceLog(v);
    EXPECT_DOUBLE_EQ(v[0].fgMean1Real, c.log1) << c.mean1;
    EXPECT_NEAR(v[0].fgMean2Real, c.log2, 1e-9 * std::max(1.0, c.log2)) << c.mean1;
    EXPECT_TRUE(std::isfinite(v[0].fgMean2Real));
  }
}

TEST(Balancing, QuadrantMedianPerSubarrayForAnyNumberOfSubarrays) {
  Switches().QuadrantMedianNormalisation = 1;
  std::vector<ElementMeasurement> v;
  // Five subarrays; subarray 4 has only type-2 elements and keeps its values.
  for (int s = 0; s < 5; ++s)
    for (int k = 0; k < 3; ++k) v.push_back(Measured(s, 4096, s == 4 ? 4096 : 10, 100.0 * (s + 1) * (k + 1)));
  BalanceLinear(v);
  for (int s = 0; s < 4; ++s) {
    // One factor, 4096 / median, serves the whole subarray, so each of the first four ends at
    // 2048, 4096 and 6144 whatever its own level was.
    const double median = 100.0 * (s + 1) * 2;  // the middle of three
    for (int k = 0; k < 3; ++k)
      EXPECT_DOUBLE_EQ(v[s * 3 + k].fgMean2Real, 4096.0 / median * 100.0 * (s + 1) * (k + 1)) << s << "," << k;
  }
  // Subarray 4 starts at index 4 x 3 = 12. Its background of 4096 makes its elements type 2, so
  // there is no median to scale by and 500, 1000 and 1500 stay.
  for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(v[12 + k].fgMean2Real, 500.0 * (k + 1));
  // The switches are shared, so the median normalisation is turned off again.
  Switches() = AlgorithmSwitches();
}

}  // namespace
}  // namespace duroviv
