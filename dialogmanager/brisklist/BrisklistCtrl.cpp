#include "dialogmanager/brisklist/BrisklistCtrl.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QHelpEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <utility>
#include <vector>

#include "dialogmanager/Brisklist.h"
#include "dialogmanager/brisklist/ImageLists.h"
#include "platform/ui/WindowMessages.h"

namespace brisklist {

namespace {

constexpr unsigned kIndicatorTick = platform::ui::WM_USER + 0x123;
constexpr int kLabelLength = 255;
constexpr int kItemTextLength = 1023;
constexpr int kBandHeight = 16;
constexpr int kExtraGap = 3;
constexpr int kExtraWidth = 56;
constexpr int kExtraFontHeight = 13;
constexpr int kNodeType = QTreeWidgetItem::UserType + 1;

// A node's item. Its handle, label and icon are members: the item's own
// tables of roles would cost every node of a large folder four more
// allocations.
class NodeItem final : public QTreeWidgetItem {
 public:
  NodeItem(std::int32_t handle, QString label, const QIcon& icon)
      : QTreeWidgetItem(kNodeType), handle_(handle), label_(std::move(label)), decoration_(QVariant::fromValue(icon)) {}
  std::int32_t Handle() const { return handle_; }

  QVariant data(int column, int role) const override {
    if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) return label_;
    if (column == 0 && role == Qt::DecorationRole) return decoration_;
    return QTreeWidgetItem::data(column, role);
  }
  void setData(int column, int role, const QVariant& value) override {
    if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
      if (label_ == value) return;
      label_ = value;
    } else if (column == 0 && role == Qt::DecorationRole) {
      if (decoration_ == value) return;
      decoration_ = value;
    } else {
      QTreeWidgetItem::setData(column, role, value);
      return;
    }
    emitDataChanged();
  }

 private:
  const std::int32_t handle_;
  QVariant label_;
  QVariant decoration_;
};

// The first n characters (not UTF-16 units) of a text.
QString FirstCharacters(const QString& text, int n) {
  if (text.size() <= n) return text;  // no more characters than units
  QList<uint> chars = text.toUcs4();
  if (chars.size() <= n) return text;
  chars.resize(n);
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), chars.size());
}

// The place of a node's extra text: a band at most 16 pixels high, centred
// on the label, starting 3 pixels right of it and 56 pixels wide.
QRect BesideLabel(QRect label) {
  if (label.isEmpty()) return {};
  if (label.height() > kBandHeight) {
    int half = (label.height() - kBandHeight) / 2;
    label.adjust(0, half, 0, -half);
  }
  return QRect(label.left() + label.width() + kExtraGap, label.top(), kExtraWidth, label.height());
}

QFont ThinArial(int pixelHeight) {
  QFont font("Arial");
  font.setPixelSize(pixelHeight);
  font.setWeight(QFont::Thin);
  return font;
}

// Blue text on white behind the glyphs, one line, vertically centred and
// clipped to the rectangle.
void DrawBlueOnWhite(QPainter& painter, const QRect& rect, const QString& text, const QFont& font) {
  painter.save();
  painter.setClipRect(rect);
  painter.setFont(font);
  painter.setPen(Qt::blue);
  painter.setBackgroundMode(Qt::OpaqueMode);
  painter.setBackground(Qt::white);
  painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  painter.restore();
}

bool HasNextSibling(const QTreeWidgetItem* item) {
  if (const QTreeWidgetItem* parent = item->parent()) {
    return parent->indexOfChild(const_cast<QTreeWidgetItem*>(item)) < parent->childCount() - 1;
  }
  const QTreeWidget* tree = item->treeWidget();
  return tree && tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) < tree->topLevelItemCount() - 1;
}

}  // namespace

CBrisklistCtrl::CBrisklistCtrl(QWidget* parent, const Style& style) : QTreeWidget(parent), style_(style) {
  setColumnCount(1);
  setHeaderHidden(true);
  // Every node is one line with an icon of the list's size, as the tree has
  // always drawn them: the view then lays out a folder of thousands of rows
  // without measuring each.
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragDropMode(QAbstractItemView::NoDragDrop);
  setRootIsDecorated(style_.linesAtRoot);
  setFrameShape(style_.border ? QFrame::StyledPanel : QFrame::NoFrame);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Base, Qt::white);
  setPalette(palette);

  connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    std::int32_t node = selected.isEmpty() ? 0 : Handle(selected.first());
    auto raise = events_.selChanged;  // a copy: the handler may change the events
    if (node != 0 && raise) raise(node);
  });
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    std::int32_t node = Handle(item);
    auto raise = events_.nodeExpanding;
    if (node != 0 && raise) raise(node);
  });
  platform::ui::SetMessageHandler(this, kIndicatorTick, [this](platform::ui::WPARAM generation, platform::ui::LPARAM) {
    OnIndicatorTick(generation);
    return 0;
  });
}

