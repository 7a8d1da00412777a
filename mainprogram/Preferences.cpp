/*
 * Maps numbered settings onto section and key pairs of an ini file, reads and writes them as typed
 * variants, and wraps the label printer object and registry values. InitPreferences has to run
 * first, because the numbered calls work on the path and the table it sets. A read goes from index
 * to table row to one of the ini readers, then through a conversion that falls back to the row's
 * default. The path, the table, the found flag and the current label size and port are file-level
 * variables without locking.
 */
#include "mainprogram/Preferences.h"

#include <vector>

#include "mainprogram/Messages.h"
#include "platform/core/Profile.h"

namespace tessaly {
namespace {

using platform::automation::Variant;

std::string settingsFile;
std::vector<PreferenceEntry> table;
// Outcome of the latest ReadIniPositiveInt call. The next call overwrites it, so it has to be read
// through IniValueFound before another integer is read.
bool valueFound = false;
std::int16_t labelSize = 0;
std::int16_t comPort = 0;

constexpr const char* kLabelPrinter = "Brontel.Labelwright";

// Rows are placed by fixed index, and numbers without an assignment, such as 3 or 9, keep the type
// None. GetPreference answers those with an empty variant and SetPreference ignores them. The
// values of PreferenceIndex must stay in step with the rows here.
std::vector<PreferenceEntry> BuildTable() {
  using T = PreferenceType;
  std::vector<PreferenceEntry> t(kPreferenceCount);
  t[0] = {"Logon", "Server", T::Text, "Arrabel"};
  t[1] = {"Logon", "Database", T::Text, ""};
  t[2] = {"Logon", "User", T::Text, ""};
  t[4] = {"HistogramScales", "ExpHistogramScale", T::Text, ""};
  t[5] = {"HistogramScales", "PixelHistogramScale", T::Text, ""};
  t[6] = {"UserPreferences", "PlateReportPictureSize", T::Single, "0.19"};
  t[7] = {"AdminPreferences", "DebugMode", T::Boolean, "FALSE"};
  t[8] = {"AdminPreferences", "Password", T::Text, "*"};
  t[10] = {"UserPreferences", "GeneInfoDeliminator", T::Text, ","};
  t[11] = {"Arrabel Interfaces", "InterfaceToDuroviv", T::Boolean, "True"};
  t[13] = {"Arrabel Interfaces", "InterfaceToScanner", T::Boolean, "False"};
  t[18] = {"UserPreferences", "STBThreshold", T::Single, "2.5"};
  t[19] = {"UserPreferences", "AreaThreshold", T::Integer, "40"};
  t[20] = {"UserPreferences", "STBMultiplier", T::Single, "2.5"};
  t[21] = {"UserPreferences", "Browser", T::Text, kSystemBrowser};
  return t;
}

// Shared answer for an index outside the table. Its type is None by the member default, so callers
// can switch on the type without a separate range test.
const PreferenceEntry kNoEntry{};

// *out is written only on success, so a value the caller preset survives a failed conversion.
bool ToSingle(const std::string& text, float* out) {
  platform::automation::HRESULT hr = platform::automation::S_OK;
  double d = Variant(text).ToDouble(&hr);
  if (platform::automation::FAILED(hr)) return false;
  *out = static_cast<float>(d);
  return true;
}

bool ToBoolean(const std::string& text, bool* out) {
  platform::automation::HRESULT hr = platform::automation::S_OK;
  bool b = Variant(text).ToBool(&hr);
  if (platform::automation::FAILED(hr)) return false;
  *out = b;
  return true;
}

}  // namespace

void InitPreferences(const std::filesystem::path& programDirectory) {
  settingsFile = (programDirectory / "Arrabel.ini").string();
  table = BuildTable();
}

std::string SettingsFilePath() {
  return settingsFile;
}

// The reference points into the table and holds only until InitPreferences replaces it. Before the
// first InitPreferences the table is empty and an index gives kNoEntry.
const PreferenceEntry& GetPreferenceEntry(int index) {
  if (index < 0 || index >= static_cast<int>(table.size())) return kNoEntry;
  return table[index];
}

Variant GetPreference(int index) {
  const PreferenceEntry& e = GetPreferenceEntry(index);
  switch (e.type) {
    case PreferenceType::Integer: {
      auto def = static_cast<std::int16_t>(Variant(e.defaultText).ToInt32());
      std::int16_t v = ReadIniPositiveInt(settingsFile, def, e.section, e.key);
      // Not found also covers a stored value equal to the default, and the result is the same:
      // with default 40, a stored 55 gives 55, while a stored 40 or a missing key gives 40.
      return Variant(IniValueFound() ? v : def);
    }
    case PreferenceType::Text:
      return Variant(ReadIniString(settingsFile, e.defaultText, kMaxPreferenceText, e.section, e.key));
    case PreferenceType::Single: {
      // An empty or garbled value falls back to the default rather than
      // failing the caller (the printing and the Preferences tab).
      float v = 0, def = 0;
      // def keeps its 0 if the default text itself does not convert.
      ToSingle(e.defaultText, &def);
      if (!ToSingle(ReadIniString(settingsFile, e.defaultText, kMaxPreferenceText, e.section, e.key), &v)) v = def;
      return Variant(v);
    }
    case PreferenceType::Boolean: {
      bool v = false, def = false;
      ToBoolean(e.defaultText, &def);
      if (!ToBoolean(ReadIniString(settingsFile, e.defaultText, kMaxPreferenceText, e.section, e.key), &v)) v = def;
      return Variant(v);
    }
    case PreferenceType::None:
      break;
  }
  return Variant();
}

void SetPreference(const Variant& value, int index) {
  const PreferenceEntry& e = GetPreferenceEntry(index);
  if (e.type == PreferenceType::None) return;
  std::string text = value.ToString();
  // The limit matches the read side: a text of 512 characters is stored and read back whole, while
  // a longer one would come back from ReadIniString as an empty string.
  if (e.type == PreferenceType::Text && static_cast<int>(text.size()) > kMaxPreferenceText) {
    ShowMessage("The value supplied for the preference: " + e.key + " is too long.  Preferences are limited to " +
                std::to_string(kMaxPreferenceText) + " characters.");
    return;
  }
  WriteIniString(settingsFile, e.section, e.key, text);
}

std::string ReadIniString(const std::string& file, const std::string& defaultText, int maxLength,
                          const std::string& section, const std::string& key) {
  // One extra place is for the terminating zero and one serves to notice overflow. With maxLength
  // 512 the buffer holds 514, so a value of 600 characters is cut to 513, which exceeds 512 and
  // yields "" instead of a silently shortened text.
  std::vector<char> buffer(static_cast<size_t>(maxLength) + 2);
  std::uint32_t n = platform::GetPrivateProfileString(section.c_str(), key.c_str(), defaultText.c_str(), buffer.data(),
                                                      static_cast<std::uint32_t>(buffer.size()), file);
  if (n == 0 || static_cast<int>(n) > maxLength) return "";
  return std::string(buffer.data(), n);
}

std::int16_t ReadIniPositiveInt(const std::string& file, std::int16_t defaultValue, const std::string& section,
                                const std::string& key) {
  int v = platform::GetPrivateProfileInt(section.c_str(), key.c_str(), defaultValue, file);
  // The profile call gives the default for a missing key, so a stored value equal to it cannot be
  // told apart and counts as not found too.
  if (v == defaultValue) {
    valueFound = false;
    return defaultValue;
  }
  valueFound = true;
  // Out of range still counts as found, but the default is returned: with default 40, a stored
  // 40000 gives 40.
  if (v < 0 || v > 32767) return defaultValue;
  return static_cast<std::int16_t>(v);
}

bool IniValueFound() {
  return valueFound;
}

void WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& text) {
  // A failed write is reported to the user here; the caller gets no result to test.
  if (!platform::WritePrivateProfileString(section.c_str(), key.c_str(), text.c_str(), file)) {
    ShowMessage("Error writing key (" + key + ") value (" + text + ") to " + file + " at section " + section + ".");
  }
}

