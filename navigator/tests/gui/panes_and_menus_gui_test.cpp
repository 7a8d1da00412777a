// The splitter bar between the tree and the list pane dragged as the user
// drags it, the branch menus with their greyed commands shown for real, and
// the tool bar's buttons.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <vector>

#include "navigator/navigator/Branches.h"
#include "navigator/navigator/CoolBar.h"
#include "navigator/navigator/SplitterBar.h"
#include "platform/ui/WindowMessages.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::PumpUntil;
using navigator::CSplitterBar;

// A parent 500 wide with the two panes, the bar attached.
struct Panes {
  Panes() {
    parent.resize(500, 300);
    first = new QWidget(&parent);
    second = new QWidget(&parent);
    bar = new CSplitterBar(&parent);
    parent.show();
    PumpUntil([&] { return parent.isVisible(); });
    bar->AttachPanes(first, second);
  }
  // A drag of the bar between two points of the parent.
  void Drag(int fromX, int toX) {
    EXPECT_TRUE(
        arrabel::testing::DragFrom(*bar, bar->mapFromParent(QPoint(fromX, 10)), bar->mapFromParent(QPoint(toX, 10))));
  }
  QWidget parent;
  QWidget* first;
  QWidget* second;
  CSplitterBar* bar;
};

TEST(SplitterBar, StartsAtAFifthAndIsClampedToThePanesOuterEdges) {
  Panes p;
  EXPECT_EQ(p.bar->geometry(), QRect(100, 0, CSplitterBar::kWidth, 300));
  EXPECT_EQ(p.first->geometry(), QRect(0, 0, 100, 300));
  EXPECT_EQ(p.second->geometry(), QRect(104, 0, 396, 300));
  EXPECT_EQ(p.bar->LowerLimit(), 0);
  EXPECT_EQ(p.bar->UpperLimit(), 500);

  // A drop where the drag began moves nothing.
  const QRect before = p.bar->geometry();
  const QRect firstBefore = p.first->geometry();
  p.Drag(101, 100);
  EXPECT_EQ(p.bar->geometry(), before);
  EXPECT_EQ(p.first->geometry(), firstBefore);

  struct Drop {
    int toX;
    int barX;  // where the bar lands
  };
  // The drop beyond the right edge last: the bar lands past the parent's
  // right edge there, where no hand can take it again.
  const Drop drops[] = {{250, 250}, {-40, 0}, {120, 120}, {900, 500}};
  int at = 100;
  for (const Drop& d : drops) {
    SCOPED_TRACE(d.toX);
    p.Drag(at + 1, d.toX);
    EXPECT_FALSE(p.bar->Tracking());
    EXPECT_EQ(p.bar->x(), d.barX);
    EXPECT_EQ(p.first->width(), d.barX);
    EXPECT_EQ(p.second->x(), d.barX + CSplitterBar::kWidth);
    // While dragging the band stays between the panes' outer edges.
    EXPECT_GE(p.bar->LastDragRect().left(), 0);
    EXPECT_LE(p.bar->LastDragRect().left(), 500);
    at = d.barX;
  }
}

// A window that records the commands it receives.
struct Owner : QWidget {
  Owner() {
    platform::ui::SetMessageHandler(this, platform::ui::WM_COMMAND,
                                    [this](platform::ui::WPARAM w, platform::ui::LPARAM) -> platform::ui::LRESULT {
                                      commands.push_back(static_cast<int>(w));
                                      return 0;
                                    });
  }
  std::vector<int> commands;
};

struct Entry {
  std::string text;  // "-" for a separator
  bool enabled;
  bool isDefault;
};

std::vector<Entry> Entries(const QMenu& menu) {
  std::vector<Entry> out;
  for (QAction* a : menu.actions())
    out.push_back({a->isSeparator() ? "-" : a->text().toStdString(), a->isEnabled(), menu.defaultAction() == a});
  return out;
}

bool operator==(const Entry& a, const Entry& b) {
  return a.text == b.text && a.enabled == b.enabled && a.isDefault == b.isDefault;
}
void PrintTo(const Entry& e, std::ostream* os) {
  *os << e.text << (e.enabled ? "" : " (grey)") << (e.isDefault ? " (default)" : "");
}

TEST(BranchMenus, TheTreeMenuShowsItsDefaultAndSendsTheChosenCommand) {
  navigator::BranchSet branches;
  navigator::CNavigatorBranch* designs = branches.GetBranch(0);
  ASSERT_NE(designs, nullptr);
  designs->treeCommands[32896].alwaysDisabled = true;
  Owner owner;
  std::vector<Entry> shown;
  // The user picks "&Open" in the popup once it is up.
  std::function<void()> pick = [&] {
    QMenu* menu = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
    if (!menu) {
      QTimer::singleShot(10, pick);
      return;
    }
    shown = Entries(*menu);
    EXPECT_TRUE(arrabel::testing::ChooseInMenu(*menu, {"&Open"}));
  };
  QTimer::singleShot(0, pick);
  designs->ShowBranchMenu(navigator::kTreeMenu, QPoint(40, 40), true, false, &owner, nullptr);
  EXPECT_EQ(shown, (std::vector<Entry>{{"Array Design &Info...", true, true},
                                       {"-", true, false},
                                       {"&Open", true, false},
                                       {"&Refresh Array Designs", true, false},
                                       {"&Find Array Design...", false, false}}));
  EXPECT_EQ(owner.commands, std::vector<int>{32893});
  designs->treeCommands[32896].alwaysDisabled = false;
}

