#pragma once
// The store of project hierarchies: the records of one tree and one node,
// every write with its change-stamp step, and the window's reading
// statements. Every operation opens a connection of its own with the
// session's connect string (time-out 300 s) and closes it again; a write is
// one transaction, rolled back whole on any failure.

#include <string>
#include <vector>

#include "common/Ledgerin.h"

namespace hierarchy {

struct SObjectTree {
  int NumericId = 0;
  std::string Name;
  std::string Type;
  int MaxDepth = 0;
  ledgerin::CTimestamp Stamp;
};

struct SObjectTreeNode {
  int NumericId = 0;
  std::string NodeLabel;
  int TreeId = 0;
  std::string FullNodeLabel;
  std::string Description;
  std::string Barcode;
  ledgerin::CTimestamp Stamp;
};

// Member object types of tblObjectTreeNodeDtls.
enum MemberType : int { kPlateMember = 1, kSlideMember = 2, kSampleMember = 3 };

struct MemberKey {
  int objectId = 0;
  int objectType = 0;
};

// Results shared by the operations.
enum : int {
  kStoreFailed = 0,
  kStoreRefreshed = -3,  // CreateNode: the user chose Refresh
};

inline constexpr const char* kTreeStats = "tblObjectTreeStats";
inline constexpr const char* kNodeStats = "tblObjectTreeNodeStats";

// 1 with the tree (trimmed texts, stamp); 0 when it cannot be read.
int ReadTree(int treeId, SObjectTree& tree);
// The new tree's id, with its stamp in *stamp when given; -1 when every type
// is taken (nothing written); 0 on failure.
int CreateTree(const std::string& name, ledgerin::CTimestamp* stamp = nullptr);
// 1 with the new child's labels and number; -1 the parent holds members or
// its tree is read-only; -2 the depth or numbering limit; 0 on failure.
int ComputeChildLabel(const SObjectTreeNode& parent, SObjectTreeNode& child, std::vector<std::string>& parts,
                      int& next);
// The new node's id (node filled in); -1, -2 as above; -3 refreshed; -202
// the hierarchy is held for release; 0 on failure. node.Description is the
// new node's description.
int CreateNode(const SObjectTreeNode& parent, SObjectTreeNode& node, ledgerin::CTimestamp& treeStamp);
// 1 without children, 0 with, -1 on failure.
int IsTerminalNode(const SObjectTreeNode& node);
// 1; -202 changed elsewhere or held; -201 database error.
int UpdateNode(SObjectTreeNode& node, ledgerin::CTimestamp& treeStamp);
// The node with its subtree. siteIs05: the experiment rows go too. 1; -1 a
// read-only node; -2 read-only descendants; -202; -201; 0.
int DeleteNode(const SObjectTreeNode& node, ledgerin::CTimestamp& treeStamp, bool siteIs05);
// The node's members replaced by the list, under the node's stamp (which
// the node takes over on success). 1; -202 refreshed; -201; 0.
int ControlsToDB(SObjectTreeNode& node, const std::vector<MemberKey>& members);
// Moves the cut node's subtree under the new parent with newLabel as the
// cut node's FullNodeLabel. 1; -202 refreshed; -201; 0.
int ReplaceFullNodeLabels(const SObjectTreeNode& cut, const SObjectTreeNode& newParent, const std::string& newLabel,
                          const std::vector<int>& subtreeIds, ledgerin::CTimestamp& treeStamp);
// The ids of the node and its descendants in FullNodeLabel order.
std::vector<int> CollectSubtreeIds(const SObjectTreeNode& node);

// The window's reading statements (owner placeholders still in).
std::string VisibleHierarchiesSql(int userId);
std::string TreeNodesSql(int treeId);
std::string SampleMembersSql(const std::string& subtreeLabel);
std::string PlateMembersSql(const std::string& subtreeLabel);
std::string SlideMembersSql(const std::string& subtreeLabel);
std::string SlideSamplesSql(const std::string& slideSet);
std::string SlideByBarcodeSql(const std::string& barcode);

// The session's connect string and customer database list.
struct StoreSession {
  std::string connect;
  std::string databases;
  static StoreSession Current();
};

}  // namespace hierarchy
