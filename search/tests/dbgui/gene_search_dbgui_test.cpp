// The gene search driven as a user drives it over a small fixture: criteria
// chosen and typed, the search run and its rows compared with the fixture,
// genes handed back as a chooser and into a caller's cache, and the gene
// assignment of a well with the plate's change stamp.

#include <gtest/gtest.h>

#include <QTableView>

#include "SearchDriving.h"
#include "common/Ledgerin.h"
#include "dialogmanager/Hostrel.h"
#include "platform/core/Registry.h"
#include "platform/ui/Help.h"
#include "search/Seekwell.h"
#include "search/seekwell/GeneSearch.h"
#include "testing/LedgerinWindowsUi.h"
#include "testing/TestingUi.h"

using arrabel::testing::BoxScript;
using arrabel::testing::TypeInto;
using namespace searchtest;
using namespace seekwell;
using platform::ui::Dialog;

namespace {

const std::vector<std::string> kByName{"Alpha kinase", "Beta O'Brien", "Delta 500 units", "Gamma 50% protein"};

// Each test gets the same planted rows from SetUp, and GeneAssignment below derives from this
// class to work on the same genes and wells. Expected names and ids in the tests are worked out by
// hand from those rows, so a changed row can alter several expectations at once.
class GeneSearch : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    // The rows are chosen so that a wrong match shows. "Gamma 50% protein" and "Delta 500 units"
    // differ only if "%" is taken literally. Group 2 belongs to user 8 and is not shared, while
    // the tests run as user 7. Gene 4 sits only in the older batch 10, so it appears if batch 11
    // is not the one used. Node 12 with the label 1.1.1 lies under node 11 with 1.1, and gene 2
    // reaches tree -2 only through hit H1.
    Sql("INSERT INTO cust01.tblCloneSource (NumericID, Name) VALUES (1, 'IMAGE'), (2, 'Incyte');"
        "INSERT INTO cust01.tblGene (NumericID, Name, CloneID, CloneSrcID, AccessionNum, Locus) VALUES"
        " (1, 'Alpha kinase', 'C1', 1, 'AC1', 'x'), (2, 'Beta O''Brien', 'C2', 2, 'AC2', 'x'),"
        " (3, 'Gamma 50% protein', 'C3', 1, 'AC3', 'y'), (4, 'Delta 500 units', 'C4', 2, 'AC4', 'y');"
        "INSERT INTO cust01.tblGeneGroup (NumericID, Name, OwnerID, Shared) VALUES"
        " (1, 'Mine', 7, 0), (2, 'Other', 8, 0), (3, 'Shared', 8, 1);"
        "INSERT INTO cust01.tblGeneGroupDtls (GeneID, GeneGroupID) VALUES (1, 1), (3, 1), (4, 1), (2, 2), (2, 3);"
        // Batch 11 is the newest of type 5: its plate 100 holds genes 1 (twice) and 3.
        "INSERT INTO cust01.tblBatchType (NumericID, Name) VALUES (5, 'Print');"
        "INSERT INTO cust01.tblBatch (NumericID, Barcode, BatchTypeID) VALUES (10, 'BA000010', 5), (11, 'BA000011', 5);"
        "INSERT INTO cust01.tblBatchDtls (BatchID, PlateID, PlateIndex) VALUES (10, 101, 1), (11, 100, 1);"
        "INSERT INTO cust01.tblWell (PlateID, WellID, GeneID) VALUES (100, 1, 1), (100, 2, 3), (100, 3, 1),"
        " (101, 1, 4), (101, 2, NULL);"
        "INSERT INTO cust01.tblGeneTree (NumericId, Name) VALUES (1, 'Pathways'), (-2, 'Hits'), (3, 'Unplanted');"
        "INSERT INTO cust01.tblGeneTreeNode (NumericId, NodeLabel, Description, FullNodeLabel, TreeID) VALUES"
        " (11, '1', 'Signal', '1.1', 1), (12, '1', 'Kinases', '1.1.1', 1), (13, '2', 'O''Hara', '1.2 O''Hara', 1),"
        " (14, '3', 'Wild', '1.3_%', 1), (21, '1', 'Hit node', '2.1', -2);"
        "INSERT INTO cust01.tblGeneTreeNodeDtls (GeneId, NodeId) VALUES (3, 11), (1, 12), (2, 13), (4, 14);"
        "INSERT INTO cust01.tblROGeneTreeNodeDtls (HitID, NodeId) VALUES ('H1', 21);"
        "INSERT INTO cust01.tblSequenceHit (GeneID, HitID, Type) VALUES (2, 'H1', 1);");
  }

  // Hands back column 1 of the grid, the gene names, in row order. Comparisons with it therefore
  // check the sorting as well as the rows found, and an index in the result is a grid row.
  static std::vector<std::string> Search(Dialog& d) { return SearchRows(d, IDC_GENE_SEARCH, IDC_GENE_GRID, 1); }
};

