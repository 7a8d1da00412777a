// The label printer's defaults exchanged with its automation object: a
// missing object, a refused value and a stored one.

#include <gtest/gtest.h>

#include "mainprogram/Preferences.h"
#include "platform/core/Automation.h"

namespace au = platform::automation;

namespace {

constexpr au::CLSID kPrinterClass = au::MakeGuid("{7C1E2F40-0B5D-4F7A-9E61-3A2B9C4D5E6F}");

// Stands in for the label printer object with its two properties and the
// range checks of its two setters.
struct PrinterState {
  std::int16_t labelSize = 2;
  std::int16_t comPort = 3;
};
PrinterState printer;

class Printer : public au::DispatchObject<au::IDispatch> {
 public:
  Printer() {
    Members()
        .Property("LabelSize", 1, [](au::Variant* v) { return *v = au::Variant(printer.labelSize), au::S_OK; })
        .Property("COMPort", 2, [](au::Variant* v) { return *v = au::Variant(printer.comPort), au::S_OK; })
        .Method("SetDefaultLabelSize", 3,
                [](std::vector<au::Variant>& args, au::Variant* result) {
                  const int n = args.at(0).ToInt32();
                  const bool ok = n >= 0 && n <= 3;
                  printer.labelSize = static_cast<std::int16_t>(ok ? n : 0);
                  if (result) *result = au::Variant(ok);
                  return au::S_OK;
                })
        .Method("SetDefaultCOMPort", 4, [](std::vector<au::Variant>& args, au::Variant* result) {
          const int n = args.at(0).ToInt32();
          const bool ok = n >= 1 && n <= 4;
          printer.comPort = static_cast<std::int16_t>(ok ? n : 2);
          if (result) *result = au::Variant(ok);
          return au::S_OK;
        });
  }
};

au::ClassEntries PrinterEntries() {
  au::ClassEntries e;
  e.clsid = kPrinterClass;
  e.description = "Label printer";
  e.progId = "Brontel.Labelwright";
  e.versionIndependentProgId = "";
  e.curVer = false;
  return e;
}

}  // namespace

TEST(LabelPrinterDefaults, WithoutThePrinterObjectNothingChanges) {
  au::UnregisterClassEntries(PrinterEntries());
  tessaly::SetCurrentLabelSize(1);
  tessaly::SetCurrentCOMPort(4);
  EXPECT_FALSE(tessaly::LoadDefaultLabelSize());
  EXPECT_FALSE(tessaly::LoadDefaultCOMPort());
  EXPECT_EQ(tessaly::CurrentLabelSize(), 1);
  EXPECT_EQ(tessaly::CurrentCOMPort(), 4);
  EXPECT_EQ(tessaly::SaveDefaultLabelSize(), "Unable to create object.");
  EXPECT_EQ(tessaly::SaveDefaultCOMPort(), "Unable to create object.");
}

TEST(LabelPrinterDefaults, ReadFromAndStoredThroughThePrinterObject) {
  ASSERT_EQ(au::RegisterClassEntries(PrinterEntries()), au::S_OK);
  au::RegisterClassObject(kPrinterClass, au::FactoryOf<Printer>());

  ASSERT_TRUE(tessaly::LoadDefaultLabelSize());
  ASSERT_TRUE(tessaly::LoadDefaultCOMPort());
  EXPECT_EQ(tessaly::CurrentLabelSize(), 2);
  EXPECT_EQ(tessaly::CurrentCOMPort(), 3);

  tessaly::SetCurrentLabelSize(3);
  tessaly::SetCurrentCOMPort(1);
  EXPECT_EQ(tessaly::SaveDefaultLabelSize(), "");
  EXPECT_EQ(tessaly::SaveDefaultCOMPort(), "");
  EXPECT_EQ(printer.labelSize, 3);
  EXPECT_EQ(printer.comPort, 1);

  tessaly::SetCurrentLabelSize(7);
  tessaly::SetCurrentCOMPort(9);
  EXPECT_EQ(tessaly::SaveDefaultLabelSize(), "Unable to change registry setting.");
  EXPECT_EQ(tessaly::SaveDefaultCOMPort(), "Unable to change registry setting.");
  EXPECT_EQ(tessaly::CurrentLabelSize(), 7);  // kept for the tab to correct

  au::RevokeClassObject(kPrinterClass);
  au::UnregisterClassEntries(PrinterEntries());
}
