// The batch processing form in a frame of an MDI area, on customer "01"
// (database "Cust01"): the tab it opens on, the arraying job with a stub
// arrayer, slide creation and labels through stand-ins of the dialog
// library, the grading rule, validation through the order-status object,
// the on-hold rule and the barcode field.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "grading_session.h"
#include "orders/Marrowen.h"
#include "platform/core/Automation.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "platform/core/Registry.h"
#include "platform/ui/HostFrames.h"
#include "processing/Processing.h"
#include "processing/processing/BatchForm.h"
#include "processing/processing/BatchSteps.h"
#include "processing/processing/Grading.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace processing;
namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using arrabel::testing::PumpUntil;

namespace {

using gradingtest::Sql;

fs::path DataPath() {
  static const fs::path path = platform::TempDirectory() / "custdata";
  return path;
}

fs::path FabFile(const std::string& name) {
  return DataPath() / "Fab" / name;
}

void Touch(const fs::path& file) {
  std::ofstream(file) << "x";
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void SetDataMode(int mode) {
  platform::HKEY key;
  platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0,
                           platform::KEY_ALL_ACCESS, &key);
  platform::RegSetDwordValue(key, "DataMode", static_cast<std::uint32_t>(mode));
  platform::RegCloseKey(key);
}

// The stub arrayer under App Paths: it records its arguments one a line and,
// when told to, writes the arrayer output file where its -Path points.
fs::path StubArguments() {
  return platform::TempDirectory() / "arrayer-args.txt";
}

void RegisterArrayer(bool writesOutput) {
  const fs::path script = platform::TempDirectory() / (writesOutput ? "kivprint-writes.sh" : "kivprint-silent.sh");
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << StubArguments().string() << "'\n";
    if (writesOutput) out << "fab=$(printf '%s' \"$2\" | tr '\\\\' '/')\ntouch \"${fab}$4.pix\"\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  platform::HKEY key;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, kArrayerKey, 0, platform::KEY_ALL_ACCESS, &key),
            platform::ERROR_SUCCESS);
  platform::RegSetStringValue(key, nullptr, script.string());
  platform::RegCloseKey(key);
}

void UnregisterArrayer() {
  platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE, kArrayerKey);
  platform::RegDeleteKey(platform::HKEY_LOCAL_MACHINE,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\KIVprint.exe");
}

// Stand-ins of the dialog library's entry points.
struct StandIns {
  static inline std::vector<std::string> slideCalls;
  static inline std::vector<std::string> labelCalls;
  static inline std::vector<std::string> barcodes;

  static int ProcessKiv(const char* batchText, QWidget*) {
    slideCalls.push_back(batchText);
    const std::string id = batchText;
    Sql("INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID) VALUES (" + id + "1, 'S" + id + "1', " + id + "), (" +
        id + "2, 'S" + id + "2', " + id + ")");
    return 1;
  }
  static int PrintLabels(const char* customer, const char* type, const std::vector<std::string>* list) {
    labelCalls.push_back(std::string(customer) + "|" + type);
    barcodes = *list;
    return 1;
  }
  static void Install(bool present) {
    platform::RegisterExport("Panelry", "ProcessKivDialog", present ? platform::AsExport(&ProcessKiv) : nullptr);
    platform::RegisterExport("Panelry", "PrintLabelsDialog", present ? platform::AsExport(&PrintLabels) : nullptr);
    slideCalls.clear();
    labelCalls.clear();
    barcodes.clear();
  }
};

void ConfigureSession() {
  static bool done = false;
  if (done) return;
  done = true;
  gradingtest::ConfigureSession();
  // The same session with a customer data path for the batch files.
  ledgerin::ConfigureLedgerin("Cust01", "01", DataPath().string(), nullptr);
  ASSERT_EQ(MarrowenRegisterServer(), platform::automation::S_OK);
}

class BatchFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfigureSession();
    SetDataMode(1);
    fs::remove_all(DataPath() / "Fab");
    fs::create_directories(DataPath() / "Fab");
    fs::remove(StubArguments());
    StandIns::Install(true);
    UnregisterArrayer();
    Sql("DELETE FROM cust01.tblBatch; DELETE FROM cust01.tblBatchType; DELETE FROM cust01.tblKivDesign;"
        "DELETE FROM cust01.tblKIV; DELETE FROM kivproduction.tblBatchProdInfo;"
        "DELETE FROM kivproduction.tblKIVProdInfo; DELETE FROM kivproduction.tblBatchProcessing;"
        "DELETE FROM kivproduction.tblStates WHERE Type IN (2, 4); DELETE FROM kivproduction.tblAttributes;"
        "DELETE FROM kivproduction.tblStateGroup; DELETE FROM kivproduction.tblProdIssues;"
        "DELETE FROM kivproduction.tblQuality; DELETE FROM kivstat.tblKivFab; DELETE FROM kivstat.tblBatchStat;"
        "DELETE FROM kivstat.tblQCReview; DELETE FROM kivconfig.tblPeople WHERE NumericID = 7;"
        "INSERT INTO kivconfig.tblPeople (NumericID, CompanyID, LoginName, FName, LName) "
        "VALUES (7, 1, 'grader', 'Gail', 'Grader');"
        "INSERT INTO kivproduction.tblStates (StateID, Type, Name, DisplayOrder) VALUES "
        "(13, 4, 'Ordered', 1), (14, 4, 'Arrayed', 2), (26, 4, 'KIVs Created', 3), (18, 4, 'Graded', 4),"
        "(19, 4, 'Inspected', 5), (22, 4, 'Labelled', 6), (20, 4, 'Approved', 7), (21, 4, 'Validated', 8),"
        "(5, 2, 'FAB', 1);"
        "INSERT INTO kivproduction.tblAttributes (AttributeID, StateID, Name, DataType, Data, Required, ReadOnly, "
        "DisplayOrder) VALUES (1901, 19, 'Inspector', 0, '', 0, 0, 1), (1902, 19, 'Spot count', 1, '', 0, 0, 2);"
        "INSERT INTO kivproduction.tblQuality (Quality, Name, ObjectTypeID, DisplayOrder) VALUES "
        "(0, 'For Review', 2, 1), (1, 'Customer', 2, 2), (2, 'Research', 2, 3), (3, 'Failed', 2, 4);"
        "INSERT INTO kivstat.tblQCReview (NumericID, State, Type) VALUES (1, 'Pass', 2), (2, 'Fail', 2);"
        "INSERT INTO cust01.tblKivDesign (NumericID, Barcode, Name, ShortName) VALUES (1, 'D0000001', 'Design', 'D1');"
        "INSERT INTO cust01.tblBatchType (NumericID, Name, DesignID) VALUES (1, 'Human 10K', 1);"
        "INSERT INTO cust01.tblBatch (NumericID, Barcode, BatchTypeID) VALUES "
        "(501, 'BAT00501', 1), (502, 'BAT00502', 1), (503, 'Q''UOTE03', 1);");
    window_.resize(1400, 900);
    window_.setCentralWidget(area_);
    platform::ui::InstallHostFrames(&host_);
    hostrel::NewFrameProc n = platform::ui::HostNewFrame;
    hostrel::DestroyFrameProc d = platform::ui::HostDestroyFrame;
    hostrel::SetChildProc c = platform::ui::HostSetChild;
    hostrel::SetIconProc i = platform::ui::HostSetIcon;
    ASSERT_EQ(hostrel::InitDialogManager(&n, &d, &c, &i), 1);
    window_.show();
  }

  void TearDown() override {
    if (auto* form = Form()) form->SetModified(0);
    hostrel::KillOpenDlgs();
    PumpUntil([] { return hostrel::IsDlgActive(hostrel::BatchProcessingSlot) == 0; });
    platform::ui::InstallHostFrames(nullptr);
    UnregisterArrayer();
    SetDataMode(1);
  }

  static CBatchProcessingDlg* Form() {
    return dynamic_cast<CBatchProcessingDlg*>(hostrel::GetDlg(hostrel::BatchProcessingSlot));
  }

  // The batch's tracking row in a state (0: no row).
  static void Track(int batch, int state, int done = 0) {
    if (state == 0) return;
    Sql("INSERT INTO kivproduction.tblBatchProdInfo (CustomerID, NumericID, Barcode, CurState, Done) VALUES ('01', " +
        std::to_string(batch) + ", 'BAT00" + std::to_string(batch) + "', " + std::to_string(state) + ", " +
        std::to_string(done) + ")");
  }

  // Slides of batch 501 with their visual grades (-1: no grading row).
  static void Slides(const std::vector<std::pair<int, int>>& slides) {
    for (auto [id, grade] : slides) {
      Sql("INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID) VALUES (" + std::to_string(id) + ", 'K" +
          std::to_string(id) +
          "', 501);"
          "INSERT INTO kivproduction.tblKIVProdInfo (CustomerID, NumericID, Barcode, CurState) VALUES ('01', " +
          std::to_string(id) + ", 'K" + std::to_string(id) + "', 5)");
      if (grade >= 0)
        Sql("INSERT INTO kivstat.tblKivFab (CustomerID, KivID, BatchID, DurovivedGrade, ApprovedGrade) VALUES ('01', " +
            std::to_string(id) + ", 501, " + std::to_string(grade) + ", 0)");
    }
  }

  CBatchProcessingDlg* Open(int batch) {
    EXPECT_EQ(BatchProcessingDialog(std::to_string(batch).c_str(), nullptr), 1);
    CBatchProcessingDlg* form = Form();
    EXPECT_NE(form, nullptr);
    return form;
  }

  // Closes the form as "&Close" does, its changes given up.
  static bool Close(CBatchProcessingDlg* form) {
    form->SetModified(0);
    form->ClickItem(IDC_BATCH_CLOSE);
    return PumpUntil([] { return hostrel::IsDlgActive(hostrel::BatchProcessingSlot) == 0; });
  }

  static QTabBar* Tabs(CBatchProcessingDlg* form) { return form->ItemAs<QTabBar>(IDC_BATCH_STATE_TABS); }
  static std::string StoredState(int batch) {
    return Sql("SELECT CurState || '|' || Done FROM kivproduction.tblBatchProdInfo WHERE NumericID = " +
               std::to_string(batch));
  }

  QMainWindow window_;
  QMdiArea* area_ = new QMdiArea;
  platform::ui::HostFrames host_{area_};
};

