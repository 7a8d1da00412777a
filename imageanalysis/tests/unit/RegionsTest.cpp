// The region filler's measures, the area bounds, frames and their rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <queue>

#include "Reference.h"
#include "imageanalysis/duroviv/Frames.h"
#include "imageanalysis/duroviv/RunningStats.h"

namespace duroviv {
namespace {

// The region points at the image's own pixels, so a fill changes the image itself. The image must
// outlive the region and must not be allocated again meanwhile.
FrameRegion WholeOf(Image16& i) {
  return {0, 0, i.Width(), i.Height(), i.Pixels(), i.Width(), nullptr};
}

// Does no clipping; the rectangle must lie inside the image.
void Blob(Image16& i, int x0, int y0, int w, int h, std::uint16_t v = 1) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) i.At(x, y) = v;
}

// Sets each pixel explicitly, so the tests do not rely on what a fresh allocation holds.
Image16& Zeroed(Image16& i, int w, int h) {
  i.Allocate(w, h);
  std::fill(i.Pixels(), i.Pixels() + i.PixelCount(), 0);
  return i;
}

TEST(Regions, MeasuresOfSmallBlobs) {
  Image16 mask, ch1, ch2;
  Zeroed(mask, 12, 10);
  Zeroed(ch1, 12, 10);
  Zeroed(ch2, 12, 10);
  Blob(mask, 2, 3, 3, 2);  // 3 x 2 at (2,3)
  // The larger of the two channels counts: 10..60 over the blob.
  const int values[6] = {10, 20, 30, 40, 50, 60};
  // Channel 2 gets half of each value, so channel 1 is the larger everywhere on the blob. A sum or
  // a mean of the channels would show up in the gray measures below.
  for (int k = 0; k < 6; ++k) {
    const int x = 2 + k % 3, y = 3 + k / 3;
    ch1.At(x, y) = static_cast<std::uint16_t>(values[k]);
    ch2.At(x, y) = static_cast<std::uint16_t>(values[k] / 2);
  }
  RegionFiller f;
  f.SetChannels(&ch1, &ch2);
  BlobMeasures m;
  f.SetRecord(&m);
  // The start lies in the lower row of the blob, so the fill must also go upwards to reach all 6
  // pixels. They change from 1 to 9, and the area is returned.
  EXPECT_EQ(f.FillRegionFrom(WholeOf(mask), 3, 4, 1, 9, true, 1), 6);
  EXPECT_EQ(m.area, 6);
  // The diameter of a circle of the same area: the factor is 4 / pi, sqrt(7.64) = 2.76, cut to 2.
  EXPECT_EQ(m.dcircle, static_cast<int>(std::sqrt(6 * 1.2732395447351628)));
  EXPECT_EQ((std::vector<int>{m.xmin, m.xmax, m.ymin, m.ymax}), (std::vector<int>{2, 4, 3, 4}));
  EXPECT_EQ(m.cgravx, 3);
  EXPECT_EQ(m.cgravy, 3);  // (3*3 + 3*4) / 6 in integer division
  EXPECT_EQ(m.graym, 35);
  EXPECT_EQ(m.graymax, 60);
  EXPECT_EQ(m.graymin, 10);
  // sqrt(sum of squares - sum^2/n) / (n - 1), truncated.
  const double s = 210, q = 100 + 400 + 900 + 1600 + 2500 + 3600;
  // With sum 210 and squares 9100 this is sqrt(9100 - 7350) / 5 = 41.8 / 5, cut to 8. The root is
  // taken before the division, so it is not the usual standard deviation, sqrt(1750 / 5) = 18.7.
  EXPECT_EQ(m.graysd, static_cast<int>(std::sqrt(q - s * s / 6) / 5));
  for (int y = 3; y < 5; ++y)
    for (int x = 2; x < 5; ++x) EXPECT_EQ(mask.At(x, y), 9);
}

