// The print engine over a page device. Positions are device pixels from the
// printable origin (the physical offsets are taken off every margin); the
// engine keeps its state for the one job the program runs at a time.
#include "mainprogram/PrintEngine.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>

#include "common/Shared.h"
#include "mainprogram/ElementGraphic.h"
#include "mainprogram/Messages.h"
#include "mainprogram/PrintCallbacks.h"
#include "mainprogram/Utilities.h"

namespace tessaly {

using platform::ui::DeviceCaps;

// Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Widening the float to double is
// exact, so the rounding works on the very value that the single-precision arithmetic produced.
int RoundPixels(float value) {
  return static_cast<int>(shared::RoundHalfEven(static_cast<double>(value)));
}

// --- Device contexts ---

namespace {

// A print context over either a chosen printer or a PDF path; the constructor used decides which.
// It lasts for one document, and the painter exists just between a successful StartDoc and EndDoc.
class PageDeviceDC : public PrintDC {
 public:
  // The capabilities are read here and kept, because StartDoc hands the printer over to the page
  // device and Caps must go on answering afterwards. The parameter has been moved from by then, so
  // the body reads the member printer_.
  explicit PageDeviceDC(std::unique_ptr<QPrinter> printer) : printer_(std::move(printer)) {
    caps_ = platform::ui::CapsOfLayout(printer_->pageLayout(), printer_->resolution());
  }
  explicit PageDeviceDC(std::string pdfPath) : pdfPath_(std::move(pdfPath)) { caps_ = platform::ui::PdfDeviceCaps(); }

  DeviceCaps Caps() const override { return caps_; }
  bool StartDoc(const std::string& name) override {
    // A document that is still open is left untouched, and a second start is refused.
    if (device_) return false;
    why_.clear();
    // One document per device context: the dialog makes a new one per job.
    if (printer_)
      device_ = platform::ui::PageDevice::BeginOn(std::move(printer_), name, &why_);
    else if (!pdfPath_.empty())
      device_ = platform::ui::PageDevice::BeginPdf(pdfPath_, name, &why_);
    else
      why_ = "The printer was used for a document already.";
    pages_ = 0;
    return device_ != nullptr;
  }
  // The device's document starts with its first page open.
  bool StartPage() override {
    if (!device_) return false;
    // The counter goes up on each call, but just the first one skips NewPage: calls one, two and
    // three ask the device for zero, one and two new pages. Calling NewPage for the first page too
    // would put an empty sheet in front.
    return pages_++ == 0 || device_->NewPage();
  }
  // Nothing is sent to the device here, since the next StartPage makes the page change. The answer
  // just tells whether a document is open.
  bool EndPage() override { return device_ != nullptr; }
  bool EndDoc() override {
    if (!device_) return false;
    const bool ok = device_->EndDocument();
    // Dropping the device makes Painter return null, so later drawing calls do nothing. Painter
    // pointers kept elsewhere are stale from here on.
    device_.reset();
    return ok;
  }
  QPainter* Painter() override { return device_ ? device_->Painter() : nullptr; }
  std::string LastError() const override { return why_; }

