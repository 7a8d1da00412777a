// The temporary element table: a table of element keys that the element
// queries of this process join against, on a connection kept for the
// session.
//
// Under the SQL Server stand-in a global temporary table is an ordinary
// table that outlives its connection, so the name carries this host and
// process as well as the server time, the table is dropped when the
// session closes, and tables of processes of this host that have died are
// dropped when a new one is made.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <vector>

#include "common/Ledgerin.h"
#include "common/ledgerin/Services.h"
#include "common/ledgerin/Session.h"
#include "common/shared/Text.h"

namespace odbc = platform::odbc;

namespace ledgerin {

namespace {

struct TempSession {
  odbc::Handle env;
  odbc::Handle dbc;
  std::string name;  // as the element queries use it

  ~TempSession() { Close(); }

  void Close() {
    if (dbc && !name.empty() && !shared::gbOracle) {
      odbc::Handle st = odbc::AllocStatement(dbc.get());
      if (st) odbc::ExecDirect(st.get(), "DROP TABLE " + name);
    }
    if (dbc) odbc::Disconnect(dbc.get());
    dbc.Reset();
    env.Reset();
    name.clear();
  }
};

TempSession& TheTempSession() {
  static TempSession session;
  return session;
}

std::string HostTag() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  char tag[16];
  std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(std::hash<std::string>{}(host)&0xffffffffu));
  return tag;
}

// Drops the tables that processes of this host left behind when they died.
void DropLeftOvers(SQLHDBC dbc, const std::string& hostTag) {
  std::vector<std::string> dead;
  {
    odbc::Handle st = odbc::AllocStatement(dbc);
    if (!st ||
        !odbc::Succeeded(odbc::ExecDirect(
            st.get(), "SELECT tablename FROM pg_tables WHERE schemaname = 'tempdb' AND tablename LIKE 'tblte%\\_" +
                          hostTag + "\\_%'")))
      return;
    const std::string marker = "_" + hostTag + "_";
    while (odbc::Succeeded(SQLFetch(st.get()))) {
      char buffer[256] = {};
      SQLLEN ind = 0;
      if (!odbc::Succeeded(SQLGetData(st.get(), 1, SQL_C_CHAR, buffer, sizeof buffer, &ind))) break;
      const std::string name = shared::ToLower(buffer);
      const std::size_t at = name.rfind(marker);
      if (at == std::string::npos || !shared::IsSqlIdentifier(name)) continue;
      const long pid = std::atol(name.c_str() + at + marker.size());
      if (pid <= 0 || pid == static_cast<long>(getpid())) continue;
      if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) dead.push_back(name);
    }
  }
  for (const std::string& name : dead) {
    odbc::Handle st = odbc::AllocStatement(dbc);
    if (st) odbc::ExecDirect(st.get(), "DROP TABLE ##" + name);
  }
}

bool MakeTable(TempSession& t) {
  t.env = odbc::AllocEnvironment();
  if (!t.env) return false;
  t.dbc = odbc::AllocConnection(t.env.get());
  std::string connect;
  GetConnectString(connect);
  if (!t.dbc || !odbc::Succeeded(odbc::DriverConnect(t.dbc.get(), connect, nullptr, nullptr, SQL_DRIVER_NOPROMPT)))
    return false;
  if (shared::gbOracle) {
    t.name = "tblTempTable";
    return true;
  }
  odbc::Handle st = odbc::AllocStatement(t.dbc.get());
  if (!st) return false;
  // Every connection finds tables of the server's shared database.
  if (odbc::TranslatesSqlServer(t.dbc.get()) && !odbc::Succeeded(odbc::ExecDirect(st.get(), "use master")))
    return false;
  if (!odbc::Succeeded(odbc::ExecDirect(st.get(), "SELECT GetDate()"))) return false;
  if (!odbc::Succeeded(SQLFetch(st.get()))) return false;
  SQL_TIMESTAMP_STRUCT now{};
  SQLLEN ind = 0;
  if (!odbc::Succeeded(SQLGetData(st.get(), 1, SQL_C_TYPE_TIMESTAMP, &now, sizeof now, &ind))) return false;
  SQLFreeStmt(st.get(), SQL_CLOSE);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "tblTE%u%u%u%u", static_cast<unsigned>(now.fraction),
                static_cast<unsigned>(now.minute), static_cast<unsigned>(now.hour), static_cast<unsigned>(now.second));
  std::string name = "##" + std::string(stamp);
  if (odbc::TranslatesSqlServer(t.dbc.get())) {
    const std::string host = HostTag();
    DropLeftOvers(t.dbc.get(), host);
    name += "_" + host + "_" + std::to_string(getpid());
  }
  if (!odbc::Succeeded(
          odbc::ExecDirect(st.get(), "CREATE TABLE " + name + " (KivId\tint\tNOT NULL,Location\tint\tNOT NULL)")))
    return false;
  t.name = name;
  return true;
}

}  // namespace

namespace detail {

void CloseTempTableSession() {
  TheTempSession().Close();
}

}  // namespace detail

int GetTempTableName(std::string& name) {
  name.clear();
  TempSession& t = TheTempSession();
  if (t.dbc && !t.name.empty()) {
    name = t.name;
    return 1;
  }
  if (!MakeTable(t)) {
    t.name.clear();
    t.Close();
    shared::Error("Failed to Open Temporary Table", "Arrabel");
    return 0;
  }
  name = t.name;
  return 1;
}

int GetTempTableHandles(SQLHENV* henv, SQLHDBC* hdbc) {
  TempSession& t = TheTempSession();
  if (henv) *henv = t.env.get();
  if (hdbc) *hdbc = t.dbc.get();
  return t.env && t.dbc ? 1 : 0;
}

}  // namespace ledgerin
