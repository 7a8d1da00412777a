// The gene hierarchy window: forms, the hierarchy list, the tree and its node
// commands, the gene searches and the chooser results. The gene list of the
// current node is in GeneList.cpp.

#include "hierarchy/hierarchy/GeneTreeDlg.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <cstdlib>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "hierarchy/hierarchy/GroupDialogs.h"
#include "hierarchy/hierarchy/Labels.h"
#include "hierarchy/hierarchy/Library.h"
#include "platform/core/WaitCursor.h"
#include "search/Seekwell.h"

namespace hierarchy {

namespace ui = platform::ui;
using namespace gene;
using shared::itos;

namespace {

constexpr const char* kComboClass = "SSDataWidgets.SSDBCombo";
constexpr const char* kGridClass = "SSDataWidgets.SSDBGrid";
constexpr const char* kProduct = "Arrabel";

// Drops each ampersand that is followed by a character other than another ampersand, so "Ne&w..."
// becomes "New...". An ampersand at the very end is kept, since there is no letter after it to
// mark.
std::string WithoutMnemonics(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&') continue;
    out += text[i];
  }
  return out;
}

// Form 130 (hosted, without caption) or 145 ("Gene Hierarchy", modal): the
// same controls, the modal one without mnemonics and with one more hidden
// grid.
ui::DialogTemplate MakeTemplate(bool hosted) {
  using K = ui::ControlKind;
  ui::DialogTemplate t{hosted ? "" : "Gene Hierarchy", 477, hosted ? 292 : 293, {}};
  // Adds one control in dialog units. Mnemonics are stripped here, in one place, so the list below
  // can be written once for both forms.
  auto add = [&](int id, K kind, const std::string& text, ui::DialogUnits place, unsigned options = 0,
                 const std::string& className = {}) {
    t.controls.emplace_back(id, kind, hosted ? text : WithoutMnemonics(text), options, 0, place, className);
  };
  add(IDC_TOP_PANEL, K::Panel3D, "", {7, 8, 458, 33});
  add(ui::IDC_STATIC, K::Label, "Hierarchy", {22, 21, 31, 8});
  add(IDC_HIERARCHY, K::Custom, "", {63, 17, 112, 14}, 0, kComboClass);
  add(IDC_NEW, K::PushButton, "Ne&w...", {196, 16, 50, 17});
  add(IDC_DELETE, K::PushButton, "Del&ete", {260, 16, 50, 17});
  add(IDC_FIND_NODE, K::PushButton, "Find N&ode...", {324, 16, 50, 17});
  add(IDC_FIND_GENE, K::PushButton, "&Find Gene...", {388, 16, 50, 17});
  add(ui::IDC_STATIC, K::Label, "Current Node", {14, 51, 45, 9});
  add(IDC_CURRENT_NODE, K::Edit, "", {62, 48, 128, 14});
  add(IDC_RENAME, K::PushButton, "&Rename", {196, 47, 36, 16});
  add(IDC_TOOLBAR_PLACE, K::Label, "Toolbar", {239, 47, 155, 17});
  add(ui::IDC_STATIC, K::Label, "Count", {400, 52, 20, 8});
  // The button stays hidden but keeps its id and its command handler. The visible way to the next
  // match is the toolbar action, which is created under the same id.
  add(IDC_NEXT, K::PushButton, "Next", {400, 43, 18, 9}, ui::Hidden);
  add(IDC_COUNT, K::ReadOnlyEdit, "", {428, 49, 36, 13});
  add(IDC_TREE, K::Tree, "", {11, 67, 221, 172});
  add(IDC_GENES, K::Custom, "", {236, 65, 227, 190}, 0, kGridClass);
  add(IDC_SCRATCH, K::Custom, "", hosted ? ui::DialogUnits{342, 257, 127, 28} : ui::DialogUnits{236, 257, 60, 28},
      ui::Hidden, kGridClass);
  if (!hosted) add(IDC_UNUSED_GRID, K::Custom, "", {300, 257, 40, 28}, ui::Hidden, kGridClass);
  add(IDC_INSERT_SIBLING, K::PushButton, "&Insert Sibling", {11, 239, 73, 16});
  add(IDC_INSERT_CHILD, K::PushButton, "I&nsert Child", {85, 239, 73, 16});
  add(IDC_DELETE_NODE, K::PushButton, "&Delete Node", {159, 239, 73, 16});
  add(IDC_SUBFOLDERS, K::CheckBox, "&Show subfolder contents", {14, 269, 92, 10});
  add(IDC_CLOSE, K::DefaultButton, "&Close", {138, 268, 57, 17});
  add(IDC_APPLY, K::PushButton, "&Apply", {208, 268, 57, 17});
  add(IDC_ADD_GENES, K::PushButton, "Add &Genes...", {281, 268, 57, 17});
  return t;
}

const ui::DialogTemplate& PreparedTemplate(bool hosted) {
  // The data widgets come with the dialog manager.
  hostrel::AddHOSTRELDynLinkLib();
  // Both templates are built once and live until the program ends, so the reference returned stays
  // valid for the base-class constructor that receives it.
  static const ui::DialogTemplate kHosted = MakeTemplate(true);
  static const ui::DialogTemplate kModal = MakeTemplate(false);
  return hosted ? kHosted : kModal;
}

}  // namespace

// The template is picked from the mode parameter because the base class is constructed before
// mode_ is set. Mode 0 creates the window at once and attaches it to the frame window; with other
// modes nothing is created here, and the caller runs the dialog as a chooser that ends through
// EndDialog.
GeneTreeDlg::GeneTreeDlg(QWidget* frameWindow, long geneId, long frameId, int mode)
    : CBaseDlg(PreparedTemplate(mode == 0), frameWindow), mode_(mode), frameId_(frameId), initialGene_(geneId) {
  OnCommand(IDC_CLOSE, [this] { CloseWindow(); });
  OnCommand(IDC_APPLY, [this] { Apply(); });
  SetHelpContext(kGeneHelpTopic, &ProjectHelpFile);
  OnCommand(IDC_SUBFOLDERS, [this] {
    subfolders_ = IsItemChecked(IDC_SUBFOLDERS) == 1;
    ShowCurrentNodeAgain();
  });
  OnCommand(IDC_NEW, [this] { NewHierarchy(); });
  OnCommand(IDC_DELETE, [this] { DeleteHierarchy(); });
  OnCommand(IDC_FIND_NODE, [this] { FindNode(); });
  OnCommand(IDC_FIND_GENE, [this] { FindGene(); });
  OnCommand(IDC_NEXT, [this] { FindNextGene(); });
  OnCommand(IDC_RENAME, [this] { Rename(); });
  OnCommand(IDC_INSERT_SIBLING, [this] { InsertSibling(); });
  OnCommand(IDC_INSERT_CHILD, [this] { InsertChild(); });
  OnCommand(IDC_DELETE_NODE, [this] { DeleteNode(); });
  OnCommand(IDC_ADD_GENES, [this] { AddGenes(); });
  // Typing in the node box is what enables Rename, provided the command rules allow it.
  // UpdateCommandStates leaves that button alone, so after a successful rename it stays disabled
  // until the text changes again.
  On(IDC_CURRENT_NODE, ui::Notification::Changed, [this] { EnableItem(IDC_RENAME, IsCommandAllowed(IDC_RENAME)); });
  if (mode_ == 0) {
    Create(frameWindow);
    hostrel::SetMDIChild(frameId_, this);
    if (frameWindow) frameWindow->setWindowTitle(kGeneCaption);
  }
}

