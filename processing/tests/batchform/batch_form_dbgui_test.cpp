// The batch processing form: the tab it opens on, the arraying job with a
// stub arrayer, slide creation and labels through the dialog library loaded
// by name and the label printer object on a pseudo-terminal, the grading
// rule, validation through the order-status object, the on-hold rule and the
// barcode field.

#include <QApplication>
#include <QLabel>

#include "BatchFormFixture.h"
#include "dialogs/panelry/arrays/CreateArrays.h"
#include "dialogs/panelry/batches/BatchLabels.h"
#include "printers/labelwright/tests/FakePrinter.h"
#include "printers/labelwright/tests/RealLabelPrinter.h"

using namespace batchtest;

namespace {

// --- Opening ---

TEST_F(BatchFormTest, ABatchWithoutStateOpensOnTheFirstTabOrOnTheSecondWhenItsPlateGroupFileExists) {
  // The tab number is checked twice, as the tab the form opens on and as the form's next step, so
  // the two must agree for a batch without a recorded state.
  struct Case {
    bool plateGroupFile;
    int tab;
    const char* text;
  };
  // The row without the plate group file has to come first: Touch creates BAT00502.plt in the
  // second row and nothing in the loop removes it.
  for (const Case& c : {Case{false, 0, "Order for batch BAT00502 not found."},
                        Case{true, 1, "Start Arraying job for batch BAT00502"}}) {
    SCOPED_TRACE(c.text);
    if (c.plateGroupFile) Touch(FabFile("BAT00502.plt"));
    CBatchProcessingDlg* form = Open(502);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Title(), "Batch Processing");
    EXPECT_EQ(host_.Frame(form->FrameId())->windowTitle().toStdString(), "Batch Processing");
    EXPECT_EQ(Tabs(form)->currentIndex(), c.tab);
    EXPECT_EQ(form->NextStep(), c.tab);
    EXPECT_EQ(form->ItemText(IDC_BATCH_STEP_TEXT), c.text);
    // A batch that has no recorded state but has its plate group file is shown as "Ordered";
    // without the file the state text stays empty.
    EXPECT_EQ(form->ItemText(IDC_BATCH_CURRENT_STATE), c.tab == 0 ? "" : "Ordered");
    EXPECT_FALSE(form->IsItemEnabled(IDC_BATCH_APPLY));
    EXPECT_FALSE(form->IsItemEnabled(IDC_BATCH_ISSUE_TRACKING));  // no tracking row
    // A second call restores the one form, which keeps its batch.
    EXPECT_EQ(BatchProcessingDialog("501", nullptr), 1);
    // The call for 501 returns 1 although it loads nothing: the pointer and the batch number 502
    // show that the open form was kept as it was.
    EXPECT_EQ(Form(), form);
    EXPECT_EQ(form->Batch().NumericID, 502);
    // The form must be gone before the next row, since a call made while it is open would bring it
    // back with its old batch.
    ASSERT_TRUE(Close(form));
  }
}

// --- Arraying ---

