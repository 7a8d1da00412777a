#include "dialogmanager/brisklist/BrisklistCtrl.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHelpEvent>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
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
// The first n characters (not UTF-16 units) of a text.
QString FirstCharacters(const QString& text, int n) {
  if (text.size() <= n) return text;  // no more characters than units
  QList<uint> chars = text.toUcs4();
  if (chars.size() <= n) return text;
  chars.resize(n);
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), chars.size());
}

// A label as the node keeps it: its first 255 characters. A text of no more
// bytes than that has no more characters either and is kept as it came.
std::string NodeLabel(const std::string& label) {
  if (label.size() <= static_cast<std::size_t>(kLabelLength)) return label;
  return FirstCharacters(QString::fromStdString(label), kLabelLength).toStdString();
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

// Whether a text surely fits a width without measuring it: Latin-1 text
// comes from the font itself, whose widest character bounds each one.
bool NarrowerThan(const QString& text, const QFontMetrics& metrics, int width) {
  if (static_cast<qint64>(text.size()) * metrics.maxWidth() > width) return false;
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}

// The style's scroll bar, drawn in bands. Qt's raster engine hands the fill
// of a gradient 96 or more rows high to its thread pool, and the hand-over
// costs several times the fill; the groove of a vertical scroll bar is such
// a gradient as high as the tree. Each band is drawn whole into an image of
// its own, whose height keeps every fill in it below that, and the images
// are put together in place: the same pixels, since the groove is opaque.
class BandedScrollBarStyle final : public QProxyStyle {
 public:
  static constexpr int kBand = 64;

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    const QRect rect = option->rect;
    if (control != CC_ScrollBar || !bar || bar->orientation != Qt::Vertical || rect.height() <= kBand ||
        !painter->device()) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    const qreal ratio = painter->device()->devicePixelRatio();
    for (int top = rect.top(); top <= rect.bottom(); top += kBand) {
      const int rows = std::min(kBand, rect.bottom() - top + 1);
      QImage band(QSize(rect.width(), rows) * ratio, QImage::Format_ARGB32_Premultiplied);
      band.setDevicePixelRatio(ratio);
      band.fill(Qt::transparent);
      {
        QPainter bandPainter(&band);
        bandPainter.setPen(painter->pen());
        bandPainter.setBrush(painter->brush());
        bandPainter.setFont(painter->font());
        bandPainter.setBackground(painter->background());
        bandPainter.setRenderHints(painter->renderHints());
        bandPainter.translate(-rect.left(), -top);
        QProxyStyle::drawComplexControl(control, option, &bandPainter, widget);
      }
      painter->drawImage(QPoint(rect.left(), top), band);
    }
  }
};

