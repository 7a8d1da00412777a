// Scanning and analysis of the hybridized slide: the workstation's scanner
// set up in the utilities window, the slide scanned from its imaging window
// (the scanner program makes its recordings with SampleScans, as the set-up
// of the sample installation does), and the slide analysed by the automatic
// analysis of the utilities window, which starts the analysis program itself
// hidden and reads its exit code. Afterwards the slide's elements, result
// files, quality rows and quality report are where the later steps read them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/Panelry.h"
#include "dialogs/panelry/scanning/ImageAnalysis.h"
#include "dialogs/panelry/scanning/Scanner.h"
#include "dialogs/panelry/slides/Slides.h"
#include "dialogs/tests/scan/ScanFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "dialogs/tests/support/ServerClock.h"
#include "mainprogram/MainWindow.h"
#include "mainprogram/UtilitiesWindow.h"
#include "mainprogram/tests/sample/SampleSetUp.h"
#include "mainprogram/tests/wholepath/WholePath.h"
#include "mainprogram/tests/wholepath/production_support.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace wholepath {
namespace {

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using arrabel::testing::ChooserScript;
using arrabel::testing::PumpUntil;
using panelry_test::ExpectStampedBetween;
using panelry_test::ServerDateTime;
using platform::ui::Dialog;
using scan_test::Sql;
using Call = std::vector<std::string>;

constexpr const char* kScannerName = "Lab scanner 1";
const std::string kScannerConfiguration = "SOFTWARE\\BRONTEL\\Scanner Configuration\\";

// The slide with its batch's layout and plates, as the database holds them.
struct Slide {
  std::string id, barcode, batchId, batchBarcode;
  int arraysAcross = 0, arraysDown = 0, elementsAcross = 0, elementsDown = 0;
  std::vector<std::string> plates;
  int Elements() const { return arraysAcross * arraysDown * elementsAcross * elementsDown; }
};

std::vector<std::string> Fields(const std::string& row) {
  std::vector<std::string> fields;
  std::istringstream in(row);
  for (std::string field; std::getline(in, field, '|');) fields.push_back(field);
  return fields;
}

Slide ReadSlide(const std::string& schema, const std::string& barcode) {
  Slide s;
  const std::vector<std::string> f =
      Fields(Sql("SELECT k.NumericID, k.Barcode, b.NumericID, trim(b.Barcode), b.TipCols * b.ColsOfArrays, b.TipRows * "
                 "b.RowsOfArrays, b.ColsPerArray, b.RowsPerArray FROM " +
                 schema + ".tblKIV k JOIN " + schema + ".tblBatch b ON b.NumericID = k.BatchID WHERE k.Barcode = '" +
                 barcode + "'"));
  if (f.size() != 8) return s;
  s.id = f[0], s.barcode = f[1], s.batchId = f[2], s.batchBarcode = f[3];
  s.arraysAcross = std::atoi(f[4].c_str()), s.arraysDown = std::atoi(f[5].c_str());
  s.elementsAcross = std::atoi(f[6].c_str()), s.elementsDown = std::atoi(f[7].c_str());
  std::istringstream plates(Sql("SELECT p.Barcode FROM " + schema + ".tblBatchDtls d JOIN " + schema +
                                ".tblPlate p ON p.NumericID = d.PlateID WHERE d.BatchID = " + s.batchId +
                                " ORDER BY d.PlateIndex"));
  for (std::string plate; std::getline(plates, plate);) s.plates.push_back(plate);
  return s;
}

fs::path WorkFolder() {
  const fs::path folder = platform::TempDirectory() / "wholepath-analysis";
  fs::create_directories(folder);
  return folder;
}

// The workstation's scanner program, registered where the imaging window
// finds one ("KIVScan.exe"): it records its arguments and makes the slide's
// recordings with SampleScans in the data folder above the scan folder that
// it is handed, as the set-up of the sample installation makes them.
fs::path InstallScanner(const Slide& s, const fs::path& record) {
  const fs::path program = WorkFolder() / "KIVScan";
  std::ostringstream plates;
  for (const std::string& plate : s.plates) plates << " '" << plate << "'";
  std::ofstream(program) << "#!/bin/sh\n"
                         << "{ printf '%s\\n' \"$@\"; echo --end--; } >> '" << record.string() << "'\n"
                         << "[ \"$1\" = -path ] && [ \"$3\" = -kivid ] || exit 2\n"
                         << "scan=$(printf '%s' \"$2\" | tr '\\\\' '/')\nscan=${scan%/}\n"
                         << "exec '" << SAMPLE_SCANS_PROGRAM << "' \"${scan%/*}\" \"$4\" '" << s.batchBarcode << "' "
                         << s.arraysAcross << ' ' << s.arraysDown << ' ' << s.elementsAcross << ' ' << s.elementsDown
                         << ' ' << s.id << plates.str() << "\n";
  fs::permissions(program, fs::perms::owner_all);
  scan_test::SetMachineValue("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\KIVScan.exe", "",
                             program.string());
  return program;
}

// The analysis program behind a recorder that the dialog library finds in
// its place (the scan tests' recorder: it notes how it was started, then
// becomes the real program, so that the exit the dialog waits for is the
// real program's).
fs::path InstallAnalysisRecorder(const fs::path& record) {
  const fs::path folder = WorkFolder() / "analyser";
  fs::remove(record);
  scan_test::InstallAnalysisRecorder(folder, record, ANALYSIS_PROGRAM);
  return folder;
}

std::string ValueAfter(const Call& call, const std::string& key) {
  for (std::size_t i = 0; i + 1 < call.size(); ++i)
    if (call[i] == key) return call[i + 1];
  return "<none>";
}

// A file of the data folder as the system names it (case as it was given).
fs::path DataFile(const Site& site, const std::string& relative) {
  return platform::ResolvePath(site.dataFolder.string() + "\\" + relative);
}

tessaly::UtilitiesWindow* OpenUtilities() {
  tessaly::MainWindow* main = tessaly::GetMainWindow();
  if (!main || !arrabel::testing::ClickToolBoxItem(*main->SSMenuBar(), 0, "Utilities")) return nullptr;
  PumpUntil([] { return tessaly::GetUtilitiesWindow() != nullptr; });
  return tessaly::GetUtilitiesWindow();
}

// The user clicks the utilities window's laboratory tab.
void ShowLaboratoryTab(tessaly::UtilitiesWindow& utilities) {
  // A window of an earlier step may lie over the utilities window.
  production::BringForward(utilities);
  ASSERT_TRUE(arrabel::testing::ClickTab(*utilities.ssUtilities, tessaly::kTabLaboratory));
  EXPECT_EQ(utilities.ssUtilities->currentIndex(), tessaly::kTabLaboratory);
}

// The scanner's PMTs for the one scan type and its name, saved in the
// Scanner Setup window of the utilities window's laboratory tab.
void SetUpScanner(tessaly::UtilitiesWindow& utilities) {
  ShowLaboratoryTab(utilities);
  bool acted = false;
  panelry_test::OnNextModal([&](Dialog& d) {
    acted = true;
    EXPECT_EQ(d.Title(), "Scanner Setup");
    auto* grid = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_SCANNER_GRID);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetRows(), 1);
    EXPECT_EQ(grid->CellText(0, 0), "Two Colour");
    production::TypeIntoCell(*grid, 0, 1, "550");
    production::TypeIntoCell(*grid, 0, 2, "600");
    arrabel::testing::ClearByKeys(d, panelry::IDC_SCANNER_NAME);
    arrabel::testing::TypeInto(d, panelry::IDC_SCANNER_NAME, kScannerName);
    arrabel::testing::SaveScreenshot(d, "wholepath_scanner_setup");
    arrabel::testing::ClickOn(d, platform::IDOK);
  });
  QPushButton* button = utilities.Button("cmdScanner");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());
  const std::string before = panelry_test::ServerDate();
  arrabel::testing::ClickOn(*button);
  const std::string after = panelry_test::ServerDate();
  EXPECT_TRUE(acted);
  // Saving stamps the calibration with the server's day.
  EXPECT_THAT(scan_test::MachineValue(kScannerConfiguration + "Calibration", "Date"), ::testing::AnyOf(before, after));
  EXPECT_EQ(scan_test::MachineValue(kScannerConfiguration + "Two Colour", "PMT1"), "550");
  EXPECT_EQ(scan_test::MachineValue(kScannerConfiguration + "Two Colour", "PMT2"), "600");
  EXPECT_EQ(scan_test::MachineValue(kScannerConfiguration + "Scanner", "Scanner Name"), kScannerName);
}

