// The database server's version, configuration values, devices and sizes.
// On the stand-in these reach the compatibility catalogue through the same
// SQL Server texts.

#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Admin.h"
#include "common/Ledgerin.h"
#include "common/ledgerin/Services.h"
#include "platform/core/EventPump.h"
#include "platform/core/Odbc.h"

namespace odbc = platform::odbc;

namespace ledgerin {
namespace detail {

bool Run(SQLHDBC hdbc, const std::string& sql, const std::string& label) {
  Statement st(hdbc);
  return st.Exec(sql, label.empty() ? nullptr : label.c_str());
}

// Refuses on Oracle, which stops the configuration functions below before they send anything. The
// connection stays in master afterwards, since nothing here switches it back.
bool UseMaster(SQLHDBC hdbc) {
  if (shared::gbOracle) return false;
  return Run(hdbc, "use master", "");
}

// Each row has one text per result column, so callers may index by the select list. An empty label
// keeps failures silent, and an error while fetching leaves the rows read so far in place.
bool Query(SQLHDBC hdbc, const std::string& sql, const std::string& label, std::vector<std::vector<std::string>>& rows,
           std::size_t maxRows) {
  rows.clear();
  odbc::Handle st = odbc::AllocStatement(hdbc);
  SQLRETURN rc = st ? odbc::ExecDirect(st.get(), sql) : SQL_ERROR;
  if (!odbc::Succeeded(rc)) {
    if (!label.empty()) shared::DbShowErrors(nullptr, hdbc, st.get(), label, rc);
    return false;
  }
  SQLSMALLINT columns = 0;
  SQLNumResultCols(st.get(), &columns);
  while (rows.size() < maxRows) {
    rc = SQLFetch(st.get());
    if (rc == SQL_NO_DATA) break;
    if (!odbc::Succeeded(rc)) {
      if (!label.empty()) shared::DbShowErrors(nullptr, hdbc, st.get(), label, rc);
      return false;
    }
    std::vector<std::string> row;
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
      char buffer[1024];
      SQLLEN indicator = 0;
      // The buffer holds 1023 characters and a NUL. A NULL value or an unreadable column becomes
      // an empty text, which atoi and atol later turn into 0.
      rc = SQLGetData(st.get(), c, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
      row.emplace_back(odbc::Succeeded(rc) && indicator != SQL_NULL_DATA ? buffer : "");
    }
    rows.push_back(std::move(row));
  }
  return true;
}

bool IsDatabaseName(const std::string& name) {
  return shared::IsSqlIdentifier(name);
}

// Doubles quotes but adds none around the text: it's becomes it''s, and the caller writes the
// enclosing pair.
std::string Quoted(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

}  // namespace detail

using detail::AdminConnection;
using detail::Quoted;
using detail::Run;
using detail::UseMaster;

namespace {

// An integer as SQL may take it: optional sign and digits only.
bool IsInteger(const std::string& text) {
  std::size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  if (i == text.size()) return false;
  return std::all_of(text.begin() + static_cast<long>(i), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

constexpr long long kMb = 1048576;

}  // namespace

int GetDBMSVersion(const std::string& dataSource, const std::string& user, const std::string& password,
                   std::string& version) {
  version.clear();
  AdminConnection db(dataSource, user, password);
  if (!db.ok()) return 0;
  char text[255] = {};
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLGetInfo(db.dbc(), SQL_DBMS_VER, text, sizeof text, &length);
  if (!odbc::Succeeded(rc)) {
    shared::DbShowErrors(db.env(), db.dbc(), nullptr, "SQLExecDirect::sp_configure", rc);
    return 0;
  }
  version = text;
  return 1;
}

// sp_configure only records a value; this statement makes the server take it up, and WITH OVERRIDE
// skips its check for values it would advise against. The first parameter is ignored.
int ReConfigureSQLserver(int, SQLHDBC hdbc) {
  if (!UseMaster(hdbc)) return 0;
  return Run(hdbc, "RECONFIGURE WITH OVERRIDE", "RECONFIGURE") ? 1 : 0;
}

int ConfigureSQLserver(const std::string& option, const std::string& value, SQLHDBC hdbc) {
  if (!UseMaster(hdbc)) return 0;
  // The value goes into the text unquoted: only a number may.
  if (!IsInteger(value)) return 0;
  if (!Run(hdbc, "sp_configure '" + Quoted(option) + "', " + value, "SQLExecDirect::sp_configure")) return 0;
  return ReConfigureSQLserver(0, hdbc);
}

int GetSQLServerConfiguration(const std::string& option, std::string& minimum, std::string& maximum,
                              std::string& configured, std::string& running, int, SQLHDBC hdbc) {
  minimum.clear();
  maximum.clear();
  configured.clear();
  running.clear();
  if (!UseMaster(hdbc)) return 0;
  // The old outer joins (*=) keep the option's row even when it has no entry in one of the two
  // configuration tables; that value then reads as empty.
  const std::string sql =
      "select v.name, v.low, v.high, c.value, r.value from spt_values v, sysconfigures c, syscurconfigs r "
      "where v.type = 'C' and v.number >= 0 and v.number *= c.config and v.number *= r.config and v.name = '" +
      Quoted(option) + "'";
  std::vector<std::vector<std::string>> rows;
  if (!detail::Query(hdbc, sql, "SQLExecDirect::sp_configure", rows, 1)) return 0;
  if (!rows.empty()) {
    minimum = rows[0][1].substr(0, 127);
    maximum = rows[0][2].substr(0, 127);
    configured = rows[0][3].substr(0, 127);
    running = rows[0][4].substr(0, 127);
  }
  // An unknown option also ends here: the result is 1 and the four texts stay empty.
  return 1;
}

// Bytes for the server, or -1 below 48 MB. With a reserve of 48, 64 MB leaves 16 and is raised to
// the floor of 32, 200 MB gives 190 - 48 = 142, and 1000 MB gives 950 - 200 = 750. From 500 MB up
// the fixed 200 MB replaces the reserve.
long long ServerMemoryShare(unsigned long long physicalBytes, long reserveMb) {
  const long long m = static_cast<long long>(physicalBytes);
  if (m < 48 * kMb) return -1;
  if (m <= 100 * kMb) return std::max(m - reserveMb * kMb, 32 * kMb);
  if (m < 500 * kMb) return static_cast<long long>(0.95 * static_cast<double>(m)) - reserveMb * kMb;
  return static_cast<long long>(0.95 * static_cast<double>(m)) - 209715200LL;
}

// The limits are exclusive: a server of 142 MB gets 20000, and so does one of exactly 100.
std::string HashBucketsFor(long serverMb) {
  if (serverMb < 100) return "7993";
  if (serverMb < 200) return "20000";
  if (serverMb < 450) return "50000";
  return "100000";
}

namespace {

// Stop, pause, start, pause: the database service of this machine.
int RestartDatabaseService() {
  // The empty machine name means this machine. StopRemoteService returns 0 for a service without a
  // data folder, so with a shared server the restart ends here.
  if (!StopRemoteService("", "MSSQLServer")) {
    shared::Error("Unable to Stop SQL Service.", "Arrabel Setup");
    return 0;
  }
  platform::PumpEvents(0);
  sleep(1);
  if (!StartRemoteService("", "MSSQLServer", 0, nullptr)) {
    shared::Error("Unable to Start SQL Service.", "Arrabel Setup");
    return 0;
  }
  sleep(1);
  return 1;
}

}  // namespace

// Returns the megabytes given to the server, or 0 on a failure, and that includes a failed restart
// after the new values were already written.
long SetSQLServerMemory(const std::string& dataSource, const std::string& user, const std::string& password, int,
                        long reserveMb) {
  struct sysinfo info {};
  sysinfo(&info);
  const unsigned long long physical = static_cast<unsigned long long>(info.totalram) * info.mem_unit;
  AdminConnection db(dataSource, user, password);
  if (!db.ok()) return 0;
  const long long share = ServerMemoryShare(physical, reserveMb);
  if (share < 0) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "Arrabel Server Setup requires at least %ld MB of available memory.\nYour server does not have "
                  "enough available memory. Please exit all \napplications, add more memory to the server, and run "
                  "setup again.",
                  32L);
    shared::Info(text);
    return 0;
  }
  // The server accepts direct changes to its system tables only while this option is on, so it
  // must precede the two updates and is switched off after them.
  if (!ConfigureSQLserver("allow updates", "1", db.dbc())) {
    shared::Warning(
        "MS SQL Server is not configured correctly.\nPlease use the Enterprise Manager to reconfigure\nand restart MS "
        "SQL Server.");
    return 0;
  }
  // The memory value is counted in pages of 2048 bytes: a share of 142 MB is 72704 pages.
  const long pages = static_cast<long>(share / 2048);
  if (!UseMaster(db.dbc())) return 0;
  if (!Run(db.dbc(), "update sysconfigures set value = " + std::to_string(pages) + " where config = 104",
           "SetSQLServerMemory()::update sysconfigures - memory size"))
    return 0;
  if (!Run(db.dbc(), "update sysconfigures set value = " + std::to_string(pages) + "/20 where config = 1515",
           "SetSQLServerMemory()::update sysconfigures - free buffers"))
    return 0;
  if (!ConfigureSQLserver("allow updates", "0", db.dbc())) return 0;
  // The restart takes the server down, so the connection is closed first.
  db.Close();
  return RestartDatabaseService() ? static_cast<long>(share / kMb) : 0;
}

int ConfigureSQLServerOptions(const std::string& dataSource, const std::string& user, const std::string& password) {
  // Memory comes first because its result, in megabytes, chooses the hash buckets below. This step
  // restarts the service, which is why a new connection is opened after it.
  const long n = SetSQLServerMemory(dataSource, user, password, 0, 48);
  if (n == 0) return 0;
  {
    AdminConnection db(dataSource, user, password);
    if (!db.ok()) return 0;
    UseMaster(db.dbc());
    Run(db.dbc(), "dump transaction master with NO_LOG", "");
    // The order matters for the first entry: sp_configure accepts the advanced options after it
    // only once "show advanced options" is in effect.
    const std::pair<const char*, std::string> options[] = {
        {"show advanced options", "1"},
        {"open databases", "20"},
        {"open objects", "5000"},
        {"fill factor", "0"},
        {"hash buckets", HashBucketsFor(n)},
        {"locks", "50000"},
        {"procedure cache", "20"},
        {"RA worker threads", "12"},
        {"max worker threads", "255"},
        {"recovery interval", "60"},
        {"sort pages", "64"},
        {"time slice", "100"},
        {"cursor threshold", "2500"},
        {"LE threshold percent", "0"},
        {"LE threshold maximum", "200"},
        {"LE threshold minimum", "20"},
        {"user connections", "128"},
    };
    // The first option that fails ends the run, and those set before it stay set. Leaving the
    // block destroys the connection before the service is restarted for the second time.
    for (const auto& [option, value] : options)
      if (!ConfigureSQLserver(option, value, db.dbc())) return 0;
  }
  return RestartDatabaseService();
}

// devices must have room for 256 numbers, the most the query may return; count may be null. The
// number is one byte of the device's low page address, so it lies between 0 and 255.
int GetUsedSQLDevices(const std::string& dataSource, const std::string& user, const std::string& password, int* devices,
                      int* count) {
  if (count) *count = 0;
  AdminConnection db(dataSource, user, password);
  if (!db.ok() || !UseMaster(db.dbc())) return 0;
  std::vector<std::vector<std::string>> rows;
  if (!detail::Query(db.dbc(),
                     "select device_name = d.name, device_number = convert(tinyint, substring(convert(binary(4), "
                     "d.low), v.low, 1)) from master.dbo.sysdevices d, master.dbo.spt_values v where v.type = 'E' and "
                     "v.number = 3",
                     "GetUsedSQLDevices()::SQLExecDirect", rows, 256))
    return 0;
  for (std::size_t i = 0; i < rows.size(); ++i) devices[i] = std::atoi(rows[i][1].c_str());
  if (count) *count = static_cast<int>(rows.size());
  return 1;
}

int GetAvailableSQLDevices(const std::string& dataSource, const std::string& user, const std::string& password,
                           int* devices, int count) {
  int used[256];
  std::fill(std::begin(used), std::end(used), -1);
  int n = 0;
  if (!GetUsedSQLDevices(dataSource, user, password, used, &n)) return 0;
  int written = 0;
  // count is the last index wanted, not the number of entries, so devices needs room for count +
  // 1. With 0, 1 and 3 in use, a count of 1 writes 2 and 4.
  for (int number = 0; number < 256 && written < count + 1; ++number) {
    if (std::find(used, used + n, number) == used + n) devices[written++] = number;
  }
  return 1;
}

long GetDatabaseSize(const std::string& dataSource, const std::string& user, const std::string& password,
                     const std::string& databaseName) {
  AdminConnection db(dataSource, user, password);
  if (!db.ok()) return 0;
  std::vector<std::vector<std::string>> rows;
  if (!detail::Query(db.dbc(), "sp_helpdb '" + Quoted(databaseName) + "'", "", rows, 1) || rows.empty() ||
      rows[0].size() < 2)
    return 0;
  // The second column of sp_helpdb is the size as text with its unit; atof stops at the unit, and
  // a fraction is rounded up: "12.50 MB" gives 13.
  const double mb = std::atof(rows[0][1].c_str());
  long whole = static_cast<long>(mb);
  if (static_cast<double>(whole) < mb) ++whole;
  return whole;
}

int ExpandTempDatabase(const std::string& dataSource, const std::string& user, const std::string& password,
                       const std::string& device, const std::string& physicalDirectory, long wantedMb) {
  const long current = GetDatabaseSize(dataSource, user, password, "TempDB");
  if (current >= wantedMb) return 1;
  // The name stands bare in ALTER DATABASE below, where Quoted cannot help, so only a plain
  // identifier passes.
  if (!detail::IsDatabaseName(device)) return 0;
  AdminConnection db(dataSource, user, password);
  if (!db.ok() || !UseMaster(db.dbc())) return 0;
  const long missing = wantedMb - current;
  const std::string name = Quoted(device);
  std::vector<std::vector<std::string>> rows;
  // Gives megabytes, at 512 pages of 2 KB each: the space databases use on the device, then the
  // device's whole size. For a device that does not exist both values are NULL and read as 0.
  detail::Query(db.dbc(),
                "select sum ((u.size)+1)/512, (select high-low+1 from sysdevices where name = '" + name +
                    "')/512 from sysdatabases d, sysusages u, sysdevices v where d.dbid = u.dbid and u.vstart between "
                    "v.low and v.high and cntrltype = 0 and v.name = '" +
                    name + "'",
                "", rows, 1);
  const long usedMb = rows.empty() ? 0 : std::atol(rows[0][0].c_str());
  const long sizeMb = rows.empty() ? 0 : std::atol(rows[0][1].c_str());
  if (sizeMb > 0) {
    // DISK RESIZE takes the new total, not the increase: with a size of 50 MB, 40 used and 60
    // missing, only 10 are free, so the device grows to (60 + 40) * 512 = 51200 pages.
    if (sizeMb - usedMb < missing &&
        !Run(db.dbc(), "DISK RESIZE name = '" + name + "' , size = " + std::to_string((missing + usedMb) * 512),
             "ResizeDevice: DISK RESIZE Failed."))
      return 0;
  } else {
    int free[2] = {-1, -1};
    if (!GetAvailableSQLDevices(dataSource, user, password, free, 0)) return 0;
    const std::string init = "DISK INIT\r\nNAME = '" + name + "',\r\nPHYSNAME = '" + Quoted(physicalDirectory) + "\\" +
                             name + ".dat',\r\nVDEVNO = " + std::to_string(free[0]) +
                             ",\r\nSIZE = " + std::to_string(missing * 512) + "\r\n";
    if (!Run(db.dbc(), init, "ExpandTempDatabase: CREATE DEVICE Failed.")) return 0;
  }
  // The size here is in megabytes, unlike the page counts above, and is added to what tempdb
  // already has.
  if (!Run(db.dbc(), "ALTER DATABASE tempdb ON " + device + " = " + std::to_string(missing),
           "ExpandTempDatabase: ALTER DATABASE Size Failed."))
    return 0;
  return 1;
}

}  // namespace ledgerin
