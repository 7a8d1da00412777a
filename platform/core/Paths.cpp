/*
 * Works out where files live and turns Windows-style paths into POSIX ones. The data root comes
 * from the environment, and the private folders below it, the desktop's runtime folder or /tmp all
 * pass one ownership and mode check. MapPath works only on the text of a path and the configured
 * roots, FindPathNoCase looks at the disk, and ResolvePath chains the two. Only the temporary
 * folder is remembered between calls, under a mutex; the others are worked out anew each time.
 */
#include "platform/core/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/core/Registry.h"
#include "platform/core/detail/Files.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

fs::path HomeDirectory() {
  // An empty HOME counts as unset; otherwise the data root would become relative to the current
  // folder.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  return fs::temp_directory_path();
}

// Removes the process's temporary folder at exit, unless a forked child exits.
struct TempFolder {
  fs::path path;
  pid_t owner = 0;
  ~TempFolder() {
    if (!path.empty() && owner == getpid()) {
      // The error_code overload keeps a failed removal from throwing out of the destructor.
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
  // A failure to create the root is not reported here; callers get the path either way.
  std::error_code ec;
  fs::create_directories(root, ec);
  return root;
}

fs::path TempDirectory() {
  static std::mutex m;
  std::lock_guard lock(m);
  TempFolder& folder = ProcessTempFolder();
  // A forked child inherits the parent's path but has another pid, so it makes its own folder
  // instead of using one that the parent removes at exit.
  if (folder.path.empty() || folder.owner != getpid()) {
    std::string templ = (fs::temp_directory_path() / "arrabel.XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated copy.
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

namespace {

// Creates the file, leaves its final name in *name and returns the open descriptor, or -1 with
// errno set. mkstemps needs the suffix length to find the X's: for "docXXXXXX.txt" it is 4.
int MakeUniqueFile(const fs::path& folder, const std::string& prefix, const std::string& suffix,
                   std::vector<char>* name) {
  std::string templ = (folder / (prefix + "XXXXXX" + suffix)).string();
  name->assign(templ.begin(), templ.end());
  name->push_back('\0');
  return mkstemps(name->data(), static_cast<int>(suffix.size()));
}

}  // namespace

fs::path UniqueTempFile(const std::string& prefix, const std::string& suffix) {
  std::vector<char> buf;
  int fd = MakeUniqueFile(TempDirectory(), prefix, suffix, &buf);
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(), "cannot create a temporary file");
  }
  // Only the name is wanted; the empty file stays on disk and keeps that name taken.
  close(fd);
  return buf.data();
}

fs::path UniqueFileIn(const fs::path& folder, const std::string& prefix, const std::string& suffix) {
  std::vector<char> buf;
  int fd = MakeUniqueFile(folder, prefix, suffix, &buf);
  // Unlike UniqueTempFile this does not throw, so callers must test for an empty path.
  if (fd < 0) return {};
  close(fd);
  return buf.data();
}

}  // namespace platform

// --- Runtime folder and path mapping ---

namespace platform {

namespace {

// A folder of this user, created with mode 0700; fails when it exists but
// belongs to someone else or is open to others.
bool PrivateFolder(const fs::path& dir) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // lstat does not follow a symbolic link, so a link to a folder fails S_ISDIR and is refused.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  // This user's folder with wider rights is tightened, not refused: 0755 & 077 is 055, so it is
  // set to 0700.
  if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) return false;
  return true;
}

// Without a desktop's runtime folder: this user's private folder in /tmp,
// and below it the one the programs give themselves (and their libraries)
// as XDG_RUNTIME_DIR.
fs::path FallbackRuntimeBase() {
  return fs::path("/tmp") / ("arrabel-" + std::to_string(geteuid()));
}

fs::path OwnXdgRuntimeDirectory() {
  return FallbackRuntimeBase() / "xdg-runtime";
}

// Tells a writable folder given by the desktop from the one ProvideRuntimeDirectory sets. x may be
// null, as getenv returns it.
bool DesktopRuntimeDirectory(const char* x) {
  return x && *x && access(x, W_OK) == 0 && fs::path(x) != OwnXdgRuntimeDirectory();
}

}  // namespace

void ProvideRuntimeDirectory() {
  if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x && access(x, W_OK) == 0) return;
  // The base must come first, because mkdir makes one level only. If either folder fails, the
  // variable is left as it was.
  if (PrivateFolder(FallbackRuntimeBase()) && PrivateFolder(OwnXdgRuntimeDirectory()))
    setenv("XDG_RUNTIME_DIR", OwnXdgRuntimeDirectory().c_str(), 1);
}

