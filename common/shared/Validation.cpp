// Checks of what users type, data-exchange checks and small text helpers.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>

#include "common/Shared.h"
#include "common/shared/Text.h"
#include "platform/core/EventPump.h"

namespace shared {

namespace {

// Checks typed text and puts accepted dates into one fixed form. IsDate and IsDateTime trim a
// copy, parse it with ParseDateTime and write it back through FormatParts, while IsNumber and
// IsFloat trim the caller's string itself. The DDV_ functions act only while a dialog is saving;
// on bad input they show the warning and then call Fail. The remaining functions are text helpers
// and the event pump.
bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
// True for an empty string, so callers test for that themselves.
bool AllDigits(std::string_view s) {
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}
bool AllZeros(std::string_view s) {
  for (char c : s)
    if (c != '0') return false;
  return true;
}

// 2000 is a leap year, 1900 is not.
bool LeapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
// The month must be 1 to 12, as it indexes the table; ParseDateTime checks this first.
int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && LeapYear(y) ? 29 : days[m - 1];
}

// Reads an unsigned number of at most maxDigits digits at pos.
std::optional<int> Number(std::string_view s, std::size_t& pos, std::size_t maxDigits) {
  std::size_t start = pos;
  int value = 0;
  while (pos < s.size() && IsDigit(s[pos]) && pos - start < maxDigits) value = value * 10 + (s[pos++] - '0');
  // One digit too many is a failure, not a place to stop: "123" with a limit of 2 is refused
  // instead of read as 12 with a 3 left over.
  if (pos == start || (pos < s.size() && IsDigit(s[pos]))) return std::nullopt;
  return value;
}

// The zeros for the time make a date typed without one mean midnight. The hour is kept on the
// 24-hour clock.
struct DateTimeParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The date forms users type here: month/day/year (or with '-'), or
// year-month-day, each optionally followed by a time h:mm[:ss] [AM|PM].
// Two-digit years fall in 1930-2029.
std::optional<DateTimeParts> ParseDateTime(std::string_view s) {
  DateTimeParts p;
  std::size_t pos = 0;
  // Four digits are allowed because this may be the year; which order applies is settled once all
  // three numbers are read.
  auto first = Number(s, pos, 4);
  if (!first || pos >= s.size() || (s[pos] != '/' && s[pos] != '-')) return std::nullopt;
  const char sep = s[pos++];
  auto second = Number(s, pos, 2);
  if (!second || pos >= s.size() || s[pos] != sep) return std::nullopt;
  ++pos;
  std::size_t yearStart = pos;
  auto third = Number(s, pos, 4);
  if (!third) return std::nullopt;
  // "2024-3-5" is year first, "3-5-2024" is month first. "2024/3/5" goes to the other branch and
  // fails there as month 2024.
  if (*first > 99 && sep == '-') {  // year-month-day
    p.year = *first;
    p.month = *second;
    p.day = *third;
    if (pos - yearStart > 2) return std::nullopt;
  } else {
    p.month = *first;
    p.day = *second;
    p.year = *third;
    std::size_t digits = pos - yearStart;
    // One or two digits get a century: 29 becomes 2029 and 30 becomes 1930. Three digits are
    // refused.
    if (digits <= 2)
      p.year += p.year < 30 ? 2000 : 1900;
    else if (digits != 4)
      return std::nullopt;
  }
  // The month is tested before DaysInMonth is called, and the order of the conditions guarantees
  // it. A four-digit "0024" ends here as year 24, since it was given no century.
  if (p.year < 100 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 || p.day > DaysInMonth(p.year, p.month))
    return std::nullopt;

  while (pos < s.size() && IsWhite(s[pos])) ++pos;
  if (pos == s.size()) return p;
  auto hour = Number(s, pos, 2);
  if (!hour || pos >= s.size() || s[pos] != ':') return std::nullopt;
  ++pos;
  auto minute = Number(s, pos, 2);
  if (!minute) return std::nullopt;
  int sec = 0;
  if (pos < s.size() && s[pos] == ':') {
    ++pos;
    auto secs = Number(s, pos, 2);
    if (!secs) return std::nullopt;
    sec = *secs;
  }
  while (pos < s.size() && IsWhite(s[pos])) ++pos;
  int h = *hour;
  if (pos < s.size()) {
    std::string rest = ToLower(s.substr(pos));
    TrimWhite(rest);
    if (rest != "am" && rest != "pm") return std::nullopt;
    // With AM or PM the hour must be 1 to 12, so "13:00 pm" is refused. "12:15 am" becomes 0:15,
    // "12:15 pm" stays 12:15 and "2:07 pm" becomes 14:07.
    if (h < 1 || h > 12) return std::nullopt;
    if (rest == "am" && h == 12) h = 0;
    if (rest == "pm" && h != 12) h += 12;
  }
  if (h > 23 || *minute > 59 || sec > 59) return std::nullopt;
  p.hour = h;
  p.minute = *minute;
  p.second = sec;
  return p;
}

std::string FormatParts(const DateTimeParts& p, bool withTime) {
  char buf[40];
  if (withTime)
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", p.month, p.day, p.year, p.hour, p.minute, p.second);
  else
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", p.month, p.day, p.year);
  return buf;
}

}  // namespace

