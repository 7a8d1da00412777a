/*
 * Small helpers without shared state: comparators in the form qsort expects, decimal rounding,
 * pattern filling, and a cursor that splits a Tcl-style list into elements. The cursor copies
 * nothing; its elements point into the text given to SetUp, which must outlive them.
 */
#include "imageanalysis/duroviv/Utilities.h"

#include <cmath>
#include <cstring>

namespace duroviv {

int CompareInts(const void* a, const void* b) {
  const int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  // Compared instead of subtracted, as a difference of two ints can overflow.
  return x < y ? -1 : x > y ? 1 : 0;
}

int CompareDoubles(const void* a, const void* b) {
  const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

double RoundToDigits(double value, int digits) {
  // One digit more than wanted is kept, then 5 is added and the last digit cut: 2.3467 to 2 digits
  // goes 2346, 2351, 2350, 2.35.
  const double scale = std::pow(10.0, digits + 1);
  long long r = static_cast<long long>(value * scale) + 5;
  r = r / 10 * 10;
  return static_cast<double>(r) / scale;
}

int FillPattern(void* destination, const void* pattern, std::size_t length, std::size_t patternLength) {
  if (!destination || !pattern || patternLength == 0) return 0;
  auto* out = static_cast<unsigned char*>(destination);
  std::size_t filled = patternLength < length ? patternLength : length;
  std::memcpy(out, pattern, filled);
  while (filled < length) {
    // The filled part is doubled each time, so length 10 with a pattern of 3 fills 3, 6, 10. The
    // step never exceeds the filled part, so source and target do not overlap.
    const std::size_t step = filled < length - filled ? filled : length - filled;
    std::memcpy(out + filled, out, step);
    filled += step;
  }
  return 1;
}

namespace {
bool ListSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}  // namespace

void ListCursor::SetUp(const char* text, int length) {
  text_ = text;
  length_ = text ? length : 0;
  position_ = 0;
  count_ = 0;
  current_ = Element();
}

void ListCursor::ResetCursor() {
  text_ = nullptr;
  length_ = 0;
  // A negative position makes NextElement answer kMalformed until SetUp is called again.
  position_ = -1;
  count_ = 0;
  current_ = Element();
}

ListCursor::Element ListCursor::NextElement() {
  Element e;
  if (position_ < 0 || position_ > length_) {
    e.kind = kMalformed;
    return current_ = e;
  }
  int p = position_;
  while (p < length_ && ListSpace(text_[p])) ++p;
  if (p >= length_) {
    // Moves past the end, so kEnd is reported once and further calls give kMalformed.
    position_ = length_ + 1;
    e.kind = kEnd;
    return current_ = e;
  }
  int start = p, end;
  if (text_[p] == '{') {
    int depth = 1;
    start = ++p;
    for (; p < length_ && depth > 0; ++p) {
      // An escaped character is skipped, so a brace after a backslash does not change the depth.
      if (text_[p] == '\\' && p + 1 < length_)
        ++p;
      else if (text_[p] == '{')
        ++depth;
      else if (text_[p] == '}')
        --depth;
    }
    // Malformed input leaves position_ where it was, so a repeated call fails the same way.
    if (depth > 0) return current_ = Element{kMalformed, nullptr, 0};
    // The loop has already stepped over the closing brace: "{a b} c" gives start 1, end 4 and
    // length 3.
    end = p - 1;
    e.kind = kBraced;
  } else if (text_[p] == '"') {
    start = ++p;
    while (p < length_ && text_[p] != '"') p += text_[p] == '\\' && p + 1 < length_ ? 2 : 1;
    if (p >= length_) return current_ = Element{kMalformed, nullptr, 0};
    end = p++;
    e.kind = kPlain;
  } else {
    while (p < length_ && !ListSpace(text_[p])) p += text_[p] == '\\' && p + 1 < length_ ? 2 : 1;
    end = p;
    e.kind = kPlain;
  }
  // A closing brace or quote must end the element.
  if (p < length_ && !ListSpace(text_[p])) return current_ = Element{kMalformed, nullptr, 0};
  e.start = text_ + start;
  e.length = end - start;
  position_ = p;
  ++count_;
  return current_ = e;
}

}  // namespace duroviv
