// Bio-material items (tblBioMaterial) and their shipments (type 3, "G").
//
// A shipment loads and saves on one data source, the expression side, where
// its items are loaded, saved and removed too; its items are written on the
// shipment's own connection inside its database transaction, so that their
// ids come from the counter row that the transaction already holds (no wait
// on our own lock) and a failed item leaves nothing behind.

#include "orders/stovrel/Orders.h"

namespace stovrel {

namespace {

constexpr TransactionKind kBioMaterialShipment{"G", 3, 1, 1, IBioMaterialTrans::kIIDText.data()};

}  // namespace

// The numbers are the dispatch ids that late-bound callers use, so a new member needs an unused
// one and existing ones must stay. ID has no putter and is therefore read-only here. The rows
// capture the bare object pointer, so they must not be called after the object is gone.
BioMaterial::BioMaterial() {
  using I = IBioMaterial;
  au::DispatchTable& t = Members();
  t.Property("Name", 1, Getter(this, &I::get_Name), Putter(this, &I::put_Name));
  t.Property("Notes", 2, Getter(this, &I::get_Notes), Putter(this, &I::put_Notes));
  t.Property("ReferenceID", 3, Getter(this, &I::get_ReferenceID), Putter(this, &I::put_ReferenceID));
  t.Property("BioSourceID", 4, Getter(this, &I::get_BioSourceID), Putter(this, &I::put_BioSourceID));
  t.Property("Barcode", 5, Getter(this, &I::get_Barcode), Putter(this, &I::put_Barcode));
  t.Property("State", 6, Getter(this, &I::get_State), Putter(this, &I::put_State));
  t.Property("Amount", 7, Getter(this, &I::get_Amount), Putter(this, &I::put_Amount));
  t.Property("Tag", 8, Getter(this, &I::get_Tag), Putter(this, &I::put_Tag));
  t.Property("ID", 9, Getter(this, &I::get_ID));
  // Remove has no out value, so OutMethod does not fit and the row is written by hand.
  t.Method("Remove", 10, [this](std::vector<au::Variant>&, au::Variant*) { return Remove(); });
  t.Method("Update", 11, OutMethod(this, &I::Update));
  t.Property("IsNew", 12, Getter(this, &I::get_IsNew), Putter(this, &I::put_IsNew));
  t.Property("TransactionID", 13, Getter(this, &I::get_TransactionID), Putter(this, &I::put_TransactionID));
  t.Method("Save", 14, OutMethod(this, &I::Save));
}

HRESULT BioMaterial::InterfaceSupportsErrorInfo(const au::IID& iid) {
  return iid == au::IidOf<IBioMaterial>() ? au::S_OK : au::S_FALSE;
}

// Saves a single item on a connection of its own. The HRESULT is S_OK even when the connection or
// the write fails; the outcome is in ok, 1 or 0, and callers must test that.
HRESULT BioMaterial::Save(std::int32_t* ok) {
  if (!ok) return au::E_POINTER;
  *ok = 0;
  shared::CDatabase db;
  if (OpenRelvoDatabase(db, GetSourceConnect(Source()))) {
    *ok = WriteRow(db);
    CloseDatabase(db);
  }
  return au::S_OK;
}

// Returns 1 when the row is written or nothing needs writing, 0 on failure. The connection stays
// the caller's to close, and isNew wins over modified.
int BioMaterial::WriteRow(shared::CDatabase& db) {
  if (!db.IsOpen()) return 0;
  // These texts are already complete SQL literals, so the formats below hold bare %s without
  // quotes.
  const std::string barcode = SqlValue(barcode_), name = SqlValue(name_), referenceId = SqlValue(referenceId_),
                    notes = SqlValue(notes_), amount = SqlValue(amount_),
                    bioSourceId = bioSourceId_.empty() ? "null" : SqlValue(bioSourceId_);
  std::int32_t id = marks_.id;
  std::string sql;
  if (marks_.isNew) {
    // The id is drawn on the same connection as the insert, so inside a transaction both belong to
    // it.
    id = GetNextID("NumBioMaterials", db);
    if (id < 1) return 0;
    marks_.id = id;  // kept when the insert fails; a rolled-back save gives the old one back
    sql = stovrel::Sql(
        "INSERT INTO KIVRelvo.dbo.tblBioMaterial(Tag,NumericID,Barcode,TransactionID,ReferenceID,Name,Amount,Notes,"
        "State,BioSourceID) VALUES(%d,%d,%s,%d,%s,%s,%s,%s,%d,%s)",
        1, id, barcode.c_str(), marks_.transactionId, referenceId.c_str(), name.c_str(), amount.c_str(), notes.c_str(),
        state_, bioSourceId.c_str());
  } else if (marks_.modified) {
    if (id < 1) return 0;
    // All columns are rewritten, not just changed ones. The id comes last here but second in the
    // insert; the compiler checks argument types against the format, yet two swapped texts would
    // go unnoticed.
    sql = stovrel::Sql(
        "UPDATE KIVRelvo.dbo.tblBioMaterial SET Tag=%d,Barcode=%s,TransactionID=%d,ReferenceID=%s,Name=%s,Amount=%s,"
        "Notes=%s,State=%d,BioSourceID=%s WHERE NumericID = %d",
        1, barcode.c_str(), marks_.transactionId, referenceId.c_str(), name.c_str(), amount.c_str(), notes.c_str(),
        state_, bioSourceId.c_str(), id);
  } else {
    return 1;
  }
  if (!db.ExecuteSQL(sql)) return 0;
  // Reached only after the statement succeeded, so a failed one leaves isNew and modified set as
  // they were.
  MarkWritten(id);
  return 1;
}

// The indexes follow the SELECT in LoadItems, 0 for NumericID to 7 for BioSourceID, so a column
// moved there must move here. TransactionID is not selected; the caller passes the one it filtered
// by.
void BioMaterial::ReadRow(shared::CRecordset& rs, std::int32_t transactionId) {
  barcode_ = TextColumn(rs, 1);
  referenceId_ = TextColumn(rs, 2);
  name_ = TextColumn(rs, 3);
  amount_ = TextColumn(rs, 4);
  notes_ = TextColumn(rs, 5);
  state_ = LongColumn(rs, 6);
  bioSourceId_ = TextColumn(rs, 7);
  MarkLoaded(LongColumn(rs, 0), transactionId);
}

// Must agree with the literal 1 that LoadItems opens, or items would be loaded from a different
// source than the shipment's.
BioMaterialTrans::BioMaterialTrans() : WithoutErrorInfo(kBioMaterialShipment) {
  SetDataSource(1);
}

// Appends to the items already held and reports no error: when the connection or query fails, the
// list simply stays as it was.
void BioMaterialTrans::LoadItems() {
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetSourceConnect(1))) return;
  shared::CRecordset rs(&db);
  const std::string sql = stovrel::Sql(
      "SELECT NumericID,Barcode, ReferenceID, Name, Amount, Notes, State, BioSourceID FROM "
      "KIVRelvo.dbo.tblBioMaterial WHERE TransactionID = %d",
      ID());
  if (OpenQuery(rs, sql) == 1) {
    for (; !rs.IsEOF(); rs.MoveNext()) {
      au::ComPtr<BioMaterial> item = au::MakeObject<BioMaterial>();
      item->ReadRow(rs, ID());
      Items().push_back(item);
    }
  }
  // Runs whether or not the query opened, and before the database closes, because the recordset
  // works on that connection.
  CloseQuery(rs);
  CloseDatabase(db);
}

}  // namespace stovrel
