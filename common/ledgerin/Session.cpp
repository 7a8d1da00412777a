// The session values of the process and its global connection.

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "common/AdministratorAccount.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "common/ledgerin/Services.h"
#include "common/ledgerin/Session.h"
#include "platform/core/InstallationFiles.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"

namespace odbc = platform::odbc;

namespace ledgerin {

namespace detail {

// Holds one process-wide Session, built on first use, and manages the ODBC connections that draw
// on it. ConfigureConnection stores the data source and connect string and must come before
// OpenConnection, which copies the account and data source out and passes them to DbConnect. The
// resulting handles stay in the session until CloseConnection, and UseDatabase and
// GlobalConnection work on them meanwhile. Setters and getters copy values in and out under the
// session's mutex. The last few functions pass straight through to shared.
Session& TheSession() {
  static Session session;
  return session;
}

// Only the return code comes out. The statement handle is local, so a caller can read neither rows
// nor diagnostics afterwards.
SQLRETURN ExecOnce(SQLHDBC hdbc, const std::string& sql) {
  odbc::Handle st = odbc::AllocStatement(hdbc);
  if (!st) return SQL_ERROR;
  return odbc::ExecDirect(st.get(), sql);
}

}  // namespace detail

using detail::Session;
using detail::TheSession;

namespace {

// The caller must already hold s.mutex, since the fields are written here without locking. When
// the file can't be read, both fields keep their values, so the default user stays in place.
void ReadAccountFile(Session& s) {
  std::string user, password;
  if (!ReadInstallationAccount("database-account", user, password)) return;
  s.user = user;
  s.password = password;
}

std::string BuildConnectString(const std::string& dsn, const std::string& user, const std::string& password) {
  return odbc::DataSourceConnectString(dsn, user, password);
}

}  // namespace

bool ReadInstallationAccount(const std::string& fileName, std::string& user, std::string& password) {
  return platform::ReadPrivateInstallationFile(fileName, user, password);
}

// Walks the string one key=value pair at a time. With the mask "***", "UID=sa;PWD={a;b}}c};DB=x"
// becomes "UID=sa;PWD=***;DB=x": the ";" inside the braces does not end the value, and the doubled
// brace does not close it.
std::string MaskedConnectString(const std::string& connect, const std::string& mask) {
  // Read as the driver reads it: a value in braces runs to the brace that is
  // not doubled, so a password holding ";" or "}" is hidden whole.
  std::string out;
  size_t i = 0;
  while (i < connect.size()) {
    const size_t eq = connect.find('=', i);
    const size_t semi = connect.find(';', i);
    // A piece with no "=" before the next ";" has no value to hide and is copied as it is, with
    // its semicolon.
    if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
      const size_t end = semi == std::string::npos ? connect.size() : semi + 1;
      out += connect.substr(i, end - i);
      i = end;
      continue;
    }
    std::string key = connect.substr(i, eq - i);
    size_t end = eq + 1;
    if (end < connect.size() && connect[end] == '{') {
      // If the brace is not closed, the loop runs to the end of the string, so the whole rest
      // counts as the value and is masked with it.
      for (++end; end < connect.size(); ++end) {
        if (connect[end] != '}') continue;
        if (end + 1 < connect.size() && connect[end + 1] == '}') {
          ++end;
          continue;
        }
        ++end;
        break;
      }
      if (end > connect.size()) end = connect.size();
    }
    // Text between a closing brace and the next ";" still belongs to the value. Without a further
    // ";", find gives npos, the largest size_t, and min turns it into the string's length.
    end = std::min(connect.find(';', end), connect.size());
    // Only this copy is trimmed and put in upper case, for the comparison. The key goes out as it
    // was written, so "pwd=x" becomes "pwd=***".
    std::string name = key;
    shared::Trim(name);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool secret = name == "PWD" || name == "PASSWORD";
    out += key + "=" + (secret ? mask : connect.substr(eq + 1, end - eq - 1));
    if (end < connect.size()) out += ';';
    i = end + 1;
  }
  return out;
}

// Once accountSet is true, the account file is no longer read over these values. The stored
// connect string is not rebuilt here; it keeps the former account until ConfigureConnection runs
// again.
void SetDatabaseAccount(const std::string& user, const std::string& password) {
  Session& s = TheSession();
  std::lock_guard lock(s.mutex);
  s.user = user;
  s.password = password;
  s.accountSet = true;
}

