#include "navigator/navigator/NavigatorPane.h"

#include "navigator/Navigator.h"
#include "navigator/navigator/CoolBar.h"
#include "platform/core/WaitCursor.h"

namespace navigator {
namespace {

const platform::ui::DialogTemplate kPaneTemplate{"", 0, 0, {}};

bool IsSearchList(int kind) {
  return kind >= kFoundArrays && kind <= kFoundSamples;
}

// The kinds whose rows are queried although their key text is empty.
bool QueriedWithoutKey(int kind) {
  return IsSearchList(kind) || (kind >= kArrayGroupsFolder && kind <= kSampleGroupsFolder) ||
         kind == kPlateSetsFolder || kind == kPlateSet;
}

// The branch's text with the key text in place of its "%s".
std::string WithKey(const std::string& sql, const std::string& key) {
  const std::size_t at = sql.find("%s");
  if (at == std::string::npos) return sql;
  return sql.substr(0, at) + key + sql.substr(at + 2);
}

}  // namespace

CNavigatorPane::CNavigatorPane(hostrel::CBaseDlg* owner, CResultsCache::Clock clock)
    : CBaseDlg(kPaneTemplate, owner), owner_(owner), cache_(std::move(clock)) {
  coolBar_ = new CNavigatorCoolBar(this);
  Create(owner);
}

CNavigatorPane::~CNavigatorPane() {
  // The queries stop before the branches and the bar go.
  currentResults_ = nullptr;
  cache_.Clear();
}

void CNavigatorPane::resizeEvent(QResizeEvent* event) {
  CBaseDlg::resizeEvent(event);
  coolBar_->setGeometry(0, 0, width(), coolBar_->sizeHint().height());
}

void CNavigatorPane::ShowTreeItem(std::int32_t item, int kind, const std::string& keyText) {
  if (item == currentItem_) return;
  currentItem_ = item;
  keyText_ = keyText;
  if (kind != currentKind_) {
    CNavigatorBranch* branch = GetBranch(kind);
    if (!branch) return;
    currentBranch_ = branch;
    std::vector<std::string> texts;
    for (int id : branch->ListOrder()) {
      const BranchCommand* command = branch->ListCommand(id);
      texts.push_back(command ? command->text : std::string());
    }
    coolBar_->SetButtons(branch->toolBarBitmap, branch->ListOrder(), texts);
    coolBar_->ResetToolBarButtons();
    currentKind_ = kind;
  }
  platform::WaitCursor wait;
  currentResults_ = nullptr;
  if (QueriedWithoutKey(kind) || !keyText.empty()) {
    if (cache_.Acquire(item, &currentResults_, IsSearchList(kind))) RunQuery();
  }
}

void CNavigatorPane::ForgetTreeItem(std::int32_t item) {
  // The pane must not keep pointing at rows that the cache frees.
  hostrel::CDBQueryResults* results = nullptr;
  if (currentResults_ &&
      currentResults_->GetQueryDataPtr() == reinterpret_cast<void*>(static_cast<std::intptr_t>(item)))
    results = currentResults_;
  cache_.Remove(item);
  if (results) currentResults_ = nullptr;
}

void CNavigatorPane::RunQuery() {
  if (!currentBranch_ || !currentResults_) return;
  const std::string sql = WithKey(currentBranch_->GetSQL(), keyText_);
  if (sql.empty()) return;
  platform::WaitCursor wait;
  currentResults_->ASyncOpen(DatabaseList(), sql, nullptr, owner_);
}

int CNavigatorPane::Update() {
  if (!currentResults_) return 0;
  RunQuery();
  return 1;
}

void CNavigatorPane::LocalFind() {}

}  // namespace navigator
