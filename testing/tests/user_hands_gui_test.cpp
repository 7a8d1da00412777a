// The harness's hands: its clicks and keys act only where a user could, move
// the focus as the desktop does, and fail the test, naming the control and
// the reason, where no user could act.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Dialog.h"
#include "testing/TestingUi.h"

namespace t = arrabel::testing;
using platform::ui::Dialog;
using platform::ui::DialogTemplate;
using platform::ui::Notification;
using K = platform::ui::ControlKind;

namespace {

enum { IDC_DATE = 7901, IDC_NAME = 7902, IDC_SAVE = 7903, IDC_KEEP = 7904, IDC_TABS = 7905, IDC_KIND = 7906 };

const DialogTemplate kBatch{"Batch",
                            0,
                            0,
                            {{-1, K::Label, "Assigned"},
                             {IDC_DATE, K::Edit},
                             {-1, K::Label, "Name"},
                             {IDC_NAME, K::Edit},
                             {IDC_KEEP, K::CheckBox, "Keep"},
                             {-1, K::Label, "Kind"},
                             {IDC_KIND, K::DropDownList},
                             {IDC_TABS, K::TabControl},
                             {IDC_SAVE, K::PushButton, "Save"}}};

// A shown batch window that counts the presses of its Save button.
struct BatchWindow {
  BatchWindow() {
    dialog.OnCommand(IDC_SAVE, [this] { ++saves; });
    dialog.show();
    t::PumpUntil([this] { return dialog.isVisible(); });
  }
  Dialog dialog{kBatch};
  int saves = 0;
};

// What makes a control one no user could act on, with the failure's reason.
struct Refusal {
  const char* name;
  std::function<int(BatchWindow&)> arrange;  // returns the id to act on
  const char* reason;
};

}  // namespace

TEST(UserHands, RefuseAControlNoUserCouldReach) {
  std::unique_ptr<QFrame> cover;
  std::unique_ptr<Dialog> modal;
  const Refusal cases[] = {
      {"missing", [](BatchWindow&) { return 7999; },
       "control 7999 of platform::ui::Dialog in \"Batch\": there is no such control"},
      {"hidden",
       [](BatchWindow& w) {
         w.dialog.ShowItem(IDC_SAVE, false);
         w.dialog.ShowItem(IDC_NAME, false);
         return 0;
       },
       "it is hidden"},
      {"disabled",
       [](BatchWindow& w) {
         w.dialog.EnableItem(IDC_SAVE, false);
         w.dialog.EnableItem(IDC_NAME, false);
         return 0;
       },
       "it is disabled"},
      {"covered",
       [&](BatchWindow& w) {
         // A frame laid over the controls, as a badly placed panel would be.
         cover = std::make_unique<QFrame>(&w.dialog);
         cover->setObjectName("cover");
         cover->setGeometry(w.dialog.rect());
         cover->show();
         cover->raise();
         return 0;
       },
       "it is covered at its place by QFrame \"cover\""},
      {"behind a modal window",
       [&](BatchWindow&) {
         modal = std::make_unique<Dialog>(DialogTemplate{"Confirm", 0, 0, {{platform::IDOK, K::DefaultButton, "OK"}}});
         modal->setWindowModality(Qt::ApplicationModal);
         modal->show();
         t::PumpUntil([&] { return QApplication::activeModalWidget() == modal.get(); });
         return 0;
       },
       "its window is blocked by the modal window platform::ui::Dialog in \"Confirm\""},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    BatchWindow w;
    t::TypeInto(w.dialog, IDC_NAME, "before");
    const int id = c.arrange(w);
    const int button = id ? id : IDC_SAVE;
    const int box = id ? id : IDC_NAME;
    bool acted = true;
    EXPECT_NONFATAL_FAILURE(acted = t::ClickOn(w.dialog, button), c.reason);
    EXPECT_FALSE(acted);
    EXPECT_NONFATAL_FAILURE(acted = t::ClickInto(w.dialog, button), c.reason);
    EXPECT_FALSE(acted);
    EXPECT_NONFATAL_FAILURE(acted = t::TypeInto(w.dialog, box, "after"), c.reason);
    EXPECT_FALSE(acted);
    EXPECT_NONFATAL_FAILURE(acted = t::ClearByKeys(w.dialog, box), c.reason);
    EXPECT_FALSE(acted);
    EXPECT_EQ(w.saves, 0);
    EXPECT_EQ(w.dialog.ItemText(IDC_NAME), "before");
    modal.reset();
    cover.reset();
  }
}

