// The tool base: cursors, capture, region asking, the press/release
// operation with its notices, and the highlighting at the end of a drag.

#include "shapes/shapery/Tools.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QWidget>

#include "shapes/shapery/Creator.h"
#include "shapes/shapery/Manager.h"
#include "shapes/shapery/Painting.h"
#include "shapes/shapery/Selection.h"

namespace shapery {

// Turns mouse and key messages into highlighting, selecting, moving, sizing and drawing.
// OnOverObjRgn records what was pressed and where, OnButtonClk2 turns press and release into
// on_SYSM_START and on_SYSM_STOP, and moves in between reshape the tool frame or extend a line.
// The derived tools share anchor_, opRect_, toolFrame_ and the flags in current_ with the base,
// and most override the start and stop steps around a call to the base version. Several draw their
// rubber band in DrawOverlay, and RepaintOverlay requests the area to refresh. A tool has to be
// attached through SetVisTool before it has a surface.
const CRuntimeClass CCVisTool::classCCVisTool{"CCVisTool", 0, nullptr, &IGObject::classIGObject};

CCVisTool::CCVisTool() {
  default_.flags = kKeepsPress | kKeepsRelease;
  current_ = default_;
}

// The manager holds plain pointers to its tools, as SetVisTool shows, so it has to drop this one
// before the object is gone.
CCVisTool::~CCVisTool() {
  if (manager_) manager_->ForgetTool(this);
}

QWidget* CCVisTool::Surface() const { return manager_ ? manager_->Surface() : nullptr; }

// An empty cursor removes the widget's own one, so Qt falls back to the cursor of the parent
// widget.
void CCVisTool::ShowCursor(const ToolCursor& c) {
  QWidget* s = Surface();
  if (!s) return;
  if (c)
    s->setCursor(*c);
  else
    s->unsetCursor();
}

// Takes a rectangle in the manager's visual coordinates. It is widened by 2 before conversion so
// that the pen's edge is covered as well: {10, 10, 20, 20} grows to {8, 8, 22, 22}.
void CCVisTool::RepaintOverlay(const CRect& visual) {
  if (!manager_) return;
  CRect r = visual.Inflate(2, 2);
  manager_->vis2client(&r);
  manager_->Invalidate(&r);
}

// Replaces the press and release flags from the constructor with a state in which OnButtonClk
// answers 2. The tool starts as highlight-only and without region asking. Just bit 0 of noCapture
// counts. The result is also kept in initial_, to which UnInit returns.
int CCVisTool::Init(ToolCursor normal, ToolCursor overObject, int noCapture) {
  normalCursor_ = std::move(normal);
  overCursor_ = std::move(overObject);
  initial_.cursor = normalCursor_;
  std::uint32_t f = initial_.flags;
  f &= ~(kAsksRegions | kCaptured | kKeepsPress | kKeepsRelease | kOperating | kNoCapture);
  f |= kAnswersTwo | kInitialised | kHighlightOnly;
  if (noCapture & 1) f |= kNoCapture;
  initial_.flags = f;
  current_ = initial_;
  return 1;
}

int CCVisTool::UnInit() {
  CCVis::DisconnectObjs(this);
  setState(initial_);
  // Comes after setState, which has just applied the cursor stored in initial_.
  stateSetCursor(restoreCursor_);
  return 1;
}

void CCVisTool::SetToolFrame(CRect r) {
  if (toolFrame_) toolFrame_->SetFrame(r, 1);
}

int CCVisTool::OnCommand(unsigned, long) { return 0; }

void CCVisTool::OnOverObjRgn_Not() {
  if (normalCursor_) ShowCursor(normalCursor_);
}

// The cursor stays as it is while the mouse is captured, so a drag across objects does not make it
// flicker.
void CCVisTool::OnOverObjRgn(unsigned msg, CCVisObj*, CPoint* p) {
  if (msg == WM_MOUSEMOVE) {
    if (!(current_.flags & kCaptured) && overCursor_) ShowCursor(overCursor_);
  } else if (msg == WM_LBUTTONDOWN && p) {
    anchor_ = *p;
  }
}

void CCVisTool::OnKey(unsigned, unsigned, unsigned, unsigned) {}
void CCVisTool::OnMouseMove(QWidget*, unsigned, CPoint*) {}
void CCVisTool::OnButtonDblclk(QWidget*, unsigned, CPoint*) {}
void CCVisTool::DrawOverlay(QPainter&) {}

// Returns the former state, which can be handed back later to restore it. Without a window the
// present capture is left alone.
CCVisTool::State CCVisTool::setState(const State& s) {
  State previous = current_;
  // Every flag is taken but capture, which follows what really happens.
  current_.flags = (s.flags & ~kCaptured) | (current_.flags & kCaptured);
  current_.window = s.window;
  stateSetCursor(s.cursor);
  stateCheckRgn(s.flags & kAsksRegions ? 1 : 0);
  // Runs after the flags are stored, because stateCapture consults the kNoCapture bit in current_.
  if (s.window) stateCapture(s.window, s.flags & kCaptured ? 1 : 0);
  return previous;
}

void CCVisTool::stateSetCursor(ToolCursor c) {
  current_.cursor = c;
  ShowCursor(c);
}

void CCVisTool::stateCheckRgn(int on) {
  if (on)
    current_.flags |= kAsksRegions;
  else
    current_.flags &= ~kAsksRegions;
}

// A scroll area gets its mouse events through the viewport, so the grab goes there. With
// kNoCapture set, neither the grab nor the flag changes.
void CCVisTool::stateCapture(QWidget* w, int on) {
  if (current_.flags & kNoCapture) return;
  QWidget* target = w;
  if (auto* scroll = qobject_cast<QAbstractScrollArea*>(w)) target = scroll->viewport();
  if (on) {
    // Qt lets only visible widgets grab the mouse. The flag is set either way, so the tool counts
    // as captured even when no grab took place.
    if (target && target->isVisible()) target->grabMouse();
    current_.flags |= kCaptured;
  } else {
    // The check keeps this tool from ending a grab that belongs to another widget.
    if (target && QWidget::mouseGrabber() == target) target->releaseMouse();
    current_.flags &= ~kCaptured;
  }
}

// Under kAnswersTwo the answer is 2 for every message, and a press just stores the anchor.
// Otherwise presses and releases are answered by their own flags, and other messages get 0.
int CCVisTool::OnButtonClk(QWidget*, unsigned msg, unsigned, CPoint* p) {
  if (current_.flags & kAnswersTwo) {
    if (msg == WM_LBUTTONDOWN && p) anchor_ = *p;
    return 2;
  }
  if (msg == WM_LBUTTONUP) return current_.flags & kKeepsRelease ? 1 : 0;
  if (msg == WM_LBUTTONDOWN) {
    if (p) anchor_ = *p;
    return current_.flags & kKeepsPress ? 1 : 0;
  }
  return 0;
}

int CCVisTool::OnButtonClk2(QWidget* w, unsigned msg, unsigned keys, CPoint* p) {
  lastKeys_ = keys;
  CRect frameRect;
  // The dragged rectangle is taken before the stop step runs, since an override may empty the
  // frame. Without a tool frame, opRect_ keeps its last value.
  if (toolFrame_) opRect_ = frameRect = toolFrame_->Frame();
  if (msg == WM_LBUTTONUP) {
    // The stop step goes first, so creator and notice are called when the base has ended capture
    // and operation, and they see any change an override made to opRect_.
    on_SYSM_STOP(w, toolFrame_, &frameRect, p);
    if (creator_) {
      creator_->OnToolSTOP(&opRect_);
      creator_->OnToolSTOPPED(&opRect_);
    }
    if (notice_) {
      notice_->cb_f(nullptr, nullptr, nullptr, SYSM_STOP, 0, nullptr);
      notice_->cb_f(nullptr, nullptr, nullptr, SYSM_STOPPED, 0, nullptr);
    }
    return current_.flags & kKeepsRelease ? 1 : 0;
  }
  if (msg == WM_LBUTTONDOWN) {
    on_SYSM_START(w, toolFrame_, &frameRect, p);
    if (creator_) creator_->OnToolSTART(&opRect_);
    return current_.flags & kKeepsPress ? 1 : 0;
  }
  return 0;
}

// With a frame, region asking is switched off for the length of the drag, and the stop step
// switches it on again. Without a frame the tool still captures and operates, but nothing is
// shown.
void CCVisTool::on_SYSM_START(QWidget* w, CCVisObj* frame, CRect*, CPoint*) {
  firstDraw_ = 1;
  stateCapture(w, 1);
  current_.flags |= kOperating;
  if (!frame) return;
  stateCheckRgn(0);
  frame->SetState(VOS_ACTIVE, 1);
  frame->SetState(VOS_VISIBLE, 1);
}

void CCVisTool::on_SYSM_STOP(QWidget* w, CCVisObj* frame, CRect*, CPoint* p) {
  firstDraw_ = 1;
  current_.flags &= ~kOperating;
  stateCapture(w, 0);
  stateCheckRgn(1);
  if (!frame) return;
  frame->SetState(VOS_VISIBLE, 0);
  frame->SetState(VOS_ACTIVE, 0);
  frame->Invalidate(1);
  if (!manager_) return;
  // The modifiers that came with the release.
  const int modifier = lastKeys_ & MK_SHIFT ? 2 : lastKeys_ & MK_CONTROL ? 1 : 0;
  // Both sides must exceed 5 to count as a drag. A 6 by 6 frame highlights by area, while a 5 by
  // 40 one is treated as a click and needs Shift or Ctrl to have an effect. Shift wins when both
  // are held.
  if (opRect_.Width() > 5 && opRect_.Height() > 5)
    manager_->Middleground().HighlightByFrame(modifier, opRect_);
  else if (modifier != 0 && p)
    manager_->Middleground().HighlightByPoint(modifier, p);
}

// Enabling tools on a manager.

CCVisObj* CCVis::EnableTool(CCVisTool* tool, CCVisMgr* mgr, CCVisObj* frame, int enable) {
  // Returns the frame the tool had on entry. With a null manager the call is a plain query and
  // changes nothing.
  if (!tool) return nullptr;
  CCVisObj* previous = tool->toolFrame_;
  if (!mgr) return previous;
  if (frame) {
    if (previous) previous->SetState(VOS_HOTSPOT, 0);
    frame->SetState(VOS_HOTSPOT, 1);
    tool->toolFrame_ = frame;
  }
  if (enable) {
    // The frame of the tool in charge is disconnected before the new one is connected. If both are
    // the same tool, its frame is taken off here and connected again by the next step.
    if (CCVisTool* current = mgr->Tool(); current && current->toolFrame_) {
      current->toolFrame_->SetState(VOS_ACTIVE, 0);
      Disconnect(current->toolFrame_, 1);
    }
    if (tool->toolFrame_ && !IsConnected(tool, mgr, tool->toolFrame_)) Connect(tool, mgr, tool->toolFrame_, 3);
    SetVisTool(mgr, tool);
    tool->stateCheckRgn(1);
  } else {
    // Disabling takes the frame off and stops region asking, but the manager's current tool
    // pointer is not changed.
    if (tool->toolFrame_) {
      tool->toolFrame_->SetState(VOS_ACTIVE, 0);
      Disconnect(tool->toolFrame_, 1);
    }
    tool->stateCheckRgn(0);
  }
  return previous;
}

QWidget* CCVis::GetToolWindow(CCVisTool* tool) {
  return tool && tool->manager_ ? tool->manager_->getWnd() : nullptr;
}

// The creator is not owned by the tool and is called on press and release, so it has to stay alive
// while it is connected.
void CCVis::ConnectToolCreator(CCVisTool* tool, CCVisCreator* creator) {
  if (tool) tool->creator_ = creator;
}

// A null tool leaves the manager without a current one. The former tool is returned and stays in
// the tools_ list.
CCVisTool* CCVis::SetVisTool(CCVisMgr* mgr, CCVisTool* tool) {
  if (!mgr) return nullptr;
  CCVisTool* previous = mgr->tool_;
  mgr->tool_ = tool;
  if (tool) {
    // The previous manager is reached through manager_, so it must forget the tool before that
    // pointer is overwritten.
    if (tool->manager_ && tool->manager_ != mgr) tool->manager_->ForgetTool(tool);
    tool->manager_ = mgr;
    if (std::find(mgr->tools_.begin(), mgr->tools_.end(), tool) == mgr->tools_.end()) mgr->tools_.push_back(tool);
  }
  return previous;
}

// The selection tool.

CCVisToolSelect::CCVisToolSelect() = default;
CCVisToolSelect::~CCVisToolSelect() = default;

int CCVisToolSelect::Init(ToolCursor normal, ToolCursor overObject, int noCapture) {
  CCVisTool::Init(std::move(normal), std::move(overObject), noCapture);
  mode_ = -1;
  target_ = nullptr;
  const Qt::CursorShape shapes[4] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
  // Slots run clockwise from the top-left, so opposite handles lie four apart and share a cursor:
  // slots 0 and 4 get the same diagonal, 3 and 7 the horizontal one.
  for (std::size_t i = 0; i < sizing_.size(); ++i) sizing_[i] = QCursor(shapes[i % 4]);
  palette_ = std::make_unique<CCCurrentColor>();
  // The palette is given creator_ as it stands now, so the creator should be connected before
  // Init.
  palette_->Init(creator_);
  return 1;
}

int CCVisToolSelect::UnInit() {
  if (palette_) {
    palette_->UnInit();
    palette_.reset();
  }
  mode_ = -1;
  target_ = nullptr;
  return CCVisTool::UnInit();
}

// Mode -1 is a free rubber band, 0 to 7 are handle slots and 8 is a move. A move is accepted only
// from -1, so it cannot replace a sizing already chosen: SetMode(8) in mode 3 leaves 3.
AFIN_DIRECTION CCVisToolSelect::SetMode(AFIN_DIRECTION m) {
  const AFIN_DIRECTION previous = mode_;
  if (m == -1)
    mode_ = -1;
  else if (m == 8) {
    if (mode_ == -1) mode_ = 8;
  } else {
    mode_ = m;
  }
  return previous;
}

CRect CCVisToolSelect::getBound() const {
  QWidget* s = Surface();
  return s ? CRect{0, 0, s->width(), s->height()} : CRect{};
}

// Without a surface the bounds would be empty and each point would be forced to (0, 0), so the
// point is returned unchanged. The right and bottom limits are inclusive.
CPoint CCVisToolSelect::adjustByBound(CPoint p) const {
  if (!Surface()) return p;
  const CRect b = getBound();
  return {std::clamp(p.x, b.left, b.right), std::clamp(p.y, b.top, b.bottom)};
}

void CCVisToolSelect::OnOverObjRgn(unsigned msg, CCVisObj* obj, CPoint* p) {
  if (!obj) return;
  // A handle's parent is the selection frame, and that frame's parent is the object to resize.
  // Index -1 means the pointer is over something other than a handle.
  auto* selection = dynamic_cast<CCVisSelection*>(obj->Parent());
  const int index = selection ? selection->IndexOf(obj) : -1;
  if (msg == WM_MOUSEMOVE) {
    if (current_.flags & kCaptured) return;
    if (index >= 0) {
      if (overCursor_) ShowCursor(sizing_[static_cast<std::size_t>(index)]);
    } else if (overCursor_) {
      ShowCursor(overCursor_);
    }
    return;
  }
  if (msg != WM_LBUTTONDOWN || !p) return;
  if (index >= 0 && selection->Parent()) {
    target_ = selection->Parent();
    mode_ = index;
    const CRect f = target_->Frame();
    pressFrame_ = f;
    if (toolFrame_) toolFrame_->SetFrame(f, 1);
    // A corner handle anchors the opposite corner, which stays put while the pointer drags. For a
    // target {10, 10, 60, 40}, pressing slot 0 anchors (60, 40), and moving to (20, 15) gives {20,
    // 15, 60, 40}.
    switch (index) {
      case 0:
        anchor_ = {f.right, f.bottom};
        break;
      case 2:
        anchor_ = {f.left, f.bottom};
        break;
      case 4:
        anchor_ = {f.left, f.top};
        break;
      case 6:
        anchor_ = {f.right, f.top};
        break;
      default:
        break;  // edge handles keep the pressed point
    }
    return;
  }
  mode_ = 8;
  anchor_ = *p;
  target_ = obj;
}

// Repaint requests of the frame are suppressed before the base shows it, as the overlay does the
// drawing. The frame then shrinks to the pressed point, so a handle pressed and released without a
// move yields an empty rectangle and resizes nothing.
void CCVisToolSelect::on_SYSM_START(QWidget* w, CCVisObj* frame, CRect* r, CPoint* p) {
  if (frame) {
    frame->SetState(VOS_NOINVALIDATE, 1);
    frame->SetState(VOS_KEEPMOUSERGN, 1);
  }
  CCVisTool::on_SYSM_START(w, frame, r, p);
  if (!(current_.flags & kOperating) || !frame || !manager_ || !p) return;
  frame->SetFrame(CRect{p->x, p->y, p->x, p->y}, 0);
  frame->Frame2OldFrame();
  CCVisObjList& middle = manager_->Middleground();
  const bool inSelection = middle.PtInListOfSelected(&anchor_) != nullptr;
  const int n = middle.SelectedHowMany();
  const bool noneOrMove = mode_ == -1 || mode_ == 8;
  // Pressing an unselected object that lies within the selection makes it the sole selected one.
  // The count n still dates from before this, so the union branch further down may run with just
  // this object selected.
  if (inSelection && n > 0 && noneOrMove && target_ && !target_->IsSelected()) {
    middle.DeSelectAll();
    target_->SetState(VOS_SELECTED, 1);
  }
  if (current_.flags & kHighlightOnly) return;
  if (n < 2) {
    if (!(inSelection && noneOrMove)) return;
    if (target_) {
      target_->SetState(VOS_SELECTED, 1);
      SetToolFrame(target_->Frame());
      mode_ = 8;
    } else {
      mode_ = -1;
    }
    return;
  }
  if (!noneOrMove) return;
  if (inSelection) {
    const CRect u = middle.GetSelectedUnionFrame();
    // Remembered so that the release can work out how far the whole group has travelled.
    moveStart_ = u.TopLeft();
    SetToolFrame(u);
    mode_ = 8;
  } else {
    mode_ = -1;
  }
}

void CCVisToolSelect::OnMouseMove(QWidget* w, unsigned, CPoint* p) {
  if (!p) return;
  const CPoint pt = adjustByBound(*p);
  CCVisObj* frame = toolFrame_;
  if (!(current_.flags & kOperating) || !frame) return;
  const CRect before = frame->Frame();
  const CRect& f = pressFrame_;
  if (mode_ == 8) {
    // The anchor advances with the pointer, so only the latest step is added. From (10, 10) to
    // (14, 12) the frame shifts by (4, 2).
    frame->CCVisObj::Offset(pt.x - anchor_.x, pt.y - anchor_.y);
    anchor_ = pt;
  } else if (mode_ == 1) {
    // Edge modes replace one side of the frame stored at the press. Normalizing lets the pointer
    // cross the opposite side: {10, 10, 60, 40} dragged by its right edge to x = 5 becomes {5, 10,
    // 10, 40}.
    frame->SetFrame(CRect{f.left, pt.y, f.right, f.bottom}.Normalized(), 0);
  } else if (mode_ == 3) {
    frame->SetFrame(CRect{f.left, f.top, pt.x, f.bottom}.Normalized(), 0);
  } else if (mode_ == 5) {
    frame->SetFrame(CRect{f.left, f.top, f.right, pt.y}.Normalized(), 0);
  } else if (mode_ == 7) {
    frame->SetFrame(CRect{pt.x, f.top, f.right, f.bottom}.Normalized(), 0);
  } else {
    frame->SetFrame(CRect{anchor_.x, anchor_.y, pt.x, pt.y}.Normalized(), 0);
  }
  if (w) {
    // DrawOverlay draws nothing until this is cleared, so a press alone shows no band. The repaint
    // covers the old and new positions to wipe the previous band.
    firstDraw_ = 0;
    RepaintOverlay(before.United(frame->Frame()));
  }
}

void CCVisToolSelect::DrawOverlay(QPainter& painter) {
  if (!(current_.flags & kOperating) || !toolFrame_ || !manager_ || firstDraw_) return;
  CRect r = toolFrame_->Frame();
  manager_->vis2client(&r);
  paint::RasterOp rop(painter, rubberRop_);
  paint::Rectangle(painter, r, std::nullopt, QColor(0, 0, 0), 1);
}

void CCVisToolSelect::on_SYSM_STOP(QWidget* w, CCVisObj* frame, CRect* r, CPoint* p) {
  if (!manager_) {
    CCVisTool::on_SYSM_STOP(w, frame, r, p);
    mode_ = -1;
    return;
  }
  // Repaints are deferred while objects change and committed together near the end. The state is
  // read again before the flag is cleared, so other bits altered in between are kept.
  SVisObjMgrSt s = manager_->getState();
  s.word |= defer_invalidate;
  manager_->setState(s);
  CCVisTool::on_SYSM_STOP(w, frame, r, p);
  CCVisObjList& middle = manager_->Middleground();
  if (opRect_.Width() > 5 && opRect_.Height() > 5) {
    if (!(current_.flags & kHighlightOnly)) {
      const int n = middle.SelectedHowMany();
      const bool sizing = mode_ >= 0 && mode_ <= 7;
      if (mode_ == -1) {
        middle.SelectByFrame(opRect_);
      } else if (n > 1) {
        // A group moves by the distance between the final corner and moveStart_: from (20, 20) to
        // (35, 25) is an offset of (15, 5). Sizing changes target_ alone, even when several
        // objects are selected.
        if (mode_ == 8)
          middle.SelectedOffset(opRect_.TopLeft() - moveStart_);
        else if (sizing && target_)
          target_->SetFrame(opRect_, 1);
      } else if (n == 1) {
        if (mode_ == 8 && frame) {
          CRect moved = frame->Frame();
          middle.SelectedSetFrame(&moved);
        } else if (sizing && target_) {
          target_->SetFrame(opRect_, 1);
        }
      }
    }
    middle.MoveHighlightedToTail();
  }
  mode_ = -1;
  if (frame) {
    // The suppression has to be lifted first, or the frame's own invalidate request would be held
    // back.
    frame->SetState(VOS_NOINVALIDATE, 0);
    frame->Invalidate(1);
  }
  manager_->CommitInvalidate();
  s = manager_->getState();
  s.word &= ~defer_invalidate;
  manager_->setState(s);
}

void CCVisToolSelect::OnKey(unsigned msg, unsigned key, unsigned, unsigned) {
  if (msg != WM_KEYDOWN || !manager_) return;
  const CRect u = manager_->Middleground().GetSelectedUnionFrame();
  const CRect b = getBound();
  const GEOM_GRID& g = *manager_->grid_getp();
  // Left and up share one step, right and down the other. With back at 5 and hmargin at 2, the
  // first step is 7.
  const int back = g.back + g.hmargin;
  const int forward = g.forward + g.vmargin;
  CPoint d;
  // A move is allowed while the selection has not yet passed the edge it heads for. With its right
  // side at 3, one step of 7 to the left takes it to -4, and the next press is ignored.
  if (key == VK_LEFT && b.left < u.right)
    d = {-back, 0};
  else if (key == VK_UP && b.top < u.bottom)
    d = {0, -back};
  else if (key == VK_RIGHT && u.left < b.right)
    d = {forward, 0};
  else if (key == VK_DOWN && u.top < b.bottom)
    d = {0, forward};
  else
    return;
  manager_->Middleground().SelectedOffset(d);
}

// The rectangle and ellipse tools.

void CCVisToolRect::OnMouseMove(QWidget*, unsigned, CPoint* p) {
  if (!(current_.flags & kOperating) || !toolFrame_ || !p) return;
  // The frame repaints itself here, old area included, so this tool needs no overlay of its own.
  toolFrame_->SetFrame(CRect{anchor_.x, anchor_.y, p->x, p->y}.Normalized(), 1);
}

void CCVisToolEllipse::on_SYSM_START(QWidget* w, CCVisObj* frame, CRect* r, CPoint* p) {
  if (frame) {
    frame->SetState(VOS_NOINVALIDATE, 1);
    frame->SetState(VOS_KEEPMOUSERGN, 1);
  }
  CCVisTool::on_SYSM_START(w, frame, r, p);
  if ((current_.flags & kOperating) && frame && w) {
    // An empty frame makes DrawOverlay draw nothing before the first move, and copying it to the
    // old frame drops the area of the previous drag.
    frame->SetFrame(CRect{}, 0);
    frame->Frame2OldFrame();
  }
}

void CCVisToolEllipse::OnMouseMove(QWidget* w, unsigned, CPoint* p) {
  if (!(current_.flags & kOperating) || !toolFrame_ || !p) return;
  const CRect before = toolFrame_->Frame();
  toolFrame_->SetFrame(CRect{anchor_.x, anchor_.y, p->x, p->y}.Normalized(), 0);
  if (w) RepaintOverlay(before.United(toolFrame_->Frame()));
}

void CCVisToolEllipse::DrawOverlay(QPainter& painter) {
  if (!(current_.flags & kOperating) || !toolFrame_ || !manager_) return;
  CRect r = toolFrame_->Frame();
  if (r.IsRectEmpty()) return;
  manager_->vis2client(&r);
  paint::RasterOp rop(painter, rubberRop_);
  paint::Ellipse(painter, r, std::nullopt, QColor(0, 0, 0), 1);
}

void CCVisToolEllipse::on_SYSM_STOP(QWidget* w, CCVisObj* frame, CRect* r, CPoint* p) {
  // Has to precede the base call, which clears kOperating. Emptying the frame loses nothing,
  // because OnButtonClk2 has already copied it to opRect_.
  if ((current_.flags & kOperating) && frame && w) {
    RepaintOverlay(frame->Frame());
    frame->SetFrame(CRect{}, 0);
    frame->Frame2OldFrame();
  }
  CCVisTool::on_SYSM_STOP(w, frame, r, p);
}

// The line and polygon tools.

namespace {
// The pixels between two points, both included.
CRect Span(CPoint a, CPoint b) {
  // The added 1 makes the far pixels part of the rectangle: (3, 7) and (10, 2) give {3, 2, 11, 8}.
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1};
}
}  // namespace

