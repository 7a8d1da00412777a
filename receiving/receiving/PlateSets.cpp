// The plate set tables of KIVProduction and the quality a set derives from
// its plates. Customer ids and names reach SQL quote-doubled; the system's
// own SQL Server texts are kept and the stand-in renders them.

#include "receiving/receiving/PlateSets.h"

#include <string>

#include "common/Ledgerin.h"
#include "dialogs/Panelry.h"
#include "receiving/receiving/Connections.h"
#include "receiving/receiving/Hybridization.h"

namespace receiving {

namespace {

// Keeps plate sets, their plates, parent links and failed plates in the production tables, and
// works out a set's quality from the plates in its design's positions. Public functions that take
// a CDatabase work on the caller's connection and hand back a message, so several of them can
// share one transaction. Those that touch the database without being given one open their own
// connection, act for the session's customer and show their own message box.
// ComputePlateSetQuality gathers the design's positions into groups, and PlateSetQualityFromRows
// reduces those groups to one code without touching the database.
const char* const kNotOpen = "ERROR: DB is Not Open";
// Bounds the loop in InsertPlateSet, so that steady competition for ids ends in an error and not
// in an endless wait.
constexpr int kInsertTries = 8;

std::string Str(int value) {
  return std::to_string(value);
}

// The text comes from the connection's last exception, so this has to be called straight after the
// statement that failed, before anything else runs on db.
std::string Failure(const std::string& what, const std::string& sql, const shared::CDatabase& db) {
  return what + sql + " Error Description: " + db.LastException().m_strError;
}

// Runs one writer statement; false with the message made of its pieces.
bool Run(shared::CDatabase& db, const std::string& sql, const std::string& what, std::string& error) {
  // A closed connection gets its own short message, because no statement has run that could have
  // left an exception to quote.
  if (!db.IsOpen()) {
    error = kNotOpen;
    return false;
  }
  if (db.ExecuteSQL(sql)) return true;
  error = Failure(what, sql, db);
  return false;
}

// A failed unique key: another connection took the id first.
bool IsKeyConflict(const shared::CDatabase& db) {
  // SQLSTATE class 23 stands for integrity constraint violations, for example 23000. rfind with
  // start 0 can match only at the front, which makes this a prefix test. Other violations of that
  // class count as a conflict too, so InsertPlateSet retries them until its tries run out.
  return db.LastException().m_strState.rfind("23", 0) == 0;
}

// Asks for the session's customer anew on each call. The result is not quote-doubled, so callers
// wrap it in Doubled before it goes into SQL.
std::string CustomerID() {
  std::string id;
  ledgerin::GetCustomerID(id);
  return id;
}

// Builds the comma-separated list that fills the numbered markers in FormatSQL: &1 becomes the
// production database and &2 the customer's. The text lives in the caller's list, so the returned
// reference is good only as long as that string is.
const std::string& ProductionAndCustomer(const std::string& customerDatabase, std::string& list) {
  list = std::string(kProductionDatabase) + "," + customerDatabase;
  return list;
}

}  // namespace

// Reads the customer's largest number, adds step and tries to insert. With a largest number of 41
// and step 1 the new set gets 42; if another connection has taken 42 by then, the next round reads
// 42 and tries 43. Both id and barcode are overwritten in each round, so after a failure they may
// hold values that were never stored, and callers may use them only when the result is true.
bool InsertPlateSet(shared::CDatabase& db, const std::string& customerId, int step, int& id, std::string& barcode,
                    int type, int quality, const std::string& designId, const std::string& name, std::string& error) {
  if (!db.IsOpen()) {
    error = kNotOpen;
    return false;
  }
  const std::string select =
      shared::FormatSQL("SELECT max(NumericID) from &1.tblPlateSet where CustomerID = '" + Doubled(customerId) + "'",
                        kProductionDatabase);
  for (int attempt = 0; attempt < kInsertTries; ++attempt) {
    shared::CRecordset rs(&db);
    if (!rs.Open(shared::CRecordset::forwardOnly, select)) {
      error = "ERROR: Unable to Open Recordset using Query " + select;
      return false;
    }
    std::string maximum;
    // For a customer without sets max() still returns a row, but with NULL in it. That case
    // arrives as empty text and counts as 0 below, so the first set gets the number step.
    if (!rs.IsEOF() && !rs.GetFieldValue(0, maximum)) {
      error = "ERROR: " + rs.LastException().m_strError + " Details: Query " + select;
      shared::Error(error);
      return false;
    }
    // The recordset is done with before the INSERT goes out on the same connection.
    rs.Close();
    id = (maximum.empty() ? 0 : std::stoi(maximum)) + step;
    // The barcode is derived from the number, so it has to be rebuilt in each round together with
    // id.
    barcode = panelry::Common::BuildBarcode(customerId, id, "7");
    // designId is placed in the statement as it comes, without quotes, so it must be the text of a
    // number; empty text is stored as NULL. The name needs no quotes here because TickDelimString
    // supplies them.
    const std::string insert = shared::FormatSQL(
        "INSERT INTO &1.tblPlateSet (NumericID,CustomerID,Name,Barcode,Quality,PlateSetType,DesignID) values(" +
            Str(id) + ",'" + Doubled(customerId) + "', " + shared::TickDelimString(name) + ", '" + Doubled(barcode) +
            "', " + Str(quality) + ", " + Str(type) + ", " + (designId.empty() ? std::string("NULL") : designId) + ")",
        kProductionDatabase);
    if (db.ExecuteSQL(insert)) return true;
    // Only a key conflict is worth another round, since a fresh maximum can cure it. Other errors
    // end the loop at once with the failing statement in the message.
    if (!IsKeyConflict(db)) {
      error = Failure("ERROR: Unable to INSERT a new Plate Set into the tblPlateSet table - Details: Query was - ",
                      insert, db);
      return false;
    }
  }
  error = "ERROR: Unable to INSERT a new Plate Set into the tblPlateSet table - Details: no free id after " +
          Str(kInsertTries) + " tries";
  return false;
}

// Overwrites all five editable columns, so a caller that means to change one must pass the present
// values of the others. The row is found by number and customer together, because numbers are
// counted per customer and the same number can occur under several.
bool UpdatePlateSet(shared::CDatabase& db, const std::string& name, int quality, const std::string& notes, int designId,
                    int type, int id, const std::string& customerId, std::string& error) {
  const std::string sql =
      shared::FormatSQL("UPDATE &1.tblPlateSet set Name = " + shared::TickDelimString(name) +
                            ", Quality = " + Str(quality) + ", Notes = " + shared::TickDelimString(notes) +
                            ", DesignID = " + Str(designId) + ", PlateSetType = " + Str(type) +
                            " WHERE NumericID = " + Str(id) + " AND CustomerID = '" + Doubled(customerId) + "'",
                        kProductionDatabase);
  return Run(db, sql, "ERROR: Unable to UPDATE this Plate Set entry in the tblPlateSet table - Details: Query was - ",
             error);
}

bool UpdatePlateSetQuality(shared::CDatabase& db, const std::string& customerId, int id, int quality,
                           std::string& error) {
  const std::string sql =
      shared::FormatSQL("UPDATE &1.tblPlateSet SET Quality = " + Str(quality) + " WHERE NumericID = " + Str(id) +
                            " AND CustomerID = '" + Doubled(customerId) + "' ",
                        kProductionDatabase);
  return Run(db, sql, "ERROR: Unable to UPDATE this Plate Set entry in the tblPlateSet table - Details: Query was - ",
             error);
}

// The privilege is checked before a connection is opened, so a refused call never reaches the
// database.
bool DeletePlateSet(int id) {
  if (!HoldsBrontelPrivilege()) {
    shared::Warning("ERROR: You do not have the privilege to delete Plate Sets.");
    return false;
  }
  const std::string customer = Doubled(CustomerID());
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) {
    shared::Warning("ERROR: Unable to Open Database using ConnectString '" + ShownConnectString() + "' ");
    return false;
  }
  // The plate rows go first and the set row second, so that no plate row is left pointing at a set
  // that is gone. The transaction makes both deletions stand or fall together.
  const std::string plates = shared::FormatSQL(
      "DELETE FROM &1.tblPlateSetPlates WHERE PlateSetID = " + Str(id) + " AND CustomerID ='" + customer + "'",
      kProductionDatabase);
  const std::string set = shared::FormatSQL(
      "DELETE FROM &1.tblPlateSet WHERE NumericID = " + Str(id) + " AND CustomerID = '" + customer + "'",
      kProductionDatabase);
  std::string error;
  // If the transaction cannot be started, ok is false and both deletions are skipped, so neither
  // can run outside a transaction.
  bool ok = db.BeginTrans();
  if (ok && !db.ExecuteSQL(plates)) {
    error = Failure("ERROR: Unable to DELETE Plate Set Plates from the tblPlateSetPlates table - Details: Query was - ",
                    plates, db);
    ok = false;
  } else if (ok && !db.ExecuteSQL(set)) {
    error = Failure("ERROR: Unable to DELETE Plate Set from the tblPlateSet table - Details: Query was - ", set, db);
    ok = false;
  }
  if (ok) ok = db.CommitTrans();
  if (!ok) {
    db.Rollback();
    // error is filled only when one of the two deletions fails. After a failed begin or commit it
    // is empty, and the connection's own message is shown instead.
    shared::Warning(error.empty() ? "ERROR: " + db.LastException().m_strError : error);
  }
  return ok;
}