// Draws a row as the style's item view does: its panel, icon, text cut with
// an ellipsis where it does not fit, and focus frame. The places of the icon
// and the text in a row depend on the row's size and on whether it has an
// icon, never on its text: they are asked of the style once per such shape,
// since asking costs two layouts of the text for every row drawn.
class RowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const bool hasIcon = (opt.features & QStyleOptionViewItem::HasDecoration) != 0;
    if (opt.text.isEmpty() || opt.direction != Qt::LeftToRight ||
        (opt.features & QStyleOptionViewItem::HasCheckIndicator) ||
        opt.decorationPosition != QStyleOptionViewItem::Left) {
      style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
      return;
    }
    const Places& places = PlacesFor(opt, hasIcon, style);
    painter->save();
    painter->setClipRect(opt.rect);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    if (hasIcon) {
      QIcon::Mode mode = QIcon::Normal;
      if (!(opt.state & QStyle::State_Enabled)) {
        mode = QIcon::Disabled;
      } else if (opt.state & QStyle::State_Selected) {
        mode = QIcon::Selected;
      }
      const QIcon::State state = opt.state & QStyle::State_Open ? QIcon::On : QIcon::Off;
      opt.icon.paint(painter, places.icon.translated(opt.rect.topLeft()), opt.decorationAlignment, mode, state);
    }
    {
      QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
      if (group == QPalette::Normal && !(opt.state & QStyle::State_Active)) group = QPalette::Inactive;
      painter->setPen(
          opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
      QRect text = places.text.translated(opt.rect.topLeft());
      text.setRight(opt.rect.right() - places.textRightInset);
      text.adjust(places.textMargin, 0, -places.textMargin, 0);
      // One line, placed as the style places a line it has laid out: the
      // line's box aligned in the text's place, the text on its baseline.
      const QSize box(text.width(), opt.fontMetrics.height());
      const QRect placed = QStyle::alignedRect(opt.direction, opt.displayAlignment, box, text);
      const QPointF baseline(placed.left(), placed.top() + QFontMetricsF(opt.font).ascent());
      painter->setFont(opt.font);
      if (NarrowerThan(opt.text, opt.fontMetrics, text.width())) {
        painter->drawText(baseline, opt.text);
      } else {
        // The text measured is the text drawn: it is shaped once.
        QTextLayout layout(opt.text, opt.font, painter->device());
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        if (qRound(line.naturalTextWidth()) > text.width()) {
          painter->drawText(baseline, opt.fontMetrics.elidedText(opt.text, opt.textElideMode, text.width()));
        } else {
          layout.draw(painter, QPointF(baseline.x(), baseline.y() - line.ascent()));
        }
      }
    }
    if (opt.state & QStyle::State_HasFocus) {
      QStyleOptionFocusRect focus;
      focus.QStyleOption::operator=(opt);
      focus.rect = places.focus.translated(opt.rect.topLeft());
      focus.rect.setRight(opt.rect.right() - places.focusRightInset);
      focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
      const QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
      focus.backgroundColor =
          opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
      style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    painter->restore();
  }

  // The tree's rows are all as high as its first: the view asks that row's
  // size again at every layout, and the answer changes only with the row.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    Sized asked{
        opt.text, opt.font, opt.decorationSize, opt.rect.size(), opt.features, opt.direction, opt.displayAlignment,
        style,    {}};
    if (!(asked == sized_)) {
      asked.size = style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
      sized_ = std::move(asked);
    }
    return sized_.size;
  }

 private:
  // Relative to the row's top left; the right edges of the text and of the
  // focus frame are kept as their distances from the row's right edge.
  struct Places {
    QSize row;
    QSize decoration;
    const QStyle* style = nullptr;
    QRect icon;
    QRect text;
    int textRightInset = 0;
    QRect focus;
    int focusRightInset = 0;
    int textMargin = 0;
  };

  const Places& PlacesFor(const QStyleOptionViewItem& opt, bool hasIcon, const QStyle* style) const {
    Places& places = places_[hasIcon ? 1 : 0];
    if (places.row != opt.rect.size() || places.decoration != opt.decorationSize || places.style != style) {
      const QWidget* widget = opt.widget;
      const QPoint origin = opt.rect.topLeft();
      places.row = opt.rect.size();
      places.decoration = opt.decorationSize;
      places.style = style;
      places.icon = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, widget).translated(-origin);
      const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
      places.text = text.translated(-origin);
      places.textRightInset = opt.rect.right() - text.right();
      const QRect focus = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, widget);
      places.focus = focus.translated(-origin);
      places.focusRightInset = opt.rect.right() - focus.right();
      places.textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    }
    return places;
  }

  mutable Places places_[2];
  struct Sized {
    QString text;
    QFont font;
    QSize decoration;
    QSize rect;
    QStyleOptionViewItem::ViewItemFeatures features;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    Qt::Alignment alignment;
    const QStyle* style = nullptr;
    QSize size;
    bool operator==(const Sized& o) const {
      return style == o.style && text == o.text && font == o.font && decoration == o.decoration && rect == o.rect &&
             features == o.features && direction == o.direction && alignment == o.alignment;
    }
  };
  mutable Sized sized_;
};

}  // namespace