GeneTreeDlg::~GeneTreeDlg() {
  // The workers must be gone before the controls they re-bind.
  hierarchies_.Reset();
  genes_.Reset();
}

QTreeWidget* GeneTreeDlg::TreeControl() const {
  return ItemAs<QTreeWidget>(IDC_TREE);
}

hostrel::CSSDBGrid* GeneTreeDlg::GeneGrid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_GENES);
}

hostrel::CSSDBGrid* GeneTreeDlg::ScratchGrid() const {
  return ItemAs<hostrel::CSSDBGrid>(IDC_SCRATCH);
}

hostrel::CSSDBCombo* GeneTreeDlg::HierarchyCombo() const {
  return ItemAs<hostrel::CSSDBCombo>(IDC_HIERARCHY);
}

// Null when no toolbar action was created under that id, so callers must check the result.
QAction* GeneTreeDlg::ToolbarAction(int id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

// Turns the textual id into a number, with 0 standing for no hierarchy chosen. A negative id still
// counts as chosen; ReloadTree makes such a tree read-only.
int GeneTreeDlg::CurrentTreeId() const {
  return currentTree_.empty() ? 0 : std::atoi(currentTree_.c_str());
}

// ---------------------------------------------------------------------------
// Start

bool GeneTreeDlg::OnInitDialog() {
  // These are reset before the base class initialises the controls, because handlers that fire
  // during start-up look at both of them.
  current_ = nullptr;
  modified_ = false;
  CBaseDlg::OnInitDialog();
  platform::WaitCursor wait;

  if (auto* edit = ItemAs<QLineEdit>(IDC_CURRENT_NODE)) edit->installEventFilter(this);
  hostrel::CSSDBGrid* scratch = ScratchGrid();
  ShowItem(IDC_SCRATCH, false);
  // The hidden grid is filled by adding rows, not from a query. Its columns carry no node id,
  // unlike those of the visible gene grid.
  scratch->SetDataMode(hostrel::CSSDataWidget::AddItemMode);
  for (const char* caption : {"NID", "Name", "Clone ID", "Clone Source"}) hostrel::AddColumn(scratch, caption, 1, -1, -1);

  CreateToolbar();
  QTreeWidget* tree = TreeControl();
  tree->setIconSize(QSize(16, 16));
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setRootIsDecorated(true);
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(tree, &QTreeWidget::currentItemChanged, this,
                   [this](QTreeWidgetItem* now, QTreeWidgetItem* before) { OnCurrentItemChanged(now, before); });
  QObject::connect(tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (QMenu* menu = NodeMenu()) {
      // The position arrives in viewport coordinates, so it is mapped through the viewport and not
      // through the tree. exec blocks until the menu closes, after which the menu, which the
      // caller owns, is deleted.
      menu->exec(TreeControl()->viewport()->mapToGlobal(at));
      delete menu;
    }
  });

  hostrel::CSSDBGrid* grid = GeneGrid();
  SetGridCaption(grid, "Genes");
  grid->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
  hostrel::ConnectUnboundControl(*grid, genes_);
  grid->Table()->setSelectionMode(QAbstractItemView::ExtendedSelection);
  grid->Table()->setSelectionBehavior(QAbstractItemView::SelectRows);
  for (const char* caption : {"NID", "Node ID", "Gene ", "Clone ID", "Clone Source"})
    hostrel::AddColumn(grid, caption, 1, -1, -1);
  // The connection is to the selection model the table has at this moment. Qt gives a view a new
  // selection model whenever its model is replaced, so code that replaces the model later must
  // connect again, or Cut, Copy and Remove stop following the selection.
  QObject::connect(grid->Table()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                   [this] { UpdateCommandStates(); });
  grid->Table()->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(grid->Table(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (QMenu* menu = GeneMenu()) {
      menu->exec(GeneGrid()->Table()->viewport()->mapToGlobal(at));
      delete menu;
    }
  });
  grid->installEventFilter(this);
  grid->Table()->installEventFilter(this);
  SetModified(0);

  session_ = StoreSession::Current();
  // Remembers whether the shared connection was already open, so that the privilege checks close
  // it again only when they were the ones to open it. Closing it regardless would cut off whoever
  // opened it earlier.
  const bool wasOpen = ledgerin::GlobalConnection() != nullptr;
  ledgerin::OpenConnection();
  const long user = ledgerin::GetCurrentUserId();
  readOnlyUser_ = !ledgerin::VerifyPrivilege(user, "Write Access");
  mayEdit_ = ledgerin::VerifyPrivilege(user, "Edit Gene Hierarchy") != 0;
  if (!wasOpen) ledgerin::CloseConnection();

  auto* combo = HierarchyCombo();
  // Column 0 holds the id and is hidden; column 1 holds the name and is what the combo shows.
  // HierarchyRow, PickHierarchyRow and NewHierarchy depend on this order.
  for (const char* caption : {"NumericId", "Type Name"}) {
    hostrel::CSSColumn column = combo->GetColumns().Add(combo->GetColumns().GetCount());
    column.SetCaption(caption);
    column.SetVisible(std::string(caption) != "NumericId");
  }
  combo->SetDataFieldList("Column 1");
  combo->SetListAutoValidate(false);
  combo->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
  hostrel::ConnectUnboundControl(*combo, hierarchies_);
  QObject::connect(combo, &hostrel::CSSDataWidget::RowColChange, this, [this] {
    // Selecting a row from code can raise the same signal as a user's pick. The choosing_ flag
    // keeps such a selection from starting PickHierarchyRow a second time.
    if (!choosing_) PickHierarchyRow(hostrel::GetComboRow(HierarchyCombo()));
  });
  subfolders_ = false;
  CheckItem(IDC_SUBFOLDERS, 0);
  // Index 4 is the "Clone Source" column of the gene grid, counted from "NID" as 0. The lookup
  // lets it show the source's name for the stored id.
  genes_.SetLookup(4, shared::FormatSQL("select NumericID, Name from &1.tblCloneSource", session_.databases));
  LoadCloneSources();

  LoadHierarchyList();
  int noted = 0;
  // An initial gene is sought in every hierarchy, and the first match decides which one opens.
  // currentTree_ therefore has to be set before ChooseCurrentHierarchy, while the node can be
  // selected only after that call has built the tree.
  if (initialGene_) {
    soughtGene_ = initialGene_;
    nextMatch_ = 0;
    if (FindGeneNodes(initialGene_, 0, matches_) > 0) {
      currentTree_ = itos(matches_[0].treeId);
      noted = matches_[0].nodeId;
    } else {
      shared::Info("Selected gene was not found in the Genes Hierarchy", "Hierarchy");
    }
  }
  ChooseCurrentHierarchy();
  if (noted) {
    SelectNodeById(noted);
    // Match 0 is the one now on screen, so the next one to visit has index 1. With a single match,
    // 1 equals the number of matches and Find Next stays disabled.
    nextMatch_ = 1;
    SelectGeneRow(soughtGene_);
  }
  UpdateCommandStates();
  EnableItem(IDC_RENAME, false);
  return true;
}

