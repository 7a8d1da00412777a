// The navigator window and its tree. Folder loads run on the GUI thread with
// the wait cursor and the tree's redrawing off, so that a folder of
// thousands of rows costs little more than fetching them.

#include "navigator/navigator/NavigatorDlg.h"

#include <QApplication>
#include <QStyle>
#include <atomic>
#include <cstdint>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "navigator/navigator/FindTreeItemDlg.h"
#include "navigator/navigator/NavigatorPane.h"
#include "navigator/navigator/SplitterBar.h"
#include "platform/core/Automation.h"
#include "platform/core/Exports.h"
#include "platform/core/MessageBox.h"
#include "platform/core/WaitCursor.h"
#include "search/Seekwell.h"

namespace navigator {

namespace au = platform::automation;
using platform::ui::LPARAM;
using platform::ui::LRESULT;
using platform::ui::WPARAM;

// ---------------------------------------------------------------------------
// The control's wrapper

CBrisklist::CBrisklist() = default;

CBrisklist::~CBrisklist() {
  Unadvise();
}

bool CBrisklist::Create(QWidget* parent) {
  if (au::CoCreateInstance(brisklist::kBrisklistClass, au::CLSCTX_INPROC_SERVER, &control_) != au::S_OK) return false;
  if (control_->CreateControlWindow(parent, &window_) != au::S_OK) window_ = nullptr;
  return window_ != nullptr;
}

// Needs Create first: without a control there is no connection point. The cookie that Advise fills
// in names this connection, and Unadvise must hand the same one back.
bool CBrisklist::Advise(au::IUnknown* sink) {
  au::ComPtr<au::IConnectionPointContainer> container;
  if (!control_ || control_.As(&container) != au::S_OK) return false;
  if (container->FindConnectionPoint(au::IidOf<brisklist::DBrisklistEvents>(), point_.Put()) != au::S_OK) return false;
  return point_->Advise(sink, &cookie_) == au::S_OK;
}

void CBrisklist::Unadvise() {
  if (point_) point_->Unadvise(cookie_);
  // Clearing the pointer makes a second call do nothing; the window's destructor calls Unadvise
  // and the wrapper's destructor calls it again.
  point_.Reset();
}

// The members are those of the control's dispatch interface (AddChildNode
// is dispatch id 10, ...); they are called through its C++ side, which
// spares a folder of thousands of rows a variant list per row.
std::int32_t CBrisklist::AddChildNode(std::int32_t parent, const std::string& text, std::int32_t image,
                                      std::int32_t selectedImage) {
  // Stays 0 without a control; callers take 0 as a node that was not added.
  std::int32_t node = 0;
  if (control_) control_->AddChildNode(parent, text, image, selectedImage, &node);
  return node;
}

std::vector<std::int32_t> CBrisklist::AddChildNodes(std::int32_t parent, const std::vector<std::string>& texts,
                                                    std::int32_t image, std::int32_t selectedImage) {
  // Empty without a control; LoadRows takes a missing entry as 0.
  std::vector<std::int32_t> nodes;
  if (control_) control_->AddChildNodes(parent, texts, image, selectedImage, &nodes);
  return nodes;
}

std::int32_t CBrisklist::SetImageList(std::int32_t which, std::int32_t imageList) {
  std::int32_t previous = 0;
  if (control_) control_->SetImageList(which, imageList, &previous);
  return previous;
}

std::string CBrisklist::GetTreeItemText(std::int32_t item) {
  std::string text;
  if (control_) control_->GetTreeItemText(item, &text);
  return text;
}

std::int32_t CBrisklist::GetSelectedItem() {
  std::int32_t item = 0;
  if (control_) control_->GetSelectedItem(&item);
  return item;
}

void CBrisklist::SetItemExtraText(std::int32_t item, const std::string& text) {
  if (control_) control_->SetItemExtraText(item, text);
}

bool CBrisklist::SelectItem(std::int32_t item) {
  bool accepted = false;
  if (control_) control_->SelectItem(item, &accepted);
  return accepted;
}

bool CBrisklist::DeleteItem(std::int32_t item) {
  bool deleted = false;
  if (control_) control_->DeleteItem(item, &deleted);
  return deleted;
}

// The control's events, handed to the window.
class TreeEventSink : public brisklist::BrisklistEvents {
 public:
  explicit TreeEventSink(CNavigatorDlg* dlg) : dlg_(dlg) {}
  // The control's connection may keep a reference to the sink after the window is gone; once
  // detached, the events end at the null tests below.
  void Detach() { dlg_ = nullptr; }
  void RClick(std::int32_t x, std::int32_t y, std::int32_t item) override {
    if (dlg_) dlg_->OnRClickTree(x, y, item);
  }
  void SelChanged(std::int32_t item) override {
    if (dlg_) dlg_->OnSelChangedTree(item);
  }
  void DblClick(std::int32_t item) override {
    if (dlg_) dlg_->OnDblClickTree(item);
  }
  void NodeExpanding(std::int32_t item) override {
    if (dlg_) dlg_->OnNodeExpandingTree(item);
  }

