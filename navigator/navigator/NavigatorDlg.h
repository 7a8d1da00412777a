#pragma once
// The navigator window: the tree of folders on the left (the tree menu
// control), the list pane on the right, the splitter bar between them, and
// the tree's state -- every item's record, the folders still to load, and
// each item's children.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dialogmanager/Brisklist.h"
#include "dialogmanager/Hostrel.h"
#include "navigator/Navigator.h"
#include "navigator/navigator/ResultsCache.h"

namespace navigator {

class CNavigatorPane;
class CSplitterBar;
class TreeEventSink;

enum : int {
  IDC_NAVIGATOR_TREE = 8011,
  IDC_SPLITTER = 998,
  ID_TREE_INFO = 32891,
  ID_TREE_OPEN = 32893,
  ID_TREE_FIND_OBJECTS = 32894,
  ID_TREE_REFRESH = 32895,
  ID_TREE_FIND_ITEM = 32896,
  ID_TREE_CLEAR_ITEMS = 32897,
};

// The tree menu control, created by its class id, with its events through
// its connection point.
class CBrisklist {
 public:
  CBrisklist();
  ~CBrisklist();
  // Creates the control and its window in the parent; false when the
  // control cannot be had.
  bool Create(QWidget* parent);
  bool Advise(platform::automation::IUnknown* sink);
  void Unadvise();

  std::int32_t AddChildNode(std::int32_t parent, const std::string& text, std::int32_t image,
                            std::int32_t selectedImage);
  // The control's C++ side only: one node per text, added at once.
  std::vector<std::int32_t> AddChildNodes(std::int32_t parent, const std::vector<std::string>& texts,
                                          std::int32_t image, std::int32_t selectedImage);
  std::int32_t SetImageList(std::int32_t which, std::int32_t imageList);
  std::string GetTreeItemText(std::int32_t item);
  std::int32_t GetSelectedItem();
  void SetItemExtraText(std::int32_t item, const std::string& text);
  bool SelectItem(std::int32_t item);
  bool DeleteItem(std::int32_t item);

  QWidget* Window() const { return window_; }
  brisklist::DBrisklist* Control() const { return control_.Get(); }

 private:
  platform::automation::ComPtr<brisklist::DBrisklist> control_;
  platform::automation::ComPtr<platform::automation::IConnectionPoint> point_;
  std::uint32_t cookie_ = 0;
  QWidget* window_ = nullptr;
};

class CNavigatorDlg : public hostrel::CBaseDlg {
 public:
  // Made inside the host frame; frameId is the host's number of it. The
  // clock is the results cache's (seconds).
  CNavigatorDlg(QWidget* frameWindow, long frameId, CResultsCache::Clock clock = {});
  ~CNavigatorDlg() override;

  // --- The tree ---
  void BuildTree();
  std::int32_t AddTreeItem(const std::string& label, int image, int selectedImage, std::int32_t parent, int kind,
                           bool loaded, const std::string& keyText, const ChildQuery& childQuery);
  // Immediate false: a "Dummy" child until the folder is opened (0).
  // Immediate true: the rows now; their number, or -1 when the query failed.
  int AttachLazyChildren(const std::string& childQuery, int image, int selectedImage, std::int32_t folder,
                         int childKind, bool immediate);
  void RefreshItem(std::int32_t item, bool force, bool noParentFallback, const std::string& reselectLabel);
  void DeleteTreeItem(std::int32_t item);
  void DeleteChildItems(std::int32_t parent);
  std::int32_t FindItemByLabel(const std::string& text, bool partial) const;
  void SetItemCount(std::int32_t item, const std::string& text);

  // --- The control's events ---
  void OnRClickTree(std::int32_t x, std::int32_t y, std::int32_t item);
  void OnSelChangedTree(std::int32_t item);
  void OnDblClickTree(std::int32_t item);
  void OnNodeExpandingTree(std::int32_t item);

  // --- Dialog manager operations ---
  int Update() override;
  void LocalFind() override;
  void OnQueryDone(hostrel::CDBQueryResults* results) override;

  // --- The tree menu's commands ---
  void OnTreeCommand(int id);
  void FindTreeItem();
  void FindObjects();

  // --- For the window's users and tests ---
  CBrisklist& Tree() { return tree_; }
  CNavigatorPane* Pane() const { return pane_; }
  CSplitterBar* Splitter() const { return splitter_; }
  const std::map<std::int32_t, TreeItemInfo>& ItemMap() const { return itemMap_; }
  const std::map<std::int32_t, TreeItemInfo>& LazyMap() const { return lazyMap_; }
  std::int32_t ContextItem() const { return contextItem_; }
  // The children of an item in the order they were added.
  std::vector<std::int32_t> Children(std::int32_t parent) const;
  // The first item of that label under the parent (0 for the top level).
  std::int32_t ChildByLabel(std::int32_t parent, const std::string& label) const;
  // The count text last set beside the item; empty for none.
  std::string ItemCount(std::int32_t item) const;
  const std::string& DatabaseName() const { return databaseName_; }
  int UserId() const { return userId_; }
  long FrameId() const { return frameId_; }

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void PostNcDestroy() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // What a reload selects again: the first item, by handle, of the pane's
  // kind and that label. Loaded rows come after every item there is, so
  // they are matched as their records are made.
  struct Reselection {
    const std::string& label;
    int kind;
    std::int32_t firstRow = 0;  // the first loaded row's handle; 0 for none
    std::int32_t row = 0;       // the first loaded row matched; 0 for none
  };

  void LayOut(int cx, int cy);
  // Adds the rows of the load's query under the folder; their number, or
  // -1 when the query could not be opened.
  int LoadRows(const TreeItemInfo& load, std::int32_t folder, Reselection* reselection = nullptr);
  // Enters a new item last among its parent's children (siblings) and in the
  // item map; its record, with item and parent set, for the caller to fill.
  TreeItemInfo& Record(std::int32_t item, std::int32_t parent, std::vector<std::int32_t>& siblings);
  // The first record, up to end, that the find by label takes while the
  // pane shows that kind.
  std::map<std::int32_t, TreeItemInfo>::const_iterator FindRecord(
      const std::string& text, bool partial, int kind, std::map<std::int32_t, TreeItemInfo>::const_iterator end) const;
  std::string CountText(hostrel::CDBQueryResults& results, int kind);

  CBrisklist tree_;
  CSplitterBar* splitter_ = nullptr;
  CNavigatorPane* pane_ = nullptr;
  long frameId_ = 0;
  std::string caption_ = "Navigator";
  std::string databaseName_;
  int userId_ = 0;
  std::map<std::int32_t, TreeItemInfo> itemMap_;
  std::map<std::int32_t, TreeItemInfo> lazyMap_;
  // Each item's children in the order they were added.
  std::map<std::int32_t, std::vector<std::int32_t>> childMap_;
  std::int32_t imageList_ = 0;
  std::int32_t root_ = 0;
  std::int32_t contextItem_ = 0;
  std::map<std::int32_t, std::string> counts_;
  platform::automation::ComPtr<TreeEventSink> sink_;
  CResultsCache::Clock clock_;
};

// Opens the window in slot 25 or restores the open one.
void LaunchNavigatorDialog(QWidget* parent);

}  // namespace navigator
