/*
 * Stands between the program and the ODBC driver manager by defining functions with the same
 * names, each of which finds the real one with dlsym and passes the call on. Allocations enter a
 * statement in a table, frees take it out, and the other statement calls go through OnStatement,
 * which refuses handles the table does not hold. Misuse is collected as reports until a test takes
 * them. One mutex guards the table, the reports and the timing settings; it is released before the
 * driver manager is called. HoldNext, WaitHeld and PaceFetches stretch calls so that tests can
 * bring about overlaps between threads.
 */
#include "platform/tests/support/StatementCheck.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace statement_check {

namespace {

// One call in progress. The name is kept as a bare pointer, so it has to outlive the call; the
// callers pass string literals.
struct Running {
  const char* function;
  long thread;
};

// What is known of an allocated statement: the connection it dies with, and the calls now inside
// it. One thread can appear more than once if calls nest.
struct Statement {
  SQLHANDLE connection = nullptr;
  std::vector<Running> running;
};

// The single record shared by all threads. Every access to it is made with the mutex held.
struct State {
  std::mutex mutex;
  std::condition_variable held;
  std::unordered_map<SQLHANDLE, Statement> statements;
  std::vector<std::string> reports;
  long calls = 0;
  std::string holdFunction;
  std::chrono::milliseconds hold{0};
  // True only while a held call sleeps; WaitHeld waits for this.
  bool holding = false;
  std::chrono::milliseconds pace{0};
  // Zero matches no thread, and until PaceFetches sets a delay the pace is zero too, so no fetch
  // is slowed.
  long pacer = 0;  // the thread whose fetches are not paced
};

// Never destroyed: the libraries call until the process has gone.
State& TheState() {
  static State* state = new State;
  return *state;
}

// The kernel's thread number, the one that debuggers and system tools show, so a report can be
// matched with them.
long ThisThread() {
  return static_cast<long>(syscall(SYS_gettid));
}

std::string Address(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

// The driver manager's own function of the name.
template <class F>
F Next(const char* name) {
  // RTLD_NEXT searches the libraries after this one in load order; a plain lookup could find the
  // checking function itself and call it without end.
  void* f = dlsym(RTLD_NEXT, name);
  if (!f) {
    std::fprintf(stderr, "statement check: the driver manager has no %s\n", name);
    std::abort();
  }
  return reinterpret_cast<F>(f);
}

// The report goes to the test's failures, and with the calls that led to
// it to the error output.
void Report(State& s, const std::string& text) {
  // The caller holds the mutex, here and in ReportRunning, and neither takes it.
  s.reports.push_back(text);
  std::fprintf(stderr, "statement check: %s\n", text.c_str());
  void* frames[48];
  // Writes straight to descriptor 2 without allocating the text of the frames; at most 48 of them
  // are shown.
  backtrace_symbols_fd(frames, backtrace(frames, 48), 2);
}

// Reports the other threads inside a call on the statement being freed.
void ReportRunning(State& s, const char* what, SQLHANDLE handle, const Statement& st) {
  // A thread's own entries are passed over: only a call by another thread can be overtaken by this
  // free.
  const long me = ThisThread();
  for (const Running& r : st.running)
    if (r.thread != me)
      Report(s, std::string(what) + " statement " + Address(handle) + " on thread " + std::to_string(me) +
                    " while thread " + std::to_string(r.thread) + " is inside " + r.function);
}

// A call on a statement: refused when the statement is not allocated,
// else passed on with the call counted as running on it.
template <class F, class... A>
SQLRETURN OnStatement(const char* function, F next, SQLHANDLE handle, A... args) {
  State& s = TheState();
  const long me = ThisThread();
  {
    std::unique_lock lock(s.mutex);
    ++s.calls;
    auto it = s.statements.find(handle);
    if (it == s.statements.end()) {
      Report(s, std::string(function) + " on " + (handle ? "statement " + Address(handle) : "a null statement") +
                    ", which is not allocated (thread " + std::to_string(me) + ")");
      // The driver manager never sees the bad handle. The caller gets the code ODBC has for one,
      // and the program can go on to the test's own checks.
      return SQL_INVALID_HANDLE;
    }
    // Entered before any hold, so that a free arriving during the sleep finds this call and
    // reports it.
    it->second.running.push_back({function, me});
    if (!s.holdFunction.empty() && s.holdFunction == function) {
      // A hold serves one call: clearing the name under the mutex keeps a second call of the same
      // function from being held too.
      s.holdFunction.clear();
      s.holding = true;
      s.held.notify_all();
      // Copied while the mutex is held, because HoldNext may change the setting during the sleep.
      const auto hold = s.hold;
      // The sleep must not keep the mutex, or the free that the test wants to overlap with would
      // simply wait for it to end.
      lock.unlock();
      std::this_thread::sleep_for(hold);
      lock.lock();
      s.holding = false;
      // The table may have changed during the sleep and the old iterator may be invalid, so the
      // statement is looked up again. If it has gone, the call stops here and the freed handle is
      // not passed on.
      it = s.statements.find(handle);
      if (it == s.statements.end()) {
        Report(s, std::string(function) + " went on with statement " + Address(handle) +
                      ", freed while the call was inside (thread " + std::to_string(me) + ")");
        return SQL_INVALID_HANDLE;
      }
    }
  }
  // Runs without the mutex, whose scope has closed, so a slow query does not block other threads
  // and their calls can be seen to overlap this one.
  const SQLRETURN rc = next(handle, args...);
  std::lock_guard lock(s.mutex);
  auto it = s.statements.find(handle);
  // A free during the call has already dropped the entry together with its running list; then
  // there is nothing to take out.
  if (it != s.statements.end()) {
    auto& running = it->second.running;
    auto r = std::find_if(running.begin(), running.end(),
                          [&](const Running& x) { return x.thread == me && x.function == function; });
    // Removes one entry only, so a nested call of the same function on this thread keeps its own.
    if (r != running.end()) running.erase(r);
  }
  return rc;
}

// The free of a statement: refused for one not allocated; reported while
// another thread is inside a call on it. Forgotten before the driver
// manager frees it, so that a statement given the same address afterwards
// is a new one.
bool ForgetForFree(const char* function, SQLHANDLE handle) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  ++s.calls;
  auto it = s.statements.find(handle);
  if (it == s.statements.end()) {
    Report(s, std::string(function) + " frees " + (handle ? "statement " + Address(handle) : "a null statement") +
                  ", which is not allocated (thread " + std::to_string(ThisThread()) + ")");
    return false;
  }
  // Has to come before the erase, which destroys the list of running calls. An overlap is
  // reported, but the free still goes ahead.
  ReportRunning(s, function, handle, it->second);
  s.statements.erase(it);
  return true;
}

// Called after the driver manager has succeeded, since the handle is not known earlier. An address
// still in the table is reported and then replaced by a new entry with no calls running.
void Allocated(SQLHANDLE connection, SQLHANDLE statement) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  ++s.calls;
  if (s.statements.count(statement)) Report(s, "statement " + Address(statement) + " allocated again while still held");
  s.statements[statement] = Statement{connection, {}};
}

}  // namespace

