/*
 * Keeps batches of plates in the customer's database in step with their plate sets and tracking
 * rows in the production database. CBatchRecord creates, loads, edits, copies and deletes a batch;
 * CArrayerParameters::Save can give it a type and plates from a plate set; CBatchOrder stores an
 * order and then moves the tracking row. Table changes that belong together share one transaction,
 * while attributes go through the global connection, held by a GlobalConnectionUse object, outside
 * those transactions. CreateNewBatch must come before the copy calls, which write to the new id. A
 * nonzero "Plate Set" attribute makes ControlsToDatabase leave the batch's plates alone.
 */
#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/batches/Batches.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "platform/core/WaitCursor.h"
#include "processing/Processing.h"

namespace panelry {
namespace {

using records::Trimmed;

// Passed both as the kind of the attribute calls and as the Type of the tracking objects, so the
// two stores must agree on this value.
constexpr int kBatchKind = 4;
// The state under which the order, arraying and design attributes are filed. Reading an attribute
// under another state would not find what was written here.
constexpr long kArrayingState = 13;
// The table with the change stamps, keyed by the batch id as text. CreateNewBatch inserts the
// stamp, Load reads it, ControlsToDatabase checks and renews it, and DeleteBatch removes it.
constexpr const char* kStats = "tblBatchStats";

// The attributes a copy of a batch takes over, in the order they are written.
constexpr const char* kArrayingAttributes[] = {
    "Tip Rows",        "Tip Cols",      "Rows of Arrays", "Cols of Arrays", "Rows Per Subarray", "Cols Per Subarray",
    "Prints Per Well", "Assigned Date", "Assigned By",    "Arraying Notes", "Num KIVs Ordered"};

// Holds only the connection's latest error, so callers take the text before they roll back or
// close the connection.
std::string DriverText(const shared::CDatabase& db) {
  return db.LastException().m_strError;
}

// The database error of a statement that failed, with the statement.
std::string QueryError(const shared::CDatabase& db, const std::string& sql) {
  return "Database Error: " + DriverText(db) + " Query was : " + sql;
}

// The customer database first ("&1."), the production database second.
std::string CustomerFirst(const std::string& databases) {
  return databases + "," + kProductionDatabase;
}
// The order of this list decides which database each marker means. With "Cust" it gives
// "KIVProduction,Cust", so "&1." is production and "&2." the customer; a statement written for
// CustomerFirst would reach the wrong tables with it.
std::string ProductionFirst(const std::string& databases) {
  return std::string(kProductionDatabase) + "," + databases;
}

// A statement on the caller's connection; false with the database error
// and the statement in error.
bool Execute(shared::CDatabase& db, const std::string& sql, std::string& error) {
  if (db.ExecuteSQL(sql)) return true;
  error = QueryError(db, sql);
  return false;
}

}  // namespace

// Builds the statement by turning the tip count into the list of plate set types that fit it. Only
// sets of the given design and customer with quality 4 or 5 are listed, in id order.
std::string PlateSetListSql(const std::string& customerId, long designId, int tips) {
  int types[5];
  if (tips == 4) {
    const int four[] = {1, 2, 3, 0, 7};
    std::copy(std::begin(four), std::end(four), types);
  } else if (tips == 16) {
    // Three types fit 16 tips; the repeated 4s only fill the array to its five entries and change
    // nothing in a chain of ORs.
    const int sixteen[] = {4, 5, 6, 4, 4};
    std::copy(std::begin(sixteen), std::end(sixteen), types);
  } else {
    // Callers must test for the empty text before they run it, since no statement exists for other
    // tip counts.
    return "";
  }
  std::string typeClause = "AND (";
  for (int i = 0; i < 5; ++i)
    typeClause += std::string(i ? " OR " : "") + "PlateSet.PlateSetType = " + std::to_string(types[i]);
  typeClause += ")";
  return "SELECT NumericID, Barcode, Name, UsageCount FROM &1.tblPlateSet PlateSet WHERE PlateSet.DesignID = " +
         std::to_string(designId) + " AND (PlateSet.Quality = 4 OR PlateSet.Quality = 5 ) AND CustomerID = " +
         shared::TickDelimString(customerId) + " " + typeClause + " ORDER BY NumericID ASC";
}

// Finds the type in three steps: it looks for the set this one was compressed from, reads the type
// stored on that set (or on this one), and creates a type if none is usable. The type is then
// stored on both sets, so a later call for either finds the same one.
long AssignPlateSetBatchType(shared::CDatabase& db, const std::string& customerId, const std::string& databases,
                             long plateSetId, long designId, long batchId, long& sourceId, std::string& error) {
  (void)batchId;
  sourceId = 0;
  error.clear();
  // Without a set or a design there is nothing to look up. The error stays empty here, which sets
  // this result apart from a database failure.
  if (plateSetId == 0 || designId == 0) return 0;
  platform::WaitCursor wait;
  const std::string customer = shared::TickDelimString(customerId);
  const std::string production = ProductionFirst(databases);
  // Only set types 4, 5 and 6 are followed to a source. For other types, or without a relation
  // row, the value stays empty and sourceId becomes 0.
  std::string sql = shared::FormatSQL(
      "SELECT PlateSetRelation.SourceID FROM &1.tblPlateSet PlateSet, &1.tblPlateSetRelation PlateSetRelation WHERE "
      "PlateSet.CustomerID = " +
          customer + " AND PlateSet.Numericid = " + std::to_string(plateSetId) +
          " AND (PlateSet.PlateSetType = 4 OR PlateSet.PlateSetType = 5 OR PlateSet.PlateSetType = 6) AND "
          "PlateSetRelation.DestinationID = PlateSet.Numericid AND PlateSetRelation.CustomerID = PlateSet.CustomerID ",
      production);
  std::string value;
  if (!QueryScalarString(db, sql, value)) {
    error = QueryError(db, sql);
    return 0;
  }
  sourceId = Number(value);
  // The source set, when there is one, decides the type; the chosen set follows it at the end.
  const long typed = sourceId != 0 ? sourceId : plateSetId;

  // The join drops an id that has no row in the production type table, so such a set counts as
  // having no type.
  sql = shared::FormatSQL(
      "SELECT PlateSet.BatchTypeID, BatchType.Name FROM &1.tblPlateSet PlateSet,&2.tblBatchType BatchType WHERE "
      "PlateSet.NumericId = " +
          std::to_string(typed) + " AND PlateSet.CustomerID = " + customer +
          " AND BatchType.NumericId = PlateSet.BatchTypeID ",
      production);
  std::vector<std::string> ids;
  if (!QueryStringColumn(db, sql, ids)) {
    error = QueryError(db, sql);
    return 0;
  }
  long typeId = ids.empty() ? 0 : Number(ids[0]);
  std::string typeName;
  // The name is read from the customer's own type table, not the production one. A type that is
  // missing or blank there is replaced by a new one below.
  if (typeId != 0) {
    const std::string nameSql =
        shared::FormatSQL("SELECT Name FROM &1.tblBatchType WHERE NumericID = " + std::to_string(typeId), databases);
    if (!QueryScalarString(db, nameSql, typeName)) {
      error = QueryError(db, nameSql);
      return 0;
    }
  }
  // Changes typeId's holder, not typeId: it captures by reference, so it writes the value typeId
  // has when it is called, including one just created.
  auto storeType = [&](long setId) {
    return Execute(
        db,
        shared::FormatSQL("UPDATE &1.tblPlateSet SET BatchTypeID = " + std::to_string(typeId) +
                              " WHERE NumericID = " + std::to_string(setId) + " AND CustomerID = " + customer + " ",
                          production),
        error);
  };
  if (typeId == 0 || Trimmed(typeName).empty()) {
    // The counter is raised before it is read. The update locks the design row until the caller's
    // transaction ends, so two saves for one design cannot take the same version. A NULL counter
    // starts at 0 and becomes 1.
    if (!Execute(db,
                 shared::FormatSQL("UPDATE &1.tblKivDesign SET MaxBatchtypeVersion = coalesce(MaxBatchtypeVersion,0) "
                                   "+ 1 WHERE NumericId = " +
                                       std::to_string(designId) + " ",
                                   databases),
                 error))
      return 0;
    const std::string design_ = std::to_string(designId);
    // Runs on the same connection as the update, so it sees the raised value before the commit.
    const std::string readVersion = shared::FormatSQL(
        "SELECT MaxBatchtypeVersion FROM &1.tblKivDesign WHERE NumericId = " + design_ + " ", databases);
    const std::string readName =
        shared::FormatSQL("SELECT Name FROM &1.tblKivDesign WHERE NumericId = " + design_ + " ", databases);
    std::string version, designName;
    if (!QueryScalarString(db, readVersion, version) || !QueryScalarString(db, readName, designName)) {
      error = QueryError(db, readName);
      return 0;
    }
    version = Trimmed(version);
    // Two digits at least: ".09", then ".10".
    const std::string name =
        Trimmed(designName).empty() ? "" : Trimmed(designName) + (Number(version) > 9 ? "." : ".0") + version;
    const int design = static_cast<int>(designId);
    // For a design named "Kit" with a NULL counter the version is 1 and the name "Kit.01"; with
    // the counter at 9 it becomes 10 and gives "Kit.10". A design without a name creates nothing
    // and ends in the error below. The new row is not part of the caller's transaction, so a
    // rollback leaves it in place.
    typeId = name.empty() ? 0 : CreateTypeRecord(databases, "NumBatchTypes", "tblBatchType", name, &design);
    if (typeId == 0) {
      error = "Unable to get the next ID for tblBatchType";
      return 0;
    }
    if (!storeType(typed)) return 0;
  }
  // The set holding the type is already served, so only a set that was compressed from another
  // needs this second write.
  if (sourceId != 0 && !storeType(plateSetId)) return 0;
  return typeId;
}

// Sets the type, empties the batch's plate list and refills it by copying rows straight from the
// plate set, without reading them into the program. The deletion comes first so that a repeated
// save does not double the plates. The caller must roll back on false, because the old plates may
// already be deleted.
bool ReplaceBatchPlates(shared::CDatabase& db, const std::string& customerId, const std::string& databases,
                        long batchId, long batchTypeId, long plateSetId, int designTips, int tips, int plateCount,
                        std::string& error) {
  error.clear();
  const std::string batch = std::to_string(batchId);
  const std::string customers = CustomerFirst(databases);
  if (!Execute(db,
               shared::FormatSQL("UPDATE &1.tblBatch SET BatchTypeID = " + std::to_string(batchTypeId) +
                                     " WHERE NumericID = " + batch + " ",
                                 databases),
               error) ||
      !Execute(db, shared::FormatSQL("DELETE FROM &1.tblBatchDtls WHERE BatchID = " + batch, databases), error))
    return false;
  // The plates are read from the production database, the second in the list, and written to the
  // customer's, the first.
  const std::string from = " FROM &2.tblPlateSetPlates WHERE PlateSetID = " + std::to_string(plateSetId) +
                           " AND CustomerID = " + shared::TickDelimString(customerId) + " ";
  // The index argument is an SQL expression, either a column calculation or a fixed number, and
  // the second argument narrows the rows that are copied.
  auto insert = [&](const std::string& index, const std::string& which) {
    return Execute(db,
                   shared::FormatSQL("INSERT INTO &1.tblBatchDtls (BatchID, PlateIndex, PlateID, Tag) SELECT " + batch +
                                         "," + index + ", PlateID,0" + from + which,
                                     customers),
                   error);
  };
  // With 8 plates, plate 1 keeps index 1, plates 5 to 8 move to 2 to 5, and plate 2 gets 8 - 2 =
  // 6. The indexes stay without gaps, and the total of 6 matches the two plates that
  // ComputeSubarrays takes off.
  if (designTips == 16 && tips == 4)
    return insert("PlateIndex", "AND PlateIndex = 1 ") && insert("PlateIndex-3", "AND PlateIndex >= 5 ") &&
           insert(std::to_string(plateCount - 2), "AND PlateIndex = 2 ");
  return insert("PlateIndex", "");
}

// Copies the rows out of the grid first, then empties it and adds them again in the new number.
// Only the first three cells survive, so a further column would be lost.
void SpreadPlateRows(hostrel::CSSDBGrid& grid, int from, int to) {
  // Both values are used as divisors below, so zero or less leaves the grid untouched.
  if (from <= 0 || to <= 0) return;
  std::vector<std::string> rows;
  for (long r = 0; r < grid.GetRows(); ++r)
    rows.push_back(grid.CellText(r, 0) + "\t" + grid.CellText(r, 1) + "\t" + grid.CellText(r, 2));
  grid.SetRedraw(false);
  grid.SetRows(0);
  // From 1 to 4 each row is added 4 / 1 = 4 times in a row; from 2 to 4 it is added twice.
  if (from < to) {
    for (const std::string& row : rows)
      for (int k = 0; k < to / from; ++k) hostrel::SSAddItem(&grid, row.c_str(), -1);
  } else {
    // From 4 to 2 the step is 2, so rows 0, 2, 4 and so on are kept. Equal values give a step of 1
    // and rebuild the same rows. The step cannot be 0 here because from is at least to.
    for (size_t r = 0; r < rows.size(); r += static_cast<size_t>(from / to))
      hostrel::SSAddItem(&grid, rows[r].c_str(), -1);
  }
  grid.SetRedraw(true);
}

// Looks for the id again and again until it is found or the list has stopped growing for 300
// milliseconds. A negative result means it was not found. Event handlers can run during this call,
// so callers must expect their window's state to change meanwhile.
long FindArrivingRow(hostrel::CDBQueryResults& results, const std::string& id) {
  long row = results.Find(id, 0, 0, false, true);
  auto lastGrowth = std::chrono::steady_clock::now();
  int rows = results.NumRows();
  while (row < 0 && std::chrono::steady_clock::now() - lastGrowth < std::chrono::milliseconds(300)) {
    // Rows can only arrive while events are handled. The limit of 20 milliseconds lets the loop
    // return regularly to look for the id.
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (results.NumRows() != rows) {
      rows = results.NumRows();
      // Each change in the row count restarts the 300 milliseconds, so a long list is not given up
      // while it is still filling.
      lastGrowth = std::chrono::steady_clock::now();
    }
    row = results.Find(id, 0, 0, false, true);
  }
  return row;
}

// Works on local copies whose addresses are passed on, so the caller's plate count stays as it
// was. For 8 plates of a 16-tip design printed with 4 tips, it computes with 6 plates of 96 wells.
bool ComputeSubarrays(int plateCount, long designId, int designTips, int tips, int& rows, int& cols) {
  int plates = plateCount;
  if (designId != 0 && designTips == 16 && tips != 16) plates -= 2;
  const int wells = tips == 16 ? 384 : 96;
  return ComputeSubarrayDimensions(&plates, &tips, &wells, &rows, &cols);
}

// Does not take the global connection itself, so a caller such as Load can read several attributes
// under one hold.
std::string BatchAttribute(long batchId, long state, const std::string& name) {
  std::string value;
  ledgerin::GetAttributeValue(batchId, Config().customerId, kBatchKind, state, name, value);
  return Trimmed(value);
}

long BatchPlateSet(long batchId) {
  ledgerin::GlobalConnectionUse global;
  return Number(BatchAttribute(batchId, kArrayingState, "Plate Set"));
}

// Fills the grid from one joined query. The outer joins keep a plate in the list even when its
// name or usage row is missing; those cells are then blank.
int FillPlateSetPlateGrid(const std::string& customerId, hostrel::CSSDBGrid& grid, long plateSetId) {
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Unable to Open a Connection to the db!");
    return 0;
  }
  const std::string sql = shared::FormatSQL(
      "SELECT PlateSetPlates.PlateID, PlateSetPlates.Barcode, Plate.Name, PlateProdInfo.UsageCount FROM "
      "&1.tblPlateSetPlates PlateSetPlates LEFT OUTER JOIN &2.tblPlate Plate ON Plate.NumericID = "
      "PlateSetPlates.PlateID LEFT OUTER JOIN &1.tblPlateProdInfo PlateProdInfo ON PlateProdInfo.NumericID = "
      "Plate.NumericID AND PlateProdInfo.CustomerID = PlateSetPlates.CustomerID WHERE PlateSetPlates.CustomerID = " +
          shared::TickDelimString(customerId) + " AND PlateSetPlates.PlateSetID = " + std::to_string(plateSetId) +
          " ORDER BY PlateIndex ",
      ProductionFirst(Config().database));
  // Drawing is off while rows are added, and each way out after this point must turn it on again
  // or the grid would stay frozen.
  grid.SetRedraw(false);
  grid.SetRows(0);
  int rows = 0;
  shared::CRecordset rs(&db);
  if (shared::OpenRs(rs, sql) != 1) {
    grid.SetRedraw(true);
    shared::Error("Unable to Open a Recordset -- Query was " + sql);
    return 0;
  }
  while (!rs.IsEOF()) {
    std::string text;
    for (short c = 0; c < 4; ++c) {
      std::string cell;
      rs.GetFieldValue(c, cell);
      text += (c ? "\t" : "") + Trimmed(cell);
    }
    // The tabs split the text into the grid's four columns, so the order of the selected fields is
    // the order of the columns.
    hostrel::SSAddItem(&grid, text.c_str(), -1);
    ++rows;
    if (!rs.MoveNext()) break;
  }
  // The loop ends both at the last row and on a read error. This flag, taken before the recordset
  // is closed, tells the two apart.
  const bool failed = rs.LastException().IsSet();
  shared::CloseRs(rs);
  db.Close();
  if (rows > 0) hostrel::SetGridRow(&grid, 0);
  grid.SetRedraw(true);
  if (failed) {
    shared::Error("Database Error: " + rs.LastException().m_strError);
    return 0;
  }
  return rows;
}

