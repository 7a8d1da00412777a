#pragma once
// The list pane's "Find" dialog: a column of the branch, a value, up or
// down and whole word. Each "&Find Next" asks the parent (the list pane) to
// search; the dialog stays open until cancelled.

#include <string>

#include "platform/ui/Dialog.h"

namespace navigator {

class CNavigatorBranch;

enum : int {
  IDC_FIND_PROPERTY = 8000,
  IDC_FIND_VALUE = 8001,
  IDC_FIND_UP = 8005,
  IDC_FIND_WHOLE = 8006,
  IDC_FIND_DOWN = 8007,
};
// The find request the dialog sends its parent; lParam is the dialog.
inline constexpr unsigned WM_FIND_NEXT = 0x0400 + 100;

class CFindDlg : public platform::ui::Dialog {
 public:
  CFindDlg(CNavigatorBranch* context, QWidget* parent);

  // Puts the mark on the radio button of the direction.
  void ShowDirection();
  // Runs "&Find Next" as its button does.
  void FindNext() { OnOK(); }

  unsigned char direction = 1;  // 1 down, 0 up
  int column = -1;
  std::string value;
  int wholeWord = 0;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnValueChanged();
  CNavigatorBranch* context_;
  QWidget* parent_;
  bool editing_ = false;
};

}  // namespace navigator
