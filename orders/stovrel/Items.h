/*
 * Defines COM objects that each hold one database row in memory, together with the transaction
 * classes that collect them. Getters copy a field out; puts change the copy and, with few
 * exceptions, mark the row modified, and WriteRow, as in HybOrder, carries a new or modified row
 * to its table. Loading goes the other way: HybTrans::LoadItems, for one, makes an item per result
 * row and lets it fill itself. Plate and HybOrder also hold texts from other tables that belong to
 * an id; a flag says whether they are current, and a put of the id clears it.
 */
#pragma once
// The shipped sample pairs, shipped plates and hybridization order lines,
// and the transactions whose items they are.

#include <cstdint>
#include <string>

#include "orders/stovrel/Transaction.h"

namespace stovrel {

// Class ids in text form, with braces. COM clients ask for a class by its id, so an id that
// clients already use cannot change without breaking them.
inline constexpr const char* kProbeClsid = "{11575F39-37A4-11D2-8A17-00A0C94BA4E8}";
inline constexpr const char* kProbeTransClsid = "{11575F3B-37A4-11D2-8A17-00A0C94BA4E8}";
inline constexpr const char* kPlateClsid = "{136D4028-6ACD-11D2-A653-00A0C9EE693E}";
inline constexpr const char* kPlateTransClsid = "{64385408-818B-11D2-A651-00A0C9EE693E}";
inline constexpr const char* kHybTransClsid = "{A8CCA7AB-6EC5-11D2-A655-00A0C9EE693E}";
inline constexpr const char* kHybOrderClsid = "{A8CCA7AD-6EC5-11D2-A655-00A0C9EE693E}";

// Field access shared by the item classes: a get copies, a put stores and
// (where the member says so) marks the row modified.
template <class T>
HRESULT GetField(T* out, const T& field) {
  // A null target is refused before anything is copied. The field comes in by const reference, so
  // a computed value works as well as a member; get_UsageCount and GetBit rely on that.
  if (!out) return au::E_POINTER;
  *out = field;
  return au::S_OK;
}

// --- Sample pairs ---

class Probe final : public au::DispatchObject<IProbe, ISupportErrorInfo>, public OrderRow {
 public:
  Probe();

