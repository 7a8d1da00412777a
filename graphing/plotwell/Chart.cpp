// The drawing surface. The painted points map through the plot area and the
// axes' ranges directly, so a redraw costs one pass over the points.

#include "graphing/plotwell/Chart.h"

#include <QChart>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QValueAxis>

namespace plotwell {

QPen PointPen(const PaintedSet& set) {
  // Square dots: a round cap makes every point an ellipse, several times
  // the cost of a 3 x 3 square that looks the same at this size.
  QPen pen(set.colour, set.symbol == 13 ? 3 : 4);
  pen.setCapStyle(Qt::SquareCap);
  return pen;
}

QColor EngineColour(int code) {
  return QColor::fromRgb(ColourOf(code));
}

GraphView::GraphView(QWidget* parent) : QChartView(new QChart, parent) {
  setRenderHint(QPainter::Antialiasing, false);
  chart()->legend()->setAlignment(Qt::AlignRight);
  chart()->setDropShadowEnabled(false);
  setMouseTracking(true);
}

void GraphView::Clear() {
  // A new chart for each build: a chart keeps drawing axes it was once given.
  QChart* old = chart();
  auto* fresh = new QChart;
  fresh->legend()->setAlignment(Qt::AlignRight);
  // A plain background: the default shadow costs as much as the points.
  fresh->setDropShadowEnabled(false);
  fresh->setBackgroundRoundness(0);
  setChart(fresh);
  delete old;
  xAxis = yAxis = nullptr;
  sets.clear();
  attributes = nullptr;
  chart()->legend()->setVisible(false);
}

void GraphView::SetAxes(bool logX, bool logY) {
  auto make = [](bool log) -> QAbstractAxis* {
    if (log) {
      auto* axis = new QLogValueAxis;
      axis->setLabelFormat("%g");
      axis->setMinorTickCount(-1);
      return axis;
    }
    return new QValueAxis;
  };
  xAxis = make(logX);
  yAxis = make(logY);
  chart()->addAxis(xAxis, Qt::AlignBottom);
  chart()->addAxis(yAxis, Qt::AlignLeft);
  // Axes show only with a series on them; the painted points have none.
  auto* anchor = new QLineSeries;
  chart()->addSeries(anchor);
  anchor->attachAxis(xAxis);
  anchor->attachAxis(yAxis);
  for (QLegendMarker* marker : chart()->legend()->markers(anchor)) marker->setVisible(false);
}

void GraphView::SetXRange(double minimum, double maximum) {
  if (xAxis && minimum != maximum) xAxis->setRange(minimum, maximum);
}

void GraphView::SetYRange(double minimum, double maximum) {
  if (yAxis && minimum != maximum) yAxis->setRange(minimum, maximum);
}

void GraphView::SetTitles(const std::string& title, const std::string& xTitle, const std::string& yTitle) {
  chart()->setTitle(QString::fromStdString(title));
  if (xAxis) xAxis->setTitleText(QString::fromStdString(xTitle));
  if (yAxis) yAxis->setTitleText(QString::fromStdString(yTitle));
}

void GraphView::AddLegendEntry(const std::string& text, QColor colour) {
  // An empty series carries the entry; it is never drawn.
  auto* entry = new QScatterSeries;
  entry->setName(QString::fromStdString(text));
  entry->setColor(colour);
  entry->setMarkerSize(8);
  chart()->addSeries(entry);
  if (xAxis) entry->attachAxis(xAxis);
  if (yAxis) entry->attachAxis(yAxis);
  chart()->legend()->setVisible(true);
}

namespace {

bool RangeOf(const QAbstractAxis* axis, double& minimum, double& maximum, bool& log) {
  if (auto* v = qobject_cast<const QValueAxis*>(axis)) {
    minimum = v->min();
    maximum = v->max();
    log = false;
    return true;
  }
  if (auto* l = qobject_cast<const QLogValueAxis*>(axis)) {
    minimum = l->min();
    maximum = l->max();
    log = true;
    return true;
  }
  return false;
}

}  // namespace

QRectF GraphView::PlotArea() const {
  return chart()->mapToScene(chart()->plotArea()).boundingRect();
}

bool GraphView::XMap(AxisMap& map) const {
  if (!RangeOf(xAxis, map.minimum, map.maximum, map.logarithmic)) return false;
  const QRectF area = PlotArea();
  map.origin = area.left();
  map.extent = area.width();
  return true;
}

bool GraphView::YMap(AxisMap& map) const {
  if (!RangeOf(yAxis, map.minimum, map.maximum, map.logarithmic)) return false;
  const QRectF area = PlotArea();
  map.origin = area.bottom();
  map.extent = -area.height();
  return true;
}

void GraphView::PaintPoints(QPainter& painter) const {
  AxisMap xm, ym;
  if (sets.empty() || !XMap(xm) || !YMap(ym)) return;
  painter.save();
  painter.setClipRect(PlotArea());
  std::vector<QPointF> shown;
  for (std::size_t s = 0; s < sets.size(); ++s) {
    const PaintedSet& set = sets[s];
    const std::vector<int>* marks =
        attributes && static_cast<int>(s) < attributes->sizeSets() ? &(*attributes)[static_cast<int>(s)] : nullptr;
    shown.clear();
    shown.reserve(set.points.size());
    for (std::size_t i = 0; i < set.points.size(); ++i) {
      if (marks && (i >= marks->size() || (*marks)[i] != 0)) continue;
      double px, py;
      if (!xm.ToPixel(set.points[i].x(), px) || !ym.ToPixel(set.points[i].y(), py)) continue;
      shown.emplace_back(px, py);
    }
    painter.setPen(PointPen(set));
    painter.drawPoints(shown.data(), static_cast<int>(shown.size()));
  }
  painter.restore();
}

void GraphView::drawForeground(QPainter* painter, const QRectF& rect) {
  QChartView::drawForeground(painter, rect);
  // Scene coordinates, which are the chart's: the same on the screen and
  // when the view is rendered into a page or an image.
  painter->save();
  PaintPoints(*painter);
  if (overlay) overlay(*painter);
  painter->restore();
}

void GraphView::mousePressEvent(QMouseEvent* event) {
  if (button && event->button() == Qt::LeftButton) button(mapToScene(event->position().toPoint()), event->modifiers(), true);
  QChartView::mousePressEvent(event);
}

void GraphView::mouseMoveEvent(QMouseEvent* event) {
  if (moved) moved(mapToScene(event->position().toPoint()));
  QChartView::mouseMoveEvent(event);
}

void GraphView::mouseReleaseEvent(QMouseEvent* event) {
  if (button && event->button() == Qt::LeftButton) button(mapToScene(event->position().toPoint()), event->modifiers(), false);
  QChartView::mouseReleaseEvent(event);
}

}  // namespace plotwell