// The slide scanned from its imaging window, opened by the slides window's
// Image button; the scan bookkeeping on the slide, its tracking row and its
// scan attributes.
void Scan(const Path& path, const Slide& s) {
  const fs::path record = WorkFolder() / "scanner-calls.txt";
  fs::remove(record);
  InstallScanner(s, record);
  const std::string folder = panelry::Config().scanDir;
  // A slide with recordings already (the sample's) is scanned again on Yes.
  const bool scannedBefore = panelry::ScanImagesExist(folder, s.barcode);

  ASSERT_EQ(KIVDialog(s.id.c_str(), nullptr), 1);
  auto* slides = dynamic_cast<panelry::CKivsDlg*>(hostrel::GetDlg(hostrel::SlidesSlot));
  ASSERT_NE(slides, nullptr);
  PumpUntil([&] { return slides->SelectedId() == s.id; });
  ASSERT_EQ(slides->SelectedId(), s.id);
  bool opened = false;
  std::vector<std::string> attributes;
  std::string scanBefore, scanAfter;
  panelry_test::OnNextModal([&](Dialog& d) {
    opened = true;
    EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_KIV), s.barcode);
    EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_SOFTWARE), "GenePix Ver. 1");
    EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_SCANNERNAME), kScannerName);
    // The slide's hybridization type leads to the scan type whose PMTs were set up.
    EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_SCANTYPE), "Two Colour") << "the slide's hybridization type";
    EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_PMT1), "550");
    EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_PMT2), "600");
    EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_TECHNICIAN).rfind("admin", 0), 0u)
        << d.ItemText(panelry::IDC_IMAGING_TECHNICIAN);
    EXPECT_TRUE(d.IsItemEnabled(panelry::IDC_IMAGING_SCAN));
    {
      BoxScript boxes;
      if (scannedBefore)
        boxes.Expect("This KIV has already been scanned.\nDo you want to scan KIV: " + s.barcode + " again?",
                     platform::IDYES);
      scanBefore = ServerDateTime();
      arrabel::testing::ClickOn(d, panelry::IDC_IMAGING_SCAN);
      scanAfter = ServerDateTime();
    }
    EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_STATUS), "");
    EXPECT_TRUE(d.isEnabled());
    auto* grid = d.ItemAs<hostrel::CSSDBGrid>(panelry::IDC_IMAGING_GRID);
    for (long r = 0; grid && r < grid->GetRows(); ++r)
      attributes.push_back(grid->CellText(r, 1) + (grid->CellText(r, 2).empty() ? " empty" : " set"));
    arrabel::testing::SaveScreenshot(d, "wholepath_imaging");
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  arrabel::testing::ClickOn(*slides, panelry::IDC_KIVS_IMAGE);
  ASSERT_TRUE(opened);
  // The slides window shows the slide's scan date once its imaging is done:
  // the server's day of the scan, month first.
  EXPECT_THAT(slides->ItemText(panelry::IDC_KIVS_SCANDATE),
              ::testing::AnyOf(scanBefore.substr(0, 10), scanAfter.substr(0, 10)));
  arrabel::testing::SaveScreenshot(*slides, "wholepath_slide_scanned");

  // The scanner got the imaging window's command line, and its recordings
  // lie where the analysis looks for them.
  EXPECT_EQ(scan_test::RecordedCalls(record), (std::vector<Call>{{"-path", folder, "-kivid", s.barcode}}));
  for (const char* file : {"_1.tif", "_2.tif"})
    EXPECT_TRUE(fs::is_regular_file(DataFile(path.a, "Scan\\" + s.barcode + file))) << file;
  EXPECT_TRUE(fs::is_regular_file(DataFile(path.a, "Analysis\\" + s.barcode + ".grd")));
  EXPECT_TRUE(fs::is_regular_file(DataFile(path.a, "Fab\\" + s.batchBarcode + ".pix")));

  const std::string schema = "cust" + path.a.customerId;
  EXPECT_EQ(Sql("SELECT ShipState || '|' || (ScanDate IS NOT NULL) || '|' || (AnalyzeDate IS NULL) FROM " + schema +
                ".tblKIV WHERE NumericID = " + s.id),
            "7|true|true");
  EXPECT_EQ(Sql("SELECT CurState || '|' || ReqState FROM kivproduction.tblKIVProdInfo WHERE CustomerID = '" +
                path.a.customerId + "' AND NumericID = " + s.id),
            "7|8");
  // The scan attributes, from the window and from the recordings' headers.
  const std::string recorded =
      Sql("SELECT string_agg(a.Name || '=' || CASE WHEN a.Name IN ('Scan Date', 'Technician') THEN CASE WHEN "
          "p.Value <> '' THEN 'set' ELSE 'empty' END ELSE p.Value END, '|' ORDER BY a.Name::text COLLATE \"C\") FROM "
          "kivproduction.tblKIVProcessing p JOIN kivproduction.tblAttributes a ON a.AttributeID = p.AttributeID "
          "WHERE a.StateID = 7 AND p.CustomerID = '" +
          path.a.customerId + "' AND p.NumericID = " + s.id);
  EXPECT_EQ(recorded, "PMT1=|PMT2=|Scan Date=set|Scanner Name=" + std::string(kScannerName) +
                          "|Technician=set|Wavelength 1=532|Wavelength 2=635");
  // The window lists the scan step's attributes as the step defines them,
  // refilled with the new values.
  EXPECT_EQ(attributes, (std::vector<std::string>{"Technician set", "Scan Date set"}));
  // The slide and its Scan Date attribute carry the server's time of the scan.
  ExpectStampedBetween(
      Sql("SELECT to_char(ScanDate, 'MM/DD/YYYY HH24:MI:SS') FROM " + schema + ".tblKIV WHERE NumericID = " + s.id),
      scanBefore, scanAfter);
  ExpectStampedBetween(Sql("SELECT p.Value FROM kivproduction.tblKIVProcessing p JOIN kivproduction.tblAttributes a "
                           "ON a.AttributeID = p.AttributeID WHERE a.StateID = 7 AND a.Name = 'Scan Date' AND "
                           "p.CustomerID = '" +
                           path.a.customerId + "' AND p.NumericID = " + s.id),
                       scanBefore, scanAfter);
}

