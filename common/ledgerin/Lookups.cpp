// One-value look-ups used throughout the system, the client's setup key and
// the removal of a folder tree.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/Ledgerin.h"
#include "common/ledgerin/Services.h"
#include "common/ledgerin/Session.h"
#include "common/shared/Text.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"

namespace ledgerin {

using detail::Literal;
using detail::OpenGlobal;
using detail::Statement;

namespace {

// Answers small questions about the system: counts, the server's date, names, barcodes, locations,
// registry values, and it deletes folder trees. Most of the database look-ups open a connection
// for one call and read one row; where a single value is enough, they share FirstValue.
// RecordCount uses the caller's connection, and the two look-ups through OpenGlobal do not close
// the one they get. Failure comes back as 0, false, -1 or an empty string, and only some functions
// also show a message. The key named here holds the client's setup values, which are read from the
// machine's part of the registry.
constexpr const char* kSetupKey = "SOFTWARE\\Brontel\\Arrabel\\Setup";

std::string SessionConnect() {
  std::string connect;
  GetConnectString(connect);
  return connect;
}

std::string SessionDatabase() {
  std::string name;
  GetDatabaseName(name);
  return name;
}

// The first column of the first row of a query on a connection of its own,
// as a value; false when the query failed (text holds the driver's text).
bool FirstValue(shared::CDatabase& db, const std::string& sql, shared::CDBVariant& value, bool& row, std::string& error,
                short cType = shared::CRecordset::kDefaultFieldType) {
  shared::CRecordset rs(&db);
  // Cleared first because success and "a row was found" are separate answers: an empty result
  // returns true with row still false.
  row = false;
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    error = rs.LastException().m_strError;
    return false;
  }
  if (rs.IsEOF()) return true;
  // The caller's cType decides which member of the value to read afterwards: the callers here use
  // m_lVal after SQL_C_SLONG and m_strVal after SQL_C_CHAR.
  if (!rs.GetFieldValue(static_cast<short>(0), value, cType)) {
    error = rs.LastException().m_strError;
    return false;
  }
  row = true;
  return true;
}

// Takes the date from the database server, so clients with differing clocks get the same answer.
// The value is fetched in its default type, as a date, and made into text here. An empty string
// means that the connection or the query failed or that no row came back.
std::string ServerDate(bool withTime) {
  shared::CDatabase db;
  if (!shared::OpenDb(db, SessionConnect())) return {};
  shared::CDBVariant value;
  bool row = false;
  std::string error;
  if (!FirstValue(db, shared::gbOracle ? "SELECT SYSDATE FROM DUAL" : "Select GetDate()", value, row, error)) {
    shared::Error("Database Error: " + error);
    return {};
  }
  if (!row) return {};
  return withTime ? shared::DBVDateTimeToString(value, true) : shared::DBVDateToString(value);
}

}  // namespace

// Returns 1 when at least one row matches. A refused name, a failed connection and a failed query
// give 0 just as "no match" does; RecordCount keeps these cases apart.
int ObjectExists(const std::string& table, const std::string& value, const std::string& column, const char* database) {
  // Table and column become names in the statement: only plain names pass.
  if (!shared::IsSqlIdentifier(table) || !shared::IsSqlIdentifier(column)) return 0;
  shared::CDatabase db;
  if (!shared::OpenDb(db, SessionConnect())) return 0;
  // The value goes into the statement as it stands, so the caller passes finished SQL: 7 for a
  // number, or text with its quotes. Table tblPeople, column NumericID and value 7 give "WHERE
  // NumericID = 7". A null database means the session's current one.
  const std::string sql = shared::FormatSQL("SELECT count(*) from &1." + table + " WHERE " + column + " = " + value,
                                            database ? database : SessionDatabase());
  shared::CDBVariant count;
  bool row = false;
  std::string error;
  if (!FirstValue(db, sql, count, row, error, SQL_C_SLONG)) {
    shared::Error("Ledgerin::ObjectExists(): " + error);
    return 0;
  }
  return row && count.m_lVal > 0 ? 1 : 0;
}

// Counts on the caller's connection, so rows written in the caller's own open transaction are
// included. The result is -1 for a refused table name, a failed query or a missing row, which
// leaves 0 to mean that nothing matched. The condition is SQL text that the caller has completed,
// quotes included.
long RecordCount(shared::CDatabase& db, const std::string& databases, const std::string& table,
                 const std::string& condition) {
  if (!shared::IsSqlIdentifier(table)) return -1;
  shared::CDBVariant count;
  bool row = false;
  std::string error;
  if (!FirstValue(db, shared::FormatSQL("SELECT count(*) from &1." + table + " WHERE " + condition, databases), count,
                  row, error, SQL_C_SLONG)) {
    shared::Error("Ledgerin::RecordCount():" + error);
    return -1;
  }
  return row ? count.m_lVal : -1;
}

