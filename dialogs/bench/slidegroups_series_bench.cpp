// The gene-cluster export of a time series of 10 slides of 10,000 elements
// each, against a plain ODBC fetch loop of the same join on a connection of
// its own, in the same run. Fails when the export takes longer than its
// limit times the plain loop.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/Shared.h"
#include "dialogs/bench/PanelryBench.h"
#include "dialogs/panelry/slidegroups/KivSeries.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"

namespace {

using panelry_bench::Configure;
using panelry_bench::Seconds;
using panelry_bench::Sql;

constexpr int kSlides = 10;
constexpr int kElements = 10000;
constexpr int kRounds = 5;
// Measured over 3 runs: 1.2 to 1.4; the limit is a quarter past the worst.
constexpr double kLimit = 1.8;

bool Prepare() {
  if (!Configure()) return false;
  // Each slide's elements over 27 plates of 384 wells, a gene in every well;
  // the slides' rows one after the other, as the element store writes them.
  std::string sql =
      "INSERT INTO cust01.tblKIV (NumericID, Barcode) SELECT 3200 + s, '05K0' || (3200 + s) FROM generate_series(1, " +
      std::to_string(kSlides) +
      ") s;"
      "INSERT INTO cust01.tblKivGroup (NumericID, Name, OwnerID, Shared, Experiment) VALUES (51, 'Bench', 7, 0, 1);"
      "INSERT INTO cust01.tblKivGroupDtls (KivGroupID, KivID, KIVIndex, Interval, Units, Time) SELECT 51, 3200 + s,"
      " s, s, 'hours', 3600 * s FROM generate_series(1, " +
      std::to_string(kSlides) +
      ") s;"
      "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name, NumWells, Tag) SELECT 4000 + p, '05' || (4000 + p),"
      " 'P', 384, 0 FROM generate_series(0, 26) p;"
      "INSERT INTO cust01.tblWell (PlateID, WellID, PlateRow, PlateCol, GeneID, Tag) SELECT 4000 + p, w, 'A', 1,"
      " 5000 + w, 0 FROM generate_series(0, 26) p, generate_series(1, 384) w;"
      "INSERT INTO cust01.tblGene (NumericID, Name, CloneID) SELECT 5000 + w, 'Gene ' || w, 'C' || w"
      " FROM generate_series(1, 384) w;";
  for (int s = 1; s <= kSlides; ++s)
    sql +=
        "INSERT INTO cust01.tblElement (KivID, Location, PlateID, PlateIndex, WellID, CalibDiffExpr, Valid) SELECT " +
        std::to_string(3200 + s) + ", l, 4000 + (l - 1) / 384, 1, (l - 1) % 384 + 1, l % 200 - 100, 1" +
        " FROM generate_series(1, " + std::to_string(kElements) + ") l;";
  return Sql(sql +
             "ANALYZE cust01.tblElement; ANALYZE cust01.tblWell; ANALYZE cust01.tblGene;"
             " ANALYZE cust01.tblKivGroupDtls");
}

double ExportSeconds() {
  std::vector<panelry::SeriesColumn> columns;
  for (int s = 1; s <= kSlides; ++s) columns.push_back({3200 + s, std::to_string(s), "hours"});
  const auto path = platform::TempDirectory() / "series_bench.txt";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return -1;
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  const int rc = panelry::WriteGeneClusterExport(file, 51, 0, columns, 0, error);
  std::fclose(file);
  const double s = Seconds(start);
  if (rc != 1) std::printf("export failed: %s\n", error.c_str());
  return rc == 1 ? s : -1;
}

// The export's join read row by row with character-bound columns.
double PlainSeconds() {
  static const std::string sql = arrabel::testing::ServerText(shared::FormatSQL(
      "SELECT Gene.CloneID, Element.Location, Gene.Name, Element.CalibDiffExpr, Dtls.KivID FROM &1.tblElement "
      "Element, &1.tblKivGroupDtls Dtls, &1.tblWell Well, &1.tblGene Gene WHERE Dtls.KivGroupID = 51 AND "
      "Element.KivID = Dtls.KivID AND Well.PlateID = Element.PlateID AND Well.WellID = Element.WellID AND "
      "Gene.NumericID = Well.GeneID ORDER BY location, Time",
      "Cust01"));
  const auto start = std::chrono::steady_clock::now();
  const auto dbc = panelry_bench::BaselineConnection();
  if (!dbc) return -1;
  const arrabel::testing::PlainStatement st(dbc->get());
  if (!SQL_SUCCEEDED(arrabel::testing::PlainExecDirect(st.get(), sql))) return -1;
  char cells[5][256];
  SQLLEN indicators[5];
  for (SQLUSMALLINT c = 0; c < 5; ++c)
    SQLBindCol(st.get(), c + 1, SQL_C_CHAR, cells[c], sizeof cells[c], &indicators[c]);
  int rows = 0;
  while (SQL_SUCCEEDED(SQLFetch(st.get()))) ++rows;
  const double s = Seconds(start);
  return rows == kSlides * kElements ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
  return panelry_bench::Run(argc, argv, [] {
    if (!Prepare()) return 1;
    double plain = -1, exported = -1;
    if (!panelry_bench::BestOfRounds(kRounds, PlainSeconds, ExportSeconds, plain, exported)) {
      std::printf("a run failed\n");
      return 1;
    }
    const double ratio = exported / plain;
    std::printf(
        "%d slides of %d elements: gene-cluster export %.3f s, plain ODBC fetch %.3f s: %.2f times (at most %.1f)\n",
        kSlides, kElements, exported, plain, ratio, kLimit);
    return arrabel::testing::AtMost("gene-cluster export, times a plain ODBC fetch", ratio, kLimit) ? 0 : 1;
  });
}
