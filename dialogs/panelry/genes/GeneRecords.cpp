// The gene record. Every operation opens a connection of its own; an
// update or deletion is one transaction, and a failed statement rolls the
// whole of it back before its message is shown. Texts reach SQL only
// quoted (TickDelimString), ids and column names only once checked.
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/genes/Genes.h"
#include "platform/core/WaitCursor.h"

namespace panelry {
namespace {

using records::Characters;
using records::IsIdNumber;
using records::Trimmed;

constexpr const char* kSequenceDb = "KIVSequence";

// The order of this list decides the placeholders: in a statement formatted with it, &1 is the
// sequence database and &2 the gene database. Statements formatted with Config().database alone
// use &1 for the gene database.
std::string SequenceDatabases() {
  return std::string(kSequenceDb) + "," + Config().database;
}

// For a 23-character clone ID the text reads "Clone ID is too long (23 characters)." and then
// "Please use 20 characters or less."
std::string TooLong(const std::string& what, std::size_t length, const std::string& limit) {
  return what + " is too long (" + std::to_string(length) + " characters)." + "\nPlease use " + limit +
         " characters or less.";
}

// A failed statement inside a transaction: everything is rolled back and
// the driver's words are shown.
void FailTransaction(shared::CDatabase& db, const std::string& driverText) {
  // Rollback and close come before the message, so that no transaction stays open while the user
  // reads it.
  db.Rollback();
  db.Close();
  shared::Error("Database Error: " + driverText);
}

// Column 0 of every row of a dependents query.
std::vector<std::string> FirstColumn(hostrel::CDBQueryResults& rows) {
  std::vector<std::string> ids;
  for (int r = 0; r < rows.NumRows(); ++r) ids.push_back(Trimmed(rows.Get(r, 0)));
  return ids;
}

}  // namespace

// The setters trim, so a name of blanks only is empty by the time IsValid looks at it.
void CGeneData::SetNumericID(const std::string& text) {
  NumericID = Trimmed(text);
}
void CGeneData::SetName(const std::string& text) {
  Name = Trimmed(text);
}
void CGeneData::SetAccessionNum(const std::string& text) {
  AccessionNum = Trimmed(text);
}
void CGeneData::SetDescription(const std::string& text) {
  Description = Trimmed(text);
}
void CGeneData::SetComments(const std::string& text) {
  Comments = Trimmed(text);
}
void CGeneData::SetSourceID(const std::string& text) {
  SourceID = Trimmed(text);
}

// Only collects the field. The type later picks the table it is stored in, while the length limit
// and the invalid flag are judged in IsValid and the column name in UpdateGene_Db.
void CGeneData::AddField(const std::string& type, const std::string& column, const std::string& value,
                         const std::string& caption, const std::string& maxLength, int invalid) {
  Fields.push_back(SGeneField{type, column, value, caption, maxLength, invalid});
}

// Reads the gene's main columns into the record and answers true only when a row with a non-blank
// name was found. CloneID, CloneSrcID and NumericID are not among them, so a caller that goes on
// to update the record has to set these itself.
bool CGeneData::LoadGene_Db(const std::string& geneId) {
  if (!IsIdNumber(geneId, true)) return false;
  platform::WaitCursor wait;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return false;
  shared::CRecordset rs(&db);
  const std::string sql = shared::FormatSQL(
      "SELECT Name, AlternateName, AccessionNum, Description, Locus, KeyWords, GeneFamilies,  SourceID, "
      "DefaultLinkID, Comments, Tag FROM &1.tblGene where NumericID = " +
          Trimmed(geneId),
      Config().database);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
    const shared::CDBException& e = rs.LastException();
    db.Close();
    if (e.IsSet()) shared::Error("Database Error: " + e.m_strError);
    return false;
  }
  // Filled by position: the order must be that of the SELECT list above. A column added to one
  // without the other would shift the later values into the wrong members.
  std::string* const targets[] = {&Name,         &AlternateName, &AccessionNum,  &Description, &Locus, &KeyWords,
                                  &GeneFamilies, &SourceID,      &DefaultLinkID, &Comments,    &Tag};
  short column = 0;
  for (std::string* target : targets) {
    std::string value;
    // With no row found, each target is still set, to an empty text, so nothing of a gene loaded
    // earlier remains.
    if (!rs.IsEOF()) rs.GetFieldValue(column, value);
    *target = Trimmed(value);
    ++column;
  }
  rs.Close();
  db.Close();
  return !Name.empty();
}

