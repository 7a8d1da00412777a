#pragma once
// The ODBC execution choke point. Every SQL text of the system is executed
// through ExecDirect or Prepare here, and every connection is made through
// DriverConnect, so that the SQL Server stand-in applies to all of them.
// Also: RAII owners of ODBC handles and the diagnostic records of a handle.

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <utility>
#include <vector>

namespace platform::odbc {

struct Diagnostic {
  std::string state;    // five-character SQLSTATE
  SQLINTEGER native = 0;
  std::string message;  // the driver's text
};

// Every diagnostic record of a handle, in order.
std::vector<Diagnostic> Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

// "[state] message; [state] message" for logs and test failures.
std::string DescribeDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

inline bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Connects hdbc with a connect string. outConnect receives the completed
// connect string when it is not null.
SQLRETURN DriverConnect(SQLHDBC hdbc, const std::string& connect, std::string* outConnect = nullptr,
                        SQLHWND window = nullptr, SQLUSMALLINT completion = SQL_DRIVER_NOPROMPT);

SQLRETURN ExecDirect(SQLHSTMT hstmt, const std::string& sql);
SQLRETURN Prepare(SQLHSTMT hstmt, const std::string& sql);

// A value of a connect string, brace-quoted when it holds a character that
// would end or add an attribute.
std::string QuoteConnectValue(const std::string& value);

// Owns one ODBC handle and frees it.
class Handle {
 public:
  Handle() = default;
  Handle(SQLSMALLINT type, SQLHANDLE handle) : type_(type), handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& o) noexcept : type_(o.type_), handle_(std::exchange(o.handle_, nullptr)) {}
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      Reset();
      type_ = o.type_;
      handle_ = std::exchange(o.handle_, nullptr);
    }
    return *this;
  }
  ~Handle() { Reset(); }

  void Reset();
  SQLHANDLE get() const { return handle_; }
  SQLSMALLINT type() const { return type_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  SQLSMALLINT type_ = 0;
  SQLHANDLE handle_ = nullptr;
};

// An ODBC 3 environment handle.
Handle AllocEnvironment();
// A connection handle of an environment (or of the process's shared one).
Handle AllocConnection(SQLHENV env = nullptr);
// A statement handle of a connection.
Handle AllocStatement(SQLHDBC dbc);

// The process's shared ODBC 3 environment.
SQLHENV SharedEnvironment();

}  // namespace platform::odbc
