#pragma once
// The export table: binding libraries at run time by name, as the system's
// libraries bind each other ("looked up in Panelry by name", "bound by
// ordinal"). A library registers its exported functions here when it is
// loaded (an ExportRegistration object at namespace scope, nothing else); a
// caller loads the library by module name on first use and looks the
// functions up, so neither links the other.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

using FARPROC = void (*)();

// A loaded module; modules stay loaded for the life of the process, so a
// handle never dangles. Null when a look-up failed.
struct Module;
using HMODULE = const Module*;

// Registers fn under the module's name ("Panelry"; matched without regard
// to case, with any "lib" prefix and ".so"/".dll" suffix ignored) and the
// function's name (matched exactly), and under ordinal when it is not 0.
void RegisterExport(std::string_view module, const char* name, FARPROC fn, unsigned ordinal = 0);

template <class F>
FARPROC AsExport(F* fn) {
  return reinterpret_cast<FARPROC>(fn);
}

struct ExportRegistration {
  template <class F>
  ExportRegistration(std::string_view module, const char* name, F* fn, unsigned ordinal = 0) {
    RegisterExport(module, name, AsExport(fn), ordinal);
  }
};

// The module when it has registered exports or was loaded already, or else
// its library loaded now: by path when the name has a folder (a Windows path
// is mapped), else "lib<name>.so" or "<name>.so" found without regard to
// case in that folder, in the folders of ARRABEL_LIBRARY_PATH and beside
// PlatformCore.
// Null when no library is found or it fails to load.
HMODULE LoadLibrary(std::string_view module);

// The module when it is loaded (or linked in), without loading anything.
HMODULE GetModuleHandle(std::string_view module);

// Null when the module does not export the name or ordinal.
FARPROC GetProcAddress(HMODULE module, const char* name);
FARPROC GetProcAddress(HMODULE module, unsigned ordinal);

template <class F>
F* GetProcAddressAs(HMODULE module, const char* name) {
  return reinterpret_cast<F*>(GetProcAddress(module, name));
}
template <class F>
F* GetProcAddressAs(HMODULE module, unsigned ordinal) {
  return reinterpret_cast<F*>(GetProcAddress(module, ordinal));
}

// Libraries stay loaded (their exports stay registered); always true.
bool FreeLibrary(HMODULE module);

// The file of the library or program that holds the address, for
// self-registration entries that name the server file.
std::filesystem::path ModuleFileName(const void* addressInModule);

// The module name a file or name stands for ("libPanelry.so" and
// "PANELRY.DLL" both give "panelry").
std::string ModuleKey(std::string_view moduleOrFile);

}  // namespace platform
