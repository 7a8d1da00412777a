// The gene tree store. Names and descriptions reach SQL only through
// PreProcess; labels come from the database and go into literals with their
// apostrophes doubled; every number comes from a record. Each write runs
// its stamp step right after beginning, so that a Refresh leaves no row,
// counter or stamp changed and the statements belong to the transaction
// that is committed.

#include "hierarchy/hierarchy/GeneStore.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "common/Shared.h"
#include "hierarchy/hierarchy/Labels.h"
#include "hierarchy/hierarchy/ProjectStore.h"
#include "hierarchy/hierarchy/StoreSupport.h"

namespace hierarchy {

using ledgerin::CTimestamp;
using shared::CDatabase;
using shared::itos;
using namespace store;

namespace {

// Reads, creates, changes and deletes gene trees, their nodes and the genes attached to the nodes.
// A node has two labels: NodeLabel has a fixed number of dotted parts filled up with zeros, such
// as 3.1.2.0.0, while FullNodeLabel grows with depth, such as 301.002, so a subtree can be found
// by a prefix search. Each writing function opens its own connection and does its changes in one
// transaction. Negative ids mark read-only trees and nodes. The meaning of a return value differs
// between functions, so callers must check the codes of the one they call.
constexpr const char* kStampUpdateFailed = "Gene Hierarchy update failed: Database access error updating timestamp.";

using Rows = std::vector<std::vector<std::string>>;

bool OpenSession(CDatabase& db, const StoreSession& s) {
  // An open connection is accepted as it is, which lets ReadGeneTree serve both a caller's fresh
  // CDatabase and one already in use. The query timeout is set only when the connection is opened
  // here.
  if (db.IsOpen()) return true;
  if (!db.OpenEx(s.connect)) return false;
  db.SetQueryTimeout(kQueryTimeout);
  return true;
}

std::string Quoted(std::string text) {
  // PreProcess edits the by-value copy, so the caller's text stays as typed while the result can
  // go between apostrophes in a statement.
  shared::PreProcess(text);
  return text;
}

}  // namespace

// The tree's Type serves as both labels of the root, so for type 3 the full labels of all nodes
// below begin with 3 and a prefix search from the root reaches them. NumericId keeps its default.
SGeneTreeNode GeneRoot(const SGeneTree& tree) {
  SGeneTreeNode root;
  root.TreeID = tree.NumericId;
  root.NodeLabel = root.FullNodeLabel = tree.Type;
  root.Description = tree.Name;
  return root;
}

// Splits a label at its points and finds how deep the node lies. For 3.1.2.0.0, parts gets five
// entries, three of them count, and depth becomes 2; the root 3.0.0.0.0 gives depth 0. An empty
// label returns 0 and leaves parts and depth untouched, so the caller must have set them.
int SplitNodeLabel(const std::string& label, std::vector<std::string>& parts, int& depth) {
  if (label.empty()) return 0;
  std::vector<std::string> split;
  int counted = 0;
  std::string::size_type start = 0;
  // start may equal the label's size, so a label ending in a point yields one more, empty part,
  // which is skipped below. After the last part start is size + 1 and the loop ends.
  while (start <= label.size()) {
    auto point = label.find('.', start);
    if (point == std::string::npos) point = label.size();
    const std::string part = label.substr(start, point - start);
    start = point + 1;
    if (part.empty()) continue;
    split.push_back(part);
    // A part counts towards the depth if it starts with a letter or is a non-zero number; the
    // zeros that fill up a label do not.
    if (std::isalpha(static_cast<unsigned char>(part[0])) || std::atoi(part.c_str()) != 0) ++counted;
  }
  parts = split;
  depth = counted - 1;
  return 1;
}

// Gives the number that follows the last sibling's. For the sibling 3.1.2.0.0 the depth is 2 and
// parts[2] is 2, so the new child gets 3. Without a sibling the label is empty and the result is
// 1; a label made only of zeros has depth -1 and gives 1 as well.
int GeneChildNumber(const std::string& lastSiblingNodeLabel) {
  std::vector<std::string> parts;
  int depth = 0;
  if (!SplitNodeLabel(lastSiblingNodeLabel, parts, depth) || depth < 0 || depth >= static_cast<int>(parts.size()))
    return 1;
  return std::atoi(parts[static_cast<std::size_t>(depth)].c_str()) + 1;
}

// Children of the root have a limit of their own because their number takes two digits in
// FullNodeLabel, while deeper numbers take three.
bool GeneChildNumberFits(int number, int parentDepth) {
  return number <= (parentDepth == 0 ? kMaxRootChildren : kMaxChildren);
}

// Builds a label of maxDepth + 1 parts: the parent's parts up to its depth, then the new number,
// then zeros. With parent 3.1.0.0.0, parentDepth 1, maxDepth 4 and number 2 the result is
// 3.1.2.0.0. Parts the parent lacks become 0.
std::string GeneChildNodeLabel(const std::vector<std::string>& parentParts, int parentDepth, int maxDepth, int number) {
  std::string label;
  for (int i = 0; i <= maxDepth; ++i) {
    if (i) label += ".";
    if (i <= parentDepth)
      label += i < static_cast<int>(parentParts.size()) ? parentParts[static_cast<std::size_t>(i)] : "0";
    else if (i == parentDepth + 1)
      label += itos(number);
    else
      label += "0";
  }
  return label;
}

// Root 3 with number 1 gives 301, and 301 at depth 1 with number 2 gives 301.002. The fixed width
// makes text order equal number order and keeps one sibling's label from being a prefix of
// another's, on which the LIKE searches depend. Numbers must therefore stay within two digits
// below the root and three digits further down.
std::string GeneChildFullNodeLabel(const std::string& parentFullNodeLabel, int parentDepth, int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, parentDepth == 0 ? "%02d" : ".%03d", number);
  return parentFullNodeLabel + digits;
}

