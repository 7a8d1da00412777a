// Sets up the sample installation on this machine: the client's registry
// values, the set-up location, the class registrations of the connect
// object and the main program, the server's entries and folders (first, as
// the installation adds them: the database windows read the server's
// location from the first object), the entries and folders of the sample
// customer database and of the array store's database (customer "02",
// which the order windows draw arrays from), both at the database version
// of this release (the one its transfer packages state), a first user who holds what
// the administrator holds: every named privilege of the fullest
// installation and the sample database, so that every window is open to
// the first person at the machine, and a second user of a partner company
// who may only scan, analyse and print labels in the sample database. The
// passwords come from the environment (ARRABEL_FIRST_USER_PASSWORD,
// ARRABEL_SECOND_USER_PASSWORD); nothing is built in. Last, with
// --sample-scans (given by scripts/run only when it has just loaded the
// sample contents, so that a laboratory's own slides never get made-up
// scans), the sample's scanned slides get their recordings (made by
// SampleScans) and those with an analysis date are analysed by the analysis
// program, so that their elements and figures are real.
//
//   ArrabelSetup <data source> [login] [--sample-scans]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "mainprogram/Startup.h"
#include "platform/core/Exports.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "platform/core/Profile.h"
#include "platform/core/Registry.h"
#include "transfer/transfer/DataFile.h"

namespace {

constexpr const char* kVersion = "2.6";
constexpr const char* kBuild = "1";

bool SetupValue(const char* name, const std::string& value) {
  platform::HKEY key;
  if (platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0,
                               platform::KEY_ALL_ACCESS, &key) != platform::ERROR_SUCCESS) {
    return false;
  }
  return platform::RegSetStringValue(key, name, value) == platform::ERROR_SUCCESS;
}

// A set-up value written only when the machine has none.
bool DefaultSetupValue(const char* name, const std::string& value) {
  platform::HKEY key;
  std::string held;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0, platform::KEY_READ,
                             &key) == platform::ERROR_SUCCESS) {
    platform::RegQueryStringValue(key, name, &held);
    platform::RegCloseKey(key);
  }
  return !held.empty() || SetupValue(name, value);
}

// The user is granted each named privilege not held yet; those that do not
// exist yet are made, as the installation makes them.
void GrantPrivileges(long userId, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (ledgerin::VerifyPrivilege(userId, name) == 1) continue;
    long id = ledgerin::GetObjectID(name);
    if (id == 0) id = ledgerin::AddObject(name, 2, "XX", "", "Arrabel", "");
    if (id > 0) ledgerin::AddPrivilege(userId, id);
  }
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "ArrabelSetup: %s\n", why.c_str());
  return 1;
}

bool Failed(const std::string& why) {
  Fail(why);
  return false;
}

// The id of the company of that name, made when there is none.
long CompanyNamed(const std::string& wanted) {
  std::string name;
  long id = 0, found = 0;
  while (ledgerin::GetAllCompanies(name, &id) == 1)
    if (found == 0 && name == wanted) found = id;
  if (found > 0) return found;
  ledgerin::CompanyInfo info;
  info.name = wanted;
  return ledgerin::AddCompany(info);
}

// The user of that login: logged on with the password when it exists, made
// in the company otherwise; 0 for a login kept with another password, -1
// when the user cannot be made (both said).
long SetUpUser(const std::string& login, const char* password, const char* firstName, const char* lastName,
               const std::string& companyName) {
  std::string company;
  int companyId = 0;
  const int logon = ledgerin::Logon(login, password, company, &companyId);
  if (logon >= 1) return logon;
  if (logon == 0) {
    std::fprintf(stderr, "ArrabelSetup: user %s exists with another password; left as it is\n", login.c_str());
    return 0;
  }
  const long companyOfUser = companyName.empty() ? 0 : CompanyNamed(companyName);
  const long id = companyOfUser > 0
                      ? ledgerin::AddUser(login, firstName, lastName, "", "", "", "", "", password, companyOfUser)
                      : 0;
  if (id <= 0) Fail("cannot add the user " + login);
  return id > 0 ? id : -1;
}

// The database version of this release: the one its transfer packages
// state, which a database must be at to take them.
constexpr const char* kDatabaseVersion = transfer::kPackageDatabaseVersion;

// Dotted versions compared number by number ("2.10.0" after "2.9.1").
bool OlderThan(const std::string& version, const std::string& than) {
  std::size_t a = 0, b = 0;
  while (a < version.size() || b < than.size()) {
    const long x = std::strtol(version.c_str() + a, nullptr, 10), y = std::strtol(than.c_str() + b, nullptr, 10);
    if (x != y) return x < y;
    a = version.find('.', a);
    b = than.find('.', b);
    a = a == std::string::npos ? version.size() : a + 1;
    b = b == std::string::npos ? than.size() : b + 1;
  }
  return false;
}