void CCVisToolLine::on_SYSM_START(QWidget* w, CCVisObj* frame, CRect* r, CPoint* p) {
  if (frame) {
    frame->SetState(VOS_NOINVALIDATE, 1);
    frame->SetState(VOS_KEEPMOUSERGN, 1);
  }
  // The same line object serves one stroke after another, so points, origin and scales are reset
  // first. The stroke begins at anchor_, set by the press handling, and not at p.
  line_.SetZero();
  drawing_ = w != nullptr;
  CCVisTool::on_SYSM_START(w, frame, r, p);
  if (!(current_.flags & kOperating)) return;
  prev_ = last_ = anchor_;
  line_.Add(anchor_);
  if (frame && p) frame->MoveTo(p, 1);
}

void CCVisToolLine::OnMouseMove(QWidget*, unsigned, CPoint* p) {
  // Repeated positions are skipped, so no segment of zero length is stored. Points are gathered
  // even without a window; drawing_ governs just the display.
  if (!(current_.flags & kOperating) || !p || *p == last_) return;
  line_.Add(*p);
  prev_ = last_;
  last_ = *p;
  if (toolFrame_) toolFrame_->MoveTo(p, 1);
  if (drawing_) RepaintOverlay(Span(prev_, last_));
}

namespace {
CRect BoundsOf(const std::vector<CPoint>& points) {
  if (points.empty()) return {};
  CRect b{points.front().x, points.front().y, points.front().x, points.front().y};
  for (const CPoint& q : points)
    b = {std::min(b.left, q.x), std::min(b.top, q.y), std::max(b.right, q.x), std::max(b.bottom, q.y)};
  return b;
}

void DrawPolyline(QPainter& painter, CCVisMgr& mgr, const std::vector<CPoint>& points) {
  if (points.size() < 2) return;
  QPolygon polygon;
  for (CPoint q : points) {
    // The loop variable is a copy, so converting it leaves the stored points in visual
    // coordinates.
    mgr.vis2client(&q);
    polygon << QPoint(q.x, q.y);
  }
  painter.save();
  painter.setPen(QPen(Qt::black, 1));
  painter.drawPolyline(polygon);
  painter.restore();
}
}  // namespace