// The slide analysed by the utilities window's automatic analysis over a
// list file naming it: the analysis program as the dialog library starts
// it, its log line, and the run's own log handed to the text editor.
void Analyse(const Path& path, const Slide& s, tessaly::UtilitiesWindow& utilities) {
  const fs::path list = WorkFolder() / "slides.txt";
  std::ofstream(list) << s.barcode << "\n";
  const fs::path opened = WorkFolder() / "editor-opened";
  const fs::path editor = WorkFolder() / "editor.sh";
  fs::remove(opened);
  std::ofstream(editor) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << ".part' && mv '" << opened.string()
                        << ".part' '" << opened.string() << "'\n";
  fs::permissions(editor, fs::perms::owner_all);
  const char* kept = std::getenv("ARRABEL_DESKTOP_OPENER");
  const std::string keptOpener = kept ? kept : "";
  setenv("ARRABEL_DESKTOP_OPENER", editor.c_str(), 1);
  // The analysis program that the dialog library finds beside the running program.
  const std::string program = panelry::AnalysisProgram().string();
  EXPECT_TRUE(fs::equivalent(program, ANALYSIS_PROGRAM)) << program;
  const fs::path runLog = platform::ArrabelRoot() / "log" / "duroviv.log";
  const std::string runLogBefore = sample_setup::ReadText(runLog);

  const fs::path record = WorkFolder() / "analyser-calls";
  const fs::path recorderFolder = InstallAnalysisRecorder(record);
  std::string analysedFrom, analysedTo;
  {
    ChooserScript choosers;
    choosers.Expect("", list.string());
    ShowLaboratoryTab(utilities);
    QPushButton* button = utilities.Button("cmdAutoAnalyze");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    arrabel::testing::SaveScreenshot(utilities, "wholepath_utilities_laboratory");
    // The click returns once the window has waited for the program's exit.
    panelry::SetAnalysisProgramFolder(recorderFolder);
    analysedFrom = ServerDateTime();
    arrabel::testing::ClickOn(*button);
    analysedTo = ServerDateTime();
    panelry::SetAnalysisProgramFolder({});
  }
  // The slide and its Image Processing Date carry the server's time of the run.
  const std::string schema = "cust" + path.a.customerId;
  ExpectStampedBetween(
      Sql("SELECT to_char(AnalyzeDate, 'MM/DD/YYYY HH24:MI:SS') FROM " + schema + ".tblKIV WHERE NumericID = " + s.id),
      analysedFrom, analysedTo);
  ExpectStampedBetween(Sql("SELECT p.Value FROM kivproduction.tblKIVProcessing p JOIN kivproduction.tblAttributes a "
                           "ON a.AttributeID = p.AttributeID WHERE a.StateID = 8 AND a.Name = 'Image Processing "
                           "Date' AND p.CustomerID = '" +
                           path.a.customerId + "' AND p.NumericID = " + s.id),
                       analysedFrom, analysedTo);

  // Started once, hidden, with the slide's command line, unattended.
  const std::vector<Call> calls = scan_test::RecordedCalls(record);
  ASSERT_EQ(calls.size(), 1u) << "the analysis program was not started once";
  const Call& call = calls.front();
  ASSERT_FALSE(call.empty());
  EXPECT_EQ(call.back(), "hidden=1");
  const panelry::Configuration& config = panelry::Config();
  const struct {
    const char* key;
    std::string value;
  } expected[] = {{"-RootDir", config.rootDir},
                  {"-ScanDir", config.scanDir},
                  {"-Kiv", s.barcode},
                  {"-Batch", s.batchBarcode},
                  {"-DataSource", config.dataSource},
                  {"-Database", path.a.database},
                  {"-KIVID", s.id},
                  {"-ElmHorz", std::to_string(s.elementsAcross)},
                  {"-ElmVert", std::to_string(s.elementsDown)},
                  {"-AryHorz", std::to_string(s.arraysAcross)},
                  {"-AryVert", std::to_string(s.arraysDown)},
                  {"-Mode", "1"},
                  {"-Alg", "D"}};
  for (const auto& e : expected) EXPECT_EQ(ValueAfter(call, e.key), e.value) << e.key;
  // Its exit code 0 is the run result 1, which it logs.
  const std::string runLogNow = sample_setup::ReadText(runLog);
  EXPECT_NE(runLogNow.find("Analysis of " + s.barcode + " ended with result 1.", runLogBefore.size()),
            std::string::npos)
      << runLogNow.substr(std::min(runLogBefore.size(), runLogNow.size()));

  // The run's log, opened in the text editor, counts the slide a success.
  PumpUntil([&] { return fs::exists(opened); }, std::chrono::seconds(20));
  const std::string logPath = sample_setup::ReadText(opened);
  const std::string log = sample_setup::ReadText(logPath);
  EXPECT_EQ(fs::path(logPath).filename(), "AutoAnalysis.log");
  EXPECT_NE(log.find("Success: " + s.barcode + " : "), std::string::npos) << log;
  EXPECT_NE(log.find("Analysis Completed: 1 of 1 KIV(s)"), std::string::npos) << log;
  if (keptOpener.empty())
    unsetenv("ARRABEL_DESKTOP_OPENER");
  else
    setenv("ARRABEL_DESKTOP_OPENER", keptOpener.c_str(), 1);
}

