#pragma once
// The serialisable root of the library and the visual object: a frame that a
// manager paints on one of three layers and hit-tests, with a 32-bit state
// word whose flags say how it takes part.
//
// Lifetime: an object is held by exactly one party: the list it was handed
// to (CCVisObjList::AddTail with a unique_ptr, an archive read, a connection
// that hands it over), its parent (selection frames and handles), or a
// holder of its own such as a tool. CCVisObj_delete ends objects that a list
// holds; other holders free theirs after disconnecting them. Whatever still
// refers to an object (layer and owner lists) forgets it when it is destroyed.

#include <QCursor>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "shapes/shapery/Archive.h"
#include "shapes/shapery/Geometry.h"

class QPainter;

namespace shapery {

class CCVisMgr;
class CCVisOwner;
class CCVisObjList;
class CCVisSelection;
class CCVis;

// A yes/no switch: above 5 counts as yes. The library stores 6 and 3 or 1.
using VALUE = std::int32_t;

class IGObject {
 public:
  static const CRuntimeClass classIGObject;
  static std::unique_ptr<IGObject> CreateObject();

  IGObject() = default;
  IGObject(const IGObject& other) : value_(other.value_) {}
  virtual ~IGObject() = default;

  virtual const CRuntimeClass* GetRuntimeClass() const { return &classIGObject; }
  virtual void Serialize(CArchive& ar);
  virtual void AssertValid() const {}
  virtual void Dump() const {}

  int Yes() const { return value_ > 5 ? 1 : 0; }
  int Not() const { return value_ < 6 ? 1 : 0; }
  void Set(VALUE v) { value_ = v; }
  VALUE Value() const { return value_; }
  void operator=(const IGObject& other) { value_ = other.value_; }
  int operator==(const IGObject& other) const { return value_ == other.value_ ? 1 : 0; }
  // A new default object of this object's run-time class, or null.
  std::unique_ptr<IGObject> Create() const;
  int getRefcnt() const { return refcnt_; }

 protected:
  VALUE value_ = 0;
  std::int32_t refcnt_ = 0;
};

enum VisObjStates : int {
  VOS_ACTIVE = 0,
  VOS_VISIBLE = 1,
  VOS_MOUSEMOVE = 2,
  VOS_CLICK = 3,
  VOS_DBLCLICK = 4,
  VOS_BACKGROUND = 5,
  VOS_MIDDLEGROUND = 6,
  VOS_FOREGROUND = 7,
  VOS_OVERRGN = 8,
  VOS_PASSCLICK = 9,
  VOS_HOTSPOT = 10,
  VOS_RAISED = 11,
  VOS_SELECTED = 12,
  VOS_NOINVALIDATE = 13,
  VOS_KEEPMOUSERGN = 14,
  VOS_SELECTLOCK = 15,
  VOS_NOSELFRAME = 16,
  VOS_HIGHLIGHTED = 17,
  VOS_HIGHLIGHTABLE = 18,
};

// Bit n holds flag n; bits 19 to 31 stay 0.
struct SVisObjSt {
  std::uint32_t word = 0x203;
  bool Has(int n) const { return n >= 0 && n < 32 && ((word >> n) & 1u) != 0; }
  void Put(int n, bool on) {
    if (on)
      word |= 1u << n;
    else
      word &= ~(1u << n);
  }
  friend bool operator==(const SVisObjSt&, const SVisObjSt&) = default;
};

// Where a frame is set from: 0 moves by the other's top-left, 8 centres on
// the corner (the point form); anything else takes the other's frame.
using GEOM_POS = int;
enum : GEOM_POS { GEOM_OFFSET = 0, GEOM_CENTRE = 8 };

using DRAWFLAG_tag = int;

class CCVisObj : public IGObject {
 public:
  static const CRuntimeClass classCCVisObj;
  static std::unique_ptr<IGObject> CreateObject();

  CCVisObj();
  ~CCVisObj() override;
  CCVisObj(const CCVisObj&) = delete;
  CCVisObj& operator=(const CCVisObj&) = delete;

  const CRuntimeClass* GetRuntimeClass() const override { return &classCCVisObj; }
  void Serialize(CArchive& ar) override;

