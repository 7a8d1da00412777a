// The wait and progress boxes as the box program shows them, driven through
// the library's functions and looked at through the probes.

#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "dialogmanager/Pausewin.h"
#include "dialogmanager/pausewin/BoxProbe.h"
#include "platform/core/Exports.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace std::chrono_literals;
using arrabel::testing::BoxScript;
using pausewin::probe::BoxState;
using pausewin::probe::QueryBox;

namespace {

std::atomic<int> g_callbackCalls{0};
int CountCall() {
  ++g_callbackCalls;
  return 1;
}

// The harness's folder for pictures a person can look at.
std::filesystem::path ScreenshotFile(const std::string& name) {
  const char* b = std::getenv("ARRABEL_BINARY_DIR");
  std::filesystem::path dir = std::filesystem::path(b && *b ? b : ".") / "test-output";
  std::filesystem::create_directories(dir);
  std::filesystem::path file = dir / (name + ".png");
  std::filesystem::remove(file);
  return file;
}

// A picture that shows something: more than a couple of colours.
bool ShowsSomething(const std::filesystem::path& file) {
  QImage image(QString::fromStdString(file.string()));
  if (image.isNull() || image.width() < 50 || image.height() < 20) return false;
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
  return colours.size() > 3;
}

bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return done();
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The box once the library has answered a press: the first answer comes
// after the box reported the press, and the library sends its texts for the
// press before it reads that answer.
std::optional<BoxState> AfterPress() {
  if (!QueryBox()) return std::nullopt;
  return QueryBox();
}

bool ProgramEnded(int pid) {
  return Eventually([pid] { return ::kill(pid, 0) != 0 && errno == ESRCH; }, 10s);
}

class WaitBoxes : public ::testing::Test {
 protected:
  void SetUp() override { g_callbackCalls = 0; }
  void TearDown() override { pausewin::KillPausewin(); }
};

TEST_F(WaitBoxes, WaitBoxShowsItsTextAnimatesAndTakesNewTexts) {
  ASSERT_EQ(pausewin::DisplayPausewin("Loading plates...", nullptr), 1);
  std::optional<BoxState> box = QueryBox();
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->progress);
  EXPECT_TRUE(box->visible);
  EXPECT_FALSE(box->hasCancel);  // nothing was registered
  EXPECT_EQ(box->text, "Loading plates...");
  EXPECT_EQ(box->caption, "");

  // The clip keeps playing on its own.
  std::set<int> frames{box->frame};
  EXPECT_TRUE(Eventually([&] {
    if (auto b = QueryBox()) frames.insert(b->frame);
    return frames.size() >= 3;
  }));

  EXPECT_NE(pausewin::SetPausewinMessage("Reading wells\nof plate 3"), 0);
  box = QueryBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, "Reading wells\nof plate 3");
  std::filesystem::path picture = ScreenshotFile("pausewin_wait_box");
  ASSERT_TRUE(pausewin::probe::SaveBoxScreenshot(picture));
  EXPECT_TRUE(ShowsSomething(picture));

  // A request without a text keeps the text line and repaints.
  int repaints = box->repaints;
  EXPECT_NE(pausewin::SetPausewinMessage(nullptr), 0);
  box = QueryBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, "Reading wells\nof plate 3");
  EXPECT_EQ(box->repaints, repaints + 1);

  EXPECT_EQ(pausewin::KillPausewin(), 1);
  EXPECT_EQ(pausewin::probe::BoxProgramId(), 0);
  EXPECT_EQ(pausewin::probe::ShownWindows(), 0);  // the box has left the screen
}

TEST_F(WaitBoxes, LongBoxTextsShowTheirFirst259Characters) {
  std::string eAcute = "\xC3\xA9";
  std::string accented;
  for (int i = 0; i < 300; ++i) accented += eAcute;
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {std::string(400, 'x'), std::string(259, 'x')},
      {std::string(259, 'y'), std::string(259, 'y')},
      {accented, accented.substr(0, 259 * eAcute.size())},  // characters, not bytes
      {"-reverse", "-reverse"},                             // a text is never an option of the box program
      {"--cancel", "--cancel"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(pausewin::DisplayPausewin(c.text.c_str(), nullptr), 1);
    std::optional<BoxState> box = QueryBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, c.shown) << c.text.size();
    pausewin::KillPausewin();
  }
  ASSERT_EQ(pausewin::DisplayProgressDlg(std::string(400, 'p').c_str(), nullptr), 1);
  std::optional<BoxState> box = QueryBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->caption, std::string(259, 'p'));
}