 private:
  CNavigatorDlg* dlg_;
};

// ---------------------------------------------------------------------------
// Connection values

namespace {

NavigatorConnection& TheConnection() {
  // One set of values for all navigator windows, made at first use. Connection() hands out a
  // reference to it, so a caller that keeps the reference sees the values of a later
  // ReadConnection.
  static NavigatorConnection connection;
  return connection;
}

void ReadConnection() {
  NavigatorConnection& c = TheConnection();
  ledgerin::GetConnectString(c.connectString);
  ledgerin::GetCustomerID(c.customerId);
  ledgerin::GetConnectionAttributes(c.dataSource, c.userName, c.password);
  ledgerin::GetCustDataPath(c.custDataPath);
  ledgerin::GetDatabaseName(c.databaseName);
}

// The template has no controls; OnInitDialog makes the tree, the splitter and the list pane as
// child windows.
const platform::ui::DialogTemplate kNavigatorTemplate{"", 464, 290, {}};

// The label of the child that stands in for rows not loaded yet. Loading is decided by lazyMap_
// and the loaded flag, not by this text, so a real row may bear the same name.
constexpr const char* kPlaceholder = "Dummy";

// Whether the find by label looks at an item of that kind while the pane
// shows the other: the pane's own kind, and plate sets in their folder.
bool Takes(int itemKind, int paneKind) {
  // Lazily loaded folders give their rows their own kind, except the plate sets folder, whose rows
  // are of kind kPlateSet; plain equality would not match those rows while the folder is shown.
  return itemKind == paneKind || (itemKind == kPlateSet && paneKind == kPlateSetsFolder);
}

}  // namespace

const NavigatorConnection& Connection() {
  return TheConnection();
}

// ---------------------------------------------------------------------------
// The window

namespace {
// The library's module state: the windows of it that live.
std::atomic<int> gLiveWindows{0};
}  // namespace

// The connection values, user id and database name come before Create, because OnInitDialog passes
// the name to the pane and BuildTree uses the user id and customer id in its queries. The database
// lookup needs the customer id that ReadConnection has just fetched; if it fails, databaseName_
// stays as it was.
CNavigatorDlg::CNavigatorDlg(QWidget* frameWindow, long frameId, CResultsCache::Clock clock)
    : CBaseDlg(kNavigatorTemplate, frameWindow), frameId_(frameId), clock_(std::move(clock)) {
  ++gLiveWindows;
  ReadConnection();
  userId_ = ledgerin::GetCurrentUserId();
  // The customer database's name, by its two-character id.
  if (ledgerin::OpenConnection()) {
    ledgerin::DatabaseInfo info;
    short objectClass = 0;
    if (ledgerin::GetDatabaseInfoByBrontelID(TheConnection().customerId, info, &objectClass)) databaseName_ = info.name;
    ledgerin::CloseConnection();
  }
  // The tree command ids must be consecutive: each id from ID_TREE_INFO to ID_TREE_CLEAR_ITEMS
  // gets a handler with its own copy of the id, and OnTreeCommand tells them apart.
  for (int id = ID_TREE_INFO; id <= ID_TREE_CLEAR_ITEMS; ++id) OnCommand(id, [this, id] { OnTreeCommand(id); });
  OnMessage(platform::ui::WM_SIZE, [this](WPARAM, LPARAM lParam) -> LRESULT {
    // The low word is the width and the high word the height: 0x02580320 gives 0x0320, 800 wide,
    // and 0x0258, 600 high. A size with a zero side is ignored, as is one that arrives before the
    // splitter exists.
    const int cx = static_cast<int>(platform::ui::LoWord(static_cast<std::uintptr_t>(lParam)));
    const int cy = static_cast<int>(platform::ui::HiWord(static_cast<std::uintptr_t>(lParam)));
    if (cx > 0 && cy > 0 && splitter_) {
      if (tree_.Window()) tree_.Window()->setUpdatesEnabled(false);
      resize(cx, cy);
      // resize() already leads to a layout through resizeEvent when the size changes; this call
      // covers a message that repeats the current size, for which Qt sends no resize event.
      LayOut(cx, cy);
      if (tree_.Window()) tree_.Window()->setUpdatesEnabled(true);
    }
    return 0;
  });
  Create(frameWindow);
  hostrel::SetMDIChild(frameId_, this);
  if (frameWindow) frameWindow->setWindowTitle(QString::fromStdString(caption_));
  if (pane_) pane_->SetDatabaseName(databaseName_);
}

CNavigatorDlg::~CNavigatorDlg() {
  --gLiveWindows;
  // The sink is cut off first, so that events raised while the control is torn down do not reach a
  // half-destroyed window.
  if (sink_) sink_->Detach();
  tree_.Unadvise();
  itemMap_.clear();
  lazyMap_.clear();
  childMap_.clear();
  if (imageList_) brisklist::ImageList_Destroy(imageList_);
  // Left to Qt, a child pane would go in the base class's destructor, after the members of this
  // class are gone.
  delete pane_;
  pane_ = nullptr;
}

// The order matters: AttachPanes needs the tree's window and the pane, and BuildTree ends by
// showing an item, which reaches the list only if pane_ is set. The sink is advised before items
// are added, so events raised while building arrive as well.
bool CNavigatorDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  tree_.Create(this);
  sink_ = au::MakeObject<TreeEventSink>(this);
  tree_.Advise(sink_.Get());
  if (tree_.Window()) tree_.Window()->setObjectName(QStringLiteral("tree8011"));
  splitter_ = new CSplitterBar(this, IDC_SPLITTER);
  splitter_->show();
  pane_ = new CNavigatorPane(this, clock_);
  pane_->SetDatabaseName(databaseName_);
  pane_->show();
  splitter_->AttachPanes(tree_.Window(), pane_);
  BuildTree();
  return true;
}

