#pragma once
// The best time of a few rounds of a pass, in seconds.

#include <chrono>
#include <functional>

namespace spotline::bench {

inline double BestSeconds(int rounds, const std::function<void()>& pass) {
  double best = -1;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    pass();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (best < 0 || s < best) best = s;
  }
  return best;
}

}  // namespace spotline::bench
