// The branch base, its menus and the command-state rule, and the branch of
// each kind: names and tree menus, the search lists' empty query and the
// group folders' counts. The lists of the other kinds come with the list
// pane's columns.

#include "navigator/navigator/Branches.h"

#include <QAction>
#include <QMenu>

#include "navigator/Navigator.h"
#include "navigator/navigator/NavigatorPane.h"
#include "platform/ui/WindowMessages.h"

namespace navigator {

CNavigatorBranch::CNavigatorBranch(std::string name) : name(std::move(name)) {}

CNavigatorBranch::~CNavigatorBranch() = default;

void CNavigatorBranch::DefineColumn(int index, bool visible, const std::string& caption, const std::string& field,
                                    int style, int width, int lookupKind, const std::string& lookupSql,
                                    const std::map<int, std::string>& fixedList) {
  BranchColumn column;
  column.visible = visible;
  column.caption = caption;
  column.field = field;
  column.style = style;
  column.width = width;
  column.lookupKind = lookupKind;
  if (lookupKind == 1) column.lookupSql = lookupSql;
  if (lookupKind == 2) column.fixedList = fixedList;
  columns[index] = std::move(column);
}

namespace {

void AddCommand(std::array<int, kMenuOrderSize>& order, int& count, std::map<int, BranchCommand>& commands, int id,
                const std::string& text, BranchHandler handler, bool alwaysDisabled, bool severalRows) {
  if (count >= kMenuOrderSize) return;
  order[static_cast<std::size_t>(count++)] = id;
  if (id != 0) commands[id] = BranchCommand{text, alwaysDisabled, severalRows, handler};
}

// The commands that need an analysed array.
bool NeedsAnalysis(int id) {
  return id == 32782 || id == 32783 || id == 32785 || id == 32786 || id == 32787;
}

}  // namespace

void CNavigatorBranch::AddListCommand(int id, const std::string& text, BranchHandler handler, bool alwaysDisabled,
                                      bool severalRows) {
  AddCommand(listOrder, listCount, listCommands, id, text, handler, alwaysDisabled, severalRows);
}

void CNavigatorBranch::AddTreeCommand(int id, const std::string& text, BranchHandler handler, bool alwaysDisabled,
                                      bool severalRows) {
  AddCommand(treeOrder, treeCount, treeCommands, id, text, handler, alwaysDisabled, severalRows);
}

std::string CNavigatorBranch::OrderBySuffix() const {
  if (sortColumn == -1) return "";
  auto found = columns.find(sortColumn);
  const std::string field = found == columns.end() ? std::string() : found->second.field;
  return " ORDER BY " + field + (sortAscending ? " ASC " : " DESC ");
}

bool CNavigatorBranch::IsGreyed(int id, const BranchCommand& command, bool rowsSelected, bool severalRows,
                                hostrel::CSSDBGrid* grid) const {
  if (command.alwaysDisabled || !rowsSelected || (severalRows && !command.severalRows)) return true;
  if (!severalRows && grid && NeedsAnalysis(id)) {
    const long row = hostrel::GetFirstSelectedRow(grid);
    if (row >= 0 && hostrel::GetColText(grid, static_cast<int>(row), 8).empty()) return true;
  }
  return false;
}

std::unique_ptr<QMenu> CNavigatorBranch::BuildBranchMenu(int menu, bool rowsSelected, bool severalRows,
                                                         hostrel::CSSDBGrid* grid) const {
  if (menu != kListMenu && menu != kTreeMenu) return nullptr;
  const std::vector<int> order = menu == kListMenu ? ListOrder() : TreeOrder();
  const std::map<int, BranchCommand>& commands = menu == kListMenu ? listCommands : treeCommands;
  auto popup = std::make_unique<QMenu>();
  for (std::size_t i = 0; i < order.size(); ++i) {
    const int id = order[i];
    if (id == 0) {
      popup->addSeparator();
      continue;
    }
    auto found = commands.find(id);
    if (found == commands.end()) continue;
    QAction* action = popup->addAction(QString::fromStdString(found->second.text));
    action->setData(id);
    if (i == 0) popup->setDefaultAction(action);
    action->setEnabled(!IsGreyed(id, found->second, rowsSelected, severalRows, grid));
  }
  if (menu == kListMenu) {
    for (auto [id, text] : {std::pair{ID_PRINT_GRID, "Print Grid Data..."}, {ID_EXPORT_GRID, "Export Grid Data..."}}) {
      QAction* action = popup->addAction(QString::fromUtf8(text));
      action->setData(id);
      action->setEnabled(rowsSelected);
    }
    popup->addSeparator();
  }
  return popup;
}

void CNavigatorBranch::ShowBranchMenu(int menu, QPoint screenPoint, bool rowsSelected, bool severalRows, QWidget* owner,
                                      CNavigatorPane* pane) const {
  // One popup serves every branch; it is made anew for each menu shown.
  static std::unique_ptr<QMenu> popup;
  std::unique_ptr<QMenu> next = BuildBranchMenu(menu, rowsSelected, severalRows, pane ? pane->Grid() : nullptr);
  if (!next) return;
  popup = std::move(next);
  QAction* chosen = popup->exec(screenPoint);
  if (chosen && owner) platform::ui::SendMessage(owner, platform::ui::WM_COMMAND, chosen->data().toUInt());
}

int CNavigatorBranch::DefaultTreeCommand() const {
  return treeCount > 0 ? treeOrder[0] : 0;
}

const BranchCommand* CNavigatorBranch::TreeCommand(int id) const {
  auto found = treeCommands.find(id);
  return found == treeCommands.end() ? nullptr : &found->second;
}

const BranchCommand* CNavigatorBranch::ListCommand(int id) const {
  auto found = listCommands.find(id);
  return found == listCommands.end() ? nullptr : &found->second;
}

// ---------------------------------------------------------------------------
// The branches of the kinds

namespace {

enum : int {
  ID_INFO = 32891,
  ID_FIND_OBJECTS = 32894,
  ID_OPEN = 32893,
  ID_REFRESH = 32895,
  ID_FIND_ITEM = 32896,
  ID_CLEAR_ITEMS = 32897,
  ID_LIST_INFO = 32780,
};

class FixedBranch : public CNavigatorBranch {
 public:
  FixedBranch(std::string name, std::string sql) : CNavigatorBranch(std::move(name)), sql_(std::move(sql)) {
    AddListCommand(0, "");
  }
  std::string GetSQL() const override { return sql_; }

