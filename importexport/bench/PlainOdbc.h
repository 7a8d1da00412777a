#pragma once
// What the server's benchmarks measure against: plain ODBC doing the same
// work as the server's tables, a select fetched into bound buffers of the
// columns' types and written as the same table record, and rows from memory
// bound once to a prepared insert and executed row by row.

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "importexport/porticle/Catalogue.h"
#include "importexport/porticle/Records.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace porticle_bench {

namespace odbc = platform::odbc;
using porticle::Column;
using porticle::ColumnType;

inline double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

inline bool Sql(const std::string& sql) {
  std::string out;
  if (arrabel::testing::Psql(sql, &out) == 0) return true;
  std::fprintf(stderr, "%s: %s\n", sql.c_str(), out.c_str());
  return false;
}

inline odbc::Handle Connect() {
  odbc::Handle dbc = odbc::AllocConnection();
  if (!odbc::Succeeded(odbc::DriverConnect(dbc.get(), arrabel::testing::ConnectString()))) return {};
  return dbc;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void Put(FILE* f, const void* bytes, std::size_t n) {
  std::fwrite(bytes, 1, n, f);
}
inline void PutInt(FILE* f, std::int32_t v) {
  std::fwrite(&v, 4, 1, f);
}

inline std::vector<Column> ColumnsOf(const porticle::TableSpec& spec) {
  std::vector<Column> columns;
  for (const porticle::CatalogueColumn& c : spec.columns) columns.push_back({c.type, c.size});
  return columns;
}

// One select into bound buffers of the columns' types, written as its table
// record (tag, count, rows).
inline bool PlainTable(SQLHDBC dbc, const std::string& select, const std::vector<Column>& columns, const char* tag,
                       const std::string& database, FILE* f) {
  odbc::Handle s = odbc::AllocStatement(dbc);
  if (!odbc::Succeeded(arrabel::testing::PlainExecDirect(s.get(), arrabel::testing::ServerText("use " + database)))) return false;
  SQLFreeStmt(s.get(), SQL_CLOSE);
  if (!odbc::Succeeded(arrabel::testing::PlainExecDirect(s.get(), arrabel::testing::ServerText(select)))) return false;
  const std::size_t n = columns.size();
  std::vector<std::vector<char>> buffers(n);
  std::vector<SQLLEN> lengths(n);
  for (std::size_t i = 0; i < n; ++i) {
    const bool text = porticle::IsText(columns[i].type);
    buffers[i].assign(text ? 4 * columns[i].size + 1 : 16, 0);
    SQLBindCol(s.get(), static_cast<SQLUSMALLINT>(i + 1), porticle::BindCType(columns[i].type), buffers[i].data(),
               static_cast<SQLLEN>(buffers[i].size()), &lengths[i]);
  }
  // Rows are written in batches from one buffer as they come, and the count
  // over its place before them at the end: fresh pages for a table's whole
  // record would cost more here than the fetch itself.
  Put(f, tag, 4);
  const long countAt = std::ftell(f);
  PutInt(f, 0);
  static std::string rows;
  rows.clear();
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
    if (++count % 1000 == 0) {
      Put(f, rows.data(), rows.size());
      rows.clear();
    }
  }
  Put(f, rows.data(), rows.size());
  std::fseek(f, countAt, SEEK_SET);
  PutInt(f, count);
  std::fseek(f, 0, SEEK_END);
  return true;
}

inline bool PlainTable(SQLHDBC dbc, const porticle::CatalogueTable& table, const std::string& database, FILE* f) {
  return PlainTable(dbc, table.selectText(), ColumnsOf(table.spec()), table.spec().tag, database, f);
}

// The rows of a table from memory, bound once to buffers of the columns'
// types and executed row by row on the caller's transaction.
inline bool PlainInsertTable(SQLHDBC dbc, const std::string& insert, const std::vector<Column>& columns,
                             porticle::DbTable& rows, const std::string& database) {
  odbc::Handle s = odbc::AllocStatement(dbc);
  if (!odbc::Succeeded(arrabel::testing::PlainExecDirect(s.get(), arrabel::testing::ServerText("use " + database)))) return false;
  SQLFreeStmt(s.get(), SQL_CLOSE);
  if (!odbc::Succeeded(arrabel::testing::PlainPrepare(s.get(), arrabel::testing::ServerText(insert)))) return false;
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

// The seconds of the inserts in one transaction, committed; -1 on a failure
// (rolled back).
inline double CommittedSeconds(SQLHDBC dbc, const std::function<bool()>& inserts) {
  const auto start = std::chrono::steady_clock::now();
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
  bool ok = inserts();
  ok = odbc::Succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc, ok ? SQL_COMMIT : SQL_ROLLBACK)) && ok;
  const double seconds = Seconds(start);
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
  return ok ? seconds : -1;
}

inline bool PlainInsertTable(SQLHDBC dbc, porticle::CatalogueTable& rows, const std::string& database) {
  return PlainInsertTable(dbc, rows.spec().insert, ColumnsOf(rows.spec()), rows, database);
}

// The rows of the tables as the exporting site fetches them, the production
// tables' customer id (their second column) made the importing site's.
inline bool FetchForImport(SQLHDBC dbc, std::vector<std::unique_ptr<porticle::CatalogueTable>>& tables,
                           const char* site) {
  for (auto& t : tables) {
    if (!t->fetch(dbc, static_cast<std::int16_t>(t->columnCount()))) return false;
    if (t->spec().production)
      for (int r = 0; r < t->rowCount(); ++r) std::memcpy(t->row(r)->field(1)->data(), site, 2);
  }
  return true;
}

// A benchmark's main: skipped on a busy machine, else measure on the
// program's own database, in the "C" numeric locale.
inline int BenchMain(const char* program, const std::function<int()>& measure) {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  std::setlocale(LC_NUMERIC, "C");
  setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  arrabel::testing::SetUpDatabase(program);
  const int result = measure();
  arrabel::testing::TearDownDatabase();
  return result;
}

}  // namespace porticle_bench
