// Criteria rows into the WHERE text of an element query. The receivers (the
// element display, the graphs) add the FROM list and joins for the table mask
// raised here and replace the "&1." owner placeholders. Values reach the text
// only as checked numbers, whole-number keys or quote-doubled patterns.
#include <string>
#include <vector>

#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/querybuilder/ElementQuery.h"

namespace panelry {
namespace {

bool Is(const std::string& a, const char* b) {
  return shared::_StringCompare(a, b, false);
}

std::string Trimmed(std::string text) {
  shared::Trim(text);
  return text;
}

// Only ASCII a to z are changed, so a stored "and" enters the text as "AND" while other characters
// stay as they are.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The expression and S/B columns are compared with ten times the value shown in the grid, so an
// entered 2.5 is tested as 25.0. CheckValueLimit applies the same factor when it tests the range.
std::string Times10(const std::string& value) {
  return shared::dtos(NumericValue(value) * 10, 1);
}

// The caller's vector serves as a cache: it is loaded on the first lookup and reused while it
// holds fields. A name without a match gives an empty string, and a load that leaves the vector
// empty is tried again at the next lookup.
std::string ColumnOf(std::vector<SAnnotationField>& fields, int (*load)(std::vector<SAnnotationField>&),
                     const std::string& name) {
  if (fields.empty()) load(fields);
  for (const SAnnotationField& f : fields)
    if (Is(f.criteriaName, name.c_str())) return f.column;
  return "";
}

// A plate without a class counts as a non-control plate, hence the NULL test beside "= 0". "Is not
// control" and "is non-control" therefore select the same plates, and so do "is control" and "is
// not non-control".
std::string PlateClass(bool controlPlate, bool is) {
  if (controlPlate) return std::string("(Plate.Class") + (is ? " = 1" : " = 0 OR plate.class is NULL") + ")";
  return std::string("(Plate.Class") + (is ? "= 0 OR plate.class is NULL" : "= 1") + ")";
}

// One object type's node test of the project hierarchy.
std::string ProjectNodeTest(const char* column, int objectType, const char* in, const std::string& v) {
  // The % stands only after the label, so the test takes in each node whose full label starts with
  // v, such as the nodes below it. The caller passes " IN " or " NOT IN " with its spaces, and v
  // must already have been through PreProcess because it lands inside quotes.
  return std::string("(") + column + in + "(select Objectid from &1.tblObjectTreeNodeDtls where ObjectType = " +
         std::to_string(objectType) +
         " and NodeID in (select NumericID from &1.tblObjectTreeNode where FullNodeLabel like '" + v + "%')))";
}

// Returns the number of ids, or -1 when the database or the statement cannot be opened. New ids
// are appended to the vector, so the caller must pass an empty one for the count to match this
// query alone.
int RunConfiguredSlideQuery(const std::string& sql, std::vector<std::string>& ids) {
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return -1;
  shared::CRecordset rs(&db);
  if (shared::OpenRs(rs, shared::FormatSQL(sql, Config().database)) != 1) {
    // The connection is already open here, so it has to be closed before the early return.
    shared::CloseDb(db);
    return -1;
  }
  while (!rs.IsEOF()) {
    std::string id;
    rs.GetFieldValue(short{0}, id);
    ids.push_back(Trimmed(id));
    if (!rs.MoveNext()) break;
  }
  shared::CloseRs(rs);
  shared::CloseDb(db);
  return static_cast<int>(ids.size());
}

}  // namespace

// The slide query is a replaceable member with the configured database as its default.
// GetSeriesKivIDs reaches the database through it alone.
CElementCriteria::CElementCriteria() : runSlideQuery(&RunConfiguredSlideQuery) {}

// The kind names the SQL form a predicate needs: 1 for EXISTS or LIKE, 2 for a comparison, 3 for
// IN. An operator that has no meaning in the requested form gives an empty string, for example "is
// greater than" with kind 3.
std::string CElementCriteria::TranslateOperator(const std::string& op, int kind) {
  switch (kind) {
    case 1:
      if (Is(op, "is")) return " EXISTS ";
      if (Is(op, "is not")) return " NOT EXISTS ";
      if (Is(op, "like")) return " LIKE ";
      if (Is(op, "not like")) return " NOT LIKE ";
      break;
    case 2:
      if (Is(op, "is") || Is(op, "is equal to")) return " = ";
      if (Is(op, "is not") || Is(op, "is not equal to")) return " != ";
      if (Is(op, "is greater than")) return " > ";
      if (Is(op, "is less than")) return " < ";
      break;
    case 3:
      if (Is(op, "is")) return " IN ";
      if (Is(op, "is not")) return " NOT IN ";
      break;
  }
  return "";
}

// The first matching name returns, so the order of the branches matters where names overlap.
// Besides the text, a branch raises the tableMask bits for the tables it mentions; a new branch
// that reads another table must do the same, or the receivers will not join it. The value must
// already be checked and passed through PreProcess.
std::string CElementCriteria::BuildPredicate(const std::string& name, const std::string& op, const std::string& v,
                                             const std::string& key) {
  // All three forms are prepared at once, and each branch picks the one that fits its SQL. Those
  // that do not apply to the operator are empty.
  const std::string op1 = TranslateOperator(op, 1), op2 = TranslateOperator(op, 2), op3 = TranslateOperator(op, 3);
  const bool is = Is(op, "is");
  const std::string k = Trimmed(key);
  if (Is(name, "Differential Expression")) return "(DiffExpr" + op2 + Times10(v) + ")";
  // Both sides are made absolute, so -2 and 2 select the same elements: "is greater than" with -2
  // compares abs(DiffExpr) with abs(-20.0).
  if (Is(name, "Abs Diff Expression")) return "(abs(DiffExpr) " + op2 + " abs(" + Times10(v) + "))";
  if (Is(name, "Balanced Diff Expression")) return "(CalibDiffExpr" + op2 + Times10(v) + ")";
  if (Is(name, "Abs Balanced Diff Expression")) return "(abs(CalibDiffExpr) " + op2 + " abs(" + Times10(v) + "))";
  if (Is(name, "Probe 1 S/B")) return "(P1STB " + op2 + Times10(v) + ")";
  if (Is(name, "Probe 2 S/B")) return "(P2STB " + op2 + Times10(v) + ")";
  // A checked Integer value is already "%.0f"; a row of another kind still
  // enters the text only as a number.
  const std::string whole = shared::dtos(NumericValue(v), 0);
  if (Is(name, "Probe 1 Signal")) return "(P1Signal" + op2 + whole + ")";
  if (Is(name, "Probe 2 Signal")) return "(P2Signal" + op2 + whole + ")";
  if (Is(name, "Probe 1 Area %")) return "(P1Coverage" + op2 + whole + ")";
  if (Is(name, "Probe 2 Area %")) return "(P2Coverage" + op2 + whole + ")";
  if (Is(name, "Plate Class")) {
    tableMask |= kQueryMaskPlate;
    return PlateClass(Is(v, "control plate"), is);
  }
  if (Is(name, "Gene Accession Number") || Is(name, "Gene Quorvane Clone ID") || Is(name, "Gene Clone ID")) {
    tableMask |= kQueryMaskWell;
    // In SQL a NULL gene compared with != is not true, so wells without a gene would drop out of
    // "is not". The extra null test keeps them.
    if (op2 == " != ") return "((Well.GeneID is null) OR (Well.GeneID" + op2 + k + "))";
    return "(Well.GeneID" + op2 + k + ")";
  }
  // Has to stand before the general Gene Group branch, which matches the same name and would look
  // for a group key instead of the plate class.
  if (Is(name, "Gene Group") && Is(v, "<Controls>")) {
    tableMask |= kQueryMaskPlate;
    return PlateClass(true, is);
  }
  if (Is(name, "Gene Group")) {
    tableMask |= kQueryMaskWell;
    // The subquery refers to Well of the outer query, which is why the Well bit is raised although
    // the group table is named here in full.
    return "(" + op1 + " (SELECT * from &1.tblGeneGroupDtls GeneGroupDtls WHERE GeneGroupDtls.GeneGroupID = " + k +
           " AND GeneGroupDtls.GeneID = Well.GeneID) )";
  }
  if (Is(name, "Kiv Barcode")) {
    tableMask |= kQueryMaskKiv;
    return "(Kiv.NumericID" + op2 + k + ")";
  }
  if (Is(name, "Kiv Group")) {
    tableMask |= kQueryMaskKivGroup;
    return "(KivGroupDtls.KivGroupID" + op2 + k + ")";
  }
  if (Is(name, "Probe Barcode") || Is(name, "Probe Ship Barcode")) {
    tableMask |= kQueryMaskKiv;
    // Written as a negation so that one form serves both operators. For key 7, "is not" demands
    // that both probes differ from 7, and the leading NOT turns this into "at least one probe is
    // 7".
    return std::string(is ? "NOT" : "") + " (Kiv.Probe1ID != " + k + " AND Kiv.Probe2ID != " + k + ")";
  }
  if (Is(name, "Probe Group")) {
    tableMask |= kQueryMaskKiv;
    return "(" + op1 +
           "(SELECT * FROM &1.tblProbeGroupDtls ProbeGroupDtls WHERE ProbeGroupDtls.ProbeGroupID = " + k +
           "  AND (ProbeGroupDtls.ProbeID = Kiv.Probe1ID OR ProbeGroupDtls.ProbeID = Kiv.Probe2ID)))";
  }
  // No mask bit is raised because the test reads only Element; the plate group, plate type and
  // plate project tests do likewise.
  if (Is(name, "Plate Barcode")) return "(Element.PlateID" + op2 + k + ")";
  if (Is(name, "Plate Group"))
    return "(" + op1 + "(SELECT * from &1.tblBatchDtls BatchDtls  WHERE BatchDtls.BatchID = " + k +
           "  AND BatchDtls.PlateID = Element.PlateID))";
  if (IsGeneFieldName(name)) {
    tableMask |= kQueryMaskGene;
    return "(" + GeneFieldColumn(name) + op1 + "'%" + v + "%')";
  }
  if (IsKivFieldName(name)) {
    tableMask |= kQueryMaskKiv;
    return "(" + KivFieldColumn(name) + op1 + "'%" + v + "%')";
  }
  if (IsProbeFieldName(name)) {
    tableMask |= kQueryMaskProbes;
    const std::string c = ProbeFieldColumn(name);
    // "Not like" demands that neither probe contains the text, and "like" negates that, so one
    // matching probe is enough. The null tests count an empty field as not containing the text;
    // without them "not like" would lose rows whose probe has no value there.
    return std::string(Is(op, "like") ? "NOT" : "") + " ((Probe1." + c + " is null or Probe1." + c + " NOT LIKE '%" +
           v + "%') AND (Probe2." + c + " is null or Probe2." + c + " NOT LIKE '%" + v + "%'))";
  }
  if (Is(name, "Gene Quorvane Hierarchy Node")) {
    tableMask |= kQueryMaskWell;
    // The label leads to tree nodes, the nodes to hits, and the hits to gene ids. IN or NOT IN
    // applies to the outermost step, so "is not" excludes the whole set of genes found.
    return "(Well.GeneID" + op3 +
           "(select GeneID from &1.tblSequenceHit where HitID in (select HitID from &1.tblROGeneTreeNodeDtls where "
           "NodeID in (select NumericID from &1.tblGeneTreeNode where FullNodeLabel like '" +
           v + "%'))))";
  }
  if (Is(name, "Gene Custom Hierarchy Node")) {
    tableMask |= kQueryMaskWell;
    return "(Well.GeneID" + op3 +
           " (select GeneID from &1.tblGeneTreeNodeDtls where NodeID in (select NumericID from &1.tblGeneTreeNode "
           "where FullNodeLabel like '" +
           v + "%')))";
  }
  // The prefix is 16 characters long with its trailing space. What follows it in the name plays no
  // part in the predicate; the node comes from v.
  if (name.size() >= 16 && Is(name.substr(0, 16), "Node in Project ")) {
    tableMask |= kQueryMaskKiv;
    const char* in = is ? " IN " : " NOT IN ";
    // "Is" accepts an element when its slide, its plate or either probe belongs to the node. "Is
    // not" must reject all four, so the NOT IN tests are joined with AND; with OR, one object
    // outside the node would be enough to pass.
    const std::string join = is ? " OR " : " AND ";
    return "(" + ProjectNodeTest("Kiv.NumericID", 2, in, v) + join + ProjectNodeTest("Element.PlateID", 1, in, v) +
           join + ProjectNodeTest("Kiv.Probe1ID", 3, in, v) + join + ProjectNodeTest("Kiv.Probe2ID", 3, in, v) + ")";
  }
  if (Is(name, "Kiv Type")) {
    tableMask |= kQueryMaskKiv;
    return "(KIV.BatchID " + op3 + " (select NumericID from &1.tblBatch where BatchTypeID = " + k + "))";
  }
  if (Is(name, "Plate Type"))
    return "(Element.PlateID " + op3 + " (select NumericID from &1.tblPlate where PlateTypeID = " + k + "))";
  if (Is(name, "Probe Type")) {
    tableMask |= kQueryMaskProbes;
    // Same negated form as the probe barcode, with a NULL type counted as different, so "is not"
    // keeps probes that have no type.
    return std::string("(") + (is ? "NOT" : "") + " ((probe1.ProbeTypeID is null OR Probe1.ProbeTypeID != " + k +
           ")  AND (probe2.ProbeTypeID is null OR Probe2.ProbeTypeID != " + k + ")))";
  }
  if (Is(name, "Probe Amplification")) {
    tableMask |= kQueryMaskProbes;
    const bool none = Is(v, "<None>");
    // NULL needs IS or IS NOT, since "= NULL" is never true in SQL. "Is not <None>" thus becomes
    // Probe1.AmpTypeID IS NOT NULL AND Probe2.AmpTypeID IS NOT NULL.
    const std::string o = none ? (is ? "IS" : "IS NOT") : (is ? "=" : "!=");
    const std::string value = none ? "NULL" : k;
    // Either probe meets "is"; "is not" needs both.
    const char* join = is ? " OR " : " AND ";
    return "(Probe1.AmpTypeID " + o + " " + value + join + "Probe2.AmpTypeID " + o + " " + value + ") ";
  }
  if (Is(name, "Kiv Project Hierarchy Node")) {
    tableMask |= kQueryMaskKiv;
    return "(Kiv.NumericID " + op3 +
           " (select ObjectID from &1.tblObjectTreeNodeDtls where ObjectType = 2 and NodeID in (select NumericID "
           "from &1.tblObjectTreeNode where FullNodeLabel like '" +
           v + "%')))";
  }
  if (Is(name, "Plate Project Hierarchy Node"))
    return "(Element.PlateID  " + op3 +
           " (select ObjectID from &1.tblObjectTreeNodeDtls where ObjectType = 1 and NodeID in (select NumericID "
           "from &1.tblObjectTreeNode where FullNodeLabel like '" +
           v + "%')))";
  if (Is(name, "Probe Project Hierarchy Node")) {
    tableMask |= kQueryMaskKiv;
    const char* in = is ? " IN " : " NOT IN ";
    return "(" + ProjectNodeTest("Kiv.Probe1ID", 3, in, v) + (is ? " OR " : " AND ") +
           ProjectNodeTest("Kiv.Probe2ID", 3, in, v) + ")";
  }
  return "";
}

std::string CElementCriteria::GeneFieldColumn(const std::string& name) {
  return ColumnOf(geneFields_, &LoadGeneFields, name);
}

std::string CElementCriteria::ProbeFieldColumn(const std::string& name) {
  return ColumnOf(probeFields_, &LoadProbeFields, name);
}

std::string CElementCriteria::KivFieldColumn(const std::string& name) {
  return ColumnOf(kivFields_, &LoadKivFields, name);
}

// Selects the shown column first and the key second; the two tree tables add the full label as a
// third column. Each branch ends inside a WHERE clause, which lets the later conditions be
// appended with AND.
std::string CElementCriteria::ValueListQuery(const std::string& table, const std::string& keyColumn,
                                             const std::string& shownColumn, const std::string& orderColumn,
                                             const std::string& treeCondition, bool experiment, long userId) const {
  const std::string user = std::to_string(userId);
  std::string sql = "SELECT " + shownColumn + ", " + keyColumn;
  if (queryType == kKivSeriesQuery && Is(table, "tblKIV")) {
    // The values offered are the series' slides.
    const int groupRow = SeriesGroupRow();
    const std::string group = groupRow < 0 ? "" : Trimmed(rows[static_cast<std::size_t>(groupRow)].ID);
    // Covers both a missing group row, where the key is empty, and a key that is not a number. The
    // caller then receives an empty string instead of a query.
    if (!IsWholeNumber(group)) return "";
    sql += " FROM &1.tblKIV KIV, &1.tblKIVGroupDtls KIVGroupDtls  WHERE KIV.NumericID = KIVGroupDtls.KivID  AND "
           "KIVGroupDtls.KIVGroupID = " +
           group;
  } else if (Is(table, "tblGeneTreeNode")) {
    // treeCondition is a comparison operator that is put before the 0, so ">" gives "TreeId > 0".
    sql += ", FullNodeLabel FROM &1." + table + " WHERE " + shownColumn + " is not null  AND TreeId " + treeCondition +
           " 0";
  } else if (Is(table, "tblObjectTreeNode")) {
    sql += ", FullNodeLabel FROM &1." + table +
           " WHERE TreeId IN  (SELECT treeID FROM &1.tblProjectPrivilege WHERE UserID = " + user + ")";
  } else {
    // The alias is the table name without its first three characters: tblPlate is read as
    // "&1.tblPlate Plate". A name of three characters or fewer gets no alias.
    sql += " FROM &1." + table + " " + (table.size() > 3 ? table.substr(3) : "") + " WHERE " + shownColumn +
           " is not null ";
  }
  if (Is(table, "tblKiv") && shownColumn == "Barcode") sql += " AND Active = 1 ";
  if (experiment) sql += " AND Experiment = 1";
  // User 1 is offered every group, others just their own and the shared ones. The brackets keep
  // the OR from overriding the conditions before it.
  if ((Is(table, "tblGeneGroup") || Is(table, "tblKivGroup") || Is(table, "tblProbeGroup")) && userId != 1)
    sql += " AND (OwnerID = " + user + " OR Shared = 1)";
  return sql + " ORDER BY " + orderColumn;
}

// Returns -1 when a row is refused or the slides cannot be had, and the text then stays empty.
// Otherwise a general query returns its row count, 0 for an empty grid, and a series query returns
// 1.
int CElementCriteria::BuildQuery(std::string& where) {
  where.clear();
  return queryType == kKivSeriesQuery ? BuildSeriesQuery(where) : BuildGeneralQuery(where);
}

int CElementCriteria::BuildGeneralQuery(std::string& where) {
  std::string text;
  const int count = static_cast<int>(rows.size());
  for (int row = 0; row < count; ++row) {
    // The first row's stored connector is ignored and an opening bracket takes its place, closed
    // after the loop. The outer pair keeps an OR between rows from mixing with conditions added
    // around the text.
    std::string connector = row == 0 ? " ( " : Upper(Trimmed(rows[static_cast<std::size_t>(row)].Connector));
    if (row > 0 && !CheckConnector(connector, row)) return -1;
    std::string left, name, op, value, right, key;
    // By the kind of the row, value comes back as the normalized number, the annotation text or
    // the row's key. It has to be read before PreProcess, so that the checks see the value as
    // stored.
    if (!ReadCriteriaRow(row, left, name, op, value, right, key)) return -1;
    shared::PreProcess(value);
    text += " " + connector + " " + left + BuildPredicate(name, op, value, key) + right;
  }
  if (count > 0) text += ")";
  where = text;
  return count;
}

// The connector is handed back apart from the text, because JoinRowsOfType must leave it out for
// the first row of a type. Returns 1, or -1 after a refusal.
int CElementCriteria::BuildRowText(std::string& text, std::string& connector, int row) {
  connector = Upper(Trimmed(rows[static_cast<std::size_t>(row)].Connector));
  if (!CheckConnector(connector, row)) return -1;
  std::string left, name, op, value, right, key;
  if (!ReadCriteriaRow(row, left, name, op, value, right, key)) return -1;
  shared::PreProcess(value);
  text = left + BuildPredicate(name, op, value, key) + right;
  return 1;
}

// Returns the number of rows joined, 0 with an empty text if the type does not occur, or -1 on a
// refusal. With types 3, 2, 3 and connectors AND and OR on the second and third rows, type 3 gives
// "row1 OR row3"; the AND belongs to the type 2 row and is dropped.
int CElementCriteria::JoinRowsOfType(std::string& text, int type) {
  text.clear();
  int count = 0;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (CriteriaTypeOfRow(rows[row]) != type) continue;
    std::string rowText, connector;
    if (BuildRowText(rowText, connector, static_cast<int>(row)) < 0) return -1;
    text += count == 0 ? rowText : " " + connector + " " + rowText;
    ++count;
  }
  return count;
}

