// Object lists, owners and connection. A list's entries are plain
// references; what it holds sits in a table of its own, so that taking an
// entry out never ends an object by accident and ending an object always
// takes its entries out of every list.

#include "shapes/shapery/Lists.h"

#include <algorithm>

#include "shapes/shapery/Manager.h"
#include "shapes/shapery/Shapes.h"

namespace shapery {

// DestroyAll works through the entries; objects still held without an entry end with the table.
CCVisObjList::~CCVisObjList() {
  DestroyAll();
  // The table is moved out first, so an ending object that reaches back into held_ does not meet
  // the map being cleared.
  auto held = std::move(held_);
  held.clear();
}

// Gives the entry at the position and moves on. After the last entry the position turns invalid,
// and a further call gives null.
CCVisObj* CCVisObjList::GetNext(POSITION& pos) {
  if (!pos) return nullptr;
  CCVisObj* obj = *pos.it_;
  ++pos.it_;
  pos.valid_ = pos.it_ != entries_.end();
  return obj;
}

CCVisObj* CCVisObjList::GetPrev(POSITION& pos) {
  if (!pos) return nullptr;
  CCVisObj* obj = *pos.it_;
  // A list iterator cannot step before the first entry, so the flag marks the end of a backward
  // pass.
  if (pos.it_ == entries_.begin())
    pos.valid_ = false;
  else
    --pos.it_;
  return obj;
}

// Adds a reference without taking ownership. An object may be entered more than once; each entry
// has its own membership record. The stored iterator can be relied on because std::list keeps
// iterators valid while other entries come and go.
CCVisObjList::POSITION CCVisObjList::AddTail(CCVisObj* obj) {
  if (!obj) return {};
  auto it = entries_.insert(entries_.end(), obj);
  obj->memberships_.push_back({this, it});
  return {it, true};
}

CCVisObjList::POSITION CCVisObjList::AddHead(CCVisObj* obj) {
  if (!obj) return {};
  auto it = entries_.insert(entries_.begin(), obj);
  obj->memberships_.push_back({this, it});
  return {it, true};
}

CCVisObjList::POSITION CCVisObjList::AddTail(std::unique_ptr<CCVisObj> obj) {
  // Read before the move; with null, Hold does nothing and the position comes back invalid.
  CCVisObj* raw = obj.get();
  Hold(std::move(obj));
  return AddTail(raw);
}

// Takes ownership without making an entry. holder_ lets the object find the list that holds it.
void CCVisObjList::Hold(std::unique_ptr<CCVisObj> obj) {
  if (!obj) return;
  CCVisObj* raw = obj.get();
  raw->holder_ = this;
  held_[raw] = std::move(obj);
}

// Searches the object's own records, so the cost depends on its memberships and not on the length
// of the list.
bool CCVisObjList::Contains(const CCVisObj* obj) const {
  if (!obj) return false;
  return std::any_of(obj->memberships_.begin(), obj->memberships_.end(),
                     [this](const CCVisObj::Membership& m) { return m.list == this; });
}

void CCVisObjList::Erase(Entries::iterator it) {
  CCVisObj* obj = *it;
  auto& ms = obj->memberships_;
  // Both list and iterator are compared, since an object entered twice has two records for this
  // list. The record must go before the entry, whose erasing ends the iterator.
  auto m = std::find_if(ms.begin(), ms.end(),
                        [this, it](const CCVisObj::Membership& x) { return x.list == this && x.entry == it; });
  if (m != ms.end()) ms.erase(m);
  // Objects that leave during a walk are noted, because callbacks may remove entries while the
  // walk runs.
  if (walking_) erasedInWalk_.insert(obj);
  entries_.erase(it);
}

bool CCVisObjList::RemoveOne(CCVisObj* obj) {
  if (!obj) return false;
  // The entry nearest the head goes first.
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (*it == obj) {
      Erase(it);
      return true;
    }
  }
  return false;
}

