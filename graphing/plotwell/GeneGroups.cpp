// Gene groups of the graphs. Removal runs its statements directly in one
// transaction, in IN lists of at most 999 ids, and rolls back when any fails.

#include "graphing/plotwell/GeneGroups.h"

#include <QComboBox>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "graphing/plotwell/Library.h"
#include "graphing/plotwell/Rules.h"
#include "platform/core/Odbc.h"
#include "platform/core/WaitCursor.h"
#include "platform/ui/Dialog.h"

namespace plotwell {
namespace {

using platform::ui::ControlKind;

constexpr int kIdsPerList = 999;
constexpr int IDC_NEWGROUP_NAME = 1022;

const platform::ui::DialogTemplate kNewGeneGroup{"New Gene Group", 0, 0,
                                                 {{-1, ControlKind::Label, "New Group"},
                                                  {IDC_NEWGROUP_NAME, ControlKind::Edit},
                                                  {platform::IDOK, ControlKind::DefaultButton, "&OK"},
                                                  {platform::IDCANCEL, ControlKind::PushButton, "Cancel"}}};

// Rows of a query through a query cache on the configured login: the first
// column as numbers; -1 when the query fails.
int ReadIds(const std::string& sql, std::vector<long>& ids) {
  std::string dataSource, user, password;
  ledgerin::GetConnectionAttributes(dataSource, user, password);
  hostrel::CDBQueryResults rows;
  rows.SetConnection(dataSource, user, password);
  if (!rows.Open(GraphDatabases(), sql)) {
    ids.clear();
    return -1;
  }
  // Ids are appended and the result is the size of the whole vector, so the callers in this file
  // clear it first. Otherwise the returned count would include ids from an earlier read.
  for (int r = 0; r < rows.NumRows(); ++r) ids.push_back(rows.GetInt(r, 0));
  return static_cast<int>(ids.size());
}

// A negative colour leaves the pixmap fully transparent but still 10 by 10, so the text of an
// entry without a colour lines up with the text of the coloured ones.
QPixmap Circle(int colour) {
  QPixmap pixmap(10, 10);
  pixmap.fill(Qt::transparent);
  if (colour >= 0) {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor::fromRgb(ColourOf(colour)));
    painter.setPen(Qt::black);
    painter.drawEllipse(0, 0, 9, 9);
  }
  return pixmap;
}

}  // namespace

// Kind and id are compared together because ids of different kinds come from different tables and
// may be equal. When a match is found the existing entry is left as it is: the text, colour and
// ownership of the passed entry are dropped, and the old index is returned.
int GeneGroupList::Add(const GeneGroupEntry& entry) {
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].kind == entry.kind && entries[i].id == entry.id) return static_cast<int>(i);
  entries.push_back(entry);
  return static_cast<int>(entries.size()) - 1;
}

void ShowGeneGroups(QComboBox& combo, const GeneGroupList& list, bool circles) {
  const int selected = combo.currentIndex();
  // Clearing and refilling would otherwise emit index changes, and a connected handler would take
  // them for a choice by the user. The index is read before this because clear() resets it.
  const QSignalBlocker quiet(&combo);
  combo.clear();
  for (const GeneGroupEntry& e : list.entries) {
    if (circles)
      combo.addItem(QIcon(Circle(e.colour)), QString::fromStdString(e.text));
    else
      combo.addItem(QString::fromStdString(e.text));
    if (!e.owned) combo.setItemData(combo.count() - 1, QColor(Qt::gray), Qt::ForegroundRole);
  }
  // The old index is cut to the last entry when the list has become shorter: index 7 with 5
  // entries left becomes 4. No selection (-1) stays -1, and an empty list also gives -1. The
  // position is kept, not the group, so an entry inserted above the selected one shifts the
  // choice.
  combo.setCurrentIndex(std::min(selected, combo.count() - 1));
}

const std::string& GraphDatabases() {
  return Settings().databases;
}

// The connect string is read on first need and kept in the shared settings, so later calls reuse
// it. While it remains empty, each call asks again.
std::string GraphConnectString() {
  if (Settings().connect.empty()) ledgerin::GetConnectString(Settings().connect);
  return Settings().connect;
}

