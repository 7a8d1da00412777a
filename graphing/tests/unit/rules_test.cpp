// The graphs' rules that need neither server nor window.

#include <gtest/gtest.h>

#include "graphing/plotwell/GeneGroups.h"
#include "graphing/plotwell/Rules.h"

namespace plotwell {
namespace {

// Checks the graphs' calculations as plain functions, mostly through tables of input and expected
// result. Expression values go in as whole tenths, so 95 means 9.5, and the cases sit on the
// borders where a value changes its bar, bin or label. Several functions are two views of one rule
// and have to change together: a histogram bar with its label and its clicked range, an intensity
// bin with its legend, a slider position with its value.
TEST(Histogram, BarsOfValuesInTenths) {
  struct Case {
    int tenths, bar;
  } cases[] = {{0, -1},   {5, 19},    {-5, 19},   {-9, 19},  {10, 20},  {-10, 18}, {95, 28},
               {100, 29}, {199, 29},  {200, 30},  {999, 37}, {1000, 38}, {5000, 38}, {-1000, 0},
               {-4000, 0}, {-995, 1}, {-100, 9}};
  // Bars 20 to 28 take whole units and 29 to 37 whole tens: 95 is 9.5, so 19 + 9 = 28, and 199 is
  // 19.9, so 28 + 1 = 29. Negative values mirror this around bar 19, as -995 gives 38 - 37 = 1.
  // Values beyond 100 either way go to the end bars, and exactly 0 is counted nowhere, shown by
  // -1.
  for (const Case& c : cases) EXPECT_EQ(HistogramBar(c.tenths), c.bar) << c.tenths;
}

TEST(Histogram, LabelsNameTheRangeEachBarCounts) {
  struct Case {
    int bar;
    const char* label;
  } cases[] = {{0, "-100"},         {1, "-90 to -99"},   {9, "-10 to -19"},  {10, "-9 to -9.9"},
               {18, "-1 to -1.9"},   {19, "0"},           {20, "+1 to +1.9"}, {28, "+9 to +9.9"},
               {29, "+10 to +19"},   {37, "+90 to +99"},  {38, "+100"}};
  // Labels of the tens bars name whole units only, so bar 1 reads "-90 to -99" although it also
  // counts -99.5.
  for (const Case& c : cases) EXPECT_EQ(HistogramBarLabel(c.bar), c.label) << c.bar;
}

TEST(Histogram, ClickedBarsOpenTheirRangeOfTenths) {
  using Range = std::optional<std::pair<int, int>>;
  EXPECT_EQ(HistogramBarRange(29), Range({100, 199}));
  // The end bars open just the limit value itself, although HistogramBar also puts values beyond
  // it there.
  EXPECT_EQ(HistogramBarRange(0), Range({-1000, -1000}));
  EXPECT_EQ(HistogramBarRange(38), Range({1000, 1000}));
  // The pair runs from the lower to the higher number for negative bars too, the reverse of the
  // order in the label.
  EXPECT_EQ(HistogramBarRange(18), Range({-19, -10}));
  EXPECT_EQ(HistogramBarRange(20), Range({10, 19}));
  EXPECT_EQ(HistogramBarRange(9), Range({-199, -100}));
  // Bar 19 counts small values on both sides of the uncounted 0, which one pair of ends cannot
  // describe, so it has no range and the loop below must skip it.
  EXPECT_EQ(HistogramBarRange(19), std::nullopt);
  // Each range holds exactly the values its bar counts.
  for (int bar = 1; bar < 38; ++bar) {
    if (bar == 19) continue;
    const auto range = HistogramBarRange(bar);
    ASSERT_TRUE(range);
    EXPECT_EQ(HistogramBar(range->first), bar);
    EXPECT_EQ(HistogramBar(range->second), bar);
  }
}

// Two leading digits are kept and the rest is rounded up: 123 becomes 130, 4567 becomes 4600, and
// 4600 stays. A count of 0 still gives 10, so the axis never has zero height.
TEST(Histogram, YMaximumRoundsUpTheLargestCount) {
  EXPECT_EQ(HistogramMaximum(0), 10);
  EXPECT_EQ(HistogramMaximum(57), 57);
  EXPECT_EQ(HistogramMaximum(123), 130);
  EXPECT_EQ(HistogramMaximum(4567), 4600);
  EXPECT_EQ(HistogramMaximum(4600), 4600);
}

TEST(Intensity, BinsOfValuesInTenths) {
  struct Case {
    int tenths, bin;
  } cases[] = {{0, 0},   {4, 0},   {7, 1},    {12, 1},   {14, 1},   {15, 2},   {49, 8},  {50, 9},
               {99, 13}, {100, 14}, {199, 14}, {250, 15}, {299, 15}, {300, 16}, {-250, 15}, {-7, 1}};
  // The sign is dropped, so -250 and 250 share bin 15. Bins are half a unit wide from 1.0 to 4.9,
  // one unit up to 9.9 and wider above: 4.9 falls in bin 8, 5.0 in bin 9. Bin 1 also takes 0.7,
  // although its legend starts at 1.0.
  for (const Case& c : cases) EXPECT_EQ(IntensityBin(c.tenths), c.bin) << c.tenths;
  EXPECT_EQ(IntensityLegend(0), "Differential Expression - n/a");
  EXPECT_EQ(IntensityLegend(1), "  1.0 - 1.4");
  EXPECT_EQ(IntensityLegend(8), "  4.5 - 4.9");
  EXPECT_EQ(IntensityLegend(9), "  5.0 - 5.9");
  EXPECT_EQ(IntensityLegend(13), "  9.0 - 9.9");
  EXPECT_EQ(IntensityLegend(14), "  10.0 - 20.0");
  EXPECT_EQ(IntensityLegend(16), "  30.0 - 100.0");
}

// Ten positions double the value: 10 gives 2 and 30 gives 2^3 = 8, with the sign carried over and
// 0 kept as 0. Position 70 would be 2^7 = 128 and is cut to 100. The way back from 100 gives 70,
// so positions just below the end, such as 67, do not return to themselves.
TEST(Slider, PositionsAndValuesBothWays) {
  struct Case {
    int position;
    double value;
  } cases[] = {{0, 0}, {30, 8}, {-30, -8}, {10, 2}, {-10, -2}, {70, 100}, {-70, -100}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(SliderValue(c.position), c.value) << c.position;
    EXPECT_EQ(SliderPosition(c.value), c.position) << c.value;
  }
  EXPECT_EQ(SliderPosition(3), 15);  // 15.8 truncated
  EXPECT_EQ(SliderPosition(-3), -15);
  EXPECT_DOUBLE_EQ(SliderValue(67), 100);  // 2^6.7 is above the limit
}

// The first digit is kept and the others become zeros, down or up: 101 gives 100 and 200, while
// 100 is already round. Zero gives 1 both ways, a value that still has a logarithm.
TEST(Axes, LeadingDigitRounding) {
  struct Case {
    long v, floor, ceiling;
  } cases[] = {{0, 1, 1}, {1, 1, 1}, {9, 9, 9}, {37, 30, 40}, {100, 100, 100}, {101, 100, 200}, {12345, 10000, 20000}};
  for (const Case& c : cases) {
    EXPECT_EQ(LeadingDigitFloor(c.v), c.floor) << c.v;
    EXPECT_EQ(LeadingDigitCeiling(c.v), c.ceiling) << c.v;
  }
}

TEST(Axes, DivisionAdjustment) {
  Division d = AdjustDivision(0, 100, 5);
  EXPECT_EQ(d.maximum, 100);
  EXPECT_EQ(d.division, 5);
  // A range of 3 cannot be cut into 5 whole steps, so the number of divisions falls to 3.
  d = AdjustDivision(0, 3, 5);
  EXPECT_EQ(d.maximum, 3);
  EXPECT_EQ(d.division, 3);
  // The range of 12 is widened to 15, the next multiple of 5, by raising the maximum to 13; the
  // minimum stays.
  d = AdjustDivision(-2, 10, 5);
  EXPECT_EQ(d.maximum, 13);
  EXPECT_EQ(d.division, 5);
}

TEST(Axes, LinearAndLogarithmicPixelMapping) {
  // The fields are minimum, maximum, first pixel, length in pixels and the logarithmic switch: 25
  // lies at 50 + 200 * 25 / 100 = 100.
  AxisMap linear{0, 100, 50, 200, false};
  double pixel = 0, value = 0;
  ASSERT_TRUE(linear.ToPixel(25, pixel));
  EXPECT_DOUBLE_EQ(pixel, 100);
  ASSERT_TRUE(linear.ToValue(250, value));
  EXPECT_DOUBLE_EQ(value, 100);
  AxisMap downward{-10, 10, 300, -200, false};  // a Y axis grows upward
  ASSERT_TRUE(downward.ToPixel(0, pixel));
  EXPECT_DOUBLE_EQ(pixel, 200);

  // Three decades share 300 pixels, so 1000, two decades above 10, lies at 200.
  AxisMap log{10, 10000, 0, 300, true};
  ASSERT_TRUE(log.ToPixel(1000, pixel));
  EXPECT_DOUBLE_EQ(pixel, 200);
  ASSERT_TRUE(log.ToValue(100, value));
  EXPECT_NEAR(value, 100, 1e-9);
  // Zero has no logarithm, yet the call succeeds and gives pixel 0, here the start of the axis.
  ASSERT_TRUE(log.ToPixel(0, pixel));
  EXPECT_EQ(pixel, 0);

  // Equal ends would mean dividing by zero, and a logarithmic axis cannot start at 0; both are
  // reported by false, so callers must test the result before using the pixel or value.
  AxisMap flat{5, 5, 0, 100, false};
  EXPECT_FALSE(flat.ToPixel(5, pixel));
  AxisMap badLog{0, 100, 0, 100, true};
  EXPECT_FALSE(badLog.ToValue(10, value));
}

TEST(Series, TimesInMinutesAndTheirTitle) {
  const std::vector<long> times = {0, 60, 120, 0, 60, 120};
  const std::vector<int> locations = {5, 5, 5, 9, 9, 9};
  // Rows come gene by gene, each block with the same times. The times are in seconds and the
  // divisor turns them into the unit of the title. Units are compared without regard to case, and
  // the final 0 sets no limit on the genes.
  const SeriesLayout layout = LayOutSeries(times, locations, {"minutes", "Minutes", "minutes", "", "", ""}, 0);
  EXPECT_TRUE(layout.consistent);
  EXPECT_EQ(layout.times, 3);
  EXPECT_EQ(layout.genes, 2);
  EXPECT_EQ(layout.divisor, 60);
  EXPECT_EQ(layout.xTitle, "Time (minutes)");
  std::vector<long> shown;
  for (long t : times) shown.push_back(t / layout.divisor);
  EXPECT_EQ(shown, (std::vector<long>{0, 1, 2, 0, 1, 2}));
}

TEST(Series, UnitsEarlierInTheListWinAndNoneGivesState) {
  const std::vector<long> times = {1, 2};
  const std::vector<int> locations = {1, 1};
  // The finer unit wins wherever it stands: minutes before hours, hours before days. An empty or
  // unknown unit gives "State".
  EXPECT_EQ(LayOutSeries(times, locations, {"HOURS", "minutes"}, 0).xTitle, "Time (minutes)");
  EXPECT_EQ(LayOutSeries(times, locations, {"HOURS", "days"}, 0).divisor, 3600);
  EXPECT_EQ(LayOutSeries(times, locations, {"", "minutes"}, 0).xTitle, "State");
  EXPECT_EQ(LayOutSeries(times, locations, {"fortnights", "x"}, 0).xTitle, "State");
}

TEST(Series, InconsistentBlocksAreFound) {
  const std::vector<int> oneLocation = {5, 5, 5, 9, 9, 9};
  // The second block has the right times in another order, which is enough to fail; the next case
  // changes location within a block.
  EXPECT_FALSE(LayOutSeries({0, 60, 120, 0, 120, 60}, oneLocation, {}, 0).consistent);
  EXPECT_FALSE(LayOutSeries({0, 60, 120, 0, 60, 120}, {5, 5, 5, 9, 7, 9}, {}, 0).consistent);
  EXPECT_TRUE(LayOutSeries({0, 60, 120, 0, 60, 120}, oneLocation, {}, 0).consistent);
}

TEST(Series, GenesCountAndTheirLimit) {
  std::vector<long> times;
  std::vector<int> locations;
  for (int g = 0; g < 201; ++g)
    for (int t = 0; t < 3; ++t) {
      times.push_back(t);
      locations.push_back(g + 1);
    }
  EXPECT_EQ(SeriesGeneCount(times), 201);
  // The 603 rows make 201 genes of 3 times each; the count reports them all, while the layout
  // stops at the limit.
  EXPECT_EQ(LayOutSeries(times, locations, {}, kMaxSeriesGenes).genes, 200);
}

TEST(ElementTexts, CoverageRatiosAndExpressions) {
  EXPECT_EQ(CoverageText("137"), "100");
  EXPECT_EQ(CoverageText("57"), "57");
  EXPECT_EQ(CoverageText(""), "");
  EXPECT_EQ(RatioTenthsText("25"), "2.5");
  // The text is a number of tenths, and 123.4 is cut to the limit of 100 on either side. Empty
  // input becomes "n/a" here but stays empty for the coverage.
  EXPECT_EQ(DiffExprText("1234"), "100.0");
  EXPECT_EQ(DiffExprText("-57"), "-5.7");
  EXPECT_EQ(DiffExprText("-4000"), "-100.0");
  EXPECT_EQ(DiffExprText(""), "n/a");
}

TEST(Overlays, BalanceAndRatioLabels) {
  EXPECT_EQ(BalanceLineLabel(2.0, 0), "CY5 = 2.0 CY3 + 0.0");
  EXPECT_EQ(BalanceLineLabel(0.5, -3.3), "CY5 = 0.5 CY3 - 3.3");
  // A slope below 1 is shown as its inverse, 1 / 0.2 = 5, and one above 1 as a negative number, so
  // the sign tells the two sides of the diagonal apart.
  EXPECT_EQ(RatioLineLabel(0.2), "5");
  EXPECT_EQ(RatioLineLabel(2), "-2");
  EXPECT_EQ(RatioLineLabel(1), "1");
  EXPECT_EQ(RatioLineLabel(10), "-10");
}

TEST(GeneGroups, RemovalListsHoldAtMost999Ids) {
  std::vector<long> ids(999);
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<long>(i + 1);
  EXPECT_EQ(GeneIdLists(ids).size(), 1u);
  ids.push_back(1000);
  const auto lists = GeneIdLists(ids);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[1], "(1000)");
  EXPECT_EQ(lists[0].substr(0, 6), "(1,2,3");
  // No ids give no list at all, rather than an empty pair of brackets.
  EXPECT_TRUE(GeneIdLists({}).empty());
}

TEST(GeneGroups, AnEntryIsAddedOncePerKindAndId) {
  GeneGroupList list;
  EXPECT_EQ(list.Add({"<New>", 0, kGeneGroup, -1, true}), 0);
  EXPECT_EQ(list.Add({"<Controls>", 1, kControlGenes, -1, true}), 1);
  EXPECT_EQ(list.Add({"Group one", 1, kGeneGroup, -1, true}), 2);
  // Kind and id decide, not the name: the call returns the position of the existing entry.
  // "<Controls>" has id 1 as well but is another kind, so it stays separate.
  EXPECT_EQ(list.Add({"Group one again", 1, kGeneGroup, -1, true}), 2);
  EXPECT_EQ(list.entries.size(), 3u);
}

}  // namespace
}  // namespace plotwell
