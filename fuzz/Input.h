// What every harness needs: the input as a file of the name a reader
// expects (readers of outside files open paths, not buffers).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzzinput {

// A new folder of this process that only its owner can enter (mkdtemp), so
// that no other user can place a file or a link where the inputs go; it
// goes when the process ends. ARRABEL_ROOT points below it so that no
// harness touches a user's files (settings, registry hives).
inline const std::filesystem::path& Folder() {
  struct Private {
    std::filesystem::path path;
    Private() {
      std::string name = (std::filesystem::temp_directory_path() / "arrabel-fuzz-XXXXXX").string();
      if (!mkdtemp(name.data())) {
        std::perror("fuzz: mkdtemp");
        std::abort();
      }
      path = name;
      std::filesystem::create_directory(path / "root");
      setenv("ARRABEL_ROOT", (path / "root").c_str(), 1);
    }
    ~Private() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Private folder;
  return folder.path;
}

// Writes the input to a new file (a new inode, so readers that cache a file
// until it is replaced read it again) and returns its path. The file is
// created afresh and never through a link (O_EXCL | O_NOFOLLOW).
inline std::string AsFile(const std::uint8_t* data, std::size_t size, const std::string& name,
                          const std::filesystem::path& folder = {}) {
  const std::filesystem::path dir = folder.empty() ? Folder() : folder;
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / name, part = dir / (name + ".part");
  ::unlink(part.c_str());
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror(("fuzz: " + part.string()).c_str());
    std::abort();
  }
  for (std::size_t at = 0; at < size;) {
    const ssize_t n = ::write(fd, data + at, size - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::perror(("fuzz: " + part.string()).c_str());
      std::abort();
    }
    at += static_cast<std::size_t>(n);
  }
  ::close(fd);
  std::filesystem::rename(part, path);
  return path.string();
}

}  // namespace fuzzinput
