// A laboratory's long session in the main program, with the driver's
// statement handles checked (StatementCheck.h): barcodes typed into the
// look-up boxes of the KIVs, Plates and Samples windows while their lists
// are still filling and earlier look-ups still wait, windows closed with
// their look-ups and list fills still running, and the main program's
// database switch made from inside a waiting look-up, then back. Every
// round ends with no window open, no statement of the windows left
// allocated and nothing reported; under AddressSanitizer
// (scripts/test-sanitized address) nothing is reported either. The gene
// import and the database switches run once more in a run of their own whose
// pooled sessions wait only a second, so that the driver manager's pool ends
// sessions as it does after two minutes of a laboratory's day.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "dialogs/panelry/plates/Plates.h"
#include "dialogs/panelry/querybuilder/ElementQuery.h"
#include "dialogs/panelry/samples/Samples.h"
#include "dialogs/panelry/slides/Slides.h"
#include "mainprogram/AdminTabs.h"
#include "mainprogram/MainWindow.h"
#include "mainprogram/Session.h"
#include "mainprogram/Startup.h"
#include "mainprogram/UtilitiesWindow.h"
#include "mainprogram/tests/sample/SampleSetUp.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "platform/tests/support/StatementCheck.h"
#include "testing/CustomerDatabase.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace fs = std::filesystem;
using arrabel::testing::PumpUntil;
using namespace std::chrono_literals;

namespace {

constexpr const char* kLogin = "longday";
constexpr const char* kPassword = "Long-Day-Pass-8";
// Rows beyond the sample's in each list, which the list workers read at
// kFetchPace for each block of rows, as over a slow network: a list is
// still filling when a barcode is typed into its window.
constexpr int kBulkRows = 5000;
constexpr int kFirstBulkId = 1001;
constexpr auto kFetchPace = std::chrono::milliseconds(1);
// A barcode no list holds: its look-up reads the whole list first.
constexpr int kMissingId = 9999999;

// The bulk rows' barcodes: eight characters, a letter for the kind and the
// database, then the number. The list reads the highest numbers first.
std::string Barcode(char kind, int id) {
  std::string number = std::to_string(id);
  return kind + std::string(7 - number.size(), '0') + number;
}

// The server process of a connection's session; empty when it does not say.
std::string BackendPid(SQLHDBC dbc) {
  platform::odbc::Handle st = platform::odbc::AllocStatement(dbc);
  char pid[32] = {};
  SQLLEN length = 0;
  if (!platform::odbc::Succeeded(platform::odbc::ExecDirect(st.get(), "SELECT pg_backend_pid()")) ||
      SQLFetch(st.get()) != SQL_SUCCESS ||
      !platform::odbc::Succeeded(SQLGetData(st.get(), 1, SQL_C_CHAR, pid, sizeof pid, &length)))
    return "";
  return pid;
}

// Boxes are answered as a user at the bench would: yes to the switch's
// question, the default button otherwise; every text is kept.
struct Boxes : platform::MessageBoxService {
  std::vector<std::string> texts;
  int Show(const std::string& text, const std::string&, unsigned style) override {
    texts.push_back(text);
    if (text.find("All open windows will be closed if you switch") != std::string::npos) return platform::IDYES;
    return platform::DefaultButton(style);
  }
  // The barcode windows' answers to a barcode no list holds. (The Genes
  // window looks a typed name up again when its box loses the focus, as a
  // closing window takes it, and may then say so.)
  int NotFound() const {
    return Count("Requested KIV not found.") + Count("Requested plate not found.") +
           Count("Requested Probe not found.");
  }
  int Count(const std::string& part) const {
    int n = 0;
    for (const std::string& t : texts)
      if (t.find(part) != std::string::npos) ++n;
    return n;
  }
};

// Runs act once from the event loop, which a waiting look-up serves; acted
// tells whether it ran while the typing that started the wait was still
// going on.
class WhileWaiting {
 public:
  explicit WhileWaiting(std::function<void()> act) : act_(std::move(act)) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      ranDuringTyping_ = typing_;
      ran_ = true;
      act_();
    });
  }
  // Types into the window's box with act armed for the first wait.
  void Type(hostrel::CBaseDlg& d, int id, const std::string& text) {
    arrabel::testing::ClearByKeys(d, id);
    typing_ = true;
    timer_.start(0);
    arrabel::testing::TypeInto(d, id, text);
    typing_ = false;
  }
  bool RanDuringTyping() const { return ran_ && ranDuringTyping_; }

 private:
  std::function<void()> act_;
  QTimer timer_;
  bool typing_ = false, ran_ = false, ranDuringTyping_ = false;
};

class LongSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    LoadData();
    if (HasFatalFailure()) return;
    boxes_ = std::make_shared<Boxes>();
    previousBoxes_ = platform::SetMessageBoxService(boxes_);
    sample_setup::LogOn(kLogin, kPassword);
  }

  static void TearDownTestSuite() {
    if (tessaly::MainWindow* main = tessaly::GetMainWindow()) {
      main->close();
      delete main;
    }
    platform::SetMessageBoxService(previousBoxes_);
  }

  void SetUp() override {
    ASSERT_NE(tessaly::GetMainWindow(), nullptr);
    statement_check::TakeReports();
  }

  void TearDown() override {
    KillOpenDialogs();
    EXPECT_TRUE(PumpUntil([] { return GetOpenDlgCount() == 0; }, 20s));
    statement_check::PaceFetches(0ms);
    EXPECT_EQ(statement_check::TakeReports(), std::vector<std::string>{});
  }

  // The sample laboratory in Cust01 and an empty second database Cust02,
  // each with many rows in its KIV, plate and sample lists; a user who may
  // use both, Cust01 the default.
  static void LoadData() {
    const arrabel::testing::Server& server = arrabel::testing::TheServer();
    std::string out;
    const std::string sample =
        "SET ROLE " + server.ownerRole + ";\nSET search_path = cust01, compat;\nBEGIN;\n" +
        sample_setup::ReadText(arrabel::testing::SourceDir() / "schema" / "samples" / "Cust01.sql") + "\nCOMMIT;\n";
    ASSERT_EQ(arrabel::testing::Psql(sample, &out), 0) << out;
    ASSERT_EQ(arrabel::testing::LoadCustomerDatabase("Cust02", &out), 0) << out;
    for (auto [schema, kiv, plate, probe] :
         {std::tuple{"cust01", 'K', 'L', 'S'}, std::tuple{"cust02", 'M', 'N', 'T'}}) {
      const std::string s = schema;
      const std::string ids = " FROM generate_series(" + std::to_string(kFirstBulkId) + ", " +
                              std::to_string(kFirstBulkId + kBulkRows - 1) + ") AS i;\n";
      auto code = [](char c) { return "'" + std::string(1, c) + "' || lpad(i::text, 7, '0')"; };
      const std::string bulk =
          "SET ROLE " + server.ownerRole + ";\nSET search_path = " + s + ", compat;\n" +
          "INSERT INTO tblKIV (NumericID, Barcode, Name, NumElements, Active, Class, ShipState, Tag) SELECT i, " +
          code(kiv) + ", 'Bulk ' || i, 288, 1, 0, 5, 0" + ids +
          "INSERT INTO tblPlate (NumericID, Name, Barcode, NumWells, Tag, Class, RecvState) SELECT i, 'Bulk ' || i, " +
          code(plate) + ", 96, 0, 0, 0" + ids +
          "INSERT INTO tblProbe (NumericID, Barcode, Name, FluorescentLabel, Tag, RecvState, Class) SELECT i, " +
          code(probe) + ", 'Bulk ' || i, 'Cy3', 0, 0, 0" + ids +
          "INSERT INTO tblGene (NumericID, Name, Tag) SELECT i, 'BULK' || lpad(i::text, 7, '0'), 0" + ids +
          // New genes take their ids after these.
          "UPDATE tblMaxValues SET NumGenes = GREATEST(NumGenes, " + std::to_string(kFirstBulkId + kBulkRows - 1) +
          ");\n";
      ASSERT_EQ(arrabel::testing::Psql(bulk, &out), 0) << out;
    }

    ledgerin::SetDatabaseAccount(server.user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn()), 1);
    ASSERT_EQ(ledgerin::OpenConnection(), 1);
    ledgerin::CompanyInfo company;
    company.name = "Long Day Laboratory";
    const long companyId = ledgerin::AddCompany(company);
    ASSERT_GT(companyId, 0);
    const long user = ledgerin::AddUser(kLogin, "A", "Longday", "", "", "", "", "", kPassword, companyId);
    ASSERT_GT(user, 0);
    for (const char* name : {"Cust01", "Cust02"}) {
      const fs::path data = platform::TempDirectory() / "longsession-data" / name;
      for (const char* sub : {"Analysis", "Export", "Fab", "Scan"}) fs::create_directories(data / sub);
      databases_[name] = ledgerin::AddObject(name, 1, std::string(name).substr(4), data.string(), "test", "2.6.0");
      ASSERT_GT(databases_[name], 0);
      ledgerin::AddPrivilege(user, databases_[name]);
    }
    ledgerin::SetDefaultDB(static_cast<int>(user), static_cast<int>(databases_["Cust01"]));
    ledgerin::CloseConnection();
  }

  // Opens a window from the main window's list bar. No event is served
  // before the caller goes on, so the end of the window's list fill is not
  // yet reported, whatever the machine's pace: a look-up typed next reads
  // the list to its end and then serves the window's events.
  template <class Window>
  static Window* Open(const char* item, int slot) {
    EXPECT_TRUE(arrabel::testing::ClickToolBoxItem(*tessaly::GetMainWindow()->SSMenuBar(), 0, item)) << item;
    return dynamic_cast<Window*>(hostrel::GetDlg(slot));
  }

  static tessaly::UtilitiesWindow* Utilities() {
    if (!arrabel::testing::ClickToolBoxItem(*tessaly::GetMainWindow()->SSMenuBar(), 0, "Utilities")) return nullptr;
    QApplication::processEvents();
    tessaly::UtilitiesWindow* w = tessaly::GetUtilitiesWindow();
    if (w) {
      EXPECT_TRUE(arrabel::testing::ClickTab(*w->ssUtilities, tessaly::kTabDatabases));
    }
    QApplication::processEvents();
    return w;
  }

  // The Databases tab's switch: the Utilities window brought forward over
  // the record windows, the database's row, then Apply.
  static void SwitchTo(tessaly::UtilitiesWindow& w, const std::string& name) {
    ASSERT_EQ(Utilities(), &w);
    auto& grid = tessaly::FormControl<tessaly::GridControl>(&w, "sgrdDPDatabases");
    bool found = false;
    tessaly::FindGridRow(grid, "Name", name, found, true, false);
    ASSERT_TRUE(found) << name;
    arrabel::testing::ClickOn(tessaly::FormControl<QAbstractButton>(&w, "btnDBApply"));
  }

  // A long gene import cancelled from its progress window and run again with
  // Replace, then a gene of the second run typed into the Genes window's Gene
  // box: the window shows that gene, read on a connection of its own.
  static void ImportGenesCancelledThenWithReplace() {
    constexpr int kGenes = 20000;
    const fs::path folder = platform::TempDirectory() / "longsession-genes";
    fs::create_directories(folder);
    {
      std::ofstream control(folder / "genes.gcf", std::ios::binary);
      control << "[GENERAL]\r\nAutoinsert=1\r\nMode=Merge\r\nInsertBy=Clone\r\n[FIELDS]\r\nField1=Clone ID\r\n"
                 "Field2=Clone Source\r\nField3=Gene name\r\n[DATA]\r\nFile=genes.txt\r\n";
      std::ofstream data(folder / "genes.txt", std::ios::binary);
      for (int i = 1; i <= kGenes; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "C%05d\tIMAGE Consortium\tGENE%05d\n", i, i);
        data << line;
      }
    }
    gathrin::DBInfo info;
    info.connect = panelry::Config().connect;
    info.database = panelry::Config().database;
    const int cancelled = boxes_->Count("Import Canceled.");
    const int withErrors = boxes_->Count("Errors were detected during the import.");
    const int notFound = boxes_->Count("Requested Gene not found.");
    for (const int replace : {0, 1}) {
      SCOPED_TRACE(replace ? "again with Replace" : "cancelled");
      gathrin::CImportGeneData engine((folder / "genes.gcf").string(), &info, 0);
      engine.SetReplace(replace);
      // The user clicks Cancel once the import is well under way.
      QTimer watch;
      if (!replace) {
        QObject::connect(&watch, &QTimer::timeout, [&engine] {
          if (engine.Progress().Position() >= 500 && !engine.Progress().CancelFlag())
            arrabel::testing::ClickOn(engine.Progress(), gathrin::CImportProgressDlg::kCancelButton);
        });
        watch.start(0);
      }
      EXPECT_EQ(engine.ImportGenes(), 1);
      watch.stop();
    }
    EXPECT_EQ(boxes_->Count("Import Canceled."), cancelled + 1);
    EXPECT_EQ(boxes_->Count("Errors were detected during the import."), withErrors);
    std::string id;
    ASSERT_EQ(arrabel::testing::Psql("SELECT NumericID FROM cust01.tblGene WHERE Name = 'GENE12345'", &id), 0) << id;
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    ASSERT_FALSE(id.empty());

    auto* genes = Open<panelry::CGenesDlg>("Genes", hostrel::GenesSlot);
    ASSERT_NE(genes, nullptr);
    arrabel::testing::ClearByKeys(*genes, panelry::IDC_GENES_GENE);
    arrabel::testing::TypeInto(*genes, panelry::IDC_GENES_GENE, "GENE12345\n");
    EXPECT_TRUE(PumpUntil([&] { return genes->GeneId() == id; }, 20s))
        << genes->GeneId() << " shown, " << id << " wanted";
    EXPECT_EQ(genes->ItemAs<hostrel::CSSDBCombo>(panelry::IDC_GENES_GENE)->GetText(), "GENE12345");
    EXPECT_EQ(boxes_->Count("Requested Gene not found."), notFound);
    arrabel::testing::ClickOn(*genes, panelry::IDC_GENES_CLOSE);
    EXPECT_TRUE(PumpUntil([] { return GetOpenDlgCount() == 0; }, 20s));
  }

  // Rounds of barcodes typed into the barcode windows while their lists fill,
  // a switch to the other database and back every second round (closing the
  // windows), then the Analysis window: its saved queries' list is read on a
  // connection of its own and shows the new query's row.
  static void SwitchDatabasesThenOpenAnalysis() {
    tessaly::UtilitiesWindow* utilities = Utilities();
    ASSERT_NE(utilities, nullptr);
    statement_check::PaceFetches(kFetchPace);
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      auto* kivs = Open<panelry::CKivsDlg>("KIVs", hostrel::SlidesSlot);
      ASSERT_NE(kivs, nullptr);
      arrabel::testing::ClearByKeys(*kivs, panelry::IDC_KIVS_KIV);
      arrabel::testing::TypeInto(*kivs, panelry::IDC_KIVS_KIV, Barcode('K', kFirstBulkId + round));
      EXPECT_EQ(kivs->SelectedId(), std::to_string(kFirstBulkId + round));
      auto* plates = Open<panelry::CPlatesDlg>("Plates", hostrel::PlatesSlot);
      ASSERT_NE(plates, nullptr);
      arrabel::testing::ClearByKeys(*plates, panelry::IDC_PLATES_PLATE);
      arrabel::testing::TypeInto(*plates, panelry::IDC_PLATES_PLATE, Barcode('L', kFirstBulkId + round));
      auto* samples = Open<panelry::CProbesDlg>("Probes", hostrel::SamplesSlot);
      ASSERT_NE(samples, nullptr);
      arrabel::testing::ClearByKeys(*samples, panelry::IDC_PROBES_PROBE);
      arrabel::testing::TypeInto(*samples, panelry::IDC_PROBES_PROBE, Barcode('S', kFirstBulkId + round));
      if (round % 2 == 1) {
        SwitchTo(*utilities, "Cust02");
        EXPECT_TRUE(PumpUntil([] { return GetOpenDlgCount() == 0; }, 20s));
        EXPECT_EQ(tessaly::GetDatabaseName(), "Cust02");
        SwitchTo(*utilities, "Cust01");
        EXPECT_EQ(tessaly::GetDatabaseName(), "Cust01");
      } else {
        EXPECT_TRUE(arrabel::testing::ClickMenu(*tessaly::GetMainWindow(), {"Window", "mnuWindowCloseAll"}));
      }
      EXPECT_TRUE(PumpUntil([] { return GetOpenDlgCount() == 0; }, 20s));
    }
    statement_check::PaceFetches(0ms);
    auto* analysis = Open<panelry::CAnalysisDlg>("Analysis", hostrel::ElementQuerySlot);
    ASSERT_NE(analysis, nullptr);
    hostrel::CSSDBCombo* queries = analysis->Combo(panelry::IDC_ANALYSIS_QUERY);
    ASSERT_NE(queries, nullptr);
    ASSERT_GT(queries->GetRows(), 0);
    EXPECT_EQ(queries->CellText(0, 1), panelry::kNewQueryName);
    EXPECT_EQ(statement_check::TakeReports(), std::vector<std::string>{});
    utilities->CloseWindow();
  }

  static inline std::shared_ptr<Boxes> boxes_;
  static inline std::shared_ptr<platform::MessageBoxService> previousBoxes_;
  static inline std::map<std::string, long> databases_;
};

}  // namespace

