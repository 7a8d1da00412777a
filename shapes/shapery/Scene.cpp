// The manager's painting, coordinate-dependent geometry and input dispatch.
//
// Painting goes into the host's backing image in its paint event. Layers
// painted through a memory bitmap get an image of their own of the clip
// rectangle's size, which starts as the target's picture there (a fresh
// bitmap holds nothing worth showing) and is copied back once.

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>
#include <optional>

#include "platform/core/MessageBox.h"
#include "shapes/shapery/Manager.h"
#include "shapes/shapery/Painting.h"
#include "shapes/shapery/Tools.h"

namespace shapery {

namespace {

// Paints the manager's three layers and hands mouse, key and command input to the current tool and
// the objects. makePaint prepares the painters and an optional memory image, OnPaint draws the
// layers from background to foreground, and restoreOffscrn puts the image on the target. Mouse
// handlers first turn the point into visual coordinates, the system in which frames are kept, then
// ask the tool, then visit the layers from foreground to background. The origin in visRect_ links
// both halves, and the dirty and offscreen flags in state_ steer the painting.
CRect ClipBoxOf(QPainter& p) {
  if (p.hasClipping()) return CRect::FromQRect(p.clipBoundingRect().toAlignedRect());
  QPaintDevice* d = p.device();
  return d ? CRect{0, 0, d->width(), d->height()} : CRect{};
}

// The engine test also catches PDF output whose device is not a printer. makePaint then draws
// directly, without a memory image.
bool Printing(QPainter& p) {
  if (p.device() && p.device()->devType() == QInternal::Printer) return true;
  return p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Pdf;
}

constexpr std::uint32_t kDirty = dirty_back | dirty_midl | dirty_fore;
constexpr std::uint32_t kOffscreen = offscreen_back | offscreen_midl | offscreen_fore;

}  // namespace

// A scroll area shows its content in its viewport, so client sizes and cursors have to go there
// and not to the outer widget.
QWidget* CCVisMgr::Surface() const {
  if (!window_) return nullptr;
  if (auto* scroll = qobject_cast<QAbstractScrollArea*>(window_)) return scroll->viewport();
  return window_;
}

// Returns 0 for anything but a WM_COMMAND with a window while a tool is set; otherwise the tool's
// answer decides.
int CCVisMgr::OnPreTranslateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_COMMAND || !msg->hwnd || !tool_) return 0;
  return tool_->OnCommand(static_cast<unsigned>(msg->wParam), static_cast<long>(msg->lParam));
}

CPoint CCVisMgr::SetOrigin(CPoint p) {
  // Read before visRect_ is overwritten, so a caller can use the result to put the old origin
  // back.
  const CPoint previous = Origin();
  visRect_.left = p.x;
  visRect_.top = p.y;
  const CRect all{0, 0, visRect_.Width(), visRect_.Height()};
  Invalidate(&all);
  return previous;
}

void CCVisMgr::SetVisRect(const CRect* r) {
  if (!r) return;
  visRect_ = *r;
  const CRect all{0, 0, visRect_.Width(), visRect_.Height()};
  Invalidate(&all);
}

