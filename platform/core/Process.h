#pragma once
// Starting programs and waiting for them. A program is always started with
// an argument list, never through a shell; command lines as the system
// writes them are split by the Windows rules first.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Event.h"

namespace platform {

struct ProcessOptions {
  // Hidden starts pass ARRABEL_START_HIDDEN=1 to the program, which the
  // windowed layer of this system's programs honours (StartedHidden()).
  bool shown = true;
  // "NAME=value" entries that replace the caller's environment; nullopt
  // inherits it. (The program itself is still found on the caller's PATH.)
  std::optional<std::vector<std::string>> environment;
  // Empty: the caller's current folder.
  std::filesystem::path workingDirectory;
};

class Process {
 public:
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  Process(Process&& o) noexcept;
  Process& operator=(Process&& o) noexcept;
  // A program still running is left to run; it is reaped when it ends.
  ~Process();

  // Starts argv[0] (through ResolveProgram) with the other arguments. Invalid
  // when it cannot be started; *error then holds the errno.
  static Process Start(const std::vector<std::string>& argv, const ProcessOptions& options = {}, int* error = nullptr);
  // Start of SplitCommandLine(commandLine).
  static Process StartCommandLine(std::string_view commandLine, const ProcessOptions& options = {},
                                  int* error = nullptr);

  bool IsValid() const { return pid_ > 0; }
  explicit operator bool() const { return IsValid(); }
  pid_t Id() const { return pid_; }

  // WAIT_OBJECT_0 when the program ended within timeoutMilliseconds,
  // WAIT_TIMEOUT otherwise, WAIT_FAILED for an invalid process.
  std::uint32_t Wait(std::uint32_t timeoutMilliseconds = INFINITE);
  // The same wait, processing window events meanwhile (PumpEvents), for
  // waits on the GUI thread.
  std::uint32_t WaitPumping(std::uint32_t timeoutMilliseconds = INFINITE);

  // GetExitCodeProcess: false while the program runs or for an invalid
  // process. The code is 0 to 255 (an exit code of -1 arrives as 255, see
  // ExitCodeIs); a program ended by signal n gives 128 + n.
  bool GetExitCode(int* exitCode);

  // Ends the program (SIGTERM, or SIGKILL with force).
  bool Terminate(bool force = false);

 private:
  bool Reap(bool block);
  void Release();
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool ended_ = false;
  int exitCode_ = 0;
};

// Compares an exit code as a program reports it here (8 bits) with the
// number a caller expects from Windows (-1, 3010, ...): equal when the low
// eight bits agree.
inline bool ExitCodeIs(int exitCode, int expected) {
  return (exitCode & 0xFF) == (expected & 0xFF);
}

// Splits a Windows command line into its arguments: the program name up to
// the first blank or between quotes, then arguments separated by blanks with
// the quote and backslash rules of the Windows C run-time.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The reverse: one command line whose SplitCommandLine gives argv.
std::string JoinCommandLine(const std::vector<std::string>& argv);

// The program to start for a name as the system writes it: a path is mapped
// (MapPath) and found without regard to case; when no such file exists, the
// same name without ".exe", ".com" or ".bat" is tried. A bare name is first
// looked for beside the running program (the system's program folder),
// without regard to case and with or without that suffix; otherwise it is
// left to the PATH search, without its ".exe" when only the shorter name is
// there.
std::string ResolveProgram(std::string_view program);

// Whether a program may be started from a folder that others can reach (a
// set-up share): neither the file nor its folder belongs to another user
// than the caller or root, or can be changed by its group or others.
bool SafeToRun(const std::filesystem::path& program);

// True in a program that was started hidden.
bool StartedHidden();

}  // namespace platform
