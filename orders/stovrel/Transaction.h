#pragma once
// A transaction of the order service (one row of tblTransaction) with its
// items, the rows of another table that carry the transaction's id. One
// design for every kind: the row's properties, the item collection, loading
// by barcode and saving the row and all items in one database transaction.
//
// A failed save gives every object back the marks and ids it had before
// (new, id, barcode, modified, tag): the counter steps are rolled back with
// the rows, so a kept id could later name another client's row.

#include <cstdint>
#include <string>
#include <vector>

#include "orders/Stovrel.h"
#include "orders/stovrel/Binding.h"
#include "orders/stovrel/Database.h"

namespace stovrel {

// The marks of an item's row that a failed save restores.
struct RowMarks {
  std::int32_t id = -1;
  std::int32_t transactionId = -1;
  std::int32_t tag = 0;
  bool isNew = true;
  bool modified = false;
};

// What every item class shares; the item classes add their columns.
class OrderRow {
 public:
  virtual ~OrderRow() = default;

  // Writes the row on the caller's open connection: 1 written or nothing to
  // write, 0 failed.
  virtual int WriteRow(shared::CDatabase& db) = 0;
  // The key by which IColl::Item finds the item.
  virtual std::string TextKey() const = 0;
  virtual au::ComPtr<au::IDispatch> Dispatch() = 0;

  void SetTransactionID(std::int32_t id) { marks_.transactionId = id; }
  const RowMarks& Marks() const { return marks_; }
  void RestoreMarks(const RowMarks& marks) { marks_ = marks; }
  // The item's own Remove: 1 when its row is gone or was never stored.
  virtual int RemoveRow();

 protected:
  // The item's Update: WriteRow on a connection of its own; S_FALSE with
  // *written 0 when the connection does not open.
  HRESULT UpdateInto(std::int32_t* written);
  // The item's Remove: RemoveRow into *removed.
  HRESULT RemoveInto(std::int32_t* removed);
  // A put of a column: the row is then modified.
  template <class T>
  HRESULT Put(T& field, const T& value) {
    field = value;
    marks_.modified = true;
    return au::S_OK;
  }
  // After a written row.
  void MarkWritten(std::int32_t id) {
    marks_.id = id;
    marks_.tag = 1;
    marks_.isNew = false;
    marks_.modified = false;
  }
  // A row read from the database.
  void MarkLoaded(std::int32_t id, std::int32_t transactionId) {
    marks_.id = id;
    marks_.transactionId = transactionId;
    marks_.isNew = false;
  }
  virtual const char* Table() const = 0;
  // The data source of the item's own Update and Remove.
  virtual int Source() const { return 0; }

  RowMarks marks_;
};

// The fixed values of one transaction class.
struct TransactionKind {
  const char* typeLetter;
  std::int32_t transactionType;
  int loadSource;  // 0 main data source, 1 expression side
  int saveSource;
  const char* iid;  // the class's own interface
};

template <class ItemT, class Interface>
class CTransaction : public au::DispatchObject<Interface, ISupportErrorInfo> {
 public:
  explicit CTransaction(const TransactionKind& kind) : kind_(kind) {
    SetDataSource(0);
    ResetFields();
    BuildTable();
  }

  // --- IColl ---
  HRESULT Add(au::Variant* item) override {
    if (!item) return au::E_POINTER;
    au::ComPtr<ItemT> made = au::MakeObject<ItemT>();
    if (!made) return au::E_OUTOFMEMORY;
    items_.push_back(made);
    *item = au::Variant(made->Dispatch());
    return au::S_OK;
  }
  HRESULT Item(const au::Variant& index, au::IDispatch** item) override {
    if (!item) return au::E_POINTER;
    const au::Variant v = Dereferenced(index);
    std::int64_t position = 0;
    if (v.Type() == au::VT_I2 || v.Type() == au::VT_I4) {
      position = v.ToInt64();
    } else if (v.Type() == au::VT_BSTR) {
      const std::string key = v.ToString();
      for (size_t i = 0; i < items_.size() && position == 0; ++i) {
        if (shared::_StringCompare(items_[i]->TextKey(), key, false)) position = static_cast<std::int64_t>(i) + 1;
      }
      if (position == 0) return au::E_FAIL;
    } else {
      return au::E_FAIL;
    }
    if (position < 1 || position > static_cast<std::int64_t>(items_.size())) return au::S_FALSE;
    *item = items_[static_cast<size_t>(position - 1)]->Dispatch().Detach();
    return au::S_OK;
  }
  HRESULT get_Count(std::int32_t* count) override {
    if (!count) return au::E_POINTER;
    *count = static_cast<std::int32_t>(items_.size());
    return au::S_OK;
  }
  HRESULT Remove(std::int32_t index) override {
    if (index < 1 || index > static_cast<std::int32_t>(items_.size())) return au::S_FALSE;
    if (items_[static_cast<size_t>(index - 1)]->RemoveRow() == 0) return au::S_FALSE;
    items_.erase(items_.begin() + (index - 1));
    return au::S_OK;
  }
  HRESULT get__NewEnum(au::IUnknown** enumerator) override;