void CCVisObjList::RemoveEvery(CCVisObj* obj) {
  if (!obj) return;
  // The iterators are gathered first, as Erase changes the memberships_ this loop reads.
  std::vector<Entries::iterator> mine;
  for (const auto& m : obj->memberships_)
    if (m.list == this) mine.push_back(m.entry);
  for (auto it : mine) Erase(it);
}

// Drops the entries only; objects held by the list stay in held_.
void CCVisObjList::RemoveAll() {
  while (!entries_.empty()) Erase(entries_.begin());
}

std::string CCVisObjList::Dump() const {
  std::string out = "\n";
  // The items run together: z orders 0 and 1 give a line break and then "z_order 0z_order 1".
  for (const CCVisObj* o : entries_) out += "z_order " + std::to_string(o->ZOrder());
  return out;
}

// Storing writes the count and then a reference per entry, in list order. Loading appends to what
// the list already has.
void CCVisObjList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(entries_.size());
    for (const CCVisObj* o : entries_) ar.WriteObject(o);
    return;
  }
  // Nothing is allocated by the count: a short stream ends the loop.
  const std::size_t count = ar.ReadCount(0);
  std::vector<CCVisObj*> added;
  for (std::size_t i = 0; i < count && !ar.Failed(); ++i) {
    IGObject* read = ar.ReadObject();
    // A null reference is skipped without an entry; after a failure the loop condition ends the
    // reading.
    if (ar.Failed() || !read) continue;
    auto* obj = dynamic_cast<CCVisObj*>(read);
    if (!obj) {
      ar.Fail(ArchiveError::badClass);
      break;
    }
    // The archive hands an object out once. A second reference to it gives null here and adds
    // another entry without holding it again.
    if (std::unique_ptr<IGObject> taken = ar.TakeObject(read)) {
      taken.release();
      AddTail(std::unique_ptr<CCVisObj>(obj));
    } else {
      AddTail(obj);
    }
    added.push_back(obj);
  }
  if (!ar.Failed()) return;
  // No half-read list: what this read added goes again.
  std::vector<std::unique_ptr<CCVisObj>> ended;
  for (auto it = added.rbegin(); it != added.rend(); ++it) {
    RemoveOne(*it);
    // Ownership moves to ended, so nothing is deleted until the loop is over. An object read twice
    // is in added twice, and the second pass must still find it alive.
    if (auto node = held_.extract(*it); !node.empty()) ended.push_back(std::move(node.mapped()));
  }
}

// An index out of range gives the last entry: with three entries, both 7 and -1 give the third.
// Null comes only from an empty list.
CCVisObj* CCVisObjList::GetAt(int n) const {
  if (entries_.empty()) return nullptr;
  if (n < 0 || n >= GetCount()) return entries_.back();
  return *std::next(entries_.begin(), n);
}

void CCVisObjList::SetState(VisObjStates n, int v) {
  Walk([&](CCVisObj* o) { o->SetState(n, v); });
}

void CCVisObjList::Invalidate() {
  Walk([](CCVisObj* o) { o->Invalidate(1); });
}

// The answers of the single connections are dropped; a refused object does not stop the others.
int CCVisObjList::Connecting(CCVisOwner* owner, CCVisMgr* mgr, long layer) {
  Walk([&](CCVisObj* o) { CCVis::Connect(owner, mgr, o, layer); });
  return 0;
}

// Each object leaves its owner's list, which may be this very one, so the walk has to bear
// removals.
int CCVisObjList::Disconnecting() {
  Walk([](CCVisObj* o) { CCVis::Disconnect(o, 1); });
  return 0;
}

void CCVisObjList::SetParent(CCVisObj* parent) {
  Walk([parent](CCVisObj* o) { CCVis::SetParent(parent, o); });
}

