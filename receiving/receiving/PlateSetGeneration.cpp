// Retrieval and generation loops: one order-service call per design position
// under a progress window, with window events served between positions so
// that the form can be closed; its cancel flag is read at the next position.
// Production plates commit on the dialog library's own connection, so a
// roll-back of the caller's transaction leaves them (as it leaves the usage
// counts the order service raised).

#include "receiving/receiving/PlateSetGeneration.h"

#include <cstdio>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "platform/core/EventPump.h"
#include "receiving/receiving/Connections.h"
#include "receiving/receiving/Hybridization.h"

namespace receiving {

namespace {

namespace au = platform::automation;

// CreateProductionPlate cuts a longer plate name to this many characters before CreatePlate gets
// it.
constexpr int kNameLength = 25;

std::string Str(int value) {
  return std::to_string(value);
}

// Shows the code as unsigned hex, since failure codes are negative as signed numbers: -2147467259
// comes out as 0x80004005.
std::string ComError(au::HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// Serves window events between two positions of a loop.
void ServeEvents() {
  platform::PumpEvents(0);
}

// Gives an empty pointer when the object can't be created, which both loops test before they
// start. COM must already be initialised on this thread.
au::ComPtr<au::IDispatch> CreateRelvo() {
  au::ComPtr<au::IDispatch> relvo;
  if (au::FAILED(au::CreateObject("Brontel.Relvo.1", &relvo))) return {};
  return relvo;
}

// FindPlate (company id, reference, quality, barcode, control flag); false
// after the automation error's box.
bool FindPlate(au::IDispatch* relvo, const FillContext& context, const std::string& reference, int quality,
               const std::string& barcode, bool control, au::ComPtr<au::IDispatch>& plate, bool showError,
               std::string& error) {
  au::Variant result;
  // RetrievePlates searches by lot number and passed quality with no barcode;
  // CreateProductionPlate searches by ship barcode with no reference and quality 0.
  const au::HRESULT hr = au::CallMethod(
      relvo, "FindPlate",
      {au::Variant(context.customerId), au::Variant(reference), au::Variant(static_cast<std::int16_t>(quality)),
       au::Variant(barcode), au::Variant(static_cast<std::int16_t>(control ? 1 : 0))},
      &result);
  if (au::FAILED(hr)) {
    error = "COM Error During oRelvo.FindPlate call " + ComError(hr);
    // Both callers pass false: RetrievePlates shows the text itself once its progress window is
    // closed, and CreateProductionPlate hands it to its caller.
    if (showError) shared::Error(error, context.title.c_str());
    return false;
  }
  // True means only that the call worked. The plate can still be empty when nothing matched, so
  // callers test it separately.
  plate = result.ToDispatch();
  return true;
}

std::string Text(au::IDispatch* object, const char* property) {
  au::Variant value;
  au::GetProperty(object, property, &value);
  return value.ToString();
}
int Number(au::IDispatch* object, const char* property) {
  au::Variant value;
  au::GetProperty(object, property, &value);
  return value.ToInt32();
}

}  // namespace

// Works through the positions in order and changes them in place. A stop part way keeps the rows
// already filled, so found can be true together with kStopped.
RetrieveResult RetrievePlates(const FillContext& context, bool controls, PlatePositions& positions, bool& found) {
  found = false;
  if (context.designPlateCount <= 0) return RetrieveResult::kStopped;
  panelry::CProgressDlg progress(context.designPlateCount, context.window);
  progress.SetCaption("Retrieving Plates from Inventory");
  au::CoInitialize();
  au::ComPtr<au::IDispatch> relvo = CreateRelvo();
  if (!relvo) {
    progress.Close();
    shared::Error("Unable to create Relvo object");
    au::CoUninitialize();
    return RetrieveResult::kStopped;
  }
  bool missing = false;
  const int count = static_cast<int>(positions.size());
  for (int row = 0; row < count; ++row) {
    PlatePosition& p = positions[static_cast<size_t>(row)];
    progress.SetMessage("Retrieving Plate: " + Str(row + 1) + " of " + Str(count));
    // Events come before the flag is read, so a close requested during the previous position takes
    // effect before this one is touched.
    ServeEvents();
    if (context.cancelled()) {
      progress.Close();
      shared::Warning("Retrieve Operation being stopped.", context.title.c_str());
      au::CoUninitialize();
      return RetrieveResult::kStopped;
    }
    // A position is looked up when it has no production barcode or its plate is "Failed"; a plate
    // of any other quality is kept. Control positions are passed over unless controls is set.
    const bool failedPlate = !p.barcode.empty() && p.quality == "Failed";
    if ((!p.barcode.empty() && !failedPlate) || (!controls && p.plateClass == 1)) {
      // Skipped positions advance the bar too, because it counts positions examined and not plates
      // found.
      progress.Advance(1);
      continue;
    }
    // Without a lot number there is nothing to search for, so the position counts as missing but
    // the loop goes on.
    if (p.lotNo.empty()) {
      missing = true;
      progress.Advance(1);
      continue;
    }
    // Positions count from 1 here, so row 0 asks about the parents' plates at position 1. One
    // unpassed parent ends the whole retrieval, not just this row.
    if (context.setType == kPooledPlateSet && !ParentPlatesHaveQuality(context.setId, row + 1, kPlatePassed)) {
      progress.Close();
      shared::Error("The Parent Plates For this Plate are not Passed. Please check Parent Plate Sets.");
      au::CoUninitialize();
      return RetrieveResult::kStopped;
    }
    au::ComPtr<au::IDispatch> plate;
    std::string error;
    if (!FindPlate(relvo.Get(), context, p.lotNo, kPlatePassed, "", p.plateClass == 1, plate, false, error)) {
      progress.Close();
      shared::Error(error, context.title.c_str());
      au::CoUninitialize();
      return RetrieveResult::kStopped;
    }
    if (!plate) {
      missing = true;
      progress.Advance(1);
      continue;
    }
    // The ship barcode marks the row for GeneratePlates, which, outside sets built from parents,
    // picks rows that have one but no production barcode.
    p.shipBarcode = Text(plate.Get(), "Barcode");
    p.name = Text(plate.Get(), "Name");
    p.wells = Number(plate.Get(), "NumWells");
    p.plateType = Number(plate.Get(), "PlateTypeID");
    p.recvDate = Text(plate.Get(), "RecvDate");
    p.recvState = Number(plate.Get(), "SampleState");
    p.usage = "0";
    p.retrieved = "1";
    // A failed plate is replaced by the one found.
    if (failedPlate) {
      // With the old barcode left in place, GeneratePlates would take the position as already
      // filled and make no replacement.
      p.barcode.clear();
      p.quality.clear();
    }
    found = true;
    progress.Advance(1);
  }
  // Releases the object while COM is still initialised; left to the destructor, the release would
  // follow CoUninitialize.
  relvo = {};
  progress.Close();
  au::CoUninitialize();
  if (missing) {
    shared::Warning("Some of the Plates in this design are not existing in inventory with matching specifications",
                    context.title.c_str());
    return RetrieveResult::kSomeMissing;
  }
  // Also the result when no position needed filling; found is then still false.
  return RetrieveResult::kAllFound;
}

bool CreateProductionPlate(shared::CDatabase& db, au::IDispatch* relvo, const FillContext& context,
                           const PlatePosition& row, bool fromInventory, int sourcePlateId, std::string& plateBarcode,
                           int& plateId, std::string& error) {
  std::string name;
  if (row.plateClass == 1) {
    std::string part[3];
    GetMaterialManager(nullptr, row.lotNo.c_str(), part);
    name = part[2];
  } else {
    // Short name "ABC", index 3, lot "L10" and 96 wells give "ABC.3.L10.96".
    name = context.designShortName + "." + Str(row.index) + "." + row.lotNo + "." + Str(row.wells);
  }
  // The end is lost first: a 30-character name keeps its first 25, so the well count may be cut
  // off.
  if (name.size() > kNameLength) name.resize(kNameLength);
  std::string login, fullName, userBarcode;
  ledgerin::GetLoginName(login, fullName, userBarcode);
  const int plateType = row.plateClass == 1 ? row.plateType : context.designPlateType;
  // A state code of 0 means none was set, and the received state is used: code 0 with received
  // state 2 gives 2.
  const int state = row.stateCode != 0 ? row.stateCode : row.recvState;
  std::string created, createError;
  if (CreatePlate(&plateId, &created, &createError, row.wells, row.plateClass == 1 ? 1 : 0, plateType,
                  row.lotNo.c_str(), state, row.recvDate.c_str(), context.customerId.c_str(), userBarcode.c_str(), "",
                  0, row.shipBarcode.c_str(), name.c_str(), "", "", "", 0, 0, -2, row.stateGroup, sourcePlateId) != 1) {
    error = "Error occured while creating plates : \n" + createError;
    return false;
  }
  std::string ship = row.shipBarcode;
  shared::Trim(ship);
  // Only plates taken from inventory raise a usage count; a barcode that trims to nothing is
  // skipped.
  if (fromInventory && !ship.empty()) {
    au::ComPtr<au::IDispatch> plate;
    if (!FindPlate(relvo, context, "", 0, ship, row.plateClass == 1, plate, false, error)) return false;
    if (!plate) {
      error = "Database Inconsistency : This plate was removed from Shipping";
      return false;
    }
    au::Variant updated;
    // Reads the count, adds one and saves it, so 4 becomes 5. Update runs only if the property was
    // set, and a result of 0 from it counts as failure.
    if (au::FAILED(au::PutProperty(plate.Get(), "UsageCount", au::Variant(Number(plate.Get(), "UsageCount") + 1))) ||
        au::FAILED(au::CallMethod(plate.Get(), "Update", {}, &updated)) || updated.ToInt32() == 0) {
      error = "Error occured while Updating ShipPlate UsageCount: \n";
      return false;
    }
  }
  plateBarcode = created;
  if (context.validateWells) {
    // Adds one validation row for each well of the new plate that has a gene, leaving out wells
    // whose GeneID is null or 0. It needs the plate id that CreatePlate returned.
    const std::string sql = shared::FormatSQL(
        "INSERT INTO &1.tblWellValidation (PlateID,WellID,StatusID,MatchTypeID) SELECT Well.PlateID, Well.WellID, 2, "
        "2 FROM &1.tblWell Well WHERE Well.PlateId = " +
            Str(plateId) + " AND Well.GeneID is NOT NULL AND Well.GeneID != 0",
        context.customerDatabase);
    // This runs on the caller's db and so belongs to its transaction, unlike the plate itself.
    if (!db.IsOpen() || !db.ExecuteSQL(sql)) {
      error = std::string("Error occured while Updating Well Validation Tables : \n") +
              (db.IsOpen() ? "ERROR: Unable to UPDATE the Wells with Gene Info for the given Production Plate  - "
                             "Details: Query was - " +
                                 sql + " Error Description: " + db.LastException().m_strError
                           : "ERROR: DB is Not Open");
      return false;
    }
  }
  return true;
}

int GeneratePlates(shared::CDatabase& db, const FillContext& context, const std::string& name, const std::string& notes,
                   int type, int setId, bool forSet, PlatePositions& positions, int& count, std::string& error) {
  count = 0;
  if (context.designPlateCount == 0) {
    error = "No plates to create.";
    return -1;
  }
  panelry::CProgressDlg progress(context.designPlateCount, context.window);
  progress.SetCaption(std::string("Creating Plates ") + (forSet ? "for Plate Set " : "") + "...");
  au::CoInitialize();
  au::ComPtr<au::IDispatch> relvo = CreateRelvo();
  if (!relvo) {
    progress.Close();
    au::CoUninitialize();
    error = "Unable to create Relvo object";
    return -1;
  }
  PlateSetPlateMap map;
  const int rows = static_cast<int>(positions.size());
  for (int row = 0; row < rows; ++row) {
    PlatePosition& p = positions[static_cast<size_t>(row)];
    // A set built from parents gets a new plate for every standard position, even one that already
    // has a barcode. Otherwise a row needs a ship barcode and no production barcode, so a second
    // run passes over rows already made.
    const bool generate = (forSet && p.plateClass != 1) || (!p.shipBarcode.empty() && p.barcode.empty());
    if (!generate) continue;
    progress.SetMessage("Creating Plate: " + Str(row + 1) + " of " + Str(context.designPlateCount) + " ");
    std::string barcode;
    int plateId = 0;
    // For a set built from parents, the row's plateId is still the source plate at this point; the
    // new plate's id replaces it below.
    if (!CreateProductionPlate(db, relvo.Get(), context, p, !forSet, forSet ? p.plateId : 0, barcode, plateId, error)) {
      progress.Close();
      au::CoUninitialize();
      return -1;
    }
    p.barcode = barcode;
    p.quality = panelry::ProductionPlateQualityNames[kPlatePending];
    p.plateId = plateId;
    p.usage = "0";
    // Keys are design positions from 1, not a running count: plates made for rows 0 and 2 are
    // stored under 1 and 3.
    map[row + 1] = {barcode, p.quality, plateId};
    ++count;
    progress.Advance(1);
    // Events are served only after the plate is in the map, so cancelling can't drop one that was
    // just made.
    ServeEvents();
    if (context.cancelled()) {
      // The plates made so far stay and are stored with the set.
      shared::Info("Operation being stopped. Plate Set data will be incomplete", context.title.c_str());
      break;
    }
  }
  relvo = {};
  progress.Close();
  au::CoUninitialize();
  // Nothing has been written to the set at this point, so 0 leaves its record as it was.
  if (count == 0) {
    error = "Matching Plates were not found in Inventory";
    return 0;
  }
  // The plates are recorded before the set's own row is updated; if either step fails, the result
  // is -1 and the caller rolls back both.
  if (!UpdatePlateSetPlates_Db(db, setId, context.customerId, map, error)) return -1;
  return UpdatePlateSet(db, name, kSetIncomplete, notes, context.designId, type, setId, context.customerId, error) ? 1
                                                                                                                   : -1;
}

}  // namespace receiving
