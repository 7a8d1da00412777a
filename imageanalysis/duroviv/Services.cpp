#include "imageanalysis/duroviv/Services.h"

#include <algorithm>

#include "imageanalysis/duroviv/Messages.h"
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

std::string ReadUserValue(const std::string& key, const std::string& valueName, const std::string& defaultValue) {
  platform::HKEY handle;
  if (platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, KeyOf(key), 0, platform::KEY_ALL_ACCESS, &handle) !=
      platform::ERROR_SUCCESS)
    return defaultValue;
  std::string value;
  if (platform::RegQueryStringValue(handle, valueName.c_str(), &value) != platform::ERROR_SUCCESS || value.empty()) {
    platform::RegSetStringValue(handle, valueName.c_str(), defaultValue);
    value = defaultValue;
  }
  platform::RegCloseKey(handle);
  return value;
}

namespace {
std::deque<ScriptCommand>& CommandTable() {
  static std::deque<ScriptCommand> table;
  return table;
}
}  // namespace

void AddScriptCommand(ScriptCommand command) {
  auto& table = CommandTable();
  const auto same = std::find_if(table.begin(), table.end(), [&](const auto& c) { return c.name == command.name; });
  if (same != table.end())
    *same = std::move(command);
  else
    table.push_back(std::move(command));
}

const std::deque<ScriptCommand>& ScriptCommands() {
  return CommandTable();
}

ElementCollection& AnalysisElements() {
  static ElementCollection elements;
  return elements;
}

LaterServices& Later() {
  static LaterServices services;
  return services;
}

void LogNotInstalled(const std::string& service) {
  LogChannel log("Duroviv");
  log.Add(service + ": not installed");
  log.EndLine();
}

}  // namespace duroviv
