/*
 * Starts programs with posix_spawn, waits for them and converts between Windows command lines and
 * argument lists. A start resolves the program name, builds the argument and environment arrays,
 * and keeps the pid with a pidfd to wait on. Waiting, reading the exit code and terminating all go
 * through Reap, which collects the child's status once and remembers it. When a Process lets go of
 * a program that still runs, the pid passes to a background thread that reaps it later.
 */
#include "platform/core/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/core/EventPump.h"
#include "platform/core/Paths.h"
#include "platform/core/detail/Files.h"

extern char** environ;

namespace fs = std::filesystem;

namespace platform {

namespace {

// Programs left running when their Process went away are reaped here, so
// they leave no zombies behind.
class Reaper {
 public:
  static Reaper& Instance() {
    static Reaper* r = new Reaper;  // lives to the end; its thread may outlast statics
    return *r;
  }
  // The list and running_ change under one mutex, so a pid cannot be added just as the thread
  // decides to stop; it is either seen by the running thread or starts a new one.
  void Adopt(pid_t pid) {
    std::lock_guard lock(mutex_);
    pids_.push_back(pid);
    if (!running_) {
      running_ = true;
      std::thread([this] { Run(); }).detach();
    }
  }

 private:
  void Run() {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      std::lock_guard lock(mutex_);
      // Waits for each adopted pid by number, since waiting for any child would take the status of
      // programs that a Process still owns. A result of 0 means still running; ECHILD means the
      // child was already reaped elsewhere.
      std::erase_if(pids_, [](pid_t pid) {
        int status;
        pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
      });
      if (pids_.empty()) {
        running_ = false;
        return;
      }
    }
  }
  std::mutex mutex_;
  std::vector<pid_t> pids_;
  bool running_ = false;
};

// Turns a wait status into one number: exit code 3 gives 3, and an end by SIGKILL (9) gives 128 +
// 9 = 137.
int CodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

bool HasSuffixNoCase(std::string_view s, std::string_view suffix) {
  // The strict comparison keeps a name that is nothing but the suffix, such as ".exe", from being
  // cut to an empty one.
  return s.size() > suffix.size() && detail::EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

std::string_view WithoutProgramSuffix(std::string_view s) {
  for (std::string_view suffix : {".exe", ".com", ".bat"}) {
    if (HasSuffixNoCase(s, suffix)) return s.substr(0, s.size() - suffix.size());
  }
  return s;
}

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  // With no PATH set, these usual folders are tried.
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string_view::npos) end = dirs.size();
    fs::path dir(dirs.substr(start, end - start));
    // An empty entry, as in "/usr/bin::/bin", means the current folder.
    if (dir.empty()) dir = ".";
    if (access((dir / name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The system's own programs lie beside the running one (one folder holds
// every program of the system), found without regard to case and with or
// without the Windows suffix the callers write.
std::optional<fs::path> InProgramFolder(std::string_view name) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || name.empty()) return std::nullopt;
  // The name as written goes first, so "Tool.exe" prefers a file "tool.exe" to one called "tool".
  for (std::string_view candidate : {name, WithoutProgramSuffix(name)}) {
    auto found = FindPathNoCase(exe.parent_path() / std::string(candidate));
    if (found && fs::is_regular_file(*found, ec) && access(found->c_str(), X_OK) == 0) return found;
  }
  return std::nullopt;
}

}  // namespace

// The source is left with pid -1 and no descriptor, so its destructor neither closes nor reaps
// what has moved.
Process::Process(Process&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)), pidfd_(std::exchange(o.pidfd_, -1)), ended_(o.ended_), exitCode_(o.exitCode_) {}

Process& Process::operator=(Process&& o) noexcept {
  if (this != &o) {
    Release();
    pid_ = std::exchange(o.pid_, -1);
    pidfd_ = std::exchange(o.pidfd_, -1);
    ended_ = o.ended_;
    exitCode_ = o.exitCode_;
  }
  return *this;
}

Process::~Process() {
  Release();
}

void Process::Release() {
  if (pidfd_ >= 0) close(pidfd_);
  pidfd_ = -1;
  // A program that has already ended is reaped here at once; only one still running goes to the
  // Reaper.
  if (pid_ > 0 && !ended_ && !Reap(false)) Reaper::Instance().Adopt(pid_);
  pid_ = -1;
}

