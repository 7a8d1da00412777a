#include "platform/core/Odbc.h"

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/core/CrashLog.h"
#include "platform/core/sqlserver/Translator.h"

namespace platform::odbc {

namespace {

// What the choke point knows of a connection made with DriverConnect.
struct Connection {
  bool translate = false;
  std::string database;
  // What hands the server session back to the driver manager's pool as a new
  // one would be (empty when the server is not PostgreSQL).
  std::string resetSql;
};

// Connections, the connection of each statement, and the records the stand-in
// made itself (a text it could not translate), by handle.
struct Registry {
  std::mutex mutex;
  std::unordered_map<SQLHANDLE, Connection> connections;
  std::unordered_map<SQLHANDLE, SQLHANDLE> statements;
  std::unordered_map<SQLHANDLE, std::vector<Diagnostic>> own;
};

Registry& TheRegistry() {
  static Registry r;
  return r;
}

void SetOwnDiagnostic(SQLHANDLE handle, const std::string& state, const std::string& message) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.own[handle] = {{state, 0, message}};
}

void ClearOwnDiagnostics(SQLHANDLE handle) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.own.erase(handle);
}

void ForgetStatement(SQLHANDLE stmt) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.statements.erase(stmt);
  r.own.erase(stmt);
}

void ForgetConnection(SQLHANDLE dbc) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.connections.erase(dbc);
  r.own.erase(dbc);
  for (auto it = r.statements.begin(); it != r.statements.end();) {
    if (it->second == dbc) {
      r.own.erase(it->first);
      it = r.statements.erase(it);
    } else {
      ++it;
    }
  }
}

// Whether a statement's texts are translated. A statement allocated around
// AllocStatement has no known connection: it is translated when every known
// connection is translated.
bool StatementTranslates(SQLHANDLE stmt, SQLHANDLE* dbcOut) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto s = r.statements.find(stmt);
  if (s != r.statements.end()) {
    *dbcOut = s->second;
    auto c = r.connections.find(s->second);
    return c != r.connections.end() && c->second.translate;
  }
  *dbcOut = nullptr;
  if (r.connections.empty()) return false;
  for (const auto& [h, c] : r.connections)
    if (!c.translate) return false;
  return true;
}

Diagnostic Mapped(Diagnostic d) {
  if (d.state == "57014") {
    if (d.message.find("statement timeout") != std::string::npos) {
      d.state = "HYT00";
    } else {
      d.state = "HY008";
      d.message = kCanceledText;
    }
  } else if (d.state == "HY008") {
    d.message = kCanceledText;
  }
  return d;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// One attribute of a connect string: its key and its whole "key=value" text.
struct Attribute {
  std::string key;
  std::string value;  // braces removed
  std::string text;
};

std::vector<Attribute> ParseConnect(const std::string& s) {
  std::vector<Attribute> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t begin = i;
    size_t eq = s.find('=', i);
    size_t semi = s.find(';', i);
    if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
      i = semi == std::string::npos ? s.size() : semi + 1;
      continue;
    }
    Attribute a;
    a.key = s.substr(i, eq - i);
    while (!a.key.empty() && a.key.front() == ' ') a.key.erase(0, 1);
    while (!a.key.empty() && a.key.back() == ' ') a.key.pop_back();
    i = eq + 1;
    if (i < s.size() && s[i] == '{') {
      ++i;
      while (i < s.size()) {
        if (s[i] == '}') {
          if (i + 1 < s.size() && s[i + 1] == '}') {
            a.value += '}';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        a.value += s[i++];
      }
      while (i < s.size() && s[i] != ';') ++i;
    } else {
      size_t end = s.find(';', i);
      if (end == std::string::npos) end = s.size();
      a.value = s.substr(i, end - i);
      i = end;
    }
    a.text = s.substr(begin, i - begin);
    if (i < s.size()) ++i;  // the ";"
    out.push_back(a);
  }
  return out;
}

std::string WithoutDatabase(const std::vector<Attribute>& attrs) {
  std::string out;
  for (const Attribute& a : attrs) {
    if (EqualsNoCase(a.key, "DATABASE")) continue;
    out += a.text + ";";
  }
  return out;
}

SQLRETURN RawDriverConnect(SQLHDBC hdbc, const std::string& connect, std::string* out, SQLHWND window,
                           SQLUSMALLINT completion) {
  SQLCHAR buf[4096] = {};
  SQLSMALLINT len = 0;
  SQLRETURN rc = SQLDriverConnect(hdbc, window, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connect.c_str())),
                                  static_cast<SQLSMALLINT>(connect.size()), buf, sizeof buf, &len, completion);
  if (out && Succeeded(rc)) *out = reinterpret_cast<char*>(buf);
  return rc;
}

