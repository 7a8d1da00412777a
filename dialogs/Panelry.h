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

}  // namespace panelry
namespace hostrel {
class CDBQueryResults;
}
namespace panelry {

// The print head's tip rows and columns for a tip count of 1, 4, 16, 24 or
// 32; 1, or 0 and two empty texts for any other count.
int GetTipLayoutStrings(const std::string& tips, std::string& tipRows, std::string& tipCols);
// The product of two decimal texts ("%ld"); 1, or 0 with an empty product
// when it is 0.
int MultiplyDimensions(const std::string& first, const std::string& second, std::string& product);
// The rows and columns of the spots one tip prints; false (after a warning
// for no plates or no tips) when they cannot be computed.
bool ComputeSubarrayDimensions(const int* plates, const int* tips, const int* wellsPerPlate, int* rows, int* cols);
// Starts the query of the array batches, newest first (number, barcode, type
// name, name, and with the design the type's design id, id and name), into
// results; window is the combo or grid the cache re-binds.
void QueryBatchList(hostrel::CDBQueryResults* results, QWidget* window, bool onlyRealBatches, bool withDesign);
// Runs the member and group statements and drops the group's change stamp
// (column NumericID of statsTable) in one transaction; 1, or 0 after a box.
int DeleteGroup(const std::string& detailSql, const std::string& headerSql, const std::string& statsTable,
                const std::string& groupId);
// Asks whether a changed group is to be saved, showing the asking dialog
// (slot, or -1) first; 1 for Yes, 0 for No or an unchanged group.
int ConfirmGroupSave(const std::string& groupName, int modified, int slot, const std::string& groupKind);
// A new row of a type table with an id from the counter; the id, or 0 after
// a box (none when the connection fails).
long CreateTypeRecord(const std::string& databases, const std::string& counter, const std::string& table,
                      const std::string& typeName, const int* designId);
// A new clone source of the configured database; its id, or 0.
long InsertCloneSource(const std::string& name);
// The first state's display order less the second's; -999 when a state is
// missing or the database cannot be read.
int CompareStateOrder(const std::string& connect, int firstState, int secondState);
inline constexpr int kStateOrderUnknown = -999;
// Whether a numeric id belongs to a user's record rather than a built-in one.
bool IsUserObjectId(const std::string& numericId);
// "( 1, 2, 3)" for use after IN.
std::string IdListToSQLSet(const int* ids, int count);
// The number of "%s" in the text.
int CountStringPlaceholders(const std::string& text);
// The occurrences of c in the trimmed text; *lastIndex the position of the
// last one there, or -1.
int CountCharOccurrences(const std::string& text, char c, int* lastIndex);
// Whether the name, in any case, holds "control plate".
bool IsControlPlateName(const std::string& name);

// --- Shared list queries and row functions ---

// --- Progress and sequence transfer status windows ---

// --- Statistics accumulators and histograms ---

}  // namespace panelry
