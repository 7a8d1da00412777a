#pragma once
// Small numeric routines, the pattern fill of buffers, and the cursor that
// walks the elements of a script list text.

#include <cstddef>

namespace duroviv {

// Ascending comparisons for qsort over int and double arrays: -1, 0 or 1.
int CompareInts(const void* a, const void* b);
int CompareDoubles(const void* a, const void* b);

// Rounds half up to digits decimals by way of one more digit:
// trunc(value x 10^(digits + 1)) + 5, cut to a multiple of 10.
double RoundToDigits(double value, int digits);

// Copies the pattern to the start of destination, then doubles the filled
// stretch until length bytes are filled. 0 without writing for a missing
// buffer or pattern or an empty pattern; else 1.
int FillPattern(void* destination, const void* pattern, std::size_t length, std::size_t patternLength);

// Walks the elements of a list text as the script interpreter splits it:
// elements apart by white space, an element in braces (nested braces
// counted) or double quotes, a backslash keeping the next character.
class ListCursor {
 public:
  enum Kind { kMalformed = 1, kEnd = 5, kPlain = 6, kBraced = 8 };
  struct Element {
    int kind = kEnd;
    const char* start = nullptr;  // the element's text, without braces or quotes
    int length = 0;
  };

  ListCursor() { ResetCursor(); }
  ListCursor(const char* text, int length) { SetUp(text, length); }
  void SetUp(const char* text, int length);
  // The next element; kEnd when only white space is left, kMalformed for
  // an unmatched brace or quote, text after a closing one, or a cursor
  // that has passed the end.
  Element NextElement();
  // Empty: kind kEnd, no element, length 0, position -1.
  void ResetCursor();
  int Count() const { return count_; }
  const Element& Current() const { return current_; }

 private:
  const char* text_ = nullptr;
  int length_ = 0;
  int position_ = -1;
  int count_ = 0;
  Element current_;
};

}  // namespace duroviv
