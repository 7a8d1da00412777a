#pragma once
// The control elements of an analysed slide: which plates of the batch
// carry controls (from the database or a control-plate list file), which
// design positions are controls, and per element location the plate class
// of each control element, 2 for the elements of the control plate.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "imageanalysis/duroviv/Elements.h"
#include "imageanalysis/duroviv/QcCalc.h"

namespace duroviv {

struct ControlRecord {
  int Location = 0, PlateIndex = 0, PlateClass = 0, WellClass = 0;
};
// By element location; an insert of a present location keeps the record.
using ControlMap = std::map<int, ControlRecord>;
// By plate index in the batch.
using BatchPlateMap = std::map<int, BatchPlate>;

// The type name that marks a version-2 control plate ("CONTROL PLATE V2.2").
std::string& ControlPlateName();

// Where the look-ups read: the run's data source, customer database, slide
// and batch.
struct ControlSource {
  std::string dataSource, databaseName, batchBarcode;
  int kivId = 0;
};

// One plate a line: "index numericId class<TAB>barcode<TAB>name<TAB>type".
// 0 at the end of the file or at a line not beginning with a number; 1 when
// the file cannot be opened (map untouched); 2 at a line with fewer fields
// (the lines before it stay). Texts are cut to 63 characters.
int ReadControlPlatesFile(const std::string& path, BatchPlateMap& plates);
// The control positions of the slide's array design; 1 / 0.
int GetControls(const ControlSource& source, ControlMap& controls);
// The batch's plates with a class other than 0; 1 / 0.
int GetControlPlatesInBatch(const ControlSource& source, BatchPlateMap& plates);
// The plate's class (0 when unknown) and whether it is a version-2 control plate.
std::pair<int, bool> LookupBatchPlate(const BatchPlateMap& plates, int plateIndex);
void LocateControlsByPlateType(ControlMap& controls, const BatchPlateMap& plates,
                               const std::vector<ElementMeasurement>& elements);
void LocateControlsOnPlate(int plateIndex, ControlMap& controls, const std::vector<ElementMeasurement>& elements);
// Both maps emptied; with queryDesign the design's controls, then the
// batch's control plates, then the elements marked (on the given plate when
// plateIndex is above 0, else by plate type). 1 / 0.
int LocateControls(bool queryDesign, int plateIndex, const ControlSource& source, ControlMap& controls,
                   BatchPlateMap& plates, const std::vector<ElementMeasurement>& elements);

}  // namespace duroviv
