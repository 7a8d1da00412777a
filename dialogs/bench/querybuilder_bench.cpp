// What a query of the element query builder costs from its criteria rows to
// every element key fetched: the WHERE text built, joined with the element
// display's FROM list and joins for its mask, and run through the query
// cache, against a plain fetch of the statement it builds: the same text in
// the server's language sent with SQLExecDirect on a plain ODBC connection
// and fetched into bound columns, in the same run. A series query over a
// group of 10 slides of 50,000 elements (apply-across set) and a General
// query keeping about 5% of the elements of all 40 slides; each fails above
// its limit times the plain fetch. The query cache's own Open of the same
// statement is printed beside them.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/Shared.h"
#include "dialogs/bench/PanelryBench.h"
#include "dialogs/panelry/querybuilder/ElementQuery.h"
#include "elementdisplay/Image.h"
#include "platform/core/Odbc.h"
#include "platform/core/sqlserver/Translator.h"

namespace {

using panelry::SCriteriaRow;
using panelry_bench::Seconds;
using panelry_bench::Sql;

constexpr int kElements = 50000;
constexpr int kRounds = 5;
// Measured over 3 runs: 0.94 to 1.2; the limit is a quarter past the worst.
constexpr double kLimit = 1.5;

bool Prepare() {
  if (!panelry_bench::Configure()) return false;
  // 40 slides of 50,000 elements; DiffExpr spread evenly over -10.0 to 9.9
  // as shown, so that "greater than 9.0" keeps 4.5% of them.
  return Sql(
      "INSERT INTO cust01.tblKIV (NumericID, Barcode, Name, Active) SELECT k, '05K0' || k, 'Bench', 1"
      " FROM generate_series(3201, 3240) k;"
      "INSERT INTO cust01.tblKivGroup (NumericID, Name, OwnerID, Shared, Experiment) VALUES (900, 'Bench', 7, 0, 1);"
      "INSERT INTO cust01.tblKivGroupDtls (KivGroupID, KivID, KIVIndex) SELECT 900, k, k - 3200"
      " FROM generate_series(3201, 3210) k;"
      "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name, NumWells, Tag) SELECT 4000 + p, '05' || (4000 + p),"
      " 'P', 384, 0 FROM generate_series(0, 130) p;"
      "INSERT INTO cust01.tblWell (PlateID, WellID, PlateRow, PlateCol, GeneID, Tag) SELECT 4000 + p, w, 'A', 1,"
      " 5000 + w, 0 FROM generate_series(0, 130) p, generate_series(1, 384) w;"
      "INSERT INTO cust01.tblElement (KivID, Location, PlateID, PlateIndex, WellID, DiffExpr, CalibDiffExpr,"
      " P1Signal, Valid) SELECT k, l, 4000 + (l - 1) / 384, 1, (l - 1) % 384 + 1, (l * 7 + k * 3) % 200 - 100,"
      " (l * 7 + k * 3) % 200 - 100, (l * 31 + k) % 5000, 1 FROM generate_series(3201, 3240) k,"
      " generate_series(1, " +
      std::to_string(kElements) +
      ") l;"
      "ANALYZE cust01.tblElement; ANALYZE cust01.tblWell; ANALYZE cust01.tblKIV; ANALYZE cust01.tblKivGroupDtls");
}

struct Case {
  const char* name;
  int type;
  std::vector<SCriteriaRow> rows;
  int keys = 0;
  std::string statement;   // the statement as the builder makes it, made once
  std::string serverText;  // the same in the server's language, for the plain fetch
};

// The element display's statement for the text and mask, owner placeholders replaced.
std::string ElementStatement(const std::string& where, long mask) {
  std::string from, joins;
  image::OptimizeQuery(mask, from, joins);
  if (!joins.empty() && !where.empty()) joins += " AND ";
  if (joins.empty() && !where.empty()) joins = "WHERE ";
  return shared::FormatSQL("SELECT Element.KivID, Element.Location" + from + joins + where, panelry::Config().database);
}

std::string BuildStatement(Case& c) {
  panelry::CElementCriteria q;
  q.queryType = c.type;
  q.applyAcross = 1;
  q.rows = c.rows;
  std::string where;
  if (q.BuildQuery(where) <= 0) return "";
  return ElementStatement(where, c.type == panelry::kKivSeriesQuery ? q.tableMask | 0x21 : q.tableMask);
}

double SystemSeconds(Case& c) {
  const auto start = std::chrono::steady_clock::now();
  const std::string sql = BuildStatement(c);
  hostrel::CDBQueryResults keys;
  if (sql.empty() || keys.Open("", sql) != 1) return -1;
  const double s = Seconds(start);
  return keys.NumRows() == c.keys ? s : -1;
}

// The floor of the system's path: the query cache's own Open of the
// statement, built beforehand.
double CacheSeconds(Case& c) {
  const auto start = std::chrono::steady_clock::now();
  hostrel::CDBQueryResults keys;
  if (keys.Open("", c.statement) != 1) return -1;
  const double s = Seconds(start);
  return keys.NumRows() == c.keys ? s : -1;
}

double BareSeconds(Case& c) {
  const auto start = std::chrono::steady_clock::now();
  const auto dbc = panelry_bench::BaselineConnection();
  if (!dbc) return -1;
  const arrabel::testing::PlainStatement st(dbc->get());
  if (!SQL_SUCCEEDED(arrabel::testing::PlainExecDirect(st.get(), c.serverText))) return -1;
  SQLINTEGER kiv = 0, location = 0;
  SQLLEN indicators[2];
  SQLBindCol(st.get(), 1, SQL_C_SLONG, &kiv, 0, &indicators[0]);
  SQLBindCol(st.get(), 2, SQL_C_SLONG, &location, 0, &indicators[1]);
  int rows = 0;
  while (SQL_SUCCEEDED(SQLFetch(st.get()))) ++rows;
  const double s = Seconds(start);
  if (c.keys == 0) c.keys = rows;
  return rows == c.keys && rows > 0 ? s : -1;
}

}  // namespace

