/*
 * Turns the criteria of the gene, plate and sample dialogs into one SQL statement each, or into a
 * reason not to search. Each Plan function first picks a SELECT with the joins its group or batch
 * needs, then adds one condition per criterion in use to a SearchStatement. Tree criteria, and the
 * gene name of a plate, are first resolved to id lists through the caller's reader. The result is
 * a SearchPlan that either runs, carries a warning, or has neither and stops silently. The "&1"
 * placeholders are left in the text for the caller to replace.
 */
#include "search/seekwell/ObjectSearchSql.h"

#include "search/seekwell/SearchFrame.h"

namespace seekwell {

namespace {

std::string Num(long value) {
  return std::to_string(value);
}

// The node ids of a tree criterion; nullopt stops the search (an empty
// list silently, an error after the reader's message).
std::optional<std::string> NodeIdList(const std::string& sql, const IdReader& readIds) {
  // An empty list has to stop the search here, because the callers put the list between brackets
  // and "IN ()" is not valid SQL.
  std::string list;
  if (!readIds(sql, list, ", ") || list.empty()) return std::nullopt;
  return list;
}

// run keeps its default of false, so the caller shows the text and starts nothing.
SearchPlan Warn(const std::string& text) {
  SearchPlan plan;
  plan.warning = text;
  return plan;
}

// Taken last, once all conditions and the ORDER BY are in the statement, since the text is copied
// out at this point.
SearchPlan Run(const SearchStatement& s) {
  SearchPlan plan;
  plan.run = true;
  plan.sql = s.Text();
  return plan;
}

// The date criterion of the plate and sample searches; the warning that
// stops the search, or empty once the condition is added.
std::string AddDate(SearchStatement& s, int dateField, int relation, std::string& date, const char* dayEnd) {
  // The date is passed by reference and may be rewritten in its normal form, which is why the
  // plate and sample plans take their criteria as non-const.
  switch (CheckSearchDate(date)) {
    case DateCheck::Empty:
      return "No date was specified.";
    case DateCheck::Invalid:
      return "Date is invalid. Please re-enter.";
    case DateCheck::Valid:
      break;
  }
  // dateField indexes kDateColumns directly. Both callers let only 1 and 2 through, as 0 has no
  // column name.
  s.Add(DateCondition(kDateColumns[dateField], date, relation, dayEnd));
  return {};
}

}  // namespace

// --- Genes ---

const char* const kGeneFieldItems[kGeneFieldCount] = {
    "<All Genes>",    "Gene Name",         "Clone ID", "Description", "Accession Number",
    "Alternate Name", "Quorvane Clone ID", "Locus",    "Key Words",   "Gene Families",
    "Notes",          "Reference ID"};
// Runs parallel to kGeneFieldItems: the list position chosen in the dialog is the index here.
// Position 10, for example, shows "Notes" and searches Comments. An entry added to one array must
// go to the same place in the other, and kGeneFieldCount must follow.
const char* const kGeneFieldColumns[kGeneFieldCount] = {
    "",      "Name",     "CloneID",      "Description", "AccessionNum", "AlternateName", "QuorvaneCloneId",
    "Locus", "KeyWords", "GeneFamilies", "Comments",    "ReferenceID"};
// The order must match kOrder in PlanGeneSearch, which is indexed by the position chosen here.
const char* const kGeneSortItems[3] = {"Gene Name", "Clone ID", "Accession Number"};

// The sign of the tree id is kept on the way through, because PlanGeneSearch treats negative ids
// as a tree of another kind.
std::string GeneNodeIdsStatement(long treeId, const std::string& fullLabel) {
  return ProjectNodeIdsSql(static_cast<int>(treeId), fullLabel, false, kGeneNodes);
}

// The group and the batch type shape the FROM clause, so they are settled before the
// SearchStatement exists. The other criteria only add conditions. The field text is checked before
// the tree is read, so a missing text warns without any database access.
SearchPlan PlanGeneSearch(const GeneSearchCriteria& c, const IdReader& readIds) {
  const std::string columns = "Gene.NumericID, Gene.Name, Gene.CloneID, Gene.CloneSrcID, Gene.AccessionNum";
  std::string start;
  // Records whether start already contains a WHERE, which SearchStatement has to know before it
  // adds the first condition.
  bool where = false;
  if (c.groupId) {
    start =
        "SELECT DISTINCT " + columns +
        " FROM &1.tblGene Gene, &1.tblGeneGroupDtls GeneGroupDtls WHERE \tGene.NumericID = GeneGroupDtls.GeneID AND "
        "GeneGroupDtls.GeneGroupID = " +
        Num(*c.groupId) + " ";
    where = true;
  } else {
    // One table without a join yields each gene once, so DISTINCT isn't needed here.
    start = "SELECT " + columns + " FROM &1.tblGene Gene ";
  }
  // With a batch type the start is built anew and replaces the one above, so the group join has to
  // be repeated in it. DISTINCT is needed because one gene may sit in several wells.
  if (c.batchTypeId) {
    // The genes in the wells of the plates of the newest batch of the type.
    start = "SELECT DISTINCT " + columns + " " + " FROM &1.tblGene Gene, &1.tblWell Well, &1.tblBatchDtls BatchDtls";
    // The group table must be added before the WHERE below is appended; its join conditions follow
    // after it.
    if (c.groupId) start += ", &1.tblGeneGroupDtls GeneGroupDtls";
    start +=
        " WHERE Well.PlateID = BatchDtls.PlateID  AND Well.GeneID = Gene.NumericID  AND BatchDtls.BatchID = (SELECT "
        "MAX(Batch.NumericID) FROM &1.tblBatch Batch WHERE BatchTypeId = " +
        Num(*c.batchTypeId) + ") ";
    if (c.groupId)
      start += " AND GeneGroupDtls.GeneGroupID = " + Num(*c.groupId) + " AND Gene.NumericID = GeneGroupDtls.GeneID ";
    where = true;
  }
  SearchStatement s(start, where);
  if (c.cloneSourceId) s.Add("Gene.CloneSrcID = " + Num(*c.cloneSourceId));
  // Position 0 and anything outside the list add no condition, so the typed text is ignored then.
  if (c.field > 0 && c.field < kGeneFieldCount) {
    const std::string text = TypedSearchText(c.typedText);
    if (text.empty()) return Warn("No gene search criteria was specified.");
    s.Add(ContainsCondition(kGeneFieldColumns[c.field], text));
  }
  // Positive ids look the genes up directly in tblGeneTreeNodeDtls. Negative ids go through the
  // sequence hits: a gene matches when one of its hits is filed under a listed node in
  // tblROGeneTreeNodeDtls. Zero means no tree was chosen.
  if (c.treeId != 0) {
    auto list = NodeIdList(GeneNodeIdsStatement(c.treeId, c.nodeFullLabel), readIds);
    // The empty plan neither runs nor warns; if reading failed, the reader has already said so.
    if (!list) return {};
    if (c.treeId > 0)
      s.Add("Gene.NumericID IN (SELECT GeneId from &1.tblGeneTreeNodeDtls\tWHERE NodeId IN (" + *list + "))");
    else
      s.Add(
          "EXISTS (SELECT * from &1.tblSequenceHit tblSeq, &1.tblROGeneTreeNodeDtls tblRO WHERE tblSeq.GeneID = "
          "Gene.NumericID AND tblSeq.HitID = tblRO.HitID AND tblRO.NodeID IN (" +
          *list + "))");
  }
  static const char* const kOrder[3] = {" ORDER BY Gene.Name", " ORDER BY Gene.CloneID", " ORDER BY Gene.AccessionNum"};
  // A sort position outside 0 to 2 falls back to the gene name, so 7 gives the same order as 0.
  s.Append(kOrder[(c.sort >= 0 && c.sort < 3) ? c.sort : 0]);
  return Run(s);
}

// --- Plates ---

const char* const kPlateFieldItems[kPlateFieldCount] = {"<All Plates>", "Name",  "Barcode",     "Gene Name",
                                                        "Reference ID", "Notes", "Ship Barcode"};
// Parallel to kPlateFieldItems. Position 3, the gene name, has no column because it isn't stored
// with the plate; PlanPlateSearch finds it through the wells.
const char* const kPlateFieldColumns[kPlateFieldCount] = {"",      "Name",       "Barcode", "", "ReferenceID",
                                                          "Notes", "ShipBarcode"};
const char* const kDateItems[3] = {"<All Dates>", "Generation Date", "Received Date"};
// Parallel to kDateItems, with the empty entry 0 standing for no date criterion.
const char* const kDateColumns[3] = {"", "GenerationDate", "RecvDate"};
// The position in this list is passed on as the DateRelation value, so the order of the texts must
// agree with that enum.
const char* const kDateRelationItems[3] = {"Before", "On", "After"};

// DISTINCT keeps a plate from being listed once for every well that holds a matching gene.
std::string PlatesOfGeneStatement(const std::string& typedText) {
  return "SELECT DISTINCT Well.PlateID FROM &1.tblGene Gene, &1.tblWell Well WHERE " +
         ContainsCondition("Gene.Name", typedText) + " AND Gene.NumericID = Well.GeneID";
}

// Works through tree, type, field text and date in that order, and the first one that fails ends
// the search. A bad date is therefore reported only after the tree has been read and the text
// accepted.
SearchPlan PlanPlateSearch(PlateSearchCriteria& c, const IdReader& readIds) {
  const std::string columns =
      "Plate.NumericID, Plate.Barcode, Plate.Name, Plate.GenerationDate, Plate.RecvDate, Plate.NumWells";
  std::string order;
  std::string start;
  if (c.batchId) {
    start = "SELECT " + columns +
            " FROM &1.tblPlate Plate, &1.tblBatchDtls BatchDtls WHERE Plate.NumericID = BatchDtls.PlateID AND "
            "BatchDtls.BatchID = " +
            Num(*c.batchId) + " ";
    // The plates of a group come in their order within the group. PlateIndex isn't among the
    // selected columns, and a SELECT DISTINCT generally can't be sorted by such a column, so the
    // group branch does without DISTINCT.
    order = " ORDER BY PlateIndex";
  } else {
    start = "SELECT DISTINCT " + columns + " FROM &1.tblPlate Plate ";
    order = " ORDER BY NumericID";
  }
  // Only the group branch starts with a WHERE of its own, so the presence of batchId answers the
  // question.
  SearchStatement s(start, c.batchId.has_value());
  if (c.treeId != 0) {
    auto list = NodeIdList(ProjectNodeIdsSql(static_cast<int>(c.treeId), c.nodeFullLabel, true), readIds);
    if (!list) return {};
    // The tree details table holds several kinds of object under the same nodes. ObjectType 1
    // picks the plates; PlanProbeSearch uses 3 for the samples.
    s.Add("NumericID IN (SELECT ObjectId from &1.tblObjectTreeNodeDtls\tWHERE ObjectType = 1 AND NodeId IN (" + *list +
          "))");
  }
  if (c.plateTypeId) s.Add("PlateTypeID = " + Num(*c.plateTypeId));
  if (c.field > 0 && c.field < kPlateFieldCount) {
    const std::string text = TypedSearchText(c.typedText);
    if (text.empty()) return Warn("No plate search criteria was specified.");
    // The gene name is looked up first and becomes a list of plate ids: plates 12 and 40 give
    // "Plate.NumericID IN (12,40)".
    if (c.field == kPlateGeneNameField) {
      std::string list;
      readIds(PlatesOfGeneStatement(text), list, ",");
      // No plate holds such a gene: the search finds no plates.
      s.Add(list.empty() ? std::string("1 = 0") : "Plate.NumericID IN (" + list + ")");
    } else {
      s.Add(ContainsCondition(kPlateFieldColumns[c.field], text));
    }
  }
  if (c.dateField > 0 && c.dateField < 3) {
    const std::string warning = AddDate(s, c.dateField, c.dateRelation, c.date, kDayEndSecond);
    if (!warning.empty()) return Warn(warning);
  }
  // The ORDER BY has to come after the last condition, so it is held back until here.
  s.Append(order);
  return Run(s);
}

// --- Samples ---

const char* const kProbeFieldItems[kProbeFieldCount] = {"<All Probes>",
                                                        "Name",
                                                        "Barcode",
                                                        "Reference ID",
                                                        "Organ",
                                                        "Extraction Method",
                                                        "Sex",
                                                        "Medical History",
                                                        "Occupation",
                                                        "Geographic Location",
                                                        "Status",
                                                        "Cell Type",
                                                        "Tissue Source",
                                                        "Race",
                                                        "Treatment",
                                                        "Blood Group",
                                                        "Genotype",
                                                        "Species",
                                                        "Disease",
                                                        "Severity",
                                                        "Medication",
                                                        "Cause Of Death",
                                                        "Social History",
                                                        "Medical Test",
                                                        "Procedure",
                                                        "Compound",
                                                        "Notes",
                                                        "Ship Barcode"};
// Parallel to kProbeFieldItems, all 28 entries. Most names resemble their item, but position 24
// shows "Procedure" and searches MedProcedure, so check both arrays by position when changing one.
const char* const kProbeFieldColumns[kProbeFieldCount] = {
    "",           "Name",         "Barcode",       "ReferenceID", "Organ",
    "ExtrMethod", "Sex",          "MedHistory",    "Occupation",  "GeoLocation",
    "Status",     "CellType",     "TissueSource",  "Race",        "Treatment",
    "BloodGroup", "Genotype",     "Species",       "Disease",     "Severity",
    "Medication", "CauseOfDeath", "SocialHistory", "MedicalTest", "MedProcedure",
    "Compound",   "Notes",        "ShipBarcode"};
const char* const kProbeLabelItems[3] = {"<All Labels>", "Cy3", "Cy5"};

// Follows the pattern of PlanPlateSearch, with the label and amplification criteria added between
// the text and the date. There is no ORDER BY, so the order of the rows is left to the database.
SearchPlan PlanProbeSearch(ProbeSearchCriteria& c, const IdReader& readIds) {
  const std::string columns =
      "Probe.NumericID, Probe.Barcode, Probe.Name, Probe.FluorescentLabel, Probe.TissueSource,Probe.GenerationDate, "
      "Probe.RecvDate";
  std::string start;
  if (c.groupId)
    start = "SELECT DISTINCT " + columns +
            " FROM &1.tblProbe Probe, &1.tblProbeGroupDtls ProbeGroupDtls WHERE Probe.NumericID = "
            "ProbeGroupDtls.ProbeID AND ProbeGroupDtls.ProbeGroupID = " +
            Num(*c.groupId) + " ";
  else
    start = "SELECT " + columns + " FROM &1.tblProbe Probe ";
  SearchStatement s(start, c.groupId.has_value());
  if (c.treeId != 0) {
    auto list = NodeIdList(ProjectNodeIdsSql(static_cast<int>(c.treeId), c.nodeFullLabel, false), readIds);
    if (!list) return {};
    s.Add("NumericID IN (SELECT ObjectId from &1.tblObjectTreeNodeDtls\tWHERE ObjectType = 3 AND NodeId IN (" + *list +
          "))");
  }
  if (c.probeTypeId) s.Add("ProbeTypeID = " + Num(*c.probeTypeId));
  if (c.field > 0 && c.field < kProbeFieldCount) {
    const std::string text = TypedSearchText(c.typedText);
    if (text.empty()) return Warn("No probe search criteria was specified.");
    s.Add(ContainsCondition(kProbeFieldColumns[c.field], text));
  }
  if (c.labelPosition > 0) {
    // Exactly the label chosen: no pattern.
    std::string label = c.label;
    // Works on a copy, so c.label keeps the text as it was chosen.
    shared::PreProcess(label);
    s.Add("FluorescentLabel  = '" + label + "'");
  }
  // Three cases: position 0 adds nothing, the "<None>" entry with item data 0 asks for samples
  // without a type, and any other entry asks for its id, such as "AmpTypeID  = 4".
  if (c.ampPosition > 0) s.Add(c.ampTypeId != 0 ? "AmpTypeID  = " + Num(c.ampTypeId) : "AmpTypeID  IS NULL");
  if (c.dateField > 0 && c.dateField < 3) {
    // Samples use the minute form of the day's end where plates use the second form.
    const std::string warning = AddDate(s, c.dateField, c.dateRelation, c.date, kDayEndMinute);
    if (!warning.empty()) return Warn(warning);
  }
  return Run(s);
}

}  // namespace seekwell
