#pragma once
// The buttons of an MDI frame's title bar, pressed as a user presses them:
// the pointer moved onto the button as the style places it, then a click.

#include <gtest/gtest.h>

#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <QWidget>

#include "testing/TestingUi.h"

namespace panelry_test {

// Whether the frame itself is under its point p, not a window over it.
inline bool ShownAt(QWidget& frame, QPoint p) {
  QWidget* window = frame.window();
  return window->childAt(frame.mapTo(window, p)) == &frame;
}

// Brings a covered frame forward by a click on the part of its title bar
// that shows; false (the test failed) when none shows.
inline bool BringForwardByTitleBar(QWidget& frame, int titleHeight) {
  for (int x = 4; x < frame.width(); x += 4)
    if (ShownAt(frame, {x, titleHeight / 2})) return arrabel::testing::ClickAt(frame, {x, titleHeight / 2});
  ADD_FAILURE() << "no part of the frame's title bar shows";
  return false;
}

// Minimizes the frame by its title bar's minimize button, the frame brought
// forward first where another covers the button; false (the test
// failed) when no user could press it or the frame stays as it was.
inline bool MinimizeByTitleBar(QWidget& frame) {
  QStyleOptionTitleBar bar;
  bar.initFrom(&frame);
  bar.subControls = QStyle::SC_All;
  bar.titleBarFlags = frame.windowFlags();
  bar.titleBarState = static_cast<int>(frame.windowState());
  bar.rect = QRect(0, 0, frame.width(), frame.style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, &frame));
  const QPoint button =
      frame.style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarMinButton, &frame).center();
  if (!ShownAt(frame, button) && !BringForwardByTitleBar(frame, bar.rect.height())) return false;
  // The frame notes the button under the pointer as it moves; a press acts on that button.
  QTest::mouseMove(&frame, button);
  if (!arrabel::testing::ClickAt(frame, button)) return false;
  if (!arrabel::testing::PumpUntil([&frame] { return frame.isMinimized(); })) {
    ADD_FAILURE() << "a click on the minimize button leaves the frame as it was";
    return false;
  }
  return true;
}

}  // namespace panelry_test