// Checks all input before the first write, then writes in three stages: the plate set with type
// and plates in one transaction, the attributes one at a time, and the layout columns on a new
// connection. A failure in a later stage does not undo an earlier one, but a repeated save writes
// all of them again.
bool CArrayerParameters::Save(const std::string& caption) {
  const std::string tipsText = Trimmed(NumTips);
  const int tips = static_cast<int>(Number(tipsText));
  // A blank count passes and is carried on as 0 tips.
  if (CheckTips && !tipsText.empty() && tips != 1 && tips != 4 && tips != 16 && tips != 24 && tips != 32) {
    shared::Error("Number of tips is invalid. Please re-enter. ", caption.c_str());
    return false;
  }
  std::string rowsText = Trimmed(RowsPerSubarray), colsText = Trimmed(ColsPerSubarray);
  // Accepts digits only, so signs and decimal points are refused. Blank text passes here and is
  // caught by the test for 0 further down.
  if (rowsText.find_first_not_of("0123456789") != std::string::npos) {
    shared::Error("Rows Per Subarray is invalid", caption.c_str());
    return false;
  }
  if (colsText.find_first_not_of("0123456789") != std::string::npos) {
    shared::Error("Columns Per Subarray is invalid", caption.c_str());
    return false;
  }
  if (!Trimmed(AssignedDate).empty()) {
    std::string date = Trimmed(AssignedDate);
    if (shared::IsDate(date) != 1) {
      shared::Error("Invalid date please re-enter", caption.c_str());
      return false;
    }
  }
  if (records::Characters(Instructions) > 255) {
    shared::Error("Arraying Instructions are too long. Please use 255 characters or less", caption.c_str());
    return false;
  }
  int computedRows = 0, computedCols = 0;
  if (!ComputeSubarrays(PlateCount, DesignID, DesignTips, tips, computedRows, computedCols)) return false;
  const long rows = Number(rowsText), cols = Number(colsText);
  if (rows == 0 || cols == 0) {
    shared::Error(" 'Rows Per SubArray' and 'Cols Per SubArray' should be > 0 ", caption.c_str());
    return false;
  }
  // Only the products are compared. A request for 8 x 12 against a computed 12 x 8 raises no
  // question, since both hold 96 spots; 8 x 10 does.
  if (rows * cols != static_cast<long>(computedRows) * computedCols) {
    char question[200];
    std::snprintf(question, sizeof question,
                  "KIV geometry is not optimal.\n\nArrabel computes %d x %d\nUser requested %ld x %ld\nContinue?",
                  computedRows, computedCols, rows, cols);
    if (shared::YesNo(question, "Arrayer Parameters") != platform::IDYES) return false;
  }
  if (Trimmed(AssignedBy).empty()) {
    shared::Error(" 'KIV Fabrication' Assigned By Information is required. ", caption.c_str());
    return false;
  }
  const std::string databases = Config().database;
  // Cleared first, so a value left by an earlier save is not taken for the result of this one.
  BatchTypeID = 0;
  if (PlateSetID != 0) {
    if (DesignID == 0) {
      shared::Error("The batch has a plate set but no Kiv Design: its plates cannot be taken from the plate set.",
                    caption.c_str());
      return false;
    }
    shared::CDatabase db;
    if (!db.OpenEx(Config().connect)) {
      shared::Error("Unable to Open a Connection to the db!", caption.c_str());
      return false;
    }
    std::string error;
    long sourceId = 0;
    bool done = db.BeginTrans();
    if (!done) error = "Database Error: " + DriverText(db);
    if (done) {
      BatchTypeID =
          AssignPlateSetBatchType(db, Config().customerId, databases, PlateSetID, DesignID, BatchID, sourceId, error);
      // The commit is the last link of the chain and runs only if the type and the plates were
      // both written. The plates come from the set the chosen one was compressed from, if there is
      // one.
      done = BatchTypeID != 0 &&
             ReplaceBatchPlates(db, Config().customerId, databases, BatchID, BatchTypeID,
                                sourceId != 0 ? sourceId : PlateSetID, DesignTips, tips, PlateCount, error) &&
             db.CommitTrans();
      // A failed commit sets no message of its own, so the driver's text is fetched here, before
      // the rollback.
      if (!done && error.empty()) error = "Database Error: " + DriverText(db);
    }
    if (!done) {
      db.Rollback();
      db.Close();
      BatchTypeID = 0;
      shared::Error(error, caption.c_str());
      return false;
    }
    db.Close();
  }
  // A count without a tip layout (only "SNP Admin" may type one) stores no
  // tip rows and columns: NULL columns and empty attributes.
  std::string tipRows, tipCols;
  GetTipLayoutStrings(tipsText, tipRows, tipCols);
  {
    ledgerin::GlobalConnectionUse global;
    const std::string customer = Config().customerId;
    // The subarray sizes are stored as typed and the table columns below as numbers, so "08" is
    // kept in the attribute and 8 in the column. One spacing value serves both directions.
    const std::pair<const char*, std::string> values[] = {
        {"Plate Set", std::to_string(PlateSetID)},
        {"Tip Rows", tipRows},
        {"Tip Cols", tipCols},
        {"Rows of Arrays", "1"},
        {"Cols of Arrays", "1"},
        {"Rows Per Subarray", rowsText},
        {"Cols Per Subarray", colsText},
        {"Prints Per Well", Trimmed(PrintsPerWell)},
        {"Assigned Date", Trimmed(AssignedDate)},
        {"Assigned By", Trimmed(AssignedBy)},
        {"Arraying Notes", Instructions},
        {"Row Print Spacing Microns", Trimmed(ElementSpacing)},
        {"Col Print Spacing Microns", Trimmed(ElementSpacing)},
    };
    for (const auto& [name, value] : values)
      if (ledgerin::SetAttributeValue(BatchID, customer, kBatchKind, kArrayingState, name, value) == 0) {
        shared::Error(
            "The plate set is saved, but the arraying attribute \"" + std::string(name) + "\" could not be written.",
            caption.c_str());
        return false;
      }
  }
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Unable to Open a Connection to the db!", caption.c_str());
    return false;
  }
  // A tip layout that is empty becomes the word NULL, because an empty value between the commas
  // would break the statement.
  auto orNull = [](const std::string& text) { return text.empty() ? std::string("NULL") : text; };
  const std::string sql = shared::FormatSQL(
      "UPDATE &1.tblBatch SET RowsOfArrays = 1, ColsOfArrays = 1,RowsPerArray = " + std::to_string(rows) +
          ",ColsPerArray = " + std::to_string(cols) + ",TipRows = " + orNull(tipRows) +
          ", TipCols = " + orNull(tipCols) + " WHERE NumericID = " + std::to_string(BatchID),
      databases);
  if (!db.ExecuteSQL(sql)) {
    shared::Error("Database Error: " + DriverText(db), caption.c_str());
    db.Close();
    return false;
  }
  db.Close();
  return true;
}

