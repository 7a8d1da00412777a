#pragma once
// Message-pumping waits: code without windows that waits on the GUI thread
// (for a child process, an event, a worker) calls PumpEvents between its
// polls so the windows stay responsive. The windowed layer installs the pump;
// without one (tests, command-line programs) waiting just sleeps.

#include <functional>

namespace platform {

// Processes pending window events for at most maxMilliseconds, or sleeps
// that long when no pump is installed or the caller is not the GUI thread.
void PumpEvents(int maxMilliseconds);

// Installs the pump (nullptr removes it). isGuiThread tells whether the
// calling thread may process window events.
void SetEventPump(std::function<void(int maxMilliseconds)> pump, std::function<bool()> isGuiThread);

}  // namespace platform
