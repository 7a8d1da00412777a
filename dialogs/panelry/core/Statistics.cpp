/*
 * Gathers running sums for means and deviations, counts values in equal bins, and finds the peak
 * and the coverage range of such a histogram. Samples only change the sums and the count; the mean
 * and deviations are worked out when Compute or one of its variants is called, and they grow stale
 * when more samples follow. Both accumulators share one template for that step. The window
 * searches return inclusive pairs of bin numbers, in which a last bin below the first stands for
 * an empty range.
 */
#include <algorithm>
#include <cmath>

#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"

namespace panelry {

namespace {

// Two's-complement wrap-around on overflow, as the sums are specified.
int64_t WrapAdd(int64_t a, int64_t b) {
  // Signed overflow is undefined in C++, while unsigned addition wraps modulo 2^64, so the detour
  // through uint64_t is what makes the wrap-around dependable.
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t WrapSquare(int64_t x) {
  return static_cast<int64_t>(static_cast<uint64_t>(x) * static_cast<uint64_t>(x));
}

// Mean and both deviations from n, S and Q; shared by both accumulators.
template <class Acc>
int32_t ComputeMoments(Acc& a) {
  // Without samples nothing is computed and State stays as it was, which is how ComputeGeometric
  // recognizes an empty accumulator. Otherwise the result is Count - 1. Samples 2, 4 and 6 have
  // sum 12 and square sum 56: the mean is 4, StdDev is the root of 56/3 - 16, about 1.63,
  // SampleStdDev the root of 28 - 24, which is 2, and the function returns 2.
  if (a.Count == 0) return 0;
  const double n = a.Count;
  const double s = static_cast<double>(a.Sum);
  const double q = static_cast<double>(a.SumSquares);
  a.Mean = s / n;
  // Rounding can leave a variance of equal samples a little below zero.
  a.StdDev = std::sqrt(std::max(0.0, q / n - a.Mean * a.Mean));
  a.State = 6;
  if (a.Count > 1) {
    a.SampleStdDev = std::sqrt(std::max(0.0, q / (n - 1) - a.Mean * s / (n - 1)));
    return a.Count - 1;
  }
  // A single sample would make n - 1 zero, so the division above is avoided and the plain
  // deviation is taken over.
  a.SampleStdDev = a.StdDev;
  return 0;
}

}  // namespace

// --- CStatAccumulator ---

CStatAccumulator::CStatAccumulator() {
  Reset();
}

void CStatAccumulator::Reset() {
  // 3 marks sums that have not been evaluated; ComputeMoments sets 6. Adding samples later does
  // not set it back.
  State = 3;
  Sum = 0;
  SumSquares = 0;
  Count = 0;
  Mean = 0;
  StdDev = 0;
}

void CStatAccumulator::Add(int32_t x) {
  Add64(x);
}

void CStatAccumulator::Add64(int64_t x) {
  Sum = WrapAdd(Sum, x);
  SumSquares = WrapAdd(SumSquares, WrapSquare(x));
  Count += 1;
}

void CStatAccumulator::AddWithCount(int32_t x, int32_t n) {
  Sum = WrapAdd(Sum, x);
  SumSquares = WrapAdd(SumSquares, WrapSquare(x));
  Count += n;
}

// Keeps logarithms as integers, scaled by 10000 and cut off: 100 is added as 46051. Zero and
// negative values have no logarithm; they are dropped without being counted.
void CStatAccumulator::AddLog(int32_t x) {
  if (x <= 0) return;
  Add64(static_cast<int64_t>(std::log(static_cast<double>(x)) * 10000.0));
}

int32_t CStatAccumulator::Compute() {
  return ComputeMoments(*this);
}

int32_t CStatAccumulator::ComputeGeometric() {
  const int32_t result = Compute();
  // Undoes the scale and the logarithm of AddLog, so a mean of 46051 becomes about 99.99. The
  // check skips an empty accumulator. SampleStdDev is left on the scaled logarithmic basis.
  if (State == 6) {
    Mean = std::exp(Mean * 0.0001);
    StdDev = std::exp(StdDev * 0.0001);
  }
  return result;
}

// Replaces whatever was gathered before by the samples from first up to, but not including, last.
// For an empty range State stays 3 and the result is 0.
int32_t CStatAccumulator::ComputeFrom(const int32_t* first, const int32_t* last) {
  State = 3;
  Sum = 0;
  SumSquares = 0;
  Count = 0;
  for (const int32_t* p = first; p != last; ++p) Add(*p);
  return Compute();
}

// Sums and counts simply add up, so the result is the same as if all samples had gone into one
// accumulator.
int32_t CStatAccumulator::Merge(const CStatAccumulator& other) {
  Sum = WrapAdd(Sum, other.Sum);
  SumSquares = WrapAdd(SumSquares, other.SumSquares);
  Count += other.Count;
  return Compute();
}

// --- CRealStatAccumulator ---

CRealStatAccumulator::CRealStatAccumulator() {
  Reset();
}

void CRealStatAccumulator::Reset() {
  State = 3;
  Sum = 0;
  SumSquares = 0;
  Count = 0;
  Mean = 0;
  StdDev = 0;
}

void CRealStatAccumulator::Add(double x) {
  Count += 1;
  Sum += x;
  SumSquares += x * x;
}

int32_t CRealStatAccumulator::Compute() {
  return ComputeMoments(*this);
}

// --- CHistogram ---

CHistogram::CHistogram(int32_t binCount, double min, double max)
    : Bins(binCount > 0 ? binCount : 0, 0), BinCount(binCount > 0 ? binCount : 0), Min(min), Max(max) {}

double CHistogram::BinWidth() const {
  return (Max - Min) / BinCount;
}

int32_t CHistogram::BinIndex(double x) const {
  const double d = x - Min;
  // The cast cuts toward zero, which would put values just below Min into bin 0; the step below
  // moves them to -1. With Min 12 and width 21.6, 1.2 gives -0.5, cut to 0, then -1. The result is
  // not limited to existing bins, so callers must check it before indexing.
  int32_t index = static_cast<int32_t>(d / BinWidth());
  if (d < 0) index -= 1;
  return index;
}

void CHistogram::Clear() {
  std::fill(Bins.begin(), Bins.end(), 0);
}

// Both ends are inclusive and are clamped to the existing bins, so from -2 to 6 on five bins adds
// up bins 0 to 4. A range that is empty after clamping gives 0.
int32_t CHistogram::RangeSum(int32_t from, int32_t to) const {
  if (from < 0) from = 0;
  if (to > BinCount - 1) to = BinCount - 1;
  int32_t sum = 0;
  for (int32_t i = from; i <= to; ++i) sum += Bins[i];
  return sum;
}

// --- Window searches ---

std::pair<int32_t, int32_t> FindPeakWindow(const CHistogram& h, int32_t width) {
  const int32_t n = static_cast<int32_t>(h.Bins.size());
  if (h.Bins.empty() || width >= n) return {0, -1};
  int32_t best = 0;
  std::pair<int32_t, int32_t> result{0, width - 1};
  // The window that starts at n - width is left out, as the peak search
  // always did; results stay those of earlier runs.
  for (int32_t start = 0; start < n - width; ++start) {
    int32_t sum = 0;
    for (int32_t i = start; i < start + width; ++i) sum += h.Bins[i];
    // Only a larger sum replaces the best, so the leftmost of equal windows wins, and a histogram
    // of zeros keeps the first window.
    if (sum > best) {
      best = sum;
      result = {start, start + width - 1};
    }
  }
  return result;
}

// Averages the bin middles of the five-bin peak window, weighted by their counts, and turns that
// mean back into a bin number. Bins 0, 2, 6, 2, 0, 0 of width 10 from 0 give 250 / 10 = 25, which
// is bin 2.
int32_t PeakWindowMeanBin(const CHistogram& h) {
  const auto [first, last] = FindPeakWindow(h, 5);
  const double w = h.BinWidth();
  double total = 0, weighted = 0;
  for (int32_t i = first; i <= last; ++i) {
    const double lower = h.Min + i * w;
    const double upper = lower + w;
    total += h.Bins[i];
    weighted += h.Bins[i] * (lower + upper) / 2;
  }
  // An empty peak window has no mean position; the first bin stands for it.
  if (total <= 0) return 0;
  return static_cast<int32_t>(((weighted / total) - h.Min) / w);
}

// Widens the range by one bin on each side until it holds 95 percent of all counts, rounded down.
// For bins 0, 2, 6, 2, 0 and center 2 the threshold is 9: bin 2 alone has 6, bins 1 to 3 have 10,
// so the result is {1, 3}. A side that reaches the edge stays there while the other goes on.
std::pair<int32_t, int32_t> FindCoverageWindow(const CHistogram& h, int32_t center) {
  const int32_t total = h.RangeSum(0, h.BinCount - 1);
  const int32_t threshold = static_cast<int32_t>(total * 0.95);
  int32_t first = center, last = center;
  if (h.RangeSum(center, center) >= threshold) return {first, last};
  int32_t sum = 0;
  do {
    if (first > 0) --first;
    if (last < h.BinCount - 1) ++last;
    sum = h.RangeSum(first, last);
  } while (sum < threshold);
  return {first, last};
}

// Returns the number of failed checks, so 0 means that all held. The five bins from 12 to 120 are
// each 21.6 wide.
int32_t HistogramSelfTest() {
  CHistogram h(5, 12.0, 120.0);
  const double w = (h.Max - h.Min) * 0.2;
  const double W = h.BinWidth();
  auto lower = [&](int k) { return h.Min + k * W; };
  auto upper = [&](int k) { return k == 0 ? h.Min + w : lower(k) + W; };
  auto outside = [&](double x) { return x < h.Min || x > h.Max; };
  int32_t failed = 0;
  auto check = [&failed](bool ok) {
    if (!ok) ++failed;
  };
  check(w == 21.6);
  check(lower(0) == 12.0);
  check(upper(0) == lower(1));
  check(upper(4) == 120.0);
  check(upper(3) == lower(4));
  check(outside(h.Min - W));
  check(outside(h.Min + 6 * W));
  check(h.BinIndex(lower(0)) == 0);
  check(h.BinIndex(upper(0)) == 1);
  check(h.BinIndex(lower(1)) == 1);
  check(h.BinIndex(upper(1)) == 2);
  check(h.BinIndex(lower(4)) == 4);
  check(h.BinIndex(upper(4)) == 5);
  check(h.BinIndex(lower(0) - w / 2) == -1);
  check(h.BinIndex(lower(0) - w - w / 2) == -2);
  // Each round offers the five bin middles and one value beyond either end, which the index check
  // drops. Three rounds therefore leave 3 in each bin and 15 in all.
  for (int round = 0; round < 3; ++round) {
    std::vector<double> values;
    for (int k = 0; k < 5; ++k) values.push_back((lower(k) + upper(k)) / 2);
    values.push_back((lower(0) + upper(0)) / 2 - w);
    values.push_back((lower(4) + upper(4)) / 2 + w);
    for (double v : values) {
      const int32_t i = h.BinIndex(v);
      if (i >= 0 && i <= h.BinCount - 1) h.Bins[i] += 1;
    }
  }
  check(h.RangeSum(0, h.BinCount - 1) == 15);
  check(h.RangeSum(-2, h.BinCount + 1) == 15);
  bool allThree = true;
  for (int32_t c : h.Bins) allThree = allThree && c == 3;
  check(allThree);
  h.Clear();
  check(!(h.RangeSum(0, h.BinCount - 1) > 0));
  return failed;
}

// --- CPowerTerm ---

CPowerTerm::CPowerTerm(double coefficient, double exponent) : Coefficient(coefficient), Exponent(exponent) {}

// The power used is one more than the stored Exponent: coefficient 2, exponent 1 and x = 3 give 2
// * 3^2 = 18.
double CPowerTerm::Evaluate(double x) {
  return Coefficient * std::pow(x, Exponent + 1);
}

}  // namespace panelry
