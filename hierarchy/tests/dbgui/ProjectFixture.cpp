#include "ProjectFixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "hierarchy/hierarchy/Library.h"
#include "platform/core/Exports.h"
#include "testing/Testing.h"

namespace hierarchy::test {

std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

long Number(const std::string& sql) {
  return std::atol(Sql(sql).c_str());
}

void ConfigureSession(const std::string& customerId, int userId) {
  const auto& server = arrabel::testing::TheServer();
  ledgerin::SetDatabaseAccount(server.user, "");
  ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
  ledgerin::ConfigureLedgerin("Cust01", customerId, "/data/cust01", nullptr);
  hostrel::SetGlobalConnection(arrabel::testing::Dsn(), server.user, "");
  ledgerin::SetLogonValues(userId, 1, "tester", "Test User", "P0000000077");
}

void GrantRights(bool writeAccess, bool editHierarchy, int userId) {
  std::string sql = "DELETE FROM kivconfig.tblPrivileges WHERE UserID = " + std::to_string(userId) + ";";
  if (writeAccess) sql += "INSERT INTO kivconfig.tblPrivileges VALUES (" + std::to_string(userId) + ", 4961);";
  if (editHierarchy) sql += "INSERT INTO kivconfig.tblPrivileges VALUES (" + std::to_string(userId) + ", 4962);";
  Sql(sql);
}

void AddTree(int id, const std::string& type, const std::string& name, int shared, int maxDepth) {
  Sql("INSERT INTO cust01.tblObjectTree (NumericID, Type, Name, MaxDepth, Shared) VALUES (" + std::to_string(id) +
      ", '" + type + "', '" + name + "', " + std::to_string(maxDepth) + ", " + std::to_string(shared) +
      "); INSERT INTO cust01.tblObjectTreeStats (NumericID, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, Tag) "
      "VALUES (" +
      std::to_string(id) + ", 1, localtimestamp(3), 1, localtimestamp(3), 0)");
}

void AddNode(int id, int treeId, const std::string& fullLabel, const std::string& description) {
  std::string nodeLabel(1, fullLabel[0]);
  std::string rest = fullLabel.substr(1);
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t point = rest.find('.', start);
    if (point == std::string::npos) point = rest.size();
    nodeLabel += "." + std::to_string(std::atoi(rest.substr(start, point - start).c_str()));
    start = point + 1;
  }
  Sql("INSERT INTO cust01.tblObjectTreeNode (NumericId, NodeLabel, TreeID, FullNodeLabel, Description, Barcode) "
      "VALUES (" +
      std::to_string(id) + ", '" + nodeLabel + "', " + std::to_string(treeId) + ", '" + fullLabel + "', '" +
      description + "', 'N" + std::to_string(id) +
      "'); INSERT INTO cust01.tblObjectTreeNodeStats (NumericID, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, "
      "Tag) VALUES (" +
      std::to_string(id) + ", 1, localtimestamp(3), 1, localtimestamp(3), 0)");
}

void AddMembers(int nodeId, int type, const std::vector<int>& ids) {
  std::string sql;
  for (int id : ids)
    sql += "INSERT INTO cust01.tblObjectTreeNodeDtls (NodeId, ObjectID, ObjectType) VALUES (" +
           std::to_string(nodeId) + ", " + std::to_string(id) + ", " + std::to_string(type) + ");";
  Sql(sql);
}

void SetPrivilege(int treeId, int userId, int privilege) {
  Sql("DELETE FROM cust01.tblProjectPrivilege WHERE TreeID = " + std::to_string(treeId) +
      " AND UserID = " + std::to_string(userId) + "; INSERT INTO cust01.tblProjectPrivilege VALUES (" +
      std::to_string(treeId) + ", " + std::to_string(userId) + ", " + std::to_string(privilege) + ")");
}

