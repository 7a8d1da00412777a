#pragma once
// Small files written by the tests into a private folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/core/Paths.h"

namespace gathrin_test {

inline std::filesystem::path FixtureFolder() {
  auto folder = platform::TempDirectory() / "gathrin";
  std::filesystem::create_directories(folder);
  return folder;
}

// Writes the bytes as they stand (line ends included) and returns the path.
inline std::string WriteFixture(const std::string& name, const std::string& bytes) {
  const auto path = FixtureFolder() / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace gathrin_test
