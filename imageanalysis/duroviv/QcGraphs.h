#pragma once
// The two signal graphs of an analysed slide: the Cy5 signal against the
// Cy3 signal, and a histogram of both channels' signals on a logarithmic
// bin scale. The same charts serve the QC report's graph page and the
// script console's graph window.

#include <QtGlobal>
#include <string>
#include <vector>

#include "imageanalysis/duroviv/Elements.h"

QT_BEGIN_NAMESPACE
class QChart;
class QPainter;
class QRectF;
class QWidget;
QT_END_NAMESPACE

namespace duroviv {

inline constexpr int kHistogramBins = 200;

// The factor the element database update found between the channels; 1.0
// until it has been computed.
double& ChannelCalibrationFactor();

struct SignalHistogram {
  std::vector<int> cy3 = std::vector<int>(kHistogramBins), cy5 = std::vector<int>(kHistogramBins);
  int yMax = 100;
  std::vector<std::string> labels;  // 201: the empty one, then each bin's lower edge
};
// The bin of a signal (a value not above 0 counts as 1); -1 outside the scale.
int HistogramBin(int signal);
SignalHistogram BinSignals(const std::vector<ElementMeasurement>& elements);

// p x floor(value / p) down, p x floor((value + p - 1) / p) up, with p the
// power of ten of value's leading digit (value at least 1).
int RoundToLeadingDigit(double value, bool down);

struct ScatterRange {
  int low = 1, high = 1;
};
ScatterRange ScatterAxes(const std::vector<ElementMeasurement>& elements, double calibration);

void SetGraphAxes(QChart& chart, double xLow, double xHigh, int xDivisions, double yLow, double yHigh, int yDivisions);
// Each fills nothing without an element collection (null).
void FillSignalHistogram(QChart& chart, const std::vector<ElementMeasurement>* elements);
void FillSignalScatter(QChart& chart, const std::vector<ElementMeasurement>* elements, double calibration);
// Draws a chart into target on painter (device pixels).
void RenderChart(QChart& chart, QPainter& painter, const QRectF& target);

// The graph window "Graph" at (100, 100)-(600, 400), made on first use and
// kept: the analysis's elements as the scatter plot or the histogram.
QWidget* ShowGraphWindow(bool scatter);

}  // namespace duroviv
