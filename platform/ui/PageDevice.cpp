/*
 * Draws text and lines, placed in twips, on pages that go to a printer or into a PDF file, and
 * reports page measures as device capabilities. Begin chooses the target: a non-empty process-wide
 * output path leads to a PDF, otherwise the default printer is used. The factory functions return
 * a device whose painter is already running, or null with the reason in *error. Drawing and
 * NewPage follow, then EndDocument completes the document; a device destroyed while still open
 * aborts it.
 */
#include "platform/ui/PageDevice.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <mutex>

namespace platform::ui {

namespace {

// Guards outputFile. Readers get a copy made under the lock, so a later change does not touch a
// document being started.
std::mutex outputMutex;
std::string outputFile;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Callers may pass null when they do not want the reason.
void Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
}

}  // namespace

void SetPageOutputFile(const std::string& pdfPath) {
  std::lock_guard lock(outputMutex);
  outputFile = pdfPath;
}

std::string PageOutputFile() {
  std::lock_guard lock(outputMutex);
  return outputFile;
}

// Compares the whole name without regard to case: "arial" gives "Liberation Sans", while a face
// outside the table, such as "Arial Narrow", comes back unchanged.
std::string MapFontFamily(const std::string& face) {
  static const struct {
    const char* face;
    const char* family;
  } kFaces[] = {
      {"Helvetica", "Liberation Sans"},     {"Arial", "Liberation Sans"},
      {"MS Sans Serif", "Liberation Sans"}, {"Courier", "Liberation Mono"},
      {"Courier New", "Liberation Mono"},   {"Courier New Bold", "Liberation Mono"},
      {"Times", "Liberation Serif"},        {"Times New Roman", "Liberation Serif"},
  };
  for (const auto& f : kFaces) {
    if (QString::compare(Q(face), QLatin1String(f.face), Qt::CaseInsensitive) == 0) return f.family;
  }
  return face;
}

namespace {

constexpr int kPdfDotsPerInch = 1200;

// The laboratory's paper; a PDF has no unprintable border, so the printable
// origin is the page's corner.
QPageLayout PdfLayout(bool landscape = false) {
  return QPageLayout(QPageSize(QPageSize::Letter), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0));
}

}  // namespace

// Pixel values come from the layout at the given resolution, the size in millimetres from its
// paint rectangle. Letter upright without margins at 1200 dots per inch gives 10200 by 13200
// pixels, offsets of 0 and 216 by 279 mm, rounded from 215.9 by 279.4.
DeviceCaps CapsOfLayout(const QPageLayout& layout, int dotsPerInch) {
  const QRect full = layout.fullRectPixels(dotsPerInch);
  const QRect paint = layout.paintRectPixels(dotsPerInch);
  const QRectF paintMm = layout.paintRect(QPageLayout::Millimeter);
  DeviceCaps c;
  c.logPixelsX = c.logPixelsY = dotsPerInch;
  c.physicalOffsetX = paint.left() - full.left();
  c.physicalOffsetY = paint.top() - full.top();
  c.physicalWidth = full.width();
  c.physicalHeight = full.height();
  c.horzRes = paint.width();
  c.vertRes = paint.height();
  c.horzSize = qRound(paintMm.width());
  c.vertSize = qRound(paintMm.height());
  c.rasterCaps = RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB;
  return c;
}

int GetDeviceCaps(const DeviceCaps& c, int index) {
  switch (index) {
    case HORZSIZE:
      return c.horzSize;
    case VERTSIZE:
      return c.vertSize;
    case HORZRES:
      return c.horzRes;
    case VERTRES:
      return c.vertRes;
    case RASTERCAPS:
      return c.rasterCaps;
    case LOGPIXELSX:
      return c.logPixelsX;
    case LOGPIXELSY:
      return c.logPixelsY;
    case PHYSICALWIDTH:
      return c.physicalWidth;
    case PHYSICALHEIGHT:
      return c.physicalHeight;
    case PHYSICALOFFSETX:
      return c.physicalOffsetX;
    case PHYSICALOFFSETY:
      return c.physicalOffsetY;
    default:
      // An index not listed here answers 0, as for a capability the device lacks.
      return 0;
  }
}