// The result tells whether the look-up could be made, not whether the gene exists: true with
// geneId 0 means the pair of clone id and clone source is free. It shows no message; the reason
// for a false is left in ErrorText for the caller to show.
bool CGeneData::VerifyGeneExists(long& geneId) {
  geneId = 0;
  // The clone source id goes into the statement unquoted: only a number does.
  if (CloneID.empty() || CloneSrcID.empty() || !IsIdNumber(CloneSrcID, true)) {
    ErrorText = "VerifyGeneExists::Invalid CloneID/CloneSrcID ";
    return false;
  }
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    ErrorText = "VerifyGeneExists::Database Connection Error ";
    return false;
  }
  db.SetQueryTimeout(300);
  shared::CRecordset rs(&db);
  const std::string sql =
      shared::FormatSQL("SELECT numericid FROM &1.tblGene WHERE CloneID = " + shared::TickDelimString(CloneID) +
                            "AND CloneSrcID = " + Trimmed(CloneSrcID),
                        Config().database);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
    ErrorText = rs.LastException().IsSet() ? "VerifyGeneExists::Database Error: " + rs.LastException().m_strError
                                           : "VerifyGeneExists::Query Failed ";
    return false;
  }
  if (!rs.IsEOF()) {
    std::string id;
    rs.GetFieldValue(short{0}, id);
    geneId = std::strtol(id.c_str(), nullptr, 10);
  }
  return true;
}

// Stops at the first broken rule, shows it and keeps it in ErrorText. Lengths are counted with
// Characters and checked before the invalid flag.
bool CGeneData::IsValid() {
  auto fail = [this](const std::string& text) {
    ErrorText = text;
    shared::Error(ErrorText);
    return false;
  };
  if (Name.empty()) return fail("Gene name cannot be empty.");
  if (Characters(Name) > 255) return fail(TooLong("Gene name", Characters(Name), "255"));
  if (CloneSourceName.empty() || CloneID.empty()) return fail("Source Name and CloneID are required.");
  if (Characters(CloneID) > 20) return fail(TooLong("Clone ID", Characters(CloneID), "20"));
  if (Characters(Description) > 255) return fail(TooLong("Description", Characters(Description), "255"));
  if (Characters(AccessionNum) > 40) return fail(TooLong("Identification number", Characters(AccessionNum), "40"));
  if (Characters(Comments) > 255) return fail(TooLong("Note", Characters(Comments), "255"));
  for (const SGeneField& f : Fields) {
    // The limit arrives as text, and an empty or non-numeric one reads as 0, so such a field
    // passes only while its value is empty.
    const long limit = std::strtol(f.MaxLength.c_str(), nullptr, 10);
    if (static_cast<long>(Characters(f.Value)) > limit)
      return fail(TooLong(f.Caption, Characters(f.Value), f.MaxLength));
    if (f.Invalid)
      return fail(f.Value + " is not a valid value for " + f.Caption +
                  "\nPlease use scientific notation (e.g 1e-2 for .01)\nor decimal format.");
  }
  return true;
}

bool CGeneData::IsUnique() {
  if (!IsValid()) return false;
  long found = 0;
  if (!VerifyGeneExists(found)) {
    shared::Warning(ErrorText);
    return false;
  }
  // On an update the look-up finds the gene's own row, which is no clash: found 42 with NumericID
  // "42" passes, while found 42 with NumericID "17" or an empty one is refused.
  if (found == 0 || std::to_string(found) == Trimmed(NumericID)) return true;
  shared::Warning(
      "A gene with the same CloneID and Clone Source already exists in database.\nThe combination of CloneID and "
      "Clone source must be unique.");
  return false;
}

