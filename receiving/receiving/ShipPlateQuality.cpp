// The ship plate quality import. The file is read whole into the map before
// anything is written; the plates are then found first and changed after,
// and a change the order service refuses takes the earlier ones back, so
// that a run either sets every quality of the file or none.

#include "receiving/receiving/ShipPlateQuality.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dialogs/Panelry.h"
#include "platform/core/WaitCursor.h"
#include "receiving/receiving/Connections.h"
#include "receiving/receiving/ShipmentObjects.h"

namespace receiving {

namespace {

namespace au = platform::automation;
using shipment::Plate;

constexpr int kColumns = 3;

// The pattern must take its %s before its %d, as the arguments are passed in that order; a pattern
// without %d simply leaves number unused. Results longer than 511 characters are cut to fit the
// buffer.
std::string Format(const char* pattern, const std::string& text, int number = 0) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern, text.c_str(), number);
  return buffer;
}

std::string FormatLine(const char* pattern, int line) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern, line);
  return buffer;
}

// The file's own field text: empty for a blank or missing field.
std::string Field(gathrin::CImportFile& file, int index) {
  std::string value = file.GetValue(index);
  shared::Trim(value);
  // Compared after trimming and with case, so " NULL " becomes blank and makes its line faulty,
  // while "null" passes as data.
  return value == "NULL" ? std::string() : value;
}

std::string HexCode(au::HRESULT hr) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(hr));
  return buffer;
}

}  // namespace

bool IsControlFlag(const std::string& text) {
  std::string t = text;
  shared::Trim(t);
  long value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The end check demands that the whole text is the number: "1.0" and "1x" stop early and fail,
  // and a number too large for long fails through ec.
  return !t.empty() && ec == std::errc() && end == t.data() + t.size() && value == 1;
}

// Keeps reading after a faulty line so that one run logs the errors of the whole file. Valid lines
// stay in entries even when the result is false. A file with a header and no data lines gives true
// and an empty map.
bool ReadShipPlateFile(const std::string& path, gathrin::CImportLog& log, ShipPlateMap& entries) {
  entries.clear();
  bool faulty = false;
  int line = 1;  // the header
  try {
    gathrin::CImportFile file(path.c_str(), 1, 0);
    file.SetDelimiter('\t');
    file.LoadHeader();
    // Only three columns are defined; a file that brings more is refused
    // rather than partly stored.
    if (file.GetFieldCount() > kColumns) {
      log.Write(gathrin::kErrFile, FormatLine("ERROR: More than 3 fields on Line %d in the input file", 1).c_str());
      return false;
    }
    for (line = 2; file.MoveNext(); line = file.GetCurrentLine() + 2) {
      std::string fields[kColumns];
      bool blank = false;
      for (int i = 0; i < kColumns; ++i) {
        fields[i] = Field(file, i);
        // All columns are checked before the line is dropped, so a line with two blank fields logs
        // two errors.
        if (fields[i].empty()) {
          log.Write(gathrin::kErrFile,
                    Format("Error: %s Data on Line %d in the input file is invalid/blank", file.GetFieldName(i), line)
                        .c_str());
          blank = true;
        }
      }
      if (blank) {
        faulty = true;
        continue;
      }
      ShipPlateEntry entry;
      entry.quality = panelry::GetShipPlateQualityValue(fields[1].c_str());
      entry.control = IsControlFlag(fields[2]) ? 1 : 0;
      // emplace leaves an existing key alone: the first line for a plate stays in the map and the
      // later one only marks the file faulty, even when both carry the same quality. Keys are
      // compared exactly, so "a1" and "A1" are two plates.
      if (!entries.emplace(fields[0], entry).second) {
        log.Write(gathrin::kErrFile,
                  Format("ERROR: Duplicate Data found for Ship Plate %s at Line %d ", fields[0], line).c_str());
        faulty = true;
      }
    }
  } catch (const gathrin::CImportFileException& e) {
    const std::string text = Format("ERROR: ImportFileException - %s at Line %d", e.GetString(), line);
    shared::Warning(text);
    log.Write(gathrin::kErrFile, text.c_str());
    return false;
  } catch (...) {
    const std::string text = FormatLine("ERROR: Miscellaneous Exception - at Line %d", line);
    shared::Warning(text);
    log.Write(gathrin::kErrFile, text.c_str());
    return false;
  }
  return !faulty;
}

CShipPlateQualityUpdater::CShipPlateQualityUpdater() {
  ledgerin::GetCustomerID(customerId_);
  privileged_ = HoldsBrontelPrivilege();
}

void CShipPlateQualityUpdater::Run() {
  // Uses the answer taken in the constructor; UpdateShipPlateQualities asks again, so a privilege
  // lost in between still stops the write.
  if (!privileged_) {
    shared::Info("This user doesn't have the Required Privilege to modify an Inventory Plate");
    return;
  }
  if (shared::YesNo("You are about to manually load Quality Values for Inventory Plates. Are you sure?") !=
      platform::IDNO)
    ImportShipPlateFile();
}

