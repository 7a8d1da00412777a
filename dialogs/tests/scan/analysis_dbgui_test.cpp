// Image analysis of slides with the real analysis program, started as the
// dialog library starts it: a recorder in its place notes each command line
// and becomes the real program, whose run is read back (the slide's
// element rows, statistics, result files, rows and tracking). The slides'
// recordings, grids and the batch's position file come from SampleScans;
// a run without "-Mode 1" shows the program's window, which the user
// library loaded into it drives. The text editor that the list run hands
// its log to and the scanner are outside programs: small stand-ins record
// their calls, and the stand-in scanner writes a slide's channel images.
// The list run's log is compared with a golden file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/scanning/ImageAnalysis.h"
#include "dialogs/tests/scan/ScanFixture.h"
#include "dialogs/tests/support/ServerClock.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using arrabel::testing::ChooserScript;
using scan_test::DataRoot;
using scan_test::Root;
using scan_test::ScanFolder;
using scan_test::SetMachineValue;
using scan_test::Sql;
using Call = std::vector<std::string>;

// Batch 3300 prints two subarrays side by side, 12 x 8 elements each, from
// the 96 wells of two plates.
constexpr int kArraysAcross = 2, kArraysDown = 1, kElementsAcross = 12, kElementsDown = 8;
constexpr int kElements = kArraysAcross * kArraysDown * kElementsAcross * kElementsDown;

std::string TestName() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// One file a test for each recorder: the editor that an earlier test's
// list run started may record its call late.
fs::path RecordFile() {
  return Root() / ("analyser-calls-" + TestName() + ".txt");
}
fs::path EditorRecordFile() {
  return Root() / ("editor-calls-" + TestName() + ".txt");
}
fs::path UserRecord() {
  return Root() / ("analysis-user-" + TestName() + ".txt");
}

std::vector<Call> RecordedCalls() {
  return scan_test::RecordedCalls(RecordFile());
}
std::vector<Call> EditorCalls() {
  return scan_test::RecordedCalls(EditorRecordFile());
}

