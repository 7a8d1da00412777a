// Writes what a scanned slide of the sample installation has on disk, so
// that the analysis program can analyse it as it analyses a real scan:
//
//   SampleScans <data folder> <slide barcode> <batch barcode> <arrays across>
//               <arrays down> <elements across> <elements down> <seed>
//               <plate barcode>...
//
// <data>/Scan/<slide>_1.tif and _2.tif: 16-bit recordings (532 and 635 nm)
// of round spots on a noisy background, one spot per element on the
// design's grid, each channel's intensity varying from element to element
// and the ratio from slide to slide (the seed); <data>/Analysis/<slide>.grd:
// the nominal grid of those spots; <data>/Fab/<batch>.pix: the batch's
// position file, the elements filled from the plates' 96 wells in order.
// The recordings are small, so that each slide analyses in a second or two.
#include <tiffio.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "imageanalysis/duroviv/Grid.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPitch = 16;  // element pitch in pixels
constexpr int kRadius = 5;
constexpr int kArrayGap = 40;  // between subarrays, and the margin
constexpr int kBackground = 150, kNoise = 40;
constexpr int kWells = 96;

struct Layout {
  int arraysAcross = 0, arraysDown = 0, elementsAcross = 0, elementsDown = 0;
  int ArrayPitchX() const { return (elementsAcross - 1) * kPitch + kArrayGap; }
  int ArrayPitchY() const { return (elementsDown - 1) * kPitch + kArrayGap; }
  int Width() const { return 2 * kArrayGap + (arraysAcross - 1) * ArrayPitchX() + (elementsAcross - 1) * kPitch; }
  int Height() const { return 2 * kArrayGap + (arraysDown - 1) * ArrayPitchY() + (elementsDown - 1) * kPitch; }
  int Elements() const { return arraysAcross * arraysDown * elementsAcross * elementsDown; }
};

using Image = std::vector<std::uint16_t>;

// The two channels' spot levels of element n (from 0): the first channel
// spreads over a decade, the log ratio swings with the element and the slide.
void Levels(int n, unsigned seed, double& level1, double& level2) {
  level1 = 1500.0 + (n * 7919 % 97) * 120.0;
  const double logRatio = 1.2 * std::sin(n * 0.37 + seed * 1.9);
  level2 = level1 / std::exp(logRatio);
}

void Paint(const Layout& l, unsigned seed, Image& ch1, Image& ch2) {
  const int w = l.Width(), h = l.Height();
  ch1.assign(static_cast<std::size_t>(w) * h, 0);
  ch2.assign(ch1.size(), 0);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(0, kNoise);
  for (std::size_t i = 0; i < ch1.size(); ++i) {
    ch1[i] = static_cast<std::uint16_t>(kBackground + noise(rng));
    ch2[i] = static_cast<std::uint16_t>(kBackground + noise(rng));
  }
  int n = 0;
  for (int ar = 0; ar < l.arraysDown; ++ar)
    for (int ac = 0; ac < l.arraysAcross; ++ac)
      for (int r = 0; r < l.elementsDown; ++r)
        for (int c = 0; c < l.elementsAcross; ++c, ++n) {
          double level1, level2;
          Levels(n, seed, level1, level2);
          const int cx = kArrayGap + ac * l.ArrayPitchX() + c * kPitch;
          const int cy = kArrayGap + ar * l.ArrayPitchY() + r * kPitch;
          for (int dy = -kRadius; dy <= kRadius; ++dy)
            for (int dx = -kRadius; dx <= kRadius; ++dx) {
              if (dx * dx + dy * dy > kRadius * kRadius) continue;
              const std::size_t at = static_cast<std::size_t>(cy + dy) * w + (cx + dx);
              ch1[at] = static_cast<std::uint16_t>(std::lround(level1) + noise(rng));
              ch2[at] = static_cast<std::uint16_t>(std::lround(level2) + noise(rng));
            }
        }
}