// Creates the gene and returns its new id, or 0 after a message. Any gene found with the same
// clone id and source refuses it, since a new gene has no row of its own yet. Index, gene row and
// stamp row are made on one connection in one transaction, so a failure in a later step leaves no
// gene without a stamp.
long CGeneData::GeneManager() {
  if (!IsValid()) return 0;
  long found = 0;
  if (!VerifyGeneExists(found)) {
    shared::Warning(ErrorText);
    return 0;
  }
  if (found != 0) {
    shared::Warning(
        "A gene with the same CloneID and Clone Source already exists in database.\nThe combination of CloneID and "
        "Clone Source must be unique.");
    return 0;
  }
  platform::WaitCursor wait;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return 0;
  if (!db.BeginTrans()) {
    FailTransaction(db, db.LastException().m_strError);
    return 0;
  }
  const long id = ledgerin::GetNextIndex(db.hdbc(), "NumGenes", 1, Config().database);
  if (id == 0) {
    db.Rollback();
    db.Close();
    shared::Error(
        "GeneManager()::Error creating gene.\nFailed to generate a new index for object.\nContact your system "
        "administrator.");
    return 0;
  }
  // Set before the insert because the statement is built from it. Each failure below clears it
  // again, so the record never keeps the id of a gene that was not stored.
  NumericID = std::to_string(id);
  const std::string sql =
      "INSERT INTO &1.tblGene (NumericID, Name, AccessionNum, DefaultLinkID, Description, Comments, CloneID, "
      "CloneSrcID )VALUES ( " +
      NumericID + "," + shared::TickDelimString(Name) + "," + shared::TickDelimString(AccessionNum) + ", -1" + "," +
      shared::TickDelimString(Description) + "," + shared::TickDelimString(Comments) + "," +
      shared::TickDelimString(CloneID) + "," + Trimmed(CloneSrcID) + " )";
  if (!db.ExecuteSQL(shared::FormatSQL(sql, Config().database))) {
    NumericID.clear();
    FailTransaction(db, db.LastException().m_strError);
    return 0;
  }
  ledgerin::CTimestamp stamp;
  // UpdateGene_Db and DeleteGene later work on this row of tblGeneStats, so the gene must not be
  // committed without it.
  if (ledgerin::InsertTimestamp(db.hdbc(), Config().database, "tblGeneStats", std::to_string(id), 1, stamp) != 1) {
    NumericID.clear();
    db.Rollback();
    db.Close();
    shared::Error("Gene Insert failed: Database access error inserting timestamp.");
    return 0;
  }
  if (!db.CommitTrans()) {
    NumericID.clear();
    FailTransaction(db, db.LastException().m_strError);
    return 0;
  }
  db.Close();
  return id;
}

