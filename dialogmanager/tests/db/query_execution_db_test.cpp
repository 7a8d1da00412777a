// Queries of the cache against the server: column kinds from the driver's
// types, errors, row-at-a-time reading, look-ups loaded by a query, and the
// worker thread without an owner dialog.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sql.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "testing/Testing.h"
#include "testing/Waiting.h"

using hostrel::CDBQueryResults;
using namespace std::chrono_literals;

namespace {

// Armed, the driver is asked to describe a column into a name buffer of two
// bytes, which it answers with success with information ("01004").
std::atomic<bool> g_shortNames{false};

}  // namespace

// The driver manager's SQLDescribeCol as the libraries reach it: this
// program exports its own, which hands the call on.
extern "C" SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT statement, SQLUSMALLINT column, SQLCHAR* name,
                                            SQLSMALLINT bufferLength, SQLSMALLINT* nameLength, SQLSMALLINT* dataType,
                                            SQLULEN* columnSize, SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) {
  using Describe = SQLRETURN(SQL_API*)(SQLHSTMT, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*,
                                       SQLULEN*, SQLSMALLINT*, SQLSMALLINT*);
  static const auto next = reinterpret_cast<Describe>(dlsym(RTLD_NEXT, "SQLDescribeCol"));
  if (!next) return SQL_ERROR;
  if (g_shortNames && name && bufferLength > 2) bufferLength = 2;
  return next(statement, column, name, bufferLength, nameLength, dataType, columnSize, decimalDigits, nullable);
}

namespace {

class QueryExecution : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(arrabel::testing::Psql(R"(
      CREATE TABLE public.hostrel_cells (
        id integer PRIMARY KEY, code integer, flag boolean, amount numeric(10,2), whole numeric(10,0),
        ratio real, precise double precision, name compat.citext, note text,
        stamp timestamp(3), day date, clock time);
      INSERT INTO public.hostrel_cells VALUES
        (1, 10, true, 12.75, 42, 1.5, -0.25, '  Alpha  ', repeat('n', 20000), '2024-03-15 14:05:09.123', '2024-03-15', '10:30'),
        (2, NULL, false, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
        (3, 30, NULL, -3.5, -7, 2.5, 1e300, '   ', 'x', '1999-12-31 23:59:59', '1999-12-31', '00:00');
      CREATE TABLE public.hostrel_codes (code integer, name compat.citext, extra integer);
      INSERT INTO public.hostrel_codes VALUES (1, 'first', 0), (2, 'second', 0), (1, 'First again', 0), (2, 'Second again', 0);
    )"),
              0);
    hostrel::SetGlobalConnection(arrabel::testing::Dsn(), arrabel::testing::TheServer().user, "");
  }
};

}  // namespace

TEST_F(QueryExecution, ColumnsTakeTheirKindFromTheDriversTypes) {
  CDBQueryResults q;
  ASSERT_EQ(q.Open("public",
                   "SELECT id, code, flag, amount, whole, ratio, precise, name, note, stamp, day, clock, "
                   "(SELECT count(*) FROM &1.hostrel_cells) FROM &1.hostrel_cells ORDER BY id"),
            1)
      << q.GetError();
  ASSERT_EQ(q.NumRows(), 3);
  ASSERT_EQ(q.NumCols(), 13);
  using namespace hostrel;
  const std::vector<int> kinds = {ColInteger, ColInteger, ColInteger,  ColFloat,    ColInteger,  ColFloat,  ColFloat,
                                  ColText,    ColText,    ColDateTime, ColDateTime, ColDateTime, ColInteger};
  for (int c = 0; c < 13; ++c) EXPECT_EQ(q.GetColType(c), kinds[static_cast<size_t>(c)]) << c;

  EXPECT_EQ(q.GetInt(0, 1), 10);
  EXPECT_EQ(q.Get(0, 2), "1");  // booleans as numbers
  EXPECT_EQ(q.Get(2, 2), "");
  EXPECT_EQ(q.Get(0, 3), "+12.75");  // the fraction of a decimal is kept
  EXPECT_EQ(q.GetInt(2, 4), -7);
  EXPECT_FLOAT_EQ(q.GetFloat(0, 5), 1.5f);
  EXPECT_EQ(q.Get(0, 6), "-0.25");
  EXPECT_EQ(q.Get(0, 7), "Alpha");               // trimmed at both ends
  EXPECT_EQ(q.GetCString(2, 7), "");             // blanks give empty text
  EXPECT_EQ(q.GetCString(0, 8).size(), 20000u);  // long text is read whole
  q.SetDateTimeMode(1);
  EXPECT_EQ(q.Get(0, 9), "03/15/2024 02:05:09 PM");
  EXPECT_EQ(q.Get(0, 10), "03/15/2024 12:00:00 AM");
  EXPECT_EQ(q.Get(0, 11), "");  // a time alone has no year: NULL
  EXPECT_EQ(q.GetDateTime(0, 11).GetYear(), 1899);
  EXPECT_EQ(q.GetInt(1, 12), 3);  // count(*) is a number
  EXPECT_EQ(q.GetRow(1), "2\t\t0\t\t\t\t\t\t\t\t\t\t3");
  for (int r = 0; r < 3; ++r) EXPECT_EQ(q.IsDirty(r), 0);
  EXPECT_EQ(q.GetError(), "");

  // Real results are edited, searched and sorted like program-made ones.
  EXPECT_EQ(q.Find("alp", 7, 0, true, true), 0);
  EXPECT_EQ(q.Find("12/31/1999", 9, 0, false, true), 2);
  EXPECT_EQ(q.Sort(4, false), 1);
  EXPECT_EQ(q.GetInt(0, 0), 1);  // 42, then NULL (stored -1), then -7
  EXPECT_EQ(q.GetInt(1, 0), 2);
  EXPECT_EQ(q.GetInt(2, 0), 3);
  EXPECT_EQ(q.Set(1, 7, "Beta"), 1);
  EXPECT_EQ(q.IsDirty(1), 1);
  EXPECT_EQ(q.Get(1, 7), "Beta");
}

