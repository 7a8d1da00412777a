// Pooling and de-pooling. The system's SQL Server texts are kept; the
// stand-in binds each UPDATE/DELETE target to its own FROM instance, so only
// the current customer's rows change (a plain PostgreSQL reading would join
// a second copy of the target and touch every customer's rows).

#include "receiving/receiving/Pooling.h"

#include "dialogs/Panelry.h"
#include "platform/core/MessageBox.h"
#include "receiving/receiving/Connections.h"
#include "receiving/receiving/Hybridization.h"

namespace receiving {

namespace {

// Fills pooled plate sets from their parent sets, writes the parent links and qualities, and
// creates de-pooled sets. BuildPooledPlates changes positions in memory, asking ParentPositionInfo
// once per design position, while SaveParentRelations stores the links on a connection and
// transaction that its caller owns. FailParentPlates and DePoolPlateSets open their own connection
// and wrap their writes in one transaction each. ParentPositionInfo and SaveParentRelations hand
// failures back as text in error; the functions that take a FillContext show the message
// themselves.
std::string Str(int value) {
  return std::to_string(value);
}

// Makes the bracketed list for an SQL IN test: parents 12 and 15 give "(12,15)". No parents give
// "()", which SQL does not accept after IN, so a caller needs at least one.
std::string ParentList(const std::vector<int>& parents) {
  std::string list = "(";
  for (size_t i = 0; i < parents.size(); ++i) list += (i ? "," : "") + Str(parents[i]);
  return list + ")";
}

// On failure the error text is built from what, the whole statement and the database's own
// description, in that order. Nothing is rolled back here; that stays with whoever began the
// transaction.
bool Run(shared::CDatabase& db, const std::string& sql, const std::string& what, std::string& error) {
  if (db.ExecuteSQL(sql)) return true;
  error = what + sql + " Error Description: " + db.LastException().m_strError;
  return false;
}

std::string OpenFailure() {
  return "ERROR: Unable to Open Database using ConnectString '" + ShownConnectString() + "' ";
}

}  // namespace

// Lets the query do the ranking: the rows come back sorted with the highest display order first,
// and the first row alone is read. parentList goes into the SQL as it is, so it must already be
// bracketed, as ParentList makes it.
bool ParentPositionInfo(shared::CDatabase& db, const std::string& customerDatabase, const std::string& customerId,
                        const std::string& parentList, int plateIndex, int& wells, int& state, int& stateGroup,
                        std::string& error) {
  // Cleared before anything can fail, so each early return, and a position without a parent plate,
  // leaves zeros and not the values of the position asked before.
  wells = state = stateGroup = 0;
  // The outer joins keep a plate whose state or group has no row in the ordering tables; inner
  // joins would drop it and the position would look empty. The two database names joined by a
  // comma at the end fill &1 and &2 in that order.
  const std::string sql = shared::FormatSQL(
      "SELECT Plate.NumWells,PlateProdInfo.CurState, PlateProdInfo.CurGroupId  FROM &1.tblPlateSetPlates "
      "PlateSetPlates INNER JOIN &2.tblPlate Plate ON Plate.Numericid = PlateSetPlates.PlateID  INNER JOIN "
      "&1.tblPlateProdInfo PlateProdInfo ON PlateProdInfo.Numericid = PlateSetPlates.PlateID AND "
      "PlateProdInfo.CustomerID = PlateSetPlates.CustomerID LEFT OUTER JOIN &1.tblStates States  ON States.StateID = "
      "PlateProdInfo.CurState AND States.Type = 1 LEFT OUTER JOIN &1.tblStateGroup StateGroup ON StateGroup.StateID "
      "= PlateProdInfo.CurState AND StateGroup.GroupID = PlateProdInfo.CurGroupID WHERE PlateSetPlates.CustomerID = "
      "'" +
          Doubled(customerId) + "' AND PlateSetPlates.PlateSetID in " + parentList +
          " AND PlateSetPlates.PlateIndex = " + Str(plateIndex) +
          " ORDER BY States.DisplayOrder DESC, StateGroup.DisplayOrder DESC ",
      std::string(kProductionDatabase) + "," + customerDatabase);
  if (!db.IsOpen()) {
    error = "ERROR: DB is Not Open";
    return false;
  }
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    error = "ERROR: Unable to Open Recordset using Query " + sql;
    return false;
  }
  // No row is a valid answer, not a failure: the parents have no plate at this position and the
  // zeros stand.
  if (rs.IsEOF()) return true;
  std::string values[3];
  for (short i = 0; i < 3; ++i) {
    if (!rs.GetFieldValue(i, values[i])) {
      error = "ERROR: " + rs.LastException().m_strError + " Details: Query " + sql;
      return false;
    }
  }
  // An empty field counts as 0, since std::stoi throws on an empty string. Fields "384", "5" and
  // "" give 384 wells, state 5 and group 0.
  wells = values[0].empty() ? 0 : std::stoi(values[0]);
  state = values[1].empty() ? 0 : std::stoi(values[1]);
  stateGroup = values[2].empty() ? 0 : std::stoi(values[2]);
  return true;
}

