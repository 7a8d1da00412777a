// The project hierarchy window. Every control state comes from one gate
// (Gate), asked again after anything that could change its answer. Reads and
// writes run synchronously with the wait cursor; only the hierarchy list is
// filled by a query of its own on a worker.

#include "hierarchy/hierarchy/TreeDlg.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "hierarchy/hierarchy/GroupDialogs.h"
#include "hierarchy/hierarchy/Labels.h"
#include "hierarchy/hierarchy/Library.h"
#include "platform/core/Odbc.h"
#include "platform/core/WaitCursor.h"

namespace hierarchy {

namespace ui = platform::ui;
using shared::itos;

namespace {

// Shows one hierarchy as a tree beside the member list of the selected node, and loads, saves and
// closes it. A pick in the combo goes through ChooseHierarchyRow to LoadTree, which resets the
// shared state and fills the tree and then the list. A new current node passes
// OnCurrentItemChanged, which first offers to save, and then OnSelected. Items carry only a node
// id; RecordOf leads from it to the record in nodes_, or to rootRecord_ for the root. A reload
// deletes the items, so a pointer held across a save must be checked against treeGeneration_.
constexpr const char* kComboClass = "SSDataWidgets.SSDBCombo";
constexpr const char* kGridClass = "SSDataWidgets.SSDBGrid";

// Drops an ampersand that marks the letter after it, so "Ne&w..." becomes "New...". One at the
// very end of the text marks nothing and is kept.
std::string WithoutMnemonics(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&') continue;
    out += text[i];
  }
  return out;
}

// Template 146 (modeless, without caption) or 148 (modal, "Project
// Hierarchy"); the same controls, the modal one without mnemonics.
ui::DialogTemplate MakeTemplate(bool modeless) {
  using K = ui::ControlKind;
  ui::DialogTemplate t{modeless ? "" : kProjectCaption, 423, 284, {}};
  auto add = [&](int id, K kind, const std::string& text, ui::DialogUnits place, unsigned options = 0,
                 const std::string& className = {}) {
    t.controls.emplace_back(id, kind, modeless ? text : WithoutMnemonics(text), options, 0, place, className);
  };
  add(IDC_TOP_PANEL, K::Panel3D, "", {4, 4, 416, 40});
  add(ui::IDC_STATIC, K::Label, "Hierarchy", {9, 9, 54, 8});
  add(IDC_HIERARCHY, K::Custom, "", {9, 19, 135, 13}, 0, kComboClass);
  add(IDC_NEW_HIERARCHY, K::PushButton, "Ne&w...", {148, 18, 38, 14});
  add(IDC_DELETE_HIERARCHY, K::PushButton, "De&lete", {187, 18, 38, 14}, ui::Disabled);
  add(ui::IDC_STATIC, K::Label, "Object Type", {232, 9, 54, 8});
  add(IDC_OBJECT_TYPE, K::Custom, "", {232, 19, 68, 13}, 0, kComboClass);
  add(IDC_MEMBERS, K::PushButton, "&Members...", {304, 18, 54, 14});
  add(IDC_ADD_OBJECT, K::PushButton, "Add &Object...", {362, 18, 54, 14});
  add(ui::IDC_STATIC, K::Label, "Current Node", {4, 50, 54, 8});
  add(IDC_CURRENT_NODE, K::Edit, "", {4, 60, 171, 12});
  add(IDC_RENAME, K::PushButton, "&Rename", {178, 59, 36, 14}, ui::Disabled);
  add(IDC_TREE, K::Tree, "", {4, 78, 211, 168});
  add(IDC_INSERT_SIBLING, K::PushButton, "&Insert Sibling", {4, 250, 50, 14});
  add(IDC_INSERT_CHILD, K::PushButton, "I&nsert Child", {56, 250, 50, 14});
  add(IDC_DELETE_NODE, K::PushButton, "&Delete Node", {108, 250, 50, 14});
  add(IDC_ANNOTATE, K::PushButton, "Anno&tate Node", {160, 250, 54, 14});
  add(IDC_TOOLBAR_PLACE, K::Label, "Toolbar", {220, 52, 200, 20});
  add(IDC_MEMBER_LIST, K::Custom, "", {220, 78, 200, 168}, 0, kMemberListClass);
  add(ui::IDC_STATIC, K::Label, "Count", {220, 253, 22, 8});
  add(IDC_COUNT, K::ReadOnlyEdit, "", {243, 251, 36, 12});
  add(IDC_EXPORT, K::PushButton, "&Export...", {283, 250, 43, 14}, ui::Hidden);
  add(IDC_CLOSE, K::DefaultButton, "&Close", {329, 250, 43, 14});
  add(IDC_APPLY, K::PushButton, "&Apply", {376, 250, 43, 14});
  add(IDC_SUBFOLDERS, K::CheckBox, "&Show subfolder contents", {220, 268, 108, 10});
  add(IDC_SEARCH_RESULTS, K::Custom, "", {4, 268, 9, 10}, ui::Hidden, kGridClass);
  add(IDC_SPARE_GRID, K::Custom, "", {14, 268, 9, 10}, ui::Hidden, kGridClass);
  return t;
}

// Both templates are built on the first call and live until the program ends, so the returned
// reference stays valid for the dialog.
const ui::DialogTemplate& Template(bool modeless) {
  static const ui::DialogTemplate kModeless = MakeTemplate(true);
  static const ui::DialogTemplate kModal = MakeTemplate(false);
  return modeless ? kModeless : kModal;
}

// The constructor calls this while it initialises its base class, so the custom control classes
// are registered before any control of the dialog can be created.
const ui::DialogTemplate& PreparedTemplate(bool modeless) {
  // The data widgets come with the dialog manager; the list is this library's.
  hostrel::AddHOSTRELDynLinkLib();
  RegisterMemberListClass();
  return Template(modeless);
}

}  // namespace

