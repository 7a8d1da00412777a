/*
 * Creates, loads, updates and deletes probe records, keeping the probe table, its stamp rows and
 * the processing object for the same probe in step. Callers fill a CProbeData through its
 * constructor and setters or from a barcode lookup, then call one of the database methods.
 * Creating and updating pass through Validate first, and writes run in a transaction that is
 * rolled back on failure. Updates also go through CheckUpdateStamp, which compares the stamp held
 * by the object with the stored one before data is overwritten. Deletion first looks for records
 * that still use the probe, and either refuses or asks the user.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/samples/Samples.h"
#include "platform/core/WaitCursor.h"
#include "processing/Processing.h"

namespace panelry {
namespace {

using records::Characters;
using records::IsIdNumber;
using records::Trimmed;

constexpr const char* kStats = "tblProbeStats";

// The text in what must end with an open bracket, because the length is appended straight after
// it. For an 85-character name the result reads "Probe name is too long (85 characters.)", then a
// second line asking for 80 or less.
std::string TooLong(const char* what, std::size_t length, int limit) {
  return std::string(what) + std::to_string(length) + " characters.)" + "\nPlease use " + std::to_string(limit) +
         " characters or less";
}

}  // namespace

// Database and customer come from the current configuration and can be replaced later through
// their setters. Tag starts as "0" because the INSERT writes it as a bare number, not as quoted
// text.
CProbeData::CProbeData(const std::string& name, const std::string& fluorescentLabel, const std::string& ampTypeId,
                       const std::string& notes)
    : Database(Config().database),
      CustomerID(Config().customerId),
      Name(Trimmed(name)),
      FluorescentLabel(Trimmed(fluorescentLabel)),
      AmpTypeID(Trimmed(ampTypeId)),
      Notes(Trimmed(notes)),
      Tag("0") {}

// Like the other setters here, this one only trims. Lengths are checked later in Validate, so an
// overlong value is accepted until a save is tried.
void CProbeData::SetShipBarcode(const std::string& text) {
  ShipBarcode = Trimmed(text);
}
void CProbeData::SetDatabase(const std::string& text) {
  Database = Trimmed(text);
}
void CProbeData::SetCustomerID(const std::string& text) {
  CustomerID = Trimmed(text);
}
void CProbeData::SetName(const std::string& text) {
  Name = Trimmed(text);
}
void CProbeData::SetNotes(const std::string& text) {
  Notes = Trimmed(text);
}
void CProbeData::SetFluorescentLabel(const std::string& text) {
  FluorescentLabel = Trimmed(text);
}
void CProbeData::SetReferenceID(const std::string& text) {
  ReferenceID = Trimmed(text);
}
void CProbeData::SetTag(const std::string& text) {
  Tag = Trimmed(text);
}
void CProbeData::SetProbeTypeID(const std::string& text) {
  ProbeTypeID = Trimmed(text);
}
void CProbeData::SetAmpTypeID(const std::string& text) {
  AmpTypeID = Trimmed(text);
}
void CProbeData::SetNumericID(const std::string& text) {
  NumericID = Trimmed(text);
}
void CProbeData::SetState(const std::string& text) {
  State = Trimmed(text);
}
// The column name is not checked at this point; UpdateProbe_Db rejects one that
// FindSampleAnnotation does not know. The maximum length is kept as text and parsed in Validate.
void CProbeData::AddAnnotation(const std::string& column, const std::string& value, const std::string& displayName,
                               const std::string& maxLength) {
  Annotations.push_back({Trimmed(column), Trimmed(value), Trimmed(displayName), Trimmed(maxLength)});
}

// Stops at the first value that is too long, stores the reason in Message, shows it and returns 0.
// Returns 1 when everything fits.
int CProbeData::Validate() {
  struct Limit {
    // Holds a reference to the member, not a copy, so the table must not outlive this call.
    const std::string& text;
    const char* what;
    int limit;
  };
  const Limit limits[] = {{Name, "Probe name is too long (", 80},
                          {FluorescentLabel, "Probe label is too long (", 3},
                          {Notes, "Notes are too long (", 255},
                          {ReferenceID, "Reference ID is too long (", 25}};
  for (const Limit& l : limits) {
    // A value exactly at the limit passes: a name of 80 characters is accepted, one of 81 is
    // refused.
    if (Characters(l.text) > static_cast<std::size_t>(l.limit)) {
      Message = TooLong(l.what, Characters(l.text), l.limit);
      shared::Error(Message);
      return 0;
    }
  }
  for (const SProbeAnnotation& a : Annotations) {
    // Text that does not start with a number parses as 0, so an annotation with an empty MaxLength
    // accepts only an empty value.
    const long limit = std::strtol(a.MaxLength.c_str(), nullptr, 10);
    if (static_cast<long>(Characters(a.Value)) > limit) {
      Message = "The length of " + a.DisplayName + " annotation  is too long (" + std::to_string(Characters(a.Value)) +
                " characters).\nPlease use " + a.MaxLength + " characters or less.";
      shared::Error(Message);
      return 0;
    }
  }
  return 1;
}

// Returns the new numeric ID, or 0 on failure. Index, probe row, stamp row and processing object
// share one connection and one transaction, so a failure at a later step does not leave a probe
// without its companions.
long CProbeData::CreateProbe_Db() {
  if (!Validate()) return 0;
  platform::WaitCursor wait;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return 0;
  // Rolls back and closes before showing the message, so no transaction stays open while the user
  // reads it. Returns 0L so that the result matches the method's long.
  auto fail = [&db](const std::string& message) {
    db.Rollback();
    db.Close();
    shared::Error(message);
    return 0L;
  };
  // The driver's text is copied into the argument before fail runs, since the rollback and close
  // there could disturb the last exception.
  auto driverFail = [&db, &fail] { return fail("Database Error: " + db.LastException().m_strError); };
  if (!db.BeginTrans()) return driverFail();

  const long id = ledgerin::GetNextIndex(db.hdbc(), "NumProbes", 1, Database);
  if (id == 0)
    return fail(
        "Error creating probe.\nFailed to generate a new index for object.\nContact your system administrator.");
  // These members are set before the insert has succeeded, so judge success by the return value
  // and not by whether NumericID is filled.
  NumericID = std::to_string(id);
  Barcode = Common::BuildBarcode(CustomerID, id, "3");

  // An amp type of "0" or an empty one means no type and is stored as NULL; any other value goes
  // into the statement unquoted.
  const std::string ampType = AmpTypeID == "0" || AmpTypeID.empty() ? "NULL" : AmpTypeID;
  // A record given no type would otherwise make the statement unreadable.
  const std::string probeType = ProbeTypeID.empty() ? "NULL" : ProbeTypeID;
  const std::string sql =
      "INSERT INTO &1.tblProbe (NumericID, Barcode, ShipBarcode, Name, FluorescentLabel, ProbeTypeID, AmpTypeID, "
      "ReferenceID, Notes, Tag) VALUES ( " +
      NumericID + ", " + shared::TickDelimString(Barcode) + ", " + shared::TickDelimString(ShipBarcode) + ", " +
      shared::TickDelimString(Name) + ", " + shared::TickDelimString(FluorescentLabel) + ", " + probeType + ", " +
      ampType + ", " + shared::TickDelimString(ReferenceID) + ", " + shared::TickDelimString(Notes) + ", " +
      (Tag.empty() ? "0" : Tag) + " )";
  if (!db.ExecuteSQL(shared::FormatSQL(sql, Database))) return driverFail();

  ledgerin::CTimestamp stamp;
  if (ledgerin::InsertTimestamp(db.hdbc(), Database, "tblProbeStats", NumericID, 1, stamp) != 1)
    return fail("Probe Insert failed: Database access error inserting timestamp.");

  processing::SProcessingObject object;
  object.Type = processing::kSample;
  object.NumericID = static_cast<std::int32_t>(id);
  object.CustomerID = CustomerID;
  object.DatabaseName = Database;
  object.Barcode = Barcode;
  object.Name = Name;
  // Both states start from the same value; an empty State parses as 0.
  object.CurState = object.RecState = static_cast<std::int32_t>(std::strtol(State.c_str(), nullptr, 10));
  std::string error;
  if (processing::InsertProdDBObj(db, object, error) == 0)
    return fail("Probe Insert failed: KIVProduction Database access error. \n" + error);

  if (!db.CommitTrans()) return driverFail();
  db.Close();
  return id;
}

namespace records {

// Expects db to be open with a transaction running. On 1 a transaction is still open and the
// caller goes on with its update. On -201 (database failure) or -202 (the update is not to go
// ahead with the held data) the transaction is rolled back and db closed, so the caller must only
// return the code.
int CheckUpdateStamp(shared::CDatabase& db, const std::string& databases, const std::string& table,
                     const std::string& id, const ledgerin::CTimestamp& held, ledgerin::CTimestamp& fresh,
                     const std::string& failMessage, const char* caption) {
  auto stop = [&db](int result) {
    db.Rollback();
    db.Close();
    return result;
  };
  const int stamp = ledgerin::UpdateTimestamp(db.hdbc(), databases, table, id, held, fresh, 0);
  if (stamp == ledgerin::kStampInRelease || stamp == ledgerin::kStampReleaseCandidate) {
    if (ledgerin::ConfirmDataLock(Config().database, table, id, stamp, 1) == ledgerin::kStampMustRefresh)
      return stop(-202);
  } else if (stamp == ledgerin::kStampChanged) {
    // Ends the transaction before TimestampOptions is called, so nothing is held open while that
    // choice is made. A nonzero answer gives up the update.
    db.Rollback();
    if (ledgerin::TimestampOptions(databases, table, id, 1) != 0) return stop(-202);
    // The caller expects a running transaction on success, and the first one was just rolled back,
    // so a new one is needed here.
    if (!db.BeginTrans()) {
      shared::Error("Database Error: " + db.LastException().m_strError, caption);
      return stop(-201);
    }
    // Overwrite: the stamp is taken whatever it held.
    ledgerin::UpdateTimestamp(db.hdbc(), databases, table, id, held, fresh, 1);
  } else if (stamp == ledgerin::kStampDatabaseError) {
    stop(-201);
    shared::Error(failMessage, caption);
    return -201;
  }
  return 1;
}

}  // namespace records

// Matches the column name exactly, including case. The result points into the shared table, so the
// caller must not free it; null means the column is unknown.
const SampleAnnotationField* FindSampleAnnotation(const std::string& column) {
  for (const SampleAnnotationField& field : kSampleAnnotationFields)
    if (column == field.column) return &field;
  return nullptr;
}

std::string ProbeExportStatusName(int code) {
  static const char* const kNames[] = {"Not Exported", "Candidate", "In Progress", "Confirmed", "Failed"};
  // The bound must equal the number of names above: 4 gives "Failed", while 5 and -1 both give
  // "Unknown".
  return code >= 0 && code < 5 ? kNames[code] : "Unknown";
}

// Returns 1 when a probe is found, and 0 for an empty barcode, a failed query or no match. Only
// the nine members listed below are overwritten; the others keep their earlier values.
int CProbeData::LoadProbe_Db(const std::string& barcode) {
  const std::string code = Trimmed(barcode);
  if (code.empty()) return 0;
  std::string database;
  ledgerin::GetDatabaseName(database);
  // The object's own database is only the fallback for when GetDatabaseName leaves the name empty.
  if (database.empty()) database = Database;
  std::string quoted = code;
  shared::PreProcess(quoted);
  hostrel::CDBQueryResults rows;
  if (!rows.Open(database,
                 "SELECT NumericID, Barcode, Name, FluorescentLabel, ReferenceID, AmpTypeID, Notes, ShipBarcode, Tag "
                 "FROM &1.tblProbe WHERE Barcode = '" +
                     quoted + "'") ||
      rows.NumRows() == 0)
    return 0;
  // The order must match the SELECT list, since values are copied by position: column 4 is
  // ReferenceID in both. Adding a column means changing the query, this array and the loop bound
  // together.
  std::string* const fields[] = {&NumericID, &Barcode,     &Name, &FluorescentLabel, &ReferenceID, &AmpTypeID,
                                 &Notes,     &ShipBarcode, &Tag};
  for (int column = 0; column < 9; ++column) *fields[column] = Trimmed(rows.Get(0, column));
  return 1;
}

// Returns 1 once the probe row is committed, -201 on a validation or database failure, and passes
// on -202 from CheckUpdateStamp. Timestamp must hold the stamp belonging to the data being edited.
int CProbeData::UpdateProbe_Db() {
  if (!Validate()) return -201;
  // Only numbers and the fixed annotation columns stand bare in the statement.
  if (!IsIdNumber(NumericID, false)) return -201;
  for (const SProbeAnnotation& a : Annotations)
    if (!FindSampleAnnotation(a.Column)) {
      Message = "Probe Update failed: unknown annotation column " + a.Column + ".";
      shared::Error(Message);
      return -201;
    }
  platform::WaitCursor wait;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return -201;
  auto driverFail = [&db] {
    // The error text is read before the rollback and close, which could replace it.
    const std::string text = db.LastException().m_strError;
    db.Rollback();
    db.Close();
    shared::Error("Database Error: " + text);
    return -201;
  };
  if (!db.BeginTrans()) return driverFail();
  ledgerin::CTimestamp fresh;
  // No cleanup is needed on this path, because CheckUpdateStamp has already rolled back and closed
  // db.
  if (const int stamp = records::CheckUpdateStamp(db, Database, kStats, NumericID, Timestamp, fresh,
                                                  "Probe Update failed: Database access error updating timestamp.");
      stamp != 1)
    return stamp;
  // Values that are not plain ID numbers become NULL instead of reaching the statement, where they
  // would stand unquoted.
  const std::string ampType = AmpTypeID == "0" || !IsIdNumber(AmpTypeID, false) ? "NULL" : AmpTypeID;
  const std::string probeType = IsIdNumber(ProbeTypeID, true) ? ProbeTypeID : "NULL";
  std::string sql = "UPDATE &1.tblProbe SET Name = " + shared::TickDelimString(Name) +
                    ", ReferenceID = " + shared::TickDelimString(ReferenceID) +
                    ", FluorescentLabel = " + shared::TickDelimString(FluorescentLabel) + ", AmpTypeID = " + ampType +
                    ", ProbeTypeID = " + probeType + ", Notes = " + shared::TickDelimString(Notes);
  for (const SProbeAnnotation& a : Annotations) sql += ", " + a.Column + " = " + shared::TickDelimString(a.Value);
  sql += " WHERE NumericID = " + NumericID;
  if (!db.ExecuteSQL(shared::FormatSQL(sql, Database))) return driverFail();
  if (!db.CommitTrans()) return driverFail();
  db.Close();
  // Taken over only after the commit, so a failed save keeps the old stamp, while a second save
  // from this object starts from the new one.
  Timestamp = fresh;

  processing::SProcessingObject object;
  object.Type = processing::kSample;
  object.NumericID = static_cast<std::int32_t>(std::strtol(NumericID.c_str(), nullptr, 10));
  object.CustomerID = CustomerID;
  object.DatabaseName = Database;
  // Runs after the commit and outside its transaction. The object is read first so that only its
  // name changes. A failure here is reported but cannot undo the saved probe, so the method still
  // returns 1.
  if (processing::GetObjectInfo(Config().connect.c_str(), object) == 1) {
    object.Name = Name;
    if (processing::UpdateObjectInfo(Config().connect.c_str(), object) != 1)
      shared::Error("Probe update failed: KIVProduction Database access error.");
  }
  return 1;
}

// Returns 1 when the probe is gone, and 0 for a bad or zero ID, a refusal by the user, a blocking
// use or an error. All questions are asked before the transaction begins, so none is open while a
// dialog waits.
int CProbeData::DeleteProbe(const std::string& numericId) {
  const std::string id = Trimmed(numericId);
  if (!IsIdNumber(id, false) || std::strtol(id.c_str(), nullptr, 10) == 0) return 0;
  struct Check {
    std::string sql;
    const char* message;
    int kind;
    // False makes the check a plain block: the list is shown and deletion stops whatever the
    // answer. True lets the user agree and go on.
    bool asks;
    std::vector<std::string>* ids;
  };
  std::vector<std::string> groupIds, nodeIds;
  // The blocking check comes first, so the user is not asked about groups or nodes when a KIV
  // still uses the probe.
  const Check checks[] = {
      {"SELECT NumericID, Barcode FROM &1.tblKIV WHERE Probe1ID = " + id + " OR Probe2ID = " + id + " ORDER BY Barcode",
       "This probe is currently being used by the following KIVs. You must remove the probe assignment before "
       "deleting it.",
       2, false, nullptr},
      {"SELECT ProbeGroup.GroupID, ProbeGroup.Name FROM &1.tblProbeGroupDtls probegroupdetails, &1.tblProbeGroup "
       "probegroup WHERE probegroupdetails.ProbeGroupID = probegroup.GroupID AND probegroupDetails.ProbeID = " +
           id + " ORDER BY probegroup.Name",
       "The following probe groups contain the probe you have chosen to delete. Do you wish to delete this probe and "
       "remove it from the listed groups?",
       7, true, &groupIds},
      {"SELECT objecttreenodedetails.NodeId, RTRIM(objecttreenode.NodeLabel) + ' ' + objecttreenode.Description FROM "
       "&1.tblObjectTreeNodeDtls objecttreenodedetails, &1.tblObjectTreeNode objecttreenode  WHERE "
       "objecttreenodedetails.NodeId = objecttreenode.NumericId AND objecttreenodedetails.ObjectID = " +
           id + " AND objecttreenodedetails.ObjectType = " + "3" + " ORDER BY objecttreenodedetails.NodeId",
       "The following project hierarchy nodes contain the probe you have chosen to delete. Do you wish to delete "
       "this probe and remove it from the listed nodes?",
       4, true, &nodeIds},
  };
  for (const Check& check : checks) {
    hostrel::CDBQueryResults rows;
    // Without knowing what holds the sample it is not deleted.
    if (!rows.Open(Database, check.sql)) {
      shared::Error("Database Error: " + rows.GetError());
      return 0;
    }
    if (rows.NumRows() == 0) continue;
    CDeleteObjectDlg list(&rows, check.message, "Probe", check.kind, check.asks);
    const int answer = list.DoModal();
    // A check that does not ask leaves here, so its null ids pointer is never used by the loop
    // below.
    if (!check.asks || answer != platform::IDOK) return 0;
    // The first column of each asking query is the ID of the group or node, kept so that its stamp
    // can be updated before the probe is removed from it.
    for (int r = 0; r < rows.NumRows(); ++r) check.ids->push_back(Trimmed(rows.Get(r, 0)));
  }

  platform::WaitCursor wait;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return 0;
  // Cleans up without showing a message; used when ForceUpdateMultiTimestamp fails. The fail
  // helper adds the message for the other cases.
  auto quietFail = [&db] {
    db.Rollback();
    db.Close();
    return 0;
  };
  auto fail = [&db, &quietFail](const std::string& message) {
    quietFail();
    shared::Error(message);
    return 0;
  };
  auto driverFail = [&db, &fail] { return fail("Database Error: " + db.LastException().m_strError); };
  auto run = [&db, this](const std::string& sql) { return db.ExecuteSQL(shared::FormatSQL(sql, Database)); };
  if (!db.BeginTrans()) return driverFail();
  // Removing the probe changes the groups that held it, so their stamps are renewed in the same
  // transaction as the removal. The call is skipped when no group was found.
  if (!groupIds.empty() &&
      ledgerin::ForceUpdateMultiTimestamp(db.hdbc(), Database, "tblProbeGroupStats", groupIds) != 1)
    return quietFail();
  if (!run("DELETE FROM &1.tblProbeGroupDtls where ProbeID = " + id)) return driverFail();
  if (!nodeIds.empty() &&
      ledgerin::ForceUpdateMultiTimestamp(db.hdbc(), Database, "tblObjectTreeNodeStats", nodeIds) != 1)
    return quietFail();
  if (!run("DELETE FROM &1.tblObjectTreeNodeDtls where ObjectID = " + id + " AND ObjectType = " + "3"))
    return driverFail();
  if (processing::DeleteProdDBObj(db, CustomerID.c_str(), processing::kSample,
                                  static_cast<int>(std::strtol(id.c_str(), nullptr, 10))) == 0)
    return fail("Delete failed: KIVProduction Database access error.");
  if (ledgerin::DeleteTimestamp(db.hdbc(), Database, kStats, id, "NumericID") == 0)
    return fail("Failed to delete probe.  DeleteProbe::DeleteTimestamp");
  // The probe row goes last, after the group and node links, the processing object and the stamp
  // row that refer to its ID.
  if (!run("DELETE FROM &1.tblProbe where NumericID = " + id)) return driverFail();
  if (!db.CommitTrans()) return driverFail();
  db.Close();
  return 1;
}

}  // namespace panelry