// Changes positions in place, one query per position. If position 5 fails, positions 1 to 4 are
// already rewritten, so after false the caller must not take the vector as unchanged.
bool BuildPooledPlates(const FillContext& context, const std::vector<int>& parents, PlatePositions& positions) {
  panelry::CProgressDlg progress(context.designPlateCount, context.window);
  progress.SetCaption("Creating Pooled Plates...");
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) {
    progress.Close();
    shared::Warning(OpenFailure(), context.title.c_str());
    return false;
  }
  const std::string list = ParentList(parents);
  // Bounded by the design's plate count and by the vector's size, whichever is smaller. Positions
  // beyond the design count are left as they were.
  for (int index = 1; index <= context.designPlateCount && index <= static_cast<int>(positions.size()); ++index) {
    progress.SetMessage("Processing Parent(s) Plate: " + Str(index) + " of " + Str(context.designPlateCount));
    int wells = 0, state = 0, group = 0;
    std::string error;
    if (!ParentPositionInfo(db, context.customerDatabase, context.customerId, list, index, wells, state, group,
                            error)) {
      db.Close();
      progress.Close();
      shared::Error(error, context.title.c_str());
      return false;
    }
    // Plate indexes in the database start at 1 and the vector at 0, so index 1 fills positions[0].
    // Everything that names a plate is emptied, because the pooled plate does not exist yet;
    // wells, state and group come from the parents.
    PlatePosition& p = positions[static_cast<size_t>(index - 1)];
    p.shipBarcode.clear();
    p.barcode.clear();
    p.quality.clear();
    p.name.clear();
    p.plateType = 0;
    p.recvDate.clear();
    p.recvState = 0;
    p.plateId = 0;
    p.usage.clear();
    p.wells = wells;
    p.retrieved = "0";
    p.stateCode = state;
    p.stateGroup = group;
    progress.Advance(1);
  }
  progress.Close();
  return true;
}

// Deletes all relations leading to the set before inserting the given ones, so saving twice does
// not double them. Parents dropped from the list lose their link, but their quality is not changed
// here. It neither begins nor commits a transaction; after false, earlier statements may have run
// and the caller has to roll back.
bool SaveParentRelations(shared::CDatabase& db, const std::string& customerId, int setId,
                         const std::vector<int>& parents, std::string& error) {
  const std::string what =
      "ERROR: Unable to INSERT the Plate Set into the tblPlateSetRelation table - Details: Query was - ";
  const std::string customer = Doubled(customerId);
  if (!Run(db,
           shared::FormatSQL("DELETE FROM &1.tblPlateSetRelation WHERE CustomerID = '" + customer +
                                 "' AND DestinationID = " + Str(setId),
                             kProductionDatabase),
           what, error))
    return false;
  for (int parent : parents) {
    if (!InsertPlateSetRelation(db, customerId, parent, setId, error)) return false;
    // Reaches the parent's plates through its plate set rows and marks them all depreciated,
    // whatever their position. The customer is matched as well as the plate id in the join.
    const std::string plates = shared::FormatSQL(
        "UPDATE &1.tblPlateProdInfo set Quality = " + Str(kPlateDepreciated) +
            " FROM &1.tblPlateProdInfo PlateProdInfo, \t  &1.tblPlateSetPlates PlateSetPlates WHERE "
            "PlateSetPlates.PlateSetID = " +
            Str(parent) + " AND PlateSetPlates.CustomerID = '" + customer +
            "' AND PlateProdInfo.CustomerID = PlateSetPlates.CustomerID AND PlateProdInfo.NumericID = "
            "PlateSetPlates.PlateID ",
        kProductionDatabase);
    if (!Run(db, plates, what, error)) return false;
    if (!UpdatePlateSetQuality(db, customerId, parent, kSetDepreciated, error)) return false;
  }
  return true;
}

