#pragma once
// The thin bar between the navigator's tree and its list pane, which the user
// drags to share the width between them. While dragging, a rubber band shows
// where the bar would land, held between the first pane's left and the second
// pane's right edge; on release the bar is clamped to its limits (lower
// first, then upper). Only the vertical form is built: the navigator has no
// other.

#include <QPointer>
#include <QRect>
#include <QWidget>

class QRubberBand;

namespace navigator {

class CSplitterBar : public QWidget {
 public:
  // The bar's width.
  static constexpr int kWidth = 4;

  explicit CSplitterBar(QWidget* parent, int id = 998);
  ~CSplitterBar() override;

  // Places the bar at a fifth of the parent's width, lays out both panes and
  // takes the limits from them.
  void AttachPanes(QWidget* first, QWidget* second);
  // The first pane from the parent's left edge to the bar, the second from
  // the bar to the parent's right edge, both as high as the bar.
  void LayOutPanes();

  int LowerLimit() const { return lower_; }
  int UpperLimit() const { return upper_; }
  bool Tracking() const { return tracking_; }
  // The drag rectangle drawn last (parent coordinates).
  QRect LastDragRect() const { return lastDrag_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void DrawDragRect(int barX);

  QRect start_;  // the bar's rectangle when the drag began (parent coordinates)
  QRect lastDrag_;
  bool tracking_ = false;
  QPointer<QWidget> first_, second_;
  int lower_ = 0, upper_ = 0;
  QRubberBand* band_ = nullptr;
};

}  // namespace navigator
