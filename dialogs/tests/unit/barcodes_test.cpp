/*
 * Checks how object barcodes are put together, written into a caller's buffer, cut down to their
 * number and told apart from command barcodes. A barcode is prefix, type, check character and a
 * four-character number, which is decimal up to 9999 and base 36 from A000 to ZZZZ after that.
 * Warnings go to a scripted message box, which has to be set up before the call that raises them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "testing/Testing.h"

namespace {

using panelry::Common::BuildBarcode;

struct BarcodeCase {
  const char* prefix;
  long number;
  const char* type;
  const char* expected;
};

class BarcodeBuilding : public ::testing::TestWithParam<BarcodeCase> {};

TEST_P(BarcodeBuilding, GivesPrefixTypeCheckAndNumber) {
  const BarcodeCase& c = GetParam();
  EXPECT_EQ(BuildBarcode(c.prefix, c.number, c.type), c.expected) << c.number;
}

// 10000 comes out as A000, which is 466560 in base 36, so 456560 is added to numbers past 9999;
// 1223055 then gives 1679615, one less than 36 to the fourth power, hence ZZZZ.
INSTANTIATE_TEST_SUITE_P(Barcodes, BarcodeBuilding,
                         ::testing::Values(BarcodeCase{"05", 42, "1", "051R0042"},       // plate
                                           BarcodeCase{"05", 9999, "1", "05179999"},     // last decimal number
                                           BarcodeCase{"05", 10000, "2", "052OA000"},    // first base-36 number
                                           BarcodeCase{"05", 1223055, "3", "053JZZZZ"},  // last number of all
                                           BarcodeCase{"12", 7, "B", "12BC0007"},        // sample batch
                                           BarcodeCase{"12", 7, "b", "12BC0007"},  // lower case type comes out upper
                                           BarcodeCase{"05", 0, "1", "051P0000"},
                                           BarcodeCase{"", 42, "1", "1R0042"}));  // no prefix: six characters

TEST(BarcodeBuilding, CheckCharacterCoversTheNumberTextPlacedInTheBarcode) {
  for (long number : {0L, 42L, 9999L, 10000L, 10035L, 10036L, 500000L, 1223055L}) {
    const std::string barcode = BuildBarcode("05", number, "4");
    ASSERT_EQ(barcode.size(), 8u) << number;
    // The check covers prefix, type and number text but not itself, so 10000 is checked as
    // 054A000, not by its decimal digits.
    EXPECT_EQ(barcode[3], shared::ComputeChecksumChar("054" + barcode.substr(4))) << barcode;
  }
  // Base 36 counts on from A000 without gaps.
  EXPECT_EQ(BuildBarcode("05", 10035, "4").substr(4), "A00Z");
  EXPECT_EQ(BuildBarcode("05", 10036, "4").substr(4), "A010");
}

TEST(BarcodeBuilding, LowerCasePrefixGivesTheUpperCaseBarcode) {
  EXPECT_EQ(BuildBarcode("ab", 42, "1"), BuildBarcode("AB", 42, "1"));
  EXPECT_EQ(BuildBarcode("ab", 10000, "b"), BuildBarcode("AB", 10000, "B"));
}

TEST(BarcodeBuilding, NumberBeyondTheLastWarnsAndGivesNothing) {
  arrabel::testing::BoxScript boxes;
  boxes.Expect("Maximum number of barcodes reached.\nPlease contact System Administrator. Common::BuildBarcode");
  // One past ZZZZ, the first number that would need a fifth character.
  EXPECT_EQ(BuildBarcode("05", 1223056, "3"), "");
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].caption, "Arrabel");
}

TEST(BarcodeBuilding, NegativeNumberGivesNothingWithoutAWarning) {
  arrabel::testing::BoxScript boxes;
  EXPECT_EQ(BuildBarcode("05", -1, "1"), "");
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST(GenerateBarcode, WritesTheBarcodeWithItsTerminator) {
  char out[16];
  // The fill makes the comparison fail unless a zero byte follows the eight characters, so a
  // caller needs room for nine.
  std::memset(out, 'x', sizeof out);
  panelry::GenerateBarcode("05", 42, "1", out);
  EXPECT_STREQ(out, "051R0042");
}

TEST(GenerateBarcode, WritesAnEmptyTextBeyondTheLastNumber) {
  arrabel::testing::BoxScript boxes;
  boxes.Expect("Maximum number of barcodes reached.");
  // The old text must go even when no barcode is made, or a caller could take it for the new one.
  char out[16] = "previous";
  panelry::GenerateBarcode("05", 1223056, "3", out);
  EXPECT_STREQ(out, "");
}

TEST(ShortenBarcode, KeepsTheNumberPartOfLongerTexts) {
  EXPECT_EQ(panelry::ShortenBarcode("051R0042"), "0042");
  EXPECT_EQ(panelry::ShortenBarcode("12345"), "12345");
  // Six characters, the length of a barcode without a prefix, are already cut to the last four;
  // five are left whole.
  EXPECT_EQ(panelry::ShortenBarcode("123456"), "3456");
  EXPECT_EQ(panelry::ShortenBarcode(""), "");
}

TEST(CommandBarcodes, MatchExactlyEightCharactersWithoutRegardToCase) {
  // The result is a position counted from 0, so 0 is a match and -1 the miss.
  EXPECT_EQ(panelry::FindCommandBarcode("IGUCYVWO"), 0);
  EXPECT_EQ(panelry::FindCommandBarcode("lnsvebj!"), 1);
  EXPECT_EQ(panelry::FindCommandBarcode("JGYORMIK"), 4);
  // The trailing blank makes nine characters; the text is not trimmed before it is compared.
  EXPECT_EQ(panelry::FindCommandBarcode("LNSVEBJ! "), -1);
  EXPECT_EQ(panelry::FindCommandBarcode("LNSVEBJ"), -1);
  EXPECT_EQ(panelry::FindCommandBarcode("051R0042"), -1);
}

}  // namespace
