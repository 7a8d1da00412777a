// What the server's planner knows of the element tables once they are
// analysed, read back as the system's account plans a slide's elements:
// the wells' key counts as distinct, so that the join of a slide's elements
// with their wells is not a loop over every well that reads each well's
// element of every slide stored.

#include <gtest/gtest.h>

#include <string>

#include "platform/core/Odbc.h"
#include "testing/Testing.h"

namespace {

namespace odbc = platform::odbc;
using arrabel::testing::Psql;

// The plan of a statement as the account's connection gets it, one line a row.
std::string Plan(const std::string& sql) {
  odbc::Handle dbc = arrabel::testing::Connect();
  odbc::Handle st = odbc::AllocStatement(dbc.get());
  EXPECT_TRUE(odbc::Succeeded(odbc::ExecDirect(st.get(), "EXPLAIN " + sql)))
      << odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get());
  std::string plan;
  char line[1024];
  SQLLEN indicator = 0;
  SQLBindCol(st.get(), 1, SQL_C_CHAR, line, sizeof line, &indicator);
  while (odbc::Succeeded(SQLFetch(st.get()))) plan += std::string(line) + "\n";
  return plan;
}

TEST(ElementPlans, TheWellsKeyIsDistinctAndASlidesJoinWithItsWellsReadsThatSlideOnly) {
  // Eight slides of 5,000 elements on the same 13 plates of 384 wells.
  ASSERT_EQ(Psql("INSERT INTO cust01.tblPlate (NumericID, Barcode, NumWells) SELECT 6000 + p, 'PP' || p, 384"
                 " FROM generate_series(0, 12) p;"
                 "INSERT INTO cust01.tblWell (PlateID, WellID, GeneID) SELECT 6000 + p, w, 96000 + w"
                 " FROM generate_series(0, 12) p, generate_series(1, 384) w;"
                 "INSERT INTO cust01.tblGene (NumericID, Name) SELECT 96000 + w, 'G' || w"
                 " FROM generate_series(1, 384) w;"
                 "INSERT INTO cust01.tblElement (KivID, Location, PlateID, PlateIndex, WellID, Valid)"
                 " SELECT s, l, 6000 + (l - 1) / 384, 1, (l - 1) % 384 + 1, 1"
                 " FROM generate_series(6001, 6008) s, generate_series(1, 5000) l;"
                 "ANALYZE cust01.tblElement; ANALYZE cust01.tblWell; ANALYZE cust01.tblPlate;"
                 " ANALYZE cust01.tblGene"),
            0);
  std::string distinct;
  ASSERT_EQ(Psql("SELECT n_distinct FROM pg_stats_ext WHERE schemaname = 'cust01' AND tablename = 'tblwell'"
                 " AND attnames = '{plateid,wellid}'",
                 &distinct),
            0);
  EXPECT_EQ(distinct, "{\"1, 2\": 4992}\n");
  const std::string plan = Plan(
      "SELECT Location, Plate.Barcode, PlateIndex, Element.WellID, Gene.Name, Valid FROM cust01.tblElement Element"
      " JOIN cust01.tblPlate Plate ON Element.PlateID = Plate.NumericID JOIN cust01.tblWell Well ON"
      " Element.PlateID = Well.PlateID AND Element.WellID = Well.WellID LEFT JOIN cust01.tblGene Gene ON"
      " Gene.NumericID = Well.GeneID WHERE KivID = 6003 ORDER BY Location");
  EXPECT_EQ(plan.find("Cache Key: well.plateid, well.wellid"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("Index Cond: ((plateid = well.plateid) AND (wellid = well.wellid))"), std::string::npos)
      << plan;
}

}  // namespace
