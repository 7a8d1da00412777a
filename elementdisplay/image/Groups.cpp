// The group dialogs of the element display. Every statement runs on a
// connection of the dialog; a creation or an addition is one transaction
// with its stamp, and a transaction still open is rolled back before the
// connection closes.

#include "elementdisplay/image/Groups.h"

#include <cstdio>
#include <set>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "elementdisplay/image/DisplayWindow.h"
#include "elementdisplay/image/Library.h"
#include "platform/core/WaitCursor.h"

namespace image {

namespace ui = platform::ui;
using ui::ControlKind;

namespace {

// The table and column names that differ between the kinds of group, so that both dialogs build
// their statements by one path. The strings go into the SQL as they stand and must be plain
// identifiers.
struct GroupKind {
  const char* table;
  const char* idColumn;
  const char* details;
  // Group id first, member id second: both inserts into the details table write their Values in
  // that order.
  const char* detailColumns;
  const char* memberColumn;
  const char* groupColumn;
  // The stats table takes the group's timestamp, and the counter names the sequence from which a
  // new group's id is reserved.
  const char* stats;
  const char* counter;
  // In the singular; the messages add the "s" themselves.
  const char* noun;
};

// Anything but genes or slides gets the probe tables, so kKindProbe1 and kKindProbe2 share one set
// of groups.
const GroupKind& GroupKindOf(int kind) {
  static const GroupKind gene{"tblGeneGroup", "NumericID", "tblGeneGroupDtls", "(GeneGroupID, GeneID)", "GeneID",
                              "GeneGroupID", "tblGeneGroupStats", "NumGeneGroups", "gene"};
  static const GroupKind probe{"tblProbeGroup", "GroupID", "tblProbeGroupDtls", "(ProbeGroupID, ProbeID)", "ProbeID",
                               "ProbeGroupID", "tblProbeGroupStats", "NumProbeGroups", "probe"};
  static const GroupKind slide{"tblKivGroup", "NumericID", "tblKivGroupDtls", "(KivGroupID, KivID)", "KivID",
                               "KivGroupID", "tblKivGroupStats", "NumKivGroups", "KIV"};
  return kind == kKindGenes ? gene : kind == kKindSlides ? slide : probe;
}

// Statements here write their table prefix as "&1." and must pass through this before they run.
std::string Sql(const std::string& text) { return shared::FormatSQL(text, TheLogin().databases); }

// The dialog's connection: rolled back and closed on every way out.
class GroupConnection {
 public:
  bool Open() { return shared::OpenDb(db_, TheLogin().connect) == 1; }
  shared::CDatabase& Db() { return db_; }
  // Remembers whether the transaction really began, since the destructor rolls back by this flag
  // alone.
  bool Begin() { return inTransaction_ = db_.BeginTrans(); }
  bool Commit() {
    const bool ok = db_.CommitTrans();
    // Cleared whatever the result: once a commit was tried, the destructor only closes.
    inTransaction_ = false;
    return ok;
  }
  ~GroupConnection() {
    // The early returns between Begin and Commit rely on this to undo their partial work.
    if (inTransaction_) db_.Rollback();
    shared::CloseDb(db_);
  }

 private:
  shared::CDatabase db_;
  bool inTransaction_ = false;
};

// The ids of the first column of a query; false when it cannot run.
bool ReadIds(shared::CDatabase& db, const std::string& sql, std::vector<std::pair<long, std::string>>& rows) {
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, Sql(sql))) return false;
  while (!rs.IsEOF()) {
    std::string id, name;
    rs.GetFieldValue(short{0}, id);
    // The name is optional, so the same reader serves lists of groups, lists of bare ids and
    // count(*) queries, whose count arrives as the "id" of the single row.
    if (rs.GetODBCFieldCount() > 1) rs.GetFieldValue(short{1}, name);
    rows.emplace_back(std::atol(id.c_str()), name);
    if (!rs.MoveNext()) break;
  }
  // The loop also ends when MoveNext fails. Stopping short of the end with an exception set counts
  // as failure, though the rows read until then stay in the vector.
  return !rs.LastException().IsSet() || rs.IsEOF();
}