TEST(Regions, OnePixelRegion) {
  Image16 mask;
  Zeroed(mask, 5, 5);
  mask.At(2, 2) = 1;
  // No channels are set here; the filler measures the shape without them.
  RegionFiller f;
  BlobMeasures m;
  f.SetRecord(&m);
  EXPECT_EQ(f.FillRegionFrom(WholeOf(mask), 2, 2, 1, 2, true, 1), 1);
  EXPECT_EQ(m.area, 1);
  // With one pixel n - 1 is zero, so the deviation has to be set to 0 and not divided out.
  EXPECT_EQ(m.graysd, 0);
  // The initial counters alone: one diagonal step less two straight ones.
  EXPECT_EQ(m.perim, static_cast<int>(std::sqrt(2.0) - 2));
  EXPECT_DOUBLE_EQ(m.fcircle, 12.566370614359172 / (std::sqrt(2.0) - 2) / (std::sqrt(2.0) - 2));
}

TEST(Regions, DiagonalNeighboursJoinOnlyWithTheDiagonalFlag) {
  // The three pixels touch only at their corners: without the flag the fill stops after the first,
  // with it all three are one region.
  for (bool diagonal : {false, true}) {
    Image16 mask;
    Zeroed(mask, 6, 6);
    mask.At(1, 1) = 1;
    mask.At(2, 2) = 1;
    mask.At(3, 3) = 1;
    RegionFiller f;
    EXPECT_EQ(f.FillRegionFrom(WholeOf(mask), 1, 1, 1, 5, diagonal, 1), diagonal ? 3 : 1);
  }
}

TEST(Regions, AreaBoundsAreStrict) {
  // Blobs of 40, 41, 399 and 400 pixels; bounds 40 and 400.
  Image16 mask;
  Zeroed(mask, 120, 60);
  Blob(mask, 1, 1, 8, 5);      // 40
  Blob(mask, 12, 1, 41, 1);    // 41
  Blob(mask, 1, 10, 21, 19);   // 399
  Blob(mask, 40, 10, 20, 20);  // 400
  // An area equal to a bound counts as outside: 40 and 400 are dropped when the inside is kept,
  // and are the ones kept when it is not.
  const struct {
    bool keepInside;
    std::vector<int> keptAreas;
  } cases[] = {{true, {41, 399}}, {false, {40, 400}}};
  for (const auto& c : cases) {
    // Labelling writes into the image it works on, so each case starts from a fresh copy.
    Image16 m;
    m.Allocate(120, 60);
    m.CopyFrom(mask);
    RegionFiller f;
    ElementBox box;
    // An area no region can have, which shows whether the record was written at all.
    box.area = -5;
    f.SetRecord(&box);
    EXPECT_EQ(f.LabelRegions(WholeOf(m), 40, 400, c.keepInside, false, true), 2);
    EXPECT_EQ(box.area, c.keptAreas.back()) << "the last region kept in scan order";
    int ones = 0;
    // Kept regions still hold 1 after this call, as numbering is off, and dropped ones no longer
    // do. The count of 1s is therefore the sum of the two kept areas.
    for (std::size_t i = 0; i < m.PixelCount(); ++i) ones += m.Pixels()[i] == 1;
    EXPECT_EQ(ones, c.keptAreas[0] + c.keptAreas[1]);
  }
}

TEST(Regions, LabellingNumbersKeptRegionsFromTwo) {
  Image16 m;
  Zeroed(m, 20, 10);
  Blob(m, 1, 1, 3, 3);   // 9: kept
  Blob(m, 6, 1, 1, 1);   // 1: dropped
  Blob(m, 10, 1, 4, 4);  // 16: kept
  RegionFiller f;
  // Numbers start at 2 because 1 is the mark of the pixels to be labelled. The dropped pixel uses
  // up no number, so the region of 16 gets 3 and not 4.
  EXPECT_EQ(f.LabelRegions(WholeOf(m), 2, 100, true, true, false), 2);
  EXPECT_EQ(m.At(2, 2), 2);
  EXPECT_EQ(m.At(6, 1), 0);
  EXPECT_EQ(m.At(11, 2), 3);
}

TEST(Regions, KeepsTheMeasuresWhenNothingIsKept) {
  Image16 m;
  Zeroed(m, 10, 10);
  Blob(m, 1, 1, 2, 2);
  RegionFiller f;
  ElementBox box;
  // The blob of 4 pixels is below the lower bound of 10. The old value must survive, so a caller
  // has to look at the returned count before it trusts the record.
  box.area = 77;
  f.SetRecord(&box);
  EXPECT_EQ(f.LabelRegions(WholeOf(m), 10, 20, true, false, true), 0);
  EXPECT_EQ(box.area, 77);
}