  // --- ITrans ---
  HRESULT get_ID(std::int32_t* v) override { return Get(v, id_); }
  HRESULT get_State(std::int32_t* v) override { return Get(v, state_); }
  HRESULT put_State(std::int32_t v) override { return Put(state_, v); }
  HRESULT get_Tag(std::int32_t* v) override { return Get(v, tag_); }
  HRESULT put_Tag(std::int32_t v) override { return Put(tag_, v); }
  HRESULT get_Barcode(std::string* v) override { return Get(v, barcode_); }
  HRESULT get_CompanyID(std::string* v) override { return Get(v, companyId_); }
  HRESULT put_CompanyID(const std::string& v) override { return Put(companyId_, v); }
  HRESULT get_DateCreated(std::string* v) override { return Get(v, dateCreated_); }
  HRESULT put_DateCreated(const std::string& v) override { return Put(dateCreated_, v); }
  HRESULT get_DateReceived(std::string* v) override { return Get(v, dateReceived_); }
  HRESULT put_DateReceived(const std::string& v) override { return Put(dateReceived_, v); }
  HRESULT get_DateCompleted(std::string* v) override { return Get(v, dateCompleted_); }
  HRESULT put_DateCompleted(const std::string& v) override { return Put(dateCompleted_, v); }
  HRESULT get_CreatedBy(std::int32_t* v) override { return Get(v, createdBy_); }
  HRESULT put_CreatedBy(std::int32_t v) override { return Put(createdBy_, v); }
  HRESULT get_ReceivedBy(std::int32_t* v) override { return Get(v, receivedBy_); }
  HRESULT put_ReceivedBy(std::int32_t v) override { return Put(receivedBy_, v); }
  HRESULT get_CompletedBy(std::int32_t* v) override { return Get(v, completedBy_); }
  HRESULT put_CompletedBy(std::int32_t v) override { return Put(completedBy_, v); }
  HRESULT get_TrackingType(std::int32_t* v) override { return Get(v, trackingType_); }
  HRESULT put_TrackingType(std::int32_t v) override { return Put(trackingType_, v); }
  HRESULT get_TrackingNumber(std::string* v) override { return Get(v, trackingNumber_); }
  HRESULT put_TrackingNumber(const std::string& v) override { return Put(trackingNumber_, v); }
  HRESULT get_Notes(std::string* v) override { return Get(v, notes_); }
  HRESULT put_Notes(const std::string& v) override { return Put(notes_, v); }
  HRESULT get_TransactionType(std::int32_t* v) override { return Get(v, transactionType_); }
  HRESULT Save(std::int32_t* saved) override {
    if (!saved) return au::E_POINTER;
    *saved = SaveAll();
    return au::S_OK;
  }
  HRESULT get_PO(std::string* v) override { return Get(v, po_); }
  HRESULT put_PO(const std::string& v) override { return Put(po_, v); }
  HRESULT get_ContactName(std::string* v) override { return Get(v, contactName_); }
  HRESULT put_ContactName(const std::string& v) override { return Put(contactName_, v); }
  HRESULT get_SatelliteID(std::int32_t* v) override { return Get(v, satelliteId_); }
  HRESULT put_SatelliteID(std::int32_t v) override { return Put(satelliteId_, v); }
  HRESULT get_OrderType(std::int32_t* v) override { return Get(v, orderType_); }
  HRESULT put_OrderType(std::int32_t v) override { return Put(orderType_, v); }
  HRESULT get_OMState(std::int32_t* v) override { return Get(v, omState_); }
  HRESULT put_OMState(std::int32_t v) override { return Put(omState_, v); }

  // --- ISupportErrorInfo ---
  HRESULT InterfaceSupportsErrorInfo(const au::IID& iid) override {
    return iid == *au::Guid::Parse(kind_.iid) ? au::S_OK : au::S_FALSE;
  }

