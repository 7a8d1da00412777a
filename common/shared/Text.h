#pragma once
// Private text helpers of Shared and Ledgerin.

#include <string>
#include <string_view>

#include "common/SharedText.h"

namespace shared {

// Removes trailing blanks only.
void TrimTrailingBlanks(std::string& text);
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string ToLower(std::string_view text);

}  // namespace shared
