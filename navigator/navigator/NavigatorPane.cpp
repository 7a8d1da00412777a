/*
 * Shows the list that belongs to the selected tree item: a tool bar, a caption and a grid whose
 * rows come from a query. ShowTreeItem sets up buttons and columns when the kind changes, then
 * ShowResults takes the item's rows from the cache and starts RunQuery if needed. The grid holds
 * no rows itself but reads them through callbacks from currentResults_, which the cache owns, so
 * that pointer must be cleared before the rows are freed. Queries may still be running when these
 * methods return, so the row count is set again in several places. Sort and find settings live in
 * the branch and are shared by the items of its kind.
 */
#include "navigator/navigator/NavigatorPane.h"

#include <QAbstractItemView>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

#include "common/Shared.h"
#include "navigator/Navigator.h"
#include "navigator/navigator/BranchCommands.h"
#include "navigator/navigator/CoolBar.h"
#include "navigator/navigator/FindDlg.h"
#include "navigator/navigator/NavigatorDlg.h"
#include "platform/core/FileDialog.h"
#include "platform/core/MessageBox.h"
#include "platform/core/WaitCursor.h"

namespace navigator {
namespace {

using platform::ui::LPARAM;
using platform::ui::LRESULT;
using platform::ui::WPARAM;

const platform::ui::DialogTemplate kPaneTemplate{"", 0, 0, {}};

// What the search lists' key is until objects are added to them.
constexpr const char* kNoRowsKey = " 0 AND 1=0 ";

// The constructor binds each id in this range, both ends included, to OnListCommand. A list
// command numbered outside it would get no handler there.
enum : int { ID_FIRST_LIST_COMMAND = 32775, ID_LAST_LIST_COMMAND = 32794 };

// The test is a range, so it depends on the order of the kinds: one inserted between the two ends
// counts as a search list too.
bool IsSearchList(int kind) {
  return kind >= kFoundArrays && kind <= kFoundSamples;
}

// A group count's row holds the folder's name where other lists hold an id:
// no id goes on, and its command opens the group dialog without a selection.
bool IsCountList(int kind) {
  return kind >= kArrayGroupsFolder && kind <= kSampleGroupsFolder;
}

// The kinds whose rows are queried although their key text is empty.
bool QueriedWithoutKey(int kind) {
  // ShowResults leaves the list empty for an empty key unless the kind passes here.
  return IsSearchList(kind) || IsCountList(kind) || kind == kPlateSetsFolder || kind == kPlateSet;
}

// The branch's text with the key text in place of its "%s".
std::string WithKey(const std::string& sql, const std::string& key) {
  // Only the first "%s" is replaced: "id = %s" with key "42" gives "id = 42". The + 2 skips the
  // two characters of the mark. A text without the mark is used unchanged, and an empty key simply
  // removes it.
  const std::size_t at = sql.find("%s");
  if (at == std::string::npos) return sql;
  return sql.substr(0, at) + key + sql.substr(at + 2);
}

// The tool-bar texts of the list commands.
std::string ButtonText(int id) {
  // Some ids share a text, as 32778 and 32788 do. An id without a case, including the 0 that a
  // branch's order may hold, gets an empty text.
  switch (id) {
    case 32775:
      return "Probes";
    case 32776:
      return "Kivs";
    case 32777:
      return "Genes";
    case 32778:
    case 32788:
      return "Plates";
    case 32780:
      return " Info";
    case 32782:
      return "Elements";
    case 32783:
      return "Graph";
    case 32785:
      return "Location";
    case 32786:
      return "Quality";
    case 32787:
      return "Report";
    case 32789:
      return "Xml Export";
    case 32790:
    case 32793:
      return "Process";
    case 32791:
    case 32794:
      return "Import";
    case 32792:
      return "Status";
    default:
      return "";
  }
}

// A cell or caption of the export: a TAB or line break would end the field
// or the line, so it is written as a blank.
QByteArray ExportField(const std::string& text) {
  // Each such character becomes one blank, so CR LF inside a cell turns into two blanks and the
  // length stays the same.
  QByteArray out = QByteArray::fromStdString(text);
  for (char& c : out)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return out;
}

}  // namespace

// The child widgets and handlers are made before Create, because a resize event runs
// LayOutChildren, which uses the bar, the label and the grid without testing them.
CNavigatorPane::CNavigatorPane(hostrel::CBaseDlg* owner, CResultsCache::Clock clock)
    : CBaseDlg(kPaneTemplate, owner), owner_(owner), cache_(std::move(clock)) {
  coolBar_ = new CNavigatorCoolBar(this);
  captionLabel_ = new QLabel(QStringLiteral("Details"), this);
  captionLabel_->setObjectName(QStringLiteral("gridCaption"));
  captionLabel_->setAlignment(Qt::AlignCenter);
  grid_ = new hostrel::CSSDBGrid(this);
  grid_->setObjectName(QStringLiteral("grid1260"));
  grid_->SetDataMode(hostrel::CSSDataWidget::UnboundMode);
  QTableView* table = grid_->Table();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setContextMenuPolicy(Qt::CustomContextMenu);
  // In unbound mode the grid asks for rows when it needs them. The test for null lets it ask while
  // no results are set, as ShowResults does when it rebinds an empty grid.
  QObject::connect(grid_, &hostrel::CSSDataWidget::UnboundReadData,
                   [this](hostrel::CSSRowBuffer* buffer, QVariant* start, bool prior) {
                     if (currentResults_) hostrel::UpdateUnboundControl(*currentResults_, buffer, start, prior ? 1 : 0);
                   });
  QObject::connect(grid_, &hostrel::CSSDataWidget::UnboundPositionData,
                   [this](QVariant* start, long move, QVariant* location) {
                     if (currentResults_)
                       hostrel::UpdatePositionUnboundControl(*currentResults_, start, move, location);
                   });
  // The grid is the context object of these connections although the lambdas use the pane, so Qt
  // drops them when the destructor deletes the grid.
  QObject::connect(table->horizontalHeader(), &QHeaderView::sectionClicked, grid_,
                   [this](int column) { OnHeaderClick(column); });
  QObject::connect(table, &QAbstractItemView::doubleClicked, grid_, [this] { OnDoubleClick(); });
  QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, grid_,
                   [this] { UpdateCommandStates(); });
  QObject::connect(table, &QWidget::customContextMenuRequested, grid_,
                   [this](const QPoint& at) { ShowContextMenu(at); });
  QObject::connect(grid_, &hostrel::CSSDBGrid::PrintBegin, grid_, [this](hostrel::CSSPrintInfo* info) {
    auto* navigator = dynamic_cast<CNavigatorDlg*>(owner_);
    if (!navigator || !currentBranch_ || !currentItem_) return;
    const std::string header =
        currentBranch_->name + " properties for " + " (" + navigator->Tree().GetTreeItemText(currentItem_) + ")";
    hostrel::SetPrintHeaderAndFooter(info, header.c_str(), "Generated by Quorvane Arrabel.   Page <page number>");
  });

