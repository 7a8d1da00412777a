// Rows per second that a query-result cache takes from the server, through
// Open and ASyncOpen, against the same query read with plain ODBC fetches
// of character-bound columns on a connection of its own. Fails when either
// takes the rows more slowly than the plain loop.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace {

constexpr int kRows = 100000;
const std::string kSql = "SELECT id, ratio, name, stamp FROM public.bench_rows ORDER BY id";

std::map<std::string, double> g_bestSeconds;

void Record(const std::string& name, double seconds) {
  auto it = g_bestSeconds.find(name);
  if (it == g_bestSeconds.end() || seconds < it->second) g_bestSeconds[name] = seconds;
}

template <class F>
void Measure(benchmark::State& state, const std::string& name, F run) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int rows = run();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rows != kRows) state.SkipWithError("wrong row count");
    Record(name, seconds);
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

void BM_PlainOdbcFetch(benchmark::State& state) {
  namespace odbc = platform::odbc;
  Measure(state, "plain", [] {
    odbc::Handle env = odbc::AllocEnvironment();
    odbc::Handle dbc = odbc::AllocConnection(env.get());
    if (!odbc::Succeeded(odbc::DriverConnect(dbc.get(), arrabel::testing::ConnectString()))) return -1;
    odbc::Handle stmt = odbc::AllocStatement(dbc.get());
    if (!odbc::Succeeded(odbc::ExecDirect(stmt.get(), kSql))) return -1;
    char id[64], ratio[64], name[256];
    SQL_TIMESTAMP_STRUCT stamp{};
    SQLLEN ind[4];
    SQLBindCol(stmt.get(), 1, SQL_C_CHAR, id, sizeof id, &ind[0]);
    SQLBindCol(stmt.get(), 2, SQL_C_CHAR, ratio, sizeof ratio, &ind[1]);
    SQLBindCol(stmt.get(), 3, SQL_C_CHAR, name, sizeof name, &ind[2]);
    SQLBindCol(stmt.get(), 4, SQL_C_TYPE_TIMESTAMP, &stamp, sizeof stamp, &ind[3]);
    int rows = 0;
    long long sum = 0;
    while (odbc::Succeeded(SQLFetch(stmt.get()))) {
      sum += std::atol(id);
      ++rows;
    }
    benchmark::DoNotOptimize(sum);
    return rows;
  });
}

void BM_CacheOpen(benchmark::State& state) {
  Measure(state, "Open", [] {
    hostrel::CDBQueryResults q;
    if (!q.Open("", kSql)) return -1;
    return q.NumRows();
  });
}

void BM_CacheASyncOpen(benchmark::State& state) {
  Measure(state, "ASyncOpen", [] {
    hostrel::CDBQueryResults q;
    q.ASyncOpen("", kSql);
    q.WaitForDoneEvent();
    return q.NumRows();
  });
}

BENCHMARK(BM_PlainOdbcFetch)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CacheOpen)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CacheASyncOpen)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  arrabel::testing::InstallBoxResponder();
  arrabel::testing::SetUpDatabase(argv[0]);
  if (arrabel::testing::Psql("CREATE TABLE public.bench_rows (id integer PRIMARY KEY, ratio double precision, "
                             "name compat.citext, stamp timestamp(3)); "
                             "INSERT INTO public.bench_rows SELECT g, g / 7.0, 'sample ' || g, "
                             "timestamp '2024-01-01' + g * interval '1 minute' FROM generate_series(1, 100000) g;") !=
      0) {
    std::fprintf(stderr, "could not create the rows\n");
    arrabel::testing::TearDownDatabase();
    return 1;
  }
  hostrel::SetGlobalConnection(arrabel::testing::Dsn(), arrabel::testing::TheServer().user, "");

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double plain = g_bestSeconds["plain"];
  int result = plain > 0 ? 0 : 1;
  for (const char* name : {"Open", "ASyncOpen"}) {
    const double t = g_bestSeconds[name];
    if (plain > 0 && t > 0)
      std::printf("%-10s %10.0f rows/s (best of 5)  %.2f x the plain ODBC fetch (%10.0f rows/s; at least 1.0)\n", name,
                  kRows / t, plain / t, kRows / plain);
    if (!(t > 0) || plain / t < 1.0) {
      std::printf("%s takes the rows more slowly than the plain fetch loop\n", name);
      result = 1;
    }
  }
  arrabel::testing::TearDownDatabase();
  return result;
}
