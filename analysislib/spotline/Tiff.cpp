// The scanner TIFF reader over libtiff. The open file belongs to the
// process, not to an object: the first object that finds none open opens
// its file, and any object's UnInitialize or destruction closes it. A lock
// keeps two threads from opening or closing that one handle at once.

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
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

// Opens path as the process's TIFF file when none is open; false when it cannot be opened.
bool OpenShared(const std::string& path) {
  if (gTiff) return true;
  // A file that is not a TIFF is reported by the result, not on the terminal.
  TIFFSetErrorHandler(Quiet);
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

}  // namespace

CTiffInterface::~CTiffInterface() {
  UnInitialize();
}

int CTiffInterface::Initialize(const std::string& fileName) {
  std::lock_guard lock(gTiffLock);
  IsOpen = 0;
  FileName = fileName;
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

  ScanlineBytes = (Width * BitsPerSample + 7) / 8;
  BitsPerPixel = planarConfig_ == 2 ? BitsPerSample : BitsPerSample * samplesPerPixel_;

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
  auto* out = static_cast<std::uint8_t*>(buffer);
  // Scanlines longer than ScanlineBytes (several samples per pixel) are
  // read through a row buffer and cut, so the caller's rows never overrun.
  const tmsize_t line = TIFFScanlineSize(gTiff);
  std::vector<std::uint8_t> wide;
  if (line > ScanlineBytes) wide.resize(static_cast<std::size_t>(line));
  for (std::uint32_t i = 0; i < rows; ++i) {
    std::uint8_t* row = out + static_cast<std::size_t>(i) * ScanlineBytes;
    if (wide.empty()) {
      TIFFReadScanline(gTiff, row, i, 0);
    } else {
      TIFFReadScanline(gTiff, wide.data(), i, 0);
      std::copy_n(wide.data(), ScanlineBytes, row);
    }
  }
  return 1;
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