// In a series query the Kiv Barcode rows are exclusions: they shorten the slide list instead of
// becoming predicates here. Returns the number of active slides left, or -1; slides is filled only
// after the query has succeeded.
int CElementCriteria::GetSeriesKivIDs(std::string& group, std::string& slides) {
  const int groupRow = SeriesGroupRow();
  if (groupRow < 0) {
    shared::Error("Please add a Kiv Time Series Group first.", kQueryBuilderCaption);
    return -1;
  }
  group = Trimmed(rows[static_cast<std::size_t>(groupRow)].ID);
  std::string exclusions;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const std::string key = Trimmed(rows[row].ID);
    const bool exclusion = Is(Trimmed(rows[row].CriteriaName), "Kiv Barcode");
    // Both enter the slide query as numbers.
    if ((static_cast<int>(row) == groupRow || exclusion) && !IsWholeNumber(key)) {
      Refuse(static_cast<int>(row), false,
             "The highlighted statement has a value that no longer exists in the database.");
      return -1;
    }
    // Keys 12 and 15 become "12, 15", ready for the NOT IN list. An empty list is left out below,
    // since "not in ()" is not valid SQL.
    if (exclusion) exclusions += (exclusions.empty() ? "" : ", ") + key;
  }
  std::string sql =
      "SELECT KivID from &1.tblKivGroupDtls KivGroupDtls,&1.tblKIV KIV WHERE KivGroupID = " + group +
      " AND KivGroupDtls.KivID = Kiv.NumericID  AND Kiv.Active = 1";
  if (!exclusions.empty()) sql += " AND KivID not in (" + exclusions + ")";
  std::vector<std::string> ids;
  if (!runSlideQuery || runSlideQuery(sql, ids) < 0) return -1;
  slides.clear();
  for (const std::string& id : ids) slides += (slides.empty() ? "" : ", ") + Trimmed(std::string(id));
  return static_cast<int>(ids.size());
}

