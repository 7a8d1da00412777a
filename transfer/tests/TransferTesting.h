#pragma once
// What the transfer tests share: files, folders and the programs of the build.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/core/Paths.h"
#include "testing/Testing.h"

namespace transfer_testing {

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string DataFile(const std::string& name) {
  return ReadAll(arrabel::testing::SourceDir() / "transfer" / "tests" / "data" / name);
}

// A new empty folder of the test.
inline std::filesystem::path FreshFolder(const std::string& name) {
  std::filesystem::path p = platform::TempDirectory() / name;
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

// The expected data files written again by the generator beside them,
// which knows only the formats, into a fresh folder: a stored file must
// be what the generator gives.
inline std::filesystem::path FilesFromTheFormats() {
  const std::filesystem::path folder = FreshFolder("from-the-formats");
  std::string output;
  const std::string script = (arrabel::testing::SourceDir() / "transfer" / "tests" / "data" / "make_files.py").string();
  if (arrabel::testing::RunProgram({"python3", script, folder.string()}, &output) != 0) return {};
  return folder;
}

inline std::string Program(const std::string& name) {
  const char* dir = std::getenv("ARRABEL_BINARY_DIR");
  return (std::filesystem::path(dir ? dir : ".") / "bin" / name).string();
}

// The date line of a data or information file replaced by a fixed one.
inline std::string MaskDates(std::string text) {
  for (const char* head : {"// Date created: ", "// Date Created: "}) {
    size_t at = 0;
    while ((at = text.find(head, at)) != std::string::npos) {
      at += std::string(head).size();
      text.replace(at, 8, "MM/DD/YY");
    }
  }
  return text;
}

}  // namespace transfer_testing