TEST_F(BatchFormTest, ArrayingSucceedsWhenTheOutputFileIsThereAfterwardsAndRecordsTheState) {
  // The stored text is the state and its done flag. A success turns 13|1 into 14|0, which moves
  // the state on and clears the flag; a failure leaves 13|1 untouched and the form on tab 1.
  struct Case {
    const char* name;
    int arrayer;  // 0 none registered, 1 writes the output file, 2 writes nothing
    bool outputBefore;
    const char* box;
    const char* stored;
    int tab;
  };
  // Success is judged by BAT00501.pix alone. In the second row an arrayer that writes nothing is
  // registered, but the file exists beforehand, so the step is completed with a message. In the
  // third the same arrayer runs, no file appears, and the state stays at 13.
  const Case cases[] = {
      {"stub writes the file", 1, false, nullptr, "14|0", 2},
      {"file already there", 2, true, "Arraying completed manually.", "14|0", 2},
      {"stub writes nothing", 2, false, nullptr, "13|1", 1},
      {"no arrayer registered", 0, false, nullptr, "13|1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts without the traces of the one before. The first row leaves BAT00501.pix
    // behind, and with it still there the third row would count as completed manually.
    Sql("DELETE FROM kivproduction.tblBatchProdInfo");
    fs::remove(FabFile("BAT00501.pix"));
    fs::remove(StubArguments());
    // Done was left set, so a recorded state that is not the last must clear it.
    Track(501, 13, 1);
    Touch(FabFile("BAT00501.plt"));
    // Unregistering comes first in each row, so the last one really has no arrayer and does not
    // inherit the registration of the row before.
    UnregisterArrayer();
    if (c.arrayer) RegisterArrayer(c.arrayer == 1);
    if (c.outputBefore) Touch(FabFile("BAT00501.pix"));
    CBatchProcessingDlg* form = Open(501);
    ASSERT_NE(form, nullptr);
    // The form opens on the step after the recorded one: 13 is stored, so 14 is on view.
    ASSERT_EQ(form->StateOnView(), 14);
    EXPECT_EQ(form->ItemText(IDC_BATCH_STEP), "Array batch...");
    ASSERT_TRUE(form->IsItemEnabled(IDC_BATCH_STEP));
    {
      // A row without a message leaves the script empty, and the block ends the script right after
      // the click it belongs to.
      BoxScript boxes;
      if (c.box) boxes.Expect(c.box);
      ASSERT_TRUE(arrabel::testing::ClickOn(*form, IDC_BATCH_STEP));
    }
    EXPECT_EQ(StoredState(501), c.stored);
    EXPECT_EQ(Tabs(form)->currentIndex(), c.tab);
    if (c.tab == 1) {
      EXPECT_EQ(form->ItemText(IDC_BATCH_STEP_TEXT), "Start Arraying job for batch BAT00501");
    }
    // Only a started arrayer leaves its arguments; the file already there starts nothing.
    if (c.arrayer && !c.outputBefore) {
      // The stub leaves one argument per line. The path ends in a backslash, and the batch is
      // passed by its barcode, not by its number.
      EXPECT_EQ(ReadText(StubArguments()), "-Path\n" + DataPath().string() + "\\Fab\\\n-BatchID\nBAT00501\n");
    } else {
      EXPECT_FALSE(fs::exists(StubArguments()));
    }
    ASSERT_TRUE(Close(form));
  }
  // Blanks in the names stay inside their arguments on the way to the program.
  const std::vector<std::string> argv = ArrayerArguments("/opt/kiv print", "C:\\Lab Data\\Cust01", "BAT00501");
  EXPECT_EQ(argv, (std::vector<std::string>{"/opt/kiv print", "-Path", "C:\\Lab Data\\Cust01\\Fab\\", "-BatchID",
                                            "BAT00501"}));
  // Joining and splitting must be exact inverses. The path argument has blanks and also ends in a
  // backslash, which is the hard case: placed before a closing quote, that backslash could be read
  // as escaping the quote.
  EXPECT_EQ(platform::SplitCommandLine(platform::JoinCommandLine(argv)), argv);
}

// --- Slide creation ---

// The form's step opens the dialog library's Create KIVs window on the batch;
// the slides it creates raise the count and record the state.
TEST_F(BatchFormTest, CreateKivsMakesTheSlidesInTheDialogLibrarysWindowAndRecordsTheState) {
  // An order for two slides gives the window its numbers: 2 to create and 0 created before the
  // click, 2 created after it.
  LayOrder(501, 2);
  Track(501, 14);
  CBatchProcessingDlg* form = Open(501);
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->StateOnView(), 26);
  EXPECT_EQ(form->ItemText(IDC_BATCH_STEP), "Create KIVs...");
  ASSERT_TRUE(form->IsItemEnabled(IDC_BATCH_STEP));
  std::string shown;
  // The handler is set up before the click on the form's step, because that click runs the modal
  // window and comes back only when the window has closed. By then the text in shown is complete.
  WhenModal([&](platform::ui::Dialog& d) {
    shown = d.Title() + "|" + d.ItemText(panelry::IDC_CREATE_TOCREATE) + "|" + d.ItemText(panelry::IDC_CREATE_CREATED);
    arrabel::testing::TypeInto(d, panelry::IDC_CREATE_ARRAYEDBY, "grader (Gail Grader)");
    // Entering the empty box fills today's date, which the user replaces.
    arrabel::testing::ClearByKeys(d, panelry::IDC_CREATE_ARRAYEDDATE);
    arrabel::testing::TypeInto(d, panelry::IDC_CREATE_ARRAYEDDATE, "12/01/2026");
    {
      BoxScript boxes;
      // The message comes up while the Create button's click is still running, so its script has
      // to be in place inside the handler.
      boxes.Expect("2 KIVs were created.");
      arrabel::testing::ClickOn(d, panelry::IDC_CREATE_CREATE);
    }
    shown += "|" + d.ItemText(panelry::IDC_CREATE_CREATED);
    arrabel::testing::ClickOn(d, panelry::IDC_CREATE_CLOSE);
  });
  ASSERT_TRUE(arrabel::testing::ClickOn(*form, IDC_BATCH_STEP));
  EXPECT_EQ(shown, "Create KIVs|2|0|2");
  // Slide barcodes: the customer id, type "2", a check character, the id.
  const std::string slides =
      Sql("SELECT string_agg(NumericID || ' ' || Barcode, ',' ORDER BY NumericID) FROM "
          "cust01.tblKIV WHERE BatchID = 501");
  // The dot in each pattern stands for the check character, which is not pinned here. For slide
  // 601 the rest reads 01 for the customer, 2 for the type and 0601 for the id padded to four
  // digits.
  EXPECT_TRUE(std::regex_match(slides, std::regex("601 012.0601,602 012.0602"))) << slides;
  EXPECT_EQ(StoredState(501), "26|0");
  // The page of slide creation, seen again.
  ShowTab(form, 2);
  // After creation the form has moved on, so the test goes back to tab 2: its step is disabled
  // there, and the slides cannot be created a second time from this page.
  EXPECT_EQ(form->ItemText(IDC_BATCH_STEP_TEXT), "KIVs for batch BAT00501 have been created.");
  EXPECT_FALSE(form->IsItemEnabled(IDC_BATCH_STEP));
  ASSERT_TRUE(Close(form));
}

// --- The rules ---

TEST_F(BatchFormTest, GradingIsRecordedOnlyWhenTheBatchHasSlidesAndNoneIsLeftAtGradeZero) {
  // Each slide is a pair of its id and its grade.
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> slides;
    bool recorded;
  };
  // The row without slides matters because "no slide at grade 0" is true of an empty batch too;
  // the rule therefore also needs at least one slide. In the first row the single 0 of slide 5102
  // is enough to refuse the whole batch.
  const Case cases[] = {
      {"one slide at grade 0", {{5101, 1}, {5102, 0}}, false},
      {"no slide", {}, false},
      {"all graded", {{5101, 1}, {5102, 3}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The slides go as well as the states, because the rows reuse the ids 5101 and 5102 with
    // different grades.
    Sql("DELETE FROM kivproduction.tblBatchProdInfo; DELETE FROM cust01.tblKIV; DELETE FROM kivstat.tblKivFab;"
        "DELETE FROM kivproduction.tblKIVProdInfo");
    Track(501, 26);
    Slides(c.slides);
    CBatchProcessingDlg* form = Open(501);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->StateOnView(), 18);
    // Record is called directly, without the grading window, so its result shows the rule alone. A
    // refusal returns false and leaves the stored 26|0 as it was.
    EXPECT_EQ(form->Record(18, true, false), c.recorded);
    EXPECT_EQ(StoredState(501), c.recorded ? "18|0" : "26|0");
    ASSERT_TRUE(Close(form));
  }
}

