#include "launch/Launch.h"

#include <algorithm>
#include <cctype>
#include <QMimeDatabase>
#include <QMimeType>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

int Start(std::vector<std::string> argv, int show, int noWait, const char* path,
          const std::filesystem::path& folder = {}) {
  if (argv.empty() || argv.front().empty()) return 0;
  platform::ProcessOptions options;
  options.shown = show == 1;
  options.workingDirectory = folder;
  if (path && *path) options.environment = std::vector<std::string>{std::string("PATH=") + path};
  platform::Process process = platform::Process::Start(argv, options);
  if (!process) return 0;
  // A program left running is reaped when it ends (Process hands it to the
  // reaper), so that no opener stays behind as a zombie.
  if (noWait) return 1;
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

// How long an opener that was not to be waited for is watched: one that
// finds no program for the document (xdg-open's exit codes 3 and 4) ends at
// once, while one that opens it may stay as long as the document is open.
constexpr std::uint32_t kOpenerFailureWatchMs = 3000;

// The desktop's opener started on target. Without noWait, its exit code.
// With noWait, 1 unless it ends at once with a failure, which the caller
// then tells or mends as for a document no program opens.
int StartOpener(const std::string& target, int noWait, const std::filesystem::path& folder) {
  if (!noWait) return Start({DesktopOpener(), target}, 1, 0, "", folder);
  platform::ProcessOptions options;
  options.shown = true;
  options.workingDirectory = folder;
  platform::Process process = platform::Process::Start({DesktopOpener(), target}, options);
  if (!process) return 0;
  if (process.WaitPumping(kOpenerFailureWatchMs) != platform::WAIT_OBJECT_0) return 1;
  int code = 0;
  return process.GetExitCode(&code) && code != 0 ? 0 : 1;
}

// The folders of one kind of the desktop's base directories: the user's own
// (variable home, else fallback below $HOME) first, then those listed in
// variable dirs (else fallbackDirs).
std::vector<std::filesystem::path> BaseDirectories(const char* home, const char* fallback, const char* dirs,
                                                   const char* fallbackDirs) {
  std::vector<std::filesystem::path> out;
  const char* own = std::getenv(home);
  const char* user = std::getenv("HOME");
  if (own && *own) out.emplace_back(own);
  else if (user && *user) out.push_back(std::filesystem::path(user) / fallback);
  const char* listed = std::getenv(dirs);
  std::stringstream list(listed && *listed ? listed : fallbackDirs);
  for (std::string dir; std::getline(list, dir, ':');)
    if (!dir.empty()) out.emplace_back(dir);
  return out;
}

// Whether a line of an association file or a desktop entry ("type=a;b;",
// or "MimeType=type;other;") names a program for one of the types.
bool NamesProgramFor(const std::string& line, const std::vector<std::string>& types, bool desktopEntry) {
  const std::size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
  for (const std::string& type : types) {
    if (desktopEntry) {
      if (key == "MimeType" && (";" + value + ";").find(";" + type + ";") != std::string::npos) return true;
    } else if (key == type && value.find_first_not_of("; \t") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Whether the desktop has a program set to open the file's type, by the
// desktop's association rules: the associations and defaults lists of the
// configuration and data folders, the applications' caches and the types
// their entries name. The desktop's opener has nothing to start otherwise.
bool DesktopProgramFor(const std::filesystem::path& file) {
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(QString::fromStdString(file.string()));
  std::vector<std::string> types{mime.name().toStdString()};
  for (const QString& parent : mime.allAncestors()) types.push_back(parent.toStdString());
  std::vector<std::filesystem::path> lists;
  for (const auto& dir : BaseDirectories("XDG_CONFIG_HOME", ".config", "XDG_CONFIG_DIRS", "/etc/xdg"))
    lists.push_back(dir / "mimeapps.list");
  std::vector<std::filesystem::path> entries;
  for (const auto& dir : BaseDirectories("XDG_DATA_HOME", ".local/share", "XDG_DATA_DIRS", "/usr/local/share:/usr/share")) {
    for (const char* name : {"mimeapps.list", "defaults.list", "mimeinfo.cache"}) lists.push_back(dir / "applications" / name);
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(dir / "applications", ec), end; !ec && it != end;
         it.increment(ec))
      if (it->path().extension() == ".desktop") entries.push_back(it->path());
  }
  const auto anyLine = [&types](const std::filesystem::path& path, bool desktopEntry) {
    std::ifstream in(path);
    bool removed = false;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line[0] == '[') removed = line.rfind("[Removed Associations]", 0) == 0;
      else if (!removed && NamesProgramFor(line, types, desktopEntry)) return true;
    }
    return false;
  };
  for (const auto& list : lists)
    if (anyLine(list, false)) return true;
  for (const auto& entry : entries)
    if (anyLine(entry, true)) return true;
  return false;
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
    std::filesystem::path folder;
    if (!IsLink(target)) {
      std::error_code ec;
      std::filesystem::path file = platform::ResolvePath(target);
      if (!std::filesystem::is_regular_file(file, ec)) return 0;
      if (!std::getenv("ARRABEL_DESKTOP_OPENER") && !DesktopProgramFor(file)) return 0;
      target = file.string();
      // The document's program works in the document's folder, so that its
      // file dialogs start there and not in this program's folder.
      folder = file.parent_path();
    }
    // The opener takes no "--": what it is handed may not read as an option.
    if (target.empty() || target.front() == '-') return 0;
    return StartOpener(target, noWait, folder);
  } catch (...) {
    return 0;
  }
}
