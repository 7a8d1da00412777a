#pragma once
// The site's settings for the transfer server.

#include <string>

namespace quillent {

inline constexpr const char* kSetupKey = "Software\\Brontel\\Arrabel\\Setup";

struct SiteSettings {
  std::string accountNumber;
  std::string satellite;
  std::string server;      // host of the transfer server
  std::string clientPath;  // installation folder (help file)
  std::string missing;     // a message naming the first value not found, or empty

  // AccountNumber, then "-" and the satellite name on a satellite site.
  std::string AccountId() const;
  std::string WebUser() const { return "Web" + AccountId(); }
  // "https://" + server + path.
  std::string PageUrl(const std::string& path) const;
};

SiteSettings ReadSiteSettings();

// The shared login of the server's pages and the decryption pass phrase:
// settings of the installation in private files below ARRABEL_ROOT
// ("transfer-server-account": user, then password; "transfer-pass-phrase":
// the phrase). False when the file is missing or readable by others.
bool ReadSharedLogin(std::string& user, std::string& password);
bool ReadPassPhrase(std::string& phrase);

// Writes text to the debugger output (standard error here).
void DebugOutput(const std::string& text);

// "ClientPath" + "\Arrabel.hlp".
std::string HelpFile();

}  // namespace quillent
