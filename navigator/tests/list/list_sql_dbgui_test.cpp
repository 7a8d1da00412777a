// The list texts of every kind before translation, each as the system
// writes it, and the rows they give on the fixture.

#include <algorithm>

#include "ListFixture.h"
#include "dialogmanager/Hostrel.h"
#include "navigator/Navigator.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace navtest;

namespace {

// Compares each list kind's statement letter for letter while &1, &2 and %s still stand in it,
// then shows items in the dialog and compares the grid and the result columns behind it. The
// constants are statement heads that stop where the kinds begin to differ, and the tables below
// append the rest. This one stops after FROM because kind 0 reaches the arrays through other
// tables than the group kinds. Its nine columns give eight grid cells: NumericID stays hidden and
// BatchTypeID appears as a name.
const std::string kArrays =
    "SELECT Kiv.NumericID, Kiv.Barcode, Batch.BatchTypeID, Probe1.Barcode, Probe1.Name,Probe2.Barcode, Probe2.Name, "
    "Batch.Barcode, Kiv.AnalyzeDate FROM ";
// Completes kArrays for the group kinds. It already holds the WHERE, so whatever is appended must
// begin with " AND". The (+)= marks make both probes optional, which keeps an array without
// samples in the list.
const std::string kGroupFrom =
    "&1.tblKivGroupDtls KivGroupDtls, &1.tblKiv Kiv, &1.tblBatch Batch, &1.tblProbe Probe1, &1.tblProbe Probe2 WHERE "
    "Kiv.BatchID = Batch.NumericID AND KivGroupDtls.KIVID = Kiv.NumericID AND Probe1.NumericID (+)= Kiv.Probe1ID AND "
    "Probe2.NumericID (+)= Kiv.Probe2ID";
// The tab after WHERE is part of the expected text. DISTINCT lists a gene once even if its group
// holds it twice.
const std::string kGene =
    "SELECT DISTINCT Gene.NumericID, Gene.Name, Gene.CloneID, Gene.CloneSrcID, Gene.AccessionNum FROM &1.tblGene Gene, "
    "&1.tblGeneGroupDtls GeneGroupDtls WHERE \tGene.NumericID = GeneGroupDtls.GeneID AND GeneGroupDtls.GeneGroupID = ";
// No kind adds an ORDER BY to this text, so the row test sorts plate group rows before comparing
// them.
const std::string kPlate =
    "SELECT Plate.NumericID, Plate.Barcode, Plate.Name, Plate.GenerationDate, Plate.RecvDate, Plate.NumWells FROM "
    "&1.tblPlate Plate, &1.tblBatchDtls BatchDtls WHERE Plate.NumericID = BatchDtls.PlateID AND BatchDtls.BatchID = ";
// The missing space after "Probe.TissueSource," matters, since the comparison is exact.
const std::string kSample =
    "SELECT DISTINCT Probe.NumericID, Probe.Barcode, Probe.Name, Probe.FluorescentLabel, "
    "Probe.TissueSource,Probe.GenerationDate, Probe.RecvDate FROM &1.tblProbe Probe, &1.tblProbeGroupDtls "
    "ProbeGroupDtls WHERE Probe.NumericID = ProbeGroupDtls.ProbeID AND ProbeGroupDtls.ProbeGroupID = ";
// Ends inside the quoted customer id: the tests append the id, its closing quote and the sort.
// Tables under &2 hold the production data, those under &1 the rest.
const std::string kPlateSets =
    "SELECT PlateSet.NumericID, PlateSet.Barcode, PlateSet.Name, PlateSet.DesignID,  PlateSet.BatchTypeID, "
    "PlateSet.PlateSetType, PlateSet.Quality, PlateSet.UsageCount, PlateSet.Notes FROM &2.tblPlateSet PlateSet LEFT "
    "OUTER JOIN &1.tblKivDesign KivDesign ON KivDesign.Numericid = PlateSet.DesignID WHERE PlateSet.CustomerID = '";
// The inner join to the design's positions yields one row per position, and the outer joins leave
// the plate columns null where no plate fills it. Production records must match the customer as
// well as the plate. Unlike kPlateSets this text is whole, with customer 01 written in and only
// the set's id left as %s.
const std::string kPlateSetPlates =
    "SELECT Plate.Numericid, DesignDtls.PlateIndex,DesignPlate.LotNo,Plate.ShipBarcode,PlateSetPlates.Barcode,"
    "PlateProdInfo.Quality, Plate.Name, Plate.NumWells, Plate.PlateTypeID,Plate.RecvDate, Plate.RecvState, "
    "IsNull(DesignPlate.Class,0),PlateProdInfo.UsageCount,Left(PlateProcess1.Value,20), Left(PlateProcess2.Value,20), "
    "NULL,State.Name, PlateProdInfo.CurState, Plate.ReferenceID,PlateProdInfo.CurGroupID FROM &2.tblPlateSet PlateSet "
    "INNER JOIN &1.tblKivDesignDtls DesignDtls ON DesignDtls.DesignID = PlateSet.DesignID LEFT OUTER JOIN "
    "&1.tblKivDesignPlate DesignPlate ON (DesignDtls.GDPlateID = DesignPlate.NumericID) LEFT OUTER JOIN "
    "&2.tblPlateSetPlates PlateSetPlates ON (PlateSetPlates.PlateSetID = PlateSet.NumericID AND "
    "PlateSetPlates.CustomerID = PlateSet.CustomerID AND PlateSetPlates.PlateIndex = DesignDtls.PlateIndex) LEFT "
    "OUTER JOIN &1.tblPlate Plate ON PlateSetPlates.PlateID  = Plate.NumericID LEFT OUTER JOIN &2.tblPlateProdInfo "
    "PlateProdInfo ON (PlateProdInfo.CustomerID = PlateSetPlates.CustomerID AND PlateProdInfo.NumericID = "
    "Plate.NumericID) LEFT OUTER JOIN KivProduction..tblStates State ON PlateProdInfo.CurState = State.StateID AND "
    "State.Type = 1 LEFT OUTER JOIN &2.tblPlateProcessing PlateProcess1 ON PlateProcess1.NumericID=Plate.NumericID "
    "AND PlateProcess1.CustomerID = PlateProdInfo.CustomerID AND PlateProcess1.AttributeID = 901 LEFT OUTER JOIN "
    "&2.tblPlateProcessing PlateProcess2 ON PlateProcess2.NumericID=Plate.NumericID AND PlateProcess2.CustomerID = "
    "PlateProcess1.CustomerID AND PlateProcess2.AttributeID = 902 WHERE PlateSet.NumericID = %s AND "
    "PlateSet.CustomerID = '01' ORDER BY DesignDtls.PlateIndex ASC ";

struct SqlRow {
  // The number given to GetBranch.
  int kind;
  std::string name;
  // Empty for a branch that has no statement of its own.
  std::string sql;
};

TEST_F(ListTest, EveryKindListsWithItsOwnText) {
  Open();
  // Kind 0 selects by the design of the batch type, kinds 1 to 3 by group. Kind 11 has no id to
  // fill in, and its 1=0 makes the list empty. Kinds 16 to 19 each return one row, a fixed label
  // with a count.
  const SqlRow rows[] = {
      {0, "Array",
       kArrays +
           "&1.tblKiv Kiv, &1.tblBatch Batch, &1.tblBatchType BatchType, &1.tblProbe Probe1, &1.tblProbe Probe2 "
           "WHERE Kiv.BatchID = Batch.NumericID AND Batch.BatchTypeID = BatchType.NumericID AND Probe1.NumericID (+)= "
           "Kiv.Probe1ID AND Probe2.NumericID (+)= Kiv.Probe2ID AND BatchType.DesignID = %s ORDER BY Kiv.NumericID "
           "ASC "},
      {1, "Array", kArrays + kGroupFrom + " AND KivGroupDtls.KivGroupID = %s ORDER BY Kiv.NumericID ASC "},
      {2, "Array", kArrays + kGroupFrom + " AND KivGroupDtls.KivGroupID = %s ORDER BY Kiv.NumericID ASC "},
      {3, "Array", kArrays + kGroupFrom + " AND KivGroupDtls.KivGroupID = %s ORDER BY Kiv.NumericID ASC "},
      {4, "Gene", kGene + "%s ORDER BY Gene.Name ASC "},
      {5, "Gene", kGene + "%s ORDER BY Gene.Name ASC "},
      {6, "Plate", kPlate + "%s"},
      {7, "Plate", kPlate + "%s"},
      {8, "Probe", kSample + "%s"},
      {9, "Probe", kSample + "%s"},
      {10, "Find", ""},
      {11, "Array", kArrays + kGroupFrom + " AND 1=0 "},
      {12, "Gene", kGene + "%s ORDER BY Gene.Name ASC "},
      {13, "Plate", kPlate + "%s"},
      {14, "Probe", kSample + "%s"},
      {15, "Groups", ""},
      {16, "Array Groups", "SELECT 'Array Groups', COUNT(*) FROM &1.tblKivGroup "},
      {17, "Gene Groups", "SELECT 'Gene Groups', COUNT(*) FROM &1.tblGeneGroup "},
      {18, "Plate Groups", "SELECT 'Plate Groups', COUNT(*) FROM &1.tblBatch "},
      {19, "Probe Groups", "SELECT 'Probe Groups', COUNT(*) FROM &1.tblProbeGroup "},
      {20, "Hierarchy", ""},
      {21, "Hierarchy", ""},
      {22, "Hierarchy", ""},
      {23, "Production", ""},
      {24, "PlateSets", kPlateSets + "01'  ORDER BY PlateSet.NumericID ASC "},
      {25, "Plate", kPlateSetPlates},
  };
  for (const SqlRow& row : rows) {
    SCOPED_TRACE("kind " + std::to_string(row.kind));
    navigator::CNavigatorBranch* branch = dlg->Pane()->GetBranch(row.kind);
    // Ends the test here, because the next lines dereference the branch.
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->name, row.name);
    EXPECT_EQ(branch->GetSQL(), row.sql);
  }
  // The kinds run from 0 to 25; a number just outside either end gives null.
  EXPECT_EQ(dlg->Pane()->GetBranch(26), nullptr);
  EXPECT_EQ(dlg->Pane()->GetBranch(-1), nullptr);
}

