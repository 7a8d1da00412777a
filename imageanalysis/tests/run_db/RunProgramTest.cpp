// The program Duroviv started the way the dialog library starts it: a
// generated slide analysed end to end into the test server's customer and
// statistics databases, the refused command lines with their exit code and
// log line, the stand-alone run and the segmentation sets.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tcl.h>

#include <QApplication>
#include <QTimer>
#include <QToolBar>
#include <fstream>
#include <sstream>

#include "../pipeline/GriddedSlide.h"
#include "../pipeline_db/PsqlQuery.h"
#include "../run/Recordings.h"
#include "../run/RunFixture.h"
#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Document.h"
#include "imageanalysis/duroviv/Frame.h"
#include "imageanalysis/duroviv/Grid.h"
#include "imageanalysis/duroviv/QcPdf.h"
#include "imageanalysis/duroviv/RunDriver.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/ScriptCommands.h"
#include "imageanalysis/duroviv/Services.h"
#include "imageanalysis/duroviv/Startup.h"
#include "platform/core/Paths.h"
#include "platform/ui/Dialog.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace duroviv {
namespace {

namespace t = arrabel::testing;
using namespace runtest;

// A click on the frame's tool bar button of a command.
bool ClickToolButton(QelFrame& frame, int command) {
  // widgetForAction gives null when the tool bar has no button for the action. That is recorded as
  // a failure and returned as false, so the null pointer is not followed.
  QWidget* button = frame.ToolBar()->widgetForAction(frame.Action(command));
  EXPECT_NE(button, nullptr) << command;
  return button && t::ClickOn(*button);
}

// Four arrays of 144 spots make the 576 elements counted throughout. The last centre lies at x =
// 40 + 230 + 11 * 16 = 446 and y = 40 + 220 + 176 = 436, inside the 520 x 500 image. Width and
// height differ, which lets the rotation test tell a turned picture from an unturned one.
synthetic::Layout SlideLayout() {
  synthetic::Layout l;
  l.width = 520, l.height = 500;
  l.arraysAcross = l.arraysDown = 2;
  l.elementsAcross = l.elementsDown = 12;
  l.pitch = 16, l.radius = 5;
  l.arrayPitchX = 230, l.arrayPitchY = 220;
  l.originX = 40, l.originY = 40;
  return l;
}

// A slide folder: the layout of 576 elements on six plates, the grids and
// the two recordings in the own format or as a TIFF pair.
fs::path MakeRoot(const std::string& name, bool tiff, bool withLayout = true) {
  const fs::path root = Folder(name);
  fs::create_directories(root / "scan");
  fs::create_directories(root / "Analysis");
  const synthetic::Layout l = SlideLayout();
  // The plate prefix has to agree with the barcodes PR7001 to PR7006 that the fixture inserts,
  // since a database run resolves the layout's plates there.
  if (withLayout) WritePix(root / "Fab" / "B1.pix", PlateLayout(576, "PR700"));
  GridRecord grid;
  synthetic::SetNominalGrid(l, grid);
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_TRUE(SaveGrids((root / "Analysis" / "K7.grd").string(), grid));
  Image16 c1, c2;
  synthetic::Make(l, c1, c2);
  // The two formats also differ in file naming: K7_1.tif and K7_2.tif against K7.1 and K7.2.
  if (tiff) {
    WriteTiff(root / "scan" / "K7_1.tif", c1, "532");
    WriteTiff(root / "scan" / "K7_2.tif", c2, "635");
  } else {
    WriteOwn(root / "scan" / "K7.1", c1);
    WriteOwn(root / "scan" / "K7.2", c2);
  }
  return root;
}

// The pictures of page 1 as wide as a report thumbnail.
int SlidePictures(const fs::path& pdf) {
  return t::PdfPicturesOnPage(pdf, 1, 1024);
}

// The heights of page 1's pictures that are as wide as a report thumbnail,
// as poppler lists them.
std::vector<int> SlidePictureHeights(const fs::path& pdf) {
  std::string list;
  // If the tool fails the list stays empty, so a comparison with expected heights fails too.
  if (t::RunProgram({"pdfimages", "-f", "1", "-l", "1", "-list", pdf.string()}, &list) != 0) return {};
  std::vector<int> heights;
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    int page = 0, n = 0, w = 0, h = 0;
    std::string type;
    // The heading lines of the listing do not begin with a number, so the extraction fails on them
    // and they are skipped.
    if (fields >> page >> n >> type >> w >> h && page == 1 && type == "image" && w == 1024) heights.push_back(h);
  }
  return heights;
}

