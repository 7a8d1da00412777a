// Selection frames: the four handles of a selected object, how they follow
// its frame and go with it; the polygon's vertex handles.

#include <gtest/gtest.h>

#include "shapes/Shapery.h"
#include "shapes/tests/support/ShapesTesting.h"

namespace shapery {
namespace {

// Selects objects by setting VOS_SELECTED and checks the selection frame that appears, with its
// handles, against the object's frame and the manager's foreground. Connected() puts a rectangle
// on the owner's list and hands back a plain pointer to it. The tests then reach the handles
// through Selection() and Handle(i), move, hide, deselect or delete the object, and compare
// positions, state and list counts. The last test builds a polygon's selection directly, where the
// handles sit in Vertices() and the eight slots stay empty.
class SelectionFrames : public ::testing::Test {
 protected:
  // An object at (10, 10, 50, 30) in the middleground.
  CCVisRect* Connected() {
    // The plain pointer is taken before the move, because obj is empty once Connect has received
    // it.
    auto obj = std::make_unique<CCVisRect>(0, CRect{10, 10, 50, 30});
    CCVisRect* ref = obj.get();
    CCVis::Connect(&owner_, &mgr_, std::move(obj), 2);
    return ref;
  }
  std::vector<CRect> HandleFrames(CCVisSelection* s) {
    std::vector<CRect> frames;
    // Empty slots are skipped, so the result is packed: slots 0, 2, 4 and 6 become entries 0 to 3.
    for (int i = 0; i < 8; ++i)
      if (s->Handle(i)) frames.push_back(s->Handle(i)->Frame());
    return frames;
  }
  CCVisMgr mgr_;
  CCVisOwner owner_;
};

TEST_F(SelectionFrames, SelectingGivesFourConnectedHandles) {
  CCVisRect* obj = Connected();
  obj->SetState(VOS_SELECTED, 1);
  CCVisSelection* s = obj->Selection();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Parent(), obj);
  EXPECT_EQ(s->Owner(), mgr_.GetOwner());
  EXPECT_EQ(s->Frame(), (CRect{}));
  // Each handle is 7 pixels square, from 3 before the corner to 4 past it: the right edge 50 gives
  // 47 to 54, the bottom edge 30 gives 27 to 34.
  EXPECT_EQ(HandleFrames(s),
            (std::vector<CRect>{{7, 7, 14, 14}, {47, 7, 54, 14}, {47, 27, 54, 34}, {7, 27, 14, 34}}));
  for (int i : {0, 2, 4, 6}) {
    CCVisObj* h = s->Handle(i);
    EXPECT_EQ(h->StateWord().word, 0x48Bu);
    EXPECT_EQ(h->Parent(), s);
    EXPECT_EQ(h->Owner(), s);
    EXPECT_EQ(s->IndexOf(h), i);
    // A handle has a parent: it is ended only by its selection frame.
    CCVisObj::CCVisObj_delete(h);
    EXPECT_EQ(h->Manager(), &mgr_);
  }
  for (int i : {1, 3, 5, 7}) EXPECT_EQ(s->Handle(i), nullptr);
  // One selection frame and its four handles.
  EXPECT_EQ(mgr_.Foreground().GetCount(), 5);

