// Id counters: one column per kind of object in the one-row tblMaxValues.

#include "common/Ledgerin.h"
#include "common/ledgerin/Session.h"
#include "platform/core/Odbc.h"

namespace odbc = platform::odbc;

namespace ledgerin {

namespace {

// Reserves blocks of consecutive ids by adding a count to a counter column, reading the new total
// back and working out the first id of the block. The update and the read must share one
// transaction, because the update's lock keeps other reservations out until it ends. GetNextIndex
// works on the caller's connection and joins a transaction already open there, while ReserveIndex
// works on the global connection between BeginTransaction and EndTransaction. Both return 0 when
// nothing was reserved.
bool AutoCommitOn(SQLHDBC dbc) {
  SQLUINTEGER value = SQL_AUTOCOMMIT_ON;
  // If the setting cannot be read, auto-commit is taken to be on, and GetNextIndex then runs its
  // own transaction.
  if (!odbc::Succeeded(SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &value, SQL_IS_UINTEGER, nullptr))) return true;
  return value == SQL_AUTOCOMMIT_ON;
}

void SetAutoCommit(SQLHDBC dbc, bool on) {
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                    SQL_IS_UINTEGER);
}

// The update and the read back; the counter's new value, or no value.
bool Reserve(SQLHSTMT st, const std::string& counter, long count, const std::string& databases, SQLINTEGER& value) {
  const std::string n = std::to_string(count);
  if (!odbc::Succeeded(odbc::ExecDirect(
          st, shared::FormatSQL("Update &1.tblMaxValues set " + counter + " = " + counter + " + " + n, databases))))
    return false;
  SQLFreeStmt(st, SQL_CLOSE);
  if (!odbc::Succeeded(
          odbc::ExecDirect(st, shared::FormatSQL("SELECT " + counter + " FROM &1.tblMaxValues", databases))))
    return false;
  if (!odbc::Succeeded(SQLFetch(st))) return false;
  SQLLEN ind = 0;
  // A NULL counter stays NULL after the addition, so it is treated as a failure and not as 0.
  if (!odbc::Succeeded(SQLGetData(st, 1, SQL_C_SLONG, &value, sizeof value, &ind)) || ind == SQL_NULL_DATA)
    return false;
  return true;
}

}  // namespace

long GetNextIndex(SQLHDBC hdbc, const std::string& counter, int count, const std::string& databases) {
  // The counter is spliced into the SQL as a column name, which cannot be a bound parameter, so it
  // must be a plain identifier.
  if (!shared::IsSqlIdentifier(counter)) return 0;
  SQLHSTMT st = nullptr;
  if (!AllocateStatement(hdbc, &st)) return 0;
  // Outside a transaction of the caller the update and the read back run in
  // one of their own, so that no other reservation falls between them.
  const bool own = AutoCommitOn(hdbc);
  if (own) SetAutoCommit(hdbc, false);
  SQLINTEGER value = 0;
  const bool ok = Reserve(st, counter, count, databases, value);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  if (own) {
    // Switching auto-commit back on commits whatever is still open, so a failed reservation has to
    // be rolled back before that.
    SQLEndTran(SQL_HANDLE_DBC, hdbc, ok ? SQL_COMMIT : SQL_ROLLBACK);
    SetAutoCommit(hdbc, true);
  }
  if (!ok) return 0;
  // With the counter at 40 and a count of 5, the update leaves 45 and the result is 41: the caller
  // owns 41 to 45.
  return static_cast<long>(value) - count + 1;
}

long ReserveIndex(const std::string& counter, long count, const std::string& databases) {
  SQLHDBC dbc = detail::OpenGlobal();
  if (!dbc || count <= 0) return 0;
  if (!shared::IsSqlIdentifier(counter)) return 0;
  if (!BeginTransaction()) return 0;
  SQLHSTMT st = nullptr;
  if (!AllocateStatement(dbc, &st)) {
    EndTransaction(1);
    return 0;
  }
  auto fail = [&](const char* label, SQLRETURN rc) {
    // The diagnostics hang on the statement handle, so they are shown before it is freed.
    DbShowErrors(detail::TheSession().henv, dbc, st, label, rc);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    EndTransaction(1);
    return 0L;
  };
  std::string sql = "UPDATE &1.tblMaxValues SET " + counter + " = " + counter + "+" + std::to_string(count);
  FormatSQLa(sql, databases);
  SQLRETURN rc = odbc::ExecDirect(st, sql);
  if (!odbc::Succeeded(rc)) return fail("ReserveIndex:SQLExecDirect", rc);
  SQLFreeStmt(st, SQL_CLOSE);
  sql = "SELECT " + counter + " FROM &1.tblMaxValues";
  FormatSQLa(sql, databases);
  rc = odbc::ExecDirect(st, sql);
  if (!odbc::Succeeded(rc)) return fail("ReserveIndex:SQLExecDirect", rc);
  rc = SQLFetch(st);
  if (!odbc::Succeeded(rc)) return fail("ReserveIndex:SQLFetch", rc);
  SQLUINTEGER value = 0;
  SQLLEN ind = 0;
  rc = SQLGetData(st, 1, SQL_C_ULONG, &value, sizeof value, &ind);
  if (!odbc::Succeeded(rc)) return fail("ReserveIndex:SQLGetData", rc);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  EndTransaction(0);
  return static_cast<long>(value) - count + 1;
}

}  // namespace ledgerin