  HRESULT get_Barcode(std::string* v) override { return GetField(v, barcode_); }
  HRESULT put_Barcode(const std::string& v) override { return Put(barcode_, v); }
  HRESULT get_Probe1Name(std::string* v) override { return GetField(v, probe1Name_); }
  HRESULT put_Probe1Name(const std::string& v) override { return Put(probe1Name_, v); }
  HRESULT get_Probe2Name(std::string* v) override { return GetField(v, probe2Name_); }
  HRESULT put_Probe2Name(const std::string& v) override { return Put(probe2Name_, v); }
  HRESULT get_Probe1ReferenceID(std::string* v) override { return GetField(v, probe1ReferenceId_); }
  HRESULT put_Probe1ReferenceID(const std::string& v) override { return Put(probe1ReferenceId_, v); }
  HRESULT get_Probe2ReferenceID(std::string* v) override { return GetField(v, probe2ReferenceId_); }
  HRESULT put_Probe2ReferenceID(const std::string& v) override { return Put(probe2ReferenceId_, v); }
  HRESULT get_Notes(std::string* v) override { return GetField(v, notes_); }
  HRESULT put_Notes(const std::string& v) override { return Put(notes_, v); }
  HRESULT get_NumProbe1(std::int32_t* v) override { return GetField(v, numProbe1_); }
  HRESULT put_NumProbe1(std::int32_t v) override { return Put(numProbe1_, v); }
  HRESULT get_NumProbe2(std::int32_t* v) override { return GetField(v, numProbe2_); }
  HRESULT put_NumProbe2(std::int32_t v) override { return Put(numProbe2_, v); }
  HRESULT get_Probe1Barcode(std::string* v) override { return GetField(v, probe1Barcode_); }
  HRESULT put_Probe1Barcode(const std::string& v) override { return Put(probe1Barcode_, v); }
  HRESULT get_Probe2Barcode(std::string* v) override { return GetField(v, probe2Barcode_); }
  HRESULT put_Probe2Barcode(const std::string& v) override { return Put(probe2Barcode_, v); }
  HRESULT get_SampleState(std::int32_t* v) override { return GetField(v, sampleState_); }
  HRESULT put_SampleState(std::int32_t v) override { return Put(sampleState_, v); }
  HRESULT get_SampleAmount(std::string* v) override { return GetField(v, sampleAmount_); }
  HRESULT put_SampleAmount(const std::string& v) override { return Put(sampleAmount_, v); }
  // The three yes/no properties share hybType_, one bit each: 1 for IsNonHuman, 2 for
  // IsCrossSpecies and 4 for IsBacterial further down. A new flag would need a bit of its own.
  HRESULT get_IsNonHuman(std::int16_t* v) override { return GetBit(v, 1); }
  HRESULT put_IsNonHuman(std::int16_t v) override { return PutBit(1, v); }
  HRESULT get_IsCrossSpecies(std::int16_t* v) override { return GetBit(v, 2); }
  HRESULT put_IsCrossSpecies(std::int16_t v) override { return PutBit(2, v); }
  HRESULT get_TreatmentAmount(std::int32_t* v) override { return GetField(v, treatmentAmount_); }
  HRESULT put_TreatmentAmount(std::int32_t v) override { return Put(treatmentAmount_, v); }
  HRESULT get_TreatmentText(std::string* v) override { return GetField(v, treatmentText_); }
  HRESULT put_TreatmentText(const std::string& v) override { return Put(treatmentText_, v); }
  HRESULT get_State(std::int32_t* v) override { return GetField(v, state_); }
  HRESULT put_State(std::int32_t v) override { return Put(state_, v); }
  HRESULT get_Tag(std::int32_t* v) override { return GetField(v, marks_.tag); }
  // The stored tag is always 1; a put only keeps the value.
  HRESULT put_Tag(std::int32_t v) override {
    // Put is bypassed, so a changed tag does not mark the row modified; Plate::put_Tag does go
    // through Put.
    marks_.tag = v;
    return au::S_OK;
  }
  HRESULT get_ID(std::int32_t* v) override { return GetField(v, marks_.id); }
  HRESULT get_Amplification(std::int32_t* v) override { return GetField(v, amplification_); }
  HRESULT put_Amplification(std::int32_t v) override { return Put(amplification_, v); }
  HRESULT get_OpticalDensity(float* v) override { return GetField(v, opticalDensity_); }
  HRESULT put_OpticalDensity(float v) override { return Put(opticalDensity_, v); }
  HRESULT Update(std::int32_t* written) override { return UpdateInto(written); }
  HRESULT Remove(std::int32_t* removed) override { return RemoveInto(removed); }
  HRESULT get_IsBacterial(std::int16_t* v) override { return GetBit(v, 4); }
  HRESULT put_IsBacterial(std::int16_t v) override { return PutBit(4, v); }
  HRESULT InterfaceSupportsErrorInfo(const au::IID& iid) override;

  int WriteRow(shared::CDatabase& db) override;
  // The key is the barcode as held in memory, so a put changes it at once, before the row is
  // written.
  std::string TextKey() const override { return barcode_; }
  au::ComPtr<au::IDispatch> Dispatch() override { return au::ComPtr<au::IDispatch>(static_cast<IProbe*>(this)); }

  // The row of the current result of one of the sample-pair SELECTs, whose
  // columns from the second on are Barcode ... Probe2Barcode, Amplification,
  // OpticalDensity; the first column is skipped (the id is given).
  void ReadRow(shared::CRecordset& rs, std::int32_t id, std::int32_t transactionId);
  // A pair by its id, on a connection of its own; true when a row was read.
  bool LoadByID(std::int32_t id);

 protected:
  const char* Table() const override { return "tblShipProbe"; }

