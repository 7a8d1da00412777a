// One connection per query, as the publishing runs are rare and short; the
// whole result is held, since the interpreter reads rows after Open returns.

#include "publishing/markvale/QueryResults.h"

#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "platform/core/Odbc.h"

namespace odbc = platform::odbc;

namespace markvale {

namespace {

// The early return covers empty and all-blank text, where substr would throw on npos. With "  ab
// \r\n", first is 2 and last is 3, so the result is the two characters "ab". The text must be
// NUL-terminated.
std::string Trim(const char* text) {
  std::string s(text);
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// Accepts both the SQL_TYPE_ codes and the older date, time and timestamp codes, so either form is
// bound as a timestamp structure and never as characters.
bool IsDate(SQLSMALLINT type) {
  return type == SQL_TYPE_DATE || type == SQL_TYPE_TIME || type == SQL_TYPE_TIMESTAMP || type == SQL_DATE ||
         type == SQL_TIME || type == SQL_TIMESTAMP;
}

// The cell kind of a column's SQL type: integers and exact numbers read as
// 32-bit integers, floating types in single precision, the rest as text.
int KindOf(SQLSMALLINT type) {
  // The returned numbers must match the Kind enumerators, because the caller casts them directly.
  // SQL_BIGINT is not listed and so falls to text, which keeps digits that 32 bits could not hold.
  switch (type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
      return 1;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
      return 2;
    default:
      return 3;
  }
}

// Columns described larger than this (text of unbounded length) are read
// with SQLGetData, so that a bound buffer never takes the described size.
constexpr SQLULEN kLargestBound = 65536;

// The whole value of a column of the current row as text; false on an error.
bool GetLongText(SQLHSTMT st, SQLUSMALLINT column, std::string& text, SQLLEN& indicator) {
  // Successive SQLGetData calls on one column continue where the last stopped. A value of 20000
  // characters arrives as 8191, 8191 and 3618, since each full chunk gives one byte to the
  // terminating NUL.
  text.clear();
  char chunk[8192];
  for (;;) {
    SQLRETURN rc = SQLGetData(st, column, SQL_C_CHAR, chunk, sizeof chunk, &indicator);
    if (rc == SQL_NO_DATA) return true;
    if (!platform::odbc::Succeeded(rc)) return false;
    // The indicator stays at SQL_NULL_DATA for the caller, which is how a NULL is told apart from
    // an empty text.
    if (indicator == SQL_NULL_DATA) return true;
    // The indicator holds the length that was left before this call, not the bytes delivered, so a
    // value at or above the chunk size, or an unknown total, means the chunk is full.
    const std::size_t got = indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof chunk)
                                ? sizeof chunk - 1
                                : static_cast<std::size_t>(indicator);
    text.append(chunk, got);
    if (rc == SQL_SUCCESS) return true;
  }
}

// The smallest multiple of 8 above the column size plus one.
SQLLEN BufferSize(SQLULEN columnSize) {
  // The extra one is for the terminating NUL. Size 10 needs 11 and gives 16; size 7 needs 8 and
  // also gives 16, as the result lies strictly above the need.
  const SQLULEN needed = columnSize + 1;
  return static_cast<SQLLEN>((needed / 8 + 1) * 8);
}

}  // namespace

// Stop only requests cancellation and does not wait, so an Open on another thread must have
// returned before the object is destroyed.
CMyDbQueryResults::~CMyDbQueryResults() {
  Stop();
  Reset();
}

// Returns true when the call failed, so callers leave on true. An invalid handle is dealt with
// first because it has no diagnostics to read.
bool CMyDbQueryResults::Fail(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc, const char* context) {
  if (rc == SQL_INVALID_HANDLE) {
    lastError_ = std::string("Invalid Handle for ") + context;
    return true;
  }
  std::string text = context;
  if (shared::CheckODBCError(handleType, handle, rc, text)) return false;
  lastError_ = text;
  return true;
}

// Reset drops the previous result, and clearing the flag means that a Cancel made before this
// point has no effect on the new query.
int CMyDbQueryResults::Open(const std::string& databases, const std::string& statement) {
  Reset();
  cancel_ = false;
  return DoQueryODBC(databases, statement);
}

int CMyDbQueryResults::DoQueryODBC(const std::string& databases, const std::string& statement) {
  lastError_.clear();
  std::string dataSource, user, password;
  ledgerin::GetConnectionAttributes(dataSource, user, password);
  // Released in reverse order on every way out: statement, connection, environment.
  odbc::Handle env = odbc::AllocEnvironment();
  // The allocators hand back a handle and no return code, so one is made up from whether the
  // handle is set.
  if (Fail(SQL_HANDLE_ENV, env.get(), env ? SQL_SUCCESS : SQL_ERROR,
           "SQLAllocHandleStd(SQL_HANDLE_ENV)  in CMyDbQueryResults::DoQueryODBC"))
    return 0;
  odbc::Handle dbc = odbc::AllocConnection(env.get());
  if (Fail(SQL_HANDLE_ENV, env.get(), dbc ? SQL_SUCCESS : SQL_ERROR, "SQLAllocHandle(SQL_HANDLE_DBC) DoQueryODBC "))
    return 0;
  // Declared between the connection and the statement, so that on exit the statement is freed
  // first, then the connection is closed, then its handle is freed. The member stays null until
  // the connect succeeds, and nothing is disconnected before that.
  struct Disconnecting {
    SQLHDBC dbc = nullptr;
    ~Disconnecting() {
      if (dbc) odbc::Disconnect(dbc);
    }
  } disconnecting;
  SQLRETURN rc = odbc::DriverConnect(dbc.get(), odbc::DataSourceConnectString(dataSource, user, password));
  if (Fail(SQL_HANDLE_DBC, dbc.get(), rc, "SQLDriverConnect(hdbc) DoQueryODBC ")) return 0;
  disconnecting.dbc = dbc.get();
  shared::SetSessionOption(dbc.get(), 0, nullptr);
  shared::SetTransactionLocking(dbc.get(), 0);
  odbc::Handle stmt = odbc::AllocStatement(dbc.get());
  if (Fail(SQL_HANDLE_DBC, dbc.get(), stmt ? SQL_SUCCESS : SQL_ERROR, "SQLAllocHandle(SQL_HANDLE_STMT) DoQueryODBC "))
    return 0;
  SQLHSTMT st = stmt.get();
  rc = SQLSetStmtAttr(st, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
  if (Fail(SQL_HANDLE_STMT, st, rc, "SQLSetStmtAttr(hstmt, SQL_ATTR_CURSOR_TYPE) DoQueryODBC ")) return 0;
  rc = SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
  if (Fail(SQL_HANDLE_STMT, st, rc, "SQLSetStmtAttr(hstmt, SQL_ATTR_ROW_BIND_TYPE) DoQueryODBC ")) return 0;

  // Publishes the statement to Cancel for the length of one scope. The destructor takes the same
  // lock that Cancel holds around SQLCancel, so the handle cannot be freed while it is being
  // cancelled.
  struct Running {
    CMyDbQueryResults& self;
    Running(CMyDbQueryResults& s, SQLHSTMT st) : self(s) {
      std::lock_guard lock(self.runningLock_);
      self.running_ = st;
    }
    ~Running() {
      std::lock_guard lock(self.runningLock_);
      self.running_ = nullptr;
    }
  };
  try {
    SQLSMALLINT columnCount = 0;
    {
      Running running(*this, st);
      // Checked after the statement is published, so a Cancel that came earlier and found nothing
      // running is still seen here. The result is then 1 with no rows.
      if (cancel_) return 1;
      rc = odbc::ExecDirect(st, shared::FormatSQL(statement, databases));
      if (Fail(SQL_HANDLE_STMT, st, rc, "SQLExecDirect(hstmt) DoQueryODBC ")) return 0;
      rc = SQLNumResultCols(st, &columnCount);
      if (Fail(SQL_HANDLE_STMT, st, rc, "SQLNumResultCols(hstmt,&ColumnCount) DoQueryODBC ")) return 0;
    }

    // Describe and bind every column.
    std::vector<std::vector<char>> buffers(static_cast<std::size_t>(columnCount));
    // The driver keeps pointers into dates, indicators and the inner buffers from binding until
    // the last fetch, so none of them may be resized in between.
    std::vector<SQL_TIMESTAMP_STRUCT> dates(static_cast<std::size_t>(columnCount));
    std::vector<SQLLEN> indicators(static_cast<std::size_t>(columnCount));
    std::vector<bool> unbound(static_cast<std::size_t>(columnCount));
    std::vector<std::string> longTexts(static_cast<std::size_t>(columnCount));
    {
      std::lock_guard lock(cellsLock_);
      columns_.assign(static_cast<std::size_t>(columnCount), Column{});
    }
    bool bound = true;
    // ODBC numbers columns from 1 while the vectors start at 0, hence c - 1 throughout.
    for (SQLUSMALLINT c = 1; c <= columnCount && bound; ++c) {
      Column& column = columns_[c - 1];
      column.cells.reserve(500);
      SQLCHAR name[256];
      SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      rc = SQLDescribeCol(st, c, name, sizeof name - 1, &nameLength, &type, &size, &digits, &nullable);
      if (rc != SQL_SUCCESS) {
        // A description with information (a name cut) counts as a failure, too.
        Fail(SQL_HANDLE_STMT, st, rc == SQL_SUCCESS_WITH_INFO ? SQL_ERROR : rc,
             "SQLDescribeCol in CMyDbQueryResults::PopulateColumnTypeAndDoBinding");
        bound = false;
        break;
      }
      column.sqlType = type;
      column.kind = static_cast<Kind>(KindOf(type));
      // A described size of 0 is taken as unknown and read in chunks, like the oversized ones. A
      // size of exactly 65536 is still bound, with a buffer of 65544 bytes.
      if (!IsDate(type) && (size == 0 || size > kLargestBound)) {
        unbound[c - 1] = true;  // read after the fetch
        rc = SQL_SUCCESS;
      } else if (IsDate(type)) {
        rc = SQLBindCol(st, c, SQL_C_TYPE_TIMESTAMP, &dates[c - 1], sizeof(SQL_TIMESTAMP_STRUCT), &indicators[c - 1]);
      } else {
        auto& buffer = buffers[c - 1];
        buffer.assign(static_cast<std::size_t>(BufferSize(size)), '\0');
        rc = SQLBindCol(st, c, SQL_C_CHAR, buffer.data(), static_cast<SQLLEN>(buffer.size()), &indicators[c - 1]);
      }
      if (rc != SQL_SUCCESS) {
        Fail(SQL_HANDLE_STMT, st, rc == SQL_SUCCESS_WITH_INFO ? SQL_ERROR : rc,
             "SQLBindCol  from CMyDbQueryResults::PopulateColumnTypeAndDoBinding");
        bound = false;
      }
    }
    if (!bound) {
      lastError_ = "DoQueryODBC() ODBC binding failed";
      return 0;
    }

    // The flag is tested between rows. A cancel seen here ends the loop, keeps the rows stored so
    // far and returns 1.
    while (!cancel_) {
      {
        Running running(*this, st);
        rc = SQLFetch(st);
      }
      if (rc == SQL_NO_DATA) break;
      if (!odbc::Succeeded(rc)) {
        Fail(SQL_HANDLE_STMT, st, rc == SQL_SUCCESS_WITH_INFO ? SQL_ERROR : rc, "SQLFetch(hstmt) in DoQueryODBC ");
        if (rc == SQL_INVALID_HANDLE) lastError_ = "Invalid Handle for SQLFetch(hstmt) in DoQueryODBC ";
        return 0;
      }
      // Long values belong to the current row and must be read before the next fetch. This is done
      // before taking cellsLock_, so readers do not wait on the driver.
      for (std::size_t c = 0; c < columns_.size(); ++c) {
        if (unbound[c] && !GetLongText(st, static_cast<SQLUSMALLINT>(c + 1), longTexts[c], indicators[c])) {
          Fail(SQL_HANDLE_STMT, st, SQL_ERROR, "SQLFetch(hstmt) in DoQueryODBC ");
          return 0;
        }
      }
      // The lock covers the whole row and the increment of rows_, so a reader never sees a row
      // with some of its cells lacking.
      std::lock_guard lock(cellsLock_);
      for (std::size_t c = 0; c < columns_.size(); ++c) {
        Column& column = columns_[c];
        const char* bound = unbound[c] ? longTexts[c].c_str() : buffers[c].data();
        Cell cell;
        // NULL is tested first, because a bound buffer can still hold the previous row's value.
        if (indicators[c] == SQL_NULL_DATA) {
          cell.kind = kNull;
        } else if (IsDate(column.sqlType)) {
          shared::CDBVariant value;
          value.m_dwType = shared::CDBVariant::DBVT_DATE;
          value.m_date = dates[c];
          cell.kind = kText;
          cell.text = static_cast<std::uint32_t>(texts_.size());
          texts_.push_back(shared::DBVDateToString(value));
        } else if (column.kind == kInteger) {
          cell.kind = kInteger;
          // Parsing stops at the decimal point, so 12.75 is stored as 12, cut and not rounded.
          cell.integer = static_cast<std::int32_t>(std::strtol(bound, nullptr, 10));
        } else if (column.kind == kFloat) {
          cell.kind = kFloat;
          cell.real = std::strtof(bound, nullptr);
        } else {
          cell.kind = kText;
          // The index is taken before the push and so names the new element. It holds until Close
          // or Reset, which clear texts_ and the cells together.
          cell.text = static_cast<std::uint32_t>(texts_.size());
          texts_.push_back(Trim(bound));
        }
        // Grows by 500 cells at a time instead of leaving the step to the vector.
        if (column.cells.size() == column.cells.capacity()) column.cells.reserve(column.cells.size() + 500);
        column.cells.push_back(cell);
      }
      ++rows_;
    }
    return 1;
  } catch (const std::exception&) {
    // The handles and the connection are released on return, as on the other exits.
    lastError_ = "Exception Thrown in MyDbQueryResults while querying for data";
    return 0;
  }
}

int CMyDbQueryResults::NumRows() const {
  std::lock_guard lock(cellsLock_);
  return rows_;
}

int CMyDbQueryResults::NumColumns() const {
  std::lock_guard lock(cellsLock_);
  return static_cast<int>(columns_.size());
}

std::string CMyDbQueryResults::Get(int row, int column) const {
  std::lock_guard lock(cellsLock_);
  // Comparing with rows_ under the lock also covers the time after Close, when columns exist but
  // hold no cells. NULL, an empty text and a position outside the result all read as "".
  if (row < 0 || column < 0 || row >= rows_ || column >= static_cast<int>(columns_.size())) return "";
  const Cell& cell = columns_[static_cast<std::size_t>(column)].cells[static_cast<std::size_t>(row)];
  char buf[64];
  switch (cell.kind) {
    case kNull:
      return "";
    case kInteger:
      std::snprintf(buf, sizeof buf, "%d", cell.integer);
      return buf;
    case kFloat:
      // The sign is always written: 1.5 gives "+1.50".
      std::snprintf(buf, sizeof buf, "%+.2f", static_cast<double>(cell.real));
      return buf;
    case kText:
      return texts_[cell.text];
  }
  return "";
}

// The cancel flag stays set until the next Open. NumColumns keeps its answer, while NumRows
// returns 0.
void CMyDbQueryResults::Close() {
  Stop();
  std::lock_guard lock(cellsLock_);
  for (Column& column : columns_) column.cells.clear();
  texts_.clear();
  rows_ = 0;
}

// Sets the flag even when no statement is published, which stops a fetch loop that is between two
// rows. Clearing running_ keeps a second call from cancelling the same execution again.
void CMyDbQueryResults::Cancel() {
  std::lock_guard lock(runningLock_);
  if (running_) SQLCancel(running_);
  running_ = nullptr;
  cancel_ = true;
}

// Leaves lastError_ and the cancel flag alone; Open renews both.
void CMyDbQueryResults::Reset() {
  std::lock_guard lock(cellsLock_);
  columns_.clear();
  texts_.clear();
  rows_ = 0;
}

}  // namespace markvale
