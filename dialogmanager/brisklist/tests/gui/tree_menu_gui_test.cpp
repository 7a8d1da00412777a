// The tree menu control as its container uses it: created by class id or
// ProgID, its window placed in a host, nodes built and removed, extra texts
// and tooltips, the events, and the "Loading..." text kept by its worker.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEventLoop>
#include <QImage>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dialogmanager/Brisklist.h"
#include "dialogmanager/brisklist/BrisklistCtrl.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using namespace platform::automation;
using arrabel::testing::PumpUntil;
using arrabel::testing::SaveScreenshot;
using brisklist::CBrisklistCtrl;
using brisklist::DBrisklist;
using brisklist::DBrisklistEvents;
using std::chrono::milliseconds;

class Recorder : public brisklist::BrisklistEvents {
 public:
  void RClick(std::int32_t x, std::int32_t y, std::int32_t node) override {
    log.push_back("RClick:" + std::to_string(x) + "," + std::to_string(y) + ":" + std::to_string(node));
  }
  void SelChanged(std::int32_t node) override {
    log.push_back("SelChanged:" + std::to_string(node));
    if (onSelChanged) onSelChanged(node);
  }
  void DblClick(std::int32_t node) override { log.push_back("DblClick:" + std::to_string(node)); }
  void NodeExpanding(std::int32_t node) override {
    log.push_back("NodeExpanding:" + std::to_string(node));
    if (onExpanding) onExpanding(node);
  }
  void ReadyStateChange() override { log.push_back("ReadyStateChange"); }

  std::vector<std::string> log;
  std::function<void(std::int32_t)> onExpanding;
  std::function<void(std::int32_t)> onSelChanged;
};

std::string Event(const char* name, std::int32_t node) {
  return std::string(name) + ":" + std::to_string(node);
}

// Pixels of the control's blue text (anti-aliased on white) inside rect.
int BluePixels(const QImage& image, const QRect& rect) {
  int n = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      if (!image.rect().contains(x, y)) continue;
      QColor c = image.pixelColor(x, y);
      if (c.blue() > 200 && c.red() < 160 && c.green() < 160) ++n;
    }
  }
  return n;
}

QPixmap Swatch(Qt::GlobalColor color) {
  QPixmap p(16, 16);
  p.fill(color);
  return p;
}

std::string FirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The process's threads that carry its own name. The control's worker is a
// plain thread and inherits it; Qt's threads (the pool its painting hands
// work to, which starts and ends threads as it likes) and GLib's name
// themselves, so they do not count.
int WorkerThreads() {
  const std::string own = FirstLine("/proc/self/comm");
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    if (FirstLine(task.path() / "comm") == own) ++n;
  return n;
}

// A joined thread leaves the process's list of threads a moment after the
// join returns, so an ended worker is waited for; one that never ends fails.
bool WorkerThreadsComeTo(int n) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (WorkerThreads() != n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

// A control created by class id with its window in a host, as the navigator
// places it in its left pane, and a sink on its events.
class TreeMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoCreateInstance(brisklist::kBrisklistClass, CLSCTX_INPROC_SERVER, &control), S_OK);
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(control.As(&container), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(IidOf<DBrisklistEvents>(), point.Put()), S_OK);
    ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
  }
  void TearDown() override {
    if (point) point->Unadvise(cookie);
  }

  // Makes the window in a shown host of the given size.
  CBrisklistCtrl* Show(int width = 320, int height = 220) {
    host = std::make_unique<QWidget>();
    host->resize(width, height);
    QWidget* window = nullptr;
    EXPECT_EQ(control->CreateControlWindow(host.get(), &window), S_OK);
    auto* tree = dynamic_cast<CBrisklistCtrl*>(window);
    if (!tree) return nullptr;
    tree->setGeometry(host->rect());
    host->show();
    PumpUntil([&] { return tree->isVisible(); });
    sink->log.clear();
    return tree;
  }

  std::int32_t Root(const std::string& label, std::int32_t image = -1, std::int32_t selected = -1) {
    std::int32_t node = 0;
    EXPECT_EQ(control->AddRootNode(label, image, selected, &node), S_OK);
    return node;
  }
  std::int32_t Child(std::int32_t parent, const std::string& label, std::int32_t image = -1,
                     std::int32_t selected = -1) {
    std::int32_t node = 0;
    EXPECT_EQ(control->AddChildNode(parent, label, image, selected, &node), S_OK);
    return node;
  }
  std::string Text(std::int32_t node) {
    std::string text = "unset";
    EXPECT_EQ(control->GetTreeItemText(node, &text), S_OK);
    return text;
  }
  std::int32_t Selected() {
    std::int32_t node = -1;
    EXPECT_EQ(control->GetSelectedItem(&node), S_OK);
    return node;
  }
  QImage Grab(CBrisklistCtrl* tree) {
    QApplication::processEvents();
    return tree->viewport()->grab().toImage();
  }
  QPoint Center(const QRect& r) { return r.center(); }

  // Opens a node with a click on its button, as a user does.
  void Open(CBrisklistCtrl* tree, std::int32_t node) {
    const QRect row = tree->visualRect(tree->Item(node));
    ASSERT_FALSE(row.isEmpty()) << Text(node);
    EXPECT_TRUE(
        arrabel::testing::ClickAt(*tree->viewport(), QPoint(row.left() - tree->indentation() / 2, row.center().y())));
    EXPECT_TRUE(tree->isExpanded(tree->Item(node))) << Text(node);
  }
  // The mouse as a user moves it, on the tree's viewport.
  void Click(CBrisklistCtrl* tree, QPoint pos) { EXPECT_TRUE(arrabel::testing::ClickAt(*tree->viewport(), pos)); }
  void DoubleClick(CBrisklistCtrl* tree, QPoint pos) {
    EXPECT_TRUE(arrabel::testing::DoubleClickAt(*tree->viewport(), pos));
  }
  // A right click as the window system reports it: the press, the
  // context-menu request at the same place, the release.
  void RightClick(CBrisklistCtrl* tree, QPoint pos) {
    EXPECT_TRUE(arrabel::testing::RightClickAt(*tree->viewport(), pos));
  }
  // The tooltip that a pause of the pointer there shows: the mouse moved
  // there, then the application's own wait for the tip.
  QString ShownToolTip(CBrisklistCtrl* tree, QPoint pos) {
    QToolTip::hideText();
    EXPECT_TRUE(arrabel::testing::HoverAt(*tree->viewport(), pos));
    PumpUntil([] { return QToolTip::isVisible(); });
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  }

  ComPtr<DBrisklist> control;
  ComPtr<Recorder> sink = MakeObject<Recorder>();
  ComPtr<IConnectionPoint> point;
  std::uint32_t cookie = 0;
  std::unique_ptr<QWidget> host;
};