// Answers 1 when stored, -201 when refused or failed, and -202 when the stamp check ended the
// update; nothing is kept in the last two cases. All checks that need no transaction come first,
// then the stamp, and only then the gene's own tables.
int CGeneData::UpdateGene_Db() {
  if (!IsUnique()) return -201;
  if (!IsIdNumber(NumericID, false)) return -201;
  // Column names become part of the statements: only plain names do.
  for (const SGeneField& f : Fields)
    if (!shared::IsSqlIdentifier(f.Column)) {
      shared::Error("Database Error: " + f.Column + " is not a column of a gene.");
      return -201;
    }
  platform::WaitCursor wait;
  const std::string& databases = Config().database;
  const std::string id = Trimmed(NumericID);
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return -201;
  if (!db.BeginTrans()) {
    FailTransaction(db, db.LastException().m_strError);
    return -201;
  }
  ledgerin::CTimestamp fresh;
  // The stamp comes before the other writes and compares against Timestamp, which the caller has
  // to set to the one it got with the gene's data.
  const int stamp = ledgerin::UpdateTimestamp(db.hdbc(), databases, "tblGeneStats", id, Timestamp, fresh, 0);
  if (stamp == ledgerin::kStampInRelease || stamp == ledgerin::kStampReleaseCandidate) {
    // The transaction stays open here, and any answer other than kStampMustRefresh goes on in it
    // with the update.
    if (ledgerin::ConfirmDataLock(databases, "tblGeneStats", id, stamp, 1) == ledgerin::kStampMustRefresh) {
      db.Rollback();
      db.Close();
      return -202;
    }
  } else if (stamp == ledgerin::kStampChanged) {
    // The first transaction is ended before the choice is offered, so going on needs a new one and
    // a second stamp call, this time with 1 as the last argument.
    db.Rollback();
    if (ledgerin::TimestampOptions(databases, "tblGeneStats", id, 1) != 0) {
      db.Close();
      return -202;
    }
    if (!db.BeginTrans()) {
      FailTransaction(db, db.LastException().m_strError);
      return -201;
    }
    ledgerin::UpdateTimestamp(db.hdbc(), databases, "tblGeneStats", id, Timestamp, fresh, 1);
  } else if (stamp == ledgerin::kStampDatabaseError) {
    db.Rollback();
    db.Close();
    shared::Error("Gene update failed: Database access error updating timestamp.");
    return -201;
  }

  std::vector<std::string> statements;
  // A source id that is not a number, an empty one included, is stored as NULL and so takes the
  // source off the gene.
  const std::string sourceId = IsIdNumber(SourceID, false) ? Trimmed(SourceID) : "NULL";
  statements.push_back("UPDATE &1.tblGene SET Name = " + shared::TickDelimString(Name) + ", SourceID = " + sourceId +
                       " WHERE NumericID = " + id);

  // The fields are sorted by type: "0" goes to tblGene, "1" and "2" to tblGeneAdvInfo, "3" to the
  // sequence hit row of type 0 and "4" to that of type 1; a field of another type is not stored.
  // The pairs strings become SET lists, while the values strings are only run together to see
  // whether a table has anything non-blank to store.
  std::string genePairs, advValues, advPairs, values3, pairs3, values5, pairs5;
  bool anyGeneColumn = false;
  auto append = [](std::string& pairs, const std::string& pair) {
    if (!pairs.empty()) pairs += ", ";
    pairs += pair;
  };
  for (const SGeneField& f : Fields) {
    const std::string pair = f.Column + "=" + shared::TickDelimString(f.Value);
    if (f.Type == "0") {
      anyGeneColumn = true;
      std::string value = shared::TickDelimString(f.Value);
      // The clone source is a number; a text that is not one stays quoted
      // for the server to refuse.
      if (shared::_StringCompare(f.Column, "CloneSrcID", false) && (value == "NULL" || IsIdNumber(f.Value, true)))
        value = value == "NULL" ? "NULL" : Trimmed(f.Value);
      append(genePairs, f.Column + "=" + value);
    } else if (f.Type == "3") {
      values3 += f.Value;
      append(pairs3, pair);
    } else if (f.Type == "4") {
      values5 += f.Value;
      append(pairs5, pair);
    } else if (f.Type == "1" || f.Type == "2") {
      advValues += f.Value;
      append(advPairs, pair);
    }
  }
  // Without a gene column the SET list would be empty and the statement invalid.
  if (anyGeneColumn) statements.push_back("UPDATE &1.tblGene SET " + genePairs + " WHERE NumericID = " + id);
  // The row is rebuilt rather than changed, so it exists only while at least one of its values is
  // non-blank: clearing them all leaves the gene without a row.
  statements.push_back("DELETE &1.tblGeneAdvInfo WHERE GeneID = " + id);
  if (!Trimmed(advValues).empty()) {
    statements.push_back("INSERT INTO &1.tblGeneAdvInfo(GeneID) VALUES (" + id + ")");
    statements.push_back("UPDATE &1.tblGeneAdvInfo Set " + advPairs + " WHERE GeneID = " + id);
  }
  for (const std::string& s : statements)
    if (!db.ExecuteSQL(shared::FormatSQL(s, databases))) {
      FailTransaction(db, db.LastException().m_strError);
      return -201;
    }
  // UpdateSequenceHits neither rolls back nor shows a message; both are done here for the two
  // calls together.
  if (UpdateSequenceHits(db, 0, Trimmed(values3), pairs3) == -201 ||
      UpdateSequenceHits(db, 1, Trimmed(values5), pairs5) == -201) {
    db.Rollback();
    db.Close();
    shared::Error("Database Error -  CGeneData::UpdateSequenceHits() ");
    return -201;
  }
  if (!db.CommitTrans()) {
    FailTransaction(db, db.LastException().m_strError);
    return -201;
  }
  db.Close();
  return 1;
}