// Mode 0 is the modeless window, which creates itself here and hands itself to the host. Any other
// mode makes a chooser that is only prepared here and must be run by its caller.
TreeDlg::TreeDlg(QWidget* frameWindow, long frameId, int mode)
    : CBaseDlg(PreparedTemplate(mode == 0), frameWindow), mode_(mode), frameId_(frameId) {
  OnCommand(IDC_CLOSE, [this] { CloseWindow(); });
  OnCommand(IDC_APPLY, [this] { Apply(); });
  OnCommand(IDC_SUBFOLDERS, [this] { OnSubfolderOption(); });
  On(IDC_CURRENT_NODE, ui::Notification::Changed, [this] { EnableItem(IDC_RENAME, CanRename()); });
  OnMessage(ui::WM_USER + 1003, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT { return Update(); });
  SetHelpContext(kProjectHelpTopic, &ProjectHelpFile);
  ConnectCommands();
  if (mode_ == 0) {
    Create(frameWindow);
    hostrel::SetMDIChild(frameId_, this);
    if (frameWindow) frameWindow->setWindowTitle(kProjectCaption);
  }
}

TreeDlg::~TreeDlg() {
  // The query was started with this window and its combo as targets, so its worker has to be
  // finished before either of them is destroyed.
  hierarchies_.WaitForDoneEvent();
}

QTreeWidget* TreeDlg::TreeControl() const {
  return ItemAs<QTreeWidget>(IDC_TREE);
}

MemberListView* TreeDlg::List() const {
  return dynamic_cast<MemberListView*>(Item(IDC_MEMBER_LIST));
}

hostrel::CSSDBCombo* TreeDlg::HierarchyCombo() const {
  return dynamic_cast<hostrel::CSSDBCombo*>(Item(IDC_HIERARCHY));
}