// With "gene" and group A, 1 gives "1 gene has been added to group A." and 3 gives "3 genes have
// been added to group A."; 0 takes the plural too.
std::string Added(int count, const char* noun, const std::string& name) {
  char text[512];
  std::snprintf(text, sizeof text, "%i %s%s added to group %s.", count, noun, count == 1 ? " has been" : "s have been",
                name.c_str());
  return text;
}

// The ids 1028 and 1031 must match kList, kName and kApply of the two dialog classes. The list is
// sorted, so an item's place is known only from what AddString returns.
ui::DialogTemplate GroupTemplate(const char* caption, ControlKind list) {
  return ui::DialogTemplate{caption, 0, 0,
                            {{ui::IDC_STATIC, ControlKind::Label, "Group Name"},
                             {1028, list, "", ui::Sorted},
                             {1031, ControlKind::DefaultButton, "&Apply"},
                             {platform::IDCANCEL, ControlKind::PushButton, "&Close"}}};
}

}  // namespace

// --- Add To Group ---

CAssignGroupDlg::CAssignGroupDlg(const std::string& caption, int kind, CElementDisplayDlg* window)
    : ui::Dialog(GroupTemplate("Assign Group", ControlKind::DropDownList), window),
      kind_(kind),
      caption_(caption),
      window_(window) {
  OnCommand(kApply, [this] { Apply(); });
  // Apply switches its button off at each run; choosing a group switches it on again.
  On(kList, ui::Notification::SelChange, [this] { EnableItem(kApply, true); });
  SetHelpContext(kDisplayHelpTopic, &HelpFilePath);
}

bool CAssignGroupDlg::OnInitDialog() {
  SetTitle(caption_);
  const GroupKind& k = GroupKindOf(kind_);
  const int user = ledgerin::GetCurrentUserId();
  // The id column is GroupID for probe groups and NumericID for the others.
  std::string sql = kind_ == kKindProbe1 || kind_ == kKindProbe2
                        ? "SELECT GroupID, Name FROM &1.tblProbeGroup "
                        : std::string("SELECT NumericID ,Name FROM &1.") + k.table + " ";
  // User 1 is offered the groups of all owners, everyone else only their own.
  if (user != 1) sql += "WHERE OwnerID = " + std::to_string(user);
  std::vector<std::pair<long, std::string>> rows;
  {
    // The inner block closes the connection before a warning is shown or the list is filled.
    GroupConnection c;
    if (c.Open()) ReadIds(c.Db(), sql, rows);
  }
  if (rows.empty()) {
    shared::Warning("You are not the owner of any groups that have\nbeen created.  You must create a new group.",
                    caption_.c_str());
    EndDialog(platform::IDCANCEL);
    return true;
  }
  for (const auto& [id, name] : rows) {
    const int at = AddString(kList, name);
    // The group's id travels as item data; Apply reads it back from the selected item.
    SetItemData(kList, at, id);
  }
  SetCurSel(kList, 0);
  EnableItem(kApply, true);
  return true;
}

