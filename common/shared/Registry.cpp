// Settings of the machine read from the registry.

#include <cstring>

#include "common/Shared.h"
#include "platform/core/Registry.h"

namespace shared {

namespace {

// Reads single registry values into fixed local buffers and hands them on as text or, for the data
// mode, as a small number. Each reader opens the key, queries once and closes the key before it
// looks at the result, so no return path leaves it open. The return codes differ: GetRegValue
// gives 1 for success, ReadRegValue gives 0.
constexpr const char* kSetupKey = "SOFTWARE\\Brontel\\Arrabel\\Setup";

// A value's bytes as text: up to the first zero byte.
std::string AsText(const char* data, std::uint32_t size) {
  return std::string(data, strnlen(data, size));
}

}  // namespace

// The value is emptied first, so a return of 0 leaves an empty string and never the caller's old
// text.
int GetRegValue(const platform::HKEY& root, const std::string& keyPath, const std::string& valueName,
                std::string& value) {
  value.clear();
  platform::HKEY key;
  if (platform::RegOpenKeyEx(root, keyPath, 0, platform::KEY_READ, &key) != platform::ERROR_SUCCESS) return 0;
  char data[512];
  std::uint32_t size = sizeof data;
  std::uint32_t type = 0;
  const long rc = platform::RegQueryValueEx(key, valueName.c_str(), &type, data, &size);
  platform::RegCloseKey(key);
  if (rc != platform::ERROR_SUCCESS) return 0;
  value = AsText(data, size);
  return 1;
}

// Returns 1 if the key does not open and 2 if the query fails. With clear at 0, both leave the
// caller's text as it was, which lets it serve as a default.
int ReadRegValue(const platform::HKEY& root, const std::string& keyPath, const std::string& valueName,
                 std::string& value, int clear) {
  if (clear) value.clear();
  platform::HKEY key;
  if (platform::RegOpenKeyEx(root, keyPath, 0, platform::KEY_READ, &key) != platform::ERROR_SUCCESS) return 1;
  char data[2048];
  std::uint32_t size = sizeof data;
  std::uint32_t type = 0;
  const long rc = platform::RegQueryValueEx(key, valueName.c_str(), &type, data, &size);
  platform::RegCloseKey(key);
  // A missing value in an existing key counts as success with empty text, even when clear is 0.
  if (rc == platform::ERROR_FILE_NOT_FOUND) {
    value.clear();
    return 0;
  }
  if (rc != platform::ERROR_SUCCESS) return 2;
  value = AsText(data, size);
  return 0;
}

int ReadRegValue(const platform::HKEY& root, const std::string& keyPath, const std::string& valueName, char* buffer,
                 std::size_t bufferSize, int clear) {
  if (clear && buffer && bufferSize > 0) buffer[0] = '\0';
  std::string value;
  const int rc = ReadRegValue(root, keyPath, valueName, value, 0);
  if (rc == 0 && buffer && bufferSize > 0) {
    // Text that is too long is cut to leave room for the zero byte, and the return stays 0:
    // "abcdef" in a buffer of 4 becomes "abc".
    const std::size_t n = std::min(value.size(), bufferSize - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
  }
  return rc;
}

// Falls back to 1 whenever the key, the value or its first byte gives neither 1 nor 2.
long GetDataMode() {
  platform::HKEY key;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kSetupKey, 0, platform::KEY_READ, &key) !=
      platform::ERROR_SUCCESS)
    return 1;
  unsigned char data[260] = {};
  std::uint32_t size = 259;
  std::uint32_t type = 0;
  const long rc = platform::RegQueryValueEx(key, "DataMode", &type, data, &size);
  platform::RegCloseKey(key);
  if (rc != platform::ERROR_SUCCESS || size == 0) return 1;
  unsigned char first = data[0];
  if (type == platform::REG_EXPAND_SZ) {
    const std::string expanded = platform::ExpandEnvironmentStrings(AsText(reinterpret_cast<char*>(data), size));
    first = expanded.empty() ? 0 : static_cast<unsigned char>(expanded[0]);
  }
  return first == 1 || first == 2 ? first : 1;
}

}  // namespace shared
