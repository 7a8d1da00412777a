// Translating a field's text through a table while a line is loaded.

#include <sql.h>
#include <sqlext.h>

#include <vector>

#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dataimport/gathrin/TextFile.h"
#include "platform/core/Odbc.h"

namespace gathrin {

namespace odbc = platform::odbc;

namespace {

constexpr int kQueryTimeout = 300;

// Trailing line ends are stripped first, so that the message ends in exactly one. QueryOne's
// errors carry this same prefix.
[[noreturn]] void RaiseDatabaseError(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  throw CImportFileException("[CLookupInfo::BuildLookupMap] " + text + "\n", kDatabaseError);
}

// The diagnostics are read from the statement handle, so call this while the handle is still
// allocated and before another ODBC call on it replaces them.
[[noreturn]] void RaiseStatementError(SQLRETURN rc, SQLHSTMT st) {
  RaiseDatabaseError(shared::CDBException::FromHandle(rc, SQL_HANDLE_STMT, st).m_strError);
}

// A read-only connection of its own for one query, as every look-up makes.
void Connect(shared::CDatabase& db, const std::string& connect) {
  db.SetQueryTimeout(kQueryTimeout);
  if (!db.OpenEx(connect, shared::CDatabase::openReadOnly | shared::CDatabase::noOdbcDialog))
    RaiseDatabaseError(db.LastException().m_strError);
}

}  // namespace

// Nothing is connected or read until the first Lookup. The column and table names are joined into
// the SQL as text, so they must be valid there as written.
CLookupInfo::CLookupInfo(std::string connect, std::string resultColumn, std::string matchColumn, std::string table,
                         std::string databases, int loadAll)
    : loadAll_(loadAll),
      connect_(std::move(connect)),
      resultColumn_(std::move(resultColumn)),
      matchColumn_(std::move(matchColumn)),
      table_(std::move(table)),
      databases_(std::move(databases)) {
  map_.reserve(17);
}

// With loadAll_ zero each call runs its own query and returns true even when no row matches,
// leaving the answer empty. Otherwise the table is read once, and false means that the text is not
// a key; the answer is then left untouched. Keys are stored after TrimWhite but the text is
// searched as given, so it must already have that form.
bool CLookupInfo::Lookup(const std::string& text, std::string& answer) {
  if (!loadAll_) {
    answer = QueryOne(text);
    return true;
  }
  if (!loaded_) BuildLookupMap();
  const auto found = map_.find(text);
  if (found == map_.end()) return false;
  answer = found->second;
  return true;
}

std::string CLookupInfo::QueryOne(const std::string& text) {
  shared::CDatabase db;
  Connect(db, connect_);
  const std::string sql = shared::FormatSQL(
      "SELECT " + resultColumn_ + " FROM &1." + table_ + " WHERE " + matchColumn_ + " = ?", databases_);
  odbc::Handle st = odbc::AllocStatement(db.hdbc());
  if (!st) RaiseDatabaseError(db.LastException().m_strError);
  SQLSetStmtAttr(st.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(kQueryTimeout), 0);
  SQLRETURN rc = odbc::Prepare(st.get(), sql);
  if (!odbc::Succeeded(rc)) RaiseStatementError(rc, st.get());
  // ODBC keeps the addresses of the buffer and of length and reads them at SQLExecute, so both
  // must outlive the bind. The length leaves out the terminator: "AB12" fills 5 bytes with length
  // 4.
  std::vector<char> parameter(text.begin(), text.end());
  parameter.push_back('\0');
  SQLLEN length = static_cast<SQLLEN>(text.size());
  const SQLSMALLINT sqlType = numeric_ ? SQL_NUMERIC : SQL_VARCHAR;
  // A numeric value is bound with 38 digits, 10 of them after the point. Text takes its own
  // length, but at least 1, since a column size of 0 can be refused for an empty string.
  const SQLULEN size = numeric_ ? 38 : (text.empty() ? 1 : text.size());
  rc = SQLBindParameter(st.get(), 1, SQL_PARAM_INPUT, SQL_C_CHAR, sqlType, size, numeric_ ? 10 : 0, parameter.data(),
                        static_cast<SQLLEN>(parameter.size()), &length);
  if (odbc::Succeeded(rc)) rc = SQLExecute(st.get());
  if (!odbc::Succeeded(rc)) RaiseStatementError(rc, st.get());
  std::string answer;
  rc = SQLFetch(st.get());
  // No row and a NULL column both give an empty answer; further matching rows are not read.
  if (rc == SQL_NO_DATA) return answer;
  if (!odbc::Succeeded(rc)) RaiseStatementError(rc, st.get());
  char buffer[1024];
  SQLLEN indicator = 0;
  while (true) {
    rc = SQLGetData(st.get(), 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
    if (rc == SQL_NO_DATA) break;
    if (!odbc::Succeeded(rc)) RaiseStatementError(rc, st.get());
    if (indicator == SQL_NULL_DATA) break;
    // The indicator tells what was left before this call, not what fitted. A value of 2500
    // characters reports 2500, 1477 and 454, and is appended as 1023, 1023 and 454; the buffer's
    // last byte holds the terminator.
    const std::size_t got = indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer)
                                ? sizeof buffer - 1
                                : static_cast<std::size_t>(indicator);
    answer.append(buffer, got);
    if (rc == SQL_SUCCESS) break;
  }
  return answer;
}

void CLookupInfo::BuildLookupMap() {
  shared::CDatabase db;
  Connect(db, connect_);
  shared::CRecordset rs(&db);
  const std::string sql =
      shared::FormatSQL("SELECT " + resultColumn_ + ", " + matchColumn_ + " FROM &1." + table_, databases_);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly))
    RaiseDatabaseError(rs.LastException().m_strError);
  // Rows left by an earlier load that failed midway are dropped here, as loaded_ was still 0 and
  // the next Lookup starts over.
  map_.clear();
  map_.reserve(6997);
  while (!rs.IsEOF()) {
    std::string result, match;
    if (!rs.GetFieldValue(static_cast<short>(0), result) || !rs.GetFieldValue(static_cast<short>(1), match))
      RaiseDatabaseError(rs.LastException().m_strError);
    // The second column is the key and the first the answer. When trimmed keys repeat, the later
    // row wins.
    map_[TrimWhite(match)] = TrimWhite(result);
    // A false MoveNext at the end of the rows is the normal way out; only a failure before the end
    // is raised.
    if (!rs.MoveNext() && !rs.IsEOF()) RaiseDatabaseError(rs.LastException().m_strError);
  }
  loaded_ = 1;
}

}  // namespace gathrin
