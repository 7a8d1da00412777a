#pragma once
// The batch processing form in a frame of an MDI area, on customer "01"
// (database "Cust01"), with the dialog library configured by name as the
// program configures it after logon (when the library is there): the
// session, the stub arrayer, the batch fixture and the form's helpers.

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
#include <functional>
#include <memory>
#include <regex>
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

namespace batchtest {

using namespace processing;
namespace fs = std::filesystem;
using arrabel::testing::BoxScript;
using arrabel::testing::PumpUntil;
using gradingtest::Sql;

inline fs::path DataPath() {
  static const fs::path path = platform::TempDirectory() / "custdata";
  return path;
}

inline fs::path FabFile(const std::string& name) {
  return DataPath() / "Fab" / name;
}

inline void Touch(const fs::path& file) {
  std::ofstream(file) << "x";
}

inline std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void SetDataMode(int mode) {
  platform::HKEY key;
  platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0,
                           platform::KEY_ALL_ACCESS, &key);
  platform::RegSetDwordValue(key, "DataMode", static_cast<std::uint32_t>(mode));
  platform::RegCloseKey(key);
}

// The stub arrayer under App Paths: it records its arguments one a line and,
// when told to, writes the arrayer output file where its -Path points.
inline fs::path StubArguments() {
  return platform::TempDirectory() / "arrayer-args.txt";
}

inline void RegisterArrayer(bool writesOutput) {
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

inline void UnregisterArrayer() {
  platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE, kArrayerKey);
  platform::RegDeleteKey(platform::HKEY_LOCAL_MACHINE,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\KIVprint.exe");
}

inline void ConfigureSession() {
  static bool done = false;
  if (done) return;
  done = true;
  gradingtest::ConfigureSession();
  // The same session with a customer data path for the batch files.
  ledgerin::ConfigureLedgerin("Cust01", "01", DataPath().string(), nullptr);
  ASSERT_EQ(MarrowenRegisterServer(), platform::automation::S_OK);
}

// Runs body on the modal dialog once it is up; a failure when none comes.
inline void WhenModal(std::function<void(platform::ui::Dialog&)> body) {
  auto poll = std::make_shared<std::function<void()>>();
  auto tries = std::make_shared<int>(0);
  *poll = [poll, tries, body = std::move(body)] {
    auto* dialog = dynamic_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
    if (!dialog && ++*tries < 500) {
      QTimer::singleShot(10, *poll);
      return;
    }
    const auto run = *poll;  // kept alive while the body runs
    *poll = nullptr;
    if (!dialog) {
      ADD_FAILURE() << "no dialog came up";
      return;
    }
    body(*dialog);
  };
  QTimer::singleShot(0, *poll);
}

// The labels of a Unimark 570 stream, read by the language's record layout:
// rotation, font or bar code letter, two multipliers, size (3 digits), row
// and column (4 each), then the data. A Code 128 record ("e", its data led
// by the subset letter) starts a label; the readable line below it (row
// 12), the bottom note (row 0) and the rotated side note follow. Each label
// as "bar code|readable line|bottom note|side note".
inline std::vector<std::string> PrintedLabels(const std::string& stream) {
  static const std::regex record("([1-4])([0-9A-Za-z])([0-9])([0-9])([0-9]{3})([0-9]{4})([0-9]{4})(.*)");
  struct Label {
    std::string barcode, readable, note, side;
  };
  std::vector<Label> labels;
  std::size_t start = 0;
  while (start < stream.size()) {
    std::size_t end = stream.find('\r', start);
    if (end == std::string::npos) end = stream.size();
    const std::string line = stream.substr(start, end - start);
    start = end + 1;
    std::smatch m;
    if (!std::regex_match(line, m, record)) continue;
    const std::string data = m[8];
    if (m[2] == "e") {
      labels.push_back({data.substr(1), "", "", ""});
      EXPECT_EQ(data.substr(0, 1), "A") << line;
    } else if (!labels.empty() && m[1] == "2") {
      labels.back().side = data;
    } else if (!labels.empty() && m[6] == "0012") {
      labels.back().readable = data;
    } else if (!labels.empty() && m[6] == "0000") {
      labels.back().note = data;
    }
  }
  std::vector<std::string> out;
  for (const Label& l : labels) out.push_back(l.barcode + "|" + l.readable + "|" + l.note + "|" + l.side);
  return out;
}

// The label printer's classes entered as the set-up enters them, through
// the library found by name (again each time: a test may have put another
// class under the printer's ProgID).
inline void RegisterLabelPrinter() {
  platform::HMODULE library = platform::LoadLibrary("Labelwright");
  ASSERT_NE(library, nullptr);
  auto* registerServer = platform::GetProcAddressAs<std::int32_t()>(library, "DllRegisterServer");
  ASSERT_NE(registerServer, nullptr);
  ASSERT_EQ(registerServer(), 0);
}

// The batch ordered as slides of a four-tip layout from the arrayer's
// position file in the data root, its two plates in production; the user
// may write.
inline void LayOrder(int batch, int slides) {
  const std::string b = std::to_string(batch);
  // The user may write (the window is read-only otherwise).
  Sql("DELETE FROM kivconfig.tblObjects WHERE NumericID = 7521;"
      "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType) VALUES (7521, 'Write Access', 3);"
      "DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7;"
      "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (7, 7521);"
      "UPDATE cust01.tblMaxValues SET NumKivs = 600; DELETE FROM cust01.tblKivStats;"
      "DELETE FROM cust01.tblBatchDtls; DELETE FROM kivproduction.tblPlateProdInfo WHERE NumericID IN (101, 102);"
      "DELETE FROM cust01.tblPlate WHERE NumericID IN (101, 102);"
      "INSERT INTO cust01.tblPlate (NumericID, Barcode) VALUES (101, 'PLT00101'), (102, 'PLT00102');"
      "INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID, Tag) VALUES (" + b + ", 1, 101, 0), (" + b +
      ", 2, 102, 0);"
      "INSERT INTO kivproduction.tblPlateProdInfo (CustomerID, NumericID, UsageCount) VALUES ('01', 101, 0), "
      "('01', 102, 0)");
  ASSERT_EQ(ledgerin::OpenConnection(), 1);
  const std::pair<const char*, std::string> order[] = {
      {"Tip Rows", "2"},          {"Tip Cols", "2"},          {"Rows of Arrays", "1"},
      {"Cols of Arrays", "1"},    {"Rows Per Subarray", "14"}, {"Cols Per Subarray", "14"},
      {"Prints Per Well", "1"},   {"Num KIVs Ordered", std::to_string(slides)}, {"Ordered By", "grader (Gail Grader)"}};
  for (const auto& [name, value] : order) EXPECT_NE(ledgerin::SetAttributeValue(batch, "01", 4, 13, name, value), 0);
  ledgerin::CloseConnection();
  // The arrayer's position file of the dialog library's tests, its plates
  // renamed to this batch's.
  std::string pix = ReadText(arrabel::testing::SourceDir() / "dialogs/tests/data/arrays/create.pix");
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"05110101", "PLT00101"}, {"05180102", "PLT00102"}})
    for (std::size_t at = pix.find(from); at != std::string::npos; at = pix.find(from, at + to.size()))
      pix.replace(at, from.size(), to);
  std::ofstream(FabFile("BAT00" + b + ".pix"), std::ios::binary) << pix;
}

class BatchFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConfigureSession();
    SetDataMode(1);
    fs::remove_all(DataPath() / "Fab");
    fs::create_directories(DataPath() / "Fab");
    fs::remove(StubArguments());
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
    // The dialog library configured by name as the program configures it
    // after logon; without the library the form's host still needs frames.
    using Configure = int(const char*, const char*, const char*, const char*, long, long, QWidget*,
                          platform::ui::NewFrameProc*, platform::ui::DestroyFrameProc*, platform::ui::SetChildProc*,
                          platform::ui::SetIconProc*);
    platform::HMODULE dialogs = platform::LoadLibrary("Panelry.dll");
    if (auto* configure = dialogs ? platform::GetProcAddressAs<Configure>(dialogs, "ConfigureDialogs") : nullptr)
      ASSERT_EQ(configure("Cust01", "01", DataPath().string().c_str(), arrabel::testing::Dsn().c_str(), 1, 7, &window_,
                          &newFrame_, &destroyFrame_, &setChild_, &setIcon_),
                1);
    else
      ASSERT_EQ(hostrel::InitDialogManager(&newFrame_, &destroyFrame_, &setChild_, &setIcon_), 1);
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

  // Closes the form with "&Close", its changes given up at the save question.
  static bool Close(CBatchProcessingDlg* form) {
    BoxScript boxes;
    if (form->IsModified()) boxes.Expect("Processing data has changed.", platform::IDNO);
    if (!arrabel::testing::ClickOn(*form, IDC_BATCH_CLOSE)) return false;
    return PumpUntil([] { return hostrel::IsDlgActive(hostrel::BatchProcessingSlot) == 0; });
  }

  // Clicks the tab of a step, the tab bar scrolled to it first where the form is too narrow for all its tabs.
  static void ShowTab(CBatchProcessingDlg* form, int index) {
    ASSERT_TRUE(arrabel::testing::ScrollToTabAndClick(*Tabs(form), index));
  }

  static QTabBar* Tabs(CBatchProcessingDlg* form) { return form->ItemAs<QTabBar>(IDC_BATCH_STATE_TABS); }
  static std::string StoredState(int batch) {
    return Sql("SELECT CurState || '|' || Done FROM kivproduction.tblBatchProdInfo WHERE NumericID = " +
               std::to_string(batch));
  }

  QMainWindow window_;
  QMdiArea* area_ = new QMdiArea;
  platform::ui::HostFrames host_{area_};
  platform::ui::NewFrameProc newFrame_ = platform::ui::HostNewFrame;
  platform::ui::DestroyFrameProc destroyFrame_ = platform::ui::HostDestroyFrame;
  platform::ui::SetChildProc setChild_ = platform::ui::HostSetChild;
  platform::ui::SetIconProc setIcon_ = platform::ui::HostSetIcon;
};

}  // namespace batchtest
