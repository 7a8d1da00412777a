// The fifteen classes of the server: their factories in this process and
// their entries in the classes root. A class whose body is not here yet is
// registered all the same and answers E_NOTIMPL when created, so callers
// find every ProgID and learn plainly what is missing.

#include <cstdint>
#include <string>

#include "orders/Stovrel.h"
#include "orders/stovrel/Items.h"
#include "platform/core/Exports.h"

namespace stovrel {

namespace {

struct ClassInfo {
  const char* progId;  // with ".1"
  const char* clsid;
  const char* description;
  bool brontel;  // "Brontel." classes have no TypeLib nor CLSID under the version-independent key
  au::ClassFactory factory;
};

au::ClassFactory NotBuilt() {
  return [](const au::IID&, void** object) -> HRESULT {
    if (object) *object = nullptr;
    return au::E_NOTIMPL;
  };
}

const std::vector<ClassInfo>& Classes() {
  static const std::vector<ClassInfo> classes = {
      {kRelvoProgId, "{11575F37-37A4-11D2-8A17-00A0C94BA4E8}", "Brontel Relvo Class", true, NotBuilt()},
      {kProbeProgId, kProbeClsid, "Brontel Probe Class", true, au::FactoryOf<Probe>()},
      {kProbeTransProgId, kProbeTransClsid, "Brontel ProbeTrans Class", true, au::FactoryOf<ProbeTrans>()},
      {kPlateProgId, kPlateClsid, "Brontel Plate Class", true, au::FactoryOf<Plate>()},
      {kPlateTransProgId, kPlateTransClsid, "Brontel PlateTrans Class", true, au::FactoryOf<PlateTrans>()},
      {kHybTransProgId, kHybTransClsid, "Brontel HybTrans Class", true, au::FactoryOf<HybTrans>()},
      {kHybOrderProgId, kHybOrderClsid, "Brontel HybOrder Class", true, au::FactoryOf<HybOrder>()},
      {"Stovrel.PCRPrimer.1", "{1C2A3CB2-F1C3-11D2-A694-00A0C9EE693E}", "PCRPrimer Class", false, NotBuilt()},
      {"Stovrel.PCRPrimers.1", "{1C2A3CB4-F1C3-11D2-A694-00A0C9EE693E}", "PCRPrimers Class", false, NotBuilt()},
      {"Stovrel.ExpressionTrans.1", "{2964482F-FA1B-11D3-A003-009027997128}", "ExpressionTrans Class", false,
       NotBuilt()},
      {"Stovrel.ExpressionNode.1", "{6EDAC887-044D-11D4-A005-009027997128}", "ExpressionNode Class", false, NotBuilt()},
      {"Stovrel.Sql.1", "{BA8E9144-3B34-11D4-B4E5-0090270DD290}", "Sql Class", false, NotBuilt()},
      {"Stovrel.ExpressionQuery.1", "{74318AFE-0F23-4A78-9EA3-44465FED0768}", "ExpressionQuery Class", false,
       NotBuilt()},
      {"Stovrel.BioMaterialTrans.1", "{676882B8-5D90-467D-905F-48C3A1660A56}", "BioMaterialTrans Class", false,
       NotBuilt()},
      {"Stovrel.BioMaterial.1", "{0EA79E40-3445-42C4-BEA7-62C1B50D1EAA}", "BioMaterial Class", false, NotBuilt()},
  };
  return classes;
}

// Registered when the library is loaded, as CoCreateInstance expects.
struct Factories {
  Factories() {
    for (const ClassInfo& c : Classes()) au::RegisterClassObject(*au::Guid::Parse(c.clsid), c.factory);
  }
} factories;

au::ClassEntries EntriesOf(const ClassInfo& c) {
  au::ClassEntries e;
  e.clsid = *au::Guid::Parse(c.clsid);
  e.description = c.description;
  e.progId = c.progId;
  const std::string progId = c.progId;
  e.versionIndependentProgId = progId.substr(0, progId.size() - 2);  // without ".1"
  e.curVer = true;
  e.clsidUnderVersionIndependent = !c.brontel;
  e.programmable = true;
  e.inprocServer = platform::ModuleFileName(reinterpret_cast<const void*>(&StovrelRegisterServer)).string();
  e.threadingModel = "Apartment";
  if (!c.brontel) e.typeLib = kTypeLibId;
  return e;
}

platform::ExportRegistration registerServer("Stovrel", "DllRegisterServer", &StovrelRegisterServer);
platform::ExportRegistration unregisterServer("Stovrel", "DllUnregisterServer", &StovrelUnregisterServer);

}  // namespace

}  // namespace stovrel

extern "C" std::int32_t StovrelRegisterServer() {
  for (const stovrel::ClassInfo& c : stovrel::Classes()) {
    const stovrel::HRESULT hr = platform::automation::RegisterClassEntries(stovrel::EntriesOf(c));
    if (hr != platform::automation::S_OK) return hr;
  }
  return platform::automation::S_OK;
}

extern "C" std::int32_t StovrelUnregisterServer() {
  for (const stovrel::ClassInfo& c : stovrel::Classes()) {
    platform::automation::UnregisterClassEntries(stovrel::EntriesOf(c));
  }
  return platform::automation::S_OK;
}
