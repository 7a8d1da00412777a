/*
 * Turns a number into report text by a small pattern language, and today's date into a fixed form.
 * FormatNumber cuts the pattern at its semicolons, picks a section by the sign of the value and
 * passes on a magnitude that is not negative. The sign in the output therefore comes from the
 * section's own literal text or from a prefixed minus.
 */
#include "mainprogram/ReportFormat.h"

#include <QDate>
#include <charconv>
#include <cmath>
#include <vector>

namespace tessaly {
namespace {

// An empty pattern still gives one empty section, so FormatNumber can read sections[0] without a
// check.
std::vector<std::string_view> Sections(std::string_view pattern) {
  std::vector<std::string_view> sections;
  size_t start = 0;
  for (;;) {
    const size_t end = pattern.find(';', start);
    sections.push_back(pattern.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return sections;
}

bool IsDigitPlace(char c) {
  return c == '0' || c == '#';
}

// One section applied to a value that is not negative: the literal text
// before and after the digit places stays where it stands.
std::string FormatSection(double value, std::string_view section) {
  const size_t first = section.find_first_of("0#.");
  if (first == std::string_view::npos) return std::string(section);
  size_t last = first;
  for (size_t i = first; i < section.size(); ++i)
    if (IsDigitPlace(section[i]) || section[i] == '.') last = i;
  const std::string_view places = section.substr(first, last - first + 1);
  const size_t point = places.find('.');
  const std::string_view whole = places.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : places.substr(point + 1);
  int minWhole = 0, decimals = 0, minDecimals = 0;
  for (char c : whole) minWhole += c == '0';
  for (char c : fraction) {
    decimals += IsDigitPlace(c);
    // The last '0' makes every decimal before it required: ".0#" gives decimals 2 and minDecimals
    // 1, ".#0" gives 2 and 2.
    if (c == '0') minDecimals = decimals;
  }
  const double scale = std::pow(10.0, decimals);
  // Halves are lifted before to_chars, which would round an exact tie to even: 2.5 without
  // decimals becomes floor(3.0) = 3, not 2.
  const double rounded = std::floor(value * scale + 0.5) / scale;
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, decimals).ptr;
  std::string digits(buffer, end);
  std::string wholeDigits = digits.substr(0, digits.find('.'));
  std::string fractionDigits = decimals > 0 ? digits.substr(digits.find('.') + 1) : std::string();
  // A whole part of only '#' shows no zero: 0.5 under "##.0" prints ".5".
  if (wholeDigits == "0" && minWhole == 0) wholeDigits.clear();
  while (static_cast<int>(wholeDigits.size()) < minWhole) wholeDigits.insert(0, "0");
  while (static_cast<int>(fractionDigits.size()) > minDecimals && fractionDigits.back() == '0')
    fractionDigits.pop_back();
  std::string out(section.substr(0, first));
  out += wholeDigits;
  if (point != std::string_view::npos && (!fractionDigits.empty() || minDecimals > 0)) out += "." + fractionDigits;
  out += section.substr(last + 1);
  return out;
}

}  // namespace

std::string FormatNumber(double value, std::string_view pattern) {
  const std::vector<std::string_view> sections = Sections(pattern);
  // The test sees the unrounded value, so 0.04 under "+##.0;-##.0;?" takes the first section and
  // prints "+.0", not "?".
  if (value == 0 && sections.size() >= 3) return FormatSection(0, sections[2]);
  if (value < 0) {
    if (sections.size() >= 2) return FormatSection(-value, sections[1]);
    return "-" + FormatSection(-value, sections[0]);
  }
  return FormatSection(value, sections[0]);
}

std::string FormatToday() {
  return QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy")).toStdString();
}

}  // namespace tessaly
