// The signal graphs: bins, axis ranges and the charts' settings.
#include <gtest/gtest.h>

#include <QCategoryAxis>
#include <QChart>
#include <QScatterSeries>
#include <QValueAxis>
#include <QChartView>
#include <QXYSeries>

#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/QcGraphs.h"

namespace duroviv {
namespace {

// Each pair becomes one element: the first number is the Cy3 mean, the second the Cy5 mean. The
// other fields keep their defaults.
std::vector<ElementMeasurement> Signals(std::initializer_list<std::pair<int, int>> values) {
  std::vector<ElementMeasurement> v;
  for (const auto& [a, b] : values) {
    ElementMeasurement e;
    e.fgMean1 = a, e.fgMean2 = b;
    v.push_back(e);
  }
  return v;
}

TEST(QcGraphs, HistogramBinsAndLabels) {
  struct Case {
    int signal, bin;
  };
  // 200 bins share the range ln 1 to ln 65536 evenly, so signal 2 falls at 200 / 16 = 12.5 and
  // lands in bin 12. Signals of 1 or less share bin 0, and 65536 or more gives -1, outside the
  // graph.
  const Case cases[] = {{1, 0}, {0, 0}, {-5, 0}, {2, 12}, {65535, 199}, {65536, -1}, {1 << 20, -1}};
  for (const Case& c : cases) EXPECT_EQ(HistogramBin(c.signal), c.bin) << c.signal;

  const SignalHistogram empty = BinSignals({});
  EXPECT_EQ(empty.yMax, 100);
  // One label per bin edge, hence 201 for 200 bins.
  ASSERT_EQ(empty.labels.size(), 201u);
  EXPECT_EQ(empty.labels[0], "");
  EXPECT_EQ(empty.labels[200], "65535");  // e^(ln 65536) truncated
  EXPECT_EQ(empty.labels[100], "255");

  // The Cy3 value 65536 has no bin and must be left out of the counts, while its Cy5 value 65535
  // still counts in the last bin.
  std::vector<ElementMeasurement> many = Signals({{65536, 65535}});
  for (int i = 0; i < 100; ++i) many.push_back(Signals({{1, 3000}})[0]);
  const SignalHistogram h = BinSignals(many);
  EXPECT_EQ(h.cy3[0], 100);
  EXPECT_EQ(h.cy5[199], 1);
  EXPECT_EQ(h.yMax, 200);  // a peak of 100
}

TEST(QcGraphs, RoundToLeadingDigit) {
  struct Case {
    double value;
    bool down;
    int result;
  };
  // The flag chooses the direction: true rounds down (250 to 200), false rounds up (3400 to 4000).
  // A value that is already one digit and zeros stays, as 100 does, and 9999 carries over to
  // 10000.
  const Case cases[] = {{37, true, 30},   {65535, false, 70000}, {41000, false, 50000}, {1, true, 1},     {1, false, 1},
                        {250, true, 200}, {3400, false, 4000},   {9999, false, 10000},  {100, false, 100}};
  for (const Case& c : cases) EXPECT_EQ(RoundToLeadingDigit(c.value, c.down), c.result) << c.value;
}

TEST(QcGraphs, ScatterAxesAndCharts) {
  const auto elements = Signals({{250, 300}, {3400, 1200}, {800, 900}});
  // Both axes share one range, taken over both channels: the smallest mean 250 rounds down to 200,
  // the largest 3400 up to 4000.
  ScatterRange r = ScatterAxes(elements, 1.0);
  EXPECT_EQ(r.low, 200);
  EXPECT_EQ(r.high, 4000);
  r = ScatterAxes(elements, 2.0);  // 2400 at most for Cy5, 600 at least
  EXPECT_EQ(r.low, 200);
  EXPECT_EQ(r.high, 4000);
  // Here the factor decides the top: Cy5 reaches 2000 x 2 = 4000, which rounding up leaves alone.
  // Unscaled, the axis would end at 2000.
  r = ScatterAxes(Signals({{250, 1800}, {300, 2000}}), 2.0);
  EXPECT_EQ(r.high, 4000);
  EXPECT_EQ(r.low, 200);
  // A signal of 0 has no leading digit, so the low end is held at 1.
  r = ScatterAxes(Signals({{0, 0}, {41000, 65535}}), 1.0);
  EXPECT_EQ(r.low, 1);
  EXPECT_EQ(r.high, 70000);

  QChart scatter;
  // Without elements the chart stays empty.
  FillSignalScatter(scatter, nullptr, 1.0);
  EXPECT_TRUE(scatter.series().isEmpty());
  FillSignalScatter(scatter, &elements, 2.0);
  ASSERT_EQ(scatter.series().size(), 1);
  auto* points = qobject_cast<QXYSeries*>(scatter.series()[0]);
  ASSERT_EQ(points->count(), 3);
  EXPECT_EQ(points->at(0), QPointF(800, 1800));  // filled from the last element
  EXPECT_EQ(points->color(), QColor(0, 0, 255));
  auto* x = qobject_cast<QValueAxis*>(scatter.axes(Qt::Horizontal)[0]);
  auto* y = qobject_cast<QValueAxis*>(scatter.axes(Qt::Vertical)[0]);
  EXPECT_EQ(x->titleText(), "Cy3 Signal Value");
  EXPECT_EQ(y->titleText(), "Cy5 Signal Value");
  EXPECT_EQ(x->min(), 200);
  EXPECT_EQ(y->max(), 4000);

  QChart histogram;
  // The Cy3 curve comes first, in green, then Cy5 in red, each with one point per bin.
  FillSignalHistogram(histogram, &elements);
  ASSERT_EQ(histogram.series().size(), 2);
  EXPECT_EQ(qobject_cast<QXYSeries*>(histogram.series()[0])->count(), 200);
  EXPECT_EQ(qobject_cast<QXYSeries*>(histogram.series()[0])->color(), QColor(0, 128, 0));
  EXPECT_EQ(qobject_cast<QXYSeries*>(histogram.series()[1])->color(), QColor(255, 0, 0));
  EXPECT_EQ(histogram.axes(Qt::Horizontal)[0]->titleText(), "Signal Value");
  auto* counts = qobject_cast<QValueAxis*>(histogram.axes(Qt::Vertical)[0]);
  EXPECT_EQ(counts->titleText(), "Number of elements");
  EXPECT_EQ(counts->max(), 100);
  // Filled again, the chart holds the new series only.
  FillSignalHistogram(histogram, &elements);
  EXPECT_EQ(histogram.series().size(), 2);
  // The old axes have to go with the old series, or each refill would add another pair.
  EXPECT_EQ(histogram.axes().size(), 2);
}

TEST(QcGraphs, GraphWindowKeptAndRefilled) {
  // The window reads the shared analysis, not a list passed in, so the elements are stored there
  // first and cleared at the end for the tests that follow.
  Analysis().elements = Signals({{100, 200}, {400, 300}, {900, 1200}});
  QWidget* window = ShowGraphWindow(true);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "Graph");
  EXPECT_EQ(window->geometry(), QRect(100, 100, 500, 300));
  EXPECT_TRUE(window->isVisible());
  auto* view = qobject_cast<QChartView*>(window);
  ASSERT_NE(view, nullptr);
  ASSERT_FALSE(view->chart()->series().isEmpty());
  EXPECT_NE(qobject_cast<QScatterSeries*>(view->chart()->series().front()), nullptr);
  // The same window comes back with its chart refilled as the histogram, whose first series is no
  // scatter series, so the cast below gives null.
  EXPECT_EQ(ShowGraphWindow(false), window);
  ASSERT_FALSE(view->chart()->series().isEmpty());
  EXPECT_EQ(qobject_cast<QScatterSeries*>(view->chart()->series().front()), nullptr);
  Analysis().elements.clear();
}

}  // namespace
}  // namespace duroviv