  // --- Operations of the manager and of the save ---

  // 1 when the row of that barcode was read (the items are not touched).
  int LoadByBarcode(const std::string& barcode);
  // Reads the items of the loaded transaction and appends them.
  virtual void LoadItems() = 0;
  // The row inside the caller's database transaction: 1 saved, 0 failed.
  int SaveRow(shared::CDatabase& db);
  // The row and every item in one database transaction: 1 saved, 0 not
  // (and then nothing of it is stored and the objects are as before).
  int SaveAll();
  std::int32_t ID() const { return id_; }
  // What the manager's creators set on a new transaction.
  void SetTransactionType(std::int32_t type) { transactionType_ = type; }
  au::ComPtr<au::IDispatch> Dispatch() {
    return au::ComPtr<au::IDispatch>(static_cast<au::IDispatch*>(static_cast<Interface*>(this)));
  }
  void SetDataSource(int source) {
    source_ = source;
    connect_ = GetSourceConnect(source);
  }

 protected:
  // Puts every field but the items, the type letter and the data source to
  // its initial value.
  void ResetFields();
  // A row of the transaction's own beside tblTransaction, written after it
  // in the same database transaction: 1 written, 0 failed. Its marks are
  // taken before the save and given back when the save is rolled back.
  virtual int SaveDetail(shared::CDatabase&) { return 1; }
  virtual void TakeDetailMarks() {}
  virtual void GiveBackDetailMarks() {}
  std::vector<au::ComPtr<ItemT>>& Items() { return items_; }
  const TransactionKind& Kind() const { return kind_; }

 private:
  template <class T>
  static HRESULT Get(T* out, const T& field) {
    if (!out) return au::E_POINTER;
    *out = field;
    return au::S_OK;
  }
  template <class T>
  HRESULT Put(T& field, const T& value) {
    field = value;
    modified_ = true;
    return au::S_OK;
  }
  void BuildTable();

  struct Marks {
    std::int32_t id;
    std::string barcode;
    std::int32_t tag, omTag;
    bool isNew, modified;
    std::vector<RowMarks> items;
  };
  Marks TakeMarks() const;
  void GiveBack(const Marks& marks);

  TransactionKind kind_;
  std::vector<au::ComPtr<ItemT>> items_;
  std::string typeLetter_;
  int source_ = 0;
  std::string connect_;
  bool modified_ = false;
  bool isNew_ = true;
  std::int32_t id_ = 0;
  std::string barcode_;
  std::int32_t transactionType_ = 0;
  std::int32_t state_ = 1, omState_ = 0, tag_ = 1, omTag_ = 1;
  std::string companyId_, dateCreated_, dateReceived_, dateCompleted_;
  std::int32_t createdBy_ = -1, receivedBy_ = -1, completedBy_ = -1, trackingType_ = -1;
  std::string trackingNumber_, notes_, po_, contactName_;
  std::int32_t satelliteId_ = 0, orderType_ = -1;
};

// A snapshot of variants, walked by a caller's For Each.
class VariantEnumerator final : public au::Object<IEnumVARIANT> {
 public:
  explicit VariantEnumerator(std::vector<au::Variant> items, size_t position = 0)
      : items_(std::move(items)), position_(position) {}
  HRESULT Next(std::uint32_t count, au::Variant* items, std::uint32_t* fetched) override;
  HRESULT Skip(std::uint32_t count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumVARIANT** copy) override;