void CNavigatorDlg::resizeEvent(QResizeEvent* event) {
  CBaseDlg::resizeEvent(event);
  if (splitter_) LayOut(width(), height());
}

// The width is not used: the splitter keeps its horizontal place and takes the full height, and
// LayOutPanes follows once the splitter is placed.
void CNavigatorDlg::LayOut(int, int cy) {
  splitter_->setGeometry(splitter_->x(), 0, CSplitterBar::kWidth, cy);
  splitter_->LayOutPanes();
}

void CNavigatorDlg::OnCancel() {
  // Without a host the window closes itself.
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

void CNavigatorDlg::PostNcDestroy() {
  // A window registered in the navigator slot is handed to the dialog manager, which is asked to
  // delete it; the base clean-up is for a window that is not in the slot, such as one whose
  // registration failed.
  if (hostrel::GetDlg(hostrel::NavigatorSlot) == this)
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::NavigatorSlot, "");
  else
    CBaseDlg::PostNcDestroy();
}

// ---------------------------------------------------------------------------
// Building the tree

void CNavigatorDlg::BuildTree() {
  // Image 0 is the closed folder and image 1 the open one. The pairs passed below mean picture and
  // picture while selected, so 0, 1 shows an open folder when selected and 0, 0 keeps it closed.
  QStyle* style = QApplication::style();
  imageList_ = brisklist::ImageList_Create({style->standardIcon(QStyle::SP_DirClosedIcon).pixmap(16, 16),
                                            style->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16, 16)});
  tree_.SetImageList(brisklist::TVSIL_NORMAL, imageList_);

  // The owner filter: user 1 sees every private group.
  const std::string owner = userId_ == 1 ? std::string() : "WHERE OwnerID = " + shared::itos(userId_);
  // Adds a placeholder child and stores the query; the rows are fetched when the folder is first
  // expanded. A folder given to this must be added with loaded false, or RefreshItem would leave
  // the placeholder in place on expansion.
  auto lazy = [this](std::int32_t folder, int childKind, const std::string& query) {
    AttachLazyChildren(query, 0, 1, folder, childKind, false);
  };

  const std::int32_t designs = AddTreeItem("Array Designs", 0, 0, 0, kArrayDesigns, false, "", nullptr);
  lazy(designs, kArrayDesigns, "SELECT Name, NumericID FROM &1.tblKivDesign");

  const std::int32_t dataGroups = AddTreeItem("Data Groups", 0, 0, 0, kDataGroups, true, "", nullptr);
  const std::int32_t arrayGroups = AddTreeItem("Array Groups", 0, 1, dataGroups, kArrayGroupsFolder, true, "", nullptr);
  // For user 7 the query ends in WHERE OwnerID = 7 ORDER BY Name; for user 1 the filter is empty
  // and ORDER BY follows the table name directly.
  lazy(AddTreeItem("Private", 0, 1, arrayGroups, kPrivateArrayGroups, false, "", nullptr), kPrivateArrayGroups,
       "SELECT Name, Numericid from &1.tblKivGroup " + owner + " ORDER BY Name");
  lazy(AddTreeItem("Public", 0, 1, arrayGroups, kPublicArrayGroups, false, "", nullptr), kPublicArrayGroups,
       "SELECT Name, Numericid from &1.tblKivGroup WHERE Shared = 1 ORDER BY Name");
  AddTreeItem("Series", 0, 1, arrayGroups, kArraySeries, true, "", nullptr);
  const std::int32_t plateGroups = AddTreeItem("Plate Groups", 0, 1, dataGroups, kPlateGroupsFolder, true, "", nullptr);
  // The sign of Numericid splits the batches: 12 is listed here, -3 under Standard, and 0 in
  // neither.
  lazy(AddTreeItem("Custom", 0, 1, plateGroups, kCustomPlateGroups, false, "", nullptr), kCustomPlateGroups,
       "SELECT Barcode, Numericid from &1.tblBatch WHERE Numericid > 0 ORDER BY NumericID");
  lazy(AddTreeItem("Standard", 0, 1, plateGroups, kStandardPlateGroups, false, "", nullptr), kStandardPlateGroups,
       "SELECT Barcode, Numericid from &1.tblBatch WHERE Numericid < 0 ORDER BY NumericID");
  const std::int32_t sampleGroups =
      AddTreeItem("Sample Groups", 0, 1, dataGroups, kSampleGroupsFolder, true, "", nullptr);
  lazy(AddTreeItem("Private", 0, 1, sampleGroups, kPrivateSampleGroups, false, "", nullptr), kPrivateSampleGroups,
       "SELECT Name, GroupID from &1.tblProbeGroup " + owner + " ORDER BY Name");
  lazy(AddTreeItem("Public", 0, 1, sampleGroups, kPublicSampleGroups, false, "", nullptr), kPublicSampleGroups,
       "SELECT Name, GroupID from &1.tblProbeGroup WHERE Shared = 1 ORDER BY Name");
  const std::int32_t geneGroups = AddTreeItem("Gene Groups", 0, 1, dataGroups, kGeneGroupsFolder, true, "", nullptr);
  lazy(AddTreeItem("Private", 0, 1, geneGroups, kPrivateGeneGroups, false, "", nullptr), kPrivateGeneGroups,
       "SELECT Name, Numericid from &1.tblGeneGroup " + owner + " ORDER BY Name");
  lazy(AddTreeItem("Public", 0, 1, geneGroups, kPublicGeneGroups, false, "", nullptr), kPublicGeneGroups,
       "SELECT Name, Numericid from &1.tblGeneGroup WHERE Shared = 1 ORDER BY Name");

  const std::int32_t find = AddTreeItem("Find", 0, 0, 0, kFindFolder, true, "", nullptr);
  // The search lists' key matches nothing until objects are added to them.
  const std::string none = " 0 AND 1=0 ";
  AddTreeItem("Arrays", 0, 1, find, kFoundArrays, true, none, nullptr);
  AddTreeItem("Plates", 0, 1, find, kFoundPlates, true, none, nullptr);
  AddTreeItem("Samples", 0, 1, find, kFoundSamples, true, none, nullptr);
  AddTreeItem("Genes", 0, 1, find, kFoundGenes, true, none, nullptr);

  const std::int32_t hierarchy = AddTreeItem("Hierarchy", 0, 0, 0, kHierarchyFolder, true, "", nullptr);
  AddTreeItem("Projects", 0, 1, hierarchy, kProjects, true, "", nullptr);
  AddTreeItem("Gene Function", 0, 1, hierarchy, kGeneFunction, true, "", nullptr);

  const std::int32_t production = AddTreeItem("Production", 0, 0, 0, kProductionFolder, true, "", nullptr);
  // The customer id is the session's, but it is text: its quotes are doubled.
  lazy(AddTreeItem("PlateSets", 0, 1, production, kPlateSetsFolder, false, "", nullptr), kPlateSet,
       "SELECT Barcode, NumericID FROM &2.tblPlateSet WHERE CustomerID = " +
           shared::TickDelimString(TheConnection().customerId) + " ORDER BY DesignID, BatchTypeID");

  // The window opens with the list of array designs.
  OnSelChangedTree(designs);
}

