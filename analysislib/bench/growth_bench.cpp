// How one slide's elements read as a laboratory's element table grows: the
// slides dialog's element query, the slide combination's join and the
// Navigator's slide group folder, on a customer database holding 1, then 20,
// then 100 slides of 50,000 elements (loaded with COPY, vacuumed and
// analysed, as the server's autovacuum would), each taking turns on one
// connection with the same statement on a customer database that holds its
// one slide alone. Fails when any of them takes longer than its limit times as
// long among 100 slides as alone.

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysislib/bench/Libpq.h"
#include "common/Shared.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace {

namespace odbc = platform::odbc;
using arrabel::testing::Psql;
using Clock = std::chrono::steady_clock;

constexpr int kElements = 50000;
constexpr int kPlates = (kElements + 383) / 384;
constexpr int kRounds = 15;
// Measured over 3 runs: 0.98 to 1.2; the limit is a quarter past the worst.
constexpr double kLimit = 1.5;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

struct Query {
  const char* name;
  std::string sql;
  int columns;
  int rows;
  // Runs timed together as one turn: a statement of a fraction of a
  // millisecond is timed over enough runs that a wake-up or a scheduler tick
  // does not decide its turn.
  int runs = 1;
};

// The windows' statements for slide 1 and the group that holds it.
const Query kQueries[] = {
    {"slides dialog's elements",
     "SELECT Location, Plate.Barcode PlateBarcode, PlateIndex, Element.wellID WellID, Gene.Name GeneName, Valid "
     "FROM &1.tblElement Element, &1.tblPlate Plate, &1.tblGene Gene, &1.tblWell Well WHERE Element.PlateID = "
     "Plate.NumericID AND Element.PlateID = Well.PlateID AND Element.WellID = Well.WellID AND Gene.NumericID (+)= "
     "Well.GeneID AND KivID = 1 ORDER BY Location",
     6, kElements},
    // The pairing of the combination, the slide with itself so that the
    // work is the same at every size.
    {"combination's join",
     "SELECT e0.Location, COALESCE(e0.PlateID, 0) AS PlateKey, COALESCE(e0.PlateIndex, 0) AS IndexKey, "
     "COALESCE(e0.WellID, 0) AS WellKey, CAST(COALESCE(e0.P2CalibSignal, 0) AS float) AS v0, "
     "CAST(COALESCE(e1.P2CalibSignal, 0) AS float) AS v1 FROM &1.tblElement e0 JOIN &1.tblElement e1 ON e1.KivID = "
     "1 AND e1.Location = e0.Location WHERE e0.KivID = 1 AND e0.Location <= " +
         std::to_string(kElements),
     6, kElements},
    {"Navigator's slide folder",
     "SELECT Kiv.NumericID, Kiv.Barcode, Batch.BatchTypeID, Probe1.Barcode, Probe1.Name,Probe2.Barcode, Probe2.Name, "
     "Batch.Barcode, Kiv.AnalyzeDate FROM &1.tblKivGroupDtls KivGroupDtls, &1.tblKiv Kiv, &1.tblBatch Batch, "
     "&1.tblProbe Probe1, &1.tblProbe Probe2 WHERE Kiv.BatchID = Batch.NumericID AND KivGroupDtls.KIVID = "
     "Kiv.NumericID AND Probe1.NumericID (+)= Kiv.Probe1ID AND Probe2.NumericID (+)= Kiv.Probe2ID AND "
     "KivGroupDtls.KivGroupID = 1",
     9, 1, 40},
};