std::string ValueAfter(const Call& call, const std::string& key) {
  for (std::size_t i = 0; i + 1 < call.size(); ++i)
    if (call[i] == key) return call[i + 1];
  return "<none>";
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string RunLog() {
  return ReadAll(Root() / "log" / "duroviv.log");
}

// Files that only look like recordings: enough for the library's check,
// which tests for the names only; the program cannot read them.
void PutImages(const std::string& barcode, const char* first = "_1.tif", const char* second = "_2.tif") {
  if (first) scan_test::WriteFile(ScanFolder() / (barcode + first), "II*");
  if (second) scan_test::WriteFile(ScanFolder() / (barcode + second), "II*");
}

// The slide's real recordings in the scan folder (named with the ending
// pair given), its nominal grid below Analysis and the batch's position
// file below Fab, made by SampleScans.
void PutRecordings(const std::string& barcode, const char* first = "_1.tif", const char* second = "_2.tif") {
  std::string out;
  ASSERT_EQ(arrabel::testing::RunProgram(
                {SAMPLE_SCANS_PROGRAM, DataRoot().string(), barcode, "05B03300", std::to_string(kArraysAcross),
                 std::to_string(kArraysDown), std::to_string(kElementsAcross), std::to_string(kElementsDown),
                 barcode.substr(4), "05P03311", "05P03312"},
                &out),
            0)
      << out;
  // SampleScans writes below "Scan"; the library's scan folder is "SCAN".
  fs::rename(DataRoot() / "Scan" / (barcode + "_1.tif"), ScanFolder() / (barcode + first));
  fs::rename(DataRoot() / "Scan" / (barcode + "_2.tif"), ScanFolder() / (barcode + second));
  fs::remove_all(DataRoot() / "Scan");
}

struct ExportCall {
  std::string slideId;
  int flag, review, approval;
  std::string note;
};
std::vector<ExportCall> exportCalls;
int exportAnswer = 1;
int RecordExport(const std::string& slideId, int flag, int review, int approval, const std::string& note) {
  exportCalls.push_back({slideId, flag, review, approval, note});
  return exportAnswer;
}

class Analysis : public scan_test::ScanDatabase {
 protected:
  static void SetUpTestSuite() {
    ScanDatabase::SetUpTestSuite();
    scan_test::WriteDatabaseAccount();
  }
  void SetUp() override {
    ScanDatabase::SetUp();
    for (const char* folder : {"SCAN", "Scan", "Analysis", "Fab", "QC"}) fs::remove_all(DataRoot() / folder);
    fs::create_directories(ScanFolder());
    fs::remove_all(Programs());
    fs::remove(RecordFile());
    fs::remove(UserRecord());
    scan_test::InstallAnalysisRecorder(Programs(), RecordFile(), ANALYSIS_PROGRAM);
    panelry::SetAnalysisProgramFolder(Programs());
    scan_test::DeleteMachineValue(scan_test::kSetupKey, "ImageServerGroup");
    scan_test::WriteFile(scan_test::ClientFolder() / "Arrabel.ini",
                         "[UserPreferences]\r\nSTBThreshold=3\r\nAreaThreshold=40.7\r\n");
    Sql("DROP TRIGGER IF EXISTS refuse_tracking ON kivproduction.tblKIVProdInfo;"
        "DELETE FROM cust01.tblElement WHERE KivID BETWEEN 3301 AND 3306;"
        "DELETE FROM cust01.tblKIV; DELETE FROM cust01.tblBatchDtls WHERE BatchID = 3300; DELETE FROM cust01.tblBatch;"
        "DELETE FROM cust01.tblPlate WHERE NumericID IN (3311, 3312);"
        "DELETE FROM kivproduction.tblKIVProdInfo; DELETE FROM kivproduction.tblKIVProcessing;"
        "DELETE FROM kivproduction.tblImageProcQueue;"
        "DELETE FROM kivstat.tblKivStat WHERE KivId BETWEEN 3301 AND 3306;"
        "DELETE FROM kivstat.tblAryStat WHERE KivId BETWEEN 3301 AND 3306;"
        "DELETE FROM kivstat.tblKivAlg WHERE KIVId BETWEEN 3301 AND 3306;"
        "INSERT INTO cust01.tblBatch (NumericID, Barcode, Name, RowsOfArrays, ColsOfArrays, RowsPerArray,"
        " ColsPerArray, TipRows, TipCols) VALUES (3300, '05B03300', 'Print run', 1, 1, 8, 12, 1, 2);"
        "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name) VALUES (3311, '05P03311', 'Plate 1'),"
        " (3312, '05P03312', 'Plate 2');"
        "INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID) VALUES (3300, 1, 3311), (3300, 2, 3312);"
        "INSERT INTO cust01.tblKIV (NumericID, Barcode, Name, BatchID, Active, Class, ShipState, Tag)"
        " SELECT 3300 + n, '05K0330' || n, 'Slide ' || n, 3300, 1, 0, 6, 0 FROM generate_series(1, 6) n;"
        "INSERT INTO kivproduction.tblKIVProdInfo (CustomerID, NumericID, Barcode, Name, CurState, ReqState, Done)"
        " SELECT '05', 3300 + n, '05K0330' || n, 'Slide ' || n, 6, 7, 0 FROM generate_series(2, 6) n;"
        // The quality thresholds that the analysis's QC reads, unless the
        // database holds some.
        "INSERT INTO kivstat.tblQCThresh (Param, DisplayName, LoThresh, HiThresh, Direction, Prec)"
        " SELECT * FROM (VALUES ('Balance Coefficient', 'Balance', 0, 10, 0, 1), ('Cy3 Ave Bg', 'Bg', 0, 1000, 0, 0)) v"
        " WHERE NOT EXISTS (SELECT 1 FROM kivstat.tblQCThresh)");
    exportCalls.clear();
    exportAnswer = 1;
    panelry::SetKivExportStatusUpdate(&RecordExport);
  }
  void TearDown() override {
    unsetenv("LD_PRELOAD");
    unsetenv("ANALYSIS_USER_RECORD");
    panelry::SetKivExportStatusUpdate(nullptr);
    panelry::SetAnalysisProgramFolder({});
    panelry::SetAnalysisLogClock(nullptr);
    Sql("DROP TRIGGER IF EXISTS refuse_tracking ON kivproduction.tblKIVProdInfo");
    ScanDatabase::TearDown();
  }
  static fs::path Programs() { return Root() / "analyser"; }
  static std::string Slide(int id) {
    return Sql("SELECT ShipState, AnalyzeDate IS NOT NULL, ScanDate IS NOT NULL FROM cust01.tblKIV WHERE NumericID = " +
               std::to_string(id));
  }
  static std::string Tracking(int id) {
    return Sql(
        "SELECT Barcode, CurState, ReqState, Done, Complete IS NOT NULL FROM kivproduction.tblKIVProdInfo"
        " WHERE CustomerID = '05' AND NumericID = " +
        std::to_string(id));
  }
  // What the program's run stored for the slide: its elements, those well
  // above the background in both channels, its distinct locations, the
  // slide's statistics rows and one row a subarray.
  static std::string Stored(int id) {
    const std::string slide = std::to_string(id);
    return Sql(
        "SELECT (SELECT count(*) || '|' || count(*) FILTER (WHERE P1Signal > 1000 AND P2Signal > 300) || '|' ||"
        " count(DISTINCT Location) FROM cust01.tblElement WHERE KivID = " +
        slide + ") || '|' || (SELECT count(*) FROM kivstat.tblKivStat WHERE KivId = " + slide +
        " AND CustomerId = '05') || '|' || (SELECT count(*) FROM kivstat.tblAryStat WHERE KivId = " + slide +
        " AND CustomerId = '05')");
  }
  static std::string StoredInFull() {
    return std::to_string(kElements) + "|" + std::to_string(kElements) + "|" + std::to_string(kElements) + "|1|" +
           std::to_string(kArraysAcross * kArraysDown);
  }
  static constexpr const char* kNothingStored = "0|0|0|0|0";
  // The element pictures (.par), values (.dat) and grids of the slide below
  // Analysis, which the element display reads.
  static bool ResultFilesWritten(const std::string& barcode) {
    bool written = true;
    for (const char* ending : {".par", ".dat", ".grd"}) {
      const fs::path file = platform::ResolvePath(DataRoot().string() + "\\Analysis\\" + barcode + ending);
      std::error_code ec;
      const bool filled = fs::file_size(file, ec) > 0 && !ec;
      EXPECT_TRUE(filled) << file;
      written = written && filled;
    }
    return written;
  }
  // The tracking update of the slide fails in the database.
  static void RefuseTrackingUpdate(int id) {
    Sql("CREATE OR REPLACE FUNCTION kivproduction.refuse_tracking() RETURNS trigger LANGUAGE plpgsql AS $$"
        " BEGIN IF NEW.NumericID = " +
        std::to_string(id) +
        " THEN RAISE EXCEPTION 'tracking row is held'; END IF; RETURN NEW; END $$;"
        "CREATE TRIGGER refuse_tracking BEFORE UPDATE ON kivproduction.tblKIVProdInfo FOR EACH ROW"
        " EXECUTE FUNCTION kivproduction.refuse_tracking()");
  }
  // An analysis with the program's window: the user library loaded into
  // the program drives it (Analyze when offered, then Exit).
  static int AnalyzeAtTheWindow(const std::string& slideId, const std::string& barcode, const std::string& algorithm,
                                int view) {
    setenv("ANALYSIS_USER_RECORD", UserRecord().c_str(), 1);
    setenv("LD_PRELOAD", ANALYSIS_USER_LIBRARY, 1);
    const int result = panelry::AnalyzeKiv(slideId, barcode, "3300", "05B03300", algorithm, 0, view);
    unsetenv("LD_PRELOAD");
    unsetenv("ANALYSIS_USER_RECORD");
    return result;
  }
  // What the user saw at the program's window, "key=value" lines.
  static std::string Seen() { return ReadAll(UserRecord()); }
  static std::string SeenValue(const std::string& key) {
    std::istringstream in(Seen());
    for (std::string line; std::getline(in, line);)
      if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "<none>";
  }
};

TEST_F(Analysis, TheProgramGetsTheSlidesArgumentsStoresItsElementsAndTheSlideIsBooked) {
  PutRecordings("05K03301");
  const std::string before = panelry_test::ServerDateTime();
  const std::string startedAt = Sql("SELECT date_trunc('second', now())");
  ASSERT_EQ(panelry::AnalyzeKiv("3301", "05K03301", "3300", "05B03300", "", 1, 0), 1) << RunLog();
  const std::string after = panelry_test::ServerDateTime();

  const std::vector<Call> calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 1u);
  const Call expected = {panelry::AnalysisProgram().string(),
                         "-RootDir",
                         DataRoot().string(),
                         "-ScanDir",
                         DataRoot().string() + "\\SCAN\\",
                         "-Kiv",
                         "05K03301",
                         "-Batch",
                         "05B03300",
                         "-DataSource",
                         arrabel::testing::Dsn(),
                         "-Database",
                         "Cust01",
                         "-KIVID",
                         "3301",
                         "-ElmHorz",
                         "12",
                         "-ElmVert",
                         "8",
                         "-AryHorz",
                         "2",
                         "-AryVert",
                         "1",
                         "-STB",
                         "3.00",
                         "-Coverage",
                         "40",
                         "-Oracle",
                         "0",
                         "-Mode",
                         "1",
                         "hidden=1"};
  EXPECT_EQ(calls[0], expected);
  // The real run of the slide: its elements and statistics, and the result
  // files that the element display reads.
  EXPECT_EQ(Stored(3301), StoredInFull()) << RunLog();
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblElement WHERE KivID = 3301 AND PlateID NOT IN (3311, 3312)"), "0");
  EXPECT_TRUE(ResultFilesWritten("05K03301"));
  EXPECT_NE(RunLog().find("Analysis of 05K03301 ended with result 1."), std::string::npos) << RunLog();
  EXPECT_EQ(Slide(3301), "8|t|f");
  // Stamped during the run, however long a loaded machine makes it.
  EXPECT_EQ(Sql("SELECT AnalyzeDate >= timestamptz '" + startedAt + "' FROM cust01.tblKIV WHERE NumericID = 3301"),
            "t");
  // The missing tracking row was created, then completed.
  EXPECT_EQ(Tracking(3301), "05K03301|8||1|t");
  std::string value;
  {
    ledgerin::GlobalConnectionUse global;
    EXPECT_EQ(ledgerin::GetAttributeValue(3301, "05", 2, 8, "Image Processing Date", value), 1);
  }
  // The server's date and time during the run.
  panelry_test::ExpectStampedBetween(value, before, after);
}

