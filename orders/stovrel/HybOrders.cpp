// Hybridization order lines (tblOrderHyb) and their orders (type 11, "D").
// A line names two sample pairs of tblShipProbe and a product of tblProduct,
// whose texts it looks up when asked for them.

#include "orders/stovrel/Items.h"

namespace stovrel {

namespace {

// The letter and the number belong together: Relvo::GetTransactionType turns a D as the third
// character of a barcode into 11, and the manager passes 11 when it creates or loads a HybTrans.
constexpr TransactionKind kHybridizationOrder{"D", 11, 0, 0, IHybTrans::kIIDText.data()};

}  // namespace

// Late-bound callers reach a member by its name or number, so the numbers must stay fixed; 6 has
// no entry. A property without a Putter is read-only: the probe and product texts follow from the
// three ids and cannot be put.
HybOrder::HybOrder() {
  using I = IHybOrder;
  au::DispatchTable& t = Members();
  t.Property("Probe1ID", 1, Getter(this, &I::get_Probe1ID), Putter(this, &I::put_Probe1ID));
  t.Property("Probe2ID", 2, Getter(this, &I::get_Probe2ID), Putter(this, &I::put_Probe2ID));
  t.Property("TargetProductID", 3, Getter(this, &I::get_TargetProductID), Putter(this, &I::put_TargetProductID));
  t.Property("Barcode", 4, Getter(this, &I::get_Barcode), Putter(this, &I::put_Barcode));
  t.Property("State", 5, Getter(this, &I::get_State), Putter(this, &I::put_State));
  t.Property("ID", 7, Getter(this, &I::get_ID));
  t.Method("Update", 18, OutMethod(this, &I::Update));
  // The pair is fetched into a local variant first, so the caller's result changes only on S_OK;
  // when no row is found, S_FALSE comes back and the result stays as it was.
  t.Method("GetProbe1", 19, [this](std::vector<au::Variant>&, au::Variant* result) {
    au::Variant probe;
    const HRESULT hr = GetProbe1(&probe);
    if (hr == au::S_OK && result) *result = probe;
    return hr;
  });
  t.Method("GetProbe2", 20, [this](std::vector<au::Variant>&, au::Variant* result) {
    au::Variant probe;
    const HRESULT hr = GetProbe2(&probe);
    if (hr == au::S_OK && result) *result = probe;
    return hr;
  });
  t.Property("Probe1ShipBarcode", 21, Getter(this, &I::get_Probe1ShipBarcode));
  t.Property("Probe2ShipBarcode", 22, Getter(this, &I::get_Probe2ShipBarcode));
  t.Property("Probe1ARBarcode", 23, Getter(this, &I::get_Probe1ARBarcode));
  t.Property("Probe2ARBarcode", 24, Getter(this, &I::get_Probe2ARBarcode));
  t.Property("Probe1Name", 25, Getter(this, &I::get_Probe1Name));
  t.Property("Probe2Name", 26, Getter(this, &I::get_Probe2Name));
  t.Property("KivType", 27, Getter(this, &I::get_KivType));
  t.Property("KIVBarcode", 28, Getter(this, &I::get_KIVBarcode), Putter(this, &I::put_KIVBarcode));
  t.Method("Remove", 29, OutMethod(this, &I::Remove));
  t.Property("CompanyID", 30, Getter(this, &I::get_CompanyID));
}

// Each call reads the pair anew into a separate Probe, so edits to a pair handed out earlier do
// not show in the next one unless they were written.
HRESULT HybOrder::GetProbe(std::int32_t id, au::Variant* probe) {
  if (!probe) return au::E_POINTER;
  au::ComPtr<Probe> pair = au::MakeObject<Probe>();
  if (!pair) return au::E_OUTOFMEMORY;
  if (!pair->LoadByID(id)) return au::S_FALSE;
  *probe = au::Variant(pair->Dispatch());
  return au::S_OK;
}

// Detail calls this while detailsLoaded_ is false. The queries share one connection and stop at
// the first that fails; if the connection cannot be opened, texts and flag stay as they were.
void HybOrder::LookUpDetails() {
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetRelvoConnect())) return;
  // One look-up: the three texts of a returned row, untrimmed. False on a
  // database error, which leaves the details to be looked up again.
  auto lookUp = [&db](const std::string& sql, std::string* a, std::string* b, std::string* c) {
    shared::CRecordset rs(&db);
    const int opened = OpenQuery(rs, sql);
    if (opened == 1 && !rs.IsEOF()) {
      *a = TextColumn(rs, 0, true);
      *b = TextColumn(rs, 1, true);
      if (c) *c = TextColumn(rs, 2, true);
    }
    CloseQuery(rs);
    return opened != 0;
  };
  bool ok = true;
  if (probe1Id_ != -1) {
    ok = lookUp(Sql("SELECT Probe1Name,Probe1Barcode, Barcode FROM KIVRelvo.dbo.tblShipProbe WHERE (NumericID = %d)",
                    probe1Id_),
                &probe1Name_, &probe1ARBarcode_, &probe1ShipBarcode_);
  }
  if (ok && probe2Id_ != -1) {
    ok = lookUp(Sql("SELECT Probe2Name,Probe2Barcode, Barcode FROM KIVRelvo.dbo.tblShipProbe WHERE (NumericID = %d)",
                    probe2Id_),
                &probe2Name_, &probe2ARBarcode_, &probe2ShipBarcode_);
  }
  if (ok) {
    ok = lookUp(Sql("SELECT Name, CompanyID FROM KIVRelvo.dbo.tblProduct WHERE (NumericID = %d)", targetProductId_),
                &kivType_, &companyId_, nullptr);
  }
  if (ok) detailsLoaded_ = true;
  CloseDatabase(db);
}

