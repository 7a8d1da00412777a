// Customer databases: the data directory tree on the server's share, the
// generated build and drop scripts, and the database made from them and the
// customer template. On the stand-in a database is a schema; the scripts'
// SQL Server statements reach the compatibility catalogue.

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "Admin.h"
#include "Session.h"
#include "common/Ledgerin.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "platform/core/WaitCursor.h"

namespace fs = std::filesystem;
namespace odbc = platform::odbc;

namespace ledgerin {

using detail::AdminConnection;
using detail::Quoted;

namespace {

#ifndef ARRABEL_DEFAULT_SCHEMA_DIR
// Creates and removes the database of a customer together with its folder on the server share.
// BuildCustomerDatabase is the main path: it checks the name and server version, makes the folder,
// has CreateScripts write a build and a drop script into it, runs the build script and the schema,
// and hands the database over, undoing its own work on failure. The drop script stays in the
// folder's Build subdirectory, where DropCustomerDatabaseFiles looks for it later, so the database
// must go before the folder does. Most functions return 1 for success and 0 for failure, and open
// an administrator connection of their own for the time of the call.
#define ARRABEL_DEFAULT_SCHEMA_DIR "schema"
#endif

// Build receives the generated scripts, and KIVData is the folder that the build script names for
// the data and log files, so these two names are tied to the paths put together further down.
constexpr const char* kSubdirectories[] = {"Build",   "Fab",      "Export",     "Analysis", "Scan",
                                           "KIVData", "Transfer", "Experiment", "QC"};

// A format with a single %s may be used as well, since snprintf ignores surplus arguments. The
// result is cut at 2047 characters.
std::string Format(const char* format, const std::string& a, const std::string& b = "") {
  char buffer[2048];
  std::snprintf(buffer, sizeof buffer, format, a.c_str(), b.c_str());
  return buffer;
}

// A text file of CRLF lines.
class ScriptWriter {
 public:
  // Binary mode keeps the CRLF written by the operator as it is. If the file cannot be opened the
  // pointer stays null, so ok() has to be checked before the first line is written.
  explicit ScriptWriter(const std::string& path)
      : file_(std::fopen(platform::ResolvePath(path).string().c_str(), "wb"), &std::fclose) {}
  bool ok() const { return file_ != nullptr; }
  ScriptWriter& operator<<(const std::string& line) {
    std::fputs(line.c_str(), file_.get());
    std::fputs("\r\n", file_.get());
    return *this;
  }
  // Ownership is released first so that the destructor does not close the file a second time. The
  // result matters because buffered text may reach the disk only now, and a full disk shows up
  // here.
  bool Close() { return std::fclose(file_.release()) == 0; }

