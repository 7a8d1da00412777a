// Plate review and labels. The label printer is reached by ProgID and
// late-bound, as every label run of the system reaches it.

#include "receiving/receiving/PlateReview.h"

#include "dialogs/Panelry.h"
#include "platform/core/MessageBox.h"
#include "receiving/receiving/Connections.h"
#include "receiving/receiving/Pooling.h"
#include "receiving/receiving/ShipmentObjects.h"

namespace receiving {

namespace {

// The label printer once it answers that it is ready; false after the box.
bool ReadyPrinter(const std::string& title, shipment::LabelPrinter& printer) {
  // Create comes first because IsReady can only be asked of an object that exists. Each failure
  // has its own box here, so the two print functions return false without another one.
  if (!printer.Create()) {
    shared::Warning("Trouble creating Barcode Printer object.", title.c_str());
    return false;
  }
  if (!printer.IsReady()) {
    platform::MessageBox("Unable to communicate with the Barcode Printer", "Arrabel Warning",
                         platform::MB_OK | platform::MB_ICONERROR);
    return false;
  }
  return true;
}

}  // namespace

// The row has to lie below both the design's plate count and the number of positions. Anything
// else, or a position without a barcode, gives the default value: empty barcode, quality -1.
PlateOnShow ShowPlate(const PlatePositions& positions, int row, int designPlateCount) {
  PlateOnShow shown;
  if (row < 0 || row >= designPlateCount || row >= static_cast<int>(positions.size())) return shown;
  const PlatePosition& p = positions[static_cast<size_t>(row)];
  if (p.barcode.empty()) return shown;
  shown.barcode = p.barcode;
  shown.quality = static_cast<int>(panelry::GetProdnPlateQualityValue(p.quality.c_str()));
  return shown;
}

// Only the lower-case letters count. The -1 for another key is turned away silently by
// SetPlateQuality, so a stray key changes nothing.
int QualityOfKey(char key) {
  switch (key) {
    case 'p':
      return kPlatePassed;
    case 'f':
      return kPlateFailed;
    case 'r':
      return kPlatePending;
    case 'd':
      return kPlateDepreciated;
    default:
      return -1;
  }
}

// The checks run before the first write, and the row and the shown plate change only after the
// writes have succeeded. A false return therefore leaves both as they were.
bool SetPlateQuality(const FillContext& context, const PlateSetRecord& record, PlatePositions& positions,
                     int selectedRow, int code, PlateOnShow& shown) {
  const char* title = context.title.c_str();
  // Choosing the quality already on show is no change, so it neither writes rows nor marks
  // anything.
  if (code == -1 || code == shown.quality) return false;
  if (selectedRow < 0 || selectedRow >= static_cast<int>(positions.size())) return false;
  PlatePosition& row = positions[static_cast<size_t>(selectedRow)];
  // The shown plate must be the one in the selected row; a panel left over from another row is
  // refused here.
  if (row.barcode != shown.barcode) return false;
  if (selectedRow >= context.designPlateCount) {
    shared::Error("You have Selected an Invalid Plate", title);
    return false;
  }
  if (code == kPlatePassed) {
    if (record.type == kPooledPlateSet && !ParentPlatesHaveQuality(record.id, row.index, kPlateDepreciated)) {
      shared::Error("The Parent Plates For this Plate are not Depreciated. Please check Parent Plate Sets.", title);
      return false;
    }
    if (Trimmed(row.pcrQc) != "Pass") {
      shared::Error("PCR Gel QC Status is still not Pass. Please check with Processing.", title);
      return false;
    }
    // The first plate set of a design may pass without an RTA result, but its PCR result is still
    // required above.
    if (!record.firstOfDesign && Trimmed(row.rtaQc) != "Pass") {
      shared::Error("RTA Gel QC Status is still not Pass. Please check with Processing.", title);
      return false;
    }
  }
  // The parents come first for a pooled set: if failing them does not succeed, the plate's own
  // failed-plate rows stay untouched.
  if (code == kPlateFailed && record.type == kPooledPlateSet && !FailParentPlates(context, row.index, kPlateFailed))
    return false;
  // The old entry goes whatever the new quality is, and a new one is written just for a failed
  // plate. A plate going from failed to passed so ends without an entry.
  if (!ClearFailedPlate(row.plateId)) return false;
  if (code == kPlateFailed && !RecordFailedPlate(row.plateId, record.id)) return false;
  shown.quality = code;
  row.quality = panelry::ProductionPlateQualityNames[code];
  return true;
}

bool PrintPlateLabels(const std::string& title, const PlateSetRecord& record, const PlatePositions& positions,
                      const std::vector<int>& rows, int designPlateCount) {
  if (record.quality < kSetOpen) return false;
  shipment::LabelPrinter printer;
  if (!ReadyPrinter(title, printer)) return false;
  if (Trimmed(record.name).empty()) {
    shared::Warning(
        "Unable to print label(s).\n Plate Set Name is not present. This is necessary for tracking the "
        "plates.",
        title.c_str());
    return false;
  }
  // A "No" to the question empties the copy, which then takes the same path as a call without
  // rows. With 4 design plates and 6 positions that path chooses rows 0 to 3.
  std::vector<int> chosen = rows;
  if (rows.size() == 1 && shared::YesNo("Do you want to print the labels for only the selected plate (Y), or for all "
                                        "the plates (N) ?",
                                        title.c_str()) == platform::IDNO)
    chosen.clear();
  if (chosen.empty())
    for (int r = 0; r < designPlateCount && r < static_cast<int>(positions.size()); ++r) chosen.push_back(r);
  for (int r : chosen) {
    if (r < 0 || r >= static_cast<int>(positions.size())) continue;
    const PlatePosition& p = positions[static_cast<size_t>(r)];
    if (p.barcode.empty()) continue;
    // The label carries the first word of the state name: "Alpha Beta" gives "Alpha". A name
    // without a blank is taken whole, since find then returns npos.
    std::string word = p.stateName.substr(0, p.stateName.find(' '));
    if (word.empty() || p.stateCode == 0) word = "EColi";
    // A plate in state 4 gets two labels, "Filter" and the one with its state word.
    if (p.stateCode == 4) printer.AddBarcode(p.barcode, record.name, "Filter", 1);
    printer.AddBarcode(p.barcode, record.name, word, 1);
  }
  printer.Print();
  return true;
}

bool PrintPlateSetLabel(const std::string& title, const PlateSetRecord& record) {
  // Sets below kSetOpen get no label; the form's Label button is enabled by the same comparison.
  if (record.quality < kSetOpen) return false;
  shipment::LabelPrinter printer;
  if (!ReadyPrinter(title, printer)) return false;
  printer.AddBarcode(record.barcode, record.designName, "", 1);
  printer.Print();
  return true;
}

}  // namespace receiving