 private:
  // Automation booleans are -1 and 0, so the masked bit is turned into VARIANT_TRUE or
  // VARIANT_FALSE rather than returned as it is. With hybType_ at 5, bits 1 and 4 read as true and
  // bit 2 as false.
  HRESULT GetBit(std::int16_t* v, std::int32_t bit) {
    return GetField<std::int16_t>(v, (hybType_ & bit) ? au::VARIANT_TRUE : au::VARIANT_FALSE);
  }
  // Only VARIANT_TRUE, which is -1, sets the bit; any other value, 1 included, clears it. The
  // other bits are kept: with hybType_ at 5, putting false on bit 4 leaves 1, and putting true on
  // bit 2 gives 7.
  HRESULT PutBit(std::int32_t bit, std::int16_t v) {
    hybType_ = v == au::VARIANT_TRUE ? (hybType_ | bit) : (hybType_ & ~bit);
    // hybType_ is changed in place and not through Put, so the mark has to be set by hand.
    marks_.modified = true;
    return au::S_OK;
  }

  std::string barcode_, probe1Name_, probe2Name_, probe1ReferenceId_, probe2ReferenceId_, notes_;
  std::int32_t numProbe1_ = 0, numProbe2_ = 0;
  std::string probe1Barcode_, probe2Barcode_;
  // A pair that was not loaded starts with -1 here and in treatmentAmount_ and opticalDensity_,
  // and the getters hand out that -1 as it is, unlike Plate's usage count and quality.
  std::int32_t sampleState_ = -1;
  std::string sampleAmount_;
  std::int32_t hybType_ = 0, treatmentAmount_ = -1;
  std::string treatmentText_;
  std::int32_t state_ = 1, amplification_ = 0;
  float opticalDensity_ = -1.0f;
};

// The template arguments fix the item class and the interface together; the base keeps the items,
// and LoadItems supplies the part that differs, the query for them.
class ProbeTrans final : public CTransaction<Probe, IProbeTrans> {
 public:
  ProbeTrans();
  void LoadItems() override;
};

// --- Plates ---

class Plate final : public au::DispatchObject<IPlate>, public OrderRow {
 public:
  Plate();

  HRESULT get_Barcode(std::string* v) override { return GetField(v, barcode_); }
  HRESULT put_Barcode(const std::string& v) override { return Put(barcode_, v); }
  HRESULT get_PCRPrimerID(std::int32_t* v) override { return GetField(v, pcrPrimerId_); }
  // The name held for the old primer no longer fits once the id changes, so the flag marks it as
  // not loaded.
  HRESULT put_PCRPrimerID(std::int32_t v) override {
    primerNameLoaded_ = false;
    return Put(pcrPrimerId_, v);
  }
  HRESULT get_State(std::int32_t* v) override { return GetField(v, state_); }
  HRESULT put_State(std::int32_t v) override { return Put(state_, v); }
  HRESULT get_Disposition(std::int32_t* v) override { return GetField(v, disposition_); }
  HRESULT put_Disposition(std::int32_t v) override { return Put(disposition_, v); }
  HRESULT get_SampleState(std::int32_t* v) override { return GetField(v, sampleState_); }
  HRESULT put_SampleState(std::int32_t v) override { return Put(sampleState_, v); }
  HRESULT get_Name(std::string* v) override { return GetField(v, name_); }
  HRESULT put_Name(const std::string& v) override { return Put(name_, v); }
  HRESULT get_ReferenceID(std::string* v) override { return GetField(v, referenceId_); }
  HRESULT put_ReferenceID(const std::string& v) override { return Put(referenceId_, v); }
  HRESULT get_Tag(std::int32_t* v) override { return GetField(v, marks_.tag); }
  HRESULT put_Tag(std::int32_t v) override { return Put(marks_.tag, v); }
  HRESULT get_NumWells(std::int32_t* v) override { return GetField(v, numWells_); }
  HRESULT put_NumWells(std::int32_t v) override { return Put(numWells_, v); }
  HRESULT Update(std::int32_t* written) override { return UpdateInto(written); }
  HRESULT get_ID(std::int32_t* v) override { return GetField(v, marks_.id); }
  HRESULT get_PCRPrimerName(std::string* v) override;
  HRESULT get_Notes(std::string* v) override { return GetField(v, notes_); }
  HRESULT put_Notes(const std::string& v) override { return Put(notes_, v); }
  HRESULT get_NumWellsFilled(std::int32_t* v) override { return GetField(v, numWellsFilled_); }
  HRESULT put_NumWellsFilled(std::int32_t v) override { return Put(numWellsFilled_, v); }
  HRESULT get_Barcode2(std::string* v) override { return GetField(v, barcode2_); }
  HRESULT put_Barcode2(const std::string& v) override { return Put(barcode2_, v); }
  HRESULT get_PlateTypeID(std::string* v) override { return GetField(v, plateTypeId_); }
  HRESULT put_PlateTypeID(const std::string& v) override { return Put(plateTypeId_, v); }
  // An unset count reads as 0, while the field itself stays at kUnset, so code inside the class
  // can still tell unset from a real 0. get_Quality does the same.
  HRESULT get_UsageCount(std::int32_t* v) override { return GetField(v, usageCount_ == kUnset ? 0 : usageCount_); }
  HRESULT put_UsageCount(std::int32_t v) override { return Put(usageCount_, v); }
  HRESULT get_Quality(std::int32_t* v) override { return GetField(v, quality_ == kUnset ? 0 : quality_); }
  HRESULT put_Quality(std::int32_t v) override { return Put(quality_, v); }
  HRESULT get_RecvDate(std::string* v) override { return GetField(v, recvDate_); }
  // The put is accepted with S_OK, but the value is dropped: recvDate_ stays as it is and the row
  // is not marked modified.
  HRESULT put_RecvDate(const std::string&) override { return au::S_OK; }
  HRESULT Remove(std::int32_t* removed) override { return RemoveInto(removed); }

