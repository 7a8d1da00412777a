#pragma once
// The fixed-point resampling of an image by its definition, one output
// pixel at a time: what the resampler's result is held against.

#include <algorithm>
#include <cmath>

#include "imageanalysis/duroviv/Image16.h"

namespace duroviv {

// Pixel (i, j) of source resampled to W x H with smoothing.
inline int PlainResampledPixel(const Image16& s, int W, int H, int i, int j) {
  const int w = s.Width(), h = s.Height();
  const long long sx = w * 1024LL / W, sy = h * 1024LL / H;
  const int kx = sx >= 1024 ? int(sx / 1024) : 1, ky = sy >= 1024 ? int(sy / 1024) : 1;
  auto mid = [&](int row, int col) {
    row = std::min(row, h - 1);
    const long long a = col * sx;
    const int bx = std::min(int(kx * ((a / 1024) / kx)), w - 1), fx = int((a / kx) % 1024);
    auto mean = [&](int from) {
      long long sum = 0;
      for (int k = 0; k < kx; ++k) sum += s.At(std::min(from + k, w - 1), row);
      return int(sum / kx);
    };
    const int va = mean(bx), vb = mean(kx == 1 ? bx + 1 : bx + kx);
    return va + int(std::floor((vb - va) * fx / 1024.0));
  };
  const long long b = j * sy;
  const int by = std::min(int(ky * ((b / 1024) / ky)), h - 1), fy = int((b / ky) % 1024);
  auto rowMean = [&](int from) {
    long long sum = 0;
    for (int k = 0; k < ky; ++k) sum += mid(from + k < h ? from + k : by + ky - 1, i);
    return int(sum / ky);
  };
  const int va = rowMean(by), vb = rowMean(ky == 1 ? by + 1 : by + ky - 1);
  return va + int(std::floor((vb - va) * fy / 1024.0));
}

}  // namespace duroviv
