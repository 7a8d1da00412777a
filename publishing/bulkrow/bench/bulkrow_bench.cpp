// The bulk export of 2 batches of 2 slides of 50,000 elements (tblElement
// holding 40 slides), to its completion box, against in the same run:
//   (a) its SELECTs as COPY (...) TO STDOUT on a libpq connection, with
//       memoized nested loops off so that such a plan shows there too: the
//       export must reach its share of COPY's rows per second;
//   (b) a plain ODBC fetch loop of the same SELECTs (translated before its
//       clock) into bound columns, each on a connection of the driver
//       manager's own: the export may take its limit times that.
// Each is the median of the turns' own ratios, the export and the other two
// taking turns at going first.
// The plain fetch alone against COPY is printed too: the floor the driver
// sets for any ODBC reader.

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysislib/bench/Libpq.h"
#include "common/Shared.h"
#include "dialogs/bench/PanelryBench.h"
#include "dialogs/tests/support/Modal.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "publishing/Bulkrow.h"
#include "testing/Bench.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace odbc = platform::odbc;
namespace fs = std::filesystem;

namespace {

using panelry_bench::Seconds;
using panelry_bench::Sql;

constexpr int kSlidesStored = 40;
constexpr int kElements = 50000;
constexpr int kRounds = 9;
// Measured over 3 runs: 0.62 to 0.67; the limit is a quarter below the worst.
constexpr double kMinCopyShare = 0.49;
// Measured over 3 runs: 1.1 to 1.2; the limit is a quarter past the worst.
constexpr double kMaxPlainRatio = 1.6;

fs::path DataRoot() {
  return platform::ArrabelRoot() / "bench-data";
}

bool Prepare() {
  ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
  if (ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0) != 1) return false;
  ledgerin::ConfigureLedgerin("Cust01", "XY", DataRoot().string(), nullptr);
  fs::create_directories(DataRoot() / "Transfer");
  const std::string n = std::to_string(kElements);
  // 500 plates of 100 wells, a gene in every well but one in fifty, half
  // the genes with a type-1 sequence and a third with a type-2 one; 20
  // batches of 2 slides over the same plates, each slide with every well.
  return Sql(
      "INSERT INTO Cust01.tblBatchType (NumericID, Name) VALUES (1, 'Bench type');"
      "INSERT INTO Cust01.tblBatch (NumericID, Barcode, BatchTypeID, NumKIVs) SELECT b, 'BB' || b, 1, 2 FROM "
      "generate_series(1, 20) b;"
      "INSERT INTO Cust01.tblBatchDtls (BatchID, PlateID, PlateIndex) SELECT b, p, p FROM generate_series(1, 20) "
      "b, generate_series(1, 500) p;"
      "INSERT INTO Cust01.tblPlate (NumericID, Barcode, Class) SELECT p, 'PL' || p, p % 7 FROM "
      "generate_series(1, 500) p;"
      "INSERT INTO Cust01.tblWell (PlateID, WellID, GeneID, PCRStateID, PlateRow, PlateCol) SELECT p, w, CASE "
      "WHEN w % 50 <> 0 THEN 1 + ((p - 1) * 100 + w) % 10000 END, w % 4, chr(65 + (w - 1) / 10), (w - 1) % 10 + 1 "
      "FROM generate_series(1, 500) p, generate_series(1, 100) w;"
      "INSERT INTO Cust01.tblGene (NumericID, Name, CloneID, Locus, DataSource) SELECT g, 'Gene ' || g, 'CL' || g,"
      " 'LOC' || g, 'gb:pri' FROM generate_series(1, 10000) g;"
      "INSERT INTO Cust01.tblSequenceHit (GeneID, Type, HitID, ExternalID, Name, EValue) SELECT g, 1, 'H' || g, "
      "'NM_' || g, 'hit ' || g, 0.001 FROM generate_series(1, 10000, 2) g;"
      "INSERT INTO Cust01.tblSequenceHit (GeneID, Type, HitID, ExternalID, Name, EValue) SELECT g, 2, 'E' || g, "
      "'EST' || g, 'est ' || g, 2 FROM generate_series(1, 10000, 3) g;"
      "INSERT INTO Cust01.tblProbe (NumericID, Barcode, Name, FluorescentLabel) VALUES (1, 'P1', 'One', 'Cy3'), "
      "(2, 'P2', 'Two', 'Cy5');"
      "INSERT INTO Cust01.tblKIV (NumericID, Barcode, Name, BatchID, Probe1ID, Probe2ID, NumElements) SELECT k, "
      "'K' || k, 'Slide ' || k, (k + 1) / 2, 1, 2, " +
      n + " FROM generate_series(1, " + std::to_string(kSlidesStored) +
      ") k;"
      "INSERT INTO Cust01.tblElement (KivID, Location, PlateID, WellID, P1Signal, P2Signal, P2CalibSignal, Type, "
      "Valid) SELECT k, l, (l - 1) / 100 + 1, (l - 1) % 100 + 1, l % 60000, (l * 7) % 60000, (l * 3) % 60000, l "
      "% 4, l % 2 FROM generate_series(1, " +
      std::to_string(kSlidesStored) + ") k, generate_series(1, " + n +
      ") l;"
      "ANALYZE Cust01.tblElement; ANALYZE Cust01.tblWell; ANALYZE Cust01.tblPlate; ANALYZE Cust01.tblGene;"
      "ANALYZE Cust01.tblSequenceHit; ANALYZE Cust01.tblBatchDtls");
}