  int WriteRow(shared::CDatabase& db) override;
  std::string TextKey() const override { return barcode_; }
  au::ComPtr<au::IDispatch> Dispatch() override { return au::ComPtr<au::IDispatch>(static_cast<IPlate*>(this)); }

  // The plate of the current row of the shipment's item SELECT.
  void ReadShipmentRow(shared::CRecordset& rs, std::int32_t transactionId);
  // The plate of the current row of the manager's inventory search.
  void ReadInventoryRow(shared::CRecordset& rs);

 protected:
  const char* Table() const override { return "tblShipPlate"; }

 private:
  // Only the getters of usageCount_ and quality_ compare with this; the other numbers that start
  // at -1 are handed out unchanged.
  static constexpr std::int32_t kUnset = -1;
  void LookUpPrimerName();

  std::string barcode_;
  std::int32_t pcrPrimerId_ = -1, state_ = 1, disposition_ = -1, sampleState_ = -1;
  std::string name_, referenceId_;
  std::int32_t numWells_ = -1;
  std::string pcrPrimerName_, notes_;
  std::int32_t numWellsFilled_ = -1;
  std::string barcode2_, plateTypeId_;
  std::int32_t usageCount_ = kUnset, quality_ = kUnset;
  std::string recvDate_;
  bool primerNameLoaded_ = false;
};

// Plates are not confined to a transaction object: Relvo::FindPlate makes a single one from an
// inventory search and hands it out without a PlateTrans.
class PlateTrans final : public CTransaction<Plate, IPlateTrans> {
 public:
  PlateTrans();
  void LoadItems() override;
};

// --- Hybridization order lines ---

class HybOrder final : public au::DispatchObject<IHybOrder>, public OrderRow {
 public:
  HybOrder();

