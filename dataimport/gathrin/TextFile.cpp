// Text files of the import library.

#include "dataimport/gathrin/TextFile.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/core/Paths.h"

namespace gathrin {

namespace {

// Reads and writes the library's text files through C streams opened in binary mode, so the code
// here, not the C runtime, handles line ends. The reader strips LF or CR LF from each line; the
// writer turns each LF into CR LF and flushes at once or once per interval. Both need a successful
// open first, and failures come back as false, with errno's text where the caller passed a string
// for it.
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
  // An empty path never reaches fopen, so errno stays 0 and the failure is described as ENOENT. A
  // file that was already open is replaced only when the new one opens.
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
  char* buffer = nullptr;
  std::size_t capacity = 0;
  const ssize_t n = ::getline(&buffer, &capacity, file_.get());
  // getline may allocate even when it fails, so the buffer gets its owner before the result is
  // tested.
  std::unique_ptr<char, decltype(&std::free)> owned(buffer, &std::free);
  if (n < 0) return false;
  std::size_t length = static_cast<std::size_t>(n);
  // "ab\r\n" gives n = 4 and leaves length 2. A last line without LF is kept whole, even with a CR
  // at its end.
  if (length > 0 && buffer[length - 1] == '\n') {
    --length;
    // Text mode: CR LF is one line end.
    if (length > 0 && buffer[length - 1] == '\r') --length;
  }
  line.assign(buffer, length);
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
  if (std::fwrite(out.data(), 1, out.size(), file_.get()) != out.size()) {
    if (error) *error = Describe(errno ? errno : EIO);
    return false;
  }
  // With an interval of 100 ms and a flush 40 ms ago, the text stays in the stream's buffer and
  // the write already counts as done.
  if (flushInterval_.count() > 0 && lastFlush_ && now_() - *lastFlush_ < flushInterval_) return true;
  return Flush(error);
}

bool TextWriter::Flush(std::string* error) {
  if (!file_) {
    if (error) *error = Describe(EBADF);
    return false;
  }
  errno = 0;
  lastFlush_ = now_();
  if (std::fflush(file_.get()) != 0) {
    if (error) *error = Describe(errno ? errno : EIO);
    return false;
  }
  return true;
}

}  // namespace gathrin
