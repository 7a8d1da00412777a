// The record layer on 100,000 element rows against plain ODBC doing the same
// work: a table's fetch and write against a loop fetching the same select
// into bound buffers of the same types and writing the same bytes, and its read and insert against the same prepared
// insert executed once per row from memory in one transaction (the per-row execution being the floor). Best of a few
// rounds, the two passes of a round one after the other.

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "importexport/porticle/Logs.h"
#include "importexport/porticle/Records.h"
#include "importexport/porticle/State.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace {

// Measured over 3 runs: 0.98 to 1.1; the limit is a quarter past the worst.
constexpr double kInsertLimit = 1.4;

// Measured over 3 runs: 0.98 to 1.1; the limit is a quarter past the worst.
constexpr double kFetchLimit = 1.4;

namespace odbc = platform::odbc;
using porticle::Column;
using porticle::ColumnType;

// Both fetch passes compare the rows they saw with this count and return -1 on any other number,
// so a partial load cannot show up as a fast run.
constexpr int kRows = 100000;
// The column order is shared by kInsert, ElementColumns and the CSV of Load, and fields are
// matched by position throughout. The filter KivID = 1 takes in every row that Load writes.
constexpr char kSelect[] =
    "SELECT WellID, Location, PlateID, PlateIndex, KivID, P1Signal, P1STB, P1Coverage, P2Signal, P2STB, P2Coverage, "
    "P2CalibSignal, DiffExpr, CalibDiffExpr, Type, Valid, Position, Tag, Confidence, Variance FROM tblElement "
    "WHERE KivID = 1";
// Twenty markers in the order of kSelect, so a fetched row can be bound to the insert without
// rearranging it.
constexpr char kInsert[] =
    "INSERT INTO tblElement (WellID, Location, PlateID, PlateIndex, KivID, P1Signal, P1STB, P1Coverage, P2Signal, "
    "P2STB, P2Coverage, P2CalibSignal, DiffExpr, CalibDiffExpr, Type, Valid, Position, Tag, Confidence, Variance) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// One type for each selected column, by position: eleven of 16 bits and nine of 32 bits, which
// makes 58 bytes of values in a row without NULLs. A type out of place would bind the wrong width
// in the plain passes as well as in the table.
std::vector<Column> ElementColumns() {
  const ColumnType i16 = ColumnType::Int16, i32 = ColumnType::Int32;
  std::vector<Column> c;
  for (ColumnType t :
       {i16, i32, i32, i16, i32, i32, i16, i16, i32, i16, i16, i32, i16, i16, i16, i16, i32, i16, i32, i32})
    c.push_back({t, 0});
  return c;
}

