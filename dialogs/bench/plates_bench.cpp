// What creating plates costs beside its well inserts alone: CreateNewPlates
// of 10 plates of 384 wells (each plate one transaction, one statement per
// well through the system's statement path) against the same well INSERT
// texts sent by a bare ODBC execute loop on one connection, a transaction
// per plate, in the same run. Fails when the creation takes more than 1.5
// times the bare loop.

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "platform/ui/UiServices.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace odbc = platform::odbc;

namespace {

constexpr int kPlates = 10;
constexpr int kWells = 384;
constexpr int kRounds = 5;

bool Sql(const std::string& sql) {
  std::string out;
  if (arrabel::testing::Psql(sql, &out) == 0) return true;
  std::fprintf(stderr, "%s: %s\n", sql.c_str(), out.c_str());
  return false;
}

bool Prepare() {
  ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
  if (ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0) != 1) return false;
  ConfigureDialogs("Cust01", "05", "/data/cust01", arrabel::testing::Dsn().c_str(), 1, 7, nullptr, nullptr, nullptr,
                   nullptr, nullptr);
  ledgerin::ConfigureLedgerin("Cust01", "05", "/data/cust01", nullptr);
  ledgerin::SetLogonValues(7, 1, "tester", "Test User", "");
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

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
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
  odbc::Handle dbc = odbc::AllocConnection();
  if (!odbc::Succeeded(odbc::DriverConnect(dbc.get(), arrabel::testing::ConnectString()))) return -1;
  SQLSetConnectAttr(dbc.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  odbc::Handle st = odbc::AllocStatement(dbc.get());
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
      if (!odbc::Succeeded(odbc::ExecDirect(st.get(), sql))) return -1;
    }
    if (!odbc::Succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc.get(), SQL_COMMIT))) return -1;
  }
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  std::setlocale(LC_NUMERIC, "C");
  setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  platform::ui::InitializeGui();
  arrabel::testing::InstallBoxResponder();
  arrabel::testing::SetUpDatabase(argv[0]);
  int result = 1;
  if (Prepare()) {
    double create = -1, bare = -1;
    bool failed = false;
    // The best of a few rounds of each, alternating, on empty tables.
    for (int round = 0; round < kRounds && !failed; ++round) {
      failed = !Empty();
      const double c = failed ? -1 : CreateSeconds();
      failed = failed || c < 0 || !Empty();
      const double b = failed ? -1 : BareLoopSeconds(1000);
      failed = failed || b < 0;
      if (!failed) {
        create = create < 0 ? c : std::min(create, c);
        bare = bare < 0 ? b : std::min(bare, b);
      }
    }
    if (failed) {
      std::printf("a run failed\n");
    } else {
      const double ratio = create / bare;
      std::printf("%d plates of %d wells: CreateNewPlates %.3f s, bare well inserts %.3f s: %.2f times (at most 1.5)\n",
                  kPlates, kWells, create, bare, ratio);
      result = ratio <= 1.5 ? 0 : 1;
      if (result) std::printf("creating plates costs more than 1.5 times its well inserts\n");
    }
  }
  arrabel::testing::TearDownDatabase();
  return result;
}
