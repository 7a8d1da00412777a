#pragma once
// Checks and fixtures through psql, outside the code under test.

#include <gtest/gtest.h>

#include <string>

#include "testing/Testing.h"

namespace duroviv {

// The rows of sql, '|' between columns, without the last line break.
inline std::string Query(const std::string& sql) {
  std::string out;
  EXPECT_EQ(arrabel::testing::Psql(sql, &out), 0) << sql << ": " << out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace duroviv
