// The hybridization order record: its row of tblHybridization and the
// production state of its array. Every text that reaches SQL is trimmed and
// quote-doubled (TickDelimString or PreProcess), also the ids that come from
// the order service.

#include "receiving/receiving/Hybridization.h"

#include <string>

#include "common/Ledgerin.h"
#include "processing/Processing.h"
#include "receiving/receiving/Connections.h"

namespace receiving {

namespace {

// The result carries its own quote marks and goes into a statement as it stands. Doubled, used
// elsewhere here, only prepares the inside of a literal, so its callers write the quotes
// themselves; mixing the two up gives doubled or absent quotes.
std::string Quoted(const std::string& text) {
  return shared::TickDelimString(text);
}

// An id of 0 stands for "no order reference" and is written as SQL NULL, so 0 gives NULL and 57
// gives 57. ReadHybridization turns an empty column back into 0.
std::string HybRef(std::int32_t orderHybId) {
  return orderHybId == 0 ? "NULL" : std::to_string(orderHybId);
}

}  // namespace

// The answer decides the sign of the ids in an order row, see RowKivID and RowProbeID.
bool IsStoreCustomer(const std::string& customerId) {
  return shared::_StringCompare(customerId, kStoreCustomerId, false);
}

// The id is kept even when the lookup finds nothing, so a filled CustomerID does not prove that
// the customer is known; an empty DatabaseName or a DatabaseID of 0 shows that it is not.
void CustomerDatabase::Fill(const std::string& customerId) {
  CustomerID = customerId;
  ledgerin::DatabaseInfo info;
  bool found = false;
  {
    // The guard lives only for this block and is released right after the lookup, before the
    // fields are set.
    GlobalConnectionUse global;
    found = ledgerin::GetDatabaseInfoByBrontelID(customerId, info, nullptr) == 1;
  }
  // All three fields are set in both cases, so filling the object again for an unknown customer
  // does not leave the previous customer's database behind.
  DatabaseName = found ? info.name : "";
  Location = found ? info.location : "";
  DatabaseID = found ? static_cast<std::int32_t>(info.id) : 0;
}

// With KivID 512 the row id is -512 for customer "02" and 512 for any other customer. KivID itself
// stays as it was set; code that addresses the order row needs this value, while the array's own
// tables are addressed with KivID.
std::int32_t Hybridization::RowKivID() const {
  return IsStoreCustomer(KivCustomer.CustomerID) ? -KivID : KivID;
}

// Any index other than 1 means the second sample. Both samples share ProbeCustomer, so their ids
// are negated together or not at all.
std::int32_t Hybridization::RowProbeID(int index) const {
  const std::int32_t id = index == 1 ? Probe1ID : Probe2ID;
  return IsStoreCustomer(ProbeCustomer.CustomerID) ? -id : id;
}

// Sets all three customers to the same id and takes kivId before the database is asked, so these
// are changed even when the result is 0. kivId is compared with the KIVID column exactly as
// passed, without the sign change of RowKivID.
int Hybridization::ReadHybridization(const std::string& customerId, std::int32_t kivId) {
  SetOrderCustomer(customerId);
  SetProbeCustomer(customerId);
  SetKivCustomer(customerId);
  KivID = kivId;
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) return 0;
  const std::string sql = shared::FormatSQL(
      "SELECT Probe1ID, Probe2ID, Contact, HybTypeID, Notes, OrderedBy, SatelliteID, OrderedBarcode, OrderHybID FROM "
      "&1.tblHybridization WHERE CustomerID = " +
          Quoted(OrderCustomer.CustomerID) + " AND KIVID = " + std::to_string(kivId),
      kProductionDatabase);
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql) || rs.IsEOF()) return 0;
  // All nine columns are fetched as text before the first field is assigned, so a column that
  // cannot be read leaves the fields below as they were. The indexes follow the column order of
  // the SELECT.
  std::string v[9];
  for (short i = 0; i < 9; ++i)
    if (!rs.GetFieldValue(i, v[i])) return 0;
  // An empty column counts as 0; std::stol would throw on an empty string.
  auto number = [](const std::string& text) { return text.empty() ? 0 : static_cast<std::int32_t>(std::stol(text)); };
  Probe1ID = number(v[0]);
  Probe2ID = number(v[1]);
  Contact = v[2];
  HybTypeID = number(v[3]);
  Notes = v[4];
  OrderedBy = number(v[5]);
  SatelliteID = number(v[6]);
  OrderedBarcode = shared::Trim(v[7]);
  OrderHybID = number(v[8]);
  return 1;
}

