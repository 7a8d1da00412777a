// Typed numbers and half-to-even rounding, as the label runs read them.
#include <gtest/gtest.h>

#include <cmath>

#include "common/Shared.h"

namespace {

// Blanks are skipped even between digits and after a sign, and reading stops at the first
// character that cannot continue the number. D works as an exponent like E, an exponent without
// digits is dropped, and &H1F is 16 + 15 = 31.
TEST(LabelRunNumbers, ValReadsTheLeadingNumber) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"12", 12},  {"  12abc", 12}, {"abc", 0},     {"", 0},     {"1 2 3", 123}, {"-3", -3},
      {"- 3", -3}, {"+4.5", 4.5},   {"2.5.1", 2.5}, {".5", 0.5}, {"1e3", 1000},  {"1D2", 100},
      {"1e", 1},   {"&H1F", 31},    {"&O17", 15},   {"&Hzz", 0}, {"\t7\n", 7},   {"1,5", 1},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(shared::Val(c.text), c.value) << '"' << c.text << '"';
}

TEST(LabelRunNumbers, HalvesRoundToTheEvenNeighbour) {
  const struct {
    double value;
    double rounded;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {7, 7}};
  // EXPECT_EQ treats -0.0 and 0 as equal, so the sign of the zero from -0.5 is not tested.
  for (const auto& c : cases) EXPECT_EQ(shared::RoundHalfEven(c.value), c.rounded) << c.value;

  std::int16_t s = 5;
  EXPECT_TRUE(shared::RoundToInt16(32767.4, &s));
  EXPECT_EQ(s, 32767);
  // The range is checked after rounding, and a refused value leaves the target as it was.
  EXPECT_FALSE(shared::RoundToInt16(32767.5, &s));  // 32768 does not fit
  EXPECT_EQ(s, 32767);
  EXPECT_TRUE(shared::RoundToInt16(-32768.5, &s));  // to the even -32768
  EXPECT_EQ(s, -32768);
  std::int32_t l = 0;
  EXPECT_FALSE(shared::RoundToInt32(2147483647.5, &l));
  EXPECT_FALSE(shared::RoundToInt32(INFINITY, &l));
  EXPECT_TRUE(shared::RoundToInt32(-2147483648.0, &l));
}

}  // namespace
