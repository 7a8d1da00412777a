/*
 * Declares automation objects that keep order data in memory and carry it to and from the KIVRelvo
 * tables. A row object holds its fields together with marks (new, modified, id, tag) that decide
 * whether a save inserts, updates or does nothing. Transactions own lists of such rows, the query
 * object keeps its record sets between calls, and the manager finds or creates the rest. Inline
 * setters change memory alone; a later save calls WriteRow on a connection that is already open.
 * Marks noted before a save can be given back after a rollback, so that object and table agree
 * again.
 */
#pragma once
// Bio-material shipments, PCR primers, expression orders with their nodes,
// the expression query, the statement object and the manager.

#include <cstdint>
#include <string>
#include <vector>

#include "orders/stovrel/Items.h"
#include "platform/core/RecordSet.h"

namespace stovrel {

// Class ids in the braced text form. Being inline constexpr, they can be included by several
// source files without duplicate definitions.
inline constexpr const char* kRelvoClsid = "{11575F37-37A4-11D2-8A17-00A0C94BA4E8}";
inline constexpr const char* kPCRPrimerClsid = "{1C2A3CB2-F1C3-11D2-A694-00A0C9EE693E}";
inline constexpr const char* kPCRPrimersClsid = "{1C2A3CB4-F1C3-11D2-A694-00A0C9EE693E}";
inline constexpr const char* kExpressionTransClsid = "{2964482F-FA1B-11D3-A003-009027997128}";
inline constexpr const char* kExpressionNodeClsid = "{6EDAC887-044D-11D4-A005-009027997128}";
inline constexpr const char* kSqlClsid = "{BA8E9144-3B34-11D4-B4E5-0090270DD290}";
inline constexpr const char* kExpressionQueryClsid = "{74318AFE-0F23-4A78-9EA3-44465FED0768}";
inline constexpr const char* kBioMaterialTransClsid = "{676882B8-5D90-467D-905F-48C3A1660A56}";
inline constexpr const char* kBioMaterialClsid = "{0EA79E40-3445-42C4-BEA7-62C1B50D1EAA}";

// --- Bio-materials ---

class BioMaterial final : public au::DispatchObject<IBioMaterial, ISupportErrorInfo>, public OrderRow {
 public:
  BioMaterial();

  HRESULT get_Name(std::string* v) override { return GetField(v, name_); }
  HRESULT put_Name(const std::string& v) override { return Put(name_, v); }
  HRESULT get_Notes(std::string* v) override { return GetField(v, notes_); }
  HRESULT put_Notes(const std::string& v) override { return Put(notes_, v); }
  HRESULT get_ReferenceID(std::string* v) override { return GetField(v, referenceId_); }
  HRESULT put_ReferenceID(const std::string& v) override { return Put(referenceId_, v); }
  HRESULT get_BioSourceID(std::string* v) override { return GetField(v, bioSourceId_); }
  HRESULT put_BioSourceID(const std::string& v) override { return Put(bioSourceId_, v); }
  HRESULT get_Barcode(std::string* v) override { return GetField(v, barcode_); }
  HRESULT put_Barcode(const std::string& v) override { return Put(barcode_, v); }
  HRESULT get_State(std::int32_t* v) override { return GetField(v, state_); }
  HRESULT put_State(std::int32_t v) override { return Put(state_, v); }
  // The amount is text from end to end, so nothing here parses it or checks that it is a number.
  HRESULT get_Amount(std::string* v) override { return GetField(v, amount_); }
  HRESULT put_Amount(const std::string& v) override { return Put(amount_, v); }
  HRESULT get_Tag(std::int32_t* v) override { return GetField(v, marks_.tag); }
  HRESULT put_Tag(std::int32_t v) override { return Put(marks_.tag, v); }
  HRESULT get_ID(std::int32_t* v) override { return GetField(v, marks_.id); }
  // A result of 1 from RemoveRow becomes S_FALSE and any other result S_OK. Both are success codes
  // in COM, so a caller that tests with SUCCEEDED cannot tell them apart and has to compare with
  // S_FALSE.
  HRESULT Remove() override { return RemoveRow() == 1 ? au::S_FALSE : au::S_OK; }
  HRESULT Update(std::int32_t* ok) override { return UpdateInto(ok); }
  // The flag goes out as 1 or 0 whatever number came in: put_IsNew(-1), the automation value for
  // true, reads back as 1.
  HRESULT get_IsNew(std::int32_t* v) override { return GetField<std::int32_t>(v, marks_.isNew ? 1 : 0); }
  HRESULT put_IsNew(std::int32_t v) override {
    marks_.isNew = v != 0;
    return au::S_OK;
  }
  HRESULT get_TransactionID(std::int32_t* v) override { return GetField(v, marks_.transactionId); }
  // Assigned directly, so moving the item to another transaction does not by itself set
  // marks_.modified. A stored row that is otherwise unchanged is not flagged for an update by this
  // call.
  HRESULT put_TransactionID(std::int32_t v) override {
    marks_.transactionId = v;
    return au::S_OK;
  }
  HRESULT Save(std::int32_t* ok) override;
  // Automation clients ask this before they fetch the thread's error object: by COM convention
  // S_OK means that the given interface leaves rich error information, S_FALSE that it does not.
  HRESULT InterfaceSupportsErrorInfo(const au::IID& iid) override;

