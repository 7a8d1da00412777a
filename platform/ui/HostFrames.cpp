/*
 * Keeps numbered MDI sub-windows, and the windows set into them, in a vector where a frame's
 * number is its index plus one. SlotOf checks a number before its slot is used. SetChild puts a
 * window into a frame, sizes and cascades the frame and has KeepInArea fit it; Unload takes the
 * two apart and announces the freed number. Closing, keys and resizing reach the child as
 * messages. The free functions at the end forward to one installed instance through a global
 * pointer.
 */
#include "platform/ui/HostFrames.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>

#include "platform/ui/Dialog.h"

namespace platform::ui {

namespace {

// Sub-window that leaves closing to its child. WA_DeleteOnClose is turned off, so closing a frame
// without a child just hides it; deleting it is left to Unload.
class HostFrame : public QMdiSubWindow {
 public:
  explicit HostFrame(bool resizable) : resizable_(resizable) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    // No maximise button; a fixed frame has no size grip either.
    Qt::WindowFlags f = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    setWindowFlags(f);
  }

  // Set by Unload before it takes the child out. From then on no message goes to the child, and a
  // close goes through without asking.
  bool unloading = false;

 protected:
  void closeEvent(QCloseEvent* event) override {
    QWidget* child = widget();
    if (unloading || !child) {
      QMdiSubWindow::closeEvent(event);
      return;
    }
    // The child decides; when it closes it destroys this frame from code.
    event->ignore();
    // Posted, not sent, so that closeEvent has returned before the child reacts and destroys this
    // very frame.
    PostMessage(child, WM_CLOSE);
  }

  // Keys that reach the frame while it holds the focus itself are the
  // dialog's (keys a control of the dialog leaves only pass through).
  void keyPressEvent(QKeyEvent* event) override {
    if (QWidget* child = ForwardTo()) {
      // A key without a virtual key code (0) sends no WM_KEYDOWN, but its text, if it has one,
      // still goes out as WM_CHAR.
      if (const unsigned key = VirtualKeyCode(event->key())) SendMessage(child, WM_KEYDOWN, key);
      if (!event->text().isEmpty()) SendMessage(child, WM_CHAR, event->text().at(0).unicode(), 1);
    }
    QMdiSubWindow::keyPressEvent(event);
  }
  void keyReleaseEvent(QKeyEvent* event) override {
    if (QWidget* child = ForwardTo())
      if (const unsigned key = VirtualKeyCode(event->key())) SendMessage(child, WM_KEYUP, key);
    QMdiSubWindow::keyReleaseEvent(event);
  }

  void resizeEvent(QResizeEvent* event) override {
    QMdiSubWindow::resizeEvent(event);
    if (resizable_ && widget() && !unloading) {
      // Client size without the frame's margins, packed with the width in the low word and the
      // height in the high word as WM_SIZE expects.
      QSize client = contentsRect().size();
      PostMessage(widget(), WM_SIZE, SIZE_RESTORED,
                  MakeLong(static_cast<unsigned>(client.width()), static_cast<unsigned>(client.height())));
    }
  }

 private:
  QWidget* ForwardTo() const {
    // Null unless the frame itself has the focus. A key that bubbles up from a control of the
    // child is therefore not delivered to the child a second time.
    return !unloading && widget() && QApplication::focusWidget() == this ? widget() : nullptr;
  }
  bool resizable_;
};

HostFrames* g_host = nullptr;

// Width and height that the title bar and borders add around the client area. With margins of 4
// left, 4 right, 26 top and 4 bottom this is 8 by 30.
QSize Decoration(QWidget* frame) {
  QMargins m = frame->contentsMargins();
  return QSize(m.left() + m.right(), m.top() + m.bottom());
}

}  // namespace

HostFrames::HostFrames(QMdiArea* area, QObject* parent) : QObject(parent), area_(area) {}

HostFrames::~HostFrames() {
  // Clears the global pointer just when it refers to this instance, so a host installed later
  // stays in place.
  if (g_host == this) g_host = nullptr;
}

