// The host windows: a manager made with the window and deleted with it;
// paint, mouse and keys routed to it.

#include "shapes/shapery/Hosts.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "shapes/shapery/Tools.h"

namespace shapery {

namespace {

// Qt's buttons() is the state after the event, so a left press reports MK_LBUTTON and the matching
// release does not.
unsigned KeysOf(const QMouseEvent* e) {
  unsigned keys = 0;
  const Qt::MouseButtons b = e->buttons();
  if (b & Qt::LeftButton) keys |= MK_LBUTTON;
  if (b & Qt::RightButton) keys |= MK_RBUTTON;
  if (b & Qt::MiddleButton) keys |= MK_MBUTTON;
  if (e->modifiers() & Qt::ShiftModifier) keys |= MK_SHIFT;
  if (e->modifiers() & Qt::ControlModifier) keys |= MK_CONTROL;
  return keys;
}

// The position is relative to the widget that got the event and is rounded to whole pixels.
CPoint PointOf(const QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  return {p.x(), p.y()};
}

// The virtual-key code of a key: letters and digits as their capitals.
unsigned VirtualKey(const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Delete:
      return 0x2E;
    case Qt::Key_Escape:
      return 0x1B;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 0x0D;
    default:
      break;
  }
  const int k = e->key();
  // Qt's codes for digits and letters are those of the ASCII characters, Key_A being 0x41, so the
  // cast is enough. Other keys not listed above give 0.
  if ((k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z)) return static_cast<unsigned>(k);
  return 0;
}

}  // namespace

HostRouting::~HostRouting() = default;

// Called from Created and not from a constructor, so a derived host's override is reached.
std::unique_ptr<CCVisMgr> HostRouting::MakeManager() { return std::make_unique<CCVisMgr>(); }

// Also replaces a manager made earlier. On -1 there is no manager, and the event handlers do
// nothing.
int HostRouting::Created(QWidget& window) {
  manager_ = MakeManager();
  if (!manager_) return -1;
  manager_->AssosiateWindow(&window);
  return 0;
}

// Called from the hosts' destructors, so the manager ends before the window it was associated
// with.
void HostRouting::Destroyed() { manager_.reset(); }

void HostRouting::PaintClient(QWidget& surface, const QRect* update) {
  if (!manager_) return;
  // After a resize the image is new and holds nothing of the old scene. It is filled as a whole,
  // since the painting below may cover just the update area.
  if (backing_.size() != surface.size()) {
    backing_ = QImage(surface.size(), QImage::Format_RGB32);
    backing_.fill(surface.palette().color(QPalette::Window));
  }
  const QRect area = update ? update->intersected(backing_.rect()) : backing_.rect();
  {
    // The inner block ends this painter before the image is drawn onto the window.
    QPainter painter(&backing_);
    if (update) {
      // QRect counts its right edge in: 10 pixels from 0 end at 9 there and at 10 in a CRect.
      const CRect u = CRect::FromQRect(area);
      // The area is erased only when the manager agrees to it.
      if (manager_->OnPreBeginPaint(&u)) painter.fillRect(area, surface.palette().color(QPalette::Window));
    }
    painter.setClipRect(area);
    manager_->makePaint(&painter, nullptr);
  }
  // The overlay goes straight onto the surface after the image, so it never becomes part of the
  // backing scene.
  QPainter onto(&surface);
  onto.drawImage(area, backing_, area);
  manager_->PaintOverlay(onto);
}

// IgView passes true for rightToo and CCWnd1 false, so the latter drops right clicks. The middle
// button is not routed as a click, though KeysOf reports it when held.
void HostRouting::MouseButton(QMouseEvent* e, bool press, bool rightToo) {
  if (!manager_) return;
  CPoint p = PointOf(e);
  if (e->button() == Qt::LeftButton) {
    manager_->OnButtonClk(press ? WM_LBUTTONDOWN : WM_LBUTTONUP, KeysOf(e), &p);
  } else if (e->button() == Qt::RightButton && rightToo) {
    manager_->OnButtonClk(press ? WM_RBUTTONDOWN : WM_RBUTTONUP, KeysOf(e), &p);
  }
}

void HostRouting::MouseMove(QMouseEvent* e) {
  if (!manager_) return;
  CPoint p = PointOf(e);
  manager_->OnMouseMove(KeysOf(e), &p);
}

void HostRouting::MouseDouble(QMouseEvent* e) {
  if (!manager_ || e->button() != Qt::LeftButton) return;
  CPoint p = PointOf(e);
  manager_->OnButtonDblclk(KeysOf(e), &p);
}

// The repeat value is 1 for a first press and 2 for an auto-repeat. A key without a code is still
// sent, as 0.
void HostRouting::Key(QKeyEvent* e) {
  if (!manager_) return;
  const unsigned repeat = e->isAutoRepeat() ? 2 : 1;
  manager_->OnKey(WM_KEYDOWN, VirtualKey(e), repeat, e->nativeScanCode());
}

IgView::IgView(QWidget* parent) : QAbstractScrollArea(parent) {
  // In a scroll area the mouse events come through the viewport, so tracking is switched on there;
  // without it moves arrive only while a button is down.
  viewport()->setMouseTracking(true);
  // Qt then leaves out its own erasing, which works because PaintClient covers the update area
  // from the image.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
}

IgView::~IgView() { Destroyed(); }

int IgView::Create() {
  setWindowTitle("Test window");
  setGeometry(500, 400, 20, 20);
  return Created(*this);
}

void IgView::paintEvent(QPaintEvent* e) {
  const QRect update = e->rect();
  PaintClient(*viewport(), &update);
}

void IgView::scrollContentsBy(int, int) {
  // The origin comes from the absolute scroll bar values, so the deltas are not needed. Before
  // Create there is no manager to tell.
  if (Manager()) Manager()->SetOrigin({horizontalScrollBar()->value(), verticalScrollBar()->value()});
}

CCWnd1::CCWnd1(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
}

CCWnd1::~CCWnd1() { Destroyed(); }

int CCWnd1::Create() { return Created(*this); }

void CCWnd1::paintEvent(QPaintEvent* e) {
  const QRect update = e->rect();
  PaintClient(*this, &update);
}

std::unique_ptr<QWidget> CreateHostWindow(std::string_view className, QWidget* parent) {
  if (className != "IgView") return nullptr;
  auto view = std::make_unique<IgView>(parent);
  // A view that was refused is deleted here by its unique_ptr.
  if (view->Create() != 0) return nullptr;
  return view;
}

}  // namespace shapery