fs::path PrivateRootFolder(const std::string& name) {
  fs::path dir = ArrabelRoot() / name;
  if (name.empty() || name.find('/') != std::string::npos || !PrivateFolder(dir)) return {};
  return dir;
}

fs::path RuntimeDirectory() {
  // The folder given by ProvideRuntimeDirectory counts as none, so that a
  // process started without it finds the same folder.
  fs::path base;
  if (const char* x = std::getenv("XDG_RUNTIME_DIR"); DesktopRuntimeDirectory(x)) {
    base = fs::path(x) / "arrabel";
  } else {
    base = FallbackRuntimeBase();
  }
  if (!PrivateFolder(base)) return {};
  std::error_code ec;
  // The canonical form makes one root reached through a symbolic link or another spelling hash to
  // the same subfolder.
  fs::path root = fs::weakly_canonical(ArrabelRoot(), ec);
  fs::path dir = base / detail::Hex64(detail::Fnv1a(root.string()));
  if (!PrivateFolder(dir)) return {};
  return dir;
}

namespace {

std::optional<fs::path> ConfiguredRoot(const std::string& name) {
  HKEY key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Arrabel Platform\\Path Roots", 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::string root;
  // An empty value counts as not configured, and MapPath then uses its default below
  // ArrabelRoot().
  if (RegQueryStringValue(key, name.c_str(), &root) != ERROR_SUCCESS || root.empty()) return std::nullopt;
  return fs::path(ExpandEnvironmentStrings(root));
}

// Splits at either kind of slash and drops empty parts and ".". A ".." removes the part before it,
// or is ignored when there is none: "\Data\..\..\x" gives just "x".
std::vector<std::string> Components(std::string_view rest) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view part = rest.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  return parts;
}

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

fs::path MapPath(std::string_view path) {
  bool unc = path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
  bool drive = path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':';
  if (unc) {
    std::vector<std::string> parts = Components(path.substr(2));
    if (parts.size() < 2) return fs::path("/").append(parts.empty() ? "" : parts[0]);
    // The value name has backslashes whichever slash the path used: "//Srv/Docs/a.txt" looks up
    // "\\Srv\Docs", and by default maps to shares/srv/docs/a.txt.
    std::string share = "\\\\" + parts[0] + "\\" + parts[1];
    fs::path root = ConfiguredRoot(share).value_or(ArrabelRoot() / "shares" / detail::AsciiLower(parts[0]) /
                                                   detail::AsciiLower(parts[1]));
    for (size_t i = 2; i < parts.size(); ++i) root /= parts[i];
    return root;
  }
  if (drive) {
    // Upper case for the registry name, lower case for the default folder: "c:\Data" looks up "C:"
    // and falls back to drives/c/Data.
    std::string name = {static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))), ':'};
    fs::path root = ConfiguredRoot(name).value_or(ArrabelRoot() / "drives" / detail::AsciiLower(name.substr(0, 1)));
    for (const std::string& part : Components(path.substr(2))) root /= part;
    return root;
  }
  if (path.find('\\') == std::string_view::npos) return fs::path(path).lexically_normal();
  bool rooted = !path.empty() && (path[0] == '\\' || path[0] == '/');
  fs::path out = rooted ? fs::path("/") : fs::path();
  for (const std::string& part : Components(path)) out /= part;
  return out;
}

// Walks down one component at a time, taking the spelling on disk only where the exact name does
// not exist.
std::optional<fs::path> FindPathNoCase(const fs::path& path) {
  std::error_code ec;
  if (fs::exists(path, ec)) return path;
  fs::path built = path.root_path();
  for (const fs::path& part : path.relative_path()) {
    std::string name = part.string();
    fs::path candidate = built / part;
    if (name != "." && name != ".." && !fs::exists(candidate, ec)) {
      std::vector<std::string> matches;
      fs::path folder = built.empty() ? fs::path(".") : built;
      if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
          if (detail::EqualsNoCase(e->d_name, name)) matches.emplace_back(e->d_name);
        }
        closedir(d);
      }
      if (matches.empty()) return std::nullopt;
      // readdir promises no order, so sorting makes the choice repeatable: "README" wins over
      // "Readme", as capitals sort first.
      std::sort(matches.begin(), matches.end());
      candidate = built / matches.front();
    }
    built = candidate;
  }
  return built;
}

fs::path ResolvePath(std::string_view path) {
  fs::path mapped = MapPath(path);
  if (auto found = FindPathNoCase(mapped)) return *found;
  // The last name may be that of a new file, so only its folder has to exist: with "data" on disk,
  // "Data/New.txt" becomes "data/New.txt".
  if (mapped.has_parent_path()) {
    if (auto folder = FindPathNoCase(mapped.parent_path())) return *folder / mapped.filename();
  }
  return mapped;
}

}  // namespace platform
