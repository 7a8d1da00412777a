// Shipped sample pairs (tblShipProbe) and their shipments (type 1, "B").

#include "orders/stovrel/Items.h"

namespace stovrel {

namespace {

constexpr TransactionKind kProbeShipment{"B", 1, 0, 0, IProbeTrans::kIIDText.data()};

// The columns that every read of a pair takes, after its id.
constexpr const char* kPairColumns =
    "Barcode, Probe1ReferenceID, Probe2ReferenceID, Probe1Name, Probe2Name, SampleAmount, SampleState, "
    "SampleTreatment_Amount, SampleTreatment_Text, NumProbe1, NumProbe2, HybType, Notes, State, Probe1Barcode, "
    "Probe2Barcode, Amplification, OpticalDensity";

}  // namespace

// IsNonHuman, IsCrossSpecies and IsBacterial have no column of their own name in the table, and
// HybType, which is stored, has no property of that name. ID can only be read, since WriteRow and
// the load methods assign it.
Probe::Probe() {
  using I = IProbe;
  au::DispatchTable& t = Members();
  t.Property("Barcode", 1, Getter(this, &I::get_Barcode), Putter(this, &I::put_Barcode));
  t.Property("Probe1Name", 2, Getter(this, &I::get_Probe1Name), Putter(this, &I::put_Probe1Name));
  t.Property("Probe2Name", 3, Getter(this, &I::get_Probe2Name), Putter(this, &I::put_Probe2Name));
  t.Property("Probe1ReferenceID", 4, Getter(this, &I::get_Probe1ReferenceID), Putter(this, &I::put_Probe1ReferenceID));
  t.Property("Probe2ReferenceID", 5, Getter(this, &I::get_Probe2ReferenceID), Putter(this, &I::put_Probe2ReferenceID));
  t.Property("Notes", 6, Getter(this, &I::get_Notes), Putter(this, &I::put_Notes));
  t.Property("NumProbe1", 7, Getter(this, &I::get_NumProbe1), Putter(this, &I::put_NumProbe1));
  t.Property("NumProbe2", 8, Getter(this, &I::get_NumProbe2), Putter(this, &I::put_NumProbe2));
  t.Property("Probe1Barcode", 9, Getter(this, &I::get_Probe1Barcode), Putter(this, &I::put_Probe1Barcode));
  t.Property("Probe2Barcode", 10, Getter(this, &I::get_Probe2Barcode), Putter(this, &I::put_Probe2Barcode));
  t.Property("SampleState", 11, Getter(this, &I::get_SampleState), Putter(this, &I::put_SampleState));
  t.Property("SampleAmount", 12, Getter(this, &I::get_SampleAmount), Putter(this, &I::put_SampleAmount));
  t.Property("IsNonHuman", 13, Getter(this, &I::get_IsNonHuman), Putter(this, &I::put_IsNonHuman));
  t.Property("IsCrossSpecies", 14, Getter(this, &I::get_IsCrossSpecies), Putter(this, &I::put_IsCrossSpecies));
  t.Property("TreatmentAmount", 15, Getter(this, &I::get_TreatmentAmount), Putter(this, &I::put_TreatmentAmount));
  t.Property("TreatmentText", 16, Getter(this, &I::get_TreatmentText), Putter(this, &I::put_TreatmentText));
  t.Property("State", 17, Getter(this, &I::get_State), Putter(this, &I::put_State));
  t.Property("Tag", 18, Getter(this, &I::get_Tag), Putter(this, &I::put_Tag));
  t.Property("ID", 19, Getter(this, &I::get_ID));
  t.Property("Amplification", 20, Getter(this, &I::get_Amplification), Putter(this, &I::put_Amplification));
  t.Property("OpticalDensity", 21, Getter(this, &I::get_OpticalDensity), Putter(this, &I::put_OpticalDensity));
  t.Method("Update", 22, OutMethod(this, &I::Update));
  t.Method("Remove", 23, OutMethod(this, &I::Remove));
  t.Property("IsBacterial", 24, Getter(this, &I::get_IsBacterial), Putter(this, &I::put_IsBacterial));
}

// Through this COM query a client learns whether failed calls on an interface leave an error
// object behind. Only IProbe is answered with S_OK.
HRESULT Probe::InterfaceSupportsErrorInfo(const au::IID& iid) {
  return iid == au::IidOf<IProbe>() ? au::S_OK : au::S_FALSE;
}

// Writes the pair on the caller's connection and starts no transaction. The pair must already
// belong to a stored shipment: without a transaction id above 0 the result is 0, even for a pair
// that has no changes to write.
int Probe::WriteRow(shared::CDatabase& db) {
  if (!db.IsOpen() || marks_.transactionId <= 0) return 0;
  const std::string barcode = SqlValue(barcode_), probe1Ref = SqlValue(probe1ReferenceId_),
                    probe2Ref = SqlValue(probe2ReferenceId_), probe1Name = SqlValue(probe1Name_),
                    probe2Name = SqlValue(probe2Name_), amount = SqlValue(sampleAmount_),
                    treatment = SqlValue(treatmentText_), notes = SqlValue(notes_),
                    probe1Barcode = SqlValue(probe1Barcode_), probe2Barcode = SqlValue(probe2Barcode_);
  // A copy, so that marks_ stays untouched until the statement has succeeded.
  std::int32_t id = marks_.id;
  std::string sql;
  // Comes before the modified test, since a new pair that was also changed has no row to update
  // yet.
  if (marks_.isNew) {
    id = GetNextID("NumShipProbes", db);
    if (id < 1) return 0;
    // Tag and OMTag are written as 1 here and in the UPDATE. The density goes out with %f, thus
    // with six decimals: 1.8 becomes 1.800000, and anything finer is rounded away. The arguments
    // must keep the order of the column list, because the format ties them to it by position only.
    sql =
        Sql("INSERT INTO KIVRelvo.dbo.tblShipProbe(Tag,OMTag, NumericID,Barcode,TransactionID,Probe1ReferenceID,"
            "Probe2ReferenceID,Probe1Name, Probe2Name, SampleAmount, SampleState, SampleTreatment_Amount, "
            "SampleTreatment_Text, NumProbe1, NumProbe2, HybType, Notes, State, Probe1Barcode, Probe2Barcode, "
            "Amplification, OpticalDensity) VALUES(%d,%d,%d,%s,%d,%s,%s,%s,%s,%s,%d,%d,%s,%d,%d,%d,%s,%d,%s,%s,%d,%f)",
            1, 1, id, barcode.c_str(), marks_.transactionId, probe1Ref.c_str(), probe2Ref.c_str(), probe1Name.c_str(),
            probe2Name.c_str(), amount.c_str(), sampleState_, treatmentAmount_, treatment.c_str(), numProbe1_,
            numProbe2_, hybType_, notes.c_str(), state_, probe1Barcode.c_str(), probe2Barcode.c_str(), amplification_,
            static_cast<double>(opticalDensity_));
  } else if (marks_.modified) {
    // Without a valid id the WHERE clause could not name the row of this pair, so the update is
    // refused.
    if (id < 1) return 0;
    sql =
        Sql("UPDATE KIVRelvo.dbo.tblShipProbe SET Tag=%d,OMTag=%d,Barcode=%s,TransactionID=%d,Probe1ReferenceID=%s,"
            "Probe2ReferenceID=%s,Probe1Name=%s,Probe2Name=%s,SampleAmount=%s,SampleState=%d,"
            "SampleTreatment_Amount=%d,SampleTreatment_Text=%s,NumProbe1=%d,NumProbe2=%d,HybType=%d,Notes=%s,State=%d,"
            "Probe1Barcode=%s,Probe2Barcode=%s, Amplification=%d, OpticalDensity=%f WHERE NumericID = %d",
            1, 1, barcode.c_str(), marks_.transactionId, probe1Ref.c_str(), probe2Ref.c_str(), probe1Name.c_str(),
            probe2Name.c_str(), amount.c_str(), sampleState_, treatmentAmount_, treatment.c_str(), numProbe1_,
            numProbe2_, hybType_, notes.c_str(), state_, probe1Barcode.c_str(), probe2Barcode.c_str(), amplification_,
            static_cast<double>(opticalDensity_), id);
  } else {
    // An unchanged pair needs no statement and counts as written.
    return 1;
  }
  if (!db.ExecuteSQL(sql)) return 0;
  // Reached only after the statement succeeded. After a failed INSERT the pair is still marked
  // new, so the next attempt draws another number and inserts again.
  MarkWritten(id);
  return 1;
}

// Starts at column 1 because column 0 differs between the two queries: LoadByID selects
// TransactionID there, LoadItems selects NumericID. Each caller therefore passes both ids itself.
// Columns 1 to 18 follow kPairColumns, and a name moved there must be moved here too.
void Probe::ReadRow(shared::CRecordset& rs, std::int32_t id, std::int32_t transactionId) {
  barcode_ = TextColumn(rs, 1);
  probe1ReferenceId_ = TextColumn(rs, 2);
  probe2ReferenceId_ = TextColumn(rs, 3);
  probe1Name_ = TextColumn(rs, 4);
  probe2Name_ = TextColumn(rs, 5);
  sampleAmount_ = TextColumn(rs, 6);
  sampleState_ = LongColumn(rs, 7);
  treatmentAmount_ = LongColumn(rs, 8);
  treatmentText_ = TextColumn(rs, 9);
  numProbe1_ = LongColumn(rs, 10);
  numProbe2_ = LongColumn(rs, 11);
  hybType_ = LongColumn(rs, 12);
  notes_ = TextColumn(rs, 13);
  state_ = LongColumn(rs, 14);
  probe1Barcode_ = TextColumn(rs, 15);
  probe2Barcode_ = TextColumn(rs, 16);
  amplification_ = LongColumn(rs, 17);
  // A pair stored without a density reads as never measured.
  opticalDensity_ = static_cast<float>(DoubleColumn(rs, 18, -1.0));
  // Hands over both ids last, when all fields hold the values of the row.
  MarkLoaded(id, transactionId);
}

// Returns false both for an unknown id and for a failed query, and leaves the pair unchanged in
// either case.
bool Probe::LoadByID(std::int32_t id) {
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetRelvoConnect())) return false;
  shared::CRecordset rs(&db);
  // Amplification and OpticalDensity are read too, so that an update of the
  // pair writes back what is stored rather than the initial values.
  const std::string sql =
      Sql("SELECT TransactionID, %s FROM KIVRelvo.dbo.tblShipProbe WHERE NumericID = %d", kPairColumns, id);
  bool read = false;
  if (OpenQuery(rs, sql) == 1 && !rs.IsEOF()) {
    // The id is known from the call, so column 0 supplies the shipment. For id 42 in shipment 7,
    // ReadRow receives 42 and 7.
    ReadRow(rs, id, LongColumn(rs, 0));
    read = true;
  }
  CloseQuery(rs);
  CloseDatabase(db);
  return read;
}

