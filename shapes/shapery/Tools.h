#pragma once
// The interactive tools a manager feeds with its window's input: the base
// with its press/release operation and the notices 1124 (started), 1125
// (stopped) and 1126 (completed); the selection, rectangle, ellipse, line,
// polygon and pointer tools.
//
// Rubber bands are not drawn straight onto the window (a window paints only
// in its paint event): a tool keeps what it shows as an overlay, which the
// host paints over the scene from the tool's state, so that nothing needs
// drawing twice to be erased.

#include <QCursor>
#include <array>
#include <optional>

#include "shapes/shapery/Lists.h"
#include "shapes/shapery/Shapes.h"

class QWidget;

namespace shapery {

class CCVisCreator;
class CCCurrentColor;

// Key state words that come with mouse messages.
enum : unsigned { MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10 };
// Message numbers of the manager's input.
enum : unsigned {
  WM_KEYDOWN = 0x100,
  WM_COMMAND = 0x111,
  WM_MOUSEMOVE = 512,
  WM_LBUTTONDOWN = 513,
  WM_LBUTTONUP = 514,
  WM_LBUTTONDBLCLK = 515,
  WM_RBUTTONDOWN = 516,
  WM_RBUTTONUP = 517,
};
enum : short { SYSM_START = 1124, SYSM_STOP = 1125, SYSM_STOPPED = 1126 };
enum : unsigned { VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28 };

using ToolCursor = std::optional<QCursor>;

class CCVisTool : public IGObject, public CCVisOwner {
 public:
  static const CRuntimeClass classCCVisTool;

  enum Flags : std::uint32_t {
    kAsksRegions = 0x001,
    kCaptured = 0x002,
    kNoCapture = 0x004,
    kKeepsPress = 0x008,
    kKeepsRelease = 0x010,
    kAnswersTwo = 0x020,
    kInitialised = 0x040,
    kOperating = 0x080,
    kHighlightOnly = 0x100,
  };
  struct State {
    ToolCursor cursor;
    QWidget* window = nullptr;
    std::uint32_t flags = 0;
  };

  CCVisTool();
  ~CCVisTool() override;
  CCVisTool(const CCVisTool&) = delete;
  CCVisTool& operator=(const CCVisTool&) = delete;

  const CRuntimeClass* GetRuntimeClass() const override { return &classCCVisTool; }
  virtual int Init(ToolCursor normal, ToolCursor overObject, int noCapture);
  virtual int UnInit();
  virtual void SetToolFrame(CRect r);
  virtual int OnCommand(unsigned wParam, long lParam);
  virtual void OnOverObjRgn_Not();
  virtual void OnOverObjRgn(unsigned msg, CCVisObj* obj, CPoint* p);
  virtual void OnKey(unsigned msg, unsigned key, unsigned repeat, unsigned flags);
  virtual void OnMouseMove(QWidget* w, unsigned keys, CPoint* p);
  virtual int OnButtonClk(QWidget* w, unsigned msg, unsigned keys, CPoint* p);
  virtual int OnButtonClk2(QWidget* w, unsigned msg, unsigned keys, CPoint* p);
  virtual void OnButtonDblclk(QWidget* w, unsigned keys, CPoint* p);
  virtual void on_SYSM_START(QWidget* w, CCVisObj* frame, CRect* r, CPoint* p);
  virtual void on_SYSM_STOP(QWidget* w, CCVisObj* frame, CRect* r, CPoint* p);
  // Paints what the tool shows while it operates, in client coordinates.
  virtual void DrawOverlay(QPainter& painter);

  State setState(const State& s);
  void stateSetCursor(ToolCursor c);
  void stateCheckRgn(int on);
  void stateCapture(QWidget* w, int on);
  CCVisObj* GetToolFrame() const { return toolFrame_; }
  CCVisMgr* Manager() const { return manager_; }
  std::uint32_t Flags() const { return current_.flags; }
  const State& CurrentState() const { return current_; }
  CPoint Anchor() const { return anchor_; }
  // The rectangle of the last operation; each tool keeps its own, so that
  // the tools of several managers may operate at once.
  const CRect& OperationRect() const { return opRect_; }
  void SetNoticeReceiver(CCVisObj* receiver) { notice_ = receiver; }
  CCVisCreator* Creator() const { return creator_; }

 protected:
  friend class CCVis;
  friend class CCVisMgr;
  // The widget that paints and takes the mouse (a scroll view's viewport).
  QWidget* Surface() const;
  void ShowCursor(const ToolCursor& c);
  // Asks for the overlay area (client coordinates) to be painted again.
  void RepaintOverlay(const CRect& visual);

