// What importing a design-plate file costs beside its INSERTs alone: the
// 106-plate, 4-tip file read into a design (about 20,000 statements in one
// transaction through the system's statement path) against the same
// INSERT texts sent by a bare ODBC execute loop in one transaction, in the
// same run. Fails when the import takes longer than its limit times the bare
// loop.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/bench/PanelryBench.h"
#include "dialogs/panelry/designs/Designs.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"

namespace {

using panelry_bench::Seconds;
using panelry_bench::Sql;

constexpr int kPlates = 106;
constexpr int kRounds = 3;
// Measured over 3 runs: 1.2 to 1.5; the limit is a quarter past the worst.
constexpr double kLimit = 2;

bool Prepare() {
  if (!panelry_bench::Configure()) return false;
  return Sql(
      "DELETE FROM cust01.tblKivDesignPlateSource;"
      "INSERT INTO cust01.tblKivDesignPlateSource (NumericID, Name) VALUES (1, 'Arrabel Lots');"
      "DELETE FROM cust01.tblPlateType; INSERT INTO cust01.tblPlateType (NumericID, Name) VALUES (1, 'Liver Set');"
      "DELETE FROM cust01.tblKivDesign; DELETE FROM cust01.tblKivDesignStats;"
      "INSERT INTO cust01.tblKivDesign (NumericID, Barcode, Name, ShortName, KivDesignTypeID, NumTips, "
      "RowsperSubArray, ColsperSubArray, PrintsperWell, Tag) VALUES (5, '05D60005', 'Liver Set', 'LS', 1, 4, 51, 50, "
      "1, 0)");
}

bool Empty() {
  return Sql("DELETE FROM cust01.tblKivDesignPlate; DELETE FROM cust01.tblKivDesignWell;"
             "DELETE FROM cust01.tblKivDesignDtls; DELETE FROM cust01.tblKivDesignElements;"
             "UPDATE cust01.tblMaxValues SET NumKivDesignPlates = 0") &&
         Sql("VACUUM ANALYZE cust01.tblKivDesignWell") && Sql("VACUUM ANALYZE cust01.tblKivDesignElements");
}

// The import as the design dialog runs it, commit included; negative on a failure.
double ImportSeconds(const std::string& file) {
  panelry::CKivDesign design;
  if (!design.Load(5)) return -1;
  const auto start = std::chrono::steady_clock::now();
  shared::CDatabase db;
  if (!db.OpenEx(panelry::Config().connect) || !db.BeginTrans()) return -1;
  if (!design.ImportDesignPlates(db, file) || !db.CommitTrans()) return -1;
  return Seconds(start);
}

// The same statements as PostgreSQL takes them, on one connection, one transaction.
double BareLoopSeconds() {
  panelry::CKivDesign design;
  design.RowsPerSubArray = "51";
  design.ColsPerSubArray = "50";
  std::vector<std::string> texts;
  for (int p = 1; p <= kPlates; ++p) {
    const std::string plate = std::to_string(p);
    char lot[16];
    std::snprintf(lot, sizeof lot, "LOT%03d", p);
    texts.push_back("SELECT NumericID FROM cust01.tblKivDesignPlate KivDesignPlate WHERE LotNo = '" + std::string(lot) +
                    "' AND PlateSrcID = 1");
    texts.push_back(
        "INSERT INTO cust01.tblKivDesignPlate(NumericID, LotNo, PlateSrcID, Class, NumWells, NumClones, "
        "Tag) values(" +
        plate + ",'" + lot + "',1,0,96,96,0) ");
    texts.push_back("INSERT INTO cust01.tblKivDesignDtls(DesignID, PlateIndex, GDPlateID,Tag) values(5," + plate + "," +
                    plate + ",0) ");
    for (int column = 0; column < 12; ++column)
      for (int row = 0; row < 8; ++row) {
        const std::string well = std::to_string(row * 12 + column + 1);
        texts.push_back("INSERT INTO cust01.tblKivDesignWell(GDPlateID, GDWellID, PlateRow,PlateCol,Tag) values(" +
                        plate + "," + well + ",'" + std::string(1, static_cast<char>('A' + row)) + "'," +
                        std::to_string(column + 1) + ",0) ");
        texts.push_back(
            "INSERT INTO cust01.tblKivDesignElements(DesignID, Location, GDPlateID,GDWellID, PlateIndex,Tag) "
            "values(5," +
            std::to_string(design.ElementLocation(p, row, column)) + "," + plate + "," + well + "," + plate + ",0) ");
      }
  }
  const auto dbc = panelry_bench::BaselineConnection(false);
  if (!dbc) return -1;
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& t : texts) {
    const arrabel::testing::PlainStatement st(dbc->get());
    if (!SQL_SUCCEEDED(arrabel::testing::PlainExecDirect(st.get(), t))) return -1;
  }
  if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc->get(), SQL_COMMIT))) return -1;
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  return panelry_bench::Run(argc, argv, [] {
    const std::string file = (platform::TempDirectory() / "plates106.dsg").string();
    std::filesystem::copy_file(
        arrabel::testing::SourceDir() / "dialogs" / "tests" / "data" / "designs" / "plates106.dsg", file,
        std::filesystem::copy_options::overwrite_existing);
    if (!Prepare()) return 1;
    double import = -1, bare = -1;
    // The best of a few rounds of each, alternating, on empty tables.
    if (!panelry_bench::BestOfRounds(
            kRounds, [&file] { return Empty() ? ImportSeconds(file) : -1; },
            [] { return Empty() ? BareLoopSeconds() : -1; }, import, bare)) {
      std::printf("a run failed\n");
      return 1;
    }
    const double ratio = import / bare;
    std::printf("%d plates, 4 tips: design-plate import %.3f s, bare statements %.3f s: %.2f times (at most %.1f)\n",
                kPlates, import, bare, ratio, kLimit);
    return arrabel::testing::AtMost("design-plate import, times its bare statements", ratio, kLimit) ? 0 : 1;
  });
}
