/*
 * Turns the full form of a tree label into its node form and works out the labels and numbers of
 * new children. The full form joins type character and first number and pads with zeros (A01.002);
 * the node form separates every part and fills unused levels with 0 (A.1.2.0). No function keeps
 * state, so a caller carries the level from SplitNodeLabel to NextChildNumber and ChildNumberFits
 * itself.
 */
#include "hierarchy/hierarchy/Labels.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace hierarchy {
namespace {

bool IsDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Empty parts are kept, so "1..2" gives three parts and an empty text gives one.
std::vector<std::string> SplitAtPoints(const std::string& text) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (true) {
    const auto point = text.find('.', start);
    parts.push_back(text.substr(start, point == std::string::npos ? std::string::npos : point - start));
    if (point == std::string::npos) break;
    start = point + 1;
  }
  return parts;
}

}  // namespace

int TypePosition(char type) {
  const unsigned char c = static_cast<unsigned char>(type);
  if (c >= '0' && c <= '9') return c - '0';
  // Letters follow the digits: 'A' is 65, which gives 10.
  return c - 55;
}

char TypeCharacter(int position) {
  if (position >= 1 && position <= 9) return static_cast<char>('0' + position);
  if (position >= 10 && position <= kTreeTypeCount) return static_cast<char>('A' + position - 10);
  return 0;
}

// Only the first character of each entry counts. With "1", "2" and "A" in use the result is '3'; 0
// means that no type is free.
char LowestFreeType(const std::vector<std::string>& usedTypes) {
  std::set<int> used;
  for (const std::string& type : usedTypes)
    if (!type.empty()) used.insert(TypePosition(type[0]));
  for (int position = 1; position <= kTreeTypeCount; ++position)
    if (!used.count(position)) return TypeCharacter(position);
  return 0;
}

SplitLabel SplitNodeLabel(const std::string& nodeLabel) {
  SplitLabel split;
  split.parts = SplitAtPoints(nodeLabel);
  int counted = 0;
  for (const std::string& part : split.parts) {
    if (part.empty()) continue;
    if (std::isalpha(static_cast<unsigned char>(part[0])) || (IsDigits(part) && std::atoi(part.c_str()) != 0))
      ++counted;
  }
  // The type character counts as a part, so A.0.0 is level 0 and A.1.2.0 is level 2.
  split.level = counted - 1;
  return split;
}

// With maxDepth 3, "A01.002" becomes "A.1.2.0". On false, out is left untouched.
bool BuildNodeLabel(const std::string& fullNodeLabel, int maxDepth, std::string& out) {
  if (fullNodeLabel.empty()) return false;
  std::string label(1, fullNodeLabel[0]);
  int numbers = 0;
  if (fullNodeLabel.size() > 1) {
    for (const std::string& part : SplitAtPoints(fullNodeLabel.substr(1))) {
      label += "." + std::to_string(std::atoi(part.c_str()));
      ++numbers;
    }
  }
  if (numbers > maxDepth) return false;
  for (; numbers < maxDepth; ++numbers) label += ".0";
  out = label;
  return true;
}

int NextChildNumber(const std::string& lastChildNodeLabel, int parentLevel) {
  if (lastChildNodeLabel.empty()) return 1;
  const SplitLabel split = SplitNodeLabel(lastChildNodeLabel);
  // Part 0 is the type, so a child's number sits one past its parent's level: under level 1,
  // A.1.2.0 gives 2 + 1 = 3.
  const std::size_t index = static_cast<std::size_t>(parentLevel) + 1;
  if (index >= split.parts.size()) return 1;
  return std::atoi(split.parts[index].c_str()) + 1;
}

bool ChildNumberFits(int number, int parentLevel) {
  return number <= (parentLevel == 0 ? kMaxRootChildren : kMaxChildren);
}

// The parent's filler zeros are dropped and none are added: A.1.0.0 with 4 gives A.1.4.
std::string ChildNodeLabel(const std::string& parentNodeLabel, int number) {
  const SplitLabel split = SplitNodeLabel(parentNodeLabel);
  std::string label;
  for (int i = 0; i <= split.level && i < static_cast<int>(split.parts.size()); ++i) {
    if (i) label += ".";
    label += split.parts[static_cast<std::size_t>(i)];
  }
  return label + "." + std::to_string(number);
}

// "A" with 1 gives "A01", and "A01" with 2 gives "A01.002". The widths are minimums, so a larger
// number would lengthen the label.
std::string ChildFullNodeLabel(const std::string& parentFullNodeLabel, int number) {
  char digits[16];
  if (parentFullNodeLabel.size() == 1)
    std::snprintf(digits, sizeof digits, "%02d", number);
  else
    std::snprintf(digits, sizeof digits, ".%03d", number);
  return parentFullNodeLabel + digits;
}

// "A" and "A01" both give 1, as only points are counted.
int LabelDepth(const std::string& fullNodeLabel) {
  int points = 0;
  for (char c : fullNodeLabel)
    if (c == '.') ++points;
  return points + 1;
}

// Doubles apostrophes for use inside an SQL literal; the enclosing quotes are the caller's part.
std::string LabelLiteral(const std::string& label) {
  std::string out;
  for (char c : label) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

}  // namespace hierarchy