// With an image server group the program queues the slide for the servers
// and ends with 1: the slide is not analysed here, so nothing is booked.
TEST_F(Analysis, WithAServerGroupTheSlideIsQueuedForTheServersAndNotBooked) {
  PutRecordings("05K03301");
  SetMachineValue(scan_test::kSetupKey, "ImageServerGroup", "Imaging servers 2");
  BoxScript boxes;
  EXPECT_EQ(panelry::AnalyzeKiv("3301", "05K03301", "3300", "05B03300", "", 1, 0), 0);
  EXPECT_TRUE(boxes.Shown().empty());
  const std::vector<Call> calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_GE(calls[0].size(), 3u);
  EXPECT_EQ(Call(calls[0].end() - 3, calls[0].end()), (Call{"-Remote", "Imaging servers 2", "hidden=1"}));
  EXPECT_EQ(Sql("SELECT DBName || '|' || KivBarcode || '|' || ServerGroup || '|' || Status || '|' ||"
                " (CmdLine1 LIKE '%-Kiv 05K03301 %') FROM kivproduction.tblImageProcQueue"),
            "Cust01|05K03301|Imaging servers 2|0|true")
      << RunLog();
  EXPECT_EQ(Stored(3301), kNothingStored);
  EXPECT_EQ(Slide(3301), "6|f|f");
  EXPECT_EQ(Tracking(3301), "");
}

