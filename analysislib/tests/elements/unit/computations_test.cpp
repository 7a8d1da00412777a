// The element computations without a database: expression ratios, element
// type and calibrated signal from the settings, the ratios of an element,
// and the adjustment of the whole working map.

#include <gtest/gtest.h>

#include <string>

#include "analysislib/Elements.h"

namespace {

using elements::SElementInfo;
using elements::SKIVInfo;

// Checks the arithmetic on element records without a database, from the single ratio up to the
// adjustment of the whole map. The type and calibrated signal come first, because the ratios
// depend on both, and AdjustElements applies the two steps to each record of the shared
// WorkingElementMap. Settings are passed as texts, as they are in the settings record, and an
// empty coefficient here means no balance.
SKIVInfo Settings(const std::string& minStb, const std::string& minCoverage, const std::string& coeff) {
  SKIVInfo info;
  info.NumericID = "2901";
  info.MinSTB = minStb;
  info.MinCoverage = minCoverage;
  info.CalibMode = coeff.empty() ? "None" : "User";
  info.CalibCoeff = coeff;
  return info;
}

// The sign tells which signal is larger, and equal signals count as negative. Tenths round half
// up, so 1049 / 1000 gives 10 and 1050 / 1000 gives 11, and 1000 / 3 is held at 1000. With one
// signal at 0 the result is 1000 plus a tenth of the other, so 5000 against 0 gives 1500.
TEST(ExpressionRatio, TenthsOfTheLargerOverTheSmallerSignal) {
  struct Case {
    int a, b, ratio;
  } cases[] = {
      {200, 100, 20},
      {100, 200, -20},
      {150, 150, -10},
      {1000, 3, 1000},
      {3, 1000, -1000},
      {0, 500, -1050},
      {5000, 0, 1500},
      {0, 0, 0},
      {1001, 1000, 10},
      {1049, 1000, 10},
      {1050, 1000, 11},
      {0, 3, -1000},
      {7, 0, 1000},
      // Signals whose hundredfold does not fit 32 bits.
      {30000000, 1000000, 300},
      {1000000, 30000000, -300},
      {2000000000, 1999999999, 10},
  };
  for (const Case& c : cases) EXPECT_EQ(elements::ExpressionRatio(c.a, c.b), c.ratio) << c.a << " / " << c.b;
}

// STB values are tenths, so "2.5" admits 25 and rejects 24, while coverage is compared unscaled. A
// channel passes only if both its values reach their limits. The calibrated signal does not depend
// on the type: 101 * 1.50 = 151.5 becomes 152.
TEST(ComputeElementType, ThresholdsDecideTheTypeAndTheCoefficientScalesChannelTwo) {
  struct Case {
    const char* what;
    SKIVInfo info;
    int p1Stb, p1Coverage, p2Stb, p2Coverage, p2Signal;
    int type, p2Calib;
  } cases[] = {
      {"both pass at the limits", Settings("2.5", "40", "1.00"), 25, 40, 25, 40, 100, elements::PassBoth, 100},
      {"channel 1 STB below", Settings("2.5", "40", "1.00"), 24, 40, 30, 40, 100, elements::PassChannel2Only, 100},
      {"channel 2 area below", Settings("2.5", "40", "1.00"), 25, 40, 30, 39, 100, elements::PassChannel1Only, 100},
      {"neither", Settings("2.5", "40", "1.00"), 10, 90, 30, 10, 100, elements::PassNeither, 100},
      {"coefficient rounds half up", Settings("2.5", "40", "1.50"), 25, 40, 25, 40, 101, elements::PassBoth, 152},
      {"no balance: no calibrated signal", Settings("2.5", "40", ""), 25, 40, 25, 40, 101, elements::PassBoth, 0},
      {"n/a reads as 0", Settings("2.5", "40", "n/a"), 25, 40, 25, 40, 101, elements::PassBoth, 0},
      {"a threshold of one decimal is exact", Settings("2.3", "0", "2"), 23, 0, 22, 0, 7, elements::PassChannel1Only,
       14},
      {"empty thresholds pass everything", Settings("", "", "0.5"), 0, 0, 0, 0, 9, elements::PassBoth, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SElementInfo e;
    e.P1STB = c.p1Stb;
    e.P1Coverage = c.p1Coverage;
    e.P2STB = c.p2Stb;
    e.P2Coverage = c.p2Coverage;
    e.P2Signal = c.p2Signal;
    elements::ComputeElementType(e, c.info);
    EXPECT_EQ(e.Type, c.type);
    EXPECT_EQ(e.P2CalibSignal, c.p2Calib);
  }
}

TEST(ComputeDiffExpr, OnlyValidElementsWithAPassingChannelGetRatios) {
  struct Case {
    int valid, type, p1, p2, p2Calib;
    int diff, calibDiff;
  } cases[] = {
      {1, elements::PassBoth, 200, 100, 400, 20, -20}, {1, elements::PassChannel1Only, 5000, 0, 0, 1500, 1500},
      {1, elements::PassChannel2Only, 0, 0, 0, 0, 0},  {0, elements::PassBoth, 200, 100, 400, 0, 0},
      {1, elements::PassNeither, 200, 100, 400, 0, 0},
  };
  for (const Case& c : cases) {
    SElementInfo e;
    e.Valid = c.valid;
    e.Type = c.type;
    e.P1Signal = c.p1;
    e.P2Signal = c.p2;
    e.P2CalibSignal = c.p2Calib;
    // A starting value of 77 shows that elements without a ratio are set to 0 and not just
    // skipped.
    e.DiffExpr = e.CalibDiffExpr = 77;
    elements::ComputeDiffExpr(e);
    EXPECT_EQ(e.DiffExpr, c.diff) << c.valid << " " << c.type;
    EXPECT_EQ(e.CalibDiffExpr, c.calibDiff) << c.valid << " " << c.type;
  }
}

// At location 1, channel 2 is scaled from 100 to 200, which moves the ratio from -10 to -20. The
// invalid location 3 still gets its type but no ratio.
TEST(AdjustElements, EveryRecordOfTheWorkingMapIsRecomputedInPlace) {
  elements::WorkingElementMap.clear();
  for (int location = 1; location <= 3; ++location) {
    SElementInfo e;
    e.Location = location;
    e.P1Signal = 100 * location;
    e.P2Signal = 100;
    e.P1STB = e.P2STB = 30;
    e.P1Coverage = e.P2Coverage = 50;
    e.Valid = location != 3;
    elements::WorkingElementMap[location] = e;
  }
  SKIVInfo info = Settings("2.5", "40", "2.00");
  elements::AdjustElements(info);
  const auto& m = elements::WorkingElementMap;
  EXPECT_EQ(m.at(1).P2CalibSignal, 200);
  EXPECT_EQ(m.at(1).DiffExpr, -10);
  EXPECT_EQ(m.at(1).CalibDiffExpr, -20);
  EXPECT_EQ(m.at(2).DiffExpr, 20);
  EXPECT_EQ(m.at(2).CalibDiffExpr, -10);
  EXPECT_EQ(m.at(3).Type, elements::PassBoth);
  EXPECT_EQ(m.at(3).DiffExpr, 0);

  // The three keys are added after the one already in the set.
  elements::ElementSet set{{9, 0}};
  elements::CreateElementSetFromElementMap(2901, set);
  ASSERT_EQ(set.size(), 4u);
  EXPECT_EQ(set[0].KivID, 9);
  // The copy is merged, not replaced: key 2 is overwritten, key 8 stays, and 1 and 3 are added,
  // which makes four.
  elements::ElementMap copy{{2, SElementInfo{}}, {8, SElementInfo{}}};
  elements::GetElementMap(copy);
  EXPECT_EQ(copy.size(), 4u);
  EXPECT_EQ(copy.at(2).DiffExpr, 20);
}

}  // namespace
