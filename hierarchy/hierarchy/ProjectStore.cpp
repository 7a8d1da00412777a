// The project tree store. Texts typed by users reach SQL only through
// PreProcess or TickDelimString; every number comes from a record; labels
// come from the database and go into literals with their apostrophes
// doubled. A write that another user's change overtook is settled by the
// stamp step below, which every operation shares.

#include "hierarchy/hierarchy/ProjectStore.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

#include "common/Shared.h"
#include "hierarchy/hierarchy/Labels.h"
#include "hierarchy/hierarchy/Library.h"
#include "hierarchy/hierarchy/StoreSupport.h"

namespace hierarchy {

using ledgerin::CTimestamp;
using shared::CDatabase;
using shared::CRecordset;
using shared::itos;
using namespace store;

namespace {

// CreateNode and UpdateNode report a failed stamp step with this wording; DeleteNode, ControlsToDB
// and ReplaceFullNodeLabels use the lower-case one below. The two differ only in the capital of
// "Update".
constexpr const char* kStampUpdateFailed = "Project Update failed: Database access error updating timestamp.";
constexpr const char* kStampUpdateFailedLower = "Project update failed: Database access error updating timestamp.";

// The percent sign also matches nothing at all, so the set holds the labelled node itself as well
// as its descendants. The &1 placeholder stays in the text, so the finished statement must still
// go through Fmt. The database evaluates the set when the statement runs, so the node rows must
// still exist at that point.
std::string SubtreeIn(const std::string& label) {
  return "(SELECT NumericId FROM &1.tblObjectTreeNode WHERE FullNodeLabel LIKE '" + LabelLiteral(label) + "%')";
}

}  // namespace

// Both values are fetched afresh on each call; an operation takes one copy at its start and uses
// it for its connection, its statements and its stamp calls.
StoreSession StoreSession::Current() {
  StoreSession s;
  ledgerin::GetConnectString(s.connect);
  ledgerin::GetDatabaseName(s.databases);
  return s;
}

// The output is filled only once the row has been read, so a missing tree or a failed query
// returns 0 and leaves the caller's record as it was.
int ReadTree(int treeId, SObjectTree& tree) {
  const StoreSession s = StoreSession::Current();
  CDatabase db;
  if (!Open(db, s)) return 0;
  std::vector<std::vector<std::string>> rows;
  if (!ReadRows(db, Fmt("SELECT Type, Name, MaxDepth FROM &1.tblObjectTree WHERE NumericId = " + itos(treeId), s),
                rows) ||
      rows.empty())
    return 0;
  tree.NumericId = treeId;
  tree.Type = rows[0][0];
  tree.Name = rows[0][1];
  tree.MaxDepth = std::atoi(rows[0][2].c_str());
  db.Close();
  // The stamp call takes the database list instead of the connection, so the connection above can
  // be closed first.
  ledgerin::GetTimestamp(s.databases, kTreeStats, itos(treeId), tree.Stamp);
  return 1;
}

// The id, the tree row, the privilege rows and the stamp row share one transaction, so a tree
// never appears without its creator's privilege or its stamp. The caller must tell -1 (no free
// type) from 0 (failure), since neither is an id.
int CreateTree(const std::string& name, CTimestamp* stamp) {
  const StoreSession s = StoreSession::Current();
  std::string quotedName = name;
  shared::PreProcess(quotedName);
  CDatabase db;
  if (!Open(db, s)) return 0;
  if (!db.BeginTrans()) return 0;
  const long id = ledgerin::GetNextIndex(db.hdbc(), "NumObjectTrees", 1, s.databases);
  if (id == 0) {
    db.Rollback();
    return 0;
  }
  // The error text is fetched before the rollback, while the connection still stands at the failed
  // statement. The lambda returns 0 so that callers can leave with its result directly.
  auto fail = [&] {
    const std::string error = LastError(db);
    db.Rollback();
    shared::Error("Error inserting type: " + error);
    return 0;
  };
  // Read-only trees count too: the subtree statements select by label
  // alone, so a type must never be shared by two trees.
  std::vector<std::vector<std::string>> rows;
  std::string error;
  if (!ReadRows(db, Fmt("SELECT Type from &1.tblObjectTree ORDER BY Type DESC ", s), rows, &error)) {
    db.Rollback();
    shared::Error("Error inserting type: " + error);
    return 0;
  }
  std::vector<std::string> used;
  for (const auto& row : rows) used.push_back(row[0]);
  // A null character means that no type is left. The index was already drawn inside the
  // transaction, so this exit has to roll back too.
  const char type = LowestFreeType(used);
  if (!type) {
    db.Rollback();
    return -1;
  }
  const std::string treeId = itos(static_cast<int>(id));
  if (!db.ExecuteSQL(Fmt("INSERT INTO &1.tblObjectTree (NumericId, Type, Name, MaxDepth) VALUES ( " + treeId + ",'" +
                             std::string(1, type) + "','" + quotedName + "', " + itos(kProjectMaxDepth) + ")",
                         s)))
    return fail();
  const int user = ledgerin::GetCurrentUserId();
  if (!db.ExecuteSQL(Fmt("INSERT INTO &1.tblProjectPrivilege (TreeId, UserID, Privilege) VALUES(" + treeId + "," +
                             itos(user) + ",3)",
                         s)))
    return fail();
  // User 1 gets the same privilege on each new tree. The test keeps a tree created by user 1 from
  // getting two rows for the same user.
  if (user != 1 &&
      !db.ExecuteSQL(Fmt("INSERT INTO &1.tblProjectPrivilege (TreeId, UserID, Privilege) VALUES(" + treeId + ", 1, 3)",
                         s)))
    return fail();
  CTimestamp created;
  if (!ledgerin::InsertTimestamp(db.hdbc(), s.databases, kTreeStats, treeId, 1, created) || !db.CommitTrans()) {
    db.Rollback();
    return 0;
  }
  // Handed out only after the commit, so on any failure the caller's stamp keeps its old value.
  if (stamp) *stamp = created;
  return static_cast<int>(id);
}

// Works out where a new child would go and writes nothing to the database. The checks run from
// cheap to costly: read-only tree, depth, members, then sibling numbers. The child's labels are
// set only when all of them pass, but next is already set when the numbering limit gives -2.
int ComputeChildLabel(const SObjectTreeNode& parent, SObjectTreeNode& child, std::vector<std::string>& parts,
                      int& next) {
  if (parent.TreeId < 0) return -1;
  SObjectTree tree;
  if (!ReadTree(parent.TreeId, tree)) return 0;
  const SplitLabel split = SplitNodeLabel(parent.NodeLabel);
  // A parent already at the tree's maximum depth cannot take a child. With a MaxDepth of 4, a
  // parent at level 3 passes and one at level 4 gives -2.
  if (split.level >= tree.MaxDepth) return -2;

  const StoreSession s = StoreSession::Current();
  CDatabase db;
  if (!Open(db, s)) return 0;
  // A node holds either members or child nodes, so one member row is enough to refuse. A negative
  // count means the query failed, which must not be taken for an empty node.
  const long members = CountOf(
      db, Fmt("SELECT COUNT(*) From &1.tblObjectTreeNodeDtls, &1.tblObjectTreeNode WHERE Numericid = NodeId And "
              "NumericId = " +
                  itos(parent.NumericId),
              s));
  if (members < 0) return 0;
  if (members > 0) return -1;

  // The underscores each match exactly one character, which limits the search to direct children.
  // A parent labelled A searches for A__, while A01 searches for A01.___ and so finds A01.002 but
  // not A01.002.001. The closing apostrophe is part of the pattern text. RTRIM in the query
  // matters because padding blanks would break a match of fixed length.
  const std::string pattern = LabelLiteral(parent.FullNodeLabel) + (parent.FullNodeLabel.size() == 1 ? "__'" : ".___'");
  std::vector<std::vector<std::string>> rows;
  if (!ReadRows(db,
                Fmt("SELECT NodeLabel from &1.tblObjectTreeNode where RTRIM(FullNodeLabel) LIKE '" + pattern +
                        " ORDER BY FullNodeLabel DESC",
                    s),
                rows))
    return 0;
  // The descending order puts the highest sibling label in the first row, so only that one is
  // used. Gaps left by deleted siblings are therefore not looked for here. Without siblings an
  // empty text is passed.
  next = NextChildNumber(rows.empty() ? std::string() : rows[0][0], split.level);
  if (!ChildNumberFits(next, split.level)) return -2;

  child.TreeId = parent.TreeId;
  child.NodeLabel = ChildNodeLabel(parent.NodeLabel, next);
  child.FullNodeLabel = ChildFullNodeLabel(parent.FullNodeLabel, next);
  parts = SplitNodeLabel(child.NodeLabel).parts;
  return 1;
}

int CreateNode(const SObjectTreeNode& parent, SObjectTreeNode& node, CTimestamp& treeStamp) {
  std::vector<std::string> parts;
  int next = 0;
  // Work goes on in a copy, which replaces the caller's node only after the commit. A refused or
  // failed creation leaves the caller's node unchanged.
  SObjectTreeNode child = node;
  const int computed = ComputeChildLabel(parent, child, parts, next);
  if (computed != 1) return computed;

  const StoreSession s = StoreSession::Current();
  CDatabase db;
  if (!Open(db, s)) return 0;
  if (!db.BeginTrans()) return 0;
  const long id = ledgerin::GetNextIndex(db.hdbc(), "NumObjectTreeNodes", 1, s.databases);
  if (id == 0) {
    db.Rollback();
    return 0;
  }
  std::string customer;
  ledgerin::GetCustomerID(customer);
  child.NumericId = static_cast<int>(id);
  child.Barcode = GenerateNodeBarcode(customer, id, "9");
  shared::Trim(child.Description);
  // Only this copy is prepared for SQL. The child keeps the plain trimmed text, which is what the
  // caller gets back.
  std::string description = child.Description;
  shared::PreProcess(description);
  const std::string insert = Fmt("INSERT INTO &1.tblObjectTreeNode (NumericId, NodeLabel, TreeId, FullNodeLabel, "
                                 "Description, Barcode) VALUES ( " +
                                     itos(child.NumericId) + ", '" + LabelLiteral(child.NodeLabel) + "'," +
                                     itos(child.TreeId) + ",'" + LabelLiteral(child.FullNodeLabel) + "','" +
                                     description + "', " + shared::TickDelimString(child.Barcode) + " )",
                                 s);
  auto exception = [&] {
    const std::string error = LastError(db);
    db.Rollback();
    shared::Error("CreateNode Database error: " + error);
    return 0;
  };
  if (!db.ExecuteSQL(insert)) return exception();

  // The insert has already run in this transaction; the stamp step gets it as a callback so that
  // it can issue the same statement itself.
  const int step = RunStampStep(db, s, {kTreeStats, child.TreeId, false, true, [&] { return db.ExecuteSQL(insert); }},
                                treeStamp);
  // The outcome is sorted out by hand here, not through StepOutcome, because a refresh must reach
  // the caller as kStoreRefreshed, apart from a refusal.
  if (step == kStepRefresh) return kStoreRefreshed;
  if (step == kStepRefused) return ledgerin::kStampChanged;
  if (step == kStepFailed) {
    shared::Error(kStampUpdateFailed);
    return 0;
  }
  // The node's own stamp row is written in the same transaction as the node, since ControlsToDB
  // later checks its saves against that stamp. If the stamp insert fails, the commit is not
  // attempted.
  if (!ledgerin::InsertTimestamp(db.hdbc(), s.databases, kNodeStats, itos(child.NumericId), 1, child.Stamp) ||
      !db.CommitTrans()) {
    db.Rollback();
    return 0;
  }
  node = child;
  return child.NumericId;
}

// The dot before the percent sign keeps the node itself out of the count: for A01.002 the pattern
// is A01.002.%, which needs at least the dot after the label. Since -1 counts as true, callers
// must compare with 1 and not test the result as a boolean.
int IsTerminalNode(const SObjectTreeNode& node) {
  const StoreSession s = StoreSession::Current();
  CDatabase db;
  if (!Open(db, s)) return -1;
  std::string error;
  const long children = CountOf(db,
                                Fmt("SELECT COUNT(*) FROM &1.tblObjectTreeNode where FullNodeLabel LIKE '" +
                                        LabelLiteral(node.FullNodeLabel) + ".%'",
                                    s),
                                &error);
  if (children < 0) {
    shared::Error("Query error: " + error);
    return -1;
  }
  return children == 0 ? 1 : 0;
}

// Unlike the other writes, the stamp step comes first and gets an empty callback, because the
// update itself follows later in the same transaction. The description is trimmed in the caller's
// node, and it stays trimmed even if the update then fails.
int UpdateNode(SObjectTreeNode& node, CTimestamp& treeStamp) {
  const StoreSession s = StoreSession::Current();
  CDatabase db;
  if (!Open(db, s, "Error establishing database connection ")) return ledgerin::kStampDatabaseError;
  if (!db.BeginTrans()) return ledgerin::kStampDatabaseError;
  // StepOutcome gives 0 when the write may go on; any other value is the result to return.
  // DeleteNode, ControlsToDB and ReplaceFullNodeLabels use the same form.
  if (const int stopped = StepOutcome(RunStampStep(db, s, {kTreeStats, node.TreeId, false, true, {}}, treeStamp),
                                      kStampUpdateFailed))
    return stopped;
  shared::Trim(node.Description);
  std::string description = node.Description;
  shared::PreProcess(description);
  if (!db.ExecuteSQL(Fmt("UPDATE &1.tblObjectTreeNode SET NodeLabel ='" + LabelLiteral(node.NodeLabel) +
                             "',TreeId = " + itos(node.TreeId) + ", FullNodeLabel = '" +
                             LabelLiteral(node.FullNodeLabel) + "', Description = '" + description +
                             "' WHERE NumericId = " + itos(node.NumericId),
                         s)) ||
      !db.CommitTrans()) {
    const std::string error = LastError(db);
    db.Rollback();
    shared::Error("Database Error: " + error);
    return ledgerin::kStampDatabaseError;
  }
  return 1;
}

int DeleteNode(const SObjectTreeNode& node, CTimestamp& treeStamp, bool siteIs05) {
  if (node.NumericId < 0) return -1;
  const StoreSession s = StoreSession::Current();
  CDatabase db;
  if (!Open(db, s)) return 0;
  const std::string label = LabelLiteral(node.FullNodeLabel);
  // Negative ids mark read-only nodes. One of them anywhere below the node blocks the whole
  // deletion, so a subtree is never removed in part.
  const long readOnly = CountOf(db, Fmt("SELECT COUNT(*) from &1.tblObjectTreeNode WHERE FullNodeLabel LIKE '" +
                                            label + "%' AND NumericId < 0",
                                        s));
  if (readOnly < 0) return ledgerin::kStampDatabaseError;
  if (readOnly > 0) return -2;

  std::vector<std::vector<std::string>> rows;
  if (!ReadRows(db, Fmt("SELECT NumericID FROM &1.tblObjectTreeNode WHERE FullNodeLabel LIKE '" + label + "%'", s),
                rows))
    return ledgerin::kStampDatabaseError;
  // The ids are collected before anything is deleted, because the stamp rows are removed by id and
  // the node rows that supply them will be gone.
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row[0]);