// The same checks hold for a tab, a list row, a combo's item and a menu item.
TEST(UserHands, RefuseTabsRowsItemsAndMenusNoUserCouldReach) {
  BatchWindow w;
  auto* tabs = w.dialog.ItemAs<QTabBar>(IDC_TABS);
  tabs->addTab("Samples");
  tabs->addTab("Slides");
  tabs->setTabEnabled(1, false);
  bool acted = true;
  EXPECT_NONFATAL_FAILURE(acted = t::ClickTab(w.dialog, IDC_TABS, 1), "its tab 1 is disabled");
  EXPECT_FALSE(acted);
  EXPECT_NONFATAL_FAILURE(acted = t::ClickTab(w.dialog, IDC_TABS, 5), "it has no tab 5");
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_NONFATAL_FAILURE(acted = t::PickComboItem(w.dialog, IDC_KIND, "Cy5"), "it offers no item \"Cy5\"");
  EXPECT_FALSE(acted);
  EXPECT_NONFATAL_FAILURE(acted = t::ClickRow(w.dialog, IDC_NAME, 0), "it is no list");

  QMainWindow main;
  main.setWindowTitle("Arrabel");
  QMenu* file = main.menuBar()->addMenu("&File");
  int opened = 0;
  QObject::connect(file->addAction("&Open"), &QAction::triggered, [&] { ++opened; });
  file->addAction("&Print")->setEnabled(false);
  main.show();
  t::PumpUntil([&] { return main.isVisible(); });
  EXPECT_NONFATAL_FAILURE(acted = t::ClickMenu(main, {"File", "Print"}), "it is disabled");
  EXPECT_FALSE(acted);
  file->close();
  EXPECT_NONFATAL_FAILURE(acted = t::ClickMenu(main, {"File", "Close"}), "there is no such item");
  file->close();
  EXPECT_NONFATAL_FAILURE(acted = t::ClickMenu(main, {"Edit"}), "there is no such menu");
  EXPECT_EQ(opened, 0);
}

// A box that fills itself when it loses the focus is filled before the
// button's handler reads it, since the click moves the focus to the button.
TEST(UserHands, AClickOnAButtonRunsTheFocusOutOfTheBoxBefore) {
  BatchWindow w;
  std::string saved = "(not saved)";
  w.dialog.On(IDC_DATE, Notification::KillFocus, [&] {
    if (w.dialog.ItemText(IDC_DATE).empty()) w.dialog.SetItemText(IDC_DATE, "2026-01-02");
  });
  w.dialog.OnCommand(IDC_SAVE, [&] { saved = w.dialog.ItemText(IDC_DATE); });
  ASSERT_TRUE(t::ClickInto(w.dialog, IDC_DATE));
  EXPECT_EQ(w.dialog.FocusedItem(), IDC_DATE);
  ASSERT_TRUE(t::ClickOn(w.dialog, IDC_SAVE));
  EXPECT_EQ(saved, "2026-01-02");
}

// Typing goes to the focused box: a click into a box with text types on at its
// end, a Tab moves on to the next box, as a scanner's end key does.
TEST(UserHands, TypingGoesWhereTheFocusIs) {
  BatchWindow w;
  ASSERT_TRUE(t::TypeInto(w.dialog, IDC_DATE, "2026"));
  ASSERT_TRUE(t::TypeInto(w.dialog, IDC_DATE, "-01\t"));
  EXPECT_EQ(w.dialog.ItemText(IDC_DATE), "2026-01");
  EXPECT_EQ(w.dialog.FocusedItem(), IDC_NAME);
  ASSERT_TRUE(t::TypeInto(w.dialog, IDC_NAME, "B-6"));
  ASSERT_TRUE(t::TypeOver(w.dialog, IDC_NAME, "B-7"));
  EXPECT_EQ(w.dialog.ItemText(IDC_NAME), "B-7");
  ASSERT_TRUE(t::ClearByKeys(w.dialog, IDC_DATE));
  EXPECT_EQ(w.dialog.ItemText(IDC_DATE), "");
  bool acted = true;
  EXPECT_NONFATAL_FAILURE(acted = t::PressKey(*w.dialog.Item(IDC_NAME), Qt::Key_X, "x"), "the focus is in");
  EXPECT_FALSE(acted);
  EXPECT_EQ(w.dialog.ItemText(IDC_NAME), "B-7");
}