std::string GetCurDate() {
  return ServerDate(false);
}

std::string GetCurDateTime() {
  return ServerDate(true);
}

std::string GetPathToServer() {
  shared::CDatabase db;
  if (!shared::OpenDb(db, SessionConnect())) return {};
  shared::CDBVariant value;
  bool row = false;
  std::string error;
  // Reads the ArrabelServer object that InstallArrabel registers. The name is lowered on the
  // server, so the match does not depend on how its case was stored.
  if (!FirstValue(db,
                  shared::FormatSQL("SELECT Location FROM &1.tblObjects WHERE lower(ObjectName) = 'arrabelserver'",
                                    "KIVConfig"),
                  value, row, error, SQL_C_CHAR)) {
    shared::Error("Failed to execute the query: " + error);
    return {};
  }
  if (!row) {
    shared::Error("Unable to retrieve Arrabel Server Path");
    return {};
  }
  std::string path = value.m_strVal;
  shared::TrimWhite(path);
  return path;
}

// Gives a user as "login (first last)", for example "jdoe (Jane Doe)". The text is put together
// only after all three columns were read, so on a return of 0 it is empty. This function shows no
// message of its own.
int UserIDtoUserName(int userId, std::string& out) {
  out.clear();
  shared::CDatabase db;
  if (!db.OpenEx(SessionConnect())) return 0;
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               shared::FormatSQL(
                   "SELECT LoginName, FName, LName FROM &1.tblPeople WHERE NumericID = " + std::to_string(userId),
                   "KIVConfig")) ||
      rs.IsEOF())
    return 0;
  std::string login, first, last;
  if (!rs.GetFieldValue(static_cast<short>(0), login) || !rs.GetFieldValue(static_cast<short>(1), first) ||
      !rs.GetFieldValue(static_cast<short>(2), last))
    return 0;
  shared::TrimWhite(login);
  shared::TrimWhite(first);
  shared::TrimWhite(last);
  out = login + " (" + first + " " + last + ")";
  return 1;
}

// Returns 0 both for an unknown id and for a failed query, and drops the driver's text instead of
// showing it. The table becomes a name in the statement, so it has to be a plain identifier. A
// null database means the session's current one.
int GetCustObjectBarcodeFromID(const char* database, const std::string& table, const long& id, std::string& out) {
  out.clear();
  if (!shared::IsSqlIdentifier(table)) return 0;
  shared::CDatabase db;
  if (!db.OpenEx(SessionConnect())) return 0;
  shared::CDBVariant value;
  bool row = false;
  std::string error;
  if (!FirstValue(db,
                  shared::FormatSQL("SELECT Barcode FROM &1." + table + " WHERE NumericID = " + std::to_string(id),
                                    database ? database : SessionDatabase()),
                  value, row, error, SQL_C_CHAR) ||
      !row)
    return 0;
  out = value.m_strVal;
  shared::TrimWhite(out);
  return 1;
}

// Takes the location's name from the setup key and looks up its id. True means that the query
// worked, not that the location exists: if the key says Boston and the table has no such row, the
// result is true with name Boston and id -1. Callers that need a real location have to check the
// id, which is optional and may be null.
bool GetDefaultLocation(std::string& name, long* id) {
  name.clear();
  if (id) *id = -1;
  GetKeyValue(kSetupKey, "Location", name, true);
  shared::TrimWhite(name);
  shared::CDatabase db;
  if (!shared::OpenDb(db, SessionConnect())) return false;
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               shared::FormatSQL("SELECT Name, LocationID FROM &1.tblLocations WHERE name='" + Literal(name) + "'",
                                 "KIVProduction"))) {
    // The text is copied out before the connection beneath the recordset is closed, and the
    // message comes after that.
    const std::string error = rs.LastException().m_strError;
    db.Close();
    shared::Error(error);
    return false;
  }
  if (!rs.IsEOF()) {
    std::string found;
    shared::CDBVariant location;
    if (!rs.GetFieldValue(static_cast<short>(0), found) ||
        !rs.GetFieldValue(static_cast<short>(1), location, SQL_C_SLONG)) {
      const std::string error = rs.LastException().m_strError;
      db.Close();
      shared::Error(error);
      return false;
    }
    // The table's own spelling replaces the one from the registry.
    name = found;
    if (id) *id = location.m_lVal;
  }
  return true;
}