// Null for a number below 1, past the end or not in use. The pointer goes into slots_, so it is
// valid until NewFrame adds a slot.
HostFrames::Slot* HostFrames::SlotOf(long frameId) {
  if (frameId < 1 || frameId > static_cast<long>(slots_.size())) return nullptr;
  Slot& s = slots_[static_cast<size_t>(frameId - 1)];
  return s.inUse ? &s : nullptr;
}

const HostFrames::Slot* HostFrames::SlotOf(long frameId) const {
  return const_cast<HostFrames*>(this)->SlotOf(frameId);
}

// Takes the lowest free slot: with 1 and 3 in use the new frame is number 2, and with 1 to 3 in
// use a fourth slot is added. The reference to the slot is taken after emplace_back, which may
// move the vector's elements.
long HostFrames::NewFrame(QWidget** frameWindow, long flags) {
  size_t k = 0;
  while (k < slots_.size() && slots_[k].inUse) ++k;
  if (k == slots_.size()) slots_.emplace_back();
  Slot& s = slots_[k];
  bool resizable = flags & FRAME_RESIZABLE;
  auto* frame = new HostFrame(resizable);
  area_->addSubWindow(frame);
  frame->hide();
  s = Slot{frame, nullptr, true, resizable};
  if (frameWindow) *frameWindow = frame;
  return static_cast<long>(k + 1);
}

void HostFrames::Unload(long frameId) {
  Slot* s = SlotOf(frameId);
  if (!s) return;
  QMdiSubWindow* frame = s->frame;
  // The slot is emptied before any window is destroyed. A child that destroys its frame by number
  // while it goes down then finds the slot unused, and the nested call returns at once.
  s->inUse = false;
  s->child = nullptr;
  s->frame = nullptr;
  if (!frame) return;
  // The cast holds because NewFrame, which fills the slots, creates each frame as a HostFrame.
  static_cast<HostFrame*>(frame)->unloading = true;
  QWidget* child = frame->widget();
  if (child) frame->setWidget(nullptr);
  // Dialogs created inside the frame lose their window, attached or not.
  std::vector<QWidget*> children;
  if (child) children.push_back(child);
  // Collects dialogs that were created with the frame as parent but not set as its widget. The
  // test against child keeps one dialog from being destroyed twice.
  for (Dialog* d : frame->findChildren<Dialog*>(Qt::FindDirectChildrenOnly))
    if (d != child) children.push_back(d);
  for (QWidget* c : children) {
    if (auto* d = qobject_cast<Dialog*>(c)) {
      d->DestroyWindow();
    } else {
      c->hide();
      c->setParent(nullptr);
      c->deleteLater();
    }
  }
  frame->hide();
  area_->removeSubWindow(frame);
  // Deletion waits for the event loop, since this may run inside one of the frame's own event
  // handlers.
  frame->deleteLater();
  emit FrameDestroyed(frameId);
}

long HostFrames::DestroyFrame(long frameId) {
  Unload(frameId);
  return 0;
}

long HostFrames::SetChild(long frameId, QWidget* child) {
  Slot* s = SlotOf(frameId);
  if (!s || !s->frame || !child) return 0;
  // Remembered before setWidget, because the frame's layout may resize the child. A child of 300
  // by 200 with a decoration of 8 by 30 gives a frame of 308 by 230.
  QSize size = child->size();
  s->child = child;
  s->frame->setWidget(child);
  child->resize(size);
  QSize frameSize = size + Decoration(s->frame);
  // setFixedSize makes the minimum and maximum size equal, and FitFrameToChild and KeepInArea
  // recognise a fixed frame by just that.
  if (s->resizable)
    s->frame->resize(frameSize);
  else
    s->frame->setFixedSize(frameSize);
  s->frame->move(CascadePosition(frameId));
  KeepInArea(s->frame);
  return 0;
}