  // The id is captured by value, so each handler keeps its own number. All ids are bound once,
  // whatever the branch; OnListCommand ignores those the current branch does not have.
  for (int id = ID_FIRST_LIST_COMMAND; id <= ID_LAST_LIST_COMMAND; ++id)
    OnCommand(id, [this, id] { OnListCommand(id); });
  OnCommand(ID_PRINT_GRID, [this] { Print(); });
  OnCommand(ID_EXPORT_GRID, [this] { Export(); });
  OnCommand(ID_LOCAL_FIND, [this] { LocalFind(); });
  OnMessage(WM_FIND_NEXT, [this](WPARAM, LPARAM lParam) -> LRESULT { return OnFindNext(lParam); });
  Create(owner);
  // The tool bar starts with the buttons of the array designs.
  if (CNavigatorBranch* designs = GetBranch(kArrayDesigns)) {
    // This fills the bar only. The current branch and the grid's columns are set by ShowTreeItem.
    std::vector<std::string> texts;
    for (int id : designs->ListOrder()) texts.push_back(ButtonText(id));
    coolBar_->SetButtons(designs->toolBarBitmap, designs->ListOrder(), texts);
    coolBar_->ResetToolBarButtons();
  }
}

CNavigatorPane::~CNavigatorPane() {
  // The grid goes first: its last events must find neither rows nor a
  // branch. Then the queries stop before the branches and the bar go.
  currentResults_ = nullptr;
  // With no branch, UpdateCommandStates returns at once if the selection changes while the grid is
  // being deleted, when grid_ still holds the old address.
  currentBranch_ = nullptr;
  delete grid_;
  grid_ = nullptr;
  cache_.Clear();
}