QAction* TreeDlg::ToolbarAction(int id) const {
  // Looks the id up with find, so an unknown id gives null and adds no empty entry to the map.
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

int TreeDlg::CurrentTreeId() const {
  return currentTree_.empty() ? 0 : std::atoi(currentTree_.c_str());
}

// ---------------------------------------------------------------------------
// Start

bool TreeDlg::OnInitDialog() {
  CBaseDlg::OnInitDialog();
  platform::WaitCursor wait;
  selected_ = root_ = cutItem_ = nullptr;
  modified_ = false;
  subfolders_ = false;
  nodeClipboard_ = {};
  nodeClipboardIds_.clear();
  objectClipboard_.clear();
  std::string customer;
  ledgerin::GetCustomerID(customer);
  siteIs05_ = customer == "05";

  if (auto* edit = ItemAs<QLineEdit>(IDC_CURRENT_NODE)) edit->installEventFilter(this);
  CreateToolbar();
  ConnectToolbar();
  QTreeWidget* tree = TreeControl();
  tree->setIconSize(QSize(16, 16));
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QObject::connect(tree, &QTreeWidget::currentItemChanged, this,
                   [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                     OnCurrentItemChanged(current, previous);
                   });
  // The pane last pressed decides whether cut, paste and remove mean nodes or list objects, so a
  // press must set it even when the current item stays the same.
  QObject::connect(tree, &QTreeWidget::itemPressed, this, [this] { SetPane(kTreePane); });
  tree->installEventFilter(this);
  ConnectMenus();
  MemberListView* list = List();
  list->onPressed = [this] { SetPane(kListPane); };
  list->onSelectionChanged = [this] { UpdateControls(); };
  list->onDoubleClick = [this](int) {
    SetPane(kListPane);
    if (CountSelectedListItems(*List()) == 1) ViewMoreInfo();
  };

  SetModified(0);
  session_ = StoreSession::Current();
  userId_ = ledgerin::GetCurrentUserId();

  // The host's own connection stays open when it was.
  const bool wasOpen = ledgerin::GlobalConnection() != nullptr;
  ledgerin::OpenConnection();
  readOnly_ = !ledgerin::VerifyPrivilege(userId_, "Write Access");
  editRight_ = ledgerin::VerifyPrivilege(userId_, "Edit Project Hierarchy") != 0;
  if (!wasOpen) ledgerin::CloseConnection();

  auto* types = dynamic_cast<hostrel::CSSDBCombo*>(Item(IDC_OBJECT_TYPE));
  auto* hierarchies = HierarchyCombo();
  for (hostrel::CSSDBCombo* combo : {types, hierarchies}) {
    if (combo->Edit()) combo->Edit()->installEventFilter(this);
    for (const char* caption : {"Id", "Name"}) {
      hostrel::CSSColumn column = combo->GetColumns().Add(combo->GetColumns().GetCount());
      column.SetCaption(caption);
      // Id is the hidden column 0 and Name the visible column 1, which is also the one the combo
      // takes its text from. The order of the two captions therefore matters.
      column.SetVisible(std::string(caption) != "Id");
    }
    combo->SetDataFieldList("Column 1");
    // The object type's text follows the row picked; the hierarchy's text
    // is set by the window itself.
    combo->SetListAutoValidate(combo == types);
  }
  // The searches hand their picks over through this hidden grid, row by
  // row with every column of the widest result (the slides' nine).
  auto* found = dynamic_cast<hostrel::CSSDBGrid*>(Item(IDC_SEARCH_RESULTS));
  found->SetDataMode(hostrel::CSSDataWidget::AddItemMode);
  for (int column = 0; column < 9; ++column) hostrel::AddColumn(found, "", 1, -1, -1);
  types->SetDataMode(hostrel::CSSDataWidget::AddItemMode);
  types->setEnabled(mode_ != 2);
  // The tab separates the two columns: "2\tKIV" is a row with the hidden Id 2 and the visible Name
  // KIV.
  for (const char* row : {"2\tKIV", "3\tProbe", "1\tPlate"}) hostrel::SSAddItem(types, row, -1);
  hierarchies->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
  hostrel::ConnectUnboundControl(*hierarchies, hierarchies_);
  QObject::connect(hierarchies, &hostrel::CSSDataWidget::RowColChange, this, [this] {
    // The flag is set while SelectCurrentHierarchy moves the combo itself; without the test that
    // move would be taken for a pick by the user.
    if (!choosing_) ChooseHierarchyRow(hostrel::GetComboRow(HierarchyCombo()));
  });

  QueryHierarchies();
  // The window starts without a hierarchy. LoadTree then runs with an empty id, which leaves the
  // tree and list empty and the privilege at read.
  currentTree_.clear();
  SelectCurrentHierarchy();
  LoadTree();
  pane_ = kTreePane;
  EnableItem(IDC_RENAME, false);
  ShowItem(IDC_EXPORT, false);
  return true;
}

void TreeDlg::CreateToolbar() {
  QWidget* place = Item(IDC_TOOLBAR_PLACE);
  SetItemText(IDC_TOOLBAR_PLACE, "");
  toolbar_ = new QToolBar(place);
  toolbar_->setIconSize(QSize(16, 16));
  auto* layout = new QHBoxLayout(place);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(toolbar_);
  QStyle* style = QApplication::style();
  struct Button {
    int id;
    QStyle::StandardPixmap icon;
    const char* tip;
  };
  const Button buttons[] = {
      {ID_CUT, QStyle::SP_DialogDiscardButton, "Cut"},
      {ID_COPY, QStyle::SP_FileDialogNewFolder, "Copy"},
      {ID_PASTE, QStyle::SP_DialogApplyButton, "Paste"},
      {ID_REMOVE, QStyle::SP_TrashIcon, "Delete selected items"},
      {ID_MORE_INFO, QStyle::SP_FileDialogInfoView, "View more information about selected object"},
      {IDC_ANNOTATE, QStyle::SP_FileDialogContentsView, "Annotate selected node"},
  };
  for (const Button& b : buttons) {
    QAction* action = toolbar_->addAction(style->standardIcon(b.icon), b.tip);
    action->setToolTip(b.tip);
    // UpdateControls finds the actions by these ids, so a button missing from the map is skipped
    // there and never enabled or disabled.
    actions_[b.id] = action;
  }
  // In the tree pane the node's more information is its experiment.
  QObject::connect(actions_[ID_MORE_INFO], &QAction::triggered, this, [this] {
    if (pane_ == kListPane)
      ViewMoreInfo();
    else
      ExperimentProperties();
  });
  toolbar_->addSeparator();
  auto* group = new QActionGroup(toolbar_);
  const Button views[] = {
      {ID_VIEW_LARGE, QStyle::SP_FileDialogListView, "Object list mode: large icon view"},
      {ID_VIEW_SMALL, QStyle::SP_FileDialogListView, "Object list mode: small icon view"},
      {ID_VIEW_LIST, QStyle::SP_FileDialogListView, "Object list mode : List view"},
      {ID_VIEW_DETAILS, QStyle::SP_FileDialogDetailedView, "Object list mode : multi-column view"},
  };
  // The buttons get consecutive view modes, the first kLargeIcons, the second kLargeIcons + 1 and
  // so on. The order of views must therefore stay that of the mode values.
  int mode = kLargeIcons;
  for (const Button& b : views) {
    QAction* action = toolbar_->addAction(style->standardIcon(b.icon), b.tip);
    action->setCheckable(true);
    group->addAction(action);
    actions_[b.id] = action;
    // The mode is captured by value, because the counter goes on to the next button right after.
    QObject::connect(action, &QAction::triggered, this, [this, mode] { List()->SetViewMode(mode); });
    ++mode;
  }
  // Checking an action from code does not emit triggered, so this only marks the button and does
  // not call SetViewMode.
  actions_[ID_VIEW_DETAILS]->setChecked(true);
}

void TreeDlg::QueryHierarchies() {
  hierarchies_.ASyncOpen(session_.databases, VisibleHierarchiesSql(userId_), HierarchyCombo(), this);
}

void TreeDlg::OnQueryDone(hostrel::CDBQueryResults* results) {
  if (results != &hierarchies_) return;
  hierarchies_.UpdateControlRows();
  // The row of the current hierarchy may have moved or vanished with the new result, so it is
  // looked up and shown again.
  SelectCurrentHierarchy();
}

long TreeDlg::HierarchyRow(int treeId) {
  // A row can be found reliably only in a complete result, so this blocks until the worker is done
  // and then brings the combo's rows in line with it.
  hierarchies_.WaitForDoneEvent();
  hierarchies_.UpdateControlRows();
  return hierarchies_.Find(itos(treeId), 0, 0, false, true);
}

void TreeDlg::SelectCurrentHierarchy() {
  choosing_ = true;
  auto* combo = HierarchyCombo();
  // Without a current hierarchy, or when its id is not in the result, the row is negative and the
  // combo shows an empty text.
  const long row = currentTree_.empty() ? -1 : HierarchyRow(CurrentTreeId());
  if (row >= 0)
    hostrel::SelectUnboundComboItem(combo, static_cast<int>(row), hierarchies_);
  else
    combo->SetText("");
  choosing_ = false;
}

void TreeDlg::ChooseHierarchyRow(long row) {
  // Column 0 of the result is the hierarchy's id. A negative row means nothing is picked and gives
  // id 0, which becomes an empty string like the empty currentTree_.
  const int id = row >= 0 ? hierarchies_.GetInt(static_cast<int>(row), 0) : 0;
  const std::string chosen = id ? itos(id) : std::string();
  // Picking the hierarchy already shown must do nothing, or it would ask about unsaved changes and
  // load the tree again.
  if (chosen == currentTree_) return;
  if (!SavePrompt()) {
    // The change was refused, so the combo goes back to the hierarchy whose tree is still on
    // screen.
    SelectCurrentHierarchy();
    return;
  }
  platform::WaitCursor wait;
  if (id == 0) {
    currentTree_.clear();
    LoadTree();
    return;
  }
  // The list may be older than the database, so the pick is checked first. currentTree_ is still
  // the previous hierarchy here, and that is the one DeletedHierarchy loads again if it is still
  // listed.
  if (!ledgerin::ObjectExists("tblObjectTree", itos(id), "NumericID")) {
    DeletedHierarchy();
    return;
  }
  currentTree_ = chosen;
  SelectCurrentHierarchy();
  LoadTree();
}

// ---------------------------------------------------------------------------
// Loading the tree

void TreeDlg::LoadTree() {
  platform::WaitCursor wait;
  // Tells OnCurrentItemChanged that the items it was called with no longer exist.
  ++treeGeneration_;
  SetItemText(IDC_COUNT, "");
  // These point to items that FillTree is about to delete, and the clipboards belong to the tree
  // being left, so they are emptied before anything can use them.
  selected_ = nullptr;
  cutItem_ = nullptr;
  nodeClipboard_ = {};
  nodeClipboardIds_.clear();
  objectClipboard_.clear();

  tree_ = {};
  // After a failed read the structure may be half filled. Resetting it leaves an empty name, which
  // FillTree takes as no tree.
  if (!currentTree_.empty() && !ReadTree(CurrentTreeId(), tree_)) tree_ = {};
  rootRecord_ = {};
  // The root gets a record of its own with id 0 and the hierarchy's type as its label, so that
  // selecting and listing can treat it like a node. Checks that ask for an id above 0 keep it from
  // being renamed or deleted.
  rootRecord_.NumericId = 0;
  rootRecord_.TreeId = tree_.NumericId;
  rootRecord_.NodeLabel = rootRecord_.FullNodeLabel = tree_.Type;
  rootRecord_.Description = tree_.Name;
  chooserTree_ = tree_.NumericId;
  privilege_ = tree_.NumericId ? GetProjectPrivilege(tree_.NumericId, userId_) : kRead;
  FillTree();
  ShowCount();
  UpdateControls();
}

void TreeDlg::FillTree() {
  QTreeWidget* tree = TreeControl();
  // While this is 1, OnCurrentItemChanged ignores the selection changes that come from the filling
  // itself.
  loading_ = 1;
  nodes_.clear();
  root_ = nullptr;
  {
    QSignalBlocker block(tree);
    tree->clear();
  }
  SetItemText(IDC_CURRENT_NODE, tree_.Name);
  if (tree_.Name.empty()) {
    List()->Model().Clear();
    loading_ = 0;
    return;
  }
  QStyle* style = QApplication::style();
  const QIcon folder = style->standardIcon(QStyle::SP_DirIcon);
  tree->setUpdatesEnabled(false);
  root_ = new QTreeWidgetItem(tree, QStringList(QString::fromStdString(tree_.Name)));
  root_->setIcon(0, folder);
  root_->setData(0, Qt::UserRole, 0);

  shared::CDatabase db;
  if (shared::OpenDb(db, session_.connect)) {
    shared::CRecordset rs(&db);
    // Holds the last item at each depth, the root at index 0. A node at depth 2 hangs below entry
    // 1; the vector is then cut to 2 entries and the node becomes entry 2. For depths 1, 2, 2, 1
    // the second and third nodes share the first as parent, and the fourth is back under the root.
    // Parents must thus arrive before their children: depth 3 right after depth 1 finds only 2
    // entries and ends the fill.
    std::vector<QTreeWidgetItem*> lastAtDepth{root_};
    if (rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(TreeNodesSql(tree_.NumericId), session_.databases))) {
      std::string texts[6];
      while (!rs.IsEOF()) {
        for (short c = 0; c < 6; ++c) {
          rs.GetFieldValue(c, texts[c]);
          shared::Trim(texts[c]);
        }
        SObjectTreeNode node;
        node.NumericId = std::atoi(texts[0].c_str());
        node.Barcode = texts[1];
        node.NodeLabel = texts[2];
        node.TreeId = std::atoi(texts[3].c_str());
        node.FullNodeLabel = texts[4];
        node.Description = texts[5];
        const int depth = LabelDepth(node.FullNodeLabel);
        if (depth < 1 || static_cast<std::size_t>(depth) > lastAtDepth.size()) {
          // A label without its parent: the fill ends as on a failed read.
          break;
        }
        auto* item = new QTreeWidgetItem(lastAtDepth[static_cast<std::size_t>(depth - 1)],
                                         QStringList(QString::fromStdString(node.Description + " (" + node.Barcode +
                                                                            ")")));
        item->setIcon(0, folder);
        // This id is the key RecordOf uses to get from the item to its record in nodes_.
        item->setData(0, Qt::UserRole, node.NumericId);
        nodes_[node.NumericId] = std::move(node);
        lastAtDepth.resize(static_cast<std::size_t>(depth));
        lastAtDepth.push_back(item);
        if (!rs.MoveNext()) break;
      }
    }
  }
  tree->setUpdatesEnabled(true);
  {
    // The root becomes current without a signal, so no save prompt appears; selected_ is set by
    // hand below, before FillList reads it.
    QSignalBlocker block(tree);
    root_->setExpanded(true);
    tree->setCurrentItem(root_);
  }
  tree->scrollToItem(root_);
  loading_ = 0;
  selected_ = root_;
  chooserNode_ = 0;
  FillList();
}

