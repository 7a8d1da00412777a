// Shipped plates (tblShipPlate) and their shipments (type 2, "C").

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "orders/stovrel/Items.h"

namespace stovrel {

namespace {

// PlateTrans passes this to the CTransaction constructor, which makes the shared transaction code
// work for plates. Being a constant, it exists before any PlateTrans is built.
constexpr TransactionKind kPlateShipment{"C", 2, 0, 0, IPlateTrans::kIIDText.data()};

// The decimal number at the start of a text, 0 when there is none.
std::int32_t LeadingNumber(const std::string& text) {
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise be taken for a failure of this call.
  errno = 0;
  const long n = std::strtol(text.c_str(), nullptr, 10);
  // Clamps instead of wrapping. Where long has 64 bits, "99999999999" converts without ERANGE and
  // the comparison catches it; where it has 32 bits, ERANGE does. Both give 2147483647, and a
  // large negative number gives INT_MIN.
  if (errno == ERANGE || n > INT_MAX || n < INT_MIN) return n < 0 ? INT_MIN : INT_MAX;
  return static_cast<std::int32_t>(n);
}

// Produces SQL text, which is why the statements take it with %s and not %d: -1 is written as
// NULL, while 0 stays a real stored value.
std::string Unsettable(std::int32_t value) {
  return value == -1 ? "NULL" : IntText(value);
}

}  // namespace

// Registers the names and numbers by which automation clients reach the plate. Clients may have
// stored the numbers, so keep them and give new members unused ones. ID and PCRPrimerName have no
// putter and are read-only to clients.
Plate::Plate() {
  using I = IPlate;
  au::DispatchTable& t = Members();
  t.Property("Barcode", 1, Getter(this, &I::get_Barcode), Putter(this, &I::put_Barcode));
  t.Property("PCRPrimerID", 2, Getter(this, &I::get_PCRPrimerID), Putter(this, &I::put_PCRPrimerID));
  t.Property("State", 3, Getter(this, &I::get_State), Putter(this, &I::put_State));
  t.Property("Disposition", 4, Getter(this, &I::get_Disposition), Putter(this, &I::put_Disposition));
  t.Property("SampleState", 5, Getter(this, &I::get_SampleState), Putter(this, &I::put_SampleState));
  t.Property("Name", 6, Getter(this, &I::get_Name), Putter(this, &I::put_Name));
  t.Property("ReferenceID", 7, Getter(this, &I::get_ReferenceID), Putter(this, &I::put_ReferenceID));
  t.Property("Tag", 8, Getter(this, &I::get_Tag), Putter(this, &I::put_Tag));
  t.Property("NumWells", 9, Getter(this, &I::get_NumWells), Putter(this, &I::put_NumWells));
  t.Method("Update", 10, OutMethod(this, &I::Update));
  t.Property("ID", 11, Getter(this, &I::get_ID));
  t.Property("PCRPrimerName", 12, Getter(this, &I::get_PCRPrimerName));
  t.Property("Notes", 13, Getter(this, &I::get_Notes), Putter(this, &I::put_Notes));
  t.Property("NumWellsFilled", 14, Getter(this, &I::get_NumWellsFilled), Putter(this, &I::put_NumWellsFilled));
  t.Property("Barcode2", 15, Getter(this, &I::get_Barcode2), Putter(this, &I::put_Barcode2));
  t.Property("PlateTypeID", 16, Getter(this, &I::get_PlateTypeID), Putter(this, &I::put_PlateTypeID));
  t.Property("UsageCount", 17, Getter(this, &I::get_UsageCount), Putter(this, &I::put_UsageCount));
  t.Property("Quality", 18, Getter(this, &I::get_Quality), Putter(this, &I::put_Quality));
  t.Property("RecvDate", 19, Getter(this, &I::get_RecvDate), Putter(this, &I::put_RecvDate));
  t.Method("Remove", 20, OutMethod(this, &I::Remove));
}

HRESULT Plate::get_PCRPrimerName(std::string* v) {
  if (!v) return au::E_POINTER;
  // The name is looked up on first use, so plates whose primer name is never asked for cost no
  // query.
  if (!primerNameLoaded_) LookUpPrimerName();
  *v = pcrPrimerName_;
  return au::S_OK;
}

void Plate::LookUpPrimerName() {
  // -1 means that the plate has no primer. That is a final answer, so it is remembered without
  // opening the database.
  if (pcrPrimerId_ == -1) {
    primerNameLoaded_ = true;
    return;
  }
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetRelvoConnect())) return;
  shared::CRecordset rs(&db);
  const int opened =
      OpenQuery(rs, Sql("SELECT Name FROM KIVRelvo.dbo.tblPCRPrimer WHERE (NumericID = %d)", pcrPrimerId_));
  // A failed query leaves the flag false, and the next call tries again. A query that ran but
  // found no row counts as answered, so a missing primer is not looked up repeatedly.
  if (opened != 0) {
    if (opened == 1 && !rs.IsEOF()) pcrPrimerName_ = TextColumn(rs, 0, true);
    primerNameLoaded_ = true;
  }
  // The record set was built on db, so it is closed before the connection. This also runs after a
  // failed query.
  CloseQuery(rs);
  CloseDatabase(db);
}