// With 19 recorded, each step but the last is still editable. With 22 recorded, only 20 is left,
// so the earlier steps close all at once. With 21 recorded, only 21 itself stays open, and the
// back flag adds 20 to it.
TEST_F(BatchFormTest, StepsStayEditableUntilTheBatchIsPastTheTabAfterTheAttributeStep) {
  struct Case {
    int state;
    bool back;
    // Editable for 13, 14, 26, 18, 19, 22, 20, 21.
    std::vector<bool> editable;
  };
  // The codes stand in the order of the steps, which is not their numeric order: 26 comes before
  // 18 and 22 before 20. Position 4 is state 19, the attribute step, and it is also the number of
  // its tab.
  const int codes[] = {13, 14, 26, 18, 19, 22, 20, 21};
  const Case cases[] = {
      {19, false, {true, true, true, true, true, true, true, false}},
      {22, false, {false, false, false, false, false, false, true, false}},
      {20, false, {false, false, false, false, false, false, true, true}},
      {21, false, {false, false, false, false, false, false, false, true}},
      {21, true, {false, false, false, false, false, false, true, true}},
  };
  Slides({{5101, 1}});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + (c.back ? " back" : ""));
    Sql("DELETE FROM kivproduction.tblBatchProdInfo");
    Track(501, c.state);
    CBatchProcessingDlg* form = Open(501);
    ASSERT_NE(form, nullptr);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(form->Editable(codes[i], c.back), c.editable[i]) << codes[i];
    // The attribute step's grid takes edits exactly while its step is editable.
    ShowTab(form, 4);
    const auto triggers = form->ItemAs<hostrel::CSSDBGrid>(IDC_BATCH_GRID)->Table()->editTriggers();
    // The back flag goes only to Editable and not to the form, so the grid is held against
    // position 4, which is the same in both rows for state 21.
    EXPECT_EQ(triggers != QAbstractItemView::NoEditTriggers, c.editable[4]);
    ASSERT_TRUE(Close(form));
  }
}

// The template is reached through the class and not through a form, which is how values taken from
// one form can serve the next. It holds the value column in row order.
TEST_F(BatchFormTest, CacheTemplateKeepsTheGridsValuesForTheNextBatchForm) {
  Track(501, 18);
  Slides({{5101, 1}});
  CBatchProcessingDlg* form = Open(501);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(CBatchProcessingDlg::KeyInfo().UserName, "grader (Gail Grader)");
  auto* grid = form->ItemAs<hostrel::CSSDBGrid>(IDC_BATCH_GRID);
  // The two trailing blanks are deliberate: the cached template must hold "Ines" without them.
  gradingtest::EnterCell(*grid, 0, kAttributeValueColumn, "Ines  ");
  gradingtest::EnterCell(*grid, 1, kAttributeValueColumn, "12");
  ASSERT_TRUE(arrabel::testing::ClickOn(*form, IDC_BATCH_CACHE_TEMPLATE));
  EXPECT_EQ(CBatchProcessingDlg::KeyInfo().Template, (std::vector<std::string>{"Ines", "12"}));
}

// Closing the window unchanged means different things in the two steps. Approval moves 22 to 20
// even so, while grading leaves 26 as it is.
TEST_F(BatchFormTest, GradingAndApprovalRunTheirDialogsAndApprovalRecordsItsStateInEveryCase) {
  struct Case {
    int state;
    int onView;
    const char* button;
    bool approval;
    const char* stored;
  };
  const Case cases[] = {
      // Closed without a change: grading records nothing.
      {26, 18, "Grade KIVs...", false, "26|0"},
      {22, 20, "Approve Grades...", true, "20|0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Sql("DELETE FROM kivproduction.tblBatchProdInfo; DELETE FROM cust01.tblKIV; DELETE FROM kivstat.tblKivFab;"
        "DELETE FROM kivproduction.tblKIVProdInfo");
    Track(501, c.state);
    // Both slides have a grade above 0, so the rule on ungraded slides is not what keeps the
    // grading state from being recorded; closing without a change is.
    Slides({{5101, 1}, {5102, 2}});
    CBatchProcessingDlg* form = Open(501);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->StateOnView(), c.onView);
    EXPECT_EQ(form->ItemText(IDC_BATCH_STEP), c.button);
    EXPECT_NE(form->ItemText(IDC_BATCH_SUMMARY).find(c.approval ? "QC Grading Summary" : "Visual Grading Summary"),
              std::string::npos);
    ASSERT_TRUE(form->IsItemEnabled(IDC_BATCH_STEP));
    bool shown = false;
    // The timer is queued before the click and fires inside the event loop of the window the click
    // opens. The type of the active window tells which dialog it is. If its Cancel button cannot
    // be clicked, EndDialog closes it, so the click below can still return.
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      shown = c.approval ? dynamic_cast<CQcApprovalDlg*>(modal) != nullptr
                         : dynamic_cast<CVisualGradingDlg*>(modal) != nullptr;
      // The user closes the window unchanged.
      if (auto* dialog = dynamic_cast<platform::ui::Dialog*>(modal);
          dialog && !arrabel::testing::ClickOn(*dialog, platform::IDCANCEL))
        dialog->EndDialog(platform::IDCANCEL);
    });
    ASSERT_TRUE(arrabel::testing::ClickOn(*form, IDC_BATCH_STEP));
    EXPECT_TRUE(shown);
    EXPECT_EQ(StoredState(501), c.stored);
    ASSERT_TRUE(Close(form));
  }
}

// --- Labels ---

