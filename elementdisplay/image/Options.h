#pragma once
// The display and print options of the element display: how values are
// shown, which column groups are visible and which columns the host prints.

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

namespace image {

class CElementDisplayDlg;

// The printed-column flags of the host's print, one per process.
struct PrintedColumn {
  int printed = 0;
  int linked = -1;
};
std::string& PrintedColumnText();
std::vector<PrintedColumn>& PrintedColumns();
// Reads "Printing Column Options" and rebuilds the flags and their text.
void LoadPrintedColumns();

class CDisplayOptionsDlg : public platform::ui::Dialog {
 public:
  enum : int {
    kBalanced = 1055, kFalseColour = 1022, kDescending = 1023, kHide = 1024,
    kGene = 1078, kTime = 1092, kScale = 1081, kProbeNames = 1061, kImages = 1013, kKiv = 1084,
    kPlateWell = 1085, kStatistics = 1093, kApply = 1031,
  };
  static const int kPrintedIds[14];

  explicit CDisplayOptionsDlg(CElementDisplayDlg* window);
  // Shows the dialog, creating its window on the first call.
  void ShowFor(CElementDisplayDlg* window);
  void RevertDataDisplay();
  void Apply();

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void PostNcDestroy() override {}

 private:
  CElementDisplayDlg* window_;
  bool created_ = false;
};

}  // namespace image
