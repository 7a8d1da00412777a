// The value texts, table names and the connection the two classes share.

#include "orders/marrowen/Statements.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace marrowen {

// Doubling a closing bracket keeps it inside the quoted name: database "a]b" with table "tblKiv"
// gives [a]]b]..tblKiv.
std::string TableIn(const std::string& database, const char* table) {
  if (database.empty()) return table;
  std::string out = "[";
  for (char c : database) {
    out += c;
    if (c == ']') out += ']';
  }
  return out + "].." + table;
}

// O'Neil becomes 'O''Neil'. The outer quotes are included, so callers put the result into a
// statement as it is.
std::string TextOrNull(const std::string& text) {
  if (text.empty()) return "NULL";
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string NumberOrNull(std::int32_t value) {
  // A real 0 can't be written through this: 7 gives "7", 0 gives "NULL".
  return value == 0 ? std::string("NULL") : std::to_string(value);
}

std::string Trimmed(const std::string& text) {
  const char* ws = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(ws);
  if (first == std::string::npos) return {};
  // A non-blank character exists here, so the second search can't fail. For " K1 " first is 1 and
  // the last is 2, which gives length 2.
  return text.substr(first, text.find_last_not_of(ws) - first + 1);
}

std::string ShortenBlanks(const std::string& sql) {
  std::string out;
  out.reserve(sql.size());
  bool quoted = false;
  for (char c : sql) {
    if (c == '\'') quoted = !quoted;  // a doubled quote toggles twice
    // Outside quotes a blank after a blank is dropped: a  = 'b  c' becomes a = 'b  c'.
    if (!quoted && c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

std::string DriverText(const shared::CDBException& e) {
  std::string text = e.m_strError;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Formats twice, first only to learn the length and then into a buffer of that size. The first
// pass uses up its argument list, hence the copy.
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // One more than the length, for the closing zero. An empty or failed format gives an empty text.
  std::vector<char> buffer(n > 0 ? static_cast<size_t>(n) + 1 : 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  return std::string(buffer.data(), n > 0 ? static_cast<size_t>(n) : 0);
}

bool Connection::Open(const std::string& connect, std::string* error) {
  // An open connection is kept and the connect text ignored; to switch, the caller has to Close
  // first.
  if (db_.IsOpen()) return true;
  if (db_.OpenEx(connect, shared::CDatabase::noOdbcDialog)) return true;
  *error = DriverText(db_.LastException());
  return false;
}

void Connection::Close() {
  if (!db_.IsOpen()) return;
  if (pending_) RollbackPending();
  db_.Close();
}

bool Connection::Begin(std::string* error) {
  if (!db_.BeginTrans()) {
    *error = DriverText(db_.LastException());
    return false;
  }
  // Set only once the driver has accepted the transaction, so a failed Begin leaves nothing for
  // Close to roll back.
  pending_ = true;
  return true;
}

bool Connection::Commit(std::string* error) {
  if (!pending_) return true;
  // Cleared before the outcome is known: a failed commit is rolled back right here, and Close must
  // not do it again.
  pending_ = false;
  if (db_.CommitTrans()) return true;
  *error = DriverText(db_.LastException());
  db_.Rollback();
  return false;
}

void Connection::RollbackPending() {
  if (!pending_) return;
  pending_ = false;
  db_.Rollback();
}

// Does not ask pending_, unlike RollbackPending, so it also covers a read made without Begin, as
// in UpdateOrderByKivId.
void Connection::RollbackQuietly() {
  pending_ = false;
  if (db_.IsOpen()) db_.Rollback();
}

namespace {
// One observer serves all connections; atomic, as it may be set while another thread runs
// statements.
std::atomic<StatementObserver> observer{nullptr};
}  // namespace

const char* CurrentDate() {
  return shared::gbOracle.load() ? "SYSDATE" : "GetDate()";
}

void ObserveStatements(StatementObserver seen) {
  observer.store(seen);
}

bool Connection::Execute(const std::string& sql, std::string* error, long* rows) {
  // Called before the statement is sent, so a text the database then refuses has been seen as
  // well.
  if (StatementObserver seen = observer.load()) seen(sql);
  if (!db_.ExecuteSQL(sql)) {
    *error = DriverText(db_.LastException());
    return false;
  }
  // Written on success only; after a failure the caller's count is unchanged.
  if (rows) *rows = static_cast<long>(db_.LastRowCount());
  return true;
}

int Connection::ReadNumber(const std::string& sql, std::int64_t* value, std::string* error, bool* isNull) {
  *value = 0;
  // Starts as true, so it also reads true when there is no row or an error.
  if (isNull) *isNull = true;
  shared::CRecordset rs(&db_);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
    *error = DriverText(rs.LastException());
    return -1;
  }
  if (rs.IsEOF()) return 0;
  shared::CDBVariant v;
  if (!rs.GetFieldValue(0, v)) {
    *error = DriverText(rs.LastException());
    return -1;
  }
  switch (v.m_dwType) {
    case shared::CDBVariant::DBVT_NULL:
      // A NULL column returns 1 with the value 0, so only isNull tells it from a stored 0.
      return 1;
    case shared::CDBVariant::DBVT_BOOL:
      *value = v.m_boolVal;
      break;
    case shared::CDBVariant::DBVT_UCHAR:
      *value = v.m_chVal;
      break;
    case shared::CDBVariant::DBVT_SHORT:
      *value = v.m_iVal;
      break;
    case shared::CDBVariant::DBVT_LONG:
      *value = v.m_lVal;
      break;
    // The fraction is cut off, not rounded: 2.9 gives 2.
    case shared::CDBVariant::DBVT_SINGLE:
      *value = static_cast<std::int64_t>(v.m_fltVal);
      break;
    case shared::CDBVariant::DBVT_DOUBLE:
      *value = static_cast<std::int64_t>(v.m_dblVal);
      break;
    default:
      *value = std::atoll(v.m_strVal.c_str());
      break;
  }
  if (isNull) *isNull = false;
  return 1;
}

}  // namespace marrowen
