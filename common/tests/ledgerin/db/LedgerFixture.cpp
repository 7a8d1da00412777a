#include "LedgerFixture.h"

namespace odbc = platform::odbc;

namespace ledgertest {

void ConfigureSession() {
  // Every test starts as the test user, whoever the one before logged on as.
  ledgerin::SetLogonValues(7, 1, "tester", "Test User", "P0000000077");
  static bool done = false;
  if (done) return;
  done = true;
  ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
  ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
  // The tests' scratch tables, which they also make through the account.
  Sql("CREATE SCHEMA IF NOT EXISTS LedgerTest; GRANT CREATE ON SCHEMA LedgerTest TO " +
      arrabel::testing::TheServer().user);
}

odbc::Handle Connect() {
  odbc::Handle dbc = odbc::AllocConnection();
  EXPECT_TRUE(odbc::Succeeded(odbc::DriverConnect(dbc.get(), arrabel::testing::ConnectString())))
      << odbc::DescribeDiagnostics(SQL_HANDLE_DBC, dbc.get());
  return dbc;
}

std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void EmptyConfiguration() {
  Sql("DELETE FROM KIVConfig.tblPrivileges; DELETE FROM KIVConfig.tblObjects; DELETE FROM KIVConfig.tblPeople; "
      "DELETE FROM KIVConfig.tblCompany; UPDATE KIVConfig.tblMaxValues SET NumPeople = 0, NumCompanies = 0, "
      "NumObjects = 0; DELETE FROM compat.logon_failures");
}

}  // namespace ledgertest
