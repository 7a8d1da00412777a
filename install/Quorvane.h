#pragma once
// Quorvane: the callback library that the engine set-up loads. It records
// the set-up's outcome as "MSDEInstalled" under the server set-up key and
// sets the completion event. Also in the export table under "Quorvane".

#include <cstdint>

namespace quorvane {

// The outcome of an exit code: "1" installed (0, 60001, -1), "2" installed
// with a restart started or due (1641, 1902, 1903, 3010), "3" failed.
const char* OutcomeOf(std::int32_t exitCode);

// Writes the outcome of exitCode; 0, or 1 when it cannot be written.
std::int32_t QuorvaneCallbackFunction(std::int32_t unused, std::int32_t exitCode);
// Sets the completion event "MSDEEvent"; 0.
std::int32_t ReleaseGlobalMutex(std::int32_t session);

}  // namespace quorvane
