/*
 * Three data-aware controls (a grid, a combo and a drop-down list) share one base that keeps
 * columns, current row and selection in a state struct and shows them through a Qt table model. In
 * add-item mode the rows' text lives in that state; in unbound mode rows are fetched from the
 * owner by signal when the model is asked for them, then cached by row number. A bookmark here is
 * simply the row number in a QVariant. Methods change the state first, then tell the model and put
 * selection and current row back under a flag that keeps the table's own signals from being taken
 * for the user's. Column widths follow later, in one pass from a zero timer.
 */
#include "platform/ui/grid/DataWidgets.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <map>

#include "platform/ui/Dialog.h"
#include "platform/ui/grid/CellButtons.h"

namespace platform::ui {

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Empty cells are kept, so "a", TAB, TAB, "b" gives three cells with a blank in the middle, and an
// empty text gives one blank cell.
std::vector<QString> SplitRow(const std::string& text) {
  std::vector<QString> cells;
  for (const QString& cell : Q(text).split(QLatin1Char('\t'))) cells.push_back(cell);
  return cells;
}

}  // namespace

// ---------------------------------------------------------------------------
// Row buffer

CSSRowBuffer::CSSRowBuffer(int rows, int columns, short readType)
    : rowCount_(rows),
      capacity_(std::max(rows, 0)),
      columns_(std::max(columns, 0)),
      readType_(readType),
      bookmarks_(capacity_),
      values_(static_cast<size_t>(capacity_) * columns_) {}

// An owner that delivers fewer rows than were asked for lowers the count here. It starts at the
// full size of the buffer and can't be raised above the storage allocated by the constructor.
void CSSRowBuffer::SetRowCount(long rows) {
  rowCount_ = std::clamp<long>(rows, 0, capacity_);
}

// The check is against the capacity, not the row count, so rows may be filled before or after
// SetRowCount. A row number outside the buffer is ignored.
void CSSRowBuffer::SetBookmark(long row, const QVariant& bookmark) {
  if (row >= 0 && row < capacity_) bookmarks_[row] = bookmark;
}

QVariant CSSRowBuffer::GetBookmark(long row) const {
  return row >= 0 && row < capacity_ ? bookmarks_[row] : QVariant();
}

// Cells lie row after row in one vector: with 3 columns, row 2 column 1 is element 2 * 3 + 1 = 7.
QVariant CSSRowBuffer::GetValue(long row, short column) const {
  if (row < 0 || row >= capacity_ || column < 0 || column >= columns_) return {};
  return values_[static_cast<size_t>(row) * columns_ + column];
}

// The column check matters as much as the row check: without it, column 3 of a 3-column buffer
// would land in column 0 of the next row.
void CSSRowBuffer::SetValue(long row, short column, const QVariant& value) {
  if (row < 0 || row >= capacity_ || column < 0 || column >= columns_) return;
  values_[static_cast<size_t>(row) * columns_ + column] = value;
}

// ---------------------------------------------------------------------------
// State and model

struct ColumnInfo {
  QString caption;
  short fieldLen = 0;
  bool locked = false;
  bool visible = true;
  // Zero or less means that no width was set; a positive value is the lower limit FitColumns
  // starts from.
  float width = -1.0f;
  short dataType = 0;
  long style = 0;
  // Becomes null by itself when the drop-down widget is destroyed, after which the column falls
  // back to its own list.
  QPointer<CSSDBDropDown> dropDown;
  QStringList list;
  int fitted = 0;  // the width the column's contents need
};

// Holds no data: each question is answered from the owner's State. The protected begin and end
// functions of the base are made public because the controls' methods change the State themselves
// and must bracket those changes.
class DataWidgetModel : public QAbstractTableModel {
 public:
  explicit DataWidgetModel(CSSDataWidget* owner) : QAbstractTableModel(owner), owner_(owner) {}
  using QAbstractTableModel::beginInsertColumns;
  using QAbstractTableModel::beginInsertRows;
  using QAbstractTableModel::beginRemoveColumns;
  using QAbstractTableModel::beginRemoveRows;
  using QAbstractTableModel::endInsertColumns;
  using QAbstractTableModel::endInsertRows;
  using QAbstractTableModel::endRemoveColumns;
  using QAbstractTableModel::endRemoveRows;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // The state has already changed when this is called, so nothing stands between begin and end. A
  // reset empties the table's selection, which is why SetRows and ReBind call ApplySelection
  // afterwards.
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  // For new contents with the same number of rows and columns; unlike a reset it leaves selection
  // and scroll position alone. The test keeps invalid indexes out of the signal when the table is
  // empty.
  void ChangedAll() {
    if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  }

 private:
  CSSDataWidget* owner_;
};

struct CSSDataWidget::State {
  short mode = AddItemMode;
  long rows = 0;                            // unbound mode
  std::vector<std::vector<QString>> items;  // add-item mode
  std::vector<ColumnInfo> cols;
  // -1 when there is no current row. SetBookmark stores a row number without a range check, so
  // readers test it against RowCount first or go through CellText, which does.
  long current = -1;
  int currentCol = 0;
  // Row numbers in the order the rows were selected, not in row order; CSSSelBookmarks positions
  // count along this order.
  std::vector<QVariant> selected;
  bool redraw = true;
  // Set while code, not the user, changes the table's rows, selection or current cell; the
  // selection and current-cell handlers return at once while it is set.
  bool syncing = false;
  bool fitPending = false;
  // A mouse press moves the current cell before it selects the row: the
  // change is told once the press has selected it, so that a handler reads
  // the row the user clicked as the selected one.
  bool pressing = false;
  // What TellCurrentChange still has to announce: a new row, and a new cell in any direction.
  bool pendingRow = false, pendingCell = false;
  // What the last fit of an unbound list measured (the rows read, their
  // first and last, the contents' generation, the columns' widths): a list
  // growing while it is read is not measured again for rows it has measured.
  std::vector<long> lastFit;
  // Raised by ClearPage so that FitColumns measures again when the same row numbers are read with
  // new contents.
  long pageGeneration = 0;
  // The last scroll went towards the first row.
  bool scrollingUp = false;
  int scrollValue = 0;
  // Unbound rows already read, by row number; forgotten by ReBind and Refresh.
  std::map<long, std::vector<QString>> page;
  DataWidgetModel* model = nullptr;
  QTableView* table = nullptr;

  // In unbound mode the count is what SetRows was told, however many rows have been read so far.
  long RowCount() const { return mode == UnboundMode ? rows : static_cast<long>(items.size()); }
  const std::vector<QString>* Row(CSSDataWidget& w, long row);
  void ApplySelection();
  void ApplyColumns();
  // Columns fit their captions and the rows they hold (in unbound mode, the
  // rows already read, so that fitting never asks the owner for more); a
  // width the code set is the least a column gets. Done once the changes of
  // the moment are over, not at every row added.
  void ScheduleFit(CSSDataWidget& w);
  void FitColumns(CSSDataWidget& w);
  void ClearPage() {
    page.clear();
    ++pageGeneration;
  }
  // The table's current cell follows the control's current row (the table
  // would otherwise move it by itself as rows come and go).
  void ShowCurrent();
};

// The rows a read asks for: those the table shows, at least one.
static int PageSize(QTableView* table) {
  // Two rows are added for those cut off at the top and bottom: a viewport 400 pixels high with
  // rows of 20 gives 400 / 20 + 2 = 22. The inner max guards the division, and the clamp keeps a
  // read between 1 and 200 rows.
  int rowHeight = std::max(1, table->verticalHeader()->defaultSectionSize());
  return std::clamp(table->viewport()->height() / rowHeight + 2, 1, 200);
}

