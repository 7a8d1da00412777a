// The calculation library: the container's shape rules, counting, the
// chi-square of the four quadrant cells and its verdict against the critical
// values (checked against GSL's chi-square quantiles), and the array helpers.

#include <gsl/gsl_cdf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analysislib/Tallyon.h"

namespace {

using tallyon::vector2d;
using Grid = vector2d<vector2d<int>>;

// A 2 x 2 grid of 4 x 4 cells in which cell i holds counts[i] ones.
Grid Quadrants(const std::vector<int>& counts, int side = 2) {
  // Cells are numbered row by row, so on a grid of side 4 cell 5 is row 1, column 1. A cell has
  // room for 16 ones, so no count may be higher.
  Grid grid;
  tallyon::resize(grid, side, side, 4, 4, 0);
  for (int i = 0; i < side * side; ++i) {
    auto& cell = grid[i / side][static_cast<std::size_t>(i % side)];
    // Cells beyond the end of counts stay all zero.
    const int n = i < static_cast<int>(counts.size()) ? counts[static_cast<std::size_t>(i)] : 0;
    for (int e = 0; e < n; ++e) cell[e / 4][static_cast<std::size_t>(e % 4)] = 1;
  }
  return grid;
}

TEST(ChiSquare, CountsOfTheFourQuadrantCells) {
  struct Case {
    std::vector<int> counts;
    int side;
    double chi;
  } cases[] = {
      {{10, 10, 10, 10}, 2, 0.0},
      {{16, 0, 0, 0}, 2, 48.0},  // n 16, e 4: 144/4 + 3 * 16/4
      {{0, 0, 0, 0}, 2, 0.0},
      {{1, 2, 3, 4}, 2, 2.0},  // n 10, e 2.5: (2.25 + 0.25 + 0.25 + 2.25) / 2.5
      // On a 4 x 4 grid only the cells of the first two rows and columns count:
      // cells 0, 1, 4, 5 hold 8, 0, 0, 0; the others are ignored.
      {{8, 0, 9, 9, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 4, 24.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.counts));
    // The expected count e is a quarter of the ones in the four cells used. In the last case n is
    // 8 and e is 2: 36/2 + 3 * 4/2 = 24.
    EXPECT_DOUBLE_EQ(tallyon::ChiSquare(Quadrants(c.counts, c.side), 1), c.chi);
  }
}

TEST(ChiSquare, TwentyInOneCellOfCellsOfTwentyFive) {
  Grid grid;
  tallyon::resize(grid, 2, 2, 5, 5, 0);
  grid[0][0].setAll(7);
  grid[0][0].setSet(0, 0);  // 20 sevens left in cell (0, 0)
  EXPECT_EQ(tallyon::Quantity(grid, 7), 20);
  // n is 20 and e is 5, so 225/5 + 3 * 25/5 = 60.
  EXPECT_DOUBLE_EQ(tallyon::ChiSquare(grid, 7), 60.0);
  // No cell holds a 3, so the expected count is 0; the result has to be 0 and not the NaN of a
  // division by zero.
  EXPECT_DOUBLE_EQ(tallyon::ChiSquare(grid, 3), 0.0);
}

TEST(ChiSquare, VerdictAgainstTheCriticalValues) {
  struct Case {
    double confidence, chi;
    int cells;
    // 1000 means above the critical value, -1000 not above it, which includes NaN, and 0 means
    // there is no critical value for that confidence and cell count, as with 9 cells or 0.9499.
    tallyon::Truth verdict;
  } cases[] = {
      {0.95, 7.815, 4, -1000},  // equal is not above
      {0.95, 7.9, 4, 1000},           {0.95, 7.9, 9, 0},      {0.9499, 7.9, 4, 0},
      {0.95, 24.996, 16, -1000},      {0.95, 25.0, 16, 1000}, {0.99, 11.0, 4, -1000},
      {0.95, std::nan(""), 4, -1000}, {0.5, 100.0, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.confidence) + " " + std::to_string(c.chi) + " " + std::to_string(c.cells));
    EXPECT_EQ(tallyon::doesChiSquareConfirmNonRandom(c.confidence, c.chi, c.cells), c.verdict);
  }
}