// Returns 1 with tree filled, or 0 when the connection, the query or the look-up of the id fails,
// in which case tree is unchanged. It leaves db open for the caller to go on with.
int ReadGeneTree(CDatabase& db, int treeId, SGeneTree& tree) {
  const StoreSession s = StoreSession::Current();
  if (!OpenSession(db, s)) return 0;
  Rows rows;
  if (!ReadRows(db, Fmt("SELECT Type, Name, MaxDepth FROM &1.tblGeneTree WHERE NumericId = " + itos(treeId), s),
                rows) ||
      rows.empty())
    return 0;
  tree.NumericId = treeId;
  tree.Type = rows[0][0];
  tree.Name = rows[0][1];
  tree.MaxDepth = std::atoi(rows[0][2].c_str());
  ledgerin::GetTimestamp(s.databases, kGeneTreeStats, itos(treeId), tree.Timestamp);
  return 1;
}

int CreateGeneTree(const std::string& name, SGeneTree& tree) {
  const StoreSession s = StoreSession::Current();
  CDatabase db;
  if (!OpenSession(db, s) || !db.BeginTrans()) return 0;
  // The id is drawn on the same connection inside the transaction, so a later rollback covers the
  // counter too.
  const long id = ledgerin::GetNextIndex(db.hdbc(), "NumGeneTrees", 1, s.databases);
  if (id == 0) {
    db.Rollback();
    return 0;
  }
  // Callers pass LastError(db) as the argument, so the message is read before the rollback runs.
  auto fail = [&](const std::string& error) {
    db.Rollback();
    shared::Error("Error inserting type: " + error);
    return 0;
  };
  // Read-only trees count too: the subtree statements select by label
  // alone, so no two trees may share a type.
  Rows rows;
  std::string error;
  if (!ReadRows(db, Fmt("SELECT Type from &1.tblGeneTree ORDER BY Type DESC ", s), rows, &error)) return fail(error);
  std::set<int> used;
  for (const auto& row : rows) used.insert(std::atoi(row[0].c_str()));
  // Takes the lowest free type: with 1, 2 and 4 in use the new tree gets 3. If all types up to
  // kGeneTreeTypes are in use, the result is -1, which the caller can tell from 0 for a failure.
  int type = 1;
  while (type <= kGeneTreeTypes && used.count(type)) ++type;
  if (type > kGeneTreeTypes) {
    db.Rollback();
    return -1;
  }
  SGeneTree made;
  made.NumericId = static_cast<int>(id);
  made.Name = name;
  made.Type = itos(type);
  made.MaxDepth = kGeneMaxDepth;
  if (!db.ExecuteSQL(Fmt("INSERT INTO &1.tblGeneTree (NumericId, Type, Name, MaxDepth) VALUES ( " + itos(made.NumericId) +
                             ",'" + made.Type + "','" + Quoted(name) + "', " + "4" + ")",
                         s)))
    return fail(LastError(db));
  if (!ledgerin::InsertTimestamp(db.hdbc(), s.databases, kGeneTreeStats, itos(made.NumericId), 1, made.Timestamp) ||
      !db.CommitTrans()) {
    db.Rollback();
    return 0;
  }
  // The caller's tree is filled only after the commit, so a failed attempt leaves it as it was.
  tree = made;
  return made.NumericId;
}