// Fills info from the object row with this id. Info is reset at the start and again if a column
// cannot be read, so on a return of 0 the caller finds an empty record, not a half-filled one. The
// class is written only on success and only if a pointer was given.
int GetDatabaseInfoByBrontelID(const std::string& brontelId, DatabaseInfo& info, short* objectClass) {
  info = DatabaseInfo{};
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  const char* label = ":GetDatabaseInfoByBrontelID:SQLExecDirect";
  Statement st(dbc);
  if (!st.Exec(detail::Config("SELECT ObjectName, NumericID, Location, CreatedBy, DateCreated, VersionInfo, Notes, "
                              "Class FROM &1.tblObjects WHERE BrontelID = '" +
                              Literal(brontelId) + "'"),
               label))
    return 0;
  if (st.Fetch(label) != 1) return 0;
  long objectId = 0, cls = 0;
  // The numbers are positions in the SELECT list above, so a column added or moved there has to be
  // renumbered here.
  if (!st.Text(1, info.name, 31, label) || !st.Long(2, objectId, label) || !st.Text(3, info.location, 254, label) ||
      !st.Text(4, info.createdBy, 254, label) || !st.Text(5, info.dateCreated, 254, label) ||
      !st.Text(6, info.version, 254, label) || !st.Text(7, info.notes, 254, label) || !st.Long(8, cls, label)) {
    info = DatabaseInfo{};
    return 0;
  }
  info.id = objectId;
  info.brontelId = brontelId;
  if (objectClass) *objectClass = static_cast<short>(cls);
  return 1;
}

// Customer and satellite id are matched together, the first as quoted text and the second as a
// number. No matching row gives 0 and an empty name.
int GetSatelliteInfo(const std::string& customerId, long satelliteId, std::string& name) {
  name.clear();
  SQLHDBC dbc = OpenGlobal();
  if (!dbc) return 0;
  const char* label = ":GetSatelliteInfo:SQLExecDirect";
  Statement st(dbc);
  if (!st.Exec(shared::FormatSQL("SELECT SatelliteName FROM &1.tblSatellite WHERE CustomerID = '" +
                                     Literal(customerId) + "' AND SatelliteID = " + std::to_string(satelliteId),
                                 "KIVProduction"),
               label))
    return 0;
  if (st.Fetch(label) != 1) return 0;
  return st.Text(1, name, 31, label) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The setup key

int GetKeyValue(const std::string& keyPath, const std::string& valueName, std::string& out, bool machine) {
  out.clear();
  platform::HKEY key;
  if (platform::RegOpenKeyEx(machine ? platform::HKEY_LOCAL_MACHINE : platform::HKEY_CURRENT_USER, keyPath, 0,
                             platform::KEY_READ, &key) != platform::ERROR_SUCCESS)
    return 0;
  // The buffer is one byte longer than the size offered to the registry and starts zeroed, so the
  // text ends in a zero even if the value fills all 1024 bytes.
  char data[1025] = {};
  std::uint32_t size = 1024;
  std::uint32_t type = 0;
  const long rc = platform::RegQueryValueEx(key, valueName.c_str(), &type, data, &size);
  platform::RegCloseKey(key);
  if (rc != platform::ERROR_SUCCESS) return 0;
  // Stops at the first zero byte within the reported size. A stored "Lab" reported as 4 bytes with
  // its terminator gives 3 characters.
  out.assign(data, strnlen(data, size));
  return 1;
}

int GetArrabelDirectory(std::string& out) {
  // Read into a local first because GetKeyValue clears its output. On failure the caller's string
  // keeps its old content.
  std::string value;
  if (!GetKeyValue(kSetupKey, "ClientPath", value, true)) {
    shared::Error("Unable to retrieve Arrabel path from registry.", "Arrabel");
    return 0;
  }
  out = value;
  return 1;
}

// ---------------------------------------------------------------------------
// Folder trees

int DeleteTree(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Both paths are brought to their real form, with ".." and links resolved, because the
  // comparison below is of little use on paths as written. The weak form also accepts a path whose
  // last parts do not exist.
  const fs::path root = fs::weakly_canonical(platform::ArrabelRoot(), ec);
  const fs::path target = fs::weakly_canonical(platform::MapPath(folder), ec);
  if (ec) return 0;
  // Only below the installation's root, and never the root itself.
  auto [r, t] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
  // The paths are compared part by part, not by character. With root /srv/app, the target
  // /srv/app/Data passes, /srv/app is refused because nothing is left after the root, and
  // /srv/application is refused because its second part differs.
  if (r != root.end() || t == target.end()) return 0;
  // A plain file or a missing path stops here with 0, so only directories are taken.
  const fs::file_status status = fs::symlink_status(target, ec);
  if (ec || !fs::is_directory(status)) return 0;
  fs::directory_iterator entries(target, ec);
  if (ec) return 0;
  for (const fs::directory_entry& entry : entries) {
    // Each entry has its own error code, so one that cannot be removed does not stop the rest.
    // Subfolders go through this function again and so pass the same root check.
    std::error_code e;
    // A link is removed itself, never what it points to.
    if (entry.is_directory(e) && !entry.is_symlink(e))
      DeleteTree(entry.path().string());
    else
      fs::remove(entry.path(), e);
  }
  // This has to come last, because fs::remove deletes a directory only when it is empty.
  fs::remove(target, ec);
  return 1;
}

}  // namespace ledgerin
