// Block files, the rows a writer reads on its own connection, and the
// run-wide cancel state.

#include <sqlext.h>

#include <filesystem>

#include "common/Ledgerin.h"
#include "platform/core/Paths.h"
#include "publishing/bulkrow/Bulk.h"

namespace bulkrow {

namespace odbc = platform::odbc;

namespace {

constexpr const char* kCaption = "BULKROW Generation";
bool stopMark = false;

}  // namespace

std::atomic<int>& CancelFlag() {
  static std::atomic<int> flag{0};
  return flag;
}

int StopWriter() {
  stopMark = true;
  return 0;
}

bool StopMark() { return stopMark; }

void ClearStopMark() { stopMark = false; }

BlockFile::~BlockFile() {
  if (file) std::fclose(file);
}

int OpenBlockFile(const std::string& path, BlockFile& f) {
  if (f.file) std::fclose(f.file);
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

int WriteBlock(BlockFile& f, const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  if (!f.file || std::fwrite(out.data(), 1, out.size(), f.file) != out.size()) {
    shared::Error("Cannot write to BULKROW file.", kCaption);
    return 0;
  }
  return 1;
}

int CloseBlockFile(BlockFile& f) {
  std::FILE* file = f.file;
  f.file = nullptr;
  if (!file || std::fclose(file) != 0) {
    shared::Error("Cannot close BULKROW file.", kCaption);
    return 0;
  }
  return 1;
}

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

int Rows::Open(const std::string& sql) {
  std::string databases;
  ledgerin::GetDatabaseName(databases);
  stmt_ = odbc::AllocStatement(db_.hdbc());
  if (!stmt_) return 0;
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
  return 1;
}

int Rows::Next() {
  SQLRETURN rc = SQLFetch(stmt_.get());
  if (rc == SQL_NO_DATA) return 0;
  if (!odbc::Succeeded(rc)) {
    error_ = DriverMessages(SQL_HANDLE_STMT, stmt_.get());
    return -1;
  }
  const SQLLEN size = static_cast<SQLLEN>(buffer_.size());
  for (std::size_t c = 0; c < values_.size(); ++c) {
    std::string& value = values_[c];
    value.clear();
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
    shared::Trim(value);
  }
  return 1;
}

}  // namespace bulkrow