// Does nothing for an empty user or while the global connection is open, because that connection
// has already logged on under its own account. The old account is fetched before the new one is
// set, as the fetch may still have to read it from the account file.
AdministratorAccount::AdministratorAccount(const std::string& user, const std::string& password) {
  if (user.empty() || GlobalConnection() != nullptr) return;
  GetDatabaseAccount(user_, password_);
  SetDatabaseAccount(user, password);
  switched_ = true;
}

// Closes first, so that a connection logged on as the temporary account is not kept by the next
// OpenConnection, which returns at once while one is open.
AdministratorAccount::~AdministratorAccount() {
  if (!switched_) return;
  CloseConnection();
  SetDatabaseAccount(user_, password_);
}

// Until SetDatabaseAccount is called, the account file is read again at each call, so a changed
// file takes effect without a restart.
void GetDatabaseAccount(std::string& user, std::string& password) {
  Session& s = TheSession();
  std::lock_guard lock(s.mutex);
  if (!s.accountSet) ReadAccountFile(s);
  user = s.user;
  password = s.password;
}

// The two unnamed numbers are ignored. The data source and connect string are stored even if the
// pooling setup below fails and 0 is returned; a later call then tries the setup again.
int ConfigureConnection(const std::string& dataSource, int, int) {
  Session& s = TheSession();
  {
    std::lock_guard lock(s.mutex);
    if (!s.accountSet) ReadAccountFile(s);
    s.dataSource = dataSource;
    s.connectString = BuildConnectString(s.dataSource, s.user, s.password);
  }
  // Pooling is set up successfully only once; later calls merely change the session values above.
  if (s.poolEnvironment) return 1;
  // One pool per driver, switched on before the environment exists.
  SQLRETURN rc = SQLSetEnvAttr(SQL_NULL_HANDLE, SQL_ATTR_CONNECTION_POOLING,
                               reinterpret_cast<SQLPOINTER>(SQL_CP_ONE_PER_DRIVER), SQL_IS_UINTEGER);
  SQLHENV env = nullptr;
  bool ok = rc != SQL_ERROR && odbc::Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
  // ODBC requires the version to be declared before a connection can be allocated on the
  // environment. Each step runs only if the former succeeded, so the failure branch has a single
  // handle to free.
  if (ok)
    ok = odbc::Succeeded(
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), SQL_IS_INTEGER));
  // With relaxed matching, a pooled connection can be reused when the connect string keywords
  // match, even if not all its connection attributes do.
  if (ok)
    ok = odbc::Succeeded(
        SQLSetEnvAttr(env, SQL_ATTR_CP_MATCH, reinterpret_cast<SQLPOINTER>(SQL_CP_RELAXED_MATCH), SQL_IS_INTEGER));
  if (!ok) {
    if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
    shared::Error("Error configuring ODBC datasource environment");
    return 0;
  }
  s.poolEnvironment = env;  // kept for the life of the process
  return 1;
}

// On success the caller owns the connection and gives both handles to DbDisconnect. On failure
// both outputs are null and nothing is left to free.
int DbConnect(const std::string& dataSource, const std::string& user, const std::string& password, SQLHENV* henv,
              SQLHDBC* hdbc, int) {
  if (!henv || !hdbc) return 0;
  *henv = nullptr;
  *hdbc = nullptr;
  // The process's environment: the session goes back to the pool when it
  // is disconnected, and would not outlive an environment of its own.
  SQLHENV env = odbc::SharedEnvironment();
  SQLHDBC dbc = nullptr;
  bool ok = env != nullptr && odbc::Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
  if (ok)
    ok = odbc::Succeeded(odbc::DriverConnect(dbc, BuildConnectString(dataSource, user, password), nullptr, nullptr,
                                             SQL_DRIVER_NOPROMPT));
  {
    // Why a logon failed (a wrong password, a certificate, TLS refused):
    // the server's and the driver's own words, which never hold the password.
    Session& s = TheSession();
    // The diagnostics hang on dbc, so they must be read before DbDisconnect frees it below. A
    // successful logon clears the text of an earlier failure.
    std::lock_guard lock(s.mutex);
    s.lastConnectionError = ok ? std::string() : odbc::DescribeDiagnostics(SQL_HANDLE_DBC, dbc);
  }
  if (!ok) {
    DbDisconnect(env, dbc, nullptr);
    return 0;
  }
  *henv = env;
  *hdbc = dbc;
  return 1;
}