// ---------------------------------------------------------------------------
// Selection

const SObjectTreeNode* TreeDlg::RecordOf(QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  // The root is told by its pointer, because its record is kept outside nodes_.
  if (item == root_) return &rootRecord_;
  auto it = nodes_.find(item->data(0, Qt::UserRole).toInt());
  return it == nodes_.end() ? nullptr : &it->second;
}

int TreeDlg::NodeIdOf(QTreeWidgetItem* item) const {
  const SObjectTreeNode* record = RecordOf(item);
  return record ? record->NumericId : 0;
}

QTreeWidgetItem* TreeDlg::ItemOf(int nodeId) const {
  if (!root_) return nullptr;
  // Id 0 stands for the root. Other ids are searched through the whole tree, item by item, so this
  // is no cheap lookup.
  if (nodeId == 0) return root_;
  for (QTreeWidgetItemIterator it(TreeControl()); *it; ++it)
    if ((*it)->data(0, Qt::UserRole).toInt() == nodeId && *it != root_) return *it;
  return nullptr;
}

std::string TreeDlg::TreeItemText(QTreeWidgetItem* item) const {
  return item ? item->text(0).toStdString() : std::string();
}

bool TreeDlg::GetNodeInfo(QTreeWidgetItem* item, SObjectTreeNode& node) const {
  const SObjectTreeNode* record = RecordOf(item);
  if (!record) return false;
  node = *record;
  return true;
}

