#pragma once
// The shapes: rectangles (with bevel, background and menu-frame variants),
// lines and polygons that stretch their points to the frame, ellipses, texts
// and the bare segment the polygon tool rubber-bands with.
//
// Colours are 0x00BBGGRR; 0x1000000 to 0x7000000 select stock brushes and pens.

#include <QRegion>
#include <QString>
#include <vector>

#include "shapes/shapery/Objects.h"

namespace shapery {

enum : std::uint32_t {
  kColourNull = 0x1000000,
  kColourBlack = 0x2000000,
  kColourLightGrey = 0x3000000,
  kColourGrey = 0x4000000,
  kColourDarkGrey = 0x5000000,
  kColourWhite = 0x6000000,
  kColourBlackToo = 0x7000000,
};

class CCVisRect : public CCVisObj {
 public:
  static const CRuntimeClass classCCVisRect;
  static std::unique_ptr<IGObject> CreateObject();

  CCVisRect();
  CCVisRect(std::uint32_t fill, const CRect& frame);
  CCVisRect(const CRect& frame, std::uint32_t fill, std::uint32_t penColour, int penWidth, int penStyle, int rasterOp);

  const CRuntimeClass* GetRuntimeClass() const override { return &classCCVisRect; }
  void Serialize(CArchive& ar) override;
  long Draw(QPainter& dc, const CRect& update, DRAWFLAG_tag flag) override;
  using CCVisObj::Copy;
  virtual CCVisRect* Copy(CCVisRect* src);

  std::uint32_t SetFillColor(std::uint32_t c);
  std::uint32_t SetBordColor(std::uint32_t c);
  int SetPenStyle(int s);
  int SetPenWidth(int w);
  std::uint32_t FillColor() const { return fill_; }
  std::uint32_t BordColor() const { return penColour_; }
  int PenWidth() const { return penWidth_; }
  int PenStyle() const { return penStyle_; }

  // The frame moved in by the pen width: w/2 at the left and top, w - w/2
  // at the right and bottom.
  CRect DrawingRect(const CRect& r) const;

 protected:
  std::int32_t penStyle_ = 0;
  std::int32_t penWidth_ = 1;
  std::uint32_t penColour_ = 0;
  std::uint32_t fill_ = kColourWhite;
};

class CCVisRectBevel : public CCVisRect {
 public:
  CCVisRectBevel(std::uint32_t fill, const CRect& frame) : CCVisRect(fill, frame) {}
  long Draw(QPainter& dc, const CRect& update, DRAWFLAG_tag flag) override;
};

// A background: fills whatever is repainted.
class CCVisRectBack : public CCVisRect {
 public:
  CCVisRectBack();
  explicit CCVisRectBack(std::uint32_t fill);
  long Draw(QPainter& dc, const CRect& update, DRAWFLAG_tag flag) override;
};

// A hollow frame with an inner white line.
class CCVisRectMenuFr : public CCVisRect {
 public:
  CCVisRectMenuFr(std::uint32_t fill, const CRect& frame) : CCVisRect(fill, frame) {}
  long Draw(QPainter& dc, const CRect& update, DRAWFLAG_tag flag) override;
};

// A polyline whose points are in its own units: a point (x, y) is drawn at
// (trunc(x * hscale) + origin.x, trunc(y * vscale) + origin.y).
class CCVisLine : public CCVisRect {
 public:
  static const CRuntimeClass classCCVisLine;
  static std::unique_ptr<IGObject> CreateObject();

  CCVisLine();
  CCVisLine(const CRect& frame, std::uint32_t fill, std::uint32_t penColour, int penWidth, int penStyle, int rasterOp);

  const CRuntimeClass* GetRuntimeClass() const override { return &classCCVisLine; }
  void Serialize(CArchive& ar) override;
  void SetZero() override;
  using CCVisObj::SetFrame;
  void SetFrame(const CRect& r, int withOld) override;
  void calc_frame() override;
  void calc_mouseRgn() override;
  long Draw(QPainter& dc, const CRect& update, DRAWFLAG_tag flag) override;
  using CCVisRect::Copy;
  using CCVisObj::Offset;
  virtual void Offset(int dx, int dy);
  virtual CCVisLine* Copy(CCVisLine* src);

  void Add(CPoint p) { points_.push_back(p); }
  void Append(const CCVisLine* other);
  const std::vector<CPoint>& Points() const { return points_; }
  std::vector<CPoint>& Points() { return points_; }
  CPoint Placed(const CPoint& p) const;
  const QRegion& Region() const { return region_; }

 protected:
  std::vector<CPoint> points_;
  QRegion region_;
};

class CCVisPoligon : public CCVisLine {
 public:
  static const CRuntimeClass classCCVisPoligon;
  static std::unique_ptr<IGObject> CreateObject();
  CCVisPoligon() = default;
  const CRuntimeClass* GetRuntimeClass() const override { return &classCCVisPoligon; }
};

class CCVisEllipse : public CCVisRect {
 public:
  static const CRuntimeClass classCCVisEllipse;
  static std::unique_ptr<IGObject> CreateObject();

  CCVisEllipse() = default;
  CCVisEllipse(const CRect& frame, std::uint32_t fill, std::uint32_t penColour, int penWidth, int penStyle,
               int rasterOp);
  const CRuntimeClass* GetRuntimeClass() const override { return &classCCVisEllipse; }
  void calc_mouseRgn() override;
  long Draw(QPainter& dc, const CRect& update, DRAWFLAG_tag flag) override;
  using CCVisRect::Copy;
  CCVisEllipse* Copy(CCVisEllipse* src);
  const QRegion& Region() const { return region_; }

 protected:
  QRegion region_;
};

// Format flags of the text, as DrawText takes them.
enum : std::uint32_t {
  DT_LEFT = 0x0,
  DT_CENTER = 0x1,
  DT_RIGHT = 0x2,
  DT_VCENTER = 0x4,
  DT_BOTTOM = 0x8,
  DT_WORDBREAK = 0x10,
  DT_SINGLELINE = 0x20,
};

// A string drawn into the frame with the painter's font and pen colour.
class CCVisText : public CCVisObj {
 public:
  CCVisText(QString text, const CRect& frame, std::uint32_t background, std::uint32_t format, int bevels);
  long Draw(QPainter& dc, const CRect& update, DRAWFLAG_tag flag) override;
  const QString& Text() const { return text_; }

 protected:
  QString text_;
  std::uint32_t background_;
  std::uint32_t format_;
  std::int32_t bevels_;
};

// A bare segment drawn with the painter's current pen and composition mode.
class CCLine {
 public:
  void Set(CPoint* a, CPoint* b);
  void Draw(QPainter& dc) const;
  VALUE value = 0;
  CPoint first;
  CPoint second;
};

}  // namespace shapery
