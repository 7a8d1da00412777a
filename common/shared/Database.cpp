// The small database classes over the execution choke point, and the helpers
// that give them the system's uniform behaviour.

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

#include "common/Shared.h"
#include "common/shared/Text.h"
#include "platform/core/Odbc.h"

namespace odbc = platform::odbc;

namespace shared {

namespace {

// Wraps ODBC connections, statements and result rows in small classes that report failure by
// return value and keep the details in last_. A CDatabase owns the connection handle; a CRecordset
// borrows that connection, executes its query in Open, and already stands on the first row when
// Open returns. Field values are fetched from the driver on demand, and those read in their
// default type are kept until the next fetch. Open record sets are listed in one locked registry,
// through which a closing connection finds and closes its own.
bool OkOrNoData(SQLRETURN rc) {
  return odbc::Succeeded(rc) || rc == SQL_NO_DATA;
}

bool ValidDate(int y, int m, int d, int h, int mi, int s) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
    return false;
  // A century year is a leap year only when 400 divides it: 29 February 2000 passes, while 1900
  // leaves a remainder of 300 and keeps the 28 days of the table.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= (m == 2 && leap ? 29 : days[m - 1]);
}

}  // namespace

// --- COleDateTime ---

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
  // A refused date changes only the status: the earlier fields stay, and Format returns an empty
  // string until a valid date is set. The result is 1 for a refusal and 0 for success.
  if (!ValidDate(year, month, day, hour, minute, second)) {
    status_ = invalid;
    return 1;
  }
  year_ = year;
  month_ = month;
  day_ = day;
  hour_ = hour;
  minute_ = minute;
  second_ = second;
  status_ = valid;
  return 0;
}

std::string COleDateTime::Format(const char* format) const {
  if (status_ != valid || !format) return "";
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
  tm.tm_year = year_ - 1900;
  tm.tm_mon = month_ - 1;
  tm.tm_mday = day_;
  tm.tm_hour = hour_;
  tm.tm_min = minute_;
  tm.tm_sec = second_;
  char buf[256];
  std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

// --- date values as text ---

std::string DBVDateToString(const CDBVariant& value) {
  if (value.m_dwType != CDBVariant::DBVT_DATE) return "";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", value.m_date.month, value.m_date.day, value.m_date.year);
  return buf;
}

std::string DBVDateTimeToString(const CDBVariant& value, bool hours24) {
  if (value.m_dwType != CDBVariant::DBVT_DATE) return "";
  const SQL_TIMESTAMP_STRUCT& d = value.m_date;
  char buf[64];
  if (hours24) {
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", d.month, d.day, d.year, d.hour, d.minute, d.second);
  } else {
    // Midnight and noon both show as 12, and the suffix tells them apart: hour 0 gives 12 AM, 12
    // gives 12 PM, and 15 gives 03 PM.
    const int hour = d.hour == 0 || d.hour == 12 ? 12 : d.hour % 12;
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d %s", d.month, d.day, d.year, hour, d.minute, d.second,
                  d.hour < 12 ? "AM" : "PM");
  }
  return buf;
}

int DBVDateTimeToOleDateTime(const CDBVariant& value, COleDateTime& dt) {
  if (value.m_dwType != CDBVariant::DBVT_DATE) return 1;
  const SQL_TIMESTAMP_STRUCT& d = value.m_date;
  // Years under 100 mark the result as null and return 0. The test comes before SetDateTime, which
  // would refuse such a year and mark it invalid instead.
  if (d.year < 100) {
    dt.SetStatus(COleDateTime::null);
    return 0;
  }
  dt.SetDateTime(d.year, d.month, d.day, d.hour, d.minute, d.second);
  return 1;
}

// --- CDBException ---

CDBException CDBException::FromHandle(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle) {
  // Gathers the diagnostics of a handle: the state is taken from the first record that has one,
  // and the messages and state lines are joined in order. It must run before the handle is freed
  // or used for another call, because ODBC then drops its diagnostics.
  CDBException e;
  e.m_nRetCode = rc;
  for (const odbc::Diagnostic& d : odbc::Diagnostics(handleType, handle)) {
    if (e.m_strState.empty()) e.m_strState = d.state;
    e.m_strError += d.message + "\n";
    e.m_strStateNativeOrigin += "State:" + d.state + ",Native:" + std::to_string(d.native) + ",Origin:\n";
  }
  if (e.m_strError.empty()) e.m_strError = "No error information was returned by the driver.\n";
  return e;
}