  int WriteRow(shared::CDatabase& db) override;
  // The text that identifies a bio-material is its barcode; an ExpressionNode answers with its
  // full label instead. The key is returned by value, so it stays as it was when the barcode
  // changes later.
  std::string TextKey() const override { return barcode_; }
  // The object carries two interfaces. The cast names the one whose IDispatch is handed out, so
  // callers get the members of IBioMaterial.
  au::ComPtr<au::IDispatch> Dispatch() override { return au::ComPtr<au::IDispatch>(static_cast<IBioMaterial*>(this)); }
  // The item of the current row of the shipment's item SELECT.
  void ReadRow(shared::CRecordset& rs, std::int32_t transactionId);

 protected:
  // Tells the base class which table holds the row. An id is meaningful only together with this
  // name, since ExpressionNode names a different table.
  const char* Table() const override { return "tblBioMaterial"; }
  int Source() const override { return 1; }

 private:
  // A new item has state 1 before anyone sets it, while the texts start out empty.
  std::int32_t state_ = 1;
  std::string barcode_, name_, amount_, notes_, referenceId_, bioSourceId_;
};

// The two transaction classes that answer no error-information interface.
template <class Base>
class WithoutErrorInfo : public Base {
 public:
  using Base::Base;
  HRESULT QueryInterface(const au::IID& iid, void** object) override {
    // COM requires the out pointer to be null when E_NOINTERFACE is returned, so it is cleared
    // first. A null object pointer skips this branch, because it could not be written through, and
    // is left to Base.
    if (object && iid == au::IidOf<ISupportErrorInfo>()) {
      *object = nullptr;
      return au::E_NOINTERFACE;
    }
    // Requests for other interfaces keep the behaviour of the base class; identity and reference
    // counting are not touched here.
    return Base::QueryInterface(iid, object);
  }
};

// The wrapper sits between this class and CTransaction and inherits its constructors, so the
// transaction kind can still be passed straight through to CTransaction.
class BioMaterialTrans final : public WithoutErrorInfo<CTransaction<BioMaterial, IBioMaterialTrans>> {
 public:
  BioMaterialTrans();
  void LoadItems() override;
};

// --- PCR primers ---

class PCRPrimer final : public au::DispatchObject<IPCRPrimer> {
 public:
  // A primer is not an OrderRow and has no transaction number. It therefore keeps its own new and
  // modified flags, id and tag, and its own Put, instead of the shared marks_.
  PCRPrimer();

