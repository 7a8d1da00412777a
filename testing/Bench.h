#pragma once
// What every benchmark of the system shares: whether the machine is quiet
// enough for a ratio of timings to mean something, and the exit code that
// tells CTest that the run was skipped.

#include <functional>

namespace arrabel::testing {

// The share of all processors busy over half a second, from /proc/stat; 0
// when it cannot be read.
double BusyShare();

// True (after saying so) when other work keeps more than half of the
// processors busy: the benchmark then exits with kSkipped. The environment
// variable ARRABEL_BENCH_ANY_LOAD=1 measures on a busy machine all the same.
bool MachineBusy();

inline constexpr int kSkipped = 77;

// The best seconds of each of two passes over a few rounds, the two one
// after the other in every round so that both meet the same caches. A pass
// returns its seconds, negative on a failure, which ends the rounds: false.
bool BestOfRounds(int rounds, const std::function<double()>& first, const std::function<double()>& second,
                  double& bestFirst, double& bestSecond);

}  // namespace arrabel::testing