  CCVisObj* toolFrame_ = nullptr;
  CCVisMgr* manager_ = nullptr;
  CPoint anchor_{10, 10};
  ToolCursor normalCursor_;
  ToolCursor overCursor_;
  ToolCursor restoreCursor_;
  CCVisCreator* creator_ = nullptr;
  CCVisObj* notice_ = nullptr;
  State current_;
  State initial_;
  State default_;
  bool drawing_ = false;  // the line tools hold their drawing while operating
  std::int32_t unnamed_ = 1;
  std::int32_t rubberRop_ = 10;
  std::int32_t firstDraw_ = 1;
  unsigned lastKeys_ = 0;
  CRect opRect_;
};

// -1 none, 0 to 7 the handles clockwise from the top-left, 8 move.
using AFIN_DIRECTION = int;

class CCVisToolSelect : public CCVisTool {
 public:
  CCVisToolSelect();
  ~CCVisToolSelect() override;
  int Init(ToolCursor normal, ToolCursor overObject, int noCapture) override;
  int UnInit() override;
  int OnCommand(unsigned, long) override { return 0; }
  void OnOverObjRgn(unsigned msg, CCVisObj* obj, CPoint* p) override;
  void OnKey(unsigned msg, unsigned key, unsigned repeat, unsigned flags) override;
  void OnMouseMove(QWidget* w, unsigned keys, CPoint* p) override;
  void OnButtonDblclk(QWidget*, unsigned, CPoint*) override {}
  void on_SYSM_START(QWidget* w, CCVisObj* frame, CRect* r, CPoint* p) override;
  void on_SYSM_STOP(QWidget* w, CCVisObj* frame, CRect* r, CPoint* p) override;
  void DrawOverlay(QPainter& painter) override;
  virtual AFIN_DIRECTION SetMode(AFIN_DIRECTION m);

  AFIN_DIRECTION Mode() const { return mode_; }
  CCVisObj* Target() const { return target_; }
  CRect getBound() const;
  CPoint adjustByBound(CPoint p) const;
  CCCurrentColor* Palette() const { return palette_.get(); }

 private:
  AFIN_DIRECTION mode_ = -1;
  CCVisObj* target_ = nullptr;
  std::array<QCursor, 8> sizing_;
  std::unique_ptr<CCCurrentColor> palette_;
  CPoint moveStart_;
  CRect pressFrame_;  // the target's frame when an edge handle was pressed
};

class CCVisToolRect : public CCVisTool {
 public:
  void OnMouseMove(QWidget* w, unsigned keys, CPoint* p) override;
};

class CCVisToolEllipse : public CCVisTool {
 public:
  void OnMouseMove(QWidget* w, unsigned keys, CPoint* p) override;
  void on_SYSM_START(QWidget* w, CCVisObj* frame, CRect* r, CPoint* p) override;
  void on_SYSM_STOP(QWidget* w, CCVisObj* frame, CRect* r, CPoint* p) override;
  void DrawOverlay(QPainter& painter) override;
};

class CCVisToolLine : public CCVisTool {
 public:
  void OnMouseMove(QWidget* w, unsigned keys, CPoint* p) override;
  void on_SYSM_START(QWidget* w, CCVisObj* frame, CRect* r, CPoint* p) override;
  void on_SYSM_STOP(QWidget* w, CCVisObj* frame, CRect* r, CPoint* p) override;
  void DrawOverlay(QPainter& painter) override;
  CCVisLine& Line() { return line_; }

 protected:
  CCVisLine line_;
  CPoint prev_;
  CPoint last_;
};

class CCVisToolPoligon : public CCVisToolLine {
 public:
  void OnOverObjRgn(unsigned msg, CCVisObj* obj, CPoint* p) override;
  void OnMouseMove(QWidget* w, unsigned keys, CPoint* p) override;
  int OnButtonClk2(QWidget* w, unsigned msg, unsigned keys, CPoint* p) override;
  void OnButtonDblclk(QWidget* w, unsigned keys, CPoint* p) override;
  void on_SYSM_START(QWidget* w, CCVisObj* frame, CRect* r, CPoint* p) override;
  void on_SYSM_STOP(QWidget* w, CCVisObj* frame, CRect* r, CPoint* p) override;
  void DrawOverlay(QPainter& painter) override;
  int RubberState() const { return rubberState_; }

 private:
  void Stop(QWidget* w, CPoint* p);
  int rubberState_ = 0;
  CCLine now_;
  CCLine before_;
};

class CCVisToolPointer : public CCVisTool {
 public:
  ~CCVisToolPointer() override;
  // Frames the object with a menu frame in the highlight colour; answers 0.
  int Init(CCVisObj* obj, ToolCursor normal, ToolCursor overObject, int);
  int UnInit() override;
  void OnOverObjRgn(unsigned msg, CCVisObj* obj, CPoint* p) override;
  void OnKey(unsigned, unsigned, unsigned, unsigned) override {}
  void on_SYSM_START(QWidget* w, CCVisObj* frame, CRect* r, CPoint* p) override;
  void on_SYSM_STOP(QWidget* w, CCVisObj* frame, CRect* r, CPoint* p) override;
  CCVisObj* Framed() const { return framed_; }
  void SetCaptureOnStart(int on) { captureOnStart_ = on; }

 private:
  void FrameObject(CCVisObj* obj);
  std::unique_ptr<CCVisRectMenuFr> frame_;
  CCVisObj* framed_ = nullptr;
  CCVisObj* target_ = nullptr;
  std::int32_t captureOnStart_ = 0;
};

}  // namespace shapery