// Hands over the reports and leaves the list empty, so each report is returned once.
std::vector<std::string> TakeReports() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  return std::exchange(s.reports, {});
}

// Counts refused calls as well as those passed on, so a test can tell that the checks were in the
// path at all.
long Calls() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  return s.calls;
}

// A statement counts from its successful allocation until its free or its connection's disconnect
// is asked for.
int LiveStatements() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  return static_cast<int>(s.statements.size());
}

// Slows the fetches of every thread except the one that calls this. A delay of zero ends the
// pacing.
void PaceFetches(std::chrono::milliseconds delay) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.pace = delay;
  s.pacer = ThisThread();
}

// The pace a fetch of this thread keeps.
std::chrono::milliseconds FetchPace() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  return s.pacer != ThisThread() ? s.pace : std::chrono::milliseconds(0);
}

// Arms a hold for the next call whose name equals the one given, such as "SQLFetch", on whatever
// thread it comes. Set it before that call can start; an empty name disarms it.
void HoldNext(const std::string& function, std::chrono::milliseconds hold) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.holdFunction = function;
  s.hold = hold;
}

// Returns true once a call is being held, at once if one already is, and false at the timeout. A
// hold that has ended before this is called is not seen, so the hold must be long enough for the
// waiting thread to get here.
bool WaitHeld(std::chrono::milliseconds timeout) {
  State& s = TheState();
  std::unique_lock lock(s.mutex);
  return s.held.wait_for(lock, timeout, [&] { return s.holding; });
}

}  // namespace statement_check

using statement_check::Allocated;
using statement_check::ForgetForFree;
using statement_check::Next;
using statement_check::OnStatement;

// --- The driver manager's statement functions, checked ---

#define NEXT(name) static const auto next = Next<decltype(&name)>(#name)

extern "C" {

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  NEXT(SQLAllocHandle);
  const SQLRETURN rc = next(type, input, output);
  // Environments, connections and descriptors come through here too, but only statements are
  // tracked.
  if (type == SQL_HANDLE_STMT && output && SQL_SUCCEEDED(rc)) Allocated(input, *output);
  return rc;
}

SQLRETURN SQL_API SQLAllocStmt(SQLHDBC connection, SQLHSTMT* statement) {
  NEXT(SQLAllocStmt);
  const SQLRETURN rc = next(connection, statement);
  if (statement && SQL_SUCCEEDED(rc)) Allocated(connection, *statement);
  return rc;
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  NEXT(SQLFreeHandle);
  // A refused handle must not reach the driver manager. Other handle types skip the check and go
  // straight on.
  if (type == SQL_HANDLE_STMT && !ForgetForFree("SQLFreeHandle", handle)) return SQL_INVALID_HANDLE;
  return next(type, handle);
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT statement, SQLUSMALLINT option) {
  NEXT(SQLFreeStmt);
  // Only SQL_DROP frees the statement. The other options, such as SQL_CLOSE, leave it allocated
  // and are checked like any ordinary call.
  if (option == SQL_DROP) return ForgetForFree("SQLFreeStmt", statement) ? next(statement, option) : SQL_INVALID_HANDLE;
  return OnStatement("SQLFreeStmt", next, statement, option);
}