// Needs both samples: if either id is 0 there is no deadline and the result is 0. Otherwise the
// later of the two dates counts, so 03/04 and 03/09 give 03/09. The ids are looked up under
// ProbeCustomer, which must be set before.
int Hybridization::CalcKIVDeadline(shared::CDatabase& db, std::string& deadline) {
  deadline.clear();
  if (Probe1ID == 0 || Probe2ID == 0) return 0;
  const std::string sql = shared::FormatSQL(
      "SELECT Max(Deadline) FROM &1.tblProbeProdInfo WHERE CustomerID = '" + Doubled(ProbeCustomer.CustomerID) +
          "' AND ( NumericID = " + std::to_string(Probe1ID) + " OR NumericID = " + std::to_string(Probe2ID) + ")",
      kProductionDatabase);
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    // Closing the caller's connection marks a failed query. The result 0 alone cannot do so, as it
    // also means that no deadline exists; WriteHybridization tells the two apart with IsOpen.
    db.Close();
    shared::Error("Hybridization::CalcKIVDeadline:Open Recordset");
    return 0;
  }
  if (rs.IsEOF()) return 0;
  shared::CDBVariant value;
  if (!rs.GetFieldValue(0, value)) {
    shared::Error("Hybridization::CalcKIVDeadline:ProbeDeadline" + rs.LastException().m_strError);
    return 0;
  }
  deadline = shared::DBVDateToString(value);
  // An aggregate without GROUP BY yields a row even when no record matches, so the date text, not
  // the presence of a row, decides whether a deadline was found.
  return deadline.empty() ? 0 : 1;
}

// Looks up the deadline first, then builds both statements, and only then opens the transaction,
// which therefore holds just the delete and the insert. The result is 1 only after the commit
// succeeded.
int Hybridization::WriteHybridization() {
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) return 0;
  std::string commitDate;
  // The result is not tested because an order may lack a deadline; commitDate is then empty and is
  // written that way. Only a connection closed by the failed query stops the order.
  CalcKIVDeadline(db, commitDate);
  if (!db.IsOpen()) return 0;
  // The same signed id serves the delete and the insert. If they differed, the earlier row of a
  // store array would stay beside the new one.
  const std::string kiv = std::to_string(RowKivID());
  const std::string del = shared::FormatSQL(
      "DELETE FROM &1.tblHybridization Where CustomerID = " + Quoted(OrderCustomer.CustomerID) + " AND KIVID = " + kiv,
      kProductionDatabase);
  // The order reference is stored twice, in OrderHybID and RefHybID, and is NULL in both when it
  // is 0. UpdateHybridization keeps the two columns equal in the same way.
  const std::string insert = shared::FormatSQL(
      "INSERT INTO &1.tblHybridization (CustomerID, KIVID, HybTypeID, Probe1ID,Probe2ID, Contact, OrderedDate, Notes, "
      "CommitDate, OrderedBarcode, SatelliteID, OrderedBy, OrderHybID, RefHybID) VALUES( " +
          Quoted(OrderCustomer.CustomerID) + "," + kiv + ", " + std::to_string(HybTypeID) + ", " +
          std::to_string(RowProbeID(1)) + ", " + std::to_string(RowProbeID(2)) + ", " + Quoted(Contact) + ", " +
          shared::ToDate(ledgerin::GetCurDateTime()) + ", " + Quoted(Notes) + ", " + Quoted(commitDate) + ", " +
          Quoted(OrderedBarcode) + ", " + std::to_string(SatelliteID) + ", " + std::to_string(OrderedBy) + ", " +
          HybRef(OrderHybID) + ", " + HybRef(OrderHybID) + ")",
      kProductionDatabase);
  // Replacing the row is one transaction, so that a failed insert keeps the
  // order that was there.
  if (!db.BeginTrans()) return 0;
  // The insert is not tried when the delete fails.
  if (!db.ExecuteSQL(del) || !db.ExecuteSQL(insert)) {
    db.Rollback();
    return 0;
  }
  return db.CommitTrans() ? 1 : 0;
}

