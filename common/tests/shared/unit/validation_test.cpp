// Checks of what users type, the data-exchange checks and text helpers.

#include <gtest/gtest.h>

#include <cstring>

#include "common/Shared.h"
#include "testing/Testing.h"

using namespace shared;
using arrabel::testing::BoxScript;

// Feeds typed text to the checks IsNumber, IsFloat, IsDate and IsDateTime, to the DDV checks built
// for dialogs, and to the trimming, copying, comparing and checksum helpers. Many of these change
// the text they are given, so the cases look at the text afterwards as well as at the result. A
// failing DDV check shows a box and marks its CDataExchange as failed, so the expected boxes are
// scripted first.
TEST(EnteredText, IsNumber) {
  struct {
    const char* in;
    int allowZero;
    int result;
    const char* after;
  } cases[] = {
      {" 42 ", 0, 1, "42"}, {"0", 0, 0, "0"}, {"0", 1, 1, "0"},     {"000", 0, 0, "000"},
      {"-5", 1, 0, "-5"},   {"", 1, 0, ""},   {"4 2", 1, 0, "4 2"}, {"12a", 1, 0, "12a"},
  };
  // Zero is judged by value, so "000" is refused like "0" when zero is not allowed. A minus sign
  // is refused either way, and surrounding blanks are trimmed from the text.
  for (const auto& c : cases) {
    std::string t = c.in;
    EXPECT_EQ(IsNumber(t, c.allowZero), c.result) << c.in;
    EXPECT_EQ(t, c.after);
  }
}

TEST(EnteredText, IsFloat) {
  struct {
    const char* in;
    int allowNegative;
    int result;
  } cases[] = {
      {"-1.5", 0, 0},   {"-1.5", 1, 1}, {"1.2.3", 1, 0}, {"+", 0, 1},   {"", 1, 0},
      {" 2.50 ", 0, 1}, {".5", 0, 1},   {"1e5", 1, 0},   {"+-1", 1, 0}, {"3.", 0, 1},
  };
  // Exponents, a second point and a second sign are refused, while a point at either end is
  // accepted.
  for (const auto& c : cases) {
    std::string t = c.in;
    EXPECT_EQ(IsFloat(t, c.allowNegative), c.result) << c.in;
  }
}

TEST(EnteredText, DatesAreRewrittenMonthDayYear) {
  struct {
    const char* in;
    int isDate;
    const char* asDate;
    int isDateTime;
    const char* asDateTime;
  } cases[] = {
      {"3/7/2001 14:05:00", 1, "03/07/2001 14:05:00", 1, "03/07/2001 14:05:00"},
      {"3/7/2001", 1, "03/07/2001", 1, "03/07/2001 00:00:00"},
      {"3/7/01 2:05 PM", 1, "03/07/2001 14:05:00", 1, "03/07/2001 14:05:00"},
      {"12/31/99", 1, "12/31/1999", 1, "12/31/1999 00:00:00"},
      {"2001-03-07", 1, "03/07/2001", 1, "03/07/2001 00:00:00"},
      {"2/29/2001", 0, "2/29/2001", 0, "2/29/2001"},
      {"13/1/2001", 0, "13/1/2001", 0, "13/1/2001"},
      {"3/7/2001 25:00", 0, "3/7/2001 25:00", 0, "3/7/2001 25:00"},
      {"yesterday", 0, "yesterday", 0, "yesterday"},
      {"", 0, "", 0, ""},
  };
  // Both checks rewrite an accepted text, and IsDateTime adds midnight when no time was typed.
  // Two-digit years take the nearer century: 01 gives 2001 and 99 gives 1999. A refused text stays
  // as typed so that the user can correct it.
  for (const auto& c : cases) {
    // Each check needs its own copy, or the second would see the text the first had rewritten.
    std::string a = c.in, b = c.in;
    EXPECT_EQ(IsDate(a), c.isDate) << c.in;
    EXPECT_EQ(a, c.asDate);
    EXPECT_EQ(IsDateTime(b), c.isDateTime) << c.in;
    EXPECT_EQ(b, c.asDateTime);
  }
  EXPECT_EQ(TimeIn("3/7/2001 1:00"), 1);
  EXPECT_EQ(TimeIn("3/7/2001"), 0);
  // A time without a date before it does not count.
  EXPECT_EQ(TimeIn("1:00"), 0);
}

