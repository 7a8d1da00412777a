// The main program's label printer defaults saved and read back through the
// real label printer object, found by its ProgID as the preferences find it.
#include <gtest/gtest.h>

#include "mainprogram/Preferences.h"
#include "platform/core/Registry.h"
#include "printers/Labelwright.h"

namespace {

std::uint32_t Stored(const char* name) {
  platform::HKEY key;
  std::uint32_t v = 99;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, labelwright::kSettingsKey, 0, platform::KEY_READ, &key) == 0)
    platform::RegQueryDwordValue(key, name, &v);
  return v;
}

TEST(LabelPrinterPreferences, SizeAndPortAreSavedAndReadBackThroughTheObject) {
  ASSERT_EQ(LabelwrightRegisterServer(), 0);
  ASSERT_TRUE(tessaly::LoadDefaultLabelSize());
  ASSERT_TRUE(tessaly::LoadDefaultCOMPort());
  EXPECT_EQ(tessaly::CurrentLabelSize(), 0);  // nothing stored yet
  EXPECT_EQ(tessaly::CurrentCOMPort(), 2);

  tessaly::SetCurrentLabelSize(3);
  tessaly::SetCurrentCOMPort(4);
  EXPECT_EQ(tessaly::SaveDefaultLabelSize(), "");
  EXPECT_EQ(tessaly::SaveDefaultCOMPort(), "");
  EXPECT_EQ(Stored("LabelSize"), 3u);
  EXPECT_EQ(Stored("COMPort"), 4u);

  tessaly::SetCurrentLabelSize(0);
  tessaly::SetCurrentCOMPort(0);
  ASSERT_TRUE(tessaly::LoadDefaultLabelSize());
  ASSERT_TRUE(tessaly::LoadDefaultCOMPort());
  EXPECT_EQ(tessaly::CurrentLabelSize(), 3);
  EXPECT_EQ(tessaly::CurrentCOMPort(), 4);

  // Values outside the ranges are refused and the stored ones stay.
  tessaly::SetCurrentLabelSize(7);
  tessaly::SetCurrentCOMPort(9);
  EXPECT_EQ(tessaly::SaveDefaultLabelSize(), "Unable to change registry setting.");
  EXPECT_EQ(tessaly::SaveDefaultCOMPort(), "Unable to change registry setting.");
  EXPECT_EQ(Stored("LabelSize"), 3u);
  EXPECT_EQ(Stored("COMPort"), 4u);
}

}  // namespace
