// The database service of this machine: the installation's private
// PostgreSQL cluster, started, stopped and queried with pg_ctl, or a shared
// server whose state is whether the configured data source answers.

#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "platform/core/EventPump.h"
#include "platform/core/Process.h"
#include "platform/core/Registry.h"

namespace fs = std::filesystem;

namespace ledgerin {
namespace {

constexpr const char* kDatabaseService = "MSSQLServer";

std::mutex g_mutex;
std::map<std::string, ServiceCluster>& Overrides() {
  static std::map<std::string, ServiceCluster> overrides;
  return overrides;
}

std::string NewestBinDir() {
  std::string best;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const fs::path bin = e.path() / "bin";
    if (fs::exists(bin / "pg_ctl") && (best.empty() || std::stoi(e.path().filename().string()) >
                                                           std::stoi(fs::path(best).parent_path().filename().string())))
      best = bin.string();
  }
  return best;
}

// The cluster of a service; nullopt for a service this machine does not have.
std::optional<ServiceCluster> ClusterOf(const std::string& service) {
  ServiceCluster cluster;
  {
    std::lock_guard lock(g_mutex);
    auto it = Overrides().find(service);
    if (it != Overrides().end()) {
      cluster = it->second;
    } else {
      platform::HKEY key;
      if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Services\\" + service, 0,
                                 platform::KEY_READ, &key) == platform::ERROR_SUCCESS) {
        platform::RegQueryStringValue(key, "DataDirectory", &cluster.dataDir);
        platform::RegQueryStringValue(key, "BinDirectory", &cluster.binDir);
        platform::RegCloseKey(key);
      } else if (service != kDatabaseService) {
        return std::nullopt;
      }
    }
  }
  if (cluster.binDir.empty()) cluster.binDir = NewestBinDir();
  return cluster;
}

bool IsThisMachine(const std::string& machine) {
  if (machine.empty()) return true;
  std::string name = machine;
  while (!name.empty() && name[0] == '\\') name.erase(0, 1);
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return strcasecmp(name.c_str(), host) == 0 || strcasecmp(name.c_str(), "localhost") == 0;
}

// pg_ctl refuses to run as root: it then runs as the data folder's owner.
int PgCtl(const ServiceCluster& cluster, std::vector<std::string> args) {
  std::vector<std::string> argv;
  struct stat st {};
  if (geteuid() == 0 && stat(cluster.dataDir.c_str(), &st) == 0 && st.st_uid != 0) {
    if (const passwd* pw = getpwuid(st.st_uid)) argv = {"runuser", "-u", pw->pw_name, "--"};
  }
  argv.push_back(cluster.binDir + "/pg_ctl");
  argv.push_back("-D");
  argv.push_back(cluster.dataDir);
  for (std::string& a : args) argv.push_back(std::move(a));
  platform::ProcessOptions options;
  options.shown = false;
  platform::Process p = platform::Process::Start(argv, options);
  if (!p) return -1;
  p.WaitPumping();
  int code = -1;
  p.GetExitCode(&code);
  return code;
}

// The server log sits beside the data folder, as the cluster script keeps it.
std::string LogFile(const ServiceCluster& cluster) {
  return (fs::path(cluster.dataDir).parent_path() / "log").string();
}

bool SharedServerAnswers() {
  std::string dsn, user, password;
  if (!GetConnectionAttributes(dsn, user, password) || dsn.empty()) return false;
  return TestConnection(dsn, user, password) == 1;
}

}  // namespace

void SetServiceCluster(const std::string& service, const ServiceCluster& cluster) {
  std::lock_guard lock(g_mutex);
  Overrides()[service] = cluster;
}

int QueryServiceState(const std::string& machine, const std::string& service) {
  if (!IsThisMachine(machine)) return 0;
  std::optional<ServiceCluster> cluster = ClusterOf(service);
  if (!cluster) return 0;
  if (cluster->dataDir.empty()) return SharedServerAnswers() ? kServiceRunning : kServiceStopped;
  const int code = PgCtl(*cluster, {"status"});
  if (code == 0) return kServiceRunning;
  if (code == 3) return kServiceStopped;
  return 0;
}

int WaitForService(const std::string& machine, const std::string& service, int wantedState, bool messages) {
  if (!IsThisMachine(machine) || !ClusterOf(service)) {
    if (messages) shared::Error("Cannot OpenSCManager()");
    return 0;
  }
  // The private cluster reports no wait hint: the three minutes apply.
  constexpr long kLimit = 180000;
  for (long elapsed = 0;; elapsed += 500) {
    if (elapsed > kLimit) {
      char text[512];
      std::snprintf(text, sizeof text, "Cannot Start %s service on %s server.", service.c_str(), machine.c_str());
      if (messages) shared::Error(text);
      return 0;
    }
    const int state = QueryServiceState(machine, service);
    if (state == 0) {
      if (messages) shared::Error("Cannot query service status");
      return 0;
    }
    if (state == wantedState) return 1;
    platform::PumpEvents(0);
    usleep(500 * 1000);
  }
}

int StartRemoteService(const std::string& machine, const std::string& service, int, const char* const*, bool messages) {
  if (!IsThisMachine(machine)) {
    if (messages)
      shared::Error("Can not Open Service Manager !!!\nPlease, verify that the Server Name is correct.",
                    machine.c_str());
    return 0;
  }
  std::optional<ServiceCluster> cluster = ClusterOf(service);
  if (!cluster) {
    if (messages)
      shared::Error("Can not Open Service!\nPlease, verify that the Service and \nServer Names are correct.",
                    service.c_str());
    return 0;
  }
  if (cluster->dataDir.empty()) return SharedServerAnswers() ? 1 : 0;  // a shared server is started by its owner
  if (QueryServiceState(machine, service) == kServiceRunning) return 1;
  // The server's log may hold statements: it is the server's alone (pg_ctl
  // makes a new one so; one made by an earlier set-up is closed here).
  const std::string log = LogFile(*cluster);
  ::chmod(log.c_str(), 0600);
  // A start that does not finish within its own wait goes on to the wait below.
  const int code = PgCtl(*cluster, {"-l", log, "-w", "-t", "60", "start"});
  if (code != 0 && QueryServiceState(machine, service) == kServiceStopped) return 0;
  return WaitForService(machine, service, kServiceRunning, messages);
}

int StopRemoteService(const std::string& machine, const std::string& service, bool messages) {
  if (!IsThisMachine(machine)) {
    if (messages) shared::Error("Can not Open Service Manager !!!", machine.c_str());
    return 0;
  }
  std::optional<ServiceCluster> cluster = ClusterOf(service);
  if (!cluster) {
    if (messages) shared::Error("Can not Open Service", service.c_str());
    return 0;
  }
  if (cluster->dataDir.empty()) return 0;  // a shared server is not stopped from a client
  if (QueryServiceState(machine, service) == kServiceStopped) return 1;
  if (PgCtl(*cluster, {"-m", "fast", "-w", "-t", "60", "stop"}) != 0) return 0;
  return WaitForService(machine, service, kServiceStopped, messages);
}

}  // namespace ledgerin