std::int32_t CNavigatorDlg::AddTreeItem(const std::string& label, int image, int selectedImage, std::int32_t parent,
                                        int kind, bool loaded, const std::string& keyText,
                                        const ChildQuery& childQuery) {
  const std::int32_t item = tree_.AddChildNode(parent, label, image, selectedImage);
  // A child the control could not add is not recorded: as item 0 among its
  // folder's children, a reload of the folder would delete the top level.
  if (item == 0 && parent != 0) return 0;
  TreeItemInfo& info = Record(item, parent, childMap_[parent]);
  info.label = label;
  info.keyText = keyText;
  info.image = image;
  info.selectedImage = selectedImage;
  info.childQuery = childQuery;
  info.kind = kind;
  info.loaded = loaded;
  return item;
}

// The caller passes the parent's child list, so a run of rows for one folder looks it up once.
TreeItemInfo& CNavigatorDlg::Record(std::int32_t item, std::int32_t parent, std::vector<std::int32_t>& siblings) {
  // New items have the highest handles so far: the item map's hint holds,
  // and a folder's rows cost no search.
  siblings.push_back(item);
  const std::size_t before = itemMap_.size();
  TreeItemInfo& info = itemMap_.try_emplace(itemMap_.end(), item)->second;
  // Built in place; an item the control could not add (0) is recorded anew.
  if (itemMap_.size() == before) info = TreeItemInfo{};
  info.item = item;
  info.parent = parent;
  return info;
}