// Returns the row's cells, or null outside the rows. In unbound mode a row not yet cached makes
// the owner deliver a whole page around it. The pointer leads into items or page: reading further
// rows leaves it valid, since map nodes don't move, but ClearPage, an edit of that unbound row or
// a change to items ends it.
const std::vector<QString>* CSSDataWidget::State::Row(CSSDataWidget& w, long row) {
  if (row < 0 || row >= RowCount()) return nullptr;
  if (mode == AddItemMode) return &items[row];
  auto found = page.find(row);
  if (found != page.end()) return &found->second;
  const int pageSize = PageSize(table);
  CSSRowBuffer buffer(pageSize, static_cast<int>(cols.size()));
  // Scrolling up, the rows come from the bottom of the missing stretch
  // upwards: the owner is asked for the rows before the first one already read.
  const bool prior = scrollingUp || (page.count(row + 1) > 0 && page.count(row - 1) == 0);
  // The bookmark next to the wanted stretch, which itself is not part of it. It stays null when
  // reading down from row 0 or up from the last row.
  QVariant start;
  if (prior) {
    // Finds the end of the gap that starts at row. With 100 rows, a page of 22 and rows from 60 on
    // cached, asking for row 50 moves last to 59, so the owner is asked for the rows before 60.
    // The limit row + pageSize keeps the wanted row within one buffer when the gap is longer.
    long last = row;
    while (last + 1 < RowCount() && last + 1 < row + pageSize && page.count(last + 1) == 0) ++last;
    if (last + 1 < RowCount()) start = QVariant(static_cast<qint32>(last + 1));
  } else if (row > 0) {
    start = QVariant(static_cast<qint32>(row - 1));
  }
  // The buffer is on the stack and read right after this, so the connected slots must run
  // directly, not queued.
  emit w.UnboundReadData(&buffer, &start, prior);
  // The new rows may need wider columns. This can run while the table is painting, so the widths
  // are left to the timer.
  ScheduleFit(w);
  for (long i = 0; i < buffer.GetRowCount(); ++i) {
    // A row without a bookmark was not filled by the owner.
    QVariant bookmark = buffer.GetBookmark(i);
    if (bookmark.isNull()) continue;
    std::vector<QString> cells(cols.size());
    for (size_t j = 0; j < cols.size(); ++j) cells[j] = buffer.GetValue(i, static_cast<short>(j)).toString();
    // Stored under the row number the owner gave, not the position in the buffer, so upward reads
    // may be delivered in whatever order the owner likes.
    page[bookmark.toInt()] = std::move(cells);
  }
  // A row the owner did not deliver shows empty rather than asking again on every paint.
  auto& cells = page[row];
  // If the owner left this row out, the lookup above has just created it without cells; the resize
  // gives it one blank per column.
  cells.resize(cols.size());
  return &cells;
}

// Carries the selected list over to the table, replacing what was selected there. Bookmarks
// outside the present rows are skipped but stay in the list. Without the syncing flag the
// selectionChanged handler would rewrite the list from the table and lose those.
void CSSDataWidget::State::ApplySelection() {
  syncing = true;
  QItemSelection selection;
  for (const QVariant& bookmark : selected) {
    long row = mode == UnboundMode ? bookmark.toInt() : bookmark.toInt();
    if (row >= 0 && row < RowCount() && !cols.empty())
      selection.select(model->index(row, 0), model->index(row, static_cast<int>(cols.size()) - 1));
  }
  table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  syncing = false;
}

// NoUpdate moves the current cell without touching the selection. The column is clamped for the
// table alone; currentCol keeps the value it was given. No change is announced to the owner.
void CSSDataWidget::State::ShowCurrent() {
  syncing = true;
  if (current >= 0 && current < RowCount() && !cols.empty())
    table->selectionModel()->setCurrentIndex(
        model->index(current, std::clamp(currentCol, 0, static_cast<int>(cols.size()) - 1)),
        QItemSelectionModel::NoUpdate);
  else
    table->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
  syncing = false;
}

// However many rows are added in one go, the first call starts the timer and the others return, so
// the columns are measured once. The control is the timer's context, so nothing runs if it is
// destroyed before then.
void CSSDataWidget::State::ScheduleFit(CSSDataWidget& w) {
  if (fitPending) return;
  fitPending = true;
  QTimer::singleShot(0, &w, [&w] { w.S().FitColumns(w); });
}

// Gives each visible column the widest of its header, the width set by code and its measured
// cells. Clearing the flag first lets changes made from here on schedule another fit.
void CSSDataWidget::State::FitColumns(CSSDataWidget& w) {
  fitPending = false;
  // Enough for any list a window fills itself; longer ones fit their first rows.
  constexpr long kMostRowsMeasured = 1000;
  // The option carries the table's own font, so that the delegate measures the text as it will be
  // drawn.
  QStyleOptionViewItem option;
  option.initFrom(table->viewport());
  option.font = table->font();
  option.fontMetrics = table->fontMetrics();
  // The grid line takes one pixel out of the column, so a cell needs that much more than its text.
  const int gridLine = table->showGrid() ? 1 : 0;
  QAbstractItemDelegate* delegate = table->itemDelegate();
  std::vector<long> measured;
  if (mode == UnboundMode) {
    // The key of this fit. Rows 0 to 21 read, generation 3, and two visible columns of which the
    // second has width 80 give {22, 0, 21, 3, -1, 80}. When it equals the last one, the widths
    // stand and ColumnsFitted is not called.
    std::vector<long> fit{static_cast<long>(page.size()), page.empty() ? -1 : page.begin()->first,
                          page.empty() ? -1 : page.rbegin()->first, pageGeneration};
    for (const ColumnInfo& c : cols) fit.push_back(c.visible ? static_cast<long>(c.width) : -1);
    if (fit == lastFit) return;
    lastFit = std::move(fit);
    // Rows are taken from the cache, so the size hints below find their text there and don't cause
    // another read from the owner.
    for (const auto& [row, _] : page) {
      if (static_cast<long>(measured.size()) >= kMostRowsMeasured) break;
      measured.push_back(row);
    }
  } else {
    for (long r = 0; r < std::min(RowCount(), kMostRowsMeasured); ++r) measured.push_back(r);
  }
  for (size_t c = 0; c < cols.size(); ++c) {
    if (!cols[c].visible) continue;
    const int column = static_cast<int>(c);
    int width = std::max(table->horizontalHeader()->sectionSizeHint(column), static_cast<int>(cols[c].width));
    for (long r : measured)
      width = std::max(width, delegate->sizeHint(option, model->index(r, column)).width() + gridLine);
    // Kept apart from the table's width because the last column is stretched there, while the
    // combo's list needs the width of the contents.
    cols[c].fitted = width;
    table->setColumnWidth(column, width);
  }
  // A hook for the derived control; the combo resizes its open list here.
  w.ColumnsFitted();
}

// Puts hidden columns and set widths back on the table after a reset. A column without a positive
// width keeps what the table has until the next fit.
void CSSDataWidget::State::ApplyColumns() {
  for (size_t i = 0; i < cols.size(); ++i) {
    table->setColumnHidden(static_cast<int>(i), !cols[i].visible);
    if (cols[i].width > 0.0f) table->setColumnWidth(static_cast<int>(i), static_cast<int>(cols[i].width));
  }
}