// --- Opening ---

TEST_F(BatchFormTest, ABatchWithoutStateOpensOnTheFirstTabOrOnTheSecondWhenItsPlateGroupFileExists) {
  struct Case {
    bool plateGroupFile;
    int tab;
    const char* text;
  };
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
    EXPECT_EQ(form->ItemText(IDC_BATCH_CURRENT_STATE), c.tab == 0 ? "" : "Ordered");
    EXPECT_FALSE(form->IsItemEnabled(IDC_BATCH_APPLY));
    EXPECT_FALSE(form->IsItemEnabled(IDC_BATCH_ISSUE_TRACKING));  // no tracking row
    // A second call restores the one form, which keeps its batch.
    EXPECT_EQ(BatchProcessingDialog("501", nullptr), 1);
    EXPECT_EQ(Form(), form);
    EXPECT_EQ(form->Batch().NumericID, 502);
    ASSERT_TRUE(Close(form));
  }
}

// --- Arraying ---

TEST_F(BatchFormTest, ArrayingSucceedsWhenTheOutputFileIsThereAfterwardsAndRecordsTheState) {
  struct Case {
    const char* name;
    int arrayer;  // 0 none registered, 1 writes the output file, 2 writes nothing
    bool outputBefore;
    const char* box;
    const char* stored;
    int tab;
  };
  const Case cases[] = {
      {"stub writes the file", 1, false, nullptr, "14|0", 2},
      {"file already there", 2, true, "Arraying completed manually.", "14|0", 2},
      {"stub writes nothing", 2, false, nullptr, "13|1", 1},
      {"no arrayer registered", 0, false, nullptr, "13|1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sql("DELETE FROM kivproduction.tblBatchProdInfo");
    fs::remove(FabFile("BAT00501.pix"));
    fs::remove(StubArguments());
    // Done was left set, so a recorded state that is not the last must clear it.
    Track(501, 13, 1);
    Touch(FabFile("BAT00501.plt"));
    UnregisterArrayer();
    if (c.arrayer) RegisterArrayer(c.arrayer == 1);
    if (c.outputBefore) Touch(FabFile("BAT00501.pix"));
    CBatchProcessingDlg* form = Open(501);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->StateOnView(), 14);
    EXPECT_EQ(form->ItemText(IDC_BATCH_STEP), "Array batch...");
    ASSERT_TRUE(form->IsItemEnabled(IDC_BATCH_STEP));
    {
      BoxScript boxes;
      if (c.box) boxes.Expect(c.box);
      form->ClickItem(IDC_BATCH_STEP);
    }
    EXPECT_EQ(StoredState(501), c.stored);
    EXPECT_EQ(Tabs(form)->currentIndex(), c.tab);
    if (c.tab == 1) {
      EXPECT_EQ(form->ItemText(IDC_BATCH_STEP_TEXT), "Start Arraying job for batch BAT00501");
    }
    // Only a started arrayer leaves its arguments; the file already there starts nothing.
    if (c.arrayer && !c.outputBefore) {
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
  EXPECT_EQ(platform::SplitCommandLine(platform::JoinCommandLine(argv)), argv);
}

// --- Slide creation ---

TEST_F(BatchFormTest, SlideCreationThroughTheDialogLibraryRaisesTheCountAndRecordsTheState) {
  struct Case {
    bool standIn;
    const char* slides;
    const char* stored;
    const char* text;
  };
  for (const Case& c : {Case{true, "2", "26|0", "KIVs for batch BAT00501 have been created."},
                        Case{false, "0", "14|0", "Create KIVs for batch BAT00501"}}) {
    SCOPED_TRACE(c.standIn ? "stand-in" : "no entry point");
    Sql("DELETE FROM kivproduction.tblBatchProdInfo; DELETE FROM cust01.tblKIV");
    StandIns::Install(c.standIn);
    Track(501, 14);
    CBatchProcessingDlg* form = Open(501);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->StateOnView(), 26);
    EXPECT_EQ(form->ItemText(IDC_BATCH_STEP), "Create KIVs...");
    ASSERT_TRUE(form->IsItemEnabled(IDC_BATCH_STEP));
    form->ClickItem(IDC_BATCH_STEP);
    EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblKIV WHERE BatchID = 501"), c.slides);
    EXPECT_EQ(StoredState(501), c.stored);
    EXPECT_EQ(StandIns::slideCalls, c.standIn ? std::vector<std::string>{"501"} : std::vector<std::string>{});
    // The page of slide creation, seen again.
    Tabs(form)->setCurrentIndex(2);
    EXPECT_EQ(form->ItemText(IDC_BATCH_STEP_TEXT), c.text);
    EXPECT_EQ(form->IsItemEnabled(IDC_BATCH_STEP), !c.standIn);
    ASSERT_TRUE(Close(form));
  }
}

// --- The rules ---

TEST_F(BatchFormTest, GradingIsRecordedOnlyWhenTheBatchHasSlidesAndNoneIsLeftAtGradeZero) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> slides;
    bool recorded;
  };
  const Case cases[] = {
      {"one slide at grade 0", {{5101, 1}, {5102, 0}}, false},
      {"no slide", {}, false},
      {"all graded", {{5101, 1}, {5102, 3}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sql("DELETE FROM kivproduction.tblBatchProdInfo; DELETE FROM cust01.tblKIV; DELETE FROM kivstat.tblKivFab;"
        "DELETE FROM kivproduction.tblKIVProdInfo");
    Track(501, 26);
    Slides(c.slides);
    CBatchProcessingDlg* form = Open(501);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->StateOnView(), 18);
    EXPECT_EQ(form->Record(18, true, false), c.recorded);
    EXPECT_EQ(StoredState(501), c.recorded ? "18|0" : "26|0");
    ASSERT_TRUE(Close(form));
  }
}

