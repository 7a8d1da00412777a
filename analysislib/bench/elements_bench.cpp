// The element adjustments' two bulk paths on a slide of 50,000 elements,
// each against the plainest way of doing the same on the same server:
// UpdateElements against a COPY of the same values into a temporary table
// followed by one UPDATE ... FROM (at least its limit's share of its rows per second), and
// RetrieveElements against a plain ODBC fetch loop of the same columns
// (within its limit times its time).

#include <libpq-fe.h>

#include <cstdio>
#include <string>

#include "analysislib/Elements.h"
#include "analysislib/bench/Libpq.h"
#include "analysislib/bench/Timing.h"
#include "common/Ledgerin.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace {

// Measured over 3 runs: 0.47 to 0.91; the limit is a quarter past the worst.
constexpr double kRetrieveLimit = 1.2;

// Measured over 3 runs: 0.72 to 1; the limit is a quarter below the worst.
constexpr double kUpdateShare = 0.57;

using spotline::bench::ConnectToTestDatabase;
using spotline::bench::Exec;
using spotline::bench::PutCopy;

namespace odbc = platform::odbc;

constexpr int kElements = 50000;
constexpr int kSlide = 2901, kCopySlide = 2902;

// The working map's computed values as COPY text.
std::string CopyText() {
  std::string text;
  for (const auto& [location, e] : elements::WorkingElementMap) {
    const bool nulls = e.DiffExpr == 0 || e.CalibDiffExpr == 0;
    text += std::to_string(location) + "\t" + std::to_string(e.P2CalibSignal) + "\t" +
            (nulls ? "\\N" : std::to_string(e.DiffExpr)) + "\t" + (nulls ? "\\N" : std::to_string(e.CalibDiffExpr)) +
            "\t" + std::to_string(e.Type) + "\n";
  }
  return text;
}

bool CopyAndUpdate(PGconn* pg, const std::string& text) {
  if (!Exec(pg, "BEGIN") ||
      !Exec(pg,
            "CREATE TEMP TABLE v (Loc integer, P2CalibSignal integer, DiffExpr integer, CalibDiffExpr integer,"
            " Type integer) ON COMMIT DROP") ||
      !Exec(pg, "COPY v FROM STDIN", PGRES_COPY_IN))
    return false;
  return PutCopy(pg, text) &&
         Exec(pg,
              "UPDATE cust01.tblElement SET P2CalibSignal = v.P2CalibSignal, DiffExpr = v.DiffExpr, CalibDiffExpr ="
              " v.CalibDiffExpr, Type = v.Type FROM v WHERE KivID = 2902 AND Location = v.Loc") &&
         Exec(pg, "COMMIT");
}

// The eight columns row by row, each read with SQLGetData.
bool FetchLoop(SQLHDBC dbc, long& rows) {
  odbc::Handle st = odbc::AllocStatement(dbc);
  if (!st || !odbc::Succeeded(arrabel::testing::PlainExecDirect(
                 st.get(),
                 "SELECT Location, P1Signal, P1STB, P1Coverage, P2Signal, P2STB, P2Coverage, Valid FROM "
                 "cust01.tblElement WHERE KivID = 2901")))
    return false;
  rows = 0;
  long sum = 0;
  for (;;) {
    const SQLRETURN rc = SQLFetch(st.get());
    if (rc == SQL_NO_DATA) break;
    if (!odbc::Succeeded(rc)) return false;
    for (SQLUSMALLINT c = 1; c <= 8; ++c) {
      SQLINTEGER v = 0;
      SQLLEN indicator = 0;
      if (!odbc::Succeeded(SQLGetData(st.get(), c, SQL_C_SLONG, &v, 0, &indicator))) return false;
      sum += v;
    }
    ++rows;
  }
  return sum != 0;
}

}  // namespace

