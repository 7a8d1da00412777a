// The upgrade's start. The administrator's password goes to the upgrade as
// an argument of the call, never on a command line or into a file.

#include "ServerUpgrade.h"

#include "common/Shared.h"
#include "platform/core/Exports.h"

namespace serverupgrade {

namespace ui = platform::ui;
using K = ui::ControlKind;

namespace {

// Asks for the database administrator's login and passes it to "UpgradeArrabel", which is looked
// up by name in the library "Lintrove". The template built here feeds the login dialog, whose OnOK
// stores the user and password that RunServerUpgrade then reads. The password must stay in the
// dialog until the upgrade call returns, because the call receives pointers into it.
ui::DialogTemplate LoginTemplate(const std::string& dataSource) {
  return {"Arrabel Server Upgrade",
          0,
          0,
          {{ui::IDC_STATIC, K::Label,
            "The upgrade brings the databases of the server of data source \"" + dataSource +
                "\" to version " ARRABEL_RELEASE ".\nIt changes them with the database server's administrator login."},
           {ui::IDC_STATIC, K::Label, "Administrator UserID:"},
           {IDC_ADMIN_USER, K::Edit},
           {ui::IDC_STATIC, K::Label, "Administrator Password:"},
           {IDC_ADMIN_PASSWORD, K::Edit, "", ui::Password},
           {platform::IDOK, K::DefaultButton, "&OK"},
           {platform::IDCANCEL, K::PushButton, "&Cancel"}}};
}

using UpgradeArrabelProc = int(const char* targetVersion, const char* dataSource, const char* adminUser,
                               const char* adminPassword, const char* scriptFolder, int selectiveMode, int siteType,
                               shared::WindowHandle parent);

}  // namespace

CAdministratorLoginDlg::CAdministratorLoginDlg(const std::string& dataSource, QWidget* parent)
    : Dialog(LoginTemplate(dataSource), parent) {}

void CAdministratorLoginDlg::OnOK() {
  std::string typed = ItemText(IDC_ADMIN_USER);
  user_ = shared::Trim(typed);
  // An empty name after trimming keeps the dialog open, and the password is not taken from its
  // field yet.
  if (user_.empty()) {
    shared::Error("Please enter the database server's administrator login.");
    return;
  }
  password_ = ItemText(IDC_ADMIN_PASSWORD);
  // From here on the dialog's own member holds the password, and the edit field no longer shows or
  // keeps it.
  SetItemText(IDC_ADMIN_PASSWORD, "");
  EndDialog(platform::IDOK);
}

void CAdministratorLoginDlg::Forget() {
  // The characters are overwritten first, since clear() by itself only has to set the length to
  // zero.
  password_.assign(password_.size(), '\0');
  password_.clear();
}

std::string ShippedScriptFolder() {
  return ARRABEL_UPGRADE_SCRIPTS;
}

int RunServerUpgrade(const Options& options, QWidget* parent) {
  CAdministratorLoginDlg login(options.dataSource, parent);
  if (login.DoModal() != platform::IDOK) return -1;
  platform::HMODULE module = platform::LoadLibrary("Lintrove");
  auto* upgrade = module ? platform::GetProcAddressAs<UpgradeArrabelProc>(module, "UpgradeArrabel") : nullptr;
  // A library that does not load and one that lacks the function end alike, with -1. The password
  // has been entered by now, so it is dropped on this path too.
  if (!upgrade) {
    login.Forget();
    shared::Error("The server upgrade is not installed.");
    return -1;
  }
  const std::string folder = options.scriptFolder.empty() ? ShippedScriptFolder() : options.scriptFolder;
  const int result =
      upgrade(ARRABEL_RELEASE, options.dataSource.c_str(), login.User().c_str(), login.Password().c_str(),
              folder.c_str(), options.selective ? 1 : 0, options.siteType, parent);
  login.Forget();
  // Anything but 1 from the upgrade becomes 0, which leaves -1 to mean that the upgrade was never
  // called.
  return result == 1 ? 1 : 0;
}

}  // namespace serverupgrade