// --- open record sets ---

namespace {

// The open record sets and their connections. Closing a connection closes
// its record sets first: the driver manager frees their statements with the
// connection, and a later free of such a handle would free whatever
// statement the driver manager has given the same address since, another
// thread's perhaps, under it. The lock also orders a cancel from another
// thread (the wait box's) against the free of the statement it reaches,
// which the driver manager does not.
struct OpenRecordsets {
  std::mutex mutex;
  std::vector<std::pair<const CDatabase*, CRecordset*>> sets;
};

OpenRecordsets& TheOpenRecordsets() {
  static OpenRecordsets* open = new OpenRecordsets;  // record sets may close during exit
  return *open;
}

}  // namespace

// --- CDatabase ---

CDatabase::~CDatabase() {
  Close();
}

bool CDatabase::OpenEx(const std::string& connect, unsigned /*options*/) {
  // Reopening drops the old connection and its record sets first. hdbc_ is set only after a
  // successful connect, so a failed OpenEx leaves the object closed.
  Close();
  last_ = {};
  SQLHDBC dbc = nullptr;
  if (!odbc::Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, odbc::SharedEnvironment(), &dbc))) {
    last_.m_nRetCode = SQL_ERROR;
    last_.m_strError = "Cannot allocate a connection handle.\n";
    return false;
  }
  // Never a driver dialog: the connect string is complete.
  SQLRETURN rc = odbc::DriverConnect(dbc, connect, nullptr, nullptr, SQL_DRIVER_NOPROMPT);
  if (!odbc::Succeeded(rc)) {
    last_ = CDBException::FromHandle(rc, SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return false;
  }
  hdbc_ = dbc;
  return true;
}

void CDatabase::Close() {
  if (!hdbc_) return;
  // The record sets are collected under the lock but closed after it is released, because
  // CRecordset::Close takes the same mutex, which is not recursive.
  std::vector<CRecordset*> sets;
  {
    OpenRecordsets& open = TheOpenRecordsets();
    std::lock_guard lock(open.mutex);
    for (const auto& [db, rs] : open.sets)
      if (db == this) sets.push_back(rs);
  }
  for (CRecordset* rs : sets) rs->Close();
  // ODBC requires the disconnect before the connection handle may be freed.
  odbc::Disconnect(hdbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, hdbc_);
  hdbc_ = nullptr;
}

// Common start of ExecuteSQL and ExecuteBatch: clears the last error and sets the row count to -1
// for unknown. An empty handle means failure, with the reason in last_.
odbc::Handle CDatabase::NewStatement() {
  last_ = {};
  rowCount_ = -1;
  if (!hdbc_) {
    last_.m_nRetCode = SQL_ERROR;
    last_.m_strError = "The connection is not open.\n";
    return {};
  }
  odbc::Handle st = odbc::AllocStatement(hdbc_);
  if (!st) {
    last_ = CDBException::FromHandle(SQL_ERROR, SQL_HANDLE_DBC, hdbc_);
    return {};
  }
  if (queryTimeout_ > 0)
    SQLSetStmtAttr(st.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(queryTimeout_)),
                   0);
  return st;
}

bool CDatabase::ExecuteSQL(const std::string& sql) {
  odbc::Handle st = NewStatement();
  if (!st) return false;
  SQLRETURN rc = odbc::ExecDirect(st.get(), sql);
  if (!OkOrNoData(rc)) {
    last_ = CDBException::FromHandle(rc, SQL_HANDLE_STMT, st.get());
    return false;
  }
  // The count is 0 when the statement reported no data, the driver's number when SQLRowCount
  // succeeds, and -1 when it does not.
  if (rc == SQL_NO_DATA || !odbc::Succeeded(SQLRowCount(st.get(), &rowCount_))) rowCount_ = rc == SQL_NO_DATA ? 0 : -1;
  return true;
}