// Deletes a tree with its nodes, their genes and all their stamps, or nothing at all. Returns 1 on
// success, -1 for a read-only tree, kStampDatabaseError when the node ids cannot be read and 0 for
// other failures.
int DeleteGeneTree(int treeId) {
  if (treeId < 0) return -1;
  const StoreSession s = StoreSession::Current();
  CDatabase db;
  if (!OpenSession(db, s) || !db.BeginTrans()) return 0;
  const std::string id = itos(treeId);
  Rows rows;
  if (!ReadRows(db, Fmt("SELECT NumericID FROM &1.tblGeneTreeNode where TreeID = " + id, s), rows)) {
    db.Rollback();
    return ledgerin::kStampDatabaseError;
  }
  // The node ids are collected while the nodes still exist, since the stamp rows are deleted by
  // these ids.
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row[0]);
  if (ledgerin::DeleteMultiTimestamp(db.hdbc(), s.databases, kGeneNodeStats, ids, "NumericID") != 1 ||
      ledgerin::DeleteTimestamp(db.hdbc(), s.databases, kGeneTreeStats, id, "NumericID") != 1) {
    db.Rollback();
    return 0;
  }
  // The order matters: the first statement finds the gene rows through tblGeneTreeNode, so the
  // nodes can go only after it, and the tree's own row goes last.
  for (const std::string& sql :
       {"DELETE FROM &1.tblGeneTreeNodeDtls WHERE NodeId IN  (SELECT NumericId FROM &1.tblGeneTreeNode WHERE TreeID = " +
            id + ")",
        "DELETE FROM &1.tblGeneTreeNode where TreeID = " + id, "DELETE FROM &1.tblGeneTree where Numericid = " + id}) {
    if (!db.ExecuteSQL(Fmt(sql, s))) {
      const std::string error = LastError(db);
      db.Rollback();
      shared::Error(error);
      return 0;
    }
  }
  if (!db.CommitTrans()) {
    const std::string error = LastError(db);
    db.Rollback();
    shared::Error(error);
    return 0;
  }
  return 1;
}

