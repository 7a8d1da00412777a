#pragma once
// Reviewing the production plates of a set: the quality a plate may take
// (processing QC results and, in pooled sets, the parents' plates decide),
// the failed-plate list written at once, and barcode labels for the plates
// and for the set through the label printer object.

#include <string>
#include <vector>

#include "receiving/receiving/PlateSetGeneration.h"
#include "receiving/receiving/PlateSets.h"

namespace receiving {

// The plate on show in the "Plate Info" panel.
struct PlateOnShow {
  std::string barcode;
  int quality = -1;  // -1: none
};

// The plate of the row, when the row is a design position holding one.
PlateOnShow ShowPlate(const PlatePositions& positions, int row, int designPlateCount);

// The quality a review key gives: 'p' 2, 'f' 1, 'r' 0, 'd' 3; -1 for others.
int QualityOfKey(char key);

// Gives the selected row's plate the quality after the checks; true when
// the row changed (its quality name set). The failed-plate rows are
// written at once; the plate's own quality waits for the next save.
bool SetPlateQuality(const FillContext& context, const PlateSetRecord& record, PlatePositions& positions,
                     int selectedRow, int code, PlateOnShow& shown);

// Labels for the plates of the rows (all design positions when rows is
// empty); after the question when one row is chosen. True when printed.
bool PrintPlateLabels(const std::string& title, const PlateSetRecord& record, const PlatePositions& positions,
                      const std::vector<int>& rows, int designPlateCount);
// The set's own label: its barcode over the design's name.
bool PrintPlateSetLabel(const std::string& title, const PlateSetRecord& record);

}  // namespace receiving
