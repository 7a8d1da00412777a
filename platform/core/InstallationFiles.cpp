/*
 * Reads up to two lines from an owner-only file below ArrabelRoot().
 */
#include "platform/core/InstallationFiles.h"

#include <sys/stat.h>

#include <fstream>

#include "platform/core/Paths.h"

namespace platform {

bool ReadPrivateInstallationFile(const std::string& fileName, std::string& first, std::string& second) {
  const std::filesystem::path file = ArrabelRoot() / fileName;
  struct stat st {};
  // Mode 0600 passes; 0640 leaves 040 after the mask and is refused.
  if (::stat(file.c_str(), &st) != 0 || (st.st_mode & 077) != 0) return false;
  std::ifstream in(file);
  std::string a, b;
  if (!std::getline(in, a)) return false;
  if (!a.empty() && a.back() == '\r') a.pop_back();
  if (a.empty()) return false;
  std::getline(in, b);
  if (!b.empty() && b.back() == '\r') b.pop_back();
  // Assigned only on success, so a failed call leaves both outputs unchanged.
  first = a;
  second = b;
  return true;
}

}  // namespace platform
