// Review codes of experiments and attribute updates of samples and slides,
// imported through the Expression Import dialog or the importers directly.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dataimport/Gathrin.h"
#include "dataimport/tests/unit/Fixture.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using gathrin::CExpressionImportDlg;
using gathrin::CImportFileException;
using gathrin::CReplacePromptDlg;
using gathrin_test::ReadBytes;
using gathrin_test::WriteFixture;
using platform::ui::Dialog;

// Returns the rows joined by line breaks, with fields separated by "|" and the final breaks
// removed. A failing statement is reported, but the test goes on with whatever came out.
std::string Query(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Acts on modal dialogs as they come up, in order, each found by its title.
class ModalScript {
 public:
  // The title must match exactly. The act gets the live dialog and has to close it or queue
  // something that does, since the modal call underneath waits for that.
  struct Step {
    std::string title;
    std::function<void(Dialog&)> act;
  };
  // Polls every 10 ms from whatever event loop is running, so it also works inside DoModal. The
  // script must be created before the dialog is shown and stay alive until it closes.
  explicit ModalScript(std::vector<Step> steps) : steps_(std::move(steps)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (next_ >= steps_.size()) return;
      auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
      // A dialog with another title is left alone and the step keeps waiting. Steps are never
      // skipped, so one that does not come up holds back those after it.
      if (!d || !d->isVisible() || d->Title() != steps_[next_].title) return;
      // Moves on before acting, so a step counts as done as soon as it has begun and cannot be
      // started twice.
      const Step& step = steps_[next_++];
      step.act(*d);
    });
    timer_.start();
  }
  // The number of steps begun so far, which RunDialog uses to tell how many prompts came up.
  std::size_t Done() const { return next_; }

 private:
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  // Its slot uses the members above. Being declared last, it is destroyed first and cannot fire on
  // steps that are already gone.
  QTimer timer_;
};

// The log's lines: every line is followed by an empty one.
std::string LogLines(const std::vector<std::string>& lines) {
  // For a single line "x" this gives "x\r\n\r\n". A break inside a line stays as it is, which the
  // message about a locked slide needs.
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n\r\n";
  return out;
}

class ExpressionImport : public ::testing::Test {
 protected:
  // Runs once for the whole suite, and the rows are not reset between tests. The slide and sample
  // tests therefore use separate ids, while the review tests share experiment 97001. A new test
  // that changes these rows can upset another one.
  static void SetUpTestSuite() {
    ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn()), 1);
    ledgerin::ConfigureLedgerin("Cust01", "01", "", nullptr);
    // The rows differ in what each update should meet. Slide 95001 has no stats row and is updated
    // freely; 95002 and 95003 with Tag 1 are candidates that need a prompt; 95004 with Tag -1 is
    // locked. Sample 96003 has no production row. ExpB has a tree node but no experiment row, so
    // its name is found and its update is not.
    ASSERT_EQ(
        arrabel::testing::Psql(
            "INSERT INTO cust01.tblKIV (NumericID, Barcode, Name, Notes) VALUES (95001, 'K0000001', 'old', 'n1'),"
            " (95002, 'K0000002', 'old', 'n2'), (95003, 'K0000003', 'old', 'n3'), (95004, 'K0000004', 'old', 'n4');"
            "INSERT INTO cust01.tblKivStats (NumericID, Tag, UpdatedTime) VALUES (95002, 1, now()), (95003, 1, now()),"
            " (95004, -1, now());"
            "INSERT INTO cust01.tblProbe (NumericID, Barcode, Name, FluorescentLabel) VALUES"
            " (96001, 'P0000001', 'old', 'Cy3'), (96002, 'P0000002', 'old', 'Cy3'), (96003, 'P0000003', 'old', NULL);"
            "INSERT INTO kivproduction.tblProbeProdInfo (CustomerID, NumericID, Barcode, Name) VALUES"
            " ('01', 96001, 'P0000001', 'prod'), ('01', 96002, 'P0000002', 'prod');"
            "INSERT INTO cust01.tblObjectTreeNode (NumericId, NodeLabel) VALUES (97001, 'ExpA'), (97002, 'ExpB');"
            "INSERT INTO cust01.tblExperiment (NodeId) VALUES (97001);"
            "INSERT INTO cust01.tblDataQCCodes (DataQCId, Description) VALUES (1, 'Pass QC'), (2, 'Fail QC');"
            "INSERT INTO cust01.tblScientificReviewCodes (ScientificRevCodeId, Description) VALUES (4, 'Novel');"),
        0);
  }

  // Opens the dialog, picks the kind, presses Import, acts on the prompts
  // that follow, then closes it; the prompts acted on.
  static std::size_t RunDialog(int type, std::vector<ModalScript::Step> prompts = {}) {
    CExpressionImportDlg dialog;
    // The import dialog is itself the first step, and the caller's prompts are appended after it.
    std::vector<ModalScript::Step> steps{{"Expression Import Dialog", [type](Dialog& d) {
                                            EXPECT_EQ(d.GetCount(CExpressionImportDlg::kDataType), 4);
                                            // Checked before picking: four kinds are offered and
                                            // the first one is preselected.
                                            EXPECT_EQ(d.GetCurSel(CExpressionImportDlg::kDataType), 0);
                                            EXPECT_TRUE(
                                                arrabel::testing::PickIndex(d, CExpressionImportDlg::kDataType, type));
                                            arrabel::testing::SaveScreenshot(d, "expression_import");
                                            // Queued instead of clicked at once, so that this step
                                            // returns first. The import runs inside the click, and
                                            // the script's timer must be free to answer the
                                            // prompts it raises. The reference stays valid because
                                            // the dialog lives until DoModal returns.
                                            QTimer::singleShot(0, [&d] {
                                              EXPECT_TRUE(arrabel::testing::ClickOn(d, CExpressionImportDlg::kImport));
                                              // Reached once the import is over. If OK cannot be
                                              // clicked, the dialog is ended with cancel, so the
                                              // test fails at the DoModal check instead of
                                              // hanging.
                                              if (!arrabel::testing::ClickOn(d, platform::IDOK))
                                                d.EndDialog(platform::IDCANCEL);
                                            });
                                          }}};
    steps.insert(steps.end(), prompts.begin(), prompts.end());
    ModalScript script(steps);
    EXPECT_EQ(dialog.DoModal(), platform::IDOK);
    // Takes off the step of the import dialog itself, leaving only the prompts.
    return script.Done() - 1;
  }
};

