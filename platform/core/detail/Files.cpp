/*
 * Provides string and file helpers: ASCII case folding, a hash and its hex form, advisory locks,
 * and reading, replacing and stamping files. LockFileFor turns a path into the name of a lock file
 * by way of Fnv1a and Hex64, and a FileLock holds its lock for as long as the object lives.
 * ReplaceFile renames a finished copy over the target, so a reader opening the file gets the old
 * content or the new, not a mixture.
 */
#include "platform/core/detail/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/core/Paths.h"

namespace fs = std::filesystem;

namespace platform::detail {

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::uint64_t Fnv1a(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;
  // Unsigned bytes keep values from 0x80 up from being sign-extended into h; the product wraps
  // modulo 2^64.
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string Hex64(std::uint64_t v) {
  static const char digits[] = "0123456789abcdef";
  std::string out(16, '0');
  // Fills from the right, four bits at a time: 0x2F gives fourteen zeros and then 2f.
  for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = digits[v & 0xF];
  return out;
}

FileLock::FileLock(const fs::path& file, bool exclusive) {
  fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // A lock that cannot be had leaves fd_ at -1, and the destructor then has nothing to close.
  if (fd_ < 0) return;
  int rc;
  do {
    rc = flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    close(fd_);
    fd_ = -1;
  }
}

FileLock::FileLock(FileLock&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);  // closing the descriptor releases the lock
}

std::optional<std::string> ReadWholeFile(const fs::path& file) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  // nullopt means the file could not be opened; an empty file gives an empty string.
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

bool ReplaceFile(const fs::path& target, std::string_view content, mode_t newFileMode) {
  std::error_code ec;
  fs::path real = target;
  // Following the link first keeps it in place; rename would replace the link itself.
  if (fs::is_symlink(target, ec)) {
    real = fs::canonical(target, ec);
    if (ec) return false;
  }
  fs::path dir = real.parent_path();
  if (dir.empty()) dir = ".";
  // The temporary file sits in the target's directory, because rename cannot cross file systems.
  std::string templ = (dir / ("." + real.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // The mask drops the file type: 0100644 becomes 0644.
  mode_t mode = stat(real.c_str(), &st) == 0 ? (st.st_mode & 07777) : newFileMode;
  fchmod(fd, mode);
  const char* p = content.data();
  size_t left = content.size();
  bool ok = true;
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The content is flushed before the rename makes it visible.
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && rename(name.data(), real.c_str()) != 0) ok = false;
  if (!ok) unlink(name.data());
  return ok;
}

std::optional<FileStamp> StampOfFd(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, st.st_size,
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Looks the path up anew, so after ReplaceFile it sees the new inode, while StampOfFd on a
// descriptor opened earlier still gives the old one.
std::optional<FileStamp> StampOf(const fs::path& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, st.st_size,
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

fs::path LockFileFor(const fs::path& file) {
  std::error_code ec;
  // Different spellings of one path, links included, lead to one lock file; the file itself need
  // not exist yet.
  fs::path abs = fs::weakly_canonical(fs::absolute(file, ec), ec);
  fs::path runtime = RuntimeDirectory();
  if (runtime.empty()) return abs.string() + ".lock";
  fs::path dir = runtime / "locks";
  fs::create_directories(dir, ec);
  return dir / (Hex64(Fnv1a(abs.string())) + ".lock");
}

}  // namespace platform::detail