  const std::string subtree = SubtreeIn(node.FullNodeLabel);
  const std::string tree = itos(node.TreeId);
  // The order matters. Each statement finds its rows through a subselect on tblObjectTreeNode, so
  // the node rows must go last. Likewise the annotation details go before the annotations through
  // which they are found.
  std::vector<std::string> deletes = {"DELETE from &1.tblObjectTreeNodeDtls where NodeId IN " + subtree};
  if (siteIs05) deletes.push_back("DELETE &1.tblExperiment WHERE NodeId IN " + subtree);
  // The annotations of every node that goes, not of the deleted node alone,
  // so that none is left behind without its node.
  deletes.push_back(
      "DELETE &1.tblProjectAnnotationDtls WHERE AnnotationID IN (SELECT AnnotationID FROM &1.tblProjectAnnotation "
      "WHERE NodeID IN " +
      subtree + " AND TreeID = " + tree + ")");
  deletes.push_back("DELETE &1.tblProjectAnnotation WHERE NodeID IN " + subtree + " AND TreeID = " + tree);
  deletes.push_back("DELETE from &1.tblObjectTreeNode WHERE NumericId IN " + subtree);

  // Tells the two kinds of failure apart after write() returns false: 0 when the stamps could not
  // be deleted, kStampDatabaseError when one of the delete statements failed. It is set anew on
  // each run of the lambda.
  bool stampsGone = true;
  auto write = [&] {
    stampsGone = ledgerin::DeleteMultiTimestamp(db.hdbc(), s.databases, kNodeStats, ids, "NumericID") == 1;
    if (!stampsGone) return false;
    for (const std::string& sql : deletes)
      if (!db.ExecuteSQL(Fmt(sql, s))) return false;
    return true;
  };
  if (!db.BeginTrans()) return ledgerin::kStampDatabaseError;
  if (!write()) {
    db.Rollback();
    return stampsGone ? ledgerin::kStampDatabaseError : 0;
  }
  if (const int stopped = StepOutcome(RunStampStep(db, s, {kTreeStats, node.TreeId, false, true, write}, treeStamp),
                                      kStampUpdateFailedLower))
    return stopped;
  return Commit(db);
}

