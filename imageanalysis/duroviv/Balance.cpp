/*
 * Fits smooth intensity trends by least squares on logarithms, so multiplicative differences
 * become additive terms. VerlanBalancing models the element values of a slide as one offset per
 * subarray plus a quadratic surface over the layout, and can write the balanced values back;
 * FitPixelTrend applies the same model to the pixels of up to four regions. Both drive the fitmath
 * routines from inithh2 to finihh2 without passing a handle, so one fit must finish before the
 * next begins.
 */
#include "imageanalysis/duroviv/Balance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "analysislib/Fitmath.h"

namespace duroviv {

void BalanceFits::Clear() {
  for (BalanceFit& f : fits) {
    f.coefficients.clear();
    f.second.clear();
    f.third.clear();
    f.elements = 0;
    f.reserved = 0;
  }
  fits.clear();
  subarrays = 0;
}

// One instance for the whole program, created on first use; callers share and modify the same
// fits.
BalanceFits& Balancing() {
  static BalanceFits fits;
  return fits;
}

// Uses whole pixels: edges 100 and 901 give 100 + 400 = 500. An empty list yields no meaningful
// centre, and VerlanBalancing returns before asking for one.
void LayoutCentre(const std::vector<GridBox>& grids, double& xc, double& yc) {
  int l = 65535, r = 0, t = 65535, b = 0;
  for (const GridBox& g : grids) {
    l = std::min(l, static_cast<int>(g.left));
    r = std::max(r, static_cast<int>(g.right));
    t = std::min(t, static_cast<int>(g.top));
    b = std::max(b, static_cast<int>(g.bottom));
  }
  xc = l + (r - l) / 2;
  yc = t + (b - t) / 2;
}

// The box edges are the centres of the outer elements, so 20 elements between 10 and 200 have 19
// intervals of 10. A single element has pitch 0.
void ElementPitch(const GridBox& box, int across, int down, double& px, double& py) {
  px = across > 1 ? (box.right - box.left) / (across - 1) : 0;
  py = down > 1 ? (box.bottom - box.top) / (down - 1) : 0;
}

// Returns 0 in every case; without elements or grids the earlier fits stay untouched.
int VerlanBalancing(std::vector<ElementMeasurement>& elements, const std::vector<GridBox>& grids, int across, int down,
                    BalanceFits& fits, int apply) {
  const int n = static_cast<int>(elements.size());
  const int k = static_cast<int>(grids.size());
  if (n == 0 || k == 0) return 0;
  const std::size_t rows = static_cast<std::size_t>(n) + 1;
  // Columns 0..K + 5 the design, K + 6..K + 10 the responses; row 0 is no data row.
  std::vector<std::vector<float>> columns(static_cast<std::size_t>(k) + 11, std::vector<float>(rows, 0.0f));
  // The fit overwrites the response columns, so the original logarithms are kept here for the
  // gradient range below.
  std::vector<std::vector<float>> copies(5, std::vector<float>(rows, 0.0f));
  std::vector<double> px(k), py(k);
  for (int s = 0; s < k; ++s) ElementPitch(grids[s], across, down, px[s], py[s]);
  double xc = 0, yc = 0;
  LayoutCentre(grids, xc, yc);
  double sums[5] = {};
  for (int i = 0; i < n; ++i) {
    const ElementMeasurement& e = elements[i];
    const int s = e.subarray;
    // Values below 1 have no usable logarithm, and a foreign subarray has no column. Such an
    // element keeps a row of zeros, so row i + 1 still belongs to element i.
    if (e.fgMean1 < 1 || e.fgMean2 < 1 || e.bg1 < 1 || e.bg2 < 1 || s < 0 || s >= k) continue;
    const float a1 = std::log(static_cast<float>(e.fgMean1)), a2 = std::log(static_cast<float>(e.fgMean2));
    const float b1 = std::log(static_cast<float>(e.bg1)), b2 = std::log(static_cast<float>(e.bg2));
    // The fifth response is the log ratio of the channels: 400 against 100 gives log 4, about
    // 1.39. It is fitted like the others but not written back to the elements.
    const float q[5] = {a1, a2, b1, b2, a1 - a2};
    // Coordinates count from the layout centre: column 3 at pitch 10 in a box starting at 120,
    // with the centre at 500, gives -350.
    const float x = static_cast<float>(e.column * px[s] + grids[s].left - xc);
    const float y = static_cast<float>(e.row * py[s] + grids[s].top - yc);
    columns[1 + s][i + 1] = 1.0f;
    const float surface[5] = {x, y, x * x, x * y, y * y};
    for (int j = 0; j < 5; ++j) {
      columns[k + 1 + j][i + 1] = surface[j];
      columns[k + 6 + j][i + 1] = q[j];
      copies[j][i + 1] = q[j];
      sums[j] += q[j];
    }
  }
  float means[5];
  for (int j = 0; j < 5; ++j) means[j] = static_cast<float>(sums[j] / n);

  fitmath::inithh2(n, 0, k + 5, k + 10);
  // The responses are handed over before the design columns are worked through one after another;
  // the code below then reads the response columns as residuals.
  for (int j = 0; j < 5; ++j) fitmath::ghy2(columns[k + 6 + j].data(), k + 6 + j);
  for (int c = 0; c <= k + 5; ++c) {
    fitmath::ghh2(columns[c].data(), c);
    fitmath::gha2(columns[c].data(), 1e-8f, c);
  }
  if (apply) {
    for (int i = 0; i < n; ++i) {
      ElementMeasurement& e = elements[i];
      // Residual plus mean, taken back from the logarithm, is the value without its trend. The
      // measured integers are overwritten, so another run with apply would start from balanced
      // values.
      e.fgMean1Real = std::exp(columns[k + 6][i + 1] + means[0]);
      e.fgMean2Real = std::exp(columns[k + 7][i + 1] + means[1]);
      e.balanced1 = std::exp(columns[k + 8][i + 1] + means[2]);
      e.balanced2 = std::exp(columns[k + 9][i + 1] + means[3]);
      e.fgMean1 = static_cast<std::int32_t>(e.fgMean1Real);
      e.fgMean2 = static_cast<std::int32_t>(e.fgMean2Real);
      e.bg1 = static_cast<std::int32_t>(e.balanced1);
      e.bg2 = static_cast<std::int32_t>(e.balanced2);
    }
  }
  fits.Clear();
  fits.subarrays = k;
  fitmath::bakiz();
  std::vector<float> r(static_cast<std::size_t>(k) + 8, 0.0f);
  for (int j = 0; j < fits.recordCount; ++j) {
    BalanceFit f;
    f.coefficients.assign(static_cast<std::size_t>(k) + 6, 0.0f);
    f.second = f.third = f.coefficients;
    // Records beyond the five responses keep coefficients of zero.
    if (j < 5) {
      std::fill(r.begin(), r.end(), 0.0f);
      fitmath::getrc(r.data(), k + 6 + j);
      std::copy(r.begin(), r.begin() + k + 6, f.coefficients.begin());
    }
    f.elements = n;
    fits.fits.push_back(std::move(f));
  }
  for (int j = 0; j < std::min(5, fits.recordCount); ++j) {
    BalanceFit& f = fits.fits[j];
    float smax = -FLT_MAX, smin = FLT_MAX, gmax = -FLT_MAX, gmin = FLT_MAX;
    for (int s = 1; s <= k; ++s) {
      smax = std::max(smax, f.coefficients[s]);
      smin = std::min(smin, f.coefficients[s]);
    }
    for (int i = 0; i < n; ++i) {
      const int s = elements[i].subarray;
      const float offset = s >= 0 && s < k ? f.coefficients[1 + s] : 0.0f;
      // Original minus residual is the fitted value; taking off the subarray's offset leaves the
      // surface part alone.
      const float g = copies[j][i + 1] - columns[k + 6 + j][i + 1] - offset;
      gmax = std::max(gmax, g);
      gmin = std::min(gmin, g);
    }
    // Turns log offsets back into intensities and drops the fraction: 7.0 becomes 1096.
    f.shiftmax = static_cast<std::int32_t>(std::exp(smax));
    f.shiftmin = static_cast<std::int32_t>(std::exp(smin));
    f.gradmax = static_cast<std::int32_t>(std::exp(gmax));
    f.gradmin = static_cast<std::int32_t>(std::exp(gmin));
  }
  fitmath::finihh2();
  return 0;
}

// low and high bound the natural logarithm of a pixel, not the pixel itself. Without regions or
// pixels in range the returned fit has no coefficients.
BalanceFit FitPixelTrend(const FrameRegion* regions, int count, double low, double high) {
  BalanceFit fit;
  const int k = std::min(count, 4);
  if (!regions || k < 1) return fit;
  int rows = 0;
  for (int r = 0; r < k; ++r) rows += CountLogRange(regions[r], low, high);
  if (rows == 0) return fit;
  const std::size_t n = static_cast<std::size_t>(rows) + 1;
  std::vector<std::vector<float>> columns(12, std::vector<float>(n, 0.0f));
  int row = 0;
  // The same offsets for the pixels of every region: those of the first.
  const double x0 = regions[0].x, y0 = regions[0].y;
  // The row limit repeated in these loops keeps the writes within columns sized by CountLogRange,
  // even if more pixels pass the tests here.
  for (int r = 0; r < k && row < rows; ++r) {
    const FrameRegion& region = regions[r];
    if (!region.pixels) continue;
    for (int y = 0; y < region.height && row < rows; ++y)
      for (int x = 0; x < region.width && row < rows; ++x) {
        const std::uint16_t p = region.Row(y)[x];
        if (!p) continue;
        const double v = std::log(static_cast<double>(p));
        if (v < low || v > high) continue;
        ++row;
        const float X = static_cast<float>(x + x0), Y = static_cast<float>(y + y0);
        // Columns 1 to 4 mark the region, 5 to 9 hold the surface and 10 the log value; row 0 and
        // column 0 stay zero because the fit counts from 1.
        columns[1 + r][row] = 1.0f;
        const float surface[5] = {X, Y, X * X, X * Y, Y * Y};
        for (int j = 0; j < 5; ++j) columns[5 + j][row] = surface[j];
        columns[10][row] = static_cast<float>(v);
      }
  }
  fitmath::inithh2(rows, 0, 9, 11);
  fitmath::ghy2(columns[10].data(), 10);
  for (int c = 0; c <= 9; ++c) {
    fitmath::ghh2(columns[c].data(), c);
    fitmath::gha2(columns[c].data(), 1e-8f, c);
  }
  fitmath::bakiz();
  std::vector<float> out(12, 0.0f);
  fitmath::getrc(out.data(), 10);
  fitmath::finihh2();
  // Entries 1 to 4 are the region offsets and 5 to 9 the surface terms.
  fit.coefficients.assign(out.begin(), out.begin() + 10);
  fit.elements = rows;
  return fit;
}

}  // namespace duroviv
