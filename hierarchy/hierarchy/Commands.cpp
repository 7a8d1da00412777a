// The commands of the project hierarchy window: hierarchies, nodes, objects
// added by search or barcode file, cut, copy and paste of objects and of
// subtrees, groups, annotations and membership. Each command asks the gate
// first, as its control does.

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_set>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "hierarchy/hierarchy/Annotation.h"
#include "hierarchy/hierarchy/Experiment.h"
#include "hierarchy/hierarchy/GroupDialogs.h"
#include "hierarchy/hierarchy/Labels.h"
#include "hierarchy/hierarchy/Membership.h"
#include "hierarchy/hierarchy/TreeDlg.h"
#include "platform/core/FileDialog.h"
#include "platform/core/WaitCursor.h"
#include "search/Seekwell.h"

namespace hierarchy {

using shared::itos;

namespace {

// Carries out the commands of the hierarchy window, started from buttons, the toolbar and the
// context menus. The commands act on selected_, the current tree item, whose record is found
// through the node id stored in the item; nodes_ holds those records. Node commands write to the
// database first and then patch the tree, or reload it when the store reports a change. Object
// commands change the member list and mark it modified, while addedSlides_ and removedSlides_ note
// the slides that came and went. Objects and nodes have separate clipboards, and pane_ decides
// which one Cut and Paste use.
std::string Format(const char* format, const std::string& a, const std::string& b) {
  char text[1024];
  std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
  return text;
}

}  // namespace

void TreeDlg::ConnectCommands() {
  OnCommand(IDC_NEW_HIERARCHY, [this] { NewHierarchy(); });
  OnCommand(IDC_INSERT_SIBLING, [this] { InsertNode(false); });
  OnCommand(IDC_INSERT_CHILD, [this] { InsertNode(true); });
  OnCommand(IDC_DELETE_NODE, [this] { DeleteSelectedNode(); });
  OnCommand(IDC_RENAME, [this] { Rename(); });
  OnCommand(IDC_ADD_OBJECT, [this] { AddObject(); });
  OnCommand(IDC_ANNOTATE, [this] { Annotate(); });
  OnCommand(IDC_MEMBERS, [this] { Members(); });
}

void TreeDlg::ConnectMenus() {
  QTreeWidget* tree = TreeControl();
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint& at) {
    // The item under the pointer becomes current before the menu is built, because the menu's
    // entries are enabled and run for selected_.
    if (QTreeWidgetItem* item = tree->itemAt(at)) tree->setCurrentItem(item);
    // For a scroll area such as the tree the position is relative to the viewport, so the viewport
    // does the mapping.
    ShowTreeMenu(tree->viewport()->mapToGlobal(at));
  });
  QObject::connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { ExperimentProperties(); });
  MemberListView* list = List();
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(list, &QWidget::customContextMenuRequested, this,
                   [this, list](const QPoint& at) { ShowListMenu(list->mapToGlobal(at)); });
}

void TreeDlg::ConnectToolbar() {
  const std::pair<int, std::function<void()>> commands[] = {
      {ID_CUT, [this] { Cut(); }},       {ID_COPY, [this] { CopyItems(); }},     {ID_PASTE, [this] { Paste(); }},
      {ID_REMOVE, [this] { Remove(); }}, {IDC_ANNOTATE, [this] { Annotate(); }},
  };
  // An action the toolbar lacks is skipped. The connection keeps its own copy of the command, so
  // the local table may go out of scope.
  for (const auto& [id, command] : commands)
    if (QAction* action = ToolbarAction(id)) QObject::connect(action, &QAction::triggered, this, command);
}

// Selects the whole name so that typing replaces it. Used after a node has been inserted, deleted
// or pasted.
void TreeDlg::FocusCurrentNodeEdit() {
  FocusItem(IDC_CURRENT_NODE);
  if (auto* edit = ItemAs<QLineEdit>(IDC_CURRENT_NODE)) edit->selectAll();
}

// ---------------------------------------------------------------------------
// Hierarchies and nodes

void TreeDlg::NewHierarchy() {
  // The gate comes first, so a user who may not create a hierarchy is not asked about saving
  // changes.
  if (!Gate(13, selected_) || !SavePrompt()) return;
  CNewNameDlg prompt(this);
  prompt.SetCaption("New Hierarchy");
  prompt.SetPrompt("Enter hierarchy name");
  if (prompt.DoModal() != platform::IDOK) return;
  const std::string name = prompt.Name();
  // The list of hierarchies may still be loading. Without the wait, the check for duplicates could
  // run on an incomplete list and let an existing name through.
  hierarchies_.WaitForDoneEvent();
  for (const std::string& listed : hierarchies_.GetColumn(1)) {
    std::string trimmed = listed;
    shared::Trim(trimmed);
    // Names are compared trimmed and without regard to case, so a listed "Alpha " stops a new
    // "alpha".
    if (QString::fromStdString(trimmed).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0) {
      shared::Warning("Type " + name + " already exists. Hierarchy names must be unique.");
      return;
    }
  }
  const int id = CreateTree(name);
  // -1 has its own message and must be tested before the general test for results of 0 or less,
  // which would also catch it.
  if (id == -1) {
    // Project hierarchies are typed by one character of 35 (1-9, A-Z).
    shared::Warning("Failed to create hierarchy " + name + ".\nA maximum of 35 custom hierarchies are supported.");
    return;
  }
  if (id <= 0) {
    shared::Warning("Failed to create hierarchy " + name + ".");
    return;
  }
  // The new hierarchy is added to the combo's cached rows, so the list need not be queried again
  // before it is selected and loaded.
  hostrel::InsertUnboundRow(*HierarchyCombo(), &hierarchies_, itos(id) + "\t" + name, -1, 0);
  currentTree_ = itos(id);
  SelectCurrentHierarchy();
  LoadTree();
}