// The form's step prints through the dialog library's Print Barcodes window
// and the label printer object on the printer's serial line: a label for
// each slide in id order, the customer as the bottom note, the type beside.
TEST_F(BatchFormTest, LabelsPrintTheSlidesInIdOrderOnThePrinterAndRecordTheLabelledState) {
  Track(501, 19);
  // Ids out of barcode order: the list follows the ids.
  Sql("INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID) VALUES (5203, 'KA  ', 501), (5201, 'KC', 501), "
      "(5202, 'KB', 501), (5301, 'KX', 502)");
  RegisterLabelPrinter();
  labelwright::testing::FakePrinter printer(labelwright::testing::UnimarkPrinter());
  ASSERT_TRUE(printer.Ok());
  CBatchProcessingDlg* form = Open(501);
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->StateOnView(), 22);
  EXPECT_EQ(form->ItemText(IDC_BATCH_STEP), "Print Labels...");
  EXPECT_TRUE(form->IsItemShown(IDC_BATCH_PRINT_BARCODE));
  std::vector<std::string> shown;
  WhenModal([&](platform::ui::Dialog& d) {
    shown.push_back(d.Title());
    for (int i = 0; i < d.GetCount(panelry::IDC_LABELS_LIST); ++i)
      shown.push_back(d.GetString(panelry::IDC_LABELS_LIST, i));
    shown.push_back(d.ItemText(panelry::IDC_LABELS_CUSTOMER) + "|" + d.ItemText(panelry::IDC_LABELS_TYPE));
    // Anything received up to here is dropped, so the labels compared below come from the Print
    // click alone.
    printer.Forget();
    arrabel::testing::ClickOn(d, panelry::IDC_LABELS_PRINT);
    // Printing leaves the window open, so it is closed with Cancel. The state is recorded all the
    // same, so it is the printing that counts and not the button that closes the window.
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  ASSERT_TRUE(arrabel::testing::ClickOn(*form, IDC_BATCH_STEP));
  EXPECT_EQ(shown, (std::vector<std::string>{"Print Barcodes", "KC", "KB", "KA", "Cust01|KIV"}));
  // Each label gives the barcode twice, then the bottom note and the side note.
  EXPECT_EQ(PrintedLabels(printer.Received()),
            (std::vector<std::string>{"KC|KC|Cust01|KIV", "KB|KB|Cust01|KIV", "KA|KA|Cust01|KIV"}));
  EXPECT_EQ(StoredState(501), "22|0");
  EXPECT_EQ(form->StateOnView(), 20);
}

// Closed without a print, the step records nothing and the printer gets nothing.
TEST_F(BatchFormTest, LabelsClosedWithoutPrintingRecordNothing) {
  Track(501, 19);
  Sql("INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID) VALUES (5201, 'KC', 501)");
  RegisterLabelPrinter();
  labelwright::testing::FakePrinter printer(labelwright::testing::UnimarkPrinter());
  CBatchProcessingDlg* form = Open(501);
  ASSERT_NE(form, nullptr);
  // The flag proves that the window did open. Without it, a step that did nothing at all would
  // also leave the printer silent and the state at 19.
  bool shown = false;
  WhenModal([&](platform::ui::Dialog& d) {
    shown = true;
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  ASSERT_TRUE(arrabel::testing::ClickOn(*form, IDC_BATCH_STEP));
  EXPECT_TRUE(shown);
  EXPECT_EQ(printer.Received(), "");
  EXPECT_EQ(StoredState(501), "19|0");
  EXPECT_EQ(form->StateOnView(), 22);
}

// The slide store database is recognised in any letter case. There the design name takes the
// customer's place on the label, and a missing one raises a question: Yes prints with an empty
// name, No ends with result 0. Another database, such as Cust01, prints under its own name and
// asks nothing, even with an empty design.
TEST_F(BatchFormTest, TheSlideStoreDatabasePrintsUnderTheDesignNameAndAsksWhenThereIsNone) {
  struct Case {
    const char* database;
    const char* design;
    int answer;  // 0: no question
    int result;
    const char* shown;  // the window's customer and type, or none
  };
  const Case cases[] = {
      {"KIVStore", "D1", 0, 1, "D1|Quorvane"},
      {"kivstore", "", platform::IDYES, 1, "|Quorvane"},
      {"KIVSTORE", "", platform::IDNO, 0, nullptr},
      {"Cust01", "", 0, 1, "Cust01|KIV"},
  };
  RegisterLabelPrinter();
  labelwright::testing::FakePrinter printer(labelwright::testing::UnimarkPrinter());
  ASSERT_TRUE(printer.Ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.database) + "/" + c.design);
    std::string shown;
    // The handler is set only where a window should open. Answering No returns before there is
    // one.
    if (c.shown)
      WhenModal([&](platform::ui::Dialog& d) {
        shown = d.ItemText(panelry::IDC_LABELS_CUSTOMER) + "|" + d.ItemText(panelry::IDC_LABELS_TYPE);
        arrabel::testing::ClickOn(d, panelry::IDC_LABELS_PRINT);
        arrabel::testing::ClickOn(d, platform::IDCANCEL);
      });
    {
      BoxScript boxes;
      if (c.answer) boxes.Expect("A KIV Design name was not assigned to this product.\n\nDo you still want", c.answer);
      // The result is 1 although the handler leaves the window through Cancel, because the labels
      // were printed before that.
      EXPECT_EQ(PrintSlideLabels({"K1"}, c.database, c.design), c.result);
    }
    EXPECT_EQ(shown, c.shown ? c.shown : "");
  }
}

// --- Validation ---

TEST_F(BatchFormTest, ValidationSendsTheReviewToTheOrderStatusObjectAndRecordsTheLastState) {
  namespace au = platform::automation;
  // The second text joins the stored quality with 1 or 0 for whether a completion time is set.
  struct Case {
    bool objectRegistered;
    const char* batchStat;
    const char* gradeAndCompletion;  // what the order-status object wrote, kept by the recorded step
  };
  // With the object registered, the review is stored as id 1, the notes and grader 7, and the
  // completion time is set. Without it, there is no review row and no completion time, yet the
  // last state is recorded in both rows.
  for (const Case& c : {Case{true, "1|Clean run|7", "0|1"}, Case{false, "", "0|0"}}) {
    SCOPED_TRACE(c.objectRegistered ? "registered" : "not registered");
    // The review table is emptied too; otherwise the second row, which expects no review, would
    // find the one stored by the first.
    Sql("DELETE FROM kivproduction.tblBatchProdInfo; DELETE FROM kivstat.tblBatchStat; DELETE FROM cust01.tblKIV;"
        "DELETE FROM kivproduction.tblKIVProdInfo; DELETE FROM kivstat.tblKivFab");
    if (c.objectRegistered) {
      ASSERT_EQ(MarrowenRegisterServer(), au::S_OK);
    } else {
      ASSERT_EQ(MarrowenUnregisterServer(), au::S_OK);
    }
    Track(501, 20);
    Slides({{5101, 1}, {5102, 2}});
    CBatchProcessingDlg* form = Open(501);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->StateOnView(), 21);
    EXPECT_EQ(form->ItemText(IDC_BATCH_STEP), "Validate batch...");
    ASSERT_TRUE(form->IsItemEnabled(IDC_BATCH_STEP));
    // This runs in the validation window's own event loop. Entry 1 of the list is the review that
    // is stored as id 1 and read back as "Pass" in the form's summary. Should the OK click fail,
    // EndDialog keeps the test from waiting on an open window.
    QTimer::singleShot(0, [] {
      auto* dialog = dynamic_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
      if (!dialog) {
        ADD_FAILURE() << "no validation dialog";
        return;
      }
      EXPECT_TRUE(arrabel::testing::PickIndex(*dialog, IDC_REVIEW_LIST, 1));
      EXPECT_TRUE(arrabel::testing::TypeOver(*dialog, IDC_REVIEW_NOTES, "Clean run"));
      if (!arrabel::testing::ClickOn(*dialog, platform::IDOK)) dialog->EndDialog(platform::IDCANCEL);
    });
    {
      BoxScript boxes;
      // A missing object is reported to the user but does not stop the step.
      if (!c.objectRegistered) boxes.Expect("Error");
      ASSERT_TRUE(arrabel::testing::ClickOn(*form, IDC_BATCH_STEP));
    }
    EXPECT_EQ(
        Sql("SELECT QCReviewID || '|' || QCNotes || '|' || GradedBy FROM kivstat.tblBatchStat WHERE BatchID = 501"),
        c.batchStat);
    // Recorded either way: the last state, done.
    EXPECT_EQ(StoredState(501), "21|1");
    // The completion time changes from run to run, so the query reduces it to whether it is set,
    // as 1 or 0.
    EXPECT_EQ(Sql("SELECT Quality || '|' || (Complete IS NOT NULL)::int FROM kivproduction.tblBatchProdInfo WHERE "
                  "NumericID = 501"),
              c.gradeAndCompletion);
    // The form's own copy of the batch has to follow the database, without the batch being loaded
    // again.
    EXPECT_EQ(form->Batch().Done, 1);
    if (c.objectRegistered) {
      EXPECT_NE(form->ItemText(IDC_BATCH_SUMMARY).find("Review code: Pass"), std::string::npos);
    }
    ASSERT_TRUE(Close(form));
  }
  // The last row took the registration away; it is put back for the tests that run afterwards.
  ASSERT_EQ(MarrowenRegisterServer(), au::S_OK);
}

