// The QC report as a PDF file, checked with the poppler tools.
#include <gtest/gtest.h>

#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Progress.h"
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

// Last: a cancel stays for the rest of the process.
TEST_F(QcReport, CancelLeavesNoFile) {
  Modes().unattended = false;
  QTimer::singleShot(0, [] {
    if (PrintStatusWindow()) arrabel::testing::ClickOn(*PrintStatusWindow(), platform::IDCANCEL);
  });
  EXPECT_EQ(PrintQcReport(), 0);
  EXPECT_FALSE(fs::exists(Pdf()));
}

}  // namespace
}  // namespace duroviv::report_pdf
