// The manager: which objects a click reaches on each layer, what a tool's
// answer does, geometry and coordinates, invalidation and painting.

#include <gtest/gtest.h>

#include <functional>

#include "shapes/Shapery.h"
#include "shapes/tests/support/ShapesTesting.h"
#include "testing/Testing.h"

namespace shapery {
namespace {

using testing::RecordingOwner;

// Exercises the manager directly, mostly without a window: messages go in through its handlers,
// and the tests look at who heard them, which rectangles were queued or what was painted. Scene
// bundles a manager, an owner that records callbacks, and a name for each object it adds. Expected
// results can then be short strings such as "gfm", which give the hearers in order. Objects on one
// layer are stacked in the order they are added, the latest on top.
struct Scene {
  CCVisMgr mgr;
  RecordingOwner owner;
  CCVisObj* Add(const char* name, long layer, CRect frame, std::vector<std::pair<VisObjStates, int>> flags = {}) {
    auto obj = std::make_unique<CCVisRect>(0, frame);
    CCVisObj* ref = obj.get();
    ref->SetState(VOS_CLICK, 1);
    ref->SetState(VOS_DBLCLICK, 1);
    // The given flags come after the two click flags, so a row can switch those off again. They
    // are set before connecting, while the object is not yet in the manager.
    for (auto [f, v] : flags) ref->SetState(f, v);
    // Ownership moves away here; ref stays valid as a plain pointer for as long as the object is
    // connected.
    CCVis::Connect(&owner, &mgr, std::move(obj), layer);
    names[ref] = name;
    return ref;
  }
  // The names of the objects that heard the message, in order.
  std::string Heard(short msg) {
    std::string out;
    for (const testing::Heard& h : owner.heard)
      if (h.msg == msg) out += names[static_cast<CCVisObj*>(h.sender)];
    return out;
  }
  std::map<CCVisObj*, std::string> names;
};

TEST(SceneManager, ClickDispatchTable) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> build;
    CPoint point;
    std::string heard;
  };
  const CRect box{0, 0, 20, 20};
  const Case cases[] = {
      {"foreground passes clicks on down to the middleground",
       [&](Scene& s) {
         // The layer numbers are 1 for background, 2 for middleground and 3 for foreground. Here g
         // lies over f, so it is asked first, and both pass the click to m.
         s.Add("m", 2, box);
         s.Add("f", 3, box);
         s.Add("g", 3, box);
       },
       {10, 10}, "gfm"},
      {"a foreground object that does not pass stops the click",
       [&](Scene& s) {
         s.Add("m", 2, box);
         // f hears the click itself but does not pass it on, so m below hears nothing; g above it
         // had already passed it.
         s.Add("f", 3, box, {{VOS_PASSCLICK, 0}});
         s.Add("g", 3, box);
       },
       {10, 10}, "gf"},
      {"an inactive middleground object swallows the click",
       [&](Scene& s) {
         s.Add("b", 1, box);
         s.Add("m", 2, box);
         // i lies over m. Being inactive it hears nothing, yet the click stops at it and reaches
         // neither m nor b.
         s.Add("i", 2, box, {{VOS_ACTIVE, 0}});
       },
       {10, 10}, ""},
      {"the right edge hits only in the foreground",
       [&](Scene& s) {
         // At x = 20 the point is on the right edge of a box from 0 to 20. Middleground and
         // background leave that edge out, the foreground counts it in.
         s.Add("b", 1, box);
         s.Add("m", 2, box);
         s.Add("f", 3, box);
       },
       {20, 10}, "f"},
      {"every background object under the click hears it",
       [&](Scene& s) {
         s.Add("b", 1, box);
         // b and c contain (10, 10) and d does not; the upper one, c, hears it first.
         s.Add("c", 1, {5, 5, 15, 15});
         s.Add("d", 1, {30, 30, 40, 40});
       },
       {10, 10}, "cb"},
      {"objects that take no clicks hear nothing",
       [&](Scene& s) {
         s.Add("b", 1, box, {{VOS_CLICK, 0}});
         s.Add("f", 3, box, {{VOS_CLICK, 0}});
       },
       {10, 10}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    c.build(s);
    CPoint p = c.point;
    s.mgr.OnButtonClk(WM_LBUTTONDOWN, 0, &p);
    EXPECT_EQ(s.Heard(WM_LBUTTONDOWN), c.heard);
  }
}

TEST(SceneManager, DoubleClickReachesAllForegroundTheTopMiddleAndAllBackground) {
  const CRect box{0, 0, 20, 20};
  Scene s;
  s.Add("f", 3, box);
  s.Add("g", 3, box);
  s.Add("m", 2, box);
  s.Add("n", 2, box);
  s.Add("b", 1, box);
  CPoint p{5, 5};
  s.mgr.OnButtonDblclk(0, &p);
  // Both foreground objects hear it, then n as the top of the middleground. m under it and b in
  // the background do not; the second scene shows the background being reached when no
  // middleground object takes the click.
  EXPECT_EQ(s.Heard(WM_LBUTTONDBLCLK), "gfn");
  Scene t;
  t.Add("b", 1, box);
  t.Add("c", 1, box);
  CPoint q{5, 5};
  t.mgr.OnButtonDblclk(0, &q);
  EXPECT_EQ(t.Heard(WM_LBUTTONDBLCLK), "cb");
}

TEST(SceneManager, ToolAnswersOneKeepsTheClickAndTwoPassesIt) {
  for (int answer : {0, 1, 2}) {
    SCOPED_TRACE(answer);
    Scene s;
    s.Add("m", 2, {0, 0, 20, 20});
    testing::RecordingTool tool;
    tool.answer = answer;
    CCVis::SetVisTool(&s.mgr, &tool);
    CPoint p{5, 5};
    s.mgr.OnButtonClk(WM_LBUTTONDOWN, 0, &p);
    // Only answer 1 holds the click back; 0 and 2 both let it through. The tool hears the click in
    // each case.
    EXPECT_EQ(s.Heard(WM_LBUTTONDOWN), answer == 1 ? "" : "m");
    EXPECT_EQ(tool.seconds, std::vector<unsigned>{WM_LBUTTONDOWN});
    // The tool is a local that is destroyed before the scene, so the manager must let go of it
    // first.
    CCVis::SetVisTool(&s.mgr, nullptr);
  }
}

TEST(SceneManager, MouseMoveAsksTheToolAboutRegions) {
  Scene s;
  CCVisObj* m = s.Add("m", 2, {0, 0, 20, 20}, {{VOS_OVERRGN, 1}, {VOS_MOUSEMOVE, 1}});
  testing::RecordingTool tool;
  CCVis::SetVisTool(&s.mgr, &tool);
  CPoint p{5, 5};
  s.mgr.OnMouseMove(0, &p);
  EXPECT_EQ(tool.over.size(), 0u);  // the tool does not ask for regions
  EXPECT_EQ(tool.notOver, 1);
  EXPECT_EQ(s.Heard(WM_MOUSEMOVE), "m");
  // From here the tool wants region reports: over m it gets an entry in over and notOver stays at
  // 1. Away from m, at (50, 50), notOver goes up to 2.
  tool.stateCheckRgn(1);
  CPoint q{5, 5};
  s.mgr.OnMouseMove(0, &q);
  ASSERT_EQ(tool.over.size(), 1u);
  EXPECT_EQ(tool.over[0].sender, m);
  EXPECT_EQ(tool.notOver, 1);
  CPoint r{50, 50};
  s.mgr.OnMouseMove(0, &r);
  EXPECT_EQ(tool.notOver, 2);
  MSG command{reinterpret_cast<QWidget*>(&s), WM_COMMAND, 41, 0};
  // The answer is the command number plus one, 41 giving 42, provided the message has a window;
  // without one it is 0.
  EXPECT_EQ(s.mgr.OnPreTranslateMessage(&command), 42);
  command.hwnd = nullptr;
  EXPECT_EQ(s.mgr.OnPreTranslateMessage(&command), 0);
  CCVis::SetVisTool(&s.mgr, nullptr);
}

// Throws from the owner callback, so the exception starts inside the manager's own dispatch of a
// mouse move.
class ThrowingOwner : public CCVisOwner {
 public:
  void* owcb_f(void*, void*, void*, short, short, void*) override { throw std::runtime_error("owner failed"); }
};

TEST(SceneManager, AFailureDuringMouseMoveIsShownAndSwallowed) {
  CCVisMgr mgr;
  ThrowingOwner owner;
  CCVisRect obj(0, CRect{0, 0, 20, 20});
  obj.SetState(VOS_MOUSEMOVE, 1);
  CCVis::Connect(&owner, &mgr, &obj, 2);
  arrabel::testing::BoxScript boxes;
  boxes.Expect("Unhandled exception in Mgr::MouseMove()");
  CPoint p{5, 5};
  // The call must return normally; the error shows as a message box with an empty caption.
  mgr.OnMouseMove(0, &p);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].caption, "");
  CCVis::Disconnect(&obj, 1);
}