TEST(Regions, MarkingLeavesOtherValuesWithTheSingleValueFlag) {
  Image16 m;
  Zeroed(m, 10, 4);
  Blob(m, 0, 0, 3, 1, 1);
  Blob(m, 5, 0, 3, 1, 7);
  RegionFiller f;
  // The last argument limits the work to pixels of value 1; the run of 7s is neither rewritten nor
  // cleared, though its size of 3 lies within the bounds.
  f.LabelRegions(WholeOf(m), 0, 100, true, false, true);
  EXPECT_EQ(m.At(1, 0), 1);
  EXPECT_EQ(m.At(6, 0), 7);
}

// Marking against a breadth-first search of 8-connected components.
TEST(Regions, MarkingMatchesConnectedComponents) {
  for (unsigned seed : {1u, 2u, 3u}) {
    Image16 m;
    // With a maximum of 1 the image is a mask of zeros and ones, about half of each, which gives
    // ragged regions of many sizes.
    reference::Random(m, 37, 29, seed, 1);
    std::vector<std::uint16_t> expect(m.PixelCount(), 0), seen(m.PixelCount(), 0);
    for (int y = 0; y < 29; ++y)
      for (int x = 0; x < 37; ++x) {
        const std::size_t i = y * 37 + x;
        if (m.Pixels()[i] != 1 || seen[i]) continue;
        std::vector<std::size_t> comp;
        std::queue<std::pair<int, int>> q;
        q.push({x, y});
        // A pixel is marked when it enters the queue, not when it leaves it. Otherwise several
        // neighbours could queue it again and the component would look larger than it is.
        seen[i] = 1;
        while (!q.empty()) {
          auto [cx, cy] = q.front();
          q.pop();
          comp.push_back(cy * 37 + cx);
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const int nx = cx + dx, ny = cy + dy;
              if (nx < 0 || ny < 0 || nx >= 37 || ny >= 29) continue;
              const std::size_t j = ny * 37 + nx;
              if (m.Pixels()[j] == 1 && !seen[j]) {
                seen[j] = 1;
                q.push({nx, ny});
              }
            }
        }
        // The same strict bounds as in the filler: 4 to 29 pixels are kept.
        const bool keep = comp.size() > 3 && comp.size() < 30;
        for (auto j : comp) expect[j] = keep ? 1 : 0;
      }
    RegionFiller f;
    f.LabelRegions(WholeOf(m), 3, 30, true, false, true);
    EXPECT_EQ(reference::Pixels(m), expect) << seed;
  }
}

