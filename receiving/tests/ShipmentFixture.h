#pragma once
// The receiving bench over the test database: customer "05" (Cust01) with
// its plate and sample tables emptied, the dialog library configured for
// the plate and sample records, the installation's order service and the
// receiving library's user manager, registered as the set-up registers them.

#include <memory>
#include <vector>

#include "dialogs/Panelry.h"
#include "platform/ui/Dialog.h"
#include "receiving/tests/RealOrderService.h"
#include "receiving/tests/ReceivingFixture.h"
#include "testing/TestingUi.h"

namespace receiving_test {

// A barcode scanned into an edit: the old text cleared, the new one typed
// with the scanner's end key.
inline void Scan(platform::ui::Dialog& d, int id, const std::string& text) {
  EXPECT_TRUE(arrabel::testing::TypeOver(d, id, text + "\n")) << text;
}

class ShipmentBench : public ReceivingDb {
 protected:
  static void SetUpTestSuite() {
    ReceivingDb::SetUpTestSuite();
    ASSERT_EQ(ConfigureDialogs("Cust01", "05", "/data/cust01", arrabel::testing::Dsn().c_str(), 1, 1, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              1);
    Sql("DELETE FROM kivproduction.tblStates WHERE StateID IN (1, 9, 10, 11, 12);"
        "INSERT INTO kivproduction.tblStates (StateID, Type, Name, DisplayOrder, LeadDays) VALUES"
        " (1, 1, 'Received', 1, 10), (9, 3, 'Received', 1, 3), (10, 3, 'totRNA', 2, 3), (11, 3, 'PolyA', 3, 2),"
        " (12, 3, 'Done', 4, 0)");
  }
  void SetUp() override {
    ReceivingDb::SetUp();
    Sql("DELETE FROM cust01.tblProbe; DELETE FROM cust01.tblProbeStats; DELETE FROM cust01.tblPlate;"
        "DELETE FROM cust01.tblWell; DELETE FROM cust01.tblPlateStats;"
        "DELETE FROM kivproduction.tblProbeProdInfo; DELETE FROM kivproduction.tblPlateProdInfo;"
        "DELETE FROM kivproduction.tblProbeProcessing; DELETE FROM kivproduction.tblPlateProcessing;"
        "UPDATE cust01.tblMaxValues SET NumProbes = 40, NumPlates = 70");
    RegisterLibrary("Receiving");
    UseRealOrderService();
  }
};

}  // namespace receiving_test