// Validates first, then writes the order date to the batch row, and only after that changes the
// members and the attributes. A refused or failed save therefore leaves the members as the user
// entered them.
bool CBatchOrder::SaveOrder(const std::string& caption) {
  if (records::Characters(Notes) > 255) {
    shared::Error("Order Notes are too long. Please use 255 characters or less", caption.c_str());
    return false;
  }
  std::string date = Trimmed(DateOrdered);
  if (!date.empty() && shared::IsDate(date) != 1) {
    shared::Error("Invalid date please re-enter", caption.c_str());
    return false;
  }
  std::string count = Trimmed(NumKivs);
  if (!count.empty()) {
    // A blank count is allowed, but "0" and anything other than digits are refused.
    if (count.find_first_not_of("0123456789") != std::string::npos || Number(count) <= 0) {
      shared::Error("Number of Kivs must be greater than 0  Please re-enter", caption.c_str());
      return false;
    }
    // Drops leading zeros, so "007" is stored as "7".
    count = std::to_string(Number(count));
  }
  const std::string orderedBy = Trimmed(OrderedBy);
  if (orderedBy.empty()) {
    shared::Error("You must specify a name before placing an order.", caption.c_str());
    return false;
  }
  if (BatchID == 0) return false;
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Unable to Open a Connection to the db!", caption.c_str());
    return false;
  }
  // 'MM/DD/YYYY' text is read under the session's DateStyle "ISO, MDY".
  if (!db.ExecuteSQL(shared::FormatSQL("UPDATE &1.tblBatch SET OrderDate = " + shared::TickDelimString(date) +
                                           " WHERE NumericID = " + std::to_string(BatchID),
                                       Config().database))) {
    shared::Error("Database Error: " + DriverText(db), caption.c_str());
    db.Close();
    return false;
  }
  db.Close();
  // The cleaned values replace the typed ones, so PlaceProductionOrder and the dialog work with
  // what was stored.
  NumKivs = count;
  OrderedBy = orderedBy;
  DateOrdered = date;
  ledgerin::GlobalConnectionUse global;
  ledgerin::SetAttributeValue(BatchID, Config().customerId, kBatchKind, kArrayingState, "Ordered By", orderedBy);
  ledgerin::SetAttributeValue(BatchID, Config().customerId, kBatchKind, kArrayingState, "Notes", Notes);
  ledgerin::SetAttributeValue(BatchID, Config().customerId, kBatchKind, kArrayingState, "Num KIVs Ordered", count);
  return true;
}