// A table has no rows below a cell, so a valid parent gets 0; columnCount does the same.
int DataWidgetModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(owner_->S().RowCount());
}

int DataWidgetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(owner_->S().cols.size());
}

// Painting ends up here, which is how unbound rows come to be read as they scroll into view.
// Display and editing share one text.
QVariant DataWidgetModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  const auto* row = owner_->S().Row(*owner_, index.row());
  if (!row || index.column() >= static_cast<int>(row->size())) return QString();
  return (*row)[index.column()];
}

// An edit made in the table takes the same way as one made by code: SetCellText stores or hands
// over the text and emits dataChanged.
bool DataWidgetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole) return false;
  owner_->SetCellText(index.row(), index.column(), value.toString().toStdString());
  return true;
}

QVariant DataWidgetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  auto& cols = owner_->S().cols;
  if (orientation == Qt::Horizontal && section >= 0 && section < static_cast<int>(cols.size()))
    return cols[section].caption;
  return {};
}

// Tells the table which cells may be edited. It is asked anew for an edit, so changing a column's
// lock or drop-down needs no notice to the model.
Qt::ItemFlags DataWidgetModel::flags(const QModelIndex& index) const {
  // A row the user clicked may be gone by the time the view asks after the
  // click: the owner's click handler may have read the rows anew.
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  auto& cols = owner_->S().cols;
  // A locked column with a drop-down still opens it: the user chooses, never types.
  if (index.column() < static_cast<int>(cols.size()) && (!cols[index.column()].locked || cols[index.column()].dropDown))
    f |= Qt::ItemIsEditable;
  return f;
}

// ---------------------------------------------------------------------------
// The shared control

namespace {

// Brackets the mouse press of the table: while the base class handles it, current-cell changes are
// gathered in the pending flags, and pressed_ announces them when the selection is done. A press
// that changed nothing announces nothing.
class GridTable : public QTableView {
 public:
  GridTable(CSSDataWidget* owner, std::function<void()> pressed)
      : QTableView(owner), owner_(owner), pressed_(std::move(pressed)) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    owner_->S().pressing = true;
    QTableView::mousePressEvent(event);
    owner_->S().pressing = false;
    pressed_();
  }

 private:
  CSSDataWidget* owner_;
  std::function<void()> pressed_;
};

}  // namespace

CSSDataWidget::CSSDataWidget(QWidget* parent) : QWidget(parent), d_(std::make_unique<State>()) {
  d_->model = new DataWidgetModel(this);
  d_->table = new GridTable(this, [this] { TellCurrentChange(); });
  // The table creates its selection model here, so this must come before the connects below that
  // use it.
  d_->table->setModel(d_->model);
  d_->table->setSelectionBehavior(QAbstractItemView::SelectRows);
  d_->table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  d_->table->verticalHeader()->setDefaultSectionSize(20);
  // The last column takes the width the others leave free.
  d_->table->horizontalHeader()->setStretchLastSection(true);
  connect(d_->table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    State& s = *d_;
    if (s.syncing) return;
    // The user's selection: keep the order of rows already selected, add new ones after.
    std::vector<long> rows;
    for (const QModelIndex& i : s.table->selectionModel()->selectedRows()) rows.push_back(i.row());
    // Sorted for the binary searches below. With {5, 2} selected and row 3 added by the user, rows
    // is {2, 3, 5}; kept first takes 5 and 2 in their old order, then 3, giving {5, 2, 3}.
    std::sort(rows.begin(), rows.end());
    std::vector<QVariant> kept;
    for (const QVariant& b : s.selected)
      if (std::binary_search(rows.begin(), rows.end(), static_cast<long>(b.toInt()))) kept.push_back(b);
    for (long r : rows)
      if (std::none_of(kept.begin(), kept.end(), [r](const QVariant& b) { return b.toInt() == r; }))
        kept.push_back(QVariant(static_cast<qint32>(r)));
    s.selected = std::move(kept);
  });
  connect(d_->table->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    // Remembered for Row, which reads pages upwards when the user scrolls towards the first row.
    d_->scrollingUp = value < d_->scrollValue;
    d_->scrollValue = value;
  });
  connect(d_->table->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& now) {
    // An invalid index means that the table lost its current cell, as in a reset; the control
    // keeps its own row number then.
    if (d_->syncing || !now.isValid()) return;
    const bool moved = now.row() != d_->current;
    const bool across = now.column() != d_->currentCol;
    d_->current = now.row();
    d_->currentCol = now.column();
    // Added to what is already pending, since one mouse press may bring more than one change
    // before it is told.
    d_->pendingRow = d_->pendingRow || moved;
    d_->pendingCell = d_->pendingCell || moved || across;
    if (!d_->pressing) TellCurrentChange();
  });
}

// The flags are taken and cleared before anything is raised, because a handler may move the
// current cell again and come back here. CurrentRowShown runs before RowColChange, so a handler
// sees the combo's text already updated and may replace it.
void CSSDataWidget::TellCurrentChange() {
  const bool row = d_->pendingRow, cell = d_->pendingCell;
  d_->pendingRow = d_->pendingCell = false;
  if (row) {
    CurrentRowShown();
    emit RowColChange();
  }
  if (cell) emit CurrentCellChange();
}

CSSDataWidget::~CSSDataWidget() {
  // The table asks the model for headers while it is torn down; both go
  // before the state they read.
  delete d_->table;
  delete d_->model;
}

QTableView* CSSDataWidget::Table() const {
  return d_->table;
}

short CSSDataWidget::GetDataMode() const {
  return d_->mode;
}

// A value other than UnboundMode counts as add-item mode. Current row, selection and cached rows
// are dropped; the texts of add-item mode and the unbound row count are kept.
void CSSDataWidget::SetDataMode(short mode) {
  d_->mode = mode == UnboundMode ? UnboundMode : AddItemMode;
  d_->ClearPage();
  d_->current = -1;
  d_->selected.clear();
  d_->model->Reset();
  d_->ScheduleFit(*this);
}

long CSSDataWidget::GetRows() const {
  return d_->RowCount();
}

// A negative count becomes 0. Setting an unbound list to the count it already has does nothing,
// which spares the reset. In add-item mode, new rows start with a blank cell for each column.
void CSSDataWidget::SetRows(long rows) {
  State& s = *d_;
  rows = std::max<long>(rows, 0);
  if (s.mode == UnboundMode) {
    if (rows == s.rows) return;
    s.rows = rows;
  } else {
    s.items.resize(rows, std::vector<QString>(s.cols.size()));
  }
  // Drops cached rows past the new end and keeps the others, so a list that grows while it is read
  // doesn't read its earlier rows again. Erasing hands back the next position, which keeps the
  // loop valid.
  for (auto it = s.page.begin(); it != s.page.end();) it = it->first >= rows ? s.page.erase(it) : std::next(it);
  s.model->Reset();
  s.ApplyColumns();
  s.ApplySelection();
  s.ScheduleFit(*this);
}

short CSSDataWidget::GetCols() const {
  return static_cast<short>(d_->cols.size());
}