// Puts a toolbar into the label that reserves its place in the template. Each action is stored in
// actions_ under its command id, which is how UpdateCommandStates finds it and asks
// IsCommandAllowed about it.
void GeneTreeDlg::CreateToolbar() {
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
    void (GeneTreeDlg::*run)();
  };
  const Button buttons[] = {
      {ID_CUT, QStyle::SP_DialogDiscardButton, "Cut", &GeneTreeDlg::CutGenes},
      {ID_COPY, QStyle::SP_FileDialogNewFolder, "Copy", &GeneTreeDlg::CopyGenes},
      {ID_PASTE, QStyle::SP_DialogApplyButton, "Paste", &GeneTreeDlg::PasteGenes},
      {0, QStyle::SP_CustomBase, nullptr, nullptr},
      {ID_REMOVE, QStyle::SP_TrashIcon, "Remove selected genes", &GeneTreeDlg::RemoveGenes},
      {ID_MORE_INFO, QStyle::SP_FileDialogInfoView, "View more information about selected gene",
       &GeneTreeDlg::ViewMoreInfo},
      {IDC_NEXT, QStyle::SP_ArrowForward, "Find next gene", &GeneTreeDlg::FindNextGene},
  };
  for (const Button& b : buttons) {
    if (!b.tip) {
      toolbar_->addSeparator();
      continue;
    }
    QAction* action = toolbar_->addAction(style->standardIcon(b.icon), b.tip);
    action->setToolTip(b.tip);
    actions_[b.id] = action;
    // The member pointer is copied because b refers to a local array that is gone by the time the
    // action is triggered.
    auto run = b.run;
    QObject::connect(action, &QAction::triggered, this, [this, run] { (this->*run)(); });
  }
}

// Reads the clone sources into a map from trimmed id to trimmed name. The map is emptied first, so
// a failed connection or query leaves it empty rather than holding old names.
void GeneTreeDlg::LoadCloneSources() {
  cloneSources_.clear();
  shared::CDatabase db;
  if (!db.OpenEx(session_.connect)) return;
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               shared::FormatSQL("select NumericID, Name from &1.tblCloneSource", session_.databases)))
    return;
  while (!rs.IsEOF()) {
    std::string id, name;
    rs.GetFieldValue(static_cast<short>(0), id);
    rs.GetFieldValue(static_cast<short>(1), name);
    shared::Trim(id);
    shared::Trim(name);
    cloneSources_[id] = name;
    if (!rs.MoveNext()) break;
  }
}

// ---------------------------------------------------------------------------
// Command rules

bool GeneTreeDlg::IsCommandAllowed(int id) const {
  // A chooser or a user without write access is refused every command listed here, searching and
  // copying included. Print and Export are not decided here; GeneMenu enables them itself.
  if (mode_ != 0 || readOnlyUser_) return false;
  const SGeneTreeNode* node = RecordOf(current_);
  const bool chosen = CurrentTreeId() != 0;
  const bool edit = mayEdit_;
  const int selected = SelectedGeneCount();
  // Genes can be changed only on a stored node without children in an editable tree. Requiring an
  // id above 0 rules out both the root, whose id is 0, and read-only nodes, whose ids are
  // negative.
  auto addGenes = [&] { return edit && editable_ && node && node->NumericId > 0 && CurrentIsTerminal(); };
  switch (id) {
    case IDC_NEW:
      return edit;
    case IDC_DELETE:
      return edit && editable_ && chosen;
    case IDC_FIND_GENE:
    case IDC_FIND_NODE:
      return chosen;
    case IDC_NEXT:
      return chosen && soughtGene_ != 0 && nextMatch_ < matches_.size();
    case IDC_INSERT_CHILD:
    case ID_INSERT_CHILD:
      // The root is accepted here although its id is 0, since that is how a first-level node is
      // made. A sibling needs a parent of its own, so the next case excludes the root.
      return edit && editable_ && node;
    case IDC_INSERT_SIBLING:
    case ID_INSERT_SIBLING:
      return edit && editable_ && node && node->NumericId != 0;
    case IDC_DELETE_NODE:
    case ID_DELETE_NODE:
    case IDC_RENAME:
      return edit && editable_ && node && node->NumericId > 0;
    case IDC_ADD_GENES:
    case ID_ADD_GENES:
      return addGenes();
    case ID_CUT:
    case ID_REMOVE:
      return addGenes() && selected > 0;
    case ID_PASTE:
      return addGenes() && !clipboard_.empty();
    case ID_COPY:
      // Copying changes nothing in the tree, so it needs the edit privilege but not an editable
      // tree. Genes can thus be copied out of a read-only hierarchy and pasted into a custom one.
      return edit && selected > 0;
    case ID_GENE_GROUP:
      return selected > 0;
    case ID_MORE_INFO:
      return selected == 1;
    default:
      return false;
  }
}

void GeneTreeDlg::UpdateCommandStates() {
  // To be called after any change of tree, node, selection, clipboard or match list, because the
  // command rules are computed from that state and nothing else refreshes the buttons. IDC_RENAME
  // is left out, as its button follows typing in the node box.
  for (int id : {IDC_FIND_NODE, IDC_FIND_GENE, IDC_ADD_GENES, IDC_INSERT_CHILD, IDC_INSERT_SIBLING, IDC_DELETE_NODE,
                 IDC_NEW, IDC_DELETE})
    EnableItem(id, IsCommandAllowed(id));
  for (auto& [id, action] : actions_) action->setEnabled(IsCommandAllowed(id));
  if (auto* edit = ItemAs<QLineEdit>(IDC_CURRENT_NODE)) edit->setReadOnly(!IsCommandAllowed(IDC_RENAME));
  // In a chooser the two bottom buttons change their meaning: Close accepts the current node and
  // Apply cancels. Apply is enabled explicitly because IsCommandAllowed has no say over it.
  if (mode_ != 0) {
    ShowItem(IDC_ADD_GENES, false);
    SetItemText(IDC_CLOSE, "&Select");
    SetItemText(IDC_APPLY, "&Cancel");
    EnableItem(IDC_APPLY, true);
  }
}

