/*
 * Shows the user how long work is going, through a seven-row progress window for an analysis run
 * and a small status window with a Cancel button for printing. ProgressDialog is one process-wide
 * object that keeps the counts and row states, and ProgressWindow is the dialog it creates and
 * draws into. The calls are meant to come as OpenProgress, then StartStage, AdvanceStage and
 * EndStage per stage, then EnableClose or CloseProgress. Each window clears the shared pointer to
 * itself when it is destroyed, so later calls find no window and return.
 */
#include "imageanalysis/duroviv/Progress.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "platform/ui/Dialog.h"

namespace duroviv {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogControl;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;

const char* const kStageLabels[kStageCount] = {"Image Processing", "Element Detection", "Background Analysis",
                                               "Database Update",  "Element Images",    "Element and Well Statistics",
                                               "QC Report"};
constexpr unsigned kBlinkTimer = 5;

DialogTemplate ProgressTemplate() {
  DialogTemplate t{"Image Analysis", 220, 190, {}};
  for (int i = 0; i < kStageCount; ++i) {
    // Rows are 14 units apart, so the seventh starts at 8 + 14 * 6 = 92 and ends at 102, just
    // above the bars at 110. An eighth row would overlap them.
    const int y = 8 + 14 * i;
    t.controls.emplace_back(kStagePictures[i], ControlKind::Label, "", 0, 0, DialogUnits{8, y, 12, 10});
    t.controls.emplace_back(platform::ui::IDC_STATIC, ControlKind::Label, kStageLabels[i], 0, 0,
                            DialogUnits{26, y, 130, 10});
    t.controls.emplace_back(kStageTimes[i], ControlKind::Label, "", platform::ui::AlignRight, 0,
                            DialogUnits{170, y, 40, 10});
  }
  t.controls.emplace_back(platform::ui::IDC_STATIC, ControlKind::Label, "Progress", 0, 0, DialogUnits{8, 110, 50, 10});
  t.controls.emplace_back(kStageBar, ControlKind::ProgressBar, "", 0, 0, DialogUnits{60, 110, 120, 10});
  t.controls.emplace_back(kStagePercent, ControlKind::Label, "", platform::ui::AlignRight, 0,
                          DialogUnits{182, 110, 28, 10});
  t.controls.emplace_back(platform::ui::IDC_STATIC, ControlKind::Label, "Completed", 0, 0, DialogUnits{8, 126, 50, 10});
  t.controls.emplace_back(kRunBar, ControlKind::ProgressBar, "", 0, 0, DialogUnits{60, 126, 120, 10});
  t.controls.emplace_back(kRunPercent, ControlKind::Label, "", platform::ui::AlignRight, 0,
                          DialogUnits{182, 126, 28, 10});
  t.controls.emplace_back(platform::IDOK, ControlKind::PushButton, "Close", platform::ui::Disabled, 0,
                          DialogUnits{160, 150, 50, 14});
  return t;
}

// The row pictures: waiting grey, running amber, failed red, done green.
QPixmap StatePicture(int state) {
  // Indexed by StageState, so the order of the colours must follow the enum's values 0 to 3.
  static const QColor colours[4] = {QColor(230, 160, 0), QColor(170, 170, 170), QColor(200, 30, 30),
                                    QColor(30, 150, 50)};
  QPixmap p(14, 14);
  p.fill(Qt::transparent);
  QPainter painter(&p);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(colours[std::clamp(state, 0, 3)]);
  painter.setPen(Qt::darkGray);
  painter.drawEllipse(1, 1, 12, 12);
  return p;
}

void ShowPicture(platform::ui::Dialog* w, int picture, int state) {
  if (auto* label = w->ItemAs<QLabel>(picture)) label->setPixmap(StatePicture(state));
}

}  // namespace

class ProgressWindow : public platform::ui::Dialog {
 public:
  explicit ProgressWindow(ProgressDialog& owner) : Dialog(ProgressTemplate()), owner_(owner) {
    // Close starts disabled and works after EnableClose. Destroying the window leads to
    // PostNcDestroy, which resets the owner's pointer.
    OnCommand(platform::IDOK, [this] { DestroyWindow(); });
  }

 protected:
  bool OnInitDialog() override {
    for (int p : kStagePictures) ShowPicture(this, p, kWaiting);
    SetTimer(kBlinkTimer, 750);
    return Dialog::OnInitDialog();
  }
  void OnTimer(unsigned id) override {
    if (id == kBlinkTimer) owner_.Blink();
  }
  void PostNcDestroy() override {
    // CloseProgress has already cleared the pointer when it destroys the window, and the pointer
    // may by then belong to a newer window, so it is reset only if it still names this one.
    if (owner_.window_ == this) owner_.window_ = nullptr;
    Dialog::PostNcDestroy();
  }

 private:
  ProgressDialog& owner_;
};

ProgressDialog& ProgressDialog::Instance() {
  static ProgressDialog dialog;
  return dialog;
}

platform::ui::Dialog* ProgressDialog::Window() const {
  return window_ && window_->IsWindow() ? window_ : nullptr;
}

int ProgressDialog::StateOf(int picture) const {
  for (int i = 0; i < kStageCount; ++i)
    if (kStagePictures[i] == picture) return states_[i];
  return -1;
}

// Minutes are not folded into hours: 65000 ms gives "1:05" and 3600000 ms gives "60:00". Negative
// durations read as "0:00".
std::string ProgressDialog::ElapsedText(long long ms) {
  const long long seconds = std::max(0LL, ms / 1000);
  char b[32];
  std::snprintf(b, sizeof b, "%1lld:%02lld", seconds / 60, seconds % 60);
  return b;
}