int CNavigatorDlg::AttachLazyChildren(const std::string& childQuery, int image, int selectedImage, std::int32_t folder,
                                      int childKind, bool immediate) {
  TreeItemInfo lazy;
  lazy.parent = folder;
  lazy.image = image;
  lazy.selectedImage = selectedImage;
  // Shared, so thousands of rows hold one copy of the query text.
  lazy.childQuery = std::make_shared<const std::string>(childQuery);
  lazy.kind = childKind;
  lazy.loaded = true;
  // Here the result is the number of rows, or -1 if the query could not be opened; a deferred load
  // returns 0.
  if (immediate) return LoadRows(lazy, folder);
  // The placeholder gives the folder its expand button.
  lazy.item = AddTreeItem(kPlaceholder, image, selectedImage, folder, childKind, true, "", lazy.childQuery);
  lazyMap_[folder] = std::move(lazy);
  return 0;
}

int CNavigatorDlg::LoadRows(const TreeItemInfo& load, std::int32_t folder, Reselection* reselection) {
  hostrel::CDBQueryResults rows;
  // Leaves before the tree is touched and answers -1. Without a pane the database list is built
  // from the window's own database name.
  if (!load.childQuery ||
      !rows.Open(pane_ ? pane_->DatabaseList() : databaseName_ + ",KIVProduction", *load.childQuery))
    return -1;
  // Two columns: the label and the key handed to the list pane, each read
  // from the cache at once.
  std::vector<std::string> labels = rows.GetColumn(0);
  std::vector<std::string> keys = rows.NumCols() == 2 ? rows.GetColumn(1) : std::vector<std::string>();
  const std::size_t n = labels.size();
  // The rows join the tree in one insertion; a node the control could not
  // add is recorded as 0, as when they are added one by one.
  const std::vector<std::int32_t> items = tree_.AddChildNodes(folder, labels, load.image, load.selectedImage);
  // The reference holds through the loop: Record adds to this same list, and new entries in a
  // std::map do not move existing ones.
  std::vector<std::int32_t>& children = childMap_[folder];
  children.reserve(children.size() + n);
  const bool matchRows = reselection && Takes(load.kind, reselection->kind);
  for (std::size_t row = 0; row < n; ++row) {
    const std::int32_t item = row < items.size() ? items[row] : 0;
    if (item == 0) continue;  // not added by the control: not recorded
    TreeItemInfo& info = Record(item, folder, children);
    info.label = std::move(labels[row]);
    if (row < keys.size()) info.keyText = std::move(keys[row]);
    info.image = load.image;
    info.selectedImage = load.selectedImage;
    info.childQuery = load.childQuery;
    info.kind = load.kind;
    info.loaded = true;
    if (!reselection) continue;
    if (reselection->firstRow == 0) reselection->firstRow = item;
    if (matchRows && reselection->row == 0 && shared::_StringCompare(info.label, reselection->label, false))
      reselection->row = item;
  }
  rows.RemoveAll();
  return static_cast<int>(n);
}

void CNavigatorDlg::SetItemCount(std::int32_t item, const std::string& text) {
  tree_.SetItemExtraText(item, text);
  counts_[item] = text;
  // While RefreshItem has redrawing off this paints nothing; the text then appears when redrawing
  // is turned on again.
  if (QWidget* window = tree_.Window()) window->repaint();
}