void CCVisToolLine::DrawOverlay(QPainter& painter) {
  if (!drawing_ || !manager_) return;
  paint::RasterOp rop(painter, rubberRop_);
  DrawPolyline(painter, *manager_, line_.Points());
}

void CCVisToolLine::on_SYSM_STOP(QWidget* w, CCVisObj* frame, CRect* r, CPoint* p) {
  // Points become relative to their top-left and the origin takes up the difference, so the line
  // stays where it was drawn. (30, 40) and (50, 45) turn into (0, 0) and (20, 5) with origin (30,
  // 40). The frame is computed before the base call, which highlights by opRect_.
  const CRect bounds = BoundsOf(line_.Points());
  for (CPoint& q : line_.Points()) q = {q.x - bounds.left, q.y - bounds.top};
  line_.SetOrigin(bounds.TopLeft());
  line_.calc_frame();
  opRect_ = line_.Frame();
  CCVisTool::on_SYSM_STOP(w, frame, r, p);
  if (drawing_) RepaintOverlay(bounds.Inflate(2, 2));
  drawing_ = false;
}

void CCVisToolPoligon::OnOverObjRgn(unsigned msg, CCVisObj*, CPoint* p) {
  if (msg == WM_MOUSEMOVE) {
    if (!(current_.flags & kCaptured) && overCursor_) ShowCursor(overCursor_);
  } else if (msg == WM_LBUTTONDOWN && p) {
    anchor_ = *p;
  }
}

