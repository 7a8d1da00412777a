/*
 * Paints the two channel panes with the grid boxes over them and turns keys, mouse and drops into
 * edits of the shared document. Both panes read zoom, boxes and selection from Document() and the
 * drag state from Gridding(), so handlers change that state and then call RedrawPanes() to show it
 * in both. Mouse positions pass through ToImage() before they touch a box, and drawing passes box
 * coordinates back through ToClient(); both depend on the pane offsets that UpdateGeometry()
 * stores. A placed box goes from an armed placement through a drag to AddDraggedBox(), while a
 * measuring drag stays local to its pane and in client coordinates.
 */
#include "imageanalysis/duroviv/View.h"

#include <QCryptographicHash>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Document.h"
#include "imageanalysis/duroviv/GridCommands.h"
#include "imageanalysis/duroviv/InfoDialogs.h"
#include "imageanalysis/duroviv/Localise.h"
#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Services.h"
#include "platform/core/FileDialog.h"
#include "platform/core/MessageBox.h"

namespace duroviv {

// Must stay in ascending order, because ZoomIn() and ZoomOut() take the last step that meets their
// condition. Their loops and clamps also use the count 20 and the last index 19 directly.
const int kZoomSteps[20] = {10, 16, 20, 25, 32, 40, 50, 64, 80, 100, 125, 160, 200, 250, 320, 400, 500, 640, 800, 1000};

namespace {

// Also the longest developer word that can be recognised, since older characters are dropped.
constexpr int kTypedKept = 64;
const QColor kNormalBox(0, 192, 192);
const QColor kSelectedBox(208, 208, 0);

// On a tie the smaller step wins, as only a strictly closer one replaces the best so far: 18 is 2
// away from both 16 and 20 and gives 16.
int NearestStep(int zoom) {
  int best = kZoomSteps[0];
  for (int s : kZoomSteps)
    if (std::abs(s - zoom) < std::abs(best - zoom)) best = s;
  return best;
}

// Decides whether Ctrl arms the placement. Any count other than the subarray count passes here;
// starting a box needs the stricter BoxesMissing().
bool GeometryUsableForBoxes() {
  const GridRecord& r = Document().grid;
  return r.geometry.IsValid() && static_cast<int>(r.grids.size()) != r.geometry.Subarrays();
}

// True while fewer boxes exist than the geometry has subarrays, so a new box still has a place.
bool BoxesMissing() {
  const GridRecord& r = Document().grid;
  return r.geometry.IsValid() && static_cast<int>(r.grids.size()) < r.geometry.Subarrays();
}

// Ends placement and drag before the message is shown, so neither is still pending afterwards. The
// cursor is left alone, so callers follow up with UpdatePointer().
void ShowManualGriddingInfo() {
  GriddingState& g = Gridding();
  g.placementArmed = g.dragging = false;
  platform::MessageBox(
      "Semi-automatic gridding is the recommended method for adjusting grids.\n\nStep 1. Delete the grid by pressing "
      "the <Delete> key.\nStep 2. <Ctrl><Right-Click> the mouse button at the upper-left corner of the "
      "subarray.\n\nNote: Click the Info button and select 'Manual Gridding' to enable manual gridding.",
      "Manual Gridding Information", platform::MB_OK | platform::MB_ICONINFORMATION);
}

// The status callback may be unset; the text is then dropped.
void SetStatus(int pane, const std::string& text) {
  if (View().setStatus) View().setStatus(pane, text);
}

struct IntRect {
  int left, top, right, bottom;
};
// The casts cut toward zero, so an edge at 100.9 counts as 100 in the overlap test.
IntRect Truncated(const GridBox& b) {
  return {static_cast<int>(b.left), static_cast<int>(b.top), static_cast<int>(b.right), static_cast<int>(b.bottom)};
}

}  // namespace

// Built on the first call and kept until the program ends. Callers get a reference to the one
// state, so a change made by one pane is seen by the other.
GriddingState& Gridding() {
  static GriddingState state;
  return state;
}

void ClearPlacement() {
  Gridding().placementArmed = false;
  Gridding().dragging = false;
}

bool ManualGriddingAllowed() {
  return Modes().standAlone || Shell().manualGridding;
}

// Takes the largest step not above zoom and goes one further: 100 gives 125, 90 starts from 80 and
// gives 100. At 1000 the index is clamped and the zoom stays.
int ZoomIn(int zoom) {
  int below = 0;
  for (int i = 0; i < 20; ++i)
    if (kZoomSteps[i] <= zoom) below = i;
  return NearestStep(kZoomSteps[std::min(below + 1, 19)]);
}

// A zoom that is itself a step moves to the one before it, so 100 gives 80 and 10 stays 10. A zoom
// between steps falls to the nearest step below, so 90 also gives 80.
int ZoomOut(int zoom) {
  int index = -1;
  for (int i = 0; i < 20; ++i)
    if (kZoomSteps[i] == zoom) index = i;
  if (index >= 0) return NearestStep(kZoomSteps[std::max(index - 1, 0)]);
  int below = 0;
  for (int i = 0; i < 20; ++i)
    if (kZoomSteps[i] < zoom) below = i;
  return NearestStep(kZoomSteps[below]);
}

// The word's length is unknown, as only its hash is stored, so each ending of the typed text is
// hashed in turn, from one character up to all that are kept. Letter case matters in the word but
// not in the stored hex digits. Without a stored hash nothing can flip, though the character is
// still remembered.
bool FeedDeveloperWord(char c) {
  std::string& typed = Gridding().typed;
  typed += c;
  if (typed.size() > kTypedKept) typed.erase(0, typed.size() - kTypedKept);
  const std::string stored = MachineSetupValue("DeveloperWordHash");
  if (stored.empty()) return false;
  const QString want = QString::fromStdString(stored).trimmed();
  for (std::size_t k = 1; k <= typed.size(); ++k) {
    const QByteArray tail = QByteArray::fromStdString(typed.substr(typed.size() - k));
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(tail, QCryptographicHash::Sha256).toHex());
    if (hash.compare(want, Qt::CaseInsensitive) == 0) {
      Modes().developer = !Modes().developer;
      // A word that overlaps itself, such as "abab", would otherwise flip the mode again after
      // only two more letters.
      typed.clear();
      return true;
    }
  }
  return false;
}

