// The scanner TIFF reader over libtiff. The open file belongs to the
// process, not to an object: the first object that finds none open opens
// its file, and any object's UnInitialize or destruction closes it. A lock
// keeps two threads from opening or closing that one handle at once.

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "analysislib/Spotline.h"
#include "platform/core/Paths.h"

namespace spotline {

namespace {

std::recursive_mutex gTiffLock;
TIFF* gTiff = nullptr;

void Quiet(const char*, const char*, va_list) {}

// libtiff's last error, kept for the message of a failed read (every call
// into libtiff here is made under gTiffLock).
std::string gTiffError;

void KeepError(const char* module, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  gTiffError = module && *module ? std::string(module) + ": " + text : text;
}

// Opens path as the process's TIFF file when none is open; false when it cannot be opened.
bool OpenShared(const std::string& path) {
  if (gTiff) return true;
  // A file that is not a TIFF is reported by the result, not on the terminal.
  TIFFSetErrorHandler(KeepError);
  TIFFSetWarningHandler(Quiet);
  // Read, not mapped: scanlines of a mapped file cost a page fault each
  // time a file is opened, several times the reading itself.
  gTiff = TIFFOpen(platform::ResolvePath(path).c_str(), "rm");
  return gTiff != nullptr;
}

void CloseShared() {
  if (gTiff) TIFFClose(gTiff);
  gTiff = nullptr;
}

// The text after key up to terminator (to the end when terminator is 0);
// empty when the key or the terminator is missing.
std::string Between(const std::string& text, const std::string& key, char terminator) {
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size();
  if (!terminator) return text.substr(from);
  const std::size_t end = text.find(terminator, from);
  return end == std::string::npos ? "" : text.substr(from, end - from);
}

std::string Before(const std::string& text, char mark) {
  const std::size_t at = text.find(mark);
  return at == std::string::npos ? "" : text.substr(0, at);
}

bool TextTag(ttag_t tag, std::string& out) {
  char* value = nullptr;
  if (!TIFFGetField(gTiff, tag, &value) || !value) return false;
  out = value;
  return true;
}

// A row buffer (or band of tiles) larger than a whole scan could be is a
// damaged header, not a reason to ask for gigabytes.
constexpr tmsize_t kMaxRowBytes = tmsize_t{1} << 29;

// Reads rows scanlines into out, ScanlineBytes apart; scanlines longer than
// that (several samples per pixel) are read through a row buffer and cut,
// so the caller's rows never overrun. The first row that cannot be read,
// or -1 when all were.
int ReadStrips(TIFF* tif, std::uint8_t* out, std::uint32_t rows, std::int32_t scanlineBytes) {
  const tmsize_t line = TIFFScanlineSize(tif);
  if (line <= 0 || line > kMaxRowBytes) return 0;
  std::vector<std::uint8_t> wide;
  if (line > scanlineBytes) wide.resize(static_cast<std::size_t>(line));
  for (std::uint32_t i = 0; i < rows; ++i) {
    std::uint8_t* row = out + static_cast<std::size_t>(i) * scanlineBytes;
    if (TIFFReadScanline(tif, wide.empty() ? row : wide.data(), i, 0) < 0) return static_cast<int>(i);
    if (!wide.empty()) std::copy_n(wide.data(), scanlineBytes, row);
  }
  return -1;
}

// The same from a tiled file: each band of tiles is put together into
// whole scanlines, then cut as ReadStrips cuts them.
int ReadTiles(TIFF* tif, std::uint8_t* out, std::uint32_t rows, std::int32_t scanlineBytes) {
  std::uint32_t width = 0, tileWidth = 0, tileLength = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
  const tmsize_t line = TIFFScanlineSize(tif), tileRow = TIFFTileRowSize(tif), tileSize = TIFFTileSize(tif);
  if (!tileWidth || !tileLength || line <= 0 || tileRow <= 0 ||
      tileSize < tileRow * static_cast<tmsize_t>(tileLength) || tileSize > kMaxRowBytes ||
      line * static_cast<tmsize_t>(tileLength) > kMaxRowBytes)
    return 0;
  // The tiles' rows, each rounded up to whole bytes, must make up the
  // scanline (the last one may reach past it): where a tile's row is not a
  // whole number of bytes they add up to more, and the pixels would not
  // meet.
  const std::uint64_t across = (std::uint64_t{width} + tileWidth - 1) / tileWidth;
  if (across == 0 || (across - 1) * static_cast<std::uint64_t>(tileRow) >= static_cast<std::uint64_t>(line) ||
      across * static_cast<std::uint64_t>(tileRow) < static_cast<std::uint64_t>(line))
    return 0;
  std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileSize));
  std::vector<std::uint8_t> band(static_cast<std::size_t>(line) * tileLength);
  for (std::uint32_t y = 0; y < rows; y += tileLength) {
    const std::uint32_t bandRows = std::min(tileLength, rows - y);
    for (std::uint32_t x = 0, at = 0; x < width; x += tileWidth, at += static_cast<std::uint32_t>(tileRow)) {
      if (at >= static_cast<std::uint64_t>(line)) break;
      if (TIFFReadTile(tif, tile.data(), x, y, 0, 0) < 0) return static_cast<int>(y);
      const std::size_t bytes =
          std::min<std::size_t>(static_cast<std::size_t>(tileRow), static_cast<std::size_t>(line) - at);
      for (std::uint32_t r = 0; r < bandRows; ++r)
        std::copy_n(tile.data() + static_cast<std::size_t>(r) * tileRow, bytes,
                    band.data() + static_cast<std::size_t>(r) * line + at);
    }
    for (std::uint32_t r = 0; r < bandRows; ++r)
      std::copy_n(band.data() + static_cast<std::size_t>(r) * line, std::min<tmsize_t>(line, scanlineBytes),
                  out + static_cast<std::size_t>(y + r) * scanlineBytes);
  }
  return -1;
}

}  // namespace

