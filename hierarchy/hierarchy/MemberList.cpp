/*
 * Keeps the listed members in a flat table model and shows them through two views, a tree view for
 * the details and a list view for the other modes, over one shared selection. Items come in
 * singly, in batches or by a full fill, and in each case the last one ends on top. Beside the rows
 * the model holds a sorted vector of packed (id, type) keys, built when first needed, which the
 * single duplicate check searches; a batch is checked with a hash table of its own. keysMade_ says
 * whether that vector matches the rows, so code that adds or removes rows must update the keys or
 * clear the flag.
 */
#include "hierarchy/hierarchy/MemberList.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QTreeView>
#include <algorithm>

#include "platform/ui/Dialog.h"

namespace hierarchy {
namespace {

// Plate, sample, slide: the order of the list's images.
int ImageOf(int type) {
  // The result indexes the tables of MakePixmap and the icons of Icon, which hold three entries,
  // so it must stay within 0 to 2; type 2 and unknown types share image 2.
  switch (type) {
    case 1:
      return 0;
    case 3:
      return 1;
    default:
      return 2;
  }
}

// Corner radius and letter follow the size, so both icon sizes look alike: 16 gives a letter 10
// pixels high, 32 one of 21.
QPixmap MakePixmap(int image, int size) {
  static const QColor kColours[] = {QColor(70, 120, 200), QColor(60, 160, 90), QColor(200, 120, 40)};
  static const char* kLetters[] = {"P", "S", "K"};
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(kColours[image]);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 5.0, size / 5.0);
  p.setPen(Qt::white);
  QFont font = p.font();
  font.setBold(true);
  font.setPixelSize(size * 2 / 3);
  p.setFont(font);
  p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, kLetters[image]);
  // The painter has to let go of the pixmap before it is returned, as it would otherwise still be
  // active on it.
  p.end();
  return pixmap;
}

// The small (16) and large (32) image of each kind in one icon.
const QIcon& Icon(int image) {
  // Made on the first call and not at load, because a QPixmap needs the application object to
  // exist.
  static const std::vector<QIcon> kIcons = [] {
    std::vector<QIcon> icons;
    for (int i = 0; i < 3; ++i) {
      QIcon icon;
      icon.addPixmap(MakePixmap(i, 16));
      icon.addPixmap(MakePixmap(i, 32));
      icons.push_back(icon);
    }
    return icons;
  }();
  return kIcons[static_cast<std::size_t>(image)];
}

// The reference points into the item and lasts only as long as it does. Display and sorting both
// read through here, so the order always follows the texts shown.
const std::string& Text(const SMemberItem& item, int column) {
  switch (column) {
    case kBarcodeColumn:
      return item.Barcode;
    case kTypeColumn:
      return item.Type;
    case kDescriptionColumn:
      return item.Description;
    default:
      return item.NodeName;
  }
}

}  // namespace

// What s1 to s3 mean depends on the type: the node name is s2 for type 1, which ignores s3, and s3
// for the others. ObjectType keeps the number given, even when an unknown one gets the default
// texts.
SMemberItem MakeMemberItem(int type, const std::string& s0, const std::string& s1, const std::string& s2,
                           const std::string& s3, int id) {
  SMemberItem item;
  item.ObjectId = id;
  item.ObjectType = type;
  item.Barcode = s0;
  switch (type) {
    case 1:
      item.Type = "Plate";
      item.Description = s1;
      item.NodeName = s2;
      break;
    case 2:
      item.Type = "KIV";
      // With s1 "A" and s2 "B" the description is "Cy3: A   Cy5: B"; with s1 empty it is "Cy5: B".
      if (!s1.empty()) item.Description = "Cy3: " + s1 + "   ";
      if (!s2.empty()) item.Description += "Cy5: " + s2;
      item.NodeName = s3;
      break;
    default:
      item.Type = "Probe";
      if (!s1.empty()) item.Description = s1 + ": ";
      item.Description += s2;
      item.NodeName = s3;
      break;
  }
  return item;
}

// ---------------------------------------------------------------------------

MemberModel::MemberModel(QObject* parent) : QAbstractTableModel(parent) {}
MemberModel::~MemberModel() = default;

// A valid parent is a row, and rows have no children; without this test the tree view would find
// the whole list again under each row.
int MemberModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Count();
}

int MemberModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kMemberColumns;
}

