/*
 * Draws the QC report of a slide into a PDF. PrintFullReport makes the whole document in one call,
 * while OpenReportDocument, the Print...Page methods and CloseReportDocument build it page by
 * page; both ways go through Begin, StartPage and EndDocument. StartPage measures the page, draws
 * the header and leaves the body rectangle that the free Draw functions then work in. Painter,
 * font and tab stops are shared by everything on a page, so a drawing step has to select its own
 * font and stops before it measures or writes.
 */
#include "imageanalysis/duroviv/QcPdf.h"

#include <QChart>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "analysislib/Spotline.h"
#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Balance.h"
#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/Progress.h"
#include "imageanalysis/duroviv/QcGraphs.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Services.h"
#include "platform/core/Paths.h"
#include "platform/ui/PageDevice.h"

namespace duroviv {

namespace {

// Many offsets in the page bodies are plain pixel counts laid out for this resolution, for example
// 1550, a little over five inches down the page. Changing it would shift them against the parts
// that are computed from the device.
constexpr int kReportDotsPerInch = 300;
// Only a flag: no resource hangs on it, so releasing the printer means no more than testing for
// the GUI application again next time.
bool printerReady = false;

// The attribute lets the compiler check the arguments against the format, which it cannot do for a
// variadic function otherwise.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 1023 characters is cut off; vsnprintf still ends it with a null.
std::string Printf(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// A slide barcode that names one file in the QC folder.
bool PlainName(const std::string& name) {
  // The name becomes part of a path, so separators, a colon and control characters are refused.
  // The loop reads unsigned char so that UTF-8 bytes above 0x7F count as large values and pass; as
  // signed chars they would be negative and fall under the 0x20 test.
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char ch : name)
    if (ch < 0x20 || ch == '/' || ch == '\\' || ch == ':') return false;
  return true;
}

// The logo in the header's top right corner: the program's name on a band,
// three times as wide as high.
const QImage& ReportLogo() {
  // Painted once, at the first page header, and kept for the life of the program. It draws text,
  // so it must not be called before the GUI application exists.
  static const QImage logo = [] {
    QImage image(600, 200, QImage::Format_RGB32);
    image.fill(QColor(0x1F, 0x4E, 0x79));
    QPainter p(&image);
    p.setPen(Qt::white);
    QFont font(QString::fromStdString(platform::ui::MapFontFamily("Arial")));
    font.setPixelSize(110);
    font.setBold(true);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, "Arrabel");
    return image;
  }();
  return logo;
}

// An 8-bit bottom-up DIB (header, 256 palette entries, rows padded to four
// bytes) as an image; a null image for anything else.
QImage ImageFromDib(const std::uint8_t* dib, std::size_t size) {
  spotline::BITMAPINFOHEADER header;
  if (size < sizeof header) return {};
  std::memcpy(&header, dib, sizeof header);
  // A negative height would mean a DIB stored top row first; it is refused along with empty sizes,
  // because the copy below assumes the bottom row comes first.
  const int w = header.biWidth, h = header.biHeight;
  if (w <= 0 || h <= 0 || header.biBitCount != 8 || header.biSize != sizeof header) return {};
  // Rows are padded to four bytes: a width of 51 gives 54 / 4 * 4 = 52 bytes per row.
  const std::size_t stride = (static_cast<std::size_t>(w) + 3) / 4 * 4;
  const std::size_t bits = header.biSize + 256 * 4;
  // Checked before any palette or pixel byte is read, so a buffer shorter than its header claims
  // gives a null image instead of a read past its end.
  if (bits + stride * h > size) return {};
  QImage image(w, h, QImage::Format_Indexed8);
  QList<QRgb> colours(256);
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t* q = dib + header.biSize + 4 * i;
    // Palette entries are stored blue, green, red, hence the reversed indexes.
    colours[i] = qRgb(q[2], q[1], q[0]);
  }
  image.setColorTable(colours);
  // Row y of the image is row h - 1 - y of the buffer, which turns the picture upright. Only w
  // bytes are copied, leaving out the padding.
  for (int y = 0; y < h; ++y) std::memcpy(image.scanLine(y), dib + bits + stride * (h - 1 - y), w);
  return image;
}

}  // namespace

// Answers 0 for success and 1 for failure, the reverse of the printing methods below. A plain
// QCoreApplication is not enough, since fonts and painting need the GUI application.
int InitPdfPrinter() {
  if (printerReady) return 0;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    ShowMessage("Can not create printer instance");
    return 1;
  }
  printerReady = true;
  return 0;
}

int ReleasePdfPrinter() {
  printerReady = false;
  return 0;
}

// Handing out a reference lets a caller put another wait in place of the one-second sleep.
// PrintFullReport calls it up to thirty times, so the default can hold the report up for about
// half a minute.
std::function<void()>& RemovalWait() {
  static std::function<void()> wait = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); };
  return wait;
}

namespace {
void MarkQcStageDone() {
  ProgressDialog::Instance().EndStage(kStagePictures[kQcRow], kStageTimes[kQcRow]);
}
}  // namespace

// The status line counts the pages that are printed, so that its last page
// is "n of n"; the arithmetic total of the page layout would count one
// statistics page too many with no records and after 26, 59, 60, ... records.
int ReportPageCount(int records) {
  // The four fixed pages are the array image, the control plate, the graphs and the location map.
  // Statistics take 26 records on their first page and 34 on each further one: 26 records give 5
  // pages, 27 give 6, 60 still 6 and 61 give 7. The numbers must match the split in
  // PrintFullReport.
  if (records <= 0) return 4;
  return 4 + 1 + (records > 26 ? (records - 26 + 33) / 34 : 0);
}

QcReport& QcReport::Instance() {
  static QcReport report;
  return report;
}

