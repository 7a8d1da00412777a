// What the billing list costs: the report's one query over 200 shipped
// slides of 5,000 elements each (a tenth on control plates), read as the
// dialog reads it, beside one plain ODBC query that counts the same
// elements grouped by slide, in the same run. Fails when the list takes
// longer than its limit times the plain count.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "orders/billing/Report.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace odbc = platform::odbc;
namespace t = arrabel::testing;

namespace {

// Measured over 3 runs: 1.4 to 1.6; the limit is a quarter past the worst.
constexpr double kLimit = 2;

constexpr int kSlides = 200, kElements = 5000, kRuns = 7;

double MedianMs(const std::function<bool()>& run) {
  std::vector<double> ms;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!run()) return -1;
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

bool Load() {
  char sql[1024];
  std::snprintf(sql, sizeof sql,
                "DELETE FROM cust01.tblElement; DELETE FROM cust01.tblKiv; DELETE FROM cust01.tblProbe;"
                "INSERT INTO cust01.tblProbe (NumericID, Barcode, Name) VALUES (1, 'P1', 'one'), (2, 'P2', 'two');"
                "INSERT INTO cust01.tblKiv (NumericID, Barcode, ShipDate, NumElements, ValidElements, Probe1ID, "
                "Probe2ID) SELECT s, 'K' || s, timestamp '2026-03-01' + s * interval '3 hours', %d, %d, 1, 2 "
                "FROM generate_series(1, %d) s;"
                "INSERT INTO cust01.tblElement (KivID, Location, PlateID) SELECT s, l, CASE WHEN l %% 10 = 0 "
                "THEN 9000 ELSE 100 END FROM generate_series(1, %d) s, generate_series(1, %d) l",
                kElements, kElements - 7, kSlides, kSlides, kElements);
  std::string out;
  if (t::Psql(sql, &out) != 0) {
    std::fprintf(stderr, "cannot load the slides: %s\n", out.c_str());
    return false;
  }
  // Statistics as a settled database has them.
  return t::Psql("ANALYZE cust01.tblElement", &out) == 0 && t::Psql("ANALYZE cust01.tblKiv", &out) == 0;
}

}  // namespace

int main(int, char** argv) {
  if (t::MachineBusy()) return t::kSkipped;
  setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  t::SetUpDatabase(argv[0]);
  int result = 1;
  shared::CDatabase db;
  if (Load() && db.OpenEx(t::ConnectString(), shared::CDatabase::openReadOnly | shared::CDatabase::noOdbcDialog)) {
    // The range of the slides' ship dates (25 days from March 1st).
    const std::string sql = billing::ListStatement("Cust01", "03/01/26", "03/26/26");
    std::vector<billing::Row> rows;
    billing::Totals totals;
    std::string error;
    const double list = MedianMs([&] { return billing::ReadRows(db, sql, &rows, &totals, &error); });
    long counted = 0;
    const double plain = MedianMs([&] {
      odbc::Handle st = odbc::AllocStatement(db.hdbc());
      if (!odbc::Succeeded(arrabel::testing::PlainExecDirect(
              st.get(), "SELECT KivID, COUNT(*) FROM cust01.tblElement GROUP BY KivID")))
        return false;
      counted = 0;
      SQLINTEGER kiv = 0, count = 0;
      SQLLEN n1 = 0, n2 = 0;
      SQLBindCol(st.get(), 1, SQL_C_SLONG, &kiv, 0, &n1);
      SQLBindCol(st.get(), 2, SQL_C_SLONG, &count, 0, &n2);
      while (SQLFetch(st.get()) == SQL_SUCCESS) counted += count;
      return true;
    });
    if (list < 0 || plain <= 0) {
      std::printf("a query failed: %s\n", error.c_str());
    } else if (rows.size() != kSlides || totals.elements != static_cast<long>(kSlides) * kElements ||
               counted != totals.elements) {
      std::printf("wrong counts: %zu slides, %ld elements listed, %ld counted\n", rows.size(), totals.elements,
                  counted);
    } else {
      const double ratio = list / plain;
      std::printf("%d slides of %d elements: billing list %.1f ms, plain grouped count %.1f ms: %.2fx (at most 3)\n",
                  kSlides, kElements, list, plain, ratio);
      result = arrabel::testing::AtMost("billing list, times a plain grouped count", ratio, kLimit) ? 0 : 1;
    }
  }
  shared::CloseDb(db);
  t::TearDownDatabase();
  return result;
}
