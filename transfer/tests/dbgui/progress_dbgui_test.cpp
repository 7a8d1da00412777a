// The progress window: corner texts, the cancel flag and the clock.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <filesystem>

#include "testing/TestingUi.h"
#include "transfer/transfer/ProgressDlg.h"

namespace transfer {
namespace {

// Drives a single progress window through its corner text, its cancel flag and its clock, each
// stage starting from the state that the stage before left in it.
TEST(TransferProgress, CornerCancelAndClock) {
  CTransferProgressDlg dlg;
  ASSERT_TRUE(dlg.Create());
  EXPECT_TRUE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
  dlg.SetTitleText("Database \"Cust01\"  export in progress... ");
  dlg.SetFileText("Creating file: XY0007.cab");
  dlg.SetTableText("Storing table: tblElement");
  // 150 lies beyond the range, so the text has to show the clamped 100%.
  dlg.ShowPercent(150);
  EXPECT_EQ(dlg.ItemText(CTransferProgressDlg::IDC_CORNER_TEXT), "100%");
  dlg.ShowPercent(42);
  EXPECT_EQ(dlg.ItemText(CTransferProgressDlg::IDC_CORNER_TEXT), "42%");
  dlg.ShowCount(17);
  EXPECT_EQ(dlg.ItemText(CTransferProgressDlg::IDC_CORNER_TEXT), "17");

  EXPECT_FALSE(dlg.IsCancelled());
  EXPECT_TRUE(arrabel::testing::ClickOn(dlg, CTransferProgressDlg::IDC_CANCEL));
  // The second click shows that the flag latches: a toggle would be back at false here.
  EXPECT_TRUE(arrabel::testing::ClickOn(dlg, CTransferProgressDlg::IDC_CANCEL));
  EXPECT_TRUE(dlg.IsCancelled());
  EXPECT_TRUE(dlg.isVisible());  // the window never closes itself
  dlg.ClearCancel();
  EXPECT_FALSE(dlg.IsCancelled());

  dlg.SetRange(0, 100);
  dlg.StepIt();
  EXPECT_EQ(dlg.GetPos(), 4);
  dlg.StartClock();
  QElapsedTimer wait;
  wait.start();
  while (dlg.Ticks() < 2 && wait.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_GE(dlg.Ticks(), 2);
  EXPECT_EQ(dlg.ItemText(CTransferProgressDlg::IDC_CORNER_TEXT), std::to_string(dlg.Ticks()));
  // One manual step of 4 plus 4 for each tick: two ticks give 12.
  EXPECT_EQ(dlg.GetPos(), 4 + 4 * dlg.Ticks());  // clock and owner share the bar
  if (const char* dir = std::getenv("ARRABEL_BINARY_DIR")) {
    std::filesystem::create_directories(std::filesystem::path(dir) / "test-output");
    dlg.grab().toImage().save(QString::fromStdString(std::string(dir) + "/test-output/transfer_progress.png"));
  }
  dlg.StopClock();
  EXPECT_EQ(dlg.GetPos(), 0);
  // The count is kept so that 1.3 seconds of event handling can show that no tick arrives after
  // the stop.
  const int ticks = dlg.Ticks();
  wait.restart();
  while (wait.elapsed() < 1300) QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(dlg.Ticks(), ticks);
  dlg.StepIt();
  // With the step above this makes 31 steps from 0, or 124 unchecked, so the bar must have handled
  // its upper end.
  for (int n = 0; n < 30; ++n) dlg.StepIt();
  EXPECT_LE(dlg.GetPos(), 100);
}

}  // namespace
}  // namespace transfer