// Marking over row bands on several threads gives what one pass gives:
// the image, the count and the measures of the last region kept. The
// patterns put regions across the bands' edges, joined there by a side or
// only by a corner, single pixels, and one region over the whole image; an
// inset region has 1s around it that belong to no region of it.
TEST(Regions, MarkingOverBandsEqualsOnePass) {
  enum Pattern { kRandom, kFull, kChecker, kStripes, kDiagonals };
  // In the checker pattern pixels touch only at corners, yet form one region of 41280 pixels: a
  // maximum of 1000000 keeps it, one of 100 leaves nothing. The stripes are 900 pixels high, so
  // dropping the inside of 0 to 800 keeps them.
  const struct {
    int w, h;
    Pattern pattern;
    int percent, minArea, maxArea;
    bool keepInside, with255, anyKept;
    int inset;
  } cases[] = {
      {200, 1000, kRandom, 20, 2, 40, true, false, true, 0},
      {150, 900, kRandom, 45, 2, 40, true, false, true, 0},
      {64, 700, kRandom, 60, 2, 40, true, false, true, 0},
      {200, 600, kRandom, 20, 2, 40, true, true, true, 0},
      {131, 777, kRandom, 12, 0, 3, false, false, true, 5},       // single pixels and pairs dropped
      {300, 1300, kRandom, 50, 1, 1000000, true, false, true, 0},  // regions of every size kept
      {70, 600, kFull, 0, 0, 1000000, true, false, true, 0},
      {70, 600, kFull, 0, 2, 1000, true, false, false, 3},
      {129, 640, kChecker, 0, 0, 1000000, true, false, true, 0},
      {129, 640, kChecker, 0, 0, 100, true, false, false, 1},
      {100, 900, kStripes, 0, 0, 800, false, false, true, 0},
      {97, 1100, kDiagonals, 0, 50, 2000, true, false, true, 2},
  };
  for (const auto& c : cases) {
    Image16 base, ch1, ch2;
    // The draws run from 0 to 99, so percent is the share of 1s in the random pattern. The seed
    // depends on the case but is the same on each run.
    reference::Random(base, c.w, c.h, c.w + c.percent, 99);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        std::uint16_t& p = base.At(x, y);
        switch (c.pattern) {
          // A draw of 99 becomes 7, a value that is neither background nor mask; about one pixel
          // in a hundred gets it.
          case kRandom: p = p < c.percent ? 1 : (p == 99 ? 7 : 0); break;
          case kFull: p = 1; break;
          case kChecker: p = (x + y) % 2 ? 1 : 0; break;
          case kStripes: p = x % 3 ? 0 : 1; break;
          case kDiagonals: p = (x + 2 * y) % 7 < 2 ? 1 : 0; break;
        }
        // The margin is filled with 1s that touch the region's own pixels. A fill that looked past
        // the region's edge would join them and change the areas.
        const bool outside = x < c.inset || y < c.inset || x >= c.w - c.inset || y >= c.h - c.inset;
        if (outside) p = 1;
      }
    // One pixel of yet another value, halfway down the image of 600 rows.
    if (c.with255) base.At(3, 300) = 255;
    reference::Random(ch1, c.w, c.h, 5);
    reference::Random(ch2, c.w, c.h, 6);
    std::vector<std::uint16_t> images[2];
    int counts[2];
    BlobMeasures records[2];
    for (int run = 0; run < 2; ++run) {
      // The first run uses one thread and is the reference for the second, which uses four. Both
      // start from the same base image and channels.
      SetFilterThreads(run ? 4 : 1);
      Image16 m;
      m.Allocate(c.w, c.h);
      m.CopyFrom(base);
      RegionFiller f;
      f.SetChannels(&ch1, &ch2);
      f.SetRecord(&records[run]);
      FrameRegion r = WholeOf(m);
      // The region moves in by the inset and shrinks by twice as much, while its pixel pointer and
      // row step still describe the whole image.
      r.x = r.y = c.inset;
      r.width -= 2 * c.inset;
      r.height -= 2 * c.inset;
      counts[run] = f.LabelRegions(r, c.minArea, c.maxArea, c.keepInside, false, true);
      images[run] = reference::Pixels(m);
    }
    // The thread count outlives this test, so it is not left at 4 for those that follow.
    SetFilterThreads(0);
    const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h) + " pattern " + std::to_string(c.pattern);
    // Two equal results prove little if nothing happened. A case must therefore keep a region or,
    // where none is kept, at least have changed the image.
    if (c.anyKept)
      EXPECT_GT(counts[0], 0) << name;
    else
      EXPECT_NE(images[0], reference::Pixels(base)) << name << ": nothing dropped";
    EXPECT_EQ(counts[1], counts[0]) << name;
    EXPECT_EQ(images[1], images[0]) << name;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        if (x < c.inset || y < c.inset || x >= c.w - c.inset || y >= c.h - c.inset) {
          ASSERT_EQ(images[1][y * c.w + x], 1) << name << ": outside the region at " << x << "," << y;
        }
    // Gathers the measures into one list so that a single comparison covers them. The comparison
    // is exact, fractions included: the bands must join their partial sums without any rounding of
    // their own.
    const auto fields = [](const BlobMeasures& m) {
      return std::vector<double>{double(m.area),  double(m.xmin),   double(m.xmax),    double(m.ymin),
                                 double(m.ymax),  double(m.perim),  double(m.cgravx),  double(m.cgravy),
                                 double(m.graym), double(m.graysd), double(m.graymax), double(m.graymin),
                                 m.fcircle};
    };
    EXPECT_EQ(fields(records[1]), fields(records[0])) << name;
  }
}

