#pragma once
// The best of several timed runs of some work, prepared before each, a time
// with the time of the plain pass it is held against, and the plain passes'
// own threads: nothing of the filters' band pool is in a floor.

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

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

// The processors this process may run on, at most 16, as many threads as
// the filters run.
inline int PlainThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int n = static_cast<int>(std::thread::hardware_concurrency());
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) n = std::min(n ? n : 1, CPU_COUNT(&set));
  return std::clamp(n, 1, 16);
}

// The rows split into one band a thread, each at least minRows long, the
// bands run on threads started for the pass.
template <class Band>
void PlainRowBands(int rows, int minRows, const Band& band) {
  const int threads = std::max(1, std::min(PlainThreads(), rows / std::max(1, minRows)));
  std::vector<std::thread> others;
  for (int i = 1; i < threads; ++i)
    others.emplace_back([&band, rows, threads, i] { band(rows * i / threads, rows * (i + 1) / threads); });
  band(0, rows / threads);
  for (std::thread& t : others) t.join();
}

}  // namespace duroviv::bench