CTiffInterface::~CTiffInterface() {
  UnInitialize();
}

int CTiffInterface::Initialize(const std::string& fileName) {
  std::lock_guard lock(gTiffLock);
  IsOpen = 0;
  FileName = fileName;
  ErrorMessage.clear();
  if (!OpenShared(FileName)) return 0;
  Width = Height = RowsPerStrip = 0;
  StripOffsets = nullptr;
  BitsPerSample = Compression = BitsPerPixel = Photometric = Channel = ScanlineBytes = 0;
  LaserPower.clear();
  PMT.clear();
  Description.clear();
  Temperature.clear();
  DateTime.clear();
  Model.clear();
  IsOpen = 1;
  return 1;
}

int CTiffInterface::ReadTiffHeader() {
  std::lock_guard lock(gTiffLock);
  if (IsOpen != 1 || !gTiff) return 0;
  Width = Height = 0;
  BitsPerSample = Compression = 1;
  samplesPerPixel_ = planarConfig_ = 1;
  Channel = FileName.size() >= 5 ? FileName[FileName.size() - 5] - '0' : 0;

  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  if (TIFFGetField(gTiff, TIFFTAG_PHOTOMETRIC, &u16)) Photometric = u16;
  if (TIFFGetField(gTiff, TIFFTAG_SAMPLESPERPIXEL, &u16)) samplesPerPixel_ = u16;
  if (TIFFGetField(gTiff, TIFFTAG_BITSPERSAMPLE, &u16)) BitsPerSample = u16;
  if (TIFFGetField(gTiff, TIFFTAG_PLANARCONFIG, &u16)) planarConfig_ = u16;
  if (TIFFGetField(gTiff, TIFFTAG_COMPRESSION, &u16)) Compression = u16;
  if (TIFFGetField(gTiff, TIFFTAG_IMAGELENGTH, &u32)) Height = static_cast<std::int32_t>(u32);
  if (TIFFGetField(gTiff, TIFFTAG_IMAGEWIDTH, &u32)) Width = static_cast<std::int32_t>(u32);
  if (TIFFGetField(gTiff, TIFFTAG_ROWSPERSTRIP, &u32)) RowsPerStrip = static_cast<std::int32_t>(u32);
  uint64_t* offsets = nullptr;
  if (TIFFGetField(gTiff, TIFFTAG_STRIPOFFSETS, &offsets)) StripOffsets = offsets;

  Temperature.clear();
  PMT.clear();
  LaserPower.clear();
  Description.clear();
  DateTime.clear();
  Model.clear();
  std::string text;
  if (TextTag(TIFFTAG_ARTIST, text)) Temperature = Between(text, "Temperature=", 0);
  if (TextTag(TIFFTAG_HOSTCOMPUTER, text)) {
    PMT = Between(text, "PMT=", ';');
    LaserPower = Between(text, "LaserPower=", ';');
  }
  if (TextTag(TIFFTAG_IMAGEDESCRIPTION, text)) Description = Before(text, '[');
  if (TextTag(TIFFTAG_DATETIME, text)) DateTime = Before(text, '[');
  if (TextTag(TIFFTAG_MODEL, text)) Model = Between(text, " [", ']');

  // In 64 bits: a claimed width and sample size whose row's bits do not fit
  // an int is no scan (the row is the stride the pixels are written with).
  const std::int64_t rowBits = static_cast<std::int64_t>(Width) * BitsPerSample + 7;
  const std::int64_t pixelBits =
      planarConfig_ == 2 ? std::int64_t{BitsPerSample} : std::int64_t{BitsPerSample} * samplesPerPixel_;
  if (Width < 0 || Height < 0 || rowBits > std::numeric_limits<std::int32_t>::max() ||
      pixelBits > std::numeric_limits<std::int32_t>::max()) {
    ErrorMessage = "The file " + FileName + " claims an image of " + std::to_string(static_cast<std::uint32_t>(Width)) +
                   " x " + std::to_string(static_cast<std::uint32_t>(Height)) + " pixels of " +
                   std::to_string(BitsPerSample) + " bits, more than a scan can hold";
    ScanlineBytes = 0;
    return 0;
  }
  ScanlineBytes = static_cast<std::int32_t>(rowBits / 8);
  BitsPerPixel = static_cast<std::int32_t>(pixelBits);

  PixelSize = -1.0;
  std::uint16_t unit = 0;
  if (TIFFGetField(gTiff, TIFFTAG_RESOLUTIONUNIT, &unit)) {
    float x = 0, y = 0;
    if (!TIFFGetField(gTiff, TIFFTAG_XRESOLUTION, &x)) x = 0;
    if (!TIFFGetField(gTiff, TIFFTAG_YRESOLUTION, &y)) y = 0;
    const double r = x > 0 && y > 0 ? std::min(x, y) : std::max(x, y);
    if (r > 0 && unit == RESUNIT_INCH) PixelSize = 10000 / (r * 0.39370078740157477);
    if (r > 0 && unit == RESUNIT_CENTIMETER) PixelSize = 10000 / r;
  }
  return 1;
}

