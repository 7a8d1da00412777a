/*
 * Puts the test database into a known state and gives the tests a direct way to look into it. The
 * suite setup writes the shared configuration rows once; the setup before each test configures the
 * dialogs and the session and empties the plate tables, so a test starts with no plates but those
 * it adds. Tests add plates by plain SQL and read results back through the same SQL helper, beside
 * the code under test. Plates added that way leave the counter alone, so the next plate the
 * program itself creates is 71.
 */
#pragma once
// The small plate database of the plate tests: customer "05" is the
// database Cust01, user 7 ("tester", Test User) holds the plate rights, two
// received states and two plate types, and the plate counter at 70.

#include <gtest/gtest.h>

#include <string>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "testing/Testing.h"

namespace plates_test {

// Hands back the output without its trailing line ends, so a single value compares directly with a
// literal; line ends between rows stay. A failing statement is recorded as a test failure but does
// not stop the caller, who still gets the output text.
inline std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The plate's processing attributes as "name=value" lines, by name.
inline std::string Attributes(long id) {
  return Sql(
      "SELECT a.Name || '=' || v.Value FROM kivproduction.tblPlateProcessing v JOIN kivproduction.tblAttributes a"
      " ON a.AttributeID = v.AttributeID WHERE v.NumericID = " +
      std::to_string(id) + " AND v.CustomerID = '05' ORDER BY a.Name");
}

// A plate with its wells, an old stamp and its tracking row.
inline void AddPlate(int id, const std::string& name, int wells, const std::string& barcode = "") {
  const std::string code = barcode.empty() ? panelry::Common::BuildBarcode("05", id, "1") : barcode;
  // Wells are numbered from 1 along the rows, and the column count turns a number into its place.
  // Of 96 wells, number 17 gives 16 / 12 = 1, row B, and 16 % 12 + 1 = 5, so B5; of 384, the last
  // gives 383 / 24 = 15, row P, and column 24.
  const int columns = wells == 384 ? 24 : 12;
  Sql("INSERT INTO cust01.tblPlate (NumericID, Barcode, Name, NumWells, Tag, RecvDate) VALUES (" + std::to_string(id) +
      ", '" + code + "', '" + name + "', " + std::to_string(wells) +
      ", 0, '2026-11-02');"
      "INSERT INTO cust01.tblWell (PlateID, WellID, PlateRow, PlateCol, Tag) SELECT " +
      std::to_string(id) + ", w, chr(65 + (w - 1) / " + std::to_string(columns) + "), (w - 1) % " +
      std::to_string(columns) + " + 1, 0 FROM generate_series(1, " + std::to_string(wells) +
      ") w;"
      "INSERT INTO cust01.tblPlateStats (NumericID, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, Tag) VALUES (" +
      std::to_string(id) +
      ", 3, '2026-01-01', 3, '2026-01-01 10:00:00.250', 0);"
      "INSERT INTO kivproduction.tblPlateProdInfo (CustomerID, NumericID, Barcode, Name, CurState) VALUES ('05', " +
      std::to_string(id) + ", '" + code + "', '" + name + "', 1);");
}

class PlatesDb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto& server = arrabel::testing::TheServer();
    ledgerin::SetDatabaseAccount(server.user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
    // Each insert follows a delete of the same rows, so the suite can run again on a database that
    // an earlier run has already filled.
    Sql("DELETE FROM kivconfig.tblObjects WHERE BrontelID = '05' OR NumericID BETWEEN 7501 AND 7509;"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID) VALUES"
        " (9105, 'Cust01', 1, '05');"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType) VALUES (7501, 'Write Access', 3),"
        " (7502, 'Create Plates', 3), (7503, 'Plate Processing', 3), (7504, 'Print Labels', 3),"
        " (7505, 'Assign Genes', 3), (7506, 'Import Genes', 3);"
        "DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7;"
        "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) SELECT 7, generate_series(7501, 7506);"
        "DELETE FROM kivproduction.tblStates WHERE Type = 1;"
        "INSERT INTO kivproduction.tblStates (StateID, Type, Name, DisplayOrder, LeadDays) VALUES"
        " (1, 1, 'Received', 1, 10), (2, 1, 'Ready', 2, 0);"
        "DELETE FROM cust01.tblPlateType;"
        "INSERT INTO cust01.tblPlateType (NumericID, Name) VALUES (1, 'Standard'), (2, 'Control Plate 96'),"
        " (-1, 'Built In')");
  }
  // Configure is virtual and runs first, so a derived fixture can bring its own host frames while
  // the rest stays the same. A test may call this again to start over with empty tables, as the
  // update cases do for each case.
  void SetUp() override {
    Configure();
    ledgerin::ConfigureLedgerin("Cust01", "05", "/data/cust01", nullptr);
    ledgerin::SetLogonValues(7, 1, "tester", "Test User", "");
    Sql("DELETE FROM cust01.tblPlate; DELETE FROM cust01.tblWell; DELETE FROM cust01.tblPlateStats;"
        "DELETE FROM kivproduction.tblPlateProdInfo; DELETE FROM kivproduction.tblPlateProcessing;"
        "DELETE FROM kivproduction.tblPlateSet; DELETE FROM kivproduction.tblPlateSetPlates;"
        "DELETE FROM cust01.tblBatch; DELETE FROM cust01.tblBatchDtls; DELETE FROM cust01.tblObjectTreeNode;"
        "DELETE FROM cust01.tblObjectTreeNodeDtls; DELETE FROM cust01.tblObjectTreeNodeStats;"
        "UPDATE cust01.tblMaxValues SET NumPlates = 70");
  }
  // Without host frames unless a test installs them.
  virtual void Configure() {
    ASSERT_EQ(ConfigureDialogs("Cust01", "05", "/data/cust01", arrabel::testing::Dsn().c_str(), 1, 7, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              1);
  }
};

}  // namespace plates_test
