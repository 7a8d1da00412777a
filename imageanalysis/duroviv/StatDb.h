#pragma once
// The statistics database records of an analysed slide: the connection,
// the customer id of the run's database and the algorithm record.

#include <string>

#include "common/Shared.h"
#include "imageanalysis/duroviv/Services.h"

namespace duroviv {

// A connection and the database name its owner placeholders resolve to.
struct StatConnection {
  shared::CDatabase db;
  std::string database;
};

// The run's connect string for a logical database (values braced).
std::string RunConnectString(const std::string& database);
// The same for another data source.
std::string ConnectStringFor(const std::string& dataSource, const std::string& database);
// Opens dataSource with the installation's account; 1 opened (or stand-alone
// mode), 0 after "StatDB Error() : " and the driver's message.
int OpenStatisticsDatabase(StatConnection& c, const std::string& dataSource, const std::string& database);
// The customer id (BrontelId) of a database registered in the configuration
// database; 1 when a row was read.
int GetDatabaseId(StatConnection& c, const std::string& databaseName, std::string& customerId);
// Replaces the slide's seven rows of tblKivAlg in one transaction; 1 done.
int InsertAlgoritms(const AlgorithmSwitches& switches);

}  // namespace duroviv
