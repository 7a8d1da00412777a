/*
 * Starts the wait-box program as a child process and talks to it in lines over one socket. Callers
 * send requests from their own threads, while a detached thread running Listen reads what comes
 * back: cancel lines go straight to the handler, and other lines are queued for Ask. The write
 * lock keeps messages whole, the answers lock guards the queue and the ended and closing state,
 * and the ask lock admits one question at a time. After Close, the listening thread waits for the
 * child to end, kills it if it lingers, and reaps it.
 */
#include "dialogmanager/pausewin/BoxProgram.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <thread>

#include "dialogmanager/pausewin/BoxMessages.h"
#include "platform/core/Exports.h"
#include "platform/ui/WaitBoxes.h"

extern char** environ;

namespace fs = std::filesystem;

namespace pausewin::detail {

namespace {

// A box program that has not ended this long after it was told to is ended.
constexpr auto kEndGrace = std::chrono::seconds(5);

bool IsProgram(const fs::path& p) {
  // Directories are excluded separately because X_OK also succeeds on a directory that may be
  // searched.
  return !p.empty() && ::access(p.c_str(), X_OK) == 0 && !fs::is_directory(p);
}

// Next to the calling program; else beside this library's programs (the
// build tree keeps libraries in lib/ and programs in bin/); else on PATH.
std::string FindBoxProgram() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && IsProgram(self.parent_path() / platform::ui::kWaitBoxProgram))
    return (self.parent_path() / platform::ui::kWaitBoxProgram).string();
  // The function's own address identifies the module that contains this code, which can be a
  // library in another directory than the calling program.
  fs::path library = platform::ModuleFileName(reinterpret_cast<const void*>(&FindBoxProgram));
  if (!library.empty()) {
    for (const fs::path& dir : {library.parent_path(), library.parent_path().parent_path() / "bin"}) {
      if (IsProgram(dir / platform::ui::kWaitBoxProgram)) return (dir / platform::ui::kWaitBoxProgram).string();
    }
  }
  // A bare name without a slash is what makes Start search PATH.
  return platform::ui::kWaitBoxProgram;
}

}  // namespace

std::shared_ptr<BoxProgram> BoxProgram::Start(CancelHandler onCancel) {
  // One socket for both directions: a write to a box that has gone fails
  // with EPIPE instead of raising SIGPIPE in the caller.
  int sv[2];
  // Both ends close on exec, but the copies made on the child's standard input and output stay
  // open there. The parent closes its copy of sv[1] after the spawn; otherwise reading sv[0] would
  // never see the end when the child exits.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return nullptr;
  std::string program = FindBoxProgram();
  std::vector<char*> args{program.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sv[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, sv[1], STDOUT_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Blocked and ignored signals are inherited across exec. The child therefore starts with nothing
  // blocked and with SIGPIPE at its default, whatever the caller has set.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  bool search = program.find('/') == std::string::npos;
  int rc = search ? ::posix_spawnp(&pid, program.c_str(), &actions, &attr, args.data(), environ)
                  : ::posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(sv[1]);
  if (rc != 0) {
    ::close(sv[0]);
    return nullptr;
  }
  std::shared_ptr<BoxProgram> box(new BoxProgram(sv[0], pid, onCancel));
  // The thread holds its own shared pointer, so the object and its socket last until Listen
  // returns, even if the caller drops its pointer earlier.
  std::thread(&BoxProgram::Listen, box).detach();
  return box;
}

BoxProgram::~BoxProgram() {
  ::close(fd_);
}

bool BoxProgram::Ended() {
  std::lock_guard lock(answersMutex_);
  return ended_;
}

bool BoxProgram::Open(long long box, const std::vector<std::string>& arguments) {
  return Send("open " + std::to_string(box) + "\t" + box::JoinArguments(arguments));
}

bool BoxProgram::Send(std::string_view line) {
  std::string message(line);
  message += '\n';
  // Held for the whole message, because send may take only part of it and another thread's line
  // could otherwise land in the middle.
  std::lock_guard lock(writeMutex_);
  const char* p = message.data();
  std::size_t left = message.size();
  while (left > 0) {
    ssize_t n = ::send(fd_, p, left, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

void BoxProgram::Close() {
  Send("quit");
  {
    // Taking the write lock keeps the shutdown from cutting off a message being sent. Only the
    // sending direction is closed: the child sees the end of its input, while Listen can still
    // read its last lines.
    std::lock_guard lock(writeMutex_);
    ::shutdown(fd_, SHUT_WR);
  }
  std::lock_guard lock(answersMutex_);
  closing_ = true;
  closedAt_ = std::chrono::steady_clock::now();
}

std::optional<std::string> BoxProgram::Ask(std::string_view request, std::string_view answerWord,
                                           std::chrono::milliseconds timeout) {
  // Answers carry no request number and share one queue, so a second question has to wait until
  // the first is finished.
  std::lock_guard ask(askMutex_);
  {
    std::lock_guard lock(answersMutex_);
    answers_.clear();  // late answers to earlier questions
  }
  if (!Send(request)) return std::nullopt;
  std::unique_lock lock(answersMutex_);
  // Fixed once, so answers that do not match cannot prolong the wait.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    while (!answers_.empty()) {
      std::string a = std::move(answers_.front());
      answers_.pop_front();
      // The word must be followed by a blank, a tab or the end of the line: "windows 2" answers
      // "windows" with "2", but "windowsx" does not match. Lines that do not match are dropped.
      if (a.starts_with(answerWord) &&
          (a.size() == answerWord.size() || a[answerWord.size()] == ' ' || a[answerWord.size()] == '\t'))
        return a.size() > answerWord.size() ? a.substr(answerWord.size() + 1) : std::string();
    }
    if (ended_) return std::nullopt;
    if (answered_.wait_until(lock, deadline) == std::cv_status::timeout && answers_.empty()) return std::nullopt;
  }
}

void BoxProgram::Received(const std::string& line) {
  auto [word, arg] = box::SplitMessage(line);
  if (word == "cancel") {
    long long n = 0;
    auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), n);
    // The whole argument must be a number: "12" is passed on, "12x" or nothing is ignored. The
    // handler runs on the listening thread without the answers lock, so it may call Close; calling
    // Ask there would only wait out the timeout, as this thread reads the answers.
    if (onCancel_ && ec == std::errc() && end == arg.data() + arg.size()) onCancel_(*this, n);
    return;
  }
  std::lock_guard lock(answersMutex_);
  answers_.push_back(line);
  answered_.notify_all();
}

void BoxProgram::Listen(std::shared_ptr<BoxProgram> self) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    pollfd p{self->fd_, POLLIN, 0};
    // The half-second limit lets a silent child be checked against the grace period, so it is
    // killed roughly 5 to 5.5 seconds after Close. The process id is still valid then, because the
    // child is reaped only after this loop.
    int ready = ::poll(&p, 1, 500);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      std::lock_guard lock(self->answersMutex_);
      if (self->closing_ && std::chrono::steady_clock::now() - self->closedAt_ > kEndGrace) ::kill(self->pid_, SIGKILL);
      continue;
    }
    ssize_t n = ready > 0 ? ::read(self->fd_, buffer, sizeof buffer) : -1;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    // A read can end in the middle of a line; the unfinished rest stays in pending until its line
    // break arrives.
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      self->Received(line);
    }
  }
  {
    std::lock_guard lock(self->answersMutex_);
    // Set before the child is reaped, so that a waiting Ask returns at once instead of waiting for
    // the process to exit.
    self->ended_ = true;
    self->answered_.notify_all();
  }
  int status = 0;
  while (::waitpid(self->pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace pausewin::detail
