// What opening a large folder costs: the "Array Designs" folder of 5,000
// designs expanded in the window (its query on a connection of its own,
// the rows added to the tree with its redrawing off) beside a plain ODBC
// loop that fetches the same rows from the same data source, in the same
// run, on a connection of the driver manager's made before its clock. Fails
// when the folder takes longer than its limit times the fetch.

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "dialogmanager/brisklist/BrisklistCtrl.h"
#include "navigator/bench/NavigatorBench.h"
#include "navigator/navigator/NavigatorDlg.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace navigator::bench;

namespace {

// Measured over 4 runs with the folder opened by a click on its button
// (the click's own delivery is in the clock): 2.1 to 2.36; the limit is a
// quarter past the worst.
constexpr double kLimit = 3.0;

constexpr int kDesigns = 5000;
constexpr int kRuns = 15;
constexpr const char* kFolderRows = "SELECT Name, NumericID FROM Cust01.tblKivDesign";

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
        "INSERT INTO cust01.tblKivDesign (NumericID, Name) SELECT g, 'Design ' || g FROM generate_series(1, " +
        std::to_string(kDesigns) + ") g;");

    std::vector<double> folder, plain, cache;
    bool ok = true;
    const auto loadFolder = [&] {
      auto* dlg = new navigator::CNavigatorDlg(nullptr, 0);
      dlg->resize(800, 500);
      dlg->show();
      QApplication::processEvents();
      auto* tree = dynamic_cast<brisklist::CBrisklistCtrl*>(dlg->Tree().Window());
      const std::int32_t designs = dlg->ChildByLabel(0, "Array Designs");
      // The folder opened as a hand opens it: a click on its button.
      const QRect row = tree->visualRect(tree->Item(designs));
      const QPoint button(row.left() - tree->indentation() / 2, row.center().y());
      const auto t0 = Clock::now();
      ok = arrabel::testing::ClickAt(*tree->viewport(), button) && ok;
      QApplication::processEvents();
      folder.push_back(Since(t0));
      ok = ok && dlg->Children(designs).size() == static_cast<std::size_t>(kDesigns);
      dlg->DestroyWindow();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const std::string folderRows = arrabel::testing::ServerText(kFolderRows);
    const auto fetchPlainly = [&] {
      const arrabel::testing::PlainConnection dbc;
      const auto t1 = Clock::now();
      ok = ok && dbc && PlainFetch(dbc.get(), folderRows, 2) == kDesigns;
      plain.push_back(Since(t1));
    };
    // The two take turns at going first, so that neither always meets what
    // the other left behind (the pooled session, the caches).
    for (int run = 0; run < kRuns && ok; ++run) {
      if (run % 2 == 0) {
        loadFolder();
        fetchPlainly();
      } else {
        fetchPlainly();
        loadFolder();
      }
    }
    // What reading the rows costs the query-result cache alone, for the
    // report: the folder's query without the tree.
    for (int run = 0; run < kRuns && ok; ++run) {
      const auto tc = Clock::now();
      {
        hostrel::CDBQueryResults rows;
        rows.Open("Cust01,KIVProduction", "SELECT Name, NumericID FROM &1.tblKivDesign");
        for (int r = 0; r < rows.NumRows(); ++r) {
          std::string a = rows.Get(r, 0), b = rows.Get(r, 1);
        }
      }
      cache.push_back(Since(tc));
    }
    if (!ok) {
      std::printf("the folder or the fetch did not give %d rows\n", kDesigns);
    } else {
      const double f = Median(folder), p = Median(plain);
      std::printf("%d designs: folder load %.1f ms, plain fetch %.1f ms (medians of %d): %.2f times\n", kDesigns, f, p,
                  kRuns, f / p);
      std::printf("the same rows read through a query-result cache: %.1f ms\n", Median(cache));
      result = arrabel::testing::AtMost("folder load, times a plain fetch", f / p, kLimit) ? 0 : 1;
    }
  }
  arrabel::testing::TearDownDatabase();
  return result;
}
