// The gene tree store against the server: types of new trees, labels and
// limits of new nodes, deletion with everything below, the subtree ids,
// the gene save and the stamp step when another user's change came first.

#include "GeneFixture.h"
#include "common/Ledgerin.h"
#include "testing/Testing.h"

namespace hierarchy::test {
namespace {

using arrabel::testing::BoxScript;

using GeneStoreTest = GeneTest;

std::string Id(int id) {
  return std::to_string(id);
}

TEST_F(GeneStoreTest, NewTreesTakeTheLowestFreeTypeAndATenthIsRefused) {
  SGeneTree tree;
  // The spaces and the apostrophe check two things at once: the stored name is trimmed and quoted
  // properly, while the record passed in keeps the name as typed.
  const int first = CreateGeneTree("  O'Neil's genes ", tree);
  ASSERT_GT(first, 0);
  EXPECT_EQ(tree.Type, "1");
  EXPECT_EQ(tree.MaxDepth, 4);
  EXPECT_EQ(tree.Name, "  O'Neil's genes ");
  EXPECT_EQ(Sql("SELECT Type || '|' || Name || '|' || MaxDepth FROM cust01.tblGeneTree WHERE NumericId = " + Id(first)),
            "1|O'Neil's genes|4");
  EXPECT_EQ(Number("SELECT count(*) FROM cust01.tblGeneTreeStats WHERE NumericID = " + Id(first)), 1);
  // A read-only tree's type is taken as well.
  AddGeneTree(-3, "3", "Supplied");
  // Seven creations around the supplied type 3 take 2, 4, 5, 6, 7, 8 and 9, which together with 1
  // and 3 uses up all nine types.
  for (int i = 2; i <= 8; ++i) ASSERT_GT(CreateGeneTree("Tree " + Id(i), tree), 0);
  EXPECT_EQ(Sql("SELECT string_agg(Type::text, '' ORDER BY Type) FROM cust01.tblGeneTree"), "123456789");
  // Read just before the refused call, to show that a refusal does not use up a number.
  const long counter = Number("SELECT NumGeneTrees FROM cust01.tblMaxValues");
  EXPECT_EQ(CreateGeneTree("Tenth", tree), -1);
  EXPECT_EQ(Number("SELECT count(*) FROM cust01.tblGeneTree"), 9);
  EXPECT_EQ(Number("SELECT NumGeneTrees FROM cust01.tblMaxValues"), counter);

  // The store chose this tree's id, so it is looked up by type. Deleting it leaves 4 as the only
  // free type, which the next tree must take; the supplied tree with its negative id cannot be
  // deleted.
  const int four = static_cast<int>(Number("SELECT NumericId FROM cust01.tblGeneTree WHERE Type = '4'"));
  EXPECT_EQ(DeleteGeneTree(four), 1);
  EXPECT_EQ(DeleteGeneTree(-3), -1);
  ASSERT_GT(CreateGeneTree("Again", tree), 0);
  EXPECT_EQ(tree.Type, "4");
}

// The limits go by label number, not by how many children exist: 302 has a single child, 302.999,
// and still refuses another. Below a root the last number is 99, deeper down it is 999. Gaps are
// not filled either: after 001, 002 and 005 comes 006.
TEST_F(GeneStoreTest, ChildLabelsAndTheirLimits) {
  AddGeneTree(3, "3", "Three");
  AddGeneNode(501, 3, "301", "one");
  AddGeneNode(502, 3, "302", "two");
  AddGeneNode(505, 3, "305", "five");
  AddGeneNode(511, 3, "301.001", "a");
  AddGeneNode(512, 3, "301.002", "b");
  AddGeneNode(515, 3, "301.005", "e");
  AddGeneNode(599, 3, "302.999", "last");
  AddGeneNode(540, 3, "303", "with genes");
  AddNodeGenes(540, {1});
  // Four parts after the type fill the whole label, "3.4.1.1.1", so no place is left for a child's
  // number.
  AddGeneNode(544, 3, "304.001.001.001", "depth 4");
  AddGeneTree(5, "5", "Full");
  AddGeneNode(699, 5, "599", "ninety-nine");
  AddGeneTree(6, "6", "Empty");
  AddGeneTree(-7, "7", "Supplied");

  struct Case {
    const char* what;
    SGeneTreeNode parent;
    int result;
    const char* fullLabel;
    const char* nodeLabel;
  } cases[] = {
      {"the first child of a root", GeneRootOf(6), 1, "601", "6.1.0.0.0"},
      {"its first child", {}, 1, "601.001", "6.1.1.0.0"},
      {"after 1, 2 and 5 under the root", GeneRootOf(3), 1, "306", "3.6.0.0.0"},
      {"after 1, 2 and 5 under 301", GeneNode(501), 1, "301.006", "3.1.6.0.0"},
      {"the 100th child of a root", GeneRootOf(5), -2, "", ""},
      {"the 1000th child of 302", GeneNode(502), -2, "", ""},
      {"a child at depth 5", GeneNode(544), -2, "", ""},
      {"a child of a node with genes", GeneNode(540), -1, "", ""},
      {"a child in a read-only tree", GeneRootOf(-7), -1, "", ""},
  };
  // Holds the node created last. The case with an empty parent uses it, so that case must stay
  // directly behind the one that creates 601.
  SGeneTreeNode made;
  for (Case& c : cases) {
    if (c.parent.TreeID == 0) c.parent = made;
    const long counter = Number("SELECT NumGeneTreeNodes FROM cust01.tblMaxValues");
    // Read again for each case, because a successful creation moves the tree's stamp and an older
    // one would run into a conflict.
    SGeneTree tree = GeneTreeOf(c.parent.TreeID);
    SGeneTreeNode child;
    child.Description = "<Untitled>";
    const int id = CreateNode(c.parent, child, tree.Timestamp);
    // -2 stands for a label limit reached, -1 for a parent that may not take children at all. In
    // both cases the node counter must stay where it was.
    if (c.result != 1) {
      EXPECT_EQ(id, c.result) << c.what;
      EXPECT_EQ(Number("SELECT NumGeneTreeNodes FROM cust01.tblMaxValues"), counter) << c.what;
      continue;
    }
    ASSERT_GT(id, 0) << c.what;
    EXPECT_EQ(child.FullNodeLabel, c.fullLabel) << c.what;
    EXPECT_EQ(child.NodeLabel, c.nodeLabel) << c.what;
    // The checks above look at the record handed back; this one looks at the stored row, which
    // must agree with it.
    EXPECT_EQ(Sql("SELECT NodeLabel || '|' || FullNodeLabel || '|' || Description || '|' || TreeID FROM "
                  "cust01.tblGeneTreeNode WHERE NumericId = " +
                  Id(id)),
              std::string(c.nodeLabel) + "|" + c.fullLabel + "|<Untitled>|" + Id(c.parent.TreeID))
        << c.what;
    EXPECT_EQ(Number("SELECT count(*) FROM cust01.tblGeneTreeNodeStats WHERE NumericID = " + Id(id)), 1);
    made = child;
  }
}

TEST_F(GeneStoreTest, DeletingANodeTakesItsSubtreeWithGenesAndStampsUnlessReadOnlyNodesLieBelow) {
  AddGeneTree(2, "2", "Two");
  AddGeneNode(201, 2, "201", "keep");
  AddGeneNode(210, 2, "210", "goes");
  AddGeneNode(211, 2, "210.001", "below");
  AddGeneNode(212, 2, "210.001.001", "further");
  AddGeneNode(220, 2, "220", "holds a read-only node");
  AddGeneNode(-221, 2, "220.001", "read-only");
  AddNodeGenes(201, {1});
  AddNodeGenes(212, {2, 3});
  SGeneTree tree = GeneTreeOf(2);
  // A read-only node, known by its negative id, gives -1; an editable node with one below it gives
  // -2. Neither refusal spoils the stamp, as the next delete uses the same one.
  EXPECT_EQ(DeletePFNode(GeneNode(-221), tree.Timestamp), -1);
  EXPECT_EQ(DeletePFNode(GeneNode(220), tree.Timestamp), -2);
  ASSERT_EQ(DeletePFNode(GeneNode(210), tree.Timestamp), 1);
  // 211 and 212 go with 210, while 220 and its read-only child stay. Genes 2 and 3 hung on 212,
  // two levels down, so only the entry of 201 is left.
  EXPECT_EQ(Sql("SELECT string_agg(NumericId::text, ',' ORDER BY NumericId) FROM cust01.tblGeneTreeNode"),
            "-221,201,220");
  EXPECT_EQ(Sql("SELECT string_agg(NodeId || ':' || GeneId, ',') FROM cust01.tblGeneTreeNodeDtls"), "201:1");
  EXPECT_EQ(Number("SELECT count(*) FROM cust01.tblGeneTreeNodeStats WHERE NumericID IN (210, 211, 212)"), 0);
  // The tree's stamp advanced: a second delete with it goes through.
  EXPECT_EQ(DeletePFNode(GeneNode(201), tree.Timestamp), 1);
}

TEST_F(GeneStoreTest, SubtreeIdsChildCountsAndRenaming) {
  AddGeneTree(4, "4", "Four");
  // A starting text that must be overwritten: a root without nodes gives "NULL", which in an SQL
  // IN list is valid and matches no row, where an empty list would be a syntax error.
  std::string ids = "unchanged";
  ASSERT_EQ(SubtreeNodeIds(GeneRootOf(4), ids), 1);
  EXPECT_EQ(ids, "NULL");
  AddGeneNode(401, 4, "401", "top");
  AddGeneNode(402, 4, "401.001", "child");
  AddGeneTree(1, "1", "Other");
  // Lies in another tree and must not turn up among the ids of tree 4.
  AddGeneNode(410, 1, "101", "elsewhere");
  ASSERT_EQ(SubtreeNodeIds(GeneRootOf(4), ids), 1);
  // The order of the ids is not fixed, so both are accepted.
  EXPECT_TRUE(ids == "401,402" || ids == "402,401") << ids;
  ASSERT_EQ(SubtreeNodeIds(GeneNode(402), ids), 1);
  EXPECT_EQ(ids, "402");
  EXPECT_EQ(CountChildNodes(GeneNode(401)), 0);
  EXPECT_EQ(CountChildNodes(GeneNode(402)), 1);

  SGeneTree tree = GeneTreeOf(4);
  SGeneTreeNode node = GeneNode(402);
  // Outer spaces are trimmed on saving and the apostrophe must survive.
  node.Description = " Bob's node ";
  ASSERT_EQ(UpdateNode(node, tree.Timestamp), 1);
  EXPECT_EQ(Sql("SELECT Description FROM cust01.tblGeneTreeNode WHERE NumericId = 402"), "Bob's node");
}

TEST_F(GeneStoreTest, AConflictEndingInRefreshChangesNoRowCounterOrStamp) {
  AddGeneTree(3, "3", "Three");
  AddGeneNode(301, 3, "301", "one");
  // Both copies carry the same stamp. The creation through "theirs" moves the stored one on, which
  // leaves "mine" out of date for the rest of the test.
  SGeneTree mine = GeneTreeOf(3);
  SGeneTree theirs = GeneTreeOf(3);
  SGeneTreeNode other;
  other.Description = "theirs";
  ASSERT_GT(CreateNode(GeneRootOf(3), other, theirs.Timestamp), 0);

  // Row count, counter and stamp time in one string, so a single comparison afterwards shows that
  // none of them moved.
  const std::string before =
      Sql("SELECT (SELECT count(*) FROM cust01.tblGeneTreeNode) || '|' || (SELECT NumGeneTreeNodes FROM "
          "cust01.tblMaxValues) || '|' || (SELECT UpdatedTime FROM cust01.tblGeneTreeStats WHERE NumericID = 3)");
  {
    // One answer for each of the three calls below. Refresh leaves the stamp in "mine" as it was,
    // which is why every call meets the conflict anew. Creating reports this as -3, renaming and
    // deleting as -202.
    StampAnswers answers(
        {ledgerin::StampDialog::Refresh, ledgerin::StampDialog::Refresh, ledgerin::StampDialog::Refresh});
    SGeneTreeNode child;
    child.Description = "mine";
    EXPECT_EQ(CreateNode(GeneRootOf(3), child, mine.Timestamp), -3);
    SGeneTreeNode renamed = GeneNode(301);
    renamed.Description = "renamed";
    EXPECT_EQ(UpdateNode(renamed, mine.Timestamp), -202);
    EXPECT_EQ(DeletePFNode(GeneNode(301), mine.Timestamp), -202);
    EXPECT_EQ(answers.kinds.size(), 3u);
  }
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM cust01.tblGeneTreeNode) || '|' || (SELECT NumGeneTreeNodes FROM "
                "cust01.tblMaxValues) || '|' || (SELECT UpdatedTime FROM cust01.tblGeneTreeStats WHERE NumericID = 3)"),
            before);
  EXPECT_EQ(Sql("SELECT Description FROM cust01.tblGeneTreeNode WHERE NumericId = 301"), "one");
  // Overwrite is not on offer: the window's button is disabled, Refresh is
  // all a user can press, and the tree read again takes the node.
  {
    StampAnswers answers({ledgerin::StampDialog::Refresh});
    SGeneTreeNode child;
    child.Description = "mine";
    EXPECT_EQ(CreateNode(GeneRootOf(3), child, mine.Timestamp), -3);
    EXPECT_EQ(answers.overwriteOffered, std::vector<bool>{false});
  }
  // Only a fresh read brings the current stamp. The other user's node has taken 302, so this one
  // becomes 303.
  mine = GeneTreeOf(3);
  SGeneTreeNode child;
  child.Description = "mine";
  EXPECT_EQ(CreateNode(GeneRootOf(3), child, mine.Timestamp) > 0, true);
  EXPECT_EQ(child.FullNodeLabel, "303");
}

