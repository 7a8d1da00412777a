// The engine set-up's callback: its outcome into the registry, its end
// through the completion event.

#include "install/Quorvane.h"

#include "install/chain/Chain.h"
#include "platform/core/Exports.h"
#include "platform/core/Registry.h"

namespace quorvane {

// Turns the engine set-up's end into two signals that other programs can see. One callback maps
// the exit code to a one-digit outcome and stores it as "MSDEInstalled" under the server set-up
// key; the other sets the completion event. They share no state, and both are found by name
// through the export table at the end.
const char* OutcomeOf(std::int32_t exitCode) {
  switch (exitCode) {
    case 0:
    case 60001:
    case -1:
      return "1";
    case 1641:
    case 1902:
    case 1903:
    case 3010:
      return "2";
    // A code not listed above counts as "3": 5, for example, ends here, while 3010 gives "2".
    default:
      return "3";
  }
}

std::int32_t QuorvaneCallbackFunction(std::int32_t, std::int32_t exitCode) {
  platform::HKEY key;
  if (platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, installchain::kServerSetupKey,
                               platform::REG_OPTION_NON_VOLATILE, platform::KEY_ALL_ACCESS,
                               &key) != platform::ERROR_SUCCESS)
    return 1;
  // The result is held in rc so that the key is closed whether or not the write succeeded.
  const long rc = platform::RegSetStringValue(key, "MSDEInstalled", OutcomeOf(exitCode));
  platform::RegCloseKey(key);
  return rc == platform::ERROR_SUCCESS ? 0 : 1;
}

std::int32_t ReleaseGlobalMutex(std::int32_t) {
  platform::Event event = installchain::OpenCompletionEvent();
  event.Set();
  return 0;
}

namespace {
const platform::ExportRegistration kExports[] = {
    {"Quorvane", "QuorvaneCallbackFunction", platform::Guarded<&QuorvaneCallbackFunction>},
    {"Quorvane", "ReleaseGlobalMutex", platform::Guarded<&ReleaseGlobalMutex>},
};
}  // namespace

}  // namespace quorvane
