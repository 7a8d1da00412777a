// The driver stack as the system uses it: unixODBC, psqlODBC and the harness's
// server, reached through the execution choke point.

#include <gtest/gtest.h>

#include "platform/core/Odbc.h"
#include "testing/Testing.h"

namespace odbc = platform::odbc;
using arrabel::testing::Connect;
using arrabel::testing::ConnectString;

namespace {

// It returns void because gtest's ASSERT macros need that. A failed assertion therefore leaves
// only this helper, and the calling test goes on. SQL_NO_DATA passes too, since ODBC returns it
// for an update or delete that touches no row.
void Exec(SQLHDBC dbc, const std::string& sql) {
  odbc::Handle st = odbc::AllocStatement(dbc);
  SQLRETURN rc = odbc::ExecDirect(st.get(), sql);
  ASSERT_TRUE(odbc::Succeeded(rc) || rc == SQL_NO_DATA)
      << sql << ": " << odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get());
}

// The statement must already stand on a fetched row. The length indicator, not the buffer, tells
// NULL from an empty string.
std::string GetText(SQLHSTMT st, SQLUSMALLINT col) {
  char buf[256] = {};
  SQLLEN ind = 0;
  SQLRETURN rc = SQLGetData(st, col, SQL_C_CHAR, buf, sizeof buf, &ind);
  EXPECT_TRUE(odbc::Succeeded(rc)) << odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st);
  return ind == SQL_NULL_DATA ? "<null>" : std::string(buf);
}

}  // namespace

TEST(OdbcRoundTrip, StoresAndReadsMillisecondTimestampAndCaseInsensitiveText) {
  odbc::Handle dbc = Connect();
  // The schema is the administrator's fixture: the account works with data.
  ASSERT_EQ(arrabel::testing::Psql("CREATE SCHEMA roundtrip; CREATE TABLE roundtrip.tblSample (ID integer PRIMARY KEY, "
                                   "Name compat.citext, Made timestamp(3))"),
            0);
  Exec(dbc.get(), "INSERT INTO roundtrip.tblSample VALUES (1, 'Alpha Probe', '2026-03-04 05:06:07.891')");

  odbc::Handle st = odbc::AllocStatement(dbc.get());
  ASSERT_TRUE(odbc::Succeeded(
      odbc::ExecDirect(st.get(), "SELECT ID, Name, Made FROM roundtrip.tblSample WHERE Name = 'ALPHA probe'")))
      << odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get());
  ASSERT_EQ(SQLFetch(st.get()), SQL_SUCCESS);
  EXPECT_EQ(GetText(st.get(), 1), "1");
  EXPECT_EQ(GetText(st.get(), 2), "Alpha Probe");
  EXPECT_EQ(GetText(st.get(), 3), "2026-03-04 05:06:07.891");

  // A second fetch that finds nothing shows that the comparison matched this one row and no other.
  EXPECT_EQ(SQLFetch(st.get()), SQL_NO_DATA);

  // The same value as a timestamp structure keeps its milliseconds.
  odbc::Handle st2 = odbc::AllocStatement(dbc.get());
  ASSERT_TRUE(odbc::Succeeded(odbc::ExecDirect(st2.get(), "SELECT Made FROM roundtrip.tblSample")));
  ASSERT_EQ(SQLFetch(st2.get()), SQL_SUCCESS);
  // The fraction field counts billionths of a second, so .891 comes back as 891 * 1,000,000 =
  // 891000000.
  SQL_TIMESTAMP_STRUCT ts{};
  SQLLEN ind = 0;
  ASSERT_TRUE(odbc::Succeeded(SQLGetData(st2.get(), 1, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind)))
      << odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st2.get());
  EXPECT_EQ(ts.year, 2026);
  EXPECT_EQ(ts.second, 7);
  EXPECT_EQ(ts.fraction, 891000000u);  // nanoseconds
}

TEST(OdbcRoundTrip, MonthDayYearLiteralsReadAsSqlServerReadsThem) {
  odbc::Handle dbc = Connect();
  odbc::Handle st = odbc::AllocStatement(dbc.get());
  // The literal is ambiguous on purpose: read month first it is 4 March, read day first it would
  // be 3 April.
  ASSERT_TRUE(odbc::Succeeded(odbc::ExecDirect(st.get(), "SELECT CAST('03/04/2026' AS date)")));
  ASSERT_EQ(SQLFetch(st.get()), SQL_SUCCESS);
  EXPECT_EQ(GetText(st.get(), 1), "2026-03-04");
}

TEST(OdbcRoundTrip, FailingStatementGivesItsDiagnosticRecord) {
  odbc::Handle dbc = Connect();
  odbc::Handle st = odbc::AllocStatement(dbc.get());
  SQLRETURN rc = odbc::ExecDirect(st.get(), "SELECT * FROM no_such_table");
  ASSERT_EQ(rc, SQL_ERROR);
  std::vector<odbc::Diagnostic> diags = odbc::Diagnostics(SQL_HANDLE_STMT, st.get());
  // This stops the test before diags[0] is read from an empty list.
  ASSERT_FALSE(diags.empty());
  // 42P01 is PostgreSQL's own state for an undefined table, so the server's code must come through
  // the driver unchanged.
  EXPECT_EQ(diags[0].state, "42P01");
  EXPECT_NE(diags[0].message.find("relation \"no_such_table\" does not exist"), std::string::npos) << diags[0].message;
}

// PostgreSQL by itself refuses every further command of a transaction after an error, until a
// rollback. The second insert and the commit can only work if the failed statement alone is
// undone.
TEST(OdbcRoundTrip, FailedStatementLeavesTheTransactionUsable) {
  odbc::Handle dbc = Connect();
  // The table is made while autocommit is still on, so it does not depend on the transaction
  // tested below.
  Exec(dbc.get(), "CREATE TABLE rollback_probe (ID integer)");
  ASSERT_TRUE(odbc::Succeeded(
      SQLSetConnectAttr(dbc.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)));
  Exec(dbc.get(), "INSERT INTO rollback_probe VALUES (1)");
  {
    odbc::Handle st = odbc::AllocStatement(dbc.get());
    EXPECT_EQ(odbc::ExecDirect(st.get(), "INSERT INTO rollback_probe VALUES ('not a number')"), SQL_ERROR);
  }
  Exec(dbc.get(), "INSERT INTO rollback_probe VALUES (2)");
  ASSERT_TRUE(odbc::Succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc.get(), SQL_COMMIT)));

  // Both rows must be there: 1 shows that the error did not discard earlier work, 2 that it did
  // not block later work.
  std::string rows;
  ASSERT_EQ(arrabel::testing::Psql("SELECT string_agg(ID::text, ',' ORDER BY ID) FROM rollback_probe", &rows), 0);
  EXPECT_EQ(rows, "1,2\n");
}