void CNavigatorPane::resizeEvent(QResizeEvent* event) {
  CBaseDlg::resizeEvent(event);
  LayOutChildren();
}

// Stacks bar, caption and grid from the top. With a bar hint of 40, a caption hint of 18 and cy
// 400, the bar is 50 high, the caption starts at 51 and is 20 high, and the grid starts at 71 with
// height 328. In a window too low for all three the grid's height stops at 0.
void CNavigatorPane::LayOutChildren() {
  const int cx = width(), cy = height();
  if (cx <= 0 || cy <= 0) return;
  coolBar_->setUpdatesEnabled(false);
  const int barHeight = std::max(coolBar_->sizeHint().height(), 52 - 2);
  coolBar_->setGeometry(0, 0, cx, barHeight);
  const int captionHeight = captionLabel_->sizeHint().height() + 2;
  captionLabel_->setGeometry(0, barHeight + 1, cx, captionHeight);
  const int top = barHeight + 1 + captionHeight;
  grid_->setUpdatesEnabled(false);
  grid_->setGeometry(0, top, cx, std::max(0, cy - top - 1));
  if (currentResults_) grid_->SetRows(currentResults_->NumRows());
  grid_->setUpdatesEnabled(true);
  grid_->Refresh();
  coolBar_->setUpdatesEnabled(true);
}

// A call for the item already shown changes nothing and runs no query; Update is the way to query
// the same item again.
void CNavigatorPane::ShowTreeItem(std::int32_t item, int kind, const std::string& keyText) {
  if (item == currentItem_) return;
  currentItem_ = item;
  keyText_ = keyText;
  if (kind != currentKind_) {
    CNavigatorBranch* branch = GetBranch(kind);
    if (!branch) return;
    currentBranch_ = branch;
    std::vector<std::string> texts;
    for (int id : branch->ListOrder()) texts.push_back(ButtonText(id));
    coolBar_->SetButtons(branch->toolBarBitmap, branch->ListOrder(), texts);
    coolBar_->ResetToolBarButtons();
    grid_->SetRedraw(false);
    hostrel::RemoveAllColumns(grid_);
    // The index given to the grid is the branch's own column key. RunQuery sets lookups by the
    // same number and OnHeaderClick finds the clicked column by it.
    for (const auto& [index, column] : branch->columns) {
      hostrel::AddColumn(grid_, column.caption.c_str(), column.visible ? 1 : 0, static_cast<float>(column.width),
                         index);
      if (column.style != 0) hostrel::SetColumnStyle(grid_, index, column.style);
    }
    grid_->SetRedraw(true);
    // Set before ShowResults, which decides by the current kind whether to query. It changes only
    // once the columns match the kind, so a later item of that kind can keep them.
    currentKind_ = kind;
  }
  ShowResults();
  UpdateCommandStates();
}

void CNavigatorPane::ShowResults() {
  platform::WaitCursor wait;
  // The grid is emptied and rebound without results first, so it cannot show or request the
  // previous item's rows while the new ones are fetched.
  currentResults_ = nullptr;
  grid_->SetRedraw(false);
  grid_->SetRows(0);
  grid_->ReBind();
  grid_->SetRedraw(true);
  if (QueriedWithoutKey(currentKind_) || !keyText_.empty()) {
    // Acquire sets currentResults_, and its return value decides whether the query must run. On
    // false the held rows are shown as they are.
    if (cache_.Acquire(currentItem_, &currentResults_, IsSearchList(currentKind_))) RunQuery();
  }
  auto* navigator = dynamic_cast<CNavigatorDlg*>(owner_);
  const std::string itemText = navigator ? navigator->Tree().GetTreeItemText(currentItem_) : std::string();
  // A branch named "Plates" and an item "Set 4" give "Plates Details for (Set 4)".
  caption_ = (currentBranch_ ? currentBranch_->name : std::string()) + " Details for (" + itemText + ")";
  captionLabel_->setText(QString::fromStdString(caption_));
  grid_->SetRedraw(false);
  // The count may be partial here, since the query can still be running; QueryDone sets the final
  // one.
  grid_->SetRows(currentResults_ ? currentResults_->NumRows() : 0);
  grid_->ReBind();
  grid_->SetRedraw(true);
  grid_->Refresh();
  grid_->setEnabled(true);
  grid_->Table()->setFocus();
}

