// Rectangles and their variants, lines and polygons, ellipses and texts.

#include "shapes/shapery/Shapes.h"

#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>

#include "shapes/shapery/Manager.h"
#include "shapes/shapery/Painting.h"
#include "shapes/shapery/Selection.h"

namespace shapery {

// Draws the basic shapes and builds the regions that lines and ellipses use for the mouse. Pen and
// fill live in CCVisRect, on which lines and ellipses build, while the position is the frame
// inherited from CCVisObj. A line holds its points in units of its own, and Placed turns them into
// drawn positions through an origin and two scales, so SetFrame stretches a line without touching
// its points. Drawing and region both go through Placed, so code that changes points, origin or
// scales has to rebuild the region afterwards. The static objects tie class names to factories and
// base classes.
const CRuntimeClass CCVisRect::classCCVisRect{"CCVisRect", 0, &CCVisRect::CreateObject, &CCVisObj::classCCVisObj};
const CRuntimeClass CCVisLine::classCCVisLine{"CCVisLine", 0, &CCVisLine::CreateObject, &CCVisRect::classCCVisRect};
const CRuntimeClass CCVisPoligon::classCCVisPoligon{"CCVisPoligon", 0, &CCVisPoligon::CreateObject,
                                                    &CCVisLine::classCCVisLine};
const CRuntimeClass CCVisEllipse::classCCVisEllipse{"CCVisEllipse", 0, &CCVisEllipse::CreateObject,
                                                    &CCVisRect::classCCVisRect};

std::unique_ptr<IGObject> CCVisRect::CreateObject() { return std::make_unique<CCVisRect>(); }
std::unique_ptr<IGObject> CCVisLine::CreateObject() { return std::make_unique<CCVisLine>(); }
std::unique_ptr<IGObject> CCVisPoligon::CreateObject() { return std::make_unique<CCVisPoligon>(); }
std::unique_ptr<IGObject> CCVisEllipse::CreateObject() { return std::make_unique<CCVisEllipse>(); }

CCVisRect::CCVisRect() { setInitialFrame({5, 5, 100, 100}); }

CCVisRect::CCVisRect(std::uint32_t fill, const CRect& frame) : fill_(fill) { setInitialFrame(frame); }

CCVisRect::CCVisRect(const CRect& frame, std::uint32_t fill, std::uint32_t penColour, int penWidth, int penStyle,
                     int rasterOp)
    : penStyle_(penStyle), penWidth_(penWidth), penColour_(penColour), fill_(fill) {
  rasterOp_ = rasterOp;
  setInitialFrame(frame);
}

// One field list serves both storing and loading, so the order of the calls is the archive layout:
// base fields first, then pen style, width, colour and fill.
void CCVisRect::Serialize(CArchive& ar) {
  CCVisObj::Serialize(ar);
  ar.Field(penStyle_);
  ar.Field(penWidth_);
  ar.Field(penColour_);
  ar.Field(fill_);
}

// The two insets add up to the pen width even when it is odd: with width 3, a frame {0, 0, 100,
// 100} becomes {1, 1, 98, 98}.
CRect CCVisRect::DrawingRect(const CRect& r) const {
  const int w = penWidth_;
  return {r.left + w / 2, r.top + w / 2, r.right - (w - w / 2), r.bottom - (w - w / 2)};
}

// Returns the colour that was replaced, so a caller can put it back. Neither colour setter asks
// for a repaint.
std::uint32_t CCVisRect::SetFillColor(std::uint32_t c) { return std::exchange(fill_, c); }
std::uint32_t CCVisRect::SetBordColor(std::uint32_t c) { return std::exchange(penColour_, c); }

int CCVisRect::SetPenStyle(int s) {
  int previous = std::exchange(penStyle_, s);
  calc_frame();
  calc_mouseRgn();
  return previous;
}

// For a line, calc_frame derives a new frame from the stroked region, so the selection is given
// the frame again to keep its handles on the shape.
int CCVisRect::SetPenWidth(int w) {
  int previous = std::exchange(penWidth_, w);
  calc_frame();
  calc_mouseRgn();
  if (selection_) selection_->SetFrame(frame_, 1);
  return previous;
}

CCVisRect* CCVisRect::Copy(CCVisRect* src) {
  if (!src) return this;
  CCVisObj::Copy(src);
  penStyle_ = src->penStyle_;
  penWidth_ = src->penWidth_;
  penColour_ = src->penColour_;
  fill_ = src->fill_;
  return this;
}

namespace {
constexpr int kNullPenStyle = 5;
}

// The highlight goes first and so lies beneath the shape. A null pen colour takes a short path
// that fills without outline and without the raster op, whereas a null pen style drops just the
// outline and still honours the raster op.
long CCVisRect::Draw(QPainter& dc, const CRect&, DRAWFLAG_tag) {
  if (state_.Has(VOS_HIGHLIGHTED)) DrawHighlight(dc);
  const CRect r = DrawingRect(frame_);
  if (penColour_ == kColourNull) {
    paint::Fill(dc, r, paint::Rgb(fill_));
    return 0;
  }
  const std::optional<QColor> pen =
      penStyle_ == kNullPenStyle ? std::nullopt : paint::OutlinePen(penColour_, false);
  paint::RasterOp rop(dc, rasterOp_);
  if (!rop.Noop()) paint::Rectangle(dc, r, paint::FillBrush(fill_), pen, penWidth_, penStyle_);
  return 0;
}

// The inner block ends the life of the raster op before the bevels are drawn, so they do not fall
// within its scope.
long CCVisRectBevel::Draw(QPainter& dc, const CRect& update, DRAWFLAG_tag flag) {
  const std::optional<QColor> brush = paint::FillBrush(fill_);
  {
    paint::RasterOp rop(dc, rasterOp_);
    if (brush && !rop.Noop()) paint::Fill(dc, frame_, *brush);
  }
  DrawBevels(dc, update, flag);
  return 0;
}

CCVisRectBack::CCVisRectBack() { fill_ = 0; }

CCVisRectBack::CCVisRectBack(std::uint32_t fill) {
  fill_ = fill;
  SetFrame(CRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 1);
}

// Paints the update rectangle and not the frame. Fill 0 stands for white here, and kColourNull
// leaves the surface untouched.
long CCVisRectBack::Draw(QPainter& dc, const CRect& update, DRAWFLAG_tag) {
  std::optional<QColor> brush;
  if (fill_ == 0)
    brush = QColor(0xFF, 0xFF, 0xFF);
  else if (fill_ == kColourBlack)
    brush = QColor(0, 0, 0);
  else if (fill_ != kColourNull)
    brush = paint::Rgb(fill_);
  // DrawingRect takes one pixel off the right and bottom at the default pen width of 1, and the
  // additions give it back: {0, 0, 50, 50} shrinks to {0, 0, 49, 49} and returns to {0, 0, 50,
  // 50}.
  CRect r = DrawingRect(update);
  r.right += 1;
  r.bottom += 1;
  if (brush) paint::Fill(dc, r, *brush);
  return 0;
}

// The band is as thick as the manager's horizontal margin, or 10 without a manager. Then a frame
// {0, 0, 100, 100} gives an outline rectangle {5, 5, 95, 95} and a white line at {14, 14, 86, 86}.
// With a margin of 1 the white line is left out.
long CCVisRectMenuFr::Draw(QPainter& dc, const CRect&, DRAWFLAG_tag) {
  int w1 = 10, w2 = 20;
  if (manager_) w1 = w2 = manager_->grid_getp()->hmargin;
  paint::RasterOp rop(dc, rasterOp_);
  if (rop.Noop()) return 0;
  const int w = w1;
  const CRect d{frame_.left + w / 2, frame_.top + w / 2, frame_.right - (w - w / 2), frame_.bottom - (w - w / 2)};
  paint::Rectangle(dc, d, std::nullopt, paint::Rgb(fill_), w1);
  if (w1 > 1 || w2 > 1)
    paint::Rectangle(dc, {d.left + w1 - 1, d.top + w1 - 1, d.right - w1 + 1, d.bottom - w1 + 1}, std::nullopt,
                     QColor(0xFF, 0xFF, 0xFF), 1);
  return 0;
}

CCVisLine::CCVisLine() = default;

CCVisLine::CCVisLine(const CRect& frame, std::uint32_t fill, std::uint32_t penColour, int penWidth, int penStyle,
                     int rasterOp)
    : CCVisRect(frame, fill, penColour, penWidth, penStyle, rasterOp) {}

void CCVisLine::Serialize(CArchive& ar) {
  CCVisRect::Serialize(ar);
  if (ar.IsStoring()) {
    ar.WriteCount(points_.size());
    for (CPoint& p : points_) {
      ar.Field(p.x);
      ar.Field(p.y);
    }
    return;
  }
  // The points are zeroed before they are read, and a failed archive drops them all, so a partly
  // read polyline does not survive.
  points_.assign(ar.ReadCount(8), CPoint{});
  for (CPoint& p : points_) {
    ar.Field(p.x);
    ar.Field(p.y);
  }
  if (ar.Failed()) points_.clear();
}

void CCVisLine::SetZero() {
  points_.clear();
  origin_ = {0, 0};
  hScale_ = vScale_ = 1.0f;
}

// Truncation goes towards zero, so -3 at scale 0.5 gives -1. A scale of exactly 1 skips the float
// product, which could not hold large coordinates exactly.
CPoint CCVisLine::Placed(const CPoint& p) const {
  const int x = hScale_ == 1.0f ? p.x : static_cast<int>(std::trunc(p.x * hScale_));
  const int y = vScale_ == 1.0f ? p.y : static_cast<int>(std::trunc(p.y * vScale_));
  return {x + origin_.x, y + origin_.y};
}

// The origin shifts by as much as the top-left corner does, so the points keep their place
// relative to the frame. The scales are worked out anew from the unscaled points, so repeated
// resizing does not add up rounding errors. With a largest x of 50, a width of 102 and a pen of 2,
// the horizontal scale is 2.
void CCVisLine::SetFrame(const CRect& r, int withOld) {
  origin_ = {origin_.x + (r.left - frame_.left), origin_.y + (r.top - frame_.top)};
  oldFrame_ = frame_;
  const bool resized = r.Width() != frame_.Width() || r.Height() != frame_.Height();
  frame_ = r;
  if (resized && !points_.empty()) {
    // The search starts at 0, so the extent is measured from the point units' zero and negative
    // coordinates do not count towards it.
    int maxX = 0, maxY = 0;
    for (const CPoint& p : points_) {
      maxX = std::max(maxX, p.x);
      maxY = std::max(maxY, p.y);
    }
    // Without an extent on an axis there is nothing to stretch there; that
    // scale stays as it was.
    if (maxX != 0) hScale_ = static_cast<float>(r.Width() - penWidth_) / static_cast<float>(maxX);
    if (maxY != 0) vScale_ = static_cast<float>(r.Height() - penWidth_) / static_cast<float>(maxY);
  }
  calc_mouseRgn();
  if (selection_) selection_->SetFrame(frame_, 1);
  Invalidate(withOld);
}

void CCVisLine::Offset(int dx, int dy) {
  CCVisObj::Offset(dx, dy);
  for (CPoint& p : points_) p = {p.x + dx, p.y + dy};
  region_.translate(dx, dy);
}

// Strokes the placed polyline at pen width and unites the resulting polygons, so the region covers
// the line itself and not the area it encloses. Fewer than two points give an empty region. The
// width is at least 1, which keeps a line of pen width 0 from having an empty stroke.
void CCVisLine::calc_mouseRgn() {
  region_ = QRegion();
  if (points_.size() < 2) return;
  QPainterPath path;
  CPoint first = Placed(points_.front());
  path.moveTo(first.x, first.y);
  for (std::size_t i = 1; i < points_.size(); ++i) {
    CPoint p = Placed(points_[i]);
    path.lineTo(p.x, p.y);
  }
  QPainterPathStroker stroker;
  stroker.setWidth(std::max(penWidth_, 1));
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  for (const QPolygonF& polygon : stroker.createStroke(path).toFillPolygons())
    region_ += QRegion(polygon.toPolygon(), Qt::WindingFill);
}

// Works the opposite way from SetFrame: the frame follows from the points, and origin and scales
// stay as they are. An empty region leaves the old frame in place.
void CCVisLine::calc_frame() {
  calc_mouseRgn();
  if (region_.isEmpty()) return;
  CRect box = CRect::FromQRect(region_.boundingRect());
  box.right += 1;
  box.bottom += 1;
  frame_ = box;
}

CCVisLine* CCVisLine::Copy(CCVisLine* src) {
  if (!src) return this;
  CCVisRect::Copy(src);
  Append(src);
  calc_mouseRgn();
  return this;
}

void CCVisLine::Append(const CCVisLine* other) {
  if (!other) return;
  // Copied first: a line may be appended to itself.
  const std::vector<CPoint> points = other->points_;
  points_.insert(points_.end(), points.begin(), points.end());
}

long CCVisLine::Draw(QPainter& dc, const CRect&, DRAWFLAG_tag) {
  if (points_.empty()) return 1;
  QPolygon polygon;
  polygon.reserve(static_cast<int>(points_.size()));
  for (const CPoint& p : points_) {
    CPoint placed = Placed(p);
    polygon << QPoint(placed.x, placed.y);
  }
  dc.save();
  dc.setRenderHint(QPainter::Antialiasing, false);
  // A line's outline is solid whatever its pen style: only rectangles and
  // ellipses draw their style.
  QPen pen(paint::Rgb(penColour_), penWidth_ < 1 ? 1 : penWidth_);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  dc.setPen(pen);
  // A polyline of one point has no segment to draw, so a single point is drawn as a dot of pen
  // width.
  if (polygon.size() == 1)
    dc.drawPoint(polygon.front());
  else
    dc.drawPolyline(polygon);
  dc.restore();
  return 1;
}

CCVisEllipse::CCVisEllipse(const CRect& frame, std::uint32_t fill, std::uint32_t penColour, int penWidth,
                           int penStyle, int rasterOp)
    : CCVisRect(frame, fill, penColour, penWidth, penStyle, rasterOp) {
  // While the base constructor runs, virtual calls do not reach this class, so the elliptical
  // region has to be built here.
  calc_mouseRgn();
}

void CCVisEllipse::calc_mouseRgn() { region_ = QRegion(frame_.ToQRect(), QRegion::Ellipse); }

CCVisEllipse* CCVisEllipse::Copy(CCVisEllipse* src) {
  if (!src) return this;
  CCVisRect::Copy(src);
  calc_mouseRgn();
  return this;
}

long CCVisEllipse::Draw(QPainter& dc, const CRect&, DRAWFLAG_tag) {
  paint::RasterOp rop(dc, rasterOp_);
  if (rop.Noop()) return 0;
  const std::optional<QColor> pen = penStyle_ == kNullPenStyle ? std::nullopt : paint::OutlinePen(penColour_, true);
  paint::Ellipse(dc, DrawingRect(frame_), paint::FillBrush(fill_), pen, penWidth_, penStyle_);
  return 0;
}

CCVisText::CCVisText(QString text, const CRect& frame, std::uint32_t background, std::uint32_t format, int bevels)
    : text_(std::move(text)), background_(background), format_(format), bevels_(bevels) {
  setInitialFrame(frame);
}

// Left and top have no bit to test and are the fallback. Centre wins over right, and bottom over
// vertical centre. A format of 0x25, for instance, gives centring on both axes on a single line.
long CCVisText::Draw(QPainter& dc, const CRect& update, DRAWFLAG_tag flag) {
  int flags = 0;
  if (format_ & DT_CENTER)
    flags |= Qt::AlignHCenter;
  else if (format_ & DT_RIGHT)
    flags |= Qt::AlignRight;
  else
    flags |= Qt::AlignLeft;
  if (format_ & DT_BOTTOM)
    flags |= Qt::AlignBottom;
  else if (format_ & DT_VCENTER)
    flags |= Qt::AlignVCenter;
  else
    flags |= Qt::AlignTop;
  if (format_ & DT_WORDBREAK) flags |= Qt::TextWordWrap;
  if (format_ & DT_SINGLELINE) flags |= Qt::TextSingleLine;
  const QRect box = frame_.ToQRect();
  // An opaque background fills the cells of the text, as the text is drawn.
  if (background_ != kColourNull)
    dc.fillRect(dc.boundingRect(box, flags, text_).intersected(box), paint::Rgb(background_));
  dc.drawText(box, flags, text_);
  if (bevels_) DrawBevels(dc, update, flag);
  return 0;
}

// A null pointer keeps that end as it was, so one end can be moved alone.
void CCLine::Set(CPoint* a, CPoint* b) {
  if (a) first = *a;
  if (b) second = *b;
}

// The value works as a visibility switch: the polygon tool sets 6 to show the segment and 3 to
// hide it.
void CCLine::Draw(QPainter& dc) const {
  if (value > 5) dc.drawLine(first.x, first.y, second.x, second.y);
}

}  // namespace shapery