// The wait box's Cancel reaches a record set from its own thread; a Close
// on the caller's thread meanwhile must not free the statement under the
// cancel (the driver manager does not order the two).
TEST_F(LongSession, ARecordSetIsNotFreedWhileAnotherThreadCancelsIt) {
  shared::CDatabase db;
  ASSERT_TRUE(db.OpenEx(
      platform::odbc::DataSourceConnectString(arrabel::testing::Dsn(), arrabel::testing::TheServer().user, "")));
  for (const char* sql : {"SELECT 1", "SELECT NumericID FROM cust01.tblKIV"}) {
    SCOPED_TRACE(sql);
    shared::CRecordset rs(&db);
    ASSERT_TRUE(rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly));
    statement_check::HoldNext("SQLCancel", 300ms);
    std::thread canceller([&] { rs.Cancel(); });
    EXPECT_TRUE(statement_check::WaitHeld(10s));
    rs.Close();
    canceller.join();
    EXPECT_FALSE(rs.IsOpen());
    EXPECT_EQ(statement_check::TakeReports(), std::vector<std::string>{});
  }
  EXPECT_GT(statement_check::Calls(), 0);
}

// A record set read to its end is still open; its connection closed under
// it (as windows close theirs when a list is read) closes it with its
// statement, so that its own close later frees nothing: the driver manager
// freed the statement with the connection and may have given its address to
// another thread's statement since.
TEST_F(LongSession, ClosingAConnectionClosesItsRecordSets) {
  const int before = statement_check::LiveStatements();
  {
    shared::CDatabase db;
    ASSERT_TRUE(db.OpenEx(
        platform::odbc::DataSourceConnectString(arrabel::testing::Dsn(), arrabel::testing::TheServer().user, "")));
    shared::CRecordset kivs(&db), plates(&db);
    ASSERT_TRUE(kivs.Open(shared::CRecordset::forwardOnly, "SELECT NumericID FROM cust01.tblKIV WHERE NumericID < 5",
                          shared::CRecordset::readOnly));
    int rows = 0;
    for (; !kivs.IsEOF(); kivs.MoveNext()) ++rows;
    EXPECT_EQ(rows, 4);
    ASSERT_TRUE(plates.Open(shared::CRecordset::forwardOnly, "SELECT Barcode FROM cust01.tblPlate",
                            shared::CRecordset::readOnly));
    EXPECT_TRUE(kivs.IsOpen() && plates.IsOpen());
    db.Close();
    EXPECT_FALSE(kivs.IsOpen());
    EXPECT_FALSE(plates.IsOpen());
    EXPECT_FALSE(plates.MoveNext());
    // Open again on the connection opened again.
    ASSERT_TRUE(db.OpenEx(
        platform::odbc::DataSourceConnectString(arrabel::testing::Dsn(), arrabel::testing::TheServer().user, "")));
    ASSERT_TRUE(plates.Open(shared::CRecordset::forwardOnly, "SELECT Barcode FROM cust01.tblPlate WHERE NumericID = 1",
                            shared::CRecordset::readOnly));
    std::string barcode;
    EXPECT_TRUE(plates.GetFieldValue(short{0}, barcode));
    EXPECT_EQ(barcode, "011O0001");
  }
  EXPECT_EQ(statement_check::TakeReports(), std::vector<std::string>{});
  EXPECT_EQ(statement_check::LiveStatements(), before);
}