TEST(DataExchange, ChecksFailWithTheirMessageCaptionedByTheDialog) {
  {
    BoxScript boxes;
    boxes.Expect("At least 2");
    CDataExchange dx(true, "Plate");
    std::string empty;
    // Empty text passes the plain number check; only the check with a minimum refuses it.
    DDV_TextNum(dx, empty, "Enter a number", 0);
    EXPECT_FALSE(dx.Failed());
    DDV_MinTextNum(dx, empty, "At least 2", 2);
    EXPECT_TRUE(dx.Failed());
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "At least 2");
    EXPECT_EQ(boxes.Shown()[0].caption, "Plate");
  }
  struct {
    const char* text;
    bool minFails;  // minimum 2
    bool numFails;  // zero not allowed
  } cases[] = {{" 5 ", false, false},
               {"1", true, false},
               {"0", true, true},
               {"x1", true, true},
               {"99999999999999999999", false, false}};
  // The twenty-digit case is larger than a 64-bit integer holds, yet it must pass both checks
  // rather than wrap to a small or negative value.
  for (const auto& c : cases) {
    BoxScript boxes;
    // Expected in the order in which the two checks run below.
    if (c.minFails) boxes.Expect("min");
    if (c.numFails) boxes.Expect("num");
    // Separate exchanges keep a failure of one check out of the other's result.
    CDataExchange a(true, "D"), b(true, "D");
    std::string t1 = c.text, t2 = c.text;
    DDV_MinTextNum(a, t1, "min", 2);
    DDV_TextNum(b, t2, "num", 0);
    EXPECT_EQ(a.Failed(), c.minFails) << c.text;
    EXPECT_EQ(b.Failed(), c.numFails) << c.text;
  }
}

TEST(DataExchange, DateAndFloatChecks) {
  BoxScript boxes;
  boxes.Expect("Invalid date please re-enter").Expect("Not a number");
  CDataExchange dx(true, nullptr);
  std::string date = "3/7/2001";
  DDV_Date(dx, date);
  EXPECT_FALSE(dx.Failed());
  EXPECT_EQ(date, "03/07/2001");
  std::string bad = "3/32/2001";
  DDV_Date(dx, bad);
  EXPECT_TRUE(dx.Failed());
  // The first exchange has already failed, so a new one is needed to see this check's own result.
  CDataExchange dx2(true, nullptr);
  // Unlike DDV_TextNum, the floating-point check refuses empty text.
  std::string f = "";
  DDV_TextFloat(dx2, f, "Not a number", 0);
  EXPECT_TRUE(dx2.Failed());
  // Without a window the caption is empty, not the product name.
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(boxes.Shown()[0].caption, "");
}

TEST(DataExchange, NothingIsCheckedWhileLoading) {
  // With false the data moves towards the dialog, so bad text is neither refused nor answered with
  // a box.
  CDataExchange dx(false, "D");
  std::string bad = "not a date";
  DDV_Date(dx, bad);
  DDV_TextFloat(dx, bad, "m", 0);
  EXPECT_FALSE(dx.Failed());
}

TEST(TextHelpers, TrimForms) {
  std::string t = " \tabc \r\n";
  EXPECT_EQ(Trim(t), "abc");
  EXPECT_EQ(t, "abc");
  char buf[16];
  std::strcpy(buf, " ab  ");
  // The buffer form trims only the end; the string form above trims both.
  EXPECT_STREQ(Trim(buf), " ab");
  std::strcpy(buf, "held");
  // A length of SQL_NULL_DATA marks a null column, and the text left in the buffer is cleared.
  EXPECT_STREQ(Trim(buf, SQL_NULL_DATA), "");
  std::strcpy(buf, "x \t ");
  // With a length given only blanks are removed, so trimming stops at the tab.
  EXPECT_STREQ(Trim(buf, 4), "x \t");
}

TEST(TextHelpers, LowerCaseCopyPadsWithZeros) {
  char dst[6];
  std::memset(dst, 'X', sizeof dst);
  lwrstrncpy(dst, "ABC", 5);
  // Three letters and two zeros fill the count of 5; the sixth byte must stay untouched.
  EXPECT_EQ(std::memcmp(dst, "abc\0\0X", 6), 0);
  std::memset(dst, 'X', sizeof dst);
  lwrstrncpy(dst, "ABCDEFG", 3);
  EXPECT_EQ(std::memcmp(dst, "abcXXX", 6), 0);  // not terminated
}

TEST(TextHelpers, StringCompareAndChecksum) {
  // With true the second text may stand anywhere in the first; with false the whole texts must
  // match, without regard to case.
  EXPECT_TRUE(_StringCompare("Plate 12", "te 1", true));
  EXPECT_FALSE(_StringCompare("Plate 12", "te 1", false));
  EXPECT_TRUE(_StringCompare("PLATE", "plate", false));
  EXPECT_FALSE(_StringCompare("Plate", "Plates", true));

  EXPECT_EQ(ComputeChecksumChar("abc"), '2');
  EXPECT_EQ(ComputeChecksumChar("ABC"), '2');
  EXPECT_EQ(ComputeChecksumChar(""), '0');
  EXPECT_EQ(ComputeChecksumChar("P000000001"), 'I');
  EXPECT_EQ(ComputeChecksumChar("P00000000Z"), 'W');
  // The same digits in another order give H instead of I, so the position of a character counts
  // and a swap can be noticed.
  EXPECT_EQ(ComputeChecksumChar("P000000010"), 'H');
}
