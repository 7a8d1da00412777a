#pragma once
// The plate set file (".pls"): tab-delimited lines of design position,
// production plate barcode and optional quality name, loaded into a set's
// positions or as its plates' qualities. Every line is checked and logged
// before anything is written; one transaction covers all the writes.

#include <string>

#include "common/Shared.h"
#include "receiving/receiving/PlateSetGeneration.h"
#include "receiving/receiving/PlateSets.h"

namespace receiving {

// The customer's production plate of that barcode unless it failed: id,
// class (NULL as 0) and reference (trimmed). False without a row (error
// empty) or on failure (error set).
bool FindPlateByBarcode(shared::CDatabase& db, const std::string& customerDatabase, const std::string& customerId,
                        const std::string& barcode, int& plateId, int& plateClass, std::string& reference,
                        std::string& error);

// Writes the map's plates into the positions: an empty position takes the
// plate, the same plate takes the quality, another plate is a mismatch
// (reported in message). changed lists the positions written.
bool ApplyImportedPlates(const PlateSetPlateMap& map, PlatePositions& positions, std::vector<int>& changed,
                         std::string& message);

struct PlsImportOutcome {
  bool recordModified = false;  // the header named exactly three columns
  std::string errorFile;        // the log's error file, when errors were found
};

// Asks for the file and imports it into the set (loadPlates: plate ids into
// the positions, else qualities only). On success the set's quality is
// recomputed and stored, record takes it, and positions show the plates;
// on any error nothing is written and the user may open the error log.
bool ImportPlateSetFile(const FillContext& context, PlateSetRecord& record, bool loadPlates, PlatePositions& positions,
                        PlsImportOutcome& outcome);

}  // namespace receiving
