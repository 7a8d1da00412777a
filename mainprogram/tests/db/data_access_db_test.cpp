// The main program's data access against the harness's database: numbered
// errors for misuse of the connection, and the record set's field reads.

#include <gtest/gtest.h>

#include "common/Ledgerin.h"
#include "mainprogram/DataAccess.h"
#include "testing/Testing.h"

using namespace tessaly;

namespace {

class DataAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
    ConfigureDatabase(arrabel::testing::Dsn());
  }
  void TearDown() override {
    if (IsDatabaseOpen()) CloseDatabase();
  }
  static int ErrorOf(const std::function<void()>& call, std::string* description = nullptr) {
    try {
      call();
    } catch (const ArrabelError& e) {
      if (description) *description = e.Description();
      return e.Number();
    }
    return 0;
  }
};

}  // namespace

TEST_F(DataAccess, OpeningTwiceOrClosingTwiceRaisesItsNumberedError) {
  std::string why;
  EXPECT_EQ(ErrorOf([] { OpenDatabase(); }), 0);
  EXPECT_EQ(ErrorOf([] { OpenDatabase(); }, &why), -7);
  EXPECT_EQ(why, "Error opening connection: The database connection is already open.");
  EXPECT_TRUE(IsDatabaseOpen());
  EXPECT_EQ(ErrorOf([] { CloseDatabase(); }), 0);
  EXPECT_EQ(ErrorOf([] { CloseDatabase(); }, &why), -8);
  EXPECT_EQ(why, "Debug Warning: The database connection is already closed.");
}

TEST_F(DataAccess, TransactionsCommitOrRollBack) {
  ASSERT_EQ(arrabel::testing::Psql("CREATE TABLE kivconfig.tblAccessProbe (n int)"), 0);
  OpenDatabase(8);
  ASSERT_EQ(ledgerin::ExecuteQuery("INSERT INTO KIVConfig.dbo.tblAccessProbe VALUES (1)"), 1);
  CloseDatabase(1);
  OpenDatabase(8);
  ASSERT_EQ(ledgerin::ExecuteQuery("INSERT INTO KIVConfig.dbo.tblAccessProbe VALUES (2)"), 1);
  CloseDatabase(0);
  std::string rows;
  arrabel::testing::Psql("SELECT n FROM kivconfig.tblAccessProbe", &rows);
  EXPECT_EQ(rows, "2\n");
}

TEST_F(DataAccess, RecordSetFieldsReadAsTheirTypes) {
  OpenDatabase();
  RunQuery("SELECT 42, 'plate  ', NULL, CAST(NULL AS int)");
  ASSERT_TRUE(FetchNextRecord());
  EXPECT_EQ(GetLongField(1), 42);
  EXPECT_EQ(GetStringField(2), "plate");
  EXPECT_EQ(GetStringField(3), "");
  EXPECT_EQ(GetLongField(4), std::nullopt);
  EXPECT_FALSE(FetchNextRecord());
  CloseQuery();
  std::string why;
  arrabel::testing::BoxScript boxes;
  boxes.Expect("syntax error");  // the layer's own diagnostics first
  EXPECT_EQ(ErrorOf([] { RunQuery("SELECT FROM nowhere at all"); }, &why), -2);
  EXPECT_EQ(why, "Error encountered opening recordset with SQL string: SELECT FROM nowhere at all.");
}