SObjectTreeNode Node(int id) {
  const std::string row = Sql(
      "SELECT NumericId, NodeLabel, TreeID, FullNodeLabel, Description, Barcode FROM cust01.tblObjectTreeNode WHERE "
      "NumericId = " +
      std::to_string(id));
  SObjectTreeNode node;
  std::vector<std::string> f;
  std::size_t start = 0;
  while (true) {
    std::size_t bar = row.find('|', start);
    f.push_back(row.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  if (f.size() < 6) return node;
  node.NumericId = std::atoi(f[0].c_str());
  node.NodeLabel = f[1];
  node.TreeId = std::atoi(f[2].c_str());
  node.FullNodeLabel = f[3];
  node.Description = f[4];
  node.Barcode = f[5];
  ledgerin::GetTimestamp("Cust01", kNodeStats, std::to_string(id), node.Stamp);
  return node;
}

SObjectTree Tree(int treeId) {
  SObjectTree tree;
  EXPECT_EQ(ReadTree(treeId, tree), 1);
  return tree;
}

SObjectTreeNode Root(int treeId) {
  const SObjectTree tree = Tree(treeId);
  SObjectTreeNode root;
  root.TreeId = treeId;
  root.NodeLabel = root.FullNodeLabel = tree.Type;
  root.Description = tree.Name;
  return root;
}

std::vector<std::string>& DialogCalls() {
  static std::vector<std::string> calls;
  return calls;
}

namespace {

int PlatesStandIn(const char* selection, QWidget*) {
  DialogCalls().push_back(std::string("PlatesDialog ") + selection);
  return 1;
}
int ProbesStandIn(const char* selection, QWidget*) {
  DialogCalls().push_back(std::string("ProbesDialog ") + selection);
  return 1;
}
int KivStandIn(const char* selection, QWidget*) {
  DialogCalls().push_back(std::string("KIVDialog ") + selection);
  return 1;
}
int GenesStandIn(const char* selection, QWidget*) {
  DialogCalls().push_back(std::string("GenesDialog ") + selection);
  return 1;
}
// The dialog library's barcode form: prefix, type, a check character, number.
void BarcodeStandIn(const char* prefix, long number, const char* type, char* out) {
  std::snprintf(out, 32, "%s%sX%04ld", prefix, type, number);
}

std::vector<int>* g_kinds = nullptr;
std::vector<int>* g_choices = nullptr;

}  // namespace

void InstallDialogStandIns() {
  constexpr const char* kModule = "HierarchyTestPanelry";
  platform::RegisterExport(kModule, "PlatesDialog", platform::AsExport(&PlatesStandIn));
  platform::RegisterExport(kModule, "ProbesDialog", platform::AsExport(&ProbesStandIn));
  platform::RegisterExport(kModule, "KIVDialog", platform::AsExport(&KivStandIn));
  platform::RegisterExport(kModule, "GenesDialog", platform::AsExport(&GenesStandIn));
  platform::RegisterExport(kModule, "GenerateBarcode", platform::AsExport(&BarcodeStandIn));
  SetDialogLibraryModule(kModule);
  ASSERT_TRUE(StartLibrary());
}

StampAnswers::StampAnswers(std::vector<int> choices) : choices_(std::move(choices)) {
  g_kinds = &kinds;
  g_choices = &choices_;
  ledgerin::SetStampDialogPresenter([](const ledgerin::StampDialog& d) {
    if (g_kinds) g_kinds->push_back(d.kind);
    if (!g_choices || g_choices->empty()) {
      ADD_FAILURE() << "an unexpected stamp dialog: " << d.message;
      return ledgerin::StampDialog::Refresh;
    }
    const int choice = g_choices->front();
    g_choices->erase(g_choices->begin());
    return static_cast<ledgerin::StampDialog::Choice>(choice);
  });
}

StampAnswers::~StampAnswers() {
  ledgerin::SetStampDialogPresenter(nullptr);
  EXPECT_TRUE(choices_.empty()) << "stamp answers left unused";
  g_kinds = nullptr;
  g_choices = nullptr;
}

void ProjectTest::SetUp() {
  ConfigureSession();
  Sql(R"(
DELETE FROM kivconfig.tblObjects WHERE NumericID IN (4961, 4962);
INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType) VALUES
  (4961, 'Write Access', 2), (4962, 'Edit Project Hierarchy', 2);
DELETE FROM cust01.tblObjectTree; DELETE FROM cust01.tblObjectTreeNode; DELETE FROM cust01.tblObjectTreeNodeDtls;
DELETE FROM cust01.tblObjectTreeStats; DELETE FROM cust01.tblObjectTreeNodeStats;
DELETE FROM cust01.tblProjectPrivilege; DELETE FROM cust01.tblProjectAnnotation;
DELETE FROM cust01.tblProjectAnnotationDtls; DELETE FROM cust01.tblExperiment;
DELETE FROM cust01.tblPlate; DELETE FROM cust01.tblKIV; DELETE FROM cust01.tblProbe;
DELETE FROM cust01.tblKivGroup; DELETE FROM cust01.tblProbeGroup;
UPDATE cust01.tblMaxValues SET NumObjectTrees = 0, NumObjectTreeNodes = 100;
INSERT INTO cust01.tblPlate (NumericID, Name, Barcode) VALUES (11, 'plate eleven', 'PLT011'), (12, 'plate twelve', 'PLT012');
INSERT INTO cust01.tblProbe (NumericID, Barcode, Name, FluorescentLabel) VALUES
  (21, 'PRB021', 'liver', 'Cy3'), (22, 'PRB022', 'colon', 'Cy5');
INSERT INTO cust01.tblKIV (NumericID, Barcode, Probe1ID, Probe2ID) VALUES (31, 'KIV031', 21, 22), (32, 'KIV032', NULL, NULL);
)");
  GrantRights(true, true);
  InstallDialogStandIns();
  DialogCalls().clear();
}

}  // namespace hierarchy::test