int GetGeneGroups(GeneGroupList& list) {
  shared::CDatabase db;
  if (!shared::OpenDb(db, GraphConnectString())) return 0;
  const int user = ledgerin::GetCurrentUserId();
  shared::CRecordset rs(&db);
  const std::string sql = shared::FormatSQL("SELECT NumericID, Name, OwnerId FROM &1.tblGeneGroup WHERE OwnerID = " +
                                                std::to_string(user) + " OR Shared = 1 ORDER BY Name",
                                            GraphDatabases());
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    shared::Error(Format("Error executing SQL Query:\n%s", rs.LastException().m_strError.c_str()));
    return -1;
  }
  int count = 0;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string id, name, owner;
    rs.GetFieldValue(short{0}, id);
    rs.GetFieldValue(short{1}, name);
    rs.GetFieldValue(short{2}, owner);
    // A group counts as owned when its OwnerId equals the current user's id. A shared group of
    // another user gets false here, which ShowGeneGroups turns into grey text.
    list.Add({shared::Trim(name), std::atol(id.c_str()), kGeneGroup, -1, std::atol(owner.c_str()) == user});
    ++count;
  }
  // The loop also ends when moving to the next row fails, so the recordset is asked whether it
  // stopped at the end or at an error. Groups read before the error stay in the list even though
  // -1 is returned.
  if (rs.LastException().IsSet()) {
    shared::Error(Format("Error executing SQL Query:\n%s", rs.LastException().m_strError.c_str()));
    return -1;
  }
  // This counts the rows read, not the entries gained: a group that was already in the list is
  // counted although Add only found it.
  return count;
}

long SelectOrCreateGeneGroup(GeneGroupList& list, int& selected) {
  if (selected < 0 || selected >= static_cast<int>(list.entries.size())) return -1;
  if (selected > 0) return list.entries[static_cast<std::size_t>(selected)].id;
  platform::ui::Dialog prompt(kNewGeneGroup);
  if (prompt.DoModal() != platform::IDOK) return -1;
  std::string name = prompt.ItemText(IDC_NEWGROUP_NAME);
  shared::Trim(name);
  if (name.empty()) {
    Warn("Empty gene group specified\nGene group was not created");
    return -1;
  }
  // The search starts at 1 because entry 0 is the placeholder for a new group. Entries of other
  // kinds are skipped, so a tree node or the control genes with the same text do not block the
  // name.
  for (std::size_t i = 1; i < list.entries.size(); ++i) {
    if (list.entries[i].kind != kGeneGroup || !shared::_StringCompare(list.entries[i].text, name, false)) continue;
    // Declining returns 0 and leaves the selection on the first entry, so the caller can tell it
    // from a cancelled prompt or an empty name, which give -1.
    if (!Ask(Format("Gene group %s already exists.\nDo you want to add the genes to this group?", name.c_str())))
      return 0;
    selected = static_cast<int>(i);
    return list.entries[i].id;
  }
  const long id = ledgerin::CreateGeneGroup(name);
  if (id == 0) {
    Warn(Format("Failed to create the gene group %s\nThe genes cannot be inserted", name.c_str()));
    return 0;
  }
  // The new group is entered as owned by the user and the selection moves to it, so a further call
  // with the same list returns its id without prompting again.
  selected = list.Add({name, id, kGeneGroup, -1, true});
  return id;
}

// The ids are cut into runs in their given order, each written in brackets. With 2000 ids the runs
// start at 0, 999 and 1998 and hold 999, 999 and 2 ids. An empty input gives no list at all, so no
// statement with an empty IN () arises.
std::vector<std::string> GeneIdLists(const std::vector<long>& geneIds) {
  std::vector<std::string> lists;
  for (std::size_t i = 0; i < geneIds.size(); i += kIdsPerList) {
    std::string text = "(";
    for (std::size_t j = i; j < std::min(geneIds.size(), i + kIdsPerList); ++j) {
      if (j > i) text += ",";
      text += std::to_string(geneIds[j]);
    }
    lists.push_back(text + ")");
  }
  return lists;
}

int RemoveGenesFromGroup(const std::vector<long>& geneIds, long groupId) {
  platform::WaitCursor wait;
  if (geneIds.empty()) return -1;
  shared::CDatabase db;
  if (!shared::OpenDb(db, GraphConnectString())) return -1;
  if (!db.BeginTrans()) return -1;
  long total = 0;
  bool failed = false;
  std::string text;
  for (const std::string& list : GeneIdLists(geneIds)) {
    platform::odbc::Handle statement = platform::odbc::AllocStatement(db.hdbc());
    if (!statement) {
      text = "SQLAllocHandle(SQL_HANDLE_STMT) RemoveGenesFromGroup. ";
      // No statement handle exists at this point, so the diagnostics are read from the connection
      // handle. The failed execution further down reads them from the statement instead.
      shared::CheckODBCError(SQL_HANDLE_DBC, db.hdbc(), SQL_ERROR, text);
      failed = true;
      break;
    }
    const std::string sql = shared::FormatSQL(
        Format("DELETE FROM &1.tblGeneGroupDtls WHERE GeneGroupId = %i AND GeneId IN %s", static_cast<int>(groupId),
               list.c_str()),
        GraphDatabases());
    SQLRETURN rc = platform::odbc::ExecDirect(statement.get(), sql);
    SQLLEN rows = 0;
    // A delete that finds no row answers SQL_NO_DATA: nothing removed, no failure.
    if (rc == SQL_NO_DATA) rc = SQL_SUCCESS;
    else if (platform::odbc::Succeeded(rc)) rc = SQLRowCount(statement.get(), &rows);
    // This one test covers both the delete and the row count that follows it. If the count cannot
    // be read the whole removal is rolled back, since the total would be unknown.
    if (!platform::odbc::Succeeded(rc)) {
      text = "SQLExecDirect in RemoveGenesFromGroup ";
      shared::CheckODBCError(SQL_HANDLE_STMT, statement.get(), rc, text);
      failed = true;
      break;
    }
    // ODBC drivers may report -1 when the number of rows is not known, and adding that would lower
    // the total.
    total += rows > 0 ? rows : 0;
  }
  if (failed) {
    // An open transaction would keep the removal pending on a pooled session.
    db.Rollback();
    return -1;
  }
  ledgerin::CTimestamp held, stamp;
  // The stamp of the group's statistics is written on the same connection before the commit, so it
  // belongs to the same transaction as the deletes.
  ledgerin::UpdateTimestamp(db.hdbc(), GraphDatabases(), "tblGeneGroupStats", std::to_string(groupId), held, stamp,
                            1);
  if (!db.CommitTrans()) {
    db.Rollback();
    return -1;
  }
  return static_cast<int>(total);
}

