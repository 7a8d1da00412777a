// Numbering of transfers and the objects requested for a selective export.
//
// Two numberings of one customer at once both read the same highest id; the
// key of tblDBTransfer refuses the second insert, which is then numbered
// again, so that each gets an id of its own.

#include <cstdio>
#include <optional>
#include <vector>

#include "transfer/Transfer.h"
#include "transfer/transfer/Bound.h"
#include "transfer/transfer/Routines.h"

namespace transfer {

namespace {

// The size both output buffers must have, as GetNextTransferIDAndFilePath takes no length from its
// caller.
constexpr size_t kPathBuffer = 260;
constexpr int kNumberingAttempts = 20;

// 1 numbered (id set), 0 failed, -1 refused by another numbering of the same id.
int NumberOnce(shared::CDatabase& db, const DBInfo& info, const std::string& version, int& id) {
  char sql[1024];
  std::string quotedVersion = version;
  shared::PreProcess(quotedVersion);
  const bool oracle = shared::gbOracle != 0;
  // The statement works out the new id itself: with 7 as the customer's highest it inserts 8, and
  // without rows MAX is null and the id becomes 1. customerId goes in as it is, so the caller must
  // have put it through ValidCustomerId first.
  std::snprintf(sql, sizeof sql,
                "INSERT INTO &1.tblDBTransfer (TransferId,CustomerId,GenerateDate,Version,TransferState) SELECT "
                "%s(MAX(TransferId)+1,1),'%s', %s ,'%s', NULL FROM &1.tblDBTransfer WHERE CustomerId='%s'",
                oracle ? "NVL" : "IsNull", info.customerId.c_str(), oracle ? "SYSDATE" : "GetDate()",
                quotedVersion.c_str(), info.customerId.c_str());
  if (!db.BeginTrans()) return 0;
  if (!db.ExecuteSQL(shared::FormatSQL(sql, kProductionDatabase))) {
    // 23000 and 23505 are the states of a broken constraint, here read as an id taken in the
    // meantime. Only they give -1 and so another attempt.
    const bool clash = db.LastException().m_strState == "23000" || db.LastException().m_strState == "23505";
    db.Rollback();
    return clash ? -1 : 0;
  }
  // Read before the commit, while the row just inserted is still the customer's highest.
  std::snprintf(sql, sizeof sql, "SELECT MAX(TransferId) FROM &1.tblDBTransfer WHERE CustomerId = '%s'",
                info.customerId.c_str());
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(sql, kProductionDatabase))) {
    db.Rollback();
    return 0;
  }
  id = -1;
  if (!rs.IsEOF()) {
    std::string text;
    rs.GetFieldValue(short{0}, text);
    shared::Trim(text);
    if (!text.empty()) id = std::atoi(text.c_str());
  }
  rs.Close();
  if (!db.CommitTrans()) {
    db.Rollback();
    return 0;
  }
  return 1;
}

}  // namespace

int GetNextTransferIDAndFilePath(DBInfo info, const char* satellite, char* fileName, char* path) {
  try {
    // Both texts are emptied first, so a failure leaves no old name behind.
    if (fileName) fileName[0] = 0;
    if (path) path[0] = 0;
    if (!ValidCustomerId(info.customerId)) return -1;
    shared::CDatabase db;
    if (!db.OpenEx(ConnectString(info))) return -1;
    db.SetQueryTimeout(kQueryTimeout);
    std::string version;
    if (!ReadDatabaseVersion(db, info.database, version)) return -1;
    int id = -1;
    int result = -1;
    // Only a clash, -1, keeps the loop going; 1 and 0 end it at once. After 20 clashes the result
    // is still -1 and the call fails.
    for (int attempt = 0; attempt < kNumberingAttempts && result == -1; ++attempt) result = NumberOnce(db, info, version, id);
    db.Close();
    if (result != 1) return -1;

    char name[kPathBuffer];
    // The customer id is padded or cut to two characters and the number filled to at least four
    // digits: XY and 7 give XY0007, XY and 12345 give XY12345.
    std::snprintf(name, sizeof name, "%2.2s%04u", info.customerId.c_str(), static_cast<unsigned>(id));
    std::string where;
    const std::string sat = satellite ? satellite : "";
    if (!sat.empty())
      where = info.dataPath + "\\Satellite\\" + sat + "\\" + name + ".cab";
    else
      where = info.dataPath + "\\Transfer\\" + name + ".cab";
    // The name goes out without .cab, the path with it.
    CopyToBuffer(name, fileName, kPathBuffer);
    CopyToBuffer(where, path, kPathBuffer);
    return id;
  } catch (...) {
    return -1;
  }
}

int AddSelectiveExportObject(shared::CDatabase* db, int transferId, const char* customerId, int objectType,
                             int objectId, const char* barcode, char* error, int errorSize) {
  try {
    if (error && errorSize > 0) error[0] = 0;
    if (!db) return 0;
    std::string message;
    const std::string sql = shared::FormatSQL(
        "INSERT INTO &1.tblDBTransferItems (TransferID, CustomerID, ObjectType, ObjectID, Barcode) VALUES (?, ?, ?, ?, ?)",
        kProductionDatabase);
    // The order follows the column list, as the markers are matched by position. A null customerId
    // or barcode is bound as NULL rather than as an empty text.
    std::vector<BoundValue> values{transferId, BoundValue(customerId), objectType, objectId, BoundValue(barcode)};
    if (!ExecuteBound(*db, sql, values, message)) {
      if (error && errorSize > 0) CopyToBuffer(message, error, static_cast<size_t>(errorSize));
      return 0;
    }
    return 1;
  } catch (...) {
    return 0;
  }
}

}  // namespace transfer
