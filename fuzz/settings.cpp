// The settings files (Windows profile form): every section's keys read,
// as text and as numbers.
#include <vector>

#include "fuzz/Input.h"
#include "platform/core/Profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzinput::AsFile(data, size, "settings.ini");
  std::vector<char> names(1 << 16);
  // With no section named, the call returns the section names, each ended by a NUL, with an empty
  // name closing the list.
  const std::uint32_t n = platform::GetPrivateProfileString(nullptr, nullptr, "", names.data(),
                                                            static_cast<std::uint32_t>(names.size()), path);
  // For "a", "bc" the offset goes 0, 2, 5: each step is the name's length plus its NUL, and the
  // walk stops at the count or at an empty name.
  for (std::uint32_t at = 0; at < n && names[at];) {
    const std::string section(names.data() + at);
    at += static_cast<std::uint32_t>(section.size()) + 1;
    std::vector<char> keys(1 << 16);
    platform::GetPrivateProfileSection(section.c_str(), keys.data(), static_cast<std::uint32_t>(keys.size()), path);
    std::vector<char> list(1 << 16);
    // A section without a key gives its key names in the same form, so the inner loop steps alike.
    const std::uint32_t k = platform::GetPrivateProfileString(section.c_str(), nullptr, "", list.data(),
                                                              static_cast<std::uint32_t>(list.size()), path);
    for (std::uint32_t kat = 0; kat < k && list[kat];) {
      const std::string key(list.data() + kat);
      kat += static_cast<std::uint32_t>(key.size()) + 1;
      // Eight bytes hold seven characters and the NUL, so longer values have to be cut short.
      char small[8];
      platform::GetPrivateProfileString(section.c_str(), key.c_str(), "", small, sizeof small, path);
      platform::GetPrivateProfileInt(section.c_str(), key.c_str(), 0, path);
    }
  }
  return 0;
}