DeviceCaps PdfDeviceCaps() {
  return CapsOfLayout(PdfLayout(), kPdfDotsPerInch);
}

// State of one document. Members are destroyed in reverse order, so the painter goes before the
// device it paints on, and the PDF writer before the file it writes to.
struct PageDevice::Impl {
  // Exactly one of the two paint devices.
  std::unique_ptr<QPrinter> printer;
  std::unique_ptr<QSaveFile> file;
  std::unique_ptr<QPdfWriter> pdf;
  QPainter painter;
  QFont font;
  // True from a successful Start until EndDocument or Drop; the drawing calls refuse to work
  // outside that span.
  bool open = false;

  QPaintDevice* Device() {
    return printer ? static_cast<QPaintDevice*>(printer.get()) : static_cast<QPaintDevice*>(pdf.get());
  }
  int Resolution() const { return printer ? printer->resolution() : pdf->resolution(); }
  QPageLayout Layout() const { return printer ? printer->pageLayout() : pdf->pageLayout(); }
  QRectF PaintRect() const { return Layout().paintRectPixels(Resolution()); }
  // Begins painting and sets the defaults. Font and pen come after begin, which resets the
  // painter's state. A pen of width 0 is cosmetic: its lines are one device pixel wide at whatever
  // resolution.
  bool Start() {
    if (!painter.begin(Device())) return false;
    font = QFont(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(10);
    painter.setFont(font);
    painter.setPen(QPen(Qt::black, 0));
    open = true;
    return true;
  }
  // Discards the document. The printer is aborted before the painter ends, as ending it would
  // complete the job; the PDF's file is cancelled so that the target keeps its former content.
  // After EndDocument, or on a second call, open is false and nothing happens.
  void Drop() {
    if (!open) return;
    open = false;
    if (printer) printer->abort();
    painter.end();
    if (file) file->cancelWriting();
  }
};

PageDevice::PageDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PageDevice::~PageDevice() {
  Abort();
}

std::unique_ptr<PageDevice> PageDevice::Begin(const std::string& documentName, std::string* error) {
  std::string file = PageOutputFile();
  if (!file.empty()) return BeginPdf(file, documentName, error);
  // Fonts and printers need a GUI application object, so its absence is reported as an error
  // before either is touched.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    Fail(error, "no application object");
    return nullptr;
  }
  QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) {
    Fail(error, "no default printer");
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  impl->printer->setDocName(Q(documentName));
  if (!impl->Start()) {
    Fail(error, "the printer " + info.printerName().toStdString() + " cannot be started");
    return nullptr;
  }
  return std::unique_ptr<PageDevice>(new PageDevice(std::move(impl)));
}

std::unique_ptr<PageDevice> PageDevice::BeginPdf(const std::string& pdfPath, const std::string& documentName,
                                                 std::string* error) {
  return BeginPdf(pdfPath, documentName, false, kPdfDotsPerInch, error);
}

std::unique_ptr<PageDevice> PageDevice::BeginPdf(const std::string& pdfPath, const std::string& documentName,
                                                 bool landscape, int dotsPerInch, std::string* error) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    Fail(error, "no application object");
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  // Written beside the target and moved over it when the document ends.
  impl->file = std::make_unique<QSaveFile>(Q(pdfPath));
  if (!impl->file->open(QIODevice::WriteOnly)) {
    Fail(error, "cannot write " + pdfPath + ": " + impl->file->errorString().toStdString());
    return nullptr;
  }
  impl->pdf = std::make_unique<QPdfWriter>(impl->file.get());
  impl->pdf->setTitle(Q(documentName));
  // Resolution and page layout are set before Start, because the first page begins with the
  // painter.
  impl->pdf->setResolution(dotsPerInch);
  impl->pdf->setPageLayout(PdfLayout(landscape));
  if (!impl->Start()) {
    impl->file->cancelWriting();
    Fail(error, "cannot start a PDF document in " + pdfPath);
    return nullptr;
  }
  return std::unique_ptr<PageDevice>(new PageDevice(std::move(impl)));
}

