// Sets up the sample installation on this machine: the client's registry
// values, the set-up location, the class registrations of the connect
// object and the main program, the sample customer database's entry and
// folders, and a first user who holds what the administrator holds: every
// named privilege of the fullest installation and the sample database, so
// that every window is open to the first person at the machine. The first
// user's password comes from the environment (ARRABEL_FIRST_USER_PASSWORD);
// nothing is built in.
//
//   ArrabelSetup <data source> [login]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/Ledgerin.h"
#include "mainprogram/Startup.h"
#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"
#include "platform/core/Registry.h"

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

// The named privileges of the fullest installation (type 1, the maker's
// laboratory): those that do not exist yet are made, as the installation
// makes them, and the user is granted each one not held yet.
void GrantAdministratorPrivileges(long userId) {
  for (const std::string& name : ledgerin::PrivilegeObjectsFor(1)) {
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: ArrabelSetup <data source> [login]");
  const std::string dataSource = argv[1];
  const std::string login = argc > 2 ? argv[2] : "admin";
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
      !SetupValue("ClientPath", bin.string() + "/")) {
    return Fail("cannot write the registry");
  }

  // The in-process servers whose classes callers create by name; each
  // writes its own class entries.
  using RegisterFn = std::int32_t();
  static const struct {
    const char* library;
    const char* what;
  } kServers[] = {
      {"Tarnwell", "the connect object"},       {"Labelwright", "the label printer objects"},
      {"Ticketry", "the job tickets"},          {"Stovrel", "the order-service objects"},
      {"Marrowen", "the slide status objects"}, {"Receiving", "the receiving stand-ins"},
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
  std::string companyName;
  int companyId = 0;
  long userId = 0;
  if (password && *password) {
    int logon = ledgerin::Logon(login, password, companyName, &companyId);
    if (logon >= 1) {
      userId = logon;
    } else if (logon == -1) {
      // The first company, or a new one when there is none.
      std::string name;
      long company = 0, next = 0;
      if (ledgerin::GetAllCompanies(name, &company) == 1) {
        while (ledgerin::GetAllCompanies(name, &next) == 1) {
        }
      }
      if (company <= 0) {
        ledgerin::CompanyInfo info;
        info.name = "Sample Laboratory";
        company = ledgerin::AddCompany(info);
      }
      userId = ledgerin::AddUser(login, "Sample", "User", "", "", "", "", "", password, company);
      if (userId <= 0) rc = Fail("cannot add the first user");
    } else {
      std::fprintf(stderr, "ArrabelSetup: user %s exists with another password; left as it is\n", login.c_str());
    }
  } else {
    std::fprintf(stderr, "ArrabelSetup: ARRABEL_FIRST_USER_PASSWORD not set; no user added\n");
  }

  // The sample customer database, granted to the first user as default.
  const std::filesystem::path data = root / "data" / "Cust01";
  for (const char* sub : {"Analysis", "Export", "Fab", "Scan"}) std::filesystem::create_directories(data / sub);
  long db = ledgerin::GetObjectID("Cust01");
  if (db == 0) db = ledgerin::AddObject("Cust01", 1, "01", data.string(), "ArrabelSetup", ARRABEL_RELEASE);
  if (db > 0 && userId > 0) {
    if (ledgerin::VerifyPrivilege(userId, "Cust01") != 1) ledgerin::AddPrivilege(userId, db);
    ledgerin::SetDefaultDB(static_cast<int>(userId), static_cast<int>(db));
  }
  if (userId > 0) GrantAdministratorPrivileges(userId);
  ledgerin::CloseConnection();
  return rc;
}