  HRESULT get_Probe1ID(std::int32_t* v) override { return GetField(v, probe1Id_); }
  // The three ids go through PutId instead of Put, since the looked-up texts depend on them;
  // barcode, state and KIV barcode do not affect those texts and use plain Put.
  HRESULT put_Probe1ID(std::int32_t v) override { return PutId(probe1Id_, v); }
  HRESULT get_Probe2ID(std::int32_t* v) override { return GetField(v, probe2Id_); }
  HRESULT put_Probe2ID(std::int32_t v) override { return PutId(probe2Id_, v); }
  HRESULT get_TargetProductID(std::int32_t* v) override { return GetField(v, targetProductId_); }
  HRESULT put_TargetProductID(std::int32_t v) override { return PutId(targetProductId_, v); }
  HRESULT get_Barcode(std::string* v) override { return GetField(v, barcode_); }
  HRESULT put_Barcode(const std::string& v) override { return Put(barcode_, v); }
  HRESULT get_State(std::int32_t* v) override { return GetField(v, state_); }
  HRESULT put_State(std::int32_t v) override { return Put(state_, v); }
  HRESULT Update(std::int32_t* written) override { return UpdateInto(written); }
  HRESULT GetProbe1(au::Variant* probe) override { return GetProbe(probe1Id_, probe); }
  HRESULT GetProbe2(au::Variant* probe) override { return GetProbe(probe2Id_, probe); }
  // The getters that use Detail can reach the database: the first one called after an id was put
  // runs the look-ups for the whole set of texts, and once these succeed the others reuse the
  // result.
  HRESULT get_Probe1ShipBarcode(std::string* v) override { return Detail(v, probe1ShipBarcode_); }
  HRESULT get_Probe2ShipBarcode(std::string* v) override { return Detail(v, probe2ShipBarcode_); }
  HRESULT get_Probe1ARBarcode(std::string* v) override { return Detail(v, probe1ARBarcode_); }
  HRESULT get_Probe2ARBarcode(std::string* v) override { return Detail(v, probe2ARBarcode_); }
  HRESULT get_Probe1Name(std::string* v) override { return Detail(v, probe1Name_); }
  HRESULT get_Probe2Name(std::string* v) override { return Detail(v, probe2Name_); }
  HRESULT get_KivType(std::string* v) override { return Detail(v, kivType_); }
  HRESULT get_KIVBarcode(std::string* v) override { return GetField(v, kivBarcode_); }
  HRESULT put_KIVBarcode(const std::string& v) override { return Put(kivBarcode_, v); }
  HRESULT get_CompanyID(std::string* v) override { return Detail(v, companyId_); }
  HRESULT get_ID(std::int32_t* v) override { return GetField(v, marks_.id); }
  HRESULT Remove(std::int32_t* removed) override { return RemoveInto(removed); }

  int WriteRow(shared::CDatabase& db) override;
  std::string TextKey() const override { return barcode_; }
  au::ComPtr<au::IDispatch> Dispatch() override { return au::ComPtr<au::IDispatch>(static_cast<IHybOrder*>(this)); }

  // The line of the current row of the order's item SELECT.
  void ReadOrderRow(shared::CRecordset& rs, std::int32_t transactionId);

 protected:
  const char* Table() const override { return "tblOrderHyb"; }

 private:
  // The flag is cleared even when the same value is put again, so the next text getter queries
  // once more.
  HRESULT PutId(std::int32_t& field, std::int32_t value) {
    detailsLoaded_ = false;
    return Put(field, value);
  }
  // field refers to a member that LookUpDetails may fill during the call, so it has to stay a
  // reference; passed by value it would give the text from before the look-up. S_OK does not tell
  // whether the look-up succeeded; after a failure it comes with the text held so far.
  HRESULT Detail(std::string* out, const std::string& field) {
    if (!out) return au::E_POINTER;
    if (!detailsLoaded_) LookUpDetails();
    *out = field;
    return au::S_OK;
  }
  HRESULT GetProbe(std::int32_t id, au::Variant* probe);
  void LookUpDetails();

  // An id of -1 means that none has been set; LookUpDetails skips a pair whose id is -1.
  std::int32_t probe1Id_ = -1, probe2Id_ = -1, targetProductId_ = -1;
  std::string barcode_;
  std::int32_t state_ = 1;
  std::string kivBarcode_;
  // Copies of texts from tblShipProbe and tblProduct; WriteRow does not store them in tblOrderHyb.
  std::string probe1ShipBarcode_, probe2ShipBarcode_, probe1ARBarcode_, probe2ARBarcode_, probe1Name_, probe2Name_,
      kivType_, companyId_;
  // Set by ReadOrderRow or a complete LookUpDetails, cleared by PutId.
  bool detailsLoaded_ = false;
};

// Each row of the order's SELECT becomes one HybOrder in Items(), marked with this transaction's
// id, which HybOrder::WriteRow needs to be positive before it writes.
class HybTrans final : public CTransaction<HybOrder, IHybTrans> {
 public:
  HybTrans();
  void LoadItems() override;
};

}  // namespace stovrel
