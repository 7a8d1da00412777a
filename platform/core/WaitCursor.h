#pragma once
// The wait cursor: shown while a long operation runs, by code with or without
// windows of its own. The windowed layer installs the service; without one
// (command-line programs) the calls do nothing.

#include <memory>

namespace platform {

class WaitCursorService {
 public:
  virtual ~WaitCursorService() = default;
  // Called when the first wait begins and when the last one ends.
  virtual void Show(bool waiting) = 0;
};

// Nested waits count: the cursor returns to normal when every begun wait has ended.
void BeginWaitCursor();
void EndWaitCursor();
// Whether a wait is in progress.
bool IsWaitCursorShown();

// A wait for the lifetime of a scope.
class WaitCursor {
 public:
  WaitCursor() { BeginWaitCursor(); }
  ~WaitCursor() { EndWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Installs a service and returns the one it replaces; nullptr removes it.
std::shared_ptr<WaitCursorService> SetWaitCursorService(std::shared_ptr<WaitCursorService> service);

}  // namespace platform
