#pragma once
// The progress window of an analysis run (seven stage rows, a bar for the
// running stage and one for the whole run) and the printing status window.
// Every operation does nothing while its window does not exist, so the
// stages run the same with or without it.

#include <QElapsedTimer>
#include <memory>
#include <string>

class QWidget;

namespace platform::ui {
class Dialog;
}

namespace duroviv {

inline constexpr int kStageCount = 7;
// The picture and time controls of the stage rows, in stage order.
inline constexpr int kStagePictures[kStageCount] = {1290, 1291, 1293, 1294, 1295, 1296, 1297};
inline constexpr int kStageTimes[kStageCount] = {1282, 1283, 1285, 1286, 1287, 1288, 1292};
// The stage numbers of the rows, as the stages pass them when they start.
enum StageRow {
  kImageProcessingRow = 0,
  kElementDetectionRow = 1,
  kBackgroundRow = 2,
  kDatabaseRow = 3,
  kElementImagesRow = 4,
  kStatisticsRow = 5,
  kQcRow = 6,
};
enum ProgressControl { kStageBar = 1289, kStagePercent = 1269, kRunBar = 1281, kRunPercent = 1272 };
// Row states: 0 running, 1 waiting, 2 failed or skipped, 3 done.
enum StageState { kRunning = 0, kWaiting = 1, kFailed = 2, kDone = 3 };

class ProgressDialog {
 public:
  static ProgressDialog& Instance();

  void OpenProgress(int stages, QWidget* owner = nullptr);
  void StartStage(int picture, int budget, int stage);
  void AdvanceStage(int ticks = 1);
  void EndStage(int picture, int timeControl);
  void SetStageState(int picture, int state);
  void EnableClose();
  void CloseProgress();
  void RefreshProgress();

  // For the tests and the shell: the window (null when closed), a row's state.
  platform::ui::Dialog* Window() const;
  int StateOf(int picture) const;
  // The time text of a duration in milliseconds ("%1d:%02d").
  static std::string ElapsedText(long long milliseconds);
  // Lets a test pretend the running stage began earlier.
  void BackdateStage(long long milliseconds) { backdate_ = milliseconds; }

 private:
  ProgressDialog() = default;
  void Blink();

  platform::ui::Dialog* window_ = nullptr;
  int budget_ = 0, done_ = 0, base_ = 0, total_ = 0;
  int stagePercent_ = -1, runPosition_ = 0;
  int running_ = 0;
  bool stageRunning_ = false, blinkPhase_ = false;
  long long backdate_ = 0;
  QElapsedTimer started_;
  int states_[kStageCount] = {1, 1, 1, 1, 1, 1, 1};
  friend class ProgressWindow;
};

// The printing status window with its Cancel button; opening it starts a
// print job, so a cancel stops only the job whose window it was pressed in.
void OpenPrintStatus(QWidget* owner = nullptr);
void SetPrintStatus(const std::string& text);
void ClosePrintStatus();
int PrintAborted();
platform::ui::Dialog* PrintStatusWindow();

}  // namespace duroviv
