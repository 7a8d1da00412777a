// Conversions of the gene field grid's values. Numbers are read and written
// in the C locale whatever the user's locale, as the stored texts are.
#include <cctype>
#include <charconv>
#include <cstdio>
#include <string>

#include "common/Shared.h"
#include "dialogs/panelry/genes/GeneDialogs.h"
#include "dialogs/panelry/core/RecordHelpers.h"

namespace panelry {
namespace {

// The number at the start of the text (blanks and a sign allowed before
// it), as a C-library conversion reads it: 0 without one.
double LeadingNumber(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  double value = 0;
  std::from_chars(text.data() + at, text.data() + text.size(), value, std::chars_format::general);
  return negative ? -value : value;
}

}  // namespace

bool FormatEValue(const std::string& text, std::string& out) {
  std::string value = records::Trimmed(text);
  if (value.empty()) {
    out.clear();
    return true;
  }
  const double number = LeadingNumber(value);
  if (number == 0 && shared::IsFloat(value, 1) != 1) return false;
  char formatted[64];
  // to_chars with a precision writes as "%.2e" does, independent of the locale.
  const auto [end, error] =
      std::to_chars(formatted, formatted + sizeof formatted - 1, number, std::chars_format::scientific, 2);
  if (error != std::errc()) return false;
  out.assign(formatted, end);
  return true;
}

bool YesNoValue(const std::string& text, std::string& out) {
  const std::string value = records::Trimmed(text);
  if (shared::_StringCompare(value, "yes", false) || shared::_StringCompare(value, "y", false)) {
    out = "Y";
    return true;
  }
  if (shared::_StringCompare(value, "no", false) || shared::_StringCompare(value, "n", false)) {
    out = "N";
    return true;
  }
  return false;
}

std::string MatchTypeName(int code) {
  switch (code) {
    case 1:
      return "Exact";
    case 2:
      return "Homologous";
    default:
      return "Null";
  }
}

}  // namespace panelry
