// The graphs' pure rules; the numbers are the ones the graph types and the
// options window show, so each is exact rather than approximate.

#include "graphing/plotwell/Rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <strings.h>

#include "graphing/plotwell/Library.h"

namespace plotwell {

// Cuts the tenths to a whole value, gives 1 to 9 a bar each and groups larger values by tens,
// mirrored around bar 19. For example 573 becomes 57, then 5 + 9 = 14, then bar 33, while -1000
// becomes bar 0.
int HistogramBar(int tenths) {
  if (tenths == 0) return -1;
  // The division drops toward zero, so 1 to 9 tenths on either side of zero still count, in bar
  // 19.
  const int a = std::clamp(tenths / 10, -100, 100);
  const int sign = a > 0 ? 1 : -1;
  int b = std::abs(a);
  if (b > 9) b = b / 10 + 9;
  return sign * b + 19;
}

// Reverses the folding of HistogramBar, so the two must change together with HistogramBarRange.
// Bar 33 gives (33 - 28) * 10 = 50 and reads "+50 to +59".
std::string HistogramBarLabel(int bar) {
  if (bar <= 0) return "-100";
  if (bar >= 38) return "+100";
  if (bar == 19) return "0";
  if (bar <= 9) {
    const long low = (10 - bar) * 10;
    return Format("-%ld to -%ld", low, low + 9);
  }
  if (bar <= 18) {
    const long v = 19 - bar;
    return Format("-%ld to -%ld.9", v, v);
  }
  if (bar <= 28) {
    const long v = bar - 19;
    return Format("+%ld to +%ld.9", v, v);
  }
  const long low = (bar - 28) * 10;
  return Format("+%ld to +%ld", low, low + 9);
}

// Counts from 100 up are rounded up to two leading digits: 1234 has four digits, so the step is
// 100 and the result 1300.
long HistogramMaximum(long largestCount) {
  if (largestCount <= 0) return 10;
  if (largestCount < 100) return largestCount;
  int digits = 0;
  for (long c = largestCount; c > 0; c /= 10) ++digits;
  long step = 1;
  for (int i = 0; i < digits - 2; ++i) step *= 10;
  return (largestCount + step - 1) / step * step;
}

std::optional<std::pair<int, int>> HistogramBarRange(int bar) {
  if (bar == 0) return std::pair{-1000, -1000};
  if (bar == 38) return std::pair{1000, 1000};
  if (bar == 19 || bar < 0 || bar > 38) return std::nullopt;
  // The distance from bar 19 picks the width: up to 9 a bar spans 10 tenths, beyond that 100. Bar
  // 33 has d = 14 and yields 500 to 599.
  const int d = std::abs(bar - 19);
  const int sign = bar > 19 ? 1 : -1;
  int low, high;
  if (d <= 9) {
    low = sign * 10 * d;
    high = low + sign * 9;
  } else {
    low = sign * 100 * (d - 9);
    high = low + sign * 99;
  }
  // Below zero the end farther from zero is the smaller one, so bar 5 comes out as -599 to -500.
  return std::pair{std::min(low, high), std::max(low, high)};
}

// Only the size counts, not the sign. Bins are 5 tenths wide from 10 to 49, 10 wide up to 99, then
// 100 wide: 37 gives 27 / 5 + 1 = 6, which IntensityLegend shows as 3.5 - 3.9.
int IntensityBin(int tenths) {
  const int a = std::abs(tenths);
  if (a == 0) return 0;
  if (a < 50) return (a - 10) / 5 + 1;
  if (a < 100) return (a - 50) / 10 + 9;
  if (a < 300) return (a - 100) / 100 + 14;
  return 16;
}

std::string IntensityLegend(int bin) {
  if (bin <= 0) return "Differential Expression - n/a";
  if (bin <= 8) {
    const double low = 1.0 + 0.5 * (bin - 1);
    return Format("  %0.1f - %0.1f", low, low + 0.4);
  }
  if (bin <= 13) {
    const double low = 5.0 + (bin - 9);
    return Format("  %0.1f - %0.1f", low, low + 0.9);
  }
  if (bin == 14) return Format("  %0.1f - %0.1f", 10.0, 20.0);
  if (bin == 15) return Format("  %0.1f - %0.1f", 20.0, 30.0);
  return "  30.0 - 100.0";
}

int IntensityColour(int bin) {
  static constexpr int kColours[17] = {1, 0, 8, 7, 6, 1, 3, 2, 5, 4, 9, 11, 10, 13, 14, 12, 15};
  return kColours[std::clamp(bin, 0, 16)];
}

// Ten positions double the value, so 30 gives 8. Position 70 would give 128, and the cap makes 67
// to 70 all mean 100.
double SliderValue(int position) {
  if (position == 0) return 0;
  const double v = std::pow(2.0, std::abs(position) / 10.0);
  return position > 0 ? std::min(v, 100.0) : std::max(-v, -100.0);
}

int SliderPosition(double value) {
  if (value == 0) return 0;
  // The formula below would put 100 at 66, short of the slider's end, so both limits are pinned.
  if (value == 100) return 70;
  if (value == -100) return -70;
  // Truncation can lose a little on the way back: 10 goes to 33, which SliderValue turns into
  // about 9.85.
  const int p = static_cast<int>(std::trunc(10 * std::log2(std::fabs(value))));
  return value > 0 ? p : -p;
}

namespace {
// The largest power of ten not above v, which must be positive. Testing v / p instead of p * 10
// keeps p from overflowing.
long LeadingPower(long v) {
  long p = 1;
  while (v / p >= 10) p *= 10;
  return p;
}
}  // namespace

long LeadingDigitFloor(long v) {
  if (v <= 0) v = 1;
  const long p = LeadingPower(v);
  return p * (v / p);
}

// 4700 has the power 1000 and gives 5000, where the floor gives 4000; 9500 carries over to 10000.
long LeadingDigitCeiling(long v) {
  if (v <= 0) v = 1;
  const long p = LeadingPower(v);
  return p * ((v + p - 1) / p);
}

// With 10 to 95 and a division of 20 the span of 85 needs five steps, so the maximum becomes 110.
Division AdjustDivision(double minimum, double maximum, double division) {
  const double span = maximum - minimum;
  if (division >= span) return {maximum, span};
  // A division of zero must not get past this test, or the maximum would turn into NaN.
  if (division > 0 && std::fmod(span, division) != 0)
    maximum = minimum + std::ceil(span / division) * division;
  return {maximum, division};
}

bool AxisMap::ToPixel(double value, double& pixel) const {
  if (logarithmic) {
    if (minimum <= 0 || maximum <= minimum || extent == 0) return false;
    // Zero and below have no logarithm; they go to pixel 0, not to the origin, and still count as
    // success.
    if (value <= 0) {
      pixel = 0;
      return true;
    }
    // For 1 to 1000 over 300 pixels a decade is 100 pixels, so 100 lies 200 pixels from the
    // origin.
    const double perDecade = extent / (std::log10(maximum) - std::log10(minimum));
    pixel = origin + perDecade * (std::log10(value) - std::log10(minimum));
    return true;
  }
  if (maximum == minimum || extent == 0) return false;
  pixel = origin + (value - minimum) * extent / (maximum - minimum);
  return true;
}

// The fields are overwritten even when the axis is refused, so Pixel may be used only after a true
// result.
bool PixelScale::Set(const AxisMap& map) {
  logarithmic_ = map.logarithmic;
  minimum_ = map.minimum;
  origin_ = map.origin;
  extent_ = map.extent;
  span_ = map.maximum - map.minimum;
  if (logarithmic_) {
    if (map.minimum <= 0 || map.maximum <= map.minimum || map.extent == 0) return false;
    logMinimum_ = std::log10(map.minimum);
    perDecade_ = map.extent / (std::log10(map.maximum) - logMinimum_);
    return true;
  }
  return span_ != 0 && map.extent != 0;
}

bool AxisMap::ToValue(double pixel, double& value) const {
  if (logarithmic) {
    if (minimum <= 0 || maximum <= minimum || extent == 0) return false;
    const double perDecade = extent / (std::log10(maximum) - std::log10(minimum));
    value = std::pow(10.0, (pixel - origin) / perDecade + std::log10(minimum));
    return true;
  }
  if (maximum == minimum || extent == 0) return false;
  value = minimum + (pixel - origin) * (maximum - minimum) / extent;
  return true;
}

// The first time that repeats marks the second gene: 0, 10, 20, 0, 10, 20 gives m = 3 and two
// genes. Rows left over after the last full gene are not counted.
int SeriesGeneCount(const std::vector<long>& times) {
  std::size_t m = 0;
  while (m < times.size() && std::find(times.begin(), times.begin() + static_cast<long>(m), times[m]) ==
                                 times.begin() + static_cast<long>(m))
    ++m;
  return m == 0 ? 0 : static_cast<int>(times.size() / m);
}

SeriesLayout LayOutSeries(const std::vector<long>& times, const std::vector<int>& locations,
                          const std::vector<std::string>& units, int maxGenes) {
  SeriesLayout layout;
  std::size_t m = 0;
  while (m < times.size() && std::find(times.begin(), times.begin() + static_cast<long>(m), times[m]) ==
                                 times.begin() + static_cast<long>(m))
    ++m;
  layout.times = static_cast<int>(m);
  if (m == 0) return layout;
  int n = static_cast<int>(times.size() / m);
  if (maxGenes > 0) n = std::min(n, maxGenes);
  layout.genes = n;
  for (int g = 0; g < n && layout.consistent; ++g)
    for (std::size_t t = 0; t < m; ++t) {
      const std::size_t row = static_cast<std::size_t>(g) * m + t;
      // A gene's rows must share one location and follow the first gene's times in the same order.
      // Locations therefore needs an entry for each row examined.
      if (locations[row] != locations[static_cast<std::size_t>(g) * m] || times[row] != times[t]) {
        layout.consistent = false;
        break;
      }
    }
  static constexpr const char* kUnits[] = {"", "seconds", "minutes", "hours", "days", "weeks"};
  static constexpr long kDivisors[] = {1, 1, 60, 3600, 86400, 604800};
  int best = -1;
  std::string bestText;
  for (std::size_t t = 0; t < m && t < units.size(); ++t)
    for (int u = 0; u < 6; ++u)
      if (strcasecmp(units[t].c_str(), kUnits[u]) == 0 && (best < 0 || u < best)) {
        best = u;
        bestText = units[t];
      }
  layout.divisor = best < 0 ? 1 : kDivisors[best];
  layout.xTitle = best <= 0 ? "State" : "Time (" + bestText + ")";
  return layout;
}

std::string CoverageText(const std::string& stored) {
  if (stored.empty()) return stored;
  return std::to_string(std::min(std::atol(stored.c_str()), 100L));
}

std::string RatioTenthsText(const std::string& stored) {
  if (stored.empty()) return stored;
  return Format("%.1f", std::atof(stored.c_str()) / 10.0);
}

std::string DiffExprText(const std::string& stored) {
  if (stored.empty()) return "n/a";
  return Format("%.1f", std::clamp(std::atol(stored.c_str()), -1000L, 1000L) / 10.0);
}

// The sign is printed apart from the number, so a negative intercept reads "- 3.5" and not "+
// -3.5".
std::string BalanceLineLabel(double coefficient, double intercept) {
  return Format("CY5 = %.1f CY3 %c %.1f", coefficient, intercept >= 0 ? '+' : '-', std::fabs(intercept));
}

// Ratios above 1 get a minus sign and the others are inverted, so 5 reads "-5" and 0.2 reads "5".
std::string RatioLineLabel(double ratio) {
  return Format("%.0f", ratio > 1 ? -ratio : 1 / ratio);
}

unsigned ColourOf(int code) {
  static constexpr unsigned kColours[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                            0x808000, 0x808080, 0x404040, 0x0000FF, 0x00FF00, 0x00FFFF,
                                            0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  return kColours[std::clamp(code, 0, 15)];
}

int SeriesColour(int index) {
  static constexpr int kCycle[15] = {12, 3, 1, 13, 2, 14, 5, 9, 4, 11, 8, 7, 6, 10, 0};
  // The second modulo brings negative indexes into the table: -1 becomes 14.
  return kCycle[((index % 15) + 15) % 15];
}

}  // namespace plotwell
