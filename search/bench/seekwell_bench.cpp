// The gene search as the user waits for it, from the Search button to the
// found count in the grid's caption, against its bare statement: the same
// statement in the server's own language, sent with a plain SQLExecDirect on
// a connection that is already open and fetched row by row into bound
// columns, the two taking turns in one server session. The names' index
// serves the order of both. Over 10,000 and over 100,000 genes the search may
// take its limit times the statement (the median of each turn's own ratio
// over fifteen turns, on a server left quiet by what came before), and ten
// times the genes at most its growth limit times as long; it fails beyond either, and when
// the two did not share their server session.

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "platform/core/sqlserver/Translator.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/UiServices.h"
#include "search/Seekwell.h"
#include "search/seekwell/GeneSearch.h"
#include "search/seekwell/ObjectSearchSql.h"
#include "search/seekwell/SearchFrame.h"
#include "testing/Bench.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

// Measured over 3 runs: 0.91 to 1.1; the limit is a quarter past the worst.
constexpr double kLargeLimit = 1.4;
// Measured over 3 runs: 1.3 to 1.5; the limit is a quarter past the worst.
constexpr double kGrowthLimit = 1.9;

// Measured over 3 runs: 1.1 to 1.1; the limit is a quarter past the worst.
constexpr double kSmallLimit = 1.5;

namespace odbc = platform::odbc;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 15;
constexpr int kWarmUpTurns = 3;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The genes 1..count, names in an order of their own.
bool LayGenes(int count) {
  return arrabel::testing::Psql(
             "DELETE FROM cust01.tblGene; INSERT INTO cust01.tblGene (NumericID, Name, CloneID, "
             "CloneSrcID, AccessionNum) SELECT g, 'gene ' || md5(g::text), 'C' || g, 1 + g % 2, "
             "'AC' || g FROM generate_series(1, " +
             std::to_string(count) + ") g;") == 0 &&
         // The dead rows of the last count cleaned now, not by autovacuum during the turns.
         arrabel::testing::Psql("VACUUM ANALYZE cust01.tblGene") == 0;
}

// The search's own statement, as the dialog builds it with no criteria, in
// the server's language: translated once, before anything is timed.
std::string SearchStatement() {
  const seekwell::SearchPlan plan = seekwell::PlanGeneSearch(seekwell::GeneSearchCriteria{}, {});
  std::string databases;
  ledgerin::GetDatabaseName(databases);
  const platform::sqlserver::Translation t = platform::sqlserver::Translate(shared::FormatSQL(plan.sql, databases));
  return t.ok ? t.sql : std::string();
}

// The server process of a connection, empty when it does not answer.
std::string ServerProcess(SQLHDBC dbc) {
  odbc::Handle stmt = odbc::AllocStatement(dbc);
  char text[32] = {};
  SQLLEN n = 0;
  if (!odbc::Succeeded(arrabel::testing::PlainExecDirect(stmt.get(), "SELECT pg_backend_pid()")) ||
      !odbc::Succeeded(SQLFetch(stmt.get())) ||
      !odbc::Succeeded(SQLGetData(stmt.get(), 1, SQL_C_CHAR, text, sizeof text, &n)) || n == SQL_NULL_DATA)
    return {};
  return text;
}

// One run of the bare statement on an open connection: its seconds, or -1
// unless it gives every gene. The connection comes from the driver
// manager's pool before the clock starts and goes back to it after the clock
// stops, as the search's own connection does around its statement, so that
// the pool hands both sides the one server session: both statements then run
// in one server process, on the processor it runs on. (On a shared machine
// the same sort took 1.0 s of processor time in one server process and 1.6 s
// in another, each keeping to its own processor for many turns: a ratio of
// timings taken in two sessions measured that.) The session's server process
// is added to processes.
double BareSeconds(const std::string& connect, const std::string& sql, int genes, std::vector<std::string>& processes) {
  odbc::Handle dbc = odbc::AllocConnection();
  if (!odbc::Succeeded(odbc::DriverConnect(dbc.get(), connect))) return -1;
  const std::string process = ServerProcess(dbc.get());
  if (process.empty()) return -1;
  if (std::find(processes.begin(), processes.end(), process) == processes.end()) processes.push_back(process);
  const auto start = Clock::now();
  odbc::Handle stmt = odbc::AllocStatement(dbc.get());
  if (!odbc::Succeeded(arrabel::testing::PlainExecDirect(stmt.get(), sql))) return -1;
  char cells[5][512];
  SQLLEN ind[5];
  for (SQLUSMALLINT c = 0; c < 5; ++c) SQLBindCol(stmt.get(), c + 1, SQL_C_CHAR, cells[c], sizeof cells[c], &ind[c]);
  int rows = 0;
  while (odbc::Succeeded(SQLFetch(stmt.get()))) ++rows;
  stmt.Reset();
  const double s = Seconds(start);
  if (rows != genes) {
    std::printf("the bare statement gave %d rows\n", rows);
    return -1;
  }
  return s;
}

// True when the account has one session on the server and the bare
// statement ran in it alone: the search, which connects as the same
// account, then ran in it too.
bool OneSession(const std::vector<std::string>& bareProcesses) {
  std::string sessions;
  if (arrabel::testing::Psql("SELECT string_agg(pid::text, ' ' ORDER BY pid) FROM pg_stat_activity WHERE datname = "
                             "current_database() AND usename = '" +
                                 arrabel::testing::TheServer().user + "'",
                             &sessions) != 0)
    return false;
  while (!sessions.empty() && (sessions.back() == '\n' || sessions.back() == ' ')) sessions.pop_back();
  if (bareProcesses.size() == 1 && sessions == bareProcesses.front()) return true;
  std::string bare;
  for (const std::string& p : bareProcesses) bare += " " + p;
  std::printf(
      "the search and its statement did not share one server session (the statement ran in process%s; "
      "the account's sessions: %s)\n",
      bare.c_str(), sessions.c_str());
  return false;
}

