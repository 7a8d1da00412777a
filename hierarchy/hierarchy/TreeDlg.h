#pragma once
// The project hierarchy window: one hierarchy at a time as a tree of
// numbered folders, the slides, samples and plates filed under the selected
// folder, and the permission gate that decides every control. Hosted in a
// frame of the main program (mode 0), modal (1) or a modal chooser (2).

#include <map>
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "hierarchy/hierarchy/MemberList.h"
#include "hierarchy/hierarchy/ProjectStore.h"

class QAction;
class QMenu;
class QPoint;
class QActionGroup;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace hierarchy {

enum : int {
  IDC_TOP_PANEL = 1073,
  IDC_HIERARCHY = 1013,
  IDC_NEW_HIERARCHY = 1012,
  IDC_DELETE_HIERARCHY = 1015,
  IDC_OBJECT_TYPE = 1017,
  IDC_MEMBERS = 1018,
  IDC_ADD_OBJECT = 1020,
  IDC_CURRENT_NODE = 1027,
  IDC_RENAME = 1031,
  IDC_TREE = 1002,
  IDC_INSERT_SIBLING = 1008,
  IDC_INSERT_CHILD = 1014,
  IDC_DELETE_NODE = 1009,
  IDC_ANNOTATE = 1032,
  IDC_TOOLBAR_PLACE = 1021,
  IDC_COUNT = 1023,
  IDC_MEMBER_LIST = 1016,
  IDC_CLOSE = 8,
  IDC_APPLY = 1003,
  IDC_SUBFOLDERS = 1101,
  IDC_EXPORT = 1004,
  IDC_SEARCH_RESULTS = 1011,
  IDC_SPARE_GRID = 1005,
  // The toolbar's commands.
  ID_CUT = 1006,
  ID_COPY = 1007,
  ID_PASTE = 1010,
  ID_REMOVE = 32791,
  ID_MORE_INFO = 32792,
  ID_VIEW_LARGE = 1086,
  ID_VIEW_SMALL = 1087,
  ID_VIEW_LIST = 1088,
  ID_VIEW_DETAILS = 1089,
};

// The focus panes.
enum : int { kTreePane = 1, kListPane = 2 };

inline constexpr const char* kProjectCaption = "Project Hierarchy";

class TreeDlg : public hostrel::CBaseDlg {
 public:
  // frameWindow and frameId: the host frame of mode 0 (the window creates
  // itself inside it); null and 0 for the modal modes.
  TreeDlg(QWidget* frameWindow, long frameId, int mode);
  ~TreeDlg() override;

  int Update() override;
  void SetModified(int modified) override;
  void OnQueryDone(hostrel::CDBQueryResults* results) override;

  // For the experiment pages: the record of a tree item.
  bool GetNodeInfo(QTreeWidgetItem* item, SObjectTreeNode& node) const;
  bool CanRename() const;

  // The permission gate: what check number gives for the item.
  int Gate(int check, QTreeWidgetItem* item) const;
  void UpdateControls();
  // Before leaving a node, a hierarchy or the window: true when it may go on.
  bool SavePrompt();
  // The members' save of the selected node: 1 saved, -202 refreshed, 0 not saved.
  int SaveMembers();
  // Adds a member made from the four source texts at the top of the list;
  // -1 when the duplicate check finds it listed, else 1.
  int AddMember(int type, const std::string& s0, const std::string& s1, const std::string& s2,
                const std::string& s3, int id, bool checkDuplicates);
  // Opens the one selected member's own dialog (plates, slides, samples).
  void ViewMoreInfo();

  // The user's choice in the hierarchy selector (row of the hierarchy list).
  void ChooseHierarchyRow(long row);
  // The row of the hierarchy list holding the id; -1 when none does.
  long HierarchyRow(int treeId);
  void LoadTree();