// Walks through the results of the batch, since stopping after the first would leave errors of
// later statements unseen. The first failure ends the walk; work done by earlier statements is not
// undone here, and the row count stays at -1.
bool CDatabase::ExecuteBatch(const std::string& sql) {
  odbc::Handle st = NewStatement();
  if (!st) return false;
  // A later statement's error may come with its own result.
  for (SQLRETURN rc = odbc::ExecDirect(st.get(), sql); rc != SQL_NO_DATA; rc = SQLMoreResults(st.get())) {
    if (!odbc::Succeeded(rc)) {
      last_ = CDBException::FromHandle(rc, SQL_HANDLE_STMT, st.get());
      return false;
    }
  }
  return true;
}

// ODBC has no call that begins a transaction: with autocommit off, the next statement starts one,
// and it lasts until CommitTrans or Rollback. A closed connection gives false with last_ cleared.
bool CDatabase::BeginTrans() {
  last_ = {};
  if (!hdbc_) return false;
  SQLRETURN rc =
      SQLSetConnectAttr(hdbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
  if (!odbc::Succeeded(rc)) {
    last_ = CDBException::FromHandle(rc, SQL_HANDLE_DBC, hdbc_);
    return false;
  }
  return true;
}

// Autocommit is switched back on whether or not SQLEndTran succeeded, which reverses BeginTrans.
// An error of that switch is recorded only if the end itself succeeded, so last_ keeps the first
// failure.
bool CDatabase::EndTrans(SQLSMALLINT completion) {
  last_ = {};
  if (!hdbc_) return false;
  SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, hdbc_, completion);
  bool ok = odbc::Succeeded(rc);
  if (!ok) last_ = CDBException::FromHandle(rc, SQL_HANDLE_DBC, hdbc_);
  SQLRETURN rc2 =
      SQLSetConnectAttr(hdbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
  if (ok && !odbc::Succeeded(rc2)) {
    last_ = CDBException::FromHandle(rc2, SQL_HANDLE_DBC, hdbc_);
    ok = false;
  }
  return ok;
}

bool CDatabase::CommitTrans() {
  return EndTrans(SQL_COMMIT);
}
bool CDatabase::Rollback() {
  return EndTrans(SQL_ROLLBACK);
}

// --- CRecordset ---

CRecordset::~CRecordset() {
  Close();
}

bool CRecordset::IsOpen() const {
  return stmt_.load() != nullptr;
}

void CRecordset::Close() {
  SQLHSTMT st = nullptr;
  {
    OpenRecordsets& open = TheOpenRecordsets();
    std::lock_guard lock(open.mutex);
    // After the exchange a concurrent Cancel finds no statement, and one already running holds the
    // lock, so the free below cannot overlap it. A second Close gets null here and frees nothing.
    st = stmt_.exchange(nullptr);
    if (st) std::erase_if(open.sets, [this](const auto& entry) { return entry.second == this; });
  }
  if (st) SQLFreeHandle(SQL_HANDLE_STMT, st);
  columns_.clear();
  row_.clear();
  eof_ = bof_ = true;
}

bool CRecordset::Open(OpenType type, const std::string& sql, unsigned /*options*/) {
  Close();
  last_ = {};
  if (!db_ || !db_->IsOpen()) {
    last_.m_nRetCode = SQL_ERROR;
    last_.m_strError = "The connection is not open.\n";
    return false;
  }
  SQLHSTMT st = nullptr;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, db_->hdbc(), &st);
  if (!odbc::Succeeded(rc)) {
    last_ = CDBException::FromHandle(rc, SQL_HANDLE_DBC, db_->hdbc());
    return false;
  }
  // The cursor attributes and the timeout are set before execution so that they apply to this
  // query.
  if (type == forwardOnly)
    SQLSetStmtAttr(st, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
  SQLSetStmtAttr(st, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
  if (db_->GetQueryTimeout() > 0)
    SQLSetStmtAttr(st, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(db_->GetQueryTimeout())), 0);
  {
    // From here on Cancel reaches the statement and the connection's Close closes it.
    OpenRecordsets& open = TheOpenRecordsets();
    std::lock_guard lock(open.mutex);
    stmt_.store(st);
    open.sets.emplace_back(db_, this);
  }
  rc = odbc::ExecDirect(st, sql);
  if (!OkOrNoData(rc)) {
    last_ = CDBException::FromHandle(rc, SQL_HANDLE_STMT, st);
    Close();
    return false;
  }
  SQLSMALLINT count = 0;
  SQLNumResultCols(st, &count);
  // ODBC numbers columns from 1, whereas columns_ is indexed from 0. Names longer than 255 bytes
  // are cut to fit the buffer.
  for (SQLSMALLINT i = 1; i <= count; ++i) {
    SQLCHAR name[256] = {};
    SQLSMALLINT nameLen = 0, dataType = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLDescribeCol(st, i, name, sizeof name, &nameLen, &dataType, &size, &digits, &nullable);
    columns_.push_back({reinterpret_cast<char*>(name), dataType});
  }
  bof_ = false;
  // A statement that yields no columns, such as an update, opens successfully with nothing to
  // fetch.
  if (count == 0) {
    eof_ = bof_ = true;
    return true;
  }
  // Loads the first row, so callers read first and call MoveNext afterwards. Fetch returns false
  // both at the end of the data and on an error; last_, cleared at the top, tells them apart. An
  // empty result is a success with eof_ and bof_ both true.
  if (!Fetch()) {
    if (last_.IsSet()) {
      Close();
      return false;
    }
    bof_ = true;
  }
  return true;
}

// Drops the values cached for the previous row and makes one empty slot per column, which
// GetFieldValue fills when asked. A failed fetch also sets eof_, so a loop on MoveNext ends on an
// error too, and last_ then says why.
bool CRecordset::Fetch() {
  row_.clear();
  row_.resize(columns_.size());
  SQLRETURN rc = SQLFetch(stmt_.load());
  if (rc == SQL_NO_DATA) {
    eof_ = true;
    return false;
  }
  if (!odbc::Succeeded(rc)) {
    last_ = CDBException::FromHandle(rc, SQL_HANDLE_STMT, stmt_.load());
    eof_ = true;
    return false;
  }
  eof_ = false;
  return true;
}

bool CRecordset::MoveNext() {
  last_ = {};
  if (!IsOpen() || eof_) return false;
  return Fetch();
}

void CRecordset::Cancel() {
  // Holding the lock during SQLCancel keeps Close from freeing the statement meanwhile. Open and
  // Fetch do not hold it while the driver works, so a cancel can reach a long query.
  std::lock_guard lock(TheOpenRecordsets().mutex);
  if (SQLHSTMT st = stmt_.load()) SQLCancel(st);
}

std::string CRecordset::GetFieldName(short index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= columns_.size()) return "";
  return columns_[static_cast<std::size_t>(index)].name;
}