TEST_F(GeneSearch, ChooserFindsByTextGroupBatchTypeAndSourceAndHandsBackTheGene) {
  bool ran = false;
  // The steps are registered before the dialog is opened, because the GeneSearchDialog call below
  // returns only once the dialog has been closed. Each such script must therefore end with an
  // action that closes it.
  WhenShown([&](Dialog& d) {
    EXPECT_EQ(d.Title(), "Find Gene");
    // With no caller and no cache the dialog is a chooser: OK is there to hand back one gene,
    // while Apply and the well belong to the other uses of the same window.
    EXPECT_TRUE(d.IsItemShown(platform::IDOK));
    EXPECT_FALSE(d.IsItemShown(IDC_GENE_APPLY));
    EXPECT_FALSE(d.IsItemShown(IDC_WELL));
    EXPECT_EQ(Search(d), kByName);
    EXPECT_EQ(d.ItemText(IDC_GRID_CAPTION), "Found Genes (4)");
    // The source is shown by name, not id. In name order the genes are 1, 2, 4, 3 with source ids
    // 1, 2, 2, 1, which gives IMAGE, Incyte, Incyte, IMAGE.
    EXPECT_EQ(GridColumn(d, IDC_GENE_GRID, 3), (std::vector<std::string>{"IMAGE", "Incyte", "Incyte", "IMAGE"}));

    // A typed "%" is a percent sign, a quote a quote; case is ignored.
    Pick(d, IDC_GENE_FIELD, 1);
    EXPECT_EQ(d.ItemText(IDC_GENE_TEXT_LABEL), "Enter Gene Name");
    EXPECT_TRUE(d.IsItemEnabled(IDC_GENE_TEXT));
    TypeInto(d, IDC_GENE_TEXT, "50%");
    // Were "%" a wildcard, "50%" would also find "Delta 500 units".
    EXPECT_EQ(Search(d), (std::vector<std::string>{"Gamma 50% protein"}));
    // The field is emptied first because TypeInto adds to the text already there.
    arrabel::testing::TypeOver(d, IDC_GENE_TEXT, "");
    TypeInto(d, IDC_GENE_TEXT, "o'brien");
    EXPECT_EQ(Search(d), (std::vector<std::string>{"Beta O'Brien"}));

    // Only the user's own and shared groups are offered.
    EXPECT_EQ(ComboColumn(d, IDC_GENE_GROUP, 1), (std::vector<std::string>{"<All Groups>", "Mine", "Shared"}));
    // Item 0 switches the text criterion off. "o'brien" was typed before, yet the next search
    // finds three other genes, so the leftover text takes no part.
    Pick(d, IDC_GENE_FIELD, 0);
    EXPECT_FALSE(d.IsItemEnabled(IDC_GENE_TEXT));
    Choose(d, IDC_GENE_GROUP, 1, "Mine");
    // Group 1 holds genes 1, 3 and 4, and they come back by name, so gene 4 (Delta) stands before
    // gene 3 (Gamma).
    EXPECT_EQ(Search(d), (std::vector<std::string>{"Alpha kinase", "Delta 500 units", "Gamma 50% protein"}));
    // With the batch type: the group's genes in the newest batch's plates, each once.
    Choose(d, IDC_GENE_BATCH_TYPE, 1, "Print");
    // Criteria narrow each other. Plate 100 of batch 11 has genes 1, 3 and 1 again, and all are in
    // the group, so two rows remain. Gene 4 is in the group but only on plate 101 of batch 10, so
    // it drops out.
    EXPECT_EQ(Search(d), (std::vector<std::string>{"Alpha kinase", "Gamma 50% protein"}));
    // Genes 1 and 3 both have source 1, so this criterion and the other sort item leave the two
    // rows as they were.
    Choose(d, IDC_GENE_CLONE_SOURCE, 1, "IMAGE");
    Pick(d, IDC_GENE_SORT, 1);
    EXPECT_EQ(Search(d), (std::vector<std::string>{"Alpha kinase", "Gamma 50% protein"}));

    SelectGridRows(d, IDC_GENE_GRID, {1});
    EXPECT_EQ(d.ItemText(IDC_GENE_NAME), "Gamma 50% protein");
    ran = true;
    arrabel::testing::ClickOn(d, platform::IDOK);
  });
  // The chooser returns the id of the selected gene: row 1 was "Gamma 50% protein", which is gene
  // 3.
  EXPECT_EQ(GeneSearchDialog(nullptr, nullptr, nullptr), 3);
  EXPECT_TRUE(ran);
}

