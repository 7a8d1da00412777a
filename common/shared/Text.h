#pragma once
// Private text helpers of Shared and Ledgerin.

#include <string>
#include <string_view>

namespace shared {

// Removes white space (blank, tab, CR, LF, VT, FF) at both ends.
void TrimWhite(std::string& text);
// Removes trailing blanks only.
void TrimTrailingBlanks(std::string& text);
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string ToLower(std::string_view text);

}  // namespace shared