bool TreeDlg::CanRename() const {
  return RecordOf(selected_) && Gate(3, selected_);
}

bool TreeDlg::NodeStillExists(const SObjectTreeNode& node) const {
  return ledgerin::ObjectExists("tblObjectTreeNode", itos(node.NumericId), "NumericID") != 0;
}

void TreeDlg::OnCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  if (loading_ == 1) return;
  QTreeWidget* tree = TreeControl();
  auto goBack = [&] {
    // Without the blocker, going back would send the signal again and ask about the same changes a
    // second time.
    QSignalBlocker block(tree);
    tree->setCurrentItem(previous);
  };
  // In state 2 the selection may not move, so it is put back without asking anything.
  if (loading_ == 2) {
    goBack();
    return;
  }
  const int generation = treeGeneration_;
  // selected_ is still the node being left, since OnSelected has not run yet. The question and the
  // save therefore concern the old node and the list that belongs to it.
  const bool allowed = SavePrompt();
  // A save that found the tree changed has loaded it again: both items are gone.
  if (generation != treeGeneration_) return;
  if (!allowed) {
    goBack();
    return;
  }
  if (current) OnSelected(current);
}

void TreeDlg::OnSelected(QTreeWidgetItem* item) {
  platform::WaitCursor wait;
  selected_ = item;
  const SObjectTreeNode* record = RecordOf(item);
  // The root has no node row of its own, so only real nodes are checked for having been deleted
  // meanwhile.
  if (record && item != root_) {
    if (!ledgerin::ObjectExists("tblObjectTree", itos(record->TreeId), "NumericID")) {
      DeletedHierarchy();
      return;
    }
    if (!NodeStillExists(*record)) {
      DeletedNode(item);
      return;
    }
  }
  SetItemText(IDC_CURRENT_NODE, record ? record->Description : std::string());
  chooserNode_ = NodeIdOf(item);
  if (record && item != root_) {
    SObjectTreeNode& node = nodes_[record->NumericId];
    // The stamp is read as the node is selected and kept in its record. A later save compares
    // against it to notice changes made by someone else in between.
    ledgerin::GetTimestamp(session_.databases, kNodeStats, itos(node.NumericId), node.Stamp);
  }
  FillList();
  ShowCount();
  UpdateControls();
}

void TreeDlg::SetPane(int pane) {
  pane_ = pane;
  UpdateControls();
}

// ---------------------------------------------------------------------------
// The member list

// The member rows of one statement as texts, read through bound buffers
// (a hierarchy root lists tens of thousands); false with the driver's
// text in error. expect hears the number of rows when the driver knows it
// before the first fetch.
static bool ReadMemberRows(SQLHDBC dbc, const std::string& sql, int columns,
                           const std::function<void(std::size_t rows)>& expect,
                           const std::function<void(const std::string* cells)>& row, std::string& error) {
  namespace odbc = platform::odbc;
  constexpr int kMaxColumns = 7;
  constexpr SQLLEN kCell = 1024;  // 255 characters of UTF-8 and the terminator
  odbc::Handle stmt = odbc::AllocStatement(dbc);
  if (!stmt) return false;
  SQLSetStmtAttr(stmt.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(300), 0);
  if (!odbc::Succeeded(odbc::ExecDirect(stmt.get(), sql))) {
    error = odbc::DescribeDiagnostics(SQL_HANDLE_STMT, stmt.get());
    return false;
  }
  // A driver that does not know the count reports a value not above 0, and expect is then not
  // called. The number only serves to reserve memory, never to end the loop.
  if (SQLLEN count = 0; odbc::Succeeded(SQLRowCount(stmt.get(), &count)) && count > 0)
    expect(static_cast<std::size_t>(count));
  std::vector<char> buffer(static_cast<std::size_t>(kMaxColumns * kCell));
  SQLLEN indicator[kMaxColumns] = {};
  // The columns are bound once and each fetch overwrites the same buffer. Column c starts at c
  // times 1024, so the third one, c = 2, begins at byte 2048.
  for (int c = 0; c < columns && c < kMaxColumns; ++c)
    SQLBindCol(stmt.get(), static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, &buffer[static_cast<std::size_t>(c * kCell)],
               kCell, &indicator[c]);
  std::string cells[kMaxColumns];
  SQLRETURN rc;
  while (odbc::Succeeded(rc = SQLFetch(stmt.get()))) {
    for (int c = 0; c < columns && c < kMaxColumns; ++c) {
      // For a null the driver writes only the indicator, not the buffer, so without this test the
      // cell would show the text of an earlier row.
      if (indicator[c] == SQL_NULL_DATA) {
        cells[c].clear();
        continue;
      }
      const char* text = &buffer[static_cast<std::size_t>(c * kCell)];
      // The length is measured in the buffer, since the indicator gives the full length even when
      // the text was cut to fit. Trailing blanks then go: "AB  " measures 4 and is kept as 2.
      std::size_t length = strnlen(text, static_cast<std::size_t>(kCell));
      while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t')) --length;
      cells[c].assign(text, length);
    }
    row(cells);
  }
  // The loop ends on an error as well as after the last row; only SQL_NO_DATA means that the rows
  // are complete.
  if (rc != SQL_NO_DATA) {
    error = odbc::DescribeDiagnostics(SQL_HANDLE_STMT, stmt.get());
    return false;
  }
  return true;
}