namespace {

namespace au = platform::automation;

// Reads one 16-bit property of a new label printer object into *value.
bool LoadFromPrinter(const char* property, std::int16_t* value) {
  au::ComPtr<au::IDispatch> printer;
  if (au::FAILED(au::CreateObject(kLabelPrinter, &printer)) || !printer) return false;
  Variant v;
  if (au::FAILED(au::GetProperty(printer.Get(), property, &v))) return false;
  au::HRESULT hr = au::S_OK;
  // A property that does not convert leaves *value, and so the current label size or port, as it
  // was. The caller then decides on a fallback.
  const std::int32_t n = v.ToInt32(&hr);
  if (au::FAILED(hr)) return false;
  *value = static_cast<std::int16_t>(n);
  return true;
}

std::string SaveToPrinter(const char* method, std::int16_t value) {
  au::ComPtr<au::IDispatch> printer;
  if (au::FAILED(au::CreateObject(kLabelPrinter, &printer)) || !printer) return "Unable to create object.";
  std::vector<Variant> args{Variant(value)};
  Variant result;
  au::HRESULT hr = au::Invoke(printer.Get(), method, au::DISPATCH_METHOD, args, &result);
  // The call has to succeed and the method has to answer true; either failure gives the same text.
  if (au::FAILED(hr) || !result.ToBool()) return "Unable to change registry setting.";
  return "";
}

}  // namespace

