// The installed progress-window provider, guarded since the provider is
// installed while libraries load.

#include "platform/core/ProgressWindow.h"

#include <mutex>
#include <utility>

namespace platform {

namespace {

// Created at first use, so a library that registers a provider while it loads finds it ready.
std::mutex& Lock() {
  static std::mutex m;
  return m;
}

// Call only with Lock() held.
std::shared_ptr<ProgressWindowService>& Installed() {
  static std::shared_ptr<ProgressWindowService> service;
  return service;
}

}  // namespace

std::unique_ptr<ProgressWindow> CreateProgressWindow(int range, void* owner) {
  std::shared_ptr<ProgressWindowService> service;
  {
    // Only the copy is made under the lock; Create runs after it is released, and the copy keeps
    // the provider alive meanwhile.
    std::lock_guard<std::mutex> lock(Lock());
    service = Installed();
  }
  return service ? service->Create(range, owner) : nullptr;
}

std::shared_ptr<ProgressWindowService> SetProgressWindowService(std::shared_ptr<ProgressWindowService> service) {
  std::lock_guard<std::mutex> lock(Lock());
  return std::exchange(Installed(), std::move(service));
}

}  // namespace platform