// Reports whether the statement ran, not whether a row was there to delete. Customer and signed
// array id together pick the row, as in WriteHybridization.
int Hybridization::DeleteHybridization() {
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) return 0;
  return db.ExecuteSQL(shared::FormatSQL("DELETE FROM &1.tblHybridization WHERE CustomerID = '" +
                                             Doubled(OrderCustomer.CustomerID) +
                                             "' AND KIVID = " + std::to_string(RowKivID()),
                                         kProductionDatabase))
             ? 1
             : 0;
}

// Changes the contact, the notes, the satellite and the two order references only. Samples,
// hybridization type, ordered barcode and dates keep their stored values; new values for them
// reach the row through WriteHybridization, which replaces it.
int Hybridization::UpdateHybridization() {
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) return 0;
  return db.ExecuteSQL(shared::FormatSQL(
             "UPDATE &1.tblHybridization SET Contact=" + Quoted(Contact) + ",Notes=" + Quoted(Notes) + ",SatelliteID=" +
                 std::to_string(SatelliteID) + ",OrderHybID=" + HybRef(OrderHybID) + ",RefHybID=" + HybRef(OrderHybID) +
                 "  WHERE KIVID=" + std::to_string(RowKivID()) + " AND CustomerID =" + Quoted(OrderCustomer.CustomerID),
             kProductionDatabase))
             ? 1
             : 0;
}

// The ordered barcode is the only condition, with no customer or array id, so every row that
// carries this barcode gets the satellite.
int Hybridization::UpdateOrderSatellite(const std::string& orderBarcode, std::int32_t satelliteId) {
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) return 0;
  return db.ExecuteSQL(shared::FormatSQL("UPDATE &1.tblHybridization SET SatelliteID=" + std::to_string(satelliteId) +
                                             " WHERE OrderedBarcode='" + Doubled(orderBarcode) + "' ",
                                         kProductionDatabase))
             ? 1
             : 0;
}

// Loads the array's production record, changes the received time and the two states, and writes
// the record back. Unless the load returns 1 nothing is written. KivCustomer and KivID must be set
// before; the id is used here without the sign change of the order row.
int Hybridization::SetArrayState(int curState, int reqState, bool received) {
  const std::string connect = ConnectString();
  processing::SProcessingObject array;
  array.Type = 2;
  array.NumericID = KivID;
  array.CustomerID = KivCustomer.CustomerID;
  array.DatabaseName = KivCustomer.DatabaseName;
  if (processing::GetObjectInfo(connect.c_str(), array) != 1) return 0;
  // Ordering stamps the current time; undoing an order clears the stamp again.
  array.Received = received ? ledgerin::GetCurDateTime() : "";
  array.CurState = curState;
  array.ReqState = reqState;
  return processing::UpdateObjectInfo(connect.c_str(), array) == 1 ? 1 : 0;
}

// The row is committed on its own connection before the array's state is touched, so no
// transaction spans both steps. Deleting the row by hand takes the place of a rollback when the
// state cannot be set.
int Hybridization::OrderHyb() {
  if (!WriteHybridization()) return 0;
  if (SetArrayState(kStateHybOrder, kStateHyb, true)) return 1;
  DeleteHybridization();
  return 0;
}

// Without an array there is nothing to undo, which counts as success. The row goes first; if that
// fails the array keeps its ordered state, so that state and row still agree. Afterwards the
// current state is 24 and the requested state 23.
int Hybridization::UndoOrderHyb() {
  if (KivID == 0) return 1;
  if (!DeleteHybridization()) return 0;
  return SetArrayState(kStateReadyToHyb, kStateHybOrder, false);
}