// Releases from the inside out: statement, connection, environment. Null handles are skipped, and
// a failure only sets the result to 0, so that the remaining handles are still released.
int DbDisconnect(SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt) {
  int result = 1;
  if (hstmt) {
    SQLRETURN rc = SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    if (!odbc::Succeeded(rc)) {
      shared::DbShowErrors(henv, hdbc, hstmt, "DbConnect::DbDisconnect()::SQLFreeHandle", rc);
      result = 0;
    }
  }
  if (hdbc) {
    // ODBC refuses to free a connection handle that is still connected.
    odbc::Disconnect(hdbc);
    if (!odbc::Succeeded(SQLFreeHandle(SQL_HANDLE_DBC, hdbc))) result = 0;
  }
  // DbConnect hands out the shared environment, which other connections use too, so only a
  // different one is freed here.
  if (henv && henv != odbc::SharedEnvironment()) {
    SQLRETURN rc = SQLFreeHandle(SQL_HANDLE_ENV, henv);
    if (!odbc::Succeeded(rc)) {
      shared::DbShowErrors(henv, nullptr, nullptr, "DbDisconnect()::SQLFreeEnv", rc);
      result = 0;
    }
  }
  return result;
}

int OpenConnection() {
  Session& s = TheSession();
  if (s.open) return 1;  // the first connection's handles stay in use
  std::string dsn, user, password;
  {
    // The values are copied so that the lock is gone before DbConnect, which takes the same
    // non-recursive mutex to store its error text and would otherwise deadlock.
    std::lock_guard lock(s.mutex);
    dsn = s.dataSource;
    user = s.user;
    password = s.password;
  }
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  if (!DbConnect(dsn, user, password, &env, &dbc)) return 0;
  s.henv = env;
  s.hdbc = dbc;
  s.open = true;
  // Runs after the session is marked open, so that OpenGlobal already finds the connection. Its
  // outcome does not change the return value.
  detail::LogOnAgain(dbc);
  return 1;
}

// Returns 0 when nothing was open. The enumeration statement belongs to this connection and so is
// freed before it; clearing the field prevents a second free.
int CloseConnection() {
  Session& s = TheSession();
  if (!s.open) return 0;
  if (s.enumeration) {
    SQLFreeHandle(SQL_HANDLE_STMT, s.enumeration);
    s.enumeration = nullptr;
  }
  DbDisconnect(s.henv, s.hdbc, nullptr);
  s.henv = nullptr;
  s.hdbc = nullptr;
  s.open = false;
  return 1;
}

// Leaves the global connection alone, but DbConnect replaces the last connection error, so
// LastConnectionError tells why the test failed.
int TestConnection(const std::string& dataSource, const std::string& user, const std::string& password) {
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  if (!DbConnect(dataSource, user, password, &env, &dbc)) return 0;
  DbDisconnect(env, dbc, nullptr);
  return 1;
}

int ConfigureLedgerin(const std::string& databaseName, const std::string& customerId, const std::string& custDataPath,
                      WindowHandle mainWindow) {
  Session& s = TheSession();
  std::lock_guard lock(s.mutex);
  s.databaseName = databaseName;
  s.customerId = customerId;
  s.custDataPath = custDataPath;
  s.mainWindow = mainWindow;
  return 1;
}

int UseDatabase(const std::string& databaseName) {
  SQLHDBC dbc = detail::OpenGlobal();
  if (!dbc) return 0;
  odbc::Handle st = odbc::AllocStatement(dbc);
  if (!st) return 0;
  // Only a plain name may follow "use".
  SQLRETURN rc = SQL_ERROR;
  // A refused name leaves rc at SQL_ERROR and so takes the same path as a failed statement.
  if (shared::IsSqlIdentifier(databaseName)) rc = odbc::ExecDirect(st.get(), "use " + databaseName + " ");
  if (!odbc::Succeeded(rc)) {
    shared::DbShowErrors(TheSession().henv, dbc, st.get(), "UseDatabase::Database Not Found", rc);
    return 0;
  }
  return 1;
}

// Each getter copies the field while the lock is held, so callers never keep a reference into the
// session.
#define LEDGERIN_GETTER(name, field) \
  void name(std::string& out) {      \
    Session& s = TheSession();       \
    std::lock_guard lock(s.mutex);   \
    out = s.field;                   \
  }
LEDGERIN_GETTER(GetConnectString, connectString)
LEDGERIN_GETTER(GetDatabaseName, databaseName)
LEDGERIN_GETTER(GetCustomerID, customerId)
LEDGERIN_GETTER(GetCustDataPath, custDataPath)
#undef LEDGERIN_GETTER

std::string LastConnectionError() {
  Session& s = TheSession();
  std::lock_guard lock(s.mutex);
  return s.lastConnectionError;
}

