// What the slide elements dialog costs to show a slide of 50,000 elements
// with every row fetched into its grid's cache, against a plain ODBC fetch
// loop of the same element query on a connection of its own, in the same
// run. Fails when the dialog takes more than 3 times the plain loop.

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/Slides.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "platform/ui/UiServices.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace odbc = platform::odbc;

namespace {

constexpr int kElements = 50000;
constexpr int kRounds = 5;
constexpr double kLimit = 3.0;

bool Sql(const std::string& sql) {
  std::string out;
  if (arrabel::testing::Psql(sql, &out) == 0) return true;
  std::fprintf(stderr, "%s: %s\n", sql.c_str(), out.c_str());
  return false;
}

bool Prepare() {
  ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
  if (ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0) != 1) return false;
  ConfigureDialogs("Cust01", "05", "/data/cust01", arrabel::testing::Dsn().c_str(), 1, 7, nullptr, nullptr, nullptr,
                   nullptr, nullptr);
  ledgerin::ConfigureLedgerin("Cust01", "05", "/data/cust01", nullptr);
  ledgerin::SetLogonValues(7, 1, "tester", "Test User", "");
  // 50,000 elements over 130 plates of 384 wells, every well with a gene
  // but one in twelve.
  return Sql(
      "INSERT INTO cust01.tblKIV (NumericID, Barcode, Name, Active) VALUES (3190, '05K03190', 'Bench', 1);"
      "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name, NumWells, Tag) SELECT 4000 + p, '05' || (4000 + p),"
      " 'P', 384, 0 FROM generate_series(0, 130) p;"
      "INSERT INTO cust01.tblWell (PlateID, WellID, PlateRow, PlateCol, GeneID, Tag) SELECT 4000 + p, w, 'A', 1,"
      " CASE WHEN w % 12 <> 0 THEN 5000 + w END, 0 FROM generate_series(0, 130) p, generate_series(1, 384) w;"
      "INSERT INTO cust01.tblGene (NumericID, Name) SELECT 5000 + w, 'Gene ' || w FROM generate_series(1, 384) w;"
      "INSERT INTO cust01.tblElement (KivID, Location, PlateID, PlateIndex, WellID, Valid) SELECT 3190, l,"
      " 4000 + (l - 1) / 384, 1, (l - 1) % 384 + 1, 1 FROM generate_series(1, " +
      std::to_string(kElements) +
      ") l;"
      "ANALYZE cust01.tblElement; ANALYZE cust01.tblWell; ANALYZE cust01.tblPlate; ANALYZE cust01.tblGene");
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The dialog from its construction until every row is in its cache.
double DialogSeconds() {
  const auto start = std::chrono::steady_clock::now();
  auto* dialog = new panelry::CKivElementsDlg("3190", "05K03190", nullptr, 0);
  dialog->Elements().WaitForDoneEvent();
  const double s = Seconds(start);
  const int rows = dialog->Elements().NumRows();
  dialog->DestroyWindow();
  QApplication::processEvents();
  return rows == kElements ? s : -1;
}

// The same query read row by row with character-bound columns.
double PlainSeconds() {
  const auto start = std::chrono::steady_clock::now();
  odbc::Handle dbc = odbc::AllocConnection();
  if (!odbc::Succeeded(odbc::DriverConnect(dbc.get(), arrabel::testing::ConnectString()))) return -1;
  odbc::Handle st = odbc::AllocStatement(dbc.get());
  if (!odbc::Succeeded(odbc::ExecDirect(st.get(), shared::FormatSQL(panelry::ElementsQuery("3190"), "Cust01"))))
    return -1;
  char cells[6][256];
  SQLLEN indicators[6];
  for (SQLUSMALLINT c = 0; c < 6; ++c)
    SQLBindCol(st.get(), c + 1, SQL_C_CHAR, cells[c], sizeof cells[c], &indicators[c]);
  int rows = 0;
  long long sum = 0;
  while (odbc::Succeeded(SQLFetch(st.get()))) {
    sum += std::atoi(cells[0]);
    ++rows;
  }
  const double s = Seconds(start);
  // The sum of the locations shows that every row was read.
  return rows == kElements && sum == 1LL * kElements * (kElements + 1) / 2 ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  std::setlocale(LC_NUMERIC, "C");
  setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  platform::ui::InitializeGui();
  arrabel::testing::InstallBoxResponder();
  arrabel::testing::SetUpDatabase(argv[0]);
  int result = 1;
  if (Prepare()) {
    double dialog = -1, plain = -1;
    bool failed = false;
    // The best of a few rounds of each, alternating.
    for (int round = 0; round < kRounds && !failed; ++round) {
      const double p = PlainSeconds();
      const double d = p < 0 ? -1 : DialogSeconds();
      failed = p < 0 || d < 0;
      if (!failed) {
        plain = plain < 0 ? p : std::min(plain, p);
        dialog = dialog < 0 ? d : std::min(dialog, d);
      }
    }
    if (failed) {
      std::printf("a run failed\n");
    } else {
      const double ratio = dialog / plain;
      std::printf("%d elements: elements dialog %.3f s, plain ODBC fetch %.3f s: %.2f times (at most %.1f)\n",
                  kElements, dialog, plain, ratio, kLimit);
      result = ratio <= kLimit ? 0 : 1;
      if (result) std::printf("the elements dialog takes more than %.1f times the plain fetch\n", kLimit);
    }
  }
  arrabel::testing::TearDownDatabase();
  return result;
}
