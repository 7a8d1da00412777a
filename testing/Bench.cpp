/*
 * Decides whether a benchmark may measure, times pairs of passes and holds the resulting figures
 * against limits. MachineBusy comes first and relies on BusyShare; the passes then go through
 * BestOfRounds or AlternatingRatio, and the results to AtMost or AtLeast, which report through
 * Hold and Note. A comparison floor can use PlainConnection, PlainStatement and ServerText to run
 * the same SQL with less around it. Negative seconds mean a failed pass throughout, and a figure
 * left at -1 never holds. The run counter and the translated texts last for the whole process.
 */
#include "testing/Bench.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include <sqlext.h>

#include "platform/core/sqlserver/Translator.h"
#include "testing/Testing.h"

namespace arrabel::testing {

// The counters in /proc/stat only grow, so the share comes from two samples half a second apart.
// If the total rises by 400 and the busy part by 300, the result is 0.75. Each call therefore
// blocks for that half second.
double BusyShare() {
  auto sample = [](unsigned long long& busy, unsigned long long& total) {
    std::FILE* f = std::fopen("/proc/stat", "r");
    if (!f) return false;
    unsigned long long v[8] = {};
    const int n = std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4],
                              &v[5], &v[6], &v[7]);
    std::fclose(f);
    // Idle is the fourth number, so fewer than four cannot give a share. Later fields that are
    // absent stay 0 from the initialiser.
    if (n < 4) return false;
    total = 0;
    for (unsigned long long x : v) total += x;
    busy = total - v[3] - v[4];  // all but idle and waiting for I/O
    return true;
  };
  unsigned long long b0, t0, b1, t1;
  if (!sample(b0, t0)) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The values are unsigned: without this check an unchanged total would divide by zero and a
  // smaller one would wrap to a huge number.
  if (!sample(b1, t1) || t1 <= t0) return 0;
  return double(b1 - b0) / double(t1 - t0);
}

namespace {

// One line of the run's table file: the program, what happened and its
// fields, tab-separated. Several runs of one program append to the file.
void Note(const std::string& event, const std::string& fields) {
  const char* path = std::getenv("ARRABEL_BENCH_FIGURES");
  if (!path || !*path) return;
  std::FILE* f = std::fopen(path, "a");
  if (!f) {
    std::fprintf(stderr, "cannot write the benchmark figures to %s\n", path);
    return;
  }
  std::string line = std::string(program_invocation_short_name) + "\t" + event;
  // An event without fields gets no trailing tab, so a run's line has just two columns.
  if (!fields.empty()) line += "\t" + fields;
  std::fprintf(f, "%s\n", line.c_str());
  std::fclose(f);
}

// Three significant digits, for display only; the comparison uses the full value. A figure of
// 1.504 against a limit of 1.5 thus prints 1.5 on both sides and still fails.
std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

// Only reports: the caller has already worked out the verdict, and it is returned unchanged so
// that AtMost and AtLeast can pass it on.
bool Hold(const std::string& figure, double value, const char* relation, double limit, bool holds) {
  std::printf("%s: %s (%s %s): %s%s\n", figure.c_str(), Number(value).c_str(), relation, Number(limit).c_str(),
              holds ? "holds" : "FAILS",
              std::isfinite(value) ? "" : " (a ratio to a pass that took no measurable time)");
  std::fflush(stdout);
  Note("figure",
       figure + "\t" + Number(value) + "\t" + relation + "\t" + Number(limit) + "\t" + (holds ? "holds" : "fails"));
  return holds;
}

}  // namespace

int Skipped(const std::string& why) {
  std::printf("%s: not measured\n", why.c_str());
  std::fflush(stdout);
  Note("skipped", why);
  return kSkipped;
}

bool AtMost(const std::string& figure, double value, double limit) {
  // A figure that was not measured (negative), not a number or without bound
  // (a ratio to a pass that took no time) holds nothing.
  return Hold(figure, value, "at most", limit, std::isfinite(value) && value >= 0 && value <= limit);
}

