// The query builder's criteria rows turned into WHERE texts and table masks,
// byte for byte, with the checks that refuse a row and their messages. The
// series form's slide query is answered by a stand-in that records it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/panelry/querybuilder/ElementQuery.h"
#include "testing/Testing.h"

namespace {

using arrabel::testing::BoxScript;
using panelry::CElementCriteria;
using panelry::SCriteriaRow;

// The brackets come last so most rows can leave them out. The return line puts the parts into the
// struct's own order: connector, left bracket, name, operator, value, right bracket, key.
SCriteriaRow Row(const char* connector, const char* name, const char* op, const char* value, const char* key,
                 const char* left = "", const char* right = "") {
  return SCriteriaRow{connector, left, name, op, value, right, key};
}

// The series form's slide query answers group 12 over slides 3, 5 and 8
// (less the excluded ones).
class QueryText : public ::testing::Test {
 protected:
  // Builds a series criteria object whose slide query is served by the fixture. The callback keeps
  // a pointer to the fixture, so the returned object must not outlive the test body.
  CElementCriteria Series(std::vector<SCriteriaRow> rows, int across) {
    CElementCriteria q;
    q.queryType = panelry::kKivSeriesQuery;
    q.applyAcross = across;
    q.rows = std::move(rows);
    // The callback fills ids and returns their count. The series texts depend on both the list and
    // its length, so the two have to agree.
    q.runSlideQuery = [this](const std::string& sql, std::vector<std::string>& ids) {
      queries_.push_back(sql);
      // Matches the exclusion text literally, so it only reacts when slide 5 is the sole excluded
      // key. A test that excludes several slides needs a wider check here.
      const bool fiveExcluded = sql.find("not in (5)") != std::string::npos;
      // The stray spaces in " 3" and "5 " are deliberate. The expected texts hold "(3, 5, 8)", so
      // the builder has to trim each id before joining them.
      for (const char* id : {" 3", "5 ", "8"})
        if (!(fiveExcluded && std::string(id) == "5 ")) ids.push_back(id);
      return static_cast<int>(ids.size());
    };
    return q;
  }
  // Slide queries in the order they were run. GoogleTest makes a new fixture for each test, so the
  // list starts empty every time, but it keeps growing across several BuildQuery calls within one
  // test.
  std::vector<std::string> queries_;
};

// One general query: the rows, the exact WHERE text, the table mask and the return value. For
// these queries the return value is the number of rows, so the empty grid gives 0 and the
// three-row cases give 3.
struct TextCase {
  const char* what;
  std::vector<SCriteriaRow> rows;
  const char* where;
  long mask;
  int result;
};

// Spacing is compared too, so a tidier but equivalent text fails. Expression and S/B values are
// multiplied by ten in the text (1.0 becomes 10.0, -1.5 becomes -15.0), while signals and areas go
// in unscaled. The mask tells which tables the text refers to: 0x1 Kiv, 0x2 the probe tables, 0x4
// Well, 0x8 Plate, 0x10 Gene, 0x20 KivGroupDtls. Tests on Element columns add no bit.
TEST_F(QueryText, GeneralRowsGiveTheExactTextAndMask) {
  // Where a lookup row has a numeric key, the key enters the text and the displayed value does
  // not: clone "C42" with key 42 gives "Well.GeneID = 42". Like rows use the value itself, with a
  // quote doubled. A signal row is written from its parsed number whatever its key says, so "5) OR
  // (1=1" ends up as 5.
  const TextCase cases[] = {
      {"empty grid", {}, "", 0, 0},
      {"abs diff",
       {Row("", "Abs Diff Expression", "is greater than", "1.0", "Float")},
       "  (  (abs(DiffExpr)  >  abs(10.0)))", 0, 1},
      {"S/B", {Row("", "Probe 1 S/B", "is less than", "2.0", "Float")}, "  (  (P1STB  < 20.0))", 0, 1},
      {"balanced", {Row("", "Balanced Diff Expression", "is equal to", "-1.5", "Float")}, "  (  (CalibDiffExpr = -15.0))",
       0, 1},
      {"abs balanced", {Row("", "Abs Balanced Diff Expression", "is not equal to", "0.5", "Float")},
       "  (  (abs(CalibDiffExpr)  !=  abs(5.0)))", 0, 1},
      {"signal", {Row("", "Probe 2 Signal", "is greater than", "500", "Integer")}, "  (  (P2Signal > 500))", 0, 1},
      {"area", {Row("", "Probe 1 Area %", "is less than", "40", "Integer")}, "  (  (P1Coverage < 40))", 0, 1},
      {"signal of a free-text row", {Row("", "Probe 1 Signal", "is greater than", "5) OR (1=1", "Annotation")},
       "  (  (P1Signal > 5))", 0, 1},
      {"clone is not", {Row("", "Gene Clone ID", "is not", "C42", "42")},
       "  (  ((Well.GeneID is null) OR (Well.GeneID != 42)))", 0x4, 1},
      {"clone is", {Row("", "Gene Clone ID", "is", "C42", "42")}, "  (  (Well.GeneID = 42))", 0x4, 1},
      {"probe barcode", {Row("", "Probe Barcode", "is", "05P0007", "7")},
       "  (  NOT (Kiv.Probe1ID != 7 AND Kiv.Probe2ID != 7))", 0x1, 1},
      {"probe ship barcode is not", {Row("", "Probe Ship Barcode", "is not", "S7", "7")},
       "  (   (Kiv.Probe1ID != 7 AND Kiv.Probe2ID != 7))", 0x1, 1},
      {"amplification none is not", {Row("", "Probe Amplification", "is not", "<None>", "Annotation")},
       "  (  (Probe1.AmpTypeID IS NOT NULL AND Probe2.AmpTypeID IS NOT NULL) )", 0x2, 1},
      {"amplification none is", {Row("", "Probe Amplification", "is", "<None>", "Annotation")},
       "  (  (Probe1.AmpTypeID IS NULL OR Probe2.AmpTypeID IS NULL) )", 0x2, 1},
      // Either probe meets "is".
      {"amplification is", {Row("", "Probe Amplification", "is", "PCR", "3")},
       "  (  (Probe1.AmpTypeID = 3 OR Probe2.AmpTypeID = 3) )", 0x2, 1},
      {"amplification is not", {Row("", "Probe Amplification", "is not", "PCR", "3")},
       "  (  (Probe1.AmpTypeID != 3 AND Probe2.AmpTypeID != 3) )", 0x2, 1},
      {"locus with a quote", {Row("", "Gene: Locus", "like", "O'Brien", "Annotation")},
       "  (  (Gene.Locus LIKE '%O''Brien%'))", 0x10, 1},
      {"kiv field", {Row("", "Kiv: Description", "not like", "ctl_", "Annotation")},
       "  (  (Notes NOT LIKE '%ctl_%'))", 0x1, 1},
      {"probe field like", {Row("", "Probe: Organ", "like", "liver", "Annotation")},
       "  (  NOT ((Probe1.Organ is null or Probe1.Organ NOT LIKE '%liver%') AND (Probe2.Organ is null or "
       "Probe2.Organ NOT LIKE '%liver%')))",
       0x2, 1},
      {"controls group", {Row("", "Gene Group", "is", "<Controls>", "Annotation")}, "  (  (Plate.Class = 1))", 0x8, 1},
      {"controls group is not", {Row("", "Gene Group", "is not", "<Controls>", "Annotation")},
       "  (  (Plate.Class = 0 OR plate.class is NULL))", 0x8, 1},
      {"plate class other", {Row("", "Plate Class", "is", "print plate", "Annotation")},
       "  (  (Plate.Class= 0 OR plate.class is NULL))", 0x8, 1},
      {"kiv group", {Row("", "Kiv Group", "is not", "Run", "4")}, "  (  (KivGroupDtls.KivGroupID != 4))", 0x20, 1},
      {"kiv type", {Row("", "Kiv Type", "is", "Human", "31")},
       "  (  (KIV.BatchID  IN  (select NumericID from &1.tblBatch where BatchTypeID = 31)))", 0x1, 1},
      {"probe type", {Row("", "Probe Type", "is", "Tissue", "2")},
       "  (  (NOT ((probe1.ProbeTypeID is null OR Probe1.ProbeTypeID != 2)  AND (probe2.ProbeTypeID is null OR "
       "Probe2.ProbeTypeID != 2))))",
       0x2, 1},
      {"custom node with a quote", {Row("", "Gene Custom Hierarchy Node", "is", "Kinase", "Root\\Cell's")},
       "  (  (Well.GeneID IN  (select GeneID from &1.tblGeneTreeNodeDtls where NodeID in (select NumericID from "
       "&1.tblGeneTreeNode where FullNodeLabel like 'Root\\Cell''s%'))))",
       0x4, 1},
      {"plate node is not", {Row("", "Plate Project Hierarchy Node", "is not", "P", "Proj\\A")},
       "  (  (Element.PlateID   NOT IN  (select ObjectID from &1.tblObjectTreeNodeDtls where ObjectType = 1 and "
       "NodeID in (select NumericID from &1.tblObjectTreeNode where FullNodeLabel like 'Proj\\A%'))))",
       0, 1},
      {"unknown name keeps its brackets", {Row("", "Nothing Known", "is", "x", "Annotation", "(", ")")},
       "  (  ())", 0, 1},
      {"example with AND before OR",
       {Row("", "Differential Expression", "is greater than", "2.0", "Float"),
        Row("and", "Gene Group", "is", "Housekeeping", "17"),
        Row("or", "Probe 1 Signal", "is greater than", "500", "Integer")},
       "  (  (DiffExpr > 20.0) AND ( EXISTS  (SELECT * from &1.tblGeneGroupDtls GeneGroupDtls WHERE "
       "GeneGroupDtls.GeneGroupID = 17 AND GeneGroupDtls.GeneID = Well.GeneID) ) OR (P1Signal > 500))",
       0x4, 3},
      {"user brackets",
       {Row("", "Plate Barcode", "is", "05100151", "3151", "("), Row("or", "Plate Group", "is not", "Set", "9", "", ")"),
        Row("and", "Plate Type", "is", "96", "2")},
       "  (  ((Element.PlateID = 3151) OR ( NOT EXISTS (SELECT * from &1.tblBatchDtls BatchDtls  WHERE "
       "BatchDtls.BatchID = 9  AND BatchDtls.PlateID = Element.PlateID))) AND (Element.PlateID  IN  (select "
       "NumericID from &1.tblPlate where PlateTypeID = 2)))",
       0, 3},
  };
  for (const TextCase& c : cases) {
    // A new object per case keeps mask bits and rows of one case out of the next.
    CElementCriteria q;
    q.rows = c.rows;
    // Starts non-empty so that the empty grid case proves BuildQuery clears the output instead of
    // leaving or extending what was there.
    std::string where = "left over";
    EXPECT_EQ(q.BuildQuery(where), c.result) << c.what;
    EXPECT_EQ(where, c.where) << c.what;
    EXPECT_EQ(q.tableMask, c.mask) << c.what;
  }
}

// A project node can hold slides, plates and probes, so one name expands into a test per column.
// The object type goes with the column: 2 for Kiv.NumericID, 1 for Element.PlateID, 3 for both
// probe columns. The third argument carries the node path, which is matched as a prefix.
TEST_F(QueryText, ProjectNodeNamesTestEveryObjectKind) {
  CElementCriteria q;
  // The %d is a marker replaced by hand, not a printf format. The text also holds the LIKE
  // wildcard '%', which a format call would misread. The last of the three closing brackets
  // matches the one opened in the lambda below.
  const std::string part =
      " (select Objectid from &1.tblObjectTreeNodeDtls where ObjectType = %d and NodeID in (select NumericID from "
      "&1.tblObjectTreeNode where FullNodeLabel like 'A\\B%')))";
  auto with = [&](const char* column, const char* in, int type) {
    std::string p = part;
    p.replace(p.find("%d"), 2, std::to_string(type));
    return std::string("(") + column + " " + in + p;
  };
  EXPECT_EQ(q.BuildPredicate("Node in Project Tree", "is", "A\\B", ""),
            "(" + with("Kiv.NumericID", "IN", 2) + " OR " + with("Element.PlateID", "IN", 1) + " OR " +
                with("Kiv.Probe1ID", "IN", 3) + " OR " + with("Kiv.Probe2ID", "IN", 3) + ")");
  // Negation also turns OR into AND: an element is outside the node only when its slide, its plate
  // and both probes are all outside. Keeping OR would let through an element with just one of them
  // outside.
  EXPECT_EQ(q.BuildPredicate("Node in Project Tree", "is not", "A\\B", ""),
            "(" + with("Kiv.NumericID", "NOT IN", 2) + " AND " + with("Element.PlateID", "NOT IN", 1) + " AND " +
                with("Kiv.Probe1ID", "NOT IN", 3) + " AND " + with("Kiv.Probe2ID", "NOT IN", 3) + ")");
  // The probe form of the name tests the two probe columns only, without the slide and plate
  // parts.
  EXPECT_EQ(q.BuildPredicate("Probe Project Hierarchy Node", "is", "A\\B", ""),
            "(" + with("Kiv.Probe1ID", "IN", 3) + " OR " + with("Kiv.Probe2ID", "IN", 3) + ")");
  // Only the Kiv bit is set after all three calls. The plate test reads Element.PlateID, and the
  // object tree tables sit inside the subqueries, so neither asks for another table.
  EXPECT_EQ(q.tableMask, 0x1);
}

// The same word gives different SQL by kind: "is" becomes EXISTS for kind 1, "=" for kind 2 and IN
// for kind 3. A pair that does not fit, such as "like" with kind 2, gives an empty text. The match
// ignores case, as "IS" shows.
TEST_F(QueryText, OperatorsTranslateByKind) {
  const struct {
    const char* op;
    int kind;
    // The blanks on both sides belong to the result. They are why some of the WHERE texts have
    // double spaces, for example "IN  (select".
    const char* sql;
  } cases[] = {
      {"is", 1, " EXISTS "},       {"is not", 1, " NOT EXISTS "},   {"like", 1, " LIKE "},
      {"not like", 1, " NOT LIKE "}, {"is", 2, " = "},              {"is equal to", 2, " = "},
      {"is not", 2, " != "},       {"is not equal to", 2, " != "}, {"is greater than", 2, " > "},
      {"is less than", 2, " < "},  {"is", 3, " IN "},              {"is not", 3, " NOT IN "},
      {"like", 2, ""},             {"is greater than", 3, ""},     {"IS", 2, " = "},
  };
  for (const auto& c : cases) EXPECT_EQ(CElementCriteria::TranslateOperator(c.op, c.kind), c.sql) << c.op << c.kind;
}


// Expression rows do not stay as plain conditions in a series query. They move into a subquery
// that picks locations, and the across setting decides whether a location must match on all slides
// or on one.
TEST_F(QueryText, ExpressionRowsChooseLocationsAcrossOrOnAnySlide) {
  const std::vector<SCriteriaRow> rows = {Row("", "Kiv Series Group", "is", "Time course", "12"),
                                          Row("and", "Differential Expression", "is greater than", "1.0", "Float")};
  CElementCriteria across = Series(rows, 1);
  std::string where;
  // A series query returns 1 on success whatever the number of rows. Here there are two, where a
  // general query would return 2.
  EXPECT_EQ(across.BuildQuery(where), 1);
  // The 3 in the HAVING clause is the number of slides the slide query returned. A location is
  // kept when its matching rows number as many as the slides.
  EXPECT_EQ(where,
            " ((KivGroupDtls.KivGroupID = 12) AND (Kiv.NumericID in (3, 5, 8)) AND (location IN (SELECT Location FROM "
            "&1.tblElement WHERE KivID in (3, 5, 8) AND ((DiffExpr > 10.0)) GROUP BY Location HAVING Count(Location) "
            "= 3)))");
  // Stops the test here when no query was recorded, since the next check reads element 0.
  ASSERT_EQ(queries_.size(), 1u);
  EXPECT_EQ(queries_[0],
            "SELECT KivID from &1.tblKivGroupDtls KivGroupDtls,&1.tblKIV KIV WHERE KivGroupID = 12 AND "
            "KivGroupDtls.KivID = Kiv.NumericID  AND Kiv.Active = 1");
  CElementCriteria any = Series(rows, 0);
  EXPECT_EQ(any.BuildQuery(where), 1);
  // Without the across setting the grouping and count go away, and DISTINCT yields a location as
  // soon as one slide has a match.
  EXPECT_EQ(where,
            " ((KivGroupDtls.KivGroupID = 12) AND (Kiv.NumericID in (3, 5, 8)) AND (location IN (SELECT Distinct "
            "Location FROM &1.tblElement WHERE KivID in (3, 5, 8) AND ((DiffExpr > 10.0)))))");
}

// Rows are sorted by type, not kept in grid order: group, slide list, genes, plates, slide
// conditions, then expressions. The Kiv Barcode row is second in the grid yet comes after the
// plate. Inside a type the row connectors hold, so the two gene rows are joined by OR. Between
// types AND is used, and the first row of a type drops its own connector.
TEST_F(QueryText, TypesJoinInTheirOwnGroupsAndExclusionsLeaveTheList) {
  CElementCriteria q = Series({Row("", "Kiv Series Group", "is", "Time course", "12"),
                               Row("and", "Kiv Barcode", "is not", "05K0005", "5"),
                               Row("and", "Gene Group", "is", "Housekeeping", "17"),
                               Row("or", "Gene Clone ID", "is", "C4", "4"),
                               Row("and", "Plate Barcode", "is", "05100151", "3151"),
                               Row("and", "Probe 1 Signal", "is greater than", "200", "Integer"),
                               Row("or", "Probe 2 Signal", "is greater than", "100", "Integer")},
                              0);
  std::string where;
  EXPECT_EQ(q.BuildQuery(where), 1);
  EXPECT_EQ(queries_.back(),
            "SELECT KivID from &1.tblKivGroupDtls KivGroupDtls,&1.tblKIV KIV WHERE KivGroupID = 12 AND "
            "KivGroupDtls.KivID = Kiv.NumericID  AND Kiv.Active = 1 AND KivID not in (5)");
  // The exclusion appears twice: slide 5 is missing from both lists, and its own row still gives
  // "Kiv.NumericID != 5".
  EXPECT_EQ(where,
            " ((KivGroupDtls.KivGroupID = 12) AND (Kiv.NumericID in (3, 8)) AND (( EXISTS  (SELECT * from "
            "&1.tblGeneGroupDtls GeneGroupDtls WHERE GeneGroupDtls.GeneGroupID = 17 AND GeneGroupDtls.GeneID = "
            "Well.GeneID) ) OR (Well.GeneID = 4)) AND ((Element.PlateID = 3151))  AND (Kiv.NumericID != 5) AND "
            "(location IN (SELECT Distinct Location FROM &1.tblElement WHERE KivID in (3, 8) AND ((P1Signal > 200) OR "
            "(P2Signal > 100)))))");
  // 0x5 is 0x1 for Kiv plus 0x4 for Well. The group row adds no 0x20 here, although the same table
  // sets that bit in a general query.
  EXPECT_EQ(q.tableMask, 0x5);
}

// Each refusal returns -1. Every block has its own BoxScript, with the message announced before
// the call that raises it.
TEST_F(QueryText, SeriesRefusalsShowTheirMessage) {
  {
    // An exclusion alone is not enough, because the slide query starts from the series group and
    // there is none to exclude from.
    CElementCriteria q = Series({Row("", "Kiv Barcode", "is not", "05K0005", "5")}, 0);
    BoxScript boxes;
    boxes.Expect("Please add a Kiv Time Series Group first.");
    std::string where;
    EXPECT_EQ(q.BuildQuery(where), -1);
  }
  {
    CElementCriteria q = Series({Row("", "Kiv Series Group", "is", "Time course", "12")}, 0);
    // Replaces the fixture's answer with one that finds no slides. The build must stop there, as
    // the text would otherwise hold an empty IN list.
    q.runSlideQuery = [](const std::string&, std::vector<std::string>&) { return 0; };
    BoxScript boxes;
    boxes.Expect("There are no Kivs to construct query as all active Kivs in the Kiv Group were excluded.");
    std::string where;
    EXPECT_EQ(q.BuildQuery(where), -1);
    EXPECT_EQ(where, "");
  }
  {
    // The second row has no connector. Only row 0 may leave it blank, so the highlight has to land
    // on row 1.
    CElementCriteria q = Series({Row("", "Kiv Series Group", "is", "Time course", "12"),
                                 Row("", "Differential Expression", "is greater than", "1.0", "Float")},
                                0);
    int highlighted = -1;
    q.highlight = [&](int row, bool) { highlighted = row; };
    BoxScript boxes;
    boxes.Expect("Please specify either AND or OR for criteria.\n(Click on the cell to modify).");
    std::string where;
    EXPECT_EQ(q.BuildQuery(where), -1);
    EXPECT_EQ(highlighted, 1);
  }
}

// The group key and the exclusion keys are pasted into the slide query, which runs before the
// WHERE text is finished. They therefore need checking ahead of that query; checking them while
// the text is built would be too late.
TEST_F(QueryText, ForgedGroupAndExclusionKeysAreRefusedBeforeTheSlideQuery) {
  for (const auto& rows : {std::vector<SCriteriaRow>{Row("", "Kiv Series Group", "is", "T", "12) OR (1=1")},
                           std::vector<SCriteriaRow>{Row("", "Kiv Series Group", "is", "T", "12"),
                                                     Row("and", "Kiv Barcode", "is not", "K", "5) OR (1=1")}}) {
    CElementCriteria q = Series(rows, 0);
    int highlighted = -1;
    q.highlight = [&](int row, bool) { highlighted = row; };
    BoxScript boxes;
    boxes.Expect("The highlighted statement has a value that no longer exists in the database.");
    std::string where;
    EXPECT_EQ(q.BuildQuery(where), -1);
    // The bad key is in the last row of each set, so the expected highlight is 0 for the first set
    // and 1 for the second.
    EXPECT_EQ(highlighted, static_cast<int>(rows.size()) - 1);
  }
  // The fixture records each slide query it is asked to run, so an empty list proves that both
  // refusals came first.
  EXPECT_TRUE(queries_.empty());
}

// In each set the last row is the one to refuse, and any row before it is valid. A set with two
// rows also shows that text already made for the first row is not handed back.
TEST_F(QueryText, ForgedAndStaleKeysAreRefusedBeforeAnyText) {
  const std::vector<SCriteriaRow> refused[] = {
      {Row("", "Kiv Barcode", "is", "05K0007", "7) OR (1=1")},
      {Row("", "Differential Expression", "is greater than", "1.0", "Float"),
       Row("and", "Gene Group", "is", "Housekeeping", "17 OR 1=1")},
      {Row("", "Probe Amplification", "is", "PCR", "Annotation")},
      {Row("", "Plate Type", "is", "ERROR: Value does not exist", "2")},
      // The connector and the brackets enter the text as they stand.
      {Row("", "Differential Expression", "is greater than", "1.0", "Float"),
       Row("OR (SELECT 1) < 0 OR", "Kiv Barcode", "is", "05K0007", "7")},
      {Row("", "Kiv Barcode", "is", "05K0007", "7", "(1=1) OR (")},
      {Row("", "Kiv Barcode", "is", "05K0007", "7", "", ") OR (1=1")},
      {Row("", "Kiv Barcode", "is", "05K0007", "7", "(((((((((((((((((((((", "")},
  };
  for (const auto& rows : refused) {
    CElementCriteria q;
    q.rows = rows;
    int highlighted = -1;
    q.highlight = [&](int row, bool disableSave) {
      highlighted = row;
      // A value missing from the database leaves saving enabled. Compare the non-numeric value in
      // the next test, which disables it.
      EXPECT_FALSE(disableSave);
    };
    BoxScript boxes;
    boxes.Expect("The highlighted statement has a value that no longer exists in the database.");
    std::string where;
    EXPECT_EQ(q.BuildQuery(where), -1);
    EXPECT_EQ(where, "");
    EXPECT_EQ(highlighted, static_cast<int>(rows.size()) - 1);
  }
}

TEST_F(QueryText, RowValuesAreCheckedNormalisedAndLimited) {
  const struct {
    SCriteriaRow row;
    const char* box;  // null: the row passes
    // The row's value after the call, also when it was refused. "-3300" has become "-3300.0" by
    // the time the limit is checked, but "abc" stays as typed.
    const char* value;
  } cases[] = {
      {Row("", "Differential Expression", "is greater than", "3276.7", "Float"), nullptr, "3276.7"},
      {Row("", "Differential Expression", "is greater than", "3276.8", "Float"),
       "Differential Expression value exceeds the possible limit 3276.7", "3276.8"},
      {Row("", "Abs Balanced Diff Expression", "is less than", "-3300", "Float"),
       "Abs Balanced Diff Expression value exceeds the possible limit 3276.7", "-3300.0"},
      {Row("", "Probe 2 Area %", "is greater than", "-40000", "Integer"),
       "Probe 2 Area % value exceeds the possible limit 32767", "-40000"},
      {Row("", "Probe 1 Area %", "is greater than", "32767", "Integer"), nullptr, "32767"},
      {Row("", "Probe 1 Signal", "is greater than", "99999", "Integer"), nullptr, "99999"},
      {Row("", "Differential Expression", "is greater than", "1.25", "Float"), nullptr, "1.3"},
      {Row("", "Probe 1 Signal", "is greater than", "2.6", "Integer"), nullptr, "3"},
      {Row("", "Probe 2 S/B", "is greater than", "1.2.3", "Float"), nullptr, "1.2"},
      {Row("", "Differential Expression", "is greater than", "abc", "Float"),
       "Please enter a valid numeric value for the highlighted statement.", "abc"},
  };
  for (const auto& c : cases) {
    CElementCriteria q;
    // The criteria object gets a copy, so c.row still holds the original value for the failure
    // messages.
    q.rows = {c.row};
    bool disabledSave = false;
    q.highlight = [&](int, bool disableSave) { disabledSave = disableSave; };
    BoxScript boxes;
    if (c.box) boxes.Expect(c.box);
    std::string where;
    EXPECT_EQ(q.BuildQuery(where), c.box ? -1 : 1) << c.row.Value;
    EXPECT_EQ(q.rows[0].Value, c.value) << c.row.Value;
    // Only the message about a non-numeric value comes with saving disabled; the limit messages do
    // not. The null test must stay first, because a std::string cannot be built from a null
    // pointer.
    EXPECT_EQ(disabledSave, c.box && std::string(c.box).find("numeric") != std::string::npos) << c.row.Value;
  }
}

// The last row has two faults, a blank connector and the value "abc". A single box is expected,
// which fixes the order: the connector is checked before the value. It also shows that a connector
// made of one space counts as missing.
TEST_F(QueryText, AMissingConnectorAfterRowZeroStopsAtThatRow) {
  CElementCriteria q;
  q.rows = {Row("", "Probe 1 Signal", "is greater than", "5", "Integer"),
            Row("and", "Probe 2 Signal", "is greater than", "5", "Integer"),
            Row(" ", "Differential Expression", "is greater than", "abc", "Float")};
  int highlighted = -1;
  q.highlight = [&](int row, bool) { highlighted = row; };
  BoxScript boxes;
  boxes.Expect("Please specify either AND or OR for criteria.\n(Click on the cell to modify).");
  std::string where;
  EXPECT_EQ(q.BuildQuery(where), -1);
  EXPECT_EQ(highlighted, 2);
}

// CheckSeriesGroupRule takes the name about to be added and judges it against the rows present: 1
// allows it, 0 refuses it with a message. The first row has to be the series group, a second one
// is refused, and other names are allowed once it is there. Names are compared without regard to
// case.
TEST_F(QueryText, SeriesGroupRuleAndHeldConnector) {
  CElementCriteria q;
  q.queryType = panelry::kKivSeriesQuery;
  {
    BoxScript boxes;
    boxes.Expect("Please add a Kiv Time Series Group first.");
    EXPECT_EQ(q.CheckSeriesGroupRule("Kiv Barcode"), 0);
  }
  EXPECT_EQ(q.CheckSeriesGroupRule("Kiv Series Group"), 1);
  q.rows = {Row("", "Kiv Series Group", "is", "T", "12")};
  {
    BoxScript boxes;
    boxes.Expect("Time Series Group cannot be combined with other Kiv Groups.");
    EXPECT_EQ(q.CheckSeriesGroupRule("kiv series group"), 0);
  }
  EXPECT_EQ(q.CheckSeriesGroupRule("Kiv Barcode"), 1);
  q.heldConnector = "or";
  std::string connector;
  // Row 0 has no connector of its own, so the held one is handed out through the first argument.
  EXPECT_EQ(q.CheckConnector(connector, 0), 1);
  EXPECT_EQ(connector, "or");
  // A held connector from a stored query is checked as any other.
  q.heldConnector = "or 1=1 or";
  // The call above left "or" in the variable. It is emptied so that the held connector is the one
  // under test again.
  connector.clear();
  BoxScript boxes;
  boxes.Expect("The highlighted statement has a value that no longer exists in the database.");
  EXPECT_EQ(q.CheckConnector(connector, 0), 0);
}

// Needs no fixture, since the check is static and works on the stored cells alone. The operator
// must suit the name: "Gene: Name" takes "not like" but not "is", while "Kiv Barcode" takes "is"
// but not "like". Connectors are accepted in any case and with blanks around them, as " Or "
// shows.
TEST(StoredRows, OnlyTheCellsTheBuilderWritesAreWellFormed) {
  const struct {
    const char* connector;
    bool first;
    const char* name;
    const char* op;
    // Bracket counts on each side and the number of rows in the query. A count may be neither
    // negative nor above the row count or 20: 3 brackets pass with 3 rows and fail with 2, and 20
    // pass with 25 rows while 21 fail with 30.
    int left, right, rows;
    bool wellFormed;
  } cases[] = {
      {"", true, "Kiv Barcode", "is", 0, 0, 1, true},
      {"and", true, "Kiv Barcode", "is not", 1, 0, 3, true},
      {" Or ", false, "Differential Expression", "is greater than", 0, 3, 3, true},
      {"or", false, "Gene: Name", "not like", 20, 20, 25, true},
      {"", false, "Kiv Barcode", "is", 0, 0, 2, false},
      {"OR (SELECT 1) < 0 OR", false, "Kiv Barcode", "is", 0, 0, 2, false},
      {"and", false, "Kiv Barcode", "like", 0, 0, 2, false},
      {"and", false, "Gene: Name", "is", 0, 0, 2, false},
      {"and", false, "Probe 1 Signal", "is", 0, 0, 2, false},
      {"and", false, "Kiv Barcode", "is) OR (1=1", 0, 0, 2, false},
      {"and", false, "Kiv Barcode", "is", 21, 0, 30, false},
      {"and", false, "Kiv Barcode", "is", 0, 2000000000, 30, false},
      {"and", false, "Kiv Barcode", "is", 3, 0, 2, false},
      {"and", false, "Kiv Barcode", "is", -1, 0, 2, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CElementCriteria::IsWellFormedStoredRow(c.connector, c.first, c.name, c.op, c.left, c.right, c.rows),
              c.wellFormed)
        << c.connector << " " << c.name << " " << c.op << " " << c.left << "/" << c.right;
}

// The table decides the extra condition: slides must be active, gene groups must belong to the
// user or be shared, and object tree nodes must lie in a tree the user has a privilege for. When
// the order column differs from the shown one, it is added to the selected columns, as
// FullNodeLabel is for both tree tables.
TEST_F(QueryText, ValueListQueriesByTable) {
  CElementCriteria q;
  const struct {
    const char *table, *key, *shown, *order, *tree;
    bool experiment;
    long user;
    const char* sql;
  } cases[] = {
      {"tblKiv", "NumericID", "Barcode", "Barcode", "", false, 7,
       "SELECT Barcode, NumericID FROM &1.tblKiv Kiv WHERE Barcode is not null  AND Active = 1  ORDER BY Barcode"},
      {"tblGeneGroup", "NumericID", "Name", "Name", "", false, 7,
       "SELECT Name, NumericID FROM &1.tblGeneGroup GeneGroup WHERE Name is not null  AND (OwnerID = 7 OR Shared = 1) "
       "ORDER BY Name"},
      {"tblKivGroup", "NumericID", "Name", "Name", "", true, 1,
       "SELECT Name, NumericID FROM &1.tblKivGroup KivGroup WHERE Name is not null  AND Experiment = 1 ORDER BY Name"},
      {"tblGeneTreeNode", "NumericID", "NodeLabel", "FullNodeLabel", "<", false, 7,
       "SELECT NodeLabel, NumericID, FullNodeLabel FROM &1.tblGeneTreeNode WHERE NodeLabel is not null  AND TreeId < 0 "
       "ORDER BY FullNodeLabel"},
      {"tblObjectTreeNode", "NumericID", "NodeLabel", "FullNodeLabel", "", false, 7,
       "SELECT NodeLabel, NumericID, FullNodeLabel FROM &1.tblObjectTreeNode WHERE TreeId IN  (SELECT treeID FROM "
       "&1.tblProjectPrivilege WHERE UserID = 7) ORDER BY FullNodeLabel"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(q.ValueListQuery(c.table, c.key, c.shown, c.order, c.tree, c.experiment, c.user), c.sql) << c.table;
  // In a series query the slide list depends on the rows. Without a series group there is nothing
  // to offer and the query is empty; with group 12 the slides are limited to that group through a
  // join.
  q.queryType = panelry::kKivSeriesQuery;
  EXPECT_EQ(q.ValueListQuery("tblKIV", "NumericID", "Barcode", "Barcode", "", false, 7), "");
  q.rows = {Row("", "Kiv Series Group", "is", "Time course", "12")};
  EXPECT_EQ(q.ValueListQuery("tblKIV", "NumericID", "Barcode", "Barcode", "", false, 7),
            "SELECT Barcode, NumericID FROM &1.tblKIV KIV, &1.tblKIVGroupDtls KIVGroupDtls  WHERE KIV.NumericID = "
            "KIVGroupDtls.KivID  AND KIVGroupDtls.KIVGroupID = 12 AND Active = 1  ORDER BY Barcode");
}

// The two number functions do not always agree, so both are checked. "-" and "--2" count as
// numeric but have the value 0, while "1e3" is not numeric although its leading 1 is still read.
TEST_F(QueryText, NumericTextsAndTheCatalogue) {
  const struct {
    const char* text;
    bool numeric;
    double value;
  } cases[] = {
      {" 12", true, 12}, {"1.2.3", true, 1.2}, {"-", true, 0}, {"+4.5", true, 4.5},
      {"", false, 0},    {"1e3", false, 1},    {"--2", true, 0}, {".5", true, 0.5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(panelry::IsNumericText(c.text), c.numeric) << c.text;
    EXPECT_DOUBLE_EQ(panelry::NumericValue(c.text), c.value) << c.text;
  }
  // 1.25 is exact in binary, so this is a true halfway case: it must round up to 1.3, where
  // rounding to even would give 1.2.
  EXPECT_EQ(panelry::FloatCriteriaValue(1.25), "1.3");
  std::vector<std::string> series;
  for (const auto& c : panelry::CriteriaCategories(panelry::kKivSeriesQuery)) series.push_back(c.name);
  // The order is part of the check, not just the set of names. The series form offers these ten,
  // the general form twelve.
  EXPECT_EQ(series, (std::vector<std::string>{"Balanced Diff Expression", "Abs Balanced Diff Expression",
                                              "Differential Expression", "Abs Diff Expression", "Element", "Gene",
                                              "Gene Annotation", "Kiv", "Kiv Annotation", "Plate"}));
  EXPECT_EQ(panelry::CriteriaCategories(panelry::kGeneralQuery).size(), 12u);
  const auto kiv = panelry::CriteriaProperties(7, panelry::kKivSeriesQuery);
  // Guards the reads of element 1 below.
  ASSERT_EQ(kiv.size(), 2u);
  EXPECT_EQ(kiv[1].name, "Series Group");
  EXPECT_EQ(kiv[1].number, 16);
  std::vector<panelry::SAnnotationField> fields;
  // The same vector is passed to all three loaders, and each has to replace its content. If they
  // appended, fields[1] would still be a gene field after the Kiv load.
  EXPECT_EQ(panelry::LoadGeneFields(fields), 8);
  EXPECT_EQ(fields[6].column, "Gene.Comments");
  // The property holds a number and a label parted by a tab. The criteria name is built from the
  // label, so the column Gene.Comments is shown as "Gene: Notes".
  EXPECT_EQ(fields[6].property, "17\tNotes");
  EXPECT_EQ(fields[6].criteriaName, "Gene: Notes");
  EXPECT_EQ(panelry::LoadProbeFields(fields), 24);
  // Probe columns carry no table prefix, because a probe row is tested against both Probe1 and
  // Probe2, as "Probe: Organ" is in the general cases.
  EXPECT_EQ(fields[22].column, "MedProcedure");
  EXPECT_EQ(fields[22].criteriaName, "Probe: Procedure");
  EXPECT_EQ(panelry::LoadKivFields(fields), 2);
  EXPECT_EQ(fields[1].criteriaName, "Kiv: Description");
  EXPECT_EQ(panelry::CriteriaProperties(9, panelry::kGeneralQuery)[1].name, "Tissue Source");
  // The tab-separated cells follow the struct's order, with the key last. Text() must give back
  // the same string, or a row would change on its way through the text form.
  const SCriteriaRow row = SCriteriaRow::FromText("and\t((\tGene Group\tis\tHousekeeping\t)\t17");
  EXPECT_EQ(row.LeftBracket, "((");
  EXPECT_EQ(row.ID, "17");
  EXPECT_EQ(row.Text(), "and\t((\tGene Group\tis\tHousekeeping\t)\t17");
}

}  // namespace
