// What every harness needs: the input as a file of the name a reader
// expects (readers of outside files open paths, not buffers).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzzinput {

// A folder of this process for the inputs; ARRABEL_ROOT points below it so
// that no harness touches a user's files (settings, registry hives).
inline const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    const auto f = std::filesystem::temp_directory_path() / ("arrabel-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(f / "root");
    setenv("ARRABEL_ROOT", (f / "root").c_str(), 1);
    return f;
  }();
  return folder;
}

// Writes the input to a new file (a new inode, so readers that cache a file
// until it is replaced read it again) and returns its path.
inline std::string AsFile(const std::uint8_t* data, std::size_t size, const std::string& name,
                          const std::filesystem::path& folder = {}) {
  const std::filesystem::path dir = folder.empty() ? Folder() : folder;
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / name, part = dir / (name + ".part");
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::filesystem::rename(part, path);
  return path.string();
}

}  // namespace fuzzinput
