// The element graphic's pictures, drawn in code once and reused on every
// paint; the packer and readers of packed bitmaps; the element display's
// host callback.
#include "mainprogram/ElementGraphic.h"

#include <QPainter>
#include <QWidget>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

#include "common/Shared.h"
#include "dialogs/panelry/core/OpenCalls.h"
#include "mainprogram/MainWindow.h"
#include "mainprogram/Messages.h"
#include "mainprogram/Preferences.h"
#include "platform/core/Exports.h"

namespace tessaly {
namespace {

// The pictures' colours; also the first entries of the project palette.
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kGrey = qRgb(192, 192, 192);
const QRgb kSeparator = qRgb(128, 128, 128);
const QRgb kFrame = qRgb(64, 64, 64);
const QRgb kLightGreen = qRgb(153, 255, 153);
const QRgb kLightRed = qRgb(255, 153, 153);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kYellow = qRgb(240, 255, 0);

// The parts add up to kBarWidth: a frame pixel, 14 times three pixels of separator and segment, a
// closing separator and the right border, 1 + 42 + 1 + 1 = 45.
constexpr int kBarSegments = 14, kBandSegments = 7;

// A sunken bar of 14 two-pixel segments between one-pixel separators;
// segment s counts from the left, 0 to 13.
QImage BarPicture(int filled, bool growLeft, QRgb fill) {
  QImage image(kBarWidth, kBarHeight, QImage::Format_RGB32);
  image.fill(kGrey);
  QPainter p(&image);
  p.setPen(kFrame);
  p.drawLine(0, 0, kBarWidth - 1, 0);
  p.drawLine(0, 0, 0, kBarHeight - 1);
  p.setPen(kWhite);
  p.drawLine(1, kBarHeight - 1, kBarWidth - 1, kBarHeight - 1);
  p.drawLine(kBarWidth - 1, 1, kBarWidth - 1, kBarHeight - 1);
  p.fillRect(1, 1, kBarWidth - 2, 1, kSeparator);
  p.fillRect(1, kBarHeight - 2, kBarWidth - 2, 1, kSeparator);
  // Runs one past the last segment to close it: s = 14 puts a separator at x = 43, just inside the
  // right border.
  for (int s = 0; s <= kBarSegments; ++s) p.fillRect(1 + 3 * s, 1, 1, kBarHeight - 2, kSeparator);
  // 15 pictures' worth of fill: beyond 14 the outermost segment is yellow.
  const int green = filled > kBarSegments ? kBarSegments - 1 : filled;
  // For filled = 15, green is 13, so j = 13 turns yellow; up to 14, green equals filled and no
  // segment does.
  for (int j = 0; j < filled && j < kBarSegments; ++j) {
    // A bar that grows left starts at segment 13, so in the composed graphic both bars start from
    // the middle.
    const int s = growLeft ? kBarSegments - 1 - j : j;
    p.fillRect(2 + 3 * s, 2, 2, kBarHeight - 4, j < green ? fill : kYellow);
  }
  return image;
}

// The band: a frame, a dark divider in the middle and seven five-pixel
// segments on each side, segment 1 next to the divider.
QImage BandPicture(int filled, bool left, bool yellowEnd) {
  QImage image(kGraphicWidth, kBandHeight, QImage::Format_RGB32);
  image.fill(kGrey);
  QPainter p(&image);
  p.setPen(kFrame);
  p.drawRect(0, 0, kGraphicWidth - 1, kBandHeight - 1);
  p.fillRect(44, 1, 2, kBandHeight - 2, kBlack);
  for (int s = 1; s <= kBandSegments; ++s) {
    // Left edges of two mirrored segments: s = 1 covers 39 to 43 and 46 to 50 around the divider
    // at 44 and 45, s = 7 covers 3 to 7 and 82 to 86.
    const int lx = 43 - 6 * (s - 1) - 4, rx = 46 + 6 * (s - 1);
    p.fillRect(lx - 1, 1, 1, kBandHeight - 2, kSeparator);
    p.fillRect(rx + 5, 1, 1, kBandHeight - 2, kSeparator);
    // Tested after the separators are drawn, so that empty segments keep their outlines.
    if (s > filled) continue;
    const QRgb colour = yellowEnd && s == kBandSegments ? kYellow : left ? kGreen : kRed;
    p.fillRect(left ? lx : rx, 2, 5, kBandHeight - 4, colour);
  }
  return image;
}

struct Pictures {
  std::vector<QImage> probe1, probe2, band;  // from index 1
  Pictures() {
    probe1.resize(17);
    probe2.resize(17);
    band.resize(18);
    // Picture k shows k - 1 segments: 1 is the empty bar, 15 is full, and 16 asks for 15 segments,
    // which BarPicture draws as a full bar with a yellow end.
    for (int k = 1; k <= 16; ++k) {
      probe1[k] = BarPicture(k - 1, true, kLightGreen);
      probe2[k] = BarPicture(k - 1, false, kLightRed);
    }
    // The green side counts down towards the middle: k = 8 has one segment, k = 2 has seven. k = 1
    // would need eight, so it is capped at seven and told apart by its yellow end. Pictures 10 to
    // 17 mirror this in red.
    for (int k = 1; k <= 8; ++k) band[k] = BandPicture(std::min(9 - k, kBandSegments), true, k == 1);
    band[9] = BandPicture(0, true, false);
    for (int k = 10; k <= 17; ++k) band[k] = BandPicture(std::min(k - 9, kBandSegments), false, k == 17);
  }
};

// Built on the first call and kept until the program ends, so references to the pictures stay
// valid after DeleteGraphicsDC, which clears just the flag.
const Pictures& AllPictures() {
  static const Pictures pictures;
  return pictures;
}

// The shared drawing surface; the pictures are made with it.
bool surfaceMade = false;

}  // namespace

// Compares against 2, 4, 8 and so on up to 32768. A value of 1000 passes the nine bounds from 2 to
// 512 and gets 10, the picture with nine segments. Values below 2, negative ones and NaN get 1,
// the empty bar.
int GetValueGraphicIndex(float value) {
  int index = 1;
  float bound = 2;
  while (value >= bound && index < 16) {
    ++index;
    bound *= 2;
  }
  return index;
}

int GetDiffExpGraphicIndex(float x) {
  // An element without a ratio shows the empty band.
  if (std::isnan(x)) return 9;
  // Limits are inclusive below zero and exclusive above it, so the two sides mirror each other: x
  // and -x give indexes that add up to 18, such as 7 for -2 and 11 for 2.
  if (x <= -128) return 1;
  if (x <= -64) return 2;
  if (x <= -32) return 3;
  if (x <= -16) return 4;
  if (x <= -8) return 5;
  if (x <= -4) return 6;
  if (x <= -2) return 7;
  if (x < -1) return 8;
  if (x <= 1) return 9;
  if (x < 2) return 10;
  if (x < 4) return 11;
  if (x < 8) return 12;
  if (x < 16) return 13;
  if (x < 32) return 14;
  if (x < 64) return 15;
  if (x < 128) return 16;
  return 17;
}

// The clamp turns an index out of range into the nearest end picture, which keeps at() from
// throwing and the null image in slot 0 from being handed out.
const QImage& Probe1Picture(int index) {
  return AllPictures().probe1.at(std::clamp(index, 1, 16));
}

const QImage& Probe2Picture(int index) {
  return AllPictures().probe2.at(std::clamp(index, 1, 16));
}

const QImage& DiffExpPicture(int index) {
  return AllPictures().band.at(std::clamp(index, 1, 17));
}

void DrawProbe1Graphic(std::int32_t value, int x, int y, QPainter& target) {
  target.drawImage(x, y, Probe1Picture(GetValueGraphicIndex(static_cast<float>(value))));
}

void DrawProbe2Graphic(std::int32_t value, QPainter& target) {
  target.drawImage(0, 0, Probe2Picture(GetValueGraphicIndex(static_cast<float>(value))));
}

// Negates because the low indexes hold the green pictures: a difference of 5 is looked up as -5,
// index 6, with three green segments. NaN stays NaN and gives the empty band.
void DrawDiffExpGraphic(float difference, QPainter& target) {
  // A positive difference lands on the green side.
  target.drawImage(0, 0, DiffExpPicture(GetDiffExpGraphicIndex(-difference)));
}

void CreateGraphicsDC() {
  AllPictures();
  surfaceMade = true;
}

void DeleteGraphicsDC() {
  surfaceMade = false;
}

// Each picture is drawn where a memory bitmap would have copied it
// to: the pictures are exactly the copied rectangles.
void DrawElementGraphic(const ElementGraphicRecord& record, QPainter& target) {
  if (!surfaceMade) CreateGraphicsDC();
  DrawDiffExpGraphic(record.difference, target);
  DrawProbe1Graphic(record.channel1, 0, kBandHeight, target);
  // The channel 2 bar is DrawProbe2Graphic's picture, placed at its spot
  // without moving the painter's origin.
  target.drawImage(kBarWidth, kBandHeight, Probe2Picture(GetValueGraphicIndex(static_cast<float>(record.channel2))));
}

void DisplayElementGraphic(const ElementGraphicRecord& record) {
  // The cast is unchecked, so window has to hold a QWidget or null.
  auto* widget = static_cast<QWidget*>(record.window);
  if (!widget) return;
  // A widget is painted only in its own paint event; asked at another time,
  // it repaints and its paint asks again. A widget whose own painter is
  // still open cannot take a second one: the graphic waits for its next
  // paint.
  if (!widget->testAttribute(Qt::WA_WState_InPaintEvent)) {
    widget->update();
    return;
  }
  if (widget->paintingActive()) return;
  QPainter painter(widget);
  if (!painter.isActive()) {
    ShowMessage("Error displaying element graphic: The window cannot be painted.");
    return;
  }
  DrawElementGraphic(record, painter);
}

// Looks PassElemGraphics up by name, lets it fill a local record and paints that. A missing
// library or function ends the call quietly.
void DisplayImageElementGraphic() {
  using Fn = std::int32_t(ElementGraphicRecord*);
  platform::HMODULE image = platform::LoadLibrary("Image");
  Fn* pass = image ? platform::GetProcAddressAs<Fn>(image, "PassElemGraphics") : nullptr;
  if (!pass) return;
  ElementGraphicRecord record;
  pass(&record);
  DisplayElementGraphic(record);
}

void GetElementGraphicDIB(const ElementGraphicRecord& record, std::vector<std::uint8_t>& dib) {
  dib.assign(kGraphicDibSize, 0);
  // One offscreen picture serves every graphic of a printout.
  static QImage bitmap(kGraphicWidth, kGraphicHeight, QImage::Format_RGB32);
  // Wipes the previous graphic. The bitmap is shared, so two calls must not overlap.
  bitmap.fill(kBlack);
  {
    // The inner block ends the painter before the bitmap's pixels are read.
    QPainter painter(&bitmap);
    DrawElementGraphic(record, painter);
  }
  GetDIBFromBitmap(bitmap, kGraphicWidth, kGraphicHeight, dib);
}

// --- Packed bitmaps ---

const std::vector<std::uint32_t>& ProjectPalette() {
  // PaletteIndex depends on this order: 0 to 15 are the listed colours, 16 to 231 the cube with
  // blue running fastest, 232 to 255 the greys from 8 to 238.
  static const std::vector<std::uint32_t> palette = [] {
    std::vector<std::uint32_t> p = {kBlack,
                                    kWhite,
                                    kGrey,
                                    kSeparator,
                                    kFrame,
                                    kLightGreen,
                                    kLightRed,
                                    kGreen,
                                    kRed,
                                    kYellow,
                                    qRgb(0, 0, 128),
                                    qRgb(0, 128, 0),
                                    qRgb(128, 0, 0),
                                    qRgb(0, 128, 128),
                                    qRgb(128, 0, 128),
                                    qRgb(128, 128, 0)};
    // qRgb sets the top byte to 255. Cleared, the entries compare equal to masked pixels and are
    // stored with a zero fourth byte.
    for (auto& c : p) c &= 0xFFFFFF;
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) p.push_back(static_cast<std::uint32_t>((r * 51) << 16 | (g * 51) << 8 | (b * 51)));
    for (int i = 0; i < 24; ++i) {
      const std::uint32_t v = static_cast<std::uint32_t>(8 + 10 * i);
      p.push_back(v << 16 | v << 8 | v);
    }
    return p;
  }();
  return palette;
}