// Family, weight and size are each chosen by the first matching flag, and a group without a flag
// leaves that property of the painter's font as it was. The flags last applied are remembered to
// skip repeated work, so fontFlags_ has to go back to 0 whenever the painter is fetched anew.
int QcReport::SelectReportFont(unsigned flags) {
  if (!painter_) return 0;
  if (fontFlags_ == flags && fontFlags_ != 0) return 1;
  QFont font = painter_->font();
  if (flags & kCourier) {
    font.setFamily(QString::fromStdString(platform::ui::MapFontFamily("Courier")));
    font.setStyleHint(QFont::Monospace);
  } else if (flags & kTimes) {
    font.setFamily(QString::fromStdString(platform::ui::MapFontFamily("Times New Roman")));
  } else if (flags & kArial) {
    font.setFamily(QString::fromStdString(platform::ui::MapFontFamily("Arial")));
  } else if (flags & kSymbol) {
    font.setFamily(QString::fromStdString(platform::ui::MapFontFamily("Times New Roman")));
  }
  if (flags & kNormal)
    font.setWeight(QFont::Normal);
  else if (flags & kBold)
    font.setWeight(QFont::Bold);
  // Unlike family, weight and size, these two are set either way, so leaving the flag out switches
  // them off.
  font.setItalic(flags & kItalic);
  font.setUnderline(flags & kUnderline);
  if (flags & kSize8)
    font.setPointSize(8);
  else if (flags & kSize10)
    font.setPointSize(10);
  else if (flags & kSize12)
    font.setPointSize(12);
  else if (flags & kSize14)
    font.setPointSize(14);
  painter_->setFont(font);
  fontFlags_ = flags;
  return 1;
}

// The height is that of the current font on the page device, whatever the text; select the font
// first.
int QcReport::TextHeight(const std::string&) {
  return QFontMetrics(painter_->font(), painter_->device()).height();
}

// Measured with the page device's resolution and the current font, so the result is in page pixels
// and changes with SelectReportFont.
int QcReport::TextWidth(const std::string& text) {
  const QFontMetrics fm(painter_->font(), painter_->device());
  return fm.horizontalAdvance(QString::fromStdString(text));
}

