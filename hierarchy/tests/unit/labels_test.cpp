// The label scheme of project hierarchies and the library's start without
// its dialog library.

#include <gtest/gtest.h>

#include "hierarchy/Hierarchy.h"
#include "hierarchy/hierarchy/Labels.h"
#include "hierarchy/hierarchy/Library.h"
#include "platform/core/Exports.h"
#include "testing/Testing.h"

namespace hierarchy {
namespace {

// The label gets maxDepth numbers after the type: leading zeros go and missing levels become 0, so
// A02.003 with depth 8 ends in six zeros. A full label with more numbers than maxDepth is refused
// and leaves the output untouched.
TEST(ProjectLabels, NodeLabelsAreBuiltFromFullLabelsAndPaddedToTheDepth) {
  struct Case {
    const char* full;
    int maxDepth;
    bool ok;
    const char* nodeLabel;
  } cases[] = {
      {"A", 8, true, "A.0.0.0.0.0.0.0.0"},
      {"A02", 8, true, "A.2.0.0.0.0.0.0.0"},
      {"A02.003", 8, true, "A.2.3.0.0.0.0.0.0"},
      {"A02.003.001", 3, true, "A.2.3.1"},
      {"B99.999.010", 4, true, "B.99.999.10.0"},
      {"A01.001.001.001", 3, false, ""},
  };
  for (const Case& c : cases) {
    std::string out = "untouched";
    EXPECT_EQ(BuildNodeLabel(c.full, c.maxDepth, out), c.ok) << c.full;
    EXPECT_EQ(out, c.ok ? c.nodeLabel : "untouched") << c.full;
  }
}

TEST(ProjectLabels, TheLevelCountsTheTypeAndEveryNumberButZero) {
  struct Case {
    const char* label;
    int level;
    std::size_t parts;
  } cases[] = {
      {"A", 0, 1}, {"A.5", 1, 2}, {"A.5.3", 2, 3}, {"A.5.3.0.0", 2, 5}, {"1.12.999", 2, 3}, {"A.5.3.0.0.0.0.0.0", 2, 9},
  };
  // Padding counts as parts but not as level: A.5.3.0.0 has five parts and level 2, and a type
  // alone is level 0.
  for (const Case& c : cases) {
    const SplitLabel split = SplitNodeLabel(c.label);
    EXPECT_EQ(split.level, c.level) << c.label;
    EXPECT_EQ(split.parts.size(), c.parts) << c.label;
  }
}

TEST(ProjectLabels, ChildLabelsFollowTheParentAndTheLastSibling) {
  struct Case {
    const char* parentNode;
    const char* parentFull;
    const char* lastSibling;  // NodeLabel of the highest-numbered child
    int next;
    bool fits;
    const char* nodeLabel;
    const char* fullLabel;
  } cases[] = {
      {"A", "A", "", 1, true, "A.1", "A01"},
      {"A", "A", "A.7", 8, true, "A.8", "A08"},
      {"A", "A", "A.98", 99, true, "A.99", "A99"},
      {"A", "A", "A.99", 100, false, "", ""},
      {"A.5", "A05", "A.5.12", 13, true, "A.5.13", "A05.013"},
      {"A.5", "A05", "A.5.999", 1000, false, "", ""},
      // A moved parent carries padding; the child keeps only the numbers.
      {"A.5.3.0.0.0.0.0.0", "A05.003", "A.5.3.2.0.0.0.0.0", 3, true, "A.5.3.3", "A05.003.003"},
  };
  for (const Case& c : cases) {
    // The parent's level picks both the number to raise in the sibling's label and the limit: 99
    // under the root, 999 below it. So 100 is refused under A, while 13 under A.5 becomes A05.013.
    const int level = SplitNodeLabel(c.parentNode).level;
    const int next = NextChildNumber(c.lastSibling, level);
    EXPECT_EQ(next, c.next) << c.parentFull;
    EXPECT_EQ(ChildNumberFits(next, level), c.fits) << c.parentFull;
    // A number over the limit has no label, so the label functions are not called for it.
    if (!c.fits) continue;
    EXPECT_EQ(ChildNodeLabel(c.parentNode, next), c.nodeLabel);
    EXPECT_EQ(ChildFullNodeLabel(c.parentFull, next), c.fullLabel);
  }
}

TEST(ProjectLabels, TreeTypesRunFromOneToZ) {
  // Types are handed out in the order 1 to 9, then A to Z, 35 in all. The lowest gap is filled
  // first: with A and C taken, B comes next. When all are in use the answer is the character code
  // 0, not the digit '0'.
  EXPECT_EQ(LowestFreeType({}), '1');
  std::vector<std::string> used;
  for (int p = 1; p <= 9; ++p) used.push_back(std::string(1, TypeCharacter(p)));
  EXPECT_EQ(LowestFreeType(used), 'A');
  used.push_back("A");
  used.push_back("C");
  EXPECT_EQ(LowestFreeType(used), 'B');
  // Adds every type again on top of those already listed, so repeated entries must not disturb the
  // search.
  for (int p = 1; p <= kTreeTypeCount; ++p) used.push_back(std::string(1, TypeCharacter(p)));
  EXPECT_EQ(LowestFreeType(used), 0);
  // Characters that are no type are passed over.
  EXPECT_EQ(LowestFreeType({"0", "_", "a"}), '1');
  EXPECT_EQ(TypePosition('Z'), 35);
  EXPECT_EQ(TypeCharacter(36), 0);
}

TEST(ProjectLabels, DepthAndLiterals) {
  EXPECT_EQ(LabelDepth("A05"), 1);
  EXPECT_EQ(LabelDepth("A05.003.012"), 3);
  // The quote is doubled so that the label can stand inside an SQL string literal.
  EXPECT_EQ(LabelLiteral("A'05"), "A''05");
}

TEST(ProjectLibrary, WithoutTheDialogLibraryNoWindowOpens) {
  // The module name is a setting that outlasts the call, so each library test sets the one it
  // needs before anything starts the library.
  SetDialogLibraryModule("NoSuchDialogLibrary");
  // Nothing is kept of a failed start: every entry call tries again.
  for (long mode : {0L, 1L, 2L}) {
    arrabel::testing::BoxScript boxes;
    boxes.Expect("Unable to Load module: PANELRY.DLL.");
    long tree = 41;
    EXPECT_EQ(ObjectTreeDialog(mode, &tree), 0);
    // On a failed start the caller's value stays as it was; 41 is there to show that.
    EXPECT_EQ(tree, 41);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "Arrabel");
  }
}

// A dialog library with only one of the three dialogs of the project
// window, which no build of the real one is.
int PlatesOnly(const char*, QWidget*) {
  return 1;
}

TEST(ProjectLibrary, EachMissingObjectDialogIsReportedOnceAtTheStart) {
  platform::RegisterExport("HierarchyUnitPanelry", "PlatesDialog", platform::AsExport(&PlatesOnly));
  arrabel::testing::BoxScript boxes;
  boxes.Expect("Unable to Load module: PANELRY.DLL.").Expect("Unable to Load module: PANELRY.DLL.");
  SetDialogLibraryModule("HierarchyUnitPanelry");
  // Missing dialogs do not make the start fail. The two that are absent give one box each, and the
  // second start adds none, so the count stays at 2.
  EXPECT_TRUE(StartLibrary());
  EXPECT_TRUE(StartLibrary());
  EXPECT_EQ(boxes.Shown().size(), 2u);
  EXPECT_NE(Bound().platesDialog, nullptr);
  // A missing dialog leaves its pointer null, so it has to be tested before it is called.
  EXPECT_EQ(Bound().kivDialog, nullptr);
  EXPECT_EQ(GenerateNodeBarcode("05", 12, "9"), "");
}

}  // namespace
}  // namespace hierarchy
