// Whole runs of the tests' own control files on the harness's server: the
// queue and its expansion read back with psql, a text-mode file against the
// prints' texts, a tree-mode document validated, compared with xmllint with
// one generated from the seed and rendered again by xsltproc, the failures
// and aborts, Cancel in the wait box, the query helper's text forms and the
// format dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/Ledgerin.h"
#include "dialogmanager/pausewin/BoxProbe.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "platform/ui/Dialog.h"
#include "publishing/Markvale.h"
#include "publishing/markvale/QueryResults.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace markvale {
namespace {

namespace fs = std::filesystem;
using arrabel::testing::PumpUntil;
using arrabel::testing::RunProgram;

std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path DataFolder() { return arrabel::testing::SourceDir() / "publishing/tests/data"; }

class Publishing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string& user = arrabel::testing::TheServer().user;
    ledgerin::SetDatabaseAccount(user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
    // Two trees: A01 > A01.001 > A01.001.001 and A01 > A01.002, A01.0011
    // (four characters: no child of A01), A02 > A02.001; B01.
    Sql("INSERT INTO Cust01.tblObjectTree (NumericID, Name, Type) VALUES (1, 'Tree A', 'A'), (2, 'Tree B', 'B');"
        "INSERT INTO Cust01.tblObjectTreeNode (NumericId, Description, FullNodeLabel, TreeID, Barcode) VALUES"
        " (101, 'Cells', 'A01', 1, 'N101'), (102, 'Liver', 'A01.001', 1, 'N102'), (103, 'Heart', 'A01.002', 1, 'N103'),"
        " (104, 'Day 1', 'A01.001.001', 1, 'N104'), (105, 'Odd', 'A01.0011', 1, 'N105'),"
        " (106, 'Orphan', 'A02.001', 1, 'N106'), (107, 'Parent', 'A02', 1, 'N107'), (201, 'Other', 'B01', 2, 'N201');"
        "INSERT INTO Cust01.tblKivDesign (NumericID, Name) VALUES (7, 'Design');"
        "INSERT INTO Cust01.tblBatchType (NumericID, DesignID) VALUES (5, 7);"
        "INSERT INTO Cust01.tblBatch (NumericID, BatchTypeID) VALUES (10, 5), (11, 5);"
        "INSERT INTO Cust01.tblProbe (NumericID, Barcode) VALUES (1, 'P0001'), (2, 'P0002'), (3, 'P0003');"
        "INSERT INTO Cust01.tblKIV (NumericID, Barcode, Name, BatchID, Probe1ID, Probe2ID, FabDate) VALUES"
        " (1, 'K0001', 'First slide', 10, 1, 2, '2001-03-04 10:20:30'), (2, 'K0002', 'Second', 10, 2, 3, NULL),"
        " (3, 'K0003', 'Third', 11, 3, NULL, NULL);"
        "INSERT INTO Cust01.tblObjectTreeNodeDtls (ObjectID, ObjectType, NodeId) VALUES"
        " (1, 2, 104), (2, 2, 104), (2, 2, 103), (3, 2, 101);"
        "INSERT INTO Cust01.tblKivGroup (NumericID, Name) VALUES (1, 'Group');"
        "INSERT INTO Cust01.tblKivGroupDtls (KivID, KivGroupID) VALUES (1, 1), (3, 1);");
  }