TEST_F(WaitBoxes, ASecondRequestGetsWaitDialogInProgressAndTheFirstBoxStays) {
  BoxScript boxes;
  boxes.Expect("Wait Dialog in Progress.").Expect("Wait Dialog in Progress.");
  ASSERT_EQ(pausewin::DisplayPausewin("Copying plates", nullptr), 1);
  int first = pausewin::probe::BoxProgramId();
  EXPECT_EQ(pausewin::DisplayPausewin("Something else", nullptr), 0);
  EXPECT_EQ(pausewin::DisplayProgressDlg("A progress box", nullptr), 0);
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(boxes.Shown()[0].text, "Wait Dialog in Progress.");
  EXPECT_EQ(pausewin::probe::BoxProgramId(), first);
  std::optional<BoxState> box = QueryBox();
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->progress);
  EXPECT_EQ(box->text, "Copying plates");

  // A kill forgets the box at once: the next request gets a new one, from
  // the same program, and the old box is gone.
  EXPECT_EQ(pausewin::KillPausewin(), 1);
  ASSERT_EQ(pausewin::DisplayPausewin("Moving plates", nullptr), 1);
  EXPECT_EQ(pausewin::probe::BoxProgramId(), first);
  box = QueryBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, "Moving plates");
  EXPECT_EQ(pausewin::probe::ShownWindows(), 1);
}

TEST_F(WaitBoxes, EachBoxOfTheKeptProgramStartsAfreshAndAGoneProgramIsStartedAgain) {
  // What one box was left with is not the next one's.
  pausewin::EnableCancelCallback(&CountCall);
  ASSERT_EQ(pausewin::DisplayProgressDlg("Exporting", nullptr), 1);
  pausewin::SetProgressDlgRange(10);
  pausewin::AdvanceProgressDlg(4);
  pausewin::SetProgressDlgMessage("Plate 4");
  pausewin::DisableCancelCallback();
  ASSERT_TRUE(QueryBox());
  pausewin::KillPausewin();
  pausewin::EnableCancelCallback(&CountCall);
  ASSERT_EQ(pausewin::DisplayProgressDlg("Exporting again", nullptr), 1);
  std::optional<BoxState> box = QueryBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->caption, "Exporting again");
  EXPECT_EQ(box->range, 100);
  EXPECT_EQ(box->position, 0);
  EXPECT_EQ(box->percent, "");
  EXPECT_EQ(box->text, "");
  EXPECT_TRUE(box->cancelEnabled);
  pausewin::KillPausewin();
  ASSERT_EQ(pausewin::DisplayPausewin("Waiting", nullptr), 1);
  box = QueryBox();
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->progress);
  EXPECT_FALSE(box->hasCancel);
  EXPECT_EQ(box->caption, "");

  // The program ended from outside: the next box comes all the same.
  const int pid = pausewin::probe::BoxProgramId();
  ASSERT_GT(pid, 0);
  pausewin::KillPausewin();
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(ProgramEnded(pid));
  ASSERT_EQ(pausewin::DisplayPausewin("After the program went", nullptr), 1);
  EXPECT_NE(pausewin::probe::BoxProgramId(), pid);
  box = QueryBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, "After the program went");
  EXPECT_TRUE(box->visible);
}

TEST_F(WaitBoxes, WithoutABoxRequestsPostNothingAndAKillStillAnswersOne) {
  EXPECT_EQ(pausewin::SetPausewinMessage("nobody reads this"), 0);
  EXPECT_EQ(pausewin::SetProgressDlgMessage("nor this"), 0);
  EXPECT_EQ(pausewin::AdvanceProgressDlg(5), 0);
  EXPECT_EQ(pausewin::SetProgressDlgRange(50), 0);
  EXPECT_EQ(pausewin::DisableCancelCallback(), 1);
  EXPECT_EQ(pausewin::KillPausewin(), 1);
  EXPECT_EQ(pausewin::KillProgressDlg(), 1);
}