int CElementCriteria::BuildSeriesClause(std::string& out, int count, const std::string& group,
                                        const std::string& slides, const std::string& realText,
                                        const std::string& geneText, const std::string& plateText,
                                        const std::string& slideText) const {
  out = " ((KivGroupDtls.KivGroupID = " + group + ") AND (Kiv.NumericID in (" + slides + "))";
  if (!geneText.empty()) out += " AND (" + geneText + ")";
  if (!plateText.empty()) out += " AND (" + plateText + ")";
  if (!slideText.empty()) out += " " + slideText;
  if (!realText.empty()) {
    out += " AND (location IN";
    // A location must qualify on all slides. With three slides it needs exactly three matching
    // rows, which presumes one row for a location on each slide; count must therefore come from
    // the same list as slides.
    if (applyAcross)
      out += " (SELECT Location FROM &1.tblElement WHERE KivID in (" + slides + ") AND (" + realText +
             ") GROUP BY Location HAVING Count(Location) = " + std::to_string(count) + "))";
    else
      out += " (SELECT Distinct Location FROM &1.tblElement WHERE KivID in (" + slides + ") AND (" + realText +
             ")))";
  }
  out += ")";
  return 1;
}

// The slides are fetched first because the clause is built around them, and an empty list is
// refused before it could produce "in ()".
int CElementCriteria::BuildSeriesQuery(std::string& where) {
  std::string group, slides;
  const int count = GetSeriesKivIDs(group, slides);
  if (count < 0) return -1;
  if (count == 0) {
    shared::Error("There are no Kivs to construct query as all active Kivs in the Kiv Group were excluded.",
                  kQueryBuilderCaption);
    return -1;
  }
  std::string real, gene, plate, slide;
  // The chain stops at the first refusal, so a single row is highlighted and reported even if
  // several are wrong.
  if (JoinRowsOfType(real, 3) < 0 || JoinRowsOfType(gene, 2) < 0 || JoinRowsOfType(plate, 4) < 0 ||
      JoinRowsOfType(slide, 1) < 0)
    return -1;
  return BuildSeriesClause(where, count, group, slides, real, gene, plate, slide);
}

}  // namespace panelry