  void SetUp() override {
    out_ = platform::TempDirectory() / ("markvale-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(out_);
    fs::create_directories(out_);
    object_.SetBaseFilePath(DataFolder().string());
    object_.SetDatabase("Cust01");
    object_.SetDSN(arrabel::testing::Dsn());
    object_.SetGlobalInfo("outdir", out_.string());
  }

  // "kind id tag" rows of a job, sorted.
  static std::string Queue(int job) {
    return Sql("SELECT objecttype, objectid, coalesce(tag, -1) FROM KivProduction.tblPublishing WHERE queueid = " +
               std::to_string(job) + " ORDER BY 1, 2, 3");
  }

  std::string LastError() const {
    std::string text;
    object_.GetLastError(text);
    return text;
  }

  fs::path out_;
  CMarkvale object_;
};

TEST_F(Publishing, AddObjectNeedsAWholeNumberJobId) {
  // Other tests may have queued job 1 already: nothing is added or deleted.
  const std::string queued = Sql("SELECT count(*) FROM KivProduction.tblPublishing WHERE queueid = 1");
  EXPECT_EQ(object_.AddObject(kQueueSlide, 1, 0), 0);
  EXPECT_EQ(LastError(), "JobID must be defined using SetGlobalInfo prior to calling AddObject");
  object_.SetGlobalInfo("JobID", "1; DELETE FROM KivProduction.tblPublishing");
  EXPECT_EQ(object_.AddObject(kQueueSlide, 1, 0), 0);
  EXPECT_EQ(LastError(), "JobID must be a whole number");
  EXPECT_EQ(object_.Execute("slides-text.xml", 0, 0), 0);
  EXPECT_EQ(LastError(), "JobID must be a whole number");
  EXPECT_EQ(Sql("SELECT count(*) FROM KivProduction.tblPublishing WHERE queueid = 1"), queued);
}

TEST_F(Publishing, SingleExpansionsQueueTheDirectSlides) {
  object_.SetGlobalInfo("JobID", "1");
  ASSERT_EQ(object_.AddObject(kQueueExperimentNode, 101, 1), 1) << LastError();
  ASSERT_EQ(object_.AddObject(kQueueSlideGroup, 1, 1), 1) << LastError();
  ASSERT_EQ(object_.AddObject(kQueueObjectTree, 2, 0), 1) << LastError();
  // The node's own slide only (not those of nodes below it), the group's two.
  EXPECT_EQ(Queue(1), "2|1|-1\n2|3|-1\n2|3|-1\n9|101|-1\n11|2|-1\n13|1|-1");
}

TEST_F(Publishing, ExpandAllQueuesWhatTheObjectsHangOn) {
  object_.SetGlobalInfo("jobid", "2");
  ASSERT_EQ(object_.AddObject(kQueueExperimentNode, 102, 0), 1) << LastError();
  ASSERT_EQ(object_.Execute("slides-text.xml", 1, 0), 1) << LastError();
  // Below A01.001: A01.001.001 with slides 1 and 2; their design, samples and batch.
  EXPECT_EQ(Queue(2),
            "2|1|0\n2|2|0\n3|1|0\n3|2|0\n3|3|0\n4|10|0\n6|7|0\n9|102|-1\n9|104|0");
}

TEST_F(Publishing, TextModeWritesThePrintsWithTheirLineEnds) {
  object_.SetGlobalInfo("jobid", "7");
  ASSERT_EQ(object_.AddObject(kQueueSlide, 2, 0), 1);
  ASSERT_EQ(object_.AddObject(kQueueSlide, 1, 0), 1);
  ASSERT_EQ(object_.Execute("slides-text.xml", 0, 0), 1) << LastError();
  // Each print's text as it stands after substitution, "\t" a tab and "\n"
  // a line end stored as CR LF, no line end added: the job id, per slide in
  // barcode order its position, the count, barcode and name, per tree its
  // type translated through the map (matched in lower case), a name with
  // no value left as it stands, then "end".
  EXPECT_EQ(ReadFile(out_ / "slides.txt"),
            "Slides of job 7\r\n"
            "1/2\tK0001\tFirst slide\r\n"
            "2/2\tK0002\tSecond\r\n"
            "A is Alpha; [missing] stays\r\n"
            "B is Beta; [missing] stays\r\n"
            "end");
}

TEST_F(Publishing, TreeModeDocumentValidatesAndRendersAsXsltprocDoes) {
  object_.SetGlobalInfo("jobid", "8");
  for (int tree : {1, 2}) object_.AddObject(kQueueObjectTree, tree, 0);
  for (int node : {101, 102, 103, 104, 105, 106, 201}) object_.AddObject(kQueueTreeNode, node, 0);
  for (int slide : {1, 2}) object_.AddObject(kQueueSlide, slide, 0);
  ASSERT_EQ(object_.Execute("tree.xml", 0, 0), 1) << LastError();

  const std::string identity = (out_ / "identity.xml").string();
  std::string output;
  EXPECT_EQ(RunProgram({"xmllint", "--noout", "--dtdvalid", (DataFolder() / "XML/publication.dtd").string(), identity},
                       &output),
            0)
      << output;
  std::string produced, expected;
  ASSERT_EQ(RunProgram({"xmllint", "--noblanks", "--c14n", identity}, &produced), 0) << produced;
  // The document the language's rules give for the seed, written by a
  // generator of its own, both in canonical form.
  std::string document;
  ASSERT_EQ(RunProgram({"python3", (DataFolder() / "make_tree.py").string()}, &document), 0) << document;
  const fs::path expectedFile = out_ / "expected.xml";
  std::ofstream(expectedFile, std::ios::binary) << document;
  ASSERT_EQ(RunProgram({"xmllint", "--noblanks", "--c14n", expectedFile.string()}, &expected), 0) << expected;
  EXPECT_EQ(produced, expected);

  std::string rendered;
  ASSERT_EQ(RunProgram({"xsltproc", (DataFolder() / "XML/second.xsl").string(), identity}, &rendered), 0);
  EXPECT_EQ(ReadFile(out_ / "second.txt"), rendered);
  EXPECT_NE(rendered.find("K0001,P0001"), std::string::npos) << rendered;
}

TEST_F(Publishing, AMissingControlFileLeavesNoWaitBox) {
  EXPECT_EQ(object_.Execute("missing.xml", 0, 1), 0);
  EXPECT_NE(LastError().find(" on line "), std::string::npos) << LastError();
  EXPECT_EQ(LastError().substr(LastError().size() - 2), "\r\n");
  EXPECT_TRUE(PumpUntil([] { return pausewin::probe::BoxProgramId() == 0; }, std::chrono::seconds(10)));
}

TEST_F(Publishing, AForgedStatementRunsNothing) {
  // The quote in the value is doubled (no slide has that barcode); the
  // second statement is refused.
  for (const auto& [name, tail] : {std::pair{"x' OR '1'='1", ""}, std::pair{"x", "; DELETE FROM Cust01.tblKIV"}}) {
    object_.SetGlobalInfo("name", name);
    object_.SetGlobalInfo("tail", tail);
    ASSERT_EQ(object_.Execute("failures.xml", 0, 0), 1);
    if (*tail) {
      EXPECT_NE(LastError().find("Error calling MyDbQueryResults.Open in ProcessSingleNode: the query is refused: "),
                std::string::npos)
          << LastError();
      // The failed element's child ran in the enclosing scope.
      EXPECT_EQ(ReadFile(out_ / "first.txt"), "not reached [n]");
    } else {
      EXPECT_EQ(ReadFile(out_ / "first.txt"), "not reached 0");
    }
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblKIV"), "3");
}

TEST_F(Publishing, ASecondOutputIsRefusedAndTheFirstStaysOpen) {
  ASSERT_EQ(object_.Execute("twice.xml", 0, 0), 1);
  EXPECT_EQ(LastError(), "Stream already open - close first");
  EXPECT_EQ(ReadFile(out_ / "first.txt"), "one");
  EXPECT_FALSE(fs::exists(out_ / "second.txt"));
}

TEST_F(Publishing, OutputErrorsAbortWithMinusOne) {
  int thrown = 0;
  try {
    object_.Execute("unwritable.xml", 0, 0);
  } catch (int code) {
    thrown = code;
  }
  EXPECT_EQ(thrown, -1);
  EXPECT_EQ(LastError(), out_.string() + "/no such folder/out.txt, Error opening output file");

  // A field value may not lead the output out of its folder.
  thrown = 0;
  try {
    object_.Execute("fieldpath.xml", 0, 0);
  } catch (int code) {
    thrown = code;
  }
  EXPECT_EQ(thrown, -1);
  EXPECT_NE(LastError().find("a field value may not name a folder"), std::string::npos) << LastError();
  EXPECT_FALSE(fs::exists(out_.parent_path() / "escape.txt"));
}

TEST_F(Publishing, ABrokenTreeQueryAbortsWithMinusTwo) {
  object_.SetGlobalInfo("jobid", "9");
  int thrown = 0;
  try {
    object_.Execute("brokentree.xml", 0, 0);
  } catch (int code) {
    thrown = code;
  }
  EXPECT_EQ(thrown, -2);
  EXPECT_EQ(LastError(), "Error calling MyDbQueryResults.Open in ProcessExperimentTree");
}

TEST_F(Publishing, AStylesheetWritesNoFileOfItsOwn) {
  const fs::path written = "/tmp/markvale-stylesheet-wrote-this.txt";
  // Left to itself the stylesheet writes the file.
  fs::remove(written);
  std::string output;
  ASSERT_EQ(RunProgram({"xsltproc", (DataFolder() / "XML/writer.xsl").string(), (DataFolder() / "XML/writer.xml").string()},
                       &output),
            0)
      << output;
  ASSERT_TRUE(fs::exists(written));
  fs::remove(written);
  // Here the extension is not there to write with, and the transformation
  // stops: the run fails with libxslt's words instead of reporting an
  // empty output as made.
  int thrown = 0;
  try {
    object_.Execute("writer.xml", 0, 0);
  } catch (int code) {
    thrown = code;
  }
  EXPECT_EQ(thrown, -1);
  EXPECT_NE(LastError().find("writer.txt, Error writing to output file: the stylesheet "), std::string::npos)
      << LastError();
  EXPECT_NE(LastError().find("runtime error: file "), std::string::npos) << LastError();
  EXPECT_FALSE(fs::exists(written));
}

TEST_F(Publishing, CancelInTheWaitBoxStopsAtTheNextNode) {
  object_.SetGlobalInfo("limit", "500");
  int result = -1;
  std::thread run([&] { result = object_.Execute("cancel.xml", 0, 1); });
  const bool shown = PumpUntil(
      [] {
        auto box = pausewin::probe::QueryBox(std::chrono::milliseconds(500));
        return box && box->text == "Counting to 500";
      },
      std::chrono::seconds(20));
  EXPECT_TRUE(shown);
  EXPECT_TRUE(pausewin::probe::PressCancel());
  run.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(LastError(), "Operation cancelled by user.");
  EXPECT_TRUE(PumpUntil([] { return pausewin::probe::BoxProgramId() == 0; }, std::chrono::seconds(10)));
}

// The wait box says what is loading until the export's layout is read; the
// run is held inside the job's expansion, before the loading, by a lock on
// the queue table that this test keeps until it has seen the box.
TEST_F(Publishing, TheWaitBoxFirstSaysWhatIsLoading) {
  platform::odbc::Handle dbc = arrabel::testing::Connect();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttr(dbc.get(), SQL_ATTR_AUTOCOMMIT,
                                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER)));
  platform::odbc::Handle hold = platform::odbc::AllocStatement(dbc.get());
  ASSERT_TRUE(SQL_SUCCEEDED(
      platform::odbc::ExecDirect(hold.get(), "LOCK TABLE KivProduction.tblPublishing IN ACCESS EXCLUSIVE MODE")));
  object_.SetGlobalInfo("JobID", "31");
  int result = -1;
  std::thread run([&] { result = object_.Execute("loading.xml", 1, 1); });
  std::string text;
  const bool shown = PumpUntil(
      [&] {
        auto box = pausewin::probe::QueryBox(std::chrono::milliseconds(500));
        if (box) text = box->text;
        return box && !box->text.empty();
      },
      std::chrono::seconds(20));
  EXPECT_TRUE(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc.get(), SQL_ROLLBACK)));
  run.join();
  EXPECT_TRUE(shown);
  EXPECT_EQ(text, "Loading export specification.");
  EXPECT_EQ(result, 1) << LastError();
  EXPECT_TRUE(PumpUntil([] { return pausewin::probe::BoxProgramId() == 0; }, std::chrono::seconds(10)));
}