// The driver manager frees a connection's statements with it.
SQLRETURN SQL_API SQLDisconnect(SQLHDBC connection) {
  NEXT(SQLDisconnect);
  {
    // The mutex is held just for this block and released before the real disconnect, which may
    // take time.
    auto& s = statement_check::TheState();
    std::lock_guard lock(s.mutex);
    ++s.calls;
    for (auto it = s.statements.begin(); it != s.statements.end();) {
      if (it->second.connection == connection) {
        statement_check::ReportRunning(s, "SQLDisconnect frees", it->first, it->second);
        // Erasing gives the next valid iterator; the loop head does not advance, so no entry is
        // skipped.
        it = s.statements.erase(it);
      } else {
        ++it;
      }
    }
  }
  return next(connection);
}

SQLRETURN SQL_API SQLCancel(SQLHSTMT statement) {
  NEXT(SQLCancel);
  return OnStatement("SQLCancel", next, statement);
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
  NEXT(SQLExecDirect);
  return OnStatement("SQLExecDirect", next, statement, text, length);
}

SQLRETURN SQL_API SQLPrepare(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
  NEXT(SQLPrepare);
  return OnStatement("SQLPrepare", next, statement, text, length);
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT statement) {
  NEXT(SQLExecute);
  return OnStatement("SQLExecute", next, statement);
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT statement) {
  NEXT(SQLFetch);
  // The wait comes before OnStatement, so a paced fetch does not yet count as running on the
  // statement, and a free during the wait is reported as a fetch on an unallocated one.
  if (const auto pace = statement_check::FetchPace(); pace.count() > 0) std::this_thread::sleep_for(pace);
  return OnStatement("SQLFetch", next, statement);
}

SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT statement, SQLSMALLINT orientation, SQLLEN offset) {
  NEXT(SQLFetchScroll);
  return OnStatement("SQLFetchScroll", next, statement, orientation, offset);
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value, SQLLEN length,
                             SQLLEN* indicator) {
  NEXT(SQLGetData);
  return OnStatement("SQLGetData", next, statement, column, type, value, length, indicator);
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value, SQLLEN length,
                             SQLLEN* indicator) {
  NEXT(SQLBindCol);
  return OnStatement("SQLBindCol", next, statement, column, type, value, length, indicator);
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT statement, SQLUSMALLINT number, SQLSMALLINT io, SQLSMALLINT cType,
                                   SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits, SQLPOINTER value,
                                   SQLLEN length, SQLLEN* indicator) {
  NEXT(SQLBindParameter);
  return OnStatement("SQLBindParameter", next, statement, number, io, cType, sqlType, size, digits, value, length,
                     indicator);
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT statement, SQLSMALLINT* count) {
  NEXT(SQLNumResultCols);
  return OnStatement("SQLNumResultCols", next, statement, count);
}

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT statement, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT length,
                                 SQLSMALLINT* nameLength, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
                                 SQLSMALLINT* nullable) {
  NEXT(SQLDescribeCol);
  return OnStatement("SQLDescribeCol", next, statement, column, name, length, nameLength, type, size, digits, nullable);
}

SQLRETURN SQL_API SQLColAttribute(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                                  SQLSMALLINT length, SQLSMALLINT* textLength, SQLLEN* number) {
  NEXT(SQLColAttribute);
  return OnStatement("SQLColAttribute", next, statement, column, field, text, length, textLength, number);
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT statement, SQLLEN* rows) {
  NEXT(SQLRowCount);
  return OnStatement("SQLRowCount", next, statement, rows);
}

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
  NEXT(SQLSetStmtAttr);
  return OnStatement("SQLSetStmtAttr", next, statement, attribute, value, length);
}

SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length,
                                 SQLINTEGER* valueLength) {
  NEXT(SQLGetStmtAttr);
  return OnStatement("SQLGetStmtAttr", next, statement, attribute, value, length, valueLength);
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT statement) {
  NEXT(SQLCloseCursor);
  return OnStatement("SQLCloseCursor", next, statement);
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT statement) {
  NEXT(SQLMoreResults);
  return OnStatement("SQLMoreResults", next, statement);
}

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
                                SQLINTEGER* native, SQLCHAR* text, SQLSMALLINT length, SQLSMALLINT* textLength) {
  NEXT(SQLGetDiagRec);
  // Diagnostics of environments and connections are not checked, as the table knows statements
  // only.
  if (type != SQL_HANDLE_STMT) return next(type, handle, record, state, native, text, length, textLength);
  return OnStatement(
      "SQLGetDiagRec",
      [](SQLHANDLE h, SQLSMALLINT rec, SQLCHAR* st, SQLINTEGER* nat, SQLCHAR* tx, SQLSMALLINT len, SQLSMALLINT* txLen) {
        return next(SQL_HANDLE_STMT, h, rec, st, nat, tx, len, txLen);
      },
      handle, record, state, native, text, length, textLength);
}

}  // extern "C"
