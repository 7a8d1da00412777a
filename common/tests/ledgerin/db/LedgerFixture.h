#pragma once
// The session of these tests: the harness's data source and account, and a
// schema of their own ("LedgerTest") for scratch tables.

#include <gtest/gtest.h>

#include <string>

#include "common/Ledgerin.h"
#include "platform/core/Odbc.h"
#include "testing/Testing.h"

namespace ledgertest {

// Configures the session once and makes the test schema.
void ConfigureSession();

// A connection of the test's own.
platform::odbc::Handle Connect();

// psql on the test database; fails the test on an error.
std::string Sql(const std::string& sql);

// An empty configuration database: no people, companies, objects, grants or
// logon failures, the counters at 0.
void EmptyConfiguration();

class LedgerTest : public ::testing::Test {
 protected:
  void SetUp() override { ConfigureSession(); }
  void TearDown() override { ledgerin::CloseConnection(); }
};

}  // namespace ledgertest
