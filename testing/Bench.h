#pragma once
// What every benchmark of the system shares: whether the machine is quiet
// enough for a ratio of timings to mean something, the figures held against
// their limits (printed, and written for the run's table of benchmarks), the
// exit code of a run that was not measured, and the best or the medians of
// two passes over rounds.

#include <sql.h>

#include <functional>
#include <string>
#include <vector>

namespace arrabel::testing {

// The share of all processors busy over half a second, from /proc/stat; 0
// when it cannot be read.
double BusyShare();

// True (after saying so) when other work keeps more than half of the
// processors busy: the benchmark then exits with kSkipped. The environment
// variable ARRABEL_BENCH_ANY_LOAD=1 measures on a busy machine all the same.
// Every benchmark calls it first, which also counts the run for the table.
bool MachineBusy();

// The exit code of a run that measured nothing. CTest counts it as a failure
// (no benchmark declares it a skip code): a run that was not measured is no
// pass, so a retry that meets a busy machine cannot turn a failure green.
inline constexpr int kSkipped = 77;

// Says why the run measured nothing, notes it for the table and gives
// kSkipped to return from main.
int Skipped(const std::string& why);

// A figure held against its limit: printed with the limit and whether it
// holds, and written to the file that ARRABEL_BENCH_FIGURES names (the run's
// table of benchmarks, scripts/bench-phase). True when it holds.
bool AtMost(const std::string& figure, double value, double limit);
bool AtLeast(const std::string& figure, double value, double floor);

// A floor's way to the server, past the system's statement path: a text in
// the server's own language sent as it stands (no translation, no statement
// bookkeeping) through the platform's own server-text calls.
SQLRETURN PlainExecDirect(SQLHSTMT stmt, const std::string& serverText);
SQLRETURN PlainPrepare(SQLHSTMT stmt, const std::string& serverText);

// A floor's connection, past the system's connect: an environment of its own
// and the driver manager's SQLDriverConnect with the test's connect string
// (no waiting for freed handles, no session probe, no logical database),
// disconnected and freed at the end. A floor makes it before its clock.
class PlainConnection {
 public:
  PlainConnection();
  explicit PlainConnection(const std::string& connect);
  PlainConnection(const PlainConnection&) = delete;
  PlainConnection& operator=(const PlainConnection&) = delete;
  ~PlainConnection();
  SQLHDBC get() const { return connected_ ? dbc_ : nullptr; }
  explicit operator bool() const { return connected_; }

 private:
  SQLHENV env_ = nullptr;
  SQLHDBC dbc_ = nullptr;
  bool connected_ = false;
};

// A statement of a plain connection, allocated and freed by the driver
// manager alone.
class PlainStatement {
 public:
  explicit PlainStatement(SQLHDBC dbc);
  PlainStatement(const PlainStatement&) = delete;
  PlainStatement& operator=(const PlainStatement&) = delete;
  ~PlainStatement();
  SQLHSTMT get() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }

 private:
  SQLHSTMT stmt_ = nullptr;
};

// The steady clock's resolution in seconds, as the clock reports it.
double ClockResolution();

// True when a pass's seconds are a measurement: above the clock's
// resolution. Otherwise says so (a floor that took no time makes any ratio
// to it meaningless: 0, or without bound) and the run must fail.
bool TookTime(const std::string& pass, double seconds);

// A text of the system (in SQL Server's language) in the server's own, for a
// floor that runs the same statement as the product: translated before the
// floor's clock starts, so that the floor's timed work holds nothing of the
// product; a text asked for again is looked up, not translated again. Empty
// (after saying so) when it cannot be translated.
std::string ServerText(const std::string& sqlServerText);

// Waits, at most a minute, until the test server does nothing but answer
// this: a checkpoint written, no autovacuum worker and no other session busy.
// What earlier tests and the benchmark's own set-up left (dirty pages, dead
// rows of a bulk delete, a fresh table to analyse) is then not flushed or
// cleaned while the benchmark measures. False (after saying so) when it
// stayed busy.
bool WaitForQuietServer();

// The best seconds of each of two passes over a few rounds, the two one
// after the other in every round so that both meet the same caches. A pass
// returns its seconds, negative on a failure, which ends the rounds: false;
// so does a pass that took no time (TookTime).
bool BestOfRounds(int rounds, const std::function<double()>& first, const std::function<double()>& second,
                  double& bestFirst, double& bestSecond);

// The middle of the timings (the upper one of the two middles); 0 for none.
double Median(std::vector<double> timings);

// Runs two passes rounds times, taking turns at going first so that neither
// always meets what the other left behind, and gives the median of each. A
// pass returns its seconds, negative on a failure, which ends the rounds:
// false then, as after a pass that took no time (TookTime).
bool AlternatingMedians(int rounds, const std::function<double()>& first, const std::function<double()>& second,
                        double& medianFirst, double& medianSecond);

// As AlternatingMedians, and the median of each round's own ratio of first
// to second. The two passes of a round meet the same load on the machine, so
// this ratio holds where the load moves between rounds and a ratio of the
// two medians would pair timings taken under different loads.
bool AlternatingRatio(int rounds, const std::function<double()>& first, const std::function<double()>& second,
                      double& medianFirst, double& medianSecond, double& medianRatio);

}  // namespace arrabel::testing
