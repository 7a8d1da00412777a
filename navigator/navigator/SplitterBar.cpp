/*
 * Lets the user resize two sibling panes by dragging a bar between them. A press grabs the mouse
 * and stores the bar's rectangle, moves shift a rubber band copied from that rectangle, and the
 * release moves the bar and lays out the panes again. Until then the panes keep their sizes.
 * Positions are in the parent's coordinates, so mouse points are mapped before use.
 */
#include "navigator/navigator/SplitterBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <algorithm>

namespace navigator {

CSplitterBar::CSplitterBar(QWidget* parent, int id) : QWidget(parent) {
  setObjectName(QStringLiteral("splitter%1").arg(id));
  setCursor(Qt::SizeHorCursor);
  if (parent) {
    lower_ = 0;
    upper_ = parent->width();
  }
  raise();
}

CSplitterBar::~CSplitterBar() = default;

// The limits are read from the panes' geometry, so the layout has to come first. With a parent 800
// wide the bar starts at 160 and covers 160 to 163, the second pane gets 164 to 799, and the
// limits become 0 and 800.
void CSplitterBar::AttachPanes(QWidget* first, QWidget* second) {
  first_ = first;
  second_ = second;
  QWidget* parent = parentWidget();
  if (!parent) return;
  setGeometry(parent->width() / 5, 0, kWidth, parent->height());
  LayOutPanes();
  if (first_ && second_) {
    lower_ = first_->x();
    upper_ = second_->geometry().right() + 1;
  }
}

void CSplitterBar::LayOutPanes() {
  QWidget* parent = parentWidget();
  if (!parent) return;
  const QRect bar = geometry();
  if (first_) first_->setGeometry(0, bar.top(), std::max(0, bar.left()), bar.height());
  // QRect::right() is the last pixel inside the rectangle, hence the + 1 here and the - 1 in the
  // width.
  if (second_)
    second_->setGeometry(bar.right() + 1, bar.top(), std::max(0, parent->width() - bar.right() - 1), bar.height());
}

void CSplitterBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  p.fillRect(rect(), pal.button());
  const QRect r = rect().adjusted(1, 0, 0, 0);
  p.setPen(pal.light().color());
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(pal.dark().color());
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}

void CSplitterBar::DrawDragRect(int barX) {
  // Held between the panes' outer edges while dragging.
  if (second_ && barX > second_->geometry().right() + 1)
    barX = second_->geometry().right() + 1;
  else if (first_ && barX < first_->x())
    barX = first_->x();
  // Shifting the stored rectangle, not the previous band, keeps rounding or clamping of earlier
  // moves from adding up.
  lastDrag_ = start_.translated(barX - start_.left(), 0);
  if (!band_) band_ = new QRubberBand(QRubberBand::Line, parentWidget());
  band_->setGeometry(lastDrag_);
  band_->show();
}

void CSplitterBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
    QWidget::mousePressEvent(event);
    return;
  }
  grabMouse();
  tracking_ = true;
  start_ = geometry();
  DrawDragRect(mapToParent(event->position().toPoint()).x());
}

void CSplitterBar::mouseMoveEvent(QMouseEvent* event) {
  if (tracking_ && (event->buttons() & Qt::LeftButton)) {
    DrawDragRect(mapToParent(event->position().toPoint()).x());
    return;
  }
  QWidget::mouseMoveEvent(event);
}

void CSplitterBar::mouseReleaseEvent(QMouseEvent* event) {
  if (!tracking_) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  const int dropX = mapToParent(event->position().toPoint()).x();
  DrawDragRect(dropX);
  if (band_) band_->hide();
  int x = std::max(dropX, lower_);
  x = std::min(x, upper_);
  // The bar's left edge lands on the drop point: from 160, a drop at 300 shifts it by 140.
  const QRect next = start_.translated(x - start_.left(), 0);
  releaseMouse();
  tracking_ = false;
  if (next != start_) {
    setGeometry(next);
    LayOutPanes();
  }
  update();
}

}  // namespace navigator
