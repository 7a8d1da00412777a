// The module's shared state and the cancel event.

#include "importexport/porticle/State.h"

#include <atomic>
#include <memory>

#include "importexport/Porticle.h"

namespace porticle {
namespace {

std::atomic<int> gObjects{0};
std::atomic<int> gLocks{0};

}  // namespace

ModuleState& Module() {
  static auto* state = new ModuleState;
  return *state;
}

platform::Event* CancelEvent() {
  // The transfer dialogs may have made it first; then it is opened as it is.
  static platform::Event* event = [] {
    auto made = std::make_unique<platform::Event>(platform::Event::Create(kCancelEventName, true, false));
    return made->IsValid() ? made.release() : nullptr;
  }();
  return event;
}

bool CancelRequested() {
  platform::Event* event = CancelEvent();
  return event && event->IsSet();
}

void ObjectCreated() {
  ++gObjects;
}

void ObjectDestroyed() {
  --gObjects;
}

void LockModule(bool lock) {
  lock ? ++gLocks : --gLocks;
}

bool ModuleInUse() {
  return gObjects.load() > 0 || gLocks.load() > 0;
}

}  // namespace porticle
