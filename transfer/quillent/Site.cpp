/*
 * Reads the site's settings from the registry and two private files, and derives the account, user
 * and page address from them. A value that cannot be read becomes empty instead of stopping the
 * rest. Nothing is kept between calls, so HelpFile reads the registry anew each time.
 */
#include "transfer/quillent/Site.h"

#include <cstdio>

#include "platform/core/InstallationFiles.h"
#include "platform/core/Registry.h"

namespace quillent {

namespace {

std::string ReadValue(const char* name) {
  platform::HKEY key;
  std::string value;
  // The open is tested first: when it fails, the query is skipped and the unset key is not used.
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kSetupKey, 0, platform::KEY_READ, &key) !=
          platform::ERROR_SUCCESS ||
      platform::RegQueryStringValue(key, name, &value) != platform::ERROR_SUCCESS)
    value.clear();
  // The original read with a 2048-byte buffer.
  if (value.size() > 2047) value.resize(2047);
  return value;
}

}  // namespace

std::string SiteSettings::AccountId() const {
  // Account 07 with satellite North gives 07-North, without one just 07.
  return satellite.empty() ? accountNumber : accountNumber + "-" + satellite;
}

std::string SiteSettings::PageUrl(const std::string& path) const {
  return "https://" + server + path;
}

SiteSettings ReadSiteSettings() {
  SiteSettings s;
  s.accountNumber = ReadValue("AccountNumber");
  s.satellite = ReadValue("Satellite");
  s.server = ReadValue("TransferServer");
  s.clientPath = ReadValue("ClientPath");
  // Satellite and ClientPath may be empty without a message; when both required values are absent,
  // the account number is the one reported.
  if (s.accountNumber.empty())
    s.missing = std::string("Could not find account number in registry, HKEY_LOCAL_MACHINE\\") + kSetupKey +
                "/AccountNumber";
  else if (s.server.empty())
    s.missing = std::string("Could not find Transfer server in registry, HKEY_LOCAL_MACHINE\\") + kSetupKey +
                "/TransferServer";
  return s;
}

bool ReadSharedLogin(std::string& user, std::string& password) {
  return platform::ReadPrivateInstallationFile("transfer-server-account", user, password);
}

bool ReadPassPhrase(std::string& phrase) {
  std::string unused;
  return platform::ReadPrivateInstallationFile("transfer-pass-phrase", phrase, unused);
}

void DebugOutput(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
}

std::string HelpFile() {
  return ReadSiteSettings().clientPath + "\\Arrabel.hlp";
}

}  // namespace quillent