// Processes events until the caption shows the found count.
bool WaitForCount(platform::ui::Dialog& d, const std::string& count) {
  const auto start = Clock::now();
  while (d.ItemText(seekwell::IDC_GRID_CAPTION).find("(" + count + ")") == std::string::npos) {
    if (Seconds(start) > 60) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
  return true;
}

// One search of the dialog until its caption counts every gene: its
// seconds, or -1.
double SearchSeconds(platform::ui::Dialog& d, int genes) {
  // The caption of the last search goes first, so that its count is not taken for this one's.
  d.SetItemText(seekwell::IDC_GRID_CAPTION, "");
  const auto start = Clock::now();
  if (!arrabel::testing::ClickOn(d, seekwell::IDC_GENE_SEARCH)) return -1;
  if (!WaitForCount(d, std::to_string(genes))) {
    std::printf("the search did not find the %d genes\n", genes);
    return -1;
  }
  return Seconds(start);
}

// The ratio of the search's time to its statement's, the median of the
// turns' own ratios, and the search's median seconds; negative on failure.
double Ratio(int genes, double& search) {
  if (!LayGenes(genes)) return -1;
  std::string connect;
  ledgerin::GetConnectString(connect);
  std::vector<std::string> processes;
  const std::string sql = SearchStatement();
  double bare = -1, ratio = -1;
  search = -1;
  bool ok = arrabel::testing::WaitForQuietServer();
  QTimer::singleShot(0, [&] {
    auto* d = dynamic_cast<platform::ui::Dialog*>(QApplication::activeModalWidget());
    if (!d) return;
    // Unmeasured turns first, as many of each side: they read the genes into
    // the server's cache and pay each side's first-use costs (the result
    // cache growing to this many rows, the grid's first fill, the server's
    // first sort of this size) before anything is timed.
    for (int warm = 0; ok && warm < kWarmUpTurns; ++warm) {
      const double s = SearchSeconds(*d, genes), b = s > 0 ? BareSeconds(connect, sql, genes, processes) : -1;
      ok = s > 0 && b > 0;
      std::printf("%6d genes, unmeasured turn %d: search %.1f ms, bare statement %.1f ms\n", genes, warm + 1, s * 1e3,
                  b * 1e3);
    }
    std::vector<double> searches, bares;
    ok = ok && arrabel::testing::AlternatingRatio(
                   kRuns,
                   [&] {
                     searches.push_back(SearchSeconds(*d, genes));
                     return searches.back();
                   },
                   [&] {
                     bares.push_back(BareSeconds(connect, sql, genes, processes));
                     return bares.back();
                   },
                   search, bare, ratio);
    // Each turn's two timings, so that a ratio out of line shows which side moved and when.
    for (std::size_t turn = 0; turn < searches.size() && turn < bares.size(); ++turn)
      std::printf("%6d genes, turn %2zu (%s first): search %.1f ms, bare statement %.1f ms: %.3f\n", genes, turn + 1,
                  turn % 2 == 0 ? "search" : "bare", searches[turn] * 1e3, bares[turn] * 1e3,
                  searches[turn] / bares[turn]);
    ok = ok && OneSession(processes);
    if (!arrabel::testing::ClickOn(*d, platform::IDOK)) d->EndDialog(platform::IDOK);
  });
  seekwell::GeneSearchDialog(nullptr, nullptr, nullptr);
  if (!ok) return -1;
  std::printf(
      "%6d genes: search %.1f ms, bare statement %.1f ms: %.3f times (the median turn of %d, both in server "
      "process %s)\n",
      genes, search * 1e3, bare * 1e3, ratio, kRuns, processes.front().c_str());
  return ratio;
}

}  // namespace

int main(int argc, char** argv) {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  platform::ui::InitializeGui();
  arrabel::testing::InstallBoxResponder();
  arrabel::testing::SetUpDatabase(argv[0]);
  const auto& server = arrabel::testing::TheServer();
  ledgerin::SetDatabaseAccount(server.user, "");
  int result = 1;
  if (ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0) == 1) {
    ledgerin::ConfigureLedgerin("Cust01", "01", "", nullptr);
    ledgerin::SetLogonValues(7, 1, "tester", "Test User", "P0000000077");
    hostrel::SetGlobalConnection(arrabel::testing::Dsn(), server.user, "");
    arrabel::testing::Psql(
        "DELETE FROM cust01.tblCloneSource; INSERT INTO cust01.tblCloneSource (NumericID, Name) VALUES (1, 'IMAGE'), "
        "(2, 'Incyte');");
    // The dialog reads the clone sources for its grid: planned from statistics.
    arrabel::testing::Psql("VACUUM ANALYZE cust01.tblCloneSource");
    double smallSearch = -1, largeSearch = -1;
    const double small = Ratio(10000, smallSearch);
    const double large = Ratio(100000, largeSearch);
    const bool smallHolds =
        arrabel::testing::AtMost("search of 10,000 genes, times its bare statement", small, kSmallLimit);
    const bool largeHolds =
        arrabel::testing::AtMost("search of 100,000 genes, times its bare statement", large, kLargeLimit);
    const bool growthHolds = arrabel::testing::AtMost("search of 100,000 genes, times that of 10,000",
                                                      smallSearch > 0 ? largeSearch / smallSearch : -1, kGrowthLimit);
    result = smallHolds && largeHolds && growthHolds ? 0 : 1;
  }
  arrabel::testing::TearDownDatabase();
  return result;
}
