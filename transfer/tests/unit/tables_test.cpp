// The export tables and relations as the package format and the expansion
// rely on them, and the column-list helpers.

#include <gtest/gtest.h>

#include "transfer/transfer/Tables.h"

namespace transfer {
namespace {

TEST(TransferTables, DefinitionsCarryTheirExactColumnsKeysAndFlags) {
  const auto& t = ExportTables();
  ASSERT_EQ(t.size(), 37u);
  // The tests reach a table by its position, so the stored Index has to equal that position.
  for (size_t n = 0; n < t.size(); ++n) EXPECT_EQ(t[n].Index, static_cast<int>(n));
  struct Case {
    int index;
    const char* name;
    // Null means the columns are not compared in the loop; the end of the test ties table 32 to
    // table 35, whose full list the TableLine test spells out.
    const char* columns;
    const char* keys;
    int keyCount, database, flags;
  } cases[] = {
      {0, "tblCloneSource", " NumericID,Name,Tag ", "(NumericID)", 1, kCustomer, 1},
      {5, "tblGeneGroupDtls", " GeneGroupID,GeneID,Tag", "(GeneID)", 1, kCustomer, 0},
      {14, "tblKIVDesignType", " NumericID,Name,Description,Tag", "(NumericID)", 1, kCustomer, 3},
      {27, "tblElement",
       " KivID,Location,PlateID,PlateIndex,WellID,P1Signal,P1STB,P1Coverage,P2Signal,P2CalibSignal,P2STB,P2Coverage,"
       "DiffExpr,CalibDiffExpr,Valid,Type,Tag ",
       "(KivID,Location)", 2, kCustomer, 16},
      {29, "tblObjectTreeNode", " NumericID,NodeLabel,TreeID,FullNodeLabel,Description,Barcode,Tag", " (NumericID)", 1,
       kCustomer, 4},
      {30, "tblObjectTreeNodeDtls", " NodeID,ObjectID,ObjectType,Tag", " (NodeID,ObjectID,ObjectType)", 3, kCustomer, 4},
      {31, "tblExperiment",
       "NodeId,Description,ScientificRevCodeId,ScientificRevCodeDescription,DataQCId,DataQCDescription,Tag",
       "(NodeID)", 1, kCustomer, 4},
      {32, "tblProbeProdInfo", nullptr, " (NumericID,CustomerID)", 2, kProduction, 36},
      {35, "tblKIVProdInfo", nullptr, " (NumericID,CustomerID)", 2, kProduction, 4},
      {36, "tblMaxValues",
       " NumPlates,NumKivs,NumBatches,NumPlateTypes,NumBatchTypes,NumKIVDesigns,NumKIVDesignTypes,NumObjectTrees,"
       "NumObjectTreeNodes ",
       "()", 0, kCustomer, 40},
  };
  for (const Case& c : cases) {
    const STransferTable& d = t[c.index];
    EXPECT_EQ(d.Name, c.name);
    if (c.columns) {
      EXPECT_EQ(d.Columns, c.columns) << c.name;
    }
    // Lists are compared to the letter, blanks and case included: table 31 has a column NodeId but
    // the key NodeID, and several key lists open with a blank.
    EXPECT_EQ(d.Keys, c.keys) << c.name;
    // Table 36 has no key, yet splitting its "()" gives one empty item, so this count is not
    // simply the number of items in Keys.
    EXPECT_EQ(d.KeyCount, c.keyCount) << c.name;
    EXPECT_EQ(d.Database, c.database) << c.name;
    EXPECT_EQ(d.Flags, c.flags) << c.name;
  }
  EXPECT_EQ(t[35].Columns, t[32].Columns);
}

TEST(TransferTables, RelationsInOrderWithTheSlideTableFlagged) {
  const auto& r = TransferRelations();
  ASSERT_EQ(r.size(), 38u);
  struct Case {
    // Positions count from 1, hence the minus one where r is indexed. An other of -1 marks a
    // relation without a second table, as in 1 and 38, and otherColumn may name two columns at
    // once, as in 12.
    int position, table, kind;
    const char* column;
    int other;
    const char* otherColumn;
    const char* condition;
    bool slide;
  } cases[] = {
      {1, 4, 0, "NumericID", -1, "", "", false},
      {10, 26, 0, "NumericID", 30, "ObjectID", "Parent.ObjectType = 2", true},
      {12, 25, 0, "NumericID", 26, "Probe1ID,Probe2ID", "", false},
      {22, 2, 0, "NumericID", 18, "GeneID", "", false},
      {26, 10, 0, "NumericID", 11, "PlatetypeID", "", false},
      {37, 35, 1, "NumericID", 26, "", "", false},
      {38, 36, 1, "", -1, "", "", false},
  };
  for (const Case& c : cases) {
    const STransferRelation& x = r[c.position - 1];
    EXPECT_EQ(x.Table, c.table) << c.position;
    EXPECT_EQ(x.Kind, c.kind) << c.position;
    EXPECT_EQ(x.Column, c.column) << c.position;
    EXPECT_EQ(x.OtherTable, c.other) << c.position;
    EXPECT_EQ(x.OtherColumn, c.otherColumn) << c.position;
    EXPECT_EQ(x.Condition, c.condition) << c.position;
    EXPECT_EQ(x.SlideFlag, c.slide) << c.position;
  }
  // Only the slide table's relation is flagged.
  int flagged = 0;
  // Each flag adds 0 or 1. A sum of 1 along with the flagged case at position 10 rules out a
  // second flagged relation.
  for (const STransferRelation& x : r) flagged += x.SlideFlag;
  EXPECT_EQ(flagged, 1);
}

TEST(TransferTables, ItemTypesMapToTheirTables) {
  const std::pair<int, int> cases[] = {{1, 11}, {2, 26}, {3, 25}, {4, 22}, {5, 2},
                                       {6, 15}, {9, 29}, {7, -1}, {8, -1}, {42, -1}};
  // Types are no offset into the tables: 1 gives 11 and 2 gives 26. The numbers 7 and 8 lie
  // between known types and still give -1, as does 42 beyond them.
  for (const auto& [type, table] : cases) EXPECT_EQ(MapItemObjectType(type), table) << type;
}

TEST(TransferTables, ColumnListHelpers) {
  struct SplitCase {
    const char* list;
    std::vector<std::string> items;
  } splits[] = {
      {" (NumericID,CustomerID)", {"NumericID", "CustomerID"}},
      {"Probe1ID,Probe2ID", {"Probe1ID", "Probe2ID"}},
      {"()", {""}},
      {" NodeID , ObjectID ", {"NodeID", "ObjectID"}},
  };
  for (const SplitCase& c : splits) {
    // The old entry shows that the list is replaced, not appended to. Brackets and the blanks
    // around names go; "()" still counts as one item, an empty one.
    std::vector<std::string> items{"old"};
    EXPECT_EQ(SplitColumnList(c.list, items), static_cast<int>(c.items.size())) << c.list;
    EXPECT_EQ(items, c.items) << c.list;
  }
  struct QualifyCase {
    const char* alias;
    const char* list;
    const char* qualified;
  } qualifies[] = {
      {"T2", " NumericID,Name,Tag ", "T2.NumericID,T2.Name,T2.Tag "},
      {"tblElement", " KivID,Location", "tblElement.KivID,tblElement.Location"},
      {"T2", "NodeId,Description", "T2.NodeId,T2.Description"},
  };
  for (const QualifyCase& c : qualifies) {
    std::string list = c.list;
    // The list is changed in place, so the case's text is copied first. The blank in front of it
    // disappears while the one behind stays: " NumericID,Name,Tag " ends in "T2.Tag ".
    QualifyColumnList(c.alias, list);
    EXPECT_EQ(list, c.qualified);
  }
  // Case does not matter but length does: tblKiv is no match for tblKivX although both begin the
  // same.
  EXPECT_TRUE(SameTableName("tblKivProdInfo", "tblKIVProdInfo"));
  EXPECT_FALSE(SameTableName("tblKiv", "tblKivX"));
}

}  // namespace
}  // namespace transfer