TEST(SceneManager, WindowSizeFollowsALayersObjects) {
  CCWnd1 wnd;
  ASSERT_EQ(wnd.Create(), 0);
  wnd.resize(50, 50);
  CCVisMgr& mgr = *wnd.Manager();
  CCVisOwner owner;
  CCVisRect a(0, CRect{10, 20, 110, 70});
  CCVisRect b(0, CRect{40, 30, 150, 90});
  CCVis::Connect(&owner, &mgr, &a, 2);
  CCVis::Connect(&owner, &mgr, &b, 2);
  // The two frames together span (10, 20, 150, 90). A margin of 3 on each side gives (7, 17, 153,
  // 93), and the window takes its size, 146 by 76.
  mgr.SetWindowSize(2);
  EXPECT_EQ(mgr.VisRect(), (CRect{7, 17, 153, 93}));
  EXPECT_EQ(wnd.size(), QSize(146, 76));
  CCVis::DestroyConnected(&owner);
}

TEST(SceneManager, GridOriginAndBounds) {
  CCVisMgr mgr;
  EXPECT_EQ(mgr.getState().word, 0x43u);
  // A value of -1 leaves that grid entry alone, so only the horizontal margin changes and the
  // vertical one stays 3.
  mgr.grid_set(-1, -1, 5, -1);
  const GEOM_GRID g = *mgr.grid_getp();
  EXPECT_EQ(std::vector<int>({g.back, g.forward, g.hmargin, g.vmargin}), std::vector<int>({0, 0, 5, 3}));
  // SetOrigin answers the previous origin. Client to visual coordinates then adds the new one, (1,
  // 2) becoming (101, 52), and the way back subtracts it.
  EXPECT_EQ(mgr.SetOrigin({100, 50}), (CPoint{0, 0}));
  EXPECT_EQ(mgr.VisRect(), (CRect{100, 50, 2000, 2000}));
  CPoint p{1, 2};
  mgr.client2vis(&p);
  EXPECT_EQ(p, (CPoint{101, 52}));
  CRect r{0, 0, 10, 10};
  mgr.vis2client(&r);
  EXPECT_EQ(r, (CRect{-100, -50, -90, -40}));
  CRect empty;
  mgr.GetBoundRect(&empty, 2);
  // With no object on the layer the bounds come back inverted. A caller must test for this before
  // taking a width, since INT_MIN minus INT_MAX overflows.
  EXPECT_EQ(empty, (CRect{INT_MAX, INT_MAX, INT_MIN, INT_MIN}));
  // The answer is the setting from before the call, hence 0 first and then 1.
  EXPECT_EQ(mgr.state_offscreen_fore(1), 0);
  EXPECT_EQ(mgr.state_offscreen_fore(0), 1);
}