// Returns 1 when the row is written or nothing needs writing, and 0 on failure. The transaction id
// must be positive beforehand, because the line stores it as its link to the order.
int HybOrder::WriteRow(shared::CDatabase& db) {
  if (!db.IsOpen() || marks_.transactionId <= 0) return 0;
  const std::string barcode = SqlValue(barcode_), kivBarcode = SqlValue(kivBarcode_);
  std::int32_t id = marks_.id;
  std::string sql;
  // isNew is tested first, as a new line can be marked modified too and must still be inserted.
  // Its id comes from the NumOrderHybs counter.
  if (marks_.isNew) {
    id = GetNextID("NumOrderHybs", db);
    if (id < 1) return 0;
    sql =
        Sql("INSERT INTO KIVRelvo.dbo.tblOrderHyb(Tag,OMTag,NumericID,TransactionID,Probe1ID,Probe2ID,TargetProductID,"
            "CustomBatchBarcode, State, OMState, KIVBarcode)VALUES(%d,%d,%d,%d,%d,%d,%d,%s,%d,%d,%s)",
            1, 1, id, marks_.transactionId, probe1Id_, probe2Id_, targetProductId_, barcode.c_str(), state_, 2,
            kivBarcode.c_str());
  } else if (marks_.modified) {
    if (id < 1) return 0;
    // Unlike the INSERT, which stores 2 in OMState, the UPDATE leaves that column out, so its
    // stored value survives an edit.
    sql =
        Sql("UPDATE KIVRelvo.dbo.tblOrderHyb SET Tag=%d, OMTag=%d, TransactionID=%d, Probe1ID=%d, Probe2ID=%d, "
            "TargetProductID=%d, CustomBatchBarcode=%s, State=%d, KIVBarcode=%s WHERE NumericID = %d",
            1, 1, marks_.transactionId, probe1Id_, probe2Id_, targetProductId_, barcode.c_str(), state_,
            kivBarcode.c_str(), id);
  } else {
    return 1;
  }
  if (!db.ExecuteSQL(sql)) return 0;
  // A new id reaches the marks only here, after the statement succeeded; after a failed insert the
  // line is still new and the next attempt draws another id.
  MarkWritten(id);
  return 1;
}

// Columns are read by position, so the numbers here must match the SELECT in HybTrans::LoadItems;
// column 6, OMState, is selected but not kept.
void HybOrder::ReadOrderRow(shared::CRecordset& rs, std::int32_t transactionId) {
  probe1Id_ = LongColumn(rs, 1);
  probe2Id_ = LongColumn(rs, 2);
  targetProductId_ = LongColumn(rs, 3);
  barcode_ = TextColumn(rs, 4);
  state_ = LongColumn(rs, 5);
  kivBarcode_ = TextColumn(rs, 7);
  probe1ShipBarcode_ = TextColumn(rs, 8);
  probe2ShipBarcode_ = TextColumn(rs, 9);
  probe1ARBarcode_ = TextColumn(rs, 10);
  probe1Name_ = TextColumn(rs, 11);
  probe2ARBarcode_ = TextColumn(rs, 12);
  probe2Name_ = TextColumn(rs, 13);
  kivType_ = TextColumn(rs, 14, true);
  companyId_ = TextColumn(rs, 15, true);
  // The joins have already brought the texts, so the getters need no query until an id is put.
  detailsLoaded_ = true;
  MarkLoaded(LongColumn(rs, 0), transactionId);
}

HybTrans::HybTrans() : CTransaction(kHybridizationOrder) {}

// The outer joins keep a line in the list even when a pair or product id matches no row. Lines are
// appended in order of their ids, without clearing the list first; if the connection fails, the
// list is left as it was.
void HybTrans::LoadItems() {
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetRelvoConnect())) return;
  shared::CRecordset rs(&db);
  const std::string sql = Sql(
      "SELECT Hyb.NumericID, Hyb.Probe1ID, Hyb.Probe2ID, Hyb.TargetProductID, Hyb.CustomBatchBarcode, Hyb.State, "
      "Hyb.OMState, Hyb.KIVBarcode, Probe1.Barcode As Probe1ShipBarcode, Probe2.Barcode As Probe2ShipBarcode, "
      "Probe1.Probe1Barcode AS Probe1, Probe1.Probe1Name, Probe2.Probe2Barcode AS Probe2, Probe2.Probe2Name, "
      "Product.InternalName AS InternalProductName, Product.CompanyID AS CompanyID FROM KIVRelvo.dbo.tblOrderHyb As "
      "Hyb LEFT OUTER JOIN KIVRelvo.dbo.tblShipProbe Probe1 ON Hyb.Probe1ID = Probe1.NumericID LEFT OUTER JOIN "
      "KIVRelvo.dbo.tblShipProbe Probe2 ON Hyb.Probe2ID = Probe2.NumericID LEFT OUTER JOIN KIVRelvo.dbo.tblProduct "
      "as Product ON Hyb.TargetProductID = Product.NumericID WHERE Hyb.TransactionID = %d ORDER BY Hyb.NumericID",
      ID());
  if (OpenQuery(rs, sql) == 1) {
    for (; !rs.IsEOF(); rs.MoveNext()) {
      au::ComPtr<HybOrder> line = au::MakeObject<HybOrder>();
      line->ReadOrderRow(rs, ID());
      Items().push_back(line);
    }
  }
  CloseQuery(rs);
  CloseDatabase(db);
}

}  // namespace stovrel