TEST_F(QueryExecution, FailuresLeaveTheLabelledErrorText) {
  CDBQueryResults q;
  q.SetConnection(arrabel::testing::Dsn(), "no_such_login", "pw");
  EXPECT_EQ(q.Open("", "SELECT 1"), 0);
  EXPECT_EQ(q.GetError().rfind("SQLERROR: SQLDriverConnect(hdbc) DoQueryODBC ", 0), 0u) << q.GetError();

  CDBQueryResults bad;
  EXPECT_EQ(bad.Open("", "SELECT no_such_column FROM public.hostrel_cells"), 0);
  EXPECT_EQ(bad.GetError().rfind("SQLERROR: Executing Query in DoQueryODBC ", 0), 0u) << bad.GetError();
  EXPECT_EQ(bad.NumRows(), 0);
  EXPECT_EQ(bad.Open("", "SELECT 1"), 1);
  EXPECT_EQ(bad.GetError(), "");  // emptied when a query starts

  // A ";" in the password is part of the password, not another attribute.
  // (A login of its own has that password: the server checks passwords.)
  const std::string login = "hostrel_quoted_" + std::to_string(getpid());
  ASSERT_EQ(arrabel::testing::Psql("CREATE ROLE " + login + " LOGIN PASSWORD 'pw;UID=no_such_login'"), 0);
  CDBQueryResults quoted;
  quoted.SetConnection(arrabel::testing::Dsn(), login, "pw;UID=no_such_login");
  EXPECT_EQ(quoted.Open("", "SELECT 1"), 1) << quoted.GetError();
  arrabel::testing::Psql("DROP ROLE " + login);
}

// A column described with success with information fails the query with
// the binding text, though the driver has told why.
TEST_F(QueryExecution, AColumnDescribedWithInformationFailsWithTheBindingText) {
  CDBQueryResults q;
  g_shortNames = true;
  const int opened = q.Open("", "SELECT id AS long_column_name FROM public.hostrel_cells");
  g_shortNames = false;
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(q.GetError(), "DoQueryODBC() ODBC binding failed");
  EXPECT_EQ(q.NumRows(), 0);
  // Unarmed, the same query reads.
  EXPECT_EQ(q.Open("", "SELECT id AS long_column_name FROM public.hostrel_cells"), 1) << q.GetError();
}

// Rows arrive in blocks whose buffers are reused: every row keeps its own
// texts and dates, NULLs and all, across the block boundaries.
TEST_F(QueryExecution, RowsOfManyBlocksKeepTheirOwnCells) {
  CDBQueryResults q;
  ASSERT_EQ(arrabel::testing::Psql("CREATE TABLE public.hostrel_blocks AS SELECT g, CASE WHEN g % 3 = 0 THEN NULL ELSE "
                                   "(' text ' || g)::compat.citext END AS name, date '2024-01-01' + g AS day, "
                                   "timestamp '2024-01-01' + g * interval '61 seconds' AS stamp, "
                                   "(CASE WHEN g % 5 = 0 THEN NULL ELSE g / 4.0 END)::double precision AS ratio "
                                   "FROM generate_series(1, 1000) g"),
            0);
  ASSERT_EQ(q.Open("", "SELECT g, name, day, stamp, ratio FROM public.hostrel_blocks ORDER BY g"), 1) << q.GetError();
  ASSERT_EQ(q.NumRows(), 1000);
  q.SetDateTimeMode(1);
  for (int r : {0, 1, 2, 254, 255, 256, 511, 512, 513, 998, 999}) {
    const int g = r + 1;
    EXPECT_EQ(q.GetInt(r, 0), g);
    EXPECT_EQ(q.GetCString(r, 1), g % 3 == 0 ? std::string() : "text " + std::to_string(g)) << r;
    using namespace std::chrono;
    const sys_days day = sys_days{year{2024} / 1 / 1} + days{g};
    const year_month_day ymd{day};
    const sys_seconds stamp = sys_days{year{2024} / 1 / 1} + seconds{g * 61};
    const hh_mm_ss clock{stamp - floor<days>(stamp)};
    const year_month_day stampDay{floor<days>(stamp)};
    char want[64];
    std::snprintf(want, sizeof want, "%02u/%02u/%04d 12:00:00 AM", unsigned{ymd.month()}, unsigned{ymd.day()},
                  int{ymd.year()});
    EXPECT_EQ(q.Get(r, 2), want) << r;  // a date alone has no time of day
    const int h = static_cast<int>(clock.hours().count());
    std::snprintf(want, sizeof want, "%02u/%02u/%04d %02d:%02d:%02d %s", unsigned{stampDay.month()},
                  unsigned{stampDay.day()}, int{stampDay.year()}, h % 12 == 0 ? 12 : h % 12,
                  static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()),
                  h < 12 ? "AM" : "PM");
    EXPECT_EQ(q.Get(r, 3), want) << r;
    EXPECT_EQ(q.Get(r, 4), g % 5 == 0 ? std::string() : shared::dtos(g / 4.0, 2).insert(0, "+")) << r;
  }
  EXPECT_EQ(q.Find("text 700", 1, 0, false, true), 699);
  EXPECT_EQ(q.Sort(3, false), 1);
  EXPECT_EQ(q.GetInt(0, 0), 1000);
}

