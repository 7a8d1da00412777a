// Block files, the rows a writer reads on its own connection, and the
// run-wide cancel state.

#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/Ledgerin.h"
#include "platform/core/Paths.h"
#include "publishing/bulkrow/Bulk.h"

namespace bulkrow {

namespace odbc = platform::odbc;

namespace {

constexpr const char* kCaption = "BULKROW Generation";
// Set by StopWriter and kept until ClearStopMark. A writer gives 0 both for a failure and for a
// cancel, and this mark tells the two apart.
bool stopMark = false;

}  // namespace

// The flag is a static inside the function, so it exists from the first call on and each caller
// gets the same one. Being atomic, it can be set from another thread while a writer runs.
std::atomic<int>& CancelFlag() {
  static std::atomic<int> flag{0};
  return flag;
}

// The 0 lets a writer end with "return StopWriter()": its callers see an ordinary failure, and
// WriteListedFile abandons the file.
int StopWriter() {
  stopMark = true;
  return 0;
}

bool StopMark() { return stopMark; }

void ClearStopMark() { stopMark = false; }

// Last resort for a file still open: pending text is written, but a failure here goes unreported.
// CloseBlockFile reports it, and sets file to null so that nothing is left to do here.
BlockFile::~BlockFile() {
  if (file) {
    if (!pending.empty()) std::fwrite(pending.data(), 1, pending.size(), file);
    std::fclose(file);
  }
}

// f can be used again, but an earlier file must go through CloseBlockFile first: its pending text
// is cleared here, not written.
int OpenBlockFile(const std::string& path, BlockFile& f) {
  if (f.file) std::fclose(f.file);
  f.pending.clear();
  // Binary mode, because WriteBlock puts in the CR LF itself; text mode on Windows would add a
  // second CR.
  f.file = std::fopen(platform::ResolvePath(path).c_str(), "wb");
  if (!f.file) {
    shared::Error("Cannot create BULKROW file.", kCaption);
    return 0;
  }
  return 1;
}

int OpenBlockFile(const std::string& folder, const std::string& name, BlockFile& f) {
  // The name comes from a batch barcode: it must stay a name inside the folder.
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos) {
    shared::Error("Cannot create BULKROW file.", kCaption);
    return 0;
  }
  return OpenBlockFile(folder + "\\" + name, f);
}

namespace {

// A threshold, not a limit: WriteBlock appends the whole text before it tests the size, so pending
// can grow past 65536 bytes.
constexpr std::size_t kFlushAt = 1 << 16;

// pending is cleared even when the write fails, so the same text is not tried again by a later
// flush or by the destructor.
bool Flush(BlockFile& f) {
  const bool ok = f.file && std::fwrite(f.pending.data(), 1, f.pending.size(), f.file) == f.pending.size();
  f.pending.clear();
  return ok;
}

}  // namespace

// A 1 means the text was taken, not that it is on disk. A write error may show only in a later
// call or in CloseBlockFile.
int WriteBlock(BlockFile& f, const std::string& text) {
  if (!f.file) {
    shared::Error("Cannot write to BULKROW file.", kCaption);
    return 0;
  }
  // Each "\n" becomes CR LF: "a\nb" gives "a" and CR LF in the loop, then "b" from the append
  // after it.
  std::size_t from = 0;
  for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
    f.pending.append(text, from, at - from).append("\r\n");
  f.pending.append(text, from, std::string::npos);
  if (f.pending.size() >= kFlushAt && !Flush(f)) {
    shared::Error("Cannot write to BULKROW file.", kCaption);
    return 0;
  }
  return 1;
}

// f.file is set to null before the close so that the destructor cannot close it twice. The result
// of fclose counts too, since the C library may write its own buffer only then.
int CloseBlockFile(BlockFile& f) {
  const bool flushed = f.pending.empty() || Flush(f);
  std::FILE* file = f.file;
  f.file = nullptr;
  if (!flushed) {
    if (file) std::fclose(file);
    shared::Error("Cannot write to BULKROW file.", kCaption);
    return 0;
  }
  if (!file || std::fclose(file) != 0) {
    shared::Error("Cannot close BULKROW file.", kCaption);
    return 0;
  }
  return 1;
}

