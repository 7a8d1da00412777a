// Branding from the machine's setup key.

#include <gtest/gtest.h>

#include "common/Ledgerin.h"

using namespace ledgerin;

namespace {
// Checks how the values under the setup key become the brand text, icon id, brand name and print
// setting. One test goes through a missing key, an empty key and two brands; the getters report
// what the last InitializeBranding call left, so the order of the steps matters.
const char* kSetup = "SOFTWARE\\Brontel\\Arrabel\\Setup";
}

TEST(Branding, ChosenByTheBrandValue) {
  // These two checks must come before the first InitializeBranding call, as they show the state
  // before it.
  EXPECT_EQ(GetIconId(), 0);
  EXPECT_EQ(GetBrandName(), "");
  platform::RegDeleteTree(platform::HKEY_LOCAL_MACHINE, kSetup);
  std::string text;
  int print = -5;
  EXPECT_EQ(InitializeBranding(text, &print), 0);  // no key
  EXPECT_EQ(text, "Quorvane");
  EXPECT_EQ(GetIconId(), 20);
  // Without the key the caller's print value is left alone; with an empty key it becomes 0.
  EXPECT_EQ(print, -5);

  platform::HKEY key;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, kSetup, 0, platform::KEY_ALL_ACCESS, &key),
            platform::ERROR_SUCCESS);
  EXPECT_EQ(InitializeBranding(text, &print), 0);  // key without values: "0"
  EXPECT_EQ(print, 0);
  platform::RegSetStringValue(key, "Brand", "2");
  platform::RegSetStringValue(key, "PrintBrand", "1");
  EXPECT_EQ(InitializeBranding(text, &print), 2);
  EXPECT_EQ(text, "Velmora");
  EXPECT_EQ(GetIconId(), 30);
  EXPECT_EQ(GetBrandName(), "Quorvane");
  EXPECT_EQ(print, 1);
  platform::RegSetStringValue(key, "Brand", "1");
  EXPECT_EQ(InitializeBranding(text, &print), 1);
  EXPECT_EQ(text, "Brontel");
  EXPECT_EQ(GetBrandName(), "Brontel");
  EXPECT_EQ(GetIconId(), 10);
}
