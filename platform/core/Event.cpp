/*
 * An event is two 32-bit words, the set flag and the manual-reset flag, in mapped memory; waiters
 * sleep on the first with a futex. A named event maps a file in the events folder, and its holders
 * keep a shared flock on that file. A try for the exclusive lock therefore tells whether anybody
 * else holds the event, which Create, Open and Close ask under the folder's guard lock. Set, Reset
 * and the waits take no lock.
 */
#include "platform/core/Event.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <utility>

#include "platform/core/EventPump.h"
#include "platform/core/Paths.h"
#include "platform/core/detail/Files.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr size_t kStateSize = 2 * sizeof(std::uint32_t);

std::atomic_ref<std::uint32_t> Word(std::uint32_t* p) {
  return std::atomic_ref<std::uint32_t>(*p);
}

// The operations are passed without FUTEX_PRIVATE_FLAG, so a wake reaches waiters in other
// processes too.
long Futex(std::uint32_t* addr, int op, std::uint32_t value, const timespec* timeout) {
  return syscall(SYS_futex, addr, op, value, timeout, nullptr, 0);
}

fs::path EventFolder() {
  fs::path run = RuntimeDirectory();
  if (run.empty()) return {};
  std::error_code ec;
  fs::create_directories(run / "events", ec);
  return run / "events";
}

// Bytes outside the plain set become %XX, so "Global\My Event" gives "My%20Event.event". A result
// over 180 characters keeps its first 160 and a hash of the name; "~" is otherwise escaped, so a
// shortened name never equals an unshortened one.
std::string FileNameFor(std::string name) {
  for (const char* prefix : {"Global\\", "Local\\"}) {
    if (name.starts_with(prefix)) name.erase(0, std::char_traits<char>::length(prefix));
  }
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  if (out.size() > 180) out = out.substr(0, 160) + "~" + detail::Hex64(detail::Fnv1a(name));
  return out + ".event";
}

