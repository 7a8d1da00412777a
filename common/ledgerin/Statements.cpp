// The statement layer on the global connection.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/Ledgerin.h"
#include "common/ledgerin/Session.h"
#include "common/shared/Text.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"

namespace odbc = platform::odbc;

namespace ledgerin {

using detail::OpenGlobal;
using detail::TheSession;

namespace {

// Runs SQL on the global connection and reads the results back. A record set is used in a fixed
// order: OpenRecordSet yields a statement handle, GetRecord steps to the next row, GetFieldValue
// reads from that row and CloseRecordSet frees the handle. BindField works instead on the
// enumeration statement kept in the session. BeginTransaction and EndTransaction switch autocommit
// for the whole connection, so whatever runs on it in between belongs to the transaction.
// RunQueryFromFile differs in using the connection it is given.
constexpr SQLLEN kFieldBuffer = 255;

SQLHENV GlobalEnv() {
  return TheSession().henv;
}

// ODBC has no call that begins a transaction: with autocommit off, the next statement starts one,
// and it lasts until SQLEndTran.
bool SetAutoCommit(SQLHDBC dbc, bool on) {
  return odbc::Succeeded(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                           reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                                           SQL_IS_UINTEGER));
}

}  // namespace

// The last parameter is ignored. On success the caller must free the handle; on failure it is
// null.
int AllocateStatement(SQLHDBC hdbc, SQLHSTMT* hstmt, int) {
  if (!hstmt) return 0;
  *hstmt = nullptr;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, hdbc, hstmt);
  if (!odbc::Succeeded(rc)) {
    *hstmt = nullptr;
    shared::DbShowErrors(GlobalEnv(), hdbc, nullptr, "AllocateStatement::SQLAllocStmt", rc);
    return 0;
  }
  return 1;
}

// Meant for statements whose rows nobody needs, as any result set goes with the handle.
int ExecuteQuery(const std::string& sql) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  SQLHSTMT st = nullptr;
  if (!AllocateStatement(dbc, &st)) return 0;
  SQLRETURN rc = odbc::ExecDirect(st, sql);
  // A searched update or delete that matched no row has done what it was asked.
  const bool ok = odbc::Succeeded(rc) || rc == SQL_NO_DATA;
  // The diagnostics belong to the statement, so they are shown before it is freed.
  if (!ok) shared::DbShowErrors(GlobalEnv(), dbc, st, "ExecuteQuery::SQLExecDirect", rc);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return ok ? 1 : 0;
}

// On success the caller owns *hstmt and passes it to CloseRecordSet. After a failed execution the
// handle is already freed and set to null.
int OpenRecordSet(SQLHSTMT* hstmt, const std::string& sql, int forwardOnly) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc || !hstmt) return 0;
  if (!AllocateStatement(dbc, hstmt)) return 0;
  // The cursor type can't be changed once the statement has run, so it is set first. Values other
  // than 1 leave the handle's setting alone.
  if (forwardOnly == 1)
    SQLSetStmtAttr(*hstmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
  SQLRETURN rc = odbc::ExecDirect(*hstmt, sql);
  if (!odbc::Succeeded(rc)) {
    shared::DbShowErrors(GlobalEnv(), dbc, *hstmt, "DbOpenRecordSet:SQLExecDirect", rc);
    SQLFreeHandle(SQL_HANDLE_STMT, *hstmt);
    *hstmt = nullptr;
    return 0;
  }
  return 1;
}

// 0 stands for the end of the rows as well as for an error; only the error is reported.
int GetRecord(SQLHSTMT hstmt) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  SQLRETURN rc = SQLFetch(hstmt);
  if (rc == SQL_NO_DATA) return 0;
  if (!odbc::Succeeded(rc)) {
    shared::DbShowErrors(GlobalEnv(), dbc, hstmt, "GetRecord::SQLFetch", rc);
    return 0;
  }
  return 1;
}

