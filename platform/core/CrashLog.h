#pragma once
// A line in the log folder when a program dies of a fatal signal: which
// signal, and what the dying thread (and the program as a whole) was last
// doing, so that a crash without a message still says where it happened.

#include <cstddef>
#include <string_view>

namespace platform {

// Installs handlers of SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT that
// append one line to ArrabelRoot()/log/<program>.log and then let the
// signal take its course (the handler found at install, else the default
// action). Everything the handler needs is made here; the handler itself
// only formats into fixed buffers and opens, writes and closes the file.
// Once per process, early at start.
void InstallCrashLog(const char* program);

// Notes what starts running on this thread: kind is a fixed text
// ("command", "statement", ...), what is cut to fit a fixed-size slot. Cheap
// enough for every statement and window command; any thread.
void NoteRunning(const char* kind, std::string_view what);

// The file InstallCrashLog writes to; empty before it is installed.
const char* CrashLogPath();

}  // namespace platform