TEST_F(BatchFormTest, StepsStayEditableUntilTheBatchIsPastTheTabAfterTheAttributeStep) {
  struct Case {
    int state;
    bool back;
    // Editable for 13, 14, 26, 18, 19, 22, 20, 21.
    std::vector<bool> editable;
  };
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
    Tabs(form)->setCurrentIndex(4);
    const auto triggers = form->ItemAs<hostrel::CSSDBGrid>(IDC_BATCH_GRID)->Table()->editTriggers();
    EXPECT_EQ(triggers != QAbstractItemView::NoEditTriggers, c.editable[4]);
    ASSERT_TRUE(Close(form));
  }
}

TEST_F(BatchFormTest, CacheTemplateKeepsTheGridsValuesForTheNextBatchForm) {
  Track(501, 18);
  Slides({{5101, 1}});
  CBatchProcessingDlg* form = Open(501);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(CBatchProcessingDlg::KeyInfo().UserName, "grader (Gail Grader)");
  auto* grid = form->ItemAs<hostrel::CSSDBGrid>(IDC_BATCH_GRID);
  hostrel::SetCellText(grid, "Ines  ", 0, kAttributeValueColumn);
  hostrel::SetCellText(grid, "12", 1, kAttributeValueColumn);
  form->ClickItem(IDC_BATCH_CACHE_TEMPLATE);
  EXPECT_EQ(CBatchProcessingDlg::KeyInfo().Template, (std::vector<std::string>{"Ines", "12"}));
}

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
    Slides({{5101, 1}, {5102, 2}});
    CBatchProcessingDlg* form = Open(501);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->StateOnView(), c.onView);
    EXPECT_EQ(form->ItemText(IDC_BATCH_STEP), c.button);
    EXPECT_NE(form->ItemText(IDC_BATCH_SUMMARY).find(c.approval ? "QC Grading Summary" : "Visual Grading Summary"),
              std::string::npos);
    ASSERT_TRUE(form->IsItemEnabled(IDC_BATCH_STEP));
    bool shown = false;
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      shown = c.approval ? dynamic_cast<CQcApprovalDlg*>(modal) != nullptr
                         : dynamic_cast<CVisualGradingDlg*>(modal) != nullptr;
      if (auto* dialog = dynamic_cast<platform::ui::Dialog*>(modal)) dialog->reject();
    });
    form->ClickItem(IDC_BATCH_STEP);
    EXPECT_TRUE(shown);
    EXPECT_EQ(StoredState(501), c.stored);
    ASSERT_TRUE(Close(form));
  }
}