int CCVisToolPoligon::OnButtonClk2(QWidget* w, unsigned msg, unsigned keys, CPoint* p) {
  lastKeys_ = keys;
  if (!p) return 0;
  if (msg == WM_LBUTTONUP) {
    // A release does not end the polygon. It starts a straight rubber segment from this point, so
    // later moves stretch that segment instead of adding freehand points.
    rubberState_ = 1;
    prev_ = *p;
    now_.Set(p, p);
    now_.value = 6;
    before_ = now_;
    return current_.flags & kKeepsRelease ? 1 : 0;
  }
  if (msg != WM_LBUTTONDOWN) return 0;
  const int wasState = rubberState_;
  rubberState_ = 0;
  if (current_.flags & kOperating) {
    if (*p != last_) {
      line_.Add(*p);
      prev_ = last_;
      last_ = *p;
    }
    const CPoint first = line_.Points().empty() ? *p : line_.Points().front();
    // A press within about 6 pixels of the first vertex closes the shape by adding that vertex
    // again: with (100, 100) first, (104, 97) closes it. The size test keeps a lone first vertex
    // from closing on itself.
    const CRect near{first.x - 6, first.y - 6, first.x + 6, first.y + 6};
    if (line_.Points().size() > 1 && near.PtInRect(*p)) {
      line_.Add(first);
      Stop(w, p);
    } else if (wasState == 1) {
      now_.value = 3;
      before_.value = 3;
    }
  } else {
    on_SYSM_START(w, toolFrame_, &opRect_, p);
    if (creator_) creator_->OnToolSTART(&opRect_);
  }
  return current_.flags & kKeepsPress ? 1 : 0;
}

