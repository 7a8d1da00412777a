#pragma once
// The small world of the receiving tests: customer "05" is the database
// Cust01 at "Lab A", the store "02" is KIVStore at "Store Room", customer
// "06" is another laboratory whose rows must never change; user 7 holds
// the "Brontel" privilege, user 8 does not.

#include <gtest/gtest.h>

#include <string>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "platform/core/Exports.h"
#include "testing/Testing.h"

namespace receiving_test {

inline std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Loads one of the system's libraries by name and registers its classes as
// the set-up does ("Receiving": the request queue and the order service's
// user manager; "Ticketry": the job tickets).
inline void RegisterLibrary(const char* library) {
  platform::HMODULE module = platform::LoadLibrary(library);
  ASSERT_NE(module, nullptr) << library;
  auto* registerServer = platform::GetProcAddressAs<std::int32_t()>(module, "DllRegisterServer");
  ASSERT_NE(registerServer, nullptr) << library;
  ASSERT_EQ(registerServer(), 0) << library;
}

class ReceivingDb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto& server = arrabel::testing::TheServer();
    ledgerin::SetDatabaseAccount(server.user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
    // The caches behind grids and combos connect as the logon configured them.
    hostrel::SetGlobalConnection(arrabel::testing::Dsn(), server.user, "");
    Sql("DELETE FROM kivconfig.tblObjects WHERE BrontelID IN ('02', '05', '06') OR NumericID = 7601;"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID, Location) VALUES"
        " (9102, 'KIVStore', 1, '02', 'Store Room'), (9105, 'Cust01', 1, '05', 'Lab A'),"
        " (9106, 'Cust06', 1, '06', 'Lab B');"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType) VALUES (7601, 'Brontel', 2);"
        "DELETE FROM kivconfig.tblPrivileges WHERE UserID IN (7, 8);"
        "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (7, 7601)");
  }
  void SetUp() override {
    ledgerin::ConfigureLedgerin("Cust01", "05", "/data/cust01", nullptr);
    LogOn(7);
    Sql("DELETE FROM kivproduction.tblHybridization; DELETE FROM kivproduction.tblKIVProdInfo;"
        "DELETE FROM kivproduction.tblProbeProdInfo; DELETE FROM kivproduction.tblKIVProcessing;"
        "DELETE FROM kivproduction.tblPlateSet; DELETE FROM kivproduction.tblPlateSetPlates;"
        "DELETE FROM kivproduction.tblPlateSetRelation; DELETE FROM kivproduction.tblPlateProdInfo;"
        "DELETE FROM kivproduction.tblFailedPlates;"
        "DELETE FROM cust01.tblKIV; DELETE FROM kivstore.tblKIV; DELETE FROM cust01.tblProbe;"
        "DELETE FROM kivstore.tblProbe; DELETE FROM cust01.tblKivDesign; DELETE FROM cust01.tblKivDesignDtls;"
        "DELETE FROM cust01.tblKivDesignPlate; DELETE FROM cust01.tblBatchType;"
        // A refusal some test arranged is gone before the next, whichever
        // comes next.
        "DROP TRIGGER IF EXISTS refuse ON kivstore.tblKIV; DROP TRIGGER IF EXISTS refuse ON kivproduction.tblPlateSet;"
        "DROP TRIGGER IF EXISTS refuse ON kivproduction.tblPlateSetPlates;"
        "DROP TRIGGER IF EXISTS refuse ON kivproduction.tblPlateSetRelation;"
        "DROP TRIGGER IF EXISTS refuse ON kivproduction.tblFailedPlates;"
        "DROP TRIGGER IF EXISTS refuse ON kivproduction.tblKIVProdInfo");
  }
  static void LogOn(int user) { ledgerin::SetLogonValues(user, 1, "tester", "Test User", ""); }
};

}  // namespace receiving_test
