#pragma once
// Tallyon: the calculation library of the analysis and display programs. The
// subarray-by-element container vector2d, counting of a value in it, the
// chi-square test of whether flagged elements spread evenly over the four
// quadrant subarrays, four functions on arrays of reals, and the thresholds
// the image analysis reads. No state besides constants; nothing throws.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tallyon {

// A sequence of sets, each a sequence of T. Rectangular by convention: the
// length of set 0 stands for every set.
template <class T>
class vector2d {
 public:
  vector2d() = default;

  // The number of sets becomes n; then, when set 0 has entries, every set is
  // made exactly as long as set 0.
  void resizeSets(int n) {
    sets_.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    if (!sets_.empty() && !sets_[0].empty()) {
      const std::size_t length = sets_[0].size();
      for (auto& set : sets_) set.resize(length);
    }
  }
  // Every set becomes n long.
  void resizeEls(int n) {
    for (auto& set : sets_) set.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  }
  int sizeSets() const { return static_cast<int>(sets_.size()); }
  // The length of set 0; 0 without sets.
  int sizeEls() const { return sets_.empty() ? 0 : static_cast<int>(sets_[0].size()); }
  // Every entry of set i becomes value.
  void setSet(int i, const T& value) {
    for (auto& entry : sets_.at(static_cast<std::size_t>(i))) entry = value;
  }
  void setAll(const T& value) {
    for (auto& set : sets_)
      for (auto& entry : set) entry = value;
  }

  std::vector<T>& operator[](int i) { return sets_[static_cast<std::size_t>(i)]; }
  const std::vector<T>& operator[](int i) const { return sets_[static_cast<std::size_t>(i)]; }

 private:
  std::vector<std::vector<T>> sets_;
};

extern template class vector2d<int>;
extern template class vector2d<vector2d<int>>;

// The chi-square verdict: 1000 not random, -1000 random, 0 no decision.
using Truth = std::int32_t;
inline constexpr Truth kNonRandom = 1000;
inline constexpr Truth kRandom = -1000;

template <class T>
struct IPRange {
  T lower;
  T upper;
};

extern const std::int32_t ExprPosThreashold10;
extern const std::int32_t ExprNegThreashold10;
extern const double StoBThreashold;
extern const double PerCentAreaCutoff;

// Entries equal to value, each set walked as far as set 0's length.
int quantity(const vector2d<int>& v, int value);
// The same over every cell of the grid.
int Quantity(const vector2d<vector2d<int>>& grid, int value);
// Shapes the grid to sets x elements cells, each innerSets x innerElements
// entries of fill.
void resize(vector2d<vector2d<int>>& grid, int sets, int elements, int innerSets, int innerElements, int fill);
// Chi-square of the counts of value in the four cells (0,0), (0,1), (1,0),
// (1,1) against an even spread; 0 when none is counted.
double ChiSquare(const vector2d<vector2d<int>>& grid, int value);
// Compares chi with the critical value of the confidence (0.90, 0.95,
// 0.975 or 0.99 exactly) at 3 degrees of freedom (4 cells) or 15 (16 cells).
Truth doesChiSquareConfirmNonRandom(double confidence, double chi, int cells);
// mask[i] = 1 where first[i] >= threshold, else 0; the count of the latter.
int FillMask(const double* first, const double* end, int* mask, double threshold);
// Sets the values whose mask entry is 0 to 0.0; 0.
int MapWithMask(double* first, double* end, const int* mask);
// Values that are not at or above the threshold (a value that is not a
// number counts).
int HowManyLess(const std::vector<double>& values, double threshold);
// Smallest and largest value; an empty vector gives the largest finite
// double as lower and the smallest normal double as upper bound.
IPRange<double> GetRange(const std::vector<double>& values);

}  // namespace tallyon
