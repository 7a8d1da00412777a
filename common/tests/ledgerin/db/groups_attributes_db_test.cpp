// Object groups and processing attribute values, written and read back.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LedgerFixture.h"
#include "common/shared/Text.h"

using namespace ledgerin;
using arrabel::testing::BoxScript;
using ledgertest::Sql;

namespace {

class Groups : public ledgertest::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    ConfigureLedgerin("Cust01", "C1", "", nullptr);
    Sql("DELETE FROM Cust01.tblGeneGroupDtls; DELETE FROM Cust01.tblGeneGroup; DELETE FROM Cust01.tblGeneGroupStats;"
        "DELETE FROM Cust01.tblKivGroupDtls; DELETE FROM Cust01.tblKivGroup; DELETE FROM Cust01.tblKivGroupStats;"
        "DELETE FROM Cust01.tblBatch; DELETE FROM Cust01.tblBatchStats;"
        "UPDATE Cust01.tblMaxValues SET NumGeneGroups = 10, NumKivGroups = 0, NumBatches = 0, NumProbeGroups = 0");
  }
};

TEST_F(Groups, CreatedGroupsCarryOwnerNameAndStamp) {
  const long id = CreateGeneGroup("  Ann's genes ");
  EXPECT_EQ(id, 11);
  EXPECT_EQ(Sql("SELECT Name || '|' || OwnerID || '|' || Shared FROM Cust01.tblGeneGroup"), "Ann's genes|7|0");
  EXPECT_EQ(Sql("SELECT NumericID || '|' || CreatedBy FROM Cust01.tblGeneGroupStats"), "11|7");
  EXPECT_EQ(CreatePlateGroup("Batch A"), 1);
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblBatchStats WHERE NumericID = 1"), "1");
  EXPECT_GT(CreateKIVGroup("Slides"), 0);
  EXPECT_GT(CreateProbeGroup("Samples"), 0);
}

TEST_F(Groups, FailedStampLeavesNeitherGroupNorCounter) {
  Sql("INSERT INTO Cust01.tblGeneGroupStats (NumericID) VALUES (11)");
  EXPECT_EQ(CreateGeneGroup("Lost"), 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblGeneGroup"), "0");
  EXPECT_EQ(Sql("SELECT NumGeneGroups FROM Cust01.tblMaxValues"), "10");
}

TEST_F(Groups, MembersAddedInOneTransactionAndTheGroupStamped) {
  const long group = CreateGeneGroup("G");
  ASSERT_GT(group, 0);
  const std::string before = Sql("SELECT UpdatedTime FROM Cust01.tblGeneGroupStats");
  const long ids[] = {5, 0, 7};
  EXPECT_EQ(AddGenesToGroup(ids, 3, group), 2);
  const long again[] = {7, 9};
  EXPECT_EQ(AddGenesToGroup(again, 2, group), 1);  // 7 is refused as a member already
  EXPECT_EQ(Sql("SELECT string_agg(GeneID::text, ',' ORDER BY GeneID) FROM Cust01.tblGeneGroupDtls"), "5,7,9");
  EXPECT_NE(Sql("SELECT UpdatedTime FROM Cust01.tblGeneGroupStats"), before);

  // A group without a stamp row gets one, also when nothing is added.
  Sql("INSERT INTO Cust01.tblKivGroup (NumericID, Name) VALUES (3, 'K')");
  EXPECT_EQ(AddKIVsToGroup(nullptr, 0, 3), 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM Cust01.tblKivGroupStats WHERE NumericID = 3"), "1");
}

class Attributes : public ledgertest::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    Sql("DELETE FROM KIVProduction.tblAttributes; DELETE FROM KIVProduction.tblPlateProcessing;"
        "DELETE FROM KIVProduction.tblKIVProcessing; UPDATE KIVProduction.tblMaxValues SET NumAttributes = 20");
    ASSERT_EQ(OpenConnection(), 1);
  }
};

TEST_F(Attributes, ValuesWrittenAndReadBack) {
  // An unknown name is created for the state, and the value stored.
  EXPECT_EQ(SetAttributeValue(100, "C1", 1, 3, "Operator", "O'Neil"), 21);
  EXPECT_EQ(Sql("SELECT AttributeID || '|' || StateID || '|' || Name || '|' || ReadOnly FROM "
                "KIVProduction.tblAttributes"),
            "21|3|Operator|0");
  std::string value;
  EXPECT_EQ(GetAttributeValue(100, "C1", 1, 3, "Operator", value), 1);
  EXPECT_EQ(value, "O'Neil");
  // The same name again updates the one row; the id as text needs no look-up.
  EXPECT_EQ(SetAttributeValue(100, "C1", 1, 3, "operator", "Lee"), 21);
  EXPECT_EQ(SetAttributeValue(100, "C1", 1, 3, "21", "Kim"), 21);
  EXPECT_EQ(Sql("SELECT count(*) || '|' || max(Value) FROM KIVProduction.tblPlateProcessing"), "1|Kim");
  EXPECT_EQ(GetAttributeValue(100, "C1", 1, 3, "21", value), 1);
  EXPECT_EQ(value, "Kim");
  EXPECT_EQ(SetAttributeValue(5, "C1", 2, 3, "12", "x"), 12);
  EXPECT_EQ(Sql("SELECT AttributeID FROM KIVProduction.tblKIVProcessing"), "12");

  // Missing attribute or value: the empty text and 1.
  EXPECT_EQ(GetAttributeValue(101, "C1", 1, 3, "Operator", value), 1);
  EXPECT_EQ(value, "");
  EXPECT_EQ(GetAttributeValue(100, "C1", 1, 3, "Nothing", value), 1);
  EXPECT_EQ(value, "");

  const short state = 3;
  std::string connect;
  GetConnectString(connect);
  EXPECT_EQ(GetAttributeID(connect, "Operator", &state), 21);
  EXPECT_EQ(GetAttributeID(connect, "Nothing", &state), 0);
  EXPECT_EQ(GetAttributeID("DSN=nothing", "", &state), 0);  // no connection tried

  EXPECT_EQ(DeleteAttributeValues(100, "C1", 1, 3), 1);
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVProduction.tblPlateProcessing"), "0");
  EXPECT_EQ(DeleteAttributeValues(100, "C1", 1, 3), 1);

  // Kinds without a table do nothing.
  EXPECT_EQ(SetAttributeValue(100, "C1", 9, 3, "Operator", "x"), 0);
  EXPECT_EQ(GetAttributeValue(100, "C1", 0, 3, "Operator", value), 0);

  CloseConnection();
  EXPECT_EQ(GetAttributeValue(100, "C1", 1, 3, "Operator", value), 0);
  EXPECT_EQ(value, "<Connection Not Open>");
  EXPECT_EQ(SetAttributeValue(100, "C1", 1, 3, "Operator", "x"), 0);
}

