#pragma once
// Accumulators of one series of values with their mean and spreads.

#include <cmath>
#include <cstdint>
#include <vector>

namespace duroviv {

template <class Sum, class Value>
struct BasicRunningStats {
  int State = 3;
  double Mean = 0, PopStdDev = 0, SampleStdDev = 0;
  Sum SumV = 0, SumSq = 0;
  std::int32_t Count = 0;

  void Reset() { *this = BasicRunningStats(); }
  void Add(Value x) {
    ++Count;
    SumV += x;
    SumSq += static_cast<Sum>(x) * x;
  }
  int Finish() {
    if (Count == 0) return 0;
    const double n = Count, s = static_cast<double>(SumV), q = static_cast<double>(SumSq);
    Mean = s / n;
    PopStdDev = std::sqrt(q / n - Mean * Mean);
    SampleStdDev = Count > 1 ? std::sqrt(q / (n - 1) - s * Mean / (n - 1)) : PopStdDev;
    State = 6;
    return 1;
  }
};

using RunningStats = BasicRunningStats<double, double>;

// 32-bit values into 64-bit sums, so a million values of 65535 fit.
struct IntRunningStats : BasicRunningStats<std::int64_t, std::int32_t> {
  int FinishList(const std::vector<std::int32_t>& values) {
    Reset();
    for (auto v : values) Add(v);
    return Finish();
  }
};

}  // namespace duroviv