  // --- State, for the window's users and tests ---
  int Mode() const { return mode_; }
  long FrameId() const { return frameId_; }
  int ChooserTreeId() const { return chooserTree_; }
  int ChooserNodeId() const { return chooserNode_; }
  int CurrentTreeId() const;
  const SObjectTree& Tree() const { return tree_; }
  int Privilege() const { return privilege_; }
  bool IsModified() const { return modified_; }
  int Pane() const { return pane_; }
  void SetPane(int pane);
  QTreeWidget* TreeControl() const;
  MemberListView* List() const;
  QTreeWidgetItem* SelectedItem() const { return selected_; }
  QTreeWidgetItem* RootItem() const { return root_; }
  // The tree item of a node id; null when none.
  QTreeWidgetItem* ItemOf(int nodeId) const;
  QAction* ToolbarAction(int id) const;
  const std::vector<int>& AddedSlides() const { return addedSlides_; }
  const std::vector<int>& RemovedSlides() const { return removedSlides_; }
  const std::vector<SMemberItem>& ObjectClipboard() const { return objectClipboard_; }
  QTreeWidgetItem* CutItem() const { return cutItem_; }
  // The context menu while it is open (null otherwise).
  QMenu* ActiveMenu() const { return activeMenu_; }

  // --- Commands ---
  void NewHierarchy();
  void InsertNode(bool child);
  void DeleteSelectedNode();
  void Rename();
  void AddObject();
  void AddSlidesFromFile();
  void AddPlatesFromFile();
  void Remove();
  void CopyItems();
  void Cut();
  void Paste();
  void AddToGroup();
  void Annotate();
  void Members();
  void ExperimentProperties();
  void ShowListMenu(const QPoint& at);
  void ShowTreeMenu(const QPoint& at);
  // The type selector's row of a member type.
  void ChooseObjectType(int type);

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void PostNcDestroy() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateToolbar();
  void QueryHierarchies();
  void SelectCurrentHierarchy();
  void FillTree();
  void FillList();
  void ShowCount();
  void OnCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void OnSelected(QTreeWidgetItem* item);
  void OnSubfolderOption();
  void Apply();
  void CloseWindow();
  void DeletedNode(QTreeWidgetItem* item);
  void DeletedHierarchy();
  const SObjectTreeNode* RecordOf(QTreeWidgetItem* item) const;
  int NodeIdOf(QTreeWidgetItem* item) const;
  bool NodeStillExists(const SObjectTreeNode& node) const;
  std::string TreeItemText(QTreeWidgetItem* item) const;
  int ListedSlides() const;
  hostrel::CSSDBCombo* HierarchyCombo() const;
  void ConnectCommands();
  void ConnectToolbar();
  void ConnectMenus();
  void FocusCurrentNodeEdit();
  static bool IsBelow(QTreeWidgetItem* item, QTreeWidgetItem* ancestor);
  // The records of those nodes as stored now, in label order.
  std::vector<SObjectTreeNode> ReadMovedNodes(const std::vector<int>& ids) const;
  int SelectedObjectType();
  // The slides the next save adds to or removes from the node.
  void NoteSlidesAdded(const std::vector<int>& ids);
  void NoteSlidesRemoved(const std::vector<int>& ids);
  void AddSamplesOfSlides(const std::vector<std::string>& slideIds);
  void ReportAdded(int added, int rows);
  bool EmptyObjectClipboard();
  void CutNode();
  void SetCutImages(QTreeWidgetItem* item, bool cut);
  void PasteObjects();
  void PasteNode();
  int CommonSelectedType();
  bool HasExperimentPages() const;

  int mode_;
  long frameId_;
  StoreSession session_;
  int userId_ = 0;
  bool readOnly_ = true;    // the user lacks "Write Access"
  bool editRight_ = false;  // "Edit Project Hierarchy"
  bool siteIs05_ = false;
  std::string currentTree_;  // decimal id; empty when none
  hostrel::CDBQueryResults hierarchies_;
  SObjectTree tree_;
  SObjectTreeNode rootRecord_;
  std::map<int, SObjectTreeNode> nodes_;
  int privilege_ = 1;
  int chooserTree_ = 0;
  int chooserNode_ = 0;
  QTreeWidgetItem* selected_ = nullptr;
  QTreeWidgetItem* root_ = nullptr;
  QTreeWidgetItem* cutItem_ = nullptr;
  bool modified_ = false;
  int pane_ = kTreePane;
  int loading_ = 0;  // 1 filling the tree, 2 deleting an item
  int treeGeneration_ = 0;
  bool choosing_ = false;
  bool subfolders_ = false;
  SObjectTreeNode nodeClipboard_;
  std::vector<int> nodeClipboardIds_;
  std::vector<SMemberItem> objectClipboard_;
  std::vector<int> addedSlides_, removedSlides_;
  QToolBar* toolbar_ = nullptr;
  std::map<int, QAction*> actions_;
  QMenu* activeMenu_ = nullptr;
};

}  // namespace hierarchy