// The customer id is text of the session: its quote is doubled in both
// production lists.
TEST_F(ListTest, ACustomerIdWithAQuoteIsDoubledInThePlateSetLists) {
  // Set before Open, so that the dialog starts with this customer.
  ConfigureSession("Q'", 7);
  Open();
  // Of the three quotes after Q, the first two are the doubled quote of the id and the third
  // closes the literal.
  EXPECT_EQ(dlg->Pane()->GetBranch(24)->GetSQL(), kPlateSets + "Q'''  ORDER BY PlateSet.NumericID ASC ");
  const std::string plates = dlg->Pane()->GetBranch(25)->GetSQL();
  EXPECT_NE(plates.find("PlateSet.CustomerID = 'Q'''"), std::string::npos) << plates;
  // Running the list shows that the server accepts the quoted text, which comparing strings alone
  // would not.
  Show(Row({"Production", "PlateSets"}, "PSQUOTE"));
  // Design 1 has 8 positions, none filled for this customer.
  EXPECT_EQ(dlg->Pane()->CurrentResults()->NumRows(), 8);
  EXPECT_EQ(dlg->Pane()->CurrentResults()->GetError(), "");
}

struct ListRow {
  // The tree path from the top down to the item's parent; empty for an item at the top level.
  std::vector<std::string> folder;
  std::string item;  // empty: the folder itself
  std::string caption;
  // One text per grid row, its visible cells joined by a bar. A null shows as an empty cell, so
  // "KIV00002|Human 10K|||||BATCH010|" has neither samples nor an analysis date.
  std::vector<std::string> rows;
  bool unordered = false;  // a list without a sort comes as the server gives it
};

