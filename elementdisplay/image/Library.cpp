// The element display's login, host callback and records, its per-user
// settings and value formats. The login and the records are plain
// library-wide values: every export runs on the user-interface thread.

#include "elementdisplay/image/Library.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "platform/core/Exports.h"
#include "platform/core/Odbc.h"
#include "platform/core/Registry.h"

namespace image {

namespace {

// The one writable login lives in a function-local static, so it exists from the first call on,
// whatever the order in which other statics are built. SetLoginInfo writes through this reference,
// while TheLogin hands out the same object as const.
Login& MutableLogin() {
  static Login login;
  return login;
}

HostCallbackProc& Callback() {
  static HostCallbackProc callback = nullptr;
  return callback;
}

std::int32_t& Handle() {
  static std::int32_t handle = 0;
  return handle;
}

std::string Text(const char* text) {
  return text ? text : "";
}

// A missing or unreadable number reads as -1, as the profile gave it.
int ReadNumber(const platform::HKEY& key, const char* name) {
  // Because -1 doubles as the mark for a missing number, a stored 0xFFFFFFFF, which converts to
  // -1, also counts as missing for the callers.
  std::uint32_t value = 0;
  if (!key.IsOpen() || platform::RegQueryDwordValue(key, name, &value) != platform::ERROR_SUCCESS) return -1;
  return static_cast<int>(value);
}

}  // namespace

const Login& TheLogin() {
  return MutableLogin();
}

// The pointer is read once into a local that is both tested and called, so without a callback the
// call has no effect.
void RaiseHostCallback(std::int32_t code, std::int32_t argument) {
  if (HostCallbackProc callback = Callback()) callback(code, argument);
}

ElementGraphicRecord& TheElementGraphics() {
  static ElementGraphicRecord record;
  return record;
}

ProbePictureInfo& TheProbe1PictureInfo() {
  static ProbePictureInfo record;
  return record;
}

ProbePictureInfo& TheProbe2PictureInfo() {
  static ProbePictureInfo record;
  return record;
}

// --- Exports of the set-up ---

int SetLoginInfo(const char* dataSource, const char* databases, const char* user, const char* password,
                 const char* dataPath) {
  return Guard(0, [&] {
    Login& l = MutableLogin();
    l.dataSource = Text(dataSource);
    l.databases = Text(databases);
    l.user = Text(user);
    l.password = Text(password);
    l.dataPath = Text(dataPath);
    // Built from the copies just stored, so it has to follow them: null arguments have become
    // empty texts by now. The databases and the data path are not part of it.
    l.connect = platform::odbc::DataSourceConnectString(l.dataSource, l.user, l.password);
    return 1;
  });
}

int EstablishCallback(HostCallbackProc* callback) {
  // The host passes the address of its procedure pointer, so the pointer is fetched through it
  // here. A null address, like an address that holds null, switches the callback off.
  Callback() = callback ? *callback : nullptr;
  return 1;
}

std::int32_t PassElemGraphics(ElementGraphicRecord* record) {
  // The host receives a copy, so a later change to the library's record reaches it only through
  // another call. A null record is skipped and still returns 1.
  if (record) *record = TheElementGraphics();
  return 1;
}

std::int32_t PassElemPictures(ElementPicturesRecord* record, char* text) {
  if (record) *record = ElementPicturesRecord{};
  // The text is always empty, so nothing beyond its terminator is written.
  if (text) *text = '\0';
  return 1;
}

std::int32_t PassProbe1PictureInfo(ProbePictureInfo* record) {
  if (record) *record = TheProbe1PictureInfo();
  return 1;
}

std::int32_t PassProbe2PictureInfo(ProbePictureInfo* record) {
  if (record) *record = TheProbe2PictureInfo();
  return 1;
}

std::int32_t PassHandle(std::int32_t value) {
  Handle() = value;
  return 0;
}

// --- Settings ---

void LoadElementDisplaySettings(DisplaySettings& s, long displayFlags) {
  platform::HKEY key;
  platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, kSettingsKey, 0, platform::KEY_ALL_ACCESS, &key);
  s.colorIndex = ReadNumber(key, "Color Index");
  s.balanced = ReadNumber(key, "Balanced");
  s.sortDescending = ReadNumber(key, "Sort Descending");
  s.hideElements = ReadNumber(key, "Hide Elements");
  // The four numbers stand or fall together: if only "Sort Descending" is missing, a stored "Color
  // Index" of 0 is also replaced by 1. Without an open key the defaults apply to this call and
  // nothing is written.
  if (s.colorIndex == -1 || s.balanced == -1 || s.sortDescending == -1 || s.hideElements == -1) {
    s.colorIndex = 1;
    s.balanced = 1;
    s.sortDescending = 1;
    s.hideElements = 0;
    if (key.IsOpen()) {
      platform::RegSetDwordValue(key, "Color Index", 1);
      platform::RegSetDwordValue(key, "Balanced", 1);
      platform::RegSetDwordValue(key, "Sort Descending", 1);
      platform::RegSetDwordValue(key, "Hide Elements", 0);
    }
  }
  std::string columns;
  if (!key.IsOpen() || platform::RegQueryStringValue(key, "Column Options", &columns) != platform::ERROR_SUCCESS)
    columns.clear();
  if (columns.empty()) {
    s.columns.fill(1);
    std::string all;
    for (int i = 0; i < kDisplayColumns; ++i) all += i ? ",1" : "1";
    if (key.IsOpen()) platform::RegSetStringValue(key, "Column Options", all);
  } else {
    // Flag i is read at character 2 * i, one digit and one comma per column: in "1,0,1" column 1
    // is the character at index 2, hence 0. A text too short for a column, or a character other
    // than '1', gives 0.
    for (int i = 0; i < kDisplayColumns; ++i) {
      const std::size_t at = static_cast<std::size_t>(2 * i);
      s.columns[static_cast<std::size_t>(i)] = at < columns.size() && columns[at] == '1' ? 1 : 0;
    }
  }
  // Set last so that the caller's flag overrides both the stored text and the defaults. The
  // registry text is not changed by it.
  s.columns[2] = (displayFlags & 1) ? 1 : 0;
}

