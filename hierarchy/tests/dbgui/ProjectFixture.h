#pragma once
// The session of the store and window tests: the harness's data source as
// customer database "Cust01", user 7 with the rights a test grants, empty
// hierarchy tables, and stand-ins of the dialog library's functions that
// record their calls.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hierarchy/hierarchy/ProjectStore.h"

namespace hierarchy::test {

inline constexpr int kUser = 7;

// Rows of a query as "a|b" lines joined by "\n".
std::string Sql(const std::string& sql);
long Number(const std::string& sql);

// The session as site "01" (or another id) and the given user.
void ConfigureSession(const std::string& customerId = "01", int userId = kUser);
// Grants the user exactly these of "Write Access" and "Edit Project Hierarchy".
void GrantRights(bool writeAccess, bool editHierarchy, int userId = kUser);

// A tree row with its stamp row; type and max depth as given.
void AddTree(int id, const std::string& type, const std::string& name, int shared = 0, int maxDepth = 8);
// A node row with its stamp row; the NodeLabel comes from the full label.
void AddNode(int id, int treeId, const std::string& fullLabel, const std::string& description);
void AddMembers(int nodeId, int type, const std::vector<int>& ids);
void SetPrivilege(int treeId, int userId, int privilege);

// The records as the store reads them.
SObjectTreeNode Node(int id);
SObjectTreeNode Root(int treeId);
SObjectTree Tree(int treeId);

// The calls the stand-ins received: "PlatesDialog 12" and so on.
std::vector<std::string>& DialogCalls();
// Registers the stand-ins under a module of their own and points the
// library at it.
void InstallDialogStandIns();

// Answers the stamp dialogs: Refresh, Overwrite or Closed, in turn; each
// dialog shown is recorded by its kind.
struct StampAnswers {
  explicit StampAnswers(std::vector<int> choices);
  ~StampAnswers();
  std::vector<int> kinds;

 private:
  std::vector<int> choices_;
};

class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override;
};

}  // namespace hierarchy::test
