#pragma once
// The new-group and add-to-group dialogs: the genes, samples or slides of
// the selected rows of the element display put into a group.

#include <string>

#include "platform/ui/Dialog.h"

namespace image {

class CElementDisplayDlg;

class CAssignGroupDlg : public platform::ui::Dialog {
 public:
  enum : int { kList = 1028, kApply = 1031 };
  CAssignGroupDlg(const std::string& caption, int kind, CElementDisplayDlg* window);
  void Apply();

 protected:
  bool OnInitDialog() override;

 private:
  int kind_;
  std::string caption_;
  CElementDisplayDlg* window_;
};

class CNewGroupDlg : public platform::ui::Dialog {
 public:
  enum : int { kName = 1028, kApply = 1031 };
  CNewGroupDlg(const std::string& caption, int kind, CElementDisplayDlg* window);
  void Apply();

 protected:
  bool OnInitDialog() override;

 private:
  void NameEdited();
  int kind_;
  std::string caption_;
  CElementDisplayDlg* window_;
  std::string lastApplied_;
};

}  // namespace image
