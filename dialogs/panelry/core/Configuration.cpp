/*
 * Holds the library's single configuration and the exported entries through which the host sets it
 * up and controls open dialogs. ConfigureDialogs has to run first: it fills the configuration,
 * then passes the frame callbacks and login data on to the dialog manager and the open calls.
 * Other code reads the result through Config(). RunEntry is the gate for launching a dialog, and
 * refuses when a required configuration or privilege is missing.
 */
#include <QMdiArea>
#include <QWidget>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/OpenCalls.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "platform/core/Exports.h"
#include "platform/core/Odbc.h"
#include "platform/core/Registry.h"
#include "platform/core/WaitCursor.h"

namespace panelry {
namespace {

constexpr size_t kValueLength = 259;
constexpr const char* kSetupKey = "SOFTWARE\\Brontel\\Arrabel\\Setup";

// Changed only by ConfigureDialogs and EstablishCallback; code outside gets it as const.
Configuration config;

// A null from the host becomes an empty string, and longer text is cut to kValueLength characters.
std::string Cut(const char* text) {
  std::string s = text ? text : "";
  if (s.size() > kValueLength) s.resize(kValueLength);
  return s;
}

// A ScanPath in the registry takes the place of the root directory. The database name is joined to
// it without a separator, so "D:\Data\" and "Lab" give "D:\Data\Lab\SCAN\". Without a ScanPath,
// root "C:\App" gives "C:\App\SCAN\", with no database name.
std::string ScanDirectory(const std::string& rootDir, const std::string& database) {
  std::string scanPath;
  platform::HKEY key;
  std::string dir = rootDir;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kSetupKey, 0, platform::KEY_READ, &key) ==
          platform::ERROR_SUCCESS &&
      platform::RegQueryStringValue(key, "ScanPath", &scanPath) == platform::ERROR_SUCCESS) {
    std::string expanded = platform::ExpandEnvironmentStrings(scanPath.substr(0, kValueLength - 1));
    if (!expanded.empty()) dir = expanded.substr(0, kValueLength + 1) + database;
  }
  return dir + "\\SCAN\\";
}

// The last argument is the export's ordinal; callers may bind by it, so name and number both have
// to stay as they are.
platform::ExportRegistration configureDialogs("Panelry", "ConfigureDialogs", platform::Guarded<&ConfigureDialogs>, 10);
platform::ExportRegistration killOpenDialogs("Panelry", "KillOpenDialogs", platform::Guarded<&KillOpenDialogs>, 33);
platform::ExportRegistration resetOpenDialogs("Panelry", "ResetOpenDialogs", platform::Guarded<&ResetOpenDialogs>, 60);
platform::ExportRegistration getOpenDlgCount("Panelry", "GetOpenDlgCount", platform::Guarded<&GetOpenDlgCount>, 34);
platform::ExportRegistration establishCallback("Panelry", "EstablishCallback", platform::Guarded<&EstablishCallback>,
                                               24);

// Whether the configured user holds the privilege; says so when not.
bool HoldsPrivilege(const char* privilege) {
  int held = 0;
  {
    // The inner block ends the use of the global connection before the message box below waits for
    // the user.
    ledgerin::GlobalConnectionUse global;
    held = ledgerin::VerifyPrivilege(config.userId, privilege);
  }
  if (held != 1)
    shared::Info(std::string("This user doesn't have the Required Privilege \"") + privilege + "\".",
                 "Arrabel Dialogs");
  return held == 1;
}

}  // namespace

const Configuration& Config() {
  return config;
}

// Checks run in order: configuration, privilege, parent, launch. With returnsResult false the
// launch's own value is dropped, and 1 just says that it ran; 0 then means a refusal or an
// exception.
int RunEntry(const EntryOptions& options, QWidget* parent, int (*launch)(QWidget* parent, void* context), void* context,
             bool returnsResult) {
  try {
    if (options.checksConfiguration && !config.configured) {
      shared::Info("Database Connection Information Not Set. Use ConfigureDialogs().", "Arrabel Dialogs");
      return 0;
    }
    if (options.privilege && !HoldsPrivilege(options.privilege)) return 0;
    // The fallback can itself be null, if the main window had no MDI area.
    if (options.defaultParent && !parent) parent = config.mdiClient;
    int result = 0;
    if (options.showsWaitCursor) {
      // Lives until the end of this block, so the wait cursor covers the launch alone.
      platform::WaitCursor wait;
      result = launch(parent, context);
    } else {
      result = launch(parent, context);
    }
    return returnsResult ? result : 1;
  } catch (...) {
    return 0;
  }
}

}  // namespace panelry

extern "C" int ConfigureDialogs(const char* database, const char* customerId, const char* rootDir,
                                const char* dataSource, long companyId, long userId, QWidget* mainWindow,
                                platform::ui::NewFrameProc* newFrame, platform::ui::DestroyFrameProc* destroyFrame,
                                platform::ui::SetChildProc* setChild, platform::ui::SetIconProc* setIcon) {
  using panelry::config;
  // Exceptions must not leave an extern "C" function that the host calls.
  try {
    config.database = panelry::Cut(database);
    config.customerId = panelry::Cut(customerId);
    config.rootDir = panelry::Cut(rootDir);
    config.dataSource = panelry::Cut(dataSource);
    config.companyId = companyId;
    config.userId = userId;
    // Needs rootDir and database, so it follows their assignments.
    config.scanDir = panelry::ScanDirectory(config.rootDir, config.database);
    // The dialog libraries connect with the installation's database account.
    std::string dsn, password;
    // Fills in the user and password from which the connect string and both logins below are made.
    ledgerin::GetConnectionAttributes(dsn, config.user, password);
    config.connect = platform::odbc::DataSourceConnectString(config.dataSource, config.user, password);
    config.mdiClient = mainWindow ? mainWindow->findChild<QMdiArea*>() : nullptr;
    // From here on RunEntry lets dialogs start; the connect string and parent window they use are
    // already set.
    config.configured = true;
    hostrel::InitDialogManager(newFrame, destroyFrame, setChild, setIcon);
    panelry::open_calls::SetLoginInfo(config.dataSource, config.database, config.user, password, config.rootDir);
    hostrel::SetGlobalConnection(config.dataSource, config.user, password);
    std::string clientDir;
    shared::GetRegValue(platform::HKEY_LOCAL_MACHINE, panelry::kSetupKey, "ClientPath", clientDir);
    config.clientDir = clientDir;
  } catch (...) {
  }
  // Also returned after an exception; RunEntry goes by config.configured, not by this value.
  return 1;
}

extern "C" int KillOpenDialogs() {
  hostrel::KillOpenDlgs();
  return 1;
}

extern "C" int ResetOpenDialogs() {
  hostrel::ResetOpenDlgs();
  return 1;
}

extern "C" int GetOpenDlgCount() {
  return hostrel::CtrlDlg(hostrel::CtrlCountDialogs, 0, "");
}

extern "C" int EstablishCallback(long* callback) {
  // The callback is kept as a number and not called here; a null pointer clears it.
  panelry::config.hostCallback = callback ? *callback : 0;
  return 1;
}
