// The server's four entry points: its class factories, whether it can be
// unloaded, and the class entries of its two classes. The type library's id
// is recorded under each class; the layer has no type libraries to register.

#include <cstdint>
#include <vector>

#include "importexport/Porticle.h"
#include "importexport/porticle/Sequence.h"
#include "importexport/porticle/Server.h"
#include "importexport/porticle/State.h"
#include "platform/core/Exports.h"

namespace porticle {
namespace {

// These ids are made while the library loads, and objects in one source file are initialised from
// top to bottom, so they must stay above the registrations that take them. The class lookup and
// the registry entries use the same two ids.
const automation::CLSID kPorticleClass = automation::MakeGuid(kPorticleClassId);
const automation::CLSID kSequenceClass = automation::MakeGuid(kSequenceClassId);

// Registered when the library is loaded, as CoCreateInstance expects.
const automation::ClassRegistration porticleFactory(kPorticleClass, automation::FactoryOf<CPorticleO>());
const automation::ClassRegistration sequenceFactory(kSequenceClass, automation::FactoryOf<Sequence>());

// The layer's objects are never aggregated: an outer object is refused.
template <class T>
class Factory : public automation::Object<IClassFactory> {
 public:
  // The out pointer is cleared before the aggregation check, so that a refused caller finds null
  // in it. Each accepted call runs the class's own creator with the caller's iid and hands its
  // result on unchanged.
  HRESULT CreateInstance(automation::IUnknown* outer, const automation::IID& iid, void** object) override {
    if (!object) return automation::E_POINTER;
    *object = nullptr;
    if (outer) return automation::CLASS_E_NOAGGREGATION;
    return automation::FactoryOf<T>()(iid, object);
  }
  // The lock is the module's, not this factory's: the factories of both classes pass it to the
  // same LockModule.
  HRESULT LockServer(bool lock) override {
    LockModule(lock);
    return automation::S_OK;
  }
};

// Registering and unregistering both walk this list, so a class added here is covered by both. The
// server path is looked up by the address of a function in this library, not by a fixed name.
std::vector<automation::ClassEntries> Entries() {
  const std::string server = platform::ModuleFileName(reinterpret_cast<const void*>(&PorticleRegisterServer)).string();
  automation::ClassEntries porticle;
  porticle.clsid = kPorticleClass;
  porticle.description = "PorticleO Class";
  porticle.progId = kPorticleProgId;
  porticle.versionIndependentProgId = kPorticleVersionIndependentProgId;
  porticle.curVer = true;
  porticle.clsidUnderVersionIndependent = false;
  porticle.programmable = true;
  porticle.inprocServer = server;
  porticle.threadingModel = "Apartment";
  porticle.typeLib = kTypeLibId;

  automation::ClassEntries sequence;
  sequence.clsid = kSequenceClass;
  sequence.description = "Sequence Class";
  sequence.progId = kSequenceProgId;
  sequence.versionIndependentProgId = kSequenceVersionIndependentProgId;
  sequence.curVer = false;
  sequence.clsidUnderVersionIndependent = true;
  sequence.programmable = false;
  sequence.inprocServer = server;
  // Unlike "Apartment" above, "both" lets COM create the object directly in a multithreaded
  // apartment, where calls can arrive on several threads at once.
  sequence.threadingModel = "both";
  sequence.typeLib = kTypeLibId;
  return {porticle, sequence};
}

// COM and regsvr32 look these functions up by their Dll names, which must stay exactly as spelled.
const platform::ExportRegistration canUnloadNow("Porticle", "DllCanUnloadNow", &PorticleCanUnloadNow, 1);
const platform::ExportRegistration getClassObject("Porticle", "DllGetClassObject", &PorticleGetClassObject, 2);
const platform::ExportRegistration registerServer("Porticle", "DllRegisterServer", &PorticleRegisterServer, 3);
const platform::ExportRegistration unregisterServer("Porticle", "DllUnregisterServer", &PorticleUnregisterServer, 4);

}  // namespace
}  // namespace porticle

extern "C" std::int32_t PorticleCanUnloadNow() {
  // S_FALSE is itself a success code, so a caller has to compare with S_OK rather than test for
  // failure.
  return porticle::ModuleInUse() ? platform::automation::S_FALSE : platform::automation::S_OK;
}

extern "C" std::int32_t PorticleGetClassObject(const platform::automation::CLSID* clsid,
                                               const platform::automation::IID* iid, void** object) {
  namespace au = platform::automation;
  if (!object || !clsid || !iid) return au::E_POINTER;
  *object = nullptr;
  try {
    // The class id picks the factory, while iid names an interface of the factory, not of the
    // object that CreateInstance makes later.
    if (*clsid == porticle::kPorticleClass) {
      auto factory = au::MakeObject<porticle::Factory<porticle::CPorticleO>>();
      return factory->QueryInterface(*iid, object);
    }
    if (*clsid == porticle::kSequenceClass) {
      auto factory = au::MakeObject<porticle::Factory<porticle::Sequence>>();
      return factory->QueryInterface(*iid, object);
    }
  } catch (...) {
    // No exception may cross this C boundary, so whatever is thrown becomes this one code. An
    // unknown class id throws nothing and reaches the return below.
    return au::E_OUTOFMEMORY;
  }
  return porticle::CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" std::int32_t PorticleRegisterServer() {
  for (const auto& entries : porticle::Entries()) {
    const std::int32_t hr = platform::automation::RegisterClassEntries(entries);
    // Any result but S_OK ends the loop, other success codes included; if the first class fails,
    // the second is not tried.
    if (hr != platform::automation::S_OK) return hr;
  }
  return platform::automation::S_OK;
}

extern "C" std::int32_t PorticleUnregisterServer() {
  // The loop looks at no result, so it goes on to the second class whatever the first call
  // reports.
  for (const auto& entries : porticle::Entries()) platform::automation::UnregisterClassEntries(entries);
  return platform::automation::S_OK;
}