// Stops are counted from x, and a tab moves to the first stop strictly beyond the pen. With x 50,
// stops at 100 and 200 and a first part 60 wide, the pen stands at 110 and the next part starts at
// 150. Past the last stop a tab has no effect and the part follows directly. Returns the width
// used and the line height.
std::pair<int, int> QcReport::DrawTabbedText(int x, int y, const std::string& text) {
  if (!painter_) return {0, 0};
  const QFontMetrics fm(painter_->font(), painter_->device());
  int pen = x;
  std::size_t start = 0;
  for (bool first = true;; first = false) {
    const std::size_t tab = text.find('\t', start);
    const QString part = QString::fromStdString(text.substr(start, tab == std::string::npos ? tab : tab - start));
    if (!first) {
      int next = pen;
      for (int stop : tabStops_)
        if (x + stop > pen) {
          next = x + stop;
          break;
        }
      pen = next;
    }
    // The caller's y is the top of the line, while drawText wants the baseline, hence the ascent.
    painter_->drawText(pen, y + fm.ascent(), part);
    pen += fm.horizontalAdvance(part);
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return {pen - x, fm.height()};
}

// Margins are in inches and must be set before StartPage calls this: 0.4 at 300 dots per inch
// becomes 120 pixels on each side.
void QcReport::UpdatePageMetrics() {
  const platform::ui::DeviceCaps caps = device_->Caps();
  horzRes = caps.horzRes, vertRes = caps.vertRes, logPixelsX = caps.logPixelsX, logPixelsY = caps.logPixelsY;
  originX = static_cast<int>(logPixelsX * marginLeft);
  originY = static_cast<int>(logPixelsY * marginTop);
  printableWidth = horzRes - static_cast<int>(logPixelsX * marginLeft) - static_cast<int>(logPixelsX * marginRight);
  printableHeight = vertRes - static_cast<int>(logPixelsY * marginTop) - static_cast<int>(logPixelsY * marginBottom);
}

int QcReport::DrawPageHeader() {
  if (!painter_) return 0;
  const int x = originX;
  int y = originY;
  // Writes one line and moves y down by one and a half times its height, so y ends up where the
  // rule is drawn.
  auto line = [&](const std::string& text) {
    const int h = DrawTabbedText(x, y, text).second;
    y += h * 3 / 2;
  };
  SelectReportFont(0x40204);
  line(info.barcode);
  const std::string& database = info.databaseName;
  line(database.empty() ? "No customer name" : database + " ");
  SelectReportFont(0x10102);
  // The stops depend on the width of the longest label in the small font, a quarter added, so the
  // font has to be selected before this measurement.
  const int w = TextWidth("Analysis Date:   ") * 5 / 4;
  SetTabStops({w, 2 * w, 3 * w, 4 * w});
  line("Analysis Date: " + info.analysisDate + " \tScan Date: " + info.scanDate + " \tHyb Date: " + info.hybDate +
       " \tFab Date: " + info.fabDate + " ");
  line("Batch: " + info.batchBarcode + " - " + info.batchTypeName + " \tCy3: " + info.probe1Name + " (" +
       info.probe1Barcode + ") \t Cy5: " + info.probe2Name + " (" + info.probe2Barcode + ") ");
  painter_->save();
  painter_->setPen(QPen(Qt::black, 3));
  painter_->drawLine(x, y, x + printableWidth, y);
  painter_->restore();
  const QImage& logo = ReportLogo();
  // The logo takes half the height of the header text and keeps its proportions: for 300 pixels of
  // text it is 150 high and 450 wide, flush with the right margin.
  const int logoHeight = (y - originY) / 2;
  const int logoWidth = logoHeight * logo.width() / logo.height();
  painter_->drawImage(QRect(x + printableWidth - logoWidth, originY, logoWidth, logoHeight), logo);
  // The body can be set only now, when the header's height is known. It starts 20 pixels under the
  // rule and ends at the bottom margin.
  bodyTop = y + 20, bodyLeft = originX, bodyWidth = printableWidth;
  bodyHeight = originY + printableHeight - bodyTop;
  return 1;
}

// Opens the document but starts no page; drawing has to wait for StartPage, which sets the metrics
// and the body.
bool QcReport::Begin(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // The error code is not examined; what gets reported is the reason BeginPdf gives, and it goes
  // to the run log, not to a message box.
  if (!folder.empty() && !std::filesystem::exists(folder, ec)) std::filesystem::create_directories(folder, ec);
  std::string why;
  device_ = platform::ui::PageDevice::BeginPdf(path, "QC PDF document", true, kReportDotsPerInch, &why);
  if (!device_) {
    RunLog("QC report: " + why);
    return false;
  }
  painter_ = device_->Painter();
  fontFlags_ = 0;
  firstPage_ = true;
  documentOpen = true;
  return painter_ != nullptr;
}

bool QcReport::StartPage() {
  if (!documentOpen || !device_) return false;
  // The first page is not requested, since a fresh document is drawn on straight away; NewPage
  // here would leave a blank sheet in front.
  if (!firstPage_ && !device_->NewPage()) return false;
  firstPage_ = false;
  painter_ = device_->Painter();
  // Forgetting the flags makes the header's first font selection take effect on this page's
  // painter instead of being skipped as already done.
  fontFlags_ = 0;
  UpdatePageMetrics();
  return painter_ && DrawPageHeader();
}

// Keeping finishes the file, otherwise the job is aborted. Without a device it only resets the
// state, so it can follow an earlier end. Clearing documentOpen makes later StartPage calls answer
// false.
void QcReport::EndDocument(bool keep) {
  if (device_) {
    if (keep)
      device_->EndDocument();
    else
      device_->Abort();
  }
  device_.reset();
  painter_ = nullptr;
  documentOpen = false;
}

// Pending events are handled first, or a click on the cancel button would not be noticed while
// pages are drawn. Other event handlers may therefore run between two pages.
bool QcReport::Cancelled() {
  QCoreApplication::processEvents();
  return PrintAborted() != 0;
}

// Answers 1 when the pages were drawn, even if the user cancelled and the file was dropped; 0
// means a refused name, an old file that would not go, or a page that failed.
int QcReport::PrintFullReport(const KivQcInfo& reportInfo, const QcResults& qc) {
  info = reportInfo, results = qc;
  // Without a database (stand-alone) the slide is named by the command line.
  if (info.barcode.empty()) info.barcode = RunConfig().kiv;
  if (!PlainName(info.barcode)) {
    ShowMessage("Can not print the QC report of slide '%s'.", info.barcode.c_str());
    return 0;
  }
  const std::string path = platform::MapPath(RunConfig().rootDir + "/QC/QC" + info.barcode + ".pdf").string();
  std::error_code ec;
  // Only a remote run clears away an earlier report by itself and waits until it has vanished;
  // otherwise an existing file is left to BeginPdf.
  if (RunConfig().remote && std::filesystem::exists(path, ec)) {
    if (!std::filesystem::remove(path, ec) && std::filesystem::exists(path)) {
      ShowMessage("QC%s may be in use.", info.barcode.c_str());
      return 0;
    }
    int tests = 0;
    // Stops at the first test that no longer finds the file, so the usual case needs no wait at
    // all.
    for (; tests < 30 && std::filesystem::exists(path, ec); ++tests) RemovalWait()();
    // Thirty tests that all found it; a file gone during the waits but there
    // again at the last test is named as such.
    if (tests == 30 && std::filesystem::exists(path, ec)) {
      ShowMessage("Can not remove existing pdf file:%s", path.c_str());
      return 0;
    }
    if (std::filesystem::exists(path, ec)) {
      ShowMessage("pdf file still exists after removal. %s", path.c_str());
      return 0;
    }
  }
  OpenPrintStatus();
  marginTop = marginLeft = marginRight = marginBottom = 0.4f;
  int result = Begin(path) ? 1 : 0;
  ProgressDialog& progress = ProgressDialog::Instance();
  const int n = static_cast<int>(results.arrays.size());
  const int total = ReportPageCount(n);
  int page = 0;
  auto status = [&] { SetPrintStatus(Printf("Printing Page %i of %i", ++page, total)); };
  // A cancel abandons the print job only: the report's steps and its
  // result go on as without it.
  bool cancelled = false;
  // Runs one page. After a failure result is 0 and the remaining pages are skipped without a
  // status line, while a cancel only sets its flag and lets the other pages run.
  auto body = [&](const std::function<bool()>& draw) {
    if (!result) return;
    status();
    if (!StartPage() || !draw()) result = 0;
    if (Cancelled()) cancelled = true;
  };
  body([&] {
    progress.AdvanceStage();
    return DrawArrayImage(*this) != 0;
  });
  body([&] {
    progress.AdvanceStage();
    const int done = DrawControlPlateImage(*this);
    progress.AdvanceStage();
    return done != 0;
  });
  // Splits the records into pages with both ends inclusive: 70 records give 0 to 25, 26 to 59 and
  // 60 to 69. The first page holds eight rows fewer because the summary above them takes 400
  // pixels, eight rows of 50. Without records there is no statistics page.
  for (int first = 0; result && n > 0 && first < n;) {
    const int last = std::min(n - 1, first == 0 ? 25 : first + 33);
    body([&] {
      DrawArrayStatistics(*this, results.arrays, bodyLeft, bodyTop + 40, first, last, first == 0 ? &results : nullptr);
      return true;
    });
    first = last + 1;
  }
  body([&] {
    progress.AdvanceStage();
    // The tables are drawn only with more than three subarrays; the graphs are drawn in either
    // case.
    if (Balancing().subarrays > 3) DrawBalancingTables(*this);
    const int done = DrawSignalGraphs(*this);
    if (!done) ShowMessage("Can not print Graph in pdf");
    progress.AdvanceStage();
    return done != 0;
  });
  body([&] {
    progress.AdvanceStage();
    if (!DrawLocationMapBody()) return false;
    progress.AdvanceStage();
    return true;
  });
  // The file is kept only if no page failed and no cancel came in; in the other cases the job is
  // aborted.
  EndDocument(result == 1 && !cancelled);
  ClosePrintStatus();
  return result;
}

// Starts the page-by-page way. The QC results are copied here, so later changes to Qc() do not
// reach the report, and a document still open from before is aborted first.
int QcReport::OpenReportDocument(const std::string& fullPath) {
  info = Qc().info, results = Qc();
  EndDocument(false);
  pageNumber = 0;
  if (InitPdfPrinter() != 0) return 0;
  return Begin(fullPath) ? 1 : 0;
}

// Keeps the document, ends the QC stage on the progress dialog and answers 1 whatever the state
// was.
int QcReport::CloseReportDocument() {
  EndDocument(true);
  MarkQcStageDone();
  ReleasePdfPrinter();
  return 1;
}

// Also sets the margins that the following pages use, so this page comes first. If it fails, the
// whole document is aborted, not just the page, and the later page methods then fail as well.
int QcReport::PrintArrayImagePage() {
  marginTop = marginLeft = marginRight = marginBottom = 0.4f;
  ++pageNumber;
  if (!StartPage() || !DrawArrayImage(*this)) return EndDocument(false), 0;
  return 1;
}

int QcReport::PrintControlPlatePage() {
  ++pageNumber;
  if (!StartPage() || !DrawControlPlateImage(*this)) return EndDocument(false), 0;
  ProgressDialog::Instance().AdvanceStage();
  return 1;
}

int QcReport::PrintStatisticsPages() {
  if (!documentOpen) return 0;
  const int n = static_cast<int>(results.arrays.size());
  if (n == 0) return 1;
  // The rows of a page follow from the body its header leaves, known once
  // the first page is started.
  int pages = 1, rows = 0;
  // pages starts at 1 so that the first pass can measure the body and replace it. The second
  // condition matters because the page count allows for eight additional rows: 35 records at 13
  // rows count as 4 pages, but 3 * 13 = 39 ends the loop after the third.
  for (int d = 0; d < pages && d * rows < n; ++d) {
    ++pageNumber;
    if (!StartPage()) return EndDocument(false), 0;
    if (d == 0) {
      CountStatisticsRows(*this, results.arrays, bodyHeight - 310, pages, rows);
      // Not even one row fits under the header; the page stays without statistics and the report
      // goes on.
      if (rows == 0) return 1;
    }
    DrawArrayStatistics(*this, results.arrays, bodyLeft, bodyTop + 40, d * rows, std::min(n - 1, (d + 1) * rows - 1),
                        d == 0 ? &results : nullptr);
  }
  return 1;
}

int QcReport::PrintGraphPage() {
  ++pageNumber;
  if (!StartPage()) return EndDocument(false), 0;
  // The note takes the place where DrawBalancingTables would start, just below the graphs.
  if (Balancing().subarrays <= 3) {
    SelectReportFont(0x10104);
    DrawTabbedText(bodyLeft, 1550, "Balancing Coefficients are not available yet ");
  }
  if (!DrawSignalGraphs(*this)) {
    ShowMessage("Can not print Graph in pdf");
    return EndDocument(false), 0;
  }
  return 1;
}

int QcReport::PrintLocationMapPage() {
  ++pageNumber;
  if (!StartPage()) return EndDocument(false), 0;
  if (!DrawLocationMapBody()) return EndDocument(false), 0;
  return 1;
}

// The location map with the chi-square statement under it; false when the
// map cannot be drawn, which aborts its page.
bool QcReport::DrawLocationMapBody() {
  // Up to 15 subarrays the finer cell counts apply: a 2 by 2 slide has 4 and uses 51 by 50 cells,
  // a 4 by 4 slide has 16 and uses 27 by 26. The grid must have been filled by the QC calculation,
  // since an empty one fails the page.
  const auto& grid = ExpressionLocationGrid();
  const int subarrays = grid.sizeSets() * grid.sizeEls();
  const bool small = subarrays <= 15;
  if (!DrawLocationMap(grid, small ? 51 : 27, small ? 50 : 26, bodyLeft, bodyTop + 40, bodyLeft + bodyWidth,
                       bodyTop + bodyHeight - 80, *this))
    return false;
  // Drawn after the map because the statement paints its own white boxes at the bottom of the
  // area. Other layouts get the map alone.
  if ((grid.sizeSets() == 2 && grid.sizeEls() == 2) || (grid.sizeSets() == 4 && grid.sizeEls() == 4))
    DrawChiSquareStatement(bodyLeft, bodyTop, bodyLeft + bodyWidth, bodyTop + bodyHeight - 80, results.ChiSquare1,
                           results.ChiSquare2, results.nChiSquare1, results.nChiSquare2, subarrays);
  return true;
}

// Writes the two verdicts side by side along the bottom edge, positive on the left and negative on
// the right, in the font current on the page.
void QcReport::DrawChiSquareStatement(int left, int top, int right, int bottom, double chiPositive, double chiNegative,
                                      int positive, int negative, int subarrays) {
  (void)top;
  (void)subarrays;
  // ChiSquare counts the four quadrant subarrays whatever the layout, so the
  // verdict is taken for four cells.
  const tallyon::Truth p = tallyon::doesChiSquareConfirmNonRandom(0.95, chiPositive, 4);
  const tallyon::Truth m = tallyon::doesChiSquareConfirmNonRandom(0.95, chiNegative, 4);
  // One undecided verdict suppresses both boxes, not only its own.
  if (p == 0 || m == 0) return;
  const int mid = (left + right) / 2;
  const QRect boxes[2] = {QRect(QPoint(left, bottom - 70), QPoint(mid, bottom)),
                          QRect(QPoint(mid, bottom - 70), QPoint(right, bottom))};
  const char* kinds[2] = {"positively", "negatively"};
  const double chi[2] = {chiPositive, chiNegative};
  const int count[2] = {positive, negative};
  const tallyon::Truth verdict[2] = {p, m};
  // A verdict is printed from 21 elements on; with 20 or fewer the box says that there are not
  // enough points.
  for (int k = 0; k < 2; ++k) {
    const std::string text =
        count[k] < 21 ? std::string("Not enough points to calculate X2 ")
                      : Printf(
                            "Chi2 for %s regulated elements is %.3f. N = %i. \n %sandom distribution of subarrays. "
                            "P(x2)=%.3f ",
                            kinds[k], chi[k], count[k], verdict[k] == tallyon::kNonRandom ? "Non-r" : "R", 0.95);
    painter_->fillRect(boxes[k], Qt::white);
    painter_->drawText(boxes[k], Qt::AlignCenter, QString::fromStdString(text));
  }
}

// Prints from the shared QC records, so DoQC has to have filled them. Answers 0 as well when there
// is no GUI application.
int PrintQcReport() {
  int result = 0;
  if (InitPdfPrinter() == 0) {
    result = QcReport::Instance().PrintFullReport(Qc().info, Qc());
    ReleasePdfPrinter();
  }
  // Whatever became of the report, its stage is over.
  MarkQcStageDone();
  return result;
}

// --- page bodies ---

int DrawArrayImage(QcReport& r) {
  QPainter& p = *r.Painter();
  const KivQcInfo& info = r.info;
  r.SelectReportFont(0x40204);
  const int h = r.TextHeight("Cy3");
  // The two pictures are squares side by side with at least 100 pixels between them. Their side is
  // half the remaining width or four fifths of the remaining height, whichever is smaller, which
  // leaves room for the probe names beneath.
  const int b = r.bodyHeight - h - 250, d = (r.bodyWidth - 100) / 2;
  const int side = std::min(d, 4 * b / 5);
  int top = r.bodyTop + 150 + 90;
  r.SelectReportFont(0x20204);
  r.DrawTabbedText(r.bodyLeft, r.bodyTop + 40, "Array Image ");
  r.SelectReportFont(0x20104);
  r.DrawTabbedText(r.bodyLeft, r.bodyTop + 100, "Array: ");
  r.DrawTabbedText(r.bodyLeft + 140, r.bodyTop + 100,
                   info.designName.empty() ? info.barcode + " " : info.barcode + " - " + info.designName + " ");
  r.DrawTabbedText(r.bodyLeft, r.bodyTop + 160, "Batch: ");
  r.DrawTabbedText(r.bodyLeft + 140, r.bodyTop + 160, info.batchBarcode + " - " + info.batchTypeName + " ");
  const int left[2] = {r.bodyLeft, r.bodyLeft + r.bodyWidth - side};
  r.SelectReportFont(0x40204);
  p.drawText(QRect(left[0], top - 10, side, h), Qt::AlignCenter, "Cy3");
  p.drawText(QRect(left[1], top - 10, side, h), Qt::AlignCenter, "Cy5");
  top += h;
  const SlideDocument& doc = Document();
  // A thumbnail of 1000 pixels fills the square and a smaller one shrinks in proportion: with a
  // side of 1100, 800 pixels become 880. Anything above 1000 is fitted to the side below.
  const double scale = side / 1000.0;
  r.SelectReportFont(0x20104);
  const std::string names[2] = {info.probe1Name + "  (" + info.probe1Barcode + ")",
                                info.probe2Name + "  (" + info.probe2Barcode + ")"};
  for (int c = 0; c < 2; ++c) {
    const int w = doc.thumbnailWidth[c], ht = doc.thumbnailHeight[c];
    const int pw = w <= 1000 ? static_cast<int>(w * scale) : side,
              ph = ht <= 1000 ? static_cast<int>(ht * scale) : side;
    const QRect picture(left[c] + (side - pw) / 2, top + (side - ph) / 2, pw, ph);
    // A missing or unreadable thumbnail is no failure; the frame and the probe's name are drawn
    // all the same.
    if (!doc.thumbnailFile[c].empty()) {
      const QImage image(QString::fromStdString(doc.thumbnailFile[c]));
      if (!image.isNull()) p.drawImage(picture, image);
    }
    p.save();
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(picture.adjusted(-3, -3, 5, 5));
    p.restore();
    r.DrawTabbedText(picture.left(), picture.bottom() + 50, names[c]);
  }
  return 1;
}

// Puts the wells in the left part of the body and the control figures from m rightwards. It
// answers 1 even without a control plate, so that the report goes on with its other pages.
int DrawControlPlateImage(QcReport& r) {
  const QcResults& q = r.results;
  r.SelectReportFont(0x20204);
  r.DrawTabbedText(r.bodyLeft, r.bodyTop + 40, "Control Plate Image ");
  r.SelectReportFont(0x20104);
  r.DrawTabbedText(r.bodyLeft, r.bodyTop + 100, r.info.controlPlateName + " (" + r.info.controlPlateBarcode + ")");
  const int m = r.bodyLeft + r.bodyWidth / 2 + 25;
  // The well pictures need a full set of 96 control elements; with any other count that area stays
  // empty.
  if (q.ControlCount == 96)
    DrawControlWells(r, QRect(QPoint(r.bodyLeft, r.bodyTop + 180), QPoint(m / 2, r.bodyTop + 680)),
                     QRect(QPoint(m / 2, r.bodyTop + 180), QPoint(m, r.bodyTop + 680)));
  int y = r.bodyTop + 50;
  const int s = r.TextWidth("Sensitivity");
  r.SetTabStops({s, 2 * s, s + r.bodyWidth / 6, s + r.bodyWidth / 3});
  // Selects the font before drawing, because the height that moves y on is that of the selected
  // font. The factor widens the gap at the end of a block.
  auto line = [&](unsigned font, const std::string& text, double advance = 1.5) {
    r.SelectReportFont(font);
    y += static_cast<int>(r.DrawTabbedText(m, y, text).second * advance);
  };
  if (q.ControlPlateFound != 1) {
    line(0x20204, "No Control Plate V2.0 Found. ");
    line(0x10104, "Please verify control plate type has been assigned. ");
    return 1;
  }
  line(0x20204, "Ratio Controls ");
  line(0x10204, "\t\t\tRaw \tBal ");
  const char* names[6] = {"3:1", "10:1", "25:1", "1:3", "1:10", "1:25"};
  for (int k = 0; k < 6; ++k)
    line(0x10104, Printf("\t%s \t\t%+.2f \t%+.2f ", names[k], q.ratioRaw[k], q.ratioBal[k]), k == 5 ? 2.5 : 1.5);
  line(0x20204, "Auxiliary Controls ");
  line(0x10204, "\t\t\tCy3\tCy5");
  line(0x10104, Printf("Crosstalk STB  \t\t%.1f \t%.1f ", q.P1Crosstalk, q.P2Crosstalk));
  line(0x10104, Printf("Carryover STB \t\t%.1f \t%.1f ", q.P1CarryOver, q.P2CarryOver));
  line(0x10104, Printf("Probe Hyb Control Percent \t\t%.2f \t%.2f ", q.P1TNA, q.P2TNA));
  line(0x10104, Printf("Pre-labeled Hyb Control Signal     \t%.0f \t%.0f ", q.P1Frag21, q.P2Frag21), 5);
  line(0x20204, "Array Quality Controls ", 2);
  r.SelectReportFont(0x10204);
  const int a = r.TextWidth("Attributes");
  r.SetTabStops({static_cast<int>(3.5 * a), 2 * s + a, s + r.bodyWidth / 6 + a, s + r.bodyWidth / 3});
  line(0x10204, "Attribute \t\tValue \tSpecification \tResult ");
  for (const QcThreshold& t : q.thresholds.entries) {
    std::string key = t.Param;
    // std::tolower is defined only for unsigned char values and EOF, hence the cast before the
    // call.
    for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Crosstalk and carryover already stand under the auxiliary controls, so their threshold rows
    // are left out here.
    if (key == "cy3 crosstalk" || key == "cy5 crosstalk" || key == "cy3 carryover" || key == "cy5 carryover") continue;
    // A negative precision would make printf fall back to six decimals, so it is raised to 0.
    const int prec = std::max(0, t.Prec);
    // Direction 0 sets an upper limit, 1 a lower one and 2 a range: a HiThresh of 2.5 with Prec 1
    // prints as <2.5. Any other direction leaves the column blank, and the result column prints No
    // unless Passed is exactly 1.
    std::string spec;
    if (t.Direction == 0) spec = "<" + Printf("%0.*f", prec, t.HiThresh) + " ";
    if (t.Direction == 1) spec = ">" + Printf("%0.*f", prec, t.LoThresh) + " ";
    if (t.Direction == 2) spec = Printf("%0.*f", prec, t.LoThresh) + "-" + Printf("%0.*f", prec, t.HiThresh) + " ";
    line(0x10104, t.DisplayName + "  \t\t" + Printf("%0.*f", prec, t.Value) + " \t" + spec +
                      (t.Passed == 1 ? "\tYes " : "\tNo "));
  }
  return 1;
}

int DrawControlWells(QcReport& r, const QRect& cy3Box, const QRect& cy5Box) {
  QPainter& p = *r.Painter();
  // Nine cells, one of labels and eight of wells, share the height with eight gaps of 8 pixels: a
  // box 501 high gives (501 - 64) / 9 = 48 per cell and a pitch of 56.
  const int c = std::max(1, (cy3Box.height() - 64) / 9), pitch = c + 8;
  r.SelectReportFont(0x10101);
  for (const QRect& box : {cy3Box, cy5Box}) {
    for (int i = 1; i <= 12; ++i)
      p.drawText(QRect(box.left() + i * pitch, box.top(), c, c), Qt::AlignCenter, QString::number(i));
    for (int j = 1; j <= 8; ++j)
      p.drawText(QRect(box.left(), box.top() + j * pitch, c, c), Qt::AlignCenter, QString(QChar('A' + j - 1)));
  }
  // The session has to be closed on every way out, so a picture file that cannot be selected only
  // skips the loop and leaves the canvases white.
  const int session = spotline::OpenParSession();
  int pictureSize = 0;
  const bool open = spotline::SelectPar(session, r.info.parFile, &pictureSize) != 0 && pictureSize > 0;
  QImage canvas[2];
  // The wells are drawn in the pictures' own pseudo colours onto white.
  for (QImage& image : canvas) {
    // Twelve cells with eleven gaps of 8 across and eight cells with seven gaps down, so the last
    // cell ends at the edge of the canvas.
    image = QImage(12 * c + 88, 8 * c + 56, QImage::Format_RGB32);
    image.fill(Qt::white);
  }
  // The picture buffers take the size the slide's pictures need.
  std::vector<std::uint8_t> one(std::max(pictureSize, 0)), two(std::max(pictureSize, 0));
  const std::vector<ElementMeasurement>& elements = Analysis().elements;
  for (int row = 0; open && row < 8; ++row)
    for (int column = 0; column < 12; ++column) {
      // Place 0 of controlWells is unused: the first well of the second row is 1 + 12 = 13. A well
      // without an element holds -1 and is skipped.
      const int index = r.results.controlWells[1 + row * 12 + column];
      if (index < 0 || static_cast<std::size_t>(index) >= elements.size()) continue;
      // elementIndex counts from 1, the picture call from 0.
      const int element = elements[index].elementIndex - 1;
      if (!spotline::GetElementDIBs(session, element, 1, pictureSize, one.data(), two.data())) continue;
      const QImage pictures[2] = {ImageFromDib(one.data(), one.size()), ImageFromDib(two.data(), two.size())};
      for (int k = 0; k < 2; ++k) {
        if (pictures[k].isNull()) continue;
        // This painter lives for one picture only, so none is active on a canvas when the canvases
        // are drawn onto the page.
        QPainter cp(&canvas[k]);
        cp.drawImage(QRect(column * pitch, row * pitch, c, c), pictures[k]);
      }
    }
  spotline::CloseParSession(session);
  p.drawImage(QRect(cy3Box.left() + pitch, cy3Box.top() + pitch, canvas[0].width(), cy3Box.height()), canvas[0]);
  p.drawImage(QRect(cy5Box.left() + pitch, cy5Box.top() + pitch, canvas[1].width(), cy5Box.height()), canvas[1]);
  return 1;
}

void DrawBalancingTables(QcReport& r) {
  static const char* const kLabels[5] = {"FgCy3", "FgCy5", "BgCy3", "BgCy5", "FgCy3-FgCy5"};
  const BalanceFits& table = Balancing();
  r.SetTabStops({0, 80, 160, 240, 320, 400, 480, 560, 640});
  r.SelectReportFont(0x10104);
  int y = 1550;
  const int line = r.TextHeight("Balancing Coefficients ");
  // A set that was not fitted, or a vector too short, reads as 0, so the tables keep their full
  // shape whatever has been computed.
  auto entry = [&](int set, int which, int position) -> double {
    if (set >= static_cast<int>(table.fits.size())) return 0;
    const BalanceFit& f = table.fits[set];
    const std::vector<float>& v = which == 0 ? f.coefficients : which == 1 ? f.second : f.third;
    return position < static_cast<int>(v.size()) ? v[position] : 0;
  };
  const char* titles[3] = {"Balancing Coefficients ", "Thresholds ", "Significance "};
  // The three blocks read coefficients, second and third of the same five fits, one line per
  // channel measure.
  for (int which = 0; which < 3; ++which) {
    if (which) y += line * 11 / 10;
    r.DrawTabbedText(r.bodyLeft, y, titles[which]);
    for (int set = 0; set < 5; ++set) {
      y += line;
      double e[10];
      // Positions 1 to 9 are printed; position 0 of a fit is not shown.
      for (int i = 1; i <= 9; ++i) e[i] = entry(set, which, i);
      std::string text;
      if (which < 2)
        text = Printf("%.3f \t%.3f \t%.3f \t%.3f \t%+.2e \t%+.2e \t%+.2e \t%+.2e \t%+.2e \t- ", e[1], e[2], e[3],
                      e[4], e[5], e[6], e[7], e[8], e[9]);
      else
        text = Printf("%u \t%u \t%u \t%u \t%u \t%u \t%u \t%u \t%u \t- ", static_cast<unsigned>(e[1]),
                      static_cast<unsigned>(e[2]), static_cast<unsigned>(e[3]), static_cast<unsigned>(e[4]),
                      static_cast<unsigned>(e[5]), static_cast<unsigned>(e[6]), static_cast<unsigned>(e[7]),
                      static_cast<unsigned>(e[8]), static_cast<unsigned>(e[9]));
      r.DrawTabbedText(r.bodyLeft, y, text + kLabels[set]);
    }
  }
}

int DrawSignalGraphs(QcReport& r) {
  QPainter& p = *r.Painter();
  r.SelectReportFont(0x20204);
  r.DrawTabbedText(155, 500, "Element Signal Scatterplot");
  r.DrawTabbedText(1390, 500, "Element Signal Histogram");
  const SlideAnalysis& a = Analysis();
  // Null makes the fill functions leave the charts empty, so a slide without elements still gets
  // its page.
  const std::vector<ElementMeasurement>* elements = a.elements.empty() ? nullptr : &a.elements;
  // The placements are hundredths of an inch on the page.
  const double unit = r.logPixelsX / 100.0;
  // Local charts are possible because RenderChart takes each one out of its scene again; a scene
  // deletes the items it still holds.
  QChart scatter, histogram;
  FillSignalScatter(scatter, elements, ChannelCalibrationFactor());
  RenderChart(scatter, p, QRectF(50 * unit, 200 * unit, 400 * unit, 300 * unit));
  FillSignalHistogram(histogram, elements);
  RenderChart(histogram, p, QRectF(460 * unit, 200 * unit, 590 * unit, 300 * unit));
  return 1;
}

// Draws the grid twice, Cy3 on the left and Cy5 on the right, with one spare cell between
// neighbouring subarrays. An empty grid answers 0.
int DrawLocationMap(const tallyon::vector2d<tallyon::vector2d<int>>& grid, int rowCells, int columnCells, int left,
                    int top, int right, int bottom, QcReport& r) {
  const int rows = grid.sizeSets(), columns = grid.sizeEls();
  if (rows == 0 || columns == 0) return 0;
  QPainter& p = *r.Painter();
  const int topMap = top + 70;
  // The cell size is what fits both ways. For 2 by 2 subarrays of 51 by 50 cells, a width of 2310
  // and a usable height of 2000 give min(2000 / 104, 2310 / 204) = min(19, 11) = 11 pixels, never
  // less than 1.
  const int l = std::max(1, std::min((bottom - 140 - topMap) / (rows * (rowCells + 1)),
                                     (right - left) / (2 * columns * (columnCells + 1))));
  // The distance from a cell to its twin, chosen so that the second map ends at the right edge: in
  // that example 2310 - 2 * 51 * 11 = 1188.
  const int dx = (right - left) - columns * (columnCells + 1) * l;
  const QColor green(0x00, 0x82, 0x00), red(0xFF, 0, 0), blue(0x64, 0xC8, 0xFF);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) {
      const tallyon::vector2d<int>& cells = grid[i][j];
      for (int y = 0; y < cells.sizeSets(); ++y)
        for (int x = 0; x < cells.sizeEls() && x < static_cast<int>(cells[y].size()); ++x) {
          const int code = cells[y][x];
          const int cl = left + j * (columnCells + 1) * l + x * l, ct = topMap + i * (rowCells + 1) * l + y * l;
          // Three pixels are left free so that neighbouring cells stay apart, but a cell keeps at
          // least one pixel.
          const QRect cell(cl, ct, std::max(1, l - 3), std::max(1, l - 3));
          // Empty, ordinary and control cells look alike in both maps. A regulated cell is
          // coloured in one map only, code 2 on the left and code 1 on the right, and its twin is
          // left unpainted.
          if (code == -1 || code == 0 || code == 3) {
            const QColor c = code == 3 ? blue : QColor(Qt::white);
            p.fillRect(cell, c);
            p.fillRect(cell.translated(dx, 0), c);
          } else if (code == 2) {
            p.fillRect(cell, green);
          } else if (code == 1) {
            p.fillRect(cell.translated(dx, 0), red);
          }
        }
    }
  const int mapWidth = columns * (columnCells + 1) * l, mapHeight = rows * (rowCells + 1) * l;
  p.save();
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::black, 1));
  p.drawRect(left - 1, topMap - 1, mapWidth, mapHeight);
  p.drawRect(left - 1 + dx, topMap - 1, mapWidth, mapHeight);
  p.restore();
  // The titles in a font of their own; the legend in the font current on the page.
  const unsigned pageFont = r.ReportFontFlags();
  r.SelectReportFont(0x20204);
  p.drawText(QRect(left, topMap - 100, right - left, 80), Qt::AlignLeft | Qt::AlignVCenter, "Expression Location Map");
  p.drawText(QRect(left, topMap - 60, mapWidth, 60), Qt::AlignCenter, "Cy3");
  p.drawText(QRect(left + dx, topMap - 60, mapWidth, 60), Qt::AlignCenter, "Cy5");
  // Goes back to the font from before the titles, with a fixed choice in case none had been
  // selected on this page.
  r.SelectReportFont(pageFont ? pageFont : 0x20104);
  int y = topMap + mapHeight + l + 80;
  const std::pair<const char*, QColor> legend[3] = {{"balanced differential expression > 1.7 ", green},
                                                    {"balanced differential expression < -1.7", red},
                                                    {"controls", blue}};
  // Each entry clears its background before the text goes on, then adds a colour square as high as
  // the line.
  for (const auto& [text, colour] : legend) {
    const int h = r.TextHeight(text);
    p.fillRect(QRect(left + 70, y, r.TextWidth(text), h), Qt::white);
    r.DrawTabbedText(left + 70, y, text);
    p.fillRect(QRect(left, y, h, h), colour);
    y += h + 15;
  }
  return 1;
}

