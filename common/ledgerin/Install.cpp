// Installation of the system on its database server: the installation
// directory and its share, the system's database account, the five system
// databases from the system's own schema scripts, the dictionaries, and the
// objects and privilege objects of the configuration database.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Admin.h"
#include "ConfigDatabase.h"
#include "common/Ledgerin.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "platform/core/WaitCursor.h"

namespace fs = std::filesystem;

namespace ledgerin {
namespace {

// Sets up the system on a database server and later adjusts its privilege objects. InstallArrabel
// drives the work: it makes the directories, ensures the database account, has
// InstallArrabelDatabases build and fill the databases, runs the data scripts, records the share
// and registers objects in the configuration database. The order matters, because the build
// scripts go into the new directories and the objects need the finished databases. A step that
// reports failure ends the run with 0, and what earlier steps made stays in place.
// UpgradeUserPrivileges brings an existing installation's privileges in line with its type.
constexpr const char* kSetup = "Arrabel Setup";
constexpr const char* kInstall = "Arrabel Install";

struct SystemDatabase {
  const char* name;
  const char* script;
};
// The order is part of the data: InstallArrabelDatabases matches these rows by index with its
// sizes array and with pairs of device numbers. A row that is moved or added needs the same change
// there.
constexpr SystemDatabase kSystemDatabases[] = {{"KIVConfig", "Config.sql"},
                                               {"KIVProduction", "Production.sql"},
                                               {"KIVSequence", "Sequence.sql"},
                                               {"KIVAnnotation", "Annotation.sql"},
                                               {"KIVStat", "KIVStat.sql"}};

const std::vector<std::string> kProductionSet = {
    "Write Access", "Manufacturing", "Hybridization",  "Create User",  "Create Database", "Create Company",
    "Order KIVs",   "Create KIVs",   "Image Analysis", "Print Labels", "Create Plates",   "Edit Processing"};
const std::vector<std::string> kCommonSet = {"Transfer",           "Create Genes",         "Import Genes",
                                             "Assign Genes",       "Edit Gene Hierarchy",  "Edit Project Hierarchy",
                                             "Site Configuration", "Edit Classifications", "Edit Sequences",
                                             "Element Validation"};

// Ties the wait cursor to a scope, so the early returns in the functions below also end it.
class WaitCursor {
 public:
  WaitCursor() { platform::BeginWaitCursor(); }
  ~WaitCursor() { platform::EndWaitCursor(); }
};

// Returns the user name of the system's own connection attributes, not the administrator's. The
// password is handed out only to a caller that passes a pointer for it.
std::string Account(std::string* password = nullptr) {
  std::string dsn, user, pw;
  GetConnectionAttributes(dsn, user, pw);
  if (password) *password = pw;
  return user;
}

}  // namespace

// Builds the list of privilege names for an installation type. Type 1 gets 12 production names, 4
// of its own and the 10 common ones, 26 in all; type 4 gets 25, without Brontel; type 3 gets 19;
// any other type gets 14. No name occurs twice in a list, which matters because InstallArrabel
// adds an object for each entry without looking for an existing one.
std::vector<std::string> PrivilegeObjectsFor(int type) {
  std::vector<std::string> objects;
  auto add = [&](const std::vector<std::string>& more) { objects.insert(objects.end(), more.begin(), more.end()); };
  switch (type) {
    case 1:
      add(kProductionSet);
      add({"Plate Processing", "Probe Processing", "Create Probes", "Brontel"});
      break;
    case 3:
      add({"Write Access", "Hybridization", "Create User", "Create Database", "Create Company", "Image Analysis",
           "Print Labels", "Probe Processing", "Create Probes"});
      break;
    case 4:
      add(kProductionSet);
      add({"Plate Processing", "Probe Processing", "Create Probes"});
      break;
    default:
      add({"Write Access", "Create User", "Create Database", "Create Company"});
  }
  add(kCommonSet);
  return objects;
}

int CreateShare(const std::string& directory, const std::string& shareName) {
  // There is no network share service here: the share is what the registry
  // records of it. Its readers find it under the Lanman key, and the path
  // layer maps "\\<computer>\<share>" to the directory.
  platform::HKEY key;
  if (platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE,
                               "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Network\\Lanman\\" + shareName, 0,
                               platform::KEY_ALL_ACCESS, &key) != platform::ERROR_SUCCESS)
    return 0;
  // The && chain stops at the first value that cannot be written. The key is closed before the
  // result is tested, so a failure does not leave it open.
  bool ok = platform::RegSetDwordValue(key, "Flags", 0x0102) == platform::ERROR_SUCCESS &&
            platform::RegSetStringValue(key, "Path", directory) == platform::ERROR_SUCCESS &&
            platform::RegSetStringValue(key, "Remark", "") == platform::ERROR_SUCCESS &&
            platform::RegSetDwordValue(key, "Type", 0) == platform::ERROR_SUCCESS;
  platform::RegCloseKey(key);
  if (!ok) return 0;
  if (platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Arrabel Platform\\Path Roots", 0,
                               platform::KEY_ALL_ACCESS, &key) != platform::ERROR_SUCCESS)
    return 0;
  // The value's name is the full share path and its data the directory. With server \\HOST and
  // share Arrabel, the name \\HOST\Arrabel leads to the directory.
  ok = platform::RegSetStringValue(key, (ServerLocation() + "\\" + shareName).c_str(), directory) ==
       platform::ERROR_SUCCESS;
  platform::RegCloseKey(key);
  return ok ? 1 : 0;
}

