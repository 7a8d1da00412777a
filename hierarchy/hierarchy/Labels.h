#pragma once
// The label scheme of project hierarchies. A node's FullNodeLabel is its
// tree's type character, two digits under the root, then a point and three
// digits per level (A05.003); its NodeLabel is the same path with points
// and plain numbers (A.5.3), padded with ".0" parts after a move. Every
// subtree statement selects by label alone, so these rules are the store's
// whole notion of where a node sits.

#include <set>
#include <string>
#include <vector>

namespace hierarchy {

inline constexpr int kProjectMaxDepth = 8;
inline constexpr int kMaxRootChildren = 99;
inline constexpr int kMaxChildren = 999;
inline constexpr int kTreeTypeCount = 35;  // "1"-"9", then "A"-"Z"

// The position of a type character: its digit value or its code minus 55
// ("A" = 10); 0 or beyond 35 for characters that are no type.
int TypePosition(char type);
// The type character of a position 1 to 35; 0 otherwise.
char TypeCharacter(int position);
// The lowest position 1 to 35 that no used type holds, as its character; 0
// when all are taken.
char LowestFreeType(const std::vector<std::string>& usedTypes);

struct SplitLabel {
  std::vector<std::string> parts;  // the dot-separated parts, type first
  int level = 0;
};
// The level is the number of parts that begin with a letter or are a number
// other than 0, minus one: A is level 0, A.5.3.0.0 level 2.
SplitLabel SplitNodeLabel(const std::string& nodeLabel);

// The NodeLabel of a FullNodeLabel: the type, then each part's number
// without leading zeros, padded with ".0" to maxDepth numbers. False (out
// untouched) when the label holds more than maxDepth numbers.
bool BuildNodeLabel(const std::string& fullNodeLabel, int maxDepth, std::string& out);

// The number of a new child under a parent of that level, from the
// NodeLabel of the parent's highest-numbered child (empty: none yet).
int NextChildNumber(const std::string& lastChildNodeLabel, int parentLevel);
// Whether a child number fits under a parent of that level.
bool ChildNumberFits(int number, int parentLevel);
// The new child's labels from its parent's.
std::string ChildNodeLabel(const std::string& parentNodeLabel, int number);
std::string ChildFullNodeLabel(const std::string& parentFullNodeLabel, int number);

// The depth of a node in the tree control: one more than the points of its
// FullNodeLabel (children of the root have depth 1).
int LabelDepth(const std::string& fullNodeLabel);

// A label written into an SQL literal (its apostrophes doubled).
std::string LabelLiteral(const std::string& label);

}  // namespace hierarchy