// Replaces the whole member set: the delete covers plates, slides and samples alike, so the list
// must hold every member the node is to keep. An empty list leaves the node without members and
// still counts as a successful save.
int ControlsToDB(SObjectTreeNode& node, const std::vector<MemberKey>& members) {
  const StoreSession s = StoreSession::Current();
  CDatabase db;
  if (!Open(db, s)) return 0;
  const std::string remove = Fmt("DELETE FROM &1.tblObjectTreeNodeDtls WHERE NodeId = " + itos(node.NumericId), s);
  // Fmt resolves the owner placeholder once here, and the loop then only appends numbers to the
  // finished prefix.
  const std::string insert =
      Fmt("INSERT INTO &1.tblObjectTreeNodeDtls (NodeId, ObjectId, ObjectType ) VALUES ( ", s);
  const std::string nodeId = itos(node.NumericId);
  // The inserts travel in batches of one round trip each, inside the
  // transaction; a batch that fails fails the save.
  constexpr std::size_t kBatch = 2000;
  auto write = [&] {
    if (!db.ExecuteSQL(remove)) return false;
    std::string batch;
    std::size_t inBatch = 0;
    for (const MemberKey& m : members) {
      // The semicolon stands only between statements, never at the start of a batch, because
      // inBatch is back at 0 after each send.
      if (inBatch) batch += ";";
      batch += insert + nodeId + ", " + itos(m.objectId) + ", " + itos(m.objectType) + " ) ";
      if (++inBatch == kBatch) {
        if (!db.ExecuteBatch(batch)) return false;
        batch.clear();
        inBatch = 0;
      }
    }
    // Sends what is left over. With 4500 members the loop sends two batches of 2000 and this line
    // the last 500; with exactly 4000, or none, there is nothing left to send.
    return inBatch == 0 || db.ExecuteBatch(batch);
  };
  if (!db.BeginTrans()) return 0;
  if (!write()) {
    const std::string error = LastError(db);
    db.Rollback();
    shared::Error("TreeDlg::ControlsToDB() : " + error);
    return 0;
  }
  // The stamp step works on a copy, so node.Stamp moves on only after the commit. After a failed
  // save the node still carries the stamp it was loaded with.
  CTimestamp stamp = node.Stamp;
  if (const int stopped = StepOutcome(RunStampStep(db, s, {kNodeStats, node.NumericId, true, true, write}, stamp),
                                      kStampUpdateFailedLower))
    return stopped;
  if (!db.CommitTrans()) {
    const std::string error = LastError(db);
    db.Rollback();
    shared::Error("TreeDlg::ControlsToDB() : " + error);
    return 0;
  }
  node.Stamp = stamp;
  return 1;
}