// A look-up reads the list to its end before it says a barcode is not
// there, and then serves the window's events until the list's end is
// reported: what the user did meanwhile runs inside it. Here each window is
// opened and a barcode no list holds typed into it at once, while its list
// still fills; the last window's look-up closes them all (the Window menu's
// Close All). Each look-up ends with its window, says nothing of a barcode
// it no longer looks for, and no statement of the windows is left.
TEST_F(LongSession, WindowsClosedWhileTheirLookUpsWaitLeaveNothingBehind) {
  tessaly::MainWindow* main = tessaly::GetMainWindow();
  const int before = statement_check::LiveStatements();
  statement_check::PaceFetches(kFetchPace);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int notFound = boxes_->NotFound();
    WhileWaiting closeAll([&] { EXPECT_TRUE(arrabel::testing::ClickMenu(*main, {"Window", "mnuWindowCloseAll"})); });
    // A gene is looked up when its name is entered.
    WhileWaiting inGenes([&] {
      auto* genes = Open<panelry::CGenesDlg>("Genes", hostrel::GenesSlot);
      ASSERT_NE(genes, nullptr);
      closeAll.Type(*genes, panelry::IDC_GENES_GENE, "NOSUCHGENE\n");
    });
    WhileWaiting inSamples([&] {
      auto* samples = Open<panelry::CProbesDlg>("Probes", hostrel::SamplesSlot);
      ASSERT_NE(samples, nullptr);
      inGenes.Type(*samples, panelry::IDC_PROBES_PROBE, Barcode('S', kMissingId));
    });
    WhileWaiting inPlates([&] {
      auto* plates = Open<panelry::CPlatesDlg>("Plates", hostrel::PlatesSlot);
      ASSERT_NE(plates, nullptr);
      inSamples.Type(*plates, panelry::IDC_PLATES_PLATE, Barcode('L', kMissingId));
    });
    auto* kivs = Open<panelry::CKivsDlg>("KIVs", hostrel::SlidesSlot);
    ASSERT_NE(kivs, nullptr);
    inPlates.Type(*kivs, panelry::IDC_KIVS_KIV, Barcode('K', kMissingId));
    EXPECT_TRUE(inPlates.RanDuringTyping());
    EXPECT_TRUE(inSamples.RanDuringTyping());
    EXPECT_TRUE(inGenes.RanDuringTyping());
    EXPECT_TRUE(closeAll.RanDuringTyping());
    EXPECT_TRUE(PumpUntil([] { return GetOpenDlgCount() == 0; }, 20s));
    EXPECT_EQ(boxes_->NotFound(), notFound);
    EXPECT_EQ(statement_check::TakeReports(), std::vector<std::string>{});
  }
  // The windows' statements went with them (the list workers' on the
  // choke point's own thread).
  EXPECT_TRUE(PumpUntil([&] { return statement_check::LiveStatements() <= before; }, 20s))
      << statement_check::LiveStatements() << " statements held, " << before << " before";
}

