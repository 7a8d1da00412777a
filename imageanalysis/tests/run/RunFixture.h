#pragma once
// Small helpers of the run tests: a private folder, layout files and the
// bytes of written files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Paths.h"

namespace duroviv::runtest {

namespace fs = std::filesystem;

inline fs::path Folder(const std::string& name) {
  const fs::path p = platform::TempDirectory() / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

inline std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file's lines without their CR LF; every line must end in CR LF.
inline std::vector<std::string> CrLfLines(const fs::path& p) {
  const std::string text = Bytes(p);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      ADD_FAILURE() << p << ": last line without a line end";
      lines.push_back(text.substr(at));
      break;
    }
    std::string line = text.substr(at, end - at);
    if (line.empty() || line.back() != '\r') {
      ADD_FAILURE() << p << ": LF without CR after \"" << line << "\"";
    } else {
      line.pop_back();
    }
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// A slide layout file: one element line per entry (plate index, plate id,
// row letter, column), positions numbered from 1; "" as plate id writes a
// position without a sample.
struct PixLine {
  int plateIndex;
  std::string plateId;
  char row;
  int column;
};
inline void WritePix(const fs::path& p, const std::vector<PixLine>& lines) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << "[Parameters]\r\nColPrintSpacingMicrons=200um\r\n\r\n"
         "Pixel  Plate Index  Plate ID  Sample  Plate Row  Plate Col\r\n"
         "-----  ###########  --------  ------  ---------  ---------\r\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const PixLine& l = lines[i];
    const int well = (l.row - 'A') * 12 + l.column;
    if (l.plateId.empty())
      out << i + 1 << " " << l.plateIndex << " EMPTY " << well << " 0 " << l.column << "\r\n";
    else
      out << i + 1 << " " << l.plateIndex << " " << l.plateId << " " << well << " " << l.row << " " << l.column
          << "\r\n";
  }
}

// A full layout of n elements spread over plates of 96 wells each.
inline std::vector<PixLine> PlateLayout(int n, const std::string& prefix = "PL") {
  std::vector<PixLine> lines;
  for (int i = 0; i < n; ++i) {
    const int plate = i / 96 + 1, well = i % 96;
    lines.push_back({plate, prefix + std::to_string(plate), static_cast<char>('A' + well / 12), well % 12 + 1});
  }
  return lines;
}

}  // namespace duroviv::runtest