// Replaces the plates position by position, deleting the old row before inserting the new one.
// Positions that are not in the map keep their rows: a map holding only index 3 leaves 1 and 2 as
// they were. An empty map succeeds without a statement. A failure halfway leaves the earlier
// positions already replaced, so the caller must roll back. The qualityName of a plate is not
// stored here; UpdatePlateQuality_Db writes the quality.
bool UpdatePlateSetPlates_Db(shared::CDatabase& db, int setId, const std::string& customerId,
                             const PlateSetPlateMap& plates, std::string& error) {
  const std::string customer = Doubled(customerId);
  for (const auto& [index, plate] : plates) {
    const std::string del = shared::FormatSQL("DELETE FROM &1.tblPlateSetPlates WHERE PlateSetID = " + Str(setId) +
                                                  " AND CustomerID = '" + customer + "' AND PlateIndex = " + Str(index),
                                              kProductionDatabase);
    if (!Run(db, del,
             "ERROR: UpdatePlateSetPlates_Db(): Unable to DELETE old Plate from tblPlateSetPlates  - Details: Query "
             "was - ",
             error))
      return false;
    const std::string insert = shared::FormatSQL(
        "INSERT INTO &1.tblPlateSetPlates(CustomerID, PlateSetID, PlateIndex, PlateID, Barcode ) VALUES ('" + customer +
            "', " + Str(setId) + ", " + Str(index) + ", " + Str(plate.plateId) + ", '" + Doubled(plate.barcode) + "') ",
        kProductionDatabase);
    if (!Run(db, insert,
             "ERROR: UpdatePlateSetPlates_Db(): Unable to INSERT a new Plate into tblPlateSetPlates  - Details: Query "
             "was - ",
             error))
      return false;
  }
  return true;
}

