#pragma once
// How the library's statements write values: the forms the tracking and
// issue tables expect.

#include <string>

#include "common/Shared.h"

namespace processing {

// The text between single quotes with its quotes doubled (not trimmed).
inline std::string QuotedText(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// An id whose 0 means none.
inline std::string IdOrNull(int value) {
  return value == 0 ? std::string("NULL") : std::to_string(value);
}

// A "MM/DD/YYYY" date (time optional) as the server's literal, or NULL.
inline std::string DateOrNull(const std::string& date) {
  return date.empty() ? std::string("NULL") : shared::ToDate(date);
}

}  // namespace processing