// The corners may come in any order. The rectangle is cut to the area common to both images, so
// columns -5 to 4 over rows 0 to 1 average the 10 pixels of columns 0 to 4. Both results are
// zeroed first and stay 0 when false is returned.
bool BoxAverages(int x1, int y1, int x2, int y2, double& cy3, double& cy5) {
  cy3 = cy5 = 0;
  const Image16 &a = Channel1Image(), &b = Channel2Image();
  const int w = std::min(a.Width(), b.Width()), h = std::min(a.Height(), b.Height());
  const int l = std::max(0, std::min(x1, x2)), r = std::min(w - 1, std::max(x1, x2));
  const int t = std::max(0, std::min(y1, y2)), bo = std::min(h - 1, std::max(y1, y2));
  if (l > r || t > bo) return false;
  double s1 = 0, s2 = 0;
  for (int y = t; y <= bo; ++y)
    for (int x = l; x <= r; ++x) {
      s1 += a.At(x, y);
      s2 += b.At(x, y);
    }
  // The cast comes before the multiplication, so the pixel count is formed in double and cannot
  // overflow an int.
  const double n = static_cast<double>(r - l + 1) * (bo - t + 1);
  cy3 = s1 / n;
  cy5 = s2 / n;
  return true;
}

// Needs x1 <= x2 and y1 <= y2, since it does not sort the corners; Measure() does that beforehand.
// The heading shows the rectangle as given, even where it reaches beyond the image.
bool WriteBoxAverages(const std::string& path, int x1, int y1, int x2, int y2, double cy3, double cy5) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::fprintf(f, "Box coordinates : (%d,%d) - (%d,%d)\n", x1, y1, x2, y2);
  std::fprintf(f, "CY3 average     : %.0f\n", cy3);
  std::fprintf(f, "CY5 average     : %.0f\n", cy5);
  const Image16* channels[2] = {&Channel1Image(), &Channel2Image()};
  const char* heads[2] = {"\nCY3 Values\n", "\nCY5 Values\n"};
  for (int c = 0; c < 2; ++c) {
    std::fputs(heads[c], f);
    const Image16& image = *channels[c];
    // Only pixels of the image are written.
    for (int y = std::max(0, y1); y <= std::min(y2, image.Height() - 1); ++y) {
      for (int x = std::max(0, x1); x <= std::min(x2, image.Width() - 1); ++x) std::fprintf(f, "%6d", image.At(x, y));
      std::fputs("\n", f);
    }
  }
  // Buffered text may reach the disk only on closing, so a failure there counts as a failed write.
  return std::fclose(f) == 0;
}

