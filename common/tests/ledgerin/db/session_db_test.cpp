// The session values and the global connection.

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "LedgerFixture.h"
#include "testing/Waiting.h"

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

namespace {

// The server process of a connection's session; empty when it does not say.
std::string BackendPid(SQLHDBC dbc) {
  platform::odbc::Handle st = platform::odbc::AllocStatement(dbc);
  char pid[32] = {};
  SQLLEN length = 0;
  if (!platform::odbc::Succeeded(platform::odbc::ExecDirect(st.get(), "SELECT pg_backend_pid()")) ||
      SQLFetch(st.get()) != SQL_SUCCESS ||
      !platform::odbc::Succeeded(SQLGetData(st.get(), 1, SQL_C_CHAR, pid, sizeof pid, &length)))
    return "";
  return pid;
}

bool ServerHasSession(const std::string& pid) {
  return ledgertest::Sql("SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid) != "0";
}

}  // namespace

// The session of a connection that DbDisconnect ended waits in the driver
// manager's pool past the connection's handles, whole: it serves the next
// connect, and a connect after its time there ends it and gets a new one
// (here in a run whose pooled sessions wait two seconds).
TEST_F(LedgerTest, ASessionDbDisconnectHandedBackStaysWholeInThePool) {
  if (!arrabel::testing::InShortPoolRun()) {
    std::string out;
    EXPECT_TRUE(arrabel::testing::RunInShortPoolRun(2, &out)) << out;
    return;
  }
  // The pool counts whole seconds: a second more and the time is surely up.
  const auto poolTime = std::chrono::seconds(std::atoi(std::getenv("ARRABEL_TEST_POOL_SECONDS")) + 1);
  const std::string& dsn = arrabel::testing::Dsn();
  const std::string& user = arrabel::testing::TheServer().user;
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  auto session = [&] {
    std::string pid;
    if (DbConnect(dsn, user, "", &env, &dbc) != 1) return pid;
    pid = BackendPid(dbc);
    EXPECT_EQ(DbDisconnect(env, dbc, nullptr), 1);
    return pid;
  };
  std::string pid = session();
  ASSERT_FALSE(pid.empty());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(session(), pid);
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + poolTime);
    const std::string next = session();
    EXPECT_FALSE(next.empty());
    EXPECT_NE(next, pid);
    EXPECT_TRUE(arrabel::testing::WaitUntil([&] { return !ServerHasSession(pid); }, std::chrono::seconds(20)))
        << "the pooled session " << pid << " is still there";
    pid = next;
  }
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