// Runs inside the caller's transaction and answers 1 or -201. With values, the row is added if
// absent and then takes the pairs. Without values, an existing row is kept and only has its three
// columns set to NULL, because it may also carry the SequenceId that leads to the gene's stored
// sequence; if there is no row, nothing is written.
int CGeneData::UpdateSequenceHits(shared::CDatabase& db, int type, const std::string& values,
                                  const std::string& pairs) {
  const std::string& databases = Config().database;
  const std::string id = Trimmed(NumericID);
  if (!IsIdNumber(id, false)) return -201;
  std::string assignments = "ExternalID=NULL, HitID=NULL, Name=NULL";
  const std::string condition = " GeneID =  " + id + " AND Type = " + std::to_string(type) + " ";
  const long rows = ledgerin::RecordCount(db, databases, "tblSequenceHit", condition);
  if (rows < 0) return -201;
  bool present = rows > 0;
  if (!values.empty()) {
    assignments = pairs;
    if (!present) {
      if (!db.ExecuteSQL(shared::FormatSQL(
              "INSERT INTO &1.tblSequenceHit(GeneID, Type) VALUES (" + id + ", " + std::to_string(type) + ")",
              databases)))
        return -201;
      present = true;
    }
  }
  if (present && !db.ExecuteSQL(shared::FormatSQL("UPDATE &1.tblSequenceHit Set " + assignments +
                                                      " WHERE GeneID = " + id + " AND Type = " + std::to_string(type),
                                                  databases)))
    return -201;
  return 1;
}