  // Drawn as solid near-black squares.
  QImage image = testing::Canvas(20, 20);
  QPainter painter(&image);
  s->Handle(0)->Draw(painter, {}, 0);
  painter.end();
  EXPECT_EQ(testing::Px(image, 7, 7), 0x040000u);
  EXPECT_EQ(testing::Px(image, 13, 13), 0x040000u);
  EXPECT_EQ(testing::Px(image, 14, 14), 0x808080u);
}

TEST_F(SelectionFrames, HandlesFollowSetFrameButNotOffset) {
  CCVisRect* obj = Connected();
  obj->SetState(VOS_SELECTED, 1);
  CCVisSelection* s = obj->Selection();
  // The bottom right corner is now 40, so handle 4 runs from 37 to 44. The Offset below takes that
  // corner to 140 yet leaves the handle behind, until the pen width change puts it at 137.
  obj->SetFrame(CRect{20, 20, 40, 40}, 1);
  EXPECT_EQ(s->Handle(4)->Frame(), (CRect{37, 37, 44, 44}));
  obj->Offset(100, 100);
  EXPECT_EQ(s->Handle(4)->Frame(), (CRect{37, 37, 44, 44}));
  // A new pen width places them again on the frame as it stands.
  owner_.List().SelectedSetAttrib(CCVis::ATTR_PENWIDTH, 5);
  EXPECT_EQ(obj->PenWidth(), 5);
  EXPECT_EQ(s->Handle(4)->Frame(), (CRect{137, 137, 144, 144}));
}

TEST_F(SelectionFrames, HidingTheFrameHidesItsHandles) {
  CCVisRect* obj = Connected();
  obj->SetState(VOS_SELECTED, 1);
  CCVisSelection* s = obj->Selection();
  // StateWord is edited as a copy; nothing changes until State receives it, which also passes the
  // visibility on to the handles.
  SVisObjSt hidden = s->StateWord();
  hidden.Put(VOS_VISIBLE, false);
  s->State(&hidden);
  for (int i : {0, 2, 4, 6}) EXPECT_FALSE(s->Handle(i)->Has(VOS_VISIBLE));
  SVisObjSt shown = hidden;
  shown.Put(VOS_VISIBLE, true);
  s->State(&shown);
  for (int i : {0, 2, 4, 6}) EXPECT_TRUE(s->Handle(i)->Has(VOS_VISIBLE));
  // Emptied first, so that the queued rectangle holds just what the next call adds.
  mgr_.ClearQueuedInvalidate();
  s->Invalidate();
  // The frame itself, of no size, repaints the pixels about its corner.
  EXPECT_EQ(mgr_.QueuedInvalidate(), (CRect{-1, -1, 54, 34}));
}

TEST_F(SelectionFrames, DeselectingOrDeletingTakesFrameAndHandlesAway) {
  CCVisRect* a = Connected();
  CCVisRect* b = Connected();
  a->SetState(VOS_SELECTED, 1);
  b->SetState(VOS_SELECTED, 1);
  // Two selected objects, each with a frame and four handles.
  EXPECT_EQ(mgr_.Foreground().GetCount(), 10);
  a->SetState(VOS_SELECTED, 0);
  EXPECT_EQ(a->Selection(), nullptr);
  EXPECT_EQ(mgr_.Foreground().GetCount(), 5);
  // b is deleted while still selected, so the deletion itself has to clear its five foreground
  // entries. a stays on the owner's list.
  CCVisObj::CCVisObj_delete(b);
  EXPECT_TRUE(mgr_.Foreground().IsEmpty());
  EXPECT_TRUE(mgr_.GetOwner()->List().IsEmpty());
  EXPECT_EQ(owner_.List().GetCount(), 1);
}

TEST_F(SelectionFrames, SelectingWithoutAManagerConnectsNothing) {
  CCVisRect obj(0, CRect{10, 10, 50, 30});
  obj.SetState(VOS_SELECTED, 1);
  ASSERT_NE(obj.Selection(), nullptr);
  EXPECT_EQ(obj.Selection()->Manager(), nullptr);
  EXPECT_EQ(obj.Selection()->Handle(0)->Manager(), nullptr);
  EXPECT_EQ(obj.Selection()->Handle(0)->Frame(), (CRect{7, 7, 14, 14}));
}

TEST_F(SelectionFrames, DefaultFrameHasNoHandles) {
  CCVisSelection empty;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(empty.Handle(i), nullptr);
  // There are no handles to place or repaint here; both calls just have to return.
  empty.SetFrame(CRect{0, 0, 10, 10}, 1);
  empty.Invalidate();
  EXPECT_EQ(empty.GetRuntimeClass()->m_lpszClassName, std::string("CCVisSelection"));
}

TEST_F(SelectionFrames, PolygonGetsOneHandleOnEachVertex) {
  CCVisPoligon polygon;
  polygon.Add({0, 0});
  polygon.Add({20, 0});
  polygon.Add({10, 15});
  polygon.SetOrigin({100, 100});
  CCVisPoligonSelection s(polygon);
  ASSERT_EQ(s.Vertices().GetCount(), 3);
  // Vertex handles are 5 pixels square, from 2 before the vertex to 3 past it. Vertex (10, 15)
  // with origin (100, 100) lies at (110, 115), which gives 108 to 113 and 113 to 118.
  EXPECT_EQ(s.Vertices().GetAt(0)->Frame(), (CRect{98, 98, 103, 103}));
  EXPECT_EQ(s.Vertices().GetAt(2)->Frame(), (CRect{108, 113, 113, 118}));
  EXPECT_EQ(s.Vertices().GetAt(1)->Parent(), &s);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s.Handle(i), nullptr);
  ASSERT_EQ(CCVis::Connect(mgr_.GetOwner(), &mgr_, &s, 3), 0);
  EXPECT_EQ(mgr_.Foreground().GetCount(), 4);
  EXPECT_EQ(s.Vertices().GetAt(0)->StateWord().word, 0x48Bu);
  SVisObjSt hidden = s.StateWord();
  hidden.Put(VOS_VISIBLE, false);
  s.State(&hidden);
  EXPECT_FALSE(s.Vertices().GetAt(1)->Has(VOS_VISIBLE));
  s.SetFrame(CRect{0, 0, 1, 1}, 1);  // vertex handles do not follow frames
  EXPECT_EQ(s.Vertices().GetAt(0)->Frame(), (CRect{98, 98, 103, 103}));
  // s is a local object, so it is taken off the lists before it goes out of scope.
  CCVis::Disconnect(&s, 1);
  EXPECT_TRUE(mgr_.Foreground().IsEmpty());
}

}  // namespace
}  // namespace shapery
