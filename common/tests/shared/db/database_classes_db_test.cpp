// The database classes and their helpers on the real server.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/Shared.h"
#include "platform/core/Odbc.h"
#include "testing/Testing.h"
#include "testing/Waiting.h"

using namespace shared;
using arrabel::testing::BoxScript;
using arrabel::testing::ConnectString;

// Runs the database wrappers against a real server, from opening a connection through reading
// rows, transactions and batches to cancelling and statement handles. A CDatabase is opened first,
// and recordsets and handles then work on its connection. OpenRs answers 1 for success, 0 for
// failure and -1 for a cancelled query, with the details left in LastException. The transaction
// and batch tests read the stored rows back through Psql and not through the connection under
// test.
TEST(DatabaseClasses, OpenDbFailsWithItsMessageForAnUnknownDataSource) {
  BoxScript boxes;
  boxes.Expect("Error Opening Database Connection.\nContact your site administrator.");
  CDatabase db;
  EXPECT_EQ(OpenDb(db, "DSN=NoSuchSource;UID=x;PWD=y"), 0);
  EXPECT_FALSE(db.IsOpen());
}

// Both close helpers accept objects that were never opened, so cleanup code can call them without
// asking first. A rollback without a connection reports 0.
TEST(DatabaseClasses, ClosingWhatWasNeverOpenedDoesNothing) {
  CDatabase db;
  CRecordset rs(&db);
  CloseRs(rs);
  CloseDb(db);
  EXPECT_EQ(RollbackDb(db), 0);
}

TEST(DatabaseClasses, RecordSetReadsTypedValuesRowByRow) {
  CDatabase db;
  ASSERT_EQ(OpenDb(db, ConnectString()), 1);
  EXPECT_EQ(db.GetQueryTimeout(), 300);
  CRecordset rs(&db);
  // Each column stands for one case of the type mapping: integer, text, double, timestamp, null,
  // numeric and smallint. The row number n goes into several of them, so a value left over from an
  // earlier row would show.
  ASSERT_EQ(OpenRs(rs,
                   "SELECT n, 'row ' || n AS label, CAST(n * 1.5 AS double precision) AS f, "
                   "CAST('2001-03-07 14:05:09.250' AS timestamp(3)) AS t, CAST(NULL AS integer) AS nothing, "
                   "CAST(12.75 AS numeric(5,2)) AS money, CAST(n AS smallint) AS s "
                   "FROM generate_series(1, 3) AS n ORDER BY n"),
            1);
  EXPECT_EQ(rs.GetODBCFieldCount(), 7);
  EXPECT_EQ(rs.GetFieldName(1), "label");
  int rows = 0;
  while (!rs.IsEOF()) {
    ++rows;
    CDBVariant v;
    // A short picks the column by its index, counted from 0; a string picks it by name.
    ASSERT_TRUE(rs.GetFieldValue(short{0}, v));
    EXPECT_EQ(v.m_dwType, CDBVariant::DBVT_LONG);
    EXPECT_EQ(v.m_lVal, rows);
    std::string label;
    // The column is called label, so this also shows that names match without regard to case.
    ASSERT_TRUE(rs.GetFieldValue("LABEL", label));
    EXPECT_EQ(label, "row " + std::to_string(rows));
    ASSERT_TRUE(rs.GetFieldValue(short{2}, v));
    EXPECT_EQ(v.m_dwType, CDBVariant::DBVT_DOUBLE);
    EXPECT_DOUBLE_EQ(v.m_dblVal, rows * 1.5);
    ASSERT_TRUE(rs.GetFieldValue(short{3}, v));
    EXPECT_EQ(DBVDateTimeToString(v, true), "03/07/2001 14:05:09");
    // The text form above drops the fraction. ODBC counts it in billionths of a second, so .250
    // becomes 250000000.
    EXPECT_EQ(v.m_date.fraction, 250000000u);
    ASSERT_TRUE(rs.GetFieldValue(short{4}, v));
    EXPECT_EQ(v.m_dwType, CDBVariant::DBVT_NULL);
    ASSERT_TRUE(rs.GetFieldValue(short{5}, v));  // numeric keeps its digits as text
    EXPECT_EQ(v.m_dwType, CDBVariant::DBVT_STRING);
    EXPECT_EQ(v.m_strVal, "12.75");
    ASSERT_TRUE(rs.GetFieldValue(short{6}, v));
    EXPECT_EQ(v.m_dwType, CDBVariant::DBVT_SHORT);
    // A column read twice in one row gives the same value.
    ASSERT_TRUE(rs.GetFieldValue(short{1}, label));
    EXPECT_EQ(label, "row " + std::to_string(rows));
    // Nothing else moves the cursor, so without this call the loop would never reach IsEOF.
    rs.MoveNext();
  }
  EXPECT_EQ(rows, 3);
  CloseRs(rs);
  EXPECT_FALSE(rs.IsOpen());
}

