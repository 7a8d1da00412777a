#pragma once
// What the transfer benchmarks share: the fixture with four slides of 25,000
// elements each, and the program's frame (a quiet machine, a database).

#include <clocale>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/Testing.h"
#include "transfer/tests/dbgui/ExportFixture.h"

namespace transfer_bench {

inline constexpr int kSlides = 4;
inline constexpr int kElements = 25000;

// The fixture with its slide 7221 and three more sharing its samples and
// batch, each with kElements elements and a production row.
inline bool PopulateSlides() {
  std::string sql = transfer_testing::FixtureSql(1);
  sql += "SET search_path = cust01, compat, public;\n";
  for (int k = 1; k < kSlides; ++k) {
    const std::string id = std::to_string(7221 + k);
    sql += "INSERT INTO tblKiv (NumericID, Barcode, BatchID, Probe1ID, Probe2ID, NumElements, Tag) VALUES (" + id +
           ", 'K" + id + "', 7151, 7111, 7112, 25000, 1);\n";
    sql += "INSERT INTO kivproduction.tblKIVProdInfo (CustomerID, NumericID, Barcode) VALUES ('XY', " + id + ", 'K" + id +
           "');\n";
  }
  sql += "DELETE FROM tblElement;\n";
  sql += "INSERT INTO tblElement (KivID, Location, PlateID, PlateIndex, WellID, P1Signal, P1STB, P1Coverage, P2Signal, "
         "P2CalibSignal, P2STB, P2Coverage, DiffExpr, CalibDiffExpr, Valid, Type, Tag) SELECT k, g, 7171, 0, 1, "
         "g * 7 % 65000, g % 300, g % 100, g * 11 % 65000, g * 13 % 65000, g % 290, g % 97, g % 2000 - 1000, g % 1900 - "
         "950, 1, 0, 1 FROM generate_series(7221, " +
         std::to_string(7220 + kSlides) + ") k, generate_series(1, " + std::to_string(kElements) + ") g;\n";
  sql += "ANALYZE;\n";
  return arrabel::testing::Psql(sql) == 0;
}

// Skips on a busy machine; otherwise measures in a database of its own.
inline int Main(char** argv, const std::function<int()>& measure) {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  std::setlocale(LC_NUMERIC, "C");
  setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  arrabel::testing::SetUpDatabase(argv[0]);
  const int result = measure();
  arrabel::testing::TearDownDatabase();
  return result;
}

}  // namespace transfer_bench
