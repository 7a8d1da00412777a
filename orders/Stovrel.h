#pragma once
// Stovrel: the order-service objects, an in-process automation server. The
// laboratory programs create its classes by ProgID (CreateObject) and call
// them through these interfaces or late-bound through Invoke with the
// members' names or dispatch ids. Every object opens its own connection for
// each operation and keeps none open between calls.
//
// Texts are UTF-8 std::string (a null BSTR of a caller counts as empty);
// long is 32 bits; booleans are VARIANT_TRUE (-1) and VARIANT_FALSE (0).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Automation.h"

namespace stovrel {

namespace au = platform::automation;
using au::HRESULT;

// The ProgIDs by which the other deliverables create the classes.
inline constexpr const char* kTypeLibId = "{11575F25-37A4-11D2-8A17-00A0C94BA4E8}";

inline constexpr const char* kRelvoProgId = "Brontel.Relvo.1";
inline constexpr const char* kProbeProgId = "Brontel.Probe.1";
inline constexpr const char* kProbeTransProgId = "Brontel.ProbeTrans.1";
inline constexpr const char* kPlateProgId = "Brontel.Plate.1";
inline constexpr const char* kPlateTransProgId = "Brontel.PlateTrans.1";
inline constexpr const char* kHybTransProgId = "Brontel.HybTrans.1";
inline constexpr const char* kHybOrderProgId = "Brontel.HybOrder.1";
inline constexpr const char* kPCRPrimerProgId = "Stovrel.PCRPrimer.1";
inline constexpr const char* kPCRPrimersProgId = "Stovrel.PCRPrimers.1";
inline constexpr const char* kExpressionTransProgId = "Stovrel.ExpressionTrans.1";
inline constexpr const char* kExpressionNodeProgId = "Stovrel.ExpressionNode.1";
inline constexpr const char* kSqlProgId = "Stovrel.Sql.1";
inline constexpr const char* kExpressionQueryProgId = "Stovrel.ExpressionQuery.1";
inline constexpr const char* kBioMaterialTransProgId = "Stovrel.BioMaterialTrans.1";
inline constexpr const char* kBioMaterialProgId = "Stovrel.BioMaterial.1";

// --- Interfaces that the system's automation layer lacks ---

class IEnumVARIANT : public au::IUnknown {
 public:
  static constexpr std::string_view kIIDText = "{00020404-0000-0000-C000-000000000046}";
  // Up to count items into items; *fetched (when given) how many. S_FALSE
  // when fewer than count were left.
  virtual HRESULT Next(std::uint32_t count, au::Variant* items, std::uint32_t* fetched) = 0;
  virtual HRESULT Skip(std::uint32_t count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumVARIANT** copy) = 0;

 protected:
  ~IEnumVARIANT() = default;
};

class ISupportErrorInfo : public au::IUnknown {
 public:
  static constexpr std::string_view kIIDText = "{DF0B3D60-548F-101B-8E65-08002B2BD119}";
  // S_OK for the class's own interface, S_FALSE for any other.
  virtual HRESULT InterfaceSupportsErrorInfo(const au::IID& iid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};

// --- Collections and transactions ---

// The items of a transaction. Dispatch ids: Add 201, Item 0, Count 202,
// Remove 203, _NewEnum -4.
class IColl : public au::IDispatch {
 public:
  static constexpr std::string_view kIIDText = "{9C9C29D0-0741-11D4-A0F5-00902799715E}";
  // A new item appended; *item holds it (VT_DISPATCH).
  virtual HRESULT Add(au::Variant* item) = 0;
  // By 1-based position (VT_I2, VT_I4, or a reference to one) or by text
  // key (VT_BSTR or a reference to one, without regard to case). S_FALSE
  // for a position out of range, E_FAIL for another type or an unknown key.
  virtual HRESULT Item(const au::Variant& index, au::IDispatch** item) = 0;
  virtual HRESULT get_Count(std::int32_t* count) = 0;
  // Deletes the item's row at once and drops it; S_FALSE when the position
  // is out of range or the row could not be deleted.
  virtual HRESULT Remove(std::int32_t index) = 0;
  // An IEnumVARIANT over the items as they are now.
  virtual HRESULT get__NewEnum(au::IUnknown** enumerator) = 0;

