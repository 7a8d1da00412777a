// What creating plates costs beside its well inserts alone: CreateNewPlates
// of 10 plates of 384 wells (each plate one transaction, one statement per
// well through the system's statement path) against the same well INSERT
// texts sent by a bare ODBC execute loop on one connection, a transaction
// per plate, in the same run. Fails when the creation takes longer than its
// limit times the bare loop.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/Panelry.h"
#include "dialogs/bench/PanelryBench.h"
#include "dialogs/panelry/core/Core.h"
#include "platform/core/Odbc.h"
#include "testing/Testing.h"

namespace {

// The worst of 2 figures at earlier stops: 0.44; measured over 3 runs here: 0.44 to 0.72.
// The limit is a quarter past the former.
constexpr double kLimit = 0.55;

using panelry_bench::Seconds;
using panelry_bench::Sql;

constexpr int kPlates = 10;
constexpr int kWells = 384;
constexpr int kRounds = 5;

bool Prepare() {
  if (!panelry_bench::Configure()) return false;
  return Sql(
      "DELETE FROM kivconfig.tblObjects WHERE BrontelID = '05';"
      "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID) VALUES"
      " (9105, 'Cust01', 1, '05');"
      "DELETE FROM kivproduction.tblStates WHERE Type = 1;"
      "INSERT INTO kivproduction.tblStates (StateID, Type, Name, DisplayOrder, LeadDays) VALUES"
      " (1, 1, 'Received', 1, 10);"
      "DELETE FROM cust01.tblPlateType; INSERT INTO cust01.tblPlateType (NumericID, Name) VALUES (1, 'Std')");
}

bool Empty() {
  return Sql("DELETE FROM cust01.tblPlate; DELETE FROM cust01.tblWell; DELETE FROM cust01.tblPlateStats;"
             "DELETE FROM kivproduction.tblPlateProdInfo; DELETE FROM kivproduction.tblPlateProcessing;"
             "UPDATE cust01.tblMaxValues SET NumPlates = 0") &&
         Sql("VACUUM ANALYZE cust01.tblWell");
}

// The creation as the New Plates dialog runs it; negative on a failure.
double CreateSeconds() {
  arrabel::testing::BoxScript boxes;
  boxes.Expect("10 plates with 384 wells were created.");
  int lastId = 0;
  std::string lastBarcode;
  const auto start = std::chrono::steady_clock::now();
  const bool done = panelry::CreateNewPlates(lastId, lastBarcode, kPlates, kWells, 1, 0, 1, "", "");
  const double s = Seconds(start);
  return done ? s : -1;
}

// The same well statements as PostgreSQL takes them, on one connection.
double BareLoopSeconds(int firstPlate) {
  const auto dbc = panelry_bench::BaselineConnection(false);
  if (!dbc) return -1;
  const arrabel::testing::PlainStatement st(dbc->get());
  std::vector<std::string> texts;
  for (int w = 1; w <= kWells; ++w) {
    char row = 0;
    int column = 0;
    panelry::WellPosition(kWells, w, &row, &column);
    texts.push_back("INSERT INTO cust01.tblWell (WellID, PlateID, PlateRow, PlateCol, Tag) VALUES ( " +
                    std::to_string(w) + ", %PLATE%, '" + std::string(1, row) + "', " + std::to_string(column) + ", 0)");
  }
  const auto start = std::chrono::steady_clock::now();
  for (int p = 0; p < kPlates; ++p) {
    const std::string plate = std::to_string(firstPlate + p);
    for (const std::string& t : texts) {
      std::string sql = t;
      sql.replace(sql.find("%PLATE%"), 7, plate);
      if (!SQL_SUCCEEDED(arrabel::testing::PlainExecDirect(st.get(), sql))) return -1;
    }
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc->get(), SQL_COMMIT))) return -1;
  }
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  return panelry_bench::Run(argc, argv, [] {
    if (!Prepare()) return 1;
    double create = -1, bare = -1;
    // The best of a few rounds of each, alternating, on empty tables.
    if (!panelry_bench::BestOfRounds(
            kRounds, [] { return Empty() ? CreateSeconds() : -1; }, [] { return Empty() ? BareLoopSeconds(1000) : -1; },
            create, bare)) {
      std::printf("a run failed\n");
      return 1;
    }
    const double ratio = create / bare;
    std::printf("%d plates of %d wells: CreateNewPlates %.3f s, bare well inserts %.3f s: %.2f times\n", kPlates,
                kWells, create, bare, ratio);
    return arrabel::testing::AtMost("CreateNewPlates, times bare well inserts", ratio, kLimit) ? 0 : 1;
  });
}
