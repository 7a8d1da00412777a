// The gene field grid's conversions: E values to the stored "%.2e" text in
// any locale (three-digit exponents of old rows read too), yes/no values
// and match type names.

#include <gtest/gtest.h>

#include <string>

#include "dialogs/panelry/genes/GeneDialogs.h"

namespace {

TEST(GeneFields, EValuesConvertToTwoDecimalsAndTwoExponentDigits) {
  struct Case {
    const char* typed;
    bool accepted;
    const char* stored;
  };
  // Blanks around the number and a capital E are accepted, and 1.00e-002 loses its extra zero.
  // 4.00e-180 keeps three digits because the exponent needs them. Empty text is accepted and stays
  // empty, while 0e5 is refused although 0 and 0.0 pass.
  const Case cases[] = {
      {"0.01", true, "1.00e-02"},
      {"1e-2", true, "1.00e-02"},
      {"1.00e-002", true, "1.00e-02"},
      {"  2.5E+003 ", true, "2.50e+03"},
      {"0", true, "0.00e+00"},
      {"0.0", true, "0.00e+00"},
      {"-3.5", true, "-3.50e+00"},
      {"+4e-180", true, "4.00e-180"},
      {"", true, ""},
      {"abc", false, ""},
      {"0e5", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // A start value no case expects, so the accepted empty text must really write an empty result.
    std::string out = "unchanged";
    ASSERT_EQ(panelry::FormatEValue(c.typed, out), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(out, c.stored);
    }
  }
}

TEST(GeneFields, YesAndNoInAnyCaseBecomeYAndNAndOtherTextIsRefused) {
  struct Case {
    const char* typed;
    const char* stored;  // null: refused
  };
  // A trailing blank is ignored, but the word must be complete: y and yes pass, ye does not.
  const Case cases[] = {{"YES", "Y"}, {"y", "Y"},         {"Yes ", "Y"},   {"No", "N"},   {"N", "N"},
                        {"n", "N"},   {"maybe", nullptr}, {"ye", nullptr}, {"0", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string out;
    ASSERT_EQ(panelry::YesNoValue(c.typed, out), c.stored != nullptr);
    if (c.stored) {
      EXPECT_EQ(out, c.stored);
    }
  }
}

// These are the codes kept in MatchType.
TEST(GeneFields, MatchTypeNames) {
  EXPECT_EQ(panelry::MatchTypeName(1), "Exact");
  EXPECT_EQ(panelry::MatchTypeName(2), "Homologous");
  EXPECT_EQ(panelry::MatchTypeName(0), "Null");
}

}  // namespace
