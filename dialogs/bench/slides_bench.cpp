// What the slide elements dialog costs to show a slide of 50,000 elements
// with every row fetched into its grid's cache, against a plain ODBC fetch
// loop of the same element query on a connection of its own, in the same
// run. Fails when the dialog takes longer than its limit times the plain loop.

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/Shared.h"
#include "dialogs/bench/PanelryBench.h"
#include "dialogs/panelry/slides/Slides.h"
#include "platform/core/Odbc.h"

namespace {

using panelry_bench::Seconds;
using panelry_bench::Sql;

constexpr int kElements = 50000;
constexpr int kRounds = 5;
// Measured over 3 runs: 0.99 to 1.1; the limit is a quarter past the worst.
constexpr double kLimit = 1.4;

bool Prepare() {
  if (!panelry_bench::Configure()) return false;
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
  static const std::string sql =
      arrabel::testing::ServerText(shared::FormatSQL(panelry::ElementsQuery("3190"), "Cust01"));
  const auto start = std::chrono::steady_clock::now();
  const auto dbc = panelry_bench::BaselineConnection();
  if (!dbc) return -1;
  const arrabel::testing::PlainStatement st(dbc->get());
  if (!SQL_SUCCEEDED(arrabel::testing::PlainExecDirect(st.get(), sql))) return -1;
  char cells[6][256];
  SQLLEN indicators[6];
  for (SQLUSMALLINT c = 0; c < 6; ++c)
    SQLBindCol(st.get(), c + 1, SQL_C_CHAR, cells[c], sizeof cells[c], &indicators[c]);
  int rows = 0;
  long long sum = 0;
  while (SQL_SUCCEEDED(SQLFetch(st.get()))) {
    sum += std::atoi(cells[0]);
    ++rows;
  }
  const double s = Seconds(start);
  // The sum of the locations shows that every row was read.
  return rows == kElements && sum == 1LL * kElements * (kElements + 1) / 2 ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
  return panelry_bench::Run(argc, argv, [] {
    if (!Prepare()) return 1;
    double plain = -1, dialog = -1;
    // The best of a few rounds of each, alternating.
    if (!panelry_bench::BestOfRounds(kRounds, PlainSeconds, DialogSeconds, plain, dialog)) {
      std::printf("a run failed\n");
      return 1;
    }
    const double ratio = dialog / plain;
    std::printf("%d elements: elements dialog %.3f s, plain ODBC fetch %.3f s: %.2f times (at most %.1f)\n", kElements,
                dialog, plain, ratio, kLimit);
    return arrabel::testing::AtMost("elements dialog, times a plain ODBC fetch", ratio, kLimit) ? 0 : 1;
  });
}
