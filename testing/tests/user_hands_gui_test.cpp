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
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QToolBox>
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

// Keys go where the box takes them: a box whose button holds the focus (a
// combo's arrow, which Tab reaches) is clicked into before the keys go.
TEST(UserHands, TypingIntoABoxWhoseButtonHoldsTheFocusClicksIntoItsEdit) {
  QWidget window;
  window.resize(320, 60);
  QWidget box(&window);
  box.setGeometry(10, 10, 300, 30);
  auto* layout = new QHBoxLayout(&box);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* edit = new QLineEdit;
  auto* arrow = new QPushButton("v");
  arrow->setFixedWidth(24);
  layout->addWidget(edit, 1);
  layout->addWidget(arrow);
  window.show();
  ASSERT_TRUE(t::ClickOn(*edit));
  ASSERT_TRUE(t::PressKey(*edit, Qt::Key_Tab));
  ASSERT_EQ(QApplication::focusWidget(), arrow);
  ASSERT_TRUE(t::TypeInto(box, "05K"));
  EXPECT_EQ(edit->text().toStdString(), "05K");
  ASSERT_TRUE(t::PressKey(*edit, Qt::Key_Tab));
  ASSERT_TRUE(t::ClearByKeys(box));
  EXPECT_EQ(edit->text().toStdString(), "");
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

// A tool box's item is clicked in its page, the page opened by its caption
// first; an item the page does not hold and a disabled page are refused.
TEST(UserHands, AToolBoxItemIsClickedInItsPage) {
  QToolBox box;
  std::vector<std::string> clicked;
  for (const char* group : {"Objects", "Tools"}) {
    auto* list = new QListWidget;
    for (const char* name : {"Genes", "Plates"}) {
      auto* item = new QListWidgetItem(QString("%1 %2").arg(group, name), list);
      item->setData(Qt::UserRole, QString("%1-%2").arg(name, group).toLower());
    }
    QObject::connect(list, &QListWidget::itemClicked,
                     [&clicked](QListWidgetItem* item) { clicked.push_back(item->text().toStdString()); });
    box.addItem(list, group);
  }
  box.resize(220, 320);
  box.show();
  ASSERT_TRUE(t::PumpUntil([&] { return box.isVisible(); }));
  EXPECT_TRUE(t::ClickToolBoxItem(box, 1, "Tools Plates"));  // by its text
  EXPECT_EQ(box.currentIndex(), 1);
  EXPECT_TRUE(t::ClickToolBoxItem(box, 0, "genes-objects"));  // by its key
  EXPECT_EQ(box.currentIndex(), 0);
  EXPECT_EQ(clicked, (std::vector<std::string>{"Tools Plates", "Objects Genes"}));
  bool acted = true;
  EXPECT_NONFATAL_FAILURE(acted = t::ClickToolBoxItem(box, 0, "Probes"), "it has no item \"Probes\"");
  EXPECT_FALSE(acted);
  box.setItemEnabled(1, false);
  EXPECT_NONFATAL_FAILURE(acted = t::ClickToolBoxItem(box, 1, "Tools Genes"), "its page 1 is disabled");
  EXPECT_FALSE(acted);
  EXPECT_EQ(clicked.size(), 2u);
}

namespace {

// A pad that notes the mouse and key events it is given.
class Pad : public QWidget {
 public:
  Pad() { setFocusPolicy(Qt::StrongFocus); }
  std::vector<std::string> seen;

 protected:
  void mousePressEvent(QMouseEvent* e) override { Note("press", e); }
  void mouseMoveEvent(QMouseEvent* e) override { Note("move", e); }
  void mouseReleaseEvent(QMouseEvent* e) override { Note("release", e); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { Note("double", e); }
  void keyPressEvent(QKeyEvent* e) override { NoteKey("down", e); }
  void keyReleaseEvent(QKeyEvent* e) override { NoteKey("up", e); }

 private:
  void Note(const char* what, QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    seen.push_back(std::string(what) + " " + std::to_string(p.x()) + "," + std::to_string(p.y()) +
                   (e->buttons() & Qt::LeftButton ? " left" : "") +
                   (e->modifiers() & Qt::ControlModifier ? " ctrl" : ""));
  }
  void NoteKey(const char* what, QKeyEvent* e) {
    seen.push_back(std::string("key ") + what + (e->key() == Qt::Key_Control ? " Ctrl" : " other") +
                   (e->isAutoRepeat() ? " repeated" : ""));
  }
};

}  // namespace

// A drag in its parts with Ctrl held over it, then a double click: each part
// reaches the widget at its point with the button held while it is down; a
// press where another widget covers the point is refused.
TEST(UserHands, ADragGoesInItsPartsWithTheKeyHeld) {
  QWidget window;
  window.resize(200, 200);
  auto* held = new Pad;
  held->setParent(&window);
  held->setGeometry(0, 0, 200, 200);
  Pad& pad = *held;
  // A panel laid over the pad's corner.
  auto* cover = new QFrame(&window);
  cover->setObjectName("cover");
  cover->setGeometry(150, 150, 50, 50);
  cover->raise();
  window.show();
  ASSERT_TRUE(t::PumpUntil([&] { return pad.isVisible(); }));
  ASSERT_TRUE(t::ClickAt(pad, {5, 5}));  // the pad takes the focus
  pad.seen.clear();
  EXPECT_TRUE(t::HoldKey(pad, Qt::Key_Control, Qt::ControlModifier));
  EXPECT_TRUE(t::MousePress(pad, {10, 20}, Qt::LeftButton, Qt::ControlModifier));
  EXPECT_TRUE(t::MouseMove(pad, {30, 40}, Qt::ControlModifier));
  EXPECT_TRUE(t::MouseRelease(pad, {30, 40}, Qt::LeftButton, Qt::ControlModifier));
  EXPECT_TRUE(t::LetGoKey(pad, Qt::Key_Control));
  EXPECT_TRUE(t::DoubleClickAt(pad, {50, 60}));
  EXPECT_EQ(pad.seen, (std::vector<std::string>{"key down Ctrl", "press 10,20 left ctrl", "move 30,40 left ctrl",
                                                "release 30,40 ctrl", "key up Ctrl", "press 50,60 left",
                                                "release 50,60", "double 50,60 left", "release 50,60"}));
  pad.seen.clear();
  bool acted = true;
  EXPECT_NONFATAL_FAILURE(acted = t::MousePress(pad, {160, 170}), "it is covered at its place by QFrame \"cover\"");
  EXPECT_FALSE(acted);
  EXPECT_NONFATAL_FAILURE(acted = t::DoubleClickAt(pad, {160, 170}), "it is covered at its place by QFrame \"cover\"");
  EXPECT_TRUE(pad.seen.empty());
}