void CCVisToolPoligon::Stop(QWidget* w, CPoint* p) {
  // The null frame makes the base step return before any highlighting. The creator is told here
  // because a release does not finish a polygon.
  on_SYSM_STOP(w, nullptr, &opRect_, p);
  if (creator_) {
    creator_->OnToolSTOP(&opRect_);
    creator_->OnToolSTOPPED(&opRect_);
  }
}

void CCVisToolPoligon::OnMouseMove(QWidget*, unsigned, CPoint* p) {
  if (!(current_.flags & kOperating) || !p) return;
  // With the button held the movement is recorded freehand; after a release only the loose end of
  // the segment follows the pointer.
  if (rubberState_ == 0) {
    if (*p == last_) return;
    line_.Add(*p);
    prev_ = last_;
    last_ = *p;
    if (drawing_) RepaintOverlay(Span(prev_, last_));
    return;
  }
  const CRect before = Span(now_.first, now_.second);
  before_ = now_;
  now_.second = *p;
  now_.value = 6;
  if (drawing_) RepaintOverlay(before.United(Span(now_.first, now_.second)));
}

void CCVisToolPoligon::OnButtonDblclk(QWidget* w, unsigned, CPoint* p) {
  // Ends the polygon where it stands, without adding the first vertex. If a press has just closed
  // it, the tool is no longer operating and nothing happens.
  if (current_.flags & kOperating) Stop(w, p);
}

