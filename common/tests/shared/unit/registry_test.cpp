// Settings read from the registry.

#include <gtest/gtest.h>

#include <cstring>

#include "common/Shared.h"

using namespace shared;
using platform::HKEY_LOCAL_MACHINE;

namespace {

// Checks GetDataMode, ReadRegValue and GetRegValue against keys the tests write themselves. The
// tests share one key, so each first deletes its tree and then creates it again through SetupKey.
const char* kSetup = "SOFTWARE\\Brontel\\Arrabel\\Setup";

platform::HKEY SetupKey() {
  platform::HKEY key;
  EXPECT_EQ(platform::RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSetup, 0, platform::KEY_ALL_ACCESS, &key),
            platform::ERROR_SUCCESS);
  return key;
}

}  // namespace

TEST(Registry, DataModeIsANumberAndAnythingElseReadsAsOne) {
  platform::RegDeleteTree(HKEY_LOCAL_MACHINE, kSetup);
  EXPECT_EQ(GetDataMode(), 1);  // no key
  platform::HKEY key = SetupKey();
  EXPECT_EQ(GetDataMode(), 1);  // no value
  platform::RegSetDwordValue(key, "DataMode", 2);
  EXPECT_EQ(GetDataMode(), 2);
  platform::RegSetDwordValue(key, "DataMode", 7);
  // A number outside the accepted modes falls back to 1, as does a value of the wrong type below.
  EXPECT_EQ(GetDataMode(), 1);
  platform::RegSetStringValue(key, "DataMode", "2");
  EXPECT_EQ(GetDataMode(), 1);
}

TEST(Registry, ReadValuesAsText) {
  platform::RegDeleteTree(HKEY_LOCAL_MACHINE, kSetup);
  std::string v = "old";
  // Without the key the result is 1 and the caller's text is kept.
  EXPECT_EQ(ReadRegValue(HKEY_LOCAL_MACHINE, kSetup, "ClientPath", v, 0), 1);
  EXPECT_EQ(v, "old");
  // GetRegValue counts the other way round: 0 is failure, and it empties the text.
  EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kSetup, "ClientPath", v), 0);
  EXPECT_EQ(v, "");

  platform::HKEY key = SetupKey();
  v = "old";
  // A missing value under an existing key returns 0, just as a found one does; only the emptied
  // text tells them apart.
  EXPECT_EQ(ReadRegValue(HKEY_LOCAL_MACHINE, kSetup, "ClientPath", v, 1), 0);  // key without the value
  EXPECT_EQ(v, "");
  char buf[8];
  std::strcpy(buf, "held");
  EXPECT_EQ(ReadRegValue(HKEY_LOCAL_MACHINE, kSetup, "ClientPath", buf, sizeof buf, 1), 0);
  EXPECT_STREQ(buf, "");

  platform::RegSetStringValue(key, "ClientPath", "C:\\Program Files\\Arrabel");
  // Registry key and value names are compared without regard to case.
  EXPECT_EQ(ReadRegValue(HKEY_LOCAL_MACHINE, "software\\brontel\\arrabel\\setup", "clientpath", v, 1), 0);
  EXPECT_EQ(v, "C:\\Program Files\\Arrabel");
  EXPECT_EQ(ReadRegValue(HKEY_LOCAL_MACHINE, kSetup, "ClientPath", buf, sizeof buf, 1), 0);
  // Eight bytes hold seven characters and the terminator, and the cut is not shown in the return
  // value.
  EXPECT_STREQ(buf, "C:\\Prog");  // cut to the buffer
  EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kSetup, "ClientPath", v), 1);
  EXPECT_EQ(v, "C:\\Program Files\\Arrabel");

  platform::RegSetStringValue(key, "Long", std::string(600, 'x'));
  // GetRegValue refuses 600 characters that ReadRegValue still delivers.
  EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kSetup, "Long", v), 0);
  EXPECT_EQ(ReadRegValue(HKEY_LOCAL_MACHINE, kSetup, "Long", v, 1), 0);
  EXPECT_EQ(v.size(), 600u);
  platform::RegSetStringValue(key, "Huge", std::string(3000, 'x'));
  // Beyond its own limit, somewhere between 600 and 3000 characters, ReadRegValue returns 2.
  EXPECT_EQ(ReadRegValue(HKEY_LOCAL_MACHINE, kSetup, "Huge", v, 1), 2);
}
