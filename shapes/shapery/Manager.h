#pragma once
// The scene of one host window: three layer lists (1 background, 2 middle,
// 3 foreground), the manager's own owner for objects the library connects on
// its behalf (selection frames), and the collection of invalidated areas.
// Objects keep visual coordinates: visual = client + origin.

#include <cstdint>
#include <vector>

#include "shapes/shapery/Lists.h"

class QPainter;
class QImage;
class QWidget;

namespace shapery {

class CCVisTool;

// Backward and forward key steps, horizontal and vertical margins.
struct GEOM_GRID {
  std::int32_t back = 0;
  std::int32_t forward = 0;
  std::int32_t hmargin = 3;
  std::int32_t vmargin = 3;
};

enum SVisObjMgrStBits : std::uint32_t {
  offscreen_back = 0x01,
  offscreen_midl = 0x02,
  offscreen_fore = 0x04,
  dirty_back = 0x08,
  dirty_midl = 0x10,
  dirty_fore = 0x20,
  erase_update = 0x40,
  defer_invalidate = 0x80,
};

struct SVisObjMgrSt {
  std::uint32_t word = offscreen_back | offscreen_midl | erase_update;
  bool Has(std::uint32_t bits) const { return (word & bits) != 0; }
  friend bool operator==(const SVisObjMgrSt&, const SVisObjMgrSt&) = default;
};

// A message as hosts pre-translate it.
struct MSG {
  QWidget* hwnd = nullptr;
  unsigned message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
};

class CCVisMgr {
 public:
  CCVisMgr();
  virtual ~CCVisMgr();
  CCVisMgr(const CCVisMgr&) = delete;
  CCVisMgr& operator=(const CCVisMgr&) = delete;

  void AssosiateWindow(QWidget* window) { window_ = window; }
  QWidget* getWnd() const { return window_; }
  CCVisTool* Tool() const { return tool_; }
  CCVisOwner* GetOwner() { return &owner_; }
  CCVisObjList& Background() { return background_; }
  CCVisObjList& Middleground() { return middleground_; }
  CCVisObjList& Foreground() { return foreground_; }
  CCVisObjList* Layer(int layer);

  SVisObjMgrSt getState() const { return state_; }
  SVisObjMgrSt setState(SVisObjMgrSt s);
  int state_offscreen_back(int on) { return SetBit(offscreen_back, on); }
  int state_offscreen_midl(int on) { return SetBit(offscreen_midl, on); }
  int state_offscreen_fore(int on) { return SetBit(offscreen_fore, on); }
  void grid_set(int back, int forward, int hmargin, int vmargin);
  GEOM_GRID* grid_getp() { return &grid_; }
  const CRect& VisRect() const { return visRect_; }
  CPoint Origin() const { return visRect_.TopLeft(); }

  void client2vis(CPoint* p) const;
  void client2vis(CRect* r) const;
  void vis2client(CPoint* p) const;
  void vis2client(CRect* r) const;

  // A WM_COMMAND for a window goes to the active tool's OnCommand.
  int OnPreTranslateMessage(const MSG* msg);
  CPoint SetOrigin(CPoint p);
  void SetVisRect(const CRect* r);
  void GetBoundRect(CRect* out, int layer);
  void SetWindowSize(int layer);
  void Arrange(int mode, int perRow, int, int layer);
  void SetZ_order();
  // Paints the scene into the painter (client coordinates); a null clip
  // means the painter's clip box.
  void makePaint(QPainter* dc, const CRect* clip);
  // Called by the host before painting with the area to paint (null when
  // there is none); 1 when the host is to erase that area first.
  int OnPreBeginPaint(const CRect* update);
  const CRect& UpdateRect() const { return updateRect_; }
  // The tool's overlay, painted by the host over the scene.
  void PaintOverlay(QPainter& painter);
  void OnKey(unsigned msg, unsigned key, unsigned repeat, unsigned flags);
  void OnMouseMove(unsigned keys, CPoint* p);
  void OnButtonClk(unsigned msg, unsigned keys, CPoint* p);
  void OnButtonDblclk(unsigned keys, CPoint* p);
  // The widget that paints and takes the mouse: a scroll view's viewport,
  // else the window itself; null without a window.
  QWidget* Surface() const;

  // A client rectangle to repaint: with defer_invalidate it joins the
  // pending invalidation, else it is queued for the window.
  void Invalidate(const CRect* r);
  void CommitInvalidate();
  const CRect& PendingInvalidate() const { return pending_; }
  // What was invalidated and not yet handed to the window (one rectangle:
  // thousands of small invalidations become one repaint).
  const CRect& QueuedInvalidate() const { return queued_; }
  void ClearQueuedInvalidate() { queued_ = {}; }

 protected:
  friend class CCVis;
  friend class CCVisObj;
  friend class CCVisTool;
  void AddBackground(CCVisObj* obj) { background_.AddTail(obj); }
  void AddMiddleground(CCVisObj* obj) { middleground_.AddTail(obj); }
  void AddForeground(CCVisObj* obj) { foreground_.AddTail(obj); }
  void Remove(CCVisObj* obj);
  void InvalidateVisObj(CCVisObj* obj, int withOld);

  int SetBit(std::uint32_t bit, int on);
  int OnOverObjRgn(unsigned msg, CCVisObj* obj, CPoint* p);
  // Draws the layers with D the memory image's painter or the target.
  void OnPaint(QPainter& d, QPainter& target, const QImage* memory, const CRect& visualClip, bool full);
  void restoreOffscrn(QPainter& target, const QImage& memory, const CRect& visualClip);
  void debugFrame_draw(QPainter& d, const CRect& r);
  void ForgetTool(CCVisTool* tool);

  // Hands the queued rectangle to the window once control returns to the
  // event loop.
  void ScheduleFlush();
  void FlushQueued();

  QWidget* window_ = nullptr;
  CCVisTool* tool_ = nullptr;
  CCVisOwner owner_;
  CCVisObjList background_;
  CCVisObjList middleground_;
  CCVisObjList foreground_;
  SVisObjMgrSt state_;
  std::int16_t debugLevel_ = 0;
  GEOM_GRID grid_;
  CRect updateRect_;
  CRect visRect_{0, 0, 2000, 2000};
  CRect pending_;
  CRect queued_;
  bool flushScheduled_ = false;
  // The tools that were given this manager, told when it goes.
  std::vector<CCVisTool*> tools_;
  // Cleared when the manager goes, so that a flush queued before then does nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace shapery