TEST(ChiSquare, CriticalValuesAreTheChiSquareQuantilesToThreeDecimals) {
  for (double confidence : {0.90, 0.95, 0.975, 0.99})
    for (int cells : {4, 16}) {
      // Qinv takes the upper tail, and the degrees of freedom are one less than the cells: 0.95
      // with 4 cells asks for 0.05 at 3, about 7.8147, which rounds to 7.815.
      const double q = gsl_cdf_chisq_Qinv(1.0 - confidence, cells - 1);
      const double table = std::round(q * 1000.0) / 1000.0;
      SCOPED_TRACE(std::to_string(confidence) + " df " + std::to_string(cells - 1) + " " + std::to_string(table));
      EXPECT_EQ(tallyon::doesChiSquareConfirmNonRandom(confidence, table, cells), tallyon::kRandom);
      // The step of 0.0004 is smaller than one unit of the third decimal, so an entry that is off
      // by one fails: with 7.816 in place of 7.815, the value 7.8154 would still count as random.
      EXPECT_EQ(tallyon::doesChiSquareConfirmNonRandom(confidence, table + 0.0004, cells), tallyon::kNonRandom);
      EXPECT_EQ(tallyon::doesChiSquareConfirmNonRandom(confidence, table - 0.0004, cells), tallyon::kRandom);
    }
}

TEST(Vector2d, SetsFollowTheLengthOfSetZero) {
  vector2d<int> v;
  EXPECT_EQ(v.sizeEls(), 0);
  v.resizeSets(1);
  v.resizeEls(5);
  // New sets take their length from set 0, here 5. With no set 0 to follow, as below, they start
  // empty.
  v.resizeSets(3);
  EXPECT_EQ(v.sizeSets(), 3);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(v[s].size(), 5u) << s;

  vector2d<int> empty;
  empty.resizeSets(3);
  for (int s = 0; s < 3; ++s) EXPECT_TRUE(empty[s].empty());

  // Set 0 stands for all sets, also when another is longer.
  vector2d<int> ragged;
  ragged.resizeSets(2);
  ragged[0].assign(2, 4);
  ragged[1].assign(6, 4);
  EXPECT_EQ(ragged.sizeEls(), 2);
  // Only the first two elements of each set are counted, 2 + 2 = 4, although set 1 holds six.
  EXPECT_EQ(tallyon::quantity(ragged, 4), 4);
  // The number of sets doesn't change, yet the call still cuts set 1 down to the length of set 0.
  ragged.resizeSets(2);
  EXPECT_EQ(ragged[1].size(), 2u);

  // Copies are deep.
  vector2d<int> copy = v;
  copy.setAll(9);
  EXPECT_EQ(tallyon::quantity(v, 9), 0);
  EXPECT_EQ(tallyon::quantity(copy, 9), 15);
}

TEST(ArrayHelpers, MasksCountsAndRanges) {
  const double nan = std::nan("");
  std::vector<double> values{1.0, 2.5, 3.0, nan};
  // Filled with 7 so that an entry FillMask skipped would show. Values from 2.5 up give 1, and the
  // NaN gives 0 because its comparison is false.
  std::vector<int> mask(4, 7);
  EXPECT_EQ(tallyon::FillMask(values.data(), values.data() + 4, mask.data(), 2.5), 2);
  EXPECT_EQ(mask, (std::vector<int>{0, 1, 1, 0}));
  // The limit itself counts, so 1.0 and 2.5 make 2; the NaN doesn't count.
  EXPECT_EQ(tallyon::HowManyLess(values, 2.5), 2);
  // Works in place: values whose mask entry is 0 become 0, the NaN among them.
  EXPECT_EQ(tallyon::MapWithMask(values.data(), values.data() + 4, mask.data()), 0);
  EXPECT_EQ(values[0], 0.0);
  EXPECT_EQ(values[1], 2.5);
  EXPECT_EQ(values[3], 0.0);

  struct Case {
    std::vector<double> values;
    // With no values the range keeps its starting bounds, the largest double below and the
    // smallest normal positive one above, so lower exceeds upper. The all-negative case checks
    // that this small positive start doesn't remain as the upper bound.
    double lower, upper;
  } ranges[] = {
      {{5, 3}, 3, 5},
      {{-4, -9}, -9, -4},
      {{}, std::numeric_limits<double>::max(), 2.2250738585072014e-308},
  };
  for (const Case& c : ranges) {
    const auto r = tallyon::GetRange(c.values);
    EXPECT_EQ(r.lower, c.lower);
    EXPECT_EQ(r.upper, c.upper);
  }
  EXPECT_EQ(tallyon::ExprPosThreashold10, 17);
  EXPECT_EQ(tallyon::ExprNegThreashold10, -17);
  EXPECT_EQ(tallyon::StoBThreashold, 2.5);
  EXPECT_EQ(tallyon::PerCentAreaCutoff, 0.4);
}

}  // namespace