CBrisklistCtrl::~CBrisklistCtrl() {
  // The worker posts to this window: it ends before the window does.
  indicator_.Stop();
  platform::ui::DetachMessageWindow(this);
}

const CBrisklistCtrl::Node* CBrisklistCtrl::Find(std::int32_t node) const {
  if (node <= 0 || static_cast<std::size_t>(node) > nodes_.size()) return nullptr;
  const Node& entry = nodes_[static_cast<std::size_t>(node) - 1];
  return entry.item ? &entry : nullptr;
}

QTreeWidgetItem* CBrisklistCtrl::Item(std::int32_t node) const {
  const Node* entry = Find(node);
  return entry ? entry->item : nullptr;
}

std::int32_t CBrisklistCtrl::Handle(const QTreeWidgetItem* item) const {
  if (!item || item->type() != kNodeType) return 0;
  std::int32_t node = static_cast<const NodeItem*>(item)->Handle();
  return Item(node) == item ? node : 0;
}

std::int32_t CBrisklistCtrl::AddNode(std::int32_t parent, const std::string& label, std::int32_t image,
                                     std::int32_t selectedImage) {
  const std::vector<std::int32_t> added = AddNodes(parent, {label}, image, selectedImage);
  return added.empty() ? 0 : added.front();
}

std::vector<std::int32_t> CBrisklistCtrl::AddNodes(std::int32_t parent, const std::vector<std::string>& labels,
                                                   std::int32_t image, std::int32_t selectedImage) {
  QTreeWidgetItem* parentItem = parent == 0 ? invisibleRootItem() : Item(parent);
  if (!parentItem) return {};
  if (image == -1 || selectedImage == -1) image = selectedImage = 0;
  const std::optional<std::vector<QPixmap>> images = FindImageList(normalImages_);
  const QIcon icon = images ? IconFor(image, selectedImage, *images) : QIcon();
  std::vector<std::int32_t> added;
  added.reserve(labels.size());
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(labels.size()));
  nodes_.reserve(nodes_.size() + labels.size());
  for (const std::string& label : labels) {
    nodes_.push_back(Node{nullptr, image, selectedImage});
    const auto node = static_cast<std::int32_t>(nodes_.size());
    nodes_.back().item = new NodeItem(node, FirstCharacters(QString::fromStdString(label), kLabelLength), icon);
    items.push_back(nodes_.back().item);
    added.push_back(node);
  }
  // Complete before they join the tree: the view hears of them once, not
  // once a node and again for its icon.
  parentItem->addChildren(items);
  return added;
}

QIcon CBrisklistCtrl::IconFor(std::int32_t image, std::int32_t selectedImage, const std::vector<QPixmap>& images) {
  // Nodes share one icon per pair of indexes: a folder of thousands of rows
  // would otherwise build as many icons, which costs more than the rows.
  const std::pair<std::int32_t, std::int32_t> key{image, selectedImage};
  auto cached = icons_.find(key);
  if (cached == icons_.end()) {
    // A node whose index the list lacks keeps the icon's place empty, as
    // every node of a tree with an image list has one.
    auto pixmap = [&](std::int32_t index) {
      if (index >= 0 && static_cast<size_t>(index) < images.size()) return images[static_cast<size_t>(index)];
      QPixmap blank(iconSize());
      blank.fill(Qt::transparent);
      return blank;
    };
    QIcon icon;
    icon.addPixmap(pixmap(image), QIcon::Normal);
    icon.addPixmap(pixmap(selectedImage), QIcon::Selected);
    cached = icons_.emplace(key, icon).first;
  }
  return cached->second;
}

std::int32_t CBrisklistCtrl::SetImageList(std::int32_t type, std::int32_t imageList) {
  if (type == TVSIL_STATE) {
    // No member gives a node state bits, so a state image is never shown.
    return std::exchange(stateImages_, imageList);
  }
  if (type != TVSIL_NORMAL) return 0;
  std::int32_t previous = std::exchange(normalImages_, imageList);
  icons_.clear();
  std::optional<std::vector<QPixmap>> images = FindImageList(imageList);
  if (images && !images->empty()) setIconSize(images->front().size());
  for (const Node& node : nodes_) {
    if (node.item) node.item->setIcon(0, images ? IconFor(node.image, node.selectedImage, *images) : QIcon());
  }
  return previous;
}