// Creates a node below the selected one, or beside it when child is false. Both cases come down to
// making a child of parentItem; a sibling's parent is the parent of the selected item, which is
// why the root is refused.
void TreeDlg::InsertNode(bool child) {
  platform::WaitCursor wait;
  if (!selected_) {
    if (child)
      shared::Warning("Please select a tree node first.", kProjectCaption);
    else
      shared::Info("Please select a tree node first", kProjectCaption);
    return;
  }
  if (!child && selected_ == root_) {
    shared::Info("You may not create a sibling of the root node.", kProjectCaption);
    return;
  }
  if (!Gate(child ? 8 : 9, selected_)) return;
  // The prompt is made only for a child: the selected node may have unsaved objects in its list,
  // and a node that holds objects is refused as a parent.
  if (child && !SavePrompt()) return;
  QTreeWidgetItem* parentItem = child ? selected_ : selected_->parent();
  const SObjectTreeNode* parentRecord = RecordOf(parentItem);
  if (!parentRecord) return;
  // Tree and parent are looked up again in the database, since another user may have deleted them
  // after this window loaded. For the root the check of the tree is enough.
  if (!ledgerin::ObjectExists("tblObjectTree", itos(tree_.NumericId), "NumericID")) {
    DeletedHierarchy();
    return;
  }
  if (parentItem != root_ && !NodeStillExists(*parentRecord)) {
    DeletedNode(parentItem);
    return;
  }
  const SObjectTreeNode parent = *parentRecord;
  SObjectTreeNode made;
  made.Description = "<Untitled>";
  // Returns the new id or a code of 0 or less for the cases below, and fills in made, whose id and
  // barcode are used for the tree item.
  const int id = CreateNode(parent, made, tree_.Stamp);
  switch (id) {
    case -1:
      shared::Warning(Format("You may not create a child node of %s %s,\nbecause it contains objects.\nPlease remove "
                             "these objects before creating new child nodes.",
                             parent.NodeLabel, parent.Description),
                      kProjectCaption);
      return;
    case -2:
      shared::Warning(
          Format("You may not create a child node of %s %s.\n\nThe maximum depth has been reached.", parent.NodeLabel,
                 parent.Description),
          kProjectCaption);
      return;
    case kStoreRefreshed:
      LoadTree();
      return;
    case ledgerin::kStampChanged:
      return;
    case 0:
      shared::Warning("Error creating new node.", kProjectCaption);
      return;
    default:
      break;
  }
  // The record is stored before the item becomes current, so code that runs on the selection can
  // find it by the item's id.
  nodes_[made.NumericId] = made;
  auto* item = new QTreeWidgetItem(parentItem,
                                   QStringList(QString::fromStdString(made.Description + " (" + made.Barcode + ")")));
  item->setIcon(0, root_->icon(0));
  item->setData(0, Qt::UserRole, made.NumericId);
  if (child) parentItem->setExpanded(true);
  TreeControl()->setCurrentItem(item);
  TreeControl()->scrollToItem(item);
  FocusCurrentNodeEdit();
}

void TreeDlg::DeleteSelectedNode() {
  platform::WaitCursor wait;
  if (!selected_) {
    shared::Warning("Please select a tree node first.", kProjectCaption);
    return;
  }
  if (selected_ == root_) {
    shared::Warning("The root node may not be deleted.", kProjectCaption);
    return;
  }
  if (!Gate(10, selected_)) return;
  // A copy, not a pointer, because the entry in nodes_ is erased further down while the values are
  // still needed.
  const SObjectTreeNode record = *RecordOf(selected_);
  if (!ledgerin::ObjectExists("tblObjectTree", itos(record.TreeId), "NumericID")) {
    DeletedHierarchy();
    return;
  }
  // The question is asked only when there are child nodes; a node without children is deleted
  // without one.
  if (selected_->childCount() > 0 &&
      shared::YesNo(Format("Deleting the selected node %s %s\n will cause all child items to be deleted.\n\nWould you "
                           "like to proceed?",
                           record.NodeLabel, record.Description),
                    kProjectCaption) != platform::IDYES)
    return;
  if (record.NumericId < 0) {
    shared::Warning("Read-only nodes may not be deleted.", kProjectCaption);
    return;
  }
  const int result = DeleteNode(record, tree_.Stamp, siteIs05_);
  // If the deleted node is the one that was cut, the node clipboard is cleared as well. Otherwise
  // cutItem_ would point to a tree item that is destroyed below.
  if (cutItem_ && nodeClipboard_.NumericId == record.NumericId) {
    nodeClipboard_ = {};
    nodeClipboardIds_.clear();
    cutItem_ = nullptr;
  }
  switch (result) {
    case ledgerin::kStampDatabaseError:
      shared::Error("Database error: Could not delete node from database.", kProjectCaption);
      return;
    case -1:
      shared::Warning("Read-only nodes may not be deleted.", kProjectCaption);
      return;
    case -2:
      shared::Warning("The selected node was not deleted.\nIt contains read-only child nodes.", kProjectCaption);
      return;
    case 1: {
      SetModified(0);
      // Read before the item is deleted, because the selection moves there afterwards.
      QTreeWidgetItem* parent = selected_->parent();
      // The iterator visits an item and then its whole subtree before anything else, so the first
      // item that is neither the node nor below it ends the loop. The records go first, while the
      // items still hold their ids.
      for (QTreeWidgetItemIterator it(selected_); *it && (*it == selected_ || IsBelow(*it, selected_)); ++it)
        nodes_.erase((*it)->data(0, Qt::UserRole).toInt());
      loading_ = 2;
      {
        // Signals are held back so that no selection handler runs while selected_ points to an
        // item being destroyed. Deleting the item deletes its children too.
        QSignalBlocker block(TreeControl());
        delete selected_;
        selected_ = nullptr;
      }
      loading_ = 0;
      TreeControl()->setCurrentItem(parent);
      // The parent may already have become the current item while signals were blocked. Then
      // setCurrentItem emits nothing, and OnSelected has to be called by hand.
      if (selected_ != parent) OnSelected(parent);
      TreeControl()->scrollToItem(parent);
      FocusCurrentNodeEdit();
      return;
    }
    default:
      // Any other result may mean that the tree shown no longer matches the stored one, so it is
      // read again.
      LoadTree();
  }
}