 private:
  std::vector<au::Variant> items_;
  size_t position_;
};

// The dispatch ids of a collection's members.
struct CollectionIds {
  au::DISPID item, count, add, remove;
};

// The late-bound members that every item collection has (Item, Count, Add,
// Remove and _NewEnum -4), over the members of its interface C.
template <class C>
void AddCollectionMembers(au::DispatchTable& t, C* self, CollectionIds ids) {
  t.Method("Add", ids.add, [self](std::vector<au::Variant>&, au::Variant* result) {
    au::Variant item;
    const HRESULT hr = self->Add(&item);
    if (result) *result = item;
    return hr;
  });
  t.Method("Item", ids.item, [self](std::vector<au::Variant>& args, au::Variant* result) {
    if (args.size() != 1) return au::DISP_E_BADPARAMCOUNT;
    au::IDispatch* item = nullptr;
    const HRESULT hr = self->Item(args[0], &item);
    if (hr == au::S_OK && result)
      *result = au::Variant(au::ComPtr<au::IDispatch>::Adopt(item));
    else if (item)
      item->Release();
    return hr;
  });
  t.Property("Count", ids.count, Getter(self, &C::get_Count));
  t.Method("Remove", ids.remove, [self](std::vector<au::Variant>& args, au::Variant*) {
    if (args.size() != 1) return au::DISP_E_BADPARAMCOUNT;
    std::int32_t index = 0;
    const HRESULT hr = detail::FromVariant(args[0], &index);
    return au::FAILED(hr) ? hr : self->Remove(index);
  });
  t.Property("_NewEnum", -4, [self](au::Variant* v) {
    au::IUnknown* e = nullptr;
    const HRESULT hr = self->get__NewEnum(&e);
    if (au::SUCCEEDED(hr)) *v = au::Variant(au::ComPtr<au::IUnknown>::Adopt(e));
    return hr;
  });
}

// An enumerator over a snapshot of the items' dispatch objects.
template <class Items>
HRESULT EnumerateItems(const Items& items, au::IUnknown** enumerator) {
  if (!enumerator) return au::E_POINTER;
  std::vector<au::Variant> copy;
  copy.reserve(items.size());
  for (const auto& item : items) copy.emplace_back(item->Dispatch());
  au::ComPtr<VariantEnumerator> e = au::MakeObject<VariantEnumerator>(std::move(copy));
  if (!e) return au::E_OUTOFMEMORY;
  *enumerator = static_cast<au::IUnknown*>(static_cast<IEnumVARIANT*>(e.Detach()));
  return au::S_OK;
}

// --- Definitions ---

template <class ItemT, class Interface>
HRESULT CTransaction<ItemT, Interface>::get__NewEnum(au::IUnknown** enumerator) {
  return EnumerateItems(items_, enumerator);
}

template <class ItemT, class Interface>
void CTransaction<ItemT, Interface>::ResetFields() {
  modified_ = false;
  isNew_ = true;
  id_ = 0;
  barcode_.clear();
  transactionType_ = 0;
  state_ = 1;
  omState_ = 0;
  tag_ = 1;
  omTag_ = 1;
  companyId_.clear();
  dateCreated_.clear();
  dateReceived_.clear();
  dateCompleted_.clear();
  createdBy_ = receivedBy_ = completedBy_ = trackingType_ = -1;
  trackingNumber_.clear();
  notes_.clear();
  po_.clear();
  contactName_.clear();
  satelliteId_ = 0;
  orderType_ = -1;
}

template <class ItemT, class Interface>
int CTransaction<ItemT, Interface>::LoadByBarcode(const std::string& barcode) {
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetSourceConnect(kind_.loadSource))) return 0;
  shared::CRecordset rs(&db);
  const std::string sql =
      "SELECT NumericID, Barcode, TransactionType, State, CompanyID, CreatedBy, ReceivedBy, CompletedBy, "
      "DateCreated, DateReceived, DateCompleted, TrackingType, TrackingNumber, Notes, PO, ContactName, "
      "SatelliteID, OrderType, Tag, OMState FROM KIVRelvo.dbo.tblTransaction WHERE Barcode = " +
      QuotedLiteral(barcode);
  const int opened = OpenQuery(rs, sql);
  if (opened != 1 || rs.IsEOF()) {
    CloseQuery(rs);
    CloseDatabase(db);
    return 0;
  }
  id_ = LongColumn(rs, 0);
  barcode_ = TextColumn(rs, 1);
  transactionType_ = LongColumn(rs, 2);
  state_ = LongColumn(rs, 3);
  companyId_ = TextColumn(rs, 4);
  createdBy_ = LongColumn(rs, 5);
  receivedBy_ = LongColumn(rs, 6);
  completedBy_ = LongColumn(rs, 7);
  dateCreated_ = DateTimeText(ValueColumn(rs, 8));
  dateReceived_ = DateTimeText(ValueColumn(rs, 9));
  dateCompleted_ = DateTimeText(ValueColumn(rs, 10));
  trackingType_ = LongColumn(rs, 11);
  trackingNumber_ = TextColumn(rs, 12);
  notes_ = TextColumn(rs, 13);
  po_ = TextColumn(rs, 14);
  contactName_ = TextColumn(rs, 15);
  satelliteId_ = LongColumn(rs, 16);
  orderType_ = LongColumn(rs, 17);
  tag_ = LongColumn(rs, 18);
  omState_ = LongColumn(rs, 19);
  isNew_ = false;
  CloseQuery(rs);
  CloseDatabase(db);
  return 1;
}

