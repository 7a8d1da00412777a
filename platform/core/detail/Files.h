#pragma once
// Small file and text helpers shared by the platform services; private to
// PlatformCore.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::detail {

// ASCII case folding: the names the system matches without regard to case
// (registry keys, profile sections, file names) are ASCII in practice, and
// bytes of other UTF-8 characters compare as they are.
std::string AsciiLower(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);

// 64-bit FNV-1a, for short stable file names derived from longer texts.
std::uint64_t Fnv1a(std::string_view s);
std::string Hex64(std::uint64_t v);

// An flock on a file, held while the object lives (released by the kernel
// when a process dies, so a crash never leaves a stale lock).
class FileLock {
 public:
  FileLock() = default;
  FileLock(const std::filesystem::path& file, bool exclusive);
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  FileLock(FileLock&& o) noexcept;
  FileLock& operator=(FileLock&& o) noexcept;
  ~FileLock();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The whole content of a file; nullopt when it cannot be opened.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

// Replaces target by content at once (temporary file in the same folder,
// flushed, then renamed over it), so a reader sees the old or the new file,
// never half of one. Keeps the mode of an existing target.
bool ReplaceFile(const std::filesystem::path& target, std::string_view content, mode_t newFileMode = 0644);

// Identity of a file's current version, to notice that another process
// replaced or changed it.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  std::int64_t mtimeNs = 0;
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> StampOf(const std::filesystem::path& file);
std::optional<FileStamp> StampOfFd(int fd);

// A private lock file in the runtime folder standing for any path, so that
// locking a user's file leaves nothing beside it.
std::filesystem::path LockFileFor(const std::filesystem::path& file);

}  // namespace platform::detail