// All new labels are worked out before the transaction opens, so a move that breaks the depth
// limit is refused with nothing written. Ids whose rows no longer exist return no row and are
// passed over.
int ReplaceFullNodeLabels(const SObjectTreeNode& cut, const SObjectTreeNode& newParent, const std::string& newLabel,
                          const std::vector<int>& subtreeIds, CTimestamp& treeStamp) {
  const StoreSession s = StoreSession::Current();
  CDatabase db;
  if (!Open(db, s, "ReplaceFullNodeLabels():Error establishing database connection", false)) return 0;
  SObjectTree tree;
  if (!ReadTree(newParent.TreeId, tree)) return 0;
  // An empty list would give an IN clause without values. CollectSubtreeIds also returns an empty
  // list when it fails, so that case stops here as well.
  if (subtreeIds.empty()) return 0;

  std::vector<std::string> idTexts;
  for (int id : subtreeIds) idTexts.push_back(itos(id));
  std::vector<std::vector<std::string>> rows;
  std::string error;
  if (!ReadRows(db,
                Fmt("SELECT NumericId, FullNodeLabel FROM &1.tblObjectTreeNode WHERE NumericId IN " +
                        shared::ArrayToSQLSet(idTexts) + " ORDER BY FullNodeLabel",
                    s),
                rows, &error)) {
    shared::Error("Database Error: " + error);
    return ledgerin::kStampDatabaseError;
  }
  std::vector<std::string> updates;
  for (const auto& row : rows) {
    const std::string& old = row[1];
    // Swaps the leading part of the label and keeps the rest. With a cut label A01.002 and a new
    // label A02.001, the row A01.002.003 keeps .003 and becomes A02.001.003, while the cut node
    // itself has nothing left over and becomes A02.001. Only lengths are compared, so each id must
    // really belong to the cut node's subtree.
    const std::string full = newLabel + (old.size() > cut.FullNodeLabel.size() ? old.substr(cut.FullNodeLabel.size())
                                                                                : std::string());
    std::string nodeLabel;
    // Each row is checked, not just the cut node, because a deep descendant can pass the limit
    // where its ancestor still fits. The first one that fails cancels the whole move.
    if (!BuildNodeLabel(full, tree.MaxDepth, nodeLabel)) {
      shared::Warning(
          "The node that you wish to paste exceeds the maximum depth allowed in the hierarchy.\nThe paste operation "
          "has been cancelled.");
      return 0;
    }
    updates.push_back(Fmt(" UPDATE &1.tblObjectTreeNode SET FULLNodeLabel ='" + LabelLiteral(full) +
                              "', NodeLabel ='" + LabelLiteral(nodeLabel) + "' WHERE NumericId = " + row[0],
                          s));
  }
  auto write = [&] {
    for (const std::string& sql : updates)
      if (!db.ExecuteSQL(sql)) return false;
    return true;
  };
  if (!db.BeginTrans()) return 0;
  if (!write()) {
    const std::string text = LastError(db);
    db.Rollback();
    shared::Error("Database Error: " + text);
    return ledgerin::kStampDatabaseError;
  }
  if (const int stopped =
          StepOutcome(RunStampStep(db, s, {kTreeStats, newParent.TreeId, true, false, write}, treeStamp),
                      kStampUpdateFailedLower))
    return stopped;
  return Commit(db);
}

