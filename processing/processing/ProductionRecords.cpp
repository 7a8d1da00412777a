// The production-tracking record of one object and the library's database
// exports that read, insert, update and delete it.

#include <cstdlib>
#include <string>

#include "common/Shared.h"
#include "platform/core/Exports.h"
#include "processing/Processing.h"
#include "processing/processing/SqlValues.h"

namespace processing {

// Has to outlive all users of its address, which the last registration below hands out; as a
// namespace-scope object it lives for the whole run.
SKeyInfo g_KivKeyInfo;

namespace {

// Fills the &1 in the statements on tracking tables and states. The update of the object's own
// table in StoreObjectInfo uses the object's DatabaseName instead.
constexpr const char* kProduction = "KIVProduction";

// These words are also parts of table names: kSample gives "Probe", then "tblProbe" and
// "tblProbeProdInfo". Changing a word for display would redirect the SQL.
const char* TypeNameOf(int kind) {
  switch (kind) {
    case kPlate:
      return "Plate";
    case kSlide:
      return "KIV";
    case kSample:
      return "Probe";
    case kBatch:
      return "Batch";
    default:
      return "";
  }
}

// Number, type and customer are all needed to find a row. Zero or empty means not given, so 0
// can't be used as a real NumericID.
bool HasKey(const SProcessingObject& o) {
  return o.NumericID != 0 && o.Type != 0 && !o.CustomerID.empty();
}

std::string MissingKey(const char* operation) {
  return std::string("Processing::") + operation +
         " Unable to update Production Database.\nNo ObjectID, Type or CustomerID were given.";
}

// Gives a table name only for the four kinds TypeNameOf knows. HasKey tests just for a nonzero
// type, so passing a known kind is up to the caller.
std::string TrackingTable(int kind) {
  return GetTypeTable(kind) + "ProdInfo";
}

// Reading, the existence check and the update share this condition, so they mean the same row.
std::string KeyCondition(const SProcessingObject& o) {
  return " WHERE NumericID = " + std::to_string(o.NumericID) + " AND CustomerID = " + QuotedText(o.CustomerID);
}

std::string Trimmed(std::string text) {
  shared::Trim(text);
  return text;
}

// The decimal value of a column's text; 0 for NULL, empty or no number.
std::int32_t IntOf(const std::string& text) {
  return static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

// The row's values as GetObjectInfo reads them, empty when there is no row.
struct TrackingValues {
  // Indexed by column position in GetObjectInfo's SELECT. Slots 5 to 7 stay empty, because those
  // columns are dates and go to the array below.
  std::string text[18];
  std::string dates[3];  // Received, Complete, Deadline
};

// Empty values set the numbers to 0 and clear the texts, so a missing row blanks these fields. The
// key fields NumericID, Type and CustomerID are not touched.
void Assign(SProcessingObject& o, const TrackingValues& v) {
  o.Barcode = Trimmed(v.text[0]);
  o.Name = Trimmed(v.text[1]);
  o.CurState = IntOf(v.text[2]);
  o.RecState = IntOf(v.text[3]);
  o.ReqState = IntOf(v.text[4]);
  o.Received = v.dates[0];
  o.Complete = v.dates[1];
  o.Deadline = v.dates[2];
  o.Priority = IntOf(v.text[8]);
  o.SequenceID = IntOf(v.text[9]);
  o.TransferID = IntOf(v.text[10]);
  o.Done = IntOf(v.text[11]);
  o.Notes = Trimmed(v.text[12]);
  o.CurGroupID = v.text[13].empty() ? 0 : IntOf(v.text[13]);
  o.Location = IntOf(v.text[14]);
  o.Quality = IntOf(v.text[15]);
  o.UsageCount = IntOf(v.text[16]);
  o.QueueState = IntOf(v.text[17]);
}

}  // namespace

std::string SProcessingObject::GetTypeName() const {
  return TypeNameOf(Type);
}

std::string SProcessingObject::GetStateName(std::int32_t stateId) const {
  // Uses find because the method is const and an unknown id must not add an entry; it yields an
  // empty name.
  auto it = StateNames.find(stateId);
  return it == StateNames.end() ? std::string() : it->second;
}

std::string GetTypeTable(int kind) {
  const std::string name = TypeNameOf(kind);
  return name.empty() ? std::string() : "tbl" + name;
}

// Returns 1 when the row was read. A 0 has two forms: after an error the object is unchanged,
// while without a row its tracking fields have been blanked.
int GetObjectInfo(const char* connect, SProcessingObject& object) {
  if (!HasKey(object)) {
    shared::Warning(MissingKey("GetObjectInfo"));
    return 0;
  }
  shared::CDatabase db;
  if (!shared::OpenDb(db, connect ? connect : "")) return 0;
  const std::string sql = shared::FormatSQL(
      "SELECT Barcode, Name, CurState, RecState, ReqState, Received, Complete, Deadline, Priority, SequenceID, "
      "TransferID, Done, Notes, CurGroupID, Location, Quality, UsageCount, QueueState FROM &1." +
          TrackingTable(object.Type) + KeyCondition(object),
      kProduction);
  shared::CRecordset rs(&db);
  TrackingValues values;
  bool found = false;
  bool ok = rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly);
  if (ok && !rs.IsEOF()) {
    found = true;
    for (short i = 0; ok && i < 18; ++i) {
      // Columns 5, 6 and 7 are Received, Complete and Deadline; subtracting 5 puts them in
      // dates[0] to dates[2].
      if (i >= 5 && i <= 7) {
        shared::CDBVariant date;
        ok = rs.GetFieldValue(i, date);
        values.dates[i - 5] = shared::DBVDateToString(date);
      } else {
        ok = rs.GetFieldValue(i, values.text[i]);
      }
    }
  }
  // Comes before Assign, so a read that failed halfway never leaves the object with a mix of old
  // and new values.
  if (!ok) {
    shared::Error("GetObjectInfo: " + rs.LastException().m_strError);
    return 0;
  }
  shared::CloseRs(rs);
  shared::CloseDb(db);
  Assign(object, values);
  return found ? 1 : 0;
}

// Runs on the caller's connection and commits nothing itself. Returns 1, or 0 with the reason in
// error, leaving it to the caller to show it.
long InsertProdDBObj(shared::CDatabase& db, SProcessingObject& object, std::string& error) {
  if (!HasKey(object)) {
    error = MissingKey("InsertProdDBObj");
    return 0;
  }
  const SProcessingObject& o = object;
  // Column list and values must keep the same order. Priority, SequenceID and TransferID are not
  // named, so the new row gets the table's defaults for them.
  const std::string sql = shared::FormatSQL(
      "INSERT INTO &1." + TrackingTable(o.Type) +
          " (NumericID, CustomerID, Barcode, Name, CurState, RecState, ReqState, Received, Complete, Deadline, "
          "Notes, Location, Quality, UsageCount, QueueState, CurGroupID, Done) VALUES (" +
          std::to_string(o.NumericID) + ", " + QuotedText(o.CustomerID) + ", " + shared::TickDelimString(o.Barcode) +
          ", " + shared::TickDelimString(o.Name) + ", " + IdOrNull(o.CurState) + ", " + IdOrNull(o.RecState) + ", " +
          IdOrNull(o.ReqState) + ", " + DateOrNull(o.Received) + ", " + DateOrNull(o.Complete) + ", " +
          DateOrNull(o.Deadline) + ", " + shared::TickDelimString(o.Notes) + ", " + IdOrNull(o.Location) + ", " +
          std::to_string(o.Quality) + ", " + std::to_string(o.UsageCount) + ", " + IdOrNull(o.QueueState) + ", " +
          IdOrNull(o.CurGroupID) + ", " + std::to_string(o.Done) + ")",
      kProduction);
  if (!db.ExecuteSQL(sql)) {
    error = db.LastException().m_strError;
    return 0;
  }
  return 1;
}

// Returns 1 when stored, 0 for a database error and -1 when the object is refused, for lack of a
// key or a row. It can issue two updates, and a failure of the second leaves the first done, so
// the caller must hold a transaction and roll back on anything but 1.
int StoreObjectInfo(shared::CDatabase& db, const SProcessingObject& object, std::string& error) {
  if (!HasKey(object)) {
    error = MissingKey("UpdateObjectInfo");
    return -1;
  }
  const SProcessingObject& o = object;
  {
    // An update that meets no row would store nothing while saying it had.
    shared::CRecordset rs(&db);
    if (shared::OpenRs(
            rs, shared::FormatSQL("SELECT 1 FROM &1." + TrackingTable(o.Type) + KeyCondition(o), kProduction)) != 1) {
      error = rs.LastException().m_strError;
      return 0;
    }
    const bool found = !rs.IsEOF();
    // Closed before the updates, which use the same connection.
    shared::CloseRs(rs);
    if (!found) {
      error = "Processing::UpdateObjectInfo The object has no production-tracking row.";
      return -1;
    }
  }
  // Only these two kinds have the dates copied: Complete becomes GenerationDate and Received
  // becomes RecvDate.
  if (o.Type == kPlate || o.Type == kSample) {
    // The object table keeps the same two dates for its own readers.
    const std::string sql = shared::FormatSQL(
        "UPDATE &1." + GetTypeTable(o.Type) + " SET GenerationDate = " + DateOrNull(o.Complete) +
            ", RecvDate = " + DateOrNull(o.Received) + " WHERE NumericID = " + std::to_string(o.NumericID),
        o.DatabaseName);
    if (!db.ExecuteSQL(sql)) {
      error = db.LastException().m_strError;
      return 0;
    }
  }
  // Barcode and Priority are not among the columns set, so changes to them in the object are not
  // stored here.
  const std::string sql = shared::FormatSQL(
      "UPDATE &1." + TrackingTable(o.Type) + " SET CurState = " + IdOrNull(o.CurState) +
          ", RecState = " + IdOrNull(o.RecState) + ", ReqState = " + IdOrNull(o.ReqState) +
          ", Received = " + DateOrNull(o.Received) + ", Complete = " + DateOrNull(o.Complete) +
          ", Deadline = " + DateOrNull(o.Deadline) + ", Name = " + shared::TickDelimString(o.Name) +
          ", SequenceID = " + IdOrNull(o.SequenceID) + ", TransferID = " + IdOrNull(o.TransferID) +
          ", Done = " + std::to_string(o.Done) + ", Notes = " + shared::TickDelimString(o.Notes) +
          ", Location = " + IdOrNull(o.Location) + ", CurGroupID = " + IdOrNull(o.CurGroupID) +
          ", Quality = " + std::to_string(o.Quality) + ", UsageCount = " + std::to_string(o.UsageCount) +
          ", QueueState = " + IdOrNull(o.QueueState) + KeyCondition(o),
      kProduction);
  if (!db.ExecuteSQL(sql)) {
    error = db.LastException().m_strError;
    return 0;
  }
  return 1;
}

// Wraps StoreObjectInfo in a transaction on a connection of its own and shows any error, so both
// updates are kept or neither.
int UpdateObjectInfo(const char* connect, SProcessingObject& object) {
  if (!HasKey(object)) {
    shared::Warning(MissingKey("UpdateObjectInfo"));
    return 0;
  }
  shared::CDatabase db;
  if (!shared::OpenDb(db, connect ? connect : "")) return 0;
  std::string error;
  int stored = 0;
  if (!db.BeginTrans()) {
    error = db.LastException().m_strError;
  } else {
    stored = StoreObjectInfo(db, object, error);
    // Commits only after a full success. A failed commit turns the result into 0 and so takes the
    // rollback path too.
    if (stored == 1 && !db.CommitTrans()) {
      error = db.LastException().m_strError;
      stored = 0;
    }
  }
  if (stored != 1) {
    db.Rollback();
    // A negative result carries a complete message of its own; only errors from the driver get the
    // "Database Error: " prefix.
    shared::Error(stored < 0 ? error : "Database Error: " + error);
    return 0;
  }
  shared::CloseDb(db);
  return 1;
}

// Returns 1 when both deletions succeed, else 0 without showing a message. No transaction is begun
// here, so a caller that needs both or neither must begin one.
long DeleteProdDBObj(shared::CDatabase& db, const char* customerId, int kind, int numericId) {
  if (!db.IsOpen() || kind == 0 || !customerId || !*customerId) return 0;
  const std::string condition =
      " WHERE NumericID = " + std::to_string(numericId) + " AND CustomerID = " + QuotedText(customerId);
  // Values first: they belong to the tracking row.
  if (!db.ExecuteSQL(shared::FormatSQL("DELETE FROM &1." + GetTypeTable(kind) + "Processing" + condition, kProduction)))
    return 0;
  if (!db.ExecuteSQL(shared::FormatSQL("DELETE FROM &1." + TrackingTable(kind) + condition, kProduction))) return 0;
  return 1;
}

// Returns the state's lead time in days and sets deadline to the base date plus that many days: 5
// days from 03/01/2024 give 03/06/2024. Every -1 leaves deadline empty, since it is cleared first
// and set last.
long GetObjectLeadTime(const char* connect, int kind, int stateId, const char* baseDate, std::string& deadline) {
  deadline.clear();
  shared::CDatabase db;
  if (!shared::OpenDb(db, connect ? connect : "")) return -1;
  const std::string base = baseDate ? baseDate : "";
  std::string from;
  // The two servers need different date expressions. Without a base date the server's own clock is
  // used, not that of this machine.
  if (shared::gbOracle.load())
    from = base.empty() ? "SYSDATE" : "TO_DATE(" + QuotedText(base) + ", 'MM/DD/YYYY HH24:MI:SS')";
  else
    from = base.empty() ? "GetDate()" : "CONVERT(datetime, " + QuotedText(base) + ")";
  // Adding a number to a date adds days on the server.
  const std::string sql = shared::FormatSQL("SELECT LeadDays, " + from + " + LeadDays FROM &1.tblStates WHERE Type = " +
                                                std::to_string(kind) + " AND StateID = " + std::to_string(stateId),
                                            kProduction);
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
    shared::Error("GetObjectLeadTime::" + rs.LastException().m_strError);
    return -1;
  }
  // An unknown kind and state is no error: -1 without a message.
  if (rs.IsEOF()) return -1;
  std::string days;
  shared::CDBVariant date;
  if (!rs.GetFieldValue(0, days) || !rs.GetFieldValue(1, date)) {
    shared::Error("GetObjectLeadTime::" + rs.LastException().m_strError);
    return -1;
  }
  // A NULL lead time means that none is defined, which must stay distinct from a lead time of 0
  // days.
  if (days.empty()) return -1;
  deadline = shared::DBVDateToString(date);
  return std::strtol(days.c_str(), nullptr, 10);
}

namespace {

// Other libraries bind these by name (and ordinal) at run time.
const platform::ExportRegistration kExports[] = {
    {"processing", "DeleteProdDBObj", platform::Guarded<&DeleteProdDBObj>, 1},
    {"processing", "GetObjectInfo", platform::Guarded<&GetObjectInfo>, 5},
    {"processing", "GetObjectLeadTime", platform::Guarded<&GetObjectLeadTime>, 6},
    {"processing", "InsertProdDBObj", platform::Guarded<&InsertProdDBObj>, 7},
    {"processing", "UpdateObjectInfo", platform::Guarded<&UpdateObjectInfo>, 11},
};

// The key-handling record of the dialog library's slide processing page is
// exported data: the look-up gives its address.
struct DataRegistration {
  // Registers from its constructor, so defining a static object is enough. The cast is needed
  // because the registry stores function pointers; whoever looks the name up must cast back to a
  // data pointer and not call it.
  DataRegistration(const char* name, void* address, unsigned ordinal) {
    platform::RegisterExport("processing", name, reinterpret_cast<platform::FARPROC>(address), ordinal);
  }
};
const DataRegistration kKeyInfoExport("g_KivKeyInfo", &g_KivKeyInfo, 12);

}  // namespace

}  // namespace processing