void CCVisToolPoligon::on_SYSM_START(QWidget* w, CCVisObj* frame, CRect* r, CPoint* p) {
  CCVisToolLine::on_SYSM_START(w, frame, r, p);
}

void CCVisToolPoligon::on_SYSM_STOP(QWidget* w, CCVisObj* frame, CRect* r, CPoint* p) {
  // Hides the rubber segment before its area is repainted, so the repaint removes it.
  now_.value = 3;
  before_.value = 3;
  RepaintOverlay(Span(now_.first, now_.second));
  CCVisToolLine::on_SYSM_STOP(w, frame, r, p);
}

void CCVisToolPoligon::DrawOverlay(QPainter& painter) {
  CCVisToolLine::DrawOverlay(painter);
  if (!drawing_ || !manager_ || now_.value <= 5) return;
  // Converted on a copy, since now_ must stay in visual coordinates for later moves and repaints.
  CCLine shown = now_;
  manager_->vis2client(&shown.first);
  manager_->vis2client(&shown.second);
  paint::RasterOp rop(painter, rubberRop_);
  painter.save();
  painter.setPen(QPen(Qt::black, 1));
  shown.Draw(painter);
  painter.restore();
}

// The pointer tool.

CCVisToolPointer::~CCVisToolPointer() {
  // The frame has to be disconnected while it still exists; the owning pointer frees it once this
  // body has run.
  if (frame_) CCVis::Disconnect(frame_.get(), 1);
}

