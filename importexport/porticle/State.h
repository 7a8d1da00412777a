#pragma once
// The state that every object of both classes shares for the life of the
// module: the cancel event, the store site's code, the republish flag and
// the current database name.

#include <cstdint>
#include <string>

#include "platform/core/Event.h"

namespace porticle {

struct ModuleState {
  std::string storeSiteCode;        // first two characters of the store id
  std::int16_t republish = 1;       // 0 or 1
  std::string currentDatabaseName;  // the customer database of the tables
};

ModuleState& Module();

// The cancel event, created or opened on first use (a library does nothing
// at load); null when it cannot be made, which disables reset and tests.
platform::Event* CancelEvent();
// Tested without waiting.
bool CancelRequested();

// Objects alive and server locks, for DllCanUnloadNow.
void ObjectCreated();
void ObjectDestroyed();
void LockModule(bool lock);
bool ModuleInUse();

}  // namespace porticle
