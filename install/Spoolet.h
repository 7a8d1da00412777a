#pragma once
// Spoolet: the installer custom action that writes the engine set-up's
// callback library out of the installer database, so that the set-up can
// load it. Also in the export table under "Spoolet".
//
// The installer database here is a folder standing in for its tables: its
// subfolder "Binary" holds one file per row of the Binary table, named by the
// row's Name, whose bytes are the row's Data stream.

#include <cstdint>
#include <string>

namespace spoolet {

using MSIHANDLE = std::uint32_t;

// The row that holds the callback library.
inline constexpr const char* kCallbackRow = "Quorvane.1E608190_5B6E_11d5_AF3D_00902772283D";

// An installer session over the database folder, as the installer hands a
// custom action one; 0 when the folder does not exist.
MSIHANDLE OpenInstallerSession(const std::string& databaseFolder);
void CloseInstallerSession(MSIHANDLE session);

// Where the callback library is written: a folder private to this user
// (mode 0700), never the current directory, where another user's file
// could be loaded in its place.
std::string CallbackLibraryPath();

// Writes the callback row's stream to CallbackLibraryPath(). 0 when the file
// is whole; ERROR_INSTALL_FAILURE when the session or the row is missing or
// the file cannot be written (a half-written file is removed), so that the
// installer stops instead of starting an engine set-up that cannot report.
std::int32_t LoadCallBackDll(MSIHANDLE session);

}  // namespace spoolet
