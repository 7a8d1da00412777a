#pragma once
// Selection frames: the child a selected object gets, itself an owner whose
// children are the small square handles that the selection tool grabs. The
// frame is never drawn or hit; only its handles are.

#include <array>
#include <memory>

#include "shapes/shapery/Lists.h"
#include "shapes/shapery/Shapes.h"

namespace shapery {

class CCVisSelection : public CCVisObj, public CCVisOwner {
 public:
  static const CRuntimeClass classCCVisSelection;
  static std::unique_ptr<IGObject> CreateObject();

  // Handles at the four corners (slots 0, 2, 4, 6).
  explicit CCVisSelection(const CRect& frame);
  // No handles: the creation entry of archives.
  CCVisSelection();
  ~CCVisSelection() override;

  const CRuntimeClass* GetRuntimeClass() const override { return &classCCVisSelection; }
  using CCVisObj::SetFrame;
  void SetFrame(const CRect& r, int withOld) override;
  SVisObjSt State(const SVisObjSt* s) override;
  int Connecting(CCVisMgr* mgr, long layer) override;
  int Disconnecting() override;
  using CCVisObj::Invalidate;
  virtual void Invalidate();

  // The handle in slot i (0 to 7, clockwise from the top-left), or null.
  CCVisObj* Handle(int i) const { return i >= 0 && i < 8 ? handles_[static_cast<std::size_t>(i)].get() : nullptr; }
  // The slot of a handle of this frame, or -1.
  int IndexOf(const CCVisObj* handle) const;
  const CRect& HandleSize() const { return handleSize_; }

 protected:
  // The state a handle gets once connected: clicks, hot spot, no pass-on.
  static SVisObjSt HandleState(SVisObjSt s);
  static std::unique_ptr<CCVisRect> MakeHandle(const CRect& frame);

  CRect handleSize_{3, 3, 3, 3};
  std::array<std::unique_ptr<CCVisRect>, 8> handles_;
};

// One small handle on each vertex of a polygon.
class CCVisPoligonSelection : public CCVisSelection {
 public:
  static const CRuntimeClass classCCVisPoligonSelection;
  static std::unique_ptr<IGObject> CreateObject();

  explicit CCVisPoligonSelection(CCVisPoligon& polygon);
  CCVisPoligonSelection();
  ~CCVisPoligonSelection() override;

  const CRuntimeClass* GetRuntimeClass() const override { return &classCCVisPoligonSelection; }
  using CCVisObj::SetFrame;
  void SetFrame(const CRect&, int) override {}
  SVisObjSt State(const SVisObjSt* s) override;
  int Connecting(CCVisMgr* mgr, long layer) override;
  int Disconnecting() override;
  using CCVisObj::Invalidate;
  void Invalidate() override;
  CCVisObjList& Vertices() { return vertices_; }

 private:
  CCVisObjList vertices_;
};

}  // namespace shapery