// Reads the tracking row into the object before changing it, so the update is made from the stored
// row and only the fields set here differ. It takes DateOrdered from the members, so SaveOrder
// should have succeeded first.
bool CBatchOrder::PlaceProductionOrder() {
  processing::SProcessingObject object;
  object.Type = kBatchKind;
  object.NumericID = static_cast<int>(BatchID);
  object.CustomerID = Config().customerId;
  if (processing::GetObjectInfo(Config().connect.c_str(), object) != 1) {
    shared::Error("OrderKivs:PlaceProductionOrder:GetObjectInfo: KIVProduction Database access error.");
    return false;
  }
  object.Name = TypeName;
  object.Received = Trimmed(DateOrdered);
  object.CurState = object.RecState = 13;
  object.ReqState = 14;
  if (processing::UpdateObjectInfo(Config().connect.c_str(), object) != 1) {
    shared::Error("OrderKivs:PlaceProductionOrder:UpdateObjectInfo: KIVProduction Database access error.");
    return false;
  }
  return true;
}

// Gathers the batch from four places in turn: its table rows, the attributes, the tracking row and
// the stamp. The members are first changed after the batch row is found, so a missing batch leaves
// the record as it was.
bool CBatchRecord::Load(long id) {
  shared::CDatabase db;
  if (id == 0 || !db.OpenEx(Config().connect)) return false;
  std::vector<std::string> row;
  const std::string databases = Config().database;
  std::string found;
  // The query helper returns one value, so three columns are joined with tabs and split again
  // below. The coalesce calls matter because joining with a NULL would make the whole text NULL.
  QueryScalarString(
      db,
      shared::FormatSQL("SELECT Barcode || chr(9) || coalesce(Name, '') || chr(9) || "
                        "coalesce(CAST(BatchTypeID AS varchar(10)), 'NULL') FROM &1.tblBatch WHERE NumericID = " +
                            std::to_string(id),
                        databases),
      found);
  if (found.empty()) {
    db.Close();
    return false;
  }
  // For "123", tab, "AB", tab, "NULL" the tabs are at 3 and 6, so the name starts at 4 and is 6 -
  // 3 - 1 = 2 long. The type becomes the word "NULL", which UpdateBatchRow understands.
  const size_t first = found.find('\t'), second = found.find('\t', first + 1);
  BatchID = id;
  Barcode = Trimmed(found.substr(0, first));
  Name = Trimmed(found.substr(first + 1, second - first - 1));
  BatchTypeID = Trimmed(found.substr(second + 1));
  QueryStringColumn(db,
                    shared::FormatSQL("SELECT PlateID FROM &1.tblBatchDtls WHERE BatchID = " + std::to_string(id) +
                                          " ORDER BY PlateIndex",
                                      databases),
                    PlateIDs);
  db.Close();
  {
    ledgerin::GlobalConnectionUse global;
    DesignID = Number(BatchAttribute(id, kArrayingState, "Kiv Design"));
    DesignTips = static_cast<int>(Number(BatchAttribute(id, kArrayingState, "Kiv Design Tips")));
  }
  processing::SProcessingObject object;
  object.Type = kBatchKind;
  object.NumericID = static_cast<int>(id);
  object.CustomerID = Config().customerId;
  // A tracking row that cannot be read does not fail the load; the notes are just empty.
  ProdNotes = processing::GetObjectInfo(Config().connect.c_str(), object) == 1 ? object.Notes : "";
  // This is the value ControlsToDatabase later compares to find out whether someone else changed
  // the batch.
  ledgerin::GetTimestamp(databases, kStats, std::to_string(id), Timestamp);
  return true;
}