std::string Log() {
  // Read afresh on each call, so a message printed after a failed start shows the log as that
  // start left it.
  return Bytes(RunLogPath());
}

// Returns the exit code of the started program: 0 for a successful run and 255 for a refused or
// failed one.
int Start(const std::vector<std::string>& args, std::string* output = nullptr) {
  std::vector<std::string> argv{DUROVIV_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  return t::RunProgram(argv, output);
}

// Options and values alternate, so a test can append further pairs at the end or replace the value
// that follows an option. The array and element counts must agree with SlideLayout.
std::vector<std::string> Standard(const fs::path& root, const std::string& kiv = "K7") {
  return {"-DataSource", t::Dsn(),
          "-DataBase",   "cust01",
          "-KivId",      "7",
          "-RootDir",    root.string() + "/",
          "-ScanDir",    (root / "scan").string() + "/",
          "-Kiv",        kiv,
          "-Batch",      "B1",
          "-AryHorz",    "2",
          "-AryVert",    "2",
          "-ElmHorz",    "12",
          "-ElmVert",    "12",
          "-Mode",       "1"};
}

// The database rows and the account file are set up once for the suite; the segmentation set and
// the log are reset before each test. Tests that count rows clear them themselves, because rows
// stay between tests.
class RunProgram : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The installation's database account, which the program reads.
    const fs::path account = platform::ArrabelRoot() / "database-account";
    // The temporary stream closes at the end of this statement, so the content is written before
    // the mode is changed to owner-only.
    std::ofstream(account) << t::TheServer().user << "\n\n";
    ::chmod(account.c_str(), 0600);
    // Builds the value lists for six plates: the first entries are (4101, 'PR7001') and (4007, 1,
    // 4101), which tie plate 1 of batch 4007 to that barcode.
    std::string plates, details;
    for (int p = 1; p <= 6; ++p) {
      plates += std::string(p > 1 ? "," : "") + "(" + std::to_string(4100 + p) + ", 'PR700" + std::to_string(p) + "')";
      details += std::string(p > 1 ? "," : "") + "(4007, " + std::to_string(p) + ", " + std::to_string(4100 + p) + ")";
    }
    // The rows are either deleted first or inserted with ON CONFLICT DO NOTHING, so the suite can
    // run repeatedly on one server. Slide 7 points to batch 4007, whose barcode B1 is the one on
    // the standard command line; customer cust01 has the identifier C7 that the statistics queries
    // look for.
    Query(
        "INSERT INTO KIVConfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID) "
        "VALUES (93807, 'cust01', 1, 'C7') ON CONFLICT DO NOTHING;"
        "DELETE FROM cust01.tblKIV WHERE NumericID = 7;"
        "DELETE FROM cust01.tblBatchDtls WHERE BatchID = 4007;"
        "DELETE FROM cust01.tblBatch WHERE NumericID = 4007;"
        "INSERT INTO cust01.tblBatch (NumericID, Barcode, Name) VALUES (4007, 'B1', 'run');"
        "INSERT INTO cust01.tblPlate (NumericID, Barcode) VALUES " +
        plates +
        " ON CONFLICT DO NOTHING;"
        "INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID) VALUES " +
        details +
        ";"
        "INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID, Tag) VALUES (7, 'K7', 4007, 0);"
        "DELETE FROM KIVStat.tblQCThresh;"
        "INSERT INTO KIVStat.tblQCThresh (Param, DisplayName, LoThresh, HiThresh, Direction, Prec) VALUES "
        "('Balance Coefficient', 'Balance', 0, 10, 0, 1), ('Cy3 Ave Bg', 'Bg', 0, 1000, 0, 0)");
  }
  void SetUp() override {
    // The started program inherits this variable and so needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // User values are stored outside the process and would otherwise carry a set chosen by an
    // earlier test into this one.
    WriteUserValue("bn", "SegmentationSet", "-1");
    fs::remove(RunLogPath());
  }
  // The count comes back as text, so the tests compare it with strings such as "576".
  static std::string Count(const std::string& table, const std::string& where) {
    return Query("SELECT count(*) FROM " + table + " WHERE " + where);
  }
};