// The tree's nodes, in a vector by handle less one: handles are handed out in
// turn and never reused, and a gone node keeps its place, emptied. A node is
// its label, its images, the place of its icon and its children's handles,
// so a folder of thousands of rows costs the vector's growth and little more.
class NodeModel final : public QAbstractItemModel {
 public:
  struct Node {
    std::string label;
    std::vector<std::int32_t> children;
    std::int32_t parent = 0;
    std::int32_t row = 0;
    std::int32_t image = 0;
    std::int32_t selectedImage = 0;
    std::int32_t icon = -1;
    bool alive = false;
  };

  explicit NodeModel(QObject* parent) : QAbstractItemModel(parent) {}

  const Node* Find(std::int32_t handle) const {
    if (handle <= 0 || static_cast<std::size_t>(handle) > nodes_.size()) return nullptr;
    const Node& node = nodes_[static_cast<std::size_t>(handle) - 1];
    return node.alive ? &node : nullptr;
  }
  bool Known(std::int32_t handle) const { return handle == 0 || Find(handle); }
  QModelIndex IndexOf(std::int32_t handle) const {
    const Node* node = Find(handle);
    return node ? createIndex(node->row, 0, static_cast<quintptr>(handle)) : QModelIndex();
  }
  std::int32_t HandleOf(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return 0;
    const auto handle = static_cast<std::int32_t>(index.internalId());
    return Find(handle) ? handle : 0;
  }
  bool HasNextSibling(std::int32_t handle) const {
    const Node* node = Find(handle);
    return node && static_cast<std::size_t>(node->row) + 1 < ChildrenOf(node->parent).size();
  }
  QString Label(std::int32_t handle) const {
    const Node* node = Find(handle);
    return node ? QString::fromStdString(node->label) : QString();
  }
  QIcon Icon(std::int32_t handle) const {
    const Node* node = Find(handle);
    return node && node->icon >= 0 ? icons_[static_cast<std::size_t>(node->icon)] : QIcon();
  }
  std::int32_t AddIcon(const QIcon& icon) {
    icons_.push_back(icon);
    return static_cast<std::int32_t>(icons_.size()) - 1;
  }

  // The parent must be known. The nodes join the view in one insertion,
  // complete with their icons.
  std::vector<std::int32_t> Add(std::int32_t parent, const std::vector<std::string>& labels, std::int32_t image,
                                std::int32_t selectedImage, std::int32_t icon) {
    if (labels.empty()) return {};
    nodes_.reserve(nodes_.size() + labels.size());  // before taking the parent's children
    std::vector<std::int32_t>& siblings = ChildrenOf(parent);
    const auto first = static_cast<int>(siblings.size());
    beginInsertRows(IndexOf(parent), first, first + static_cast<int>(labels.size()) - 1);
    siblings.reserve(siblings.size() + labels.size());
    std::vector<std::int32_t> added;
    added.reserve(labels.size());
    for (const std::string& label : labels) {
      nodes_.push_back(Node{
          NodeLabel(label), {}, parent, static_cast<std::int32_t>(siblings.size()), image, selectedImage, icon, true});
      const auto handle = static_cast<std::int32_t>(nodes_.size());
      siblings.push_back(handle);
      added.push_back(handle);
    }
    endInsertRows();
    return added;
  }

  // The node and all below it; the handle must be live.
  void Remove(std::int32_t handle) {
    const Node& node = nodes_[static_cast<std::size_t>(handle) - 1];
    const std::int32_t parent = node.parent;
    const std::int32_t row = node.row;
    beginRemoveRows(IndexOf(parent), row, row);
    std::vector<std::int32_t>& siblings = ChildrenOf(parent);
    siblings.erase(siblings.begin() + row);
    for (std::size_t i = static_cast<std::size_t>(row); i < siblings.size(); ++i)
      At(siblings[i]).row = static_cast<std::int32_t>(i);
    std::vector<std::int32_t> gone{handle};
    while (!gone.empty()) {
      Node& g = At(gone.back());
      gone.pop_back();
      gone.insert(gone.end(), g.children.begin(), g.children.end());
      g = Node{};  // frees the label and the children
    }
    endRemoveRows();
  }