TEST_F(GeneStoreTest, SavingGenesReplacesTheNodesListUnderItsStamp) {
  AddGeneTree(3, "3", "Three");
  AddGeneNode(301, 3, "301", "one");
  AddNodeGenes(301, {1, 2});
  SGeneTreeNode node = GeneNode(301);
  ASSERT_EQ(SaveNodeGenes(node, {3, 4, 5}), 1);
  EXPECT_EQ(NodeGenes(301), "3,4,5");

  // Two copies with the same stamp; saving through "other" makes "stale" out of date.
  SGeneTreeNode stale = GeneNode(301);
  SGeneTreeNode other = GeneNode(301);
  ASSERT_EQ(SaveNodeGenes(other, {6}), 1);
  {
    StampAnswers answers({ledgerin::StampDialog::Refresh});
    // Refresh drops the list {7} and keeps the other user's {6}.
    EXPECT_EQ(SaveNodeGenes(stale, {7}), -202);
  }
  EXPECT_EQ(NodeGenes(301), "6");
  // The record holds the stored stamp now, so the next save goes through.
  EXPECT_EQ(SaveNodeGenes(stale, {}), 1);
  EXPECT_EQ(NodeGenes(301), "");

  // Read before the other save, so its stamp is old by the time it is used. Unlike the tree's
  // stamp above, a node's gene list can be overwritten: 8 is replaced by 1 and 9, not merged with
  // them.
  SGeneTreeNode overwrite = GeneNode(301);
  other = GeneNode(301);
  ASSERT_EQ(SaveNodeGenes(other, {8}), 1);
  {
    StampAnswers answers({ledgerin::StampDialog::Overwrite});
    EXPECT_EQ(SaveNodeGenes(overwrite, {1, 9}), 1);
  }
  EXPECT_EQ(NodeGenes(301), "1,9");

  // A gene the table refuses fails the save whole and keeps what was stored.
  BoxScript boxes;
  boxes.Expect("TreeDlg::ControlsToDB() : ");
  SGeneTreeNode current = GeneNode(301);
  // The repeated gene 2 makes the save fail with -201, as distinct from -202 for a conflict. The
  // old list must still be there, although a save replaces the whole list.
  EXPECT_EQ(SaveNodeGenes(current, {2, 2}), -201);
  EXPECT_EQ(NodeGenes(301), "1,9");
}