int LockRetrying(int fd, int op) {
  int rc;
  do {
    rc = flock(fd, op);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

Event::Event(Event&& o) noexcept
    : state_(std::exchange(o.state_, nullptr)),
      fd_(std::exchange(o.fd_, -1)),
      file_(std::move(o.file_)),
      existed_(o.existed_) {}

Event& Event::operator=(Event&& o) noexcept {
  if (this != &o) {
    Close();
    state_ = std::exchange(o.state_, nullptr);
    fd_ = std::exchange(o.fd_, -1);
    file_ = std::move(o.file_);
    existed_ = o.existed_;
  }
  return *this;
}

Event::~Event() {
  Close();
}

namespace {

// Opening and closing by name are serialised by one lock of the folder, so
// that "am I the only holder?" is answered while nobody else opens or closes.
struct NameGuard {
  detail::FileLock lock;
  explicit NameGuard(const fs::path& folder) : lock(folder / ".guard", true) {}
};

}  // namespace

Event Event::Create(const std::string& name, bool manualReset, bool initialState) {
  Event e;
  if (name.empty()) {
    void* p = mmap(nullptr, kStateSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return e;
    e.state_ = static_cast<std::uint32_t*>(p);
    e.state_[0] = initialState ? 1 : 0;
    e.state_[1] = manualReset ? 1 : 0;
    return e;
  }
  fs::path folder = EventFolder();
  if (folder.empty()) return e;
  NameGuard guard(folder);
  if (!guard.lock.Held()) return e;
  fs::path file = folder / FileNameFor(name);
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return e;
  // This succeeds only when no other holder has its shared lock, so the file is new or left over
  // from a holder that died.
  bool alone = LockRetrying(fd, LOCK_EX | LOCK_NB) == 0;
  struct stat st {};
  // Only a lone holder sizes the file; an opener that finds fewer than 8 bytes gives up, since
  // touching the mapping of an empty file raises SIGBUS.
  if ((alone && ftruncate(fd, kStateSize) != 0) || fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kStateSize)) {
    close(fd);
    return e;
  }
  void* p = mmap(nullptr, kStateSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return e;
  }
  e.state_ = static_cast<std::uint32_t*>(p);
  e.fd_ = fd;
  e.file_ = file.string();
  if (alone) {
    Word(&e.state_[1]).store(manualReset ? 1 : 0);
    Word(&e.state_[0]).store(initialState ? 1 : 0);
  }
  e.existed_ = !alone;
  // Trades the exclusive lock for a shared one, or takes a first shared one, which marks the event
  // as held to later tries.
  LockRetrying(fd, LOCK_SH);
  return e;
}

Event Event::Open(const std::string& name) {
  if (name.empty()) return Event();
  fs::path folder = EventFolder();
  if (folder.empty()) return Event();
  {
    // The guard ends with this block because Create takes it again itself.
    NameGuard guard(folder);
    int fd = open((folder / FileNameFor(name)).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return Event();
    bool held = LockRetrying(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    if (!held) return Event();
  }
  // Someone holds it: opening it keeps its state. (Between the two steps it
  // may have been closed; then this creates it unset, as a later open would.)
  return Create(name, true, false);
}

void Event::Close() {
  if (!state_) return;
  munmap(state_, kStateSize);
  state_ = nullptr;
  // Testing and removing happen under the guard; otherwise a newcomer could open the file just
  // before it is unlinked and hold an event that no later opener finds.
  if (fd_ >= 0) {
    fs::path file = file_;
    NameGuard guard(file.parent_path());
    // The last holder removes the file; a failed try loses nothing.
    if (guard.lock.Held() && LockRetrying(fd_, LOCK_EX | LOCK_NB) == 0) unlink(file.c_str());
    close(fd_);
    fd_ = -1;
  }
  file_.clear();
  existed_ = false;
}

bool Event::Set() {
  if (!state_) return false;
  // Stored before the wake, so that a woken waiter finds the flag set.
  Word(&state_[0]).store(1);
  bool manual = Word(&state_[1]).load() != 0;
  Futex(&state_[0], FUTEX_WAKE, manual ? INT_MAX : 1, nullptr);
  return true;
}

bool Event::Reset() {
  if (!state_) return false;
  Word(&state_[0]).store(0);
  return true;
}

bool Event::IsSet() const {
  return state_ && Word(&state_[0]).load() != 0;
}

std::uint32_t Event::Wait(std::uint32_t timeoutMilliseconds) const {
  if (!state_) return WAIT_FAILED;
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  for (;;) {
    auto word = Word(&state_[0]);
    if (Word(&state_[1]).load() != 0) {
      if (word.load() != 0) return WAIT_OBJECT_0;
    } else {
      std::uint32_t one = 1;
      // Of several waiters just one can turn 1 into 0; the others go back to sleep for the time
      // they have left.
      if (word.compare_exchange_strong(one, 0)) return WAIT_OBJECT_0;
    }
    timespec ts{};
    const timespec* timeout = nullptr;
    if (timeoutMilliseconds != INFINITE) {
      auto left = deadline - Clock::now();
      // Checked after the flag, so a time-out of 0 still tests once, as WaitPumping relies on.
      if (left <= Clock::duration::zero()) return WAIT_TIMEOUT;
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      ts.tv_sec = static_cast<time_t>(ns / 1000000000);
      ts.tv_nsec = static_cast<long>(ns % 1000000000);
      timeout = &ts;
    }
    // The kernel sleeps only if the word is still 0, so a Set between the test above and this call
    // is not lost.
    Futex(&state_[0], FUTEX_WAIT, 0, timeout);  // wakes on Set, on a time-out or spuriously
  }
}

// Polls the event and pumps in slices of at most 10 ms between polls, so a 25 ms wait can run as
// 10, 10 and 5.
std::uint32_t Event::WaitPumping(std::uint32_t timeoutMilliseconds) const {
  if (!state_) return WAIT_FAILED;
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  for (;;) {
    if (Wait(0) == WAIT_OBJECT_0) return WAIT_OBJECT_0;
    int slice = 10;
    if (timeoutMilliseconds != INFINITE) {
      // Rounded up, so 0.3 ms left counts as 1 and does not end the wait early.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return WAIT_TIMEOUT;
      slice = static_cast<int>(std::min<long long>(left, slice));
    }
    PumpEvents(slice);
  }
}

}  // namespace platform