TEST_F(ListTest, EachItemShowsItsRowsWithTheirLookUps) {
  Open();
  // Ids appear here as names: in PS0002, "Human 10K" comes from DesignID and "Mouse 5K" from
  // BatchTypeID. Rows are expected in the order of the statement's sort, so BRCA1 precedes TP53 in
  // the gene group.
  const ListRow cases[] = {
      // The outer join: arrays without one or both samples are listed.
      {{"Array Designs"},
       "Human 10K",
       "Array Details for (Human 10K)",
       {"KIV00001|Human 10K|PRB00101|liver|PRB00102|colon|BATCH010|03/04/2026", "KIV00002|Human 10K|||||BATCH010|",
        "KIV00003|Human 10K|PRB00101|liver|PRB00102|colon|BATCH011|",
        "KIV00012|Human 10K|PRB00101|liver|||BATCH011|05/06/2026",
        "KIV00015|Human 10K|PRB00102|colon|PRB00101|liver|BATCH011|",
        "KIV00020|Human 10K|||PRB00102|colon|BATCH011|07/08/2026"}},
      {{"Array Designs"}, "Mouse 5K", "Array Details for (Mouse 5K)", {}},
      {{"Data Groups", "Array Groups", "Private"},
       "Mine",
       "Array Details for (Mine)",
       {"KIV00003|Human 10K|PRB00101|liver|PRB00102|colon|BATCH011|",
        "KIV00020|Human 10K|||PRB00102|colon|BATCH011|07/08/2026"}},
      {{"Data Groups", "Gene Groups", "Private"},
       "Kinases",
       "Gene Details for (Kinases)",
       {"BRCA1|C002|IMAGE|NM_007294", "TP53|C001|RIKEN|NM_000546"}},
      {{"Data Groups", "Plate Groups", "Custom"},
       "BATCH010",
       "Plate Details for (BATCH010)",
       {"PLT00201|first|||96", "PLT00202|second|||96"},
       true},
      {{"Data Groups"}, "Array Groups", "Array Groups Details for (Array Groups)", {"Array Groups|4"}},
      {{"Data Groups"}, "Plate Groups", "Plate Groups Details for (Plate Groups)", {"Plate Groups|3"}},
      {{}, "Hierarchy", "Hierarchy Details for (Hierarchy)", {}},
      {{"Production"},
       "PlateSets",
       "PlateSets Details for (PlateSets)",
       {"PS0001|Set one|Human 10K|Human 10K|Standard Plate Set|Validated|2|first set",
        "PS0002||Human 10K|Mouse 5K||||"}},
      // 8 positions of the design, 5 filled; the review codes cut at 20.
      {{"Production", "PlateSets"},
       "PS0001",
       "Plate Details for (PS0001)",
       {"1|LOT1|SHIP201|PLT00201|Passed|0|3|PASSED-AFTER-SECOND-|RTA OK||LOT1",
        "2|LOT2|SHIP202|PLT00202|Failed|0|0||||LOT2", "3|LOT3|SHIP203|PLT00203||0|||||LOT3", "4|LOT4||||0|||||",
        "5|LOT5|SHIP205|PLT00205||0|||||LOT5", "6|LOT6||||0|||||", "7|LOT7||||0|||||",
        "8|LOT8|SHIP208|PLT00208||1|||||LOT8"}},
  };
  for (const ListRow& c : cases) {
    SCOPED_TRACE(c.caption);
    // Row needs a parent folder; a top-level item such as Hierarchy is found by Item alone.
    const std::int32_t item = c.folder.empty() ? Item({c.item}) : Row(c.folder, c.item);
    Show(item);
    EXPECT_EQ(dlg->Pane()->GridCaption(), c.caption);
    std::vector<std::string> rows = GridRows();
    // Only the actual rows are sorted, so the expected rows of an unordered case must be written
    // in ascending order.
    if (c.unordered) std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.rows);
    // A branch without a statement, such as Hierarchy, may have no results to ask for an error.
    if (hostrel::CDBQueryResults* results = dlg->Pane()->CurrentResults()) {
      EXPECT_EQ(results->GetError(), "");
    }
  }
}

}  // namespace

