#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"

namespace {

using panelry::CHistogram;
using panelry::CRealStatAccumulator;
using panelry::CStatAccumulator;

TEST(StatAccumulator, EmptyAccumulatorComputesNothing) {
  CStatAccumulator a;
  a.Mean = 7;  // left from earlier use
  EXPECT_EQ(a.Compute(), 0);
  EXPECT_EQ(a.State, 3);
  a.Mean = 7;
  a.StdDev = 2;
  EXPECT_EQ(a.ComputeGeometric(), 0);
  EXPECT_EQ(a.Mean, 7);
  EXPECT_EQ(a.StdDev, 2);
}

struct MomentsCase {
  std::vector<int32_t> samples;
  int32_t result;
  double mean, stdDev, sampleStdDev;
};

TEST(StatAccumulator, MeanAndDeviationsOfSampleSets) {
  const MomentsCase cases[] = {
      {{42}, 0, 42, 0, 0},
      {{2, 4, 4, 4, 5, 5, 7, 9}, 7, 5, 2, std::sqrt(32.0 / 7)},
      {{-3, 3}, 1, 0, 3, std::sqrt(18.0)},
      {{1000000, 1000000, 1000000}, 2, 1000000, 0, 0},
  };
  for (const auto& c : cases) {
    CStatAccumulator a;
    for (int32_t x : c.samples) a.Add(x);
    EXPECT_EQ(a.Compute(), c.result);
    EXPECT_EQ(a.State, 6);
    EXPECT_DOUBLE_EQ(a.Mean, c.mean);
    EXPECT_NEAR(a.StdDev, c.stdDev, 1e-9);
    EXPECT_NEAR(a.SampleStdDev, c.sampleStdDev, 1e-9);

    CStatAccumulator from;
    EXPECT_EQ(from.ComputeFrom(c.samples.data(), c.samples.data() + c.samples.size()), c.result);
    EXPECT_DOUBLE_EQ(from.Mean, c.mean);
  }
}

TEST(StatAccumulator, ResetKeepsTheSampleDeviationAndComputesAgain) {
  CStatAccumulator a;
  for (int32_t x : {2, 4, 4, 4, 5, 5, 7, 9}) a.Add(x);
  a.Compute();
  const double sample = a.SampleStdDev;
  a.Reset();
  EXPECT_EQ(a.State, 3);
  EXPECT_EQ(a.Count, 0);
  EXPECT_EQ(a.Sum, 0);
  EXPECT_EQ(a.Mean, 0);
  EXPECT_EQ(a.SampleStdDev, sample);
  a.Add(10);
  a.Add(20);
  EXPECT_EQ(a.Compute(), 1);
  EXPECT_DOUBLE_EQ(a.Mean, 15);
}

TEST(StatAccumulator, MergeAndCountedSamplesAddToTheSums) {
  CStatAccumulator a, b;
  for (int32_t x : {2, 4, 4, 4}) a.Add(x);
  for (int32_t x : {5, 5, 7, 9}) b.Add(x);
  EXPECT_EQ(a.Merge(b), 7);
  EXPECT_DOUBLE_EQ(a.Mean, 5);
  EXPECT_NEAR(a.StdDev, 2, 1e-12);

  CStatAccumulator counted;
  counted.AddWithCount(12, 3);  // the sums take the value once
  EXPECT_EQ(counted.Count, 3);
  EXPECT_EQ(counted.Sum, 12);
  EXPECT_EQ(counted.SumSquares, 144);
  EXPECT_EQ(counted.Compute(), 2);
  EXPECT_DOUBLE_EQ(counted.Mean, 4);
}

TEST(StatAccumulator, SumsAreExactSixtyFourBitIntegers) {
  CStatAccumulator a;
  a.Add(INT32_MAX);
  a.Add(INT32_MAX);
  EXPECT_EQ(a.Sum, 2LL * INT32_MAX);
  EXPECT_EQ(a.SumSquares, 2LL * INT32_MAX * INT32_MAX);
  a.Add64(INT64_C(3037000500));
  EXPECT_EQ(a.Count, 3);
  EXPECT_EQ(a.Sum, 2LL * INT32_MAX + INT64_C(3037000500));

  CStatAccumulator wrapped;
  wrapped.Add64(INT64_C(1) << 32);  // its square is 2^64
  EXPECT_EQ(wrapped.SumSquares, 0);
  wrapped.Add64(INT64_MAX);
  EXPECT_EQ(wrapped.Sum, INT64_MIN + ((INT64_C(1) << 32) - 1));  // wrapped past the top
}

TEST(StatAccumulator, LogarithmicSamplesGiveGeometricStatistics) {
  CStatAccumulator a;
  a.AddLog(0);
  a.AddLog(-5);
  EXPECT_EQ(a.Count, 0);
  a.AddLog(1);
  EXPECT_EQ(a.Count, 1);
  EXPECT_EQ(a.Sum, 0);

  CStatAccumulator g;
  g.AddLog(10);
  g.AddLog(1000);
  EXPECT_EQ(g.Sum, 23025 + 69077);  // ln x in units of 0.0001, truncated
  EXPECT_EQ(g.ComputeGeometric(), 1);
  EXPECT_NEAR(g.Mean, std::exp(46051 / 10000.0), 1e-9);
  EXPECT_NEAR(g.Mean, 100, 0.01);
  EXPECT_NEAR(g.StdDev, std::exp(23026 / 10000.0), 0.01);  // a factor of 10 either way
}

TEST(RealStatAccumulator, MeanAndDeviationsOfRealSamples) {
  CRealStatAccumulator r;
  EXPECT_EQ(r.Compute(), 0);
  EXPECT_EQ(r.State, 3);
  for (double x : {0.5, 1.5, 2.5}) r.Add(x);
  EXPECT_EQ(r.Compute(), 2);
  EXPECT_DOUBLE_EQ(r.Mean, 1.5);
  EXPECT_NEAR(r.StdDev, std::sqrt(2.0 / 3), 1e-12);
  EXPECT_NEAR(r.SampleStdDev, 1, 1e-12);
}

TEST(RealStatAccumulator, EqualSamplesHaveNoDeviationDespiteRounding) {
  // 0.1 squared and summed rounds below the squared mean: the variance
  // would come out a little below zero, and its root not a number.
  CRealStatAccumulator r;
  for (int i = 0; i < 3; ++i) r.Add(0.1);
  r.Compute();
  EXPECT_FALSE(std::isnan(r.StdDev));
  EXPECT_FALSE(std::isnan(r.SampleStdDev));
  EXPECT_NEAR(r.StdDev, 0, 1e-7);
}

CHistogram WithCounts(std::vector<int32_t> counts, double min = 0, double max = 0) {
  CHistogram h(static_cast<int32_t>(counts.size()), min, max == 0 ? static_cast<double>(counts.size()) : max);
  h.Bins = std::move(counts);
  return h;
}

TEST(Histogram, BinIndexesOverTwelveToOneHundredTwenty) {
  const CHistogram h(5, 12.0, 120.0);
  EXPECT_DOUBLE_EQ(h.BinWidth(), 21.6);
  const std::pair<double, int32_t> cases[] = {{12.0, 0}, {33.6, 1}, {120.0, 5}, {1.2, -1}, {-9.6, -2}, {119.9, 4}};
  for (const auto& [x, index] : cases) EXPECT_EQ(h.BinIndex(x), index) << x;
}

TEST(Histogram, RangeSumsAreClampedToTheBins) {
  CHistogram h = WithCounts({1, 2, 3, 4, 5});
  EXPECT_EQ(h.RangeSum(-2, 99), h.RangeSum(0, h.BinCount - 1));
  EXPECT_EQ(h.RangeSum(0, 4), 15);
  EXPECT_EQ(h.RangeSum(1, 2), 5);
  EXPECT_EQ(h.RangeSum(3, 2), 0);
  h.Clear();
  EXPECT_EQ(h.BinCount, 5);
  EXPECT_EQ(h.RangeSum(0, 4), 0);
}

TEST(Histogram, PeakWindows) {
  struct Case {
    std::vector<int32_t> counts;
    int32_t width;
    std::pair<int32_t, int32_t> window;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0}, 2, {0, 1}},  // nothing counted: the first window
      {{1, 5, 5, 1, 0, 0}, 2, {1, 2}},  // the largest sum
      {{1, 2, 3}, 3, {0, -1}},          // the width does not fit
      {{3, 0, 3, 0}, 1, {0, 0}},        // the first of two equal peaks
      {{0, 0, 0, 1, 9}, 2, {2, 3}},     // the window at the very end is never taken
      {{}, 1, {0, -1}},                 // no bins
  };
  for (const auto& c : cases) {
    CHistogram h = WithCounts(c.counts);
    EXPECT_EQ(panelry::FindPeakWindow(h, c.width), c.window);
  }
}

