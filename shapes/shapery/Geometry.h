#pragma once
// Points and rectangles in the library's integer coordinates. A rectangle's
// right and bottom edges lie outside it, as the shapes and the manager
// measure them; QRect is avoided because it counts them in.

#include <QRect>
#include <algorithm>
#include <climits>
#include <cstdint>

namespace shapery {

struct CPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const CPoint&, const CPoint&) = default;
  CPoint operator+(const CPoint& o) const { return {x + o.x, y + o.y}; }
  CPoint operator-(const CPoint& o) const { return {x - o.x, y - o.y}; }
};

struct CRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  friend bool operator==(const CRect&, const CRect&) = default;
  // Widths of the all-covering background frame exceed int; they are clamped.
  int Width() const { return Clamp(std::int64_t{right} - left); }
  int Height() const { return Clamp(std::int64_t{bottom} - top); }
  CPoint TopLeft() const { return {left, top}; }
  CPoint BottomRight() const { return {right, bottom}; }
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  // Left and top edges inside, right and bottom outside.
  bool PtInRect(const CPoint& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  // All four edges inside.
  bool PtOnRect(const CPoint& p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
  // r lies inside this rectangle; edges may touch.
  bool Contains(const CRect& r) const {
    return r.left >= left && r.top >= top && r.right <= right && r.bottom <= bottom;
  }
  bool Intersects(const CRect& r) const {
    return std::max(left, r.left) < std::min(right, r.right) && std::max(top, r.top) < std::min(bottom, r.bottom);
  }
  CRect Offset(int dx, int dy) const { return {Add(left, dx), Add(top, dy), Add(right, dx), Add(bottom, dy)}; }
  CRect Inflate(int dx, int dy) const { return {Add(left, -dx), Add(top, -dy), Add(right, dx), Add(bottom, dy)}; }
  CRect Normalized() const {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  }
  // The union of two rectangles; an empty one adds nothing.
  CRect United(const CRect& r) const {
    if (r.IsRectEmpty()) return *this;
    if (IsRectEmpty()) return r;
    return {std::min(left, r.left), std::min(top, r.top), std::max(right, r.right), std::max(bottom, r.bottom)};
  }
  CRect Intersected(const CRect& r) const {
    CRect i{std::max(left, r.left), std::max(top, r.top), std::min(right, r.right), std::min(bottom, r.bottom)};
    return i.IsRectEmpty() ? CRect{} : i;
  }
  QRect ToQRect() const { return QRect(left, top, Width(), Height()); }
  static CRect FromQRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

  static int Clamp(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }
  static int Add(int a, int b) { return Clamp(std::int64_t{a} + b); }
};

}  // namespace shapery