bool AtLeast(const std::string& figure, double value, double floor) {
  // The finite test matters most here, since an infinite ratio would otherwise clear any floor.
  return Hold(figure, value, "at least", floor, std::isfinite(value) && value >= 0 && value >= floor);
}

bool MachineBusy() {
  // Some benchmarks ask again after measuring; the run is counted once.
  static bool counted = false;
  // Noted before the load is looked at, so a run that is then skipped is counted too.
  if (!counted) Note("run", "");
  counted = true;
  // The benchmark runs alone among the tests, not alone on the machine.
  // ARRABEL_BENCH_ANY_LOAD=1 measures anyway (a rough figure while developing).
  if (const char* any = std::getenv("ARRABEL_BENCH_ANY_LOAD"); any && std::string(any) == "1") return false;
  // Exactly half is still accepted. An unreadable /proc/stat gives 0 and so lets the benchmark
  // run.
  if (const double busy = BusyShare(); busy > 0.5) {
    char why[96];
    std::snprintf(why, sizeof why, "%.0f%% of the processors are busy with other work", busy * 100);
    Skipped(why);
    return true;
  }
  return false;
}

SQLRETURN PlainExecDirect(SQLHSTMT stmt, const std::string& serverText) {
  return platform::odbc::ExecDirectServerText(stmt, serverText);
}

SQLRETURN PlainPrepare(SQLHSTMT stmt, const std::string& serverText) {
  return platform::odbc::PrepareServerText(stmt, serverText);
}

PlainConnection::PlainConnection() : PlainConnection(ConnectString()) {}

// Does not throw when ODBC refuses: each failure prints a line and leaves connected_ false, so
// get() gives null. Callers test the object before using it.
PlainConnection::PlainConnection(const std::string& connect) {
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) {
    env_ = nullptr;
    std::printf("plain connection: no environment\n");
    return;
  }
  // ODBC wants the version declared before a connection handle can be allocated from the
  // environment.
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
    dbc_ = nullptr;
    std::printf("plain connection: no connection handle\n");
    return;
  }
  SQLCHAR out[1024];
  SQLSMALLINT outLength = 0;
  connected_ = SQL_SUCCEEDED(
      SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connect.c_str())),
                       static_cast<SQLSMALLINT>(connect.size()), out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT));
  if (!connected_) {
    // Zeroed, so that the line below prints empty strings if there is no diagnostic record to
    // fetch.
    SQLCHAR state[6] = {}, text[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(SQL_HANDLE_DBC, dbc_, 1, state, &native, text, sizeof text, &length);
    std::printf("plain connection refused: [%s] %s\n", reinterpret_cast<char*>(state), reinterpret_cast<char*>(text));
  }
}

// The disconnect comes first because ODBC refuses to free a connection handle that is still
// connected. A refused connection still has its handle, which is freed without a disconnect.
PlainConnection::~PlainConnection() {
  if (connected_) SQLDisconnect(dbc_);
  if (dbc_) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  // The environment stays: the disconnected session waits in the driver
  // manager's pool, which the driver would otherwise leave holding a freed one.
}

// Accepts the null that a refused PlainConnection gives and stays empty. Destroy it before its
// connection, since SQLDisconnect frees the statements that are still open on it.
PlainStatement::PlainStatement(SQLHDBC dbc) {
  if (!dbc || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_))) stmt_ = nullptr;
}

