#pragma once
// Waits for a condition instead of sleeping a fixed time: a loaded machine
// makes any fixed time too short, and an idle one waits it in vain.

#include <chrono>
#include <functional>
#include <string>

namespace arrabel::testing {

// Waits until done() holds, trying it every 10 ms, for tests without windows
// (PumpUntil serves window tests); returns done(). The time-out is a bound
// for a stuck run, not a measure: a loaded machine stays well inside it.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Waits until another session runs a statement containing textPart on this
// program's database, as the server shows it (pg_stat_activity); returns
// whether it did. A test cancels or races a statement only once it runs.
bool WaitForStatement(const std::string& textPart, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Waits until a session of this program's database waits for a lock that
// another holds (pg_locks); returns whether one did.
bool WaitForLockWait(std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace arrabel::testing