// Works on the kivId passed in, not on KivID, but needs KivCustomer to be set. With returnToStore
// 0 the order row is deleted and the customer's array is set to state 24. With 1 the state is set
// on the store's record instead, and any nonzero value also removes the customer's copy.
int Hybridization::CancelHybOrder(std::int32_t kivId, int returnToStore) {
  // Nothing could be cancelled: a failure, which the caller must not show as done.
  if (KivCustomer.CustomerID.empty()) return kCancelNotPossible;
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) return kCancelNotPossible;
  const std::string customer = Doubled(KivCustomer.CustomerID);
  const std::string id = std::to_string(kivId);
  // The customer's copy of a store array has the negated id, so negating it again gives the
  // store's own: for kivId -512 the store's array is 512.
  const std::string negated = std::to_string(-kivId);
  std::vector<std::string> statements = {
      shared::FormatSQL("DELETE FROM &1.tblhybridization WHERE CustomerID = '" + customer + "' AND KivId = " + id + " ",
                        kProductionDatabase),
      shared::FormatSQL(returnToStore == 1 ? "UPDATE &1.tblkivprodinfo SET curstate = 24, reqstate=null WHERE "
                                             "CustomerID = '" +
                                                 std::string(kStoreCustomerId) + "' AND NumericID = " + negated + " "
                                           : "UPDATE &1.tblkivprodinfo SET curstate = 24, reqstate=null WHERE "
                                             "CustomerID = '" +
                                                 customer + "' AND NumericID = " + id + " ",
                        kProductionDatabase)};
  if (returnToStore != 0) {
    statements.push_back(
        shared::FormatSQL("UPDATE &1.tblkiv set class=0 where  NumericID = " + negated + " ", kStoreDatabase));
    statements.push_back(shared::FormatSQL(
        "DELETE FROM &1.tblKivProcessing  where CustomerID = '" + customer + "' AND NumericID = " + id + " ",
        kProductionDatabase));
    statements.push_back(shared::FormatSQL(
        "DELETE FROM &1.tblKIVProdInfo where CustomerID = '" + customer + "' AND NumericID = " + id + " ",
        kProductionDatabase));
    // This table is in the customer's own database, so the name found by KivCustomer.Fill is
    // needed here; the other customer rows are in the production database.
    statements.push_back(
        shared::FormatSQL("DELETE FROM &1.tblKIV where NumericID = " + id + " ", KivCustomer.DatabaseName));
  }
  // One flag carries the outcome through the transaction: if it cannot begin, no statement runs,
  // and the first statement that fails ends the loop and skips the commit.
  bool ok = db.BeginTrans();
  for (const std::string& sql : statements) {
    if (!ok) break;
    ok = db.ExecuteSQL(sql);
  }
  if (ok) ok = db.CommitTrans();
  if (!ok) {
    // Read before the rollback, so that the message describes the step that failed.
    const std::string driver = db.LastException().m_strError;
    db.Rollback();
    shared::Error("Database Error: " + driver);
    return kCancelDatabaseError;
  }
  return kCancelDone;
}

// The kind completes the table name, so "KIV" reads tblKIV; it becomes part of the statement
// unchanged and must be a fixed table suffix. The barcode is both stored in out and returned. It
// is empty when the query fails as well as when there is no such object.
std::string Hybridization::GetObjectBarcode(std::string& out, shared::CDatabase& db, const std::string& kind,
                                            std::int32_t id, const std::string& databases) {
  out.clear();
  shared::CRecordset rs(&db);
  if (rs.Open(shared::CRecordset::forwardOnly,
              shared::FormatSQL("SELECT Barcode FROM &1.tbl" + kind + " WHERE NumericID = " + std::to_string(id),
                                databases)) &&
      !rs.IsEOF()) {
    std::string value;
    if (rs.GetFieldValue(0, value)) out = shared::Trim(value);
  }
  return out;
}

// Looks in the database of KivCustomer with the unsigned-changed KivID, so SetKivCustomer and
// SetKivID must come first.
std::string Hybridization::GetKivBarcode(std::string& out, shared::CDatabase& db) {
  return GetObjectBarcode(out, db, "KIV", KivID, KivCustomer.DatabaseName);
}

// Any index other than 1 reads the second sample, in the database of ProbeCustomer.
std::string Hybridization::GetProbeBarcode(std::string& out, shared::CDatabase& db, int index) {
  return GetObjectBarcode(out, db, "Probe", index == 1 ? Probe1ID : Probe2ID, ProbeCustomer.DatabaseName);
}

// Takes the database from the caller instead of from ProbeCustomer. The three outputs are set only
// after all columns were read, so on a result of 0 they keep what the caller had in them.
int Hybridization::GetProbeInfo(const std::string& databases, int index, std::string& barcode, std::string& name,
                                std::string& referenceId) {
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) return 0;
  shared::CRecordset rs(&db);
  const std::string sql = shared::FormatSQL("SELECT Barcode, Name, ReferenceID FROM &1.tblProbe WHERE NumericID = " +
                                                std::to_string(index == 1 ? Probe1ID : Probe2ID),
                                            databases);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql) || rs.IsEOF()) return 0;
  std::string b, n, r;
  if (!rs.GetFieldValue(0, b) || !rs.GetFieldValue(1, n) || !rs.GetFieldValue(2, r)) return 0;
  barcode = shared::Trim(b);
  name = shared::Trim(n);
  referenceId = r;
  return 1;
}

}  // namespace receiving