TEST_F(ExpressionImport, SlideUpdatesSetNonEmptyFieldsAndNoToAllKeepsEveryCandidate) {
  // Each line meets a different case: an empty Name, a candidate, a second candidate, a locked
  // slide and an unknown barcode.
  const std::string file = WriteFixture("expr/slides.gmu",
                                        "Barcode\tName\tNotes\r\n"
                                        "K0000001\t\tnew notes\r\n"
                                        "K0000002\tX\tY\r\n"
                                        "K0000003\tX\tY\r\n"
                                        "K0000004\tLocked\tL\r\n"
                                        "K9999999\tZ\tZ\r\n");
  arrabel::testing::ChooserScript chooser;
  chooser.Expect("Open", file);
  arrabel::testing::BoxScript boxes;
  // Five lines were read, but only K0000001 was written.
  boxes.Expect("Updated 1 KIVs out of 5 total\n");
  std::string question;
  const std::size_t prompts =
      RunDialog(CExpressionImportDlg::kUpdateKivs, {{"Update KIVs", [&](Dialog& d) {
                                                       question = d.ItemText(CReplacePromptDlg::kQuestion);
                                                       arrabel::testing::ClickOn(d, CReplacePromptDlg::kNoToAll);
                                                     }}});
  EXPECT_EQ(prompts, 1u);
  EXPECT_EQ(question,
            "Line: 3 KIV Barcode K0000002 is a candidate for publishing.\n"
            "Do you wish to overwrite the information already in the database for this KIV?");
  EXPECT_EQ(chooser.Shown().at(0).request.filter, "Import KIV Updates (*.gmu)|*.gmu||");
  // The first slide keeps the name 'old' because its Name field was empty, while its notes change.
  // An empty field means leave alone, not clear.
  EXPECT_EQ(Query("SELECT Barcode, Name, Notes FROM cust01.tblKIV WHERE NumericID BETWEEN 95001 AND 95004"
                  " ORDER BY NumericID"),
            "K0000001|old|new notes\nK0000002|old|n2\nK0000003|old|n3\nK0000004|old|n4");
  // The texts are compared byte for byte, wording included, so any change to a message in the
  // importer has to be repeated here.
  EXPECT_EQ(ReadBytes((gathrin_test::FixtureFolder() / "expr" / "slides.log").string()),
            LogLines({"Line: 2 KIV Barcode K0000001 updated 1 KIVs out of 1",
                      "Line: 3 KIV Barcode K0000002 is was not updated because the user chose not to update this KIV.",
                      "Line: 4 KIV Barcode K0000003 is was not updated because the user chose not to update this KIV.",
                      "Line: 5 KIV Barcode K0000004 is locked because it is the process of\r\nof being published. No "
                      "updates are allowed.",
                      "Line: 6 KIV Barcode K9999999 not found in tblKIV"}));
  // The error file equals the whole log, including the line about the successful update.
  EXPECT_EQ(ReadBytes((gathrin_test::FixtureFolder() / "expr" / "slides.err").string()),
            ReadBytes((gathrin_test::FixtureFolder() / "expr" / "slides.log").string()));
}