template <class ItemT, class Interface>
int CTransaction<ItemT, Interface>::SaveRow(shared::CDatabase& db) {
  if (!db.IsOpen() || transactionType_ <= 0) return 0;
  const std::string companyId = SqlValue(companyId_), dateCreated = SqlValue(dateCreated_),
                    dateReceived = SqlValue(dateReceived_), dateCompleted = SqlValue(dateCompleted_),
                    trackingNumber = SqlValue(trackingNumber_), notes = SqlValue(notes_), po = SqlValue(po_),
                    contactName = SqlValue(contactName_), createdBy = OptionalInt(createdBy_, -1),
                    receivedBy = OptionalInt(receivedBy_, -1), completedBy = OptionalInt(completedBy_, -1),
                    trackingType = OptionalInt(trackingType_, -1), orderType = OptionalInt(orderType_, -1),
                    satelliteId = OptionalInt(satelliteId_, 0);
  if (isNew_) {
    const std::int32_t id = GetNextID("NumTransactions", db);
    if (id == 0) return 0;
    id_ = id;
    barcode_ = MakeBarcode(id_, typeLetter_, companyId_);
    const std::string sql =
        Sql("INSERT INTO KIVRelvo.dbo.tblTransaction (NumericID,Barcode,CompanyID,DateCreated,CreatedBy,DateReceived,"
            "ReceivedBy,DateCompleted,CompletedBy,TransactionType,TrackingType,TrackingNumber,Notes,State,ContactName,"
            "PO,SatelliteID,OrderType,Tag, OMTag, OMState) VALUES "
            "(%d,%s,%s,%s,%s,%s,%s,%s,%s,%d,%s,%s,%s,%d,%s,%s,%s,%s,%d,%d,%d)",
            id_, SqlValue(barcode_).c_str(), companyId.c_str(), dateCreated.c_str(), createdBy.c_str(),
            dateReceived.c_str(), receivedBy.c_str(), dateCompleted.c_str(), completedBy.c_str(), transactionType_,
            trackingType.c_str(), trackingNumber.c_str(), notes.c_str(), state_, contactName.c_str(), po.c_str(),
            satelliteId.c_str(), orderType.c_str(), 1, 1, 2);
    if (!db.ExecuteSQL(sql)) return 0;
  } else if (!modified_) {
    return 1;
  } else {
    const std::string sql =
        Sql("UPDATE KIVRelvo.dbo.tblTransaction SET Tag=%d,OMTag=%d,Barcode=%s,CompanyID=%s,DateCreated=%s,"
            "CreatedBy=%s,DateReceived=%s,ReceivedBy=%s,DateCompleted=%s,CompletedBy=%s,TransactionType=%d,"
            "TrackingType=%s,TrackingNumber=%s,Notes=%s,State=%d, PO=%s, SatelliteID=%s,ContactName=%s ,OrderType=%s "
            "WHERE NumericID = %d",
            1, 1, SqlValue(barcode_).c_str(), companyId.c_str(), dateCreated.c_str(), createdBy.c_str(),
            dateReceived.c_str(), receivedBy.c_str(), dateCompleted.c_str(), completedBy.c_str(), transactionType_,
            trackingType.c_str(), trackingNumber.c_str(), notes.c_str(), state_, po.c_str(), satelliteId.c_str(),
            contactName.c_str(), orderType.c_str(), id_);
    if (!db.ExecuteSQL(sql)) return 0;
  }
  tag_ = 1;
  omTag_ = 1;
  isNew_ = false;
  modified_ = false;
  return 1;
}

template <class ItemT, class Interface>
typename CTransaction<ItemT, Interface>::Marks CTransaction<ItemT, Interface>::TakeMarks() const {
  Marks m{id_, barcode_, tag_, omTag_, isNew_, modified_, {}};
  for (const auto& item : items_) m.items.push_back(item->Marks());
  return m;
}

template <class ItemT, class Interface>
void CTransaction<ItemT, Interface>::GiveBack(const Marks& m) {
  id_ = m.id;
  barcode_ = m.barcode;
  tag_ = m.tag;
  omTag_ = m.omTag;
  isNew_ = m.isNew;
  modified_ = m.modified;
  for (size_t i = 0; i < items_.size() && i < m.items.size(); ++i) items_[i]->RestoreMarks(m.items[i]);
}

