// The fifteen classes of the server: their factories in this process and
// their entries in the classes root.

#include <cstdint>
#include <string>

#include "orders/Stovrel.h"
#include "orders/stovrel/Orders.h"
#include "platform/core/Exports.h"

namespace stovrel {

namespace {

// One row of the class table. The factories, the registration and the removal all work from it, so
// a class added to the table takes part in all three.
struct ClassInfo {
  const char* progId;  // with ".1"
  const char* clsid;
  const char* description;
  bool brontel;  // "Brontel." classes have no TypeLib nor CLSID under the version-independent key
  au::ClassFactory factory;
};

const std::vector<ClassInfo>& Classes() {
  // Built on the first call, which already happens while the library's static objects are
  // constructed, through Factories. One row says "class Sql" because the function Sql hides the
  // class of the same name.
  static const std::vector<ClassInfo> classes = {
      {kRelvoProgId, kRelvoClsid, "Brontel Relvo Class", true, au::FactoryOf<Relvo>()},
      {kProbeProgId, kProbeClsid, "Brontel Probe Class", true, au::FactoryOf<Probe>()},
      {kProbeTransProgId, kProbeTransClsid, "Brontel ProbeTrans Class", true, au::FactoryOf<ProbeTrans>()},
      {kPlateProgId, kPlateClsid, "Brontel Plate Class", true, au::FactoryOf<Plate>()},
      {kPlateTransProgId, kPlateTransClsid, "Brontel PlateTrans Class", true, au::FactoryOf<PlateTrans>()},
      {kHybTransProgId, kHybTransClsid, "Brontel HybTrans Class", true, au::FactoryOf<HybTrans>()},
      {kHybOrderProgId, kHybOrderClsid, "Brontel HybOrder Class", true, au::FactoryOf<HybOrder>()},
      {kPCRPrimerProgId, kPCRPrimerClsid, "PCRPrimer Class", false, au::FactoryOf<PCRPrimer>()},
      {kPCRPrimersProgId, kPCRPrimersClsid, "PCRPrimers Class", false, au::FactoryOf<PCRPrimers>()},
      {kExpressionTransProgId, kExpressionTransClsid, "ExpressionTrans Class", false, au::FactoryOf<ExpressionTrans>()},
      {kExpressionNodeProgId, kExpressionNodeClsid, "ExpressionNode Class", false, au::FactoryOf<ExpressionNode>()},
      {kSqlProgId, kSqlClsid, "Sql Class", false, au::FactoryOf<class Sql>()},
      {kExpressionQueryProgId, kExpressionQueryClsid, "ExpressionQuery Class", false, au::FactoryOf<ExpressionQuery>()},
      {kBioMaterialTransProgId, kBioMaterialTransClsid, "BioMaterialTrans Class", false,
       au::FactoryOf<BioMaterialTrans>()},
      {kBioMaterialProgId, kBioMaterialClsid, "BioMaterial Class", false, au::FactoryOf<BioMaterial>()},
  };
  return classes;
}

// Registered when the library is loaded, as CoCreateInstance expects.
struct Factories {
  Factories() {
    // The parsed GUID is used without a test, so every clsid in the table has to be a well-formed
    // GUID text.
    for (const ClassInfo& c : Classes()) au::RegisterClassObject(*au::Guid::Parse(c.clsid), c.factory);
  }
} factories;

// Serves both registering and unregistering, so the keys to remove are worked out from the same
// data as the keys that were written.
au::ClassEntries EntriesOf(const ClassInfo& c) {
  au::ClassEntries e;
  e.clsid = *au::Guid::Parse(c.clsid);
  e.description = c.description;
  e.progId = c.progId;
  const std::string progId = c.progId;
  // Cuts exactly two characters: "Stovrel.Thing.1" becomes "Stovrel.Thing". A longer version such
  // as ".10" would leave the dot behind.
  e.versionIndependentProgId = progId.substr(0, progId.size() - 2);  // without ".1"
  e.curVer = true;
  e.clsidUnderVersionIndependent = !c.brontel;
  e.programmable = true;
  // The address of a function in this library identifies the module, so the path is that of the
  // library and not of the program that loaded it.
  e.inprocServer = platform::ModuleFileName(reinterpret_cast<const void*>(&StovrelRegisterServer)).string();
  // Tells COM to create and call these objects in a single-threaded apartment.
  e.threadingModel = "Apartment";
  if (!c.brontel) e.typeLib = kTypeLibId;
  return e;
}

// DllRegisterServer and DllUnregisterServer are the names that regsvr32 looks for in a library.
platform::ExportRegistration registerServer(
    "Stovrel", "DllRegisterServer", platform::Guarded<&StovrelRegisterServer, platform::automation::E_UNEXPECTED>);
platform::ExportRegistration unregisterServer(
    "Stovrel", "DllUnregisterServer", platform::Guarded<&StovrelUnregisterServer, platform::automation::E_UNEXPECTED>);

}  // namespace

}  // namespace stovrel

// Stops at the first class that fails and returns its error. If the third one fails, the first two
// stay registered.
extern "C" std::int32_t StovrelRegisterServer() {
  for (const stovrel::ClassInfo& c : stovrel::Classes()) {
    const stovrel::HRESULT hr = platform::automation::RegisterClassEntries(stovrel::EntriesOf(c));
    if (hr != platform::automation::S_OK) return hr;
  }
  return platform::automation::S_OK;
}

extern "C" std::int32_t StovrelUnregisterServer() {
  for (const stovrel::ClassInfo& c : stovrel::Classes()) {
    // The result is not looked at, so the loop goes through all classes and the function returns
    // S_OK.
    platform::automation::UnregisterClassEntries(stovrel::EntriesOf(c));
  }
  return platform::automation::S_OK;
}
