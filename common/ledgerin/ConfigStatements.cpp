// The statement helper of the configuration and look-up services.

#include <vector>

#include "common/Ledgerin.h"
#include "common/ledgerin/Services.h"
#include "common/ledgerin/Session.h"
#include "common/shared/Text.h"

namespace odbc = platform::odbc;

namespace ledgerin::detail {

// Runs SQL on one connection through a single statement handle and reduces ODBC return codes to
// plain results for the callers. The handle is allocated once here and then reused, so the order
// of calls matters: Exec, then Fetch for a row, then Text or Long for its columns, then
// CloseCursor before another query. Failures go to Show, which stays silent when the label is
// null.
Statement::Statement(SQLHDBC hdbc) : hdbc_(hdbc) {
  if (hdbc) handle_ = odbc::AllocStatement(hdbc);
}

void Statement::Show(const char* label, SQLRETURN rc) {
  if (label) shared::DbShowErrors(TheSession().henv, hdbc_, get(), label, rc);
}

bool Statement::Exec(const std::string& sql, const char* label) {
  if (!handle_) {
    Show(label, SQL_ERROR);
    return false;
  }
  SQLRETURN rc = odbc::ExecDirect(get(), sql);
  // An update or delete that matches no row returns SQL_NO_DATA, which is not a failure here.
  if (odbc::Succeeded(rc) || rc == SQL_NO_DATA) return true;
  Show(label, rc);
  return false;
}

int Statement::Fetch(const char* label) {
  SQLRETURN rc = SQLFetch(get());
  if (rc == SQL_NO_DATA) return 0;
  if (odbc::Succeeded(rc)) return 1;
  Show(label, rc);
  return -1;
}

bool Statement::Text(int column, std::string& out, std::size_t maxLength, const char* label) {
  out.clear();
  // One byte more than maxLength, for the terminating zero that SQLGetData writes.
  std::vector<char> buffer(maxLength + 1, '\0');
  SQLLEN ind = 0;
  SQLRETURN rc = SQLGetData(get(), static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, buffer.data(),
                            static_cast<SQLLEN>(buffer.size()), &ind);
  if (!odbc::Succeeded(rc)) {
    Show(label, rc);
    return false;
  }
  // A NULL column leaves out empty and still counts as read.
  if (ind == SQL_NULL_DATA) return true;
  out = buffer.data();
  shared::TrimTrailingBlanks(out);
  return true;
}

bool Statement::Long(int column, long& out, const char* label) {
  out = 0;
  SQLINTEGER value = 0;
  SQLLEN ind = 0;
  SQLRETURN rc = SQLGetData(get(), static_cast<SQLUSMALLINT>(column), SQL_C_SLONG, &value, sizeof value, &ind);
  if (!odbc::Succeeded(rc)) {
    Show(label, rc);
    return false;
  }
  if (ind != SQL_NULL_DATA) out = value;
  return true;
}

void Statement::CloseCursor() {
  if (handle_) SQLFreeStmt(get(), SQL_CLOSE);
}

std::string Literal(const std::string& text) {
  std::string copy = text;
  shared::PreProcess(copy);
  return copy;
}

std::string Config(const std::string& sql) {
  return shared::FormatSQL(sql, "KIVConfig");
}

}  // namespace ledgerin::detail
