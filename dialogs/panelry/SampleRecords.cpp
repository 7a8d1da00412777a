/*
 * Collects the trimmed fields of one probe, checks their lengths and stores the probe as a new
 * record. The constructor and setters fill the members, Validate compares them with their limits,
 * and CreateProbe_Db runs Validate itself before it opens a connection. The new index, the probe
 * row, its timestamp and the matching production object are then written over one connection
 * inside one transaction, so they are kept together or not at all. Success returns the new id,
 * failure returns 0.
 */
#include <cstdlib>
#include <string>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/RecordHelpers.h"
#include "platform/core/WaitCursor.h"
#include "processing/Processing.h"

namespace panelry {
namespace {

using records::Characters;
using records::Trimmed;

// The caller's text ends with an open bracket that is closed here: "Probe label is too long ("
// with 4 and 3 gives "Probe label is too long (4 characters.)" and a second line asking for 3
// characters or less.
std::string TooLong(const char* what, std::size_t length, int limit) {
  return std::string(what) + std::to_string(length) + " characters.)" + "\nPlease use " + std::to_string(limit) +
         " characters or less";
}

}  // namespace

// Database and customer start from the configuration and can be replaced through their setters
// before the probe is created. Tag starts as "0" because the INSERT takes it as a bare number.
CProbeData::CProbeData(const std::string& name, const std::string& fluorescentLabel, const std::string& ampTypeId,
                       const std::string& notes)
    : Database(Config().database),
      CustomerID(Config().customerId),
      Name(Trimmed(name)),
      FluorescentLabel(Trimmed(fluorescentLabel)),
      AmpTypeID(Trimmed(ampTypeId)),
      Notes(Trimmed(notes)),
      Tag("0") {}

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
// CreateProbe_Db overwrites this with the index it draws, so a value set here does not choose the
// id of a new probe.
void CProbeData::SetNumericID(const std::string& text) {
  NumericID = Trimmed(text);
}
void CProbeData::SetState(const std::string& text) {
  State = Trimmed(text);
}
void CProbeData::AddAnnotation(const std::string& column, const std::string& value, const std::string& displayName,
                               const std::string& maxLength) {
  Annotations.push_back({Trimmed(column), Trimmed(value), Trimmed(displayName), Trimmed(maxLength)});
}

// Returns 0 at the first text that is too long, after keeping its message in Message and showing
// it; later texts are then not checked.
int CProbeData::Validate() {
  struct Limit {
    const std::string& text;
    const char* what;
    int limit;
  };
  const Limit limits[] = {{Name, "Probe name is too long (", 80},
                          {FluorescentLabel, "Probe label is too long (", 3},
                          {Notes, "Notes are too long (", 255},
                          {ReferenceID, "Reference ID is too long (", 25}};
  for (const Limit& l : limits) {
    // A text exactly at its limit passes: a label of 3 characters is accepted, one of 4 is
    // refused.
    if (Characters(l.text) > static_cast<std::size_t>(l.limit)) {
      Message = TooLong(l.what, Characters(l.text), l.limit);
      shared::Error(Message);
      return 0;
    }
  }
  for (const SProbeAnnotation& a : Annotations) {
    // The limit arrives as text. An empty or non-numeric MaxLength reads as 0, which refuses every
    // value that is not empty.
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

long CProbeData::CreateProbe_Db() {
  if (!Validate()) return 0;
  platform::WaitCursor wait;
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return 0;
  // Ends the transaction and the connection before showing the message, so neither stays open
  // while the user reads it. The 0 it returns becomes the result of CreateProbe_Db.
  auto fail = [&db](const std::string& message) {
    db.Rollback();
    db.Close();
    shared::Error(message);
    return 0L;
  };
  // The driver's error text is copied into the message before fail rolls back, since a later call
  // on the connection could replace it.
  auto driverFail = [&db, &fail] { return fail("Database Error: " + db.LastException().m_strError); };
  if (!db.BeginTrans()) return driverFail();

  const long id = ledgerin::GetNextIndex(db.hdbc(), "NumProbes", 1, Database);
  if (id == 0)
    return fail(
        "Error creating probe.\nFailed to generate a new index for object.\nContact your system administrator.");
  NumericID = std::to_string(id);
  Barcode = Common::BuildBarcode(CustomerID, id, "3");

  // Both "0" and an empty id mean that no type was chosen and are stored as NULL.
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
  // Both states start equal. A State that is empty or not a number gives 0.
  object.CurState = object.RecState = static_cast<std::int32_t>(std::strtol(State.c_str(), nullptr, 10));
  std::string error;
  if (processing::InsertProdDBObj(db, object, error) == 0)
    return fail("Probe Insert failed: KIVProduction Database access error. \n" + error);

  if (!db.CommitTrans()) return driverFail();
  db.Close();
  return id;
}

}  // namespace panelry