 private:
  std::unique_ptr<FILE, int (*)(FILE*)> file_;
};

// Writes the definition of one device as the older servers want it. The size is in pages, of which
// 512 make one megabyte.
void DeviceDefinition(ScriptWriter& w, const std::string& device, const std::string& directory, long number,
                      long pages) {
  w << "DISK INIT"
    << "NAME = '" + Quoted(device) + "',"
    << "PHYSNAME = '" + Quoted(directory) + "\\" + Quoted(device) + ".dat',"
    << "VDEVNO = " + std::to_string(number) + ","
    << "SIZE = " + std::to_string(pages) << "";
}

bool IsDirectory(const fs::path& p) {
  std::error_code ec;
  // With the error code overload a missing or unreadable path gives false instead of an exception.
  return fs::is_directory(p, ec);
}

// The database account that owns every system and customer database.
std::string DatabaseAccount() {
  std::string dsn, user, password;
  GetConnectionAttributes(dsn, user, password);
  return user;
}

}  // namespace

std::string SchemaDirectory() {
  // A variable that is set but empty counts as not set.
  if (const char* dir = std::getenv("ARRABEL_SCHEMA_DIR"); dir && *dir) return dir;
  return ARRABEL_DEFAULT_SCHEMA_DIR;
}

int GetWorkstation(std::string& name) {
  // The buffer is zeroed and its last byte is kept back, so the name is terminated even if
  // gethostname cuts it.
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  name = std::string(host).substr(0, 15);
  return 1;
}

std::string ServerLocation() {
  std::string name;
  GetWorkstation(name);
  return "\\\\" + name;
}

// For the location \\lab1 and the database Acme this gives \\lab1\Arrabel\Data\Acme.
std::string CustomerDirectory(const std::string& serverLocation, const std::string& databaseName) {
  return Format("%s\\%s", Format("%s\\Arrabel\\Data", serverLocation), databaseName);
}

// Doubles as the test for the share: an empty result means that the folder is there, and
// MakeCustomerDirectory relies on that.
std::string UnreachableShareText(const std::string& serverLocation) {
  const std::string share = Format("%s\\Arrabel", serverLocation);
  if (IsDirectory(platform::ResolvePath(share))) return "";
  // The folder as this machine has it, not the adaptor note of a Windows
  // workstation: that is what the user can make or mend.
  return "Database creation not successful.\nUnable to access Arrabel server share directory.\nThe folder " +
         platform::MapPath(share).string() + " does not exist.";
}

CustomerDirectoryOutcome MakeCustomerDirectory(const std::string& serverLocation, const std::string& databaseName,
                                               std::string& directory) {
  // Set before the checks, so that the caller can name the folder in its message when the outcome
  // is Exists.
  directory = CustomerDirectory(serverLocation, databaseName);
  if (!UnreachableShareText(serverLocation).empty()) return CustomerDirectoryOutcome::ShareUnreachable;
  std::error_code ec;
  // The data root is usually there already, so the result is not looked at; if the root is really
  // missing, the next creation fails.
  fs::create_directory(platform::ResolvePath(Format("%s\\Arrabel\\Data", serverLocation)), ec);
  const fs::path c = platform::ResolvePath(directory);
  // Creating the folder is itself the test for an existing one, which leaves no gap between a
  // check and the creation. A folder that was there before is left untouched.
  if (!fs::create_directory(c, ec)) return CustomerDirectoryOutcome::Exists;
  for (const char* sub : kSubdirectories) fs::create_directory(c / sub, ec);
  return CustomerDirectoryOutcome::Made;
}

int DeleteCustomerDirectory(const std::string& serverLocation, const std::string& databaseName,
                            const std::string& directory) {
  // Only the database's own folder directly under the data root is removed,
  // whatever the stored location says.
  if (!detail::IsDatabaseName(databaseName)) return 0;
  const fs::path root = platform::ResolvePath(Format("%s\\Arrabel\\Data", serverLocation));
  const fs::path c = platform::ResolvePath(directory);
  std::error_code ec;
  // Both sides are resolved first, so links and dots in the path do not count. The folder Acme
  // under the root equals the root plus its last part and passes; Acme\KIVData resolves to
  // root\Acme\KIVData, which differs from root\KIVData, and is refused.
  if (fs::weakly_canonical(c, ec) != fs::weakly_canonical(root, ec) / c.filename() ||
      !platform::FindPathNoCase(root / databaseName) || fs::is_symlink(c))
    return 0;
  fs::remove_all(c, ec);  // links inside are removed, never followed
  return ec ? 0 : 1;
}

// Writes both scripts and runs neither. The physical directory goes into the SQL text only and is
// the path as the database server sees it, whereas the script directory is written to from here
// and must exist already. buildScript is set only when both files were written and closed.
int CreateScripts(const std::string& databaseName, long dataDevice, long dataPages, long logDevice, long logPages,
                  const std::string& physicalDirectory, const std::string& scriptDirectory, std::string& buildScript,
                  int serverMajorVersion) {
  // The name goes unquoted into CREATE DATABASE and DROP DATABASE and into the file names, so it
  // is checked before anything is written.
  if (!detail::IsDatabaseName(databaseName)) return 0;
  const std::string& name = databaseName;
  const std::string dataDev = name + "_dev1";
  const std::string logDev = name + "_log1";
  // Servers before version 7 place a database on devices that are set up beforehand, later ones
  // directly on files. This decides the statements and the unit of the sizes in both scripts.
  const bool old = serverMajorVersion < 7;
  const std::string buildPath = Format("%s\\%s_build.sql", scriptDirectory, name);
  {
    ScriptWriter w(buildPath);
    if (!w.ok()) return 0;
    w << Format("/* %s SQL BUILD SCRIPT  */", name) << ""
      << "use master"
      << "go"
      << "";
    if (old) {
      DeviceDefinition(w, dataDev, physicalDirectory, dataDevice, dataPages);
      w << "go"
        << "";
      DeviceDefinition(w, logDev, physicalDirectory, logDevice, logPages);
      w << "go"
        << "";
    }
    w << "create database " + name;
    if (!old) {
      w << "ON"
        << "( NAME = " + name + "_dat,"
        << "  FILENAME = '" + Quoted(physicalDirectory) + "\\" + dataDev + ".mdf',"
        << "  SIZE = " + std::to_string(dataPages / 512) + " MB )"
        << "LOG ON"
        << "( NAME = " + name + "_log,"
        << "  FILENAME = '" + Quoted(physicalDirectory) + "\\" + logDev + ".ldf',"
        << "  SIZE = " + std::to_string(logPages / 512) + " MB )";
    } else {
      w << "on " + dataDev + " = " + std::to_string(dataPages) << "log on " + logDev + " = " + std::to_string(logPages);
    }
    w << "go"
      << "use master"
      << ""
      << "dump transaction " + name + " with NO_LOG"
      << ""
      << "dump transaction " + name + " with TRUNCATE_ONLY"
      << ""
      << "checkpoint"
      << ""
      << "go";
    if (!w.Close()) return 0;
  }
  {
    ScriptWriter w(Format("%s\\%s_drop.sql", scriptDirectory, name));
    if (!w.ok()) return 0;
    w << Format("/*  %s SQL DROP SCRIPT  */", name) << ""
      << "use master"
      << "go"
      << ""
      << "DROP DATABASE " + name << "go"
      << "";
    // On the older servers the devices outlive the database, so they are dropped separately, and
    // only after the DROP DATABASE above has freed them.
    if (old) {
      w << "sp_dropdevice " + logDev + ", DELFILE"
        << "go"
        << "";
      w << "sp_dropdevice " + dataDev + ", DELFILE"
        << "go"
        << "";
    }
    if (!w.Close()) return 0;
  }
  buildScript = buildPath;
  return 1;
}

namespace {

// created: whether the build script made the database, so that a failure
// after it removes only what this run made.
int CreateDatabase(const std::string& dataSource, const std::string& user, const std::string& password,
                   const std::string& databaseName, const std::string& buildScript, const std::string& schemaScript,
                   bool* created) {
  if (!detail::IsDatabaseName(databaseName)) return 0;
  AdminConnection db(dataSource, user, password);
  if (!db.ok()) return 0;
  // Without a build script the database must exist already, and only the schema is loaded into it.
  if (!buildScript.empty()) {
    if (!RunQueryFromFile(buildScript, db.dbc())) return 0;
    if (created) *created = true;
  }
  // The generated build script ends in master, so without this switch the schema's tables would be
  // created there.
  if (!detail::Run(db.dbc(), "use " + databaseName + " ", "")) return 0;
  return RunQueryFromFile(schemaScript, db.dbc()) ? 1 : 0;
}

}  // namespace

int CreateDatabase(const std::string& dataSource, const std::string& user, const std::string& password,
                   const std::string& databaseName, const std::string& buildScript, const std::string& schemaScript) {
  return CreateDatabase(dataSource, user, password, databaseName, buildScript, schemaScript, nullptr);
}

int SetOwner(const std::string& dataSource, const std::string& user, const std::string& password,
             const std::string& owner, const std::string& databaseName) {
  if (!detail::IsDatabaseName(databaseName)) return 0;
  AdminConnection db(dataSource, user, password);
  // Opens a connection of its own, which does not start in the new database, so it has to be
  // selected before the hand-over.
  if (!db.ok() || !detail::Run(db.dbc(), "use " + databaseName + " ", "")) return 0;
  // What the database is made of belongs to the owner role; the account
  // that "owns" it works with its data only.
  return detail::HandOverDatabase(db.dbc(), owner) ? 1 : 0;
}

int AttachDatabase(const AttachDatabaseArgs& a) {
  {
    AdminConnection db(a.dataSource, a.user, a.password);
    if (!db.ok() || !detail::UseMaster(db.dbc())) return 0;
    std::string sql =
        "EXEC sp_attach_db @dbname = N'" + Quoted(a.databaseName) + "', @filename1 = N'" + Quoted(a.firstFile) + "'";
    if (!a.secondFile.empty()) sql += ", @filename2 = N'" + Quoted(a.secondFile) + "'";
    if (!detail::Run(db.dbc(), sql, "")) return 0;
  }
  if (a.setOwner && !SetOwner(a.dataSource, a.user, a.password, DatabaseAccount(), a.databaseName)) return 0;
  return 1;
}

// Leaves the global connection in master. The update that CreateCustomerDatabase runs next names
// its database itself and so does not depend on the current one.
int ConfigureSQL7(const std::string& databaseName) {
  SQLHDBC dbc = detail::OpenGlobal();
  if (!dbc) return 0;
  const std::string name = Quoted(databaseName);
  return detail::Run(dbc, "USE master", "") &&
                 detail::Run(dbc, "EXEC sp_dboption '" + name + "', 'autoclose', 'FALSE'", "") &&
                 detail::Run(dbc, "EXEC sp_dboption '" + name + "', 'autoshrink', 'FALSE'", "")
             ? 1
             : 0;
}

int ExecuteSQLScript(const std::string& dataSource, const std::string& user, const std::string& password,
                     const std::string& scriptPath) {
  AdminConnection db(dataSource, user, password);
  // Starting from master matters for drop scripts: a database cannot be dropped while the session
  // is using it.
  if (!db.ok() || !detail::UseMaster(db.dbc())) return 0;
  return RunQueryFromFile(scriptPath, db.dbc()) ? 1 : 0;
}

// Returns 1 when the database stands, -1 when the run was refused before the customer's folder was
// made, and 0 when a later step failed and the undo has run. The caller gets the folder in
// directory and needs it to register the database.
int BuildCustomerDatabase(const CustomerDatabaseValues& v, std::string& directory) {
  std::string dsn, account, accountPassword;
  GetConnectionAttributes(dsn, account, accountPassword);
  platform::BeginWaitCursor();
  // Ends the wait cursor on each of the returns below.
  struct EndCursor {
    ~EndCursor() { platform::EndWaitCursor(); }
  } endCursor;
  const std::string failed = "Database creation not successful.\n";
  if (!detail::IsDatabaseName(v.name)) {
    shared::Error(failed + "Please contact your system administrator.");
    return -1;
  }
  std::string version;
  if (!GetDBMSVersion(dsn, v.adminUser, v.adminPassword, version)) {
    shared::Error("Unable to Retrieve DBMS Version.\nPlease contact your system administrator.");
    return -1;
  }
  // Only the leading number counts: a version text of 7.00 gives 7.
  const int major = std::atoi(version.c_str());
  int devices[3] = {-1, -1, -1};
  // Asks for two device numbers, the first for the data and the second for the log.
  if (!GetAvailableSQLDevices(dsn, v.adminUser, v.adminPassword, devices, 2)) {
    shared::Error(failed + "Please contact your system administrator.");
    return -1;
  }
  switch (MakeCustomerDirectory(v.serverLocation, v.name, directory)) {
    case CustomerDirectoryOutcome::ShareUnreachable:
      shared::Error(UnreachableShareText(v.serverLocation));
      return -1;
    case CustomerDirectoryOutcome::Exists:
      shared::Error(failed + "Data files exist in directory: " + directory);
      return -1;
    case CustomerDirectoryOutcome::Made:
      break;
  }
  std::string buildScript;
  const std::string scriptDir = Format("%s\\Build", directory);
  // The sizes go in as pages: 20 MB become 10240.
  bool ok = CreateScripts(v.name, devices[0], v.dataMb * 512, devices[1], v.logMb * 512,
                          Format("%s\\Data\\%s\\KIVData", v.dataPath, v.name), scriptDir, buildScript, major) == 1;
  // A failure once the directory exists removes what was made: the
  // database by its drop script, then the directory. A database this run
  // did not create (a name already in use) is never dropped.
  bool created = false;
  // Each step runs only if the one before it succeeded, so the first failure leads straight to the
  // removal below.
  ok = ok && CreateDatabase(dsn, v.adminUser, v.adminPassword, v.name, buildScript,
                            (fs::path(SchemaDirectory()) / "CustomerTemplate.sql").string(), &created) == 1;
  ok = ok && SetOwner(dsn, v.adminUser, v.adminPassword, account, v.name) == 1;
  if (!ok) {
    const std::string dropScript = Format("%s\\%s_drop.sql", scriptDir, v.name);
    // The drop script lies inside the folder, so it has to run before the folder is deleted.
    if (created && fs::exists(platform::ResolvePath(dropScript)))
      ExecuteSQLScript(dsn, v.adminUser, v.adminPassword, dropScript);
    DeleteCustomerDirectory(v.serverLocation, v.name, directory);
    return 0;
  }
  return 1;
}

int DropCustomerDatabaseFiles(const std::string& dataSource, const std::string& user, const std::string& password,
                              const std::string& serverLocation, const std::string& databaseName,
                              const std::string& directory) {
  if (!detail::IsDatabaseName(databaseName)) return 0;
  platform::BeginWaitCursor();
  const int dropped =
      ExecuteSQLScript(dataSource, user, password, Format("%s\\Build\\%s_drop.sql", directory, databaseName));
  // If the drop fails the folder stays, and with it the script needed for another attempt. The
  // return value speaks for the database alone, not for the removal of the folder.
  if (dropped) DeleteCustomerDirectory(serverLocation, databaseName, directory);
  platform::EndWaitCursor();
  return dropped;
}

// Returns an empty text for a usable identifier and otherwise the message to show. The identifier
// is changed to upper case in place, so the caller goes on with the form that was checked.
std::string CheckDatabaseIdentifier(std::string& identifier, int minimum) {
  for (std::size_t i = 0; i < identifier.size() && i < 3; ++i)
    identifier[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(identifier[i])));
  if (identifier.size() != 2) return "DatabaseID must be 2 alphanumeric characters";
  if (!OpenConnection()) return "Problem with Database Connection.";
  const int used = NumRecords("KIVConfig", "tblObjects", "Where BrontelID = '" + Quoted(identifier) + "'");
  CloseConnection();
  // A negative count means that the query failed, which must not pass for an unused identifier.
  if (used < 0) return "Problem with Database Connection.";
  if (used > 0) return "This Database ID has already been used.\nPlease choose a unique ID.";
  char* end = nullptr;
  // The identifier is read as a number in base 36 and must lie above the minimum. With a minimum
  // of 3, 03 is refused and 04 passes; with 9, 09 is refused and 0A, which is 10, passes.
  const long value = std::strtol(identifier.c_str(), &end, 36);
  // strtol alone would accept a sign or a leading blank, so that +5 would pass as 5.
  const bool alphanumeric = std::isalnum(static_cast<unsigned char>(identifier[0])) &&
                            std::isalnum(static_cast<unsigned char>(identifier[1]));
  // The texts are written for the minimums 3 and 9; a caller with another minimum needs a text of
  // its own.
  if (!alphanumeric || *end != '\0' || value <= minimum)
    return minimum == 3 ? "DatabaseID must be 2 alphanumeric\ncharacters greater than '03'."
                        : "DatabaseID must be 2 alphanumeric\ncharacters greater than '09'.";
  return "";
}

}  // namespace ledgerin
