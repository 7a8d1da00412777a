// The element data store: one slide's element rows and its summary row,
// written in one transaction on the library's own connection. Every SQL text
// goes through FormatSQL with the caller's database list; the batch barcode
// is a bound parameter.

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "analysislib/Spotline.h"
#include "analysislib/spotline/BulkInsert.h"
#include "analysislib/spotline/Internal.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Odbc.h"

namespace spotline {

// Replaces the stored rows of one slide inside a single transaction, through state shared by the
// whole process. PDCOpenConnection begins the transaction and deletes the slide's old rows, and
// ConstructKIV fills this plate list and resolves each layout element's plate against it.
// PrepareElementStmt, UpdateElement per element and CloseElementStmt then write the rows, either
// in batches through the inserter or one by one. UpdateKIV writes the summary row, and
// PDCCloseConnection commits or rolls back everything. The current slide number acts as a gate:
// while it is 0, neither rows nor summary are accepted.
std::vector<SPlate> gPlates;

namespace {

namespace odbc = platform::odbc;
using detail::CBulkInsertElement;

// In seconds, the unit of SQL_ATTR_QUERY_TIMEOUT, so 25 minutes.
constexpr int kQueryTimeout = 1500;
// What the row-by-row statement is executed with.
constexpr const char* kRowInsert =
    "INSERT INTO &1.tblElement (KivId, Location, PlateID, PlateIndex, WellId, P1Signal, P1STB, P1Coverage, "
    "P2Signal, P2STB, P2Coverage, P2CalibSignal, DiffExpr, CalibDiffExpr, Type, Valid, Position ) VALUES ( ?, ?, ?, "
    "?, ?, ?,?,?,?, ?, ?, ?, ?, ?, ?, ?,? )";

// The row-by-row statement is bound to the addresses of values, position and nullIndicator, so
// these must stay in place while it is prepared. TheStore's static object ensures that.
struct Store {
  std::unique_ptr<shared::CDatabase> connection;
  std::string databases;
  // 0 means no slide is accepted for writing.
  int currentSlide = 0;
  odbc::Handle statement;
  bool bulk = true;
  std::unique_ptr<CBulkInsertElement> inserter;
  // Set by ConstructKIV and written out by UpdateKIV, so the two must run in that order.
  int elementCount = 0;
  // The row-by-row statement's parameters.
  SElementValues values;
  SLayoutPosition position;
  SQLLEN nullIndicator = 0;
};

Store& TheStore() {
  static Store s;
  return s;
}

bool IsOpen(const Store& s) {
  return s.connection && s.connection->IsOpen();
}

void FreeStatement(Store& s) {
  s.statement.Reset();
}

std::string Sql(const Store& s, const std::string& text) {
  return shared::FormatSQL(text, s.databases);
}

SQLRETURN SetTimeout(SQLHSTMT statement) {
  // ODBC takes an integer attribute in the pointer argument itself, hence the cast of the value
  // and not its address.
  return SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN{kQueryTimeout}), 0);
}

bool Step(SQLHSTMT statement, SQLRETURN rc, const char* text) {
  std::string t = text;
  return shared::CheckODBCError(SQL_HANDLE_STMT, statement, rc, t);
}

// The handle stays local until it is prepared and bound, and only then moves into the store. A
// failure on the way thus leaves the store without a statement, which UpdateElement refuses.
int PrepareBulk(Store& s) {
  odbc::Handle st = odbc::AllocStatement(s.connection->hdbc());
  if (!st) {
    std::string t = "SQLAllocHandle(SQL_HANDLE_STMT) in  PrepareElementStmt ";
    shared::CheckODBCError(SQL_HANDLE_DBC, s.connection->hdbc(), SQL_ERROR, t);
    return 0;
  }
  if (!Step(st.get(), SetTimeout(st.get()), "SQLSetStmtAttr(g_hStmt, SQL_ATTR_QUERY_TIMEOUT) in  PrepareElementStmt "))
    return 0;
  const std::string sql = detail::ElementInsertText(s.databases, CBulkInsertElement::kRowsPerStatement);
  if (!Step(st.get(), odbc::Prepare(st.get(), sql), "odbc::Prepare(g_hStmt) in  PrepareElementStmt ")) return 0;
  if (!s.inserter->DoBinding(st.get(), CBulkInsertElement::kRowsPerStatement)) return 0;
  s.statement = std::move(st);
  return 1;
}