// --- On hold ---

TEST_F(BatchFormTest, ABatchOnHoldSnapsBackFromALaterTabButShowsEarlierOnes) {
  Track(501, 19);
  Slides({{5101, 1}});
  // The open issue is tied to the batch through object id 501, and it has to be stored before the
  // form opens, which then shows the batch as on hold.
  Sql("INSERT INTO kivproduction.tblProdIssues (IssueID, IssueCodeID, CustomerID, ObjectID, ObjectTypeID, StatusID)"
      " VALUES (9501, 1, '01', 501, 4, 0)");
  CBatchProcessingDlg* form = Open(501);
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->IsOnHold());
  EXPECT_EQ(form->IsItemChecked(IDC_BATCH_ISSUE_PENDING), 1);
  EXPECT_TRUE(form->IsItemEnabled(IDC_BATCH_ISSUE_TRACKING));
  {
    BoxScript boxes;
    boxes.Expect("Object has open issues pending.\nALL open issues must be closed before proceeding.");
    ShowTab(form, 7);
  }
  // The form falls back to the tab of the recorded state, 19 on tab 4. A batch in the same state
  // without an open issue would stand one step further, at 22.
  EXPECT_EQ(Tabs(form)->currentIndex(), 4);
  EXPECT_EQ(form->StateOnView(), 19);
  {
    // The empty script stands for no message at all: going back to an earlier tab is allowed
    // without a word.
    BoxScript none;
    ShowTab(form, 1);
  }
  EXPECT_EQ(form->StateOnView(), 14);
}

// --- Apply ---