TEST_F(RunProgram, AnalysesAGeneratedSlideEndToEndAndASecondRunReplacesTheRows) {
  for (const bool tiff : {false, true}) {
    SCOPED_TRACE(tiff ? "TIFF pair" : "own format");
    const fs::path root = MakeRoot(tiff ? "end-tiff" : "end-own", tiff);
    // The element and algorithm rows of the previous format are removed, so the counts below
    // belong to this pass. The tblKivStat row is left in place, and its count must still be 1.
    Query("DELETE FROM cust01.tblElement WHERE KivID = 7; DELETE FROM KIVStat.tblKivAlg WHERE KIVId = 7");
    std::string out;
    ASSERT_EQ(Start(Standard(root), &out), 0) << out << Log();
    for (const char* ext : {".grd", ".par", ".dat", ".wst"})
      EXPECT_TRUE(fs::exists(root / "Analysis" / ("K7" + std::string(ext)))) << ext;
    const auto dat = CrLfLines(root / "Analysis" / "K7.dat");
    // Two heading lines, then one line per element.
    ASSERT_EQ(dat.size(), 2u + 576u);
    EXPECT_EQ(dat[0],
              "Array  Row  Col   PlateId Well   Ratio    AveBg1    AveFg1     SdFg1    AveBg2    AveFg2     SdFg2     "
              "CntFg     Coverage");
    EXPECT_EQ(dat[1], "#");
    EXPECT_EQ(dat[2].substr(0, 30), "    1    1    1    PR7001    1");
    // A spot of 6000 over 3000 on a background of about 170: (6000 - 170) / (3000 - 170).
    const double ratio = std::stod(dat[2].substr(30, 8));
    EXPECT_NEAR(ratio, 2.06, 0.1) << dat[2];
    const auto wst = CrLfLines(root / "Analysis" / "K7.wst");
    ASSERT_GT(wst.size(), 9u);
    EXPECT_EQ(wst[0], "Kiv        : K7");
    EXPECT_EQ(wst[1], "Batch      : B1");
    EXPECT_EQ(wst[2], "Subarrays  : 4 (2x2)");
    EXPECT_EQ(wst[3], "Elements   : 576 (12x12)");
    // The QC report's first page carries both recordings, 1024 pixels wide.
    const fs::path pdf = root / "QC" / "QCK7.pdf";
    ASSERT_TRUE(fs::exists(pdf)) << Log();
    EXPECT_EQ(SlidePictures(pdf), 2);
    EXPECT_EQ(Count("cust01.tblElement", "KivID = 7"), "576");
    // A spot of 6000 stays above 5000 even with its background of about 170 taken off.
    EXPECT_EQ(Count("cust01.tblElement", "KivID = 7 AND Valid = 1 AND P1Signal > 5000"), "576");
    EXPECT_EQ(Count("KIVStat.tblKivStat", "KivId = 7 AND CustomerId = 'C7'"), "1");
    // Seven rows, as many as AlgorithmSwitches has fields.
    EXPECT_EQ(Count("KIVStat.tblKivAlg", "KIVId = 7 AND CustomerId = 'C7'"), "7");
    // Again: the rows are replaced, not added.
    Query("UPDATE cust01.tblElement SET P1Signal = -1 WHERE KivID = 7");
    // The signals were set to -1 just before. A second run that left the old rows alone would
    // still give 576 rows, but the marked ones would remain.
    ASSERT_EQ(Start(Standard(root), &out), 0) << out << Log();
    EXPECT_EQ(Count("cust01.tblElement", "KivID = 7"), "576");
    EXPECT_EQ(Count("cust01.tblElement", "KivID = 7 AND P1Signal = -1"), "0");
    EXPECT_EQ(Count("KIVStat.tblKivStat", "KivId = 7 AND CustomerId = 'C7'"), "1");
    EXPECT_EQ(Count("KIVStat.tblKivAlg", "KIVId = 7 AND CustomerId = 'C7'"), "7");
    // The logged result and the exit code run opposite ways: result 1 goes with exit 0, and result
    // 0 with exit 255.
    EXPECT_NE(Log().find("ended with result 1"), std::string::npos) << Log();
  }
}