  HRESULT Save(std::int32_t* ok) override;
  HRESULT get_ID(std::int32_t* v) override { return GetField(v, id_); }
  HRESULT get_Name(std::string* v) override { return GetField(v, name_); }
  HRESULT put_Name(const std::string& v) override { return Put(name_, v); }
  HRESULT get_UserID(std::int32_t* v) override { return GetField(v, userId_); }
  HRESULT put_UserID(std::int32_t v) override { return Put(userId_, v); }
  // Concentrations and cycle profiles are stored as free text. Units and number format are
  // whatever the caller supplied, so do not compute with them without parsing.
  HRESULT get_dNTPConcentration(std::string* v) override { return GetField(v, dntp_); }
  HRESULT put_dNTPConcentration(const std::string& v) override { return Put(dntp_, v); }
  HRESULT get_MgConcentration(std::string* v) override { return GetField(v, mg_); }
  HRESULT put_MgConcentration(const std::string& v) override { return Put(mg_, v); }
  HRESULT get_ReactionConcentration(std::string* v) override { return GetField(v, reaction_); }
  HRESULT put_ReactionConcentration(const std::string& v) override { return Put(reaction_, v); }
  HRESULT get_ShippingConcentration(std::string* v) override { return GetField(v, shipping_); }
  HRESULT put_ShippingConcentration(const std::string& v) override { return Put(shipping_, v); }
  HRESULT get_CycleInfo(std::string* v) override { return GetField(v, cycleInfo_); }
  HRESULT put_CycleInfo(const std::string& v) override { return Put(cycleInfo_, v); }
  HRESULT get_AnnealingProfile(std::string* v) override { return GetField(v, annealing_); }
  HRESULT put_AnnealingProfile(const std::string& v) override { return Put(annealing_, v); }
  HRESULT get_Notes(std::string* v) override { return GetField(v, notes_); }
  HRESULT put_Notes(const std::string& v) override { return Put(notes_, v); }
  HRESULT get_DenaturingProfile(std::string* v) override { return GetField(v, denaturing_); }
  HRESULT put_DenaturingProfile(const std::string& v) override { return Put(denaturing_, v); }
  HRESULT get_ExtensionProfile(std::string* v) override { return GetField(v, extension_); }
  HRESULT put_ExtensionProfile(const std::string& v) override { return Put(extension_, v); }
  // Names and sequences belong together by number: Primer1Name goes with Sequence1 and Primer2Name
  // with Sequence2. The setters are independent, so a caller who replaces one primer has to set
  // both of its texts.
  HRESULT get_Primer1Name(std::string* v) override { return GetField(v, primer1Name_); }
  HRESULT put_Primer1Name(const std::string& v) override { return Put(primer1Name_, v); }
  HRESULT get_Primer2Name(std::string* v) override { return GetField(v, primer2Name_); }
  HRESULT put_Primer2Name(const std::string& v) override { return Put(primer2Name_, v); }
  HRESULT get_Sequence1(std::string* v) override { return GetField(v, sequence1_); }
  HRESULT put_Sequence1(const std::string& v) override { return Put(sequence1_, v); }
  HRESULT get_Sequence2(std::string* v) override { return GetField(v, sequence2_); }
  HRESULT put_Sequence2(const std::string& v) override { return Put(sequence2_, v); }
  HRESULT get_Tag(std::int32_t* v) override { return GetField(v, tag_); }
  // Bypasses Put on purpose of effect: a changed tag alone leaves modified_ as it was. In
  // BioMaterial and ExpressionNode the tag goes through Put like the other fields.
  HRESULT put_Tag(std::int32_t v) override {
    tag_ = v;
    return au::S_OK;
  }
  HRESULT get_State(std::int32_t* v) override { return GetField(v, state_); }
  HRESULT put_State(std::int32_t v) override { return Put(state_, v); }
  HRESULT get_Type(std::int32_t* v) override { return GetField(v, type_); }
  HRESULT put_Type(std::int32_t v) override { return Put(type_, v); }

  // On the caller's open connection inside its database transaction: 1
  // written or nothing to write, 0 failed (the caller rolls back).
  int WriteRow(shared::CDatabase& db);
  // 1 when the row is gone or was never stored.
  int DeleteRow();
  int LoadByID(std::int32_t id);
  // The record of the current row of a nineteen-column primer SELECT.
  void ReadRow(shared::CRecordset& rs);
  // Returns a reference into the object: it is valid as long as the primer lives and shows later
  // changes of the name. Copy it if the old name is still needed.
  const std::string& Name() const { return name_; }
  au::ComPtr<au::IDispatch> Dispatch() { return au::ComPtr<au::IDispatch>(static_cast<IPCRPrimer*>(this)); }

  // What a rolled-back save gives back.
  struct Marks {
    // Holds the bookkeeping that a save may change, not the user's fields: a database rollback
    // does not undo what the caller typed, so those texts stay in the object.
    bool isNew, modified;
    std::int32_t id, tag;
  };
  // Take the marks before writing. The braces fill Marks in member order, and the two flags and
  // the two numbers have like types, so a swapped pair would still compile.
  Marks TakeMarks() const { return {isNew_, modified_, id_, tag_}; }
  // Undoes the bookkeeping of a save whose database transaction was rolled back. If a new primer
  // had received id 57, it goes back to isNew_ true and id_ 0, and does not pass for a stored row
  // that the table lacks.
  void GiveBack(const Marks& m) {
    isNew_ = m.isNew;
    modified_ = m.modified;
    id_ = m.id;
    tag_ = m.tag;
  }