// Batch barcodes copied from the old server are padded with blanks; the
// look-up hands the program the barcode its files are named by.
TEST_F(Analysis, TheListRunsLookUpTrimsTheBatchBarcode) {
  Sql("INSERT INTO cust01.tblBatch (NumericID, Barcode, Name) VALUES (3399, '05B03399  ', 'Padded');"
      "INSERT INTO cust01.tblKIV (NumericID, Barcode, Name, BatchID, Active, Class, ShipState, Tag)"
      " VALUES (3307, '05K03307', 'Slide 7', 3399, 1, 0, 6, 0)");
  const panelry::KivAndBatch found = panelry::LookupKivAndBatch("05K03307");
  EXPECT_EQ(found.slideId + "|" + found.batchId + "|" + found.batchBarcode, "3307|3399|05B03399");
  const panelry::KivAndBatch missing = panelry::LookupKivAndBatch("05K03399");
  EXPECT_EQ(missing.slideId + "|" + missing.batchId + "|" + missing.batchBarcode, "||");
}

TEST_F(Analysis, TheServerGroupGoesOnlyWhenItIsShorterThanThirtyCharacters) {
  const struct {
    const char* value;  // null: not stored
    const char* group;  // null: none
  } cases[] = {{nullptr, nullptr},
               {"", nullptr},
               {"Imaging", "Imaging"},
               {"ABCDEFGHIJKLMNOPQRSTUVWXYZ123", "ABCDEFGHIJKLMNOPQRSTUVWXYZ123"},
               {"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", nullptr},
               {"a group name well over thirty characters", nullptr}};
  for (const auto& c : cases) {
    scan_test::DeleteMachineValue(scan_test::kSetupKey, "ImageServerGroup");
    if (c.value) SetMachineValue(scan_test::kSetupKey, "ImageServerGroup", c.value);
    const std::optional<std::string> group = panelry::ImageServerGroup();
    EXPECT_EQ(group.has_value(), c.group != nullptr) << (c.value ? c.value : "missing");
    if (group && c.group) {
      EXPECT_EQ(*group, c.group);
    }
  }
}

