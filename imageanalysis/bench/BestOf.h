#pragma once
// The best of several timed runs of some work, prepared before each, and
// the best ratio of a few tries against a limit.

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

// The seconds of one run of some work.
inline double Seconds(const std::function<void()>& work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A time and the time of the plain pass it is held against.
struct Timing {
  double time = 1e30, reference = 1;
  double Ratio() const { return time / reference; }
};

// The best of up to `tries` measurements, ending with the first that keeps
// the limit: a slow spell of the machine (another program's burst, pages
// being written back) spoils one try, a slow pass spoils every one.
inline Timing WithinLimit(int tries, double limit, const std::function<Timing()>& measure) {
  Timing best;
  for (int i = 0; i < tries && !(best.Ratio() <= limit); ++i) {
    const Timing t = measure();
    if (t.Ratio() < best.Ratio()) best = t;
  }
  return best;
}

}  // namespace duroviv::bench
