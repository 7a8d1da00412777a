// The registry hive file: every key and value below the machine hive's
// root, read with buffers too small and large enough.
#include <string>
#include <vector>

#include "fuzz/Input.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"

namespace {

// Reads the values of a key first, then calls itself for its subkeys. The counts and longest
// lengths that RegQueryInfoKey reports size the buffers below, so a wrong maximum there shows up
// in the enumeration calls.
void Walk(const platform::HKEY& key, int depth) {
  using namespace platform;
  std::uint32_t subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxValue = 0;
  if (RegQueryInfoKey(key, &subKeys, &maxSubKey, &values, &maxName, &maxValue) != ERROR_SUCCESS) return;
  for (std::uint32_t v = 0; v < values && v < 256; ++v) {
    // One more than the reported maximum leaves room for the terminating NUL.
    std::vector<char> name(maxName + 1);
    std::vector<std::uint8_t> bytes(maxValue + 1);
    // Passed by address, so they are set again for each value to give the call the full capacity.
    std::uint32_t nameLength = static_cast<std::uint32_t>(name.size()), type = 0,
                  size = static_cast<std::uint32_t>(bytes.size());
    if (RegEnumValue(key, v, name.data(), &nameLength, &type, bytes.data(), &size) != ERROR_SUCCESS) continue;
    // Two bytes cannot hold a four-byte number, so such a value takes the path for a buffer that
    // is too small.
    std::uint8_t small[2];
    std::uint32_t smallSize = sizeof small;
    RegQueryValueEx(key, name.data(), &type, small, &smallSize);
    std::string text;
    RegQueryStringValue(key, name.data(), &text);
    std::uint32_t dword = 0;
    RegQueryDwordValue(key, name.data(), &dword);
  }
  // The machine hive starts at depth 0, so keys at depth 9 still have their values read but their
  // subkeys are not opened.
  if (depth > 8) return;
  for (std::uint32_t k = 0; k < subKeys && k < 64; ++k) {
    std::vector<char> name(maxSubKey + 1);
    std::uint32_t length = static_cast<std::uint32_t>(name.size());
    if (RegEnumKeyEx(key, k, name.data(), &length) != ERROR_SUCCESS) continue;
    HKEY sub;
    if (RegOpenKeyEx(key, name.data(), 0, KEY_READ, &sub) == ERROR_SUCCESS) Walk(sub, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzinput::Folder();  // ARRABEL_ROOT first
  // The hive file has to be in place before Walk makes the first registry call.
  fuzzinput::AsFile(data, size, "HKEY_LOCAL_MACHINE.reg", platform::ArrabelRoot() / "registry");
  Walk(platform::HKEY_LOCAL_MACHINE, 0);
  return 0;
}