TEST_F(QueryExecution, EachOpenHandsItsSessionBackForTheNext) {
  // The session is handed back after Open has returned; the next query
  // still gets it, and the rows stay the cache's.
  std::string pid;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    CDBQueryResults q;
    ASSERT_EQ(q.Open("", "SELECT pg_backend_pid(), g FROM generate_series(1, 20000) g ORDER BY g"), 1) << q.GetError();
    ASSERT_EQ(q.NumRows(), 20000);
    if (round == 0) pid = q.Get(0, 0);
    EXPECT_EQ(q.Get(19999, 0), pid);
    EXPECT_EQ(q.GetInt(19999, 1), 20000);
  }
}

TEST_F(QueryExecution, RowAtATimeModeKeepsOneRow) {
  CDBQueryResults q;
  q.EnableFetch(true);
  ASSERT_EQ(q.Open("", "SELECT id, name FROM public.hostrel_cells ORDER BY id"), 1) << q.GetError();
  EXPECT_EQ(q.NumRows(), 0);
  std::vector<int> ids;
  while (q.Fetch()) {
    EXPECT_EQ(q.NumRows(), 1);
    ids.push_back(q.GetInt(0, 0));
  }
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(q.GetInt(0, 0), 3);  // the last row stays readable
  q.RemoveAll();                 // closes the statement
  EXPECT_EQ(q.Fetch(), 0);
}

TEST_F(QueryExecution, LookupsLoadFromATwoColumnQuery) {
  CDBQueryResults q;
  ASSERT_EQ(q.Open("", "SELECT code FROM public.hostrel_codes ORDER BY name"), 1);
  // Each code takes the text read last.
  EXPECT_EQ(q.SetLookup(0, "SELECT code, name FROM public.hostrel_codes ORDER BY name DESC"), 4);
  EXPECT_EQ(q.Get(0, 0), "first");
  EXPECT_EQ(q.SetLookup(0, "SELECT code, name FROM public.hostrel_codes ORDER BY name"), 4);
  EXPECT_EQ(q.Get(0, 0), "First again");
  EXPECT_EQ(q.Get(3, 0), "Second again");
  EXPECT_EQ(q.Find("second AGAIN", 0, 0, false, true), 2);

  EXPECT_EQ(q.SetLookup(0, "SELECT code, name, extra FROM public.hostrel_codes"), -2);
  EXPECT_EQ(q.Get(0, 0), "1");  // the column shows its numbers again
  EXPECT_EQ(q.SetLookup(0, "SELECT broken FROM nowhere"), -1);
  EXPECT_EQ(q.Get(0, 0), "1");
  EXPECT_EQ(q.SetLookup(0, ""), 0);
  EXPECT_EQ(q.Get(0, 0), "");  // active and empty
  EXPECT_EQ(q.SetLookup(-1, "SELECT code, name FROM public.hostrel_codes"), 0);
  EXPECT_EQ(q.SetLookup(0, "SELECT code, name FROM public.hostrel_codes WHERE code > 9"), 0);
}

TEST_F(QueryExecution, CancelInterruptsARunningStatement) {
  CDBQueryResults q;
  auto start = std::chrono::steady_clock::now();
  std::thread canceller([&] {
    EXPECT_TRUE(arrabel::testing::WaitForStatement("SELECT pg_sleep(20)"));
    q.Cancel();
  });
  EXPECT_EQ(q.Open("", "SELECT pg_sleep(20)"), 0);
  canceller.join();
  // Ended before the statement would have.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_EQ(q.GetError(), "");  // a cancelled statement leaves no error text
  EXPECT_EQ(q.Open("", "SELECT 1"), 1);
}
