#pragma once
// The change-stamp windows as the program shows them (Refresh Options and
// Data Security Options), installed for the life of the object and answered
// as a user answers them: a click on a button of the window that comes up.

#include <gtest/gtest.h>

#include <vector>

#include "common/Ledgerin.h"
#include "common/LedgerinUi.h"
#include "dialogs/tests/support/Modal.h"
#include "testing/TestingUi.h"

namespace panelry_test {

class StampWindows {
 public:
  StampWindows() : previous_(ledgerin::SetStampDialogPresenter(nullptr)) { ledgerinui::InstallStampDialogs(); }
  ~StampWindows() { ledgerin::SetStampDialogPresenter(previous_); }
  StampWindows(const StampWindows&) = delete;
  StampWindows& operator=(const StampWindows&) = delete;

  // The next stamp window is answered with the choice's button, or with
  // Refresh when that button is not offered; its kind is recorded, and
  // whether Overwrite was offered.
  void AnswerNext(ledgerin::StampDialog::Choice choice) {
    OnNextModal([this, choice](platform::ui::Dialog& d) {
      shown.push_back(d.Title() == "Refresh Options..." ? ledgerin::StampDialog::RefreshOptions
                                                        : ledgerin::StampDialog::DataSecurityOptions);
      overwriteOffered.push_back(d.IsItemEnabled(ledgerinui::kStampOverwrite));
      const int wanted =
          choice == ledgerin::StampDialog::Overwrite ? ledgerinui::kStampOverwrite : ledgerinui::kStampRefresh;
      arrabel::testing::ClickOn(d, d.IsItemEnabled(wanted) ? wanted : ledgerinui::kStampRefresh);
    });
  }

  std::vector<ledgerin::StampDialog::Kind> shown;
  std::vector<bool> overwriteOffered;

 private:
  ledgerin::StampDialogPresenter previous_;
};

}  // namespace panelry_test
