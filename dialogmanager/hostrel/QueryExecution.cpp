// Filling the query-result cache: a connection of its own per query, column
// binding by SQL type, the synchronous, asynchronous and row-at-a-time
// modes, cancelling, and the look-ups loaded by a query.

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dialogmanager/hostrel/QueryState.h"
#include "platform/core/WaitCursor.h"

namespace hostrel {

namespace {

using shared::COleDateTime;
using Lock = std::lock_guard<std::recursive_mutex>;
namespace odbc = platform::odbc;

constexpr const char* kEnvLabel = "SQLAllocHandleStd(SQL_HANDLE_ENV)  in CDBQueryResults::DoQueryODBC";
constexpr const char* kDbcLabel = "SQLAllocHandle(SQL_HANDLE_DBC) DoQueryODBC ";
constexpr const char* kConnectLabel = "SQLDriverConnect(hdbc) DoQueryODBC ";
constexpr const char* kStmtLabel = "Allocating Handles in DoQueryODBC ";
constexpr const char* kExecLabel = "Executing Query in DoQueryODBC ";
constexpr const char* kFetchLabel = "SQLFetch(hstmt) in DoQueryODBC ";
constexpr const char* kDescribeLabel = "SQLDescribeCol in CDBQueryResults::PopulateColumnTypeAndDoBinding";
constexpr const char* kBindLabel = "SQLBindCol  from CDBQueryResults::PopulateColumnTypeAndDoBinding";
constexpr const char* kBindingFailed = "DoQueryODBC() ODBC binding failed";
constexpr const char* kQueryException = "Exception Thrown in DBQueryResults while querying for data";
constexpr const char* kFetchException = "Exception Thrown in Fetch while retrieving data";

// Character values wider than this are read after the fetch rather than bound.
constexpr std::size_t kWidestBound = 32768;
// One mebibyte, the target size of a fetch block; Run divides it by the bytes of a row to choose
// the rows per block.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
// Numbers are bound as characters; the driver's column size counts digits,
// not the sign, point and exponent of their text.
constexpr std::size_t kNumberText = 62;
// Column sizes count characters; UTF-8 takes up to four bytes for one.
constexpr std::size_t kBytesPerChar = 4;

// The three values belong together, so readers and writers copy all of them under one lock and
// never see a mix of two connections.
struct Defaults {
  std::mutex mutex;
  std::string dataSource, user, password;
};
Defaults& TheDefaults() {
  static Defaults d;
  return d;
}

// The smallest multiple of 8 greater than size + 1.
std::size_t BufferLength(std::size_t size) {
  // Size 6 gives 8, 7 gives 16 and 62 gives 64. There is always room for the terminating null that
  // the driver adds to character data.
  return ((size + 1) / 8 + 1) * 8;
}

// The kind decides both how Run binds a column and how CellOf converts it, so a new kind needs
// handling in both. A DECIMAL with two decimals becomes ColFloat, one with none ColInteger;
// unlisted types are read as text.
std::uint8_t KindOfSqlType(SQLSMALLINT type, SQLSMALLINT decimals) {
  switch (type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:  // count(*) comes back as one
      return ColInteger;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      // Whole-number decimals are codes and counts; those with a fraction keep it.
      return decimals > 0 ? ColFloat : ColInteger;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
      return ColFloat;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
      return ColDateTime;
    default:
      return ColText;
  }
}

bool IsLongType(SQLSMALLINT type) {
  return type == SQL_LONGVARCHAR || type == SQL_WLONGVARCHAR || type == SQL_LONGVARBINARY;
}

bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The result points into the caller's buffer, which the next fetch overwrites, so it must be
// stored before then. CellOf passes it straight to the text store.
std::string_view TrimmedView(const char* text, std::size_t length) {
  std::size_t b = 0, e = length;
  while (b < e && IsWhite(text[b])) ++b;
  while (e > b && IsWhite(text[e - 1])) --e;
  return std::string_view(text + b, e - b);
}

void LowerThreadPriority() {
  // Advisory: a higher nice value for this thread only.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 2);
}

}  // namespace

std::string ConnectStringOf(const std::string& dataSource, const std::string& user, const std::string& password) {
  return "DSN=" + odbc::QuoteConnectValue(dataSource) + ";UID=" + odbc::QuoteConnectValue(user) +
         ";PWD=" + odbc::QuoteConnectValue(password);
}

void GlobalConnection(std::string& dataSource, std::string& user, std::string& password) {
  Defaults& d = TheDefaults();
  std::lock_guard lock(d.mutex);
  dataSource = d.dataSource;
  user = d.user;
  password = d.password;
}

void SetGlobalConnection(const std::string& dataSource, const std::string& user, const std::string& password) {
  Defaults& d = TheDefaults();
  std::lock_guard lock(d.mutex);
  d.dataSource = dataSource;
  d.user = user;
  d.password = password;
}

// ---------------------------------------------------------------------------
// The query run

void CDBQueryResults::State::SetError(const std::string& text) {
  std::lock_guard lock(cancelLock);
  error = text;
}

void CDBQueryResults::State::CancelQuery() {
  std::lock_guard lock(cancelLock);
  // The lock keeps the statement alive during SQLCancel: Release and ReleaseLater clear published
  // under the same lock before they give the handle up. Clearing it here means that a second
  // cancel sends nothing.
  if (published) {
    SQLCancel(published);
    published = nullptr;
  }
  // Set even when no statement is published. Run looks at the flag before executing and again
  // between fetches, so an early or late cancel still ends the query.
  cancelled = true;
}

void CDBQueryResults::State::WaitDone() {
  done.Wait(platform::INFINITE);
  // Signals the event again after the wait, so that further waiters pass too, among them the next
  // Close.
  done.Set();
}

void CDBQueryResults::State::Release() {
  {
    std::lock_guard lock(cancelLock);
    published = nullptr;
  }
  if (handles) {
    // The order matters to ODBC: a statement must go before its connection, and a connection
    // before its environment.
    handles->stmt.Reset();
    handles->dbc.Reset();  // disconnects first
    handles->env.Reset();
    handles.reset();
  }
  // ASyncOpen may be blocked on this event. A query that fails before its first batch would
  // otherwise leave it waiting for ever.
  firstBatch.Set();
}

// The ending for a query that ran through: the handles go to FreeLater instead of being freed
// here. Release is the immediate form, used on failures and by Close.
void CDBQueryResults::State::ReleaseLater() {
  if (handles && handles->stmt) {
    // Nothing of this query's may be written once it is gone.
    SQLFreeStmt(handles->stmt.get(), SQL_UNBIND);
    // The pointer refers to a local variable of Run, which ends while the statement may still
    // exist.
    SQLSetStmtAttr(handles->stmt.get(), SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
  }
  {
    std::lock_guard lock(cancelLock);
    published = nullptr;
  }
  if (handles) {
    // Listed statement first and environment last, the same order in which Release frees them.
    std::vector<odbc::Handle> owned;
    owned.push_back(std::move(handles->stmt));
    owned.push_back(std::move(handles->dbc));
    owned.push_back(std::move(handles->env));
    odbc::FreeLater(std::move(owned));
    handles.reset();
  }
  firstBatch.Set();
}

// Stops the query completely before anything is reset: cancel, wait for the end, join the thread,
// free the handles. It relies on done being signalled whenever no query is running, and it must
// not be called on the worker, which would wait for itself.
void CDBQueryResults::State::Close(CDBQueryResults&) {
  CancelQuery();
  WaitDone();
  if (worker.joinable()) worker.join();
  Release();
  // Taken only now because CancelQuery and Release lock the same mutex themselves.
  // UpdateControlRows reads the state and the control pointers under it.
  std::lock_guard lock(cancelLock);
  state = 0;
  owner = nullptr;
  ownerWindow = nullptr;
  gridWidget = nullptr;
  comboWidget = nullptr;
  grid = nullptr;
  combo = nullptr;
}

namespace {

// A failed step: the label completed with the driver's diagnostics (emptied
// for a cancelled statement) becomes the error text.
bool StepFailed(CDBQueryResults::State& s, SQLSMALLINT type, SQLHANDLE handle, SQLRETURN rc, const char* label) {
  if (odbc::Succeeded(rc)) return false;
  std::string text = label;
  if (shared::CheckODBCError(type, handle, rc, text)) text = label;
  s.SetError(text);
  return true;
}

// Describing or binding a column must succeed plainly: success with
// information fails it too. The driver's diagnostics go to the error file
// under the step's label; the query's error text is the binding text.
bool ColumnStepFailed(CDBQueryResults::State& s, SQLHSTMT st, SQLRETURN rc, const char* label) {
  if (rc == SQL_SUCCESS) return false;
  std::string text = label;
  shared::CheckODBCError(SQL_HANDLE_STMT, st, rc, text);
  s.SetError(kBindingFailed);
  return true;
}

}  // namespace

// Converts one bound value into a cell. Texts and dates go into stores shared by the whole cache,
// so the caller must hold the data lock, as StoreRows and Fetch do.
Cell CDBQueryResults::State::CellOf(BoundColumn& c, std::size_t row) {
  const SQLLEN indicator = c.indicators[row];
  if (indicator == SQL_NULL_DATA) return Cell{};
  // The buffer holds the column's values end to end: with a width of 64, row 2 starts at byte 128.
  const char* value = c.buffer.get() + row * c.width;
  switch (c.kind) {
    case ColInteger:
      return Cell{ColInteger, static_cast<std::int32_t>(std::atol(value))};
    case ColFloat: {
      float f = static_cast<float>(std::atof(value));
      std::int32_t bits;
      // The float's bits are copied unchanged into the integer member, so a reader must copy them
      // back rather than convert the number.
      std::memcpy(&bits, &f, sizeof bits);
      return Cell{ColFloat, bits};
    }
    case ColDateTime: {
      // A date or time fills only the first fields of the record; a time's
      // hour lands in the year, which no date-time has (NULL).
      SQL_TIMESTAMP_STRUCT raw{};
      std::memcpy(&raw, value, std::min(c.width, sizeof raw));
      if (!KeepsDate(raw)) return Cell{};
      dates.push_back(raw);
      // The cell holds the position in dates, not the date itself; entries there must not be moved
      // or removed while cells refer to them.
      return Cell{ColDateTime, static_cast<std::int32_t>(dates.size() - 1)};
    }
    default: {
      std::string_view t =
          c.readAfterFetch ? TrimmedView(c.wide.data(), c.wide.size()) : TrimmedView(value, strnlen(value, c.width));
      return Cell{ColText, texts.Add(t)};
    }
  }
}

// Appends each long value piece by piece. One of 20,000 bytes arrives as 8,191, 8,191 and 3,618,
// since each full chunk gives up a byte to the terminating null. SQL_SUCCESS marks the last piece.
// It must run after SQLFetch and before CellOf, with one row per fetch.
bool CDBQueryResults::State::ReadWideColumns(QueryHandles& h) {
  for (std::size_t k = 0; k < h.columns.size(); ++k) {
    BoundColumn& c = h.columns[k];
    if (!c.readAfterFetch) continue;
    c.wide.clear();
    char chunk[8192];
    for (;;) {
      SQLLEN ind = 0;
      SQLRETURN rc = SQLGetData(h.stmt.get(), static_cast<SQLUSMALLINT>(k + 1), SQL_C_CHAR, chunk, sizeof chunk, &ind);
      if (rc == SQL_NO_DATA) break;
      if (!odbc::Succeeded(rc)) return false;
      // Overwritten by each piece, which is enough: CellOf only asks whether it is SQL_NULL_DATA.
      c.indicators[0] = ind;
      if (ind == SQL_NULL_DATA) break;
      // The indicator gives the length still to come, or SQL_NO_TOTAL when the driver does not
      // know it. Either way a full chunk holds one byte less than its size.
      std::size_t got = (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof chunk))
                            ? sizeof chunk - 1
                            : static_cast<std::size_t>(ind);
      c.wide.append(chunk, got);
      if (rc == SQL_SUCCESS) break;
    }
  }
  return true;
}

// All columns grow by the same number of rows under one lock, and numRows is raised last, so a
// reader holding the lock never finds a row with cells missing.
void CDBQueryResults::State::StoreRows(QueryHandles& h, std::size_t rows) {
  Lock lock(data);
  const int before = numRows;
  for (std::size_t k = 0; k < h.columns.size(); ++k) {
    std::vector<Cell>& cells = columns[k];
    BoundColumn& c = h.columns[k];
    for (std::size_t r = 0; r < rows; ++r) cells.push_back(CellOf(c, r));
  }
  // New rows are numbered on from those already stored: with 200 present, the next gets physical
  // index 200. The order vector maps displayed positions to these indices.
  int phys = static_cast<int>(changed.size());
  for (std::size_t r = 0; r < rows; ++r) {
    changed.push_back(0);
    order.push_back(phys++);
  }
  numRows = static_cast<int>(order.size());
  // True only for the block that crosses the threshold, so the event is not signalled again by
  // later blocks.
  if (before < kFirstBatchRows && numRows >= kFirstBatchRows) firstBatch.Set();
}

// Connects, executes, binds and fetches on the calling thread, which is the worker under
// ASyncOpen. Returns 0 after a failure, with the error text set and the handles released. A cancel
// noticed before execution or between fetches returns 1, and rows already stored are kept.
int CDBQueryResults::State::Run(const std::string& databases, const std::string& sql) {
  SetError("");
  auto h = std::make_unique<QueryHandles>();
  QueryHandles& q = *h;
  // Only the owning pointer moves into the state; the object stays where it is, so q remains valid
  // until Release or ReleaseLater.
  handles = std::move(h);

  q.env = odbc::AllocEnvironment();
  if (!q.env) {
    SetError(kEnvLabel);
    Release();
    return 0;
  }
  q.dbc = odbc::AllocConnection(q.env.get());
  if (!q.dbc) {
    SetError(kDbcLabel);
    Release();
    return 0;
  }
  SQLRETURN rc = odbc::DriverConnect(q.dbc.get(), ConnectStringOf(dataSource, user, password));
  if (StepFailed(*this, SQL_HANDLE_DBC, q.dbc.get(), rc, kConnectLabel)) {
    Release();
    return 0;
  }
  shared::SetSessionOption(q.dbc.get(), 0, nullptr);
  shared::SetTransactionLocking(q.dbc.get(), 0);

  q.stmt = odbc::AllocStatement(q.dbc.get());
  if (!q.stmt) {
    std::string text = kStmtLabel;
    if (shared::CheckODBCError(SQL_HANDLE_DBC, q.dbc.get(), SQL_ERROR, text)) text = kStmtLabel;
    SetError(text);
    Release();
    return 0;
  }
  SQLHSTMT st = q.stmt.get();
  rc = SQLSetStmtAttr(st, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
  // The second attribute is set only if the first succeeded. If not, rc still holds the failure
  // and the next test handles it; the same pattern joins the execution and the column count below.
  if (!StepFailed(*this, SQL_HANDLE_STMT, st, rc, kStmtLabel))
    rc = SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
  if (StepFailed(*this, SQL_HANDLE_STMT, st, rc, kStmtLabel)) {
    Release();
    return 0;
  }

  {
    std::lock_guard lock(cancelLock);
    // A cancel that came before the statement existed ends the query here.
    if (cancelled) {
      published = nullptr;
    } else {
      published = st;
    }
  }
  if (cancelled) {
    Release();
    // An early cancel is not an error: the error text stays empty and there are no rows.
    return 1;
  }
  rc = odbc::ExecDirect(st, shared::FormatSQL(sql, databases));
  SQLSMALLINT n = 0;
  if (!StepFailed(*this, SQL_HANDLE_STMT, st, rc, kExecLabel)) rc = SQLNumResultCols(st, &n);
  if (StepFailed(*this, SQL_HANDLE_STMT, st, rc, kExecLabel)) {
    Release();
    return 0;
  }
  {
    std::lock_guard lock(cancelLock);
    // Once execution is over, Cancel no longer reaches the driver; the fetch loop notices the flag
    // instead.
    published = nullptr;
  }

  // The driver has the whole result by now and says how many rows it holds:
  // room for all of them at once, rather than growing by copies.
  SQLLEN resultRows = -1;
  if (!odbc::Succeeded(SQLRowCount(st, &resultRows)) || resultRows < 0) resultRows = 0;
  // If the driver gives no row count, growth alone sets the room. This is only a reservation, and
  // the vectors still grow beyond it.
  const std::size_t room = rowAtATime ? 1 : std::max<std::size_t>(growth, static_cast<std::size_t>(resultRows));
  {
    Lock lock(data);
    columns.assign(static_cast<std::size_t>(n), {});
    kinds.assign(static_cast<std::size_t>(n), ColText);
    numCols = n;
    changed.clear();
    order.clear();
    if (!rowAtATime) {
      changed.reserve(room);
      order.reserve(room);
    }
  }

  q.columns.resize(static_cast<std::size_t>(n));
  for (SQLSMALLINT i = 0; i < n; ++i) {
    BoundColumn& c = q.columns[static_cast<std::size_t>(i)];
    SQLCHAR name[256];
    SQLSMALLINT nameLength = 0, decimals = 0, nullable = 0;
    SQLULEN size = 0;
    // ODBC numbers columns from 1, the vectors here from 0.
    rc = SQLDescribeCol(st, static_cast<SQLUSMALLINT>(i + 1), name, sizeof name, &nameLength, &c.sqlType, &size,
                        &decimals, &nullable);
    if (ColumnStepFailed(*this, st, rc, kDescribeLabel)) {
      Release();
      return 0;
    }
    c.kind = KindOfSqlType(c.sqlType, decimals);
    std::size_t length = 0;
    switch (c.kind) {
      case ColDateTime:
        c.cType = c.sqlType == SQL_TYPE_DATE   ? SQL_C_TYPE_DATE
                  : c.sqlType == SQL_TYPE_TIME ? SQL_C_TYPE_TIME
                                               : SQL_C_TYPE_TIMESTAMP;
        // The driver lays fixed-size values of a block end to end, whatever
        // the bound length: the width is the record's own size.
        length = c.cType == SQL_C_TYPE_DATE   ? sizeof(SQL_DATE_STRUCT)
                 : c.cType == SQL_C_TYPE_TIME ? sizeof(SQL_TIME_STRUCT)
                                              : sizeof(SQL_TIMESTAMP_STRUCT);
        break;
      case ColInteger:
      case ColFloat:
        // A ten-digit integer is given 62 characters at least, which makes a 64-byte buffer.
        length = BufferLength(std::max<std::size_t>(size, kNumberText));
        break;
      default: {
        const std::size_t bytes = size * kBytesPerChar;
        // A size of 0 means that the driver states no limit. A declared 8,000 characters make
        // 32,000 bytes and are still bound, with a width of 32,008; 8,193 characters pass the
        // limit and are read after the fetch.
        c.readAfterFetch = IsLongType(c.sqlType) || size == 0 || bytes > kWidestBound;
        length = c.readAfterFetch ? 0 : BufferLength(bytes);
        break;
      }
    }
    // At least 1, so a column read after the fetch still has a real buffer for CellOf to point at.
    c.width = std::max<std::size_t>(length, 1);
    {
      Lock lock(data);
      kinds[static_cast<std::size_t>(i)] = c.kind;
      columns[static_cast<std::size_t>(i)].reserve(room);
    }
  }
  if (!rowAtATime && resultRows > 0) {
    // Address space only: pages are touched as the rows fill them.
    std::size_t textColumns = 0, dateColumns = 0, textBytes = 0;
    for (const BoundColumn& c : q.columns) {
      if (c.kind == ColDateTime) ++dateColumns;
      if (c.kind != ColDateTime && c.kind != ColInteger && c.kind != ColFloat) {
        ++textColumns;
        // Counts at most 64 bytes per text cell, as a wide column rarely justifies its full width.
        // Three such columns and 1,000 rows reserve 192,000 bytes.
        textBytes += std::min<std::size_t>(c.readAfterFetch ? 64 : c.width, 64);
      }
    }
    Lock lock(data);
    texts.Reserve(texts.size() + textColumns * room, texts.Bytes() + textBytes * room);
    dates.reserve(dates.size() + dateColumns * room);
  }
  // Blocks of rows when every column is bound; a column read after the
  // fetch (SQLGetData) needs the rows one at a time.
  // Wide text columns (case-insensitive text is described as 8,000
  // characters) get fewer rows per block, so that a block stays about a
  // megabyte instead of megabytes per column that are mapped and faulted in
  // on every query.
  std::size_t block = rowAtATime ? 1 : kBlockRows;
  std::size_t rowBytes = 0;
  for (const BoundColumn& c : q.columns) {
    // SQLGetData works on a single current row here, so one such column brings the whole query
    // down to one row per fetch.
    if (c.readAfterFetch) block = 1;
    rowBytes += c.width;
  }
  // One column of 32,008 bytes gives 32 rows, if kBlockRows allows that many; four give 8, raised
  // to 16. std::clamp needs its lower limit not above the upper, so kBlockRows must not be set
  // between 2 and 15.
  if (block > 1 && rowBytes > 0) block = std::clamp<std::size_t>(kBlockBytes / rowBytes, 16, block);
  for (SQLSMALLINT i = 0; i < n; ++i) {
    BoundColumn& c = q.columns[static_cast<std::size_t>(i)];
    // Sized for the final block, so the block may shrink after this point but must not grow.
    c.buffer.reset(new char[c.width * block]);
    c.indicators.assign(block, 0);
    if (c.readAfterFetch) continue;
    rc = SQLBindCol(st, static_cast<SQLUSMALLINT>(i + 1), c.cType, c.buffer.get(), static_cast<SQLLEN>(c.width),
                    c.indicators.data());
    if (ColumnStepFailed(*this, st, rc, kBindLabel)) {
      Release();
      return 0;
    }
  }

  if (rowAtATime) return 1;  // Fetch reads on until the cache closes

  // The driver writes to this variable on every block fetch, so it has to outlive the loop;
  // ReleaseLater detaches it before Run returns.
  SQLULEN fetched = 0;
  if (block > 1) {
    rc = SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(block), 0);
    if (odbc::Succeeded(rc)) rc = SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    if (!odbc::Succeeded(rc)) {
      // A driver without row arrays: one row at a time, as bound.
      block = 1;
      SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
      SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    }
  }

  try {
    // The flag is checked once per block, so a cancel takes effect after the block in progress.
    while (!cancelled) {
      rc = SQLFetch(st);
      if (rc == SQL_NO_DATA) break;
      if (rc == SQL_INVALID_HANDLE) {
        SetError(std::string("Invalid Handle for ") + kFetchLabel);
        Release();
        return 0;
      }
      if (StepFailed(*this, SQL_HANDLE_STMT, st, rc, kFetchLabel)) {
        Release();
        return 0;
      }
      if (block == 1 && !ReadWideColumns(q)) {
        // ReadWideColumns reports only that it failed, so SQL_ERROR stands in for the driver's
        // code to make StepFailed collect the diagnostics.
        StepFailed(*this, SQL_HANDLE_STMT, st, SQL_ERROR, kFetchLabel);
        Release();
        return 0;
      }
      // The last block is usually partial: 250 rows in blocks of 100 arrive as 100, 100 and 50.
      // The count fetched is valid only when blocks are in use.
      StoreRows(q, block == 1 ? 1 : std::min<std::size_t>(fetched, block));
    }
  } catch (...) {
    SetError(kQueryException);
    Release();
    return 0;
  }
  ReleaseLater();
  return 1;
}

// ---------------------------------------------------------------------------
// The operations

void CDBQueryResults::SetConnection(const std::string& dataSource, const std::string& user,
                                    const std::string& password) {
  d_->dataSource = dataSource;
  d_->user = user;
  d_->password = password;
}

int CDBQueryResults::Open(const std::string& databases, const std::string& sql) {
  State& s = *d_;
  s.Close(*this);
  s.ClearRowsAndColumns();
  // Must come after Close, whose CancelQuery sets the flag; otherwise the new query would end
  // before it executes.
  s.cancelled = false;
  s.done.Reset();
  int result = 0;
  try {
    result = s.Run(databases, sql);
  } catch (...) {
    s.SetError(kQueryException);
    s.Release();
  }
  {
    std::lock_guard lock(s.cancelLock);
    // Both bits at once. In the asynchronous mode the worker sets 1 when it is finished and
    // ASyncOpen sets 2 when the control is ready.
    s.state = 3;
  }
  // Signalled after a failure too, since Close waits on it without a time limit.
  s.done.Set();
  return result;
}

// Starts the query on a worker and returns when the first batch is stored or the query has ended,
// so the control has rows to draw. The rest arrives in the background and WM_QUERYDONE announces
// the end. The result is 0 even on failure; use GetError.
long CDBQueryResults::ASyncOpen(const std::string& databases, const std::string& sql, QWidget* control,
                                CBaseDlg* owner) {
  State& s = *d_;
  s.Close(*this);
  s.ClearRowsAndColumns();
  // Copied into the state because the worker reads them after this call, and with it the caller's
  // strings, may be gone.
  s.asyncSql = sql;
  s.asyncDatabases = databases;

  if (auto* bound = dynamic_cast<QueryBoundControl*>(control)) {
    bound->SetRedraw(false);
    // The control is emptied before the worker starts, so it does not ask for rows of the previous
    // result.
    bound->SetRows(0);
    bound->ReBind();
    bound->SetRedraw(true);
    if (bound->BoundKind() == QueryBoundControl::Kind::Grid) {
      s.grid = bound;
      s.gridWidget = control;
    } else {
      s.combo = bound;
      s.comboWidget = control;
    }
  }
  s.owner = owner;
  s.ownerWindow = owner;

  s.firstBatch.Reset();
  s.done.Reset();
  platform::WaitCursor wait;
  s.cancelled = false;
  try {
    s.worker = std::thread([this] {
      State& w = *d_;
      QWidget* notify = w.ownerWindow;
      LowerThreadPriority();
      try {
        w.Run(w.asyncDatabases, w.asyncSql);
      } catch (...) {
        w.SetError(kQueryException);
        w.Release();
      }
      // Also in row-at-a-time mode, where the statement stays open for Fetch.
      w.firstBatch.Set();
      {
        // Posting and cancelling exclude each other: once CancelQuery has returned, this query
        // posts no message. One posted earlier may still be in the queue.
        std::lock_guard lock(w.cancelLock);
        if (!w.cancelled) {
          if (notify) platform::ui::PostMessage(notify, WM_QUERYDONE, 0, reinterpret_cast<platform::ui::LPARAM>(this));
          w.state |= 1;
        }
      }
      w.done.Set();
    });
  } catch (...) {
    s.SetError(kQueryException);
    // With no thread to signal them, both events are set here; otherwise the wait below and the
    // next Close would never return.
    s.firstBatch.Set();
    s.done.Set();
  }
  s.firstBatch.Wait(platform::INFINITE);

  if (!s.cancelled) {
    for (auto [bound, widget] : {std::pair{s.combo, &s.comboWidget}, std::pair{s.grid, &s.gridWidget}}) {
      // The widget pointer is tested as well as the interface pointer, so a control whose widget
      // pointer has become null is left alone.
      if (!bound || !*widget) continue;
      bound->SetRedraw(false);
      bound->ReBind();
      bound->SetRedraw(true);
      bound->Refresh();
    }
  }
  std::lock_guard lock(s.cancelLock);
  s.state |= 2;
  return 0;
}

// Call it before Open: Run reads the flag to fetch nothing itself and to leave the statement open
// for Fetch.
void CDBQueryResults::EnableFetch(bool enable) {
  d_->rowAtATime = enable;
  d_->growth = 1;
}

// Each call replaces the cached row with the next one, always at row 0. It returns 0 at the end of
// the data as well as on a failure.
int CDBQueryResults::Fetch() {
  State& s = *d_;
  if (!s.rowAtATime || !s.handles || !s.handles->stmt) return 0;
  QueryHandles& q = *s.handles;
  SQLRETURN rc = SQLFetch(q.stmt.get());
  if (!platform::odbc::Succeeded(rc)) return 0;
  if (!s.ReadWideColumns(q)) return 0;
  try {
    Lock lock(s.data);
    // The earlier row is dropped only after the new one has been fetched completely, so at the end
    // of the data the last row stays readable.
    s.ClearRows();
    for (std::size_t k = 0; k < q.columns.size(); ++k) s.columns[k].push_back(s.CellOf(q.columns[k]));
    s.changed.push_back(0);
    s.order.push_back(0);
    s.numRows = 1;
  } catch (...) {
    s.SetError(kFetchException);
    return 0;
  }
  return 1;
}

void CDBQueryResults::Cancel() {
  d_->CancelQuery();
}

void CDBQueryResults::WaitForDoneEvent() {
  d_->WaitDone();
}

void CDBQueryResults::UpdateControlRows() {
  State& s = *d_;
  std::lock_guard lock(s.cancelLock);
  // Goes ahead only when both the worker and ASyncOpen are finished, whichever was first. Setting
  // the state to 0 afterwards makes it happen once per query.
  if (s.state != 3 || s.cancelled) return;
  if (s.grid && s.gridWidget) s.grid->SetRows(s.numRows);
  if (s.combo && s.comboWidget) s.combo->SetRows(s.numRows);
  s.state = 0;
}

std::string CDBQueryResults::GetError() const {
  std::lock_guard lock(d_->cancelLock);
  return d_->error;
}

// Returns the number of rows read, 0 for a refused column or empty SQL, -1 if the query cannot be
// opened, -2 if it does not have exactly two fields and -3 if reading fails. The negative results
// switch the column's look-up off again.
long CDBQueryResults::SetLookup(int column, const std::string& sql) {
  State& s = *d_;
  // Positions beyond the look-up table are refused as -1 is.
  if (column < 0 || column >= kLookupColumns) return 0;
  const auto col = static_cast<std::size_t>(column);
  s.lookups[col].clear();
  s.lookupActive[col] = 1;
  s.lookupsEnabled = true;
  if (sql.empty()) return 0;

  shared::CDatabase db;
  // Uses a connection of its own, so a look-up can be loaded without touching the handles of the
  // main query.
  shared::OpenDb(db, ConnectStringOf(s.dataSource, s.user, s.password));
  shared::CRecordset rs(&db);
  if (shared::OpenRs(rs, sql) != 1) {
    shared::CloseDb(db);
    s.lookupActive[col] = 0;
    return -1;
  }
  if (rs.GetODBCFieldCount() != 2) {
    shared::CloseRs(rs);
    shared::CloseDb(db);
    s.lookupActive[col] = 0;
    return -2;
  }
  auto& map = s.lookups[col];
  map.reserve(127);
  long count = 0;
  while (!rs.IsEOF()) {
    std::string code, text;
    if (!rs.GetFieldValue(static_cast<short>(0), code) || !rs.GetFieldValue(static_cast<short>(1), text)) {
      shared::CloseRs(rs);
      shared::CloseDb(db);
      s.lookupActive[col] = 0;
      return -3;
    }
    // A repeated code overwrites the earlier text but is still counted: codes 1, 2, 2 return 3 and
    // leave two entries.
    map[static_cast<std::int32_t>(std::atol(code.c_str()))] = text;
    ++count;
    // MoveNext also fails at the plain end of the data; only a recorded exception makes it an
    // error, and otherwise IsEOF ends the loop.
    if (!rs.MoveNext() && rs.LastException().IsSet()) {
      shared::CloseRs(rs);
      shared::CloseDb(db);
      s.lookupActive[col] = 0;
      return -3;
    }
  }
  shared::CloseRs(rs);
  shared::CloseDb(db);
  return count;
}

}  // namespace hostrel
