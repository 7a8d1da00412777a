#pragma once
// The gene hierarchy window: a list of hierarchies, the tree of the chosen
// one, the current node's description and the genes of the current node.
// Mode 0 is hosted in a frame of the main program; modes 1 and 2 are modal
// choosers that hand a node back (mode 2 lists only editable hierarchies).
// Every command's state comes from one rule (IsCommandAllowed), applied to
// the buttons, the tool bar and the menus alike.

#include <map>
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "hierarchy/hierarchy/GeneStore.h"
#include "hierarchy/hierarchy/ProjectStore.h"

class QAction;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace hierarchy {

namespace gene {
enum : int {
  IDC_TOP_PANEL = 1073,
  IDC_HIERARCHY = 1013,
  IDC_NEW = 1012,
  IDC_DELETE = 1015,
  IDC_FIND_NODE = 1017,
  IDC_FIND_GENE = 1016,
  IDC_CURRENT_NODE = 1027,
  IDC_RENAME = 1031,
  IDC_TOOLBAR_PLACE = 1022,
  IDC_NEXT = 1024,
  IDC_COUNT = 1023,
  IDC_TREE = 1002,
  IDC_GENES = 1084,
  IDC_SCRATCH = 1005,
  IDC_UNUSED_GRID = 1011,
  IDC_INSERT_SIBLING = 1008,
  IDC_INSERT_CHILD = 1014,
  IDC_DELETE_NODE = 1009,
  IDC_SUBFOLDERS = 1101,
  IDC_CLOSE = 8,
  IDC_APPLY = 1003,
  IDC_ADD_GENES = 1001,
  // Menu and tool bar commands.
  ID_DELETE_NODE = 32783,
  ID_INSERT_CHILD = 32784,
  ID_INSERT_SIBLING = 32785,
  ID_ADD_GENES = 32776,
  ID_REMOVE = 32775,
  ID_MORE_INFO = 32777,
  ID_CUT = 32778,
  ID_GENE_GROUP = 32780,
  ID_PASTE = 32781,
  ID_COPY = 32782,
  ID_PRINT = 32802,
  ID_EXPORT = 32803,
};
}  // namespace gene

inline constexpr const char* kGeneCaption = "Genes Hierarchy";
inline constexpr int kGeneHelpTopic = 58;

class GeneTreeDlg : public hostrel::CBaseDlg {
 public:
  // frameWindow and frameId: the host frame of mode 0 (the window creates
  // itself inside it); null and 0 for the choosers. geneId: the gene whose
  // nodes are shown first (0: none).
  GeneTreeDlg(QWidget* frameWindow, long geneId, long frameId, int mode);
  ~GeneTreeDlg() override;

  void ResetSelector(const std::string& selection) override;
  int Update() override;
  void SetModified(int modified) override;
  void OnQueryDone(hostrel::CDBQueryResults* results) override;

  // The rule of every command id (buttons, tool bar and menus).
  bool IsCommandAllowed(int id) const;
  void UpdateCommandStates();
  // Before leaving the current node: true when it may go on.
  bool ConfirmLeaveNode();
  // 1 saved; 0 the node is no longer terminal (tree reloaded); -202 refresh
  // required; -201 failure.
  int ControlsToDB();
  void ShowNodeGenes(const SGeneTreeNode& node);
  // Selects the listed row of the gene (waiting for the list's load).
  void SelectGeneRow(long geneId);
  // Selects the node's item; nothing when the tree does not hold it.
  void SelectNodeById(int nodeId);

  // The user's pick of a row of the hierarchy list.
  void PickHierarchyRow(long row);
  long HierarchyRow(int treeId);

  // Commands.
  void InsertSibling();
  void InsertChild();
  void DeleteNode();
  void Rename();
  void NewHierarchy();
  void DeleteHierarchy();
  void FindGene();
  void FindNextGene();
  void FindNode();
  void AddGenes();
  void RemoveGenes();
  void CopyGenes();
  void CutGenes();
  void PasteGenes();
  void ViewMoreInfo();
  void AddToGeneGroup();
  void PrintGenes();
  void ExportGenes();