// Returns 1 when the row is written or needs no writing, 0 on failure. The transaction must
// already have a positive number, because the row refers to it; the connection belongs to the
// caller and stays open.
int Plate::WriteRow(shared::CDatabase& db) {
  if (!db.IsOpen() || marks_.transactionId <= 0) return 0;
  const std::string barcode = SqlValue(barcode_), referenceId = SqlValue(referenceId_), name = SqlValue(name_),
                    notes = SqlValue(notes_), barcode2 = SqlValue(barcode2_), usageCount = Unsettable(usageCount_),
                    quality = Unsettable(quality_);
  // The type is text in the object but a number in the table: "12B" is stored as 12, and a text
  // without leading digits as 0.
  const std::int32_t plateType = LeadingNumber(plateTypeId_);
  std::int32_t id = marks_.id;
  std::string sql;
  // Tested before modified, so a new plate is inserted even if no property was ever set.
  if (marks_.isNew) {
    // The number goes into a local variable. If the insert fails, marks_ still describes an
    // unsaved plate, and a later attempt draws a new number.
    id = GetNextID("NumShipPlates", db);
    if (id < 1) return 0;
    sql =
        Sql("INSERT INTO KIVRelvo.dbo.tblShipPlate(Tag,NumericID,TransactionID,ReferenceID,Name,Barcode, SampleState, "
            "State, NumWells, NumWellsFilled, Disposition, PCRPrimerID,Notes, PlateBarcode, PlateTypeID,UsageCount,"
            "Quality) VALUES(%d,%d,%d,%s,%s,%s,%d,%d,%d,%d,%d,%d,%s,%s,%d,%s,%s)",
            1, id, marks_.transactionId, referenceId.c_str(), name.c_str(), barcode.c_str(), sampleState_, state_,
            numWells_, numWellsFilled_, disposition_, pcrPrimerId_, notes.c_str(), barcode2.c_str(), plateType,
            usageCount.c_str(), quality.c_str());
  } else if (marks_.modified) {
    if (id < 1) return 0;
    sql =
        Sql("UPDATE KIVRelvo.dbo.tblShipPlate SET Tag=%d,TransactionID=%d,ReferenceID=%s,Name=%s,Barcode=%s,"
            "SampleState=%d,State=%d,NumWells=%d,NumWellsFilled=%d,Disposition=%d,PCRPrimerID=%d, Notes=%s, "
            "PlateBarcode=%s, PlateTypeID=%d, UsageCount=%s, Quality=%s WHERE NumericID = %d",
            1, marks_.transactionId, referenceId.c_str(), name.c_str(), barcode.c_str(), sampleState_, state_,
            numWells_, numWellsFilled_, disposition_, pcrPrimerId_, notes.c_str(), barcode2.c_str(), plateType,
            usageCount.c_str(), quality.c_str(), id);
  } else {
    return 1;
  }
  // The marks change only after the statement has succeeded; otherwise a failed plate would pass
  // for a stored one and be skipped by the next save.
  if (!db.ExecuteSQL(sql)) return 0;
  MarkWritten(id);
  return 1;
}