int main(int, char** argv) {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  arrabel::testing::SetUpDatabase(argv[0]);
  const arrabel::testing::Server& server = arrabel::testing::TheServer();
  ledgerin::SetDatabaseAccount(server.user, "");
  int result = 1;
  PGconn* pg = ConnectToTestDatabase();
  const bool seeded =
      arrabel::testing::Psql(
          "INSERT INTO cust01.tblKIV (NumericID, Barcode) VALUES (2901, 'K2901'), (2902, 'K2902');"
          // Each slide's rows together, as the element store writes them.
          "INSERT INTO cust01.tblElement (KivID, Location, PlateID, WellID, P1Signal, P1STB, P1Coverage, P2Signal,"
          " P2STB, P2Coverage, Valid) SELECT 2901, l, 1, l % 384, 1000 + l * 7 % 5000, l % 60, l % 100, 2000 + l * 3"
          " % 7000, l % 50, l % 90, (l % 17 <> 0)::int FROM generate_series(1, 50000) l;"
          "INSERT INTO cust01.tblElement (KivID, Location, PlateID, WellID, P1Signal, P1STB, P1Coverage, P2Signal,"
          " P2STB, P2Coverage, Valid) SELECT 2902, Location, PlateID, WellID, P1Signal, P1STB, P1Coverage, P2Signal,"
          " P2STB, P2Coverage, Valid FROM cust01.tblElement WHERE KivID = 2901 ORDER BY Location;"
          "ANALYZE cust01.tblElement;") == 0;
  if (seeded && PQstatus(pg) == CONNECTION_OK && ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0) == 1 &&
      ledgerin::ConfigureLedgerin("Cust01", "01", "/data/cust01", nullptr) == 1) {
    elements::SKIVInfo info;
    info.NumericID = "2901";
    info.Barcode = "K2901";
    info.CalibMode = "User";
    info.CalibCoeff = "1.27";
    info.MinSTB = "2.5";
    info.MinCoverage = "40";
    bool ok = true;
    const double retrieve = spotline::bench::BestSeconds(3, [&] { ok = elements::RetrieveElements(info) == 1 && ok; });
    ok = ok && elements::WorkingElementMap.size() == kElements;
    elements::AdjustElements(info);
    const std::string text = CopyText();
    // Rounds taken in turns, so that both slides' pages age alike.
    double update = -1, copy = -1;
    for (int round = 0; round < 3; ++round) {
      const double u =
          spotline::bench::BestSeconds(1, [&] { ok = elements::UpdateElements(info, nullptr) == 1 && ok; });
      const double c = spotline::bench::BestSeconds(1, [&] { ok = CopyAndUpdate(pg, text) && ok; });
      if (update < 0 || u < update) update = u;
      if (copy < 0 || c < copy) copy = c;
    }
    odbc::Handle dbc = arrabel::testing::Connect();
    long rows = 0;
    const double fetch = spotline::bench::BestSeconds(3, [&] { ok = FetchLoop(dbc.get(), rows) && ok; });
    std::string same;
    arrabel::testing::Psql(
        "SELECT count(*) FROM cust01.tblElement a JOIN cust01.tblElement b ON a.Location = b.Location AND"
        " b.KivID = 2902 WHERE a.KivID = 2901 AND a.P2CalibSignal = b.P2CalibSignal AND a.Type = b.Type AND"
        " a.DiffExpr IS NOT DISTINCT FROM b.DiffExpr AND a.CalibDiffExpr IS NOT DISTINCT FROM b.CalibDiffExpr",
        &same);
    if (ok && rows == kElements && same.rfind("50000", 0) == 0 && update > 0 && retrieve > 0) {
      const double share = copy / update;
      const double times = retrieve / fetch;
      std::printf(
          "UpdateElements of 50,000 elements: %.0f rows/s; COPY and UPDATE ... FROM %.0f rows/s: %.2f of it"
          "\n",
          kElements / update, kElements / copy, share);
      std::printf("RetrieveElements: %.3f s; plain fetch loop %.3f s: %.2f times (at most 3)\n", retrieve, fetch,
                  times);
      const bool updateHolds =
          arrabel::testing::AtLeast("UpdateElements, share of COPY and UPDATE ... FROM", share, kUpdateShare);
      const bool retrieveHolds =
          arrabel::testing::AtMost("RetrieveElements, times a plain fetch loop", times, kRetrieveLimit);
      result = updateHolds && retrieveHolds ? 0 : 1;
    } else {
      std::printf("a pass failed (fetched %ld, equal rows %s)\n", rows, same.c_str());
    }
  } else {
    std::printf("no data or no COPY connection: %s\n", PQerrorMessage(pg));
  }
  PQfinish(pg);
  arrabel::testing::TearDownDatabase();
  return result;
}
