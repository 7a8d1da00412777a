#pragma once
// The database routines of the library: the connect string and database
// lists of a DBInfo, the transfer state, the periodic transaction-log step,
// identifier and version look-ups.

#include <string>

#include "transfer/Transfer.h"

namespace transfer {

inline constexpr const char* kProductionDatabase = "KivProduction";
inline constexpr int kQueryTimeout = 300;

// The library's connect string of a DBInfo (values brace-quoted).
std::string ConnectString(const DBInfo& info);

// Whether a customer id is two letters or digits: the only form that goes
// into a statement.
bool ValidCustomerId(const std::string& customerId);

// Counts one logged statement; every 40000th call renews the transaction log
// (on SQL Server a dump of the named database's log, on PostgreSQL nothing to do).
void StepTransactionLog(shared::CDatabase& db, const std::string& database);
int DumpTransactionLog(shared::CDatabase& db, const std::string& database);
int SetTruncLogOnCheckpoint(shared::CDatabase& db, const std::string& database, bool on);
// The counter of StepTransactionLog, for its callers' tests.
int TransactionLogCounter();

// TransferState (and Filename when fileName is not empty) of the transfer on
// a connection of its own; 1, or 0 with error set (shown in interactive mode).
int UpdateTransferState(DBInfo info, int transferId, int state, std::string& error, const std::string& fileName);

int LookupNumericID(const std::string& table, const std::string& barcode, shared::CDatabase& db,
                    std::string& numericId, const std::string& databases);
int ReadDatabaseVersion(shared::CDatabase& db, const std::string& database, std::string& version);
void DeleteFileIfPresent(const std::string& path);

// The first message of a failed call, as the Parts' "driver message".
std::string DriverMessage(const shared::CDBException& e);

// Copies text into a caller's buffer of size bytes, cut with a terminating zero.
void CopyToBuffer(const std::string& text, char* buffer, size_t size);

}  // namespace transfer