// The slide's standard command line taken in this process as the start-up
// takes it, on a document as the program starts with it; the QC report is
// printed to its PDF.
void StartInProcess(const fs::path& root) {
  // A failed ASSERT in here returns from this function alone, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  Query("DELETE FROM cust01.tblElement WHERE KivID = 7; DELETE FROM KIVStat.tblKivAlg WHERE KIVId = 7");
  std::vector<std::string> args = Standard(root);
  std::vector<const char*> argv{DUROVIV_PROGRAM};
  // The pointers refer to the strings in args, which must stay unchanged until the line is joined.
  for (const std::string& a : args) argv.push_back(a.c_str());
  const std::string line = JoinArguments(static_cast<int>(argv.size()), argv.data());
  Later().printQcReport = PrintQcReport;
  // Tests in this process share one document, so what an earlier one left is cleared before the
  // new configuration is applied.
  DeleteContents();
  ASSERT_EQ(ParseRunConfiguration(line), 0);
  ASSERT_EQ(ApplyRunConfiguration(), 0);
  // The preset number comes from the parsed line, so this has to follow the parse.
  SelectAlgorithmPreset(RunConfig().alg);
}

// The same command line analysed in this process: the QC report's first
// page has both pictures, and the dump afterwards lists the analysed
// elements of the one collection.
TEST_F(RunProgram, AnalysedElementsAreWhatTheDumpLists) {
  const fs::path root = MakeRoot("dump-own", false);
  ASSERT_NO_FATAL_FAILURE(StartInProcess(root));
  // Called directly, the analysis returns its own result, where 1 is success, not an exit code.
  ASSERT_EQ(StartAnalysis(), 1) << Log();
  EXPECT_EQ(SlidePictures(root / "QC" / "QCK7.pdf"), 2);
  Tcl_Interp* interp = ScriptInterpreter();
  RegisterScriptCommands(interp);
  // The dump is expected in the current folder, so the test moves into the slide folder for the
  // command. It moves back at once, since the current folder belongs to the whole process.
  const fs::path here = fs::current_path();
  fs::current_path(root);
  EXPECT_EQ(Tcl_EvalEx(interp, "analysis.data.dump", -1, 0), TCL_OK);
  fs::current_path(here);
  std::ifstream dump(root / "K7.adump.txt");
  int listed = 0, bright = 0;
  for (std::string l; std::getline(dump, l);) {
    if (l.empty()) continue;
    ++listed;
    // Field 17 is the mean signal of channel 1.
    std::istringstream fields(l);
    double value = 0;
    // The loop body is empty because the extraction in the condition does the work: after 17
    // passes value holds the 17th field.
    for (int f = 0; f < 17 && fields >> value; ++f) {
    }
    // Adds 1 for a line above 5000 and 0 otherwise, so both counts reach 576 only if every listed
    // element is bright.
    bright += value > 5000;
  }
  EXPECT_EQ(listed, 576);
  EXPECT_EQ(bright, 576);
}

