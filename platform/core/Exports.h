#pragma once
// The export table: binding libraries at run time by name, as the system's
// libraries bind each other ("looked up in Panelry by name", "bound by
// ordinal"). A library registers its exported functions here when it is
// loaded (an ExportRegistration object at namespace scope, nothing else); a
// caller loads the library by module name on first use and looks the
// functions up, so neither links the other.

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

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

// An exported entry never lets an exception out to its caller, which may be
// a host that cannot take one (a C caller, a script engine): the exception is
// reported on standard error and the entry answers its failure value, its
// result type's zero (0, false, null) unless one is given. Registrations name
// Guarded<&Entry> rather than the entry itself.
struct ZeroResult {};

void ReportEscapedException(const char* what) noexcept;

template <auto Fn, auto Failure>
struct ExportGuard;

template <class R, class... A, R (*Fn)(A...), auto Failure>
struct ExportGuard<Fn, Failure> {
  static R Call(A... args) noexcept {
    try {
      return Fn(std::forward<A>(args)...);
    } catch (const std::exception& e) {
      ReportEscapedException(e.what());
    } catch (...) {
      ReportEscapedException(nullptr);
    }
    if constexpr (std::is_void_v<R>)
      return;
    else if constexpr (std::is_same_v<std::remove_cv_t<decltype(Failure)>, ZeroResult>)
      return R{};
    else
      return static_cast<R>(Failure);
  }
};

// An entry that cannot throw needs no guard.
template <class R, class... A, R (*Fn)(A...) noexcept, auto Failure>
struct ExportGuard<Fn, Failure> {
  static R Call(A... args) noexcept { return Fn(std::forward<A>(args)...); }
};

template <auto Fn, auto Failure = ZeroResult{}>
inline constexpr auto Guarded = &ExportGuard<Fn, Failure>::Call;

// A registration that lasts as long as the object: a library's, at
// namespace scope, lasts while the library is loaded; a test's ends with the
// test. When it ends the entry it registered goes, and whatever it replaced
// under the same name or ordinal answers again.
class ExportRegistration {
 public:
  template <class F>
  ExportRegistration(std::string_view module, const char* name, F* fn, unsigned ordinal = 0)
      : token_(Register(module, name, AsExport(fn), ordinal)) {}
  ~ExportRegistration();
  ExportRegistration(const ExportRegistration&) = delete;
  ExportRegistration& operator=(const ExportRegistration&) = delete;

 private:
  static unsigned long Register(std::string_view module, const char* name, FARPROC fn, unsigned ordinal);
  unsigned long token_;
};

// The module's library opened from its file, as a program opens it: by path
// when the name has a folder (a Windows path is mapped), else "lib<name>.so"
// or "<name>.so" found without regard to case in that folder, in the folders
// of ARRABEL_LIBRARY_PATH and beside PlatformCore. A library that is already
// loaded (or linked in) is found the same way and simply answers again.
// Null when no library file is found or it fails to load, even when the
// module has entries in the table.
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
