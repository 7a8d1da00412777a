// Logons over the network: TLS with the server's certificate verified and a
// scram-sha-256 password. Each way a logon can fail ends at once with the
// server's or the driver's reason, which the logon then shows.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "common/Ledgerin.h"
#include "platform/core/Odbc.h"
#include "testing/Testing.h"

namespace odbc = platform::odbc;
using arrabel::testing::Dsn;
using arrabel::testing::TheServer;

namespace {

// A server on 127.0.0.1 that takes connections and answers each request
// for TLS with 'N' (refused), or with nothing at all.
class FakeServer {
 public:
  // If any setup call fails, the constructor returns early: port_ stays 0 and no thread starts,
  // which is why the test checks port() before using the server.
  explicit FakeServer(bool answer) : answer_(answer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing leaves sin_port at 0, so the system picks a free port; getsockname below reads back
    // which one.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeServer() {
    // The flag goes first: shutdown wakes a blocked accept, and the flag ends the silent server's
    // sleep loop. The join then waits until Serve has stopped using the members.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }

 private:
  // Serves one connection at a time; later ones wait in the listen backlog of 8, where the TCP
  // connect still succeeds.
  void Serve() {
    while (!stop_) {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char request[8];
      // PostgreSQL's request for TLS is exactly eight bytes, and MSG_WAITALL waits for all of
      // them. The silent server reads them too, since the recv comes before the test of answer_.
      if (::recv(c, request, sizeof request, MSG_WAITALL) == sizeof request && answer_) {
        ::send(c, "N", 1, 0);
        char rest[512];
        // Reads until the client hangs up, because closing with unread data could reset the
        // connection before the client has seen the 'N'.
        while (::recv(c, rest, sizeof rest, 0) > 0) {
        }
      } else {
        while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      ::close(c);
    }
  }
  bool answer_;
  int fd_ = -1;
  int port_ = 0;
  // Set by the destructor's thread and read by Serve's, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Attempt {
  bool connected = false;
  std::string message;
  double seconds = 0;
};

Attempt LogOn(const std::string& user, const std::string& password, const std::string& dataSource = Dsn()) {
  const auto start = std::chrono::steady_clock::now();
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  Attempt a;
  a.connected = ledgerin::DbConnect(dataSource, user, password, &env, &dbc) == 1;
  // Taken before the message is fetched and the session closed, so only the logon itself is timed.
  a.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  a.message = ledgerin::LastConnectionError();
  if (a.connected) ledgerin::DbDisconnect(env, dbc, nullptr);
  return a;
}

// A connection with attributes that override the data source's.
Attempt Connect(const std::string& attributes) {
  const auto start = std::chrono::steady_clock::now();
  odbc::Handle dbc = odbc::AllocConnection();
  Attempt a;
  a.connected = odbc::Succeeded(odbc::DriverConnect(dbc.get(), arrabel::testing::ConnectString(attributes)));
  a.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The diagnostics belong to the connection handle, so they are read while dbc still holds it.
  if (!a.connected) a.message = odbc::DescribeDiagnostics(SQL_HANDLE_DBC, dbc.get());
  return a;
}

std::string Options(const std::string& more) {
  return "pqopt={connect_timeout=3 sslrootcert=" + TheServer().sslRootCert + " " + more + "};";
}

}  // namespace

TEST(NetworkLogon, TheAccountLogsOnOverVerifiedTls) {
  ASSERT_EQ(TheServer().sslMode, "verify-full") << "this program runs against the harness's TLS cluster";
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  ASSERT_EQ(ledgerin::DbConnect(Dsn(), TheServer().user, "", &env, &dbc), 1) << ledgerin::LastConnectionError();
  EXPECT_EQ(ledgerin::LastConnectionError(), "");
  odbc::Handle st = odbc::AllocStatement(dbc);
  // Asks the server about this very session; the CASE turns the boolean into an integer that
  // SQL_C_SLONG can fetch.
  ASSERT_TRUE(odbc::Succeeded(odbc::ExecDirect(
      st.get(), "SELECT CASE WHEN ssl THEN 1 ELSE 0 END FROM pg_stat_ssl WHERE pid = pg_backend_pid()")))
      << odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get());
  ASSERT_TRUE(odbc::Succeeded(SQLFetch(st.get())));
  SQLINTEGER ssl = 0;
  SQLLEN ind = 0;
  SQLGetData(st.get(), 1, SQL_C_SLONG, &ssl, sizeof ssl, &ind);
  EXPECT_EQ(ssl, 1);
  // The statement has to go before the connection it was allocated on.
  st.Reset();
  ledgerin::DbDisconnect(env, dbc, nullptr);
}

TEST(NetworkLogon, EachFailureEndsAtOnceWithItsReason) {
  FakeServer refusesTls(true);
  FakeServer silent(false);
  ASSERT_GT(refusesTls.port(), 0);
  struct Case {
    const char* what;
    Attempt attempt;
    const char* reason;
  };
  // The attempts run while this array is built, so both fake servers must already be listening. In
  // the certificate case hostaddr says where to connect and Servername only which name the
  // certificate must carry, so no lookup of that name is needed.
  const Case cases[] = {
      {"wrong password", LogOn(TheServer().user, "not-the-password"),
       "password authentication failed for user \"arrabel\""},
      {"certificate of another host", Connect("Servername=db.other.example;" + Options("hostaddr=127.0.0.1")),
       "does not match host name \"db.other.example\""},
      {"TLS refused by the server",
       Connect("Servername=127.0.0.1;Port=" + std::to_string(refusesTls.port()) + ";" + Options("")),
       "server does not support SSL, but SSL was required"},
      {"no TLS asked for", Connect("SSLMode=disable;"), "no encryption"},
      {"a server that does not answer",
       Connect("Servername=127.0.0.1;Port=" + std::to_string(silent.port()) + ";" + Options("")), "timeout"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.attempt.connected) << c.what;
    EXPECT_NE(c.attempt.message.find(c.reason), std::string::npos) << c.what << ": " << c.attempt.message;
    // Leaves room above the 3 seconds of connect_timeout that the silent server uses up.
    EXPECT_LT(c.attempt.seconds, 10) << c.what;
  }
}

TEST(NetworkLogon, TheReasonNeverHoldsThePassword) {
  // The semicolon, brace and quote all have a meaning in connection strings.
  const std::string password = "wr;ong}pass'word";
  const Attempt a = LogOn(TheServer().user, password);
  EXPECT_FALSE(a.connected);
  EXPECT_FALSE(a.message.empty());
  // Looks for the first six characters only, so a message holding just the start of the password
  // fails too.
  EXPECT_EQ(a.message.find("wr;ong"), std::string::npos) << a.message;
}
