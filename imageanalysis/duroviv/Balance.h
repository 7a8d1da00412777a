#pragma once
// The Verlan balancing of the two channels: the logarithms of both
// channels' foreground and background levels and of their ratio are fitted
// by least squares to one offset per subarray plus a quadratic surface over
// the slide, and the elements' levels are replaced by the detrended values.

#include <cstdint>
#include <vector>

#include "imageanalysis/duroviv/Elements.h"
#include "imageanalysis/duroviv/Frames.h"
#include "imageanalysis/duroviv/Grid.h"

namespace duroviv {

struct BalanceFit {
  // coefficients: 0 the zero column, 1..K the subarray offsets, K + 1..K + 5
  // the surface terms X, Y, X², XY, Y²; the other two stay zero.
  std::vector<float> coefficients, second, third;
  std::int32_t elements = 0;
  std::int32_t reserved = 0;
  std::int32_t shiftmax = 0, shiftmin = 0, gradmax = 0, gradmin = 0;
};

// One record per fitted quantity: log foreground 1 and 2, log background 1
// and 2, log ratio of the foregrounds.
struct BalanceFits {
  std::vector<BalanceFit> fits;
  int recordCount = 5;
  // K of the last fit: the report and the dumps print the coefficients
  // only when it is above 3.
  int subarrays = 0;

  void Clear();
};
BalanceFits& Balancing();

// The centre of the layout from the truncated outer box edges (integer arithmetic).
void LayoutCentre(const std::vector<GridBox>& grids, double& xc, double& yc);
// The element pitches of a box.
void ElementPitch(const GridBox& box, int across, int down, double& px, double& py);

// Fits the five quantities; with apply 1 the records' levels are rewritten.
// Always 0.
int VerlanBalancing(std::vector<ElementMeasurement>& elements, const std::vector<GridBox>& grids, int across, int down,
                    BalanceFits& fits, int apply);

// Fits the logarithms of the pixels within low..high of the first four
// regions (the areas of the first four grid boxes on one channel) to a
// region offset each plus a quadratic surface: coefficients 0 (zero column),
// 1..4 the offsets, 5..9 X, Y, X², XY, Y²; elements the pixels used.
BalanceFit FitPixelTrend(const FrameRegion* regions, int count, double low, double high);

}  // namespace duroviv
