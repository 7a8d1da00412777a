#pragma once
// The two find dialogs' handling of the text typed: blanks at its start go
// as they are typed, those at its end when the search starts.

#include <string>

namespace navigator {

inline void TrimLeadingBlanks(std::string& s) {
  s.erase(0, s.find_first_not_of(" \t"));
}

inline void TrimTrailingBlanks(std::string& s) {
  s.erase(s.find_last_not_of(" \t") + 1);
}

}  // namespace navigator
