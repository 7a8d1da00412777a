// Text files of the import library.

#include "dataimport/gathrin/TextFile.h"

#include <cerrno>
#include <cstring>

#include "platform/core/Paths.h"

namespace gathrin {

namespace {

constexpr const char* kWhite = " \t\r\n\v\f";

std::string Describe(int error) {
  return std::strerror(error);
}

}  // namespace

std::string TrimWhite(std::string_view text) {
  const auto first = text.find_first_not_of(kWhite);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kWhite);
  return std::string(text.substr(first, last - first + 1));
}

bool TextReader::Open(const std::string& path, std::string* error) {
  errno = 0;
  std::FILE* f = path.empty() ? nullptr : std::fopen(platform::ResolvePath(path).c_str(), "rb");
  if (!f) {
    if (error) *error = Describe(errno ? errno : ENOENT);
    return false;
  }
  file_.reset(f);
  return true;
}

void TextReader::Rewind() {
  if (file_) std::rewind(file_.get());
}

bool TextReader::ReadLine(std::string& line) {
  line.clear();
  if (!file_) return false;
  int c = std::getc(file_.get());
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    line.push_back(static_cast<char>(c));
    c = std::getc(file_.get());
  }
  if (c == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool TextWriter::Create(const std::string& path, std::string* error) {
  errno = 0;
  std::FILE* f = std::fopen(platform::ResolvePath(path).c_str(), "wb");
  if (!f) {
    if (error) *error = Describe(errno ? errno : EACCES);
    return false;
  }
  file_.reset(f);
  return true;
}

bool TextWriter::Write(std::string_view text, std::string* error) {
  if (!file_) {
    if (error) *error = Describe(EBADF);
    return false;
  }
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  errno = 0;
  if (std::fwrite(out.data(), 1, out.size(), file_.get()) != out.size() || std::fflush(file_.get()) != 0) {
    if (error) *error = Describe(errno ? errno : EIO);
    return false;
  }
  return true;
}

}  // namespace gathrin
