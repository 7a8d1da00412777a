// The progress window of a run and the printing status window, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include "imageanalysis/duroviv/Progress.h"
#include "platform/ui/Dialog.h"
#include "testing/TestingUi.h"

namespace duroviv {
namespace {

// The window object is one shared instance, so its state carries over from test to test; each test
// opens or closes it as needed.
ProgressDialog& P() {
  return ProgressDialog::Instance();
}

// Each stage is worth 100 of the run's 700 units, and percentages are cut, not rounded. Stage 3 at
// 50 of 200 ticks stands at 300 + 25 = 325, and 325 / 700 gives 46%. Stage 4 stops at 33%, yet
// stage 5 ends at 600 / 700 = 85%, so a stage's base comes from its number and not from the
// progress before it. A budget of 0 must stay at 0%.
TEST(Progress, ARunThroughItsSevenStages) {
  P().OpenProgress(kStageCount);
  platform::ui::Dialog* w = P().Window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Title(), "Image Analysis");
  EXPECT_FALSE(w->IsItemEnabled(platform::IDOK));
  const struct {
    int budget;
    int ticks;
    std::string stagePercent;
    std::string runPercent;
  } stages[kStageCount] = {
      {10, 5, "50%", "7%"}, {4, 4, "100%", "28%"}, {0, 1, "0%", "28%"},    {200, 50, "25%", "46%"},
      {3, 1, "33%", "61%"}, {8, 8, "100%", "85%"}, {7, 7, "100%", "100%"},
  };
  for (int s = 0; s < kStageCount; ++s) {
    EXPECT_EQ(P().StateOf(kStagePictures[s]), kWaiting);
    P().StartStage(kStagePictures[s], stages[s].budget, s);
    EXPECT_EQ(P().StateOf(kStagePictures[s]), kRunning);
    EXPECT_EQ(w->ItemText(kStagePercent), "");
    for (int t = 0; t < stages[s].ticks; ++t) P().AdvanceStage(1);
    EXPECT_EQ(w->ItemText(kStagePercent), stages[s].stagePercent) << s;
    EXPECT_EQ(w->ItemText(kRunPercent), stages[s].runPercent) << s;
    if (s == 3) arrabel::testing::SaveScreenshot(*w, "duroviv-progress-running");
    if (s == 2) {
      // A failed stage skips EndStage(), which would mark it done, and the run goes on with the
      // next one.
      P().SetStageState(kStagePictures[s], kFailed);
      EXPECT_EQ(P().StateOf(kStagePictures[s]), kFailed);
      continue;
    }
    // Moves the start back by 125000 ms so the test need not wait; it must come before EndStage(),
    // whose time text is checked below.
    if (s == 5) P().BackdateStage(125000);
    P().EndStage(kStagePictures[s], kStageTimes[s]);
    EXPECT_EQ(P().StateOf(kStagePictures[s]), kDone);
    if (s == 5) {
      EXPECT_EQ(w->ItemText(kStageTimes[s]), "2:05");
    }
  }
  EXPECT_EQ(w->ItemAs<QProgressBar>(kRunBar)->maximum(), 700);
  P().EnableClose();
  EXPECT_TRUE(w->IsItemEnabled(platform::IDOK));
  arrabel::testing::SaveScreenshot(*w, "duroviv-progress");
  arrabel::testing::ClickOn(*w, platform::IDOK);
  // The window goes away through the event loop, so the test pumps events until it is gone.
  EXPECT_TRUE(arrabel::testing::PumpUntil([] { return P().Window() == nullptr; }));
}

// The calls must neither fail nor create a window, and the failure set on the second row must not
// show up in the next run.
TEST(Progress, WithoutAWindowEveryOperationDoesNothing) {
  P().CloseProgress();
  ASSERT_EQ(P().Window(), nullptr);
  P().StartStage(kStagePictures[0], 10, 0);
  P().AdvanceStage(3);
  P().EndStage(kStagePictures[0], kStageTimes[0]);
  P().SetStageState(kStagePictures[1], kFailed);
  P().EnableClose();
  P().RefreshProgress();
  EXPECT_EQ(P().Window(), nullptr);
  // A new run starts with every row waiting again.
  P().OpenProgress(kStageCount);
  ASSERT_NE(P().Window(), nullptr);
  EXPECT_EQ(P().StateOf(kStagePictures[1]), kWaiting);
  P().CloseProgress();
  EXPECT_EQ(P().Window(), nullptr);
}

TEST(Progress, RunningRowBlinks) {
  P().OpenProgress(kStageCount);
  P().StartStage(kStagePictures[0], 5, 0);
  auto* picture = P().Window()->ItemAs<QLabel>(kStagePictures[0]);
  ASSERT_NE(picture, nullptr);
  // Kept as an image of the first phase, against which later phases are compared for up to three
  // seconds.
  const QImage first = picture->pixmap().toImage();
  EXPECT_TRUE(
      arrabel::testing::PumpUntil([&] { return picture->pixmap().toImage() != first; }, std::chrono::seconds(3)));
  P().CloseProgress();
}

// Part seconds are dropped, so 59999 ms is still 0:59. Seconds have two digits, minutes are not
// padded.
TEST(Progress, ElapsedTimes) {
  const std::pair<long long, std::string> cases[] = {{0, "0:00"}, {59999, "0:59"}, {125000, "2:05"}, {600000, "10:00"}};
  for (const auto& [ms, text] : cases) EXPECT_EQ(ProgressDialog::ElapsedText(ms), text);
}

// The cancel flag outlives its window, so the printing code can still read it, and opening the
// next status window resets it. Closing without a cancel leaves it at 0.
TEST(PrintStatus, CancelStopsOnlyItsOwnPrinting) {
  EXPECT_EQ(PrintAborted(), 0);
  OpenPrintStatus();
  ASSERT_NE(PrintStatusWindow(), nullptr);
  SetPrintStatus("Printing Page 1 of 3");
  EXPECT_EQ(PrintStatusWindow()->ItemText(1226), "Printing Page 1 of 3");
  EXPECT_EQ(PrintStatusWindow()->Title(), "Printing Status");
  arrabel::testing::ClickOn(*PrintStatusWindow(), platform::IDCANCEL);
  EXPECT_TRUE(arrabel::testing::PumpUntil([] { return PrintStatusWindow() == nullptr; }));
  EXPECT_EQ(PrintAborted(), 1);
  // The next print job starts uncancelled.
  OpenPrintStatus();
  EXPECT_EQ(PrintAborted(), 0);
  ClosePrintStatus();
  EXPECT_EQ(PrintStatusWindow(), nullptr);
  EXPECT_EQ(PrintAborted(), 0);
}

}  // namespace
}  // namespace duroviv
