#include "imageanalysis/duroviv/QcGraphs.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLegend>
#include <QLineSeries>
#include <QPaintDevice>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "imageanalysis/duroviv/Analysis.h"

namespace duroviv {

namespace {

const double kBinWidth = std::log(65536.0) / kHistogramBins;

// The charting kit's 16-colour codes used here.
const QColor kGreen(0, 128, 0), kLightRed(255, 0, 0), kLightBlue(0, 0, 255);

void ClearChart(QChart& chart) {
  chart.removeAllSeries();
  for (QAbstractAxis* axis : chart.axes()) {
    chart.removeAxis(axis);
    delete axis;
  }
}

QValueAxis* Axis(QChart& chart, Qt::Alignment side, const char* title) {
  auto* axis = new QValueAxis;
  axis->setTitleText(title);
  chart.addAxis(axis, side);
  for (QAbstractSeries* s : chart.series()) s->attachAxis(axis);
  return axis;
}

}  // namespace

double& ChannelCalibrationFactor() {
  static double factor = 1.0;
  return factor;
}

int HistogramBin(int signal) {
  const double s = signal > 0 ? signal : 1;
  const double bin = std::floor(std::log(s) / kBinWidth);
  return bin < 0 || bin >= kHistogramBins ? -1 : static_cast<int>(bin);
}

SignalHistogram BinSignals(const std::vector<ElementMeasurement>& elements) {
  SignalHistogram h;
  for (const ElementMeasurement& e : elements) {
    if (const int b = HistogramBin(e.fgMean1); b >= 0) ++h.cy3[b];
    if (const int b = HistogramBin(e.fgMean2); b >= 0) ++h.cy5[b];
  }
  const int peak =
      std::max(*std::max_element(h.cy3.begin(), h.cy3.end()), *std::max_element(h.cy5.begin(), h.cy5.end()));
  h.yMax = (peak + 100) / 100 * 100;
  h.labels.assign(kHistogramBins + 1, "");
  for (int i = 1; i <= kHistogramBins; ++i) {
    char text[24];
    std::snprintf(text, sizeof text, "%-u", static_cast<unsigned>(std::exp(i * kBinWidth)));
    h.labels[i] = text;
  }
  return h;
}

int RoundToLeadingDigit(double value, bool down) {
  const double p = std::pow(10.0, std::floor(std::log10(value)));
  return static_cast<int>(down ? p * std::floor(value / p) : p * std::floor((value + p - 1) / p));
}

ScatterRange ScatterAxes(const std::vector<ElementMeasurement>& elements, double calibration) {
  ScatterRange r;
  if (elements.empty()) return r;
  double xMin = 1e300, xMax = -1e300, yMin = 1e300, yMax = -1e300;
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    const double x = it->fgMean1, y = it->fgMean2 * calibration;
    xMin = std::min(xMin, x), xMax = std::max(xMax, x), yMin = std::min(yMin, y), yMax = std::max(yMax, y);
  }
  // Stored as integers, as the kit's ranges are.
  const auto whole = [](double v) { return std::max(1.0, std::trunc(v)); };
  r.low = RoundToLeadingDigit(std::min(whole(xMin), whole(yMin)), true);
  r.high = RoundToLeadingDigit(std::max(whole(xMax), whole(yMax)), false);
  return r;
}

namespace {

// An axis of more than five divisions labels every second one and draws the
// others as minor lines: the chart gives each label the axis length over
// the label count, less its padding, and draws "..." for a number that
// does not fit, which at the report's graph size is every number of a
// ten-division axis.
void SetDivisions(QAbstractAxis* axis, int divisions) {
  auto* v = qobject_cast<QValueAxis*>(axis);
  if (!v) return;
  const bool halved = divisions > 5 && divisions % 2 == 0;
  v->setTickCount(std::max(2, (halved ? divisions / 2 : divisions) + 1));
  v->setMinorTickCount(halved ? 1 : 0);
}

}  // namespace

void SetGraphAxes(QChart& chart, double xLow, double xHigh, int xDivisions, double yLow, double yHigh, int yDivisions) {
  const auto horizontal = chart.axes(Qt::Horizontal), vertical = chart.axes(Qt::Vertical);
  for (QAbstractAxis* a : horizontal) {
    a->setRange(xLow, xHigh);
    SetDivisions(a, xDivisions);
  }
  for (QAbstractAxis* a : vertical) {
    a->setRange(yLow, yHigh);
    SetDivisions(a, yDivisions);
  }
}

