#pragma once
// Porticle: the import/export server, in process. Its object
// "PorticleO.PorticleO.3" writes chosen laboratory objects with their
// database rows into one export file and stores the objects of such a file
// in another customer database; its sequence object "Porticle.Sequence.1"
// moves clone sequences through a sequence file. Callers create both by
// ProgID (the class factories are registered when the library is loaded,
// the class entries by DllRegisterServer of module "Porticle") and call them
// through these interfaces or late bound by name.
//
// Members answer S_OK (the select members S_FALSE for an id that is not
// listed); success travels in a status of 1 or 0, never -1, and the reasons
// in the error text (getErrorString). Texts are UTF-8 std::string.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Automation.h"

namespace porticle {

namespace automation = platform::automation;
using automation::HRESULT;

inline constexpr char kPorticleProgId[] = "PorticleO.PorticleO.3";
inline constexpr char kPorticleVersionIndependentProgId[] = "PorticleO.PorticleO";
inline constexpr std::string_view kPorticleClassId = "{BEA76911-D537-11D0-AE0E-00A0C95A04BA}";
inline constexpr char kSequenceProgId[] = "Porticle.Sequence.1";
inline constexpr char kSequenceVersionIndependentProgId[] = "Porticle.Sequence";
inline constexpr std::string_view kSequenceClassId = "{93EEABE6-EE6C-11D1-A351-00A0C94BA5EA}";
inline constexpr char kTypeLibId[] = "{BEA76901-D537-11D0-AE0E-00A0C95A04BA}";

// The event that cancels a running import or export: manual reset, shared by
// this user's processes; the transfer dialogs set it, initialize resets it.
inline constexpr char kCancelEventName[] = "RvuvWmucijsmXwdjbukufiAwnpldPeftbhFxkaeblfg405701712012080408";

// The progress function a caller hands to initialize: its address as the
// 64-bit integer of the VARIANT (VT_I8), 0 for none. Operations: 0 create the
// status display, 1 reset it for an export, 2 the total of a kind is known,
// 4 one object of a kind is done (kind 10: the run is finished), 5 close the
// display after a failed import. Kinds: 1 arrays, 2 plates, 3 probes,
// 4 genes, 5 gene groups, 6 array groups, 7 batches, 8 pix files, 9 par
// files, 11 array designs. Called on the caller's thread; its answer is not
// looked at.
using ProgressFunction = void(std::int32_t operation, std::int32_t kind, std::int32_t value);

class IPorticleOEvent : public automation::IUnknown {
 public:
  static constexpr std::string_view kIIDText = "{9B3B0961-7019-11D1-8181-00A0C95A07E8}";
  // bRead 1: a file is read (import); 0: written (export).
  virtual automation::HRESULT Begin(short bRead, short nMode) = 0;
  virtual automation::HRESULT ObjectTransfer(short nObjectType, long nIndex, long nTotal) = 0;
  virtual automation::HRESULT Action(const std::string& sDescription) = 0;
  virtual automation::HRESULT End() = 0;

 protected:
  ~IPorticleOEvent() = default;
};

class ISequence : public automation::IDispatch {
 public:
  static constexpr std::string_view kIIDText = "{93EEABE5-EE6C-11D1-A351-00A0C94BA5EA}";
  virtual automation::HRESULT errorString(std::string* text) = 0;
  // mode 1 import, 0 export; *result 0 on failure (errorString says why).
  virtual automation::HRESULT initialize(const std::string& dataSource, const std::string& user,
                                         const std::string& password, short mode, short* result) = 0;
  virtual automation::HRESULT put_SequenceFile(const std::string& path) = 0;
  virtual automation::HRESULT exportFile(short* result) = 0;
  virtual automation::HRESULT importFile(short* result) = 0;

