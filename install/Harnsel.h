#pragma once
// Harnsel: a launcher of the engine set-up that hands back the outcome the
// installation records. Also in the export table under "Harnsel".

#include <cstdint>

namespace harnsel {

// Starts "<folder>Setup.exe" with the package and the callback, waits for
// the completion event (not when the set-up cannot be started), and returns
// the number in "Installed" of "SOFTWARE\Brontel\Arrabel Server\MSDE Setup",
// or the registry's error code when it cannot be read; 3 when the event
// never comes within the set-up wait.
std::int32_t LaunchMSDE(const char* folder);

}  // namespace harnsel
