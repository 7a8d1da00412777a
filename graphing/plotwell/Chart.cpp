// The drawing surface. The painted points map through the plot area and the
// axes' ranges directly, so a redraw costs one pass over the points.

#include "graphing/plotwell/Chart.h"

#include <QChart>
#include <QImage>
#include <QPainter>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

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

namespace {

// The shown points of a set as the squares their pens' square caps stroke,
// in scene coordinates, mapped through the axes once per point.
void ShownSquares(const PaintedSet& set, const std::vector<int>* marks, const PixelScale& xs, const PixelScale& ys,
                  std::vector<QRectF>& squares) {
  const double side = PointPen(set).widthF(), half = side / 2;
  squares.clear();
  squares.reserve(set.points.size());
  for (std::size_t i = 0; i < set.points.size(); ++i) {
    if (marks && (i >= marks->size() || (*marks)[i] != 0)) continue;
    squares.emplace_back(xs.Pixel(set.points[i].x()) - half, ys.Pixel(set.points[i].y()) - half, side, side);
  }
}

}  // namespace

void GraphView::PaintPoints(QPainter& painter) const {
  AxisMap xm, ym;
  if (sets.empty() || !XMap(xm) || !YMap(ym)) return;
  PixelScale xs, ys;
  if (!xs.Set(xm) || !ys.Set(ym)) return;
  auto marksOf = [this](std::size_t s) {
    return attributes && static_cast<int>(s) < attributes->sizeSets() ? &(*attributes)[static_cast<int>(s)] : nullptr;
  };
  const QRectF area = PlotArea();
  std::vector<QRectF> squares;
  // A painter that puts scene pixels one to one onto the device (the
  // screen, an image) gets the dots as one image of the plot area, set
  // pixel by pixel: a pen or a brush costs several times as much for every
  // dot. Scaled devices (a printer) keep them as shapes.
  bool opaque = true;
  for (const PaintedSet& set : sets) opaque = opaque && set.colour.alpha() == 255;
  const QTransform device = painter.deviceTransform();
  const QSize layerSize = area.size().toSize();
  if (opaque && device.type() <= QTransform::TxTranslate && !painter.testRenderHint(QPainter::Antialiasing) &&
      !layerSize.isEmpty()) {
    QImage layer(layerSize, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    const int width = layer.width(), height = layer.height();
    auto* pixels = reinterpret_cast<QRgb*>(layer.bits());
    const qsizetype stride = layer.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    for (std::size_t s = 0; s < sets.size(); ++s) {
      ShownSquares(sets[s], marksOf(s), xs, ys, squares);
      const QRgb colour = sets[s].colour.rgba();
      for (const QRectF& square : squares) {
        // The pixels whose centres the square covers, as the raster fill.
        const int x0 = std::max(static_cast<int>(std::ceil(square.left() - area.left() - 0.5)), 0);
        const int x1 = std::min(static_cast<int>(std::ceil(square.right() - area.left() - 0.5)), width);
        const int y0 = std::max(static_cast<int>(std::ceil(square.top() - area.top() - 0.5)), 0);
        const int y1 = std::min(static_cast<int>(std::ceil(square.bottom() - area.top() - 0.5)), height);
        for (int y = y0; y < y1; ++y)
          for (int x = x0; x < x1; ++x) pixels[y * stride + x] = colour;
      }
    }
    painter.drawImage(area.topLeft(), layer);
    return;
  }
  painter.save();
  painter.setClipRect(area);
  painter.setPen(Qt::NoPen);
  for (std::size_t s = 0; s < sets.size(); ++s) {
    ShownSquares(sets[s], marksOf(s), xs, ys, squares);
    painter.setBrush(sets[s].colour);
    painter.drawRects(squares.data(), static_cast<int>(squares.size()));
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
  if (rightButton && event->button() == Qt::RightButton) {
    rightButton(event->globalPosition().toPoint());
    return;
  }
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