// The main program's database switch, made from inside the look-ups of two
// windows (the Databases tab's Apply, answered yes), closes them; the
// windows then work on the other database, and the switch back as well.
TEST_F(LongSession, TheDatabaseSwitchFromInsideWaitingLookUpsClosesTheirWindows) {
  tessaly::UtilitiesWindow* utilities = Utilities();
  ASSERT_NE(utilities, nullptr);
  statement_check::PaceFetches(kFetchPace);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int notFound = boxes_->NotFound();
    const int asked = boxes_->Count("All open windows will be closed if you switch");
    WhileWaiting switchDatabase([&] { SwitchTo(*utilities, "Cust02"); });
    WhileWaiting inSamples([&] {
      auto* samples = Open<panelry::CProbesDlg>("Probes", hostrel::SamplesSlot);
      ASSERT_NE(samples, nullptr);
      switchDatabase.Type(*samples, panelry::IDC_PROBES_PROBE, Barcode('S', kMissingId));
    });
    auto* kivs = Open<panelry::CKivsDlg>("KIVs", hostrel::SlidesSlot);
    ASSERT_NE(kivs, nullptr);
    inSamples.Type(*kivs, panelry::IDC_KIVS_KIV, Barcode('K', kMissingId));
    EXPECT_TRUE(inSamples.RanDuringTyping());
    EXPECT_TRUE(switchDatabase.RanDuringTyping());
    EXPECT_TRUE(PumpUntil([] { return GetOpenDlgCount() == 0; }, 20s));
    EXPECT_EQ(boxes_->Count("All open windows will be closed if you switch"), asked + 1);
    EXPECT_EQ(boxes_->NotFound(), notFound);
    EXPECT_EQ(tessaly::GetDatabaseName(), "Cust02");
    EXPECT_EQ(panelry::Config().database, "Cust02");

    // The KIVs window on the other database finds its own slides.
    kivs = Open<panelry::CKivsDlg>("KIVs", hostrel::SlidesSlot);
    ASSERT_NE(kivs, nullptr);
    arrabel::testing::ClearByKeys(*kivs, panelry::IDC_KIVS_KIV);
    arrabel::testing::TypeInto(*kivs, panelry::IDC_KIVS_KIV, Barcode('M', kFirstBulkId + round));
    EXPECT_EQ(kivs->SelectedId(), std::to_string(kFirstBulkId + round));
    EXPECT_EQ(kivs->ItemAs<hostrel::CSSDBCombo>(panelry::IDC_KIVS_KIV)->GetText(), Barcode('M', kFirstBulkId + round));
    // And back, asked again as a window is open.
    SwitchTo(*utilities, "Cust01");
    EXPECT_TRUE(PumpUntil([] { return GetOpenDlgCount() == 0; }, 20s));
    EXPECT_EQ(tessaly::GetDatabaseName(), "Cust01");
    EXPECT_EQ(panelry::Config().database, "Cust01");
    EXPECT_EQ(statement_check::TakeReports(), std::vector<std::string>{});
  }
  utilities->CloseWindow();
}