TEST_F(TreeMenu, ANewControlHasLinesButtonsSelectionAndTooltipsButNoBorder) {
  struct Case {
    const char* name;
    bool value;
  } cases[] = {{"HasButtons", true},          {"HasLines", true}, {"LinesAtRoot", true}, {"Border", false},
               {"ShowSelectionAlways", true}, {"Scroll", true},   {"ToolTips", true},    {"SingleExpand", true},
               {"TrackSelect", true}};
  for (const Case& c : cases) {
    Variant v;
    EXPECT_EQ(GetProperty(control.Get(), c.name, &v), S_OK) << c.name;
    EXPECT_EQ(v, Variant(c.value)) << c.name;
  }
  bool lines = false;
  EXPECT_EQ(control->get_HasLines(&lines), S_OK);
  EXPECT_TRUE(lines);

  Variant ready;
  ASSERT_EQ(GetProperty(control.Get(), "ReadyState", &ready), S_OK);
  EXPECT_EQ(ready.ToInt32(), brisklist::READYSTATE_LOADING);
  QWidget parent;
  QWidget* window = nullptr;
  ASSERT_EQ(control->CreateControlWindow(&parent, &window), S_OK);
  auto* tree = dynamic_cast<CBrisklistCtrl*>(window);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(sink->log, std::vector<std::string>{"ReadyStateChange"});
  ASSERT_EQ(GetProperty(control.Get(), "ReadyState", &ready), S_OK);
  EXPECT_EQ(ready.ToInt32(), brisklist::READYSTATE_COMPLETE);
  EXPECT_TRUE(tree->rootIsDecorated());
  EXPECT_EQ(tree->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(tree->palette().color(QPalette::Base), QColor(Qt::white));
  EXPECT_EQ(Selected(), 0);  // no selection in an empty tree

  QWidget* again = nullptr;
  ASSERT_EQ(control->CreateControlWindow(&parent, &again), S_OK);
  EXPECT_EQ(again, window);
}

TEST_F(TreeMenu, TheShapingPropertiesActOnlyWhenTheWindowIsMade) {
  ASSERT_EQ(PutProperty(control.Get(), "Border", Variant(true)), S_OK);
  ASSERT_EQ(control->put_LinesAtRoot(false), S_OK);
  CBrisklistCtrl* tree = Show();
  ASSERT_NE(tree, nullptr);
  EXPECT_NE(tree->frameShape(), QFrame::NoFrame);
  EXPECT_FALSE(tree->rootIsDecorated());

  ASSERT_EQ(PutProperty(control.Get(), "LinesAtRoot", Variant(true)), S_OK);
  ASSERT_EQ(PutProperty(control.Get(), "Border", Variant(false)), S_OK);
  EXPECT_NE(tree->frameShape(), QFrame::NoFrame);
  EXPECT_FALSE(tree->rootIsDecorated());
  Variant v;
  ASSERT_EQ(GetProperty(control.Get(), "border", &v), S_OK);  // names without regard to case
  EXPECT_EQ(v, Variant(false));
  EXPECT_EQ(PutProperty(control.Get(), "ReadyState", Variant(1)), DISP_E_MEMBERNOTFOUND);

  ASSERT_EQ(PutProperty(control.Get(), "Enabled", Variant(false)), S_OK);
  EXPECT_FALSE(tree->isEnabled());
}

TEST_F(TreeMenu, LinesJoinTheNodesUnlessHasLinesIsOff) {
  for (bool lines : {true, false}) {
    ASSERT_EQ(CoCreateInstance(brisklist::kBrisklistClass, CLSCTX_INPROC_SERVER, &control), S_OK);
    ASSERT_EQ(control->put_HasLines(lines), S_OK);
    CBrisklistCtrl* tree = Show();
    ASSERT_NE(tree, nullptr);
    std::int32_t parent = Root("Designs");
    std::int32_t first = Child(parent, "Human 10K");
    Child(parent, "Mouse 5K");
    Open(tree, parent);
    // The indentation of a leaf holds nothing but the lines.
    QRect row = tree->visualRect(tree->Item(first));
    QImage shot = Grab(tree);
    int grey = 0;
    for (int y = row.top(); y <= row.bottom(); ++y) {
      for (int x = 0; x < row.left(); ++x) grey += shot.pixelColor(x, y) == QColor(128, 128, 128) ? 1 : 0;
    }
    EXPECT_EQ(grey > 0, lines) << grey;
    if (lines) SaveScreenshot(*tree, "brisklist-lines");
  }
}

// The control draws its rows itself, for speed; they must look as the
// style's own item drawing makes them, in every state a row can be in.
TEST_F(TreeMenu, RowsLookAsTheStyleDrawsThem) {
  struct Case {
    const char* name;
    int width;
    bool images;
    bool select;
    bool focus;
    std::string label;
  };
  const std::string longLabel = "A design whose name is far too long for the pane it is shown in";
  const std::vector<Case> cases = {
      {"plain", 320, false, false, false, "Human 10K"},
      {"with images", 320, true, false, false, "Human 10K"},
      {"selected", 320, true, true, false, "Human 10K"},
      {"selected with focus", 320, true, true, true, "Human 10K"},
      {"cut with an ellipsis", 140, true, false, false, longLabel},
      {"selected and cut", 140, false, true, true, longLabel},
      {"long but not cut", 320, true, false, false, "Human 10K array design, second print"},
      {"accented", 320, false, false, false,
       "\xC3\x89"
       "chantillon \xE2\x84\x96 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(CoCreateInstance(brisklist::kBrisklistClass, CLSCTX_INPROC_SERVER, &control), S_OK);
    CBrisklistCtrl* tree = Show(c.width, 160);
    ASSERT_NE(tree, nullptr);
    std::int32_t list = brisklist::ImageList_Create({Swatch(Qt::red), Swatch(Qt::green)});
    std::int32_t previous = 0;
    if (c.images) {
      ASSERT_EQ(control->SetImageList(brisklist::TVSIL_NORMAL, list, &previous), S_OK);
    }
    std::int32_t parent = Root("Designs", 0, 1);
    // Below a row of another text, whose drawing places the row's parts.
    Child(parent, "Mouse 5K", 0, 1);
    std::int32_t node = Child(parent, c.label, 0, 1);
    Open(tree, parent);
    bool ok = false;
    if (c.select) {
      ASSERT_EQ(control->SelectItem(node, &ok), S_OK);
    }
    if (c.focus) {
      // Tab, as a user brings the focus to the tree by the keyboard.
      ASSERT_TRUE(arrabel::testing::PressKey(*host, Qt::Key_Tab));
      PumpUntil([&] { return tree->hasFocus(); });
      ASSERT_TRUE(tree->hasFocus());
    }
    const QImage own = Grab(tree);
    tree->setItemDelegate(new QStyledItemDelegate(tree));
    tree->viewport()->update();
    const QImage styled = Grab(tree);
    ASSERT_EQ(own.size(), styled.size());
    int differing = 0;
    for (int y = 0; y < own.height(); ++y) {
      for (int x = 0; x < own.width(); ++x) differing += own.pixel(x, y) != styled.pixel(x, y) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
    if (differing != 0) {
      SaveScreenshot(*tree, std::string("brisklist-rows-styled-") + std::to_string(&c - cases.data()));
    }
    brisklist::ImageList_Destroy(list);
  }
}

// The vertical scroll bar of a long tree, drawn in bands, has the pixels
// the style itself gives it, wherever its slider stands.
TEST_F(TreeMenu, TheScrollBarLooksAsTheStyleDrawsIt) {
  ASSERT_EQ(CoCreateInstance(brisklist::kBrisklistClass, CLSCTX_INPROC_SERVER, &control), S_OK);
  CBrisklistCtrl* tree = Show(320, 400);
  ASSERT_NE(tree, nullptr);
  std::int32_t parent = Root("Designs", 0, 1);
  std::vector<std::string> labels;
  for (int i = 1; i <= 300; ++i) labels.push_back("Design " + std::to_string(i));
  std::int32_t first = 0;
  for (const std::string& label : labels) {
    const std::int32_t node = Child(parent, label, 0, 1);
    if (!first) first = node;
  }
  Open(tree, parent);
  Grab(tree);
  QScrollBar* bar = tree->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  ASSERT_GT(bar->height(), 2 * 64);
  ASSERT_NE(bar->style(), QApplication::style());
  // The slider where the tree opens, then dragged to the middle and past the end.
  const struct {
    const char* where;
    int dragTo;  // the y the slider is dragged to; -1 for no drag
  } places[] = {{"top", -1}, {"middle", bar->height() / 2}, {"end", bar->height() + 40}};
  for (const auto& place : places) {
    SCOPED_TRACE(place.where);
    if (place.dragTo >= 0) {
      const QPoint slider = arrabel::testing::ScrollBarPlace(*bar, QStyle::SC_ScrollBarSlider);
      ASSERT_TRUE(arrabel::testing::DragFrom(*bar, slider, QPoint(slider.x(), place.dragTo)));
    }
    EXPECT_EQ(bar->value() == bar->minimum(), place.dragTo < 0);
    EXPECT_EQ(bar->value() == bar->maximum(), place.dragTo > bar->height());
    QStyle* banded = bar->style();
    const QImage own = bar->grab().toImage();
    bar->setStyle(QApplication::style());
    const QImage stock = bar->grab().toImage();
    bar->setStyle(banded);
    ASSERT_EQ(own.size(), stock.size());
    EXPECT_TRUE(own.convertToFormat(QImage::Format_ARGB32) == stock.convertToFormat(QImage::Format_ARGB32));
  }
}

// Rows keep the height the style gives them as the tree's font and images
// change after the first layout.
TEST_F(TreeMenu, RowsAreAsHighAsTheStyleMakesThemAfterChanges) {
  struct Case {
    const char* name;
    int fontPixels;  // 0: the tree's own font
    int imageSize;   // 0: no image list
  };
  const std::vector<Case> cases = {
      {"as made", 0, 0},
      {"a larger font", 30, 0},
      {"large images", 0, 40},
      {"both", 24, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(CoCreateInstance(brisklist::kBrisklistClass, CLSCTX_INPROC_SERVER, &control), S_OK);
    CBrisklistCtrl* tree = Show();
    ASSERT_NE(tree, nullptr);
    std::int32_t parent = Root("Designs", 0, 0);
    std::int32_t node = Child(parent, "Human 10K", 0, 0);
    Open(tree, parent);
    Grab(tree);  // the first layout, at the size as made
    std::int32_t list = 0;
    if (c.imageSize > 0) {
      QPixmap big(c.imageSize, c.imageSize);
      big.fill(Qt::green);
      list = brisklist::ImageList_Create({big});
      std::int32_t previous = 0;
      ASSERT_EQ(control->SetImageList(brisklist::TVSIL_NORMAL, list, &previous), S_OK);
    }
    if (c.fontPixels > 0) {
      QFont font = tree->font();
      font.setPixelSize(c.fontPixels);
      tree->setFont(font);
    }
    Grab(tree);
    const int own = tree->visualRect(tree->Item(node)).height();
    tree->setItemDelegate(new QStyledItemDelegate(tree));
    Grab(tree);
    EXPECT_EQ(own, tree->visualRect(tree->Item(node)).height());
    if (c.imageSize > 0) {
      EXPECT_GE(own, c.imageSize);
    }
    if (list != 0) brisklist::ImageList_Destroy(list);
  }
}

TEST_F(TreeMenu, TheControlIsCreatedByItsProgIdOnceItsClassIsRegistered) {
  ASSERT_EQ(BrisklistRegisterServer(), S_OK);
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID("Quorvane.BrisklistCtrl.1", &clsid), S_OK);
  EXPECT_EQ(clsid, brisklist::kBrisklistClass);
  ASSERT_EQ(CLSIDFromProgID("Quorvane.BrisklistCtrl", &clsid), S_OK);  // through CurVer
  EXPECT_EQ(clsid, brisklist::kBrisklistClass);

  ComPtr<IDispatch> byProgId;
  ASSERT_EQ(CreateObject("Quorvane.BrisklistCtrl.1", &byProgId), S_OK);
  ComPtr<DBrisklist> typed;
  ASSERT_EQ(byProgId.As(&typed), S_OK);
  EXPECT_NE(typed.Get(), control.Get());  // a control of its own

  ASSERT_EQ(BrisklistUnregisterServer(), S_OK);
  EXPECT_EQ(CLSIDFromProgID("Quorvane.BrisklistCtrl.1", &clsid), CO_E_CLASSSTRING);
}

TEST_F(TreeMenu, NodesAreAddedUnderTheirParentsAndRemovedWithTheirDescendants) {
  std::int32_t early = 7;
  ASSERT_EQ(control->AddRootNode("Too early", -1, -1, &early), S_OK);
  EXPECT_EQ(early, 0);  // no window yet

  CBrisklistCtrl* tree = Show();
  ASSERT_NE(tree, nullptr);
  std::int32_t designs = Root("Designs");
  std::int32_t groups = Root("Groups");
  std::int32_t d1 = Child(designs, "Design 1");
  std::int32_t d2 = Child(designs, "Design 2");
  std::int32_t d1a = Child(d1, "Slide A");
  std::int32_t atRoot = Child(0, "Searches");  // no parent: a root
  for (std::int32_t n : {designs, groups, d1, d2, d1a, atRoot}) EXPECT_GT(n, 0);
  EXPECT_EQ(Child(999999, "Orphan"), 0);

  ASSERT_EQ(tree->model()->rowCount(), 3);
  EXPECT_EQ(tree->model()->index(2, 0), tree->Item(atRoot));  // last under the root
  EXPECT_EQ(tree->Item(d2).parent(), tree->Item(designs));
  EXPECT_EQ(tree->Item(d2).row(), 1);
  EXPECT_EQ(Text(d1a), "Slide A");
  EXPECT_EQ(Text(999999), "");

  // Labels are cut to 255 characters, counted as characters.
  std::string longLabel;
  for (int i = 0; i < 300; ++i) longLabel += "\xC3\xA9";  // é
  std::string cut = Text(Root(longLabel));
  EXPECT_EQ(QString::fromStdString(cut).size(), 255);

  // Late-bound, as a script container calls it.
  Variant node;
  ASSERT_EQ(
      CallMethod(control.Get(), "AddChildNode", {Variant(groups), Variant("Group 1"), Variant(-1), Variant(-1)}, &node),
      S_OK);
  Variant text;
  ASSERT_EQ(CallMethod(control.Get(), "GetTreeItemText", {node}, &text), S_OK);
  EXPECT_EQ(text.ToString(), "Group 1");
  EXPECT_EQ(CallMethod(control.Get(), "AddRootNode", {Variant("x")}, &node), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(CallMethod(control.Get(), "SelectItem", {Variant("not a node")}, &node), DISP_E_TYPEMISMATCH);

  bool deleted = false;
  ASSERT_EQ(control->DeleteItem(d1, &deleted), S_OK);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(Text(d1), "");
  EXPECT_EQ(Text(d1a), "");  // the descendant went with it
  EXPECT_EQ(tree->model()->rowCount(tree->Item(designs)), 1);
  ASSERT_EQ(control->DeleteItem(d1a, &deleted), S_OK);
  EXPECT_FALSE(deleted);
  Variant result;
  ASSERT_EQ(CallMethod(control.Get(), "DeleteItem", {Variant(d2)}, &result), S_OK);
  EXPECT_EQ(result, Variant(true));
  EXPECT_EQ(Text(designs), "Designs");
}

// Removing a node moves its later siblings up: each is found, drawn, hit and
// selected in its new place.
TEST_F(TreeMenu, SiblingsOfARemovedNodeTakeTheirNewPlaces) {
  struct Case {
    const char* name;
    std::vector<int> removed;  // positions among the five, in turn
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {"the first", {0}, {"B", "C", "D", "E"}}, {"one in the middle", {2}, {"A", "B", "D", "E"}},
      {"the last", {4}, {"A", "B", "C", "D"}},  {"the first, then the new first", {0, 1}, {"C", "D", "E"}},
      {"every other", {1, 3}, {"A", "C", "E"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(CoCreateInstance(brisklist::kBrisklistClass, CLSCTX_INPROC_SERVER, &control), S_OK);
    CBrisklistCtrl* tree = Show(320, 300);
    ASSERT_NE(tree, nullptr);
    std::int32_t parent = Root("Designs");
    std::vector<std::int32_t> nodes;
    for (const char* label : {"A", "B", "C", "D", "E"}) nodes.push_back(Child(parent, label));
    std::int32_t grandchild = Child(nodes[2], "C1");
    Open(tree, parent);
    for (int at : c.removed) {
      bool deleted = false;
      ASSERT_EQ(control->DeleteItem(nodes[static_cast<std::size_t>(at)], &deleted), S_OK);
      EXPECT_TRUE(deleted);
    }
    Grab(tree);
    const QModelIndex folder = tree->Item(parent);
    ASSERT_EQ(tree->model()->rowCount(folder), static_cast<int>(c.left.size()));
    int previousTop = tree->visualRect(folder).top();
    for (int row = 0; row < static_cast<int>(c.left.size()); ++row) {
      const QModelIndex index = tree->model()->index(row, 0, folder);
      const std::int32_t node = tree->Handle(index);
      ASSERT_NE(node, 0) << row;
      EXPECT_EQ(Text(node), c.left[static_cast<std::size_t>(row)]) << row;
      EXPECT_EQ(tree->Item(node), index) << row;
      EXPECT_EQ(tree->Item(node).parent(), folder) << row;
      const QRect label = tree->LabelRect(node);
      EXPECT_GT(label.top(), previousTop) << row;
      previousTop = label.top();
      std::int32_t hit = 0;
      EXPECT_EQ(tree->HitTest(Center(label), &hit), CBrisklistCtrl::Hit::Label) << row;
      EXPECT_EQ(hit, node) << row;
      bool ok = false;
      ASSERT_EQ(control->SelectItem(node, &ok), S_OK);
      EXPECT_TRUE(ok);
      EXPECT_EQ(Selected(), node) << row;
    }
    const bool cGone = std::find(c.left.begin(), c.left.end(), "C") == c.left.end();
    EXPECT_EQ(Text(grandchild), cGone ? "" : "C1");
  }
}

TEST_F(TreeMenu, NodesShowTheirImagesAndTheIconTooltipNamesTheImage) {
  CBrisklistCtrl* tree = Show();
  ASSERT_NE(tree, nullptr);
  std::int32_t list =
      brisklist::ImageList_Create({Swatch(Qt::red), Swatch(Qt::green), Swatch(Qt::darkYellow), Swatch(Qt::magenta)});
  std::int32_t other = brisklist::ImageList_Create({Swatch(Qt::cyan)});
  std::int32_t previous = -1;
  ASSERT_EQ(control->SetImageList(brisklist::TVSIL_NORMAL, other, &previous), S_OK);
  EXPECT_EQ(previous, 0);
  ASSERT_EQ(control->SetImageList(brisklist::TVSIL_NORMAL, list, &previous), S_OK);
  EXPECT_EQ(previous, other);
  ASSERT_EQ(control->SetImageList(brisklist::TVSIL_STATE, other, &previous), S_OK);
  EXPECT_EQ(previous, 0);

  std::int32_t imaged = Root("Imaged", 1, 2);
  std::int32_t plain = Root("Plain", -1, 3);  // one index -1: no images set
  QImage shot = Grab(tree);
  EXPECT_EQ(shot.pixelColor(Center(tree->IconRect(imaged))), QColor(Qt::green));
  EXPECT_EQ(shot.pixelColor(Center(tree->IconRect(plain))), QColor(Qt::red));  // image 0, as for any node

  EXPECT_EQ(ShownToolTip(tree, Center(tree->IconRect(imaged))), "Image : 1");
  EXPECT_EQ(tree->ToolTipAt(Center(tree->IconRect(plain))), "Image : 0");
  EXPECT_EQ(tree->ToolTipAt(Center(tree->LabelRect(imaged))), "");            // a whole label needs no tip
  EXPECT_EQ(tree->ToolTipAt(QPoint(5, tree->viewport()->height() - 3)), "");  // below the nodes

  bool ok = false;
  ASSERT_EQ(control->SelectItem(imaged, &ok), S_OK);
  shot = Grab(tree);
  EXPECT_EQ(shot.pixelColor(Center(tree->IconRect(imaged))), QColor(Qt::darkYellow));  // the selected image
  SaveScreenshot(*tree, "brisklist-images");
  brisklist::ImageList_Destroy(list);
  brisklist::ImageList_Destroy(other);
}

// A folder's rows added in one call, as the navigator loads a folder: the
// nodes that one call a row gives, in the same order, with the same texts
// and images, under an open parent, and no event on the way.
TEST_F(TreeMenu, NodesAddedTogetherAreTheNodesAddedOneByOne) {
  std::vector<std::int32_t> early = {7};
  ASSERT_EQ(control->AddChildNodes(0, {"Too early"}, -1, -1, &early), S_OK);
  EXPECT_TRUE(early.empty());  // no window yet

  CBrisklistCtrl* tree = Show(320, 400);
  ASSERT_NE(tree, nullptr);
  std::int32_t list = brisklist::ImageList_Create({Swatch(Qt::red), Swatch(Qt::green), Swatch(Qt::blue)});
  std::int32_t previous = 0;
  ASSERT_EQ(control->SetImageList(brisklist::TVSIL_NORMAL, list, &previous), S_OK);
  const std::vector<std::string> labels = {"Design 1", "", "Design 3", std::string(300, 'x'), "Design 1"};
  struct Case {
    const char* name;
    std::int32_t image, selected;
    Qt::GlobalColor shown;  // a node not selected shows its image
    const char* tip;
  };
  std::int32_t highest = 0;
  for (const Case& c :
       {Case{"both images", 1, 2, Qt::green, "Image : 1"}, Case{"one index -1", -1, 2, Qt::red, "Image : 0"},
        Case{"beyond the list", 5, 1, Qt::white, "Image : 5"}}) {
    SCOPED_TRACE(c.name);
    std::int32_t single = Root("One by one");
    std::int32_t together = Root("Together");
    // Open while still empty, which only the container can do: an empty
    // node shows no button to click.
    tree->expandItem(tree->Item(single));
    tree->expandItem(tree->Item(together));
    std::vector<std::int32_t> one;
    for (const std::string& label : labels) one.push_back(Child(single, label, c.image, c.selected));
    sink->log.clear();
    std::vector<std::int32_t> nodes;
    ASSERT_EQ(control->AddChildNodes(together, labels, c.image, c.selected, &nodes), S_OK);
    EXPECT_TRUE(sink->log.empty());
    ASSERT_EQ(nodes.size(), labels.size());
    ASSERT_EQ(tree->model()->rowCount(tree->Item(together)), static_cast<int>(labels.size()));
    QImage shot = Grab(tree);
    for (std::size_t i = 0; i < labels.size(); ++i) {
      EXPECT_GT(nodes[i], highest);  // new handles, never one handed out before
      highest = std::max(highest, nodes[i]);
      EXPECT_EQ(Text(nodes[i]), Text(one[i])) << i;
      EXPECT_EQ(tree->model()->index(static_cast<int>(i), 0, tree->Item(together)), tree->Item(nodes[i])) << i;
      for (std::int32_t n : {nodes[i], one[i]}) {
        EXPECT_EQ(shot.pixelColor(Center(tree->IconRect(n))), QColor(c.shown)) << i;
        EXPECT_EQ(tree->ToolTipAt(Center(tree->IconRect(n))), c.tip) << i;
      }
    }
    for (std::int32_t n : one) highest = std::max(highest, n);
    // They go with their parent as any node does.
    bool deleted = false;
    ASSERT_EQ(control->DeleteItem(together, &deleted), S_OK);
    ASSERT_TRUE(deleted);
    for (std::int32_t n : nodes) EXPECT_EQ(Text(n), "");
    ASSERT_EQ(control->DeleteItem(single, &deleted), S_OK);
  }

  std::vector<std::int32_t> nodes = {7};
  ASSERT_EQ(control->AddChildNodes(424242, labels, -1, -1, &nodes), S_OK);
  EXPECT_TRUE(nodes.empty());
  EXPECT_EQ(tree->model()->rowCount(), 0);
  std::int32_t first = Root("First");
  ASSERT_EQ(control->AddChildNodes(0, {"Second", "Third"}, -1, -1, &nodes), S_OK);
  ASSERT_EQ(tree->model()->rowCount(), 3);  // no parent: last at the root
  EXPECT_EQ(tree->model()->index(0, 0), tree->Item(first));
  EXPECT_EQ(Text(nodes[1]), "Third");
  EXPECT_EQ(tree->model()->index(2, 0), tree->Item(nodes[1]));
  brisklist::ImageList_Destroy(list);
}

TEST_F(TreeMenu, ACutOffLabelShowsItselfAsTooltipUnlessTooltipsAreOff) {
  const std::string label = "A design whose name is far longer than the pane is wide";
  for (bool tips : {true, false}) {
    ASSERT_EQ(CoCreateInstance(brisklist::kBrisklistClass, CLSCTX_INPROC_SERVER, &control), S_OK);
    ASSERT_EQ(control->put_ToolTips(tips), S_OK);
    CBrisklistCtrl* tree = Show(120, 80);
    ASSERT_NE(tree, nullptr);
    std::int32_t node = Root(label);
    QPoint onLabel(tree->LabelRect(node).left() + 20, Center(tree->LabelRect(node)).y());
    EXPECT_EQ(tree->ToolTipAt(onLabel).toStdString(), tips ? label : "") << tips;
  }
}

TEST_F(TreeMenu, AnExtraTextIsDrawnThreePixelsRightOfTheLabelUntilTheNodeGoes) {
  CBrisklistCtrl* tree = Show();
  ASSERT_NE(tree, nullptr);
  std::int32_t slides = Root("Slides");
  std::int32_t plates = Root("Plates");
  QRect label = tree->LabelRect(slides);
  QRect extra = tree->ExtraTextRect(slides);
  ASSERT_FALSE(label.isEmpty());
  EXPECT_EQ(extra.left(), label.left() + label.width() + 3);
  EXPECT_EQ(extra.width(), 56);
  EXPECT_EQ(extra.height(), std::min(label.height(), 16 + (label.height() - 16) % 2));
  EXPECT_EQ(extra.center().y(), label.center().y());
  EXPECT_EQ(BluePixels(Grab(tree), extra), 0);

  ASSERT_EQ(control->SetItemExtraText(slides, "(12)"), S_OK);
  QImage shot = Grab(tree);
  int first = BluePixels(shot, extra);
  EXPECT_GT(first, 0);
  EXPECT_EQ(BluePixels(shot, QRect(label.right() + 1, label.top(), 3, label.height())), 0);  // the gap
  EXPECT_EQ(BluePixels(shot, tree->ExtraTextRect(plates)), 0);
  SaveScreenshot(*tree, "brisklist-extra-text");

  ASSERT_EQ(CallMethod(control.Get(), "SetItemExtraText", {Variant(slides), Variant("(12345678)")}), S_OK);
  EXPECT_GT(BluePixels(Grab(tree), extra), first);  // replaced by the longer text

  bool deleted = false;
  ASSERT_EQ(control->DeleteItem(slides, &deleted), S_OK);
  ASSERT_TRUE(deleted);
  EXPECT_EQ(BluePixels(Grab(tree), QRect(0, 0, tree->viewport()->width(), tree->viewport()->height())), 0);
}

TEST_F(TreeMenu, SelectingANodeRaisesSelChangedWithTheNewNode) {
  CBrisklistCtrl* tree = Show();
  ASSERT_NE(tree, nullptr);
  std::int32_t a = Root("Alpha");
  std::int32_t b = Root("Beta");
  bool ok = false;
  ASSERT_EQ(control->SelectItem(a, &ok), S_OK);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Selected(), a);
  ASSERT_EQ(control->SelectItem(a, &ok), S_OK);  // no change, no event
  ASSERT_EQ(control->SelectItem(424242, &ok), S_OK);
  EXPECT_FALSE(ok);
  Click(tree, Center(tree->LabelRect(b)));
  EXPECT_EQ(Selected(), b);
  EXPECT_EQ(sink->log, (std::vector<std::string>{Event("SelChanged", a), Event("SelChanged", b)}));

  // Selecting a node inside a collapsed one shows it.
  std::int32_t inner = Child(a, "Inner");
  sink->log.clear();
  ASSERT_EQ(control->SelectItem(inner, &ok), S_OK);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(tree->isExpanded(tree->Item(a)));
  EXPECT_EQ(Selected(), inner);

  // Deleting the selected node hands the selection on, with the event.
  sink->log.clear();
  ASSERT_EQ(control->DeleteItem(inner, &ok), S_OK);
  std::int32_t now = Selected();
  EXPECT_NE(now, 0);
  EXPECT_EQ(sink->log, std::vector<std::string>{Event("SelChanged", now)});
}

TEST_F(TreeMenu, ExpandingRaisesNodeExpandingOnceAndTheHandlerCanLoadTheChildren) {
  CBrisklistCtrl* tree = Show();
  ASSERT_NE(tree, nullptr);
  std::int32_t groups = Root("Groups");
  std::int32_t placeholder = Child(groups, "");
  // The navigator's way: a placeholder child gives the button; the real
  // children come when the node expands.
  std::vector<std::int32_t> loaded;
  sink->onExpanding = [&](std::int32_t node) {
    if (node != groups || !loaded.empty()) return;
    bool deleted = false;
    control->DeleteItem(placeholder, &deleted);
    for (const char* name : {"Group 1", "Group 2"}) loaded.push_back(Child(groups, name));
  };
  // By the user: a click on the node's button.
  const QRect row = tree->visualRect(tree->Item(groups));
  Click(tree, QPoint(row.left() - tree->indentation() / 2, row.center().y()));
  EXPECT_EQ(sink->log, std::vector<std::string>{Event("NodeExpanding", groups)});
  ASSERT_EQ(tree->model()->rowCount(tree->Item(groups)), 2);
  EXPECT_EQ(Text(loaded[1]), "Group 2");
  // The container's calls: open already, then closed; neither raises it.
  tree->expandItem(tree->Item(groups));
  tree->collapseItem(tree->Item(groups));
  EXPECT_EQ(sink->log.size(), 1u);

  // By the user: a double click on a selected closed node opens it.
  sink->log.clear();
  DoubleClick(tree, Center(tree->LabelRect(groups)));
  EXPECT_EQ(sink->log, (std::vector<std::string>{Event("SelChanged", groups), Event("DblClick", groups),
                                                 Event("NodeExpanding", groups)}));
  EXPECT_TRUE(tree->isExpanded(tree->Item(groups)));
  SaveScreenshot(*tree, "brisklist-expanded");
}

TEST_F(TreeMenu, DoubleClickIsRaisedOnlyWhileANodeIsSelected) {
  CBrisklistCtrl* tree = Show();
  ASSERT_NE(tree, nullptr);
  std::int32_t a = Root("Alpha");
  QPoint below(40, tree->viewport()->height() - 5);
  DoubleClick(tree, below);
  EXPECT_TRUE(sink->log.empty());
  bool ok = false;
  ASSERT_EQ(control->SelectItem(a, &ok), S_OK);
  sink->log.clear();
  DoubleClick(tree, below);  // anywhere in the tree: the selected node is named
  EXPECT_EQ(sink->log, std::vector<std::string>{Event("DblClick", a)});
}

TEST_F(TreeMenu, RightClickOnANodeRaisesRClickWithScreenPointAndDoesNotSelect) {
  CBrisklistCtrl* tree = Show();
  ASSERT_NE(tree, nullptr);
  std::int32_t list = brisklist::ImageList_Create({Swatch(Qt::red)});
  std::int32_t previous = 0;
  control->SetImageList(brisklist::TVSIL_NORMAL, list, &previous);
  std::int32_t parent = Root("Hierarchies", 0, 0);
  std::int32_t child = Child(parent, "Tree 1", 0, 0);
  Open(tree, parent);
  sink->log.clear();

  QRect label = tree->LabelRect(child);
  struct Case {
    const char* where;
    QPoint at;
    bool raised;
  } cases[] = {
      {"label", Center(label), true},
      {"icon", Center(tree->IconRect(child)), true},
      {"right of the label", QPoint(label.right() + 30, label.center().y()), true},
      {"indentation", QPoint(tree->visualRect(tree->Item(child)).left() - 3, label.center().y()), false},
      {"below the last node", QPoint(label.center().x(), tree->viewport()->height() - 3), false},
  };
  for (const Case& c : cases) {
    sink->log.clear();
    RightClick(tree, c.at);
    QPoint screen = tree->viewport()->mapToGlobal(c.at);
    std::vector<std::string> expected;
    if (c.raised) {
      expected.push_back("RClick:" + std::to_string(screen.x()) + "," + std::to_string(screen.y()) + ":" +
                         std::to_string(child));
    }
    EXPECT_EQ(sink->log, expected) << c.where;
  }
  EXPECT_EQ(Selected(), 0);

  // The context-menu key: where the pointer is. The window system turns
  // that key into this request; a key pressed in the window does not.
  sink->log.clear();
  QCursor::setPos(tree->viewport()->mapToGlobal(Center(tree->LabelRect(parent))));
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), tree->mapToGlobal(QPoint(0, 0)));
  QApplication::sendEvent(tree, &key);
  ASSERT_EQ(sink->log.size(), 1u);
  EXPECT_TRUE(sink->log[0].ends_with(":" + std::to_string(parent))) << sink->log[0];
  brisklist::ImageList_Destroy(list);
}

TEST_F(TreeMenu, TheLoadingTextAppearsBesideTheNodeAndGoesAwayOnStop) {
  CBrisklistCtrl* tree = Show();
  ASSERT_NE(tree, nullptr);
  std::int32_t root = Root("Production");
  std::int32_t node = Child(root, "Batches");
  Open(tree, root);
  QRect place = tree->ExtraTextRect(node);
  ASSERT_FALSE(place.isEmpty());

  const int threadsBefore = WorkerThreads();
  ASSERT_EQ(control->StartProgressDisplay(node), S_OK);
  EXPECT_TRUE(tree->IndicatorRunning());
  EXPECT_TRUE(WorkerThreadsComeTo(threadsBefore + 1));
  EXPECT_EQ(tree->IndicatorRect(), place);
  ASSERT_TRUE(PumpUntil([&] { return tree->IndicatorShown(); }, std::chrono::seconds(2)));
  EXPECT_GT(BluePixels(Grab(tree), place), 0);
  SaveScreenshot(*tree, "brisklist-loading");

  // The worker never waits on the GUI thread: a busy GUI thread still stops
  // it (were it waiting, the stop would never return; the bound leaves room
  // for a loaded machine).
  std::this_thread::sleep_for(milliseconds(100));
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(control->StopProgressDisplay(), S_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_FALSE(tree->IndicatorRunning());
  EXPECT_FALSE(tree->IndicatorShown());
  EXPECT_TRUE(WorkerThreadsComeTo(threadsBefore));
  // Ticks still queued from the worker draw nothing now.
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    std::this_thread::sleep_for(milliseconds(15));
  }
  EXPECT_FALSE(tree->IndicatorShown());
  EXPECT_EQ(BluePixels(Grab(tree), place), 0);
  ASSERT_EQ(control->StopProgressDisplay(), S_OK);  // stopping twice is harmless

  // Started again for another node while it runs: it moves there.
  ASSERT_EQ(control->StartProgressDisplay(node), S_OK);
  ASSERT_EQ(control->StartProgressDisplay(root), S_OK);
  EXPECT_TRUE(WorkerThreadsComeTo(threadsBefore + 1));
  EXPECT_EQ(tree->IndicatorRect(), tree->ExtraTextRect(root));
  ASSERT_TRUE(PumpUntil([&] { return tree->IndicatorShown(); }, std::chrono::seconds(2)));
  ASSERT_EQ(control->StopProgressDisplay(), S_OK);
  EXPECT_TRUE(WorkerThreadsComeTo(threadsBefore));
}

TEST_F(TreeMenu, TheWorkerEndsWhenTheControlOrItsWindowIsDestroyed) {
  const int threadsBefore = WorkerThreads();
  {
    CBrisklistCtrl* tree = Show();
    ASSERT_NE(tree, nullptr);
    std::int32_t node = Root("Designs");
    ASSERT_EQ(control->StartProgressDisplay(node), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return tree->IndicatorShown(); }));
    EXPECT_TRUE(WorkerThreadsComeTo(threadsBefore + 1));
    QPointer<QWidget> window(tree);
    point->Unadvise(cookie);
    point.Reset();
    control.Reset();  // the container lets go of the control
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(WorkerThreadsComeTo(threadsBefore));
    QApplication::processEvents();  // ticks posted before the end go nowhere
  }
  {
    ASSERT_EQ(CoCreateInstance(brisklist::kBrisklistClass, CLSCTX_INPROC_SERVER, &control), S_OK);
    CBrisklistCtrl* tree = Show();
    ASSERT_NE(tree, nullptr);
    std::int32_t node = Root("Groups");
    ASSERT_EQ(control->StartProgressDisplay(node), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return tree->IndicatorShown(); }));
    host.reset();  // the container's dialog closes first
    EXPECT_TRUE(WorkerThreadsComeTo(threadsBefore));
    QApplication::processEvents();
    // The control outlives its window and answers as for unknown nodes.
    EXPECT_EQ(Text(node), "");
    EXPECT_EQ(Selected(), 0);
    bool ok = true;
    ASSERT_EQ(control->DeleteItem(node, &ok), S_OK);
    EXPECT_FALSE(ok);
    EXPECT_EQ(control->StopProgressDisplay(), S_OK);
  }
}

