/*
 * Shows how far long work has come, in two windows that are updated by the working code itself.
 * CProgressDlg owns a plain progress window and turns steps into a bar position and a percentage;
 * an adapter around it is registered when the library loads, so that code without windows can use
 * it through the platform's service. CSequenceTransferStatusDlg is its own window and follows a
 * transfer through two phases, each with a count and a total. Both repaint at once or run pending
 * events, because the work may not return to the event loop between updates.
 */
#include <QApplication>
#include <QScreen>
#include <algorithm>
#include <cstdio>

#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "platform/core/ProgressWindow.h"

namespace panelry {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;

// Items are placed as left, top, width, height: 7 + 186 leaves a margin of 7 in the width of 200.
const DialogTemplate kProgressTemplate{
    "Progress",
    200,
    52,
    {
        {IDC_PROGRESS_MESSAGE, ControlKind::Label, "", 0, 0, {7, 7, 186, 10}},
        {IDC_PROGRESS_BAR, ControlKind::ProgressBar, "", 0, 0, {7, 20, 186, 12}},
        {IDC_PROGRESS_PERCENT, ControlKind::Label, "100 %", platform::ui::AlignCenter, 0, {7, 36, 186, 10}},
    }};

// The two record rows share their columns. A count is right-aligned and ends at 108 + 40 = 148,
// just before "of" at 150, and the total starts at 166.
const DialogTemplate kSequenceStatusTemplate{
    "Sequence Transfer Status",
    220,
    104,
    {
        {IDC_STATIC, ControlKind::GroupBox, "KIVSequence", 0, 0, {7, 5, 206, 46}},
        {IDC_STATIC, ControlKind::Label, "tblSequence Records", 0, 0, {15, 19, 90, 10}},
        {IDC_SEQSTATUS_SEQUENCE_COUNT, ControlKind::Label, "0", platform::ui::AlignRight, 0, {108, 19, 40, 10}},
        {IDC_STATIC, ControlKind::Label, "of", platform::ui::AlignCenter, 0, {150, 19, 14, 10}},
        {IDC_SEQSTATUS_SEQUENCE_TOTAL, ControlKind::Label, "0", 0, 0, {166, 19, 40, 10}},
        {IDC_STATIC, ControlKind::Label, "tblSeqString Records", 0, 0, {15, 34, 90, 10}},
        {IDC_SEQSTATUS_STRING_COUNT, ControlKind::Label, "0", platform::ui::AlignRight, 0, {108, 34, 40, 10}},
        {IDC_STATIC, ControlKind::Label, "of", platform::ui::AlignCenter, 0, {150, 34, 14, 10}},
        {IDC_SEQSTATUS_STRING_TOTAL, ControlKind::Label, "0", 0, 0, {166, 34, 40, 10}},
        {IDC_SEQSTATUS_MESSAGE, ControlKind::Label, "", 0, 0, {7, 56, 206, 10}},
        {IDC_SEQSTATUS_BAR, ControlKind::ProgressBar, "", 0, 0, {7, 70, 206, 12}},
        {IDC_SEQSTATUS_PERCENT, ControlKind::Label, "0 %", platform::ui::AlignCenter, 0, {7, 86, 206, 10}},
    }};

// The progress window belongs to its CProgressDlg, which deletes it.
class ProgressWindow : public platform::ui::Dialog {
 public:
  ProgressWindow() : Dialog(kProgressTemplate) {}

 protected:
  // Left empty because Close still needs the object after DestroyWindow, in order to delete it.
  void PostNcDestroy() override {}
};

// The bar's range travels as a 16-bit value.
constexpr int kBarLimit = 65535;

// The division drops the fraction, so 2 of 3 gives "66%" and 100% appears only when part reaches
// whole. The product is formed in long long, since 30,000,000 * 100 would not fit a 32-bit int.
// whole must not be zero; both callers test for that first.
std::string Percent(long long part, long long whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%d%%", static_cast<int>(part * 100 / whole));
  return text;
}

// Puts a top-level window's centre over the parent's (the screen's without one).
void CentreOver(QWidget& window, QWidget* parent) {
  // The size must be settled before the centre is worked out from it.
  window.adjustSize();
  QRect area;
  if (parent)
    area = QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size());
  else if (QScreen* screen = QApplication::primaryScreen())
    area = screen->availableGeometry();
  if (!area.isEmpty()) window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
}

// CProgressDlg as the progress window of the libraries without windows;
// their owner handle is the owner widget.
class ProgressWindowOfDialog : public platform::ProgressWindow {
 public:
  // The owner must have been a QWidget* when it became a void*, as the cast back cannot adjust a
  // pointer of another type. Null gives a window centred on the screen.
  ProgressWindowOfDialog(int range, void* owner) : dialog_(range, static_cast<QWidget*>(owner)) {}
  void SetCaption(const std::string& text) override { dialog_.SetCaption(text); }
  void SetMessage(const std::string& text) override { dialog_.SetMessage(text); }
  void Advance(int step) override { dialog_.Advance(step); }
  void Close() override { dialog_.Close(); }

 private:
  CProgressDlg dialog_;
};

class ProgressWindowProvider : public platform::ProgressWindowService {
 public:
  std::unique_ptr<platform::ProgressWindow> Create(int range, void* owner) override {
    return std::make_unique<ProgressWindowOfDialog>(range, owner);
  }
};