TEST(DatabaseClasses, EmptyResultIsAtItsEndAtOnceAndAFailedQueryGivesZero) {
  CDatabase db;
  ASSERT_EQ(OpenDb(db, ConnectString()), 1);
  CRecordset rs(&db);
  // A query without rows still opens with 1, so a caller must look at IsEOF before reading a
  // value.
  ASSERT_EQ(OpenRs(rs, "SELECT 1 WHERE false"), 1);
  EXPECT_TRUE(rs.IsEOF());
  CRecordset bad(&db);
  EXPECT_EQ(OpenRs(bad, "SELECT * FROM no_such_table"), 0);
  EXPECT_NE(bad.LastException().m_strError.find("no_such_table"), std::string::npos);
  // This is PostgreSQL's state for a table that does not exist.
  EXPECT_EQ(bad.LastException().m_strState, "42P01");
}

TEST(DatabaseClasses, TransactionsCommitAndRollBack) {
  CDatabase db;
  ASSERT_EQ(OpenDb(db, ConnectString()), 1);
  ASSERT_TRUE(db.ExecuteSQL("CREATE TABLE tx_probe (ID integer)"));
  ASSERT_TRUE(db.BeginTrans());
  ASSERT_TRUE(db.ExecuteSQL("INSERT INTO tx_probe VALUES (1)"));
  // Row 1 goes with this rollback and row 2 is committed below, so only 2 is left at the end.
  EXPECT_EQ(RollbackDb(db), 1);
  ASSERT_TRUE(db.BeginTrans());
  ASSERT_TRUE(db.ExecuteSQL("INSERT INTO tx_probe VALUES (2)"));
  ASSERT_TRUE(db.CommitTrans());
  EXPECT_TRUE(db.ExecuteSQL("DELETE FROM tx_probe WHERE ID = 99"));  // no row: still done
  std::string rows;
  ASSERT_EQ(arrabel::testing::Psql("SELECT string_agg(ID::text, ',') FROM tx_probe", &rows), 0);
  EXPECT_EQ(rows, "2\n");
}

// A batch fails on any of its statements, also a later one, with its error;
// in a transaction the caller rolls the whole batch back.
TEST(DatabaseClasses, ABatchFailsOnALaterStatementWithItsError) {
  CDatabase db;
  ASSERT_EQ(OpenDb(db, ConnectString()), 1);
  ASSERT_TRUE(db.ExecuteSQL("CREATE TABLE batch_probe (ID integer PRIMARY KEY)"));
  EXPECT_TRUE(db.ExecuteBatch("INSERT INTO batch_probe VALUES (1);\nINSERT INTO batch_probe VALUES (2)"));
  ASSERT_TRUE(db.BeginTrans());
  // Row 3 is valid, but row 1 repeats a stored key and fails the batch. The rollback then takes
  // row 3 away too, which leaves 1,2.
  EXPECT_FALSE(db.ExecuteBatch("INSERT INTO batch_probe VALUES (3);\nINSERT INTO batch_probe VALUES (1)"));
  EXPECT_NE(db.LastException().m_strError.find("duplicate key"), std::string::npos) << db.LastException().m_strError;
  EXPECT_EQ(RollbackDb(db), 1);
  std::string rows;
  ASSERT_EQ(arrabel::testing::Psql("SELECT string_agg(ID::text, ',' ORDER BY ID) FROM batch_probe", &rows), 0);
  EXPECT_EQ(rows, "1,2\n");
}

