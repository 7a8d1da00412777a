// The library's twelve entry points: exported by name from the shared
// library, found by name and ordinal through the export table, and each
// called once with a hook that closes what it opens.

#include <gtest/gtest.h>

#include <string>

#include "dialogs/tests/support/Modal.h"
#include "platform/core/Exports.h"
#include "receiving/Receiving.h"
#include "receiving/tests/ShipmentFixture.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

namespace {

using arrabel::testing::BoxScript;
using panelry_test::OnNextModal;
using platform::ui::Dialog;
using namespace receiving_test;

struct Entry {
  const char* name;
  unsigned ordinal;
  const char* title;  // of the modal dialog it runs; null when it runs none
  const char* box;    // a box it shows first or instead, answered No or OK
};
// The order dialogs say once that job tickets are not available here.
constexpr const char* kNoTicket = "Unable to create Job Ticket object.";
const Entry kEntries[] = {
    {"ReceiveProbes", 1, "Probe Shipment Receiving", nullptr},
    {"PrintShippingLabels", 2, "Print Shipment Barcodes", nullptr},
    {"OrderHybridizations", 3, "Hybridization Ordering", kNoTicket},
    {"ManualHybOrderDialog", 4, "Manual Hybridization Order", kNoTicket},
    {"QCHybOrderDialog", 5, "QC Hybridization Order", kNoTicket},
    {"ChangeHybOrderDialog", 6, "Edit Order", nullptr},
    {"ReceivePlates", 7, "Plate Shipment Receiving", nullptr},
    {"PlateSetDialog", 8, nullptr, nullptr},
    {"ShipPlateQualityDialog", 9, nullptr, "You are about to manually load Quality Values for Inventory Plates."},
    {"InventoryManagerDialog", 10, "Inventory Managment", nullptr},
    {"CompressPlateSetDialog", 11, "Compress 96 Well Plate Set", nullptr},
    {"RedoHybridizations", 12, "Hybridization Order Entry", kNoTicket},
};

TEST(ReceivingExports, TheSharedLibraryExportsTheTwelveEntryPointsByName) {
  std::string symbols;
  ASSERT_EQ(arrabel::testing::RunProgram({"nm", "-D", "--defined-only", RECEIVING_LIBRARY}, &symbols), 0) << symbols;
  for (const Entry& e : kEntries)
    EXPECT_NE(symbols.find(std::string(" T ") + e.name + "\n"), std::string::npos) << e.name;
}

class Exports : public ShipmentBench {};

TEST_F(Exports, EachEntryPointIsFoundByNameAndOrdinalAndRunsItsDialogAgainAndAgain) {
  platform::HMODULE lib = platform::LoadLibrary("Receiving");
  ASSERT_NE(lib, nullptr);
  for (const Entry& e : kEntries) {
    SCOPED_TRACE(e.name);
    platform::FARPROC byName = platform::GetProcAddress(lib, e.name);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(platform::GetProcAddress(lib, e.ordinal), byName);
    // The plate set form is modeless and has its own tests.
    if (std::string(e.name) == "PlateSetDialog") continue;
    auto* run = reinterpret_cast<int (*)()>(byName);
    for (int call = 0; call < 2; ++call) {
      BoxScript boxes;
      std::string title;
      if (e.title)
        OnNextModal([&](Dialog& d) {
          title = d.Title();
          // The user leaves with Escape.
          EXPECT_TRUE(arrabel::testing::PressKey(d, Qt::Key_Escape));
        });
      if (e.box) boxes.Expect(e.box, platform::IDNO);
      const int result = run();
      if (e.title) {
        EXPECT_EQ(title.rfind(e.title, 0), 0u) << title;  // some add the customer
        EXPECT_EQ(result, platform::IDCANCEL);
      } else if (std::string(e.name) == "ShipPlateQualityDialog") {
        EXPECT_EQ(result, 0);  // declined
      }
    }
  }
}

}  // namespace
