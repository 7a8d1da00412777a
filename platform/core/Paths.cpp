#include "platform/core/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

fs::path HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  return fs::temp_directory_path();
}

// Removes the process's temporary folder at exit, unless a forked child exits.
struct TempFolder {
  fs::path path;
  pid_t owner = 0;
  ~TempFolder() {
    if (!path.empty() && owner == getpid()) {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  }
};

TempFolder& ProcessTempFolder() {
  static TempFolder folder;
  return folder;
}

}  // namespace

fs::path ArrabelRoot() {
  fs::path root;
  if (const char* r = std::getenv("ARRABEL_ROOT"); r && *r) {
    root = r;
  } else if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
    root = fs::path(x) / "arrabel";
  } else {
    root = HomeDirectory() / ".local" / "share" / "arrabel";
  }
  std::error_code ec;
  fs::create_directories(root, ec);
  return root;
}

fs::path TempDirectory() {
  static std::mutex m;
  std::lock_guard lock(m);
  TempFolder& folder = ProcessTempFolder();
  if (folder.path.empty() || folder.owner != getpid()) {
    std::string templ = (fs::temp_directory_path() / "arrabel.XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
      throw std::system_error(errno, std::generic_category(), "cannot create a temporary folder");
    }
    folder.path = buf.data();
    folder.owner = getpid();
  }
  return folder.path;
}

fs::path UniqueTempFile(const std::string& prefix, const std::string& suffix) {
  std::string templ = (TempDirectory() / (prefix + "XXXXXX" + suffix)).string();
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  int fd = mkstemps(buf.data(), static_cast<int>(suffix.size()));
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(), "cannot create a temporary file");
  }
  close(fd);
  return buf.data();
}

}  // namespace platform