// Failure and "nothing found" both give an empty list. As the pattern matches the node's own label
// too, an existing node that was read properly gives at least its own id. A label sorts before the
// longer labels that begin with it, so parents come before their descendants.
std::vector<int> CollectSubtreeIds(const SObjectTreeNode& node) {
  std::vector<int> ids;
  const StoreSession s = StoreSession::Current();
  CDatabase db;
  if (!Open(db, s)) return ids;
  std::vector<std::vector<std::string>> rows;
  if (!ReadRows(db,
                Fmt("SELECT NumericID FROM &1.tblObjectTreeNode WHERE FullNodeLabel LIKE '" +
                        LabelLiteral(node.FullNodeLabel) + "%' ORDER BY FullNodeLabel",
                    s),
                rows))
    return ids;
  for (const auto& row : rows) ids.push_back(std::atoi(row[0].c_str()));
  return ids;
}

// A tree is listed when it is shared or when the user has a privilege row for it, whatever the
// privilege. Using IN instead of a join keeps a tree to one row even if both conditions hold.
std::string VisibleHierarchiesSql(int userId) {
  return "SELECT OT.NumericId, OT.Name FROM &1.tblObjectTree OT WHERE OT.Shared = 1 OR OT.NumericId IN (SELECT "
         "PP.TreeID  FROM &1.tblProjectPrivilege PP WHERE PP.UserID = " +
         itos(userId) + ") ORDER BY Name DESC";
}