// Takes the next id, derives the barcode from it, and inserts the batch row, the stamp and the
// tracking row on one connection. The members are set only after the commit, so on failure the
// record still describes the previous batch.
long CBatchRecord::CreateNewBatch(std::string& barcode, std::string& error) {
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    error = "Unable to Open a Connection to the db!";
    return 0;
  }
  const std::string databases = Config().database;
  // The message is built by the caller before this body runs, so it still has the driver's text
  // from before the rollback. It returns 0L to match the method's long result.
  auto fail = [&](const std::string& text) {
    db.Rollback();
    db.Close();
    error = text;
    return 0L;
  };
  if (!db.BeginTrans()) return fail("Database Exception in CPlateGroups::CreateNewBatch : " + DriverText(db));
  const long id = ledgerin::GetNextIndex(db.hdbc(), "NumBatches", 1, databases);
  if (id == 0) return fail("Could not get a new Index from the MaxValues table");
  barcode = Common::BuildBarcode(Config().customerId, id, "4");
  if (!db.ExecuteSQL(shared::FormatSQL("insert into &1.tblBatch (NumericID, Barcode, Tag) values (" +
                                           std::to_string(id) + ", " + shared::TickDelimString(barcode) + ", 0)",
                                       databases)))
    return fail("Database Exception in CPlateGroups::CreateNewBatch : " + DriverText(db));
  ledgerin::CTimestamp stamp;
  if (ledgerin::InsertTimestamp(db.hdbc(), databases, kStats, std::to_string(id), 1, stamp) != 1)
    return fail("Failed to Insert a timestamp into the Stats table");
  processing::SProcessingObject object;
  object.Type = kBatchKind;
  object.NumericID = static_cast<int>(id);
  object.Barcode = barcode;
  object.CustomerID = Config().customerId;
  std::string message;
  if (processing::InsertProdDBObj(db, object, message) == 0)
    return fail("Failed to Insert Production Info : " + message);
  if (!db.CommitTrans()) return fail("Database Exception in CPlateGroups::CreateNewBatch : " + DriverText(db));
  db.Close();
  BatchID = id;
  Barcode = barcode;
  Timestamp = stamp;
  return id;
}