// Adds a child under parent and returns its id. Other results: -1 for a read-only tree or a parent
// that holds genes, -2 when the tree has no room in depth or in child numbers, -3 when the stamp
// step asks for a refresh, kStampChanged when it is refused, and 0 for a failure. The checks
// before BeginTrans change nothing, so their returns need no rollback.
int CreateNode(const SGeneTreeNode& parent, SGeneTreeNode& node, CTimestamp& treeStamp) {
  if (parent.TreeID < 0) return -1;
  const StoreSession s = StoreSession::Current();
  CDatabase db;
  SGeneTree tree;
  if (!ReadGeneTree(db, parent.TreeID, tree)) return 0;
  std::vector<std::string> parts;
  int depth = 0;
  if (!SplitNodeLabel(parent.NodeLabel, parts, depth)) depth = 0;
  // The child would lie at depth + 1, so a parent already at MaxDepth cannot take one. With
  // MaxDepth 4, a parent at depth 3 still can and one at depth 4 cannot.
  if (tree.MaxDepth <= depth) return -2;

  const long genes = CountOf(db, Fmt("SELECT COUNT(*) From &1.tblGeneTreeNodeDtls, &1.tblGeneTreeNode WHERE Numericid = "
                                     "NodeId And NumericId = " +
                                         itos(parent.NumericId),
                                     s));
  if (genes < 0) return 0;
  // Genes hang on terminal nodes only, so a node that has some must not get children.
  if (genes > 0) return -1;

  // In LIKE each underscore stands for exactly one character, so the pattern finds direct children
  // and no deeper ones: 3__ matches 301 but not 301.002, and 301.___ matches 301.002. A full label
  // of one character is the root's. RTRIM removes trailing blanks that would spoil the exact
  // length.
  const std::string pattern = LabelLiteral(parent.FullNodeLabel) + (parent.FullNodeLabel.size() == 1 ? "__" : ".___");
  Rows rows;
  if (!ReadRows(db,
                Fmt("SELECT NodeLabel from &1.tblGeneTreeNode where RTRIM(FullNodeLabel) LIKE '" + pattern + "'" +
                        " ORDER BY FullNodeLabel DESC",
                    s),
                rows))
    return 0;
  // The descending order puts the highest sibling first. After 301, 302 and 304 the next number is
  // 5; the gap at 3 is not filled.
  const int number = GeneChildNumber(rows.empty() ? std::string() : rows[0][0]);
  if (!GeneChildNumberFits(number, depth)) return -2;

  const std::string nodeLabel = GeneChildNodeLabel(parts, depth, tree.MaxDepth, number);

  auto exception = [&] {
    const std::string error = LastError(db);
    db.Rollback();
    shared::Error("CreateNode Database error: " + error);
    return 0;
  };
  if (!db.BeginTrans()) return exception();
  const int step = RunStampStep(db, s, {kGeneTreeStats, parent.TreeID, false, true, {}}, treeStamp);
  if (step == kStepRefresh) return -3;
  if (step == kStepRefused) return ledgerin::kStampChanged;
  if (step == kStepFailed) {
    shared::Error(kStampUpdateFailed);
    return 0;
  }
  const long id = ledgerin::GetNextIndex(db.hdbc(), "NumGeneTreeNodes", 1, s.databases);
  if (id == 0) {
    db.Rollback();
    return 0;
  }
  // The child starts as a copy of node, so what the caller entered is kept, and node itself
  // changes only after the commit.
  SGeneTreeNode child = node;
  shared::Trim(child.Description);
  child.NumericId = static_cast<int>(id);
  child.TreeID = parent.TreeID;
  child.NodeLabel = nodeLabel;
  child.FullNodeLabel = GeneChildFullNodeLabel(parent.FullNodeLabel, depth, number);
  if (!db.ExecuteSQL(Fmt("INSERT INTO &1.tblGeneTreeNode (NumericId, NodeLabel, TreeID, FullNodeLabel, Description) "
                         "VALUES ( " +
                             itos(child.NumericId) + ", '" + LabelLiteral(child.NodeLabel) + "'," +
                             itos(child.TreeID) + ",'" + LabelLiteral(child.FullNodeLabel) + "','" +
                             Quoted(child.Description) + "')",
                         s)))
    return exception();
  if (!ledgerin::InsertTimestamp(db.hdbc(), s.databases, kGeneNodeStats, itos(child.NumericId), 1, child.Timestamp) ||
      !db.CommitTrans()) {
    db.Rollback();
    return 0;
  }
  node = child;
  return child.NumericId;
}

int UpdateNode(SGeneTreeNode& node, CTimestamp& treeStamp) {
  const StoreSession s = StoreSession::Current();
  CDatabase db;
  if (!OpenSession(db, s) || !db.BeginTrans()) return ledgerin::kStampDatabaseError;
  // The stamp step works on a copy, so the caller's tree stamp moves on only when the update has
  // been committed.
  CTimestamp stamp = treeStamp;
  // StepOutcome turns the step's result into a return code; zero means go on, anything else is
  // handed to the caller.
  if (const int stopped =
          StepOutcome(RunStampStep(db, s, {kGeneTreeStats, node.TreeID, false, true, {}}, stamp), kStampUpdateFailed))
    return stopped;
  shared::Trim(node.Description);
  if (!db.ExecuteSQL(Fmt("UPDATE &1.tblGeneTreeNode SET NodeLabel ='" + LabelLiteral(node.NodeLabel) +
                             "',TreeID = " + itos(node.TreeID) + ", FullNodeLabel = '" +
                             LabelLiteral(node.FullNodeLabel) + "', Description = '" + Quoted(node.Description) +
                             "' WHERE NumericId = " + itos(node.NumericId),
                         s)) ||
      !db.CommitTrans()) {
    const std::string error = LastError(db);
    db.Rollback();
    shared::Error("Database Error: " + error);
    return ledgerin::kStampDatabaseError;
  }
  treeStamp = stamp;
  return 1;
}

