#pragma once
// Receiving: hybridization ordering and plate sets. The order record and
// the multi-order transaction (receiving/receiving/Hybridization.h), the
// plate set tables (receiving/receiving/PlateSets.h), and the exports that
// the main program and the navigator call by name.

#include <cstdint>

#include "receiving/receiving/Hybridization.h"
#include "receiving/receiving/PlateSets.h"

// Hybridization ordering: the manual, QC and redo order dialogs, the
// edit-or-cancel dialog (receiving/receiving/HybOrders.h), and the stand-in
// of the order service's user manager (receiving/receiving/UserManager.h).
#include "receiving/receiving/HybOrders.h"
#include "receiving/receiving/UserManager.h"

class QWidget;

// Writes the class entries of the request-queue and user-manager stand-ins;
// S_OK or the first failure.
extern "C" std::int32_t ReceivingRegisterServer();
// Opens the plate set management form, or brings the open one back; 1.
extern "C" int PlateSetDialog(const char* plateSetId, QWidget* parent);

// Receiving shipments, labels, inventory moves and the other entry points;
// each runs its dialog modally and answers its modal result (1 OK, 2 Cancel,
// -1 when the dialog could not be created), ShipPlateQualityDialog 0.
extern "C" {
int ReceiveProbes();
int PrintShippingLabels();
int OrderHybridizations();
int ManualHybOrderDialog();
int QCHybOrderDialog();
int ChangeHybOrderDialog();
int ReceivePlates();
int ShipPlateQualityDialog();
int InventoryManagerDialog();
int CompressPlateSetDialog();
int RedoHybridizations();
}
// Writes the class entries of the user-manager stand-in; S_OK or the failure.
extern "C" std::int32_t ReceivingRegisterUserManager();