void FillSignalHistogram(QChart& chart, const std::vector<ElementMeasurement>* elements) {
  if (!elements) return;
  ClearChart(chart);
  const SignalHistogram h = BinSignals(*elements);
  auto *cy3 = new QLineSeries, *cy5 = new QLineSeries;
  cy3->setColor(kGreen), cy5->setColor(kLightRed);
  cy3->setName("Cy3"), cy5->setName("Cy5");
  for (int i = 0; i < kHistogramBins; ++i) {
    cy3->append(i + 1, h.cy3[i]);
    cy5->append(i + 1, h.cy5[i]);
  }
  chart.addSeries(cy3);
  chart.addSeries(cy5);
  chart.setTitle("");
  // The x axis is labelled with the bins' lower edges in signal units;
  // every 25th label is shown so that they stay readable.
  auto* x = new QCategoryAxis;
  x->setTitleText("Signal Value");
  x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  x->setStartValue(1.0);
  for (int i = 25; i <= kHistogramBins; i += 25) x->append(QString::fromStdString(h.labels[i]), i);
  chart.addAxis(x, Qt::AlignBottom);
  cy3->attachAxis(x), cy5->attachAxis(x);
  Axis(chart, Qt::AlignLeft, "Number of elements");
  SetGraphAxes(chart, 1.0, 200.0, 0, 0, h.yMax, 5);
  chart.legend()->hide();
}

void FillSignalScatter(QChart& chart, const std::vector<ElementMeasurement>* elements, double calibration) {
  if (!elements) return;
  ClearChart(chart);
  auto* points = new QScatterSeries;
  points->setColor(kLightBlue);
  points->setBorderColor(kLightBlue);
  points->setMarkerSize(3);
  for (auto it = elements->rbegin(); it != elements->rend(); ++it)
    points->append(it->fgMean1, it->fgMean2 * calibration);
  chart.addSeries(points);
  chart.setTitle("");
  // The ranges are whole numbers, and so are the labels (the axis's own
  // format adds a decimal). The Cy3 numbers stand upright, so that six
  // digits (a calibrated Cy5 range above 99999) fit between two labels.
  QValueAxis* x = Axis(chart, Qt::AlignBottom, "Cy3 Signal Value");
  QValueAxis* y = Axis(chart, Qt::AlignLeft, "Cy5 Signal Value");
  x->setLabelFormat("%.0f");
  y->setLabelFormat("%.0f");
  x->setLabelsAngle(-90);
  const ScatterRange r = ScatterAxes(*elements, calibration);
  SetGraphAxes(chart, r.low, r.high, 10, r.low, r.high, 10);
  chart.legend()->hide();
}

void RenderChart(QChart& chart, QPainter& painter, const QRectF& target) {
  // Laid out at screen size and scaled onto the page, so that the chart's
  // texts keep their size in points.
  const double scale = std::max(1.0, painter.device()->logicalDpiX() / 96.0);
  const QSizeF size = target.size() / scale;
  QGraphicsScene scene;
  scene.addItem(&chart);
  chart.setGeometry(QRectF(QPointF(0, 0), size));
  if (chart.layout()) chart.layout()->activate();
  QCoreApplication::sendPostedEvents();
  scene.setSceneRect(QRectF(QPointF(0, 0), size));
  scene.render(&painter, target, scene.sceneRect());
  scene.removeItem(&chart);
}

QWidget* ShowGraphWindow(bool scatter) {
  static QChartView* window = nullptr;
  if (!window) {
    window = new QChartView(new QChart);
    window->setWindowTitle("Graph");
    window->setGeometry(100, 100, 500, 300);
    window->setRenderHint(QPainter::Antialiasing);
  }
  QChart& chart = *window->chart();
  const std::vector<ElementMeasurement>& elements = Analysis().elements;
  const std::vector<ElementMeasurement>* data = elements.empty() ? nullptr : &elements;
  if (scatter)
    FillSignalScatter(chart, data, ChannelCalibrationFactor());
  else
    FillSignalHistogram(chart, data);
  // The window's own setting, which the report's graphs leave alone: the
  // legend marks each series with its own marker.
  chart.legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
  window->show();
  return window;
}

}  // namespace duroviv