// The plates, wells and genes of the slides' batch, and the group of slide 1.
bool LayOut(const std::string& schema) {
  const std::string s = schema + ".";
  const std::string plates = std::to_string(kPlates - 1);
  return Psql("INSERT INTO " + s + "tblBatch (NumericID, Barcode, BatchTypeID) VALUES (1, 'GROWTH01', 1);" +
              "INSERT INTO " + s + "tblProbe (NumericID, Barcode, Name) VALUES (101, 'PRB101', 'liver');" +
              "INSERT INTO " + s + "tblKivGroup (NumericID, Name) VALUES (1, 'growth');" + "INSERT INTO " + s +
              "tblKivGroupDtls (KivGroupID, KivID, KIVIndex) VALUES (1, 1, 1);" + "INSERT INTO " + s +
              "tblPlate (NumericID, Barcode, Name, NumWells, Tag) SELECT 4000 + p, 'GP' || (4000 + p), 'P', 384, 0 "
              "FROM generate_series(0, " +
              plates + ") p;" + "INSERT INTO " + s +
              "tblWell (PlateID, WellID, PlateRow, PlateCol, GeneID, Tag) SELECT 4000 + p, w, 'A', 1, CASE WHEN w % "
              "12 <> 0 THEN 5000 + w END, 0 FROM generate_series(0, " +
              plates + ") p, generate_series(1, 384) w;" + "INSERT INTO " + s +
              "tblGene (NumericID, Name) SELECT 5000 + w, 'Gene ' || w FROM generate_series(1, 384) w;") == 0;
}

// One slide's element rows as COPY text after their slide id.
std::vector<std::string> ElementLines() {
  std::vector<std::string> lines;
  lines.reserve(kElements);
  for (int l = 1; l <= kElements; ++l) {
    const int plate = (l - 1) / 384, well = (l - 1) % 384 + 1;
    const std::string n = std::to_string(l);
    lines.push_back("\t" + n + "\t" + std::to_string(4000 + plate) + "\t" + std::to_string(plate + 1) + "\t" +
                    std::to_string(well) + "\t" + std::to_string(1000 + l) + "\t" + std::to_string(l % 300) + "\t" +
                    std::to_string(l % 100) + "\t" + std::to_string(2000 + l) + "\t" + std::to_string(l % 200) + "\t" +
                    std::to_string(l % 90) + "\t" + std::to_string(3000 + l) + "\t" + std::to_string(l % 50 - 25) +
                    "\t" + std::to_string(l % 40 - 20) + "\t" + std::to_string(l % 4) + "\t1\t" + n + "\n");
  }
  return lines;
}

// Slides first..last of 50,000 elements each stored in schema, one COPY per
// slide, and the tables analysed afterwards.
bool Store(PGconn* pg, const std::string& schema, int first, int last, const std::vector<std::string>& lines) {
  if (Psql("INSERT INTO " + schema +
           ".tblKIV (NumericID, Barcode, BatchID, Probe1ID, NumElements) SELECT g, 'GR' || "
           "g, 1, 101, " +
           std::to_string(kElements) + " FROM generate_series(" + std::to_string(first) + ", " + std::to_string(last) +
           ") g") != 0)
    return false;
  const std::string copy = "COPY " + schema +
                           ".tblElement (KivId, Location, PlateID, PlateIndex, WellId, P1Signal, P1STB, P1Coverage, "
                           "P2Signal, P2STB, P2Coverage, P2CalibSignal, DiffExpr, CalibDiffExpr, Type, Valid, "
                           "Position) FROM STDIN";
  for (int slide = first; slide <= last; ++slide) {
    const std::string id = std::to_string(slide);
    std::string text;
    text.reserve(static_cast<std::size_t>(kElements) * 64);
    for (const std::string& line : lines) text += id + line;
    if (!spotline::bench::Exec(pg, copy.c_str(), PGRES_COPY_IN) || !spotline::bench::PutCopy(pg, text)) return false;
  }
  // The tables vacuumed as well as analysed before anything is timed, so
  // that autovacuum does not set the hint bits and visibility of the new
  // slides' rows while the turns run. (One statement each: VACUUM does not
  // run inside a transaction.)
  for (const char* table : {"tblElement", "tblWell", "tblPlate", "tblGene", "tblKIV", "tblKivGroupDtls"})
    if (Psql("VACUUM ANALYZE " + schema + "." + table) != 0) return false;
  return true;
}

