// The engine set-up chain's shared pieces over the platform's events,
// processes and registry. The installer check reads /proc, where every
// process shows the name of its program.

#include "Chain.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/Registry.h"

namespace fs = std::filesystem;

namespace installchain {

platform::Event OpenCompletionEvent() {
  return platform::Event::Create(kEventName, true, false);
}

std::uint32_t CompletionTimeoutMilliseconds() {
  std::uint32_t seconds = 30 * 60;
  platform::HKEY key;
  if (platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kServerSetupKey, 0, platform::KEY_READ, &key) ==
      platform::ERROR_SUCCESS) {
    std::uint32_t value = 0;
    if (platform::RegQueryDwordValue(key, "EngineWaitSeconds", &value) == platform::ERROR_SUCCESS && value > 0)
      seconds = value;
    platform::RegCloseKey(key);
  }
  return seconds * 1000u;
}

bool WaitForCompletion(const platform::Event& event) {
  return event.WaitPumping(CompletionTimeoutMilliseconds()) == platform::WAIT_OBJECT_0;
}

platform::Process StartSetup(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{platform::ResolveProgram(program)};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // A bare name would be looked for on PATH: the set-up is only ever the
  // program at the path given, and only one that no other user can change.
  if (fs::path(argv[0]).is_relative() || !fs::exists(argv[0]) || !platform::SafeToRun(argv[0])) return {};
  return platform::Process::Start(argv);
}

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool NamesInstaller(const std::string& name) {
  return Upper(fs::path(name).filename().string()) == "MSIEXEC.EXE";
}

}  // namespace

bool IsInstallerRunning() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
    std::string comm;
    std::getline(std::ifstream(entry.path() / "comm"), comm);
    if (NamesInstaller(comm)) return true;
    std::string cmdline;
    std::getline(std::ifstream(entry.path() / "cmdline"), cmdline, '\0');
    if (!cmdline.empty() && NamesInstaller(cmdline)) return true;
  }
  return false;
}

long ReadNumber(const std::string& keyPath, const char* valueName, long* number) {
  platform::HKEY key;
  long rc = platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, keyPath, 0, platform::KEY_READ, &key);
  if (rc != platform::ERROR_SUCCESS) return rc;
  char data[1024] = {};
  std::uint32_t size = sizeof data - 1;
  std::uint32_t type = 0;
  rc = platform::RegQueryValueEx(key, valueName, &type, data, &size);
  platform::RegCloseKey(key);
  if (rc != platform::ERROR_SUCCESS) return rc;
  *number = std::strtol(data, nullptr, 10);
  return platform::ERROR_SUCCESS;
}

}  // namespace installchain