// Changes only the record; the caller redraws. The size test uses the exact coordinates, so a side
// of exactly 20 is accepted, while the overlap test uses the truncated ones.
int AddDraggedBox(const GridBox& box) {
  GridRecord& r = Document().grid;
  if (box.right - box.left < 20 || box.bottom - box.top < 20) {
    ShowMessage("The new grid is too small and will be ignored.\n\nDefine the grid again.");
    return -1;
  }
  const IntRect n = Truncated(box);
  for (const GridBox& other : r.grids) {
    const IntRect o = Truncated(other);
    // Strict comparisons let boxes share an edge: one that ends at 100 and one that starts at 100
    // do not overlap.
    if (n.left < o.right && o.left < n.right && n.top < o.bottom && o.top < n.bottom) {
      ShowMessage("The new grid overlaps with an exiting grid.\n\nThis is not allowed. Define the grid again.");
      return -1;
    }
  }
  r.grids.push_back({box.left, box.top, box.right, box.bottom, 0, 0});
  r.selected = static_cast<int>(r.grids.size()) - 1;
  return r.selected;
}

void RedrawPanes() {
  RefreshPanes();
}

// Strong focus lets the view take keys after a click or by Tab. Mouse tracking delivers moves with
// no button held, which the position and value readout needs. The opaque attribute stops Qt from
// clearing the background first, so paintEvent() must fill the whole viewport.
QelView::QelView(int pane, QWidget* parent) : QAbstractScrollArea(parent), pane_(pane) {
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  viewport()->setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

// Adds the scroll position, takes off the centring offset and undoes the zoom in whole numbers. At
// 200% with scroll 30 and offset 0, client x 11 gives 41 * 100 / 200 = 20. The zoom must not be 0.
QPoint QelView::ToImage(QPoint c) const {
  const SlideDocument& doc = Document();
  const int zoom = doc.zoomPercent;
  return {((c.x() + horizontalScrollBar()->value()) - doc.paneOffsetX[pane_]) * 100 / zoom,
          ((c.y() + verticalScrollBar()->value()) - doc.paneOffsetY[pane_]) * 100 / zoom};
}

// The inverse of ToImage(), but in floating point, so box edges keep their fractions of a pixel.
QPointF QelView::ToClient(double u, double v) const {
  const SlideDocument& doc = Document();
  const double z = doc.zoomPercent / 100.0;
  return {doc.paneOffsetX[pane_] + z * u - horizontalScrollBar()->value(),
          doc.paneOffsetY[pane_] + z * v - verticalScrollBar()->value()};
}

// Along each axis the picture either scrolls or is centred. An image 1000 wide at 50% is 500 wide:
// in a client width of 400 the range is 100 and the offset 0, in 600 the range is 0 and the offset
// 50. Without an image both sizes count as 0.
void QelView::UpdateGeometry() {
  SlideDocument& doc = Document();
  const Image16* image = doc.paneImage[pane_];
  const int zw = image ? image->Width() * doc.zoomPercent / 100 : 0;
  const int zh = image ? image->Height() * doc.zoomPercent / 100 : 0;
  const QSize client = viewport()->size();
  horizontalScrollBar()->setRange(0, std::max(0, zw - client.width()));
  verticalScrollBar()->setRange(0, std::max(0, zh - client.height()));
  horizontalScrollBar()->setPageStep(client.width());
  verticalScrollBar()->setPageStep(client.height());
  doc.paneOffsetX[pane_] = std::max(0, (client.width() - zw) / 2);
  doc.paneOffsetY[pane_] = std::max(0, (client.height() - zh) / 2);
}

void QelView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateGeometry();
}

// Repaints the whole viewport instead of shifting pixels, as each paint works out its positions
// from the scroll bars.
void QelView::scrollContentsBy(int, int) {
  viewport()->update();
}

