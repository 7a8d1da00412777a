// The plate search driven as a user drives it over a small fixture: plate
// group, project node, type, texts (gene names too) and dates, the found
// rows compared with the fixture, and plates handed back as a chooser and
// into a caller's cache.

#include <gtest/gtest.h>

#include "SearchDriving.h"
#include "common/Ledgerin.h"
#include "search/Seekwell.h"
#include "search/seekwell/PlateSearch.h"
#include "testing/TestingUi.h"

using arrabel::testing::BoxScript;
using arrabel::testing::TypeInto;
using namespace searchtest;
using namespace seekwell;
using platform::ui::Dialog;

namespace {

using Rows = std::vector<std::string>;

class PlateSearch : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    // The generation dates sit on the edges of one day: plates 100 and 101 at the first and last
    // second of May 1, 2001, plate 102 one second before and plate 103 at the next midnight. "100%
    // done" and "1000 wells" differ only if "%" is literal. The labels "P.1" and "p.1.2" differ in
    // case, and batch 11 lists plate 103 before plate 100.
    Sql("INSERT INTO cust01.tblPlate (NumericID, Barcode, Name, GenerationDate, RecvDate, NumWells, Notes, "
        "PlateTypeID) VALUES"
        " (100, 'PL000100', 'Alpha plate', '2001-05-01 00:00:00', '2001-06-01 12:00', 96, 'O''Neil''s notes', 3),"
        " (101, 'PL000101', 'Beta plate', '2001-05-01 23:59:59', NULL, 96, '100% done', 3),"
        " (102, 'PL000102', 'Gamma plate', '2001-04-30 23:59:59', NULL, 384, '1000 wells', 2),"
        " (103, 'PL000103', 'Delta plate', '2001-05-02 00:00:00', NULL, 96, NULL, NULL);"
        "INSERT INTO cust01.tblPlateType (NumericID, Name) VALUES (2, 'Deep well'), (3, 'Flat');"
        "INSERT INTO cust01.tblGene (NumericID, Name) VALUES (1, 'Alpha kinase'), (2, 'Beta');"
        "INSERT INTO cust01.tblWell (PlateID, WellID, GeneID) VALUES (100, 1, 1), (103, 5, 1), (101, 1, 2);"
        "INSERT INTO cust01.tblBatchType (NumericID, Name) VALUES (5, 'Print');"
        "INSERT INTO cust01.tblBatch (NumericID, Barcode, BatchTypeID) VALUES (11, 'BA000011', 5), (12, 'BA000012', "
        "NULL);"
        "INSERT INTO cust01.tblBatchDtls (BatchID, PlateID, PlateIndex) VALUES (11, 103, 1), (11, 100, 2);"
        "INSERT INTO cust01.tblObjectTree (NumericID, Name) VALUES (1, 'Project'), (2, 'Secret');"
        "INSERT INTO cust01.tblProjectPrivilege (TreeID, UserID) VALUES (1, 7), (2, 8);"
        "INSERT INTO cust01.tblObjectTreeNode (NumericId, NodeLabel, Description, FullNodeLabel, TreeID) VALUES"
        " (31, '1', 'Top', 'P.1', 1), (32, '2', 'Sub', 'p.1.2', 1), (33, '3', 'O''Brien''s', 'P.2 O''Brien', 1),"
        " (34, '4', 'Empty', 'P.3', 1);"
        // Under the same node: plate 100, slide 101 and sample 102 (kinds 1, 2, 3).
        "INSERT INTO cust01.tblObjectTreeNodeDtls (ObjectID, ObjectType, NodeId) VALUES"
        " (100, 1, 32), (101, 2, 32), (102, 3, 31), (102, 1, 33);");
  }

  static Rows Search(Dialog& d) { return SearchRows(d, IDC_SEARCH, IDC_PLATE_GRID, 1); }
  // Chooses the field to search in and replaces its text. Emptying comes first because TypeInto
  // adds to what is already there.
  static void Field(Dialog& d, int field, const std::string& text) {
    Pick(d, IDC_PLATE_FIELD, field);
    arrabel::testing::TypeOver(d, IDC_PLATE_TEXT, "");
    TypeInto(d, IDC_PLATE_TEXT, text);
  }
};