// Walks up the parents of the item. An item does not count as below itself, so callers that want
// the whole subtree also test for equality. A null item gives false.
bool TreeDlg::IsBelow(QTreeWidgetItem* item, QTreeWidgetItem* ancestor) {
  for (QTreeWidgetItem* p = item ? item->parent() : nullptr; p; p = p->parent())
    if (p == ancestor) return true;
  return false;
}

void TreeDlg::Rename() {
  platform::WaitCursor wait;
  if (!selected_) {
    shared::Warning("Please select a tree node first.", kProjectCaption);
    return;
  }
  if (selected_ == root_) {
    shared::Warning("The root node cannot be modified.", kProjectCaption);
    return;
  }
  if (!Gate(3, selected_)) return;
  // The change is made on a copy, and nodes_ gets it only after UpdateNode has returned 1. A
  // refused rename leaves the record in memory as it was.
  SObjectTreeNode node = *RecordOf(selected_);
  std::string description = ItemText(IDC_CURRENT_NODE);
  shared::Trim(description);
  node.Description = description;
  const int result = UpdateNode(node, tree_.Stamp);
  if (result == 1) {
    nodes_[node.NumericId] = node;
    selected_->setText(0, QString::fromStdString(node.Description + " (" + node.Barcode + ")"));
    TreeControl()->setCurrentItem(selected_);
    // The list's "Node Name" column shows the new text.
    if (selected_->childCount() == 0) {
      FillList();
      ShowCount();
    }
    EnableItem(IDC_RENAME, false);
  } else if (result == ledgerin::kStampChanged) {
    LoadTree();
  }
}

// ---------------------------------------------------------------------------
// Adding objects

int TreeDlg::SelectedObjectType() {
  auto* types = dynamic_cast<hostrel::CSSDBCombo*>(Item(IDC_OBJECT_TYPE));
  // With no row chosen in the selector the type falls back to slides.
  if (hostrel::GetComboRow(types) < 0) return kSlideMember;
  return std::atoi(hostrel::GetComboText(types, 0).c_str());
}

void TreeDlg::ChooseObjectType(int type) {
  // The selector's rows: KIV, Probe, Plate.
  hostrel::SetComboRow(dynamic_cast<hostrel::CSSDBCombo*>(Item(IDC_OBJECT_TYPE)),
                       type == kSlideMember ? 0 : type == kSampleMember ? 1 : 2);
}

// Runs the search dialog for the chosen type, which leaves its hits in the grid of search results,
// and then adds those rows to the member list one at a time. The objects are not written to the
// database here; the list is marked as modified.
void TreeDlg::AddObject() {
  if (!Gate(6, selected_)) return;
  const int type = SelectedObjectType();
  hostrel::CSSDBGrid* found = dynamic_cast<hostrel::CSSDBGrid*>(Item(IDC_SEARCH_RESULTS));
  // Cleared first so that hits of an earlier search are not added again. A search that returns no
  // rows ends quietly, because ReportAdded does nothing for 0 rows.
  found->SetRows(0);
  switch (type) {
    case kPlateMember:
      seekwell::PlateSearchDialog(this, found, nullptr, false);
      break;
    case kSampleMember:
      seekwell::ProbeSearchDialog(this, found, nullptr);
      break;
    default:
      seekwell::KivSearchDialog(this, found, nullptr);
      break;
  }
  const long rows = found->GetRows();
  bool withSamples = false;
  if (type == kSlideMember && rows > 0)
    withSamples = shared::YesNo("Would you like to add the probes associated with these KIVs to the project as well?") ==
                  platform::IDYES;
  int added = 0;
  std::vector<std::string> remembered;
  std::vector<int> slides;
  for (long row = 0; row < rows; ++row) {
    const int id = std::atoi(found->CellText(row, 0).c_str());
    int result = -1;
    // Column 0 holds the id for all three types, but the other columns differ by search, so each
    // type picks its own for the barcode and names.
    switch (type) {
      case kPlateMember:
        result = AddMember(kPlateMember, found->CellText(row, 1), found->CellText(row, 2), " ", "", id, true);
        break;
      case kSampleMember:
        result = AddMember(kSampleMember, found->CellText(row, 1), found->CellText(row, 3), found->CellText(row, 2),
                           " ", id, true);
        break;
      default:
        result = AddMember(kSlideMember, found->CellText(row, 1), found->CellText(row, 3), found->CellText(row, 5),
                           " ", id, true);
        break;
    }
    // A result other than 1 means that the row was not added. It is left out of the count and of
    // the slide bookkeeping, and its probes are not fetched.
    if (result != 1) continue;
    ++added;
    if (type == kSlideMember) {
      slides.push_back(id);
      if (withSamples) remembered.push_back(itos(id));
    }
  }
  NoteSlidesAdded(slides);
  // The probes come after the slides and are not counted in added, so the report compares slides
  // with slides.
  if (withSamples && !remembered.empty()) AddSamplesOfSlides(remembered);
  found->SetRows(0);
  ReportAdded(added, static_cast<int>(rows));
}