  virtual void SetZero() {}
  virtual void SetFrame(CCVisObj* other, GEOM_POS pos);
  virtual void SetFrame(const CRect& r, int withOld);
  virtual void Frame2OldFrame() { oldFrame_ = frame_; }
  virtual void Offset(CPoint* d, int);
  virtual void MoveTo(CPoint* p, int);
  virtual void setInitialFrame(const CRect& r);
  virtual int PtInObject(CPoint* p) { return p && frame_.PtInRect(*p) ? 1 : 0; }
  virtual int SetState(VisObjStates n, int v);
  virtual SVisObjSt State(const SVisObjSt* s);
  virtual void Invalidate(int withOld);
  virtual void calc_frame() {}
  virtual void calc_mouseRgn() { mouseRect_ = frame_; }
  virtual CCVisObj* Copy(CCVisObj* src);
  virtual long Draw(QPainter& dc, const CRect& update, DRAWFLAG_tag flag);
  virtual void* cb_f(void* a1, void* a2, void* a3, short msg, short keys, void* point);
  virtual int Connecting(CCVisMgr* mgr, long layer);
  virtual int Disconnecting();
  virtual void DrawBevels(QPainter& dc, const CRect& update, DRAWFLAG_tag flag);
  virtual void DrawHighlight(QPainter& dc);

  // The only sanctioned way to end a connected object (see the file's note
  // on lifetime). Nothing for null or for an object with a parent.
  static void CCVisObj_delete(CCVisObj* obj);
  static int compare_Z_order(CCVisObj** a, CCVisObj** b);

  const CRect* GetFrame() const { return &frame_; }
  const CRect& Frame() const { return frame_; }
  const CRect& OldFrame() const { return oldFrame_; }
  const CRect& MouseRect() const { return mouseRect_; }
  void SetFrame(CPoint* p, GEOM_POS pos);
  void NewCoord(int x, int y) { Offset(x - frame_.left, y - frame_.top); }
  void Offset(int dx, int dy);
  int IsSelected() const { return state_.Has(VOS_SELECTED) ? 1 : 0; }
  bool Has(VisObjStates n) const { return state_.Has(n); }
  SVisObjSt StateWord() const { return state_; }
  int st2plane() const;
  int Highlight(int mode);
  long setUsrData(long d) {
    long previous = userData_;
    userData_ = static_cast<std::int32_t>(d);
    return previous;
  }
  long getUsrData() const { return userData_; }

  CCVisObj* Parent() const { return parent_; }
  CCVisOwner* Owner() const { return owner_; }
  CCVisMgr* Manager() const { return manager_; }
  CCVisSelection* Selection() const { return selection_.get(); }
  std::int32_t ZOrder() const { return zOrder_; }
  void SetZOrder(std::int32_t z) { zOrder_ = z; }
  std::int32_t RasterOp() const { return rasterOp_; }
  void SetRasterOp(std::int32_t rop) { rasterOp_ = rop; }
  CPoint Origin() const { return origin_; }
  void SetOrigin(CPoint p) { origin_ = p; }
  float HScale() const { return hScale_; }
  float VScale() const { return vScale_; }
  void SetScales(float h, float v) {
    hScale_ = h;
    vScale_ = v;
  }
  const std::optional<QCursor>& Cursor() const { return cursor_; }
  void SetCursor(std::optional<QCursor> c) { cursor_ = std::move(c); }

 protected:
  CCVisObj* parent_ = nullptr;
  CCVisOwner* owner_ = nullptr;
  CCVisMgr* manager_ = nullptr;
  CRect oldFrame_;
  SVisObjSt state_;
  std::int32_t rasterOp_ = 13;
  std::int32_t reserved_ = 0;
  CRect frame_;
  CRect mouseRect_;
  std::unique_ptr<CCVisSelection> selection_;
  std::int32_t zOrder_ = -1;
  std::int32_t userData_ = 0;
  CPoint origin_;
  float hScale_ = 1.0f;
  float vScale_ = 1.0f;
  std::optional<QCursor> cursor_;

 private:
  friend class CCVisObjList;
  friend class CCVis;
  friend class CCVisMgr;
  // CCVisObj_delete; true when the object was deleted.
  static bool End(CCVisObj* obj);
  // Deletes the object when a list holds it; true when it did.
  static bool DeleteHeld(CCVisObj* obj);

  // The lists whose entries refer to this object, each with its entry.
  struct Membership {
    CCVisObjList* list;
    std::list<CCVisObj*>::iterator entry;
  };
  std::vector<Membership> memberships_;
  CCVisObjList* holder_ = nullptr;
};

}  // namespace shapery
