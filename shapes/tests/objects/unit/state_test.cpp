// The visual object's state word, its geometry and copying.

#include <gtest/gtest.h>

#include "shapes/Shapery.h"
#include "shapes/tests/support/ShapesTesting.h"

namespace shapery {
namespace {

// Checks a visual object mostly on its own: how its state word reacts to flag changes, how the
// frame calls work out rectangles, and what copying and an archive round trip carry over. Objects
// sit on the stack, are changed through their public calls and read back at once. The state word
// is compared whole, so a stray bit shows as well as a missing one. One test also connects an
// object to a manager and a recording owner, to hear what a frame change tells.
TEST(ObjectState, NewObjectHasTheDefaults) {
  CCVisObj obj;
  EXPECT_EQ(obj.StateWord().word, 0x203u);
  EXPECT_EQ(obj.RasterOp(), 13);
  EXPECT_EQ(obj.ZOrder(), -1);
  EXPECT_EQ(obj.HScale(), 1.0f);
  EXPECT_EQ(obj.VScale(), 1.0f);
  EXPECT_EQ(obj.Frame(), (CRect{}));
  EXPECT_EQ(obj.Selection(), nullptr);
  EXPECT_EQ(obj.st2plane(), 2);
  EXPECT_EQ(obj.Yes(), 0);
  obj.Set(6);
  EXPECT_EQ(obj.Yes(), 1);
  obj.Set(5);
  EXPECT_EQ(obj.Not(), 1);
  EXPECT_NE(obj.Create(), nullptr);
}

TEST(ObjectState, SetStateFollowsItsRules) {
  struct Case {
    const char* name;
    std::vector<VisObjStates> before;  // flags set first
    VisObjStates n;
    int v;
    std::uint32_t word;
    bool selectionFrame;
  };
  // A refused change leaves the word as it was. Highlighting alone stays at 0x203, while with the
  // highlightable flag set first both bits 17 and 18 are on. A select lock leaves only its own bit
  // 15, and VOS_NOSELFRAME lets bit 12 go on but brings no frame object. Numbers 19 and -1 name no
  // flag that SetState accepts.
  const Case cases[] = {
      {"plain flag on", {}, VOS_RAISED, 1, 0x203u | (1u << 11), false},
      {"plain flag off", {}, VOS_ACTIVE, 0, 0x202u, false},
      {"highlight without highlightable", {}, VOS_HIGHLIGHTED, 1, 0x203u, false},
      {"highlight with highlightable", {VOS_HIGHLIGHTABLE}, VOS_HIGHLIGHTED, 1, 0x203u | (3u << 17), false},
      {"select", {}, VOS_SELECTED, 1, 0x203u | (1u << 12), true},
      {"select locked", {VOS_SELECTLOCK}, VOS_SELECTED, 1, 0x203u | (1u << 15), false},
      {"select without frame", {VOS_NOSELFRAME}, VOS_SELECTED, 1, 0x203u | (1u << 16) | (1u << 12), false},
      {"deselect unselected", {}, VOS_SELECTED, 0, 0x203u, false},
      {"bit 19", {}, static_cast<VisObjStates>(19), 1, 0x203u, false},
      {"negative", {}, static_cast<VisObjStates>(-1), 1, 0x203u, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCVisRect obj;
    for (VisObjStates f : c.before) obj.SetState(f, 1);
    // The answer is 0 for refused changes too, so a caller must read the word to learn whether the
    // flag took.
    EXPECT_EQ(obj.SetState(c.n, c.v), 0);
    EXPECT_EQ(obj.StateWord().word, c.word);
    EXPECT_EQ(obj.Selection() != nullptr, c.selectionFrame);
  }
}

TEST(ObjectState, SelectingTwiceMakesOneFrameAndDeselectingDropsIt) {
  CCVisRect obj;
  obj.SetState(VOS_SELECTED, 1);
  CCVisSelection* frame = obj.Selection();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Parent(), &obj);
  // The flag is already on, so this is no change and the frame made first must stay, at the same
  // address.
  obj.SetState(VOS_SELECTED, 1);
  EXPECT_EQ(obj.Selection(), frame);
  obj.SetState(VOS_SELECTED, 0);
  EXPECT_EQ(obj.Selection(), nullptr);
  EXPECT_EQ(obj.IsSelected(), 0);
}

TEST(ObjectState, HighlightModes) {
  CCVisObj plain;
  EXPECT_EQ(plain.Highlight(0), 1);  // answers 1 although the flag cannot be set
  EXPECT_FALSE(plain.Has(VOS_HIGHLIGHTED));
  CCVisObj obj;
  obj.SetState(VOS_HIGHLIGHTABLE, 1);
  EXPECT_EQ(obj.Highlight(2), 1);
  EXPECT_TRUE(obj.Has(VOS_HIGHLIGHTED));
  // Mode 1 toggles and answers the new setting: 0 when it has just turned the highlight off, 1
  // when on again.
  EXPECT_EQ(obj.Highlight(1), 0);
  EXPECT_FALSE(obj.Has(VOS_HIGHLIGHTED));
  EXPECT_EQ(obj.Highlight(1), 1);
  EXPECT_TRUE(obj.Has(VOS_HIGHLIGHTED));
  // An unlisted mode answers 0 but leaves the flag on, so 0 does not prove that the highlight is
  // off.
  EXPECT_EQ(obj.Highlight(7), 0);
  EXPECT_TRUE(obj.Has(VOS_HIGHLIGHTED));
}

TEST(ObjectState, StateWritesTheWordWithoutSideEffects) {
  CCVisRect obj;
  SVisObjSt s{0x203u | (1u << 12)};
  // State answers the word from before the call, here the default 0x203, and stores the new one;
  // with null it only reads.
  EXPECT_EQ(obj.State(&s).word, 0x203u);
  EXPECT_EQ(obj.State(nullptr).word, s.word);
  EXPECT_EQ(obj.Selection(), nullptr);
  // Already marked selected: selecting changes nothing, so no frame comes.
  obj.SetState(VOS_SELECTED, 1);
  EXPECT_EQ(obj.Selection(), nullptr);
}

TEST(ObjectState, ReadSelectedObjectHasNoSelectionFrame) {
  CCVisRect obj;
  obj.SetState(VOS_SELECTED, 1);
  CArchive ar;
  ar.WriteObject(&obj);
  CArchive in(ar.Bytes());
  // The pointer taken from the archive is owned here; r below merely borrows it for the typed
  // checks.
  std::unique_ptr<IGObject> read = in.TakeObject(in.ReadObject());
  auto* r = dynamic_cast<CCVisRect*>(read.get());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->IsSelected(), 1);
  EXPECT_EQ(r->Selection(), nullptr);
  // The selected bit came back with the word but the frame did not. Selecting again is no change,
  // so it does not make one.
  r->SetState(VOS_SELECTED, 1);
  EXPECT_EQ(r->Selection(), nullptr);
}

TEST(ObjectState, SetFrameForms) {
  CCVisObj obj;
  obj.setInitialFrame({10, 10, 30, 30});
  CPoint half{2, 3};
  // The point gives half sizes around the old top left corner (10, 10): left 10-2=8, top 10-3=7,
  // right 10+2+1=13, bottom 10+3+1=14.
  obj.SetFrame(&half, GEOM_CENTRE);
  EXPECT_EQ(obj.Frame(), (CRect{8, 7, 13, 14}));
  EXPECT_EQ(obj.OldFrame(), (CRect{10, 10, 30, 30}));
  EXPECT_EQ(obj.MouseRect(), obj.Frame());
  obj.SetFrame(&half, 3);
  EXPECT_EQ(obj.Frame(), (CRect{5, 5, 20, 20}));

  CCVisObj at0, other;
  at0.setInitialFrame({0, 0, 10, 10});
  other.setInitialFrame({30, 40, 35, 45});
  // The offset form moves by the other object's top left corner and keeps its own 10 by 10 size;
  // form 1 below takes over the other frame whole, size included.
  at0.SetFrame(&other, GEOM_OFFSET);
  EXPECT_EQ(at0.Frame(), (CRect{30, 40, 40, 50}));
  at0.SetFrame(&other, 1);
  EXPECT_EQ(at0.Frame(), other.Frame());

  // A kept mouse rectangle does not follow.
  CCVisObj keep;
  keep.setInitialFrame({0, 0, 10, 10});
  // The flag goes on after the initial frame, which has by then set the mouse rectangle to (0, 0,
  // 10, 10).
  keep.SetState(VOS_KEEPMOUSERGN, 1);
  keep.SetFrame(CRect{5, 5, 8, 8}, 1);
  keep.Offset(3, 3);
  EXPECT_EQ(keep.MouseRect(), (CRect{0, 0, 10, 10}));
  EXPECT_EQ(keep.Frame(), (CRect{8, 8, 11, 11}));

  CCVisObj moved;
  moved.setInitialFrame({10, 10, 20, 20});
  moved.SetOrigin({2, 3});
  CPoint target{50, 60};
  // MoveTo puts the origin point on the target, so the corner lands at 50-2=48, 60-3=57. NewCoord
  // below places the corner itself.
  moved.MoveTo(&target, 0);
  EXPECT_EQ(moved.Frame(), (CRect{48, 57, 58, 67}));
  moved.NewCoord(0, 0);
  EXPECT_EQ(moved.Frame(), (CRect{0, 0, 10, 10}));
}

TEST(ObjectState, SetFrameTellsTheOwner) {
  CCVisMgr mgr;
  testing::RecordingOwner owner;
  CCVisRect obj;
  CCVis::Connect(&owner, &mgr, &obj, 2);
  obj.SetFrame(CRect{1, 1, 5, 5}, 1);
  ASSERT_EQ(owner.heard.size(), 1u);
  EXPECT_EQ(owner.heard[0].msg, 5);
  EXPECT_EQ(owner.heard[0].sender, &obj);
  obj.Offset(1, 1);  // an offset is not told
  EXPECT_EQ(owner.heard.size(), 1u);
  // The object was connected by plain pointer and is a local, so it leaves the manager before it
  // is destroyed.
  CCVis::Disconnect(&obj, 1);
}

TEST(ObjectState, PtInObjectLeavesOutTheRightAndBottomEdges) {
  CCVisObj obj;
  obj.setInitialFrame({10, 20, 30, 40});
  struct Case {
    CPoint p;
    int in;
  };
  const Case cases[] = {{{10, 20}, 1}, {{29, 39}, 1}, {{30, 25}, 0}, {{15, 40}, 0}, {{9, 25}, 0}, {{15, 19}, 0}};
  for (const Case& c : cases) {
    CPoint p = c.p;
    EXPECT_EQ(obj.PtInObject(&p), c.in) << p.x << "," << p.y;
  }
}

TEST(ObjectState, CopyKeepsTheTargetsStateAndOrder) {
  CCVisObj src;
  src.setInitialFrame({1, 2, 3, 4});
  src.SetOrigin({7, 8});
  src.SetScales(2.0f, 3.0f);
  src.SetZOrder(5);
  src.SetRasterOp(7);
  src.setUsrData(11);
  // The target gets its own flag, order and user data, so that a value wrongly taken from the
  // source would show.
  CCVisObj dst;
  dst.SetState(VOS_RAISED, 1);
  dst.SetZOrder(9);
  dst.setUsrData(22);
  EXPECT_EQ(dst.Copy(&src), &dst);
  EXPECT_EQ(dst.Frame(), src.Frame());
  EXPECT_EQ(dst.OldFrame(), src.Frame());
  EXPECT_EQ(dst.MouseRect(), src.MouseRect());
  EXPECT_EQ(dst.Origin(), (CPoint{7, 8}));
  EXPECT_EQ(dst.HScale(), 2.0f);
  EXPECT_EQ(dst.VScale(), 3.0f);
  EXPECT_EQ(dst.ZOrder(), 9);
  EXPECT_EQ(dst.RasterOp(), 13);
  EXPECT_EQ(dst.getUsrData(), 22);
  EXPECT_TRUE(dst.Has(VOS_RAISED));

  // For a rectangle the pen and both colours are copied as well, but the raster operation again
  // stays at the target's 13.
  CCVisRect rsrc(CRect{0, 0, 9, 9}, 0xFF, 0xFF00, 3, 2, 7);
  CCVisRect rdst;
  rdst.Copy(&rsrc);
  EXPECT_EQ(rdst.PenWidth(), 3);
  EXPECT_EQ(rdst.PenStyle(), 2);
  EXPECT_EQ(rdst.BordColor(), 0xFF00u);
  EXPECT_EQ(rdst.FillColor(), 0xFFu);
  EXPECT_EQ(rdst.RasterOp(), 13);
}

TEST(ObjectState, LayerOfTheFlags) {
  struct Case {
    std::vector<VisObjStates> flags;
    int plane;
  };
  // Background wins over foreground, middleground wins over foreground, and no flag at all means
  // layer 2.
  const Case cases[] = {{{VOS_BACKGROUND, VOS_FOREGROUND}, 1},
                        {{VOS_FOREGROUND}, 3},
                        {{VOS_FOREGROUND, VOS_MIDDLEGROUND}, 2},
                        {{}, 2}};
  for (const Case& c : cases) {
    CCVisObj obj;
    for (VisObjStates f : c.flags) obj.SetState(f, 1);
    EXPECT_EQ(obj.st2plane(), c.plane);
  }
}

TEST(ObjectState, CompareZOrder) {
  CCVisObj a, b;
  a.SetZOrder(1);
  b.SetZOrder(2);
  CCVisObj* pa = &a;
  CCVisObj* pb = &b;
  // The arguments are pointers to object pointers, the form qsort hands over when it sorts an
  // array of such pointers.
  EXPECT_EQ(CCVisObj::compare_Z_order(&pa, &pb), -1);
  EXPECT_EQ(CCVisObj::compare_Z_order(&pb, &pa), 1);
  EXPECT_EQ(CCVisObj::compare_Z_order(&pa, &pa), 0);
}

}  // namespace
}  // namespace shapery