// Deletes a node with everything below it. Returns 1 on success, -1 for a read-only node, -2 when
// the subtree contains a read-only node, and otherwise a code from the stamp step, the commit or
// kStampDatabaseError. The caller's treeStamp changes only after a successful commit.
int DeletePFNode(const SGeneTreeNode& node, CTimestamp& treeStamp) {
  if (node.NumericId < 0) return -1;
  const StoreSession s = StoreSession::Current();
  CDatabase db;
  if (!OpenSession(db, s)) return ledgerin::kStampDatabaseError;
  const std::string label = LabelLiteral(node.FullNodeLabel);
  // The prefix matches the node itself and its descendants: 301% finds 301 and 301.002. The
  // subtree goes as a whole or not at all, so one node with a negative id stops the deletion.
  const long readOnly = CountOf(
      db, Fmt("SELECT COUNT(*) from &1.tblGeneTreeNode WHERE FullNodeLabel LIKE '" + label + "%' AND NumericId < 0", s));
  if (readOnly < 0) return ledgerin::kStampDatabaseError;
  if (readOnly > 0) return -2;

  if (!db.BeginTrans()) return ledgerin::kStampDatabaseError;
  CTimestamp stamp = treeStamp;
  if (const int stopped =
          StepOutcome(RunStampStep(db, s, {kGeneTreeStats, node.TreeID, false, true, {}}, stamp), kStampUpdateFailed))
    return stopped;
  // The gene rows and the nodes are both deleted through this subquery on tblGeneTreeNode, so the
  // nodes must go last; once they are gone, the subquery finds nothing.
  const std::string subtree =
      "(SELECT NumericId FROM &1.tblGeneTreeNode GeneTreeNode WHERE FullNodeLabel LIKE '" + label + "%')";
  if (!db.ExecuteSQL(Fmt("DELETE from &1.tblGeneTreeNodeDtls where NodeId IN " + subtree, s))) {
    db.Rollback();
    return ledgerin::kStampDatabaseError;
  }
  // The stamp rows of every node that goes, so that none outlives its node.
  Rows rows;
  if (!ReadRows(db, Fmt("SELECT NumericId FROM &1.tblGeneTreeNode WHERE FullNodeLabel LIKE '" + label + "%'", s),
                rows)) {
    db.Rollback();
    return ledgerin::kStampDatabaseError;
  }
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row[0]);
  if (ledgerin::DeleteMultiTimestamp(db.hdbc(), s.databases, kGeneNodeStats, ids, "NumericID") != 1) {
    db.Rollback();
    shared::Error("Failed to delete tree.  DeletePFNode::DeleteTimestamp");
    return ledgerin::kStampDatabaseError;
  }
  if (!db.ExecuteSQL(Fmt("DELETE from &1.tblGeneTreeNode WHERE NumericId IN " + subtree, s))) {
    db.Rollback();
    return ledgerin::kStampDatabaseError;
  }
  const int committed = Commit(db);
  if (committed == 1) treeStamp = stamp;
  return committed;
}

// Despite the name the result is a yes or no: 1 when the node has no children, 0 when it has some,
// -1 when the database could not be asked. The point in the pattern leaves out the node itself, so
// for 301 only labels such as 301.002 count.
int CountChildNodes(const SGeneTreeNode& node) {
  const StoreSession s = StoreSession::Current();
  CDatabase db;
  if (!OpenSession(db, s)) return -1;
  std::string error;
  const long children = CountOf(db,
                                Fmt("SELECT COUNT(*) FROM &1.tblGeneTreeNode where FullNodeLabel LIKE '" +
                                        LabelLiteral(node.FullNodeLabel) + ".%'",
                                    s),
                                &error);
  if (children < 0) {
    shared::Error("Query error: " + error);
    return -1;
  }
  return children == 0 ? 1 : 0;
}

// Writes the ids of the node and its descendants as a list for an IN clause, such as 12,15,19.
// When no node matches, the list is NULL, because empty parentheses are not valid SQL while IN
// (NULL) matches nothing. On failure it returns 0 and leaves ids alone.
int SubtreeNodeIds(const SGeneTreeNode& node, std::string& ids) {
  const StoreSession s = StoreSession::Current();
  CDatabase db;
  if (!OpenSession(db, s)) return 0;
  Rows rows;
  if (!ReadRows(db,
                Fmt("SELECT NumericId FROM &1.tblGeneTreeNode WHERE FullNodeLabel LIKE '" +
                        LabelLiteral(node.FullNodeLabel) + "%' ",
                    s),
                rows))
    return 0;
  std::string joined;
  for (const auto& row : rows) {
    if (!joined.empty()) joined += ",";
    joined += row[0];
  }
  ids = joined.empty() ? "NULL" : joined;
  return 1;
}