// Inserts before the given row; a null, negative or too large number appends. The text is cut or
// padded to the present columns, so columns must be added before rows: with two columns, "a", TAB,
// "b", TAB, "c" keeps a and b. Ignored in unbound mode.
void CSSDataWidget::AddItem(const std::string& rowText, const QVariant& row) {
  State& s = *d_;
  if (s.mode != AddItemMode) return;
  auto cells = SplitRow(rowText);
  cells.resize(s.cols.size());
  long at = row.isNull() ? -1 : row.toInt();
  if (at < 0 || at > static_cast<long>(s.items.size())) at = static_cast<long>(s.items.size());
  // The table shifts its own current cell when rows are inserted; this keeps that from being
  // announced as the user's move.
  s.syncing = true;
  s.model->beginInsertRows({}, at, at);
  s.items.insert(s.items.begin() + at, std::move(cells));
  s.model->endInsertRows();
  s.syncing = false;
  // Selected rows move with their rows; the current row keeps its number.
  for (QVariant& b : s.selected)
    if (b.toInt() >= at) b = QVariant(static_cast<qint32>(b.toInt() + 1));
  s.ApplySelection();
  s.ShowCurrent();
  s.ScheduleFit(*this);
}

// Selected rows below the removed one move up with it. With 5 rows, 1 and 3 selected and 4
// current, removing row 1 leaves row 2 selected and row 3 current. Removing the last remaining row
// leaves the current row at -1. No change is announced.
void CSSDataWidget::RemoveItem(long row) {
  State& s = *d_;
  if (s.mode != AddItemMode || row < 0 || row >= static_cast<long>(s.items.size())) return;
  s.syncing = true;
  s.model->beginRemoveRows({}, row, row);
  s.items.erase(s.items.begin() + row);
  s.model->endRemoveRows();
  s.syncing = false;
  std::erase_if(s.selected, [row](const QVariant& b) { return b.toInt() == row; });
  for (QVariant& b : s.selected)
    if (b.toInt() > row) b = QVariant(static_cast<qint32>(b.toInt() - 1));
  if (s.current >= static_cast<long>(s.items.size())) s.current = static_cast<long>(s.items.size()) - 1;
  s.ApplySelection();
  s.ShowCurrent();
  s.ScheduleFit(*this);
}

QVariant CSSDataWidget::AddItemBookmark(long row) const {
  return QVariant(static_cast<qint32>(row));
}

long CSSDataWidget::AddItemRowIndex(const QVariant& bookmark) const {
  return bookmark.isNull() ? -1 : bookmark.toInt();
}

QVariant CSSDataWidget::GetBookmark() const {
  return d_->current < 0 ? QVariant() : QVariant(static_cast<qint32>(d_->current));
}

// Makes the row current and scrolls to it; null means no current row. Both signals are raised even
// if the row was current before or doesn't exist. The table is moved under the syncing flag, since
// otherwise its own signal would announce the move as well.
void CSSDataWidget::SetBookmark(const QVariant& bookmark) {
  State& s = *d_;
  s.current = bookmark.isNull() ? -1 : bookmark.toInt();
  if (s.current >= 0 && s.current < s.RowCount() && !s.cols.empty()) {
    s.syncing = true;
    QModelIndex i = s.model->index(s.current, std::clamp(s.currentCol, 0, static_cast<int>(s.cols.size()) - 1));
    s.table->selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    s.table->scrollTo(i);
    s.syncing = false;
  }
  CurrentRowShown();
  emit RowColChange();
  emit CurrentCellChange();
}

void CSSDataWidget::SetRedraw(bool redraw) {
  d_->redraw = redraw;
  d_->table->setUpdatesEnabled(redraw);
  if (redraw) d_->table->viewport()->update();
}

bool CSSDataWidget::GetRedraw() const {
  return d_->redraw;
}

// For an owner whose rows have changed. The cache goes before the reset, so that what the table
// asks for afterwards is read anew. A current row past the end moves to the last row without a
// signal.
void CSSDataWidget::ReBind() {
  d_->ClearPage();
  d_->model->Reset();
  d_->ApplyColumns();
  d_->ApplySelection();
  if (d_->current >= d_->RowCount()) d_->current = d_->RowCount() - 1;
  d_->ScheduleFit(*this);
}

// The lighter form of ReBind: the number of rows is taken as unchanged, and the selection and
// scroll position stay. The rows in view are read again when they are painted.
void CSSDataWidget::Refresh() {
  d_->ClearPage();
  d_->model->ChangedAll();
  d_->table->viewport()->update();
}

// Without rows this passes -1, which leaves no current row but still raises the signals.
void CSSDataWidget::MoveLast() {
  SetBookmark(QVariant(static_cast<qint32>(d_->RowCount() - 1)));
}

// Without a current row the count starts from row 0. With 10 rows, row 8 current and a count of 5,
// the target 13 is brought back to 9. In unbound mode the owner may name another place; a null
// answer leaves the control's own target.
void CSSDataWidget::MoveRecords(long count) {
  State& s = *d_;
  long target = std::max<long>(s.current, 0) + count;
  if (s.mode == UnboundMode) {
    QVariant start = GetBookmark();
    QVariant newLocation;
    emit UnboundPositionData(&start, count, &newLocation);
    if (!newLocation.isNull()) target = newLocation.toInt();
  }
  // The owner's location is not clamped; the control keeps it within its rows.
  if (s.RowCount() > 0) SetBookmark(QVariant(static_cast<qint32>(std::clamp<long>(target, 0, s.RowCount() - 1))));
}

// x is measured from the control's left edge, while the header counts from the viewport's, so the
// offset between them is taken off first. The result is -1 where there is no column.
short CSSDataWidget::ColContaining(float x, const QVariant&) const {
  QWidget* viewport = d_->table->viewport();
  int local = static_cast<int>(x) - viewport->mapTo(this, QPoint(0, 0)).x();
  return static_cast<short>(d_->table->horizontalHeader()->logicalIndexAt(local));
}

int CSSDataWidget::GetCol() const {
  return d_->currentCol;
}

// The column is stored as given, without a range check. The change is announced only if the column
// differs and there is a current row.
void CSSDataWidget::SetCol(int column) {
  State& s = *d_;
  const bool across = column != s.currentCol;
  s.currentCol = column;
  s.ShowCurrent();
  if (across && s.current >= 0 && s.current < s.RowCount()) emit CurrentCellChange();
}

// Reading may fetch a page from the owner and fill the cache, hence the const_cast. Cells outside
// the table give an empty text, so callers may pass a current row of -1.
std::string CSSDataWidget::CellText(long row, int column) const {
  const auto* cells = d_->Row(const_cast<CSSDataWidget&>(*this), row);
  if (!cells || column < 0 || column >= static_cast<int>(cells->size())) return {};
  return (*cells)[column].toStdString();
}

// Stores the text in add-item mode; in unbound mode it hands the owner a one-row buffer with the
// row's bookmark and the edited cell. A cell outside the table is ignored.
void CSSDataWidget::SetCellText(long row, int column, const std::string& text) {
  State& s = *d_;
  if (row < 0 || row >= s.RowCount() || column < 0 || column >= static_cast<int>(s.cols.size())) return;
  if (s.mode == AddItemMode) {
    s.items[row][column] = Q(text);
  } else {
    // Only the edited cell carries a value; the owner leaves the others alone.
    CSSRowBuffer buffer(1, static_cast<int>(s.cols.size()));
    buffer.SetBookmark(0, QVariant(static_cast<qint32>(row)));
    buffer.SetValue(0, static_cast<short>(column), Q(text));
    QVariant location(static_cast<qint32>(row));
    emit UnboundWriteData(&buffer, &location);
    // The row is forgotten rather than updated, so the next read shows what the owner really kept.
    s.page.erase(row);
  }
  // The whole row is reported, since in unbound mode the owner may have changed its other cells
  // too.
  emit s.model->dataChanged(s.model->index(row, 0), s.model->index(row, static_cast<int>(s.cols.size()) - 1));
  if (row == s.current) CurrentRowShown();
  s.ScheduleFit(*this);
}