// Trees and nodes are added out of order on purpose of the check: the matches must come in the
// order of their labels 101, 102, 201 and 501, not in that of insertion.
TEST_F(GeneStoreTest, FindingAGenesNodesAcrossHierarchies) {
  AddGeneTree(2, "2", "Two");
  AddGeneTree(1, "1", "One");
  AddGeneTree(-5, "5", "Supplied");
  AddGeneNode(120, 1, "102", "one b");
  AddGeneNode(110, 1, "101", "one a");
  AddGeneNode(210, 2, "201", "two");
  AddGeneNode(-510, -5, "501", "supplied");
  AddNodeGenes(110, {4});
  AddNodeGenes(120, {4});
  AddNodeGenes(210, {4});
  // A supplied node's gene is stored in other tables, by way of a sequence hit, and the search has
  // to cover those too.
  AddReadOnlyGene(-510, 4);
  std::vector<SGeneMatch> matches;
  // Tree id 0 searches all hierarchies; any other id, negative ones included, limits the search to
  // that tree.
  ASSERT_EQ(FindGeneNodes(4, 0, matches), 4);
  EXPECT_EQ(matches[0].nodeId, 110);
  EXPECT_EQ(matches[1].nodeId, 120);
  EXPECT_EQ(matches[2].nodeId, 210);
  EXPECT_EQ(matches[2].treeId, 2);
  EXPECT_EQ(matches[3].nodeId, -510);
  // The vector still holds the four earlier matches. The first entry now belongs to tree 2, so the
  // call replaces the contents and does not append.
  ASSERT_EQ(FindGeneNodes(4, 2, matches), 1);
  EXPECT_EQ(matches[0].treeId, 2);
  ASSERT_EQ(FindGeneNodes(4, -5, matches), 1);
  EXPECT_EQ(matches[0].nodeId, -510);
  // A gene that no node holds gives 0, not an error code.
  EXPECT_EQ(FindGeneNodes(3, 0, matches), 0);
}

}  // namespace
}  // namespace hierarchy::test
