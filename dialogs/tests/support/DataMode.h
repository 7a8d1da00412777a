#pragma once
// The installation's data mode as the dialogs read it at start-up.

#include <cstdint>

#include "platform/core/Registry.h"

namespace panelry_test {

inline void SetDataMode(int mode) {
  platform::HKEY key;
  platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0,
                           platform::KEY_ALL_ACCESS, &key);
  platform::RegSetDwordValue(key, "DataMode", static_cast<std::uint32_t>(mode));
  platform::RegCloseKey(key);
}

}  // namespace panelry_test
