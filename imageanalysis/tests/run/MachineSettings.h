#pragma once
// A value of the machine settings (SOFTWARE\Brontel\Arrabel\Setup of the
// machine hive) set for a test; an empty value removes it.

#include <gtest/gtest.h>

#include <string>

#include "platform/core/Registry.h"

namespace duroviv::runtest {

inline void MachineSetting(const char* name, const std::string& value) {
  platform::HKEY key;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0,
                                     platform::KEY_ALL_ACCESS, &key),
            platform::ERROR_SUCCESS);
  if (value.empty())
    platform::RegDeleteValue(key, name);
  else
    platform::RegSetStringValue(key, name, value);
  platform::RegCloseKey(key);
}

}  // namespace duroviv::runtest