TEST(SceneManager, InvalidationOfThinAndHighlightedObjects) {
  struct Case {
    const char* name;
    CRect frame;
    bool highlighted;
    CRect invalidated;
  };
  // A zero width frame grows by 1 on each side, and the highlight adds 2 more: 10 becomes 9, then
  // 7. An object beyond the visual rectangle queues nothing and leaves the dirty bit clear.
  const Case cases[] = {
      {"plain", {10, 10, 20, 30}, false, {10, 10, 20, 30}},
      {"zero width", {10, 10, 10, 30}, false, {9, 9, 11, 31}},
      {"zero width, highlighted", {10, 10, 10, 30}, true, {7, 7, 13, 33}},
      {"outside the visual rectangle", {3000, 10, 3010, 30}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    CCVisObj* o = s.Add("o", 2, c.frame, {{VOS_HIGHLIGHTABLE, 1}, {VOS_HIGHLIGHTED, c.highlighted ? 1 : 0}});
    // Clears what setting up may have left, so that the queue and the dirty bit come from the one
    // Invalidate below.
    s.mgr.ClearQueuedInvalidate();
    s.mgr.setState({0x43});
    o->Invalidate(0);
    EXPECT_EQ(s.mgr.QueuedInvalidate(), c.invalidated);
    EXPECT_EQ(s.mgr.getState().Has(dirty_midl), !c.invalidated.IsRectEmpty());
  }
  // Deferred, rectangles gather until committed.
  Scene s;
  CCVisObj* a = s.Add("a", 2, {0, 0, 5, 5});
  CCVisObj* b = s.Add("b", 2, {50, 50, 60, 60});
  s.mgr.ClearQueuedInvalidate();
  s.mgr.setState({0x43 | defer_invalidate});
  a->Invalidate(0);
  b->Invalidate(0);
  EXPECT_TRUE(s.mgr.QueuedInvalidate().IsRectEmpty());
  // The pending rectangle is the union of both, so it also covers the gap between them.
  EXPECT_EQ(s.mgr.PendingInvalidate(), (CRect{0, 0, 60, 60}));
  s.mgr.CommitInvalidate();
  EXPECT_EQ(s.mgr.QueuedInvalidate(), (CRect{0, 0, 60, 60}));
  EXPECT_TRUE(s.mgr.PendingInvalidate().IsRectEmpty());
}

TEST(SceneManager, ArrangeLaysOutRowsAndZOrderCounts) {
  Scene s;
  for (int i = 0; i < 7; ++i) s.Add("o", 2, {0, 0, 10, 10});
  s.Add("b", 1, {0, 0, 1, 1});
  s.mgr.Arrange(2, 3, 0, 2);
  std::vector<CPoint> corners;
  s.mgr.Middleground().ForEach([&](CCVisObj* o) { corners.push_back(o->Frame().TopLeft()); });
  // Three to a row with a step of 13, the width 10 plus a gap of 3; the seventh object starts the
  // third row at y = 26.
  EXPECT_EQ(corners, (std::vector<CPoint>{{0, 0}, {13, 0}, {26, 0}, {0, 13}, {13, 13}, {26, 13}, {0, 26}}));
  s.mgr.Arrange(1, 3, 0, 2);  // other modes leave everything in place
  s.mgr.Arrange(2, 3, 0, 1);
  EXPECT_EQ(s.mgr.Middleground().GetTail()->Frame().TopLeft(), (CPoint{0, 26}));
  CRect bound;
  s.mgr.GetBoundRect(&bound, 2);
  EXPECT_EQ(bound, (CRect{0, 0, 36, 36}));
  s.mgr.SetZ_order();
  EXPECT_EQ(s.mgr.Background().GetHead()->ZOrder(), 0);
  // Numbering runs on across the layers from the back: the one background object gets 0, the seven
  // in front of it 1 to 7.
  EXPECT_EQ(s.mgr.Middleground().GetTail()->ZOrder(), 7);
}

TEST(SceneManager, PaintsTheLayersInOrderAndClearsTheDirtyBits) {
  // The picture must come out the same whichever of these state bits are on.
  for (std::uint32_t offscreen : {0x0u, 0x3u, 0x7u}) {
    SCOPED_TRACE(offscreen);
    Scene s;
    s.mgr.setState({offscreen | erase_update});
    CCVis::Connect(&s.owner, &s.mgr, std::make_unique<CCVisRectBack>(0x00FF00), 1);
    CCVis::Connect(&s.owner, &s.mgr, std::make_unique<CCVisRect>(CRect{10, 10, 40, 40}, 0x0000FF, 0, 1, 0, 13), 2);
    CCVis::Connect(&s.owner, &s.mgr, std::make_unique<CCVisRect>(CRect{30, 30, 50, 50}, 0xFF0000, 0, 1, 0, 13), 3);
    QImage image = testing::Canvas(60, 60);
    QPainter painter(&image);
    s.mgr.makePaint(&painter, nullptr);
    painter.end();
    EXPECT_EQ(testing::Px(image, 5, 5), 0x00FF00u);
    EXPECT_EQ(testing::Px(image, 20, 20), 0xFF0000u);
    // Both rectangles cover (35, 35) and the foreground one wins. Its colour 0xFF0000 has blue in
    // the high byte, so the pixel reads 0x0000FF.
    EXPECT_EQ(testing::Px(image, 35, 35), 0x0000FFu);
    EXPECT_FALSE(s.mgr.getState().Has(dirty_back | dirty_midl | dirty_fore));
  }
}

TEST(SceneManager, PaintsAScrolledSceneAtItsOrigin) {
  Scene s;
  CCVis::Connect(&s.owner, &s.mgr, std::make_unique<CCVisRect>(CRect{110, 60, 130, 80}, 0x0000FF, 0, 1, 0, 13), 2);
  // Taking off the origin, the shape lands at (10, 10, 30, 30) in the image, so (20, 20) is inside
  // it and (45, 45) is bare canvas.
  s.mgr.SetOrigin({100, 50});
  for (CRect clip : {CRect{0, 0, 60, 60}, CRect{15, 15, 40, 40}}) {
    QImage image = testing::Canvas(60, 60);
    QPainter painter(&image);
    s.mgr.makePaint(&painter, &clip);
    painter.end();
    EXPECT_EQ(testing::Px(image, 20, 20), 0xFF0000u);
    // (10, 10) is on the black outline. The second clip starts at 15 and leaves that pixel in the
    // canvas grey.
    EXPECT_EQ(testing::Px(image, 10, 10), clip.left == 0 ? 0x000000u : 0x808080u);
    EXPECT_EQ(testing::Px(image, 45, 45), 0x808080u);
  }
}

}  // namespace
}  // namespace shapery