// Builds the five databases in table order as the administrator, then loads the annotations over
// the system's own connection. It returns 0 at the first step it finds failed and does not remove
// databases that were already built.
int InstallArrabelDatabases(const std::string& dataSource, const std::string& adminUser,
                            const std::string& adminPassword, const std::string& p,
                            const std::string& annotationDirectory, long productionMb, long sequenceMb, long configMb,
                            long annotationMb, long statisticsMb) {
  WaitCursor cursor;
  std::string version;
  if (!GetDBMSVersion(dataSource, adminUser, adminPassword, version)) return 0;
  int devices[10];
  if (!GetAvailableSQLDevices(dataSource, adminUser, adminPassword, devices, 9)) return 0;
  // Same order as kSystemDatabases, which differs from the order of the parameters.
  const long sizes[] = {configMb, productionMb, sequenceMb, annotationMb, statisticsMb};
  const std::string account = Account();
  for (int i = 0; i < 5; ++i) {
    const SystemDatabase& db = kSystemDatabases[i];
    std::string build;
    // Database i takes devices 2i and 2i+1, so the last one (i = 4) uses 8 and 9. The second size
    // is a quarter of the first: 25 MB gives 12800 and 3200. The version text is cut to its
    // leading whole number, so "11.5" is passed as 11.
    if (!CreateScripts(db.name, devices[2 * i], sizes[i] * 512, devices[2 * i + 1], sizes[i] * 512 / 4, p + "\\Config",
                       p + "\\Config\\Build", build, std::atoi(version.c_str())))
      return 0;
    if (!CreateDatabase(dataSource, adminUser, adminPassword, db.name, build,
                        (fs::path(SchemaDirectory()) / db.script).string()))
      return 0;
    // The system's account is named here, not the administrator's. InstallArrabel ensures that
    // account and its owner role before it calls this function.
    SetOwner(dataSource, adminUser, adminPassword, account, db.name);
  }
  // The steps so far signed in as the administrator with explicit arguments. The annotation load
  // works on the connection opened here, so the data source has to be configured first.
  if (!ConfigureConnection(dataSource) || !OpenConnection()) return 0;
  const int loaded = BcpAnnotations({annotationDirectory, "KIVAnnotation", 1});
  CloseConnection();
  // Only a result of exactly 1 counts as loaded. The connection is already closed by then,
  // whatever the result.
  return loaded == 1 ? 1 : 0;
}