void CNavigatorPane::ForgetTreeItem(std::int32_t item) {
  // The pane must not keep pointing at rows that the cache frees.
  hostrel::CDBQueryResults* results = nullptr;
  // Results carry their item's handle in the query data pointer; it is a number to compare, not an
  // address to follow. The test must come before Remove, which may free the results. Afterwards
  // the local pointer serves only as a flag.
  if (currentResults_ &&
      currentResults_->GetQueryDataPtr() == reinterpret_cast<void*>(static_cast<std::intptr_t>(item)))
    results = currentResults_;
  cache_.Remove(item);
  if (results) {
    currentResults_ = nullptr;
    grid_->SetRows(0);
    grid_->ReBind();
  }
}

void CNavigatorPane::RunQuery() {
  if (!currentBranch_ || !currentResults_) return;
  // The key goes into the SQL: a NumericID, or the search lists' constant.
  if (!keyText_.empty() && keyText_ != kNoRowsKey && !IsNumericId(keyText_)) return;
  const std::string sql = WithKey(currentBranch_->GetSQL(), keyText_);
  lastSql_ = sql;
  if (sql.empty()) return;
  platform::WaitCursor wait;
  // Lookups belong to the results object, so they are set for each run, and before the open so
  // that they are in place when the first rows arrive. Kind 1 reads its texts with a query of its
  // own, kind 2 takes them from the branch's fixed list.
  for (const auto& [index, column] : currentBranch_->columns) {
    if (column.lookupKind == 1)
      currentResults_->SetLookup(index, shared::FormatSQL(column.lookupSql, Connection().databaseName));
    if (column.lookupKind == 2)
      for (const auto& [code, text] : column.fixedList) currentResults_->SetLookup(index, code, text);
  }
  currentResults_->ASyncOpen(DatabaseList(), sql, nullptr, owner_);
}

void CNavigatorPane::QueryDone(hostrel::CDBQueryResults* results) {
  // A query may finish after the user has moved to another item. Its rows must not change the
  // count of the list now shown.
  if (!results || results != currentResults_) return;
  grid_->SetRedraw(false);
  grid_->SetRows(results->NumRows());
  grid_->SetRedraw(true);
  grid_->Refresh();
}

// Runs the query again on the same results object without asking the cache. Returns 0 when no
// results are set and 1 otherwise.
int CNavigatorPane::Update() {
  if (!currentResults_) return 0;
  grid_->SetRedraw(false);
  grid_->SetRows(0);
  RunQuery();
  grid_->SetRows(currentResults_->NumRows());
  grid_->ReBind();
  grid_->SetRedraw(true);
  grid_->Refresh();
  UpdateCommandStates();
  return 1;
}

// Joins column 0 of the selected rows, the id column in most lists. The flag chooses whether the
// values are looked up through the results or through the grid alone.
std::string CNavigatorPane::SelectionText(bool fromResults) const {
  return NumericSelection(hostrel::GetSelGridRowsValue(grid_, 0, fromResults ? currentResults_ : nullptr));
}

// Runs after each selection change and each new list. An id the branch has no command for is
// disabled, and 0 in the order is no button to enable.
void CNavigatorPane::UpdateCommandStates() {
  if (!currentBranch_ || !grid_) return;
  const int n = hostrel::NumItemsSelected(grid_, nullptr, nullptr);
  for (int id : currentBranch_->ListOrder()) {
    if (id == 0) continue;
    const BranchCommand* command = currentBranch_->ListCommand(id);
    coolBar_->EnableButton(id, command && !currentBranch_->IsGreyed(id, *command, n > 0, n > 1, grid_));
  }
}

