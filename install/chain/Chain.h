#pragma once
// What the engine set-up chain's deliverables share: the completion event,
// the set-up key, the set-up program's start, the waits and the check for a
// running installer process.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Process.h"

namespace installchain {

inline constexpr const char* kEventName = "MSDEEvent";
inline constexpr const char* kServerSetupKey = "SOFTWARE\\Brontel\\Arrabel Server\\Setup";

// Opens (or first creates, unsignalled, manual reset) the completion event.
platform::Event OpenCompletionEvent();

// How long a wait on the completion event may take: the DWORD
// "EngineWaitSeconds" of the server set-up key, 30 minutes without it. A
// set-up that never reports its end must not hang the installation.
std::uint32_t CompletionTimeoutMilliseconds();

// Waits for the event, keeping this thread's windows alive; false at the
// time-out.
bool WaitForCompletion(const platform::Event& event);

// Starts the set-up program by its full path (a Windows path is mapped) with
// the arguments; invalid when it cannot be started. No shell is involved.
platform::Process StartSetup(const std::string& program, const std::vector<std::string>& arguments);

// Whether a process whose program is named MSIEXEC.EXE (without regard to
// case) runs on this machine: the installer then still works.
bool IsInstallerRunning();

// A string value of a machine key read as a number (its leading decimal
// digits, at most 1,024 bytes). The registry's error code when the key or
// value cannot be read, else ERROR_SUCCESS with *number set.
long ReadNumber(const std::string& key, const char* valueName, long* number);

}  // namespace installchain
