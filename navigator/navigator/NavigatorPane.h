#pragma once
// The navigator's right half: the tool bar and the rows of the item selected
// in the tree, kept per item in the results cache. The pane picks its
// branch by the item's kind; a finished query reaches the navigator window
// (the pane's parent), which labels the item with the count.

#include <cstdint>
#include <string>

#include "dialogmanager/Hostrel.h"
#include "navigator/navigator/Branches.h"
#include "navigator/navigator/ResultsCache.h"

namespace navigator {

class CNavigatorCoolBar;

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
  // The list's grid; the pane has none yet.
  hostrel::CSSDBGrid* Grid() const { return nullptr; }

  void SetDatabaseName(const std::string& name) { databaseName_ = name; }
  // The customer database and the production database, as the queries'
  // owner placeholders "&1." and "&2." name them.
  std::string DatabaseList() const { return databaseName_ + ",KIVProduction"; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void RunQuery();

  hostrel::CBaseDlg* owner_;
  CNavigatorCoolBar* coolBar_ = nullptr;
  CResultsCache cache_;
  BranchSet branches_;
  CNavigatorBranch* currentBranch_ = nullptr;
  hostrel::CDBQueryResults* currentResults_ = nullptr;
  int currentKind_ = -1;
  std::int32_t currentItem_ = 0;
  std::string keyText_;
  std::string databaseName_;
};

}  // namespace navigator