TEST_F(ExpressionImport, SampleUpdatesWriteTheProductionNameOnlyWhenTheLineHasOne) {
  // The quote in O'Neil must reach both tables whole, which fails if the name is put into a
  // statement unescaped.
  const std::string file = WriteFixture("expr/samples.pru",
                                        "Barcode\tName\tFluorescentLabel\n"
                                        "P0000001\tO'Neil\tCy5\n"
                                        "P0000002\t\tCy5\n"
                                        "P0000003\tX\tCy5\n");
  gathrin::CImportProbeUpdate update(file, arrabel::testing::ConnectString(), "Cust01", 1);
  // Rejected lines do not fail the run: it returns 1 although only two of the three samples are
  // updated.
  EXPECT_EQ(update.ProcessData(), 1);
  EXPECT_EQ(update.GetTotalProbes(), 3);
  EXPECT_EQ(update.GetProbesUpdated(), 2);
  // The left join keeps sample 96003 in the result although it has no production row, shown as
  // "-". The second sample gets its new label but keeps both of its names. The third is not
  // changed at all, and its missing label prints as nothing.
  EXPECT_EQ(Query("SELECT p.Barcode, p.Name, p.FluorescentLabel, coalesce(i.Name, '-') FROM cust01.tblProbe p"
                  " LEFT JOIN kivproduction.tblProbeProdInfo i ON i.NumericID = p.NumericID"
                  " WHERE p.NumericID BETWEEN 96001 AND 96003 ORDER BY p.NumericID"),
            "P0000001|O'Neil|Cy5|O'Neil\nP0000002|old|Cy5|prod\nP0000003|old||-");
  // The numbers are running counts after each line, not totals of the file.
  EXPECT_EQ(ReadBytes((gathrin_test::FixtureFolder() / "expr" / "samples.log").string()),
            LogLines({"Line: 2 barcode=P0000001 updated 1 probes out of 1",
                      "Line: 3 barcode=P0000002 updated 2 probes out of 2",
                      "Line: 4 Probe Barcode P0000003 not found in tblProbeProdInfo"}));
}

TEST_F(ExpressionImport, UpdateHeadersAreCheckedBeforeAnyLine) {
  // probe selects the importer, type is the expected exception code, and message is the full text.
  struct Case {
    bool probe;
    const char* header;
    unsigned long type;
    const char* message;
  };
  // Field names are compared with regard to case, so "barcode" and "BARCODE" are refused where
  // "Barcode" is known. The code differs as well: the unknown field of a sample file gives 1, that
  // of a slide file 5. FluorescentLabel is allowed for samples only.
  const Case cases[] = {
      {true, "barcode\tName", 1,
       "[CImportProbeUpdate::ValidateHeader] Invalid header,  field \"barcode\" is not allowed"},
      {true, "Name\tBarcode", 5, "[CImportProbeUpdate::ValidateHeader] Invalid header,  barcode must be column 1"},
      {false, "BARCODE\tNotes", 5,
       "[CImportKIVUpdate::ValidateHeader] Invalid header,  field \"BARCODE\" is not allowed"},
      {false, "Barcode\tFluorescentLabel", 5,
       "[CImportKIVUpdate::ValidateHeader] Invalid header,  field \"FluorescentLabel\" is not allowed"},
      {false, "Notes\tBarcode", 5, "[CImportKIVUpdate::ValidateHeader] Invalid header,  Barcode must be column 1"},
  };
  for (const Case& c : cases) {
    // The same file is overwritten for each case. The line below the header is there to show that
    // it plays no part.
    const std::string file = WriteFixture("expr/header.txt", std::string(c.header) + "\nK0000001\tx\n");
    std::unique_ptr<gathrin::CImportObjectUpdate> update;
    if (c.probe)
      update = std::make_unique<gathrin::CImportProbeUpdate>(file, arrabel::testing::ConnectString(), "Cust01", 1);
    else
      update = std::make_unique<gathrin::CImportKIVUpdate>(file, arrabel::testing::ConnectString(), "Cust01", 1);
    try {
      // Called directly, without ProcessData, so the exception comes from the header check alone.
      update->ValidateHeader();
      ADD_FAILURE() << "accepted " << c.header;
    } catch (const CImportFileException& e) {
      EXPECT_EQ(e.GetType(), c.type) << c.header;
      EXPECT_EQ(e.GetString(), c.message);
    }
  }
}