TEST_F(PlateSearch, ChooserFindsByGroupTypeTextAndGeneAndHandsBackThePlate) {
  bool ran = false;
  WhenShown([&](Dialog& d) {
    EXPECT_EQ(d.Title(), "Find Plates");
    EXPECT_EQ(d.ItemText(IDC_DATE).size(), 10u);  // the server's date, MM/DD/YYYY
    EXPECT_FALSE(d.IsItemEnabled(IDC_DATE));
    EXPECT_EQ(Search(d), (Rows{"PL000100", "PL000101", "PL000102", "PL000103"}));
    EXPECT_EQ(d.ItemText(IDC_GRID_CAPTION), "Found Plates (4)");
    EXPECT_EQ(GridColumn(d, IDC_PLATE_GRID, 5), (Rows{"96", "96", "384", "96"}));

    // Every batch is offered, with its type's name when it has one.
    EXPECT_EQ(ComboColumn(d, IDC_PLATE_GROUP, 2), (Rows{"<All Types>", "Print", ""}));
    Choose(d, IDC_PLATE_GROUP, 1, "BA000011");
    EXPECT_EQ(Search(d), (Rows{"PL000103", "PL000100"}));  // in their order within the batch
    // Criteria apply together, so the batch is released before the type is tried: plate 102, the
    // only "Deep well", is not in batch 11.
    Choose(d, IDC_PLATE_GROUP, 1, "<All Groups>");
    Choose(d, IDC_PLATE_TYPE, 1, "Deep well");
    EXPECT_EQ(Search(d), (Rows{"PL000102"}));
    Choose(d, IDC_PLATE_TYPE, 1, "<All Types>");

    // A typed "%" and a quote are matched as typed.
    Field(d, 5, "100%");
    EXPECT_EQ(d.ItemText(IDC_PLATE_TEXT_LABEL), "Enter Plate's Notes");
    // As a wildcard, "%" would let "100%" also match "1000 wells", the notes of plate 102.
    EXPECT_EQ(Search(d), (Rows{"PL000101"}));
    Field(d, 5, "o'neil");
    EXPECT_EQ(Search(d), (Rows{"PL000100"}));

    // Gene names: the plates holding the gene in any well; none when no well does.
    Field(d, 3, "KINASE");
    // "KINASE" matches gene 1 whatever the case, and gene 1 is in well 1 of plate 100 and well 5
    // of plate 103.
    EXPECT_EQ(Search(d), (Rows{"PL000100", "PL000103"}));
    Field(d, 3, "no such gene");
    // A name that matches no gene must give an empty result, not drop the criterion and list every
    // plate.
    EXPECT_EQ(Search(d), Rows{});
    EXPECT_EQ(d.ItemText(IDC_GRID_CAPTION), "Found Plates (0)");

    Field(d, 3, "kinase");
    Search(d);
    SelectGridRows(d, IDC_PLATE_GRID, {1});
    EXPECT_EQ(d.ItemText(IDC_SELECTED_PLATE), "PL000103");
    arrabel::testing::SaveScreenshot(d, "plate-search");
    ran = true;
    arrabel::testing::ClickOn(d, platform::IDOK);
  });
  // Row 1 of the last search was PL000103, and the chooser returns its id, 103.
  EXPECT_EQ(PlateSearchDialog(nullptr, nullptr, nullptr, false), 103);
  EXPECT_TRUE(ran);

  // Cancel after choosing a row hands back nothing.
  WhenShown([&](Dialog& d) {
    Search(d);
    SelectGridRows(d, IDC_PLATE_GRID, {0});
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  EXPECT_EQ(PlateSearchDialog(nullptr, nullptr, nullptr, false), 0);
}

TEST_F(PlateSearch, DatesBeforeOnAndAfterTheDayAndTheirWarnings) {
  BoxScript boxes;
  // The boxes come in script order: the blank date first, then the text that is no date.
  boxes.Expect("No date was specified.").Expect("Date is invalid. Please re-enter.");
  WhenShown([&](Dialog& d) {
    Pick(d, IDC_DATE_FIELD, 1);
    EXPECT_TRUE(d.IsItemEnabled(IDC_DATE));
    EXPECT_TRUE(d.IsItemEnabled(IDC_DATE_RELATION));
    arrabel::testing::TypeOver(d, IDC_DATE, "5/1/2001");
    Pick(d, IDC_DATE_RELATION, DateOn);
    EXPECT_EQ(Search(d), (Rows{"PL000100", "PL000101"}));  // 12:00:00 AM to 11:59:59 PM
    // After the search the field shows the date in the full MM/DD/YYYY form, although it was typed
    // as 5/1/2001.
    EXPECT_EQ(d.ItemText(IDC_DATE), "05/01/2001");
    Pick(d, IDC_DATE_RELATION, DateBefore);
    EXPECT_EQ(Search(d), (Rows{"PL000102"}));
    Pick(d, IDC_DATE_RELATION, DateAfter);
    // "After" begins with the next day: plate 103 at midnight on May 2 is found, while plate 101
    // at 23:59:59 on May 1 is not.
    EXPECT_EQ(Search(d), (Rows{"PL000103"}));
    // The received date: only plate 100 has one.
    Pick(d, IDC_DATE_FIELD, 2);
    // The relation is still "after". The typed time is dropped from the field, and plate 100,
    // received on June 1, lies after the day.
    arrabel::testing::TypeOver(d, IDC_DATE, "05/31/2001 10:00");
    EXPECT_EQ(Search(d), (Rows{"PL000100"}));
    EXPECT_EQ(d.ItemText(IDC_DATE), "05/31/2001");

    arrabel::testing::TypeOver(d, IDC_DATE, "  ");
    arrabel::testing::ClickOn(d, IDC_SEARCH);
    arrabel::testing::TypeOver(d, IDC_DATE, "abc");
    arrabel::testing::ClickOn(d, IDC_SEARCH);
    // The grid keeps the row of the last good search, since both rejected dates stopped before any
    // query.
    EXPECT_EQ(GridColumn(d, IDC_PLATE_GRID, 1), (Rows{"PL000100"}));  // nothing was run
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  EXPECT_EQ(PlateSearchDialog(nullptr, nullptr, nullptr, false), 0);
}

TEST_F(PlateSearch, ProjectNodesTakeTheirPlatesOnlyIgnoringCase) {
  BoxScript boxes;
  boxes.Expect("No plate search criteria was specified.");
  WhenShown([&](Dialog& d) {
    EXPECT_EQ(ComboColumn(d, IDC_PROJECT_TREE, 1), (Rows{"<All Trees>", "Project"}));  // trees of the user's privileges
    Choose(d, IDC_PROJECT_TREE, 1, "Project");
    // The nodes are listed by description, not by label: "Empty" has the label P.3 and still
    // stands first.
    EXPECT_EQ(ComboColumn(d, IDC_PROJECT_NODE, 2), (Rows{"<All Nodes>", "Empty", "O'Brien's", "Sub", "Top"}));
    // Plate 100 hangs on node 32 and plate 102 on node 33. Object 101 is there as a slide, so the
    // plate with the same number must not appear.
    EXPECT_EQ(Search(d), (Rows{"PL000100", "PL000102"}));  // every node; plates only
    Choose(d, IDC_PROJECT_NODE, 2, "Top");
    // Object 102 also hangs on "Top", but as a sample, so plate 102 stays out. Plate 100 comes
    // from the node below.
    EXPECT_EQ(Search(d), (Rows{"PL000100"}));  // "P.1" takes "p.1.2"
    Choose(d, IDC_PROJECT_NODE, 2, "O'Brien's");
    EXPECT_EQ(Search(d), (Rows{"PL000102"}));
    // A node without plates under it finds none; a field without text runs nothing.
    Choose(d, IDC_PROJECT_NODE, 2, "Empty");
    EXPECT_EQ(Search(d), Rows{});
    Pick(d, IDC_PLATE_FIELD, 1);
    arrabel::testing::ClickOn(d, IDC_SEARCH);
    // The caption has lost its count, which tells this refused search from the one before it,
    // which ran and found nothing.
    EXPECT_EQ(d.ItemText(IDC_GRID_CAPTION), "Found Plates");
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  PlateSearchDialog(nullptr, nullptr, nullptr, false);
}

TEST_F(PlateSearch, TypedBatchBarcodeChoosesTheBatchOnceComplete) {
  BoxScript boxes;
  boxes.Expect("Requested Plate Group not found.");
  WhenShown([&](Dialog& d) {
    auto* group = d.ItemAs<hostrel::CSSDBCombo>(IDC_PLATE_GROUP);
    // The combo is emptied so that the barcode is typed from its first character.
    group->SetText("");
    TypeInto(d, IDC_PLATE_GROUP, "BA00001");
    // While the barcode is incomplete, Search is off. The next character completes BA000011, which
    // selects its row and turns Search on again.
    EXPECT_FALSE(d.IsItemEnabled(IDC_SEARCH));
    TypeInto(d, IDC_PLATE_GROUP, "1");
    EXPECT_TRUE(d.IsItemEnabled(IDC_SEARCH));
    // Row 0 is "<All Groups>", so BA000011 is the first batch in the list.
    EXPECT_EQ(hostrel::GetComboRow(group), 1);
    EXPECT_EQ(Search(d), (Rows{"PL000103", "PL000100"}));
    group->SetText("");
    TypeInto(d, IDC_PLATE_GROUP, "BA000099");
    // A complete barcode that matches no batch brings up the box, and the combo goes back to the
    // batch chosen before.
    EXPECT_EQ(group->GetText(), "BA000011");
    EXPECT_TRUE(d.IsItemEnabled(IDC_SEARCH));
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  PlateSearchDialog(nullptr, nullptr, nullptr, false);
}

class CallerDialog : public hostrel::CBaseDlg {
 public:
  CallerDialog() : CBaseDlg(platform::ui::DialogTemplate{"Plate Group", 0, 0, {}}) {}
  // Keeps every value passed, so the number of reported changes can be checked along with the
  // value.
  void SetModified(int modified) override { modifiedCalls.push_back(modified); }
  std::vector<int> modifiedCalls;
};

TEST_F(PlateSearch, MultipleSelectionAppendsTheSelectionAgainWhenDuplicatesAreAllowed) {
  CallerDialog caller;
  CDBQueryResults callerCache;
  callerCache.Init(6);
  BoxScript boxes;
  boxes.Expect("2 item(s) added.").Expect("1 item(s) added.");
  WhenShown([&](Dialog& d) {
    EXPECT_EQ(d.Title(), "Multiple Plate Selection");
    // In this mode the chooser's two buttons serve as Apply and Close. IDOK therefore adds the
    // selection and leaves the dialog open, so it can be clicked twice here.
    EXPECT_EQ(d.ItemText(platform::IDOK), "&Apply");
    EXPECT_EQ(d.ItemText(platform::IDCANCEL), "&Close");
    EXPECT_FALSE(d.IsItemShown(IDC_SELECTED_PLATE));
    Search(d);
    // The rows are picked as 3, then 1, and the cache receives them in that order, PL000103 before
    // PL000101, not in grid order.
    SelectGridRows(d, IDC_PLATE_GRID, {3, 1});
    arrabel::testing::ClickOn(d, platform::IDOK);
    // Without the clearing, row 3 could still be selected and be added again; the second box
    // expects one item.
    hostrel::ClearSelected(d.ItemAs<hostrel::CSSDBGrid>(IDC_PLATE_GRID));
    SelectGridRows(d, IDC_PLATE_GRID, {1});
    arrabel::testing::ClickOn(d, platform::IDOK);
    arrabel::testing::ClickOn(d, platform::IDCANCEL);
  });
  // The last argument allows duplicates, so PL000101 ends up in the cache twice. The result is
  // IDCANCEL although plates were added, so a caller has to look at the cache to learn what came
  // over.
  EXPECT_EQ(PlateSearchDialog(&caller, nullptr, &callerCache, true), platform::IDCANCEL);
  Rows barcodes;
  for (int row = 0; row < callerCache.NumRows(); ++row) barcodes.push_back(callerCache.Get(row, 1));
  EXPECT_EQ(barcodes, (Rows{"PL000103", "PL000101", "PL000101"}));
  // Each Apply added something, and each reported one change to the caller.
  EXPECT_EQ(caller.modifiedCalls, (std::vector<int>{1, 1}));
}

}  // namespace