TEST_F(GeneSearch, TreeNodesTakeTheirSubtreeAndStoredLabelsAreMatchedAsStored) {
  BoxScript boxes;
  // The one box expected here belongs to the last search of the script, the one with a field
  // chosen and no text. The search in the tree without nodes has no box of its own in the script.
  boxes.Expect("No gene search criteria was specified.");
  WhenShown([&](Dialog& d) {
    Choose(d, IDC_GENE_TREE, 1, "Pathways");
    EXPECT_EQ(ComboColumn(d, IDC_GENE_NODE, 2),
              (std::vector<std::string>{"<All Nodes>", "Kinases", "O'Hara", "Signal", "Wild"}));
    EXPECT_EQ(Search(d), kByName);  // every node of the tree
    Choose(d, IDC_GENE_NODE, 2, "Signal");
    // "Signal" has the full label 1.1 and holds gene 3 itself. Gene 1 hangs on "Kinases" with
    // 1.1.1, and it is found because the search takes every node below the chosen one.
    EXPECT_EQ(Search(d), (std::vector<std::string>{"Alpha kinase", "Gamma 50% protein"}));
    Choose(d, IDC_GENE_NODE, 2, "O'Hara");
    // The full label of this node contains a quote, "1.2 O'Hara", so the search also has to carry
    // a quote that comes from stored data and not from typing.
    EXPECT_EQ(Search(d), (std::vector<std::string>{"Beta O'Brien"}));
    // A label holding "_" and "%" takes only its own subtree.
    Choose(d, IDC_GENE_NODE, 2, "Wild");
    EXPECT_EQ(Search(d), (std::vector<std::string>{"Delta 500 units"}));

    // A tree with a negative id finds its genes through their sequence hits.
    Choose(d, IDC_GENE_TREE, 1, "Hits");
    // Node 21 lists hit H1 and not a gene. tblSequenceHit leads from H1 to gene 2, hence "Beta
    // O'Brien".
    EXPECT_EQ(Search(d), (std::vector<std::string>{"Beta O'Brien"}));

    // A tree without nodes: Search runs nothing.
    Choose(d, IDC_GENE_TREE, 1, "Unplanted");
    arrabel::testing::ClickOn(d, IDC_GENE_SEARCH);
    // The wait is expected to run out: no results arrive within 300 milliseconds. The grid then
    // still shows the row of the search before, which is how the next check tells that nothing was
    // run.
    EXPECT_FALSE(WaitForResults(d, std::chrono::milliseconds(300)));
    EXPECT_EQ(GridColumn(d, IDC_GENE_GRID, 1), (std::vector<std::string>{"Beta O'Brien"}));
    // The empty tree is taken out of the criteria again, so that the missing text is what stops
    // the next search.
    Choose(d, IDC_GENE_TREE, 1, "<All Trees>");

    // A field chosen with nothing typed warns and runs nothing.
    Pick(d, IDC_GENE_FIELD, 7);
    arrabel::testing::ClickOn(d, IDC_GENE_SEARCH);
    // The count is gone from the caption, where a search that ran and found nothing would show
    // "(0)".
    EXPECT_EQ(d.ItemText(IDC_GRID_CAPTION), "Found Genes");
    arrabel::testing::ClickOn(d, IDC_GENE_CANCEL);
  });
  EXPECT_EQ(GeneSearchDialog(nullptr, nullptr, nullptr), 0);
}