// For text and dates the buffer must hold 255 bytes, because that size, not the caller's, is
// passed on. On success, indicator holds the length of the finished text, or shows a null.
int GetFieldValue(SQLHSTMT hstmt, int column, int cType, void* buffer, SQLLEN* indicator) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc || !buffer || !indicator) return 0;
  // The ODBC 2 date code is read as the ODBC 3 one, so callers get the text.
  const bool isDate = cType == SQL_C_TYPE_DATE || cType == SQL_C_DATE;
  const bool isChar = cType == SQL_C_CHAR;
  char* text = static_cast<char*>(buffer);
  if (isChar || isDate) text[0] = '\0';
  SQL_DATE_STRUCT date{};
  // A date is fetched into a local struct, leaving the caller's buffer free for the text made from
  // it below.
  SQLRETURN rc =
      isDate ? SQLGetData(hstmt, static_cast<SQLUSMALLINT>(column), SQL_C_TYPE_DATE, &date, sizeof date, indicator)
             : SQLGetData(hstmt, static_cast<SQLUSMALLINT>(column), static_cast<SQLSMALLINT>(cType), buffer,
                          kFieldBuffer, indicator);
  if (!odbc::Succeeded(rc)) {
    shared::DbShowErrors(GlobalEnv(), dbc, hstmt, "GetFieldValue::SQLGetData", rc);
    return 0;
  }
  // A null (SQL_NULL_DATA, -1) and an empty value both count as success with an empty text. For
  // other types the buffer is not cleared, so the caller has to look at the indicator.
  if (*indicator <= 0) {
    if (isChar || isDate) text[0] = '\0';
    return 1;
  }
  if (isChar) {
    text[kFieldBuffer - 1] = '\0';
    shared::Trim(text);
    *indicator = static_cast<SQLLEN>(std::strlen(text));
  } else if (isDate) {
    // Month first and without leading zeros: 5 March 2024 becomes "3/5/2024" and the indicator 8.
    int n = std::snprintf(text, kFieldBuffer, "%ld/%ld/%ld", static_cast<long>(date.month), static_cast<long>(date.day),
                          static_cast<long>(date.year));
    *indicator = n;
  }
  return 1;
}

int CloseRecordSet(SQLHSTMT hstmt) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  SQLRETURN rc = SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
  if (!odbc::Succeeded(rc)) {
    shared::DbShowErrors(GlobalEnv(), dbc, hstmt, "CloseRecordSet:SQLFreeHandle", rc);
    return 0;
  }
  return 1;
}

// Returns a reference so that callers can store a handle in the session; CloseConnection frees the
// one it finds there.
SQLHSTMT& EnumerationStatement() {
  return TheSession().enumeration;
}

// The first parameter is ignored. Later fetches write into buffer and indicator, so both must
// outlive the binding, and a text buffer needs 255 bytes.
int BindField(void*, int column, int cType, void* buffer, SQLLEN* indicator) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  SQLHSTMT st = EnumerationStatement();
  SQLRETURN rc = SQLBindCol(st, static_cast<SQLUSMALLINT>(column), static_cast<SQLSMALLINT>(cType), buffer,
                            kFieldBuffer, indicator);
  if (!odbc::Succeeded(rc)) {
    shared::DbShowErrors(GlobalEnv(), dbc, st, "BindField::SQLBindCol", rc);
    return 0;
  }
  return 1;
}

// Returns -1 for a refused table name or a failed query, but 0 when no connection is open, which
// looks the same as an empty table.
int NumRecords(const std::string& databases, const std::string& table, const std::string& condition) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  if (!shared::IsSqlIdentifier(table)) return -1;
  odbc::Handle st = odbc::AllocStatement(dbc);
  if (!st) {
    shared::DbShowErrors(GlobalEnv(), dbc, nullptr, "NumRecords::SQLExecDirect", SQL_ERROR);
    return -1;
  }
  // The condition is appended as it stands and must bring its own WHERE, unlike the one for
  // GetColumnTxt. Table "tblA" with "WHERE X = 3" gives "SELECT COUNT(*) FROM &1.tblA WHERE X = 3"
  // before formatting.
  const std::string sql = shared::FormatSQL("SELECT COUNT(*) FROM &1." + table + " " + condition, databases);
  SQLRETURN rc = odbc::ExecDirect(st.get(), sql);
  if (!odbc::Succeeded(rc)) {
    shared::DbShowErrors(GlobalEnv(), dbc, st.get(), "NumRecords::SQLExecDirect", rc);
    return -1;
  }
  rc = SQLFetch(st.get());
  if (!odbc::Succeeded(rc)) {
    shared::DbShowErrors(GlobalEnv(), dbc, st.get(), "NumRecords::SQLFetch", rc);
    return -1;
  }
  SQLINTEGER count = 0;
  SQLLEN ind = 0;
  rc = SQLGetData(st.get(), 1, SQL_C_SLONG, &count, sizeof count, &ind);
  if (!odbc::Succeeded(rc)) {
    shared::DbShowErrors(GlobalEnv(), dbc, st.get(), "NumRecords::SQLGetData:Column1", rc);
    return -1;
  }
  return count;
}

