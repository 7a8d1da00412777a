// The manual order dialog as the program opens it, by the library's entry
// point, over the orders' data: on the users' smallest screen, 1024 x 768, a
// desktop takes a title bar above the dialog and a task bar below the room
// it leaves, and every control must still be on the screen.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <string>

#include "platform/core/Exports.h"
#include "receiving/tests/hyb/HybWorld.h"
#include "testing/TestingUi.h"

namespace {

// A desktop's title bar and task bar at 1024 x 768 (Windows at 96 dots per
// inch: 31 and 40 lines; GNOME's top bar and title bar take about as much).
constexpr int kTitleBar = 31;
constexpr int kTaskBar = 40;

class ManualOrderScreen : public receiving_hyb_test::HybWorld {};

TEST_F(ManualOrderScreen, EveryControlStaysOnA768LineScreenUnderATitleBarAndAboveATaskBar) {
  platform::HMODULE module = platform::LoadLibrary("Receiving");
  ASSERT_NE(module, nullptr);
  auto* open = platform::GetProcAddressAs<int()>(module, "ManualHybOrderDialog");
  ASSERT_NE(open, nullptr);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  ASSERT_EQ(screen.height(), 768);
  bool seen = false;
  panelry_test::OnNextModal([&](platform::ui::Dialog& d) {
    seen = true;
    // The lists are filled: the designs of the customer and the store.
    EXPECT_GT(receiving_hyb_test::Combo(d, receiving::IDC_MANUAL_DESIGN)->GetRows(), 0);
    const int room = screen.height() - kTitleBar - kTaskBar;
    EXPECT_LE(d.frameGeometry().height(), room) << "the dialog is " << d.frameGeometry().height() << " lines tall";
    const QRect inside(d.mapToGlobal(QPoint(0, 0)), d.size());
    for (QWidget* c : d.findChildren<QWidget*>()) {
      if (c->parentWidget() != &d || !c->isVisibleTo(&d)) continue;
      const QRect r(c->mapToGlobal(QPoint(0, 0)), c->size());
      const std::string what = c->objectName().toStdString();
      EXPECT_TRUE(inside.contains(r)) << what << " at " << r.y() << "+" << r.height();
      // Below the title bar, above the task bar.
      EXPECT_LT(kTitleBar + r.bottom() - d.frameGeometry().top(), screen.height() - kTaskBar) << what;
      EXPECT_GE(c->height(), c->minimumSizeHint().height()) << what << " is squeezed";
    }
    arrabel::testing::SaveScreenshot(d, "manual_hyb_order_1024");
    EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
  });
  open();
  EXPECT_TRUE(seen);
}

}  // namespace