QVariant MemberModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= Count()) return {};
  const SMemberItem& item = At(index.row());
  if (role == Qt::DisplayRole) return QString::fromStdString(Text(item, index.column()));
  // Only column 0 has an image. It is also the column a QListView shows by default, so the icon
  // modes get image and barcode together.
  if (role == Qt::DecorationRole && index.column() == kBarcodeColumn) return Icon(ImageOf(item.ObjectType));
  return {};
}

QVariant MemberModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const char* kHeaders[] = {"Barcode", "Type", "Description", "Node Name"};
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kMemberColumns) return {};
  return QString(kHeaders[section]);
}

// Sorts once and serves every later look-up until a fill or removal clears the flag. Unchecked
// inserts can list a key twice, which unique folds into one, so the vector may be shorter than the
// list.
const std::vector<long long>& MemberModel::Keys() const {
  if (!keysMade_) {
    keys_.clear();
    keys_.reserve(items_.size());
    for (const auto& item : items_) keys_.push_back(KeyOf(item->ObjectId, item->ObjectType));
    std::sort(keys_.begin(), keys_.end());
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
    keysMade_ = true;
  }
  return keys_;
}

bool MemberModel::Contains(int id, int type) const {
  return std::binary_search(Keys().begin(), Keys().end(), KeyOf(id, type));
}

void MemberModel::AddKeys(const std::vector<SMemberItem>& items, const std::vector<bool>& which) {
  // Nothing to keep in step: the next call of Keys() builds from the rows, which by then include
  // these items.
  if (!keysMade_) return;
  const std::size_t listed = keys_.size();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (which[i]) keys_.push_back(KeyOf(items[i].ObjectId, items[i].ObjectType));
  // Only the added tail is sorted and then merged with the ordered front, which is cheaper than
  // sorting everything: 2, 9 with 7, 3 added becomes 2, 3, 7, 9.
  std::sort(keys_.begin() + static_cast<std::ptrdiff_t>(listed), keys_.end());
  std::inplace_merge(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(listed), keys_.end());
  keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
}

bool MemberModel::Insert(SMemberItem item, bool checkDuplicates) {
  const long long key = KeyOf(item.ObjectId, item.ObjectType);
  // Tested before beginInsertRows, so that a refused item sends no signal to the views.
  if (checkDuplicates && Contains(item.ObjectId, item.ObjectType)) return false;
  beginInsertRows({}, 0, 0);
  if (keysMade_) {
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
    // An unchecked item may repeat a listed key; it gets its row, but the key is stored once.
    if (at == keys_.end() || *at != key) keys_.insert(at, key);
  }
  items_.insert(items_.begin(), std::make_unique<SMemberItem>(std::move(item)));
  endInsertRows();
  return true;
}

