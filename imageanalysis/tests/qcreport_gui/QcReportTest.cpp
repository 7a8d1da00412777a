// The QC report as a PDF file, checked with the poppler tools.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Balance.h"
#include "imageanalysis/duroviv/ParFile.h"
#include "imageanalysis/duroviv/Progress.h"
#include "imageanalysis/duroviv/QcGraphs.h"
#include "imageanalysis/duroviv/QcPdf.h"
#include "imageanalysis/duroviv/Services.h"
#include "platform/ui/Dialog.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace duroviv::report_pdf {
namespace {

namespace fs = std::filesystem;

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

// The page count that pdfinfo reads.
int Pages(const std::string& pdf) {
  const std::string info = Output("pdfinfo '" + pdf + "'");
  const auto at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

class QcReport : public testing::Test {
 protected:
  void SetUp() override {
    Modes() = RunModes();
    Modes().unattended = true;
    root_ = fs::temp_directory_path() / ("qcreport-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    RunConfig().rootDir = root_.string();
    QcResults& q = Qc();
    q = QcResults();
    q.info.barcode = "K1";
    q.info.analysisDate = "12/16/26";
    q.info.batchBarcode = "BA1";
    q.info.probe1Name = "liver";
    q.ControlPlateFound = 1;
    QcThreshold t;
    t.Param = "Cy3 Frag6", t.DisplayName = "Cy3 Frag6", t.HiThresh = 100, t.Value = 10.26f, t.Prec = 1;
    q.thresholds.entries.push_back(t);
    Records(48);
    // A 2 x 2 layout of 5 x 5 elements: 20 positively and 2 negatively regulated.
    auto& grid = ExpressionLocationGrid();
    tallyon::resize(grid, 2, 2, 5, 5, 0);
    for (int k = 0; k < 20; ++k) grid[k / 10 % 2][k % 2][k % 5][k / 5] = 2;
    grid[1][1][4][4] = 1, grid[0][0][4][4] = 3;
    q.nChiSquare1 = 20, q.nChiSquare2 = 1, q.ChiSquare1 = 0.5, q.ChiSquare2 = 0.5;
    Analysis().elements.assign(300, ElementMeasurement());
    for (int i = 0; i < 300; ++i)
      Analysis().elements[i].fgMean1 = 100 + 37 * i, Analysis().elements[i].fgMean2 = 80 + 41 * i;
  }
  void TearDown() override {
    fs::remove_all(root_);
    ExpressionLocationGrid() = {};
    Analysis().elements.clear();
  }
  static void Records(int n) {
    Qc().arrays.clear();
    for (int i = 0; i < n; ++i) {
      AryStatRow r;
      r.AryIndex = i + 1, r.P1AveFg = 1000 + i;
      Qc().arrays.push_back(r);
    }
  }
  std::string Pdf() const { return (root_ / "QC" / "QCK1.pdf").string(); }
  fs::path root_;
};

TEST_F(QcReport, WholeReportPages) {
  EXPECT_EQ(ReportPageCount(0), 4);
  EXPECT_EQ(ReportPageCount(26), 5);
  EXPECT_EQ(ReportPageCount(27), 6);
  EXPECT_EQ(ReportPageCount(60), 6);
  EXPECT_EQ(ReportPageCount(61), 7);

  ASSERT_EQ(PrintQcReport(), 1);
  ASSERT_TRUE(fs::exists(Pdf()));
  const std::string info = Output("pdfinfo '" + Pdf() + "'");
  EXPECT_EQ(Pages(Pdf()), 6);
  EXPECT_NE(info.find("792 x 612 pts"), std::string::npos) << info;
  const std::string text = Output("pdftotext -layout '" + Pdf() + "' -");
  for (const char* expected : {"Analysis Date:", "Array Statistics", "Expression Location Map", "No customer name",
                               "Not enough points to calculate X2", "1047", "Entire Array", "Element Signal Histogram",
                               "Ratio Controls", "Cy3 Frag6"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  const fs::path out = fs::path(QC_TEST_OUTPUT);
  fs::create_directories(out);
  EXPECT_EQ(std::system(("pdftoppm -r 40 -png '" + Pdf() + "' '" + (out / "qcreport-page").string() + "'").c_str()), 0);
  EXPECT_TRUE(fs::exists(out / "qcreport-page-1.png") || fs::exists(out / "qcreport-page-01.png"));
}

TEST_F(QcReport, StatusCountsThePagesPrinted) {
  Records(26);
  std::string seen;
  QTimer::singleShot(0, [&] {
    if (PrintStatusWindow()) seen = PrintStatusWindow()->ItemText(1226);
  });
  ASSERT_EQ(PrintQcReport(), 1);
  EXPECT_EQ(seen, "Printing Page 1 of 5");
  EXPECT_EQ(Pages(Pdf()), 5);

  // An unusable barcode writes nothing.
  Qc().info.barcode = "../K1";
  EXPECT_EQ(PrintQcReport(), 0);
  EXPECT_FALSE(fs::exists(root_ / "K1.pdf"));
}

TEST_F(QcReport, SinglePagesIntoADocument) {
  duroviv::QcReport& report = duroviv::QcReport::Instance();
  const std::string path = (root_ / "single" / "pages.pdf").string();
  ASSERT_EQ(report.OpenReportDocument(path), 1);
  EXPECT_EQ(report.PrintArrayImagePage(), 1);
  EXPECT_EQ(report.PrintLocationMapPage(), 1);
  EXPECT_EQ(report.CloseReportDocument(), 1);
  EXPECT_EQ(Pages(path), 2);
  const std::string text = Output("pdftotext '" + path + "' -");
  EXPECT_NE(text.find("Array Image"), std::string::npos);
  EXPECT_NE(text.find("Expression Location Map"), std::string::npos);
}

TEST_F(QcReport, RemoteRunRemovesAnOldReportFirst) {
  fs::create_directories(root_ / "QC");
  {
    std::FILE* f = std::fopen(Pdf().c_str(), "w");
    std::fputs("old", f);
    std::fclose(f);
  }
  int waits = 0;
  RemovalWait() = [&] { ++waits; };
  RunConfig().remote = true;
  EXPECT_EQ(PrintQcReport(), 1);
  RunConfig().remote = false;
  EXPECT_EQ(waits, 0);  // gone at the first test
  EXPECT_EQ(Pages(Pdf()), 6);
}

// Pixels of a page rendered at 50 dpi inside a rectangle of inches whose
// colour is not a grey (the pictures' pseudo colours, the logo).
int ColouredPixels(const std::string& pdf, int page, double left, double top, double right, double bottom) {
  const std::string base = pdf + "-raster";
  const std::string command = "pdftoppm -r 50 -png -f " + std::to_string(page) + " -l " + std::to_string(page) +
                              " -singlefile '" + pdf + "' '" + base + "'";
  if (std::system(command.c_str()) != 0) return -1;
  const QImage image(QString::fromStdString(base + ".png"));
  int n = 0;
  for (int y = static_cast<int>(top * 50); y < std::min(image.height(), static_cast<int>(bottom * 50)); ++y)
    for (int x = static_cast<int>(left * 50); x < std::min(image.width(), static_cast<int>(right * 50)); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - c.green()) > 30 || std::abs(c.green() - c.blue()) > 30) ++n;
    }
  return n;
}

TEST_F(QcReport, ControlWellPicturesFromTheParFile) {
  // 96 wells of 40-pixel pitch: each picture needs more than 2048 bytes.
  GridRecord grid;
  grid.geometry.NumAryHorz = grid.geometry.NumAryVert = 1;
  grid.geometry.NumElmHorz = 12, grid.geometry.NumElmVert = 8, grid.geometry.Border = 0;
  grid.grids.push_back({40, 40, 40 + 11 * 40, 40 + 7 * 40, 0, 0});
  Image16 ch1, ch2;
  ch1.Allocate(560, 400);
  ch2.Allocate(560, 400);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 560; ++x) {
      ch1.At(x, y) = static_cast<std::uint16_t>(200 + (x * 131 + y * 17) % 30000);
      ch2.At(x, y) = static_cast<std::uint16_t>(100 + (x * y) % 20000);
    }
  std::vector<ElementMeasurement> elements;
  for (int i = 0; i < 96; ++i) {
    ElementMeasurement e;
    e.row = i / 12, e.column = i % 12, e.elementIndex = i + 1, e.sample = i + 1;
    elements.push_back(e);
  }
  fs::create_directories(root_);
  const std::string par = (root_ / "K1.par").string();
  EmptyWellElements blanks;
  ASSERT_EQ(SavePar(par, blanks, {&elements, &grid, &ch1, &ch2}), 1);
  Analysis().elements = elements;
  Qc().info.parFile = par;
  Qc().ControlCount = 96;
  for (int w = 1; w <= 96; ++w) Qc().controlWells[w] = w - 1;

  duroviv::QcReport& report = duroviv::QcReport::Instance();
  auto page = [&](const std::string& path) {
    ASSERT_EQ(report.OpenReportDocument(path), 1);
    EXPECT_EQ(report.PrintControlPlatePage(), 1);
    EXPECT_EQ(report.CloseReportDocument(), 1);
  };
  const std::string wells = (root_ / "wells.pdf").string();
  page(wells);
  // The left half of the page below the header holds the coloured wells;
  // the logo colours the header's right end.
  EXPECT_GT(ColouredPixels(wells, 1, 0.4, 1.6, 5.5, 8.1), 500);
  EXPECT_GT(ColouredPixels(wells, 1, 8.0, 0.3, 10.7, 1.0), 50);
  const fs::path out = fs::path(QC_TEST_OUTPUT);
  fs::create_directories(out);
  EXPECT_EQ(
      std::system(
          ("pdftoppm -r 40 -png -singlefile '" + wells + "' '" + (out / "qcreport-wells").string() + "'").c_str()),
      0);

  // One well short of the plate: no pictures, the tables still.
  Qc().ControlCount = 95;
  const std::string none = (root_ / "nowells.pdf").string();
  page(none);
  EXPECT_EQ(ColouredPixels(none, 1, 0.4, 1.6, 5.5, 8.1), 0);
  EXPECT_NE(Output("pdftotext '" + none + "' -").find("Ratio Controls"), std::string::npos);
}

TEST_F(QcReport, BalancingTablesOnceCoefficientsExist) {
  BalanceFits& table = Balancing();
  table.Clear();
  for (int k = 0; k < 5; ++k) {
    BalanceFit f;
    f.coefficients.assign(10, 0.5f + k);
    f.coefficients[5] = 1.234f;
    f.second.assign(10, 2.0f);
    f.third.assign(10, 7.0f);
    table.fits.push_back(f);
  }
  table.subarrays = 4;
  ASSERT_EQ(PrintQcReport(), 1);
  const std::string text = Output("pdftotext -layout '" + Pdf() + "' -");
  for (const char* expected :
       {"Balancing Coefficients", "Thresholds", "Significance", "FgCy3-FgCy5", "+1.23e+00", "4.500", "BgCy5"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  EXPECT_EQ(text.find("not available yet"), std::string::npos);

  // Without coefficients the graph page printed alone says so.
  table.Clear();
  EXPECT_EQ(table.subarrays, 0);
  duroviv::QcReport& report = duroviv::QcReport::Instance();
  const std::string path = (root_ / "graph.pdf").string();
  ASSERT_EQ(report.OpenReportDocument(path), 1);
  EXPECT_EQ(report.PrintGraphPage(), 1);
  EXPECT_EQ(report.CloseReportDocument(), 1);
  EXPECT_NE(Output("pdftotext '" + path + "' -").find("Balancing Coefficients are not available yet"),
            std::string::npos);
}

// A slide of two subarrays has coefficients, but too few boxes for the
// report's tables.
TEST_F(QcReport, AFitOfTwoSubarraysPrintsNoCoefficientTables) {
  const std::vector<GridBox> boxes = {{100, 100, 210, 190, 0, 0}, {300, 100, 410, 190, 0, 0}};
  for (int count : {2, 4}) {
    SCOPED_TRACE(count);
    std::vector<GridBox> grids = boxes;
    if (count == 4) grids.insert(grids.end(), {{100, 300, 210, 390, 0, 0}, {300, 300, 410, 390, 0, 0}});
    std::vector<ElementMeasurement> elements;
    for (int s = 0; s < count; ++s)
      for (int i = 0; i < 120; ++i) {
        ElementMeasurement e;
        e.subarray = s, e.row = i / 12, e.column = i % 12;
        e.fgMean1 = 1000 + 40 * s + 3 * i, e.fgMean2 = 900 + 7 * i, e.bg1 = 100 + i % 9, e.bg2 = 90 + s;
        elements.push_back(e);
      }
    BalanceFits& table = Balancing();
    table.Clear();
    ASSERT_EQ(VerlanBalancing(elements, grids, 12, 10, table, 0), 0);
    ASSERT_EQ(table.fits.size(), 5u);
    duroviv::QcReport& report = duroviv::QcReport::Instance();
    const std::string path = (root_ / ("graph" + std::to_string(count) + ".pdf")).string();
    ASSERT_EQ(report.OpenReportDocument(path), 1);
    EXPECT_EQ(report.PrintGraphPage(), 1);
    EXPECT_EQ(report.CloseReportDocument(), 1);
    const std::string page = Output("pdftotext -layout '" + path + "' -");
    EXPECT_EQ(page.find("Balancing Coefficients are not available yet") != std::string::npos, count == 2);
    // The whole report prints the tables of four subarrays only.
    ASSERT_EQ(PrintQcReport(), 1);
    const std::string whole = Output("pdftotext -layout '" + Pdf() + "' -");
    EXPECT_EQ(whole.find("FgCy3-FgCy5") != std::string::npos, count == 4);
    EXPECT_EQ(whole.find("Significance") != std::string::npos, count == 4);
  }
  Balancing().Clear();
}

// A cancel abandons the print job of its own report only: the report's
// result and its progress stage go on, and the next one prints whole.
TEST_F(QcReport, CancelLeavesNoFileAndTheNextReportPrints) {
  Modes().unattended = false;
  ProgressDialog& progress = ProgressDialog::Instance();
  progress.OpenProgress(kStageCount);
  ASSERT_NE(progress.Window(), nullptr);
  const int qcRow = kStagePictures[kQcRow];
  progress.SetStageState(qcRow, kWaiting);
  QTimer::singleShot(0, [] {
    if (PrintStatusWindow()) arrabel::testing::ClickOn(*PrintStatusWindow(), platform::IDCANCEL);
  });
  EXPECT_EQ(PrintQcReport(), 1);
  EXPECT_FALSE(fs::exists(Pdf()));
  EXPECT_EQ(progress.StateOf(qcRow), kDone);
  progress.SetStageState(qcRow, kWaiting);
  EXPECT_EQ(PrintQcReport(), 1);
  EXPECT_EQ(Pages(Pdf()), 6);
  EXPECT_EQ(progress.StateOf(qcRow), kDone);

  // The single pages' document marks the stage done when it is closed.
  progress.SetStageState(qcRow, kWaiting);
  duroviv::QcReport& report = duroviv::QcReport::Instance();
  ASSERT_EQ(report.OpenReportDocument((root_ / "one.pdf").string()), 1);
  EXPECT_EQ(report.PrintArrayImagePage(), 1);
  EXPECT_EQ(progress.StateOf(qcRow), kWaiting);
  EXPECT_EQ(report.CloseReportDocument(), 1);
  EXPECT_EQ(progress.StateOf(qcRow), kDone);
  progress.CloseProgress();
}

// The map's legend is printed in the font current on the page, the
// header's Times 8, not in the titles' font.
TEST_F(QcReport, TheMapLegendKeepsThePagesFont) {
  duroviv::QcReport& report = duroviv::QcReport::Instance();
  const std::string path = (root_ / "single" / "map.pdf").string();
  ASSERT_EQ(report.OpenReportDocument(path), 1);
  EXPECT_EQ(report.PrintLocationMapPage(), 1);
  EXPECT_EQ(report.CloseReportDocument(), 1);
  const std::string boxes = Output("pdftotext -bbox '" + path + "' -");
  // The height of a word's box: <word xMin=".." yMin=".." xMax=".." yMax="..">text</word>.
  const auto height = [&](const std::string& word) {
    const std::size_t at = boxes.find(">" + word + "<");
    if (at == std::string::npos) return -1.0;
    const std::size_t open = boxes.rfind("<word", at);
    const double yMin = std::atof(boxes.c_str() + boxes.find("yMin=\"", open) + 6);
    const double yMax = std::atof(boxes.c_str() + boxes.find("yMax=\"", open) + 6);
    return yMax - yMin;
  };
  const double header = height("Analysis"), legend = height("controls"), title = height("Cy3");
  ASSERT_GT(header, 0) << boxes;
  ASSERT_GT(legend, 0) << boxes;
  ASSERT_GT(title, 0) << boxes;
  EXPECT_NEAR(legend, header, 0.05);
  EXPECT_GT(title, header + 0.5);
}

// Statistics pages printed on their own hold only the rows that fit above
// the bottom margin, and every record is printed.
TEST_F(QcReport, SingleStatisticsPagesCutNoRow) {
  Records(150);
  duroviv::QcReport& report = duroviv::QcReport::Instance();
  const std::string path = (root_ / "single" / "stats.pdf").string();
  ASSERT_EQ(report.OpenReportDocument(path), 1);
  EXPECT_EQ(report.PrintStatisticsPages(), 1);
  EXPECT_EQ(report.CloseReportDocument(), 1);
  ASSERT_GT(Pages(path), 1);
  // Words with their boxes: <word xMin=".." yMin=".." xMax=".." yMax="..">text</word>.
  const std::string boxes = Output("pdftotext -bbox '" + path + "' -");
  std::set<int> seen;
  int cut = 0;
  for (std::size_t at = boxes.find(">Subarray<"); at != std::string::npos; at = boxes.find(">Subarray<", at + 1)) {
    const std::size_t open = boxes.rfind("<word", at);
    const double yMax = std::atof(boxes.c_str() + boxes.find("yMax=\"", open) + 6);
    // 612 points high with a margin of 0.4 inch.
    if (yMax > 612 - 28.8) ++cut;
    const std::size_t next = boxes.find(">", boxes.find("<word", at)) + 1;
    seen.insert(std::atoi(boxes.c_str() + next));
  }
  EXPECT_EQ(cut, 0);
  EXPECT_EQ(seen.size(), 150u);
}

// The scatter plot's axis numbers on the graph page are drawn whole: the
// words pdftotext reads in the plot's place are the labels of both axes,
// low to high in five steps, each twice, and no "..." among them. The
// ranges follow the rounding to the leading digit: minima 80 and 37 give
// 80 and 30; maxima 20000 (12339 rounded up), 70000 (65535) and 300000
// (65000 times a calibration of 4).
TEST_F(QcReport, TheScatterAxisNumbersAreDrawnWhole) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> values;  // empty: the fixture's
    double calibration;
    int low, high;
  };
  const Case cases[] = {
      {"fixture", {}, 1.0, 80, 20000},
      {"full scale", {{37, 120}, {41000, 65535}, {900, 800}}, 1.0, 30, 70000},
      {"calibrated", {{100, 65000}, {2000, 3000}}, 4.0, 100, 300000},
  };
  const double calibration = ChannelCalibrationFactor();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.values.empty()) {
      Analysis().elements.assign(c.values.size(), ElementMeasurement());
      for (std::size_t i = 0; i < c.values.size(); ++i)
        Analysis().elements[i].fgMean1 = c.values[i].first, Analysis().elements[i].fgMean2 = c.values[i].second;
    }
    ChannelCalibrationFactor() = c.calibration;
    duroviv::QcReport& report = duroviv::QcReport::Instance();
    const std::string path = (root_ / (std::string("graph-") + std::to_string(c.high) + ".pdf")).string();
    ASSERT_EQ(report.OpenReportDocument(path), 1);
    EXPECT_EQ(report.PrintGraphPage(), 1);
    EXPECT_EQ(report.CloseReportDocument(), 1);
    // The plot lies 0.5 to 4.5 inches from the left and 2 to 5 inches from
    // the top: 36 to 324 and 144 to 360 points.
    const std::string boxes = Output("pdftotext -bbox '" + path + "' -");
    std::multiset<std::string> numbers;
    std::vector<std::string> elided;
    for (std::size_t at = boxes.find("<word "); at != std::string::npos; at = boxes.find("<word ", at + 1)) {
      auto field = [&](const char* name) {
        return std::atof(boxes.c_str() + boxes.find(name, at) + std::strlen(name));
      };
      const double x = field("xMin=\""), y = field("yMin=\"");
      const std::size_t open = boxes.find('>', at) + 1;
      const std::string word = boxes.substr(open, boxes.find('<', open) - open);
      if (x < 36 || x > 324 || y < 144 || y > 360) continue;
      if (word.find("...") != std::string::npos || word.find("\u2026") != std::string::npos) elided.push_back(word);
      if (word.find_first_not_of("0123456789") == std::string::npos) numbers.insert(word);
    }
    EXPECT_EQ(elided, std::vector<std::string>{});
    std::multiset<std::string> labels;
    for (int i = 0; i <= 5; ++i) {
      const std::string label = std::to_string(std::lround(c.low + i * (c.high - c.low) / 5.0));
      labels.insert(label), labels.insert(label);
    }
    EXPECT_EQ(numbers, labels);
  }
  ChannelCalibrationFactor() = calibration;
}

// A location map that cannot be drawn aborts its page and the report.
TEST_F(QcReport, AFailedLocationMapAbortsItsPage) {
  ExpressionLocationGrid() = {};
  EXPECT_EQ(PrintQcReport(), 0);
  EXPECT_FALSE(fs::exists(Pdf()));
  duroviv::QcReport& report = duroviv::QcReport::Instance();
  const std::string path = (root_ / "single" / "map.pdf").string();
  ASSERT_EQ(report.OpenReportDocument(path), 1);
  EXPECT_EQ(report.PrintLocationMapPage(), 0);
  EXPECT_FALSE(report.documentOpen);
}

}  // namespace
}  // namespace duroviv::report_pdf
