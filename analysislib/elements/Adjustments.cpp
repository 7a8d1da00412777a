// The computations of element type, calibrated signal and expression ratios,
// the slide's balance coefficient, and the validity of elements.

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "analysislib/Elements.h"
#include "analysislib/elements/Internal.h"
#include "common/Shared.h"

namespace elements {

using namespace detail;

namespace {

// Casting a double that int32 cannot hold is undefined, so the ends are held first: 3e9 gives
// INT32_MAX. NaN, unequal to itself, gives 0.
std::int32_t ToInt32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

}  // namespace

// A channel passes when its STB and its coverage both reach their limits. STB is compared in
// tenths: a MinSTB of "2.3" lets 23 through. P2CalibSignal is set here too, so this has to run
// before ComputeDiffExpr.
void ComputeElementType(SElementInfo& element, SKIVInfo info) {
  const double k = LeadingDecimal(info.CalibCoeff);
  // Tenths of a threshold typed with one decimal: 2.3 must give 23, not the
  // 22 that 2.3 * 10 truncates to in binary.
  const double tenths = LeadingDecimal(info.MinSTB) * 10.0;
  const std::int32_t t = ToInt32(tenths + (tenths < 0 ? -1e-9 : 1e-9));
  const std::int32_t c = static_cast<std::int32_t>(LeadingWhole(info.MinCoverage));
  // Adding 0.5 rounds a positive product to the nearest: 1.5 * 333 = 499.5 becomes 500. A
  // coefficient such as "n/a" reads as 0 and gives a signal of 0.
  element.P2CalibSignal = ToInt32(k * element.P2Signal + 0.5);
  const bool one = element.P1STB >= t && element.P1Coverage >= c;
  const bool two = element.P2STB >= t && element.P2Coverage >= c;
  element.Type = one && two ? PassBoth : one ? PassChannel1Only : two ? PassChannel2Only : PassNeither;
}

std::int32_t ExpressionRatio(std::int32_t a32, std::int32_t b32) {
  // In 64 bits: a * 100 overflows 32 bits for signals above 21 million.
  const std::int64_t a = a32, b = b32;
  if (a == 0 && b == 0) return 0;
  // With one signal at zero there is no ratio. The size starts at 1000 and grows with a tenth of
  // the other signal: 500 against 0 gives 1050, past the clamp used for real ratios.
  if (a == 0) return static_cast<std::int32_t>(-1000 - b / 10);
  if (b == 0) return static_cast<std::int32_t>(1000 + a / 10);
  // Larger over smaller in hundredths, then rounded to tenths, negative when b is larger: 300 and
  // 200 give 150, then 155 / 10 = 15; swapped, -15. Equal signals take the second branch and give
  // -10.
  std::int64_t r = a > b ? (a * 100 / b + 5) / 10 : -((b * 100 / a + 5) / 10);
  if (r > 1000) r = 1000;
  if (r < -1000) r = -1000;
  return static_cast<std::int32_t>(r);
}

void ComputeDiffExpr(SElementInfo& element) {
  // The range test depends on the numeric order of the pass values. The zeros of the other case
  // make UpdateElements store both ratios as NULL.
  if (element.Valid != 0 && element.Type >= PassChannel1Only && element.Type <= PassBoth) {
    element.DiffExpr = ExpressionRatio(element.P1Signal, element.P2Signal);
    element.CalibDiffExpr = ExpressionRatio(element.P1Signal, element.P2CalibSignal);
  } else {
    element.DiffExpr = 0;
    element.CalibDiffExpr = 0;
  }
}

// "None" and "User" need no database. A nonzero number sums the elements whose wells hold a gene
// of that group; other texts, 0 included, sum the whole slide.
int ComputeBalanceCoeff(SKIVInfo& info) {
  info.CalibCount.clear();
  if (!Is(info.CalibMode, "None") && !Is(info.CalibMode, "User")) {
    shared::CDatabase db;
    if (!Open(db)) return 0;
    const auto id = WholeNumber(info.NumericID);
    if (!id) {
      shared::Error("Database Error: the slide id \"" + info.NumericID + "\" is not a number.\n");
      return 0;
    }
    const auto group = WholeNumber(info.CalibMode);
    std::string sql;
    if (group && *group != 0)
      sql =
          "SELECT COUNT(*), SUM(P1Signal), SUM(P2Signal) from &1.tblElement TBE WHERE KivID = " + std::to_string(*id) +
          " AND EXISTS (Select TW.GeneID FROM &1.tblWell TW WHERE TBE.PlateID = TW.PlateID AND  TBE.WellID = "
          "TW.WellID AND EXISTS (SELECT * from &1.tblGeneGroupDtls TB WHERE TB.GeneGroupID = " +
          std::to_string(*group) + " AND TB.GeneID = TW.GeneID))";
    else
      sql = "SELECT COUNT(*), SUM(P1Signal), SUM(P2Signal) FROM &1.tblElement WHERE KivID =" + std::to_string(*id);
    shared::CRecordset rs(&db);
    if (!rs.Open(shared::CRecordset::forwardOnly, Sql(sql), shared::CRecordset::readOnly)) {
      ShowDatabaseError(rs.LastException());
      return 0;
    }
    std::string count, sum1, sum2;
    if (!rs.IsEOF() &&
        (!rs.GetFieldValue(static_cast<short>(0), count) || !rs.GetFieldValue(static_cast<short>(1), sum1) ||
         !rs.GetFieldValue(static_cast<short>(2), sum2))) {
      ShowDatabaseError(rs.LastException());
      return 0;
    }
    rs.Close();
    db.Close();
    const double s1 = LeadingDecimal(sum1), s2 = LeadingDecimal(sum2);
    // Multiplying P2Signal by this quotient levels the channel totals: 30000 over 20000 gives 1.5.
    // Missing sums read as 0 and fail the first test before the division.
    if (s2 > 0 && s1 / s2 > 0) {
      info.CalibCoeff = shared::dtos(s1 / s2, 2);
      info.CalibCount = count;
    } else {
      info.CalibCoeff = "n/a";
      info.CalibCount.clear();
    }
  }
  if (Is(info.CalibMode, "None")) {
    info.CalibCoeff.clear();
    info.CalibCount.clear();
  } else if (Is(info.CalibMode, "User")) {
    info.CalibCoeff = "1.0";
    info.CalibCount.clear();
  }
  return 1;
}

void AdjustElements(SKIVInfo& info) {
  for (auto& [location, record] : WorkingElementMap) {
    ComputeElementType(record, info);
    ComputeDiffExpr(record);
  }
}

// Uses the settings stored for the slide, and only elements already in the working map; keys
// without a record there are skipped. An empty set is refused like a mixed one.
void AdjustElementSet(ElementSet& set) {
  const std::set<ElementKey> keys = Collapse(set);
  if (!OneSlide(keys)) {
    shared::Error("Multiple KIVs have been selected.\nAll elements must be from a single KIV source.\n",
                  "KIV Adjustments Error");
    return;
  }
  SKIVInfo info;
  char id[16];
  std::snprintf(id, sizeof id, "%d", keys.begin()->KivID);
  info.NumericID = id;
  GetKIVInfo(info);
  for (const ElementKey& key : keys) {
    const auto found = WorkingElementMap.find(key.Location);
    if (found == WorkingElementMap.end()) continue;
    SElementInfo record = found->second;
    ComputeElementType(record, info);
    ComputeDiffExpr(record);
    found->second = record;
  }
}

// The working map is emptied before the checks, so elements must be loaded again afterwards, even
// when this returns false.
bool SetElementValidity(ElementSet& set, bool valid) {
  ContinueFlag = 1;
  WorkingElementMap.clear();
  const std::set<ElementKey> keys = Collapse(set);
  if (!OneSlide(keys)) {
    shared::Error("Element sets must be from a single KIV.", "Error");
    return false;
  }
  shared::CDatabase db;
  if (!Open(db)) return false;
  char head[128];
  std::snprintf(head, sizeof head, "UPDATE &1.tblElement SET VALID = %d  WHERE KivID = %d AND Location IN (",
                valid ? 1 : 0, keys.begin()->KivID);
  if (!db.ExecuteSQL(Sql(head + LocationList(keys) + ")"))) {
    ContinueFlag = 0;
    ShowDatabaseError(db.LastException());
    return false;
  }
  return true;
}

// UpdateElements tests the flag before each element and after the last block, then rolls back. It
// sets the flag to 1 on entry, so an earlier cancel is lost.
void CancelAdjustments() {
  ContinueFlag = 0;
}

}  // namespace elements