// The box edges run through the centres of the outermost elements, so the pitch is the width
// divided by n - 1. With 10 elements and a border of 1, n is 12 and a width of 110 gives a pitch
// of 10. Style 0 draws lines through the centres; the others draw n + 1 cell borders, starting
// half a pitch outside the box. Fewer than two rows or columns would divide by zero, hence the
// early return.
void QelView::DrawGridBox(QPainter& p, const GridBox& box, int style) const {
  const Geometry& g = Document().grid.geometry;
  const int n = g.NumElmHorz + 2 * g.Border, m = g.NumElmVert + 2 * g.Border;
  if (n < 2 || m < 2) return;
  const QPointF a = ToClient(box.left, box.top), b = ToClient(box.right, box.bottom);
  const double L = a.x(), T = a.y(), R = b.x(), B = b.y();
  const double dx = (R - L) / (n - 1), dy = (B - T) / (m - 1);
  // Keeps the XOR mode and the pen from leaking into whatever is drawn next.
  p.save();
  if (style == 0) {
    // The rubber band: drawn twice it leaves the picture as it was.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(Qt::white, 0));
    for (int i = 0; i < n; ++i) p.drawLine(QPointF(L + i * dx, T), QPointF(L + i * dx, B));
    for (int j = 0; j < m; ++j) p.drawLine(QPointF(L, T + j * dy), QPointF(R, T + j * dy));
  } else {
    p.setPen(QPen(style == 2 ? kSelectedBox : kNormalBox, 0));
    for (int i = 0; i <= n; ++i)
      p.drawLine(QPointF(L - dx / 2 + i * dx, T - dy / 2), QPointF(L - dx / 2 + i * dx, B + dy / 2));
    for (int j = 0; j <= m; ++j)
      p.drawLine(QPointF(L - dx / 2, T - dy / 2 + j * dy), QPointF(R + dx / 2, T - dy / 2 + j * dy));
  }
  p.restore();
}

// Draws in two independent parts: the blobs need developer mode and the ElementSelection setting,
// the cell needs an open element window whose subarray index still exists, as boxes can be deleted
// meanwhile.
void QelView::DrawMarkers(QPainter& p) const {
  const SlideDocument& doc = Document();
  if (Modes().developer && Settings().ElementSelection) {
    // Grows with the zoom but not below 2: 100% gives 2 and 400% gives 8.
    const int radius = std::max(2, doc.zoomPercent * 2 / 100);
    p.setPen(Qt::black);
    for (std::size_t i = 1; i < Blobs().blobs.size(); ++i) {
      const ElementBlob& s = Blobs().blobs[i];
      if (s.area <= 34) continue;
      p.setBrush(s.rejected ? Qt::red : s.standard == 1 ? Qt::blue : Qt::green);
      p.drawEllipse(ToClient(s.x, s.y), radius, radius);
    }
    // Otherwise the cell rectangle below would be filled with the last blob's colour.
    p.setBrush(Qt::NoBrush);
  }
  // The element information window's cell.
  const ElementInfoDialog* window = OpenElementDialog();
  if (!window || window->subarray < 0 || window->subarray >= static_cast<int>(doc.grid.grids.size())) return;
  const GridBox& box = doc.grid.grids[window->subarray];
  double dx, dy;
  GetElementPitch(box, dx, dy);
  if (dx == 0 || dy == 0) return;
  // Column 0 and row 0 lie on the box's left and top edges, so the cell reaches half a pitch to
  // each side of this centre.
  const double cx = box.left + window->column * dx, cy = box.top + window->row * dy;
  const QRectF cell(ToClient(cx - dx / 2, cy - dy / 2), ToClient(cx + dx / 2, cy + dy / 2));
  const bool selected = window->subarray == doc.grid.selected;
  p.setPen(QPen(selected ? kSelectedBox : kNormalBox, 0));
  p.drawRect(cell);
  const bool on = Gridding().blinkOn;
  // In opaque mode the gaps of the dotted pen take the background colour, so the outline
  // alternates red and white, and swapping the two with blinkOn makes it blink.
  p.setBackgroundMode(Qt::OpaqueMode);
  p.setBackground(on ? Qt::white : Qt::red);
  p.setPen(QPen(on ? Qt::red : Qt::white, 0, Qt::DotLine));
  p.drawRect(cell);
}

