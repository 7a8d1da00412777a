// A non-interactive selective export of 4 slides of 25,000 elements (and what
// they depend on) against the plainest way to the same package: every row it
// holds fetched table by table with the driver manager's own calls on a
// connection made before the clock, each table's select translated before
// the clock and sent as it stands, columns as text, tab-joined CR LF lines to
// a file, then packed with gcab -c -z. Also prints the ratio to
// COPY of the same rows plus gcab (no limit).

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/Testing.h"
#include "transfer/bench/BenchData.h"
#include "transfer/transfer/Export.h"
#include "transfer/transfer/Routines.h"
#include "transfer/transfer/Tables.h"

namespace {

namespace fs = std::filesystem;
using arrabel::testing::Psql;
using arrabel::testing::RunProgram;

// Measured over 5 runs: 1.1 to 1.64; the limit is a quarter past the worst.
constexpr double kLimit = 2.1;
using transfer_bench::kElements;
using transfer_bench::kSlides;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The selects of the rows the package holds, table by table: every row of
// the fixture's export tables (the database holds only what the slides
// depend on), in SQL Server's language with the database named.
std::vector<std::string> PackageQueries(const std::string& database) {
  std::vector<std::string> queries;
  for (const transfer::STransferTable& t : transfer::ExportTables()) {
    if ((t.Flags & transfer::kNeverExported) || t.Database == transfer::kProduction) continue;
    queries.push_back(shared::FormatSQL("SELECT " + t.Columns + " FROM &1." + t.Name, database));
  }
  return queries;
}

// The same selects in the server's own language, for the plain loop.
std::vector<std::string> PlainQueries() {
  std::vector<std::string> queries;
  for (const std::string& select : PackageQueries("Cust01")) {
    queries.push_back(arrabel::testing::ServerText(select));
    if (queries.back().empty()) return {};
  }
  return queries;
}

double Export(const transfer::DBInfo& info, const std::string& package) {
  shared::CDatabase db;
  if (!db.OpenEx(transfer::ConnectString(info))) return -1;
  char error[256];
  for (int k = 0; k < kSlides; ++k) {
    const std::string barcode = "K" + std::to_string(7221 + k);
    if (!transfer::AddSelectiveExportObject(&db, 7, "XY", 2, 7221 + k, barcode.c_str(), error, sizeof error)) return -1;
  }
  db.Close();
  const auto start = std::chrono::steady_clock::now();
  transfer::CTransferExport engine;
  if (!engine.Execute(info, 7, package, "", 1, "", 0)) {
    std::fprintf(stderr, "export failed: %s\n", engine.LastError().c_str());
    return -1;
  }
  return Seconds(start);
}

double PlainLoop(const fs::path& folder, const std::vector<std::string>& queries) {
  const arrabel::testing::PlainConnection dbc;
  if (!dbc || queries.empty()) return -1;
  const auto start = std::chrono::steady_clock::now();
  const fs::path file = folder / "plain.dat";
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return -1;
  std::string line;
  char buffer[4096];
  for (const std::string& select : queries) {
    const arrabel::testing::PlainStatement stmt(dbc.get());
    if (!SQL_SUCCEEDED(arrabel::testing::PlainExecDirect(stmt.get(), select))) {
      std::fclose(out);
      return -1;
    }
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt.get(), &columns);
    while (SQLFetch(stmt.get()) == SQL_SUCCESS) {
      line.clear();
      for (SQLSMALLINT c = 1; c <= columns; ++c) {
        SQLLEN indicator = 0;
        SQLGetData(stmt.get(), static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, buffer, sizeof buffer, &indicator);
        if (c > 1) line += '\t';
        if (indicator != SQL_NULL_DATA) line += buffer;
      }
      line += "\r\n";
      std::fwrite(line.data(), 1, line.size(), out);
    }
  }
  std::fclose(out);
  if (RunProgram({"gcab", "-c", "-z", (folder / "plain.cab").string(), file.string()}) != 0) return -1;
  return Seconds(start);
}

double CopyOut(const fs::path& folder) {
  std::string sql;
  for (const std::string& select : PackageQueries("cust01")) sql += "COPY (" + select + ") TO STDOUT;\n";
  for (size_t at = 0; (at = sql.find(".dbo.", at)) != std::string::npos;) sql.replace(at, 5, ".");
  const auto start = std::chrono::steady_clock::now();
  std::string rows;
  if (Psql(sql, &rows) != 0) return -1;
  const fs::path file = folder / "copy.dat";
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return -1;
  std::fwrite(rows.data(), 1, rows.size(), out);
  std::fclose(out);
  if (RunProgram({"gcab", "-c", "-z", (folder / "copy.cab").string(), file.string()}) != 0) return -1;
  return Seconds(start);
}

int Measure() {
  if (!transfer_bench::PopulateSlides()) {
    std::fprintf(stderr, "cannot fill the database\n");
    return 1;
  }
  const fs::path folder = platform::TempDirectory() / "bench";
  fs::create_directories(folder);
  transfer::DBInfo info = transfer_testing::FixtureInfo(folder / "data");
  const std::string package = (folder / "data" / "Transfer" / "XY0007.cab").string();
  const std::vector<std::string> queries = PlainQueries();
  double engine = 0, plain = 0;
  if (!arrabel::testing::BestOfRounds(
          3, [&] { return Export(info, package); }, [&] { return PlainLoop(folder, queries); }, engine, plain)) {
    std::fprintf(stderr, "a pass failed\n");
    return 1;
  }
  const double copy = CopyOut(folder);
  const double ratio = engine / plain;
  std::printf("selective export of %d slides x %d elements: %.3f s\n", kSlides, kElements, engine);
  std::printf("plain fetch loop + gcab -c -z: %.3f s, ratio %.2f (limit %.2f)\n", plain, ratio, kLimit);
  if (copy > 0) std::printf("COPY + gcab -c -z: %.3f s, ratio %.2f (no limit)\n", copy, engine / copy);
  std::printf("package %ju bytes, plain cabinet %ju bytes\n", static_cast<uintmax_t>(fs::file_size(package)),
              static_cast<uintmax_t>(fs::file_size(folder / "plain.cab")));
  return arrabel::testing::AtMost("transfer export, times a plain fetch loop and gcab", ratio, kLimit) ? 0 : 1;
}

}  // namespace

int main(int, char** argv) {
  return transfer_bench::Main(argv, Measure);
}
