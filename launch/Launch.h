#pragma once
// Starting other programs for the dialog libraries: a command line with an
// optional PATH, and programs registered under "App Paths". Exported by name
// and by ordinal (LaunchProgram 1, ExecuteApplication 2) from module
// "Launch"; the libraries bind them by ordinal.

extern "C" {

// show: 1 shown normally, any other value hidden. noWait non-zero: return 1
// once started. path non-empty: the program's whole environment is that one
// PATH variable. Result: 0 when commandLine is null or the program does not
// start; otherwise 1 (no wait) or the program's exit code. While waiting the
// caller's windows keep being served, so its handlers may be entered again.
int LaunchProgram(const char* commandLine, int show, int noWait, const char* path);

// The program registered under "App Paths" for applicationName, started
// shown with arguments. With no registration, a document or link named by
// the arguments is handed to the desktop's opener (never started itself);
// other arguments give 0. 0 too when the registration has no readable
// program, and, with noWait, when the desktop's opener ends at once with a
// failure (it has no program for the document).
int ExecuteApplication(const char* applicationName, const char* arguments, int noWait);
}

namespace launch {
inline constexpr unsigned kLaunchProgramOrdinal = 1;
inline constexpr unsigned kExecuteApplicationOrdinal = 2;
}  // namespace launch
