// The counting, chi-square and array functions of the calculation library.
// The critical values are the standard upper quantiles of the chi-square
// distribution to three decimals; only 3 and 15 degrees of freedom are used.

#include "analysislib/Tallyon.h"

#include <algorithm>
#include <limits>

namespace tallyon {

// Counts how often a value occurs in nested grids, turns the counts of a two by two block into a
// chi-square statistic and compares that with a table of critical values. The array functions work
// apart from this: FillMask marks the elements that reach a threshold, and MapWithMask can then
// zero the unmarked ones of an array of the same length.
template class vector2d<int>;
template class vector2d<vector2d<int>>;

const std::int32_t ExprPosThreashold10 = 17;
const std::int32_t ExprNegThreashold10 = -17;
const double StoBThreashold = 2.5;
const double PerCentAreaCutoff = 0.4;

namespace {

struct CriticalRow {
  double confidence;
  double df1, df2, df3, df15;
};

constexpr CriticalRow kCritical[] = {
    {0.90, 2.706, 4.605, 6.251, 22.307},
    {0.95, 3.841, 5.991, 7.815, 24.996},
    {0.975, 5.024, 7.378, 9.348, 27.488},
    {0.99, 6.635, 9.21, 11.345, 30.578},
};

}  // namespace

int quantity(const vector2d<int>& v, int value) {
  const int length = v.sizeEls();
  int count = 0;
  for (int s = 0; s < v.sizeSets(); ++s) {
    const auto& set = v[s];
    // A set may be shorter or longer than sizeEls(); the smaller bound keeps the index inside the
    // set.
    const int n = std::min(length, static_cast<int>(set.size()));
    for (int e = 0; e < n; ++e) count += set[static_cast<std::size_t>(e)] == value;
  }
  return count;
}

int Quantity(const vector2d<vector2d<int>>& grid, int value) {
  const int length = grid.sizeEls();
  int count = 0;
  for (int s = 0; s < grid.sizeSets(); ++s) {
    const auto& set = grid[s];
    const int n = std::min(length, static_cast<int>(set.size()));
    for (int e = 0; e < n; ++e) count += quantity(set[static_cast<std::size_t>(e)], value);
  }
  return count;
}

void resize(vector2d<vector2d<int>>& grid, int sets, int elements, int innerSets, int innerElements, int fill) {
  grid.resizeSets(sets);
  grid.resizeEls(elements);
  for (int s = 0; s < grid.sizeSets(); ++s)
    for (auto& cell : grid[s]) {
      cell.resizeSets(innerSets);
      cell.resizeEls(innerElements);
      cell.setAll(fill);
    }
}

// Measures the counts against an even spread, where each of the four cells expects a quarter of
// the total. Counts of 10, 20, 30 and 40 expect 25 each and give (225 + 25 + 25 + 225) / 25 = 20.
// A cell the grid lacks counts as 0.
double ChiSquare(const vector2d<vector2d<int>>& grid, int value) {
  double counts[4] = {};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c)
      if (r < grid.sizeSets() && c < static_cast<int>(grid[r].size()))
        counts[r * 2 + c] = quantity(grid[r][static_cast<std::size_t>(c)], value);
  const double n = counts[0] + counts[1] + counts[2] + counts[3];
  // With no occurrences the expected count would be 0 and the division below undefined.
  if (n < 1) return 0;
  const double e = n * 0.25;
  double chi = 0;
  for (double c : counts) chi += (c - e) * (c - e) / e;
  return chi;
}

Truth doesChiSquareConfirmNonRandom(double confidence, double chi, int cells) {
  for (const CriticalRow& row : kCritical) {
    // The level must equal a tabled one exactly; another level ends at the final return of 0.
    if (row.confidence != confidence) continue;
    double critical;
    if (cells == 4)
      critical = row.df3;
    else if (cells == 16)
      critical = row.df15;
    else
      return 0;
    return chi > critical ? kNonRandom : kRandom;
  }
  return 0;
}

// The mask needs room for one int per input value. NaN fails the comparison, so it gets 0 and
// counts as below, as in HowManyLess.
int FillMask(const double* first, const double* end, int* mask, double threshold) {
  int below = 0;
  for (; first != end; ++first, ++mask) {
    const bool atOrAbove = *first >= threshold;
    *mask = atOrAbove ? 1 : 0;
    below += !atOrAbove;
  }
  return below;
}

int MapWithMask(double* first, double* end, const int* mask) {
  for (; first != end; ++first, ++mask)
    if (*mask == 0) *first = 0.0;
  return 0;
}

int HowManyLess(const std::vector<double>& values, double threshold) {
  return static_cast<int>(std::count_if(values.begin(), values.end(), [&](double v) { return !(v >= threshold); }));
}

IPRange<double> GetRange(const std::vector<double>& values) {
  IPRange<double> range{std::numeric_limits<double>::max(), std::numeric_limits<double>::min()};
  if (values.empty()) return range;
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  return {*lo, *hi};
}

}  // namespace tallyon
