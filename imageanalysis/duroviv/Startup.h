#pragma once
// The start of the image-analysis program: the run modes, the checks of the
// command line, the unattended run and the orderly end.

#include <string>

namespace duroviv {

struct ProgramState {
  int superuser = 0;
  int exitCode = 0;  // what the end returns: the last analysis result minus 1, 0 when none ran
  bool consoleHidden = true;
};
ProgramState& Program();

// The command line of a start as one text: arguments joined by blanks; a
// value holding a blank or "-" (or empty) in double quotes, so that the
// command line reads each value back as it was given.
std::string JoinArguments(int argc, const char* const* argv);
// A double quote in an argument cannot be written on the command line.
bool ArgumentsHoldQuote(int argc, const char* const* argv);

// The start-up. Refusals end the process with -1 and the unattended run
// ends it with the run result minus one; otherwise true when the program
// is ready for interaction.
bool InitInstance(const std::string& commandLine);
// Frees the pool, saves an open console; the stored exit code.
int ExitInstance();

// The script console's window rectangle ("%u %u %u %u") and text file (the
// log folder of the installation, never the program's folder).
std::string ConsoleTextPath();
void ToggleScriptConsole();

}  // namespace duroviv