std::string CBrisklistCtrl::ItemText(std::int32_t node) const {
  QTreeWidgetItem* item = Item(node);
  if (!item) return {};
  return FirstCharacters(item->text(0), kItemTextLength).toStdString();
}

std::int32_t CBrisklistCtrl::SelectedItem() const {
  const QList<QTreeWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? 0 : Handle(selected.first());
}

bool CBrisklistCtrl::Select(std::int32_t node) {
  if (node == 0) {
    clearSelection();
    return true;
  }
  QTreeWidgetItem* item = Item(node);
  if (!item) return false;
  setCurrentItem(item);
  scrollToItem(item);
  return true;
}

void CBrisklistCtrl::Forget(QTreeWidgetItem* item) {
  for (int i = 0; i < item->childCount(); ++i) Forget(item->child(i));
  if (item->type() != kNodeType) return;
  const std::int32_t node = static_cast<const NodeItem*>(item)->Handle();
  if (node > 0 && static_cast<std::size_t>(node) <= nodes_.size())
    nodes_[static_cast<std::size_t>(node) - 1].item = nullptr;
}

bool CBrisklistCtrl::Delete(std::int32_t node) {
  QTreeWidgetItem* item = Item(node);
  if (!item) return false;
  extraTexts_.erase(node);
  // The view moves and selects its current item when that goes; only a
  // selected node hands its selection on, as the tree has always done.
  for (QTreeWidgetItem* c = currentItem(); c; c = c->parent()) {
    if (c == item && !currentItem()->isSelected()) {
      selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
      break;
    }
  }
  Forget(item);
  delete item;
  return true;
}

void CBrisklistCtrl::SetExtraText(std::int32_t node, const std::string& text) {
  extraTexts_[node] = text;
  viewport()->update();
}

QStyleOptionViewItem CBrisklistCtrl::OptionFor(QTreeWidgetItem* item) const {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  QModelIndex index = indexFromItem(item);
  option.index = index;
  option.rect = visualRect(index);
  option.text = item->text(0);
  option.features |= QStyleOptionViewItem::HasDisplay;
  QIcon icon = item->icon(0);
  if (!icon.isNull()) {
    option.features |= QStyleOptionViewItem::HasDecoration;
    option.icon = icon;
  }
  return option;
}

QRect CBrisklistCtrl::LabelRectOf(QTreeWidgetItem* item) const {
  if (!item) return {};
  QStyleOptionViewItem option = OptionFor(item);
  if (option.rect.isEmpty()) return {};
  QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
  int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  int width = option.fontMetrics.horizontalAdvance(option.text) + 2 * margin;
  return QRect(text.left(), option.rect.top(), width, option.rect.height());
}

QRect CBrisklistCtrl::LabelRect(std::int32_t node) const {
  return LabelRectOf(Item(node));
}

QRect CBrisklistCtrl::IconRect(std::int32_t node) const {
  QTreeWidgetItem* item = Item(node);
  if (!item || item->icon(0).isNull()) return {};
  QStyleOptionViewItem option = OptionFor(item);
  if (option.rect.isEmpty()) return {};
  return style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
}

QRect CBrisklistCtrl::ExtraTextRect(std::int32_t node) const {
  return BesideLabel(LabelRect(node));
}

CBrisklistCtrl::Hit CBrisklistCtrl::HitTest(const QPoint& pos, std::int32_t* node) const {
  if (node) *node = 0;
  QTreeWidgetItem* item = itemAt(pos);
  std::int32_t handle = Handle(item);
  if (handle == 0 || !viewport()->rect().contains(pos)) return Hit::Nowhere;
  if (node) *node = handle;
  if (pos.x() < visualItemRect(item).left()) return Hit::Indent;
  if (IconRect(handle).contains(pos)) return Hit::Icon;
  QRect label = LabelRectOf(item);
  if (pos.x() < label.left()) return item->icon(0).isNull() ? Hit::Label : Hit::Icon;
  return pos.x() <= label.right() ? Hit::Label : Hit::Right;
}

QString CBrisklistCtrl::ToolTipAt(const QPoint& pos) const {
  std::int32_t handle = 0;
  Hit hit = HitTest(pos, &handle);
  if (hit == Hit::Icon) return QString::asprintf("Image : %d", Find(handle)->image).left(79);
  // The tree's own tip: the whole label when the window cuts it off.
  if (hit == Hit::Label && style_.toolTips && LabelRect(handle).right() > viewport()->rect().right()) {
    return Item(handle)->text(0);
  }
  return {};
}

