// What importing a design-plate file costs beside its INSERTs alone: the
// 106-plate, 4-tip file read into a design (about 20,000 statements in one
// transaction through the system's statement path) against the same
// INSERT texts sent by a bare ODBC execute loop in one transaction, in the
// same run. Fails when the import takes more than 1.5 times the bare loop.

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/Designs.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "platform/ui/UiServices.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace odbc = platform::odbc;

namespace {

constexpr int kPlates = 106;
constexpr int kRounds = 3;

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

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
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
  odbc::Handle dbc = odbc::AllocConnection();
  if (!odbc::Succeeded(odbc::DriverConnect(dbc.get(), arrabel::testing::ConnectString()))) return -1;
  SQLSetConnectAttr(dbc.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& t : texts) {
    odbc::Handle st = odbc::AllocStatement(dbc.get());
    if (!odbc::Succeeded(odbc::ExecDirect(st.get(), t))) return -1;
  }
  if (!odbc::Succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc.get(), SQL_COMMIT))) return -1;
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
  const std::string file = (platform::TempDirectory() / "plates106.dsg").string();
  std::filesystem::copy_file(arrabel::testing::SourceDir() / "dialogs" / "tests" / "data" / "designs" / "plates106.dsg",
                             file, std::filesystem::copy_options::overwrite_existing);
  int result = 1;
  if (Prepare()) {
    double import = -1, bare = -1;
    bool failed = false;
    // The best of a few rounds of each, alternating, on empty tables.
    for (int round = 0; round < kRounds && !failed; ++round) {
      failed = !Empty();
      const double i = failed ? -1 : ImportSeconds(file);
      failed = failed || i < 0 || !Empty();
      const double b = failed ? -1 : BareLoopSeconds();
      failed = failed || b < 0;
      if (!failed) {
        import = import < 0 ? i : std::min(import, i);
        bare = bare < 0 ? b : std::min(bare, b);
      }
    }
    if (failed) {
      std::printf("a run failed\n");
    } else {
      const double ratio = import / bare;
      std::printf("%d plates, 4 tips: design-plate import %.3f s, bare statements %.3f s: %.2f times (at most 1.5)\n",
                  kPlates, import, bare, ratio);
      result = ratio <= 1.5 ? 0 : 1;
      if (result) std::printf("importing a design costs more than 1.5 times its statements\n");
    }
  }
  arrabel::testing::TearDownDatabase();
  return result;
}