  // --- State, for the window's users and tests ---
  int Mode() const { return mode_; }
  int CurrentTreeId() const;
  bool IsModified() const { return modified_; }
  bool IsEditable() const { return editable_; }
  const SGeneTree& Tree() const { return tree_; }
  QTreeWidget* TreeControl() const;
  hostrel::CSSDBGrid* GeneGrid() const;
  hostrel::CDBQueryResults& GeneResults() { return genes_; }
  QAction* ToolbarAction(int id) const;
  QTreeWidgetItem* CurrentItem() const { return current_; }
  QTreeWidgetItem* ItemOf(int nodeId) const;
  const SGeneTreeNode* RecordOf(QTreeWidgetItem* item) const;
  std::size_t ClipboardRows() const { return clipboard_.size(); }
  int ChooserNodeId() const { return chooserId_; }
  const std::string& ChooserLabel() const { return chooserLabel_; }
  const std::string& ChooserDescription() const { return chooserDescription_; }
  // The context menus as they would open now (the caller owns them).
  QMenu* GeneMenu();
  QMenu* NodeMenu();

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void PostNcDestroy() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateToolbar();
  void LoadCloneSources();
  void LoadHierarchyList();
  void ChooseCurrentHierarchy();
  void ReloadTree();
  void OnCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void OnNodeSelected(QTreeWidgetItem* item);
  void ShowCurrentNodeAgain();
  // item: the node checked (the current one when null).
  bool HierarchyAndNodeExist(const SGeneTreeNode& record, QTreeWidgetItem* item = nullptr);
  void HierarchyDeleted();
  void NodeDeleted(QTreeWidgetItem* item);
  void CloseWindow();
  void Apply();
  void InsertNode(bool child);
  std::string DisplayText(const SGeneTreeNode& node) const;
  QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const SGeneTreeNode& node);
  SGeneTreeNode* MutableRecord(QTreeWidgetItem* item);
  bool CurrentIsTerminal() const;
  int SelectedGeneCount() const;
  std::vector<int> SelectedGeneRows() const;
  void ShowGeneCount();
  void ClearGeneList();
  void AppendGeneRow(const std::string& row);
  void FocusCurrentNodeBox();
  void StartGeneSearch(const std::vector<SGeneMatch>& matches);
  hostrel::CSSDBCombo* HierarchyCombo() const;
  hostrel::CSSDBGrid* ScratchGrid() const;

  int mode_;
  long frameId_;
  long initialGene_;
  StoreSession session_;
  bool readOnlyUser_ = true;  // the user lacks "Write Access"
  bool mayEdit_ = false;      // "Edit Gene Hierarchy"
  std::string currentTree_;   // decimal id; empty when none
  SGeneTree tree_;
  SGeneTreeNode rootRecord_;
  bool editable_ = false;
  std::vector<SGeneTreeNode> nodes_;  // item data: the index here; the root is 0
  QTreeWidgetItem* root_ = nullptr;
  QTreeWidgetItem* current_ = nullptr;
  bool loading_ = false;
  bool choosing_ = false;
  int treeGeneration_ = 0;
  bool modified_ = false;
  bool subfolders_ = false;
  long soughtGene_ = 0;
  std::vector<SGeneMatch> matches_;
  std::size_t nextMatch_ = 0;
  int chooserId_ = 0;
  std::string chooserLabel_, chooserDescription_;
  hostrel::CDBQueryResults hierarchies_;
  hostrel::CDBQueryResults genes_;
  std::vector<std::string> clipboard_;
  std::map<std::string, std::string> cloneSources_;  // id -> name
  QToolBar* toolbar_ = nullptr;
  std::map<int, QAction*> actions_;
};

}  // namespace hierarchy
