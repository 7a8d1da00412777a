// Customer databases on behalf of the logged-on user: the dialogs' values
// and checks, creation with registration, dropping with unregistration, the
// demonstration database, further system databases and the change of a
// database identifier.

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "Admin.h"
#include "ConfigDatabase.h"
#include "Services.h"
#include "Session.h"
#include "common/AdministratorAccount.h"
#include "common/Ledgerin.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "platform/core/WaitCursor.h"

namespace fs = std::filesystem;
namespace odbc = platform::odbc;

namespace ledgerin {
namespace {

// Leads a user's request to create, drop or rename a customer database from the dialog to the
// finished registration. Each dialog operation fills a CustomerDatabaseDialog, lets the installed
// presenter show it with a validate callback, and then does the work with the values that come
// back. The global connection is opened just for the steps that need it and closed again before a
// dialog or a long build. This mutex guards the state shared between threads, the presenter and
// the administrator login. Databases are created before they are registered and dropped before
// they are unregistered, so that a failure in between can still be dealt with.
std::mutex g_mutex;
// While no presenter is installed, Present returns false, which callers treat like a cancelled
// dialog.
CustomerDialogPresenter g_presenter;
struct Administrator {
  // Also true after the file was looked for without success, so an empty user with set true means
  // that no login is known.
  bool set = false;
  std::string user, password;
} g_admin;

bool Present(CustomerDatabaseDialog& dialog) {
  CustomerDialogPresenter presenter;
  {
    std::lock_guard lock(g_mutex);
    // The presenter is copied under the lock and called without it. A dialog can stay open for
    // long, and code it calls may take the same mutex, which would otherwise deadlock.
    presenter = g_presenter;
  }
  return presenter ? presenter(dialog) : false;
}

std::string DataSource() {
  std::string dsn, user, password;
  GetConnectionAttributes(dsn, user, password);
  return dsn;
}

// S and D: the locations of the server object (1) and the data directory
// object (2), on the global connection opened for the look-up.
bool ReadServerLocations(std::string& server, std::string& data) {
  if (!OpenConnection()) return false;
  DatabaseInfo s, d;
  const bool ok = GetDatabaseInfo(1, s) == 1 && GetDatabaseInfo(2, d) == 1;
  CloseConnection();
  server = s.location;
  data = d.location;
  return ok;
}

// Returns true to accept the dialog and warns about the first problem otherwise. It also changes
// the dialog: the name is cut to 19 characters and the identifier comes back in upper case.
bool ValidateCreate(CustomerDatabaseDialog& d) {
  auto warn = [](const std::string& text) {
    shared::Warning(text);
    return false;
  };
  if (d.name.size() > 19) d.name.resize(19);
  std::string message = CheckDatabaseIdentifier(d.identifier, 3);
  if (!message.empty()) return warn(message);
  char* end = nullptr;
  // Text after the digits is ignored, so 10 MB reads as 10. An empty or non-numeric field reads as
  // 0 and is caught by the lower limit of 2.
  const long data = std::strtol(d.dataMb.c_str(), &end, 10);
  const long log = std::strtol(d.logMb.c_str(), &end, 10);
  if (data < 2 || log < 2) return warn("Invalid Database Sizes.");
  if (d.name.find_first_of(" '") != std::string::npos)
    return warn("The Database Name can not contain spaces or single quote characters");
  if (d.name.empty() || d.serverLocation.empty() || d.dataPath.empty() || d.adminUser.empty())
    return warn("You must complete all fields");
  // Names reach SQL texts and paths: letters, digits and underscores only.
  if (!detail::IsDatabaseName(d.name))
    return warn("The Database Name can not contain spaces or single quote characters");
  // With gbOracle the database is not created from here, so the login is not tried.
  if (!shared::gbOracle && !TestConnection(DataSource(), d.adminUser, d.adminPassword))
    return warn(
        "Unable to connect to database using Security Information provided.\nPlease verify your administrative UserID "
        "and Password.");
  // A share that is not there is told while the dialog is open, before the
  // please-wait window comes up, so that what was typed stays.
  message = UnreachableShareText(d.serverLocation);
  if (!message.empty()) return warn(message);
  const std::string directory = CustomerDirectory(d.serverLocation, d.name);
  // An early answer while the dialog is open; MakeCustomerDirectory decides again when it creates
  // the folder.
  if (fs::exists(platform::ResolvePath(directory)))
    return warn("Database creation not successful.\nData files exist in directory: " + directory);
  return true;
}

bool ValidateEdit(CustomerDatabaseDialog& d) {
  auto warn = [](const std::string& text) {
    shared::Warning(text);
    return false;
  };
  // The minimum is 9 here, against 3 on creation: 05 is accepted for a new database but refused as
  // a new identifier.
  std::string message = CheckDatabaseIdentifier(d.newIdentifier, 9);
  if (!message.empty()) return warn(message);
  if (!TestConnection(DataSource(), d.adminUser, d.adminPassword))
    return warn(
        "Unable to connect to database using Security Information provided.\nPlease verify your administrative UserID "
        "and Password.");
  return true;
}

// The drop and unregistration of a registered database with a login.
int DropRegistered(long objectId, const DatabaseInfo& info, const std::string& user, const std::string& password) {
  std::string server, data;
  ReadServerLocations(server, data);
  // The registration goes last. If the drop fails, the database remains registered and can be
  // dropped again.
  if (!DropCustomerDatabaseFiles(DataSource(), user, password, server, info.name, info.location)) return 0;
  if (!OpenConnection()) return 0;
  const int result = UnregisterCustomerDatabase(objectId);
  CloseConnection();
  return result;
}

}  // namespace

void SetServerAdministrator(const std::string& user, const std::string& password) {
  std::lock_guard lock(g_mutex);
  // Marks the login as set, so GetServerAdministrator no longer reads the file and this login
  // stays in force.
  g_admin = {true, user, password};
}

void GetServerAdministrator(std::string& user, std::string& password) {
  std::lock_guard lock(g_mutex);
  if (!g_admin.set) {
    // Set before the file is tried, so it is looked for once per process, even when it is missing.
    g_admin.set = true;
    const fs::path file = platform::ArrabelRoot() / "server-administrator";
    struct stat st {};
    // The file counts only if group and others have no rights to it at all: mode 0600 passes,
    // while 0640 leaves 040 under the mask and is ignored. The first line is the user and the
    // second the password.
    if (::stat(file.c_str(), &st) == 0 && (st.st_mode & 077) == 0) {
      std::ifstream in(file);
      std::getline(in, g_admin.user);
      std::getline(in, g_admin.password);
    }
  }
  user = g_admin.user;
  password = g_admin.password;
}

CustomerDialogPresenter SetCustomerDialogPresenter(CustomerDialogPresenter presenter) {
  std::lock_guard lock(g_mutex);
  // After the swap the parameter holds the former presenter, which the caller can put back later.
  std::swap(presenter, g_presenter);
  return presenter;
}

long ProposedLogSize(long dataMb) {
  // A quarter of the data size, but at least 2 MB: 100 gives 25, and 5 gives 1 by integer division
  // and so 2.
  return std::max(dataMb / 4, 2L);
}

// A positive result is the id of the registered database. -1 means that the dialog was cancelled
// or the creation was refused before the database's folder was made; 0 stands for other failures.
long CreateCustomerDatabase() {
  if (GetCurrentUserId() == 0) {
    shared::Error("Sorry...No User is logged on.");
    return 0;
  }
  CustomerDatabaseDialog dialog;
  dialog.kind = CustomerDatabaseDialog::Create;
  dialog.templateId = 129;
  std::string adminPassword;
  GetServerAdministrator(dialog.adminUser, adminPassword);  // the password is typed, never shown
  ReadServerLocations(dialog.serverLocation, dialog.dataPath);
  dialog.validate = ValidateCreate;
  if (!Present(dialog)) return -1;

  // Copied after the dialog has closed, so that the shortened name and the upper-case identifier
  // from ValidateCreate are the ones used.
  CustomerDatabaseValues v;
  v.name = dialog.name;
  v.identifier = dialog.identifier;
  v.dataMb = std::atol(dialog.dataMb.c_str());
  v.logMb = std::atol(dialog.logMb.c_str());
  v.adminUser = dialog.adminUser;
  v.adminPassword = dialog.adminPassword;
  v.serverLocation = dialog.serverLocation;
  v.dataPath = dialog.dataPath;

  CPleaseWait wait;
  wait.SetText("Creating Arrabel Database...Please Wait");
  std::string directory;
  // With gbOracle only the folder and the registration are made here, and the database itself is
  // left to a DBA.
  if (shared::gbOracle) {
    if (MakeCustomerDirectory(v.serverLocation, v.name, directory) != CustomerDirectoryOutcome::Made) {
      shared::Error("Database creation not successful.\nUnable to access Arrabel server share directory.");
      return -1;
    }
    if (!OpenConnection()) return 0;
    const long id = RegisterCustomerDatabase(v.name, v.identifier, platform::MapPath(directory).string(), 1);
    CloseConnection();
    shared::Error(
        "The database was successfully added to the Arrabel System Tables.\nPlease have a DBA create the database "
        "using the SQL scripts provided.");
    return id;
  }
  const int built = BuildCustomerDatabase(v, directory);
  // BuildCustomerDatabase has already run its own removal in these cases, so nothing is left to
  // undo here.
  if (built != 1) return built;
  std::string version;
  GetDBMSVersion(DataSource(), v.adminUser, v.adminPassword, version);
  long id = 0;
  if (OpenConnection()) {
    // The options are set for major version 7 alone, not for later ones.
    if (std::atoi(version.c_str()) == 7) ConfigureSQL7(v.name);
    // The template holds this release's tables but marks the version
    // before; a database left at that mark refuses this release's packages.
    if (ExecuteQuery(shared::FormatSQL("UPDATE &1.tblDBInfo SET Version = '" ARRABEL_RELEASE "'", v.name)) == 1)
      id = RegisterCustomerDatabase(v.name, v.identifier, platform::MapPath(directory).string(), 0);
    CloseConnection();
  }
  if (id <= 0) {
    // An unregistered database is one no one can reach: remove it too.
    DropCustomerDatabaseFiles(DataSource(), v.adminUser, v.adminPassword, v.serverLocation, v.name, directory);
    return 0;
  }
  return id;
}

int DropCustomerDatabase(long objectId) {
  DatabaseInfo info;
  if (!OpenConnection()) return 0;
  const int found = GetDatabaseInfo(objectId, info);
  // The connection is closed before the dialog opens, so none is held while the user decides.
  CloseConnection();
  if (!found) return 0;
  CustomerDatabaseDialog dialog;
  dialog.kind = CustomerDatabaseDialog::Delete;
  dialog.templateId = 139;
  dialog.name = info.name;
  dialog.identifier = info.brontelId;
  dialog.dataPath = info.location;
  std::string unused;
  GetServerAdministrator(dialog.adminUser, unused);
  // Accepts whatever was typed, so a wrong login shows itself only when the drop is attempted.
  dialog.validate = [](CustomerDatabaseDialog&) { return true; };
  if (!Present(dialog)) return 0;
  return DropRegistered(objectId, info, dialog.adminUser, dialog.adminPassword);
}

// Does the same as DropCustomerDatabase without asking, using the login that
// GetServerAdministrator knows.
int DropCustomerDatabaseSilently(long objectId) {
  DatabaseInfo info;
  if (!OpenConnection()) return 0;
  const int found = GetDatabaseInfo(objectId, info);
  CloseConnection();
  if (!found) return 0;
  std::string user, password;
  GetServerAdministrator(user, password);
  return DropRegistered(objectId, info, user, password);
}

// Makes the folder, writes the scripts and registers the database as the default, but does not run
// the scripts. The two unnamed sizes are ignored: data and log are each written with 12800 pages,
// which is 25 MB. The result is the new id or -1.
long CreateDemonstrationDatabase(const std::string& name, const std::string& identifier, long, long,
                                 const std::string& dataSource, const std::string& adminUser,
                                 const std::string& adminPassword) {
  if (identifier.size() != 2) return -1;
  if (!detail::IsDatabaseName(name)) return -1;
  std::string server, data;
  ReadServerLocations(server, data);
  std::string directory;
  if (!shared::gbOracle) {
    platform::BeginWaitCursor();
    std::string version;
    int devices[3] = {-1, -1, -1};
    // The outcomes are kept in separate flags so that the wait cursor can be ended first and the
    // message for the step that failed shown afterwards.
    const bool versionRead = GetDBMSVersion(dataSource, adminUser, adminPassword, version);
    const bool devicesFree = versionRead && GetAvailableSQLDevices(dataSource, adminUser, adminPassword, devices, 2);
    const bool ok = versionRead && devicesFree;
    // ShareUnreachable merely fills the gap when an earlier step failed. The checks for the
    // version and the devices come first below, so the share is not blamed for their failure.
    CustomerDirectoryOutcome made =
        ok ? MakeCustomerDirectory(server, name, directory) : CustomerDirectoryOutcome::ShareUnreachable;
    std::string build;
    const bool written =
        made == CustomerDirectoryOutcome::Made &&
        CreateScripts(name, devices[0], 12800, devices[1], 12800, data + "\\Data\\" + name + "\\KIVData",
                      directory + "\\Build", build, std::atoi(version.c_str()));
    platform::EndWaitCursor();
    if (!versionRead) {
      shared::Error("Unable to Retrieve DBMS Version.\nPlease contact your system administrator.");
      return -1;
    }
    if (!devicesFree) {
      shared::Error("Database creation not successful.\nPlease contact your system administrator.");
      return -1;
    }
    if (made == CustomerDirectoryOutcome::ShareUnreachable) {
      shared::Error("Database creation not successful.\nUnable to access Arrabel server share directory.");
      return -1;
    }
    if (made == CustomerDirectoryOutcome::Exists) {
      shared::Error("Database creation not successful.\nData files exist in directory: " + directory);
      return -1;
    }
    if (!written) return -1;
  } else if (MakeCustomerDirectory(server, name, directory) != CustomerDirectoryOutcome::Made) {
    return -1;
  }
  // The registration changes the configuration's objects and grants: with
  // no one logged on, with the administrator's login given here.
  AdministratorAccount administrator(adminUser, adminPassword);
  if (!OpenConnection()) return -1;
  const long id = RegisterCustomerDatabase(name, identifier, directory, 1);
  if (id > 0) SetDefaultDB(1, static_cast<int>(id));
  CloseConnection();
  return id > 0 ? id : -1;
}

// Returns 1 when the database was added, -1 when the name is already taken and 0 for other
// failures. The name check comes before any script is written, so -1 means that nothing was made.
int AddConfigDatabase(const std::string& dataSource, const std::string& user, const std::string& password,
                      const std::string& databaseName, const std::string& schemaBaseName, long dataMb,
                      const std::string& version) {
  if (!detail::IsDatabaseName(databaseName) || !shared::IsSqlIdentifier(schemaBaseName)) return 0;
  platform::BeginWaitCursor();
  struct EndCursor {
    ~EndCursor() { platform::EndWaitCursor(); }
  } endCursor;
  std::string serverVersion;
  if (!GetDBMSVersion(dataSource, user, password, serverVersion)) return 0;
  std::string server, data;
  if (!OpenConnection()) return 0;
  {
    DatabaseInfo s, d;
    GetDatabaseInfo(1, s);
    GetDatabaseInfo(2, d);
    server = s.location;
    data = d.location;
    std::string name;
    long id = 0;
    bool exists = false;
    while (GetObjects(0, 0, name, &id) == 1)
      if (strncasecmp(name.c_str(), databaseName.c_str(), databaseName.size()) == 0) exists = true;
    if (exists) {
      CloseConnection();
      return -1;
    }
  }
  CloseConnection();
  int devices[3] = {-1, -1, -1};
  if (!GetAvailableSQLDevices(dataSource, user, password, devices, 2)) return 0;
  std::string build;
  // The log gets a quarter of the data size: 40 MB give 20480 pages of data and 5120 of log. The
  // data path is the one for the database server, the other is on the share, where the Build
  // folder must exist because CreateScripts does not make it.
  if (!CreateScripts(databaseName, devices[0], dataMb * 512, devices[1], dataMb * 512 / 4, data + "\\Config",
                     server + "\\Arrabel\\Config\\Build", build, std::atoi(serverVersion.c_str())))
    return 0;
  // The schema script is the system's own, never one from the share.
  if (!CreateDatabase(dataSource, user, password, databaseName, build,
                      (fs::path(SchemaDirectory()) / (schemaBaseName + ".sql")).string()))
    return 0;
  std::string account, accountPassword, dsn;
  GetConnectionAttributes(dsn, account, accountPassword);
  SetOwner(dataSource, user, password, account, databaseName);
  if (!OpenConnection()) return 0;
  // Recorded where the other system databases are: the share path of their scripts.
  AddObject(databaseName, 0, "XX", server + "\\Arrabel\\Config", "arrabel", version);
  CloseConnection();
  return 1;
}

// Changes the identifier in the configuration, the production tables and the statistics within one
// transaction, so that a failure in any of them leaves the old identifier everywhere.
// EditCustomerDatabase opens the global connection before calling it.
int RenameDatabaseIdentifier(const std::string& oldIdentifier, const std::string& newIdentifier) {
  SQLHDBC dbc = detail::OpenGlobal();
  if (!dbc) return 0;
  CPleaseWait wait;
  if (!BeginTransaction()) return 0;
  const std::string oldId = detail::Quoted(oldIdentifier);
  const std::string newId = detail::Quoted(newIdentifier);
  // On failure this also closes the window and ends the transaction, so the loops below simply
  // return 0. A table without matching rows is no failure, because Exec accepts SQL_NO_DATA.
  auto update = [&](const std::string& database, const std::string& table, const char* column, const char* label) {
    const std::string sql = shared::FormatSQL(
        "UPDATE &1." + table + " SET " + column + " = '" + newId + "' WHERE " + column + " = '" + oldId + "'",
        database);
    wait.SetText("Renaming " + table + "...Please Wait.");
    detail::Statement st(dbc);
    // The null label keeps Exec silent. The statement stays alive until the lambda returns, so
    // Show can still read its diagnostics once the window is gone.
    if (st.Exec(sql, nullptr)) return true;
    // The window goes first: it stays on top and would cover the diagnostics.
    wait.Close();
    st.Show(label, SQL_ERROR);
    EndTransaction(1);
    return false;
  };
  wait.SetText("Renaming tblObjects...Please Wait.");
  // The callback lets Administer close the window itself, for the same reason as in the lambda
  // above.
  if (detail::Administer(dbc, "config_rename_database_identifier", "'" + oldId + "', '" + newId + "'",
                         "RenameDatabaseIdentifier: KIVCONFIG update failed.", [&wait] { wait.Close(); }) < 0) {
    wait.Close();
    EndTransaction(1);
    return 0;
  }
  // Each of these tables holds the identifier in CustomerID. A further table with such a column
  // has to be listed here, or its rows would keep the old identifier.
  static const char* const production[] = {
      "tblKIVProdInfo",     "tblPlateProdInfo",   "tblProbeProdInfo",   "tblBatchProdInfo",     "tblKIVProcessing",
      "tblPlateProcessing", "tblProbeProcessing", "tblBatchProcessing", "tblKIVStore",          "tblDBTransfer",
      "tblHybridization",   "tblProdIssues",      "tblPlateSet",        "tblPlateSetPlates",    "tblPlateSetRelation",
      "tblCompressionJob",  "tblSatellite",       "tblFailedPlates",    "tblDBTransferDetails", "tblDBTransferItems"};
  for (const char* table : production)
    if (!update("KIVProduction", table, "CustomerID", "RenameDatabaseIdentifier: KIVPRODUCTION update failed."))
      return 0;
  // A negative result is a failed look-up and undoes everything; 0 means that there is no such
  // database, and the statistics are then skipped.
  const long stat = GetObjectID("KIVStat");
  if (stat < 0) {
    EndTransaction(1);
    return 0;
  }
  if (stat > 0) {
    static const char* const statistics[] = {"tblAryStat",  "tblBatchStat", "tblKivAlg",  "tblKivFab",
                                             "tblKivParam", "tblKivStat",   "tblWellStat"};
    for (const char* table : statistics)
      if (!update("KIVStat", table, "CustomerID", "RenameDatabaseIdentifier: KIVSTAT update failed.")) return 0;
  }
  return EndTransaction(0);
}

// The administrator login from the dialog serves only as proof in ValidateEdit; the renaming
// itself runs on the global connection.
int EditCustomerDatabase(long objectId) {
  DatabaseInfo info;
  if (!OpenConnection()) return 0;
  const int found = GetDatabaseInfo(objectId, info);
  CloseConnection();
  if (!found) return 0;
  CustomerDatabaseDialog dialog;
  dialog.kind = CustomerDatabaseDialog::Edit;
  dialog.templateId = 182;
  dialog.name = info.name;
  dialog.identifier = info.brontelId;
  std::string unused;
  GetServerAdministrator(dialog.adminUser, unused);
  dialog.validate = ValidateEdit;
  if (!Present(dialog)) return 0;
  platform::BeginWaitCursor();
  int result = 0;
  if (OpenConnection()) {
    // The old identifier comes from the look-up and not from the dialog, so the rows are matched
    // by the registered value. The new one is already in upper case from ValidateEdit.
    result = RenameDatabaseIdentifier(info.brontelId, dialog.newIdentifier);
    CloseConnection();
  }
  platform::EndWaitCursor();
  shared::Error(result ? "The database was successfully renamed in the Arrabel System Tables."
                       : "Unable to rename the database requested.");
  return result;
}

}  // namespace ledgerin