// Ignores case and returns the first match, so a later column of the same name can be read by
// index only. An unknown name gives -1.
short CRecordset::IndexOf(const std::string& name) const {
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (EqualsNoCase(columns_[i].name, name)) return static_cast<short>(i);
  return -1;
}

namespace {

// The C type a column is read in by default, as the framework did it.
short DefaultCType(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_BIT:
      return SQL_C_BIT;
    case SQL_TINYINT:
      return SQL_C_UTINYINT;
    case SQL_SMALLINT:
      return SQL_C_SSHORT;
    case SQL_INTEGER:
      return SQL_C_SLONG;
    case SQL_REAL:
      return SQL_C_FLOAT;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return SQL_C_DOUBLE;
    // Dates, times and timestamps are all read as timestamps, so m_date is the one member that
    // holds them.
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
      return SQL_C_TYPE_TIMESTAMP;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return SQL_C_BINARY;
    default:  // text, and numeric, decimal and bigint as their text
      return SQL_C_CHAR;
  }
}

// Reads text or binary data of unknown length through a 4096-byte buffer. Text gives up one byte
// per piece to the terminator, so 10000 bytes arrive as 4095, 4095 and 1810. The result is false
// only on a driver error, with its code in rc.
bool ReadLong(SQLHSTMT st, SQLUSMALLINT col, SQLSMALLINT cType, std::string& out, bool& isNull, SQLRETURN& rc) {
  out.clear();
  isNull = false;
  char buf[4096];
  for (;;) {
    SQLLEN ind = 0;
    rc = SQLGetData(st, col, cType, buf, sizeof buf, &ind);
    if (rc == SQL_NO_DATA) return true;
    if (!odbc::Succeeded(rc)) return false;
    if (ind == SQL_NULL_DATA) {
      isNull = true;
      return true;
    }
    std::size_t chunk = sizeof buf - (cType == SQL_C_CHAR ? 1 : 0);
    // ind is the length that remained before this call, or SQL_NO_TOTAL if the driver cannot tell,
    // so it replaces the full piece only when it is smaller.
    if (ind != SQL_NO_TOTAL && static_cast<std::size_t>(ind) < chunk) chunk = static_cast<std::size_t>(ind);
    out.append(buf, chunk);
    // Plain success marks the last piece; success with information means the data was cut and
    // another round is needed.
    if (rc == SQL_SUCCESS) return true;
  }
}

}  // namespace