// Registered when the library is loaded, as its exports are.
[[maybe_unused]] const bool kProgressWindowRegistered =
    (platform::SetProgressWindowService(std::make_shared<ProgressWindowProvider>()), true);

}  // namespace

// --- CProgressDlg ---

CProgressDlg::CProgressDlg(int range, QWidget* parent) : maximum_(range) {
  window_ = new ProgressWindow();
  window_->Create(nullptr);
  // Owned by the parent, above it, but a window of its own.
  if (parent) window_->setParent(parent, Qt::Dialog);
  // Only the bar is limited to 0..65535. maximum_ keeps the full range, so the percentage is still
  // taken from the real amount of work.
  window_->SetRange(IDC_PROGRESS_BAR, 0, std::min(std::max(range, 0), kBarLimit));
  window_->SetPos(IDC_PROGRESS_BAR, 0);
  CentreOver(*window_, parent);
}

CProgressDlg::~CProgressDlg() {
  Close();
}

platform::ui::Dialog* CProgressDlg::Window() const {
  return window_.data();
}

// The constructor does not call show(); this does, and then runs events so that the window can
// appear before the work goes on.
void CProgressDlg::SetCaption(const std::string& text) {
  if (!window_) return;
  window_->SetTitle(text);
  window_->show();
  shared::DoEvents(nullptr);
}

void CProgressDlg::SetMessage(const std::string& text) {
  if (!window_) return;
  message_ = text;
  window_->SetItemText(IDC_PROGRESS_MESSAGE, message_);
  // repaint() draws immediately, where update() would wait for the event loop.
  window_->repaint();
}

// Events run before the window test because handling them may close the window; testing first
// could leave the lines below with a null window_.
void CProgressDlg::Advance(int step) {
  shared::DoEvents(nullptr);
  if (!window_) return;
  // Keeps the position within the range: at 45 of 50, a step of 10 stops at 50 and shows "100%". A
  // negative step moves back, but not below 0.
  position_ = std::max(0, std::min(position_ + step, maximum_));
  window_->SetPos(IDC_PROGRESS_BAR, std::min(position_, kBarLimit));
  // An empty range has nothing left to do.
  percent_ = maximum_ > 0 ? Percent(position_, maximum_) : "100%";
  window_->SetItemText(IDC_PROGRESS_PERCENT, percent_);
  window_->SetItemText(IDC_PROGRESS_MESSAGE, message_);
  window_->repaint();
}

// Clearing window_ makes a second Close, including the destructor's, and later updates do nothing.
void CProgressDlg::Close() {
  if (!window_) return;
  window_->DestroyWindow();
  delete window_.data();
  window_ = nullptr;
}

// --- CSequenceTransferStatusDlg ---

CSequenceTransferStatusDlg::CSequenceTransferStatusDlg(QWidget* parent) : CBaseDlg(kSequenceStatusTemplate) {
  // A window of its own: the owner deletes the object, so the parent must not.
  Create(nullptr);
  // The parent serves only as the place to centre on.
  CentreOver(*this, parent);
  show();
  ShowTexts();
}

void CSequenceTransferStatusDlg::SetMessage(const std::string& text) {
  message_ = text;
  SetItemText(IDC_SEQSTATUS_MESSAGE, message_);
  repaint();
}

// phase_ moves from 0 to 6 to 7, and the bar restarts and the total is written only on those
// changes. Later calls in a phase update the count alone, and a 7 without a 6 before it changes
// the count but not the total.
void CSequenceTransferStatusDlg::UpdateProgress(int phase, int current, int total) {
  auto restartBar = [this] {
    // The bar counts in thousandths, ten times finer than the percentage.
    SetRange(IDC_SEQSTATUS_BAR, 0, 1000);
    SetPos(IDC_SEQSTATUS_BAR, 0);
  };
  if (phase == 6) {
    if (phase_ == 0) {
      restartBar();
      sequenceTotal_ = std::to_string(total);
      phase_ = 6;
    }
    sequenceCount_ = std::to_string(current);
  } else if (phase == 7) {
    if (phase_ == 6) {
      restartBar();
      stringTotal_ = std::to_string(total);
      phase_ = 7;
    }
    stringCount_ = std::to_string(current);
  }
  // Without a total there is no share to show until the end.
  if (current % 5 == 0 && total > 0) {
    SetPos(IDC_SEQSTATUS_BAR, static_cast<int>(static_cast<long long>(current) * 1000 / total));
    percent_ = Percent(current, total);
  }
  // The end is handled apart, since a total such as 23 is no multiple of five. It also covers 0 of
  // 0, which shows as complete.
  if (current == total) {
    SetPos(IDC_SEQSTATUS_BAR, 1000);
    percent_ = "100%";
  }
  ShowTexts();
}

void CSequenceTransferStatusDlg::ShowTexts() {
  SetItemText(IDC_SEQSTATUS_SEQUENCE_COUNT, sequenceCount_);
  SetItemText(IDC_SEQSTATUS_SEQUENCE_TOTAL, sequenceTotal_);
  SetItemText(IDC_SEQSTATUS_STRING_COUNT, stringCount_);
  SetItemText(IDC_SEQSTATUS_STRING_TOTAL, stringTotal_);
  SetItemText(IDC_SEQSTATUS_MESSAGE, message_);
  SetItemText(IDC_SEQSTATUS_PERCENT, percent_);
  repaint();
}

}  // namespace panelry
