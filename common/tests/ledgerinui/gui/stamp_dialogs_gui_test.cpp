// The change-stamp questions as real dialogs: which buttons they offer and
// what each way of closing them answers to the database layer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>

#include "common/Ledgerin.h"
#include "common/LedgerinUi.h"
#include "platform/ui/Dialog.h"
#include "testing/TestingUi.h"

namespace {

using platform::ui::Dialog;

// Runs `act` on the modal dialog once it is up; records what it saw.
void OnModal(std::function<void(Dialog&)> act) {
  QTimer::singleShot(0, [act] {
    auto* dlg = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    act(*dlg);
  });
}

struct Case {
  const char* name;
  int code;           // 0: Refresh Options; else the Data Security code
  int allowOverwrite;
  int press;          // a button id, or 0 for Escape
  bool overwriteEnabled;
  int expected;
};

TEST(StampDialogs, EachWayOfClosingGivesTheLayersAnswer) {
  ledgerinui::InstallStampDialogs();
  const Case cases[] = {
      {"refresh options, overwrite", 0, 1, ledgerinui::kStampOverwrite, true, 0},
      {"refresh options, refresh", 0, 1, ledgerinui::kStampRefresh, true, 1},
      {"refresh options, escape with overwrite", 0, 1, 0, true, 0},
      {"refresh options, escape without overwrite", 0, 0, 0, false, 1},
      {"candidate, overwrite", ledgerin::kStampReleaseCandidate, 1, ledgerinui::kStampOverwrite, true, 1},
      {"candidate, refresh", ledgerin::kStampReleaseCandidate, 1, ledgerinui::kStampRefresh, true, -205},
      {"candidate, escape", ledgerin::kStampReleaseCandidate, 1, 0, true, 1},
      {"candidate without overwrite, escape", ledgerin::kStampReleaseCandidate, 0, 0, false, -205},
      {"in release, escape", ledgerin::kStampInRelease, 1, 0, false, -205},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool seen = false;
    OnModal([&](Dialog& dlg) {
      seen = true;
      EXPECT_EQ(dlg.Title(), c.code == 0 ? "Refresh Options..." : "Data Security Options...");
      EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
      EXPECT_EQ(dlg.IsItemEnabled(ledgerinui::kStampOverwrite), c.overwriteEnabled);
      EXPECT_EQ(dlg.Item(ledgerinui::kStampMoreInformation) != nullptr, c.code == 0);
      if (c.code == ledgerin::kStampInRelease) {
        EXPECT_EQ(dlg.ItemText(ledgerinui::kStampMessage),
                  "The object that you wish to modify is being processed for release.\nYou must select the Refresh "
                  "Option below:");
      }
      if (c.press)
        dlg.ClickItem(c.press);
      else
        arrabel::testing::PressKey(dlg, Qt::Key_Escape);
    });
    const int got = c.code == 0 ? ledgerin::TimestampOptions("Cust01", "tblPlateStats", "1", c.allowOverwrite)
                                : ledgerin::ConfirmDataLock("Cust01", "tblPlateStats", "1", c.code, c.allowOverwrite);
    EXPECT_TRUE(seen);
    EXPECT_EQ(got, c.expected);
  }
}

TEST(StampDialogs, RefreshOptionsLooksAsExpected) {
  ledgerinui::InstallStampDialogs();
  OnModal([](Dialog& dlg) {
    arrabel::testing::SaveScreenshot(dlg, "stamp_refresh_options");
    dlg.ClickItem(ledgerinui::kStampRefresh);
  });
  EXPECT_EQ(ledgerin::TimestampOptions("Cust01", "tblPlateStats", "1", 1), 1);
}

}  // namespace