// A check box, a tab, a combo's item and a list's row answer the mouse.
TEST(UserHands, ChecksTabsItemsAndRowsAnswerTheMouse) {
  BatchWindow w;
  auto* tabs = w.dialog.ItemAs<QTabBar>(IDC_TABS);
  tabs->addTab("Samples");
  tabs->addTab("Slides");
  int chosenTab = -1;
  QObject::connect(tabs, &QTabBar::tabBarClicked, [&](int i) { chosenTab = i; });
  ASSERT_TRUE(t::ClickTab(w.dialog, IDC_TABS, 1));
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_EQ(chosenTab, 1);

  EXPECT_EQ(w.dialog.IsItemChecked(IDC_KEEP), 0);
  ASSERT_TRUE(t::ClickOn(w.dialog, IDC_KEEP));
  EXPECT_EQ(w.dialog.IsItemChecked(IDC_KEEP), 1);

  for (const char* kind : {"Cy3", "Cy5", "Both"}) w.dialog.AddString(IDC_KIND, kind);
  std::string changed;
  w.dialog.On(IDC_KIND, Notification::SelChange, [&] { changed = w.dialog.ItemText(IDC_KIND); });
  ASSERT_TRUE(t::PickComboItem(w.dialog, IDC_KIND, "Cy5"));
  EXPECT_EQ(w.dialog.ItemText(IDC_KIND), "Cy5");
  EXPECT_EQ(changed, "Cy5");
  ASSERT_TRUE(t::PickIndex(w.dialog, IDC_KIND, 2));
  EXPECT_EQ(changed, "Both");
  ASSERT_TRUE(t::PickIndex(w.dialog, IDC_TABS, 0));
  EXPECT_EQ(tabs->currentIndex(), 0);
  ASSERT_TRUE(t::ClickToCheck(w.dialog, IDC_KEEP, true));
  EXPECT_EQ(w.dialog.IsItemChecked(IDC_KEEP), 1);
  ASSERT_TRUE(t::ClickToCheck(w.dialog, IDC_KEEP, false));
  EXPECT_EQ(w.dialog.IsItemChecked(IDC_KEEP), 0);
  bool acted = true;
  EXPECT_NONFATAL_FAILURE(acted = t::ClickToCheck(w.dialog, IDC_SAVE), "it is no check box or radio button");
  EXPECT_FALSE(acted);

  QListWidget list;
  list.addItems({"plate 1", "plate 2", "plate 3"});
  list.show();
  t::PumpUntil([&] { return list.isVisible(); });
  int doubled = -1;
  QObject::connect(&list, &QListWidget::itemDoubleClicked, [&](QListWidgetItem* item) { doubled = list.row(item); });
  ASSERT_TRUE(t::ClickRow(list, 2));
  EXPECT_EQ(list.currentRow(), 2);
  ASSERT_TRUE(t::DoubleClickRow(list, 1));
  EXPECT_EQ(doubled, 1);
}

// A menu-bar item opens its menu, whose item runs; a context menu run in its
// own loop is answered from within it.
TEST(UserHands, MenusAreChosenByTheirItems) {
  QMainWindow main;
  main.setWindowTitle("Arrabel");
  QMenu* tools = main.menuBar()->addMenu("&Tools");
  QMenu* sub = tools->addMenu("&Search");
  std::string ran;
  QObject::connect(tools->addAction("&Navigator"), &QAction::triggered, [&] { ran = "navigator"; });
  QObject::connect(sub->addAction("&Genes"), &QAction::triggered, [&] { ran = "genes"; });
  auto* area = new QPushButton("area");
  area->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(area, &QWidget::customContextMenuRequested, [&](QPoint at) {
    QMenu menu;
    QObject::connect(menu.addAction("Copy"), &QAction::triggered, [&] { ran = "copy"; });
    menu.exec(area->mapToGlobal(at));
  });
  main.setCentralWidget(area);
  main.show();
  t::PumpUntil([&] { return main.isVisible(); });
  ASSERT_TRUE(t::ClickMenu(main, {"Tools", "Navigator"}));
  EXPECT_EQ(ran, "navigator");
  EXPECT_TRUE(t::PumpUntil([&] { return !tools->isVisible(); }));
  ASSERT_TRUE(t::ClickMenu(main, {"&Tools", "Search", "Genes"}));
  EXPECT_EQ(ran, "genes");
  ASSERT_TRUE(t::ClickContextMenuItem(*area, area->rect().center(), {"Copy"}));
  EXPECT_EQ(ran, "copy");
}

// Modality holds: while a modal window runs, the window behind it takes no
// click, and the modal one does.
TEST(UserHands, AModalWindowHoldsTheClicks) {
  BatchWindow w;
  Dialog confirm(DialogTemplate{"Confirm", 0, 0, {{platform::IDOK, K::DefaultButton, "OK"}}}, &w.dialog);
  bool refused = false;
  t::RunActingOnce([&] { EXPECT_EQ(confirm.DoModal(), platform::IDOK); },
                   [&] {
                     if (!confirm.isVisible()) return false;
                     EXPECT_NONFATAL_FAILURE(refused = !t::ClickOn(w.dialog, IDC_SAVE), "blocked by the modal window");
                     return t::ClickOn(confirm, platform::IDOK);
                   });
  EXPECT_TRUE(refused);
  EXPECT_EQ(w.saves, 0);
  ASSERT_TRUE(t::ClickOn(w.dialog, IDC_SAVE));
  EXPECT_EQ(w.saves, 1);
}

// The windows are shown on a screen of the users' smallest desktop.
TEST(UserHands, TheScreenIsTheSmallestDesktopsOf1024By768) {
  ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
  EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1024, 768));
}
