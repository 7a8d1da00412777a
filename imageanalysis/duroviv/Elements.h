#pragma once
// The per-element records that the analysis steps pass along.

#include <cstdint>

namespace duroviv {

// The shape measures the region filler writes, in this order.
struct BlobMeasures {
  std::int32_t area = 0;
  std::int32_t dcircle = 0;
  std::int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  std::int32_t perim = 0;
  std::int32_t cgravx = 0, cgravy = 0;
  std::int32_t graym = 0, graysd = 0, graymax = 0, graymin = 0;
  double fcircle = 0;
};

// One element box of a segmentation algorithm's box list.
struct ElementBox : BlobMeasures {
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  std::int32_t shiftx = 0, shifty = 0;
  std::int32_t Bg1 = 0, Bg2 = 0;
  std::int32_t ElSize = 0;
  std::int32_t Th1 = 0, Th2 = 0;
};

// The centre uses the width for the vertical half as well.
inline void ElementCentre(const ElementBox& b, int& x, int& y) {
  x = b.left + b.width / 2;
  y = b.top + b.width / 2;
}
inline void ShiftedElementCentre(const ElementBox& b, int& x, int& y) {
  ElementCentre(b, x, y);
  x += b.shiftx;
  y += b.shifty;
}

// The measurement record of one element of the slide layout.
struct ElementMeasurement {
  std::int32_t subarray = 0, row = 0, column = 0, label = 0;
  std::int32_t fgCount1 = 0, fgSum1 = 0;
  double fgVar1 = 0;
  std::int32_t bg1 = 0, coverCount1 = 0, upper1 = 0;
  std::int32_t fgCount2 = 0, fgSum2 = 0;
  double fgVar2 = 0;
  std::int32_t bg2 = 0, coverCount2 = 0, upper2 = 0;
  std::int32_t fgMean1 = 0, fgMean2 = 0;
  double fgMean1Real = 0, fgMean2Real = 0;
  double balanced1 = 0, balanced2 = 0;
  double savedMean1 = 0, savedMean2 = 0;
  std::int32_t savedBg1 = 0, savedBg2 = 0;
  std::int32_t type = 0;
  std::int32_t standardElement = 0;
  std::int32_t stb1 = 0, stb2 = 0;
  std::int32_t coverage1 = 0, coverage2 = 0;
  double calibratedSignal2 = 0;
  double diffExpr = 0, calibDiffExpr = 0;
  std::int32_t position = 0, plateIndex = 0;
  char plateId[16] = {};
  std::int32_t sample = 0, plateRow = 0, plateColumn = 0;
  std::int32_t elementIndex = 0;
  std::int32_t layoutStatus = 0;  // 0 normal, 2 short layout line, 3 empty position
};

}  // namespace duroviv
