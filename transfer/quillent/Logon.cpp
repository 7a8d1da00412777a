/*
 * Runs the logon, password change and proxy credential dialogs, together with the page exchange
 * behind the first two. Those two build a query for the same server page and give it to
 * ExchangePage, which sends it, reduces the reply to plain text and reads a one-character result
 * code from it. Logon needs two exchanges under different logins, a password change only one. The
 * exchange blocks, so the dialogs disable their buttons and pump events before it starts.
 */
#include "transfer/quillent/Logon.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>

#include "platform/core/EventPump.h"
#include "platform/ui/WindowMessages.h"

namespace quillent {

namespace ui = platform::ui;
using K = ui::ControlKind;

namespace {

constexpr const char* kUnexpected = "Unexpected response code.  Contact system administrator.";
constexpr const char* kNotValid = "Password is not valid";
constexpr unsigned kSubmitMessage = ui::WM_USER + 1;

std::string Lower(std::string s) {
  // The cast is needed because tolower is undefined for negative values. Working byte by byte
  // keeps the length, so ReduceReply can use positions found in the lowered copy on the original
  // text.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

const ui::DialogTemplate kLogon{"Connect to Web Server", 0, 0, {
    {ui::IDC_STATIC, K::Label, "Account"},
    {IDC_ACCOUNT, K::ReadOnlyEdit, ""},
    {ui::IDC_STATIC, K::Label, "Password"},
    {IDC_PASSWORD, K::Edit, "", ui::Password},
    {IDC_STATUS, K::Label, ""},
    {platform::IDOK, K::DefaultButton, "OK"},
    {platform::IDCANCEL, K::PushButton, "Cancel"}}};

// The ids of the logon dialog are used again, so IDC_PASSWORD is the old password here.
const ui::DialogTemplate kPassword{"Change Password", 0, 0, {
    {ui::IDC_STATIC, K::Label, "Account"},
    {IDC_ACCOUNT, K::ReadOnlyEdit, ""},
    {ui::IDC_STATIC, K::Label, "Old password"},
    {IDC_PASSWORD, K::Edit, "", ui::Password},
    {ui::IDC_STATIC, K::Label, "New password"},
    {IDC_NEW_PASSWORD, K::Edit, "", ui::Password},
    {ui::IDC_STATIC, K::Label, "Confirm new password"},
    {IDC_CONFIRM_PASSWORD, K::Edit, "", ui::Password},
    {IDC_STATUS, K::Label, ""},
    {platform::IDOK, K::DefaultButton, "OK"},
    {platform::IDCANCEL, K::PushButton, "Cancel"}}};

const ui::DialogTemplate kProxy{"Proxy Authentication", 0, 0, {
    {ui::IDC_STATIC, K::Label, "The proxy server is requesting your identification."},
    {ui::IDC_STATIC, K::Label, "User ID"},
    {IDC_PROXY_USER, K::Edit, ""},
    {ui::IDC_STATIC, K::Label, "Password"},
    {IDC_PASSWORD, K::Edit, "", ui::Password},
    {platform::IDOK, K::DefaultButton, "OK"},
    {platform::IDCANCEL, K::PushButton, "Cancel"}}};

}  // namespace

// Keeps the body's text, turns br and p tags into line breaks, removes other tags, then drops
// blank lines and leading blanks. A body of "0:web:<br>", a line break and "  OK" becomes "0:web:"
// and "OK" on two lines.
std::string ReduceReply(const std::string& reply) {
  std::string text = reply;
  const std::string lower = Lower(text);
  // Only a body tag without attributes is found; otherwise the whole reply is reduced. The body
  // tag itself is removed with the other tags below.
  if (const std::size_t body = lower.find("<body>"); body != std::string::npos) {
    const std::size_t end = lower.find("</body>", body);
    text = text.substr(body, end == std::string::npos ? std::string::npos : end - body);
  }
  std::string plain;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '<') {
      const std::size_t close = text.find('>', i);
      // ExchangePage keeps a limited part of the page, so a tag may be cut off; the rest is then
      // dropped.
      if (close == std::string::npos) break;
      std::string tag = Lower(text.substr(i + 1, close - i - 1));
      // Removing the slash at either end makes "</p>" and "<br />" count like "p" and "br". A tag
      // with attributes does not match and disappears without a line break.
      if (!tag.empty() && tag[0] == '/') tag.erase(0, 1);
      while (!tag.empty() && (tag.back() == '/' || tag.back() == ' ')) tag.pop_back();
      if (tag == "br" || tag == "p") plain += '\n';
      i = close + 1;
      continue;
    }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    plain += text[i++];
  }
  std::string out;
  std::size_t start = 0;
  // When the last line has been handled, start becomes plain.size() + 1, which ends the loop.
  while (start <= plain.size()) {
    std::size_t end = plain.find('\n', start);
    if (end == std::string::npos) end = plain.size();
    std::string line = plain.substr(start, end - start);
    const std::size_t first = line.find_first_not_of(" \t\r\f\v");
    if (first != std::string::npos) {
      if (!out.empty()) out += '\n';
      out += line.substr(first);
    }
    start = end + 1;
  }
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
  return out;
}

