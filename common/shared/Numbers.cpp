// Typed numbers and the rounding of reals to whole numbers, as the forms of
// the system read them; one place, so that every run of labels or reports
// counts the same way.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "common/Shared.h"

namespace shared {
namespace {

// Turns typed text into a double and rounds doubles to whole numbers. Val drops blanks, tabs and
// line feeds wherever they stand, hands &H and &O forms to Radix and reads other text as a decimal
// prefix. The two integer conversions go through RoundHalfEven before they test the range, so the
// rounded value decides whether it fits.
bool Skipped(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

bool Digit(char c) {
  return c >= '0' && c <= '9';
}

// Stops at the first character that is no digit of the radix and keeps what came before: "1G" in
// radix 16 gives 1, and no digits at all give 0.
double Radix(std::string_view digits, int radix) {
  double value = 0;
  for (char c : digits) {
    int d = -1;
    if (Digit(c))
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    if (d < 0 || d >= radix) break;
    value = value * radix + d;
  }
  return value;
}

}  // namespace

double Val(std::string_view text) {
  std::string squeezed;
  squeezed.reserve(text.size());
  for (char c : text)
    if (!Skipped(c)) squeezed += c;
  if (squeezed.size() >= 2 && squeezed[0] == '&') {
    const char kind = squeezed[1];
    if (kind == 'H' || kind == 'h') return Radix(std::string_view(squeezed).substr(2), 16);
    if (kind == 'O' || kind == 'o') return Radix(std::string_view(squeezed).substr(2), 8);
    return 0;
  }
  // The longest prefix of the form [sign] digits [. digits] [E|D [sign] digits].
  std::string number;
  size_t i = 0;
  if (i < squeezed.size() && (squeezed[i] == '+' || squeezed[i] == '-')) number += squeezed[i++];
  bool digits = false, point = false;
  for (; i < squeezed.size(); ++i) {
    const char c = squeezed[i];
    if (Digit(c)) {
      number += c;
      digits = true;
    } else if (c == '.' && !point) {
      number += c;
      point = true;
    } else {
      break;
    }
  }
  // One digit on either side of the point is enough, so ".5" and "5." go on, while a lone sign or
  // point gives 0.
  if (!digits) return 0;
  if (i < squeezed.size() && (squeezed[i] == 'E' || squeezed[i] == 'e' || squeezed[i] == 'D' || squeezed[i] == 'd')) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < squeezed.size() && (squeezed[j] == '+' || squeezed[j] == '-')) exponent += squeezed[j++];
    bool expDigits = false;
    for (; j < squeezed.size() && Digit(squeezed[j]); ++j) {
      exponent += squeezed[j];
      expDigits = true;
    }
    // The exponent is joined on only once it has a digit, so "12E+" reads as 12. A D has become e
    // by now, since from_chars knows no D: "1D3" gives 1000.
    if (expDigits) number += exponent;
  }
  const char* first = number.c_str();
  // from_chars accepts a leading minus but no plus.
  if (*first == '+') ++first;
  double value = 0;
  const auto [end, error] = std::from_chars(first, number.c_str() + number.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    return number[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  return error == std::errc() ? value : 0;
}

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 has the floor -3, which is
// odd, so it gives -2.
double RoundHalfEven(double value) {
  if (!std::isfinite(value)) return value;
  const double below = std::floor(value);
  const double fraction = value - below;
  if (fraction > 0.5) return below + 1;
  if (fraction < 0.5) return below;
  return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

// Leaves *out untouched on failure. 32767.4 rounds to 32767 and fits; 32767.5 rounds to 32768 and
// is refused.
bool RoundToInt16(double value, std::int16_t* out) {
  const double r = RoundHalfEven(value);
  if (!std::isfinite(r) || r < std::numeric_limits<std::int16_t>::min() ||
      r > std::numeric_limits<std::int16_t>::max()) {
    return false;
  }
  *out = static_cast<std::int16_t>(r);
  return true;
}

bool RoundToInt32(double value, std::int32_t* out) {
  const double r = RoundHalfEven(value);
  if (!std::isfinite(r) || r < std::numeric_limits<std::int32_t>::min() ||
      r > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  *out = static_cast<std::int32_t>(r);
  return true;
}

}  // namespace shared