TEST(Histogram, PeakWindowMeanBinIsInBinsFromMin) {
  // Bins of width 2 from 10: the peak window of five is bins 0..4, its
  // weighted centre (3*17 + 1*19) / 4 = 17.5, i.e. 3.75 bins from Min.
  CHistogram h = WithCounts({0, 0, 0, 3, 1, 0, 0, 0, 0}, 10, 28);
  EXPECT_EQ(panelry::FindPeakWindow(h, 5), std::make_pair(0, 4));
  EXPECT_EQ(panelry::PeakWindowMeanBin(h), 3);
  // No counts at all: the first bin rather than a division by zero.
  CHistogram empty = WithCounts({0, 0, 0, 0, 0, 0, 0}, 10, 24);
  EXPECT_EQ(panelry::PeakWindowMeanBin(empty), 0);
}

TEST(Histogram, CoverageWindows) {
  struct Case {
    std::vector<int32_t> counts;
    int32_t center;
    std::pair<int32_t, int32_t> window;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0}, 2, {2, 2}},                  // nothing counted
      {{0, 0, 100, 0, 0}, 2, {2, 2}},                // all in the centre
      {{10, 10, 60, 10, 10}, 2, {0, 4}},             // 80 of 100 in 1..3: one step more
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, {0, 8}},   // left edge: grows right only, to 9 of 10
      {{0, 0, 0, 0, 0, 0, 5, 90, 5, 0}, 7, {6, 8}},  // 95 reached with one bin either side
      {{50, 0, 0, 0, 50}, 4, {0, 4}},                // at the right edge it grows left only
  };
  for (const auto& c : cases) {
    CHistogram h = WithCounts(c.counts);
    EXPECT_EQ(panelry::FindCoverageWindow(h, c.center), c.window);
  }
}

TEST(Histogram, SelfTestPassesInDoublePrecision) {
  EXPECT_EQ(panelry::HistogramSelfTest(), 0);
}

TEST(PowerTerm, EvaluatesTheCoefficientTimesThePowerOneAboveTheExponent) {
  panelry::CPowerTerm square(3.0, 1.0);
  EXPECT_DOUBLE_EQ(square.Evaluate(2.0), 12.0);
  panelry::CPowerTerm linear(0.5, 0.0);
  EXPECT_DOUBLE_EQ(linear.Evaluate(8.0), 4.0);
  panelry::CPowerTerm root(1.0, -0.5);
  EXPECT_DOUBLE_EQ(root.Evaluate(9.0), 3.0);
}

}  // namespace