bool CopyPassedPlates(shared::CDatabase& db, const std::string& customerId, int sourceId, int destinationId,
                      std::string& error) {
  // One INSERT from a SELECT does the copying, joined to the production entries so that only
  // plates of quality 2 come along. PlateIndex is taken over unchanged, so a plate that has not
  // passed leaves a gap at its position in the destination.
  const std::string sql = shared::FormatSQL(
      "INSERT INTO &1.tblPlateSetPlates (PlateSetID, CustomerID, PlateIndex, PlateID, Barcode ) SELECT " +
          Str(destinationId) +
          ", PS2.CustomerID, PS2.PlateIndex, PS2.PlateID,PS2.Barcode FROM &1.tblPlateSetPlates PS2, "
          "&1.tblPlateProdInfo PlateProdInfo WHERE PlateProdInfo.NumericID = PS2.PlateID AND PlateProdInfo.CustomerID "
          "= PS2.CustomerID AND PlateProdInfo.Quality = " +
          Str(kPlatePassed) + " AND PS2.PlateSetID = " + Str(sourceId) + " AND PS2.CustomerID = '" +
          Doubled(customerId) + "' ",
      kProductionDatabase);
  if (!Run(db, sql, "ERROR: Unable to Create PlateSetPlates from the Old Plate Set  - Details: Query was - ", error))
    return false;
  // Comes after the copy, so a failed copy returns before the source is marked. Both changes rely
  // on the caller's transaction to stay together.
  return UpdatePlateSetQuality(db, customerId, sourceId, kSetUnavailable, error);
}

