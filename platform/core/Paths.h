#pragma once
// Where the system keeps its files on this machine.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

// A folder of this user below ArrabelRoot() (mode 0700), for files that
// outlive the process but are nobody else's (documents handed to a desktop
// program). Empty when it cannot be made private.
std::filesystem::path PrivateRootFolder(const std::string& name);

// A new, empty file with a unique name in folder, as UniqueTempFile makes
// one; empty when it cannot be created.
std::filesystem::path UniqueFileIn(const std::filesystem::path& folder, const std::string& prefix,
                                   const std::string& suffix = "");

// The private folder of this user and installation for what only lives
// while programs run (named events, automation sockets, locks): below
// $XDG_RUNTIME_DIR/arrabel, else /tmp/arrabel-<uid>, one subfolder per
// ArrabelRoot(). Mode 0700. Empty when no such private folder can be made
// (another user owns it).
std::filesystem::path RuntimeDirectory();

// Gives the process a private XDG_RUNTIME_DIR (below /tmp/arrabel-<uid>,
// mode 0700) when the desktop gives none, so that the libraries that want
// one find it instead of warning. Called by the windowed programs before
// their application object exists; RuntimeDirectory() is not changed by it.
void ProvideRuntimeDirectory();

// The POSIX path for a path as the system writes it: backslashes become
// slashes, a drive ("C:\Data") or share ("\\server\share\Data") is
// replaced by its configured root, "." and ".." are resolved within the
// root (never above it). Roots are values of the machine registry key
// "SOFTWARE\Arrabel Platform\Path Roots" named like the drive ("C:") or
// share ("\\server\share"), without regard to case; an unconfigured drive
// maps to ArrabelRoot()/drives/<letter>, an unconfigured share to
// ArrabelRoot()/shares/<server>/<share>. A POSIX path stays as it is.
std::filesystem::path MapPath(std::string_view path);

// The existing file or folder whose name matches path when letter case is
// ignored in every component (an exact match is preferred); nullopt when
// none exists.
std::optional<std::filesystem::path> FindPathNoCase(const std::filesystem::path& path);

// MapPath, then the existing entry of that name without regard to case; for
// a file that does not exist yet, its folder found without regard to case
// and the name as given. The path to open or create a file by.
std::filesystem::path ResolvePath(std::string_view path);

}  // namespace platform