void CNavigatorPane::OnListCommand(int id) {
  if (!currentBranch_) return;
  const BranchCommand* command = currentBranch_->ListCommand(id);
  if (!command || !command->handler) return;
  // A command reached by its id obeys the same state as its button.
  const int n = hostrel::NumItemsSelected(grid_, nullptr, nullptr);
  if (currentBranch_->IsGreyed(id, *command, n > 0, n > 1, grid_)) return;
  const std::string selection = SelectionText(false);
  // In a count list the selection text is empty by design, so there a selected row is enough to
  // run the command.
  if (!selection.empty() || (IsCountList(currentKind_) && n > 0)) command->handler(selection, this, this);
}

void CNavigatorPane::OnDoubleClick() {
  if (!currentBranch_ || !currentResults_) return;
  // A double click stands for the " Info" button, whose id this is.
  const BranchCommand* command = currentBranch_->ListCommand(32780);
  if (!command || !command->handler) return;
  const std::string selection = SelectionText(true);
  const bool counted = IsCountList(currentKind_) && hostrel::NumItemsSelected(grid_, nullptr, nullptr) > 0;
  if (!selection.empty() || counted) command->handler(selection, this, nullptr);
}

void CNavigatorPane::OnHeaderClick(int column) {
  if (!currentResults_ || !currentBranch_) return;
  // The name or barcode sorts by the hidden id before it, except in the
  // plate-set plates, whose index sorts by itself.
  if (column == 1 && currentKind_ != kPlateSet) column = 0;
  auto found = currentBranch_->columns.find(column);
  // A column of a constant has nothing to sort.
  if (found == currentBranch_->columns.end() || found->second.field == "NULL") return;
  // A second click on the same column reverses it; another column starts ascending. From column 3
  // ascending, clicking 3 gives descending, then 5 gives 5 ascending, and 3 again gives 3
  // ascending.
  if (column == currentBranch_->sortColumn) {
    currentBranch_->sortAscending = !currentBranch_->sortAscending;
  } else {
    currentBranch_->sortColumn = column;
    currentBranch_->sortAscending = true;
  }
  platform::WaitCursor wait;
  currentResults_->Sort(column, currentBranch_->sortAscending);
  grid_->ReBind();
  grid_->SetRows(currentResults_->NumRows());
  grid_->Refresh();
}

void CNavigatorPane::ShowContextMenu(const QPoint& at) {
  if (!currentBranch_) return;
  QTableView* table = grid_->Table();
  const int row = table->rowAt(at.y());
  // A click below the last row gives -1 and leaves the selection alone. Otherwise the row is made
  // current first, because the select call works on the current row.
  if (row >= 0) {
    hostrel::SetGridRow(grid_, row);
    hostrel::SelectCurrentGridRow(grid_, 1);
  }
  const int n = hostrel::NumItemsSelected(grid_, nullptr, nullptr);
  currentBranch_->ShowBranchMenu(kListMenu, table->viewport()->mapToGlobal(at), n > 0, n > 1, this, this);
}

void CNavigatorPane::LocalFind() {
  if (!currentBranch_ || !currentResults_) return;
  CFindDlg dialog(currentBranch_, this);
  // The dialog lives on the stack, so the pointer is valid only during DoModal. OnFindNext accepts
  // requests only while it is set.
  findDlg_ = &dialog;
  dialog.DoModal();
  findDlg_ = nullptr;
}