Process Process::Start(const std::vector<std::string>& argv, const ProcessOptions& options, int* error) {
  Process p;
  if (error) *error = 0;
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = ENOENT;
    return p;
  }
  std::string program = ResolveProgram(argv[0]);
  std::vector<char*> args;
  args.push_back(program.data());
  // The argument array wants writable pointers, so the arguments are copied. program, rest and
  // envStore must stay alive and unchanged until the spawn call returns.
  std::vector<std::string> rest(argv.begin() + 1, argv.end());
  for (std::string& a : rest) args.push_back(a.data());
  args.push_back(nullptr);

  std::vector<std::string> envStore;
  if (options.environment) {
    envStore = *options.environment;
  } else {
    for (char** e = environ; e && *e; ++e) envStore.emplace_back(*e);
  }
  // An inherited marker is removed first, so that a hidden program does not pass its hidden start
  // on to programs it starts as shown.
  std::erase_if(envStore, [](const std::string& e) { return e.starts_with("ARRABEL_START_HIDDEN="); });
  if (!options.shown) envStore.emplace_back("ARRABEL_START_HIDDEN=1");
  // Pointers are taken only once envStore is complete, because a growing vector moves its strings.
  std::vector<char*> env;
  for (std::string& e : envStore) env.push_back(e.data());
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.workingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A blocked signal mask and ignored signals survive exec. The child therefore starts with
  // nothing blocked and with the default action for SIGPIPE, whatever this process has set.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  bool search = program.find('/') == std::string::npos;
  int rc = search ? posix_spawnp(&pid, program.c_str(), &actions, &attr, args.data(), env.data())
                  : posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself instead of setting errno.
  if (rc != 0) {
    if (error) *error = rc;
    return p;
  }
  p.pid_ = pid;
  // The child is not reaped yet, so its pid cannot have been reused. If the call fails, pidfd_ is
  // -1 and Wait falls back to short sleeps.
  p.pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  return p;
}

Process Process::StartCommandLine(std::string_view commandLine, const ProcessOptions& options, int* error) {
  return Start(SplitCommandLine(commandLine), options, error);
}

// Collects the child's status, waiting for the end only when block is true. Returns whether the
// program has ended; later calls answer from ended_, because a reaped pid may belong to another
// process.
bool Process::Reap(bool block) {
  if (ended_) return true;
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    ended_ = true;
    exitCode_ = CodeOf(status);
  } else if (r < 0) {
    ended_ = true;  // reaped elsewhere: the code cannot be read
    exitCode_ = -1;
  }
  return ended_;
}

std::uint32_t Process::Wait(std::uint32_t timeoutMilliseconds) {
  if (pid_ <= 0) return WAIT_FAILED;
  if (Reap(false)) return WAIT_OBJECT_0;
  if (timeoutMilliseconds == INFINITE) return Reap(true) ? WAIT_OBJECT_0 : WAIT_FAILED;
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  for (;;) {
    // Rounded up, so that 0.4 ms left becomes 1 and not 0, which would end the wait early.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Reap(false) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    if (pidfd_ >= 0) {
      pollfd pfd{pidfd_, POLLIN, 0};
      // A pidfd becomes readable when the process ends. If poll returns early, the loop works out
      // the time left and waits again.
      poll(&pfd, 1, static_cast<int>(left));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 5)));
    }
    if (Reap(false)) return WAIT_OBJECT_0;
  }
}

std::uint32_t Process::WaitPumping(std::uint32_t timeoutMilliseconds) {
  if (pid_ <= 0) return WAIT_FAILED;
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  for (;;) {
    if (Reap(false)) return WAIT_OBJECT_0;
    // Events are pumped in slices of at most 10 ms, and the child is checked between them; with 3
    // ms left the slice is 3.
    int slice = 10;
    if (timeoutMilliseconds != INFINITE) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return WAIT_TIMEOUT;
      slice = static_cast<int>(std::min<long long>(left, slice));
    }
    PumpEvents(slice);
  }
}

bool Process::GetExitCode(int* exitCode) {
  if (!Reap(false)) return false;
  if (exitCode) *exitCode = exitCode_;
  return true;
}

