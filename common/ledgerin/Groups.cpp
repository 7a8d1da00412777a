// Groups of genes, plates, samples and slides in the current customer
// database, each change one transaction on a connection of its own.

#include "common/Ledgerin.h"
#include "platform/core/WaitCursor.h"

namespace ledgerin {

namespace {

// Creates groups and fills them with members, using one pair of routines for the different kinds.
// A GroupKind holds what differs between kinds: the SQL text, the statistics table and the
// counter. The public functions pick a kind and pass it to CreateGroup or AddMembers. Both take
// the session's database and connect string, open a connection and run one transaction on it,
// returning 0 if it cannot be committed. A group has to exist before members are added, since
// AddMembers takes the id that CreateGroup returned.
struct GroupKind {
  const char* insert;  // id, name and owner follow in this order
  // True makes CreateGroup append two more values, the current user's id and 0 for Shared, so it
  // must agree with the column list in insert.
  bool withOwner;
  // Null for kPlate. AddMembers builds a std::string from this pointer, so a kind without it must
  // not be passed there.
  const char* members;  // member id, group id
  const char* stats;
  const char* counter;
};

const GroupKind kGene{"INSERT INTO &1.tblGeneGroup (NumericID, Name, OwnerID, Shared) VALUES ( ", true,
                      "INSERT INTO &1.tblGeneGroupDtls (GeneID,GeneGroupID) VALUES (", "tblGeneGroupStats",
                      "NumGeneGroups"};
const GroupKind kPlate{"INSERT INTO &1.tblBatch (NumericID, Name) VALUES ( ", false, nullptr, "tblBatchStats",
                       "NumBatches"};
const GroupKind kProbe{"INSERT INTO &1.tblProbeGroup (GroupID, Name, OwnerID, Shared) VALUES ( ", true,
                       "INSERT INTO &1.tblProbeGroupDtls (ProbeID,ProbeGroupID) VALUES (", "tblProbeGroupStats",
                       "NumProbeGroups"};
const GroupKind kKiv{"INSERT INTO &1.tblKivGroup (NumericID, Name, OwnerID, Shared) VALUES ( ", true,
                     "INSERT INTO &1.tblKivGroupDtls (KIVID,KIVGroupID) VALUES (", "tblKivGroupStats", "NumKivGroups"};

struct Session {
  std::string database;
  std::string connect;
  Session() {
    GetDatabaseName(database);
    GetConnectString(connect);
  }
};

long CreateGroup(const GroupKind& kind, const std::string& groupName) {
  std::string name = groupName;
  shared::PreProcess(name);
  Session s;
  shared::CDatabase db;
  if (!shared::OpenDb(db, s.connect)) return 0;
  if (!db.BeginTrans()) return 0;
  // Ends a failed step after BeginTrans: it undoes the transaction and yields the 0 that callers
  // read as "no group".
  auto fail = [&db] {
    db.Rollback();
    return 0L;
  };
  const long id = GetNextIndex(db.hdbc(), kind.counter, 1, s.database);
  if (id == 0) return fail();
  // For kGene with id 12, name Liver and user 3 the values read "12, 'Liver', 3, 0 )". For kPlate
  // they stop after the name.
  std::string sql = std::string(kind.insert) + std::to_string(id) + ", '" + name + "'";
  if (kind.withOwner) sql += ", " + std::to_string(GetCurrentUserId()) + ", 0";
  sql += " )";
  if (!db.ExecuteSQL(shared::FormatSQL(sql, s.database))) return fail();
  CTimestamp stamp;
  if (InsertTimestamp(db.hdbc(), s.database, kind.stats, std::to_string(id), 1, stamp) != kStampOk) return fail();
  if (!db.CommitTrans()) return fail();
  return id;
}

int AddMembers(const GroupKind& kind, const long* ids, int count, long groupId) {
  platform::WaitCursor wait;
  Session s;
  shared::CDatabase db;
  if (!shared::OpenDb(db, s.connect)) return 0;
  if (!db.BeginTrans()) return 0;
  int added = 0;
  // A null ids array gives no passes, so nothing is added.
  for (int i = 0; ids && i < count; ++i) {
    if (ids[i] == 0) continue;
    // A member that is already in the group is refused and passed over.
    const std::string sql = std::string(kind.members) + std::to_string(ids[i]) + "," + std::to_string(groupId) + ")";
    if (db.ExecuteSQL(shared::FormatSQL(sql, s.database))) ++added;
  }
  CTimestamp held, stamp;
  UpdateTimestamp(db.hdbc(), s.database, kind.stats, std::to_string(groupId), held, stamp, 1);
  // The count holds only once the commit succeeds. After a rollback no insert remains, hence 0.
  if (!db.CommitTrans()) {
    db.Rollback();
    return 0;
  }
  return added;
}

}  // namespace

long CreateGeneGroup(const std::string& name) {
  return CreateGroup(kGene, name);
}
long CreatePlateGroup(const std::string& name) {
  return CreateGroup(kPlate, name);
}
long CreateProbeGroup(const std::string& name) {
  return CreateGroup(kProbe, name);
}
long CreateKIVGroup(const std::string& name) {
  return CreateGroup(kKiv, name);
}
int AddGenesToGroup(const long* ids, int count, long groupId) {
  return AddMembers(kGene, ids, count, groupId);
}
int AddProbesToGroup(const long* ids, int count, long groupId) {
  return AddMembers(kProbe, ids, count, groupId);
}
int AddKIVsToGroup(const long* ids, int count, long groupId) {
  return AddMembers(kKiv, ids, count, groupId);
}

}  // namespace ledgerin
