// Storing a slide of 50,000 elements in bulk mode, PDCOpenConnection to
// PDCCloseConnection, against its floor: a plain ODBC client sending the
// same rows in 250-row INSERT statements of its own, prepared once with the
// same bindings inside one transaction, the two taking turns. A COPY of the same rows is printed
// beside them: the driver has no COPY, so it is no target. Fails below its
// limit's share of the plain client's rows per second.

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "analysislib/Spotline.h"
#include "analysislib/bench/Libpq.h"
#include "analysislib/bench/Timing.h"
#include "analysislib/spotline/BulkInsert.h"
#include "common/Ledgerin.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace {

using spotline::bench::ConnectToTestDatabase;
using spotline::bench::Exec;
using spotline::bench::PutCopy;

constexpr int kElements = 50000;
constexpr int kStoreSlide = 2901, kCopySlide = 2902, kPlainSlide = 2903;
constexpr int kRounds = 11;
// Measured over 3 runs: 0.9 to 0.94; the limit is a quarter below the worst.
constexpr double kLimit = 0.71;

namespace odbc = platform::odbc;
using spotline::detail::kElementColumns;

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

// The rows the store writes, worked out before any pass is timed: the
// slide's values in the columns' order, and whether its two ratios are null.
struct Row {
  SQLINTEGER values[kElementColumns];
  SQLLEN nullIndicator;
};

const std::vector<Row>& PlainRows() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> all(kElements);
    for (int i = 0; i < kElements; ++i) {
      const spotline::SLayoutElement& e = spotline::elements[i];
      spotline::SElementValues v = Values(e.Location);
      const bool nulls = spotline::ClampElementValues(v);
      const SQLINTEGER values[kElementColumns] = {
          kPlainSlide, e.Location,      e.PlateNumericID, e.PlateIndex, e.Sample,     v.P1Signal,
          v.P1STB,     v.P1Coverage,    v.P2Signal,       v.P2STB,      v.P2Coverage, v.P2CalibSignal,
          v.DiffExpr,  v.CalibDiffExpr, v.Type,           v.Valid,      e.Pixel};
      std::copy(std::begin(values), std::end(values), all[static_cast<std::size_t>(i)].values);
      all[static_cast<std::size_t>(i)].nullIndicator = nulls ? SQL_NULL_DATA : 0;
    }
    return all;
  }();
  return rows;
}

// The plain client's statement: one INSERT of 250 rows of the element
// columns, written here in the server's own language.
std::string PlainInsertText(int rows) {
  std::string sql =
      "INSERT INTO cust01.tblElement (KivId, Location, PlateID, PlateIndex, WellId, P1Signal, P1STB, P1Coverage, "
      "P2Signal, P2STB, P2Coverage, P2CalibSignal, DiffExpr, CalibDiffExpr, Type, Valid, Position) VALUES ";
  for (int r = 0; r < rows; ++r)
    sql += r ? ",(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)" : "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
  return sql;
}

// The same rows without the library: a connection of its own, the old rows
// deleted and every 250 rows sent by one prepared statement whose parameters
// are bound once to a row array, all in one transaction, through plain ODBC.
bool Plain() {
  constexpr int kRows = 250;
  static const std::string insert = PlainInsertText(kRows);
  const std::vector<Row>& all = PlainRows();
  odbc::Handle connection = arrabel::testing::Connect();
  const SQLHDBC dbc = connection.get();
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  std::vector<Row> rows(kRows);
  odbc::Handle del = odbc::AllocStatement(dbc);
  // No old row to delete is SQL_NO_DATA.
  const SQLRETURN deleted =
      arrabel::testing::PlainExecDirect(del.get(), "DELETE FROM cust01.tblElement WHERE KivID=2903");
  if (!odbc::Succeeded(deleted) && deleted != SQL_NO_DATA) return false;
  odbc::Handle st = odbc::AllocStatement(dbc);
  if (!odbc::Succeeded(arrabel::testing::PlainPrepare(st.get(), insert))) return false;
  SQLUSMALLINT number = 1;
  for (Row& row : rows)
    for (int c = 0; c < kElementColumns; ++c, ++number)
      if (!odbc::Succeeded(SQLBindParameter(st.get(), number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                            &row.values[c], 0, c == 12 || c == 13 ? &row.nullIndicator : nullptr)))
        return false;
  bool ok = true;
  for (int i = 0; i < kElements && ok; i += kRows) {
    std::copy(all.begin() + i, all.begin() + i + kRows, rows.begin());
    ok = SQLExecute(st.get()) == SQL_SUCCESS;
  }
  return SQLEndTran(SQL_HANDLE_DBC, dbc, ok ? SQL_COMMIT : SQL_ROLLBACK) == SQL_SUCCESS && ok;
}

double Timed(const std::function<bool()>& pass) {
  const auto start = std::chrono::steady_clock::now();
  if (!pass()) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
          "INSERT INTO cust01.tblKIV (NumericID, BatchID) VALUES (2901, 2901), (2902, 2901), (2903, 2901);") == 0) {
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
      PlainRows();  // worked out before anything is timed
      double store = -1, plain = -1;
      const bool ran = arrabel::testing::AlternatingMedians(
          kRounds, [] { return Timed(Store); }, [] { return Timed(Plain); }, store, plain);
      bool copied = true;
      const double copy = spotline::bench::BestSeconds(3, [&] { copied = Copy(pg, text) && copied; });
      std::string count;
      arrabel::testing::Psql("SELECT count(*) FROM cust01.tblElement WHERE KivID IN (2901, 2902, 2903)", &count);
      if (ran && copied && count.rfind("150000", 0) == 0 && copy > 0) {
        const double share = plain / store;
        std::printf(
            "50,000 elements in bulk mode: %.0f rows/s; the plain client's statements %.0f rows/s (medians of %d "
            "turns): %.2f of them (at least %.1f); COPY %.0f rows/s: %.2f of COPY\n",
            kElements / store, kElements / plain, kRounds, share, kLimit, kElements / copy, copy / store);
        result = arrabel::testing::AtLeast("bulk element store, share of the plain statements", share, kLimit) ? 0 : 1;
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