// In one interactive run: analysed and reported, reloaded, turned with the
// rotation dialog and analysed again, the second report's pictures are
// those of the turned recordings.
TEST_F(RunProgram, AReportAfterAReloadAndARotationShowsTheTurnedRecordings) {
  const fs::path root = MakeRoot("rotated-report", false);
  ASSERT_NO_FATAL_FAILURE(StartInProcess(root));
  auto* frame = new QelFrame();
  frame->show();
  // Lets the pending show and layout events run before the first button is clicked.
  QApplication::processEvents();
  const fs::path pdf = root / "QC" / "QCK7.pdf";
  ASSERT_TRUE(frame->CommandEnabled(kCmdAnalyse));
  ASSERT_TRUE(ClickToolButton(*frame, kCmdAnalyse));
  ASSERT_TRUE(Analysis().analysed) << Log();
  const synthetic::Layout l = SlideLayout();
  // 1024 columns, the height in proportion.
  EXPECT_EQ(SlidePictureHeights(pdf), (std::vector<int>{1024 * l.height / l.width, 1024 * l.height / l.width}));
  // With the first report gone, the file found later can only come from the second analysis.
  fs::remove(pdf);
  ASSERT_TRUE(ClickToolButton(*frame, kCmdReload));
  // A reload discards the analysed state, so the next analysis starts from the recordings again.
  ASSERT_FALSE(Analysis().analysed);
  // The timer is set before the click because the rotation dialog is modal: the click does not
  // return until the dialog closes. The dialog's own event loop runs this function, which makes
  // the choice and presses OK.
  QTimer::singleShot(50, [] {
    auto* dialog = qobject_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(t::ClickOn(*dialog, 1402));
    EXPECT_TRUE(t::ClickOn(*dialog, platform::IDOK));
  });
  ASSERT_TRUE(ClickToolButton(*frame, kCmdRotation));
  // The new width is the old height, 500, which shows that the choice made in the dialog was a
  // quarter turn.
  ASSERT_EQ(Channel1Image().Width(), l.height);
  ASSERT_TRUE(frame->CommandEnabled(kCmdAnalyse));
  ASSERT_TRUE(ClickToolButton(*frame, kCmdAnalyse));
  ASSERT_TRUE(fs::exists(pdf)) << Log();
  // The proportion is inverted by the turn: 1024 * 520 / 500 gives 1064 instead of 984.
  EXPECT_EQ(SlidePictureHeights(pdf), (std::vector<int>{1024 * l.width / l.height, 1024 * l.width / l.height}));
  // The frame was created without a parent, so the test deletes it and lets the remaining events
  // run before the thumbnails are removed.
  delete frame;
  QApplication::processEvents();
  DeleteReportThumbnails();
}

// An unattended run analyses with the preset of its -Alg value (S: the
// single-channel switch on), and the stored algorithm rows say so.
TEST_F(RunProgram, UnattendedRunsUseTheirAlgorithmPreset) {
  const fs::path root = MakeRoot("alg-own", false);
  for (const char* alg : {"S", "R"}) {
    SCOPED_TRACE(alg);
    std::vector<std::string> args = Standard(root);
    args.insert(args.end(), {"-Alg", alg});
    std::string out;
    ASSERT_EQ(Start(args, &out), 0) << out << Log();
    // S selects preset 2, which forces the switch on. R selects preset 0, which reads the stored
    // switches, so the expected 0 relies on that switch being off in the settings.
    EXPECT_EQ(Count("KIVStat.tblKivAlg", "KIVId = 7 AND AlgorithmId = 2 AND Algorithm = 1"),
              std::string(alg) == "S" ? "1" : "0");
  }
}

TEST_F(RunProgram, RefusedCommandLinesExitWith255AndLogTheirMessage) {
  const fs::path root = MakeRoot("refused", false);
  const std::string r = root.string() + "/", s = (root / "scan").string() + "/";
  // The arguments are the whole command line here, without the standard ones, and the message is a
  // part of the expected log text.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The cases go from faults in the line itself to folders, names and database parameters. Later
  // cases supply valid values for the earlier checks, so that the run gets as far as the one
  // meant: the last has good folders and names and is refused with a KivId of 0.
  const Case cases[] = {
      {{"-Colour", "3", "-Mode", "1"}, "Invalid command line option '-Colour'."},
      {{"K7", "-Mode", "1"}, "Invalid command line argument 'K7 -Mode 1'."},
      {{"-Mode", "1", "-RootDir", r, "-Batch"}, "Missing required argument for option '-Batch'."},
      {{"-Mode", "1", "-Kiv", "\"K7"}, "Missing required matching quote on the command line."},
      {{"-Mode", "1", "-RootDir", "/nonexistent-root/", "-ScanDir", s},
       "Could not access the root directory '/nonexistent-root/'"},
      {{"-Mode", "1", "-RootDir", r, "-ScanDir", r + "noscan/"}, "Could not access the scan directory"},
      {{"-Mode", "1", "-RootDir", r, "-ScanDir", s, "-Kiv", "K/7"}, "The KIV name 'K/7' is not a plain name."},
      {{"-Mode", "1", "-RootDir", r, "-ScanDir", s, "-Kiv", "K7", "-Batch", "../B1"},
       "The batch name '../B1' is not a plain name."},
      {{"-Mode", "1", "-RootDir", r, "-ScanDir", s, "-Kiv", "K7", "-Batch", "B1", "-DataSource", t::Dsn(), "-DataBase",
        "cust01", "-KivId", "0"},
       "Invalid database parameters were passed."},
  };
  for (const Case& c : cases) {
    // Removed before each start, so a message found in the log belongs to this case.
    fs::remove(RunLogPath());
    std::string out;
    EXPECT_EQ(Start(c.args, &out), 255) << c.message << "\n" << out;
    EXPECT_NE(Log().find(c.message), std::string::npos) << "log: " << Log();
  }
  // Recordings that cannot be loaded.
  fs::resize_file(root / "scan" / "K7.2", 20);
  fs::remove(RunLogPath());
  EXPECT_EQ(Start(Standard(root)), 255);
  EXPECT_NE(Log().find("Unable to load the KIV recordings 'K7'."), std::string::npos) << Log();
}