 private:
  // Sets modified_ without comparing, so assigning the value already held also counts as a change.
  // ExpressionQuery::Change, in contrast, compares first.
  template <class T>
  HRESULT Put(T& field, const T& value) {
    field = value;
    modified_ = true;
    return au::S_OK;
  }

  // A fresh primer is new but not modified. The two flags are separate, so that a row never stored
  // can be told from a stored row with edited fields.
  bool isNew_ = true, modified_ = false;
  std::int32_t state_ = 1, id_ = 0;
  std::string name_;
  // Starts at -1 and not 0, so an owner that was never set differs from a user id of 0.
  std::int32_t userId_ = -1;
  std::string primer1Name_, primer2Name_, sequence1_, sequence2_, mg_, dntp_, shipping_, reaction_, cycleInfo_,
      annealing_, notes_, denaturing_, extension_;
  std::int32_t type_ = 0, tag_ = 1;
};

class PCRPrimers final : public au::DispatchObject<IPCRPrimers> {
 public:
  PCRPrimers();

  HRESULT Item(const au::Variant& index, au::IDispatch** element) override;
  HRESULT get_Count(std::int32_t* count) override;
  HRESULT Add(au::Variant* element) override;
  HRESULT Save(std::int32_t* ok) override;
  HRESULT Remove(std::int32_t index) override;
  // Automation clients call this for a For Each loop over the collection; Item and get_Count serve
  // loops by index.
  HRESULT get__NewEnum(au::IUnknown** enumerator) override;

  int LoadGlobal();
  int LoadByUser(std::int32_t userId);
  int LoadByCompany(const std::string& companyId);
  int SaveEach();

 private:
  int Load(const std::string& sql);
  // The list holds counted references: a primer taken out of it lives on while a caller still has
  // a reference. The concrete type is kept so that the list can use members outside IPCRPrimer,
  // such as WriteRow and TakeMarks.
  std::vector<au::ComPtr<PCRPrimer>> elements_;
};

// --- Expression orders ---

class ExpressionNode final : public au::DispatchObject<IExpressionNode, ISupportErrorInfo>, public OrderRow {
 public:
  ExpressionNode();

  HRESULT get_TransactionID(std::int32_t* v) override { return GetField(v, marks_.transactionId); }
  // As in BioMaterial, the transaction number is set without touching marks_.modified.
  HRESULT put_TransactionID(std::int32_t v) override {
    marks_.transactionId = v;
    return au::S_OK;
  }
  HRESULT get_FullNodeLabel(std::string* v) override { return GetField(v, fullNodeLabel_); }
  HRESULT put_FullNodeLabel(const std::string& v) override { return Put(fullNodeLabel_, v); }
  HRESULT get_Tag(std::int32_t* v) override { return GetField(v, marks_.tag); }
  HRESULT put_Tag(std::int32_t v) override { return Put(marks_.tag, v); }
  HRESULT get_IsNew(std::int32_t* v) override { return GetField<std::int32_t>(v, marks_.isNew ? 1 : 0); }
  HRESULT put_IsNew(std::int32_t v) override {
    marks_.isNew = v != 0;
    return au::S_OK;
  }
  HRESULT get_ID(std::int32_t* v) override { return GetField(v, marks_.id); }
  // A node's id can be set from outside, which BioMaterial does not allow. The id names the stored
  // row, so a caller who changes it changes which row the node stands for.
  HRESULT put_ID(std::int32_t v) override { return Put(marks_.id, v); }
  // Update and Save are the same operation for a node. BioMaterial differs: its Update goes
  // through UpdateInto and its Save is a method of its own.
  HRESULT Update(std::int32_t* ok) override { return Save(ok); }
  HRESULT Save(std::int32_t* ok) override;
  HRESULT Remove() override { return RemoveRow() == 1 ? au::S_FALSE : au::S_OK; }
  HRESULT get_Description(std::string* v) override;
  HRESULT put_Description(const std::string& v) override {
    description_ = v;
    return au::S_OK;
  }
  HRESULT get_KivCount(std::int32_t* v) override;
  // Records the count as known, so that a count of 0 set here differs from one never read. It does
  // not mark the node as modified.
  HRESULT put_KivCount(std::int32_t v) override {
    kivCount_ = v;
    countLoaded_ = true;
    return au::S_OK;
  }
  HRESULT get_NodeLabel(std::string* v) override { return GetField(v, nodeLabel_); }
  HRESULT put_NodeLabel(const std::string& v) override { return Put(nodeLabel_, v); }
  HRESULT get_Barcode(std::string* v) override { return GetField(v, barcode_); }
  HRESULT put_Barcode(const std::string& v) override { return Put(barcode_, v); }
  HRESULT get_ExpressionDSN(std::string* v) override { return GetField(v, expressionDsn_); }
  HRESULT put_ExpressionDSN(const std::string& v) override {
    // The comparison has to come before the assignment; afterwards the two texts would be equal
    // and no change would be seen. Setting the same DSN again leaves the node unmodified.
    if (v != expressionDsn_) marks_.modified = true;
    expressionDsn_ = v;
    return au::S_OK;
  }
  HRESULT InterfaceSupportsErrorInfo(const au::IID& iid) override;

