/*
 * Writes gene trees, nodes and gene lists straight into the tables with SQL and reads them back,
 * so a test can set up a hierarchy without going through the store's own create calls. A tree or
 * node is inserted together with its stamp row, which the readers here then load into the record's
 * Timestamp. GeneTreeOf reads through the store, GeneRootOf builds on it, and GeneNode parses a
 * joined row itself. SetUp empties the tables first, so tests can reuse fixed ids.
 */
#include "GeneFixture.h"

#include <cstdlib>

#include "common/Shared.h"

namespace hierarchy::test {

// Deletes all of the user's privilege rows first, whatever their object, then adds back those
// asked for; with both flags false the user ends up with none.
void GrantGeneRights(bool writeAccess, bool editHierarchy, int userId) {
  std::string sql = "DELETE FROM kivconfig.tblPrivileges WHERE UserID = " + std::to_string(userId) + ";";
  if (writeAccess) sql += "INSERT INTO kivconfig.tblPrivileges VALUES (" + std::to_string(userId) + ", 4961);";
  if (editHierarchy) sql += "INSERT INTO kivconfig.tblPrivileges VALUES (" + std::to_string(userId) + ", 4963);";
  Sql(sql);
}

// Type and name go into the SQL literals as they are, so they must not hold a bare apostrophe.
void AddGeneTree(int id, const std::string& type, const std::string& name, int maxDepth) {
  Sql("INSERT INTO cust01.tblGeneTree (NumericId, Type, Name, MaxDepth) VALUES (" + std::to_string(id) + ", '" + type +
      "', '" + name + "', " + std::to_string(maxDepth) +
      "); INSERT INTO cust01.tblGeneTreeStats (NumericID, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, Tag) "
      "VALUES (" +
      std::to_string(id) + ", 1, localtimestamp(3), 1, localtimestamp(3), 0)");
}

// The first character is the tree's type and each dotted part after it becomes a plain number.
// With maxDepth 4, "301.001" splits into 3, 01 and 001, giving "3.1.1" and, padded, "3.1.1.0.0".
// The label must not be empty.
void AddGeneNode(int id, int treeId, const std::string& fullLabel, const std::string& description, int maxDepth) {
  std::string nodeLabel(1, fullLabel[0]);
  int parts = 0;
  if (fullLabel.size() > 1) {
    const std::string rest = fullLabel.substr(1);
    std::size_t start = 0;
    while (start < rest.size()) {
      std::size_t point = rest.find('.', start);
      if (point == std::string::npos) point = rest.size();
      // atoi drops the leading zeros, so "001" becomes 1.
      nodeLabel += "." + std::to_string(std::atoi(rest.substr(start, point - start).c_str()));
      ++parts;
      start = point + 1;
    }
  }
  for (; parts < maxDepth; ++parts) nodeLabel += ".0";
  Sql("INSERT INTO cust01.tblGeneTreeNode (NumericId, NodeLabel, TreeID, FullNodeLabel, Description) VALUES (" +
      std::to_string(id) + ", '" + nodeLabel + "', " + std::to_string(treeId) + ", '" + fullLabel + "', '" +
      description +
      "'); INSERT INTO cust01.tblGeneTreeNodeStats (NumericID, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, "
      "Tag) VALUES (" +
      std::to_string(id) + ", 1, localtimestamp(3), 1, localtimestamp(3), 0)");
}

void AddNodeGenes(int nodeId, const std::vector<int>& genes) {
  std::string sql;
  for (int gene : genes)
    sql += "INSERT INTO cust01.tblGeneTreeNodeDtls (NodeId, GeneId) VALUES (" + std::to_string(nodeId) + ", " +
           std::to_string(gene) + ");";
  Sql(sql);
}

void AddReadOnlyGene(int nodeId, int geneId, int hitType) {
  // Gene 4 with type 1 gives the hit "H4T1". The same gene may be put on several nodes: the hit
  // row is then already there and only the node link is added.
  const std::string hit = "H" + std::to_string(geneId) + "T" + std::to_string(hitType);
  Sql("INSERT INTO cust01.tblSequenceHit (GeneID, HitID, Type) VALUES (" + std::to_string(geneId) + ", '" + hit +
      "', " + std::to_string(hitType) + ") ON CONFLICT DO NOTHING; INSERT INTO cust01.tblROGeneTreeNodeDtls (HitID, "
      "NodeId) VALUES ('" +
      hit + "', " + std::to_string(nodeId) + ")");
}

SGeneTreeNode GeneNode(int id) {
  const std::string row =
      Sql("SELECT NumericId || '|' || NodeLabel || '|' || TreeID || '|' || FullNodeLabel || '|' || Description FROM "
          "cust01.tblGeneTreeNode WHERE NumericId = " +
          std::to_string(id));
  SGeneTreeNode node;
  std::vector<std::string> f;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = row.find('|', start);
    // The last field has no bar after it and runs to the end of the row. A bar inside the
    // description would cut it short, since only the fifth field is used.
    f.push_back(row.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  // An incomplete row returns the default node, with no stamp loaded.
  if (f.size() < 5) return node;
  node.NumericId = std::atoi(f[0].c_str());
  node.NodeLabel = f[1];
  node.TreeID = std::atoi(f[2].c_str());
  node.FullNodeLabel = f[3];
  node.Description = f[4];
  ledgerin::GetTimestamp("Cust01", kGeneNodeStats, std::to_string(id), node.Timestamp);
  return node;
}

SGeneTree GeneTreeOf(int treeId) {
  SGeneTree tree;
  shared::CDatabase db;
  // A failed read marks the test as failed but does not stop it; the caller still gets the tree as
  // it stands.
  EXPECT_EQ(ReadGeneTree(db, treeId, tree), 1) << treeId;
  return tree;
}

SGeneTreeNode GeneRootOf(int treeId) {
  return GeneRoot(GeneTreeOf(treeId));
}

std::string NodeGenes(int nodeId) {
  // string_agg over no rows is NULL, which the tests expect to see as an empty string.
  std::string out = Sql("SELECT string_agg(GeneId::text, ',' ORDER BY GeneId) FROM cust01.tblGeneTreeNodeDtls WHERE "
                        "NodeId = " +
                        std::to_string(nodeId));
  return out;
}

void GeneTest::SetUp() {
  ProjectTest::SetUp();
  Sql(R"(
DELETE FROM kivconfig.tblObjects WHERE NumericID = 4963;
INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType) VALUES (4963, 'Edit Gene Hierarchy', 2);
DELETE FROM cust01.tblGeneTree; DELETE FROM cust01.tblGeneTreeNode; DELETE FROM cust01.tblGeneTreeNodeDtls;
DELETE FROM cust01.tblGeneTreeStats; DELETE FROM cust01.tblGeneTreeNodeStats;
DELETE FROM cust01.tblROGeneTreeNodeDtls; DELETE FROM cust01.tblSequenceHit;
UPDATE cust01.tblMaxValues SET NumGeneTrees = 0, NumGeneTreeNodes = 100;
)");
  // Comes after the object row for 4963 is in place; tests start with both rights for the default
  // user.
  GrantGeneRights(true, true);
}

}  // namespace hierarchy::test
