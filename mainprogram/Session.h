#pragma once
// The session of the main program: who is logged on, through which data
// source, and which customer database is current with its folders.
#include <string>

namespace tessaly {

void SetLogonInfo(const std::string& userName, int userId, int companyId);
void SetDataSource(const std::string& name);
std::string GetDataSource();
// The identifier is kept as exactly two characters (padded or cut).
void SetCurrentDatabase(int id, const std::string& name, const std::string& identifier, const std::string& dataPath);
void ClearCurrentDatabase();

std::string GetUserName();
int GetUserID();
int GetCompanyID();
int GetDatabaseNID();
std::string GetDatabaseName();
std::string GetDatabaseID();
std::string GetDataPath();
std::string GetAnalysisDirectory();
std::string GetExportDirectory();
bool HasDatabase();

// Clears the database name, with a message, when the data path or one of
// its folders is missing.
void CheckCustomerDirectories();

}  // namespace tessaly