TEST_F(WaitBoxes, ProgressBoxFollowsItsRangeStepsAndMessage) {
  ASSERT_EQ(pausewin::DisplayProgressDlg("Exporting plates", nullptr), 1);
  std::optional<BoxState> box = QueryBox();
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->progress);
  EXPECT_TRUE(box->visible);
  EXPECT_EQ(box->caption, "Exporting plates");
  EXPECT_EQ(box->range, 100);
  EXPECT_EQ(box->position, 0);
  EXPECT_EQ(box->percent, "");
  EXPECT_EQ(box->text, "");
  EXPECT_TRUE(box->hasCancel);

  EXPECT_NE(pausewin::SetProgressDlgRange(10), 0);
  struct Step {
    int steps;
    const char* percent;
    int position;
  } steps[] = {{4, "40%", 4}, {4, "80%", 8}, {4, "100%", 10}};
  for (const Step& s : steps) {
    EXPECT_NE(pausewin::AdvanceProgressDlg(s.steps), 0);
    box = QueryBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->percent, s.percent);
    EXPECT_EQ(box->position, s.position);
  }
  EXPECT_NE(pausewin::SetProgressDlgMessage("Plate 10 of 10\nwriting the file"), 0);
  // A new range keeps the position; the percent follows at the next step.
  EXPECT_NE(pausewin::SetProgressDlgRange(40), 0);
  box = QueryBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, "Plate 10 of 10\nwriting the file");
  EXPECT_EQ(box->position, 10);
  EXPECT_EQ(box->range, 40);
  EXPECT_NE(pausewin::AdvanceProgressDlg(0), 0);
  box = QueryBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->percent, "25%");
  std::filesystem::path picture = ScreenshotFile("pausewin_progress_box");
  ASSERT_TRUE(pausewin::probe::SaveBoxScreenshot(picture));
  EXPECT_TRUE(ShowsSomething(picture));

  // A range of 0 leaves nothing to do, and nothing to divide by.
  pausewin::SetProgressDlgRange(0);
  pausewin::AdvanceProgressDlg(3);
  box = QueryBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->position, 0);
  EXPECT_EQ(box->percent, "100%");
}

TEST_F(WaitBoxes, ACallbackRegisteredBeforeTheBoxGetsACancelButtonThatCallsItOnce) {
  ASSERT_EQ(pausewin::EnableCancelCallback(&CountCall), 1);
  ASSERT_EQ(pausewin::DisplayPausewin("Searching", nullptr), 1);
  std::optional<BoxState> box = QueryBox();
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->hasCancel);
  EXPECT_TRUE(box->cancelEnabled);
  std::filesystem::path picture = ScreenshotFile("pausewin_wait_box_with_cancel");
  ASSERT_TRUE(pausewin::probe::SaveBoxScreenshot(picture));
  EXPECT_TRUE(ShowsSomething(picture));
  ASSERT_TRUE(pausewin::probe::PressCancel());
  EXPECT_TRUE(Eventually([] { return g_callbackCalls == 1; }));
  // The press used the registration up; the box stays until it is killed.
  ASSERT_TRUE(pausewin::probe::PressCancel());
  box = QueryBox();  // answered after the press was handled
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->visible);
  EXPECT_EQ(g_callbackCalls, 1);
}

TEST_F(WaitBoxes, DisablingTheCallbackGreysCancelAndAPressCallsNothing) {
  pausewin::EnableCancelCallback(&CountCall);
  ASSERT_EQ(pausewin::DisplayPausewin("Searching", nullptr), 1);
  EXPECT_EQ(pausewin::DisableCancelCallback(), 1);
  std::optional<BoxState> box = QueryBox();
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->hasCancel);
  EXPECT_FALSE(box->cancelEnabled);
  pausewin::EnableCancelCallback(&CountCall);  // even a new registration: the button takes no press
  ASSERT_TRUE(pausewin::probe::PressCancel());
  ASSERT_TRUE(QueryBox());
  EXPECT_EQ(g_callbackCalls, 0);
}

TEST_F(WaitBoxes, ACallbackRegisteredAfterTheBoxFindsNoCancelButton) {
  ASSERT_EQ(pausewin::DisplayPausewin("Searching", nullptr), 1);
  pausewin::EnableCancelCallback(&CountCall);
  std::optional<BoxState> box = QueryBox();
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->hasCancel);
  pausewin::probe::PressCancel();
  ASSERT_TRUE(QueryBox());
  EXPECT_EQ(g_callbackCalls, 0);
  // A kill clears the registration: the next box has no Cancel either.
  pausewin::KillPausewin();
  ASSERT_EQ(pausewin::DisplayPausewin("Searching again", nullptr), 1);
  box = QueryBox();
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->hasCancel);
}

TEST_F(WaitBoxes, ARecordSetAloneGivesCancelAndAPressShowsCancelingOperation) {
  shared::CDatabase db;  // never opened: the record set has no statement to cancel
  shared::CRecordset rs(&db);
  ASSERT_EQ(pausewin::EnableRecordsetCancel(&rs), 1);
  ASSERT_EQ(pausewin::DisplayPausewin("Searching", nullptr), 1);
  std::optional<BoxState> box = QueryBox();
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->hasCancel);
  ASSERT_TRUE(pausewin::probe::PressCancel());
  box = AfterPress();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, "Canceling operation");
  // The press cleared the registration: another press leaves a new text alone.
  pausewin::SetPausewinMessage("Still searching");
  ASSERT_TRUE(pausewin::probe::PressCancel());
  box = AfterPress();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, "Still searching");
}