int GetGeneGroupGenes(long groupId, std::vector<long>& genes) {
  genes.clear();
  shared::CDatabase db;
  if (!shared::OpenDb(db, GraphConnectString())) return -1;
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               shared::FormatSQL(Format("SELECT GeneId FROM &1.tblGeneGroupDtls WHERE GeneGroupId = %d",
                                        static_cast<int>(groupId)),
                                 GraphDatabases())))
    return -1;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string id;
    rs.GetFieldValue(short{0}, id);
    genes.push_back(std::atol(id.c_str()));
  }
  if (rs.LastException().IsSet()) {
    // Ids read before the error are thrown away, so a caller does not mistake part of a group for
    // the whole.
    genes.clear();
    return -1;
  }
  return static_cast<int>(genes.size());
}

int GetControlGenes(std::vector<long>& genes) {
  genes.clear();
  // The query has no DISTINCT, so a gene that lies in several wells of these plates is returned
  // once for each well.
  return ReadIds(
      "SELECT W.geneID FROM &1.tblPlate P, &1.tblWell W WHERE P.Class\t= 1 AND P.NumericID = W.PlateID AND W.geneID "
      "IS NOT NULL",
      genes);
}

int GetGeneTreeNodeGenes(long nodeId, std::vector<long>& genes) {
  genes.clear();
  std::string label;
  {
    shared::CDatabase db;
    if (!shared::OpenDb(db, GraphConnectString())) return -1;
    shared::CRecordset rs(&db);
    if (!rs.Open(shared::CRecordset::forwardOnly,
                 shared::FormatSQL(Format("SELECT FullNodeLabel FROM &1.tblGeneTreeNode WHERE NumericID = %d ",
                                          static_cast<int>(nodeId)),
                                   GraphDatabases())))
      return 0;
    if (!rs.IsEOF()) rs.GetFieldValue(short{0}, label);
    shared::Trim(label);
  }
  // The first connection is confined to the block above, so it is gone before ReadIds opens its
  // own for the main query.
  const std::string prefix = shared::PreProcess(label.c_str());
  // Genes are found by label prefix, which takes in the node and the nodes whose full label begins
  // with its own. The doubled percent sign becomes one in Format, so a label Kinases gives LIKE
  // 'Kinases%'. A negative node id is looked up through the sequence hits of the node, any other
  // id through the node's direct gene rows.
  const std::string sql =
      nodeId < 0
          ? Format("SELECT Gene.NumericId FROM &1.tblROGeneTreeNodeDtls t1, &1.tblGeneTreeNode GeneTreeNode, "
                   "&1.tblSequenceHit SequenceHit, &1.tblGene Gene WHERE NodeId = GeneTreeNode.NumericId AND "
                   "GeneTreeNode.FullNodeLabel LIKE '%s%%' AND SequenceHit.HitId = t1.HitId AND GeneId = "
                   "Gene.NumericId AND SequenceHit.Type = 1",
                   prefix.c_str())
          : Format("SELECT Gene.NumericId FROM &1.tblGene Gene, &1.tblGeneTreeNodeDtls GeneTreeNodeDtls, "
                   "&1.tblGeneTreeNode GeneTreeNode WHERE GeneTreeNode.FullNodeLabel LIKE '%s%%' AND GeneId = "
                   "Gene.NumericId AND NodeId = GeneTreeNode.NumericId",
                   prefix.c_str());
  return ReadIds(sql, genes);
}

int GetMemberGenes(const GeneGroupEntry& entry, std::vector<long>& genes) {
  switch (entry.kind) {
    case kControlGenes: return GetControlGenes(genes);
    case kGeneTreeNode: return GetGeneTreeNodeGenes(entry.id, genes);
    // Any kind other than the two above is read as a stored gene group.
    default: return GetGeneGroupGenes(entry.id, genes);
  }
}

}  // namespace plotwell
