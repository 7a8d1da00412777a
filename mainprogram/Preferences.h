#pragma once
// The workstation's settings file "Arrabel.ini" beside the program, reached
// only through the preference table, and the program's registry access.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/core/Automation.h"
#include "platform/core/Registry.h"

namespace tessaly {

enum class PreferenceType : std::uint8_t { Integer = 0, Text = 1, Single = 2, Boolean = 4, None = 0xFF };

struct PreferenceEntry {
  std::string section;
  std::string key;
  PreferenceType type = PreferenceType::None;
  std::string defaultText;
};

// Indexes of the rows the program uses.
enum PreferenceIndex : int {
  kPrefServer = 0,
  kPrefDatabase = 1,
  kPrefUser = 2,
  kPrefPlateReportPictureSize = 6,
  kPrefDebugMode = 7,
  kPrefSTBThreshold = 18,
  kPrefAreaThreshold = 19,
  kPrefBrowser = 21,  // default kSystemBrowser
  kPreferenceCount = 22,
};

inline constexpr int kMaxPreferenceText = 512;

// The preferred browser here: whatever the desktop opens web pages with
// (xdg-open), where the system offered two Windows browsers.
inline constexpr const char* kSystemBrowser = "System Default Browser";

// Builds the table and the file path (programDirectory + "Arrabel.ini").
void InitPreferences(const std::filesystem::path& programDirectory);
std::string SettingsFilePath();
const PreferenceEntry& GetPreferenceEntry(int index);

// The value in the row's type (16-bit integer, text, single or Boolean). A
// value that is empty or does not convert reads as the row's default; an
// empty row or an index outside the table gives an empty variant.
platform::automation::Variant GetPreference(int index);
void SetPreference(const platform::automation::Variant& value, int index);

// The profile-file routines under the table.
std::string ReadIniString(const std::string& file, const std::string& defaultText, int maxLength,
                          const std::string& section, const std::string& key);
std::int16_t ReadIniPositiveInt(const std::string& file, std::int16_t defaultValue, const std::string& section,
                                const std::string& key);
bool IniValueFound();
void WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& text);

// The label printer's defaults, kept here for the Preferences tab and
// exchanged with the label printer object "Brontel.Labelwright", which is
// created for each use.
std::int16_t CurrentLabelSize();
void SetCurrentLabelSize(std::int16_t size);
std::int16_t CurrentCOMPort();
void SetCurrentCOMPort(std::int16_t port);
// True when the object gave its value, which becomes the current one.
bool LoadDefaultLabelSize();
bool LoadDefaultCOMPort();
// "" when stored; "Unable to create object." or "Unable to change registry
// setting." otherwise.
std::string SaveDefaultLabelSize();
std::string SaveDefaultCOMPort();

// Registry values of kind 1 (text) or 4 (32-bit number). Reading gives the
// default when the key or value cannot be read; writing never creates the key.
enum RegistryKind : int { kRegText = 1, kRegNumber = 4 };
platform::automation::Variant GetRegistryValue(const platform::HKEY& root, const std::string& subKey,
                                               const std::string& valueName, int kind,
                                               const platform::automation::Variant& defaultValue);
bool SetRegistryValue(const platform::HKEY& root, const std::string& subKey, const std::string& valueName, int kind,
                      const platform::automation::Variant& data);

}  // namespace tessaly
