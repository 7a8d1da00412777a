/*
 * Drives two windows with progress bars through their update methods and reads back the texts and
 * bar values they show. The plain progress window adds up steps and stays hidden until it gets a
 * caption; the transfer window is told row and total outright, and a phase code picks the counters
 * that change. Transfer checks compare the whole set of texts at once, so a counter that should
 * have stayed put is checked too. Within a test the order of updates matters, because each
 * expectation builds on the state left by the one before.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QTimer>
#include <memory>

#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "testing/TestingUi.h"

namespace {

using panelry::CProgressDlg;
using panelry::CSequenceTransferStatusDlg;

// Callers dereference the result at once, so the id must be that of a progress bar in this dialog.
QProgressBar* Bar(platform::ui::Dialog& dialog, int id) {
  return dialog.ItemAs<QProgressBar>(id);
}

class ProgressWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_.setWindowTitle("Arrabel");
    parent_.setGeometry(100, 100, 640, 480);
    parent_.show();
    // Lets the show take effect before a test compares frame positions with the parent's.
    QApplication::processEvents();
  }
  // A fixture member, so it outlives the dialogs that a test body creates on it.
  QWidget parent_;
};

TEST_F(ProgressWindows, ProgressShowsItsCaptionAdvancesAndStopsAtFull) {
  CProgressDlg progress(8, &parent_);
  platform::ui::Dialog* window = progress.Window();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->isVisible());  // shown by its caption
  // The text before the first step has a blank before the sign; the computed ones, such as "37%",
  // have none.
  EXPECT_EQ(window->ItemText(panelry::IDC_PROGRESS_PERCENT), "100 %");
  EXPECT_EQ(Bar(*window, panelry::IDC_PROGRESS_BAR)->maximum(), 8);

  progress.SetCaption("Create Plates");
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->Title(), "Create Plates");
  // Centred over the window that owns it.
  const QPoint centre = window->frameGeometry().center();
  // The 30 pixels of tolerance leave room for frame and rounding differences.
  EXPECT_NEAR(centre.x(), parent_.frameGeometry().center().x(), 30);
  EXPECT_NEAR(centre.y(), parent_.frameGeometry().center().y(), 30);

  progress.SetMessage("Creating plate 3 of 8");
  // Steps add up: 1 + 2 gives position 3 of 8, which is 37.5 % and is cut to 37.
  progress.Advance(1);
  progress.Advance(2);
  EXPECT_EQ(progress.Position(), 3);
  EXPECT_EQ(Bar(*window, panelry::IDC_PROGRESS_BAR)->value(), 3);
  EXPECT_EQ(window->ItemText(panelry::IDC_PROGRESS_PERCENT), "37%");
  EXPECT_EQ(window->ItemText(panelry::IDC_PROGRESS_MESSAGE), "Creating plate 3 of 8");
  arrabel::testing::SaveScreenshot(*window, "progress_window");

  // 3 + 20 would be 23; the position stops at the range of 8.
  progress.Advance(20);
  EXPECT_EQ(progress.Position(), 8);
  EXPECT_EQ(Bar(*window, panelry::IDC_PROGRESS_BAR)->value(), 8);
  EXPECT_EQ(window->ItemText(panelry::IDC_PROGRESS_PERCENT), "100%");

  // From here on the window pointer taken above must not be used.
  progress.Close();
  EXPECT_EQ(progress.Window(), nullptr);
  progress.Advance(1);  // after Close: nothing to show, nothing breaks
}

TEST_F(ProgressWindows, AdvanceDispatchesPendingEvents) {
  CProgressDlg progress(100, &parent_);
  progress.SetCaption("Progress");
  bool ran = false;
  // A zero timer fires only when events are processed, and no event loop runs here, so Advance
  // itself has to dispatch it.
  QTimer::singleShot(0, [&ran] { ran = true; });
  progress.Advance(1);
  EXPECT_TRUE(ran);
}

TEST_F(ProgressWindows, RangesBeyondSixteenBitsKeepTheBarWithinItsLimit) {
  CProgressDlg progress(70000, &parent_);
  EXPECT_EQ(Bar(*progress.Window(), panelry::IDC_PROGRESS_BAR)->maximum(), 65535);
  // The bar's limit is 65535, but the percentage is taken from the real range: 35000 of 70000 is
  // 50 %, where 35000 of 65535 would give 53 %.
  progress.Advance(35000);
  EXPECT_EQ(progress.Window()->ItemText(panelry::IDC_PROGRESS_PERCENT), "50%");
  // The sum of 75000 passes the range, so both bar and text end at full.
  progress.Advance(40000);
  EXPECT_EQ(Bar(*progress.Window(), panelry::IDC_PROGRESS_BAR)->value(), 65535);
  EXPECT_EQ(progress.Window()->ItemText(panelry::IDC_PROGRESS_PERCENT), "100%");
}

TEST_F(ProgressWindows, ProgressWindowGoesWithItsOwner) {
  auto owner = std::make_unique<QWidget>();
  owner->show();
  CProgressDlg progress(5, owner.get());
  progress.SetCaption("Progress");
  // Deleting the owner takes the window with it while the CProgressDlg lives on; it has to notice,
  // or the Advance below would reach a deleted window.
  owner.reset();
  EXPECT_EQ(progress.Window(), nullptr);
  progress.Advance(1);
}

// Filled by position in Texts and in the expectations, so the order of the fields matters.
struct SequenceTexts {
  std::string sequenceCount, sequenceTotal, stringCount, stringTotal, percent;
  // In an expectation a negative value means that the bar is not compared.
  int bar;
};

SequenceTexts Texts(CSequenceTransferStatusDlg& d) {
  return {d.ItemText(panelry::IDC_SEQSTATUS_SEQUENCE_COUNT), d.ItemText(panelry::IDC_SEQSTATUS_SEQUENCE_TOTAL),
          d.ItemText(panelry::IDC_SEQSTATUS_STRING_COUNT),   d.ItemText(panelry::IDC_SEQSTATUS_STRING_TOTAL),
          d.ItemText(panelry::IDC_SEQSTATUS_PERCENT),        Bar(d, panelry::IDC_SEQSTATUS_BAR)->value()};
}

void ExpectTexts(CSequenceTransferStatusDlg& d, const SequenceTexts& want) {
  const SequenceTexts got = Texts(d);
  EXPECT_EQ(got.sequenceCount, want.sequenceCount);
  EXPECT_EQ(got.sequenceTotal, want.sequenceTotal);
  EXPECT_EQ(got.stringCount, want.stringCount);
  EXPECT_EQ(got.stringTotal, want.stringTotal);
  EXPECT_EQ(got.percent, want.percent);
  if (want.bar >= 0) {
    EXPECT_EQ(got.bar, want.bar);
  }
}

TEST_F(ProgressWindows, SequenceStatusFollowsBothPhasesOfATransfer) {
  auto status = std::make_unique<CSequenceTransferStatusDlg>(&parent_);
  EXPECT_TRUE(status->isVisible());
  EXPECT_EQ(status->Title(), "Sequence Transfer Status");
  ExpectTexts(*status, {"0", "0", "0", "0", "0 %", -1});

  status->SetMessage("Transferring sequences");
  EXPECT_EQ(status->ItemText(panelry::IDC_SEQSTATUS_MESSAGE), "Transferring sequences");

  // Phase 6 counts sequences. The count changes with each row, bar and percentage only on a fifth
  // or last row.
  status->UpdateProgress(6, 1, 12);  // not a fifth row: the bar stays
  ExpectTexts(*status, {"1", "12", "0", "0", "0 %", 0});
  EXPECT_EQ(Bar(*status, panelry::IDC_SEQSTATUS_BAR)->maximum(), 1000);
  // 5 * 1000 / 12 is 416 and 5 * 100 / 12 is 41, both cut down.
  status->UpdateProgress(6, 5, 12);
  ExpectTexts(*status, {"5", "12", "0", "0", "41%", 416});
  status->UpdateProgress(6, 7, 12);
  ExpectTexts(*status, {"7", "12", "0", "0", "41%", 416});
  status->UpdateProgress(6, 12, 12);  // the last row fills the bar, though 12 is no fifth row
  ExpectTexts(*status, {"12", "12", "0", "0", "100%", 1000});
  arrabel::testing::SaveScreenshot(*status, "sequence_status_sequences_done");

  status->UpdateProgress(7, 1, 9);  // the second phase starts the bar again
  EXPECT_EQ(status->Phase(), 7);
  // Only the bar goes back to 0; the percentage keeps its old text until the fifth row.
  ExpectTexts(*status, {"12", "12", "1", "9", "100%", 0});
  status->UpdateProgress(7, 5, 9);
  ExpectTexts(*status, {"12", "12", "5", "9", "55%", 555});
  status->UpdateProgress(3, 10, 20);  // another phase code moves only the bar
  ExpectTexts(*status, {"12", "12", "5", "9", "50%", 500});
  status->UpdateProgress(7, 9, 9);
  ExpectTexts(*status, {"12", "12", "9", "9", "100%", 1000});

  status->DestroyWindow();
  status.reset();
}

TEST_F(ProgressWindows, StringRowsBeforeAnySequenceRowSetOnlyTheirCount) {
  CSequenceTransferStatusDlg status(nullptr);
  // Read rather than assumed, since the bar's value before the first update is no fixed part of
  // the test.
  const int barBefore = Bar(status, panelry::IDC_SEQSTATUS_BAR)->value();
  status.UpdateProgress(7, 3, 9);
  // A phase 7 row does not become the current phase without a phase 6 row before it, and its total
  // of 9 is not shown either.
  EXPECT_EQ(status.Phase(), 0);
  ExpectTexts(status, {"0", "0", "3", "0", "0 %", barBefore});
  // A transfer without rows ends full rather than dividing by its total.
  status.UpdateProgress(6, 0, 0);
  ExpectTexts(status, {"0", "0", "3", "0", "100%", 1000});
}

}  // namespace