TEST_F(RunProgram, StandAloneRunWritesItsFilesWithoutADatabase) {
  const fs::path root = MakeRoot("alone", false, false);
  // With the rows cleared first, the count of 0 at the end shows that this run stored nothing.
  Query("DELETE FROM cust01.tblElement WHERE KivID = 7");
  std::string out;
  // The leading "$" asks for the stand-alone run. No data source, customer database or slide
  // number is given.
  ASSERT_EQ(Start({"$", "-RootDir", root.string() + "/", "-ScanDir", (root / "scan").string() + "/", "-Kiv", "K7",
                   "-Batch", "B1", "-AryHorz", "2", "-AryVert", "2", "-ElmHorz", "12", "-ElmVert", "12", "-Mode", "1"},
                  &out),
            0)
      << out << Log();
  for (const char* ext : {".par", ".dat", ".grd"})
    EXPECT_TRUE(fs::exists(root / "Analysis" / ("K7" + std::string(ext)))) << ext;
  const auto dat = CrLfLines(root / "Analysis" / "K7.dat");
  EXPECT_EQ(dat.size(), 2u + 576u);
  // The slide folder was made without a layout file, so array, row and column are filled in while
  // the plate shows as "-".
  EXPECT_EQ(dat[2].substr(0, 30), "    1    1    1     -      -12") << "zeroed plate fields";
  EXPECT_EQ(Count("cust01.tblElement", "KivID = 7"), "0");
}

TEST_F(RunProgram, QueueSwitchedOffAnalysesHereAndTheFirstStartCreatesItsSwitches) {
  const fs::path root = MakeRoot("remote", false);
  for (const char* queue : {"0"}) {
    // The setting is stored where the started program reads it too.
    WriteUserSetting("QUEUE", queue);
    fs::remove(RunLogPath());
    std::vector<std::string> args = Standard(root);
    // A remote group alone does not queue the slide: with QUEUE at 0 the run is done by the
    // started program and its rows are there when it exits.
    args.insert(args.end(), {"-Remote", "imaging"});
    Query("DELETE FROM cust01.tblElement WHERE KivID = 7");
    std::string out;
    EXPECT_EQ(Start(args, &out), 0) << "analysed here, not queued (QUEUE " << queue << ")\n" << out << Log();
    EXPECT_EQ(Count("cust01.tblElement", "KivID = 7"), "576");
    EXPECT_EQ(Count("KIVProduction.tblImageProcQueue", "KivBarcode = 'K7'"), "0") << "nothing queued";
  }
  // "x" is the fallback for a missing value, so reading "0" shows that the value has been stored.
  EXPECT_EQ(ReadUserValue("SUPERUSER", "ENABLE", "x"), "0");
  EXPECT_EQ(ReadUserSetting("DEBUGBREAK", "x"), "0");
}