// The sample supplies its run-time class and none of its contents. If an object cannot be made or
// is not a CCVisObj, status_ becomes 1 and those made before stay in the list.
void CCVisObjList::CreateObjects(int count, const CCVisObj& sample) {
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<IGObject> made = sample.GetRuntimeClass()->CreateObject();
    auto* obj = dynamic_cast<CCVisObj*>(made.get());
    if (!obj) {
      status_ = 1;
      return;
    }
    // Released before it is wrapped again, so that two pointers never own the same object.
    made.release();
    AddTail(std::unique_ptr<CCVisObj>(obj));
  }
}

void CCVisObjList::SetGEOM_POS(const std::vector<CPoint>& points, GEOM_POS pos) {
  std::size_t i = 0;
  Walk([&](CCVisObj* o) {
    // With three objects and two points the third object keeps its frame; surplus points are
    // ignored.
    if (i >= points.size()) return;
    CPoint p = points[i++];
    o->SetFrame(&p, pos);
  });
}

// Disconnect is told to leave the entry in place. When End deletes the object its entries go with
// it; when it does not, RemoveOne must take the entry out, or the loop would meet the same front
// object forever.
int CCVisObjList::DestroyAll() {
  DeSelectAll();
  while (!entries_.empty()) {
    CCVisObj* obj = entries_.front();
    CCVis::Disconnect(obj, 0);
    // An object that was deleted took its entries with it.
    if (!CCVisObj::End(obj)) RemoveOne(obj);
  }
  return 0;
}

int CCVisObjList::DestroyAllSelected() {
  Walk([this](CCVisObj* o) {
    if (!o->IsSelected()) return;
    // Read before Disconnect, which sets the owner to null.
    CCVisOwner* owner = o->Owner();
    CCVis::Disconnect(o, 1);
    // When this is the owner's own list, Disconnect has seen to the entry, and another RemoveOne
    // could take a second one.
    if (!owner || &owner->List() != this) RemoveOne(o);
    CCVisObj::CCVisObj_delete(o);
  });
  return 0;
}

// The whole frame must lie inside, though edges may touch: {0, 0, 10, 10} selects {2, 2, 10, 10}
// but not {2, 2, 11, 10}. Objects that do not fit are deselected.
int CCVisObjList::SelectByFrame(CRect r) {
  int any = 0;
  Walk([&](CCVisObj* o) {
    if (r.Contains(o->Frame())) {
      o->SetState(VOS_SELECTED, 1);
      any = 1;
    } else {
      o->SetState(VOS_SELECTED, 0);
    }
  });
  return any;
}

int CCVisObjList::InvalidateByFrame(CRect r) {
  int any = 0;
  Walk([&](CCVisObj* o) {
    if (!r.Contains(o->Frame())) return;
    o->Invalidate(1);
    any = 1;
  });
  return any;
}

// Objects away from the point lose their highlight only in mode 0; in other modes they are just
// repainted if highlighted.
int CCVisObjList::HighlightByPoint(int mode, CPoint* p) {
  if (!p) return 0;
  Walk([&](CCVisObj* o) {
    if (o->Frame().PtInRect(*p)) {
      o->Highlight(mode);
      return;
    }
    if (o->Has(VOS_HIGHLIGHTED)) o->Invalidate(1);
    if (mode == 0) o->SetState(VOS_HIGHLIGHTED, 0);
  });
  return 0;
}

int CCVisObjList::HighlightByFrame(int mode, CRect r) {
  Walk([&](CCVisObj* o) {
    if (r.Contains(o->Frame())) {
      o->Highlight(mode);
      return;
    }
    // Outside the frame a mode other than 0 changes nothing and repaints nothing, unlike
    // HighlightByPoint.
    if (mode != 0) return;
    // Tested before the state is cleared, or the object that needs repainting could no longer be
    // told.
    if (o->Has(VOS_HIGHLIGHTED)) o->Invalidate(1);
    o->SetState(VOS_HIGHLIGHTED, 0);
  });
  return 0;
}