  int WriteRow(shared::CDatabase& db) override;
  // Replaces the removal inherited from OrderRow. The inline Remove above calls it virtually, so
  // automation clients reach this version too.
  int RemoveRow() override;
  std::string TextKey() const override { return fullNodeLabel_; }
  au::ComPtr<au::IDispatch> Dispatch() override {
    return au::ComPtr<au::IDispatch>(static_cast<IExpressionNode*>(this));
  }
  // The node of the current row of the order's node SELECT (NumericID,
  // TransactionID, Barcode, Nodelabel, FullNodeLabel, Tag).
  void ReadRow(shared::CRecordset& rs);

 protected:
  const char* Table() const override { return "tblExpressionNode"; }
  int Source() const override { return 1; }

 private:
  // The DSN, the count and the description are not among the six columns of the node SELECT, so
  // reading an order's nodes does not supply them.
  std::string expressionDsn_;
  std::int32_t kivCount_ = 0;
  std::string fullNodeLabel_, barcode_, nodeLabel_, description_;
  // These flags tell a value not yet read from one that is really empty: kivCount_ is 0 in both
  // cases, and only countLoaded_ shows the difference.
  bool descriptionLoaded_ = false, countLoaded_ = false;
};

// Besides its nodes, this transaction has a single order row with its own tag, transaction number
// and new and modified flags. Changes to the order's properties are tracked apart from changes to
// the nodes.
class ExpressionTrans final : public WithoutErrorInfo<CTransaction<ExpressionNode, IExpressionTrans>> {
 public:
  ExpressionTrans();

  HRESULT Item(const au::Variant& index, au::IDispatch** item) override;
  HRESULT get_Tag(std::int32_t* v) override { return GetField(v, orderTag_); }
  HRESULT put_Tag(std::int32_t v) override { return PutOrder(orderTag_, v); }
  // Reads the number kept with the order row, which is -1 in a fresh object. There is no setter,
  // so clients cannot move an order to another transaction.
  HRESULT get_TransactionID(std::int32_t* v) override { return GetField(v, orderTransactionId_); }
  HRESULT get_Instance(std::int32_t* v) override { return GetField(v, instance_); }
  HRESULT put_Instance(std::int32_t v) override { return PutOrder(instance_, v); }
  HRESULT get_Options(std::int32_t* v) override { return GetField(v, options_); }
  HRESULT put_Options(std::int32_t v) override { return PutOrder(options_, v); }
  HRESULT get_Collaborator(std::int32_t* v) override { return GetField(v, collaborator_); }
  HRESULT put_Collaborator(std::int32_t v) override { return PutOrder(collaborator_, v); }
  HRESULT get_Dataset(std::string* v) override { return GetField(v, dataset_); }
  HRESULT put_Dataset(const std::string& v) override { return PutOrder(dataset_, v); }
  HRESULT get_Description(std::string* v) override { return GetField(v, description_); }
  HRESULT put_Description(const std::string& v) override { return PutOrder(description_, v); }
  HRESULT get_ReferenceID(std::string* v) override { return GetField(v, referenceId_); }
  HRESULT put_ReferenceID(const std::string& v) override { return PutOrder(referenceId_, v); }
  HRESULT get_ReleaseID(std::int32_t* v) override { return GetField(v, releaseId_); }
  HRESULT put_ReleaseID(std::int32_t v) override { return PutOrder(releaseId_, v); }
  HRESULT get_ExportType(std::int32_t* v) override { return GetField(v, exportType_); }
  HRESULT put_ExportType(std::int32_t v) override { return PutOrder(exportType_, v); }
  HRESULT get_Database(std::string* v) override { return GetField(v, database_); }
  HRESULT put_Database(const std::string& v) override { return PutOrder(database_, v); }

