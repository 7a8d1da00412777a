// The analysis of one slide from its imaging window with the real analysis
// program, found beside the running program as the window finds it: the
// slide's recordings, grid and position file come from SampleScans; the
// program's interactive run is driven by the user library loaded into it
// (Analyze, the progress window's Close, Exit); afterwards the slide's
// elements, result files, rows and tracking are read back. Slide 3501
// ("Two colour") of batch 3500, four subarrays of 12 x 8 elements on four
// plates.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/Panelry.h"
#include "dialogs/panelry/scanning/ImageAnalysis.h"
#include "dialogs/panelry/slides/Slides.h"
#include "dialogs/tests/scan/ScanFixture.h"
#include "dialogs/tests/support/Modal.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using panelry_test::OnNextModal;
using platform::ui::Dialog;
using scan_test::DataRoot;
using scan_test::Root;
using scan_test::ScanFolder;
using scan_test::Sql;

constexpr int kArraysAcross = 2, kArraysDown = 2, kElementsAcross = 12, kElementsDown = 8;
constexpr int kElements = kArraysAcross * kArraysDown * kElementsAcross * kElementsDown;

fs::path UserRecord() {
  return Root() / "analysis-user.txt";
}

// What the user saw at the program's window, "key=value" lines up to "--end--".
std::vector<std::string> Seen() {
  std::vector<std::string> lines;
  std::ifstream in(UserRecord());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string SeenValue(const std::string& key) {
  for (const std::string& line : Seen())
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "<none>";
}

std::string SeenText() {
  std::string text;
  for (const std::string& line : Seen()) text += line + "\n";
  return text;
}

std::string RunLog() {
  std::ifstream in(platform::ArrabelRoot() / "log" / "duroviv.log");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text;
}

class RealAnalysis : public scan_test::ScanDatabase {
 protected:
  static void SetUpTestSuite() {
    ScanDatabase::SetUpTestSuite();
    // The installation's database account, which the analysis program reads.
    scan_test::WriteDatabaseAccount();
    Sql("INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType) VALUES (7621, 'Write Access', 3);"
        "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (7, 7621)");
  }
  void SetUp() override {
    ScanDatabase::SetUp();
    // The window looks for the program beside the running one.
    panelry::SetAnalysisProgramFolder({});
    ASSERT_TRUE(fs::equivalent(panelry::AnalysisProgram(), ANALYSIS_PROGRAM)) << panelry::AnalysisProgram();
    for (const char* folder : {"SCAN", "Scan", "Analysis", "Fab", "QC"}) fs::remove_all(DataRoot() / folder);
    fs::remove(UserRecord());
    scan_test::DeleteMachineValue(scan_test::kSetupKey, "ImageServerGroup");
    scan_test::WriteFile(scan_test::ClientFolder() / "Arrabel.ini",
                         "[UserPreferences]\r\nSTBThreshold=2.5\r\nAreaThreshold=40\r\n");
    Sql("DELETE FROM cust01.tblElement WHERE KivID = 3501; DELETE FROM cust01.tblKIV;"
        "DELETE FROM cust01.tblBatchDtls WHERE BatchID = 3500; DELETE FROM cust01.tblBatch;"
        "DELETE FROM cust01.tblPlate WHERE NumericID BETWEEN 3511 AND 3514;"
        "DELETE FROM kivproduction.tblKIVProdInfo; DELETE FROM kivproduction.tblKIVProcessing;"
        "DELETE FROM kivproduction.tblHybridization; DELETE FROM kivproduction.tblHybType;"
        "DELETE FROM kivstat.tblKivStat WHERE KivId = 3501; DELETE FROM kivstat.tblAryStat WHERE KivId = 3501;"
        "DELETE FROM kivstat.tblKivAlg WHERE KIVId = 3501;"
        "INSERT INTO kivproduction.tblHybType (HybTypeID, Name, ScanTypeID) VALUES (21, 'Two colour', 1),"
        " (22, 'Single Channel', 2);"
        "INSERT INTO cust01.tblBatch (NumericID, Barcode, Name, RowsOfArrays, ColsOfArrays, RowsPerArray,"
        " ColsPerArray, TipRows, TipCols) VALUES (3500, '05B03500', 'Print run', 1, 1, 8, 12, 2, 2);"
        "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name) SELECT 3510 + n, '05P0351' || n, 'Plate ' || n"
        " FROM generate_series(1, 4) n;"
        "INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID) SELECT 3500, n, 3510 + n"
        " FROM generate_series(1, 4) n;"
        "INSERT INTO cust01.tblKIV (NumericID, Barcode, Name, BatchID, Active, Class, ShipState, Tag, ScanDate)"
        " VALUES (3501, '05K03501', 'Two colour', 3500, 1, 0, 7, 0, now());"
        "INSERT INTO kivproduction.tblKIVProdInfo (CustomerID, NumericID, Barcode, Name, CurState, ReqState, Done)"
        " VALUES ('05', 3501, '05K03501', 'Two colour', 7, 8, 0);"
        "INSERT INTO kivproduction.tblHybridization (CustomerID, KIVID, HybTypeID) VALUES ('05', 3501, 21);"
        // The quality thresholds that the analysis's QC reads, unless the
        // database holds some.
        "INSERT INTO kivstat.tblQCThresh (Param, DisplayName, LoThresh, HiThresh, Direction, Prec)"
        " SELECT * FROM (VALUES ('Balance Coefficient', 'Balance', 0, 10, 0, 1), ('Cy3 Ave Bg', 'Bg', 0, 1000, 0, 0)) v"
        " WHERE NOT EXISTS (SELECT 1 FROM kivstat.tblQCThresh)");
    // The slide's recordings, nominal grid and the batch's position file.
    std::string out;
    ASSERT_EQ(arrabel::testing::RunProgram(
                  {SAMPLE_SCANS_PROGRAM, DataRoot().string(), "05K03501", "05B03500", std::to_string(kArraysAcross),
                   std::to_string(kArraysDown), std::to_string(kElementsAcross), std::to_string(kElementsDown), "3501",
                   "05P03511", "05P03512", "05P03513", "05P03514"},
                  &out),
              0)
        << out;
    // The scan folder as the window's configuration spells it.
    fs::rename(DataRoot() / "Scan", ScanFolder());
  }
  void TearDown() override {
    unsetenv("LD_PRELOAD");
    unsetenv("ANALYSIS_USER_RECORD");
    ScanDatabase::TearDown();
  }

  // The slide's hybridization type and tag (3: exported).
  static void MakeSlide(int hybType, int tag) {
    Sql("UPDATE kivproduction.tblHybridization SET HybTypeID = " + std::to_string(hybType) +
        " WHERE KIVID = 3501; UPDATE cust01.tblKIV SET Tag = " + std::to_string(tag) + " WHERE NumericID = 3501");
  }
  static std::string SingleChannelRows() {
    return Sql("SELECT count(*) FROM kivstat.tblKivAlg WHERE KIVId = 3501 AND AlgorithmId = 2 AND Algorithm = 1");
  }

  // Opens the slide's imaging window and clicks its analyse button, with the
  // user library in the program that the click starts.
  static void AnalyseFromTheWindow(const char* expectedButton) {
    bool opened = false;
    OnNextModal([&](Dialog& d) {
      opened = true;
      EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_KIV), "05K03501");
      EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_ANALYZE), expectedButton);
      setenv("ANALYSIS_USER_RECORD", UserRecord().c_str(), 1);
      setenv("LD_PRELOAD", ANALYSIS_USER_LIBRARY, 1);
      EXPECT_TRUE(arrabel::testing::ClickOn(d, panelry::IDC_IMAGING_ANALYZE));
      unsetenv("LD_PRELOAD");
      unsetenv("ANALYSIS_USER_RECORD");
      // The window is back for the user once the program has ended.
      EXPECT_TRUE(d.isEnabled());
      EXPECT_EQ(d.ItemText(panelry::IDC_IMAGING_STATUS), "");
      arrabel::testing::SaveScreenshot(d, "imaging_after_analysis");
      EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL));
    });
    panelry::LaunchImagingDialog("3501", "05K03501", "3500", "05B03500");
    EXPECT_TRUE(opened);
  }
};

