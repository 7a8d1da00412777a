#pragma once
// The Arrabel Server Upgrade Utility: the installation's start of the server
// upgrade. It asks for the database server's administrator login and hands
// it, with this release's version, the data source and the script folder
// that this build ships, to UpgradeArrabel of the upgrade library, loaded by
// name as the installation loads it.

#include <string>

#include "platform/ui/Dialog.h"

namespace serverupgrade {

enum LoginControl : int {
  IDC_ADMIN_USER = 1025,
  IDC_ADMIN_PASSWORD = 1026,
};

struct Options {
  std::string dataSource = "Arrabel";
  std::string scriptFolder;  // empty: the folder this build ships
  bool selective = false;
  // The kind of installation whose named privileges the upgrade keeps: the
  // set-up makes the fullest one.
  int siteType = 1;
};

// The prompt for the server administrator's login; the password is kept
// only until the upgrade has been handed it.
class CAdministratorLoginDlg : public platform::ui::Dialog {
 public:
  explicit CAdministratorLoginDlg(const std::string& dataSource, QWidget* parent = nullptr);
  const std::string& User() const { return user_; }
  const std::string& Password() const { return password_; }
  void Forget();

 protected:
  void OnOK() override;

 private:
  std::string user_, password_;
};

// The folder of the upgrade and data-update scripts and the annotation
// dictionaries of this release.
std::string ShippedScriptFolder();

// 1 when the upgrade ended with every database at this release's version;
// 0 when some database failed or the upgrade was cancelled; -1 when no login
// was given or the upgrade library is not installed.
int RunServerUpgrade(const Options& options, QWidget* parent = nullptr);

}  // namespace serverupgrade
