#pragma once
// What the Navigator's benchmarks share: the median of their timings, the
// logon of the test user to customer Cust01 on the test cluster, and the
// plain ODBC loop they measure the window against (on a connection made
// before its clock).

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace navigator::bench {

using Clock = std::chrono::steady_clock;

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline double Since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The test user logged on to Cust01 on the test cluster; the statement that
// records Cust01 in kivconfig goes first in the data set up.
inline constexpr const char* kCust01Object =
    "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID) VALUES (4901, 'Cust01', 1, "
    "'01');";

inline void LogOnToCust01() {
  const auto& server = arrabel::testing::TheServer();
  ledgerin::SetDatabaseAccount(server.user, "");
  ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0);
  ledgerin::ConfigureLedgerin("Cust01", "01", "/data/cust01", nullptr);
  hostrel::SetGlobalConnection(arrabel::testing::Dsn(), server.user, "");
  ledgerin::SetLogonValues(7, 1, "tester", "Test User", "P0000000077");
}

// Run a statement already in the server's language on a plain connection
// (the driver manager's own calls, testing/Bench.h) and fetch the first
// `columns` columns (at most 16) of every row as text: the number of rows, or
// -1 when the statement fails. The caller connects and translates before its
// clock, so that the timed work holds nothing of the system.
inline int PlainFetch(SQLHDBC dbc, const std::string& serverSql, int columns) {
  arrabel::testing::PlainStatement stmt(dbc);
  if (!stmt || !SQL_SUCCEEDED(arrabel::testing::PlainExecDirect(stmt.get(), serverSql))) return -1;
  char cells[16][256];
  SQLLEN ind[16];
  for (SQLUSMALLINT c = 0; c < columns && c < 16; ++c)
    SQLBindCol(stmt.get(), c + 1, SQL_C_CHAR, cells[c], sizeof cells[c], &ind[c]);
  int rows = 0;
  while (SQL_SUCCEEDED(SQLFetch(stmt.get()))) ++rows;
  return rows;
}

}  // namespace navigator::bench