// The export's SELECTs that read more than a row or two: per batch its
// external hits, its transcripts and its first slide's elements, per slide
// both channels' intensities and abundances.
std::vector<std::string> ExportSelects() {
  std::vector<std::string> selects;
  for (int batch : {1, 2}) {
    const std::string b = std::to_string(batch);
    selects.push_back(
        "SELECT DISTINCT Hit.HitID, Hit.Name FROM &1.tblSequenceHit Hit, &1.tblWell Well, &1.tblBatchDtls BD WHERE "
        "Well.PlateID = BD.PlateID AND Well.GeneID =  Hit.GeneID AND BD.BatchID = " +
        b + " AND Type = 1 AND HitID is not null ORDER BY Hit.HitID, Hit.Name");
    selects.push_back(
        "SELECT DISTINCT Gene.NumericID, Gene.Name, Gene.CloneID, Gene.QuorvaneCloneID, Gene.Locus, Gene.DataSource, "
        "Gene.ReferenceId, Seq.HitID, Seq.Name, Seq.Type, Seq.ExternalID, Seq.Evalue FROM &1.tblWell "
        "Well,&1.tblBatchDtls BD,&1.tblGene Gene,&1.tblSequenceHit Seq WHERE (Seq.GeneID (+)= Gene.NumericID) AND "
        "Well.GeneID = Gene.NumericID AND Well.PlateID = BD.PlateID AND BD.BatchID = " +
        b + " ORDER BY Gene.NumericID, Seq.HitID");
    selects.push_back(
        "SELECT Element.Location, Well.GeneID, Well.PlateID, Well.PlateRow, Well.PlateCol, Sequence.ExternalID, "
        "Plate.Class FROM &1.tblElement Element, &1.tblPlate Plate, &1.tblWell Well, &1.tblSequenceHit Sequence  WHERE "
        "Sequence.GeneID (+)= Well.GeneID AND Element.KivID = " +
        std::to_string(batch * 2 - 1) +
        " AND Element.WellID = Well.WellID AND Element.PlateID = Well.PlateID AND Plate.NumericID = Well.PlateID AND "
        "(Sequence.Type = 1 or Sequence.Type is null) ORDER BY Element.Location");
  }
  for (int slide = 1; slide <= 4; ++slide) {
    const std::string k = std::to_string(slide);
    for (const char* signal : {"P1Signal", "P2Signal"})
      selects.push_back(std::string("SELECT Element.Location, Element.") + signal +
                        ", Well.GeneID FROM &1.tblElement Element, &1.tblWell Well WHERE Element.KivID = " + k +
                        " AND Element.WellID = Well.WellID AND Element.PlateID = Well.PlateID ORDER BY "
                        "Element.Location");
    for (const char* signal : {"P1Signal", "P2CalibSignal"})
      selects.push_back(std::string("SELECT Element.Location, Element.") + signal +
                        ", Element.Type, Well.GeneID, Element.Valid, Plate.Class, Well.PCRStateID, SEQ.ExternalID FROM "
                        "&1.tblElement Element, &1.tblWell Well, &1.tblPlate Plate, &1.tblSequenceHit SEQ WHERE "
                        "Element.KivID = " +
                        k +
                        " AND Element.WellID = Well.WellID AND Element.PlateID = Well.PlateID AND Plate.NumericID = "
                        "Well.PlateID AND SEQ.GeneID (+)= Well.GeneID AND (SEQ.Type = 1 or SEQ.Type is null)  ORDER BY "
                        "Element.Location");
  }
  return selects;
}

long long rowsRead = 0;

double ExportSeconds() {
  arrabel::testing::BoxScript boxes;
  boxes.Expect("The BULKROW files were generated in the directory");
  static int run = 0;
  bool acted = false;
  panelry_test::OnNextModal([&acted](platform::ui::Dialog& d) {
    acted = arrabel::testing::TypeOver(d, 1000, "Bench set " + std::to_string(++run)) &&
            arrabel::testing::ClickOn(d, platform::IDOK);
    // A refused hand leaves the dialog up: Escape, so that the pass fails instead of hanging.
    if (!acted && d.isVisible()) arrabel::testing::PressKey(d, Qt::Key_Escape);
  });
  const auto start = std::chrono::steady_clock::now();
  const long result = bulkrow::ExportBULKROW("( 1, 2, 3, 4 )");
  const double s = Seconds(start);
  fs::remove_all(DataRoot() / "Transfer");
  fs::create_directories(DataRoot() / "Transfer");
  return acted && result == 1 && boxes.Shown().size() == 1 ? s : -1;
}