std::vector<bool> MemberModel::NewKeys(const std::vector<SMemberItem>& items) const {
  // One open-addressed table of the listed keys and of the items' keys as
  // they come: an item gets in when its key was not in the table yet. A slot
  // holds its key plus one, so that 0 marks it free; the one key that would
  // wrap to 0 is kept aside.
  std::size_t capacity = 16;
  int bits = 4;
  // Doubles until at most half the slots can fill, with bits kept as the base-2 logarithm of
  // capacity: 10 listed and 20 new items need 60, giving capacity 64 and bits 6.
  for (; capacity < 2 * (items_.size() + items.size()); ++bits) capacity *= 2;
  std::vector<unsigned long long> table(capacity);
  bool lastKeySeen = false;
  auto add = [&](long long key) {
    const unsigned long long stored = static_cast<unsigned long long>(key) + 1;
    // Only id -1 with type -1 packs to all ones and wraps to 0; exchange lets it in the first time
    // and refuses it afterwards.
    if (stored == 0) return !std::exchange(lastKeySeen, true);
    // The top bits of a Fibonacci product, which every bit of the key moves.
    std::size_t at = static_cast<std::size_t>((static_cast<unsigned long long>(key) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
    while (table[at] != 0) {
      if (table[at] == stored) return false;
      // Linear probing; the mask wraps at the end because capacity is a power of two, and the
      // search ends because free slots remain.
      at = (at + 1) & (capacity - 1);
    }
    table[at] = stored;
    return true;
  };
  // The listed keys must go in before the items, or an item already in the list would count as
  // new.
  for (const auto& item : items_) add(KeyOf(item->ObjectId, item->ObjectType));
  std::vector<bool> accepted(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) accepted[i] = add(KeyOf(items[i].ObjectId, items[i].ObjectType));
  return accepted;
}

int MemberModel::InsertTop(std::vector<std::unique_ptr<SMemberItem>> rows) {
  const int count = static_cast<int>(rows.size());
  // An empty batch would announce a last row of -1, which beginInsertRows does not accept.
  if (count == 0) return 0;
  beginInsertRows({}, 0, count - 1);
  // Rows are held by pointer, so making room at the top moves pointers and not the items' texts.
  // The callers have already entered the keys.
  items_.insert(items_.begin(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  endInsertRows();
  return count;
}

int MemberModel::InsertAll(std::vector<SMemberItem> items, bool checkDuplicates, std::vector<bool>* inserted) {
  std::vector<bool> accepted = checkDuplicates ? NewKeys(items) : std::vector<bool>(items.size(), true);
  AddKeys(items, accepted);
  // The accepted items, the last one first, as the rows will hold them.
  std::vector<std::unique_ptr<SMemberItem>> top;
  top.reserve(items.size());
  // Walks backwards because the first element becomes the top row: items a, b, a under the check
  // accept a and b and give the rows b, a.
  for (std::size_t i = items.size(); i-- > 0;)
    if (accepted[i]) top.push_back(std::make_unique<SMemberItem>(std::move(items[i])));
  if (inserted) *inserted = std::move(accepted);
  return InsertTop(std::move(top));
}

int MemberModel::InsertCopies(const std::vector<SMemberItem>& items, const std::string& nodeName,
                              std::vector<bool>* inserted) {
  std::vector<bool> accepted = NewKeys(items);
  AddKeys(items, accepted);
  // Each accepted item copied once, straight into its row.
  std::vector<std::unique_ptr<SMemberItem>> top;
  top.reserve(items.size());
  for (std::size_t i = items.size(); i-- > 0;) {
    if (!accepted[i]) continue;
    top.push_back(std::make_unique<SMemberItem>(items[i]));
    top.back()->NodeName = nodeName;
  }
  // Handed over last, as AddKeys and the loop still read it.
  if (inserted) *inserted = std::move(accepted);
  return InsertTop(std::move(top));
}

void MemberModel::Fill(std::vector<SMemberItem> readOrder) {
  beginResetModel();
  items_.clear();
  keys_.clear();
  // Items are taken without a duplicate check, and the keys are left unmade so that showing a long
  // list costs no sort.
  keysMade_ = false;
  items_.reserve(readOrder.size());
  for (auto it = readOrder.rbegin(); it != readOrder.rend(); ++it)
    items_.push_back(std::make_unique<SMemberItem>(std::move(*it)));
  endResetModel();
}

void MemberModel::Clear() {
  beginResetModel();
  items_.clear();
  keys_.clear();
  // An empty key vector matches an empty list, so nothing has to be rebuilt.
  keysMade_ = true;
  endResetModel();
}

void MemberModel::Remove(int row) {
  if (row < 0 || row >= Count()) return;
  beginRemoveRows({}, row, row);
  items_.erase(items_.begin() + row);
  // Another listed item may share the key when it was added unchecked: the
  // keys are made again when next needed.
  if (keysMade_) {
    keys_ = {};
    keysMade_ = false;
  }
  endRemoveRows();
}

void MemberModel::Sort(int column) {
  if (column < 0 || column >= kMemberColumns) return;
  // Any row may move, so the views are reset, which also drops the selection. The keys do not
  // depend on row order and stay valid.
  beginResetModel();
  // Stable, so that equal texts keep their former order: sorting by node name and then by type
  // leaves each type ordered by node name.
  std::stable_sort(items_.begin(), items_.end(), [column](const auto& a, const auto& b) {
    return QString::fromStdString(Text(*a, column)).compare(QString::fromStdString(Text(*b, column)),
                                                            Qt::CaseInsensitive) < 0;
  });
  endResetModel();
}

// ---------------------------------------------------------------------------

MemberListView::MemberListView(QWidget* parent) : QWidget(parent) {
  model_ = new MemberModel(this);
  selection_ = new QItemSelectionModel(model_, this);
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);

  details_ = new QTreeView(this);
  details_->setRootIsDecorated(false);
  details_->setUniformRowHeights(true);
  details_->setModel(model_);
  // setModel gives a view a selection model of its own, so the shared one has to be set after it.
  details_->setSelectionModel(selection_);
  details_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  details_->setSelectionBehavior(QAbstractItemView::SelectRows);
  details_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  details_->setIconSize(QSize(16, 16));
  details_->header()->setSectionsClickable(true);
  details_->header()->setStretchLastSection(false);
  QObject::connect(details_->header(), &QHeaderView::sectionClicked, this, [this](int column) { model_->Sort(column); });

  icons_ = new QListView(this);
  icons_->setModel(model_);
  icons_->setSelectionModel(selection_);
  icons_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  icons_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  icons_->setUniformItemSizes(true);
  icons_->setResizeMode(QListView::Adjust);

  stack_->addWidget(details_);
  stack_->addWidget(icons_);
  // Both views report through the same callbacks. These are looked up when the event comes, so an
  // owner may set them after construction or leave them empty.
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(details_), static_cast<QAbstractItemView*>(icons_)}) {
    QObject::connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
      if (onDoubleClick) onDoubleClick(index.row());
    });
    QObject::connect(view, &QAbstractItemView::pressed, this, [this](const QModelIndex&) {
      if (onPressed) onPressed();
    });
  }
  // Connected once, to the shared selection, so a change made in either view is reported a single
  // time.
  QObject::connect(selection_, &QItemSelectionModel::selectionChanged, this, [this] {
    if (onSelectionChanged) onSelectionChanged();
  });
  SetViewMode(kDetailsView);
}

