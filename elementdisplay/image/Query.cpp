// Element queries: the FROM and WHERE parts with only the joins that a table
// mask needs, the pending query of the display, and the saved sort orders.
//
// Sort orders are SQL fragments stored in the configuration database and
// shared between users, so a row is used only when its field is one of the
// sort fields that the Sort Builder offers and its direction one of the
// three it writes; anything else is skipped and logged.

#include "elementdisplay/image/Query.h"

#include <cstdio>
#include <cstring>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/admin/Admin.h"

namespace image {

namespace {

// Upper limit of the entries kept in memory. The rows arrive ordered by name, so past the limit
// the later names are dropped without a message.
constexpr std::size_t kMaxSortOrders = 100;

// One optional table of the query. The FROM piece starts with its own comma because it follows
// tblElement; the join carries no AND because OptimizeQuery adds it.
struct TableItem {
  long bit;
  const char* from;
  const char* join;
};

// In the order the items are added.
constexpr TableItem kItems[] = {
    {kMaskKivGroup, ", &1.tblKivGroupDtls KivGroupDtls ", " Kiv.NumericID = KivGroupDtls.KivID "},
    {kMaskProbes, ", &1.tblProbe Probe1, &1.tblProbe Probe2 ",
     " Kiv.Probe1ID = Probe1.NumericID  AND Kiv.Probe2ID = Probe2.NumericID "},
    {kMaskKiv, ", &1.tblKiv Kiv ", " Kiv.NumericID = Element.KivID "},
    {kMaskWell, ", &1.tblWell Well ", " Element.PlateID = Well.PlateID  AND Element.WellID = Well.WellID "},
    {kMaskPlate, ", &1.tblPlate Plate ", " Plate.NumericID = Well.PlateID "},
    {kMaskGeneOuter, ", &1.tblGene Gene ", " Gene.NumericID (+)= Well.GeneID "},
    {kMaskGene, ", &1.tblGene Gene ", " Gene.NumericID = Well.GeneID "},
    {kMaskGeneGroup, ", &1.tblGeneGroupDtls GeneGroupDtls ", " Well.GeneId = GeneGroupDtls.GeneID "},
};

// Adds the tables that a requested table is joined through: plate, gene and gene group need Well,
// probes and group details need Kiv. kMaskPlate alone becomes Element, Well and Plate. The element
// bit is set in every result, which the count in OptimizeQuery relies on.
long WithImpliedBits(long mask) {
  mask |= kMaskElement;
  if (mask & (kMaskPlate | kMaskGene | kMaskGeneOuter | kMaskGeneGroup)) mask |= kMaskWell;
  if (mask & (kMaskProbes | kMaskKivGroup)) mask |= kMaskKiv;
  // The inner gene join replaces the outer one.
  if (mask & kMaskGene) mask &= ~kMaskGeneOuter;
  return mask;
}

int BitCount(long mask) {
  int n = 0;
  for (unsigned long m = static_cast<unsigned long>(mask); m; m &= m - 1) ++n;
  return n;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

std::vector<SortOrderEntry>& Table() {
  static std::vector<SortOrderEntry> table;
  return table;
}

bool IsCatalogueField(const std::string& field) {
  for (const panelry::SortFieldEntry& entry : panelry::SortFieldCatalogue())
    if (shared::_StringCompare(field, entry.expression, false)) return true;
  return false;
}

// "ASC/DESC" is not SQL but a mark for the user's choice; PrepareSortedQuery replaces it by one of
// the two.
bool IsDirection(const std::string& direction) {
  return shared::_StringCompare(direction, "ASC", false) || shared::_StringCompare(direction, "DESC", false) ||
         shared::_StringCompare(direction, "ASC/DESC", false);
}

void LogSkippedRow(const std::string& name, const std::string& field, const std::string& direction) {
  std::fprintf(stderr, "Sort order \"%s\": item \"%s %s\" is not a sort field and direction; skipped\n", name.c_str(),
               field.c_str(), direction.c_str());
}

// Reads one row per sort item and folds consecutive rows of one id into one entry. The shared
// table is replaced after the last row has been read, so an error on the way leaves it as it was.
void LoadSortOrders() {
  std::vector<SortOrderEntry>& table = Table();
  shared::CDatabase db;
  if (!shared::OpenDb(db, TheLogin().connect)) return;
  const std::string sql = shared::FormatSQL(
      "SELECT NumericID, Name, Shared, Series, FieldName, SortOrder from &1.tblSortOrder SortOrder, "
      "&1.tblSortOrderDtls SortOrderDtls WHERE NumericID = SortOrderID AND (OwnerID = " +
          shared::itos(ledgerin::GetCurrentUserId()) + " OR  NumericID < 0 OR Shared = 1)  ORDER BY Name, SeqOrder",
      "KIVconfig");
  shared::CRecordset rs(&db);
  if (shared::OpenRs(rs, sql) != 1) {
    shared::Error("Database Error (cannot get the Sort Orders): " + rs.LastException().m_strError);
    shared::CloseDb(db);
    return;
  }
  std::vector<SortOrderEntry> loaded;
  std::string currentId;
  bool open = false;
  SortOrderEntry entry;
  // Ends the entry being collected and starts a blank one. It runs at a change of id and once more
  // after the loop, since no row follows the last entry to end it.
  auto close = [&] {
    // An entry whose items were all skipped has nothing to sort by.
    if (open && !entry.sortText.empty() && loaded.size() < kMaxSortOrders) loaded.push_back(entry);
    entry = SortOrderEntry{};
    open = false;
  };
  while (!rs.IsEOF()) {
    std::string id, name, series, field, direction;
    rs.GetFieldValue(short{0}, id);
    rs.GetFieldValue(short{1}, name);
    rs.GetFieldValue(short{3}, series);
    rs.GetFieldValue(short{4}, field);
    rs.GetFieldValue(short{5}, direction);
    if (!open || id != currentId) {
      close();
      open = true;
      currentId = id;
      entry.name = name;
      entry.series = shared::Trim(series);
    }
    shared::Trim(field);
    shared::Trim(direction);
    if (!IsCatalogueField(field) || !IsDirection(direction)) {
      LogSkippedRow(name, field, direction);
    } else {
      if (!entry.sortText.empty()) entry.sortText += ", ";
      entry.sortText += field + " " + direction;
      // The tables that the sort needs are derived from the field's text. Gene asks for the outer
      // join, so sorting by a gene column does not remove elements whose well has no gene.
      if (field.find("Kiv") != std::string::npos) entry.mask |= kMaskKiv;
      if (field.find("Gene") != std::string::npos) entry.mask |= kMaskGeneOuter;
      if (field.find("Probe") != std::string::npos) entry.mask |= kMaskProbes;
    }
    if (!rs.MoveNext() && !rs.IsEOF()) {
      shared::Error("Database Error (cannot get the Sort Orders): " + rs.LastException().m_strError);
      shared::CloseRs(rs);
      shared::CloseDb(db);
      return;
    }
  }
  close();
  shared::CloseRs(rs);
  shared::CloseDb(db);
  table = std::move(loaded);
}

}  // namespace

PendingQuery& ThePendingQuery() {
  static PendingQuery query;
  return query;
}

// Plain concatenation, so the parts must bring their own keywords and spaces. The condition has no
// keyword; OptimizeElementDisplayQuery ends the WHERE part with "WHERE " or " AND " for it.
std::string ElementQueryText(const PendingQuery& q) {
  return "SELECT Element.KivId, Element.Location " + q.from + q.where + q.condition + q.filter + q.order;
}

const std::vector<SortOrderEntry>& SortOrders() {
  // An empty table doubles as the mark for "not loaded", so a load that failed or found nothing is
  // tried again at the next call.
  if (Table().empty()) LoadSortOrders();
  return Table();
}

void ForgetSortOrders() {
  Table().clear();
}

// --- Exports ---

void OptimizeQuery(long mask, std::string& from, std::string& where) {
  Guard(0, [&] {
    mask = WithImpliedBits(mask);
    // Joins still to be written; the element table needs none. For Element, Well and Plate it
    // starts at 2, so " AND " follows the well's join but not the plate's. A further mask bit
    // needs its row in kItems, or the count would not come out.
    int remaining = BitCount(mask) - 1;
    from = " FROM &1.tblElement Element ";
    where.clear();
    for (const TableItem& item : kItems) {
      if (!(mask & item.bit)) continue;
      from += item.from;
      --remaining;
      where += item.join;
      if (remaining > 0) where += " AND ";
    }
    if (mask != kMaskElement) where = " WHERE" + where;
    return 0;
  });
}

int OptimizeElementDisplayQuery(long mask, long displayFlags) {
  return Guard(0, [&] {
    PendingQuery& q = ThePendingQuery();
    if (displayFlags & 1) mask |= kMaskKivGroup | kMaskKiv;
    q.tableMask = mask;
    OptimizeQuery(mask, q.from, q.where);
    // The condition follows directly in ElementQueryText, so the link to it is put at the end
    // here: " AND " after joins, "WHERE " without any.
    if (!q.where.empty() && !q.condition.empty()) q.where += " AND ";
    if (q.where.empty() && !q.condition.empty()) q.where = "WHERE ";
    const std::string& databases = TheLogin().databases;
    q.from = shared::FormatSQL(q.from, databases);
    q.where = shared::FormatSQL(q.where, databases);
    return 1;
  });
}

// Starts a pending query from the caller's condition and the saved display settings. A null
// condition counts as none, and a negative sort index keeps the one set before.
int InitializeElementDisplay(const char* condition, long displayFlags, long sortIndex, long groupId) {
  return Guard(0, [&] {
    PendingQuery& q = ThePendingQuery();
    q.condition = shared::FormatSQL(condition ? condition : "", TheLogin().databases);
    q.displayFlags = displayFlags;
    q.groupId = groupId;
    q.tableMask = 0x12F;
    if (sortIndex >= 0) q.sortIndex = sortIndex;
    DisplaySettings settings;
    LoadElementDisplaySettings(settings, displayFlags);
    q.colorIndex = settings.colorIndex;
    q.balanced = settings.balanced;
    q.sortDescending = settings.sortDescending;
    q.hideElements = settings.hideElements;
    q.columns = settings.columns;
    const long allTables = kMaskGene | kMaskPlate | kMaskProbes | kMaskKiv;
    OptimizeQuery((displayFlags & 1) ? allTables | kMaskKivGroup : allTables, q.from, q.where);
    return 1;
  });
}

long GetTableMask() {
  return ThePendingQuery().tableMask;
}

// The pending query's sort index counts in this filtered list, not in SortOrders, so both must be
// taken with the same display flags.
int GetSortOrderStrings(long displayFlags, std::vector<std::string>& names) {
  return Guard(0, [&] {
    names.clear();
    for (const SortOrderEntry& entry : SortOrders())
      if ((displayFlags & 1) || entry.series == "0") names.push_back(entry.name);
    return 1;
  });
}

// Builds the query parts for the given mask in the caller's buffers, which must hold
// kHostFromBuffer and kHostWhereBuffer characters. The ORDER BY goes into the WHERE buffer, and
// the pending query is not changed.
void OptimizeQueryBStr(long mask, char* fromBuffer, char* whereBuffer) {
  Guard(0, [&] {
    if (!fromBuffer || !whereBuffer) return 0;
    const PendingQuery& q = ThePendingQuery();
    std::string from, where;
    OptimizeQuery(mask, from, where);
    // Each test joins with " AND " only when there is one (a caller without
    // a condition would otherwise print a query that does not parse).
    auto addTest = [&](std::string test) {
      shared::Trim(test);
      if (test.empty()) return;
      where += where.empty() ? " WHERE " : " AND ";
      where += test;
    };
    addTest(q.condition);
    std::string filterTest = q.filter;
    // The filter was stored with a lead chosen for the pending WHERE. It is cut off because
    // addTest picks the one that suits this mask's WHERE.
    for (const char* lead : {" AND", " WHERE"})
      if (filterTest.rfind(lead, 0) == 0) {
        filterTest.erase(0, std::strlen(lead));
        break;
      }
    addTest(filterTest);
    where += q.order;
    const std::string& databases = TheLogin().databases;
    from = shared::FormatSQL(from, databases);
    where = shared::FormatSQL(where, databases);
    // Equality is refused too, as the terminating null needs a place. Both buffers are emptied so
    // that the caller gets no half of a query.
    if (from.size() >= kHostFromBuffer || where.size() >= kHostWhereBuffer) {
      fromBuffer[0] = '\0';
      whereBuffer[0] = '\0';
      shared::Error("The element query is too long to be printed. Please choose fewer elements.");
      return 0;
    }
    std::memcpy(fromBuffer, from.c_str(), from.size() + 1);
    std::memcpy(whereBuffer, where.c_str(), where.size() + 1);
    return 1;
  });
}

void PrepareSortedQuery() {
  PendingQuery& q = ThePendingQuery();
  std::vector<std::string> names;
  if (q.sortIndex >= 0) GetSortOrderStrings(q.displayFlags, names);
  std::string sortText;
  long sortMask = 0;
  if (q.sortIndex >= 0 && q.sortIndex < static_cast<long>(names.size())) {
    for (const SortOrderEntry& entry : SortOrders())
      if (entry.name == names[static_cast<std::size_t>(q.sortIndex)]) {
        sortText = entry.sortText;
        sortMask = entry.mask;
        break;
      }
  }
  ReplaceAll(sortText, "ASC/DESC", q.sortDescending ? "DESC" : "ASC");
  // The unbalanced display sorts by the raw columns: a field ending in CalibDiffExpr then ends in
  // DiffExpr, its table prefix kept.
  if (!q.balanced) {
    ReplaceAll(sortText, "CalibDiffExpr", "DiffExpr");
    ReplaceAll(sortText, "P2CalibSignal", "P2Signal");
  }
  // Without a sort there is no ORDER BY: a bare " ORDER BY " does not parse.
  q.order = sortText.empty() ? std::string() : " ORDER BY " + sortText;
  // OptimizeElementDisplayQuery stores the mask it gets. The caller's mask is put back afterwards,
  // or the tables of one sort would remain in the next query.
  const long callerMask = q.tableMask;
  OptimizeElementDisplayQuery(callerMask | sortMask, q.displayFlags);
  q.tableMask = callerMask;
  // This must follow the rebuilding above, because the filter's lead depends on the new WHERE. An
  // empty WHERE means an empty condition too, since a condition forces at least "WHERE " there.
  q.filter.clear();
  if (q.hideElements) {
    q.filter = q.where.empty() ? " WHERE" : " AND";
    q.filter += q.balanced ? " Element.CalibDiffExpr IS NOT NULL" : " Element.DiffExpr IS NOT NULL";
  }
}

}  // namespace image