std::string LogonQuery(const std::string& account, const std::string& password) {
  // Both values are encoded, so an & or = in a password cannot end its field early.
  return "ID=" + QueryEncode(account) + "&P1=" + QueryEncode(password);
}

PageResult ExchangePage(const SiteSettings& site, const std::string& pathAndQuery, const std::string& user,
                        const std::string& password, ProxyCredentials* proxy) {
  PageResult result;
  // The request path was meant to fit 255 characters.
  if (pathAndQuery.size() > 255) {
    // The length is that of the encoded query, where an escaped byte counts as three characters,
    // so a password full of symbols reaches the limit sooner.
    result.message = "InternetCanonicalizeUrl failed, The request is too long.\n";
    return result;
  }
  HttpRequest request;
  request.url = site.PageUrl(pathAndQuery);
  request.user = user;
  request.password = password;
  request.bodyLimit = 10240;
  const HttpReply reply = HttpGet(request, proxy);
  if (!reply.completed) {
    result.message = reply.unreachable ? reply.error : "HttpSendRequest failed, " + reply.error + "\n";
    return result;
  }
  const std::string text = ReduceReply(reply.body);
  if (reply.status == 401) {
    result.message = "Access denied.\n\nAccount or password not valid.";
    return result;
  }
  const std::string prefix = ":" + user + ":";
  // An accepted reply is one character followed by the user between colons. For the user "web",
  // "0:web:" matches from position 1 and atoi stops at the colon, giving code 0; "12:web:" does
  // not match. Text in another form is shown to the user as the message.
  if (reply.status == 200 && text.size() >= prefix.size() + 1 && text.compare(1, prefix.size(), prefix) == 0) {
    result.accepted = true;
    result.code = std::atoi(text.c_str());
    return result;
  }
  // A reply without text (a proxy's refusal) shows its status line.
  result.message = text.empty() ? std::to_string(reply.status) + " " + reply.statusText : text;
  return result;
}

// The handler then runs only when the text has no outer blanks, so it can test for an empty field
// directly. It may be left out, as for the proxy password.
void TrimOnChange(ui::Dialog& dialog, int id, ui::Dialog::Handler then) {
  dialog.On(id, ui::Notification::Changed, [&dialog, id, then] {
    const std::string text = dialog.ItemText(id);
    const std::string trimmed = Trim(text);
    if (trimmed != text) {
      dialog.SetItemText(id, trimmed);
      return;  // the change made here reports again
    }
    if (then) then();
  });
}

bool ProxyPrompt::Ask() {
  ui::Dialog dlg(kProxy);
  dlg.SetItemText(IDC_PROXY_USER, User());
  TrimOnChange(dlg, IDC_PROXY_USER, [&dlg] { dlg.EnableItem(platform::IDOK, !dlg.ItemText(IDC_PROXY_USER).empty()); });
  TrimOnChange(dlg, IDC_PASSWORD);
  // The user name was filled in before the change handler was attached, so the button's first
  // state has to be set here.
  dlg.EnableItem(platform::IDOK, !User().empty());
  std::string user, password;
  dlg.OnCommand(platform::IDOK, [&] {
    user = dlg.ItemText(IDC_PROXY_USER);
    password = dlg.ItemText(IDC_PASSWORD);
    dlg.EndDialog(platform::IDOK);
  });
  if (dlg.DoModal() != platform::IDOK) return false;
  // The stored credentials change only after OK; Cancel leaves the earlier ones in place.
  Set(user, password);
  return true;
}

CLogonDlg::CLogonDlg(const SiteSettings& site, ProxyCredentials* proxy, QWidget* parent)
    : Dialog(kLogon, parent), site_(site), proxy_(proxy) {}

void CLogonDlg::Status(const std::string& text) {
  SetItemText(IDC_STATUS, text);
  DebugOutput(text);
}

bool CLogonDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  SetHelpContext(2, [] { return HelpFile(); });
  SetItemText(IDC_ACCOUNT, site_.AccountId());
  SetItemText(IDC_PASSWORD, password);
  TrimOnChange(*this, IDC_PASSWORD, [this] { EnableItem(platform::IDOK, !ItemText(IDC_PASSWORD).empty()); });
  Status(site_.missing.empty() ? "Please enter your password.\n\nIt must be at least 6 characters, and should contain "
                                 "a combination of letters and other symbols."
                               : site_.missing);
  EnableItem(platform::IDOK, !password.empty());
  // Posting the message, instead of calling OnOK here, lets the initialisation finish before the
  // exchange starts. With an empty password OnOK returns at once and the dialog waits for input.
  if (autoSubmit) {
    OnMessage(kSubmitMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
      OnOK();
      return 0;
    });
    ui::PostMessage(this, kSubmitMessage);
  }
  return true;
}