LRESULT CNavigatorPane::OnFindNext(LPARAM lParam) {
  // Only the pane's own find dialog, while it is up.
  auto* dialog = reinterpret_cast<CFindDlg*>(lParam);
  // The address from the message is compared with the known dialog before anything is read through
  // it; the order of these tests matters. An ignored request returns -1, while a finished search
  // returns 0, found or not.
  if (!dialog || dialog != findDlg_.data() || !dialog->IsWindow() || !currentBranch_ || !currentResults_) return -1;
  CNavigatorBranch& branch = *currentBranch_;
  branch.findColumn = dialog->column;
  branch.findText = dialog->value;
  branch.findDown = dialog->direction == 1;
  branch.findPartial = dialog->wholeWord != 1;
  platform::WaitCursor wait;
  const long first = hostrel::GetFirstSelectedRow(grid_);
  // The search starts beside the first selected row, so the last hit is not found again: from row
  // 4 it starts at 5 going down and at 3 going up.
  const int start = static_cast<int>(branch.findDown ? first + 1 : first - 1);
  const long row =
      currentResults_->Find(branch.findText, branch.findColumn, start, branch.findPartial, branch.findDown);
  if (row == -1) {
    const std::string question =
        "Finished searching for '" + branch.findText + "'.\nDo you want to change search direction ?";
    if (shared::YesNo(question, "Arrabel") == platform::IDYES) {
      branch.findDown = !branch.findDown;
      // The dialog may have been closed while the question was up, so it is tested again. The new
      // direction must also go into the dialog, because each request copies it from there. The
      // selection is unchanged, so a downward search that failed from row 4 goes on upward from 3.
      if (findDlg_ && findDlg_->IsWindow()) {
        findDlg_->direction = branch.findDown ? 1 : 0;
        findDlg_->ShowDirection();
        findDlg_->FindNext();
      }
    }
    return 0;
  }
  // The rows a search reaches may still be arriving.
  grid_->SetRows(currentResults_->NumRows());
  hostrel::ClearSelected(grid_);
  hostrel::SetGridRow(grid_, static_cast<int>(row));
  hostrel::SelectCurrentGridRow(grid_, 1);
  return 0;
}

void CNavigatorPane::Print() {
  // Every row is printed, also those a running query has still to deliver.
  if (currentResults_) {
    // Blocks until the query has finished, so the count read next is the final one.
    currentResults_->WaitForDoneEvent();
    grid_->SetRows(currentResults_->NumRows());
  }
  grid_->PrintData(7, false, true);
}

void CNavigatorPane::Export() {
  auto* navigator = dynamic_cast<CNavigatorDlg*>(owner_);
  if (!navigator || !currentItem_) return;
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Save;
  request.title = "Save As";
  request.defaultExtension = "txt";
  request.fileName = navigator->Tree().GetTreeItemText(currentItem_);
  request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_HIDEREADONLY | platform::OFN_NOCHANGEDIR;
  request.filter = "Plain Text File [Tab Delimited] (*.txt)|*.txt|All Files (*.*)|*.*|";
  std::string path;
  if (!platform::ShowFileDialog(request, &path)) return;
  shared::Trim(path);
  if (path.empty()) return;
  if (currentResults_) {
    currentResults_->WaitForDoneEvent();
    grid_->SetRows(currentResults_->NumRows());
  }
  // One line of the visible columns' captions, then one line per row; TAB
  // between fields, CRLF line ends, UTF-8, no quoting.
  std::vector<int> visible;
  // Holds the grid's column numbers, not positions in the file: with column 0 hidden and 1 and 2
  // shown it is {1, 2}.
  for (int c = 0; c < grid_->GetCols(); ++c)
    if (grid_->GetColumns().Item(c).GetVisible()) visible.push_back(c);
  QByteArray text;
  // Writes one line from a function that maps a column number to its text, so captions and rows
  // get the same columns and separators. Captions "Name" and "Size" become Name, TAB, Size, CRLF.
  auto line = [&](auto field) {
    for (std::size_t i = 0; i < visible.size(); ++i) {
      if (i > 0) text += '\t';
      text += ExportField(field(visible[i]));
    }
    text += "\r\n";
  };
  line([this](int c) { return grid_->GetColumns().Item(c).GetCaption(); });
  for (long r = 0; r < grid_->GetRows(); ++r) line([this, r](int c) { return grid_->CellText(r, c); });
  QFile file(QString::fromStdString(path));
  // The file is opened without text mode, so the CRLF ends are written unchanged. A short write
  // counts as a failure, and the flush brings out errors that buffering would otherwise hide until
  // the file is closed.
  const bool written =
      file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size() && file.flush();
  if (!written) platform::MessageBox("Unable to write the file " + path + ".", "Arrabel", platform::MB_OK);
}

}  // namespace navigator
