#include "imageanalysis/duroviv/Services.h"

#include "platform/core/Registry.h"
#include "platform/core/WinErrors.h"

namespace duroviv {

RunModes& Modes() {
  static RunModes modes;
  return modes;
}

AnalysisSettings& Settings() {
  static AnalysisSettings settings;
  return settings;
}

RunDatabase& RunDb() {
  static RunDatabase run;
  return run;
}

ViewHooks& View() {
  static ViewHooks hooks;
  return hooks;
}

namespace {
std::string KeyOf(const std::string& name) {
  return "SOFTWARE\\BRONTEL\\DUROVIV\\" + name;
}
}  // namespace

std::string ReadUserSetting(const std::string& name, const std::string& defaultValue) {
  platform::HKEY key;
  if (platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, KeyOf(name), 0, platform::KEY_ALL_ACCESS, &key) !=
      platform::ERROR_SUCCESS)
    return defaultValue;
  std::string value;
  if (platform::RegQueryStringValue(key, nullptr, &value) != platform::ERROR_SUCCESS) {
    platform::RegSetStringValue(key, nullptr, defaultValue);
    value = defaultValue;
  }
  platform::RegCloseKey(key);
  return value;
}

bool WriteUserSetting(const std::string& name, const std::string& value) {
  platform::HKEY key;
  if (platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, KeyOf(name), 0, platform::KEY_ALL_ACCESS, &key) !=
      platform::ERROR_SUCCESS)
    return false;
  const bool ok = platform::RegSetStringValue(key, nullptr, value) == platform::ERROR_SUCCESS;
  platform::RegCloseKey(key);
  return ok;
}

}  // namespace duroviv