TEST(Frames, RotationCodes) {
  // The source is 1 2 3 over 4 5 6. A turn by 90 goes clockwise and gives rows 4 1, 5 2, 6 3; -270
  // is the same turn. Other angles, 180 among them, return 1 and leave the frame untouched.
  const struct {
    int angle;
    int code;
    std::vector<std::uint16_t> pixels;  // after, 2 x 3 source 1..6
    int rows;
  } cases[] = {
      {90, 0, {4, 1, 5, 2, 6, 3}, 3},  {-270, 0, {4, 1, 5, 2, 6, 3}, 3}, {270, 0, {3, 6, 2, 5, 1, 4}, 3},
      {-90, 0, {3, 6, 2, 5, 1, 4}, 3}, {180, 1, {1, 2, 3, 4, 5, 6}, 2},  {45, 1, {1, 2, 3, 4, 5, 6}, 2},
  };
  for (const auto& c : cases) {
    ImageFrame f;
    f.Allocate(2, 3);
    for (int i = 0; i < 6; ++i) f.pixels[i] = static_cast<std::uint16_t>(i + 1);
    EXPECT_EQ(RotateFrame(f, c.angle), c.code) << c.angle;
    EXPECT_EQ(f.rows, c.rows);
    EXPECT_EQ(std::vector<std::uint16_t>(f.pixels, f.pixels + 6), c.pixels) << c.angle;
  }
  // An image takes width before height, a frame rows before columns, so both have two rows of
  // three pixels here.
  Image16 image;
  image.Allocate(3, 2);
  ImageFrame bound;
  bound.Bind(image);
  EXPECT_EQ(RotateFrame(bound, 90), 2) << "a frame that owns nothing";
  ImageFrame partial;
  // Turning swaps rows and columns of the whole buffer, which a frame with only a part selected
  // refuses with 2.
  partial.Allocate(4, 4);
  partial.SetRegion(1, 1, 2, 2);
  EXPECT_EQ(RotateFrame(partial, 90), 2) << "a region smaller than the frame";
}

TEST(Frames, FillsAndLogRanges) {
  ImageFrame f;
  f.Allocate(4, 5);
  FillRegion(f.region, 30000);
  FillRegionBorder(f.region, 0);
  int zeros = 0;
  for (int i = 0; i < f.pixelCount; ++i) zeros += f.pixels[i] == 0;
  // The frame has 4 x 5 = 20 pixels with 2 x 3 = 6 inside the border, which leaves 14 zeros.
  EXPECT_EQ(zeros, 14);
  // The range is far wider than any logarithm of a 16-bit value, so only the zeros, which have no
  // logarithm, can be missing from the count.
  EXPECT_EQ(CountLogRange(f.region, -1e9, 1e9), 6) << "zeros never count";
  LogHistogram h{0, std::log(65535.0), 4, {}};
  AddLogHistogram(f.region, h);
  // Four bins give five counters; code that walks the counts must use their size and not the
  // number of bins.
  EXPECT_EQ(h.counts.size(), 5u);
  // ln 30000 = 10.3 of 11.09 in four bins: bin 3; zeros go to bin 0.
  EXPECT_EQ(h.counts, (std::vector<int>{14, 0, 0, 6, 0}));
}

TEST(Stats, RunningStatistics) {
  RunningStats s;
  // Finish returns 0 without samples and 1 with one, so a caller can tell the cases apart before
  // reading the results.
  EXPECT_EQ(s.Finish(), 0);
  EXPECT_EQ(s.State, 3);
  s.Add(4);
  EXPECT_EQ(s.Finish(), 1);
  // One sample would make the sample deviation divide by n - 1 = 0; it takes the population value
  // instead.
  EXPECT_EQ(s.SampleStdDev, s.PopStdDev);
  IntRunningStats big;
  big.FinishList(std::vector<std::int32_t>(1000000, 65535));
  // The sum of squares is about 4.3e15, far beyond 32 bits. The LL on the first factor makes the
  // expected product 64 bits wide as well.
  EXPECT_EQ(big.SumSq, 1000000LL * 65535 * 65535);
  EXPECT_DOUBLE_EQ(big.Mean, 65535);
  EXPECT_EQ(big.State, 6);
}

}  // namespace
}  // namespace duroviv
