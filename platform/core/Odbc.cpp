#include "platform/core/Odbc.h"

#include <mutex>

namespace platform::odbc {

std::vector<Diagnostic> Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
  std::vector<Diagnostic> out;
  if (!handle) return out;
  for (SQLSMALLINT rec = 1;; ++rec) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[SQL_MAX_MESSAGE_LENGTH + 1] = {};
    SQLSMALLINT len = 0;
    SQLRETURN rc = SQLGetDiagRec(handleType, handle, rec, state, &native, text, sizeof text, &len);
    if (!Succeeded(rc)) break;
    out.push_back({reinterpret_cast<char*>(state), native, reinterpret_cast<char*>(text)});
  }
  return out;
}

std::string DescribeDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
  std::string out;
  for (const Diagnostic& d : Diagnostics(handleType, handle)) {
    if (!out.empty()) out += "; ";
    out += "[" + d.state + "] " + d.message;
  }
  return out;
}

SQLRETURN DriverConnect(SQLHDBC hdbc, const std::string& connect, std::string* outConnect, SQLHWND window,
                        SQLUSMALLINT completion) {
  SQLCHAR out[2048] = {};
  SQLSMALLINT outLen = 0;
  SQLRETURN rc = SQLDriverConnect(hdbc, window, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connect.c_str())),
                                  static_cast<SQLSMALLINT>(connect.size()), out, sizeof out, &outLen, completion);
  if (outConnect && Succeeded(rc)) *outConnect = reinterpret_cast<char*>(out);
  return rc;
}

SQLRETURN ExecDirect(SQLHSTMT hstmt, const std::string& sql) {
  return SQLExecDirect(hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                       static_cast<SQLINTEGER>(sql.size()));
}

SQLRETURN Prepare(SQLHSTMT hstmt, const std::string& sql) {
  return SQLPrepare(hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                    static_cast<SQLINTEGER>(sql.size()));
}

std::string QuoteConnectValue(const std::string& value) {
  if (value.find_first_of(";{}=[](),?*!@ \t") == std::string::npos) return value;
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';  // a closing brace inside is doubled
  }
  return out + "}";
}

void Handle::Reset() {
  if (handle_) {
    if (type_ == SQL_HANDLE_DBC) SQLDisconnect(handle_);
    SQLFreeHandle(type_, handle_);
    handle_ = nullptr;
  }
}

Handle AllocEnvironment() {
  SQLHANDLE env = nullptr;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return {};
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  return Handle(SQL_HANDLE_ENV, env);
}

SQLHENV SharedEnvironment() {
  static Handle env = AllocEnvironment();
  return env.get();
}

Handle AllocConnection(SQLHENV env) {
  SQLHANDLE dbc = nullptr;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, env ? env : SharedEnvironment(), &dbc))) return {};
  return Handle(SQL_HANDLE_DBC, dbc);
}

Handle AllocStatement(SQLHDBC dbc) {
  SQLHANDLE stmt = nullptr;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) return {};
  return Handle(SQL_HANDLE_STMT, stmt);
}

}  // namespace platform::odbc