TEST_F(Analysis, AFailedPreconditionOrAnalysisBooksNothing) {
  const struct {
    const char* name;
    void (*setup)();
    const char* batchId;
    const char* code;
    const char* box;  // null: none
    std::size_t calls;
    const char* logged = nullptr;   // what the program's run log says, if it ran
    const char* caption = nullptr;  // the box's, when not the one of its step
  } cases[] = {
      // The program refuses recordings it cannot read and ends with -1.
      {"unreadable recordings", [] { PutImages("05K03302"); }, "3300", "", nullptr, 1,
       "Unable to load the KIV recordings '05K03302'."},
      // ...and so does it when the batch's position file is missing.
      {"position file gone", [] { fs::remove_all(DataRoot() / "Fab"); }, "3300", "", nullptr, 1,
       "Unable to load the KIV recordings '05K03302'."},
      {"program missing", [] { fs::remove(Programs() / "Duroviv"); }, "3300", "",
       "The image analysis component is not installed.", 0},
      {"program cannot start",
       [] {
         fs::remove(Programs() / "Duroviv");
         scan_test::WriteFile(Programs() / "Duroviv", "not a program");
         fs::permissions(Programs() / "Duroviv", fs::perms::owner_read | fs::perms::owner_write);
       },
       "3300", "", nullptr, 0},
      {"one image only", [] { fs::remove(ScanFolder() / "05K03302_2.tif"); }, "3300", "",
       "The images for this KIV have not yet been scanned.", 0},
      {"the .1 and .2 pair is short of one",
       [] {
         fs::remove(ScanFolder() / "05K03302_2.tif");
         PutImages("05K03302", ".1", nullptr);
       },
       "3300", "", "The images for this KIV have not yet been scanned.", 0},
      {"batch missing", [] {}, "9999", "", "Error getting Array information from tblBatch.", 0},
      // The connection's own box says it all: no second one blames the batch.
      {"no connection",
       [] {
         ASSERT_EQ(ConfigureDialogs("Cust01", "05", DataRoot().c_str(), "AnalysisNoSuchSource", 1, 7, nullptr, nullptr,
                                    nullptr, nullptr, nullptr),
                   1);
       },
       "3300", "", "Error Opening Database Connection.\nContact your site administrator.", 0, nullptr, "Arrabel"},
      {"batch id not a number", [] {}, "3300 OR 1=1", "", "Error getting Array information from tblBatch.", 0},
      {"code that is not one or two letters", [] {}, "3300", "D -Remote X", nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    PutRecordings("05K03302");
    c.setup();
    BoxScript boxes;
    if (c.box) boxes.Expect(c.box);
    const std::size_t logged = RunLog().size();
    EXPECT_EQ(panelry::AnalyzeKiv("3302", "05K03302", c.batchId, "05B03300", c.code, 1, 0), 0) << RunLog();
    EXPECT_EQ(RecordedCalls().size(), c.calls);
    if (c.logged) {
      EXPECT_NE(RunLog().find(c.logged, logged), std::string::npos) << RunLog().substr(logged);
    }
    EXPECT_EQ(Stored(3302), kNothingStored);
    EXPECT_EQ(Slide(3302), "6|f|f");
    EXPECT_EQ(Tracking(3302), "05K03302|6|7|0|f");
    if (c.box) {
      ASSERT_EQ(boxes.Shown().size(), 1u);
      EXPECT_EQ(boxes.Shown()[0].caption, c.caption                          ? c.caption
                                          : std::string(c.batchId) == "3300" ? "Imaging"
                                                                             : "Arrabel");
    }
  }
}

// A run with the program's window: the user's analysis there ends with 0,
// which books the slide.
TEST_F(Analysis, AFailedTrackingUpdateAnswers201AfterTheSlideRowIsBooked) {
  PutRecordings("05K03302", "1.tif", "2.tif");
  RefuseTrackingUpdate(3302);
  BoxScript boxes;
  boxes.Expect("Database Error: ").Expect("Automation,ImageAnalysis: KIVProduction Database access error.");
  EXPECT_EQ(AnalyzeAtTheWindow("3302", "05K03302", "G", 0), -201) << Seen() << RunLog();
  EXPECT_EQ(SeenValue("analyze"), "enabled") << Seen();
  EXPECT_EQ(SeenValue("box"), "<none>") << Seen();
  EXPECT_EQ(Stored(3302), StoredInFull()) << RunLog();
  EXPECT_EQ(Slide(3302), "8|t|f");
  EXPECT_EQ(Tracking(3302), "05K03302|6|7|0|f");
  const std::vector<Call> calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(ValueAfter(calls[0], "-Alg"), "G");
  EXPECT_EQ(ValueAfter(calls[0], "-View"), "<none>");
  EXPECT_EQ(ValueAfter(calls[0], "-Mode"), "<none>");
  EXPECT_EQ(calls[0].back(), "hidden=1");
}

// A view-only run (a user without the right to write, or an exported
// slide) shows the slide with no analysis on offer and books nothing,
// though the program ends with 0.
TEST_F(Analysis, AViewOnlyRunBooksNothing) {
  PutRecordings("05K03302");
  Sql("UPDATE cust01.tblKIV SET ShipState = 9, Tag = 3 WHERE NumericID = 3302;"
      "UPDATE kivproduction.tblKIVProdInfo SET CurState = 9, ReqState = 10 WHERE NumericID = 3302");
  BoxScript boxes;
  EXPECT_EQ(AnalyzeAtTheWindow("3302", "05K03302", "", 1), 1) << Seen() << RunLog();
  EXPECT_TRUE(boxes.Shown().empty());
  EXPECT_EQ(SeenValue("analyze"), "disabled") << Seen();
  const std::vector<Call> calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(ValueAfter(calls[0], "-View"), ".");
  EXPECT_EQ(ValueAfter(calls[0], "-Mode"), "<none>");
  EXPECT_EQ(Stored(3302), kNothingStored);
  EXPECT_EQ(Slide(3302), "9|f|f");
  EXPECT_EQ(Tracking(3302), "05K03302|9|10|0|f");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblKIVProcessing WHERE NumericID = 3302"), "0");
}

TEST_F(Analysis, AnAnalysisWhoseDateCannotBeStoredFails) {
  PutRecordings("05K03302", "1.tif", "2.tif");
  Sql("CREATE OR REPLACE FUNCTION kivproduction.refuse_date() RETURNS trigger LANGUAGE plpgsql AS $$"
      " BEGIN RAISE EXCEPTION 'processing values are held'; END $$;"
      "CREATE TRIGGER refuse_date BEFORE INSERT OR UPDATE ON kivproduction.tblKIVProcessing FOR EACH ROW"
      " EXECUTE FUNCTION kivproduction.refuse_date()");
  BoxScript boxes;
  boxes.Expect("SetAttributeValue:");
  const int result = AnalyzeAtTheWindow("3302", "05K03302", "G", 0);
  Sql("DROP TRIGGER refuse_date ON kivproduction.tblKIVProcessing; DROP FUNCTION kivproduction.refuse_date()");
  EXPECT_EQ(result, 0) << Seen() << RunLog();
  EXPECT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(Stored(3302), StoredInFull()) << RunLog();
}

std::tm FixedClock() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 15;
  t.tm_hour = 14;
  t.tm_min = 5;
  t.tm_sec = 9;
  return t;
}