// Sorting by full label puts each parent ahead of its descendants, so a reader can attach nodes in
// a single pass.
std::string TreeNodesSql(int treeId) {
  return "SELECT NumericId, Barcode, NodeLabel, TreeId, FullNodeLabel, Description FROM &1.tblObjectTreeNode WHERE "
         "TreeId = " +
         itos(treeId) + " ORDER BY FullNodeLabel";
}

// ObjectId holds plate, slide and sample ids in one column, so it means a sample only together
// with the ObjectType test. A sample that belongs to several nodes of the subtree comes back once
// per node, each time with that node's id restricting the join.
std::string SampleMembersSql(const std::string& subtreeLabel) {
  return "SELECT Description, TP.NumericId, TP.Barcode, Name, FluorescentLabel FROM &1.tblProbe TP, "
         "&1.tblObjectTreeNode TON, &1.tblObjectTreeNodeDtls TOND WHERE NodeId IN " +
         SubtreeIn(subtreeLabel) + "  AND ObjectType = " + itos(kSampleMember) +
         " AND ObjectId = TP.NumericId  AND TOND.NodeId = TON.NumericId ";
}

// Takes the same path as the sample statement, but matches ObjectId against tblPlate and has no
// label column; the columns are told apart by position, so the two results cannot be read alike.
std::string PlateMembersSql(const std::string& subtreeLabel) {
  return "SELECT Description, TP.NumericId, TP.Barcode, Name FROM &1.tblPlate TP, &1.tblObjectTreeNode TON, "
         "&1.tblObjectTreeNodeDtls TOND WHERE NodeId IN " +
         SubtreeIn(subtreeLabel) + "  AND ObjectType = " + itos(kPlateMember) +
         " AND ObjectId = TP.NumericId AND TOND.NodeId = TON.NumericId ";
}

