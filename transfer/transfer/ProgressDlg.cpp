/*
 * Shows a progress window that stays on top, with a bar, text lines and a Cancel button. The bar
 * moves either when the caller steps it or by a one-second clock, which also writes the elapsed
 * count into the corner. Cancelling only sets a flag, so the running work has to look at it and
 * stop by itself.
 */
#include "transfer/transfer/ProgressDlg.h"

#include <algorithm>
#include <cstdio>

namespace transfer {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogUnits;

constexpr unsigned kClockTimer = 1;

const platform::ui::DialogTemplate& Template() {
  static const platform::ui::DialogTemplate t{
      "",
      272,
      58,
      {
          {CTransferProgressDlg::IDC_FILE_TEXT, ControlKind::Label, "", 0, 0, DialogUnits{7, 7, 200, 9}},
          {CTransferProgressDlg::IDC_STATUS_TEXT, ControlKind::Label, "", 0, 0, DialogUnits{7, 18, 200, 9}},
          {CTransferProgressDlg::IDC_TABLE_TEXT, ControlKind::Label, "", 0, 0, DialogUnits{7, 29, 200, 9}},
          {CTransferProgressDlg::IDC_CORNER_TEXT, ControlKind::Label, "", platform::ui::AlignRight, 0,
           DialogUnits{210, 29, 55, 9}},
          {CTransferProgressDlg::IDC_PROGRESS, ControlKind::ProgressBar, "", 0, 0, DialogUnits{7, 42, 258, 10}},
          {CTransferProgressDlg::IDC_CANCEL, ControlKind::PushButton, "&Cancel", 0, 0, DialogUnits{215, 6, 50, 14}},
      }};
  return t;
}

}  // namespace

CTransferProgressDlg::CTransferProgressDlg() : Dialog(Template()) {
  // A caption bar without system menu, above the other windows.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  OnCommand(IDC_CANCEL, [this] { cancelled_ = 1; });
}

bool CTransferProgressDlg::Create() {
  if (!Dialog::Create(nullptr)) return false;
  // Qt hides a widget when its window flags change, so show() has to come after this call.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  show();
  return true;
}

bool CTransferProgressDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  SetRange(0, 100);
  return true;
}

void CTransferProgressDlg::SetRange(int low, int high) {
  // Limits are kept as short, so they must lie within -32768 to 32767; 40000 would become -25536.
  low_ = static_cast<short>(low);
  high_ = static_cast<short>(high);
  Dialog::SetRange(IDC_PROGRESS, low_, high_);
}

void CTransferProgressDlg::StepIt() {
  // With a range of 0 to 100, a next position of 105 wraps to 5, while exactly 100 stays and shows
  // a full bar.
  int next = GetPos() + kStep;
  if (next > high_) next = low_ + (next - high_);  // the bar starts over, as the common control does
  SetPos(next);
}

void CTransferProgressDlg::ShowCount(int n) { SetCornerText(std::to_string(n)); }

void CTransferProgressDlg::ShowPercent(int n) {
  char text[32];
  // Only the upper end is capped: 130 shows as 100%, a negative number as it is.
  std::snprintf(text, sizeof text, "%i%%", std::min(n, 100));
  SetCornerText(text);
}

void CTransferProgressDlg::StartClock() {
  ticks_ = 0;
  SetTimer(kClockTimer, 1000);
}

void CTransferProgressDlg::StopClock() {
  KillTimer(kClockTimer);
  SetPos(0);
}

void CTransferProgressDlg::OnTimer(unsigned id) {
  if (id != kClockTimer) return;
  StepIt();
  ++ticks_;
  // Count and percent share the corner text, so a percentage shown while the clock runs is
  // replaced at the next tick.
  ShowCount(ticks_);
}

}  // namespace transfer
