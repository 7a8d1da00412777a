#pragma once
// The best of several timed runs of some work, prepared before each.

#include <algorithm>
#include <chrono>
#include <functional>

namespace duroviv::bench {

inline double Best(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    prepare();
    const auto t0 = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace duroviv::bench
