// A logon plus a first gene search over TLS to the harness's network
// cluster and over the Unix socket of its private cluster: both must work.
// It prints what TLS and the network cost a user against the socket, a
// figure for the reader and no benchmark: there is no target to hold it to.

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "common/Ledgerin.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"

namespace odbc = platform::odbc;
namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 20;

std::map<std::string, std::string> ReadState(const char* variable) {
  std::map<std::string, std::string> kv;
  const char* path = std::getenv(variable);
  std::ifstream in(path ? path : "");
  std::string line;
  while (std::getline(in, line))
    if (auto eq = line.find('='); eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
  return kv;
}

std::string AccountPassword(const std::map<std::string, std::string>& s) {
  std::ifstream in(s.at("ARRABEL_PG_PASSFILE"));
  const std::string prefix = "*:*:*:" + s.at("ARRABEL_PG_USER") + ":";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  return "";
}

std::string Section(const std::string& dsn, const std::map<std::string, std::string>& s) {
  const std::string cert = s.at("ARRABEL_PG_SSLROOTCERT");
  return "[" + dsn + "]\nDriver = " + s.at("ARRABEL_ODBC_DRIVER") + "\nServername = " + s.at("ARRABEL_PG_HOST") +
         "\nPort = " + s.at("ARRABEL_PG_PORT") + "\nDatabase = " + s.at("ARRABEL_PG_TEMPLATE") +
         "\nUsername = " + s.at("ARRABEL_PG_USER") + "\nSSLMode = " + s.at("ARRABEL_PG_SSLMODE") +
         "\npqopt = connect_timeout=20" + (cert.empty() ? "" : " sslrootcert=" + cert) +
         "\nProtocol = 7.4-2\nUseDeclareFetch = 0\nConnSettings = SET client_encoding TO 'UTF8'\n";
}

// Seconds for kRounds logons, each with a first search, on a data source.
double Measure(const std::string& dsn, const std::string& user, const std::string& password, bool* ok) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    if (ledgerin::DbConnect(dsn, user, password, &env, &dbc) != 1) {
      std::fprintf(stderr, "%s: %s\n", dsn.c_str(), ledgerin::LastConnectionError().c_str());
      *ok = false;
      return 0;
    }
    {
      odbc::Handle st = odbc::AllocStatement(dbc);
      if (!odbc::Succeeded(odbc::ExecDirect(
              st.get(),
              "SELECT NumericID, Name, CloneID FROM Cust01.dbo.tblGene WHERE Name LIKE 'a%' ORDER BY Name"))) {
        std::fprintf(stderr, "%s: %s\n", dsn.c_str(), odbc::DescribeDiagnostics(SQL_HANDLE_STMT, st.get()).c_str());
        *ok = false;
      }
      while (odbc::Succeeded(SQLFetch(st.get()))) {
      }
    }
    ledgerin::DbDisconnect(env, dbc, nullptr);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const auto socket = ReadState("ARRABEL_TEST_STATE");
  const auto tls = ReadState("ARRABEL_TLS_TEST_STATE");
  if (socket.empty() || tls.empty()) {
    std::fprintf(stderr, "the harness's two clusters are not running\n");
    return 1;
  }
  // Only reads, and alone among the tests: the template databases serve.
  const fs::path dir = platform::TempDirectory() / "site-bench";
  fs::create_directories(dir);
  std::ofstream(dir / "odbcinst.ini") << "";
  std::ofstream(dir / "odbc.ini") << Section("Socket", socket) << Section("Tls", tls);
  setenv("ODBCSYSINI", dir.c_str(), 1);
  setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);

  bool ok = true;
  const std::string user = socket.at("ARRABEL_PG_USER");
  Measure("Socket", user, AccountPassword(socket), &ok);  // warms the driver and the server's caches
  const double overSocket = Measure("Socket", user, AccountPassword(socket), &ok);
  const double overTls = Measure("Tls", user, AccountPassword(tls), &ok);
  if (!ok || overSocket <= 0) return 1;
  std::printf("%d logons with a first gene search: socket %.1f ms, TLS %.1f ms each; TLS / socket = %.2f\n", kRounds,
              overSocket * 1000 / kRounds, overTls * 1000 / kRounds, overTls / overSocket);
  return 0;
}
