#pragma once
// The QC report of an analysed slide as a PDF file: the array image, the
// control plate, the statistics, the signal graphs and the expression
// location map, each page under a header naming the slide. The whole
// report goes to <root>/QC/QC<barcode>.pdf; single pages can be printed
// into a document opened by name.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imageanalysis/duroviv/QcCalc.h"

class QPainter;
class QRect;

namespace platform::ui {
class PageDevice;
}

namespace duroviv {

// The PDF printer: 0 ready (also when already), 1 it cannot be created
// (no application object for the fonts), 2 it cannot be set up.
int InitPdfPrinter();
int ReleasePdfPrinter();

// Font flag words: face, weight, style and size of a point font.
enum ReportFontFlags : unsigned {
  kCourier = 0x1,
  kTimes = 0x2,
  kArial = 0x4,
  kSymbol = 0x8,
  kNormal = 0x100,
  kBold = 0x200,
  kItalic = 0x400,
  kUnderline = 0x800,
  kSize8 = 0x10000,
  kSize10 = 0x20000,
  kSize12 = 0x40000,
  kSize14 = 0x80000,
};

class QcReport {
 public:
  static QcReport& Instance();

  // The whole report from the QC records; 1 written, 0 failed or cancelled
  // (no file then).
  int PrintFullReport(const KivQcInfo& info, const QcResults& results);
  int OpenReportDocument(const std::string& fullPath);
  int CloseReportDocument();
  int PrintArrayImagePage();
  int PrintControlPlatePage();
  int PrintStatisticsPages();
  int PrintGraphPage();
  int PrintLocationMapPage();
  bool DrawLocationMapBody();

  // Drawing on the page, in device pixels.
  int SelectReportFont(unsigned flags);
  // The flags of the font selected last (0 before any).
  unsigned ReportFontFlags() const { return fontFlags_; }
  // Draws text with its top-left corner at (x, y), tabs to the tab stops
  // measured from x; the text's width and height.
  std::pair<int, int> DrawTabbedText(int x, int y, const std::string& text);
  void SetTabStops(std::vector<int> positions) { tabStops_ = std::move(positions); }
  int TextHeight(const std::string& text);
  int TextWidth(const std::string& text);
  void UpdatePageMetrics();
  int DrawPageHeader();
  void DrawChiSquareStatement(int left, int top, int right, int bottom, double chiPositive, double chiNegative,
                              int positive, int negative, int subarrays);

  QPainter* Painter() const { return painter_; }
  int bodyLeft = 0, bodyTop = 0, bodyWidth = 0, bodyHeight = 0;
  int horzRes = 0, vertRes = 0, logPixelsX = 0, logPixelsY = 0;
  int originX = 0, originY = 0, printableWidth = 0, printableHeight = 0;
  float marginTop = 0.4f, marginLeft = 0.4f, marginRight = 0.4f, marginBottom = 0.4f;
  KivQcInfo info;
  QcResults results;
  bool documentOpen = false;
  int pageNumber = 0;

 private:
  QcReport() = default;
  bool Begin(const std::string& path);
  bool StartPage();
  void EndDocument(bool keep);
  bool Cancelled();

  std::unique_ptr<platform::ui::PageDevice> device_;
  QPainter* painter_ = nullptr;
  unsigned fontFlags_ = 0;
  std::vector<int> tabStops_;
  bool firstPage_ = true;
};

// The report of the last QC calculation; 1 written.
int PrintQcReport();
// The waits while an existing report file goes away in remote runs (thirty
// of one second each); tests replace it.
std::function<void()>& RemovalWait();
// The number of pages of a whole report with n statistics records.
int ReportPageCount(int records);

// The page bodies.
int DrawArrayImage(QcReport& report);
int DrawControlPlateImage(QcReport& report);
// The pictures of the 96 control wells of the slide's .par file into the
// two boxes (device pixels); a well whose pictures cannot be read stays white.
int DrawControlWells(QcReport& report, const QRect& cy3Box, const QRect& cy5Box);
// The channel balancing's coefficient, threshold and significance rows.
void DrawBalancingTables(QcReport& report);
int DrawSignalGraphs(QcReport& report);
int DrawLocationMap(const tallyon::vector2d<tallyon::vector2d<int>>& grid, int rowCells, int columnCells, int left,
                    int top, int right, int bottom, QcReport& report);
void DrawArrayStatistics(QcReport& report, const std::vector<AryStatRow>& records, int left, int top, int first,
                         int last, const QcResults* results);
// Rows per page and pages for the statistics printed on their own; both 0
// when the list is empty or a page holds fewer than 21 lines.
void CountStatisticsRows(QcReport& report, const std::vector<AryStatRow>& records, int availableHeight, int& pages,
                         int& rows);

}  // namespace duroviv
