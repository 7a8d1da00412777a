// The database routines every part of the library reaches the databases
// through. Texts from callers (barcodes, file names, customer ids) are bound
// as parameters; a customer id is checked before it is formatted into a text.

#include "transfer/transfer/Routines.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "transfer/transfer/Bound.h"

namespace transfer {

// When nonzero, UpdateTransferState also shows its error in a box; the error text and the return
// value are the same either way.
int gbInteractiveMode = 0;

namespace {

// One count for the whole process, shared by all connections and databases that pass through
// StepTransactionLog.
int gStatementCounter = 0;
constexpr int kLogStep = 40000;

}  // namespace

// The result contains the password, so it belongs in OpenEx and not in a message or log.
std::string ConnectString(const DBInfo& info) {
  return platform::odbc::DataSourceConnectString(info.dataSource, info.user, info.password);
}

// "A1" passes, while "A'" or a longer text fails, so no quote can reach a statement built with the
// id. The casts are needed because isalnum is undefined for negative char values.
bool ValidCustomerId(const std::string& customerId) {
  return customerId.size() == 2 && std::isalnum(static_cast<unsigned char>(customerId[0])) &&
         std::isalnum(static_cast<unsigned char>(customerId[1]));
}

std::string DriverMessage(const shared::CDBException& e) {
  // Only line ends at the tail are removed, so that the text can be joined into a longer message.
  std::string text = e.m_strError;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void CopyToBuffer(const std::string& text, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  // One byte is kept for the zero: "abcdef" in a buffer of 4 becomes "abc".
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

void StepTransactionLog(shared::CDatabase& db, const std::string& database) {
  // Calls 1 to 39999 only count; call 40000 resets the counter and does the work.
  if (++gStatementCounter < kLogStep) return;
  gStatementCounter = 0;
  if (shared::gbOracle) {
    // This commits the caller's open transaction. What was done before this point can no longer be
    // rolled back, so callers must be able to live with a partial commit.
    db.CommitTrans();
    db.BeginTrans();
  } else {
    DumpTransactionLog(db, database);
  }
}

int TransactionLogCounter() { return gStatementCounter; }

int DumpTransactionLog(shared::CDatabase& db, const std::string& database) {
  // Nothing is done on Oracle, and that counts as success.
  if (shared::gbOracle) return 1;
  return db.ExecuteSQL("DUMP TRANSACTION " + database + " with NO_LOG") ? 1 : 0;
}

int SetTruncLogOnCheckpoint(shared::CDatabase& db, const std::string& database, bool on) {
  if (shared::gbOracle) return 1;
  return db.ExecuteSQL("sp_dboption " + database + (on ? ",'trunc. log on chkpt.', true" : ",'trunc. log on chkpt.', false"))
             ? 1
             : 0;
}

// Because it opens its own connection, the recorded state does not depend on a transaction the
// caller may still roll back.
int UpdateTransferState(DBInfo info, int transferId, int state, std::string& error, const std::string& fileName) {
  error.clear();
  shared::CDatabase db;
  auto fail = [&](const std::string& text) {
    error = text;
    if (gbInteractiveMode) shared::Error(error);
    return 0;
  };
  if (!db.OpenEx(ConnectString(info))) return fail("Open Database Failed: " + DriverMessage(db.LastException()));
  db.SetQueryTimeout(kQueryTimeout);
  std::string sql = "UPDATE &1.tblDBTransfer SET TransferState = ?";
  // The values must follow the order of the question marks: state, the file name if given,
  // transfer id, customer id.
  std::vector<BoundValue> values{state};
  if (!fileName.empty()) {
    sql += ", Filename = ?";
    values.push_back(fileName);
  }
  sql += " WHERE TransferId = ? AND CustomerId = ?";
  values.push_back(transferId);
  values.push_back(info.customerId);
  std::string message;
  // Starts at -1 so that an unreported count is not mistaken for 0, the one value treated as "no
  // such transfer".
  SQLLEN changed = -1;
  if (!ExecuteBound(db, shared::FormatSQL(sql, kProductionDatabase), values, message, &changed))
    return fail("Update transfer state failed: " + message);
  // A transfer that was never numbered must not pass for a recorded state.
  if (changed == 0)
    return fail("Update transfer state failed: transfer " + std::to_string(transferId) + " of customer " +
                info.customerId + " is not numbered");
  return 1;
}

int LookupNumericID(const std::string& table, const std::string& barcode, shared::CDatabase& db,
                    std::string& numericId, const std::string& databases) {
  numericId.clear();
  // A table name cannot be bound as a parameter, so it has to pass as an identifier before it
  // joins the text. A refused name, a failed query and an unknown barcode all give 0 with an empty
  // id.
  if (!shared::IsSqlIdentifier(table)) return 0;
  std::vector<std::string> row;
  std::string message;
  if (!SelectBound(db, shared::FormatSQL("SELECT NumericID FROM &1." + table + " WHERE Barcode = ?", databases),
                   {barcode}, row, message) ||
      row.empty())
    return 0;
  numericId = row.front();
  return 1;
}

int ReadDatabaseVersion(shared::CDatabase& db, const std::string& database, std::string& version) {
  version.clear();
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL("SELECT Version FROM &1.tblDBInfo", database)))
    return 0;
  // An empty table still counts as success and leaves version empty; only a failed query returns
  // 0.
  if (!rs.IsEOF()) {
    rs.GetFieldValue(short{0}, version);
    shared::Trim(version);
  }
  rs.Close();
  return 1;
}

void DeleteFileIfPresent(const std::string& path) {
  std::error_code ec;
  std::filesystem::path file = platform::ResolvePath(path);
  // The error_code overloads keep a missing or locked file from throwing, and directories are left
  // alone.
  if (std::filesystem::is_regular_file(file, ec)) std::filesystem::remove(file, ec);
}

}  // namespace transfer
