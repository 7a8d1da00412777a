// What a pooled connection saves: Ledgerin's OpenConnection and
// CloseConnection around nothing, against the same pair when every open is a
// new server session (measured in a child process whose driver manager does
// not pool). Fails when the pooled pair costs more than its limit's share of
// a new session.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/Ledgerin.h"
#include "platform/core/Paths.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace {

// Measured over 6 runs: 0.018 to 0.026; the limit is a quarter past the worst.
constexpr double kLimit = 0.033;

// The best mean time of one open and close, in microseconds, over a few
// rounds; negative when a connection failed.
double OpenCloseMicros(int perRound) {
  double best = -1;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < perRound; ++i) {
      if (!ledgerin::OpenConnection()) return -1;
      ledgerin::CloseConnection();
    }
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / perRound;
    if (best < 0 || us < best) best = us;
  }
  return best;
}

void Configure() {
  ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
  ledgerin::ConfigureConnection(arrabel::testing::Dsn());
}

// The driver manager's configuration without pooling, for the baseline.
void WithoutPooling() {
  namespace fs = std::filesystem;
  const fs::path from = fs::path(getenv("ODBCSYSINI")) / "odbcinst.ini";
  const fs::path dir = platform::TempDirectory() / "odbc-unpooled";
  fs::create_directories(dir);
  std::ifstream in(from);
  std::ofstream out(dir / "odbcinst.ini");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Pooling", 0) != 0 && line.rfind("CPTimeout", 0) != 0) out << line << "\n";
  out.close();
  setenv("ODBCSYSINI", dir.c_str(), 1);
}

// The baseline, measured in a child so that nothing of the driver manager's
// pooled state is shared.
double NewSessionMicros() {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    WithoutPooling();
    Configure();
    const double us = OpenCloseMicros(40);
    (void)!write(pipeFds[1], &us, sizeof us);
    _exit(0);
  }
  close(pipeFds[1]);
  double us = -1;
  if (read(pipeFds[0], &us, sizeof us) != sizeof us) us = -1;
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return us;
}

}  // namespace

int main(int, char** argv) {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  arrabel::testing::SetUpDatabase(argv[0]);
  int result = 1;
  const double fresh = NewSessionMicros();
  Configure();
  const double pooled = OpenCloseMicros(400);
  if (fresh > 0 && pooled > 0) {
    std::printf("open and close: new server session %.1f us, pooled %.1f us: %.3f of a new session\n", fresh, pooled,
                pooled / fresh);
    result = arrabel::testing::AtMost("pooled open and close, of a new server session", pooled / fresh, kLimit) ? 0 : 1;
  } else {
    std::printf("a connection failed\n");
  }
  arrabel::testing::TearDownDatabase();
  return result;
}
