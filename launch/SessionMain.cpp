// arrabel-session: runs the launcher and stays until the session it started
// is over. The launcher ends as soon as the logon form closes (with 1 when
// it reached the main program), while the main program goes on by itself;
// this program adopts it (a child subreaper), waits for every process of
// the session and ends with the main program's own exit status.
//
//   arrabel-session <launcher> [arguments...]
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kMainProgram = "Tessaly";

// The name of a process that has ended but is not yet reaped.
std::string ProcessName(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// Whether a main program runs as a child of this process (the launcher's
// main program is adopted when the launcher ends).
bool MainProgramRuns() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    // "pid (comm) state ppid ...": the name may hold blanks and brackets.
    const size_t close = stat.rfind(')');
    const size_t open = stat.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
    if (ppid == getpid() && stat.substr(open + 1, close - open - 1) == kMainProgram) return true;
  }
  return false;
}

// An exit status as a shell gives it: the code, or 128 + the signal.
int ShellStatus(const siginfo_t& info) {
  return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: arrabel-session <launcher> [arguments...]\n");
    return 2;
  }
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    std::perror("arrabel-session: prctl");
    return 2;
  }
  std::vector<char*> args(argv + 1, argv + argc);
  args.push_back(nullptr);
  pid_t launcher = 0;
  if (int rc = posix_spawn(&launcher, argv[1], nullptr, nullptr, args.data(), environ); rc != 0) {
    std::fprintf(stderr, "arrabel-session: cannot start %s: %s\n", argv[1], std::strerror(rc));
    return 127;
  }
  // The terminal's interrupt reaches the session's programs themselves;
  // this one waits for them to end.
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  int launcherStatus = -1;
  int mainStatus = -1;
  // Other programs that the session started (a browser showing help) may
  // go on after it. A launcher that ended with 1 reached the main program,
  // which may not carry its name yet (started, not yet executed): wait on.
  while (mainStatus < 0 && (launcherStatus < 0 || launcherStatus == 1 || MainProgramRuns())) {
    siginfo_t info{};
    if (waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      break;  // ECHILD: nothing of the session is left
    }
    const pid_t pid = info.si_pid;
    const bool isMain = ProcessName(pid) == kMainProgram;
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED);
    if (pid == launcher) launcherStatus = ShellStatus(info);
    if (isMain) mainStatus = ShellStatus(info);
  }
  if (mainStatus >= 0) return mainStatus;
  // No main program ran: the launcher ended with a message or a refused
  // set-up (0), or failed itself.
  return launcherStatus == 1 ? 0 : launcherStatus;
}