 protected:
  ~IColl() = default;
};

// The transaction row (dispids 101-122) after the members of IColl.
class ITrans : public IColl {
 public:
  static constexpr std::string_view kIIDText = "{DE5C88A0-05D0-11D4-A0F5-00902799715E}";
  virtual HRESULT get_ID(std::int32_t* v) = 0;
  virtual HRESULT get_State(std::int32_t* v) = 0;
  virtual HRESULT put_State(std::int32_t v) = 0;
  virtual HRESULT get_Tag(std::int32_t* v) = 0;
  virtual HRESULT put_Tag(std::int32_t v) = 0;
  virtual HRESULT get_Barcode(std::string* v) = 0;
  virtual HRESULT get_CompanyID(std::string* v) = 0;
  virtual HRESULT put_CompanyID(const std::string& v) = 0;
  virtual HRESULT get_DateCreated(std::string* v) = 0;
  virtual HRESULT put_DateCreated(const std::string& v) = 0;
  virtual HRESULT get_DateReceived(std::string* v) = 0;
  virtual HRESULT put_DateReceived(const std::string& v) = 0;
  virtual HRESULT get_DateCompleted(std::string* v) = 0;
  virtual HRESULT put_DateCompleted(const std::string& v) = 0;
  virtual HRESULT get_CreatedBy(std::int32_t* v) = 0;
  virtual HRESULT put_CreatedBy(std::int32_t v) = 0;
  virtual HRESULT get_ReceivedBy(std::int32_t* v) = 0;
  virtual HRESULT put_ReceivedBy(std::int32_t v) = 0;
  virtual HRESULT get_CompletedBy(std::int32_t* v) = 0;
  virtual HRESULT put_CompletedBy(std::int32_t v) = 0;
  virtual HRESULT get_TrackingType(std::int32_t* v) = 0;
  virtual HRESULT put_TrackingType(std::int32_t v) = 0;
  virtual HRESULT get_TrackingNumber(std::string* v) = 0;
  virtual HRESULT put_TrackingNumber(const std::string& v) = 0;
  virtual HRESULT get_Notes(std::string* v) = 0;
  virtual HRESULT put_Notes(const std::string& v) = 0;
  virtual HRESULT get_TransactionType(std::int32_t* v) = 0;
  // *saved 1 when the row and every item were saved in one database
  // transaction, else 0 with nothing of it stored.
  virtual HRESULT Save(std::int32_t* saved) = 0;
  virtual HRESULT get_PO(std::string* v) = 0;
  virtual HRESULT put_PO(const std::string& v) = 0;
  virtual HRESULT get_ContactName(std::string* v) = 0;
  virtual HRESULT put_ContactName(const std::string& v) = 0;
  virtual HRESULT get_SatelliteID(std::int32_t* v) = 0;
  virtual HRESULT put_SatelliteID(std::int32_t v) = 0;
  virtual HRESULT get_OrderType(std::int32_t* v) = 0;
  virtual HRESULT put_OrderType(std::int32_t v) = 0;
  virtual HRESULT get_OMState(std::int32_t* v) = 0;
  virtual HRESULT put_OMState(std::int32_t v) = 0;

 protected:
  ~ITrans() = default;
};

// Sample shipments (items IProbe), plate shipments (IPlate), hybridization
// orders (IHybOrder) and bio-material shipments: ITrans with nothing added.
class IProbeTrans : public ITrans {
 public:
  static constexpr std::string_view kIIDText = "{11575F3A-37A4-11D2-8A17-00A0C94BA4E8}";

 protected:
  ~IProbeTrans() = default;
};
class IPlateTrans : public ITrans {
 public:
  static constexpr std::string_view kIIDText = "{136D4029-6ACD-11D2-A653-00A0C9EE693E}";

 protected:
  ~IPlateTrans() = default;
};
class IHybTrans : public ITrans {
 public:
  static constexpr std::string_view kIIDText = "{A8CCA7AA-6EC5-11D2-A655-00A0C9EE693E}";

 protected:
  ~IHybTrans() = default;
};
class IBioMaterialTrans : public ITrans {
 public:
  static constexpr std::string_view kIIDText = "{23A7D1E3-6D10-430D-8D5D-1F977C77672F}";

