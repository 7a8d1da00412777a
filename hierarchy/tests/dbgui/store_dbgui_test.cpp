// The project tree store against the server: types and labels of new trees
// and nodes, deletion with everything below, moves, member saves and the
// stamp step when another user's change came first.

#include "ProjectFixture.h"
#include "common/Ledgerin.h"
#include "hierarchy/hierarchy/GroupDialogs.h"
#include "testing/Testing.h"

namespace hierarchy::test {
namespace {

using arrabel::testing::BoxScript;

using StoreTest = ProjectTest;

// Types are handed out in the order 1 to 9, then A to Z, so a customer database holds at most 35
// trees. The test fills them in that order and puts one tree in by hand to show that the choice
// looks at the stored rows and not at a count.
TEST_F(StoreTest, NewTreesTakeTheLowestTypeThatNoTreeHoldsAndFailWhenAllAreTaken) {
  const int first = CreateTree("First");
  ASSERT_GT(first, 0);
  EXPECT_EQ(Sql("SELECT Type || '|' || MaxDepth FROM cust01.tblObjectTree WHERE NumericID = " + std::to_string(first)),
            "1|8");
  // The creator, user 7, and user 1 each get a privilege row of level 3 with the new tree.
  EXPECT_EQ(Sql("SELECT UserID || ':' || Privilege FROM cust01.tblProjectPrivilege ORDER BY UserID"), "1:3\n7:3");
  EXPECT_EQ(Number("SELECT count(*) FROM cust01.tblObjectTreeStats WHERE NumericID = " + std::to_string(first)), 1);
  // These eight trees take the types 2 to 9, which leaves A as the lowest free type for the tenth.
  for (int i = 2; i <= 9; ++i) ASSERT_GT(CreateTree("Tree " + std::to_string(i)), 0);
  const int tenth = CreateTree("Tenth");
  EXPECT_EQ(Sql("SELECT Type FROM cust01.tblObjectTree WHERE NumericID = " + std::to_string(tenth)), "A");
  ASSERT_GT(CreateTree("Eleventh"), 0);
  // A read-only tree's type is taken too.
  AddTree(-5, "C", "Read-only");
  // B went to the eleventh tree and C is held by tree -5, so D is next. The apostrophe in the name
  // must reach the table unchanged, although it is also the quote character of SQL.
  const int twelfth = CreateTree("O'Brien's");
  EXPECT_EQ(Sql("SELECT Type || '|' || Name FROM cust01.tblObjectTree WHERE NumericID = " + std::to_string(twelfth)),
            "D|O'Brien's");
  // D is the 13th type in the order, so the passes 14 to 35 create 22 trees and use up E to Z.
  for (int p = 14; p <= 35; ++p) ASSERT_GT(CreateTree("More"), 0);
  const long trees = Number("SELECT count(*) FROM cust01.tblObjectTree");
  const long counter = Number("SELECT NumObjectTrees FROM cust01.tblMaxValues");
  EXPECT_EQ(CreateTree("One too many"), -1);
  EXPECT_EQ(Number("SELECT count(*) FROM cust01.tblObjectTree"), trees);
  // A refused creation must not use up a number either, so the counter is compared as well as the
  // rows.
  EXPECT_EQ(Number("SELECT NumObjectTrees FROM cust01.tblMaxValues"), counter);
}

// ComputeChildLabel gives 1 with a label, -1 when the parent may not take children at all (it has
// members or lies in a read-only tree), and -2 when a limit of the numbering or of the depth is
// reached. Negative ids mark read-only trees.
TEST_F(StoreTest, ChildLabelsAndTheirLimits) {
  AddTree(1, "A", "Projects");
  AddNode(501, 1, "A01", "one");
  AddNode(507, 1, "A07", "seven");
  AddNode(505, 1, "A05", "five");
  // Below the first level a label part has three digits, so 999 is the last child number; directly
  // under a root it has two, so B99 fills tree 2.
  AddNode(599, 1, "A05.999", "last");
  AddNode(560, 1, "A06", "with members");
  AddMembers(560, kPlateMember, {11});
  AddTree(2, "B", "Full", 0);
  AddNode(699, 2, "B99", "ninety-nine");
  AddTree(3, "C", "Deep", 0, 8);
  // This label has eight parts, C01 and seven times 001, which equals the maximum depth of tree 3,
  // so a child of it would be the ninth level.
  AddNode(801, 3, "C01.001.001.001.001.001.001.001", "depth 8");
  AddTree(4, "D", "Empty");
  AddTree(-6, "E", "Read-only");

  struct Case {
    const char* what;
    SObjectTreeNode parent;
    int result;
    const char* fullLabel;
    // The full label pads its numbers with zeros and the node label does not: D01 goes with D.1.
    // The next number follows the highest one in use, so after A01, A05, A06 and A07 comes A08,
    // and the gap at A02 stays open.
    const char* nodeLabel;
  } cases[] = {
      {"the first child of a root", Root(4), 1, "D01", "D.1"},   {"after A01 and A07", Root(1), 1, "A08", "A.8"},
      {"the 100th child of a root", Root(2), -2, "", ""},        {"the 1000th child of A05", Node(505), -2, "", ""},
      {"a child of a node with members", Node(560), -1, "", ""}, {"a child below depth 8", Node(801), -2, "", ""},
      {"a child in a read-only tree", Root(-6), -1, "", ""},
  };
  for (Case& c : cases) {
    if (c.parent.TreeId == -6) c.parent.TreeId = -6;
    SObjectTreeNode child;
    std::vector<std::string> parts;
    int next = 0;
    EXPECT_EQ(ComputeChildLabel(c.parent, child, parts, next), c.result) << c.what;
    // The label is compared just for the cases that succeed; the empty strings in the other rows
    // are placeholders.
    if (c.result != 1) continue;
    EXPECT_EQ(child.FullNodeLabel, c.fullLabel) << c.what;
    EXPECT_EQ(child.NodeLabel, c.nodeLabel) << c.what;
  }
}

// CreateNode fills in the caller's node record (barcode, stamp) and renews the tree stamp passed
// to it, so the test compares both the stored row and the two records.
TEST_F(StoreTest, ANewNodeIsWrittenWithItsBarcodeAndStampUnderTheTreesStamp) {
  AddTree(1, "B", "Projects");
  SObjectTree tree = Tree(1);
  SObjectTreeNode node;
  // The blanks around the description are cut before it is stored; the angle brackets stay.
  node.Description = "  <Untitled> ";
  const int id = CreateNode(Root(1), node, tree.Stamp);
  ASSERT_EQ(id, 101);
  // The site's prefix, the node type "9", the check character, the number.
  // The rule checked on the labels' own examples first.
  EXPECT_EQ(ExpectedBarcode("05", 42, "1"), "051R0042");
  EXPECT_EQ(ExpectedBarcode("05", 9999, "1"), "05179999");
  EXPECT_EQ(ExpectedBarcode("05", 10000, "2"), "052OA000");
  EXPECT_EQ(ExpectedBarcode("05", 1223055, "3"), "053JZZZZ");
  EXPECT_EQ(ExpectedBarcode("12", 7, "B"), "12BC0007");
  const std::string barcode = ExpectedBarcode("01", 101, "9");
  EXPECT_EQ(barcode, "019H0101");
  EXPECT_EQ(Sql("SELECT NodeLabel || '|' || FullNodeLabel || '|' || Description || '|' || Barcode || '|' || TreeID "
                "FROM cust01.tblObjectTreeNode"),
            "B.1|B01|<Untitled>|" + barcode + "|1");
  EXPECT_EQ(node.Barcode, barcode);
  EXPECT_EQ(Number("SELECT count(*) FROM cust01.tblObjectTreeNodeStats WHERE NumericID = 101"), 1);
  EXPECT_FALSE(node.Stamp.IsEmpty());
  // The tree's stamp moved on, and the window holds the new one.
  EXPECT_EQ(tree.Stamp, Tree(1).Stamp);

  // Past 9999 the number is written in base 36.
  Sql("UPDATE cust01.tblMaxValues SET NumObjectTreeNodes = 46655");
  // The four characters hold 9999 as digits and 10000 as A000, so from there on the number plus
  // 456560 is written in base 36. For 46656 that is 503216 = 10*46656 + 28*1296 + 10*36 + 8, which
  // gives ASA8.
  SObjectTreeNode next;
  next.Description = "next";
  // The tree is not read again between the two creations: the stamp that the first call renewed is
  // passed on to the second.
  ASSERT_EQ(CreateNode(Root(1), next, tree.Stamp), 46656);
  EXPECT_EQ(ExpectedBarcode("01", 46656, "9"), "019AASA8");
  EXPECT_EQ(next.Barcode, "019AASA8");
  EXPECT_EQ(Sql("SELECT Barcode FROM cust01.tblObjectTreeNode WHERE NumericId = 46656"), next.Barcode);
}

// Node 505 is deleted with its child 506 and grandchild 507, while 508 is a neighbour that must
// keep its rows in each table. The two passes differ in the site and in the last argument of
// DeleteNode.
TEST_F(StoreTest, DeletingANodeRemovesItsSubtreeWithMembersStampsAndAnnotations) {
  for (const char* site : {"01", "05"}) {
    SCOPED_TRACE(site);
    // Both passes insert the same ids, so the tables have to be emptied again before the second
    // one.
    SetUp();
    ConfigureSession(site);
    AddTree(1, "A", "Projects");
    AddNode(505, 1, "A05", "five");
    AddNode(506, 1, "A05.001", "five one");
    AddNode(507, 1, "A05.001.002", "five one two");
    AddNode(508, 1, "A06", "six");
    AddMembers(507, kSlideMember, {31, 32});
    AddMembers(508, kPlateMember, {11});
    // Annotation 1 hangs on the deleted node itself, 2 on its grandchild and 3 on the neighbour,
    // so after the deletion only 3 may be left, in the header table and in the details.
    Sql(R"(INSERT INTO cust01.tblProjectAnnotation (TreeID, NodeID, AnnotationID, UserID) VALUES
             (1, 505, 1, 7), (1, 507, 2, 7), (1, 508, 3, 7);
           INSERT INTO cust01.tblProjectAnnotationDtls VALUES (1, 0, 'a'), (2, 0, 'b'), (3, 0, 'c');
           INSERT INTO cust01.tblExperiment (NodeId, Description) VALUES (507, 'run'), (508, 'other'))");
    SObjectTree tree = Tree(1);
    // The last argument decides about the experiments of the deleted nodes: with true, in the pass
    // for site 05, the row of node 507 goes too; with false it stays, although its node is gone.
    EXPECT_EQ(DeleteNode(Node(505), tree.Stamp, std::string(site) == "05"), 1);
    EXPECT_EQ(Sql("SELECT string_agg(NumericId::text, ',') FROM cust01.tblObjectTreeNode"), "508");
    EXPECT_EQ(Sql("SELECT string_agg(NumericID::text, ',') FROM cust01.tblObjectTreeNodeStats"), "508");
    EXPECT_EQ(Sql("SELECT string_agg(NodeId::text, ',') FROM cust01.tblObjectTreeNodeDtls"), "508");
    EXPECT_EQ(Sql("SELECT string_agg(AnnotationID::text, ',') FROM cust01.tblProjectAnnotation"), "3");
    EXPECT_EQ(Sql("SELECT string_agg(AnnotationID::text, ',') FROM cust01.tblProjectAnnotationDtls"), "3");
    EXPECT_EQ(Sql("SELECT string_agg(NodeId::text, ',' ORDER BY NodeId) FROM cust01.tblExperiment"),
              std::string(site) == "05" ? "508" : "507,508");
  }
}

// A negative node id marks a read-only node. The result tells the two refusals apart: -1 when the
// node itself is read-only, -2 when one below it is.
TEST_F(StoreTest, ReadOnlyNodesAndNodesAboveThemAreNeverDeleted) {
  AddTree(1, "A", "Projects");
  AddNode(505, 1, "A05", "five");
  AddNode(-506, 1, "A05.001", "read-only");
  SObjectTree tree = Tree(1);
  EXPECT_EQ(DeleteNode(Node(-506), tree.Stamp, false), -1);
  EXPECT_EQ(DeleteNode(Node(505), tree.Stamp, false), -2);
  // Two nodes and two stamp rows must remain, so the node below is found before anything is
  // removed.
  EXPECT_EQ(Number("SELECT count(*) FROM cust01.tblObjectTreeNode"), 2);
  EXPECT_EQ(Number("SELECT count(*) FROM cust01.tblObjectTreeNodeStats"), 2);
}

// A move takes three steps: ComputeChildLabel finds the free label under the new parent,
// CollectSubtreeIds lists the moved nodes, and ReplaceFullNodeLabels exchanges the front part of
// their labels. A05 becomes A02.003, so A05.001 becomes A02.003.001.
TEST_F(StoreTest, AMoveRelabelsTheSubtreeWithPaddedNodeLabels) {
  AddTree(1, "A", "Projects");
  AddNode(502, 1, "A02", "two");
  AddNode(521, 1, "A02.001", "two one");
  AddNode(522, 1, "A02.002", "two two");
  AddNode(505, 1, "A05", "five");
  AddNode(506, 1, "A05.001", "five one");
  SObjectTreeNode target;
  std::vector<std::string> parts;
  int next = 0;
  ASSERT_EQ(ComputeChildLabel(Node(502), target, parts, next), 1);
  EXPECT_EQ(target.FullNodeLabel, "A02.003");
  SObjectTree tree = Tree(1);
  const std::vector<int> ids = CollectSubtreeIds(Node(505));
  // The moved node itself is in the list, ahead of the nodes below it.
  EXPECT_EQ(ids, (std::vector<int>{505, 506}));
  EXPECT_EQ(ReplaceFullNodeLabels(Node(505), Node(502), target.FullNodeLabel, ids, tree.Stamp), 1);
  // After a move the node label is filled up with zeros to eight numbers, A.2.3.0.0.0.0.0.0,
  // unlike the short form that ComputeChildLabel gives to a new node.
  EXPECT_EQ(Sql("SELECT FullNodeLabel || ' ' || NodeLabel || ' ' || TreeID FROM cust01.tblObjectTreeNode WHERE "
                "NumericId IN (505, 506) ORDER BY NumericId"),
            "A02.003 A.2.3.0.0.0.0.0.0 1\nA02.003.001 A.2.3.1.0.0.0.0.0 1");
  EXPECT_EQ(tree.Stamp, Tree(1).Stamp);
}

// The tree allows two levels. Under A02.001 the moved node would be on the third and its child on
// the fourth, so the move is refused with a message and the result 0.
TEST_F(StoreTest, AMoveBeyondTheMaximumDepthIsRefusedAndChangesNothing) {
  AddTree(1, "A", "Shallow", 0, 2);
  AddNode(502, 1, "A02", "two");
  AddNode(521, 1, "A02.001", "two one");
  AddNode(505, 1, "A05", "five");
  AddNode(506, 1, "A05.001", "five one");
  SObjectTree tree = Tree(1);
  BoxScript boxes;
  boxes.Expect("exceeds the maximum depth allowed in the hierarchy");
  // The new label is passed in by hand, so the limit is tested in the move itself and not in
  // ComputeChildLabel.
  EXPECT_EQ(ReplaceFullNodeLabels(Node(505), Node(521), "A02.001.001", CollectSubtreeIds(Node(505)), tree.Stamp), 0);
  EXPECT_EQ(Sql("SELECT string_agg(FullNodeLabel, ',' ORDER BY NumericId) FROM cust01.tblObjectTreeNode"),
            "A02,A05,A05.001,A02.001");
}

// Another user's change of the stamp row between reading and writing.
void AdvanceElsewhere(const char* table, int id) {
  // Both the time and the user change, so a stamp read before this call no longer matches the row.
  // The table must be one of the stamp tables, which hold these columns.
  Sql(std::string("UPDATE cust01.") + table +
      " SET UpdatedTime = UpdatedTime + interval '1 second', UpdatedBy = 3 WHERE NumericID = " + std::to_string(id));
}

// The order matters: the stamp is read first, then changed behind the caller's back, and the
// answers are ready before the move, because the stamp window comes up inside that call. Refresh
// ends it with -202 and leaves the labels alone.
TEST_F(StoreTest, AMoveAfterAnotherUsersChangeWritesNothingOnRefreshAndEverythingOnOverwrite) {
  struct Case {
    int choice;
    int result;
    const char* labels;
  } cases[] = {
      {ledgerin::StampDialog::Refresh, -202, "A02,A05,A05.001"},
      {ledgerin::StampDialog::Overwrite, 1, "A02,A02.001,A02.001.001"},
      // Any other ending of the window than Refresh goes on as Overwrite.
      {ledgerin::StampDialog::Closed, 1, "A02,A02.001,A02.001.001"},
  };
  for (const Case& c : cases) {
    SetUp();
    AddTree(1, "A", "Projects");
    AddNode(502, 1, "A02", "two");
    AddNode(505, 1, "A05", "five");
    AddNode(506, 1, "A05.001", "five one");
    SObjectTree tree = Tree(1);
    AdvanceElsewhere("tblObjectTreeStats", 1);
    StampAnswers answers({c.choice});
    EXPECT_EQ(ReplaceFullNodeLabels(Node(505), Node(502), "A02.001", CollectSubtreeIds(Node(505)), tree.Stamp),
              c.result);
    // Exactly one window is expected for the whole move, although two nodes are relabelled.
    EXPECT_EQ(answers.kinds, std::vector<int>{ledgerin::StampDialog::RefreshOptions});
    EXPECT_EQ(Sql("SELECT string_agg(FullNodeLabel, ',' ORDER BY FullNodeLabel) FROM cust01.tblObjectTreeNode"),
              c.labels);
  }
}

// ControlsToDB takes the complete new list, so plate 11, which is not in it, disappears. The check
// uses the stamp of the node and not that of the tree, and a successful save renews it in the
// caller's record.
TEST_F(StoreTest, AMembersSaveReplacesTheListUnderTheNodesStamp) {
  AddTree(1, "A", "Projects");
  AddNode(505, 1, "A05", "five");
  AddMembers(505, kPlateMember, {11});
  SObjectTreeNode node = Node(505);
  // The list mixes the three object types, which are stored as 1 for plates, 2 for slides and 3
  // for samples.
  const std::vector<MemberKey> members = {{12, kPlateMember}, {31, kSlideMember}, {21, kSampleMember}};
  EXPECT_EQ(ControlsToDB(node, members), 1);
  EXPECT_EQ(Sql("SELECT string_agg(ObjectID || ':' || ObjectType, ',' ORDER BY ObjectID) FROM "
                "cust01.tblObjectTreeNodeDtls WHERE NodeId = 505"),
            "12:1,21:3,31:2");
  EXPECT_EQ(node.Stamp, Node(505).Stamp);

  // Someone else saved the node since: Refresh keeps their list.
  AdvanceElsewhere("tblObjectTreeNodeStats", 505);
  {
    StampAnswers answers({ledgerin::StampDialog::Refresh});
    EXPECT_EQ(ControlsToDB(node, {{11, kPlateMember}}), -202);
  }
  EXPECT_EQ(Number("SELECT count(*) FROM cust01.tblObjectTreeNodeDtls WHERE NodeId = 505"), 3);
  {
    StampAnswers answers({ledgerin::StampDialog::Overwrite});
    // The node record has not been read again since the other user's change. With Overwrite the
    // three stored rows give way to the single new one.
    EXPECT_EQ(ControlsToDB(node, {{11, kPlateMember}}), 1);
  }
  EXPECT_EQ(Sql("SELECT ObjectID FROM cust01.tblObjectTreeNodeDtls WHERE NodeId = 505"), "11");
}

// Replacing the list means that old rows go and new ones come. If an insertion fails, the removal
// must not remain either, so plate 11 is still stored, plate 12 is not stored even once, and the
// result is 0.
TEST_F(StoreTest, AFailedMembersSaveLeavesTheStoredListAsItWas) {
  AddTree(1, "A", "Projects");
  AddNode(505, 1, "A05", "five");
  AddMembers(505, kPlateMember, {11});
  SObjectTreeNode node = Node(505);
  BoxScript boxes;
  boxes.Expect("TreeDlg::ControlsToDB() : ");
  // The same object twice breaks the table's key.
  EXPECT_EQ(ControlsToDB(node, {{12, kPlateMember}, {12, kPlateMember}}), 0);
  EXPECT_EQ(Sql("SELECT ObjectID FROM cust01.tblObjectTreeNodeDtls WHERE NodeId = 505"), "11");
}

// The blanks around the description are cut and the apostrophe is kept. UpdateNode checks the
// stamp of the tree, so it is the tree's stamp row that is changed before the second attempt.
TEST_F(StoreTest, RenamingStoresTheDescriptionAsTyped) {
  AddTree(1, "A", "Projects");
  AddNode(505, 1, "A05", "five");
  SObjectTree tree = Tree(1);
  SObjectTreeNode node = Node(505);
  node.Description = " Mary's run ";
  EXPECT_EQ(UpdateNode(node, tree.Stamp), 1);
  EXPECT_EQ(Sql("SELECT Description FROM cust01.tblObjectTreeNode WHERE NumericId = 505"), "Mary's run");
  AdvanceElsewhere("tblObjectTreeStats", 1);
  StampAnswers answers({ledgerin::StampDialog::Refresh});
  node.Description = "changed";
  EXPECT_EQ(UpdateNode(node, tree.Stamp), -202);
  EXPECT_EQ(Sql("SELECT Description FROM cust01.tblObjectTreeNode WHERE NumericId = 505"), "Mary's run");
}

// A node is terminal when no node lies below it: 505 has the child 506 and gives 0, 506 gives 1.
TEST_F(StoreTest, TerminalNodes) {
  AddTree(1, "A", "Projects");
  AddNode(505, 1, "A05", "five");
  AddNode(506, 1, "A05.001", "five one");
  EXPECT_EQ(IsTerminalNode(Node(505)), 0);
  EXPECT_EQ(IsTerminalNode(Node(506)), 1);
}

// A stored row decides alone, so a stored 1 stays 1 in a shared tree. Without a row the shared
// flag decides: 2 for a shared tree, 1 for a private one.
TEST_F(StoreTest, ProjectPrivilegeComesFromTheRowOrTheSharedFlag) {
  struct Case {
    int stored;  // 0: no row
    int shared;
    int expected;
  } cases[] = {
      {0, 0, 1}, {0, 1, 2}, {1, 1, 1}, {1, 0, 1}, {2, 0, 2}, {3, 1, 3}, {4, 0, 4},
  };
  int tree = 10;
  for (const Case& c : cases) {
    ++tree;
    // The trees of earlier passes stay in the table, so each pass takes a new id and a new type:
    // 11 with B up to 17 with H.
    AddTree(tree, std::string(1, static_cast<char>('A' + tree - 10)), "t", c.shared);
    if (c.stored) SetPrivilege(tree, kUser, c.stored);
    EXPECT_EQ(GetProjectPrivilege(tree, kUser), c.expected) << "stored " << c.stored << " shared " << c.shared;
  }
}

}  // namespace
}  // namespace hierarchy::test
