// The options window: gene-group highlighting of the three kinds, the
// expression filter with its slider and typed range, and adding and
// removing the selected points' genes.

#include <QComboBox>

#include "GraphFixture.h"
#include "graphing/plotwell/OptionsDlg.h"
#include "testing/TestingUi.h"

namespace graphtest {
namespace {

using plotwell::CGraphDlg;
using plotwell::CGraphOptionsDlg;

// Drives the options dialog of a shown graph against seeded rows and checks the outcome in the
// dialog's controls, in the graph window's marks and in the gene-group table. SetUp has to store
// the rows before it shows the graph, since the tests expect the groups in the list at once. After
// that a test acts on options_ and reads window_, because Apply, the slider and the typed range
// take effect in the window's marks. Set 0 there is the graph's own points, and a highlight that
// finds points adds a further set behind it.
class OptionsTest : public GraphTest {
 protected:
  // Fixed ids are deleted before they are inserted, so rows left by an earlier run neither clash
  // nor change the counts. A failed ASSERT here keeps the test body from running, so the tests may
  // use window_ and options_ without checking them for null.
  void SetUp() override {
    GraphTest::SetUp();
    SeedSlide(7521, 300, "K7521");
    // Group 81 holds genes of the graph, group 82 none; a control plate
    // holds genes 1 to 5, the gene-tree node 7600 (and its child) genes 6 to 8.
    Sql("DELETE FROM Cust01.tblGeneGroupDtls WHERE GeneGroupID BETWEEN 80 AND 99;"
        "DELETE FROM Cust01.tblGeneGroup WHERE NumericID BETWEEN 80 AND 99;"
        "INSERT INTO Cust01.tblGeneGroup (NumericID, Name, OwnerID, Shared) VALUES (81, 'Ribosome', 7, 0),"
        " (82, 'Elsewhere', 7, 0), (83, 'Others shared', 9, 1);"
        "INSERT INTO Cust01.tblGeneGroupDtls (GeneID, GeneGroupID) SELECT 750000 + g, 81 FROM generate_series(10, 40) "
        "g;"
        "INSERT INTO Cust01.tblGeneGroupDtls (GeneID, GeneGroupID) VALUES (999999, 82);"
        "DELETE FROM Cust01.tblWell WHERE PlateID = 7590; DELETE FROM Cust01.tblPlate WHERE NumericID = 7590;"
        "INSERT INTO Cust01.tblPlate (NumericID, Barcode, Class) VALUES (7590, 'CTRL', 1);"
        "INSERT INTO Cust01.tblWell (PlateID, WellID, GeneID) SELECT 7590, g, 750000 + g FROM generate_series(1, 5) g;"
        "DELETE FROM Cust01.tblGeneTreeNodeDtls WHERE NodeId IN (7600, 7601);"
        "DELETE FROM Cust01.tblGeneTreeNode WHERE NumericId IN (7600, 7601);"
        "INSERT INTO Cust01.tblGeneTreeNode (NumericId, FullNodeLabel, Description, TreeID) VALUES"
        " (7600, '301.001', 'Pathway', 1), (7601, '301.001.001', 'Branch', 1);"
        "INSERT INTO Cust01.tblGeneTreeNodeDtls (NodeId, GeneId) VALUES (7600, 750006), (7600, 750007),"
        " (7601, 750008)");
    // Stands in for the interactive choice of a gene-tree node: it fills in label and name and
    // returns the node's id. The list entry is later expected to be the two texts joined by a
    // blank, "301.001 Pathway".
    plotwell::SetGeneNodeChooser([](std::string& label, std::string& name) {
      label = "301.001";
      name = "Pathway";
      return 7600L;
    });
    window_ = Show("Kiv.NumericID = 7521");
    ASSERT_NE(window_, nullptr);
    options_ = window_->Options();
    ASSERT_NE(options_, nullptr);
    arrabel::testing::ClickOn(*window_, plotwell::IDC_GRAPH_OPTIONS);
  }
  // The chooser is set outside the fixture object and would outlive it, so it is taken back before
  // the base class cleans up.
  void TearDown() override {
    plotwell::SetGeneNodeChooser(nullptr);
    GraphTest::TearDown();
  }