TEST_F(RealAnalysis, TheUsersAnalysisInTheProgramsWindowStoresTheSlidesElementsAndBooksTheSlide) {
  BoxScript boxes;
  AnalyseFromTheWindow("A&nalyze...");
  EXPECT_TRUE(boxes.Shown().empty());

  // The program's window offered the analysis and the user ran it to the end.
  ASSERT_EQ(Seen().empty() ? "" : Seen().back(), "--end--") << SeenText() << RunLog();
  EXPECT_EQ(SeenValue("analyze"), "enabled") << SeenText();
  EXPECT_EQ(SeenValue("analyze after"), "disabled") << SeenText();
  EXPECT_EQ(SeenValue("box"), "<none>") << SeenText();
  EXPECT_NE(SeenValue("progress"), "<none>") << SeenText();

  // One element a spot of the layout, each well above the background in
  // both channels, on the batch's plates.
  EXPECT_EQ(Sql("SELECT count(*) || '|' || count(*) FILTER (WHERE P1Signal > 1000 AND P2Signal > 300) || '|' || "
                "count(DISTINCT Location) FROM cust01.tblElement WHERE KivID = 3501"),
            std::to_string(kElements) + "|" + std::to_string(kElements) + "|" + std::to_string(kElements))
      << RunLog();
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblElement WHERE KivID = 3501 AND PlateID NOT BETWEEN 3511 AND 3514"),
            "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivstat.tblKivStat WHERE KivId = 3501 AND CustomerId = '05'"), "1");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivstat.tblAryStat WHERE KivId = 3501 AND CustomerId = '05'"),
            std::to_string(kArraysAcross * kArraysDown));
  // The result files below Analysis, which the element display reads.
  for (const char* name : {"05K03501.par", "05K03501.dat", "05K03501.grd"}) {
    const fs::path file = platform::ResolvePath(DataRoot().string() + "\\Analysis\\" + name);
    std::error_code ec;
    EXPECT_GT(fs::file_size(file, ec), 0u) << file;
  }

  // The slide is booked analysed and its tracking row completed.
  EXPECT_EQ(Sql("SELECT ShipState || '|' || (AnalyzeDate IS NOT NULL) FROM cust01.tblKIV WHERE NumericID = 3501"),
            "8|true");
  EXPECT_EQ(Sql("SELECT CurState || '|' || Done || '|' || (Complete IS NOT NULL) FROM kivproduction.tblKIVProdInfo"
                " WHERE CustomerID = '05' AND NumericID = 3501"),
            "8|1|true");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblKIVProcessing p JOIN kivproduction.tblAttributes a ON"
                " a.AttributeID = p.AttributeID WHERE a.StateID = 8 AND a.Name = 'Image Processing Date' AND"
                " p.Value <> '' AND p.CustomerID = '05' AND p.NumericID = 3501"),
            "1");
  // Two colours: the single-channel switch stays off.
  EXPECT_EQ(SingleChannelRows(), "0");
}