bool UpdatePlateQuality_Db(shared::CDatabase& db, const std::string& customerId, int plateId, int quality,
                           std::string& error) {
  const std::string sql =
      shared::FormatSQL("UPDATE &1.tblPlateProdInfo SET Quality = " + Str(quality) +
                            " WHERE NumericID = " + Str(plateId) + " AND CustomerID = '" + Doubled(customerId) + "'",
                        kProductionDatabase);
  return Run(db, sql, "ERROR: Unable to UPDATE PlateProdInfo with the Quality value  - Details: Query was - ", error);
}

bool InsertPlateSetRelation(shared::CDatabase& db, const std::string& customerId, int sourceId, int destinationId,
                            std::string& error) {
  const std::string sql = shared::FormatSQL(
      "INSERT INTO &1.tblPlateSetRelation (CustomerID, SourceId, DestinationId) "
      "VALUES('" +
          Doubled(customerId) + "'," + Str(sourceId) + "," + Str(destinationId) + ")",
      kProductionDatabase);
  return Run(
      db, sql,
      "ERROR: Unable to INSERT a new Plate Set Relation into the tblPlateSetRelation table - Details: Query was - ",
      error);
}

// Counts one use of the whole set. With plates at NULL, 1 and 2 the first update makes them 1, 2
// and 3, and the set then gets 3. The order matters: the set's count is read back from the plates,
// so swapping the updates would store the largest count from before this use.
bool IncrementPlateSetUsage(shared::CDatabase& db, int setId, const std::string& customerId, std::string& error) {
  const std::string customer = Doubled(customerId);
  const std::string what =
      "ERROR: Unable to UPDATE UsageCount of the Plate Set and its Plates table - Details: Query "
      "was - ";
  const char* isNull = shared::gbOracle.load() ? "NVL" : "IsNull";
  // The two updates name their tables without a database, so the connection must be switched to
  // the production database first. It stays switched afterwards, which matters to later statements
  // on db that leave out the database name.
  const std::string use = std::string("USE ") + kProductionDatabase;
  const std::string plates =
      std::string("UPDATE tblPlateProdInfo SET UsageCount = ") + isNull +
      "(PlateProdInfo.UsageCount,0) + 1 FROM tblPlateProdInfo PlateProdInfo INNER JOIN tblPlateSetPlates "
      "PlateSetPlates ON PlateProdInfo.NumericID = PlateSetPlates.PlateID AND PlateProdInfo.CustomerID = "
      "PlateSetPlates.CustomerID INNER JOIN tblPlateSet PlateSet ON PlateSetPlates.PlateSetID = PlateSet.NumericID "
      "AND PlateSetPlates.CustomerID = PlateSet.CustomerID WHERE PlateSet.CustomerID = '" +
      customer + "' AND PlateSet.NumericID = " + Str(setId) + " ";
  const std::string set =
      "UPDATE tblPlateSet SET UsageCount = (\tSELECT Max(PlateProdInfo.UsageCount) \tFROM  tblPlateSetPlates "
      "PlateSetPlates LEFT OUTER JOIN tblPlateProdInfo PlateProdInfo ON PlateProdInfo.NumericId = "
      "PlateSetPlates.PlateID AND PlateProdInfo.CustomerID = PlateSetPlates.CustomerID \tWHERE "
      "PlateSetPlates.CustomerID = '" +
      customer + "' AND PlateSetPlates.PlateSetID = " + Str(setId) + ") WHERE CustomerID = '" + customer +
      "' AND NumericId = " + Str(setId) + " ";
  return Run(db, use, what, error) && Run(db, plates, what, error) && Run(db, set, what, error);
}

