// The array object on a slide of 100,000 elements with its production rows,
// against plain ODBC doing the same work: its fetch and write against a loop
// fetching the same four selects into bound buffers of the catalogue's types
// and writing the same bytes (limit 1.5), and its read and insert into
// another customer database, existence checks included, against the same
// prepared inserts executed once per row from memory in one transaction
// (limit 1.3, the per-row execution being the floor). Medians of rounds that
// take turns at going first.

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "importexport/porticle/Catalogue.h"
#include "importexport/porticle/Directory.h"
#include "importexport/porticle/Logs.h"
#include "importexport/porticle/Objects.h"
#include "importexport/porticle/State.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/CustomerDatabase.h"
#include "testing/Testing.h"

namespace {

namespace odbc = platform::odbc;
using porticle::CatalogueTable;
using porticle::ColumnType;

constexpr int kRows = 100000;
constexpr int kSlide = 101;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool Sql(const std::string& sql) {
  std::string out;
  if (arrabel::testing::Psql(sql, &out) == 0) return true;
  std::fprintf(stderr, "%s: %s\n", sql.c_str(), out.c_str());
  return false;
}

bool Load() {
  std::string out;
  if (arrabel::testing::LoadCustomerDatabase("Cust02", &out) != 0) {
    std::fprintf(stderr, "Cust02: %s\n", out.c_str());
    return false;
  }
  const std::string csv = (platform::TempDirectory() / "slide.csv").string();
  {
    std::ofstream f(csv);
    for (int i = 1; i <= kRows; ++i) {
      f << kSlide << ',' << i << ',' << (i / 384 + 1) << ',' << (i % 4) << ',' << (i % 384) << ',' << i * 7 << ','
        << (i % 300) << ',' << (i % 100) << ',';
      if (i % 10) f << i * 3;
      f << ',' << i * 2 << ',' << (i % 200) << ',' << (i % 90) << ',' << (i % 1000 - 500) << ',' << (i % 900 - 450)
        << ',' << (i % 2) << ',' << (i % 3) << ',' << (i % 5) << ',' << i << '\n';
    }
  }
  return Sql("INSERT INTO cust01.tblBatch (NumericID, Barcode, Name, Tag, BatchTypeID) VALUES (7, 'B0000007', 'b', "
             "0, 3);"
             "INSERT INTO cust01.tblProbe (NumericID, Barcode, Name, Tag) VALUES (11, 'P0000011', 'one', 0), "
             "(12, 'P0000012', 'two', 0);"
             "INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID, Probe1ID, Probe2ID, NumElements, FabDate, "
             "Class, Notes, Tag) VALUES (101, 'K0000101', 7, 11, 12, 100000, '2026-03-05 10:20:30', 1, 'big', 0);"
             "INSERT INTO kivproduction.tblKIVProdInfo (NumericID, CustomerID, Barcode, Name, CurState, Deadline, "
             "Done, Tag, Quality, Location) VALUES (101, '01', 'K0000101', 'slide', 3, '2026-04-01 12:00:00', 0, 5, "
             "7, 9);"
             "INSERT INTO kivproduction.tblKIVProcessing (NumericID, CustomerID, AttributeID, Value) VALUES "
             "(101, '01', 1, 'one'), (101, '01', 2, 'two')") &&
         Sql("\\copy cust01.tblElement (KivID, Location, PlateID, PlateIndex, WellID, P1Signal, P1STB, P1Coverage, "
             "P2Signal, P2CalibSignal, P2STB, P2Coverage, DiffExpr, CalibDiffExpr, Valid, Type, Tag, Position) FROM '" +
             csv + "' WITH (FORMAT csv)") &&
         Sql("ANALYZE cust01.tblElement");
}

bool ClearTarget() {
  return Sql("DELETE FROM cust02.tblKIV; DELETE FROM cust02.tblElement; "
             "DELETE FROM kivproduction.tblKIVProdInfo WHERE CustomerID = '03'; "
             "DELETE FROM kivproduction.tblKIVProcessing WHERE CustomerID = '03'");
}

odbc::Handle Connect() {
  odbc::Handle dbc = odbc::AllocConnection();
  if (!odbc::Succeeded(odbc::DriverConnect(dbc.get(), arrabel::testing::ConnectString()))) return {};
  return dbc;
}

const std::string& ObjectFile() {
  static const std::string path = (platform::TempDirectory() / "slide.kivo").string();
  return path;
}

const std::string& PlainFile() {
  static const std::string path = (platform::TempDirectory() / "slide.plain").string();
  return path;
}

// The slide's four tables in the record's order, made at the exporting site.
std::vector<std::unique_ptr<CatalogueTable>> SlideTables(const std::string& site) {
  std::vector<std::unique_ptr<CatalogueTable>> t;
  t.push_back(std::make_unique<porticle::DbTableKIV>(kSlide, porticle::kArrayCode, false));
  t.push_back(std::make_unique<porticle::DbTableElement>(kSlide, porticle::kArrayCode, false));
  t.push_back(std::make_unique<porticle::DbTableKIVProdInfo>(kSlide, site, false));
  t.push_back(std::make_unique<porticle::DbTableKIVProcessing>(kSlide, site, false));
  return t;
}

double ObjectFetchAndWrite(SQLHDBC dbc) {
  const auto start = std::chrono::steady_clock::now();
  porticle::Module().currentDatabaseName = "Cust01";
  porticle::CObCatalog batches(4), probes(3), groups(7), pars(8);
  porticle::KIVObject slide(dbc, kSlide, "01", batches, probes, groups, pars);
  FILE* f = std::fopen(ObjectFile().c_str(), "wb");
  const bool ok = slide.fetch(true, true) && slide.serialize(f, false);
  std::fclose(f);
  if (!ok) std::fprintf(stderr, "object fetch: %s\n", porticle::ErrorLog::GetText().c_str());
  return ok ? Seconds(start) : -1;
}

void Put(FILE* f, const void* bytes, std::size_t n) {
  std::fwrite(bytes, 1, n, f);
}
void PutInt(FILE* f, std::int32_t v) {
  std::fwrite(&v, 4, 1, f);
}

// One select into bound buffers of the catalogue's types, written as its
// table record.
bool PlainTable(SQLHDBC dbc, const CatalogueTable& table, const std::string& database, FILE* f) {
  odbc::Handle s = odbc::AllocStatement(dbc);
  if (!odbc::Succeeded(odbc::ExecDirect(s.get(), "use " + database))) return false;
  SQLFreeStmt(s.get(), SQL_CLOSE);
  if (!odbc::Succeeded(odbc::ExecDirect(s.get(), table.selectText()))) return false;
  const auto& columns = table.spec().columns;
  const std::size_t n = columns.size();
  std::vector<std::vector<char>> buffers(n);
  std::vector<SQLLEN> lengths(n);
  for (std::size_t i = 0; i < n; ++i) {
    const bool text = porticle::IsText(columns[i].type);
    buffers[i].assign(text ? 4 * columns[i].size + 1 : 16, 0);
    SQLBindCol(s.get(), static_cast<SQLUSMALLINT>(i + 1), porticle::BindCType(columns[i].type), buffers[i].data(),
               static_cast<SQLLEN>(buffers[i].size()), &lengths[i]);
  }
  // Rows are counted as they come; the count is written before them.
  std::string rows;
  std::int32_t count = 0;
  const auto fields = static_cast<std::int32_t>(n);
  while (odbc::Succeeded(SQLFetch(s.get()))) {
    rows.append("DBR ", 4);
    rows.append(reinterpret_cast<const char*>(&fields), 4);
    for (std::size_t i = 0; i < n; ++i) {
      std::int32_t length = lengths[i] == SQL_NULL_DATA ? -1 : static_cast<std::int32_t>(lengths[i]);
      const ColumnType type = columns[i].type;
      if (length >= 0 && !porticle::IsText(type)) length = porticle::ValueWidth(type);
      const bool padded = type == ColumnType::FixedText && length >= 0 && length < static_cast<int>(columns[i].size);
      const std::int32_t written = padded ? static_cast<std::int32_t>(columns[i].size) : length;
      rows.append("FDB ", 4);
      rows.append(reinterpret_cast<const char*>(&written), 4);
      if (length > 0) rows.append(buffers[i].data(), static_cast<std::size_t>(length));
      if (padded) rows.append(static_cast<std::size_t>(written - length), ' ');
    }
    ++count;
  }
  Put(f, table.spec().tag, 4);
  PutInt(f, count);
  Put(f, rows.data(), rows.size());
  return true;
}

double PlainFetchAndWrite(SQLHDBC dbc) {
  const auto start = std::chrono::steady_clock::now();
  porticle::Module().currentDatabaseName = "Cust01";
  const auto tables = SlideTables("01");
  FILE* f = std::fopen(PlainFile().c_str(), "wb");
  Put(f, "KIVO", 4);
  PutInt(f, kSlide);
  PutInt(f, 1);
  PutInt(f, 1);
  bool ok = true;
  for (std::size_t t = 0; t < tables.size() && ok; ++t)
    ok = PlainTable(dbc, *tables[t], t < 2 ? "Cust01" : porticle::kProductionDatabase, f);
  // The handles: the batch, the two samples, no gene group, the par file.
  for (std::int32_t v : {1, 0, 2, 0, 1, 0, 1, 0}) PutInt(f, v);
  ok = ok && !std::ferror(f);
  std::fclose(f);
  return ok ? Seconds(start) : -1;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

double ObjectReadAndInsert(SQLHDBC dbc) {
  if (!ClearTarget()) return -1;
  const auto start = std::chrono::steady_clock::now();
  porticle::Module().currentDatabaseName = "Cust02";
  porticle::fileSiteCode() = "01";
  porticle::CObCatalog batches(4), probes(3), groups(7), pars(8);
  batches.append(porticle::SObHdr(7, "B0000007", false));
  probes.append(porticle::SObHdr(11, "P0000011", false));
  probes.append(porticle::SObHdr(12, "P0000012", false));
  pars.append(porticle::SObHdr(kSlide, "K0000101", false));
  porticle::KIVObject slide(dbc, "03", batches, probes, groups, pars, false);
  porticle::GeneResolutionObject context(odbc::SharedEnvironment(), dbc);
  FILE* f = std::fopen(ObjectFile().c_str(), "rb");
  std::fseek(f, 4, SEEK_SET);
  const bool ok = slide.serialize(f, true) && slide.insert(&context);
  std::fclose(f);
  const double seconds = Seconds(start);
  if (!ok) std::fprintf(stderr, "object insert: %s\n", porticle::ErrorLog::GetText().c_str());
  return ok ? seconds : -1;
}

// The rows of one table from memory, bound once to buffers of the
// catalogue's types and executed row by row.
bool PlainInsertTable(SQLHDBC dbc, CatalogueTable& rows, const std::string& database) {
  odbc::Handle s = odbc::AllocStatement(dbc);
  if (!odbc::Succeeded(odbc::ExecDirect(s.get(), "use " + database))) return false;
  SQLFreeStmt(s.get(), SQL_CLOSE);
  if (!odbc::Succeeded(odbc::Prepare(s.get(), rows.spec().insert))) return false;
  const auto& columns = rows.spec().columns;
  const std::size_t n = columns.size();
  std::vector<std::vector<char>> buffers(n);
  std::vector<SQLLEN> lengths(n);
  for (std::size_t i = 0; i < n; ++i) {
    const ColumnType type = columns[i].type;
    const bool text = porticle::IsText(type);
    buffers[i].assign(text ? 4 * columns[i].size + 1 : 16, 0);
    SQLBindParameter(s.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, porticle::BindCType(type),
                     porticle::BindSqlType(type), text ? columns[i].size : type == ColumnType::Timestamp ? 23 : 0,
                     type == ColumnType::Timestamp ? 3 : 0, buffers[i].data(), static_cast<SQLLEN>(buffers[i].size()),
                     &lengths[i]);
  }
  for (int r = 0; r < rows.rowCount(); ++r) {
    porticle::DbRow* row = rows.row(r);
    for (std::size_t i = 0; i < n; ++i) {
      porticle::FieldDataBase* f = row->field(static_cast<std::int32_t>(i));
      if (f->isNull()) {
        lengths[i] = SQL_NULL_DATA;
        continue;
      }
      std::int32_t length = f->length();
      if (columns[i].type == ColumnType::FixedText)
        while (length > 0 && f->data()[length - 1] == ' ') --length;
      std::memcpy(buffers[i].data(), f->data(), static_cast<std::size_t>(length));
      lengths[i] = length;
    }
    if (!odbc::Succeeded(SQLExecute(s.get()))) {
      std::fprintf(stderr, "plain insert: %s\n", odbc::DescribeDiagnostics(SQL_HANDLE_STMT, s.get()).c_str());
      return false;
    }
  }
  return true;
}

double PlainInsert(SQLHDBC dbc, std::vector<std::unique_ptr<CatalogueTable>>& rows) {
  if (!ClearTarget()) return -1;
  const auto start = std::chrono::steady_clock::now();
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
  bool ok = true;
  for (std::size_t t = 0; t < rows.size() && ok; ++t)
    ok = PlainInsertTable(dbc, *rows[t], t < 2 ? "Cust02" : porticle::kProductionDatabase);
  const double seconds = Seconds(start);
  SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
  return ok ? seconds : -1;
}

int Measure() {
  if (!Load()) return 1;
  porticle::Module().storeSiteCode = "02";
  odbc::Handle reader = Connect(), writer = Connect();
  if (!reader || !writer) {
    std::printf("no connection\n");
    return 1;
  }
  double object = 0, plain = 0;
  if (!arrabel::testing::AlternatingMedians(
          5, [&] { return ObjectFetchAndWrite(reader.get()); }, [&] { return PlainFetchAndWrite(reader.get()); },
          object, plain)) {
    std::printf("the fetch passes failed\n");
    return 1;
  }
  if (ReadAll(ObjectFile()) != ReadAll(PlainFile())) {
    std::printf("the object's record differs from the plain loop's bytes\n");
    return 1;
  }
  const double fetchRatio = object / plain;
  std::printf("fetch and write of a slide of %d elements: object %.3f s, plain bound loop %.3f s: %.2f times "
              "(at most 1.5)\n",
              kRows, object, plain, fetchRatio);

  // The plain insert's rows, as fetched at the exporting site, with the
  // importing site's customer id.
  porticle::Module().currentDatabaseName = "Cust01";
  auto rows = SlideTables("01");
  for (std::size_t t = 0; t < rows.size(); ++t) {
    if (!rows[t]->fetch(reader.get(), static_cast<std::int16_t>(rows[t]->columnCount()))) return 1;
    if (t >= 2)
      for (int r = 0; r < rows[t]->rowCount(); ++r) std::memcpy(rows[t]->row(r)->field(1)->data(), "03", 2);
  }
  double inserted = 0, floor = 0;
  if (!arrabel::testing::AlternatingMedians(
          3, [&] { return ObjectReadAndInsert(writer.get()); }, [&] { return PlainInsert(writer.get(), rows); },
          inserted, floor)) {
    std::printf("the insert passes failed\n");
    return 1;
  }
  const double insertRatio = inserted / floor;
  std::printf("read and insert of the slide: object %.3f s, prepared inserts per row %.3f s: %.2f times "
              "(at most 1.3)\n",
              inserted, floor, insertRatio);
  return fetchRatio <= 1.5 && insertRatio <= 1.3 ? 0 : 1;
}

}  // namespace

int main(int, char** argv) {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  std::setlocale(LC_NUMERIC, "C");
  setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  arrabel::testing::SetUpDatabase(argv[0]);
  const int result = Measure();
  arrabel::testing::TearDownDatabase();
  return result;
}