void TrimTrailingBlanks(std::string& text) {
  std::size_t e = text.size();
  while (e > 0 && text[e - 1] == ' ') --e;
  text.resize(e);
}

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which a plain char can hold.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string ToLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Signs and points are refused. The caller's text stays trimmed even when the answer is 0, and
// without allowZero "000" is refused as well as "0".
int IsNumber(std::string& text, int allowZero) {
  TrimWhite(text);
  if (text.empty() || !AllDigits(text)) return 0;
  if (!allowZero && AllZeros(text)) return 0;
  return 1;
}

// A leading plus is accepted in any case, a minus only with allowNegative. Exponents are refused,
// so "1e5" gives 0.
int IsFloat(std::string& text, int allowNegative) {
  TrimWhite(text);
  if (text.empty()) return 0;
  std::string_view rest = text;
  if (rest[0] == '+' || rest[0] == '-') {
    if (rest[0] == '-' && !allowNegative) return 0;
    rest.remove_prefix(1);
  }
  int points = 0;
  for (char c : rest) {
    if (c == '.') {
      if (++points > 1) return 0;
    } else if (!IsDigit(c)) {
      return 0;
    }
  }
  return 1;
}

int TimeIn(const std::string& text) {
  return text.find(' ') != std::string::npos && text.find(':') != std::string::npos ? 1 : 0;
}

// Keeps a time only if one was typed: "3/5/24" becomes "03/05/2024" and "3/5/2024 2:07 pm" becomes
// "03/05/2024 14:07:00". On failure the text is left as typed.
int IsDate(std::string& text) {
  std::string trimmed = text;
  TrimWhite(trimmed);
  auto parts = ParseDateTime(trimmed);
  if (!parts) return 0;
  text = FormatParts(*parts, TimeIn(text) != 0);
  return 1;
}

// Unlike IsDate it writes the time in every case, so "3/5/24" becomes "03/05/2024 00:00:00".
int IsDateTime(std::string& text) {
  std::string trimmed = text;
  TrimWhite(trimmed);
  auto parts = ParseDateTime(trimmed);
  if (!parts) return 0;
  text = FormatParts(*parts, true);
  return 1;
}

// An empty field passes, so a required date needs its own check. A valid one is rewritten in the
// form of IsDate.
void DDV_Date(CDataExchange& dx, std::string& text) {
  if (!dx.m_bSaveAndValidate || text.empty()) return;
  if (!IsDate(text)) {
    Warning(dx, "Invalid date please re-enter");
    dx.Fail();
  }
}

// An empty field fails here, whereas DDV_TextNum lets it pass.
void DDV_MinTextNum(CDataExchange& dx, std::string& text, const std::string& message, long minimum) {
  if (!dx.m_bSaveAndValidate) return;
  TrimWhite(text);
  bool ok = !text.empty() && AllDigits(text);
  if (ok) {
    // A value too long for a number is above any minimum.
    std::string digits = text.substr(std::min(text.find_first_not_of('0'), text.size()));
    // Leading zeros are gone by now, so "0005" counts as one digit, and a text of zeros is empty
    // and read as 0. At most 17 digits reach stoll, which cannot overflow on them.
    if (digits.size() < 18) ok = std::stoll(digits.empty() ? "0" : digits) >= minimum;
  }
  if (!ok) {
    Warning(dx, message);
    dx.Fail();
  }
}

void DDV_TextNum(CDataExchange& dx, std::string& text, const std::string& message, int allowZero) {
  if (!dx.m_bSaveAndValidate) return;
  TrimWhite(text);
  if (text.empty()) return;
  if (!AllDigits(text) || (!allowZero && AllZeros(text))) {
    Warning(dx, message);
    dx.Fail();
  }
}

// An empty field fails, because IsFloat refuses it.
void DDV_TextFloat(CDataExchange& dx, std::string& text, const std::string& message, int allowNegative) {
  if (!dx.m_bSaveAndValidate) return;
  if (!IsFloat(text, allowNegative)) {
    Warning(dx, message);
    dx.Fail();
  }
}

// Works on its own copy and leaves line ends in place.
std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

// Fills exactly count bytes, as strncpy does: "ABC" with a count of 5 gives "abc" and two zero
// bytes. With a count of 3 no zero byte is written, so the caller must add one.
char* lwrstrncpy(char* destination, const char* source, std::size_t count) {
  std::size_t i = 0;
  for (; i < count && source[i] != '\0'; ++i)
    destination[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(source[i])));
  for (; i < count; ++i) destination[i] = '\0';
  return destination;
}

// With contains set, b is looked for inside a, and an empty b is found in any text.
bool _StringCompare(std::string_view a, std::string_view b, bool contains) {
  if (!contains) return EqualsNoCase(a, b);
  return ToLower(a).find(ToLower(b)) != std::string::npos;
}

void DoEvents(WindowHandle) {
  platform::PumpEvents(0);
}

}  // namespace shared