 protected:
  ~ISequence() = default;
};

// The import/export object. Booleans written by the members are 1 or 0. The
// info members give an empty text where the original gave no string.
class IPorticleO : public automation::IDispatch {
 public:
  static constexpr std::string_view kIIDText = "{BEA76910-D537-11D0-AE0E-00A0C95A04BA}";
  virtual HRESULT get_KIVCount(std::int32_t* pVal) = 0;
  virtual HRESULT get_plateCount(std::int32_t* pVal) = 0;
  virtual HRESULT get_probeCount(std::int32_t* pVal) = 0;
  // pCallback: the ProgressFunction's address as a 64-bit integer, 0 for none.
  virtual HRESULT initialize(const std::string& customerID, const std::string& dataSourceName,
                             const std::string& databaseName, const std::string& userID, const std::string& password,
                             const std::string& kivStoreID, const automation::Variant& pCallback, std::int16_t read,
                             std::int16_t* status) = 0;
  virtual HRESULT addKIVID(std::int32_t kivId, const std::string& kivBarCode) = 0;
  virtual HRESULT addPlateID(std::int32_t plateId, const std::string& plateBarCode) = 0;
  virtual HRESULT addProbeID(std::int32_t probeId, const std::string& probeBarCode) = 0;
  virtual HRESULT importFile(std::int16_t* status) = 0;
  virtual HRESULT exportDB(std::int16_t* status) = 0;
  virtual HRESULT selectKIV(std::int32_t kivId) = 0;
  virtual HRESULT selectPlate(std::int32_t plateId) = 0;
  virtual HRESULT selectProbe(std::int32_t probeId) = 0;
  virtual HRESULT getErrorString(std::string* errorString) = 0;
  virtual HRESULT get_exportGenes(std::int16_t* pVal) = 0;
  virtual HRESULT put_exportGenes(std::int16_t value) = 0;
  virtual HRESULT put_parPath(const std::string& value) = 0;
  virtual HRESULT put_importExportPathAndFile(const std::string& value) = 0;
  virtual HRESULT getKIVInfo(std::int32_t Index, std::int32_t* numericID, std::string* barCode, std::int16_t* pVal) = 0;
  virtual HRESULT getPlateInfo(std::int32_t Index, std::int32_t* numericID, std::string* barCode,
                               std::int16_t* pVal) = 0;
  virtual HRESULT getProbeInfo(std::int32_t Index, std::int32_t* numericID, std::string* barCode,
                               std::int16_t* pVal) = 0;
  // An index outside the list gives an empty text.
  virtual HRESULT getLogMessage(std::int32_t Index, std::string* retString) = 0;
  virtual HRESULT get_logMessageCount(std::int32_t* pVal) = 0;
  virtual HRESULT get_exportProduction(std::int16_t* pVal) = 0;
  virtual HRESULT put_exportProduction(std::int16_t value) = 0;
  virtual HRESULT addKIVGroupID(std::int32_t kivGroupId, const std::string& kivGroupName) = 0;
  virtual HRESULT selectKIVGroup(std::int32_t kivGroupId) = 0;
  virtual HRESULT kivGroupCount(std::int32_t* pVal) = 0;
  virtual HRESULT getKIVGroupInfo(std::int32_t Index, std::int32_t* numericID, std::string* name,
                                  std::int16_t* pStatus) = 0;
  virtual HRESULT put_pixPath(const std::string& value) = 0;
  virtual HRESULT getGeneGroupCount(std::int32_t* pVal) = 0;
  virtual HRESULT addGeneGroupId(std::int32_t geneGroupId, const std::string& geneGroupName) = 0;
  virtual HRESULT getGeneGroupInfo(std::int32_t Index, std::int32_t* numericID, std::string* name,
                                   std::int16_t* pStatus) = 0;
  virtual HRESULT selectGeneGroup(std::int32_t geneGroupId) = 0;
  virtual HRESULT get_Republish(std::int16_t* pVal) = 0;
  virtual HRESULT put_Republish(std::int16_t value) = 0;
  virtual HRESULT get_KivDesignCount(std::int32_t* pVal) = 0;
  virtual HRESULT addKivDesignID(std::int32_t kivdesignId, const std::string& kivdesignBarCode) = 0;
  virtual HRESULT getKivDesignInfo(std::int32_t Index, std::int32_t* numericID, std::string* barCode,
                                   std::int16_t* pVal) = 0;
  virtual HRESULT selectKIVDesign(std::int32_t nKIVDesignID) = 0;
  virtual HRESULT get_Canceled(std::int16_t* pVal) = 0;

 protected:
  ~IPorticleO() = default;
};

// What DllGetClassObject hands out: the class factory of one class.
class IClassFactory : public automation::IUnknown {
 public:
  static constexpr std::string_view kIIDText = "{00000001-0000-0000-C000-000000000046}";
  virtual HRESULT CreateInstance(automation::IUnknown* outer, const automation::IID& iid, void** object) = 0;
  virtual HRESULT LockServer(bool lock) = 0;

 protected:
  ~IClassFactory() = default;
};

inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = automation::Code(0x80040111);

}  // namespace porticle

// The four server entry points, exported from module "Porticle" as
// DllCanUnloadNow, DllGetClassObject, DllRegisterServer and
// DllUnregisterServer (ordinals 1 to 4).
extern "C" std::int32_t PorticleCanUnloadNow();
extern "C" std::int32_t PorticleGetClassObject(const platform::automation::CLSID* clsid,
                                               const platform::automation::IID* iid, void** object);
extern "C" std::int32_t PorticleRegisterServer();
extern "C" std::int32_t PorticleUnregisterServer();
