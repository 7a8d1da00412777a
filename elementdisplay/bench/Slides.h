/*
 * Fills a test database with computable data and times a prepared page query against it. Load
 * writes the parent rows with SQL and the elements with COPY, and KeyOfRow derives a row's key
 * from the same constants, so no key query is needed. BareStatement runs the page query: Prepare
 * must succeed before the first Run, and KeepCells must precede the runs whose texts are wanted.
 */
#pragma once
// What the element display's benchmarks on ten slides of 50,000 elements
// share: the slides loaded by COPY, the key of a display row, and the page
// statement prepared on a plain connection with bound buffers.

#include <libpq-fe.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "analysislib/bench/Libpq.h"
#include "elementdisplay/image/Pager.h"
#include "elementdisplay/image/Query.h"
#include "platform/core/Odbc.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace elementbench {

namespace odbc = platform::odbc;
using Clock = std::chrono::steady_clock;

inline constexpr int kSlides = 10, kPerSlide = 50000, kElements = kSlides * kPerSlide;
// Load's SQL also spells out 8801, 9000 + p and 384, so a change here has to be made there as
// well.
inline constexpr int kFirstSlide = 8801, kFirstPlate = 9001, kWellsPerPlate = 384;

inline double Seconds(const std::function<void()>& pass) {
  const auto start = Clock::now();
  pass();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts its own copy. With an even count it takes the upper of the two middle values: 1, 2, 3, 4
// gives 3.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The key of display row r (from 1): the key query sorts by slide and location.
inline elements::ElementKey KeyOfRow(int row) {
  // Row 50000 is slide 8801, location 50000; row 50001 is slide 8802, location 1.
  return {kFirstSlide + (row - 1) / kPerSlide, (row - 1) % kPerSlide + 1};
}

inline bool Load(PGconn* pg) {
  const std::string last = std::to_string(kFirstSlide + kSlides - 1);
  // 50000 / 384 is 130 in whole numbers, so 131 plates are made; their 50304 wells cover every
  // location.
  const std::string plates = std::to_string(kPerSlide / kWellsPerPlate + 1);
  if (arrabel::testing::Psql(
          "INSERT INTO cust01.tblProbe (NumericID, Name) VALUES (8701, 'Cy3 sample'), (8702, 'Cy5 sample');"
          "INSERT INTO cust01.tblKIV (NumericID, Barcode, Probe1ID, Probe2ID) SELECT s, 'K' || s, 8701, 8702"
          " FROM generate_series(8801, " +
          last +
          ") s;"
          "INSERT INTO cust01.tblPlate (NumericID, Barcode) SELECT 9000 + p, 'PL' || p FROM generate_series(1, " +
          plates +
          ") p;"
          "INSERT INTO cust01.tblGene (NumericID, Name) SELECT g, 'Gene ' || g FROM generate_series(1, 20000) g;"
          "INSERT INTO cust01.tblWell (PlateID, WellID, GeneID, PlateRow, PlateCol) SELECT 9000 + p, w,"
          " 1 + (p * 384 + w) % 20000, chr(65 + (w - 1) / 24), (w - 1) % 24 + 1"
          " FROM generate_series(1, " +
          plates + ") p, generate_series(1, 384) w;") != 0)
    return false;
  // The column order here must match the order of the numbers formatted below.
  if (!spotline::bench::Exec(pg,
                             "COPY cust01.tblElement (KivID, Location, PlateID, WellID, PlateIndex, P1Signal, P1STB,"
                             " P1Coverage, P2Signal, P2CalibSignal, P2STB, P2Coverage, DiffExpr, CalibDiffExpr, Type,"
                             " Valid) FROM STDIN",
                             PGRES_COPY_IN))
    return false;
  std::string text;
  text.reserve(static_cast<std::size_t>(kElements) * 64);
  for (int s = 0; s < kSlides; ++s)
    for (int l = 1; l <= kPerSlide; ++l) {
      // Both start again at a plate's end: location 384 is well 384 of the first plate, location
      // 385 well 1 of the second.
      const int plate = (l - 1) / kWellsPerPlate;
      const int well = (l - 1) % kWellsPerPlate + 1;
      char line[160];
      std::snprintf(line, sizeof line, "%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n",
                    kFirstSlide + s, l, kFirstPlate + plate, well, plate + 1, 1000 + l * 7 % 5000, l % 60, l % 100,
                    2000 + l * 3 % 7000, 2100 + l * 3 % 7000, l % 50, l % 90, l % 200 - 100, l % 180 - 90, l % 4,
                    l % 17 != 0);
      text += line;
    }
  return spotline::bench::PutCopy(pg, text) && arrabel::testing::Psql(
                                                   "ANALYZE cust01.tblElement; ANALYZE cust01.tblWell;"
                                                   " ANALYZE cust01.tblPlate; ANALYZE cust01.tblGene;") == 0;
}

// A page statement prepared on a plain connection, its 44 keys and its
// result columns bound once.
class BareStatement {
 public:
  // Parameters alternate between slide and location: 1 and 2 belong to the first key, 3 and 4 to
  // the second. The driver keeps the addresses of the member arrays, so the object must stay where
  // it is afterwards.
  bool Prepare(const std::string& sql) {
    dbc_ = arrabel::testing::Connect();
    st_ = odbc::AllocStatement(dbc_.get());
    if (!st_ || !odbc::Succeeded(arrabel::testing::PlainPrepare(st_.get(), arrabel::testing::ServerText(sql)))) return false;
    for (int i = 0; i < image::kPageSize; ++i) {
      indicators_[2 * i] = indicators_[2 * i + 1] = 4;
      if (!odbc::Succeeded(SQLBindParameter(st_.get(), static_cast<SQLUSMALLINT>(2 * i + 1), SQL_PARAM_INPUT,
                                            SQL_C_SLONG, SQL_INTEGER, 0, 0, &kivs_[i], 0, &indicators_[2 * i])) ||
          !odbc::Succeeded(SQLBindParameter(st_.get(), static_cast<SQLUSMALLINT>(2 * i + 2), SQL_PARAM_INPUT,
                                            SQL_C_SLONG, SQL_INTEGER, 0, 0, &locations_[i], 0,
                                            &indicators_[2 * i + 1])))
        return false;
    }
    return true;
  }

  // Keeps the texts of the first 13 columns of every row read.
  void KeepCells() { keepCells_ = true; }
  const std::vector<std::string>& Cells() const { return cells_; }

  // The number of rows of the page.
  int Run(const std::vector<elements::ElementKey>& keys) {
    // keys must hold at least kPageSize entries, as all parameters are filled on each run.
    for (int i = 0; i < image::kPageSize; ++i) {
      kivs_[i] = keys[static_cast<std::size_t>(i)].KivID;
      locations_[i] = keys[static_cast<std::size_t>(i)].Location;
    }
    if (!odbc::Succeeded(SQLExecute(st_.get()))) return -1;
    // Column bindings outlast the closing of the cursor, so they are made only after the first
    // execution.
    if (!bound_) {
      SQLSMALLINT n = 0;
      SQLNumResultCols(st_.get(), &n);
      for (SQLSMALLINT c = 0; c < n && c < 100; ++c)
        SQLBindCol(st_.get(), static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, buffers_[c], sizeof buffers_[c],
                   &lengths_[c]);
      bound_ = true;
    }
    int rows = 0;
    cells_.clear();
    while (odbc::Succeeded(SQLFetch(st_.get()))) {
      ++rows;
      // A NULL column reports a negative length and is kept as an empty text, so each row always
      // adds 13 entries.
      for (int c = 0; keepCells_ && c < 13; ++c)
        cells_.emplace_back(buffers_[c], lengths_[c] > 0 ? static_cast<std::size_t>(lengths_[c]) : 0);
    }
    // Closes the cursor but keeps the prepared statement and its bindings for the next run.
    SQLFreeStmt(st_.get(), SQL_CLOSE);
    return rows;
  }

 private:
  // Members are destroyed in reverse order, so the statement goes before its connection.
  odbc::Handle dbc_, st_;
  SQLINTEGER kivs_[image::kPageSize] = {}, locations_[image::kPageSize] = {};
  SQLLEN indicators_[2 * image::kPageSize] = {};
  char buffers_[100][256] = {};
  SQLLEN lengths_[100] = {};
  bool bound_ = false;
  bool keepCells_ = false;
  std::vector<std::string> cells_;
};

}  // namespace elementbench