// Closes the file but leaves it on disk, and gives 0 so that the caller can return the result
// directly.
int AbandonBlockFile(BlockFile& f) {
  CloseBlockFile(f);
  return 0;
}

std::string DriverMessages(SQLSMALLINT handleType, SQLHANDLE handle) {
  std::string text;
  for (const odbc::Diagnostic& d : odbc::Diagnostics(handleType, handle)) {
    if (!text.empty()) text += " ";
    text += d.message;
  }
  return text;
}

int Rows::Connect() {
  std::string connect;
  ledgerin::GetConnectString(connect);
  if (shared::OpenDb(db_, connect) != 1) return 0;
  shared::SetTransactionLocking(db_.hdbc(), 0);
  return 1;
}

// Runs the query and settles how Next reads it: whole blocks of rows into bound columns, or one
// row at a time with SQLGetData. A single column of large or unknown size puts the entire result
// on the second way.
int Rows::Open(const std::string& sql) {
  std::string databases;
  ledgerin::GetDatabaseName(databases);
  stmt_ = odbc::AllocStatement(db_.hdbc());
  if (!stmt_) return 0;
  // In seconds, and set before the query runs since it limits the execution. ODBC takes such
  // integers in the pointer argument itself, hence the casts.
  SQLSetStmtAttr(stmt_.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(300)), 0);
  const SQLRETURN rc = odbc::ExecDirect(stmt_.get(), shared::FormatSQL(sql, databases));
  if (!odbc::Succeeded(rc)) {
    error_ = DriverMessages(SQL_HANDLE_STMT, stmt_.get());
    return 0;
  }
  SQLSMALLINT columns = 0;
  SQLNumResultCols(stmt_.get(), &columns);
  values_.assign(static_cast<std::size_t>(columns), std::string());
  buffer_.resize(1024);
  // Text columns come as long as their declared size; larger or unknown
  // sizes are read piecewise instead.
  constexpr SQLULEN kMaxBound = 16384;
  bound_ = true;
  std::vector<SQLULEN> sizes(static_cast<std::size_t>(columns));
  for (SQLUSMALLINT c = 0; c < columns; ++c) {
    SQLSMALLINT type = 0, digits = 0, nullable = 0;
    if (!odbc::Succeeded(SQLDescribeCol(stmt_.get(), c + 1, nullptr, 0, nullptr, &type, &sizes[c], &digits, &nullable)) ||
        sizes[c] == 0 || sizes[c] > kMaxBound)
      bound_ = false;
    // Room for a number's sign, point and exponent, or a date's text.
    sizes[c] = std::max<SQLULEN>(sizes[c] * 4 + 1, 64);
  }
  if (!bound_) return 1;
  // As many rows to a fetch as fit in about a megabyte of cells: the driver
  // is called once a block instead of once a row.
  constexpr std::size_t kBlockBytes = 1 << 20, kMaxBlockRows = 512;
  std::size_t rowBytes = 0;
  for (SQLULEN size : sizes) rowBytes += size;
  // Rows of 4096 bytes give 256 to a block; rows of 500 bytes would give 2097 and are held to 512;
  // a row wider than the megabyte still gives 1.
  blockRows_ = std::clamp<std::size_t>(kBlockBytes / std::max<std::size_t>(rowBytes, 1), 1, kMaxBlockRows);
  // With both at 0 the first Next steps row_ to 1, finds it not below fetched_ and so fetches the
  // first block.
  fetched_ = 0;
  row_ = 0;
  statuses_.assign(blockRows_, SQL_ROW_SUCCESS);
  SQLSetStmtAttr(stmt_.get(), SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
  SQLSetStmtAttr(stmt_.get(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(blockRows_), 0);
  // The driver keeps these addresses and writes to them at each SQLFetch, as it does with the
  // bound cells and indicators. None of them may be resized or moved while the statement is in
  // use.
  SQLSetStmtAttr(stmt_.get(), SQL_ATTR_ROW_STATUS_PTR, statuses_.data(), 0);
  SQLSetStmtAttr(stmt_.get(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0);
  widths_.assign(sizes.begin(), sizes.end());
  cells_.assign(static_cast<std::size_t>(columns), {});
  indicators_.assign(static_cast<std::size_t>(columns), std::vector<SQLLEN>(blockRows_));
  for (SQLUSMALLINT c = 0; c < columns; ++c) {
    cells_[c].resize(widths_[c] * blockRows_);
    SQLBindCol(stmt_.get(), c + 1, SQL_C_CHAR, cells_[c].data(), static_cast<SQLLEN>(widths_[c]),
               indicators_[c].data());
  }
  return 1;
}

namespace {

// The text with the blanks at both ends removed, in place.
void TrimInPlace(std::string& value, const char* text, std::size_t size) {
  std::size_t b = 0, e = size;
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  value.assign(text + b, e - b);
}

// A line break inside a value would end its field line: each becomes a
// blank (a CR LF two). A tab stays: depth is read from leading tabs only,
// and a trimmed value never starts with one.
void OneLine(std::string& value) {
  for (std::size_t at = value.find_first_of("\r\n"); at != std::string::npos; at = value.find_first_of("\r\n", at + 1))
    value[at] = ' ';
}

}  // namespace

// Gives 1 with values_ filled, 0 at the end of the rows, or -1 with the driver's text in error_.
int Rows::Next() {
  SQLRETURN rc = SQL_SUCCESS;
  if (bound_) {
    if (++row_ >= fetched_) {
      row_ = 0;
      fetched_ = 0;
      rc = SQLFetch(stmt_.get());
      if (rc == SQL_NO_DATA) return 0;
      if (!odbc::Succeeded(rc)) {
        error_ = DriverMessages(SQL_HANDLE_STMT, stmt_.get());
        return -1;
      }
      if (fetched_ == 0) return 0;
    }
    // A fetch can succeed as a whole while one row of its block failed, so each row's own status
    // is tested before its cells are used.
    if (statuses_[row_] == SQL_ROW_ERROR) {
      error_ = DriverMessages(SQL_HANDLE_STMT, stmt_.get());
      return -1;
    }
    for (std::size_t c = 0; c < values_.size(); ++c) {
      const SQLLEN n = indicators_[c][row_];
      // A NULL comes out as an empty text, so callers cannot tell it from an empty value.
      if (n == SQL_NULL_DATA || n < 0) {
        values_[c].clear();
      } else {
        // The indicator holds the full length even when the driver cut the value, so it is capped
        // at the cell's width less the closing zero.
        TrimInPlace(values_[c], cells_[c].data() + row_ * widths_[c],
                    std::min(static_cast<std::size_t>(n), widths_[c] - 1));
        OneLine(values_[c]);
      }
    }
    return 1;
  }
  rc = SQLFetch(stmt_.get());
  if (rc == SQL_NO_DATA) return 0;
  if (!odbc::Succeeded(rc)) {
    error_ = DriverMessages(SQL_HANDLE_STMT, stmt_.get());
    return -1;
  }
  const SQLLEN size = static_cast<SQLLEN>(buffer_.size());
  for (std::size_t c = 0; c < values_.size(); ++c) {
    std::string& value = values_[c];
    value.clear();
    // Each piece brings up to 1023 characters, and the indicator tells how many were left before
    // the call. A value of 2500 gives 2500, 1477 and 454: two full pieces are appended, then the
    // last 454.
    for (;;) {
      SQLLEN indicator = 0;
      rc = SQLGetData(stmt_.get(), static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, buffer_.data(), size, &indicator);
      if (rc == SQL_NO_DATA || indicator == SQL_NULL_DATA) break;
      if (!odbc::Succeeded(rc)) {
        error_ = DriverMessages(SQL_HANDLE_STMT, stmt_.get());
        return -1;
      }
      if (rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator >= size)) {
        value.append(buffer_.data(), static_cast<std::size_t>(size - 1));
        continue;
      }
      value.append(buffer_.data(), static_cast<std::size_t>(indicator));
      break;
    }
    // Trimmed only once the pieces are joined, since a blank at the edge of a piece may lie inside
    // the value.
    shared::Trim(value);
    OneLine(value);
  }
  return 1;
}

}  // namespace bulkrow
