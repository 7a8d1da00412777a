// The Verlan balancing on slides with planted subarray offsets and a
// planted quadratic surface.
#include <gtest/gtest.h>

#include <cmath>

#include "imageanalysis/duroviv/Balance.h"

namespace duroviv {
namespace {

struct Planted {
  double base[4];        // fg1, fg2, bg1, bg2 (logs)
  double offsets[4][4];  // per quantity, per subarray
  double surface[4][5];  // per quantity: X, Y, X², XY, Y²
};

// Four subarrays of 12 x 10 elements at a pitch of 10.
std::vector<GridBox> Boxes() {
  return {
      {100, 100, 210, 190, 0, 0}, {300, 100, 410, 190, 0, 0}, {100, 300, 210, 390, 0, 0}, {300, 300, 410, 390, 0, 0}};
}

std::vector<ElementMeasurement> Slide(const Planted& p) {
  const auto boxes = Boxes();
  double xc = 0, yc = 0;
  LayoutCentre(boxes, xc, yc);
  std::vector<ElementMeasurement> out;
  for (int s = 0; s < 4; ++s)
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 12; ++c) {
        ElementMeasurement e;
        e.subarray = s, e.row = r, e.column = c;
        const double x = boxes[s].left + c * 10 - xc, y = boxes[s].top + r * 10 - yc;
        const double terms[5] = {x, y, x * x, x * y, y * y};
        std::int32_t* levels[4] = {&e.fgMean1, &e.fgMean2, &e.bg1, &e.bg2};
        for (int q = 0; q < 4; ++q) {
          double v = p.base[q] + p.offsets[q][s];
          for (int t = 0; t < 5; ++t) v += p.surface[q][t] * terms[t];
          *levels[q] = static_cast<std::int32_t>(std::lround(std::exp(v)));
        }
        out.push_back(e);
      }
  return out;
}

TEST(Balance, LayoutCentreAndPitch) {
  double xc = 0, yc = 0, px = 0, py = 0;
  LayoutCentre(Boxes(), xc, yc);
  EXPECT_EQ(xc, 255);
  EXPECT_EQ(yc, 245);
  ElementPitch(Boxes()[1], 12, 10, px, py);
  EXPECT_DOUBLE_EQ(px, 10);
  EXPECT_DOUBLE_EQ(py, 10);
}

TEST(Balance, RecoversPlantedOffsetsAndSurface) {
  struct Case {
    const char* name;
    Planted planted;
  };
  const Case cases[] = {
      {"offsets only",
       {{9, 8.5, 6, 6.2},
        {{0.3, -0.2, 0.1, 0.0}, {-0.1, 0.2, 0.0, 0.4}, {0, 0, 0, 0}, {0.05, 0.05, 0.05, 0.05}},
        {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}}},
      {"offsets and a quadratic surface",
       {{9, 8.5, 6, 6.2},
        {{0.3, -0.2, 0.1, 0.0}, {-0.1, 0.2, 0.0, 0.4}, {0.2, 0.1, 0, -0.1}, {0, 0, 0, 0}},
        {{1e-3, -2e-3, 4e-6, -3e-6, 2e-6},
         {-1e-3, 5e-4, -2e-6, 1e-6, 3e-6},
         {0, 1e-3, 0, 0, -1e-6},
         {5e-4, 0, 1e-6, 0, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto elements = Slide(c.planted);
    BalanceFits fits;
    VerlanBalancing(elements, Boxes(), 12, 10, fits, 1);
    ASSERT_EQ(fits.subarrays, 4);
    ASSERT_EQ(fits.fits.size(), 5u);
    for (int q = 0; q < 4; ++q) {
      const BalanceFit& f = fits.fits[q];
      ASSERT_EQ(f.coefficients.size(), 10u);
      EXPECT_EQ(f.elements, 480);
      EXPECT_EQ(f.coefficients[0], 0.0f);
      // Each subarray's coefficient is the slide level plus its offset.
      for (int s = 0; s < 4; ++s)
        EXPECT_NEAR(f.coefficients[1 + s], c.planted.base[q] + c.planted.offsets[q][s], 2e-3) << q << " " << s;
      for (int t = 0; t < 5; ++t)
        EXPECT_NEAR(f.coefficients[5 + t], c.planted.surface[q][t], t < 2 ? 2e-5 : 2e-7) << q << " " << t;
    }
    // The ratio's offsets are the differences of the two foregrounds'.
    for (int s = 0; s < 4; ++s)
      EXPECT_NEAR(fits.fits[4].coefficients[1 + s],
                  c.planted.base[0] + c.planted.offsets[0][s] - c.planted.base[1] - c.planted.offsets[1][s], 2e-3);
    // Detrended, every element carries the slide's geometric mean level.
    const double first = elements[0].fgMean1Real;
    for (const auto& e : elements) {
      EXPECT_NEAR(e.fgMean1Real / first, 1.0, 2e-3);
      EXPECT_EQ(e.fgMean1, static_cast<std::int32_t>(e.fgMean1Real));
    }
    const double maxOffset = c.planted.base[0] + *std::max_element(c.planted.offsets[0], c.planted.offsets[0] + 4);
    EXPECT_NEAR(fits.fits[0].shiftmax, std::exp(maxOffset), std::exp(maxOffset) * 3e-3 + 1);
  }
}

TEST(Balance, UnloggableElementTakesTheSlideMeans) {
  Planted p{{9, 8.5, 6, 6.2}, {{0.3, -0.2, 0.1, 0.0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, {}};
  auto elements = Slide(p);
  auto reference = elements;
  elements[17].fgMean2 = 0;  // left out of the fit
  elements[17].fgMean1 = 60000;
  BalanceFits with, without;
  VerlanBalancing(elements, Boxes(), 12, 10, with, 1);
  reference.erase(reference.begin() + 17);
  VerlanBalancing(reference, Boxes(), 12, 10, without, 0);
  // The means divide by all records, so only the fit itself is compared.
  for (int s = 1; s <= 4; ++s) EXPECT_NEAR(with.fits[0].coefficients[s], without.fits[0].coefficients[s], 1e-3);
  double logSum = 0;
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (i != 17) logSum += std::log(static_cast<float>(Slide(p)[i].fgMean1));
  EXPECT_NEAR(std::log(elements[17].fgMean1Real), logSum / 480, 1e-4);
}

TEST(Balance, NegativeOffsetsGiveShiftmaxZero) {
  // Channel 2 brighter everywhere: every ratio offset is negative.
  Planted p{{7, 9, 6, 6}, {{0.1, 0.2, 0.0, 0.1}, {0.1, 0.2, 0.0, 0.1}, {}, {}}, {}};
  auto elements = Slide(p);
  BalanceFits fits;
  VerlanBalancing(elements, Boxes(), 12, 10, fits, 0);
  EXPECT_EQ(fits.fits[4].shiftmax, 0);
  EXPECT_EQ(fits.fits[4].shiftmin, 0);
  // Equal offsets of a quantity give equal shifts.
  EXPECT_EQ(fits.fits[2].shiftmax, fits.fits[2].shiftmin);
}

TEST(Balance, PixelTrendOfFourRegions) {
  // Four regions of one image, each its own level, over a planar trend
  // (the quadratic terms are too small to resolve over 40 pixels).
  Image16 im;
  im.Allocate(100, 100);
  const double offsets[4] = {6.0, 6.4, 5.8, 6.2};
  const int origins[4][2] = {{5, 5}, {55, 5}, {5, 55}, {55, 55}};
  std::vector<FrameRegion> regions;
  for (int r = 0; r < 4; ++r) {
    FrameRegion f{origins[r][0], origins[r][1], 40, 40, im.Pixels(), im.Width(), nullptr};
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const double X = x + 5, Y = y + 5;
        f.Row(y)[x] = static_cast<std::uint16_t>(std::lround(std::exp(offsets[r] + 0.004 * X - 0.003 * Y)));
      }
    regions.push_back(f);
  }
  // Pixels outside the window take no part.
  regions[0].Row(0)[0] = 60000;
  const BalanceFit fit = FitPixelTrend(regions.data(), 4, 5.0, 8.0);
  EXPECT_EQ(fit.elements, 4 * 1600 - 1);
  ASSERT_EQ(fit.coefficients.size(), 10u);
  for (int r = 0; r < 4; ++r) EXPECT_NEAR(fit.coefficients[1 + r], offsets[r], 5e-3) << r;
  EXPECT_NEAR(fit.coefficients[5], 0.004, 2e-4);
  EXPECT_NEAR(fit.coefficients[6], -0.003, 2e-4);
  EXPECT_TRUE(fit.second.empty());
}

}  // namespace
}  // namespace duroviv