void TreeDlg::FillList() {
  MemberModel& model = List()->Model();
  // The list is emptied first, so each early return below leaves no members of the previous node
  // on screen.
  model.Clear();
  SetItemText(IDC_COUNT, "0");
  const SObjectTreeNode* record = RecordOf(selected_);
  // A node with children shows members only with the subfolder option on; a node without children
  // shows its own in either case.
  if (!record || !(subfolders_ || selected_->childCount() == 0)) return;
  const std::string label = record->FullNodeLabel;
  if (label.empty()) return;

  shared::CDatabase db;
  if (!shared::OpenDb(db, session_.connect)) return;
  std::vector<SMemberItem> read;
  struct Statement {
    std::string sql;
    int type;
    int columns;
  };
  // The column count has to cover the highest cell read below: c[4] of 5 for samples, c[3] of 4
  // for plates and c[6] of 7 for slides. More than 7 would not be bound by ReadMemberRows.
  const Statement statements[] = {{SampleMembersSql(label), kSampleMember, 5},
                                  {PlateMembersSql(label), kPlateMember, 4},
                                  {SlideMembersSql(label), kSlideMember, 7}};
  for (const Statement& st : statements) {
    std::string error;
    const bool ok = ReadMemberRows(
        db.hdbc(), shared::FormatSQL(st.sql, session_.databases), st.columns,
        [&](std::size_t rows) { read.reserve(read.size() + rows); },
        [&](const std::string* c) {
          const int id = std::atoi(c[1].c_str());
          switch (st.type) {
            case kSampleMember:
              read.push_back(MakeMemberItem(kSampleMember, c[2], c[4], c[3], c[0], id));
              break;
            case kPlateMember:
              read.push_back(MakeMemberItem(kPlateMember, c[2], c[3], c[0], "", id));
              break;
            default:
              read.push_back(MakeMemberItem(kSlideMember, c[2], c[4], c[6], c[0], id));
              break;
          }
        },
        error);
    // An error ends the reading, but the rows collected so far are still handed to the model
    // below.
    if (!ok) {
      shared::Error("FillList(): " + error, kProjectCaption);
      break;
    }
  }
  model.Fill(std::move(read));
  ShowCount();
}

void TreeDlg::ShowCount() {
  SetItemText(IDC_COUNT, itos(List()->Model().Count()));
}

int TreeDlg::AddMember(int type, const std::string& s0, const std::string& s1, const std::string& s2,
                       const std::string& s3, int id, bool checkDuplicates) {
  // A row the model does not take gives -1 and leaves the count as it was.
  if (!List()->Model().Insert(MakeMemberItem(type, s0, s1, s2, s3, id), checkDuplicates)) return -1;
  ShowCount();
  return 1;
}

int TreeDlg::ListedSlides() const {
  const MemberModel& model = List()->Model();
  int slides = 0;
  for (int row = 0; row < model.Count(); ++row)
    if (model.At(row).ObjectType == kSlideMember) ++slides;
  return slides;
}

void TreeDlg::ViewMoreInfo() {
  std::vector<int> rows;
  // The dialog opens for exactly one selected row; with none or several nothing happens.
  if (GetSelectedListItems(*List(), rows) != 1) return;
  const SMemberItem& item = List()->Model().At(rows[0]);
  const BoundFunctions& bound = Bound();
  ObjectDialogFn open = item.ObjectType == kPlateMember   ? bound.platesDialog
                        : item.ObjectType == kSlideMember ? bound.kivDialog
                                                          : bound.probesDialog;
  // A dialog function that is not bound is null, and the call is then left out.
  if (open) open(itos(item.ObjectId).c_str(), nullptr);
}

// ---------------------------------------------------------------------------
// The gate

