#pragma once
// The row array of the element store's bulk mode: 500 element rows of 17
// integer slots, sent as multi-row INSERT statements with bound integers.
// The PostgreSQL driver has no bulk add, and one statement of 500 rows
// (8,500 parameters) loses the server's synchronisation, so a block goes to
// the server as two statements of 250 rows: half a block, so that a full
// block needs no second statement text, and the fewest server calls a block
// can take (each call also costs the driver's savepoint round trip). The row
// array, the drop of a failed block (a savepoint around its statements) and
// the diagnostics stay those of a bulk add.

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "analysislib/Spotline.h"
#include "platform/core/Odbc.h"

namespace spotline::detail {

inline constexpr int kElementColumns = 17;

// The multi-row INSERT of rows element rows.
std::string ElementInsertText(const std::string& databases, int rows);

class CBulkInsertElement {
 public:
  static constexpr int kCapacity = 500;
  static constexpr int kRowsPerStatement = 250;
  static_assert(kCapacity % kRowsPerStatement == 0, "a full block is sent by the prepared statement alone");

  struct Slot {
    SQLINTEGER value = 0;
    SQLINTEGER indicator = 0;  // 0 value present, SQL_NULL_DATA NULL
  };
  struct Row {
    Slot slots[kElementColumns];
    // The indicator the driver reads for the NULL pair (DiffExpr,
    // CalibDiffExpr): the driver takes indicators of SQLLEN width.
    SQLLEN nullIndicator = 0;
  };

  // statement: where the library keeps the prepared full-size statement.
  CBulkInsertElement(SQLHDBC hdbc, std::string databases, const platform::odbc::Handle* statement);
  ~CBulkInsertElement();
  CBulkInsertElement(const CBulkInsertElement&) = delete;
  CBulkInsertElement& operator=(const CBulkInsertElement&) = delete;

  // Binds the parameters of a statement of rows rows to the array's first
  // rows, shifted by the array's bind offset; 1, or 0 after the diagnostics.
  int DoBinding(SQLHSTMT statement, int rows);
  // Buffers one row; sends the block when it is full (its result then).
  int AddRow(const SElementValues& values, const SLayoutPosition& position, bool nullPair);
  // Sends the buffered rows; they are dropped either way.
  int Flush();
  int Count() const { return count_; }

 private:
  int Execute(SQLHSTMT statement);
  // Runs a statement of the block's own transaction control; false on failure.
  bool Transact(const char* sql);

  SQLHDBC hdbc_;
  std::string databases_;
  const platform::odbc::Handle* statement_;
  std::vector<Row> rows_;
  int count_ = 0;
  SQLULEN bindOffset_ = 0;
};

}  // namespace spotline::detail