// Only sends the signal; true does not mean the program has ended, so call Wait for that. Reaping
// first avoids signalling a pid that is no longer this child's.
bool Process::Terminate(bool force) {
  if (pid_ <= 0 || Reap(false)) return false;
  return kill(pid_, force ? SIGKILL : SIGTERM) == 0;
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0;
  auto blank = [&](size_t k) { return k < line.size() && (line[k] == ' ' || line[k] == '\t'); };
  while (blank(i)) ++i;
  if (i >= line.size()) return args;
  // The program name: no escapes, quotes only group.
  std::string program;
  bool quoted = false;
  for (; i < line.size() && (quoted || !blank(i)); ++i) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else {
      program += line[i];
    }
  }
  args.push_back(program);
  for (;;) {
    while (blank(i)) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool inQuotes = false;
    while (i < line.size() && (inQuotes || !blank(i))) {
      size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++slashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        // Backslashes count as escapes only before a quote: each pair gives one, and an odd one
        // left over makes the quote literal. Three and a quote give one backslash and a quote
        // character.
        arg.append(slashes / 2, '\\');
        if (slashes % 2 == 1) {
          arg += '"';
          ++i;
        } else if (inQuotes && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';  // "" inside quotes is one quote
          i += 2;
        } else {
          inQuotes = !inQuotes;
          ++i;
        }
      } else {
        arg.append(slashes, '\\');
        // The run of backslashes may have stopped at a blank or at the end, so this is tested
        // again before taking a character.
        if (i < line.size() && (inQuotes || !blank(i))) arg += line[i++];
      }
    }
    // Added even when empty, so that "" on the line gives an empty argument.
    args.push_back(arg);
  }
  return args;
}

std::string JoinCommandLine(const std::vector<std::string>& argv) {
  std::string out;
  for (size_t n = 0; n < argv.size(); ++n) {
    const std::string& a = argv[n];
    if (n) out += ' ';
    // An empty argument needs quotes too, or it would vanish from the line.
    bool needsQuotes = a.empty() || a.find_first_of(" \t\"") != std::string::npos;
    // SplitCommandLine reads no escapes in the program name, so backslashes stay single here.
    if (n == 0) {
      out += needsQuotes ? "\"" + a + "\"" : a;
      continue;
    }
    if (!needsQuotes) {
      out += a;
      continue;
    }
    out += '"';
    size_t slashes = 0;
    for (char c : a) {
      if (c == '\\') {
        ++slashes;
        continue;
      }
      if (c == '"') {
        // Doubles the backslashes before a quote and adds one to escape it: one backslash and a
        // quote become three and a quote.
        out.append(slashes * 2 + 1, '\\');
      } else {
        out.append(slashes, '\\');
      }
      slashes = 0;
      out += c;
    }
    out.append(slashes * 2, '\\');
    out += '"';
  }
  return out;
}

std::string ResolveProgram(std::string_view program) {
  bool isPath = program.find_first_of("\\/") != std::string_view::npos || (program.size() >= 2 && program[1] == ':');
  if (!isPath) {
    if (auto own = InProgramFolder(program)) return own->string();
    std::string name(program);
    std::string shorter(WithoutProgramSuffix(program));
    // The shorter name is used only when the PATH lacks the full one and has the shorter;
    // otherwise the name goes on unchanged.
    if (shorter != name && !OnPath(name) && OnPath(shorter)) return shorter;
    return name;
  }
  fs::path mapped = MapPath(program);
  if (auto found = FindPathNoCase(mapped)) return found->string();
  std::string_view shorter = WithoutProgramSuffix(mapped.native());
  if (shorter.size() != mapped.native().size()) {
    if (auto found = FindPathNoCase(fs::path(shorter))) return found->string();
  }
  // Nothing was found; the mapped path is still returned, so the failure comes from the start
  // itself.
  return mapped.string();
}

bool SafeToRun(const std::filesystem::path& program) {
  // Both the file and its folder are checked, since whoever can write to the folder can replace
  // the file. Mode 0755 passes and 0775 does not; a bare name has no parent path and gives false.
  for (const std::filesystem::path& p : {program, program.parent_path()}) {
    struct stat st {};
    if (p.empty() || ::stat(p.c_str(), &st) != 0) return false;
    if (st.st_uid != ::getuid() && st.st_uid != 0) return false;
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return false;
  }
  return true;
}

bool StartedHidden() {
  const char* v = std::getenv("ARRABEL_START_HIDDEN");
  return v && std::string_view(v) == "1";
}

}  // namespace platform
