// ElementSetToTempTable and its key writer. A block of 2000 keys goes to the
// server as one INSERT of 2000 rows (4,000 bound integers, within what the
// driver takes in one statement: the element store sends 4,250); a shorter
// last block as a statement of its own size. Every ODBC result goes through
// CheckODBCError with the context of the step, which logs what failed.

#include "elementdisplay/image/KeyTable.h"

#include <utility>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "elementdisplay/image/Library.h"

namespace odbc = platform::odbc;

namespace image {

namespace {

constexpr int kBlockRows = 2000;

bool Check(SQLSMALLINT type, SQLHANDLE handle, SQLRETURN rc, const char* context) {
  std::string text = context;
  return shared::CheckODBCError(type, handle, rc, text);
}

KeyBlockObserver& Observer() {
  static KeyBlockObserver observer;
  return observer;
}

}  // namespace

KeyBlockObserver SetKeyBlockObserver(KeyBlockObserver observer) {
  return std::exchange(Observer(), std::move(observer));
}

std::string KeyInsertText(const std::string& table, int rows) {
  std::string sql = "INSERT INTO " + table + " (KivID, Location) VALUES ";
  sql.reserve(sql.size() + static_cast<std::size_t>(rows) * 6);
  for (int r = 0; r < rows; ++r) sql += r ? ",(?,?)" : "(?,?)";
  return sql;
}

// --- CODBCHandles ---

int CODBCHandles::CreateHandles() {
  std::string dataSource, user, password;
  ledgerin::GetConnectionAttributes(dataSource, user, password);
  m_henv = odbc::AllocEnvironment();
  if (!Check(SQL_HANDLE_ENV, m_henv.get(), m_henv ? SQL_SUCCESS : SQL_ERROR,
             "SQLAllocHandle(SQL_HANDLE_ENV)  in CODBCHandles::CreateHandles"))
    return 0;
  m_hdbc = odbc::AllocConnection(m_henv.get());
  if (!Check(SQL_HANDLE_ENV, m_henv.get(), m_hdbc ? SQL_SUCCESS : SQL_ERROR,
             "SQLAllocHandle(SQL_HANDLE_DBC) CODBCHandles::CreateHandles "))
    return 0;
  SQLRETURN rc = odbc::DriverConnect(m_hdbc.get(), odbc::DataSourceConnectString(dataSource, user, password));
  if (!Check(SQL_HANDLE_DBC, m_hdbc.get(), rc, "SQLDriverConnect(hdbc) CODBCHandles::CreateHandles ")) return 0;
  m_hstmt = odbc::AllocStatement(m_hdbc.get());
  return Check(SQL_HANDLE_DBC, m_hdbc.get(), m_hstmt ? SQL_SUCCESS : SQL_ERROR,
               "SQLAllocHandle(SQL_HANDLE_STMT) CODBCHandles::CreateHandles ")
             ? 1
             : 0;
}

int CODBCHandles::CloseCursor() {
  if (!m_hstmt) return 0;
  return Check(SQL_HANDLE_STMT, m_hstmt.get(), SQLFreeStmt(m_hstmt.get(), SQL_CLOSE),
               "SQLCloseCursor in  CODBCHandles::CreateHandles ")
             ? 1
             : 0;
}

// --- CBulkElement ---

int CBulkElement::Initialize() {
  // The block cursor's statement attributes have no counterpart here: the
  // rows go out as bound parameters of an insert.
  return m_handleObject.CreateHandles();
}

int CBulkElement::Flush(int rows) {
  if (pendingRows_ > 0 || rows <= 0) return 0;
  rows_.assign(static_cast<std::size_t>(rows), ElementKeyRow{});
  rowArraySize_ = rows;
  return 1;
}

int CBulkElement::ExecuteQuery(const std::string& sql) {
  SQLHSTMT st = m_handleObject.m_hstmt.get();
  if (!st) return 0;
  return Check(SQL_HANDLE_STMT, st, odbc::ExecDirect(st, sql),
               "SQLExecDirect(m_handleObject.m_hstmt) in CBulkElement::ExecuteQuery")
             ? 1
             : 0;
}

int CBulkElement::BindInsert(SQLHSTMT st, int rows) {
  SQLRETURN rc = odbc::Prepare(st, KeyInsertText(table_, rows));
  if (!Check(SQL_HANDLE_STMT, st, rc, "odbc::Prepare(m_handleObject.m_hstmt) in CBulkElement::DoBinding "))
    return 0;
  SQLUSMALLINT number = 1;
  for (int r = 0; r < rows; ++r) {
    ElementKeyRow& row = rows_[static_cast<std::size_t>(r)];
    rc = SQLBindParameter(st, number++, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &row.kivId, 0,
                          &row.kivIdIndicator);
    if (!Check(SQL_HANDLE_STMT, st, rc, "SQLBindCol(m_handleObject.m_hstmt,  1) CBulkElement::DoBinding ")) return 0;
    rc = SQLBindParameter(st, number++, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &row.location, 0,
                          &row.locationIndicator);
    if (!Check(SQL_HANDLE_STMT, st, rc, "SQLBindCol(m_handleObject.m_hstmt, 2) CBulkElement::DoBinding ")) return 0;
  }
  return 1;
}

int CBulkElement::DoBinding() {
  SQLHSTMT st = m_handleObject.m_hstmt.get();
  if (!st) return 0;
  return BindInsert(st, rowArraySize_);
}

// --- CBulkInsertElement ---

CBulkInsertElement::~CBulkInsertElement() {
  if (pending_) Flush();
}

int CBulkInsertElement::AddRow(const ElementKeyRow& row) {
  if (pendingRows_ >= rowArraySize_) return 0;
  rows_[static_cast<std::size_t>(pendingRows_)] = row;
  if (++pendingRows_ == rowArraySize_) return Flush();
  pending_ = true;
  return 1;
}

int CBulkInsertElement::Flush() {
  const int rows = std::exchange(pendingRows_, 0);
  pending_ = false;
  if (rows == 0) return 1;
  if (Observer()) Observer()(rows);
  if (rows == rowArraySize_) {
    SQLHSTMT st = m_handleObject.m_hstmt.get();
    return st && Check(SQL_HANDLE_STMT, st, SQLExecute(st),
                       "SQLBulkOperations(m_handleObject.m_hstmt,SQL_ADD) in CBulkInsertElement::Flush()")
               ? 1
               : 0;
  }
  // The last, shorter block: a statement of its size (the block size stays
  // that of a full block for the prepared one).
  odbc::Handle tail = odbc::AllocStatement(Connection());
  if (!tail) return 0;
  if (!BindInsert(tail.get(), rows)) return 0;
  return Check(SQL_HANDLE_STMT, tail.get(), SQLExecute(tail.get()),
               "SQLBulkOperations(m_handleObject.m_hstmt,SQL_ADD) in CBulkInsertElement::Flush()")
             ? 1
             : 0;
}

// --- The export ---

unsigned char ElementSetToTempTable(const elements::ElementSet& keys, std::string& name) {
  return Guard<unsigned char>(0, [&]() -> unsigned char {
    name.clear();
    if (keys.empty()) {
      shared::Error("No data points selected.");
      return 0;
    }
    if (!ledgerin::GetTempTableName(name) || name.empty()) {
      shared::Error("Error in creating temporary table. ");
      return 0;
    }
    // Only the session's own key table is ever truncated.
    const std::size_t marks = name.find_first_not_of('#');
    if (marks == std::string::npos || !shared::IsSqlIdentifier(std::string_view(name).substr(marks))) return 0;
    CBulkInsertElement bulk(name);
    if (!bulk.Initialize() || !bulk.Flush(kBlockRows)) return 0;
    shared::SetTransactionLocking(bulk.Connection(), 1);
    // One transaction: the table holds the whole new set or, after a
    // failure, the set it held before.
    SQLHDBC dbc = bulk.Connection();
    if (!Check(SQL_HANDLE_DBC, dbc,
               SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
               "SQLSetConnectAttr(hdbc, SQL_ATTR_AUTOCOMMIT) in ElementSetToTempTable"))
      return 0;
    int ok = bulk.ExecuteQuery("truncate table " + name) && bulk.CloseCursor() &&
             bulk.ExecuteQuery("Select KivID,Location from " + name + " where 1=2") && bulk.CloseCursor() &&
             bulk.DoBinding();
    for (std::size_t i = 0; ok && i < keys.size(); ++i) {
      ElementKeyRow row;
      row.kivId = keys[i].KivID;
      row.location = keys[i].Location;
      ok = bulk.AddRow(row);
    }
    ok = bulk.Flush() && ok;
    ok = Check(SQL_HANDLE_DBC, dbc, SQLEndTran(SQL_HANDLE_DBC, dbc, ok ? SQL_COMMIT : SQL_ROLLBACK),
               "SQLEndTran(hdbc) in ElementSetToTempTable") &&
         ok;
    return static_cast<unsigned char>(ok);
  });
}

}  // namespace image
