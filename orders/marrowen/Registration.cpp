// The two classes of the server: their factories in this process and their
// entries in the classes root. The type library's id is recorded under the
// slide status class; the layer has no type libraries of its own to register.

#include <cstdint>
#include <vector>

#include "orders/marrowen/Classes.h"
#include "platform/core/Exports.h"

namespace marrowen {

namespace {

// Registered when the library is loaded, as CoCreateInstance expects.
const au::ClassRegistration kivStatusFactory(*au::Guid::Parse(kKivStatusClsid), au::FactoryOf<CKivStatus>());
const au::ClassRegistration relvoFactory(*au::Guid::Parse(kRelvoClsid), au::FactoryOf<CRelvo>());

std::vector<au::ClassEntries> Entries() {
  const std::string server = platform::ModuleFileName(reinterpret_cast<const void*>(&MarrowenRegisterServer)).string();
  au::ClassEntries kivStatus;
  kivStatus.clsid = *au::Guid::Parse(kKivStatusClsid);
  kivStatus.description = "KivStatus Class";
  kivStatus.progId = kKivStatusProgId;
  kivStatus.versionIndependentProgId = "Marrowen.KivStatus";
  kivStatus.curVer = true;
  kivStatus.clsidUnderVersionIndependent = true;
  kivStatus.programmable = true;
  kivStatus.inprocServer = server;
  kivStatus.threadingModel = "Apartment";
  kivStatus.typeLib = kTypeLibId;

  au::ClassEntries relvo;
  relvo.clsid = *au::Guid::Parse(kRelvoClsid);
  relvo.description = "Relvo Class";
  relvo.progId = kRelvoProgId;
  relvo.versionIndependentProgId = "Marrowen.Relvo";
  relvo.curVer = false;
  relvo.clsidUnderVersionIndependent = true;
  relvo.programmable = false;
  relvo.inprocServer = server;
  relvo.threadingModel = "both";
  return {kivStatus, relvo};
}

platform::ExportRegistration registerServer(
    "Marrowen", "DllRegisterServer", platform::Guarded<&MarrowenRegisterServer, platform::automation::E_UNEXPECTED>);
platform::ExportRegistration unregisterServer(
    "Marrowen", "DllUnregisterServer",
    platform::Guarded<&MarrowenUnregisterServer, platform::automation::E_UNEXPECTED>);

}  // namespace

}  // namespace marrowen

extern "C" std::int32_t MarrowenRegisterServer() {
  for (const auto& entries : marrowen::Entries()) {
    const std::int32_t hr = platform::automation::RegisterClassEntries(entries);
    if (hr != platform::automation::S_OK) return hr;
  }
  return platform::automation::S_OK;
}

extern "C" std::int32_t MarrowenUnregisterServer() {
  for (const auto& entries : marrowen::Entries()) platform::automation::UnregisterClassEntries(entries);
  return platform::automation::S_OK;
}