// --- Labels ---

TEST_F(BatchFormTest, LabelsGetTheBarcodesInSlideOrderAndRecordTheLabelledState) {
  Track(501, 19);
  // Ids out of barcode order: the list follows the ids.
  Sql("INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID) VALUES (5203, 'KA  ', 501), (5201, 'KC', 501), "
      "(5202, 'KB', 501), (5301, 'KX', 502)");
  CBatchProcessingDlg* form = Open(501);
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->StateOnView(), 22);
  EXPECT_EQ(form->ItemText(IDC_BATCH_STEP), "Print Labels...");
  EXPECT_TRUE(form->IsItemShown(IDC_BATCH_PRINT_BARCODE));
  form->ClickItem(IDC_BATCH_STEP);
  EXPECT_EQ(StandIns::labelCalls, std::vector<std::string>{"Cust01|KIV"});
  EXPECT_EQ(StandIns::barcodes, (std::vector<std::string>{"KC", "KB", "KA"}));
  EXPECT_EQ(StoredState(501), "22|0");
  EXPECT_EQ(form->StateOnView(), 20);
}

TEST_F(BatchFormTest, TheSlideStoreDatabasePrintsUnderTheDesignNameAndAsksWhenThereIsNone) {
  struct Case {
    const char* database;
    const char* design;
    int answer;  // 0: no question
    int result;
    const char* call;
  };
  const Case cases[] = {
      {"KIVStore", "D1", 0, 1, "D1|Quorvane"},
      {"kivstore", "", platform::IDYES, 1, "|Quorvane"},
      {"KIVSTORE", "", platform::IDNO, 0, nullptr},
      {"Cust01", "", 0, 1, "Cust01|KIV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.database) + "/" + c.design);
    StandIns::Install(true);
    {
      BoxScript boxes;
      if (c.answer) boxes.Expect("A KIV Design name was not assigned to this product.\n\nDo you still want", c.answer);
      EXPECT_EQ(PrintSlideLabels({}, c.database, c.design), c.result);
    }
    EXPECT_EQ(StandIns::labelCalls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
  }
  StandIns::Install(false);
  EXPECT_EQ(PrintSlideLabels({"K1"}, "Cust01", ""), 0);
}

// --- Validation ---

TEST_F(BatchFormTest, ValidationSendsTheReviewToTheOrderStatusObjectAndRecordsTheLastState) {
  namespace au = platform::automation;
  struct Case {
    bool objectRegistered;
    const char* batchStat;
    const char* gradeAndCompletion;  // what the order-status object wrote, kept by the recorded step
  };
  for (const Case& c : {Case{true, "1|Clean run|7", "0|1"}, Case{false, "", "0|0"}}) {
    SCOPED_TRACE(c.objectRegistered ? "registered" : "not registered");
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
    QTimer::singleShot(0, [] {
      auto* dialog = dynamic_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
      if (!dialog) {
        ADD_FAILURE() << "no validation dialog";
        return;
      }
      dialog->SetCurSel(IDC_REVIEW_LIST, 1);
      dialog->SetItemText(IDC_REVIEW_NOTES, "Clean run");
      dialog->ClickItem(platform::IDOK);
    });
    {
      BoxScript boxes;
      if (!c.objectRegistered) boxes.Expect("Error");
      form->ClickItem(IDC_BATCH_STEP);
    }
    EXPECT_EQ(
        Sql("SELECT QCReviewID || '|' || QCNotes || '|' || GradedBy FROM kivstat.tblBatchStat WHERE BatchID = 501"),
        c.batchStat);
    // Recorded either way: the last state, done.
    EXPECT_EQ(StoredState(501), "21|1");
    EXPECT_EQ(Sql("SELECT Quality || '|' || (Complete IS NOT NULL)::int FROM kivproduction.tblBatchProdInfo WHERE "
                  "NumericID = 501"),
              c.gradeAndCompletion);
    EXPECT_EQ(form->Batch().Done, 1);
    if (c.objectRegistered) {
      EXPECT_NE(form->ItemText(IDC_BATCH_SUMMARY).find("Review code: Pass"), std::string::npos);
    }
    ASSERT_TRUE(Close(form));
  }
  ASSERT_EQ(MarrowenRegisterServer(), au::S_OK);
}

// --- On hold ---

TEST_F(BatchFormTest, ABatchOnHoldSnapsBackFromALaterTabButShowsEarlierOnes) {
  Track(501, 19);
  Slides({{5101, 1}});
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
    Tabs(form)->setCurrentIndex(7);
  }
  EXPECT_EQ(Tabs(form)->currentIndex(), 4);
  EXPECT_EQ(form->StateOnView(), 19);
  {
    BoxScript none;
    Tabs(form)->setCurrentIndex(1);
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
  hostrel::SetCellText(grid, "Ines", 0, kAttributeValueColumn);
  hostrel::SetCellText(grid, "many", 1, kAttributeValueColumn);
  {
    BoxScript boxes;
    boxes.Expect("Please enter a numeric value\nfor Spot count");
    form->ClickItem(IDC_BATCH_APPLY);
  }
  EXPECT_TRUE(form->IsModified());
  EXPECT_TRUE(form->IsItemEnabled(IDC_BATCH_APPLY));
  EXPECT_EQ(form->StateOnView(), 19);
  EXPECT_EQ(hostrel::GetColText(grid, 0, kAttributeValueColumn), "Ines");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblBatchProcessing"), "0");
  EXPECT_EQ(StoredState(501), "18|0");

  // Leaving the tab asks first; No gives the changes up and goes on.
  {
    BoxScript boxes;
    boxes.Expect("Processing data has changed. Would you like to save your changes? ", platform::IDNO);
    Tabs(form)->setCurrentIndex(1);
  }
  EXPECT_EQ(form->StateOnView(), 14);
  Tabs(form)->setCurrentIndex(4);
  hostrel::SetCellText(grid, "12", 1, kAttributeValueColumn);
  form->ClickItem(IDC_BATCH_APPLY);
  EXPECT_FALSE(form->IsModified());
  EXPECT_EQ(Sql("SELECT AttributeID || '=' || Value FROM kivproduction.tblBatchProcessing ORDER BY 1"),
            "1901=\n1902=12");
  EXPECT_EQ(StoredState(501), "19|0");
  EXPECT_EQ(form->StateOnView(), 22);
  EXPECT_EQ(form->ItemText(IDC_BATCH_CURRENT_STATE), "Inspected");
}

// --- The batch's own label ---

namespace au = platform::automation;

// The label printer object as the form calls it, recording the calls.
class RecordingPrinter : public au::DispatchObject<au::IDispatch> {
 public:
  static inline bool ready = true;
  static inline std::vector<std::string> calls;
  RecordingPrinter() {
    Members()
        .Method("isPrinterReady", 1,
                [](std::vector<au::Variant>&, au::Variant* result) {
                  calls.push_back("isPrinterReady");
                  if (result) *result = au::Variant(ready);
                  return au::S_OK;
                })
        .Method("AddBarcode", 2,
                [](std::vector<au::Variant>& args, au::Variant*) {
                  std::string call = "AddBarcode";
                  for (const au::Variant& a : args) call += "|" + a.ToString();
                  calls.push_back(call);
                  return au::S_OK;
                })
        .Property(
            "PrintSideComment", 3, [](au::Variant*) { return au::S_OK; },
            [](const au::Variant& v) {
              calls.push_back("PrintSideComment=" + v.ToString());
              return au::S_OK;
            })
        .Method("PrintLabels", 4, [](std::vector<au::Variant>&, au::Variant*) {
          calls.push_back("PrintLabels");
          return au::S_OK;
        });
  }
};

constexpr au::CLSID kRecordingPrinterClass = au::MakeGuid("{5D0C81B2-7A3E-4F19-B6C4-1E2F3A4B5C6D}");

void InstallPrinter(bool install) {
  au::ClassEntries e;
  e.clsid = kRecordingPrinterClass;
  e.description = "Label printer";
  e.progId = "Brontel.Labelwright";
  e.versionIndependentProgId = "";
  e.curVer = false;
  if (!install) {
    au::UnregisterClassEntries(e);
    return;
  }
  au::RegisterClassObject(kRecordingPrinterClass, au::FactoryOf<RecordingPrinter>());
  e.inprocServer = fs::read_symlink("/proc/self/exe").string();
  ASSERT_EQ(au::RegisterClassEntries(e), au::S_OK);
}

TEST_F(BatchFormTest, PrintBatchBarcodeSendsTheBatchLabelOrSaysWhyNot) {
  struct Case {
    const char* name;
    bool registered;
    bool ready;
    const char* box;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"not registered", false, true, "Trouble creating Barcode Printer object.", {}},
      {"not ready", true, false, "Unable to communicate with the Barcode Printer", {"isPrinterReady"}},
      {"ready",
       true,
       true,
       nullptr,
       {"isPrinterReady", "AddBarcode|BAT00501|Human 10K|Batch|1", "PrintSideComment=False", "PrintLabels"}},
  };
  Track(501, 19);
  Slides({{5101, 1}});
  CBatchProcessingDlg* form = Open(501);
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->StateOnView(), 22);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallPrinter(c.registered);
    RecordingPrinter::ready = c.ready;
    RecordingPrinter::calls.clear();
    {
      BoxScript boxes;
      if (c.box) boxes.Expect(c.box);
      form->ClickItem(IDC_BATCH_PRINT_BARCODE);
    }
    EXPECT_EQ(RecordingPrinter::calls, c.calls);
    // The batch's state is not the label's business.
    EXPECT_EQ(StoredState(501), "19|0");
  }
  InstallPrinter(false);
}

