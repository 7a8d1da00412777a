// The main program in a process of its own, as the launcher meets it: the
// test creates "Arrabel.Application" out of process, which starts Tessaly
// as an automation server, and invokes Logon while an agent preloaded into
// that process works its logon form. Started by hand without "auto",
// Tessaly only says that it is a component.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "common/Ledgerin.h"
#include "mainprogram/Startup.h"
#include "platform/core/Automation.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"
#include "testing/Testing.h"

namespace au = platform::automation;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPassword = "Second-Pass-4";

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Append(const fs::path& file, const std::string& lines) {
  std::ofstream(file, std::ios::app) << lines;
}

// The agent's process id, from the first line of its log.
pid_t AgentPid(const fs::path& log) {
  std::string text = ReadAll(log);
  return text.starts_with("pid ") ? static_cast<pid_t>(std::atoi(text.c_str() + 4)) : 0;
}

bool Gone(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == pid) return true;
  return kill(pid, 0) != 0;
}

// Preloads the agent into the programs started while it lives.
class AgentEnvironment {
 public:
  AgentEnvironment(const fs::path& script, const fs::path& log) {
    // A sanitizer's runtime must be loaded before any library that uses it.
    const std::string runtime = SANITIZER_RUNTIME;
    setenv("LD_PRELOAD", (runtime.empty() ? WINDOW_AGENT : runtime + ":" + WINDOW_AGENT).c_str(), 1);
    setenv("ARRABEL_AGENT_SCRIPT", script.c_str(), 1);
    setenv("ARRABEL_AGENT_LOG", log.c_str(), 1);
  }
  ~AgentEnvironment() {
    unsetenv("LD_PRELOAD");
    unsetenv("ARRABEL_AGENT_SCRIPT");
    unsetenv("ARRABEL_AGENT_LOG");
  }
};

class SecondProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string superuser = arrabel::testing::TheServer().user;
    ledgerin::SetDatabaseAccount(superuser, "");
    // The program's own process finds the installation's account here.
    const fs::path account = platform::ArrabelRoot() / "database-account";
    fs::create_directories(account.parent_path());
    std::ofstream(account) << superuser << "\n\n";
    fs::permissions(account, fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn()), 1);
    ASSERT_EQ(ledgerin::OpenConnection(), 1);
    ledgerin::CompanyInfo company;
    company.name = "Second Process Laboratory";
    companyId_ = ledgerin::AddCompany(company);
    userId_ = ledgerin::AddUser("kroe", "Kim", "Roe", "", "", "", "", "", kPassword, companyId_);
    ASSERT_GT(userId_, 0);
    data_ = platform::TempDirectory() / "Cust01";
    for (const char* sub : {"Analysis", "Export", "Fab", "Scan"}) fs::create_directories(data_ / sub);
    const long db = ledgerin::AddObject("Cust01", 1, "01", data_.string(), "test", "2.6.0");
    ASSERT_GT(db, 0);
    ledgerin::AddPrivilege(userId_, db);
    ASSERT_EQ(ledgerin::SetDefaultDB(static_cast<int>(userId_), static_cast<int>(db)), 1);
    ledgerin::CloseConnection();
    ASSERT_EQ(tessaly::RegisterApplicationClass(TESSALY_PROGRAM), 0);
  }

  static inline fs::path data_;
  static inline long companyId_ = 0, userId_ = 0;
};

}  // namespace