long HostFrames::SetIcon(long frameId, long imageIndex) {
  Slot* s = SlotOf(frameId);
  if (s && s->frame && imageIndex >= 1 && imageIndex <= static_cast<long>(images_.size()))
    s->frame->setWindowIcon(images_[static_cast<size_t>(imageIndex - 1)]);
  return 1;
}

void HostFrames::SetImageList(std::vector<QIcon> images) {
  images_ = std::move(images);
}

bool HostFrames::SetIcon(long frameId, const QIcon& icon) {
  Slot* s = SlotOf(frameId);
  if (!s || !s->frame) return false;
  s->frame->setWindowIcon(icon);
  return true;
}

bool HostFrames::SetCaption(long frameId, const std::string& caption) {
  Slot* s = SlotOf(frameId);
  if (!s || !s->frame) return false;
  s->frame->setWindowTitle(QString::fromStdString(caption));
  return true;
}

std::string HostFrames::Caption(long frameId) const {
  const Slot* s = SlotOf(frameId);
  return s && s->frame ? s->frame->windowTitle().toStdString() : "";
}

QMdiSubWindow* HostFrames::Frame(long frameId) const {
  const Slot* s = SlotOf(frameId);
  // The slot holds guarded pointers, so the result is also null when the window was deleted
  // elsewhere while its number is still in use.
  return s ? s->frame.data() : nullptr;
}

QWidget* HostFrames::Child(long frameId) const {
  const Slot* s = SlotOf(frameId);
  return s ? s->child.data() : nullptr;
}

// Accepts the frame or its child but not a control inside the child. Null gives 0 at once, as it
// would otherwise match a slot without a child.
long HostFrames::FrameIdOf(QWidget* window) const {
  if (!window) return 0;
  for (size_t k = 0; k < slots_.size(); ++k) {
    const Slot& s = slots_[k];
    if (s.inUse && (s.frame == window || s.child == window)) return static_cast<long>(k + 1);
  }
  return 0;
}

std::vector<long> HostFrames::FrameIds() const {
  std::vector<long> ids;
  for (size_t k = 0; k < slots_.size(); ++k)
    if (slots_[k].inUse) ids.push_back(static_cast<long>(k + 1));
  return ids;
}

long HostFrames::ActiveFrameId() const {
  return FrameIdOf(area_->activeSubWindow());
}

LRESULT HostFrames::SendToChild(long frameId, unsigned message, WPARAM wParam, LPARAM lParam) {
  QWidget* child = Child(frameId);
  return child ? SendMessage(child, message, wParam, lParam) : 0;
}

// Frame 1 sits at the corner; with a step of 20 frame 3 sits at (40, 40).
QPoint HostFrames::CascadePosition(long frameId) const {
  int offset = static_cast<int>(frameId - 1) * step_;
  return QPoint(offset, offset);
}

void HostFrames::CascadeFrames() {
  area_->cascadeSubWindows();
}

void HostFrames::DestroyAllFrames() {
  // FrameIds returns a copy, so slots may change during the loop; a number already unloaded by
  // then is skipped.
  for (long id : FrameIds()) Unload(id);
}