// --- The barcode field ---

TEST_F(BatchFormTest, TheApplyCommandBarcodeStoresTheGridInAnyLetterCase) {
  for (const char* command : {"LNSVEBJ!", "lnsvebj!", "LnSvEbJ!"}) {
    SCOPED_TRACE(command);
    Sql("DELETE FROM kivproduction.tblBatchProdInfo; DELETE FROM kivproduction.tblBatchProcessing;"
        "DELETE FROM cust01.tblKIV; DELETE FROM kivproduction.tblKIVProdInfo; DELETE FROM kivstat.tblKivFab");
    Track(501, 18);
    Slides({{5101, 1}});
    CBatchProcessingDlg* form = Open(501);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->StateOnView(), 19);
    auto* grid = form->ItemAs<hostrel::CSSDBGrid>(IDC_BATCH_GRID);
    ASSERT_EQ(grid->GetRows(), 2);
    hostrel::SetCellText(grid, "Ines", 0, kAttributeValueColumn);
    EXPECT_TRUE(form->IsModified());
    EXPECT_TRUE(form->IsItemEnabled(IDC_BATCH_APPLY));
    arrabel::testing::SaveScreenshot(*form, "batch-processing-form");
    form->ItemAs<hostrel::CSSDBCombo>(IDC_BATCH)->SetText("");
    arrabel::testing::TypeInto(*form, IDC_BATCH, command);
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
    SetDataMode(mode);
    CBatchProcessingDlg* form = Open(501);
    ASSERT_NE(form, nullptr);
    auto* combo = form->ItemAs<hostrel::CSSDBCombo>(IDC_BATCH);
    if (mode == 2) {
      combo->SetText("");
      arrabel::testing::TypeInto(*form, IDC_BATCH, "BAT00502");
    }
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
    combo->CloseUp();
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
      form->ItemAs<hostrel::CSSDBCombo>(IDC_BATCH)->SetText("");
      arrabel::testing::TypeInto(*form, IDC_BATCH, c.typed);
    }
    EXPECT_EQ(form->ItemAs<hostrel::CSSDBCombo>(IDC_BATCH)->GetText(), c.shown);
    EXPECT_EQ(form->Batch().NumericID, c.batch);
    ASSERT_TRUE(Close(form));
  }
}

}  // namespace
