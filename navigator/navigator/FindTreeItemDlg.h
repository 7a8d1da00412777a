#pragma once
// The "Find Tree Item" prompt: a text (blanks at its ends dropped) and
// whether it must match an item's whole label.

#include <string>

#include "platform/ui/Dialog.h"

namespace navigator {

enum : int { IDC_FIND_TEXT = 8001, IDC_FIND_WHOLE_WORD = 8006 };

class CFindTreeItemDlg : public platform::ui::Dialog {
 public:
  explicit CFindTreeItemDlg(QWidget* parent = nullptr);

  std::string text;
  int wholeWord = 0;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  void OnOK() override;

 private:
  void OnTextChanged();
  bool editing_ = false;
};

}  // namespace navigator