TEST_F(ExpressionImport, QCReviewsSetTheCodeOfKnownExperimentsAndLogTheRest) {
  // Unlike the update files, a review file may write its header names in lower case. The lines are
  // a valid review, an experiment without a row, an unknown experiment, and a known experiment
  // with an unknown code.
  const std::string file = WriteFixture("expr/review.qcr",
                                        "experimentid\tqccode\tNotes\n"
                                        "ExpA\tFail QC\tsmudged\n"
                                        "ExpB\tPass QC\tok\n"
                                        "NoSuch\tPass QC\tx\n"
                                        "ExpA\tUnknown\tz\n");
  arrabel::testing::ChooserScript chooser;
  chooser.Expect("Open", file);
  arrabel::testing::BoxScript boxes;
  // The closing message is the same although three of the four lines were rejected; only the log
  // tells.
  boxes.Expect("File imported sucessfully");
  RunDialog(CExpressionImportDlg::kQCReview);
  // 'Fail QC' was looked up as code 2, and the notes went into the description. The last line
  // names ExpA again, but its unknown code must not overwrite the notes with "z".
  EXPECT_EQ(Query("SELECT DataQCId, DataQCDescription FROM cust01.tblExperiment WHERE NodeId = 97001"), "2|smudged");
  EXPECT_EQ(
      ReadBytes((gathrin_test::FixtureFolder() / "expr" / "review.log").string()),
      LogLines({"Line: 2 NumericId 97001 updated sucessfully with code Fail QC for experiment ExpA",
                "Line: 3 [CImportQCData::UpdateReviewCode] Error: NumericId 97002 not found in database. "
                "Experiment ExpB, QCCode Pass QC",
                "Line: 4 [CImportQCData::UpdateReviewCode] NumericId  lookup failed, experimentId = NoSuch",
                "Line: 5 [CImportQCData::UpdateReviewCode] DataQCId lookup failed, QCCode = , experimentId=ExpA"}));
}

TEST_F(ExpressionImport, AWrongReviewHeaderIsShownAndLogged) {
  // The second field is the one of a QC file, while the extension and the chosen kind are those of
  // a scientific review.
  const std::string file = WriteFixture("expr/wrong.src", "ExperimentId\tQCCode\tNotes\nExpA\tNovel\tx\n");
  arrabel::testing::ChooserScript chooser;
  chooser.Expect("Open", file);
  arrabel::testing::BoxScript boxes;
  const std::string message =
      "[CImportScRevCodeData::ProcessHeader] Invalid ScientificReview file  format,\n header fields 1 and 2 must be "
      "ExperimentId and ScientificReviewCode, respectively.";
  boxes.Expect(message);
  RunDialog(CExpressionImportDlg::kScientificReview);
  // Compares the full text of the box with the message.
  EXPECT_EQ(boxes.Shown().at(0).text, message);
  // This entry ends with a single line break and not with the empty line that follows a message
  // about a data line, so LogLines does not fit. The break inside the message turns from "\n" into
  // "\r\n" in the file.
  EXPECT_EQ(ReadBytes((gathrin_test::FixtureFolder() / "expr" / "wrong.log").string()),
            "[CImportScRevCodeData::ProcessHeader] Invalid ScientificReview file  format,\r\n header fields "
            "1 and 2 must be ExperimentId and ScientificReviewCode, respectively.\r\n");
}

