/*
 * Collects element rows in a fixed array and writes them to the database as multi-row INSERTs with
 * bound parameters. AddRow fills the next row and Flush sends what has gathered, in runs of 250
 * through the statement given to the constructor and any remainder through one prepared on the
 * spot. The given statement is only executed here, so it must already be prepared and bound with
 * DoBinding. Bindings are addresses inside the object, and bindOffset_ selects which rows an
 * execution reads.
 */
#include "analysislib/spotline/BulkInsert.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "common/Shared.h"
#include "platform/core/Odbc.h"

namespace spotline::detail {

namespace odbc = platform::odbc;

namespace {

// The order must match the value list in AddRow, and the two slot numbers below count from 0 in
// it.
constexpr const char* kColumns =
    "KivId, Location, PlateID, PlateIndex, WellId, P1Signal, P1STB, P1Coverage, P2Signal, P2STB, P2Coverage, "
    "P2CalibSignal, DiffExpr, CalibDiffExpr, Type, Valid, Position";
constexpr int kDiffExprSlot = 12;
constexpr int kCalibDiffExprSlot = 13;

bool Check(SQLHSTMT statement, SQLRETURN rc, const char* step) {
  std::string text = step;
  return shared::CheckODBCError(SQL_HANDLE_STMT, statement, rc, text);
}

}  // namespace

std::string ElementInsertText(const std::string& databases, int rows) {
  std::string sql = "INSERT INTO &1.tblElement (";
  sql += kColumns;
  sql += ") VALUES ";
  // One group takes 35 characters and its separating comma makes 36.
  sql.reserve(sql.size() + static_cast<std::size_t>(rows) * 36);
  for (int r = 0; r < rows; ++r) {
    if (r) sql += ',';
    sql += "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
  }
  return shared::FormatSQL(sql, databases);
}

CBulkInsertElement::CBulkInsertElement(SQLHDBC hdbc, std::string databases, const odbc::Handle* statement)
    : hdbc_(hdbc), databases_(std::move(databases)), statement_(statement), rows_(kCapacity) {}

// The result is lost here, so a caller that must know of a failure calls Flush first. The
// connection and the statement handle must still be alive.
CBulkInsertElement::~CBulkInsertElement() {
  Flush();
}

int CBulkInsertElement::DoBinding(SQLHSTMT statement, int rows) {
  // The driver keeps this pointer and adds the offset to the bound addresses at each execution. An
  // offset of 250 * sizeof(Row) thus makes the same bindings read rows 250 to 499, null indicators
  // included.
  SQLRETURN rc = SQLSetStmtAttr(statement, SQL_ATTR_PARAM_BIND_OFFSET_PTR, &bindOffset_, 0);
  if (!Check(statement, rc, "SQLSetStmtAttr(g_hStmt, SQL_ATTR_PARAM_BIND_OFFSET_PTR) CBulkInsertElement::DoBinding "))
    return 0;
  SQLUSMALLINT number = 1;
  for (int r = 0; r < rows; ++r) {
    Row& row = rows_[r];
    for (int c = 0; c < kElementColumns; ++c, ++number) {
      const bool nullable = c == kDiffExprSlot || c == kCalibDiffExprSlot;
      rc = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &row.slots[c].value, 0,
                            nullable ? &row.nullIndicator : nullptr);
      if (!odbc::Succeeded(rc)) {
        char step[80];
        std::snprintf(step, sizeof step, "SQLBindParameter(g_hStmt, %2d) CBulkInsertElement::DoBinding ", c + 1);
        Check(statement, rc, step);
        return 0;
      }
    }
  }
  return 1;
}

int CBulkInsertElement::AddRow(const SElementValues& v, const SLayoutPosition& p, bool nullPair) {
  // In range because count_ returns to 0 whenever it reaches the capacity, even if the send fails.
  Row& row = rows_[count_];
  const SQLINTEGER values[kElementColumns] = {
      v.KivID,    p.Location,      p.PlateNumericID, p.PlateIndex, p.Sample,     v.P1Signal,
      v.P1STB,    v.P1Coverage,    v.P2Signal,       v.P2STB,      v.P2Coverage, v.P2CalibSignal,
      v.DiffExpr, v.CalibDiffExpr, v.Type,           v.Valid,      p.Pixel};
  for (int c = 0; c < kElementColumns; ++c) row.slots[c].value = values[c];
  const SQLINTEGER indicator = nullPair ? SQL_NULL_DATA : 0;
  row.slots[kDiffExprSlot].indicator = indicator;
  row.slots[kCalibDiffExprSlot].indicator = indicator;
  row.nullIndicator = indicator;
  if (++count_ == kCapacity) return Flush();
  return 1;
}

int CBulkInsertElement::Execute(SQLHSTMT statement) {
  return Check(statement, SQLExecute(statement), "SQLBulkOperations(g_hStmt,SQL_ADD) in CBulkInsertElement::Flush()");
}

bool CBulkInsertElement::Transact(const char* sql) {
  odbc::Handle st = odbc::AllocStatement(hdbc_);
  return st && odbc::Succeeded(odbc::ExecDirect(st.get(), sql));
}

int CBulkInsertElement::Flush() {
  // Zeroing the count first drops the rows on every path, so the destructor cannot send them
  // again.
  const int rows = std::exchange(count_, 0);
  if (rows == 0) return 1;
  const SQLHSTMT full = statement_ ? statement_->get() : nullptr;
  // A block of several statements is undone as a whole when one fails: the
  // driver's own roll back covers the failed statement alone.
  const bool several = rows > kRowsPerStatement;
  if (several && !Transact("SAVEPOINT spotline_block")) return 0;
  int ok = 1;
  int sent = 0;
  // With 300 rows this runs once and leaves 50 for the tail; with 500 it runs twice and leaves
  // none.
  for (; ok && rows - sent >= kRowsPerStatement; sent += kRowsPerStatement) {
    bindOffset_ = static_cast<SQLULEN>(sent) * sizeof(Row);
    ok = Execute(full);
  }
  if (ok && sent < rows) {
    // The last block of a slide: a statement of its own size.
    odbc::Handle tail = odbc::AllocStatement(hdbc_);
    const int left = rows - sent;
    SQLRETURN rc = tail ? odbc::Prepare(tail.get(), ElementInsertText(databases_, left)) : SQL_INVALID_HANDLE;
    bindOffset_ = static_cast<SQLULEN>(sent) * sizeof(Row);
    if (!Check(tail.get(), rc, "SQLSetStmtAttr(g_hStmt, SQL_ATTR_ROW_ARRAY_SIZE) CBulkInsertElement::Flush "))
      ok = 0;
    else
      ok = DoBinding(tail.get(), left) && Execute(tail.get());
  }
  bindOffset_ = 0;
  if (several) {
    // Rolling back to a savepoint keeps it defined in PostgreSQL, so the release below follows in
    // both cases.
    if (!ok) Transact("ROLLBACK TO SAVEPOINT spotline_block");
    if (!Transact("RELEASE SAVEPOINT spotline_block")) ok = 0;
  }
  return ok;
}

}  // namespace spotline::detail