// The given quality goes to the plates at plateIndex alone, but kPlateFailed also touches every
// plate and the set record of each parent. With parents 12 and 15 and index 3, two plates at
// position 3 change quality, while the failed list receives the plates of all positions of both
// sets.
bool FailParentPlates(const FillContext& context, int plateIndex, int quality) {
  const char* title = context.title.c_str();
  if (shared::YesNo("Warning: This operation will fail the Parent Plates. (Y/N). \nNote: Later, you will have to Auto "
                    "Generate Plates or Manual Load to generate new Plates ",
                    title) == platform::IDNO)
    return false;
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) {
    shared::Error("Unable to a Connection to the Database - Check the ConnectString - " + ShownConnectString(), title);
    return false;
  }
  const std::string customer = Doubled(context.customerId);
  const std::string set = Str(context.setId);
  // Shared by the first three statements, so each of them must name its tables PSR and PSP. It
  // leads from this set as destination to its source sets and on to their plates, without limiting
  // the position.
  const std::string parents = " WHERE DestinationID = " + set + " and PSR.CustomerID = '" + customer +
                              "' AND PSP.CustomerID = PSR.CustomerID AND PSP.PlateSetID = PSR.SourceID ";
  std::vector<std::string> statements = {
      "UPDATE &1.tblPlateProdInfo SET Quality = " + Str(quality) +
      " FROM &1.tblPlateSetRelation PSR, &1.tblPlateSetPlates PSP, &1.tblPlateProdInfo PlateProdInfo" + parents +
      "AND PlateProdInfo.CustomerID = PSP.CustomerID AND PlateProdInfo.NumericID = PSP.PlateID AND PlateIndex = " +
      Str(plateIndex) + " "};
  if (quality == kPlateFailed) {
    // Removes older entries of these plates before the insert below, so a plate failed a second
    // time is listed once, with the new date. The order of the two statements matters.
    statements.push_back(
        "DELETE &1.tblFailedPlates FROM &1.tblPlateSetRelation PSR, &1.tblPlateSetPlates PSP, "
        "&1.tblFailedPlates FP" +
        parents + "AND FP.NumericID = PSP.PlateID AND FP.CustomerID = PSP.CustomerID ");
    statements.push_back(
        "INSERT INTO &1.tblFailedPlates (NumericID, CustomerID, PlateSetID, FailedDate) SELECT PSP.PlateID, "
        "PSP.CustomerID, PSP.PlateSetID, GetDate() FROM &1.tblPlateSetRelation PSR, &1.tblPlateSetPlates PSP" +
        parents);
    // Works on set records, not plates, so it joins the relation to tblPlateSet directly and
    // cannot use the shared condition, which needs PSP.
    statements.push_back("UPDATE &1.tblPlateSet SET Quality = " + Str(kSetIncomplete) +
                         " FROM &1.tblPlateSetRelation PSR, &1.tblPlateSet PS WHERE DestinationID = " + set +
                         " and PSR.CustomerID = '" + customer +
                         "' AND PS.CustomerID = PSR.CustomerID AND PS.NumericId = PSR.SourceID ");
  }
  // All of it or none: a failure part-way would leave the parents half failed.
  db.BeginTrans();
  for (const std::string& text : statements) {
    const std::string sql = shared::FormatSQL(text, kProductionDatabase);
    if (!db.ExecuteSQL(sql)) {
      // The message is put together before the rollback, so that it carries the error of the
      // failed statement and not whatever the rollback leaves behind.
      const std::string message = "ERROR: Unable to Fail the Parent Plates  Query was - " + sql +
                                  " Error Description: " + db.LastException().m_strError;
      db.Rollback();
      shared::Warning(message, title);
      return false;
    }
  }
  if (!db.CommitTrans()) {
    db.Rollback();
    shared::Warning("ERROR: Unable to Fail the Parent Plates  Error Description: " + db.LastException().m_strError,
                    title);
    return false;
  }
  return true;
}