// Runs in a folder of its own, which the log lands in; the text editor is
// a stand-in that records what it is handed.
class ListRun : public Analysis {
 protected:
  void SetUp() override {
    Analysis::SetUp();
    previous_ = fs::current_path();
    fs::remove_all(RunFolder());
    fs::create_directories(RunFolder());
    fs::current_path(RunFolder());
    fs::remove(EditorRecordFile());
    const fs::path editor = Root() / "editor.sh";
    std::ofstream(editor) << "#!/bin/sh\n{ printf '%s\\n' \"$@\" \"hidden=${ARRABEL_START_HIDDEN:-0}\"; echo --end--; }"
                          << " > '" << EditorRecordFile().string() << ".part' && mv '" << EditorRecordFile().string()
                          << ".part' '" << EditorRecordFile().string() << "'\n";
    fs::permissions(editor, fs::perms::owner_all);
    setenv("ARRABEL_DESKTOP_OPENER", editor.c_str(), 1);
    panelry::SetAnalysisLogClock(&FixedClock);
  }
  void TearDown() override {
    fs::current_path(previous_);
    unsetenv("ARRABEL_DESKTOP_OPENER");
    Analysis::TearDown();
  }
  static fs::path RunFolder() { return Root() / "run"; }
  static std::string ListFixture() {
    return (arrabel::testing::SourceDir() / "dialogs/tests/data/scan/analysis-list.txt").string();
  }
  fs::path previous_;
};

TEST_F(ListRun, EverySlideIsLoggedAndOnlyTrueSuccessesCount) {
  for (const char* barcode : {"05K03301", "05K03302", "05K03303", "05K03304", "05K03305"}) PutRecordings(barcode);
  // The last slide's scan files are broken: the program cannot read them.
  PutImages("05K03306");
  RefuseTrackingUpdate(3302);
  ChooserScript chooser;
  chooser.Expect("", ListFixture());
  // Unattended: the slides' boxes go to the log, none waits for a user.
  BoxScript boxes;
  EXPECT_EQ(AutoImageAnalysis(), 1);
  EXPECT_TRUE(boxes.Shown().empty());

  ASSERT_EQ(chooser.Shown().size(), 1u);
  EXPECT_EQ(chooser.Shown()[0].request.initialFolder, "C:\\");
  EXPECT_EQ(chooser.Shown()[0].request.kind, platform::FileDialogKind::Open);
  EXPECT_NE(chooser.Shown()[0].request.flags & platform::OFN_FILEMUSTEXIST, 0u);
  EXPECT_EQ(ReadAll(RunFolder() / "AutoAnalysis.log"),
            ReadAll(arrabel::testing::SourceDir() / "dialogs/tests/data/scan/AutoAnalysis.log"))
      << RunLog();
  // The analysed slides in list order, unattended and hidden; the refused
  // code never reached the program.
  const std::vector<Call> calls = RecordedCalls();
  ASSERT_EQ(calls.size(), 5u);
  std::string kivs, codes;
  for (const Call& call : calls) {
    kivs += ValueAfter(call, "-Kiv") + "/" + ValueAfter(call, "-KIVID") + "/" + ValueAfter(call, "-Batch") + " ";
    codes += ValueAfter(call, "-Alg") + ValueAfter(call, "-Mode") + call.back() + " ";
  }
  EXPECT_EQ(kivs,
            "05K03301/3301/05B03300 05K03302/3302/05B03300 05K03303/3303/05B03300 05K03304/3304/05B03300 "
            "05K03306/3306/05B03300 ");
  EXPECT_EQ(codes, "D1hidden=1 D1hidden=1 D1hidden=1 G1hidden=1 D1hidden=1 ");
  // What the runs stored: the slide whose tracking update failed was
  // analysed all the same; the broken scans were not.
  for (int slide : {3301, 3302, 3303, 3304}) {
    EXPECT_EQ(Stored(slide), StoredInFull()) << slide;
    EXPECT_TRUE(ResultFilesWritten("05K0330" + std::to_string(slide - 3300))) << slide;
  }
  EXPECT_FALSE(fs::exists(platform::ResolvePath(DataRoot().string() + "\\Analysis\\05K03306.par")));
  for (int slide : {3305, 3306}) EXPECT_EQ(Stored(slide), kNothingStored) << slide;
  // The editor is handed the log.
  ASSERT_TRUE(arrabel::testing::PumpUntil([] { return EditorCalls().size() == 1; }));
  EXPECT_EQ(EditorCalls()[0], (Call{(RunFolder() / "AutoAnalysis.log").string(), "hidden=0"}));
  ASSERT_EQ(exportCalls.size(), 1u);
  EXPECT_EQ(exportCalls[0].slideId + "|" + std::to_string(exportCalls[0].flag) + "|" +
                std::to_string(exportCalls[0].review) + "|" + std::to_string(exportCalls[0].approval) + "|" +
                exportCalls[0].note,
            "3303|1|0|0|");
  EXPECT_EQ(Sql("SELECT NumericID, ShipState FROM cust01.tblKIV ORDER BY 1"),
            "3301|8\n3302|8\n3303|8\n3304|8\n3305|6\n3306|6");
  EXPECT_EQ(panelry::LastAnalysisList().size(), 7u);
}