TEST_F(SecondProcess, LogonFormOfTheAutomationServerRefusesAWrongPasswordThenLogsOn) {
  const fs::path script = platform::TempDirectory() / "logon-steps";
  const fs::path log = platform::TempDirectory() / "logon-seen";
  std::ofstream(script) << "window frmLogon\n"
                        << "show txtServer\n"
                        << "set txtServer " << arrabel::testing::Dsn() << "\n"
                        << "set txtUser kroe\n"
                        << "set txtPassword wrong\n"
                        << "click cmdOK\n"
                        << "box OK\n"
                        << "window frmLogon\n"
                        << "show txtPassword\n"
                        << "set txtPassword " << kPassword << "\n"
                        << "click cmdOK\n"
                        << "gone frmLogon\n"
                        << "config\n";
  au::ComPtr<au::IDispatch> application;
  {
    AgentEnvironment agent(script, log);
    ASSERT_EQ(au::CoCreateInstance(tessaly::kApplicationClass, au::CLSCTX_LOCAL_SERVER, &application), au::S_OK);
  }
  const pid_t server = AgentPid(log);
  ASSERT_GT(server, 0);
  EXPECT_NE(server, getpid());

  // Logon returns when the form closes; a stuck form ends the server, which
  // ends the call.
  auto logon = std::async(std::launch::async, [&] {
    au::Variant result;
    au::HRESULT hr = au::CallMethod(application.Get(), "Logon", {}, &result);
    return std::make_pair(hr, result);
  });
  if (logon.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "the logon form was not worked through:\n" << ReadAll(log);
    kill(server, SIGKILL);
  }
  auto [hr, result] = logon.get();
  EXPECT_EQ(hr, au::S_OK);
  EXPECT_TRUE(result.ToBool());

  const std::string seen = ReadAll(log);
  EXPECT_NE(seen.find("txtServer text=Arrabel selected"), std::string::npos) << seen;  // the default data source
  EXPECT_NE(seen.find("box Unable to Logon as kroe.\\r\\n\\r\\nMake sure that you have entered your correct user "
                      "name and password.\n"),
            std::string::npos)
      << seen;
  EXPECT_NE(seen.find("txtPassword text=wrong selected=wrong\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("config database=Cust01 customerId=01 rootDir=" + data_.string() +
                      " dataSource=" + arrabel::testing::Dsn() + " companyId=" + std::to_string(companyId_) +
                      " userId=" + std::to_string(userId_) + " mainWindow=yes\n"),
            std::string::npos)
      << seen;
  EXPECT_EQ(seen.find("no "), std::string::npos) << seen;
  EXPECT_EQ(seen.find("unknown"), std::string::npos) << seen;
  const std::string settings = (platform::ArrabelRoot() / "Arrabel.ini").string();
  EXPECT_EQ(platform::GetPrivateProfileString("Logon", "User", "", settings), "kroe");
  EXPECT_EQ(platform::GetPrivateProfileString("Logon", "Server", "", settings), arrabel::testing::Dsn());

  Append(script, "exit\n");
  application.Reset();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Gone(server) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(Gone(server));
  if (!Gone(server)) kill(server, SIGKILL);
}

TEST_F(SecondProcess, StartedByHandItOnlySaysItIsAComponent) {
  const fs::path script = platform::TempDirectory() / "component-steps";
  const fs::path log = platform::TempDirectory() / "component-seen";
  std::ofstream(script) << "box OK\n";
  // As on a machine without a desktop session: nothing but the system's
  // own words is printed. The agent (and a sanitizer's runtime) is preloaded
  // into the main program only: in env and timeout a preloaded sanitizer
  // runtime can hang them at start.
  const std::string runtime = SANITIZER_RUNTIME;
  const std::string preload = runtime.empty() ? WINDOW_AGENT : runtime + ":" + WINDOW_AGENT;
  std::string output;
  const int code = arrabel::testing::RunProgram(
      {"env", "-u", "XDG_RUNTIME_DIR", "timeout", "60", "env", "LD_PRELOAD=" + preload,
       "ARRABEL_AGENT_SCRIPT=" + script.string(), "ARRABEL_AGENT_LOG=" + log.string(), TESSALY_PROGRAM},
      &output);
  EXPECT_EQ(code, 0) << output;
  EXPECT_EQ(output.find("XDG_RUNTIME_DIR"), std::string::npos) << output;
  const std::string seen = ReadAll(log);
  EXPECT_NE(seen.find("box This is a component of the Arrabel application.\n"), std::string::npos) << seen;
}

