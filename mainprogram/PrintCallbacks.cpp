// The callback texts of the printouts and the call of a value routine by
// its number.
#include "mainprogram/PrintCallbacks.h"

#include <array>
#include <charconv>
#include <stdexcept>

#include "mainprogram/Messages.h"
#include "mainprogram/PrintItems.h"
#include "mainprogram/Utilities.h"

namespace tessaly {
namespace {

std::vector<std::string> arguments;
// One place more than the highest number, so a routine's number is its index; places 0 and 14 stay
// empty.
std::array<PrintRoutine, kLastPrintRoutine + 1> routines;

// A whole number as the conversion to Integer reads it: blanks around it
// allowed, nothing else.
int ToInteger(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  if (first == std::string::npos) throw std::invalid_argument("Type mismatch");
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  // std::from_chars accepts a minus sign but no plus, so "+5" needs its sign skipped.
  if (*begin == '+') ++begin;
  int value = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  // ptr != end refuses trailing characters, as in "12a"; the limits are those of a 16-bit integer.
  if (ec != std::errc() || ptr != end || value < -32768 || value > 32767) throw std::invalid_argument("Type mismatch");
  return value;
}

}  // namespace

// With "5;A;B" and an old list X, Y, Z, the routine becomes 5, the first resize leaves one place
// for A and the second adds B. If the first field throws, routine and arguments stay unchanged.
void ParseCallbackSpec(const std::string& text, int& routine) {
  GetNextToken(text, ";", 1);
  routine = ToInteger(GetToken());
  size_t position = 0;
  GetNextToken(text, ";");
  while (TokenFound()) {
    arguments.resize(position + 1);
    arguments[position++] = GetToken();
    GetNextToken(text, ";");
  }
}

const std::vector<std::string>& CallbackArguments() {
  return arguments;
}

int CallFunctionByIndex(int routine, std::string& value) {
  if (routine < 1 || routine > kLastPrintRoutine || routine == 14) {
    ShowMessage("Error calling function by index.  The index " + std::to_string(routine) + " is illegal.");
    return 0;
  }
  // Routine 1 answers before the table is looked at, so an installed one is not called; routine 3
  // prefers an installed one.
  if (routine == 1) return 1;
  if (routine == 3 && !routines[3]) return LoadBannerPicture();
  if (!routines[routine]) return 0;
  return routines[routine](value);
}

void SetPrintRoutine(int number, PrintRoutine routine) {
  // Illegal numbers are ignored without a message, which keeps the index inside the array.
  if (number < 1 || number > kLastPrintRoutine || number == 14) return;
  routines[number] = std::move(routine);
}

}  // namespace tessaly
