/*
 * Holds the fixed description of what a transfer carries: a list of tables with their columns and
 * keys, a list of relations between them, and a map from item types to tables. The relations and
 * the map refer to tables by position in the first list, so the three must be changed together.
 * The helpers take the column and key texts of these lists apart, prefix column names with an
 * alias and compare table names. CTransferBase hands the table and relation lists to the classes
 * built on it.
 */
#include "transfer/transfer/Tables.h"

#include <strings.h>

namespace transfer {

// Built on the first call and kept until the program ends, so callers may hold the reference.
const std::vector<STransferTable>& ExportTables() {
  // An entry gives the table name, its columns, its key columns in parentheses, the number of key
  // columns, the database it lives in and its own position. The position must equal the place in
  // the list: tblGene is the third entry and carries 2. The key count must match the key text, as
  // with (NodeID,ObjectID,ObjectType) and 3, or () and 0 for tblMaxValues. A table inserted in the
  // middle shifts the numbers used by TransferRelations and ItemTypeMap.
  static const std::vector<STransferTable> tables = {
    {"tblCloneSource", " NumericID,Name,Tag ", "(NumericID)", 1, kCustomer, 0, 1},
    {"tblGeneSource", " NumericId,Name,SecondaryId,Sex,Organ,Tissue,Strain,Stage,CellLine,CellType,Host,VectorName,VectorType,RstEnz1,RstEnz2,Notes,Tag ", "(NumericID)", 1, kCustomer, 1, 1},
    {"tblGene", " NumericID,Name,Description,AccessionNum,Tag,AlternateName,Locus,KeyWords,GeneFamilies,SourceId,DefaultLinkID,QuorvaneCloneID,CloneID,CloneSrcID,DataSource ", "(NumericID)", 1, kCustomer, 2, 1},
    {"tblGeneAdvInfo", " GeneId,Exons,Introns,StartSite,Phenotypes,IsPutative,PutativeId,GeneEvidence,IsPseudo,Tag ", "(GeneID)", 1, kCustomer, 3, 1},
    {"tblGeneGroup", " NumericID,Name,Tag,OwnerID,Shared ", "(NumericID)", 1, kCustomer, 4, 1},
    {"tblGeneGroupDtls", " GeneGroupID,GeneID,Tag", "(GeneID)", 1, kCustomer, 5, 0},
    {"tblSequenceHit", " GeneID,Type,HitID,ExternalID,Name,SequenceId,Evalue,MatchType,Tag ", "(GeneID,Type)", 2, kCustomer, 6, 1},
    {"tblGeneTree", " NumericId,Type,Name,MaxDepth,Tag ", "(NumericID)", 1, kCustomer, 7, 4},
    {"tblGeneTreeNode", " NumericId,NodeLabel,TreeID,FullNodeLabel,Description,Tag ", "(NumericID)", 1, kCustomer, 8, 4},
    {"tblROGeneTreeNodeDtls", " NodeId,HitID,Tag ", "(NodeId,HitID)", 2, kCustomer, 9, 4},
    {"tblPlateType", " NumericID,Name,Description,Tag ", "(NumericID)", 1, kCustomer, 10, 3},
    {"tblPlate", " NumericID,Barcode,Name,ShipBarcode,NumWells,RecvDate,RecvState,GenerationDate,Notes,PlateTypeID,ReferenceID,Class,Tag ", "(NumericID)", 1, kCustomer, 11, 1},
    {"tblWell", " WellId,PlateId,GeneId,PlateRow,PlateCol,Tag,PCRStateID ", "(WellId,PlateId)", 2, kCustomer, 12, 1},
    {"tblWellValidation", " WellId,PlateId,StatusId,MatchTypeId,MatchCloneSrcId,MatchCloneId,Tag ", "(WellId,PlateId)", 2, kCustomer, 13, 1},
    {"tblKIVDesignType", " NumericID,Name,Description,Tag", "(NumericID)", 1, kCustomer, 14, 3},
    {"tblKIVDesign", " NumericID,Name,barcode,KivDesignTypeID,NumTips,TipRows,TipCols,RowsperSubArray,ColsperSubArray,PrintsPerWell,Description,NumElements,RowsOfArrays,ColsOfArrays,ShortName,tag", "(NumericID)", 1, kCustomer, 15, 3},
    {"tblKIVDesignPlateSource", " NumericID,Name,Notes,Tag", "(NumericID)", 1, kCustomer, 16, 3},
    {"tblKIVDesignPlate", " NumericID,LotNo,PlateSrcID,Class,NumWells,NumClones,Tag", "(NumericID)", 1, kCustomer, 17, 3},
    {"tblKIVDesignWell", " GDPlateID,GDWellID,PlateRow,PlateCol,GeneID,class,Tag", "(GDPlateID,GDWellID)", 2, kCustomer, 18, 3},
    {"tblKIVDesignElements", " DesignID,Location,GDPlateID,GDWellID,PlateIndex,Tag", "(DesignID,Location)", 2, kCustomer, 19, 3},
    {"tblKIVDesignDtls", " DesignID,PlateIndex,GDPlateID,Tag", "(DesignID,PlateIndex)", 2, kCustomer, 20, 3},
    {"tblBatchType", " NumericID,Name,Description,DesignID,Tag ", "(NumericID)", 1, kCustomer, 21, 3},
    {"tblBatch", " NumericID,Barcode,Name,NumKIVs,OrderDate,ReadyDate,Notes,BatchTypeID,NumElements,RowsOfArrays,ColsOfArrays,RowsPerArray,ColsPerArray,TipRows,TipCols,Tag ", "(NumericID)", 1, kCustomer, 22, 3},
    {"tblBatchDtls", " BatchID,PlateIndex,PlateID,Tag ", "(BatchID,PlateIndex)", 2, kCustomer, 23, 0},
    {"tblProbeType", " NumericID,Name,Description,Tag ", "(NumericID)", 1, kCustomer, 24, 1},
    {"tblProbe", " NumericID,Barcode,Name,ShipBarcode,FluorescentLabel,RecvDate,RecvState,GenerationDate,Notes,Tag,ReferenceID,Organ,ExtrMethod,Sex,MedHistory,Occupation,GeoLocation,Status,CellType,TissueSource,Race,Treatment,BloodGroup,Genotype,Species,Disease,Severity,Medication,ProbeTypeID,CauseOfDeath,SocialHistory,MedicalTest,MedProcedure,Class ", "(NumericID)", 1, kCustomer, 25, 16},
    {"tblKiv", " NumericID,Barcode,BatchID,Probe1ID,Probe2ID,NumElements,ValidElements,AvgElementSize,CalibCoeff,CalibGeneGroupID,FabDate,HybDate,ScanDate,AnalyzeDate,ShipDate,ShipState,Class,Active,Notes,MinSTB,MinCoverage,STBMultiplier,Tag ", "(NumericID)", 1, kCustomer, 26, 16},
    {"tblElement", " KivID,Location,PlateID,PlateIndex,WellID,P1Signal,P1STB,P1Coverage,P2Signal,P2CalibSignal,P2STB,P2Coverage,DiffExpr,CalibDiffExpr,Valid,Type,Tag ", "(KivID,Location)", 2, kCustomer, 27, 16},
    {"tblObjectTree", " NumericID,Type,Name,MaxDepth,Shared,Tag ", "(NumericID)", 1, kCustomer, 28, 4},
    {"tblObjectTreeNode", " NumericID,NodeLabel,TreeID,FullNodeLabel,Description,Barcode,Tag", " (NumericID)", 1, kCustomer, 29, 4},
    {"tblObjectTreeNodeDtls", " NodeID,ObjectID,ObjectType,Tag", " (NodeID,ObjectID,ObjectType)", 3, kCustomer, 30, 4},
    {"tblExperiment", "NodeId,Description,ScientificRevCodeId,ScientificRevCodeDescription,DataQCId,DataQCDescription,Tag", "(NodeID)", 1, kCustomer, 31, 4},
    {"tblProbeProdInfo", " NumericID,CustomerID,Barcode,Name,RecState,CurState,ReqState,Deadline,Priority,Received,Complete,SequenceID,TransferID,Done,Quality,IssueID,Location,CurGroupID,UsageCount,Notes,Tag", " (NumericID,CustomerID)", 2, kProduction, 32, 36},
    {"tblPlateProdInfo", " NumericID,CustomerID,Barcode,Name,RecState,CurState,ReqState,Deadline,Priority,Received,Complete,SequenceID,TransferID,Done,Quality,IssueID,Location,CurGroupID,UsageCount,Notes,Tag", " (NumericID,CustomerID)", 2, kProduction, 33, 36},
    {"tblBatchProdInfo", " NumericID,CustomerID,Barcode,Name,RecState,CurState,ReqState,Deadline,Priority,Received,Complete,SequenceID,TransferID,Done,Quality,IssueID,Location,CurGroupID,UsageCount,Notes,Tag", " (NumericID,CustomerID)", 2, kProduction, 34, 36},
    {"tblKIVProdInfo", " NumericID,CustomerID,Barcode,Name,RecState,CurState,ReqState,Deadline,Priority,Received,Complete,SequenceID,TransferID,Done,Quality,IssueID,Location,CurGroupID,UsageCount,Notes,Tag", " (NumericID,CustomerID)", 2, kProduction, 35, 4},
    {"tblMaxValues", " NumPlates,NumKivs,NumBatches,NumPlateTypes,NumBatchTypes,NumKIVDesigns,NumKIVDesignTypes,NumObjectTrees,NumObjectTreeNodes ", "()", 0, kCustomer, 36, 40},
  };
  return tables;
}

// An entry names a table, the column that links it, and the position of the table it hangs on, or
// -1 for none. With 1 in second place the table's own column holds the other's key: tblElement
// (27) links by KivID to tblKiv (26). With 0 the other table points here: tblProbe (25) is found
// through Probe1ID or Probe2ID of tblKiv. The last entry, tblMaxValues, has no link at all.
const std::vector<STransferRelation>& TransferRelations() {
  // The order matters to whoever walks the list from the top: each table that another entry hangs
  // on appears before that entry. tblGene (2) is listed twice, because it is reached from
  // tblKIVDesignWell (18) and again from tblWell (12); the tables depending on it follow the
  // second mention. The filter on tblKiv, Parent.ObjectType = 2, limits the tree details to the
  // item type that ItemTypeMap gives to table 26.
  static const std::vector<STransferRelation> relations = {
    {4, 0, "NumericID", -1, "", "", false},
    {5, 1, "GeneGroupID", 4, "", "", false},
    {8, 0, "NumericID", -1, "", "", false},
    {9, 1, "NodeID", 8, "", "", false},
    {7, 0, "NumericID", 8, "TreeID", "", false},
    {29, 0, "NumericID", -1, "", "", false},
    {31, 1, "NodeID", 29, "", "", false},
    {30, 1, "NodeID", 29, "", "", false},
    {28, 0, "NumericID", 29, "TreeID", "", false},
    {26, 0, "NumericID", 30, "ObjectID", "Parent.ObjectType = 2", true},
    {27, 1, "KivID", 26, "", "", false},
    {25, 0, "NumericID", 26, "Probe1ID,Probe2ID", "", false},
    {24, 0, "NumericID", 25, "ProbeTypeID", "", false},
    {22, 0, "NumericID", 26, "BatchID", "", false},
    {21, 0, "NumericID", 22, "BatchTypeID", "", false},
    {15, 0, "NumericID", 21, "DesignID", "", false},
    {14, 0, "NumericID", 15, "KIVDesignTypeID", "", false},
    {20, 1, "DesignID", 15, "", "", false},
    {19, 1, "DesignID", 15, "", "", false},
    {17, 0, "NumericID", 19, "GDPlateID", "", false},
    {18, 1, "GDPlateID", 17, "", "", false},
    {2, 0, "NumericID", 18, "GeneID", "", false},
    {16, 0, "NumericID", 17, "PlateSrcID", "", false},
    {23, 1, "BatchID", 22, "", "", false},
    {11, 0, "NumericID", 23, "PlateID", "", false},
    {10, 0, "NumericID", 11, "PlatetypeID", "", false},
    {12, 1, "PlateID", 11, "", "", false},
    {13, 1, "PlateID", 11, "", "", false},
    {2, 0, "NumericID", 12, "GeneID", "", false},
    {3, 1, "GeneID", 2, "", "", false},
    {1, 0, "NumericID", 2, "SourceID", "", false},
    {0, 0, "NumericID", 2, "CloneSrcID", "", false},
    {6, 1, "GeneID", 2, "", "", false},
    {32, 1, "NumericID", 25, "", "", false},
    {33, 1, "NumericID", 11, "", "", false},
    {34, 1, "NumericID", 22, "", "", false},
    {35, 1, "NumericID", 26, "", "", false},
    {36, 1, "", -1, "", "", false},
  };
  return relations;
}

// Pairs an item type with a position in ExportTables: 1 is tblPlate, 2 tblKiv, 3 tblProbe, 4
// tblBatch, 5 tblGene, 6 tblKIVDesign and 9 tblObjectTreeNode. Types 7 and 8 are listed with -1,
// as they have no table here.
const std::vector<std::pair<int, int>>& ItemTypeMap() {
  static const std::vector<std::pair<int, int>> map = {{1, 11}, {2, 26}, {3, 25}, {4, 22}, {5, 2},
                                                       {6, 15}, {9, 29}, {7, -1}, {8, -1}};
  return map;
}

// Type 5 gives 2, the position of tblGene. Types 7 and 8 and an unlisted type all give -1, so a
// caller must test the result before using it as an index.
int MapItemObjectType(int objectType) {
  for (const auto& [type, table] : ItemTypeMap()) {
    if (type == objectType) return table;
  }
  return -1;
}

// Cuts at commas and strips blanks, tabs and parentheses from both ends of each piece, so it takes
// column lists and key lists alike: " (NodeID,ObjectID,ObjectType)" gives three names. The result
// is at least 1, because an empty list or "()" yields one empty item; use the table's key count
// where zero keys matter.
int SplitColumnList(const std::string& list, std::vector<std::string>& items) {
  items.clear();
  size_t start = 0;
  for (;;) {
    size_t end = list.find(',', start);
    // The last piece has no comma after it and runs to the end of the text. A comma at the very
    // end therefore adds an empty item.
    std::string item = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const char* trim = " ()\t";
    size_t first = item.find_first_not_of(trim);
    size_t last = item.find_last_not_of(trim);
    // A piece made up only of stripped characters has no first position, and substr would throw on
    // it, so it becomes an empty string.
    items.push_back(first == std::string::npos ? std::string() : item.substr(first, last - first + 1));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return static_cast<int>(items.size());
}

// Rewrites the list in place with the alias before each name: " NumericID,Name,Tag " with alias a
// becomes "a.NumericID,a.Name,a.Tag ". Leading blanks go, the trailing one stays. It is meant for
// column lists; a parenthesis would be taken as the start of a name, giving "a.(NumericID)".
void QualifyColumnList(const std::string& alias, std::string& list) {
  size_t first = list.find_first_not_of(' ');
  std::string rest = first == std::string::npos ? std::string() : list.substr(first);
  std::string out;
  // True at the start and after each comma until the next name begins. Blanks do not clear it, so
  // "A, B" becomes "a.A, a.B" with the blank kept before the alias.
  bool atName = true;
  for (char c : rest) {
    if (atName && c != ' ' && c != ',') {
      out += alias + ".";
      atName = false;
    }
    if (c == ',') atName = true;
    out += c;
  }
  list = out;
}

bool SameTableName(const std::string& a, const std::string& b) {
  // Upper and lower case count as equal, so tblKiv matches TBLKIV. The length test comes first
  // because strcasecmp stops at a zero byte, and text after one would otherwise go unnoticed.
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Both members start from the same shared lists, so the positions in m_relations fit m_tables.
// Code that reorders or drops entries of one has to keep the other in step.
CTransferBase::CTransferBase() : m_tables(ExportTables()), m_relations(TransferRelations()) {}

}  // namespace transfer
