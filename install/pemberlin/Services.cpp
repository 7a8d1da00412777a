// Service control through the database layer's one service control (the
// private cluster's pg_ctl). No export shows a message: a failure, another
// machine, an unknown service or a time-out answers 0.

#include <unistd.h>

#include <strings.h>
#include <string>

#include "common/Ledgerin.h"
#include "install/Pemberlin.h"
#include "platform/core/Registry.h"

namespace pemberlin {

namespace {

bool IsThisMachine(const char* machine) {
  std::string name = machine ? machine : "";
  while (!name.empty() && name[0] == '\\') name.erase(0, 1);
  if (name.empty() || name == "." || strcasecmp(name.c_str(), "localhost") == 0) return true;
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return strcasecmp(name.c_str(), host) == 0;
}

std::string Text(const char* s) {
  return s ? s : "";
}

}  // namespace

std::int32_t StartRemoteService(const char* machine, const char* service, std::int32_t argc, const char** argv) {
  if (!IsThisMachine(machine)) return 0;
  return ledgerin::StartRemoteService("", Text(service), argc, argv, false) == 1 ? 1 : 0;
}

std::int32_t StopRemoteService(const char* machine, const char* service) {
  if (!IsThisMachine(machine)) return 0;
  return ledgerin::StopRemoteService("", Text(service), false) == 1 ? 1 : 0;
}

std::int32_t WaitForService(const char* machine, const char* service, std::int32_t state) {
  if (!IsThisMachine(machine)) return 0;
  return ledgerin::WaitForService("", Text(service), state, false) == 1 ? 1 : 0;
}

std::int32_t GetServiceState(const char* machine, const char* service, std::int32_t* state) {
  if (!IsThisMachine(machine) || !state) return 0;
  const int current = ledgerin::QueryServiceState("", Text(service));
  if (current == 0) return 0;
  *state = current;
  return 1;
}

std::int32_t SetServiceStartOption(const char* machine, const char* service, std::int32_t startType) {
  if (!IsThisMachine(machine) || startType < 2 || startType > 4) return 0;
  if (ledgerin::QueryServiceState("", Text(service)) == 0) return 0;
  // The cluster has no service manager of its own: the start type is kept
  // with the service's settings for whatever starts the machine's services.
  platform::HKEY key;
  if (platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Services\\" + Text(service),
                               0, platform::KEY_ALL_ACCESS, &key) != platform::ERROR_SUCCESS)
    return 0;
  const long rc = platform::RegSetDwordValue(key, "StartType", static_cast<std::uint32_t>(startType));
  platform::RegCloseKey(key);
  return rc == platform::ERROR_SUCCESS ? 1 : 0;
}

}  // namespace pemberlin
