#pragma once
// The database server's clock read by the harness's psql connection, not by
// the code under test: windows and files are stamped with the server's day,
// so a test reads it before and after the action and accepts either.

#include <gtest/gtest.h>

#include <string>

#include "testing/Testing.h"

namespace panelry_test {

// The server's time now in a to_char format.
inline std::string ServerClock(const std::string& format) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql("SELECT to_char(statement_timestamp(), '" + format + "')", &out), 0) << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Month, day and four-digit year, "/" between them, two digits each.
inline std::string ServerDate() {
  return ServerClock("MM/DD/YYYY");
}

// The date as above, a blank and the time on a 24-hour clock.
inline std::string ServerDateTime() {
  return ServerClock("MM/DD/YYYY HH24:MI:SS");
}

// A date and time stamped between two server readings. Within one day the
// texts order as the times do; over midnight either day passes.
inline void ExpectStampedBetween(const std::string& value, const std::string& before, const std::string& after) {
  ASSERT_EQ(value.size(), before.size()) << value;
  if (before.substr(0, 10) == after.substr(0, 10)) {
    EXPECT_LE(before, value) << "stamped before the action";
    EXPECT_LE(value, after) << "stamped after the action";
  } else {
    EXPECT_TRUE(value.substr(0, 10) == before.substr(0, 10) || value.substr(0, 10) == after.substr(0, 10))
        << value << " outside " << before << " .. " << after;
  }
}

}  // namespace panelry_test