 protected:
  ~IBioMaterialTrans() = default;
};

// An expression-data order: ITrans (whose Tag is the order row's tag) and
// the row of tblExpressionOrder.
class IExpressionTrans : public ITrans {
 public:
  static constexpr std::string_view kIIDText = "{3DAE7EF6-042A-11D4-A005-009027997128}";
  virtual HRESULT get_TransactionID(std::int32_t* v) = 0;
  virtual HRESULT get_Instance(std::int32_t* v) = 0;
  virtual HRESULT put_Instance(std::int32_t v) = 0;
  virtual HRESULT get_Options(std::int32_t* v) = 0;
  virtual HRESULT put_Options(std::int32_t v) = 0;
  virtual HRESULT get_Collaborator(std::int32_t* v) = 0;
  virtual HRESULT put_Collaborator(std::int32_t v) = 0;
  virtual HRESULT get_Dataset(std::string* v) = 0;
  virtual HRESULT put_Dataset(const std::string& v) = 0;
  virtual HRESULT get_Description(std::string* v) = 0;
  virtual HRESULT put_Description(const std::string& v) = 0;
  virtual HRESULT get_ReferenceID(std::string* v) = 0;
  virtual HRESULT put_ReferenceID(const std::string& v) = 0;
  virtual HRESULT get_ReleaseID(std::int32_t* v) = 0;
  virtual HRESULT put_ReleaseID(std::int32_t v) = 0;
  virtual HRESULT get_ExportType(std::int32_t* v) = 0;
  virtual HRESULT put_ExportType(std::int32_t v) = 0;
  virtual HRESULT get_Database(std::string* v) = 0;
  virtual HRESULT put_Database(const std::string& v) = 0;

 protected:
  ~IExpressionTrans() = default;
};

// --- Items ---

// One shipped sample pair (a row of tblShipProbe).
class IProbe : public au::IDispatch {
 public:
  static constexpr std::string_view kIIDText = "{11575F38-37A4-11D2-8A17-00A0C94BA4E8}";
  virtual HRESULT get_Barcode(std::string* v) = 0;
  virtual HRESULT put_Barcode(const std::string& v) = 0;
  virtual HRESULT get_Probe1Name(std::string* v) = 0;
  virtual HRESULT put_Probe1Name(const std::string& v) = 0;
  virtual HRESULT get_Probe2Name(std::string* v) = 0;
  virtual HRESULT put_Probe2Name(const std::string& v) = 0;
  virtual HRESULT get_Probe1ReferenceID(std::string* v) = 0;
  virtual HRESULT put_Probe1ReferenceID(const std::string& v) = 0;
  virtual HRESULT get_Probe2ReferenceID(std::string* v) = 0;
  virtual HRESULT put_Probe2ReferenceID(const std::string& v) = 0;
  virtual HRESULT get_Notes(std::string* v) = 0;
  virtual HRESULT put_Notes(const std::string& v) = 0;
  virtual HRESULT get_NumProbe1(std::int32_t* v) = 0;
  virtual HRESULT put_NumProbe1(std::int32_t v) = 0;
  virtual HRESULT get_NumProbe2(std::int32_t* v) = 0;
  virtual HRESULT put_NumProbe2(std::int32_t v) = 0;
  virtual HRESULT get_Probe1Barcode(std::string* v) = 0;
  virtual HRESULT put_Probe1Barcode(const std::string& v) = 0;
  virtual HRESULT get_Probe2Barcode(std::string* v) = 0;
  virtual HRESULT put_Probe2Barcode(const std::string& v) = 0;
  virtual HRESULT get_SampleState(std::int32_t* v) = 0;
  virtual HRESULT put_SampleState(std::int32_t v) = 0;
  virtual HRESULT get_SampleAmount(std::string* v) = 0;
  virtual HRESULT put_SampleAmount(const std::string& v) = 0;
  virtual HRESULT get_IsNonHuman(std::int16_t* v) = 0;
  virtual HRESULT put_IsNonHuman(std::int16_t v) = 0;
  virtual HRESULT get_IsCrossSpecies(std::int16_t* v) = 0;
  virtual HRESULT put_IsCrossSpecies(std::int16_t v) = 0;
  virtual HRESULT get_TreatmentAmount(std::int32_t* v) = 0;
  virtual HRESULT put_TreatmentAmount(std::int32_t v) = 0;
  virtual HRESULT get_TreatmentText(std::string* v) = 0;
  virtual HRESULT put_TreatmentText(const std::string& v) = 0;
  virtual HRESULT get_State(std::int32_t* v) = 0;
  virtual HRESULT put_State(std::int32_t v) = 0;
  virtual HRESULT get_Tag(std::int32_t* v) = 0;
  virtual HRESULT put_Tag(std::int32_t v) = 0;
  virtual HRESULT get_ID(std::int32_t* v) = 0;
  virtual HRESULT get_Amplification(std::int32_t* v) = 0;
  virtual HRESULT put_Amplification(std::int32_t v) = 0;
  virtual HRESULT get_OpticalDensity(float* v) = 0;
  virtual HRESULT put_OpticalDensity(float v) = 0;
  // Writes the row of a pair whose shipment was saved; *written 1 or 0.
  virtual HRESULT Update(std::int32_t* written) = 0;
  // Deletes the stored row; *removed 1 when it is gone or was never stored.
  virtual HRESULT Remove(std::int32_t* removed) = 0;
  virtual HRESULT get_IsBacterial(std::int16_t* v) = 0;
  virtual HRESULT put_IsBacterial(std::int16_t v) = 0;

