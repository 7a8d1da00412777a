// The algorithm record on the statistics database of the test server.
#include <gtest/gtest.h>

#include "PsqlQuery.h"
#include "common/Ledgerin.h"
#include "imageanalysis/duroviv/Services.h"
#include "imageanalysis/duroviv/StatDb.h"
#include "testing/Testing.h"

namespace duroviv {
namespace {

namespace t = arrabel::testing;

// Sets the shared RunDb() record that InsertAlgoritms works from: the database name and the slide
// number are not passed as arguments. Both slide numbers used here start without rows in each
// test.
class StatDb : public testing::Test {
 protected:
  void SetUp() override {
    RunDb().dataSource = t::Dsn();
    ledgerin::SetDatabaseAccount(t::TheServer().user, "");
    RunDb().databaseName = "AlgCust";
    RunDb().kivId = 4711;
    Modes() = RunModes();
    // Ties the database name to the id 'AQ', which the stored rows carry as their customer.
    Query(
        "INSERT INTO KIVConfig.tblObjects (NumericID, ObjectName, ObjectType, BrontelID) "
        "VALUES (93801, 'AlgCust', 1, 'AQ') ON CONFLICT DO NOTHING");
    Query("DELETE FROM KIVStat.tblKivAlg WHERE KIVId IN (4711, 4712)");
  }
};

// Joins a slide's rows into one string in the order of the algorithm, such as "AQ:1=1,AQ:2=0". A
// slide without rows gives an empty string.
std::string Rows(int kiv) {
  return Query(
      "SELECT string_agg(CustomerID || ':' || AlgorithmId || '=' || Algorithm, ',' ORDER BY AlgorithmId) "
      "FROM KIVStat.tblKivAlg WHERE KIVId = " +
      std::to_string(kiv));
}

TEST_F(StatDb, AlgorithmRecordKeepsSevenRowsOfTheLastRun) {
  struct Case {
    AlgorithmSwitches switches;
    std::string rows;
  };
  // The second set is the reverse of the first, so each of the seven rows has to change between
  // the two runs.
  AlgorithmSwitches first{1, 0, 1, 0, 1, 0, 1};
  AlgorithmSwitches second{0, 1, 0, 1, 0, 1, 0};
  const Case cases[] = {
      {first, "AQ:1=1,AQ:2=0,AQ:3=1,AQ:4=0,AQ:5=1,AQ:6=0,AQ:7=1"},
      {second, "AQ:1=0,AQ:2=1,AQ:3=0,AQ:4=1,AQ:5=0,AQ:6=1,AQ:7=0"},
  };
  // Another slide's rows are not touched.
  RunDb().kivId = 4712;
  ASSERT_EQ(InsertAlgoritms(first), 1);
  RunDb().kivId = 4711;
  for (const Case& c : cases) {
    EXPECT_EQ(InsertAlgoritms(c.switches), 1);
    EXPECT_EQ(Rows(4711), c.rows);
  }
  // Seven and not fourteen after two runs: the second replaces the rows of the first.
  EXPECT_EQ(Query("SELECT count(*) FROM KIVStat.tblKivAlg WHERE KIVId = 4711"), "7");
  EXPECT_EQ(Rows(4712), cases[0].rows);
}

TEST_F(StatDb, FailedInsertLeavesTheEarlierRows) {
  // Rows of all ones, which differ from what the refused call would write.
  ASSERT_EQ(InsertAlgoritms({1, 1, 1, 1, 1, 1, 1}), 1);
  // The fourth insert fails on the server.
  Query(
      "CREATE OR REPLACE FUNCTION KIVStat.refuse_alg() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "IF NEW.AlgorithmId = 4 AND NEW.Algorithm = 99 THEN RAISE EXCEPTION 'refused fourth'; END IF; RETURN NEW; END "
      "$$; "
      "DROP TRIGGER IF EXISTS refuse_alg ON KIVStat.tblKivAlg; "
      "CREATE TRIGGER refuse_alg BEFORE INSERT ON KIVStat.tblKivAlg FOR EACH ROW EXECUTE FUNCTION "
      "KIVStat.refuse_alg()");
  {
    t::BoxScript boxes;
    boxes.Expect("InsertAlgoritms(): ");
    // The 99 sets off the trigger, so other inserts are not refused. Algorithms 1 to 3 carry 0 in
    // this call; if their change were not undone, the rows below would show it.
    EXPECT_EQ(InsertAlgoritms({0, 0, 0, 99, 0, 0, 0}), 0);
  }
  Query("DROP TRIGGER refuse_alg ON KIVStat.tblKivAlg");
  EXPECT_EQ(Rows(4711), "AQ:1=1,AQ:2=1,AQ:3=1,AQ:4=1,AQ:5=1,AQ:6=1,AQ:7=1");
}

TEST_F(StatDb, UnknownDatabaseWritesNothing) {
  // The quote would end an SQL text literal if the name were pasted into a statement as it is. The
  // call has to answer 0 and leave the slide without rows.
  RunDb().databaseName = "NoSuchCust'; DROP TABLE x; --";
  EXPECT_EQ(InsertAlgoritms({1, 1, 1, 1, 1, 1, 1}), 0);
  EXPECT_EQ(Query("SELECT count(*) FROM KIVStat.tblKivAlg WHERE KIVId = 4711"), "0");
}

}  // namespace
}  // namespace duroviv
