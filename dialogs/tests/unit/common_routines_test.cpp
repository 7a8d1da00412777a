/*
 * Exercises small routines the dialogs share: turning tip counts and plate sizes into layouts,
 * telling user objects from built-in ones, asking whether to save a changed group, and composing
 * or searching short texts. Several hand results back through their arguments beside a return
 * value, so the tests start those arguments with odd values that reveal one left unwritten. The id
 * check depends on a customer configured beforehand, and warnings and questions are met by a
 * scripted message box that must exist before the call.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "platform/core/MessageBox.h"
#include "testing/Testing.h"

namespace {

TEST(TipLayout, MapsTheKnownTipCounts) {
  struct Case {
    const char* tips;
    const char* rows;
    const char* cols;
  };
  // Rows times columns gives the tip count, but the split follows no single rule: 16 is a square
  // of 4 by 4, while 24 is 12 by 2 and 32 is 8 by 4.
  for (const Case& c :
       {Case{"1", "1", "1"}, Case{"4", "2", "2"}, Case{"16", "4", "4"}, Case{"24", "12", "2"}, Case{"32", "8", "4"}}) {
    std::string rows = "x", cols = "y";
    EXPECT_EQ(panelry::GetTipLayoutStrings(c.tips, rows, cols), 1) << c.tips;
    EXPECT_EQ(rows, c.rows) << c.tips;
    EXPECT_EQ(cols, c.cols) << c.tips;
  }
}

// A count without a layout clears both texts, so the layout of an earlier count does not linger.
TEST(TipLayout, OtherCountsGiveEmptyTexts) {
  for (const char* tips : {"8", "0", "", "abc", "-4"}) {
    std::string rows = "x", cols = "y";
    EXPECT_EQ(panelry::GetTipLayoutStrings(tips, rows, cols), 0) << tips;
    EXPECT_EQ(rows, "") << tips;
    EXPECT_EQ(cols, "") << tips;
  }
}

TEST(MultiplyDimensions, WritesANonZeroProduct) {
  std::string product = "old";
  EXPECT_EQ(panelry::MultiplyDimensions("12", "2", product), 1);
  EXPECT_EQ(product, "24");
  EXPECT_EQ(panelry::MultiplyDimensions("-3", "7", product), 1);
  EXPECT_EQ(product, "-21");
  EXPECT_EQ(panelry::MultiplyDimensions("abc", "7", product), 0);
  EXPECT_EQ(product, "");
  // Filled again because the call before cleared it; otherwise the check for an empty text would
  // pass without a write.
  product = "old";
  EXPECT_EQ(panelry::MultiplyDimensions("8", "0", product), 0);
  EXPECT_EQ(product, "");
}

struct SubarrayCase {
  int plates, tips, wells;
  int rows, cols;
  bool computed;
};

class SubarrayDimensions : public ::testing::TestWithParam<SubarrayCase> {};

TEST_P(SubarrayDimensions, LayOutTheSpotsOfOneTip) {
  // A copy, not a reference, because the routine takes pointers to non-const ints and the
  // parameter is const.
  SubarrayCase c = GetParam();
  int rows = -1, cols = -1;
  EXPECT_EQ(panelry::ComputeSubarrayDimensions(&c.plates, &c.tips, &c.wells, &rows, &cols), c.computed);
  EXPECT_EQ(rows, c.rows);
  EXPECT_EQ(cols, c.cols);
}

// Spots per tip are plates times wells over tips, laid out in the smallest square that holds them:
// 2 x 384 / 32 = 24 needs 5 by 5, and 96 / 32 = 3 needs 2 by 2. Three plates with 24 tips give 3
// by 32 instead, for 384 wells and for 0 alike. 16 / 32 is 0 in whole numbers, which is refused
// with both dimensions set to 0.
INSTANTIATE_TEST_SUITE_P(Layouts, SubarrayDimensions,
                         ::testing::Values(SubarrayCase{2, 32, 384, 5, 5, true},  // 24 spots
                                           SubarrayCase{1, 4, 96, 5, 5, true},    // 24 spots
                                           SubarrayCase{1, 32, 96, 2, 2, true},   // 3 spots
                                           SubarrayCase{3, 24, 384, 3, 32, true}, SubarrayCase{3, 24, 0, 3, 32, true},
                                           SubarrayCase{1, 16, 384, 5, 5, true},    // 24 spots
                                           SubarrayCase{4, 16, 400, 10, 10, true},  // 100 spots: a square
                                           SubarrayCase{1, 32, 16, 0, 0, false}));  // no whole spot

TEST(SubarrayDimensions, NoPlatesOrNoTipsWarn) {
  arrabel::testing::BoxScript boxes;
  boxes.Expect("Currently, Number of Available Plates is 0").Expect("NumTips should never be 0");
  int plates = 0, tips = 32, wells = 96, rows = 7, cols = 7;
  EXPECT_FALSE(panelry::ComputeSubarrayDimensions(&plates, &tips, &wells, &rows, &cols));
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(cols, 0);
  // Plates are given again so that the second warning can come from the tips alone.
  plates = 2;
  tips = 0;
  EXPECT_FALSE(panelry::ComputeSubarrayDimensions(&plates, &tips, &wells, &rows, &cols));
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(boxes.Shown()[0].caption, "Arrabel");
}

TEST(UserObjectIds, SiteZeroFiveKeepsIdOneBuiltIn) {
  struct Case {
    const char* customer;
    const char* id;
    bool user;
  };
  for (const Case& c : {Case{"05", "1", false}, Case{"05", "2", true}, Case{"05", "0", false}, Case{"12", "1", true},
                        Case{"12", "0", false}, Case{"01", "-3", false}, Case{"12", "", false}, Case{"5", "1", true}}) {
    // The routine takes just the id and finds the customer in this setting, so it is configured
    // before each check. The number is compared as text: 05 keeps id 1 built in, 5 does not.
    ledgerin::ConfigureLedgerin("Cust01", c.customer, "", nullptr);
    EXPECT_EQ(panelry::IsUserObjectId(c.id), c.user) << c.customer << " " << c.id;
  }
}

TEST(GroupSave, UnchangedGroupAsksNothing) {
  arrabel::testing::BoxScript boxes;
  EXPECT_EQ(panelry::ConfirmGroupSave("Liver", 0, -1, "Sample"), 0);
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST(GroupSave, ChangedGroupIsSavedOnYesOnly) {
  arrabel::testing::BoxScript boxes;
  // The answers are used in the order of the calls below: Yes to the first gives 1, No to the
  // second gives 0.
  boxes.Expect("Sample Group \"Liver\" has changed.\nDo you want to save these changes?", platform::IDYES)
      .Expect("Gene Group \"Kinases\" has changed.", platform::IDNO);
  EXPECT_EQ(panelry::ConfirmGroupSave("Liver", 1, -1, "Sample"), 1);
  // An empty slot shows nothing before the question.
  EXPECT_EQ(panelry::ConfirmGroupSave("Kinases", 1, hostrel::GeneGroupsSlot, "Gene"), 0);
  const auto shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Sample Group \"Liver\" has changed.\nDo you want to save these changes?");
  EXPECT_EQ(shown[0].caption, "Sample Group Update");
  EXPECT_EQ(shown[1].caption, "Gene Group Update");
}

TEST(TextRoutines, IdListIsAnInSet) {
  const int one[] = {42};
  const int three[] = {1, 20, -3};
  EXPECT_EQ(panelry::IdListToSQLSet(one, 1), "( 42)");
  EXPECT_EQ(panelry::IdListToSQLSet(three, 3), "( 1, 20, -3)");
}

TEST(TextRoutines, CountsPlaceholders) {
  EXPECT_EQ(panelry::CountStringPlaceholders("http://x/?q=%s&db=%s"), 2);
  EXPECT_EQ(panelry::CountStringPlaceholders("%d %S % s"), 0);
  // The pair of % and s is counted wherever it stands; a doubled percent sign is not read as an
  // escape.
  EXPECT_EQ(panelry::CountStringPlaceholders("%%s"), 1);
  EXPECT_EQ(panelry::CountStringPlaceholders("%"), 0);
}

TEST(TextRoutines, CountsCharactersInTheTrimmedText) {
  int last = 99;
  EXPECT_EQ(panelry::CountCharOccurrences("  a,b,c  ", ',', &last), 2);
  // Positions count from 0 in the trimmed text: the last comma of a,b,c is at 3, where the two
  // leading blanks would have made it 5.
  EXPECT_EQ(last, 3);
  EXPECT_EQ(panelry::CountCharOccurrences("", ',', &last), 0);
  // No hit is -1, since 0 is a valid position.
  EXPECT_EQ(last, -1);
  EXPECT_EQ(panelry::CountCharOccurrences("\t x y ", ' ', &last), 1);
  EXPECT_EQ(last, 1);
}

TEST(TextRoutines, ControlPlateNamesInAnyCase) {
  EXPECT_TRUE(panelry::IsControlPlateName("CONTROL PLATE 3"));
  // The two words may stand anywhere in the name, but a blank has to part them; a hyphen or
  // nothing does not do.
  EXPECT_TRUE(panelry::IsControlPlateName("Cy3 Control Plate"));
  EXPECT_FALSE(panelry::IsControlPlateName("Control-Plate"));
  EXPECT_FALSE(panelry::IsControlPlateName("controlplate"));
}

}  // namespace