namespace {

// Runs a single statement on a fresh connection and shows its own error box. It stands outside any
// transaction the caller holds on another connection, so rolling that one back does not undo it.
bool RunOnOwnConnection(const std::string& sql) {
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) {
    shared::Error("Unable to a Connection to the Database - Check the ConnectString - " + ShownConnectString());
    return false;
  }
  if (db.ExecuteSQL(sql)) return true;
  shared::Error("ERROR: " + db.LastException().m_strError + " Details: Query " + sql);
  return false;
}

// The first column of the first row as a number; found is false without a
// row or for NULL. False after an error box when the query fails.
bool QueryNumbers(shared::CDatabase& db, const std::string& sql, std::vector<std::string>& values) {
  // Reads all columns of the first row as text, one entry per column, and ignores further rows.
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    shared::Error("ERROR: Unable to Open Recordset using Query " + sql);
    return false;
  }
  values.clear();
  // No row is not an error: the result is true with values left empty, so callers check the size
  // before they index.
  if (rs.IsEOF()) return true;
  for (short i = 0; i < rs.GetODBCFieldCount(); ++i) {
    std::string v;
    if (!rs.GetFieldValue(i, v)) {
      shared::Error("ERROR: " + rs.LastException().m_strError + " Details: Query " + sql);
      return false;
    }
    values.push_back(v);
  }
  return true;
}

}  // namespace

bool RecordFailedPlate(int plateId, int setId) {
  return RunOnOwnConnection(
      shared::FormatSQL("INSERT INTO &1.tblFailedPlates (NumericID, CustomerID, PlateSetID, FailedDate) VALUES (" +
                            Str(plateId) + ", '" + Doubled(CustomerID()) + "', " + Str(setId) + ", GetDate()) ",
                        kProductionDatabase));
}

// The condition names the plate and the customer but no set, so the entries of this plate go for
// every set it was recorded under.
bool ClearFailedPlate(int plateId) {
  return RunOnOwnConnection(shared::FormatSQL("DELETE FROM &1.tblFailedPlates WHERE NumericID = " + Str(plateId) +
                                                  " AND CustomerID = '" + Doubled(CustomerID()) + "' ",
                                              kProductionDatabase));
}