// Builds the menu anew for each request, with its entries enabled for the state at that moment.
// The caller must delete it; as a child of the dialog it would otherwise pile up until the window
// is destroyed.
QMenu* GeneTreeDlg::GeneMenu() {
  auto* menu = new QMenu(this);
  struct Entry {
    int id;
    const char* text;
    void (GeneTreeDlg::*run)();
  };
  const Entry entries[] = {
      {ID_REMOVE, "Remove", &GeneTreeDlg::RemoveGenes},
      {ID_ADD_GENES, "Add Genes...", &GeneTreeDlg::AddGenes},
      {0, nullptr, nullptr},
      {ID_COPY, "Copy", &GeneTreeDlg::CopyGenes},
      {ID_CUT, "Cut", &GeneTreeDlg::CutGenes},
      {ID_PASTE, "Paste", &GeneTreeDlg::PasteGenes},
      {0, nullptr, nullptr},
      {ID_PRINT, "Print...", &GeneTreeDlg::PrintGenes},
      {ID_EXPORT, "Export to file...", &GeneTreeDlg::ExportGenes},
      {0, nullptr, nullptr},
      {ID_GENE_GROUP, "Add to Gene Group...", &GeneTreeDlg::AddToGeneGroup},
      {ID_MORE_INFO, "View More Info...", &GeneTreeDlg::ViewMoreInfo},
  };
  for (const Entry& e : entries) {
    if (!e.text) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(e.text);
    action->setData(e.id);
    // Print and Export are exempted because IsCommandAllowed answers false for ids it does not
    // list. They stay available to read-only users as well.
    action->setEnabled(e.id == ID_PRINT || e.id == ID_EXPORT || IsCommandAllowed(e.id));
    auto run = e.run;
    QObject::connect(action, &QAction::triggered, this, [this, run] { (this->*run)(); });
  }
  return menu;
}

// Works like GeneMenu, but the entries act on current_. The ID_ values share their rules with the
// buttons of the same purpose, so menu and buttons agree.
QMenu* GeneTreeDlg::NodeMenu() {
  auto* menu = new QMenu(this);
  struct Entry {
    int id;
    const char* text;
    void (GeneTreeDlg::*run)();
  };
  const Entry entries[] = {
      {ID_DELETE_NODE, "Delete Node", &GeneTreeDlg::DeleteNode},
      {0, nullptr, nullptr},
      {ID_INSERT_CHILD, "Insert Child", &GeneTreeDlg::InsertChild},
      {ID_INSERT_SIBLING, "Insert Sibling", &GeneTreeDlg::InsertSibling},
  };
  for (const Entry& e : entries) {
    if (!e.text) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(e.text);
    action->setData(e.id);
    action->setEnabled(IsCommandAllowed(e.id));
    auto run = e.run;
    QObject::connect(action, &QAction::triggered, this, [this, run] { (this->*run)(); });
  }
  return menu;
}

// ---------------------------------------------------------------------------
// The hierarchy list

void GeneTreeDlg::LoadHierarchyList() {
  // Only starts the query; the rows arrive later through OnQueryDone. Code that needs the list at
  // once has to wait first, as HierarchyRow and NewHierarchy do.
  hierarchies_.ASyncOpen(session_.databases, GeneTreeListSql(mode_), HierarchyCombo(), this);
}

void GeneTreeDlg::OnQueryDone(hostrel::CDBQueryResults* results) {
  // Both result sets report to this one method and are told apart by address. A finished gene
  // query also refreshes the count, which depends on its rows.
  if (results == &hierarchies_) {
    hierarchies_.UpdateControlRows();
    return;
  }
  if (results == &genes_) {
    genes_.UpdateControlRows();
    ShowGeneCount();
  }
}

// Waits for the list query and brings the combo's rows up to date before searching, so the row
// number returned is valid in both the results and the combo. A negative result means the
// hierarchy is not in the list.
long GeneTreeDlg::HierarchyRow(int treeId) {
  hierarchies_.WaitForDoneEvent();
  hierarchies_.UpdateControlRows();
  return hierarchies_.Find(itos(treeId), 0, 0, false, true);
}

// Makes combo, tree and gene list agree with currentTree_. An id missing from the list is cleared,
// which leaves an empty window. Nothing is asked about unsaved genes, so callers have to settle
// those first.
void GeneTreeDlg::ChooseCurrentHierarchy() {
  choosing_ = true;
  auto* combo = HierarchyCombo();
  const long row = currentTree_.empty() ? -1 : HierarchyRow(CurrentTreeId());
  if (row >= 0) {
    hostrel::SelectUnboundComboItem(combo, static_cast<int>(row), hierarchies_);
    currentTree_ = itos(hierarchies_.GetInt(static_cast<int>(row), 0));
  } else {
    combo->SetText("");
    currentTree_.clear();
  }
  choosing_ = false;
  ReloadTree();
  ShowNodeGenes(rootRecord_);
  UpdateCommandStates();
}

// Handles the user's choice in the combo. A negative row means no hierarchy, and picking the one
// already shown does nothing, so the tree and its expanded nodes are kept.
void GeneTreeDlg::PickHierarchyRow(long row) {
  const int id = row >= 0 ? hierarchies_.GetInt(static_cast<int>(row), 0) : 0;
  const std::string picked = id ? itos(id) : std::string();
  if (picked == currentTree_) return;
  if (!ConfirmLeaveNode()) {
    // The user stays, but the combo already shows the new choice. The former hierarchy is selected
    // again, with choosing_ set so that this does not count as another pick.
    choosing_ = true;
    const long previous = currentTree_.empty() ? -1 : HierarchyRow(CurrentTreeId());
    if (previous >= 0)
      hostrel::SelectUnboundComboItem(HierarchyCombo(), static_cast<int>(previous), hierarchies_);
    else
      HierarchyCombo()->SetText("");
    choosing_ = false;
    return;
  }
  platform::WaitCursor wait;
  if (id != 0 && !ledgerin::ObjectExists("tblGeneTree", itos(id), "NumericID")) {
    // currentTree_ still names the former hierarchy at this point, so after the list has been
    // refreshed the window returns to that one if it still exists.
    HierarchyDeleted();
    return;
  }
  currentTree_ = picked;
  if (row >= 0) {
    choosing_ = true;
    hostrel::SelectUnboundComboItem(HierarchyCombo(), static_cast<int>(row), hierarchies_);
    choosing_ = false;
  }
  ReloadTree();
  ShowNodeGenes(rootRecord_);
  UpdateCommandStates();
}

// ---------------------------------------------------------------------------
// The tree

std::string GeneTreeDlg::DisplayText(const SGeneTreeNode& node) const {
  // The root shows its description alone. Other nodes put the label before it with two spaces
  // between, so label "3" with description "Kinases" reads "3  Kinases".
  if (node.NumericId == 0) return node.Description;
  return node.NodeLabel + "  " + node.Description;
}

// Appends the record to nodes_ and stores its index, not its address, in the item, since push_back
// may move the whole vector. For the same reason the node passed in must not be a reference into
// nodes_: its text is read again after the append.
QTreeWidgetItem* GeneTreeDlg::AddItem(QTreeWidgetItem* parent, const SGeneTreeNode& node) {
  nodes_.push_back(node);
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeControl());
  item->setText(0, QString::fromStdString(DisplayText(node)));
  item->setIcon(0, QApplication::style()->standardIcon(QStyle::SP_DirIcon));
  item->setData(0, Qt::UserRole, static_cast<int>(nodes_.size() - 1));
  return item;
}

