// The tools: flags and capture, a short drag taken as a click, the
// selection tool's moves and arrow keys, the polygon's closing and the
// pointer tool's frame.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "shapes/Shapery.h"
#include "shapes/tests/support/ShapesTesting.h"
#include "testing/TestingUi.h"

namespace shapery {
namespace {

// Sends a left press straight to the manager, with no window involved. MK_LBUTTON is added because
// the button counts as held during a press and a move; Release leaves it out, since by then the
// button is up.
void Press(CCVisMgr& m, int x, int y, unsigned keys = 0) {
  CPoint p{x, y};
  m.OnButtonClk(WM_LBUTTONDOWN, keys | MK_LBUTTON, &p);
}
void Move(CCVisMgr& m, int x, int y, unsigned keys = 0) {
  CPoint p{x, y};
  m.OnMouseMove(keys | MK_LBUTTON, &p);
}
void Release(CCVisMgr& m, int x, int y, unsigned keys = 0) {
  CPoint p{x, y};
  m.OnButtonClk(WM_LBUTTONUP, keys, &p);
}

// Starts as an empty rectangle, 0 wide and 0 high. The caller keeps ownership and the tool is
// handed a bare pointer, so the frame must outlive the tool's use of it.
std::unique_ptr<CCVisRect> HollowFrame() {
  return std::make_unique<CCVisRect>(CRect{5, 5, 5, 5}, kColourNull, 0, 1, 0, 13);
}

struct Objects {
  explicit Objects(CCVisMgr& m) : mgr(m) {}
  CCVisMgr& mgr;
  testing::RecordingOwner owner;
  CCVisObj* Add(CRect frame) {
    auto obj = std::make_unique<CCVisRect>(kColourWhite, frame);
    // Taken before the move below, which leaves obj null. The returned pointer is a borrowed one.
    CCVisObj* ref = obj.get();
    ref->SetState(VOS_HIGHLIGHTABLE, 1);
    ref->SetState(VOS_OVERRGN, 1);
    ref->SetState(VOS_CLICK, 1);
    CCVis::Connect(&owner, &mgr, std::move(obj), 2);
    return ref;
  }
};

// A shown view whose manager the selection tool works in.
class Tools : public ::testing::Test {
 protected:
  // Has to run first in a selection test: objects_ is null until then. The view is created before
  // its manager is asked for, and shown so that real mouse events can reach its viewport.
  void SelectionTool() {
    ASSERT_EQ(view_.Create(), 0);
    view_.resize(240, 200);
    view_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
    objects_ = std::make_unique<Objects>(mgr());
    tool_.Init(QCursor(Qt::ArrowCursor), QCursor(Qt::SizeAllCursor), 0);
    CCVis::EnableTool(&tool_, &mgr(), frame_.get(), 1);
  }
  // Runs before the fixture's members are destroyed, so the tool lets go while its frame and
  // manager still exist. It also runs for tests that never initialised tool_.
  void TearDown() override { tool_.UnInit(); }
  CCVisMgr& mgr() { return *view_.Manager(); }
  // The mouse in the shown view, as a hand moves it.
  void PressInView(int x, int y) { EXPECT_TRUE(arrabel::testing::MousePress(*view_.viewport(), {x, y})); }
  void MoveInView(int x, int y) { EXPECT_TRUE(arrabel::testing::MouseMove(*view_.viewport(), {x, y})); }
  void ReleaseInView(int x, int y) { EXPECT_TRUE(arrabel::testing::MouseRelease(*view_.viewport(), {x, y})); }
  // Reads the whole state and writes it back with one bit cleared, so the other flags survive.
  // Call it after SelectionTool(), because Init leaves kHighlightOnly set.
  void AllowChanges() {
    CCVisTool::State s = tool_.CurrentState();
    s.flags &= ~CCVisTool::kHighlightOnly;
    tool_.setState(s);
  }
  IgView view_;
  std::unique_ptr<CCVisRect> frame_ = HollowFrame();
  CCVisToolSelect tool_;
  std::unique_ptr<Objects> objects_;
};

TEST_F(Tools, FlagsBeforeAndAfterInit) {
  CCVisMgr mgr;
  Objects objects(mgr);
  objects.Add({0, 0, 20, 20});
  CCVisTool tool;
  EXPECT_EQ(tool.Flags(), 0x18u);
  CCVis::SetVisTool(&mgr, &tool);
  Press(mgr, 5, 5);
  Release(mgr, 5, 5);
  EXPECT_TRUE(objects.owner.heard.empty());  // the tool keeps presses and releases
  tool.Init(std::nullopt, std::nullopt, 0);
  EXPECT_EQ(tool.Flags(), 0x160u);
  Press(mgr, 5, 5);
  Release(mgr, 5, 5);
  // Nothing was heard before Init, so these two entries are the press and the release just sent,
  // in that order.
  ASSERT_EQ(objects.owner.heard.size(), 2u);
  EXPECT_EQ(objects.owner.heard[0].msg, WM_LBUTTONDOWN);
  // A second Init needs no UnInit before it. Passing 1 as the last argument adds only the bit 0x4:
  // 0x160 becomes 0x164.
  EXPECT_EQ(tool.Init(std::nullopt, std::nullopt, 1), 1);
  EXPECT_EQ(tool.Flags(), 0x164u);
  // The tool is declared after the manager and is destroyed first, so it is taken out of the
  // manager while it still exists.
  CCVis::SetVisTool(&mgr, nullptr);
}

TEST_F(Tools, ShortDragIsAClickThatHighlightsByPointWithShiftOrCtrl) {
  struct Case {
    const char* name;
    unsigned keys;
    bool highlightedBefore;
    int dx, dy;
    bool highlightedAfter;
  };
  // A drag of 5 across and 6 down is still a click, as one short direction is enough. Shift sets
  // and never clears, ctrl flips, and with both held a highlighted object stays highlighted. The
  // last case drags from (9,9) to (21,21), which encloses the target's 10 to 20.
  const Case cases[] = {
      {"shift sets", MK_SHIFT, false, 5, 6, true},
      {"shift keeps", MK_SHIFT, true, 5, 6, true},
      {"ctrl toggles on", MK_CONTROL, false, 5, 6, true},
      {"ctrl toggles off", MK_CONTROL, true, 5, 6, false},
      {"shift wins over ctrl", MK_SHIFT | MK_CONTROL, true, 5, 6, true},
      {"no modifier highlights nothing", 0, false, 5, 6, false},
      {"a real drag highlights by frame", 0, false, 12, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCVisMgr mgr;
    Objects objects(mgr);
    CCVisObj* target = objects.Add({10, 10, 20, 20});
    CCVisObj* other = objects.Add({40, 10, 50, 20});
    auto frame = HollowFrame();
    CCVisToolRect tool;
    tool.Init(std::nullopt, std::nullopt, 0);
    CCVis::EnableTool(&tool, &mgr, frame.get(), 1);
    if (c.highlightedBefore) target->SetState(VOS_HIGHLIGHTED, 1);
    // The press is one pixel outside the target. A short drag ends at (14,15), inside it, so the
    // hit cannot come from the point of the press.
    Press(mgr, 9, 9, c.keys);
    Move(mgr, 9 + c.dx, 9 + c.dy, c.keys);
    Release(mgr, 9 + c.dx, 9 + c.dy, c.keys);
    EXPECT_EQ(target->Has(VOS_HIGHLIGHTED), c.highlightedAfter);
    // This object starts at x = 40, beyond even the long drag's end at 21, and must stay untouched
    // in each case.
    EXPECT_FALSE(other->Has(VOS_HIGHLIGHTED));
    EXPECT_FALSE(frame->Has(VOS_VISIBLE));
    EXPECT_FALSE(tool.Flags() & CCVisTool::kOperating);
    tool.UnInit();
  }
}

// Needs a shown view, since the mouse grab belongs to a Qt widget and a bare manager has none.
TEST_F(Tools, CaptureFollowsTheOperationUnlessInitSaysNever) {
  IgView view;
  ASSERT_EQ(view.Create(), 0);
  view.resize(200, 200);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  CCVisMgr& mgr = *view.Manager();
  for (int noCapture : {0, 1}) {
    SCOPED_TRACE(noCapture);
    auto frame = HollowFrame();
    CCVisToolRect tool;
    tool.Init(std::nullopt, std::nullopt, noCapture);
    CCVis::EnableTool(&tool, &mgr, frame.get(), 1);
    ASSERT_TRUE(arrabel::testing::MousePress(*view.viewport(), QPoint(20, 20)));
    EXPECT_EQ((tool.Flags() & CCVisTool::kCaptured) != 0, noCapture == 0);
    // Qt's grabber is one for the whole application, so this shows that the viewport really holds
    // the mouse, beyond what the tool's own flag says.
    EXPECT_EQ(QWidget::mouseGrabber() == view.viewport(), noCapture == 0);
    ASSERT_TRUE(arrabel::testing::MouseRelease(*view.viewport(), QPoint(30, 30)));
    EXPECT_FALSE(tool.Flags() & CCVisTool::kCaptured);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    tool.UnInit();
  }
}

TEST_F(Tools, SelectionDragRightAfterInitOnlyHighlights) {
  SelectionTool();
  CCVisObj* a = objects_->Add({10, 10, 30, 30});
  a->SetState(VOS_SELECTED, 1);
  EXPECT_TRUE(tool_.Flags() & CCVisTool::kHighlightOnly);
  PressInView(20, 20);
  MoveInView(50, 50);
  ReleaseInView(50, 50);
  // The drag of 30 each way started on a selected object, yet with kHighlightOnly still set the
  // object stays where it was.
  EXPECT_EQ(a->Frame(), (CRect{10, 10, 30, 30}));
  AllowChanges();
  PressInView(20, 20);
  MoveInView(50, 40);
  ReleaseInView(50, 40);
  // The pointer went from (20,20) to (50,40), so 30 is added to left and right and 20 to top and
  // bottom.
  EXPECT_EQ(a->Frame(), (CRect{40, 30, 60, 50}));
  EXPECT_EQ(tool_.Mode(), -1);
  // The selection's handles came along.
  EXPECT_EQ(a->Selection()->Handle(0)->Frame(), (CRect{37, 27, 44, 34}));
}

TEST_F(Tools, SelectionDragsUnderSixPixelsChangeNothing) {
  SelectionTool();
  AllowChanges();
  CCVisObj* a = objects_->Add({10, 10, 20, 20});
  CCVisObj* b = objects_->Add({100, 100, 110, 110});
  a->SetState(VOS_SELECTED, 1);
  PressInView(12, 12);
  // 4 across and 18 down: the short way across is enough to keep the object from moving.
  MoveInView(16, 30);
  ReleaseInView(16, 30);
  EXPECT_EQ(a->Frame(), (CRect{10, 10, 20, 20}));
  // Begins on empty ground, so this is a rubber band and no move. It goes 25 across but only 5
  // down, and the old selection stays.
  PressInView(95, 95);
  MoveInView(120, 100);
  ReleaseInView(120, 100);
  EXPECT_FALSE(b->IsSelected());
  EXPECT_TRUE(a->IsSelected());
  // Six and more each way select by the rubber band.
  PressInView(95, 95);
  MoveInView(120, 120);
  ReleaseInView(120, 120);
  // The band from 95 to 120 encloses b's 100 to 110. Without a modifier the new selection replaces
  // the old one, so a loses its own.
  EXPECT_TRUE(b->IsSelected());
  EXPECT_FALSE(a->IsSelected());
}

TEST_F(Tools, SelectionCornerHandleResizesAgainstTheOppositeCorner) {
  SelectionTool();
  AllowChanges();
  CCVisObj* a = objects_->Add({20, 20, 60, 50});
  a->SetState(VOS_SELECTED, 1);
  CCVisObj* handle = a->Selection()->Handle(4);  // bottom-right
  ASSERT_NE(handle, nullptr);
  PressInView(60, 50);
  // While a handle is dragged, Mode() gives that handle's index; after a finished move it is -1.
  EXPECT_EQ(tool_.Mode(), 4);
  MoveInView(80, 90);
  ReleaseInView(80, 90);
  // The pointer moved by 20 and 40, which goes to right and bottom only: 60 becomes 80 and 50
  // becomes 90, while the top-left corner stays at (20,20).
  EXPECT_EQ(a->Frame(), (CRect{20, 20, 80, 90}));
}

TEST_F(Tools, SelectionRubberBandShowsWhileDraggingAndLeavesNothing) {
  SelectionTool();
  // Sampled before the press, as the reference for the later pixels. The point (100,120) will lie
  // on the band's left edge, and (120,120) inside it, where the hollow band must paint nothing.
  const QRgb ground = view_.viewport()->grab().toImage().pixel(100, 120);
  PressInView(100, 100);
  MoveInView(150, 150);
  const QImage during = view_.viewport()->grab().toImage();
  EXPECT_NE(during.pixel(100, 120), ground);
  EXPECT_EQ(during.pixel(120, 120), ground);
  ReleaseInView(150, 150);
  const QImage after = view_.viewport()->grab().toImage();
  EXPECT_EQ(after.pixel(100, 120), ground);
  EXPECT_EQ(after.pixel(150, 130), ground);
}

TEST_F(Tools, SelectionArrowKeysStopAtTheClientEdge) {
  SelectionTool();
  AllowChanges();
  // The keys go to the view once a click on its empty ground gave it the focus.
  ASSERT_TRUE(arrabel::testing::ClickAt(*view_.viewport(), QPoint(200, 180)));
  const CRect b = tool_.getBound();
  CCVisObj* right = objects_->Add({b.right - 5, 10, b.right + 5, 20});
  right->SetState(VOS_SELECTED, 1);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(arrabel::testing::PressKey(view_, Qt::Key_Right));
  // Each key moves by 3 pixels. The left side goes from b.right - 5 to b.right - 2 and b.right +
  // 1; the object is then past the edge and the last two keys change nothing.
  EXPECT_EQ(right->Frame().left, b.right + 1);
  // Deselected so that the following keys move the second object alone.
  right->SetState(VOS_SELECTED, 0);
  CCVisObj* left = objects_->Add({-5, 30, 5, 40});
  left->SetState(VOS_SELECTED, 1);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(arrabel::testing::PressKey(view_, Qt::Key_Left));
  EXPECT_EQ(left->Frame().right, -1);
  EXPECT_TRUE(arrabel::testing::PressKey(view_, Qt::Key_Down));
  // Being past the left edge stops only further moves that way: Down still takes the top from 30
  // to 33.
  EXPECT_EQ(left->Frame().top, 33);
}

TEST_F(Tools, PolygonClosesWithinFivePixelsOfItsFirstPoint) {
  struct Case {
    CPoint last;
    bool closes;
  };
  // The distance is taken for each direction by itself. The point (5,5) is 5 away both ways from
  // (10,10) and closes, though the straight line is about 7 long; 6 in one direction does not
  // close.
  const Case cases[] = {{{15, 10}, true}, {{16, 10}, false}, {{10, 15}, true}, {{10, 16}, false}, {{5, 5}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.last.x) + "," + std::to_string(c.last.y));
    CCVisMgr mgr;
    CCVisToolPoligon tool;
    tool.Init(std::nullopt, std::nullopt, 0);
    CCVis::EnableTool(&tool, &mgr, nullptr, 1);
    for (CPoint p : {CPoint{10, 10}, CPoint{60, 10}, CPoint{60, 60}, c.last}) {
      Press(mgr, p.x, p.y);
      Release(mgr, p.x, p.y);
    }
    EXPECT_EQ((tool.Flags() & CCVisTool::kOperating) == 0, c.closes);
    if (c.closes) {
      const auto& points = tool.Line().Points();
      // Four clicks and the first point repeated at the end make five.
      ASSERT_EQ(points.size(), 5u);
      EXPECT_EQ(points.front(), points.back());
      // The last click counts as a corner of its own: with (5,5) the origin becomes (5,5), not the
      // first point.
      EXPECT_EQ(tool.Line().Origin(), (CPoint{std::min(10, c.last.x), std::min(10, c.last.y)}));
    }
    tool.UnInit();
  }
}

TEST_F(Tools, PointerToolFramesAnObjectWithATwoPixelMarginWithoutAManager) {
  CCVisRect obj(0, CRect{10, 10, 30, 30});
  CCVisToolPointer pointer;
  EXPECT_EQ(pointer.Init(&obj, std::nullopt, std::nullopt, 0), 0);
  ASSERT_NE(pointer.GetToolFrame(), nullptr);
  EXPECT_EQ(pointer.GetToolFrame()->Frame(), (CRect{8, 8, 32, 32}));
  EXPECT_TRUE(pointer.GetToolFrame()->Has(VOS_CLICK));
  EXPECT_EQ(pointer.Flags() & (CCVisTool::kAsksRegions | CCVisTool::kInitialised), CCVisTool::kAsksRegions);
  // With a manager the frame grows by half its margins and one.
  CCVisMgr mgr;
  CCVisOwner owner;
  CCVisRect managed(0, CRect{50, 50, 60, 60});
  CCVis::Connect(&owner, &mgr, &managed, 2);
  // Calls the tool's handler directly, in place of a mouse released over the object.
  pointer.OnOverObjRgn(WM_LBUTTONUP, &managed, nullptr);
  EXPECT_EQ(pointer.GetToolFrame()->Frame(), (CRect{48, 48, 62, 62}));
  EXPECT_EQ(pointer.Framed(), &managed);
  pointer.UnInit();
  EXPECT_EQ(pointer.GetToolFrame(), nullptr);
  // The object lives on the stack and was connected by its address, so it is disconnected before
  // it goes out of scope.
  CCVis::Disconnect(&managed, 1);
}

TEST_F(Tools, EnablingTwiceReconnectsTheFrameInactive) {
  CCVisMgr mgr;
  auto frame = HollowFrame();
  CCVisToolRect tool;
  tool.Init(std::nullopt, std::nullopt, 0);
  EXPECT_EQ(CCVis::EnableTool(&tool, &mgr, frame.get(), 1), nullptr);
  EXPECT_TRUE(frame->Has(VOS_ACTIVE));
  // Enabling without a frame keeps the one already connected and returns it, but leaves it
  // inactive.
  EXPECT_EQ(CCVis::EnableTool(&tool, &mgr, nullptr, 1), frame.get());
  EXPECT_FALSE(frame->Has(VOS_ACTIVE));
  EXPECT_EQ(CCVis::IsConnected(&tool, &mgr, frame.get()), 1);
  EXPECT_EQ(mgr.Tool(), &tool);
  EXPECT_TRUE(frame->Has(VOS_HOTSPOT));
  CCVis::EnableTool(&tool, &mgr, nullptr, 0);
  EXPECT_EQ(CCVis::IsConnected(&tool, &mgr, frame.get()), 0);
  // Disabling disconnects the frame, yet the manager still names this tool as its own.
  EXPECT_EQ(mgr.Tool(), &tool);
  EXPECT_FALSE(tool.Flags() & CCVisTool::kAsksRegions);
  tool.UnInit();
}

}  // namespace
}  // namespace shapery
