// Date values from the database as text and as date-time values.

#include <gtest/gtest.h>

#include "common/Shared.h"

using namespace shared;

namespace {

// Builds database date variants from plain numbers and checks their conversion to text and to
// COleDateTime. The parts are not validated, which lets a test pass a year the target type cannot
// hold.
CDBVariant DateTime(int y, int mo, int d, int h, int mi, int s) {
  CDBVariant v;
  v.m_dwType = CDBVariant::DBVT_DATE;
  v.m_date = {static_cast<SQLSMALLINT>(y),
              static_cast<SQLUSMALLINT>(mo),
              static_cast<SQLUSMALLINT>(d),
              static_cast<SQLUSMALLINT>(h),
              static_cast<SQLUSMALLINT>(mi),
              static_cast<SQLUSMALLINT>(s),
              0};
  return v;
}

}  // namespace

TEST(DateValues, DateText) {
  EXPECT_EQ(DBVDateToString(DateTime(2001, 3, 7, 14, 5, 0)), "03/07/2001");
  CDBVariant text;
  text.m_dwType = CDBVariant::DBVT_STRING;
  text.m_strVal = "03/07/2001";
  // The variant's type decides, not its content: text that looks like a date still gives an empty
  // result.
  EXPECT_EQ(DBVDateToString(text), "");
  EXPECT_EQ(DBVDateToString(CDBVariant()), "");
}

TEST(DateValues, DateTimeTextOnBothClocks) {
  struct {
    int h, mi, s;
    const char* h24;
    const char* h12;
  } cases[] = {
      {0, 30, 15, "03/07/2001 00:30:15", "03/07/2001 12:30:15 AM"},
      {12, 5, 0, "03/07/2001 12:05:00", "03/07/2001 12:05:00 PM"},
      {11, 59, 59, "03/07/2001 11:59:59", "03/07/2001 11:59:59 AM"},
      {23, 1, 2, "03/07/2001 23:01:02", "03/07/2001 11:01:02 PM"},
  };
  // On the 12-hour clock hour 0 becomes 12 AM, 12 stays 12 PM and 23 becomes 11 PM.
  for (const auto& c : cases) {
    CDBVariant v = DateTime(2001, 3, 7, c.h, c.mi, c.s);
    EXPECT_EQ(DBVDateTimeToString(v, true), c.h24);
    EXPECT_EQ(DBVDateTimeToString(v, false), c.h12);
  }
  EXPECT_EQ(DBVDateTimeToString(CDBVariant(), true), "");
}

TEST(DateValues, ToOleDateTime) {
  COleDateTime dt(2020, 1, 2, 3, 4, 5);
  CDBVariant notDate;
  notDate.m_dwType = CDBVariant::DBVT_LONG;
  // A value that is not a date also returns 1 and leaves dt alone, so 1 does not prove that dt was
  // set.
  EXPECT_EQ(DBVDateTimeToOleDateTime(notDate, dt), 1);
  EXPECT_EQ(dt.GetYear(), 2020);
  EXPECT_EQ(dt.GetStatus(), COleDateTime::valid);

  // COleDateTime starts at year 100, so year 99 returns 0 and sets dt to null.
  EXPECT_EQ(DBVDateTimeToOleDateTime(DateTime(99, 1, 1, 0, 0, 0), dt), 0);
  EXPECT_EQ(dt.GetStatus(), COleDateTime::null);

  EXPECT_EQ(DBVDateTimeToOleDateTime(DateTime(2001, 3, 7, 14, 5, 9), dt), 1);
  EXPECT_EQ(dt.GetStatus(), COleDateTime::valid);
  EXPECT_EQ(dt.Format("%m/%d/%Y %H:%M:%S"), "03/07/2001 14:05:09");

  // SetDateTime returns nonzero on failure; 2001 has no February 29, which gives the invalid
  // status rather than null.
  EXPECT_EQ(dt.SetDateTime(2001, 2, 29, 0, 0, 0), 1);
  EXPECT_EQ(dt.GetStatus(), COleDateTime::invalid);
}
