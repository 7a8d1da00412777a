// Object lists, owners and connection, and who ends which object.

#include <gtest/gtest.h>

#include "shapes/Shapery.h"
#include "shapes/tests/support/ShapesTesting.h"

namespace shapery {
namespace {

using testing::CountedRect;

// Three rectangles side by side, held by the list: (0,0,10,10), (20,0,30,10), (40,0,50,10).
void FillThree(CCVisObjList& list) {
  // The lefts are 0, 20 and 40, so a test can tell from Frame().left which rectangle it has, even
  // after the order changes.
  for (int i = 0; i < 3; ++i) list.AddTail(std::make_unique<CCVisRect>(0, CRect{20 * i, 0, 20 * i + 10, 10}));
}

// The checks run on a fresh list of three rectangles per case, so none depends on what another
// did. An ASSERT that fails inside a lambda leaves that lambda alone, and the loop goes on with
// the next case.
TEST(ObjectLists, ListOperationsTable) {
  struct Case {
    const char* name;
    std::function<void(CCVisObjList&)> check;
  };
  const Case cases[] = {
      {"GetAt past the end gives the last",
       [](CCVisObjList& l) {
         // An index out of range, negative ones included, gives the tail and not null. Null comes
         // back from an empty list, as checked at the end of the test.
         EXPECT_EQ(l.GetAt(5), l.GetTail());
         EXPECT_EQ(l.GetAt(-1), l.GetTail());
         EXPECT_EQ(l.GetAt(1)->Frame().left, 20);
       }},
      {"nothing selected",
       [](CCVisObjList& l) {
         EXPECT_EQ(l.SelectedGetTop(), nullptr);
         EXPECT_EQ(l.GetSelectedUnionFrame(), (CRect{}));
         EXPECT_EQ(l.DeSelectAll(), 0);
       }},
      {"select by a frame equal to an object's",
       [](CCVisObjList& l) {
         EXPECT_EQ(l.SelectByFrame({20, 0, 30, 10}), 1);
         EXPECT_EQ(l.SelectedHowMany(), 1);
         EXPECT_EQ(l.SelectedGetTop(), l.GetAt(1));
         // The frame has to match exactly: a left of 21 instead of 20 finds nothing. The call also
         // drops the earlier selection when it finds nothing, so the count falls from 1 to 0.
         EXPECT_EQ(l.SelectByFrame({21, 0, 30, 10}), 0);
         EXPECT_EQ(l.SelectedHowMany(), 0);
       }},
      {"highlight by point answers 0",
       [](CCVisObjList& l) {
         // The result is 0 even on a hit, so callers must look at the VOS_HIGHLIGHTED state
         // instead. With mode 0, a hit on the second rectangle takes the highlight off the first.
         l.SetState(VOS_HIGHLIGHTABLE, 1);
         CPoint p{5, 5};
         EXPECT_EQ(l.HighlightByPoint(0, &p), 0);
         EXPECT_TRUE(l.GetAt(0)->Has(VOS_HIGHLIGHTED));
         CPoint q{25, 5};
         EXPECT_EQ(l.HighlightByPoint(0, &q), 0);
         EXPECT_FALSE(l.GetAt(0)->Has(VOS_HIGHLIGHTED));
         EXPECT_TRUE(l.GetAt(1)->Has(VOS_HIGHLIGHTED));
         l.MoveHighlightedToTail();
         EXPECT_EQ(l.GetTail()->Frame().left, 20);
       }},
      {"highlight by frame with a mode leaves the others",
       [](CCVisObjList& l) {
         l.SetState(VOS_HIGHLIGHTABLE, 1);
         l.HighlightByFrame(0, {0, 0, 30, 10});
         // Mode 1 adds to what is highlighted, while mode 0 starts afresh: the last call, with the
         // third rectangle's frame, clears the first.
         l.HighlightByFrame(1, {40, 0, 50, 10});
         EXPECT_TRUE(l.GetAt(0)->Has(VOS_HIGHLIGHTED));
         EXPECT_TRUE(l.GetAt(2)->Has(VOS_HIGHLIGHTED));
         l.HighlightByFrame(0, {40, 0, 50, 10});
         EXPECT_FALSE(l.GetAt(0)->Has(VOS_HIGHLIGHTED));
       }},
      {"selected tail stays, the others follow it",
       [](CCVisObjList& l) {
         CCVisObj* a = l.GetAt(0);
         CCVisObj* b = l.GetAt(1);
         CCVisObj* c = l.GetAt(2);
         a->SetState(VOS_SELECTED, 1);
         c->SetState(VOS_SELECTED, 1);
         // From a, b, c with a and c selected the order becomes b, c, a: c is already the tail and
         // stays, and a goes behind it. Moving to the head then gives c, a, b, with the selected
         // ones in the order they had.
         l.MoveSelectedToTail();
         EXPECT_EQ(l.GetAt(0), b);
         EXPECT_EQ(l.GetAt(1), c);
         EXPECT_EQ(l.GetAt(2), a);
         l.MoveSelectedToHead();
         EXPECT_EQ(l.GetAt(0), c);
         EXPECT_EQ(l.GetAt(1), a);
         EXPECT_EQ(l.GetAt(2), b);
       }},
      {"select top by point and the selected operations",
       [](CCVisObjList& l) {
         l.SelectAll();
         // Selecting by point replaces the selection: all three were selected before, and one
         // remains.
         EXPECT_EQ(l.SelectTopByPoint({45, 5}), l.GetAt(2));
         EXPECT_EQ(l.SelectedHowMany(), 1);
         CPoint p{45, 5};
         EXPECT_EQ(l.PtInListOfSelected(&p), l.GetAt(2));
         CPoint q{5, 5};
         // The point lies in the first rectangle, which is no longer selected, so the selected
         // search misses it while PtInList finds it.
         EXPECT_EQ(l.PtInListOfSelected(&q), nullptr);
         EXPECT_EQ(l.PtInList(&q), l.GetAt(0));
         l.SelectedOffset({1, 2});
         EXPECT_EQ(l.GetAt(2)->Frame(), (CRect{41, 2, 51, 12}));
         CRect r{0, 0, 4, 4};
         l.SelectedSetFrame(&r);
         EXPECT_EQ(l.GetAt(2)->Frame(), r);
         l.SelectedSetAttrib(CCVis::ATTR_FILLCOLOR, 0xFF);
         l.SelectedSetAttrib(CCVis::ATTR_PENCOLOR, 0xFF00);
         l.SelectedSetAttrib(CCVis::ATTR_PENWIDTH, 5);
         auto* rect = static_cast<CCVisRect*>(l.GetAt(2));
         EXPECT_EQ(rect->FillColor(), 0xFFu);
         EXPECT_EQ(rect->BordColor(), 0xFF00u);
         EXPECT_EQ(rect->PenWidth(), 5);
         // The unselected first rectangle keeps the default pen width of 1.
         EXPECT_EQ(static_cast<CCVisRect*>(l.GetAt(0))->PenWidth(), 1);
         // A new position moves the frame and keeps its size: the 4 by 4 frame at the origin
         // becomes 100, 200, 104, 204.
         l.SelectedSetPosition({100, 200});
         EXPECT_EQ(l.GetAt(2)->Frame(), (CRect{100, 200, 104, 204}));
       }},
      {"union of the selected frames",
       [](CCVisObjList& l) {
         l.GetAt(0)->SetState(VOS_SELECTED, 1);
         l.GetAt(2)->SetState(VOS_SELECTED, 1);
         // The union is the bounding rectangle, so it also covers the second rectangle, which is
         // not selected.
         EXPECT_EQ(l.GetSelectedUnionFrame(), (CRect{0, 0, 50, 10}));
       }},
      {"z-order numbering, sorting and the dump",
       [](CCVisObjList& l) {
         // Numbering starts at 0 at the head and the result is how many were numbered. The dump
         // has one newline in front and nothing between the entries.
         EXPECT_EQ(l.Set_Z_order(), 3);
         EXPECT_EQ(l.Dump(), "\nz_order 0z_order 1z_order 2");
         l.GetAt(0)->SetZOrder(9);
         CCVisObj* first = l.GetAt(0);
         // Sorting is ascending: with 9 against 1 and 2, the former head ends up as the tail.
         l.Sort_Z_order();
         EXPECT_EQ(l.GetTail(), first);
       }},
      {"destroy the selected",
       [](CCVisObjList& l) {
         CCVisObj* keep = l.GetAt(1);
         l.GetAt(0)->SetState(VOS_SELECTED, 1);
         l.GetAt(2)->SetState(VOS_SELECTED, 1);
         l.DestroyAllSelected();
         ASSERT_EQ(l.GetCount(), 1);
         EXPECT_EQ(l.GetHead(), keep);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCVisObjList list;
    // A new list reports status 6; the test of CreateObjects below sees 1 after a failed creation.
    EXPECT_EQ(list.Status(), 6);
    FillThree(list);
    c.check(list);
  }
  CCVisObjList empty;
  // The same operations on an empty list answer null or 0, and sorting and moving have nothing to
  // do.
  EXPECT_EQ(empty.GetAt(0), nullptr);
  EXPECT_EQ(empty.SelectTopByPoint({0, 0}), nullptr);
  empty.Sort_Z_order();
  empty.MoveSelectedToTail();
  EXPECT_EQ(empty.DestroyAll(), 0);
}

TEST(ObjectLists, PositionsSurviveTheRemovalOfOthers) {
  CCVisObjList list;
  FillThree(list);
  CCVisObj* last = list.GetAt(2);
  auto pos = list.GetHeadPosition();
  // GetNext returns the object at the position and then steps on, so pos now stands at the second
  // rectangle. Removing the neighbours on both sides must leave it usable, and the next step ends
  // the walk because nothing follows any more.
  list.GetNext(pos);  // now at the second
  list.RemoveOne(list.GetAt(0));
  list.RemoveOne(last);
  ASSERT_TRUE(pos);
  EXPECT_EQ(list.GetNext(pos)->Frame().left, 20);
  EXPECT_FALSE(pos);
}

// A class whose run-time class cannot create objects.
class Uncreatable : public CCVisObj {
 public:
  static constexpr CRuntimeClass kClass{"Uncreatable", 0, nullptr, &CCVisObj::classCCVisObj};
  // Without this override the object would report the class it inherits, and the null creation
  // entry above would never be met.
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
};

TEST(ObjectLists, CreateObjectsMakesDefaultsOfTheSamplesClass) {
  CCVisObjList list;
  CCVisLine sample;
  sample.Add({1, 1});
  // The sample supplies its class and not its contents: the new lines have no points although the
  // sample has one.
  list.CreateObjects(2, sample);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(typeid(*list.GetAt(1)), typeid(CCVisLine));
  EXPECT_TRUE(static_cast<CCVisLine*>(list.GetAt(1))->Points().empty());
  std::vector<CPoint> points{{2, 3}};
  // One point for two objects: the first gets a new frame, and the second, without a point, keeps
  // the default one.
  list.SetGEOM_POS(points, GEOM_CENTRE);
  EXPECT_EQ(list.GetAt(0)->Frame(), (CRect{3, 2, 8, 9}));
  EXPECT_EQ(list.GetAt(1)->Frame(), (CRect{5, 5, 100, 100}));
  list.CreateObjects(1, Uncreatable());
  // The failure shows in Status, and the two objects made earlier stay.
  EXPECT_EQ(list.Status(), 1);
  EXPECT_EQ(list.GetCount(), 2);
}

TEST(ObjectLists, ConnectionRules) {
  CCVisMgr mgr;
  testing::RecordingOwner owner;
  auto far = std::make_unique<CCVisRect>();
  CCVisRect* farRef = far.get();
  // Layer 10000 matches none of the three layers. Connect still answers 0 and the owner lists the
  // object, but no layer list of the manager gets it and its state word keeps the default 0x203.
  // IsConnected counts it as connected all the same.
  ASSERT_EQ(CCVis::Connect(&owner, &mgr, std::move(far), 10000), 0);
  EXPECT_TRUE(owner.List().Contains(farRef));
  EXPECT_TRUE(mgr.Background().IsEmpty() && mgr.Middleground().IsEmpty() && mgr.Foreground().IsEmpty());
  EXPECT_EQ(farRef->StateWord().word, 0x203u);
  EXPECT_EQ(CCVis::IsConnected(&owner, &mgr, farRef), 1);

  // Pairs a layer number with the state flag it sets and the manager's list it fills. The list is
  // a reference, so copying a Layer in the loop still leads to the manager's own list.
  struct Layer {
    long layer;
    VisObjStates flag;
    CCVisObjList& list;
  };
  for (Layer l : {Layer{1, VOS_BACKGROUND, mgr.Background()}, Layer{2, VOS_MIDDLEGROUND, mgr.Middleground()},
                  Layer{3, VOS_FOREGROUND, mgr.Foreground()}}) {
    // The counter is static and shared by the tests, so it is reset before use; a 1 below then
    // stands for this object.
    CountedRect::destroyed = 0;
    auto obj = std::make_unique<CountedRect>();
    CountedRect* ref = obj.get();
    EXPECT_EQ(CCVis::Connect(&owner, &mgr, std::move(obj), l.layer), 0);
    EXPECT_TRUE(ref->Has(l.flag));
    EXPECT_EQ(l.list.GetTail(), ref);
    EXPECT_EQ(ref->Manager(), &mgr);
    EXPECT_EQ(CCVis::Disconnect(ref, 1), 0);
    EXPECT_TRUE(l.list.IsEmpty());
    EXPECT_FALSE(ref->Has(VOS_ACTIVE));
    EXPECT_TRUE(ref->Has(l.flag));  // layer flags stay
    EXPECT_EQ(ref->Owner(), nullptr);
    // Out of the owner's list but still held by it, until ended.
    EXPECT_FALSE(owner.List().Contains(ref));
    // Contains asks for an entry in the list, Holds for ownership. Disconnecting with 1 takes the
    // entry out but does not end the object, so ref stays usable until CCVisObj_delete.
    EXPECT_TRUE(owner.List().Holds(ref));
    CCVisObj::CCVisObj_delete(ref);
    EXPECT_EQ(CountedRect::destroyed, 1);
  }
  EXPECT_EQ(CCVis::Connect(&owner, &mgr, static_cast<CCVisObj*>(nullptr), 2), 0);
  EXPECT_EQ(CCVis::Disconnect(nullptr, 1), 0);
}

class Refusing : public CCVisRect {
 public:
  // Connect asks this hook first, and a non-zero answer refuses the connection.
  int Connecting(CCVisMgr*, long) override { return 1; }
};

TEST(ObjectLists, RefusedConnectionLeavesTheObjectAlone) {
  CCVisMgr mgr;
  CCVisOwner owner;
  auto obj = std::make_unique<Refusing>();
  std::unique_ptr<CCVisObj> base = std::move(obj);
  // std::move by itself moves nothing. Connect takes the object over when it succeeds; after a
  // refusal the pointer is still set, and neither the owner nor the manager has an entry.
  EXPECT_EQ(CCVis::Connect(&owner, &mgr, std::move(base), 2), 1);
  ASSERT_NE(base, nullptr);  // still the caller's
  EXPECT_EQ(base->Owner(), nullptr);
  EXPECT_EQ(base->Manager(), nullptr);
  EXPECT_TRUE(owner.List().IsEmpty());
  EXPECT_TRUE(mgr.Middleground().IsEmpty());
}

TEST(ObjectLists, DisconnectOfAnObjectMissingFromItsOwnersListChangesNothing) {
  CCVisMgr mgr;
  CCVisOwner owner;
  CCVisRect obj;
  CCVis::Connect(&owner, &mgr, &obj, 2);
  // Removing the entry directly leaves the object's owner pointer and its place in the layer as
  // they were. Disconnect then finds no entry, answers 1 and must not undo half of the connection.
  owner.List().RemoveOne(&obj);
  EXPECT_EQ(CCVis::Disconnect(&obj, 1), 1);
  EXPECT_EQ(obj.Owner(), &owner);
  EXPECT_EQ(mgr.Middleground().GetHead(), &obj);
  EXPECT_TRUE(obj.Has(VOS_ACTIVE));
}

TEST(ObjectLists, DisconnectWithoutRemovalThenDestroyAllDeletesOnce) {
  CountedRect::destroyed = 0;
  CCVisMgr mgr;
  {
    CCVisOwner owner;
    auto obj = std::make_unique<CountedRect>();
    CountedRect* ref = obj.get();
    CCVis::Connect(&owner, &mgr, std::move(obj), 2);
    // With 0 the entry stays in the owner's list although the object no longer names an owner, so
    // DestroyAll can still reach and end it.
    CCVis::Disconnect(ref, 0);
    EXPECT_TRUE(owner.List().Contains(ref));
    EXPECT_EQ(ref->Owner(), nullptr);
    EXPECT_TRUE(mgr.Middleground().IsEmpty());
    EXPECT_EQ(owner.List().DestroyAll(), 0);
    EXPECT_EQ(CountedRect::destroyed, 1);
    EXPECT_TRUE(owner.List().IsEmpty());
  }
  // Checked again after the owner's scope has closed: the owner's own end must not delete the
  // object a second time.
  EXPECT_EQ(CountedRect::destroyed, 1);
}

TEST(ObjectLists, EndingAnOwnerOrAManagerEndsWhatEachHolds) {
  CountedRect::destroyed = 0;
  auto mgr = std::make_unique<CCVisMgr>();
  auto owner = std::make_unique<CCVisOwner>();
  for (int i = 0; i < 3; ++i) CCVis::Connect(owner.get(), mgr.get(), std::make_unique<CountedRect>(), 2);
  CCVisObj* selected = owner->List().GetAt(0);
  // Selecting a connected object puts five helper objects into the foreground, but just one of
  // them is entered in the list of the manager's own owner.
  selected->SetState(VOS_SELECTED, 1);
  EXPECT_EQ(mgr->Foreground().GetCount(), 5);  // the selection frame and its four handles
  EXPECT_EQ(mgr->GetOwner()->List().GetCount(), 1);
  // Connected twice: entered twice, ended once.
  CCVis::Connect(owner.get(), mgr.get(), owner->List().GetAt(1), 2);
  // Three objects and four entries; the owner's end must count the doubled object once, hence 3
  // destroyed and not 4.
  EXPECT_EQ(owner->List().GetCount(), 4);
  owner.reset();
  EXPECT_EQ(CountedRect::destroyed, 3);
  EXPECT_TRUE(mgr->Middleground().IsEmpty());
  EXPECT_TRUE(mgr->Foreground().IsEmpty());
  EXPECT_TRUE(mgr->GetOwner()->List().IsEmpty());

  // A manager that goes first leaves its objects connected to nothing.
  owner = std::make_unique<CCVisOwner>();
  auto obj = std::make_unique<CountedRect>();
  CountedRect* ref = obj.get();
  CCVis::Connect(owner.get(), mgr.get(), std::move(obj), 1);
  ref->SetState(VOS_SELECTED, 1);
  // The owner still holds the rectangle, so ref stays valid after the manager is gone and the
  // counter stays at 3 until the owner ends too.
  mgr.reset();
  EXPECT_EQ(ref->Manager(), nullptr);
  EXPECT_EQ(ref->Owner(), nullptr);
  // The selection frame, a child, was disconnected with the manager's own
  // objects; it goes with its object.
  ASSERT_NE(ref->Selection(), nullptr);
  EXPECT_EQ(ref->Selection()->Manager(), nullptr);
  EXPECT_EQ(CountedRect::destroyed, 3);
  owner.reset();
  EXPECT_EQ(CountedRect::destroyed, 4);
}

TEST(ObjectLists, DestroyConnectedEndsAllButChildren) {
  CountedRect::destroyed = 0;
  CCVisMgr mgr;
  CCVisOwner owner;
  CCVis::Connect(&owner, &mgr, std::make_unique<CountedRect>(), 2);
  CCVisRect child;
  CCVisRect parent;
  // The parent comes first in the call, then the child. Having a parent is what protects the child
  // from both CCVisObj_delete and DestroyConnected: it is disconnected but not ended.
  CCVis::SetParent(&parent, &child);
  CCVis::Connect(&owner, &mgr, &child, 2);
  CCVisObj::CCVisObj_delete(&child);  // refused: it has a parent
  EXPECT_EQ(child.Manager(), &mgr);
  CCVis::DestroyConnected(&owner);
  EXPECT_EQ(CountedRect::destroyed, 1);
  EXPECT_TRUE(owner.List().IsEmpty());
  EXPECT_EQ(child.Manager(), nullptr);
  // SetParent returns the former parent, which shows that DestroyConnected left the link in place.
  // Passing null unlinks the two locals before they go out of scope.
  EXPECT_EQ(CCVis::SetParent(nullptr, &child), &parent);
}

TEST(ObjectLists, InvalidationIsCollectedByTheManager) {
  CCVisMgr mgr;
  CCVisOwner owner;
  auto obj = std::make_unique<CCVisRect>(0, CRect{10, 10, 20, 20});
  CCVisRect* ref = obj.get();
  CCVis::Connect(&owner, &mgr, std::move(obj), 2);
  // Connecting is enough to queue the object's frame and to mark its layer dirty. The queue is
  // cleared between the steps so that a check sees the effect of its own step.
  EXPECT_EQ(mgr.QueuedInvalidate(), (CRect{10, 10, 20, 20}));
  EXPECT_TRUE(mgr.getState().Has(dirty_midl));
  mgr.ClearQueuedInvalidate();
  ref->SetFillColor(0xFF);
  // Changing the colour queues nothing by itself; the caller has to ask for the redraw with
  // Invalidate.
  EXPECT_TRUE(mgr.QueuedInvalidate().IsRectEmpty());
  ref->Invalidate(1);
  EXPECT_EQ(mgr.QueuedInvalidate(), (CRect{10, 10, 20, 20}));
  mgr.ClearQueuedInvalidate();
  ref->SetState(VOS_NOINVALIDATE, 1);
  ref->Invalidate(1);
  EXPECT_TRUE(mgr.QueuedInvalidate().IsRectEmpty());
  // VOS_NOINVALIDATE is still set on the owner's one object, so the call for the whole owner
  // leaves the queue empty as well.
  CCVis::Invalidate(&owner, 0);
  EXPECT_TRUE(mgr.QueuedInvalidate().IsRectEmpty());
}

}  // namespace
}  // namespace shapery
