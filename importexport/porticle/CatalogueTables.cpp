// The catalogue's statements and columns, exactly as the tables travel.

#include "importexport/porticle/CatalogueTables.h"

#include <deque>
#include <string>

namespace porticle::specs {
namespace {

// Builds the table descriptions a catalogue transfer works from: a short tag, the table name, the
// selects with a number in front of each, the insert, a delete or null, the columns and a message
// for a failed bind. Small helpers make the columns, two builders the repeated specs. An accessor
// creates its spec in a function-local static on first call and afterwards returns the same
// object, so its address identifies it. The select list, insert list and column list of a spec
// share one order, so a change to one must reach the others.
CatalogueColumn I32(const char* n) {
  return {n, ColumnType::Int32};
}
CatalogueColumn I16(const char* n) {
  return {n, ColumnType::Int16};
}
// Small states and classes use this type. Flags come both ways: Active in tblKIV is declared here,
// while Valid in tblElement goes through Bit, so look at the column's declared type before copying
// a helper.
CatalogueColumn I8(const char* n) {
  return {n, ColumnType::Int8};
}
CatalogueColumn Bit(const char* n) {
  return {n, ColumnType::Bit};
}
// Single precision. The one double precision column, EValue in SeqHit, is written out there by
// hand because no helper covers it.
CatalogueColumn F32(const char* n) {
  return {n, ColumnType::Float32};
}
CatalogueColumn Ts(const char* n) {
  return {n, ColumnType::Timestamp};
}
// The size is the declared length of the text, for instance 10 for a barcode or 2 for a customer
// id. The helpers above pass no size, so the field keeps its default there.
CatalogueColumn Ch(const char* n, std::uint32_t size) {
  return {n, ColumnType::FixedText, size};
}
// Differs from Ch in the column type alone. The same column name can use either: Name is Ch of 25
// in tblKIVGroup but Vc of 25 in tblBatch.
CatalogueColumn Vc(const char* n, std::uint32_t size) {
  return {n, ColumnType::Text, size};
}

// Statements made from a pattern live as long as the process.
const char* Keep(std::string text) {
  // A deque keeps its elements in place when it grows at the end, so pointers handed out earlier
  // stay valid. A vector would move the strings on reallocation, and short ones hold their
  // characters inside the object. The deque is allocated and not deleted, which keeps the text
  // usable even while other statics are being destroyed at exit.
  static auto* kept = new std::deque<std::string>;
  // The pointer belongs to the stored string, not to the argument, which has been moved from.
  // Equal texts are not merged; repeated calls would add entries, but the callers run inside
  // static initializers and so add theirs once.
  return kept->emplace_back(std::move(text)).c_str();
}

// Shared by both selects in Kiv. The names carry the table prefix because one of those selects
// joins tblKIVGroupDtls, which has a Tag of its own, and a bare Tag would be ambiguous. The list
// has no SELECT in front and no space at the end, so the text joined to it supplies both.
constexpr char kKivColumns[] =
    "tblKIV.NumericID, tblKIV.Barcode, tblKIV.BatchID, tblKIV.Probe1ID, tblKIV.Probe2ID, tblKIV.NumElements, "
    "tblKIV.ValidElements, tblKIV.AvgElementSize, tblKIV.CalibCoeff,tblKIV.CalibGeneGroupID, tblKIV.FabDate, "
    "tblKIV.HybDate, tblKIV.ScanDate, tblKIV.AnalyzeDate, tblKIV.ShipDate, tblKIV.ShipState, tblKIV.Class, "
    "tblKIV.Active, tblKIV.Notes, tblKIV.MinSTB, tblKIV.MinCoverage, tblKIV.STBMultiplier, tblKIV.Tag";

// Shared by the three selects in Gene. Two of them join other tables, and tblWell and tblPlate
// also have a Tag, so the prefixes are needed. The 17 names stand in the order of the column list
// in Gene.
constexpr char kGeneColumns[] =
    "tblGene.NumericID, tblGene.Name, tblGene.AlternateName, tblGene.AccessionNum, tblGene.Description, "
    "tblGene.Locus, tblGene.KeyWords, tblGene.GeneFamilies, tblGene.SourceId, tblGene.DefaultLinkId, "
    "tblGene.Comments, tblGene.Tag, tblGene.QuorvaneCloneId,tblGene.CloneId, tblGene.CloneSrcId, "
    "tblGene.DataSource, tblGene.ReferenceID";

// The four columns follow the select and insert written out in Processing. A new attribute is a
// new row here, not a new column: AttributeId says which one, and Value holds it as text of up to
// 255.
std::vector<CatalogueColumn> ProcessingColumns() {
  return {I32("NumericId"), Ch("CustomerId", 2), I32("AttributeId"), Vc("Value", 255)};
}

// Must give the same columns in the same order as the name list in ProdInfo, called with the same
// flag: 16 without quality, 17 with it.
std::vector<CatalogueColumn> ProdInfoColumns(bool quality) {
  std::vector<CatalogueColumn> c = {I32("NumericId"), Ch("CustomerId", 2), Ch("Barcode", 10), Vc("Name", 80),
                                    I16("CurState"),  I16("ReqState"),     Ts("Deadline"),    I8("Priority"),
                                    Ts("Received"),   Ts("Complete"),      I16("SequenceId"), Bit("Done"),
                                    Vc("Notes", 255), I32("Tag"),          I16("RecState")};
  // Quality belongs between RecState and Location, as it does in the statement text. That is why
  // Location is appended afterwards instead of standing in the initial list; the other order would
  // pair both columns with the wrong values.
  if (quality) c.push_back(I16("Quality"));
  c.push_back(I32("Location"));
  return c;
}

// Makes the spec for a table of attribute rows, where just the table name varies. The selects from
// this builder and from ProdInfo take two values, first the number and then the customer id, and
// these are the specs that set the flag after the table name to true. Their select is listed under
// 0, and their delete is null because ProductionDelete supplies the deletes that exist for such
// tables.
TableSpec Processing(const char* tag, const char* table, const char* bindFailure) {
  const std::string name = table;
  return {tag,
          table,
          true,
          {{0, Keep("SELECT NumericId, CustomerId, AttributeId, Value FROM " + name +
                    " WHERE NumericId = %d AND CustomerId = '%s' ")}},
          Keep("INSERT INTO " + name + " (NumericId, CustomerId, AttributeId, Value ) VALUES (? , ?, ?, ? )"),
          nullptr,
          ProcessingColumns(),
          bindFailure};
}

// Makes the spec for a production table, with or without the Quality column. The flag reaches the
// name list, the insert markers and ProdInfoColumns, and the three must agree: false gives 16
// names, 16 markers and 16 columns, true gives 17 of each.
TableSpec ProdInfo(const char* tag, const char* table, bool quality, const char* bindFailure) {
  const std::string name = table;
  // One list serves both the select and the insert, so those two cannot drift apart. The optional
  // piece brings its own comma and space, which leaves the text well formed either way: it ends in
  // "RecState, Location" or in "RecState, Quality, Location".
  const std::string list = std::string("NumericId, CustomerId, Barcode, Name, CurState, ReqState, Deadline, Priority, "
                                       "Received, Complete, SequenceId, Done, Notes, Tag, RecState, ") +
                           (quality ? "Quality, " : "") + "Location";
  // The select holds printf-style marks that have to be filled with the number and the customer id
  // before it can run, while the insert uses question marks that are bound by position. The fixed
  // part has 16 markers and the quality case adds one at the end; since markers have no names, it
  // does not matter that Quality is not the last column.
  return {tag,
          table,
          true,
          {{0, Keep("SELECT " + list + " FROM " + name + " WHERE NumericId = %d AND CustomerId ='%s'")}},
          Keep("INSERT INTO " + name + " (" + list + " ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ? , ?, ?" +
               (quality ? ", ?" : "") + ")"),
          nullptr,
          ProdInfoColumns(quality),
          bindFailure};
}

}  // namespace

// Offers two ways to read the rows. The select under 1 takes the row's own number and gives at
// most one row if that number is unique. The one under 5 takes a group number and joins through
// the group details, so a group whose details name 3 and 8 gives those two rows.
const TableSpec& Kiv() {
  // Both selects are assembled from the shared list, so they must go through Keep: the temporary
  // strings are gone once this initializer ends, and the spec is used long after. Plain literals,
  // such as the insert, need no such help.
  static const TableSpec spec = {
      "TKIV",
      "tblKIV",
      false,
      {{1, Keep(std::string("SELECT ") + kKivColumns + " FROM tblKIV WHERE NumericID = %ld")},
       {5, Keep(std::string("SELECT ") + kKivColumns +
                " FROM tblKIV,tblKIVGroupDtls WHERE tblKIVGroupDtls.KivGroupId = %ld AND tblKIV.NumericID = "
                "tblKIVGroupDtls.KivId")}},
      "INSERT INTO tblKIV (NumericID, Barcode, BatchID,  Probe1ID, Probe2ID, NumElements,ValidElements, "
      "AvgElementSize, CalibCoeff, CalibGeneGroupID, FabDate, HybDate, ScanDate, AnalyzeDate, ShipDate, ShipState, "
      "Class, Active, Notes, MinSTB, MinCoverage, STBMultiplier, Tag )VALUES ( ?, ?, ?, ?, ?, ?, ?,?, ?, ?, ?, ?, ?, "
      "?, ?, ?, ?, ?, ?, ?, ?, ?, ? )",
      "DELETE FROM tblKIV WHERE NumericId = %d",
      {I32("NumericID"), Ch("Barcode", 10), I32("BatchID"), I32("Probe1ID"), I32("Probe2ID"), I32("NumElements"),
       I32("ValidElements"), I16("AvgElementSize"), F32("CalibCoeff"), I16("CalibGeneGroupID"), Ts("FabDate"),
       Ts("HybDate"), Ts("ScanDate"), Ts("AnalyzeDate"), Ts("ShipDate"), I8("ShipState"), I8("Class"), I8("Active"),
       Vc("Notes", 255), F32("MinSTB"), I16("MinCoverage"), F32("STBMultiplier"), I16("Tag")},
      "Bind params failed for tblKIV."};
  return spec;
}

// One tblKIV row has many of these, so the select and the delete both work on the parent number:
// deleting for KivId 12 removes that parent's whole set, not a single element. The insert has 18
// markers for the 18 columns.
const TableSpec& Element() {
  static const TableSpec spec = {
      "TELM",
      "tblElement",
      false,
      {{1,
        "SELECT KivID, Location, PlateID, PlateIndex, WellID, P1Signal, P1STB, P1Coverage, P2Signal, P2CalibSignal, "
        "P2STB, P2Coverage, DiffExpr, CalibDiffExpr, Valid, Type, Tag, Position FROM tblElement WHERE KivID = %ld"}},
      "INSERT INTO tblElement (KivID, Location, PlateID, PlateIndex, WellID, P1Signal, P1STB, P1Coverage, P2Signal, "
      "P2CalibSignal, P2STB, P2Coverage, DiffExpr, CalibDiffExpr, Valid, Type, Tag, Position) VALUES(?, ?, ?, ?, ?, "
      "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      "DELETE FROM tblElement WHERE KivId = %d",
      {I32("KivID"), I32("Location"), I32("PlateID"), I16("PlateIndex"), I16("WellID"), I32("P1Signal"),
       I16("P1STB"), I16("P1Coverage"), I32("P2Signal"), I32("P2CalibSignal"), I16("P2STB"), I16("P2Coverage"),
       I16("DiffExpr"), I16("CalibDiffExpr"), Bit("Valid"), I8("Type"), I16("Tag"), I32("Position")},
      "Bind params failed for tblElement."};
  return spec;
}

// The insert names seven columns but has five markers, as Shared and OwnerId are written as the
// constant 1. They are therefore absent from the select and the column list, and an inserted group
// gets 1 in both whatever it had at its source.
const TableSpec& KivGroup() {
  static const TableSpec spec = {
      "KVGP",
      "tblKIVGroup",
      false,
      {{5,
        "SELECT tblKIVGroup.NumericId, tblKivGroup.Name, tblKivGroup.Experiment, tblKivGroup.Notes, tblKivGroup.Tag "
        "FROM tblKivGroup WHERE tblKivGroup.NumericId = %ld "}},
      "INSERT INTO tblKIVGroup (NumericId, Name, Experiment, Notes, Tag, Shared, OwnerId ) VALUES (?, ?, ?, ?, ?,1,1 "
      ") ",
      nullptr,
      {I16("NumericId"), Ch("Name", 25), I8("Experiment"), Vc("Notes", 255), I16("Tag")},
      "Bind params failed for tblKivGroup."};
  return spec;
}

// Links groups to their members, one row for each KIVId in a group. KivGroupID is 16 bits wide
// here to match NumericId in KivGroup, while KIVId is 32 bits like the number in Kiv. There is no
// delete statement.
const TableSpec& KivGroupDtls() {
  static const TableSpec spec = {
      "KVGD",
      "tblKIVGroupDtls",
      false,
      {{5,
        "SELECT tblKIVGroupDtls.KivGroupId, tblKivGroupDtls.KIVId, tblKivGroupDtls.KivIndex, "
        "tblKivGroupDtls.Interval, tblKivGroupDtls.Units, tblKivGroupDtls.Time, tblKivGroupDtls.Tag FROM "
        "tblKivGroupDtls WHERE tblKivGroupDtls.KivGroupId = %ld"}},
      "INSERT INTO tblKIVGroupDtls (KivGroupID, KIVId, KIVIndex, Interval, Units, Time, Tag ) VALUES ( ?, ?, ?, ?, "
      "?, ?, ? )",
      nullptr,
      {I16("KivGroupID"), I32("KIVId"), I16("KIVIndex"), I32("Interval"), Ch("Units", 12), I32("Time"), I16("Tag")},
      "Bind params failed for tblKivGroupDtls."};
  return spec;
}

// The select under 1 starts from a tblKIV number and follows its BatchID, so for a row 40 that
// belongs to batch 6 it returns batch 6. The one under 4 takes the batch number directly. Both
// list the 16 columns in the same order, which lets one column list serve either. The delete is
// null, so code that wants to delete has to test for that first.
const TableSpec& Batch() {
  static const TableSpec spec = {
      "TBCH",
      "tblBatch",
      false,
      {{1,
        "SELECT tblBatch.NumericID, tblBatch.Barcode, tblBatch.Name, tblBatch.NumKIVS, tblBatch.OrderDate, "
        "tblBatch.ReadyDate, tblBatch.Notes, tblBatch.Tag, tblBatch.BatchTypeId,tblBatch.NumElements, "
        "tblBatch.RowsOfArrays, tblBatch.ColsOfArrays, tblBatch.RowsPerArray, tblBatch.ColsPerArray, "
        "tblBatch.TipRows, tblBatch.TipCols FROM tblBatch, tblKIV WHERE tblKIV.numericID = %ld AND tblKIV.BatchID = "
        "tblBatch.NumericID"},
       {4,
        "SELECT tblBatch.NumericID, tblBatch.Barcode, tblBatch.Name, tblBatch.NumKIVS, tblBatch.OrderDate, "
        "tblBatch.ReadyDate, tblBatch.Notes, tblBatch.Tag, tblBatch.BatchTypeId, tblBatch.NumElements, "
        "tblBatch.RowsOfArrays, tblBatch.ColsOfArrays, tblBatch.RowsPerArray, tblBatch.ColsPerArray, "
        "tblBatch.TipRows, tblBatch.TipCols FROM tblBatch WHERE tblBatch.NumericId = %ld "}},
      "INSERT INTO tblBatch (NumericID, Barcode, Name, NumKIVS, OrderDate, ReadyDate, Notes, Tag, "
      "BatchTypeId,NumElements, RowsOfArrays, ColsOfArrays, RowsPerArray, ColsPerArray, TipRows, TipCols) VALUES(?, "
      "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      nullptr,
      {I32("NumericID"), Ch("Barcode", 10), Vc("Name", 25), I16("NumKIVS"), Ts("OrderDate"), Ts("ReadyDate"),
       Vc("Notes", 255), I16("Tag"), I16("BatchTypeId"), I32("NumElements"), I16("RowsOfArrays"),
       I16("ColsOfArrays"), I16("RowsPerArray"), I16("ColsPerArray"), I16("TipRows"), I16("TipCols")},
      "Bind params failed for tblBatch."};
  return spec;
}

// Lists the plates of a batch by position. Plate uses the same table in its select under 4 to get
// from a batch number to the plate rows, so PlateID must hold numbers known to tblPlate.
const TableSpec& BatchDtls() {
  static const TableSpec spec = {
      "TBDT",
      "tblBatchDtls",
      false,
      {{4,
        "SELECT tblBatchDtls.BatchID, tblBatchDtls.PlateIndex, tblBatchDtls.PlateID, tblBatchDtls.Tag FROM "
        "tblBatchDtls WHERE tblBatchDtls.BatchId = %ld "}},
      "INSERT INTO tblBatchDtls (BatchID, PlateIndex, PlateID, Tag) VALUES(?, ?, ?, ?)",
      nullptr,
      {I32("BatchID"), I16("PlateIndex"), I32("PlateID"), I16("Tag")},
      "Bind params failed for tblBatchDtls."};
  return spec;
}

// The select takes the number of a batch, not of the type, and finds the type through BatchTypeId.
// The delete takes the type's own number, so the value used for reading must not be passed on to
// it. DesignID is the link by which KivDesign gets from a batch to its design.
const TableSpec& BatchType() {
  static const TableSpec spec = {
      "TBTT",
      "tblBatchType",
      false,
      {{4,
        "Select TP.NumericId, TP.Name, TP.Description, TP.Tag, TP.DesignID FROM tblBatchType AS TP, tblBatch WHERE "
        "tblBatch.NumericId = %d AND tblBatch.BatchTypeId = TP.NumericId "}},
      "Insert into tblBatchType (NumericId, Name, Description, Tag, DesignID ) VALUES (?, ?, ?, ?, ? ) ",
      "Delete From tblBatchType Where NumericId = %d ",
      {I16("NumericId"), Ch("Name", 50), Vc("Description", 255), I16("Tag"), I32("DesignID")},
      "Bind params failed for tblBatchType."};
  return spec;
}

// Batch number, customer id and attribute together pick out the value; the select asks for the
// first two and returns the attributes found for them.
const TableSpec& BatchProcessing() {
  static const TableSpec spec = Processing("TBPC", "tblBatchProcessing", "Bind params failed for tblBatchProcessing.");
  return spec;
}
// Passes false for quality, so this spec has 16 columns and its statements do not mention Quality.
// KivProdInfo is the one that passes true.
const TableSpec& BatchProdInfo() {
  static const TableSpec spec =
      ProdInfo("TBPI", "tblBatchProdInfo", false, "Bind params failed for tblBatchProdInfo.");
  return spec;
}
const TableSpec& PlateProcessing() {
  static const TableSpec spec = Processing("TPPC", "tblPlateProcessing", "Bind params failed for tblPlateProcessing.");
  return spec;
}
// Has the same 16 columns as BatchProdInfo, so a change in ProdInfo affects both, along with the
// two other production tables built there.
const TableSpec& PlateProdInfo() {
  static const TableSpec spec =
      ProdInfo("TPPI", "tblPlateProdInfo", false, "Bind params failed for tblPlateProdInfo.");
  return spec;
}
// ProductionDelete recognises this object by address. A copy of the spec would hold the same texts
// but would not be matched.
const TableSpec& KivProcessing() {
  static const TableSpec spec = Processing("TGPC", "tblKivProcessing", "Bind params failed for tblKIVProcessing.");
  return spec;
}
// The only production table built with Quality: 17 columns, with Quality in 16th place and
// Location in 17th.
const TableSpec& KivProdInfo() {
  static const TableSpec spec = ProdInfo("TGPI", "tblKivProdInfo", true, "Bind params failed for tblKivProdInfo.");
  return spec;
}
const TableSpec& ProbeProcessing() {
  static const TableSpec spec = Processing("TRPC", "tblProbeProcessing", "Bind params failed for tblProbeProcessing");
  return spec;
}
// Built without Quality, like the batch and plate tables, but unlike those two it has a delete in
// ProductionDelete.
const TableSpec& ProbeProdInfo() {
  static const TableSpec spec =
      ProdInfo("TRPI", "tblProbeProdInfo", false, "Bind params failed for tblProbeProdInfo.");
  return spec;
}

// Gives the delete for a production table, limited to one number and one customer so that rows of
// other customers under the same number stay. It compares addresses, so the argument must be the
// reference returned by the accessor itself. The comparisons call the accessors, which builds
// specs not yet in use; that does no harm beyond the work.
const char* ProductionDelete(const TableSpec& spec) {
  if (&spec == &KivProcessing()) return "DELETE FROM tblKIVProcessing WHERE NumericId = %d AND CustomerId = '%s'";
  if (&spec == &KivProdInfo()) return "DELETE FROM tblKIVProdInfo WHERE NumericId = %d AND CustomerId = '%s'";
  if (&spec == &ProbeProcessing()) return "DELETE FROM tblProbeProcessing WHERE NumericId = %d And CustomerId = '%s'";
  if (&spec == &ProbeProdInfo()) return "DELETE FROM tblProbeProdInfo WHERE NumericId = %d And CustomerId = '%s'";
  // Reached for the batch and plate production tables and for specs that are not production
  // tables. Null here means that no customer delete is defined, so the caller must check before
  // formatting the result.
  return nullptr;
}

// Read either by its own number, under 2, or by batch, under 4. The batch select joins
// tblBatchDtls, whose Tag would clash with the plate's, hence the prefixes there; the first select
// reads a single table and does without them. A plate listed twice in a batch would come back
// twice, as there is no DISTINCT.
const TableSpec& Plate() {
  static const TableSpec spec = {
      "TPLT",
      "tblPlate",
      false,
      {{2,
        "SELECT NumericID, Barcode, Name, NumWells, GenerationDate, RecvDate, RecvState, Notes, Tag, PlateTypeId, "
        "ReferenceId, Class, ShipBarcode FROM tblPlate WHERE NumericID = %ld"},
       {4,
        "SELECT tblPlate.NumericID, tblPlate.Barcode, tblPlate.Name, tblPlate.NumWells, tblPlate.GenerationDate, "
        "tblPlate.RecvDate, tblPlate.RecvState, tblPlate.Notes, tblPlate.Tag, tblPlate.PlateTypeId, "
        "tblPlate.ReferenceId, tblPlate.Class, tblPlate.ShipBarcode FROM tblPlate, tblBatchDtls WHERE "
        "tblBatchDtls.PlateId = tblPlate.NumericId AND tblBatchDtls.BatchId = %ld "}},
      "INSERT INTO tblPlate (NumericID, Barcode, Name, NumWells, GenerationDate, RecvDate, RecvState, Notes, Tag, "
      "PlateTypeId,ReferenceId, Class, ShipBarcode) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      "Delete From tblPlate Where NumericId = %d ",
      {I32("NumericID"), Ch("Barcode", 10), Vc("Name", 25), I16("NumWells"), Ts("GenerationDate"), Ts("RecvDate"),
       I8("RecvState"), Vc("Notes", 255), I16("Tag"), I16("PlateTypeId"), Vc("ReferenceId", 25), I8("Class"),
       Ch("ShipBarcode", 10)},
      "Bind params failed for tblPlate."};
  return spec;
}

// Rows belong to a plate: the select and the delete both take the plate number, so a delete clears
// the wells of the whole plate. WellID is 16 bits wide, as in Element, and PlateRow is text while
// PlateCol is a number.
const TableSpec& Well() {
  static const TableSpec spec = {
      "TWEL",
      "tblWell",
      false,
      {{2,
        "SELECT tblWell.WellID, tblWell.PlateID, tblWell.GeneID, tblWell.PlateRow, tblWell.PlateCol, tblWell.Tag, "
        "tblWell.PCRStateId FROM tblWell, tblPlate WHERE tblPlate.numericID = %ld AND tblWell.plateID = "
        "tblPlate.numericID"}},
      "INSERT INTO tblWell (WellID, PlateID, GeneID, PlateRow, PlateCol, Tag, PCRStateId) VALUES(?, ?, ?, ?, ?, ?, ?)",
      "DELETE FROM tblWell WHERE PlateId = %d",
      {I16("WellID"), I32("PlateID"), I32("GeneID"), Ch("PlateRow", 2), I32("PlateCol"), I16("Tag"),
       I16("PCRStateId")},
      "Bind params failed for tblWell."};
  return spec;
}

// WellId is declared as 32 bits here, and the select converts it to int so that the value fetched
// has that width. Changing the column to I16 means removing the CONVERT as well. Reading and
// deleting both go by plate number.
const TableSpec& WellValid() {
  static const TableSpec spec = {
      "TWLV",
      "tblWellValidation",
      false,
      {{2,
        "SELECT  PlateId, CONVERT(int,WellID), StatusID, MatchTypeId, MatchCloneSrcId, MatchCloneId, Tag FROM "
        "tblWellValidation WHERE PlateId = %ld"}},
      "INSERT INTO tblWellValidation (PlateID,WellId,StatusId,MatchTypeId, MatchCloneSrcId,MatchCloneId,Tag) VALUES "
      "(?, ?, ?, ?, ?, ?, ?)",
      "DELETE FROM tblWellValidation WHERE PlateId = %d",
      {I32("PlateID"), I32("WellId"), I16("StatusId"), I16("MatchTypeId"), I16("MatchCloneSrcId"),
       Ch("MatchCloneId", 20), I16("Tag")},
      "Bind params failed for tblWellValid."};
  return spec;
}

// Chooses one of three type tables that have the same four columns. Their selects take the number
// of the owning plate, probe or design and follow its type column, whereas the deletes take the
// number of the type. With plate 30 of type 4, the select is given 30 and the delete 4.
const TableSpec* ObType(int code) {
  // Makes a new vector on each call, so the three specs own separate lists. NumericId is 16 bits
  // wide, matching PlateTypeId, ProbeTypeId and kivdesignTypeID in the owning tables.
  auto columns = [] {
    return std::vector<CatalogueColumn>{I16("NumericId"), Ch("Name", 50), Vc("Description", 255), I16("Tag")};
  };
  // The three statics are set up before the switch looks at the code, so the first call builds
  // them all, even if that call ends in null.
  static const TableSpec plate = {
      "TPLT",
      "tblPlateType",
      false,
      {{2,
        "Select TP.NumericId, TP.Name, TP.Description, TP.Tag FROM tblPlateType AS TP, tblPlate WHERE "
        "tblPlate.NumericId = %d AND tblPlate.PlateTypeId = TP.NumericId "}},
      "Insert into tblPlateType (NumericId, Name, Description, Tag ) VALUES (?,?, ?, ? ) ",
      "Delete From tblPlateType Where NumericId = %d ",
      columns(),
      "Bind params failed for tblObType."};
  static const TableSpec probe = {
      "TPRT",
      "tblProbeType",
      false,
      {{3,
        "Select TP.NumericId, TP.Name, TP.Description, TP.Tag FROM tblProbeType AS TP, tblProbe WHERE "
        "tblProbe.NumericId = %d AND tblProbe.ProbeTypeId = TP.NumericId "}},
      "Insert into tblProbeType (NumericId, Name, Description, Tag ) VALUES (?,?, ?, ? ) ",
      "Delete From tblProbeType Where NumericId = %d ",
      columns(),
      "Bind params failed for tblObType."};
  // Its select stands under 11, as the others for a design do, and takes a design number, from
  // which kivdesignTypeID leads to the type.
  static const TableSpec design = {
      "TGDT",
      "tblkivDesignType",
      false,
      {{11,
        "Select TP.NumericId, TP.Name, TP.Description, TP.tag  FROM tblkivDesignType AS TP, tblKivDesign WHERE "
        "tblKivDesign.NumericId = %d AND TP.NumericID = tblKivDesign.kivdesignTypeID"}},
      "Insert into tblkivDesignType (NumericId, Name, Description, Tag )  VALUES (?,?,?,? ) ",
      "Delete from tblkivDesignType where NumericId = %d",
      columns(),
      "Bind params failed for tblObType."};
  switch (code) {
    case kPlateCode:
      return &plate;
    case kProbeCode:
      return &probe;
    case kDesignCode:
      return &design;
    // An unknown code yields null and not a default table, so the result must be tested before
    // use.
    default:
      return nullptr;
  }
}

// The select under 1 finds the probes of one tblKIV row by matching either Probe1ID or Probe2ID:
// with 7 and 9 it returns two rows, with 7 in both places just one. The select under 3 takes the
// probe's own number. The 32 columns, names and markers have to stay in step, and since most
// columns are text, a swapped pair would raise no type error.
const TableSpec& Probe() {
  static const TableSpec spec = {
      "TPRO",
      "tblProbe",
      false,
      {{1,
        "SELECT DISTINCT tblProbe.Numericid, tblProbe.Barcode, tblProbe.Name, tblProbe.FluorescentLabel, "
        "tblProbe.RecvDate, tblProbe.RecvState, tblProbe.GenerationDate, tblProbe.Notes, tblProbe.Tag, "
        "tblProbe.ReferenceId, tblProbe.Organ, tblProbe.ExtrMethod, tblProbe.Sex, tblProbe.MedHistory, "
        "tblProbe.Occupation, tblProbe.GeoLocation, tblProbe.Status, tblProbe.CellType, tblProbe.TissueSource, "
        "tblProbe.Race, tblProbe.Treatment, tblProbe.BloodGroup, tblProbe.Genotype, tblProbe.Species, "
        "tblProbe.Disease, tblProbe.Severity, tblProbe.Medication, ProbeTypeId,  "
        "tblProbe.MedProcedure,tblProbe.CauseOfDeath,tblProbe.MedicalTest,tblProbe.SocialHistory FROM tblProbe, "
        "tblKIV WHERE tblKiv.NumericID = %ld AND (Probe1ID = tblProbe.NumericID OR Probe2ID = tblProbe.NumericID)"},
       {3,
        "SELECT Numericid, Barcode, Name, FluorescentLabel, RecvDate, RecvState, GenerationDate, Notes, Tag, "
        "ReferenceId, Organ, ExtrMethod, Sex, MedHistory, Occupation, GeoLocation, Status, CellType, TissueSource, "
        "Race, Treatment, BloodGroup, Genotype, Species, Disease, Severity, Medication, ProbeTypeId, MedProcedure, "
        "CauseOfDeath, MedicalTest, SocialHistory FROM tblProbe WHERE NumericID = %ld "}},
      "INSERT INTO tblProbe (Numericid, Barcode, Name, FluorescentLabel, RecvDate, RecvState, GenerationDate, Notes, "
      "Tag, ReferenceId, Organ, ExtrMethod, Sex, MedHistory, Occupation, GeoLocation, Status, CellType, "
      "TissueSource, Race, Treatment, BloodGroup, Genotype, Species, Disease, Severity, Medication, ProbeTypeId,  "
      "MedProcedure,CauseOfDeath,MedicalTest,SocialHistory) VALUES (?, ?, ? , ?, ? , ?, ?, ?, ?, ?, ?, ?, ? , ?, ?, "
      "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ? , ?,?, ?, ?, ?)",
      "DELETE From tblProbe Where NumericId = %d",
      {I32("Numericid"),      Ch("Barcode", 10),      Vc("Name", 80),          Ch("FluorescentLabel", 3),
       Ts("RecvDate"),        I8("RecvState"),        Ts("GenerationDate"),    Vc("Notes", 200),
       I16("Tag"),            Vc("ReferenceId", 25),  Vc("Organ", 100),        Vc("ExtrMethod", 150),
       Vc("Sex", 10),         Vc("MedHistory", 200),  Vc("Occupation", 50),    Vc("GeoLocation", 50),
       Vc("Status", 50),      Vc("CellType", 100),    Vc("TissueSource", 150), Vc("Race", 25),
       Vc("Treatment", 180),  Vc("BloodGroup", 25),   Vc("Genotype", 50),      Vc("Species", 50),
       Vc("Disease", 200),    Vc("Severity", 50),     Vc("Medication", 150),   I16("ProbeTypeId"),
       Vc("MedProcedure", 100), Vc("CauseOfDeath", 50), Vc("MedicalTest", 100), Vc("SocialHistory", 50)},
      "Bind params failed for tblProbe."};
  return spec;
}

// Genes can be read by plate under 2, by gene group under 7 and by their own number under 10.
// DISTINCT matters for the plate: a gene sitting in three wells matches the join three times but
// should be transferred once. The selects are built from kGeneColumns and therefore pass through
// Keep.
const TableSpec& Gene() {
  static const TableSpec spec = {
      "TGEN",
      "tblGene",
      false,
      {{2, Keep(std::string("SELECT DISTINCT ") + kGeneColumns +
                " FROM tblGene, tblWell, tblPlate WHERE tblPlate.numericID = %ld AND tblWell.PlateID = "
                "tblPlate.numericID AND tblGene.numericID = tblWell.GeneID")},
       {7, Keep(std::string("SELECT DISTINCT ") + kGeneColumns +
                " FROM tblGene, tblGeneGroupDtls WHERE GeneGroupId = %d AND GeneId = tblGene.NumericID ")},
       {10, Keep(std::string("SELECT ") + kGeneColumns + " FROM tblGene WHERE NumericId = %d ")}},
      "INSERT INTO tblGene (NumericID, Name, AlternateName, AccessionNum, Description, Locus, KeyWords, "
      "GeneFamilies, SourceId, DefaultLinkId, Comments, Tag, QuorvaneCloneId, CloneId, CloneSrcId, DataSource, "
      "ReferenceID ) VALUES ( ?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,? )",
      "DELETE FROM tblGene where NumericId = %d",
      {I32("NumericID"), Vc("Name", 255), Vc("AlternateName", 200), Vc("AccessionNum", 40), Vc("Description", 255),
       Vc("Locus", 100), Vc("KeyWords", 200), Vc("GeneFamilies", 100), I16("SourceId"), I16("DefaultLinkId"),
       Vc("Comments", 255), I16("Tag"), Ch("QuorvaneCloneId", 10), Ch("CloneId", 20), I16("CloneSrcId"),
       Ch("DataSource", 40), Vc("ReferenceID", 80)},
      "Bind params failed for tblGene."};
  return spec;
}

// Extra data held under the gene's number, so reading and deleting take the same value. IsPutative
// and IsPseudo are text of length 1 and not Bit columns, so they carry a character.
const TableSpec& GeneAdvInfo() {
  static const TableSpec spec = {
      "TGAI",
      "tblGeneAdvInfo",
      false,
      {{10,
        "SELECT tblGeneAdvInfo.GeneID, tblGeneAdvInfo.Exons, tblGeneAdvInfo.Introns, tblGeneAdvInfo.StartSite, "
        "tblGeneAdvInfo.Phenotypes, tblGeneAdvInfo.IsPutative, tblGeneAdvInfo.PutativeId, "
        "tblGeneAdvInfo.GeneEvidence, tblGeneAdvInfo.IsPseudo, tblGeneAdvInfo.Tag FROM tblGeneAdvInfo WHERE GeneID = "
        "%d"}},
      "INSERT INTO tblGeneAdvInfo ( GeneID, Exons, Introns, StartSite, Phenotypes, IsPutative, PutativeId, "
      "GeneEvidence, IsPseudo, Tag ) VALUES ( ?, ?, ?, ?, ?, ?, ?, ?, ?, ? ) ",
      "DELETE FROM tblGeneAdvInfo where GeneId = %d",
      {I32("GeneID"), Ch("Exons", 25), Vc("Introns", 255), Vc("StartSite", 100), Vc("Phenotypes", 255),
       Ch("IsPutative", 1), Vc("PutativeId", 40), Vc("GeneEvidence", 255), Ch("IsPseudo", 1), I16("Tag")},
      "Bind params failed for tblGeneAdvInfo."};
  return spec;
}

// The select takes a gene number and follows SourceId to the source, while the delete takes the
// source's own number. NumericId is the only column declared WideInt16, written without a helper,
// and goes with the conversion to int in the select; the two should be changed together.
const TableSpec& Source() {
  static const TableSpec spec = {
      "TGSR",
      "tblGeneSource",
      false,
      {{10,
        "SELECT CONVERT(int, tblGeneSource.NumericId), tblGeneSource.Name, tblGeneSource.SecondaryID, "
        "tblGeneSource.Organism, tblGeneSource.Sex, tblGeneSource.Organ, tblGeneSource.Tissue, "
        "tblGeneSource.Strain, tblGeneSource.Stage, tblGeneSource.CellLine, tblGeneSource.CellType, "
        "tblGeneSource.Host, tblGeneSource.VectorName, tblGeneSource.VectorType, tblGeneSource.RstEnz1, "
        "tblGeneSource.RstEnz2, tblGeneSource.Notes, tblGeneSource.Tag FROM tblGeneSource, tblGene WHERE "
        "tblGeneSource.NumericId = tblGene.SourceId AND tblGene.NumericId = %d"}},
      "INSERT INTO tblGeneSource ( NumericId, Name, SecondaryId, Organism, Sex, Organ, Tissue, Strain, Stage, "
      "CellLine, CellType, Host, VectorName, VectorType, RstEnz1, RstEnz2, Notes, Tag ) VALUES ( ?, ? , ?, ?, ?, ?, "
      "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ? ) ",
      "DELETE FROM tblGeneSource where NumericId = %d",
      {{"NumericId", ColumnType::WideInt16}, Vc("Name", 50), Vc("SecondaryId", 25), Vc("Organism", 100),
       Ch("Sex", 6), Vc("Organ", 100), Vc("Tissue", 100), Vc("Strain", 100), Vc("Stage", 100), Vc("CellLine", 25),
       Vc("CellType", 25), Vc("Host", 100), Vc("VectorName", 50), Vc("VectorType", 25), Vc("RstEnz1", 25),
       Vc("RstEnz2", 25), Vc("Notes", 200), I16("Tag")},
      "Bind params failed for tblSource."};
  return spec;
}

// The select under 1 gets the group from CalibGeneGroupId of a tblKIV row, and the one under 7
// takes the group number. As in KivGroup, the insert writes the constant 1 to Shared and OwnerId,
// so three markers fill five columns.
const TableSpec& GeneGroup() {
  static const TableSpec spec = {
      "GGRP",
      "tblGeneGroup",
      false,
      {{1,
        "SELECT gg.NumericId, gg.Name, gg.Tag from tblGeneGroup as gg, tblKiv where gg.numericid = "
        "tblKiv.CalibGeneGroupId AND tblKiv.NumericId = %d"},
       {7, "SELECT NumericId, Name, Tag from tblGeneGroup where NumericId = %d"}},
      "INSERT INTO tblGeneGroup (NumericID, Name, Tag,Shared,OwnerId) VALUES(?, ?, ?,1,1)",
      nullptr,
      {I16("NumericID"), Ch("Name", 25), I16("Tag")},
      "Bind params failed for tblGeneGroup."};
  return spec;
}

// Connects groups with genes, and Gene joins this table to find a group's genes. GeneGroupID has
// the 16 bits of the group's number and GeneID the 32 bits of the gene's.
const TableSpec& GeneGroupDtls() {
  static const TableSpec spec = {"GGRD",
                                 "tblGeneGroupDtls",
                                 false,
                                 {{7, " SELECT GeneGroupID, GeneID, Tag FROM tblGeneGroupDtls where GeneGroupId = %d"}},
                                 "INSERT INTO tblGeneGroupDtls (GeneGroupID, GeneID, Tag) VALUES(?, ?, ?)",
                                 nullptr,
                                 {I16("GeneGroupID"), I32("GeneID"), I16("Tag")},
                                 "Bind params failed for tblGeneGroupDtls."};
  return spec;
}

// From a batch, the select under 4 goes through the batch type to its DesignID; the one under 11
// takes the design number. For batch 6 of type 2 with DesignID 15, the first gives the same row as
// the second does for 15. A batch whose type names no existing design gives no row.
const TableSpec& KivDesign() {
  static const TableSpec spec = {
      "TKVD",
      "tblKivDesign",
      false,
      {{4,
        "SELECT tblKivDesign.NumericID,tblKivDesign.NumTips,tblKivDesign.RowsPerSubArray,tblKivDesign."
        "ColsPerSubArray,tblKivDesign.PrintsPerWell,tblKivDesign.Name,tblKivDesign.Description,tblKivDesign.Tag,"
        "tblKivDesign.Numelements,tblKivDesign.BarCode,tblKivDesign.kivdesignTypeID,tblKivDesign.TipRows,"
        "tblKivDesign.TipCols, tblKivDesign.RowsOfArrays, tblKivDesign.ColsOfArrays,tblKivDesign.ShortName, "
        "tblKivDesign.Status, tblKivDesign.PlatetypeID FROM tblKivDesign,tblBatchType,TblBatch WHERE "
        "tblBatch.NumericID=%ld AND tblBatch.BatchTypeID=tblBatchType.NumericId AND "
        "tblBatchType.DesignID=tblKivDesign.NumericID"},
       {11,
        "SELECT tblKivDesign.NumericID,tblKivDesign.NumTips,tblKivDesign.RowsPerSubArray,tblKivDesign."
        "ColsPerSubArray,tblKivDesign.PrintsPerWell,tblKivDesign.Name,tblKivDesign.Description,tblKivDesign.Tag,"
        "tblKivDesign.Numelements,tblKivDesign.BarCode,tblKivDesign.kivdesignTypeID, tblKivDesign.TipRows,"
        "tblKivDesign.TipCols, tblKivDesign.RowsOfArrays, tblKivDesign.ColsOfArrays,tblKivDesign.ShortName, "
        "tblKivDesign.Status, tblKivDesign.PlatetypeID FROM tblKivDesign where tblKivDesign.NumericID=%ld "}},
      "INSERT INTO tblKIVDesign (NumericID,NumTips,RowsPerSubArray,ColsPerSubArray,PrintsPerWell,Name,Description,"
      "Tag,Numelements,BarCode,kivdesignTypeID,TipRows, TipCols, RowsOfArrays, ColsOfArrays, ShortName, Status, "
      "PlateTypeID ) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
      "Delete from tblKivDesign where NumericID = %ld",
      {I32("NumericID"), I16("NumTips"), I16("RowsPerSubArray"), I16("ColsPerSubArray"), I16("PrintsPerWell"),
       Vc("Name", 50), Vc("Description", 255), I16("Tag"), I32("Numelements"), Ch("BarCode", 10),
       I16("kivdesignTypeID"), I16("TipRows"), I16("TipCols"), I16("RowsOfArrays"), I16("ColsOfArrays"),
       Vc("ShortName", 10), I16("Status"), I16("PlateTypeID")},
      "Bind params failed for tblKIVDesign."};
  return spec;
}

// Ties a design to its plates by position. The selects for plates, plate sources and wells of a
// design all join through this table, so without its rows they find nothing for that design.
const TableSpec& KivDesignDtls() {
  static const TableSpec spec = {
      "TGDD",
      "tblKivDesignDtls",
      false,
      {{11, "SELECT DesignID,PlateIndex,GDPlateID,Tag FROM tblKivDesignDtls WHERE DesignID = %ld"}},
      "INSERT INTO tblkivDesignDtls (DesignID,PlateIndex,GDPlateID,Tag) values (?,?,?,?)",
      "Delete from tblKivDesignDtls where DesignID = %ld",
      {I32("DesignID"), I16("PlateIndex"), I32("GDPlateID"), I16("Tag")},
      "Bind params failed for tblKivDesignDtls."};
  return spec;
}

// Read and deleted by design number, so one delete removes the design's full layout. GDPlateID and
// GDWellID together name the well an element comes from, with the widths used in KivDesignWell.
const TableSpec& KivDesignElements() {
  static const TableSpec spec = {
      "TGDE",
      "tblKivDesignElements",
      false,
      {{11, "SELECT DesignID,Location,GDPlateID,GDWellID,PlateIndex,Tag FROM tblKivDesignElements WHERE DesignID = %ld"}},
      "INSERT INTO tblkivDesignElements (DesignID,Location,GDPlateID,GDWellID,PlateIndex,Tag) values (?,?,?,?,?,?)",
      "Delete from tblKivDesignElements where DesignID = %ld",
      {I32("DesignID"), I32("Location"), I32("GDPlateID"), I16("GDWellID"), I16("PlateIndex"), I16("Tag")},
      "Bind params failed for tblKivDesignElements."};
  return spec;
}

// Read by design but deleted by the plate's own number, so deleting the plates of a design takes
// one statement for each. DISTINCT keeps a plate that the design uses at several positions from
// being returned more than once.
const TableSpec& KivDesignPlates() {
  static const TableSpec spec = {
      "TGDP",
      "tblKivDesignPlate",
      false,
      {{11,
        "SELECT DISTINCT GDP.NumericID, GDP.LotNo, GDP.PlateSrcID, GDP.Class, GDP.NumWells, GDP.NumClones, GDP.Tag "
        "FROM tblKivDesignPlate GDP, tblKivDesignDtls GDTS, tblKivDesign GD WHERE GDP.NumericId = GDTS.GDPlateID AND "
        " GDTS.DesignID = GD.Numericid AND GD.NumericID = %ld"}},
      "INSERT into tblkivdesignPlate (NumericID, LotNo, PlateSrcID, Class, NumWells, NumClones, Tag)  values "
      "(?,?,?,?,?,?,?) ",
      "Delete from tblKivDesignPlate where NumericID = %ld",
      {I32("NumericID"), Ch("LotNo", 20), I16("PlateSrcID"), I16("Class"), I16("NumWells"), I16("NumClones"),
       I16("Tag")},
      "Bind params failed for tblKivDesignPlates."};
  return spec;
}

// Two steps away from the design: details lead to plates, and plates to their source. Several
// plates can share a source, and DISTINCT reduces them to one row. The delete takes the source's
// number, not the design's.
const TableSpec& KivDesignPlateSource() {
  static const TableSpec spec = {
      "TGPS",
      "tblKivDesignPlateSource",
      false,
      {{11,
        "SELECT DISTINCT GDPS.NumericID,GDPS.Name,GDPS.Notes,GDPS.Tag FROM tblKivDesignPlate GDP, "
        "tblKivDesignPlateSource GDPS, tblKivDesignDtls GDTS, tblKivDesign GD WHERE GDPS.NumericID = "
        "GDP.PlateSrcId AND GDP.NumericID = GDTS.GDPlateId AND  GDTS.DesignID = GD.Numericid AND GD.NumericID = "
        "%ld"}},
      "INSERT INTO tblkivDesignPlateSource (NumericID,Name,Notes,Tag) values (?,?,?,?)",
      "Delete from tblKivDesignPlateSource where NumericID = %d",
      {I16("NumericID"), Vc("Name", 50), Vc("Notes", 255), I16("Tag")},
      "Bind params failed for tblKIVDesignPlateSrc."};
  return spec;
}

// The select gathers the wells of all plates in a design, while the delete takes a plate number
// and clears that plate alone. DISTINCT prevents repeated wells when a plate appears at more than
// one position.
const TableSpec& KivDesignWell() {
  static const TableSpec spec = {
      "TGDW",
      "tblKivDesignWell",
      false,
      {{11,
        "SELECT DISTINCT GDW.GDPlateID,GDW.GDWellID,GDW.PlateRow,GDW.PlateCol,GDW.GeneID,GDW.Tag,GDW.Class FROM "
        "tblKivDesignWell GDW, tblKivDesignDtls GDTS, tblKivDesign GD  WHERE GDW.GDPlateID = GDTS.GDPlateId AND "
        "GDTS.DesignId = GD.NumericID AND GD.NumericID = %ld "}},
      "INSERT INTO tblkivDesignWell (GDPlateID,GDWellID,PlateRow,PlateCol,GeneID,Tag,Class) values (?,?,?,?,?,?,?)",
      "Delete from tblKivDesignWell where GDPlateID = %ld",
      {I32("GDPlateID"), I16("GDWellID"), Vc("PlateRow", 2), I32("PlateCol"), I32("GeneID"), I16("Tag"),
       I16("Class")},
      "Bind params failed for tblKIVDesignWell."};
  return spec;
}

// Hits belong to a gene, and both the select and the delete take the gene number, so a delete
// removes the gene's full list. EValue is declared with double precision, the only column here
// that is.
const TableSpec& SeqHit() {
  static const TableSpec spec = {
      "TSQH",
      "tblSequenceHit",
      false,
      {{10,
        "SELECT SH.GeneId, SH.Type, SH.HitId, SH.ExternalId, SH.Name, SH.Tag, SH.SequenceId, SH.EValue, SH.MatchType "
        "FROM tblSequenceHit As SH WHERE GeneId = %d"}},
      " INSERT INTO tblSequenceHit (GeneId, Type, HitId, ExternalId, Name, Tag,SequenceId, EValue, MatchType ) VALUES "
      "(?, ?, ?, ?, ?, ?, ?,? ,? ) ",
      "Delete from tblSequenceHit where GeneId = %d",
      {I32("GeneId"), I16("Type"), Vc("HitId", 10), Vc("ExternalId", 40), Vc("Name", 255), I16("Tag"),
       I32("SequenceId"), {"EValue", ColumnType::Float64}, I16("MatchType")},
      "Bind params failed for tblSeqHit."};
  return spec;
}

}  // namespace porticle::specs