bool CRecordset::GetFieldValue(short index, CDBVariant& value, short cType) {
  last_ = {};
  value.Clear();
  SQLHSTMT st = stmt_.load();
  if (!st || eof_ || index < 0 || static_cast<std::size_t>(index) >= columns_.size()) {
    last_.m_nRetCode = SQL_ERROR;
    last_.m_strError = "Invalid field index or no current row.\n";
    return false;
  }
  const std::size_t i = static_cast<std::size_t>(index);
  if (cType == kDefaultFieldType) {
    if (row_[i]) {  // a column is read from the driver once per row
      value = *row_[i];
      return true;
    }
    cType = DefaultCType(columns_[i].sqlType);
  }
  const SQLUSMALLINT col = static_cast<SQLUSMALLINT>(index + 1);
  SQLLEN ind = 0;
  SQLRETURN rc = SQL_SUCCESS;
  switch (cType) {
    case SQL_C_BIT: {
      unsigned char v = 0;
      rc = SQLGetData(st, col, SQL_C_BIT, &v, sizeof v, &ind);
      value.m_boolVal = v != 0;
      value.m_dwType = CDBVariant::DBVT_BOOL;
      break;
    }
    case SQL_C_UTINYINT:
      rc = SQLGetData(st, col, SQL_C_UTINYINT, &value.m_chVal, sizeof value.m_chVal, &ind);
      value.m_dwType = CDBVariant::DBVT_UCHAR;
      break;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
      rc = SQLGetData(st, col, SQL_C_SSHORT, &value.m_iVal, sizeof value.m_iVal, &ind);
      value.m_dwType = CDBVariant::DBVT_SHORT;
      break;
    case SQL_C_LONG:
    case SQL_C_SLONG: {
      SQLINTEGER v = 0;
      rc = SQLGetData(st, col, SQL_C_SLONG, &v, sizeof v, &ind);
      value.m_lVal = v;
      value.m_dwType = CDBVariant::DBVT_LONG;
      break;
    }
    case SQL_C_FLOAT:
      rc = SQLGetData(st, col, SQL_C_FLOAT, &value.m_fltVal, sizeof value.m_fltVal, &ind);
      value.m_dwType = CDBVariant::DBVT_SINGLE;
      break;
    case SQL_C_DOUBLE:
      rc = SQLGetData(st, col, SQL_C_DOUBLE, &value.m_dblVal, sizeof value.m_dblVal, &ind);
      value.m_dwType = CDBVariant::DBVT_DOUBLE;
      break;
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP:
      rc = SQLGetData(st, col, SQL_C_TYPE_TIMESTAMP, &value.m_date, sizeof value.m_date, &ind);
      value.m_dwType = CDBVariant::DBVT_DATE;
      break;
    case SQL_C_BINARY: {
      std::string bytes;
      bool isNull = false;
      // If ReadLong fails, the check after the switch reports rc. Here ind carries just the null
      // mark, as the bytes already hold their own length.
      if (ReadLong(st, col, SQL_C_BINARY, bytes, isNull, rc)) {
        ind = isNull ? SQL_NULL_DATA : 0;
        value.m_binVal.assign(bytes.begin(), bytes.end());
        value.m_dwType = CDBVariant::DBVT_BINARY;
      }
      break;
    }
    default: {
      bool isNull = false;
      if (ReadLong(st, col, SQL_C_CHAR, value.m_strVal, isNull, rc)) {
        ind = isNull ? SQL_NULL_DATA : 0;
        value.m_dwType = CDBVariant::DBVT_STRING;
      }
      break;
    }
  }
  if (!OkOrNoData(rc)) {
    last_ = CDBException::FromHandle(rc, SQL_HANDLE_STMT, st);
    value.Clear();
    return false;
  }
  // A null column is a success with a cleared value, so callers have to look at the variant's
  // type.
  if (ind == SQL_NULL_DATA) value.Clear();
  // ODBC hands out a column's data once and answers a further SQLGetData with SQL_NO_DATA, so the
  // slot serves repeated reads of the row. It holds the default type alone, because default reads
  // return it without looking at the type; a read in another type is not remembered.
  if (cType == DefaultCType(columns_[i].sqlType)) row_[i] = std::make_unique<CDBVariant>(value);
  return true;
}

