#pragma once
// The few number and date patterns that the printouts write ("+##.0;-##.0;?",
// "####0", "##0.0", "##0", "mm/dd/yyyy"), with the rules of the pattern
// language the reports were designed with: up to three sections (positive,
// negative, zero), '0' a required digit, '#' an optional one, other
// characters literal, halves rounded away from zero. Always the C numeric
// locale, whatever the user's.
#include <string>
#include <string_view>

namespace tessaly {

std::string FormatNumber(double value, std::string_view pattern);
// Today's date as "mm/dd/yyyy".
std::string FormatToday();

}  // namespace tessaly