 protected:
  ~IProbe() = default;
};

// One shipped plate (a row of tblShipPlate).
class IPlate : public au::IDispatch {
 public:
  static constexpr std::string_view kIIDText = "{136D4027-6ACD-11D2-A653-00A0C9EE693E}";
  virtual HRESULT get_Barcode(std::string* v) = 0;
  virtual HRESULT put_Barcode(const std::string& v) = 0;
  virtual HRESULT get_PCRPrimerID(std::int32_t* v) = 0;
  virtual HRESULT put_PCRPrimerID(std::int32_t v) = 0;
  virtual HRESULT get_State(std::int32_t* v) = 0;
  virtual HRESULT put_State(std::int32_t v) = 0;
  virtual HRESULT get_Disposition(std::int32_t* v) = 0;
  virtual HRESULT put_Disposition(std::int32_t v) = 0;
  virtual HRESULT get_SampleState(std::int32_t* v) = 0;
  virtual HRESULT put_SampleState(std::int32_t v) = 0;
  virtual HRESULT get_Name(std::string* v) = 0;
  virtual HRESULT put_Name(const std::string& v) = 0;
  virtual HRESULT get_ReferenceID(std::string* v) = 0;
  virtual HRESULT put_ReferenceID(const std::string& v) = 0;
  virtual HRESULT get_Tag(std::int32_t* v) = 0;
  virtual HRESULT put_Tag(std::int32_t v) = 0;
  virtual HRESULT get_NumWells(std::int32_t* v) = 0;
  virtual HRESULT put_NumWells(std::int32_t v) = 0;
  virtual HRESULT Update(std::int32_t* written) = 0;
  virtual HRESULT get_ID(std::int32_t* v) = 0;
  virtual HRESULT get_PCRPrimerName(std::string* v) = 0;
  virtual HRESULT get_Notes(std::string* v) = 0;
  virtual HRESULT put_Notes(const std::string& v) = 0;
  virtual HRESULT get_NumWellsFilled(std::int32_t* v) = 0;
  virtual HRESULT put_NumWellsFilled(std::int32_t v) = 0;
  virtual HRESULT get_Barcode2(std::string* v) = 0;
  virtual HRESULT put_Barcode2(const std::string& v) = 0;
  virtual HRESULT get_PlateTypeID(std::string* v) = 0;
  virtual HRESULT put_PlateTypeID(const std::string& v) = 0;
  // 0 while unset.
  virtual HRESULT get_UsageCount(std::int32_t* v) = 0;
  virtual HRESULT put_UsageCount(std::int32_t v) = 0;
  virtual HRESULT get_Quality(std::int32_t* v) = 0;
  virtual HRESULT put_Quality(std::int32_t v) = 0;
  // The shipment's receive date of an inventory plate; a put keeps nothing.
  virtual HRESULT get_RecvDate(std::string* v) = 0;
  virtual HRESULT put_RecvDate(const std::string& v) = 0;
  virtual HRESULT Remove(std::int32_t* removed) = 0;

