// The custom action over the stand-in installer database. The library file
// is created anew (never through a link left in its place) and written in
// pieces as the stream is read.

#include "install/Spoolet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/core/Exports.h"
#include "platform/core/Paths.h"
#include "platform/core/WinErrors.h"

namespace fs = std::filesystem;

namespace spoolet {

namespace {

// Copies the callback library out of an installer database folder into the runtime directory,
// where it can be loaded. A session handle stands for one such folder: opening a session enters it
// in the map, LoadCallBackDll looks it up, and closing removes it. The mutex guards the map and
// the handle counter, but is not held during the copying.
std::mutex sessionsMutex;
std::map<MSIHANDLE, fs::path> sessions;
MSIHANDLE nextSession = 1;

fs::path DatabaseOf(MSIHANDLE session) {
  std::lock_guard lock(sessionsMutex);
  auto it = sessions.find(session);
  // The path is returned as a copy, so it stays usable when the session is closed meanwhile. An
  // unknown handle gives an empty path.
  return it == sessions.end() ? fs::path() : it->second;
}

}  // namespace

MSIHANDLE OpenInstallerSession(const std::string& databaseFolder) {
  std::error_code ec;
  const fs::path folder = platform::ResolvePath(databaseFolder);
  // Handles count up from 1, so 0 is free to mean failure.
  if (!fs::is_directory(folder, ec)) return 0;
  std::lock_guard lock(sessionsMutex);
  sessions[nextSession] = folder;
  return nextSession++;
}

void CloseInstallerSession(MSIHANDLE session) {
  std::lock_guard lock(sessionsMutex);
  sessions.erase(session);
}

std::string CallbackLibraryPath() {
  return (platform::RuntimeDirectory() / "engine-setup" / "Quorvane.dll").string();
}

std::int32_t LoadCallBackDll(MSIHANDLE session) {
  const fs::path database = DatabaseOf(session);
  if (database.empty()) return platform::ERROR_INSTALL_FAILURE;
  std::ifstream row(database / "Binary" / kCallbackRow, std::ios::binary);
  if (!row) return platform::ERROR_INSTALL_FAILURE;
  // With an empty runtime directory the target would become a path relative to the current folder.
  if (platform::RuntimeDirectory().empty()) return platform::ERROR_INSTALL_FAILURE;
  const fs::path target = CallbackLibraryPath();
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  fs::permissions(target.parent_path(), fs::perms::owner_all, ec);
  // O_EXCL below refuses an existing name, so the file of an earlier run has to go first. An error
  // here is ignored because the open then fails.
  fs::remove(target, ec);
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return platform::ERROR_INSTALL_FAILURE;
  bool whole = true;
  char piece[1023];
  // The last read usually comes up short and fails, yet gcount() still counts its bytes. A file of
  // 2500 bytes is written as 1023, 1023 and 454; the next read yields 0 and ends the loop.
  while (whole && (row.read(piece, sizeof piece) || row.gcount() > 0)) {
    const auto n = static_cast<std::size_t>(row.gcount());
    whole = ::write(fd, piece, n) == static_cast<ssize_t>(n);
  }
  // close() stands first so that it runs even after a failed write. bad() tells a read error from
  // the plain end of the file.
  whole = (::close(fd) == 0) && whole && !row.bad();
  if (!whole) {
    fs::remove(target, ec);
    return platform::ERROR_INSTALL_FAILURE;
  }
  return platform::ERROR_SUCCESS;
}

namespace {
const platform::ExportRegistration kExport("Spoolet", "LoadCallBackDll", platform::Guarded<&LoadCallBackDll>);
}  // namespace

}  // namespace spoolet