// ---------------------------------------------------------------------------
// Columns, selection, active cell

bool CSSColumn::IsValid() const {
  // A CSSColumn is just the owner and a position, not tied to a particular column. After column 1
  // is removed, an object made for position 2 speaks of what used to be column 3, or becomes
  // invalid if there is none.
  return index_ >= 0 && index_ < static_cast<int>(owner_->S().cols.size());
}

// Expands to the whole body of a getter, both returns included; the last line leaves its semicolon
// to the caller.
#define COLUMN_GET(type, member, fallback) \
  if (!IsValid()) return fallback;         \
  return static_cast<type>(owner_->S().cols[index_].member)

std::string CSSColumn::GetCaption() const {
  if (!IsValid()) return {};
  return owner_->S().cols[index_].caption.toStdString();
}

void CSSColumn::SetCaption(const std::string& caption) {
  if (!IsValid()) return;
  owner_->S().cols[index_].caption = Q(caption);
  emit owner_->S().model->headerDataChanged(Qt::Horizontal, index_, index_);
  owner_->S().ScheduleFit(*owner_);
}

short CSSColumn::GetFieldLen() const {
  COLUMN_GET(short, fieldLen, 0);
}
void CSSColumn::SetFieldLen(short length) {
  if (IsValid()) owner_->S().cols[index_].fieldLen = length;
}
bool CSSColumn::GetLocked() const {
  COLUMN_GET(bool, locked, false);
}
void CSSColumn::SetLocked(bool locked) {
  if (IsValid()) owner_->S().cols[index_].locked = locked;
}
bool CSSColumn::GetVisible() const {
  COLUMN_GET(bool, visible, false);
}
void CSSColumn::SetVisible(bool visible) {
  if (!IsValid()) return;
  owner_->S().cols[index_].visible = visible;
  owner_->S().table->setColumnHidden(index_, !visible);
  owner_->S().ScheduleFit(*owner_);
}
float CSSColumn::GetWidth() const {
  COLUMN_GET(float, width, 0.0f);
}
// The width is applied at once, but the fit that follows may widen it: 80 with contents that need
// 120 ends as 120. Zero or less takes the lower limit away.
void CSSColumn::SetWidth(float width) {
  if (!IsValid()) return;
  owner_->S().cols[index_].width = width;
  if (width > 0.0f) owner_->S().table->setColumnWidth(index_, static_cast<int>(width));
  owner_->S().ScheduleFit(*owner_);
}
short CSSColumn::GetDataType() const {
  COLUMN_GET(short, dataType, 0);
}
void CSSColumn::SetDataType(short type) {
  if (IsValid()) owner_->S().cols[index_].dataType = type;
}
long CSSColumn::GetStyle() const {
  COLUMN_GET(long, style, 0);
}
void CSSColumn::SetStyle(long style) {
  if (IsValid()) owner_->S().cols[index_].style = style;
}
// Also null once the drop-down has been destroyed.
CSSDBDropDown* CSSColumn::GetDropDownHwnd() const {
  if (!IsValid()) return nullptr;
  return owner_->S().cols[index_].dropDown;
}
void CSSColumn::SetDropDownHwnd(CSSDBDropDown* dropDown) {
  if (IsValid()) owner_->S().cols[index_].dropDown = dropDown;
}
#undef COLUMN_GET

// Reads the current row; without one the text is empty. SetText does nothing in that case.
std::string CSSColumn::GetText() const {
  return owner_->CellText(owner_->S().current, index_);
}

void CSSColumn::SetText(const std::string& text) {
  owner_->SetCellText(owner_->S().current, index_, text);
}

std::string CSSColumn::CellText(const QVariant& bookmark) const {
  if (bookmark.isNull()) return {};
  return owner_->CellText(bookmark.toInt(), index_);
}

// Adds to the column's own choices; a null, negative or too large index appends. The list is read
// when a cell's editor opens, so one that is already open keeps its old choices.
void CSSColumn::AddItem(const std::string& text, const QVariant& index) {
  if (!IsValid()) return;
  auto& list = owner_->S().cols[index_].list;
  int at = index.isNull() ? -1 : index.toInt();
  if (at < 0 || at > list.size()) at = static_cast<int>(list.size());
  list.insert(at, Q(text));
}

void CSSColumn::RemoveAll() {
  if (IsValid()) owner_->S().cols[index_].list.clear();
}

std::vector<std::string> CSSColumn::ListItems() const {
  std::vector<std::string> out;
  if (IsValid())
    for (const QString& s : owner_->S().cols[index_].list) out.push_back(s.toStdString());
  return out;
}

// Checks the text of the current row against the column's data type. A blank cell passes for any
// type, and types not listed accept any text. "12.5" fails for types 2 and 3 but passes for 4 to
// 6.
bool CSSColumn::CellValid() const {
  if (!IsValid()) return false;
  QString text = QString::fromStdString(GetText()).trimmed();
  if (text.isEmpty()) return true;
  bool ok = true;
  switch (owner_->S().cols[index_].dataType) {
    case 2:  // integer
    case 3:  // long
      text.toLongLong(&ok);
      break;
    case 4:  // single
    case 5:  // double
    case 6:  // currency
      text.toDouble(&ok);
      break;
    default:
      break;
  }
  return ok;
}

short CSSColumns::GetCount() const {
  return owner_->GetCols();
}

// The cells of the column go from the rows as well, between begin and end, so that rows and
// columns agree when the table looks again. Cached rows needn't be read anew, as the other cells
// are still right.
void CSSColumns::Remove(int index) {
  auto& s = owner_->S();
  if (index < 0 || index >= static_cast<int>(s.cols.size())) return;
  s.model->beginRemoveColumns({}, index, index);
  s.cols.erase(s.cols.begin() + index);
  for (auto& row : s.items) row.erase(row.begin() + index);
  for (auto& [_, row] : s.page)
    if (index < static_cast<int>(row.size())) row.erase(row.begin() + index);
  s.model->endRemoveColumns();
  s.ScheduleFit(*owner_);
}

// The position is brought within 0 and the column count, so passing the count appends. Add-item
// rows get a blank in the new place; cached unbound rows are dropped, because the owner has to
// supply the new column's values.
CSSColumn CSSColumns::Add(short index) {
  auto& s = owner_->S();
  int at = std::clamp<int>(index, 0, static_cast<int>(s.cols.size()));
  s.model->beginInsertColumns({}, at, at);
  s.cols.insert(s.cols.begin() + at, ColumnInfo{});
  for (auto& row : s.items) row.insert(row.begin() + at, QString());
  s.ClearPage();
  s.model->endInsertColumns();
  s.ScheduleFit(*owner_);
  return CSSColumn(owner_, at);
}

// The rows stay in number but lose their cells; columns added later start blank in add-item mode.
void CSSColumns::RemoveAll() {
  auto& s = owner_->S();
  s.cols.clear();
  for (auto& row : s.items) row.clear();
  s.ClearPage();
  s.model->Reset();
}

QVariant CSSSelBookmarks::Item(long position) const {
  auto& sel = owner_->S().selected;
  return position >= 0 && position < static_cast<long>(sel.size()) ? sel[position] : QVariant();
}

