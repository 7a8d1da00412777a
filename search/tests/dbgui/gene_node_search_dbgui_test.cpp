// The gene-tree node search: nodes found by tree and description text, the
// two sort orders, and the (tree id, node id) pair handed back.

#include <QComboBox>

#include "SearchFixture.h"
#include "search/Seekwell.h"
#include "search/seekwell/SearchFrame.h"
#include "testing/TestingUi.h"

using namespace searchtest;
using platform::ui::Dialog;

namespace {

// The control numbers of the gene node dialog, held here as plain values; they have to follow the
// dialog's own.
enum : int { kTree = 1003, kSelected = 1005, kGrid = 1006, kNodeName = 1081, kSearch = 1141, kSort = 1159 };

// Two trees with ids that show their origin: 21 to 23 belong to tree 1, 31 to 34 to tree 2.
// "Kinase" occurs in both trees and in mixed case. Nodes 33 and 34 differ in "50%" against "50
// percent", which tells a literal percent sign from a wildcard.
class GeneNodeSearch : public SearchTest {
 protected:
  void SetUp() override {
    // Must run first, because it empties the tables that the rows below go into.
    SearchTest::SetUp();
    Sql(R"(
INSERT INTO cust01.tblGeneTree (NumericId, Name) VALUES (1, 'Kinases'), (2, 'Receptors');
INSERT INTO cust01.tblGeneTreeNode (NumericId, NodeLabel, Description, FullNodeLabel, TreeID) VALUES
  (21, '1', 'Kinase family', '1', 1), (22, '1.1', 'Tyrosine KINASE', '1.1', 1), (23, '1.2', 'Phosphatase', '1.2', 1),
  (31, '2', 'Receptor kinase', '2', 2), (32, '2.1', 'Nuclear receptor', '2.1', 2),
  (33, '2.2', '50% bound', '2.2', 2), (34, '2.3', '50 percent bound', '2.3', 2);
)");
  }
};

// Reads the ids straight after the click without waiting for the caption, so it depends on the
// search being finished when the click returns.
std::vector<int> Found(Dialog& dlg) {
  arrabel::testing::ClickOn(dlg, kSearch);
  std::vector<int> ids;
  for (const std::string& id : GridColumn(dlg, kGrid, 0)) ids.push_back(std::atoi(id.c_str()));
  return ids;
}

void TypeNodeText(Dialog& dlg, const std::string& text) {
  // The old text has to go first, or the typed characters would be added to it.
  dlg.ItemAs<hostrel::CSSDBCombo>(kNodeName)->SetText("");
  arrabel::testing::TypeInto(dlg, kNodeName, text);
}

using Ids = std::vector<int>;

TEST_F(GeneNodeSearch, FindsNodesByTreeAndDescriptionInEitherOrder) {
  WhenShown([](Dialog& dlg) {
    EXPECT_EQ(dlg.Title(), "Find Gene Node");
    EXPECT_EQ(dlg.ItemText(seekwell::IDC_GRID_CAPTION), "Found Gene Nodes");
    EXPECT_EQ(dlg.GetString(kSort, dlg.GetCurSel(kSort)), "Node Name");
    EXPECT_EQ(dlg.ItemAs<hostrel::CSSDBCombo>(kTree)->GetText(), "<All Trees>");
    EXPECT_EQ(dlg.ItemAs<hostrel::CSSDBCombo>(kNodeName)->GetText(), "<All Nodes>");
    arrabel::testing::PickIndex(dlg, kSort, 0);
    // With sort 0 the order is that of the labels, 1, 1.1, 1.2, 2 and so on, which here is also
    // the order of the ids.
    EXPECT_EQ(Found(dlg), (Ids{21, 22, 23, 31, 32, 33, 34}));
    // A typed "%" is a character of the description, not a wildcard.
    TypeNodeText(dlg, "50%");
    // As a wildcard the "%" would let node 34, "50 percent bound", match as well.
    EXPECT_EQ(Found(dlg), (Ids{33}));

    ClickComboRow(dlg, kTree, 1);  // Kinases
    auto* nodes = dlg.ItemAs<hostrel::CSSDBCombo>(kNodeName);
    // The three nodes of Kinases and the "all" row.
    EXPECT_EQ(nodes->GetRows(), 4);
    EXPECT_EQ(nodes->GetText(), "<All Nodes>");
    TypeNodeText(dlg, "kin");
    // Case is ignored, so "Tyrosine KINASE" is found; node 31, "Receptor kinase", is left out
    // because it is in the other tree.
    EXPECT_EQ(Found(dlg), (Ids{21, 22}));
    arrabel::testing::PickIndex(dlg, kSort, 1);
    TypeNodeText(dlg, "a");
    EXPECT_EQ(Found(dlg), (Ids{21, 23, 22}));  // Kinase family, Phosphatase, Tyrosine KINASE
    arrabel::testing::ClickOn(dlg, platform::IDCANCEL);
  });
  // Started at -1, so that the zeros below prove that a cancelled dialog writes both values.
  int tree = -1, node = -1;
  EXPECT_EQ(seekwell::GeneNodeSearchDialog(&tree, &node), 0);
  EXPECT_EQ(tree, 0);
  EXPECT_EQ(node, 0);
}

TEST_F(GeneNodeSearch, HandsBackTheTakenRowsOwnTreeAndNode) {
  WhenShown([](Dialog& dlg) {
    TypeNodeText(dlg, "receptor");
    // No sort is picked here, so the preset order by name applies: "Nuclear receptor" (32) comes
    // before "Receptor kinase" (31).
    EXPECT_EQ(Found(dlg), (Ids{32, 31}));
    SelectGridRows(dlg, kGrid, {0});
    EXPECT_EQ(dlg.ItemText(kSelected), "2.1");
    arrabel::testing::ClickOn(dlg, platform::IDOK);
  });
  int tree = -1, node = -1;
  EXPECT_EQ(seekwell::GeneNodeSearchDialog(&tree, &node), 1);
  EXPECT_EQ(tree, 2);
  EXPECT_EQ(node, 32);

  // The variables still hold 2 and 32 from the first call, so the zeros show that Cancel clears
  // the pair even with a row selected.
  WhenShown([](Dialog& dlg) {
    Found(dlg);
    SelectGridRows(dlg, kGrid, {1});
    arrabel::testing::ClickOn(dlg, platform::IDCANCEL);
  });
  EXPECT_EQ(seekwell::GeneNodeSearchDialog(&tree, &node), 0);
  EXPECT_EQ(tree, 0);
  EXPECT_EQ(node, 0);

  // OK without a chosen row still returns 1, so a caller has to look at the ids and not just at
  // the result.
  WhenShown([](Dialog& dlg) { arrabel::testing::ClickOn(dlg, platform::IDOK); });
  EXPECT_EQ(seekwell::GeneNodeSearchDialog(&tree, &node), 1);
  EXPECT_EQ(tree, 0);
  EXPECT_EQ(node, 0);
}

}  // namespace