// A caller of the multiple selection: a dialog with its own cache.
class CallerDialog : public hostrel::CBaseDlg {
 public:
  CallerDialog() : CBaseDlg(platform::ui::DialogTemplate{"Gene Group", 0, 0, {}}) {}
  // Records each call instead of acting on it, so the test can check both the value passed and how
  // often the dialog reported a change.
  void SetModified(int modified) override { modifiedCalls.push_back(modified); }
  std::vector<int> modifiedCalls;
};

TEST_F(GeneSearch, MultipleSelectionAppendsTheSelectedGenesOnceEach) {
  CallerDialog caller;
  CDBQueryResults callerCache;
  callerCache.Init(5);
  BoxScript boxes;
  // The boxes are listed in the order the two Apply clicks bring them up: first two genes added,
  // then one refused as a duplicate.
  boxes.Expect("2 item(s) added.").Expect("Duplicate values are not allowed.\n0 item(s) were added.");
  WhenShown([&](Dialog& d) {
    EXPECT_EQ(d.Title(), "Multiple Gene Selection");
    EXPECT_TRUE(d.IsItemShown(IDC_GENE_APPLY));
    EXPECT_FALSE(d.IsItemShown(platform::IDOK));
    EXPECT_FALSE(d.IsItemShown(IDC_GENE_NAME));
    EXPECT_EQ(Search(d), kByName);
    // Found rows alone are not enough for Apply; it needs a selection, and it goes off again once
    // the selection has been applied.
    EXPECT_FALSE(d.IsItemEnabled(IDC_GENE_APPLY));
    // Rows 0 and 2 in name order are "Alpha kinase" and "Delta 500 units", genes 1 and 4.
    SelectGridRows(d, IDC_GENE_GRID, {0, 2});
    EXPECT_TRUE(d.IsItemEnabled(IDC_GENE_APPLY));
    arrabel::testing::ClickOn(d, IDC_GENE_APPLY);
    EXPECT_FALSE(d.IsItemEnabled(IDC_GENE_APPLY));
    SelectGridRows(d, IDC_GENE_GRID, {0});
    arrabel::testing::ClickOn(d, IDC_GENE_APPLY);  // already there: nothing added
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  // The dialog was closed with IDCANCEL, but after genes were added the call returns IDOK. A
  // caller must not read the result as the button that was clicked.
  EXPECT_EQ(GeneSearchDialog(&caller, nullptr, &callerCache), platform::IDOK);
  ASSERT_EQ(callerCache.NumRows(), 2);
  EXPECT_EQ(callerCache.Get(0, 1), "Alpha kinase");
  EXPECT_EQ(callerCache.Get(1, 1), "Delta 500 units");
  EXPECT_EQ(callerCache.Get(1, 3), "2");  // the clone source goes over as its id
  // One call for two Apply clicks: the click that added nothing does not mark the caller as
  // modified.
  EXPECT_EQ(caller.modifiedCalls, std::vector<int>{1});
}

// --- Gene assignment ---

class GeneAssignment : public GeneSearch {
 protected:
  // Reads the table directly, so it shows what was really stored, whatever the dialog displays. A
  // well without a gene gives the text "NULL".
  std::string WellGene(int plate, int well) {
    return Sql("SELECT coalesce(GeneID::text, 'NULL') FROM cust01.tblWell WHERE PlateID = " + std::to_string(plate) +
               " AND WellID = " + std::to_string(well));
  }
  // Searches every gene and takes the row of the named one.
  static void TakeGene(Dialog& d, const std::string& name) {
    auto names = Search(d);
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) {
        // The old selection is cleared first, so a second TakeGene in the same dialog leaves just
        // the new row selected.
        hostrel::ClearSelected(d.ItemAs<hostrel::CSSDBGrid>(IDC_GENE_GRID));
        SelectGridRows(d, IDC_GENE_GRID, {static_cast<int>(i)});
        return;
      }
    // ADD_FAILURE marks the test as failed without leaving the script, so the steps after it still
    // run and can close the dialog.
    ADD_FAILURE() << "no gene " << name;
  }
};

TEST_F(GeneAssignment, ApplyStoresTheGeneInTheWellAndStampsThePlate) {
  // The plate starts with a stamp of another user and an old date, so that the new stamp can be
  // told from it at the end.
  Sql("INSERT INTO cust01.tblPlateStats (NumericID, UpdatedBy, UpdatedTime) VALUES (100, 3, '2001-01-01')");
  WhenShown([&](Dialog& d) {
    // The dialog opens with the well and gene texts its caller passed. Apply stays off until
    // another gene is taken.
    EXPECT_EQ(d.Title(), "Gene Assignment");
    EXPECT_EQ(d.ItemText(IDC_WELL), "A2");
    EXPECT_EQ(d.ItemText(IDC_GENE_NAME), "Gamma 50% protein");
    EXPECT_FALSE(d.IsItemEnabled(IDC_GENE_APPLY));
    TakeGene(d, "Alpha kinase");
    EXPECT_EQ(d.ItemText(IDC_GENE_NAME), "Alpha kinase");
    EXPECT_TRUE(d.IsItemEnabled(IDC_GENE_APPLY));
    arrabel::testing::SaveScreenshot(d, "gene-assignment");
    arrabel::testing::ClickOn(d, IDC_GENE_APPLY);
    EXPECT_FALSE(d.IsItemEnabled(IDC_GENE_APPLY));
    // Checked while the dialog is still open: Apply itself writes the well, not the closing of the
    // window.
    EXPECT_EQ(WellGene(100, 2), "1");
    arrabel::testing::ClickOn(d, platform::IDCANCEL);  // nothing unsaved: no question
  });
  // Blanks around the plate id are accepted. The result is the id of the gene now in the well, 1
  // for "Alpha kinase".
  EXPECT_EQ(GeneAssignmentDialog(" 100 ", "2", "A2", "3", "Gamma 50% protein"), 1);
  // The stamp now names user 7, who runs the tests, in place of 3, and its time has moved past the
  // planted date.
  EXPECT_EQ(Sql("SELECT UpdatedBy || '|' || (UpdatedTime > '2001-01-01') FROM cust01.tblPlateStats WHERE NumericID = "
                "100"),
            "7|true");
}

TEST_F(GeneAssignment, SameGeneWarnsClearRemovesTheGeneAndCloseAsksToSave) {
  BoxScript boxes;
  // The boxes follow the script: Apply with the well's own gene brings the first, closing after
  // Clear brings the question. Yes stores the pending change just as Apply would.
  boxes.Expect("No new gene assignmnent was made.").Expect("Would you like to save the changes?", platform::IDYES);
  WhenShown([&](Dialog& d) {
    TakeGene(d, "Beta O'Brien");
    TakeGene(d, "Gamma 50% protein");  // back to the well's own gene: Apply stays enabled
    EXPECT_TRUE(d.IsItemEnabled(IDC_GENE_APPLY));
    arrabel::testing::ClickOn(d, IDC_GENE_APPLY);
    EXPECT_EQ(WellGene(100, 2), "3");
    // Clear only empties the choice on screen. The well keeps gene 3 until the change is saved by
    // the answer to the question below.
    arrabel::testing::ClickOn(d, IDC_GENE_CLEAR);
    EXPECT_EQ(d.ItemText(IDC_GENE_NAME), "");
    EXPECT_TRUE(d.IsItemEnabled(IDC_GENE_APPLY));
    arrabel::testing::ClickOn(d, platform::IDCANCEL);  // Yes: Clear is stored
  });
  // After a stored Clear the well has no gene, and the caller gets 0.
  EXPECT_EQ(GeneAssignmentDialog("100", "2", "A2", "3", "Gamma 50% protein"), 0);
  EXPECT_EQ(WellGene(100, 2), "NULL");
  // This test planted no stamp for plate 100, so the one row was created when the cleared well was
  // stored.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblPlateStats WHERE NumericID = 100"), "1");
}

TEST_F(GeneAssignment, TheCallerIsHandedOnlyAGeneThatWasStored) {
  BoxScript boxes;
  boxes.Expect("Would you like to save the changes?", platform::IDNO);
  WhenShown([&](Dialog& d) {
    TakeGene(d, "Delta 500 units");
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  // The answer was No, so the caller gets gene 3, which is still in the well, and not gene 4,
  // which was selected when the dialog closed.
  EXPECT_EQ(GeneAssignmentDialog("100", "2", "A2", "3", "Gamma 50% protein"), 3);
  EXPECT_EQ(WellGene(100, 2), "3");

  // Ended by a double click on a row: nothing stored, the stored gene goes back.
  WhenShown([&](Dialog& d) {
    TakeGene(d, "Delta 500 units");
    auto* grid = d.ItemAs<hostrel::CSSDBGrid>(IDC_GENE_GRID);
    // Row 2 is "Delta 500 units", the row TakeGene has just selected. The double click ends the
    // dialog, so this script needs no closing click.
    ASSERT_TRUE(arrabel::testing::DoubleClickCell(*grid, 2, 1));
  });
  EXPECT_EQ(GeneAssignmentDialog("100", "2", "A2", "3", "Gamma 50% protein"), 3);
  EXPECT_EQ(WellGene(100, 2), "3");
}

TEST_F(GeneAssignment, APlateHeldForReleaseKeepsItsWellUnlessTheUserOverwrites) {
  // Tag decides what the stamp step allows: plate 100 with -1 is being processed for release,
  // plate 101 with 1 is only a candidate. Both carry user 3, so a later 7 shows that a new stamp
  // was written.
  Sql("INSERT INTO cust01.tblPlateStats (NumericID, UpdatedBy, UpdatedTime, Tag) VALUES (100, 3, '2001-01-01', -1),"
      " (101, 3, '2001-01-01', 1)");
  // The program's own stamp windows, answered with a click.
  arrabel::testing::LedgerinWindows windows;
  std::vector<arrabel::testing::StampWindowSeen> asked;

  // Being processed for release: only Refresh; the update is rolled back.
  WhenShown([&](Dialog& d) {
    TakeGene(d, "Alpha kinase");
    // The Apply click runs inside AnswerStampWindows, which collects the windows it brings up and
    // is told to answer Overwrite. For plate 100 that choice is not offered, so the update does
    // not go through.
    asked = arrabel::testing::AnswerStampWindows([&] { arrabel::testing::ClickOn(d, IDC_GENE_APPLY); },
                                                 ledgerin::StampDialog::Overwrite);
    EXPECT_TRUE(d.IsItemEnabled(IDC_GENE_APPLY));
    // The refused gene is still pending after Apply. Reset drops it, so the dialog can close
    // without the question about saving.
    arrabel::testing::ClickOn(d, IDC_GENE_RESET);
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  EXPECT_EQ(GeneAssignmentDialog("100", "2", "A2", "3", "Gamma 50% protein"), 3);
  EXPECT_EQ(WellGene(100, 2), "3");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].message.find("being processed for release"), std::string::npos) << asked[0].message;
  EXPECT_FALSE(asked[0].overwriteOffered);
  // Tag and user are as planted: a refused assignment leaves the plate's stamp alone as well as
  // its well.
  EXPECT_EQ(Sql("SELECT Tag || '|' || UpdatedBy FROM cust01.tblPlateStats WHERE NumericID = 100"), "-1|3");

  // A candidate for release, overwritten by the user: stored and stamped.
  WhenShown([&](Dialog& d) {
    TakeGene(d, "Beta O'Brien");
    asked = arrabel::testing::AnswerStampWindows([&] { arrabel::testing::ClickOn(d, IDC_GENE_APPLY); },
                                                 ledgerin::StampDialog::Overwrite);
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  // Well 2 of plate 101 starts without a gene, hence the empty gene id and name. Once overwritten,
  // the call returns the stored gene 2.
  EXPECT_EQ(GeneAssignmentDialog("101", "2", "B1", "", ""), 2);
  EXPECT_EQ(WellGene(101, 2), "2");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].overwriteOffered);
  EXPECT_EQ(Sql("SELECT UpdatedBy FROM cust01.tblPlateStats WHERE NumericID = 101"), "7");
}

TEST_F(GeneAssignment, AStampThatCannotBeWrittenLeavesTheWellAsItWas) {
  // The trigger makes every write to the stamp table fail, whether it inserts or updates. The well
  // can then keep gene 3 only if its update is undone together with the failed stamp.
  Sql("CREATE OR REPLACE FUNCTION cust01.refuse_stamp() RETURNS trigger LANGUAGE plpgsql AS"
      " $$ BEGIN RAISE EXCEPTION 'stamp refused'; END $$;"
      "CREATE TRIGGER refuse_stamp BEFORE INSERT OR UPDATE ON cust01.tblPlateStats"
      " FOR EACH ROW EXECUTE FUNCTION cust01.refuse_stamp();");
  BoxScript boxes;
  boxes.Expect("Gene assignment failed: Database access error updating timestamp.")
      .Expect("Would you like to save the changes?", platform::IDNO);
  WhenShown([&](Dialog& d) {
    TakeGene(d, "Alpha kinase");
    arrabel::testing::ClickOn(d, IDC_GENE_APPLY);
    EXPECT_TRUE(d.IsItemEnabled(IDC_GENE_APPLY));  // the choice is still pending
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  EXPECT_EQ(GeneAssignmentDialog("100", "2", "A2", "3", "Gamma 50% protein"), 3);
  // The trigger goes before its function, because PostgreSQL will not drop a function that a
  // trigger still uses. Both are removed so that later writes of stamps are not refused.
  Sql("DROP TRIGGER refuse_stamp ON cust01.tblPlateStats; DROP FUNCTION cust01.refuse_stamp();");
  EXPECT_EQ(WellGene(100, 2), "3");
}

// Kept outside the test because the help viewer is set as a plain function, which cannot capture a
// local variable.
int g_helpTopic = 0;
void RecordHelpTopic(const std::string&, int topic) {
  g_helpTopic = topic;
}

TEST_F(GeneAssignment, HelpOfTheAssignmentIsItsOwnTopic) {
  platform::HKEY key;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0, 0, &key), 0);
  platform::RegSetStringValue(key, "ClientPath", "C:\\Program Files\\Arrabel");
  platform::RegCloseKey(key);
  // The earlier viewer is kept and put back at the end, since the setting outlives this test.
  platform::ui::HelpViewer previous = platform::ui::SetHelpViewer(&RecordHelpTopic);
  WhenShown([&](Dialog& d) {
    arrabel::testing::PressKey(d, Qt::Key_F1);
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  GeneAssignmentDialog("100", "2", "A2", "3", "Gamma 50% protein");
  // Checked before the second dialog opens, because its F1 overwrites the recorded topic: 12 for
  // the assignment, then 6 for the gene search.
  EXPECT_EQ(g_helpTopic, 12);
  WhenShown([&](Dialog& d) {
    arrabel::testing::PressKey(d, Qt::Key_F1);
    arrabel::testing::ClickOn(d, IDC_GENE_CANCEL);
  });
  GeneSearchDialog(nullptr, nullptr, nullptr);
  EXPECT_EQ(g_helpTopic, 6);
  platform::ui::SetHelpViewer(previous);
}

TEST_F(GeneAssignment, PlateAndWellMustBeNumbersOfAWellThatExists) {
  BoxScript boxes;
  // One box for each of the three calls below: a blank plate id, a plate id with text after the
  // number, and a well id with text after the number. They return 0 without a dialog being driven.
  for (int i = 0; i < 3; ++i)
    boxes.Expect("Unable to Display Gene Assignment Dialog.\nPlateID or WellID was not specified.");
  EXPECT_EQ(GeneAssignmentDialog(" ", "2", "A2", "3", "x"), 0);
  EXPECT_EQ(GeneAssignmentDialog("100 OR 1=1", "2", "A2", "3", "x"), 0);
  EXPECT_EQ(GeneAssignmentDialog("100", "2; DELETE FROM cust01.tblWell", "A2", "3", "x"), 0);
  // All five planted wells are still there, so the text after the well number was not run as a
  // statement.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblWell"), "5");

  // Well 9 is a proper number but plate 100 has no such well. The dialog therefore opens, and the
  // failure comes only when Apply finds no row to update.
  boxes.Expect("Gene assignment failed: no such plate well.");
  WhenShown([&](Dialog& d) {
    TakeGene(d, "Alpha kinase");
    arrabel::testing::ClickOn(d, IDC_GENE_APPLY);
    arrabel::testing::ClickOn(d, IDC_GENE_RESET);
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  EXPECT_EQ(GeneAssignmentDialog("100", "9", "H9", "", ""), 0);
  // The failed assignment left no stamp behind either: a plate is not marked as changed when no
  // well was.
  EXPECT_EQ(Sql("SELECT count(*) FROM cust01.tblPlateStats"), "0");
}

}  // namespace