TEST_F(BatchFormTest, ARefusedApplyKeepsTheChangesAndTheStateAndAnAcceptedOneRecordsTheStep) {
  Track(501, 18);
  Slides({{5101, 1}});
  CBatchProcessingDlg* form = Open(501);
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->StateOnView(), 19);
  auto* grid = form->ItemAs<hostrel::CSSDBGrid>(IDC_BATCH_GRID);
  ASSERT_EQ(grid->GetRows(), 2);
  gradingtest::EnterCell(*grid, 0, kAttributeValueColumn, "Ines");
  // The second attribute is numeric, so "many" has to be refused, while the first row holds a
  // value that would pass on its own.
  gradingtest::EnterCell(*grid, 1, kAttributeValueColumn, "many");
  {
    BoxScript boxes;
    boxes.Expect("Please enter a numeric value\nfor Spot count");
    ASSERT_TRUE(arrabel::testing::ClickOn(*form, IDC_BATCH_APPLY));
  }
  EXPECT_TRUE(form->IsModified());
  EXPECT_TRUE(form->IsItemEnabled(IDC_BATCH_APPLY));
  EXPECT_EQ(form->StateOnView(), 19);
  EXPECT_EQ(hostrel::GetColText(grid, 0, kAttributeValueColumn), "Ines");
  // A refusal is all or nothing: the valid "Ines" in the first row is not stored either, but it
  // stays in the grid for the user to correct the other value.
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblBatchProcessing"), "0");
  EXPECT_EQ(StoredState(501), "18|0");

  // Leaving the tab asks first; No gives the changes up and goes on.
  {
    BoxScript boxes;
    boxes.Expect("Processing data has changed. Would you like to save your changes? ", platform::IDNO);
    ShowTab(form, 1);
  }
  EXPECT_EQ(form->StateOnView(), 14);
  ShowTab(form, 4);
  // Only the second row is filled again. The first was given up with the answer No, so it is now
  // stored empty, which is why 1901 has no value in the result below.
  gradingtest::EnterCell(*grid, 1, kAttributeValueColumn, "12");
  ASSERT_TRUE(arrabel::testing::ClickOn(*form, IDC_BATCH_APPLY));
  EXPECT_FALSE(form->IsModified());
  // The empty value must be an empty string and not NULL, since joining text with NULL would give
  // NULL in place of "1901=".
  EXPECT_EQ(Sql("SELECT AttributeID || '=' || Value FROM kivproduction.tblBatchProcessing ORDER BY 1"),
            "1901=\n1902=12");
  EXPECT_EQ(StoredState(501), "19|0");
  // An accepted Apply also moves the form on to the next step, 22, while the state text names the
  // step just recorded, 19.
  EXPECT_EQ(form->StateOnView(), 22);
  EXPECT_EQ(form->ItemText(IDC_BATCH_CURRENT_STATE), "Inspected");
}

// Each row the user enters offers its own list in the value cell: the row
// the page opens on, and a row entered through its name cell.
TEST_F(BatchFormTest, EachRowEnteredOffersItsOwnListInTheValueCell) {
  // Display order 0 puts the new attribute ahead of the two others, so the page opens on a row
  // with a list. Its choices are kept as one text, split at the comma and without the blank after
  // it.
  Sql("INSERT INTO kivproduction.tblAttributes (AttributeID, StateID, Name, DataType, Data, Required, ReadOnly,"
      " DisplayOrder) VALUES (1903, 19, 'Lamp', 4, 'Lamp A, Lamp B', 0, 0, 0)");
  Track(501, 18);
  Slides({{5101, 1}});
  CBatchProcessingDlg* form = Open(501);
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->StateOnView(), 19);
  auto* grid = form->ItemAs<hostrel::CSSDBGrid>(IDC_BATCH_GRID);
  ASSERT_EQ(grid->GetRows(), 3);
  ASSERT_EQ(grid->CellText(0, kAttributeNameColumn), "Lamp");
  ASSERT_EQ(grid->CellText(1, kAttributeNameColumn), "Inspector");
  const std::vector<std::string> lamps{"Lamp A", "Lamp B"};
  struct Step {
    const char* what;
    long row;
    int clickedFirst;  // the column clicked before the double click on the value cell; -1 none
    std::vector<std::string> choices;
  };
  // The order goes from a list to a text row and back. The text row must not keep the choices of
  // the row before it, and the list row must get its own back.
  const Step steps[] = {
      {"the row the page opens on", 0, -1, lamps},
      {"a text row entered at its name", 1, kAttributeNameColumn, {}},
      {"a list row entered at its name", 0, kAttributeNameColumn, lamps},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.clickedFirst >= 0) {
      // Clicking the name first makes the row current through another column, so the value cell is
      // opened in a row that has already been entered.
      ASSERT_TRUE(arrabel::testing::ClickCell(*grid, step.row, step.clickedFirst));
    }
    ASSERT_TRUE(arrabel::testing::DoubleClickCell(*grid, step.row, kAttributeValueColumn));
    QWidget* editor = arrabel::testing::CellEditor(*grid);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(arrabel::testing::EditorChoices(editor), step.choices);
    // Escape closes the editor without taking a value, and the pending events are run before the
    // next step asks the grid for its editor.
    arrabel::testing::PressKey(*editor, Qt::Key_Escape);
    QApplication::processEvents();
  }
}

// The attribute grid is titled above its column headers.
TEST_F(BatchFormTest, TheAttributeGridCarriesItsCaption) {
  Track(501, 18);
  Slides({{5101, 1}});
  CBatchProcessingDlg* form = Open(501);
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->StateOnView(), 19);
  auto* grid = form->ItemAs<hostrel::CSSDBGrid>(IDC_BATCH_GRID);
  ASSERT_NE(grid, nullptr);
  // The caption is found by its Qt object name, so renaming that label breaks this test even if
  // the form looks the same.
  auto* bar = grid->findChild<QLabel*>("caption");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->text().toStdString(), "Production details");
  EXPECT_TRUE(bar->isVisible());
  // QRect::bottom() is the last row inside the rectangle, one less than top plus height. A caption
  // 20 pixels high at 0 has its bottom at 19 and the table may start at 20; the comparison also
  // lets the two share one pixel row.
  EXPECT_LT(bar->geometry().bottom(), grid->Table()->geometry().top() + 1);
}

// --- The batch's own label ---

namespace au = platform::automation;

