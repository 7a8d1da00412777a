#include "imageanalysis/duroviv/Services.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "imageanalysis/duroviv/Messages.h"
#include "platform/core/Paths.h"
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

std::string ReadUserValue(const std::string& name, const char* valueName, const std::string& defaultValue) {
  platform::HKEY key;
  if (platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, KeyOf(name), 0, platform::KEY_ALL_ACCESS, &key) !=
      platform::ERROR_SUCCESS)
    return defaultValue;
  std::string value;
  if (platform::RegQueryStringValue(key, valueName, &value) != platform::ERROR_SUCCESS || value.empty()) {
    platform::RegSetStringValue(key, valueName, defaultValue);
    value = defaultValue;
  }
  platform::RegCloseKey(key);
  return value;
}

bool WriteUserValue(const std::string& name, const char* valueName, const std::string& value) {
  platform::HKEY key;
  if (platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, KeyOf(name), 0, platform::KEY_ALL_ACCESS, &key) !=
      platform::ERROR_SUCCESS)
    return false;
  const bool ok = platform::RegSetStringValue(key, valueName, value) == platform::ERROR_SUCCESS;
  platform::RegCloseKey(key);
  return ok;
}
}  // namespace

std::string ReadUserSetting(const std::string& name, const std::string& defaultValue) {
  return ReadUserValue(name, nullptr, defaultValue);
}

bool WriteUserSetting(const std::string& name, const std::string& value) {
  return WriteUserValue(name, nullptr, value);
}

std::string ReadUserValue(const std::string& name, const std::string& valueName, const std::string& defaultValue) {
  return ReadUserValue(name, valueName.c_str(), defaultValue);
}

bool WriteUserValue(const std::string& name, const std::string& valueName, const std::string& value) {
  return WriteUserValue(name, valueName.c_str(), value);
}

AlgorithmSwitches& Switches() {
  static AlgorithmSwitches switches;
  return switches;
}

RunConfiguration& RunConfig() {
  static RunConfiguration config;
  return config;
}

bool& RemoteSwitch() {
  static bool on = false;
  return on;
}

int SelectAlgorithmPreset(int alg) {
  static int current = -1;
  const int previous = current;
  AlgorithmSwitches& s = Switches();
  switch (alg) {
    case 0: {
      int* fields[7] = {
          &s.BackgroundSubtraction, &s.ElementBalancing, &s.WriteBalancedDat, &s.QuadrantMedianNormalisation,
          &s.LogBalancing,          &s.FitBalancing,     &s.FixedStandardArea};
      for (int k = 0; k < 7; ++k)
        *fields[k] = std::atoi(ReadUserSetting("ALGORITHM\\" + std::to_string(k + 1), "0").c_str()) != 0;
      break;
    }
    case 1:
      s.BackgroundSubtraction = s.WriteBalancedDat = s.QuadrantMedianNormalisation = 1;
      s.ElementBalancing = s.LogBalancing = s.FixedStandardArea = 0;
      break;
    case 2:
      s.BackgroundSubtraction = s.ElementBalancing = s.WriteBalancedDat = s.QuadrantMedianNormalisation = 1;
      s.LogBalancing = s.FixedStandardArea = 0;
      break;
    case 3:
      s.ElementBalancing = 0;
      s.FitBalancing = 1;
      break;
    default:
      return previous;
  }
  current = alg;
  return previous;
}

std::string RunLogPath() {
  return (platform::ArrabelRoot() / "log" / "duroviv.log").string();
}

void RunLog(const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(platform::ArrabelRoot() / "log", ec);
  std::FILE* f = std::fopen(RunLogPath().c_str(), "a");
  if (!f) return;
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::gmtime(&now));
  std::fprintf(f, "%s [%d] %s\n", stamp, static_cast<int>(::getpid()), text.c_str());
  std::fclose(f);
}

void NotInstalled(const std::string& what) {
  RunLog(what + ": not installed");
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

}  // namespace duroviv
