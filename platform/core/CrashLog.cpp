#include "platform/core/CrashLog.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>

#include "platform/core/Paths.h"

namespace platform {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// Recent notes, newest by sequence. A note is written into the next slot of
// the ring and published by its sequence number; the handler reads the
// newest of the dying thread and the newest of all. A slot rewritten while
// the handler reads it gives a garbled text at worst, never a read outside it.
constexpr std::size_t kSlots = 32;
constexpr std::size_t kTextSize = 232;
struct Slot {
  std::atomic<unsigned long> sequence{0};  // 0 while being written
  std::atomic<long> thread{0};
  char kind[16] = {};
  char text[kTextSize] = {};
};
Slot theSlots[kSlots];
std::atomic<unsigned long> theNext{1};

char thePath[4096];
char theProgram[64];
struct sigaction thePrevious[kSignalCount];
std::atomic_flag theWriting = ATOMIC_FLAG_INIT;
bool theInstalled = false;

long ThisThread() {
  thread_local const long id = static_cast<long>(::syscall(SYS_gettid));
  return id;
}

// A line being built in a fixed buffer, without allocation.
struct Line {
  char text[1024];
  std::size_t used = 0;
  void Add(const char* s) {
    while (*s && used + 1 < sizeof text) text[used++] = *s++;
  }
  void Add(const char* s, std::size_t max) {
    for (std::size_t i = 0; i < max && s[i] && used + 1 < sizeof text; ++i) text[used++] = s[i] == '\n' ? ' ' : s[i];
  }
  void Number(long long n, int width = 0) {
    char digits[24];
    int k = 0;
    const bool negative = n < 0;
    unsigned long long u = negative ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    do {
      digits[k++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u && k < 23);
    while (k < width && k < 23) digits[k++] = '0';
    if (negative) Add("-");
    while (k > 0 && used + 1 < sizeof text) text[used++] = digits[--k];
  }
};

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}

// "YYYY-MM-DD HH:MM:SS" of a UTC time, as the other logs stamp their lines.
void AddStamp(Line& line, std::time_t now) {
  long long days = now / 86400, seconds = now % 86400;
  if (seconds < 0) seconds += 86400, --days;
  // Civil date of a day count since 1970-01-01 (proleptic Gregorian).
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2);
  line.Number(year, 4);
  line.Add("-");
  line.Number(month, 2);
  line.Add("-");
  line.Number(day, 2);
  line.Add(" ");
  line.Number(seconds / 3600, 2);
  line.Add(":");
  line.Number(seconds / 60 % 60, 2);
  line.Add(":");
  line.Number(seconds % 60, 2);
}

const Slot* Newest(long thread) {
  const Slot* best = nullptr;
  unsigned long bestSequence = 0;
  for (const Slot& s : theSlots) {
    const unsigned long q = s.sequence.load(std::memory_order_acquire);
    if (q == 0 || q <= bestSequence) continue;
    if (thread && s.thread.load(std::memory_order_relaxed) != thread) continue;
    best = &s;
    bestSequence = q;
  }
  return best;
}

void AddNote(Line& line, const Slot& s) {
  line.Add(s.kind, sizeof s.kind);
  line.Add(" ");
  line.Add(s.text, sizeof s.text);
}

void WriteCrashLine(int sig) {
  Line line;
  AddStamp(line, std::time(nullptr));
  line.Add(" [");
  line.Number(::getpid());
  line.Add("] ");
  line.Add(theProgram);
  line.Add(": fatal signal ");
  line.Add(SignalName(sig));
  line.Add(" (");
  line.Number(sig);
  line.Add(") in thread ");
  const long self = static_cast<long>(::syscall(SYS_gettid));
  line.Number(self);
  const Slot* own = Newest(self);
  const Slot* last = Newest(0);
  line.Add("; running: ");
  if (own) {
    AddNote(line, *own);
  } else {
    line.Add("nothing noted on this thread");
  }
  if (last && last != own) {
    line.Add("; last elsewhere (thread ");
    line.Number(last->thread.load(std::memory_order_relaxed));
    line.Add("): ");
    AddNote(line, *last);
  }
  line.text[line.used++] = '\n';
  const int fd = ::open(thePath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < line.used) {
    const ssize_t n = ::write(fd, line.text + done, line.used - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void OnFatalSignal(int sig) {
  const int saved = errno;
  // One line per crash: a second thread dying meanwhile only re-raises.
  if (!theWriting.test_and_set()) WriteCrashLine(sig);
  for (int i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] != sig) continue;
    struct sigaction previous = thePrevious[i];
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) previous.sa_handler = SIG_DFL;
    ::sigaction(sig, &previous, nullptr);
  }
  errno = saved;
  // Blocked until this handler returns; then the signal ends the process as
  // it would have without us (a fault repeats at its instruction as well).
  ::raise(sig);
}

}  // namespace

void InstallCrashLog(const char* program) {
  if (theInstalled) return;
  theInstalled = true;
  std::strncpy(theProgram, program, sizeof theProgram - 1);
  std::error_code ec;
  const std::filesystem::path folder = ArrabelRoot() / "log";
  std::filesystem::create_directories(folder, ec);
  const std::string path = (folder / (std::string(theProgram) + ".log")).string();
  std::strncpy(thePath, path.c_str(), sizeof thePath - 1);
  // The handler can run on a stack that overflowed.
  static char* altStack = nullptr;
  const std::size_t altSize = 64 * 1024;
  altStack = static_cast<char*>(std::malloc(altSize));
  stack_t ss{};
  ss.ss_sp = altStack;
  ss.ss_size = altSize;
  const bool onStack = altStack && ::sigaltstack(&ss, nullptr) == 0;
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction sa {};
    sa.sa_handler = &OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = onStack ? SA_ONSTACK : 0;
    ::sigaction(kSignals[i], &sa, &thePrevious[i]);
  }
}

void NoteRunning(const char* kind, std::string_view what) {
  const unsigned long sequence = theNext.fetch_add(1, std::memory_order_relaxed);
  Slot& s = theSlots[sequence % kSlots];
  s.sequence.store(0, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::strncpy(s.kind, kind, sizeof s.kind - 1);
  const std::size_t n = what.size() < kTextSize - 1 ? what.size() : kTextSize - 1;
  std::memcpy(s.text, what.data(), n);
  s.text[n] = '\0';
  s.thread.store(ThisThread(), std::memory_order_relaxed);
  s.sequence.store(sequence, std::memory_order_release);
}

const char* CrashLogPath() {
  return thePath;
}

}  // namespace platform