// Rebuilds the tree from the database and leaves the root current. All items and records from
// before become invalid. The root's genes are not shown here; the callers follow up with
// ShowNodeGenes(rootRecord_).
void GeneTreeDlg::ReloadTree() {
  platform::WaitCursor wait;
  // Counts each rebuild, so that a caller holding item pointers can tell whether they still exist.
  // OnCurrentItemChanged compares it before and after offering to save.
  ++treeGeneration_;
  QTreeWidget* tree = TreeControl();
  tree_ = {};
  shared::CDatabase db;
  const bool read = !currentTree_.empty() && ReadGeneTree(db, CurrentTreeId(), tree_) == 1;
  if (!read) tree_ = {};
  // Hierarchies with a negative id are read-only. This flag takes part in the rule of every
  // command that changes a node, its genes or the hierarchy itself.
  editable_ = read && tree_.NumericId >= 0;
  rootRecord_ = GeneRoot(tree_);

  current_ = nullptr;
  // While loading_ is set, OnCurrentItemChanged returns at once. Clearing and refilling the tree
  // would otherwise ask about unsaved changes for items that are being destroyed.
  loading_ = true;
  nodes_.clear();
  root_ = nullptr;
  {
    QSignalBlocker block(tree);
    tree->clear();
  }
  if (!read) SetItemText(IDC_CURRENT_NODE, "");
  if (tree_.Name.empty()) {
    SetItemText(IDC_COUNT, "0");
    ClearGeneList();
    loading_ = false;
    UpdateCommandStates();
    return;
  }
  tree->setUpdatesEnabled(false);
  root_ = AddItem(nullptr, rootRecord_);
  SetItemText(IDC_CURRENT_NODE, tree_.Name);
  // Uses the connection that ReadGeneTree opened and left open. It closes with db at the end of
  // the method.
  shared::CRecordset rs(&db);
  // Entry n is the latest item at depth n, with the root at 0, so rows must arrive with parents
  // before their children. A depth-1 row goes under entry 0 and becomes entry 1; a depth-2 row
  // then goes under entry 1. The next depth-1 row cuts the list back to the root before it is
  // added.
  std::vector<QTreeWidgetItem*> lastAtLevel{root_};
  if (rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(GeneTreeNodesSql(tree_.NumericId), session_.databases))) {
    std::string texts[5];
    while (!rs.IsEOF()) {
      for (short c = 0; c < 5; ++c) {
        rs.GetFieldValue(c, texts[c]);
        shared::Trim(texts[c]);
      }
      SGeneTreeNode node;
      node.NumericId = std::atoi(texts[0].c_str());
      node.NodeLabel = texts[1];
      node.TreeID = std::atoi(texts[2].c_str());
      node.FullNodeLabel = texts[3];
      node.Description = texts[4];
      // A row whose parent level was never seen goes under the most recent
      // item of the deepest level above it.
      const std::size_t level = static_cast<std::size_t>(LabelDepth(node.FullNodeLabel));
      // The smaller value handles a gap in the levels. If a depth-3 row follows a depth-1 row, the
      // list has two entries, so the parent level is min(2, 1) = 1 and the row hangs under the
      // depth-1 item.
      const std::size_t parentLevel = std::min(level - 1, lastAtLevel.size() - 1);
      QTreeWidgetItem* item = AddItem(lastAtLevel[parentLevel], node);
      lastAtLevel.resize(parentLevel + 1);
      lastAtLevel.push_back(item);
      if (!rs.MoveNext()) break;
    }
  }
  tree->setUpdatesEnabled(true);
  {
    // The root becomes current without a signal, so no genes are loaded and no existence check
    // runs at this point. current_ is therefore set by hand below.
    QSignalBlocker block(tree);
    root_->setExpanded(true);
    tree->setCurrentItem(root_);
  }
  tree->scrollToItem(root_);
  current_ = root_;
  chooserId_ = 0;
  chooserLabel_ = rootRecord_.FullNodeLabel;
  chooserDescription_ = rootRecord_.Description;
  loading_ = false;
  UpdateCommandStates();
}

// Finds an item's record through the index stored in it, or null for no item or an index out of
// range. The pointer holds only until the next AddItem or ReloadTree, so code that goes on to
// either must take a copy.
const SGeneTreeNode* GeneTreeDlg::RecordOf(QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  const int index = item->data(0, Qt::UserRole).toInt();
  if (index < 0 || index >= static_cast<int>(nodes_.size())) return nullptr;
  return &nodes_[static_cast<std::size_t>(index)];
}

SGeneTreeNode* GeneTreeDlg::MutableRecord(QTreeWidgetItem* item) {
  return const_cast<SGeneTreeNode*>(RecordOf(item));
}

// Id 0 stands for the root and is answered directly. Other ids are sought by walking the whole
// tree; null means the node is not in the tree now loaded.
QTreeWidgetItem* GeneTreeDlg::ItemOf(int nodeId) const {
  if (!root_) return nullptr;
  if (nodeId == 0) return root_;
  for (QTreeWidgetItemIterator it(TreeControl()); *it; ++it) {
    const SGeneTreeNode* record = RecordOf(*it);
    if (record && record->NumericId == nodeId && *it != root_) return *it;
  }
  return nullptr;
}

bool GeneTreeDlg::CurrentIsTerminal() const {
  return current_ && current_->childCount() == 0;
}

// Checks the database, since another user may have removed the hierarchy or node after it was
// loaded. On false the user has been told and the tree has been loaded again, so the caller must
// return without touching its items or records. The root has no row of its own and only its
// hierarchy is checked.
bool GeneTreeDlg::HierarchyAndNodeExist(const SGeneTreeNode& record, QTreeWidgetItem* item) {
  if (!ledgerin::ObjectExists("tblGeneTree", itos(record.TreeID), "NumericID")) {
    HierarchyDeleted();
    return false;
  }
  if (record.NumericId != 0 && !ledgerin::ObjectExists("tblGeneTreeNode", itos(record.NumericId), "NumericID")) {
    NodeDeleted(item ? item : current_);
    return false;
  }
  return true;
}

void GeneTreeDlg::OnCurrentItemChanged(QTreeWidgetItem* now, QTreeWidgetItem* before) {
  if (loading_) return;
  const int generation = treeGeneration_;
  // current_ still names the node being left, because it changes only in OnNodeSelected. The
  // question and the save therefore concern the old node although the tree already highlights the
  // new one.
  const bool allowed = ConfirmLeaveNode();
  // A save that found the tree changed has loaded it again: both items are gone.
  if (generation != treeGeneration_) return;
  if (!allowed) {
    // Puts the highlight back on the old node. Without the blocker this would arrive here as a new
    // change and ask the same question again.
    QSignalBlocker block(TreeControl());
    TreeControl()->setCurrentItem(before);
    return;
  }
  if (now) OnNodeSelected(now);
}

// Makes the item current, fills the node box and the chooser results, and shows its genes. When
// the node has vanished from the database, the check has already reloaded the tree, and the method
// stops before using the old record.
void GeneTreeDlg::OnNodeSelected(QTreeWidgetItem* item) {
  platform::WaitCursor wait;
  current_ = item;
  const SGeneTreeNode* record = RecordOf(item);
  if (!record) return;
  if (record->NumericId != 0 && !HierarchyAndNodeExist(*record)) return;
  record = RecordOf(current_);
  chooserDescription_ = record->Description;
  chooserLabel_ = record->FullNodeLabel;
  chooserId_ = record->NumericId;
  SetItemText(IDC_CURRENT_NODE, record->Description);
  ShowNodeGenes(*record);
  UpdateCommandStates();
}