// Checks that the group may still be changed, works out which selected ids it lacks, then inserts
// those and renews the stamp in one transaction.
void CAssignGroupDlg::Apply() {
  EnableItem(kApply, false);
  const int at = GetCurSel(kList);
  if (at < 0) return;
  const std::string id = std::to_string(GetItemData(kList, at));
  const std::string name = GetString(kList, at);
  const GroupKind& k = GroupKindOf(kind_);
  GroupConnection c;
  if (!c.Open()) return;
  std::vector<std::pair<long, std::string>> rows;
  if (kind_ == kKindGenes) {
    // A gene group that some row of tblKiv names as its CalibGeneGroupID is in use for balancing,
    // and its members must not change.
    if (!ReadIds(c.Db(), "SELECT NumericID FROM &1.tblKiv WHERE CalibGeneGroupID = " + id, rows)) return;
    if (!rows.empty()) {
      shared::Warning("This group is used in balancing.\nYou can not add to the group.");
      return;
    }
  }
  rows.clear();
  // The list dates from the opening of the dialog, so the group may have been deleted since; a
  // count of 0 removes it from the list.
  const std::string exists = kind_ == kKindGenes ? "SELECT count(*) FROM &1.tblGeneGroup WHERE  NumericID = " + id
                             : kind_ == kKindSlides ? "SELECT count(*) FROM &1.tblKivGroup WHERE NumericID = " + id
                                                    : "SELECT count(*) FROM &1.tblProbeGroup WHERE GroupID = " + id;
  if (!ReadIds(c.Db(), exists, rows) || rows.empty() || rows[0].first == 0) {
    shared::Error("Group \"" + name + "\" has been deleted by another user.", caption_.c_str());
    DeleteString(kList, at);
    SetCurSel(kList, 0);
    return;
  }
  rows.clear();
  if (!ReadIds(c.Db(), std::string("SELECT ") + k.memberColumn + " FROM &1." + k.details + " WHERE " +
                           k.groupColumn + " = " + id,
               rows))
    return;
  std::set<int> current;
  for (const auto& row : rows) current.insert(static_cast<int>(row.first));
  const std::set<int>& members = window_->CollectedIds(kind_);
  std::vector<int> added;
  // Only missing ids are inserted. With {1, 2} in the group and {2, 3, 5} selected, added becomes
  // {3, 5}, n is 3 and g is 2.
  for (int m : members)
    if (!current.count(m)) added.push_back(m);
  const int n = static_cast<int>(members.size()), g = static_cast<int>(added.size());
  if (!c.Begin()) return;
  for (int m : added) {
    if (!c.Db().ExecuteSQL(Sql(std::string("INSERT INTO &1.") + k.details + k.detailColumns + " Values (" + id + "," +
                               std::to_string(m) + ")"))) {
      // The text is copied while LastException still describes the failed insert, before the
      // rollback.
      const std::string error = c.Db().LastException().m_strError;
      c.Db().Rollback();
      shared::Error("Database Error Updating Gene Group:\n" + error);
      return;
    }
  }
  std::string message;
  if (g == n) {
    message = Added(g, k.noun, name);
  } else if (g > 0) {
    char rest[256];
    // Continuing that example for genes, n - g is 1 and the second line reads "1 gene was already
    // in the group."
    std::snprintf(rest, sizeof rest, "\n%i %s%s already in the group.", n - g, k.noun, n - g == 1 ? " was" : "s were");
    message = Added(g, k.noun, name) + rest;
  } else {
    message = std::string("All selected ") + k.noun + "s are already in group " + name + ".";
  }
  // The stamp changes only if members were added, and inside the same transaction as they were.
  if (g > 0) {
    ledgerin::CTimestamp held, stamp;
    ledgerin::UpdateTimestamp(c.Db().hdbc(), TheLogin().databases, k.stats, id, held, stamp, 1);
  }
  c.Commit();
  shared::Info(message, caption_.c_str());
}

// --- New Group ---

CNewGroupDlg::CNewGroupDlg(const std::string& caption, int kind, CElementDisplayDlg* window)
    : ui::Dialog(GroupTemplate("New Group", ControlKind::ComboBox), window),
      kind_(kind),
      caption_(caption),
      window_(window) {
  OnCommand(kApply, [this] { Apply(); });
  On(kName, ui::Notification::Changed, [this] { NameEdited(); });
  // Choosing a listed name enables Apply without the tests of NameEdited; the uniqueness query in
  // Apply still decides.
  On(kName, ui::Notification::SelChange, [this] { EnableItem(kApply, true); });
  SetHelpContext(kDisplayHelpTopic, &HelpFilePath);
}

bool CNewGroupDlg::OnInitDialog() {
  EnableItem(kApply, false);
  SetTitle(caption_);
  // The placeholder is selected so that typing replaces it; NameEdited keeps Apply off as long as
  // the text contains it.
  SetItemText(kName, "<New Group>");
  SelectText(kName);
  return true;
}