void ProgressDialog::OpenProgress(int stages, QWidget* owner) {
  CloseProgress();
  window_ = new ProgressWindow(*this);
  if (!window_->Create(owner)) {
    delete window_;
    window_ = nullptr;
    return;
  }
  window_->show();
  std::fill(std::begin(states_), std::end(states_), kWaiting);
  // Each stage is worth 100 points on the run bar, so seven stages make a range of 700.
  total_ = 100 * std::max(stages, 0);
  runPosition_ = 0;
  stagePercent_ = -1;
  stageRunning_ = false;
  window_->SetRange(kRunBar, 0, total_);
  window_->SetPos(kRunBar, 0);
  window_->SetItemText(kStagePercent, "");
}

void ProgressDialog::StartStage(int picture, int budget, int stage) {
  if (!Window()) return;
  budget_ = std::max(budget, 0);
  done_ = 0;
  // Points of the stages before this one. In stage 2 with a budget of 4, one tick gives 25 percent
  // and run position 225, which is 32 percent of 700.
  base_ = 100 * stage;
  window_->SetRange(kStageBar, 0, budget_);
  window_->SetPos(kStageBar, 0);
  SetStageState(picture, kRunning);
  window_->SetItemText(kStagePercent, "");
  stagePercent_ = -1;
  started_.start();
  // The clock restarts with the stage, so an offset set by BackdateStage for an earlier stage must
  // not carry over.
  backdate_ = 0;
  running_ = picture;
  stageRunning_ = true;
  blinkPhase_ = false;
}

void ProgressDialog::AdvanceStage(int ticks) {
  if (!Window()) return;
  done_ += ticks;
  window_->SetPos(kStageBar, std::min(done_, budget_));
  // A stage with a budget of zero stays at 0 percent, which avoids a division by zero.
  stagePercent_ = budget_ ? done_ * 100 / budget_ : 0;
  runPosition_ = stagePercent_ + base_;
  RefreshProgress();
  // The dialog repaints and answers during a long stage.
  QApplication::processEvents();
}

void ProgressDialog::EndStage(int picture, int timeControl) {
  if (!Window()) return;
  SetStageState(picture, kDone);
  window_->SetItemText(timeControl, ElapsedText(started_.elapsed() + backdate_));
  // Stops Blink from painting the running colours over the finished row.
  stageRunning_ = false;
}

void ProgressDialog::SetStageState(int picture, int state) {
  if (!Window() || state < 0 || state > 3) return;
  for (int i = 0; i < kStageCount; ++i)
    if (kStagePictures[i] == picture) states_[i] = state;
  ShowPicture(window_, picture, state);
}

void ProgressDialog::EnableClose() {
  if (Window()) window_->EnableItem(platform::IDOK, true);
}

void ProgressDialog::CloseProgress() {
  if (!Window()) return;
  auto* w = window_;
  // Cleared before the window goes, so calls made during its destruction already see the progress
  // window as closed.
  window_ = nullptr;
  w->DestroyWindow();
}

void ProgressDialog::RefreshProgress() {
  if (!Window()) return;
  // A negative percentage means no tick has arrived since the stage started, and the text stays
  // blank.
  window_->SetItemText(kStagePercent, stagePercent_ < 0 ? "" : std::to_string(stagePercent_) + "%");
  window_->SetPos(kRunBar, std::min(runPosition_, total_));
  window_->SetItemText(kRunPercent, total_ ? std::to_string(runPosition_ * 100 / total_) + "%" : "0%");
}

void ProgressDialog::Blink() {
  if (!Window() || !stageRunning_) return;
  blinkPhase_ = !blinkPhase_;
  // Swaps the picture alone and leaves states_ untouched, so StateOf still reports the row as
  // running during the grey phase.
  ShowPicture(window_, running_, blinkPhase_ ? kWaiting : kRunning);
}

namespace {

// Kept outside the window so the printing code can still read a cancel after the window is gone.
// OpenPrintStatus resets it.
int printAborted = 0;
platform::ui::Dialog* statusWindow = nullptr;

class PrintStatus : public platform::ui::Dialog {
 public:
  PrintStatus()
      : Dialog(DialogTemplate{"Printing Status",
                              160,
                              50,
                              {DialogControl(1226, ControlKind::ReadOnlyEdit, "", 0, 0, DialogUnits{10, 8, 137, 14}),
                               DialogControl(platform::IDCANCEL, ControlKind::PushButton, "Cancel", 0, 0,
                                             DialogUnits{55, 28, 50, 14})}}) {}

 protected:
  void OnCancel() override {
    printAborted = 1;
    DestroyWindow();
  }
  void PostNcDestroy() override {
    if (statusWindow == this) statusWindow = nullptr;
    Dialog::PostNcDestroy();
  }
};

}  // namespace

void OpenPrintStatus(QWidget* owner) {
  ClosePrintStatus();
  printAborted = 0;
  auto* w = new PrintStatus;
  if (!w->Create(owner)) {
    delete w;
    return;
  }
  w->show();
  statusWindow = w;
}

void SetPrintStatus(const std::string& text) {
  if (!statusWindow) return;
  statusWindow->SetItemText(1226, text);
  // Paints at once, since a print loop may not return to the event loop between two texts.
  statusWindow->repaint();
}

void ClosePrintStatus() {
  if (!statusWindow) return;
  auto* w = statusWindow;
  statusWindow = nullptr;
  w->DestroyWindow();
}

int PrintAborted() {
  return printAborted;
}
platform::ui::Dialog* PrintStatusWindow() {
  return statusWindow;
}

}  // namespace duroviv
