// Whole runs against plain ODBC doing the same work. The sequence object on
// 5,000 tblSequence and 50,000 tblSeqString rows: its export against plain
// bound fetches writing the same bytes, its import against the
// same prepared inserts executed once per row from memory in one
// transaction (the per-row execution being the floor). The
// import/export object on a slide group of two slides of 50,000 elements
// each: exportDB against plain bound fetches writing the rows of the
// slides' tables, importFile into another customer database
// against the per-row inserts of the same rows. The targets are
// emptied before every pass, outside its time. Medians of rounds that take
// turns at going first.

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "importexport/Porticle.h"
#include "importexport/bench/PlainOdbc.h"
#include "importexport/porticle/Catalogue.h"
#include "importexport/porticle/Logs.h"
#include "importexport/porticle/Sequence.h"
#include "importexport/porticle/State.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/CustomerDatabase.h"
#include "testing/Testing.h"

namespace {

namespace au = platform::automation;
using namespace porticle_bench;
using porticle::CatalogueTable;

// The strings are spread ten to a sequence: rows 0 to 49,999 give sequence numbers 1 to 5,000,
// which is kSequences. The two constants have to change together, and so does the figure of 55,000
// in the reports.
constexpr int kStrings = 50000;
constexpr int kSequences = 5000;
constexpr int kElements = 50000;
// Load writes this id, and those of kSlides, as literals in its SQL, so a change here has to be
// made there too.
constexpr int kGroup = 12;
constexpr int kSlides[] = {101, 102};
constexpr char kStoreId[] = "02KIVStore";

std::string Temp(const char* name) {
  return (platform::TempDirectory() / name).string();
}

// Loads the customer database that the imports write into, then fills the sequence tables and the
// slide group from which the exports read.
bool Load() {
  std::string out;
  if (arrabel::testing::LoadCustomerDatabase("Cust02", &out) != 0) {
    std::fprintf(stderr, "Cust02: %s\n", out.c_str());
    return false;
  }
  // The ids are negative, which is how ClearSequences finds these rows again. String row 5 belongs
  // to sequence -1 at index 6, and its text is CACGTTGCA twelve times over, 108 characters.
  const std::string sequences =
      "INSERT INTO kivsequence.tblSequence (NumericID, Notes, PValue, Direction, Tag) SELECT -i, 'clone ' || i, i / "
      "8.0, CASE WHEN i % 2 = 0 THEN 'FWD' ELSE 'REV' END, 1 FROM generate_series(1, " +
      std::to_string(kSequences) +
      ") i;"
      "INSERT INTO kivsequence.tblSeqString (SequenceID, StringIndex, StringText, Tag) SELECT -(i / 10 + 1), i % 10 + "
      "1, repeat(substr('ACGT', i % 4 + 1, 1) || 'ACGTTGCA', 12), 1 FROM generate_series(0, " +
      std::to_string(kStrings - 1) + ") i;";
  // The element insert crosses 50,000 numbers with the two slides, giving 100,000 rows. P2Signal
  // is NULL in every tenth, so NULL fields pass through both ways of working.
  const std::string slides =
      "INSERT INTO cust01.tblBatch (NumericID, Barcode, Name, Tag, BatchTypeID) VALUES (7, 'B0000007', 'b', 0, 3);"
      "INSERT INTO cust01.tblProbe (NumericID, Barcode, Name, Tag) VALUES (11, 'P0000011', 'one', 0), (12, "
      "'P0000012', 'two', 0);"
      "INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID, Probe1ID, Probe2ID, NumElements, FabDate, Class, "
      "Notes, Tag) SELECT k, 'K0000' || k, 7, 11, 12, " +
      std::to_string(kElements) +
      ", '2026-03-05 10:20:30', 1, 'big', 0 FROM (VALUES (101), (102)) s(k);"
      "INSERT INTO cust01.tblKivGroup (NumericID, Name, Tag) VALUES (12, 'series', 0);"
      "INSERT INTO cust01.tblKivGroupDtls (KivGroupID, KivID, KIVIndex, Units, Tag) VALUES (12, 101, 1, 'h', 0), "
      "(12, 102, 2, 'h', 0);"
      "INSERT INTO kivproduction.tblKIVProdInfo (NumericID, CustomerID, Barcode, Name, CurState, Deadline, Done, "
      "Tag, Quality, Location) SELECT k, '01', 'K0000' || k, 'slide', 3, '2026-04-01 12:00:00', 0, 5, 7, 9 FROM "
      "(VALUES (101), (102)) s(k);"
      "INSERT INTO cust01.tblElement (KivID, Location, PlateID, PlateIndex, WellID, P1Signal, P1STB, P1Coverage, "
      "P2Signal, P2CalibSignal, P2STB, P2Coverage, DiffExpr, CalibDiffExpr, Valid, Type, Tag, Position) SELECT k, "
      "i, i / 384 + 1, i % 4, i % 384, i * 7, i % 300, i % 100, CASE WHEN i % 10 <> 0 THEN i * 3 END, i * 2, i % "
      "200, i % 90, i % 1000 - 500, i % 900 - 450, i % 2, i % 3, i % 5, i FROM generate_series(1, " +
      std::to_string(kElements) +
      ") i, (VALUES (101), (102)) s(k);"
      "ANALYZE cust01.tblElement; ANALYZE kivsequence.tblSeqString;";
  return Sql(sequences + slides);
}

// --- Sequences ---

bool ClearSequences() {
  // This also removes the rows that Load wrote, since their ids are negative. The exports and the
  // fetch into memory therefore have to be done before the first import pass.
  return Sql(
      "DELETE FROM kivsequence.tblSequence WHERE NumericID <= 0; DELETE FROM kivsequence.tblSeqString WHERE "
      "SequenceID <= 0");
}

// Gives an initialised object, or an empty pointer when creating or initialising it fails. Mode 0
// is used for exporting and 1 for importing. One object serves all rounds, so its setup stays
// outside the measured time.
au::ComPtr<porticle::ISequence> SequenceObject(short mode, const std::string& path) {
  au::ComPtr<porticle::ISequence> s;
  if (au::FAILED(au::CoCreateInstance(au::MakeGuid(porticle::kSequenceClassId), au::CLSCTX_INPROC_SERVER, &s)))
    return {};
  s->put_SequenceFile(path);
  short status = 0;
  s->initialize(arrabel::testing::Dsn(), arrabel::testing::TheServer().user, "", mode, &status);
  return status ? s : au::ComPtr<porticle::ISequence>();
}

// The rows are deleted before the clock starts. The status begins at 0, so a call that leaves it
// unset counts as a failure and gives -1.
double SequenceRun(porticle::ISequence* s, bool import) {
  if (import && !ClearSequences()) return -1;
  const auto start = std::chrono::steady_clock::now();
  short status = 0;
  import ? s->importFile(&status) : s->exportFile(&status);
  const double seconds = Seconds(start);
  if (!status) std::fprintf(stderr, "sequence run: %s\n", porticle::ErrorLog::GetText().c_str());
  return status ? seconds : -1;
}

double PlainSequenceExport(SQLHDBC dbc) {
  const auto start = std::chrono::steady_clock::now();
  porticle::DbTableSequence sequences;
  porticle::DbTableSeqString strings;
  FILE* f = std::fopen(Temp("plain.seq").c_str(), "wb");
  // The file starts with the magic number, followed by the sequences and then the strings. Measure
  // compares the result with the object's file byte for byte, so this order must hold.
  PutInt(f, static_cast<std::int32_t>(porticle::kSequenceFileMagic));
  bool ok = true;
  // The casts give both pointers one type, without which the braced list could not be looped over.
  for (const porticle::SequenceTable* t :
       {static_cast<porticle::SequenceTable*>(&sequences), static_cast<porticle::SequenceTable*>(&strings)})
    ok = ok && PlainTable(dbc, t->spec().select, t->spec().columns, t->spec().tag, porticle::kSequenceDatabase, f);
  // The error flag has to be read before the file is closed. A failed table skips the remaining
  // ones but still reaches this point, so the file is closed either way.
  ok = ok && !std::ferror(f);
  std::fclose(f);
  return ok ? Seconds(start) : -1;
}

// Empties the tables outside the measured time, just as the object's import does, then inserts
// rows that are already in memory. A false from the inner function reports a failed table.
double PlainSequenceImport(SQLHDBC dbc, porticle::SequenceTable& sequences, porticle::SequenceTable& strings) {
  if (!ClearSequences()) return -1;
  return CommittedSeconds(dbc, [&] {
    for (porticle::SequenceTable* t : {&sequences, &strings})
      if (!PlainInsertTable(dbc, t->spec().insert, t->spec().columns, *t, porticle::kSequenceDatabase)) return false;
    return true;
  });
}

// --- The slide group ---

bool ClearTarget() {
  // The production tables are shared between customers, so only the rows of customer 03, the
  // importing site, are deleted there. The rows of site 01 are the source of the exports and must
  // stay.
  std::string sql;
  for (const char* table : {"tblKIV", "tblElement", "tblBatch", "tblBatchType", "tblProbe", "tblProbeType",
                            "tblKivGroup", "tblKivGroupDtls", "tblGene", "tblGeneGroup", "tblGeneGroupDtls"})
    sql += std::string("DELETE FROM cust02.") + table + ";";
  return Sql(sql +
             "DELETE FROM kivproduction.tblKIVProdInfo WHERE CustomerID = '03'; "
             "DELETE FROM kivproduction.tblKIVProcessing WHERE CustomerID = '03'; "
             "DELETE FROM kivproduction.tblBatchProdInfo WHERE CustomerID = '03'; "
             "DELETE FROM kivproduction.tblBatchProcessing WHERE CustomerID = '03'");
}

// The group's tables and each slide's four, as the runs fetch them.
std::vector<std::unique_ptr<CatalogueTable>> GroupTables(const std::string& site) {
  // Two tables for the group and four for each of the two slides make ten. The production tables
  // are chosen by the customer id of the site, the others by a key code.
  std::vector<std::unique_ptr<CatalogueTable>> t;
  t.push_back(std::make_unique<porticle::DbTableKivGroup>(kGroup, porticle::kArrayGroupCode, false));
  t.push_back(std::make_unique<porticle::DbTableKivGroupDtls>(kGroup, porticle::kArrayGroupCode, false));
  for (int slide : kSlides) {
    t.push_back(std::make_unique<porticle::DbTableKIV>(slide, porticle::kArrayCode, false));
    t.push_back(std::make_unique<porticle::DbTableElement>(slide, porticle::kArrayCode, false));
    t.push_back(std::make_unique<porticle::DbTableKIVProdInfo>(slide, site, false));
    t.push_back(std::make_unique<porticle::DbTableKIVProcessing>(slide, site, false));
  }
  return t;
}

// Production tables live in a database of their own; all others belong to the customer's database.
// The plain passes choose the database for each table with this.
bool InCustomerDatabase(const CatalogueTable& t) {
  return !t.spec().production;
}

// Makes a fresh object for every pass, with the paths set before it is initialised. Exports and
// imports use the same file name, so an import reads what the last export wrote. An empty pointer
// means failure.
au::ComPtr<porticle::IPorticleO> TransferObject(bool read, const std::string& site, const std::string& database) {
  au::ComPtr<porticle::IPorticleO> o;
  if (au::FAILED(au::CoCreateInstance(au::MakeGuid(porticle::kPorticleClassId), au::CLSCTX_INPROC_SERVER, &o)))
    return {};
  o->put_importExportPathAndFile(Temp("group.exp"));
  o->put_parPath(Temp("") + "/");
  o->put_pixPath(Temp("") + "/");
  std::int16_t status = 0;
  o->initialize(site, arrabel::testing::Dsn(), database, arrabel::testing::TheServer().user, "", kStoreId,
                au::Variant(std::int64_t{0}), read ? 1 : 0, &status);
  if (!status) std::fprintf(stderr, "initialize: %s\n", porticle::ErrorLog::GetText().c_str());
  return status ? o : au::ComPtr<porticle::IPorticleO>();
}

double GroupExport() {
  auto o = TransferObject(false, "01", "Cust01");
  if (!o) return -1;
  // The group is added before the clock starts, so only exportDB itself is timed.
  o->addKIVGroupID(kGroup, "series");
  const auto start = std::chrono::steady_clock::now();
  std::int16_t status = 0;
  o->exportDB(&status);
  const double seconds = Seconds(start);
  if (!status) std::fprintf(stderr, "exportDB: %s\n", porticle::ErrorLog::GetText().c_str());
  return status ? seconds : -1;
}

double PlainGroupExport(SQLHDBC dbc) {
  const auto start = std::chrono::steady_clock::now();
  // A customer table takes this name when it is constructed, so it has to be set before
  // GroupTables is called.
  porticle::Module().currentDatabaseName = "Cust01";
  const auto tables = GroupTables("01");
  FILE* f = std::fopen(Temp("group.plain").c_str(), "wb");
  bool ok = true;
  for (const auto& t : tables)
    ok = ok && PlainTable(dbc, *t, InCustomerDatabase(*t) ? "Cust01" : porticle::kProductionDatabase, f);
  ok = ok && !std::ferror(f);
  std::fclose(f);
  return ok ? Seconds(start) : -1;
}

// Emptying the target, creating the object and selecting the group all come before the clock,
// which leaves importFile alone in the measured time.
double GroupImport() {
  if (!ClearTarget()) return -1;
  auto o = TransferObject(true, "03", "Cust02");
  if (!o || o->selectKIVGroup(kGroup) != au::S_OK) return -1;
  const auto start = std::chrono::steady_clock::now();
  std::int16_t status = 0;
  o->importFile(&status);
  const double seconds = Seconds(start);
  if (!status) std::fprintf(stderr, "importFile: %s\n", porticle::ErrorLog::GetText().c_str());
  return status ? seconds : -1;
}

// The same fetched rows are inserted in every round, customer tables into Cust02 and production
// tables into their shared database.
double PlainGroupImport(SQLHDBC dbc, std::vector<std::unique_ptr<CatalogueTable>>& rows) {
  if (!ClearTarget()) return -1;
  return CommittedSeconds(dbc, [&] {
    for (auto& t : rows)
      if (!PlainInsertTable(dbc, *t, InCustomerDatabase(*t) ? "Cust02" : porticle::kProductionDatabase)) return false;
    return true;
  });
}

// Measured over 3 runs: 1.1 to 1.2; the limit is a quarter past the worst.
constexpr double kSequenceExportLimit = 1.5;
// Measured over 3 runs: 0.97 to 1.3; the limit is a quarter past the worst.
constexpr double kSequenceImportLimit = 1.6;
// Measured over 3 runs: 1.2 to 1.3; the limit is a quarter past the worst.
constexpr double kExportDbLimit = 1.6;
// Measured over 3 runs: 0.74 to 1.1; the limit is a quarter past the worst.
constexpr double kImportFileLimit = 1.4;

// The outcome of one comparison: two times in seconds, and the highest ratio of the first to the
// second that still passes.
struct Result {
  const char* what;
  double object;
  double plain;
  double limit;
};

// A run of 0.6 s against a plain 0.5 s gives 1.20, which holds under a limit of 1.5.
bool Report(const Result& r) {
  const double ratio = r.object / r.plain;
  std::printf("%s: object %.3f s, plain %.3f s: %.2f times\n", r.what, r.object, r.plain, ratio);
  return arrabel::testing::AtMost(std::string(r.what) + ", times the plain way", ratio, r.limit);
}

// The order of the four comparisons matters: each import reads the file left by the export before
// it, and the sequence import deletes the rows that the sequence export reads. A failed pass ends
// the run, while a ratio over its limit only makes the final result 1.
int Measure() {
  if (!Load()) return 1;
  odbc::Handle reader = Connect(), writer = Connect();
  if (!reader || !writer) {
    std::printf("no connection\n");
    return 1;
  }
  bool within = true;
  double object = 0, plain = 0;

  auto exporter = SequenceObject(0, Temp("object.seq"));
  if (!exporter || !arrabel::testing::AlternatingMedians(
                       5, [&] { return SequenceRun(exporter.Get(), false); },
                       [&] { return PlainSequenceExport(reader.get()); }, object, plain)) {
    std::printf("the sequence export passes failed\n");
    return 1;
  }
  // Equal bytes show that both passes did the same work; without that the ratio would mean
  // nothing.
  if (ReadAll(Temp("object.seq")) != ReadAll(Temp("plain.seq"))) {
    std::printf("the sequence file differs from the plain loop's bytes\n");
    return 1;
  }
  // Report stands on the left of the operator so that it still runs after an earlier comparison
  // has failed.
  within = Report({"sequence export of 55,000 rows", object, plain, kSequenceExportLimit}) && within;

  porticle::DbTableSequence sequences;
  porticle::DbTableSeqString strings;
  // The rows are taken into memory now because the first import pass deletes them. The numbers are
  // the column counts of the two tables.
  if (!sequences.fetch(reader.get(), 5) || !strings.fetch(reader.get(), 4)) return 1;
  auto importer = SequenceObject(1, Temp("object.seq"));
  if (!importer || !arrabel::testing::AlternatingMedians(
                       3, [&] { return SequenceRun(importer.Get(), true); },
                       [&] { return PlainSequenceImport(writer.get(), sequences, strings); }, object, plain)) {
    std::printf("the sequence import passes failed\n");
    return 1;
  }
  within = Report({"sequence import of 55,000 rows", object, plain, kSequenceImportLimit}) && within;

  if (!arrabel::testing::AlternatingMedians(
          5, [&] { return GroupExport(); }, [&] { return PlainGroupExport(reader.get()); }, object, plain)) {
    std::printf("the group export passes failed\n");
    return 1;
  }
  within = Report({"exportDB of a group of two slides of 50,000 elements", object, plain, kExportDbLimit}) && within;

  // The plain insert's rows, as fetched at the exporting site, with the
  // importing site's customer id.
  porticle::Module().currentDatabaseName = "Cust01";
  // Built for site 01, under which Load stored the production rows. The fetch below is given 03,
  // the customer id by which ClearTarget finds the inserted rows.
  auto rows = GroupTables("01");
  if (!FetchForImport(reader.get(), rows, "03")) return 1;
  if (!arrabel::testing::AlternatingMedians(
          3, [&] { return GroupImport(); }, [&] { return PlainGroupImport(writer.get(), rows); }, object, plain)) {
    std::printf("the group import passes failed\n");
    return 1;
  }
  within = Report({"importFile of the group", object, plain, kImportFileLimit}) && within;
  return within ? 0 : 1;
}

}  // namespace

int main(int, char** argv) {
  return porticle_bench::BenchMain(argv[0], Measure);
}
