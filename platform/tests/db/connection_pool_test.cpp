// Pooled connections: a disconnected session is handed to the next connect,
// and comes back as a new session would be, whatever its last user left.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/core/Odbc.h"
#include "testing/Testing.h"

namespace odbc = platform::odbc;
using arrabel::testing::Connect;
using arrabel::testing::ConnectString;

namespace {

bool Exec(SQLHDBC dbc, const std::string& sql) {
  odbc::Handle st = odbc::AllocStatement(dbc);
  SQLRETURN rc = odbc::ExecDirect(st.get(), sql);
  return odbc::Succeeded(rc) || rc == SQL_NO_DATA;
}

// The first column of the first row; "<error>" or "<null>" otherwise.
std::string Value(SQLHDBC dbc, const std::string& sql) {
  odbc::Handle st = odbc::AllocStatement(dbc);
  if (!odbc::Succeeded(odbc::ExecDirect(st.get(), sql)) || SQLFetch(st.get()) != SQL_SUCCESS)
    return "<error> " + odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get());
  char buf[512] = {};
  SQLLEN ind = 0;
  if (!odbc::Succeeded(SQLGetData(st.get(), 1, SQL_C_CHAR, buf, sizeof buf, &ind))) return "<error>";
  return ind == SQL_NULL_DATA ? "<null>" : std::string(buf);
}

std::string BackendPid(SQLHDBC dbc) {
  return Value(dbc, "SELECT pg_backend_pid()");
}

}  // namespace

TEST(ConnectionPool, ADisconnectedSessionServesTheNextConnect) {
  std::string pid;
  {
    odbc::Handle dbc = Connect();
    pid = BackendPid(dbc.get());
  }
  odbc::Handle again = Connect();
  EXPECT_EQ(BackendPid(again.get()), pid);
}

TEST(ConnectionPool, ATransactionLeftOpenIsRolledBack) {
  {
    odbc::Handle setup = Connect();
    ASSERT_TRUE(Exec(setup.get(), "CREATE TABLE pool_probe (ID integer)"));
  }
  std::string pid;
  {
    odbc::Handle dbc = Connect();
    pid = BackendPid(dbc.get());
    ASSERT_TRUE(odbc::Succeeded(SQLSetConnectAttr(dbc.get(), SQL_ATTR_AUTOCOMMIT,
                                                  reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER)));
    ASSERT_TRUE(Exec(dbc.get(), "INSERT INTO pool_probe VALUES (1)"));
    // A caller that fails here leaves without commit or rollback.
  }
  odbc::Handle next = Connect();
  ASSERT_EQ(BackendPid(next.get()), pid);
  EXPECT_EQ(Value(next.get(), "SELECT count(*) FROM pool_probe"), "0");
  // Autocommit is on again: the next user's insert stays without a commit.
  ASSERT_TRUE(Exec(next.get(), "INSERT INTO pool_probe VALUES (2)"));
  odbc::Handle other = odbc::AllocConnection();
  ASSERT_TRUE(odbc::Succeeded(odbc::DriverConnect(other.get(), ConnectString())));
  EXPECT_EQ(Value(other.get(), "SELECT count(*) FROM pool_probe"), "1");
}

TEST(ConnectionPool, SettingsAndTemporaryTablesOfOneUserAreGoneForTheNext) {
  std::string pid, dateStyle, searchPath, timeout;
  {
    odbc::Handle dbc = Connect();
    pid = BackendPid(dbc.get());
    dateStyle = Value(dbc.get(), "SELECT current_setting('DateStyle')");
    searchPath = Value(dbc.get(), "SELECT current_setting('search_path')");
    timeout = Value(dbc.get(), "SELECT current_setting('statement_timeout')");
    ASSERT_TRUE(Exec(dbc.get(), "SET DateStyle TO 'German, DMY'"));
    ASSERT_TRUE(Exec(dbc.get(), "SET statement_timeout TO 1234"));
    ASSERT_TRUE(Exec(dbc.get(), "SET search_path TO pg_catalog"));
    ASSERT_TRUE(Exec(dbc.get(), "CREATE TEMP TABLE pool_scratch (ID integer)"));
    ASSERT_TRUE(Exec(dbc.get(), "SELECT pg_advisory_lock(4711)"));
  }
  odbc::Handle next = Connect();
  ASSERT_EQ(BackendPid(next.get()), pid);
  EXPECT_EQ(Value(next.get(), "SELECT current_setting('DateStyle')"), dateStyle);
  EXPECT_EQ(Value(next.get(), "SELECT current_setting('search_path')"), searchPath);
  EXPECT_EQ(Value(next.get(), "SELECT current_setting('statement_timeout')"), timeout);
  EXPECT_EQ(Value(next.get(), "SELECT to_regclass('pool_scratch')"), "<null>");
  EXPECT_EQ(Value(next.get(), "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory'"), "0");
}