// The customer database's mark brought up to this release's version (its
// tables are those of the release; the template marks the version before)
// and its entry saying so; a database at that version or later is left as
// it is. False after a message.
bool AtReleaseVersion(long db, const char* name) {
  std::string version;
  if (ledgerin::GetDatabaseVersion(name, version) != 1)
    return Failed(std::string("cannot read the version of ") + name);
  if (OlderThan(version, kDatabaseVersion) &&
      ledgerin::ExecuteQuery(
          shared::FormatSQL(std::string("UPDATE &1.tblDBInfo SET Version = '") + kDatabaseVersion + "'", name)) != 1)
    return Failed(std::string("cannot bring ") + name + " to version " + kDatabaseVersion);
  ledgerin::DatabaseInfo info;
  if (ledgerin::GetDatabaseInfo(db, info) == 1 && OlderThan(info.version, kDatabaseVersion) &&
      ledgerin::UpdateDatabaseInfo(db, kDatabaseVersion, info.notes) != 1)
    return Failed(std::string("cannot record the version of ") + name);
  return true;
}

// A customer database's entry (made when missing) and folders, at this
// release's version; its id, 0 or less when it cannot be made.
long CustomerDatabase(const std::filesystem::path& root, const char* name, const char* brontelId) {
  const std::filesystem::path data = root / "data" / name;
  // Every folder the windows and exports write below the database's folder.
  for (const char* sub : {"Analysis", "Export", "Fab", "QC", "Scan", "Transfer"})
    std::filesystem::create_directories(data / sub);
  long db = ledgerin::GetObjectID(name);
  if (db == 0) db = ledgerin::AddObject(name, 1, brontelId, data.string(), "ArrabelSetup", kDatabaseVersion);
  if (db > 0 && !AtReleaseVersion(db, name)) return 0;
  return db;
}

int RunProgram(const std::vector<std::string>& argv) {
  platform::ProcessOptions options;
  options.shown = false;
  platform::Process process = platform::Process::Start(argv, options);
  if (!process) return -1;
  process.Wait();
  int code = -1;
  return process.GetExitCode(&code) ? code : -1;
}

struct SampleSlide {
  std::string id, barcode, batchId, batchBarcode, layout[4], elements;
  bool analysed = false;
};

// The scanned slides of the sample database with their batch's layout
// (subarrays across and down, elements across and down), the plates of
// each batch in print order; false when they cannot be read.
bool ReadSampleSlides(shared::CDatabase& db, std::vector<SampleSlide>& slides) {
  shared::CRecordset rs(&db);
  if (shared::OpenRs(
          rs, shared::FormatSQL("SELECT k.NumericID, k.Barcode, b.NumericID, b.Barcode, b.TipCols * b.ColsOfArrays, "
                                "b.TipRows * b.RowsOfArrays, b.ColsPerArray, b.RowsPerArray, "
                                "CASE WHEN k.AnalyzeDate IS NULL THEN 0 ELSE 1 END, "
                                "(SELECT count(*) FROM &1.tblElement e WHERE e.KivID = k.NumericID) "
                                "FROM &1.tblKIV k, &1.tblBatch b WHERE b.NumericID = k.BatchID AND k.ScanDate IS NOT "
                                "NULL ORDER BY k.NumericID",
                                "Cust01")) != 1)
    return false;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string v[10];
    for (short i = 0; i < 10; ++i)
      if (!rs.GetFieldValue(i, v[i])) return false;
    SampleSlide slide{v[0], v[1], v[2], v[3], {v[4], v[5], v[6], v[7]}, v[9], v[8] == "1"};
    slides.push_back(slide);
  }
  shared::CloseRs(rs);
  return true;
}

bool ReadBatchPlates(shared::CDatabase& db, const std::string& batchId, std::vector<std::string>& plates) {
  shared::CRecordset rs(&db);
  if (shared::OpenRs(rs, shared::FormatSQL("SELECT p.Barcode FROM &1.tblBatchDtls d, &1.tblPlate p WHERE p.NumericID "
                                           "= d.PlateID AND d.BatchID = " +
                                               batchId + " ORDER BY d.PlateIndex",
                                           "Cust01")) != 1)
    return false;
  for (std::string barcode; !rs.IsEOF(); rs.MoveNext()) {
    if (!rs.GetFieldValue(static_cast<short>(0), barcode)) return false;
    plates.push_back(barcode);
  }
  shared::CloseRs(rs);
  return !plates.empty();
}