TEST_F(ListRun, AMarkedSlideFailsWhenTheExportUpdateRefusesAndIsACandidateThroughTheCascade) {
  PutRecordings("05K03303");
  const fs::path list = RunFolder() / "one.txt";
  scan_test::WriteFile(list, "05K03303\texport\n");
  exportAnswer = 0;
  {
    ChooserScript chooser;
    chooser.Expect("", list.string());
    EXPECT_EQ(AutoImageAnalysis(), 1);
  }
  EXPECT_EQ(ReadAll(RunFolder() / "AutoAnalysis.log"),
            "Analysis Started: 12/15/26 14:05:09\nFailure: 05K03303 : 14:05:09\n"
            "Analysis Completed: 0 of 1 KIV(s) : 12/15/26 14:05:09\n")
      << RunLog();
  EXPECT_EQ(exportCalls.size(), 1u);
  // The slides' own cascade marks the slide an export candidate.
  panelry::SetKivExportStatusUpdate(nullptr);
  Sql("UPDATE cust01.tblKIV SET ShipState = 6 WHERE NumericID = 3303");
  {
    ChooserScript chooser;
    chooser.Expect("", list.string());
    EXPECT_EQ(AutoImageAnalysis(), 1);
  }
  EXPECT_EQ(ReadAll(RunFolder() / "AutoAnalysis.log"),
            "Analysis Started: 12/15/26 14:05:09\nSuccess: 05K03303 : 14:05:09 Marked for Export\n"
            "Analysis Completed: 1 of 1 KIV(s) : 12/15/26 14:05:09\n")
      << RunLog();
  EXPECT_EQ(Sql("SELECT Tag FROM cust01.tblKIV WHERE NumericID = 3303"), "1");
  EXPECT_EQ(RecordedCalls().size(), 2u);
  EXPECT_EQ(Stored(3303), StoredInFull());
}

TEST_F(ListRun, AnEmptyListStillLogsAndNothingRunsWithoutAListOrALog) {
  const fs::path empty = RunFolder() / "empty.txt";
  scan_test::WriteFile(empty, "");
  {
    ChooserScript chooser;
    chooser.Expect("", empty.string());
    EXPECT_EQ(AutoImageAnalysis(), 1);
    EXPECT_EQ(ReadAll(RunFolder() / "AutoAnalysis.log"),
              "Analysis Started: 12/15/26 14:05:09\nAnalysis Completed: 0 of 0 KIV(s) : 12/15/26 14:05:09\n");
    // ...and hands it to the editor.
    ASSERT_TRUE(arrabel::testing::PumpUntil([] { return EditorCalls().size() == 1; }));
    EXPECT_EQ(EditorCalls()[0][0], (RunFolder() / "AutoAnalysis.log").string());
    fs::remove(EditorRecordFile());
  }
  {
    ChooserScript chooser;
    chooser.ExpectCancel("");
    EXPECT_EQ(AutoImageAnalysis(), 0);
  }
  {
    ChooserScript chooser;
    chooser.Expect("", (RunFolder() / "gone.txt").string());
    EXPECT_EQ(AutoImageAnalysis(), 0);
  }
  PutImages("05K03301");
  fs::remove(RunFolder() / "AutoAnalysis.log");
  fs::create_directory(RunFolder() / "AutoAnalysis.log");
  const fs::path list = RunFolder() / "one.txt";
  scan_test::WriteFile(list, "05K03301\n");
  ChooserScript chooser;
  chooser.Expect("", list.string());
  BoxScript boxes;
  boxes.Expect("AutoAnalysis.log cannot be created. No KIV was analyzed.");
  EXPECT_EQ(AutoImageAnalysis(), 0);
  EXPECT_TRUE(RecordedCalls().empty());
  EXPECT_EQ(Slide(3301), "6|f|f");
}

