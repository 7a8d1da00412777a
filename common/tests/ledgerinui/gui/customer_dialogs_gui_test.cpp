// The create dialog driven by its control ids: the proposed log size, an
// identifier refused while the dialog stays open, and Cancel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <vector>

#include "common/Ledgerin.h"
#include "common/LedgerinUi.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Help.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using arrabel::testing::BoxScript;
using arrabel::testing::ClickInto;
using arrabel::testing::ClickOn;
using arrabel::testing::PressKey;
using arrabel::testing::TypeInto;
using arrabel::testing::TypeOver;

namespace {

TEST(CustomerDialogs, CreateDialogProposesTheLogSizeAndKeepsOpenOnABadIdentifier) {
  ledgerinui::InstallCustomerDatabaseDialogs();
  ledgerin::SetLogonValues(7, 1, "tester", "Test User", "P0000000077");
  ledgerin::SetServerAdministrator("dbadmin", "");
  BoxScript boxes;
  boxes.Expect("DatabaseID must be 2 alphanumeric characters");
  bool checked = false;
  QTimer::singleShot(0, [&] {
    auto* dlg = dynamic_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->Title(), "Create Customer Database");
    EXPECT_EQ(dlg->ItemText(1025), "dbadmin");
    EXPECT_FALSE(dlg->IsItemEnabled(1027));
    EXPECT_TRUE(TypeOver(*dlg, 1001, "10"));
    EXPECT_EQ(dlg->ItemText(1002), "2");
    EXPECT_TRUE(TypeOver(*dlg, 1001, "100"));
    EXPECT_EQ(dlg->ItemText(1002), "25");
    EXPECT_TRUE(TypeInto(*dlg, 1003, "A"));
    EXPECT_TRUE(ClickOn(*dlg, 1));
    EXPECT_TRUE(dlg->isVisible());  // refused: still open
    checked = true;
    EXPECT_TRUE(ClickOn(*dlg, 2));
  });
  EXPECT_EQ(ledgerin::CreateCustomerDatabase(), -1);
  EXPECT_TRUE(checked);
}

std::vector<int> g_topics;
void RecordTopic(const std::string&, int topic) {
  g_topics.push_back(topic);
}

// F1 on the dialog and in one of its edits opens the dialog's help topic.
TEST(CustomerDialogs, CreateDialogOpensItsHelpTopicOnF1) {
  ledgerinui::InstallCustomerDatabaseDialogs();
  ledgerin::SetLogonValues(7, 1, "tester", "Test User", "P0000000077");
  const platform::ui::HelpViewer previous = platform::ui::SetHelpViewer(&RecordTopic);
  g_topics.clear();
  QTimer::singleShot(0, [&] {
    auto* dlg = dynamic_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    // F1 where the dialog puts the focus as it opens, then in the edit clicked into.
    EXPECT_TRUE(PressKey(*dlg, Qt::Key_F1));
    EXPECT_TRUE(ClickInto(*dlg, 1000));
    EXPECT_TRUE(PressKey(*dlg->Item(1000), Qt::Key_F1));
    EXPECT_TRUE(ClickOn(*dlg, 2));
  });
  EXPECT_EQ(ledgerin::CreateCustomerDatabase(), -1);
  platform::ui::SetHelpViewer(previous);
  EXPECT_EQ(g_topics, (std::vector<int>{39, 39}));
}

}  // namespace
