/*
 * Keeps one process-wide record of the logged-on user, the data source and the current customer
 * database; the setters fill it and the getters hand out copies. A database counts as current
 * exactly while its name is not empty. The directory check relies on this: it drops a database by
 * clearing the name alone, while the number, identifier and paths keep their values.
 */
#include "mainprogram/Session.h"

#include "mainprogram/Messages.h"
#include "mainprogram/Utilities.h"

namespace tessaly {
namespace {

struct State {
  std::string userName;
  int userId = 0;
  int companyId = 0;
  std::string dataSource;
  int databaseId = 0;
  std::string databaseName;
  std::string identifier = "  ";
  std::string dataPath;
  std::string analysisDir;
  std::string exportDir;
};
State state;

}  // namespace

void SetLogonInfo(const std::string& userName, int userId, int companyId) {
  state.userName = userName;
  state.userId = userId;
  state.companyId = companyId;
}

void SetDataSource(const std::string& name) {
  state.dataSource = name;
}

std::string GetDataSource() {
  return state.dataSource;
}

void SetCurrentDatabase(int id, const std::string& name, const std::string& identifier, const std::string& dataPath) {
  state.databaseId = id;
  state.databaseName = name;
  // Two blanks are added before the cut, so "" gives two blanks, "A" gives "A " and "ABC" gives
  // "AB".
  state.identifier = (identifier + "  ").substr(0, 2);
  state.dataPath = dataPath;
  state.analysisDir = dataPath + "\\Analysis\\";
  state.exportDir = dataPath + "\\Export\\";
}

void ClearCurrentDatabase() {
  // With an empty path the two folders become "\Analysis\" and "\Export\" rather than empty, so
  // ask HasDatabase, not the paths, whether a database is current.
  SetCurrentDatabase(0, "", "", "");
}

std::string GetUserName() {
  return state.userName;
}
int GetUserID() {
  return state.userId;
}
int GetCompanyID() {
  return state.companyId;
}
int GetDatabaseNID() {
  return state.databaseId;
}
std::string GetDatabaseName() {
  return state.databaseName;
}
std::string GetDatabaseID() {
  return state.identifier;
}
std::string GetDataPath() {
  return state.dataPath;
}
std::string GetAnalysisDirectory() {
  return state.analysisDir;
}
std::string GetExportDirectory() {
  return state.exportDir;
}
bool HasDatabase() {
  return !state.databaseName.empty();
}

void CheckCustomerDirectories() {
  const std::string& p = state.dataPath;
  bool present = FileExists(p);
  for (const char* sub : {"\\Analysis\\", "\\Export\\", "\\Fab\\", "\\Scan\\"}) {
    present = present && FileExists(p + sub);
  }
  if (present) return;
  ShowMessage("Cannot find " + state.databaseName + "'s directories at " + p + ".\r\n" +
              "The database may have been deleted or its data directories damaged." +
              "  Enter the Database Form to select a new database, or enter the " +
              "Maintenance form to create a new database.");
  // Cleared after the message, which still needs the name.
  state.databaseName.clear();
}

}  // namespace tessaly