TEST_F(TreeMenu, ReleasingTheControlFromItsOwnEventHandlerIsSafe) {
  CBrisklistCtrl* tree = Show();
  ASSERT_NE(tree, nullptr);
  std::int32_t a = Root("Alpha");
  QPointer<QWidget> window(tree);
  sink->onSelChanged = [&](std::int32_t) {
    point->Unadvise(cookie);
    point.Reset();
    control.Reset();
  };
  // The click comes through the running event loop, as a desktop's does:
  // what the handler left to be deleted later goes once that loop returns.
  QEventLoop loop;
  QTimer::singleShot(0, &loop, [&] {
    Click(tree, Center(tree->LabelRect(a)));
    loop.quit();
  });
  loop.exec();
  EXPECT_EQ(sink->log, std::vector<std::string>{Event("SelChanged", a)});
  PumpUntil([&] { return window.isNull(); });
  EXPECT_TRUE(window.isNull());
}

TEST_F(TreeMenu, TheAboutBoxNamesTheControlAndItsVersion) {
  arrabel::testing::BoxScript boxes;
  boxes.Expect("Quorvane Brisklist Control, Version 1.0");
  ASSERT_EQ(CallMethod(control.Get(), "AboutBox"), S_OK);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].caption, "About Quorvane Brisklist Control");
}