// The text is trimmed first, so a name of blanks alone counts as empty and leaves Apply off.
void CNewGroupDlg::NameEdited() {
  std::string t = ItemText(kName);
  shared::Trim(t);
  EnableItem(kApply, !t.empty() && t != lastApplied_ && t.find("<New Group>") == std::string::npos);
}

// Tests the name, reserves an id, then writes the group row, its stamp and its members in one
// transaction. A return before the commit leaves the rollback to GroupConnection.
void CNewGroupDlg::Apply() {
  platform::WaitCursor wait;
  std::string name = ItemText(kName);
  shared::Trim(name);
  if (name.empty()) {
    EnableItem(kApply, false);
    return;
  }
  // Two forms of the name are kept: sqlName goes between quotes in the statements, name goes into
  // the list and the messages.
  std::string sqlName = name;
  shared::PreProcess(sqlName);
  lastApplied_ = sqlName;
  const GroupKind& k = GroupKindOf(kind_);
  // Apply stays enabled after a refusal, until a group is made.
  GroupConnection c;
  if (!c.Open()) return;
  // Unique over all owners without regard to case; the look-up service
  // takes plain column names only, so the test runs here.
  std::vector<std::pair<long, std::string>> same;
  // A failed query or a missing row refuses the name just as a count above 0 does.
  if (!ReadIds(c.Db(), std::string("SELECT count(*) FROM &1.") + k.table + " WHERE UPPER(Name) = UPPER('" + sqlName + "')",
               same) ||
      same.empty() || same[0].first > 0) {
    shared::Error("The group was not created. Group names must be unique.", caption_.c_str());
    return;
  }
  const long next = ledgerin::GetNextIndex(c.Db().hdbc(), k.counter, 1, TheLogin().databases);
  if (next == 0) {
    shared::Error("The group was not created: no group id could be reserved.", caption_.c_str());
    return;
  }
  char id[16];
  // The id is needed as text by both inserts and the stamp; 16 characters hold any 32-bit value
  // with its sign.
  std::snprintf(id, sizeof id, "%i", static_cast<int>(next));
  const std::string user = std::to_string(ledgerin::GetCurrentUserId());
  if (!c.Begin()) return;
  // The current user becomes the owner, which is what later offers the group to that user in
  // CAssignGroupDlg.
  const std::string insert = std::string("INSERT into &1.") + k.table + " (" + k.idColumn +
                             ",Name,OwnerID,Shared) Values (" + id + ",'" + sqlName + "'," + user + ",0)";
  if (!c.Db().ExecuteSQL(Sql(insert))) {
    shared::Error("Group Insert failed: " + c.Db().LastException().m_strError, caption_.c_str());
    return;
  }
  ledgerin::CTimestamp stamp;
  // A new group has no stamp yet, so one is inserted here where CAssignGroupDlg updates it.
  if (ledgerin::InsertTimestamp(c.Db().hdbc(), TheLogin().databases, k.stats, id, 1, stamp) != ledgerin::kStampOk) {
    shared::Error("Group Insert failed: Database access error inserting timestamp.", caption_.c_str());
    return;
  }
  // No comparison with existing members is needed: the group is new, and a set holds no id twice.
  const std::set<int>& members = window_->CollectedIds(kind_);
  for (int m : members) {
    if (!c.Db().ExecuteSQL(Sql(std::string("INSERT INTO &1.") + k.details + " " + k.detailColumns + " Values (" + id +
                               "," + std::to_string(m) + ")"))) {
      shared::Error("Group Insert failed: " + c.Db().LastException().m_strError, caption_.c_str());
      return;
    }
  }
  if (!c.Commit()) {
    shared::Error("Group Insert failed: " + c.Db().LastException().m_strError, caption_.c_str());
    return;
  }
  // Listed only once it exists.
  const int at = AddString(kName, name);
  // Unlike the list of CAssignGroupDlg, this one carries no group id; the dialog never reads the
  // item data.
  SetItemData(kName, at, 0);
  SetCurSel(kName, at);
  shared::Info(Added(static_cast<int>(members.size()), k.noun, name), caption_.c_str());
  EnableItem(kApply, false);
}

}  // namespace image