  // Gives the position in the combo box, which also serves as index into Groups().entries, as both
  // are in the same order.
  int Entry(const std::string& text) { return options_->FindStringExact(plotwell::IDC_OPT_GROUPS, text); }
  void Select(const std::string& text) {
    ASSERT_TRUE(arrabel::testing::PickComboItem(*options_, plotwell::IDC_OPT_GROUPS, text));
  }
  // A mark of 0 means the point is shown and 1 that it is hidden, so the zeros are counted. The
  // set must exist: marks is indexed without a check, which is why tests look at the number of
  // sets first or rely on a highlight just applied.
  int Visible(int set) {
    const auto& marks = window_->Marks().marks[set];
    return static_cast<int>(std::count(marks.begin(), marks.end(), 0));
  }

  CGraphDlg* window_ = nullptr;
  CGraphOptionsDlg* options_ = nullptr;
};

TEST_F(OptionsTest, TheListHoldsNewControlsAndTheUsersGroups) {
  std::vector<std::string> entries;
  for (int i = 0; i < options_->GetCount(plotwell::IDC_OPT_GROUPS); ++i)
    entries.push_back(options_->GetString(plotwell::IDC_OPT_GROUPS, i));
  // The two fixed entries come first and the groups follow by name, not by id: 82, 83, 81.
  EXPECT_EQ(entries, (std::vector<std::string>{"<New>", "<Controls>", "Elsewhere", "Others shared", "Ribosome"}));
  // Entry 3 is "Others shared", whose owner is 9 while the other groups belong to user 7. It is
  // listed because it is shared, but it does not count as owned.
  EXPECT_FALSE(options_->Groups().entries[3].owned);
  // Nothing can be marked until an entry is picked; the next test finds the box enabled after
  // Select.
  EXPECT_FALSE(options_->IsItemEnabled(plotwell::IDC_OPT_MARK));
  EXPECT_EQ(options_->ItemText(plotwell::IDC_OPT_LOW), "-100.00");
  EXPECT_EQ(options_->ItemText(plotwell::IDC_OPT_HIGH), "+100.00");
  arrabel::testing::SaveScreenshot(*options_, "graph_options");
}

TEST_F(OptionsTest, AGroupWithoutGenesOnTheGraphWarnsAndAddsNoSet) {
  Select("Elsewhere");
  ASSERT_TRUE(options_->IsItemEnabled(plotwell::IDC_OPT_MARK));
  arrabel::testing::ClickToCheck(*options_, plotwell::IDC_OPT_MARK, true);
  BoxScript boxes;
  // The box is announced before the click, because it comes up while the click is being handled.
  boxes.Expect("No data points on this graph belong to group Elsewhere");
  arrabel::testing::ClickOn(*options_, plotwell::IDC_OPT_APPLY);
  // The one set left is the graph's own points. Group 82 holds only gene 999999, which is not on
  // the slide, so no empty set may be added for it.
  EXPECT_EQ(window_->Marks().sets, 1);
  EXPECT_TRUE(window_->Marks().groups.empty());
}

TEST_F(OptionsTest, AGroupIsHighlightedInItsColourAndRemovedAgain) {
  Select("Ribosome");
  arrabel::testing::ClickToCheck(*options_, plotwell::IDC_OPT_MARK, true);
  arrabel::testing::PickIndex(*options_, plotwell::IDC_OPT_COLOUR, 12);
  EXPECT_TRUE(options_->IsItemEnabled(plotwell::IDC_OPT_ADD));
  arrabel::testing::ClickOn(*options_, plotwell::IDC_OPT_APPLY);
  ASSERT_EQ(window_->Marks().sets, 2);
  // Group 81 was seeded with genes 10 to 40, which makes 31 points.
  EXPECT_EQ(Visible(1), 31);
  EXPECT_EQ(window_->ColourOf(81), 12);
  // The view holds the engine's colour, not the index picked in the list, so the index has to go
  // through EngineColour before comparing.
  EXPECT_EQ(window_->View()->sets[1].colour, plotwell::EngineColour(12));
  arrabel::testing::SaveScreenshot(*window_, "graph_highlighted_group");
  // Clearing the box and applying again drops the whole set, so the count returns to 1 instead of
  // leaving a set with hidden points.
  arrabel::testing::ClickToCheck(*options_, plotwell::IDC_OPT_MARK, false);
  arrabel::testing::ClickOn(*options_, plotwell::IDC_OPT_APPLY);
  EXPECT_EQ(window_->Marks().sets, 1);
  EXPECT_FALSE(window_->IsHighlighted(81));
}

TEST_F(OptionsTest, ControlsAndAGeneTreeNodeAreHighlightedButTakeNoGenes) {
  Select("<Controls>");
  EXPECT_FALSE(options_->IsItemEnabled(plotwell::IDC_OPT_ADD));
  EXPECT_FALSE(options_->IsItemEnabled(plotwell::IDC_OPT_REMOVE));
  arrabel::testing::ClickToCheck(*options_, plotwell::IDC_OPT_MARK, true);
  arrabel::testing::ClickOn(*options_, plotwell::IDC_OPT_APPLY);
  // The controls are the genes in the wells of plate 7590, seeded as genes 1 to 5.
  EXPECT_EQ(Visible(1), 5);

  // The click runs the chooser set in SetUp, adds the node to the list and selects it, so no
  // Select is needed before marking it.
  arrabel::testing::ClickOn(*options_, plotwell::IDC_OPT_FUNCTION);
  EXPECT_EQ(options_->GetString(plotwell::IDC_OPT_GROUPS, options_->GetCurSel(plotwell::IDC_OPT_GROUPS)),
            "301.001 Pathway");
  EXPECT_FALSE(options_->IsItemEnabled(plotwell::IDC_OPT_ADD));
  EXPECT_FALSE(options_->IsItemEnabled(plotwell::IDC_OPT_REMOVE));
  arrabel::testing::ClickToCheck(*options_, plotwell::IDC_OPT_MARK, true);
  arrabel::testing::ClickOn(*options_, plotwell::IDC_OPT_APPLY);
  // The highlights add up: set 0 is the points, set 1 the controls still applied from above, set 2
  // the node.
  ASSERT_EQ(window_->Marks().sets, 3);
  EXPECT_EQ(Visible(2), 3);  // the node and its subtree
  // Choosing the node again adds no second entry.
  const int count = options_->GetCount(plotwell::IDC_OPT_GROUPS);
  arrabel::testing::ClickOn(*options_, plotwell::IDC_OPT_FUNCTION);
  EXPECT_EQ(options_->GetCount(plotwell::IDC_OPT_GROUPS), count);
}

TEST_F(OptionsTest, TheSliderAndTheTypedRangeFilterThePoints) {
  plotwell::CExpressionSlider* slider = options_->Slider();
  ASSERT_NE(slider, nullptr);
  // The ends of the range are where the slider is pressed and released; the drag through 15 leaves
  // no trace. Position 30 stands for 2^(30/10) = 8, hence 0 to 8.
  slider->Press(0);
  slider->Drag(15);
  slider->Release(30);
  EXPECT_EQ(options_->ItemText(plotwell::IDC_OPT_LOW), "+0.00");
  EXPECT_EQ(options_->ItemText(plotwell::IDC_OPT_HIGH), "+8.00");
  EXPECT_FLOAT_EQ(window_->Marks().low, 0);
  EXPECT_FLOAT_EQ(window_->Marks().high, 8);

  // Balanced values 10 (l % 201 - 100) tenths: whole units -99..100.
  arrabel::testing::TypeOver(*options_, plotwell::IDC_OPT_LOW, "5");
  arrabel::testing::TypeOver(*options_, plotwell::IDC_OPT_HIGH, "-5");
  options_->ApplyTypedRange();
  EXPECT_EQ(options_->ItemText(plotwell::IDC_OPT_LOW), "-5.00");
  EXPECT_EQ(options_->ItemText(plotwell::IDC_OPT_HIGH), "+5.00");
  auto inside = [](int l) { return l % 201 - 100 >= -5 && l % 201 - 100 <= 5; };
  int expectedInside = 0;
  // With 300 elements this counts l = 95 to 105 and, after the values start over at 201, l = 296
  // to 300: 11 + 5 = 16 points.
  for (int l = 1; l <= 300; ++l) expectedInside += inside(l);
  EXPECT_EQ(Visible(0), expectedInside);
  arrabel::testing::ClickOn(*options_, plotwell::IDC_OPT_HIDE);
  EXPECT_EQ(options_->IsItemChecked(plotwell::IDC_OPT_HIDE), 1);
  // Hiding turns the filter round: the 16 points inside the range vanish and the other 284 are
  // shown.
  EXPECT_EQ(Visible(0), 300 - expectedInside);
  // Marks are kept in element order from index 0, so element l is found at l - 1.
  for (int l = 1; l <= 300; ++l) EXPECT_EQ(window_->Marks().marks[0][l - 1], inside(l) ? 1 : 0) << l;
  slider->Reset();
  EXPECT_EQ(options_->ItemText(plotwell::IDC_OPT_LOW), "-100.00");
}

TEST_F(OptionsTest, SelectedGenesAreAddedToAndRemovedFromAnOwnedGroup) {
  {
    BoxScript boxes;
    boxes.Expect("No data points are selected.");
    arrabel::testing::ClickOn(*options_, plotwell::IDC_OPT_ADD);
  }
  // Elements 41 to 45 (channel 1 1041..1045, balanced channel 2 3041..3045).
  window_->AddRectangleInData(1040.5, 3040.5, 1045.5, 3045.5);
  ASSERT_EQ(window_->CountSelectedPoints(), 5);
  Select("Ribosome");
  {
    BoxScript boxes;
    boxes.Expect("You are about to add genes to group Ribosome.", platform::IDYES)
        .Expect("5 genes added to group Ribosome");
    arrabel::testing::ClickOn(*options_, plotwell::IDC_OPT_ADD);
  }
  // Genes 41 to 45 are not among the group's 31, so all five are new rows: 31 + 5 = 36.
  EXPECT_EQ(Number("SELECT count(*) FROM Cust01.tblGeneGroupDtls WHERE GeneGroupID = 81"), 36);
  {
    BoxScript boxes;
    boxes.Expect("You are about to remove genes from group Ribosome.", platform::IDYES)
        .Expect("5 genes removed from group Ribosome");
    // The selection survives the adding, so the same five genes are removed and the seeded 31
    // remain.
    arrabel::testing::ClickOn(*options_, plotwell::IDC_OPT_REMOVE);
  }
  EXPECT_EQ(Number("SELECT count(*) FROM Cust01.tblGeneGroupDtls WHERE GeneGroupID = 81"), 31);
  Select("Others shared");
  EXPECT_FALSE(options_->Groups().entries[static_cast<std::size_t>(Entry("Others shared"))].owned);
  {
    BoxScript boxes;
    boxes.Expect("You may only remove genes from groups that you own.");
    // With read-only switched off, the refusal must come from the group's owner and not from
    // missing write access.
    window_->SetReadOnly(false);
    arrabel::testing::ClickOn(*options_, plotwell::IDC_OPT_REMOVE);
  }
}

TEST_F(OptionsTest, AUserWithoutWriteAccessCannotAddOrRemoveGenes) {
  Sql("DELETE FROM kivconfig.tblPrivileges WHERE UserID = 7");
  // The graph is closed and shown again so that it opens with the privilege gone. From here on
  // window_ and options_ refer to the closed window, so only w may be used.
  hostrel::KillOpenDlgs();
  WaitForClose();
  CGraphDlg* w = Show("Kiv.NumericID = 7521");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->ReadOnly());
  EXPECT_FALSE(w->Enabled().addRemove);
  EXPECT_FALSE(w->Options()->IsItemEnabled(plotwell::IDC_OPT_ADD));
  EXPECT_FALSE(w->Options()->IsItemEnabled(plotwell::IDC_OPT_REMOVE));
}

}  // namespace
}  // namespace graphtest