 protected:
  ~IPlate() = default;
};

// One hybridization order line (a row of tblOrderHyb) with the texts of its
// two sample pairs and its product.
class IHybOrder : public au::IDispatch {
 public:
  static constexpr std::string_view kIIDText = "{A8CCA7AC-6EC5-11D2-A655-00A0C9EE693E}";
  virtual HRESULT get_Probe1ID(std::int32_t* v) = 0;
  virtual HRESULT put_Probe1ID(std::int32_t v) = 0;
  virtual HRESULT get_Probe2ID(std::int32_t* v) = 0;
  virtual HRESULT put_Probe2ID(std::int32_t v) = 0;
  virtual HRESULT get_TargetProductID(std::int32_t* v) = 0;
  virtual HRESULT put_TargetProductID(std::int32_t v) = 0;
  virtual HRESULT get_Barcode(std::string* v) = 0;
  virtual HRESULT put_Barcode(const std::string& v) = 0;
  virtual HRESULT get_State(std::int32_t* v) = 0;
  virtual HRESULT put_State(std::int32_t v) = 0;
  virtual HRESULT Update(std::int32_t* written) = 0;
  // The pair of Probe1ID or Probe2ID as an IProbe (VT_DISPATCH); S_FALSE
  // and *probe untouched when there is no such row.
  virtual HRESULT GetProbe1(au::Variant* probe) = 0;
  virtual HRESULT GetProbe2(au::Variant* probe) = 0;
  virtual HRESULT get_Probe1ShipBarcode(std::string* v) = 0;
  virtual HRESULT get_Probe2ShipBarcode(std::string* v) = 0;
  virtual HRESULT get_Probe1ARBarcode(std::string* v) = 0;
  virtual HRESULT get_Probe2ARBarcode(std::string* v) = 0;
  virtual HRESULT get_Probe1Name(std::string* v) = 0;
  virtual HRESULT get_Probe2Name(std::string* v) = 0;
  virtual HRESULT get_KivType(std::string* v) = 0;
  virtual HRESULT get_KIVBarcode(std::string* v) = 0;
  virtual HRESULT put_KIVBarcode(const std::string& v) = 0;
  virtual HRESULT get_CompanyID(std::string* v) = 0;
  virtual HRESULT get_ID(std::int32_t* v) = 0;
  virtual HRESULT Remove(std::int32_t* removed) = 0;

 protected:
  ~IHybOrder() = default;
};

// One bio-material item (a row of tblBioMaterial).
class IBioMaterial : public au::IDispatch {
 public:
  static constexpr std::string_view kIIDText = "{2597A7E1-FA10-4F78-B1D0-D8E40CB34BDA}";
  virtual HRESULT get_Name(std::string* v) = 0;
  virtual HRESULT put_Name(const std::string& v) = 0;
  virtual HRESULT get_Notes(std::string* v) = 0;
  virtual HRESULT put_Notes(const std::string& v) = 0;
  virtual HRESULT get_ReferenceID(std::string* v) = 0;
  virtual HRESULT put_ReferenceID(const std::string& v) = 0;
  virtual HRESULT get_BioSourceID(std::string* v) = 0;
  virtual HRESULT put_BioSourceID(const std::string& v) = 0;
  virtual HRESULT get_Barcode(std::string* v) = 0;
  virtual HRESULT put_Barcode(const std::string& v) = 0;
  virtual HRESULT get_State(std::int32_t* v) = 0;
  virtual HRESULT put_State(std::int32_t v) = 0;
  virtual HRESULT get_Amount(std::string* v) = 0;
  virtual HRESULT put_Amount(const std::string& v) = 0;
  virtual HRESULT get_Tag(std::int32_t* v) = 0;
  virtual HRESULT put_Tag(std::int32_t v) = 0;
  virtual HRESULT get_ID(std::int32_t* v) = 0;
  // S_FALSE (1) when the row is gone or was never stored, S_OK (0) when it
  // is still there.
  virtual HRESULT Remove() = 0;
  // S_FALSE with *ok 0 when no connection opens.
  virtual HRESULT Update(std::int32_t* ok) = 0;
  virtual HRESULT get_IsNew(std::int32_t* v) = 0;
  virtual HRESULT put_IsNew(std::int32_t v) = 0;
  virtual HRESULT get_TransactionID(std::int32_t* v) = 0;
  virtual HRESULT put_TransactionID(std::int32_t v) = 0;
  virtual HRESULT Save(std::int32_t* ok) = 0;