namespace {

// Takes ids off one list of slides and onto the end of the other, in their
// order, each once: one pass over each list whatever the number of ids.
void MoveSlides(const std::vector<int>& ids, std::vector<int>& from, std::vector<int>& to) {
  if (ids.empty()) return;
  // A set makes each membership test cheap, so long selections do not lead to nested scans of the
  // lists.
  const std::unordered_set<int> moving(ids.begin(), ids.end());
  std::erase_if(from, [&](int id) { return moving.contains(id); });
  // With ids 5 and 7, from = {5, 9} and to = {7}, from becomes {9} and to becomes {7, 5}: 7 is
  // already listed and is not repeated.
  std::unordered_set<int> listed(to.begin(), to.end());
  for (int id : ids)
    if (listed.insert(id).second) to.push_back(id);
}

}  // namespace

// Adding a slide takes it off the removed list, and removing one takes it off the added list, so
// the last action decides which of the two lists names it.
void TreeDlg::NoteSlidesAdded(const std::vector<int>& ids) { MoveSlides(ids, removedSlides_, addedSlides_); }
void TreeDlg::NoteSlidesRemoved(const std::vector<int>& ids) { MoveSlides(ids, addedSlides_, removedSlides_); }

// Reads the probes that belong to the given slides in one query and adds each to the member list.
// The result of AddMember is ignored, because a probe may belong to several slides or be listed
// already.
void TreeDlg::AddSamplesOfSlides(const std::vector<std::string>& slideIds) {
  shared::CDatabase db;
  if (!shared::OpenDb(db, session_.connect)) return;
  shared::CRecordset rs(&db);
  try {
    if (!rs.Open(shared::CRecordset::forwardOnly,
                 shared::FormatSQL(SlideSamplesSql(shared::ArrayToSQLSet(slideIds)), session_.databases)))
      return;
    while (!rs.IsEOF()) {
      std::string barcode, label, name, id;
      rs.GetFieldValue(short{0}, barcode);
      rs.GetFieldValue(short{1}, label);
      rs.GetFieldValue(short{2}, name);
      rs.GetFieldValue(short{3}, id);
      shared::Trim(barcode);
      shared::Trim(label);
      shared::Trim(name);
      AddMember(kSampleMember, barcode, label, name, "", std::atoi(id.c_str()), true);
      if (!rs.MoveNext()) break;
    }
  } catch (shared::CDBException& e) {
    shared::Error("FillList(): " + e.m_strError, kProjectCaption);
  }
}

// Tells the user how many rows went in. With 3 of 5 added, the message gives both numbers and the
// list is marked modified; with 5 of 5 it is marked without a message; with none added, the
// modified state is left alone.
void TreeDlg::ReportAdded(int added, int rows) {
  if (rows <= 0) return;
  if (added == rows) {
    SetModified(1);
  } else if (added > 0) {
    shared::Info("Duplicate entries were not added.\n" + itos(added) + " out of " + itos(rows) + " items were added.");
    SetModified(1);
  } else {
    shared::Info("Duplicate entries were not added. No items were added.");
  }
  UpdateControls();
}