namespace {
// Positions in page pixels, shared by the headings and the rows so that both move together. Places
// 1 to 4 hold averages with deviations, 5 and 6 the STB values, 7 the balance coefficient, 8 and 9
// the carryover.
constexpr int kColumns[10] = {0, 550, 850, 1320, 1550, 1950, 2090, 2400, 2750, 2950};

// y is passed by reference and leaves 116 pixels lower, where the first row of values goes.
void DrawStatisticsHeadings(QcReport& r, int left, int& y) {
  r.SelectReportFont(0x10201);
  r.DrawTabbedText(750, y, "Signal");
  r.DrawTabbedText(1400, y, "Background");
  r.DrawTabbedText(2000, y, "STB");
  r.DrawTabbedText(2350, y, "Bal Coeff");
  r.DrawTabbedText(2800, y, "Carryover");
  y += 50;
  const int cy3[] = {1, 3, 5, 8}, cy5[] = {2, 4, 6, 9};
  for (int c : cy3) r.DrawTabbedText(c == 0 ? left : kColumns[c], y, "Cy3");
  for (int c : cy5) r.DrawTabbedText(kColumns[c], y, "Cy5");
  for (int c : {1, 2, 3, 4}) r.DrawTabbedText(kColumns[c] + 80, y, "(\xCF\x83)");
  y += 66;
}
}  // namespace

