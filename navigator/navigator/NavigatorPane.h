#pragma once
// The navigator's right half: the tool bar and the rows of the item selected
// in the tree, kept per item in the results cache. The pane picks its
// branch by the item's kind; a finished query reaches the navigator window
// (the pane's parent), which labels the item with the count. Besides the
// branch's commands on the selected rows the pane finds, sorts, prints and
// exports the rows it shows.

#include <QPointer>
#include <cstdint>
#include <string>

#include "dialogmanager/Hostrel.h"
#include "navigator/navigator/Branches.h"
#include "navigator/navigator/FindDlg.h"
#include "navigator/navigator/ResultsCache.h"

class QLabel;

namespace navigator {

class CNavigatorCoolBar;

enum : int { IDC_NAVIGATOR_GRID = 1260, ID_LOCAL_FIND = 32898 };

class CNavigatorPane : public hostrel::CBaseDlg {
 public:
  // owner: the navigator window, which receives the query-done messages.
  CNavigatorPane(hostrel::CBaseDlg* owner, CResultsCache::Clock clock = {});
  ~CNavigatorPane() override;

  // Shows an item: the branch of its kind and its cached or queried rows.
  void ShowTreeItem(std::int32_t item, int kind, const std::string& keyText);
  // Drops the item's cached results.
  void ForgetTreeItem(std::int32_t item);
  // Runs the current item's query again; 0 without current results.
  int Update() override;
  void LocalFind() override;
  // A query of the cache has ended: the grid takes the rows of the current
  // item's results.
  void QueryDone(hostrel::CDBQueryResults* results);

  CNavigatorBranch* GetBranch(int kind) const { return branches_.GetBranch(kind); }
  // Makes the item current without showing it (its rows stay as they are).
  void SetCurrentItem(std::int32_t item) { currentItem_ = item; }
  std::int32_t CurrentItem() const { return currentItem_; }
  int CurrentKind() const { return currentKind_; }
  CNavigatorBranch* CurrentBranch() const { return currentBranch_; }
  hostrel::CDBQueryResults* CurrentResults() const { return currentResults_; }
  CResultsCache& Cache() { return cache_; }
  const CResultsCache& Cache() const { return cache_; }
  CNavigatorCoolBar* CoolBar() const { return coolBar_; }
  hostrel::CSSDBGrid* Grid() const { return grid_; }
  // "Array Details for (Design 12)".
  std::string GridCaption() const { return caption_; }
  // The last list text run (before translation), the key in place.
  const std::string& LastSql() const { return lastSql_; }
  // The find dialog while it is up.
  CFindDlg* FindDialog() const { return findDlg_; }

  void SetDatabaseName(const std::string& name) { databaseName_ = name; }
  // The customer database and the production database, as the queries'
  // owner placeholders "&1." and "&2." name them.
  std::string DatabaseList() const { return databaseName_ + ",KIVProduction"; }

  // --- What the grid's events and the commands do ---
  void OnHeaderClick(int column);
  void OnListCommand(int id);
  void OnDoubleClick();
  void UpdateCommandStates();
  void Print();
  void Export();
  // The selected rows' NumericIDs joined by ", " (ids only: any other cell
  // text is left out); from the results, or as the grid shows them.
  std::string SelectionText(bool fromResults) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void RunQuery();
  void ShowResults();
  void LayOutChildren();
  platform::ui::LRESULT OnFindNext(platform::ui::LPARAM lParam);
  void ShowContextMenu(const QPoint& gridPoint);

  hostrel::CBaseDlg* owner_;
  hostrel::CSSDBGrid* grid_ = nullptr;
  QLabel* captionLabel_ = nullptr;
  CNavigatorCoolBar* coolBar_ = nullptr;
  CResultsCache cache_;
  BranchSet branches_;
  CNavigatorBranch* currentBranch_ = nullptr;
  hostrel::CDBQueryResults* currentResults_ = nullptr;
  int currentKind_ = -1;
  std::int32_t currentItem_ = 0;
  std::string keyText_;
  std::string databaseName_;
  std::string caption_;
  std::string lastSql_;
  QPointer<CFindDlg> findDlg_;
};

}  // namespace navigator