bool CShipPlateQualityUpdater::ImportShipPlateFile() {
  std::string path = "*.shp";
  // Leaving the file dialog without a choice counts as success, since false is kept for faults.
  if (!shared::BrowseForFile("*.shp", "Ship Plate Files (*.shp) | *.shp||", "Import Ship Plate File", path))
    return true;
  platform::WaitCursor wait;
  gathrin::CImportLog log(path.c_str());
  ShipPlateMap entries;
  // A faulty file never reaches the update. Both kinds of failure meet in the closing warning,
  // which points to the log, so a failed update shows two messages: its reason first, then this
  // one.
  bool faulty = !ReadShipPlateFile(path, log, entries);
  if (!faulty) {
    std::string error;
    if (!UpdateShipPlateQualities(entries, error)) {
      const std::string text = "ERROR: Unable to UPDATE the tblShipPlate - \n Description - " + error;
      shared::Warning(text);
      log.Write(gathrin::kErrFile, text.c_str());
      faulty = true;
    }
  }
  if (faulty)
    shared::Warning("ERROR : Data Errors were found in Input File. Please check the Error Log - " +
                    log.GetErrFileName());
  return !faulty;
}

bool CShipPlateQualityUpdater::UpdateShipPlateQualities(const ShipPlateMap& entries, std::string& error) {
  // An empty map succeeds before the privilege check and without touching the order service.
  if (entries.empty()) return true;
  // The right is checked where the qualities are written, not only at the menu.
  if (!HoldsBrontelPrivilege()) {
    error = "This user doesn't have the Required Privilege to modify an Inventory Plate";
    return false;
  }
  platform::WaitCursor wait;
  au::CoInitialize();
  // What the second pass needs to change a plate and to put it back: the live object, the quality
  // it had when found, the new one, and the id for messages.
  struct Found {
    au::ComPtr<au::IDispatch> plate;
    au::Variant oldQuality;
    long quality;
    std::string id;
  };
  std::vector<Found> plates;
  // The work sits in a lambda called on the spot so that each early return still passes through
  // CoUninitialize, and so that relvo and the progress window are released before it.
  bool ok = [&] {
    au::ComPtr<au::IDispatch> relvo;
    if (au::FAILED(au::CreateObject(shipment::kRelvoProgId, &relvo)) || !relvo) {
      error = "Unable to create Relvo object";
      return false;
    }
    panelry::CProgressDlg progress(static_cast<int>(entries.size()), nullptr);
    progress.SetCaption("Updating Inventory Plates Quality");
    int n = 0;
    for (const auto& [id, entry] : entries) {
      char message[64];
      std::snprintf(message, sizeof message, "Processing Plate: %d of %d", ++n, static_cast<int>(entries.size()));
      progress.SetMessage(message);
      au::Variant result;
      const au::HRESULT hr = shipment::Call(relvo.Get(), shipment::Relvo::FindPlate,
                                            {au::Variant(customerId_), au::Variant(""), au::Variant(std::int32_t{0}),
                                             au::Variant(id), au::Variant(std::int32_t{entry.control})},
                                            &result);
      if (au::FAILED(hr)) {
        error = "COM Error During oRelvo.FindPlate call - InventoryID " + id + " - " + HexCode(hr) + " ";
        return false;
      }
      au::ComPtr<au::IDispatch> plate = result.ToDispatch();
      // A call that succeeds but yields no object means the plate was not found. Like every return
      // in this loop, it comes before the first Put, so there is nothing to take back.
      if (!plate) {
        error = "Database Inconsistency - InventoryID " + id + " - This plate was removed from Shipping";
        return false;
      }
      // The old quality has to be read here, before the second loop overwrites it, as it is the
      // only copy the rollback has.
      plates.push_back({plate, shipment::Get(plate.Get(), Plate::Quality), entry.quality, id});
      progress.Advance(1);
    }
    for (size_t i = 0; i < plates.size(); ++i) {
      shipment::Put(plates[i].plate.Get(), Plate::Quality, au::Variant(static_cast<std::int32_t>(plates[i].quality)));
      if (!shipment::Saved(plates[i].plate.Get(), Plate::Update)) {
        error = "Error occured while Updating ShipPlate UsageCount: - InventoryID " + plates[i].id + "\n";
        // Goes back over the plates saved before the failing one. If the third of five fails, i is
        // 2, so plates 0 and 1 get their old quality and are saved again, while plates 3 and 4
        // were never changed.
        for (size_t j = 0; j < i; ++j) {
          shipment::Put(plates[j].plate.Get(), Plate::Quality, plates[j].oldQuality);
          shipment::Saved(plates[j].plate.Get(), Plate::Update);
        }
        return false;
      }
    }
    progress.Close();
    return true;
  }();
  au::CoUninitialize();
  return ok;
}

}  // namespace receiving