// Through the real label object to an Intermec 3240, which leaves out a
// side note when told to (a Unimark 570 would print it all the same).
TEST_F(BatchFormTest, PrintBatchBarcodeSendsTheBatchLabelOrSaysWhyNot) {
  using labelwright::testing::LabelTexts;
  struct Case {
    const char* name;
    bool registered;
    labelwright::testing::Replies printer;
    const char* box;
    std::vector<LabelTexts> labels;
  };
  // The two failing rows expect different messages, one for an object that cannot be created and
  // one for a printer that does not answer, and neither may send a label. The empty last text in
  // the third row is the side note that is left out.
  const Case cases[] = {
      {"not registered",
       false,
       labelwright::testing::IntermecPrinter(),
       "Trouble creating Barcode Printer object.",
       {}},
      {"not ready", true, labelwright::testing::NoPrinter(), "Unable to communicate with the Barcode Printer", {}},
      {"ready", true, labelwright::testing::IntermecPrinter(), nullptr, {{"BAT00501", "Human 10K", ""}}},
  };
  Track(501, 19);
  Slides({{5101, 1}});
  // One form serves all the rows while the registration and the printer change under it, so each
  // click must look for the label object afresh.
  CBatchProcessingDlg* form = Open(501);
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->StateOnView(), 22);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The argument is the reverse of the row's flag: true takes the registration away.
    ASSERT_TRUE(labelwright::testing::RegisterLabelLibrary(!c.registered));
    labelwright::testing::FakePrinter printer(c.printer);
    ASSERT_TRUE(printer.Ok());
    {
      BoxScript boxes;
      if (c.box) boxes.Expect(c.box);
      ASSERT_TRUE(arrabel::testing::ClickOn(*form, IDC_BATCH_PRINT_BARCODE));
    }
    EXPECT_EQ(labelwright::testing::PrintedIntermecTubeLabels(printer.Received()), c.labels);
    // The batch's state is not the label's business.
    EXPECT_EQ(StoredState(501), "19|0");
  }
}

// --- A barcode attribute ---

// A barcode scanned into a barcode attribute's cell, key by key with the
// scanner's Enter, is cut to its length and the cursor moves on; a wrong one
// is cleared behind the warning and the cursor stays.
TEST_F(BatchFormTest, ABarcodeScannedIntoItsCellIsCutToLengthAndAWrongOneIsCleared) {
  // Display order 3 puts the barcode attribute last, in row 2, so that the move to the next row
  // has to wrap around.
  Sql("INSERT INTO kivproduction.tblAttributes (AttributeID, StateID, Name, DataType, Data, Required, ReadOnly,"
      " DisplayOrder) VALUES (1903, 19, 'Slide lot', 7, 'AB', 0, 0, 3)");
  Track(501, 18);
  Slides({{5101, 1}});
  CBatchProcessingDlg* form = Open(501);
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->StateOnView(), 19);
  auto* grid = form->ItemAs<hostrel::CSSDBGrid>(IDC_BATCH_GRID);
  ASSERT_EQ(grid->GetRows(), 3);
  ASSERT_EQ(grid->CellText(2, kAttributeNameColumn), "Slide lot");
  const std::string ten = "AB12345678";
  // A full barcode here has eleven characters: ten, starting with the attribute's "AB", and one
  // check character computed from them.
  const std::string good = ten + shared::ComputeChecksumChar(ten);
  std::string wrong = good;
  // Position 10 is the check character. It becomes '0', or '1' if it already was '0', so it
  // differs from the right one whatever that is.
  wrong[10] = good[10] == '0' ? '1' : '0';
  // Entering the row changes nothing.
  ASSERT_TRUE(arrabel::testing::ClickCell(*grid, 2, kAttributeValueColumn));
  EXPECT_FALSE(form->IsModified());
  EXPECT_EQ(hostrel::GetGridRow(grid), 2);
  // A failed assertion in here leaves only this helper, not the test, so the checks after each
  // call still run.
  auto scan = [&](const std::string& barcode) {
    ASSERT_TRUE(arrabel::testing::DoubleClickCell(*grid, 2, kAttributeValueColumn));
    QWidget* editor = arrabel::testing::CellEditor(*grid);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(arrabel::testing::TypeInto(*editor, barcode + "\n"));
  };

  // Fourteen characters are typed, and the three after the check character have to be cut off.
  scan(good + "XYZ");
  // The value reaches the cell only once pending events have run, so the test pumps them until it
  // appears and does not read the cell at once.
  EXPECT_TRUE(PumpUntil([&] { return grid->CellText(2, kAttributeValueColumn) == good; }))
      << grid->CellText(2, kAttributeValueColumn);
  // The last row moves on to the first.
  EXPECT_EQ(hostrel::GetGridRow(grid), 0);
  EXPECT_TRUE(form->IsModified());

  // The user goes back into the cell of the good barcode and scans a wrong one over it.
  // The warning is answered with its Cancel once it is up.
  int warnings = 0;
  // The moment at which the warning appears is not known, so a repeating timer looks for it every
  // 10 ms and passes over a window that is not yet visible. Each warning answered is counted, so a
  // second one for the same scan would show up in the count.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* warning = dynamic_cast<CInvalidBarcodeDlg*>(QApplication::activeModalWidget());
    if (!warning || !warning->isVisible()) return;
    ++warnings;
    if (!arrabel::testing::ClickOn(*warning, platform::IDCANCEL)) warning->EndDialog(platform::IDCANCEL);
  });
  watch.start(10);
  scan(wrong);
  EXPECT_TRUE(PumpUntil([&] { return warnings >= 1; }));
  watch.stop();
  EXPECT_EQ(warnings, 1);
  // The cell is emptied and does not go back to the good barcode it held before the scan.
  EXPECT_EQ(grid->CellText(2, kAttributeValueColumn), "");
  EXPECT_EQ(hostrel::GetGridRow(grid), 2);
  ASSERT_TRUE(Close(form));
}

// --- The barcode field ---