// Answers 1 when at least one object was selected on entry.
int CCVisObjList::DeSelectAll() {
  int any = 0;
  Walk([&](CCVisObj* o) {
    if (!o->IsSelected()) return;
    any = 1;
    o->SetState(VOS_SELECTED, 0);
  });
  return any;
}

int CCVisObjList::SelectAll() {
  int changed = 0;
  Walk([&](CCVisObj* o) {
    if (o->IsSelected()) return;
    o->SetState(VOS_SELECTED, 1);
    // The state is read back, so an object that did not take the selection does not count as a
    // change.
    if (o->IsSelected()) changed = 1;
  });
  return changed;
}

// The head of the list counts as the top, so the first selected entry is the answer.
CCVisObj* CCVisObjList::SelectedGetTop() const {
  for (CCVisObj* o : entries_)
    if (o->IsSelected()) return o;
  return nullptr;
}

CCVisObj* CCVisObjList::SelectTopByPoint(CPoint p) {
  // With nothing under the point top is null, no object equals it, and the whole list is
  // deselected.
  CCVisObj* top = PtInList(&p);
  Walk([top](CCVisObj* o) { o->SetState(VOS_SELECTED, o == top ? 1 : 0); });
  return top;
}

CCVisObj* CCVisObjList::PtInList(CPoint* p) const {
  for (CCVisObj* o : entries_)
    if (o->PtInObject(p)) return o;
  return nullptr;
}

CCVisObj* CCVisObjList::PtInListOfSelected(CPoint* p) const {
  for (CCVisObj* o : entries_)
    if (o->IsSelected() && o->PtInObject(p)) return o;
  return nullptr;
}

CRect CCVisObjList::GetSelectedUnionFrame() const {
  CRect u;
  bool any = false;
  for (const CCVisObj* o : entries_) {
    if (!o->IsSelected()) continue;
    const CRect& f = o->Frame();
    // The first frame is taken as it is. Joined with the zero rectangle instead, {10, 10, 20, 20}
    // would become {0, 0, 20, 20}. Empty frames count too, which CRect::United would leave out;
    // with nothing selected the result is all zeros.
    if (!any) {
      u = f;
      any = true;
    } else {
      u = {std::min(u.left, f.left), std::min(u.top, f.top), std::max(u.right, f.right), std::max(u.bottom, f.bottom)};
    }
  }
  return u;
}

void CCVisObjList::SelectedSetAttrib(int a, std::uint32_t value) {
  Walk([&](CCVisObj* o) {
    // Selected objects that are not a CCVisRect have none of these attributes and are passed over,
    // as is an unknown attribute number.
    auto* r = dynamic_cast<CCVisRect*>(o);
    if (!r || !o->IsSelected()) return;
    if (a == CCVis::ATTR_PENWIDTH)
      r->SetPenWidth(static_cast<int>(value));
    else if (a == CCVis::ATTR_PENCOLOR)
      r->SetBordColor(value);
    else if (a == CCVis::ATTR_FILLCOLOR)
      r->SetFillColor(value);
  });
}

void CCVisObjList::SelectedOffset(CPoint d) {
  Walk([d](CCVisObj* o) {
    if (o->IsSelected()) o->SetFrame(o->Frame().Offset(d.x, d.y), 1);
  });
}

// Every selected object gets this same frame, so their arrangement is lost; SelectedSetPosition
// keeps it.
void CCVisObjList::SelectedSetFrame(CRect* r) {
  if (!r) return;
  Walk([r](CCVisObj* o) {
    if (o->IsSelected()) o->SetFrame(*r, 1);
  });
}

int CCVisObjList::SelectedHowMany() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](CCVisObj* o) { return o->IsSelected(); }));
}