// Answers 1 only when the gene is gone, and 0 when it is in use, the user declines or a statement
// fails. All look-ups and questions come before the transaction, so saying no to the second
// question after a yes to the first leaves everything untouched.
int DeleteGene(const std::string& geneIdText) {
  if (!IsIdNumber(geneIdText, false)) return 0;
  const std::string id = Trimmed(geneIdText);
  const std::string& databases = Config().database;

  struct Check {
    std::string sql;
    const char* message;
    int kind;
    bool asks;
  };
  // The first three checks forbid the deletion as soon as they find a row; the last two only ask.
  // Column 0 of the asking queries must be the group or node id, as FirstColumn collects it for
  // the stamps.
  const Check checks[] = {
      {"SELECT DISTINCT NumericID, Barcode FROM &1.tblPlate Plate, &1.tblWell Well WHERE Plate.NumericID = "
       "Well.PlateID AND Well.GeneId = " +
           id,
       "This gene is assigned to wells in the following plates. You must remove the well assignment before deleting "
       "the gene.",
       1, false},
      {"SELECT DISTINCT GD.NumericID, GD.Barcode FROM &1.tblKIVDesign GD, &1.tblKIVDesignDtls GDD, "
       "&1.tblKIVDesignWell GDW WHERE GD.NumericID = GDD.DesignID AND GDD.GDPlateID = GDW.GDPlateID  AND GDW.GeneId "
       "= " +
           id,
       "This gene is included in the following KIVDesigns. You must change the design before deleting the gene.", 11,
       false},
      {"SELECT NumericID, Barcode FROM &1.tblKiv WHERE CalibGeneGroupID IS NOT NULL AND CalibGeneGroupID IN (select "
       "GeneGroupID FROM &1.tblGeneGroupDtls where GeneID = " +
           id + ") ORDER BY Barcode",
       "This gene is used in the following KIVs for KIV balancing. You may not remove the gene.", 2, false},
      {"SELECT GeneGroupID, GeneGroup.Name FROM &1.tblGeneGroupDtls GeneGroupDtls,&1.tblGeneGroup GeneGroup WHERE "
       "GeneGroupID = GeneGroup.NumericID AND GeneID = " +
           id + " ORDER BY GeneGroup.Name",
       "The following gene groups contain the gene you have chosen to delete. Do you wish to delete this gene and "
       "remove it from the listed groups?",
       5, true},
      {"SELECT NodeId, RTRIM(GeneTreeNode.NodeLabel) + ' ' +  GeneTreeNode.Description FROM &1.tblGeneTreeNodeDtls "
       "GeneTreeNodeDtls, &1.tblGeneTreeNode GeneTreeNode WHERE NodeId = GeneTreeNode.NumericId AND GeneID = " +
           id + " ORDER BY NodeId",
       "The following gene hierarchy nodes contain the gene you have chosen to delete. Do you wish to delete this gene "
       "and remove it from the listed nodes?",
       3, true},
  };
  std::vector<std::string> groupIds, nodeIds;
  // For a gene in groups 7 and 9, the group check lists both and OK puts "7" and "9" into
  // groupIds. A check without rows shows nothing and leaves its list empty.
  for (const Check& check : checks) {
    hostrel::CDBQueryResults rows;
    // Without knowing what refers to the gene it is not deleted.
    if (!rows.Open(databases, check.sql)) {
      shared::Error("Database Error: " + rows.GetError());
      return 0;
    }
    if (rows.NumRows() == 0) continue;
    CDeleteObjectDlg list(&rows, check.message, "Gene", check.kind, check.asks);
    const int answer = list.DoModal();
    if (!check.asks || answer != platform::IDOK) return 0;
    (check.kind == 5 ? groupIds : nodeIds) = FirstColumn(rows);
  }

  platform::WaitCursor wait;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return 0;
  if (!db.BeginTrans()) {
    FailTransaction(db, db.LastException().m_strError);
    return 0;
  }
  // On failure the transaction is already rolled back and the message shown when this returns
  // false, so the callers just return 0.
  auto run = [&db](const std::string& sql, const std::string& list) {
    if (db.ExecuteSQL(shared::FormatSQL(sql, list))) return true;
    FailTransaction(db, db.LastException().m_strError);
    return false;
  };
  // Only a database error counts as failure here; other results of the stamp call let the deletion
  // go on.
  auto stampsFailed = [&db](int result) {
    if (result != ledgerin::kStampDatabaseError) return false;
    db.Rollback();
    db.Close();
    return true;
  };
  // The groups and nodes lose a member, so their stamps are renewed in the same transaction that
  // removes the rows.
  if (stampsFailed(ledgerin::ForceUpdateMultiTimestamp(db.hdbc(), databases, "tblGeneGroupStats", groupIds))) return 0;
  if (!run("DELETE FROM &1.tblGeneGroupDtls WHERE GeneID = " + id, databases)) return 0;
  if (stampsFailed(ledgerin::ForceUpdateMultiTimestamp(db.hdbc(), databases, "tblGeneTreeNodeStats", nodeIds)))
    return 0;
  if (!run("DELETE FROM &1.tblGeneTreeNodeDtls WHERE GeneID = " + id, databases)) return 0;
  // The sequences go while the hit rows that name them still exist.
  if (!run("Delete FROM &1.tblSeqString WHERE SequenceId in (select SequenceId from &2.tblSequenceHit WHERE GeneId = " +
               id + ")",
           SequenceDatabases()))
    return 0;
  // Runs after the text pieces and before the hit rows: both sequence deletions find their ids
  // through tblSequenceHit, and once that is emptied they would match nothing and leave the
  // sequences behind.
  if (!run("Delete FROM &1.tblSequence where NumericID in (select SequenceId FROM &2.tblSequenceHit WHERE GeneID = " +
               id + ")",
           SequenceDatabases()))
    return 0;
  if (!run("Delete FROM &1.tblSequenceHit WHERE GeneID = " + id, databases)) return 0;
  if (!run("DELETE FROM &1.tblGeneAdvInfo WHERE GeneID = " + id, databases)) return 0;
  if (ledgerin::DeleteTimestamp(db.hdbc(), databases, "tblGeneStats", id, "NumericID") == 0) {
    db.Rollback();
    db.Close();
    shared::Warning("Failed to delete gene.  DeleteGene::DeleteTimestamp");
    return 0;
  }
  // The gene row goes last, after the rows deleted above that refer to it.
  if (!run("DELETE FROM &1.tblGene WHERE numericid = " + id, databases)) return 0;
  if (!db.CommitTrans()) {
    FailTransaction(db, db.LastException().m_strError);
    return 0;
  }
  db.Close();
  return 1;
}

}  // namespace panelry
