#pragma once
// Acting on modal dialogs from inside the call that runs them, as a user
// would once the dialog is up.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/ui/Dialog.h"

namespace panelry_test {

// Runs act on the next modal dialog that comes up other than `outer`
// (the dialog already running, for a prompt it opens); fails the test when
// none comes up within a few seconds.
inline void OnNextModal(std::function<void(platform::ui::Dialog&)> act, QWidget* outer = nullptr) {
  auto tries = std::make_shared<int>(0);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [act = std::move(act), outer, tries, weak = std::weak_ptr<std::function<void()>>(poll)] {
    auto* d = qobject_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
    if (d && d != outer && d->isVisible()) {
      act(*d);
      return;
    }
    if (++*tries > 500) {
      ADD_FAILURE() << "no modal dialog came up";
      if (auto* any = qobject_cast<platform::ui::Dialog*>(QApplication::activeModalWidget())) any->reject();
      return;
    }
    if (auto self = weak.lock()) QTimer::singleShot(10, [self] { (*self)(); });
  };
  // Each pending timer keeps the poll alive.
  QTimer::singleShot(0, [poll] { (*poll)(); });
}

// Runs the dialog modally, acting on it once it is up; its end code.
inline int RunModal(platform::ui::Dialog& dialog, std::function<void(platform::ui::Dialog&)> act) {
  OnNextModal(std::move(act));
  return dialog.DoModal();
}

}  // namespace panelry_test
