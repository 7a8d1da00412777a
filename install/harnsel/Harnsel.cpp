// The callback variant of the engine set-up launcher: it does not wait for
// the set-up program, only for the completion event that the callback sets.

#include "install/Harnsel.h"

#include <string>

#include "install/chain/Chain.h"
#include "platform/core/Exports.h"

namespace harnsel {

std::int32_t LaunchMSDE(const char* folder) {
  const std::string p = folder ? folder : "";
  platform::Event event = installchain::OpenCompletionEvent();
  platform::Process setup = installchain::StartSetup(
      p + "Setup.exe", {"/i", p + "QuorvaneMSDE.msi", "CALLBACK=Quorvane!QuorvaneCallbackFunction"});
  if (setup && !installchain::WaitForCompletion(event)) return 3;
  long installed = 0;
  const long rc = installchain::ReadNumber("SOFTWARE\\Brontel\\Arrabel Server\\MSDE Setup", "Installed", &installed);
  return static_cast<std::int32_t>(rc == 0 ? installed : rc);
}

namespace {
const platform::ExportRegistration kExport("Harnsel", "LaunchMSDE", platform::Guarded<&LaunchMSDE>);
}  // namespace

}  // namespace harnsel
