/*
 * Crashes child processes on purpose and checks what the crash log leaves behind. RunChild forks,
 * installs the crash log under a program name chosen by the test and runs a body that notes its
 * work with NoteRunning and then dies. The parent waits for it, checks the signal with DiedOf and
 * reads that program's log with LinesOf. The last test needs no child: it checks how literals are
 * taken out of a statement's text.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/CrashLog.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> LinesOf(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs body in a child that installed the crash log as the main program does;
// returns its wait status.
bool DiedOf(int status, int sig) {
  return WIFSIGNALED(status) && WTERMSIG(status) == sig;
}

template <typename Body>
int RunChild(const char* program, Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // As a program without a sanitizer finds them: a sanitizer's own report
    // of the deliberate crash would fail a sanitized run.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(sig, SIG_DFL);
    // Has to follow the reset to SIG_DFL, which would otherwise remove the handlers just
    // installed. A body that returns ends in _exit(0), which DiedOf does not accept; _exit also
    // skips the exit handlers the child inherited from the test program.
    platform::InstallCrashLog(program);
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

void NullRead() {
  // Both volatiles count: the compiler may neither assume that the pointer is null nor drop the
  // unused read, so the fault really happens at run time.
  volatile int* volatile nowhere = nullptr;
  [[maybe_unused]] int value = *nowhere;
}

}  // namespace

TEST(CrashLog, AFatalSignalLeavesOneLineWithTheSignalAndWhatWasRunning) {
  struct Case {
    const char* program;
    int sig;
    bool fault;  // a real null-pointer read rather than a raised signal
    const char* name;
  } cases[] = {
      {"crash-segv", SIGSEGV, false, "SIGSEGV (11)"}, {"crash-null", SIGSEGV, true, "SIGSEGV (11)"},
      {"crash-bus", SIGBUS, false, "SIGBUS (7)"},     {"crash-fpe", SIGFPE, false, "SIGFPE (8)"},
      {"crash-ill", SIGILL, false, "SIGILL (4)"},     {"crash-abrt", SIGABRT, false, "SIGABRT (6)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const fs::path log = platform::ArrabelRoot() / "log" / (std::string(c.program) + ".log");
    // A log left by an earlier run would upset the count of exactly one line below.
    fs::remove(log);
    const int status = RunChild(c.program, [&] {
      platform::NoteRunning("command", "CPlatesDlg id 1001 code 0");
      platform::NoteRunning("statement", "SELECT Barcode FROM Cust01.tblKIV WHERE Barcode = '012R0001'");
      if (c.fault) {
        NullRead();
      } else {
        ::raise(c.sig);
      }
    });
    EXPECT_TRUE(DiedOf(status, c.sig)) << status;
    const std::vector<std::string> lines = LinesOf(log);
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    EXPECT_NE(line.find(std::string(c.program) + ": fatal signal " + c.name), std::string::npos) << line;
    EXPECT_NE(line.find("running: statement SELECT Barcode FROM Cust01.tblKIV WHERE Barcode = '012R0001'"),
              std::string::npos)
        << line;
    // "YYYY-MM-DD HH:MM:SS [pid] " as the other logs begin their lines.
    ASSERT_GT(line.size(), 21u);
    // Counted from 0, the date fills places 0 to 9 and the time 11 to 18, with blanks at 10 and 19
    // and the bracket at 20.
    EXPECT_EQ(line[4], '-');
    EXPECT_EQ(line[10], ' ');
    EXPECT_EQ(line[13], ':');
    EXPECT_EQ(line.substr(19, 2), " [");
  }
}

TEST(CrashLog, TheDyingThreadsOwnNoteIsNamedAndTheProgramsLastOneBesideIt) {
  const fs::path log = platform::ArrabelRoot() / "log" / "crash-thread.log";
  fs::remove(log);
  const int status = RunChild("crash-thread", [] {
    std::thread worker([] {
      platform::NoteRunning("statement", "SELECT NumericID, Name FROM Cust01.tblBatchType");
      // The window goes on after the worker's statement started.
      std::thread([] { platform::NoteRunning("command", "CKivsDlg id 1010 code 0"); }).join();
      // The inner thread has been joined by now, so its command is the program's latest note when
      // this thread dies; the log line must still lead with this worker's own statement.
      NullRead();
    });
    worker.join();
  });
  EXPECT_TRUE(DiedOf(status, SIGSEGV)) << status;
  const std::vector<std::string> lines = LinesOf(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("running: statement SELECT NumericID, Name FROM Cust01.tblBatchType; last elsewhere"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find("): command CKivsDlg id 1010 code 0"), std::string::npos) << lines[0];
}

TEST(CrashLog, ALongTextIsCutToItsSlotAndALineBreakInItStaysOnOneLine) {
  const fs::path log = platform::ArrabelRoot() / "log" / "crash-long.log";
  fs::remove(log);
  // 5022 characters with a line break among them: the break must come out as a blank, and the
  // whole log line must stay under 400 characters.
  const std::string sql = "SELECT 1\nFROM x WHERE " + std::string(5000, 'a');
  const int status = RunChild("crash-long", [&] {
    platform::NoteRunning("statement", sql);
    ::raise(SIGSEGV);
  });
  EXPECT_TRUE(DiedOf(status, SIGSEGV)) << status;
  const std::vector<std::string> lines = LinesOf(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("running: statement SELECT 1 FROM x WHERE aaaa"), std::string::npos) << lines[0];
  EXPECT_LT(lines[0].size(), 400u);
}

// The statements that the connection notes for the crash log keep their
// words and names but none of their values.
TEST(CrashLog, AStatementIsNotedWithItsLiteralsAsDots) {
  const struct {
    const char* sql;
    const char* noted;
  } cases[] = {
      {"SELECT compat.logon_answer('ann', 'cHJvb2Y=', '')", "SELECT compat.logon_answer('...', '...', '...')"},
      {"UPDATE t SET Notes = 'it''s mine' WHERE Id = 7", "UPDATE t SET Notes = '...' WHERE Id = 7"},
      {"SELECT E'a\\'b', 'c'", "SELECT E'...', '...'"},
      {"SELECT \"it's\" FROM x", "SELECT \"it's\" FROM x"},
      {"SELECT $$a 'b'$$, $tag$ c $tag$, $1", "SELECT '...', '...', $1"},
      {"SELECT 'never closed", "SELECT '...'"},
      {"SELECT a$b FROM t", "SELECT a$b FROM t"},
  };
  // A doubled quote stays inside its literal, as does a backslashed one after E. Texts between $$
  // or $tag$ are literals too, but $1 and a$b are not. Names in double quotes and the bare number
  // 7 are kept, and a literal that is not closed runs to the end of the text.
  for (const auto& c : cases) EXPECT_EQ(platform::odbc::WithoutLiterals(c.sql), c.noted) << c.sql;
}