// The bitmaps come first, because the image pointer is used below without a check.
// UpdateGeometry() must run before ToClient(), as zoom or image may have changed since the last
// paint and the offsets would be stale.
void QelView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  if (EnsurePaneBitmaps() != 0) {
    p.fillRect(viewport()->rect(), QColor(80, 160, 180));
    return;
  }
  UpdateGeometry();
  const SlideDocument& doc = Document();
  p.fillRect(viewport()->rect(), Qt::black);
  const Image16* image = doc.paneImage[pane_];
  const QPointF origin = ToClient(0, 0);
  // Whole-number arithmetic, matching the sizes UpdateGeometry() centres and scrolls by.
  const QSizeF size(image->Width() * doc.zoomPercent / 100, image->Height() * doc.zoomPercent / 100);
  p.drawImage(QRectF(origin, size), doc.paneBitmap[pane_]);
  const GriddingState& g = Gridding();
  if (g.gridOverlay) {
    for (std::size_t i = 0; i < doc.grid.grids.size(); ++i)
      DrawGridBox(p, doc.grid.grids[i], static_cast<int>(i) == doc.grid.selected ? 2 : 1);
    if (g.dragging) DrawGridBox(p, g.newBox, 0);
  }
  if (measuring_) {
    p.setPen(QPen(Qt::white, 0, Qt::DotLine));
    p.drawRect(measure_.normalized());
  }
  DrawMarkers(p);
}

void QelView::UpdatePointer() {
  const GriddingState& g = Gridding();
  viewport()->setCursor(g.placementArmed || g.dragging ? Qt::CrossCursor : Qt::ArrowCursor);
}

// The zoom belongs to the document, so both panes change together; their offsets and scroll ranges
// follow at the next paint.
void QelView::Zoom(int zoom) {
  Document().zoomPercent = zoom;
  char text[16];
  std::snprintf(text, sizeof text, "%d%%", zoom);
  SetStatus(2, text);
  RedrawPanes();
}