// Writes the plates with their position counted from 1. A skipped entry still uses up its
// position: "12", blank, "15" are stored at 1 and 3. It does not delete earlier rows, so the batch
// must have none when it is called.
bool CBatchRecord::InsertPlates(shared::CDatabase& db) {
  for (size_t i = 0; i < PlateIDs.size(); ++i) {
    const std::string plate = Trimmed(PlateIDs[i]);
    if (!records::IsIdNumber(plate, false)) continue;  // only plate ids reach the statement
    if (!db.ExecuteSQL(shared::FormatSQL("INSERT INTO &1.tblBatchDtls (BatchID, PlateIndex, PlateID, Tag) VALUES (" +
                                             std::to_string(BatchID) + ", " + std::to_string(i + 1) + ", " + plate +
                                             ",0)",
                                         Config().database)))
      return false;
  }
  return true;
}

// Reads the tracking row, replaces the name, notes and database in it and writes it back. It opens
// its own access from the connection text, so it is not covered by the caller's transaction.
bool CBatchRecord::WriteTracking(bool copy) {
  processing::SProcessingObject object;
  object.Type = kBatchKind;
  object.NumericID = static_cast<int>(BatchID);
  object.CustomerID = Config().customerId;
  if (processing::GetObjectInfo(Config().connect.c_str(), object) != 1) return false;
  object.CustomerID = Config().customerId;
  object.DatabaseName = Config().database;
  object.Name = Name;
  object.Notes = copy ? "" : ProdNotes;
  return processing::UpdateObjectInfo(Config().connect.c_str(), object) == 1;
}