 private:
  std::string why_;
  std::unique_ptr<QPrinter> printer_;
  std::string pdfPath_;
  std::unique_ptr<platform::ui::PageDevice> device_;
  DeviceCaps caps_;
  int pages_ = 0;
};

}  // namespace

std::shared_ptr<PrintDC> MakePrinterDC(std::unique_ptr<QPrinter> printer) {
  if (!printer) return nullptr;
  return std::make_shared<PageDeviceDC>(std::move(printer));
}

std::shared_ptr<PrintDC> MakePdfDC(const std::string& pdfPath) {
  return std::make_shared<PageDeviceDC>(pdfPath);
}

// --- Engine state ---

namespace {

// Geometry and format of one column of the current row, in device pixels. DefineCells sets x,
// width and height; SetCellFormat sets the rest, measured against that geometry, so it must come
// second.
struct Cell {
  int x = 0, width = 0, height = 0;
  int vAlign = 0, vInset = 0;
  int hAlign = 0, hInset = 0;
  int flags = 0;
};

// Links an event code to the index of the callback that answers it. The list starts with one blank
// entry, which the first registration fills.
struct NotifyEntry {
  int callback = 0;
  int event = 0;  // 0: empty
};

// The last picture of each size and depth, with its bits: a picture drawn
// again unchanged (the banner of every page) is the same image to the page
// device, which then stores it in the document once.
struct PictureCacheEntry {
  std::vector<std::uint8_t> dib;
  QImage image;
};

// State shared by the functions below. InitPrinter sets up the device part and StartPrintJob
// clears the two failure flags, so a job needs both calls, in that order. The cells are not reset
// by either and stay until the next DefineCells.
struct Engine {
  std::shared_ptr<PrintDC> dc;
  std::map<std::array<std::int32_t, 3>, PictureCacheEntry> pictures;
  DeviceCaps caps;
  // Set alone for problems such as no printer or an unknown callback, and together with failed
  // when a device call is refused. PrintJobOK needs both clear, while EndPrintJob looks at failed
  // alone to choose how to close.
  bool error = false;
  bool failed = false;
  bool pageStarted = false;
  bool hasFont = false;
  QFont font;
  // The painter that has the current font already: setting a font makes
  // the painter look its face up again for the device, which a page of
  // cells in one font need not pay for each cell.
  QPainter* fontPainter = nullptr;
  bool hasPen = false;
  int penWidth = 1;
  int top = 0, bottom = 0, left = 0, right = 0;
  int x = 0, y = 0;
  int region = 0;
  // Indexed by region code minus one, so the body (2) is at index 1.
  std::array<QPoint, 3> saved;  // header, body, footer
  std::vector<Cell> cells;
  std::vector<NotifyEntry> notify{NotifyEntry{}};
};

Engine engine;

void SetBothFlags() {
  engine.error = true;
  engine.failed = true;
}

// Gives null without a context, outside a document, or when the painter is not active. Callers
// then skip the drawing but still move the print position, so layout goes on unchanged.
QPainter* Painter() {
  if (!engine.dc) return nullptr;
  QPainter* p = engine.dc->Painter();
  return p && p->isActive() ? p : nullptr;
}

// The rectangle's right and bottom lie outside it, so plain differences give the width and height
// that QRect expects.
QRect ToQt(const PrintRect& r) {
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

bool ValidCell(int cell) {
  return cell >= 0 && cell < static_cast<int>(engine.cells.size());
}

// DefineCells gives the cells of a row one common height, so the first cell stands for the row.
// Without cells the height is 0 and a line feed moves nothing.
int FirstCellHeight() {
  return engine.cells.empty() ? 0 : engine.cells[0].height;
}

QFont CurrentFont() {
  if (engine.hasFont) return engine.font;
  // The device's own font before any was chosen: ten points.
  QFont f(QString::fromStdString(platform::ui::MapFontFamily("Arial")));
  // At 600 dots per inch ten points are 83.33, so 83 pixels. The lower limit of 1 matters when no
  // device is set and the resolution is 0, as Qt does not accept a pixel size of 0.
  f.setPixelSize(std::max(1, RoundPixels(10.0f * static_cast<float>(engine.caps.logPixelsY) / 72.0f)));
  return f;
}

QImage PictureImage(const std::vector<std::uint8_t>& dib) {
  // The key is width, height and bits per pixel, read at their offsets in the bitmap header. Two
  // different pictures can share a key, so the full bytes are compared before the stored image is
  // used again.
  const std::array<std::int32_t, 3> key{GetDIBLong(dib, 4), GetDIBLong(dib, 8), GetDIBInteger(dib, 14)};
  auto found = engine.pictures.find(key);
  if (found != engine.pictures.end() && found->second.dib == dib) return found->second.image;
  // Pictures come in a few sizes; a job of many keeps the memory bounded.
  if (found == engine.pictures.end() && engine.pictures.size() >= 16) engine.pictures.clear();
  // Looked up again rather than through the iterator, which is the end iterator for a new size and
  // invalid after a clear. A different picture of a known size overwrites the former one.
  PictureCacheEntry& entry = engine.pictures[key];
  entry.dib = dib;
  entry.image = ImageFromDIB(dib);
  return entry.image;
}

QFontMetrics CurrentMetrics() {
  return QFontMetrics(CurrentFont());
}

// Pen of the borders and rules: solid black, a hundredth of an inch.
void Line(QPainter& p, int x1, int y1, int x2, int y2) {
  QPen pen(Qt::black, engine.penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.drawLine(x1, y1, x2, y2);
}

}  // namespace

// Runs the event loop once, so slots and other interface code can run inside a line feed. Anything
// reachable from the interface during a printout must cope with a job in progress.
bool PrintAbortProc() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
  return true;
}

void InitPrinter(std::shared_ptr<PrintDC> dc) {
  engine.dc = std::move(dc);
  // The capabilities must be in place before SetPageMargins below, which computes the limits from
  // them. With zero margins the limits become the printable area.
  engine.caps = engine.dc ? engine.dc->Caps() : DeviceCaps{};
  engine.pictures.clear();
  SetPageMargins(0, 0, 0, 0);
  engine.hasFont = false;
  engine.fontPainter = nullptr;
  // At 600 dots per inch this gives 6 pixels. Low resolutions would round to 0, hence the minimum
  // of 1.
  engine.penWidth = std::max(1, RoundPixels(static_cast<float>(engine.caps.logPixelsY) * 0.01f));
  engine.hasPen = true;
  // Callbacks belong to one job: handlers registered before this call are dropped, so reports must
  // register theirs after the printer is chosen.
  engine.notify.assign(1, NotifyEntry{});
  engine.pageStarted = false;
}

// Expects InitPrinter to have run. The failure flags are cleared just when the document really
// starts, so a refused start keeps PrintJobOK false and the report loops end.
void StartPrintJob(const std::string& documentName) {
  if (!engine.dc) {
    ShowMessage("Error starting print job: No printer was chosen.");
    engine.error = true;
    return;
  }
  engine.fontPainter = nullptr;
  if (!engine.dc->StartDoc(documentName)) {
    // Shown once: the report loops then stop on PrintJobOK.
    ShowMessage("Error starting print job: " + engine.dc->LastError());
    SetBothFlags();
    return;
  }
  engine.error = false;
  engine.failed = false;
}

void StartNewPage() {
  // The vertical position returns to the top margin before the checks, so this happens even when
  // the call is then refused.
  engine.y = engine.top;
  engine.fontPainter = nullptr;
  if (engine.pageStarted) {
    ShowMessage("Error starting a new GDI page: One is already started.");
    return;
  }
  if (!engine.dc) {
    ShowMessage("Error starting a new GDI page: No printer was chosen.");
    engine.error = true;
    return;
  }
  // Marked as started before the device is asked, so the flag is also true after a refused page;
  // the failure shows through PrintJobOK instead.
  engine.pageStarted = true;
  if (!engine.dc->StartPage()) SetBothFlags();
}

// May be called with no page open: then it just puts the print positions back to the margins.
void EndCurrentPage() {
  if (engine.pageStarted) {
    engine.pageStarted = false;
    if (!engine.dc || !engine.dc->EndPage()) SetBothFlags();
  }
  ResetPrintPositions();
}

void EndPrintJob() {
  if (engine.dc) {
    // After a device failure the open page is not ended separately; the document is closed
    // directly. In the normal case a page left open by the report is ended first, then the
    // document.
    if (engine.failed) {
      engine.pageStarted = false;
      if (!engine.dc->EndDoc()) SetBothFlags();
    } else {
      bool endDoc = true;
      if (engine.pageStarted) {
        engine.pageStarted = false;
        if (!engine.dc->EndPage()) {
          SetBothFlags();
          endDoc = false;
        }
      }
      if (endDoc && !engine.dc->EndDoc()) SetBothFlags();
    }
  }
  // The font does not outlive the job. The context itself stays set, so GetPrinterDC still returns
  // it until the next InitPrinter.
  engine.hasFont = false;
  engine.fontPainter = nullptr;
  engine.hasPen = false;
}

bool PrintJobOK() {
  return !engine.error && !engine.failed;
}

// Margins count from the paper edge while positions count from the printable origin, so the
// physical offset is taken off. At 600 dots per inch with an offset of 100 pixels, a top margin of
// 0.5 inch gives 300 - 100 = 200; one of 0.1 inch gives -40, which is raised to 0. Bottom and
// right are capped at the printable size. The current position is lost, as the regions start over.
void SetPageMargins(float top, float bottom, float left, float right) {
  const DeviceCaps& c = engine.caps;
  const auto lpx = static_cast<float>(c.logPixelsX), lpy = static_cast<float>(c.logPixelsY);
  engine.top = std::max(0, RoundPixels(top * lpy) - c.physicalOffsetY);
  engine.bottom = std::min(c.vertRes, c.physicalHeight - c.physicalOffsetY - RoundPixels(bottom * lpy));
  engine.left = std::max(0, RoundPixels(left * lpx) - c.physicalOffsetX);
  engine.right = std::min(c.horzRes, RoundPixels(static_cast<float>(c.physicalWidth) -
                                                 static_cast<float>(c.physicalOffsetX) - right * lpx));
  ResetPrintPositions();
}

void ResetPrintPositions() {
  engine.saved[1] = QPoint(engine.left, engine.top);
  engine.saved[0] = QPoint(engine.left, engine.top);
  // The footer starts at the bottom limit, where the body stops.
  engine.saved[2] = QPoint(engine.left, engine.bottom);
  // Set directly instead of through SelectPrintRegion, which would first save the old position
  // over the fresh ones.
  engine.region = kRegionBody;
  engine.x = engine.left;
  engine.y = engine.top;
}

void SelectPrintRegion(int region) {
  // The region being left keeps its position, so a report can go to the footer and come back to
  // the row where the body stopped. An unknown target saves the position too but leaves the region
  // as it is.
  if (engine.region >= 1 && engine.region <= 3) engine.saved[engine.region - 1] = QPoint(engine.x, engine.y);
  switch (region) {
    case kRegionHeader:
      engine.x = engine.saved[0].x();
      engine.y = 0;  // the header always starts at the top of the printable area
      break;
    case kRegionBody:
    case kRegionFooter:
      engine.x = engine.saved[region - 1].x();
      engine.y = engine.saved[region - 1].y();
      break;
    default:
      return;
  }
  engine.region = region;
}

void SetPrintFont(int kind, float points) {
  const char* face = kind == kFontCourier       ? "Courier New"
                     : kind == kFontTimes       ? "Times New Roman"
                     : kind == kFontCourierBold ? "Courier New Bold"
                                                : nullptr;
  // An unknown kind keeps the font chosen before.
  if (!face) return;
  // The added half pushes most fractions up: 10 points at 600 dots per inch is 83.33, then 83.83,
  // so 84 pixels. The minus sign follows the system's convention for character height and is taken
  // off again for Qt.
  const int height = -RoundPixels(points * static_cast<float>(engine.caps.logPixelsX) / 72.0f + 0.5f);
  QFont font(QString::fromStdString(platform::ui::MapFontFamily(face)));
  font.setPixelSize(std::max(1, -height));
  // The bold face is chosen by its name alone.
  font.setBold(kind == kFontCourierBold);
  font.setHintingPreference(QFont::PreferNoHinting);
  engine.font = font;
  engine.hasFont = true;
  // Forgetting the painter makes the next PrintCellText hand the new font over; without this the
  // text would go on in the old one.
  engine.fontPainter = nullptr;
}

// The first number is the indent of the row from the left margin, the others are cell widths, so n
// numbers give n - 1 cells. "0.5;1.2;0.5" at 600 dots per inch gives two cells: 720 pixels wide at
// left + 300, and 300 wide at left + 1020. An empty list or a single number leaves no cells. With
// kCellFontHeight the font must be set first, because the height comes from it and rowHeight is
// ignored.
void DefineCells(const std::string& widthList, float rowHeight, int flags) {
  std::vector<float> values;
  GetNextToken(widthList, ";", 1);
  while (TokenFound()) {
    values.push_back(static_cast<float>(shared::Val(GetToken())));
    GetNextToken(widthList, ";");
  }
  const auto lpx = static_cast<float>(engine.caps.logPixelsX);
  // Resizing keeps the alignment, insets and borders of cells that existed before, until
  // SetCellFormat replaces them. Added cells have no alignment yet.
  engine.cells.resize(values.empty() ? 0 : values.size() - 1);
  const int height = (flags & kCellFontHeight) ? GetFontLineHeight()
                                               : RoundPixels(rowHeight * static_cast<float>(engine.caps.logPixelsY));
  for (size_t i = 0; i < engine.cells.size(); ++i) {
    Cell& c = engine.cells[i];
    // Later cells start at the rounded end of the one before, so neighbours leave no gap or
    // overlap.
    c.x = i == 0 ? engine.left + RoundPixels(values[0] * lpx) : engine.cells[i - 1].x + engine.cells[i - 1].width;
    c.width = RoundPixels(values[i + 1] * lpx);
    c.height = height;
  }
}

void SetCellFormat(int cell, float hInset, float vInset, int flags) {
  if (!ValidCell(cell)) {
    ShowMessage("Error setting cell format: Illegal cell index specified.");
    return;
  }
  SetCellHInset(cell, hInset);
  SetCellVInset(cell, vInset);
  Cell& c = engine.cells[cell];
  // When several bits are set, right wins over left and left over centre; with none the cell is
  // left-aligned. Vertically the order is top, middle, bottom, with top as the default.
  c.hAlign = (flags & kCellRight)    ? kCellRight
             : (flags & kCellLeft)   ? kCellLeft
             : (flags & kCellCentre) ? kCellCentre
                                     : kCellLeft;
  c.vAlign = (flags & kCellTop)      ? kCellTop
             : (flags & kCellMiddle) ? kCellMiddle
             : (flags & kCellBottom) ? kCellBottom
                                     : kCellTop;
  c.flags = flags;
}

void SetCellHInset(int cell, float inset) {
  if (!ValidCell(cell)) return;
  Cell& c = engine.cells[cell];
  const int px = RoundPixels(inset * static_cast<float>(engine.caps.logPixelsX));
  // An inset as wide as the cell or wider would leave no room, so it becomes 0. The test uses the
  // current width, which is why the cells must be defined first.
  c.hInset = px < c.width ? px : 0;
}

void SetCellVInset(int cell, float inset) {
  if (!ValidCell(cell)) return;
  Cell& c = engine.cells[cell];
  const int px = RoundPixels(inset * static_cast<float>(engine.caps.logPixelsY));
  c.vInset = px < c.height ? px : 0;
}

// The rectangle is relative to the current vertical position, so it changes after a line feed. The
// inset is taken from the side the content leans on; centred content loses half on both sides, so
// an inset of 5 takes 2 from each. An illegal index gives a strip of one row height from the left
// margin to the right edge of the printable area.
PrintRect GetCellRect(int cell) {
  const int y = engine.y;
  if (!ValidCell(cell)) return PrintRect{engine.left, y, engine.caps.horzRes, y + FirstCellHeight()};
  const Cell& c = engine.cells[cell];
  PrintRect r;
  switch (c.hAlign) {
    case kCellLeft:
      r.left = c.x + c.hInset;
      r.right = c.x + c.width;
      break;
    case kCellCentre:
      r.left = c.x + Half(c.hInset);
      r.right = c.x + c.width - Half(c.hInset);
      break;
    case kCellRight:
      r.left = c.x;
      r.right = c.x + c.width - c.hInset;
      break;
    // Reached by a cell that has had no SetCellFormat yet: it spans the whole printable width, and
    // likewise the whole height below.
    default:
      r.left = 0;
      r.right = engine.caps.horzRes;
  }
  switch (c.vAlign) {
    case kCellTop:
      r.top = y + c.vInset;
      r.bottom = y + c.height;
      break;
    case kCellMiddle:
      r.top = y + Half(c.vInset);
      r.bottom = y + c.height - Half(c.vInset);
      break;
    case kCellBottom:
      r.top = y;
      r.bottom = y + c.height - c.vInset;
      break;
    default:
      r.top = 0;
      r.bottom = engine.caps.vertRes;
  }
  return r;
}

// Left and top are both 0 in this flag set, so they can be recognised just by the absence of the
// other bits. PrintCellText relies on that when it tests right, centre, bottom and middle first.
int GetCellTextFormat(int cell) {
  if (!ValidCell(cell)) return 0;
  const Cell& c = engine.cells[cell];
  const int h = c.hAlign == kCellCentre ? DT_CENTER : c.hAlign == kCellRight ? DT_RIGHT : DT_LEFT;
  const int v = c.vAlign == kCellMiddle   ? DT_SINGLELINE | DT_VCENTER
                : c.vAlign == kCellBottom ? DT_SINGLELINE | DT_BOTTOM
                                          : DT_SINGLELINE | DT_TOP;
  return h | v;
}

void PrintCellText(int cell, const std::string& text, int flags) {
  // Taken before the line feed, so text and borders share one rectangle.
  const PrintRect r = GetCellRect(cell);
  if (QPainter* p = Painter()) {
    const int format = GetCellTextFormat(cell);
    int align = (format & DT_RIGHT) ? Qt::AlignRight : (format & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
    align |= (format & DT_BOTTOM) ? Qt::AlignBottom : (format & DT_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop;
    if (engine.fontPainter != p) {
      p->setFont(CurrentFont());
      engine.fontPainter = p;
    }
    p->setPen(Qt::black);
    // Text wider than its cell is neither wrapped nor cut off but runs on past the edge.
    p->drawText(ToQt(r), align | Qt::TextSingleLine | Qt::TextDontClip, QString::fromStdString(text));
  }
  DrawCellBorders(cell, r);
  if (flags & 0x01) PrintLineFeed(1);
}

void PrintCellPicture(int cell, const std::vector<std::uint8_t>& bitmap, int flags, int mode) {
  // Without stretch support the whole call is skipped, including the line feed asked for in flags.
  if (!(engine.caps.rasterCaps & platform::ui::RC_STRETCHDIB)) return;
  const PrintRect cellRect = GetCellRect(cell);
  const DibRect d = GetDIBRect(bitmap);
  const PrintRect picture{d.left, d.top, d.right, d.bottom};
  PrintRect dest = cellRect;
  // The bits are tested in this order, so align wins over stretch and stretch over fit. The whole
  // picture is then scaled into the resulting rectangle.
  if (mode & kPictureAlign)
    dest = AlignPictureRect(cell, cellRect, picture);
  else if (mode & kPictureStretch)
    dest = cellRect;
  else if (mode & kPictureFit)
    dest = FitPictureRect(cell, cellRect, picture);
  // A mode without a placement bit stretches the picture over the cell.
  if (QPainter* p = Painter()) {
    // A copy that shares its pixels with the cached image. Inverting detaches it first, so the
    // cached picture keeps its own colours for the next use.
    QImage image = PictureImage(bitmap);
    if (!image.isNull() && dest.right > dest.left && dest.bottom > dest.top) {
      // The system's NOTSRCCOPY: the picture's colours inverted.
      if (mode & kPictureInvert) image.invertPixels();
      p->setRenderHint(QPainter::SmoothPixmapTransform, false);
      p->drawImage(QRectF(ToQt(dest)), image);
    }
  }
  if (flags & 0x01) PrintLineFeed(1);
}

void FillCell(int cell, std::uint32_t colour) {
  const PrintRect r = GetCellRect(cell);
  // With red in the low byte, 0x00FF8040 means red 0x40, green 0x80 and blue 0xFF. The borders
  // follow after the fill, which would otherwise cover part of them.
  if (QPainter* p = Painter()) p->fillRect(ToQt(r), QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
  DrawCellBorders(cell, r);
}

// Lines run along the rectangle passed in, which has the insets already taken off. With zero
// insets the right border of a cell lies on the same line as the left border of the next.
void DrawCellBorders(int cell, const PrintRect& r) {
  if (!ValidCell(cell)) return;
  QPainter* p = Painter();
  if (!p) return;
  const int flags = engine.cells[cell].flags;
  if (flags & kBorderTop) Line(*p, r.left, r.top, r.right, r.top);
  if (flags & kBorderRight) Line(*p, r.right, r.top, r.right, r.bottom);
  if (flags & kBorderBottom) Line(*p, r.right, r.bottom, r.left, r.bottom);
  if (flags & kBorderLeft) Line(*p, r.left, r.bottom, r.left, r.top);
}

void PrintRule() {
  if (QPainter* p = Painter()) Line(*p, engine.x, engine.y, engine.right, engine.y);
  // Moves down a third of a row, 33 pixels for a row of 100, without testing for the end of the
  // page.
  engine.y += RoundPixels(static_cast<float>(FirstCellHeight()) * 0.333333f);
}

void PrintLineFeed(float fraction) {
  const int step = RoundPixels(static_cast<float>(FirstCellHeight()) * fraction);
  if (engine.region == kRegionBody) {
    // Twice the step, because the row after the move must fit as well. With a limit of 1000 and a
    // step of 100, y = 790 moves to 890 and that row ends at 990; at y = 800 the sum is exactly
    // 1000, so the body counts as full.
    if (engine.y + 2 * step < engine.bottom) {
      engine.y += step;
    } else if (FirePrintNotifyEvent(kNotifyBodyFull)) {
      // The report starts the next page itself.
      if (engine.pageStarted) {
        // The handler has run while the page was still open, so it could print on it, for instance
        // a footer. The page is ended after that, unless the handler did so itself.
        engine.pageStarted = false;
        if (!engine.dc || !engine.dc->EndPage()) SetBothFlags();
      }
      ResetPrintPositions();
    }
  } else if (engine.region == kRegionFooter) {
    // The footer may use the paper below the bottom margin.
    if (engine.y + 2 * step <= engine.caps.physicalHeight - engine.caps.physicalOffsetY) engine.y += step;
  }
  // The abort procedure of the job: Cancel of the status window is seen
  // between rows.
  PrintAbortProc();
}

void SetPrintNotifyEvent(int event, int callbackIndex) {
  if (event != kNotifyBodyFull && event != kNotifyAccepted) {
    ShowMessage("Error setting a print notify event: Illegal event code.");
    return;
  }
  try {
    int routine = 0;
    std::string value;
    // Argument 4 asks the handler only to answer.
    ParseCallbackSpec(std::to_string(callbackIndex) + ";4", routine);
    CallFunctionByIndex(routine, value);
  } catch (...) {
    ShowMessage("Error setting a print notify event: Callback function not found.");
    engine.error = true;
  }
  if (engine.notify.size() == 1 && engine.notify[0].event == 0)
    engine.notify[0] = NotifyEntry{callbackIndex, event};
  else
    engine.notify.push_back(NotifyEntry{callbackIndex, event});
}

// The first entry for the event answers it, and later ones are not called. The handler gets the
// event code as its argument: callback 7 for a full body becomes "7;1". True means that a handler
// was registered, even if it threw, as exceptions stop here.
bool FirePrintNotifyEvent(int event) {
  for (const NotifyEntry& e : engine.notify) {
    if (e.event != event) continue;
    try {
      int routine = 0;
      std::string value;
      ParseCallbackSpec(std::to_string(e.callback) + ";" + std::to_string(event), routine);
      CallFunctionByIndex(routine, value);
    } catch (...) {
    }
    return true;
  }
  return false;
}

int GetLineHeight() {
  return FirstCellHeight();
}

float GetPrintableWidth() {
  // Without a device the resolution is 0, and this test avoids dividing by it. The height, font
  // and aspect functions below guard themselves in the same way.
  if (engine.caps.logPixelsX <= 0) return 0;
  return static_cast<float>(engine.right - engine.left) / static_cast<float>(engine.caps.logPixelsX);
}

// Measured from the current position to the body's limit, so it turns negative once the position
// is past that limit, as it can be in the footer.
float GetRemainingHeight() {
  if (engine.caps.logPixelsY <= 0) return 0;
  return static_cast<float>(engine.bottom - engine.y) / static_cast<float>(engine.caps.logPixelsY);
}

int GetFontLineHeight() {
  const QFontMetrics m = CurrentMetrics();
  return m.height() + m.leading();
}

float GetFontLineHeightInches() {
  if (engine.caps.logPixelsY <= 0) return 0;
  return static_cast<float>(GetFontLineHeight()) / static_cast<float>(engine.caps.logPixelsY);
}

float GetFontDescentInches() {
  if (engine.caps.logPixelsY <= 0) return 0;
  return static_cast<float>(CurrentMetrics().descent()) / static_cast<float>(engine.caps.logPixelsY);
}

// Width over height, so a page wider than it is tall gives more than 1.
float GetPageAspectRatio() {
  if (engine.caps.vertSize <= 0) return 0;
  return static_cast<float>(engine.caps.horzSize) / static_cast<float>(engine.caps.vertSize);
}

std::shared_ptr<PrintDC> GetPrinterDC() {
  return engine.dc;
}

// Places the inner size in the outer rectangle by the cell's alignment; an illegal cell index
// centres it both ways. In an outer height of 100 a picture 41 high gets bottom 50 + 20 = 70 and
// top 29, so its exact height is kept. What sticks out is then cut to the outer rectangle, and
// since the caller scales the whole picture into the result, a picture that is too large is
// squeezed.
PrintRect AlignPictureRect(int cell, const PrintRect& outer, const PrintRect& inner) {
  const int vAlign = ValidCell(cell) ? engine.cells[cell].vAlign : 0;
  const int hAlign = ValidCell(cell) ? engine.cells[cell].hAlign : 0;
  const int w = inner.right - inner.left, h = inner.bottom - inner.top;
  PrintRect r;
  if (vAlign == kCellTop) {
    r.top = outer.top;
    r.bottom = r.top + h;
  } else if (vAlign == kCellBottom) {
    r.bottom = outer.bottom;
    r.top = r.bottom - h;
  } else {
    r.bottom = outer.top + Half(outer.bottom - outer.top) + Half(h);
    r.top = r.bottom - h;
  }
  if (hAlign == kCellLeft) {
    r.left = outer.left;
    r.right = r.left + w;
  } else if (hAlign == kCellRight) {
    r.right = outer.right;
    r.left = r.right - w;
  } else {
    r.right = outer.left + Half(outer.right - outer.left) + Half(w);
    r.left = r.right - w;
  }
  r.left = std::max(r.left, outer.left);
  r.top = std::max(r.top, outer.top);
  r.right = std::min(r.right, outer.right);
  r.bottom = std::min(r.bottom, outer.bottom);
  return r;
}

// The smaller of the two ratios keeps the proportions and makes both sides fit; small pictures are
// enlarged. A picture of 200 by 100 in a cell of 100 by 100 gets scale 0.5, so 100 by 50, and is
// then aligned in the cell. A picture without width or height gives an empty rectangle, which
// PrintCellPicture does not draw.
PrintRect FitPictureRect(int cell, const PrintRect& cellRect, const PrintRect& pictureRect) {
  const auto pw = static_cast<float>(pictureRect.right - pictureRect.left);
  const auto ph = static_cast<float>(pictureRect.bottom - pictureRect.top);
  if (pw <= 0 || ph <= 0) return PrintRect{cellRect.left, cellRect.top, cellRect.left, cellRect.top};
  const float scale = std::min(static_cast<float>(cellRect.right - cellRect.left) / pw,
                               static_cast<float>(cellRect.bottom - cellRect.top) / ph);
  const PrintRect sized{cellRect.left, cellRect.top, cellRect.left + RoundPixels(pw * scale),
                        cellRect.top + RoundPixels(ph * scale)};
  return AlignPictureRect(cell, cellRect, sized);
}

PrintPosition GetPrintPosition() {
  return PrintPosition{engine.top,    engine.bottom,      engine.left,
                       engine.right,  engine.x,           engine.y,
                       engine.region, engine.pageStarted, static_cast<int>(engine.cells.size())};
}

// --- The print dialog ---

namespace {

int ExecDialog(QPrintDialog& dialog) {
  return dialog.exec();
}

PrintDialogRunner dialogRunner = &ExecDialog;
bool canceledOrError = false;
int pageFrom = 0, pageTo = 0;

}  // namespace

// Returns the former runner so that a caller can put it back; null restores the real dialog.
PrintDialogRunner SetPrintDialogRunner(PrintDialogRunner runner) {
  PrintDialogRunner old = dialogRunner;
  dialogRunner = runner ? runner : &ExecDialog;
  return old;
}

void ShowCommonDialog(int kind) {
  // Starts clear and is set again on refusal, cancel and exception, so it describes the latest
  // call alone. A cancelled dialog leaves the former page range and printer in place.
  canceledOrError = false;
  if (kind != kPrintDialogKind) {
    canceledOrError = true;
    ShowMessage("Error showing dialog box: Illegal dialog type specified.");
    return;
  }
  try {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The dialog works on the printer through a plain pointer, so it is declared after the printer
    // and destroyed first. Moving the unique_ptr further down changes the owner but not the
    // object's address.
    QPrintDialog dialog(printer.get(), QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Print Element Information"));
    dialog.setMinMax(1, 1000);
    dialog.setFromTo(1, 1);
    // A device context back, no selection choice, no print-to-file box.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialogRunner(dialog) != QDialog::Accepted) {
      canceledOrError = true;
    } else {
      const bool pages = dialog.printRange() == QAbstractPrintDialog::PageRange;
      pageFrom = pages ? dialog.fromPage() : 0;
      pageTo = pages ? dialog.toPage() : 0;
      const std::string file = platform::ui::PageOutputFile();
      // A configured output file takes the place of the chosen printer, which is then released
      // when this block ends. InitPrinter also resets margins, font and handlers, so a report's
      // setup comes after the dialog.
      InitPrinter(file.empty() ? MakePrinterDC(std::move(printer)) : MakePdfDC(file));
    }
  } catch (const std::exception& e) {
    canceledOrError = true;
    ShowMessage(e.what());
  }
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void ShowPrintDialog() {
  ShowCommonDialog(kPrintDialogKind);
}

bool UserCanceledOrDialogError() {
  return canceledOrError;
}

int PageFrom() {
  return pageFrom;
}

int PageTo() {
  return pageTo;
}

// --- The print status window ---

PrintStatusWindow::PrintStatusWindow(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("frmPrintStatus");
  setWindowTitle(QStringLiteral("Print Status"));
  auto* label = new QLabel(QStringLiteral("Printing"), this);
  pageNum_ = new QLineEdit(this);
  pageNum_->setObjectName("txtPageNum");
  pageNum_->setReadOnly(true);
  pageNum_->setEnabled(false);
  pageNum_->setMinimumWidth(200);
  cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel_->setObjectName("btnCancel");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(pageNum_);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(cancel_);
  row->addStretch();
  layout->addLayout(row);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Cancel just sets a flag and the text; the code that prints has to ask UserCanceled. The click
  // arrives while PrintAbortProc processes events, between rows.
  connect(cancel_, &QPushButton::clicked, this, [this] {
    SetPrintStatus("Cancelling Print Job...");
    canceled_ = true;
  });
  SetPrintStatus("Starting Print Job...");
}

void PrintStatusWindow::SetPrintStatus(const std::string& text) {
  pageNum_->setText(QString::fromStdString(text));
}

std::string PrintStatusWindow::StatusText() const {
  return pageNum_->text().toStdString();
}

// No control box: the window goes when the printout unloads it.
void PrintStatusWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
}

void PrintStatusWindow::keyPressEvent(QKeyEvent* event) {
  // QDialog would treat Escape as reject and hide the window while the job goes on.
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

namespace {
// Becomes null by itself if the owner is destroyed and takes the window with it, so
// UnloadPrintStatus cannot delete it twice.
QPointer<PrintStatusWindow> statusWindow;
}

PrintStatusWindow* LoadPrintStatus(QWidget* owner) {
  // Removes a window left from before, so there is one at most. Pointers returned by an earlier
  // call are invalid afterwards.
  UnloadPrintStatus();
  statusWindow = new PrintStatusWindow(owner ? owner : QApplication::activeWindow());
  // The final size is needed before the window is centred on its owner, since half of it is
  // subtracted below.
  statusWindow->adjustSize();
  if (QWidget* o = statusWindow->parentWidget())
    statusWindow->move(o->mapToGlobal(o->rect().center()) - statusWindow->rect().center());
  statusWindow->show();
  statusWindow->raise();
  return statusWindow;
}

PrintStatusWindow* GetPrintStatus() {
  return statusWindow;
}

void UnloadPrintStatus() {
  // Deleting null does nothing, so this may be called with no window loaded.
  delete statusWindow.data();
  statusWindow = nullptr;
}

}  // namespace tessaly