ProbeTrans::ProbeTrans() : CTransaction(kProbeShipment) {}

// Appends one Probe to Items() for each row of this shipment. There is no result to report a
// failure: if the database or the query does not open, Items() keeps what it had.
void ProbeTrans::LoadItems() {
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetRelvoConnect())) return;
  shared::CRecordset rs(&db);
  // In the order of the ids, as the pairs were added.
  const std::string sql =
      Sql("SELECT NumericID, %s FROM KIVRelvo.dbo.tblShipProbe WHERE TransactionID = %d ORDER BY NumericID",
          kPairColumns, ID());
  if (OpenQuery(rs, sql) == 1) {
    // The end is tested before the first read, so a shipment without pairs adds nothing.
    for (; !rs.IsEOF(); rs.MoveNext()) {
      au::ComPtr<Probe> pair = au::MakeObject<Probe>();
      // Here the shipment is known and column 0 supplies the id of the pair, the reverse of
      // LoadByID. Passing ID() gives the pair the transaction id that WriteRow later demands.
      pair->ReadRow(rs, LongColumn(rs, 0), ID());
      Items().push_back(pair);
    }
  }
  // Closed before the database, whose connection it uses.
  CloseQuery(rs);
  CloseDatabase(db);
}

}  // namespace stovrel
