// The manager's layers and the collection of invalidated areas.

#include "shapes/shapery/Manager.h"

#include <QAbstractScrollArea>
#include <QMetaObject>
#include <QWidget>

#include "shapes/shapery/Tools.h"

namespace shapery {

// Gathers the changed areas of a scene and hands them to the host window as one repaint. An
// object's frame comes in visual coordinates, is turned into client ones and joins the pending or
// the queued rectangle; a flush posted to the event loop passes the queued one to the widget that
// paints. Teardown relies on a null window_ to stop the posting.
CCVisMgr::CCVisMgr() = default;

CCVisMgr::~CCVisMgr() {
  *alive_ = false;
  // The window may be going as well; nothing is repainted any more.
  window_ = nullptr;
  for (CCVisTool* tool : tools_) tool->manager_ = nullptr;
  tools_.clear();
  tool_ = nullptr;
  CCVis::DestroyConnected(&owner_);
  for (CCVisObjList* layer : {&foreground_, &middleground_, &background_}) {
    layer->Walk([](CCVisObj* o) { CCVis::Disconnect(o, 1); });
    // Whatever could not be disconnected forgets this manager all the same.
    layer->Walk([](CCVisObj* o) { o->manager_ = nullptr; });
    // Held objects live on until the list members are destroyed. With manager_ cleared above,
    // their destructors then skip Remove on a manager that is half gone.
    layer->RemoveAll();
  }
}

CCVisObjList* CCVisMgr::Layer(int layer) {
  switch (layer) {
    case 1:
      return &background_;
    case 2:
      return &middleground_;
    case 3:
      return &foreground_;
    default:
      return nullptr;
  }
}

SVisObjMgrSt CCVisMgr::setState(SVisObjMgrSt s) { return std::exchange(state_, s); }

// Only the lowest bit of on counts: 1 and 3 set the bit, 0 and 2 clear it.
int CCVisMgr::SetBit(std::uint32_t bit, int on) {
  const int previous = state_.Has(bit) ? 1 : 0;
  if (on & 1)
    state_.word |= bit;
  else
    state_.word &= ~bit;
  return previous;
}

// A negative argument keeps the present value while 0 is stored: grid_set(-1, 5, -1, 0) changes
// only forward and vmargin.
void CCVisMgr::grid_set(int back, int forward, int hmargin, int vmargin) {
  if (back >= 0) grid_.back = back;
  if (forward >= 0) grid_.forward = forward;
  if (hmargin >= 0) grid_.hmargin = hmargin;
  if (vmargin >= 0) grid_.vmargin = vmargin;
}

void CCVisMgr::client2vis(CPoint* p) const {
  if (p) *p = {CRect::Add(p->x, visRect_.left), CRect::Add(p->y, visRect_.top)};
}
void CCVisMgr::client2vis(CRect* r) const {
  if (r) *r = r->Offset(visRect_.left, visRect_.top);
}
void CCVisMgr::vis2client(CPoint* p) const {
  if (p) *p = {CRect::Add(p->x, -visRect_.left), CRect::Add(p->y, -visRect_.top)};
}
void CCVisMgr::vis2client(CRect* r) const {
  if (r) *r = r->Offset(-visRect_.left, -visRect_.top);
}

// Searches all three layers, because SetState can change an object's layer bits after it was
// entered.
void CCVisMgr::Remove(CCVisObj* obj) {
  background_.RemoveEvery(obj);
  middleground_.RemoveEvery(obj);
  foreground_.RemoveEvery(obj);
}

namespace {
// A frame without width or height still covers the pixels about its line.
CRect Widened(const CRect& r) { return r.Width() == 0 || r.Height() == 0 ? r.Inflate(1, 1) : r; }
}  // namespace

void CCVisMgr::InvalidateVisObj(CCVisObj* obj, int withOld) {
  if (!obj) return;
  const CRect frame = Widened(obj->Frame());
  const CRect old = Widened(obj->OldFrame());
  if (!frame.Intersects(visRect_) && !old.Intersects(visRect_)) return;
  if (obj->Has(VOS_BACKGROUND)) state_.word |= dirty_back;
  if (obj->Has(VOS_MIDDLEGROUND)) state_.word |= dirty_midl;
  if (obj->Has(VOS_FOREGROUND)) state_.word |= dirty_fore;
  // DrawHighlight paints 2 pixels beyond the frame; a smaller value here would leave its rim on
  // screen.
  const int grow = obj->Has(VOS_HIGHLIGHTED) ? 2 : 0;
  CRect r = frame;
  vis2client(&r);
  r = r.Inflate(grow, grow);
  Invalidate(&r);
  if (withOld) {
    CRect o = old;
    vis2client(&o);
    o = o.Inflate(grow, grow);
    Invalidate(&o);
  }
}

void CCVisMgr::Invalidate(const CRect* r) {
  if (!r) return;
  if (state_.Has(defer_invalidate)) {
    pending_ = pending_.United(*r);
    return;
  }
  queued_ = queued_.United(*r);
  ScheduleFlush();
}

void CCVisMgr::CommitInvalidate() {
  queued_ = queued_.United(pending_);
  pending_ = {};
  ScheduleFlush();
}

void CCVisMgr::ScheduleFlush() {
  if (!window_ || flushScheduled_ || queued_.IsRectEmpty()) return;
  flushScheduled_ = true;
  // Qt drops the call if window_ dies first; this covers the manager dying first.
  std::weak_ptr<bool> alive = alive_;
  QMetaObject::invokeMethod(
      window_,
      [this, alive] {
        if (auto a = alive.lock(); a && *a) FlushQueued();
      },
      Qt::QueuedConnection);
}

void CCVisMgr::FlushQueued() {
  // Reset before anything else, so that an area invalidated from here on can post a new flush.
  flushScheduled_ = false;
  if (!window_ || queued_.IsRectEmpty()) return;
  QWidget* surface = window_;
  if (auto* scroll = qobject_cast<QAbstractScrollArea*>(window_)) surface = scroll->viewport();
  const CRect r = queued_.Intersected({0, 0, surface->width(), surface->height()});
  queued_ = {};
  if (!r.IsRectEmpty()) surface->update(r.ToQRect());
}

}  // namespace shapery