// Replaces all genes of the node with geneIds, so the list must be complete; an empty one removes
// every gene. Returns 1 after the commit, with the new stamp in node.
int SaveNodeGenes(SGeneTreeNode& node, const std::vector<long>& geneIds) {
  const StoreSession s = StoreSession::Current();
  CDatabase db;
  if (!OpenSession(db, s) || !db.BeginTrans()) return ledgerin::kStampDatabaseError;
  CTimestamp stamp = node.Timestamp;
  const int step = RunStampStep(db, s, {kGeneNodeStats, node.NumericId, true, true, {}}, stamp);
  // On a refresh the connection is closed, and node gets the stamp now in the database, which
  // ControlsToDB copies into its record.
  if (step == kStepRefresh) {
    db.Close();
    ledgerin::GetTimestamp(s.databases, kGeneNodeStats, itos(node.NumericId), node.Timestamp);
    return ledgerin::kStampChanged;
  }
  if (step == kStepRefused) return ledgerin::kStampChanged;
  if (step == kStepFailed) {
    shared::Error(kStampUpdateFailed);
    return ledgerin::kStampDatabaseError;
  }
  const std::string id = itos(node.NumericId);
  // Fmt runs once for the part common to all rows, and the loop adds only the two numbers.
  const std::string insert = Fmt("INSERT  INTO &1.tblGeneTreeNodeDtls (NodeId, GeneId)  VALUES ( ", s);
  // The inserts travel in batches of one round trip each, inside the
  // transaction; a batch that fails fails the save.
  constexpr std::size_t kBatch = 2000;
  auto write = [&] {
    if (!db.ExecuteSQL(Fmt("DELETE FROM &1.tblGeneTreeNodeDtls WHERE NodeId = " + id, s))) return false;
    std::string batch;
    std::size_t inBatch = 0;
    for (long gene : geneIds) {
      // A separator goes before each statement but the first of a batch. With 5000 genes the loop
      // sends two batches of 2000 and the last line of write sends the remaining 1000.
      if (inBatch) batch += ";";
      batch += insert + id + ", " + std::to_string(gene) + " ) ";
      if (++inBatch == kBatch) {
        if (!db.ExecuteBatch(batch)) return false;
        batch.clear();
        inBatch = 0;
      }
    }
    // When the number of genes is zero or a multiple of kBatch, nothing is left over and no empty
    // batch is sent.
    return inBatch == 0 || db.ExecuteBatch(batch);
  };
  if (!write() || !db.CommitTrans()) {
    const std::string error = LastError(db);
    db.Rollback();
    shared::Error("TreeDlg::ControlsToDB() : " + error);
    return ledgerin::kStampDatabaseError;
  }
  node.Timestamp = stamp;
  return 1;
}