  // Every node's icon again, from a new table of icons.
  template <typename IconOf>
  void ReplaceIcons(IconOf iconOf) {
    icons_.clear();
    for (Node& node : nodes_) {
      if (node.alive) node.icon = iconOf(node.image, node.selectedImage);
    }
    ChangedBelow(0);
  }

  QModelIndex index(int row, int column, const QModelIndex& parent) const override {
    if (column != 0 || row < 0) return {};
    const std::int32_t p = parent.isValid() ? HandleOf(parent) : 0;
    if (parent.isValid() && p == 0) return {};
    const std::vector<std::int32_t>& children = ChildrenOf(p);
    if (static_cast<std::size_t>(row) >= children.size()) return {};
    return createIndex(row, 0, static_cast<quintptr>(children[static_cast<std::size_t>(row)]));
  }
  QModelIndex parent(const QModelIndex& child) const override {
    const Node* node = Find(HandleOf(child));
    return node ? IndexOf(node->parent) : QModelIndex();
  }
  int rowCount(const QModelIndex& parent) const override {
    if (!parent.isValid()) return static_cast<int>(roots_.size());
    const Node* node = parent.column() == 0 ? Find(HandleOf(parent)) : nullptr;
    return node ? static_cast<int>(node->children.size()) : 0;
  }
  int columnCount(const QModelIndex&) const override { return 1; }
  bool hasChildren(const QModelIndex& parent) const override { return rowCount(parent) > 0; }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return HandleOf(index) ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    const std::int32_t handle = HandleOf(index);
    if (handle == 0) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return Label(handle);
    if (role == Qt::DecorationRole) {
      QIcon icon = Icon(handle);
      return icon.isNull() ? QVariant() : QVariant(icon);
    }
    return {};
  }

 private:
  Node& At(std::int32_t handle) { return nodes_[static_cast<std::size_t>(handle) - 1]; }
  std::vector<std::int32_t>& ChildrenOf(std::int32_t handle) { return handle == 0 ? roots_ : At(handle).children; }
  const std::vector<std::int32_t>& ChildrenOf(std::int32_t handle) const {
    return handle == 0 ? roots_ : nodes_[static_cast<std::size_t>(handle) - 1].children;
  }
  void ChangedBelow(std::int32_t handle) {
    const std::vector<std::int32_t>& children = ChildrenOf(handle);
    if (children.empty()) return;
    const QModelIndex parent = IndexOf(handle);
    emit dataChanged(index(0, 0, parent), index(static_cast<int>(children.size()) - 1, 0, parent),
                     {Qt::DecorationRole});
    for (std::int32_t child : children) ChangedBelow(child);
  }

  std::vector<Node> nodes_;
  std::vector<std::int32_t> roots_;
  std::vector<QIcon> icons_;
};

CBrisklistCtrl::CBrisklistCtrl(QWidget* parent, const Style& style)
    : QTreeView(parent), style_(style), model_(new NodeModel(this)) {
  setModel(model_);
  setHeaderHidden(true);
  // Every node is one line with an icon of the list's size, as the tree has
  // always drawn them: the view then lays out a folder of thousands of rows
  // without measuring each.
  setUniformRowHeights(true);
  setItemDelegate(new RowDelegate(this));
  auto* bars = new BandedScrollBarStyle;
  bars->setParent(this);
  verticalScrollBar()->setStyle(bars);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragDropMode(QAbstractItemView::NoDragDrop);
  setRootIsDecorated(style_.linesAtRoot);
  setFrameShape(style_.border ? QFrame::StyledPanel : QFrame::NoFrame);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Base, Qt::white);
  setPalette(palette);

  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    std::int32_t node = SelectedItem();
    auto raise = events_.selChanged;  // a copy: the handler may change the events
    if (node != 0 && raise) raise(node);
  });
  connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    std::int32_t node = Handle(index);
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

