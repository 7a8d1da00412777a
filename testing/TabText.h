#pragma once
// A tab-delimited text file read back field by field, so that a test states
// the lines and fields a format names instead of comparing bytes with a file
// the code under test once wrote.

#include <string>
#include <vector>

namespace arrabel::testing {

// The lines of a text in which every line ends in CR LF, each split at its
// TABs. A CR or LF anywhere else, or a last line without its end, is told in
// *fault (empty when the text has neither).
inline std::vector<std::vector<std::string>> TabLines(const std::string& text, std::string* fault) {
  std::vector<std::vector<std::string>> lines;
  fault->clear();
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      *fault = "the last line has no CR LF: " + text.substr(at);
      break;
    }
    const std::string line = text.substr(at, end - at);
    if (line.find_first_of("\r\n") != std::string::npos && fault->empty())
      *fault = "a lone CR or LF in line " + std::to_string(lines.size() + 1) + ": " + line;
    std::vector<std::string> fields(1);
    for (char c : line) {
      if (c == '\t')
        fields.emplace_back();
      else
        fields.back() += c;
    }
    lines.push_back(std::move(fields));
    at = end + 2;
  }
  return lines;
}

}  // namespace arrabel::testing