int TreeDlg::Gate(int check, QTreeWidgetItem* item) const {
  // The choosers only pick a node, so each check gives 0 outside mode 0.
  if (mode_ != 0) return 0;
  const SObjectTreeNode* record = RecordOf(item);
  // Checks 12 and 13 concern whole hierarchies and can be answered without a node; 13 must work
  // even when no tree is loaded.
  if (!record && check != 12 && check != 13) return 0;
  // Missing write access counts like a read privilege, whatever the privilege on this tree is.
  const bool R = privilege_ == kRead || readOnly_;
  const bool W = privilege_ == kWrite || privilege_ == kAdmin || privilege_ == kChange;
  // Write privilege alone is in W but not in C: it lets a user edit nodes and members, but not
  // insert nodes.
  const bool C = privilege_ == kAdmin || privilege_ == kChange;
  const bool E = editRight_;
  const bool writeAccess = !readOnly_;
  const int id = record ? record->NumericId : 0;
  const bool terminal = item && item->childCount() == 0;
  MemberListView* list = List();
  const int selected = CountSelectedListItems(*list);
  const bool chosen = !currentTree_.empty();
  const bool editable = W && E && !R;
  switch (check) {
    case 0:
      // The answer may be a number, not just 0 or 1: three selected rows give 3. Callers that only
      // enable a control test it against 0.
      return E && writeAccess ? selected : 0;
    case 1:
      if (!editable || id <= 0) return 0;
      // In the tree pane the answer is the number of nodes on the clipboard. In the list pane
      // objects must be waiting and the node must have no children, since SaveMembers refuses a
      // node with children.
      if (pane_ == kTreePane) return static_cast<int>(nodeClipboardIds_.size());
      return !objectClipboard_.empty() && terminal ? 1 : 0;
    case 2:
    case 7:
      if (!editable || id <= 0) return 0;
      if (pane_ == kTreePane) return 1;
      // With the list pane active the selected rows are meant, and only a node without children
      // can give them up.
      return terminal ? selected : 0;
    case 3:
      return editable && id > 0 ? 1 : 0;
    case 4: {
      if (R || selected == 0) return 0;
      std::vector<int> rows;
      GetSelectedListItems(*list, rows);
      // rows[0] exists because an empty selection has returned above. One row of another type is
      // enough to turn the answer to 0.
      const int type = list->Model().At(rows[0]).ObjectType;
      for (int row : rows)
        if (list->Model().At(row).ObjectType != type) return 0;
      return 1;
    }
    case 6:
      return editable && id > 0 && terminal ? 1 : 0;
    case 8:
      // The root may get a child but no sibling: for a user with kChange and the edit right, id 0
      // gives 1 here and 0 in check 9.
      return C && E && !R ? 1 : 0;
    case 9:
      return C && E && !R && id != 0 ? 1 : 0;
    case 10:
      // Deleting a node asks for kAdmin; kChange, which is enough for inserting, is not enough
      // here.
      return privilege_ == kAdmin && E && !R && id > 0 ? 1 : 0;
    case 11:
      return selected == 1 || (ListedSlides() > 0 && terminal) ? 1 : 0;
    case 12:
      return privilege_ == kAdmin && E && !R && chosen ? 1 : 0;
    case 13:
      return E && writeAccess ? 1 : 0;
    case 14:
    case 15:
      return chosen ? 1 : 0;
    default:
      return 0;
  }
}

void TreeDlg::UpdateControls() {
  // Gate reads the list's selection without testing the pointer, so nothing may be asked before
  // the list exists.
  if (!List()) return;
  QTreeWidgetItem* item = selected_;
  const std::pair<int, int> toolbar[] = {{ID_CUT, 2},    {ID_COPY, 0},      {ID_PASTE, 1},
                                         {ID_REMOVE, 7}, {ID_MORE_INFO, 11}, {IDC_ANNOTATE, 14}};
  // IDC_ANNOTATE is both a toolbar action and a button, so it stands in both tables and has to
  // keep the same check in each.
  for (auto [id, check] : toolbar)
    if (QAction* action = ToolbarAction(id)) action->setEnabled(Gate(check, item) != 0);
  const std::pair<int, int> buttons[] = {{IDC_ADD_OBJECT, 6},    {IDC_INSERT_CHILD, 8}, {IDC_INSERT_SIBLING, 9},
                                         {IDC_DELETE_NODE, 10},  {IDC_NEW_HIERARCHY, 13}, {IDC_MEMBERS, 15},
                                         {IDC_ANNOTATE, 14}};
  for (auto [id, check] : buttons) EnableItem(id, Gate(check, item) != 0);
  EnableItem(IDC_DELETE_HIERARCHY, false);
  SetItemReadOnly(IDC_CURRENT_NODE, Gate(3, item) == 0);
  if (mode_ != 0) {
    ShowItem(IDC_ADD_OBJECT, false);
    // In a chooser the two buttons change their meaning: CloseWindow accepts the choice and Apply
    // cancels it. The captions here must stay in step with those two methods.
    SetItemText(IDC_CLOSE, "&Select");
    SetItemText(IDC_APPLY, "&Cancel");
    EnableItem(IDC_APPLY, true);
  }
}

// ---------------------------------------------------------------------------
// Saving, Apply and Close

void TreeDlg::SetModified(int modified) {
  modified_ = modified != 0;
  // In a chooser the Apply button serves as Cancel, so it stays enabled without any changes.
  EnableItem(IDC_APPLY, modified_ || mode_ != 0);
}

int TreeDlg::Update() {
  Rename();
  return 1;
}

bool TreeDlg::SavePrompt() {
  // Without a node or without changes there is nothing to lose, and the caller may go on.
  if (!RecordOf(selected_) || !modified_) return true;
  const int answer = shared::YesNo("Changes have been made to " + TreeItemText(selected_) +
                                   "\nWould you like to save your changes?");
  if (answer != platform::IDYES) {
    // A no drops only the marks of the change, not the rows on screen. Callers that stay open
    // therefore fill the list again afterwards.
    SetModified(0);
    addedSlides_.clear();
    removedSlides_.clear();
    return true;
  }
  // Only 0 holds the caller back. A stamp changed by someone else counts as settled, because
  // SaveMembers has then read the list again.
  return SaveMembers() != 0;
}