TEST_F(TreeMenu, TheNavigatorsTreeWithExtraTextsAndTheLoadingText) {
  CBrisklistCtrl* tree = Show(360, 240);
  ASSERT_NE(tree, nullptr);
  std::int32_t list = brisklist::ImageList_Create(
      {Swatch(Qt::darkBlue), Swatch(Qt::darkGreen), Swatch(Qt::darkRed), Swatch(Qt::darkCyan)});
  std::int32_t previous = 0;
  control->SetImageList(brisklist::TVSIL_NORMAL, list, &previous);
  std::int32_t designs = Root("Designs", 0, 0);
  std::int32_t human = Child(designs, "Human 10K", 1, 1);
  Child(designs, "Mouse 5K", 1, 1);
  std::int32_t groups = Root("Groups", 2, 2);
  std::int32_t searches = Root("Searches", 3, 3);
  Child(groups, "Controls", 2, 2);
  Open(tree, designs);
  Open(tree, groups);
  control->SetItemExtraText(human, "(24)");
  control->SetItemExtraText(groups, "(1)");
  control->StartProgressDisplay(searches);
  ASSERT_TRUE(PumpUntil([&] { return tree->IndicatorShown(); }));
  QImage shot = Grab(tree);
  EXPECT_GT(BluePixels(shot, tree->ExtraTextRect(human)), 0);
  EXPECT_GT(BluePixels(shot, tree->IndicatorRect()), 0);
  std::filesystem::path file = SaveScreenshot(*tree, "brisklist-tree");
  EXPECT_TRUE(std::filesystem::exists(file));
  control->StopProgressDisplay();
  brisklist::ImageList_Destroy(list);
}

}  // namespace