int main(int argc, char** argv) {
  return panelry_bench::Run(argc, argv, [] {
    if (!Prepare()) return 1;
    std::vector<Case> cases = {
        {"series, two expression rows, apply across",
         panelry::kKivSeriesQuery,
         {{"", "", "Kiv Series Group", "is", "Bench", "", "900"},
          {"and", "", "Differential Expression", "is greater than", "0.5", "", "Float"},
          {"and", "", "Probe 1 Signal", "is greater than", "100", "", "Integer"}},
         0,
         "",
         ""},
        {"General, about 5% kept",
         panelry::kGeneralQuery,
         {{"", "", "Differential Expression", "is greater than", "9.0", "", "Float"}},
         0,
         "",
         ""},
    };
    int failed = 0;
    for (Case& c : cases) {
      c.statement = BuildStatement(c);
      const platform::sqlserver::Translation t = platform::sqlserver::Translate(c.statement);
      if (!t.ok) {
        std::printf("%s: not translated: %s\n", c.name, t.error.c_str());
        return 1;
      }
      c.serverText = t.sql;
      if (BareSeconds(c) < 0) {
        std::printf("%s: the bare statement failed\n", c.name);
        return 1;
      }
      double bare = -1, system = -1;
      if (!panelry_bench::BestOfRounds(
              kRounds, [&c] { return BareSeconds(c); }, [&c] { return SystemSeconds(c); }, bare, system)) {
        std::printf("%s: a run failed\n", c.name);
        return 1;
      }
      double cache = -1, system2 = -1;
      if (!panelry_bench::BestOfRounds(
              kRounds, [&c] { return CacheSeconds(c); }, [&c] { return SystemSeconds(c); }, cache, system2)) {
        std::printf("%s: a run failed\n", c.name);
        return 1;
      }
      const double ratio = system / bare;
      std::printf(
          "%s: %d keys, builder to keys %.3f s, bare statement %.3f s: %.2f times (at most %.1f); the query "
          "cache's own Open of the statement %.3f s (%.2f times the bare one), the builder %.2f times that\n",
          c.name, c.keys, system, bare, ratio, kLimit, cache, cache / bare, system2 / cache);
      if (!arrabel::testing::AtMost(std::string(c.name) + ", times a plain fetch of its statement", ratio, kLimit))
        ++failed;
    }
    return failed ? 1 : 0;
  });
}
