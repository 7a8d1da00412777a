/*
 * Takes the user through logon, a password change when the password has expired, and the download,
 * and registers that sequence as an export. The dialogs of one call share a single proxy object,
 * so credentials entered for one serve the next. Cancelling the logon or the change ends the call
 * with IDCANCEL; otherwise the download dialog's result is returned.
 */
#include "transfer/Quillent.h"

#include "platform/core/Exports.h"
#include "platform/core/MessageBox.h"
#include "transfer/quillent/DownloadDlg.h"
#include "transfer/quillent/Logon.h"

namespace quillent {

int DownloadFiles(const char* customerDataDirectory) {
  const SiteSettings site = ReadSiteSettings();
  ProxyPrompt proxy;
  std::string password;
  bool autoSubmit = false;
  for (;;) {
    CLogonDlg logon(site, &proxy);
    logon.password = password;
    logon.autoSubmit = autoSubmit;
    if (logon.DoModal() != platform::IDOK) return platform::IDCANCEL;
    if (!logon.expired) {
      CDownloadDlg download(&proxy, customerDataDirectory ? customerDataDirectory : "", site.WebUser(),
                            logon.password);
      return download.DoModal();
    }
    CPasswordDlg change(site, &proxy);
    change.oldPassword = logon.password;
    if (change.DoModal() != platform::IDOK) return platform::IDCANCEL;
    // The changed password goes through a logon of its own before any download, now submitted
    // without typing.
    password = change.newPassword;
    autoSubmit = true;
  }
}

namespace {
const platform::ExportRegistration kDownloadFiles("Quillent", "DownloadFiles",
                                                  platform::Guarded<&DownloadFiles, platform::IDCANCEL>);
}  // namespace

}  // namespace quillent