  // The inherited signature has no result, so the answer of LoadOrder is dropped here. Code that
  // must know whether the nodes could be read calls LoadOrder itself.
  void LoadItems() override { LoadOrder(); }
  // The order row and the nodes of a loaded type-10 transaction; false when
  // the nodes cannot be read (a missing order row is no failure).
  bool LoadOrder();
  // Needed beside the result of LoadOrder, because true from there does not prove that an order
  // row was found.
  bool OrderIsNew() const { return orderIsNew_; }

 protected:
  // Works on the connection passed in, so the order row can be written in the same database
  // transaction as the rest of the save. Opening another connection here would put it outside the
  // rollback.
  int SaveDetail(shared::CDatabase& db) override;
  void TakeDetailMarks() override;
  void GiveBackDetailMarks() override;

 private:
  template <class T>
  HRESULT PutOrder(T& field, const T& value) {
    // Like PCRPrimer::Put, this marks the order as modified even when the value is the same. The
    // nodes' own marks are not affected.
    field = value;
    orderModified_ = true;
    return au::S_OK;
  }
  void ReadOrderRow();

  std::int32_t orderTransactionId_ = -1, instance_ = 0, options_ = 0, collaborator_ = 0;
  std::string dataset_, description_, referenceId_;
  std::int32_t releaseId_ = 0, exportType_ = 0;
  std::string database_;
  std::int32_t orderTag_ = -1;
  bool orderIsNew_ = true, orderModified_ = false;
  // The order row's counterpart of PCRPrimer::Marks. A flag or number added to the order that a
  // save can change needs a place here too, or it would survive a rollback.
  struct OrderMarks {
    bool isNew, modified;
    std::int32_t tag, transactionId;
  } before_{};
};

class ExpressionQuery final : public au::DispatchObject<IExpressionQuery, ISupportErrorInfo> {
 public:
  ExpressionQuery();

  HRESULT GetTabs(au::IDispatch** set) override;
  HRESULT GetResults(au::IDispatch** set) override;
  HRESULT get_Keyword(std::string* v) override { return GetField(v, keyword_); }
  HRESULT put_Keyword(const std::string& v) override { return Change(keyword_, v); }
  HRESULT get_Type(std::int32_t* v) override { return GetField(v, type_); }
  // A kind outside 1..3 is stored as 1, but it counts as a change against
  // the kind held, so that the next search runs.
  HRESULT put_Type(std::int32_t v) override {
    // Compared with the raw value, before the range is applied. With type_ 1, put_Type(7) sets
    // changed_ since 7 differs from 1, then stores 1; put_Type(7) once more sets it again.
    // Comparing after the correction would see 1 against 1 and miss it.
    if (v != type_) changed_ = true;
    type_ = v >= 1 && v <= 3 ? v : 1;
    return au::S_OK;
  }
  HRESULT get_SearchTab(std::string* v) override { return GetField(v, searchTab_); }
  HRESULT put_SearchTab(const std::string& v) override { return Change(searchTab_, v); }
  HRESULT GetReleases(au::IDispatch** set) override;
  HRESULT get_ExpressionDSN(std::string* v) override { return GetField(v, expressionDsn_); }
  HRESULT put_ExpressionDSN(const std::string& v) override;
  HRESULT InterfaceSupportsErrorInfo(const au::IID& iid) override;

  // The search statement of the current criteria.
  std::string SearchSql() const;

 private:
  template <class T>
  HRESULT Change(T& field, const T& value) {
    // Raises the flag but does not lower it: going from one keyword to another and back leaves
    // changed_ true, although the criteria are the same as before.
    if (field != value) changed_ = true;
    field = value;
    return au::S_OK;
  }