 protected:
  ~IBioMaterial() = default;
};

// One PCR primer record (a row of tblPCRPrimer).
class IPCRPrimer : public au::IDispatch {
 public:
  static constexpr std::string_view kIIDText = "{1C2A3CB1-F1C3-11D2-A694-00A0C9EE693E}";
  // S_FALSE with *ok 0 when no connection opens.
  virtual HRESULT Save(std::int32_t* ok) = 0;
  virtual HRESULT get_ID(std::int32_t* v) = 0;
  virtual HRESULT get_Name(std::string* v) = 0;
  virtual HRESULT put_Name(const std::string& v) = 0;
  virtual HRESULT get_UserID(std::int32_t* v) = 0;
  virtual HRESULT put_UserID(std::int32_t v) = 0;
  virtual HRESULT get_dNTPConcentration(std::string* v) = 0;
  virtual HRESULT put_dNTPConcentration(const std::string& v) = 0;
  virtual HRESULT get_MgConcentration(std::string* v) = 0;
  virtual HRESULT put_MgConcentration(const std::string& v) = 0;
  virtual HRESULT get_ReactionConcentration(std::string* v) = 0;
  virtual HRESULT put_ReactionConcentration(const std::string& v) = 0;
  virtual HRESULT get_ShippingConcentration(std::string* v) = 0;
  virtual HRESULT put_ShippingConcentration(const std::string& v) = 0;
  virtual HRESULT get_CycleInfo(std::string* v) = 0;
  virtual HRESULT put_CycleInfo(const std::string& v) = 0;
  virtual HRESULT get_AnnealingProfile(std::string* v) = 0;
  virtual HRESULT put_AnnealingProfile(const std::string& v) = 0;
  virtual HRESULT get_Notes(std::string* v) = 0;
  virtual HRESULT put_Notes(const std::string& v) = 0;
  virtual HRESULT get_DenaturingProfile(std::string* v) = 0;
  virtual HRESULT put_DenaturingProfile(const std::string& v) = 0;
  virtual HRESULT get_ExtensionProfile(std::string* v) = 0;
  virtual HRESULT put_ExtensionProfile(const std::string& v) = 0;
  virtual HRESULT get_Primer1Name(std::string* v) = 0;
  virtual HRESULT put_Primer1Name(const std::string& v) = 0;
  virtual HRESULT get_Primer2Name(std::string* v) = 0;
  virtual HRESULT put_Primer2Name(const std::string& v) = 0;
  virtual HRESULT get_Sequence1(std::string* v) = 0;
  virtual HRESULT put_Sequence1(const std::string& v) = 0;
  virtual HRESULT get_Sequence2(std::string* v) = 0;
  virtual HRESULT put_Sequence2(const std::string& v) = 0;
  virtual HRESULT get_Tag(std::int32_t* v) = 0;
  virtual HRESULT put_Tag(std::int32_t v) = 0;
  virtual HRESULT get_State(std::int32_t* v) = 0;
  virtual HRESULT put_State(std::int32_t v) = 0;
  virtual HRESULT get_Type(std::int32_t* v) = 0;
  virtual HRESULT put_Type(std::int32_t v) = 0;

