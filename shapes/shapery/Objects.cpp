// The serialisable root and the visual object: state word, geometry,
// default drawing, connection hooks and the archive fields.

#include "shapes/shapery/Objects.h"

#include "shapes/shapery/Lists.h"
#include "shapes/shapery/Manager.h"
#include "shapes/shapery/Painting.h"
#include "shapes/shapery/Selection.h"

namespace shapery {

// Keeps the geometry and state word of a visual object and asks its manager for a repaint when the
// geometry changes. A move first saves the old frame, so that the manager can repaint both the
// place left and the place taken. Selecting an object creates a separate frame object in the
// manager's foreground, owned by selection_. End() deselects, disconnects and lets the holding
// list free the object, and the destructor then clears the list entries that remain.
const CRuntimeClass IGObject::classIGObject{"IGObject", 1, &IGObject::CreateObject, nullptr};
const CRuntimeClass CCVisObj::classCCVisObj{"CCVisObj", 0, &CCVisObj::CreateObject, &IGObject::classIGObject};

std::unique_ptr<IGObject> IGObject::CreateObject() { return std::make_unique<IGObject>(); }
std::unique_ptr<IGObject> CCVisObj::CreateObject() { return std::make_unique<CCVisObj>(); }

void IGObject::Serialize(CArchive& ar) { ar.Field(value_); }

std::unique_ptr<IGObject> IGObject::Create() const { return GetRuntimeClass()->CreateObject(); }

CCVisObj::CCVisObj() = default;

CCVisObj::~CCVisObj() {
  selection_.reset();
  if (manager_) manager_->Remove(this);
  // Nothing may keep referring to an object that is gone.
  while (!memberships_.empty()) {
    // Copied, because the loop ends only if Erase drops this record from memberships_, and a
    // reference to it would then dangle.
    const Membership m = memberships_.back();
    m.list->Erase(m.entry);
  }
}

// The order of these calls is the archive layout, so moving or dropping one makes existing
// archives load into the wrong fields. oldFrame_ and mouseRect_ are not stored.
void CCVisObj::Serialize(CArchive& ar) {
  IGObject::Serialize(ar);
  ar.Field(state_.word);
  ar.Field(rasterOp_);
  ar.Field(reserved_);
  ar.Field(frame_.left);
  ar.Field(frame_.top);
  ar.Field(frame_.right);
  ar.Field(frame_.bottom);
  ar.Field(userData_);
  ar.Field(origin_.x);
  ar.Field(origin_.y);
  ar.Field(hScale_);
  ar.Field(vScale_);
  ar.Field(zOrder_);
}

void CCVisObj::CCVisObj_delete(CCVisObj* obj) { End(obj); }

// Refuses null and any object that still has a parent. True means a list held the object and it is
// now freed, so the pointer must not be used again; an object held elsewhere is disconnected but
// stays alive, and the answer is false.
bool CCVisObj::End(CCVisObj* obj) {
  if (!obj || obj->parent_) return false;
  obj->SetState(VOS_SELECTED, 0);
  if (obj->owner_ && obj->manager_)
    CCVis::Disconnect(obj, 1);
  else if (obj->manager_)
    obj->Disconnecting();
  return DeleteHeld(obj);
}

bool CCVisObj::DeleteHeld(CCVisObj* obj) {
  if (!obj->holder_) return false;
  CCVisObjList* holder = obj->holder_;
  // Taking the node out first means the object dies on return, when the holder's map no longer
  // lists it.
  auto node = holder->held_.extract(obj);
  return !node.empty();
}

int CCVisObj::compare_Z_order(CCVisObj** a, CCVisObj** b) {
  if ((*a)->zOrder_ < (*b)->zOrder_) return -1;
  if ((*a)->zOrder_ > (*b)->zOrder_) return 1;
  return 0;
}

void CCVisObj::SetFrame(const CRect& r, int withOld) {
  oldFrame_ = frame_;
  frame_ = r;
  if (!state_.Has(VOS_KEEPMOUSERGN)) calc_mouseRgn();
  if (selection_) selection_->SetFrame(r, 1);
  if (owner_) owner_->owcb_f(this, owner_, nullptr, 5, 0, nullptr);
  Invalidate(withOld);
}

// GEOM_OFFSET keeps the size and shifts by the other's left and top: {10, 10, 30, 30} with an
// other at (5, 7) becomes {15, 17, 35, 37}.
void CCVisObj::SetFrame(CCVisObj* other, GEOM_POS pos) {
  if (!other) return;
  if (pos == GEOM_OFFSET)
    CCVisObj::Offset(other->frame_.left, other->frame_.top);
  else
    SetFrame(other->frame_, 1);
}

void CCVisObj::SetFrame(CPoint* p, GEOM_POS pos) {
  CRect r{5, 5, 20, 20};
  // The point gives half extents about the present left and top. With left 50, top 40 and p (4, 3)
  // the frame becomes {46, 37, 55, 44}, 9 by 7 pixels with (50, 40) in the middle.
  if (pos == GEOM_CENTRE && p)
    r = {frame_.left - p->x, frame_.top - p->y, frame_.left + p->x + 1, frame_.top + p->y + 1};
  SetFrame(r, 1);
}

void CCVisObj::Offset(int dx, int dy) {
  oldFrame_ = frame_;
  frame_ = frame_.Offset(dx, dy);
  if (!state_.Has(VOS_KEEPMOUSERGN)) mouseRect_ = mouseRect_.Offset(dx, dy);
  Invalidate(1);
}

void CCVisObj::Offset(CPoint* d, int) {
  if (d) CCVisObj::Offset(d->x, d->y);
}

void CCVisObj::MoveTo(CPoint* p, int) {
  // The frame's corner lands at p less origin_: for p.x 100, left 30 and origin 10 the shift is 60
  // and the new left is 90.
  if (p) CCVisObj::Offset(p->x - frame_.left - origin_.x, p->y - frame_.top - origin_.y);
}

void CCVisObj::setInitialFrame(const CRect& r) {
  frame_ = oldFrame_ = mouseRect_ = r;
  Invalidate(1);
}

int CCVisObj::SetState(VisObjStates n, int v) {
  if (n < 0 || n > VOS_HIGHLIGHTABLE) return 0;
  const bool on = v != 0;
  if (n == VOS_HIGHLIGHTED) {
    if (state_.Has(VOS_HIGHLIGHTABLE)) state_.Put(n, on);
    return 0;
  }
  if (n != VOS_SELECTED) {
    state_.Put(n, on);
    return 0;
  }
  // VOS_SELECTLOCK freezes the selection both ways, and asking for the present state changes
  // nothing.
  if (state_.Has(VOS_SELECTLOCK) || state_.Has(VOS_SELECTED) == on) return 0;
  if (on) {
    if (!selection_ && !state_.Has(VOS_NOSELFRAME)) {
      selection_ = std::make_unique<CCVisSelection>(frame_);
      CCVis::SetParent(this, selection_.get());
      // Passed as a plain pointer, so the list only refers to the frame and selection_ goes on
      // owning it.
      if (manager_) CCVis::Connect(manager_->GetOwner(), manager_, selection_.get(), 3);
    }
  } else if (selection_) {
    if (selection_->Owner()) CCVis::Disconnect(selection_.get(), 1);
    selection_.reset();
  }
  state_.Put(VOS_SELECTED, on);
  return 0;
}

SVisObjSt CCVisObj::State(const SVisObjSt* s) {
  SVisObjSt previous = state_;
  // Replaces the whole word without the checks in SetState, so setting VOS_SELECTED this way
  // creates no selection frame.
  if (s) state_ = *s;
  return previous;
}

void CCVisObj::Invalidate(int withOld) {
  if (manager_ && !state_.Has(VOS_NOINVALIDATE)) manager_->InvalidateVisObj(this, withOld);
}

CCVisObj* CCVisObj::Copy(CCVisObj* src) {
  if (!src) return this;
  frame_ = oldFrame_ = src->frame_;
  origin_ = src->origin_;
  mouseRect_ = src->mouseRect_;
  hScale_ = src->hScale_;
  vScale_ = src->vScale_;
  return this;
}

long CCVisObj::Draw(QPainter& dc, const CRect&, DRAWFLAG_tag) {
  if (state_.Has(VOS_HIGHLIGHTED)) DrawHighlight(dc);
  paint::Invert(dc, frame_);
  return 0;
}

void* CCVisObj::cb_f(void* a1, void*, void* a3, short msg, short keys, void* point) {
  if (owner_) owner_->owcb_f(this, a1, a3, msg, keys, point);
  return nullptr;
}

int CCVisObj::Connecting(CCVisMgr*, long) { return 0; }

int CCVisObj::Disconnecting() {
  state_.Put(VOS_ACTIVE, false);
  // manager_ itself stays set, which lets the Invalidate below still reach the manager.
  if (manager_) manager_->Remove(this);
  if (state_.Has(VOS_VISIBLE)) Invalidate(1);
  return 0;
}

void CCVisObj::DrawBevels(QPainter& dc, const CRect&, DRAWFLAG_tag) {
  using paint::SysColour;
  const int L = frame_.left, T = frame_.top, R = frame_.right, B = frame_.bottom;
  const QColor highlight = paint::System(SysColour::ButtonHighlight);
  const QColor shadow = paint::System(SysColour::ButtonShadow);
  const QColor dark = paint::System(SysColour::ButtonText);
  auto polyline = [&dc](CPoint a, CPoint b, CPoint c, const QColor& colour) {
    paint::LineTo(dc, a, b, colour);
    paint::LineTo(dc, b, c, colour);
  };
  // Right and bottom lie outside the frame, hence R - 1 and B - 1. Lines drawn later win at shared
  // corners: in a raised {0, 0, 10, 10} the highlight and the dark line both touch (0, 9), which
  // ends up dark.
  if (state_.Has(VOS_RAISED)) {
    polyline({L, B - 1}, {L, T}, {R, T}, highlight);
    polyline({R - 1, T}, {R - 1, B - 1}, {L - 1, B - 1}, dark);
    polyline({L + 1, B - 2}, {R - 2, B - 2}, {R - 2, T}, shadow);
  } else {
    const QColor face = paint::System(SysColour::ButtonFace);
    polyline({L, B - 1}, {L, T}, {R, T}, dark);
    polyline({R - 1, T}, {R - 1, B - 1}, {L - 1, B - 1}, highlight);
    polyline({L + 1, B - 2}, {R - 2, B - 2}, {R - 2, T}, face);
    polyline({R - 3, T + 1}, {L + 1, T + 1}, {L + 1, B - 2}, shadow);
  }
}

void CCVisObj::DrawHighlight(QPainter& dc) {
  // The second fill leaves a black rim one pixel wide: for {10, 10, 20, 20} the fills are {8, 8,
  // 22, 22} and {9, 9, 21, 21}.
  paint::Fill(dc, frame_.Inflate(2, 2), paint::Rgb(0x000000));
  paint::Fill(dc, frame_.Inflate(1, 1), paint::Rgb(0x00FFFF));
}

// Background wins over the other bits, middle wins over foreground, and an object with no layer
// bit counts as middle.
int CCVisObj::st2plane() const {
  if (state_.Has(VOS_BACKGROUND)) return 1;
  if (state_.Has(VOS_FOREGROUND) && !state_.Has(VOS_MIDDLEGROUND)) return 3;
  return 2;
}

int CCVisObj::Highlight(int mode) {
  const bool was = state_.Has(VOS_HIGHLIGHTED);
  if (mode == 0 || mode == 2) {
    SetState(VOS_HIGHLIGHTED, 1);
    if (!was) Invalidate(1);
    return 1;
  }
  if (mode == 1) {
    if (was) {
      SetState(VOS_HIGHLIGHTED, 0);
      return 0;
    }
    SetState(VOS_HIGHLIGHTED, 1);
    Invalidate(1);
    return 1;
  }
  return 0;
}

}  // namespace shapery
