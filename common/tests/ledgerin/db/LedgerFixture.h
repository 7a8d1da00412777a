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

// True when the execution layer translates the SQL Server forms (three-part
// names, GetDate(), CONVERT styles). Without it the placeholder tests run in
// the Oracle form, which PostgreSQL reads as schema.table.
bool SqlServerFormsRun();

// Chooses the dialect for tests that only need placeholders.
class PlaceholderDialect {
 public:
  PlaceholderDialect() : saved_(shared::gbOracle.load()) { shared::gbOracle = SqlServerFormsRun() ? 0 : 1; }
  ~PlaceholderDialect() { shared::gbOracle = saved_; }

 private:
  int saved_;
};

// A connection of the test's own.
platform::odbc::Handle Connect();

// psql on the test database; fails the test on an error.
std::string Sql(const std::string& sql);

class LedgerTest : public ::testing::Test {
 protected:
  void SetUp() override { ConfigureSession(); }
  void TearDown() override { ledgerin::CloseConnection(); }
};

}  // namespace ledgertest