template <class ItemT, class Interface>
int CTransaction<ItemT, Interface>::SaveAll() {
  typeLetter_ = kind_.typeLetter;
  transactionType_ = kind_.transactionType;
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetSourceConnect(kind_.saveSource))) return 0;
  if (!db.BeginTrans()) {
    CloseDatabase(db);
    return 0;
  }
  const Marks before = TakeMarks();
  TakeDetailMarks();
  bool ok = SaveRow(db) == 1;
  if (ok) ok = SaveDetail(db) == 1;
  for (size_t i = 0; ok && i < items_.size(); ++i) {
    items_[i]->SetTransactionID(id_);
    ok = items_[i]->WriteRow(db) == 1;
  }
  if (ok) ok = db.CommitTrans();
  if (!ok) {
    RollbackQuietly(db);
    GiveBack(before);
    GiveBackDetailMarks();
  }
  CloseDatabase(db);
  return ok ? 1 : 0;
}

template <class ItemT, class Interface>
void CTransaction<ItemT, Interface>::BuildTable() {
  using I = Interface;
  au::DispatchTable& t = this->Members();
  AddCollectionMembers(t, static_cast<I*>(this), CollectionIds{0, 202, 201, 203});
  t.Property("ID", 101, Getter(this, &I::get_ID));
  t.Property("State", 102, Getter(this, &I::get_State), Putter(this, &I::put_State));
  t.Property("Tag", 103, Getter(this, &I::get_Tag), Putter(this, &I::put_Tag));
  t.Property("Barcode", 104, Getter(this, &I::get_Barcode));
  t.Property("CompanyID", 105, Getter(this, &I::get_CompanyID), Putter(this, &I::put_CompanyID));
  t.Property("DateCreated", 106, Getter(this, &I::get_DateCreated), Putter(this, &I::put_DateCreated));
  t.Property("DateReceived", 107, Getter(this, &I::get_DateReceived), Putter(this, &I::put_DateReceived));
  t.Property("DateCompleted", 108, Getter(this, &I::get_DateCompleted), Putter(this, &I::put_DateCompleted));
  t.Property("CreatedBy", 109, Getter(this, &I::get_CreatedBy), Putter(this, &I::put_CreatedBy));
  t.Property("ReceivedBy", 110, Getter(this, &I::get_ReceivedBy), Putter(this, &I::put_ReceivedBy));
  t.Property("CompletedBy", 111, Getter(this, &I::get_CompletedBy), Putter(this, &I::put_CompletedBy));
  t.Property("TrackingType", 112, Getter(this, &I::get_TrackingType), Putter(this, &I::put_TrackingType));
  t.Property("TrackingNumber", 113, Getter(this, &I::get_TrackingNumber), Putter(this, &I::put_TrackingNumber));
  t.Property("Notes", 114, Getter(this, &I::get_Notes), Putter(this, &I::put_Notes));
  t.Property("TransactionType", 115, Getter(this, &I::get_TransactionType));
  t.Method("Save", 117, OutMethod(this, &I::Save));
  t.Property("PO", 118, Getter(this, &I::get_PO), Putter(this, &I::put_PO));
  t.Property("ContactName", 119, Getter(this, &I::get_ContactName), Putter(this, &I::put_ContactName));
  t.Property("SatelliteID", 120, Getter(this, &I::get_SatelliteID), Putter(this, &I::put_SatelliteID));
  t.Property("OrderType", 121, Getter(this, &I::get_OrderType), Putter(this, &I::put_OrderType));
  t.Property("OMState", 122, Getter(this, &I::get_OMState), Putter(this, &I::put_OMState));
}

// What the manager's transaction getters do: a new object of the class
// loaded by barcode, accepted only when its row was read and is of the
// class's type; then its items are read. S_OK with the object, or S_FALSE
// with the object discarded and *object left as it was.
template <class T>
HRESULT GetLoadedTransaction(const std::string& barcode, std::int32_t transactionType,
                             au::ComPtr<au::IDispatch>* object) {
  if (!object) return au::E_POINTER;
  au::ComPtr<T> t = au::MakeObject<T>();
  if (!t) return au::E_OUTOFMEMORY;
  std::int32_t type = 0;
  if (t->LoadByBarcode(barcode) != 1 || t->get_TransactionType(&type) != au::S_OK || type != transactionType) {
    return au::S_FALSE;
  }
  t->LoadItems();
  *object = t->Dispatch();
  return au::S_OK;
}

}  // namespace stovrel
