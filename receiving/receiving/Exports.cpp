// The library's entry points: plain C functions registered in the export
// table by name and ordinal. Each builds its dialog on the stack, runs it
// and lets it go, so nothing of one call survives into the next.

#include "platform/core/Exports.h"
#include "receiving/Receiving.h"
#include "receiving/receiving/CompressionDialog.h"
#include "receiving/receiving/HybOrders.h"
#include "receiving/receiving/Inventory.h"
#include "receiving/receiving/ReceivePlates.h"
#include "receiving/receiving/ReceiveSamples.h"
#include "receiving/receiving/ShipPlateQuality.h"
#include "receiving/receiving/ShippingLabels.h"

namespace receiving::exports {
namespace {

template <class D>
int RunModal() {
  D dialog;
  return dialog.DoModal();
}

}  // namespace
}  // namespace receiving::exports

using receiving::exports::RunModal;

extern "C" {
int ReceiveProbes() {
  return RunModal<receiving::CProbeReceivingDlg>();
}
int PrintShippingLabels() {
  return RunModal<receiving::CShippingLabelsDlg>();
}
int OrderHybridizations() {
  return RunModal<receiving::HybOrderDlg>();
}
int ManualHybOrderDialog() {
  return RunModal<receiving::ManualHybOrderDlg>();
}
int QCHybOrderDialog() {
  return RunModal<receiving::QCHybOrderDlg>();
}
int ChangeHybOrderDialog() {
  return RunModal<receiving::EditOrderDlg>();
}
int ReceivePlates() {
  return RunModal<receiving::CPlateReceivingDlg>();
}
int ShipPlateQualityDialog() {
  receiving::CShipPlateQualityUpdater updater;
  updater.Run();
  return 0;
}
int InventoryManagerDialog() {
  return RunModal<receiving::InventoryManagerDlg>();
}
int CompressPlateSetDialog() {
  return receiving::RunCompressPlateSetDialog(nullptr);
}
int RedoHybridizations() {
  return RunModal<receiving::HybOrderEntryDlg>();
}
}

namespace {
// PlateSetDialog (ordinal 8) registers beside the plate set form.
const platform::ExportRegistration kExports[] = {
    {"Receiving", "ReceiveProbes", platform::Guarded<&ReceiveProbes>, 1},
    {"Receiving", "PrintShippingLabels", platform::Guarded<&PrintShippingLabels>, 2},
    {"Receiving", "OrderHybridizations", platform::Guarded<&OrderHybridizations>, 3},
    {"Receiving", "ManualHybOrderDialog", platform::Guarded<&ManualHybOrderDialog>, 4},
    {"Receiving", "QCHybOrderDialog", platform::Guarded<&QCHybOrderDialog>, 5},
    {"Receiving", "ChangeHybOrderDialog", platform::Guarded<&ChangeHybOrderDialog>, 6},
    {"Receiving", "ReceivePlates", platform::Guarded<&ReceivePlates>, 7},
    {"Receiving", "ShipPlateQualityDialog", platform::Guarded<&ShipPlateQualityDialog>, 9},
    {"Receiving", "InventoryManagerDialog", platform::Guarded<&InventoryManagerDialog>, 10},
    {"Receiving", "CompressPlateSetDialog", platform::Guarded<&CompressPlateSetDialog>, 11},
    {"Receiving", "RedoHybridizations", platform::Guarded<&RedoHybridizations>, 12},
};
}  // namespace
