#pragma once
// A user answering the database layer's own windows, for tests outside the
// dialog library: the change-stamp questions (Refresh Options, Data Security
// Options) and the customer-database windows (Create, Delete, Edit), shown
// by the windowed layer and answered with the mouse and keys. Header only:
// the harness's library does not link the windowed layer; a test program
// that includes this links LedgerinUi.

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/Ledgerin.h"
#include "common/LedgerinUi.h"
#include "platform/ui/Dialog.h"
#include "testing/TestingUi.h"

namespace arrabel::testing {

// The layer's real windows for the life of the object; the presenters there
// before come back after it.
class LedgerinWindows {
 public:
  LedgerinWindows()
      : stamps_(ledgerin::SetStampDialogPresenter(nullptr)), customers_(ledgerin::SetCustomerDialogPresenter(nullptr)) {
    ledgerinui::InstallStampDialogs();
    ledgerinui::InstallCustomerDatabaseDialogs();
  }
  ~LedgerinWindows() {
    ledgerin::SetStampDialogPresenter(stamps_);
    ledgerin::SetCustomerDialogPresenter(customers_);
  }
  LedgerinWindows(const LedgerinWindows&) = delete;
  LedgerinWindows& operator=(const LedgerinWindows&) = delete;

 private:
  ledgerin::StampDialogPresenter stamps_;
  ledgerin::CustomerDialogPresenter customers_;
};

// The modal window up now whose title is one of titles, or null.
inline platform::ui::Dialog* ModalTitled(const std::vector<std::string>& titles) {
  auto* d = qobject_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
  if (!d || !d->isVisible()) return nullptr;
  for (const std::string& t : titles)
    if (d->Title() == t) return d;
  return nullptr;
}

// What a stamp window showed: its title, its message and whether Overwrite
// could be clicked.
struct StampWindowSeen {
  std::string title, message;
  bool overwriteOffered = false;
};

// Runs run, which brings up the stamp windows: each is answered with the
// choice's button, or Refresh where Overwrite cannot be clicked. Every
// window shown is returned.
inline std::vector<StampWindowSeen> AnswerStampWindows(const std::function<void()>& run,
                                                       ledgerin::StampDialog::Choice choice) {
  std::vector<StampWindowSeen> seen;
  RunActingOnce(run, [&] {
    platform::ui::Dialog* d = ModalTitled({"Refresh Options...", "Data Security Options..."});
    if (!d) return false;
    const bool overwrite = d->IsItemEnabled(ledgerinui::kStampOverwrite);
    seen.push_back({d->Title(), d->ItemText(ledgerinui::kStampMessage), overwrite});
    const bool wantsOverwrite = choice == ledgerin::StampDialog::Overwrite && overwrite;
    ClickOn(*d, wantsOverwrite ? ledgerinui::kStampOverwrite : ledgerinui::kStampRefresh);
    return false;  // a later one is answered too
  });
  return seen;
}

// A customer-database window: the boxes a user types over (by id), then the
// button clicked (OK or Cancel).
struct CustomerWindowAnswer {
  std::vector<std::pair<int, std::string>> typed;
  int button = platform::IDOK;
};

// What it showed as it came up: its title, the texts of its boxes (name
// 1000, identifier 1003, administrator 1025, server 1027, data path 1019)
// and whether it was still up after OK (its check refused what was typed;
// the window is then cancelled).
struct CustomerWindowSeen {
  std::string title, name, identifier, adminUser, serverLocation, dataPath;
  bool refused = false;
};

// Runs run, which brings up one customer-database window, and answers it.
inline CustomerWindowSeen AnswerCustomerWindow(const std::function<void()>& run, const CustomerWindowAnswer& answer) {
  CustomerWindowSeen seen;
  bool shown = false;
  RunActingOnce(run, [&] {
    platform::ui::Dialog* d =
        ModalTitled({"Create Customer Database", "Delete Customer Database", "Edit Customer Database"});
    if (!d) return false;
    shown = true;
    seen = {d->Title(), d->ItemText(1000), d->ItemText(1003), d->ItemText(1025), d->ItemText(1027), d->ItemText(1019)};
    for (const auto& [id, text] : answer.typed) EXPECT_TRUE(TypeOver(*d, id, text)) << id;
    EXPECT_TRUE(ClickOn(*d, answer.button));
    if (answer.button == platform::IDOK && d->isVisible()) {
      seen.refused = true;
      EXPECT_TRUE(ClickOn(*d, platform::IDCANCEL));
    }
    return true;
  });
  EXPECT_TRUE(shown) << "no customer-database window came up";
  return seen;
}

}  // namespace arrabel::testing
