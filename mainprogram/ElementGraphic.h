#pragma once
// The element graphic: a 90 x 22 picture of one element, the differential
// expression band across the top and the two channel bars below it (green
// channel 1 growing to the left, red channel 2 to the right). The element
// display and the graphs paint it through the host callbacks into their
// graphic control, from that control's paint event; the element printout
// takes it as a packed 8-bit bitmap. Also the packed-bitmap readers that
// the print engine uses for every picture, and the element display's host
// callback.
#include <QImage>
#include <cstdint>
#include <functional>
#include <vector>

#include "mainprogram/Graph.h"

class QPainter;
class QWidget;

namespace tessaly {

inline constexpr int kGraphicWidth = 90, kGraphicHeight = 22;
inline constexpr int kBandHeight = 12, kBarWidth = 45, kBarHeight = 10;
// The packed graphic: header, colour table, 22 rows of 92 bytes and one
// spare byte.
inline constexpr int kDibHeaderSize = 40, kDibBitsOffset = 1064, kGraphicDibSize = 3089;

// Picture numbers for a channel value (1 to 16, one more per doubling) and
// for a differential expression (1 to 17, 9 the empty band; positive values
// fill the green side).
int GetValueGraphicIndex(float value);
int GetDiffExpGraphicIndex(float value);

// The pictures, numbered from 1 as the index functions give them.
const QImage& Probe1Picture(int index);
const QImage& Probe2Picture(int index);
const QImage& DiffExpPicture(int index);

// Each draws its picture at the painter's (0, 0) (the channel 1 bar at x, y).
void DrawProbe1Graphic(std::int32_t value, int x, int y, QPainter& target);
void DrawProbe2Graphic(std::int32_t value, QPainter& target);
void DrawDiffExpGraphic(float difference, QPainter& target);

// Makes and drops the drawing surface that every graphic is composed on;
// the main window does both around its life. Drawing makes it when missing.
void CreateGraphicsDC();
void DeleteGraphicsDC();

// The graphic of the record at the painter's (0, 0).
void DrawElementGraphic(const ElementGraphicRecord& record, QPainter& target);
// Paints the graphic into the record's widget. Only inside that widget's
// paint event; asked at another time it has the widget repaint, and the
// widget's paint asks again.
void DisplayElementGraphic(const ElementGraphicRecord& record);
// The record the element display is painting (its PassElemGraphics),
// painted as above; nothing while the element display is not there.
void DisplayImageElementGraphic();
// The graphic as a packed 8-bit bitmap of kGraphicDibSize bytes.
void GetElementGraphicDIB(const ElementGraphicRecord& record, std::vector<std::uint8_t>& dib);

// --- Packed bitmaps: a 40-byte header, its colour table, the pixel rows ---

// The project's 256-colour table of packed 8-bit pictures (0xRRGGBB): the
// element graphic's colours first, then a 6 x 6 x 6 colour cube, then greys.
const std::vector<std::uint32_t>& ProjectPalette();
// Writes the header (width and height as single bytes, as the system's
// packer did), the project's colour table and the picture's rows from byte
// 1064, bottom row first; the array keeps its size (grown to fit when short).
void GetDIBFromBitmap(const QImage& bitmap, int width, int height, std::vector<std::uint8_t>& dib);
struct DibRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
DibRect GetDIBRect(const std::vector<std::uint8_t>& dib);
int GetDIBBitsOffset(const std::vector<std::uint8_t>& dib);
std::int16_t GetDIBInteger(const std::vector<std::uint8_t>& dib, int offset);
std::int32_t GetDIBLong(const std::vector<std::uint8_t>& dib, int offset);
// The picture that a packed bitmap of 1, 4, 8, 24 or 32 bits per pixel holds
// (rows top first); a null image when the bytes do not hold one.
QImage ImageFromDIB(const std::vector<std::uint8_t>& dib);
// A picture packed with 24 bits per pixel (no colour table).
std::vector<std::uint8_t> PackTrueColourDIB(const QImage& image);

// --- The element display's host callback ---

// The element display's false-colour flag, as codes 1 and 2 set it.
std::int32_t ElementFalseColor();

// The routines of codes 5, 6, 8 and 10, which the element display's and the
// plate report's printouts install; until then those codes answer 0 and say
// that the printout is not installed.
using ImageHostRoutine = std::function<std::int32_t(std::int32_t argument)>;
void SetImageHostRoutine(std::int32_t code, ImageHostRoutine routine);

using ImageCallbackProc = std::int32_t (*)(std::int32_t code, std::int32_t argument);
extern "C" std::int32_t ImageHostCallback(std::int32_t code, std::int32_t argument);

// Installs the element graphic as the graphs' drawing and hands
// ImageHostCallback to the element display's EstablishCallback (done when
// the main window loads); false while the element display is not there.
bool EstablishImageCallback();

}  // namespace tessaly