TEST_F(WaitBoxes, DisablingTheRecordSetCancelClearsBothRegistrations) {
  shared::CDatabase db;
  shared::CRecordset rs(&db);
  pausewin::EnableRecordsetCancel(&rs);
  pausewin::EnableCancelCallback(&CountCall);
  pausewin::DisableRecordsetCancel();
  ASSERT_EQ(pausewin::DisplayPausewin("Installing", nullptr), 1);
  std::optional<BoxState> box = QueryBox();
  ASSERT_TRUE(box);
  EXPECT_FALSE(box->hasCancel);
}

TEST_F(WaitBoxes, ProgressCancelCallsTheCallbackThenShowsCanceling) {
  pausewin::EnableCancelCallback(&CountCall);
  ASSERT_EQ(pausewin::DisplayProgressDlg("Exporting", nullptr), 1);
  pausewin::SetProgressDlgMessage("Plate 1");
  ASSERT_TRUE(pausewin::probe::PressCancel());
  std::optional<BoxState> box;
  EXPECT_TRUE(Eventually([&] {
    box = QueryBox();
    return box && box->text == "Canceling...";
  }));
  EXPECT_EQ(g_callbackCalls, 1);
  EXPECT_TRUE(box && box->visible);
}

TEST_F(WaitBoxes, TheBoxCentresOverTheCallersWindow) {
  QWidget main;
  main.setGeometry(120, 80, 640, 480);
  main.show();
  ASSERT_TRUE(arrabel::testing::PumpUntil([&] { return main.isVisible(); }));
  ASSERT_EQ(pausewin::DisplayPausewin("Centred", &main), 1);
  std::optional<BoxState> box = QueryBox();
  ASSERT_TRUE(box);
  QRect frame = main.frameGeometry();
  EXPECT_NEAR(box->x + box->width / 2, frame.center().x(), 2);
  EXPECT_NEAR(box->y + box->height / 2, frame.center().y(), 2);
}

TEST(PausewinExports, TheTwelveFunctionsAreInTheExportTableByNameAndOrdinal) {
  platform::HMODULE module = platform::LoadLibrary("Pausewin");
  ASSERT_NE(module, nullptr);
  struct Entry {
    const char* name;
    unsigned ordinal;
    platform::FARPROC function;
  } entries[] = {
      {"DisplayPausewin", 1, platform::AsExport(platform::Guarded<&pausewin::DisplayPausewin>)},
      {"KillPausewin", 2, platform::AsExport(platform::Guarded<&pausewin::KillPausewin>)},
      {"EnableRecordsetCancel", 3, platform::AsExport(platform::Guarded<&pausewin::EnableRecordsetCancel>)},
      {"DisableRecordsetCancel", 4, platform::AsExport(platform::Guarded<&pausewin::DisableRecordsetCancel>)},
      {"EnableCancelCallback", 5, platform::AsExport(platform::Guarded<&pausewin::EnableCancelCallback>)},
      {"SetPausewinMessage", 6, platform::AsExport(platform::Guarded<&pausewin::SetPausewinMessage>)},
      {"DisplayProgressDlg", 7, platform::AsExport(platform::Guarded<&pausewin::DisplayProgressDlg>)},
      {"AdvanceProgressDlg", 8, platform::AsExport(platform::Guarded<&pausewin::AdvanceProgressDlg>)},
      {"KillProgressDlg", 9, platform::AsExport(platform::Guarded<&pausewin::KillPausewin>)},  // the very same function
      {"DisableCancelCallback", 10, platform::AsExport(platform::Guarded<&pausewin::DisableCancelCallback>)},
      {"SetProgressDlgMessage", 11, platform::AsExport(platform::Guarded<&pausewin::SetProgressDlgMessage>)},
      {"SetProgressDlgRange", 12, platform::AsExport(platform::Guarded<&pausewin::SetProgressDlgRange>)},
  };
  for (const Entry& e : entries) {
    EXPECT_EQ(platform::GetProcAddress(module, e.name), e.function) << e.name;
    EXPECT_EQ(platform::GetProcAddress(module, e.ordinal), e.function) << e.ordinal;
  }
  EXPECT_EQ(platform::GetProcAddress(module, 13u), nullptr);

  // Bound by ordinal, as the libraries bind it.
  auto display = platform::GetProcAddressAs<int(const char*, pausewin::WindowHandle)>(module, 1u);
  auto kill = platform::GetProcAddressAs<int()>(module, 9u);
  ASSERT_EQ(display("Bound by ordinal", nullptr), 1);
  std::optional<BoxState> box = QueryBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, "Bound by ordinal");
  EXPECT_EQ(kill(), 1);
  EXPECT_EQ(pausewin::probe::BoxProgramId(), 0);
}

}  // namespace