// Keys go to the base class while the pane has no picture, a command is busy or the document is
// view-only, so the boxes cannot change then.
void QelView::keyPressEvent(QKeyEvent* event) {
  SlideDocument& doc = Document();
  GriddingState& g = Gridding();
  if (doc.paneBitmap[pane_].isNull() || g.commandBusy || doc.viewOnly) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  GridRecord& r = doc.grid;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const int key = event->key();
  if (key == Qt::Key_Control) {
    if (GeometryUsableForBoxes()) {
      g.placementArmed = true;
      UpdatePointer();
    }
    return;
  }
  if (key == Qt::Key_Escape) {
    g.placementArmed = false;
    UpdatePointer();
    return;
  }
  if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
    if (!g.gridOverlay) return;
    if (!ManualGriddingAllowed()) {
      ShowManualGriddingInfo();
      UpdatePointer();
      return;
    }
    // Boxes stay fixed once the analysis has run, and a selection outside the list is ignored.
    if (Analysis().analysed || r.selected < 0 || r.selected >= static_cast<int>(r.grids.size())) return;
    // One screen pixel in image units, or five with Shift: at 200% that is 0.5 or 2.5, at 50% it
    // is 2 or 10.
    const double step = ((event->modifiers() & Qt::ShiftModifier) ? 5 : 1) * 100.0 / doc.zoomPercent;
    GridBox& b = r.grids[r.selected];
    // With Ctrl only the right or bottom edge moves, which resizes the box; without it the
    // opposite edge follows and the box moves whole.
    if (key == Qt::Key_Left) {
      b.right -= step;
      if (!ctrl) b.left -= step;
    } else if (key == Qt::Key_Right) {
      b.right += step;
      if (!ctrl) b.left += step;
    } else if (key == Qt::Key_Up) {
      b.bottom -= step;
      if (!ctrl) b.top -= step;
    } else {
      b.bottom += step;
      if (!ctrl) b.top += step;
    }
    RedrawPanes();
    return;
  }
  if (key == Qt::Key_Delete) {
    // There is no ManualGriddingAllowed() test here, because semi-automatic gridding itself begins
    // with deleting a box.
    if (!g.gridOverlay || Analysis().analysed || r.selected < 0 || r.selected >= static_cast<int>(r.grids.size()))
      return;
    if (platform::MessageBox("Are you sure you want to remove the grid?", "Duroviv",
                             platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
      return;
    Analysis().analysed = false;
    // Found before the erase changes the size. Of four boxes, deleting index 3 selects 2, while
    // deleting index 1 keeps 1, now the box that followed. Deleting the only box gives -1.
    const bool last = r.selected == static_cast<int>(r.grids.size()) - 1;
    r.grids.erase(r.grids.begin() + r.selected);
    if (last) r.selected = static_cast<int>(r.grids.size()) - 1;
    RedrawPanes();
    return;
  }
  const QString text = event->text();
  // Plus and minus are taken by the zoom and so never reach the developer word. Characters outside
  // Latin-1 convert to 0 and are dropped.
  if (text.size() == 1 && text[0].isPrint()) {
    const char c = text[0].toLatin1();
    if (c == '+')
      Zoom(ZoomIn(doc.zoomPercent));
    else if (c == '-')
      Zoom(ZoomOut(doc.zoomPercent));
    else if (c != 0)
      FeedDeveloperWord(c);
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

// Only the arming ends; a drag already begun goes on after Ctrl is let go.
void QelView::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Control && !Document().viewOnly) {
    Gridding().placementArmed = false;
    UpdatePointer();
    return;
  }
  QAbstractScrollArea::keyReleaseEvent(event);
}

// Shift is tested first, so measuring works even with the overlay off or a placement armed. An
// armed press starts a box, and any other press selects.
void QelView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = ToImage(event->position().toPoint());
  press_ = at;
  GriddingState& g = Gridding();
  GridRecord& r = Document().grid;
  if (event->modifiers() & Qt::ShiftModifier) {
    RedrawPanes();
    measuring_ = true;
    measure_ = QRect(event->position().toPoint(), QSize(1, 1));
    return;
  }
  if (!g.gridOverlay) return;
  if (g.placementArmed) {
    if (!ManualGriddingAllowed()) {
      ShowManualGriddingInfo();
    } else if (Channel1Image().IsValid() && Channel1Image().PixelCount() > 0 && BoxesMissing()) {
      g.dragging = true;
      // Starts with no extent at the pressed point; the moves pull out its lower right corner.
      g.newBox = {double(at.x()), double(at.y()), double(at.x()), double(at.y()), 0, 0};
      g.placementArmed = false;
    }
    UpdatePointer();
    return;
  }
  // The first box holding the point wins, edges included. A press outside them all clears the
  // selection.
  r.selected = -1;
  for (std::size_t i = 0; i < r.grids.size(); ++i) {
    const GridBox& b = r.grids[i];
    if (b.left <= at.x() && at.x() <= b.right && b.top <= at.y() && at.y() <= b.bottom) {
      r.selected = static_cast<int>(i);
      break;
    }
  }
  RedrawPanes();
}

void QelView::mouseMoveEvent(QMouseEvent* event) {
  GriddingState& g = Gridding();
  const QPoint at = ToImage(event->position().toPoint());
  if (measuring_) {
    measure_.setBottomRight(event->position().toPoint());
    viewport()->update();
    return;
  }
  if ((event->buttons() & Qt::LeftButton) && g.dragging && ManualGriddingAllowed() && g.gridOverlay) {
    // Only positions right of and below the press count, so the box never turns inside out;
    // elsewhere it keeps its last size.
    if (at.x() > press_.x() && at.y() > press_.y()) {
      g.newBox.right = at.x();
      g.newBox.bottom = at.y();
      RedrawPanes();
    }
    return;
  }
  const Image16* image = Document().paneImage[pane_];
  if (!image || !image->IsValid()) return;
  if (at.x() >= 0 && at.y() >= 0 && at.x() < image->Width() && at.y() < image->Height()) {
    char position[32], value[16];
    std::snprintf(position, sizeof position, "%-4d:%-4d", at.x(), at.y());
    std::snprintf(value, sizeof value, "%d", image->At(at.x(), at.y()));
    SetStatus(3, position);
    SetStatus(4, value);
  } else {
    SetStatus(3, "");
    SetStatus(4, "");
  }
}

