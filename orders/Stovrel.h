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

}  // namespace stovrel

// Self-registration of the fifteen classes in the classes root (exported
// from module "Stovrel" as DllRegisterServer and DllUnregisterServer).
extern "C" std::int32_t StovrelRegisterServer();
extern "C" std::int32_t StovrelUnregisterServer();