SQLRETURN RawExec(SQLHSTMT hstmt, const std::string& sql) {
  return SQLExecDirect(hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                       static_cast<SQLINTEGER>(sql.size()));
}

std::string DbmsName(SQLHDBC hdbc) {
  char name[256] = {};
  SQLSMALLINT len = 0;
  if (!Succeeded(SQLGetInfo(hdbc, SQL_DBMS_NAME, name, sizeof name, &len))) return {};
  return name;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Pooled sessions. The driver manager keeps a disconnected session in its pool
// (odbcinst.ini: Pooling, CPTimeout) and hands it to the next connect, so the
// choke point leaves it as a new session would be: on the way back the open
// transaction is rolled back and the session's settings, temporary tables,
// cursors and locks are reset to what it had after connecting; on the way out
// a probe shows that the server still holds it (a dead one is replaced).

std::string SqlLiteral(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// The statement that resets a session to its state after connecting, by the
// session's server process and its start. Each hand-back resets a session to
// that state, so a session handed out again needs only its identity asked;
// the settings, read from a view the server computes for the asking, only
// for a session not seen before.
struct Baselines {
  std::mutex mutex;
  std::unordered_map<std::string, std::string> bySession;
};

Baselines& TheBaselines() {
  static Baselines b;
  return b;
}

// The first value that sql answers, empty for none or NULL; false when the
// session does not answer.
bool FirstValue(SQLHDBC hdbc, const std::string& sql, std::string* value) {
  SQLHANDLE st = nullptr;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &st))) return false;
  bool ok = Succeeded(RawExec(st, sql));
  value->clear();
  if (ok) {
    const SQLRETURN rc = SQLFetch(st);
    ok = rc == SQL_NO_DATA || Succeeded(rc);
    if (Succeeded(rc)) {
      char text[256] = {};
      SQLLEN n = 0;
      ok = Succeeded(SQLGetData(st, 1, SQL_C_CHAR, text, sizeof text, &n));
      if (ok && n != SQL_NULL_DATA) *value = text;
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return ok;
}

// The probe of a session handed out by the pool and the statement that
// resets the session to this state later. False when the session does not
// answer.
bool SessionBaseline(SQLHDBC hdbc, std::string* resetSql) {
  std::string session;
  if (!FirstValue(hdbc, "SELECT pg_backend_pid() || ' ' || backend_start FROM pg_stat_get_activity(pg_backend_pid())",
                  &session))
    return false;
  Baselines& b = TheBaselines();
  {
    std::lock_guard lock(b.mutex);
    auto it = b.bySession.find(session);
    if (!session.empty() && it != b.bySession.end()) {
      *resetSql = it->second;
      return true;
    }
  }
  SQLHANDLE st = nullptr;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &st))) return false;
  bool ok = Succeeded(RawExec(st, "SELECT name, setting FROM pg_settings WHERE source = 'session'"));
  std::string restore;
  while (ok) {
    SQLRETURN rc = SQLFetch(st);
    if (rc == SQL_NO_DATA) break;
    if (!Succeeded(rc)) {
      ok = false;
      break;
    }
    char name[256] = {}, setting[4096] = {};
    SQLLEN n1 = 0, n2 = 0;
    ok = Succeeded(SQLGetData(st, 1, SQL_C_CHAR, name, sizeof name, &n1)) &&
         Succeeded(SQLGetData(st, 2, SQL_C_CHAR, setting, sizeof setting, &n2));
    if (ok && n1 != SQL_NULL_DATA && n2 != SQL_NULL_DATA)
      restore += std::string(restore.empty() ? "SELECT " : ", ") + "set_config(" + SqlLiteral(name) + ", " +
                 SqlLiteral(setting) + ", false)";
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  if (!ok) return false;
  // DISCARD ALL in parts, since DISCARD ALL itself refuses a batch; prepared
  // statements are the driver's own and go with its statement handles.
  *resetSql =
      "CLOSE ALL;\nRESET ALL;\nUNLISTEN *;\nSELECT pg_advisory_unlock_all();\nDISCARD PLANS;\n"
      "DISCARD SEQUENCES;\nDISCARD TEMP";
  if (!restore.empty()) *resetSql += ";\n" + restore;
  if (!session.empty()) {
    std::lock_guard lock(b.mutex);
    // Sessions that ended stay behind; a few hundred are forgotten at once.
    if (b.bySession.size() >= 256) b.bySession.clear();
    b.bySession[session] = *resetSql;
  }
  return true;
}

