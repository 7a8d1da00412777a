#pragma once
// Transfer: transfer packages of a customer database. An export writes the
// rows tagged or requested for transfer, with everything they depend on, into
// a numbered cabinet package whose first member is the transfer data file;
// the transfer is numbered and tracked in the production database.
//
// Nothing here throws.

#include <cstdint>
#include <string>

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

// One object chosen for a selective export; callers pass a std::list of
// pointers to them and own the items.
struct ExportData {
  std::int32_t ObjectType;  // tblDBTransferItems object type (2: a slide)
  std::int32_t ObjectID;    // its NumericID
  char Barcode[20];         // at most 19 characters and a terminating zero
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

}  // namespace transfer