TEST_F(RealAnalysis, ASingleChannelSlideIsAnalysedAsOneChannelAndAViewOnlyRunOffersNoAnalysis) {
  const struct {
    const char* name;
    int hybType, tag;
    long user;  // 8 holds no right
    const char* button;
    const char* analyse;  // the program's Analyze button
    const char* singleChannelRows;
  } cases[] = {
      {"single channel", 22, 0, 7, "A&nalyze...", "enabled", "1"},
      {"exported slide", 21, 3, 7, "View Image", "disabled", "0"},
      {"no write access", 21, 0, 8, "View Image", "disabled", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    MakeSlide(c.hybType, c.tag);
    Configure(c.user);
    BoxScript boxes;
    AnalyseFromTheWindow(c.button);
    EXPECT_TRUE(boxes.Shown().empty());
    ASSERT_EQ(Seen().empty() ? "" : Seen().back(), "--end--") << SeenText() << RunLog();
    EXPECT_EQ(SeenValue("analyze"), c.analyse) << SeenText();
    EXPECT_EQ(SeenValue("box"), "<none>") << SeenText();
    EXPECT_EQ(SingleChannelRows(), c.singleChannelRows) << RunLog();
    // Only an analysis stores elements.
    EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblElement WHERE KivID = 3501"),
              std::string(c.analyse) == "enabled" ? std::to_string(kElements) : "0")
        << RunLog();
  }
}

// Recordings that the program cannot read: its refusal is a box that the
// user at its window reads, and the slide stays scanned.
TEST_F(RealAnalysis, RecordingsTheProgramCannotReadAreRefusedInABoxAndNothingIsBooked) {
  for (const char* channel : {"_1.tif", "_2.tif"})
    scan_test::WriteFile(ScanFolder() / ("05K03501" + std::string(channel)), "II*");
  BoxScript boxes;
  AnalyseFromTheWindow("A&nalyze...");
  EXPECT_TRUE(boxes.Shown().empty());
  EXPECT_NE(SeenText().find("box=Image Analysis: Unable to load the KIV recordings '05K03501'.\n"), std::string::npos)
      << SeenText() << RunLog();
  EXPECT_EQ(Sql("SELECT ShipState || '|' || (AnalyzeDate IS NULL) FROM cust01.tblKIV WHERE NumericID = 3501"),
            "7|true");
  EXPECT_EQ(Sql("SELECT CurState || '|' || Done FROM kivproduction.tblKIVProdInfo WHERE CustomerID = '05' AND"
                " NumericID = 3501"),
            "7|0");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblElement WHERE KivID = 3501"), "0");
}

}  // namespace