// Rolls back what the session's last user left open and resets it.
void ResetSession(SQLHDBC hdbc, const std::string& resetSql) {
  if (resetSql.empty()) return;
  SQLEndTran(SQL_HANDLE_DBC, hdbc, SQL_ROLLBACK);
  SQLSetConnectAttr(hdbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
  SQLHANDLE st = nullptr;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &st))) return;
  RawExec(st, resetSql);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
}

// Disconnects a connection made with DriverConnect, its session reset first.
SQLRETURN Release(SQLHDBC hdbc) {
  std::string resetSql;
  {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.connections.find(hdbc);
    if (it != r.connections.end()) resetSql = it->second.resetSql;
  }
  ResetSession(hdbc, resetSql);
  ForgetConnection(hdbc);
  return SQLDisconnect(hdbc);
}

// Makes database the connection's logical database; false (with the reason)
// when no such schema exists, as SQL Server refuses an unknown database.
bool UseDatabase(SQLHDBC hdbc, const std::string& database, std::string* why) {
  SQLHANDLE st = nullptr;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &st))) {
    *why = "cannot allocate a statement";
    return false;
  }
  bool ok = Succeeded(RawExec(st, sqlserver::SearchPathStatement(database)));
  std::string current;
  if (ok) {
    SQLFreeStmt(st, SQL_CLOSE);
    ok = Succeeded(RawExec(st, "SELECT current_schema()")) && SQLFetch(st) == SQL_SUCCESS;
    if (ok) {
      char buf[256] = {};
      SQLLEN ind = 0;
      ok = Succeeded(SQLGetData(st, 1, SQL_C_CHAR, buf, sizeof buf, &ind)) && ind != SQL_NULL_DATA;
      current = buf;
    }
  }
  if (!ok) {
    std::vector<Diagnostic> d = Diagnostics(SQL_HANDLE_STMT, st);
    *why = d.empty() ? "the search path cannot be set" : d[0].message;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  if (!ok) return false;
  std::string want = Lower(database);
  if (want == "master") want = "compat";
  if (current != want) {
    *why = "Cannot open database \"" + database + "\" requested by the login. The login failed.";
    return false;
  }
  return true;
}

}  // namespace

std::vector<Diagnostic> Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
  std::vector<Diagnostic> out;
  if (!handle) return out;
  {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.own.find(handle);
    if (it != r.own.end()) return it->second;
  }
  for (SQLSMALLINT rec = 1;; ++rec) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[SQL_MAX_MESSAGE_LENGTH + 1] = {};
    SQLSMALLINT len = 0;
    SQLRETURN rc = SQLGetDiagRec(handleType, handle, rec, state, &native, text, sizeof text, &len);
    if (!Succeeded(rc)) break;
    out.push_back(Mapped({reinterpret_cast<char*>(state), native, reinterpret_cast<char*>(text)}));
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

namespace {

// The thread that frees handed-over handles, started by the first of them.
// At exit it frees what is left before it ends.
class Disposer {
 public:
  static Disposer& Instance() {
    static Disposer d;
    return d;
  }
  static Disposer* Started() { return started_.load(std::memory_order_acquire); }

  Disposer() : thread_([this] { Run(); }) { started_.store(this, std::memory_order_release); }
  ~Disposer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    started_.store(nullptr, std::memory_order_release);
  }

  void Put(std::vector<Handle> handles) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(handles));
    }
    wake_.notify_one();
  }

  void WaitUntilFreed() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      std::vector<Handle> handles = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      for (Handle& h : handles) h.Reset();
      lock.lock();
      busy_ = false;
      if (queue_.empty()) idle_.notify_all();
    }
  }

  static inline std::atomic<Disposer*> started_{nullptr};
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::vector<Handle>> queue_;
  bool busy_ = false, stop_ = false;
  std::thread thread_;
};

}  // namespace

