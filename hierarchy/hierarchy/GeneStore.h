#pragma once
// The store of gene hierarchies: trees of numbered nodes whose terminal
// nodes hold genes. Every operation opens a connection of its own with the
// session's connect string (time-out 300 s) and closes it again; a write is
// one transaction whose first step is the change-stamp check of the tree
// (structure) or of the node (its genes).

#include <string>
#include <vector>

#include "common/Ledgerin.h"

namespace shared {
class CDatabase;
}

namespace hierarchy {

struct SGeneTree {
  int NumericId = 0;
  std::string Name;
  std::string Type;
  int MaxDepth = 0;
  ledgerin::CTimestamp Timestamp;
};

struct SGeneTreeNode {
  int NumericId = 0;
  std::string NodeLabel;
  int TreeID = 0;
  std::string FullNodeLabel;
  std::string Description;
  ledgerin::CTimestamp Timestamp;
};

inline constexpr const char* kGeneTreeStats = "tblGeneTreeStats";
inline constexpr const char* kGeneNodeStats = "tblGeneTreeNodeStats";
inline constexpr int kGeneMaxDepth = 4;
inline constexpr int kGeneTreeTypes = 9;

// The in-memory root of a tree: id 0, both labels the type, the name as
// its description.
SGeneTreeNode GeneRoot(const SGeneTree& tree);

// Opens db (left open for the caller); 1 with the tree, 0 when not found
// or on failure (nothing shown).
int ReadGeneTree(shared::CDatabase& db, int treeId, SGeneTree& tree);
// The new tree's id (tree filled in); -1 when all nine types are taken; 0
// on failure.
int CreateGeneTree(const std::string& name, SGeneTree& tree);
// 1; -1 a read-only tree; 0 on failure; -201 listing its nodes failed.
int DeleteGeneTree(int treeId);
// The new node's id (node filled in; its Description set by the caller);
// -1 the parent holds genes or its tree is read-only; -2 no deeper level or
// no free number; -3 refreshed after a conflict; -202 a release lock was
// not confirmed; 0 on failure. treeStamp advances on success.
int CreateNode(const SGeneTreeNode& parent, SGeneTreeNode& node, ledgerin::CTimestamp& treeStamp);
// 1; -202 refresh required; -201 failure.
int UpdateNode(SGeneTreeNode& node, ledgerin::CTimestamp& treeStamp);
// The node with its subtree: 1; -1 read-only node; -2 a read-only node
// below it; -202 refresh required; -201 failure.
int DeletePFNode(const SGeneTreeNode& node, ledgerin::CTimestamp& treeStamp);
// 1 when no node lies below it, 0 when one does, -1 on failure.
int CountChildNodes(const SGeneTreeNode& node);
// 1 with the comma-separated ids of the node and its subtree ("NULL" when
// none); 0 on failure.
int SubtreeNodeIds(const SGeneTreeNode& node, std::string& ids);
// 1 with the dot-separated parts and the depth; 0 for an empty label.
int SplitNodeLabel(const std::string& label, std::vector<std::string>& parts, int& depth);

// The label rules of a new child: its number after the NodeLabel of the
// highest-numbered sibling (empty: the first child), whether that number
// fits under a parent of that depth (99 under the root, 999 elsewhere), and
// its two labels.
int GeneChildNumber(const std::string& lastSiblingNodeLabel);
bool GeneChildNumberFits(int number, int parentDepth);
std::string GeneChildNodeLabel(const std::vector<std::string>& parentParts, int parentDepth, int maxDepth, int number);
std::string GeneChildFullNodeLabel(const std::string& parentFullNodeLabel, int parentDepth, int number);

// The node's genes replaced by the list under the node's stamp (Overwrite
// offered). 1 saved (stamp advanced); -202 refreshed (the record holds the
// stamp now stored) or a lock refused; -201 failure, the stored genes kept.
int SaveNodeGenes(SGeneTreeNode& node, const std::vector<long>& geneIds);

struct SGeneMatch {
  int nodeId = 0;
  int treeId = 0;
};
// The nodes holding the gene: in every tree (treeId 0), or in one. The
// count; 0 when none or the query fails; -201 without a connection.
int FindGeneNodes(long geneId, int treeId, std::vector<SGeneMatch>& matches);

// The window's reading statements (owner placeholders still in).
std::string GeneTreeListSql(int mode);
std::string GeneTreeNodesSql(int treeId);
std::string NodeGenesSql(const std::string& ids, bool readOnlyTree);

}  // namespace hierarchy