TEST_F(ListRun, TheListRunNeedsTheImagingRight) {
  Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 8");
  Configure(8);
  BoxScript boxes;
  boxes.Expect("Required Privilege \"Image Analysis\"");
  EXPECT_EQ(AutoImageAnalysis(), 0);
  EXPECT_FALSE(fs::exists(RunFolder() / "AutoAnalysis.log"));
}

std::string ScannerCommand(const std::string& barcode, int images) {
  return platform::JoinCommandLine({STUB_SCANNER, ScanFolder().string(), barcode, std::to_string(images)});
}

TEST_F(Analysis, AScanIsBookedOnlyWhenBothImagesAreThere) {
  const struct {
    const char* name;
    int slide;
    bool scannedBefore;
    int answer;  // to the rescan question; 0: no question
    int images;  // the scanner writes
    bool registered;
    int result;
    const char* slideAfter;
    const char* trackingAfter;
  } cases[] = {
      {"scanned", 3304, false, 0, 2, false, 1, "7|f|t", "05K03304|7|8|0|f"},
      {"one image missing", 3304, false, 0, 1, false, 0, "6|f|f", "05K03304|6|7|0|f"},
      {"rescan declined", 3304, true, platform::IDNO, 2, false, 0, "6|f|f", "05K03304|6|7|0|f"},
      {"rescan accepted", 3304, true, platform::IDYES, 2, false, 1, "7|f|t", "05K03304|7|8|0|f"},
      {"registered scanner program", 3305, false, 0, 2, true, 1, "7|f|t", "05K03305|7|8|0|f"},
      // Shell text in the command stays arguments of the scanner.
      {"no shell", 3306, false, 0, 2, false, 1, "7|f|t", "05K03306|7|8|0|f"},
  };
  const fs::path marker = Root() / "shell-was-here";
  for (const auto& c : cases) {
    SetUp();
    const std::string barcode = "05K0330" + std::to_string(c.slide - 3300);
    if (c.scannedBefore) PutImages(barcode);
    BoxScript boxes;
    if (c.answer)
      boxes.Expect("This KIV has already been scanned.\nDo you want to scan KIV: " + barcode + " again?", c.answer);
    int result = 0;
    if (c.registered) {
      SetMachineValue("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\KIVScan.exe", "", STUB_SCANNER);
      const std::string args = platform::JoinCommandLine({"x", ScanFolder().string(), barcode, "2"}).substr(2);
      result = panelry::ScanKiv(std::to_string(c.slide), barcode, args, "KIVScan.exe");
    } else {
      const std::string shellText = c.slide == 3306 ? " ; touch " + marker.string() : "";
      result = panelry::ScanKiv(std::to_string(c.slide), barcode, ScannerCommand(barcode, c.images) + shellText);
    }
    EXPECT_FALSE(fs::exists(marker)) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(Slide(c.slide), c.slideAfter) << c.name;
    EXPECT_EQ(Tracking(c.slide), c.trackingAfter) << c.name;
    if (c.answer) {
      ASSERT_EQ(boxes.Shown().size(), 1u);
      EXPECT_EQ(boxes.Shown()[0].caption, "KIV Imaging");
    }
  }
}

TEST_F(Analysis, AScanOfASlideWithoutTrackingRowIsNotCompleted) {
  BoxScript boxes;
  boxes.Expect("Automation:Scan: KIVProduction Database access error.");
  EXPECT_EQ(panelry::ScanKiv("3301", "05K03301", ScannerCommand("05K03301", 2)), 0);
  // The slide row stays booked: the steps are committed one by one.
  EXPECT_EQ(Slide(3301), "7|f|t");
  EXPECT_EQ(Tracking(3301), "");
  RefuseTrackingUpdate(3302);
  BoxScript refused;
  refused.Expect("Database Error: ").Expect("Automation,Scan: KIVProduction Database access error.");
  EXPECT_EQ(panelry::ScanKiv("3302", "05K03302", ScannerCommand("05K03302", 2)), 0);
  EXPECT_EQ(Tracking(3302), "05K03302|6|7|0|f");
}

}  // namespace
