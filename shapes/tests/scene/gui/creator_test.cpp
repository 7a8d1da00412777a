// The object creator on a shown view, driven by the mouse: which drags make
// shapes, in which colours and pens, the tool switch and the notices.

#include <gtest/gtest.h>

#include <QTest>

#include "shapes/Shapery.h"
#include "shapes/tests/support/ShapesTesting.h"
#include "testing/TestingUi.h"

namespace shapery {
namespace {

// Drives the object creator with real mouse events on a shown view and checks the shapes that come
// out. The fixture creates and shows the view, then ties the creator to the view's manager and to
// a list that plays the host's part. A test picks a tool, drags or clicks on the viewport, and
// looks at the list, the manager's layers and the selection. The view must exist before the
// creator is initialised, since the manager comes from it.
class ObjectCreator : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(view_.Create(), 0);
    view_.resize(300, 300);
    view_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
    EXPECT_EQ(creator_.Init(&shapes_, view_.Manager(), 1, 2, 3, 4), 0);
  }
  // The mouse pressed at a, moved along the path with the button held, released at its end.
  void Drag(QPoint a, std::vector<QPoint> path) {
    // A failed ASSERT leaves only this helper, not the calling test. The path must hold at least
    // one point, because its last one is where the button is released.
    ASSERT_TRUE(arrabel::testing::MousePress(*vp(), a));
    for (QPoint p : path) EXPECT_TRUE(arrabel::testing::MouseMove(*vp(), p));
    EXPECT_TRUE(arrabel::testing::MouseRelease(*vp(), path.back()));
  }
  void Click(QPoint p) { EXPECT_TRUE(arrabel::testing::ClickAt(*vp(), p)); }
  QWidget* vp() { return view_.viewport(); }
  CCVisMgr& mgr() { return *view_.Manager(); }

  // Members are destroyed in reverse order, so the creator goes first, while the list and the view
  // it was tied to still exist.
  IgView view_;
  CCVisObjList shapes_;
  CCDBVisObjCreator creator_;
};

TEST_F(ObjectCreator, RectangleDragsOfSixAndMoreMakeOneSelectedRectangle) {
  creator_.Choose_tool(CCDBVisObjCreator::tool_rect);
  EXPECT_EQ(mgr().Tool(), &creator_.RectTool());
  // This drag ends 5 wide and 40 high and makes nothing: one side under 6 is enough to refuse it.
  // The next one, exactly 6 by 6, is accepted.
  Drag({10, 10}, {{12, 30}, {15, 50}});
  EXPECT_EQ(shapes_.GetCount(), 0);
  Drag({10, 10}, {{13, 13}, {16, 16}});
  ASSERT_EQ(shapes_.GetCount(), 1);
  auto* first = dynamic_cast<CCVisRect*>(shapes_.GetHead());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Frame(), (CRect{10, 10, 16, 16}));
  EXPECT_TRUE(first->IsSelected());
  EXPECT_TRUE(first->Has(VOS_OVERRGN));
  EXPECT_EQ(first->FillColor(), 0xC0C0C0u);
  EXPECT_EQ(first->BordColor(), 0u);
  EXPECT_EQ(first->Owner(), &creator_);
  EXPECT_EQ(mgr().Middleground().GetTail(), first);
  Drag({100, 100}, {{120, 130}, {140, 160}});
  ASSERT_EQ(shapes_.GetCount(), 2);
  // Making a shape moves the selection to it, so the earlier one is dropped from it.
  EXPECT_FALSE(first->IsSelected());
  EXPECT_TRUE(shapes_.GetTail()->IsSelected());
  EXPECT_EQ(shapes_.SelectedHowMany(), 1);
  // The deleted shape must leave both the host's list and the manager's layer.
  creator_.DeleteCurSelected();
  EXPECT_EQ(shapes_.GetCount(), 1);
  EXPECT_EQ(mgr().Middleground().GetCount(), 1);
}

TEST_F(ObjectCreator, PenRulesPerShape) {
  creator_.Pen().Set(3, 2);
  creator_.Choose_tool(CCDBVisObjCreator::tool_rect);
  Drag({10, 10}, {{40, 40}});
  creator_.Choose_tool(CCDBVisObjCreator::tool_ellipse);
  Drag({50, 10}, {{80, 40}});
  creator_.Choose_tool(CCDBVisObjCreator::tool_line);
  Drag({10, 100}, {{20, 110}, {40, 120}, {60, 150}});
  creator_.Choose_tool(CCDBVisObjCreator::tool_poligon);
  // The last click is 4 pixels from the first point. That is near enough to close the polygon, and
  // the end point becomes equal to the first.
  for (QPoint p : {QPoint(100, 100), QPoint(150, 100), QPoint(150, 150), QPoint(104, 100)}) Click(p);
  ASSERT_EQ(shapes_.GetCount(), 4);
  struct Expect {
    const std::type_info& type;
    int width;
    int style;
  };
  // In the order of drawing: rectangle and ellipse ignore the chosen pen and get width 1, style 0,
  // while line and polygon take the 3 and 2 set above.
  const Expect expect[] = {
      {typeid(CCVisRect), 1, 0}, {typeid(CCVisEllipse), 1, 0}, {typeid(CCVisLine), 3, 2}, {typeid(CCVisPoligon), 3, 2}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    auto* r = static_cast<CCVisRect*>(shapes_.GetAt(i));
    EXPECT_EQ(typeid(*r), expect[i].type);
    EXPECT_EQ(r->PenWidth(), expect[i].width);
    EXPECT_EQ(r->PenStyle(), expect[i].style);
  }
  auto* line = static_cast<CCVisLine*>(shapes_.GetAt(2));
  // The origin is where the button went down and the points are relative to it, so the release at
  // (60, 150) is stored as (50, 50).
  EXPECT_EQ(line->Origin(), (CPoint{10, 100}));
  EXPECT_EQ(line->Points().front(), (CPoint{0, 0}));
  EXPECT_EQ(line->Points().back(), (CPoint{50, 50}));
  EXPECT_TRUE(creator_.LineTool().Line().Points().empty());
  auto* polygon = static_cast<CCVisPoligon*>(shapes_.GetAt(3));
  EXPECT_EQ(polygon->Points().front(), polygon->Points().back());
  EXPECT_EQ(shapes_.SelectedHowMany(), 1);
  EXPECT_TRUE(polygon->IsSelected());
}