long CSSSelBookmarks::GetCount() const {
  return static_cast<long>(owner_->S().selected.size());
}

// A row already selected keeps its place and isn't entered twice; a new one goes to the end. Null
// is ignored.
void CSSSelBookmarks::Add(const QVariant& bookmark) {
  auto& s = owner_->S();
  if (bookmark.isNull()) return;
  if (std::none_of(s.selected.begin(), s.selected.end(),
                   [&](const QVariant& b) { return b.toInt() == bookmark.toInt(); }))
    s.selected.push_back(QVariant(static_cast<qint32>(bookmark.toInt())));
  s.ApplySelection();
}

// Takes a position in the selection, not a row number: with {5, 2} selected, Remove(0) deselects
// row 5.
void CSSSelBookmarks::Remove(long position) {
  auto& s = owner_->S();
  if (position < 0 || position >= static_cast<long>(s.selected.size())) return;
  s.selected.erase(s.selected.begin() + position);
  s.ApplySelection();
}

void CSSSelBookmarks::RemoveAll() {
  owner_->S().selected.clear();
  owner_->S().ApplySelection();
}

std::string CSSActiveCell::GetText() const {
  return owner_->CellText(owner_->S().current, owner_->S().currentCol);
}

void CSSActiveCell::SetText(const std::string& text) {
  owner_->SetCellText(owner_->S().current, owner_->S().currentCol, text);
}

// ---------------------------------------------------------------------------
// The three controls

namespace {

// The column style whose cells carry a button at their right end.
constexpr long kEditButtonStyle = 1;

// The button of a cell that spans rect: a square at its right end.
QRect ButtonIn(const QRect& rect) {
  // The right edge of a QRect is its last pixel, hence the + 1. A cell from x = 100, 80 wide and
  // 20 high, has right() 179, so the button starts at 179 - 20 + 1 = 160 and ends with the cell.
  const int side = std::min(rect.height(), rect.width());
  return QRect(rect.right() - side + 1, rect.top(), side, rect.height());
}

// The handlers of a grid's cell buttons, kept as a child of the grid.
class CellButtonHandlers : public QObject {
 public:
  // The class has no meta-object of its own, so findChild can't tell it from other QObject
  // children by type; the name is what picks it out.
  explicit CellButtonHandlers(QObject* grid) : QObject(grid) { setObjectName(QStringLiteral("arrabelCellButtons")); }
  static CellButtonHandlers* Of(QObject& grid, bool create) {
    auto* found = grid.findChild<CellButtonHandlers*>(QStringLiteral("arrabelCellButtons"), Qt::FindDirectChildrenOnly);
    return found || !create ? found : new CellButtonHandlers(&grid);
  }
  void Clicked() {
    // A handler may open a modal window, in which the list may grow.
    const auto handlers = handlers_;
    // The context is tested just before the call, so a handler that destroys the context of a
    // later one keeps that later one from running.
    for (const auto& [context, handler] : handlers)
      if (context) handler();
  }
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> handlers_;
};

// Cells of a column with a drop-down list, or a value list of its own, are
// edited by choosing from those rows (the drop-down's first column). Cells of
// a column of the button style show a button, whose click the grid reports.
class ChoiceDelegate : public QStyledItemDelegate {
  // A property set on the combo box editor when the user picks an item, which setModelData reads
  // later. It sits on the editor because the delegate serves all cells and its methods are const.
  static constexpr const char* kChosen = "arrabelChosen";

 public:
  ChoiceDelegate(CSSDBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  // The cell is drawn first and the button over it, so long text disappears under the button.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    if (!HasButton(index.column())) return;
    QStyleOptionButton button;
    button.rect = ButtonIn(option.rect);
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    button.text = QStringLiteral("...");
    QStyle* style = option.widget ? option.widget->style() : grid_->style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
  }
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    // The view hands a release over only when the press was on the same cell,
    // which the press made current: the owner reads the row and column from the grid.
    if (event->type() == QEvent::MouseButtonRelease && HasButton(index.column())) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Both the mouse position and option.rect are in viewport coordinates, so they compare
      // directly; a release elsewhere in the cell is handled as usual.
      if (mouse->button() == Qt::LeftButton && ButtonIn(option.rect).contains(mouse->position().toPoint()))
        if (CellButtonHandlers* handlers = CellButtonHandlers::Of(*grid_, false)) handlers->Clicked();
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
  }

  // A column without choices gets the ordinary text editor. With choices, a locked column's box
  // accepts a pick from the list but no typing.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStringList choices = Choices(index.column());
    if (choices.isEmpty()) return QStyledItemDelegate::createEditor(parent, option, index);
    auto* box = new QComboBox(parent);
    CSSColumn column = grid_->GetColumns().Item(index.column());
    box->setEditable(!column.GetLocked());
    box->addItems(choices);
    // Whether the user chose an item (by mouse or keys), which the drop-down reports once the cell takes it.
    connect(box, &QComboBox::activated, box, [box] { box->setProperty(kChosen, true); });
    return box;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* box = qobject_cast<QComboBox*>(editor))
      box->setCurrentText(index.data(Qt::EditRole).toString());
    else
      QStyledItemDelegate::setEditorData(editor, index);
  }
  // Writes the text to the cell and, if the user picked a drop-down row, makes that row current
  // and raises the drop-down's Click. The cell is written first, so a Click handler already reads
  // the new value.
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!box) return QStyledItemDelegate::setModelData(editor, model, index);
    model->setData(index, box->currentText(), Qt::EditRole);
    CSSDBDropDown* dropDown = grid_->GetColumns().Item(index.column()).GetDropDownHwnd();
    // The box's items were added one for each drop-down row, so the index is also the row number.
    // Comparing the texts below rules out a pick that was typed over afterwards, which would leave
    // the index behind.
    const int chosen = box->currentIndex();
    if (!dropDown || !box->property(kChosen).toBool() || chosen < 0 || chosen >= dropDown->GetRows() ||
        box->itemText(chosen) != box->currentText())
      return;
    // Cleared before the signals, so that committing the same editor again doesn't report the pick
    // twice.
    box->setProperty(kChosen, false);
    dropDown->SetBookmark(QVariant(static_cast<qint32>(chosen)));
    emit dropDown->Click();
  }

 private:
  // A drop-down takes precedence over the column's own list. All its rows are read when an editor
  // opens, so an unbound drop-down fetches its whole contents then.
  QStringList Choices(int column) const {
    QStringList out;
    CSSColumn col = grid_->GetColumns().Item(column);
    if (CSSDBDropDown* dropDown = col.GetDropDownHwnd()) {
      for (long r = 0; r < dropDown->GetRows(); ++r) out << Q(dropDown->CellText(r, 0));
    } else {
      for (const std::string& item : col.ListItems()) out << Q(item);
    }
    return out;
  }
  bool HasButton(int column) const { return grid_->GetColumns().Item(column).GetStyle() == kEditButtonStyle; }
  CSSDBGrid* grid_;
};

}  // namespace