// Looks at the plates that the parent sets hold at the same position and compares their summed
// quality with count times quality. For quality 2, two parents at 2 give 4 against 4 and the
// answer is true; one at 2 and one still at 0 give 2 against 4 and it is false. A failed query
// also answers false, after an error box.
bool ParentPlatesHaveQuality(int setId, int plateIndex, int quality) {
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) {
    shared::Error("Unable to a Connection to the Database - Check the ConnectString - " + ShownConnectString());
    return false;
  }
  const std::string sql = shared::FormatSQL(
      "SELECT COUNT(PSR.SourceID), SUM(PlateProdInfo.Quality) FROM &1.tblPlateSetRelation PSR, &1.tblPlateSetPlates "
      "PSP, &1.tblPlateProdInfo PlateProdInfo WHERE DestinationID = " +
          Str(setId) + " and PSR.CustomerID = '" + Doubled(CustomerID()) +
          "' AND PSP.CustomerID = PSR.CustomerID AND PSP.PlateSetId = PSR.SourceID AND PlateProdInfo.CustomerID = "
          "PSP.CustomerID AND PlateProdInfo.NumericID = PSP.PlateID AND PlateIndex = " +
          Str(plateIndex) + " ",
      kProductionDatabase);
  std::vector<std::string> v;
  if (!QueryNumbers(db, sql, v) || v.size() < 2) return false;
  const long count = v[0].empty() ? 0 : std::stol(v[0]);
  const long sum = v[1].empty() ? 0 : std::stol(v[1]);
  // Without parent plates both figures are 0 and would match, so the count is tested first and
  // such a set answers false.
  return count != 0 && sum == count * quality;
}

bool IsFirstPlateSetOfDesign(int setId, int designId) {
  // 0 means that the set has no design, so there is nothing to be first of and no connection is
  // opened.
  if (designId == 0) return false;
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) {
    shared::Warning("ERROR: Unable to Open Database using ConnectString '" + ShownConnectString() + "' ");
    return false;
  }
  const std::string sql = shared::FormatSQL(
      "SELECT min(NumericID) FROM &1.tblPlateSet PlateSet WHERE PlateSet.DesignID = " + Str(designId) +
          " AND PlateSet.CustomerID = '" + Doubled(CustomerID()) +
          "' AND PlateSet.PlateSetType != " + Str(kSetUnavailable) + " ",
      kProductionDatabase);
  std::vector<std::string> v;
  if (!QueryNumbers(db, sql, v)) return false;
  // min() over no rows is NULL and arrives as empty text; a design without matching sets therefore
  // makes this one the first.
  return v.empty() || v[0].empty() || std::stoi(v[0]) == setId;
}

// Folds the groups in the order given, so the sorting done by the query is part of the contract.
// Take a design with 8 ordinary positions and 2 of class 1, the controls. All ten passed goes from
// -1 to 3 to 4, validated. Ordinary ones passed and controls pending stays at 3. No plates at all
// gives 1, open. Three ordinary positions empty and five passed goes from open to 2, incomplete.
int PlateSetQualityFromRows(const std::vector<QualityRow>& rows, int designPlateCount, int currentQuality) {
  int g = -1;
  int total = 0;
  bool control = false;
  for (const QualityRow& row : rows) {
    total += row.count;
    if (row.count == 0) continue;
    const bool isControl = row.plateClass == 1;
    switch (row.quality) {
      case kPlatePending:
        // A pending or failed control does not spoil the set; it only sets the flag that holds the
        // result at validated without controls. The same state in any other class decides the
        // result.
        if (isControl)
          control = true;
        else
          g = kSetIncomplete;
        break;
      case kPlateFailed:
        if (isControl)
          control = true;
        else
          g = kSetFailed;
        break;
      // Here controls are treated like the rest: one depreciated plate marks the set, and passed
      // groups that follow do not lift it.
      case kPlateDepreciated:
        g = kSetDepreciated;
        break;
      case kPlatePassed:
        if (g == kSetDepreciated) break;
        // The first passed group gives validated without controls and the next one lifts it to
        // validated. After an open group, passed plates mean that the set is only partly filled.
        g = g == kSetValidatedNoControls ? kSetValidated : g == kSetOpen ? kSetIncomplete : kSetValidatedNoControls;
        break;
      default:  // no plate at the position
        if (g == -1) {
          control = control || isControl;
          g = isControl ? kSetIncomplete : kSetOpen;
        } else if (g != kSetOpen) {
          if (isControl)
            control = true;
          else
            g = kSetIncomplete;
        }
        break;
    }
    // Neither state can be improved by later groups, so the loop stops. Within a class pending
    // sorts before failed, so ordinary plates of both kinds give incomplete.
    if (g == kSetIncomplete || g == kSetFailed) {
      total = designPlateCount;
      break;
    }
  }
  // A flagged control holds the set below validated. The other branch serves designs whose
  // positions form a single group: 10 ordinary plates, all passed, reach only 3 in the loop and
  // become 4 here because all 10 positions are accounted for.
  if (control && g == kSetValidated)
    g = kSetValidatedNoControls;
  else if (g == kSetValidatedNoControls && total == designPlateCount && !control)
    g = kSetValidated;
  // Active cannot be derived from plates, so it is kept when the plates still earn validated; any
  // other result replaces it.
  if (g == kSetValidated && currentQuality == kSetActive) g = kSetActive;
  return g;
}