// Finds the nodes that hold a gene: in all trees for treeId 0, in one editable tree for a positive
// id, in one read-only tree for a negative id. Returns the number of matches, 0 also when a query
// fails, and kStampDatabaseError when no connection can be opened.
int FindGeneNodes(long geneId, int treeId, std::vector<SGeneMatch>& matches) {
  matches.clear();
  const StoreSession s = StoreSession::Current();
  CDatabase db;
  if (!OpenSession(db, s)) return ledgerin::kStampDatabaseError;
  const std::string gene = std::to_string(geneId);
  const std::string tree = itos(treeId);
  std::vector<std::string> queries;
  if (treeId == 0) {
    // Editable and read-only trees keep their genes in different tables, so two queries run. The
    // matches are sorted by label within each query, with those of the editable tables first.
    queries = {"SELECT GeneTreeNode.NumericId, GeneTreeNode.TreeId  FROM &1.tblGeneTreeNode  GeneTreeNode, "
               "&1.tblGeneTreeNodeDtls  WHERE NodeId = GeneTreeNode.NumericId AND GeneId = " +
                   gene + " ORDER BY FullNodeLabel ",
               "SELECT TreeNode.NumericId, TreeNode.TreeId FROM &1.tblGeneTreeNode TreeNode , &1.tblROGeneTreeNodeDtls "
               "ROGeneTreeNodeDtls, &1.tblSequenceHit SequenceHit WHERE NodeId = TreeNode.NumericId AND "
               "SequenceHit.HitId = ROGeneTreeNodeDtls.HitId AND GeneId = " +
                   gene + " ORDER BY FullNodeLabel "};
  } else if (treeId > 0) {
    // The tree id is selected as a constant, so every query yields the same two columns, node and
    // tree, for the loop below.
    queries = {"SELECT TreeNode.NumericId, " + tree +
               " FROM &1.tblGeneTreeNode TreeNode,&1.tblGeneTreeNodeDtls WHERE NodeId = TreeNode.NumericId AND GeneId = " +
               gene + " AND TreeNode.TreeId = " + tree + " ORDER BY FullNodeLabel "};
  } else {
    queries = {"SELECT N.NumericId, N.TreeId FROM &1.tblGeneTreeNode N, &1.tblROGeneTreeNodeDtls rognd, "
               "&1.tblSequenceHit s WHERE rognd.NodeId = N.NumericId AND s.HitId = rognd.HitId AND s.Type = 1  AND "
               "s.GeneId = " +
               gene + " AND N.TreeId = " + tree + " ORDER BY FullNodeLabel "};
  }
  for (const std::string& sql : queries) {
    Rows rows;
    std::string error;
    if (!ReadRows(db, Fmt(sql, s), rows, &error)) {
      if (!error.empty()) shared::Error("Database error: " + error);
      // Matches already collected from the first query are dropped, so the caller does not get
      // half a result.
      matches.clear();
      return 0;
    }
    for (const auto& row : rows) matches.push_back({std::atoi(row[0].c_str()), std::atoi(row[1].c_str())});
  }
  return static_cast<int>(matches.size());
}

std::string GeneTreeListSql(int mode) {
  if (mode == 0) return "SELECT NumericId, Name FROM &1.tblGeneTree ORDER BY NumericId ASC";
  if (mode == 1) return "SELECT NumericId, Name FROM &1.tblGeneTree ORDER BY Name";
  // Any other mode leaves out the read-only trees, whose ids are negative.
  return "SELECT NumericId, Name FROM &1.tblGeneTree WHERE NumericId > 0 ORDER BY Name";
}

std::string GeneTreeNodesSql(int treeId) {
  // Sorting by FullNodeLabel puts a parent before its descendants, as 301 comes before 301.002 and
  // that before 302.
  return "SELECT NumericId, NodeLabel, TreeId, FullNodeLabel, Description FROM &1.tblGeneTreeNode WHERE TreeId = " +
         itos(treeId) + " ORDER BY FullNodeLabel";
}

// Both statements select the same five columns in the same order, so the gene list can treat their
// rows alike. In a read-only tree a node refers to sequence hits rather than genes, and the gene
// is reached through tblSequenceHit. ids goes into the IN list unchanged and must not be empty;
// SubtreeNodeIds supplies NULL for that case.
std::string NodeGenesSql(const std::string& ids, bool readOnlyTree) {
  if (!readOnlyTree)
    return "SELECT Gene.NumericId, GeneTreeNode.NodeLabel, Gene.Name, Gene.CloneID, Gene.CloneSrcID "
           "FROM &1.tblGene Gene, &1.tblGeneTreeNodeDtls GeneTreeNodeDtls, &1.tblGeneTreeNode GeneTreeNode WHERE "
           "GeneTreeNode.NumericId IN ( " +
           ids + ")  AND GeneId = Gene.NumericId AND NodeId = GeneTreeNode.NumericId ";
  return "SELECT Gene.NumericId, GeneTreeNode.NodeLabel, Gene.Name, Gene.CloneID, Gene.CloneSrcID "
         "FROM &1.tblROGeneTreeNodeDtls t1, &1.tblGeneTreeNode GeneTreeNode,&1.tblSequenceHit SequenceHit, &1.tblGene "
         "Gene WHERE NodeId = GeneTreeNode.NumericId AND GeneTreeNode.NumericId IN ( " +
         ids + " ) AND SequenceHit.HitId = t1.HitId AND GeneId = Gene.NumericId AND SequenceHit.Type = 1 ";
}

}  // namespace hierarchy