int CTiffInterface::ReadTiffData(void* buffer) {
  std::lock_guard lock(gTiffLock);
  if (IsOpen != 1) return 0;
  if (!OpenShared(FileName)) {
    ErrorMessage = "Error opening file " + FileName;
    IsOpen = 0;
    return 0;
  }
  if (!buffer) return 1;
  std::uint32_t rows = 0;
  TIFFGetField(gTiff, TIFFTAG_IMAGELENGTH, &rows);
  gTiffError.clear();
  const int row = TIFFIsTiled(gTiff) ? ReadTiles(gTiff, static_cast<std::uint8_t*>(buffer), rows, ScanlineBytes)
                                     : ReadStrips(gTiff, static_cast<std::uint8_t*>(buffer), rows, ScanlineBytes);
  if (row < 0) return 1;
  // A row that cannot be read fails the whole read: never rows of fill.
  ErrorMessage = "Error reading row " + std::to_string(row) + " of file " + FileName +
                 (gTiffError.empty() ? std::string() : ": " + gTiffError);
  return 0;
}

void CTiffInterface::UnInitialize() {
  std::lock_guard lock(gTiffLock);
  CloseShared();
}

void CTiffInterface::FileOpen() {
  std::lock_guard lock(gTiffLock);
  if (gTiff) return;
  if (!OpenShared(FileName)) {
    ErrorMessage = "Error opening file " + FileName;
    IsOpen = 0;
  } else {
    IsOpen = 1;
  }
}

}  // namespace spotline