// One run of a statement on a held connection, every row fetched into
// character-bound columns: its seconds, or -1 when it fails or gives another
// number of rows.
double RunOnce(SQLHDBC dbc, const Query& q, const std::string& database) {
  // In the server's language, translated before the clock (and once).
  const std::string sql = arrabel::testing::ServerText(shared::FormatSQL(q.sql, database));
  const auto start = Clock::now();
  odbc::Handle st = odbc::AllocStatement(dbc);
  if (!odbc::Succeeded(arrabel::testing::PlainExecDirect(st.get(), sql))) {
    std::printf("%s failed: %s\n", q.name, odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get()).c_str());
    return -1;
  }
  char cells[9][64];
  SQLLEN indicators[9];
  for (SQLUSMALLINT c = 0; c < q.columns; ++c)
    SQLBindCol(st.get(), c + 1, SQL_C_CHAR, cells[c], sizeof cells[c], &indicators[c]);
  int rows = 0;
  while (odbc::Succeeded(SQLFetch(st.get()))) ++rows;
  st.Reset();
  const double s = Seconds(start);
  if (rows != q.rows) {
    std::printf("%s gave %d rows instead of %d\n", q.name, rows, q.rows);
    return -1;
  }
  return s;
}

// One turn: the statement's runs one after the other, their seconds together.
double Run(SQLHDBC dbc, const Query& q, const std::string& database) {
  double total = 0;
  for (int run = 0; run < q.runs; ++run) {
    const double s = RunOnce(dbc, q, database);
    if (s < 0) return -1;
    total += s;
  }
  return total;
}

int Measure() {
  const auto begin = Clock::now();
  PGconn* pg = spotline::bench::ConnectToTestDatabase();
  if (PQstatus(pg) != CONNECTION_OK) {
    std::printf("no COPY connection: %s\n", PQerrorMessage(pg));
    PQfinish(pg);
    return 1;
  }
  const std::vector<std::string> lines = ElementLines();
  // Cust01 keeps its one slide; KIVStore grows.
  if (!LayOut("cust01") || !LayOut("kivstore") || !Store(pg, "cust01", 1, 1, lines)) {
    PQfinish(pg);
    return 1;
  }
  // Both sides on one connection: one server process, its caches and its
  // place on the processors shared, so that neither side is timed on a
  // session the other does not have.
  odbc::Handle connection = arrabel::testing::Connect();
  SQLHDBC alone = connection.get(), among = connection.get();
  std::vector<double> ratios;
  double loading = 0;
  int stored = 0;
  bool ok = true;
  for (const int size : {1, 20, 100}) {
    const auto load = Clock::now();
    if (!Store(pg, "kivstore", stored + 1, size, lines)) {
      ok = false;
      break;
    }
    loading += Seconds(load);
    stored = size;
    // The checkpoint of the slides just stored written, and no autovacuum or
    // other session busy, before the turns.
    if (!arrabel::testing::WaitForQuietServer()) {
      ok = false;
      break;
    }
    ratios.clear();
    for (const Query& q : kQueries) {
      // A first run of each, unmeasured, reads the tables into the server's cache.
      double a = -1, b = -1, ratio = -1;
      if (Run(alone, q, "Cust01") < 0 || Run(among, q, "KIVStore") < 0 ||
          !arrabel::testing::AlternatingRatio(
              kRounds, [&] { return Run(among, q, "KIVStore"); }, [&] { return Run(alone, q, "Cust01"); }, b, a,
              ratio)) {
        ok = false;
        break;
      }
      ratios.push_back(ratio);
      std::printf(
          "%3d slides stored: %-25s %8.2f ms, alone %8.2f ms: %.2f times (median turn of %d, %d run%s a turn)\n", size,
          q.name, b * 1e3 / q.runs, a * 1e3 / q.runs, ratio, kRounds, q.runs, q.runs == 1 ? "" : "s");
    }
    if (!ok) break;
  }
  PQfinish(pg);
  std::printf("loading 100 slides (5,000,000 elements) with COPY and analysing: %.1f s; the whole run %.1f s\n",
              loading, Seconds(begin));
  if (!ok) return 1;
  int result = 0;
  for (std::size_t i = 0; i < ratios.size(); ++i)
    if (!arrabel::testing::AtMost(std::string("the ") + kQueries[i].name + " among 100 slides, times alone", ratios[i],
                                  kLimit))
      result = 1;
  return result;
}

}  // namespace

int main(int, char** argv) {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  arrabel::testing::SetUpDatabase(argv[0]);
  const int result = Measure();
  arrabel::testing::TearDownDatabase();
  return result;
}
