// The value texts, the placeholder expansion and the barcode builder that
// every order-service class writes its SQL with.

#include <gtest/gtest.h>

#include "orders/stovrel/Database.h"

namespace stovrel {
namespace {

TEST(OrderServiceBarcode, NumberPartCheckCharacterAndCase) {
  struct Case {
    std::int64_t index;
    const char* type;
    const char* company;
    const char* barcode;
  };
  const Case cases[] = {
      {35, "B", "AB", "ABBH000Z"},                                   // weighted ABB000Z sums to 1745, 1745 mod 36 = 17
      {35, "b", "ab", "ABBH000Z"},                                   // lower-case input weighs as upper case
      {36, "B", "AB", nullptr},                                      // base 36 carries: ...0010
      {1679615, "C", "AB", nullptr}, {1679616, "C", "AB", nullptr},  // beyond four digits
  };
  for (const Case& c : cases) {
    const std::string got = MakeBarcode(c.index, c.type, c.company);
    if (c.barcode) {
      EXPECT_EQ(got, c.barcode) << c.index;
    }
  }
  EXPECT_EQ(MakeBarcode(36, "B", "AB").substr(4), "0010");
  EXPECT_EQ(MakeBarcode(1679615, "C", "AB").substr(4), "ZZZZ");
  EXPECT_EQ(MakeBarcode(1679616, "C", "AB").substr(4), "0000");
  // The check character is that of company + type + number part.
  EXPECT_EQ(MakeBarcode(1679616, "C", "AB")[3], BarcodeCheckChar("ABC0000"));
  EXPECT_EQ(BarcodeCheckChar("ABB000Z"), 'H');
  EXPECT_EQ(BarcodeCheckChar("abb000z"), 'H');
}

TEST(OrderServiceValues, TextsBecomeLiteralsOrNull) {
  const std::pair<const char*, const char*> cases[] = {
      {"   ", "NULL"},       {"", "NULL"},
      {" it's ", "'it''s'"}, {"x'; DROP TABLE tblTransaction; --", "'x''; DROP TABLE tblTransaction; --'"},
      {"plain", "'plain'"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(SqlValue(in), out) << in;
  EXPECT_EQ(QuotedLiteral(" a'b "), "' a''b '");
  EXPECT_EQ(OptionalInt(-1, -1), "NULL");
  EXPECT_EQ(OptionalInt(0, -1), "0");
  EXPECT_EQ(OptionalInt(0, 0), "NULL");
}

TEST(OrderServiceValues, DatesAsMonthDayYearText) {
  shared::CDBVariant date;
  date.m_dwType = shared::CDBVariant::DBVT_DATE;
  date.m_date = SQL_TIMESTAMP_STRUCT{2001, 3, 5, 9, 7, 44, 0};
  EXPECT_EQ(DateTimeText(date), "3/5/2001 9:07");
  EXPECT_EQ(DateText(date), "3/5/2001");
  shared::CDBVariant null;
  EXPECT_EQ(DateTimeText(null), "");
  EXPECT_EQ(DateText(null), "");
}

TEST(OrderServiceSql, OwnerPlaceholdersOutsideLiteralsOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT * FROM &1.tblA", "SELECT * FROM KivRelvo.dbo.tblA"},
      {"WHERE a.k(+)=b.k", "WHERE a.k=*b.k"},
      {"FROM &9.tblA", "FROM &9.tblA"},  // names no entry of a one-name list
      {"WHERE Notes = 'R&1.D (+)=' AND x=&1.y", "WHERE Notes = 'R&1.D (+)=' AND x=KivRelvo.dbo.y"},
      {"end (+", "end =*"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ExpandOwnerNames(in, "KivRelvo"), out) << in;
  EXPECT_EQ(ExpandOwnerNames("&1.a, &2.b", "One,Two"), "One.dbo.a, Two.dbo.b");
}

}  // namespace
}  // namespace stovrel
