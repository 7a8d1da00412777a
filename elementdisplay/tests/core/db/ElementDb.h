#pragma once
// The session of the element display's database tests: the harness's data
// source for the database layer and for the display's own login, user 7,
// and psql for fixtures and checks.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/Ledgerin.h"
#include "elementdisplay/Image.h"
#include "testing/Testing.h"

namespace elementdb {

inline std::string Sql(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

inline void ConfigureSession() {
  static bool done = false;
  if (done) return;
  done = true;
  // The wait box is a program of its own; it shows under the offscreen platform.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string& user = arrabel::testing::TheServer().user;
  ledgerin::SetDatabaseAccount(user, "");
  ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
  ledgerin::SetLogonValues(7, 1, "tester", "Test User", "P0000000077");
  image::SetLoginInfo(arrabel::testing::Dsn().c_str(), "Cust01", user.c_str(), "", "/nowhere");
}

}  // namespace elementdb
