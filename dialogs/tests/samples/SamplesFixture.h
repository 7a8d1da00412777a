/*
 * Brings the PostgreSQL test database to a known state and gives tests short helpers to change and
 * read it. Rows that stay the same for a suite are written once at its start, while samples,
 * groups, batches, rights and counters are reset before a test runs. A test then adds its own
 * samples and compares the text a query returns with an expected string. New numbers follow from
 * the reset counters, so the first new sample is 41, the first batch 11 and the first group 21.
 */
#pragma once
// The small sample database of the sample tests: customer "05" is the
// database Cust01, user 7 ("tester") holds the sample rights, two sample
// types, two amplification types, the sample counter at 40 and a few
// annotation dictionary entries.

#include <gtest/gtest.h>

#include <string>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "testing/Testing.h"

namespace samples_test {

// Runs the statements and returns their printed output without trailing newlines, so a single
// value compares directly with a literal. A failing statement marks the test failed but does not
// stop it.
inline std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The third argument becomes the character after the customer number, so Barcode(51) is
// "053W0051".
inline std::string Barcode(int id) {
  return panelry::Common::BuildBarcode("05", id, "3");
}

// A sample with an old stamp and its tracking row.
inline void AddSample(int id, const std::string& name, int tag = 0) {
  // The sample counter is not advanced here, so a test that also creates samples through the
  // dialog must keep its own ids clear of 41 onwards.
  const std::string n = std::to_string(id);
  // Three rows make up one sample: the sample itself, its stamp row and the tracking row in state
  // 9, the state that SetUpTestSuite defines. The tag goes into the sample row, and the stamp row
  // keeps 0.
  Sql("INSERT INTO cust01.tblProbe (NumericID, Barcode, Name, FluorescentLabel, Tag, Organ) VALUES (" + n + ", '" +
      Barcode(id) + "', '" + name + "', 'Cy3', " + std::to_string(tag) +
      ", 'Heart');"
      "INSERT INTO cust01.tblProbeStats (NumericID, CreatedBy, CreatedTime, UpdatedBy, UpdatedTime, Tag) VALUES (" +
      n +
      ", 3, '2026-01-01', 3, '2026-01-01 10:00:00.250', 0);"
      "INSERT INTO kivproduction.tblProbeProdInfo (CustomerID, NumericID, Barcode, Name, CurState) VALUES ('05', " +
      n + ", '" + Barcode(id) + "', '" + name + "', 9);");
}

// Sets a user right on or off for user 7.
inline void SetRight(int objectId, bool held) {
  // Deleting first makes the call repeatable: setting a right that is already held leaves a single
  // row.
  Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7 AND ObjectID = " + std::to_string(objectId) +
      (held ? "; INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (7, " + std::to_string(objectId) + ")"
            : std::string()));
}
inline constexpr int kWriteAccess = 7501;

class SamplesDb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto& server = arrabel::testing::TheServer();
    ledgerin::SetDatabaseAccount(server.user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
    Sql("DELETE FROM kivconfig.tblObjects WHERE BrontelID = '05' OR NumericID BETWEEN 7501 AND 7509;"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID) VALUES"
        " (9105, 'Cust01', 1, '05');"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType) VALUES (7501, 'Write Access', 3),"
        " (7502, 'Create Probes', 3), (7503, 'Probe Processing', 3), (7504, 'Print Labels', 3);"
        "DELETE FROM cust01.tblProbeType;"
        "INSERT INTO cust01.tblProbeType (NumericID, Name) VALUES (1, 'Total RNA'), (2, 'mRNA');"
        "DELETE FROM cust01.tblAmplificationType;"
        "INSERT INTO cust01.tblAmplificationType (NumericID, Name) VALUES (4, 'Linear'), (5, 'Exponential');"
        "DELETE FROM kivproduction.tblStates WHERE Type = 3;"
        "INSERT INTO kivproduction.tblStates (StateID, Type, Name, DisplayOrder, LeadDays) VALUES"
        " (9, 3, 'Received', 1, 5);");
  }
  // Configure is virtual and runs first, so a derived fixture must have its windows and frames
  // ready before it calls this.
  void SetUp() override {
    Configure();
    ledgerin::ConfigureLedgerin("Cust01", "05", "/data/cust01", nullptr);
    ledgerin::SetLogonValues(7, 1, "tester", "Test User", "");
    Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7;"
        "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) SELECT 7, generate_series(7501, 7504);"
        "DELETE FROM cust01.tblProbe; DELETE FROM cust01.tblProbeStats; DELETE FROM kivproduction.tblProbeProdInfo;"
        "DELETE FROM cust01.tblKIV; DELETE FROM cust01.tblProbeGroup; DELETE FROM cust01.tblProbeGroupDtls;"
        "DELETE FROM cust01.tblProbeGroupStats; DELETE FROM cust01.tblObjectTreeNode;"
        "DELETE FROM cust01.tblObjectTreeNodeDtls; DELETE FROM cust01.tblObjectTreeNodeStats;"
        "DELETE FROM cust01.tblProbeBatch; DELETE FROM cust01.tblProbeBatchDtls; DELETE FROM cust01.tblProbeBatchStats;"
        "UPDATE cust01.tblMaxValues SET NumProbes = 40, NumProbeBatches = 10, NumProbeGroups = 20;"
        "DELETE FROM kivannotation.tblOrgan; DELETE FROM kivannotation.tblDataSource;"
        "INSERT INTO kivannotation.tblDataSource (SourceID, Name) VALUES (1, 'Atlas');"
        "INSERT INTO kivannotation.tblOrgan (NumericID, Description, ExternalSource) VALUES (1, 'Liver', 1),"
        " (2, 'Heart', NULL), (3, 'Lung', 1);"
        "UPDATE kivannotation.tblMaxValues SET tblOrgan = 3");
  }
  // Without host frames unless a test installs them.
  virtual void Configure() {
    ASSERT_EQ(ConfigureDialogs("Cust01", "05", "/data/cust01", arrabel::testing::Dsn().c_str(), 1, 7, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              1);
  }
};

}  // namespace samples_test
