// The library's entry points: plain C functions registered in the export
// table by name and ordinal. Each builds its dialog on the stack, runs it
// and lets it go, so nothing of one call survives into the next.

#include <map>
#include <string>

#include "common/Shared.h"
#include "platform/core/Exports.h"
#include "receiving/Receiving.h"
#include "receiving/receiving/ExportsSeam.h"
#include "receiving/receiving/Inventory.h"
#include "receiving/receiving/ReceivePlates.h"
#include "receiving/receiving/ReceiveSamples.h"
#include "receiving/receiving/ShipPlateQuality.h"
#include "receiving/receiving/ShippingLabels.h"

namespace receiving::exports {

namespace {

std::map<std::string, ModalRunner>& Bound() {
  static std::map<std::string, ModalRunner> bound;
  return bound;
}

template <class D>
int RunModal() {
  D dialog;
  return dialog.DoModal();
}

}  // namespace

void BindModalDialog(const char* exportName, ModalRunner run) {
  Bound()[exportName] = run;
}

int RunBoundDialog(const char* exportName) {
  const auto found = Bound().find(exportName);
  if (found == Bound().end() || !found->second) {
    shared::Info(std::string(exportName) + " is not installed (module Receiving).");
    return -1;
  }
  return found->second();
}

}  // namespace receiving::exports

using receiving::exports::RunBoundDialog;

extern "C" {
int ReceiveProbes() {
  return receiving::exports::RunModal<receiving::CProbeReceivingDlg>();
}
int PrintShippingLabels() {
  return receiving::exports::RunModal<receiving::CShippingLabelsDlg>();
}
int OrderHybridizations() {
  return RunBoundDialog("OrderHybridizations");
}
int ManualHybOrderDialog() {
  return RunBoundDialog("ManualHybOrderDialog");
}
int QCHybOrderDialog() {
  return RunBoundDialog("QCHybOrderDialog");
}
int ChangeHybOrderDialog() {
  return RunBoundDialog("ChangeHybOrderDialog");
}
int ReceivePlates() {
  return receiving::exports::RunModal<receiving::CPlateReceivingDlg>();
}
int ShipPlateQualityDialog() {
  receiving::CShipPlateQualityUpdater updater;
  updater.Run();
  return 0;
}
int InventoryManagerDialog() {
  return receiving::exports::RunModal<receiving::InventoryManagerDlg>();
}
int CompressPlateSetDialog() {
  return RunBoundDialog("CompressPlateSetDialog");
}
int RedoHybridizations() {
  return RunBoundDialog("RedoHybridizations");
}
}

namespace {
// PlateSetDialog (ordinal 8) registers beside the plate set form.
const platform::ExportRegistration kExports[] = {
    {"Receiving", "ReceiveProbes", &ReceiveProbes, 1},
    {"Receiving", "PrintShippingLabels", &PrintShippingLabels, 2},
    {"Receiving", "OrderHybridizations", &OrderHybridizations, 3},
    {"Receiving", "ManualHybOrderDialog", &ManualHybOrderDialog, 4},
    {"Receiving", "QCHybOrderDialog", &QCHybOrderDialog, 5},
    {"Receiving", "ChangeHybOrderDialog", &ChangeHybOrderDialog, 6},
    {"Receiving", "ReceivePlates", &ReceivePlates, 7},
    {"Receiving", "ShipPlateQualityDialog", &ShipPlateQualityDialog, 9},
    {"Receiving", "InventoryManagerDialog", &InventoryManagerDialog, 10},
    {"Receiving", "CompressPlateSetDialog", &CompressPlateSetDialog, 11},
    {"Receiving", "RedoHybridizations", &RedoHybridizations, 12},
};
}  // namespace