void TreeDlg::AddSlidesFromFile() {
  if (!Gate(6, selected_)) return;
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Open;
  request.filter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";
  std::string path;
  if (!platform::ShowFileDialog(request, &path)) return;
  std::vector<std::string> barcodes;
  try {
    gathrin::ImportBarcodes(path, barcodes);
  } catch (...) {
    return;
  }
  if (barcodes.empty()) return;
  // The session is read anew, so the connection and the database names used below are the current
  // ones.
  session_ = StoreSession::Current();
  shared::CDatabase db;
  if (!shared::OpenDb(db, session_.connect)) return;
  const bool withSamples =
      shared::YesNo("Would you like to add the probe associated with these KIVs to the project as well?") ==
      platform::IDYES;
  int added = 0;
  std::vector<std::string> remembered, ids;
  std::vector<SMemberItem> found;
  found.reserve(barcodes.size());
  ids.reserve(barcodes.size());
  for (const std::string& barcode : barcodes) {
    // A fresh recordset for each barcode, all on the one open connection.
    shared::CRecordset rs(&db);
    try {
      if (!rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(SlideByBarcodeSql(barcode), session_.databases)))
        break;
      std::string id, code, probe1, probe2;
      // A barcode that names no slide has no row to read: the database's
      // error ends the command; the slides before it stay.
      if (!rs.GetFieldValue(short{0}, id)) {
        shared::Error(rs.LastException().m_strError, kProjectCaption);
        break;
      }
      rs.GetFieldValue(short{1}, code);
      rs.GetFieldValue(short{2}, probe1);
      rs.GetFieldValue(short{3}, probe2);
      shared::Trim(code);
      found.push_back(MakeMemberItem(kSlideMember, code, probe1, probe2, "", std::atoi(id.c_str())));
      // Pushed together with the item above, so ids[i] belongs to found[i]. The flags from
      // InsertAll are read by the same index.
      ids.push_back(id);
    } catch (shared::CDBException& e) {
      shared::Error(e.m_strError, kProjectCaption);
      break;
    }
  }
  // Closed before the list is filled; AddSamplesOfSlides opens a connection of its own.
  db.Close();
  // The slides found before a failure go in as one insertion, each listed
  // or repeated barcode left out.
  std::vector<bool> inserted;
  // The items are moved into the model, so found must not be read after this line. The separate
  // ids list serves the loop below.
  added = List()->Model().InsertAll(std::move(found), true, &inserted);
  std::vector<int> slides;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (!inserted[i]) continue;
    slides.push_back(std::atoi(ids[i].c_str()));
    if (withSamples) remembered.push_back(ids[i]);
  }
  NoteSlidesAdded(slides);
  ShowCount();
  if (withSamples && !remembered.empty()) AddSamplesOfSlides(remembered);
  ReportAdded(added, static_cast<int>(barcodes.size()));
}

void TreeDlg::AddPlatesFromFile() {
  shared::Warning("Plate barcode import to be released in a subsequent build.");
}

// ---------------------------------------------------------------------------
// Clipboards

void TreeDlg::Remove() {
  // In the tree pane the command deletes the node, and DeleteSelectedNode asks its own gate. The
  // gate below is for objects in the list.
  if (pane_ == kTreePane) {
    DeleteSelectedNode();
    return;
  }
  if (!Gate(7, selected_)) return;
  std::vector<int> rows;
  GetSelectedListItems(*List(), rows);
  std::vector<int> slides;
  // The slide ids are collected before the rows are deleted, because the row numbers no longer fit
  // the model afterwards.
  for (int row : rows)
    if (List()->Model().At(row).ObjectType == kSlideMember) slides.push_back(List()->Model().At(row).ObjectId);
  NoteSlidesRemoved(slides);
  DeleteListItems(*List(), rows);
  ShowCount();
  SetModified(1);
  UpdateControls();
}

// Returns false when the user wants to keep the present contents, and the caller must then stop.
// An empty clipboard is accepted without a question.
bool TreeDlg::EmptyObjectClipboard() {
  if (!objectClipboard_.empty() &&
      shared::YesNo("Existing objects will be removed from the clipboard.\nWould you like to proceed?") !=
          platform::IDYES)
    return false;
  objectClipboard_.clear();
  return true;
}

void TreeDlg::CopyItems() {
  if (!Gate(0, selected_)) return;
  if (!EmptyObjectClipboard()) return;
  std::vector<int> rows;
  if (GetSelectedListItems(*List(), rows) == 0) {
    shared::Warning("No items are selected.");
    return;
  }
  for (int row : rows) objectClipboard_.push_back(List()->Model().At(row));
  UpdateControls();
}

void TreeDlg::Cut() {
  if (!Gate(2, selected_)) return;
  if (pane_ == kTreePane) {
    CutNode();
    return;
  }
  std::vector<int> rows;
  // The selection is checked before the clipboard is emptied, so a cut with nothing selected keeps
  // what was there.
  if (GetSelectedListItems(*List(), rows) == 0) {
    shared::Warning("No rows to cut.");
    return;
  }
  if (!EmptyObjectClipboard()) return;
  std::vector<int> slides;
  for (int row : rows) {
    const SMemberItem& item = List()->Model().At(row);
    if (item.ObjectType == kSlideMember) slides.push_back(item.ObjectId);
    // The item is copied into the clipboard while its row still exists; DeleteListItems below
    // removes the rows from the list.
    objectClipboard_.push_back(item);
  }
  NoteSlidesRemoved(slides);
  DeleteListItems(*List(), rows);
  ShowCount();
  UpdateControls();
  SetModified(1);
}

// Marks the selected subtree for moving but changes neither the tree nor the database; that
// happens in PasteNode. The ids of the whole subtree are collected now, for use by the paste.
void TreeDlg::CutNode() {
  if (!selected_ || !RecordOf(selected_)) {
    shared::Warning("No Node to cut.");
    return;
  }
  // Just one node can be cut at a time, so the one cut earlier gets its normal look back.
  if (cutItem_) SetCutImages(cutItem_, false);
  nodeClipboard_ = *RecordOf(selected_);
  nodeClipboardIds_ = CollectSubtreeIds(nodeClipboard_);
  cutItem_ = selected_;
  SetCutImages(cutItem_, true);
  UpdateControls();
}

void TreeDlg::SetCutImages(QTreeWidgetItem* item, bool cut) {
  // The cut images: the folder drawn greyed until the paste.
  item->setForeground(0, cut ? QBrush(Qt::gray) : QBrush());
  item->setData(0, Qt::UserRole + 1, cut);
}

void TreeDlg::Paste() {
  if (!Gate(1, selected_)) return;
  if (pane_ == kTreePane)
    PasteNode();
  else
    PasteObjects();
}

