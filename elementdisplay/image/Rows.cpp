/*
 * Runs statements and gathers their results as trimmed texts, by two routes. Plain statements go
 * through the shared recordset class, while statements with markers go straight to ODBC so that
 * values are bound rather than written into the SQL. Both clear the caller's rows first and put
 * the database names into the statement before it runs. The connection class at the end supplies a
 * separate connection to read on.
 */
#include "elementdisplay/image/Rows.h"

#include <algorithm>

#include <sql.h>
#include <sqlext.h>

#include "elementdisplay/image/Library.h"
#include "platform/core/Odbc.h"

namespace image {

bool ReadTextRows(shared::CDatabase& db, const std::string& sql, std::vector<TextRow>& rows,
                  const std::string& databases) {
  rows.clear();
  shared::CRecordset rs(&db);
  if (shared::OpenRs(rs, shared::FormatSQL(sql, databases.empty() ? TheLogin().databases : databases)) != 1)
    return false;
  const short columns = rs.GetODBCFieldCount();
  while (!rs.IsEOF()) {
    TextRow& row = rows.emplace_back();
    for (short c = 0; c < columns; ++c) {
      std::string value;
      if (!rs.GetFieldValue(c, value)) return false;
      shared::Trim(value);
      row.push_back(std::move(value));
    }
    if (!rs.MoveNext()) break;
  }
  // The loop also ends when moving on fails, so an exception counts as a failure unless the end of
  // the rows was reached.
  return !rs.LastException().IsSet() || rs.IsEOF();
}

// Reads the whole result and keeps the first row, so a large result costs its full length, and a
// failure in a later row returns false with the first row still filled in.
bool ReadFirstTextRow(shared::CDatabase& db, const std::string& sql, TextRow& row, const std::string& databases) {
  std::vector<TextRow> rows;
  const bool ok = ReadTextRows(db, sql, rows, databases);
  row = rows.empty() ? TextRow{} : rows.front();
  return ok;
}

bool ReadBoundRows(shared::CDatabase& db, const std::string& sql, const std::vector<BoundValue>& values,
                   std::vector<TextRow>& rows, const std::string& databases, std::string* error) {
  namespace odbc = platform::odbc;
  rows.clear();
  // The marker loop falls back on the last value, so there must be at least one.
  if (values.empty()) return false;
  odbc::Handle st = odbc::AllocStatement(db.hdbc());
  auto failed = [&] {
    if (error) *error = st ? odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get()) : std::string();
    return false;
  };
  if (!st ||
      !odbc::Succeeded(odbc::Prepare(st.get(), shared::FormatSQL(sql, databases.empty() ? TheLogin().databases
                                                                                       : databases))))
    return failed();
  SQLSMALLINT markers = 0;
  SQLNumParams(st.get(), &markers);
  // Sized once and never grown: ODBC keeps the addresses of these elements and reads them only
  // when the statement executes.
  std::vector<SQLINTEGER> numbers(values.size());
  std::vector<SQLLEN> lengths(values.size());
  for (SQLSMALLINT p = 0; p < markers; ++p) {
    // With two values and four markers, k runs 0, 1, 1, 1, so the last value serves every marker
    // left over.
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(p), values.size() - 1);
    const BoundValue& v = values[k];
    SQLRETURN rc;
    if (v.isText) {
      lengths[k] = static_cast<SQLLEN>(v.text.size());
      // The column size is at least 1 because drivers may reject a zero size for an empty text.
      rc = SQLBindParameter(st.get(), static_cast<SQLUSMALLINT>(p + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                            std::max<SQLULEN>(v.text.size(), 1), 0, const_cast<char*>(v.text.c_str()), 0, &lengths[k]);
    } else {
      numbers[k] = static_cast<SQLINTEGER>(v.number);
      rc = SQLBindParameter(st.get(), static_cast<SQLUSMALLINT>(p + 1), SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0,
                            0, &numbers[k], 0, nullptr);
    }
    if (!odbc::Succeeded(rc)) return failed();
  }
  if (!odbc::Succeeded(SQLExecute(st.get()))) return failed();
  SQLSMALLINT columns = 0;
  SQLNumResultCols(st.get(), &columns);
  for (SQLRETURN rc = SQLFetch(st.get()); odbc::Succeeded(rc); rc = SQLFetch(st.get())) {
    TextRow& row = rows.emplace_back();
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
      std::string value;
      char buffer[4096];
      SQLLEN length = 0;
      SQLRETURN got;
      // Long values arrive in pieces of up to 4095 characters plus a terminator. A text of 5000
      // comes as 4095 with a truncation notice, then 905 with plain success, which ends the loop.
      // A null adds nothing and becomes an empty text.
      while (odbc::Succeeded(got = SQLGetData(st.get(), static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, buffer,
                                              sizeof buffer, &length)) &&
             length != SQL_NULL_DATA) {
        const bool whole = got == SQL_SUCCESS;
        const std::size_t n = whole && length >= 0 ? std::min<std::size_t>(static_cast<std::size_t>(length),
                                                                            sizeof buffer - 1)
                                                   : sizeof buffer - 1;
        value.append(buffer, n);
        if (whole) break;
      }
      shared::Trim(value);
      row.push_back(std::move(value));
    }
  }
  return true;
}

OwnConnection::OwnConnection() {
  open_ = shared::OpenDb(db_, TheLogin().connect) == 1;
  // Set only on an open connection, as it needs a live handle.
  if (open_) shared::SetTransactionLocking(db_.hdbc(), 0);
}

OwnConnection::~OwnConnection() {
  if (open_) shared::CloseDb(db_);
}

}  // namespace image