int InstallArrabel(const std::string& dataSource, const std::string& adminUser, const std::string& adminPassword,
                   const std::string& p, const std::string& annotationDirectory, long productionMb, long sequenceMb,
                   int installationType) {
  const std::string server = ServerLocation();
  {
    std::error_code ec;
    // The directory is made at the resolved path, while p itself is kept for the scripts, the
    // share and the ArrabelData object.
    const fs::path root = platform::ResolvePath(p);
    fs::create_directories(root, ec);
    // The test is whether the directory is there now, not whether it was just created, so
    // installing into an existing directory works.
    if (!fs::is_directory(root)) {
      char text[1200];
      std::snprintf(text, sizeof text, "Unable to create Arrabel Directory %s", p.c_str());
      shared::Error(text, kSetup);
      return 0;
    }
    // CreateScripts is later given Config and Config\Build under p, so both are made before the
    // databases are built.
    for (const char* sub : {"Config", "Data", "Config/Build"}) fs::create_directories(root / sub, ec);
  }
  {
    // The block limits this connection to the account step: it is destroyed before the databases
    // are built.
    detail::AdminConnection db(dataSource, adminUser, adminPassword);
    if (db.ok()) {
      std::string password;
      const std::string account = Account(&password);
      // The account may exist already: it is looked for first and then left
      // as it is. The outcome is not looked at (the databases' hand-over
      // below fails without the roles).
      detail::EnsureAccount(db.dbc(), account, password);
    }
  }
  // The last three sizes are fixed: 25 MB for the configuration, 100 MB for the annotations and 50
  // MB for the statistics database.
  if (!InstallArrabelDatabases(dataSource, adminUser, adminPassword, p, annotationDirectory, productionMb, sequenceMb,
                               25, 100, 50)) {
    shared::Error("Unable to create Arrabel Databases. Aborting Setup.", kSetup);
    return 0;
  }
  const fs::path schema = SchemaDirectory();
  // The data scripts fill databases that the previous step built, so they cannot run earlier.
  if (!ExecuteSQLScript(dataSource, adminUser, adminPassword, (schema / "KIVProductionData.sql").string())) {
    shared::Error("Unable to update the database with KIV Production data.", kInstall);
    return 0;
  }
  if (!ExecuteSQLScript(dataSource, adminUser, adminPassword, (schema / "KIVStatData.sql").string())) {
    shared::Error("Unable to update the database with KIV Statistics data.", kInstall);
    return 0;
  }
  if (!CreateShare(p, "Arrabel")) {
    shared::Error("Unable to create Arrabel share.\nPlease verify that File sharing\nis enabled on this machine.",
                  kInstall);
    return 0;
  }
  // InstallArrabelDatabases closed its connection before returning, so the object calls below need
  // a new one.
  if (!ConfigureConnection(dataSource) || !OpenConnection()) return 0;
  AddObject("ArrabelServer", 0, "XX", server, "Arrabel", "2.6.0");
  AddObject("ArrabelData", 0, "XX", p, "Arrabel", "2.6.0");
  for (const char* name : {"KIVConfig", "KIVProduction", "KIVAnnotation", "KIVSequence", "KIVStat"}) {
    // Declared inside the loop, so each database starts with an empty version and cannot inherit
    // the one before it.
    std::string version;
    GetDatabaseVersion(name, version);
    AddObject(name, 0, "XX", server + "\\Arrabel\\Config", "Arrabel", version);
  }
  for (const std::string& name : PrivilegeObjectsFor(installationType)) {
    const long id = AddObject(name, 2, "XX", "", "Arrabel", "");
    // A privilege is attached only to an object that received a positive id.
    if (id > 0) AddPrivilege(1, id);
  }
  CloseConnection();
  return 1;
}

// Removes retired privilege objects, then adds the ones the type should have and lacks. A repeated
// run finds nothing more to do, because both steps look the object up first. The wanted names are
// listed here apart from PrivilegeObjectsFor, so a privilege meant for both new and upgraded
// installations has to be entered in both places.
int UpgradeUserPrivileges(int type) {
  if (!OpenConnection()) return 1;
  std::vector<std::string> retired = {
      "Billing",         "Preferences",     "View Plate Processing", "View Probe Processing",
      "View Processing", "Generate Bulkrow"};
  // Brontel belongs to type 1 alone, as in PrivilegeObjectsFor, so the other types lose it.
  if (type != 1) retired.push_back("Brontel");
  for (const std::string& name : retired) {
    const long id = PrivilegeObject(1, name);
    if (id > 0) RemoveObject(id);
  }
  std::vector<std::string> wanted = {"Write Access",   "Create User",         "Create Database",
                                     "Transfer",       "Create Genes",        "Import Genes",
                                     "Assign Genes",   "Edit Gene Hierarchy", "Edit Project Hierarchy",
                                     "Create Company", "Site Configuration",  "Edit Classifications",
                                     "Edit Sequences", "Element Validation"};
  // The base list has 14 names. Type 3 gets these 5 more and ends with 19; types 1 and 4 also get
  // the next 5 and end with 24.
  if (type == 1 || type == 3 || type == 4)
    wanted.insert(wanted.end(),
                  {"Image Analysis", "Print Labels", "Create Probes", "Probe Processing", "Hybridization"});
  if (type == 1 || type == 4)
    wanted.insert(wanted.end(), {"Order KIVs", "Create KIVs", "Create Plates", "Plate Processing", "Manufacturing"});
  for (const std::string& name : wanted) {
    // Any nonzero answer skips the name, a negative one included, so an object is added only when
    // the look-up returns exactly 0.
    if (PrivilegeObject(1, name) != 0) continue;
    const long id = AddObject(name, 2, "XX", "", "Arrabel", "");
    if (id > 0) AddPrivilege(1, id);
  }
  CloseConnection();
  return 1;
}

int StartServices() {
  WaitCursor cursor;
  // The private cluster has no start type to set: it starts when asked.
  if (!StartRemoteService("", "MSSQLServer", 0, nullptr)) {
    shared::Error("Unable to Start SQL Service.  Aborting Setup.", kSetup);
    return 0;
  }
  // Holds the caller for one second after the service start succeeded.
  sleep(1);
  return 1;
}

}  // namespace ledgerin