CSSDBGrid::CSSDBGrid(QWidget* parent) : CSSDataWidget(parent) {
  // The table doesn't own its delegate; the grid, as its parent, deletes it.
  Table()->setItemDelegate(new ChoiceDelegate(this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Table());
  setMinimumSize(200, 120);
}

QRect CellButtonRect(CSSDBGrid& grid, long row, int column) {
  if (grid.GetColumns().Item(column).GetStyle() != kEditButtonStyle) return {};
  const QModelIndex cell = grid.Table()->model()->index(static_cast<int>(row), column);
  if (!cell.isValid()) return {};
  const QRect rect = grid.Table()->visualRect(cell);
  return rect.isEmpty() ? QRect() : ButtonIn(rect);
}

void OnCellButtonClick(CSSDBGrid& grid, QObject* context, std::function<void()> handler) {
  CellButtonHandlers::Of(grid, true)->handlers_.emplace_back(context, std::move(handler));
}

namespace {

// Replaces the marks in a header or footer: "Page <page number>" on page 3 becomes "Page 3". The
// clock is read on each call, so the time may differ from page to page.
QString FillPlaceholders(const std::string& text, int page) {
  QString out = Q(text);
  QDateTime now = QDateTime::currentDateTime();
  out.replace(QStringLiteral("<date>"), now.date().toString(QStringLiteral("MM/dd/yyyy")));
  out.replace(QStringLiteral("<time>"), now.time().toString(QStringLiteral("hh:mm:ss")));
  out.replace(QStringLiteral("<page number>"), QString::number(page));
  return out;
}

// The rows a print or an export covers, in row order.
std::vector<long> RangeRows(CSSDataWidget& w, short range) {
  std::vector<long> rows;
  if (range == CSSDBGrid::PrintSelectedRows) {
    CSSSelBookmarks sel = w.GetSelBookmarks();
    for (long i = 0; i < sel.GetCount(); ++i) rows.push_back(sel.Item(i).toInt());
    // The selection is in the order of the clicks; {5, 2} is printed as 2, 5.
    std::sort(rows.begin(), rows.end());
  } else if (range == CSSDBGrid::PrintCurrentPage) {
    // The rows the grid shows now, partly shown ones included.
    QTableView* table = w.Table();
    // rowAt gives -1 where there is no row: at the top that means an empty list, at the bottom
    // that the rows end above the viewport's edge, so the last row is taken.
    const long first = table->rowAt(0);
    if (first < 0) return rows;
    long last = table->rowAt(table->viewport()->height() - 1);
    if (last < 0) last = w.GetRows() - 1;
    for (long r = first; r <= last; ++r) rows.push_back(r);
  } else {
    for (long r = 0; r < w.GetRows(); ++r) rows.push_back(r);
  }
  return rows;
}

std::vector<int> VisibleColumns(CSSDataWidget& w) {
  std::vector<int> cols;
  for (int c = 0; c < w.GetCols(); ++c)
    if (w.GetColumns().Item(c).GetVisible()) cols.push_back(c);
  return cols;
}

}  // namespace

// Returns 1 when the pages were drawn, and 0 when the user cancels the dialog or the printer can't
// be started. The second argument is not used.
int CSSDBGrid::PrintData(short printRange, bool, bool showPrintDialog) {
  CSSPrintInfo info;
  // Raised before the dialog and the painting, so that the owner can fill in the header and footer
  // texts used on each page.
  emit PrintBegin(&info);
  QPrinter printer(QPrinter::HighResolution);
  // A file name sends the output to a PDF and passes over the dialog, even if one was asked for.
  if (!printFile_.empty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Q(printFile_));
  } else if (showPrintDialog) {
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return 0;
  }
  QPainter painter;
  if (!painter.begin(&printer)) return 0;
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const int line = painter.fontMetrics().height() * 3 / 2;
  const std::vector<int> cols = VisibleColumns(*this);
  const int colWidth = cols.empty() ? page.width() : page.width() / static_cast<int>(cols.size());
  const std::vector<long> rows = RangeRows(*this, printRange);
  // Four lines are set aside for the header, a blank line, the captions and the footer. With a
  // page of 6400 pixels and lines of 100 that leaves (6400 - 400) / 100 = 60 rows; a very low page
  // still gets one.
  const int rowsPerPage = std::max(1, (page.height() - 4 * line) / line);
  int pageNumber = 1;
  // The test for 0 prints one page with header and captions even without rows. With 130 rows and
  // 60 to a page, pages start at rows 0, 60 and 120.
  for (size_t first = 0; first == 0 || first < rows.size(); first += rowsPerPage, ++pageNumber) {
    if (first > 0) printer.newPage();
    int y = line;
    painter.drawText(QRect(0, 0, page.width(), line), Qt::AlignHCenter,
                     FillPlaceholders(info.GetPageHeader(), pageNumber));
    y += line;
    for (size_t c = 0; c < cols.size(); ++c)
      painter.drawText(QRect(static_cast<int>(c) * colWidth, y, colWidth, line), Qt::AlignLeft,
                       Q(GetColumns().Item(cols[c]).GetCaption()));
    y += line;
    for (size_t i = first; i < rows.size() && i < first + rowsPerPage; ++i, y += line)
      for (size_t c = 0; c < cols.size(); ++c)
        painter.drawText(QRect(static_cast<int>(c) * colWidth, y, colWidth, line), Qt::AlignLeft,
                         Q(CellText(rows[i], cols[c])));
    painter.drawText(QRect(0, page.height() - line, page.width(), line), Qt::AlignHCenter,
                     FillPlaceholders(info.GetPageFooter(), pageNumber));
    if (rows.empty()) break;
  }
  painter.end();
  return 1;
}

// The tab-delimited text of the visible columns: a line of captions, then a
// line per row; TAB between fields, CRLF line ends, UTF-8, no quoting. A TAB
// or line break inside a cell would end its field or line, so it is a blank.
int CSSDBGrid::Export(short, long, const std::string& fileName) {
  QFile file(Q(fileName));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
  const std::vector<int> cols = VisibleColumns(*this);
  QByteArray text;
  auto line = [&](auto field) {
    for (std::size_t i = 0; i < cols.size(); ++i) {
      if (i > 0) text += '\t';
      QByteArray cell = QByteArray::fromStdString(field(cols[i]));
      // Replacing byte by byte is enough: in UTF-8 the bytes of a longer character are all 0x80 or
      // above, so none of them can look like a TAB or line break.
      for (char& c : cell)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
      text += cell;
    }
    text += "\r\n";
  };
  line([this](int c) { return GetColumns().Item(c).GetCaption(); });
  // In unbound mode this reads all rows from the owner, not just those in view.
  for (long r = 0; r < GetRows(); ++r) line([this, r](int c) { return CellText(r, c); });
  // The flush brings out write errors that buffering would hide, so 1 means that the system took
  // the whole text.
  return file.write(text) == text.size() && file.flush() ? 1 : 0;
}

// One line for each column: caption, width, visible, locked and style, with TABs between. A TAB in
// a caption becomes a blank, since LoadLayout refuses a line that doesn't have exactly five
// fields.
int CSSDBGrid::SaveLayout(const std::string& fileName, long) {
  QFile file(Q(fileName));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return 0;
  QTextStream out(&file);
  for (int c = 0; c < GetCols(); ++c) {
    CSSColumn col = GetColumns().Item(c);
    out << Q(col.GetCaption()).replace(QLatin1Char('\t'), QLatin1Char(' ')) << '\t' << col.GetWidth() << '\t'
        << (col.GetVisible() ? 1 : 0) << '\t' << (col.GetLocked() ? 1 : 0) << '\t' << col.GetStyle() << '\n';
  }
  // The stream holds text back, so the file's error state means something only after this.
  out.flush();
  return file.error() == QFileDevice::NoError ? 1 : 0;
}

