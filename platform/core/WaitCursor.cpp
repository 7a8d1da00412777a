/*
 * Counts nested waits under a mutex and tells the installed service only when the count leaves
 * zero or returns to it. The service is called after the lock is released, so Show may call back
 * into these functions.
 */
#include "platform/core/WaitCursor.h"

#include <mutex>

namespace platform {

namespace {

struct State {
  std::mutex mutex;
  int depth = 0;
  std::shared_ptr<WaitCursorService> service;
};

State& TheState() {
  static State s;
  return s;
}

}  // namespace

void BeginWaitCursor() {
  State& s = TheState();
  std::shared_ptr<WaitCursorService> service;
  {
    std::lock_guard lock(s.mutex);
    if (++s.depth != 1) return;
    service = s.service;
  }
  if (service) service->Show(true);
}

void EndWaitCursor() {
  State& s = TheState();
  std::shared_ptr<WaitCursorService> service;
  {
    std::lock_guard lock(s.mutex);
    // An unmatched end is harmless, as it was with the system's own cursor.
    if (s.depth == 0 || --s.depth != 0) return;
    service = s.service;
  }
  if (service) service->Show(false);
}

bool IsWaitCursorShown() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  return s.depth > 0;
}

// A wait in progress is not replayed: a service installed at depth 1 first hears Show(false).
std::shared_ptr<WaitCursorService> SetWaitCursorService(std::shared_ptr<WaitCursorService> service) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  std::swap(s.service, service);
  return service;
}

}  // namespace platform