  std::string keyword_, searchTab_, expressionDsn_;
  std::int32_t type_ = 1;
  // Starts true so that the first search runs even if no criterion was ever set.
  bool changed_ = true;
  // References to record sets kept between calls. Tabs, results and releases are held apart, so
  // one can be renewed without discarding the others.
  au::ComPtr<au::RecordSet> tabs_, results_, releases_;
};

// The structure of the trees: published nodes under which no published node
// of the same label holds a slide; then the trees themselves.
std::string TabsSql();
// Without extern, a const pointer at namespace scope would be private to each source file; with
// it, a single definition elsewhere serves all users.
extern const char* const kTreesSql;
extern const char* const kReleasesSql;

// --- The statement object and the manager ---

class Sql final : public au::DispatchObject<ISql, ISupportErrorInfo> {
 public:
  // Not to be confused with the function Sql that Plates.cpp calls to fill values into a statement
  // text; this is an automation object.
  Sql();
  // Takes the complete statement text. The outcome is fetched separately with get_Result, so call
  // this first; on a fresh object the result is empty.
  HRESULT Execute(const std::string& sql) override;
  HRESULT get_Result(std::string* v) override { return GetField(v, result_); }
  HRESULT InterfaceSupportsErrorInfo(const au::IID& iid) override;

 private:
  std::string result_;
};

class Relvo final : public au::DispatchObject<IRelvo, ISupportErrorInfo> {
 public:
  Relvo();

  HRESULT FindPlate(const std::string& brontelId, const std::string& referenceId, std::int16_t quality,
                    const std::string& inventoryId, std::int16_t controlPlate, au::IDispatch** plate) override;
  HRESULT GenerateSubscriptionOrders() override { return au::S_OK; }
  HRESULT GetExpressionQuery(au::Variant* query) override;
  HRESULT GetBioMaterialTransaction(const std::string& barcode, au::Variant* trans) override;
  // Returns the new transaction as a plain IDispatch, whereas the other Create methods of this
  // class fill a Variant. Callers have to follow the form of each method.
  HRESULT CreateBioMaterialTransaction(au::IDispatch** trans) override;
  HRESULT GetTransactionType(const std::string& barcode, std::int16_t* type) override;
  HRESULT GetProbeTransaction(const std::string& barcode, au::Variant* trans) override;
  HRESULT CreateProbeTransaction(au::Variant* trans) override;
  HRESULT GenerateBarcode(std::int32_t index, const std::string& type, const std::string& companyId,
                          std::string* barcode) override;
  HRESULT ReserveShipmentLabels(std::int32_t reserve, const std::string& brontelId, std::int32_t* start) override;
  HRESULT GetPlateTransaction(const std::string& barcode, au::Variant* trans) override;
  HRESULT CreatePlateTransaction(au::Variant* trans) override;
  HRESULT GetPCRPrimer(std::int32_t id, au::Variant* primer) override;
  HRESULT CreatePCRPrimer(au::Variant* primer) override;
  HRESULT GetHybTransaction(const std::string& barcode, au::Variant* trans) override;
  HRESULT CreateHybTransaction(au::Variant* trans) override;
  // Both transaction numbers come first, then both types, not number and type in pairs. All four
  // are 32-bit integers, so the compiler does not notice a wrong order. DeleteLinkInfo uses the
  // same layout.
  HRESULT AddLinkInfo(std::int32_t transaction1, std::int32_t transaction2, std::int32_t type1, std::int32_t type2,
                      std::int32_t* success) override;
  HRESULT DeleteLinkInfo(std::int32_t transactionId, std::int32_t transactionLink, std::int32_t typeFrom,
                         std::int32_t typeTo, std::int32_t* success) override;
  HRESULT GetLinkedTransactionBarcode(const std::string& barcode, std::int32_t type, std::string* linked) override;
  HRESULT GetPCRPrimersByUser(std::int32_t id, au::Variant* primers) override;
  HRESULT GetPCRPrimersByCompany(const std::string& companyId, au::Variant* primers) override;
  HRESULT GetGlobalPCRPrimers(au::Variant* primers) override;
  HRESULT CreatePCRPrimers(au::Variant* primers) override;
  HRESULT CreateExpressionTransaction(au::Variant* trans) override;
  HRESULT GetExpressionTransaction(const std::string& barcode, au::Variant* trans) override;
  HRESULT InterfaceSupportsErrorInfo(const au::IID& iid) override;

 private:
  void BuildTable();
};

}  // namespace stovrel