// Every SELECT on a connection of its own, columns bound as text.
double PlainSeconds() {
  // The export's statements in the server's language, before the clock.
  static const std::vector<std::string> selects = [] {
    std::vector<std::string> texts;
    for (const std::string& sql : ExportSelects())
      texts.push_back(arrabel::testing::ServerText(shared::FormatSQL(sql, "Cust01")));
    return texts;
  }();
  const auto start = std::chrono::steady_clock::now();
  long long rows = 0;
  for (const std::string& sql : selects) {
    const auto dbc = panelry_bench::BaselineConnection();
    if (!dbc) return -1;
    const arrabel::testing::PlainStatement st(dbc->get());
    if (!SQL_SUCCEEDED(arrabel::testing::PlainExecDirect(st.get(), sql))) return -1;
    SQLSMALLINT columns = 0;
    SQLNumResultCols(st.get(), &columns);
    std::vector<std::vector<char>> cells(static_cast<std::size_t>(columns), std::vector<char>(256));
    std::vector<SQLLEN> indicators(static_cast<std::size_t>(columns));
    for (SQLUSMALLINT c = 0; c < columns; ++c)
      SQLBindCol(st.get(), c + 1, SQL_C_CHAR, cells[c].data(), 256, &indicators[c]);
    while (SQL_SUCCEEDED(SQLFetch(st.get()))) ++rows;
  }
  rowsRead = rows;
  return Seconds(start);
}

double CopySeconds(PGconn* pg) {
  // The COPY statements in the server's language, before the clock.
  std::vector<std::string> copies;
  for (const std::string& sql : ExportSelects()) {
    const std::string text = arrabel::testing::ServerText(shared::FormatSQL(sql, "Cust01"));
    if (text.empty()) return -1;
    copies.push_back("COPY (" + text + ") TO STDOUT");
  }
  const auto start = std::chrono::steady_clock::now();
  long long rows = 0;
  for (const std::string& copy : copies) {
    PGresult* r = PQexec(pg, copy.c_str());
    const bool started = PQresultStatus(r) == PGRES_COPY_OUT;
    PQclear(r);
    if (!started) return -1;
    char* line = nullptr;
    int got = 0;
    while ((got = PQgetCopyData(pg, &line, 0)) > 0) {
      ++rows;
      PQfreemem(line);
    }
    while ((r = PQgetResult(pg))) PQclear(r);
    if (got != -1) return -1;
  }
  return rows == rowsRead ? Seconds(start) : -1;
}

int Measure() {
  if (!Prepare()) return 1;
  PGconn* pg = spotline::bench::ConnectToTestDatabase();
  if (PQstatus(pg) != CONNECTION_OK || !spotline::bench::Exec(pg, "SET enable_memoize = off")) {
    std::printf("libpq: %s", PQerrorMessage(pg));
    PQfinish(pg);
    return 1;
  }
  // The fresh tables' pages flushed and analysed before any turn is timed.
  if (!arrabel::testing::WaitForQuietServer()) {
    PQfinish(pg);
    return arrabel::testing::Skipped("the test server stayed busy");
  }
  // COPY follows the plain fetch within its pass, whose row count it checks;
  // its share is each turn's COPY over that turn's export.
  std::vector<double> exports, copies;
  double exportMedian = -1, plainMedian = -1, plainRatio = -1;
  const bool ran = arrabel::testing::AlternatingRatio(
      kRounds,
      [&] {
        const double e = ExportSeconds();
        exports.push_back(e);
        return e;
      },
      [&] {
        const double p = PlainSeconds();
        const double c = p < 0 ? -1 : CopySeconds(pg);
        copies.push_back(c);
        return c < 0 ? -1 : p;
      },
      exportMedian, plainMedian, plainRatio);
  PQfinish(pg);
  if (!ran) {
    std::printf("a pass failed (export %.3f, copy %.3f)\n", exports.empty() ? 0 : exports.back(),
                copies.empty() ? 0 : copies.back());
    return 1;
  }
  std::vector<double> copyShares, copyToPlain;
  for (std::size_t i = 0; i < exports.size(); ++i) copyShares.push_back(copies[i] / exports[i]);
  const double copyShare = arrabel::testing::Median(copyShares);
  const double copyMedian = arrabel::testing::Median(copies);
  std::printf("%lld rows over %d alternating turns (medians): export %.3f s, plain fetch %.3f s, COPY %.3f s\n",
              rowsRead, kRounds, exportMedian, plainMedian, copyMedian);
  std::printf("export rows/s %.2f of COPY's (at least %.2f); export %.2f times the plain fetch (at most %.2f)\n",
              copyShare, kMinCopyShare, plainRatio, kMaxPlainRatio);
  std::printf("floor: the plain fetch reaches %.2f of COPY's rows per second\n", copyMedian / plainMedian);
  const bool copyHolds =
      arrabel::testing::AtLeast("bulk row export, share of COPY's rows per second", copyShare, kMinCopyShare);
  const bool plainHolds = arrabel::testing::AtMost("bulk row export, times a plain fetch", plainRatio, kMaxPlainRatio);
  return copyHolds && plainHolds ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  return panelry_bench::Run(argc, argv, Measure);
}