 protected:
  ~IPCRPrimer() = default;
};

// A collection of primer records, saved together in one database
// transaction. Dispatch ids: Item 0, Count 2, Add 3, Save 4, Remove 5,
// _NewEnum -4.
class IPCRPrimers : public au::IDispatch {
 public:
  static constexpr std::string_view kIIDText = "{1C2A3CB3-F1C3-11D2-A694-00A0C9EE693E}";
  // By 1-based number (VT_I2, VT_I4) or Name without regard to case (VT_BSTR),
  // each also by reference; S_FALSE out of range, E_FAIL otherwise.
  virtual HRESULT Item(const au::Variant& index, au::IDispatch** element) = 0;
  virtual HRESULT get_Count(std::int32_t* count) = 0;
  virtual HRESULT Add(au::Variant* element) = 0;
  // *ok 1 when every element was written, else 0 with none of them stored
  // and every element as it was before.
  virtual HRESULT Save(std::int32_t* ok) = 0;
  virtual HRESULT Remove(std::int32_t index) = 0;
  virtual HRESULT get__NewEnum(au::IUnknown** enumerator) = 0;

 protected:
  ~IPCRPrimers() = default;
};

// A chosen node of an expression order (a row of tblExpressionNode), with
// its description and published slide count looked up in the expression
// database.
class IExpressionNode : public au::IDispatch {
 public:
  static constexpr std::string_view kIIDText = "{6EDAC886-044D-11D4-A005-009027997128}";
  virtual HRESULT get_TransactionID(std::int32_t* v) = 0;
  virtual HRESULT put_TransactionID(std::int32_t v) = 0;
  virtual HRESULT get_FullNodeLabel(std::string* v) = 0;
  virtual HRESULT put_FullNodeLabel(const std::string& v) = 0;
  virtual HRESULT get_Tag(std::int32_t* v) = 0;
  virtual HRESULT put_Tag(std::int32_t v) = 0;
  virtual HRESULT get_IsNew(std::int32_t* v) = 0;
  virtual HRESULT put_IsNew(std::int32_t v) = 0;
  virtual HRESULT get_ID(std::int32_t* v) = 0;
  virtual HRESULT put_ID(std::int32_t v) = 0;
  virtual HRESULT Update(std::int32_t* ok) = 0;
  virtual HRESULT Save(std::int32_t* ok) = 0;
  // S_FALSE (1) when the row is gone or there was none, S_OK (0) when it
  // is still there.
  virtual HRESULT Remove() = 0;
  virtual HRESULT get_Description(std::string* v) = 0;
  virtual HRESULT put_Description(const std::string& v) = 0;
  // -1 when the count cannot be looked up.
  virtual HRESULT get_KivCount(std::int32_t* v) = 0;
  virtual HRESULT put_KivCount(std::int32_t v) = 0;
  virtual HRESULT get_NodeLabel(std::string* v) = 0;
  virtual HRESULT put_NodeLabel(const std::string& v) = 0;
  virtual HRESULT get_Barcode(std::string* v) = 0;
  virtual HRESULT put_Barcode(const std::string& v) = 0;
  virtual HRESULT get_ExpressionDSN(std::string* v) = 0;
  virtual HRESULT put_ExpressionDSN(const std::string& v) = 0;

 protected:
  ~IExpressionNode() = default;
};

// Browsing and searching the published expression trees. The record sets
// are in-memory sets (platform/core/RecordSet.h) that the object keeps and
// hands to every caller.
class IExpressionQuery : public au::IDispatch {
 public:
  static constexpr std::string_view kIIDText = "{295D2D24-7F15-4987-A6C4-FA9B88114ABF}";
  virtual HRESULT GetTabs(au::IDispatch** set) = 0;
  // E_FAIL before any GetTabs on the object.
  virtual HRESULT GetResults(au::IDispatch** set) = 0;
  virtual HRESULT get_Keyword(std::string* v) = 0;
  virtual HRESULT put_Keyword(const std::string& v) = 0;
  // 1 description, 2 probe name, 3 slide name; other values are stored as 1.
  virtual HRESULT get_Type(std::int32_t* v) = 0;
  virtual HRESULT put_Type(std::int32_t v) = 0;
  virtual HRESULT get_SearchTab(std::string* v) = 0;
  virtual HRESULT put_SearchTab(const std::string& v) = 0;
  virtual HRESULT GetReleases(au::IDispatch** set) = 0;
  virtual HRESULT get_ExpressionDSN(std::string* v) = 0;
  virtual HRESULT put_ExpressionDSN(const std::string& v) = 0;