void CCVisMgr::GetBoundRect(CRect* out, int layer) {
  if (!out) return;
  // Starts inside out so that the first frame replaces all four sides. An empty layer, or a number
  // without a list, hands this inverted rectangle back unchanged, and callers have to expect it.
  CRect b{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  if (CCVisObjList* list = Layer(layer)) {
    list->ForEach([&b](CCVisObj* o) {
      const CRect& f = o->Frame();
      b = {std::min(b.left, f.left), std::min(b.top, f.top), std::max(b.right, f.right), std::max(b.bottom, f.bottom)};
    });
  }
  *out = b;
}

void CCVisMgr::SetWindowSize(int layer) {
  if (!window_) return;
  CRect b;
  GetBoundRect(&b, layer);
  b = {b.left - grid_.hmargin, b.top - grid_.vmargin, b.right + grid_.hmargin, b.bottom + grid_.vmargin};
  SetVisRect(&b);
  QWidget* client = Surface();
  // Changes the window by the difference between the wanted and the present client size, which
  // keeps room for borders and scroll bars: a 220 wide window with a 200 wide client and a 300
  // wide visRect_ becomes 320 wide.
  window_->resize(window_->width() + visRect_.Width() - client->width(),
                  window_->height() + visRect_.Height() - client->height());
}

void CCVisMgr::Arrange(int mode, int perRow, int, int layer) {
  if (layer != 2 || middleground_.IsEmpty()) return;
  int x = 0, y = 0, i = 1, rowHeight = 0;
  middleground_.Walk([&](CCVisObj* o) {
    if (mode != 2) {
      o->CCVisObj::Offset(0, 0);
      return;
    }
    // The offsets are added to where each object stands, so they form a grid for objects that
    // start at the same point. With perRow 2, a vmargin of 5 and three 10 by 10 objects they are
    // (0, 0), (15, 0) and (0, 15).
    o->CCVisObj::Offset(x, y);
    rowHeight = std::max(rowHeight, o->Frame().Height());
    if (i < perRow) {
      x += o->Frame().Width() + grid_.vmargin;
      ++i;
    } else {
      x = 0;
      // The next row clears the tallest object of the one just finished, and rowHeight starts
      // afresh for it.
      y += rowHeight + grid_.vmargin;
      rowHeight = 0;
      i = 1;
    }
  });
}

void CCVisMgr::SetZ_order() {
  // One count runs through all layers, in the order OnPaint draws them, so a higher number is
  // painted later. With two background and three middleground objects the foreground starts at 5.
  int z = 0;
  for (CCVisObjList* list : {&background_, &middleground_, &foreground_})
    list->ForEach([&z](CCVisObj* o) { o->SetZOrder(z++); });
}

int CCVisMgr::OnPreBeginPaint(const CRect* update) {
  if (!update) return 0;
  updateRect_ = *update;
  return state_.Has(erase_update) ? 1 : 0;
}

void CCVisMgr::makePaint(QPainter* dc, const CRect* clipArg) {
  if (!dc || !dc->isActive()) return;
  const CRect clip = clipArg ? *clipArg : ClipBoxOf(*dc);
  // Has to be read before the end of this method clears the dirty flags.
  const bool full = !state_.Has(kDirty);
  const CPoint o = Origin();
  CRect visualClip = clip;
  client2vis(&visualClip);

  // Declared before its painter, so that the painter is destroyed first; a QPainter must not
  // outlive its device.
  QImage memory;
  std::optional<QPainter> memoryPainter;
  if (state_.Has(kOffscreen) && !Printing(*dc) && !clip.IsRectEmpty()) {
    if (auto* target = dynamic_cast<QImage*>(dc->device()))
      memory = target->copy(clip.ToQRect()).convertToFormat(QImage::Format_RGB32);
    else
      memory = QImage(clip.Width(), clip.Height(), QImage::Format_RGB32);
    if (!memory.isNull()) {
      // Only an image target can be copied from; for other devices the memory starts white, since
      // a new QImage is uninitialised.
      if (!dynamic_cast<QImage*>(dc->device())) memory.fill(Qt::white);
      // With origin (100, 50) and clip {10, 20, 60, 80} the image is 50 by 60, and visual point
      // (110, 70) moves by (-110, -70) to its corner.
      memoryPainter.emplace(&memory);
      // Visual coordinates land on the image with the clip's corner at 0, 0.
      memoryPainter->translate(-o.x - clip.left, -o.y - clip.top);
      memoryPainter->setClipRect(visualClip.ToQRect());
    }
  }
  // The target is drawn in visual coordinates as well, clipped to the area
  // being painted; scrolled or not, the memory image lands on its clip.
  dc->save();
  // Set before the translation because clip is in client coordinates; intersecting keeps any clip
  // the host has already set.
  dc->setClipRect(clip.ToQRect(), Qt::IntersectClip);
  dc->translate(-o.x, -o.y);
  OnPaint(memoryPainter ? *memoryPainter : *dc, *dc, memoryPainter ? &memory : nullptr, visualClip, full);
  if (memoryPainter) memoryPainter->end();
  dc->restore();
  // Cleared only after OnPaint, whose copy step still reads these flags.
  state_.word &= ~kDirty;
}

void CCVisMgr::OnPaint(QPainter& d, QPainter& target, const QImage* memory, const CRect& visualClip, bool full) {
  if (visualClip.IsRectEmpty()) return;
  d.save();
  d.setBrush(Qt::black);
  d.setPen(Qt::black);
  if (QGuiApplication::instance()) d.setFont(QGuiApplication::font());
  // Without a memory image d and target are the same painter, which must be saved and restored
  // only once.
  if (&d != &target) {
    target.save();
    target.setBrush(Qt::black);
    target.setPen(Qt::black);
  }
  bool copied = false;
  auto copy = [&] {
    if (copied) return;
    // Set even when the flags below rule the copy out, so that a later call cannot lay the image
    // over what was drawn directly in between.
    copied = true;
    if (!memory) return;
    const bool dirtyEnough = state_.Has(dirty_back | dirty_midl) ||
                             (state_.Has(dirty_fore) && state_.Has(offscreen_fore)) || full;
    if (dirtyEnough) restoreOffscrn(target, *memory, visualClip);
  };
  // A tool frame that does not repaint itself while its tool operates is
  // shown by the tool's overlay, as a rubber band; it is not drawn here.
  const CCVisObj* banded = nullptr;
  if (tool_ && (tool_->Flags() & CCVisTool::kOperating) && tool_->GetToolFrame() &&
      tool_->GetToolFrame()->Has(VOS_NOINVALIDATE))
    banded = tool_->GetToolFrame();
  auto layer = [&](CCVisObjList& list, bool offscreen) {
    // The offscreen flag counts only when there is a memory image; when printing each layer goes
    // straight to the target.
    QPainter& into = offscreen && memory ? d : target;
    bool drawn = false;
    list.ForEach([&](CCVisObj* o) {
      if (o == banded || !o->Has(VOS_VISIBLE) || !o->Frame().Intersects(visualClip)) return;
      if (debugLevel_ > 0) debugFrame_draw(into, o->OldFrame());
      o->Draw(into, visualClip, 0);
      if (debugLevel_ > 0) debugFrame_draw(into, o->Frame());
      drawn = true;
    });
    return drawn;
  };
  const bool back = layer(background_, state_.Has(offscreen_back));
  if (back && !state_.Has(offscreen_midl) && !state_.Has(offscreen_fore)) copy();
  layer(middleground_, state_.Has(offscreen_midl));
  // Foreground drawn straight onto the target goes over the copied picture,
  // never under it.
  if (!state_.Has(offscreen_fore)) copy();
  layer(foreground_, state_.Has(offscreen_fore));
  copy();
  if (&d != &target) target.restore();
  d.restore();
}

void CCVisMgr::restoreOffscrn(QPainter& target, const QImage& memory, const CRect& visualClip) {
  target.save();
  // Source mode replaces the target's pixels instead of blending. The target is already shifted by
  // the origin, so the visual corner lands on the clip's corner.
  target.setCompositionMode(QPainter::CompositionMode_Source);
  target.drawImage(QPoint(visualClip.left, visualClip.top), memory);
  target.restore();
}

void CCVisMgr::debugFrame_draw(QPainter& d, const CRect& r) {
  // Inversion keeps the frame visible on any colour, and drawing the same frame again removes it.
  paint::RasterOp rop(d, 6);
  paint::Rectangle(d, r, std::nullopt, QColor(0, 0, 0), 1);
}

void CCVisMgr::PaintOverlay(QPainter& painter) {
  if (tool_) tool_->DrawOverlay(painter);
}

// Tests the mouse rectangle, not the frame. A tool that asks for regions goes before the object's
// own cursor, and 1 means that the point was taken.
int CCVisMgr::OnOverObjRgn(unsigned msg, CCVisObj* obj, CPoint* p) {
  if (tool_ && (tool_->Flags() & CCVisTool::kAsksRegions) && obj->MouseRect().PtInRect(*p)) {
    tool_->OnOverObjRgn(msg, obj, p);
    return 1;
  }
  if (obj->Cursor() && obj->MouseRect().PtInRect(*p)) {
    if (QWidget* s = Surface()) s->setCursor(*obj->Cursor());
    return 1;
  }
  return 0;
}

void CCVisMgr::OnMouseMove(unsigned keys, CPoint* p) {
  if (!p) return;
  // Keeps exceptions from tools and callbacks out of Qt's event loop, which they must not pass
  // through.
  try {
    // Converts in place, so the tool, the objects and the caller's own point all see visual
    // coordinates from here on.
    client2vis(p);
    if (tool_) tool_->OnMouseMove(window_, keys, p);
    bool over = false;
    auto visit = [&](CCVisObjList& list, bool hotspots) {
      list.WalkBack([&](CCVisObj* o) {
        if (!o->Has(VOS_ACTIVE)) return true;
        const bool asks = (hotspots && o->Has(VOS_HOTSPOT)) || o->Has(VOS_OVERRGN) || o->Cursor().has_value();
        // The first object that takes the point ends the asking, but the walk goes on, since other
        // objects may still want the move itself. Hotspots count only in the foreground.
        if (!over && asks && OnOverObjRgn(WM_MOUSEMOVE, o, p)) over = true;
        if (o->Has(VOS_MOUSEMOVE)) o->cb_f(o, nullptr, nullptr, WM_MOUSEMOVE, static_cast<short>(keys), p);
        return true;
      });
    };
    visit(foreground_, true);
    visit(middleground_, false);
    visit(background_, false);
    // Lets the tool react when no object took the point.
    if (!over && tool_) tool_->OnOverObjRgn_Not();
  } catch (...) {
    platform::MessageBox("Unhandled exception in Mgr::MouseMove()", "");
  }
}

void CCVisMgr::OnButtonClk(unsigned msg, unsigned keys, CPoint* p) {
  if (!p) return;
  client2vis(p);
  const short k = static_cast<short>(keys);
  const short m = static_cast<short>(msg);
  // A tool that returns 1 keeps the click from the objects.
  const bool kept = tool_ && tool_->OnButtonClk(window_, msg, keys, p) == 1;
  if (!kept) {
    bool stopped = false;
    foreground_.WalkBack([&](CCVisObj* o) {
      if (!o->Has(VOS_ACTIVE) || !o->Has(VOS_CLICK) || !o->Frame().PtOnRect(*p)) return true;
      if (o->Has(VOS_HOTSPOT) || o->Has(VOS_OVERRGN)) OnOverObjRgn(msg, o, p);
      o->cb_f(o, nullptr, nullptr, m, k, p);
      // An object with this flag handles the click and lets those after it have it too; any other
      // ends the search in all layers.
      if (o->Has(VOS_PASSCLICK)) return true;
      stopped = true;
      return false;
    });
    if (!stopped) {
      middleground_.WalkBack([&](CCVisObj* o) {
        // The first middleground object under the point stops the click even if it does not take
        // clicks itself, so it shields the background.
        if (!o->Frame().PtInRect(*p)) return true;
        if (o->Has(VOS_OVERRGN)) OnOverObjRgn(msg, o, p);
        if (o->Has(VOS_ACTIVE) && o->Has(VOS_CLICK)) o->cb_f(o, nullptr, nullptr, m, k, p);
        stopped = true;
        return false;
      });
    }
    if (!stopped) {
      background_.WalkBack([&](CCVisObj* o) {
        if (o->Has(VOS_ACTIVE) && o->Has(VOS_CLICK) && o->Frame().PtInRect(*p))
          o->cb_f(o, nullptr, nullptr, m, k, p);
        return true;
      });
    }
  }
  // Called even when the tool kept the click. tool_ is tested again because a callback may have
  // led to ForgetTool.
  if (tool_) tool_->OnButtonClk2(window_, msg, keys, p);
}

void CCVisMgr::OnButtonDblclk(unsigned keys, CPoint* p) {
  if (!p) return;
  client2vis(p);
  const short k = static_cast<short>(keys);
  // Unlike with a single click, the tool's answer is not used and the objects are asked in any
  // case.
  if (tool_) tool_->OnButtonDblclk(window_, keys, p);
  auto takes = [p](CCVisObj* o) {
    return o->Has(VOS_ACTIVE) && o->Has(VOS_DBLCLICK) && o->Frame().PtInRect(*p);
  };
  foreground_.WalkBack([&](CCVisObj* o) {
    if (takes(o)) o->cb_f(o, nullptr, nullptr, WM_LBUTTONDBLCLK, k, p);
    return true;
  });
  bool ended = false;
  middleground_.WalkBack([&](CCVisObj* o) {
    // Objects that do not take double clicks are passed over here; the first that does shuts out
    // the background.
    if (!takes(o)) return true;
    o->cb_f(o, nullptr, nullptr, WM_LBUTTONDBLCLK, k, p);
    ended = true;
    return false;
  });
  if (ended) return;
  background_.WalkBack([&](CCVisObj* o) {
    if (takes(o)) o->cb_f(o, nullptr, nullptr, WM_LBUTTONDBLCLK, k, p);
    return true;
  });
}

void CCVisMgr::OnKey(unsigned msg, unsigned key, unsigned repeat, unsigned flags) {
  if (tool_) tool_->OnKey(msg, key, repeat, flags);
}

// Clears both references to the tool but does not free it.
void CCVisMgr::ForgetTool(CCVisTool* tool) {
  std::erase(tools_, tool);
  if (tool_ == tool) tool_ = nullptr;
}

}  // namespace shapery