TEST_F(Publishing, QueryResultsGiveTheTextFormsOfTheCellKinds) {
  CMyDbQueryResults results;
  ASSERT_EQ(results.Open("Cust01,KivProduction",
                         "select cast(12.75 as decimal(5,2)), cast(1.5 as real), cast(-0.25 as real), "
                         "cast('2001-03-04 10:20:30' as timestamp), cast('ab' as char(10)), null, 42"),
            1)
      << results.LastError();
  ASSERT_EQ(results.NumRows(), 1);
  const char* expected[] = {"12", "+1.50", "-0.25", "03/04/2001", "ab", "", "42"};
  for (int c = 0; c < 7; ++c) EXPECT_EQ(results.Get(0, c), expected[c]) << c;
  EXPECT_EQ(results.Get(1, 0), "");
  EXPECT_EQ(results.Get(0, -1), "");
  // A text of unbounded length comes whole.
  ASSERT_EQ(results.Open("Cust01,KivProduction", "select repeat('x', 100000) || 'end', '../escape'"), 1);
  EXPECT_EQ(results.Get(0, 0).size(), 100003u);
  EXPECT_EQ(results.Get(0, 1), "../escape");
  EXPECT_EQ(results.Open("Cust01,KivProduction", "select * from &1.NoSuchTable"), 0);
  EXPECT_NE(results.LastError().find("SQLExecDirect(hstmt) DoQueryODBC "), std::string::npos) << results.LastError();
  EXPECT_EQ(results.Open("Cust01,KivProduction", "select * from nowhere_at_all"), 0);
  EXPECT_NE(results.LastError().find("SQLExecDirect(hstmt) DoQueryODBC "), std::string::npos) << results.LastError();
}