TEST(ConnectionPool, ASessionFreedLaterServesTheNextConnectReset) {
  // Several rounds, so that a connect that did not wait for the hand-back
  // would meet a session still being reset.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::string pid;
    {
      odbc::Handle dbc = Connect();
      pid = BackendPid(dbc.get());
      ASSERT_TRUE(Exec(dbc.get(), "CREATE TEMP TABLE pool_later (ID integer)"));
      odbc::Handle st = odbc::AllocStatement(dbc.get());
      ASSERT_TRUE(odbc::Succeeded(odbc::ExecDirect(st.get(), "SELECT g FROM generate_series(1, 20000) g")));
      std::vector<odbc::Handle> owned;
      owned.push_back(std::move(st));
      owned.push_back(std::move(dbc));
      odbc::FreeLater(std::move(owned));
    }
    odbc::Handle next = Connect();
    EXPECT_EQ(BackendPid(next.get()), pid);
    EXPECT_EQ(Value(next.get(), "SELECT to_regclass('pool_later')"), "<null>");
  }
}

TEST(ConnectionPool, ASessionTheServerEndedIsNotHandedOutAgain) {
  std::string pid;
  {
    odbc::Handle dbc = Connect();
    pid = BackendPid(dbc.get());
  }
  ASSERT_EQ(arrabel::testing::Psql("SELECT pg_terminate_backend(" + pid + ")"), 0);
  for (int i = 0; i < 100; ++i) {
    std::string out;
    arrabel::testing::Psql("SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid, &out);
    if (out == "0\n") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  odbc::Handle next = Connect();
  const std::string now = BackendPid(next.get());
  EXPECT_NE(now, pid);
  EXPECT_EQ(now.rfind("<error>", 0), std::string::npos) << now;
  EXPECT_EQ(Value(next.get(), "SELECT 1"), "1");
}

// After a server restart every session in the pool is dead: a connect goes
// past all of them to a new one.
TEST(ConnectionPool, EverySessionInThePoolEndedStillGivesANewOne) {
  std::vector<std::string> pids;
  {
    std::vector<odbc::Handle> open;
    for (int i = 0; i < 4; ++i) {
      open.push_back(Connect());
      pids.push_back(BackendPid(open.back().get()));
    }
  }
  std::string list;
  for (const std::string& pid : pids) list += (list.empty() ? "" : ",") + pid;
  ASSERT_EQ(arrabel::testing::Psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid IN (" + list + ")"),
            0);
  for (int i = 0; i < 100; ++i) {
    std::string out;
    arrabel::testing::Psql("SELECT count(*) FROM pg_stat_activity WHERE pid IN (" + list + ")", &out);
    if (out == "0\n") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  odbc::Handle next = Connect();
  const std::string now = BackendPid(next.get());
  EXPECT_EQ(now.rfind("<error>", 0), std::string::npos) << now;
  EXPECT_EQ(std::find(pids.begin(), pids.end(), now), pids.end()) << now;
}

// A connection of an environment that its caller then frees goes back to the
// pool like any other: the pool must still find its session whole when it
// drops it after its time in the pool (a freed one corrupts the heap there).
TEST(ConnectionPool, ASessionOfAFreedEnvironmentStaysWholeInThePool) {
  if (!arrabel::testing::InShortPoolRun()) {
    std::string out;
    EXPECT_TRUE(arrabel::testing::RunInShortPoolRun(1, &out)) << out;
    return;
  }
  for (int round = 0; round < 3; ++round) {
    {
      odbc::Handle env = odbc::AllocEnvironment();
      odbc::Handle dbc = odbc::AllocConnection(static_cast<SQLHENV>(env.get()));
      ASSERT_TRUE(
          odbc::Succeeded(odbc::DriverConnect(dbc.get(), ConnectString(), nullptr, nullptr, SQL_DRIVER_NOPROMPT)));
      EXPECT_EQ(Value(dbc.get(), "SELECT 1"), "1");
    }
    // The pool's time (one second) passes, so that the next connect drops
    // the pooled sessions.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    odbc::Handle next = Connect();
    EXPECT_EQ(Value(next.get(), "SELECT 2"), "2");
  }
}