PlainStatement::~PlainStatement() {
  if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

double ClockResolution() {
  using Clock = std::chrono::steady_clock;
  return double(Clock::period::num) / double(Clock::period::den);
}

bool TookTime(const std::string& pass, double seconds) {
  // Strictly above: a pass of exactly one tick does not count as measured.
  if (seconds > ClockResolution()) return true;
  std::printf("%s took no measurable time (%g s, the clock's resolution %g s): no ratio to it means anything\n",
              pass.c_str(), seconds, ClockResolution());
  std::fflush(stdout);
  return false;
}

std::string ServerText(const std::string& sqlServerText) {
  // Kept, so that a floor that asks for the same text each round translates
  // it once, on its first: later rounds only look it up.
  static std::map<std::string, std::string> translated;
  if (auto found = translated.find(sqlServerText); found != translated.end()) return found->second;
  const platform::sqlserver::Translation t = platform::sqlserver::Translate(sqlServerText);
  if (!t.ok) {
    std::printf("not translated (%s): %s\n", t.error.c_str(), sqlServerText.c_str());
    // A failure is not kept, so asking again for the same text translates and reports again.
    return {};
  }
  return translated[sqlServerText] = t.sql;
}

bool WaitForQuietServer() {
  Psql("CHECKPOINT");
  // Set after the checkpoint, whose own duration is not part of the minute.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    std::string busy;
    // Leaves out this query's own session, which would otherwise always count as active. If the
    // query itself fails, the wait ends at once with false.
    if (Psql("SELECT count(*) FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND (backend_type = 'autovacuum "
             "worker' OR (backend_type = 'client backend' AND state = 'active'))",
             &busy) != 0)
      return false;
    if (std::atoi(busy.c_str()) == 0) return true;
    if (std::chrono::steady_clock::now() > deadline) {
      std::printf("the test server stayed busy with %d other sessions\n", std::atoi(busy.c_str()));
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// After a failure in a later round the outputs hold the best so far, so only the return value
// tells whether they count. With no rounds they stay -1 and the result is true.
bool BestOfRounds(int rounds, const std::function<double()>& first, const std::function<double()>& second,
                  double& bestFirst, double& bestSecond) {
  bestFirst = bestSecond = -1;
  for (int round = 0; round < rounds; ++round) {
    const double a = first();
    const double b = a < 0 ? -1 : second();
    if (a < 0 || b < 0) return false;
    if (!TookTime("the first pass", a) || !TookTime("the second pass", b)) return false;
    bestFirst = bestFirst < 0 ? a : std::min(bestFirst, a);
    bestSecond = bestSecond < 0 ? b : std::min(bestSecond, b);
  }
  return true;
}

// Takes a copy, so sorting leaves the caller's order alone. For 1, 2, 3, 4 the index is 4 / 2 = 2,
// which gives 3.
double Median(std::vector<double> timings) {
  if (timings.empty()) return 0;
  std::sort(timings.begin(), timings.end());
  return timings[timings.size() / 2];
}

bool AlternatingRatio(int rounds, const std::function<double()>& first, const std::function<double()>& second,
                      double& medianFirst, double& medianSecond, double& medianRatio) {
  std::vector<double> a, b, ratios;
  // Filled in only after the last round, so a failure on the way leaves all three at -1.
  medianFirst = medianSecond = medianRatio = -1;
  for (int round = 0; round < rounds; ++round) {
    const bool firstGoesFirst = round % 2 == 0;
    // Here x is whichever pass ran first and y the other. The pushes below sort them back, so that
    // a holds only timings of first and b only those of second.
    const double x = firstGoesFirst ? first() : second();
    const double y = x < 0 ? -1 : (firstGoesFirst ? second() : first());
    if (x < 0 || y < 0) return false;
    a.push_back(firstGoesFirst ? x : y);
    b.push_back(firstGoesFirst ? y : x);
    if (!TookTime("the first pass", a.back()) || !TookTime("the second pass", b.back())) return false;
    // Divided only after both times were found measurable. With rounds of 1 to 1, 4 to 2 and 3 to
    // 1 the median ratio is 2, while the medians 3 and 1 would give 3.
    ratios.push_back(a.back() / b.back());
  }
  medianFirst = Median(a);
  medianSecond = Median(b);
  medianRatio = Median(ratios);
  return true;
}

bool AlternatingMedians(int rounds, const std::function<double()>& first, const std::function<double()>& second,
                        double& medianFirst, double& medianSecond) {
  double ratio = 0;
  return AlternatingRatio(rounds, first, second, medianFirst, medianSecond, ratio);
}

}  // namespace arrabel::testing