// Binds one fixed set of variables; UpdateElement copies each row into them and executes again
// without a new bind.
int PrepareRows(Store& s) {
  odbc::Handle st = odbc::AllocStatement(s.connection->hdbc());
  if (!st) return 0;
  SetTimeout(st.get());
  if (!odbc::Succeeded(odbc::Prepare(st.get(), Sql(s, kRowInsert)))) return 0;
  SElementValues& v = s.values;
  SLayoutPosition& p = s.position;
  // The order must match the column list of kRowInsert, because parameters are bound by position.
  SQLINTEGER* targets[detail::kElementColumns] = {
      &v.KivID,    &p.Location,      &p.PlateNumericID, &p.PlateIndex, &p.Sample,     &v.P1Signal,
      &v.P1STB,    &v.P1Coverage,    &v.P2Signal,       &v.P2STB,      &v.P2Coverage, &v.P2CalibSignal,
      &v.DiffExpr, &v.CalibDiffExpr, &v.Type,           &v.Valid,      &p.Pixel};
  for (int c = 0; c < detail::kElementColumns; ++c) {
    // Counted from 0, these are DiffExpr and CalibDiffExpr. They share one indicator, so they
    // become NULL together; the other columns have none and are always sent as values.
    const bool nullable = c == 12 || c == 13;
    if (!odbc::Succeeded(SQLBindParameter(st.get(), static_cast<SQLUSMALLINT>(c + 1), SQL_PARAM_INPUT, SQL_C_SLONG,
                                          SQL_INTEGER, 0, 0, targets[c], 0, nullable ? &s.nullIndicator : nullptr)))
      return 0;
  }
  s.statement = std::move(st);
  return 1;
}

}  // namespace

namespace detail {
// Makes UpdateElement and UpdateKIV return 0 until PDCOpenConnection sets a slide again.
void ClearCurrentSlide() {
  TheStore().currentSlide = 0;
}
}  // namespace detail

// Changes the caller's values in place: a DiffExpr of 1500 becomes 1000, a Type of 7 becomes 2.
// True means that both ratios are to be stored as NULL, which one zero among them is enough to
// cause.
bool ClampElementValues(SElementValues& v) {
  auto clamp = [](std::int32_t& x, std::int32_t lo, std::int32_t hi) { x = x < lo ? lo : (x > hi ? hi : x); };
  clamp(v.DiffExpr, -1000, 1000);
  clamp(v.P1Coverage, 0, 32767);
  clamp(v.P2Coverage, 0, 32767);
  clamp(v.P1STB, 0, 32767);
  clamp(v.P2STB, 0, 32767);
  // Its column is 16 bits wide: a larger ratio would fail the slide's whole store.
  clamp(v.CalibDiffExpr, -32768, 32767);
  if (v.Type < 0 || v.Type > 3) v.Type = 2;
  return v.DiffExpr == 0 || v.CalibDiffExpr == 0;
}

int PDCOpenConnection(const std::string& dataSource, const std::string& databases, int slideId) {
  Store& s = TheStore();
  if (!s.connection) s.connection = std::make_unique<shared::CDatabase>();
  // An open connection is refused, so a running transaction and its slide are not replaced
  // halfway.
  if (s.connection->IsOpen()) return 0;
  std::string user, password;
  ledgerin::GetDatabaseAccount(user, password);
  if (!s.connection->OpenEx(odbc::DataSourceConnectString(dataSource, user, password), shared::CDatabase::noOdbcDialog))
    return 0;
  s.connection->SetQueryTimeout(kQueryTimeout);
  s.databases = databases;
  // Must come before the DELETE, so that a rollback brings the slide's earlier rows back.
  if (!s.connection->BeginTrans()) {
    s.connection->Close();
    return 0;
  }
  s.currentSlide = slideId;
  if (!s.connection->ExecuteSQL(Sql(s, "DELETE FROM &1.tblElement WHERE KivID=" + std::to_string(slideId)))) {
    s.connection->Rollback();
    s.connection->Close();
    s.currentSlide = 0;
    return 0;
  }
  // The inserter is created only here, so the bulk state has to be chosen before this call. It
  // receives the address of the store's statement, which PrepareElementStmt fills later.
  if (s.bulk) s.inserter = std::make_unique<CBulkInsertElement>(s.connection->hdbc(), s.databases, &s.statement);
  return 1;
}

int PDCCloseConnection(int commit) {
  Store& s = TheStore();
  // The inserter points at the statement and the statement belongs to the connection, so they are
  // released in that order before the connection closes.
  s.inserter.reset();
  FreeStatement(s);
  if (!s.connection) return 0;
  if (!s.connection->IsOpen()) {
    s.connection.reset();
    return 0;
  }
  // The result tells whether the chosen ending worked, so a successful rollback also returns 1.
  const bool ok = commit ? s.connection->CommitTrans() : s.connection->Rollback();
  s.connection->Close();
  s.connection.reset();
  s.currentSlide = 0;
  return ok ? 1 : 0;
}

