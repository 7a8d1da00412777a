// The session values and the global connection.

#include "LedgerFixture.h"

using namespace ledgerin;
using arrabel::testing::BoxScript;
using ledgertest::LedgerTest;

TEST_F(LedgerTest, ConnectStringQuotesValuesThatWouldAddAttributes) {
  std::string connect;
  GetConnectString(connect);
  EXPECT_EQ(connect, "DSN=" + arrabel::testing::Dsn() + ";UID=" + arrabel::testing::TheServer().user + ";PWD=");

  SetDatabaseAccount("Arrabel", "pa;ss}DSN=Other");
  ASSERT_EQ(ConfigureConnection("Arrabel", 0, 0), 1);  // the second call only replaces the values
  GetConnectString(connect);
  EXPECT_EQ(connect, "DSN=Arrabel;UID=Arrabel;PWD={pa;ss}}DSN=Other}");
  std::string dsn, user, password;
  EXPECT_TRUE(GetConnectionAttributes(dsn, user, password));
  EXPECT_EQ(password, "pa;ss}DSN=Other");

  SetDatabaseAccount(arrabel::testing::TheServer().user, "");
  ASSERT_EQ(ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
}

TEST_F(LedgerTest, OpenAndCloseTheGlobalConnection) {
  ASSERT_EQ(OpenConnection(), 1);
  EXPECT_NE(GlobalConnection(), nullptr);
  SQLHENV env = nullptr;
  EXPECT_TRUE(GetEnvironmentHandle(&env));
  EXPECT_NE(env, nullptr);
  EXPECT_EQ(OpenConnection(), 1);  // already open: kept as it is
  EXPECT_EQ(CloseConnection(), 1);
  EXPECT_EQ(CloseConnection(), 0);
  EXPECT_EQ(GlobalConnection(), nullptr);
}

TEST_F(LedgerTest, EveryOperationOnAClosedConnectionFailsQuietly) {
  BoxScript boxes;  // any box would fail the test
  CloseConnection();
  SQLHSTMT st = nullptr;
  EXPECT_EQ(ExecuteQuery("SELECT 1"), 0);
  EXPECT_EQ(OpenRecordSet(&st, "SELECT 1", 1), 0);
  EXPECT_EQ(GetRecord(nullptr), 0);
  EXPECT_EQ(NumRecords("KIVConfig", "tblMaxValues", ""), 0);
  EXPECT_EQ(BeginTransaction(), 0);
  EXPECT_EQ(EndTransaction(0), 0);
  EXPECT_EQ(ReserveIndex("NumPeople", 1, "KIVConfig"), 0);
  EXPECT_EQ(UseDatabase("LedgerTest"), 0);
  std::string out;
  int count = 0;
  EXPECT_EQ(GetColumnTxt(nullptr, out, 100, "KIVConfig.tblMaxValues", "NumPeople", "", &count), 0);
  EXPECT_EQ(boxes.Shown().size(), 0u);
}

TEST_F(LedgerTest, DbConnectHandsOutBothHandlesOrNone) {
  SQLHENV env = reinterpret_cast<SQLHENV>(1);
  SQLHDBC dbc = reinterpret_cast<SQLHDBC>(1);
  EXPECT_EQ(DbConnect("NoSuchSource", "u", "p", &env, &dbc), 0);
  EXPECT_EQ(env, nullptr);
  EXPECT_EQ(dbc, nullptr);
  ASSERT_EQ(DbConnect(arrabel::testing::Dsn(), arrabel::testing::TheServer().user, "", &env, &dbc), 1);
  EXPECT_NE(env, nullptr);
  EXPECT_NE(dbc, nullptr);
  EXPECT_EQ(DbDisconnect(env, dbc, nullptr), 1);
  EXPECT_EQ(TestConnection(arrabel::testing::Dsn(), arrabel::testing::TheServer().user, ""), 1);
  EXPECT_EQ(TestConnection("NoSuchSource", "u", "p"), 0);
}

TEST_F(LedgerTest, SessionValuesComeBackFromTheirGetters) {
  int window = 0;
  EXPECT_EQ(ConfigureLedgerin("Cust01", "05", "/data/Cust01", &window), 1);
  std::string v;
  GetDatabaseName(v);
  EXPECT_EQ(v, "Cust01");
  GetCustomerID(v);
  EXPECT_EQ(v, "05");
  GetCustDataPath(v);
  EXPECT_EQ(v, "/data/Cust01");
  EXPECT_EQ(GetMainWindow(), &window);
  EXPECT_EQ(GetCurrentUserId(), 7);
  EXPECT_EQ(GetCompanyID(), 1);
  std::string login, full, barcode;
  GetLoginName(login, full, barcode);
  EXPECT_EQ(login, "tester");
  EXPECT_EQ(full, "Test User");
  EXPECT_EQ(barcode, "P0000000077");
}