// tblProbe is joined twice, once for each of a slide's two probe ids. The (+) marks make both
// joins outer ones, so a slide that lacks one or both probes is still listed, with nulls in those
// columns.
std::string SlideMembersSql(const std::string& subtreeLabel) {
  return "SELECT Description, Kiv.NumericId, Kiv.Barcode, Probe1.FluorescentLabel, Probe1.Name, "
         "Probe2.FluorescentLabel, Probe2.Name FROM &1.tblObjectTreeNodeDtls TOND, &1.tblKiv Kiv, "
         "&1.tblObjectTreeNode TON, &1.tblProbe Probe1, &1.tblProbe Probe2 WHERE Kiv.NumericId = ObjectId AND "
         "TOND.NodeId = TON.NumericId AND Probe1.NumericId (+)= Probe1Id AND Probe2.Numericid (+)= Probe2Id AND "
         "ObjectType = " +
         itos(kSlideMember) + "AND NodeId IN " + SubtreeIn(subtreeLabel) + " ";
}

// The slide set goes in as it stands right after IN, so the caller must pass a complete SQL set.
// DISTINCT returns a sample once even if it is on several of the slides, or is both probes of one
// slide.
std::string SlideSamplesSql(const std::string& slideSet) {
  return "SELECT DISTINCT TP.Barcode, TP.FluorescentLabel, TP.Name, TP.NumericID  FROM\t&1.tblProbe TP, &1.tblKIV KIV "
         " WHERE KIV.NumericID IN " +
         slideSet + " AND (TP.NumericID = KIV.Probe1ID OR TP.NumericID = KIV.Probe2ID)";
}

// The barcode is compared exactly as given, with no trimming or change of case here.
std::string SlideByBarcodeSql(const std::string& barcode) {
  return "SELECT NumericId, Barcode, Probe1ID, Probe2ID, Name from &1.tblKiv where Barcode='" + LabelLiteral(barcode) +
         "'";
}

}  // namespace hierarchy
