#pragma once
// The element key writer behind ElementSetToTempTable: a connection of its
// own, a block of key rows filled one by one, and each block sent as one
// prepared multi-row INSERT with bound integers. The PostgreSQL driver has
// no bulk add through a block cursor; the classes, the block sizes and the
// logged contexts stay those of one.

#include <sql.h>
#include <sqlext.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Odbc.h"

namespace image {

class CODBCHandles {
 public:
  // Connects with the database layer's data source, user and password; 1,
  // or 0 with the handles made so far kept for the destructor.
  int CreateHandles();
  int CloseCursor();

  platform::odbc::Handle m_henv;
  platform::odbc::Handle m_hdbc;
  platform::odbc::Handle m_hstmt;
};

struct ElementKeyRow {
  SQLINTEGER kivId = 0;
  SQLLEN kivIdIndicator = 0;
  SQLINTEGER location = 0;
  SQLLEN locationIndicator = 0;
};

class CBulkElement {
 public:
  static constexpr int kInitialRows = 100;

  CBulkElement() : rows_(kInitialRows) {}
  virtual ~CBulkElement() = default;
  CBulkElement(const CBulkElement&) = delete;
  CBulkElement& operator=(const CBulkElement&) = delete;

  int Initialize();
  // A new block size; refused (0) while rows are pending.
  int Flush(int rows);
  int ExecuteQuery(const std::string& sql);
  // Binds the insert of a full block into the table.
  int DoBinding();
  int CloseCursor() { return m_handleObject.CloseCursor(); }
  SQLHDBC Connection() const { return m_handleObject.m_hdbc.get(); }

  int RowArraySize() const { return rowArraySize_; }

 protected:
  int BindInsert(SQLHSTMT statement, int rows);

  int rowArraySize_ = kInitialRows;
  int pendingRows_ = 0;
  bool pending_ = false;
  std::string table_;
  std::vector<ElementKeyRow> rows_;
  CODBCHandles m_handleObject;
};

class CBulkInsertElement : public CBulkElement {
 public:
  explicit CBulkInsertElement(std::string table) { table_ = std::move(table); }
  using CBulkElement::Flush;
  // Sends rows still pending.
  ~CBulkInsertElement() override;

  int AddRow(const ElementKeyRow& row);
  // Inserts the pending rows; 1 when there were none. The rows of a failed
  // block are dropped.
  int Flush();
};

// Told the size of every block sent (for the tests and the trace of a run);
// returns the observer it replaces.
using KeyBlockObserver = std::function<void(int rows)>;
KeyBlockObserver SetKeyBlockObserver(KeyBlockObserver observer);

// "INSERT INTO table (KivID, Location) VALUES (?,?),..." of rows rows.
std::string KeyInsertText(const std::string& table, int rows);

}  // namespace image
