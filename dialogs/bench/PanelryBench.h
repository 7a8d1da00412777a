#pragma once
// What the dialog library's benchmarks share: the program around a
// measurement (the dialogs' application on the harness's database, skipped
// on a busy machine), statements on the harness's server, the library
// configured for user 7 of customer "05", the baseline's own connection (the
// driver manager's, past the system) and
// the timing of the best of a few rounds.
#include <QApplication>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "platform/ui/UiServices.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace panelry_bench {

inline bool Sql(const std::string& sql) {
  std::string out;
  if (arrabel::testing::Psql(sql, &out) == 0) return true;
  std::fprintf(stderr, "%s: %s\n", sql.c_str(), out.c_str());
  return false;
}

// The connection, the dialogs and the logon of user 7, files under root.
inline bool Configure(const char* root = "/data/cust01") {
  ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
  if (ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0) != 1) return false;
  ConfigureDialogs("Cust01", "05", root, arrabel::testing::Dsn().c_str(), 1, 7, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  ledgerin::ConfigureLedgerin("Cust01", "05", root, nullptr);
  ledgerin::SetLogonValues(7, 1, "tester", "Test User", "");
  return true;
}

inline double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A baseline's connection to the harness's data source, made by the driver
// manager alone (SQLDriverConnect on an environment of its own, nothing of
// the system's connect); null when it cannot connect. Without autocommit the
// baseline ends its transactions itself.
inline std::unique_ptr<arrabel::testing::PlainConnection> BaselineConnection(bool autocommit = true) {
  auto dbc = std::make_unique<arrabel::testing::PlainConnection>();
  if (!*dbc) return nullptr;
  if (!autocommit)
    SQLSetConnectAttr(dbc->get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  return dbc;
}

using arrabel::testing::BestOfRounds;

// A benchmark program: exits skipped on a busy machine, else runs measure
// (its exit code) with the dialogs' application on a database of the
// harness's server, dropped after it.
inline int Run(int argc, char** argv, const std::function<int()>& measure) {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  std::setlocale(LC_NUMERIC, "C");
  setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  platform::ui::InitializeGui();
  arrabel::testing::InstallBoxResponder();
  arrabel::testing::SetUpDatabase(argv[0]);
  const int result = measure();
  arrabel::testing::TearDownDatabase();
  return result;
}

}  // namespace panelry_bench
