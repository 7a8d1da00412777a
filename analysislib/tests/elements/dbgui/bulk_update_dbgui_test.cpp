// The bulk write of computed element values with the dialog library's
// progress window, driven for real offscreen: a large slide committed with
// its bar scaled to the window's 16-bit range, and a run cancelled from a
// timer while the window pumps events, after which every row is as before.

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>
#include <string>

#include "analysislib/Elements.h"
#include "analysislib/tests/elements/db/Fixture.h"
#include "dialogs/Panelry.h"
#include "platform/core/ProgressWindow.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using elements::SKIVInfo;
using elements_test::Query;

platform::ui::Dialog* ProgressWindow() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* d = dynamic_cast<platform::ui::Dialog*>(w); d && d->isVisible() && d->Title() == "KIV Adjustments")
      return d;
  return nullptr;
}

class BulkUpdateWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { elements_test::Configure(); }
  void SetUp() override {
    owner_.setWindowTitle("Slide Adjustments");
    owner_.setGeometry(100, 100, 640, 480);
    owner_.show();
    QApplication::processEvents();
  }

  // Loads and adjusts the slide's elements as the adjustments dialog does.
  static SKIVInfo Prepare(int slide, int n) {
    elements_test::SeedSlide(slide, n);
    return elements_test::Adjusted(slide, "1.5");
  }

  QWidget owner_;
};

struct Seen {
  std::string message;
  int maximum = -1;
  int value = -1;
  int ticks = 0;
  bool shot = false;
};

// Watches the progress window on every pass of the event loop.
void Watch(QTimer& timer, Seen& seen, const std::function<void(int value)>& onValue = {}) {
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&seen, onValue] {
    platform::ui::Dialog* w = ProgressWindow();
    if (!w) return;
    ++seen.ticks;
    auto* bar = w->ItemAs<QProgressBar>(panelry::IDC_PROGRESS_BAR);
    seen.message = w->ItemText(panelry::IDC_PROGRESS_MESSAGE);
    seen.maximum = bar->maximum();
    seen.value = bar->value();
    if (!seen.shot && seen.value > 0) {
      arrabel::testing::SaveScreenshot(*w, "kiv_adjustments_progress");
      seen.shot = true;
    }
    if (onValue) onValue(seen.value);
  });
  timer.start();
}

TEST_F(BulkUpdateWindow, LargeSlideIsCommittedWithItsBarScaledToSixteenBits) {
  SKIVInfo info = Prepare(2951, 40000);
  QTimer timer;
  Seen seen;
  Watch(timer, seen);
  arrabel::testing::BoxScript boxes;  // no box may appear
  EXPECT_EQ(elements::UpdateElements(info, &owner_), 1);
  timer.stop();
  EXPECT_EQ(seen.message, "Updating KIV K2951");
  EXPECT_EQ(seen.maximum, 20000);  // two elements a step
  EXPECT_GT(seen.value, 0);
  EXPECT_LE(seen.value, 20000);
  EXPECT_EQ(ProgressWindow(), nullptr);
  EXPECT_EQ(Query("SELECT count(*), sum(P2CalibSignal::bigint), count(DiffExpr) FROM cust01.tblElement"
                  " WHERE KivID = 2951 AND P2CalibSignal = (P2Signal * 1.5 + 0.5)::bigint - CASE WHEN"
                  " (P2Signal * 1.5 + 0.5) < (P2Signal * 1.5 + 0.5)::bigint THEN 1 ELSE 0 END"),
            Query("SELECT count(*), sum(floor(P2Signal * 1.5 + 0.5)::bigint), count(*) FROM cust01.tblElement"
                  " WHERE KivID = 2951"));
  EXPECT_EQ(Query("SELECT concat_ws('|', P2CalibSignal, DiffExpr, CalibDiffExpr, Type) FROM cust01.tblElement"
                  " WHERE KivID = 2951 AND Location = 40000"),
            "3000000|20|13|2");
}

TEST_F(BulkUpdateWindow, CancelDuringThePumpingRollsBackEveryRow) {
  SKIVInfo info = Prepare(2952, 5000);
  const std::string before = elements_test::SlideRows(2952);
  QTimer timer;
  Seen seen;
  int cancelledAt = -1;
  Watch(timer, seen, [&cancelledAt](int value) {
    if (cancelledAt < 0 && value >= 1000) {
      cancelledAt = value;
      elements::CancelAdjustments();
    }
  });
  arrabel::testing::BoxScript boxes;  // a cancel shows nothing
  EXPECT_EQ(elements::UpdateElements(info, &owner_), 0);
  timer.stop();
  ASSERT_GE(cancelledAt, 1000);
  EXPECT_LT(cancelledAt, 5000);
  // The bar stopped where the cancel was noticed, before the next block.
  EXPECT_EQ(seen.value, cancelledAt);
  EXPECT_EQ(elements::ContinueFlag, 0);
  EXPECT_EQ(elements_test::SlideRows(2952), before);
  EXPECT_EQ(ProgressWindow(), nullptr);
}

TEST_F(BulkUpdateWindow, NoWindowForAnEmptyWorkingMap) {
  elements::WorkingElementMap.clear();
  SKIVInfo info;
  info.NumericID = "2953";
  QTimer timer;
  Seen seen;
  Watch(timer, seen);
  EXPECT_EQ(elements::UpdateElements(info, &owner_), 0);
  QApplication::processEvents();
  EXPECT_EQ(seen.ticks, 0);
  ASSERT_NE(platform::CreateProgressWindow(3, &owner_), nullptr);
}

}  // namespace
