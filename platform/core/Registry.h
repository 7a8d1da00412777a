#pragma once
// The registry: the machine (HKEY_LOCAL_MACHINE) and user (HKEY_CURRENT_USER)
// hives are files under ArrabelRoot()/registry; HKEY_CLASSES_ROOT is the
// machine's "SOFTWARE\Classes". Key and value names match without regard to
// case and keep the case they were created with. Values keep their type and
// their bytes exactly as written (a REG_SZ written without its terminating
// zero reads back without it, as on Windows).
//
// Every change locks the hive file against other processes, re-reads it,
// applies the change and replaces the file at once; readers notice a
// replaced file and read it again, so two programs see each other's writes.
//
// The calls have the Windows form and results; a key handle is a plain value
// (the hive and the key's path), so closing one is optional.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/WinErrors.h"

namespace platform {

enum : std::uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_MULTI_SZ = 7,
  REG_QWORD = 11,
};

enum : std::uint32_t {
  KEY_QUERY_VALUE = 0x0001,
  KEY_SET_VALUE = 0x0002,
  KEY_CREATE_SUB_KEY = 0x0004,
  KEY_ENUMERATE_SUB_KEYS = 0x0008,
  KEY_NOTIFY = 0x0010,
  KEY_READ = 0x20019,
  KEY_WRITE = 0x20006,
  KEY_ALL_ACCESS = 0xF003F,
};

enum : std::uint32_t {
  REG_OPTION_NON_VOLATILE = 0,
  REG_CREATED_NEW_KEY = 1,
  REG_OPENED_EXISTING_KEY = 2,
};

// ClassesRoot is the machine hive's "SOFTWARE\Classes".
enum class RegHive : std::uint8_t { None, LocalMachine, CurrentUser, ClassesRoot };

// A key: a predefined root or a key opened below one.
class HKEY {
 public:
  constexpr HKEY() = default;
  constexpr explicit HKEY(RegHive hive) : hive_(hive) {}
  HKEY(RegHive hive, std::string path) : hive_(hive), path_(std::move(path)) {}
  bool IsOpen() const { return hive_ != RegHive::None; }
  void Close() {
    hive_ = RegHive::None;
    path_.clear();
  }
  RegHive Hive() const { return hive_; }
  // The key's path below its hive, components joined by backslashes.
  const std::string& Path() const { return path_; }

 private:
  RegHive hive_ = RegHive::None;
  std::string path_;
};

inline const HKEY HKEY_LOCAL_MACHINE{RegHive::LocalMachine};
inline const HKEY HKEY_CURRENT_USER{RegHive::CurrentUser};
inline const HKEY HKEY_CLASSES_ROOT{RegHive::ClassesRoot};

// Opens an existing key. ERROR_FILE_NOT_FOUND when it does not exist;
// ERROR_ACCESS_DENIED when write access is asked of a hive that cannot be
// written.
long RegOpenKeyEx(const HKEY& key, std::string_view subKey, std::uint32_t options, std::uint32_t samDesired,
                  HKEY* result);

// Opens the key, creating it and its missing parents first.
long RegCreateKeyEx(const HKEY& key, std::string_view subKey, std::uint32_t options, std::uint32_t samDesired,
                    HKEY* result, std::uint32_t* disposition = nullptr);

long RegCloseKey(HKEY& key);

// Reads a value (valueName null or empty: the key's default value). With data
// null only *type and *cbData are set; a buffer smaller than the value gives
// ERROR_MORE_DATA with the needed size in *cbData.
long RegQueryValueEx(const HKEY& key, const char* valueName, std::uint32_t* type, void* data, std::uint32_t* cbData);

// Writes a value of any type with exactly cbData bytes.
long RegSetValueEx(const HKEY& key, const char* valueName, std::uint32_t type, const void* data, std::uint32_t cbData);

long RegDeleteValue(const HKEY& key, const char* valueName);

// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some).
long RegDeleteKey(const HKEY& key, std::string_view subKey);

// Deletes a key with everything below it; an empty subKey empties the key.
long RegDeleteTree(const HKEY& key, std::string_view subKey);

// Subkeys in alphabetical order without regard to case. *cchName holds the
// buffer size in characters and receives the name's length.
long RegEnumKeyEx(const HKEY& key, std::uint32_t index, char* name, std::uint32_t* cchName);

// Values in the order they were created.
long RegEnumValue(const HKEY& key, std::uint32_t index, char* name, std::uint32_t* cchName, std::uint32_t* type,
                  void* data, std::uint32_t* cbData);

long RegQueryInfoKey(const HKEY& key, std::uint32_t* subKeys, std::uint32_t* maxSubKeyLen, std::uint32_t* values,
                     std::uint32_t* maxValueNameLen, std::uint32_t* maxValueLen);

// Typed helpers over the same calls. A text value is REG_SZ or REG_EXPAND_SZ
// (not expanded) without its terminating zero; written with it.
long RegQueryStringValue(const HKEY& key, const char* valueName, std::string* value);
long RegQueryDwordValue(const HKEY& key, const char* valueName, std::uint32_t* value);
long RegSetStringValue(const HKEY& key, const char* valueName, std::string_view value, std::uint32_t type = REG_SZ);
long RegSetDwordValue(const HKEY& key, const char* valueName, std::uint32_t value);

// "%VAR%" references replaced by the environment's values (names without
// regard to case); unknown names and a lone "%" stay as they are.
std::string ExpandEnvironmentStrings(std::string_view text);

// The registered application path of a program ("App Paths" key of the
// machine hive, for example "AcroRd32.exe"): the key's default value and its
// "Path" value, both expanded. ERROR_FILE_NOT_FOUND when the key is missing;
// a failed read of the default value as RegQueryValueEx gives it, with
// registered set, so callers can tell "not registered" from "unreadable".
struct AppPath {
  bool registered = false;  // the key exists
  std::string program;
  std::string path;  // empty when the key has no "Path" value
};
long LookUpAppPath(std::string_view applicationName, AppPath* result);

}  // namespace platform
