#pragma once
// What the two slide group benchmarks share: statements on the harness's
// server, the library configured for user 7 of customer "05", and timing.
#include <chrono>
#include <cstdio>
#include <string>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "testing/Testing.h"

namespace slidegroups_bench {

inline bool Sql(const std::string& sql) {
  std::string out;
  if (arrabel::testing::Psql(sql, &out) == 0) return true;
  std::fprintf(stderr, "%s: %s\n", sql.c_str(), out.c_str());
  return false;
}

inline bool Configure() {
  ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
  if (ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0) != 1) return false;
  ConfigureDialogs("Cust01", "05", "/data/cust01", arrabel::testing::Dsn().c_str(), 1, 7, nullptr, nullptr, nullptr,
                   nullptr, nullptr);
  ledgerin::ConfigureLedgerin("Cust01", "05", "/data/cust01", nullptr);
  ledgerin::SetLogonValues(7, 1, "tester", "Test User", "");
  return true;
}

inline double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace slidegroups_bench