// Joins the column's values with a semicolon after each: a, b and c give "a;b;c;" and a count of
// 3. A null adds just the semicolon.
int GetColumnTxt(void*, std::string& out, int length, const std::string& table, const std::string& column,
                 const std::string& condition, int* count) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  if (!shared::IsSqlIdentifier(table, true) || !shared::IsSqlIdentifier(column)) return 0;
  std::string sql = "SELECT " + column + " from " + table;
  if (!condition.empty()) sql += " WHERE " + condition;
  odbc::Handle st = odbc::AllocStatement(dbc);
  SQLRETURN rc = st ? odbc::ExecDirect(st.get(), sql) : SQL_ERROR;
  if (!odbc::Succeeded(rc)) {
    shared::DbShowErrors(GlobalEnv(), dbc, st.get(), "SQLExecDirect", rc);
    return 0;
  }
  out.clear();
  int n = 0;
  while (odbc::Succeeded(SQLFetch(st.get()))) {
    char buf[kFieldBuffer] = {};
    SQLLEN ind = 0;
    if (!odbc::Succeeded(SQLGetData(st.get(), 1, SQL_C_CHAR, buf, sizeof buf, &ind))) break;
    std::string value = ind == SQL_NULL_DATA ? std::string() : std::string(buf);
    shared::TrimTrailingBlanks(value);
    // The semicolon counts towards length. With length 4, "ab" takes 3, and "c" would bring it to
    // 5, so 0 is returned while out still holds "ab;" and count is not set.
    if (out.size() + value.size() + 1 > static_cast<std::size_t>(length < 0 ? 0 : length)) return 0;
    out += value + ";";
    ++n;
  }
  if (count) *count = n;
  return 1;
}

int BeginTransaction() {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  detail::Session& s = TheSession();
  // One connection carries one transaction, so a nested begin is refused rather than counted.
  if (s.inTransaction) {
    shared::Error("BeginTransaction()::A transaction is already in progess.");
    return 0;
  }
  if (!SetAutoCommit(dbc, false)) {
    // No transaction began, so none is left marked as running.
    shared::Error("BeginTransaction()::Unable to initiate database transaction.");
    return 0;
  }
  s.inTransaction = true;
  return 1;
}

// A completion of 0 commits; any other value rolls back.
int EndTransaction(int completion) {
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  // Cleared before the outcome is known, so a failed end does not block the next BeginTransaction.
  TheSession().inTransaction = false;
  bool ok = odbc::Succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc, completion == 0 ? SQL_COMMIT : SQL_ROLLBACK));
  // SetAutoCommit stands on the left so that it runs even when SQLEndTran failed.
  ok = SetAutoCommit(dbc, true) && ok;
  return ok ? 1 : 0;
}

namespace {

// The word must start the line: "GO" and "go 5" end a batch, "gold" and an indented "go" don't.
// Whatever follows the blank is ignored.
bool IsGoLine(const char* line) {
  if ((line[0] != 'g' && line[0] != 'G') || (line[1] != 'o' && line[1] != 'O')) return false;
  // A final "go" without a line end ends its batch too.
  return line[2] == '\0' || std::isspace(static_cast<unsigned char>(line[2]));
}

bool Blank(const std::string& s) {
  return s.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

}  // namespace

// Returns 1 only if at least one batch ran and none failed, so a blank script gives 0. It stops at
// the first failing batch and does not itself roll back the earlier ones.
int RunQueryFromFile(const std::string& path, SQLHDBC hdbc) {
  // Script paths may be written the Windows way.
  const std::string local = platform::ResolvePath(path).string();
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(local.c_str(), "r"), &std::fclose);
  if (!file) return 0;
  int result = 0;
  std::string batch;
  // Runs the batch collected so far; false stops the script.
  auto run = [&]() {
    std::string text;
    // The swap empties batch on every path, so the next one starts from nothing.
    text.swap(batch);
    if (Blank(text)) return true;  // nothing between two "go" lines
    odbc::Handle st = odbc::AllocStatement(hdbc);
    SQLRETURN rc = st ? odbc::ExecDirect(st.get(), text) : SQL_ERROR;
    if (odbc::Succeeded(rc) || rc == SQL_NO_DATA) {
      result = 1;
      return true;
    }
    shared::DbShowErrors(GlobalEnv(), hdbc, st.get(), "RunQuery", rc);
    result = 0;
    return false;
  };
  char line[2048];
  while (std::fgets(line, sizeof line, file.get())) {
    if (IsGoLine(line)) {
      if (!run()) return 0;
    } else {
      // fgets keeps the line end, so the server gets the batch with its original line breaks.
      batch += line;
    }
  }
  // A last batch without a "go" after it is part of the script as well.
  if (!run()) return 0;
  return result;
}

}  // namespace ledgerin