std::unique_ptr<PageDevice> PageDevice::BeginOn(std::unique_ptr<QPrinter> printer, const std::string& documentName,
                                                std::string* error) {
  if (!printer) {
    Fail(error, "no printer");
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  // The device takes over the printer, which is destroyed with it, or right here when the start
  // fails. From this line on the parameter is empty, so the error text reads the name through
  // impl.
  impl->printer = std::move(printer);
  impl->printer->setDocName(Q(documentName));
  if (!impl->Start()) {
    Fail(error, "the printer " + impl->printer->printerName().toStdString() + " cannot be started");
    return nullptr;
  }
  return std::unique_ptr<PageDevice>(new PageDevice(std::move(impl)));
}

// The font is kept in Impl, so that SetBold and SetFontSize change one property and leave the
// others. Points are independent of the device's resolution.
void PageDevice::SetFont(const std::string& face, double points, bool bold) {
  impl_->font = QFont(Q(MapFontFamily(face)));
  impl_->font.setPointSizeF(points);
  impl_->font.setBold(bold);
  if (impl_->open) impl_->painter.setFont(impl_->font);
}

void PageDevice::SetBold(bool bold) {
  impl_->font.setBold(bold);
  if (impl_->open) impl_->painter.setFont(impl_->font);
}

void PageDevice::SetFontSize(double points) {
  impl_->font.setPointSizeF(points);
  if (impl_->open) impl_->painter.setFont(impl_->font);
}

// Computed in double, so fractions of a dot survive. A twip is 1/1440 inch: 720 twips at 1200 dots
// per inch are 600 dots.
double PageDevice::ToDevice(int twips) const {
  return twips * static_cast<double>(impl_->Resolution()) / kTwipsPerInch;
}

bool PageDevice::DrawText(int x, int y, const std::string& text) {
  if (!impl_->open || !impl_->painter.isActive()) return false;
  // y names the top of the text, but QPainter draws from the baseline, so the ascent is added. The
  // metrics are taken for the output device, as those of the screen would differ.
  const QFontMetricsF metrics(impl_->painter.font(), impl_->Device());
  impl_->painter.drawText(QPointF(ToDevice(x), ToDevice(y) + metrics.ascent()), Q(text));
  return true;
}

bool PageDevice::DrawLine(int x1, int y1, int x2, int y2) {
  if (!impl_->open || !impl_->painter.isActive()) return false;
  impl_->painter.drawLine(QPointF(ToDevice(x1), ToDevice(y1)), QPointF(ToDevice(x2), ToDevice(y2)));
  return true;
}

bool PageDevice::NewPage() {
  if (!impl_->open) return false;
  return impl_->printer ? impl_->printer->newPage() : impl_->pdf->newPage();
}

bool PageDevice::EndDocument() {
  if (!impl_->open) return false;
  // Cleared first, so that the destructor's Abort leaves a finished document alone, even when a
  // step below fails.
  impl_->open = false;
  bool ok = impl_->painter.end();
  if (impl_->printer) return ok && impl_->printer->printerState() != QPrinter::Error;
  if (!ok) {
    impl_->file->cancelWriting();
    return false;
  }
  impl_->pdf.reset();  // flushes the document into the file
  // Moves the finished file over the target. The writer had to be gone by now, or the file could
  // lack the end of the document.
  return impl_->file->commit();
}

void PageDevice::Abort() {
  // A device without an Impl has nothing to drop.
  if (impl_) impl_->Drop();
}

// Printable width in twips, with the fraction cut off. Letter upright without margins at 1200 dots
// per inch has 10200 dots, which makes 12240.
int PageDevice::PrintableWidth() const {
  return static_cast<int>(impl_->PaintRect().width() * kTwipsPerInch / impl_->Resolution());
}

int PageDevice::PrintableHeight() const {
  return static_cast<int>(impl_->PaintRect().height() * kTwipsPerInch / impl_->Resolution());
}

int PageDevice::DotsPerInch() const {
  return impl_->Resolution();
}

DeviceCaps PageDevice::Caps() const {
  return CapsOfLayout(impl_->Layout(), impl_->Resolution());
}

// For drawing beyond text and lines. It works in device dots, not twips, and the device keeps
// ownership; null once the document has ended or been aborted.
QPainter* PageDevice::Painter() {
  return impl_->open ? &impl_->painter : nullptr;
}

}  // namespace platform::ui