// A table whose preInsert does no lookup or delete of its own, so the timed insert has no
// statements from that hook which the plain loop lacks.
class ElementTable : public porticle::DbTable {
 public:
  // The database is a parameter because the same table is fetched from Cust01 and inserted into
  // KIVStore.
  explicit ElementTable(const std::string& database)
      : DbTable("TELE", ElementColumns(), kSelect, kInsert, database, false) {}
  int preInsert(porticle::GeneResolutionObject*) override { return 0; }
  bool bindParameters(SQLHSTMT s, porticle::DbRow* row) override {
    return bindColumns(s, row, "Bind params failed for tblElement.");
  }
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool Sql(const std::string& sql) {
  std::string out;
  if (arrabel::testing::Psql(sql, &out) == 0) return true;
  std::fprintf(stderr, "%s: %s\n", sql.c_str(), out.c_str());
  return false;
}

// Writes kRows lines whose values follow from the row number. Row 400 gets WellID 16 (400 % 384),
// Location 400, PlateID 2 (400 / 384 + 1) and PlateIndex 0. The values for 16-bit columns are all
// kept small by a modulus, so none overflows.
bool Load() {
  const std::string csv = (platform::TempDirectory() / "elements.csv").string();
  {
    // The inner block closes the stream, which flushes the last rows to disk before psql opens the
    // file.
    std::ofstream out(csv);
    for (int i = 1; i <= kRows; ++i) {
      out << (i % 384) << ',' << i << ',' << (i / 384 + 1) << ',' << (i % 4) << ",1," << i * 7 << ',' << (i % 300)
          << ',' << (i % 100) << ',' << i * 3 << ',' << (i % 200) << ',' << (i % 90) << ',' << i * 2 << ','
          << (i % 1000 - 500) << ',' << (i % 900 - 450) << ',' << (i % 3) << ',' << (i % 2) << ',';
      // Every tenth row leaves Position empty, which CSV format loads as NULL. That gives 10,000
      // rows that take the NULL branch of both passes.
      if (i % 10) out << i;
      out << ',' << (i % 5) << ',' << (i % 17) << ',' << (i % 23) << '\n';
    }
  }
  // The backslash form of copy reads the file on the client side, so the server needs no access to
  // it. ANALYZE then gives the planner statistics for the newly filled table.
  return Sql("\\copy cust01.tblElement (WellID, Location, PlateID, PlateIndex, KivID, P1Signal, P1STB, P1Coverage, "
             "P2Signal, P2STB, P2Coverage, P2CalibSignal, DiffExpr, CalibDiffExpr, Type, Valid, Position, Tag, "
             "Confidence, Variance) FROM '" +
             csv + "' WITH (FORMAT csv)") &&
         Sql("ANALYZE cust01.tblElement");
}

// An empty handle stands for a failed connection; Measure tests for it before any pass runs.
odbc::Handle Connect(bool autocommit) {
  odbc::Handle dbc = odbc::AllocConnection();
  if (!odbc::Succeeded(odbc::DriverConnect(dbc.get(), arrabel::testing::ConnectString()))) return {};
  // With autocommit off, all the inserts of a pass share one transaction, which the pass then
  // rolls back.
  if (!autocommit)
    SQLSetConnectAttr(dbc.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  return dbc;
}

// The table's fetch pass leaves its file here, and both the read pass and the in-memory rows of
// Measure are later read from it.
const std::string& FilePath() {
  static const std::string path = (platform::TempDirectory() / "elements.table").string();
  return path;
}

// The clock covers building the table, the fetch, the write and the closing of the file, so
// buffered bytes are paid for inside the measured time. A failure gives -1 instead of a time.
double TableFetchAndWrite(SQLHDBC dbc) {
  const auto start = std::chrono::steady_clock::now();
  ElementTable table("Cust01");
  FILE* f = std::fopen(FilePath().c_str(), "wb");
  // The last argument of serialize gives the direction: false writes, true reads.
  const bool ok = table.fetch(dbc, 20) && table.rowCount() == kRows && table.serialize(f, false);
  std::fclose(f);
  if (!ok) std::fprintf(stderr, "table fetch: %s\n", porticle::ErrorLog::GetText().c_str());
  return ok ? Seconds(start) : -1;
}

// The same select into bound buffers, the same bytes written.
double PlainFetchAndWrite(SQLHDBC dbc) {
  // The texts are prepared once and ahead of the clock, so this preparation never counts against
  // the plain loop.
  static const std::string use = arrabel::testing::ServerText("use Cust01"),
                           select = arrabel::testing::ServerText(kSelect);
  const auto start = std::chrono::steady_clock::now();
  const std::vector<Column> columns = ElementColumns();
  odbc::Handle s = odbc::AllocStatement(dbc);
  if (!odbc::Succeeded(arrabel::testing::PlainExecDirect(s.get(), use)) ||
      !odbc::Succeeded(arrabel::testing::PlainExecDirect(s.get(), select)))
    return -1;
  // Every column gets a 32-bit slot. A 16-bit column fills only the first two bytes of its slot,
  // and the write below takes the same two bytes.
  std::int32_t values[20];
  SQLLEN lengths[20];
  // The columns are bound once, and each SQLFetch then overwrites these same buffers, so a row has
  // to be written out before the next fetch.
  for (int i = 0; i < 20; ++i)
    SQLBindCol(s.get(), static_cast<SQLUSMALLINT>(i + 1),
               columns[static_cast<std::size_t>(i)].type == ColumnType::Int16 ? SQL_C_SSHORT : SQL_C_SLONG, &values[i],
               sizeof values[i], &lengths[i]);
  FILE* f = std::fopen((FilePath() + ".plain").c_str(), "wb");
  const std::int32_t count = kRows, fields = 20;
  // The layout is a four-byte tag and the row count, then for each row a tag, the field count and
  // its fields, each with a tag, a length and the value. A row without NULLs takes 4 + 4 + 20 * 8
  // + 58 = 226 bytes.
  std::fwrite("TELE", 1, 4, f);
  std::fwrite(&count, 4, 1, f);
  int rows = 0;
  while (odbc::Succeeded(SQLFetch(s.get()))) {
    std::fwrite("DBR ", 1, 4, f);
    std::fwrite(&fields, 4, 1, f);
    for (int i = 0; i < 20; ++i) {
      const std::int32_t width = columns[static_cast<std::size_t>(i)].type == ColumnType::Int16 ? 2 : 4;
      // A NULL is written as length -1 with no value bytes after it.
      const std::int32_t length = lengths[i] == SQL_NULL_DATA ? -1 : width;
      std::fwrite("FDB ", 1, 4, f);
      std::fwrite(&length, 4, 1, f);
      if (length > 0) std::fwrite(&values[i], 1, static_cast<std::size_t>(width), f);
    }
    ++rows;
  }
  // The fetch loop ends in the same way on the last row and on an error, so the row count tells
  // them apart. It also confirms the count already written in the header.
  const bool ok = !std::ferror(f) && rows == kRows;
  std::fclose(f);
  return ok ? Seconds(start) : -1;
}

// Reads the table's file and inserts it into the store's empty element table.
double TableReadAndInsert(SQLHDBC dbc) {
  const auto start = std::chrono::steady_clock::now();
  ElementTable table("KIVStore");
  FILE* f = std::fopen(FilePath().c_str(), "rb");
  // Reading starts after the four tag bytes, at the row count.
  std::fseek(f, 4, SEEK_SET);
  bool ok = table.serialize(f, true) && table.rowCount() == kRows && table.insert(dbc, nullptr);
  std::fclose(f);
  // The time is taken before the rollback, so undoing the rows is not measured.
  const double seconds = Seconds(start);
  if (!ok) std::fprintf(stderr, "table insert: %s\n", porticle::ErrorLog::GetText().c_str());
  // Rolling back, also after a failure, leaves the table empty for the next pass.
  SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
  return ok ? seconds : -1;
}

// The same rows from memory through the same prepared insert, once per row.
double PlainInsert(SQLHDBC dbc, const std::vector<std::int32_t>& data, const std::vector<SQLLEN>& nulls) {
  static const std::string use = arrabel::testing::ServerText("use KIVStore"),
                           insert = arrabel::testing::ServerText(kInsert);
  const auto start = std::chrono::steady_clock::now();
  const std::vector<Column> columns = ElementColumns();
  odbc::Handle s = odbc::AllocStatement(dbc);
  if (!odbc::Succeeded(arrabel::testing::PlainExecDirect(s.get(), use))) return -1;
  if (!odbc::Succeeded(arrabel::testing::PlainPrepare(s.get(), insert))) return -1;
  // Both arrays are filled for every row, while each parameter is bound to just one of them by its
  // type, so the row loop needs no test of the type.
  std::int32_t values[20];
  std::int16_t shorts[20];
  SQLLEN lengths[20];
  for (int i = 0; i < 20; ++i) {
    const bool small = columns[static_cast<std::size_t>(i)].type == ColumnType::Int16;
    // The parameters are bound by address once; each SQLExecute reads whatever the arrays hold at
    // that moment.
    SQLBindParameter(s.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, small ? SQL_C_SSHORT : SQL_C_SLONG,
                     small ? SQL_SMALLINT : SQL_INTEGER, 0, 0, small ? static_cast<void*>(&shorts[i]) : &values[i], 0,
                     &lengths[i]);
  }
  bool ok = true;
  for (int r = 0; r < kRows && ok; ++r) {
    for (int i = 0; i < 20; ++i) {
      // Rows lie one after the other, twenty values each: field 3 of row 2 is at 2 * 20 + 3 = 43.
      const std::size_t k = static_cast<std::size_t>(r) * 20 + static_cast<std::size_t>(i);
      values[i] = data[k];
      shorts[i] = static_cast<std::int16_t>(data[k]);
      // The entry is SQL_NULL_DATA or 0. For fixed-width integers only the NULL mark matters, so 0
      // serves as the length of any value.
      lengths[i] = nulls[k];
    }
    ok = odbc::Succeeded(SQLExecute(s.get()));
  }
  const double seconds = Seconds(start);
  SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
  return ok ? seconds : -1;
}

// The fetch comparison has to come first, since its table pass writes the file that the insert
// comparison reads. Any failed step ends the run with 1.
int Measure() {
  if (!Load()) return 1;
  porticle::Module().currentDatabaseName = "Cust01";
  odbc::Handle reader = Connect(true), writer = Connect(false);
  if (!reader || !writer) {
    std::printf("no connection\n");
    return 1;
  }
  double table = 0, plain = 0;
  // The two results come back in the order of the two passes: here the plain loop is first, in the
  // insert comparison below the table is.
  if (!arrabel::testing::BestOfRounds(
          5, [&] { return PlainFetchAndWrite(reader.get()); }, [&] { return TableFetchAndWrite(reader.get()); }, plain,
          table)) {
    std::printf("the fetch passes failed\n");
    return 1;
  }
  const double fetchRatio = table / plain;
  std::printf("fetch and write of %d rows: table %.3f s, plain bound loop %.3f s: %.2f times\n", kRows, table, plain,
              fetchRatio);

  // The plain insert's rows, as the plain fetch wrote them.
  ElementTable rows("KIVStore");
  {
    FILE* f = std::fopen(FilePath().c_str(), "rb");
    std::fseek(f, 4, SEEK_SET);
    const bool ok = rows.serialize(f, true);
    std::fclose(f);
    if (!ok) return 1;
  }
  // Two million values, widened to 32 bits and laid out before the timed passes, so the plain
  // insert pays for neither reading nor decoding.
  std::vector<std::int32_t> data(static_cast<std::size_t>(kRows) * 20);
  std::vector<SQLLEN> nulls(data.size());
  for (int r = 0; r < kRows; ++r) {
    for (int i = 0; i < 20; ++i) {
      porticle::FieldDataBase* f = rows.row(r)->field(i);
      const std::size_t k = static_cast<std::size_t>(r) * 20 + static_cast<std::size_t>(i);
      nulls[k] = f->isNull() ? SQL_NULL_DATA : 0;
      if (f->isNull()) continue;
      // The field's length tells its width. A 16-bit value goes through int16_t to keep its sign:
      // -500 stays -500 and does not become 65036.
      if (f->length() == 2) {
        std::int16_t v;
        std::memcpy(&v, f->data(), 2);
        data[k] = v;
      } else {
        std::memcpy(&data[k], f->data(), 4);
      }
    }
  }
  double inserted = 0, floor = 0;
  if (!arrabel::testing::BestOfRounds(
          3, [&] { return TableReadAndInsert(writer.get()); }, [&] { return PlainInsert(writer.get(), data, nulls); },
          inserted, floor)) {
    std::printf("the insert passes failed\n");
    return 1;
  }
  const double insertRatio = inserted / floor;
  std::printf("read and insert of %d rows: table %.3f s, prepared insert per row %.3f s: %.2f times\n", kRows, inserted,
              floor, insertRatio);
  // Both limits are checked before the results are combined, so a fetch over its limit does not
  // hide the insert's result.
  const bool fetchHolds = arrabel::testing::AtMost("table fetch, times a plain bound fetch", fetchRatio, kFetchLimit);
  const bool insertHolds =
      arrabel::testing::AtMost("table read and insert, times a prepared insert per row", insertRatio, kInsertLimit);
  return fetchHolds && insertHolds ? 0 : 1;
}

}  // namespace

int main(int, char** argv) {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  std::setlocale(LC_NUMERIC, "C");
  // Set before the database is set up, and replacing any inherited value.
  setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  arrabel::testing::SetUpDatabase(argv[0]);
  // Measure returns on failure and never exits, so the teardown is reached in every case, after
  // the connections local to Measure have gone.
  const int result = Measure();
  arrabel::testing::TearDownDatabase();
  return result;
}