void CCVisObjList::Sort_Z_order() {
  if (entries_.size() < 2) return;
  // std::list sorts by relinking its nodes, so the iterators in memberships_ stay valid and
  // entries that compare equal keep their order.
  entries_.sort([](CCVisObj* a, CCVisObj* b) { return CCVisObj::compare_Z_order(&a, &b) < 0; });
}

// Numbers the entries from 0 at the head and answers how many there are.
int CCVisObjList::Set_Z_order() {
  int z = 0;
  for (CCVisObj* o : entries_) o->SetZOrder(z++);
  return z;
}

void CCVisObjList::MoveSelectedToTail() {
  if (entries_.empty()) return;
  // The pass ends at what was the last entry, so moved entries are not visited again. With A and C
  // selected, A B C D becomes B D A C.
  const auto stop = std::prev(entries_.end());
  for (auto it = entries_.begin(); it != stop;) {
    // Taken before the splice, after which the entry's successor would be the end of the list.
    auto next = std::next(it);
    if ((*it)->IsSelected()) {
      entries_.splice(entries_.end(), entries_, it);
      (*it)->Invalidate(1);
    }
    it = next;
  }
}

// Works as MoveSelectedToTail does, but by the highlight and without repainting.
void CCVisObjList::MoveHighlightedToTail() {
  if (entries_.empty()) return;
  const auto stop = std::prev(entries_.end());
  for (auto it = entries_.begin(); it != stop;) {
    auto next = std::next(it);
    if ((*it)->Has(VOS_HIGHLIGHTED)) entries_.splice(entries_.end(), entries_, it);
    it = next;
  }
}

void CCVisObjList::MoveSelectedToHead() {
  if (entries_.empty()) return;
  // Runs from the tail towards the old head, which keeps the order of the moved entries: with B
  // and D selected, A B C D becomes B D A C.
  const auto stop = entries_.begin();
  for (auto it = std::prev(entries_.end()); it != stop;) {
    auto previous = std::prev(it);
    if ((*it)->IsSelected()) {
      entries_.splice(entries_.begin(), entries_, it);
      (*it)->Invalidate(1);
    }
    it = previous;
  }
}

// Places the selected objects so that the top-left corner of their union
// lands on the point, keeping their arrangement.
void CCVisObjList::SelectedSetPosition(CPoint p) {
  if (!SelectedHowMany()) return;
  const CRect u = GetSelectedUnionFrame();
  // A union starting at (10, 20) sent to (15, 15) shifts each selected object by (5, -5).
  SelectedOffset({p.x - u.left, p.y - u.top});
}

// Repaints the selected objects where they would stand shifted by d (their
// old frames too with withOld), as while a move is being shown.
void CCVisObjList::ReInvalidateSelectedVisuals(CPoint* d, int withOld) {
  if (!d) return;
  for (CCVisObj* o : entries_) {
    CCVisMgr* mgr = o->Manager();
    if (!o->IsSelected() || !mgr) continue;
    // The shift is applied in the objects' own coordinates, before vis2client converts the
    // rectangle for the manager. The object itself does not move.
    CRect r = o->Frame().Offset(d->x, d->y);
    mgr->vis2client(&r);
    mgr->Invalidate(&r);
    if (withOld) {
      CRect old = o->OldFrame().Offset(d->x, d->y);
      mgr->vis2client(&old);
      mgr->Invalidate(&old);
    }
  }
}

void* CCVisOwner::owcb_f(void*, void*, void*, short, short, void*) { return reinterpret_cast<void*>(std::intptr_t{1}); }