TEST_F(ObjectCreator, NoToolTakesTheFrameOutAndCreatesNothing) {
  creator_.Choose_tool(CCDBVisObjCreator::tool_rect);
  CCVisObj* frame = creator_.RectTool().GetToolFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(CCVis::IsConnected(&creator_.RectTool(), &mgr(), frame), 1);
  creator_.Choose_tool(CCDBVisObjCreator::tool_none);
  EXPECT_EQ(CCVis::IsConnected(&creator_.RectTool(), &mgr(), frame), 0);
  // The manager still names the rectangle tool, so its current tool does not tell whether drawing
  // is on.
  EXPECT_EQ(mgr().Tool(), &creator_.RectTool());
  CRect r{0, 0, 50, 50};
  EXPECT_EQ(creator_.OnToolSTART(&r), 1);
  EXPECT_EQ(creator_.OnToolSTOP(&r), 1);
  Drag({10, 10}, {{60, 60}});
  EXPECT_EQ(shapes_.GetCount(), 0);
  // Any number not listed is the selection tool.
  creator_.Choose_tool(17);
  EXPECT_EQ(mgr().Tool(), &creator_.SelectTool());
  EXPECT_EQ(creator_.CCDBVisObjCreator_toolSelectRect_in(nullptr, SYSM_STOP, 0, &r), 1);
  EXPECT_EQ(creator_.CCDBVisObjCreator_toolSelectRect_in(nullptr, SYSM_STOP, 0, nullptr), 0);
  EXPECT_EQ(creator_.CCDBVisObjCreator_toolRect_in(nullptr, SYSM_STOPPED, 0, &r), 1);
}

TEST_F(ObjectCreator, UnInitTwiceAndTheNotices) {
  testing::RecordingOwner receiverOwner;
  CCVisObj receiver;
  CCVis::Connect(&receiverOwner, &mgr(), &receiver, 10000);
  creator_.Choose_tool(CCDBVisObjCreator::tool_rect);
  creator_.RectTool().SetNoticeReceiver(&receiver);
  Drag({10, 10}, {{40, 40}});
  std::vector<short> msgs;
  for (const testing::Heard& h : receiverOwner.heard) msgs.push_back(h.msg);
  // The receiver's owner hears the stop before the stopped notice.
  EXPECT_EQ(msgs, (std::vector<short>{SYSM_STOP, SYSM_STOPPED}));
  CCVis::Disconnect(&receiver, 1);

  EXPECT_EQ(creator_.UnInit(), 0);
  EXPECT_FALSE(creator_.Initialised());
  EXPECT_EQ(mgr().Tool(), nullptr);
  EXPECT_TRUE(mgr().Foreground().IsEmpty());
  EXPECT_EQ(shapes_.SelectedHowMany(), 0);
  EXPECT_EQ(shapes_.GetCount(), 1);  // the host's list keeps its shapes
  EXPECT_EQ(shapes_.GetHead()->Owner(), nullptr);
  // A repeated call finds nothing left to undo and still answers 0.
  EXPECT_EQ(creator_.UnInit(), 0);
}

TEST_F(ObjectCreator, CurrentColourComesFromTheChooser) {
  creator_.FillColour().SetChooser([](unsigned long current) -> std::optional<unsigned long> {
    EXPECT_EQ(current, 0xC0C0C0u);
    return 0x0000FF;
  });
  EXPECT_EQ(creator_.FillColour().PaletteOn(), 0);
  EXPECT_EQ(creator_.FillColour().GetCurrentColor(), 0x0000FFu);
  // An empty answer from the chooser means that no colour was picked, and the current one is kept.
  creator_.BorderColour().SetChooser([](unsigned long) { return std::optional<unsigned long>(); });
  creator_.BorderColour().PaletteOn();
  EXPECT_EQ(creator_.BorderColour().GetCurrentColor(), 0u);
  creator_.Choose_tool(CCDBVisObjCreator::tool_rect);
  Drag({10, 10}, {{40, 40}});
  ASSERT_EQ(shapes_.GetCount(), 1);
  EXPECT_EQ(static_cast<CCVisRect*>(shapes_.GetHead())->FillColor(), 0x0000FFu);
  EXPECT_EQ(CCDBVisObjCreator::NotValidToolRect(nullptr), 1);
}

}  // namespace
}  // namespace shapery