void CLogonDlg::OnOK() {
  password = ItemText(IDC_PASSWORD);
  if (password.empty()) return;
  EnableItem(platform::IDOK, false);
  EnableItem(platform::IDCANCEL, false);
  Status("Connecting to web server.\n\nPlease wait ...");
  // Lets the status text and the disabled buttons appear before the blocking exchange.
  platform::PumpEvents(0);
  // Clears the mark of an earlier attempt in the same dialog.
  expired = false;
  std::string user, sharedPassword;
  ReadSharedLogin(user, sharedPassword);
  const std::string query = "/Transfer/Connect.asp?" + LogonQuery(site_.AccountId(), password);
  // Ends a failed attempt with the dialog still open and both buttons enabled, so the user can try
  // again.
  auto finish = [this](const std::string& message) {
    if (!message.empty()) Status(message);
    EnableItem(platform::IDOK, true);
    EnableItem(platform::IDCANCEL, true);
  };
  // The first exchange authenticates with the shared login; the typed password travels only in the
  // query.
  PageResult first = ExchangePage(site_, query, user, sharedPassword, proxy_);
  if (!first.accepted) return finish(first.message);
  resultCode = first.code;
  switch (first.code) {
    case 0: {
      // The same query is sent again, now authenticated as the site's web user with the typed
      // password, so the dialog closes here only if the server accepts that password for basic
      // authentication too. Code 1 means an invalid password in this reply, but an expired one in
      // the first.
      PageResult second = ExchangePage(site_, query, site_.WebUser(), password, proxy_);
      if (!second.accepted) return finish(second.message);
      resultCode = second.code;
      if (second.code == 0) return EndDialog(platform::IDOK);
      return finish(second.code == 1 ? kNotValid : kUnexpected);
    }
    case 1:
      // The dialog closes with IDOK here as well, so the caller has to check expired before it
      // treats the logon as done.
      expired = true;
      return EndDialog(platform::IDOK);
    case 2:
      return finish("Your account has been disabled.  Contact system administrator.");
    case 3:
      return finish("Your account has been locked.  Contact system administrator.");
    default:
      return finish(kUnexpected);
  }
}

CPasswordDlg::CPasswordDlg(const SiteSettings& site, ProxyCredentials* proxy, QWidget* parent)
    : Dialog(kPassword, parent), site_(site), proxy_(proxy) {}

void CPasswordDlg::Status(const std::string& text) {
  SetItemText(IDC_STATUS, text);
  DebugOutput(text);
}

void CPasswordDlg::UpdateOk() {
  const std::string n = ItemText(IDC_NEW_PASSWORD);
  // The new password needs at least 6 bytes and must equal its confirmation: "abc12" typed twice
  // leaves OK disabled, "abc123" enables it once the old password is filled in.
  EnableItem(platform::IDOK,
             !ItemText(IDC_PASSWORD).empty() && n == ItemText(IDC_CONFIRM_PASSWORD) && n.size() >= 6);
}

bool CPasswordDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  SetItemText(IDC_ACCOUNT, site_.AccountId());
  SetItemText(IDC_PASSWORD, oldPassword);
  for (int id : {IDC_PASSWORD, IDC_NEW_PASSWORD, IDC_CONFIRM_PASSWORD}) TrimOnChange(*this, id, [this] { UpdateOk(); });
  EnableItem(platform::IDOK, false);
  // Missing settings come first. After that, an old password filled in by the caller selects the
  // text about expiry and puts the focus on the new password, as the old one need not be typed.
  if (!site_.missing.empty()) {
    Status(site_.missing);
  } else if (oldPassword.empty()) {
    Status("A new password must be at least 6 characters, and should contain a combination of letters and symbols.");
  } else {
    Status("Your password has expired; please create a new one.\n\nIt must be at least 6 characters, and should "
           "contain a combination of letters and other symbols.");
    FocusItem(IDC_NEW_PASSWORD);
  }
  return true;
}

void CPasswordDlg::OnOK() {
  oldPassword = ItemText(IDC_PASSWORD);
  newPassword = ItemText(IDC_NEW_PASSWORD);
  EnableItem(platform::IDOK, false);
  EnableItem(platform::IDCANCEL, false);
  Status("Connecting to web server.\n\nPlease wait ...");
  platform::PumpEvents(0);
  std::string user, sharedPassword;
  ReadSharedLogin(user, sharedPassword);
  // Both passwords share the 255 characters ExchangePage allows for the path and query.
  const std::string query = "/Transfer/Connect.asp?ID=" + QueryEncode(site_.AccountId()) +
                            "&P1=" + QueryEncode(oldPassword) + "&P2=" + QueryEncode(newPassword);
  PageResult r = ExchangePage(site_, query, user, sharedPassword, proxy_);
  EnableItem(platform::IDCANCEL, true);
  // The fields decide again whether OK is enabled, by the same rule as while typing.
  UpdateOk();
  if (!r.accepted) return Status(r.message);
  resultCode = r.code;
  // On success newPassword still holds the accepted password for the caller. With any other code
  // the dialog stays open.
  if (r.code == 0) return EndDialog(platform::IDOK);
  Status(r.code == 1 ? kNotValid : kUnexpected);
}

}  // namespace quillent
