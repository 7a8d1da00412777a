#pragma once
// CMyDbQueryResults: runs one SELECT on a connection of its own, made with
// the login of Ledgerin's configured connection, and keeps every row as typed
// cells read back as text: integers "%d", floating-point values "%+.2f",
// dates MM/DD/YYYY, other texts trimmed, NULL empty.

#include <sql.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace markvale {

class CMyDbQueryResults {
 public:
  CMyDbQueryResults() = default;
  ~CMyDbQueryResults();
  CMyDbQueryResults(const CMyDbQueryResults&) = delete;
  CMyDbQueryResults& operator=(const CMyDbQueryResults&) = delete;

  // Runs the statement with its owner placeholders rewritten for the
  // comma-separated database list and stores every row: 1, or 0 with
  // LastError set (rows fetched before a fetch error stay).
  int Open(const std::string& databases, const std::string& statement);
  int NumRows() const;
  int NumColumns() const;
  // The cell's text; empty outside the result (row and column from 0).
  std::string Get(int row, int column) const;
  // Clears the rows and texts; the columns stay described.
  void Close();
  // Cancels a running statement and sets the cancel flag.
  void Cancel();
  void Stop() { Cancel(); }
  // Clears columns, rows and texts.
  void Reset();
  const std::string& LastError() const { return lastError_; }

 private:
  enum Kind : std::uint8_t { kNull = 0, kInteger = 1, kFloat = 2, kText = 3 };
  struct Cell {
    Kind kind = kNull;
    std::int32_t integer = 0;
    float real = 0;
    std::uint32_t text = 0;  // index into texts_
  };
  struct Column {
    Kind kind = kText;
    SQLSMALLINT sqlType = 0;
    std::vector<Cell> cells;
  };

  int DoQueryODBC(const std::string& databases, const std::string& statement);
  bool Fail(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc, const char* context);

  std::vector<Column> columns_;
  std::vector<std::string> texts_;
  int rows_ = 0;
  std::string lastError_;
  std::atomic<bool> cancel_{false};
  mutable std::mutex cellsLock_;
  std::mutex runningLock_;
  SQLHSTMT running_ = nullptr;
};

}  // namespace markvale