namespace {

// The production joins behind the hidden columns: the state's name of plate
// states only, the usage count and the current state of this customer's
// production record.
TEST_F(ListTest, APlateSetPositionCarriesItsProductionState) {
  Open();
  Show(Row({"Production", "PlateSets"}, "PS0001"));
  hostrel::CDBQueryResults* results = dlg->Pane()->CurrentResults();
  ASSERT_NE(results, nullptr);
  ASSERT_EQ(results->NumRows(), 8);
  // Columns count from 0 through the whole select list of kPlateSetPlates, hidden ones included: 0
  // is the plate's id, 12 the usage count, 16 the state's name, 17 the current state and 18 the
  // reference id.
  const std::pair<int, std::string> cells[] = {{0, "201"},         {6, "first"}, {7, "96"},   {12, "3"},
                                               {16, "PCR Review"}, {17, "16"},   {18, "LOT1"}};
  for (const auto& [column, text] : cells) EXPECT_EQ(results->Get(0, column), text) << "column " << column;
  // Plate 203 has a production record of another customer only.
  EXPECT_EQ(results->Get(2, 0), "203");
  // Row 2 is position 3. The state is joined through the production record, so without a record of
  // this customer both the state's name and the usage count are null and read as empty text.
  EXPECT_EQ(results->Get(2, 16), "");
  EXPECT_EQ(results->Get(2, 12), "");
  // A position without a plate has no id to hand to a command.
  EXPECT_EQ(results->Get(3, 0), "");
}

}  // namespace