QModelIndex CBrisklistCtrl::Item(std::int32_t node) const {
  return model_->IndexOf(node);
}

std::int32_t CBrisklistCtrl::Handle(const QModelIndex& index) const {
  return model_->HandleOf(index);
}

std::int32_t CBrisklistCtrl::AddNode(std::int32_t parent, const std::string& label, std::int32_t image,
                                     std::int32_t selectedImage) {
  const std::vector<std::int32_t> added = AddNodes(parent, {label}, image, selectedImage);
  return added.empty() ? 0 : added.front();
}

std::vector<std::int32_t> CBrisklistCtrl::AddNodes(std::int32_t parent, const std::vector<std::string>& labels,
                                                   std::int32_t image, std::int32_t selectedImage) {
  if (!model_->Known(parent)) return {};
  if (image == -1 || selectedImage == -1) image = selectedImage = 0;
  const std::optional<std::vector<QPixmap>> images = FindImageList(normalImages_);
  const std::int32_t icon = images ? IconFor(image, selectedImage, *images) : -1;
  return model_->Add(parent, labels, image, selectedImage, icon);
}

std::int32_t CBrisklistCtrl::IconFor(std::int32_t image, std::int32_t selectedImage,
                                     const std::vector<QPixmap>& images) {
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
    cached = icons_.emplace(key, model_->AddIcon(icon)).first;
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
  model_->ReplaceIcons([&](std::int32_t image, std::int32_t selectedImage) {
    return images ? IconFor(image, selectedImage, *images) : -1;
  });
  return previous;
}

std::string CBrisklistCtrl::ItemText(std::int32_t node) const {
  if (!model_->Find(node)) return {};
  return FirstCharacters(model_->Label(node), kItemTextLength).toStdString();
}

std::int32_t CBrisklistCtrl::SelectedItem() const {
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  return selected.isEmpty() ? 0 : Handle(selected.first());
}

bool CBrisklistCtrl::Select(std::int32_t node) {
  if (node == 0) {
    clearSelection();
    return true;
  }
  const QModelIndex index = Item(node);
  if (!index.isValid()) return false;
  setCurrentIndex(index);
  scrollTo(index);
  return true;
}

bool CBrisklistCtrl::Delete(std::int32_t node) {
  const QModelIndex index = Item(node);
  if (!index.isValid()) return false;
  extraTexts_.erase(node);
  // The view moves and selects its current item when that goes; only a
  // selected node hands its selection on, as the tree has always done.
  const QModelIndex current = currentIndex();
  for (QModelIndex c = current; c.isValid(); c = c.parent()) {
    if (c == index && !selectionModel()->isSelected(current)) {
      selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
      break;
    }
  }
  model_->Remove(node);
  return true;
}

void CBrisklistCtrl::SetExtraText(std::int32_t node, const std::string& text) {
  extraTexts_[node] = text;
  viewport()->update();
}

QStyleOptionViewItem CBrisklistCtrl::OptionFor(const QModelIndex& index) const {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const std::int32_t node = Handle(index);
  option.index = index;
  option.rect = visualRect(index);
  option.text = model_->Label(node);
  option.features |= QStyleOptionViewItem::HasDisplay;
  QIcon icon = model_->Icon(node);
  if (!icon.isNull()) {
    option.features |= QStyleOptionViewItem::HasDecoration;
    option.icon = icon;
  }
  return option;
}

QRect CBrisklistCtrl::LabelRectOf(const QModelIndex& index) const {
  if (Handle(index) == 0) return {};
  QStyleOptionViewItem option = OptionFor(index);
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
  const QModelIndex index = Item(node);
  if (!index.isValid() || model_->Icon(node).isNull()) return {};
  QStyleOptionViewItem option = OptionFor(index);
  if (option.rect.isEmpty()) return {};
  return style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, this);
}

QRect CBrisklistCtrl::ExtraTextRect(std::int32_t node) const {
  return BesideLabel(LabelRect(node));
}

