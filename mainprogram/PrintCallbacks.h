#pragma once
// Print callbacks: a text "routine;argument;..." naming one of the numbered
// value routines of the printouts (1 to 22, 14 left out), parsed into the
// routine's number and a shared argument list, and the call by number. The
// print engine's notify events are callbacks too.
#include <functional>
#include <string>
#include <vector>

namespace tessaly {

inline constexpr int kLastPrintRoutine = 22;

// The routine number and, for each further field, the next argument: an
// argument list that the text has fields for is cut or grown to exactly
// them; a text without arguments leaves the previous list. A first field
// that is no number throws std::invalid_argument (to the caller's handler).
void ParseCallbackSpec(const std::string& text, int& routine);
const std::vector<std::string>& CallbackArguments();

// The routine's result (0 with a message for a number outside the table)
// and its value, when it gives one.
int CallFunctionByIndex(int routine, std::string& value);

// A value routine: reads CallbackArguments(), sets the value it gives and
// answers its result. The printouts install theirs; 1 and 3 are built in,
// the others answer 0 without a value until installed.
using PrintRoutine = std::function<int(std::string& value)>;
void SetPrintRoutine(int number, PrintRoutine routine);

}  // namespace tessaly