void GeneTreeDlg::ShowCurrentNodeAgain() {
  if (current_) OnNodeSelected(current_);
}

void GeneTreeDlg::SelectNodeById(int nodeId) {
  QTreeWidgetItem* item = ItemOf(nodeId);
  const SGeneTreeNode* record = RecordOf(item);
  if (!record) return;
  // The sought node is the one checked, and the one a deleted-node box names.
  if (record->NumericId > 0 && !HierarchyAndNodeExist(*record, item)) {
    SetModified(0);
    return;
  }
  // When this changes the current item, the signal leads through OnCurrentItemChanged, which
  // offers to save the old node and may refuse the move. When the item is already current, Qt
  // sends no signal and the list stays as it is.
  TreeControl()->setCurrentItem(item);
  TreeControl()->scrollToItem(item);
}

// True means the caller may leave the current node: nothing was changed, the user dropped the
// changes, or the save went through. After a database error the edits stay in place; after a stamp
// conflict the stored genes are shown again. A true result does not promise that the old items
// survive, because the save may have reloaded the tree.
bool GeneTreeDlg::ConfirmLeaveNode() {
  const SGeneTreeNode* record = RecordOf(current_);
  if (!record || !modified_) return true;
  const int answer = shared::YesNo(
      "Changes have been made to " + DisplayText(*record) + ".\n\nWould you like to save your changes?", kProduct);
  if (answer != platform::IDYES) {
    SetModified(0);
    return true;
  }
  const int saved = ControlsToDB();
  if (saved == ledgerin::kStampDatabaseError) return false;
  if (saved == ledgerin::kStampChanged) {
    if (const SGeneTreeNode* again = RecordOf(current_)) ShowNodeGenes(*again);
    return false;
  }
  return true;
}

void GeneTreeDlg::SetModified(int modified) {
  modified_ = modified != 0;
  // In a chooser this button serves as Cancel, so it must stay enabled even when nothing has been
  // modified.
  EnableItem(IDC_APPLY, modified_ || mode_ != 0);
}

// ---------------------------------------------------------------------------
// Node commands

void GeneTreeDlg::FocusCurrentNodeBox() {
  FocusItem(IDC_CURRENT_NODE);
  if (auto* edit = ItemAs<QLineEdit>(IDC_CURRENT_NODE)) {
    // The whole text ends up selected with the cursor at its end, so typing replaces a name such
    // as "<Untitled>" at once.
    edit->selectAll();
    edit->end(true);
  }
}

void GeneTreeDlg::InsertSibling() {
  InsertNode(false);
}

void GeneTreeDlg::InsertChild() {
  InsertNode(true);
}

void GeneTreeDlg::InsertNode(bool child) {
  if (!IsCommandAllowed(child ? IDC_INSERT_CHILD : IDC_INSERT_SIBLING)) return;
  if (!current_) {
    shared::Info(child ? "Please select a tree node first." : "Please select a tree node first", kGeneCaption);
    return;
  }
  if (!child && current_ == root_) {
    shared::Info("You may not create a sibling of the root node.", kGeneCaption);
    return;
  }
  QTreeWidgetItem* parentItem = child ? current_ : current_->parent();
  // A node with children can hold no genes, so edits to its list have to be settled before a child
  // is added. A sibling leaves the current node as it is, and its unsaved edits are handled when
  // the new item is selected below.
  if (child && modified_) {
    const SGeneTreeNode* record = RecordOf(current_);
    if (shared::YesNo("Changes have been made to " + DisplayText(*record) +
                          ".\nYou must save your changes before inserting a new child node.\n\nWould you like to "
                          "save your changes?",
                      kProduct) != platform::IDYES)
      return;
    const int saved = ControlsToDB();
    if (saved == ledgerin::kStampDatabaseError) return;
    if (saved == ledgerin::kStampChanged) {
      ShowNodeGenes(*RecordOf(current_));
      return;
    }
    // After a reload parentItem points to a destroyed item, so the insertion must end here.
    if (saved == 0) return;  // the tree was reloaded
  }
  const SGeneTreeNode* parentRecord = RecordOf(parentItem);
  const SGeneTreeNode* record = RecordOf(current_);
  if (!parentRecord || !record) return;
  if (!HierarchyAndNodeExist(*record)) return;
  // A copy, because AddItem below may move nodes_ and would leave a pointer to the parent's record
  // dangling.
  const SGeneTreeNode parent = *parentRecord;
  SGeneTreeNode made;
  made.Description = "<Untitled>";
  // CreateNode fills in the id and labels and advances the tree's stamp. The stamp must be the one
  // kept in tree_, or the next change to the structure would be taken for a conflict.
  const int id = CreateNode(parent, made, tree_.Timestamp);
  char text[512];
  switch (id) {
    case -1:
      std::snprintf(text, sizeof text,
                    "You may not create a child node of %s %s,\n because it contains genes.\nPlease remove these genes "
                    "before creating new child nodes.",
                    parent.NodeLabel.c_str(), parent.Description.c_str());
      shared::Warning(text, kGeneCaption);
      return;
    case -2:
      std::snprintf(text, sizeof text, "You may not create a child node of %s %s.\n\nThe maximum depth has been reached.",
                    parent.NodeLabel.c_str(), parent.Description.c_str());
      shared::Warning(text, kGeneCaption);
      return;
    case 0:
      shared::Warning("Error creating new node.", kGeneCaption);
      return;
    case -3:
    case ledgerin::kStampChanged:
      // Someone else has changed the tree, so the labels and stamps held here are out of date. It
      // is loaded again and the user has to repeat the command.
      ReloadTree();
      ShowNodeGenes(rootRecord_);
      return;
    default:
      break;
  }
  QTreeWidgetItem* item = AddItem(parentItem, made);
  if (child) parentItem->setExpanded(true);
  // The signal from this call runs OnNodeSelected, which makes the new node current_. The focus
  // moves to the name box only after that, when the box holds the new node's description.
  TreeControl()->setCurrentItem(item);
  TreeControl()->scrollToItem(item);
  FocusCurrentNodeBox();
}