int TreeDlg::SaveMembers() {
  const SObjectTreeNode* record = RecordOf(selected_);
  if (!record) {
    shared::Error("ControlsToDB(): Item information is invalid.");
    return 0;
  }
  // Negative ids mark read-only nodes, which cannot hold objects. The root's id 0 passes this
  // test.
  if (record->NumericId < 0) {
    shared::Warning("You may not associate objects with read-only nodes.", kProjectCaption);
    return 0;
  }
  if (selected_->childCount() > 0) {
    shared::Error("ControlsToDB(): Item should not have children.", kProjectCaption);
    return 0;
  }
  // The test above goes by the items on screen. This one can disagree when the tree has changed
  // since it was loaded, so the tree is loaded again, with the modified mark cleared first. The
  // record and selected_ are no longer valid after that.
  if (IsTerminalNode(*record) != 1) {
    shared::Warning(
        "The current node is a no longer a terminal node.\nYou may only associate objects with terminal "
        "nodes.\n\nThe current tree will be refreshed.");
    SetModified(0);
    LoadTree();
    return 0;
  }
  const MemberModel& model = List()->Model();
  std::vector<MemberKey> members;
  members.reserve(static_cast<std::size_t>(model.Count()));
  for (int row = 0; row < model.Count(); ++row) members.push_back({model.At(row).ObjectId, model.At(row).ObjectType});
  // The save works on a copy, so the stamp it advances reaches the kept record only when the save
  // succeeded.
  SObjectTreeNode node = *record;
  const int result = ControlsToDB(node, members);
  if (result == 1) {
    // Without the new stamp the next save of this node would look like a conflict with someone
    // else's change. The root is left out because it has no entry in nodes_.
    if (record->NumericId != 0) nodes_[record->NumericId].Stamp = node.Stamp;
    SetModified(0);
    return 1;
  }
  if (result == ledgerin::kStampChanged) {
    SetModified(0);
    // The stored members replace those on screen, so the user's unsaved changes to the list are
    // given up here.
    FillList();
    UpdateControls();
    return ledgerin::kStampChanged;
  }
  // A save that did not store the list keeps it and the node selected.
  return 0;
}

void TreeDlg::Apply() {
  if (mode_ != 0) {
    // Cancel also ends with IDOK; the caller can tell it from a choice only by the tree id 0.
    chooserTree_ = 0;
    chooserNode_ = 0;
    EndDialog(platform::IDOK);
    return;
  }
  const SObjectTreeNode* record = RecordOf(selected_);
  if (record && selected_ != root_) {
    if (!ledgerin::ObjectExists("tblObjectTree", itos(record->TreeId), "NumericID")) {
      // The mark is cleared before the reload, because changes to something that no longer exists
      // cannot be saved and must not raise a question.
      SetModified(0);
      DeletedHierarchy();
      return;
    }
    if (!NodeStillExists(*record)) {
      SetModified(0);
      DeletedNode(selected_);
      return;
    }
  }
  FocusItem(selected_ ? IDC_TREE : IDC_CURRENT_NODE);
  if (modified_) SaveMembers();
}

void TreeDlg::CloseWindow() {
  if (mode_ != 0) {
    // The choice needs no collecting here: LoadTree, FillTree and OnSelected have kept
    // chooserTree_ and chooserNode_ up to date.
    EndDialog(platform::IDOK);
    return;
  }
  if (!SavePrompt()) return;
  // Without a host the window closes itself.
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

void TreeDlg::OnCancel() {
  if (mode_ != 0) {
    CBaseDlg::OnCancel();
    return;
  }
  // In the window a cancel takes the same way as Close, so it cannot pass by the question about
  // unsaved changes.
  CloseWindow();
}

void TreeDlg::PostNcDestroy() {
  // While the host's slot still holds this window, the deletion goes through the host so that the
  // slot does not keep a dead pointer; otherwise the base class handles it.
  if (hostrel::GetDlg(hostrel::ProjectHierarchySlot) == this)
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::ProjectHierarchySlot, "");
  else
    CBaseDlg::PostNcDestroy();
}

void TreeDlg::OnSubfolderOption() {
  const bool wanted = IsItemChecked(IDC_SUBFOLDERS) == 1;
  // The list is read again: changes not saved would be lost without asking.
  if (!SavePrompt()) {
    // The click has already changed the box, so after a refusal it is set back to the option the
    // list still follows.
    CheckItem(IDC_SUBFOLDERS, subfolders_ ? 1 : 0);
    return;
  }
  subfolders_ = wanted;
  chooserNode_ = NodeIdOf(selected_);
  FillList();
  ShowCount();
  UpdateControls();
}

// ---------------------------------------------------------------------------
// Deleted objects

void TreeDlg::DeletedNode(QTreeWidgetItem* item) {
  // The message takes its text from the item before LoadTree deletes it; the item must not be used
  // after this method.
  shared::Error("Node " + TreeItemText(item) + " has been deleted from the database.\n\nThe tree will be refreshed.",
                kProjectCaption);
  LoadTree();
}

void TreeDlg::DeletedHierarchy() {
  shared::Error("This Hierarchy Type has been deleted from the database.\n\nThe list of types will be refreshed.");
  QueryHierarchies();
  // The search below needs the new result, so the query that normally runs in the background is
  // waited for here.
  hierarchies_.WaitForDoneEvent();
  hierarchies_.UpdateControlRows();
  // The hierarchy on screen is dropped only when the new list lacks it. If another one was found
  // deleted, the current one stays and is loaded again.
  if (!currentTree_.empty() && hierarchies_.Find(currentTree_, 0, 0, false, true) < 0) currentTree_.clear();
  SelectCurrentHierarchy();
  LoadTree();
  UpdateControls();
}

// ---------------------------------------------------------------------------
// Keys

bool TreeDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter in the node's text field renames the node. Returning true keeps the key from going on
    // to the dialog, where Close is the default button.
    if (watched == Item(IDC_CURRENT_NODE) && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      Update();
      return true;
    }
  }
  return CBaseDlg::eventFilter(watched, event);
}

}  // namespace hierarchy