// Brings an item's children up to date. An item already loaded is skipped unless force is set; a
// folder in lazyMap_ has its children deleted and fetched again; an item without an entry there
// passes a forced refresh to its parent, with noParentFallback stopping a second step up. After a
// reload the item labelled reselectLabel is selected again if it is found.
void CNavigatorDlg::RefreshItem(std::int32_t item, bool force, bool noParentFallback,
                                const std::string& reselectLabel) {
  if (item == 0) return;
  auto found = itemMap_.find(item);
  if (found == itemMap_.end()) return;
  const TreeItemInfo entry = found->second;
  platform::WaitCursor wait;
  // This string must outlive the row's record: the parent's reload deletes the row first and looks
  // for its label afterwards.
  const std::string fallback = reselectLabel.empty() ? entry.label : reselectLabel;
  if (entry.loaded && !force) return;

  auto lazy = lazyMap_.find(item);
  if (lazy == lazyMap_.end() && entry.parent != 0 && !noParentFallback && force) {
    // A row reloads its folder and is selected again there.
    if (pane_) pane_->SetCurrentItem(entry.parent);
    tree_.SelectItem(entry.parent);
    RefreshItem(entry.parent, true, true, fallback);
    return;
  }

  // A refresh from the tree menu can name an item the list does not show; it is made current and
  // selected before its children are replaced.
  if (item == contextItem_ && pane_ && pane_->CurrentItem() != item) {
    pane_->SetCurrentItem(item);
    tree_.SelectItem(item);
  }
  QWidget* window = tree_.Window();
  // Redrawing stays off while the children are deleted and loaded and an item is selected; a
  // return added before it is turned on again would leave the tree frozen.
  if (window) window->setUpdatesEnabled(false);
  if (lazy != lazyMap_.end()) {
    const TreeItemInfo load = lazy->second;
    // On the first load this removes the placeholder, which is recorded as a child like a row.
    DeleteChildItems(item);
    const int kind = pane_ ? pane_->CurrentKind() : -1;
    Reselection reselection{reselectLabel, kind};
    const int n = LoadRows(load, item, &reselection);
    // LoadRows gives -1 for a query that did not open; it shows as (0), while 25 rows show as
    // (25).
    SetItemCount(item, "(" + shared::itos(n < 0 ? 0 : n) + ")");
    // From here on expanding the folder does nothing; a forced refresh is needed to fetch again.
    itemMap_[item].loaded = true;
    std::int32_t selected = 0;
    // The rows were matched against the kind read before the load. If the pane has moved to
    // another kind since, those matches do not count and the whole map is searched.
    if ((pane_ ? pane_->CurrentKind() : -1) != kind) {
      selected = FindItemByLabel(reselectLabel, false);
    } else {
      // The items before the loaded rows, then the rows.
      const auto end = reselection.firstRow ? itemMap_.lower_bound(reselection.firstRow) : itemMap_.cend();
      // With older items 1 to 30 and rows 31 to 1030, this goes through 1 to 30; the rows were
      // compared as they were loaded, and an older match wins over a row. Nothing found here gives
      // reselection.row, which is 0 without a match.
      const auto found = FindRecord(reselectLabel, false, kind, end);
      selected = found != end ? found->first : reselection.row;
    }
    tree_.SelectItem(selected);
  }
  if (window) window->setUpdatesEnabled(true);
}

// Does not take the handle out of its parent's child list; DeleteChildItems, which calls this, has
// dropped that list beforehand.
void CNavigatorDlg::DeleteTreeItem(std::int32_t item) {
  if (item == 0) return;
  tree_.DeleteItem(item);
  if (pane_) pane_->ForgetTreeItem(item);
  itemMap_.erase(item);
  counts_.erase(item);
}

std::string CNavigatorDlg::ItemCount(std::int32_t item) const {
  auto found = counts_.find(item);
  return found == counts_.end() ? std::string() : found->second;
}

void CNavigatorDlg::DeleteChildItems(std::int32_t parent) {
  // Children added while these go are taken in turn.
  for (auto it = childMap_.find(parent); it != childMap_.end(); it = childMap_.find(parent)) {
    // Taken out of the map before the loop, because the recursive calls change childMap_ as they
    // go.
    const std::vector<std::int32_t> children = std::move(it->second);
    childMap_.erase(it);
    for (const std::int32_t child : children) {
      // A deleted row's own children go with it in the control; their records too.
      DeleteChildItems(child);
      DeleteTreeItem(child);
    }
  }
}

std::map<std::int32_t, TreeItemInfo>::const_iterator CNavigatorDlg::FindRecord(
    const std::string& text, bool partial, int kind, std::map<std::int32_t, TreeItemInfo>::const_iterator end) const {
  // Handles are walked in ascending order, so of several matches the one with the lowest handle is
  // returned, wherever it stands in the tree. A miss gives back the caller's own end, which need
  // not be the end of the map.
  for (auto it = itemMap_.cbegin(); it != end; ++it)
    if (Takes(it->second.kind, kind) && shared::_StringCompare(it->second.label, text, partial)) return it;
  return end;
}