// Each round inserts a set, links it to the pooled set, raises the pooled set's usage and
// generates the plates. A failure in any round rolls back the sets of the earlier rounds too. A
// count of 0 or less returns false without a question or a message.
bool DePoolPlateSets(const FillContext& pooled, const std::string& pooledBarcode, int count,
                     const PlatePositions& positions, int& lastId) {
  const char* title = pooled.title.c_str();
  if (count <= 0) return false;
  if (shared::YesNo("Are you sure you want to create " + Str(count) +
                        " new De-Pooled Plate Set(s) from the Plate Set " + pooledBarcode + " ?",
                    title) == platform::IDNO)
    return false;
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) {
    shared::Warning(OpenFailure(), title);
    return false;
  }
  db.BeginTrans();
  std::string barcodes, plates, error;
  int id = 0;
  for (int n = 0; n < count; ++n) {
    std::string barcode;
    if (!InsertPlateSet(db, pooled.customerId, 1, id, barcode, kStandardPlateSet, kSetNew, "NULL", "", error)) {
      db.Rollback();
      shared::Error("Failed to Create De-Pooled Plate Sets : " + error, title);
      return false;
    }
    // The usage is raised once per new set, so creating three sets raises it three times. The &&
    // skips the usage step when the relation could not be inserted.
    bool ok = InsertPlateSetRelation(db, pooled.customerId, pooled.setId, id, error) &&
              IncrementPlateSetUsage(db, pooled.setId, pooled.customerId, error);
    if (ok) {
      barcodes += barcode + "\n";
      // Every de-pooled set descends from the pooled set's own plates, not
      // from the set made before it.
      PlatePositions rows = positions;
      // Customer, design and title stay those of the pooled set; the copy takes the new set's id
      // and type, so the caller's context still names the pooled set afterwards.
      FillContext context = pooled;
      context.setId = id;
      context.setType = kDePooledPlateSet;
      int made = 0;
      ok = GeneratePlates(db, context, "", "", kDePooledPlateSet, id, true, rows, made, error) == 1;
      // A plate id that differs from the original position shows that a new plate was made there:
      // 40 before and 91 after adds that row's barcode. This runs before ok is tested, so plates
      // made by a round that failed halfway are named too, and plates collects them over all
      // rounds.
      for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r].plateId != positions[r].plateId) plates += " " + rows[r].barcode;
    }
    if (!ok) {
      db.Rollback();
      // The production plates are committed on their own connection; the
      // user learns which of them outlive the roll-back.
      if (!plates.empty()) error += "\nProduction plates already created and kept:" + plates;
      shared::Warning(error, title);
      return false;
    }
  }
  if (!db.CommitTrans()) {
    db.Rollback();
    shared::Warning("ERROR: " + db.LastException().m_strError, title);
    return false;
  }
  // Told once all the sets are stored.
  shared::Info("Successfully Created " + Str(count) + " De-Pooled Plate Set(s) with barcode(s):\n" + barcodes, title);
  // Set after the commit, so on every false return the caller's lastId keeps its old value.
  lastId = id;
  return true;
}

}  // namespace receiving
