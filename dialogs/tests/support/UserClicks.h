#pragma once
// A user's click into a box, delivered as the desktop delivers it, so that
// the box takes the focus (the harness's ClickOn sends the press and release
// straight to the control, which moves no focus).

#include <QApplication>
#include <QTest>

#include "testing/TestingUi.h"

namespace panelry_test {

// A click into a box of an active window, which gives the box the focus as
// a user's click does.
inline void ClickInto(QWidget* box) {
  QWidget* window = box->window();
  window->activateWindow();
  arrabel::testing::PumpUntil([window] { return QApplication::activeWindow() == window; });
  QTest::mouseClick(box, Qt::LeftButton);
}

}  // namespace panelry_test
