// Selection frames and their handles.

#include "shapes/shapery/Selection.h"

#include "shapes/shapery/Manager.h"

namespace shapery {

// Shows a selection as small rectangles, four at the corners of a frame or one on each vertex of a
// polygon. The constructors make and place the handles and give them the selection as parent;
// Connecting then joins them to the manager and sets their flags, and Disconnecting undoes the
// joining. Visibility changes and repaints are passed on to the handles. The polygon form keeps
// its handles in vertices_ and leaves the inherited handles_ empty.
const CRuntimeClass CCVisSelection::classCCVisSelection{"CCVisSelection", 0, &CCVisSelection::CreateObject,
                                                        &CCVisObj::classCCVisObj};
const CRuntimeClass CCVisPoligonSelection::classCCVisPoligonSelection{
    "CCVisPoligonSelection", 0, &CCVisPoligonSelection::CreateObject, &CCVisSelection::classCCVisSelection};

// Such an object has no handles yet, which is why the loops over handles_ test for null.
std::unique_ptr<IGObject> CCVisSelection::CreateObject() { return std::make_unique<CCVisSelection>(); }
std::unique_ptr<IGObject> CCVisPoligonSelection::CreateObject() { return std::make_unique<CCVisPoligonSelection>(); }

std::unique_ptr<CCVisRect> CCVisSelection::MakeHandle(const CRect& frame) {
  // Pen colour "none" draws the handle as a solid square of the fill RGB(4, 0, 0).
  return std::make_unique<CCVisRect>(frame, 4, kColourNull, 0, 0, 6);
}

// Makes a handle take clicks and stop them from reaching objects below, and has the manager ask
// about it as a hotspot. Other flags stay as they were.
SVisObjSt CCVisSelection::HandleState(SVisObjSt s) {
  s.Put(VOS_PASSCLICK, false);
  s.Put(VOS_SELECTED, false);
  s.Put(VOS_CLICK, true);
  s.Put(VOS_HOTSPOT, true);
  return s;
}

CCVisSelection::CCVisSelection() = default;

CCVisSelection::CCVisSelection(const CRect& frame) {
  // Fills slots 0, 2, 4 and 6, the corners clockwise from the top left; the odd slots stay null.
  // Each handle starts with the whole frame, so SetFrame must follow.
  for (std::size_t i = 0; i < handles_.size(); i += 2) handles_[i] = MakeHandle(frame);
  SetFrame(frame, 1);
  for (auto& h : handles_)
    if (h) CCVis::SetParent(this, h.get());
}

CCVisSelection::~CCVisSelection() {
  for (auto& h : handles_) {
    if (!h) continue;
    // Must run while the handle still exists; reset frees it.
    CCVis::DeleteChild(h.get());
    h.reset();
  }
}

// Gives -1 for null or a foreign object.
int CCVisSelection::IndexOf(const CCVisObj* handle) const {
  for (std::size_t i = 0; i < handles_.size(); ++i)
    if (handle && handles_[i].get() == handle) return static_cast<int>(i);
  return -1;
}

// handleSize_ holds distances from the centre, and the 1 makes up for the exclusive right and
// bottom: with {2, 2, 2, 2} a corner at (10, 10) gives {8, 8, 13, 13}, 5 pixels each way. Only the
// handles move; frame_ is not touched.
void CCVisSelection::SetFrame(const CRect& r, int) {
  const CPoint corners[8] = {{r.left, r.top},     {}, {r.right, r.top},   {},
                             {r.right, r.bottom}, {}, {r.left, r.bottom}, {}};
  for (std::size_t i = 0; i < handles_.size(); ++i) {
    if (!handles_[i]) continue;
    const CPoint c = corners[i];
    handles_[i]->SetFrame(CRect{c.x - handleSize_.left, c.y - handleSize_.top, c.x + handleSize_.right + 1,
                                c.y + handleSize_.bottom + 1},
                          1);
  }
}

int CCVisSelection::Connecting(CCVisMgr* mgr, long layer) {
  for (auto& h : handles_) {
    if (!h) continue;
    CCVis::Connect(this, mgr, h.get(), layer);
    const SVisObjSt s = HandleState(h->StateWord());
    h->State(&s);
  }
  return 0;
}

int CCVisSelection::Disconnecting() {
  for (auto& h : handles_)
    if (h) CCVis::Disconnect(h.get(), 1);
  return CCVisObj::Disconnecting();
}

SVisObjSt CCVisSelection::State(const SVisObjSt* s) {
  // Compared before the base method stores the new word, as afterwards there would be no
  // difference to see.
  if (s && s->Has(VOS_VISIBLE) != state_.Has(VOS_VISIBLE)) {
    for (auto& h : handles_) {
      if (!h) continue;
      SVisObjSt hs = h->StateWord();
      hs.Put(VOS_VISIBLE, s->Has(VOS_VISIBLE));
      h->State(&hs);
    }
  }
  return CCVisObj::State(s);
}

void CCVisSelection::Invalidate() {
  for (auto& h : handles_)
    if (h) h->Invalidate(1);
  CCVisObj::Invalidate(1);
}

CCVisPoligonSelection::CCVisPoligonSelection() { handleSize_ = {2, 2, 2, 2}; }

// One handle centred on each placed vertex, with the look of a corner
// handle, so that the vertices show where they are.
CCVisPoligonSelection::CCVisPoligonSelection(CCVisPoligon& polygon) {
  handleSize_ = {2, 2, 2, 2};
  const std::unique_ptr<CCVisRect> sample = MakeHandle(handleSize_);
  // Makes as many handles as there are points, which keeps the index i in range during the walk
  // below.
  vertices_.CreateObjects(static_cast<int>(polygon.Points().size()), *sample);
  std::size_t i = 0;
  vertices_.Walk([&](CCVisObj* o) {
    auto* handle = static_cast<CCVisRect*>(o);
    // The look is copied from the sample property by property, so a change in MakeHandle reaches
    // these handles too, as long as the property is listed here.
    handle->SetFillColor(sample->FillColor());
    handle->SetBordColor(sample->BordColor());
    handle->SetPenWidth(sample->PenWidth());
    handle->SetPenStyle(sample->PenStyle());
    handle->SetRasterOp(sample->RasterOp());
    const CPoint v = polygon.Placed(polygon.Points()[i++]);
    handle->SetFrame(CRect{v.x - handleSize_.left, v.y - handleSize_.top, v.x + handleSize_.right + 1,
                           v.y + handleSize_.bottom + 1},
                     1);
    CCVis::SetParent(this, handle);
  });
}

CCVisPoligonSelection::~CCVisPoligonSelection() {
  // Runs before vertices_ itself is destroyed, while the handles still exist.
  vertices_.Walk([](CCVisObj* o) { CCVis::DeleteChild(o); });
}

int CCVisPoligonSelection::Connecting(CCVisMgr* mgr, long layer) {
  vertices_.Connecting(this, mgr, layer);
  vertices_.Walk([](CCVisObj* o) {
    const SVisObjSt s = HandleState(o->StateWord());
    o->State(&s);
  });
  return 0;
}

int CCVisPoligonSelection::Disconnecting() {
  vertices_.Disconnecting();
  // Goes straight to CCVisObj, since the handles_ that CCVisSelection would disconnect are empty
  // here.
  return CCVisObj::Disconnecting();
}

SVisObjSt CCVisPoligonSelection::State(const SVisObjSt* s) {
  // Passes visibility on without comparing it first; null changes no handle.
  if (s) vertices_.SetState(VOS_VISIBLE, s->Has(VOS_VISIBLE) ? 1 : 0);
  return CCVisObj::State(s);
}

void CCVisPoligonSelection::Invalidate() {
  vertices_.Invalidate();
  CCVisObj::Invalidate(1);
}

}  // namespace shapery
