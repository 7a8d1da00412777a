#pragma once
// Filling a plate set's design positions: retrieval of shipped plates from
// the order service's inventory, and generation of the production plates
// that stand for them (or, for pooled and de-pooled sets, descend from the
// parents' plates). Both work on the positions as the plate grid holds them.

#include <functional>
#include <string>
#include <vector>

#include "common/Shared.h"
#include "platform/core/Automation.h"
#include "receiving/receiving/PlateSets.h"

class QWidget;

namespace receiving {

// One design position, by the plate grid's columns.
struct PlatePosition {
  int index = 0;             // 0, from 1
  std::string lotNo;         // 1
  std::string shipBarcode;   // 2
  std::string barcode;       // 3, the production plate
  std::string quality;       // 4, its quality name
  std::string name;          // 5
  int wells = 0;             // 6
  int plateType = 0;         // 7
  std::string recvDate;      // 8
  int recvState = 0;         // 9
  int plateId = 0;           // 10
  int plateClass = 0;        // 11, 1 for a control position
  std::string usage;         // 12
  std::string retrieved;     // 13
  std::string pcrQc, rtaQc;  // 14, 15
  std::string stateName;     // 17
  int stateCode = 0;         // 18
  std::string reference;     // 19
  int stateGroup = 0;        // 20
  bool operator==(const PlatePosition&) const = default;
};
using PlatePositions = std::vector<PlatePosition>;

// The set being filled and the form's state the loops consult.
struct FillContext {
  std::string customerId, customerDatabase, title = "Plate Set Management";
  int setId = 0, setType = 0, designId = 0, designPlateCount = 0, designPlateType = 0;
  std::string designShortName;
  bool validateWells = false;  // the design is "Active Verified"
  // The form's cancel flag, read once per position while events are served.
  std::function<bool()> cancelled = [] { return false; };
  QWidget* window = nullptr;
};

enum class RetrieveResult { kStopped, kSomeMissing, kAllFound };
// Fills the empty (or failed) positions from inventory through "Brontel.Relvo.1"
// FindPlate; changes nothing in the database. found tells whether any was.
RetrieveResult RetrievePlates(const FillContext& context, bool controls, PlatePositions& positions, bool& found);

// One production plate: CreatePlate on the dialog library's own connection,
// the ship plate's usage counted, and the well validation rows written on db.
bool CreateProductionPlate(shared::CDatabase& db, platform::automation::IDispatch* relvo, const FillContext& context,
                           const PlatePosition& row, bool fromInventory, int sourcePlateId, std::string& plateBarcode,
                           int& plateId, std::string& error);

// Generates the plates of the positions (every standard one for a set built
// from parents), records them and stores the set as "Incomplete" inside
// db's transaction. 1 done, 0 nothing matched, -1 failure (roll back).
int GeneratePlates(shared::CDatabase& db, const FillContext& context, const std::string& name, const std::string& notes,
                   int type, int setId, bool forSet, PlatePositions& positions, int& count, std::string& error);

}  // namespace receiving