 private:
  std::string sql_;
};

// The tree menu of a folder whose rows are loaded from the database.
void FolderTreeMenu(CNavigatorBranch& b, const std::string& info, const std::string& plural,
                    const std::string& singular) {
  b.AddTreeCommand(ID_INFO, info);
  b.AddTreeCommand(0, "");
  b.AddTreeCommand(ID_OPEN, "&Open");
  b.AddTreeCommand(ID_REFRESH, "&Refresh " + plural);
  b.AddTreeCommand(ID_FIND_ITEM, "&Find " + singular + "...");
}

// The tree menu of a search list.
void FoundTreeMenu(CNavigatorBranch& b, const std::string& find, const std::string& info) {
  b.AddTreeCommand(ID_FIND_OBJECTS, find);
  b.AddTreeCommand(ID_OPEN, "&Open");
  b.AddTreeCommand(0, "");
  b.AddTreeCommand(ID_INFO, info);
  b.AddTreeCommand(0, "");
  b.AddTreeCommand(ID_CLEAR_ITEMS, "&Clear Items");
}

// The arrays' columns without rows: what the search list of arrays starts
// from and returns to when cleared.
constexpr const char* kEmptyArraysQuery =
    "SELECT Kiv.NumericID, Kiv.Barcode, Batch.BatchTypeID, Probe1.Barcode, Probe1.Name,Probe2.Barcode, "
    "Probe2.Name, Batch.Barcode, Kiv.AnalyzeDate FROM &1.tblKivGroupDtls KivGroupDtls, &1.tblKiv Kiv, "
    "&1.tblBatch Batch, &1.tblProbe Probe1, &1.tblProbe Probe2 WHERE Kiv.BatchID = Batch.NumericID AND "
    "KivGroupDtls.KIVID = Kiv.NumericID AND Probe1.NumericID (+)= Kiv.Probe1ID AND Probe2.NumericID (+)= "
    "Kiv.Probe2ID AND 1=0 ";

std::unique_ptr<CNavigatorBranch> GroupCount(const std::string& name, const std::string& table, const std::string& info,
                                             int bitmap) {
  auto b = std::make_unique<FixedBranch>(name, "SELECT '" + name + "', COUNT(*) FROM &1." + table + " ");
  b->DefineColumn(0, true, "Object Type", "", 0, 130);
  b->DefineColumn(1, true, "Count", "", 0, 40);
  b->listCount = 0;
  b->AddListCommand(ID_LIST_INFO, info);
  b->AddListCommand(0, "");
  b->AddTreeCommand(ID_INFO, info);
  b->AddTreeCommand(0, "");
  b->AddTreeCommand(ID_OPEN, "&Open");
  b->toolBarBitmap = bitmap;
  return b;
}

}  // namespace

BranchSet::BranchSet() {
  auto add = [this](std::unique_ptr<CNavigatorBranch> b, std::initializer_list<int> kinds) {
    for (int kind : kinds) byKind_[static_cast<std::size_t>(kind)] = b.get();
    branches_.push_back(std::move(b));
  };
  auto designs = std::make_unique<FixedBranch>("Array", "");
  FolderTreeMenu(*designs, "Array Design &Info...", "Array Designs", "Array Design");
  add(std::move(designs), {kArrayDesigns});
  auto arrayGroups = std::make_unique<FixedBranch>("Array", "");
  FolderTreeMenu(*arrayGroups, "Array Group &Info...", "Array Groups", "Array Group");
  add(std::move(arrayGroups), {kPrivateArrayGroups, kPublicArrayGroups, kArraySeries});
  auto geneGroups = std::make_unique<FixedBranch>("Gene", "");
  FolderTreeMenu(*geneGroups, "Gene Group &Info...", "Gene Groups", "Gene Group");
  add(std::move(geneGroups), {kPrivateGeneGroups, kPublicGeneGroups});
  auto plateGroups = std::make_unique<FixedBranch>("Plate", "");
  FolderTreeMenu(*plateGroups, "Plate Group &Info...", "Plate Groups", "Plate Group");
  add(std::move(plateGroups), {kCustomPlateGroups, kStandardPlateGroups});
  auto sampleGroups = std::make_unique<FixedBranch>("Probe", "");
  FolderTreeMenu(*sampleGroups, "Sample Group &Info...", "Sample Groups", "Sample Group");
  add(std::move(sampleGroups), {kPrivateSampleGroups, kPublicSampleGroups});
  add(std::make_unique<FixedBranch>("Find", ""), {kFindFolder});
  auto foundArrays = std::make_unique<FixedBranch>("Array", kEmptyArraysQuery);
  FoundTreeMenu(*foundArrays, "&Find Arrays", "Array &Info...");
  add(std::move(foundArrays), {kFoundArrays});
  auto foundGenes = std::make_unique<FixedBranch>("Gene", "");
  FoundTreeMenu(*foundGenes, "&Find Genes", "Gene &Info...");
  add(std::move(foundGenes), {kFoundGenes});
  auto foundPlates = std::make_unique<FixedBranch>("Plate", "");
  FoundTreeMenu(*foundPlates, "&Find Plates", "Plate &Info...");
  add(std::move(foundPlates), {kFoundPlates});
  auto foundSamples = std::make_unique<FixedBranch>("Probe", "");
  FoundTreeMenu(*foundSamples, "&Find Probes", "Probe &Info...");
  add(std::move(foundSamples), {kFoundSamples});
  add(std::make_unique<FixedBranch>("Groups", ""), {kDataGroups});
  add(GroupCount("Array Groups", "tblKivGroup", "Array Group &Info...", 255), {kArrayGroupsFolder});
  add(GroupCount("Gene Groups", "tblGeneGroup", "Gene Group &Info...", 8010), {kGeneGroupsFolder});
  add(GroupCount("Plate Groups", "tblBatch", "Plate Group &Info...", 8009), {kPlateGroupsFolder});
  add(GroupCount("Probe Groups", "tblProbeGroup", "Probe Group &Info...", 254), {kSampleGroupsFolder});
  add(std::make_unique<FixedBranch>("Hierarchy", ""), {kHierarchyFolder});
  auto geneHierarchy = std::make_unique<FixedBranch>("Hierarchy", "");
  geneHierarchy->AddTreeCommand(ID_INFO, "Gene Hierarchy &Info...");
  geneHierarchy->AddTreeCommand(0, "");
  add(std::move(geneHierarchy), {kGeneFunction});
  auto projects = std::make_unique<FixedBranch>("Hierarchy", "");
  projects->AddTreeCommand(ID_INFO, "Project Hierarchy &Info...");
  projects->AddTreeCommand(0, "");
  add(std::move(projects), {kProjects});
  add(std::make_unique<FixedBranch>("Production", ""), {kProductionFolder});
  auto plateSets = std::make_unique<FixedBranch>("PlateSets", "");
  FolderTreeMenu(*plateSets, "Plate Set &Info...", "Plate Sets", "Plate Set");
  add(std::move(plateSets), {kPlateSetsFolder});
  auto plateSetPlates = std::make_unique<FixedBranch>("Plate", "");
  FolderTreeMenu(*plateSetPlates, "Plate Set &Info...", "Plate Sets", "Plate Set");
  add(std::move(plateSetPlates), {kPlateSet});
}

BranchSet::~BranchSet() = default;

CNavigatorBranch* BranchSet::GetBranch(int kind) const {
  if (kind < 0 || kind >= kNodeKindCount) return nullptr;
  return byKind_[static_cast<std::size_t>(kind)];
}

}  // namespace navigator
