#pragma once
// The graphs' rules that need neither window nor database: histogram bars
// and their labels, intensity bins, the expression slider's scale, axis
// rounding, pixel mapping, the series layout and the element texts.

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plotwell {

inline constexpr int kHistogramBars = 39;
inline constexpr int kMaxGraphPoints = 31999;
inline constexpr int kMaxSeriesGenes = 200;

// The bar of a differential expression in tenths; -1 for 0, which counts nowhere.
int HistogramBar(int tenths);
std::string HistogramBarLabel(int bar);
// The Y maximum for the largest bar count (10 for all bars empty).
long HistogramMaximum(long largestCount);
// The range of tenths that a click on the bar opens; none for bar 19.
std::optional<std::pair<int, int>> HistogramBarRange(int bar);

// The intensity set (0..16) of a differential expression in tenths.
int IntensityBin(int tenths);
std::string IntensityLegend(int bin);
int IntensityColour(int bin);

// The slider's positions -70..70 and the values -100..100 they stand for.
double SliderValue(int position);
int SliderPosition(double value);

// Leading-digit rounding of a positive whole number (0 or less counts as 1).
long LeadingDigitFloor(long v);
long LeadingDigitCeiling(long v);

// A range's division: d shrinks to the span, or the maximum grows to the
// next multiple of d above the minimum.
struct Division {
  double maximum;
  double division;
};
Division AdjustDivision(double minimum, double maximum, double division);

// One axis of the plot area: its data range and where it lies in pixels
// (origin = the pixel of the minimum, extent signed toward the maximum).
struct AxisMap {
  double minimum = 0, maximum = 1;
  double origin = 0, extent = 1;
  bool logarithmic = false;
  // The pixel of a value and back; false for a degenerate axis.
  bool ToPixel(double value, double& pixel) const;
  bool ToValue(double pixel, double& value) const;
};

// ToPixel with the axis's own logarithms taken once, for a pass over many
// values (a paint or a hit test of tens of thousands of points): the same
// arithmetic, so the same pixels.
class PixelScale {
 public:
  // False for a degenerate axis, as ToPixel.
  bool Set(const AxisMap& map);
  double Pixel(double value) const {
    if (!logarithmic_) return origin_ + (value - minimum_) * extent_ / span_;
    return value <= 0 ? 0 : origin_ + perDecade_ * (std::log10(value) - logMinimum_);
  }

 private:
  bool logarithmic_ = false;
  double minimum_ = 0, origin_ = 0, extent_ = 1, span_ = 1, perDecade_ = 1, logMinimum_ = 0;
};

// The layout of a series result: m time points per gene, n genes.
struct SeriesLayout {
  int times = 0;
  int genes = 0;
  bool consistent = true;
  long divisor = 1;
  std::string xTitle;  // "Time (minutes)" or "State"
};
// times, locations and units by row; the layout of the first maxGenes genes
// (all when maxGenes is 0).
SeriesLayout LayOutSeries(const std::vector<long>& times, const std::vector<int>& locations,
                          const std::vector<std::string>& units, int maxGenes);
// The genes the rows hold before any limit.
int SeriesGeneCount(const std::vector<long>& times);

// The element information's texts of stored values.
std::string CoverageText(const std::string& stored);
std::string RatioTenthsText(const std::string& stored);
std::string DiffExprText(const std::string& stored);

// "CY5 = 2.0 CY3 + 0.0".
std::string BalanceLineLabel(double coefficient, double intercept);
// The label of a ratio line ("2", "-5", "5" for 0.2).
std::string RatioLineLabel(double ratio);

// The colour of an engine colour code 0..15 as 0xRRGGBB.
unsigned ColourOf(int code);
// The series colour cycle by gene index.
int SeriesColour(int index);

}  // namespace plotwell
