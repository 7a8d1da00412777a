// The label printer's defaults exchanged with its automation object: a
// missing object, a refused value and a stored one.

#include <gtest/gtest.h>

#include <cstdint>

#include "mainprogram/Preferences.h"
#include "platform/core/Registry.h"
#include "printers/Labelwright.h"
#include "printers/labelwright/tests/RealLabelPrinter.h"

namespace {

// A machine setting of the label printer as the label object keeps it; 99
// when it is not there.
std::uint32_t LabelSetting(const char* name) {
  platform::HKEY key;
  std::uint32_t v = 99;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, labelwright::kSettingsKey, 0, platform::KEY_READ, &key) ==
      platform::ERROR_SUCCESS) {
    platform::RegQueryDwordValue(key, name, &v);
    platform::RegCloseKey(key);
  }
  return v;
}

void SetLabelSetting(const char* name, std::uint32_t value) {
  platform::HKEY key;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, labelwright::kSettingsKey, 0,
                                     platform::KEY_ALL_ACCESS, &key),
            platform::ERROR_SUCCESS);
  platform::RegSetDwordValue(key, name, value);
  platform::RegCloseKey(key);
}

// The label library as the set-up leaves it, or unregistered; each test
// leaves it unregistered and its settings gone.
class LabelPrinterDefaults : public ::testing::Test {
 protected:
  void TearDown() override {
    labelwright::testing::RegisterLabelLibrary(true);
    platform::RegDeleteKey(platform::HKEY_LOCAL_MACHINE, labelwright::kSettingsKey);
  }
};

}  // namespace

TEST_F(LabelPrinterDefaults, WithoutThePrinterObjectNothingChanges) {
  labelwright::testing::RegisterLabelLibrary(true);
  tessaly::SetCurrentLabelSize(1);
  tessaly::SetCurrentCOMPort(4);
  EXPECT_FALSE(tessaly::LoadDefaultLabelSize());
  EXPECT_FALSE(tessaly::LoadDefaultCOMPort());
  EXPECT_EQ(tessaly::CurrentLabelSize(), 1);
  EXPECT_EQ(tessaly::CurrentCOMPort(), 4);
  EXPECT_EQ(tessaly::SaveDefaultLabelSize(), "Unable to create object.");
  EXPECT_EQ(tessaly::SaveDefaultCOMPort(), "Unable to create object.");
}

// Through the real label object, its library loaded by name and registered
// as the set-up registers it: it reads the machine settings when it is made,
// takes sizes 0 to 3 and ports 1 to 4, and stores what it takes.
TEST_F(LabelPrinterDefaults, ReadFromAndStoredThroughThePrinterObject) {
  SetLabelSetting("LabelSize", 2);
  SetLabelSetting("COMPort", 3);
  ASSERT_TRUE(labelwright::testing::RegisterLabelLibrary());

  ASSERT_TRUE(tessaly::LoadDefaultLabelSize());
  ASSERT_TRUE(tessaly::LoadDefaultCOMPort());
  EXPECT_EQ(tessaly::CurrentLabelSize(), 2);
  EXPECT_EQ(tessaly::CurrentCOMPort(), 3);

  tessaly::SetCurrentLabelSize(3);
  tessaly::SetCurrentCOMPort(1);
  EXPECT_EQ(tessaly::SaveDefaultLabelSize(), "");
  EXPECT_EQ(tessaly::SaveDefaultCOMPort(), "");
  EXPECT_EQ(LabelSetting("LabelSize"), 3u);
  EXPECT_EQ(LabelSetting("COMPort"), 1u);

  tessaly::SetCurrentLabelSize(7);
  tessaly::SetCurrentCOMPort(9);
  EXPECT_EQ(tessaly::SaveDefaultLabelSize(), "Unable to change registry setting.");
  EXPECT_EQ(tessaly::SaveDefaultCOMPort(), "Unable to change registry setting.");
  EXPECT_EQ(tessaly::CurrentLabelSize(), 7);  // kept for the tab to correct
  EXPECT_EQ(LabelSetting("LabelSize"), 3u);
  EXPECT_EQ(LabelSetting("COMPort"), 1u);
}
