// Message boxes and the two ways database failures are reported.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/Shared.h"
#include "common/shared/Text.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"

namespace shared {

namespace {

constexpr const char* kProductCaption = "Arrabel";

int Box(std::string_view text, const char* caption, unsigned style) {
  return platform::MessageBox(std::string(text), caption ? caption : kProductCaption, style | platform::MB_TASKMODAL);
}

std::string Hex(const void* handle) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lx", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(handle)));
  return buf;
}

// Replaces the error file; CRLF line ends as the file has always had. The
// folder is private to the process, and the file is never followed through
// a link.
void WriteErrorFile(const std::string& text) {
  static std::mutex m;
  std::lock_guard lock(m);
  std::string path;
  try {
    path = ErrorFilePath();
  } catch (...) {
    return;
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string disk;
  disk.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '\n') disk += '\r';
    disk += c;
  }
  const char* p = disk.data();
  std::size_t left = disk.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

int Error(std::string_view text, const char* caption) {
  return Box(text, caption, platform::MB_ICONEXCLAMATION | platform::MB_OK);
}
int Warning(std::string_view text, const char* caption) {
  return Error(text, caption);
}
int Info(std::string_view text, const char* caption) {
  return Box(text, caption, platform::MB_ICONINFORMATION | platform::MB_OK);
}
int YesNo(std::string_view text, const char* caption) {
  return Box(text, caption, platform::MB_ICONQUESTION | platform::MB_YESNO);
}
int OkCancel(std::string_view text, const char* caption) {
  return Box(text, caption, platform::MB_ICONQUESTION | platform::MB_OKCANCEL);
}

int Warning(CDataExchange& dx, std::string_view text) {
  return Box(text, dx.HasWindow() ? dx.WindowTitle().c_str() : "", platform::MB_ICONEXCLAMATION | platform::MB_OK);
}

int DbShowErrors(SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt, const std::string& label, SQLRETURN rc) {
  char header[64];
  std::snprintf(header, sizeof header, " rc=%d\n", static_cast<int>(rc));
  std::string text = label + header + "henv=" + Hex(henv) + ", hdbc=" + Hex(hdbc) + ", hstmt=" + Hex(hstmt) + "\n";
  int result = 0;
  bool any = false;
  for (const platform::odbc::Diagnostic& d : platform::odbc::Diagnostics(SQL_HANDLE_STMT, hstmt)) {
    // A read takes up to 511 characters: a longer message ends the list.
    if (d.message.size() > 511) break;
    any = true;
    text += d.message + "\n" + d.state;
    if (d.state == "08S01") break;
    // ODBC 3 drivers report a time-out as HYT00, ODBC 2 ones as S1T00.
    if (d.state == "S1T00" || d.state == "HYT00") {
      result = 1;
      break;
    }
  }
  if (!any) text = "No SQL error information could be obtained";
  Error(text, kProductCaption);
  return result;
}

bool CheckODBCError(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc, std::string& text) {
  if (rc == SQL_INVALID_HANDLE) {
    // The call never reached the driver, so there are no records to read;
    // it failed all the same.
    text = "SQLERROR: " + text + " Invalid handle\n";
    WriteErrorFile(text);
    return false;
  }
  if (rc != SQL_ERROR && rc != SQL_SUCCESS_WITH_INFO) return true;
  std::string collected = text;
  std::vector<platform::odbc::Diagnostic> records = platform::odbc::Diagnostics(handleType, handle);
  if (records.size() > 10) records.resize(10);
  for (const platform::odbc::Diagnostic& d : records) {
    if (EqualsNoCase(d.state, "01000")) {
      // A general warning makes an informational return harmless; it does
      // not turn a failed call into a success.
      if (rc == SQL_SUCCESS_WITH_INFO) {
        text.clear();
        return true;
      }
    }
    if (d.state == "HY008") {
      text.clear();
      return false;
    }
    collected += " " + d.message + " SQLState: " + d.state + "\n";
  }
  text = "SQLERROR: " + collected;
  WriteErrorFile(text);
  return false;
}

std::string ErrorFilePath() {
  return (platform::TempDirectory() / "arrabel_error.txt").string();
}

int RsError(CDBException& e) {
  TrimWhite(e.m_strError);
  const char* cancelled = gbOracle.load() ? "Invalid cursor state" : "Operation Canceled";
  return EqualsNoCase(e.m_strError, cancelled) ? -1 : 0;
}

int LastError(std::string& text) {
  const int code = errno;
  char buf[1024];
  const char* message = strerror_r(code, buf, sizeof buf);
  std::string m = message ? message : "";
  if (m.size() < 3) m = "Error";
  char tail[64];
  std::snprintf(tail, sizeof tail, " (hex=%X, dec=%d)\n", static_cast<unsigned>(code), code);
  text = m + tail;
  return code == 0 ? 1 : code;
}

}  // namespace shared