TEST(BranchMenus, CommandsGreyByTheRowsSelected) {
  navigator::BranchSet branches;
  navigator::CNavigatorBranch* counts = branches.GetBranch(16);
  counts->AddListCommand(32790, "Several", nullptr, false, true);
  struct Case {
    bool rows, several;
    std::vector<Entry> menu;
  };
  const Case cases[] = {
      {false,
       false,
       {{"Array Group &Info...", false, true},
        {"-", true, false},
        {"Several", false, false},
        {"Print Grid Data...", false, false},
        {"Export Grid Data...", false, false},
        {"-", true, false}}},
      {true,
       false,
       {{"Array Group &Info...", true, true},
        {"-", true, false},
        {"Several", true, false},
        {"Print Grid Data...", true, false},
        {"Export Grid Data...", true, false},
        {"-", true, false}}},
      {true,
       true,
       {{"Array Group &Info...", false, true},
        {"-", true, false},
        {"Several", true, false},
        {"Print Grid Data...", true, false},
        {"Export Grid Data...", true, false},
        {"-", true, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + std::to_string(c.several));
    auto menu = counts->BuildBranchMenu(navigator::kListMenu, c.rows, c.several, nullptr);
    ASSERT_TRUE(menu);
    EXPECT_EQ(Entries(*menu), c.menu);
  }
  // A folder's list menu is a separator and the grid's own commands.
  auto folder = branches.GetBranch(10)->BuildBranchMenu(navigator::kListMenu, true, false, nullptr);
  EXPECT_EQ(Entries(*folder), (std::vector<Entry>{{"-", true, false},
                                                  {"Print Grid Data...", true, false},
                                                  {"Export Grid Data...", true, false},
                                                  {"-", true, false}}));
  EXPECT_FALSE(branches.GetBranch(0)->BuildBranchMenu(2, true, false, nullptr));
  EXPECT_EQ(branches.GetBranch(26), nullptr);
  EXPECT_EQ(branches.GetBranch(-1), nullptr);
  EXPECT_EQ(branches.GetBranch(11)->DefaultTreeCommand(), 32894);
}

TEST(BranchMenus, TheSortSuffixFollowsTheSortColumn) {
  navigator::BranchSet branches;
  navigator::CNavigatorBranch* b = branches.GetBranch(16);
  EXPECT_EQ(b->OrderBySuffix(), "");
  b->DefineColumn(1, true, "Count", "Kiv.Barcode", 0, 40);
  b->sortColumn = 1;
  EXPECT_EQ(b->OrderBySuffix(), " ORDER BY Kiv.Barcode ASC ");
  b->sortAscending = false;
  EXPECT_EQ(b->OrderBySuffix(), " ORDER BY Kiv.Barcode DESC ");
  EXPECT_EQ(b->columns.at(1).width, 40);
}

TEST(CoolBar, ButtonsShowTheTextBeforeALineFeedAndSendTheirCommand) {
  Owner owner;
  navigator::CNavigatorCoolBar bar(&owner);
  EXPECT_EQ(bar.ButtonSize(), QSize(39, 40));
  bar.SetButtons(8009, {32780, 0, 32790}, {"Plates", "", "Processing\nof the plate"});
  // The band: as wide as the first buttons and ten pixels higher.
  bar.CreateToolBarBand();
  EXPECT_EQ(bar.ButtonSize(), QSize(39, 40));
  EXPECT_EQ(bar.BandMinimumSize(), QSize(bar.sizeHint().width(), bar.sizeHint().height() + 10));
  bar.ResetToolBarButtons();
  EXPECT_EQ(bar.ButtonSize(), QSize(55, 52));
  EXPECT_EQ(bar.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  EXPECT_EQ(bar.iconSize(), QSize(32, 32));
  std::vector<std::string> texts;
  for (QAction* a : bar.actions()) texts.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  EXPECT_EQ(texts, (std::vector<std::string>{"Plates", "-", "Processing"}));
  // Each button shows the platform's icon of its command.
  const auto image = [](const QIcon& icon) { return icon.pixmap(32, 32).toImage(); };
  EXPECT_EQ(image(bar.actions()[0]->icon()),
            image(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation)));
  EXPECT_EQ(image(bar.actions()[2]->icon()), image(QApplication::style()->standardIcon(QStyle::SP_MediaPlay)));
  EXPECT_FALSE(image(bar.actions()[2]->icon()).isNull());
  // The band shown in a window that holds it whole, as the navigator's does.
  owner.resize(bar.sizeHint() + QSize(20, 20));
  owner.show();
  ASSERT_TRUE(arrabel::testing::PumpUntil([&] { return bar.isVisible(); }));
  ASSERT_TRUE(arrabel::testing::ClickOn(*bar.widgetForAction(bar.actions()[2])));
  EXPECT_EQ(owner.commands, std::vector<int>{32790});
}

}  // namespace