class TempTables : public ledgertest::LedgerTest {};

TEST_F(TempTables, EachSessionHasATableOfItsOwn) {
  // A logon starts a new session, without the table a test before made.
  {
    ASSERT_EQ(OpenConnection(), 1);
    std::string company;
    int companyId = 0;
    Logon("nobody", "x", company, &companyId);
    CloseConnection();
  }
  SQLHENV env = reinterpret_cast<SQLHENV>(1);
  SQLHDBC dbc = reinterpret_cast<SQLHDBC>(1);
  EXPECT_EQ(GetTempTableHandles(&env, &dbc), 0);
  EXPECT_EQ(env, nullptr);
  EXPECT_EQ(dbc, nullptr);

  std::string first, again;
  ASSERT_EQ(GetTempTableName(first), 1);
  EXPECT_EQ(first.rfind("##tblTE", 0), 0u) << first;
  ASSERT_EQ(GetTempTableName(again), 1);
  EXPECT_EQ(again, first);
  EXPECT_EQ(GetTempTableHandles(&env, &dbc), 1);
  const std::string table = shared::ToLower(first.substr(2));
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_tables WHERE tablename = '" + table + "'"), "1");

  // Another connection of the process works with the table by that name.
  platform::odbc::Handle other = ledgertest::Connect();
  {
    platform::odbc::Handle st = platform::odbc::AllocStatement(other.get());
    ASSERT_TRUE(platform::odbc::Succeeded(
        platform::odbc::ExecDirect(st.get(), "INSERT INTO " + first + " (KivId, Location) VALUES (1, 2)")))
        << platform::odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get());
  }

  // A new logon starts a new session with a new table; the old one is gone.
  ASSERT_EQ(OpenConnection(), 1);
  std::string company;
  int companyId = 0;
  Logon("nobody", "x", company, &companyId);
  EXPECT_EQ(GetTempTableHandles(&env, &dbc), 0);
  std::string second;
  ASSERT_EQ(GetTempTableName(second), 1);
  EXPECT_NE(second, first);
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_tables WHERE tablename = '" + table + "'"), "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_tables WHERE tablename = '" + shared::ToLower(second.substr(2)) + "'"), "1");
}

TEST_F(TempTables, TwoProcessesDoNotSeeEachOthersNames) {
  std::string mine;
  ASSERT_EQ(GetTempTableName(mine), 1);
  // A session of another process (a child that stays alive) and one of a
  // process that has died: only the dead one's table is cleaned up.
  const std::string base = shared::ToLower(mine.substr(2));
  const std::string host = base.substr(base.find('_') + 1, 8);
  pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  const std::string living = "tblte1_" + host + "_" + std::to_string(child);
  const std::string dead = "tblte2_" + host + "_999999";
  // Left behind by other processes of the account, so theirs to drop.
  const std::string account = arrabel::testing::TheServer().user;
  Sql("CREATE TABLE tempdb." + living + " (KivId int, Location int); CREATE TABLE tempdb." + dead +
      " (KivId int, Location int); ALTER TABLE tempdb." + living + " OWNER TO " + account + "; ALTER TABLE tempdb." +
      dead + " OWNER TO " + account);
  EXPECT_NE(living, base);
  ASSERT_EQ(OpenConnection(), 1);
  std::string company;
  int companyId = 0;
  Logon("nobody", "x", company, &companyId);
  std::string next;
  ASSERT_EQ(GetTempTableName(next), 1);
  EXPECT_EQ(Sql("SELECT string_agg(tablename, ',' ORDER BY tablename) FROM pg_tables WHERE tablename IN ('" + living +
                "','" + dead + "')"),
            living);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  Sql("DROP TABLE tempdb." + living);
}

TEST_F(TempTables, AFailedConnectionIsReportedAndTriedAgain) {
  // A logon closes the session that an earlier test left open.
  ASSERT_EQ(OpenConnection(), 1);
  std::string company;
  int companyId = 0;
  Logon("nobody", "x", company, &companyId);
  CloseConnection();
  ConfigureConnection("NoSuchSource");
  std::string name = "x";
  {
    BoxScript boxes;
    boxes.Expect("Failed to Open Temporary Table");
    EXPECT_EQ(GetTempTableName(name), 0);
  }
  EXPECT_EQ(name, "");
  ConfigureConnection(arrabel::testing::Dsn());
  EXPECT_EQ(GetTempTableName(name), 1);
}

}  // namespace
