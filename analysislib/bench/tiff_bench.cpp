// Reading both channels of a 2000 x 3000 16-bit scan by scanlines through
// CTiffInterface, against plain reads of the same two files into one
// buffer. Fails when the reader takes longer than its limit.

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysislib/Spotline.h"
#include "analysislib/bench/Timing.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"

namespace {

// Measured over 3 runs: 0.5 to 0.57; the limit is a quarter past the worst.
constexpr double kLimit = 0.72;

constexpr int kW = 2000, kH = 3000;

std::string Make(const std::string& name) {
  const std::string path = (platform::TempDirectory() / name).string();
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return "";
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kW);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kH);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);  // strips of 64 KB
  std::vector<std::uint16_t> row(kW);
  for (int r = 0; r < kH; ++r) {
    for (int c = 0; c < kW; ++c) row[c] = static_cast<std::uint16_t>(r * 13 + c);
    TIFFWriteScanline(tif, row.data(), r, 0);
  }
  TIFFClose(tif);
  return path;
}

}  // namespace

int main() {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  const std::string files[] = {Make("spotline-bench_1.tif"), Make("spotline-bench_2.tif")};
  if (files[0].empty() || files[1].empty()) return 1;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kW) * kH * 2 + 65536);
  int failures = 0;
  const auto readScans = [&] {
    for (const std::string& f : files) {
      spotline::CTiffInterface t;
      if (!t.Initialize(f) || !t.ReadTiffHeader() || !t.ReadTiffData(buffer.data())) ++failures;
      t.UnInitialize();
    }
  };
  const auto readPlain = [&] {
    for (const std::string& f : files) {
      std::FILE* in = std::fopen(f.c_str(), "rb");
      if (!in) {
        ++failures;
        continue;
      }
      while (std::fread(buffer.data(), 1, buffer.size(), in) > 0) {
      }
      std::fclose(in);
    }
  };
  // Each a few milliseconds: the two take turns, many times, so that both
  // meet the same state of the machine.
  double reader = 1e30, plain = 1e30;
  for (int run = 0; run < 15; ++run) {
    reader = std::min(reader, spotline::bench::BestSeconds(1, readScans));
    plain = std::min(plain, spotline::bench::BestSeconds(1, readPlain));
  }
  if (failures || plain <= 0) return 1;
  const double ratio = reader / plain;
  std::printf("two %dx%d 16-bit scans by scanline: %.1f ms, plain reads %.1f ms: %.2fx\n", kW, kH, reader * 1000,
              plain * 1000, ratio);
  return arrabel::testing::AtMost("scans by scanline, times plain reads", ratio, kLimit) ? 0 : 1;
}
