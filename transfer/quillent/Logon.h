#pragma once
// The logon and password pages of the transfer server, and the dialogs that
// ask for the site's password, a new password and proxy credentials.

#include <string>

#include "platform/ui/Dialog.h"
#include "transfer/quillent/Http.h"
#include "transfer/quillent/Site.h"

namespace quillent {

enum : int {
  IDD_CHANGE_PASSWORD = 401,
  IDD_LOGON = 402,
  IDD_PROXY = 404,
  IDC_ACCOUNT = 509,
  IDC_STATUS = 511,
  IDC_NEW_PASSWORD = 512,
  IDC_CONFIRM_PASSWORD = 513,
  IDC_PASSWORD = 514,
  IDC_PROXY_USER = 520,
};

// The reply of a page as text: the body only, tags removed (br and p
// breaking lines), each line without leading blanks, blank lines dropped,
// trailing blanks removed.
std::string ReduceReply(const std::string& reply);

struct PageResult {
  bool accepted = false;  // status 200 with the expected beginning
  int code = 0;
  std::string message;  // what to show when not accepted
};

// GET of the page (path with its query) with the login.
PageResult ExchangePage(const SiteSettings& site, const std::string& pathAndQuery, const std::string& user,
                        const std::string& password, ProxyCredentials* proxy);

// "ID=..&P1=.." with the values percent-encoded.
std::string LogonQuery(const std::string& account, const std::string& password);

// The proxy dialog ("Proxy Authentication"); one lives for the whole
// download and keeps the credentials last entered.
class ProxyPrompt : public ProxyCredentials {
 public:
  bool Ask() override;
};

class CLogonDlg : public platform::ui::Dialog {
 public:
  CLogonDlg(const SiteSettings& site, ProxyCredentials* proxy, QWidget* parent = nullptr);

  bool expired = false;
  bool autoSubmit = false;
  int resultCode = 0;
  std::string password;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void Status(const std::string& text);
  const SiteSettings& site_;
  ProxyCredentials* proxy_;
};

class CPasswordDlg : public platform::ui::Dialog {
 public:
  CPasswordDlg(const SiteSettings& site, ProxyCredentials* proxy, QWidget* parent = nullptr);

  std::string oldPassword;
  std::string newPassword;
  int resultCode = 0;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void UpdateOk();
  void Status(const std::string& text);
  const SiteSettings& site_;
  ProxyCredentials* proxy_;
};

// Trims an edit's text on every change, as the dialogs of the server do.
void TrimOnChange(platform::ui::Dialog& dialog, int id, platform::ui::Dialog::Handler then = {});

}  // namespace quillent
