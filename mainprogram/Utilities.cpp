/*
 * Small helpers for the program's windows: a tokenizer, text clean-up, number checks, the wait
 * pointer, a yes/no question and a file test. Tokenizer and question keep their results in
 * variables of this file, so GetNextToken comes before GetToken and TokenFound, and AskYesNo
 * before AnswerWasYes. Each new call overwrites the last result, so fetch it before asking again.
 */
#include "mainprogram/Utilities.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "mainprogram/Messages.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"
#include "platform/core/WaitCursor.h"

namespace tessaly {
namespace {

int position = 1;
std::string token;
bool found = false;
int lastAnswer = platform::IDNO;

// Empty and null values are refused even where the conversion succeeds, and so are infinity and
// NaN.
bool AsReal(const platform::automation::Variant& value, double* out) {
  platform::automation::HRESULT hr = platform::automation::S_OK;
  double d = value.ToDouble(&hr);
  if (platform::automation::FAILED(hr) || value.IsEmpty() || value.Type() == platform::automation::VT_NULL) {
    return false;
  }
  *out = d;
  return std::isfinite(d);
}

bool InRange(const platform::automation::Variant& value, double low, double high) {
  double d = 0;
  if (!AsReal(value, &d)) return false;
  // Rounding comes before the comparison: for IsIntegerNumber 32767.4 becomes 32767 and passes,
  // 32767.5 becomes 32768 and fails.
  d = std::nearbyint(d);
  return d >= low && d <= high;
}

}  // namespace

// Positions count from 1 and carry on from the previous call unless start is given. For "a;b" and
// ";" the calls yield "a", then "b"; the third finds position 4 beyond length 3 and reports
// nothing found.
void GetNextToken(const std::string& source, const std::string& delimiter, std::optional<int> start) {
  token.clear();
  const int length = static_cast<int>(source.size());
  if (start) {
    if (*start > length) {
      found = false;
      return;
    }
    position = *start;
  }
  if (position > length || position < 1 || delimiter.empty() || delimiter.size() > 2 || source.empty()) {
    found = false;
    return;
  }
  found = true;
  while (position <= length) {
    if (source.compare(position - 1, delimiter.size(), delimiter) == 0) {
      position += static_cast<int>(delimiter.size());
      break;
    }
    token += source[position - 1];
    ++position;
  }
}

std::string GetToken() {
  return token;
}

bool TokenFound() {
  return found;
}

platform::automation::Variant GetTokenFound() {
  return platform::automation::Variant(found);
}

// Fills at most count bytes and never resizes the vector; places past the end of the text become
// 0.
void StringToBytes(const std::string& text, std::int16_t count, std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 1; i <= static_cast<std::size_t>(std::max<std::int16_t>(count, 0)) && i <= bytes.size(); ++i)
    bytes[i - 1] = i <= text.size() ? static_cast<std::uint8_t>(text[i - 1]) : 0;
}

std::string TrimNullString(const std::string& text) {
  std::string s = text.substr(0, text.find('\0'));
  size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The pointer is set, not counted: one Off undoes any number of Ons.
bool hourglass = false;

void HourglassOn() {
  if (!hourglass) platform::BeginWaitCursor();
  hourglass = true;
}

void HourglassOff() {
  if (hourglass) platform::EndWaitCursor();
  hourglass = false;
}

bool IsLongNumber(const platform::automation::Variant& value) {
  return InRange(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

bool IsIntegerNumber(const platform::automation::Variant& value) {
  return InRange(value, -32768, 32767);
}

bool IsSingleNumber(const platform::automation::Variant& value) {
  double d = 0;
  return AsReal(value, &d) && std::fabs(d) <= std::numeric_limits<float>::max();
}

void AskYesNo(const std::string& prompt) {
  lastAnswer = platform::MessageBox(prompt, ProgramTitle(), platform::MB_YESNO | platform::MB_ICONWARNING);
}

bool AnswerWasYes() {
  return lastAnswer == platform::IDYES;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  // Not found clears the code; any other failure keeps it.
  if (std::filesystem::exists(platform::ResolvePath(path), ec)) return true;
  if (ec) ShowMessage("Error checking for file existence: " + ec.message());
  return false;
}

}  // namespace tessaly
