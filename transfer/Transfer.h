#pragma once
// Transfer: transfer packages of a customer database. An export writes the
// rows tagged or requested for transfer, with everything they depend on, into
// a numbered cabinet package whose first member is the transfer data file;
// the transfer is numbered and tracked in the production database.
//
// Nothing here throws.

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "common/Shared.h"

namespace transfer {

// The seven texts of a transfer call, read by position.
struct DBInfo {
  std::string dataSource;  // ODBC data source name
  std::string database;    // customer database name (first of the database lists)
  std::string user;
  std::string password;
  std::string customerId;  // two-character site code
  std::string dataPath;    // root of "Transfer", "Satellite", "Analysis", "QC", "FAB", "Experiment"
  std::string version;     // callers leave it empty; the export keeps the package's version here
};

// One object chosen for a selective export; the caller owns the items.
struct ExportData {
  std::int32_t ObjectType = 2;  // object type of tblDBTransferItems (2 a slide)
  std::int32_t ObjectID = 0;    // the object's NumericID
  char Barcode[20] = {};        // at most 19 characters
};

// Set while a window of the library runs; without it the library shows
// nothing and reports through results and last-error texts.
extern int gbInteractiveMode;

// Numbers the next transfer of the customer (TransferState empty) and
// proposes the package's file name ("XY0007") and path (the data path's
// "Transfer" folder, or the satellite's folder under "Satellite"), each cut
// to 260 bytes with a terminating zero. -1 for every failure, buffers empty.
int GetNextTransferIDAndFilePath(DBInfo info, const char* satellite, char* fileName, char* path);

// Records one requested object of a selective export on the caller's
// connection (and in its transaction). 1, or 0 with the driver's message in
// the error buffer.
int AddSelectiveExportObject(shared::CDatabase* db, int transferId, const char* customerId, int objectType,
                             int objectId, const char* barcode, char* error, int errorSize);

// The library's exports, also found by name and ordinal in module "Transfer".
// Flag not 0: the main dialog exports the listed objects (or the tagged
// rows); flag 0: the export request dialog. 1 when the dialog ended so.
int CreateExportFile(const DBInfo& info, int flag, std::list<ExportData*>* objects);
int ImportTransferFile(const DBInfo& info);
int LogFileViewer(const DBInfo& info);
int SendFile(const DBInfo& info);
int ChangeTagSettings();
// One export without any window, for trusted callers: it runs with the
// database login it is given and checks no privilege. Mode 0 tag-based, 1
// selective (tblDBTransferItems of the transfer); 1, or 0 with the error
// text cut to its buffer.
int ExecuteRequest(const DBInfo* info, int transferId, const char* packagePath, const char* cleanupFile,
                   char* errorText, int errorTextSize, int mode, const char* targetCustomerId, int flags,
                   std::vector<std::string>* exportedSlideIds);
// Applies a package without its dialog or the backup question: 1 when it
// was processed to its end, -1 when the engine stopped early.
int ImportCabFile(const DBInfo* info, const char* directory, const char* packageFileName);
// Unpacks a package with the cabinet tool: the tool's exit code (0 success),
// -1 when the tool cannot be started.
int ExtractCabFile(const char* packageFileName, const char* directory, const char* destination);
// The main dialog in a mode (1 export, 2 synchronize, 3 log view); its result.
int RunTransferDialog(int mode, const DBInfo& info, std::list<ExportData*>* objects);

}  // namespace transfer