void HostFrames::RestoreFrame(QWidget* frame) {
  if (!frame) return;
  if (frame->isMinimized() || frame->isMaximized()) frame->showNormal();
  frame->raise();
  frame->show();
  if (auto* sub = qobject_cast<QMdiSubWindow*>(frame); sub && sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
}

void HostFrames::FitFrameToChild(QWidget* child, QWidget* frame) {
  if (!child || !frame) return;
  QSize size = child->size() + Decoration(frame);
  // A fixed frame has to be given a new fixed size, as a plain resize would be held to the old
  // one.
  if (frame->minimumSize() == frame->maximumSize())
    frame->setFixedSize(size);
  else
    frame->resize(size);
  KeepInArea(frame);
  child->show();
  frame->show();
  child->setFocus(Qt::OtherFocusReason);
}

void HostFrames::KeepInArea(QWidget* frame) {
  auto* sub = qobject_cast<QMdiSubWindow*>(frame);
  QMdiArea* area = sub ? sub->mdiArea() : nullptr;
  if (!area) return;
  QWidget* window = area->window();
  QSize room = area->viewport()->size();
  // Room needed from the area's corner to the frame's far edge. A frame of 400 by 300 at (40, 40)
  // needs 440 by 340; in a room of 420 by 400 the window grows by 20 across and not at all down.
  const QSize need = frame->size() + QSize(frame->x() > 0 ? frame->x() : 0, frame->y() > 0 ? frame->y() : 0);
  if ((need.width() > room.width() || need.height() > room.height()) && window && window->isVisible() &&
      !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    // What the desktop's title bar and borders add to the window. It is taken off the available
    // screen, since resize does not count it.
    const QSize outside = window->frameGeometry().size() - window->size();
    QSize grown =
        window->size() + QSize(std::max(0, need.width() - room.width()), std::max(0, need.height() - room.height()));
    const QSize most = available.size() - outside;
    if (grown.width() > most.width() || grown.height() > most.height()) {
      window->setWindowState(window->windowState() | Qt::WindowMaximized);
      grown = grown.boundedTo(most);
    }
    window->resize(grown);
    QRect placed = window->frameGeometry();
    // Moves the window back onto the screen. QRect's right() is left + width - 1, hence the + 1;
    // the inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    placed.moveLeft(std::clamp(placed.left(), available.left(),
                               std::max(available.left(), available.right() - placed.width() + 1)));
    placed.moveTop(
        std::clamp(placed.top(), available.top(), std::max(available.top(), available.bottom() - placed.height() + 1)));
    window->move(placed.topLeft());
    // Lays the window out now, so that the viewport size read next is the new one and not the one
    // before the resize.
    if (window->layout()) window->layout()->activate();
    room = area->viewport()->size();
  }
  // A frame larger than the whole area gives way, down to its least size:
  // its lists and grids shrink, its buttons stay in sight. A frame of fixed
  // size gives way too, to the least size of what it holds.
  const bool fixed = frame->minimumSize() == frame->maximumSize();
  QWidget* child = sub->widget();
  if (child && child->layout()) child->layout()->activate();
  const QSize least = !fixed  ? frame->minimumSizeHint().expandedTo(frame->minimumSize())
                      : child ? child->minimumSizeHint().expandedTo(child->minimumSize()) + Decoration(sub)
                              : frame->minimumSizeHint();
  // The least size is applied last and wins over the room: a width of 500 in a room of 400 with a
  // least width of 450 becomes 450.
  const QSize fitted = frame->size().boundedTo(room).expandedTo(least);
  if (fitted != frame->size()) {
    if (fixed)
      frame->setFixedSize(fitted);
    else
      frame->resize(fitted);
  }
  // The cascade position gives way before the frame's own size.
  QPoint at = frame->pos();
  // In a room of 400 a frame 300 wide at x = 140 moves back to 100. One wider than the room goes
  // to 0, so its left edge and title stay in view.
  at.setX(std::max(0, std::min(at.x(), room.width() - frame->width())));
  at.setY(std::max(0, std::min(at.y(), room.height() - frame->height())));
  frame->move(at);
}

void InstallHostFrames(HostFrames* host) {
  // The host is not owned here; null uninstalls it.
  g_host = host;
}
HostFrames* InstalledHostFrames() {
  return g_host;
}

long HostNewFrame(QWidget** frameWindow, long flags) {
  // Without a host the result is 0, which is no frame's number.
  return g_host ? g_host->NewFrame(frameWindow, flags) : 0;
}
long HostDestroyFrame(long frameId) {
  return g_host ? g_host->DestroyFrame(frameId) : 0;
}
long HostSetChild(long frameId, QWidget* child) {
  return g_host ? g_host->SetChild(frameId, child) : 0;
}
long HostSetIcon(long frameId, long imageIndex) {
  return g_host ? g_host->SetIcon(frameId, imageIndex) : 1;
}

}  // namespace platform::ui
