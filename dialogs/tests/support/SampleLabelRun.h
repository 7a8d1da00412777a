#pragma once
// A window's label button through the real label object's "Print Barcode
// Labels" form, as the plates and samples windows use it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/tests/support/Modal.h"
#include "platform/ui/Dialog.h"
#include "printers/labelwright/SampleLabelForm.h"
#include "printers/labelwright/tests/RealLabelPrinter.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace panelry_test {

// Without the label library registered the window says so; with it, the
// form shows the run the window handed over (customer 05 "Cust01", the
// object's number, one label, the type name), prints it by its button on a
// Unimark 570 and the printed label is read back: the barcode, the customer
// name as note and the type name beside it.
inline void ExpectSampleLabelRun(platform::ui::Dialog& window, int button, const std::string& number,
                                 const std::string& typeName, const std::string& barcode) {
  ASSERT_TRUE(labelwright::testing::RegisterLabelLibrary(true));
  {
    arrabel::testing::BoxScript boxes;
    boxes.Expect("Unable to open the Barcode Printer Interface");
    ASSERT_TRUE(arrabel::testing::ClickOn(window, button));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "Arrabel Warning");
  }
  ASSERT_TRUE(labelwright::testing::RegisterLabelLibrary());
  labelwright::testing::FakePrinter printer(labelwright::testing::UnimarkPrinter());
  ASSERT_TRUE(printer.Ok());
  bool seen = false;
  OnNextModal([&](platform::ui::Dialog& form) {
    seen = true;
    EXPECT_EQ(form.Title(), "Print Barcode Labels");
    EXPECT_EQ(form.ItemText(labelwright::txtCustomerID), "05");
    EXPECT_EQ(form.ItemText(labelwright::txtCustomerName), "Cust01");
    EXPECT_EQ(form.ItemText(labelwright::txtStartingNumber), number);
    EXPECT_EQ(form.ItemText(labelwright::txtCount), "1");
    EXPECT_EQ(form.ItemText(labelwright::cmbSampleTypeName), typeName);
    EXPECT_TRUE(arrabel::testing::ClickOn(form, labelwright::cmdPrint));
    EXPECT_TRUE(arrabel::testing::ClickOn(form, labelwright::cmdClose));
  });
  ASSERT_TRUE(arrabel::testing::ClickOn(window, button));
  EXPECT_TRUE(seen);
  EXPECT_EQ(labelwright::testing::PrintedUnimarkLabels(printer.Received()),
            (std::vector<labelwright::testing::LabelTexts>{{barcode, "Cust01", typeName}}));
}

}  // namespace panelry_test