std::string WithoutLiterals(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() < 512 ? sql.size() : 512);
  const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'') {
      // E'...' takes backslash escapes; elsewhere only a doubled quote stays inside.
      const bool escapes = i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') && (i < 2 || !word(sql[i - 2]));
      std::size_t j = i + 1;
      while (j < sql.size()) {
        if (escapes && sql[j] == '\\') {
          j += 2;
        } else if (sql[j] == '\'') {
          if (j + 1 < sql.size() && sql[j + 1] == '\'') {
            j += 2;
          } else {
            break;
          }
        } else {
          ++j;
        }
      }
      out += "'...'";
      i = j + 1;
    } else if (c == '"') {
      // A quoted name is no value; it is kept, a quote in it too.
      const std::size_t end = sql.find('"', i + 1);
      const std::size_t stop = end == std::string_view::npos ? sql.size() : end + 1;
      out.append(sql.substr(i, stop - i));
      i = stop;
    } else if (c == '$' && (i == 0 || !word(sql[i - 1]))) {
      // $tag$...$tag$; $1 is a parameter.
      std::size_t j = i + 1;
      const bool parameter = j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j]));
      while (!parameter && j < sql.size() && word(sql[j])) ++j;
      if (!parameter && j < sql.size() && sql[j] == '$') {
        const std::string_view tag = sql.substr(i, j - i + 1);
        const std::size_t end = sql.find(tag, j + 1);
        out += "'...'";
        i = end == std::string_view::npos ? sql.size() : end + tag.size();
      } else {
        out += c;
        ++i;
      }
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

void FreeLater(std::vector<Handle> handles) {
  Disposer::Instance().Put(std::move(handles));
}

// How many dead pooled sessions one connect goes past.
constexpr int kDeadPooledSessions = 64;

SQLRETURN DriverConnect(SQLHDBC hdbc, const std::string& connect, std::string* outConnect, SQLHWND window,
                        SQLUSMALLINT completion) {
  if (Disposer* d = Disposer::Started()) d->WaitUntilFreed();
  ForgetConnection(hdbc);
  std::vector<Attribute> attrs = ParseConnect(connect);
  std::string database;
  bool hasDatabase = false;
  for (const Attribute& a : attrs)
    if (EqualsNoCase(a.key, "DATABASE")) database = a.value, hasDatabase = true;
  // The PostgreSQL driver would take DATABASE for the server's database, which
  // comes from the data source; it only reaches the driver when the server is
  // SQL Server itself.
  std::string driverOut;
  SQLRETURN rc = RawDriverConnect(hdbc, hasDatabase ? WithoutDatabase(attrs) : connect, &driverOut, window, completion);
  if (!Succeeded(rc)) return rc;
  Connection c;
  c.translate = DbmsName(hdbc) == "PostgreSQL";
  // A session that the server ended while it lay in the pool: the probe
  // marked it dead, so the driver manager drops it and hands out the next.
  // After a server restart every pooled session is dead, so this goes on
  // past them (a bounded number: a new session that does not answer ends it).
  for (int attempt = 0; c.translate && !SessionBaseline(hdbc, &c.resetSql); ++attempt) {
    SQLDisconnect(hdbc);
    if (attempt == kDeadPooledSessions) {
      SetOwnDiagnostic(hdbc, "08S01", "The server session does not answer.");
      return SQL_ERROR;
    }
    rc = RawDriverConnect(hdbc, hasDatabase ? WithoutDatabase(attrs) : connect, &driverOut, window, completion);
    if (!Succeeded(rc)) return rc;
  }
  if (c.translate) {
    std::string why;
    if (hasDatabase && !database.empty() && !UseDatabase(hdbc, database, &why)) {
      ResetSession(hdbc, c.resetSql);
      SQLDisconnect(hdbc);
      SetOwnDiagnostic(hdbc, kUntranslatableState, why);
      return SQL_ERROR;
    }
    c.database = database;
    std::vector<Attribute> outAttrs = ParseConnect(driverOut);
    driverOut = WithoutDatabase(outAttrs);
    if (hasDatabase) driverOut += "DATABASE=" + QuoteConnectValue(database) + ";";
  } else if (hasDatabase) {
    SQLDisconnect(hdbc);
    rc = RawDriverConnect(hdbc, connect, &driverOut, window, completion);
    if (!Succeeded(rc)) return rc;
    c.database = database;
  }
  {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.connections[hdbc] = c;
  }
  if (outConnect) *outConnect = driverOut;
  return rc;
}

SQLRETURN Disconnect(SQLHDBC hdbc) {
  return Release(hdbc);
}

