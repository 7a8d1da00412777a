// The uninstall hook: the installation is marked removed, the databases are
// left in place for the administrator to drop.

#include "install/Veskum.h"

#include <string>

#include "platform/core/Exports.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Registry.h"

namespace veskum {

// Does nothing but report 1; the window handle and both numbers go unused, so callers may pass
// null and zeros as the prerm program does.
std::int32_t UninstInitialize(shared::WindowHandle, std::int32_t, std::int32_t) {
  return 1;
}

// Marks the installation removed in the registry and then tells the administrator what is left to
// do by hand. The result is the code from opening the set-up key, 0 when it opened.
std::int32_t UninstUnInitialize(shared::WindowHandle, std::int32_t, std::int32_t) {
  const std::string message =
      std::string("The Arrabel Server installation has been marked as removed.\n\n") +
      "To prevent accidental data loss, the Arrabel SQL Server\n" + "databases remain on your system.\n" +
      "The databases can be removed manually using SQL Enterprise Manager.\n\n" +
      "After dropping all of the Arrabel databases,\n" + "you will be able to remove the Arrabel Server directory.";
  platform::HKEY key;
  const long rc = platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel Server\\Setup", 0,
                                         platform::KEY_ALL_ACCESS, &key);
  // The handle is filled in by a successful open, so the write and the close both stay inside this
  // branch.
  if (rc == platform::ERROR_SUCCESS) {
    platform::RegSetStringValue(key, "SetupStatus", "Removed");
    platform::RegCloseKey(key);
  }
  platform::MessageBox(message, "Arrabel Uninstall", platform::MB_OK);
  return static_cast<std::int32_t>(rc);
}

namespace {
const platform::ExportRegistration kExports[] = {
    {"Veskum", "UninstInitialize", platform::Guarded<&UninstInitialize>},
    {"Veskum", "UninstUnInitialize", platform::Guarded<&UninstUnInitialize>},
};
}  // namespace

}  // namespace veskum
