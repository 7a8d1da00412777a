// Where the import dialogs find their help.

#include <gtest/gtest.h>

#include <cstdlib>

#include "dataimport/Gathrin.h"
#include "platform/core/Registry.h"

namespace {

TEST(HelpFile, IsTheExpandedClientPathFollowedByArrabelHlp) {
  // Read once, when the library object is first needed: set up before.
  setenv("GATHRIN_CLIENT", "C:\\Arrabel", 1);
  platform::HKEY key;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0,
                                     platform::KEY_ALL_ACCESS, &key),
            0);
  platform::RegSetStringValue(key, "ClientPath", "%GATHRIN_CLIENT%\\Client", platform::REG_EXPAND_SZ);
  platform::RegCloseKey(key);
  EXPECT_EQ(gathrin::HelpFile(), "C:\\Arrabel\\Client\\Arrabel.hlp");
}

}  // namespace
