#pragma once
// What every benchmark of the system shares: whether the machine is quiet
// enough for a ratio of timings to mean something, the exit code that tells
// CTest that the run was skipped, and the best or the medians of two passes
// over rounds.

#include <functional>
#include <vector>

namespace arrabel::testing {

// The share of all processors busy over half a second, from /proc/stat; 0
// when it cannot be read.
double BusyShare();

// True (after saying so) when other work keeps more than half of the
// processors busy: the benchmark then exits with kSkipped. The environment
// variable ARRABEL_BENCH_ANY_LOAD=1 measures on a busy machine all the same.
bool MachineBusy();

inline constexpr int kSkipped = 77;

// Waits, at most a minute, until the test server does nothing but answer
// this: a checkpoint written, no autovacuum worker and no other session busy.
// What earlier tests and the benchmark's own set-up left (dirty pages, dead
// rows of a bulk delete, a fresh table to analyse) is then not flushed or
// cleaned while the benchmark measures. False (after saying so) when it
// stayed busy.
bool WaitForQuietServer();

// The best seconds of each of two passes over a few rounds, the two one
// after the other in every round so that both meet the same caches. A pass
// returns its seconds, negative on a failure, which ends the rounds: false.
bool BestOfRounds(int rounds, const std::function<double()>& first, const std::function<double()>& second,
                  double& bestFirst, double& bestSecond);

// The middle of the timings (the upper one of the two middles); 0 for none.
double Median(std::vector<double> timings);

// Runs two passes rounds times, taking turns at going first so that neither
// always meets what the other left behind, and gives the median of each. A
// pass returns its seconds, negative on a failure, which ends the rounds:
// false then.
bool AlternatingMedians(int rounds, const std::function<double()>& first, const std::function<double()>& second,
                        double& medianFirst, double& medianSecond);

// As AlternatingMedians, and the median of each round's own ratio of first
// to second. The two passes of a round meet the same load on the machine, so
// this ratio holds where the load moves between rounds and a ratio of the
// two medians would pair timings taken under different loads.
bool AlternatingRatio(int rounds, const std::function<double()>& first, const std::function<double()>& second,
                      double& medianFirst, double& medianSecond, double& medianRatio);

}  // namespace arrabel::testing