void GeneTreeDlg::DeleteNode() {
  if (!IsCommandAllowed(IDC_DELETE_NODE)) return;
  if (!current_) {
    shared::Info("Please select a tree node first.", kGeneCaption);
    return;
  }
  if (current_ == root_) {
    shared::Info("The root node may not be deleted.", kGeneCaption);
    return;
  }
  // A copy, since the messages and the delete call still need the values after steps that may
  // reload the tree.
  const SGeneTreeNode record = *RecordOf(current_);
  if (!ledgerin::ObjectExists("tblGeneTree", itos(record.TreeID), "NumericID")) {
    HierarchyDeleted();
    return;
  }
  char text[512];
  // Only a node with children is confirmed first, because its whole subtree goes with it. A leaf
  // is deleted without a question.
  if (current_->childCount() > 0) {
    std::snprintf(text, sizeof text,
                  "Deleting the selected node %s %s\n will cause all child items to be deleted.\n\nWould you like to "
                  "proceed?",
                  record.NodeLabel.c_str(), record.Description.c_str());
    if (shared::YesNo(text, kGeneCaption) != platform::IDYES) return;
  }
  if (record.NumericId < 0) {
    shared::Warning("Read-only nodes may not be deleted.", kGeneCaption);
    return;
  }
  const int result = DeletePFNode(record, tree_.Timestamp);
  switch (result) {
    case ledgerin::kStampDatabaseError:
      shared::Error("Database error: Could not delete node from database.", kGeneCaption);
      return;
    case -1:
      shared::Warning("Read-only nodes may not be deleted.", kGeneCaption);
      return;
    case -2:
      shared::Warning("The selected node was not deleted.\nIt contains read-only child nodes.", kGeneCaption);
      return;
    case 1: {
      // The unsaved genes belonged to the node just deleted. If the flag stayed set, a later move
      // in the tree would offer to save them.
      SetModified(0);
      QTreeWidgetItem* parent = current_->parent();
      {
        // Deleting an item also deletes its children and makes Qt choose another current item. The
        // signals are blocked so that this choice does not reach OnCurrentItemChanged while
        // current_ still points to the deleted item. The records stay in nodes_, which keeps the
        // indexes of the other items valid.
        QSignalBlocker block(TreeControl());
        delete current_;
        current_ = nullptr;
      }
      TreeControl()->setCurrentItem(parent);
      // Qt may have made the parent current during the blocked deletion, in which case
      // setCurrentItem sends no signal. The parent is then selected directly, so its genes are
      // shown either way.
      if (current_ != parent) OnNodeSelected(parent);
      TreeControl()->scrollToItem(parent);
      FocusCurrentNodeBox();
      return;
    }
    default:
      ReloadTree();
      ShowNodeGenes(rootRecord_);
  }
}

int GeneTreeDlg::Update() {
  Rename();
  return 1;
}

void GeneTreeDlg::Rename() {
  if (!IsCommandAllowed(IDC_RENAME)) return;
  if (!current_) {
    shared::Warning("Please select a tree node first.", kGeneCaption);
    return;
  }
  if (current_ == root_) {
    shared::Warning("The root node cannot be modified.", kGeneCaption);
    return;
  }
  // The change is made on a copy, and the record and the item's text follow only once the store
  // has accepted it. After a database error the tree still shows the old name, while the box keeps
  // what was typed.
  SGeneTreeNode node = *RecordOf(current_);
  std::string description = ItemText(IDC_CURRENT_NODE);
  shared::Trim(description);
  node.Description = description;
  const int result = UpdateNode(node, tree_.Timestamp);
  if (result == 1) {
    *MutableRecord(current_) = node;
    current_->setText(0, QString::fromStdString(DisplayText(node)));
    chooserDescription_ = node.Description;
    TreeControl()->setCurrentItem(current_);
    EnableItem(IDC_RENAME, false);
  } else if (result == ledgerin::kStampChanged) {
    ReloadTree();
    ShowNodeGenes(rootRecord_);
  }
}

// ---------------------------------------------------------------------------
// Hierarchies

void GeneTreeDlg::NewHierarchy() {
  // Unsaved genes are settled before the prompt, because a successful creation switches to the new
  // hierarchy and replaces the tree.
  if (!IsCommandAllowed(IDC_NEW) || !ConfirmLeaveNode()) return;
  CNewNameDlg prompt(this);
  prompt.SetCaption("New Hierarchy");
  prompt.SetPrompt("Enter hierarchy name");
  if (prompt.DoModal() != platform::IDOK) return;
  const std::string name = prompt.Name();
  hierarchies_.WaitForDoneEvent();
  // Names are compared without regard to case and to blanks around the listed name, so "kinases"
  // clashes with a listed "Kinases ". The wait above is needed because the list may still be
  // loading.
  for (const std::string& listed : hierarchies_.GetColumn(1)) {
    if (QString::fromStdString(listed).trimmed().compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0) {
      shared::Warning("Type " + name + " already exists. Hierarchy names must be unique.", kProduct);
      return;
    }
  }
  SGeneTree made;
  const int id = CreateGeneTree(name, made);
  if (id == -1) {
    shared::Warning("Failed to create hierarchy " + name + ".\nA maximum of nine custom hierarchies are supported.",
                    kProduct);
    return;
  }
  if (id <= 0) {
    shared::Warning("Failed to create hierarchy " + name + ".", kProduct);
    return;
  }
  // The tab separates column 0, the id, from column 1, the name. With the row added locally,
  // ChooseCurrentHierarchy finds the new hierarchy without running the list query again.
  hostrel::InsertUnboundRow(*HierarchyCombo(), &hierarchies_, itos(id) + "\t" + name, -1, 0);
  currentTree_ = itos(id);
  ChooseCurrentHierarchy();
}

void GeneTreeDlg::DeleteHierarchy() {
  if (!IsCommandAllowed(IDC_DELETE) || currentTree_.empty()) return;
  if (shared::YesNo("You are about to permanently delete hierarchy " + tree_.Name +
                        ".\n\nWould you like to proceed?",
                    kGeneCaption) != platform::IDYES)
    return;
  const int result = DeleteGeneTree(CurrentTreeId());
  if (result == -1) {
    shared::Info("Only custom hierarchies may be deleted.", kProduct);
    return;
  }
  if (result != 1) {
    shared::Warning("Error deleting hierarchy.", kProduct);
    return;
  }
  SetModified(0);
  const long row = HierarchyRow(CurrentTreeId());
  if (row >= 0) hierarchies_.DeleteRow(static_cast<int>(row));
  HierarchyCombo()->ReBind();
  HierarchyCombo()->SetRows(hierarchies_.NumRows());
  // Moves to the hierarchy that took the deleted one's place, or to the new last one. Of four
  // rows, deleting row 1 selects the new row 1, while deleting row 3 gives min(3, 2) = 2. With no
  // rows left the result is -1 and nothing is chosen.
  const long now = std::min<long>(row, hierarchies_.NumRows() - 1);
  currentTree_ = now >= 0 ? itos(hierarchies_.GetInt(static_cast<int>(now), 0)) : std::string();
  current_ = nullptr;
  ChooseCurrentHierarchy();
}

void GeneTreeDlg::HierarchyDeleted() {
  shared::Info("This Hierarchy Type has been deleted from the database.\n\nThe list of types will be refreshed.",
               kProduct);
  // The list is requested anew before choosing, so ChooseCurrentHierarchy waits for the fresh rows
  // and clears currentTree_ if its hierarchy is no longer among them.
  LoadHierarchyList();
  ChooseCurrentHierarchy();
}

void GeneTreeDlg::NodeDeleted(QTreeWidgetItem* item) {
  const SGeneTreeNode* record = RecordOf(item);
  // The name is read before the reload, which destroys both the item and its record.
  shared::Info("Node " + (record ? DisplayText(*record) : std::string()) +
                   " has been deleted from the database.\n\nThe tree will be refreshed.",
               kGeneCaption);
  ReloadTree();
  ShowNodeGenes(rootRecord_);
}