TEST_F(RunProgram, AFailedDatabaseUpdateFailsTheRunAndWritesNoResultFiles) {
  // The layout is copied under the new batch name, so the layout file is found and the run gets as
  // far as the database, where B9 has no row.
  const fs::path root = MakeRoot("failed-update", false);
  // A batch the customer database does not know: its plates cannot be resolved.
  fs::copy_file(root / "Fab" / "B1.pix", root / "Fab" / "B9.pix");
  std::vector<std::string> args = Standard(root);
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "-Batch") args[i + 1] = "B9";
  std::string out;
  EXPECT_EQ(Start(args, &out), 255) << out << Log();
  // The result files must not appear when the elements could not be stored, or files and database
  // would disagree.
  EXPECT_FALSE(fs::exists(root / "Analysis" / "K7.dat"));
  EXPECT_FALSE(fs::exists(root / "Analysis" / "K7.wst"));
  EXPECT_NE(Log().find("The element database update failed"), std::string::npos) << Log();
  EXPECT_NE(Log().find("ended with result 0"), std::string::npos);
}

TEST_F(RunProgram, StandAloneWithoutAnAnalysisFolderWritesIntoTheRootFolder) {
  const fs::path root = MakeRoot("alone-root", false, false);
  // The grid file is moved out before its folder is removed, so the run finds the grids in the
  // root folder.
  fs::rename(root / "Analysis" / "K7.grd", root / "K7.grd");
  fs::remove_all(root / "Analysis");
  std::string out;
  ASSERT_EQ(Start({"$", "-RootDir", root.string() + "/", "-ScanDir", (root / "scan").string() + "/", "-Kiv", "K7",
                   "-Batch", "B1", "-AryHorz", "2", "-AryVert", "2", "-ElmHorz", "12", "-ElmVert", "12", "-Mode", "1"},
                  &out),
            0)
      << out << Log();
  EXPECT_TRUE(fs::exists(root / "K7.dat"));
  EXPECT_TRUE(fs::exists(root / "K7.par"));
  // The run falls back to the root folder and does not create the missing one.
  EXPECT_FALSE(fs::exists(root / "Analysis"));
}

TEST_F(RunProgram, SegmentationSetsRunWithTheirResultAndTheSecondPipelineStores) {
  const fs::path root = MakeRoot("sets", false);
  struct Case {
    int set;
    int exit;
  };
  // Sets 2 and 3 succeed without storing elements; set 1 is the one whose rows are checked.
  for (const Case c : {Case{2, 0}, Case{3, 0}, Case{1, 0}}) {
    SCOPED_TRACE(c.set);
    // The rows and the .dat file of the previous set are removed, so what is found afterwards
    // comes from this one.
    Query("DELETE FROM cust01.tblElement WHERE KivID = 7");
    fs::remove(root / "Analysis" / "K7.dat");
    WriteUserValue("bn", "SegmentationSet", std::to_string(c.set));
    std::string out;
    EXPECT_EQ(Start(Standard(root), &out), c.exit) << out << Log();
    if (c.set == 1) {
      EXPECT_EQ(Count("cust01.tblElement", "KivID = 7"), "576");
      EXPECT_EQ(Count("cust01.tblElement", "KivID = 7 AND P1Signal > 5000"), "576");
      EXPECT_EQ(CrLfLines(root / "Analysis" / "K7.dat").size(), 2u + 576u);
    } else {
      EXPECT_EQ(Count("cust01.tblElement", "KivID = 7"), "0") << "only the second pipeline stores";
    }
  }
  // Without the .dat file the second pipeline still stores and succeeds.
  WriteUserValue("DATFILE", "DO", "0");
  Query("DELETE FROM cust01.tblElement WHERE KivID = 7");
  fs::remove(root / "Analysis" / "K7.dat");
  WriteUserValue("bn", "SegmentationSet", "1");
  EXPECT_EQ(Start(Standard(root)), 0) << Log();
  EXPECT_FALSE(fs::exists(root / "Analysis" / "K7.dat"));
  EXPECT_EQ(Count("cust01.tblElement", "KivID = 7"), "576");
  WriteUserValue("DATFILE", "DO", "1");
  // A set that cannot run (no recordings of that slide): 0, exit 255.
  WriteUserValue("bn", "SegmentationSet", "2");
  fs::remove(RunLogPath());
  // The scan folder holds recordings of K7 only, so a run for K8 has nothing to load.
  std::vector<std::string> args = Standard(root, "K8");
  EXPECT_EQ(Start(args), 255) << Log();
}

}  // namespace
}  // namespace duroviv