int GetCurrentUserId() {
  Session& s = TheSession();
  std::lock_guard lock(s.mutex);
  return s.currentUserId;
}

int GetCompanyID() {
  Session& s = TheSession();
  std::lock_guard lock(s.mutex);
  return s.companyId;
}

void GetLoginName(std::string& login, std::string& fullName, std::string& barcode) {
  Session& s = TheSession();
  std::lock_guard lock(s.mutex);
  login = s.loginName;
  fullName = s.fullName;
  barcode = s.barcode;
}

// Gives the values as they stand and does not read the account file; GetDatabaseAccount and
// ConfigureConnection do that.
bool GetConnectionAttributes(std::string& dataSource, std::string& user, std::string& password) {
  Session& s = TheSession();
  std::lock_guard lock(s.mutex);
  dataSource = s.dataSource;
  user = s.user;
  password = s.password;
  return true;
}

bool GetEnvironmentHandle(SQLHENV* henv) {
  if (henv) *henv = TheSession().henv;
  return true;
}

WindowHandle GetMainWindow() {
  Session& s = TheSession();
  std::lock_guard lock(s.mutex);
  return s.mainWindow;
}

// Returns the brand number as read, even one that falls to the default case: 7 comes back as 7
// with the default's icon and names. If the key can't be opened, brand is 0 and printBrand is left
// untouched.
int InitializeBranding(std::string& text, int* printBrand) {
  platform::HKEY key;
  int brand = 0;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, "Software\\Brontel\\Arrabel\\Setup", 0, platform::KEY_READ,
                             &key) == platform::ERROR_SUCCESS) {
    // Texts of at most 100 bytes; "0" when absent.
    auto read = [&key](const char* name) {
      // One byte larger than the size passed on, so a value that fills all 100 bytes still has a
      // zero after it.
      char data[101] = {};
      std::uint32_t size = 100;
      std::uint32_t type = 0;
      if (platform::RegQueryValueEx(key, name, &type, data, &size) != platform::ERROR_SUCCESS) return std::string("0");
      return std::string(data, strnlen(data, size));
    };
    const int print = std::atoi(read("PrintBrand").c_str());
    if (printBrand) *printBrand = print;
    brand = std::atoi(read("Brand").c_str());
    platform::RegCloseKey(key);
  }
  Session& s = TheSession();
  std::lock_guard lock(s.mutex);
  switch (brand) {
    case 1:
      s.iconId = 10;
      s.brandName = "Brontel";
      text = "Brontel";
      break;
    // The text given to the caller differs here from the stored name that GetBrandName returns.
    case 2:
      s.iconId = 30;
      s.brandName = "Quorvane";
      text = "Velmora";
      break;
    default:
      s.iconId = 20;
      s.brandName = "Quorvane";
      text = "Quorvane";
      break;
  }
  return brand;
}

int GetIconId() {
  Session& s = TheSession();
  std::lock_guard lock(s.mutex);
  return s.iconId;
}

std::string GetBrandName() {
  Session& s = TheSession();
  std::lock_guard lock(s.mutex);
  return s.brandName;
}

// All five change under one lock, so GetLoginName can't mix two logons. The user id is also what
// the change stamps record as UpdatedBy.
void SetLogonValues(int userId, int companyId, const std::string& login, const std::string& fullName,
                    const std::string& barcode) {
  Session& s = TheSession();
  std::lock_guard lock(s.mutex);
  s.currentUserId = userId;
  s.companyId = companyId;
  s.loginName = login;
  s.fullName = fullName;
  s.barcode = barcode;
}

// Does not open a connection; the result is null until OpenConnection has succeeded.
SQLHDBC GlobalConnection() {
  return detail::OpenGlobal();
}

// Overwrites the template in place, so a caller that needs it again must keep a copy.
int FormatSQLa(std::string& sql, const std::string& databases) {
  sql = shared::FormatSQL(sql, databases);
  return 1;
}

int FormatSQLa(char* buffer, std::size_t capacity, const std::string& databases) {
  return shared::FormatSQL(buffer, capacity, databases);
}

int DbShowErrors(SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt, const std::string& label, SQLRETURN rc) {
  return shared::DbShowErrors(henv, hdbc, hstmt, label, rc);
}

int SetSessionOption(SQLHDBC hdbc, int option, const char* value) {
  return shared::SetSessionOption(hdbc, option, value);
}

int SetTransactionLocking(SQLHDBC hdbc, int committed) {
  return shared::SetTransactionLocking(hdbc, committed);
}

}  // namespace ledgerin
