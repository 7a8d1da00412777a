// The system's ODBC data source through unixODBC's installer library. The
// driver options come from the system's data source template, the one place
// that lists them, so that a data source made here behaves as the others.

#include <fcntl.h>
#include <odbcinst.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "install/Pemberlin.h"

#ifndef ARRABEL_ODBC_TEMPLATE
#define ARRABEL_ODBC_TEMPLATE "platform/odbc/odbc.ini.in"
#endif
#ifndef ARRABEL_PSQLODBC_DRIVER
#define ARRABEL_PSQLODBC_DRIVER "psqlodbca.so"
#endif

// unixODBC's folder of the system files ($ODBCSYSINI or its built-in one).
extern "C" char* odbcinst_system_file_path(char* buffer);

namespace pemberlin {

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kOdbcIni = "odbc.ini";

void Replace(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The template's entries for a server; false when it cannot be read.
bool TemplateEntries(const std::string& server, Entries& entries) {
  std::ifstream in(ARRABEL_ODBC_TEMPLATE);
  if (!in) return false;
  std::string host = server, port = "5432", database = "arrabel";
  if (auto slash = host.find('/', 1); slash != std::string::npos && host[0] != '/') {
    database = host.substr(slash + 1);
    host.resize(slash);
  } else if (host[0] == '/') {
    // A socket folder may itself hold slashes: only a final "/name" after a
    // ":port" names the database.
    if (auto colon = host.rfind(':'); colon != std::string::npos) {
      std::string rest = host.substr(colon + 1);
      host.resize(colon);
      if (auto s = rest.find('/'); s != std::string::npos) {
        database = rest.substr(s + 1);
        rest.resize(s);
      }
      port = rest;
    }
  }
  if (host[0] != '/') {
    if (auto colon = host.find(':'); colon != std::string::npos) {
      port = host.substr(colon + 1);
      host.resize(colon);
    }
  }
  const std::string sslMode = host[0] == '/' ? "disable" : "verify-full";
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    line = Trimmed(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      inSection = true;
      continue;
    }
    const auto eq = line.find('=');
    if (!inSection || eq == std::string::npos) continue;
    std::string key = Trimmed(line.substr(0, eq)), value = Trimmed(line.substr(eq + 1));
    Replace(value, "@HOST@", host);
    Replace(value, "@PORT@", port);
    Replace(value, "@DATABASE@", database);
    Replace(value, "@USER@", "");
    Replace(value, "@SSLMODE@", sslMode);
    Replace(value, "@PQOPT@", "");
    if (key == "Description") value = "Used by Arrabel - Do Not Remove.";
    if (key == "Driver") value = kDriverName;
    if (!value.empty()) entries.emplace_back(key, value);
  }
  return !entries.empty();
}

class ConfigMode {
 public:
  explicit ConfigMode(UWORD mode) {
    SQLGetConfigMode(&saved_);
    SQLSetConfigMode(mode);
  }
  ~ConfigMode() { SQLSetConfigMode(saved_); }
  ConfigMode(const ConfigMode&) = delete;
  ConfigMode& operator=(const ConfigMode&) = delete;

 private:
  UWORD saved_ = ODBC_BOTH_DSN;
};

bool Exists(UWORD mode, const std::string& dsn) {
  ConfigMode scope(mode);
  char driver[1024] = {};
  return SQLGetPrivateProfileString(dsn.c_str(), "Driver", "", driver, sizeof driver, kOdbcIni) > 0 && driver[0];
}

// Every entry of a data source, in file order.
Entries Section(UWORD mode, const std::string& dsn) {
  ConfigMode scope(mode);
  Entries entries;
  std::vector<char> keys(16384);
  const int n =
      SQLGetPrivateProfileString(dsn.c_str(), nullptr, "", keys.data(), static_cast<int>(keys.size()), kOdbcIni);
  for (int at = 0; at < n && keys[at];) {
    const std::string key(&keys[at]);
    char value[4096] = {};
    SQLGetPrivateProfileString(dsn.c_str(), key.c_str(), "", value, sizeof value, kOdbcIni);
    entries.emplace_back(key, value);
    at += static_cast<int>(key.size()) + 1;
  }
  return entries;
}

// The installer library writes only into a system odbc.ini that exists.
void ProvideSystemFile() {
  char buffer[4096] = {};
  // Once known, the folder comes back as the result, not in the buffer.
  const char* folder = odbcinst_system_file_path(buffer);
  if (!folder || !*folder) return;
  const std::string path = std::string(folder) + "/" + kOdbcIni;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

bool Write(UWORD mode, const std::string& dsn, const Entries& entries) {
  if (mode == ODBC_SYSTEM_DSN) ProvideSystemFile();
  ConfigMode scope(mode);
  for (const auto& [key, value] : entries)
    if (!SQLWritePrivateProfileString(dsn.c_str(), key.c_str(), value.c_str(), kOdbcIni)) return false;
  return true;
}

bool Remove(UWORD mode, const std::string& dsn) {
  ConfigMode scope(mode);
  return SQLWritePrivateProfileString(dsn.c_str(), nullptr, nullptr, kOdbcIni);
}

bool DriverInstalled() {
  char path[1024] = {};
  ConfigMode scope(ODBC_BOTH_DSN);
  return SQLGetPrivateProfileString(kDriverName, "Driver", "", path, sizeof path, "odbcinst.ini") > 0 && path[0];
}

}  // namespace

std::int32_t InstallDatasource(const char* dataSource, const char* server, const char*) {
  const std::string dsn = dataSource ? dataSource : "";
  const std::string host = server ? server : "";
  if (dsn.empty() || host.empty()) return -2;
  Entries entries;
  if (!DriverInstalled() || !TemplateEntries(host, entries)) return -3;
  Entries userSource;
  const bool hadUserSource = Exists(ODBC_USER_DSN, dsn);
  if (hadUserSource) {
    userSource = Section(ODBC_USER_DSN, dsn);
    Remove(ODBC_USER_DSN, dsn);
  }
  if (Write(ODBC_SYSTEM_DSN, dsn, entries)) return 1;
  // Nothing is lost: the user's own data source comes back as it was.
  if (hadUserSource) Write(ODBC_USER_DSN, dsn, userSource);
  return -4;
}

std::int32_t SetupODBC(const char*) {
  char path[1024] = {};
  WORD length = 0;
  if (!SQLInstallDriverManager(path, sizeof path - 1, &length)) return 0;
  // The driver description: name, then its keyword pairs, each ended by a
  // zero, the list by a second one.
  const std::string pairs[] = {std::string("Driver=") + ARRABEL_PSQLODBC_DRIVER,
                               std::string("Setup=") + ARRABEL_PSQLODBC_DRIVER,
                               "APILevel=1",
                               "ConnectFunctions=YYN",
                               "FileUsage=0",
                               "SQLLevel=1"};
  std::string description = std::string(kDriverName) + '\0';
  for (const std::string& p : pairs) description += p + '\0';
  description += '\0';
  DWORD usage = 0;
  length = 0;
  if (!SQLInstallDriverEx(description.c_str(), nullptr, path, sizeof path - 1, &length, ODBC_INSTALL_COMPLETE, &usage))
    return 0;
  return 1;
}

}  // namespace pemberlin
