// Storing a slide of 50,000 elements in bulk mode, PDCOpenConnection to
// PDCCloseConnection, against a PostgreSQL COPY of the same 50,000 rows (17
// integer columns) into the same table on the same server. Fails below half
// of COPY's rows per second.

#include <libpq-fe.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "analysislib/Spotline.h"
#include "analysislib/bench/Libpq.h"
#include "analysislib/bench/Timing.h"
#include "common/Ledgerin.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace {

using spotline::bench::ConnectToTestDatabase;
using spotline::bench::Exec;
using spotline::bench::PutCopy;

constexpr int kElements = 50000;
constexpr int kStoreSlide = 2901, kCopySlide = 2902;

spotline::SElementValues Values(int location) {
  spotline::SElementValues v;
  v.KivID = kStoreSlide;
  v.P1Signal = 1000 + location;
  v.P1STB = location % 300;
  v.P1Coverage = location % 100;
  v.P2Signal = 2000 + location;
  v.P2STB = location % 200;
  v.P2Coverage = location % 90;
  v.P2CalibSignal = 3000 + location;
  v.DiffExpr = location % 50 - 25;
  v.CalibDiffExpr = location % 40 - 20;
  v.Type = location % 4;
  v.Valid = 1;
  return v;
}

bool Store() {
  if (!spotline::PDCOpenConnection(arrabel::testing::Dsn(), "Cust01", kStoreSlide) ||
      !spotline::ConstructKIV("BA2901") || !spotline::PrepareElementStmt())
    return false;
  bool ok = true;
  for (int i = 0; i < kElements && ok; ++i) {
    spotline::SElementValues v = Values(spotline::elements[i].Location);
    ok = spotline::UpdateElement(v, &spotline::elements[i]) == 1;
  }
  ok = spotline::CloseElementStmt() == 1 && ok;
  return spotline::PDCCloseConnection(ok ? 1 : 0) == 1 && ok;
}

// The same rows as COPY text, with the values the store writes.
std::string CopyText() {
  std::string text;
  for (int i = 0; i < kElements; ++i) {
    const spotline::SLayoutElement& e = spotline::elements[i];
    spotline::SElementValues v = Values(e.Location);
    const bool nulls = spotline::ClampElementValues(v);
    const std::string d = nulls ? "\\N" : std::to_string(v.DiffExpr),
                      c = nulls ? "\\N" : std::to_string(v.CalibDiffExpr);
    text += std::to_string(kCopySlide) + "\t" + std::to_string(e.Location) + "\t" + std::to_string(e.PlateNumericID) +
            "\t" + std::to_string(e.PlateIndex) + "\t" + std::to_string(e.Sample) + "\t" + std::to_string(v.P1Signal) +
            "\t" + std::to_string(v.P1STB) + "\t" + std::to_string(v.P1Coverage) + "\t" + std::to_string(v.P2Signal) +
            "\t" + std::to_string(v.P2STB) + "\t" + std::to_string(v.P2Coverage) + "\t" +
            std::to_string(v.P2CalibSignal) + "\t" + d + "\t" + c + "\t" + std::to_string(v.Type) + "\t" +
            std::to_string(v.Valid) + "\t" + std::to_string(e.Pixel) + "\n";
  }
  return text;
}

bool Copy(PGconn* pg, const std::string& text) {
  if (!Exec(pg, "BEGIN") || !Exec(pg, "DELETE FROM cust01.tblElement WHERE KivID = 2902") ||
      !Exec(pg,
            "COPY cust01.tblElement (KivId, Location, PlateID, PlateIndex, WellId, P1Signal, P1STB, P1Coverage, "
            "P2Signal, P2STB, P2Coverage, P2CalibSignal, DiffExpr, CalibDiffExpr, Type, Valid, Position) FROM STDIN",
            PGRES_COPY_IN))
    return false;
  return PutCopy(pg, text) && Exec(pg, "COMMIT");
}

}  // namespace

int main(int, char** argv) {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  arrabel::testing::SetUpDatabase(argv[0]);
  const arrabel::testing::Server& server = arrabel::testing::TheServer();
  ledgerin::SetDatabaseAccount(server.user, "");
  int result = 1;
  if (arrabel::testing::Psql(
          "INSERT INTO cust01.tblBatch (NumericID, Barcode) VALUES (2901, 'BA2901');"
          "INSERT INTO cust01.tblPlate (NumericID, Barcode) SELECT n, 'PB' || n FROM generate_series(2901, 2904) n;"
          "INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID) SELECT 2901, n - 2900, n"
          " FROM generate_series(2901, 2904) n;"
          "INSERT INTO cust01.tblKIV (NumericID, BatchID) VALUES (2901, 2901), (2902, 2901);") == 0) {
    const auto layout = platform::TempDirectory() / "spotline-bench.pix";
    {
      std::ofstream out(layout);
      out << "[Parameters]\nColPrintSpacingMicrons=300\n#\n";
      for (int i = 1; i <= kElements; ++i)
        out << i << " " << (i % 4 + 1) << " PB" << (2901 + i % 4) << " " << (i % 384 + 1) << " C " << (i % 24 + 1)
            << "\n";
    }
    int spacing = 0;
    PGconn* pg = ConnectToTestDatabase();
    if (spotline::ReadPixFile_2(layout.string(), spotline::elements, spacing) == 0 && PQstatus(pg) == CONNECTION_OK) {
      const std::string text = CopyText();
      bool ok = true;
      const double store = spotline::bench::BestSeconds(3, [&] { ok = Store() && ok; });
      const double copy = spotline::bench::BestSeconds(3, [&] { ok = Copy(pg, text) && ok; });
      std::string count;
      arrabel::testing::Psql("SELECT count(*) FROM cust01.tblElement WHERE KivID IN (2901, 2902)", &count);
      if (ok && count.rfind("100000", 0) == 0 && copy > 0) {
        const double share = copy / store;
        std::printf("50,000 elements in bulk mode: %.0f rows/s; COPY %.0f rows/s: %.2f of COPY (at least 0.5)\n",
                    kElements / store, kElements / copy, share);
        result = share >= 0.5 ? 0 : 1;
      } else {
        std::printf("storing or copying failed (rows: %s)\n", count.c_str());
      }
    } else {
      std::printf("no layout or no COPY connection: %s\n", PQerrorMessage(pg));
    }
    PQfinish(pg);
  }
  arrabel::testing::TearDownDatabase();
  return result;
}
