#pragma once
// The ODBC execution choke point. Every SQL text of the system is executed
// through ExecDirect or Prepare here, and every connection is made through
// DriverConnect, so that the SQL Server stand-in applies to all of them.
// Also: RAII owners of ODBC handles and the diagnostic records of a handle.
//
// The stand-in: on connect the choke point asks the driver for the DBMS name.
// When it is PostgreSQL, the connection's SQL Server texts are translated
// (platform/core/sqlserver) before they reach the driver, the SQL Server
// attribute "DATABASE=x" of the connect string selects the schema search path
// (x, then the compatibility schema) instead of reaching the driver, and "use x"
// changes it. Against SQL Server itself texts pass unchanged.
//
// Diagnostics: callers read the diagnostic records of a handle with
// Diagnostics (or DescribeDiagnostics), never with SQLGetDiagRec directly: a
// text the stand-in cannot translate fails with SQL_ERROR and a record of its
// own (state 42000), and the server's records are mapped to the states and
// texts the SQL Server driver gave (a cancelled statement is HY008 "Operation
// Canceled", a statement time-out HYT00).
//
// Connections are pooled by the driver manager; every connection is ended
// through Disconnect (or a Handle), which hands its session back clean.
//
// Statements find their connection through AllocStatement, which records the
// pair; Handle releases forget them again. Everything here is thread-safe.

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::odbc {

struct Diagnostic {
  std::string state;  // five-character SQLSTATE
  SQLINTEGER native = 0;
  std::string message;  // the driver's text
};

// Every diagnostic record of a handle, in order, as the SQL Server driver
// would give them (see above).
std::vector<Diagnostic> Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

// The state of the record that reports a text the stand-in cannot translate.
inline constexpr const char* kUntranslatableState = "42000";
// The text of a cancelled statement's record, as the SQL Server driver gave it.
inline constexpr const char* kCanceledText = "Operation Canceled";

// "[state] message; [state] message" for logs and test failures.
std::string DescribeDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

inline bool Succeeded(SQLRETURN rc) {
  return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// Connects hdbc with a connect string. outConnect receives the completed
// connect string when it is not null (with the "DATABASE=" of the caller, so
// that it can be used to connect again). An unknown logical database fails
// the connection as SQL Server fails it (state 42000).
SQLRETURN DriverConnect(SQLHDBC hdbc, const std::string& connect, std::string* outConnect = nullptr,
                        SQLHWND window = nullptr, SQLUSMALLINT completion = SQL_DRIVER_NOPROMPT);

// A statement as the crash log notes it: each string literal shown as '...',
// so that no value of a statement (a name, a hash, a proof) reaches the log.
std::string WithoutLiterals(std::string_view sql);

// Executes or prepares a SQL Server text on a statement of a connection made
// with DriverConnect. A text that cannot be translated gives SQL_ERROR.
SQLRETURN ExecDirect(SQLHSTMT hstmt, const std::string& sql);
SQLRETURN Prepare(SQLHSTMT hstmt, const std::string& sql);

// Executes or prepares a text already in the server's own language (what the
// translator gave, or a benchmark's plain baseline): sent as it stands, with
// no translation and no bookkeeping of the statement path.
SQLRETURN ExecDirectServerText(SQLHSTMT hstmt, const std::string& serverText);
SQLRETURN PrepareServerText(SQLHSTMT hstmt, const std::string& serverText);

// Disconnects a connection and forgets its state and statements. A PostgreSQL
// session goes back to the driver manager's pool rolled back and reset, so
// that the next connect gets it as a new session would be.
SQLRETURN Disconnect(SQLHDBC hdbc);

// Whether texts on this connection are translated (the server is PostgreSQL).
bool TranslatesSqlServer(SQLHDBC hdbc);

// The logical database ("DATABASE=" or the last "use") of a connection;
// empty when none was chosen.
std::string CurrentDatabase(SQLHDBC hdbc);

// The connection of a statement allocated with AllocStatement; null when unknown.
SQLHDBC ConnectionOf(SQLHSTMT hstmt);

// A value of a connect string, brace-quoted when it holds a character that
// would end or add an attribute.
std::string QuoteConnectValue(const std::string& value);
// "DSN=...;UID=...;PWD=..." with each value quoted as above.
std::string DataSourceConnectString(const std::string& dataSource, const std::string& user,
                                    const std::string& password);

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

// The process's ODBC 3 environment (see SharedEnvironment); freeing the
// handle leaves the environment to the process.
Handle AllocEnvironment();
// A connection handle of an environment (or of the process's shared one).
Handle AllocConnection(SQLHENV env = nullptr);
// A statement handle of a connection; statements of the system are allocated
// here so that the choke point knows their connection.
Handle AllocStatement(SQLHDBC dbc);

// The process's one ODBC 3 environment, never freed: the pooled sessions of
// an environment end with it.
SQLHENV SharedEnvironment();

// Frees the handles in their order on a thread of the choke point's own, so
// that the caller does not wait while a statement's rows are freed and its
// session is reset and handed back. A connect first waits until the handles
// handed over before it are freed, so that the pool has their sessions.
void FreeLater(std::vector<Handle> handles);

}  // namespace platform::odbc