void TreeDlg::PasteObjects() {
  if (selected_ && selected_->childCount() > 0) {
    shared::Warning("You may only add objects to terminal nodes.", kProjectCaption);
    return;
  }
  if (objectClipboard_.empty()) {
    shared::Warning("No rows to paste.");
    return;
  }
  // The new ones only are copied, and go in as one insertion.
  std::vector<bool> inserted;
  // Sets one flag for each clipboard entry, in the same order. With four entries of which one is
  // already listed, three flags are true and added is 3, so the notice about duplicates appears
  // below.
  const int added = List()->Model().InsertCopies(objectClipboard_, TreeItemText(selected_), &inserted);
  std::vector<int> slides;
  for (std::size_t i = 0; i < objectClipboard_.size(); ++i)
    if (inserted[i] && objectClipboard_[i].ObjectType == kSlideMember) slides.push_back(objectClipboard_[i].ObjectId);
  // The object clipboard is not cleared, so the same objects can be pasted into further nodes.
  NoteSlidesAdded(slides);
  ShowCount();
  if (added > 0) SetModified(1);
  if (static_cast<std::size_t>(added) < objectClipboard_.size())
    shared::Info("Duplicate entries were not inserted.", kProjectCaption);
  UpdateControls();
}

// Moves the cut subtree under the selected node. The impossible targets are refused first, then
// the labels are rewritten in the database, and the tree items are rebuilt last from the stored
// records. Nothing in the window changes before the database has accepted the move.
void TreeDlg::PasteNode() {
  if (nodeClipboardIds_.empty() || !cutItem_) {
    shared::Warning("No Node to Paste.");
    return;
  }
  const SObjectTreeNode target = *RecordOf(selected_);
  const SObjectTreeNode cut = nodeClipboard_;
  if (selected_ == cutItem_) {
    shared::Warning("You can not paste the current node onto itself.\nThe paste operation has been cancelled.");
    return;
  }
  if (cutItem_->parent() == selected_) {
    shared::Warning("You can not paste the current node onto its parent node.\nThe paste operation has been cancelled.");
    return;
  }
  // A node moved below itself would be its own ancestor, and the subtree would be cut off from the
  // root.
  if (IsBelow(selected_, cutItem_)) {
    shared::Warning(
        "You can not paste the current node onto that node's children.\nThe paste operation has been cancelled.");
    return;
  }
  const char* terminalRefusal = "You can not paste a node onto a termnal node.\nThe paste operation has been cancelled.";
  // A node without children whose list holds slides is terminal. ComputeChildLabel can refuse a
  // target as terminal too, with -1.
  if (selected_->childCount() == 0 && ListedSlides() > 0) {
    shared::Warning(terminalRefusal, kProjectCaption);
    return;
  }
  SObjectTreeNode child;
  std::vector<std::string> parts;
  int next = 0;
  const int computed = ComputeChildLabel(target, child, parts, next);
  if (computed == -2) {
    shared::Warning(
        "The node that you wish to paste exceeds the maximum depth allowed in the hierarchy.\nThe paste operation has "
        "been cancelled.");
    return;
  }
  if (computed == -1) {
    shared::Warning(terminalRefusal, kProjectCaption);
    return;
  }
  if (computed == 0) return;
  // Rewrites the labels of the collected subtree so that its top node takes the label just
  // computed for a child of the target.
  const int result = ReplaceFullNodeLabels(cut, target, child.FullNodeLabel, nodeClipboardIds_, tree_.Stamp);
  if (result != 1) return;  // -202 has reloaded the tree
  // The moved nodes go in again under the target with their new records, in
  // label order, each under the item last put in at the level above; the
  // rest of the tree, its expansion and the object clipboard stay.
  const std::vector<SObjectTreeNode> moved = ReadMovedNodes(nodeClipboardIds_);
  // The top node has to come first, because the loop below hangs the other nodes on items already
  // made. A different first node would build a wrong tree.
  if (moved.empty() || moved.front().NumericId != cut.NumericId) {
    // The moved records could not be read: the tree as stored.
    LoadTree();
    return;
  }
  QTreeWidget* tree = TreeControl();
  QTreeWidgetItem* movedItem = nullptr;
  {
    // The current item changes while nodes are added and deleted. Holding back the signals keeps
    // the selection handlers from running on a half-built tree.
    QSignalBlocker block(tree);
    // The old items' expansion, by node; their ids are then taken off them
    // so that only the new items carry them.
    std::map<int, bool> expanded;
    for (QTreeWidgetItemIterator it(cutItem_); *it && (*it == cutItem_ || IsBelow(*it, cutItem_)); ++it) {
      expanded[(*it)->data(0, Qt::UserRole).toInt()] = (*it)->isExpanded();
      (*it)->setData(0, Qt::UserRole, -1);
    }
    const QIcon folder = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    std::vector<QTreeWidgetItem*> lastAtDepth;
    // Depths are counted from the new label of the top node, so that node has depth 0 and goes
    // directly under the target.
    const int base = LabelDepth(child.FullNodeLabel);
    for (const SObjectTreeNode& node : moved) {
      const int depth = LabelDepth(node.FullNodeLabel) - base;
      // A node more than one level deeper than the one before has no parent item here, so the
      // rebuilding stops.
      if (depth < 0 || static_cast<std::size_t>(depth) > lastAtDepth.size()) break;
      QTreeWidgetItem* parent = depth == 0 ? selected_ : lastAtDepth[static_cast<std::size_t>(depth - 1)];
      auto* item = new QTreeWidgetItem(parent, QStringList(QString::fromStdString(node.Description + " (" +
                                                                                 node.Barcode + ")")));
      item->setIcon(0, folder);
      item->setData(0, Qt::UserRole, node.NumericId);
      // Drops the entries of this level and deeper before the new item is added. For depths 0, 1,
      // 1, 2 the second node of depth 1 replaces the first, and the node of depth 2 then goes
      // under that second one.
      lastAtDepth.resize(static_cast<std::size_t>(depth));
      lastAtDepth.push_back(item);
      if (!movedItem) movedItem = item;
      nodes_[node.NumericId] = node;
    }
    // Deletes the old subtree with all its items. Their expansion was saved above and is now
    // applied to the new items.
    delete cutItem_;
    if (movedItem)
      for (QTreeWidgetItemIterator it(movedItem); *it && (*it == movedItem || IsBelow(*it, movedItem)); ++it) {
        // Done after all items are in place, since an item can show its expansion only once it has
        // children.
        const auto e = expanded.find((*it)->data(0, Qt::UserRole).toInt());
        if (e != expanded.end()) (*it)->setExpanded(e->second);
      }
  }
  // The old item is gone, so the pointer and the node clipboard are cleared; a second paste needs
  // a new cut.
  cutItem_ = nullptr;
  nodeClipboard_ = {};
  nodeClipboardIds_.clear();
  if (movedItem) {
    // With signals on again, this makes the moved node the selected one, and Rename below works on
    // selected_.
    tree->setCurrentItem(movedItem);
    tree->scrollToItem(movedItem);
    FocusCurrentNodeEdit();
    Rename();
  }
  UpdateControls();
}