// ---------------------------------------------------------------------------
// Finding genes and nodes

void GeneTreeDlg::StartGeneSearch(const std::vector<SGeneMatch>& matches) {
  // Shows the first match and leaves the rest to FindNextGene. A first match in another hierarchy
  // switches to it without asking about unsaved genes, so ResetSelector, which searches all
  // hierarchies, asks before calling this. FindGene searches the current one only.
  matches_ = matches;
  nextMatch_ = 0;
  if (matches_.empty()) return;
  if (matches_[0].treeId != CurrentTreeId()) {
    currentTree_ = itos(matches_[0].treeId);
    ChooseCurrentHierarchy();
  }
  SelectNodeById(matches_[0].nodeId);
  nextMatch_ = 1;
  SelectGeneRow(soughtGene_);
}

void GeneTreeDlg::FindGene() {
  if (!IsCommandAllowed(IDC_FIND_GENE)) return;
  // The earlier matches are dropped before the dialog opens, so Find Next is disabled even if the
  // user then picks no gene.
  matches_.clear();
  nextMatch_ = 0;
  const long gene = seekwell::GeneSearchDialog(this, nullptr, nullptr);
  if (gene == 0) {
    UpdateCommandStates();
    return;
  }
  soughtGene_ = gene;
  std::vector<SGeneMatch> found;
  if (FindGeneNodes(gene, CurrentTreeId(), found) > 0)
    StartGeneSearch(found);
  else
    shared::Info("Gene not found in current hierarchy.", kProduct);
  UpdateCommandStates();
}

void GeneTreeDlg::FindNextGene() {
  // The search does not wrap round. With three matches nextMatch_ goes from 1 to 2 to 3, and at 3
  // the command is disabled.
  if (nextMatch_ >= matches_.size()) return;
  const SGeneMatch match = matches_[nextMatch_];
  if (match.treeId != CurrentTreeId()) {
    // Staying on the node leaves nextMatch_ unchanged, so the same match is offered the next time.
    if (!ConfirmLeaveNode()) return;
    currentTree_ = itos(match.treeId);
    ChooseCurrentHierarchy();
  }
  SelectNodeById(match.nodeId);
  ++nextMatch_;
  SelectGeneRow(soughtGene_);
  UpdateCommandStates();
}

void GeneTreeDlg::FindNode() {
  ConfirmLeaveNode();
  int treeId = 0;
  int nodeId = 0;
  seekwell::GeneNodeSearchDialog(&treeId, &nodeId);
  // A result counts only with both ids set; otherwise the window stays where it is.
  if (treeId == 0 || nodeId == 0) return;
  if (treeId != CurrentTreeId()) {
    currentTree_ = itos(treeId);
    ChooseCurrentHierarchy();
  }
  SelectNodeById(nodeId);
  UpdateCommandStates();
}

void GeneTreeDlg::ResetSelector(const std::string& selection) {
  // The selection is a gene id in decimal text. Empty or non-numeric text converts to 0 and is
  // ignored, which leaves the earlier search as it was.
  const long gene = std::atol(selection.c_str());
  if (gene == 0) return;
  soughtGene_ = gene;
  std::vector<SGeneMatch> found;
  if (FindGeneNodes(gene, 0, found) > 0) {
    if (found[0].treeId != CurrentTreeId() && !ConfirmLeaveNode()) return;
    StartGeneSearch(found);
  } else {
    matches_.clear();
    nextMatch_ = 0;
    shared::Info("Selected gene was not found in the Genes Hierarchy", "Hierarchy");
  }
  UpdateCommandStates();
}

// ---------------------------------------------------------------------------
// Ending

void GeneTreeDlg::Apply() {
  // In a chooser this is Cancel, yet the dialog ends with IDOK, so the caller has to look at the
  // cleared results. The label tells more than the id: a chosen root also has id 0, but its label
  // holds the tree's type.
  if (mode_ != 0) {
    chooserId_ = 0;
    chooserLabel_.clear();
    chooserDescription_.clear();
    EndDialog(platform::IDOK);
    return;
  }
  if (!modified_) return;
  const SGeneTreeNode* record = RecordOf(current_);
  if (record && record->NumericId > 0) {
    if (!ledgerin::ObjectExists("tblGeneTree", itos(record->TreeID), "NumericID")) {
      // The flag is cleared before the refresh, because the edited genes no longer have a
      // hierarchy or node to be saved to and no later move should offer them.
      SetModified(0);
      HierarchyDeleted();
      // current_ is null when the refresh ended without a hierarchy; the focus then goes to the
      // name box instead of an empty tree.
      FocusItem(current_ ? IDC_TREE : IDC_CURRENT_NODE);
      return;
    }
    if (!ledgerin::ObjectExists("tblGeneTreeNode", itos(record->NumericId), "NumericID")) {
      SetModified(0);
      NodeDeleted(current_);
      FocusItem(current_ ? IDC_TREE : IDC_CURRENT_NODE);
      return;
    }
  }
  const int saved = ControlsToDB();
  if (saved == ledgerin::kStampChanged)
    if (const SGeneTreeNode* again = RecordOf(current_)) ShowNodeGenes(*again);
  // A failed save keeps the list as edited and still modified.
  if (saved != ledgerin::kStampDatabaseError) SetModified(0);
  FocusItem(current_ ? IDC_TREE : IDC_CURRENT_NODE);
}

void GeneTreeDlg::CloseWindow() {
  // Here the button reads "Select": the chooser fields keep the values of the node last selected,
  // and the caller reads them after the dialog ends.
  if (mode_ != 0) {
    EndDialog(platform::IDOK);
    return;
  }
  if (!ConfirmLeaveNode()) return;
  // Without a host the window closes itself.
  if (!hostrel::DestroyMDIFrame(frameId_)) DestroyWindow();
}

void GeneTreeDlg::OnCancel() {
  if (mode_ != 0) {
    CBaseDlg::OnCancel();
    return;
  }
  // Cancelling the hosted window takes the same path as Close, so unsaved genes are asked about
  // there too.
  CloseWindow();
}

void GeneTreeDlg::PostNcDestroy() {
  // The queries are stopped before the dialog is handed on for destruction, since a worker that
  // finished later would report to an object that may be gone. Nothing of this object may be used
  // after the branch below.
  hierarchies_.Reset();
  genes_.Reset();
  if (hostrel::GetDlg(hostrel::GeneHierarchySlot) == this)
    hostrel::CtrlDlg(hostrel::CtrlDeleteDialog, hostrel::GeneHierarchySlot, "");
  else
    CBaseDlg::PostNcDestroy();
}

bool GeneTreeDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter in the node box renames the node, from the main keyboard as well as the keypad.
    // Returning true consumes the key, which could otherwise reach the default button, Close, and
    // shut the window.
    if (watched == Item(IDC_CURRENT_NODE) && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      Update();
      return true;
    }
  }
  return CBaseDlg::eventFilter(watched, event);
}

}  // namespace hierarchy