std::int32_t CNavigatorDlg::FindItemByLabel(const std::string& text, bool partial) const {
  const auto found = FindRecord(text, partial, pane_ ? pane_->CurrentKind() : -1, itemMap_.cend());
  return found != itemMap_.cend() ? found->first : 0;
}

std::vector<std::int32_t> CNavigatorDlg::Children(std::int32_t parent) const {
  auto found = childMap_.find(parent);
  return found != childMap_.end() ? found->second : std::vector<std::int32_t>();
}

std::int32_t CNavigatorDlg::ChildByLabel(std::int32_t parent, const std::string& label) const {
  for (std::int32_t child : Children(parent)) {
    auto found = itemMap_.find(child);
    if (found != itemMap_.end() && found->second.label == label) return child;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Events

void CNavigatorDlg::OnRClickTree(std::int32_t x, std::int32_t y, std::int32_t item) {
  if (tree_.GetTreeItemText(item).empty()) return;
  contextItem_ = item;
  QWidget* window = tree_.Window();
  if (!window) return;
  const QPoint local = window->mapFromGlobal(QPoint(x, y));
  if (!window->rect().contains(local)) return;
  // Nothing of another window may lie over the tree at that point.
  QWidget* at = window->childAt(local);
  if (at && at != window && !window->isAncestorOf(at)) return;
  auto found = itemMap_.find(item);
  if (found == itemMap_.end() || !pane_) return;
  // The command chosen comes back to this window as WM_COMMAND and reaches OnTreeCommand, which
  // finds the item again through contextItem_.
  if (CNavigatorBranch* branch = pane_->GetBranch(found->second.kind))
    branch->ShowBranchMenu(kTreeMenu, QPoint(x, y), true, false, this, nullptr);
}

void CNavigatorDlg::OnSelChangedTree(std::int32_t item) {
  auto found = itemMap_.find(item);
  if (found == itemMap_.end()) {
    platform::MessageBox("No Operation Available For Current Selection", "Arrabel", platform::MB_OK);
    return;
  }
  if (pane_) pane_->ShowTreeItem(item, found->second.kind, found->second.keyText);
}

void CNavigatorDlg::OnDblClickTree(std::int32_t item) {
  // Cleared so that FindObjects does not jump to the item of an earlier right click.
  contextItem_ = 0;
  auto found = itemMap_.find(item);
  if (found == itemMap_.end() || !pane_) return;
  CNavigatorBranch* branch = pane_->GetBranch(found->second.kind);
  if (!branch) return;
  // A double click runs the first command of the tree menu; 0 means an empty menu. Finding objects
  // is done by this window, other defaults by the branch's handler.
  const int id = branch->DefaultTreeCommand();
  if (id == ID_TREE_FIND_OBJECTS) {
    FindObjects();
  } else if (id != 0) {
    const BranchCommand* command = branch->TreeCommand(id);
    if (command && command->handler) command->handler(found->second.keyText, this, nullptr);
  }
}

void CNavigatorDlg::OnNodeExpandingTree(std::int32_t item) {
  // Without force, a folder that is already loaded is not queried again.
  RefreshItem(item, false, false, "");
}

// ---------------------------------------------------------------------------
// Dialog manager operations

int CNavigatorDlg::Update() {
  RefreshItem(tree_.GetSelectedItem(), true, false, "");
  return 1;
}

void CNavigatorDlg::LocalFind() {
  if (pane_) pane_->LocalFind();
}

std::string CNavigatorDlg::CountText(hostrel::CDBQueryResults& results, int kind) {
  // For this range of kinds the number is taken from the results themselves, so a value of 12
  // gives (12) however many rows came back. The test relies on the numeric order of the kinds.
  if (kind >= kArrayGroupsFolder && kind <= kSampleGroupsFolder)
    return results.NumRows() > 0 ? "(" + results.Get(0, 1) + ")" : "(0)";
  return "(" + shared::itos(results.NumRows()) + ")";
}

void CNavigatorDlg::OnQueryDone(hostrel::CDBQueryResults* results) {
  // Only results that the pane's cache still holds: a message of an entry
  // dropped since names rows that are gone.
  if (!results || !pane_ || !pane_->Cache().Holds(results)) return;
  pane_->QueryDone(results);
  // The query carries the handle of its tree item in its data pointer; 0 means that it belongs to
  // no item.
  const auto item = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(results->GetQueryDataPtr()));
  if (item == 0) return;
  // The count follows the item's own kind, which may no longer be the
  // pane's when the query ends after the user moved on.
  auto found = itemMap_.find(item);
  const int kind = found != itemMap_.end() ? found->second.kind : pane_->CurrentKind();
  SetItemCount(item, CountText(*results, kind));
}

// ---------------------------------------------------------------------------
// The tree menu's commands

void CNavigatorDlg::OnTreeCommand(int id) {
  // These commands are handled by the window itself; the others go to the handler that the item's
  // branch gives for the id.
  switch (id) {
    case ID_TREE_OPEN:
      if (contextItem_) tree_.SelectItem(contextItem_);
      return;
    case ID_TREE_FIND_OBJECTS:
      FindObjects();
      return;
    case ID_TREE_REFRESH:
      if (contextItem_) RefreshItem(contextItem_, true, false, "");
      return;
    case ID_TREE_FIND_ITEM:
      FindTreeItem();
      return;
    case ID_TREE_CLEAR_ITEMS:
      if (contextItem_) {
        tree_.SelectItem(contextItem_);
        if (pane_) pane_->Update();
      }
      return;
    default:
      break;
  }
  if (!contextItem_ || !pane_) return;
  auto found = itemMap_.find(contextItem_);
  if (found == itemMap_.end()) return;
  CNavigatorBranch* branch = pane_->GetBranch(found->second.kind);
  const BranchCommand* command = branch ? branch->TreeCommand(id) : nullptr;
  if (command && command->handler) command->handler(found->second.keyText, this, pane_);
}

void CNavigatorDlg::FindTreeItem() {
  CFindTreeItemDlg dlg(nullptr);
  if (dlg.DoModal() != platform::IDOK) return;
  // An unticked whole-word box means a partial match. A miss passes item 0.
  tree_.SelectItem(FindItemByLabel(dlg.text, dlg.wholeWord == 0));
}

void CNavigatorDlg::FindObjects() {
  // From the menu the right-clicked item is selected first, so that the search works on its list
  // and not on the one shown before.
  if (contextItem_) tree_.SelectItem(contextItem_);
  if (!pane_) return;
  hostrel::CDBQueryResults* results = pane_->CurrentResults();
  // Without results a search would run as a chooser and add nothing.
  if (results) {
    switch (pane_->CurrentKind()) {
      case kFoundArrays:
        seekwell::KivSearchDialog(this, nullptr, results);
        break;
      case kFoundGenes:
        seekwell::GeneSearchDialog(this, nullptr, results);
        break;
      case kFoundPlates:
        seekwell::PlateSearchDialog(this, nullptr, results, false);
        break;
      case kFoundSamples:
        seekwell::ProbeSearchDialog(this, nullptr, results);
        break;
      default:
        break;
    }
  }
  // Updates the list and the item's count after the search. Null is accepted there, and results
  // that the cache dropped while the dialog was open are ignored.
  OnQueryDone(results);
}

// ---------------------------------------------------------------------------
// Launch

void LaunchNavigatorDialog(QWidget*) {
  // An open navigator is reset and its frame restored instead of making a second window.
  if (hostrel::IsDlgActive(hostrel::NavigatorSlot)) {
    hostrel::CtrlDlg(hostrel::CtrlResetSelector, hostrel::NavigatorSlot, "");
    hostrel::CtrlDlg(hostrel::CtrlRestoreFrame, hostrel::NavigatorSlot, "");
    return;
  }
  QWidget* frameWindow = nullptr;
  const long frameId = hostrel::NewMDIFrame(&frameWindow, platform::ui::FRAME_RESIZABLE);
  // Without a frame there is no window, and nothing is registered.
  if (!frameWindow) {
    if (frameId > 0) hostrel::DestroyMDIFrame(frameId);
    return;
  }
  auto* dlg = new CNavigatorDlg(frameWindow, frameId);
  if (!hostrel::RegisterDlg(hostrel::NavigatorSlot, dlg, frameWindow)) {
    hostrel::DestroyMDIFrame(frameId);
    if (dlg->IsWindow()) dlg->DestroyWindow();
    return;
  }
  hostrel::SetMDIIcon(frameId, 9);
  hostrel::SetDialogSize(dlg, frameWindow);
}

int NavigatorDialog(QWidget* parent) {
  platform::WaitCursor wait;
  LaunchNavigatorDialog(parent);
  return 1;
}

namespace {
// S_OK while no navigator window lives, S_FALSE while one does.
std::int32_t NavigatorCanUnloadNow() {
  return gLiveWindows.load() == 0 ? platform::automation::S_OK : platform::automation::S_FALSE;
}

// Namespace-scope objects, so the registration happens during static initialisation, without a
// call from the code above.
const platform::ExportRegistration kNavigatorExport("Navigator", "NavigatorDialog",
                                                    platform::Guarded<&NavigatorDialog>);
const platform::ExportRegistration kCanUnloadExport("Navigator", "DllCanUnloadNow", &NavigatorCanUnloadNow);
}  // namespace

}  // namespace navigator
