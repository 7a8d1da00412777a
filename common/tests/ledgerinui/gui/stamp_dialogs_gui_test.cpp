// The change-stamp questions as real dialogs: which buttons they offer and
// what each way of closing them answers to the database layer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/Ledgerin.h"
#include "common/LedgerinUi.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Help.h"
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
  int code;  // 0: Refresh Options; else the Data Security code
  int allowOverwrite;
  int press;  // a button id, or 0 for Escape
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
        EXPECT_TRUE(arrabel::testing::ClickOn(dlg, c.press));
      else
        EXPECT_TRUE(arrabel::testing::PressKey(dlg, Qt::Key_Escape));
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
    EXPECT_TRUE(arrabel::testing::ClickOn(dlg, ledgerinui::kStampRefresh));
  });
  EXPECT_EQ(ledgerin::TimestampOptions("Cust01", "tblPlateStats", "1", 1), 1);
}

std::vector<std::pair<std::string, int>> g_help;
void RecordHelp(const std::string& file, int topic) {
  g_help.emplace_back(file, topic);
}

// F1 on the Refresh Options dialog and on one of its buttons opens topic 44
// of the application's help file; the Data Security Options dialog has no
// topic.
TEST(StampDialogs, RefreshOptionsOpensItsHelpTopicOnF1) {
  ledgerinui::InstallStampDialogs();
  const platform::ui::HelpViewer previous = platform::ui::SetHelpViewer(&RecordHelp);
  const std::string helpFile =
      (std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "Arrabel.hlp").string();
  const struct {
    int code;  // 0: Refresh Options; else the Data Security code
    std::vector<std::pair<std::string, int>> expected;
  } cases[] = {{0, {{helpFile, 44}, {helpFile, 44}}}, {ledgerin::kStampReleaseCandidate, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    g_help.clear();
    bool onButton = false;
    OnModal([&](Dialog& dlg) {
      arrabel::testing::PressKey(dlg, Qt::Key_F1);
      // Tab until a button has the focus, as the user would.
      for (int i = 0; i < 4 && !qobject_cast<QPushButton*>(dlg.focusWidget()); ++i) {
        QWidget* focus = dlg.focusWidget();
        arrabel::testing::PressKey(focus ? *focus : dlg, Qt::Key_Tab);
      }
      if (auto* button = qobject_cast<QPushButton*>(dlg.focusWidget())) {
        onButton = true;
        arrabel::testing::PressKey(*button, Qt::Key_F1);
      }
      EXPECT_TRUE(arrabel::testing::ClickOn(dlg, ledgerinui::kStampRefresh));
    });
    if (c.code == 0)
      ledgerin::TimestampOptions("Cust01", "tblPlateStats", "1", 1);
    else
      ledgerin::ConfirmDataLock("Cust01", "tblPlateStats", "1", c.code, 1);
    EXPECT_TRUE(onButton);
    EXPECT_EQ(g_help, c.expected);
  }
  platform::ui::SetHelpViewer(previous);
}

}  // namespace