// Runs the stamp check and the table writes in one transaction, then the tracking row, then the
// design attributes. Each later step is reached only if the one before succeeded.
int CBatchRecord::ControlsToDatabase(const std::string& caption) {
  if (BatchID == 0) return kBatchFailed;
  const long plateSet = BatchPlateSet(BatchID);
  // Without a plate set, a design and a chosen type exclude each other. Once a plate set is
  // stored, the type came from it and both may be present.
  if (DesignID != 0 && plateSet == 0 && Trimmed(BatchTypeID) != "NULL" && !Trimmed(BatchTypeID).empty()) {
    shared::Error(
        "You have selected a Kiv Design and a conflicting Batch Type. \nPlease select a valid Batch Type or a "
        "non-conflicting Kiv Design or \ndeselect the Batch Type.",
        caption.c_str());
    return kBatchFailed;
  }
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) return kBatchFailed;
  if (!db.BeginTrans()) {
    db.Close();
    return kBatchFailed;
  }
  const std::string databases = Config().database, id = std::to_string(BatchID);
  ledgerin::CTimestamp fresh;
  // The check gets the stamp read at load and hands back a new one in fresh. Results other than 1
  // go to the caller unchanged, so it can tell a needed reload from a failure.
  const int stamp = records::CheckUpdateStamp(db, databases, kStats, id, Timestamp, fresh,
                                              "Update failed: Database access error.", caption.c_str());
  if (stamp != 1) return stamp;
  // Plates that come from a plate set are skipped. Otherwise they are deleted and inserted again,
  // which also stores a changed order. The commit runs only when all writes before it succeeded.
  const bool written =
      UpdateBatchRow(db) &&
      (plateSet != 0 ||
       (db.ExecuteSQL(shared::FormatSQL("DELETE FROM &1.tblBatchDtls WHERE BatchID = " + id, databases)) &&
        InsertPlates(db))) &&
      db.CommitTrans();
  // Taken over only after the commit, because a rolled back stamp would never match the stored
  // one. It happens before FinishWrite, so a retry after a tracking failure still passes the stamp
  // check.
  if (written) Timestamp = fresh;
  if (const int result = FinishWrite(db, written, "ControlsToDatabase", false, caption); result != kBatchWritten)
    return result;
  ledgerin::GlobalConnectionUse global;
  ledgerin::SetAttributeValue(BatchID, Config().customerId, kBatchKind, kArrayingState, "Kiv Design",
                              std::to_string(DesignID));
  ledgerin::SetAttributeValue(BatchID, Config().customerId, kBatchKind, kArrayingState, "Kiv Design Tips",
                              std::to_string(DesignTips));
  return kBatchWritten;
}

