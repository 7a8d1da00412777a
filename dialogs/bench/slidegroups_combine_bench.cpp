// Combining 5 replicate slides of 50,000 elements each into a combined slide
// (read, check, average and write its 50,000 element rows), against a
// PostgreSQL COPY of the same 50,000 result rows into the same table on the
// same server, in the same run. Fails below its limit's share of COPY's
// rows per second.

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysislib/bench/Libpq.h"
#include "dialogs/Panelry.h"
#include "dialogs/bench/PanelryBench.h"
#include "dialogs/panelry/slidegroups/KivCombination.h"
#include "testing/Testing.h"

namespace {

using panelry_bench::Configure;
using panelry_bench::Seconds;
using panelry_bench::Sql;

constexpr int kElements = 50000;
constexpr int kRounds = 5;
// Measured over 3 runs: 0.41 to 0.45; the limit is a quarter below the worst.
constexpr double kLimit = 0.33;

bool Prepare() {
  if (!Configure()) return false;
  // Each replicate's rows together, as the element store writes a slide.
  std::string sql =
      "UPDATE cust01.tblMaxValues SET NumKivs = 5000;"
      "INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID, Probe1ID, Probe2ID, NumElements, TechnologyTypeID,"
      " CalibGeneGroupID, BiologicsStatusId) SELECT 3190 + s, '05K0' || (3190 + s), 3101, 3111, 3112, " +
      std::to_string(kElements) + ", 1, 0, 0 FROM generate_series(1, 5) s;";
  for (int s = 1; s <= 5; ++s)
    sql +=
        "INSERT INTO cust01.tblElement (KivID, Location, PlateID, PlateIndex, WellID, P2CalibSignal, Valid) SELECT " +
        std::to_string(3190 + s) + ", l, 4000 + (l - 1) / 384, 1, (l - 1) % 384 + 1, 1000 + l % 97 * " +
        std::to_string(s) + ", 1 FROM generate_series(1, " + std::to_string(kElements) + ") l;";
  return Sql(sql + "ANALYZE cust01.tblElement; ANALYZE cust01.tblKIV");
}

double CombineSeconds() {
  panelry::CKivCombiner combiner;
  combiner.SetSlides(12, {3191, 3192, 3193, 3194, 3195});
  const auto start = std::chrono::steady_clock::now();
  const int rc = combiner.Combine();
  const double s = Seconds(start);
  std::string rows;
  if (rc != panelry::kCombineOk || arrabel::testing::Psql("SELECT count(*) FROM cust01.tblElement WHERE KivID = " +
                                                              std::to_string(combiner.Result().NumericID),
                                                          &rows) != 0)
    return -1;
  return std::atoi(rows.c_str()) == kElements ? s : -1;
}

// The result rows of the combination as COPY text, into a slide of its own.
std::string CopyText() {
  std::string text;
  for (int l = 1; l <= kElements; ++l)
    text += "3199\t" + std::to_string(l) + "\t" + std::to_string(4000 + (l - 1) / 384) + "\t1\t" +
            std::to_string((l - 1) % 384 + 1) + "\t0\t0\t0\t0\t0\t0\t" + std::to_string(1000 + l % 97 * 3) +
            "\t\\N\t\\N\t0\t0\t1000\t" + std::to_string(l % 97) + "\n";
  return text;
}

double CopySeconds(PGconn* pg, const std::string& text) {
  using spotline::bench::Exec;
  const auto start = std::chrono::steady_clock::now();
  if (!Exec(pg, "BEGIN") || !Exec(pg, "DELETE FROM cust01.tblElement WHERE KivID = 3199") ||
      !Exec(pg,
            "COPY cust01.tblElement (KivId, Location, PlateID, PlateIndex, WellId, P1Signal, P1STB, P1Coverage, "
            "P2Signal, P2STB, P2Coverage, P2CalibSignal, DiffExpr, CalibDiffExpr, Type, Valid, Confidence, Variance) "
            "FROM STDIN",
            PGRES_COPY_IN) ||
      !spotline::bench::PutCopy(pg, text) || !Exec(pg, "COMMIT"))
    return -1;
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  return panelry_bench::Run(argc, argv, [] {
    int result = 1;
    PGconn* pg = spotline::bench::ConnectToTestDatabase();
    if (PQstatus(pg) == CONNECTION_OK && Prepare()) {
      const std::string text = CopyText();
      double copy = -1, combine = -1;
      if (!panelry_bench::BestOfRounds(
              kRounds, [&] { return CopySeconds(pg, text); }, CombineSeconds, copy, combine)) {
        std::printf("a run failed\n");
      } else {
        const double share = copy / combine;
        std::printf(
            "5 x %d elements combined: %.0f rows/s (%.3f s); COPY %.0f rows/s (%.3f s): %.2f of COPY (at least "
            "%.2f)\n",
            kElements, kElements / combine, combine, kElements / copy, copy, share, kLimit);
        result = arrabel::testing::AtLeast("slide group combination, share of COPY", share, kLimit) ? 0 : 1;
      }
    } else {
      std::printf("no COPY connection or no data: %s\n", PQerrorMessage(pg));
    }
    PQfinish(pg);
    return result;
  });
}
