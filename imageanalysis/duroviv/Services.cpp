/*
 * Holds the state the analysis steps share during a run and reaches the user's registry settings,
 * the run log and the script command table on their behalf. State lives in function-local statics
 * handed out mostly by reference, so a change made through one accessor call is seen by later
 * callers. Settings pass through one pair of registry helpers, which the algorithm presets and the
 * grid periods build on. Nothing here locks that state, so callers on several threads must order
 * their own changes.
 */
#include "imageanalysis/duroviv/Services.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/Version.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"
#include "platform/core/Registry.h"
#include "platform/core/WinErrors.h"

namespace duroviv {

// The object is built on the first call, not at program start, so other static initialisers may
// call this in whatever order they run. The accessors below work the same way.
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

// A null valueName addresses the key's unnamed value. Callers passing a literal or nullptr land on
// this overload, because a pointer matches const char* better than std::string.
std::string ReadUserValue(const std::string& name, const char* valueName, const std::string& defaultValue) {
  platform::HKEY key;
  // Opening creates a missing key, and full access is asked for because a read may have to store
  // the default.
  if (platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, KeyOf(name), 0, platform::KEY_ALL_ACCESS, &key) !=
      platform::ERROR_SUCCESS)
    return defaultValue;
  std::string value;
  const bool read = platform::RegQueryStringValue(key, valueName, &value) == platform::ERROR_SUCCESS;
  // The key's unnamed value counts as missing when empty; a named one is
  // returned as stored.
  if (!read || (value.empty() && valueName == nullptr)) {
    // The result of this write is not checked: the caller gets the default even if it could not be
    // stored.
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

// Storing an empty text through WriteUserSetting therefore doesn't last: the next read here
// replaces it with the default.
std::string ReadUserSetting(const std::string& name, const std::string& defaultValue) {
  return ReadUserValue(name, nullptr, defaultValue);
}

bool WriteUserSetting(const std::string& name, const std::string& value) {
  return WriteUserValue(name, nullptr, value);
}

std::string ReadUserValue(const std::string& name, const std::string& valueName, const std::string& defaultValue) {
  // c_str() selects the pointer overload above; passing valueName itself would make this function
  // call itself without end.
  return ReadUserValue(name, valueName.c_str(), defaultValue);
}

bool WriteUserValue(const std::string& name, const std::string& valueName, const std::string& value) {
  return WriteUserValue(name, valueName.c_str(), value);
}

// The initialiser is positional, so reordering the fields of AlgorithmSwitches changes these
// defaults silently.
AlgorithmSwitches& Switches() {
  static AlgorithmSwitches switches{1, 0, 1, 1, 0, 0, 0, 0};
  return switches;
}

RunConfiguration& RunConfig() {
  static RunConfiguration config;
  return config;
}

bool& RemoteSwitch() {
  static bool on = true;
  return on;
}

// Presets 1 to 3 set just the switches they name and keep the rest, so the outcome depends on what
// was selected before. For example, 2 followed by 3 leaves QuadrantMedianNormalisation at 1 while
// ElementBalancing drops to 0 and FitBalancing rises to 1.
int SelectAlgorithmPreset(int alg) {
  AlgorithmSwitches& s = Switches();
  const int previous = s.Kind;
  switch (alg) {
    case 0: {
      struct Stored {
        int AlgorithmSwitches::*field;
        const char* name;
        const char* defaultValue;
      };
      static const Stored stored[7] = {{&AlgorithmSwitches::BackgroundSubtraction, "BG_SUBTRACT", "1"},
                                       {&AlgorithmSwitches::ElementBalancing, "SINGLE_CHANNEL\\DO", "0"},
                                       {&AlgorithmSwitches::WriteBalancedDat, "SINGLE_CHANNEL\\OUT_LOG", "1"},
                                       {&AlgorithmSwitches::QuadrantMedianNormalisation, "SINGLE_CHANNEL\\QUAD_BALANCE", "1"},
                                       {&AlgorithmSwitches::LogBalancing, "SINGLE_CHANNEL\\LOGSPACE", "0"},
                                       {&AlgorithmSwitches::FitBalancing, "PLANE BALANCE", "0"},
                                       {&AlgorithmSwitches::FixedStandardArea, "ELMSIZE REAL", "0"}};
      // Just the exact text "1" switches a flag on; "01" or "true" gives 0. A backslash in a name
      // leads into a subkey, and missing settings are created on the way.
      for (const Stored& f : stored) s.*f.field = ReadUserSetting(f.name, f.defaultValue) == "1" ? 1 : 0;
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
      // Leaves before Kind is assigned, so an unknown value keeps both the flags and the kind.
      return previous;
  }
  s.Kind = alg;
  return previous;
}

namespace {
// The lambda runs on first use, so later registry edits go unnoticed by the running process. Text
// that isn't a number becomes 0 through atoi, with no range check.
GridPeriods& Periods() {
  static GridPeriods periods = [] {
    GridPeriods p;
    p.average = std::atoi(ReadUserValue("GRID", "PERIOD_AVE", "17").c_str());
    p.maximum = std::atoi(ReadUserValue("GRID", "PERIOD_MAX", "18").c_str());
    p.minimum = std::atoi(ReadUserValue("GRID", "PERIOD_MIN", "16").c_str());
    return p;
  }();
  return periods;
}
}  // namespace

// Changes the periods for this process and doesn't write them back to the registry.
void SetGridPeriods(int average, int maximum, int minimum) {
  Periods() = GridPeriods{average, maximum, minimum};
}

GridPeriods GetGridPeriods() {
  return Periods();
}

bool WriteParameter(const std::string& key, const std::string& text, const std::string& file) {
  return platform::WritePrivateProfileString("Parameters", key.c_str(), text.c_str(), file);
}

bool WriteIntParameter(const std::string& key, int value, const std::string& file) {
  return WriteParameter(key, std::to_string(value), file);
}

// Both outputs are set before the test, so one empty version leaves both at "no version".
int GetVersionStrings(std::string& productVersion, std::string& fileVersion) {
  productVersion = fileVersion = "no version";
  const std::string product = DUROVIV_PRODUCT_VERSION, file = DUROVIV_FILE_VERSION;
  if (product.empty() || file.empty()) return 0;
  productVersion = product.substr(0, 15);
  fileVersion = file.substr(0, 15);
  return 1;
}

std::string GetProgramFolder() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return {};
  return self.parent_path().string() + "/";
}

std::string RunLogPath() {
  return (platform::ArrabelRoot() / "log" / "duroviv.log").string();
}

void RunLog(const std::string& text) {
  std::error_code ec;
  // A failure here is ignored, since fopen then fails too and the message is dropped without
  // disturbing the run.
  std::filesystem::create_directories(platform::ArrabelRoot() / "log", ec);
  std::FILE* f = std::fopen(RunLogPath().c_str(), "a");
  if (!f) return;
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  // The time is UTC, not local. The stamp takes 19 characters and its terminator, well within the
  // buffer.
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::gmtime(&now));
  std::fprintf(f, "%s [%d] %s\n", stamp, static_cast<int>(::getpid()), text.c_str());
  std::fclose(f);
}

void NotInstalled(const std::string& what) {
  RunLog(what + ": not installed");
}

namespace {
// A deque keeps its elements in place when one is appended at the end; a vector could move them
// and break addresses already bound.
std::deque<ScriptCommand>& CommandTable() {
  static std::deque<ScriptCommand> table;
  return table;
}
}  // namespace

// A command of the same name is assigned over in place, keeping its position and address.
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

// Ends the life of the entries, so addresses taken from the table must not be used afterwards.
void ClearScriptCommands() {
  CommandTable().clear();
}

LaterServices& Later() {
  static LaterServices services;
  return services;
}

}  // namespace duroviv