// The details have a view to themselves; the other modes reconfigure the one list view. A number
// that is no known mode is kept in mode_ but shown as the plain list.
void MemberListView::SetViewMode(int mode) {
  mode_ = mode;
  if (mode == kDetailsView) {
    stack_->setCurrentWidget(details_);
    SizeColumns();
    return;
  }
  switch (mode) {
    case kLargeIcons:
      icons_->setViewMode(QListView::IconMode);
      icons_->setIconSize(QSize(32, 32));
      icons_->setFlow(QListView::LeftToRight);
      icons_->setGridSize(QSize(96, 64));
      break;
    case kSmallIcons:
      icons_->setViewMode(QListView::ListMode);
      icons_->setIconSize(QSize(16, 16));
      icons_->setFlow(QListView::LeftToRight);
      icons_->setGridSize(QSize(120, 20));
      break;
    default:
      icons_->setViewMode(QListView::ListMode);
      icons_->setIconSize(QSize(16, 16));
      icons_->setFlow(QListView::TopToBottom);
      // An invalid grid size switches the grid off, undoing what an icon mode set before.
      icons_->setGridSize(QSize());
      break;
  }
  icons_->setWrapping(true);
  // Icon mode lets items be dragged about by default; Static pins them to their places.
  icons_->setMovement(QListView::Static);
  stack_->setCurrentWidget(icons_);
}

void MemberListView::SizeColumns() {
  // A width below the frame counts as 0. An inner width of 714 gives w = 102 and columns of 204,
  // 102, 408 and 204, together wider than the view, so the details scroll sideways.
  const int w = std::max(width() - 2 * details_->frameWidth(), 0) / 7;
  const int widths[] = {2 * w, w, 4 * w, 2 * w};
  for (int c = 0; c < kMemberColumns; ++c) details_->setColumnWidth(c, widths[c]);
}

void MemberListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  SizeColumns();
}

// ---------------------------------------------------------------------------

int GetSelectedListItems(MemberListView& list, std::vector<int>& rows) {
  rows.clear();
  for (const QModelIndex& index : list.Selection()->selectedRows(0)) rows.push_back(index.row());
  // The selection hands out its rows by ranges, not in list order, so they are sorted for the
  // caller.
  std::sort(rows.begin(), rows.end());
  return static_cast<int>(rows.size());
}

int CountSelectedListItems(MemberListView& list) {
  return static_cast<int>(list.Selection()->selectedRows(0).size());
}

// Leaves the caller's rows in descending order and returns how many were asked for. Each row may
// appear only once: a second 5 would remove the item that had just moved up into row 5.
int DeleteListItems(MemberListView& list, std::vector<int>& rows) {
  // From the last row up, so that the rows still to go keep their numbers.
  std::sort(rows.begin(), rows.end(), std::greater<int>());
  for (int row : rows) list.Model().Remove(row);
  return static_cast<int>(rows.size());
}

void RegisterMemberListClass() {
  // The static initialiser runs once, so each window can call this without registering the class
  // again.
  static const bool registered = [] {
    platform::ui::RegisterControlClass(kMemberListClass, [](const platform::ui::DialogControl&, QWidget* parent) {
      return static_cast<QWidget*>(new MemberListView(parent));
    });
    return true;
  }();
  (void)registered;
}

}  // namespace hierarchy
