#pragma once
// The graph's drawing surface over Qt Charts: the chart gives axes, titles,
// legends, bars and lines; the points of the scatter styles are painted by
// the view itself in one pass per draw (one QScatterSeries per set is far
// too slow for tens of thousands of points), as are the overlays of the
// selection, the balance line and the ratio lines.

#include <QChartView>
#include <QPointF>
#include <functional>
#include <vector>

#include "analysislib/Tallyon.h"
#include "graphing/plotwell/Rules.h"

namespace plotwell {

// One set of painted points; its display attributes (0 shown, 1 hidden,
// 2 absent) are the mark vector of the same index.
struct PaintedSet {
  std::vector<QPointF> points;
  QColor colour = Qt::blue;
  int symbol = 13;  // 13 a filled dot, 1 a small square
};

class GraphView : public QChartView {
 public:
  explicit GraphView(QWidget* parent);

  // Empties the chart (series, axes, painted sets) for a new build.
  void Clear();
  // Value axes (logarithmic when asked) with bounds; equal bounds leave the
  // axis to fit the data.
  void SetAxes(bool logX, bool logY);
  void SetXRange(double minimum, double maximum);
  void SetYRange(double minimum, double maximum);
  void SetTitles(const std::string& title, const std::string& xTitle, const std::string& yTitle);

  std::vector<PaintedSet> sets;
  const tallyon::vector2d<int>* attributes = nullptr;
  // The legend entries of painted sets (colour and text).
  void AddLegendEntry(const std::string& text, QColor colour);

  // The plot area in scene coordinates, in which the overlays, the painted
  // points and the mouse positions are given.
  QRectF PlotArea() const;
  // The plot area's mapping of each axis (false while no value axis is set).
  bool XMap(AxisMap& map) const;
  bool YMap(AxisMap& map) const;
  // Every shown point of the painted sets, drawn now.
  void PaintPoints(QPainter& painter) const;

  // Called with the painter after the chart is drawn.
  std::function<void(QPainter&)> overlay;
  // Mouse input in scene coordinates: pressed (true) or released, and moves.
  std::function<void(QPointF, Qt::KeyboardModifiers, bool)> button;
  std::function<void(QPointF)> moved;
  // The right button pressed, at a screen point.
  std::function<void(QPoint)> rightButton;

  QAbstractAxis* xAxis = nullptr;
  QAbstractAxis* yAxis = nullptr;

 protected:
  void drawForeground(QPainter* painter, const QRectF& rect) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

QColor EngineColour(int code);
// The pen that draws a set's points.
QPen PointPen(const PaintedSet& set);

}  // namespace plotwell
