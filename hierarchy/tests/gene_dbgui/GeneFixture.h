#pragma once
// The gene hierarchy tests' session: the project fixture's session and
// stand-ins, empty gene hierarchy tables, the sample genes, and the rights
// "Write Access" and "Edit Gene Hierarchy" as a test grants them.

#include "ProjectFixture.h"
#include "hierarchy/hierarchy/GeneStore.h"

namespace hierarchy::test {

// Grants the user exactly these of "Write Access" and "Edit Gene Hierarchy".
void GrantGeneRights(bool writeAccess, bool editHierarchy, int userId = kUser);

// A tree row with its stamp row.
void AddGeneTree(int id, const std::string& type, const std::string& name, int maxDepth = kGeneMaxDepth);
// A node row with its stamp row; its NodeLabel from the full label, padded
// to maxDepth + 1 parts.
void AddGeneNode(int id, int treeId, const std::string& fullLabel, const std::string& description,
                 int maxDepth = kGeneMaxDepth);
void AddNodeGenes(int nodeId, const std::vector<int>& genes);
// A read-only node's gene through a sequence hit of the given type.
void AddReadOnlyGene(int nodeId, int geneId, int hitType = 1);

// The records as the store reads them.
SGeneTreeNode GeneNode(int id);
SGeneTree GeneTreeOf(int treeId);
SGeneTreeNode GeneRootOf(int treeId);

// The genes of a node, "1,2,3" in id order.
std::string NodeGenes(int nodeId);

class GeneTest : public ProjectTest {
 protected:
  void SetUp() override;
};

}  // namespace hierarchy::test