bool ComputePlateSetQuality(shared::CDatabase& db, const std::string& customerDatabase, const std::string& customerId,
                            int setId, int designId, int designPlateCount, int currentQuality, int& quality,
                            std::string& error) {
  if (!db.IsOpen()) {
    error = kNotOpen;
    return false;
  }
  const std::string isNull = shared::gbOracle.load() ? "NVL" : "IsNull";
  std::string list;
  // Starts from the design's positions and joins the plates outward, so an empty position still
  // yields a row, with quality -1. The customer and set conditions stand in the join for that
  // reason; in the WHERE clause they would drop the empty positions. A plate whose stored quality
  // is NULL reads as -1 too and so counts as no plate.
  const std::string sql = shared::FormatSQL(
      "SELECT " + isNull + "(PlateProdInfo.Quality," + Str(-1) + "), " + isNull +
          "(DesignPlate.Class,0) as Class, COUNT(DesignDtls.PlateIndex) as CountPlates FROM &2.tblKIVDesignDtls "
          "DesignDtls LEFT OUTER JOIN &2.tblKIVDesignPlate DesignPlate ON DesignPlate.NumericID = DesignDtls.GDPlateID "
          "LEFT OUTER JOIN &1.tblPlateSetPlates PlateSetPlates ON PlateSetPlates.PlateIndex = DesignDtls.PlateIndex "
          "AND PlateSetPlates.CustomerID = '" +
          Doubled(customerId) + "' AND PlateSetPlates.PlateSetID = " + Str(setId) +
          " LEFT OUTER JOIN &1.tblPlateProdInfo PlateProdInfo ON (PlateProdInfo.CustomerID = "
          "PlateSetPlates.CustomerID AND PlateProdInfo.NumericID = PlateSetPlates.PlateID) WHERE DesignDtls.DesignID "
          "= " +
          Str(designId) +
          " GROUP BY DesignPlate.Class, PlateProdInfo.Quality ORDER BY DesignPlate.Class ASC, PlateProdInfo.Quality "
          "ASC",
      ProductionAndCustomer(customerDatabase, list));
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    error = "ERROR: Unable to Open Recordset using Query " + sql;
    return false;
  }
  std::vector<QualityRow> rows;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::string v[3];
    for (short i = 0; i < 3; ++i) {
      if (!rs.GetFieldValue(i, v[i])) {
        error = "ERROR: " + rs.LastException().m_strError + " Details: Query " + sql;
        return false;
      }
    }
    rows.push_back(
        {v[0].empty() ? -1 : std::stoi(v[0]), v[1].empty() ? 0 : std::stoi(v[1]), v[2].empty() ? 0 : std::stoi(v[2])});
  }
  // Reading can also end on an error, and the groups gathered so far would then give a wrong
  // quality, so the recordset's exception is checked before they are used.
  if (!rs.LastException().m_strError.empty()) {
    error = "ERROR: " + rs.LastException().m_strError + " Details: Query " + sql;
    return false;
  }
  quality = PlateSetQualityFromRows(rows, designPlateCount, currentQuality);
  return true;
}

}  // namespace receiving