// All lines are read and checked before the first column is touched, so a file that is refused
// changes nothing. An empty file counts as a layout without columns.
int CSSDBGrid::LoadLayout(const std::string& fileName) {
  QFile file(Q(fileName));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return 0;
  std::vector<QStringList> lines;
  QTextStream in(&file);
  while (!in.atEnd()) {
    QStringList fields = in.readLine().split(QLatin1Char('\t'));
    if (fields.size() != 5) return 0;  // not a layout: the columns stay as they are
    lines.push_back(fields);
  }
  // This also empties the cells of add-item rows, so a layout is best loaded before the rows are
  // filled.
  GetColumns().RemoveAll();
  for (const QStringList& f : lines) {
    CSSColumn col = GetColumns().Add(GetCols());
    col.SetCaption(f[0].toStdString());
    col.SetWidth(f[1].toFloat());
    col.SetVisible(f[2] == QLatin1String("1"));
    col.SetLocked(f[3] == QLatin1String("1"));
    col.SetStyle(f[4].toLong());
  }
  return 1;
}

CSSDBDropDown::CSSDBDropDown(QWidget* parent) : CSSDataWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Table());
  Table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table()->setSelectionMode(QAbstractItemView::SingleSelection);
}

CSSDBCombo::CSSDBCombo(QWidget* parent) : CSSDataWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  edit_ = new QLineEdit(this);
  auto* button = new QToolButton(this);
  button->setArrowType(Qt::DownArrow);
  layout->addWidget(edit_);
  layout->addWidget(button);
  popup_ = new QFrame(this, Qt::Popup);
  auto* popupLayout = new QVBoxLayout(popup_);
  popupLayout->setContentsMargins(0, 0, 0, 0);
  // Adding the table to this layout moves it from the combo into the popup window.
  popupLayout->addWidget(Table());
  Table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table()->setSelectionMode(QAbstractItemView::SingleSelection);
  setFocusProxy(edit_);
  connect(button, &QToolButton::clicked, this, [this] { IsDroppedDown() ? CloseUp() : DropDown(); });
  connect(Table(), &QTableView::clicked, this, [this](const QModelIndex& i) {
    // A row the user picks always shows in the box: auto-validation only
    // governs the rows the helpers choose. The text is set before the row
    // change is raised, so that a handler may still replace it.
    edit_->setText(Q(CellText(i.row(), DisplayColumn())));
    SetBookmark(QVariant(static_cast<qint32>(i.row())));
    CloseUp();
  });
  // textEdited reports typing by the user; text set by code through SetText raises no TextChanged.
  connect(edit_, &QLineEdit::textEdited, this, [this] { emit TextChanged(); });
  edit_->installEventFilter(this);
}

// Swallows Enter in the text box, so that it neither reaches the box nor goes on to a dialog,
// where it would press the default button.
bool CSSDBCombo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      event->accept();
      return true;
    }
  }
  return CSSDataWidget::eventFilter(watched, event);
}

CSSDBCombo::~CSSDBCombo() = default;

std::string CSSDBCombo::GetText() const {
  return edit_->text().toStdString();
}
void CSSDBCombo::SetText(const std::string& text) {
  edit_->setText(Q(text));
}
void CSSDBCombo::SetSelStart(long start) {
  edit_->setCursorPosition(static_cast<int>(start));
}
// The selection starts at the cursor, so SetSelStart comes first: start 2 and length 3 select the
// characters 2 to 4. Selecting moves the cursor to the end, so another length needs a new start.
void CSSDBCombo::SetSelLength(long length) {
  edit_->setSelection(edit_->cursorPosition(), static_cast<int>(length));
}
std::string CSSDBCombo::GetDataFieldList() const {
  return dataFieldList_;
}
void CSSDBCombo::SetDataFieldList(const std::string& list) {
  dataFieldList_ = list;
}
bool CSSDBCombo::GetListAutoValidate() const {
  return autoValidate_;
}
void CSSDBCombo::SetListAutoValidate(bool validate) {
  autoValidate_ = validate;
}
QLineEdit* CSSDBCombo::Edit() const {
  return edit_;
}

// The number after the first blank of the field list: "Column 1" gives 1. Without a blank, or with
// no number after it, the first column is shown.
int CSSDBCombo::DisplayColumn() const {
  auto blank = dataFieldList_.find(' ');
  return blank == std::string::npos ? 0 : std::atoi(dataFieldList_.c_str() + blank);
}

// Called by the base before it raises RowColChange, and after an edit of the current row. Without
// a current row the text is empty, which clears the box.
void CSSDBCombo::CurrentRowShown() {
  // With auto-validation the text box follows the chosen row; the helpers
  // switch it off when they set the text themselves.
  if (autoValidate_) edit_->setText(Q(CellText(S().current, DisplayColumn())));
}

void CSSDBCombo::DropDown() {
  // The first rows are read and measured before the list opens, so that it
  // opens as wide as its columns.
  if (GetRows() > 0) CellText(0, 0);
  S().FitColumns(*this);
  popup_->move(mapToGlobal(QPoint(0, height())));
  // Needed although the fit has just run: ColumnsFitted leaves a closed list alone.
  FitPopup();
  popup_->show();
}

void CSSDBCombo::ColumnsFitted() {
  if (IsDroppedDown()) FitPopup();
}

// The list is as wide as its visible columns (at least the combo, at most
// the screen), and 200 pixels tall.
void CSSDBCombo::FitPopup() {
  // With columns of 350 pixels in all, a frame of 30 and a combo 200 wide, the list becomes
  // max(200, 300, 380) = 380 wide, unless the screen is narrower. The frame counts the borders,
  // the row header and the scroll bar, so that the last column isn't covered.
  QTableView* table = Table();
  int columns = 0;
  for (int c = 0; c < GetCols(); ++c)
    if (!table->isColumnHidden(c)) columns += S().cols[c].fitted;
  const int frame =
      2 * table->frameWidth() + table->verticalHeader()->width() + table->verticalScrollBar()->sizeHint().width();
  int wanted = std::max({width(), 300, columns + frame});
  if (QScreen* screen = this->screen()) wanted = std::min(wanted, screen->availableGeometry().width());
  popup_->resize(wanted, 200);
}

void CSSDBCombo::CloseUp() {
  popup_->hide();
}

// Asks the window itself rather than a flag, since a popup also closes on its own when the user
// clicks outside it.
bool CSSDBCombo::IsDroppedDown() const {
  return popup_->isVisible();
}

// ---------------------------------------------------------------------------
// Registration

void RegisterDataWidgets() {
  // Each entry lets a dialog create the control by class name; the parent passed in owns the new
  // widget.
  RegisterControlClass("SSDataWidgets.SSDBGrid",
                       [](const DialogControl&, QWidget* parent) -> QWidget* { return new CSSDBGrid(parent); });
  RegisterControlClass("SSDataWidgets.SSDBCombo",
                       [](const DialogControl&, QWidget* parent) -> QWidget* { return new CSSDBCombo(parent); });
  RegisterControlClass("SSDataWidgets.SSDBDropDown",
                       [](const DialogControl&, QWidget* parent) -> QWidget* { return new CSSDBDropDown(parent); });
}

namespace {
// The comma expression registers the classes while globals are being initialised, so no one has to
// call RegisterDataWidgets. RegisterControlClass must therefore work that early.
const bool g_registered = (RegisterDataWidgets(), true);
}

}  // namespace platform::ui
