// The second launcher of the engine set-up, and the library's export table.

#include <string>

#include "install/Pemberlin.h"
#include "install/chain/Chain.h"
#include "platform/core/Exports.h"
#include "platform/core/Registry.h"

namespace pemberlin {

// Runs Setup.exe with the package from the given folder, waits for it and answers with the
// ExitCode kept in the registry, or 3 when that cannot be read or the completion wait fails. The
// folder must end in its separator, because the file names are appended directly. The completion
// event is opened before set-up starts, and it is waited for only after exit code 0. The table at
// the end exports this function with the library's others.
std::int32_t LaunchMSDE(const char* folder) {
  const std::string p = folder ? folder : "";
  platform::Event event = installchain::OpenCompletionEvent();
  platform::Process setup =
      installchain::StartSetup(p + "Setup.exe", {"/i", p + "QuorvaneMSDE.msi", "SECURITYMODE=SQL", "/qb"});
  int exitCode = -1;
  if (setup) {
    setup.WaitPumping();
    if (!setup.GetExitCode(&exitCode)) exitCode = -1;
  }
  if (exitCode == 0) {
    if (!installchain::WaitForCompletion(event)) return 3;
  } else {
    // Set-up that did not start or did not end with 0 is not waited for; the event is set instead.
    event.Set();
  }
  constexpr const char* kRedist = "SOFTWARE\\Microsoft\\SQL Redist\\SETUP";
  long code = 3;
  if (installchain::ReadNumber(kRedist, "ExitCode", &code) != platform::ERROR_SUCCESS) code = 3;
  event.Close();
  platform::HKEY key;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kRedist, 0, platform::KEY_ALL_ACCESS, &key) ==
      platform::ERROR_SUCCESS) {
    // This happens after ExitCode was read and does not affect the answer: if the key cannot be
    // opened, code is returned all the same.
    platform::RegDeleteTree(key, "Setup");
    platform::RegCloseKey(key);
  }
  return static_cast<std::int32_t>(code);
}

namespace {
const platform::ExportRegistration kExports[] = {
    {"Pemberlin", "FindWindowLike", platform::Guarded<&FindWindowLike>},
    {"Pemberlin", "InstallDatasource", platform::Guarded<&InstallDatasource>},
    {"Pemberlin", "SetupODBC", platform::Guarded<&SetupODBC>},
    {"Pemberlin", "StartRemoteService", platform::Guarded<&StartRemoteService>},
    {"Pemberlin", "StopRemoteService", platform::Guarded<&StopRemoteService>},
    {"Pemberlin", "WaitForService", platform::Guarded<&WaitForService>},
    {"Pemberlin", "SetServiceStartOption", platform::Guarded<&SetServiceStartOption>},
    {"Pemberlin", "GetServiceState", platform::Guarded<&GetServiceState>},
    {"Pemberlin", "LaunchMSDE", platform::Guarded<&LaunchMSDE>},
};
}  // namespace

}  // namespace pemberlin