// Answers 0 when connected and 1 when refused; a null object also gives 0, with nothing done.
// Ownership does not change: the owner's list gets a plain entry.
int CCVis::Connect(CCVisOwner* owner, CCVisMgr* mgr, CCVisObj* obj, long layer) {
  if (!obj) return 0;
  // Without an owner, or without a manager for a layer, there is nothing to
  // connect to.
  if (!owner || (!mgr && layer >= 1 && layer <= 3)) return 1;
  // Set before the object's own Connecting runs, so that it can already use them, and taken back
  // if it refuses.
  obj->owner_ = owner;
  obj->manager_ = mgr;
  if (obj->Connecting(mgr, layer) != 0) {
    obj->owner_ = nullptr;
    obj->manager_ = nullptr;
    return 1;
  }
  // Layers 1 to 3 have a manager by the check above. Another layer number enters the object in no
  // layer, only in the owner's list.
  switch (layer) {
    case 1:
      obj->state_.Put(VOS_BACKGROUND, true);
      mgr->AddBackground(obj);
      break;
    case 2:
      obj->state_.Put(VOS_MIDDLEGROUND, true);
      mgr->AddMiddleground(obj);
      break;
    case 3:
      obj->state_.Put(VOS_FOREGROUND, true);
      mgr->AddForeground(obj);
      break;
    default:
      break;
  }
  owner->List().AddTail(obj);
  obj->Invalidate(1);
  return 0;
}

int CCVis::Connect(CCVisOwner* owner, CCVisMgr* mgr, std::unique_ptr<CCVisObj>&& obj, long layer) {
  if (!obj) return 0;
  // The object is held only after the connection succeeded. As it came by rvalue reference, a
  // refusal leaves it with the caller.
  if (int refused = Connect(owner, mgr, obj.get(), layer)) return refused;
  owner->List().Hold(std::move(obj));
  return 0;
}

// Answers 0 for an object without owner or manager, and 1, changing nothing, when the owner's list
// lacks it. With remove 0 the entry stays, as DestroyAll needs while it works on the front entry.
int CCVis::Disconnect(CCVisObj* obj, int remove) {
  if (!obj || !obj->owner_ || !obj->manager_) return 0;
  if (!obj->owner_->List().Contains(obj)) return 1;
  // Called while owner and manager are still set, so the object can take leave of both.
  obj->Disconnecting();
  if (remove) obj->owner_->List().RemoveOne(obj);
  obj->owner_ = nullptr;
  obj->manager_ = nullptr;
  return 0;
}

int CCVis::IsConnected(CCVisOwner* owner, CCVisMgr* mgr, CCVisObj* obj) {
  return owner && obj && owner->List().Contains(obj) && obj->manager_ == mgr ? 1 : 0;
}

int CCVis::DestroyConnected(CCVisOwner* owner) {
  if (!owner) return 0;
  owner->List().Walk([](CCVisObj* o) {
    // Deselected while still connected; once Disconnect has run the object has no manager.
    o->SetState(VOS_SELECTED, 0);
    Disconnect(o, 1);
    CCVisObj::CCVisObj_delete(o);
  });
  return 0;
}

// The objects live on: their entries in this list go, but a list that holds them keeps holding
// them.
int CCVis::DisconnectObjs(CCVisOwner* owner) {
  if (!owner) return 0;
  owner->List().Walk([](CCVisObj* o) { Disconnect(o, 1); });
  return 0;
}

// With all set to 0, objects without VOS_VISIBLE are left out.
void CCVis::Invalidate(CCVisOwner* owner, int all) {
  if (!owner) return;
  owner->List().Walk([all](CCVisObj* o) {
    if (all || o->Has(VOS_VISIBLE)) o->Invalidate(1);
  });
}

// Changes the link in the child and gives back the former parent; a null parent detaches the
// child.
CCVisObj* CCVis::SetParent(CCVisObj* parent, CCVisObj* child) {
  if (!child) return nullptr;
  CCVisObj* previous = child->parent_;
  child->parent_ = parent;
  return previous;
}

void CCVis::DeleteChild(CCVisObj* child) {
  if (!child) return;
  // The link to the parent is cut before the child is deleted.
  child->parent_ = nullptr;
  CCVisObj::CCVisObj_delete(child);
}

}  // namespace shapery
