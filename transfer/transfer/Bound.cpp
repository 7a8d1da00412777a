/*
 * Runs one SQL statement on an open connection with its values bound to the ? markers.
 * ExecuteBound and SelectBound both hand over to Run, which prepares, binds and executes, and for
 * a query also reads the first row. When the driver reports an error, Describe turns its
 * diagnostics into the caller's message and keeps the first SQLSTATE in lastState. That state
 * belongs to the calling thread and is cleared by its next statement, so it has to be read before
 * another one is run.
 */
#include "transfer/transfer/Bound.h"

#include <algorithm>

#include "platform/core/Odbc.h"

namespace transfer {

namespace {

namespace odbc = platform::odbc;
thread_local std::string lastState;

std::string Describe(SQLHSTMT stmt) {
  std::string text;
  for (const odbc::Diagnostic& d : odbc::Diagnostics(SQL_HANDLE_STMT, stmt)) {
    if (lastState.empty()) lastState = d.state;
    if (!text.empty()) text += "\n";
    text += d.message;
  }
  return text.empty() ? std::string("unknown error") : text;
}

bool Run(shared::CDatabase& db, const std::string& sql, const std::vector<BoundValue>& values,
         std::vector<std::string>* row, std::string& message, SQLLEN* rowCount = nullptr) {
  lastState.clear();
  if (!db.IsOpen()) {
    message = "The connection is closed";
    return false;
  }
  odbc::Handle stmt = odbc::AllocStatement(db.hdbc());
  if (!stmt) {
    message = "Cannot allocate a statement";
    return false;
  }
  if (db.GetQueryTimeout() > 0)
    SQLSetStmtAttr(stmt.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(db.GetQueryTimeout())), 0);
  if (!odbc::Succeeded(odbc::Prepare(stmt.get(), sql))) {
    message = Describe(stmt.get());
    return false;
  }
  // ODBC keeps the addresses of lengths and values and reads them only at SQLExecute, so neither
  // may move or be resized after binding.
  std::vector<SQLLEN> lengths(values.size());
  for (size_t n = 0; n < values.size(); ++n) {
    const BoundValue& v = values[n];
    SQLRETURN rc;
    if (v.isNumber) {
      lengths[n] = 0;
      rc = SQLBindParameter(stmt.get(), static_cast<SQLUSMALLINT>(n + 1), SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0,
                            0, const_cast<SQLINTEGER*>(&v.number), 0, &lengths[n]);
    } else {
      lengths[n] = v.isNull ? SQL_NULL_DATA : static_cast<SQLLEN>(v.text.size());
      // A column size of 0 can be refused, so an empty text is declared with 1; its length stays
      // 0.
      rc = SQLBindParameter(stmt.get(), static_cast<SQLUSMALLINT>(n + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                            std::max<SQLULEN>(v.text.size(), 1), 0, const_cast<char*>(v.text.data()), 0, &lengths[n]);
    }
    if (!odbc::Succeeded(rc)) {
      message = Describe(stmt.get());
      return false;
    }
  }
  SQLRETURN rc = SQLExecute(stmt.get());
  // SQL_NO_DATA is what an UPDATE or DELETE that matched no row returns, and is no failure.
  if (!odbc::Succeeded(rc) && rc != SQL_NO_DATA) {
    message = Describe(stmt.get());
    return false;
  }
  if (rowCount && !odbc::Succeeded(SQLRowCount(stmt.get(), rowCount))) *rowCount = -1;
  if (row) {
    row->clear();
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt.get(), &columns);
    if (columns > 0 && SQLFetch(stmt.get()) == SQL_SUCCESS) {
      for (SQLSMALLINT c = 1; c <= columns; ++c) {
        std::string value;
        char buffer[512];
        SQLLEN length = 0;
        // Long values arrive in pieces of up to 511 characters plus the terminator: 600 characters
        // take two calls, 511 and then 89, the last one with SQL_SUCCESS. A NULL adds nothing and
        // gives an empty text.
        for (;;) {
          rc = SQLGetData(stmt.get(), static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, buffer, sizeof buffer, &length);
          if (rc == SQL_NO_DATA || !odbc::Succeeded(rc) || length == SQL_NULL_DATA) break;
          value += buffer;
          if (rc == SQL_SUCCESS) break;
        }
        row->push_back(shared::Trim(value));
      }
    }
  }
  return true;
}

}  // namespace

bool ExecuteBound(shared::CDatabase& db, const std::string& sql, const std::vector<BoundValue>& values,
                  std::string& message, SQLLEN* rowCount) {
  return Run(db, sql, values, nullptr, message, rowCount);
}

bool SelectBound(shared::CDatabase& db, const std::string& sql, const std::vector<BoundValue>& values,
                 std::vector<std::string>& row, std::string& message) {
  return Run(db, sql, values, &row, message);
}

const std::string& LastBoundState() { return lastState; }

}  // namespace transfer