namespace {

// Takes an exact match among the first 16 entries, otherwise the nearest cube colour; the greys
// from 232 on are not searched.
std::uint8_t PaletteIndex(QRgb colour) {
  const std::uint32_t rgb = colour & 0xFFFFFF;
  const auto& palette = ProjectPalette();
  for (int i = 0; i < 16; ++i)
    if (palette[static_cast<size_t>(i)] == rgb) return static_cast<std::uint8_t>(i);
  // Adding 25 rounds to the nearest step of 51: (200, 100, 30) gives 4, 2 and 1, so index 16 + 144
  // + 12 + 1 = 173, the colour (204, 102, 51).
  const int r = (qRed(colour) + 25) / 51, g = (qGreen(colour) + 25) / 51, b = (qBlue(colour) + 25) / 51;
  return static_cast<std::uint8_t>(16 + r * 36 + g * 6 + b);
}

// Stores the low byte first, whatever the machine's own byte order. The four bytes must already
// lie inside the array.
void PutLong(std::vector<std::uint8_t>& dib, size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) dib[offset + static_cast<size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// Sets just the low byte of the header fields it writes and clears nothing in an array that is
// long enough, so the caller has to pass zeros there, as GetElementGraphicDIB does.
void GetDIBFromBitmap(const QImage& bitmap, int width, int height, std::vector<std::uint8_t>& dib) {
  const int stride = (width + 3) / 4 * 4;
  const size_t needed = static_cast<size_t>(kDibBitsOffset) + static_cast<size_t>(stride) * static_cast<size_t>(height);
  if (dib.size() < needed) dib.resize(needed, 0);
  dib[0] = 40;
  dib[4] = static_cast<std::uint8_t>(width);
  dib[8] = static_cast<std::uint8_t>(height);
  dib[12] = 1;
  dib[14] = 8;
  dib[16] = 0;
  const auto& palette = ProjectPalette();
  for (size_t i = 0; i < 256; ++i) {
    const std::uint32_t c = palette[i];
    // Blue, green, red, 0.
    PutLong(dib, kDibHeaderSize + 4 * i, c);
  }
  const QImage rgb = bitmap.convertToFormat(QImage::Format_RGB32);
  // The header's colour count is 0, so the rows follow a table of 256
  // entries: always at byte 1064.
  for (int row = 0; row < height; ++row) {
    // Rows are counted from the end: the top row of a 90 x 22 picture, with its 92-byte rows, goes
    // to 1064 + 92 * 21 = 2996.
    std::uint8_t* out =
        dib.data() + kDibBitsOffset + static_cast<size_t>(stride) * static_cast<size_t>(height - 1 - row);
    if (row >= rgb.height()) continue;
    const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(row));
    for (int x = 0; x < width && x < rgb.width(); ++x) out[x] = PaletteIndex(in[x]);
  }
}

// Reads two bytes, low byte first, as a signed number. An offset that does not fit gives 0, which
// a caller cannot tell from a stored 0.
std::int16_t GetDIBInteger(const std::vector<std::uint8_t>& dib, int offset) {
  if (offset < 0 || static_cast<size_t>(offset) + 2 > dib.size()) return 0;
  return static_cast<std::int16_t>(dib[static_cast<size_t>(offset)] | dib[static_cast<size_t>(offset) + 1] << 8);
}

// Builds the value from the highest byte down in an unsigned variable, so the shifts cannot
// overflow; the final cast restores the sign that a top-down picture's height carries.
std::int32_t GetDIBLong(const std::vector<std::uint8_t>& dib, int offset) {
  if (offset < 0 || static_cast<size_t>(offset) + 4 > dib.size()) return 0;
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | dib[static_cast<size_t>(offset + i)];
  return static_cast<std::int32_t>(v);
}

DibRect GetDIBRect(const std::vector<std::uint8_t>& dib) {
  return DibRect{0, 0, GetDIBLong(dib, 4), GetDIBLong(dib, 8)};
}

// The packed graphic, with a colour count of 0 and 8 bits, gives 40 + 4 * 256 = 1064. A count that
// is set wins over the bit depth: 10 colours after a 40-byte header give 80.
int GetDIBBitsOffset(const std::vector<std::uint8_t>& dib) {
  const std::int32_t size = GetDIBLong(dib, 0);
  const std::int32_t colours = GetDIBLong(dib, 32);
  const int bits = GetDIBInteger(dib, 14);
  if (colours != 0) return size + 4 * colours;
  // Only pictures of up to 8 bits per pixel carry a full table.
  if (bits >= 16 || bits <= 0) return size;
  return size + 4 * (1 << bits);
}

QImage ImageFromDIB(const std::vector<std::uint8_t>& dib) {
  if (dib.size() < static_cast<size_t>(kDibHeaderSize) || GetDIBLong(dib, 0) < kDibHeaderSize) return {};
  const std::int32_t width = GetDIBLong(dib, 4);
  const std::int32_t rawHeight = GetDIBLong(dib, 8);
  const int bits = GetDIBInteger(dib, 14);
  if (GetDIBLong(dib, 16) != 0) return {};  // compressed pictures are not printed
  const bool bottomUp = rawHeight > 0;
  // Negated in 64 bits because the smallest 32-bit number has no positive counterpart in 32 bits.
  const std::int64_t height = bottomUp ? rawHeight : -static_cast<std::int64_t>(rawHeight);
  // The limit of 16384 keeps stride times height at or below 2^30 bytes, even at 32 bits per
  // pixel.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return {};
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return {};
  // Rows end on a 32-bit boundary: 10 pixels take 4 bytes at 1 bit and 32 bytes at 24 bits.
  const std::int64_t stride = (static_cast<std::int64_t>(width) * bits + 31) / 32 * 4;
  const std::int64_t offset = GetDIBBitsOffset(dib);
  // The rows must end inside the array, since the pixel loops index it without further checks.
  if (offset < kDibHeaderSize || offset + stride * height > static_cast<std::int64_t>(dib.size())) return {};
  std::vector<QRgb> table;
  if (bits <= 8) {
    const std::int64_t count = (offset - GetDIBLong(dib, 0)) / 4;
    for (std::int64_t i = 0; i < count; ++i) {
      const size_t at = static_cast<size_t>(GetDIBLong(dib, 0) + 4 * i);
      table.push_back(qRgb(dib[at + 2], dib[at + 1], dib[at]));
    }
    // Brings the table to 2, 16 or 256 entries so that every pixel value finds one: a 4-bit
    // picture with 10 colours gets 6 black ones.
    table.resize(static_cast<size_t>(1) << bits, kBlack);
  }
  QImage image(width, static_cast<int>(height), QImage::Format_RGB32);
  for (int row = 0; row < height; ++row) {
    const std::int64_t stored = bottomUp ? height - 1 - row : row;
    const std::uint8_t* in = dib.data() + offset + stride * stored;
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(row));
    for (int x = 0; x < width; ++x) {
      switch (bits) {
        case 1:
          // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 shifted right by 5.
          out[x] = table[(in[x / 8] >> (7 - x % 8)) & 1];
          break;
        case 4:
          out[x] = table[(in[x / 2] >> (x % 2 ? 0 : 4)) & 0xF];
          break;
        case 8:
          out[x] = table[in[x]];
          break;
        case 24:
          out[x] = qRgb(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
          break;
        default:
          out[x] = qRgb(in[4 * x + 2], in[4 * x + 1], in[4 * x]);
          break;
      }
    }
  }
  return image;
}

// Puts the rows right after the header, where GetDIBBitsOffset expects them at 24 bits. A null
// image gives a bare 40-byte header, which ImageFromDIB rejects for its zero width.
std::vector<std::uint8_t> PackTrueColourDIB(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  const int stride = (image.width() * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> dib(
      static_cast<size_t>(kDibHeaderSize) + static_cast<size_t>(stride) * static_cast<size_t>(image.height()), 0);
  PutLong(dib, 0, kDibHeaderSize);
  PutLong(dib, 4, static_cast<std::uint32_t>(image.width()));
  PutLong(dib, 8, static_cast<std::uint32_t>(image.height()));
  dib[12] = 1;
  dib[14] = 24;
  for (int row = 0; row < image.height(); ++row) {
    std::uint8_t* out =
        dib.data() + kDibHeaderSize + static_cast<size_t>(stride) * static_cast<size_t>(image.height() - 1 - row);
    const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(row));
    for (int x = 0; x < image.width(); ++x) {
      out[3 * x] = static_cast<std::uint8_t>(qBlue(in[x]));
      out[3 * x + 1] = static_cast<std::uint8_t>(qGreen(in[x]));
      out[3 * x + 2] = static_cast<std::uint8_t>(qRed(in[x]));
    }
  }
  return dib;
}

// --- The element display's host callback ---

namespace {

// Code 1 stores its argument as it comes; code 2 reduces it to 0 or 1.
std::int32_t elementFalseColor = 0;
std::map<std::int32_t, ImageHostRoutine> hostRoutines;

// The printouts' names of the codes they serve.
const char* PrintoutName(std::int32_t code) {
  // A null name also marks a code that takes no routine, so a new printout code needs an entry
  // here as well as a case in ImageHostCallback.
  switch (code) {
    case 5:
      return "PrintElementDisplay";
    case 6:
      return "LoadPlateReportInfo";
    case 8:
      return "SetFalseColor";
    case 10:
      return "OnPrintPlateReport";
    default:
      return nullptr;
  }
}

}  // namespace

std::int32_t ElementFalseColor() {
  return elementFalseColor;
}

// Ignores codes without a printout name. An empty routine removes the installed one, and the code
// reports a missing printout again.
void SetImageHostRoutine(std::int32_t code, ImageHostRoutine routine) {
  if (!PrintoutName(code)) return;
  if (routine)
    hostRoutines[code] = std::move(routine);
  else
    hostRoutines.erase(code);
}

// Called through a C function pointer, so no exception may leave it. A failure is answered with 0,
// which is also the normal answer of codes 1 to 3.
extern "C" std::int32_t ImageHostCallback(std::int32_t code, std::int32_t argument) {
  try {
    switch (code) {
      case 1:
        elementFalseColor = argument;
        return 0;
      case 2:
        elementFalseColor = argument == 1 ? 1 : 0;
        return 0;
      case 3:
        DisplayImageElementGraphic();
        return 0;
      case 5:
      case 6:
      case 8:
      case 10: {
        auto routine = hostRoutines.find(code);
        if (routine != hostRoutines.end()) return routine->second(argument);
        ReportNotInstalled(false, "Tessaly", PrintoutName(code));
        return 0;
      }
      case 11: {
        // The threshold rounded to a whole number, then times ten.
        const double stb = GetPreference(kPrefSTBThreshold).ToDouble();
        // Rounding comes before the multiplication: 2.6 gives 30, not 26. Code 12 answers its
        // rounded threshold without the factor.
        return static_cast<std::int32_t>(shared::RoundHalfEven(stb)) * 10;
      }
      case 12:
        return static_cast<std::int32_t>(shared::RoundHalfEven(GetPreference(kPrefAreaThreshold).ToDouble()));
      default:
        ShowMessage("Unknown message (" + std::to_string(code) + ") received via " + "the message control.");
        return 0;
    }
  } catch (...) {
    return 0;
  }
}

// The drawing is installed first, whatever the call returns, so the graphs have it even when the
// element display is absent.
bool EstablishImageCallback() {
  SetElementGraphicDrawing(&DisplayElementGraphic);
  return panelry::open_calls::CallWithHostCallback("Image", "EstablishCallback", &ImageHostCallback);
}

}  // namespace tessaly
