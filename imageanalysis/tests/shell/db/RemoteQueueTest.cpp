// The remote analysis queue on the test server: the rows a request writes,
// read with psql, and an unattended run that queues its slide.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "../../pipeline/GriddedSlide.h"
#include "../../pipeline_db/PsqlQuery.h"
#include "../../run/Recordings.h"
#include "../../run/RunFixture.h"
#include "common/Ledgerin.h"
#include "imageanalysis/duroviv/RemoteQueue.h"
#include "imageanalysis/duroviv/RunDriver.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Segmentation.h"
#include "imageanalysis/duroviv/Services.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"

namespace duroviv {
namespace {

namespace t = arrabel::testing;
using namespace runtest;

// All tests work on one queue table and mark their rows with the DBName qcust. SetUp deletes those
// rows first, so that a request left by an earlier test is not taken for one queued before.
class RemoteQueue : public testing::Test {
 protected:
  void SetUp() override {
    ledgerin::SetDatabaseAccount(t::TheServer().user, "");
    Modes() = RunModes();
    // With this switch on, the command line is changed before it is stored, which would upset the
    // lengths the tests compare.
    Switches().FitBalancing = 0;
    Query("DELETE FROM KIVProduction.tblImageProcQueue WHERE DBName = 'qcust'");
  }
  // The tests expect 1 when a new row is written and 2 when the barcode already has one.
  static int Queue(const std::string& line, const std::string& kiv = "Q1") {
    return QueueAnalysisRequest(t::Dsn(), "grp", line, "qcust", kiv);
  }
  // Gives status, server, group, length of the first command line, second command line and whether
  // a queue time is set, joined by bars. In SQL a null makes the whole joined text null, so the
  // columns that may be null are shown as "-".
  static std::string Rows(const std::string& kiv = "Q1") {
    return Query(
        "SELECT Status || '|' || coalesce(Server, '-') || '|' || ServerGroup || '|' || length(CmdLine1) || '|' || "
        "coalesce(CmdLine2, '-') || '|' || (Queued IS NOT NULL) FROM KIVProduction.tblImageProcQueue "
        "WHERE DBName = 'qcust' AND KivBarcode = '" + kiv + "' ORDER BY ID");
  }
};

// The first column takes 255 characters and the rest goes to the second. At exactly 255 the second
// stays null, and with one more it holds just the "z".
TEST_F(RemoteQueue, CommandLinesOf255And256CharactersSplit) {
  EXPECT_EQ(Queue(std::string(255, 'a'), "Q1"), 1);
  EXPECT_EQ(Rows("Q1"), "0|-|grp|255|-|true");
  EXPECT_EQ(Queue(std::string(255, 'a') + "z", "Q2"), 1);
  EXPECT_EQ(Rows("Q2"), "0|-|grp|255|z|true");
}

TEST_F(RemoteQueue, PlaneBalanceAsksForAlgorithmDD) {
  struct Case {
    std::string line, stored;
  };
  // A missing option is added at the end, an option without a value gets one, and another value is
  // replaced in place with the text after it kept.
  const Case cases[] = {
      {"-Kiv K1 -Mode 1", "-Kiv K1 -Mode 1 -Alg DD"},
      {"-Kiv K1 -Alg", "-Kiv K1 -Alg DD"},
      {"-Kiv K1 -Alg R -Mode 1", "-Kiv K1 -Alg DD -Mode 1"},
  };
  Switches().FitBalancing = 1;
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own barcode, D1 to D3, since a repeated one would return 2 instead of 1.
    const std::string kiv = "D" + std::to_string(++n);
    EXPECT_EQ(WithPlaneBalanceAlgorithm(c.line), c.stored);
    ASSERT_EQ(Queue(c.line, kiv), 1);
    EXPECT_EQ(Query("SELECT CmdLine1 FROM KIVProduction.tblImageProcQueue WHERE DBName = 'qcust' AND KivBarcode = '" +
                    kiv + "'"),
              c.stored);
  }
  Switches().FitBalancing = 0;
}

TEST_F(RemoteQueue, ASecondRequestRequeuesOnlyAFinishedRow) {
  ASSERT_EQ(Queue("-Kiv Q1"), 1);
  // The answer is 2 for each status, but only status 2 puts the row back to 0 and clears its
  // server. The other rows keep both their status and "srv".
  for (const char* status : {"1", "2", "5"}) {
    Query("UPDATE KIVProduction.tblImageProcQueue SET Status = " + std::string(status) +
          ", Server = 'srv' WHERE DBName = 'qcust'");
    EXPECT_EQ(Queue("-Kiv Q1"), 2) << status;
    EXPECT_EQ(Rows(), std::string(status) == "2" ? "0|-|grp|7|-|true" : std::string(status) + "|srv|grp|7|-|true")
        << status;
  }
  // Values that would change the statement are stored as text.
  EXPECT_EQ(QueueAnalysisRequest(t::Dsn(), "g'); DROP TABLE x; --", "-Kiv Q3", "qcust", "Q'3"), 1);
  // The doubled quote is SQL's way to write one quote, so this looks for the barcode Q'3 exactly
  // as it was passed in.
  EXPECT_EQ(Query("SELECT ServerGroup FROM KIVProduction.tblImageProcQueue WHERE KivBarcode = 'Q''3'"),
            "g'); DROP TABLE x; --");
}

TEST_F(RemoteQueue, TwoRequestsAtOnceLeaveOneRow) {
  // Each insert waits, so that both requests have checked before either
  // has written.
  Query(
      "CREATE OR REPLACE FUNCTION KIVProduction.slow_queue() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "PERFORM pg_sleep(0.5); RETURN NEW; END $$; "
      "DROP TRIGGER IF EXISTS slow_queue ON KIVProduction.tblImageProcQueue; "
      "CREATE TRIGGER slow_queue BEFORE INSERT ON KIVProduction.tblImageProcQueue FOR EACH ROW EXECUTE FUNCTION "
      "KIVProduction.slow_queue()");
  // Each thread writes its own slot, and the slots are read only after both joins.
  std::atomic<int> results[2];
  std::thread a([&] { results[0] = Queue("-Kiv Q1 -Mode 1"); });
  std::thread b([&] { results[1] = Queue("-Kiv Q1 -Mode 1"); });
  a.join();
  b.join();
  // The trigger sits on the shared table and would delay inserts in later tests. It is dropped
  // only after both requests are done.
  Query("DROP TRIGGER slow_queue ON KIVProduction.tblImageProcQueue");
  // Either thread may win, so the test checks the sum 1 + 2 and not which request got which
  // answer.
  EXPECT_EQ(results[0] + results[1], 3) << "one queued now, one queued before: " << results[0] << ", " << results[1];
  EXPECT_EQ(Query("SELECT count(*) FROM KIVProduction.tblImageProcQueue WHERE DBName = 'qcust'"), "1");
}

TEST_F(RemoteQueue, AnUnattendedRemoteRunQueuesAndExitsWith1) {
  // The program runs as a process of its own, so the account set in SetUp does not reach it and
  // has to come from this file. The temporary stream closes at the end of the statement, so the
  // text is written before the mode is changed and the program starts.
  const fs::path account = platform::ArrabelRoot() / "database-account";
  std::ofstream(account) << t::TheServer().user << "\n\n";
  ::chmod(account.c_str(), 0600);
  WriteUserSetting("QUEUE", "1");
  // The plain analysis, whichever segmentation set a run before chose.
  WriteUserValue("bn", "SegmentationSet", "-1");
  const fs::path root = Folder("remote-run");
  fs::create_directories(root / "scan");
  fs::create_directories(root / "Analysis");
  const synthetic::Layout l = synthetic::GriddingSlide();
  GridRecord grid;
  synthetic::SetNominalGrid(l, grid);
  // The grid file, the two scans and the -Kiv argument share the name R1. The grid is saved
  // beforehand.
  ASSERT_TRUE(SaveGrids((root / "Analysis" / "R1.grd").string(), grid));
  Image16 c1, c2;
  synthetic::Make(l, c1, c2);
  WriteOwn(root / "scan" / "R1.1", c1);
  WriteOwn(root / "scan" / "R1.2", c2);
  // The plate layout gets one entry for each element of the slide, counted over all arrays.
  WritePix(root / "Fab" / "B1.pix", PlateLayout(l.arraysAcross * l.arraysDown * l.elementsAcross * l.elementsDown));
  // The array and element counts come from the same layout as the images and the grid, so the
  // arguments agree with the files.
  const std::vector<std::string> args = {
      DUROVIV_PROGRAM, "-DataSource", t::Dsn(), "-DataBase", "qcust", "-KivId", "9", "-RootDir", root.string() + "/",
      "-ScanDir", (root / "scan").string() + "/", "-Kiv", "R1", "-Batch", "B1",
      "-AryHorz", std::to_string(l.arraysAcross), "-AryVert", std::to_string(l.arraysDown),
      "-ElmHorz", std::to_string(l.elementsAcross), "-ElmVert", std::to_string(l.elementsDown),
      "-Remote", "g", "-Mode", "1"};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string out;
  EXPECT_EQ(t::RunProgram(args, &out), 1) << out << Bytes(RunLogPath());
  const std::string stored =
      Query("SELECT Status || '|' || ServerGroup || '|' || CmdLine1 FROM KIVProduction.tblImageProcQueue WHERE "
            "DBName = 'qcust' AND KivBarcode = 'R1'");
  EXPECT_EQ(stored.substr(0, 4), "0|g|");
  EXPECT_NE(stored.find("-Remote g -Mode 1"), std::string::npos) << stored;
  // The arguments are passed as a list without quotes around the folder, yet the stored line has
  // to carry them.
  EXPECT_NE(stored.find("-RootDir \"" + root.string() + "/\""), std::string::npos) << "quoted as received: " << stored;
}

// A user's remote request, from the plain analysis and from the Dravel
// segmentation set: each outcome is told in the shared information box,
// captioned with the product's name.
TEST_F(RemoteQueue, AnAttendedRemoteRequestIsToldInTheInformationBox) {
  WriteUserSetting("QUEUE", "1");
  const fs::path root = Folder("remote-attended");
  fs::create_directories(root / "Analysis");
  const synthetic::Layout l = synthetic::GriddingSlide();
  // This test calls the analysis inside its own process, so images, grid and settings go straight
  // into the shared objects instead of files and arguments.
  synthetic::Make(l, Channel1Image(), Channel2Image());
  SlideDocument& doc = Document();
  doc.rootFolder = root.string() + "/";
  doc.slideName = "Q1";
  synthetic::SetNominalGrid(l, doc.grid);
  RunConfiguration& config = RunConfig();
  // A copy, because config refers to the shared configuration that the next lines change.
  const RunConfiguration savedConfig = config;
  config.remote = true;
  config.remoteGroup = "grp";
  config.commandLine = "-Kiv Q1";
  RemoteSwitch() = true;
  RunDb().databaseName = "qcust";
  struct Path {
    const char* name;
    int (*run)();
  };
  // The lambdas capture nothing, so they convert to plain function pointers and both paths fit one
  // table.
  const Path paths[] = {{"analysis", [] { return RunAnalysis(); }},
                        {"Dravel", [] { return RunNumberedSegmentationSet(1); }}};
  struct Outcome {
    const char* dataSource;  // null: the test server
    const char* failure;     // the queue's own box first, or null
    const char* text;
  };
  // The order matters: the second outcome needs the row that the first one wrote. The third names
  // a source that cannot be opened and so leaves that row alone.
  const Outcome outcomes[] = {{nullptr, nullptr, "Analysis request has been queued for processing"},
                              {nullptr, nullptr, "Analysis request has been queued before"},
                              {"NoSuchSource", "Error Opening Database Connection.",
                               "Unable to create Analysis request. Contact tech support"}};
  for (const Path& path : paths) {
    // Without this the second path would find the first path's row and be told "queued before" on
    // its first request.
    Query("DELETE FROM KIVProduction.tblImageProcQueue WHERE DBName = 'qcust'");
    for (const Outcome& o : outcomes) {
      SCOPED_TRACE(std::string(path.name) + ": " + o.text);
      RunDb().dataSource = o.dataSource ? o.dataSource : t::Dsn();
      std::vector<t::ShownBox> shown;
      {
        t::BoxScript boxes;
        // A failed connection shows two boxes, the queue's own and then the information box, so
        // the expectations are added in that order.
        if (o.failure) boxes.Expect(o.failure);
        boxes.Expect(o.text);
        path.run();
        // The list is copied out because the box script ends with this block.
        shown = boxes.Shown();
      }
      ASSERT_EQ(shown.size(), o.failure ? 2u : 1u);
      EXPECT_EQ(shown.back().text, o.text);
      EXPECT_EQ(shown.back().caption, "Arrabel");
      // The mask 0xF0 keeps the icon bits of the style and drops the button bits below them.
      EXPECT_EQ(shown.back().style & 0xF0u, static_cast<unsigned>(platform::MB_ICONINFORMATION));
    }
  }
  // One row is left, written by the second path; 7 is the length of "-Kiv Q1".
  EXPECT_EQ(Rows(), "0|-|grp|7|-|true");
  // The configuration, remote switch, database settings and document outlive the test, so each is
  // put back for the tests that follow.
  config = savedConfig;
  RemoteSwitch() = false;
  RunDb() = RunDatabase();
  doc = SlideDocument();
  ClearRecordings();
}

}  // namespace
}  // namespace duroviv