// Typed on in the same box while its look-up waits: the window shows what
// was typed last, and the older look-up says nothing of its barcode.
TEST_F(LongSession, ABarcodeTypedWhileTheLastOneIsLookedUpIsTheOneShown) {
  statement_check::PaceFetches(kFetchPace);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int notFound = boxes_->NotFound();
    const int id = kFirstBulkId + 10 + round;
    panelry::CKivsDlg* kivs = nullptr;
    WhileWaiting typeOn([&] {
      arrabel::testing::ClearByKeys(*kivs, panelry::IDC_KIVS_KIV);
      arrabel::testing::TypeInto(*kivs, panelry::IDC_KIVS_KIV, Barcode('K', id));
    });
    kivs = Open<panelry::CKivsDlg>("KIVs", hostrel::SlidesSlot);
    ASSERT_NE(kivs, nullptr);
    typeOn.Type(*kivs, panelry::IDC_KIVS_KIV, Barcode('K', kMissingId));
    EXPECT_TRUE(typeOn.RanDuringTyping());
    EXPECT_EQ(kivs->SelectedId(), std::to_string(id));
    EXPECT_EQ(kivs->ItemAs<hostrel::CSSDBCombo>(panelry::IDC_KIVS_KIV)->GetText(), Barcode('K', id));
    EXPECT_EQ(boxes_->NotFound(), notFound);
    arrabel::testing::ClickOn(*kivs, panelry::IDC_KIVS_CLOSE);
    EXPECT_TRUE(PumpUntil([] { return GetOpenDlgCount() == 0; }, 20s));
    EXPECT_EQ(statement_check::TakeReports(), std::vector<std::string>{});
  }
}

