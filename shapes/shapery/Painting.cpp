// Drawing helpers shared by the shapes and the manager.

#include "shapes/shapery/Painting.h"

#include <QGuiApplication>
#include <QPaintEngine>

namespace shapery::paint {

// Turns colour words, pen styles and raster operation numbers into QPainter calls. FillBrush and
// OutlinePen yield an optional colour, where an empty one means that part is not drawn, and
// Rectangle and Ellipse take one of each. Rectangle, Invert and axis-parallel lines end in Fill,
// so they cover exact pixel rectangles whatever pen the painter holds. A RasterOp object has to be
// alive around the drawing it should affect, since Fill uses the composition mode it finds on the
// painter. System takes its colours from the palette instead of a colour word.
std::optional<QColor> FillBrush(std::uint32_t code) {
  switch (code) {
    case 0x1000000:
      return std::nullopt;
    case 0x2000000:
    case 0x7000000:
      return QColor(0, 0, 0);
    case 0x3000000:
      return QColor(0xC0, 0xC0, 0xC0);
    case 0x4000000:
      return QColor(0x80, 0x80, 0x80);
    case 0x5000000:
      return QColor(0x40, 0x40, 0x40);
    case 0x6000000:
      return QColor(0xFF, 0xFF, 0xFF);
    default:
      return Rgb(code);
  }
}

// Has fewer special words than FillBrush: 0x4000000 is grey as a fill, but here it reaches Rgb,
// which reads the low three bytes, all 0, and gives black. For the same reason 0x1000000 gives
// black when the null pen is not allowed.
std::optional<QColor> OutlinePen(std::uint32_t code, bool nullPenAllowed) {
  switch (code) {
    case 0x1000000:
      if (nullPenAllowed) return std::nullopt;
      return Rgb(code);
    case 0x2000000:
    case 0x7000000:
      return QColor(0, 0, 0);
    case 0x6000000:
      return QColor(0xFF, 0xFF, 0xFF);
    default:
      return Rgb(code);
  }
}

// 13 has no case of its own: like numbers outside 1 to 16 it ends in SourceOver, which for opaque
// colours is a plain copy.
QPainter::CompositionMode CompositionOf(int rop) {
  switch (rop) {
    case 1:
      return QPainter::RasterOp_ClearDestination;
    case 2:
      return QPainter::RasterOp_NotSourceAndNotDestination;
    case 3:
      return QPainter::RasterOp_NotSourceAndDestination;
    case 4:
      return QPainter::RasterOp_NotSource;
    case 5:
      return QPainter::RasterOp_SourceAndNotDestination;
    case 6:
      return QPainter::RasterOp_NotDestination;
    case 7:
      return QPainter::RasterOp_SourceXorDestination;
    case 8:
      return QPainter::RasterOp_NotSourceOrNotDestination;
    case 9:
      return QPainter::RasterOp_SourceAndDestination;
    case 10:
      return QPainter::RasterOp_NotSourceXorDestination;
    case 11:
      return QPainter::CompositionMode_Destination;
    case 12:
      return QPainter::RasterOp_NotSourceOrDestination;
    case 14:
      return QPainter::RasterOp_SourceOrNotDestination;
    case 15:
      return QPainter::RasterOp_SourceOrDestination;
    case 16:
      return QPainter::RasterOp_SetDestination;
    default:
      return QPainter::CompositionMode_SourceOver;
  }
}

// previous_ is read before the mode changes, so that the destructor can put it back; nested
// objects therefore unwind correctly in reverse order.
RasterOp::RasterOp(QPainter& p, int rop) : painter_(p), previous_(p.compositionMode()), noop_(rop == 11) {
  QPainter::CompositionMode mode = CompositionOf(rop);
  // Raster operations exist only on the raster engine (images, windows);
  // elsewhere (printing) the shape is copied.
  if (mode >= QPainter::RasterOp_SourceOrDestination && p.paintEngine() &&
      !p.paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
    mode = QPainter::CompositionMode_SourceOver;
  if (mode != previous_) p.setCompositionMode(mode);
}

RasterOp::~RasterOp() {
  if (painter_.compositionMode() != previous_) painter_.setCompositionMode(previous_);
}

// Empty rectangles are dropped here, so callers may pass a degenerate interior or band without
// testing it.
void Fill(QPainter& p, const CRect& r, const QColor& c) {
  if (!r.IsRectEmpty()) p.fillRect(r.ToQRect(), c);
}

// Operation 6 inverts the target and ignores the source, so the black matters only where the
// constructor fell back to SourceOver.
void Invert(QPainter& p, const CRect& r) {
  RasterOp rop(p, 6);
  Fill(p, r, QColor(0, 0, 0));
}

// Lengths alternate on and off, starting with on. Each pattern has an even count, so wrapping from
// its end to its start goes from a gap to a dash.
std::vector<int> PenPattern(int style, int width) {
  if (width > 1) return {};
  switch (style) {
    case 1:
      return {18, 6};
    case 2:
      return {3, 3};
    case 3:
      return {9, 6, 3, 6};
    case 4:
      return {9, 3, 3, 3, 3, 3};
    default:
      return {};
  }
}

QPen StyledPen(const QColor& c, int width, int style) {
  // Widths below 1 become 1 and can still have a pattern, since PenPattern rejects only widths
  // above 1.
  QPen pen(c, width < 1 ? 1 : width);
  const std::vector<int> pattern = PenPattern(style, width);
  if (!pattern.empty()) {
    // Qt counts the lengths in pen widths, here one pixel.
    QList<qreal> dashes;
    for (int n : pattern) dashes << n;
    pen.setDashPattern(dashes);
  }
  return pen;
}

namespace {

// The one-pixel outline of r in the pattern, walked clockwise from the top
// left corner; each pixel is met once.
void PatternOutline(QPainter& p, const CRect& r, const QColor& c, const std::vector<int>& pattern) {
  // part is the current pattern entry, even for a dash and odd for a gap, and left is how many of
  // its pixels remain. The pattern must not be empty; Rectangle checks that.
  std::size_t part = 0;
  int left = pattern[0];
  auto step = [&](int x, int y) {
    if (part % 2 == 0) Fill(p, {x, y, x + 1, y + 1}, c);
    if (--left == 0) {
      part = (part + 1) % pattern.size();
      left = pattern[part];
    }
  };
  // The last column and row lie one inside the exclusive right and bottom. For {0, 0, 4, 3} the
  // four runs have 4, 2, 3 and 1 pixels, 10 in all.
  const int x0 = r.left, y0 = r.top, x1 = r.right - 1, y1 = r.bottom - 1;
  for (int x = x0; x <= x1; ++x) step(x, y0);
  for (int y = y0 + 1; y <= y1; ++y) step(x1, y);
  // A rectangle one row high, or one column wide in the next test, has no opposite side; without
  // these tests its pixels would be walked twice.
  if (y1 > y0)
    for (int x = x1 - 1; x >= x0; --x) step(x, y1);
  if (x1 > x0)
    for (int y = y1 - 1; y > y0; --y) step(x0, y);
}

}  // namespace

void Rectangle(QPainter& p, const CRect& r, const std::optional<QColor>& brush, const std::optional<QColor>& pen,
               int width, int style) {
  if (!pen) {
    // Without a pen the last column and row stay unpainted: {0, 0, 10, 10} fills pixels 0 to 8
    // each way.
    if (brush) Fill(p, {r.left, r.top, r.right - 1, r.bottom - 1}, *brush);
    return;
  }
  if (const std::vector<int> pattern = PenPattern(style, width); !pattern.empty()) {
    if (r.IsRectEmpty()) return;
    if (brush) Fill(p, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, *brush);
    PatternOutline(p, r, *pen, pattern);
    return;
  }
  const int w = width < 1 ? 1 : width;
  // With r {10, 10, 20, 20} and width 3, outer is {9, 9, 21, 21} and inner {12, 12, 18, 18}: the
  // left band covers columns 9 to 11, around edge column 10, and the right band 18 to 20, around
  // 19.
  const CRect outer{r.left - w / 2, r.top - w / 2, r.right + w / 2, r.bottom + w / 2};
  const CRect inner{outer.left + w, outer.top + w, r.right - w + w / 2, r.bottom - w + w / 2};
  if (outer.IsRectEmpty()) return;
  // The outline is so thick that its sides meet, so no room is left for the brush.
  if (inner.IsRectEmpty()) {
    Fill(p, outer, *pen);
    return;
  }
  // Four bands that do not overlap, so that a raster operation meets each
  // pixel once.
  Fill(p, {outer.left, outer.top, outer.right, inner.top}, *pen);
  Fill(p, {outer.left, inner.bottom, outer.right, outer.bottom}, *pen);
  Fill(p, {outer.left, inner.top, inner.left, inner.bottom}, *pen);
  Fill(p, {inner.right, inner.top, outer.right, inner.bottom}, *pen);
  if (brush) Fill(p, inner, *brush);
}

void Ellipse(QPainter& p, const CRect& r, const std::optional<QColor>& brush, const std::optional<QColor>& pen,
             int width, int style) {
  if (r.IsRectEmpty()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(brush ? QBrush(*brush) : QBrush(Qt::NoBrush));
  if (pen) {
    p.setPen(StyledPen(*pen, width, style));
  } else {
    p.setPen(Qt::NoPen);
  }
  // Qt's outline reaches one pixel past the given size with a one-pixel pen, hence the minus 1.
  p.drawEllipse(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
  p.restore();
}

// Equal points draw nothing. Going backwards the range shifts by one to keep a and drop b: from x
// 5 to x 2 it fills 3, 4 and 5.
void LineTo(QPainter& p, CPoint a, CPoint b, const QColor& c) {
  if (a.y == b.y) {
    if (a.x < b.x)
      Fill(p, {a.x, a.y, b.x, a.y + 1}, c);
    else if (a.x > b.x)
      Fill(p, {b.x + 1, a.y, a.x + 1, a.y + 1}, c);
  } else if (a.x == b.x) {
    if (a.y < b.y)
      Fill(p, {a.x, a.y, a.x + 1, b.y}, c);
    else
      Fill(p, {a.x, b.y + 1, a.x + 1, a.y + 1}, c);
  } else {
    p.save();
    p.setPen(QPen(c, 1));
    p.drawLine(a.x, a.y, b.x, b.y);
    p.restore();
  }
}

QColor System(SysColour which) {
  // Without an application (plain unit tests) the classic colours stand in.
  if (!QGuiApplication::instance()) {
    // Each enumerator returns here, so the palette is not asked for without an application.
    switch (which) {
      case SysColour::ButtonHighlight:
        return QColor(0xFF, 0xFF, 0xFF);
      case SysColour::ButtonFace:
      case SysColour::Window:
        return QColor(0xC0, 0xC0, 0xC0);
      case SysColour::ButtonShadow:
        return QColor(0x80, 0x80, 0x80);
      case SysColour::ButtonText:
        return QColor(0, 0, 0);
      case SysColour::Highlight:
        return QColor(0, 0, 0x80);
    }
  }
  const QPalette palette = QGuiApplication::palette();
  switch (which) {
    case SysColour::ButtonHighlight:
      return palette.color(QPalette::Light);
    case SysColour::ButtonFace:
      return palette.color(QPalette::Button);
    case SysColour::ButtonShadow:
      return palette.color(QPalette::Dark);
    case SysColour::ButtonText:
      return palette.color(QPalette::ButtonText);
    case SysColour::Highlight:
      return palette.color(QPalette::Highlight);
    case SysColour::Window:
      return palette.color(QPalette::Window);
  }
  return QColor(0, 0, 0);
}

}  // namespace shapery::paint
