// The billing list's sort order and the export's path rule, without windows.

#include <gtest/gtest.h>

#include "orders/billing/Report.h"

namespace billing {
namespace {

Row With(int column, const std::string& text) {
  Row row;
  row[column] = text;
  return row;
}

TEST(BillingReportOrder, EachColumnSortsByItsKind) {
  struct Case {
    int column;
    std::string first, second;  // first sorts before second
  };
  const Case cases[] = {
      // Two-digit years up to 80 are this century.
      {kShipDate, "01/01/81", "12/31/80"},
      {kShipDate, "12/31/99", "01/01/00"},
      {kShipDate, "02/03/2026", "11/02/26"},
      {kShipDate, "9/30/26", "10/1/26"},
      {kSlide, "abc", "ABD"},
      {kProbe1Name, "Liver", "lung"},
      {kElements, "9", "10"},
      {kBillable, "-3", "2"},
      {kControls, "99", "100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " < " + c.second);
    EXPECT_TRUE(SortsBefore(With(c.column, c.first), With(c.column, c.second), c.column));
    EXPECT_FALSE(SortsBefore(With(c.column, c.second), With(c.column, c.first), c.column));
  }
}

TEST(BillingReportOrder, APathWithTheAppendedPatternLosesItsExtension) {
  EXPECT_EQ(WithoutAppendedPattern("/data/march.*.TXT"), "/data/march");
  EXPECT_EQ(WithoutAppendedPattern("/data/march.XLS"), "/data/march.XLS");
  EXPECT_EQ(WithoutAppendedPattern("/data/march.txt"), "/data/march.txt");
}

}  // namespace
}  // namespace billing