int ReadElementDisplayNumber(const char* name, int fallback) {
  platform::HKEY key;
  if (platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, kSettingsKey, 0, platform::KEY_READ, &key) !=
      platform::ERROR_SUCCESS)
    return fallback;
  const int value = ReadNumber(key, name);
  return value == -1 ? fallback : value;
}

// --- Value formats ---

void FormatSignedTenths(std::string& value) {
  // "23" becomes "+2.3" and "-1500" is limited to "-100.0". Text without a number reads as 0 and
  // so ends up empty as well.
  double v = std::atof(value.c_str()) * 0.1;
  if (v > 100) v = 100;
  if (v < -100) v = -100;
  if (v == 0) {
    value.clear();
    return;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f", v);
  value = text;
}

void FormatTenths(std::string& value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", std::atof(value.c_str()) * 0.1);
  value = text;
}

void FormatPercent(std::string& value) {
  // Only the upper end is limited: "250" becomes "100", a negative number stays as it is, and an
  // empty text becomes "0".
  long v = std::atol(value.c_str());
  if (v > 100) v = 100;
  value = std::to_string(v);
}

// --- Web link templates ---

int CountPlaceholders(const std::string& text) {
  int n = 0;
  for (std::size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + 2)) ++n;
  return n;
}

int CountCharacter(const std::string& text, char c, int* last) {
  std::string trimmed = text;
  shared::Trim(trimmed);
  int n = 0;
  int position = -1;
  // Positions count from the start of the trimmed copy, not of the caller's text: for " a?b?" and
  // '?' the count is 2 and the last position 3.
  for (std::size_t i = 0; i < trimmed.size(); ++i)
    if (trimmed[i] == c) {
      ++n;
      position = static_cast<int>(i);
    }
  if (last) *last = position;
  return n;
}

std::string ReplacePlaceholders(const std::string& text, const std::vector<std::string>& values) {
  std::string out;
  std::size_t from = 0;
  // The search goes on in the template behind the placeholder just replaced, not in the output, so
  // a "%s" inside a value is kept as text. "a%sb%s" with the single value "x" gives "axb%s".
  for (const std::string& value : values) {
    const std::size_t at = text.find("%s", from);
    if (at == std::string::npos) break;
    out.append(text, from, at - from);
    out += value;
    from = at + 2;
  }
  out.append(text, from, std::string::npos);
  return out;
}

// --- The dialog library ---

const ObjectDialogs& PanelryDialogs() {
  static ObjectDialogs dialogs;
  static std::once_flag bound;
  // A failed load also completes the call_once, so it is not tried again in this process. The
  // module is not released here, which keeps the bound pointers usable.
  std::call_once(bound, [] {
    platform::HMODULE panelry = platform::LoadLibrary("Panelry");
    if (!panelry) {
      shared::Error("Unable to Load module: PANELRY.DLL.", "");
      return;
    }
    dialogs.genes = platform::GetProcAddressAs<int(const char*, QWidget*)>(panelry, "GenesDialog");
    dialogs.probes = platform::GetProcAddressAs<int(const char*, QWidget*)>(panelry, "ProbesDialog");
    dialogs.plates = platform::GetProcAddressAs<int(const char*, QWidget*)>(panelry, "PlatesDialog");
  });
  return dialogs;
}

std::string HelpFilePath() {
  std::string directory;
  ledgerin::GetArrabelDirectory(directory);
  return directory + "\\Arrabel.hlp";
}

}  // namespace image