// Takes client points, converts them and sorts the corners for the writer. A rectangle wholly
// outside the image ends without a message.
void QelView::Measure(QPoint from, QPoint to) {
  const QPoint a = ToImage(from), b = ToImage(to);
  const int x1 = std::min(a.x(), b.x()), y1 = std::min(a.y(), b.y());
  const int x2 = std::max(a.x(), b.x()), y2 = std::max(a.y(), b.y());
  double cy3, cy5;
  if (!BoxAverages(x1, y1, x2, y2, cy3, cy5)) return;
  {
    QPainter p(viewport());
    p.setPen(QPen(QColor(255, 255, 0), 0));
    p.drawRect(QRect(from, to).normalized());
  }
  if (AskYesNo("Average Cy3 : %.0f\nAverage Cy5 : %.0f\n\nDo you want to save the values?", cy3, cy5)) {
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Save;
    request.title = "Save As";
    request.filter = "Text (*.txt)|All files (*.*)|*.*||";
    request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_HIDEREADONLY;
    std::string path;
    // The file is written only after the dialog succeeds, so cancelling it brings no error
    // message.
    if (platform::ShowFileDialog(request, &path) && !WriteBoxAverages(path, x1, y1, x2, y2, cy3, cy5))
      ShowMessage("Could not open file '%s'.", path.c_str());
  }
}

void QelView::mouseReleaseEvent(QMouseEvent* event) {
  GriddingState& g = Gridding();
  const QPoint at = ToImage(event->position().toPoint());
  if (event->button() == Qt::LeftButton && measuring_) {
    // Cleared before Measure() opens its boxes, so that paints and moves meanwhile no longer treat
    // the band as active.
    measuring_ = false;
    const QRect band = QRect(measure_.topLeft(), event->position().toPoint()).normalized();
    // A Shift-click without movement gives a band of 1 by 1 and measures nothing.
    if (band.width() > 1 || band.height() > 1) Measure(band.topLeft(), band.bottomRight());
    RedrawPanes();
    return;
  }
  if (event->button() == Qt::LeftButton && g.dragging && ManualGriddingAllowed() && g.gridOverlay) {
    // The drag ends before the box is checked, as a refusal shows a message. A click without
    // movement ends up there too, with a box of zero size.
    g.dragging = false;
    AddDraggedBox(g.newBox);
    UpdatePointer();
    RedrawPanes();
    return;
  }
  // The semi-automatic way: the click marks the subarray's upper left corner, and manual gridding
  // need not be allowed.
  if (event->button() == Qt::RightButton && (event->modifiers() & Qt::ControlModifier) && g.gridOverlay &&
      BoxesMissing()) {
    PlaceSubarrayBox(at.x(), at.y());
    RedrawPanes();
  }
}

void QelView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !Gridding().gridOverlay) return;
  const QPoint at = ToImage(event->position().toPoint());
  const GridRecord& r = Document().grid;
  const Geometry& geometry = r.geometry;
  for (std::size_t i = 0; i < r.grids.size(); ++i) {
    const GridBox& b = r.grids[i];
    // Reaches 5 image pixels beyond the box, as the outer elements extend past the edges through
    // their centres.
    if (!(b.left - 5 <= at.x() && at.x() <= b.right + 5 && b.top - 5 <= at.y() && at.y() <= b.bottom + 5)) continue;
    double dx, dy;
    GetElementPitch(b, dx, dy);
    if (dx == 0 || dy == 0) return;
    // Half a pitch is added to pick the nearest centre: with left 100 and pitch 10, x 114 gives
    // 1.9 and column 1, x 116 gives 2.1 and column 2.
    const int column = static_cast<int>(std::floor((at.x() - b.left + dx / 2) / dx));
    const int row = static_cast<int>(std::floor((at.y() - b.top + dy / 2) / dy));
    // With a border, the first and last column and row hold no elements, so they open no window.
    if (geometry.Border && (column == 0 || column == geometry.NumElmHorz + 1 || row == 0 ||
                            row == geometry.NumElmVert + 1))
      return;
    OpenElementInformation(static_cast<int>(i), column, row, window());
    RedrawPanes();
    return;
  }
}

void QelView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void QelView::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() > 1) {
    ShowMessage("Only one file can be dropped onto the workspace.");
    return;
  }
  if (urls.isEmpty()) return;
  // A dropped file reloads the slide's own recordings, whatever its name.
  if (LoadScanPair()) {
    ShowChannels(&Channel1Image(), &Channel2Image());
    RedrawPanes();
  }
  event->acceptProposedAction();
}

}  // namespace duroviv