bool WriteTiff(const fs::path& path, const Layout& l, const Image& image, const char* wavelength) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, l.Width());
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, l.Height());
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, (std::string(wavelength) + "[nm]").c_str());
  bool ok = true;
  for (int y = 0; y < l.Height() && ok; ++y)
    ok = TIFFWriteScanline(tif, const_cast<std::uint16_t*>(image.data() + static_cast<std::size_t>(y) * l.Width()), y,
                           0) == 1;
  TIFFClose(tif);
  return ok;
}

bool WriteGrid(const fs::path& path, const Layout& l) {
  duroviv::GridRecord grid;
  duroviv::Geometry& g = grid.geometry;
  g.NumAryHorz = l.arraysAcross, g.NumAryVert = l.arraysDown;
  g.NumElmHorz = l.elementsAcross, g.NumElmVert = l.elementsDown;
  for (int ar = 0; ar < l.arraysDown; ++ar)
    for (int ac = 0; ac < l.arraysAcross; ++ac) {
      const double left = kArrayGap + ac * l.ArrayPitchX(), top = kArrayGap + ar * l.ArrayPitchY();
      grid.grids.push_back(
          {left, top, left + (l.elementsAcross - 1.0) * kPitch, top + (l.elementsDown - 1.0) * kPitch});
    }
  fs::remove(path);
  return duroviv::SaveGrids(path.string(), grid);
}

bool WritePositions(const fs::path& path, const Layout& l, const std::vector<std::string>& plates) {
  std::ofstream out(path, std::ios::binary);
  out << "[Parameters]\r\nColPrintSpacingMicrons=200um\r\n\r\n"
         "Pixel  Plate Index  Plate ID  Sample  Plate Row  Plate Col\r\n"
         "-----  ###########  --------  ------  ---------  ---------\r\n";
  for (int n = 0; n < l.Elements(); ++n) {
    const std::size_t plate = static_cast<std::size_t>(n / kWells) % plates.size();
    const int well = n % kWells;
    out << n + 1 << " " << plate + 1 << " " << plates[plate] << " " << well + 1 << " "
        << static_cast<char>('A' + well / 12) << " " << well % 12 + 1 << "\r\n";
  }
  return static_cast<bool>(out.flush());
}

int Count(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return end && *end == '\0' && value > 0 && value <= 100 ? static_cast<int>(value) : 0;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "SampleScans: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 10)
    return Fail(
        "usage: SampleScans <data folder> <slide> <batch> <arrays across> <arrays down> <elements across> "
        "<elements down> <seed> <plate>...");
  const fs::path data = argv[1];
  const std::string slide = argv[2], batch = argv[3];
  Layout l;
  l.arraysAcross = Count(argv[4]), l.arraysDown = Count(argv[5]);
  l.elementsAcross = Count(argv[6]), l.elementsDown = Count(argv[7]);
  if (!l.arraysAcross || !l.arraysDown || !l.elementsAcross || !l.elementsDown) return Fail("bad layout");
  const unsigned seed = static_cast<unsigned>(std::strtoul(argv[8], nullptr, 10));
  const std::vector<std::string> plates(argv + 9, argv + argc);
  // The names become file names.
  for (const std::string& name : {slide, batch})
    if (name.empty() || name.find_first_of("/\\.") != std::string::npos) return Fail("not a plain name: " + name);

  std::error_code ec;
  for (const char* sub : {"Scan", "Analysis", "Fab"}) fs::create_directories(data / sub, ec);
  Image ch1, ch2;
  Paint(l, seed, ch1, ch2);
  if (!WriteTiff(data / "Scan" / (slide + "_1.tif"), l, ch1, "532") ||
      !WriteTiff(data / "Scan" / (slide + "_2.tif"), l, ch2, "635"))
    return Fail("cannot write the recordings of " + slide);
  if (!WriteGrid(data / "Analysis" / (slide + ".grd"), l)) return Fail("cannot write the grid of " + slide);
  if (!WritePositions(data / "Fab" / (batch + ".pix"), l, plates))
    return Fail("cannot write the position file of " + batch);
  return 0;
}
