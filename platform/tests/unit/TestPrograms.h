#pragma once
// Where the platform tests find their helper programs and libraries: beside
// the test program in the build's output folders.

#include <filesystem>

inline std::filesystem::path HelperProgram() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "PlatformTestHelper";
}

inline std::filesystem::path TestServerProgram() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "PlatformTestServer";
}
