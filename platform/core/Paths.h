#pragma once
// Where the system keeps its files on this machine.

#include <filesystem>
#include <string>

namespace platform {

// ARRABEL_ROOT: the registry, the settings file, the data root, logs and the
// private database cluster live below it. Defaults to $XDG_DATA_HOME/arrabel,
// else ~/.local/share/arrabel. Created on first use.
std::filesystem::path ArrabelRoot();

// A private temporary folder of this process (mode 0700), removed at exit.
std::filesystem::path TempDirectory();

// A new, empty file with a unique name in TempDirectory(); the name begins
// with prefix and ends with suffix (for example ".txt").
std::filesystem::path UniqueTempFile(const std::string& prefix, const std::string& suffix = "");

}  // namespace platform
