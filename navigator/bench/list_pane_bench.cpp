// What showing a large list costs: an array design of 50,000 arrays shown
// in the list pane (the design list's query with its outer joins and its
// look-up, run on the query-result cache's worker; the first rows, then all
// of them in the grid) beside a plain ODBC loop that connects and fetches
// the same statement from the same data source, in the same run. Fails when
// the pane takes more than twice the fetch to have every row.

#include <QApplication>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "dialogmanager/brisklist/BrisklistCtrl.h"
#include "navigator/navigator/NavigatorDlg.h"
#include "navigator/navigator/NavigatorPane.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace odbc = platform::odbc;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kArrays = 50000;
constexpr int kRuns = 5;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Connect, run, fetch the nine columns of every row as text.
int PlainFetch(const std::string& sql) {
  odbc::Handle dbc = odbc::AllocConnection();
  if (!odbc::Succeeded(odbc::DriverConnect(dbc.get(), arrabel::testing::ConnectString()))) return -1;
  odbc::Handle stmt = odbc::AllocStatement(dbc.get());
  if (!odbc::Succeeded(odbc::ExecDirect(stmt.get(), sql))) return -1;
  char cells[9][256];
  SQLLEN ind[9];
  for (SQLUSMALLINT c = 0; c < 9; ++c) SQLBindCol(stmt.get(), c + 1, SQL_C_CHAR, cells[c], sizeof cells[c], &ind[c]);
  int rows = 0;
  while (odbc::Succeeded(SQLFetch(stmt.get()))) ++rows;
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  arrabel::testing::SetUpDatabase(argv[0]);
  int result = 1;
  {
    const auto& server = arrabel::testing::TheServer();
    ledgerin::SetDatabaseAccount(server.user, "");
    ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0);
    ledgerin::ConfigureLedgerin("Cust01", "01", "/data/cust01", nullptr);
    hostrel::SetGlobalConnection(arrabel::testing::Dsn(), server.user, "");
    ledgerin::SetLogonValues(7, 1, "tester", "Test User", "P0000000077");
    arrabel::testing::Psql(
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID) VALUES (4901, 'Cust01', 1, "
        "'01');"
        "INSERT INTO cust01.tblKivDesign (NumericID, Name) VALUES (1, 'Human 50K');"
        "INSERT INTO cust01.tblBatchType (NumericID, Name, DesignID) VALUES (1, 'Human 50K', 1);"
        "INSERT INTO cust01.tblBatch (NumericID, Barcode, BatchTypeID) VALUES (10, 'BATCH010', 1);"
        "INSERT INTO cust01.tblProbe (NumericID, Barcode, Name) VALUES (101, 'PRB00101', 'liver'), "
        "(102, 'PRB00102', 'colon');"
        "INSERT INTO cust01.tblKIV (NumericID, Barcode, Name, BatchID, Probe1ID, Probe2ID, AnalyzeDate) "
        "SELECT g, 'KIV' || lpad(g::text, 5, '0'), 'array ' || g, 10, CASE WHEN g % 3 = 0 THEN NULL ELSE 101 END, "
        "CASE WHEN g % 5 = 0 THEN NULL ELSE 102 END, CASE WHEN g % 2 = 0 THEN timestamp '2026-03-04' END "
        "FROM generate_series(1, " +
        std::to_string(kArrays) + ") g;");

    std::vector<double> first, all, plain;
    bool ok = true;
    std::string sql;
    for (int run = 0; run < kRuns && ok; ++run) {
      QPointer<navigator::CNavigatorDlg> dlg = new navigator::CNavigatorDlg(nullptr, 0);
      dlg->resize(800, 500);
      dlg->show();
      QApplication::processEvents();
      auto* tree = dynamic_cast<brisklist::CBrisklistCtrl*>(dlg->Tree().Window());
      const std::int32_t designs = dlg->ChildByLabel(0, "Array Designs");
      tree->expandItem(tree->Item(designs));
      const std::int32_t design = dlg->ChildByLabel(designs, "Human 50K");
      navigator::CNavigatorPane* pane = dlg->Pane();
      const auto t0 = Clock::now();
      dlg->Tree().SelectItem(design);
      first.push_back(Since(t0));
      // Every row in the grid: the query-done message has set its count.
      while (!(pane->CurrentResults() && pane->Grid()->GetRows() == kArrays)) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (Since(t0) > 60000) break;
      }
      all.push_back(Since(t0));
      ok = pane->Grid()->GetRows() == kArrays && pane->Grid()->CellText(kArrays - 1, 1) == "KIV50000";
      sql = shared::FormatSQL(pane->LastSql(), pane->DatabaseList());
      dlg->DestroyWindow();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      delete dlg.data();

      const auto t1 = Clock::now();
      ok = ok && PlainFetch(sql) == kArrays;
      plain.push_back(Since(t1));
    }
    if (!ok) {
      std::printf("the pane or the fetch did not give %d rows\n", kArrays);
    } else {
      const double f = Median(first), a = Median(all), p = Median(plain);
      std::printf(
          "%d arrays: first rows %.1f ms, all rows %.1f ms, plain fetch %.1f ms (medians of %d): %.2f times "
          "(at most 2)\n",
          kArrays, f, a, p, kRuns, a / p);
      result = a <= 2 * p ? 0 : 1;
    }
  }
  arrabel::testing::TearDownDatabase();
  return result;
}