 protected:
  ~IExpressionQuery() = default;
};

// Runs one SQL text on the order-service login and keeps the rows as text.
// A trusted-client interface: the text runs as it is given.
class ISql : public au::IDispatch {
 public:
  static constexpr std::string_view kIIDText = "{BA8E9143-3B34-11D4-B4E5-0090270DD290}";
  virtual HRESULT Execute(const std::string& sql) = 0;
  virtual HRESULT get_Result(std::string* v) = 0;

 protected:
  ~ISql() = default;
};

// The manager: transactions, inventory plates, barcodes, shipping labels,
// links, primers and the expression query.
class IRelvo : public au::IDispatch {
 public:
  static constexpr std::string_view kIIDText = "{11575F34-37A4-11D2-8A17-00A0C94BA4E8}";
  // The oldest inventory plate of the customer with that inventory id, or
  // with that reference id (control plates: "M" and the id at its start) of
  // the quality or none. S_FALSE with *plate null when there is none.
  virtual HRESULT FindPlate(const std::string& brontelId, const std::string& referenceId, std::int16_t quality,
                            const std::string& inventoryId, std::int16_t controlPlate, au::IDispatch** plate) = 0;
  virtual HRESULT GenerateSubscriptionOrders() = 0;
  virtual HRESULT GetExpressionQuery(au::Variant* query) = 0;
  virtual HRESULT GetBioMaterialTransaction(const std::string& barcode, au::Variant* trans) = 0;
  virtual HRESULT CreateBioMaterialTransaction(au::IDispatch** trans) = 0;
  virtual HRESULT GetTransactionType(const std::string& barcode, std::int16_t* type) = 0;
  virtual HRESULT GetProbeTransaction(const std::string& barcode, au::Variant* trans) = 0;
  virtual HRESULT CreateProbeTransaction(au::Variant* trans) = 0;
  virtual HRESULT GenerateBarcode(std::int32_t index, const std::string& type, const std::string& companyId,
                                  std::string* barcode) = 0;
  // *start the first of nReserve consecutive label numbers of the customer.
  virtual HRESULT ReserveShipmentLabels(std::int32_t reserve, const std::string& brontelId, std::int32_t* start) = 0;
  virtual HRESULT GetPlateTransaction(const std::string& barcode, au::Variant* trans) = 0;
  virtual HRESULT CreatePlateTransaction(au::Variant* trans) = 0;
  virtual HRESULT GetPCRPrimer(std::int32_t id, au::Variant* primer) = 0;
  virtual HRESULT CreatePCRPrimer(au::Variant* primer) = 0;
  virtual HRESULT GetHybTransaction(const std::string& barcode, au::Variant* trans) = 0;
  virtual HRESULT CreateHybTransaction(au::Variant* trans) = 0;
  virtual HRESULT AddLinkInfo(std::int32_t transaction1, std::int32_t transaction2, std::int32_t type1,
                              std::int32_t type2, std::int32_t* success) = 0;
  virtual HRESULT DeleteLinkInfo(std::int32_t transactionId, std::int32_t transactionLink, std::int32_t typeFrom,
                                 std::int32_t typeTo, std::int32_t* success) = 0;
  virtual HRESULT GetLinkedTransactionBarcode(const std::string& barcode, std::int32_t type, std::string* linked) = 0;
  virtual HRESULT GetPCRPrimersByUser(std::int32_t id, au::Variant* primers) = 0;
  virtual HRESULT GetPCRPrimersByCompany(const std::string& companyId, au::Variant* primers) = 0;
  virtual HRESULT GetGlobalPCRPrimers(au::Variant* primers) = 0;
  virtual HRESULT CreatePCRPrimers(au::Variant* primers) = 0;
  virtual HRESULT CreateExpressionTransaction(au::Variant* trans) = 0;
  virtual HRESULT GetExpressionTransaction(const std::string& barcode, au::Variant* trans) = 0;

 protected:
  ~IRelvo() = default;
};

}  // namespace stovrel

// Self-registration of the fifteen classes in the classes root (exported
// from module "Stovrel" as DllRegisterServer and DllUnregisterServer).
extern "C" std::int32_t StovrelRegisterServer();
extern "C" std::int32_t StovrelUnregisterServer();