TEST(DatabaseClasses, OpenRsGivesMinusOneForACancelledQuery) {
  CDatabase db;
  ASSERT_EQ(OpenDb(db, ConnectString()), 1);
  CRecordset rs(&db);
  // OpenRs blocks while the server sleeps, so the cancel has to come from a second thread. It
  // waits until the recordset is open and the statement is running, as an earlier cancel would
  // have nothing to stop.
  std::thread canceller([&rs] {
    // Cancel once the server runs the statement.
    EXPECT_TRUE(arrabel::testing::WaitUntil([&rs] { return rs.IsOpen(); }));
    EXPECT_TRUE(arrabel::testing::WaitForStatement("SELECT pg_sleep(5)"));
    rs.Cancel();
  });
  int result = OpenRs(rs, "SELECT pg_sleep(5)");
  // The thread uses rs, so it must be finished before the result is examined. Destroying a
  // std::thread that was not joined would also end the program.
  canceller.join();
  EXPECT_EQ(result, -1) << rs.LastException().m_strError;
}

TEST(DatabaseClasses, SessionStatementsPerDialect) {
  CDatabase db;
  ASSERT_EQ(OpenDb(db, ConnectString()), 1);
  EXPECT_EQ(SetTransactionLocking(db.hdbc(), 1), 1);
  EXPECT_EQ(SetTransactionLocking(db.hdbc(), 0), 1);
  EXPECT_EQ(SetSessionOption(db.hdbc(), 0, nullptr), 1);  // nothing to do on SQL Server
  int saved = gbOracle.load();
  // The dialect is a global shared by the whole program, so the saved value is put back at the end
  // for the tests that follow.
  gbOracle = 1;
  EXPECT_EQ(SetTransactionLocking(db.hdbc(), 1), 1);  // nothing to do on Oracle
  EXPECT_EQ(SetSessionOption(db.hdbc(), 2, nullptr), 0);
  // A text with a quote in it is refused with 0.
  EXPECT_EQ(SetSessionOption(db.hdbc(), 0, "MM\" = 1; DROP TABLE x; --"), 0);
  gbOracle = saved;
}

TEST(DatabaseClasses, StatementHandleClosesItsCursorAndIsFreedOnce) {
  CDatabase db;
  ASSERT_EQ(OpenDb(db, ConnectString()), 1);
  CODBCStmtHandle empty;
  // A handle that was never allocated has no cursor, and closing it counts as success.
  EXPECT_EQ(empty.ClosetheCursor(), 1);
  CODBCStmtHandle h;
  ASSERT_TRUE(platform::odbc::Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, db.hdbc(), &h.m_hstmt)));
  ASSERT_TRUE(platform::odbc::Succeeded(platform::odbc::ExecDirect(h.m_hstmt, "SELECT 1")));
  // ODBC refuses to execute on a statement whose cursor is still open, so this must come before
  // the handle is used again below.
  EXPECT_EQ(h.ClosetheCursor(), 1);
  {
    // The copy takes over the same handle value and is destroyed at the end of this block, while h
    // goes on using the handle.
    CODBCStmtHandle copy(h);
    EXPECT_EQ(copy.m_hstmt, h.m_hstmt);
  }
  // The copy did not free it: the statement still runs.
  EXPECT_TRUE(platform::odbc::Succeeded(platform::odbc::ExecDirect(h.m_hstmt, "SELECT 2")));
}
