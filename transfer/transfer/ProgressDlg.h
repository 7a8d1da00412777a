#pragma once
// The progress window of the long transfer work: three lines of text, a count
// or percentage, a bar and a Cancel button that only raises a flag the owner
// polls. Modeless and topmost; the owner keeps it alive by pumping events.

#include <string>

#include "platform/ui/Dialog.h"

namespace transfer {

class CTransferProgressDlg : public platform::ui::Dialog {
 public:
  enum : int {
    IDC_FILE_TEXT = 1027,
    IDC_STATUS_TEXT = 1026,
    IDC_TABLE_TEXT = 1029,
    IDC_CORNER_TEXT = 1030,
    IDC_PROGRESS = 1022,
    IDC_CANCEL = 1080,
  };
  static constexpr int kStep = 4;

  CTransferProgressDlg();
  // Creates and shows the window (no parent).
  bool Create();

  void SetTitleText(const std::string& text) { SetTitle(text); }
  void SetFileText(const std::string& text) { SetItemText(IDC_FILE_TEXT, text); }
  void SetStatusText(const std::string& text) { SetItemText(IDC_STATUS_TEXT, text); }
  void SetTableText(const std::string& text) { SetItemText(IDC_TABLE_TEXT, text); }
  void SetCornerText(const std::string& text) { SetItemText(IDC_CORNER_TEXT, text); }
  void SetRange(int low, int high);
  void SetPos(int position) { Dialog::SetPos(IDC_PROGRESS, position); }
  int GetPos() const { return Dialog::GetPos(IDC_PROGRESS); }
  void StepIt();
  void ShowCount(int n);
  void ShowPercent(int n);
  void StartClock();
  void StopClock();
  bool IsCancelled() const { return cancelled_ != 0; }
  void ClearCancel() { cancelled_ = 0; }
  int Ticks() const { return ticks_; }

 protected:
  bool OnInitDialog() override;
  void OnTimer(unsigned id) override;
  void OnCancel() override {}  // Escape or closing does not end the work

 private:
  int low_ = 0, high_ = 100;
  int ticks_ = 0;
  unsigned char cancelled_ = 0;
};

}  // namespace transfer
