// What showing a large list costs: an array design of 50,000 arrays shown
// in the list pane (the design list's query with its outer joins and its
// look-up, run on the query-result cache's worker; the first rows, then all
// of them in the grid) beside a plain ODBC loop that fetches the same
// statement from the same data source, in the same run, on a connection of
// the driver manager's made before its clock. Fails when the pane takes
// longer than its limit times the fetch to have every row.

#include <QApplication>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "dialogmanager/brisklist/BrisklistCtrl.h"
#include "navigator/bench/NavigatorBench.h"
#include "navigator/navigator/NavigatorDlg.h"
#include "navigator/navigator/NavigatorPane.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace navigator::bench;

namespace {

// Measured over 4 runs: 0.97 to 1.3; the limit is a quarter past the worst.
constexpr double kLimit = 1.7;

constexpr int kArrays = 50000;
constexpr int kRuns = 5;

}  // namespace

int main(int argc, char** argv) {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  arrabel::testing::SetUpDatabase(argv[0]);
  int result = 1;
  {
    LogOnToCust01();
    arrabel::testing::Psql(
        std::string(kCust01Object) +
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
      // The folder opened and the design chosen as a hand does: a click on
      // the folder's button, then on the design's label.
      const QRect row = tree->visualRect(tree->Item(designs));
      ok = arrabel::testing::ClickAt(*tree->viewport(), QPoint(row.left() - tree->indentation() / 2, row.center().y()));
      const std::int32_t design = dlg->ChildByLabel(designs, "Human 50K");
      navigator::CNavigatorPane* pane = dlg->Pane();
      tree->scrollTo(tree->Item(design));
      const QPoint label = tree->LabelRect(design).center();
      const auto t0 = Clock::now();
      ok = arrabel::testing::ClickAt(*tree->viewport(), label) && ok;
      first.push_back(Since(t0));
      // Every row in the grid: the query-done message has set its count.
      while (!(pane->CurrentResults() && pane->Grid()->GetRows() == kArrays)) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (Since(t0) > 60000) break;
      }
      all.push_back(Since(t0));
      ok = ok && pane->Grid()->GetRows() == kArrays && pane->Grid()->CellText(kArrays - 1, 1) == "KIV50000";
      sql = shared::FormatSQL(pane->LastSql(), pane->DatabaseList());
      dlg->DestroyWindow();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      delete dlg.data();

      // The pane's own statement, translated and connected for before the
      // clock: the plain loop's timed work is the driver manager's alone.
      const std::string serverSql = arrabel::testing::ServerText(sql);
      const arrabel::testing::PlainConnection dbc;
      const auto t1 = Clock::now();
      ok = ok && dbc && PlainFetch(dbc.get(), serverSql, 9) == kArrays;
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
      result = arrabel::testing::AtMost("all rows of the list pane, times a plain fetch", a / p, kLimit) ? 0 : 1;
    }
  }
  arrabel::testing::TearDownDatabase();
  return result;
}
