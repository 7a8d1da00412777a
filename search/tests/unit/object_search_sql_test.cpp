// The statements of the gene, plate and sample searches: criteria in their
// order, typed and stored texts made safe, id look-ups in their place, and
// the warnings that stop a search before anything is queried.

#include <gtest/gtest.h>

#include "search/seekwell/ObjectSearchSql.h"
#include "search/seekwell/SearchFrame.h"

using namespace seekwell;

namespace {

// Records the look-ups asked for and answers each from a list (nullopt: the
// statement failed).
struct FakeReader {
  // Answers are used up from the front, one per look-up. Once the list is empty, a look-up
  // succeeds with an empty list, so a test that expects no look-up has to check asked.
  std::vector<std::optional<std::string>> answers;
  std::vector<std::string> asked;
  std::vector<std::string> separators;
  // The returned function captures this, so the FakeReader must outlive it. The list is cleared
  // before an answer is picked, so a failed look-up hands back an empty list as well as false.
  IdReader Reader() {
    return [this](const std::string& sql, std::string& list, const std::string& separator) {
      asked.push_back(sql);
      separators.push_back(separator);
      list.clear();
      if (answers.empty()) return true;
      auto a = answers.front();
      answers.erase(answers.begin());
      if (a) list = *a;
      return a.has_value();
    };
  }
};

// Statements are compared character by character. The trailing blank here and the leading blank of
// the next clause therefore both belong to the expected text, and the &1. marks stay in it as they
// are.
const std::string kGeneSelect =
    "SELECT Gene.NumericID, Gene.Name, Gene.CloneID, Gene.CloneSrcID, Gene.AccessionNum FROM &1.tblGene Gene ";

TEST(GeneSearchStatement, CriteriaJoinInTheirOrder) {
  FakeReader r;
  GeneSearchCriteria none;
  EXPECT_EQ(PlanGeneSearch(none, r.Reader()).sql, kGeneSelect + " ORDER BY Gene.Name");

  GeneSearchCriteria c;
  c.cloneSourceId = 4;
  c.field = 1;
  // The text is trimmed and put in upper case, its quote is doubled and its percent sign becomes
  // !%. In '%O''BRIEN 50!%%' the percent sign after the ! is thus a literal one, and the last is
  // the wildcard.
  c.typedText = " o'brien 50% ";
  // Sort 2 orders by Gene.AccessionNum; the criteria without a sort above order by Gene.Name.
  c.sort = 2;
  SearchPlan p = PlanGeneSearch(c, r.Reader());
  ASSERT_TRUE(p.run);
  EXPECT_EQ(p.sql, kGeneSelect +
                       " WHERE Gene.CloneSrcID = 4 AND UPPER(Name) LIKE '%O''BRIEN 50!%%' ESCAPE '!' ORDER BY "
                       "Gene.AccessionNum");

  // A group with a batch type: the group's genes in the plates of the type's newest batch.
  GeneSearchCriteria g;
  g.groupId = 7;
  // Zero is a real batch type here: it reaches the sub-select as BatchTypeId = 0. Only an unset
  // value, as after the reset below, leaves the batch out.
  g.batchTypeId = 0;
  p = PlanGeneSearch(g, r.Reader());
  // A gene can sit in several wells of the batch's plates, so the join through tblWell can yield
  // it more than once; DISTINCT reduces it to one row.
  EXPECT_EQ(p.sql,
            "SELECT DISTINCT Gene.NumericID, Gene.Name, Gene.CloneID, Gene.CloneSrcID, Gene.AccessionNum  FROM "
            "&1.tblGene Gene, &1.tblWell Well, &1.tblBatchDtls BatchDtls, &1.tblGeneGroupDtls GeneGroupDtls WHERE "
            "Well.PlateID = BatchDtls.PlateID  AND Well.GeneID = Gene.NumericID  AND BatchDtls.BatchID = (SELECT "
            "MAX(Batch.NumericID) FROM &1.tblBatch Batch WHERE BatchTypeId = 0)  AND GeneGroupDtls.GeneGroupID = 7 AND "
            "Gene.NumericID = GeneGroupDtls.GeneID  ORDER BY Gene.Name");
  // Without a batch type the well and batch tables drop out and only the group table is joined.
  // The tab and the double blank are part of the text compared.
  g.batchTypeId.reset();
  EXPECT_EQ(PlanGeneSearch(g, r.Reader()).sql,
            "SELECT DISTINCT Gene.NumericID, Gene.Name, Gene.CloneID, Gene.CloneSrcID, Gene.AccessionNum FROM "
            "&1.tblGene Gene, &1.tblGeneGroupDtls GeneGroupDtls WHERE \tGene.NumericID = GeneGroupDtls.GeneID AND "
            "GeneGroupDtls.GeneGroupID = 7  ORDER BY Gene.Name");
  // Groups and batch types are resolved inside the statement by joins and a sub-select, so none of
  // the plans above needed the reader.
  EXPECT_TRUE(r.asked.empty());
}

TEST(GeneSearchStatement, TreeNodesReadAfterTheTextIsChecked) {
  FakeReader r;
  GeneSearchCriteria c;
  c.field = 3;
  c.typedText = "  ";
  // The tree is set along with a blank text, so the empty asked list below proves that the text
  // check stops the plan before the node look-up.
  c.treeId = 2;
  SearchPlan p = PlanGeneSearch(c, r.Reader());
  EXPECT_FALSE(p.run);
  EXPECT_EQ(p.warning, "No gene search criteria was specified.");
  EXPECT_TRUE(r.asked.empty());

  // With field 0 the typed text is not a criterion: it is still blank, yet the plan goes on to the
  // tree.
  c.field = 0;
  // Trailing blanks are dropped, the quote is doubled, and _ and % become !_ and !%. The final %
  // of the pattern is the wildcard that takes in the nodes below this label. Case is kept, unlike
  // in the plate search.
  c.nodeFullLabel = "1.2 O'Hara_%   ";
  r.answers = {std::string("11, 12")};
  p = PlanGeneSearch(c, r.Reader());
  // The count is asserted, not just expected, because the next check indexes asked[0].
  ASSERT_EQ(r.asked.size(), 1u);
  EXPECT_EQ(r.asked[0],
            "SELECT NumericId from &1.tblGeneTreeNode WHERE TreeID = 2 AND FullNodeLabel like '1.2 O''Hara!_!%%' "
            "ESCAPE '!'");
  EXPECT_EQ(p.sql, kGeneSelect +
                       " WHERE Gene.NumericID IN (SELECT GeneId from &1.tblGeneTreeNodeDtls\tWHERE NodeId IN (11, "
                       "12)) ORDER BY Gene.Name");

  // A tree with a negative id reaches its genes through sequence hits.
  c.treeId = -3;
  // A blank label trims to nothing, which leaves the bare pattern '%' and so matches every node of
  // the tree.
  c.nodeFullLabel = " ";
  r.answers = {std::string("5")};
  p = PlanGeneSearch(c, r.Reader());
  // The negative id goes into the node look-up unchanged; what differs is the condition built from
  // the answer, an EXISTS over tblSequenceHit instead of an IN over the gene node details.
  EXPECT_NE(r.asked.back().find("TreeID = -3 AND FullNodeLabel like '%'"), std::string::npos);
  EXPECT_NE(p.sql.find(" WHERE EXISTS (SELECT * from &1.tblSequenceHit tblSeq, &1.tblROGeneTreeNodeDtls tblRO WHERE "
                       "tblSeq.GeneID = Gene.NumericID AND tblSeq.HitID = tblRO.HitID AND tblRO.NodeID IN (5))"),
            std::string::npos);

  // No node, or a failed read: no query and no warning.
  for (auto answer : {std::optional<std::string>(""), std::optional<std::string>()}) {
    // The first answer is a successful read with an empty list, the second a read that returns
    // false. The plan treats both alike, so a caller cannot tell them apart from run and warning.
    r.answers = {answer};
    p = PlanGeneSearch(c, r.Reader());
    EXPECT_FALSE(p.run);
    EXPECT_TRUE(p.warning.empty());
  }
}

TEST(PlateSearchStatement, GroupTreeTypeTextAndDate) {
  FakeReader r;
  PlateSearchCriteria none;
  // With no criterion the plate search still yields a full statement, ordered by NumericID.
  EXPECT_EQ(PlanPlateSearch(none, r.Reader()).sql,
            "SELECT DISTINCT Plate.NumericID, Plate.Barcode, Plate.Name, Plate.GenerationDate, Plate.RecvDate, "
            "Plate.NumWells FROM &1.tblPlate Plate  ORDER BY NumericID");

  PlateSearchCriteria c;
  // The batch join already opens the WHERE clause, so the tree, type, text and date conditions
  // must all follow with AND.
  c.batchId = 9;
  c.treeId = 4;
  // The plate search compares node labels without regard to case: the label becomes A''B and the
  // column is wrapped in UPPER.
  c.nodeFullLabel = "a'b  ";
  c.plateTypeId = 2;
  c.field = 5;
  c.typedText = "x";
  c.dateField = 2;
  // For plates a day runs from 12:00:00 AM to 11:59:59 PM; the probe search below ends it at
  // 11:59:00 PM.
  c.dateRelation = DateOn;
  c.date = "5/1/2001";
  r.answers = {std::string("3, 8")};
  SearchPlan p = PlanPlateSearch(c, r.Reader());
  ASSERT_TRUE(p.run);
  EXPECT_EQ(r.asked[0],
            "SELECT NumericId from &1.tblObjectTreeNode WHERE TreeID = 4 AND UPPER(FullNodeLabel) like 'A''B%' ESCAPE "
            "'!'");
  // No sort is set, yet these criteria give ORDER BY PlateIndex where the bare search above gives
  // NumericID.
  EXPECT_EQ(p.sql,
            "SELECT Plate.NumericID, Plate.Barcode, Plate.Name, Plate.GenerationDate, Plate.RecvDate, Plate.NumWells "
            "FROM &1.tblPlate Plate, &1.tblBatchDtls BatchDtls WHERE Plate.NumericID = BatchDtls.PlateID AND "
            "BatchDtls.BatchID = 9  AND NumericID IN (SELECT ObjectId from &1.tblObjectTreeNodeDtls\tWHERE ObjectType "
            "= 1 AND NodeId IN (3, 8)) AND PlateTypeID = 2 AND UPPER(Notes) LIKE '%X%' ESCAPE '!' AND RecvDate "
            "between '05/01/2001 12:00:00 AM' and '05/01/2001 11:59:59 PM' ORDER BY PlateIndex");
  // Planning rewrites the caller's date in place, from 5/1/2001 to 05/01/2001, so the criteria are
  // an output as well as an input.
  EXPECT_EQ(c.date, "05/01/2001");

  // The date is checked last: its warning comes after the tree was read.
  c.date = "abc";
  // Cleared so that the count below covers this plan alone.
  r.asked.clear();
  r.answers = {std::string("3")};
  p = PlanPlateSearch(c, r.Reader());
  EXPECT_EQ(p.warning, "Date is invalid. Please re-enter.");
  EXPECT_EQ(r.asked.size(), 1u);
}

TEST(PlateSearchStatement, GeneNameFindsThePlatesHoldingTheGene) {
  FakeReader r;
  PlateSearchCriteria c;
  // A gene name is not a plate column, so the planner first reads the ids of the plates whose
  // wells hold a matching gene and then puts that list into the plate statement.
  c.field = kPlateGeneNameField;
  c.typedText = "kin'ase";
  r.answers = {std::string("12,40")};
  SearchPlan p = PlanPlateSearch(c, r.Reader());
  EXPECT_EQ(r.asked[0],
            "SELECT DISTINCT Well.PlateID FROM &1.tblGene Gene, &1.tblWell Well WHERE UPPER(Gene.Name) LIKE "
            "'%KIN''ASE%' ESCAPE '!' AND Gene.NumericID = Well.GeneID");
  // The separator matters because the joined list is pasted as it stands between the brackets of
  // IN.
  EXPECT_EQ(r.separators[0], ",");
  EXPECT_NE(p.sql.find(" WHERE Plate.NumericID IN (12,40) ORDER BY NumericID"), std::string::npos);

  // No well holds such a gene: the search runs and finds nothing.
  r.answers = {std::string("")};
  // An empty list would give IN (), which is not valid SQL, so the planner writes 1 = 0 instead.
  // An empty tree look-up, by contrast, stops the gene search before it runs.
  p = PlanPlateSearch(c, r.Reader());
  ASSERT_TRUE(p.run);
  EXPECT_NE(p.sql.find(" WHERE 1 = 0 ORDER BY NumericID"), std::string::npos);

  c.typedText = "";
  p = PlanPlateSearch(c, r.Reader());
  EXPECT_EQ(p.warning, "No plate search criteria was specified.");
}

TEST(ProbeSearchStatement, LabelAmplificationAndTheEarlierEndOfDay) {
  FakeReader r;
  ProbeSearchCriteria c;
  c.groupId = 3;
  c.probeTypeId = 1;
  c.field = 18;
  c.typedText = "flu";
  c.labelPosition = 2;
  // The label is compared as a whole and with its case kept, without the UPPER and LIKE used for
  // the typed text.
  c.label = "Cy5";
  c.ampPosition = 1;
  // Type 0 turns into IS NULL; type 5 in the second search turns into an equality.
  c.ampTypeId = 0;
  c.dateField = 1;
  c.dateRelation = DateAfter;
  // The bound for "after" is the end of the same day, so the last day of a year needs no step into
  // the next one.
  c.date = "12/31/2000";
  SearchPlan p = PlanProbeSearch(c, r.Reader());
  // The group join brings in DISTINCT, which the tree search below does without. Neither probe
  // statement has an ORDER BY.
  EXPECT_EQ(p.sql,
            "SELECT DISTINCT Probe.NumericID, Probe.Barcode, Probe.Name, Probe.FluorescentLabel, "
            "Probe.TissueSource,Probe.GenerationDate, Probe.RecvDate FROM &1.tblProbe Probe, &1.tblProbeGroupDtls "
            "ProbeGroupDtls WHERE Probe.NumericID = ProbeGroupDtls.ProbeID AND ProbeGroupDtls.ProbeGroupID = 3  AND "
            "ProbeTypeID = 1 AND UPPER(Disease) LIKE '%FLU%' ESCAPE '!' AND FluorescentLabel  = 'Cy5' AND AmpTypeID "
            " IS NULL AND GenerationDate >'12/31/2000 11:59:00 PM'");

  ProbeSearchCriteria t;
  t.treeId = 6;
  // Probe node labels keep their case, as gene labels do. The details table is shared with plates,
  // and ObjectType tells them apart: 3 for probes, 1 for plates.
  t.nodeFullLabel = "2.1 ";
  t.ampPosition = 3;
  t.ampTypeId = 5;
  r.answers = {std::string("21")};
  p = PlanProbeSearch(t, r.Reader());
  EXPECT_EQ(r.asked.back(),
            "SELECT NumericId from &1.tblObjectTreeNode WHERE TreeID = 6 AND FullNodeLabel like '2.1%' ESCAPE '!'");
  EXPECT_EQ(p.sql,
            "SELECT Probe.NumericID, Probe.Barcode, Probe.Name, Probe.FluorescentLabel, "
            "Probe.TissueSource,Probe.GenerationDate, Probe.RecvDate FROM &1.tblProbe Probe  WHERE NumericID IN "
            "(SELECT ObjectId from &1.tblObjectTreeNodeDtls\tWHERE ObjectType = 3 AND NodeId IN (21)) AND AmpTypeID  = "
            "5");

  ProbeSearchCriteria empty;
  // A chosen field with no text is enough to stop the search with a warning.
  empty.field = 1;
  EXPECT_EQ(PlanProbeSearch(empty, r.Reader()).warning, "No probe search criteria was specified.");
}

}  // namespace