// Log-off and log-on again and again, as a user does through File > Logout
// and the logon form, after the launcher has let the program go: the
// program must never end in the gap between the logon form and the main
// window.
TEST_F(SecondProcess, StaysUpThroughFiftyLogoffLogonCycles) {
  constexpr int kCycles = 50;
  const fs::path script = platform::TempDirectory() / "cycle-steps";
  const fs::path log = platform::TempDirectory() / "cycle-seen";
  std::ofstream(script) << "window frmLogon\n"
                        << "set txtServer " << arrabel::testing::Dsn() << "\n"
                        << "set txtUser kroe\n"
                        << "set txtPassword " << kPassword << "\n"
                        << "click cmdOK\n"
                        << "gone frmLogon\n";
  au::ComPtr<au::IDispatch> application;
  {
    AgentEnvironment agent(script, log);
    ASSERT_EQ(au::CoCreateInstance(tessaly::kApplicationClass, au::CLSCTX_LOCAL_SERVER, &application), au::S_OK);
  }
  const pid_t server = AgentPid(log);
  ASSERT_GT(server, 0);
  auto logon = std::async(std::launch::async, [&] {
    au::Variant result;
    au::CallMethod(application.Get(), "Logon", {}, &result);
    return result.ToBool();
  });
  if (logon.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    kill(server, SIGKILL);
    FAIL() << "the first logon was not worked through:\n" << ReadAll(log);
  }
  ASSERT_TRUE(logon.get());
  // As the launcher does: from here on only the program's windows keep it.
  application.Reset();

  for (int cycle = 1; cycle <= kCycles; ++cycle) {
    const std::string mark = "say cycle " + std::to_string(cycle) + "\n";
    Append(script, "window frmArrabel\ntrigger mnuFileLogout\nwindow frmLogon\nshow txtUser\nset txtPassword " +
                       std::string(kPassword) + "\nclick cmdOK\ngone frmLogon\nwindow frmArrabel\n" + mark);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ReadAll(log).find(mark) == std::string::npos && !Gone(server) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string seen = ReadAll(log);
    if (Gone(server)) FAIL() << "the program ended in log-off/log-on cycle " << cycle << ":\n" << seen;
    if (seen.find(mark) == std::string::npos) {
      kill(server, SIGKILL);
      FAIL() << "cycle " << cycle << " did not reach the main window:\n" << seen;
    }
  }
  const std::string seen = ReadAll(log);
  // The relogon form preselects the user name.
  EXPECT_NE(seen.find("txtUser text=kroe selected=kroe\n"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("no "), std::string::npos) << seen;
  EXPECT_EQ(seen.find("box "), std::string::npos) << seen;

  // File > Exit still ends it.
  Append(script, "window frmArrabel\ntrigger mnuFileExit\n");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Gone(server) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(Gone(server));
  if (!Gone(server)) kill(server, SIGKILL);
}

// A crash of the program leaves its line in the log folder: the signal, and
// what the dying thread had running (here the logon's last statement or
// window command on the program's main thread).
TEST_F(SecondProcess, ACrashLeavesALineWithTheSignalAndWhatWasRunningInTheLog) {
  const fs::path script = platform::TempDirectory() / "crash-steps";
  const fs::path log = platform::TempDirectory() / "crash-seen";
  const fs::path crashLog = platform::ArrabelRoot() / "log" / "Tessaly.log";
  fs::remove(crashLog);
  std::ofstream(script) << "window frmLogon\n"
                        << "set txtServer " << arrabel::testing::Dsn() << "\n"
                        << "set txtUser kroe\n"
                        << "set txtPassword " << kPassword << "\n"
                        << "click cmdOK\n"
                        << "gone frmLogon\n"
                        << "window frmArrabel\n"
                        << "say logged on\n";
  au::ComPtr<au::IDispatch> application;
  {
    AgentEnvironment agent(script, log);
    // Under AddressSanitizer its report of the deliberate fault would fail
    // the sanitized run: the program meets the signal with the default
    // action behind its own handler, as without a sanitizer.
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string before = options ? options : "";
    setenv("ASAN_OPTIONS", (before + (before.empty() ? "" : ":") + "handle_segv=0").c_str(), 1);
    const au::HRESULT created = au::CoCreateInstance(tessaly::kApplicationClass, au::CLSCTX_LOCAL_SERVER, &application);
    if (options) {
      setenv("ASAN_OPTIONS", before.c_str(), 1);
    } else {
      unsetenv("ASAN_OPTIONS");
    }
    ASSERT_EQ(created, au::S_OK);
  }
  const pid_t server = AgentPid(log);
  ASSERT_GT(server, 0);
  auto logon = std::async(std::launch::async, [&] {
    au::Variant result;
    au::CallMethod(application.Get(), "Logon", {}, &result);
    return result.ToBool();
  });
  if (logon.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    kill(server, SIGKILL);
    FAIL() << "the logon was not worked through:\n" << ReadAll(log);
  }
  ASSERT_TRUE(logon.get());
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ReadAll(log).find("say logged on") == std::string::npos && !Gone(server) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(Gone(server)) << ReadAll(log);
  // The fault lands on the main thread, as the one in the field did.
  ASSERT_EQ(syscall(SYS_tgkill, server, server, SIGSEGV), 0);
  until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Gone(server) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(Gone(server));
  application.Reset();

  const std::string text = ReadAll(crashLog);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find(" [" + std::to_string(server) + "] Tessaly: fatal signal SIGSEGV (11) in thread " +
                      std::to_string(server) + "; running: "),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("nothing noted"), std::string::npos) << text;
}