std::int16_t CurrentLabelSize() {
  return labelSize;
}
void SetCurrentLabelSize(std::int16_t size) {
  labelSize = size;
}
std::int16_t CurrentCOMPort() {
  return comPort;
}
void SetCurrentCOMPort(std::int16_t port) {
  comPort = port;
}

bool LoadDefaultLabelSize() {
  return LoadFromPrinter("LabelSize", &labelSize);
}

bool LoadDefaultCOMPort() {
  return LoadFromPrinter("COMPort", &comPort);
}

// Sends the size held here, so a new one has to be set with SetCurrentLabelSize beforehand.
std::string SaveDefaultLabelSize() {
  return SaveToPrinter("SetDefaultLabelSize", labelSize);
}

std::string SaveDefaultCOMPort() {
  return SaveToPrinter("SetDefaultCOMPort", comPort);
}

Variant GetRegistryValue(const platform::HKEY& root, const std::string& subKey, const std::string& valueName, int kind,
                         const Variant& defaultValue) {
  platform::HKEY key;
  if (platform::RegOpenKeyEx(root, subKey, 0, platform::KEY_READ, &key) != platform::ERROR_SUCCESS) {
    return defaultValue;
  }
  if (kind == kRegText) {
    std::string text;
    if (platform::RegQueryStringValue(key, valueName.c_str(), &text) != platform::ERROR_SUCCESS) return defaultValue;
    return Variant(text);
  }
  if (kind == kRegNumber) {
    std::uint32_t n = 0;
    if (platform::RegQueryDwordValue(key, valueName.c_str(), &n) != platform::ERROR_SUCCESS) return defaultValue;
    // The unsigned 32-bit number is taken as signed, so 0xFFFFFFFF comes back as -1.
    return Variant(static_cast<std::int32_t>(n));
  }
  // Reached only once the key has opened; if it cannot be opened, an unknown kind gives the
  // default without a message.
  ShowMessage("Unsupported value type");
  return defaultValue;
}

bool SetRegistryValue(const platform::HKEY& root, const std::string& subKey, const std::string& valueName, int kind,
                      const Variant& data) {
  platform::HKEY key;
  if (platform::RegOpenKeyEx(root, subKey, 0, platform::KEY_WRITE, &key) != platform::ERROR_SUCCESS) return false;
  long rc = kind == kRegNumber
                ? platform::RegSetDwordValue(key, valueName.c_str(), static_cast<std::uint32_t>(data.ToInt32()))
                : platform::RegSetValueEx(key, valueName.c_str(), platform::REG_SZ, data.ToString().data(),
                                          static_cast<std::uint32_t>(data.ToString().size()));
  return rc == platform::ERROR_SUCCESS;
}

}  // namespace tessaly