// Reads the records of the whole tree and keeps those whose id is in ids, in the order of the
// query. An empty result stands for a failed open or query as well as for no match, and PasteNode
// then reloads the tree.
std::vector<SObjectTreeNode> TreeDlg::ReadMovedNodes(const std::vector<int>& ids) const {
  std::vector<SObjectTreeNode> nodes;
  const std::set<int> wanted(ids.begin(), ids.end());
  shared::CDatabase db;
  if (!shared::OpenDb(db, session_.connect)) return nodes;
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, shared::FormatSQL(TreeNodesSql(tree_.NumericId), session_.databases)))
    return nodes;
  std::string texts[6];
  while (!rs.IsEOF()) {
    for (short c = 0; c < 6; ++c) {
      rs.GetFieldValue(c, texts[c]);
      shared::Trim(texts[c]);
    }
    const int id = std::atoi(texts[0].c_str());
    if (wanted.count(id)) {
      SObjectTreeNode node;
      node.NumericId = id;
      node.Barcode = texts[1];
      node.NodeLabel = texts[2];
      node.TreeId = std::atoi(texts[3].c_str());
      node.FullNodeLabel = texts[4];
      node.Description = texts[5];
      nodes.push_back(std::move(node));
    }
    if (!rs.MoveNext()) break;
  }
  return nodes;
}

// ---------------------------------------------------------------------------
// Groups, annotations, membership

void TreeDlg::AddToGroup() {
  std::vector<int> rows;
  GetSelectedListItems(*List(), rows);
  const int type = CommonSelectedType();
  // Groups hold one kind of object, so a mixed or empty selection, which gives type 0, ends the
  // command here.
  if (type != kSlideMember && type != kSampleMember) return;
  const bool slides = type == kSlideMember;
  CAddToGroupDlg dialog(this);
  dialog.SetCaption(slides ? "KIV Group" : "Probe Group");
  dialog.SetGroupKind(slides ? kSlideGroups : kSampleGroups);
  if (dialog.DoModal() != platform::IDOK) return;
  long groupId = dialog.GroupId();
  // Id 0 means that the user gave a name instead of choosing an existing group, so the group is
  // created first.
  if (groupId == 0) {
    groupId = slides ? ledgerin::CreateKIVGroup(dialog.GroupName()) : ledgerin::CreateProbeGroup(dialog.GroupName());
    if (groupId <= 0) {
      shared::Warning(std::string("The new ") + (slides ? "KIV" : "Probe") + " group " + dialog.GroupName() +
                          " could not be created.",
                      kProjectCaption);
      return;
    }
  }
  std::vector<long> ids;
  // The ids are copied into one block of longs, because the group calls take a pointer and a
  // count.
  for (int row : rows) ids.push_back(List()->Model().At(row).ObjectId);
  const int count = slides ? ledgerin::AddKIVsToGroup(ids.data(), static_cast<int>(ids.size()), groupId)
                           : ledgerin::AddProbesToGroup(ids.data(), static_cast<int>(ids.size()), groupId);
  shared::Info(itos(count) + " " + (slides ? "KIV" : "Probe") + "s" + " added to Group: " + dialog.GroupName(),
               kProjectCaption);
}

// Gives the type shared by all selected rows, or 0 when none is selected or the types differ. The
// list menu uses it to word and enable its group entry.
int TreeDlg::CommonSelectedType() {
  std::vector<int> rows;
  if (GetSelectedListItems(*List(), rows) == 0) return 0;
  const int type = List()->Model().At(rows[0]).ObjectType;
  for (int row : rows)
    if (List()->Model().At(row).ObjectType != type) return 0;
  return type;
}

