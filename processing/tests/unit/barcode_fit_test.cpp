// Which texts the barcode check of the batch form accepts.

#include <gtest/gtest.h>

#include "common/Shared.h"
#include "processing/processing/AttributeGrid.h"

namespace {

// Builds a barcode that must pass by adding the computed check character to ten characters, then
// derives altered copies from it and runs them through IsValidBarcode with different prefixes.
std::string WithCheck(const std::string& ten) {
  return ten + shared::ComputeChecksumChar(ten);
}

TEST(BarcodeFit, ElevenCharactersWithTheirCheckAndThePrefixInEitherCase) {
  const std::string good = WithCheck("AB12345678");
  std::string wrongCheck = good;
  // Picks a digit that differs from the real check character, so the copy is wrong whatever that
  // character is.
  wrongCheck[10] = good[10] == '0' ? '1' : '0';
  std::string lower = good;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Case {
    std::string barcode, prefix;
    bool fits;
  } cases[] = {
      {good, "", true},
      {good, "AB", true},
      {good, " ab ", true},
      {lower, "AB", true},
      {wrongCheck, "AB", false},
      {good, "AC", false},
      {good.substr(0, 10), "", false},
      {good + "1", "", false},
      {good.substr(0, 8), "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(processing::IsValidBarcode(c.barcode, c.prefix), c.fits) << c.barcode << "/" << c.prefix;
}

}  // namespace
