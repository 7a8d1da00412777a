// Every fast filter against its plain definition on small random images.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <thread>
#include <vector>

#include "Reference.h"
#include "imageanalysis/duroviv/Image16.h"

namespace duroviv {
namespace {

using reference::Pixels;
using reference::Random;

struct Size {
  int w, h;
};
// The smallest images are narrower than any filter window beyond one pixel, so nearly all of the
// work falls on the edges. 600 by 40 is the one the tests also fill with the full 16-bit range.
const Size kSizes[] = {{1, 1}, {2, 2}, {3, 7}, {37, 29}, {7, 3}, {600, 40}};
// Widths on either side of the filters' eight- and sixteen-pixel steps and
// their edge columns, with odd heights for bands that end on a single row.
const Size kVectorSizes[] = {{4, 9}, {5, 6}, {9, 5}, {13, 11}, {17, 3}, {23, 17}, {601, 13}, {1031, 7}};
const int kThreadCounts[] = {1, 3};
// All odd, since an even diameter is refused. 69 exceeds the height of every image in kSizes, so
// that window always hangs over the edge.
const int kDiameters[] = {1, 3, 5, 7, 13, 69};

class Filters : public ::testing::Test {
 protected:
  // The thread count is global to the filters. Without this, a count set by one test would carry
  // over into the next.
  void TearDown() override { SetFilterThreads(0); }
};

// The kept loop threads: every row once, for a loop started inside a
// loop's body and for loops started from two threads at once.
TEST_F(Filters, RowBandsCoverEveryRowOnceWhenLoopsNestOrRunAtOnce) {
  SetFilterThreads(4);
  // 997 is prime, so four threads cannot share the rows evenly and the bands must differ in size.
  constexpr int kRows = 997;
  auto covered = [] {
    // Bands run on several threads, hence atomic counters. Demanding exactly 1 catches a row left
    // out as well as a row done twice.
    std::vector<std::atomic<int>> seen(kRows);
    ForRowBands(kRows, 1, [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) ++seen[static_cast<std::size_t>(y)];
    });
    return std::all_of(seen.begin(), seen.end(), [](const std::atomic<int>& n) { return n == 1; });
  };
  std::atomic<int> nestedFailures{0};
  // Each band of the outer loop runs a complete inner loop from within its body. The failures go
  // into an atomic and are checked after the loop, on the test's own thread.
  ForRowBands(64, 1, [&](int, int) {
    if (!covered()) ++nestedFailures;
  });
  EXPECT_EQ(nestedFailures, 0);
  std::atomic<int> concurrentFailures{0};
  auto repeat = [&] {
    for (int i = 0; i < 200; ++i)
      if (!covered()) ++concurrentFailures;
  };
  // Both threads start 200 loops each, so that their loops overlap many times. The join must come
  // before the counter is read.
  std::thread other(repeat);
  repeat();
  other.join();
  EXPECT_EQ(concurrentFailures, 0);
}

TEST_F(Filters, DiscRowWidthsFollowTheMidpointCircle) {
  // Each entry is the number of pixels the disc covers in that row, from top to bottom. Diameter 5
  // gives 3 + 5 + 5 + 5 + 3 = 21 pixels.
  const struct {
    int diameter;
    std::vector<int> widths;
  } cases[] = {
      {1, {1}},
      {3, {1, 3, 1}},
      {5, {3, 5, 5, 5, 3}},
      {7, {3, 5, 7, 7, 7, 5, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(DiscRowWidths(c.diameter), c.widths) << c.diameter;
  // The large disc: symmetric, widening towards the middle, full width there.
  const auto w = DiscRowWidths(69);
  ASSERT_EQ(w.size(), 69u);
  EXPECT_EQ(w[34], 69);
  // Row 34 is the centre, so k and 68 - k are mirror rows. The last step compares row 33 with the
  // centre itself.
  for (int k = 0; k < 34; ++k) {
    EXPECT_EQ(w[k], w[68 - k]);
    EXPECT_LE(w[k], w[k + 1]);
  }
}

TEST_F(Filters, MedianMatchesItsDefinition) {
  for (int threads : kThreadCounts)
    for (const auto& s : kSizes) {
      SetFilterThreads(threads);
      Image16 in, out;
      // The small images draw from a narrow range, which makes ties common. The wide one uses the
      // full range and so reaches the largest 16-bit values.
      Random(in, s.w, s.h, s.w * 31 + s.h, s.w > 100 ? 65535 : 40);
      out.Allocate(s.w, s.h);
      EXPECT_EQ(Median3x3(in, out), 1);
      EXPECT_EQ(Pixels(out), reference::Median(in)) << s.w << "x" << s.h << " threads " << threads;
    }
}

TEST_F(Filters, MedianOfACornerAveragesTheMiddlePair) {
  Image16 in, out;
  in.Allocate(4, 4);
  std::fill(in.Pixels(), in.Pixels() + 16, 50);
  // The window at the corner holds just these four pixels, 1, 2, 3 and 10. With an even number the
  // two middle ones are averaged, and (2 + 3) / 2 is cut to 2. The surrounding 50s must not enter.
  in.At(0, 0) = 1;
  in.At(1, 0) = 2;
  in.At(0, 1) = 3;
  in.At(1, 1) = 10;
  out.Allocate(4, 4);
  Median3x3(in, out);
  EXPECT_EQ(out.At(0, 0), 2);
}

TEST_F(Filters, MorphologyMatchesItsDefinition) {
  for (int threads : kThreadCounts)
    for (const auto& s : kSizes)
      for (int d : kDiameters)
        for (int shape : {0, 1})
          for (int op : {0, 1}) {
            SetFilterThreads(threads);
            Image16 in, out;
            Random(in, s.w, s.h, 7 * s.w + d, s.w > 100 ? 65535 : 1000);
            out.Allocate(s.w, s.h);
            ASSERT_EQ(GreyMorphology(in, out, d, op, shape), 1);
            // A non-zero shape is a square, d rows of d pixels; zero is the disc. The flag op == 1
            // asks the reference for dilation, so op 0 is erosion.
            const auto widths = shape ? std::vector<int>(d, d) : DiscRowWidths(d);
            EXPECT_EQ(Pixels(out), reference::Morphology(in, widths, op == 1))
                << s.w << "x" << s.h << " d " << d << " shape " << shape << " op " << op << " threads " << threads;
          }
}

TEST_F(Filters, MorphologyInPlaceEqualsIntoAnotherImage) {
  Image16 in, out;
  Random(in, 300, 50, 5, 2000);
  out.Allocate(300, 50);
  // The separate result has to be made first, because the next call overwrites its own input.
  GreyMorphology(in, out, 13, 0, 0);
  GreyMorphology(in, in, 13, 0, 0);
  EXPECT_EQ(Pixels(in), Pixels(out));
}

TEST_F(Filters, EvenDiameterChangesNothing) {
  Image16 in, out;
  Random(in, 10, 10, 1);
  out.Allocate(10, 10);
  // Filled with 7 so that a single write by the refused call would show.
  std::fill(out.Pixels(), out.Pixels() + 100, 7);
  EXPECT_EQ(GreyMorphology(in, out, 4, 0, 0), 0);
  EXPECT_EQ(Pixels(out), std::vector<std::uint16_t>(100, 7));
}

TEST_F(Filters, FiveByFiveDiscMatchesTheTwentyOnePixelDisc) {
  std::vector<Size> sizes(std::begin(kSizes), std::end(kSizes));
  sizes.insert(sizes.end(), std::begin(kVectorSizes), std::end(kVectorSizes));
  for (int threads : kThreadCounts)
    for (const auto& s : sizes) {
      SetFilterThreads(threads);
      Image16 in, out;
      Random(in, s.w, s.h, s.w + 3 * s.h);
      out.Allocate(s.w, s.h);
      // The same row widths as DiscRowWidths(5), written out so that the special 5 by 5 routines
      // are checked without relying on that function.
      const std::vector<int> disc21 = {3, 5, 5, 5, 3};
      Erode5x5(in, out);
      EXPECT_EQ(Pixels(out), reference::Morphology(in, disc21, false)) << s.w << "x" << s.h;
      Dilate5x5(in, out);
      EXPECT_EQ(Pixels(out), reference::Morphology(in, disc21, true)) << s.w << "x" << s.h;
    }
}

TEST_F(Filters, SpikeFilterMatchesItsDefinition) {
  for (int threads : kThreadCounts)
    for (const auto& s : kSizes) {
      SetFilterThreads(threads);
      Image16 in, out;
      // Few values, so that equal neighbours occur often.
      Random(in, s.w, s.h, s.h * 17 + s.w, 4);
      out.Allocate(s.w, s.h);
      SpikeFilter(in, out);
      EXPECT_EQ(Pixels(out), reference::Spike(in)) << s.w << "x" << s.h;
    }
}

TEST_F(Filters, SpikeFilterFlattensALoneBrightPixelAnywhere) {
  // Two corners, the top edge, the left edge and an inner pixel: each has a different set of
  // neighbours, and in all of them the lone 90 must fall to the level around it.
  for (auto [x, y] : {std::pair{0, 0}, {5, 0}, {9, 9}, {0, 4}, {4, 4}}) {
    Image16 in, out;
    in.Allocate(10, 10);
    std::fill(in.Pixels(), in.Pixels() + 100, 20);
    in.At(x, y) = 90;
    out.Allocate(10, 10);
    SpikeFilter(in, out);
    EXPECT_EQ(out.At(x, y), 20) << x << "," << y;
  }
}

TEST_F(Filters, SubtractionClipsAtZero) {
  Image16 a, b;
  Random(a, 37, 29, 1);
  Random(b, 37, 29, 2);
  // The subtraction works in place, so the old values are kept for the comparison. A difference
  // below zero must become 0 and not wrap: 5 - 9 in 16 bits would be 65532.
  const auto before = Pixels(a);
  a.SubtractClip(b);
  for (std::size_t i = 0; i < before.size(); ++i)
    ASSERT_EQ(a.Pixels()[i], before[i] > b.Pixels()[i] ? before[i] - b.Pixels()[i] : 0);
}

TEST_F(Filters, GaussianKernelTaps) {
  // The taps are the normal density times the scale, cut to whole numbers, and the scale is the
  // smallest whole one that lifts the outermost tap to 1. For sigma 1 the centre is 0.3989 * 226 =
  // 90.2, kept as 90, and at distance 3 it is 0.00443 * 226, just above 1.
  const struct {
    double sigma;
    double scale;
    std::vector<std::uint16_t> taps;
  } cases[] = {
      {0.5, 3737, {1, 403, 2981, 403, 1}},
      {1.0, 226, {1, 12, 54, 90, 54, 12, 1}},
      {1.5, 132, {1, 4, 14, 28, 35, 28, 14, 4, 1}},
  };
  for (const auto& c : cases) {
    const GaussKernel k = MakeGaussKernel(c.sigma);
    EXPECT_EQ(k.scale, c.scale) << c.sigma;
    EXPECT_EQ(k.taps, c.taps) << c.sigma;
  }
}

TEST_F(Filters, GaussianSmoothMatchesItsDefinition) {
  std::vector<Size> sizes(std::begin(kSizes), std::end(kSizes));
  sizes.insert(sizes.end(), std::begin(kVectorSizes), std::end(kVectorSizes));
  for (double sigma : {0.5, 1.0, 1.5, 3.0})
    for (const auto& s : sizes) {
      Image16 in, out;
      Random(in, s.w, s.h, static_cast<unsigned>(sigma * 10) + s.w);
      out.Allocate(s.w, s.h);
      ASSERT_EQ(GaussianSmooth(in, out, sigma), 1);
      // The reference takes its taps from the same MakeGaussKernel, so this checks the smoothing
      // alone; wrong taps would show only in the test of the taps.
      EXPECT_EQ(Pixels(out), reference::Gauss(in, MakeGaussKernel(sigma).taps)) << sigma << " " << s.w << "x" << s.h;
      // In place gives the same.
      GaussianSmooth(in, in, sigma);
      EXPECT_EQ(Pixels(in), Pixels(out));
    }
}

// The smoothing reports its rows on the calling thread, one tick per row in
// all, however the rows are spread over the filter threads.
TEST_F(Filters, GaussianSmoothTicksOncePerRowOnTheCallingThread) {
  Image16 in, out;
  Random(in, 300, 517, 7);
  out.Allocate(300, 517);
  // Plain integers are enough, because the callback must run on the calling thread. The second
  // counter checks exactly that.
  int rows = 0, elsewhere = 0;
  const auto caller = std::this_thread::get_id();
  ASSERT_EQ(GaussianSmooth(in, out, 1.5, [&](int n) {
              rows += n;
              elsewhere += std::this_thread::get_id() != caller;
            }),
            1);
  EXPECT_EQ(rows, 517);
  EXPECT_EQ(elsewhere, 0);
  EXPECT_EQ(Pixels(out), reference::Gauss(in, MakeGaussKernel(1.5).taps));
}

TEST_F(Filters, GaussianSmoothRefusesImagesOfDifferentSizes) {
  Image16 in, out;
  Random(in, 5, 5, 1);
  out.Allocate(5, 6);
  // The target is one row higher than the source. Its 30 pixels must still hold 9 after the
  // refusal.
  std::fill(out.Pixels(), out.Pixels() + 30, 9);
  EXPECT_EQ(GaussianSmooth(in, out, 1.0), 0);
  EXPECT_EQ(Pixels(out), std::vector<std::uint16_t>(30, 9));
}

TEST_F(Filters, LogClassBoundaries) {
  // Below the top, the class is the nearest whole log2 less one, and never under 0. 2 to the power
  // 14.5 is about 23170.5, so 23170 gives 13 and 23171 gives 14. The top is a case of its own:
  // 65533 is still 14, and class 15 starts at 65534.
  const std::pair<int, int> cases[] = {{0, 0},      {2, 0},      {3, 1},      {5, 1},      {6, 2},
                                       {23170, 13}, {23171, 14}, {65533, 14}, {65534, 15}, {65535, 15}};
  for (auto [v, c] : cases) EXPECT_EQ(Log2Class(static_cast<std::uint16_t>(v)), c) << v;
}

TEST_F(Filters, MergeSideBySideFillsTheShorterHalf) {
  Image16 l, r, m;
  Random(l, 4, 3, 1);
  Random(r, 5, 6, 2);
  // Here 0 means success, the reverse of the filters, which return 1.
  ASSERT_EQ(m.Merge_Horizontally(l, r, 0), 0);
  EXPECT_EQ(m.Width(), 9);
  EXPECT_EQ(m.Height(), 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) {
      // The left image ends after row 3, so rows 3 to 5 of its four columns must be 0. The right
      // image starts at column 4.
      const int expect = x < 4 ? (y < 3 ? l.At(x, y) : 0) : r.At(x - 4, y);
      ASSERT_EQ(m.At(x, y), expect) << x << "," << y;
    }
  EXPECT_EQ(m.Merge_Horizontally(l, r, 0), 1) << "a target that owns pixels is refused";
}

TEST_F(Filters, ResizeKeepsLimits) {
  Image16 i;
  EXPECT_EQ(i.Resize(16385, 1), 0);
  EXPECT_EQ(i.Resize(16384, 1), 1);
  EXPECT_EQ(i.Width(), 16384);
  // Asking for the size the image already has must succeed as well.
  EXPECT_EQ(i.Resize(16384, 1), 1);
}

}  // namespace
}  // namespace duroviv
