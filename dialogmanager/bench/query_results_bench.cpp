// Rows per second that a query-result cache takes from the server, through
// Open and ASyncOpen, against the same query read with plain ODBC fetches
// of character-bound columns on a connection of its own (the driver
// manager's, made before the plain loop's clock), each taking turns
// with the plain loop. Fails when either takes the rows at less than its limit's
// share of the plain loop's rate (medians of fifteen turns).

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace {

constexpr int kRows = 100000;
constexpr int kRounds = 15;
// Measured over 4 runs: 1 to 1.2; the limit is a quarter below the worst.
constexpr double kLimit = 0.81;
const std::string kSql = "SELECT id, ratio, name, stamp FROM public.bench_rows ORDER BY id";

template <class F>
double Timed(F run) {
  const auto start = std::chrono::steady_clock::now();
  const int rows = run();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return rows == kRows ? seconds : -1;
}

// The statement in the server's language, translated once before any clock.
std::string g_serverSql;

int PlainOdbcFetch(SQLHDBC dbc) {
  arrabel::testing::PlainStatement stmt(dbc);
  if (!stmt || !SQL_SUCCEEDED(arrabel::testing::PlainExecDirect(stmt.get(), g_serverSql))) return -1;
  char id[64], ratio[64], name[256];
  SQL_TIMESTAMP_STRUCT stamp{};
  SQLLEN ind[4];
  SQLBindCol(stmt.get(), 1, SQL_C_CHAR, id, sizeof id, &ind[0]);
  SQLBindCol(stmt.get(), 2, SQL_C_CHAR, ratio, sizeof ratio, &ind[1]);
  SQLBindCol(stmt.get(), 3, SQL_C_CHAR, name, sizeof name, &ind[2]);
  SQLBindCol(stmt.get(), 4, SQL_C_TYPE_TIMESTAMP, &stamp, sizeof stamp, &ind[3]);
  int rows = 0;
  long long sum = 0;
  while (SQL_SUCCEEDED(SQLFetch(stmt.get()))) {
    sum += std::atol(id);
    ++rows;
  }
  return sum == 1LL * kRows * (kRows + 1) / 2 ? rows : -1;
}

// The plain loop on a connection of its own, made by the driver manager
// before the clock starts and ended after it stops.
double TimedPlainFetch() {
  const arrabel::testing::PlainConnection dbc;
  if (!dbc) return -1;
  return Timed([&] { return PlainOdbcFetch(dbc.get()); });
}

int CacheOpen() {
  hostrel::CDBQueryResults q;
  if (!q.Open("", kSql)) return -1;
  return q.NumRows();
}

int CacheASyncOpen() {
  hostrel::CDBQueryResults q;
  q.ASyncOpen("", kSql);
  q.WaitForDoneEvent();
  return q.NumRows();
}

}  // namespace

int main(int, char** argv) {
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
  g_serverSql = arrabel::testing::ServerText(kSql);

  int result = 0;
  // A first read of each, unmeasured, brings the rows into the server's cache.
  if (TimedPlainFetch() < 0 || Timed(CacheOpen) < 0 || Timed(CacheASyncOpen) < 0) {
    std::printf("a read did not give %d rows\n", kRows);
    result = 1;
  }
  const std::pair<const char*, int (*)()> ways[] = {{"Open", CacheOpen}, {"ASyncOpen", CacheASyncOpen}};
  for (const auto& [name, way] : ways) {
    if (result && name == ways[0].first) break;
    double t = -1, plain = -1;
    if (!arrabel::testing::AlternatingMedians(
            kRounds, [way = way] { return Timed(way); }, [] { return TimedPlainFetch(); }, t, plain)) {
      std::printf("%s or the plain fetch did not give %d rows\n", name, kRows);
      result = 1;
      continue;
    }
    std::printf(
        "%-10s %10.0f rows/s, the plain ODBC fetch %10.0f rows/s (medians of %d turns): %.2f of it (at "
        "least %.2f)\n",
        name, kRows / t, kRows / plain, kRounds, plain / t, kLimit);
    if (!arrabel::testing::AtLeast(std::string(name) + ", share of the plain fetch loop", plain / t, kLimit))
      result = 1;
  }
  arrabel::testing::TearDownDatabase();
  return result;
}