// The pointer is borrowed: it is null before the first open and dangles after PDCCloseConnection.
shared::CDatabase* PDCGetConnection() {
  return TheStore().connection.get();
}

// Runs after PDCOpenConnection, and its second argument is ignored. A batch without plates returns
// 0.
int ConstructKIV(const std::string& batchBarcode, int) {
  Store& s = TheStore();
  s.elementCount = 0;
  if (!s.connection) {
    shared::Info("Call OpenConnection( ) before ConstructKIV( )");
    return 0;
  }
  gPlates.clear();
  if (!s.connection->IsOpen()) return 0;
  odbc::Handle st = odbc::AllocStatement(s.connection->hdbc());
  if (!st) return 0;
  SetTimeout(st.get());
  SQLSetStmtAttr(st.get(), SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
  SQLSetStmtAttr(st.get(), SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
  // In the batch's plate order, so that the first plate of a barcode is the same on every read.
  const std::string sql =
      Sql(s,
          "SELECT Plate.NumericID, Plate.Barcode FROM &1.tblPlate Plate, &1.tblBatchDtls BatchDtls, "
          "&1.tblBatch Batch WHERE Plate.NumericID = BatchDtls.PlateID AND BatchDtls.BatchID = "
          "Batch.NumericID AND Batch.Barcode = ? ORDER BY BatchDtls.PlateIndex");
  // The driver reads this length at SQLExecute, not when it is bound, so the variable must live
  // until then.
  SQLLEN barcodeLength = static_cast<SQLLEN>(batchBarcode.size());
  SQLRETURN rc = odbc::Prepare(st.get(), sql);
  if (odbc::Succeeded(rc))
    rc = SQLBindParameter(st.get(), 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, batchBarcode.size() + 1, 0,
                          const_cast<char*>(batchBarcode.c_str()), barcodeLength, &barcodeLength);
  if (odbc::Succeeded(rc)) rc = SQLExecute(st.get());
  if (!odbc::Succeeded(rc)) return 0;
  for (;;) {
    SQLINTEGER id = 0;
    SQLLEN idIndicator = 0, barcodeIndicator = 0;
    char barcode[256] = {};
    rc = SQLFetch(st.get());
    // Only SQL_NO_DATA ends the list normally; another failure returns 0 so that a partial plate
    // list is not matched.
    if (rc == SQL_NO_DATA) break;
    if (!odbc::Succeeded(rc)) return 0;
    if (!odbc::Succeeded(SQLGetData(st.get(), 1, SQL_C_SLONG, &id, 0, &idIndicator)) ||
        !odbc::Succeeded(SQLGetData(st.get(), 2, SQL_C_CHAR, barcode, sizeof barcode, &barcodeIndicator)))
      return 0;
    // A NULL id is kept as 0, the same number an unmatched element gets below.
    gPlates.push_back({idIndicator == SQL_NULL_DATA ? 0 : id, shared::Trim(barcode, barcodeIndicator)});
  }
  if (gPlates.empty()) return 0;

  for (SLayoutElement& e : elements) {
    // Elements without a plate barcode are passed over: they are not counted and keep their
    // PlateNumericID.
    if (!e.PlateID[0]) continue;
    int id = 0;
    bool matched = false;
    for (const SPlate& plate : gPlates) {
      if (shared::_StringCompare(plate.Barcode, e.PlateID, false)) {
        id = plate.NumericID;
        matched = true;
        break;
      }
    }
    // An unknown plate fails the whole slide and closes the gate for later writes, unless the
    // element's State is 2. Such an element is counted and gets plate number 0.
    if (!matched && e.State != 2) {
      s.currentSlide = 0;
      return 0;
    }
    e.PlateNumericID = id;
    ++s.elementCount;
  }
  return 1;
}

int PrepareElementStmt() {
  Store& s = TheStore();
  // The old statement goes first, so a failed preparation cannot leave an earlier one in use.
  FreeStatement(s);
  if (!IsOpen(s)) return 0;
  if (s.bulk) return s.inserter ? PrepareBulk(s) : 0;
  return PrepareRows(s);
}

int UpdateElement(SElementValues& values, const SLayoutPosition* position) {
  Store& s = TheStore();
  // A row for another slide than the one opened is refused, since only that slide's old rows were
  // deleted.
  if (!position || values.KivID != s.currentSlide || s.currentSlide == 0 || !IsOpen(s) || !s.statement) return 0;
  const bool nullPair = ClampElementValues(values);
  if (s.bulk) return s.inserter ? s.inserter->AddRow(values, *position, nullPair) : 0;
  s.values = values;
  s.position = *position;
  s.nullIndicator = nullPair ? SQL_NULL_DATA : 0;
  // Stricter than Succeeded: a row stored with a driver warning, SQL_SUCCESS_WITH_INFO, is
  // reported as 0.
  return SQLExecute(s.statement.get()) == SQL_SUCCESS ? 1 : 0;
}

int CloseElementStmt() {
  Store& s = TheStore();
  if (s.bulk) {
    if (!s.inserter) {
      FreeStatement(s);
      return 0;
    }
    // Flush comes before the statement is freed, because rows still waiting in the inserter need
    // it. The inserter is then gone, so in bulk mode PrepareElementStmt returns 0 until the
    // connection is opened anew.
    const int flushed = s.inserter->Flush();
    s.inserter.reset();
    // Noted before the free, so that a close without a prepared statement is not reported as
    // success.
    const bool had = static_cast<bool>(s.statement);
    FreeStatement(s);
    return flushed && had ? 1 : 0;
  }
  if (!s.statement) return 0;
  FreeStatement(s);
  return 1;
}

int UpdateKIV(const SKivUpdate& u) {
  Store& s = TheStore();
  if (!IsOpen(s) || u.KivID != s.currentSlide || s.currentSlide == 0) return 0;
  std::string sql = Sql(s, "UPDATE &1.tblKiv SET tag = -10");
  sql += ", NumElements = " + std::to_string(s.elementCount);
  // A coefficient of 0 or NaN counts as no calibration and clears both columns.
  if (u.CalibCoeff != 0 && !std::isnan(u.CalibCoeff))
    sql += ", CalibCoeff = " + shared::dtos(u.CalibCoeff, 2) + ", calibgenegroupid = 0";
  else
    sql += ", CalibCoeff = NULL, calibgenegroupid = NULL";
  // From here on, a value that is not positive is left out, so the column keeps what it had.
  if (u.AvgElementSize > 0) sql += ", AvgElementSize = " + std::to_string(u.AvgElementSize);
  if (u.MinCoverage > 0) sql += ", MinCoverage = " + std::to_string(u.MinCoverage);
  if (u.MinSTB > 0) sql += ", MinSTB = " + shared::dtos(u.MinSTB, 6);
  sql += " where numericid = " + std::to_string(u.KivID) + " ";
  return s.connection->ExecuteSQL(sql) ? 1 : 0;
}

// The store keeps ownership; the handle ends with CloseElementStmt, PDCCloseConnection or the next
// PrepareElementStmt.
SQLHSTMT GetHandleStmt() {
  return TheStore().statement.get();
}

int SetBulkState(unsigned char bulk) {
  TheStore().bulk = bulk != 0;
  return bulk ? 1 : 0;
}

bool GetBulkState() {
  return TheStore().bulk;
}

namespace {

// One column of the slide row as text; false without an open connection or on a database error.
bool ReadSlideValue(const char* column, int slideId, std::string& value) {
  Store& s = TheStore();
  value.clear();
  if (!IsOpen(s)) return false;
  shared::CRecordset rs(s.connection.get());
  const std::string sql =
      Sql(s, std::string("SELECT ") + column + " FROM &1.tblKiv WHERE NumericID = " + std::to_string(slideId));
  if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) return false;
  // A missing slide row is no error: the result is true with an empty value.
  if (!rs.IsEOF() && !rs.GetFieldValue(static_cast<short>(0), value)) return false;
  return true;
}

}  // namespace

// Returns -1 when the read fails, but 0 when the slide is missing or the text is not a number.
int GetThreshold(int slideId) {
  std::string value;
  if (!ReadSlideValue("Probe1Cutoff", slideId, value)) return -1;
  return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
}

float GetCalibrationCoef(int slideId) {
  std::string value;
  if (!ReadSlideValue("CalibCoeff", slideId, value)) return -1.0f;
  // The point is the decimal sign whatever the thread's locale.
  float f = 0;
  // from_chars does not skip leading blanks, and on unreadable text it leaves f at 0.
  const char* begin = value.c_str();
  while (*begin == ' ') ++begin;
  std::from_chars(begin, value.c_str() + value.size(), f);
  return f;
}

}  // namespace spotline