// Runs body on the modal dialog once it is up.
void WhenShown(std::function<void(platform::ui::Dialog&)> body) {
  QTimer::singleShot(0, [body = std::move(body)] {
    auto* dialog = dynamic_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      ADD_FAILURE() << "no modal dialog came up";
      return;
    }
    body(*dialog);
  });
}

TEST(OutputFormats, TheDialogHandsBackTheChoice) {
  CMarkvale object;
  object.SetBaseFilePath(DataFolder().string());
  std::string format = "old", file = "old", description, destination = "/data/out";
  int method = -1;
  WhenShown([](platform::ui::Dialog& d) {
    EXPECT_EQ(d.Title(), "Select Markvale Output Format");
    EXPECT_EQ(d.GetCount(1002), 3);
    EXPECT_EQ(d.ItemText(1004), "slides-text.xml");
    EXPECT_EQ(d.ItemText(1011), "/data/out");
    // The description and the file name sit in sunken boxes; the file name
    // starts at the left and is centred from top to bottom.
    for (int id : {1001, 1004}) {
      SCOPED_TRACE(id);
      auto* frame = qobject_cast<QFrame*>(d.Item(id));
      ASSERT_NE(frame, nullptr);
      EXPECT_TRUE(frame->frameShape() == QFrame::Panel || frame->frameShape() == QFrame::StyledPanel);
      EXPECT_EQ(frame->frameShadow(), QFrame::Sunken);
    }
    const Qt::Alignment fileAlignment = qobject_cast<QLabel*>(d.Item(1004))->alignment();
    EXPECT_TRUE(fileAlignment & Qt::AlignVCenter);
    EXPECT_FALSE(fileAlignment & Qt::AlignHCenter);
    const int narrow = d.width();
    EXPECT_TRUE(arrabel::testing::ClickOn(d, 3));
    EXPECT_EQ(d.ItemText(3), "Hide <<");
    EXPECT_GT(d.width(), narrow);
    arrabel::testing::SaveScreenshot(d, "markvale_format_dialog");
    EXPECT_TRUE(arrabel::testing::ClickOn(d, 3));
    EXPECT_EQ(d.ItemText(3), "Details >>");
    EXPECT_EQ(d.width(), narrow);
    EXPECT_TRUE(arrabel::testing::PickIndex(d, 1002, 1));
    EXPECT_TRUE(arrabel::testing::TypeInto(d, 1003, "For the archive"));
    EXPECT_TRUE(arrabel::testing::ClickToCheck(d, 1008));
    EXPECT_TRUE(arrabel::testing::TypeOver(d, 1011, "/data/elsewhere"));
    EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
  });
  ASSERT_EQ(object.UserOptionDialog(format, file, description, method, destination), 1);
  EXPECT_EQ(format, "Tree");
  EXPECT_EQ(file, "tree.xml");
  EXPECT_EQ(description, "For the archive");
  EXPECT_EQ(method, 1);
  EXPECT_EQ(destination, "/data/elsewhere");

  // Without a list: an empty box; OK hands back an empty format; Cancel changes nothing more.
  object.SetBaseFilePath("/nonexistent/markvale");
  WhenShown([](platform::ui::Dialog& d) {
    EXPECT_EQ(d.GetCount(1002), 0);
    EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDOK));
  });
  ASSERT_EQ(object.UserOptionDialog(format, file, description, method, destination), 1);
  EXPECT_EQ(format, "");
  EXPECT_EQ(file, "");
  WhenShown([](platform::ui::Dialog& d) { EXPECT_TRUE(arrabel::testing::ClickOn(d, platform::IDCANCEL)); });
  format = "kept";
  EXPECT_EQ(object.UserOptionDialog(format, file, description, method, destination), 0);
  EXPECT_EQ(format, "");
  EXPECT_EQ(method, 0);
}

}  // namespace
}  // namespace markvale