TEST_F(ExpressionImport, AFailedStampLeavesTheSlideAndIsCountedInTheClosingMessage) {
  // A stamp row without a time cannot be stamped: the stamp insert collides with it.
  ASSERT_EQ(
      arrabel::testing::Psql("INSERT INTO cust01.tblKIV (NumericID, Barcode, Name) VALUES (95005, 'K0000005', 'old');"
                             "INSERT INTO cust01.tblKivStats (NumericID) VALUES (95005);"),
      0);
  // Uses slide 95005, which belongs to this test alone, so the other slide test keeps its expected
  // rows.
  const std::string file = WriteFixture("expr/stamp.gmu", "Barcode\tName\nK0000005\tnew\n");
  arrabel::testing::ChooserScript chooser;
  chooser.Expect("Open", file);
  arrabel::testing::BoxScript boxes;
  boxes.Expect("Timestamp update failed 1 times out of 1,  please check log for details\n");
  RunDialog(CExpressionImportDlg::kUpdateKivs);
  // The new name must not remain when the stamp fails, so slide and stamp change together or not
  // at all.
  EXPECT_EQ(Query("SELECT Name FROM cust01.tblKIV WHERE NumericID = 95005"), "old");
  EXPECT_EQ(ReadBytes((gathrin_test::FixtureFolder() / "expr" / "stamp.log").string()),
            LogLines({"Line: 2 KIV Barcode K0000005 failed on tblKIVStats update."}));
}

TEST_F(ExpressionImport, CancelOnTheProgressWindowStopsBeforeTheNextLine) {
  std::string bytes = "Barcode\tNotes\n";
  // Gives K9910000 to K9910199, none of which is in the table. Each line would add one "not found"
  // entry, so the log shows how far the import got.
  for (int i = 0; i < 200; ++i) bytes += "K99" + std::to_string(10000 + i) + "\tx\n";
  const std::string file = WriteFixture("expr/cancel.gmu", bytes);
  arrabel::testing::ChooserScript chooser;
  chooser.Expect("Open", file);
  arrabel::testing::BoxScript boxes;
  // One line was counted before Cancel took effect, out of 200 in the file.
  boxes.Expect("Updated 0 KIVs out of 1 total\n");
  // Presses Cancel as soon as the progress window is up.
  QTimer watcher;
  // An interval of 0 fires on each pass of the event loop, so Cancel is pressed at the first
  // chance the import gives.
  watcher.setInterval(0);
  QObject::connect(&watcher, &QTimer::timeout, [&watcher] {
    // Searches all top-level windows by type, where ModalScript looks only at the active modal
    // dialog and its title. It also waits until the Cancel button itself is shown.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = dynamic_cast<gathrin::CImportProgressDlg*>(w);
          p && p->isVisible() && p->IsItemShown(gathrin::CImportProgressDlg::kCancelButton)) {
        EXPECT_TRUE(arrabel::testing::ClickOn(*p, gathrin::CImportProgressDlg::kCancelButton));
        // One press is enough; without this the watcher would go on pressing for as long as the
        // window is up.
        watcher.stop();
      }
  });
  watcher.start();
  RunDialog(CExpressionImportDlg::kUpdateKivs);
  // Only the first data line was handled; the second and later ones left no entry.
  EXPECT_EQ(ReadBytes((gathrin_test::FixtureFolder() / "expr" / "cancel.log").string()),
            LogLines({"Line: 2 KIV Barcode K9910000 not found in tblKIV"}));
}

TEST_F(ExpressionImport, AScientificReviewWithoutItsThirdFieldFailsAtTheFirstLine) {
  // The first two fields are right, which is all the header message in the test above asks for.
  // The missing third field therefore shows only when the data line is read.
  const std::string file = WriteFixture("expr/short.src", "ExperimentId\tScientificReviewCode\nExpA\tNovel\n");
  gathrin::CImportScRevCodeData review(file, arrabel::testing::ConnectString(), "Cust01", 1);
  try {
    review.ProcessData();
    ADD_FAILURE() << "no failure raised";
  } catch (const CImportFileException& e) {
    EXPECT_EQ(e.GetType(), 6u);
  }
  // 'Novel' is a known code and ExpA a known experiment, so only the failure keeps the code from
  // being set. The coalesce turns the missing value into 0.
  EXPECT_EQ(Query("SELECT coalesce(ScientificRevCodeId, 0) FROM cust01.tblExperiment WHERE NodeId = 97001"), "0");
}

}  // namespace
