#pragma once
// The ship plate file (".shp"): quality values for inventory plates of the
// order service, read whole and checked before the first plate changes.

#include <map>
#include <string>

namespace gathrin {
class CImportLog;
}

namespace receiving {

struct ShipPlateEntry {
  long quality = 0;
  int control = 0;
};
// By InventoryID, the order in which the plates are updated.
using ShipPlateMap = std::map<std::string, ShipPlateEntry>;

// Whether a control flag's text counts as a control plate: exactly when,
// trimmed, it is the number 1 ("01" counts, a word does not).
bool IsControlFlag(const std::string& text);

// Reads the file into entries, every error written to the log; false when
// any line was faulty (the entries are then not to be used).
bool ReadShipPlateFile(const std::string& path, gathrin::CImportLog& log, ShipPlateMap& entries);

class CShipPlateQualityUpdater {
 public:
  // Reads the current customer and whether the user holds "Brontel".
  CShipPlateQualityUpdater();
  // The privilege message, or the question and then the import.
  void Run();
  // Chooses the file and imports it; false when nothing was updated for a fault.
  bool ImportShipPlateFile();
  // Sets every entry's quality in the order service; false with the reason in
  // error, and then no plate keeps a new quality.
  bool UpdateShipPlateQualities(const ShipPlateMap& entries, std::string& error);

 private:
  std::string customerId_;
  bool privileged_ = false;
};

}  // namespace receiving