bool CRecordset::GetFieldValue(const std::string& name, CDBVariant& value, short cType) {
  short index = IndexOf(name);
  if (index < 0) {
    last_ = {};
    last_.m_nRetCode = SQL_ERROR;
    last_.m_strError = "Invalid field name " + name + ".\n";
    return false;
  }
  return GetFieldValue(index, value, cType);
}

// Null gives an empty string and true, so it looks the same as empty text; callers that must tell
// them apart need the variant form. False means the read failed.
bool CRecordset::GetFieldValue(short index, std::string& value) {
  value.clear();
  CDBVariant v;
  if (!GetFieldValue(index, v)) return false;
  char buf[64];
  switch (v.m_dwType) {
    case CDBVariant::DBVT_NULL:
      break;
    case CDBVariant::DBVT_BOOL:
      value = v.m_boolVal ? "1" : "0";
      break;
    case CDBVariant::DBVT_UCHAR:
      value = std::to_string(v.m_chVal);
      break;
    case CDBVariant::DBVT_SHORT:
      value = std::to_string(v.m_iVal);
      break;
    case CDBVariant::DBVT_LONG:
      value = std::to_string(v.m_lVal);
      break;
    case CDBVariant::DBVT_SINGLE:
      value = dtos(v.m_fltVal, 6);
      break;
    case CDBVariant::DBVT_DOUBLE:
      value = dtos(v.m_dblVal, 6);
      break;
    case CDBVariant::DBVT_DATE:
      // Year first with a 24-hour clock, as in 2024-03-07 09:05:00, whereas DBVDateToString writes
      // that day as 03/07/2024.
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", v.m_date.year, v.m_date.month, v.m_date.day,
                    v.m_date.hour, v.m_date.minute, v.m_date.second);
      value = buf;
      break;
    case CDBVariant::DBVT_STRING:
      value = v.m_strVal;
      break;
    case CDBVariant::DBVT_BINARY:
      value.assign(v.m_binVal.begin(), v.m_binVal.end());
      break;
  }
  return true;
}

bool CRecordset::GetFieldValue(const std::string& name, std::string& value) {
  short index = IndexOf(name);
  if (index < 0) {
    value.clear();
    return false;
  }
  return GetFieldValue(index, value);
}

// --- CODBCStmtHandle ---

CODBCStmtHandle& CODBCStmtHandle::operator=(const CODBCStmtHandle& other) {
  // The assigned object becomes a copy that uses the other's handle and does not free it, so the
  // handle's owner must outlive that use. A different handle that this object owned is freed
  // first.
  if (this == &other) return *this;
  if (!copy_ && m_hstmt && m_hstmt != other.m_hstmt) SQLFreeHandle(SQL_HANDLE_STMT, m_hstmt);
  m_hstmt = other.m_hstmt;
  copy_ = true;
  return *this;
}