bool TranslatesSqlServer(SQLHDBC hdbc) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.connections.find(hdbc);
  return it != r.connections.end() && it->second.translate;
}

std::string CurrentDatabase(SQLHDBC hdbc) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.connections.find(hdbc);
  return it == r.connections.end() ? std::string() : it->second.database;
}

SQLHDBC ConnectionOf(SQLHSTMT hstmt) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.statements.find(hstmt);
  return it == r.statements.end() ? nullptr : it->second;
}

SQLRETURN ExecDirect(SQLHSTMT hstmt, const std::string& sql) {
  NoteRunning("statement", WithoutLiterals(sql));
  ClearOwnDiagnostics(hstmt);
  SQLHANDLE dbc = nullptr;
  if (!StatementTranslates(hstmt, &dbc)) return RawExec(hstmt, sql);
  sqlserver::Translation t = sqlserver::Translate(sql);
  if (!t.ok) {
    SetOwnDiagnostic(hstmt, kUntranslatableState, t.error);
    return SQL_ERROR;
  }
  SQLRETURN rc = RawExec(hstmt, t.sql);
  if (t.database && dbc && (Succeeded(rc) || rc == SQL_NO_DATA)) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.connections.find(dbc);
    if (it != r.connections.end()) it->second.database = *t.database;
  }
  return rc;
}

SQLRETURN Prepare(SQLHSTMT hstmt, const std::string& sql) {
  NoteRunning("statement", WithoutLiterals(sql));
  ClearOwnDiagnostics(hstmt);
  SQLHANDLE dbc = nullptr;
  std::string text = sql;
  if (StatementTranslates(hstmt, &dbc)) {
    sqlserver::Translation t = sqlserver::Translate(sql);
    if (!t.ok) {
      SetOwnDiagnostic(hstmt, kUntranslatableState, t.error);
      return SQL_ERROR;
    }
    if (t.database) {
      SetOwnDiagnostic(hstmt, kUntranslatableState, "\"use\" cannot be prepared; execute it directly");
      return SQL_ERROR;
    }
    text = t.sql;
  }
  return SQLPrepare(hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                    static_cast<SQLINTEGER>(text.size()));
}

SQLRETURN ExecDirectServerText(SQLHSTMT hstmt, const std::string& serverText) {
  return RawExec(hstmt, serverText);
}

SQLRETURN PrepareServerText(SQLHSTMT hstmt, const std::string& serverText) {
  return SQLPrepare(hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(serverText.c_str())),
                    static_cast<SQLINTEGER>(serverText.size()));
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

std::string DataSourceConnectString(const std::string& dataSource, const std::string& user,
                                    const std::string& password) {
  return "DSN=" + QuoteConnectValue(dataSource) + ";UID=" + QuoteConnectValue(user) +
         ";PWD=" + QuoteConnectValue(password);
}

void Handle::Reset() {
  if (handle_) {
    if (type_ == SQL_HANDLE_ENV && handle_ == SharedEnvironment()) {
      handle_ = nullptr;
      return;
    }
    if (type_ == SQL_HANDLE_DBC) {
      Release(handle_);
    } else if (type_ == SQL_HANDLE_STMT) {
      ForgetStatement(handle_);
    }
    SQLFreeHandle(type_, handle_);
    handle_ = nullptr;
  }
}

// The driver manager keeps a disconnected session in its pool past the
// handles of its connection, but not past its environment: the driver frees
// an environment's sessions with it, and the pool would then hand out, or drop
// when its time is up, freed memory. So the process has one environment and
// never frees it.
SQLHENV SharedEnvironment() {
  static const SQLHENV env = [] {
    SQLHANDLE e = nullptr;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e))) return SQLHENV{};
    SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return static_cast<SQLHENV>(e);
  }();
  return env;
}

Handle AllocEnvironment() {
  SQLHENV env = SharedEnvironment();
  return env ? Handle(SQL_HANDLE_ENV, env) : Handle();
}

Handle AllocConnection(SQLHENV env) {
  SQLHANDLE dbc = nullptr;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, env ? env : SharedEnvironment(), &dbc))) return {};
  return Handle(SQL_HANDLE_DBC, dbc);
}

Handle AllocStatement(SQLHDBC dbc) {
  SQLHANDLE stmt = nullptr;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) return {};
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.statements[stmt] = dbc;
  r.own.erase(stmt);
  return Handle(SQL_HANDLE_STMT, stmt);
}

}  // namespace platform::odbc
