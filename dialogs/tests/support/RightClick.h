#pragma once
// A right-button click as a user makes it: pressed on the window at a point
// of one of its widgets, so that the window itself turns the press into the
// context-menu event of the widget under the pointer, and the menu that
// comes up read back.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <string>
#include <vector>

namespace panelry_test {

// A point of the widget that none of its children covers (the dialog's own
// background), or its centre when there is none.
inline QPoint BarePoint(QWidget& widget) {
  for (int y = 4; y < widget.height(); y += 6)
    for (int x = 4; x < widget.width(); x += 6)
      if (!widget.childAt(x, y)) return {x, y};
  return widget.rect().center();
}

// The items of the menu shown by a right click at `at` (widget
// coordinates), as "text=1" when enabled and "text=0" when grayed; empty when
// no menu came up. The item whose text is `choose` is then clicked.
inline std::vector<std::string> RightClickMenu(QWidget& widget, QPoint at, const std::string& choose = "") {
  std::vector<std::string> items;
  QAction* picked = nullptr;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      items.push_back(action->text().toStdString() + (action->isEnabled() ? "=1" : "=0"));
      if (action->text().toStdString() == choose) picked = action;
    }
    if (picked) {
      // The pointer goes over the item, as a hand moves it (a menu opened
      // under the pointer takes a release only after a move), then clicks.
      const QPoint at = menu->actionGeometry(picked).center();
      for (QPoint step : {at + QPoint(1, 0), at}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(step), QPointF(menu->mapToGlobal(step)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(menu, &move);
      }
      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
    } else {
      // Read and left with Escape.
      QTest::keyClick(menu, Qt::Key_Escape);
    }
  });
  QWidget* top = widget.window();
  QTest::mouseClick(top->windowHandle(), Qt::RightButton, Qt::NoModifier, widget.mapTo(top, at));
  QApplication::processEvents();
  return items;
}

}  // namespace panelry_test
