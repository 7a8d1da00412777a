#pragma once
// Drawing in the manner the shapes were designed for, on a QPainter: colour
// words 0x00BBGGRR, the stock brushes and pens, the 16 binary raster
// operations as Qt's raster composition modes, rectangles whose outline
// straddles the drawing rectangle's edge pixels, lines that leave out their
// end point, and the system colours from the palette.

#include <QColor>
#include <QPainter>
#include <QPalette>
#include <optional>
#include <vector>

#include "shapes/shapery/Geometry.h"

namespace shapery::paint {

inline QColor Rgb(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The brush a fill word selects; none for the null brush.
std::optional<QColor> FillBrush(std::uint32_t code);
// The pen colour an outline word selects for rectangles and ellipses
// (other special words are taken as colours); none for the null pen.
std::optional<QColor> OutlinePen(std::uint32_t code, bool nullPenAllowed);

// Sets the raster operation (1 to 16, 13 copies) and restores the previous
// one when it goes.
class RasterOp {
 public:
  RasterOp(QPainter& p, int rop);
  ~RasterOp();
  RasterOp(const RasterOp&) = delete;
  RasterOp& operator=(const RasterOp&) = delete;
  // Raster operation 11 leaves the target as it is: nothing need be drawn.
  bool Noop() const { return noop_; }

 private:
  QPainter& painter_;
  QPainter::CompositionMode previous_;
  bool noop_ = false;
};
QPainter::CompositionMode CompositionOf(int rop);

// The on and off lengths, in pixels, of pen styles 1 to 4 (dash, dot,
// dash-dot, dash-dot-dot) of a one-pixel pen; empty for a solid line (any
// other style, or a wider pen, which the system draws solid).
std::vector<int> PenPattern(int style, int width);

void Fill(QPainter& p, const CRect& r, const QColor& c);
void Invert(QPainter& p, const CRect& r);
// The outline of width w runs across the edge pixels of r (columns left and
// right - 1, rows top and bottom - 1), w/2 of it outside; the brush fills
// what lies inside the outline.
// A styled pen's pattern runs on around the outline from the top left
// corner, clockwise; its gaps leave the target as it was.
void Rectangle(QPainter& p, const CRect& r, const std::optional<QColor>& brush, const std::optional<QColor>& pen,
               int width, int style = 0);
void Ellipse(QPainter& p, const CRect& r, const std::optional<QColor>& brush, const std::optional<QColor>& pen,
             int width, int style = 0);
// A Qt pen of the colour, width and pen style.
QPen StyledPen(const QColor& c, int width, int style);
// An axis-parallel line from a up to, not including, b.
void LineTo(QPainter& p, CPoint a, CPoint b, const QColor& c);

enum class SysColour { ButtonHighlight, ButtonFace, ButtonShadow, ButtonText, Highlight, Window };
QColor System(SysColour which);

}  // namespace shapery::paint
