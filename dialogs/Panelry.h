#pragma once
// The dialog library's exported functions (module "Panelry"). The library
// is configured once per logon with ConfigureDialogs before any object
// dialog opens.
#include <string>

#include "platform/ui/HostFrames.h"

class QWidget;

extern "C" {
// Keeps the session values, builds the connect string and hands the four
// host operations (each the address of a variable holding the operation) to
// the dialog manager. Always 1.
int ConfigureDialogs(const char* database, const char* customerId, const char* rootDir, const char* dataSource,
                     long companyId, long userId, QWidget* mainWindow, platform::ui::NewFrameProc* newFrame,
                     platform::ui::DestroyFrameProc* destroyFrame, platform::ui::SetChildProc* setChild,
                     platform::ui::SetIconProc* setIcon);
int KillOpenDialogs();
int ResetOpenDialogs();
int GetOpenDlgCount();
int EstablishCallback(long* callback);
}

namespace panelry {

// The library's configuration, read by every dialog of the library.
struct Configuration {
  std::string database;    // owner list for FormatSQL
  std::string customerId;  // two characters
  std::string rootDir;
  std::string dataSource;
  long companyId = 0;
  long userId = 0;
  std::string scanDir;
  std::string user;
  std::string connect;  // "DSN=...;UID=...;PWD=..."
  std::string clientDir;
  QWidget* mdiClient = nullptr;
  bool configured = false;
  long hostCallback = 0;
};
const Configuration& Config();

// How an exported dialog entry point runs (the entry frame).
struct EntryOptions {
  bool checksConfiguration = false;
  bool showsWaitCursor = false;
  bool defaultParent = false;
};
// Runs launch(parent) in the entry frame: refuses with the information box
// before configuration (0), frames it with the wait cursor, gives a null
// parent the main window's MDI area; the result is 1, or launch's own result
// when returnsResult.
int RunEntry(const EntryOptions& options, QWidget* parent, int (*launch)(QWidget* parent, void* context), void* context,
             bool returnsResult = false);

// --- State names and barcodes ---

// The names of states stored as small numbers: the position of a name, from
// 0, is the stored value, so the order of every table is fixed. Each table
// is searched on its own (several share names such as "New" or "Failed").
inline constexpr const char* ElementTypeNames[] = {"Std Element", "Cy3 Control", "Cy5 Control", "Position Control"};
inline constexpr const char* SourceNames[] = {"Dunmere", "Folvane", "Quorvane", "Customer"};
struct ProductionStepCode {
  const char* code;  // the slide state's number as decimal text
  const char* shortName;
};
inline constexpr ProductionStepCode ProductionStepCodes[] = {{"5", "FAB"}, {"24", "RTH"}, {"23", "HYBORDER"},
                                                             {"6", "HYB"}, {"7", "SCAN"}, {"8", "ANALYZE"}};
inline constexpr const char* JobStateNames[] = {"New", "Start", "In Process", "Complete", "Failed"};
inline constexpr const char* PlateSetTypeNames[] = {"Manual Plate Set",
                                                    "Standard Plate Set",
                                                    "Pooled Plate Set",
                                                    "De-Pooled Plate Set",
                                                    "Standard Compressed Plate Set",
                                                    "Pooled Compressed Plate Set",
                                                    "De-Pooled Compressed Plate Set",
                                                    "Replicated Plate Set"};
inline constexpr const char* PlateSetQualityNames[] = {
    "New", "Open", "Incomplete", "Validated_NoControls", "Validated", "Active", "Failed", "Depreciated", "Unavailable"};
inline constexpr const char* ProductionPlateQualityNames[] = {"Pending Review", "Failed", "Passed", "Depreciated"};
inline constexpr const char* ShipPlateQualityNames[] = {"Pending Review", "Not for Production", "Available",
                                                        "Destroyed"};
inline constexpr const char* KivDesignStatusNames[] = {"Pending Review", "Active Verified", "Active Not Verified",
                                                       "Retired"};

// Name look-ups for other libraries: the position of the first entry equal
// to the name (exactly, case counting), and 0 when none is, as for the first
// entry.
extern "C" long GetKivDesignStatusValue(const char* name);
extern "C" long GetProdnPlateQualityValue(const char* name);
extern "C" long GetPlateSetType(const char* name);
extern "C" long GetPlateSetQuality(const char* name);
extern "C" long GetCompressJobStatusValue(const char* name);
extern "C" long GetShipPlateQualityValue(const char* name);
// The short name of a slide production state ("RTH" for 24); empty for a
// state without one.
std::string GetKivStateDisplayString(int state);

// Barcodes: prefix (the customer id), type character, check character and a
// four-character number (0000 to 9999, then base 36 from A000 to ZZZZ).
inline constexpr long kMaxBarcodeNumber = 1223055;
namespace Common {
// The barcode in upper case; empty, after a warning, when the number is
// above kMaxBarcodeNumber (and, without a warning, when it is negative).
std::string BuildBarcode(const std::string& prefix, long number, const std::string& type);
}  // namespace Common
// The barcode of Common::BuildBarcode into out, which holds the prefix plus
// seven bytes; an empty text when the number is out of range.
extern "C" void GenerateBarcode(const char* prefix, long number, const char* type, char* out);
// The number part of an object barcode: the last four characters of a text
// longer than five, else the whole text.
std::string ShortenBarcode(const std::string& barcode);

// Command barcodes, scanned into barcode fields instead of an object barcode.
inline constexpr const char* CommandBarcodes[] = {"IGUCYVWO", "LNSVEBJ!", "XWWVMZYR", "TXOTLWOH", "JGYORMIK"};
// The position in CommandBarcodes of a scanned text of exactly eight
// characters that equals one without regard to case; -1 otherwise.
int FindCommandBarcode(const std::string& scanned);

// --- Common routines ---

// --- Shared list queries and row functions ---

// --- Progress and sequence transfer status windows ---

// --- Statistics accumulators and histograms ---

}  // namespace panelry