TEST_F(BatchFormTest, TheApplyCommandBarcodeStoresTheGridInAnyLetterCase) {
  for (const char* command : {"LNSVEBJ!", "lnsvebj!", "LnSvEbJ!"}) {
    SCOPED_TRACE(command);
    // The stored attribute values are deleted too, so the "Ines" found below was written by this
    // row's command and not by an earlier one.
    Sql("DELETE FROM kivproduction.tblBatchProdInfo; DELETE FROM kivproduction.tblBatchProcessing;"
        "DELETE FROM cust01.tblKIV; DELETE FROM kivproduction.tblKIVProdInfo; DELETE FROM kivstat.tblKivFab");
    Track(501, 18);
    Slides({{5101, 1}});
    CBatchProcessingDlg* form = Open(501);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->StateOnView(), 19);
    auto* grid = form->ItemAs<hostrel::CSSDBGrid>(IDC_BATCH_GRID);
    ASSERT_EQ(grid->GetRows(), 2);
    gradingtest::EnterCell(*grid, 0, kAttributeValueColumn, "Ines");
    EXPECT_TRUE(form->IsModified());
    EXPECT_TRUE(form->IsItemEnabled(IDC_BATCH_APPLY));
    arrabel::testing::SaveScreenshot(*form, "batch-processing-form");
    // The command is recognised as the whole text of the batch field, so the batch name has to be
    // cleared first.
    ASSERT_TRUE(arrabel::testing::ClearByKeys(*form, IDC_BATCH));
    arrabel::testing::TypeInto(*form, IDC_BATCH, command);
    // The typing ends without Enter, and the grid is already stored: the field acts as soon as the
    // command is complete. It then shows the batch name again and not the command.
    EXPECT_FALSE(form->IsModified());
    EXPECT_EQ(form->ItemAs<hostrel::CSSDBCombo>(IDC_BATCH)->GetText(), "BAT00501");
    EXPECT_EQ(Sql("SELECT Value FROM kivproduction.tblBatchProcessing WHERE NumericID = 501 AND AttributeID = 1901"),
              "Ines");
    EXPECT_EQ(StoredState(501), "19|0");
    ASSERT_TRUE(Close(form));
  }
}

// The batch list shows the batches (in laboratory mode the typed one), and
// a batch picked from it with the mouse is loaded.
TEST_F(BatchFormTest, TheBatchListShowsTheBatchesInItsDropDown) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    // The mode is set before the form opens, so that the form starts in it.
    SetDataMode(mode);
    CBatchProcessingDlg* form = Open(501);
    ASSERT_NE(form, nullptr);
    auto* combo = form->ItemAs<hostrel::CSSDBCombo>(IDC_BATCH);
    if (mode == 2) {
      ASSERT_TRUE(arrabel::testing::ClearByKeys(*form, IDC_BATCH));
      ASSERT_TRUE(arrabel::testing::TypeInto(*form, IDC_BATCH, "BAT00502"));
    }
    // The rows may arrive late, so events are pumped until the expected number is there. The
    // result is not checked here because the comparison of the rows below reports a list that is
    // too short.
    PumpUntil([&] { return combo->GetRows() >= (mode == 1 ? 3 : 1); });
    std::vector<std::string> rows;
    for (long r = 0; r < combo->GetRows(); ++r) rows.push_back(combo->CellText(r, 1));
    const std::vector<std::string> expected =
        mode == 1 ? std::vector<std::string>{"Q'UOTE03", "BAT00502", "BAT00501"} : std::vector<std::string>{"BAT00502"};
    EXPECT_EQ(rows, expected);
    // The list opened with its arrow; a click on BAT00502 loads that batch.
    ASSERT_TRUE(arrabel::testing::PickComboRow(*combo, mode == 1 ? 1 : 0, 1));
    EXPECT_TRUE(PumpUntil([&] { return form->Batch().NumericID == 502; }));
    EXPECT_EQ(combo->GetText(), "BAT00502");
    EXPECT_FALSE(combo->IsDroppedDown());
    ASSERT_TRUE(Close(form));
  }
}

TEST_F(BatchFormTest, TypedBarcodesSelectTheirBatchOrArePutBack) {
  struct Case {
    int dataMode;
    const char* typed;
    const char* box;
    const char* shown;
    int batch;
  };
  // Eight characters make a complete barcode, so the ninth of "BAT005019" is dropped. An unknown
  // barcode keeps batch 501 loaded in both modes, but the field returns to BAT00501 in mode 1 and
  // stays empty in mode 2. The name with a quote has to be found in both, so the quote must reach
  // the query as part of the text.
  const Case cases[] = {
      {1, "BAT005019", nullptr, "BAT00501", 501},
      {1, "bat00502", nullptr, "BAT00502", 502},
      {1, "NOSUCH01", "Requested object not found.", "BAT00501", 501},
      {1, "Q'UOTE03", nullptr, "Q'UOTE03", 503},
      {2, "Q'UOTE03", nullptr, "Q'UOTE03", 503},
      // Eight characters that would end the literal and widen the query.
      {2, "' OR 1=1", "Requested object not found.", "", 501},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dataMode) + " " + c.typed);
    SetDataMode(c.dataMode);
    CBatchProcessingDlg* form = Open(501);
    ASSERT_NE(form, nullptr);
    {
      BoxScript boxes;
      if (c.box) boxes.Expect(c.box);
      ASSERT_TRUE(arrabel::testing::ClearByKeys(*form, IDC_BATCH));
      // No Enter is typed: the eighth character alone starts the search, and the message, if there
      // is one, comes up during the typing.
      arrabel::testing::TypeInto(*form, IDC_BATCH, c.typed);
    }
    EXPECT_EQ(form->ItemAs<hostrel::CSSDBCombo>(IDC_BATCH)->GetText(), c.shown);
    EXPECT_EQ(form->Batch().NumericID, c.batch);
    ASSERT_TRUE(Close(form));
  }
}

}  // namespace
