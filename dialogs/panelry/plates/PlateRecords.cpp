/*
 * Creates, updates and deletes plate records together with their wells, timestamps, production
 * objects and attributes. CreateNewPlates reuses one CPlateData for a whole run, refilling its
 * fields and giving each plate a transaction of its own; inside it CreatePlate_Db takes an id,
 * inserts the plate and its wells and registers the production object. On that path a failing step
 * returns 0, mostly with an error text, and the code that began the transaction rolls it back.
 * Update and DeletePlate open their own connection and run their own transaction.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogmanager/Hostrel.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "platform/core/Automation.h"
#include "platform/core/WaitCursor.h"
#include "processing/Processing.h"

namespace panelry {
namespace {

using records::Characters;
using records::Trimmed;

namespace automation = platform::automation;

std::string DriverText(const shared::CDatabase& db) {
  return db.LastException().m_strError;
}

// The thirteen primer values with their attribute names and the order
// service's property names, in the order they are written.
struct PrimerField {
  std::string CPcrPrimerData::*field;
  const char* attribute;
  const char* property;
};
// One row serves both directions: SetPrimerDataValues reads the property into the field, and
// WriteAttributes stores the field under the attribute name. The two names can differ, as with
// ReactionConcentration, which is stored as "Primer Concentration".
constexpr PrimerField kPrimerFields[] = {
    {&CPcrPrimerData::Primer1Name, "Primer 1 Name", "Primer1Name"},
    {&CPcrPrimerData::Primer2Name, "Primer 2 Name", "Primer2Name"},
    {&CPcrPrimerData::Sequence1, "Primer 1 Sequence", "Sequence1"},
    {&CPcrPrimerData::Sequence2, "Primer 2 Sequence", "Sequence2"},
    {&CPcrPrimerData::ShippingConcentration, "Shipping Concentration", "ShippingConcentration"},
    {&CPcrPrimerData::MgConcentration, "Mg Concentration", "MgConcentration"},
    {&CPcrPrimerData::dNTPConcentration, "dNTP Concentration", "dNTPConcentration"},
    {&CPcrPrimerData::ReactionConcentration, "Primer Concentration", "ReactionConcentration"},
    {&CPcrPrimerData::CycleInfo, "Cycles", "CycleInfo"},
    {&CPcrPrimerData::DenaturingProfile, "Denaturing Profile", "DenaturingProfile"},
    {&CPcrPrimerData::AnnealingProfile, "Annealing Profile", "AnnealingProfile"},
    {&CPcrPrimerData::ExtensionProfile, "Extension Profile", "ExtensionProfile"},
    {&CPcrPrimerData::Notes, "Notes", "Notes"},
};

}  // namespace

// Well ids start at 1 and run along each row. On a 96-well plate id 13 gives 12 / 12 = 1 and 12 %
// 12 + 1 = 1, which is B1; on a 384-well plate id 384 is P24. For another size or an id out of
// range it returns false and leaves row and column untouched.
bool WellPosition(int wells, int wellId, char* row, int* column) {
  const int columns = wells == 96 ? 12 : wells == 384 ? 24 : 0;
  if (columns == 0 || wellId < 1 || wellId > wells) return false;
  *row = static_cast<char>('A' + (wellId - 1) / columns);
  *column = (wellId - 1) % columns + 1;
  return true;
}

CPlateData::CPlateData() {
  // Clearing has to come first, since it empties the database, customer and technician fields that
  // are filled below.
  Clear();
  Database = Config().database;
  CustomerID = Config().customerId;
  std::string login, fullName, userBarcode;
  ledgerin::GetLoginName(login, fullName, userBarcode);
  login = Trimmed(login);
  fullName = Trimmed(fullName);
  Technician = fullName.empty() ? login : login + " (" + fullName + ")";
  ExtraText = fullName;
}

// Unlike the default constructor this one leaves Technician empty, so WriteAttributes writes no
// such attribute unless it is set later.
CPlateData::CPlateData(const std::string& customerId) {
  Clear();
  SetCustomerID(customerId);
}

// The remembered deadline is not cleared. That does no harm, because CreatePlate_Db compares its
// state and date before using it again.
void CPlateData::Clear() {
  for (std::string* text : {&Database, &CustomerID, &Barcode, &ShipBarcode, &Name, &NumWells, &RecvDate, &Notes,
                            &ErrorText, &ReferenceID, &ProdNotes, &Technician, &ExtraText})
    text->clear();
  RecvState = PlateTypeID = Class = NumericID = Quality = UsageCount = PlateSrcID = CurGroupID = CopyFromPlateID = 0;
  PrimerData = CPcrPrimerData{};
}

// The customer id is stored even when the lookup fails; Database is then empty. The inner block
// limits the use of the global connection to the lookup.
void CPlateData::SetCustomerID(const std::string& customerId) {
  ledgerin::DatabaseInfo info;
  {
    ledgerin::GlobalConnectionUse global;
    Database = ledgerin::GetDatabaseInfoByBrontelID(customerId, info, nullptr) ? info.name : "";
  }
  CustomerID = customerId;
}

void CPlateData::SetShipBarcode(const std::string& text) {
  ShipBarcode = Trimmed(text);
}
void CPlateData::SetName(const std::string& text) {
  Name = Trimmed(text);
}
void CPlateData::SetRecvDate(const std::string& text) {
  RecvDate = Trimmed(text);
}
void CPlateData::SetNotes(const std::string& text) {
  Notes = Trimmed(text);
}
void CPlateData::SetReferenceID(const std::string& text) {
  ReferenceID = Trimmed(text);
}
void CPlateData::SetNumWells(const std::string& text) {
  NumWells = Trimmed(text);
}
void CPlateData::SetExtraText(const std::string& text) {
  ExtraText = Trimmed(text);
}

// Fetches a primer through late-bound automation calls and copies its properties into PrimerData.
// If the object cannot be created or the call brings no primer, it returns false and PrimerData
// keeps its old values; only the first case shows a warning.
bool CPlateData::SetPrimerDataValues(int primerId) {
  automation::ComPtr<automation::IDispatch> relvo;
  if (automation::FAILED(automation::CreateObject("Brontel.Relvo.1", &relvo)) || !relvo) {
    shared::Warning("Trouble creating Online Relvo Manager.", "");
    return false;
  }
  automation::Variant result;
  if (automation::FAILED(automation::CallMethod(relvo.Get(), "GetPCRPrimer", {automation::Variant(primerId)}, &result)))
    return false;
  automation::ComPtr<automation::IDispatch> primer = result.ToDispatch();
  // The call can succeed and still hand back no object.
  if (!primer) return false;
  // CopyPrimerValues: every property read as text.
  for (const PrimerField& f : kPrimerFields) {
    automation::Variant value;
    automation::GetProperty(primer.Get(), f.property, &value);
    PrimerData.*f.field = value.ToString();
  }
  return true;
}

// Stops at the first text over its limit, keeps the message in ErrorText, shows it and returns 0.
// The limits are inclusive and count characters: a name of 25 passes, one of 30 gives "Plate name
// is too long (30 characters.)".
int CPlateData::Validate() {
  struct Limit {
    const std::string& text;
    const char* what;
    int limit;
  };
  const Limit limits[] = {{Name, "Plate name is too long (", 25},
                          {Notes, "Note is too long (", 255},
                          {ReferenceID, "Reference ID is too long (", 25}};
  for (const Limit& l : limits) {
    if (Characters(l.text) > static_cast<std::size_t>(l.limit)) {
      ErrorText = std::string(l.what) + std::to_string(Characters(l.text)) + " characters.)" + "\nPlease use " +
                  std::to_string(l.limit) + " characters or less";
      shared::Error(ErrorText);
      return 0;
    }
  }
  return 1;
}

// Writes one plate inside a transaction that the caller has begun and must commit or roll back. It
// returns 1 on success and 0 on failure. If the connection is not open, error stays empty, so the
// caller needs a text of its own.
int CPlateData::CreatePlate_Db(shared::CDatabase& db, std::string& error) {
  if (!db.IsOpen()) return 0;
  const long id = ledgerin::GetNextIndex(db.hdbc(), "NumPlates", 1, Database);
  NumericID = static_cast<int>(id);
  if (id == 0) {
    error =
        "CreatePlate_Db::Error Creating Plate.\nFailed to generate a new index for object.\nContact your system "
        "administrator.";
    return 0;
  }
  // This also builds Barcode from the new id, so it must run before the production object copies
  // that field below.
  if (InsertPlate_Db(db, NumericID, error) == 0) return 0;

  ledgerin::CTimestamp stamp;
  if (ledgerin::InsertTimestamp(db.hdbc(), Database, "tblPlateStats", std::to_string(NumericID), 1, stamp) != 1) {
    error = "CreatePlate_Db()::InsertTimeStamp Error.";
    return 0;
  }

  processing::SProcessingObject object;
  object.Type = processing::kPlate;
  object.NumericID = NumericID;
  object.CustomerID = CustomerID;
  object.DatabaseName = Database;
  object.Barcode = Barcode;
  object.Name = Name;
  // A new plate starts in the state it was received in, so both states get the same value.
  object.CurState = object.RecState = RecvState;
  object.Received = RecvDate;
  object.Notes = ProdNotes;
  object.Quality = Quality;
  object.UsageCount = UsageCount;
  object.CurGroupID = CurGroupID;
  // A record reused for a run of plates asks for the deadline of one state
  // and date once.
  if (!deadlineKnown_ || deadlineState_ != RecvState || deadlineDate_ != RecvDate) {
    deadline_.clear();
    processing::GetObjectLeadTime(Config().connect.c_str(), processing::kPlate, RecvState, RecvDate.c_str(), deadline_);
    deadlineKnown_ = true;
    deadlineState_ = RecvState;
    deadlineDate_ = RecvDate;
  }
  object.Deadline = deadline_;
  std::string cause;
  if (processing::InsertProdDBObj(db, object, cause) == 0) {
    error = "CreatePlate_Db::Error while Inserting the Production Database Object.\n" + cause;
    return 0;
  }
  // Attributes go through the global connection and not through db, so the caller's rollback does
  // not cover them. Coming last, they are not written when an earlier step here fails.
  WriteAttributes(NumericID, RecvDate, CustomerID);
  return 1;
}

// Inserts the plate row and then its wells, returning the id or 0. The wells are either copied
// from CopyFromPlateID or created empty and then given genes from a design plate.
int CPlateData::InsertPlate_Db(shared::CDatabase& db, int id, std::string& error) {
  const long wells = std::strtol(NumWells.c_str(), nullptr, 10);
  if (NumWells.empty() || (wells != 96 && wells != 384)) {
    error = "InsertPlate_Db::Unable to create plate with " + NumWells + " wells";
    return 0;
  }
  // The barcode contains the id, so it can be built only once the id is known.
  Barcode = Common::BuildBarcode(CustomerID, id, "1");
  // A type or state of 0 is written as NULL, and Class becomes 1 for a non-zero value and NULL
  // otherwise. The text fields pass through TickDelimString to become quoted SQL values.
  const std::string sql =
      "INSERT INTO &1.tblPlate (NumericID, Barcode, ShipBarcode, Name, NumWells, Tag, ReferenceID, Class, "
      "PlateTypeID, RecvState, RecvDate, Notes ) VALUES ( " +
      std::to_string(id) + ", " + shared::TickDelimString(Barcode) + ", " + shared::TickDelimString(ShipBarcode) +
      ", " + shared::TickDelimString(Name) + ", " + std::to_string(wells) + ", 0, " +
      shared::TickDelimString(ReferenceID) + ", " + (Class != 0 ? "1" : "null") + ", " +
      (PlateTypeID != 0 ? std::to_string(PlateTypeID) : "null") + ", " +
      (RecvState != 0 ? std::to_string(RecvState) : "null") + ", " + shared::TickDelimString(RecvDate) + ", " +
      shared::TickDelimString(Notes) + ")";
  if (!db.ExecuteSQL(shared::FormatSQL(sql, Database))) {
    error = "InsertPlate_Db:: DBException Error: " + DriverText(db) + " ";
    return 0;
  }
  // Copied wells bring their gene ids along, so the annotation step is left out for them.
  if (CopyFromPlateID != 0) return CopyWells_Db(db, id, CopyFromPlateID, error) ? id : 0;
  if (!InsertWells_Db(db, id, error)) return 0;
  return UpdateWellAnnotations_Db(db, id, PlateSrcID, ReferenceID, error) ? id : 0;
}

int CPlateData::InsertWells_Db(shared::CDatabase& db, int id, std::string& error) {
  const int wells = static_cast<int>(std::strtol(NumWells.c_str(), nullptr, 10));
  char row = 0;
  int column = 0;
  // Well 1 is used as a probe: an unsupported size is reported before a statement is built.
  if (!WellPosition(wells, 1, &row, &column)) {
    error = "InsertWells_Db::We have not yet added capability for plates of size " + NumWells;
    return 0;
  }
  // The wells' statements go to the server in batches: a round trip per well
  // cost more than the wells' own work. Any failure fails the plate, which
  // its caller rolls back whole.
  constexpr int kWellsPerBatch = 128;
  std::string batch;
  for (int w = 1; w <= wells; ++w) {
    WellPosition(wells, w, &row, &column);
    const std::string sql = "INSERT INTO &1.tblWell (WellID, PlateID, PlateRow, PlateCol, Tag) VALUES ( " +
                            std::to_string(w) + ", " + std::to_string(id) + ", '" + std::string(1, row) + "', " +
                            std::to_string(column) + ", " + "0" + ")";
    batch += (batch.empty() ? "" : ";\n") + shared::FormatSQL(sql, Database);
    // A batch is sent at each multiple of 128 and after the last well. So 96 wells go in one
    // batch, and 384 wells go in three, after wells 128, 256 and 384.
    if (w % kWellsPerBatch != 0 && w != wells) continue;
    if (!db.ExecuteBatch(batch)) {
      error = "InsertWells_Db:: Db Exception" + DriverText(db);
      return 0;
    }
    batch.clear();
  }
  return 1;
}

// Copies the source plate's wells in a single statement, so no well data passes through the
// client. Position, PCR state and gene are kept, while PlateID becomes the new id and Tag starts
// at 0.
int CPlateData::CopyWells_Db(shared::CDatabase& db, int id, int sourceId, std::string& error) {
  const std::string sql =
      "INSERT INTO &1.tblWell (WellID, PlateID, PlateRow, PlateCol, PCRStateId, GeneID, Tag) SELECT WellID, " +
      std::to_string(id) +
      ", PlateRow, PlateCol, PCRStateId, GeneID, 0 FROM &1.tblWell WHERE PlateID = " + std::to_string(sourceId);
  if (!db.ExecuteSQL(shared::FormatSQL(sql, Database))) {
    error = "CopyWells_Db:: Db Exception" + DriverText(db);
    return 0;
  }
  return 1;
}

int CPlateData::UpdateWellAnnotations_Db(shared::CDatabase& db, int id, int plateSrcId, const std::string& lotNo,
                                         std::string& error) {
  // Without both a source and a lot number there is no design to look up, and that counts as
  // success. Plates from CreateNewPlates end here, because their PlateSrcID stays 0.
  if (plateSrcId == 0 || lotNo.empty()) return 1;
  // Source and lot number select the design plate, and each design well passes its gene to the new
  // well with the same well number. Wells without a counterpart in the design are not changed.
  const std::string sql =
      "UPDATE &1.tblWell SET GeneID = GDW.GeneID FROM &1.tblWell Well, &1.tblKivDesignPlate GDP, "
      "&1.tblKivDesignWell GDW WHERE Well.PlateId = " +
      std::to_string(id) + " AND Well.WellID = GDW.GDWellID AND GDW.GDPlateID = GDP.NumericID AND GDP.PlateSrcID = " +
      std::to_string(plateSrcId) + " AND GDP.LotNo = " + shared::TickDelimString(lotNo);
  if (!db.ExecuteSQL(shared::FormatSQL(sql, Database))) {
    error = "UpdateWellAnnotations_Db:: Db Exception" + DriverText(db);
    return 0;
  }
  return 1;
}

// Stores the technician, the date and the primer values as attributes of the plate. Empty values
// are skipped, so a plate without primer data gets no primer attributes.
void CPlateData::WriteAttributes(int id, const std::string& recvDate, const std::string& customerId) {
  ledgerin::GlobalConnectionUse global;
  auto write = [&](const char* attribute, const std::string& value) {
    if (!value.empty()) ledgerin::SetAttributeValue(id, customerId, processing::kPlate, 1, attribute, value);
  };
  write("Technician", Technician);
  write("Date", recvDate);
  for (const PrimerField& f : kPrimerFields) write(f.attribute, PrimerData.*f.field);
}

// Returns 1 when the plate is saved, -201 on an error and -202 when the save was given up because
// the record has to be refreshed. Each early exit after BeginTrans rolls back and closes the
// connection.
int CPlateData::Update() {
  if (Validate() == 0) return -201;
  platform::WaitCursor wait;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return -201;
  const std::string id = std::to_string(NumericID);
  // The driver text comes in as an argument, so it is read before Rollback can replace the last
  // error.
  auto fail = [&db](const std::string& driverText) {
    db.Rollback();
    db.Close();
    shared::Error("Database Error: " + driverText);
    return -201;
  };
  if (!db.BeginTrans()) return fail(DriverText(db));
  ledgerin::CTimestamp fresh;
  // The stamp is updated first, within the same transaction as the plate, so that a change made by
  // someone else since Timestamp was read shows up before the row is overwritten.
  const int stamp = ledgerin::UpdateTimestamp(db.hdbc(), Database, "tblPlateStats", id, Timestamp, fresh, 0);
  if (stamp == ledgerin::kStampInRelease || stamp == ledgerin::kStampReleaseCandidate) {
    // For a plate in a release or release candidate the transaction stays open, and the save goes
    // on unless the answer is that the record must be refreshed.
    if (ledgerin::ConfirmDataLock(Config().database, "tblPlateStats", id, stamp, 1) == ledgerin::kStampMustRefresh) {
      db.Rollback();
      db.Close();
      return -202;
    }
  } else if (stamp == ledgerin::kStampChanged) {
    // The transaction is ended before TimestampOptions decides how to go on. An answer of 1 gives
    // up the save; otherwise a new transaction begins and the stamp is updated again, this time
    // with 1 as the last argument.
    db.Rollback();
    if (ledgerin::TimestampOptions(Database, "tblPlateStats", id, 1) == 1) {
      db.Close();
      return -202;
    }
    if (!db.BeginTrans()) return fail(DriverText(db));
    ledgerin::UpdateTimestamp(db.hdbc(), Database, "tblPlateStats", id, Timestamp, fresh, 1);
  } else if (stamp == ledgerin::kStampDatabaseError) {
    db.Rollback();
    db.Close();
    shared::Error("Plate Update failed: Database access error updating timestamp.");
    return -201;
  }
  // No type stays 0 here (creation writes NULL); both mean none.
  const std::string sql =
      "UPDATE &1.tblPlate SET Name = " + shared::TickDelimString(Name) +
      ", ShipBarcode = " + shared::TickDelimString(ShipBarcode) +
      ", ReferenceID = " + shared::TickDelimString(ReferenceID) + ", RecvDate = " + shared::TickDelimString(RecvDate) +
      ", Class =  " + (Class != 0 ? "1" : "null") + ", PlateTypeID = " + std::to_string(PlateTypeID) +
      ", Notes = " + shared::TickDelimString(Notes) + " WHERE NumericID = " + id;
  if (!db.ExecuteSQL(shared::FormatSQL(sql, Database))) return fail(DriverText(db));
  if (!db.CommitTrans()) return fail(DriverText(db));
  db.Close();

  // The plate is already committed here, so a failure to rename the production object is reported
  // but the result is still 1. The object is read first and only its name changed, so the other
  // fields go back as they were read. If it cannot be read, this step is skipped.
  processing::SProcessingObject object;
  object.Type = processing::kPlate;
  object.NumericID = NumericID;
  object.CustomerID = CustomerID;
  object.DatabaseName = Database;
  if (processing::GetObjectInfo(Config().connect.c_str(), object) == 1) {
    object.Name = Name;
    if (processing::UpdateObjectInfo(Config().connect.c_str(), object) != 1)
      shared::Error("Update failed: KIVProduction Database access error.");
  }
  return 1;
}

// Returns 1 only after the deletion is committed; a plate still in use, a declined question and a
// database error all give 0. The checks run before the transaction begins, so no transaction of
// this method is open while a dialog waits for the user.
int CPlateData::DeletePlate(int plateId) {
  if (plateId == 0) return 0;
  const std::string id = std::to_string(plateId);
  // Rows found by a check block the deletion when asks is false. When it is true the user may
  // confirm and go on.
  struct Check {
    std::string sql, databases;
    const char* message;
    int kind;
    bool asks;
  };
  std::string customer = CustomerID;
  // PreProcess works on a copy, so CustomerID itself keeps its value for the later calls.
  shared::PreProcess(customer);
  const Check checks[] = {
      {"SELECT DISTINCT t1.NumericID, t1.Barcode FROM &1.tblPlateSetPlates t2, &1.tblPlateSet t1 WHERE t1.NumericID = "
       "t2.PlateSetID AND t1.CustomerID = t2.CustomerID AND t2.PlateID = " +
           id + " AND t2.CustomerID = '" + customer + "'",
       "KIVProduction",
       "This plate is located in the following Plate Set(s). You must remove these Plate Set(s) before deleting this "
       "plate.",
       12, false},
      {"SELECT distinct t1.NumericID, t1.Barcode FROM &1.tblBatch t1, &1.tblBatchDtls t2 WHERE t2.PlateID = " + id +
           " AND t1.NumericID = t2.BatchID",
       Database,
       "This plate is located in the following batches. You must remove these batches before deleting this plate.", 6,
       false},
      {"SELECT objecttreenodedetails.NodeId, RTRIM(objecttreenode.NodeLabel) + ' ' + objecttreenode.Description FROM "
       "&1.tblObjectTreeNodeDtls objecttreenodedetails, &1.tblObjectTreeNode objecttreenode WHERE "
       "objecttreenodedetails.NodeId = objecttreenode.NumericId AND objecttreenodedetails.ObjectID = " +
           id + " AND objecttreenodedetails.ObjectType = " + "1" + " ORDER BY objecttreenodedetails.NodeId",
       Database,
       "The following project hierarchy nodes contain the plate you have chosen to delete. Do you wish to delete this "
       "plate and remove it from the listed nodes?",
       4, true},
  };
  std::vector<std::string> nodeIds;
  for (const Check& check : checks) {
    hostrel::CDBQueryResults rows;
    // Without knowing what holds the plate it is not deleted.
    if (!rows.Open(check.databases, check.sql)) {
      shared::Error("Database Error: " + rows.GetError());
      return 0;
    }
    if (rows.NumRows() == 0) continue;
    CDeleteObjectDlg list(&rows, check.message, "Plate", check.kind, check.asks);
    const int answer = list.DoModal();
    // For a blocking check the dialog only informs: even OK ends the deletion.
    if (!check.asks || answer != platform::IDOK) return 0;
    // Only the check on project nodes gets this far, so these are node ids. Their timestamps are
    // updated below.
    for (int r = 0; r < rows.NumRows(); ++r) nodeIds.push_back(Trimmed(rows.Get(r, 0)));
  }

  platform::WaitCursor wait;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return 0;
  auto fail = [&db](const std::string& driverText) {
    db.Rollback();
    db.Close();
    shared::Error("Database Error: " + driverText);
    return 0;
  };
  if (!db.BeginTrans()) return fail(DriverText(db));
  // Wells, node links, the production object and the timestamp go before the plate row they belong
  // to. All of it shares one transaction, so a failure at any step keeps the plate whole.
  if (!db.ExecuteSQL(shared::FormatSQL("DELETE FROM &1.tblWell where PlateID = " + id, Database)))
    return fail(DriverText(db));
  // The nodes are about to lose an entry, so their own timestamps change in the same transaction.
  if (ledgerin::ForceUpdateMultiTimestamp(db.hdbc(), Database, "tblObjectTreeNodeStats", nodeIds) ==
      ledgerin::kStampDatabaseError) {
    db.Rollback();
    db.Close();
    return 0;
  }
  if (!db.ExecuteSQL(shared::FormatSQL(
          "DELETE FROM &1.tblObjectTreeNodeDtls where ObjectID = " + id + " AND ObjectType = " + "1", Database)))
    return fail(DriverText(db));
  if (processing::DeleteProdDBObj(db, CustomerID.c_str(), processing::kPlate, plateId) == 0) {
    db.Rollback();
    db.Close();
    shared::Error("Delete failed: KIVProduction Database access error.");
    return 0;
  }
  if (ledgerin::DeleteTimestamp(db.hdbc(), Database, "tblPlateStats", id, "NumericID") == 0) {
    db.Rollback();
    db.Close();
    shared::Warning("Failed to delete plate.  DeletePlate::DeleteTimestamp");
    return 0;
  }
  if (!db.ExecuteSQL(shared::FormatSQL("DELETE FROM &1.tblPlate where NumericID = " + id, Database)))
    return fail(DriverText(db));
  if (!db.CommitTrans()) return fail(DriverText(db));
  db.Close();
  return 1;
}

// Creates count plates one after another and reports the result to the user. lastId and
// lastBarcode are set only after a plate is committed, so after a failure they name the last plate
// that was saved, or keep the caller's values if there was none.
bool CreateNewPlates(int& lastId, std::string& lastBarcode, int count, int wells, int plateTypeId, int plateClass,
                     int recvState, const std::string& referenceId, const std::string& notes) {
  CPlateData plate;
  // The attributes of every plate go through the global connection: held
  // open for the run instead of opened per plate.
  ledgerin::GlobalConnectionUse global;
  // The progress range is kept at 1 or more, even for a count of 0.
  CProgressDlg progress(count > 0 ? count : 1, nullptr);
  progress.SetCaption("Create Plates");
  std::string connect;
  ledgerin::GetConnectString(connect);
  shared::CDatabase db;
  if (!shared::OpenDb(db, connect)) {
    progress.Close();
    return false;
  }
  // The date is taken once, so a run that passes midnight keeps one date and the remembered
  // deadline still matches for each plate.
  const std::string today = ledgerin::GetCurDate();
  std::string firstBarcode;
  int created = 0;
  for (int i = 1; i <= count; ++i) {
    char message[64];
    std::snprintf(message, sizeof message, "Creating Plate: %d of %d", i, count);
    progress.SetMessage(message);
    progress.Advance(1);
    platform::WaitCursor wait;
    // The same record is refilled for each plate; CreatePlate_Db replaces NumericID and Barcode.
    plate.PlateTypeID = plateTypeId;
    plate.SetNumWells(std::to_string(wells));
    plate.SetClass(plateClass);
    plate.SetRecvState(recvState);
    plate.SetRecvDate(today);
    plate.SetReferenceID(referenceId);
    plate.SetNotes(notes);
    std::string error;
    // The chain stops at the first step that fails. Since each plate has its own transaction, a
    // failure at plate 3 rolls back that plate alone, and plates 1 and 2 stay in the database.
    const bool done = db.BeginTrans() && plate.CreatePlate_Db(db, error) == 1 && db.CommitTrans();
    if (!done) {
      // An empty text means the failing step set none, as when the transaction could not begin or
      // commit. The driver's text is then read before the rollback.
      if (error.empty()) error = DriverText(db);
      db.Rollback();
      db.Close();
      progress.Close();
      shared::Error("Error occured while creating plates : \n " + error);
      return false;
    }
    ++created;
    if (i == 1) firstBarcode = plate.GetBarcode();
    lastId = plate.NumericID;
    lastBarcode = plate.GetBarcode();
  }
  db.Close();
  progress.Close();
  char text[256];
  // The barcodes are shown as a first and last pair only for more than one plate. snprintf cuts
  // the message if it would not fit in the buffer.
  if (created == 1)
    std::snprintf(text, sizeof text, "One plate was created with %d wells: %s", wells, firstBarcode.c_str());
  else
    std::snprintf(text, sizeof text, "%d plates with %d wells were created.\n\nFirst plate: %s\nLast plate: %s",
                  created, wells, firstBarcode.c_str(), created > 1 ? lastBarcode.c_str() : "");
  shared::Info(text);
  return true;
}

}  // namespace panelry