// What the results and the transfer read: the slide's row and elements, its
// tracking row, quality rows, result files and quality report.
void CheckAnalysed(Path& path, const Slide& s) {
  const std::string schema = "cust" + path.a.customerId;
  const std::string customer = "'" + path.a.customerId + "'";
  EXPECT_EQ(Sql("SELECT ShipState || '|' || (AnalyzeDate IS NOT NULL) || '|' || (CalibCoeff > 0) FROM " + schema +
                ".tblKIV WHERE NumericID = " + s.id),
            "8|true|true");
  EXPECT_EQ(Sql("SELECT CurState || '|' || Done || '|' || (Complete IS NOT NULL) FROM kivproduction.tblKIVProdInfo "
                "WHERE CustomerID = " +
                customer + " AND NumericID = " + s.id),
            "8|1|true");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblKIVProcessing p JOIN kivproduction.tblAttributes a ON "
                "a.AttributeID = p.AttributeID WHERE a.StateID = 8 AND a.Name = 'Image Processing Date' AND "
                "p.Value <> '' AND p.CustomerID = " +
                customer + " AND p.NumericID = " + s.id),
            "1");
  // One element a spot of the layout, each standing well above the
  // background in both channels, on the batch's plates.
  const std::string elements = std::to_string(s.Elements());
  EXPECT_EQ(Sql("SELECT count(*) || '|' || count(*) FILTER (WHERE P1Signal > 1000 AND P2Signal > 300) || '|' || "
                "count(DISTINCT Location) FROM " +
                schema + ".tblElement WHERE KivID = " + s.id),
            elements + "|" + elements + "|" + elements);
  EXPECT_EQ(Sql("SELECT count(*) FROM " + schema + ".tblElement e WHERE e.KivID = " + s.id +
                " AND NOT EXISTS (SELECT 1 FROM " + schema + ".tblBatchDtls d WHERE d.BatchID = " + s.batchId +
                " AND d.PlateID = e.PlateID)"),
            "0");
  // The quality rows: the slide's statistics, one row a subarray, and its
  // control figures only when the batch prints a control plate.
  const std::string where = " WHERE KivId = " + s.id + " AND CustomerId = " + customer;
  const std::string controls =
      Sql("SELECT count(*) > 0 FROM " + schema + ".tblBatchDtls d JOIN " + schema +
          ".tblPlate p ON p.NumericID = d.PlateID WHERE d.BatchID = " + s.batchId + " AND p.Class <> 0") == "t"
          ? "1"
          : "0";
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM kivstat.tblKivStat" + where + ") || '|' || (SELECT count(*) FROM " +
                "kivstat.tblAryStat" + where + ") || '|' || (SELECT count(*) FROM kivstat.tblKivParam" + where + ")"),
            "1|" + std::to_string(s.arraysAcross * s.arraysDown) + "|" + controls);
  EXPECT_EQ(Sql("SELECT Barcode FROM kivstat.tblKivStat" + where), s.barcode);

  // The element pictures (.par), values (.dat) and grids of the slide below
  // Analysis, and the batch's position file (.pix) below Fab, which the
  // element display and the transfer read.
  for (const std::string& name : {"Analysis\\" + s.barcode + ".par", "Analysis\\" + s.barcode + ".dat",
                                  "Analysis\\" + s.barcode + ".grd", "Fab\\" + s.batchBarcode + ".pix"}) {
    const fs::path file = DataFile(path.a, name);
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
    std::error_code ec;
    EXPECT_GT(fs::file_size(file, ec), 0u) << file;
  }
  const fs::path report = DataFile(path.a, "QC\\QC" + s.barcode + ".pdf");
  ASSERT_TRUE(fs::is_regular_file(report)) << report;
  // Its first page pictures the slide's recordings as report thumbnails.
  EXPECT_GT(arrabel::testing::PdfPicturesOnPage(report, 1, 1024), 0) << report;
  path.slideElements = s.Elements();
}

}  // namespace

void ScanningAndAnalysis(Path& path) {
  ASSERT_FALSE(path.slideBarcode.empty()) << "no hybridized slide was handed on";
  const Slide s = ReadSlide("cust" + path.a.customerId, path.slideBarcode);
  ASSERT_EQ(s.barcode, path.slideBarcode);
  ASSERT_EQ(s.id, std::to_string(path.slideId));
  ASSERT_FALSE(s.plates.empty());
  ASSERT_GT(s.Elements(), 0);
  const std::string schema = "cust" + path.a.customerId;
  ASSERT_EQ(Sql("SELECT (HybDate IS NOT NULL) || '|' || (AnalyzeDate IS NULL) FROM " + schema +
                ".tblKIV WHERE NumericID = " + s.id),
            "true|true")
      << "the slide is hybridized and not analysed yet";

  tessaly::UtilitiesWindow* utilities = OpenUtilities();
  ASSERT_NE(utilities, nullptr);
  SetUpScanner(*utilities);
  if (::testing::Test::HasFailure()) return;
  Scan(path, s);
  if (::testing::Test::HasFailure()) return;
  Analyse(path, s, *utilities);
  if (::testing::Test::HasFailure()) return;
  CheckAnalysed(path, s);
}

}  // namespace wholepath
