// The label rules of gene hierarchies: splitting a NodeLabel into its parts
// and depth, and the labels and numbers of a new child.

#include <gtest/gtest.h>

#include "hierarchy/hierarchy/GeneStore.h"

namespace hierarchy {
namespace {

TEST(GeneLabels, SplittingGivesThePartsAndTheDepth) {
  struct Case {
    const char* label;
    std::vector<std::string> parts;
    int depth;
  } cases[] = {
      {"3", {"3"}, 0},
      {"3.1.5.0.0", {"3", "1", "5", "0", "0"}, 2},
      {"3.1.0.0.0", {"3", "1", "0", "0", "0"}, 1},
      {"3..2", {"3", "2"}, 1},
      {"G.2.0", {"G", "2", "0"}, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> parts;
    int depth = -9;
    EXPECT_EQ(SplitNodeLabel(c.label, parts, depth), 1) << c.label;
    EXPECT_EQ(parts, c.parts) << c.label;
    EXPECT_EQ(depth, c.depth) << c.label;
  }
  // An empty label returns 0 and leaves both outputs as they were, which the preset values show.
  std::vector<std::string> parts{"kept"};
  int depth = 7;
  EXPECT_EQ(SplitNodeLabel("", parts, depth), 0);
  EXPECT_EQ(parts, std::vector<std::string>{"kept"});
  EXPECT_EQ(depth, 7);
}

TEST(GeneLabels, ChildrenOfTheRootAndBelowIt) {
  std::vector<std::string> root{"3"};
  // The new number takes the place just below the parent's depth, and zeros fill the label up to
  // four numbers. The full label adds two digits without a dot under the root and a dot with three
  // digits further down.
  EXPECT_EQ(GeneChildNodeLabel(root, 0, 4, 1), "3.1.0.0.0");
  EXPECT_EQ(GeneChildFullNodeLabel("3", 0, 1), "301");
  std::vector<std::string> first{"3", "1", "0", "0", "0"};
  EXPECT_EQ(GeneChildNodeLabel(first, 1, 4, 1), "3.1.1.0.0");
  EXPECT_EQ(GeneChildFullNodeLabel("301", 1, 1), "301.001");
  std::vector<std::string> third{"3", "1", "1", "12", "0"};
  EXPECT_EQ(GeneChildNodeLabel(third, 3, 4, 999), "3.1.1.12.999");
  EXPECT_EQ(GeneChildFullNodeLabel("301.001.012", 3, 999), "301.001.012.999");
}

TEST(GeneLabels, ANewNumberFollowsTheHighestSiblingAndStaysWithinItsLimit) {
  EXPECT_EQ(GeneChildNumber(""), 1);
  // The last number that is not zero is raised by one, so 3.1.5.0.0 gives 6, and no sibling gives
  // 1. The limit is 99 under the root and 999 below it.
  EXPECT_EQ(GeneChildNumber("3.5.0.0.0"), 6);
  EXPECT_EQ(GeneChildNumber("3.1.5.0.0"), 6);
  EXPECT_EQ(GeneChildNumber("3.1.2.999.0"), 1000);
  EXPECT_TRUE(GeneChildNumberFits(99, 0));
  EXPECT_FALSE(GeneChildNumberFits(100, 0));
  EXPECT_TRUE(GeneChildNumberFits(999, 2));
  EXPECT_FALSE(GeneChildNumberFits(1000, 1));
}

}  // namespace
}  // namespace hierarchy
