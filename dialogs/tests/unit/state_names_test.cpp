/*
 * Pins the numbers behind the state names. The look-ups turn a name into its position in a fixed
 * table and give 0 for a miss, which is also the first entry's position, so a caller cannot tell
 * the two apart by the result. Table sizes and a round trip through two of the tables guard the
 * order, because a name inserted or moved changes the value of others. The slide state test goes
 * the other way, from a number to a short text, which is empty for a number without one.
 */
#include <gtest/gtest.h>

#include <string>

#include "dialogs/Panelry.h"

namespace {

using panelry::GetKivStateDisplayString;

struct NameCase {
  // The look-ups share one signature, so a single test body can run them from rows of data.
  long (*lookUp)(const char*);
  // Used just in the failure message, to tell apart names found in several tables, such as Failed,
  // which is 4 as a job state and 1 as a production plate quality.
  const char* table;
  const char* name;
  long expected;
};

class NameLookUp : public ::testing::TestWithParam<NameCase> {};

// Case, blanks and length count: validated in lower case and Active Not Verified with a trailing
// blank both miss, and Validated gives 4, not the 3 of the longer Validated_NoControls.
TEST_P(NameLookUp, GivesThePositionOfTheFirstExactlyEqualName) {
  const NameCase& c = GetParam();
  EXPECT_EQ(c.lookUp(c.name), c.expected) << c.table << " \"" << c.name << "\"";
}

// Equal names in different tables keep each table's own position; a miss
// reads as the first entry.
INSTANTIATE_TEST_SUITE_P(
    StateNames, NameLookUp,
    ::testing::Values(NameCase{panelry::GetPlateSetQuality, "plate set quality", "Validated", 4},
                      NameCase{panelry::GetPlateSetQuality, "plate set quality", "Validated_NoControls", 3},
                      NameCase{panelry::GetPlateSetQuality, "plate set quality", "validated", 0},
                      NameCase{panelry::GetPlateSetQuality, "plate set quality", "Unavailable", 8},
                      NameCase{panelry::GetPlateSetQuality, "plate set quality", "Depreciated", 7},
                      NameCase{panelry::GetShipPlateQualityValue, "ship plate quality", "Destroyed", 3},
                      NameCase{panelry::GetShipPlateQualityValue, "ship plate quality", "Pending Review", 0},
                      NameCase{panelry::GetShipPlateQualityValue, "ship plate quality", "", 0},
                      NameCase{panelry::GetShipPlateQualityValue, "ship plate quality", "Not for Production", 1},
                      NameCase{panelry::GetCompressJobStatusValue, "job state", "Failed", 4},
                      NameCase{panelry::GetCompressJobStatusValue, "job state", "In Process", 2},
                      NameCase{panelry::GetProdnPlateQualityValue, "production plate quality", "Failed", 1},
                      NameCase{panelry::GetProdnPlateQualityValue, "production plate quality", "Depreciated", 3},
                      NameCase{panelry::GetKivDesignStatusValue, "slide design status", "Active Not Verified", 2},
                      NameCase{panelry::GetKivDesignStatusValue, "slide design status", "Active Not Verified ", 0},
                      NameCase{panelry::GetKivDesignStatusValue, "slide design status", "Retired", 3},
                      NameCase{panelry::GetPlateSetType, "plate set type", "Replicated Plate Set", 7},
                      NameCase{panelry::GetPlateSetType, "plate set type", "De-Pooled Compressed Plate Set", 6},
                      NameCase{panelry::GetPlateSetType, "plate set type", "Manual Plate Set", 0}));

// Runs outside the parameter rows: its suite is NameLookUp, theirs is StateNames/NameLookUp, so a
// test filter on one does not pick up the other.
TEST(NameLookUp, NullNameReadsAsTheFirstEntry) {
  EXPECT_EQ(panelry::GetPlateSetType(nullptr), 0);
}

TEST(StateNameTables, PositionsAreTheStoredValues) {
  // Index 3 is the last entry of these two four-name tables, so a name inserted before it shows up
  // here.
  EXPECT_STREQ(panelry::ElementTypeNames[3], "Position Control");
  EXPECT_STREQ(panelry::SourceNames[3], "Customer");
  EXPECT_EQ(std::size(panelry::ElementTypeNames), 4u);
  EXPECT_EQ(std::size(panelry::SourceNames), 4u);
  EXPECT_EQ(std::size(panelry::JobStateNames), 5u);
  EXPECT_EQ(std::size(panelry::PlateSetTypeNames), 8u);
  EXPECT_EQ(std::size(panelry::PlateSetQualityNames), 9u);
  EXPECT_EQ(std::size(panelry::ProductionPlateQualityNames), 4u);
  EXPECT_EQ(std::size(panelry::ShipPlateQualityNames), 4u);
  EXPECT_EQ(std::size(panelry::KivDesignStatusNames), 4u);
  EXPECT_EQ(std::size(panelry::ProductionStepCodes), 6u);
  // Every name of a table finds its own position back.
  for (long i = 0; i < 9; ++i) EXPECT_EQ(panelry::GetPlateSetQuality(panelry::PlateSetQualityNames[i]), i);
  // The bounds repeat the sizes checked above and must change with them. A name listed twice in a
  // table would fail, because the look-up stops at the first.
  for (long i = 0; i < 8; ++i) EXPECT_EQ(panelry::GetPlateSetType(panelry::PlateSetTypeNames[i]), i);
}

TEST(SlideStateShortName, MatchesTheStateNumberAsDecimalText) {
  EXPECT_EQ(GetKivStateDisplayString(24), "RTH");
  EXPECT_EQ(GetKivStateDisplayString(8), "ANALYZE");
  EXPECT_EQ(GetKivStateDisplayString(5), "FAB");
  EXPECT_EQ(GetKivStateDisplayString(23), "HYBORDER");
  EXPECT_EQ(GetKivStateDisplayString(9), "");
  EXPECT_EQ(GetKivStateDisplayString(0), "");
  EXPECT_EQ(GetKivStateDisplayString(-5), "");
  // 245 starts with 24 and -5 ends in 5, yet neither gets the text of that state: the number has
  // to match as a whole.
  EXPECT_EQ(GetKivStateDisplayString(245), "");
}

}  // namespace
