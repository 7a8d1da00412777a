#pragma once
// The element tests' database: the library configured as after a logon on
// the test database, and seeded slides, wells and a gene group (ids
// 2901-2999, clear of the element store's tests).

#include <gtest/gtest.h>

#include <string>

#include "analysislib/Elements.h"
#include "common/Ledgerin.h"
#include "testing/Testing.h"

namespace elements_test {

inline std::string Query(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

inline void Configure() {
  ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
  ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
  ASSERT_EQ(ledgerin::ConfigureLedgerin("Cust01", "01", "/data/cust01", nullptr), 1);
}

// Slide `slide` with n elements at locations 1..n on plate 2901, well =
// location (wells 1..12 over and over): P1Signal 100 * location, P2Signal 30 * location for the first
// three wells and 50 * location after them, STB 30, areas 50, all valid.
inline void SeedSlide(int slide, int n) {
  const std::string s = std::to_string(slide);
  Query("DELETE FROM cust01.tblElement WHERE KivID = " + s + "; DELETE FROM cust01.tblKIV WHERE NumericID = " + s +
        "; INSERT INTO cust01.tblKIV (NumericID, Barcode, CalibCoeff, CalibGeneGroupID, MinSTB, MinCoverage)"
        " VALUES (" +
        s + ", ' K" + s +
        " ', NULL, NULL, 0, 0);"
        "INSERT INTO cust01.tblElement (KivID, Location, PlateID, WellID, P1Signal, P1STB, P1Coverage, P2Signal,"
        " P2STB, P2Coverage, P2CalibSignal, DiffExpr, CalibDiffExpr, Type, Valid) SELECT " +
        s +
        ", l, 2901, (l - 1) % 12 + 1, 100 * l, 30, 50, CASE WHEN l <= 3 THEN 30 ELSE 50 END * l, 30, 50, 7, 7, 7, 2, 1"
        " FROM generate_series(1, " +
        std::to_string(n) + ") l;");
}

// A text of every row of a slide, to compare before and after a run.
inline std::string SlideRows(int slide) {
  return Query(
      "SELECT md5(string_agg(concat_ws(',', Location, P2CalibSignal, DiffExpr, CalibDiffExpr, Type, Valid), ';'"
      " ORDER BY Location)) FROM cust01.tblElement WHERE KivID = " +
      std::to_string(slide));
}

// Writes a "User" balance of coefficient coeff with thresholds 2.5 and 40,
// reads the settings back, retrieves the slide and adjusts it, as the
// callers do before the bulk write.
inline elements::SKIVInfo Adjusted(int slide, const std::string& coeff) {
  elements::SKIVInfo info;
  info.NumericID = std::to_string(slide);
  info.CalibMode = "User";
  info.CalibCoeff = coeff;
  info.MinSTB = "2.5";
  info.MinCoverage = "40";
  elements::WriteKIVInfo(info);
  elements::GetKIVInfo(info);
  EXPECT_EQ(elements::RetrieveElements(info), 1);
  elements::AdjustElements(info);
  return info;
}

class ElementsDb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Configure();
    Query(
        "DELETE FROM cust01.tblWell WHERE PlateID = 2901;"
        "INSERT INTO cust01.tblWell (PlateID, WellID, GeneID) SELECT 2901, w, 2900 + w FROM generate_series(1, 12) w;"
        "DELETE FROM cust01.tblGeneGroupDtls WHERE GeneGroupID IN (291, 292);"
        "INSERT INTO cust01.tblGeneGroupDtls (GeneGroupID, GeneID) VALUES (291, 2901), (291, 2902), (291, 2903),"
        " (292, 2990);");
  }
  void SetUp() override { elements::WorkingElementMap.clear(); }
};

}  // namespace elements_test