// Recordings for each scanned slide that has none in the sample database's
// scan folder (existing scans are never replaced), and an analysis of each
// slide with an analysis date and no elements yet; false after a message.
bool AnalyseSampleSlides(const std::filesystem::path& bin, const std::filesystem::path& data,
                         const std::string& dataSource) {
  std::string dsn, user, password;
  ledgerin::GetConnectionAttributes(dsn, user, password);
  shared::CDatabase db;
  if (!shared::OpenDb(db, platform::odbc::DataSourceConnectString(dataSource, user, password)))
    return Failed("cannot read the sample slides");
  std::vector<SampleSlide> slides;
  bool ok = ReadSampleSlides(db, slides) || Failed("cannot read the sample slides");
  // The analysis program runs unattended; it needs no screen.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string scans = (data / "Scan").string() + "/";
  for (std::size_t i = 0; ok && i < slides.size(); ++i) {
    const SampleSlide& s = slides[i];
    std::error_code ec;
    if (!std::filesystem::exists(data / "Scan" / (s.barcode + "_1.tif"), ec) ||
        !std::filesystem::exists(data / "Scan" / (s.barcode + "_2.tif"), ec)) {
      std::vector<std::string> plates;
      if (!ReadBatchPlates(db, s.batchId, plates)) {
        ok = Failed("cannot read the plates of batch " + s.batchBarcode);
        break;
      }
      std::vector<std::string> argv{(bin / "SampleScans").string(),
                                    data.string(),
                                    s.barcode,
                                    s.batchBarcode,
                                    s.layout[0],
                                    s.layout[1],
                                    s.layout[2],
                                    s.layout[3],
                                    s.id};
      argv.insert(argv.end(), plates.begin(), plates.end());
      if (RunProgram(argv) != 0) {
        ok = Failed("cannot make the scans of slide " + s.barcode);
        break;
      }
      std::printf("Arrabel: scans of sample slide %s made in %s\n", s.barcode.c_str(), scans.c_str());
    }
    if (!s.analysed || s.elements != "0") continue;
    std::printf("Arrabel: analysing sample slide %s\n", s.barcode.c_str());
    std::fflush(stdout);
    const int code = RunProgram({(bin / "Duroviv").string(),
                                 "-RootDir",
                                 data.string() + "/",
                                 "-ScanDir",
                                 scans,
                                 "-Kiv",
                                 s.barcode,
                                 "-Batch",
                                 s.batchBarcode,
                                 "-DataSource",
                                 dataSource,
                                 "-DataBase",
                                 "Cust01",
                                 "-KivId",
                                 s.id,
                                 "-AryHorz",
                                 s.layout[0],
                                 "-AryVert",
                                 s.layout[1],
                                 "-ElmHorz",
                                 s.layout[2],
                                 "-ElmVert",
                                 s.layout[3],
                                 "-Mode",
                                 "1"});
    if (code != 0)
      ok = Failed("the analysis of slide " + s.barcode + " failed (" + std::to_string(code) + "); see " +
                  (platform::ArrabelRoot() / "log" / "duroviv.log").string());
  }
  shared::CloseDb(db);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  bool sampleScans = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--sample-scans") sampleScans = true;
    else positional.push_back(argv[i]);
  }
  if (positional.empty() || positional.size() > 2)
    return Fail("usage: ArrabelSetup <data source> [login] [--sample-scans]");
  const std::string dataSource = positional[0];
  const std::string login = positional.size() > 1 ? positional[1] : "admin";
  const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const std::filesystem::path root = platform::ArrabelRoot();

  // The set-up location: private to this user, so nobody else can put a
  // set-up program there.
  const std::filesystem::path setup = root / "setup";
  std::filesystem::create_directories(setup);
  std::filesystem::permissions(setup, std::filesystem::perms::owner_all);
  const std::string ini = (setup / "Setup.ini").string();
  platform::WritePrivateProfileString("Auto", "Version", kVersion, ini);
  platform::WritePrivateProfileString("Auto", "Build", kBuild, ini);
  if (!SetupValue("SetupPath", setup.string()) || !SetupValue("Version", kVersion) || !SetupValue("Build", kBuild) ||
      !SetupValue("ClientPath", bin.string() + "/") ||
      // The storage location of this machine: where the sample's arrays lie.
      !DefaultSetupValue("Location", "Slide cabinet")) {
    return Fail("cannot write the registry");
  }

  // The in-process servers whose classes callers create by name; each
  // writes its own class entries.
  using RegisterFn = std::int32_t();
  static const struct {
    const char* library;
    const char* what;
  } kServers[] = {
      {"Tarnwell", "the connect object"},        {"Labelwright", "the label printer objects"},
      {"Ticketry", "the job tickets"},           {"Stovrel", "the order-service objects"},
      {"Marrowen", "the slide status objects"},  {"Receiving", "the receiving stand-ins"},
      {"Porticle", "the import/export objects"}, {"Transfer", "the transfer request stand-in"},
  };
  for (const auto& server : kServers) {
    platform::HMODULE module = platform::LoadLibrary(server.library);
    auto* registerServer = module ? platform::GetProcAddressAs<RegisterFn>(module, "DllRegisterServer") : nullptr;
    if (!registerServer || registerServer() != 0) return Fail(std::string("cannot register ") + server.what);
  }
  if (tessaly::RegisterApplicationClass((bin / "Tessaly").string()) != 0) {
    return Fail("cannot register the main program");
  }

  const char* password = std::getenv("ARRABEL_FIRST_USER_PASSWORD");
  if (ledgerin::ConfigureConnection(dataSource) != 1 || ledgerin::OpenConnection() != 1) {
    return Fail("cannot connect to " + dataSource);
  }
  int rc = 0;
  long userId = 0;
  if (password && *password) {
    // The first company, or a new one when there is none.
    std::string firstCompany;
    long company = 0, next = 0;
    if (ledgerin::GetAllCompanies(firstCompany, &company) == 1) {
      while (ledgerin::GetAllCompanies(firstCompany, &next) == 1) {
      }
    }
    std::string companyName = "Sample Laboratory";
    if (company > 0) {
      ledgerin::CompanyInfo info;
      if (ledgerin::GetCompanyInfo(company, info) == 1) companyName = info.name;
    }
    userId = SetUpUser(login, password, "Sample", "User", companyName);
    if (userId < 0) rc = 1;
  } else {
    std::fprintf(stderr, "ArrabelSetup: ARRABEL_FIRST_USER_PASSWORD not set; no user added\n");
  }

  // The server's path, below which the job tickets and the arrayer find
  // their templates and queues: this machine's root; and the server's data
  // folder, its share "Arrabel", below which new customer databases get
  // their folders. The installation adds them as its first two objects,
  // where the database windows look for them.
  if (ledgerin::GetObjectID("ArrabelServer") == 0 &&
      ledgerin::AddObject("ArrabelServer", 0, "XX", root.string(), "ArrabelSetup", ARRABEL_RELEASE) <= 0)
    rc = Fail("cannot add the server's path");
  if (ledgerin::GetObjectID("ArrabelData") == 0 &&
      ledgerin::AddObject("ArrabelData", 0, "XX", (root / "Arrabel").string(), "ArrabelSetup", ARRABEL_RELEASE) <= 0)
    rc = Fail("cannot add the server's data folder");
  // The folders below this machine's server path: its share with the data
  // folder of new customer databases, the arrayer's queue that the batches
  // dialog writes to and the job tickets' templates; a server elsewhere
  // keeps its own.
  if (platform::MapPath(ledgerin::GetPathToServer()) == root) {
    for (const char* sub : {"Arrabel/Data", "Arrabel/Automation/Arrayer/ReadyToArray", "Arrabel/Templates"})
      std::filesystem::create_directories(root / sub);
  }

  // The sample customer database, granted to the first user as default,
  // and the array store's database, which the first user holds too.
  const std::filesystem::path data = root / "data" / "Cust01";
  const long db = CustomerDatabase(root, "Cust01", "01");
  if (db <= 0) rc = Fail("cannot add the sample database");
  const long store = CustomerDatabase(root, "KIVStore", "02");
  if (store <= 0) rc = Fail("cannot add the array store's database");
  if (userId > 0) {
    if (db > 0) GrantPrivileges(userId, {"Cust01"});
    if (store > 0) GrantPrivileges(userId, {"KIVStore"});
    if (db > 0) ledgerin::SetDefaultDB(static_cast<int>(userId), static_cast<int>(db));
  }
  if (userId > 0) GrantPrivileges(userId, ledgerin::PrivilegeObjectsFor(1));

  // The second user: the sample database and the imaging steps only.
  const char* secondPassword = std::getenv("ARRABEL_SECOND_USER_PASSWORD");
  const char* secondLogin = std::getenv("ARRABEL_SECOND_USER");
  if (secondPassword && *secondPassword) {
    const long second = SetUpUser(secondLogin && *secondLogin ? secondLogin : "technician", secondPassword, "Sample",
                                  "Technician", "Partner Clinic");
    if (second > 0 && db > 0) {
      GrantPrivileges(second, {"Cust01", "Image Analysis", "Print Labels"});
      ledgerin::SetDefaultDB(static_cast<int>(second), static_cast<int>(db));
    } else if (second < 0 || db <= 0) {
      rc = 1;
    }
  }

  if (sampleScans && !AnalyseSampleSlides(bin, data, dataSource)) rc = 1;
  ledgerin::CloseConnection();
  return rc;
}