// Draws the records first to last, both included, and cuts the range at the end of the list. With
// results it puts the whole-slide summary on top, which moves the rows down by 400 pixels.
void DrawArrayStatistics(QcReport& r, const std::vector<AryStatRow>& records, int left, int top, int first, int last,
                         const QcResults* results) {
  if (records.empty() || first >= static_cast<int>(records.size())) return;
  const QFont saved = r.Painter()->font();
  int y = top;
  r.SelectReportFont(0x20204);
  r.DrawTabbedText(left, y, "Array Statistics ");
  if (results) {
    const QcFigures& f = results->figures;
    y += 50;
    r.SelectReportFont(0x10201);
    r.DrawTabbedText(550, y, "Cy3");
    r.DrawTabbedText(950, y, "Cy5");
    y += 50;
    r.SelectReportFont(0x10101);
    // Writes one line of the summary without moving y; the steps between the calls do that.
    auto row = [&](const char* name, const std::string& a, const std::string& b) {
      r.DrawTabbedText(left, y, name);
      r.DrawTabbedText(550, y, a);
      r.DrawTabbedText(950, y, b);
    };
    row("Range Min ", Printf("%d", f.P1RangeMin), Printf("%d", f.P2RangeMin));
    y += 50;
    row("Range Max ", Printf("%d", f.P1RangeMax), Printf("%d", f.P2RangeMax));
    y += 50;
    // The range in powers of two, with the plain difference in brackets: 100 to 6400 prints as 6.0
    // (6300).
    auto dyn = [](int lo, int hi) {
      return Printf("%.1f (%d) ", std::log2(static_cast<double>(hi)) - std::log2(static_cast<double>(lo)), hi - lo);
    };
    row("Dynamic Range ", dyn(f.P1RangeMin, f.P1RangeMax), dyn(f.P2RangeMin, f.P2RangeMax));
    y += 50;
    row("Passed Elements ", Printf("%i ", f.ElmsPass1), Printf("%i ", f.ElmsPass2));
    r.DrawTabbedText(1350, y, Printf("Both: %i ", f.ElmsPass1and2));
    y += 50;
    r.DrawTabbedText(left, y, "Raw Yeast Bal Coeff ");
    r.DrawTabbedText(1350, y, Printf("%.2f ", results->RawBalCoeffYeast));
    y += 100;
    DrawStatisticsHeadings(r, left, y);
    r.SelectReportFont(0x10101);
    r.DrawTabbedText(left, y, "Entire Array");
    r.DrawTabbedText(kColumns[1], y, Printf("%i   (%.1f)", f.P1AveFg, f.P1StdDevFg));
    r.DrawTabbedText(kColumns[2], y, Printf("%i   (%.1f)", f.P2AveFg, f.P2StdDevFg));
    r.DrawTabbedText(kColumns[3], y, Printf("%i   (%.1f)", f.P1AveBg, f.P1StdDevBg));
    r.DrawTabbedText(kColumns[4], y, Printf("%i   (%.1f)", f.P2AveBg, f.P2StdDevBg));
    r.DrawTabbedText(kColumns[5], y, Printf("%.2f", f.P1StoB));
    r.DrawTabbedText(kColumns[6], y, Printf("%.2f", f.P2StoB));
    r.DrawTabbedText(kColumns[7], y, Printf("%.2f", f.BalCoeff));
    y += 50;
  } else {
    y += 50;
    DrawStatisticsHeadings(r, left, y);
  }
  r.SelectReportFont(0x10101);
  for (int i = first; i <= last && i < static_cast<int>(records.size()); ++i, y += 50) {
    const AryStatRow& a = records[i];
    r.DrawTabbedText(left, y, Printf("Subarray  %2i", a.AryIndex));
    r.DrawTabbedText(kColumns[1], y, Printf("%i   (%.1f)", a.P1AveFg, a.P1StdDevFg));
    r.DrawTabbedText(kColumns[2], y, Printf("%i   (%.1f)", a.P2AveFg, a.P2StdDevFg));
    r.DrawTabbedText(kColumns[3], y, Printf("%i   (%.1f)", a.P1AveBg, a.P1StdDevBg));
    r.DrawTabbedText(kColumns[4], y, Printf("%i   (%.1f)", a.P2AveBg, a.P2StdDevBg));
    r.DrawTabbedText(kColumns[5], y, Printf("%.2f", a.P1StoB));
    r.DrawTabbedText(kColumns[6], y, Printf("%.2f", a.P2StoB));
    r.DrawTabbedText(kColumns[7], y, Printf("%.2f", a.BalCoeff));
    r.DrawTabbedText(kColumns[8], y, Printf("%.4f", a.P1Carryover));
    r.DrawTabbedText(kColumns[9], y, Printf("%.4f", a.P2Carryover));
  }
  // The caller's font comes back, so text written after the table does not inherit the small one.
  r.Painter()->setFont(saved);
}

// Works out how many rows a page takes from the height of the row font. No records, or too little
// height for the fixed part, leaves both results at 0, which the caller has to test before
// dividing its work into pages.
void CountStatisticsRows(QcReport& r, const std::vector<AryStatRow>& records, int availableHeight, int& pages,
                         int& rows) {
  pages = rows = 0;
  if (records.empty()) return;
  r.SelectReportFont(0x10101);
  const int f = r.TextHeight("Bkg:s  ");
  if (f <= 0 || 21 * f >= availableHeight) return;
  // The fixed part takes 21 line heights and a row one and a half. With a height of 50 and 2000
  // available the loop ends at 13, the first n for which 1050 + 75 * n is no longer below 2000.
  int n = 1;
  while (f + 20 * f + static_cast<int>(1.5 * f * n) < availableHeight) ++n;
  rows = n;
  // Rounds up after adding eight rows for the summary: 40 records at 13 rows give (40 + 8 + 12) /
  // 13 = 4 pages.
  pages = (static_cast<int>(records.size()) + 8 + rows - 1) / rows;
}

}  // namespace duroviv