// Needs no stamp check and no deletion of plates, because it is meant for a batch that
// CreateNewBatch has just made. BatchID must already be the new id, while the other members still
// hold the source's values.
int CBatchRecord::CopyControlsToDatabase(const std::string& caption) {
  if (BatchID == 0) return kBatchFailed;
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) return kBatchFailed;
  ProdNotes.clear();
  const bool written = db.BeginTrans() && UpdateBatchRow(db) && InsertPlates(db) && db.CommitTrans();
  return FinishWrite(db, written, "CopyControlsToDatabase", true, caption);
}

// The type goes into the statement without quotes, so "17" is written as a number and blank or
// other text becomes NULL. It runs inside the transaction of its caller.
bool CBatchRecord::UpdateBatchRow(shared::CDatabase& db) {
  std::string type = Trimmed(BatchTypeID);
  if (shared::IsNumber(type, 1) != 1) type = "NULL";  // only a type id reaches the statement
  return db.ExecuteSQL(shared::FormatSQL("UPDATE &1.tblBatch SET Name = " + shared::TickDelimString(Name) +
                                             ", BatchTypeID = " + type +
                                             " where NumericID = " + std::to_string(BatchID),
                                         Config().database));
}

// Expects written to include the commit. On success it closes the connection before the tracking
// row is updated; if that update fails, the result is kBatchFailed although the table changes are
// already stored.
int CBatchRecord::FinishWrite(shared::CDatabase& db, bool written, const char* operation, bool copy,
                              const std::string& caption) {
  if (!written) {
    const std::string text = DriverText(db);
    db.Rollback();
    db.Close();
    shared::Error("PlateGroups Database Error : " + std::string(operation) + "() :\n" + text, caption.c_str());
    return kBatchFailed;
  }
  db.Close();
  if (!WriteTracking(copy)) {
    shared::Error("Update failed: KIVProduction Database access error.", caption.c_str());
    return kBatchFailed;
  }
  return kBatchWritten;
}

// The plate set, design and ordering person are not in the list, so the copy does not become tied
// to the source's plate set and its own plates stay editable.
void CBatchRecord::CopyArrayingAttributes(long sourceId, long newId) {
  ledgerin::GlobalConnectionUse global;
  for (const char* name : kArrayingAttributes) {
    // Declared inside the loop, so an attribute the source lacks is written as empty rather than
    // with the value of the one before.
    std::string value;
    ledgerin::GetAttributeValue(sourceId, Config().customerId, kBatchKind, kArrayingState, name, value);
    ledgerin::SetAttributeValue(newId, Config().customerId, kBatchKind, kArrayingState, name, value);
  }
}

// Deletes the rows that refer to the batch before the batch row itself, all on one connection, so
// that a failure at any step can be rolled back as a whole. It does not look for KIVs;
// DeleteIfNoArrays does that first.
bool CBatchRecord::DeleteBatch(long id, const std::string& caption) {
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Delete failed: Unable to Open a Connection to the db!", caption.c_str());
    return false;
  }
  const std::string databases = Config().database, batch = std::to_string(id);
  // Ends the transaction and closes the connection before the message box appears, so no locks are
  // held while the user reads it.
  auto fail = [&](const std::string& text, bool warning) {
    db.Rollback();
    db.Close();
    if (warning)
      shared::Warning(text, caption.c_str());
    else
      shared::Error(text, caption.c_str());
    return false;
  };
  if (!db.BeginTrans() ||
      !db.ExecuteSQL(shared::FormatSQL("DELETE FROM &1.tblBatchDtls WHERE BatchID = " + batch, databases)))
    return fail("Delete failed: Database Error: " + DriverText(db), false);
  if (processing::DeleteProdDBObj(db, Config().customerId.c_str(), kBatchKind, static_cast<int>(id)) == 0)
    return fail("Delete failed: KIVProduction Database access error.", false);
  if (ledgerin::DeleteTimestamp(db.hdbc(), databases, kStats, batch, "NumericID") != 1)
    return fail("Failed to delete group.  DeleteGroup::DeleteTimestamp", true);
  if (!db.ExecuteSQL(shared::FormatSQL("DELETE FROM &1.tblBatch WHERE NumericID = " + batch, databases)) ||
      !db.CommitTrans())
    return fail("Delete failed: Database Error: " + DriverText(db), false);
  db.Close();
  return true;
}

bool CBatchRecord::DeleteIfNoArrays(long id, const std::string& caption) {
  // Any result other than 0 refuses the deletion.
  if (GetBatchKivCount(std::to_string(id)) != 0) {
    shared::Error(
        "This Plate Group can not be deleted.  KIVs have been created from this Plate Group.\n You must delete the "
        "KIVs before the Plate Group can be removed.",
        caption.c_str());
    return false;
  }
  return DeleteBatch(id, caption);
}

}  // namespace panelry