void TreeDlg::Annotate() {
  if (!Gate(14, selected_)) return;
  platform::WaitCursor wait;
  const SObjectTreeNode* record = RecordOf(selected_);
  if (!selected_ || !record) {
    shared::Warning("Please select a tree node first.", kProjectCaption);
    return;
  }
  if (!ledgerin::ObjectExists("tblObjectTree", itos(tree_.NumericId), "NumericID")) {
    DeletedHierarchy();
    return;
  }
  // The root is excluded, because the check of the hierarchy just above already covers it.
  if (selected_ != root_ && !NodeStillExists(*record)) {
    DeletedNode(selected_);
    return;
  }
  CProjectAnnotationDlg dialog(this);
  dialog.SetNode(record->Description, record->NumericId, tree_.NumericId);
  const int result = dialog.DoModal();
  // The dialog ends with -1 or -2 when it finds, during its own commands, that the tree or the
  // node is gone. The window then reacts as it does to the same finding above.
  if (result == -1)
    DeletedHierarchy();
  else if (result == -2)
    DeletedNode(selected_);
}

void TreeDlg::Members() {
  if (!Gate(15, selected_)) return;
  ProjectMembershipDlg dialog(this);
  dialog.SetProject(HierarchyCombo()->GetText(), tree_.NumericId);
  dialog.DoModal();
}

// ---------------------------------------------------------------------------
// Menus

void TreeDlg::ShowListMenu(const QPoint& at) {
  // Set before the menu is built, because Cut, Paste and Remove, which it offers, choose between
  // node and objects by pane_.
  SetPane(kListPane);
  QMenu menu(this);
  auto add = [&](const char* text, bool enabled, std::function<void()> command) {
    QAction* action = menu.addAction(text);
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, this, std::move(command));
    return action;
  };
  add("Remove", Gate(7, selected_), [this] { Remove(); });
  add("View More Info...", Gate(11, selected_), [this] { ViewMoreInfo(); });
  add("Cut", Gate(2, selected_), [this] { Cut(); });
  add("Copy", Gate(0, selected_), [this] { CopyItems(); });
  add("Paste", Gate(1, selected_), [this] { Paste(); });
  menu.addSeparator();
  const bool adding = Gate(6, selected_) != 0;
  // The type is put into the selector first, since AddObject reads it from there.
  add("Add KIVs...", adding, [this] {
    ChooseObjectType(kSlideMember);
    AddObject();
  });
  add("Add Plates...", adding, [this] {
    ChooseObjectType(kPlateMember);
    AddObject();
  });
  add("Add Probes...", adding, [this] {
    ChooseObjectType(kSampleMember);
    AddObject();
  });
  add("Add KIVs From File...", adding, [this] { AddSlidesFromFile(); });
  add("Add Plates From File...", true, [this] { AddPlatesFromFile(); });
  menu.addSeparator();
  const int type = CommonSelectedType();
  const bool groupable = type == kSlideMember || type == kSampleMember;
  // The wording follows the selection: slides or probes are named, and anything else gives the
  // plain text with the entry disabled.
  add(groupable ? (type == kSlideMember ? "Add to KIV Group... " : "Add to Probe Group... ") : "Add to Group...",
      groupable, [this] { AddToGroup(); });
  add("Find...", false, [] {});
  // The menu is a local object. The pointer is valid only while exec runs, so it is reset right
  // after.
  activeMenu_ = &menu;
  menu.exec(at);
  activeMenu_ = nullptr;
}

// Offers the node commands. Cut Node and Paste Node call the same methods as the list menu, and
// the pane set here leads them to CutNode and PasteNode.
void TreeDlg::ShowTreeMenu(const QPoint& at) {
  SetPane(kTreePane);
  QMenu menu(this);
  auto add = [&](const char* text, bool enabled, std::function<void()> command) {
    QAction* action = menu.addAction(text);
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, this, std::move(command));
  };
  add("Insert Child", Gate(8, selected_), [this] { InsertNode(true); });
  add("Insert Sibling", Gate(9, selected_), [this] { InsertNode(false); });
  add("Delete Node", Gate(10, selected_), [this] { DeleteSelectedNode(); });
  add("Annotate Node...", Gate(14, selected_), [this] { Annotate(); });
  add("Cut Node", Gate(2, selected_), [this] { Cut(); });
  add("Paste Node", Gate(1, selected_), [this] { Paste(); });
  add("Experiment Properties...", HasExperimentPages(), [this] { ExperimentProperties(); });
  activeMenu_ = &menu;
  menu.exec(at);
  activeMenu_ = nullptr;
}

// True for a node other than the root that has no children and whose list shows at least one
// slide.
bool TreeDlg::HasExperimentPages() const {
  return selected_ && selected_ != root_ && selected_->childCount() == 0 && ListedSlides() > 0;
}

void TreeDlg::ExperimentProperties() {
  // The test is repeated here because a double click in the tree reaches this method without going
  // through the menu, where the entry would be disabled.
  if (!HasExperimentPages() || !SavePrompt()) return;
  const SObjectTreeNode* record = RecordOf(selected_);
  // A node that another user has deleted is reported and the sheet is not opened. With no record
  // there is nothing to report, and the command just ends.
  if (!record || !NodeStillExists(*record)) {
    if (record) DeletedNode(selected_);
    return;
  }
  CExpressionDatabaseTab sheet(this, selected_);
  sheet.exec();
}

}  // namespace hierarchy
