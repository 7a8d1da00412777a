#pragma once
// The library's text files: read with either line end, written with CR LF,
// as the Windows peers of these files write and read them.

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace gathrin {

class TextReader {
 public:
  // False with the system's description of the failure in *error.
  bool Open(const std::string& path, std::string* error);
  bool IsOpen() const { return file_ != nullptr; }
  void Rewind();
  // One line without its line end (LF, or CR LF); false at the end of the file.
  bool ReadLine(std::string& line);
  void Close() { file_.reset(); }

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
};

class TextWriter {
 public:
  // Creates or empties the file; false with the system's description in *error.
  bool Create(const std::string& path, std::string* error);
  bool IsOpen() const { return file_ != nullptr; }
  // Writes the text with each "\n" as CR LF and flushes, so that readers of
  // a running import's log see every line; false with the description.
  bool Write(std::string_view text, std::string* error);
  // Flushes at most once in the interval instead of after every write (an
  // import of a line per gene spent a twentieth of its time flushing); the
  // owner calls Flush before it waits for anything.
  void SetFlushInterval(std::chrono::milliseconds interval) { flushInterval_ = interval; }
  bool Flush(std::string* error);
  // The clock the interval is measured on (the steady clock unless a test
  // sets its own).
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  void SetClock(Clock now) { now_ = std::move(now); }
  void Close() { file_.reset(); }

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  std::chrono::milliseconds flushInterval_{0};
  Clock now_ = [] { return std::chrono::steady_clock::now(); };
  // Empty until the first flush: the first write flushes whatever the clock
  // says (the steady clock starts at the machine's boot, not at zero).
  std::optional<std::chrono::steady_clock::time_point> lastFlush_;
};

// Leading and trailing blanks, tabs, CR, LF, VT and FF removed.
std::string TrimWhite(std::string_view text);

}  // namespace gathrin

namespace gathrin {

// Runs an exported function's body so that nothing it raises leaves the
// library; failure is returned instead.
template <class Result, class Body>
Result Guarded(Result failure, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

}  // namespace gathrin
