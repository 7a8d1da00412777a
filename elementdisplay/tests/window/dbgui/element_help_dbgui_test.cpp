// F1 in the element display window, its options dialog and its group
// dialogs opens their topics of the library's help file.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <utility>
#include <vector>

#include "WindowFixture.h"
#include "elementdisplay/image/Groups.h"
#include "elementdisplay/image/Options.h"
#include "platform/ui/Help.h"
#include "testing/TestingUi.h"

namespace {

using namespace windowtest;

std::vector<std::pair<std::string, int>> g_topics;
void RecordTopic(const std::string& file, int topic) {
  g_topics.emplace_back(file, topic);
}

class DisplayHelp : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    platform::HKEY key;
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0, 0, &key),
              0);
    platform::RegSetStringValue(key, "ClientPath", "C:\\Program Files\\Arrabel");
    platform::RegCloseKey(key);
    previous_ = platform::ui::SetHelpViewer(&RecordTopic);
    g_topics.clear();
  }
  void TearDown() override {
    platform::ui::SetHelpViewer(previous_);
    WindowTest::TearDown();
  }
  // The one topic that F1 in that widget opened.
  static int TopicOfF1(QWidget& at) {
    g_topics.clear();
    // F1 in a control once a click put the focus there; in a window where its focus is.
    if (!at.isWindow() && !arrabel::testing::ClickInto(at)) return -1;
    // The list a drop-down opens at the click is closed with Escape, the focus left on it.
    if (auto* combo = qobject_cast<QComboBox*>(&at); combo && combo->view()->isVisible())
      arrabel::testing::PressKey(*QApplication::focusWidget(), Qt::Key_Escape);
    arrabel::testing::PressKey(at, Qt::Key_F1);
    if (g_topics.size() != 1) return -1;
    EXPECT_EQ(g_topics[0].first, "C:\\Program Files\\Arrabel\\Arrabel.hlp");
    return g_topics[0].second;
  }
  platform::ui::HelpViewer previous_ = nullptr;
};

TEST_F(DisplayHelp, F1InTheWindowItsOptionsAndItsGroupDialogsOpensTheirTopics) {
  Sql("DELETE FROM Cust01.tblGeneGroupDtls WHERE GeneGroupID = 6881; DELETE FROM Cust01.tblGeneGroup WHERE NumericID"
      " = 6881; INSERT INTO Cust01.tblGeneGroup (NumericID, Name, OwnerID, Shared) VALUES (6881, 'Helped', 7, 0)");
  image::CElementDisplayDlg* w = Show();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(TopicOfF1(*w), 32);
  EXPECT_EQ(TopicOfF1(*w->RowBox()), 32);
  OpenOptions(w);
  ASSERT_NE(w->OptionsDialog(), nullptr);
  EXPECT_EQ(TopicOfF1(*w->OptionsDialog()), 33);
  // A control of the options, where the focus is (its Apply is disabled until a change).
  ASSERT_NE(w->OptionsDialog()->focusWidget(), nullptr);
  EXPECT_EQ(TopicOfF1(*w->OptionsDialog()->focusWidget()), 33);

  // The group dialogs, from a selected gene cell's right-button menu.
  GrantWriteAccess({7});
  QWidget* gene = w->ScreenRow(0).cells[1];
  ASSERT_TRUE(arrabel::testing::ClickOn(*gene, Qt::ShiftModifier));
  int added = -1, created = -1;
  FromTheMenu<image::CAssignGroupDlg>(gene, "Add To Group", [&](image::CAssignGroupDlg& add) {
    added = TopicOfF1(*add.Item(image::CAssignGroupDlg::kList));
    arrabel::testing::SaveScreenshot(add, "element-display-add-to-group");
  });
  FromTheMenu<image::CNewGroupDlg>(gene, "New Group", [&](image::CNewGroupDlg& create) {
    created = TopicOfF1(create);
    arrabel::testing::SaveScreenshot(create, "element-display-new-group");
  });
  RemoveWriteAccess();
  EXPECT_EQ(added, 32);
  EXPECT_EQ(created, 32);
}

}  // namespace