void CBrisklistCtrl::paintEvent(QPaintEvent* event) {
  QTreeWidget::paintEvent(event);
  QPainter painter(viewport());
  if (!extraTexts_.empty()) {
    const QFont font = ThinArial(kExtraFontHeight);
    const int bottom = viewport()->height();
    for (QTreeWidgetItem* item = itemAt(0, 0); item; item = itemBelow(item)) {
      if (visualItemRect(item).top() > bottom) break;
      auto it = extraTexts_.find(Handle(item));
      if (it == extraTexts_.end()) continue;
      QRect place = BesideLabel(LabelRectOf(item));
      if (!place.isEmpty()) DrawBlueOnWhite(painter, place, QString::fromStdString(it->second), font);
    }
  }
  if (indicatorShown_ && !indicatorRect_.isEmpty()) {
    DrawBlueOnWhite(painter, indicatorRect_, "Loading...", ThinArial(indicatorRect_.height()));
  }
}

void CBrisklistCtrl::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
  QTreeWidgetItem* item = itemFromIndex(index);
  if (style_.hasLines && item) {
    painter->save();
    QPen pen(QColor(128, 128, 128));
    pen.setStyle(Qt::DotLine);
    painter->setPen(pen);
    const int indent = indentation();
    // The item's own cell is the last one of the branch area; its ancestors'
    // cells lie to the left, one per level (none for the roots when the root
    // has no lines).
    int right = rect.right() + 1;
    const int top = rect.top(), bottom = rect.bottom(), middle = rect.center().y();
    if (item->parent() || rootIsDecorated()) {
      int x = right - indent / 2;
      painter->drawLine(x, top, x, HasNextSibling(item) ? bottom : middle);
      painter->drawLine(x, middle, right - 1, middle);
      right -= indent;
    }
    for (const QTreeWidgetItem* a = item->parent(); a && (a->parent() || rootIsDecorated()); a = a->parent()) {
      int x = right - indent / 2;
      if (HasNextSibling(a)) painter->drawLine(x, top, x, bottom);
      right -= indent;
    }
    painter->restore();
  }
  QTreeWidget::drawBranches(painter, rect, index);
}

bool CBrisklistCtrl::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    QString tip = ToolTipAt(help->pos());
    if (tip.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), tip, viewport());
    }
    return true;
  }
  return QTreeWidget::viewportEvent(event);
}

void CBrisklistCtrl::mousePressEvent(QMouseEvent* event) {
  // A right click is the context menu's alone; the tree does not select.
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  // A click below the nodes keeps the selection, as the tree has always done.
  if (!itemAt(event->position().toPoint())) {
    setFocus(Qt::MouseFocusReason);
    event->accept();
    return;
  }
  QTreeWidget::mousePressEvent(event);
}

void CBrisklistCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    std::int32_t selected = SelectedItem();
    QPointer<CBrisklistCtrl> self(this);
    auto raise = events_.dblClick;
    if (selected != 0 && raise) raise(selected);
    if (!self) return;
  }
  QTreeWidget::mouseDoubleClickEvent(event);
}

void CBrisklistCtrl::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  QPoint screen = event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : QCursor::pos();
  std::int32_t node = 0;
  Hit hit = HitTest(viewport()->mapFromGlobal(screen), &node);
  auto raise = events_.rClick;
  if ((hit == Hit::Icon || hit == Hit::Label || hit == Hit::Right) && raise) raise(screen.x(), screen.y(), node);
}

void CBrisklistCtrl::StartProgressDisplay(std::int32_t node) {
  QTreeWidgetItem* item = Item(node);
  if (!item) return;
  StopProgressDisplay();
  indicatorRect_ = BesideLabel(LabelRectOf(item));
  const std::uintptr_t generation = ++generation_;
  tickPending_ = false;
  indicator_.Start([this, generation] {
    // One tick at a time in the GUI thread's queue, however busy it is.
    if (!tickPending_.exchange(true)) platform::ui::PostMessage(this, kIndicatorTick, generation);
  });
}

void CBrisklistCtrl::StopProgressDisplay() {
  if (!indicator_.Running()) return;
  indicator_.Stop();
  ++generation_;
  tickPending_ = false;
  if (indicatorShown_) {
    indicatorShown_ = false;
    viewport()->update(indicatorRect_);
  }
}

void CBrisklistCtrl::OnIndicatorTick(std::uintptr_t generation) {
  tickPending_ = false;
  if (generation != generation_ || !indicator_.Running()) return;
  indicatorShown_ = true;
  viewport()->update(indicatorRect_);
}

}  // namespace brisklist
