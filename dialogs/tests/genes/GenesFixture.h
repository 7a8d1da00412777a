/*
 * Prepares the database and library state that gene dialog tests start from. A step run once per
 * suite points ledgerin at the test server and writes the kivconfig rows; before each test the
 * library is configured again, the session is set to user 7 and the gene, sequence and counter
 * rows are rebuilt. Derived fixtures can replace the configuring step, which runs before the rows
 * are written. The fixture's SQL goes through one helper, which also gives tests their query
 * results as plain text.
 */
#pragma once
// The small gene database of the gene dialog tests: customer "01" is the
// database Cust01, user 7 ("tester") holds the gene rights, two clone
// sources, genes 50 ("Actin") and 51 ("Myosin") with their stamps, a gene
// source, web links of the configuration database and a sequence schema
// with its counter.

#include <gtest/gtest.h>

#include <string>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "testing/Testing.h"

namespace genes_test {

// Returns the output without its trailing newlines, so a single value compares directly with a
// literal such as "3". A failing statement is reported with its SQL and output but does not stop
// the caller, who then gets that output as the result.
inline std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// These are the same ids that SetUpTestSuite inserts into tblObjects and SetUp grants to user 7; a
// change to one has to be made in all three places.
inline constexpr int kWriteAccess = 7501, kCreateGenes = 7502, kImportGenes = 7503, kEditSequences = 7504;

// Sets a right of user 7 on or off.
inline void SetRight(int objectId, bool held) {
  // Deleting first makes the call repeatable: setting a held right again leaves one row, and held
  // false is the delete alone.
  Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7 AND ObjectID = " + std::to_string(objectId) +
      (held ? "; INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) VALUES (7, " + std::to_string(objectId) + ")"
            : std::string()));
}

class GenesDb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto& server = arrabel::testing::TheServer();
    ledgerin::SetDatabaseAccount(server.user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
    // The deletes come first because this runs once for each suite derived from the class, on a
    // database that may still hold the rows of an earlier suite.
    Sql("DELETE FROM kivconfig.tblObjects WHERE BrontelID = '01' OR NumericID BETWEEN 7501 AND 7509;"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID) VALUES"
        " (9101, 'Cust01', 1, '01');"
        "INSERT INTO kivconfig.tblObjects (NumericID, ObjectName, ObjectType) VALUES (7501, 'Write Access', 3),"
        " (7502, 'Create Genes', 3), (7503, 'Import Genes', 3), (7504, 'Edit Sequences', 3);"
        "DELETE FROM kivconfig.tblExternalDB; DELETE FROM kivconfig.tblExtDBLinkTypes;"
        "INSERT INTO kivconfig.tblExtDBLinkTypes (NumericID, Name) VALUES (1, 'Gene'), (2, 'Protein');"
        "INSERT INTO kivconfig.tblExternalDB (NumericID, Name, LinkTypeID, URLString) VALUES"
        " (11, 'UniProt', 2, 'http://uniprot/%s'), (12, 'GenBank', 1, 'http://genbank/%s'),"
        " (13, 'Ensembl', 1, 'http://ensembl/%s')");
  }
  void SetUp() override {
    Configure();
    ledgerin::ConfigureLedgerin("Cust01", "01", "/data/cust01", nullptr);
    ledgerin::SetLogonValues(7, 1, "tester", "Test User", "");
    // The counters lie above the inserted ids, and a new row takes counter plus one: NumGenes 60
    // gives gene 61, NumCloneSources 10 gives source 11, NumGeneGroups 30 gives group 31. Tests
    // compare with these ids, so changing a counter breaks them.
    Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7;"
        "INSERT INTO kivconfig.tblPrivileges (UserID, ObjectID) SELECT 7, generate_series(7501, 7504);"
        "DELETE FROM cust01.tblGene; DELETE FROM cust01.tblGeneStats; DELETE FROM cust01.tblGeneAdvInfo;"
        "DELETE FROM cust01.tblSequenceHit; DELETE FROM kivsequence.tblSequence; DELETE FROM kivsequence.tblSeqString;"
        "DELETE FROM cust01.tblPlate; DELETE FROM cust01.tblWell; DELETE FROM cust01.tblWellValidation;"
        "DELETE FROM cust01.tblValidationStatus; DELETE FROM cust01.tblKivDesignWell;"
        "DELETE FROM cust01.tblGeneGroup; DELETE FROM cust01.tblGeneGroupDtls; DELETE FROM cust01.tblGeneGroupStats;"
        "DELETE FROM cust01.tblGeneTreeNodeDtls; DELETE FROM cust01.tblCloneSource; DELETE FROM cust01.tblGeneSource;"
        "DELETE FROM kivproduction.tblSequenceTransfer;"
        "UPDATE cust01.tblMaxValues SET NumGenes = 60, NumCloneSources = 10, NumSources = 20, NumGeneGroups = 30;"
        "UPDATE kivsequence.tblMaxValues SET NumSequences = 700;"
        "UPDATE kivproduction.tblMaxValues SET NumSequenceTransfers = 11;"
        "INSERT INTO cust01.tblCloneSource (NumericID, Name) VALUES (3, 'IMAGE'), (4, 'Other'), (-2, 'Builtin');"
        "INSERT INTO cust01.tblGeneSource (NumericID, Name, Organism) VALUES (5, 'Liver lib', 'Human');"
        "INSERT INTO cust01.tblGene (NumericID, Name, CloneID, CloneSrcID, AccessionNum, Description, Tag,"
        " DefaultLinkID, SourceID) VALUES (50, 'Actin', 'C-50', 3, 'AC50', 'beta actin', 0, -1, 5),"
        " (51, 'Myosin', 'C-51', 3, 'AC51', '', 0, -1, NULL);"
        "INSERT INTO cust01.tblGeneStats (NumericID, CreatedTime, UpdatedBy, UpdatedTime, Tag) VALUES"
        " (50, '2026-01-01', 3, '2026-01-01 09:00:00.125', 0), (51, '2026-01-01', 3, '2026-01-01', 0)");
  }
  // The 7 is the user the dialogs act for. SetUp calls this for each test, and a test may call it
  // again to get back to a working configuration.
  virtual void Configure() {
    ASSERT_EQ(ConfigureDialogs("Cust01", "01", "/data/cust01", arrabel::testing::Dsn().c_str(), 1, 7, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              1);
  }
};

}  // namespace genes_test