int CCVisToolPointer::Init(CCVisObj* obj, ToolCursor normal, ToolCursor overObject, int) {
  const QColor h = paint::System(paint::SysColour::Highlight);
  // Packs the colour with red in the lowest byte: red 0, green 120, blue 215 becomes 0xD77800.
  const std::uint32_t colour = static_cast<std::uint32_t>(h.red() | (h.green() << 8) | (h.blue() << 16));
  frame_ = std::make_unique<CCVisRectMenuFr>(colour, CRect{});
  toolFrame_ = frame_.get();
  framed_ = nullptr;
  FrameObject(obj);
  frame_->SetState(VOS_CLICK, 1);
  CCVisTool::Init(std::move(normal), std::move(overObject), 0);
  // Has to follow the base Init, which clears region asking. Just current_ is changed, so UnInit
  // goes back to the state without it.
  current_.flags |= kAsksRegions;
  current_.flags &= ~kInitialised;
  return 0;
}

int CCVisToolPointer::UnInit() {
  // The base disconnects the tool's objects before the frame is freed, and clearing toolFrame_
  // keeps it from pointing at a deleted object.
  CCVisTool::UnInit();
  toolFrame_ = nullptr;
  frame_.reset();
  framed_ = target_ = nullptr;
  return 1;
}

