#pragma once
// The control's window: a tree view over a compact model of nodes with
// 4-byte handles, with the extra texts and the "Loading..." text painted over
// the tree.

#include <QIcon>
#include <QRect>
#include <QTreeView>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dialogmanager/brisklist/LoadingIndicator.h"

namespace brisklist {

class NodeModel;

class CBrisklistCtrl : public QTreeView {
 public:
  // What shapes the window; taken only when it is made.
  struct Style {
    bool hasLines = true;
    bool linesAtRoot = true;
    bool border = false;
    bool toolTips = true;
  };
  // Where the events go; each may be empty.
  struct Events {
    std::function<void(std::int32_t x, std::int32_t y, std::int32_t node)> rClick;
    std::function<void(std::int32_t node)> selChanged;
    std::function<void(std::int32_t node)> dblClick;
    std::function<void(std::int32_t node)> nodeExpanding;
  };

  // Where a point of the viewport lies, as the tree hit-tests it.
  enum class Hit { Nowhere, Indent, Icon, Label, Right };

  CBrisklistCtrl(QWidget* parent, const Style& style);
  ~CBrisklistCtrl() override;

  void SetEvents(Events events) { events_ = std::move(events); }

  // 0 for the root; the new node, or 0 when the parent is unknown.
  std::int32_t AddNode(std::int32_t parent, const std::string& label, std::int32_t image, std::int32_t selectedImage);
  // One node per label, in order, added to the tree in one insertion; empty
  // when the parent is unknown.
  std::vector<std::int32_t> AddNodes(std::int32_t parent, const std::vector<std::string>& labels, std::int32_t image,
                                     std::int32_t selectedImage);
  std::int32_t SetImageList(std::int32_t type, std::int32_t imageList);
  // Empty when the node is unknown.
  std::string ItemText(std::int32_t node) const;
  std::int32_t SelectedItem() const;
  bool Select(std::int32_t node);
  bool Delete(std::int32_t node);
  void SetExtraText(std::int32_t node, const std::string& text);
  void StartProgressDisplay(std::int32_t node);
  void StopProgressDisplay();

  // For the container and tests: where things are drawn, in viewport
  // coordinates (empty when the node is unknown or not shown).
  // The node's index in the view's model; invalid when it is unknown or gone.
  QModelIndex Item(std::int32_t node) const;
  // 0 for an index that is no live node of this tree.
  std::int32_t Handle(const QModelIndex& index) const;
  void expandItem(const QModelIndex& index) { expand(index); }
  void collapseItem(const QModelIndex& index) { collapse(index); }
  QRect LabelRect(std::int32_t node) const;
  QRect IconRect(std::int32_t node) const;
  QRect ExtraTextRect(std::int32_t node) const;
  Hit HitTest(const QPoint& viewportPos, std::int32_t* node) const;
  // The tooltip shown over that point; empty for none.
  QString ToolTipAt(const QPoint& viewportPos) const;
  bool IndicatorShown() const { return indicatorShown_; }
  bool IndicatorRunning() const { return indicator_.Running(); }
  QRect IndicatorRect() const { return indicatorRect_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QRect LabelRectOf(const QModelIndex& index) const;
  QStyleOptionViewItem OptionFor(const QModelIndex& index) const;
  // The place of the node's icon in the model's table; -1 for none.
  std::int32_t IconFor(std::int32_t image, std::int32_t selectedImage, const std::vector<QPixmap>& images);
  void OnIndicatorTick(std::uintptr_t generation);

  Style style_;
  Events events_;
  NodeModel* model_ = nullptr;
  std::map<std::int32_t, std::string> extraTexts_;
  std::int32_t normalImages_ = 0;
  // The icons' places in the model's table, by (image, selected image).
  std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> icons_;
  std::int32_t stateImages_ = 0;

  LoadingIndicator indicator_;
  QRect indicatorRect_;
  bool indicatorShown_ = false;
  // Bumped by every start and stop, so that a tick posted by an earlier run
  // draws nothing.
  std::uintptr_t generation_ = 0;
  // A tick is waiting in the GUI thread's queue; the worker posts no more.
  std::atomic<bool> tickPending_{false};
};

}  // namespace brisklist