CBrisklistCtrl::Hit CBrisklistCtrl::HitTest(const QPoint& pos, std::int32_t* node) const {
  if (node) *node = 0;
  const QModelIndex index = indexAt(pos);
  std::int32_t handle = Handle(index);
  if (handle == 0 || !viewport()->rect().contains(pos)) return Hit::Nowhere;
  if (node) *node = handle;
  if (pos.x() < visualRect(index).left()) return Hit::Indent;
  if (IconRect(handle).contains(pos)) return Hit::Icon;
  QRect label = LabelRectOf(index);
  if (pos.x() < label.left()) return model_->Icon(handle).isNull() ? Hit::Label : Hit::Icon;
  return pos.x() <= label.right() ? Hit::Label : Hit::Right;
}

QString CBrisklistCtrl::ToolTipAt(const QPoint& pos) const {
  std::int32_t handle = 0;
  Hit hit = HitTest(pos, &handle);
  if (hit == Hit::Icon) return QString::asprintf("Image : %d", model_->Find(handle)->image).left(79);
  // The tree's own tip: the whole label when the window cuts it off.
  if (hit == Hit::Label && style_.toolTips && LabelRect(handle).right() > viewport()->rect().right()) {
    return model_->Label(handle);
  }
  return {};
}

void CBrisklistCtrl::paintEvent(QPaintEvent* event) {
  QTreeView::paintEvent(event);
  QPainter painter(viewport());
  if (!extraTexts_.empty()) {
    const QFont font = ThinArial(kExtraFontHeight);
    const int bottom = viewport()->height();
    for (QModelIndex index = indexAt(QPoint(0, 0)); index.isValid(); index = indexBelow(index)) {
      if (visualRect(index).top() > bottom) break;
      auto it = extraTexts_.find(Handle(index));
      if (it == extraTexts_.end()) continue;
      QRect place = BesideLabel(LabelRectOf(index));
      if (!place.isEmpty()) DrawBlueOnWhite(painter, place, QString::fromStdString(it->second), font);
    }
  }
  if (indicatorShown_ && !indicatorRect_.isEmpty()) {
    DrawBlueOnWhite(painter, indicatorRect_, "Loading...", ThinArial(indicatorRect_.height()));
  }
}

void CBrisklistCtrl::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
  const std::int32_t node = Handle(index);
  if (style_.hasLines && node != 0) {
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
    const QModelIndex parent = index.parent();
    if (parent.isValid() || rootIsDecorated()) {
      int x = right - indent / 2;
      painter->drawLine(x, top, x, model_->HasNextSibling(node) ? bottom : middle);
      painter->drawLine(x, middle, right - 1, middle);
      right -= indent;
    }
    for (QModelIndex a = parent; a.isValid(); a = a.parent()) {
      const QModelIndex above = a.parent();
      if (!above.isValid() && !rootIsDecorated()) break;
      int x = right - indent / 2;
      if (model_->HasNextSibling(Handle(a))) painter->drawLine(x, top, x, bottom);
      right -= indent;
    }
    painter->restore();
  }
  QTreeView::drawBranches(painter, rect, index);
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
  return QTreeView::viewportEvent(event);
}

void CBrisklistCtrl::mousePressEvent(QMouseEvent* event) {
  // A right click is the context menu's alone; the tree does not select.
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  // A click below the nodes keeps the selection, as the tree has always done.
  if (!indexAt(event->position().toPoint()).isValid()) {
    setFocus(Qt::MouseFocusReason);
    event->accept();
    return;
  }
  QTreeView::mousePressEvent(event);
}

void CBrisklistCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    std::int32_t selected = SelectedItem();
    QPointer<CBrisklistCtrl> self(this);
    auto raise = events_.dblClick;
    if (selected != 0 && raise) raise(selected);
    if (!self) return;
  }
  QTreeView::mouseDoubleClickEvent(event);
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
  const QModelIndex index = Item(node);
  if (!index.isValid()) return;
  StopProgressDisplay();
  indicatorRect_ = BesideLabel(LabelRectOf(index));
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
