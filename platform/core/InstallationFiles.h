#pragma once
// Settings of the installation kept in private files below ARRABEL_ROOT
// (logins, pass phrases): never built in, and read only when nobody but the
// owner can read them.

#include <string>

namespace platform {

// The file's first two lines (a trailing CR dropped): true when the file
// exists, is private to its owner (no group or other bits) and its first
// line is not empty; second is empty when the file has one line.
bool ReadPrivateInstallationFile(const std::string& fileName, std::string& first, std::string& second);

}  // namespace platform