// Leaves a gap of half the grid margin plus 1 on each side, so a margin of 10 gives 6; without a
// manager it is 2. An object already framed is not measured again, even if it has moved since.
void CCVisToolPointer::FrameObject(CCVisObj* obj) {
  if (!obj || obj == framed_ || !frame_) return;
  int gx = 2, gy = 2;
  if (CCVisMgr* m = obj->Manager()) {
    gx = m->grid_getp()->hmargin / 2 + 1;
    gy = m->grid_getp()->vmargin / 2 + 1;
  }
  frame_->SetFrame(obj->Frame().Inflate(gx, gy), 1);
  framed_ = obj;
}

void CCVisToolPointer::OnOverObjRgn(unsigned msg, CCVisObj* obj, CPoint*) {
  // Plain hovering changes nothing. While captured, the frame follows the object under the
  // pointer, and a release makes that object the target.
  if (msg == WM_MOUSEMOVE && !(current_.flags & kCaptured)) return;
  FrameObject(obj);
  if (msg == WM_LBUTTONUP) target_ = obj;
}

// The base step is not called, so this tool does not enter the operating state. Capture is
// optional here.
void CCVisToolPointer::on_SYSM_START(QWidget* w, CCVisObj*, CRect*, CPoint*) {
  if (captureOnStart_) stateCapture(w, 1);
}

void CCVisToolPointer::on_SYSM_STOP(QWidget* w, CCVisObj*, CRect*, CPoint*) {
  stateCapture(w, 0);
  // Returns the frame to the last object accepted by a release; a null target leaves it where it
  // is.
  FrameObject(target_);
}

}  // namespace shapery
