#pragma once
// Plate sets: numbered, barcoded groups of production plates that fill the
// positions of one array design, with their plates, parent relations and
// failed plates in KIVProduction. The writers take the caller's connection
// and run inside its transaction; on failure they return false with a
// ready-made message in error, and the caller rolls back and shows it.

#include <map>
#include <string>
#include <vector>

#include "common/Shared.h"

namespace receiving {

enum PlateSetTypeCode : int {
  kManualPlateSet = 0,
  kStandardPlateSet = 1,
  kPooledPlateSet = 2,
  kDePooledPlateSet = 3,
  kStandardCompressedPlateSet = 4,
  kPooledCompressedPlateSet = 5,
  kDePooledCompressedPlateSet = 6,
  kReplicatedPlateSet = 7,
};

enum PlateSetQualityCode : int {
  kSetNew = 0,
  kSetOpen = 1,
  kSetIncomplete = 2,
  kSetValidatedNoControls = 3,
  kSetValidated = 4,
  kSetActive = 5,
  kSetFailed = 6,
  kSetDepreciated = 7,
  kSetUnavailable = 8,
};

enum PlateQualityCode : int { kPlatePending = 0, kPlateFailed = 1, kPlatePassed = 2, kPlateDepreciated = 3 };

struct PlateSetRecord {
  int id = 0;
  std::string barcode;
  std::string name;
  int designId = 0;
  int quality = -1;
  int type = -1;
  std::string notes;
  int batchTypeId = 0;
  std::string designBarcode, designName;
  int designTipCount = 0;
  int designPlateCount = 0;
  int designStatus = 0;
  int designPlateTypeId = 0;
  bool firstOfDesign = false;
};

struct PlateSetPlate {
  std::string barcode;
  std::string qualityName;
  int plateId = 0;
};
using PlateSetPlateMap = std::map<int, PlateSetPlate>;

// Ids are the customer's largest plus step; the key (NumericID, CustomerID)
// is unique, so a connection that lost the race to another reads the new
// largest and tries again.
bool InsertPlateSet(shared::CDatabase& db, const std::string& customerId, int step, int& id, std::string& barcode,
                    int type, int quality, const std::string& designId, const std::string& name, std::string& error);
bool UpdatePlateSet(shared::CDatabase& db, const std::string& name, int quality, const std::string& notes, int designId,
                    int type, int id, const std::string& customerId, std::string& error);
bool UpdatePlateSetQuality(shared::CDatabase& db, const std::string& customerId, int id, int quality,
                           std::string& error);
// The set of the session's customer and its plates, in a transaction of its
// own; refused (after a warning) unless the user holds the privilege.
bool DeletePlateSet(int id);
bool UpdatePlateSetPlates_Db(shared::CDatabase& db, int setId, const std::string& customerId,
                             const PlateSetPlateMap& plates, std::string& error);
// Copies the passed plates, then makes the source set "Unavailable".
bool CopyPassedPlates(shared::CDatabase& db, const std::string& customerId, int sourceId, int destinationId,
                      std::string& error);
bool InsertPlateSetRelation(shared::CDatabase& db, const std::string& customerId, int sourceId, int destinationId,
                            std::string& error);
// Every plate of the set gains a use; the set's count becomes its plates' largest.
bool IncrementPlateSetUsage(shared::CDatabase& db, int setId, const std::string& customerId, std::string& error);
// The production plate's review quality, inside db's transaction.
bool UpdatePlateQuality_Db(shared::CDatabase& db, const std::string& customerId, int plateId, int quality,
                           std::string& error);
bool RecordFailedPlate(int plateId, int setId);
bool ClearFailedPlate(int plateId);
bool ParentPlatesHaveQuality(int setId, int plateIndex, int quality);
bool IsFirstPlateSetOfDesign(int setId, int designId);

// One group of design positions: quality (-1 for no plate), class, count.
struct QualityRow {
  int quality = -1;
  int plateClass = 0;
  int count = 0;
};
// The set's quality from its groups in class, then quality order (a group
// without plate first within its class); -1 for a design without positions.
int PlateSetQualityFromRows(const std::vector<QualityRow>& rows, int designPlateCount, int currentQuality);
bool ComputePlateSetQuality(shared::CDatabase& db, const std::string& customerDatabase, const std::string& customerId,
                            int setId, int designId, int designPlateCount, int currentQuality, int& quality,
                            std::string& error);

}  // namespace receiving
