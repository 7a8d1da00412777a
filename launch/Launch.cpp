#include "launch/Launch.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "platform/core/Registry.h"

namespace {

platform::ExportRegistration launchProgram("Launch", "LaunchProgram", platform::Guarded<&LaunchProgram>,
                                           launch::kLaunchProgramOrdinal);
platform::ExportRegistration executeApplication("Launch", "ExecuteApplication", platform::Guarded<&ExecuteApplication>,
                                                launch::kExecuteApplicationOrdinal);

// The most recently started program; the next start replaces it (a program
// still running is left to run).
std::mutex lastMutex;
platform::Process lastProcess;

int Start(std::vector<std::string> argv, int show, int noWait, const char* path) {
  if (argv.empty() || argv.front().empty()) return 0;
  platform::ProcessOptions options;
  options.shown = show == 1;
  if (path && *path) options.environment = std::vector<std::string>{std::string("PATH=") + path};
  platform::Process process = platform::Process::Start(argv, options);
  if (!process) return 0;
  if (noWait) {
    std::lock_guard lock(lastMutex);
    lastProcess = std::move(process);
    return 1;
  }
  process.WaitPumping();
  int code = 0;
  if (!process.GetExitCode(&code)) return -1;
  return code;
}

// The arguments of a text written as after a program name.
std::vector<std::string> SplitArguments(const std::string& arguments) {
  std::vector<std::string> argv = platform::SplitCommandLine("x " + arguments);
  if (!argv.empty()) argv.erase(argv.begin());
  return argv;
}

// A web address, the only kind of link the desktop opens for the system: a
// file:// link or a program's own scheme would open a local file or start a
// program of the desktop's choosing.
bool IsLink(const std::string& text) {
  static const char* const schemes[] = {"http://", "https://"};
  for (const char* scheme : schemes) {
    const std::size_t n = std::string(scheme).size();
    if (text.size() > n && std::equal(scheme, scheme + n, text.begin(),
                                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
      return true;
  }
  return false;
}

// The desktop's opener; ARRABEL_DESKTOP_OPENER names another one (tests).
std::string DesktopOpener() {
  const char* opener = std::getenv("ARRABEL_DESKTOP_OPENER");
  return opener && *opener ? opener : "xdg-open";
}

}  // namespace

extern "C" int LaunchProgram(const char* commandLine, int show, int noWait, const char* path) {
  if (!commandLine) return 0;
  try {
    return Start(platform::SplitCommandLine(commandLine), show, noWait, path);
  } catch (...) {
    return 0;
  }
}

extern "C" int ExecuteApplication(const char* applicationName, const char* arguments, int noWait) {
  try {
    std::string args = arguments ? arguments : "";
    platform::AppPath app;
    platform::LookUpAppPath(applicationName ? applicationName : "", &app);
    if (app.registered) {
      if (app.program.empty()) return 0;  // registered, but no readable program
      std::vector<std::string> argv{app.program};
      for (std::string& a : SplitArguments(args)) argv.push_back(std::move(a));
      return Start(std::move(argv), 1, noWait, app.path.c_str());
    }
    // Not registered: only a document or a link is opened, by the desktop.
    std::vector<std::string> split = SplitArguments(args);
    if (split.size() != 1) return 0;
    std::string target = split.front();
    if (!IsLink(target)) {
      std::error_code ec;
      std::filesystem::path file = platform::ResolvePath(target);
      if (!std::filesystem::is_regular_file(file, ec)) return 0;
      target = file.string();
    }
    // The opener takes no "--": what it is handed may not read as an option.
    if (target.empty() || target.front() == '-') return 0;
    return Start({DesktopOpener(), target}, 1, noWait, "");
  } catch (...) {
    return 0;
  }
}