TEST_F(LongSession, AGeneImportCancelledAndRedoneWithReplaceLeavesTheGenesLookUpWhole) {
  ImportGenesCancelledThenWithReplace();
}

TEST_F(LongSession, DatabaseSwitchesThenTheAnalysisWindowListsItsQueries) {
  SwitchDatabasesThenOpenAnalysis();
}

// The two long sequences again, in a run whose sessions wait only a second
// in the driver manager's pool: the sessions that the windows, the import and
// the switches hand back run out their time there while the work goes on,
// and the pool ends them as the next connects come. A session of the test's
// own, handed back first on a connect string of its own, is ended by the
// next connect with that string once the sequences are done.
TEST_F(LongSession, TheLongSequencesHoldWhileTheirPooledSessionsRunOutTheirTime) {
  if (!arrabel::testing::InShortPoolRun()) {
    std::string out;
    EXPECT_TRUE(arrabel::testing::RunInShortPoolRun(1, &out)) << out;
    return;
  }
  // The pool counts whole seconds: a second more and the time is surely up.
  const auto poolTime = std::chrono::seconds(std::atoi(std::getenv("ARRABEL_TEST_POOL_SECONDS")) + 1);
  std::string pooled;
  {
    platform::odbc::Handle dbc = arrabel::testing::Connect();
    pooled = BackendPid(dbc.get());
  }
  const auto handedBack = std::chrono::steady_clock::now();
  ASSERT_FALSE(pooled.empty());
  ImportGenesCancelledThenWithReplace();
  if (HasFatalFailure()) return;
  SwitchDatabasesThenOpenAnalysis();
  if (HasFatalFailure()) return;
  std::this_thread::sleep_until(handedBack + poolTime);
  {
    platform::odbc::Handle dbc = arrabel::testing::Connect();
    EXPECT_NE(BackendPid(dbc.get()), pooled);
  }
  EXPECT_TRUE(PumpUntil(
      [&] {
        std::string count;
        return arrabel::testing::Psql("SELECT count(*) FROM pg_stat_activity WHERE pid = " + pooled, &count) == 0 &&
               count == "0\n";
      },
      20s))
      << "the pooled session " << pooled << " is still there";
}