// Columns are read by position, so this order must match the SELECT in PlateTrans::LoadItems.
// Fields are assigned directly, not through the setters.
void Plate::ReadShipmentRow(shared::CRecordset& rs, std::int32_t transactionId) {
  barcode_ = TextColumn(rs, 1);
  name_ = TextColumn(rs, 2);
  referenceId_ = TextColumn(rs, 3);
  pcrPrimerId_ = LongColumn(rs, 4);
  sampleState_ = LongColumn(rs, 5);
  state_ = LongColumn(rs, 6);
  numWells_ = LongColumn(rs, 7);
  numWellsFilled_ = LongColumn(rs, 8);
  disposition_ = LongColumn(rs, 9);
  notes_ = TextColumn(rs, 10);
  barcode2_ = TextColumn(rs, 11);
  plateTypeId_ = TextColumn(rs, 12);
  // The joined name is already at hand, so get_PCRPrimerName needs no query of its own for each
  // plate of a shipment.
  pcrPrimerName_ = TextColumn(rs, 13);
  primerNameLoaded_ = true;
  // Read so that an update writes back the stored counts, not unset ones.
  usageCount_ = IsNullColumn(rs, 14) ? kUnset : LongColumn(rs, 14);
  quality_ = IsNullColumn(rs, 15) ? kUnset : LongColumn(rs, 15);
  MarkLoaded(LongColumn(rs, 0), transactionId);
}

// Expects a different column order from ReadShipmentRow: the barcode is column 0 and the plate's
// number column 16. No primer name is read, so it is looked up when first asked for.
void Plate::ReadInventoryRow(shared::CRecordset& rs) {
  barcode_ = TextColumn(rs, 0);
  quality_ = IsNullColumn(rs, 1) ? kUnset : LongColumn(rs, 1);
  name_ = TextColumn(rs, 2);
  numWells_ = LongColumn(rs, 3);
  plateTypeId_ = TextColumn(rs, 4);
  recvDate_ = DateText(ValueColumn(rs, 5));
  sampleState_ = LongColumn(rs, 6);
  usageCount_ = IsNullColumn(rs, 7) ? kUnset : LongColumn(rs, 7);
  referenceId_ = TextColumn(rs, 8);
  // Taken from the row, not from the caller as in ReadShipmentRow, and kept until MarkLoaded
  // receives it together with the plate's number.
  const std::int32_t transactionId = LongColumn(rs, 9);
  state_ = LongColumn(rs, 10);
  numWellsFilled_ = LongColumn(rs, 11);
  disposition_ = LongColumn(rs, 12);
  pcrPrimerId_ = LongColumn(rs, 13);
  notes_ = TextColumn(rs, 14);
  barcode2_ = TextColumn(rs, 15);
  MarkLoaded(LongColumn(rs, 16), transactionId);
}

PlateTrans::PlateTrans() : CTransaction(kPlateShipment) {}

// Appends to Items() without clearing it. If the database or the query cannot be opened, nothing
// is added, and since there is no result the caller is not told.
void PlateTrans::LoadItems() {
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetRelvoConnect())) return;
  shared::CRecordset rs(&db);
  // A plate shipped without a primer (PCRPrimerID -1) is read too: an inner
  // join would hide it from the receiving.
  const std::string sql = Sql(
      "SELECT  Plate.NumericID, Plate.Barcode, Plate.Name, Plate.ReferenceID, Plate.PCRPrimerID, Plate.SampleState, "
      "Plate.State, Plate.NumWells, Plate.NumWellsFilled,Plate.Disposition, Plate.Notes, Plate.PlateBarcode, "
      "Plate.PlateTypeID, PCRPrimer.Name, Plate.UsageCount, Plate.Quality  FROM KIVRelvo.dbo.tblShipPlate As Plate "
      "LEFT OUTER JOIN KIVRelvo.dbo.tblPCRPrimer As PCRPrimer ON Plate.PCRPrimerID = PCRPrimer.NumericID "
      "WHERE (TransactionID = %d) ORDER BY Plate.NumericID",
      ID());
  if (OpenQuery(rs, sql) == 1) {
    for (; !rs.IsEOF(); rs.MoveNext()) {
      // A separate object for each row: the list keeps references, so reusing one plate would make
      // all entries show the last row.
      au::ComPtr<Plate> plate = au::MakeObject<Plate>();
      plate->ReadShipmentRow(rs, ID());
      Items().push_back(plate);
    }
  }
  CloseQuery(rs);
  CloseDatabase(db);
}

}  // namespace stovrel