CODBCStmtHandle::~CODBCStmtHandle() {
  if (!copy_ && m_hstmt) SQLFreeHandle(SQL_HANDLE_STMT, m_hstmt);
}

int CODBCStmtHandle::ClosetheCursor() {
  if (!m_hstmt) return 1;
  SQLRETURN rc = SQLCloseCursor(m_hstmt);
  // Closing a statement without an open cursor is not a failure here.
  if (rc == SQL_ERROR) {
    auto diags = odbc::Diagnostics(SQL_HANDLE_STMT, m_hstmt);
    if (!diags.empty() && diags[0].state == "24000") return 1;
  }
  std::string text = "SQLCloseCursor(m_hstmt) in  CODBCStmtHandle::ClosetheCursor ";
  return CheckODBCError(SQL_HANDLE_STMT, m_hstmt, rc, text) ? 1 : 0;
}

// --- helpers ---

int OpenDb(CDatabase& db, const std::string& connect) {
  if (!db.OpenEx(connect, CDatabase::noOdbcDialog)) {
    Error("Error Opening Database Connection.\nContact your site administrator.");
    return 0;
  }
  // The ODBC query timeout counts in seconds, so statements made from here on get five minutes.
  // NewStatement and CRecordset::Open apply it; the connect above is not covered.
  db.SetQueryTimeout(300);
  return 1;
}

int OpenRs(CRecordset& rs, const std::string& sql) {
  if (rs.Open(CRecordset::forwardOnly, sql, CRecordset::readOnly)) return 1;
  CDBException e = rs.LastException();
  if (!e.IsSet()) return 0;
  // A failed open returns whatever RsError answers for the error, which need not be 0.
  return RsError(e);
}

void CloseRs(CRecordset& rs) {
  if (rs.IsOpen()) rs.Close();
}

void CloseDb(CDatabase& db) {
  if (db.IsOpen()) db.Close();
}

int RollbackDb(CDatabase& db) {
  if (!db.IsOpen()) return 0;
  return db.Rollback() ? 1 : 0;
}

// With gbOracle set, nothing is sent and the result is 1. Otherwise a nonzero committed limits
// reads to committed data, and zero also lets them see changes that other transactions have not
// committed.
int SetTransactionLocking(SQLHDBC hdbc, int committed) {
  if (gbOracle.load()) return 1;
  SQLHSTMT st = nullptr;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &st);
  if (!odbc::Succeeded(rc)) {
    DbShowErrors(nullptr, hdbc, nullptr, "AllocateStatement::SQLAllocStmt", rc);
    return 0;
  }
  rc = odbc::ExecDirect(st, committed ? "SET TRANSACTION ISOLATION LEVEL READ COMMITTED"
                                      : "SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED");
  if (!odbc::Succeeded(rc)) {
    // The errors are shown before the statement is freed, since its diagnostics go with it.
    DbShowErrors(nullptr, hdbc, st, "SetTransactionLocking", rc);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return 0;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return 1;
}

// Sets the date format of an Oracle session; for other databases it returns 1 at once, whatever
// the option. Option 0 stands for date with time and 1 for the date alone, and others give 0 even
// with a value. A null value takes the option's own format, so option 1 then sends MM/DD/YYYY.
int SetSessionOption(SQLHDBC hdbc, int option, const char* value) {
  if (!gbOracle.load()) return 1;
  const char* fallback = nullptr;
  if (option == 0)
    fallback = "MM/DD/YYYY HH24:MI:SS";
  else if (option == 1)
    fallback = "MM/DD/YYYY";
  else
    return 0;
  // The value goes between double quotes; one that could end them is refused.
  std::string v = value ? value : fallback;
  if (v.find_first_of("\"\n\r;") != std::string::npos) return 0;
  odbc::Handle st = odbc::AllocStatement(hdbc);
  if (!st) return 0;
  std::string sql = "ALTER SESSION SET NLS_DATE_FORMAT = \"" + v + "\" ";
  return odbc::Succeeded(odbc::ExecDirect(st.get(), sql)) ? 1 : 0;
}

}  // namespace shared
