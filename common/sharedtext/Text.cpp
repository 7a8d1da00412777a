// Trimming, quoting and the barcode check character.

#include <cctype>
#include <cstring>

#include "common/SharedText.h"

namespace shared {
namespace {

bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

// The kept text is the half-open range from b to e. For blank or empty text both meet, so the
// result is the empty string.
void TrimWhite(std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsWhite(text[b])) ++b;
  while (e > b && IsWhite(text[e - 1])) --e;
  if (b != 0 || e != text.size()) text = text.substr(b, e - b);
}

std::string Trim(std::string& text) {
  TrimWhite(text);
  return text;
}

// Cuts in place and removes trailing spaces only; leading blanks, tabs and line ends stay.
char* Trim(char* buffer) {
  if (!buffer) return buffer;
  std::size_t n = std::strlen(buffer);
  while (n > 0 && buffer[n - 1] == ' ') buffer[--n] = '\0';
  return buffer;
}

char* Trim(char* buffer, SQLLEN indicator) {
  if (!buffer) return buffer;
  // The indicator is checked before the buffer is read, so a NULL column becomes "".
  if (indicator == SQL_NULL_DATA) {
    buffer[0] = '\0';
    return buffer;
  }
  return Trim(buffer);
}

void PreProcess(std::string& text) {
  TrimWhite(text);
  // Stepping by 2 passes the inserted quote and the original one; otherwise the loop would find
  // the same quote forever.
  for (std::size_t pos = 0; (pos = text.find('\'', pos)) != std::string::npos; pos += 2) text.insert(pos, 1, '\'');
}

std::string PreProcess(const char* text) {
  std::string copy = text ? text : "";
  PreProcess(copy);
  return copy;
}

std::string TickDelimString(const std::string& text) {
  std::string copy = text;
  TrimWhite(copy);
  if (copy.empty()) return "NULL";
  PreProcess(copy);
  return "'" + copy + "'";
}

std::string itos(int value) {
  return std::to_string(value);
}

// Each character is weighted by its position from 1: "A1" gives 65 * 1 + 49 * 2 = 163, 163 % 36 =
// 19, so 'J'.
char ComputeChecksumChar(std::string_view text) {
  unsigned long sum = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    sum += static_cast<unsigned long>(std::toupper(static_cast<unsigned char>(text[i]))) * (i + 1);
  const int r = static_cast<int>(sum % 36);
  return static_cast<char>(r < 10 ? '0' + r : 'A' + r - 10);
}

}  // namespace shared
